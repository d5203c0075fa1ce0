// Every load within the image layer's memory limit as it is (256 MiB, not
// lowered) and within its bound of work: files of the shapes that once took
// a load past either, files whose data is damaged, and a file of each
// compression libtiff decodes here, loaded once each as the viewer loads a
// page (File_Aperto). Each loads with its pixels, or is refused with its
// reason (the file named), its counted work within its bound (Fuori_Lavoro),
// the process's peak within the limit and 16 MB more; the time is only a
// guard against a hang. A file that takes long loads again under a stop
// request, which ends it a step of work after it comes. Run under
// AddressSanitizer too by scripts/sanitize.sh, with room for what it adds
// (see Margine_Kb and Fuori_Tempo).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "campioni.h"
#include "forme.h"
#include "qod/arresto.h"
#include "qod/imaging/file.h"

namespace qod::img {
namespace {

namespace fs = std::filesystem;
using namespace prova;

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct Caso_Limite {
  std::string nome;
  std::string file;                                  // its name: the extension tells the format
  std::function<int(const fs::path&)> scrivi;        // 0, an errno, or -1: not written here
  std::string rifiuto;                               // empty: the image loads
  std::function<void(const Immagine&, const fs::path&)> verifica;
  // The seconds the load takes on a quiet machine, for the guard against a
  // hang (Fuori_Tempo).
  double secondi = 1;
  // When not 0: the work of an honest image, at most these units a byte
  // of the image loaded (and 16 Mi); and the load is stopped too.
  double lavoro_per_byte = 0;
  bool fermata = false;
};

void PrintTo(const Caso_Limite& c, std::ostream* os) { *os << c.nome; }

// Sample points of a w x h image: a grid, and its corners.
std::vector<std::pair<int, int>> Punti(int w, int h) {
  std::vector<std::pair<int, int>> p;
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 16; ++j) p.emplace_back(std::min(w - 1, i * w / 16), std::min(h - 1, j * h / 16));
  return p;
}

bool Vicini(Colore a, Colore b, int tolleranza) {
  return std::abs(a.r - b.r) <= tolleranza && std::abs(a.g - b.g) <= tolleranza && std::abs(a.b - b.b) <= tolleranza;
}

// The image has size w x h and, at the sample points, the colours given.
std::function<void(const Immagine&, const fs::path&)> Come(int w, int h, std::function<Colore(int, int)> colore,
                                                          int tolleranza = 0) {
  return [=](const Immagine& im, const fs::path&) {
    ASSERT_EQ(im.Larghezza(), w);
    ASSERT_EQ(im.Altezza(), h);
    for (auto [x, y] : Punti(w, h))
      ASSERT_TRUE(Vicini(im.Pixel(x, y), colore(x, y), tolleranza))
          << x << "," << y << ": " << int(im.Pixel(x, y).r) << " " << int(im.Pixel(x, y).g) << " "
          << int(im.Pixel(x, y).b);
  };
}

// Every pixel as libtiff's own conversion to RGBA gives it.
void Come_Libtiff(const Immagine& im, const fs::path& f) {
  TIFF* t = TIFFOpen(f.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> r(size_t{w} * h);
  const int ok = TIFFReadRGBAImageOriented(t, w, h, r.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(t);
  ASSERT_TRUE(ok);
  ASSERT_EQ(im.Larghezza(), static_cast<int>(w));
  ASSERT_EQ(im.Altezza(), static_cast<int>(h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t p = r[size_t{y} * w + x];
      const Colore c{static_cast<uint8_t>(TIFFGetR(p)), static_cast<uint8_t>(TIFFGetG(p)), static_cast<uint8_t>(TIFFGetB(p))};
      ASSERT_TRUE(Vicini(im.Pixel(static_cast<int>(x), static_cast<int>(y)), c, 1)) << x << "," << y;
    }
}

Colore Grigio_Di(uint8_t g) { return {g, g, g}; }

// Rows of the alternating G4 file: white at even x, black at odd x, in
// whole rows at its ends and middle.
void Alternato(const Immagine& im, const fs::path&) {
  ASSERT_EQ(im.Bit(), 1);
  for (int y : {0, 1, im.Altezza() / 2, im.Altezza() - 1})
    for (int x = 0; x < im.Larghezza(); ++x)
      ASSERT_EQ(im.Pixel(x, y), x % 2 ? Nero : Bianco) << x << "," << y;
}

std::vector<Caso_Limite> Casi() {
  std::vector<Caso_Limite> v = {
      // PNG chunks the loader never uses, whatever they hold: passed over.
      {"PngSplt240MiB", "a.png", [](const fs::path& f) { return Png_Con_Pezzo(f, "sPLT", 240 * kMiB); }, "",
       Come(1, 1, [](int, int) { return Grigio_Di(0x80); })},
      {"PngExif240MiB", "a.png", [](const fs::path& f) { return Png_Con_Pezzo(f, "eXIf", 240 * kMiB, {'M', 'M', 0, 42}); }, "",
       Come(1, 1, [](int, int) { return Grigio_Di(0x80); })},
      {"Png990TestiDa256MiB", "a.png", [](const fs::path& f) { return Png_Con_Testi(f, 990, 256 * kMiB); }, "",
       Come(1, 1, [](int, int) { return Grigio_Di(0x80); })},
      // A PNG of 8.4 million one-byte IDAT chunks: refused at the bound of
      // chunks, not read for minutes.
      {"PngIdatDaUnByte", "a.png", [](const fs::path& f) { return Png_Memorizzato(f, 2900, 2900, 1); },
       "PNG: too many chunks", {}},
      // Files near the limit: read a piece at a time, the image alone in
      // memory.
      {"BmpAlLimite", "a.bmp", [](const fs::path& f) { return Bmp_Grande(f, 9400, 9400); }, "",
       Come(9400, 9400, [](int x, int y) { return Bmp_Grande_Motivo(y, 9400) ? Motivo_Grande(x, y) : Nero; })},
      {"PngAlLimite", "a.png", [](const fs::path& f) { return Png_Memorizzato(f, 15000, 15000, kMiB); }, "",
       Come(15000, 15000, [](int x, int y) { return Grigio_Di(Grigio_Grande(x, y)); })},
      {"JpegAlLimiteDopo200MiBDiCommenti", "a.jpg",
       [](const fs::path& f) { return Jpeg_Dopo_Commenti(f, 9000, 9000, false, 200 * kMiB); }, "",
       Come(9000, 9000, Motivo_Grande, 12)},
      // A progressive JPEG whose image fits but not with the coefficients
      // of the whole image it needs beside it.
      {"JpegProgressivoDopo232MiBDiCommenti", "a.jpg",
       [](const fs::path& f) { return Jpeg_Progressivo_Finto(f, 9200, 9200, 232 * kMiB); }, "JPEG: image too large",
       {}},
      // TIFF: a progressive JPEG strip (its coefficients count), codecs
      // whose memory is counted or refused, and strip arrays.
      {"TiffJpegProgressivo6000", "a.tif", [](const fs::path& f) { return Tiff_Jpeg_Progressivo(f, 6000, 6000); }, "",
       Come(6000, 6000, Motivo_Grande, 12)},
      // A JPEG strip of three samples in an image of one: refused, as it
      // is found once the strip's header is read.
      {"TiffJpegCheNonCorrisponde", "a.tif",
       [](const fs::path& f) { return Scrivi_Rado(f, Striscia_Compressa(16, 16, 1, COMPRESSION_JPEG, Jpeg_In_Memoria(16, 16, false))); },
       "TIFF: cannot decode strip 0 (the JPEG data does not match the image)", {}},
      // JPEG data of more than its strip (that would be decoded whole, to
      // no use, for every strip pointing at it): refused the same way.
      {"TiffJpegPiuGrandeDellaStriscia", "a.tif",
       [](const fs::path& f) { return Scrivi_Rado(f, Striscia_Compressa(16, 16, 3, COMPRESSION_JPEG, Jpeg_In_Memoria(64, 64, false))); },
       "TIFF: cannot decode strip 0 (the JPEG data does not match the image)", {}},
      // PixarLog decodes through a 16-bit buffer of the whole strip, counted:
      // with the image it passes the limit.
      {"TiffPixarLog11500", "a.tif",
       [](const fs::path& f) {
         return Scrivi_Rado(f, Striscia_Compressa(11500, 11500, 1, COMPRESSION_PIXARLOG, Zlib_Di_Zeri(uint64_t{11500} * 11500 * 2)));
       },
       "TIFF: image data too large", {}},
      // 11 million strips whose arrays store 4-byte values.
      {"Tiff11MilioniDiStrisce", "a.tif", [](const fs::path& f) { return Scrivi_Rado(f, Molte_Strisce(1'000'000, 11)); },
       "TIFF: too many strips", {}},
      // 9 million strips of one byte, their bits stored the other way
      // round: the list of what is turned counts with the rest.
      {"Tiff9MilioniDiStrisceGirate", "a.tif",
       [](const fs::path& f) { return Scrivi_Rado(f, Strisce_Girate_Su_Un_Byte(140, 65535)); },
       "TIFF: image data too large", {}},
  };
  // Files whose work once had no bound (minutes of it, some): refused once
  // their work passes its bound, or loaded within it, as much as an honest
  // image of their size takes.
  const std::string troppo_tiff = "TIFF: too much work for the image", troppo_jpeg = "JPEG: too much work for the image",
                    troppo_png = "PNG: too much work for the image";
  const std::vector<Caso_Limite> lavoro = {
      // Every 16 x 16 tile of an 8192 x 8192 image points at one stream of
      // 495 scans: each tile sets up a decoder and walks its scans.
      {"TiffJpeg8192InTasselliDi16Su495Scansioni", "a.tif",
       [](const fs::path& f) { return Tiff_Jpeg_Tasselli_Uguali(f, 8192, 16, 495); }, troppo_tiff, {}, 2, 0, true},
      // A million one-row strips pointing at one 8 x 1 stream, with tables
      // of 900 quantisation tables (read once a load) and without.
      {"TiffJpeg8x1048576StrisceUgualiCon900Tavole", "a.tif",
       [](const fs::path& f) { return Tiff_Jpeg_Strisce_Uguali(f, 1 << 20, 900); }, troppo_tiff, {}, 1, 0, true},
      {"TiffJpeg8x1048576StrisceUgualiSenzaTavole", "a.tif",
       [](const fs::path& f) { return Tiff_Jpeg_Strisce_Uguali(f, 1 << 20, 0); }, troppo_tiff, {}, 1, 0, true},
      // A 16 x 16 image whose tile is 65536 x 65536 and holds a JPEG of
      // 65500 x 65500: its rows past the image are not decoded.
      {"TiffJpeg16x16InUnTasselloDi65500", "a.tif", [](const fs::path& f) { return Tiff_Jpeg_Tassello_Enorme(f, 65500); },
       "", Come(16, 16, [](int, int) { return Grigio_Di(128); }, 1), 1, 4, true},
      // 499 AC scans with nothing in them, each walking 1.35 million blocks.
      {"Jpeg9300Su499ScansioniVuote", "a.jpg", [](const fs::path& f) { return Jpeg_Scansioni_Vuote(f, 9300, 499); },
       troppo_jpeg, {}, 3, 0, true},
      // 16 million empty comment markers before an 8 x 8 image.
      {"Jpeg8x8Dopo16MilioniDiSegniVuoti", "a.jpg",
       [](const fs::path& f) { return Jpeg_Dopo_Segni_Vuoti(f, uint64_t{16} << 20); }, troppo_jpeg, {}, 1, 0, true},
      // An interlaced 1-bit PNG near the limit: each pass's pixels put in
      // place, not every row of every pass widened pixel by pixel.
      {"Png1bit44000Interlacciata", "a.png", [](const fs::path& f) { return Png_1bit(f, 44000, 44000, true); },
       "", Come(44000, 44000, [](int x, int y) { return Bit_Quadri(x, y) ? Bianco : Nero; }), 1, 4, true},
      // A G4 page of alternating pixels, within the memory limit: its data
      // is as long as the image, and it loads in the time that takes.
      {"TiffG4Alternato31008", "a.tif", [](const fs::path& f) { return Tiff_G4_Alternato(f, 31008); }, "", Alternato,
       8, 4, true},
      // Noise, 237 MB of it: read in the time its bytes take.
      {"Bmp9100Casuale", "a.bmp", [](const fs::path& f) { return Bmp_Casuale(f, 9100, 9100); }, "",
       Come(9100, 9100, Colore_Casuale), 1, 4, true},
      // Deflate data of empty blocks that each bring code tables of their
      // own (a microsecond's work for 12 bytes, nothing made), counted as
      // zlib takes them: every 256 x 256 tile of a 1-bit image pointing at
      // one megabyte of them, one strip whose first row comes after 36 MB
      // of them, an 8 x 8 PNG after 16 MB of them.
      {"TiffDeflate1bit4096InTasselliSuUnMegabyteDiBlocchiVuoti", "a.tif",
       [](const fs::path& f) { return Tiff_Deflate_Tasselli_Su_Blocchi_Vuoti(f, 4096, 256); }, troppo_tiff, {}, 1, 0,
       true},
      {"TiffDeflate1024x4096Dopo3MilioniDiBlocchiVuoti", "a.tif",
       [](const fs::path& f) { return Tiff_Deflate_Dopo_Blocchi_Vuoti(f, 1024, 4096, 3'000'000); }, troppo_tiff, {}, 1,
       0, true},
      {"TiffDeflate1024x8192StrisceSuUnMegabyteDiBlocchiVuoti", "a.tif",
       [](const fs::path& f) { return Tiff_Strisce_Su_Blocchi_Vuoti(f, 1024, 8192); }, troppo_tiff, {}, 1, 0, true},
      // Compressed data far longer than what it decodes to, which a decoder
      // passes over making nothing: eight one-row G3 strips on one megabyte
      // that holds no end of line (8 MB read, less than the bound, each byte
      // weighted past ten times its row).
      {"TiffG3_1728x8SuUnMegabyteSenzaFineRiga", "a.tif", [](const fs::path& f) { return Tiff_G3_Senza_Righe(f, 8); },
       troppo_tiff, {}},
      {"Png8x8Dopo1400000BlocchiVuoti", "a.png", [](const fs::path& f) { return Png_Dopo_Blocchi_Vuoti(f, 8, 1'400'000); },
       troppo_png, {}, 1, 0, true},
      // Old-style JPEG data, which libtiff reads through its own reads: an
      // 8 x 8 image after 8 million empty markers.
      {"TiffOjpeg8x8Dopo8MilioniDiSegniVuoti", "a.tif",
       [](const fs::path& f) { return Tiff_Ojpeg(f, 8, 8, Jpeg_Con_Segni_Vuoti(Jpeg_Grigio(8, 8), 8 << 20)); },
       troppo_tiff, {}, 1, 0, true},
      // A 1 x 1 image of 4080 private tags, which libtiff keeps in a list it
      // sorts again for each.
      {"Tiff1x1Con4080TagPrivati", "a.tif", [](const fs::path& f) { return Tiff_Con_Tag_Privati(f, 4080); }, troppo_tiff,
       {}},
      // Honest images in tiles of 16 x 16, as libtiff writes them: a JPEG
      // decoder set up for each, within the bound.
      {"TiffJpegGrigio1024InTasselliDi16", "a.tif", [](const fs::path& f) { return Tiff_Jpeg_In_Tasselli(f, 1024, 16, false); },
       "", Come(1024, 1024, [](int x, int y) { return Grigio_Di(Grigio_Grande(x, y)); }, 4), 1, 8},
      {"TiffJpegYCbCr2048InTasselliDi16", "a.tif", [](const fs::path& f) { return Tiff_Jpeg_In_Tasselli(f, 2048, 16, true); },
       "", Come(2048, 2048, Motivo_Grande, 12), 1, 8},
      // Damaged data: refused with what the library says of it.
      {"JpegConLaScansioneTagliataDopo16Byte", "a.jpg",
       [](const fs::path& f) { return Jpeg_Scansione_Tagliata(f, 256, 16); },
       "JPEG: Corrupt JPEG data: premature end of data segment", {}},
      // A scan of one stream cut in its data with the file: the Huffman
      // decoder says it lacks bits, the arithmetic one would make the rest
      // of zeros and say nothing.
      {"JpegAritmeticoTagliatoDopo200Byte", "a.jpg",
       [](const fs::path& f) {
         Scrivi_Byte(f, Scansione_Tagliata(Jpeg_Grigio(256, 256, 0, true), 200, false));
         return 0;
       },
       "JPEG: the file ends before the image", {}},
      {"JpegTagliatoDopo200Byte", "a.jpg",
       [](const fs::path& f) {
         Scrivi_Byte(f, Scansione_Tagliata(Jpeg_Grigio(256, 256), 200, false));
         return 0;
       },
       "JPEG: the file ends before the image", {}},
      {"TiffG4DiCuiSoloDieciRigheDi100", "a.tif", [](const fs::path& f) { return Tiff_G4_Tagliato(f, 2000, 100, 10); },
       "TIFF: Fax4Decode: Premature", {}},
      // And what changes no pixel passes, as libtiff decodes it: a JPEG strip
      // without its end marker (every row there), old-style JPEG data with
      // bytes of no use before a restart marker.
      {"TiffJpegSenzaSegnoDiFine", "a.tif", Tiff_Jpeg_Senza_Fine, "", Come_Libtiff},
      {"TiffOjpegConByteInPiuPrimaDiUnRiavvio", "a.tif",
       [](const fs::path& f) {
         std::vector<uint8_t> j = Jpeg_Grigio(64, 64, 1);
         for (size_t i = 2; i + 1 < j.size(); ++i)
           if (j[i] == 0xFF && j[i + 1] == 0xD0) {
             j.insert(j.begin() + static_cast<std::ptrdiff_t>(i), 16, 0x12);
             break;
           }
         return Tiff_Ojpeg(f, 64, 64, j);
       },
       "", Come_Libtiff},
      // An arithmetic-coded JPEG whose lower half is white: its coder drops
      // the zero bytes it would end with, which code the white rows, so the
      // decoder meets the end marker half way down, as it would in a scan
      // cut short there (which nothing then tells from this one). It loads.
      {"JpegAritmeticoBiancoSotto", "a.jpg",
       [](const fs::path& f) {
         Scrivi_Byte(f, Jpeg_Grigio(256, 256, 0, true, true));
         return 0;
       },
       "", Come(256, 256, [](int x, int y) { return Grigio_Di(y >= 128 ? 255 : Grigio_Grande(x, y)); }, 4)},
  };
  v.insert(v.end(), lavoro.begin(), lavoro.end());
  // The compressions refused by name, each of a strip of a few bytes that
  // claims a large image: refused before anything is set up for its size.
  const struct {
    uint16_t codice;
    const char* nome;
    uint64_t lato;
    uint16_t campioni;
    size_t byte;
  } rifiutate[] = {{COMPRESSION_WEBP, "WebP", 9000, 3, 40},
                   {COMPRESSION_LERC, "LERC", 14000, 1, 62},
                   {COMPRESSION_LZMA, "LZMA", 9000, 3, 40},
                   {COMPRESSION_ZSTD, "ZSTD", 9000, 3, 40},
                   {COMPRESSION_JBIG, "JBIG", 9000, 1, 40}};
  auto rifiuto = [&rifiutate](uint16_t k) {
    for (const auto& r : rifiutate)
      if (r.codice == k) return std::string("TIFF: compression ") + r.nome + " is not read";
    return std::string();
  };
  for (const auto& r : rifiutate) {
    std::string nome = std::string("Tiff") + r.nome + std::to_string(r.lato);
    v.push_back({nome, "a.tif",
                 [r](const fs::path& f) {
                   return Scrivi_Rado(f, Striscia_Compressa(r.lato, r.lato, r.campioni, r.codice, std::vector<uint8_t>(r.byte, 1)));
                 },
                 rifiuto(r.codice), {}});
  }
  // A file of each compression libtiff decodes here (but old-style JPEG,
  // which it cannot write).
  for (TIFFCodec* c = TIFFGetConfiguredCODECs(); c && c->name; ++c) {
    const uint16_t k = c->scheme;
    if (k == COMPRESSION_OJPEG) continue;
    std::string nome = c->name;
    for (char& ch : nome)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    v.push_back({"Compressione_" + nome, "a.tif",
                 [k](const fs::path& f) { return Tiff_Compresso(f, k, 300, 200) ? 0 : -1; }, rifiuto(k), Come_Libtiff});
  }
  return v;
}

class Limite_Reale : public ::testing::TestWithParam<Caso_Limite> {};

#if defined(__SANITIZE_ADDRESS__)
// Freed memory AddressSanitizer keeps aside is resident memory the tests
// measure: 16 MB of it here, not its usual 256 MB.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

// What a load may hold over the limit: 16 MB (a codec's state of a few
// rows, the allocator's own). Under AddressSanitizer also its shadow of
// what is allocated (an eighth) and its quarantine.
long Margine_Kb() {
  const long limite = static_cast<long>(Limite_Memoria() / 1024);
#if defined(__SANITIZE_ADDRESS__)
  return limite + limite / 8 + 32 * 1024 + 16 * 1024;
#else
  return limite + 16 * 1024;
#endif
}

// libtiff allocates through the program's _TIFFmalloc, _TIFFrealloc and
// _TIFFfree only when the program exports them: else no load counts what
// libtiff holds.
TEST(Conto_Libtiff, IlProgrammaEsportaLeFunzioniDiAllocazione) {
  const struct {
    const char* nome;
    void* propria;
  } funzioni[] = {{"_TIFFmalloc", reinterpret_cast<void*>(&_TIFFmalloc)},
                  {"_TIFFrealloc", reinterpret_cast<void*>(&_TIFFrealloc)},
                  {"_TIFFfree", reinterpret_cast<void*>(&_TIFFfree)}};
  for (const auto& f : funzioni) EXPECT_EQ(dlsym(RTLD_DEFAULT, f.nome), f.propria) << f.nome << " is libtiff's own";
}

TEST_P(Limite_Reale, CaricatoORifiutatoNelLimite) {
  const Caso_Limite& c = GetParam();
  ASSERT_EQ(Limite_Memoria(), size_t{256} << 20);
  const qod::prova::Cartella_Prova cartella("limite");
  const fs::path f = cartella.Dir() / c.file;
  const int scritto = c.scrivi(f);
  if (scritto == -1) GTEST_SKIP() << "libtiff here writes no file of this compression that it reads back";
  if (scritto == EFBIG || scritto == EINVAL)
    GTEST_SKIP() << "the file system of " << cartella.Dir() << " takes no file of that size: " << std::strerror(scritto);
  ASSERT_EQ(scritto, 0) << std::strerror(scritto);
  const Misura_Lavoro misura;
  File_Aperto aperto;
  Esito e = aperto.Apri(f);
  Immagine im;
  if (e) e = aperto.Carica(1, im);
  const Misura_Lavoro::Esito m = misura.Fine();
  const Lavoro_Caricamento lavoro = Ultimo_Lavoro();
  if (c.rifiuto.empty()) {
    ASSERT_TRUE(e) << e.motivo;
    c.verifica(im, f);
  } else {
    EXPECT_FALSE(e);
    EXPECT_NE(e.motivo.find(c.rifiuto), std::string::npos) << e.motivo;
    EXPECT_NE(e.motivo.find(f.string()), std::string::npos) << e.motivo;
    EXPECT_TRUE(im.Vuota());
  }
  EXPECT_EQ(Fuori_Lavoro(lavoro, e.ok), "");
  if (e && c.lavoro_per_byte > 0) {
    const double byte = static_cast<double>(im.Passo()) * im.Altezza();
    EXPECT_LE(static_cast<double>(lavoro.fatto), c.lavoro_per_byte * byte + (16 << 20))
        << "units of work for " << byte << " bytes";
  }
  EXPECT_EQ(Fuori_Tempo(m, c.secondi), "");
  if (m.picco) {
    EXPECT_LT(m.kb_oltre, Margine_Kb()) << "kB over the " << m.kb_prima << " kB before";
  }
  im.Svuota();

  if (c.fermata) {
    // Again, with a stop request that comes at its fourth look: the load
    // ends there, having done four steps of work and the one in hand.
    int chieste = 0;
    Esito fermata;
    {
      const qod::Arresto_Lavoro arresto([&chieste] { return ++chieste >= 4; });
      File_Aperto di_nuovo;
      fermata = di_nuovo.Apri(f);
      if (fermata) fermata = di_nuovo.Carica(1, im);
      EXPECT_TRUE(arresto.Visto());
    }
    const Lavoro_Caricamento l = Ultimo_Lavoro();
    EXPECT_FALSE(fermata);
    EXPECT_NE(fermata.motivo.find(": load stopped"), std::string::npos) << fermata.motivo;
    EXPECT_TRUE(l.fermato);
    EXPECT_EQ(chieste, 4);
    EXPECT_LE(l.fatto, 4 * (static_cast<uint64_t>(qod::kPasso_Arresto) + l.passo_massimo))
        << "units of work before the load ended";
  }
  if (!m.picco) GTEST_SKIP() << "/proc/self/clear_refs cannot be written: the peak of the load cannot be measured";
}

// A file written again while each read of it runs is read again (a few
// times), all its reads under the one bound of a load: a file whose one
// load takes more than half its bound ends refused by its work on its
// second read, where each read under a bound of its own would have taken
// four loads' work. The work is seen from outside by the stop request,
// asked every kPasso_Arresto units, which writes the file's time anew.
TEST(Limite_Reale_Riletture, UnFileCambiatoMentreSiLeggeHaUnSoloLimite) {
  const struct {
    const char* nome;
    const char* file;
    std::function<int(const fs::path&)> scrivi;
  } casi[] = {
      {"PNG", "a.png", [](const fs::path& f) { return Png_Dopo_Blocchi_Vuoti(f, 8, 10000); }},
      {"TIFF", "a.tif", [](const fs::path& f) { return Tiff_Deflate_Dopo_Blocchi_Vuoti(f, 8, 8, 10000); }},
  };
  const qod::prova::Cartella_Prova cartella("riletture");
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path f = cartella.Dir() / c.file;
    ASSERT_EQ(c.scrivi(f), 0);
    // Read once, unchanged: more than half its bound.
    {
      File_Aperto a;
      Immagine im;
      Esito e = a.Apri(f);
      if (e) e = a.Carica(1, im);
      ASSERT_TRUE(e) << e.motivo;
      const Lavoro_Caricamento l = Ultimo_Lavoro();
      ASSERT_GT(l.fatto, l.limite / 2);
    }
    int chieste = 0;
    Esito e;
    {
      const qod::Arresto_Lavoro arresto([&chieste, &f] {
        ++chieste;
        const timespec t[2] = {{0, UTIME_OMIT}, {1000000 + chieste, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, f.c_str(), t, 0), 0);
        return false;
      });
      File_Aperto a;
      Immagine im;
      e = a.Apri(f);
      if (e) e = a.Carica(1, im);
    }
    const Lavoro_Caricamento l = Ultimo_Lavoro();
    EXPECT_FALSE(e);
    EXPECT_NE(e.motivo.find(": too much work for the image"), std::string::npos) << e.motivo;
    EXPECT_EQ(Fuori_Lavoro(l, e.ok), "");
    EXPECT_LE(static_cast<uint64_t>(chieste) * qod::kPasso_Arresto, l.limite + l.passo_massimo)
        << "units of work over all its reads";
  }
}

INSTANTIATE_TEST_SUITE_P(Forme, Limite_Reale, ::testing::ValuesIn(Casi()),
                         [](const ::testing::TestParamInfo<Caso_Limite>& i) { return i.param.nome; });

}  // namespace
}  // namespace qod::img
