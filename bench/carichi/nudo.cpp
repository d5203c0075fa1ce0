// The bare decode of an image file into memory by its own library alone,
// sharing no code with the program: the reference bench_carichi measures
// the loads against, in a process of its own. Every strip or tile of a TIFF
// file's first image decoded with libtiff, each into its place in one block
// (JPEG data made RGB, as libtiff gives it), every row of a JPEG file with
// libjpeg and of a PNG file with libpng (an interlaced one's passes put in
// place by libpng) into the rows of one block, a BMP file read into one
// block (its pixels are its bytes).
//
//   bench_carichi_nudo FILE   (status 0: decoded whole; 1: the library
//                              refused it)
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool Tiff(const char* file) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(file, "r");
  if (!t) return false;
  uint16_t compr = COMPRESSION_NONE, foto = 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compr);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &foto);
  if (compr == COMPRESSION_JPEG && foto == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  const bool tile = TIFFIsTiled(t);
  const tmsize_t dim = tile ? TIFFTileSize(t) : TIFFStripSize(t);
  const uint32_t n = tile ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  bool ok = dim > 0;
  std::vector<uint8_t> b(ok ? static_cast<size_t>(dim) * n : 0);
  for (uint32_t k = 0; ok && k < n; ++k) {
    uint8_t* d = b.data() + static_cast<size_t>(dim) * k;
    ok = (tile ? TIFFReadEncodedTile(t, k, d, dim) : TIFFReadEncodedStrip(t, k, d, dim)) >= 0;
  }
  TIFFClose(t);
  return ok;
}

struct Errore_Jpeg {
  jpeg_error_mgr base;
  jmp_buf salto;
};

bool Jpeg(FILE* f) {
  jpeg_decompress_struct ci{};
  Errore_Jpeg err{};
  ci.err = jpeg_std_error(&err.base);
  err.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errore_Jpeg*>(c->err)->salto, 1); };
  err.base.output_message = [](j_common_ptr) {};
  std::vector<JSAMPLE> immagine;
  if (setjmp(err.salto)) {
    jpeg_destroy_decompress(&ci);
    return false;
  }
  jpeg_create_decompress(&ci);
  jpeg_stdio_src(&ci, f);
  jpeg_read_header(&ci, TRUE);
  jpeg_start_decompress(&ci);
  const size_t riga = size_t{ci.output_width} * static_cast<size_t>(ci.output_components);
  immagine.resize(riga * ci.output_height);
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW p = immagine.data() + riga * ci.output_scanline;
    jpeg_read_scanlines(&ci, &p, 1);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  return true;
}

bool Png(FILE* f) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> immagine;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const int passate = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t riga = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  immagine.resize(riga * h);
  for (int p = 0; p < passate; ++p)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, immagine.data() + riga * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool Bmp(FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long n = std::ftell(f);
  std::rewind(f);
  if (n < 0) return false;
  std::vector<char> b(static_cast<size_t>(n));
  return std::fread(b.data(), 1, b.size(), f) == b.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  uint8_t testa[4] = {};
  const size_t n = std::fread(testa, 1, sizeof testa, f);
  std::rewind(f);
  bool ok;
  if (n >= 2 && ((testa[0] == 'I' && testa[1] == 'I') || (testa[0] == 'M' && testa[1] == 'M'))) {
    std::fclose(f);
    return Tiff(argv[1]) ? 0 : 1;
  }
  if (n >= 2 && testa[0] == 0xFF && testa[1] == 0xD8) ok = Jpeg(f);
  else if (n >= 4 && std::memcmp(testa, "\x89PNG", 4) == 0) ok = Png(f);
  else ok = Bmp(f);
  std::fclose(f);
  return ok ? 0 : 1;
}
