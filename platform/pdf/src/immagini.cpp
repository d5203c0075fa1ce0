// PNG and TIFF page images read from their files, their data checked and
// passed through where it can be (see qod/pdf/immagini.h).
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "qod/basic.h"
#include "qod/imaging/file.h"
#include "qod/risorse_c.h"
#include "oggetto_immagine.h"
#include "qod/pdf/immagini.h"

namespace qod::pdf {
namespace {

// Largest width or height of a page image.
constexpr uint32_t kMassimoLato = 65535;
constexpr size_t kBlocco = 1 << 18;
// Reads below this go through a block of the file.
constexpr size_t kPiccola = 1 << 12;

// A file read in order through a block of it: small reads that follow one
// another cost one read of the file a block, however small the chunks;
// larger ones go to the file as they are.
class Lettore_Blocchi {
 public:
  explicit Lettore_Blocchi(File_Ingresso& f) : f_(f) {}
  File_Ingresso& File() { return f_; }
  void Leggi(uint64_t posizione, void* dati, size_t n) {
    if (posizione < inizio_ || posizione - inizio_ > pieno_ || n > pieno_ - (posizione - inizio_)) {
      if (n >= kPiccola || !f_.Contiene(posizione, n)) return f_.Leggi(posizione, dati, n);
      if (blocco_.empty()) blocco_.resize(static_cast<size_t>(std::min<uint64_t>(kBlocco, f_.Dimensione())));
      inizio_ = posizione;
      pieno_ = static_cast<size_t>(std::min<uint64_t>(blocco_.size(), f_.Dimensione() - posizione));
      f_.Leggi(posizione, blocco_.data(), pieno_);
    }
    if (n > 0) std::memcpy(dati, blocco_.data() + (posizione - inizio_), n);
  }

 private:
  File_Ingresso& f_;
  std::vector<uint8_t> blocco_;
  uint64_t inizio_ = 0;
  size_t pieno_ = 0;
};

// Copies `lunghezza` bytes of `l` from `da` into the stream through
// `blocco`, each byte through `mappa` when there is one.
void Copia(Lettore_Blocchi& l, uint64_t da, uint64_t lunghezza, std::vector<uint8_t>& blocco, Documento_Pdf& d,
           const std::array<uint8_t, 256>* mappa = nullptr) {
  for (uint64_t fatto = 0; fatto < lunghezza;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(blocco.size(), lunghezza - fatto));
    Fermo(static_cast<int64_t>(k));
    l.Leggi(da + fatto, blocco.data(), k);
    if (mappa)
      for (size_t j = 0; j < k; ++j) blocco[j] = (*mappa)[blocco[j]];
    d.Byte(blocco.data(), k);
    fatto += k;
  }
}

uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

const std::array<uint8_t, 256>& Bit_Invertiti() {
  static const std::array<uint8_t, 256> t = [] {
    std::array<uint8_t, 256> r{};
    for (int i = 0; i < 256; ++i) {
      uint8_t v = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) v |= static_cast<uint8_t>(0x80 >> b);
      r[i] = v;
    }
    return r;
  }();
  return t;
}

// ---- PNG -----------------------------------------------------------------

struct Png {
  uint32_t larghezza = 0, altezza = 0;
  uint8_t profondita = 0, tipo = 0, interlacciato = 0;
  uint64_t chunk_idat = 0, totale = 0;
  // The image data is longer than any compression of its rows: it is not
  // copied.
  bool lunga = false;
  std::string plte, trns;
  // Bytes of the rows once inflated (each behind its filter byte), for an
  // image without interlace.
  uint64_t Byte_Riga() const {
    const int canali = tipo == 2 ? 3 : tipo == 4 ? 2 : tipo == 6 ? 4 : 1;
    return 1 + (uint64_t(larghezza) * canali * profondita + 7) / 8;
  }
};

// The image data chunks in file order: `f` gets the position and length of
// the data of each, and tells whether to go on. The chunks were checked by
// Analizza_Png.
template <class F>
void Ogni_Idat(Lettore_Blocchi& l, F&& f) {
  for (uint64_t p = 8;;) {
    uint8_t testa[8];
    l.Leggi(p, testa, 8);
    const uint32_t lunghezza = Be32(testa);
    if (std::memcmp(testa + 4, "IEND", 4) == 0) return;
    if (std::memcmp(testa + 4, "IDAT", 4) == 0 && !f(p + 8, lunghezza)) return;
    p += 12 + uint64_t(lunghezza);
  }
}

bool Crc_Chunk(Lettore_Blocchi& l, uint64_t p, uint32_t lunghezza, std::vector<uint8_t>& blocco) {
  // CRC of type and data, stored behind the data.
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t pos = p + 4, fine = p + 8 + lunghezza;
  while (pos < fine) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(blocco.size(), fine - pos));
    l.Leggi(pos, blocco.data(), n);
    crc = crc32(crc, blocco.data(), static_cast<uInt>(n));
    pos += n;
  }
  uint8_t atteso[4];
  l.Leggi(fine, atteso, 4);
  return Be32(atteso) == static_cast<uint32_t>(crc);
}

// Walks the chunks to IEND. What is kept: the header, the palette and its
// transparency, the count and total length of the image data chunks. The
// image data itself is not read here.
std::optional<Png> Analizza_Png(Lettore_Blocchi& l, std::string& motivo) {
  static const uint8_t kFirma[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  File_Ingresso& f = l.File();
  uint8_t firma[8];
  if (!f.Contiene(0, 8)) return motivo = "PNG: file too short", std::nullopt;
  l.Leggi(0, firma, 8);
  if (std::memcmp(firma, kFirma, 8) != 0) return motivo = "PNG: bad signature", std::nullopt;
  Png png;
  std::vector<uint8_t> blocco(1024);
  uint64_t p = 8, chunk = 0;
  bool ihdr = false, iend = false;
  while (!iend) {
    if (++chunk > img::Pezzi_Png_Massimi)
      return motivo = "PNG: more than " + std::to_string(img::Pezzi_Png_Massimi) + " chunks", std::nullopt;
    uint8_t testa[8];
    if (!f.Contiene(p, 8)) return motivo = "PNG: truncated (no IEND)", std::nullopt;
    l.Leggi(p, testa, 8);
    const uint32_t lunghezza = Be32(testa);
    const std::string tipo(reinterpret_cast<char*>(testa + 4), 4);
    if (lunghezza > 0x7FFFFFFFu || !f.Contiene(p + 8, uint64_t(lunghezza) + 4))
      return motivo = "PNG: chunk " + tipo + " runs past the end of the file", std::nullopt;
    if (!ihdr && tipo != "IHDR") return motivo = "PNG: IHDR is not the first chunk", std::nullopt;
    // The image data's CRC is checked as the data is inflated.
    const bool usato = tipo == "IHDR" || tipo == "PLTE" || tipo == "tRNS";
    if (usato && lunghezza <= 768 && !Crc_Chunk(l, p, lunghezza, blocco))
      return motivo = "PNG: bad CRC in " + tipo, std::nullopt;
    if (tipo == "IHDR") {
      if (ihdr || lunghezza != 13) return motivo = "PNG: bad IHDR", std::nullopt;
      uint8_t d[13];
      l.Leggi(p + 8, d, 13);
      png.larghezza = Be32(d);
      png.altezza = Be32(d + 4);
      png.profondita = d[8];
      png.tipo = d[9];
      png.interlacciato = d[12];
      const int b = png.profondita;
      bool valido = (png.tipo == 0 && (b == 1 || b == 2 || b == 4 || b == 8 || b == 16)) ||
                    (png.tipo == 3 && (b == 1 || b == 2 || b == 4 || b == 8)) ||
                    ((png.tipo == 2 || png.tipo == 4 || png.tipo == 6) && (b == 8 || b == 16));
      if (!valido || d[10] != 0 || d[11] != 0 || png.interlacciato > 1)
        return motivo = "PNG: bad IHDR values", std::nullopt;
      if (png.larghezza == 0 || png.altezza == 0 || png.larghezza > kMassimoLato || png.altezza > kMassimoLato)
        return motivo = "PNG: image size out of range", std::nullopt;
      if ((png.Byte_Riga() - 1) * png.altezza > kMassimoDecodificato)
        return motivo = "PNG: image too large", std::nullopt;
      ihdr = true;
    } else if (tipo == "PLTE") {
      if (lunghezza == 0 || lunghezza % 3 != 0 || lunghezza > 768) return motivo = "PNG: bad PLTE", std::nullopt;
      png.plte.resize(lunghezza);
      l.Leggi(p + 8, png.plte.data(), lunghezza);
    } else if (tipo == "tRNS") {
      if (lunghezza > 256) return motivo = "PNG: bad tRNS", std::nullopt;
      png.trns.resize(lunghezza);
      l.Leggi(p + 8, png.trns.data(), lunghezza);
    } else if (tipo == "IDAT") {
      png.chunk_idat += lunghezza > 0;
      png.totale += lunghezza;
    } else if (tipo == "IEND") {
      iend = true;
    } else if (!(tipo[0] & 0x20)) {
      return motivo = "PNG: unknown critical chunk " + tipo, std::nullopt;
    }
    p += 12 + uint64_t(lunghezza);
  }
  if (png.chunk_idat == 0) return motivo = "PNG: no image data", std::nullopt;
  if (png.tipo == 3 && png.plte.empty()) return motivo = "PNG: palette image without PLTE", std::nullopt;
  // No compression of the rows takes more than this: zlib's most
  // conservative bound, stored blocks included (interlaced images have a
  // row more a pass), and a flush after every row, as some writers make
  // (the empty block that ends each, and the header of the next). Longer
  // data is decoded, not copied.
  const uint64_t righe = png.Byte_Riga() * png.altezza + (png.interlacciato ? 8 * (uint64_t(png.altezza) + 2) : 0);
  png.lunga = png.totale > righe + (righe + 7) / 8 + (righe + 63) / 64 + 11 + 16 * uint64_t(png.altezza);
  return png;
}

// Inflates the image data of a non-interlaced PNG, each chunk's CRC checked
// on the way, and checks that it holds exactly its rows, each behind a valid
// filter byte: the data then decodes to the image under the PDF filter that
// names it.
bool Dati_Png_Integri(Lettore_Blocchi& l, const Png& png, std::string& motivo) {
  const uint64_t riga = png.Byte_Riga();
  const uint64_t attesi = riga * png.altezza;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return motivo = "PNG: zlib", false;
  Alla_Uscita fine([&z] { inflateEnd(&z); });
  std::vector<uint8_t> in(kBlocco), out(kBlocco);
  uint64_t prodotti = 0, filtro = 0;  // the next filter byte's position
  int esito = Z_OK;
  bool ok = true, crc_ok = true;
  Ogni_Idat(l, [&](uint64_t posizione, uint32_t lunghezza) {
    uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>("IDAT"), 4);
    for (uint64_t fatto = 0; fatto < lunghezza && ok;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(in.size(), lunghezza - fatto));
      l.Leggi(posizione + fatto, in.data(), n);
      crc = crc32(crc, in.data(), static_cast<uInt>(n));
      fatto += n;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
      while (z.avail_in > 0 && esito != Z_STREAM_END && ok) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        esito = inflate(&z, Z_NO_FLUSH);
        const uint64_t nuovi = out.size() - z.avail_out;
        Fermo(static_cast<int64_t>(nuovi));
        if ((esito != Z_OK && esito != Z_STREAM_END) || nuovi > attesi - prodotti ||
            (esito == Z_OK && nuovi == 0 && z.avail_in > 0)) {
          ok = false;
          break;
        }
        for (; filtro < prodotti + nuovi; filtro += riga)
          if (out[filtro - prodotti] > 4) ok = false;
        prodotti += nuovi;
      }
    }
    // A chunk left part way (its data damaged) has no CRC to compare.
    if (!ok) return false;
    uint8_t atteso[4];
    l.Leggi(posizione + lunghezza, atteso, 4);
    if (Be32(atteso) != static_cast<uint32_t>(crc)) crc_ok = false;
    return crc_ok;
  });
  if (!crc_ok) return motivo = "PNG: bad CRC in IDAT", false;
  if (!ok || esito != Z_STREAM_END || prodotti != attesi) return motivo = "PNG: image data damaged or incomplete", false;
  return true;
}

// ---- TIFF ----------------------------------------------------------------

struct Tiff {
  uint32_t larghezza = 0, altezza = 0;
  std::vector<uint64_t> bit;  // BitsPerSample, one per sample
  uint64_t compressione = 1, fotometria = 0, riempimento = 1, campioni = 1, righe_strip = 0xFFFFFFFFu;
  uint64_t planare = 1, t4 = 0, t6 = 0, predittore = 1;
  uint64_t unita_risoluzione = 2;  // inch
  std::optional<double> risoluzione_x, risoluzione_y;
  bool risoluzione_chiara = true;  // every resolution tag in a form read here
  bool ha_fotometria = false, piastrelle = false;
  std::vector<uint64_t> offset, conteggi;
};

class Lettore_Tiff {
 public:
  Lettore_Tiff(File_Ingresso& f, bool be) : f_(f), be_(be) {}
  uint64_t U16(const uint8_t* p) const { return be_ ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8); }
  uint64_t U32(const uint8_t* p) const {
    return be_ ? Be32(p) : (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint64_t>(p[3]) << 24);
  }
  // The values of one entry of type BYTE, SHORT or LONG; false for other
  // types or data outside the file.
  bool Valori(const uint8_t* voce, std::vector<uint64_t>& out) {
    const uint64_t tipo = U16(voce + 2), conteggio = U32(voce + 4);
    const int dim = tipo == 1 ? 1 : tipo == 3 ? 2 : tipo == 4 ? 4 : 0;
    // No tag the writer reads has more values than a page has strips.
    if (dim == 0 || conteggio == 0 || conteggio > (uint64_t(1) << 18)) return false;
    const uint64_t byte = conteggio * dim;
    if (byte > f_.Dimensione() + 4) return false;
    std::vector<uint8_t> dati(byte);
    if (byte <= 4) {
      std::memcpy(dati.data(), voce + 8, byte);
    } else {
      const uint64_t pos = U32(voce + 8);
      if (!f_.Contiene(pos, byte)) return false;
      f_.Leggi(pos, dati.data(), byte);
    }
    out.resize(conteggio);
    for (uint64_t i = 0; i < conteggio; ++i)
      out[i] = dim == 1 ? dati[i] : dim == 2 ? U16(&dati[2 * i]) : U32(&dati[4 * i]);
    return true;
  }
  // The value of a RATIONAL entry of one value, as libtiff reads it (0 when
  // either half is 0); false for anything else.
  bool Razionale(const uint8_t* voce, double& v) {
    if (U16(voce + 2) != 5 || U32(voce + 4) != 1) return false;
    const uint64_t pos = U32(voce + 8);
    uint8_t d[8];
    if (!f_.Contiene(pos, 8)) return false;
    f_.Leggi(pos, d, 8);
    const uint64_t num = U32(d), den = U32(d + 4);
    v = num == 0 || den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den);
    return true;
  }

 private:
  File_Ingresso& f_;
  bool be_;
};

// Reads the first directory. nullopt when the file is not a TIFF the
// writer can read at all (the raster layer may still decode it).
std::optional<Tiff> Analizza_Tiff(File_Ingresso& f, std::string& motivo) {
  uint8_t h[8];
  if (!f.Contiene(0, 8)) return motivo = "TIFF: file too short", std::nullopt;
  f.Leggi(0, h, 8);
  bool be;
  if (h[0] == 'I' && h[1] == 'I')
    be = false;
  else if (h[0] == 'M' && h[1] == 'M')
    be = true;
  else
    return motivo = "TIFF: bad byte-order mark", std::nullopt;
  Lettore_Tiff l(f, be);
  if (l.U16(h + 2) != 42) return motivo = "TIFF: not a classic TIFF", std::nullopt;
  const uint64_t ifd = l.U32(h + 4);
  uint8_t c[2];
  if (!f.Contiene(ifd, 2)) return motivo = "TIFF: directory past the end of the file", std::nullopt;
  f.Leggi(ifd, c, 2);
  const uint64_t voci = l.U16(c);
  if (voci == 0 || !f.Contiene(ifd + 2, voci * 12)) return motivo = "TIFF: bad directory", std::nullopt;
  std::vector<uint8_t> tabella(voci * 12);
  f.Leggi(ifd + 2, tabella.data(), tabella.size());

  Tiff t;
  bool ha_larghezza = false, ha_altezza = false;
  for (uint64_t i = 0; i < voci; ++i) {
    const uint8_t* v = &tabella[12 * i];
    const uint64_t tag = l.U16(v);
    std::vector<uint64_t> val;
    auto uno = [&](uint64_t& dest) {
      if (!l.Valori(v, val)) return false;
      dest = val[0];
      return true;
    };
    // A width or height: found, and at most 32 bits.
    auto lato = [&](uint32_t& dest, bool& trovato) {
      uint64_t x = 0;
      const bool letto = uno(x);
      dest = static_cast<uint32_t>(std::min<uint64_t>(x, 0xFFFFFFFFu));
      trovato = true;
      return letto;
    };
    bool ok = true;
    switch (tag) {
      case 256: ok = lato(t.larghezza, ha_larghezza); break;
      case 257: ok = lato(t.altezza, ha_altezza); break;
      case 258: ok = l.Valori(v, t.bit); break;
      case 259: ok = uno(t.compressione); break;
      case 262: ok = uno(t.fotometria); t.ha_fotometria = true; break;
      case 266: ok = uno(t.riempimento); break;
      case 273: ok = l.Valori(v, t.offset); break;
      case 277: ok = uno(t.campioni); break;
      case 278: ok = uno(t.righe_strip); break;
      case 279: ok = l.Valori(v, t.conteggi); break;
      case 284: ok = uno(t.planare); break;
      case 292: ok = uno(t.t4); break;
      case 293: ok = uno(t.t6); break;
      case 317: ok = uno(t.predittore); break;
      // The resolution is only described, never needed to write the image:
      // a form the description does not read leaves it unknown.
      case 282: case 283: {
        double r = 0;
        if (l.Razionale(v, r))
          (tag == 282 ? t.risoluzione_x : t.risoluzione_y) = r;
        else
          t.risoluzione_chiara = false;
        break;
      }
      case 296: {
        std::vector<uint64_t> u;
        if (l.Valori(v, u) && u.size() == 1 && u[0] >= 1 && u[0] <= 3)
          t.unita_risoluzione = u[0];
        else
          t.risoluzione_chiara = false;
        break;
      }
      case 322: case 323: case 324: case 325: t.piastrelle = true; break;
      default: break;
    }
    if (!ok) return motivo = "TIFF: bad value of tag " + std::to_string(tag), std::nullopt;
  }
  if (!ha_larghezza || !ha_altezza || t.larghezza == 0 || t.altezza == 0 || t.larghezza > kMassimoLato ||
      t.altezza > kMassimoLato)
    return motivo = "TIFF: image size missing or out of range", std::nullopt;
  if (t.bit.empty()) t.bit.assign(t.campioni ? t.campioni : 1, 1);  // BitsPerSample defaults to 1
  if (t.righe_strip == 0) t.righe_strip = 0xFFFFFFFFu;
  return t;
}

// How the data of a TIFF's first image goes into a PDF.
enum class Modo_Tiff { Ricodifica, Nessuna, Ccitt, Lzw };

struct Piano_Tiff {
  Modo_Tiff modo = Modo_Tiff::Ricodifica;
  int k = 0;  // CCITT K
  bool rgb = false;
  uint64_t bps = 1;
};

// Nothing when a strip lies outside the file (the file is unusable: no
// image); else the way its data goes, Ricodifica when it cannot go as it
// stands.
std::optional<Piano_Tiff> Pianifica_Tiff(File_Ingresso& f, const Tiff& t) {
  Piano_Tiff p;
  // Strips: offsets and byte counts paired, each inside the file.
  const uint64_t per_strip = std::min<uint64_t>(t.righe_strip, t.altezza);
  const uint64_t strip_attesi = (t.altezza + per_strip - 1) / per_strip;
  if (t.offset.empty() || t.offset.size() != t.conteggi.size() || t.piastrelle ||
      t.offset.size() != strip_attesi)
    return p;
  for (size_t i = 0; i < t.offset.size(); ++i)
    if (!f.Contiene(t.offset[i], t.conteggi[i])) return std::nullopt;

  const bool bianco_nero_gray = t.campioni == 1 && t.bit.size() == 1 &&
                                (t.fotometria == 0 || t.fotometria == 1 || !t.ha_fotometria);
  const bool rgb = t.campioni == 3 && t.bit.size() == 3 && t.fotometria == 2 && t.planare == 1 &&
                   t.bit[0] == 8 && t.bit[1] == 8 && t.bit[2] == 8;
  const bool bordo_ok = t.riempimento == 1 || t.riempimento == 2;
  const uint64_t bps = t.bit[0];
  p.rgb = rgb;
  p.bps = bps;

  const bool una_strip = t.offset.size() == 1;
  if (!bordo_ok) return p;
  switch (t.compressione) {
    case 1:
      if ((bianco_nero_gray && t.ha_fotometria && (bps == 1 || bps == 2 || bps == 4 || bps == 8)) || rgb) {
        // Every strip must hold exactly its rows.
        const uint64_t riga = rgb ? uint64_t(t.larghezza) * 3 : (uint64_t(t.larghezza) * bps + 7) / 8;
        bool esatte = true;
        for (size_t i = 0; i < t.offset.size(); ++i) {
          uint64_t righe = std::min<uint64_t>(per_strip, t.altezza - i * per_strip);
          if (t.conteggi[i] != righe * riga) esatte = false;
        }
        if (esatte) p.modo = Modo_Tiff::Nessuna;
      }
      break;
    case 3:
      if (una_strip && bianco_nero_gray && bps == 1 && (t.t4 & ~uint64_t(1)) == 0) {
        p.modo = Modo_Tiff::Ccitt;
        p.k = (t.t4 & 1) ? 1 : 0;
      }
      break;
    case 4:
      if (una_strip && bianco_nero_gray && bps == 1 && (t.t6 & 2) == 0) {
        p.modo = Modo_Tiff::Ccitt;
        p.k = -1;
      }
      break;
    case 5:
      if (una_strip && ((bianco_nero_gray && t.ha_fotometria && bps <= 8) || rgb) && t.predittore == 1 &&
          t.conteggi[0] > 0) {
        // New-style LZW starts with a clear code; the old style is not
        // what the PDF filter reads.
        uint8_t primo;
        f.Leggi(t.offset[0], &primo, 1);
        if (t.riempimento == 2) primo = Bit_Invertiti()[primo];
        if (primo == 0x80) p.modo = Modo_Tiff::Lzw;
      }
      break;
    default: break;
  }
  // An image past the decoded-page bound, or data longer than it, is not
  // copied: the decoder refuses it within its own limit.
  uint64_t totale = 0;
  for (uint64_t c : t.conteggi) totale += c;
  const uint64_t riga = rgb ? uint64_t(t.larghezza) * 3 : (uint64_t(t.larghezza) * bps + 7) / 8;
  if (p.modo != Modo_Tiff::Ricodifica && (riga * t.altezza > kMassimoDecodificato || totale > kMassimoDecodificato))
    p.modo = Modo_Tiff::Ricodifica;
  return p;
}

// The resolution as the raster layer reads it: inch or centimetre, rounded
// half to even; 0 for none or a value out of range.
int Dpi(const std::optional<double>& valore, uint64_t unita) {
  if (!valore) return 0;
  double dpi = static_cast<float>(*valore);
  if (unita == 3) dpi *= 2.54;
  else if (unita != 2) return 0;
  if (!(dpi > 0 && dpi < 1e6)) return 0;
  return static_cast<int>(Arrotonda_Pari(dpi));
}

int32_t Ricodifica(Documento_Pdf& d, std::string_view nome, const std::filesystem::path& file, bool tiff,
                   std::string& motivo) {
  if (img::Formato_File(file) != (tiff ? img::Formato::TIFF : img::Formato::PNG)) {
    motivo = tiff ? "not a TIFF file" : "not a PNG file";
    return 0;
  }
  img::Immagine im;
  const img::Esito esito = img::Carica(file, im);
  if (!esito) {
    motivo = esito.motivo;
    return 0;
  }
  return Scrivi_Immagine(d, nome, im, &motivo);
}

}  // namespace

// ---- Writing ---------------------------------------------------------------

int32_t Scrivi_Png(Documento_Pdf& d, std::string_view Name, const std::filesystem::path& file, std::string* motivo) {
  std::string perche;
  Alla_Uscita di([&] {
    if (motivo) *motivo = perche;
  });
  File_Ingresso f(file);
  Lettore_Blocchi l(f);
  std::optional<Png> png = Analizza_Png(l, perche);
  if (!png) return 0;

  // A colour key (tRNS) of a grey or RGB image is not applied, by this
  // path or by the decoder.
  const bool passante = png->interlacciato == 0 && png->profondita <= 8 &&
                        (png->tipo == 0 || png->tipo == 2 || png->tipo == 3) && !png->lunga;
  if (!passante) return Ricodifica(d, Name, file, false, perche);
  if (!Dati_Png_Integri(l, *png, perche)) return 0;

  std::string spazio;
  int colori = 1;
  if (png->tipo == 2) {
    spazio = "/DeviceRGB";
    colori = 3;
  } else if (png->tipo == 0) {
    spazio = "/DeviceGray";
  } else {
    // Palette: entries with a transparency are blended onto white.
    const size_t voci = std::min<size_t>(png->plte.size() / 3, size_t(1) << png->profondita);
    std::string tavola = png->plte.substr(0, voci * 3);
    for (size_t i = 0; i < voci && i < png->trns.size(); ++i) {
      const unsigned a = static_cast<uint8_t>(png->trns[i]);
      for (int k = 0; k < 3; ++k) {
        unsigned c = static_cast<uint8_t>(tavola[3 * i + k]);
        tavola[3 * i + k] = static_cast<char>((c * a + 255 * (255 - a) + 127) / 255);
      }
    }
    spazio = "[/Indexed /DeviceRGB " + std::to_string(voci - 1) + " <" + Esadecimale(tavola) + ">]";
  }

  const int32_t n = Immagine_Inizia(d, Name, png->larghezza, png->altezza);
  d.Riga("/Filter /FlateDecode");
  d.Riga("/DecodeParms");
  d.Riga("<<");
  d.Riga("/Predictor 15");
  d.Riga("/Columns " + std::to_string(png->larghezza));
  d.Riga("/Colors " + std::to_string(colori));
  d.Riga("/BitsPerComponent " + std::to_string(png->profondita));
  d.Riga(">>");
  d.Riga("/BitsPerComponent " + std::to_string(png->profondita));
  d.Riga("/ColorSpace  " + spazio);
  Flusso_Inizia(d, png->totale);
  std::vector<uint8_t> blocco(kBlocco);
  Ogni_Idat(l, [&](uint64_t posizione, uint32_t lunghezza) {
    Copia(l, posizione, lunghezza, blocco, d);
    return true;
  });
  Flusso_Chiudi(d);
  return n;
}

int32_t Scrivi_Tiff(Documento_Pdf& d, std::string_view Name, const std::filesystem::path& file, std::string* motivo) {
  std::string perche;
  Alla_Uscita di([&] {
    if (motivo) *motivo = perche;
  });
  File_Ingresso f(file);
  std::optional<Tiff> t = Analizza_Tiff(f, perche);
  if (!t) return Ricodifica(d, Name, file, true, perche);
  const std::optional<Piano_Tiff> p = Pianifica_Tiff(f, *t);
  if (!p) return perche = "TIFF: strip past the end of the file", 0;
  if (p->modo == Modo_Tiff::Ricodifica) return Ricodifica(d, Name, file, true, perche);

  uint64_t totale = 0;
  for (uint64_t c : t->conteggi) totale += c;
  const std::string w = std::to_string(t->larghezza);
  const int32_t n = Immagine_Inizia(d, Name, t->larghezza, t->altezza);
  if (p->modo == Modo_Tiff::Ccitt) {
    d.Riga("/Filter /CCITTFaxDecode");
    d.Riga("/DecodeParms << /K " + std::to_string(p->k) + " /Columns " + w + " /BlackIs1 " +
           (t->fotometria == 1 ? "true" : "false") + " >>");
  } else if (p->modo == Modo_Tiff::Lzw) {
    d.Riga("/Filter /LZWDecode");
    d.Riga("/DecodeParms << /Columns " + w + " >>");
  }
  d.Riga("/BitsPerComponent " + std::to_string(p->bps));
  d.Riga(p->rgb ? "/ColorSpace  /DeviceRGB" : "/ColorSpace  /DeviceGray");
  if (p->modo != Modo_Tiff::Ccitt && !p->rgb && t->fotometria == 0) d.Riga("/Decode [1 0]");
  Flusso_Inizia(d, totale);
  std::vector<uint8_t> blocco(static_cast<size_t>(std::min<uint64_t>(kBlocco, std::max<uint64_t>(totale, 1))));
  const std::array<uint8_t, 256>* mappa = t->riempimento == 2 ? &Bit_Invertiti() : nullptr;
  Lettore_Blocchi l(f);
  for (size_t i = 0; i < t->offset.size(); ++i) Copia(l, t->offset[i], t->conteggi[i], blocco, d, mappa);
  Flusso_Chiudi(d);
  return n;
}

std::optional<Tiff_Diretto> Tiff_Senza_Decodifica(const std::filesystem::path& file) {
  try {
    File_Ingresso f(file);
    std::string motivo;
    const std::optional<Tiff> t = Analizza_Tiff(f, motivo);
    if (!t || !t->risoluzione_chiara) return std::nullopt;
    const std::optional<Piano_Tiff> p = Pianifica_Tiff(f, *t);
    if (!p || p->modo == Modo_Tiff::Ricodifica) return std::nullopt;
    return Tiff_Diretto{t->larghezza, t->altezza, Dpi(t->risoluzione_x, t->unita_risoluzione),
                        Dpi(t->risoluzione_y, t->unita_risoluzione)};
  } catch (const Errore_PDF&) {
    return std::nullopt;
  }
}

}  // namespace qod::pdf
