// Page image files made at test time for the roads that put a page image
// into a PDF (the PDF writer, the print stage, the viewer's print): large
// images near the memory limits, files whose shape costs a reader time or
// memory (a PNG of one-byte image data chunks, a sparse BMP of absurd
// size), and each TIFF compression libtiff builds. Written directly with
// libtiff, libpng and libjpeg (BMP and the chunked PNG by hand), not through
// the layers under test, each with the pixels a reader must find in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "qod/imaging/immagine.h"

namespace qod::pdf::prova {

enum class Genere { Bianco_Nero, Grigio, Tavolozza, Rgb, Rgba };

// The image a file holds: a pattern of blocks `lato` pixels wide (1: every
// pixel its own), so that a large image is made and checked a block row at
// a time and a reduced rendering still shows every block.
struct Disegno {
  int larghezza = 0, altezza = 0;
  Genere genere = Genere::Rgb;
  int lato = 1;

  // The stored value at (x, y): 0 or 1 (1 white), a grey level, a palette
  // index, or one channel (0 red, 1 green, 2 blue, 3 alpha).
  uint8_t Valore(int x, int y, int canale = 0) const;
  // The colour a reader shows (alpha composited on white).
  img::Colore Colore(int x, int y) const;
  // The palette of Genere::Tavolozza: 256 colours, none of them grey.
  static img::Colore Voce(int indice);
  int Canali() const;
};

struct Opzioni_Tiff {
  int compressione = 1;     // COMPRESSION_*
  int righe_strip = 0;      // 0: one strip
  bool senza_perdita = true;  // WebP lossless
};
void Scrivi_Tiff(const std::filesystem::path& f, const Disegno& d, const Opzioni_Tiff& o = {});

// An uncompressed RGB TIFF of one row a strip, every strip on the same
// bytes (one row of the pattern): a file of a few hundred kilobytes whose
// data, copied as it stands, is the whole image's.
void Scrivi_Tiff_Strisce_Uguali(const std::filesystem::path& f, const Disegno& d);

// With `svuota_ogni_riga` the compressed data is flushed after every row
// (libpng's png_set_flush), each row in an image data chunk of its own.
void Scrivi_Png(const std::filesystem::path& f, const Disegno& d, bool interlacciato = false,
                bool svuota_ogni_riga = false);

// A grey PNG whose compressed data (stored zlib blocks, one a row, so its
// length is known: the image's bytes and 6 a row) is split into chunks of
// one byte each. The number of chunks written.
uint64_t Scrivi_Png_Idat_Minimi(const std::filesystem::path& f, const Disegno& d);

// Quality 95, no chroma subsampling; grey for Genere::Grigio, else colour.
void Scrivi_Jpeg(const std::filesystem::path& f, const Disegno& d);

// A bottom-up BMP: 24 bits, or 8 with the palette for Genere::Tavolozza.
void Scrivi_Bmp(const std::filesystem::path& f, const Disegno& d);
// A 24-bit BMP of that size whose pixel data is a hole in a sparse file:
// 0, or the errno of the failed write (EFBIG where the file system takes
// no file that large).
int Scrivi_Bmp_Rado(const std::filesystem::path& f, int larghezza, int altezza);

}  // namespace qod::pdf::prova
