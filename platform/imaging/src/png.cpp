// PNG files through libpng: every colour type and bit depth in, interlaced or
// not; out without interlace, alpha or pHYs.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qod/arresto.h"
#include "qod/risorse_c.h"
#include "formati.h"
#include "interno.h"
#include "qod/imaging/pagina.h"

namespace qod::img {

namespace {

// A PNG file is read in order, its chunks counted as they pass: a file of
// more than Pezzi_Png_Massimi is refused.
struct Lettura {
  Lettura_In_Ordine in;
  uint64_t prossimo_pezzo = 8;  // where the next chunk starts
  uint64_t pezzi = 0;
  std::string errore;
};

void Png_Errore(png_structp png, png_const_charp msg) {
  auto* l = static_cast<std::string*>(png_get_error_ptr(png));
  if (l && l->empty()) *l = msg ? msg : "error";
  png_longjmp(png, 1);
}
void Png_Avviso(png_structp, png_const_charp) {}

// An ancillary chunk nothing here uses (libpng would keep texts, palettes,
// profiles, Exif data): every one but pHYs, the unknown ones as well.
bool Pezzo_Ignorato(const png_byte* tipo) {
  return (tipo[0] & 0x20) != 0 && std::memcmp(tipo, "pHYs", 4) != 0;
}

// libpng reads the length and type of a chunk in one piece; a chunk it
// would only pass over is passed over here, unread, and libpng is given the
// next chunk's length and type in its place.
void Png_Leggi(png_structp png, png_bytep out, png_size_t k) {
  auto* l = static_cast<Lettura*>(png_get_io_ptr(png));
  for (;;) {
    const uint64_t da = l->in.Posizione();
    if (!l->in.Leggi(out, k)) png_error(png, "unexpected end of file");
    if (da != l->prossimo_pezzo || k < 4) return;
    if (++l->pezzi > Pezzi_Png_Massimi) png_error(png, "too many chunks");
    // Each chunk passed counts as the load's work.
    if (!Conto_Lavoro::Conta(kLavoro_Segno)) png_error(png, "load ended");
    const uint64_t lunghezza = uint64_t{out[0]} << 24 | uint64_t{out[1]} << 16 | uint64_t{out[2]} << 8 | out[3];
    l->prossimo_pezzo = da + 12 + lunghezza;
    // The first chunk goes to libpng whatever it is: it must be IHDR.
    if (k != 8 || l->pezzi == 1 || !Pezzo_Ignorato(out + 4)) return;
    l->in.Salta(lunghezza + 4);
  }
}

// libpng's memory, taken from the load's count: each block carries its size
// and what it takes before it.
constexpr size_t kTesta_Blocco = 16;

png_voidp Png_Alloca(png_structp png, png_alloc_size_t n) {
  auto* conto = static_cast<Conto_Memoria*>(png_get_mem_ptr(png));
  if (n > SIZE_MAX / 2) return nullptr;
  // Past what the load has left, refused before any memory is asked for.
  if (n + kTesta_Blocco > conto->Resto()) {
    conto->Nota_Oltre();
    return nullptr;
  }
  uint64_t costo = 0;
  auto* p = static_cast<unsigned char*>(Blocco_Prendi(n + kTesta_Blocco, &costo));
  if (!p) return nullptr;
  if (!conto->Prendi(costo)) {
    Blocco_Rendi(p, n + kTesta_Blocco);
    return nullptr;
  }
  const uint64_t testa[2] = {n + kTesta_Blocco, costo};
  std::memcpy(p, testa, sizeof testa);
  return p + kTesta_Blocco;
}

void Png_Libera(png_structp png, png_voidp q) {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kTesta_Blocco;
  uint64_t testa[2] = {};
  std::memcpy(testa, p, sizeof testa);
  static_cast<Conto_Memoria*>(png_get_mem_ptr(png))->Rendi(testa[1]);
  Blocco_Rendi(p, static_cast<size_t>(testa[0]));
}

}  // namespace

namespace {

// Spreads the 8 bits of a byte `passo` bit places apart (2, 4), the first
// at the top: each table gives the bits of 8 pixels of an interlaced pass
// placed in their row.
struct Sparsi {
  uint16_t da2[256];
  uint32_t da4[256];
  Sparsi() {
    for (int b = 0; b < 256; ++b) {
      uint16_t v2 = 0;
      uint32_t v4 = 0;
      for (int i = 0; i < 8; ++i)
        if (b >> (7 - i) & 1) {
          v2 = static_cast<uint16_t>(v2 | (0x8000u >> (2 * i)));
          v4 |= 0x80000000u >> (4 * i);
        }
      da2[b] = v2;
      da4[b] = v4;
    }
  }
};

// Puts the n pixels of one row of an interlaced pass (packed at `bit` bits
// a pixel) into row `o` of the image, every `passo` pixels from pixel x0.
// The image's row is all zeros where they go. Bits of 1-bit pixels are
// spread a byte at a time; wider pixels are copied one at a time.
void Metti_Passata(uint8_t* o, size_t byte_riga, const uint8_t* r, uint32_t n, int bit, uint32_t x0, uint32_t passo) {
  if (passo == 1) {
    std::memcpy(o, r, (size_t{n} * static_cast<size_t>(bit) + 7) / 8);
    return;
  }
  if (bit == 1) {
    static const Sparsi sparsi;
    const uint32_t byte_n = (n + 7) / 8;
    for (uint32_t i = 0; i < byte_n; ++i) {
      uint8_t b = r[i];
      // Bits past the pass's last pixel are of no meaning.
      if (i + 1 == byte_n && n % 8) b = static_cast<uint8_t>(b & (0xFF00u >> (n % 8)));
      if (!b) continue;
      // The place of the byte's first pixel.
      const uint64_t x = x0 + uint64_t{i} * 8 * passo;
      if (passo == 8) {
        for (unsigned k = 0; k < 8; ++k)
          if (b >> (7 - k) & 1) {
            const uint64_t px = x + uint64_t{k} * 8;
            o[px / 8] = static_cast<uint8_t>(o[px / 8] | (0x80u >> (px % 8)));
          }
        continue;
      }
      // x lies x0 past a byte's start (0 or 1 for passo 2, 0 or 2 for
      // passo 4): the spread bits shifted by x0 stay in 2 bytes (passo 2)
      // or 4 (passo 4).
      const size_t d = static_cast<size_t>(x / 8);
      const uint64_t v = (passo == 2 ? uint64_t{sparsi.da2[b]} << 48 : uint64_t{sparsi.da4[b]} << 32) >> (x % 8);
      const size_t quanti = passo == 2 ? 2 : 4;
      for (size_t k = 0; k < quanti && d + k < byte_riga; ++k)
        o[d + k] = static_cast<uint8_t>(o[d + k] | (v >> (56 - 8 * k)));
    }
    return;
  }
  if (bit == 4) {
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t v = (r[j / 2] >> (j % 2 ? 0 : 4)) & 0x0F;
      Scrivi_Valore(o, x0 + int64_t{j} * passo, 4, v);
    }
    return;
  }
  const size_t k = static_cast<size_t>(bit / 8);
  for (uint32_t j = 0; j < n; ++j) std::memcpy(o + (x0 + size_t{j} * passo) * k, r + size_t{j} * k, k);
}

}  // namespace

Esito Carica_Png(const Ingresso& ingresso, Immagine& out) {
  Conto_Memoria conto;
  Conto_Lavoro lavoro;
  Lettura l{Lettura_In_Ordine(ingresso), 8, 0, {}};
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &l.errore, Png_Errore, Png_Avviso, &conto,
                                             Png_Alloca, Png_Libera);
  if (!png) return Esito::Errore("PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  Alla_Uscita distruggi([&png, &info] { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); });
  if (!info) return Esito::Errore("PNG: out of memory");
  // Every object with a destructor is made before the jump point: a jump
  // back from libpng skips the destructors of later ones.
  std::vector<uint8_t> riga;
  std::vector<Colore> tavolozza;
  if (setjmp(png_jmpbuf(png))) {
    out.Svuota();
    if (lavoro.Finito()) return lavoro.Rifiuto("PNG");
    if (conto.Oltre()) return Esito::Errore("PNG: image too large");
    return Esito::Errore("PNG: " + (l.errore.empty() ? std::string("cannot decode") : l.errore));
  }
  png_set_read_fn(png, &l, Png_Leggi);
  // libpng's own bounds stay as they are: sizes up to a million pixels,
  // 8 MB for a chunk it keeps, 1000 chunks kept.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int prof = 0, tipo = 0, interlacciato = 0;
  png_get_IHDR(png, info, &w, &h, &prof, &tipo, &interlacciato, nullptr, nullptr);

  int bit = 0;
  if (prof == 16) png_set_strip_16(png);
  switch (tipo) {
    case PNG_COLOR_TYPE_GRAY:
      if (prof == 2) png_set_expand_gray_1_2_4_to_8(png);
      bit = prof == 1 ? 1 : prof == 4 ? 4 : 8;
      break;
    case PNG_COLOR_TYPE_PALETTE: {
      png_colorp pal = nullptr;
      int voci = 0;
      if (png_get_PLTE(png, info, &pal, &voci))
        for (int i = 0; i < voci; ++i) tavolozza.push_back({pal[i].red, pal[i].green, pal[i].blue});
      if (prof == 2) png_set_packing(png);
      bit = prof == 1 ? 1 : prof == 4 ? 4 : 8;
      if (static_cast<int>(tavolozza.size()) > (1 << bit)) tavolozza.resize(size_t{1} << bit);
      break;
    }
    case PNG_COLOR_TYPE_RGB: bit = 24; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      bit = 32;
      break;
    default: bit = 32; break;  // RGB with alpha
  }
  // An interlaced image is read a pass at a time and its pixels put in
  // place here (libpng's own handling would widen every row of every pass
  // to the whole row, pixel by pixel).
  png_read_update_info(png, info);
  const size_t byte_riga = png_get_rowbytes(png, info);
  const uint64_t immagine = Byte_Necessari(w, h, bit);
  if (!conto.Prendi(immagine) || !Accesso_Interno::Alloca(out, static_cast<int>(w), static_cast<int>(h), bit, tavolozza)) {
    return Esito::Errore("PNG: image too large");
  }
  if (byte_riga != out.Byte_Riga()) {
    out.Svuota();
    return Esito::Errore("PNG: unexpected row size");
  }
  lavoro.Misura(immagine);
  if (!conto.Prendi(byte_riga)) {
    out.Svuota();
    return Esito::Errore("PNG: image too large");
  }
  riga.resize(byte_riga);
  // Each row of each pass counts what it decodes and where its pixels go,
  // and asks the stop request.
  const int passate = interlacciato != PNG_INTERLACE_NONE ? 7 : 1;
  for (int p = 0; p < passate; ++p) {
    const uint32_t righe = passate == 1 ? h : PNG_PASS_ROWS(h, p);
    const uint32_t colonne = passate == 1 ? w : PNG_PASS_COLS(w, p);
    if (righe == 0 || colonne == 0) continue;
    const uint32_t y0 = passate == 1 ? 0 : PNG_PASS_START_ROW(p), x0 = passate == 1 ? 0 : PNG_PASS_START_COL(p);
    const uint32_t dy = passate == 1 ? 1 : 1u << PNG_PASS_ROW_SHIFT(p), dx = passate == 1 ? 1 : 1u << PNG_PASS_COL_SHIFT(p);
    const uint64_t byte_passata = (uint64_t{colonne} * static_cast<uint64_t>(bit) + 7) / 8;
    for (uint32_t i = 0; i < righe; ++i) {
      uint8_t* o = out.Riga(static_cast<int>(y0 + i * dy));
      if (dx == 1) {
        png_read_row(png, o, nullptr);
      } else {
        png_read_row(png, riga.data(), nullptr);
        Metti_Passata(o, out.Byte_Riga(), riga.data(), colonne, bit, x0, dx);
      }
      if (!lavoro.Fai(byte_passata + (dx == 1 || bit == 1 ? byte_passata : colonne))) {
        out.Svuota();
        return lavoro.Rifiuto("PNG");
      }
    }
  }
  // What is left of the image data is inflated to its end (libpng only
  // warns of a failure there): its work counts too.
  png_read_end(png, nullptr);
  if (lavoro.Finito()) {
    out.Svuota();
    return lavoro.Rifiuto("PNG");
  }

  png_uint_32 px = 0, py = 0;
  int unita = 0;
  if (png_get_pHYs(png, info, &px, &py, &unita) && unita == PNG_RESOLUTION_METER)
    out.Imposta_Dpi(Dpi_Da_Ppm(px), Dpi_Da_Ppm(py));
  Accesso_Interno::Normalizza_1bit(out);
  return Esito::Bene();
}

namespace {

void Png_Scrivi(png_structp png, png_bytep dati, png_size_t k) {
  auto* f = static_cast<FILE*>(png_get_io_ptr(png));
  if (std::fwrite(dati, 1, k, f) != k) png_error(png, "write error");
}
void Png_Svuota(png_structp) {}

}  // namespace

Esito Salva_Png(const Immagine& im, std::FILE* f, bool risoluzione) {
  std::string errore;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errore, Png_Errore, Png_Avviso);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  Alla_Uscita distruggi([&png, &info] {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  });
  if (!info) return Esito::Errore("PNG: out of memory");
  std::vector<png_color> pal;
  if (setjmp(png_jmpbuf(png))) return Esito::Errore("PNG: " + errore);
  png_set_write_fn(png, f, Png_Scrivi, Png_Svuota);
  const int bit = im.Bit();
  int tipo, prof;
  if (bit >= 24) {
    tipo = PNG_COLOR_TYPE_RGB;
    prof = 8;
  } else if (im.Tavolozza_Grigia()) {
    tipo = PNG_COLOR_TYPE_GRAY;
    prof = bit;
  } else {
    tipo = PNG_COLOR_TYPE_PALETTE;
    prof = bit;
    for (const auto& c : im.Tavolozza()) pal.push_back({c.r, c.g, c.b});
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(im.Larghezza()), static_cast<png_uint_32>(im.Altezza()), prof,
               tipo, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (tipo == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  if (risoluzione && im.Dpi_X() > 0 && im.Dpi_Y() > 0 && im.Dpi_X() <= 100000 && im.Dpi_Y() <= 100000)
    png_set_pHYs(png, info, Pixel_Per_Metro(im.Dpi_X()), Pixel_Per_Metro(im.Dpi_Y()), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (bit == 32) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // A stop request ends the file between rows (the caller removes it).
  const int64_t byte_riga = static_cast<int64_t>(png_get_rowbytes(png, info));
  for (int y = 0; y < im.Altezza(); ++y) {
    if (Arresto_Visto(byte_riga)) return Esito::Errore("PNG: stopped");
    png_write_row(png, const_cast<png_bytep>(im.Riga(y)));
  }
  png_write_end(png, info);
  if (std::fflush(f) != 0 || std::ferror(f)) return Esito::Errore("PNG: write error");
  return Esito::Bene();
}

Esito Salva_Png(const Immagine& im, const std::string& percorso, bool risoluzione) {
  File_C f(percorso.c_str(), "wb");
  if (!f) return Esito::Errore("PNG: cannot write");
  Esito e = Salva_Png(im, f.get(), risoluzione);
  if (!f.Chiudi() && e) e = Esito::Errore("PNG: write error");
  return e;
}

}  // namespace qod::img
