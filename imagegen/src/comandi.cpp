/*
 * Reads tag command files and draws their elements onto a page. Applica_Comandi pulls lines from a
 * Lettore_Righe and hands each to Applica_Riga, which splits it with Leggi_Tag, finds the code in
 * kVoci and writes the value into the Stato_Comandi. A "VA" line then goes to Disegna, which turns
 * the state's offsets into page coordinates and picks the barcode, text, image or "<CLR>" drawer
 * by TP. Those drawers work in the page's scratch images im1 and im4, and each rotation goes
 * through Ruota_Limitato, which refuses a turned image larger than Limite_Immagine. The state
 * carries from line to line, so each "VA" draws with whatever tags came before it.
 */
#include "qod/imagegen/comandi.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <system_error>

#include "qod/arresto.h"
#include "qod/barcode/barcode.h"
#include "qod/basic.h"
#include "qod/imaging/file.h"
#include "qod/imaging/pagina.h"
#include "qod/text/text.h"
#include "qod/winpath.h"
#include "tela_testo.h"

namespace qod::imagegen {

namespace fs = std::filesystem;

namespace {

// Given when the command file cannot be opened or an exception leaves the pass.
const char* const kApplicazione = "Errore applicazione estensioni";

// Nothing when CLng cannot hold the number in 32 bits; the caller then reports the tag and keeps
// the old value.
std::optional<int32_t> Numero32(std::string_view v) { return CLng(Val(v)); }

std::optional<int16_t> Numero16(std::string_view v) {
  const auto n = CLng(Val(v));
  // Narrower than Numero32: "40000" passes CLng but is refused here, since CP is 16-bit.
  if (!n || *n < std::numeric_limits<int16_t>::min() || *n > std::numeric_limits<int16_t>::max()) return std::nullopt;
  return static_cast<int16_t>(*n);
}

// How a table entry's value is read and where it is stored.
enum class Genere { N32, N16, Flag, Testo, Colore, Valore, Nascoste };

// One row of the tag table. n32 is set only for N32 rows and flag only for Flag rows; the other
// kinds write fixed members in Applica_Riga. fuori is set only for FR and iR.
struct Voce {
  const char* codice;
  Genere genere;
  const char* errore;  // read failure
  int32_t Stato_Comandi::*n32 = nullptr;
  bool Stato_Comandi::*flag = nullptr;
  const char* fuori = nullptr;  // message of a value outside 0..3600
};

// Searched in order by exact, case-sensitive code, so "rc"/"RC" and "iW"/"IW" are different tags.
// "TN" is known but does nothing, so it never fails.
const Voce kVoci[] = {
    {"TP", Genere::N32, "Errore lettura di {TP=...}", &Stato_Comandi::TP},
    {"rc", Genere::N32, "Errore lettura di {rc=...}", &Stato_Comandi::rc},
    {"RC", Genere::Flag, "Errore lettura di {RC=.}", nullptr, &Stato_Comandi::RC},
    {"RI", Genere::N32, "Errore lettura di {RI=...}", &Stato_Comandi::RI},
    {"CO", Genere::N32, "Errore lettura di {CO=...}", &Stato_Comandi::CO},
    {"bW", Genere::N32, "Errore lettura di {bW=...}", &Stato_Comandi::bW},
    {"bH", Genere::N32, "Errore lettura di {bH=...}", &Stato_Comandi::bH},
    {"BW", Genere::N32, "Errore lettura di {BW=....}", &Stato_Comandi::BW},
    {"BH", Genere::N32, "Errore lettura di {BH=....}", &Stato_Comandi::BH},
    {"BT", Genere::Flag, "Errore lettura di {BT=.}", nullptr, &Stato_Comandi::BT},
    {"FN", Genere::Testo, "Errore lettura di {FN=.. ..}"},
    {"FD", Genere::N32, "Errore lettura di {FD=...}", &Stato_Comandi::FD},
    {"FR", Genere::N32, "Errore lettura di {FR=...}", &Stato_Comandi::FR, nullptr, "{FR=...} errato"},
    {"FW", Genere::N32, "Errore lettura di {FW=...}", &Stato_Comandi::FW},
    {"FP", Genere::N32, "Errore lettura di {FP=...}", &Stato_Comandi::FP},
    {"FI", Genere::Flag, "Errore lettura di {FI=.}", nullptr, &Stato_Comandi::FI},
    {"FU", Genere::Flag, "Errore lettura di {FU=.}", nullptr, &Stato_Comandi::FU},
    {"RX", Genere::Flag, "Errore lettura di {RX=.}", nullptr, &Stato_Comandi::RX},
    {"RY", Genere::Flag, "Errore lettura di {RY=.}", nullptr, &Stato_Comandi::RY},
    {"OX", Genere::N32, "Errore lettura di {OX=....}", &Stato_Comandi::OX},
    {"OY", Genere::N32, "Errore lettura di {OY=....}", &Stato_Comandi::OY},
    {"IW", Genere::N32, "Errore lettura di {IW=....}", &Stato_Comandi::IW},
    {"IH", Genere::N32, "Errore lettura di {IH=....}", &Stato_Comandi::IH},
    {"iX", Genere::N32, "Errore lettura di {iX=....}", &Stato_Comandi::iX},
    {"iY", Genere::N32, "Errore lettura di {iY=....}", &Stato_Comandi::iY},
    {"iW", Genere::N32, "Errore lettura di {iW=....}", &Stato_Comandi::iW},
    {"iH", Genere::N32, "Errore lettura di {iH=....}", &Stato_Comandi::iH},
    {"iR", Genere::N32, "Errore lettura di {iR=...}", &Stato_Comandi::iR, nullptr, "{iR=...} errato"},
    {"OV", Genere::N32, "Errore lettura di {OV=.}", &Stato_Comandi::OV},
    {"CF", Genere::Colore, "Errore lettura di {CF=...,...,...}"},
    {"CT", Genere::Colore, "Errore lettura di {CT=...,...,...}"},
    {"32", Genere::Flag, "Errore lettura di {32=.}", nullptr, &Stato_Comandi::B32},
    {"IN", Genere::Flag, "Errore lettura di {IN=.}", nullptr, &Stato_Comandi::IN},
    {"CP", Genere::N16, "Errore lettura di {CP=.}"},
    {"VA", Genere::Valore, "Errore lettura di {VA=..    ..}"},
    {"TN", Genere::Nascoste, ""},
};

const Voce* Trova(std::string_view codice) {
  for (const auto& v : kVoci)
    if (codice == v.codice) return &v;
  return nullptr;
}

// A coordinate that cannot lie on any image (past the 32-bit range).
bool Fuori_Campo(int64_t v) {
  // Disegna builds positions in 64 bits; e.g. OX near 2^31 plus txt_left can pass the 32-bit
  // range, and such an element is skipped without error.
  return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max();
}

// The image `src` placed at (x, y): output size IW x IH (0: the image's),
// source rectangle iX, iY, iW x iH (0: the image's size); equal sizes give a
// block transfer, others a stretched one. Negative sizes draw nothing.
void Posa(const Stato_Comandi& s, const img::Immagine& src, int64_t x, int64_t y, img::Immagine& tela) {
  // An empty source or an unplaceable position draws nothing and is no failure.
  if (src.Vuota() || Fuori_Campo(x) || Fuori_Campo(y)) return;
  // With IW, IH, iW and iH all 0 and a 200 x 80 source, both sizes are 200 x 80 and the copy is a
  // block transfer; IW=400 alone stretches the width twice.
  const int32_t ow = s.IW != 0 ? s.IW : src.Larghezza();
  const int32_t oh = s.IH != 0 ? s.IH : src.Altezza();
  const int32_t sw = s.iW != 0 ? s.iW : src.Larghezza();
  const int32_t sh = s.iH != 0 ? s.iH : src.Altezza();
  // Negative sizes from the tags end here with nothing drawn.
  if (ow < 1 || oh < 1 || sw < 1 || sh < 1) return;
  const img::Raster modo = img::Raster_Da_Modo(s.OV);
  const int dx = static_cast<int>(x), dy = static_cast<int>(y);
  if (ow == sw && oh == sh)
    img::Trasferisci(tela, dx, dy, ow, oh, src, s.iX, s.iY, modo);
  else
    img::Trasferisci_Adattato(tela, dx, dy, ow, oh, src, s.iX, s.iY, sw, sh, modo);
}

// The barcode picture as a 1-bit image (ink black, paper white).
bool Da_Codice(const barcode::Bitmap& b, img::Immagine& out) {
  // Only ink pixels are written below, clearing their bit; the other pixels keep what Crea gave
  // them.
  if (!out.Crea(b.width, b.height, 1)) return false;
  for (int y = 0; y < b.height; ++y) {
    // Stop check once a row, weighted by its width.
    if (Arresto_Visto(b.width)) return false;
    uint8_t* d = out.Riga(y);
    // The source holds one byte a pixel, rows `stride` bytes apart.
    const uint8_t* s = b.data.data() + static_cast<size_t>(y) * static_cast<size_t>(b.stride);
    for (int x = 0; x < b.width; ++x)
      if (s[x] == barcode::kInk) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] & ~(0x80u >> (x & 7)));
  }
  return true;
}

std::string Codice_A_Barre(const Stato_Comandi& s, Pagina_Comandi& p, int64_t x, int64_t y) {
  barcode::Barcode b;
  b.text = s.VA;
  b.show_text = s.BT;
  b.type = s.TP;
  b.border_width = s.bW;
  b.border_height = s.bH;
  b.font_name = s.FN;
  // The barcode text is two thirds of FD; a FD of 30 gives 19.9998.
  b.font_size = s.FD * 0.66666;
  b.font_italic = s.FI;
  b.font_underline = s.FU;
  b.font_weight = s.FP;
  if (!b.Generate(s.BW, s.BH)) return "Errore generazione codice a barre" + s.VA;
  img::Immagine codice;
  if (!Da_Codice(b.Picture(), codice)) return "Errore sovrapposizione codice a barre " + s.VA;
  const img::Raster modo = img::Raster_Da_Modo(s.OV);
  // Unturned, the barcode is placed at its own size; IW, IH and the source rectangle apply only to
  // a turned one, through Posa.
  if (s.iR == 0) {
    if (!Fuori_Campo(x) && !Fuori_Campo(y))
      img::Trasferisci(*p.tela, static_cast<int>(x), static_cast<int>(y), codice.Larghezza(), codice.Altezza(), codice,
                       0, 0, modo);
    return {};
  }
  img::Immagine& im1 = *p.im1;
  if (!im1.Crea(codice.Larghezza(), codice.Altezza(), 1)) return "Errore sovrapposizione codice a barre ruotato " + s.VA;
  // The corners a rotation uncovers take the page background, not white.
  im1.Riempi(p.sfondo);
  img::Trasferisci(im1, 0, 0, codice.Larghezza(), codice.Altezza(), codice, 0, 0, modo);
  // iR is in tenths of a degree and Ruota_Limitato takes hundredths: iR=900 gives 9000, a quarter
  // turn.
  if (!Ruota_Limitato(im1, static_cast<long>(s.iR) * 10, p.sfondo))
    return "Errore sovrapposizione codice a barre ruotato " + s.VA;
  Posa(s, im1, x, y, *p.tela);
  return {};
}

std::string Testo(const Stato_Comandi& s, Pagina_Comandi& p, int64_t x, int64_t y) {
  // Heights past what a font can have are refused by the font itself.
  const int32_t fd = std::max(s.FD, -std::numeric_limits<int32_t>::max());
  text::LogFont lf;
  // With a fixed width the height is positive (cell height); proportional text uses a negative
  // height, which is matched against the character height.
  if (s.FW != 0) {
    lf.height = fd;
    lf.width = s.FW;
  } else {
    lf.height = -fd;
    lf.width = 0;
  }
  // Both are set from FR so the text line and each glyph turn together.
  lf.escapement = lf.orientation = s.FR;
  lf.weight = s.FP;
  lf.italic = s.FI;
  lf.underline = s.FU;
  lf.strike_out = false;
  lf.charset = Set_Caratteri(s.TP);
  // A face name holds at most 31 characters.
  lf.face_name = Left(Trim(s.FN), 31);
  auto font = text::Font::Create(lf);
  if (!font) return "Errore creazione font " + s.VA;
  // TP 800 draws the value's own bytes; 801..818 decode it as pairs of hex digits.
  const std::string byte = s.TP == 800 ? s.VA : Byte_Esadecimali(s.VA);
  // The font is made and the value decoded first, so a bad font fails even when the position is
  // out of range.
  if (Fuori_Campo(x) || Fuori_Campo(y)) return {};
  Tela_Testo tela(*p.tela);
  const text::BkMode sfondo = s.OV == 1 || s.OV == 2 ? text::BkMode::kTransparent : text::BkMode::kOpaque;
  // A 1-bit canvas gets unsmoothed glyphs; deeper canvases get grey edges.
  const text::Rendering resa = p.tela->Bit() == 1 ? text::Rendering::kMono : text::Rendering::kGrey;
  if (!text::TextOut(*font, tela, static_cast<int>(x), static_cast<int>(y), byte, {s.CT.r, s.CT.g, s.CT.b},
                     {s.CF.r, s.CF.g, s.CF.b}, sfondo, resa))
    return "Errore scrittura testo " + s.VA;
  return {};
}

std::string Immagine_Tag(const Stato_Comandi& s, Pagina_Comandi& p, int64_t x, int64_t y) {
  std::error_code ec;
  // The value may be a Windows-form path; it is matched against the files that exist.
  const fs::path file = Percorso_Fs(Percorso_Risolvi(s.VA));
  // An empty value or a missing file draws nothing and is no failure.
  if (s.VA.empty() || !fs::is_regular_file(file, ec)) return {};
  img::Immagine& im1 = *p.im1;
  fs::path da_caricare = file;
  fs::path convertito;
  if (s.B32) {
    convertito = img::Bmp32_Converti(file, p.temp);
    // A failed conversion empties im1 and draws nothing, without an error.
    if (convertito.empty()) {
      im1.Svuota();
      return {};
    }
    da_caricare = convertito;
  }
  const img::Esito e = img::Carica(da_caricare, im1);
  // The converted copy is removed whether or not it loaded.
  if (!convertito.empty()) fs::remove(convertito, ec);
  if (!e) return "Errore caricamento immagine " + s.VA;
  // Inversion comes before rotation, so the corners the turn uncovers keep the plain page
  // background.
  if (s.IN) im1.Inverti();
  if (s.iR != 0 && !Ruota_Limitato(im1, static_cast<long>(s.iR) * 10, p.sfondo))
    return "Errore sovrapposizione immagine " + s.VA;
  Posa(s, im1, x, y, *p.tela);
  return {};
}

std::string Area(const Stato_Comandi& s, Pagina_Comandi& p, int64_t x, int64_t y) {
  // The area's size comes only from IW and IH; 0 has no "source's own" size here.
  if (s.IW < 1) return "Errore {IW=....}<1 per <CLR>";
  if (s.IH < 1) return "Errore {IH=....}<1 per <CLR>";
  img::Immagine& im4 = *p.im4;
  // The size is checked before Crea: IW=IH=10000 at 24 bits gives 30000-byte rows, 300,000,000
  // bytes, past the limit of 134,217,728.
  if (Byte_Immagine(s.IW, s.IH, p.bit_aree) > Limite_Immagine || !im4.Crea(s.IW, s.IH, p.bit_aree))
    return "Errore preparazione <CLR>";
  im4.Riempi(s.CF);
  if (s.IN) im4.Inverti();
  if (s.iR != 0 && !Ruota_Limitato(im4, static_cast<long>(s.iR) * 10, p.sfondo)) return "Errore sovrapposizione <CLR>";
  Posa(s, im4, x, y, *p.tela);
  return {};
}

}  // namespace

std::optional<Tag> Leggi_Tag(std::string_view riga) {
  // The shortest tag, "{TP=5}", has 6 characters; an empty value such as "{TP=}" is no tag, its
  // "}" lying before the search start.
  if (riga.size() < 6) return std::nullopt;
  const size_t chiusa = riga.find('}', 5);
  if (chiusa == std::string_view::npos) return std::nullopt;
  // For "{TP=5}" the "}" is at index 5: code "TP", value "5", chiusa 6.
  return Tag{std::string(riga.substr(1, 2)), std::string(riga.substr(4, chiusa - 4)), chiusa + 1};
}

std::optional<std::array<int32_t, 3>> Tre_Numeri(std::string_view riga, size_t chiusa) {
  // InStr and Mid count from 1. For "{CF=12,34,56}" p1 is 7, p2 is 10 and chiusa 13, giving "12",
  // "34" and "56".
  const int64_t p1 = InStr(6, riga, ",");
  if (p1 == 0) return std::nullopt;
  const int64_t p2 = InStr(p1 + 1, riga, ",");
  // Refuses a second comma found after the closing "}".
  if (p2 == 0 || static_cast<int64_t>(chiusa) - p2 - 1 < 0) return std::nullopt;
  const std::string parti[3] = {Mid(riga, 5, p1 - 5), Mid(riga, p1 + 1, p2 - p1 - 1),
                                Mid(riga, p2 + 1, static_cast<int64_t>(chiusa) - p2 - 1)};
  std::array<int32_t, 3> n{};
  for (int i = 0; i < 3; ++i) {
    const auto v = Numero32(parti[i]);
    if (!v) return std::nullopt;
    n[static_cast<size_t>(i)] = *v;
  }
  return n;
}

Esito_Riga Applica_Riga(Stato_Comandi& stato, std::string_view riga) {
  Esito_Riga esito;
  const auto tag = Leggi_Tag(riga);
  // A line that is no tag, or has an unknown code, leaves the state as it is and is no failure.
  if (!tag) return esito;
  const Voce* v = Trova(tag->codice);
  if (!v) return esito;
  const std::string& valore = tag->valore;
  switch (v->genere) {
    case Genere::N32: {
      const auto n = Numero32(valore);
      if (!n) {
        esito.errore = v->errore;
      } else if (v->fuori && (*n < 0 || *n > 3600)) {
        esito.errore = v->fuori;
      } else {
        // Written only after both checks, so a failing tag keeps the old value.
        stato.*(v->n32) = *n;
      }
      break;
    }
    case Genere::N16: {
      const auto n = Numero16(valore);
      if (!n) esito.errore = v->errore;
      else stato.CP = *n;
      break;
    }
    // Flags never fail: anything but exactly "S" sets False, including "s".
    case Genere::Flag: stato.*(v->flag) = valore == "S"; break;
    // Stored as given; Testo trims it and keeps 31 characters.
    case Genere::Testo: stato.FN = valore; break;
    case Genere::Colore: {
      // Read from the whole line rather than from the value, using the closing position.
      const auto n = Tre_Numeri(riga, tag->chiusa);
      // The parts are red, green and blue; a part above 255 counts as 255,
      // a negative part is refused.
      if (!n || (*n)[0] < 0 || (*n)[1] < 0 || (*n)[2] < 0) {
        esito.errore = v->errore;
        break;
      }
      // "{CT=300,0,10}" gives 255, 0, 10.
      const img::Colore c{static_cast<uint8_t>(std::min((*n)[0], 255)), static_cast<uint8_t>(std::min((*n)[1], 255)),
                          static_cast<uint8_t>(std::min((*n)[2], 255))};
      (tag->codice == "CF" ? stato.CF : stato.CT) = c;
      break;
    }
    case Genere::Valore:
      // Every "VA" sets the value and asks to draw; Applica_Comandi decides whether it does.
      stato.VA = valore;
      esito.disegna = true;
      break;
    case Genere::Nascoste: break;
  }
  return esito;
}

std::string Byte_Esadecimali(std::string_view valore) {
  // Codes below 65 lose 48 and the rest 55, so "0".."9" give 0..9 and "A".."F" 10..15; ":" (58)
  // also gives 10. Lowercase gives 42..47 and its pair is skipped. "41" becomes the byte 65.
  auto cifra = [](unsigned char c) { return c < 65 ? static_cast<int>(c) - 48 : static_cast<int>(c) - 55; };
  std::string r;
  for (size_t i = 0; i + 1 < valore.size(); i += 2) {
    const int a = cifra(static_cast<unsigned char>(valore[i]));
    const int b = cifra(static_cast<unsigned char>(valore[i + 1]));
    if (a >= 0 && a <= 15 && b >= 0 && b <= 15) r.push_back(static_cast<char>(a * 16 + b));
  }
  return r;
}

uint8_t Set_Caratteri(int32_t tp) {
  // One entry for each TP from 800 to 818, indexed by tp - 800.
  static constexpr uint8_t kSet[19] = {1, 0, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};
  if (tp < 800 || tp > 818) return text::charset::kDefault;
  return kSet[tp - 800];
}

// Opened in binary so CR and LF reach Prossima untranslated; a failed open leaves f_ null and
// Aperto false.
Lettore_Righe::Lettore_Righe(const fs::path& percorso) { f_ = std::fopen(percorso.c_str(), "rb"); }

Lettore_Righe::~Lettore_Righe() {
  if (f_) std::fclose(f_);
}

bool Lettore_Righe::Prossima(std::string& riga) {
  riga.clear();
  if (!f_) return false;
  bool letto = false;
  int c;
  while ((c = std::getc(f_)) != EOF) {
    // dopo_cr_ lasts across calls, so the LF of a CR LF is skipped even when the line was returned
    // at its CR.
    if (dopo_cr_ && c == '\n') {
      dopo_cr_ = 0;
      continue;
    }
    dopo_cr_ = 0;
    // Set by any character, line ends included: an empty line is returned as "" with True, a last
    // line with no end is still returned, and nothing after a final end gives False.
    letto = true;
    if (c == '\r') {
      dopo_cr_ = 1;
      return true;
    }
    if (c == '\n') return true;
    // Characters past Massimo are read and dropped, so the next line starts at the right place.
    if (riga.size() < Massimo) riga.push_back(static_cast<char>(c));
  }
  return letto;
}

int64_t Byte_Immagine(int64_t w, int64_t h, int bit) {
  constexpr int64_t kTroppi = std::numeric_limits<int64_t>::max();
  if (w < 1 || h < 1 || bit < 1) return 0;
  // Past 2^31 pixels a side, or 32 bits a pixel, no image can be made; below
  // that a row takes at most 2^34 bytes, and the product is taken only when
  // it fits.
  if (w > (1LL << 31) || h > (1LL << 31) || bit > 32) return kTroppi;
  // Rows are padded to 4 bytes: w=10 at 1 bit gives (10+31)/32*4 = 4 bytes.
  const int64_t riga = (w * bit + 31) / 32 * 4;
  // Gives the largest value rather than a product that would overflow.
  return riga > kTroppi / h ? kTroppi : riga * h;
}

bool Ruota_Limitato(img::Immagine& im, long centesimi, img::Colore riempimento) {
  // Hundredths of a degree, kept to below one full turn, then radians.
  const double a = std::fmod(static_cast<double>(centesimi), 36000.0) / 100.0 * std::numbers::pi / 180.0;
  const double w = im.Larghezza(), h = im.Altezza();
  // Bounding box of the turned image plus 2 pixels: 100 x 50 at a quarter turn gives 52 x 102. The
  // estimate only guards the limit; Ruota does the turn.
  const double rw = std::abs(w * std::cos(a)) + std::abs(h * std::sin(a)) + 2;
  const double rh = std::abs(w * std::sin(a)) + std::abs(h * std::cos(a)) + 2;
  if (Byte_Immagine(static_cast<int64_t>(rw), static_cast<int64_t>(rh), im.Bit()) > Limite_Immagine) return false;
  return im.Ruota(centesimi, riempimento);
}

std::string Disegna(const Stato_Comandi& s, Pagina_Comandi& p) {
  int64_t x = s.OX;
  // OX=5, txt_left=10, col_dim=8, CO=3 gives 5 + 10 + 8 * 2 = 31.
  if (s.RX) x = int64_t{s.OX} + p.txt_left + int64_t{p.col_dim} * (int64_t{s.CO} - 1);
  int64_t y = s.OY;
  // Rows are 0-based, taken from rc when RC is set and from RI otherwise.
  if (s.RY) y = int64_t{s.OY} + p.txt_top + int64_t{p.row_dim} * (s.RC ? s.rc : s.RI);
  // Any TP below 100 is a barcode, negative values too.
  if (s.TP < 100) return Codice_A_Barre(s, p, x, y);
  if (s.TP >= 800 && s.TP <= 818) return Testo(s, p, x, y);
  if (s.TP == 900) return s.VA == "<CLR>" ? Area(s, p, x, y) : Immagine_Tag(s, p, x, y);
  // Other TP values draw nothing and are no failure.
  return {};
}

std::string Applica_Comandi(const fs::path& file, Stato_Comandi& stato, bool azzera, Passata passata, int32_t cmd_cpy,
                            Pagina_Comandi& p) {
  try {
    // The reset comes before the file is opened, so it happens even when the file cannot be read.
    if (azzera) stato = Stato_Comandi{};
    Lettore_Righe in(file);
    if (!in.Aperto()) return kApplicazione;
    std::string riga;
    while (in.Prossima(riga)) {
      // Stop check once a line, weighted by its length.
      if (Arresto_Visto(static_cast<int64_t>(riga.size()) + 64)) return kInterrotta;
      const Esito_Riga e = Applica_Riga(stato, riga);
      // The first failure ends the pass; the state keeps what the earlier lines and the failing
      // one left it.
      if (!e.errore.empty()) return e.errore;
      if (!e.disegna) continue;
      // Pass A with cmd_cpy 0 draws every element, otherwise only CP 0. Pass B draws CP equal to
      // cmd_cpy, and CP 5 for any copy from 5 on: cmd_cpy 6 draws CP 6 and CP 5.
      const bool scelta = passata == Passata::A ? cmd_cpy == 0 || stato.CP == 0
                                                : stato.CP == cmd_cpy || (stato.CP == 5 && cmd_cpy >= 5);
      if (!scelta) continue;
      if (std::string d = Disegna(stato, p); !d.empty()) return d;
    }
    return {};
  } catch (...) {
    return kApplicazione;
  }
}

}  // namespace qod::imagegen
