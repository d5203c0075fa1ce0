/*
 * Writes test image files of a block pattern as TIFF, PNG, JPEG and BMP, some through libtiff,
 * libpng and libjpeg and some byte by byte. Disegno::Valore gives the stored sample of each pixel
 * from its block's coordinates alone, and Disegno::Colore gives the colour a reader should show.
 * Ogni_Riga builds one packed row for each block row and hands it to a writer for every row of
 * that block row, so even a huge image costs only one row of memory. File_Uscita owns the output
 * FILE for the hand-written formats; writers call Chiudi at the end so that a failed close is
 * reported.
 */
#include "file_grandi.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace qod::pdf::prova {

namespace {

// The rows of the image one after another, each made once a block row
// (the rows of a block row are alike): `riga` gets the stored samples of
// row y, `canali` bytes a pixel, or packed bits for black and white.
void Ogni_Riga(const Disegno& d, int canali, const std::function<void(int y, const std::vector<uint8_t>&)>& riga) {
  // Black and white packs eight pixels a byte, rounded up (61 pixels take 8 bytes); the other
  // kinds take `canali` bytes a pixel.
  std::vector<uint8_t> r(d.genere == Genere::Bianco_Nero ? (size_t(d.larghezza) + 7) / 8
                                                         : size_t(d.larghezza) * canali);
  for (int y = 0; y < d.altezza; ++y) {
    // Only the first row of a block row is built; the rows under it reuse `r` unchanged.
    if (y % d.lato == 0) {
      // Zeroed first because black-and-white bits are set with |=, and a 0 bit must stay 0
      // (black).
      std::fill(r.begin(), r.end(), 0);
      for (int x = 0; x < d.larghezza; ++x) {
        if (d.genere == Genere::Bianco_Nero) {
          // The most significant bit comes first: x = 9 goes to byte 1 under mask 0x40.
          if (d.Valore(x, y)) r[size_t(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          continue;
        }
        for (int c = 0; c < canali; ++c) r[size_t(x) * canali + c] = d.Valore(x, y, c);
      }
    }
    // The same vector is passed for every row of a block row, so a callee that keeps the data must
    // copy it.
    riga(y, r);
  }
}

// Big-endian, as PNG lengths and CRCs are stored: 13 becomes 00 00 00 0D.
void Be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Owns one FILE opened for writing. The destructor closes it without a check (the path taken when
// an exception leaves a writer), while Chiudi reports a failed close.
class File_Uscita {
 public:
  explicit File_Uscita(const fs::path& f) : f_(std::fopen(f.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot write " + f.string());
  }
  ~File_Uscita() {
    if (f_) std::fclose(f_);
  }
  File_Uscita(const File_Uscita&) = delete;
  File_Uscita& operator=(const File_Uscita&) = delete;
  std::FILE* get() const { return f_; }
  void Scrivi(const void* p, size_t n) {
    if (n > 0 && std::fwrite(p, 1, n, f_) != n) throw std::runtime_error("write error");
  }
  // Clearing f_ stops the destructor from closing the stream a second time.
  void Chiudi() {
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    if (!ok) throw std::runtime_error("write error");
  }

 private:
  std::FILE* f_;
};

}  // namespace

// Each value depends only on the block (bx, by), so every pixel of a block is the same. The
// uint8_t casts wrap modulo 256: grey block (10, 0) gives 290, stored as 34. For black and white,
// block (0, 0) is 0 (black), and block (3, 0) gives (3 + 0) % 5 = 3 and bx is not below 3, so it
// is 1 (white).
uint8_t Disegno::Valore(int x, int y, int canale) const {
  const int bx = x / lato, by = y / lato;
  switch (genere) {
    case Genere::Bianco_Nero: return (bx + 2 * by) % 5 == 0 || (bx < 3 && by < 2) ? 0 : 1;
    case Genere::Grigio: return static_cast<uint8_t>(bx * 29 + by * 71 + (bx * by) % 7);
    case Genere::Tavolozza: return static_cast<uint8_t>(bx * 7 + by * 13);
    default: break;
  }
  switch (canale) {
    case 0: return static_cast<uint8_t>(bx * 40 + by);
    case 1: return static_cast<uint8_t>(by * 50 + bx * 3);
    case 2: return static_cast<uint8_t>((bx + by) * 20);
    default: return static_cast<uint8_t>(bx * 17 + by * 5);
  }
}

// Palette entry i; the blue sum wraps: i = 255 gives 1335, stored as 55.
img::Colore Disegno::Voce(int i) {
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5 + 60)};
}

img::Colore Disegno::Colore(int x, int y) const {
  switch (genere) {
    case Genere::Bianco_Nero: return Valore(x, y) ? img::Bianco : img::Nero;
    case Genere::Grigio: {
      const uint8_t v = Valore(x, y);
      return {v, v, v};
    }
    case Genere::Tavolozza: return Voce(Valore(x, y));
    case Genere::Rgb: return {Valore(x, y, 0), Valore(x, y, 1), Valore(x, y, 2)};
    case Genere::Rgba: break;
  }
  // Alpha composited on white with rounding: c = 0 and a = 128 give (0 + 32385 + 127) / 255 = 127;
  // a = 0 gives 255 whatever c is.
  const unsigned a = Valore(x, y, 3);
  auto su_bianco = [a](unsigned c) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
  return {su_bianco(Valore(x, y, 0)), su_bianco(Valore(x, y, 1)), su_bianco(Valore(x, y, 2))};
}

// Black and white, grey and palette images are all one sample a pixel.
int Disegno::Canali() const { return genere == Genere::Rgb ? 3 : genere == Genere::Rgba ? 4 : 1; }

void Scrivi_Tiff(const fs::path& f, const Disegno& d, const Opzioni_Tiff& o) {
  TIFF* t = TIFFOpen(f.c_str(), "w");
  if (!t) throw std::runtime_error("TIFFOpen " + f.string());
  const bool bn = d.genere == Genere::Bianco_Nero;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(d.larghezza));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(d.altezza));
  // Black and white is a single 1-bit sample, matching the packed rows of Ogni_Riga.
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bn ? 1 : 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, d.Canali());
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, o.compressione);
  // Black and white as a fax page: 1 is black.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
               bn ? PHOTOMETRIC_MINISWHITE
                  : d.genere == Genere::Grigio ? PHOTOMETRIC_MINISBLACK
                  : d.genere == Genere::Tavolozza ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
  // Unassociated alpha: the colour samples are not premultiplied, as Colore expects when it
  // composites.
  if (d.genere == Genere::Rgba) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  std::array<std::vector<uint16_t>, 3> mappa;
  if (d.genere == Genere::Tavolozza) {
    for (int i = 0; i < 256; ++i) {
      const img::Colore c = Disegno::Voce(i);
      // The TIFF colour map holds 16-bit values: multiplying by 257 takes 255 to 65535.
      mappa[0].push_back(static_cast<uint16_t>(c.r * 257));
      mappa[1].push_back(static_cast<uint16_t>(c.g * 257));
      mappa[2].push_back(static_cast<uint16_t>(c.b * 257));
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, mappa[0].data(), mappa[1].data(), mappa[2].data());
  }
  // A righe_strip of 0 writes the whole image as a single strip.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(o.righe_strip > 0 ? o.righe_strip : d.altezza));
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  switch (o.compressione) {
    case COMPRESSION_JPEG: TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95); break;
    // Deflate at level 1 keeps the writing of the large cases fast.
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE: TIFFSetField(t, TIFFTAG_ZIPQUALITY, 1); break;
    case COMPRESSION_WEBP: TIFFSetField(t, TIFFTAG_WEBP_LOSSLESS, o.senza_perdita ? 1 : 0); break;
    default: break;
  }
  // A strip at a time: some codecs (JBIG, PixarLog) encode whole strips only.
  const int per_strip = o.righe_strip > 0 ? o.righe_strip : d.altezza;
  std::vector<uint8_t> strip;
  bool ok = true;
  Ogni_Riga(d, d.Canali(), [&](int y, const std::vector<uint8_t>& r) {
    const size_t inizio = strip.size();
    strip.insert(strip.end(), r.begin(), r.end());
    // Valore stores 1 for white, but with MINISWHITE a stored 1 is black, so black-and-white bytes
    // are inverted.
    if (bn)
      for (size_t i = inizio; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(~strip[i]);
    // A strip is written once it is full or at the last row: with 64 rows a strip and a height of
    // 100, y = 63 writes strip 0 and y = 99 writes strip 1 with its 36 rows.
    if ((y + 1) % per_strip == 0 || y + 1 == d.altezza) {
      // After a failure the remaining strips are skipped, and the exception is thrown only after
      // TIFFClose has released the handle.
      if (ok && TIFFWriteEncodedStrip(t, static_cast<uint32_t>(y / per_strip), strip.data(),
                                      static_cast<tmsize_t>(strip.size())) < 0)
        ok = false;
      strip.clear();
    }
  });
  TIFFClose(t);
  if (!ok) throw std::runtime_error("TIFFWriteEncodedStrip " + f.string());
}

// A little-endian TIFF built byte by byte, in which all h strip offsets point at the single stored
// row, pattern row 0.
void Scrivi_Tiff_Strisce_Uguali(const fs::path& f, const Disegno& d) {
  if (d.genere != Genere::Rgb) throw std::invalid_argument("RGB only");
  const uint32_t w = static_cast<uint32_t>(d.larghezza), h = static_cast<uint32_t>(d.altezza), riga = 3 * w;
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // Header, the row, the three bits per sample, the two strip arrays, the
  // directory.
  const uint32_t dati = 8, bit = dati + riga, offset = bit + 6, conteggi = offset + 4 * h, ifd = conteggi + 4 * h;
  // Layout for w = 2, h = 3: a row of 6 bytes at 8, bits at 14, offsets at 20, counts at 32,
  // directory at 44; the header is followed by that directory offset.
  b.insert(b.end(), {'I', 'I', 42, 0});
  u32(ifd);
  for (uint32_t x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) b.push_back(d.Valore(static_cast<int>(x), 0, c));
  // Three BitsPerSample values take 6 bytes, more than the 4-byte value field of an entry, so the
  // entry points at them here.
  u16(8), u16(8), u16(8);
  for (uint32_t i = 0; i < h; ++i) u32(dati);
  for (uint32_t i = 0; i < h; ++i) u32(riga);
  // Entries of tag, type (3 SHORT, 4 LONG), count and value or offset, in ascending tag order:
  // width, length, bits, compression 1 (none), photometric 2 (RGB), strip offsets, 3 samples, 1
  // row a strip, strip byte counts and planar 1.
  const uint32_t voci[][4] = {{256, 4, 1, w},   {257, 4, 1, h},        {258, 3, 3, bit}, {259, 3, 1, 1},
                              {262, 3, 1, 2},   {273, 4, h, offset},   {277, 3, 1, 3},   {278, 4, 1, 1},
                              {279, 4, h, conteggi}, {284, 3, 1, 1}};
  u16(static_cast<uint32_t>(std::size(voci)));
  for (const auto& v : voci) {
    u16(v[0]), u16(v[1]), u32(v[2]);
    // A single SHORT sits in the first two bytes of the 4-byte field, padded with zeros.
    if (v[1] == 3 && v[2] == 1)
      u16(v[3]), u16(0);
    else
      u32(v[3]);
  }
  // A next-directory offset of 0 ends the chain.
  u32(0);
  File_Uscita out(f);
  out.Scrivi(b.data(), b.size());
  out.Chiudi();
}

namespace {

// Stores libpng's message in the string given as error pointer and jumps back to the setjmp in
// Scrivi_Png.
void Png_Errore(png_structp png, png_const_charp msg) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = msg;
  png_longjmp(png, 1);
}

}  // namespace

void Scrivi_Png(const fs::path& f, const Disegno& d, bool interlacciato, bool svuota_ogni_riga) {
  File_Uscita out(f);
  std::string errore;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errore, Png_Errore, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_color> tavolozza;
  // Reached again through Png_Errore; the write struct is destroyed there, and File_Uscita's
  // destructor closes the file as the exception leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng: " + errore);
  }
  png_init_io(png, out.get());
  png_set_compression_level(png, 1);
  if (svuota_ogni_riga) png_set_flush(png, 1);
  // Black and white becomes 1-bit grey, in which a 1 is white as in Valore, so unlike the TIFF no
  // inversion is needed.
  const int tipo = d.genere == Genere::Bianco_Nero || d.genere == Genere::Grigio ? PNG_COLOR_TYPE_GRAY
                   : d.genere == Genere::Tavolozza                              ? PNG_COLOR_TYPE_PALETTE
                   : d.genere == Genere::Rgb                                    ? PNG_COLOR_TYPE_RGB
                                                                                : PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(d.larghezza), static_cast<png_uint_32>(d.altezza),
               d.genere == Genere::Bianco_Nero ? 1 : 8, tipo,
               interlacciato ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (d.genere == Genere::Tavolozza) {
    for (int i = 0; i < 256; ++i) {
      const img::Colore c = Disegno::Voce(i);
      tavolozza.push_back({c.r, c.g, c.b});
    }
    png_set_PLTE(png, info, tavolozza.data(), 256);
  }
  png_write_info(png, info);
  // With Adam7, libpng takes the whole image once for each pass and picks out each pass's pixels
  // itself.
  const int passate = interlacciato ? png_set_interlace_handling(png) : 1;
  for (int p = 0; p < passate; ++p)
    Ogni_Riga(d, d.Canali(), [&](int, const std::vector<uint8_t>& r) {
      png_write_row(png, const_cast<png_bytep>(r.data()));
    });
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  out.Chiudi();
}

uint64_t Scrivi_Png_Idat_Minimi(const fs::path& f, const Disegno& d) {
  if (d.genere != Genere::Grigio) throw std::invalid_argument("a grey image only");
  File_Uscita out(f);
  static const uint8_t kFirma[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.Scrivi(kFirma, 8);
  // A chunk: big-endian length, type, data, then a CRC over the type and data.
  auto chunk = [&](const char* tipo, const uint8_t* dati, uint32_t n) {
    uint8_t testa[8];
    Be32(testa, n);
    std::memcpy(testa + 4, tipo, 4);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), testa + 4, 4);
    if (n > 0) crc = crc32(crc, dati, n);
    uint8_t coda[4];
    Be32(coda, static_cast<uint32_t>(crc));
    out.Scrivi(testa, 8);
    if (n > 0) out.Scrivi(dati, n);
    out.Scrivi(coda, 4);
  };
  // Only depth 8 is set; the zeros left elsewhere give colour type grey, no interlace and the
  // default methods.
  uint8_t ihdr[13] = {};
  Be32(ihdr, static_cast<uint32_t>(d.larghezza));
  Be32(ihdr + 4, static_cast<uint32_t>(d.altezza));
  ihdr[8] = 8;  // grey, 8 bits, no interlace
  chunk("IHDR", ihdr, 13);

  // One image data chunk for each byte of the zlib data: the 13 bytes of
  // each of the 256 possible chunks made once.
  std::array<std::array<uint8_t, 13>, 256> pezzi;
  // Each ready-made chunk is 4 length + 4 type + 1 data + 4 CRC = 13 bytes, its CRC taken over the
  // type and the byte.
  for (int b = 0; b < 256; ++b) {
    uint8_t* p = pezzi[b].data();
    Be32(p, 1);
    std::memcpy(p + 4, "IDAT", 4);
    p[8] = static_cast<uint8_t>(b);
    Be32(p + 9, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p + 4, 5)));
  }
  uint64_t chunk_scritti = 0;
  std::vector<uint8_t> pezzo;
  auto aggiungi = [&](uint8_t b) { pezzo.insert(pezzo.end(), pezzi[b].begin(), pezzi[b].end()); };
  auto scrivi_pezzo = [&] {
    out.Scrivi(pezzo.data(), pezzo.size());
    chunk_scritti += pezzo.size() / 13;
    pezzo.clear();
  };
  // zlib data of stored blocks, one a row: the row behind its filter byte 0,
  // so that the chunks of a row are made once for the rows alike.
  if (d.larghezza + 1 > 65535) throw std::invalid_argument("rows of at most 65534 pixels");
  // The two-byte zlib header, each byte in a chunk of its own.
  aggiungi(0x78);
  aggiungi(0x01);
  scrivi_pezzo();
  uLong adler = adler32(0L, Z_NULL, 0);
  std::vector<uint8_t> righe_uguali;  // the chunks of the row, as made for the first of its block
  Ogni_Riga(d, 1, [&](int y, const std::vector<uint8_t>& r) {
    const bool ultima = y + 1 == d.altezza;
    // Rebuilt at the first row of each block row and at the last row, whose block must carry the
    // final bit. For a height of 8400 with 64-pixel blocks, y = 8399 is 15 rows into its block but
    // is still rebuilt.
    if (y % d.lato == 0 || ultima) {
      // For a width of 8999, n = 9000 = 0x2328, written as 28 23 with the complement D7 DC.
      const uint16_t n = static_cast<uint16_t>(r.size() + 1);
      // The block's head (final or not, its length and the length's
      // complement), then the row's filter byte.
      for (uint8_t b : {uint8_t(ultima), uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8), uint8_t(0)})
        aggiungi(b);
      for (uint8_t b : r) aggiungi(b);
      // Kept for the rest of the block row; pezzo is cleared so that scrivi_pezzo writes only the
      // Adler trailer.
      righe_uguali = pezzo;
      pezzo.clear();
    }
    out.Scrivi(righe_uguali.data(), righe_uguali.size());
    chunk_scritti += righe_uguali.size() / 13;
    const uint8_t zero = 0;
    // Adler-32 covers every row, reused or not: its filter byte, then its samples.
    adler = adler32(adler, &zero, 1);
    adler = adler32(adler, r.data(), static_cast<uInt>(r.size()));
  });
  for (int i = 0; i < 4; ++i) aggiungi(static_cast<uint8_t>(adler >> (24 - 8 * i)));
  scrivi_pezzo();
  chunk("IEND", nullptr, 0);
  out.Chiudi();
  // Two header chunks, 6 + width a row and 4 for Adler: 2 + 9005 × 8400 + 4 = 75,642,006 for 8999
  // × 8400.
  return chunk_scritti;
}

void Scrivi_Jpeg(const fs::path& f, const Disegno& d) {
  File_Uscita out(f);
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out.get());
  const bool grigio = d.genere == Genere::Grigio;
  c.image_width = static_cast<JDIMENSION>(d.larghezza);
  c.image_height = static_cast<JDIMENSION>(d.altezza);
  // Grey is one component; every other kind is written as three channels taken from Valore.
  c.input_components = grigio ? 1 : 3;
  c.in_color_space = grigio ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  // No chroma subsampling: a block keeps its colour to its edges.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  Ogni_Riga(d, grigio ? 1 : 3, [&](int, const std::vector<uint8_t>& r) {
    // Copied because JSAMPROW is not a pointer to const.
    std::vector<uint8_t> riga(r);
    JSAMPROW p = riga.data();
    jpeg_write_scanlines(&c, &p, 1);
  });
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  out.Chiudi();
}

namespace {

// A 14-byte file header and 40-byte info header give 54 bytes, then 256 four-byte palette entries
// at 8 bits, putting the pixels at 1078.
std::vector<uint8_t> Testa_Bmp(int larghezza, int altezza, int bit, uint64_t stride) {
  const uint32_t voci = bit == 8 ? 256 : 0;
  const uint32_t offset = 54 + 4 * voci;
  std::vector<uint8_t> h;
  auto u16 = [&](uint32_t v) { h.push_back(static_cast<uint8_t>(v)), h.push_back(static_cast<uint8_t>(v >> 8)); };
  auto u32 = [&](uint64_t v) { u16(static_cast<uint32_t>(v & 0xFFFF)), u16(static_cast<uint32_t>(v >> 16 & 0xFFFF)); };
  h.push_back('B');
  h.push_back('M');
  // Sizes past 32 bits are clamped: 65535 × 65535 at 24 bits is 196608 × 65535 bytes, far beyond
  // 0xFFFFFFFF.
  u32(std::min<uint64_t>(offset + stride * altezza, 0xFFFFFFFFu));
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(larghezza));
  // A positive height marks the rows as stored bottom-up.
  u32(static_cast<uint32_t>(altezza));
  u16(1);
  u16(static_cast<uint32_t>(bit));
  u32(0);
  u32(std::min<uint64_t>(stride * altezza, 0xFFFFFFFFu));
  // 7874 pixels a metre is 200 per inch (200 / 0.0254), the resolution the TIFF gets.
  u32(7874);
  u32(7874);
  u32(voci);
  u32(0);
  for (uint32_t i = 0; i < voci; ++i) {
    const img::Colore c = Disegno::Voce(static_cast<int>(i));
    // Palette entries are stored blue, green, red and a zero byte.
    h.insert(h.end(), {c.b, c.g, c.r, 0});
  }
  return h;
}

}  // namespace

void Scrivi_Bmp(const fs::path& f, const Disegno& d) {
  if (d.genere != Genere::Rgb && d.genere != Genere::Tavolozza) throw std::invalid_argument("RGB or palette only");
  const int bit = d.genere == Genere::Rgb ? 24 : 8;
  // Rows are padded to 4 bytes: 61 pixels take 184 bytes at 24 bits and 64 at 8.
  const uint64_t stride = (uint64_t(bit) * d.larghezza + 31) / 32 * 4;
  File_Uscita out(f);
  const std::vector<uint8_t> testa = Testa_Bmp(d.larghezza, d.altezza, bit, stride);
  out.Scrivi(testa.data(), testa.size());
  // Bottom-up: the file's first row is the image's last.
  std::vector<uint8_t> riga(stride, 0);
  for (int k = 0; k < d.altezza; ++k) {
    const int y = d.altezza - 1 - k;
    // Walking upward, the first row met of each block is its bottom row, (y + 1) % lato == 0; k ==
    // 0 also covers a bottom block cut short by the height.
    if (k == 0 || (y + 1) % d.lato == 0)
      for (int x = 0; x < d.larghezza; ++x) {
        if (bit == 8) {
          riga[size_t(x)] = d.Valore(x, y);
          continue;
        }
        // Pixels are stored blue first: c = 0 takes channel 2.
        for (int c = 0; c < 3; ++c) riga[size_t(x) * 3 + c] = d.Valore(x, y, 2 - c);
      }
    out.Scrivi(riga.data(), riga.size());
  }
  out.Chiudi();
}

// Only the header is written; truncate extends the file to its full size, leaving the pixel data a
// hole that reads as zero.
int Scrivi_Bmp_Rado(const fs::path& f, int larghezza, int altezza) {
  const uint64_t stride = (uint64_t(24) * larghezza + 31) / 32 * 4;
  const std::vector<uint8_t> testa = Testa_Bmp(larghezza, altezza, 24, stride);
  // The temporary stream is flushed and closed at the end of this statement, before truncate.
  std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(testa.data()),
                                           static_cast<std::streamsize>(testa.size()));
  return ::truncate(f.c_str(), static_cast<off_t>(testa.size() + stride * altezza)) == 0 ? 0 : errno;
}

}  // namespace qod::pdf::prova
