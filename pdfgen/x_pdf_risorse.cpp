// Fonts, images from pixel buffers and BMP files, image placement, text
// width and ASCII85.
#include <algorithm>
#include <cmath>

#include "qod/pdf/documento.h"
#include "qod/basic.h"
#include "qod/imaging/immagine.h"
#include "qod/pdf/font_metrics.h"
#include "qod/pdf/x_pdf.h"
#include "qod/winpath.h"

namespace qod::pdf {
namespace {

// Removes only the ASCII space character, so "Times New Roman" becomes "TimesNewRoman"; tabs and
// other characters stay.
std::string Senza_Spazi(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

// 0.33 R + 0.59 G + 0.11 B, halves to even, at most 255.
uint8_t Grigio(uint8_t r, uint8_t g, uint8_t b) {
  // The weights add up to 1.03, so pure white gives 84.15 + 150.45 + 28.05 = 262.65, which rounds
  // to 263; the clamp on the next line brings it back to 255.
  double v = Arrotonda_Pari(0.33 * r + 0.59 * g + 0.11 * b);
  return static_cast<uint8_t>(std::min(v, 255.0));
}

// Little-endian read of four bytes, so 36 00 00 00 gives 54. p[3] is widened before the shift by
// 24 so that the top bit is set in an unsigned value.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Appends "/Name n 0 R" and a carriage return to the image list. Loading the same name twice adds
// a second entry and does not replace the first.
void X_PDF::Registra_Immagine(std::string_view name, int32_t n) {
  lista_immagini_ += "/" + std::string(name) + " " + std::to_string(n) + " 0 R \r";
}

// ---- Fonts -------------------------------------------------------------

void X_PDF::LoadFontStandard(std::string_view Name, std::string& BaseFont, int32_t Options) {
  Richiedi_Caricamento("LoadFontStandard");
  // BaseFont is rewritten in place, so the caller's string loses its spaces.
  BaseFont = Senza_Spazi(BaseFont);
  // Options 2, 3 and 4 add a style suffix to the base name. Any other value, including 1 and
  // values out of range, leaves the name plain.
  const char* suffisso = Options == 2 ? ",Bold" : Options == 3 ? ",Italic" : Options == 4 ? ",BoldItalic" : "";
  int32_t n = BeginObject(0);
  WriteLine("<<");
  WriteLine("/Type /Font ");
  WriteLine("/Subtype /Type1");
  WriteLine("/Name /" + std::string(Name));
  WriteLine("/BaseFont /" + BaseFont + suffisso);
  // Every font written here and in LoadFont refers to the same encoding object, oggetto_encoding_.
  WriteLine("/Encoding " + std::to_string(oggetto_encoding_) + " 0 R");
  WriteLine(">>");
  WriteEndObj();
  lista_font_ += "/" + std::string(Name) + " " + std::to_string(n) + " 0 R \r";
}

void X_PDF::LoadFont(std::string_view Name, std::string& BaseFont, int32_t Options) {
  Richiedi_Caricamento("LoadFont");
  BaseFont = UCase(Senza_Spazi(BaseFont));
  // Only TIMESNEWROMAN (2) and ARIAL (3) are recognised. Any other name falls back to family 1, so
  // an unknown font still gets metrics.
  int famiglia = BaseFont == "TIMESNEWROMAN" ? 2 : BaseFont == "ARIAL" ? 3 : 1;
  // The style is checked before any object is written, so a bad style leaves the document
  // unchanged.
  if (Options < 1 || Options > 4) throw std::invalid_argument("X_PDF::LoadFont: style must be 1 to 4");
  const Metrica_Font& m = Tabella_Metriche()[Indice_Metrica(famiglia, Options)];

  int32_t n = BeginObject(0);
  WriteLine("<< /Type /Font ");
  WriteLine("/Subtype /" + m.Subtype);
  WriteLine("/Name /" + std::string(Name));
  WriteLine("/BaseFont /" + m.BaseFont);
  WriteLine("/FirstChar " + std::to_string(m.FirstChar));
  WriteLine("/LastChar " + std::to_string(m.LastChar));
  // The descriptor is assumed to be object n + 1. This holds because the descriptor's BeginObject
  // below is the next object started; any object written in between would break the reference.
  WriteLine("/FontDescriptor " + std::to_string(n + 1) + " 0 R");
  WriteLine("/Encoding " + std::to_string(oggetto_encoding_) + " 0 R");
  WriteLine("/Widths [");
  std::string riga;
  // k counts widths from 1 and a line is written after every 16th width. The last line may be
  // shorter: FirstChar 32 with LastChar 255 gives 224 widths, which is 14 full lines.
  for (int c = m.FirstChar, k = 1; c <= m.LastChar; ++c, ++k) {
    riga += FormatNum(m.Widths[c]) + " ";
    if (k % 16 == 0 || c == m.LastChar) {
      WriteLine(riga);
      riga.clear();
    }
  }
  WriteLine("] >>");
  WriteEndObj();
  lista_font_ += "/" + std::string(Name) + " " + std::to_string(n) + " 0 R \r";
  char voce[8];
  // Register entry: family as two hex digits, then the style digit and ';'. Family 3 with style 2
  // under the name F1 gives "<F1>032;". Length parses this format, so the two must change
  // together.
  std::snprintf(voce, sizeof voce, "%02X%d;", famiglia, Options);
  registro_font_ += "<" + std::string(Name) + ">" + voce;

  BeginObject(0);
  WriteLine("<<");
  WriteLine("/Type /FontDescriptor");
  WriteLine("/FontName /" + m.BaseFont);
  WriteLine("/Flags " + std::to_string(m.Flags));
  WriteLine("/FontBBox " + m.FontBBox);
  WriteLine("/MissingWidth " + std::to_string(m.MissingWidth));
  WriteLine("/StemV " + std::to_string(m.StemV));
  WriteLine("/StemH " + std::to_string(m.StemH));
  WriteLine("/ItalicAngle " + std::to_string(m.ItalicAngle));
  WriteLine("/CapHeight " + std::to_string(m.CapHeight));
  WriteLine("/XHeight " + std::to_string(m.XHeight));
  WriteLine("/Ascent " + std::to_string(m.Ascent));
  WriteLine("/Descent " + std::to_string(m.Descent));
  WriteLine("/Leading " + std::to_string(m.Leading));
  WriteLine("/MaxWidth " + std::to_string(m.MaxWidth));
  WriteLine("/AvgWidth " + std::to_string(m.AvgWidth));
  WriteLine(">>");
  WriteEndObj();
}

float X_PDF::Length(std::string_view strTemp, std::string_view FontName, float Fontsize) const {
  std::string registro = UCase(registro_font_);
  // The search ignores case and InStr is 1-based, with 0 meaning not found. Fonts from
  // LoadFontStandard are never registered, so their length is 0.
  int64_t k = InStr(registro, UCase("<" + std::string(FontName) + ">"));
  if (k == 0) return 0;
  // dopo is the index just past '>'. For "<F1>032;" and F1, k = 1, so dopo = 0 + 2 + 2 = 4. That
  // makes substr(4, 2) "03" (family 3) and position 6 '2' (style 2).
  size_t dopo = static_cast<size_t>(k - 1) + FontName.size() + 2;
  if (dopo + 3 > registro_font_.size()) return 0;
  int famiglia = std::stoi(registro_font_.substr(dopo, 2), nullptr, 16);
  int stile = registro_font_[dopo + 2] - '0';
  if (famiglia < 1 || famiglia > 4 || stile < 1 || stile > 4) return 0;
  const Metrica_Font& m = Tabella_Metriche()[Indice_Metrica(famiglia, stile)];
  float W = 0;
  int spazi = 0;
  for (char ch : strTemp) {
    unsigned c = static_cast<unsigned char>(ch);
    // Widths are in thousandths of the font size. Codes outside FirstChar..LastChar count as
    // MissingWidth.
    W += static_cast<float>(c >= m.FirstChar && c <= m.LastChar ? m.Widths[c] : m.MissingWidth);
    if (c == 32) ++spazi;
  }
  // Glyph widths scaled to the size, plus word spacing per space and character spacing per
  // character, all scaled by the horizontal percentage. A width sum of 2000 at size 12 with no
  // spacing and scale 100 gives 24 points before FromPoints converts it.
  float punti = (W * Fontsize / 1000 + spazi * spaziatura_parole_ +
                 static_cast<float>(strTemp.size()) * spaziatura_car_) *
                scala_orizz_ / 100;
  return FromPoints(punti);
}

// ---- Images from pixel buffers -----------------------------------------

void X_PDF::LoadImgFromBuffer(std::string_view Name, const std::vector<uint8_t>& ImgBuf, std::string_view ImgColor,
                              int32_t ColorSpace) {
  Richiedi_Caricamento("LoadImgFromBuffer");
  if (ImgBuf.size() < 5) throw std::invalid_argument("X_PDF::LoadImgFromBuffer: buffer shorter than its head");
  // Head of the buffer: width and height as big-endian 16-bit values, then bits per pixel in byte
  // 4; pixel data starts at byte 5.
  const uint32_t W = static_cast<uint32_t>(ImgBuf[0]) << 8 | ImgBuf[1];
  const uint32_t H = static_cast<uint32_t>(ImgBuf[2]) << 8 | ImgBuf[3];
  const int B = ImgBuf[4];
  if (B != 1 && B != 4 && B != 8 && B != 24)
    throw std::invalid_argument("X_PDF::LoadImgFromBuffer: bits per pixel must be 1, 4, 8 or 24");
  if (W == 0 || H == 0) throw std::invalid_argument("X_PDF::LoadImgFromBuffer: empty image");
  // Rows are whole bytes. With W = 10 and B = 4, each row takes (40 + 7) / 8 = 5 bytes.
  const uint64_t riga = B == 24 ? uint64_t(W) * 3 : (uint64_t(W) * B + 7) / 8;
  const uint64_t dati = riga * H;
  // The earlier size check guarantees at least 5 bytes, so the subtraction cannot wrap.
  if (ImgBuf.size() - 5 < dati) throw std::invalid_argument("X_PDF::LoadImgFromBuffer: buffer shorter than the image");
  // ColorSpace 0 selects RGB. Every other value produces grey.
  const bool colore = ColorSpace == 0;
  const std::string spazio = colore ? "DeviceRGB" : "DeviceGray";

  int32_t n = BeginObject(0);
  WriteLine("<<");
  WriteLine("/Type /XObject");
  WriteLine("/Subtype /Image");
  WriteLine("/Name /" + std::string(Name));
  WriteLine("/Width " + std::to_string(W));
  WriteLine("/Height " + std::to_string(H));
  if (B == 24) {
    WriteLine("/BitsPerComponent 8");
    WriteLine("/ColorSpace /" + spazio);
    // For grey 24-bit input each pixel becomes one byte, matching the conversion loop below. For
    // colour the length equals dati.
    WriteLine("/Length " + std::to_string(colore ? uint64_t(W) * H * 3 : uint64_t(W) * H));
  } else {
    WriteLine("/BitsPerComponent " + std::to_string(B));
    // hival is (1 << B) - 1, for example 255 for 8 bits. The lookup table must be object n + 1,
    // and the table object written below is the next one started.
    WriteLine("/ColorSpace [/Indexed /" + spazio + " " + std::to_string((1 << B) - 1) + " " + std::to_string(n + 1) +
              " 0 R]");
    WriteLine("/Length " + std::to_string(dati));
  }
  WriteLine(">>");
  WriteLine("stream");
  if (B == 24 && !colore) {
    // Grey levels a piece at a time: beside the buffer only the piece.
    std::vector<uint8_t> grigi(static_cast<size_t>(std::min<uint64_t>(uint64_t(W) * H, 1 << 16)));
    for (uint64_t fatti = 0, pixel = uint64_t(W) * H; fatti < pixel;) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(grigi.size(), pixel - fatti));
      const uint8_t* p = ImgBuf.data() + 5 + 3 * fatti;
      for (size_t i = 0; i < k; ++i) grigi[i] = Grigio(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
      WriteBytes(grigi.data(), k);
      fatti += k;
    }
  } else {
    WriteBytes(ImgBuf.data() + 5, dati);
  }
  // The end-of-line before endstream is not counted in /Length.
  WriteLine("");
  WriteLine("endstream");
  WriteEndObj();
  Registra_Immagine(Name, n);

  // True for 1, 4 and 8 bits: the indexed images that need a lookup table.
  if (B < 9) {
    // The lookup table holds exactly one entry per index.
    const size_t voci = size_t(1) << B;
    std::string tavola(voci * 3, '\0');
    // A shorter palette is padded with zero bytes (black) and a longer one is cut to three bytes
    // per index.
    std::copy_n(ImgColor.begin(), std::min(ImgColor.size(), tavola.size()), tavola.begin());
    if (!colore) {
      std::string grigi(voci, '\0');
      for (size_t i = 0; i < voci; ++i)
        grigi[i] = static_cast<char>(Grigio(static_cast<uint8_t>(tavola[3 * i]), static_cast<uint8_t>(tavola[3 * i + 1]),
                                            static_cast<uint8_t>(tavola[3 * i + 2])));
      tavola = grigi;
    }
    // The "~>" end marker is required by ASCII85Decode. Ascii85Encode also empties tavola.
    std::string testo = Ascii85Encode(tavola) + "~>";
    BeginObject(0);
    WriteLine("<<");
    WriteLine("/Filter /ASCII85Decode");
    WriteLine("/Length " + std::to_string(testo.size()));
    WriteLine(">>");
    WriteLine("stream");
    WriteLine(testo);
    WriteLine("endstream");
    WriteEndObj();
  }
}

bool X_PDF::LoadImgFromBMPFile(std::string_view Name, std::string_view FileName, int32_t ColorSpace) {
  Richiedi_Caricamento("LoadImgFromBMPFile");
  std::vector<uint8_t> buffer;
  std::string tavolozza;
  // A file that is not a BMP returns false with nothing written. A malformed BMP throws from
  // LeggeBMP.
  if (!LeggeBMP(FileName, buffer, tavolozza)) return false;
  LoadImgFromBuffer(Name, buffer, tavolozza, ColorSpace);
  return true;
}

void X_PDF::DrawImg(std::string_view Name, float DestX, float DestY, float ImgWidth, float ImgHeight) {
  Richiedi_Flusso("DrawImg");
  WriteLine("q");
  // With a negative height the unit square maps to the span from DestY - ImgHeight up to DestY. q
  // and Q keep this transform from affecting later drawing.
  WriteLine(Num(ImgWidth) + " 0 0 " + Num(-ImgHeight) + " " + Num(DestX) + " " + Num(DestY) + " cm");
  WriteLine("/" + std::string(Name) + " Do");
  WriteLine("Q");
}

// ---- BMP reader ----------------------------------------------------------

bool X_PDF::LeggeBMP(std::string_view FileName, std::vector<uint8_t>& ImgBuf, std::string& ImgColor) {
  File_Ingresso f(Percorso_Fs(FileName));
  uint8_t tipo[2] = {0, 0};
  // A missing, too short or non-"BM" file returns false. Past the signature, problems throw
  // instead.
  if (!f.Contiene(0, 2)) return false;
  f.Leggi(0, tipo, 2);
  if (tipo[0] != 'B' || tipo[1] != 'M') return false;

  // The 14-byte file header followed by a 40-byte info header, read at their standard offsets.
  uint8_t h[54];
  if (!f.Contiene(0, sizeof h)) throw Errore_PDF("BMP: truncated header");
  f.Leggi(0, h, sizeof h);
  const uint32_t offset_pixel = Le32(h + 10);
  const uint32_t dim_header = Le32(h + 14);
  const int32_t larghezza = static_cast<int32_t>(Le32(h + 18));
  const int32_t altezza = static_cast<int32_t>(Le32(h + 22));
  const int B = Le16(h + 28);
  const uint32_t compressione = Le32(h + 30);
  if (dim_header < 40) throw Errore_PDF("BMP: header of an unsupported kind");
  if (compressione != 0) throw Errore_PDF("BMP: compressed files are not supported");
  if (B != 1 && B != 4 && B != 8 && B != 24) throw Errore_PDF("BMP: unsupported bits per pixel");
  // Negative (top-down) heights are refused. The 65535 limit matches the two bytes the buffer head
  // gives each dimension.
  if (larghezza <= 0 || altezza <= 0 || larghezza > 65535 || altezza > 65535)
    throw Errore_PDF("BMP: size does not fit the pixel buffer");

  // R is the packed row and S the file row padded to 4 bytes. Width 10 at 24 bits gives R = 30 and
  // S = 32.
  const uint64_t R = (uint64_t(B) * larghezza + 7) / 8;
  const uint64_t S = (uint64_t(B) * larghezza + 31) / 32 * 4;
  // Checked before anything is allocated; the shift by 20 reports the limit in megabytes.
  if (5 + R * altezza > img::Limite_Memoria())
    throw Errore_PDF("BMP: image too large (more than the memory limit of " +
                     std::to_string(img::Limite_Memoria() >> 20) + " MB)");
  // The last row may come without its padding.
  if (!f.Contiene(offset_pixel, S * (altezza - 1) + R)) throw Errore_PDF("BMP: pixel data past the end of the file");

  std::string tavolozza;
  if (B <= 8) {
    // Always reads 2^B four-byte entries in blue, green, reserved order, starting right after the
    // info header. They are stored as red, green, blue triplets.
    const uint64_t voci = uint64_t(1) << B;
    const uint64_t inizio = 14 + uint64_t(dim_header);
    if (!f.Contiene(inizio, voci * 4)) throw Errore_PDF("BMP: colour table past the end of the file");
    std::vector<uint8_t> t(voci * 4);
    f.Leggi(inizio, t.data(), t.size());
    for (uint64_t i = 0; i < voci; ++i) {
      tavolozza += static_cast<char>(t[4 * i + 2]);
      tavolozza += static_cast<char>(t[4 * i + 1]);
      tavolozza += static_cast<char>(t[4 * i]);
    }
  }

  std::vector<uint8_t> buffer(5 + R * altezza);
  // Big-endian, matching the head LoadImgFromBuffer decodes.
  buffer[0] = static_cast<uint8_t>(larghezza / 256);
  buffer[1] = static_cast<uint8_t>(larghezza % 256);
  buffer[2] = static_cast<uint8_t>(altezza / 256);
  buffer[3] = static_cast<uint8_t>(altezza % 256);
  buffer[4] = static_cast<uint8_t>(B);
  std::vector<uint8_t> riga(S);
  // Rows are kept in file order, so for the bottom-up BMPs accepted here buffer row 0 is the
  // bottom of the picture.
  for (int32_t y = 0; y < altezza; ++y) {
    uint8_t* dst = buffer.data() + 5 + R * y;
    // The last row reads only R bytes, matching the bound checked above.
    f.Leggi(offset_pixel + S * y, riga.data(), y + 1 < altezza ? S : R);
    // Swaps blue and red and drops the row padding.
    if (B == 24) {
      for (int32_t x = 0; x < larghezza; ++x) {
        dst[3 * x] = riga[3 * x + 2];
        dst[3 * x + 1] = riga[3 * x + 1];
        dst[3 * x + 2] = riga[3 * x];
      }
    } else {
      std::copy_n(riga.begin(), R, dst);
    }
  }
  // The outputs change only after the whole file has been read.
  ImgBuf = std::move(buffer);
  ImgColor = std::move(tavolozza);
  return true;
}

// ---- ASCII85 -------------------------------------------------------------

std::string X_PDF::Ascii85Encode(std::string& d) {
  std::string r;
  r.reserve(d.size() / 4 * 5 + 5);
  // Each group of four bytes is read big-endian and written as five base-85 digits starting at
  // '!'. A final group of n bytes is padded with zeros and only n + 1 digits are kept, so a lone
  // zero byte gives "!!".
  for (size_t i = 0; i < d.size(); i += 4) {
    size_t n = std::min<size_t>(4, d.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<uint8_t>(d[i + k]) : 0);
    // A full group of zeros becomes 'z'. A short zero group still gets digits.
    if (n == 4 && v == 0) {
      r += 'z';
      continue;
    }
    char c[5];
    for (int k = 4; k >= 0; --k) {
      c[k] = static_cast<char>(v % 85 + 33);
      v /= 85;
    }
    r.append(c, n + 1);
  }
  d.clear();
  return r;
}

}  // namespace qod::pdf
