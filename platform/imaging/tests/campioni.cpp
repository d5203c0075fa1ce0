/*
 * Builds, once per process, a list of small BMP, TIFF, PNG and JPEG files, each paired with the
 * pixels, depth, page count and resolution a reader must report. It also provides file, process
 * and timing helpers for the tests that use them. Bmp assembles BMP bytes by hand, while Tiff, Png
 * and Jpeg drive libtiff, libpng and libjpeg. Pixels come from Motivo_Bit, Motivo_Colore, Liscio
 * or the palette helpers, so each expected image is recomputed from the same functions that wrote
 * it. Costruisci records each file through its aggiungi lambda and Campioni caches the list; a
 * Misura_Lavoro must be made before the work it measures, with Fine called after it.
 */
#include "qod/prova/strumenti.h"
#include "campioni.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>
#include <malloc.h>
#include <sys/resource.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tiffio.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <tuple>

#include "qod/prova/costruzione.h"

namespace qod::img::prova {

namespace fs = std::filesystem;

namespace {

// Size of every sample except pages set otherwise in Tiff; rows end mid-byte, e.g. 37 one-bit
// pixels fill 4 bytes and 5 bits.
constexpr int W = 37, H = 23;

// Appends v low byte first, as little-endian BMP and TIFF fields are stored; only the low 16 bits
// are kept.
void Le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Same for 32 bits: 0x12345678 appends 78 56 34 12.
void Le32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Evaluates f over a w x h grid, top row first and left to right, the order Campione::pixel uses.
std::vector<Colore> Pixel(int w, int h, const std::function<Colore(int, int)>& f) {
  std::vector<Colore> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v.push_back(f(x, y));
  return v;
}

Colore Bn(bool nero) { return nero ? Nero : Bianco; }

// Colour palettes of the indexed samples.
std::vector<Colore> Tavolozza_Prova(int voci) {
  std::vector<Colore> t;
  for (int i = 0; i < voci; ++i)
    t.push_back({static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(255 - i * 11 % 256),
                 static_cast<uint8_t>(i * 90 % 256)});
  return t;
}
// Cycles through all entries: x = 2, y = 5 with 16 entries gives 17 % 16 = 1.
int Indice_Prova(int x, int y, int voci) { return (x + 3 * y) % voci; }

// ---- BMP ------------------------------------------------------------------

struct Bmp_Parametri {
  // Bits per pixel: 1, 4, 8 and 24 have their own packing cases in Bmp, and any other value goes
  // to the 4-bytes-per-pixel branch.
  int bit = 24;
  // True writes a negative height in the 40-byte layout and stores rows top first.
  bool dall_alto = false;
  // Info header size: 12 selects the core layout with 16-bit sizes and 3-byte palette entries; any
  // other value uses the 40-byte fields, zero-padded up to this size.
  int dim_info = 40;
  bool campi = false;        // BI_BITFIELDS with the masks below (R, G, B in bytes 0, 1, 2)
  std::vector<Colore> tav;   // written palette
  // Pixels per metre on both axes; 0 leaves the resolution unset.
  uint32_t ppm = 0;
};

// Returns a whole BMP file of W x H pixels, with valore giving each pixel's palette index or its
// 0xRRGGBB colour. Header, masks, palette and rows follow one another with no gaps, so offset must
// count exactly the bytes before the pixels.
std::vector<uint8_t> Bmp(const Bmp_Parametri& p, const std::function<uint32_t(int, int)>& valore) {
  const int w = W, h = H;
  // Row stride rounded up to 4 bytes: at 24 bits, (37*24+31)/32*4 = 112 bytes for 111 bytes of
  // pixels; at 1 bit, 8 bytes.
  const uint32_t passo = ((w * p.bit + 31) / 32) * 4;
  const uint32_t voci = static_cast<uint32_t>(p.tav.size());
  const uint32_t dim_voce = p.dim_info == 12 ? 3 : 4;
  // With a 40-byte header the three bitfield masks follow it and take 12 more bytes; larger
  // headers hold the masks inside themselves.
  const uint32_t offset = 14 + p.dim_info + voci * dim_voce + (p.campi && p.dim_info == 40 ? 12 : 0);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // File size, then both reserved 16-bit words as one zero, then the pixel offset.
  Le32(b, offset + passo * h);
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, static_cast<uint32_t>(p.dim_info));
  if (p.dim_info == 12) {
    Le16(b, w);
    Le16(b, h);
    Le16(b, 1);
    Le16(b, static_cast<uint32_t>(p.bit));
  } else {
    Le32(b, w);
    Le32(b, static_cast<uint32_t>(p.dall_alto ? -h : h));
    Le16(b, 1);
    Le16(b, static_cast<uint32_t>(p.bit));
    // Compression 3 is BI_BITFIELDS, 0 uncompressed.
    Le32(b, p.campi ? 3 : 0);
    Le32(b, passo * h);
    Le32(b, p.ppm);
    Le32(b, p.ppm);
    Le32(b, 0);
    Le32(b, 0);
    if (p.campi) {
      // Red from byte 0, green from byte 1, blue from byte 2 of each 32-bit pixel, matching the
      // campi branch below; headers of 56 bytes or more also carry an alpha mask for byte 3.
      Le32(b, 0x000000FF);
      Le32(b, 0x0000FF00);
      Le32(b, 0x00FF0000);
      if (p.dim_info >= 56) Le32(b, 0xFF000000);
    }
    while (b.size() < 14u + p.dim_info) b.push_back(0);
  }
  // Entries are stored blue, green, red, plus a zero pad byte except in the core layout.
  for (const auto& c : p.tav) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    if (dim_voce == 4) b.push_back(0);
  }
  for (int k = 0; k < h; ++k) {
    // Bottom-up files store the last image row first, so stored row k holds y = h-1-k.
    const int y = p.dall_alto ? k : h - 1 - k;
    // Zero-filled so padding bytes stay 0 and the |= packing starts from clear bits.
    std::vector<uint8_t> riga(passo, 0);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = valore(x, y);
      switch (p.bit) {
        // Leftmost pixel in the high bit: x = 9 sets 0x40 of byte 1.
        case 1: if (v) riga[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); break;
        // Even x takes the high nibble, odd x the low one; indices must be below 16.
        case 4: riga[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4); break;
        case 8: riga[x] = static_cast<uint8_t>(v); break;
        // 0xRRGGBB is stored as blue, green, red.
        case 24:
          riga[3 * x] = static_cast<uint8_t>(v);
          riga[3 * x + 1] = static_cast<uint8_t>(v >> 8);
          riga[3 * x + 2] = static_cast<uint8_t>(v >> 16);
          break;
        default:
          // Red lands in byte 0 as the masks say, and alpha byte 3 is always 0xFF.
          if (p.campi) {  // R, G, B, A in bytes 0..3
            riga[4 * x] = static_cast<uint8_t>(v >> 16);
            riga[4 * x + 1] = static_cast<uint8_t>(v >> 8);
            riga[4 * x + 2] = static_cast<uint8_t>(v);
            riga[4 * x + 3] = 0xFF;
          } else {
            // Plain 32-bit pixels are blue, green, red, with the fourth byte left 0.
            riga[4 * x] = static_cast<uint8_t>(v);
            riga[4 * x + 1] = static_cast<uint8_t>(v >> 8);
            riga[4 * x + 2] = static_cast<uint8_t>(v >> 16);
          }
      }
    }
    b.insert(b.end(), riga.begin(), riga.end());
  }
  return b;
}

// Packs a colour as 0xRRGGBB, the form Bmp's 24- and 32-bit cases take apart.
uint32_t Rgb_Di(Colore c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

// ---- TIFF -----------------------------------------------------------------

struct Pagina_Tiff {
  int w = W, h = H;
  // Bits per sample, samples per pixel, photometric interpretation and compression, passed to
  // libtiff as they are.
  uint16_t bps = 1, spp = 1, foto = PHOTOMETRIC_MINISWHITE, compr = COMPRESSION_NONE;
  uint16_t ordine = FILLORDER_MSB2LSB, predittore = 0;
  // Written only for CCITT Group 3 pages.
  uint32_t opzioni_g3 = 0;
  bool tile = false;
  // Rows per strip; 0 lets libtiff choose. Unused for tiled pages.
  uint32_t righe_strip = 0;
  std::vector<Colore> tav;
  float dpi = 0;
  uint16_t extra = 0;  // one alpha sample
  std::function<std::array<uint8_t, 4>(int, int)> campioni;  // samples of one pixel
};

// Writes the pages through libtiff into a temporary file, one directory per page, reads it back
// and removes the folder. Mode "wl" asks libtiff for little-endian byte order, "wb" for
// big-endian.
std::vector<uint8_t> Tiff(const std::vector<Pagina_Tiff>& pagine, const char* modo = "wl") {
  const fs::path cartella = qod::prova::Cartella_Temporanea() / ("qod_campioni_" + std::to_string(getpid()));
  fs::create_directories(cartella);
  const fs::path p = cartella / "t.tif";
  TIFF* t = TIFFOpen(p.c_str(), modo);
  if (!t) throw std::runtime_error("TIFFOpen");
  for (const auto& g : pagine) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(g.w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(g.h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, g.bps);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, g.spp);
    // Samples interleaved per pixel, the layout riga_di produces.
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, g.compr);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, g.foto);
    TIFFSetField(t, TIFFTAG_FILLORDER, g.ordine);
    if (g.compr == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, g.opzioni_g3);
    if (g.predittore) TIFFSetField(t, TIFFTAG_PREDICTOR, g.predittore);
    if (g.extra) {
      uint16_t tipo = EXTRASAMPLE_UNASSALPHA;
      // One extra sample declared as unassociated alpha, for four-sample RGBA pages.
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t{1}, &tipo);
    }
    if (g.compr == COMPRESSION_JPEG) {
      TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
      // libtiff takes RGB rows and converts them to YCbCr itself while compressing.
      if (g.foto == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (!g.tav.empty()) {
      // The colormap has 2^bps entries per channel; entries past the given palette stay 0, and
      // palette entries past 2^bps are dropped.
      const size_t n = size_t{1} << g.bps;
      std::vector<uint16_t> r(n), gg(n), b(n);
      for (size_t i = 0; i < n && i < g.tav.size(); ++i) {
        // Widens 8 bits to 16 by 257, so 255 maps to 65535.
        r[i] = g.tav[i].r * 257;
        gg[i] = g.tav[i].g * 257;
        b[i] = g.tav[i].b * 257;
      }
      TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), gg.data(), b.data());
    }
    if (g.dpi > 0) {
      TIFFSetField(t, TIFFTAG_XRESOLUTION, g.dpi);
      TIFFSetField(t, TIFFTAG_YRESOLUTION, g.dpi);
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    const int campioni = g.spp;
    auto riga_di = [&](int y, int x0, int n, std::vector<uint8_t>& out) {
      // Packs n pixels from column x0 of row y, most significant bit first; bytes round up, so 37
      // one-bit samples need 5 bytes.
      const size_t bytes = (size_t(n) * g.bps * campioni + 7) / 8;
      out.assign(bytes, 0);
      for (int x = 0; x < n; ++x) {
        const auto s = g.campioni(x0 + x, y);
        for (int c = 0; c < campioni; ++c) {
          const size_t bitpos = (size_t(x) * campioni + c) * g.bps;
          // At 4 bits a sample at an even bit position fills the high nibble; at 1 bit any nonzero
          // sample sets its bit.
          if (g.bps == 8) out[bitpos / 8] = s[c];
          else if (g.bps == 4) out[bitpos / 8] |= static_cast<uint8_t>(bitpos % 8 ? s[c] : s[c] << 4);
          else if (s[c]) out[bitpos / 8] |= static_cast<uint8_t>(0x80 >> (bitpos % 8));
        }
      }
    };
    std::vector<uint8_t> riga;
    if (g.tile) {
      // 16 x 16 tiles: a 37 x 23 page needs 3 x 2 tiles, the right and bottom ones reaching past
      // the image.
      TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t{16});
      TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t{16});
      std::vector<uint8_t> tile(TIFFTileSize(t), 0);
      const size_t riga_tile = TIFFTileRowSize(t);
      for (int ty = 0; ty < g.h; ty += 16)
        for (int tx = 0; tx < g.w; tx += 16) {
          // Cleared for every tile so the parts past the image edge are written as zeros.
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = 0; y < 16 && ty + y < g.h; ++y) {
            // Edge tiles take only the columns left, e.g. 37 - 32 = 5 at tx = 32.
            riga_di(ty + y, tx, std::min(16, g.w - tx), riga);
            std::memcpy(tile.data() + y * riga_tile, riga.data(), riga.size());
          }
          TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
        }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, g.righe_strip ? g.righe_strip : TIFFDefaultStripSize(t, 0));
      for (int y = 0; y < g.h; ++y) {
        riga_di(y, 0, g.w, riga);
        if (TIFFWriteScanline(t, riga.data(), y, 0) < 0) throw std::runtime_error("TIFFWriteScanline");
      }
    }
    // Ends this page's directory; the next page's fields go into a new one.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  // Read only after TIFFClose has flushed the file; removal errors are ignored through ec.
  auto dati = Leggi_Byte(p);
  std::error_code ec;
  fs::remove_all(cartella, ec);
  return dati;
}

// A bilevel page: sample 1 is black for min-is-white, white for min-is-black.
Pagina_Tiff Bilivello(uint16_t compr, uint16_t foto = PHOTOMETRIC_MINISWHITE) {
  Pagina_Tiff g;
  g.compr = compr;
  g.foto = foto;
  // The sample is 1 exactly when the pixel is black under min-is-white or white under
  // min-is-black, so both interpretations decode to bn.
  g.campioni = [foto](int x, int y) {
    const bool nero = Motivo_Bit(x, y);
    return std::array<uint8_t, 4>{static_cast<uint8_t>((foto == PHOTOMETRIC_MINISWHITE) == nero ? 1 : 0)};
  };
  return g;
}

// An 8-bit RGB page of Motivo_Colore; callers change its fields afterwards for tiles, alpha or
// JPEG.
Pagina_Tiff Rgb(uint16_t compr) {
  Pagina_Tiff g;
  g.bps = 8;
  g.spp = 3;
  g.foto = PHOTOMETRIC_RGB;
  g.compr = compr;
  g.campioni = [](int x, int y) {
    const Colore c = Motivo_Colore(x, y);
    return std::array<uint8_t, 4>{c.r, c.g, c.b, 0};
  };
  return g;
}

// A smooth gradient for lossy formats: over 37 x 23, red runs 0 to 216 and green 0 to 242 with no
// wrap-around, while blue stays at 128.
Colore Liscio(int x, int y) { return {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 11), 128}; }

// ---- PNG ------------------------------------------------------------------

void Png_Scrivi_Vettore(png_structp png, png_bytep d, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), d, d + n);
}
// Flushing has nothing to do for an in-memory vector.
void Png_Svuota(png_structp) {}

// Encodes a W x H PNG of colour type tipo and depth prof in memory; campioni gives up to four
// samples per pixel, already within prof bits, or palette indices for palette images.
std::vector<uint8_t> Png(int tipo, int prof, const std::function<std::array<uint16_t, 4>(int, int)>& campioni,
                         const std::vector<Colore>& tav = {}, bool interlacciato = false, bool trns = false) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point, which then throws.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png");
  png_set_write_fn(png, &out, Png_Scrivi_Vettore, Png_Svuota);
  png_set_IHDR(png, info, W, H, prof, tipo, interlacciato ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (const auto& c : tav) pal.push_back({c.r, c.g, c.b});
  if (tipo == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  if (trns) {
    png_byte a[1] = {0};
    png_color_16 g{};
    // Palette images make entry 0 fully transparent; other types mark the all-zero colour
    // transparent.
    if (tipo == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, a, 1, nullptr);
    else png_set_tRNS(png, info, nullptr, 0, &g);
  }
  png_write_info(png, info);
  const int canali = tipo == PNG_COLOR_TYPE_RGB ? 3 : tipo == PNG_COLOR_TYPE_RGBA ? 4 : tipo == PNG_COLOR_TYPE_GA ? 2 : 1;
  // Row bytes round up: at 2 bits, 37 grey pixels take (74+7)/8 = 10 bytes.
  const size_t byte_riga = (size_t(W) * canali * prof + 7) / 8;
  std::vector<std::vector<uint8_t>> righe(H, std::vector<uint8_t>(byte_riga, 0));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const auto s = campioni(x, y);
      for (int c = 0; c < canali; ++c) {
        const size_t bitpos = (size_t(x) * canali + c) * prof;
        if (prof == 16) {
          // 16-bit samples are written high byte first, as PNG stores them.
          righe[y][bitpos / 8] = static_cast<uint8_t>(s[c] >> 8);
          righe[y][bitpos / 8 + 1] = static_cast<uint8_t>(s[c]);
        } else if (prof == 8) {
          righe[y][bitpos / 8] = static_cast<uint8_t>(s[c]);
        } else {
          // Sub-byte samples fill from the high bits: at prof 2, x = 1 has bitpos 2 and shifts
          // left 4.
          righe[y][bitpos / 8] |= static_cast<uint8_t>(s[c] << (8 - prof - bitpos % 8));
        }
      }
    }
  std::vector<png_bytep> p;
  for (auto& r : righe) p.push_back(r.data());
  // Given full rows, png_write_image runs the Adam7 passes itself when interlacing is set.
  png_write_image(png, p.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG -----------------------------------------------------------------

std::vector<uint8_t> Jpeg(J_COLOR_SPACE spazio, bool progressivo, int dpi = 0) {
  // Encodes Liscio as a W x H JPEG at quality 95 in the given colour space, into a buffer that
  // libjpeg allocates.
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  // libjpeg allocates buf and sets n; both are read only after jpeg_finish_compress.
  jpeg_mem_dest(&ci, &buf, &n);
  ci.image_width = W;
  ci.image_height = H;
  ci.input_components = spazio == JCS_GRAYSCALE ? 1 : spazio == JCS_CMYK ? 4 : 3;
  ci.in_color_space = spazio;
  // The defaults depend on in_color_space, so it must be set first.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 95, TRUE);
  if (progressivo) jpeg_simple_progression(&ci);
  if (dpi) {
    // Unit 1 means dots per inch.
    ci.density_unit = 1;
    ci.X_density = ci.Y_density = static_cast<UINT16>(dpi);
  }
  jpeg_start_compress(&ci, TRUE);
  // Sized for the widest case, four CMYK bytes per pixel.
  std::vector<uint8_t> riga(W * 4);
  while (ci.next_scanline < ci.image_height) {
    const int y = static_cast<int>(ci.next_scanline);
    for (int x = 0; x < W; ++x) {
      const Colore c = Liscio(x, y);
      // Grey takes the colour's luminance; CMYK stores red, green and blue as the first three
      // components, with the fourth at 255.
      if (spazio == JCS_GRAYSCALE) riga[x] = static_cast<uint8_t>(c.Luminanza());
      else if (spazio == JCS_CMYK) { riga[4 * x] = c.r; riga[4 * x + 1] = c.g; riga[4 * x + 2] = c.b; riga[4 * x + 3] = 255; }
      else { riga[3 * x] = c.r; riga[3 * x + 1] = c.g; riga[3 * x + 2] = c.b; }
    }
    JSAMPROW r = riga.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  // Copied out, then freed with free, since jpeg_mem_dest allocates with malloc.
  std::vector<uint8_t> v(buf, buf + n);
  free(buf);
  return v;
}

// ---- The list ---------------------------------------------------------------

std::vector<Campione> Costruisci() {
  std::vector<Campione> tutti;
  // Records one sample: bit is the depth the loader must report, pixel the expected colours of the
  // first image, toll the per-channel tolerance, immagini the page count and dpi both resolutions.
  auto aggiungi = [&](std::string nome, Formato f, std::vector<uint8_t> dati, int bit, std::vector<Colore> pixel,
                      int toll = 0, int immagini = 1, int dpi = 0) {
    Campione c;
    c.nome = std::move(nome);
    c.formato = f;
    c.dati = std::move(dati);
    c.larghezza = W;
    c.altezza = H;
    c.bit = bit;
    c.pixel = std::move(pixel);
    c.tolleranza = toll;
    c.immagini = immagini;
    c.dpi_x = c.dpi_y = dpi;
    tutti.push_back(std::move(c));
  };
  // Expected pixels shared by every bilevel sample and every exact colour sample.
  const auto bn = Pixel(W, H, [](int x, int y) { return Bn(Motivo_Bit(x, y)); });
  const auto colori = Pixel(W, H, Motivo_Colore);

  // BMP
  {
    Bmp_Parametri p;
    p.bit = 1;
    // Index 0 is black, so black pattern pixels are written as 0.
    p.tav = {Nero, Bianco};
    // 7874 pixels per metre is the 200 dpi expected back (7874 x 0.0254 = 200).
    p.ppm = 7874;
    aggiungi("bmp1", Formato::BMP, Bmp(p, [](int x, int y) { return Motivo_Bit(x, y) ? 0u : 1u; }), 1, bn, 0, 1, 200);
    p.dall_alto = true;
    // Top-down, with both the palette and the indices inverted, so the decoded pixels still equal
    // bn.
    p.tav = {Bianco, Nero};  // the palette the other way round
    p.ppm = 0;
    aggiungi("bmp1_alto_inverso", Formato::BMP, Bmp(p, [](int x, int y) { return Motivo_Bit(x, y) ? 1u : 0u; }), 1, bn);
  }
  for (int bit : {4, 8}) {
    Bmp_Parametri p;
    p.bit = bit;
    // 200 entries leaves the 8-bit palette short of 256.
    const int voci = bit == 4 ? 16 : 200;
    p.tav = Tavolozza_Prova(voci);
    const auto tav = p.tav;
    aggiungi("bmp" + std::to_string(bit), Formato::BMP,
             Bmp(p, [voci](int x, int y) { return static_cast<uint32_t>(Indice_Prova(x, y, voci)); }), bit,
             Pixel(W, H, [&](int x, int y) { return tav[Indice_Prova(x, y, voci)]; }));
  }
  {
    Bmp_Parametri p;
    // 11811 pixels per metre is 300 dpi (11811 x 0.0254 = 299.99).
    p.ppm = 11811;
    aggiungi("bmp24", Formato::BMP, Bmp(p, [](int x, int y) { return Rgb_Di(Motivo_Colore(x, y)); }), 24, colori, 0,
             1, 300);
    p.dall_alto = true;
    p.ppm = 0;
    aggiungi("bmp24_alto", Formato::BMP, Bmp(p, [](int x, int y) { return Rgb_Di(Motivo_Colore(x, y)); }), 24, colori);
    p.dall_alto = false;
    p.dim_info = 12;
    aggiungi("bmp24_core", Formato::BMP, Bmp(p, [](int x, int y) { return Rgb_Di(Motivo_Colore(x, y)); }), 24, colori);
    Bmp_Parametri q;
    q.bit = 32;
    aggiungi("bmp32", Formato::BMP, Bmp(q, [](int x, int y) { return Rgb_Di(Motivo_Colore(x, y)); }), 32, colori);
    q.campi = true;
    // A 124-byte header with the bitfield masks inside it, stored top-down.
    q.dim_info = 124;
    q.dall_alto = true;
    aggiungi("bmp32_v5_campi_alto", Formato::BMP, Bmp(q, [](int x, int y) { return Rgb_Di(Motivo_Colore(x, y)); }),
             32, colori);
  }

  // TIFF
  aggiungi("tif_none_miniswhite", Formato::TIFF, Tiff({Bilivello(COMPRESSION_NONE)}), 1, bn);
  aggiungi("tif_none_minisblack", Formato::TIFF, Tiff({Bilivello(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK)}), 1, bn);
  {
    Pagina_Tiff g = Bilivello(COMPRESSION_CCITTFAX3);
    // Bits within each byte in reversed order; 23 rows per strip put the whole page in one strip.
    g.ordine = FILLORDER_LSB2MSB;
    g.dpi = 204;
    g.righe_strip = 23;
    aggiungi("tif_g3_ordine2", Formato::TIFF, Tiff({g}), 1, bn, 0, 1, 204);
    g.ordine = FILLORDER_MSB2LSB;
    // The same page encoded as 2-D Group 3, back in MSB-first order.
    g.opzioni_g3 = GROUP3OPT_2DENCODING;
    aggiungi("tif_g3_2d", Formato::TIFF, Tiff({g}), 1, bn, 0, 1, 204);
  }
  aggiungi("tif_g4", Formato::TIFF, Tiff({Bilivello(COMPRESSION_CCITTFAX4)}), 1, bn);
  aggiungi("tif_g4_bigendian", Formato::TIFF, Tiff({Bilivello(COMPRESSION_CCITTFAX4)}, "wb"), 1, bn);
  aggiungi("tif_packbits", Formato::TIFF, Tiff({Bilivello(COMPRESSION_PACKBITS)}), 1, bn);
  {
    Pagina_Tiff g;
    g.bps = 8;
    g.foto = PHOTOMETRIC_MINISBLACK;
    g.compr = COMPRESSION_LZW;
    // Horizontal differencing before LZW, over the 8-bit luminance of Motivo_Colore.
    g.predittore = PREDICTOR_HORIZONTAL;
    g.campioni = [](int x, int y) { return std::array<uint8_t, 4>{static_cast<uint8_t>(Motivo_Colore(x, y).Luminanza())}; };
    aggiungi("tif_grigio_lzw", Formato::TIFF, Tiff({g}), 8,
             Pixel(W, H, [](int x, int y) {
               const uint8_t l = static_cast<uint8_t>(Motivo_Colore(x, y).Luminanza());
               return Colore{l, l, l};
             }));
  }
  for (uint16_t bps : {uint16_t{4}, uint16_t{8}}) {
    Pagina_Tiff g;
    g.bps = bps;
    g.foto = PHOTOMETRIC_PALETTE;
    // The palette fills all 16 or 256 slots.
    const int voci = bps == 4 ? 16 : 256;
    g.tav = Tavolozza_Prova(voci);
    g.compr = COMPRESSION_PACKBITS;
    g.campioni = [voci](int x, int y) { return std::array<uint8_t, 4>{static_cast<uint8_t>(Indice_Prova(x, y, voci))}; };
    const auto tav = g.tav;
    aggiungi("tif_tavolozza" + std::to_string(bps), Formato::TIFF, Tiff({g}), bps,
             Pixel(W, H, [&](int x, int y) { return tav[Indice_Prova(x, y, voci)]; }));
  }
  aggiungi("tif_rgb_lzw", Formato::TIFF, Tiff({Rgb(COMPRESSION_LZW)}), 24, colori);
  {
    Pagina_Tiff g = Rgb(COMPRESSION_NONE);
    g.tile = true;
    aggiungi("tif_rgb_tile", Formato::TIFF, Tiff({g}), 24, colori);
    Pagina_Tiff a = Rgb(COMPRESSION_ADOBE_DEFLATE);
    // Four samples with the fourth declared alpha, all opaque, so the expected colours are those
    // of colori.
    a.spp = 4;
    a.extra = 1;
    a.campioni = [](int x, int y) {
      const Colore c = Motivo_Colore(x, y);
      return std::array<uint8_t, 4>{c.r, c.g, c.b, 255};
    };
    aggiungi("tif_rgba_deflate", Formato::TIFF, Tiff({a}), 32, colori);
    Pagina_Tiff j = Rgb(COMPRESSION_JPEG);
    j.foto = PHOTOMETRIC_YCBCR;
    j.righe_strip = 16;
    j.campioni = [](int x, int y) {
      const Colore c = Liscio(x, y);
      return std::array<uint8_t, 4>{c.r, c.g, c.b, 0};
    };
    // Lossy: compared with Liscio at a tolerance of 24 per channel.
    aggiungi("tif_jpeg", Formato::TIFF, Tiff({j}), 24, Pixel(W, H, Liscio), 24);
  }
  {
    // Three pages, a bilevel G4 page, an RGB LZW page and a 20 x 10 grey page; only the first
    // page's pixels are compared.
    Pagina_Tiff p2 = Rgb(COMPRESSION_LZW);
    Pagina_Tiff p3;
    p3.w = 20;
    p3.h = 10;
    p3.bps = 8;
    p3.foto = PHOTOMETRIC_MINISBLACK;
    p3.compr = COMPRESSION_PACKBITS;
    // Grey x*10 + y, at most 19*10 + 9 = 199.
    p3.campioni = [](int x, int y) { return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 10 + y)}; };
    aggiungi("tif_tre_pagine", Formato::TIFF, Tiff({Bilivello(COMPRESSION_CCITTFAX4), p2, p3}), 1, bn, 0, 3);
  }

  // PNG
  auto grigio = [](int prof) {
    // Below 16 bits the value cycles through every level; at 16 bits the step of 997 spreads
    // values over the whole range.
    return [prof](int x, int y) {
      const int massimo = (1 << prof) - 1;
      const int v = prof == 16 ? ((x + y * 3) * 997) % 65536 : (x + y * 3) % (massimo + 1);
      return std::array<uint16_t, 4>{static_cast<uint16_t>(v)};
    };
  };
  auto grigio_atteso = [](int prof) {
    return Pixel(W, H, [prof](int x, int y) {
      const int massimo = (1 << prof) - 1;
      const int v = prof == 16 ? ((x + y * 3) * 997) % 65536 : (x + y * 3) % (massimo + 1);
      // 16-bit samples keep their high byte; lower depths scale to 0..255, so level 2 at 2 bits
      // becomes 2*255/3 = 170.
      const uint8_t g = static_cast<uint8_t>(prof == 16 ? v >> 8 : v * 255 / massimo);
      return Colore{g, g, g};
    });
  };
  // In 1-bit grey, sample 0 is black, so black pattern bits are written as 0.
  aggiungi("png_grigio1", Formato::PNG,
           Png(PNG_COLOR_TYPE_GRAY, 1, [](int x, int y) { return std::array<uint16_t, 4>{uint16_t(Motivo_Bit(x, y) ? 0 : 1)}; }),
           1, bn);
  aggiungi("png_grigio2", Formato::PNG, Png(PNG_COLOR_TYPE_GRAY, 2, grigio(2)), 8, grigio_atteso(2));
  aggiungi("png_grigio4", Formato::PNG, Png(PNG_COLOR_TYPE_GRAY, 4, grigio(4)), 4, grigio_atteso(4));
  aggiungi("png_grigio8_trns", Formato::PNG, Png(PNG_COLOR_TYPE_GRAY, 8, grigio(8), {}, false, true), 8, grigio_atteso(8));
  aggiungi("png_grigio16", Formato::PNG, Png(PNG_COLOR_TYPE_GRAY, 16, grigio(16)), 8, grigio_atteso(16));
  for (int prof : {1, 2, 4, 8}) {
    // The 2-bit palette fills 3 of its 4 slots and the 8-bit one 180 of 256; only the 8-bit image
    // carries tRNS.
    const int voci = prof == 1 ? 2 : prof == 2 ? 3 : prof == 4 ? 16 : 180;
    // At 1 bit the palette is white and a dark red rather than black and white.
    std::vector<Colore> tav = prof == 1 ? std::vector<Colore>{Bianco, {200, 0, 0}} : Tavolozza_Prova(voci);
    const auto campioni = [voci](int x, int y) { return std::array<uint16_t, 4>{uint16_t(Indice_Prova(x, y, voci))}; };
    aggiungi("png_tavolozza" + std::to_string(prof), Formato::PNG,
             Png(PNG_COLOR_TYPE_PALETTE, prof, campioni, tav, false, prof == 8), prof == 2 ? 8 : prof,
             Pixel(W, H, [&](int x, int y) { return tav[Indice_Prova(x, y, voci)]; }));
  }
  const auto rgb = [](int x, int y) {
    const Colore c = Motivo_Colore(x, y);
    // The fourth sample 255 is read only for RGBA, as opaque alpha.
    return std::array<uint16_t, 4>{c.r, c.g, c.b, 255};
  };
  aggiungi("png_rgb8", Formato::PNG, Png(PNG_COLOR_TYPE_RGB, 8, rgb), 24, colori);
  aggiungi("png_rgb8_interlacciato", Formato::PNG, Png(PNG_COLOR_TYPE_RGB, 8, rgb, {}, true), 24, colori);
  aggiungi("png_rgb16", Formato::PNG,
           Png(PNG_COLOR_TYPE_RGB, 16, [](int x, int y) {
             const Colore c = Motivo_Colore(x, y);
             // Widened by 257, so each 16-bit sample's high byte is the expected 8-bit value.
             return std::array<uint16_t, 4>{uint16_t(c.r * 257), uint16_t(c.g * 257), uint16_t(c.b * 257)};
           }),
           24, colori);
  // Grey ramp with alpha 128; the expected colours hold the grey only.
  aggiungi("png_ga8", Formato::PNG,
           Png(PNG_COLOR_TYPE_GA, 8, [](int x, int y) { (void)y; return std::array<uint16_t, 4>{uint16_t((x * 7) % 256), 128}; }),
           32, Pixel(W, H, [](int x, int) { const uint8_t g = uint8_t((x * 7) % 256); return Colore{g, g, g}; }));
  aggiungi("png_rgba8", Formato::PNG, Png(PNG_COLOR_TYPE_RGBA, 8, rgb), 32, colori);
  // Interlaced, at every depth the loader gives: each pass's pixels in
  // their places.
  aggiungi("png_grigio1_interlacciato", Formato::PNG,
           Png(PNG_COLOR_TYPE_GRAY, 1, [](int x, int y) { return std::array<uint16_t, 4>{uint16_t(Motivo_Bit(x, y) ? 0 : 1)}; },
               {}, true),
           1, bn);
  aggiungi("png_grigio2_interlacciato", Formato::PNG, Png(PNG_COLOR_TYPE_GRAY, 2, grigio(2), {}, true), 8, grigio_atteso(2));
  aggiungi("png_grigio4_interlacciato", Formato::PNG, Png(PNG_COLOR_TYPE_GRAY, 4, grigio(4), {}, true), 4, grigio_atteso(4));
  aggiungi("png_grigio16_interlacciato", Formato::PNG, Png(PNG_COLOR_TYPE_GRAY, 16, grigio(16), {}, true), 8,
           grigio_atteso(16));
  {
    const std::vector<Colore> tav = Tavolozza_Prova(16);
    aggiungi("png_tavolozza4_interlacciato", Formato::PNG,
             Png(PNG_COLOR_TYPE_PALETTE, 4, [](int x, int y) { return std::array<uint16_t, 4>{uint16_t(Indice_Prova(x, y, 16))}; },
                 tav, true),
             4, Pixel(W, H, [&](int x, int y) { return tav[Indice_Prova(x, y, 16)]; }));
  }
  aggiungi("png_rgba8_interlacciato", Formato::PNG, Png(PNG_COLOR_TYPE_RGBA, 8, rgb, {}, true), 32, colori);

  // JPEG
  aggiungi("jpg_grigio", Formato::JPEG, Jpeg(JCS_GRAYSCALE, false), 8,
           Pixel(W, H, [](int x, int y) { const uint8_t l = uint8_t(Liscio(x, y).Luminanza()); return Colore{l, l, l}; }),
           24);
  // Lossy at tolerance 24, with 150 dpi written into the header and expected back.
  aggiungi("jpg_rgb", Formato::JPEG, Jpeg(JCS_RGB, false, 150), 24, Pixel(W, H, Liscio), 24, 1, 150);
  aggiungi("jpg_progressivo", Formato::JPEG, Jpeg(JCS_RGB, true), 24, Pixel(W, H, Liscio), 24);
  aggiungi("jpg_cmyk", Formato::JPEG, Jpeg(JCS_CMYK, false), 24, Pixel(W, H, Liscio), 24);
  return tutti;
}

}  // namespace

// Set where x + 2y is a multiple of 5 and on a 4 x 3 block at the top left: (5,0) and (1,2) are
// set, (1,0) is not.
bool Motivo_Bit(int x, int y) { return (x + 2 * y) % 5 == 0 || (x < 4 && y < 3); }

// Each channel wraps at 256: (10, 20) gives (60, 220, 88).
Colore Motivo_Colore(int x, int y) {
  return {static_cast<uint8_t>(x * 6 % 256), static_cast<uint8_t>(y * 11 % 256), static_cast<uint8_t>((x * y * 3) % 256)};
}

// Built on the first call and kept for the process; later calls return the same list.
const std::vector<Campione>& Campioni() {
  static const std::vector<Campione> v = Costruisci();
  return v;
}

// Linear search returning the first sample with that name; an unknown name throws.
const Campione& Campione_Di(const std::string& nome) {
  for (const auto& c : Campioni())
    if (c.nome == nome) return c;
  throw std::runtime_error("no sample " + nome);
}

std::vector<uint8_t> Leggi_Byte(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Truncates an existing file before writing.
void Scrivi_Byte(const fs::path& p, const std::vector<uint8_t>& dati) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
}

// Appends 2>&1 so the shell merges stderr into the captured output.
int Esegui(const std::string& comando, std::string* uscita) { return qod::prova::Esegui(comando + " 2>&1", uscita); }

// Returns the number after the first line that starts with campo, e.g. "VmRSS:   1234 kB" gives
// 1234, since atol skips the spaces and stops at " kB"; -1 if no line matches.
long Memoria_Kb(const char* campo) {
  std::ifstream f("/proc/self/status");
  std::string riga;
  while (std::getline(f, riga))
    if (riga.rfind(campo, 0) == 0) return std::atol(riga.c_str() + std::strlen(campo));
  return -1;
}

// Lays out a little-endian TIFF in the first 4096 bytes: header, first directory at 8, second at
// 1024 and 128 pixel bytes at 2048. It then extends the file with zeros to 1 MiB + 100 MB, the
// region every private tag points into.
void Scrivi_Tiff_Tag_Enormi(const fs::path& f, int tag) {
  constexpr uint64_t kDati = 100'000'000, kRegione = 1 << 20, kDimensione = kRegione + kDati;
  std::vector<uint8_t> testa(4096);
  // Writes v little-endian in n bytes at o; o + n must stay within the 4096-byte head.
  auto metti = [&](uint64_t o, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) testa[o + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Byte order II, magic 42, first directory at offset 8.
  testa[0] = testa[1] = 'I';
  metti(2, 42, 2);
  metti(4, 8, 4);
  auto directory = [&](uint64_t off, uint64_t pixel, int privati, uint64_t prossima) {
    // Width and length 8, 8 bits per sample, compression 1 (none), photometric 1 (min-is-black),
    // strip offset pixel, 1 sample, 8 rows per strip and 64 strip bytes; types 3 and 4 are SHORT
    // and LONG.
    std::vector<std::array<uint64_t, 4>> voci = {{256, 4, 1, 8},   {257, 4, 1, 8},  {258, 3, 1, 8}, {259, 3, 1, 1},
                                                 {262, 3, 1, 1},   {273, 4, 1, pixel}, {277, 3, 1, 1}, {278, 4, 1, 8},
                                                 {279, 4, 1, 64}};
    // Tag 65100 + k, type 7 (undefined bytes), 100,000,000 bytes at offset 1 MiB.
    for (int k = 0; k < privati; ++k) voci.push_back({65100u + k, 7, kDati, kRegione});
    // Entry count, then 12-byte entries, then the next directory's offset; the first directory
    // must end before 1024, so 2 + 12*(9 + tag) + 4 must not pass 1016.
    metti(off, voci.size(), 2);
    for (size_t i = 0; i < voci.size(); ++i) {
      metti(off + 2 + 12 * i, voci[i][0], 2);
      metti(off + 4 + 12 * i, voci[i][1], 2);
      metti(off + 6 + 12 * i, voci[i][2], 4);
      // Values go in as 4 little-endian bytes, so a SHORT value fills the field's first two bytes,
      // as TIFF places it.
      metti(off + 10 + 12 * i, voci[i][3], 4);
    }
    metti(off + 2 + 12 * voci.size(), prossima, 4);
  };
  // Page 1 reads its 64 pixels at 2048, page 2 at 2112.
  directory(8, 2048, tag, 1024);
  directory(1024, 2112, 0, 0);
  // Odd bytes 1, 3, ..., 255, so neither page is all zeros.
  for (int i = 0; i < 128; ++i) testa[2048 + i] = static_cast<uint8_t>(i * 2 + 1);
  std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(testa.data()), static_cast<std::streamsize>(testa.size()));
  fs::resize_file(f, kDimensione);
}

// 64-bit FNV-1a over the file in 1 MiB reads: each byte is xored in, then the hash is multiplied
// by the FNV prime.
uint64_t Impronta(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::vector<char> buf(1 << 20);
  uint64_t h = 1469598103934665603ull;
  // Also runs for the final short read, which fails the stream but leaves gcount() above 0.
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ static_cast<uint8_t>(buf[i])) * 1099511628211ull;
  }
  return h;
}

bool Azzera_Picco() {
  // What the test freed before goes back to the system first: a load that
  // reused it would not raise the peak.
  malloc_trim(0);
  // True only if the write and the flush both succeeded.
  return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
}

namespace {

// 2 s and 500000 us give 2.5.
double Secondi(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The process's time in its own code and in all.
std::pair<double, double> Tempi() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  // First user time, then user plus system time.
  return {Secondi(r.ru_utime), Secondi(r.ru_utime) + Secondi(r.ru_stime)};
}

}  // namespace

// picco_ is declared before prima_, so the peak is reset before resident memory is read; the clock
// starts last, after the time readings.
Misura_Lavoro::Misura_Lavoro() : picco_(Azzera_Picco()), prima_(Memoria_Kb("VmRSS:")) {
  std::tie(utente_, processore_) = Tempi();
  t0_ = std::chrono::steady_clock::now();
}

Misura_Lavoro::Esito Misura_Lavoro::Fine() const {
  const auto [utente, processore] = Tempi();
  const double orologio = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  // kb_oltre is VmHWM now minus the resident figure taken at construction.
  return {picco_, prima_, Memoria_Kb("VmHWM:") - prima_, utente - utente_, processore - processore_, orologio};
}

// With quieto 0.5 the limits are 5 s user, 10 s total processor and 30 s on the clock, each five
// times larger under AddressSanitizer; reaching a limit counts as going over.
std::string Fuori_Tempo(const Misura_Lavoro::Esito& m, double quieto) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kVolte = 5;
#else
  constexpr double kVolte = 1;
#endif
  std::string fuori;
  auto oltre = [&fuori](double s, double massimo, const char* cosa) {
    if (s >= massimo) fuori += std::to_string(s) + " s " + cosa + " (at most " + std::to_string(massimo) + ") ";
  };
  oltre(m.utente, 10 * quieto * kVolte, "of the processor in the program");
  oltre(m.processore, 20 * quieto * kVolte, "of the processor");
  oltre(m.orologio, 60 * quieto * kVolte, "on the clock");
  return fuori;
}

std::string Fuori_Lavoro(const Lavoro_Caricamento& l, bool caricata) {
  auto n = [](uint64_t v) { return std::to_string(v); };
  // A load that succeeded fails if the loader flagged going over or counted past limite: with
  // limite 1000, fatto 1001 fails.
  if (caricata && (l.oltre || l.fatto > l.limite))
    return "loaded with " + n(l.fatto) + " units of work, past its bound of " + n(l.limite);
  // Any load may overshoot by at most one step: limite 1000 with passo_massimo 64 allows 1064 but
  // not 1065.
  if (l.fatto > l.limite + l.passo_massimo)
    return "went on past its bound: " + n(l.fatto) + " units of work, bound " + n(l.limite) + ", largest step " +
           n(l.passo_massimo);
  return "";
}

}  // namespace qod::img::prova
