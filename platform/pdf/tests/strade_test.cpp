// The roads that put a page image into a PDF, each over files made here:
// the PDF writer (the data of a PNG or TIFF file as it stands, or decoded
// and written again), the print stage (a page file read for printing and
// written into the job's PDF), the viewer's print (the image loaded, then
// written) and the PDF writer's BMP method. Each file loads with the right
// pixels (the PDF rendered back by poppler) or is refused with its reason,
// the work of what the image layer decoded for it within its bound (a
// figure the machine's speed does not change); the time is only a guard
// against a hang. The peak resident memory stays within the road's bound
// and 16 MB: 512 MiB for a decoded page, the image layer's limit for the
// BMP method (under AddressSanitizer an eighth more, the shadow of what is
// allocated).
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "campioni.h"
#include "file_grandi.h"
#include "forme.h"
#include "fotografica.h"
#include "qod/arresto.h"
#include "qod/imaging/file.h"
#include "qod/pdf/documento.h"
#include "qod/pdf/immagini.h"
#include "qod/pdf/x_pdf.h"
#include "qod/printing/stampanti.h"
#include "qod/prova/strumenti.h"

namespace fs = std::filesystem;

namespace qod::pdf {
namespace {

using prova::Disegno;
using prova::Genere;

#if defined(__SANITIZE_ADDRESS__)
// Freed memory AddressSanitizer keeps aside is resident memory the tests
// measure: 16 MB of it here, not its usual 256 MB.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif

enum class Strada { Scrittore, Stampa, Visore, Bmp };

const char* Nome(Strada s) {
  switch (s) {
    case Strada::Scrittore: return "Scrittore";
    case Strada::Stampa: return "Stampa";
    case Strada::Visore: return "Visore";
    case Strada::Bmp: return "Bmp";
  }
  return "";
}

// Scritto: a file of the image layer's shapes (forme.h), by its writer.
enum class Tipo { Tiff, Tiff_Strisce_Uguali, Png, Png_Interlacciato, Png_Idat_Minimi, Jpeg, Bmp, Bmp_Rado, Scritto };

struct Caso {
  std::string nome;
  Tipo tipo;
  Disegno disegno;
  prova::Opzioni_Tiff tiff{};
  std::vector<Strada> strade;
  // What a refusal's reason says; empty when the file loads.
  std::string rifiuto;
  // A compression the layer may refuse by name: the file loads, or is
  // refused with a reason naming it.
  std::string codifica;
  // The rendering: image pixels a rendered pixel; rendered pixels left out
  // along the edges of the pattern's blocks; the difference allowed a
  // channel.
  int scala = 1, bordo = 0, tolleranza = 0;
  // Tipo::Scritto: the writer, its format's extension, the colour of each
  // pixel (in place of the pattern's) and the seconds the road takes on a
  // quiet machine (the guard against a hang is ten times that).
  std::function<int(const fs::path&)> scrivi;
  const char* estensione = "";
  std::function<img::Colore(int, int)> colore;
  double secondi = 1;
};

struct Caso_Strada {
  const Caso* caso;
  Strada strada;
};
void PrintTo(const Caso_Strada& c, std::ostream* os) { *os << c.caso->nome << " " << Nome(c.strada); }

const char* Estensione(const Caso& c) {
  switch (c.tipo) {
    case Tipo::Tiff: case Tipo::Tiff_Strisce_Uguali: return "tif";
    case Tipo::Jpeg: return "jpg";
    case Tipo::Bmp: case Tipo::Bmp_Rado: return "bmp";
    case Tipo::Scritto: return c.estensione;
    default: return "png";
  }
}

void Scrivi(const Caso& c, const fs::path& f) {
  switch (c.tipo) {
    case Tipo::Tiff: prova::Scrivi_Tiff(f, c.disegno, c.tiff); break;
    case Tipo::Tiff_Strisce_Uguali: prova::Scrivi_Tiff_Strisce_Uguali(f, c.disegno); break;
    case Tipo::Png: prova::Scrivi_Png(f, c.disegno); break;
    case Tipo::Png_Interlacciato: prova::Scrivi_Png(f, c.disegno, true); break;
    case Tipo::Png_Idat_Minimi: prova::Scrivi_Png_Idat_Minimi(f, c.disegno); break;
    case Tipo::Jpeg: prova::Scrivi_Jpeg(f, c.disegno); break;
    case Tipo::Bmp: prova::Scrivi_Bmp(f, c.disegno); break;
    case Tipo::Bmp_Rado: {
      const int e = prova::Scrivi_Bmp_Rado(f, c.disegno.larghezza, c.disegno.altezza);
      if (e == EFBIG || e == EINVAL) throw std::system_error(e, std::generic_category());
      ASSERT_EQ(e, 0) << std::strerror(e);
      break;
    }
    case Tipo::Scritto: {
      const int e = c.scrivi(f);
      if (e == EFBIG || e == EINVAL) throw std::system_error(e, std::generic_category());
      ASSERT_EQ(e, 0) << std::strerror(e);
      break;
    }
  }
}

// The page around image object `immagine`: the image fills a page of
// `larghezza` x `altezza` points; the document is then closed.
void Chiudi_Con_Pagina(Documento_Pdf& d, int32_t immagine, double larghezza, double altezza) {
  const std::string w = Numero_Pdf(larghezza), h = Numero_Pdf(altezza);
  const std::string contenuto = "q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q";
  const int32_t c = d.Inizia_Oggetto();
  d.Riga("<< /Length " + std::to_string(contenuto.size()) + " >>");
  d.Riga("stream");
  d.Riga(contenuto);
  d.Riga("endstream");
  d.Fine_Oggetto();
  const int32_t pagina = c + 1, pagine = c + 2, catalogo = c + 3, info = c + 4;
  d.Inizia_Oggetto(pagina);
  d.Riga("<< /Type /Page /Parent " + std::to_string(pagine) + " 0 R /MediaBox [0 0 " + w + " " + h +
         "] /Resources << /XObject << /Im1 " + std::to_string(immagine) + " 0 R >> >> /Contents " +
         std::to_string(c) + " 0 R >>");
  d.Fine_Oggetto();
  d.Inizia_Oggetto(pagine);
  d.Riga("<< /Type /Pages /Kids [" + std::to_string(pagina) + " 0 R] /Count 1 >>");
  d.Fine_Oggetto();
  d.Inizia_Oggetto(catalogo);
  d.Riga("<< /Type /Catalog /Pages " + std::to_string(pagine) + " 0 R >>");
  d.Fine_Oggetto();
  d.Inizia_Oggetto(info);
  d.Riga("<< /Producer (prova) >>");
  d.Fine_Oggetto();
  d.Chiudi(info, catalogo, false);
}

struct Esito_Strada {
  int32_t oggetto = 0;  // the image object; 0 when nothing was written
  std::string motivo;
  // Kept to the end of the road, as the print stage keeps its page.
  stampa::Immagine_Pagina pagina;
  img::Immagine immagine;
  std::unique_ptr<Documento_Pdf> documento;
  std::unique_ptr<X_PDF> scrittore;
};

// The road, up to the image object written (or the refusal).
void Percorri(Strada s, const fs::path& file, const fs::path& pdf, Esito_Strada& e) {
  if (s == Strada::Bmp) {
    e.scrittore = std::make_unique<X_PDF>();
    std::string nome = pdf.string();
    e.scrittore->ScaleMode(0);
    e.scrittore->Margin(0);
    e.scrittore->InitPDFFile(nome);
    try {
      e.oggetto = e.scrittore->LoadImgFromBMPFile("Img1", file.string()) ? 1 : 0;
      if (!e.oggetto) e.motivo = "not a BMP file";
    } catch (const Errore_PDF& x) {
      e.motivo = x.what();
    }
    return;
  }
  e.documento = Documento_Pdf::Crea(pdf);
  ASSERT_TRUE(e.documento);
  e.documento->Riga("%PDF-1.4");
  switch (s) {
    case Strada::Scrittore:
      e.oggetto = file.extension() == ".tif" ? Scrivi_Tiff(*e.documento, "Im1", file, &e.motivo)
                                             : Scrivi_Png(*e.documento, "Im1", file, &e.motivo);
      break;
    case Strada::Stampa:
      if (const img::Esito l = stampa::Immagine_Pagina_Leggi(file, e.pagina); !l) {
        e.motivo = l.motivo;
      } else {
        e.oggetto = stampa::Immagine_Pagina_Pdf(*e.documento, "Im1", e.pagina);
      }
      break;
    case Strada::Visore:
      if (const img::Esito l = img::Carica(file, e.immagine); !l) {
        e.motivo = l.motivo;
      } else {
        e.oggetto = Scrivi_Immagine(*e.documento, "Im1", e.immagine, &e.motivo);
      }
      break;
    case Strada::Bmp: break;
  }
}

// The page rendered by poppler, a pixel for each point: RGB, 3 bytes a
// pixel. Rendered at 72 dpi, a pixel mixes a little of its neighbours; so
// a page of few points is rendered four times as large, and each pixel
// read at the centre of its four by four.
struct Resa {
  int larghezza = 0, altezza = 0;
  std::vector<uint8_t> pixel;
};

Resa Rendi(const fs::path& pdf, int larghezza, int altezza) {
  const fs::path prefisso = pdf.parent_path() / "resa";
  const int k = larghezza * altezza <= (1 << 16) ? 4 : 1;
  const qod::prova::Esito_Comando r =
      qod::prova::Esegui({"pdftoppm", "-scale-to-x", std::to_string(k * larghezza), "-scale-to-y",
                          std::to_string(k * altezza), "-aa", "no", "-aaVector", "no", "-singlefile", pdf.string(),
                          prefisso.string()});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::ifstream in(prefisso.string() + ".ppm", std::ios::binary);
  std::string magia;
  int w = 0, h = 0, massimo = 0;
  in >> magia >> w >> h >> massimo;
  in.get();
  if (magia != "P6" || massimo != 255 || w != k * larghezza || h != k * altezza) return {};
  Resa resa{larghezza, altezza, std::vector<uint8_t>(size_t(larghezza) * altezza * 3)};
  std::vector<uint8_t> riga(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    in.read(reinterpret_cast<char*>(riga.data()), static_cast<std::streamsize>(riga.size()));
    if (y % k != k / 2) continue;
    for (int x = 0; x < larghezza; ++x)
      std::copy_n(&riga[(size_t(x) * k + k / 2) * 3], 3, &resa.pixel[(size_t(y / k) * larghezza + x) * 3]);
  }
  return resa;
}

// The rendered page against the pattern; the pixels that differ, at most
// a few of them named in `dove`.
int64_t Differenze(const Caso& c, const Resa& r, std::string& dove) {
  const Disegno& d = c.disegno;
  const int lato = std::max(1, d.lato / c.scala);
  // A reduced rendering averages the pixels of a block: one level off.
  const int tolleranza = std::max(c.tolleranza, c.scala > 1 ? 1 : 0);
  int64_t diverse = 0;
  for (int y = 0; y < r.altezza; ++y) {
    if (c.bordo && (y % lato < c.bordo || lato - 1 - y % lato < c.bordo)) continue;
    for (int x = 0; x < r.larghezza; ++x) {
      if (c.bordo && (x % lato < c.bordo || lato - 1 - x % lato < c.bordo)) continue;
      const img::Colore atteso = c.colore ? c.colore(x * c.scala, y * c.scala) : d.Colore(x * c.scala, y * c.scala);
      const uint8_t* p = &r.pixel[(size_t(y) * r.larghezza + x) * 3];
      if (std::abs(p[0] - atteso.r) > tolleranza || std::abs(p[1] - atteso.g) > tolleranza ||
          std::abs(p[2] - atteso.b) > tolleranza) {
        if (++diverse <= 3) {
          std::ostringstream s;
          s << " (" << x << "," << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " for "
            << int(atteso.r) << " " << int(atteso.g) << " " << int(atteso.b);
          dove += s.str();
        }
      }
    }
  }
  return diverse;
}

bool Contiene_Parola(std::string testo, std::string parola) {
  for (std::string* s : {&testo, &parola})
    for (char& ch : *s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return testo.find(parola) != std::string::npos;
}

// A large image: a block pattern, 64 pixels a block, rendered at an eighth
// and compared away from the blocks' edges.
Disegno Grande(int w, int h, Genere g) { return {w, h, g, 64}; }

std::vector<Caso> Casi() {
  const Disegno piccola_rgb{61, 47, Genere::Rgb}, piccola_grigia{61, 47, Genere::Grigio};
  const Disegno piccola_bn{61, 47, Genere::Bianco_Nero}, piccola_tav{61, 47, Genere::Tavolozza};
  const std::vector<Strada> tutte = {Strada::Scrittore, Strada::Stampa, Strada::Visore};
  const std::vector<Strada> stampa = {Strada::Stampa, Strada::Visore};
  std::vector<Caso> v = {
      // The PDF writer's own walk of a PNG's chunks: 75.6 M image data
      // chunks of one byte each (983 MB) are refused after the first 2^20.
      {"png_idat_di_un_byte", Tipo::Png_Idat_Minimi, {8999, 8400, Genere::Grigio, 64}, {}, {Strada::Scrittore},
       "more than 1048576 chunks"},
      // The same split of a small image is read like any other.
      {"png_idat_di_un_byte_piccola", Tipo::Png_Idat_Minimi, piccola_grigia, {}, tutte},
      // A colour palette of 13000 x 13000 (163 KB of Deflate): the decoded
      // page is the image, its rows written compressed as they go.
      {"tiff_tavolozza_13000", Tipo::Tiff, Grande(13000, 13000, Genere::Tavolozza), {.compressione = 8}, tutte,
       "", "", 8, 1},
      // Images of three quarters of the image layer's limit and more,
      // which the decoded page held three times over (image, raster and a
      // buffer for the whole compressed output).
      {"tiff_rgb_8000", Tipo::Tiff, Grande(8000, 8000, Genere::Rgb), {.compressione = 8, .righe_strip = 64}, tutte,
       "", "", 8, 1},
      {"tiff_grigia_14000", Tipo::Tiff, Grande(14000, 14000, Genere::Grigio), {.compressione = 8, .righe_strip = 256},
       tutte, "", "", 8, 1},
      {"png_rgb_8000", Tipo::Png, Grande(8000, 8000, Genere::Rgb), {}, tutte, "", "", 8, 1},
      {"png_rgba_7500", Tipo::Png, {7500, 7500, Genere::Rgba, 60}, {}, tutte, "", "", 6, 1},
      {"png_grigia_interlacciata_12000", Tipo::Png_Interlacciato, Grande(12000, 12000, Genere::Grigio), {},
       {Strada::Scrittore}, "", "", 8, 1},
      {"jpeg_rgb_8000", Tipo::Jpeg, Grande(8000, 8000, Genere::Rgb), {}, stampa, "", "", 8, 1, 10},
      {"jpeg_grigia_14000", Tipo::Jpeg, Grande(14000, 14000, Genere::Grigio), {}, stampa, "", "", 8, 1, 10},
      // WebP keeps a buffer of the whole strip beside libwebp's: a
      // compression the image layer may refuse, but not what the road adds.
      {"tiff_webp_9000", Tipo::Tiff, {9000, 9000, Genere::Rgb, 9000}, {.compressione = COMPRESSION_WEBP}, tutte, "",
       "WebP", 8},
      // 330 KB whose 30000 strips all hold the same row: data of 2.7 GB,
      // not copied as it stands (a decoded page of that size is refused).
      {"tiff_strisce_uguali_30000", Tipo::Tiff_Strisce_Uguali, {30000, 30000, Genere::Rgb}, {}, tutte,
       "image too large"},
      // The BMP method's buffer is held to the image layer's limit.
      {"bmp_tavolozza_14000", Tipo::Bmp, Grande(14000, 14000, Genere::Tavolozza), {}, {Strada::Bmp}, "", "", 8, 1},
      {"bmp_30000", Tipo::Bmp_Rado, {30000, 30000, Genere::Rgb}, {}, {Strada::Bmp}, "BMP: image too large"},
      {"bmp_65535", Tipo::Bmp_Rado, {65535, 65535, Genere::Rgb}, {}, {Strada::Bmp}, "BMP: image too large"},
      // Small ones rendered pixel for pixel.
      {"bmp_tavolozza", Tipo::Bmp, piccola_tav, {}, {Strada::Bmp}},
      {"bmp_rgb", Tipo::Bmp, piccola_rgb, {}, {Strada::Bmp}},
      {"png_tavolozza", Tipo::Png, piccola_tav, {}, tutte},
      {"png_rgba_interlacciata", Tipo::Png_Interlacciato, {61, 47, Genere::Rgba}, {}, tutte},
      {"jpeg", Tipo::Jpeg, {64, 48, Genere::Rgb, 16}, {}, stampa, "", "", 1, 3, 10},
  };
  // Files whose work once had no bound, on the roads that decode them
  // through the image layer: refused once their work passes its bound, or
  // loaded within it. (The image layer's table holds them all at full
  // size; an alternating G4 page and an interlaced 1-bit PNG load in the
  // time their size takes, here smaller.) The roads that copy a file's
  // data as it stands do not decode it.
  namespace f = img::prova;
  const std::string troppo_tiff = "TIFF: too much work for the image", troppo_jpeg = "JPEG: too much work for the image";
  const auto scritto = [](std::string nome, const char* estensione, std::function<int(const fs::path&)> scrivi,
                          std::vector<Strada> strade, std::string rifiuto, Disegno d = {16, 16, Genere::Grigio},
                          std::function<img::Colore(int, int)> colore = {}, double secondi = 1) {
    Caso c{std::move(nome), Tipo::Scritto, d, {}, std::move(strade), std::move(rifiuto)};
    c.scrivi = std::move(scrivi);
    c.estensione = estensione;
    c.colore = std::move(colore);
    c.secondi = secondi;
    return c;
  };
  const std::vector<Strada> jpeg_decodificato = {Strada::Stampa, Strada::Visore};
  const std::vector<Caso> lavoro = {
      scritto("tiff_jpeg_8192_tasselli_di_16_su_495_scansioni", "tif",
              [](const fs::path& p) { return f::Tiff_Jpeg_Tasselli_Uguali(p, 8192, 16, 495); }, tutte, troppo_tiff, {},
              {}, 2),
      scritto("tiff_jpeg_8x1048576_strisce_uguali_900_tavole", "tif",
              [](const fs::path& p) { return f::Tiff_Jpeg_Strisce_Uguali(p, 1 << 20, 900); }, tutte, troppo_tiff),
      scritto("tiff_jpeg_8x1048576_strisce_uguali", "tif",
              [](const fs::path& p) { return f::Tiff_Jpeg_Strisce_Uguali(p, 1 << 20, 0); }, tutte, troppo_tiff),
      scritto("tiff_jpeg_16x16_in_un_tassello_di_65500", "tif",
              [](const fs::path& p) { return f::Tiff_Jpeg_Tassello_Enorme(p, 65500); }, tutte, "", {16, 16, Genere::Grigio},
              [](int, int) { return img::Colore{128, 128, 128}; }),
      scritto("jpeg_9300_su_499_scansioni_vuote", "jpg", [](const fs::path& p) { return f::Jpeg_Scansioni_Vuote(p, 9300, 499); },
              jpeg_decodificato, troppo_jpeg, {}, {}, 3),
      scritto("jpeg_8x8_dopo_16_milioni_di_segni_vuoti", "jpg",
              [](const fs::path& p) { return f::Jpeg_Dopo_Segni_Vuoti(p, uint64_t{16} << 20); }, jpeg_decodificato, troppo_jpeg),
      scritto("png_1bit_12000_interlacciata", "png", [](const fs::path& p) { return f::Png_1bit(p, 12000, 12000, true); },
              {Strada::Scrittore, Strada::Stampa}, "", {12000, 12000, Genere::Bianco_Nero, 1000},
              [](int x, int y) { return f::Bit_Quadri(x, y) ? img::Bianco : img::Nero; }),
      // Small enough to be rendered four times its size: a pixel of its
      // own for each of its columns.
      scritto("tiff_g4_alternato_256", "tif", [](const fs::path& p) { return f::Tiff_G4_Alternato(p, 256); }, tutte, "",
              {256, 256, Genere::Bianco_Nero}, [](int x, int) { return x % 2 ? img::Nero : img::Bianco; }),
      // Damaged data: the decoded roads refuse it with what the library
      // says of it (the print stage and the PDF writer pass a G4 page on as
      // it stands, without decoding it).
      scritto("jpeg_scansione_tagliata_dopo_16_byte", "jpg",
              [](const fs::path& p) { return f::Jpeg_Scansione_Tagliata(p, 256, 16); }, jpeg_decodificato,
              "premature end of data segment"),
      scritto("tiff_g4_dieci_righe_di_100", "tif", [](const fs::path& p) { return f::Tiff_G4_Tagliato(p, 2000, 100, 10); },
              {Strada::Visore}, "Premature"),
  };
  for (Caso c : lavoro) {
    // The large ones rendered at an eighth, away from their squares' edges.
    if (c.disegno.larghezza >= 8000) {
      c.scala = 8;
      c.bordo = 2;
    }
    v.push_back(std::move(c));
  }
  // Every compression libtiff builds here, through the PDF writer and the
  // print stage.
  struct Codifica {
    const char* nome;
    int codice;
    Disegno disegno;
    std::string nome_rifiuto;  // the layer may refuse it by this name
    int tolleranza = 0;
  } codifiche[] = {
      {"nessuna", COMPRESSION_NONE, piccola_rgb, ""},
      {"nessuna_tavolozza", COMPRESSION_NONE, piccola_tav, ""},
      {"ccitt_g3", COMPRESSION_CCITTFAX3, piccola_bn, ""},
      {"ccitt_g4", COMPRESSION_CCITTFAX4, piccola_bn, ""},
      {"lzw", COMPRESSION_LZW, piccola_grigia, ""},
      {"packbits", COMPRESSION_PACKBITS, piccola_bn, ""},
      {"deflate", COMPRESSION_ADOBE_DEFLATE, piccola_tav, ""},
      {"jpeg", COMPRESSION_JPEG, {64, 48, Genere::Rgb, 16}, "", 10},
      {"jbig", COMPRESSION_JBIG, piccola_bn, "JBIG"},
      // libtiff 4.5 gives back only the first row of 8-bit PixarLog data.
      {"pixarlog", COMPRESSION_PIXARLOG, {61, 1, Genere::Grigio}, "PixarLog"},
      {"lzma", COMPRESSION_LZMA, piccola_rgb, "LZMA"},
      {"zstd", COMPRESSION_ZSTD, piccola_rgb, "ZSTD"},
      {"webp", COMPRESSION_WEBP, piccola_rgb, "WebP"},
      {"lerc", COMPRESSION_LERC, piccola_grigia, "LERC"},
  };
  for (const Codifica& k : codifiche) {
    Caso c{std::string("tiff_") + k.nome, Tipo::Tiff, k.disegno, {.compressione = k.codice},
           {Strada::Scrittore, Strada::Stampa}, "", k.nome_rifiuto, 1, 0, k.tolleranza};
    if (k.codice == COMPRESSION_JPEG) c.bordo = 3;
    v.push_back(c);
  }
  return v;
}

std::vector<Caso_Strada> Casi_Strade() {
  static const std::vector<Caso> casi = Casi();
  std::vector<Caso_Strada> r;
  for (const Caso& c : casi)
    for (Strada s : c.strade) r.push_back({&c, s});
  return r;
}

class Strade : public ::testing::TestWithParam<Caso_Strada> {};

TEST_P(Strade, CaricataORifiutataNelSuoLimite) {
  const Caso& c = *GetParam().caso;
  const Strada s = GetParam().strada;
  const qod::prova::Cartella_Prova cartella("strade");
  const fs::path file = cartella.Dir() / (std::string("pagina.") + Estensione(c));
  const fs::path pdf = cartella.Dir() / "pagina.pdf";
  if (c.tipo == Tipo::Tiff && !TIFFIsCODECConfigured(static_cast<uint16_t>(c.tiff.compressione)))
    GTEST_SKIP() << "libtiff here has no codec " << c.tiff.compressione << " to write the file with";
  try {
    Scrivi(c, file);
  } catch (const std::system_error& e) {
    GTEST_SKIP() << "the file system of " << cartella.Dir() << " takes no file of that size: " << e.what();
  }
  if (HasFatalFailure()) return;

  // The peak is measured from here.
  const uint64_t caricamenti = img::Ultimo_Lavoro().caricamenti;
  const img::prova::Misura_Lavoro misura;
  Esito_Strada e;
  Percorri(s, file, pdf, e);
  const img::prova::Misura_Lavoro::Esito m = misura.Fine();
  // What the image layer decoded, if anything.
  const img::Lavoro_Caricamento lavoro = img::Ultimo_Lavoro();
  if (HasFatalFailure()) return;
  std::cout << "  " << m.utente << " s of processor in the program, " << m.processore << " in all (" << m.orologio
            << " s), " << m.kb_oltre / 1024 << " MiB over the " << m.kb_prima / 1024 << " MiB before"
            << (e.oggetto ? "" : ", refused: " + e.motivo) << "\n";

  const bool rifiutata = e.oggetto == 0;
  if (!c.rifiuto.empty()) {
    EXPECT_TRUE(rifiutata);
    EXPECT_TRUE(Contiene_Parola(e.motivo, c.rifiuto)) << e.motivo;
  } else if (rifiutata) {
    // Only a compression the layer cannot bound is refused, by its name.
    EXPECT_TRUE(!c.codifica.empty() && Contiene_Parola(e.motivo, c.codifica)) << "refused: " << e.motivo;
  }
  if (lavoro.caricamenti != caricamenti) {
    EXPECT_EQ(img::prova::Fuori_Lavoro(lavoro, !rifiutata), "");
  }
  EXPECT_EQ(img::prova::Fuori_Tempo(m, c.secondi), "");

  // What it took, past what was resident before: the road's bound and
  // 16 MB (and, under AddressSanitizer, the shadow memory it maps, an
  // eighth of what is allocated).
  const uint64_t limite = (s == Strada::Bmp ? img::Limite_Memoria() : kMassimoDecodificato) + (16 << 20);
  const long limite_kb = static_cast<long>((kAsan ? limite + limite / 8 : limite) / 1024);
  if (m.picco) {
    EXPECT_LT(m.kb_oltre, limite_kb) << "kB over the " << m.kb_prima << " kB before";
  }

  if (!rifiutata) {
    // The page rendered back shows the image.
    const Disegno& d = c.disegno;
    const double w = double(d.larghezza) / c.scala, h = double(d.altezza) / c.scala;
    if (s == Strada::Bmp) {
      e.scrittore->PaperWidth(static_cast<float>(w));
      e.scrittore->PaperHeight(static_cast<float>(h));
      e.scrittore->StartPage();
      e.scrittore->DrawImg("Img1", 0, static_cast<float>(h), static_cast<float>(w), static_cast<float>(h));
      e.scrittore->EndPage();
      e.scrittore->ClosePDFFile();
    } else {
      Chiudi_Con_Pagina(*e.documento, e.oggetto, w, h);
    }
    e = Esito_Strada{};
    const Resa r = Rendi(pdf, static_cast<int>(w), static_cast<int>(h));
    ASSERT_EQ(r.larghezza, static_cast<int>(w));
    std::string dove;
    EXPECT_EQ(Differenze(c, r, dove), 0) << dove;
  }
  if (!m.picco) GTEST_SKIP() << "/proc/self/clear_refs cannot be written: the peak of the road cannot be measured";
}

INSTANTIATE_TEST_SUITE_P(Casi, Strade, ::testing::ValuesIn(Casi_Strade()),
                         [](const ::testing::TestParamInfo<Caso_Strada>& i) {
                           return i.param.caso->nome + "_" + Nome(i.param.strada);
                         });

// Every depth and palette of the image model written as a decoded page:
// black and white and grey ramps as grey at their own depth, other
// palettes indexed over their colours, colour as RGB, alpha composited on
// white; the page rendered back shows each pixel's colour.
TEST(Scrivi_Immagine, OgniProfonditaETavolozzaResaComeLImmagine) {
  const qod::prova::Cartella_Prova cartella("profondita");
  const int w = 37, h = 23;
  struct Genere_Immagine {
    const char* nome;
    int bit;
    std::vector<img::Colore> tavolozza;  // empty: the depth's own
  };
  std::vector<img::Colore> grigi4, colori4, colori8;
  for (int i = 0; i < 16; ++i) {
    grigi4.push_back({static_cast<uint8_t>(17 * i), static_cast<uint8_t>(17 * i), static_cast<uint8_t>(17 * i)});
    colori4.push_back(Disegno::Voce(i * 16 + 3));
  }
  for (int i = 0; i < 256; ++i) colori8.push_back(Disegno::Voce(i));
  const Genere_Immagine generi[] = {
      {"bianco e nero", 1, {}},
      {"due colori", 1, {{200, 0, 0}, {0, 0, 120}}},
      {"grigio a 4 bit", 4, grigi4},
      {"16 colori", 4, colori4},
      {"grigio a 8 bit", 8, {}},
      {"256 colori", 8, colori8},
      {"RGB", 24, {}},
      {"RGB e alfa", 32, {}},
  };
  for (const Genere_Immagine& g : generi) {
    SCOPED_TRACE(g.nome);
    img::Immagine im;
    ASSERT_TRUE(im.Crea(w, h, g.bit));
    if (!g.tavolozza.empty()) im.Imposta_Tavolozza(g.tavolozza);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + x * y);
        uint8_t* r = im.Riga(y);
        switch (g.bit) {
          case 1: if ((v % 3) == 0) r[x / 8] = static_cast<uint8_t>(r[x / 8] ^ (0x80 >> (x % 8))); break;
          case 4:
            r[x / 2] = static_cast<uint8_t>(x % 2 ? (r[x / 2] & 0xF0) | (v & 15) : (r[x / 2] & 0x0F) | (v & 15) << 4);
            break;
          case 8: r[x] = static_cast<uint8_t>(v); break;
          default:
            for (int c = 0; c < g.bit / 8; ++c) r[x * (g.bit / 8) + c] = static_cast<uint8_t>(v * (c + 3) + c * 50);
            break;
        }
      }
    const fs::path pdf = cartella.Dir() / "immagine.pdf";
    fs::remove(pdf);
    {
      auto d = Documento_Pdf::Crea(pdf);
      ASSERT_TRUE(d);
      d->Riga("%PDF-1.4");
      const int32_t n = Scrivi_Immagine(*d, "Im1", im);
      ASSERT_NE(n, 0);
      Chiudi_Con_Pagina(*d, n, w, h);
    }
    const Resa r = Rendi(pdf, w, h);
    ASSERT_EQ(r.larghezza, w);
    int diverse = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        img::Colore atteso = im.Pixel(x, y);
        if (g.bit == 32) {
          const unsigned a = im.Valore(x, y) & 0xFF;
          auto su_bianco = [a](unsigned c) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
          atteso = {su_bianco(atteso.r), su_bianco(atteso.g), su_bianco(atteso.b)};
        }
        const uint8_t* p = &r.pixel[(size_t(y) * w + x) * 3];
        if (p[0] != atteso.r || p[1] != atteso.g || p[2] != atteso.b) ++diverse;
      }
    EXPECT_EQ(diverse, 0);
  }
}

// A stop request reaches inside the writing of an image: the rows given to
// the compressor, the data of a file checked and copied as it stands. Seen
// there, the writing ends with a failure within a few rows (the document
// holds a few kilobytes of the image, not its megabytes); a request that
// never comes changes no byte.
TEST(Scrivi_Immagine, UnArrestoFermaLaScritturaFraLeRighe) {
  const qod::prova::Cartella_Prova cartella("arresto");
  const img::Immagine foto = img::prova::Fotografica(2000, 2000);
  const fs::path png = cartella.Dir() / "foto.png", tif = cartella.Dir() / "foto.tif";
  img::Parametri_Salvataggio p;
  p.opzioni = "EXTENSION = PNG";
  ASSERT_TRUE(img::Salva(foto, png, p));
  p.opzioni = "EXTENSION = TIF";
  ASSERT_TRUE(img::Salva(foto, tif, p));
  const struct {
    const char* nome;
    std::function<int32_t(Documento_Pdf&)> scrivi;
  } casi[] = {
      {"decoded image", [&](Documento_Pdf& d) { return Scrivi_Immagine(d, "Im1", foto); }},
      {"PNG copied", [&](Documento_Pdf& d) { return Scrivi_Png(d, "Im1", png); }},
      {"TIFF copied", [&](Documento_Pdf& d) { return Scrivi_Tiff(d, "Im1", tif); }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path pdf = cartella.Dir() / "pagina.pdf";
    fs::remove(pdf);
    auto d = Documento_Pdf::Crea(pdf);
    ASSERT_TRUE(d);
    int chieste = 0;
    const Arresto_Lavoro arresto([&] { return ++chieste > 0; });
    EXPECT_THROW(c.scrivi(*d), Errore_PDF);
    EXPECT_EQ(chieste, 1);
    EXPECT_LT(d->Posizione(), uint64_t{1} << 20);
  }
  const img::Immagine piccola = img::prova::Fotografica(300, 200);
  std::string pdf[2];
  for (int volta = 0; volta < 2; ++volta) {
    const fs::path f = cartella.Dir() / ("piccola" + std::to_string(volta) + ".pdf");
    int chieste = 0;
    const Arresto_Lavoro arresto(volta ? std::function<bool()>([&] { return ++chieste < 0; }) : nullptr);
    auto d = Documento_Pdf::Crea(f);
    ASSERT_TRUE(d);
    const int32_t n = Scrivi_Immagine(*d, "Im1", piccola);
    ASSERT_NE(n, 0);
    Chiudi_Con_Pagina(*d, n, 300, 200);
    EXPECT_EQ(chieste > 0, volta == 1);
    pdf[volta] = qod::prova::File_Leggi(f);
  }
  EXPECT_TRUE(pdf[0] == pdf[1]);
}

// The print stage's road on the largest BMP the image layer takes, 9100 x
// 9100 of random bytes (seconds of compression once read): a stop request,
// whether it comes while the file is read or once it is read, while the
// image is written into the job, ends the road there: it is asked once, and
// the page goes into the job no further than a few rows.
TEST(Strada_Stampa, UnArrestoFermaUnaBmpCasualeGrande) {
  const qod::prova::Cartella_Prova cartella("bmp_casuale");
  const fs::path bmp = cartella.Dir() / "casuale.bmp", pdf = cartella.Dir() / "pagina.pdf";
  ASSERT_EQ(img::prova::Bmp_Casuale(bmp, 9100, 9100), 0);
  for (const bool dopo_la_lettura : {false, true}) {
    SCOPED_TRACE(dopo_la_lettura ? "while written" : "while read");
    fs::remove(pdf);
    auto d = Documento_Pdf::Crea(pdf);
    ASSERT_TRUE(d);
    bool letta = false, finita = false;
    int chieste = 0;
    std::chrono::steady_clock::time_point quando{};
    {
      const Arresto_Lavoro arresto([&] {
        if (dopo_la_lettura && !letta) return false;
        if (chieste++ == 0) quando = std::chrono::steady_clock::now();
        return true;
      });
      stampa::Immagine_Pagina pagina;
      letta = static_cast<bool>(stampa::Immagine_Pagina_Leggi(bmp, pagina));
      EXPECT_EQ(letta, dopo_la_lettura);
      if (letta) {
        try {
          stampa::Immagine_Pagina_Pdf(*d, "Im1", pagina);
        } catch (const Errore_PDF&) {
          finita = true;
        }
      } else {
        finita = true;
      }
    }
    ASSERT_TRUE(finita) << "the road ran to its end";
    EXPECT_EQ(chieste, 1);
    // A guard against a road that runs on (seconds), not a measure.
    EXPECT_LT(std::chrono::steady_clock::now() - quando, std::chrono::milliseconds(2000));
    EXPECT_LT(d->Posizione(), uint64_t{1} << 20);
  }
}

// A PNG whose compressed data is flushed after every row (each flush adds
// an empty block, and the next row a block header of its own) goes into a
// PDF: its data copied as it stands where the PDF filter reads it so, else
// decoded and written again; the page rendered back shows the image.
TEST(Scrivi_Png, UnPngSvuotatoAOgniRigaVaNelPdf) {
  const qod::prova::Cartella_Prova cartella("svuotata");
  const struct {
    const char* nome;
    Disegno disegno;
    bool copiata;
  } casi[] = {
      {"bianco e nero", {37, 29, Genere::Bianco_Nero}, true}, {"grigio", {23, 41, Genere::Grigio}, true},
      {"tavolozza", {19, 17, Genere::Tavolozza}, true},      {"RGB", {11, 31, Genere::Rgb}, true},
      {"RGB e alfa", {13, 19, Genere::Rgba}, false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path png = cartella.Dir() / "pagina.png", pdf = cartella.Dir() / "pagina.pdf";
    fs::remove(pdf);
    prova::Scrivi_Png(png, c.disegno, false, true);
    ASSERT_EQ(qod::prova::Esegui({"pngcheck", "-q", png.string()}).rc, 0);
    {
      auto d = Documento_Pdf::Crea(pdf);
      ASSERT_TRUE(d);
      d->Riga("%PDF-1.4");
      std::string motivo;
      const int32_t n = Scrivi_Png(*d, "Im1", png, &motivo);
      ASSERT_NE(n, 0) << motivo;
      Chiudi_Con_Pagina(*d, n, c.disegno.larghezza, c.disegno.altezza);
    }
    // The data copied keeps the PNG's own row filters.
    EXPECT_EQ(qod::prova::File_Leggi(pdf).find("/Predictor 15") != std::string::npos, c.copiata);
    const Resa r = Rendi(pdf, c.disegno.larghezza, c.disegno.altezza);
    ASSERT_EQ(r.larghezza, c.disegno.larghezza);
    const Caso caso{c.nome, Tipo::Png, c.disegno};
    std::string dove;
    EXPECT_EQ(Differenze(caso, r, dove), 0) << dove;
  }
}

}  // namespace
}  // namespace qod::pdf
