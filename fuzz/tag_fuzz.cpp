// libFuzzer target of the tag language through a whole page: the input is
// the command file of a page, which the page generator draws with a page
// text, a font strip and a logo, then saves.
//
// The first three bytes set up the page, the rest is the command file:
//   byte 0  bits 0-1 the page (1-bit BMP 240 x 180, 24-bit BMP 240 x 180,
//           a quarter fax page in TIFF G4, 24-bit PNG 160 x 120), bit 2 upright or
//           turned (the canvas is drawn landscape and turned at the end),
//           bits 3-4 the output zoom (1, 0.5, 2, 1.5);
//   byte 1  bits 0-2 the copy being drawn (0 to 6), bit 3 a second page
//           drawn with the state the first left;
//   byte 2  bit 0 no page text, bit 1 no logo, bit 2 a second logo.
// The images in the fixture folder (the image layer's test samples, by their
// names: bmp1.bmp, bmp32.bmp, tif_g4.tif, png_rgb8.png, jpg_rgb.jpg, ...)
// are named in tags from the drive Q: ("{VA=Q:\bmp1.bmp}").
//
// The image layer is held to 4 MiB an image here, and at most 8 elements
// are drawn a page: a page of many large turned elements takes long by
// design (each element is held to its bound, not their number), and these
// keep a run to a second or so. The text and barcode layers hold their
// planes to 32 MiB, so any one allocation past that (fuzz.sh sets
// -malloc_limit_mb) is a size that escaped its bound. Every call ends with
// a page or with a message, never both nor neither.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sanitizer/lsan_interface.h>

#include "campioni.h"
#include "formato.h"
#include "qod/imagegen/qod_img.h"
#include "qod/imagegen/striscia_font.h"
#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"
#include "qod/prova/strumenti.h"

using namespace qod;
namespace fs = std::filesystem;

namespace {

fs::path g_cartella;
constexpr int kElementi_Massimi = 8;

void Verifica(bool vero) {
  if (!vero) std::abort();
}

const char* Estensione(img::Formato f) {
  switch (f) {
    case img::Formato::BMP: return ".bmp";
    case img::Formato::TIFF: return ".tif";
    case img::Formato::PNG: return ".png";
    default: return ".jpg";
  }
}

// The command file as drawn: cut after its 8th "VA" line.
std::string Comandi(const uint8_t* dati, size_t n) {
  std::string s(reinterpret_cast<const char*>(dati), n);
  int elementi = 0;
  for (size_t inizio = 0; inizio < s.size();) {
    size_t fine = s.find_first_of("\r\n", inizio);
    if (fine == std::string::npos) fine = s.size();
    if (fine - inizio >= 3 && s.compare(inizio + 1, 2, "VA") == 0 && ++elementi == kElementi_Massimi)
      return s.substr(0, fine);
    inizio = fine + 1;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_cartella = fuzz::Cartella_Fuzz("qod_fuzz_tag");
  ::setenv("QOD_DRIVE_Q", g_cartella.c_str(), 1);
  ::setenv("TMPDIR", g_cartella.c_str(), 1);  // where 32-bit BMPs are converted
  img::Imposta_Limite_Memoria(size_t{4} << 20);
  for (const auto& c : img::prova::Campioni())
    img::prova::Scrivi_Byte(g_cartella / (c.nome + Estensione(c.formato)), c.dati);
  Opzioni_Striscia o;
  o.cella_larghezza = 8;
  o.cella_altezza = 12;
  // The strip is the first font: fontconfig reads its configuration, and
  // loses a few hundred bytes doing so (not a leak of ours, and once).
  __lsan_disable();
  const bool striscia = Scrivi_Striscia_Font(g_cartella / "striscia.bmp", o);
  __lsan_enable();
  if (!striscia) std::abort();
  qod::prova::File_Scrivi(g_cartella / "testo.txt", "Quillon 0123456789\r\n\r\n  ABCDEFGHIJ {}\r\nabcdefghij \xE8\xE0\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
  if (n < 3) return 0;
  const uint8_t b0 = dati[0], b1 = dati[1], b2 = dati[2];
  const fs::path comandi = g_cartella / "comandi.txt";
  const fs::path uscita = g_cartella / "pagina.img";
  qod::prova::File_Scrivi(comandi, Comandi(dati + 3, n - 3));

  Qod_IMG g;
  struct Pagina {
    int larghezza, altezza, tipo, dpi_x, dpi_y;
  };
  static constexpr Pagina kPagine[] = {
      {240, 180, 3, 100, 100}, {240, 180, 4, 100, 100}, {432, 573, 10, 204, 196}, {160, 120, 9, 72, 72}};
  const Pagina& p = kPagine[b0 & 3];
  static constexpr double kZoom[] = {1, 0.5, 2, 1.5};
  g.qodimg_Out_File = uscita.string();
  g.qodimg_Out_Width = p.larghezza;
  g.qodimg_Out_Height = p.altezza;
  g.qodimg_Out_Save = p.tipo;
  g.qodimg_Out_ResX = p.dpi_x;
  g.qodimg_Out_ResY = p.dpi_y;
  g.qodimg_Out_BkColor = 0xFFFFFF;
  g.qodimg_Out_ZoomX = g.qodimg_Out_ZoomY = kZoom[(b0 >> 3) & 3];
  g.qodimg_Txt_Orie = (b0 & 4) ? 0 : 1;
  g.qodimg_Txt_Col_Dim = 8;
  g.qodimg_Txt_Row_Dim = 12;
  g.qodimg_Txt_Left = 10;
  g.qodimg_Txt_Top = 10;
  g.qodimg_Txt_Cols = 80;
  g.qodimg_Txt_Rows = 66;
  g.qodimg_Fnt_File = (g_cartella / "striscia.bmp").string();
  if (!(b2 & 1)) g.qodimg_Txt_File = (g_cartella / "testo.txt").string();
  if (!(b2 & 2)) {
    g.qodimg_Im1_File = (g_cartella / "bmp24.bmp").string();
    g.qodimg_Im1_Left = 40;
    g.qodimg_Im1_Top = 20;
    g.qodimg_Im1_Pos = 1;
  }
  if (b2 & 4) {
    g.qodimg_Im2_File = (g_cartella / "tif_g4.tif").string();
    g.qodimg_Im2_ZoomX = 2;
    g.qodimg_Im2_Mode = 1;
  }
  g.qodimg_Cmd_File = comandi.string();
  g.qodimg_Cmd_CPY = b1 & 7;
  const int pagine = (b1 & 8) ? 2 : 1;
  for (int k = 0; k < pagine; ++k) {
    g.qodimg_Elabora(k == 0);
    std::error_code ec;
    Verifica(g.qodimg_Error == !g.qodimg_Status.empty());
    Verifica(g.qodimg_Error || fs::exists(uscita, ec));
    fs::remove(uscita, ec);
  }
  return 0;
}
