// BMP files: reading of 1, 4, 8, 24 and 32 bits per pixel, bottom-up and
// top-down, with the 12-byte and the 40-byte-or-longer information headers;
// writing with the 40-byte header.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qod/arresto.h"
#include "qod/risorse_c.h"
#include "formati.h"
#include "conto.h"
#include "interno.h"

namespace qod::img {

namespace {

// Reads little-endian values as BMP stores them; the caller must make sure the bytes exist.
inline uint32_t U16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }
inline uint32_t U32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Reads the same bytes as signed, so a negative height, which marks a top-down file, comes out
// negative.
inline int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// One channel of a bit-field pixel, scaled to 8 bits.
struct Campo {
  uint32_t maschera = 0;
  int spostamento = 0;
  uint32_t massimo = 0;
  // The shift is the mask's lowest set bit and massimo is the mask moved down by it: mask
  // 0x0000F800 gives spostamento 11 and massimo 31; a zero mask leaves everything 0, and
  // operator() then gives 0.
  explicit Campo(uint32_t m = 0) : maschera(m) {
    if (!m) return;
    while (!((m >> spostamento) & 1)) ++spostamento;
    massimo = m >> spostamento;
  }
  uint8_t operator()(uint32_t px) const {
    if (!maschera) return 0;
    const uint32_t v = (px & maschera) >> spostamento;
    // Scales the channel to 0..255 with rounding: v 16 of massimo 31 gives (4080 + 15) / 31 = 132.
    // An 8-bit channel passes as it is, and the 64-bit product keeps a 32-bit mask from
    // overflowing.
    return static_cast<uint8_t>(massimo == 255 ? v : (uint64_t{v} * 255 + massimo / 2) / massimo);
  }
};

}  // namespace

// Both counts are set up for the whole load: the memory of the image and buffer, and the work of
// the rows.
Esito Carica_Bmp(const Ingresso& in, Immagine& out) {
  Conto_Memoria conto;
  Conto_Lavoro lavoro;
  const uint64_t n = in.Dimensione();
  // The headers, the bit fields after them and the palette: 4 kB at most
  // of the information header, and 1 kB of palette.
  std::vector<uint8_t> testa(static_cast<size_t>(std::min<uint64_t>(n, 14 + 4096 + 12 + 1024)));
  testa.resize(in.Leggi(0, testa.data(), testa.size()));
  const uint8_t* d = testa.data();
  const size_t letti = testa.size();
  // 18 bytes are needed to reach the information header's size at bytes 14..17.
  if (letti < 18 || d[0] != 'B' || d[1] != 'M') return Esito::Errore("not a BMP file");
  const uint32_t offset_pixel = U32(d + 10);
  const uint32_t dim_info = U32(d + 14);
  if (dim_info != 12 && (dim_info < 40 || dim_info > 4096)) return Esito::Errore("BMP: unknown information header");
  if (14 + uint64_t{dim_info} > letti) return Esito::Errore("BMP: truncated header");
  const uint8_t* h = d + 14;
  int64_t larghezza, altezza;
  uint32_t bit, compressione = 0, colori_usati = 0, ppm_x = 0, ppm_y = 0;
  if (dim_info == 12) {
    larghezza = U16(h + 4);
    // The 12-byte header has 16-bit sizes; the height is read signed so that top-down still works.
    altezza = static_cast<int16_t>(U16(h + 6));
    bit = U16(h + 10);
  } else {
    larghezza = S32(h + 4);
    altezza = S32(h + 8);
    bit = U16(h + 14);
    compressione = U32(h + 16);
    ppm_x = U32(h + 24);
    ppm_y = U32(h + 28);
    colori_usati = U32(h + 32);
  }
  // The height is 64-bit, so negating even INT32_MIN cannot overflow.
  const bool dall_alto = altezza < 0;
  if (dall_alto) altezza = -altezza;
  if (larghezza < 1 || altezza < 1) return Esito::Errore("BMP: bad size");
  if (bit != 1 && bit != 4 && bit != 8 && bit != 24 && bit != 32)
    return Esito::Errore("BMP: " + std::to_string(bit) + " bits per pixel not handled");
  // Channel masks of 32-bit pixels: blue, green, red in the low three bytes
  // unless bit fields say otherwise.
  uint32_t mr = 0x00FF0000, mg = 0x0000FF00, mb = 0x000000FF, ma = 0;
  // Codes 3 and 6 are bit fields: inside a header of 52 bytes or more, otherwise the 12 bytes
  // right after it.
  if (compressione == 3 || compressione == 6) {
    if (bit != 32) return Esito::Errore("BMP: bit fields need 32 bits per pixel");
    const uint8_t* m;
    if (dim_info >= 52) {
      m = h + 40;
    } else {
      if (14 + uint64_t{dim_info} + 12 > letti) return Esito::Errore("BMP: truncated bit fields");
      m = h + dim_info;
    }
    mr = U32(m);
    mg = U32(m + 4);
    mb = U32(m + 8);
    // The alpha mask is read only from headers of 56 bytes or more; otherwise pixels come out
    // opaque.
    if (dim_info >= 56) ma = U32(m + 12);
  } else if (compressione != 0) {
    return Esito::Errore("BMP: compressed pixel data not handled");
  }

  // Rows are padded to 4 bytes: width 10 at 1 bit gives passo 4 and byte_riga 2; width 100 at 24
  // bits gives 300 for both.
  const uint64_t passo = ((static_cast<uint64_t>(larghezza) * bit + 31) / 32) * 4;
  const uint64_t byte_riga = (static_cast<uint64_t>(larghezza) * bit + 7) / 8;
  if (offset_pixel >= n) return Esito::Errore("BMP: pixel offset past the end of the file");
  const uint64_t disponibili = n - offset_pixel;
  // The last row needs only its own bytes, not its padding, so a file that ends right after the
  // pixels still loads.
  if (passo * static_cast<uint64_t>(altezza - 1) + byte_riga > disponibili)
    return Esito::Errore("BMP: pixel data shorter than the image");

  std::vector<Colore> tavolozza;
  if (bit <= 8) {
    const uint32_t massimo = 1u << bit;
    // Palette entries: colori_usati when it is in 1..2^bit, else the full 2^bit (256 for 8 bits
    // when it is 0).
    const uint32_t voci = (colori_usati > 0 && colori_usati <= massimo) ? colori_usati : massimo;
    // The 12-byte header has 3-byte entries; the others have 4-byte entries with a spare byte.
    const uint32_t dim_voce = dim_info == 12 ? 3 : 4;
    const uint64_t inizio = 14 + uint64_t{dim_info};
    for (uint32_t i = 0; i < voci; ++i) {
      const uint64_t p = inizio + uint64_t{i} * dim_voce;
      if (p + 3 > letti) break;  // a short palette leaves the missing entries black
      // Entries are stored blue, green, red and are taken in reverse.
      tavolozza.push_back({d[p + 2], d[p + 1], d[p]});
    }
    // The palette is padded to 2^bit so that every pixel index has an entry.
    tavolozza.resize(massimo, Nero);
  }
  // The image, and the rows read a piece at a time (1 MiB, or one row).
  const uint64_t righe_pezzo = std::max<uint64_t>(1, (uint64_t{1} << 20) / passo);
  const uint64_t pezzo = std::min<uint64_t>(righe_pezzo, static_cast<uint64_t>(altezza)) * passo;
  // The same clipped size goes to the memory count and to Alloca; the read buffer is counted too.
  if (!conto.Prendi(Byte_Necessari(std::min<int64_t>(larghezza, Lato_Massimo + 1), std::min<int64_t>(altezza, Lato_Massimo + 1),
                                   bit == 32 ? 32 : static_cast<int>(bit))) ||
      !conto.Prendi(pezzo))
    return Esito::Errore("BMP: image too large");
  if (!Accesso_Interno::Alloca(out, static_cast<int>(std::min<int64_t>(larghezza, Lato_Massimo + 1)),
                               static_cast<int>(std::min<int64_t>(altezza, Lato_Massimo + 1)),
                               bit == 32 ? 32 : static_cast<int>(bit), tavolozza))
    return Esito::Errore("BMP: image too large");
  // The work bound follows the image's size from here on.
  lavoro.Misura(Byte_Necessari(out.Larghezza(), out.Altezza(), out.Bit()));
  const Campo cr(mr), cg(mg), cb(mb), ca(ma);
  std::vector<uint8_t> buf;
  int64_t primo = 0, dopo = 0;  // the rows in buf
  for (int64_t y = 0; y < altezza; ++y) {
    // A refill reads rows y..dopo-1, with the last one without its padding, so a read never goes
    // past the length checked above.
    if (y >= dopo) {
      primo = y;
      dopo = std::min<int64_t>(altezza, y + static_cast<int64_t>(righe_pezzo));
      const uint64_t da = offset_pixel + passo * static_cast<uint64_t>(y);
      const uint64_t quanti = passo * static_cast<uint64_t>(dopo - y - 1) + byte_riga;
      buf.resize(static_cast<size_t>(quanti));
      if (in.Leggi(da, buf.data(), buf.size()) != buf.size()) {
        out.Svuota();
        return Esito::Errore("BMP: read error");
      }
      // Read bytes count as work; the row check below catches a bound passed here.
      lavoro.Fai(buf.size());
    }
    // Each row made counts, and asks the stop request.
    if (!lavoro.Fai(out.Byte_Riga())) {
      out.Svuota();
      return lavoro.Rifiuto("BMP");
    }
    const uint8_t* s = buf.data() + passo * static_cast<uint64_t>(y - primo);
    // A bottom-up file stores its last row first: with height 3, file row 0 becomes image row 2.
    uint8_t* o = out.Riga(static_cast<int>(dall_alto ? y : altezza - 1 - y));
    if (bit <= 8) {
      // Palette indices are copied as they stand, bit order included.
      std::memcpy(o, s, static_cast<size_t>(byte_riga));
    } else if (bit == 24) {
      for (int64_t x = 0; x < larghezza; ++x) {
        o[3 * x] = s[3 * x + 2];
        o[3 * x + 1] = s[3 * x + 1];
        o[3 * x + 2] = s[3 * x];
      }
    } else {
      for (int64_t x = 0; x < larghezza; ++x) {
        const uint32_t px = U32(s + 4 * x);
        o[4 * x] = cr(px);
        o[4 * x + 1] = cg(px);
        o[4 * x + 2] = cb(px);
        // Without an alpha mask the pixel is opaque.
        o[4 * x + 3] = ma ? ca(px) : 0xFF;
      }
    }
  }
  Accesso_Interno::Normalizza_1bit(out);
  out.Imposta_Dpi(Dpi_Da_Ppm(ppm_x), Dpi_Da_Ppm(ppm_y));
  return Esito::Bene();
}

namespace {

// Appends little-endian values, the byte order of the BMP header.
void Metti16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Metti32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Rounds half up: 300 dpi gives 11811. Zero or a negative dpi gives 0. Pagina_Salva's patch later
// writes Pixel_Per_Metro values over these at byte 38.
uint32_t Ppm_Standard(int dpi) { return dpi > 0 ? static_cast<uint32_t>(dpi / 0.0254 + 0.5) : 0; }

}  // namespace

// A 32-bit image is written from a 24-bit copy, so the loop below handles only palette rows and
// 3-byte pixels.
Esito Salva_Bmp(const Immagine& im, std::FILE* f) {
  const Immagine* sorgente = &im;
  Immagine copia;
  if (im.Bit() == 32) {
    copia = im;
    if (!copia.Converti_Bit(24)) return Esito::Errore("BMP: image too large");
    sorgente = &copia;
  }
  const Immagine& s = *sorgente;
  const uint32_t bit = static_cast<uint32_t>(s.Bit());
  const uint64_t passo = ((static_cast<uint64_t>(s.Larghezza()) * bit + 31) / 32) * 4;
  const uint32_t voci = bit <= 8 ? (1u << bit) : 0;
  // The pixels follow the 54 header bytes and the palette: 54 + 1024 = 1078 for 8 bits.
  const uint64_t offset = 14 + 40 + 4ull * voci;
  const uint64_t immagine = passo * static_cast<uint64_t>(s.Altezza());
  // The file size and the offset are 32-bit fields.
  if (offset + immagine > 0xFFFFFFFFull) return Esito::Errore("BMP: image too large for the format");

  std::vector<uint8_t> testa;
  testa.reserve(static_cast<size_t>(offset));
  testa.push_back('B');
  testa.push_back('M');
  Metti32(testa, static_cast<uint32_t>(offset + immagine));
  Metti32(testa, 0);
  Metti32(testa, static_cast<uint32_t>(offset));
  Metti32(testa, 40);
  Metti32(testa, static_cast<uint32_t>(s.Larghezza()));
  // A positive height marks bottom-up rows, so the rows are written last first below.
  Metti32(testa, static_cast<uint32_t>(s.Altezza()));
  Metti16(testa, 1);
  Metti16(testa, bit);
  Metti32(testa, 0);
  Metti32(testa, static_cast<uint32_t>(immagine));
  Metti32(testa, Ppm_Standard(s.Dpi_X()));
  Metti32(testa, Ppm_Standard(s.Dpi_Y()));
  // Zero colours used means the full 2^bit palette.
  Metti32(testa, 0);
  Metti32(testa, 0);
  for (uint32_t i = 0; i < voci; ++i) {
    const Colore c = s.Tavolozza()[i];
    testa.push_back(c.b);
    testa.push_back(c.g);
    testa.push_back(c.r);
    testa.push_back(0);
  }
  bool ok = std::fwrite(testa.data(), 1, testa.size(), f) == testa.size();
  std::vector<uint8_t> riga(static_cast<size_t>(passo), 0);
  for (int y = s.Altezza() - 1; ok && y >= 0; --y) {
    // A stop request ends the file between rows (the caller removes it).
    if (Arresto_Visto(static_cast<int64_t>(passo))) return Esito::Errore("BMP: stopped");
    const uint8_t* r = s.Riga(y);
    if (bit <= 8) {
      std::memcpy(riga.data(), r, s.Byte_Riga());
      // Bits past the width are written as 0.
      const uint64_t bit_usati = static_cast<uint64_t>(s.Larghezza()) * bit;
      // Clears unused low bits of the last byte: 3 bits used gives the mask 0xE0. The padding
      // bytes stay zero from riga's creation.
      if (bit_usati % 8) riga[bit_usati / 8] &= static_cast<uint8_t>(0xFF00u >> (bit_usati % 8));
    } else {
      for (int x = 0; x < s.Larghezza(); ++x) {
        // Swaps R,G,B back to the file's blue-first order.
        riga[3 * x] = r[3 * x + 2];
        riga[3 * x + 1] = r[3 * x + 1];
        riga[3 * x + 2] = r[3 * x];
      }
    }
    ok = std::fwrite(riga.data(), 1, riga.size(), f) == riga.size();
  }
  // Buffered bytes surface their write errors only when flushed.
  if (std::fflush(f) != 0) ok = false;
  return ok ? Esito::Bene() : Esito::Errore("BMP: write error");
}

Esito Salva_Bmp(const Immagine& im, const std::string& percorso) {
  File_C f(percorso.c_str(), "wb");
  if (!f) return Esito::Errore("BMP: cannot write");
  Esito e = Salva_Bmp(im, f.get());
  // A failed close turns success into a write error, but an earlier error keeps its own reason.
  if (!f.Chiudi() && e) e = Esito::Errore("BMP: write error");
  return e;
}

}  // namespace qod::img
