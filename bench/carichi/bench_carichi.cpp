// The files whose load once had no bound of work (made here, as the tests
// make them), each loaded as the viewer loads a page (the file opened, its
// first image loaded), beside an honest image of the same size and kind,
// and beside the bare decode of that honest image by its own library
// (bench_carichi_nudo, a program of its own that shares no code with the
// program), and of the file itself where it is an honest image the program
// loads, in the same interleaved rounds. Each load runs in a process of
// its own started for it (this program again, or the bare decoder), measured
// from outside as that process's processor time (user and system); the
// ratios are taken within each round and reported as "median (lowest -
// highest)", with what the load ended in and the work it counted against
// its bound.
//
//   bench_carichi [rounds] [folder]   (3 rounds, the system's temporary
//                                      folder, unless told)
//
// The honest images: a grey JPEG TIFF in 256 x 256 tiles, or in strips of
// 1024 rows; a JPEG TIFF of one 16 x 16 tile; a progressive arithmetic-coded
// grey JPEG (libjpeg's own progression); a 1-bit PNG not interlaced; an
// all-white G4 page; an 8 x 8 JPEG alone; a BMP of zeros; Deflate TIFF and
// PNG files, G3 and old-style JPEG TIFF files of the same size as libtiff,
// libpng and libjpeg write them.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <png.h>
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

// A 1-bit pattern of small marks, as a page of text.
bool Segno(uint32_t x, uint32_t y) { return (x * 3 + y * 5) % 7 < 3 && (x / 64 + y / 64) % 3 != 0; }

// A w x h TIFF written by libtiff, 1-bit (Segno) or 8-bit grey (Grigio_Grande),
// of the compression given (JPEG at quality 90), in tiles of `tassello`, or
// in strips of `righe` rows.
bool Tiff_Onesto(const fs::path& f, uint32_t w, uint32_t h, int bit, uint16_t compr, uint32_t tassello, uint32_t righe) {
  TIFF* t = TIFFOpen(f.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bit);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bit == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compr);
  if (compr == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
  auto riga = [bit](uint32_t x0, uint32_t y, uint32_t n, uint8_t* r) {
    if (bit == 8) {
      for (uint32_t x = 0; x < n; ++x) r[x] = prova::Grigio_Grande(static_cast<int>(x0 + x), static_cast<int>(y));
      return;
    }
    std::memset(r, 0, (n + 7) / 8);
    for (uint32_t x = 0; x < n; ++x)
      if (Segno(x0 + x, y)) r[x / 8] = static_cast<uint8_t>(r[x / 8] | (0x80u >> (x % 8)));
  };
  bool ok = true;
  if (tassello) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tassello);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tassello);
    const size_t byte_riga = bit == 8 ? tassello : (tassello + 7) / 8;
    std::vector<uint8_t> b(byte_riga * tassello);
    for (uint32_t ty = 0; ok && ty < h; ty += tassello)
      for (uint32_t tx = 0; ok && tx < w; tx += tassello) {
        for (uint32_t y = 0; y < tassello; ++y) riga(tx, ty + y, tassello, b.data() + y * byte_riga);
        ok = TIFFWriteTile(t, b.data(), tx, ty, 0, 0) >= 0;
      }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, righe);
    std::vector<uint8_t> r(bit == 8 ? w : (w + 7) / 8);
    for (uint32_t y = 0; ok && y < h; ++y) {
      riga(0, y, w, r.data());
      ok = TIFFWriteScanline(t, r.data(), y, 0) >= 0;
    }
  }
  TIFFClose(t);
  return ok;
}

// A lato x lato grey PNG of Grigio_Grande, written by libpng.
bool Png_Onesto(const fs::path& f, uint32_t lato) {
  FILE* o = std::fopen(f.c_str(), "wb");
  if (!o) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> r(lato);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(o);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(o);
    return false;
  }
  png_init_io(png, o);
  png_set_IHDR(png, info, lato, lato, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < lato; ++y) {
    for (uint32_t x = 0; x < lato; ++x) r[x] = prova::Grigio_Grande(static_cast<int>(x), static_cast<int>(y));
    png_write_row(png, r.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(o) == 0;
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

// In the process of one load (`bench_carichi --carica FILE FD`): loads the
// file as the viewer does and writes to FD the work it counted and what it
// ended in.
int Carica_Qui(const char* file, int fd) {
  File_Aperto a;
  Immagine im;
  Esito e = a.Apri(file);
  if (e) e = a.Carica(1, im);
  const Lavoro_Caricamento l = Ultimo_Lavoro();
  std::string riga = std::to_string(l.fatto) + " " + std::to_string(l.limite) + " " +
                     (e ? "loaded " + std::to_string(im.Larghezza()) + " x " + std::to_string(im.Altezza())
                        : "refused: " + e.motivo.substr(e.motivo.rfind(": ", e.motivo.find(": ") + 2) + 2));
  (void)!::write(fd, riga.data(), riga.size());
  return 0;
}

// One load in a process of its own: this program started again, as the
// bare decode is, so that both pay a process's start.
Carico Carica_In_Processo(const fs::path& se, const fs::path& f) {
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    const std::string fd = std::to_string(tubo[1]);
    ::execl(se.c_str(), se.c_str(), "--carica", f.c_str(), fd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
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

// The bare decode of the file by its library alone, in a process of its
// own: its processor time, -1 when it failed.
double Nudo_In_Processo(const fs::path& nudo, const fs::path& f) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(nudo.c_str(), nudo.c_str(), f.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int stato = 0;
  rusage r{};
  if (pid < 0 || ::wait4(pid, &stato, 0, &r) != pid || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0) return -1;
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

struct Coppia {
  const char* nome;
  const char* file;
  std::function<bool(const fs::path&)> scrivi;
  const char* onesto;
  std::function<bool(const fs::path&)> scrivi_onesto;
  // A file that is itself an honest image (the program loads it): the bare
  // decode of the file too, as its own reference.
  bool file_onesto = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--carica") == 0) return Carica_Qui(argv[2], std::atoi(argv[3]));
  const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path cartella = fs::path(argc > 2 ? argv[2] : fs::temp_directory_path().string()) /
                            ("bench_carichi_" + std::to_string(::getpid()));
  fs::create_directories(cartella);
  namespace p = prova;
  const Coppia coppie[] = {
      {"JPEG TIFF 8192^2, 16x16 tiles on one stream of 495 scans", "tasselli.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Tasselli_Uguali(f, 8192, 16, 495) == 0; }, "256x256 tiles",
       [](const fs::path& f) { return Tiff_Onesto(f, 8192, 8192, 8, COMPRESSION_JPEG, 256, 0); }},
      {"JPEG TIFF 8x1048576, strips on one stream, 900 tables", "strisce_tavole.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Strisce_Uguali(f, 1 << 20, 900) == 0; }, "strips of 1024 rows",
       [](const fs::path& f) { return Tiff_Onesto(f, 8, 1 << 20, 8, COMPRESSION_JPEG, 0, 1024); }},
      {"JPEG TIFF 8x1048576, strips on one stream", "strisce.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Strisce_Uguali(f, 1 << 20, 0) == 0; }, "strips of 1024 rows",
       [](const fs::path& f) { return Tiff_Onesto(f, 8, 1 << 20, 8, COMPRESSION_JPEG, 0, 1024); }},
      {"JPEG TIFF 16^2 in a 65536^2 tile of a 65500^2 JPEG", "tassello.tif",
       [](const fs::path& f) { return p::Tiff_Jpeg_Tassello_Enorme(f, 65500) == 0; }, "one 16x16 tile",
       [](const fs::path& f) { return Tiff_Onesto(f, 16, 16, 8, COMPRESSION_JPEG, 16, 0); }},
      {"JPEG 9300^2, progressive arithmetic, 499 empty scans", "scansioni.jpg",
       [](const fs::path& f) { return p::Jpeg_Scansioni_Vuote(f, 9300, 499) == 0; }, "libjpeg's progression",
       [](const fs::path& f) { return Jpeg_Progressivo_Onesto(f, 9300); }},
      {"PNG 1-bit 44000^2, interlaced", "intrecciata.png",
       [](const fs::path& f) { return p::Png_1bit(f, 44000, 44000, true) == 0; }, "not interlaced",
       [](const fs::path& f) { return p::Png_1bit(f, 44000, 44000, false) == 0; }, true},
      {"G4 TIFF 31008^2 of alternating pixels (120 MB)", "alternato.tif",
       [](const fs::path& f) { return p::Tiff_G4_Alternato(f, 31008) == 0; }, "all white",
       [](const fs::path& f) { return Tiff_G4_Bianco(f, 31008); }, true},
      {"JPEG 8x8 behind 250 M empty markers (1 GB)", "segni.jpg",
       [](const fs::path& f) { return p::Jpeg_Dopo_Segni_Vuoti(f, 250'000'000) == 0; }, "the 8x8 JPEG alone",
       [](const fs::path& f) { return Scrivi_Byte(f, p::Jpeg_In_Memoria(8, 8, false)); }},
      {"BMP 9100^2 24-bit of noise", "casuale.bmp", [](const fs::path& f) { return p::Bmp_Casuale(f, 9100, 9100) == 0; },
       "of zeros", [](const fs::path& f) { return p::Bmp_Grande(f, 9100, 9100) == 0; }, true},
      // Deflate data of empty blocks, each bringing code tables of its own.
      {"Deflate TIFF 1-bit 4096^2, 256x256 tiles on one 1 MiB stream of empty blocks", "tasselli_vuoti.tif",
       [](const fs::path& f) { return p::Tiff_Deflate_Tasselli_Su_Blocchi_Vuoti(f, 4096, 256) == 0; },
       "256x256 tiles", [](const fs::path& f) { return Tiff_Onesto(f, 4096, 4096, 1, COMPRESSION_ADOBE_DEFLATE, 256, 0); }},
      {"Deflate TIFF grey 1024x8192, one row a strip, strips on one 1 MiB stream of empty blocks", "strisce_vuote.tif",
       [](const fs::path& f) { return p::Tiff_Strisce_Su_Blocchi_Vuoti(f, 1024, 8192) == 0; }, "one row a strip",
       [](const fs::path& f) { return Tiff_Onesto(f, 1024, 8192, 8, COMPRESSION_ADOBE_DEFLATE, 0, 1); }},
      {"Deflate TIFF grey 1024x4096, one strip after 36 MB of empty blocks", "striscia_vuota.tif",
       [](const fs::path& f) { return p::Tiff_Deflate_Dopo_Blocchi_Vuoti(f, 1024, 4096, 3'000'000) == 0; }, "one strip",
       [](const fs::path& f) { return Tiff_Onesto(f, 1024, 4096, 8, COMPRESSION_ADOBE_DEFLATE, 0, 4096); }},
      {"PNG 8x8 after 16 MB of empty blocks", "vuoti8.png",
       [](const fs::path& f) { return p::Png_Dopo_Blocchi_Vuoti(f, 8, 1'400'000) == 0; }, "8x8",
       [](const fs::path& f) { return Png_Onesto(f, 8); }},
      {"PNG 1024^2 after 33 MB of empty blocks", "vuoti1024.png",
       [](const fs::path& f) { return p::Png_Dopo_Blocchi_Vuoti(f, 1024, 2'800'000) == 0; }, "1024^2",
       [](const fs::path& f) { return Png_Onesto(f, 1024); }},
      {"G3 TIFF 1728x64, one row a strip, strips on 1 MiB with no end of line", "g3.tif",
       [](const fs::path& f) { return p::Tiff_G3_Senza_Righe(f, 64) == 0; }, "one row a strip",
       [](const fs::path& f) { return Tiff_Onesto(f, 1728, 64, 1, COMPRESSION_CCITTFAX3, 0, 1); }},
      // Old-style JPEG data, read through libtiff's own reads.
      {"old-style JPEG TIFF 8x8 behind 50 M empty markers (200 MB)", "ojpeg.tif",
       [](const fs::path& f) { return p::Tiff_Ojpeg(f, 8, 8, p::Jpeg_Con_Segni_Vuoti(p::Jpeg_Grigio(8, 8), 50'000'000)) == 0; },
       "the 8x8 stream alone", [](const fs::path& f) { return p::Tiff_Ojpeg(f, 8, 8, p::Jpeg_Grigio(8, 8)) == 0; }},
  };
  // This program, and the bare decoder beside it.
  std::error_code ec;
  const fs::path se = fs::read_symlink("/proc/self/exe", ec), nudo = se.parent_path() / "bench_carichi_nudo";
  std::printf("%d rounds; processor ms of a process that loads the file (median (lowest - highest))\n", giri);
  int stato = 0;
  for (const Coppia& c : coppie) {
    const fs::path f = cartella / c.file, o = cartella / (std::string("onesto_") + c.file);
    if (!c.scrivi(f) || !c.scrivi_onesto(o)) {
      std::printf("%s: cannot write the files in %s\n", c.nome, cartella.c_str());
      stato = 1;
      continue;
    }
    qod::bench::Serie file, onesto, nudo_onesto, nudo_file;
    Carico ultimo, ultimo_onesto;
    bool nudo_ok = true;
    for (int g = 0; g < giri; ++g) {
      ultimo = Carica_In_Processo(se, f);
      ultimo_onesto = Carica_In_Processo(se, o);
      const double n = Nudo_In_Processo(nudo, o);
      nudo_ok = nudo_ok && n >= 0;
      file.Aggiungi(ultimo.ms);
      onesto.Aggiungi(ultimo_onesto.ms);
      // A process that does nothing still takes some of the processor: no
      // ratio to less than a tenth of a millisecond.
      nudo_onesto.Aggiungi(std::max(n, 0.1));
      if (c.file_onesto) {
        const double nf = Nudo_In_Processo(nudo, f);
        nudo_ok = nudo_ok && nf >= 0;
        nudo_file.Aggiungi(std::max(nf, 0.1));
      }
    }
    if (!nudo_ok) {
      std::printf("%s: %s cannot decode the image\n", c.nome, nudo.c_str());
      stato = 1;
    }
    std::printf("%s\n  file    %s ms, %s, work %.0f M of %.0f M\n  honest  %s ms (%s), %s, work %.0f M of %.0f M\n"
                "  bare    %s ms (the honest image by its library alone)\n"
                "  ratio   %s to the honest image, %s to the bare decode (honest to bare: %s)\n",
                c.nome, file.Testo("%.0f").c_str(), ultimo.esito.c_str(), ultimo.lavoro.fatto / 1e6,
                ultimo.lavoro.limite / 1e6, onesto.Testo("%.0f").c_str(), c.onesto, ultimo_onesto.esito.c_str(),
                ultimo_onesto.lavoro.fatto / 1e6, ultimo_onesto.lavoro.limite / 1e6, nudo_onesto.Testo("%.1f").c_str(),
                qod::bench::Rapporto(file, onesto).Testo("%.2f").c_str(),
                qod::bench::Rapporto(file, nudo_onesto).Testo("%.2f").c_str(),
                qod::bench::Rapporto(onesto, nudo_onesto).Testo("%.2f").c_str());
    if (c.file_onesto)
      std::printf("  bare    %s ms (the file by its library alone)\n  ratio   %s to the bare decode of the file\n",
                  nudo_file.Testo("%.1f").c_str(), qod::bench::Rapporto(file, nudo_file).Testo("%.2f").c_str());
    std::fflush(stdout);
    fs::remove(f);
    fs::remove(o);
  }
  fs::remove_all(cartella);
  return stato;
}
