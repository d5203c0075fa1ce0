// The files whose load once had no bound of work (made here, as the tests
// make them), each loaded as the viewer loads a page (the file opened, its
// first image loaded), beside an honest image of the same size and kind,
// in the same interleaved rounds. Each load runs in a process of its own
// (forked), measured from outside as that process's processor time (user
// and system); the ratio is taken within each round and reported as
// "median (lowest - highest)", with what the load ended in and the work it
// counted against its bound.
//
//   bench_carichi [rounds] [folder]   (3 rounds, the system's temporary
//                                      folder, unless told)
//
// The honest images: a grey JPEG TIFF in 256 x 256 tiles, or in strips of
// 1024 rows; a JPEG TIFF of one 16 x 16 tile; a progressive arithmetic-coded
// grey JPEG (libjpeg's own progression); a 1-bit PNG not interlaced; an
// all-white G4 page; an 8 x 8 JPEG alone; a BMP of zeros.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "forme.h"
#include "qod/bench/misura.h"
#include "qod/imaging/file.h"

using namespace qod::img;
namespace fs = std::filesystem;

namespace {

// A grey TIFF of JPEG data written by libtiff, in tiles of `tassello` or in
// strips of `righe` rows, of a smooth pattern.
bool Tiff_Jpeg_Onesto(const fs::path& f, uint32_t w, uint32_t h, uint32_t tassello, uint32_t righe) {
  TIFF* t = TIFFOpen(f.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
  bool ok = true;
  if (tassello) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tassello);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tassello);
    std::vector<uint8_t> b(size_t{tassello} * tassello);
    for (uint32_t ty = 0; ok && ty < h; ty += tassello)
      for (uint32_t tx = 0; ok && tx < w; tx += tassello) {
        for (uint32_t y = 0; y < tassello; ++y)
          for (uint32_t x = 0; x < tassello; ++x)
            b[size_t{y} * tassello + x] = prova::Grigio_Grande(static_cast<int>(tx + x), static_cast<int>(ty + y));
        ok = TIFFWriteTile(t, b.data(), tx, ty, 0, 0) >= 0;
      }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, righe);
    std::vector<uint8_t> r(w);
    for (uint32_t y = 0; ok && y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) r[x] = prova::Grigio_Grande(static_cast<int>(x), static_cast<int>(y));
      ok = TIFFWriteScanline(t, r.data(), y, 0) >= 0;
    }
  }
  TIFFClose(t);
  return ok;
}

// A lato x lato grey progressive JPEG, arithmetic coded, in libjpeg's own
// progression, of a smooth pattern.
bool Jpeg_Progressivo_Onesto(const fs::path& f, uint32_t lato) {
  FILE* o = std::fopen(f.c_str(), "wb");
  if (!o) return false;
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  jpeg_stdio_dest(&ci, o);
  ci.image_width = ci.image_height = lato;
  ci.input_components = 1;
  ci.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 90, TRUE);
  ci.arith_code = TRUE;
  jpeg_simple_progression(&ci);
  jpeg_start_compress(&ci, TRUE);
  std::vector<uint8_t> r(lato);
  while (ci.next_scanline < ci.image_height) {
    for (uint32_t x = 0; x < lato; ++x)
      r[x] = prova::Grigio_Grande(static_cast<int>(x), static_cast<int>(ci.next_scanline));
    JSAMPROW p = r.data();
    jpeg_write_scanlines(&ci, &p, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  return std::fclose(o) == 0;
}

// A lato x lato all-white G4 page (min-is-white), one strip.
bool Tiff_G4_Bianco(const fs::path& f, uint32_t lato) {
  TIFF* t = TIFFOpen(f.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, lato);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, lato);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, lato);
  std::vector<uint8_t> r((lato + 7) / 8, 0);
  bool ok = true;
  for (uint32_t y = 0; ok && y < lato; ++y) ok = TIFFWriteScanline(t, r.data(), y, 0) >= 0;
  TIFFClose(t);
  return ok;
}

bool Scrivi_Byte(const fs::path& f, const std::vector<uint8_t>& d) {
  FILE* o = std::fopen(f.c_str(), "wb");
  if (!o) return false;
  const bool ok = std::fwrite(d.data(), 1, d.size(), o) == d.size();
  return std::fclose(o) == 0 && ok;
}

// What one load in a process of its own took and ended in.
struct Carico {
  double ms = -1;  // the process's processor time
  std::string esito;
  Lavoro_Caricamento lavoro;
};

Carico Carica_In_Processo(const fs::path& f) {
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    File_Aperto a;
    Immagine im;
    Esito e = a.Apri(f);
    if (e) e = a.Carica(1, im);
    const Lavoro_Caricamento l = Ultimo_Lavoro();
    std::string riga = std::to_string(l.fatto) + " " + std::to_string(l.limite) + " " +
                       (e ? "loaded " + std::to_string(im.Larghezza()) + " x " + std::to_string(im.Altezza())
                          : "refused: " + e.motivo.substr(e.motivo.rfind(": ", e.motivo.find(": ") + 2) + 2));
    (void)!::write(tubo[1], riga.data(), riga.size());
    ::_exit(0);
  }
  ::close(tubo[1]);
  std::string letto;
  char buf[512];
  for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;) letto.append(buf, static_cast<size_t>(n));
  ::close(tubo[0]);
  int stato = 0;
  rusage r{};
  if (::wait4(pid, &stato, 0, &r) != pid) return {};
  Carico c;
  c.ms = (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
  unsigned long long fatto = 0, limite = 0;
  int k = 0;
  if (std::sscanf(letto.c_str(), "%llu %llu %n", &fatto, &limite, &k) >= 2) {
    c.lavoro.fatto = fatto;
    c.lavoro.limite = limite;
    c.esito = letto.substr(static_cast<size_t>(k));
  }
  return c;
}

struct Coppia {
  const char* nome;
  const char* file;
  std::function<bool(const fs::path&)> scrivi;
  const char* onesto;
  std::function<bool(const fs::path&)> scrivi_onesto;
};

}  // namespace

int main(int argc, char** argv) {
  const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path cartella = fs::path(argc > 2 ? argv[2] : fs::temp_directory_path().string()) /
                            ("bench_carichi_" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  namespace p = prova;
  const Coppia coppie[] = {
      {"JPEG TIFF 8192^2, 16x16 tiles on one stream of 495 scans", "tasselli.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Tasselli_Uguali(f, 8192, 16, 495) == 0; }, "256x256 tiles",
       [](const fs::path& f) { return Tiff_Jpeg_Onesto(f, 8192, 8192, 256, 0); }},
      {"JPEG TIFF 8x1048576, strips on one stream, 900 tables", "strisce_tavole.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Strisce_Uguali(f, 1 << 20, 900) == 0; }, "strips of 1024 rows",
       [](const fs::path& f) { return Tiff_Jpeg_Onesto(f, 8, 1 << 20, 0, 1024); }},
      {"JPEG TIFF 8x1048576, strips on one stream", "strisce.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Strisce_Uguali(f, 1 << 20, 0) == 0; }, "strips of 1024 rows",
       [](const fs::path& f) { return Tiff_Jpeg_Onesto(f, 8, 1 << 20, 0, 1024); }},
      {"JPEG TIFF 16^2 in a 65536^2 tile of a 65500^2 JPEG", "tassello.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Tassello_Enorme(f, 65500) == 0; }, "one 16x16 tile",
       [](const fs::path& f) { return Tiff_Jpeg_Onesto(f, 16, 16, 16, 0); }},
      {"JPEG 9300^2, progressive arithmetic, 499 empty scans", "scansioni.jpg",
       [](const fs::path& f) { return p::Jpeg_Scansioni_Vuote(f, 9300, 499) == 0; }, "libjpeg's progression",
       [](const fs::path& f) { return Jpeg_Progressivo_Onesto(f, 9300); }},
      {"PNG 1-bit 44000^2, interlaced", "intrecciata.png",
       [](const fs::path& f) { return p::Png_1bit(f, 44000, 44000, true) == 0; }, "not interlaced",
       [](const fs::path& f) { return p::Png_1bit(f, 44000, 44000, false) == 0; }},
      {"G4 TIFF 31008^2 of alternating pixels (120 MB)", "alternato.tif",
       [](const fs::path& f) { return p::Tiff_G4_Alternato(f, 31008) == 0; }, "all white",
       [](const fs::path& f) { return Tiff_G4_Bianco(f, 31008); }},
      {"JPEG 8x8 behind 250 M empty markers (1 GB)", "segni.jpg",
       [](const fs::path& f) { return p::Jpeg_Dopo_Segni_Vuoti(f, 250'000'000) == 0; }, "the 8x8 JPEG alone",
       [](const fs::path& f) { return Scrivi_Byte(f, p::Jpeg_In_Memoria(8, 8, false)); }},
      {"BMP 9100^2 24-bit of noise", "casuale.bmp", [](const fs::path& f) { return p::Bmp_Casuale(f, 9100, 9100) == 0; },
       "of zeros", [](const fs::path& f) { return p::Bmp_Grande(f, 9100, 9100) == 0; }},
  };
  std::printf("%d rounds; processor ms of a process that loads the file (median (lowest - highest))\n", giri);
  int stato = 0;
  for (const Coppia& c : coppie) {
    const fs::path f = cartella / c.file, o = cartella / (std::string("onesto_") + c.file);
    if (!c.scrivi(f) || !c.scrivi_onesto(o)) {
      std::printf("%s: cannot write the files in %s\n", c.nome, cartella.c_str());
      stato = 1;
      continue;
    }
    qod::bench::Serie file, onesto;
    Carico ultimo, ultimo_onesto;
    for (int g = 0; g < giri; ++g) {
      ultimo = Carica_In_Processo(f);
      ultimo_onesto = Carica_In_Processo(o);
      file.Aggiungi(ultimo.ms);
      onesto.Aggiungi(ultimo_onesto.ms);
    }
    std::printf("%s\n  file    %s ms, %s, work %.0f M of %.0f M\n  honest  %s ms (%s), %s, work %.0f M of %.0f M\n"
                "  ratio   %s\n",
                c.nome, file.Testo("%.0f").c_str(), ultimo.esito.c_str(), ultimo.lavoro.fatto / 1e6,
                ultimo.lavoro.limite / 1e6, onesto.Testo("%.0f").c_str(), c.onesto, ultimo_onesto.esito.c_str(),
                ultimo_onesto.lavoro.fatto / 1e6, ultimo_onesto.lavoro.limite / 1e6,
                qod::bench::Rapporto(file, onesto).Testo("%.2f").c_str());
    std::fflush(stdout);
    fs::remove(f);
    fs::remove(o);
  }
  fs::remove_all(cartella);
  return stato;
}
