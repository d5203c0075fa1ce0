// Image files of the shapes that once took a load past its memory bound,
// written at test time (sparse where the shape allows: the zeros of a hole
// cost neither disk nor time), for the tests of every road that loads
// images and for the fuzz targets' seeds. Each writer returns 0, or the
// errno of a failure (EFBIG or EINVAL: the file system takes no file of that
// size).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qod/imaging/immagine.h"

namespace qod::img::prova {

namespace fs = std::filesystem;

// ---- TIFF files of a few bytes in any size ------------------------------------

// An entry of a directory: the value itself when it fits, else where its
// data lies.
struct Voce_Tiff {
  uint16_t tag, tipo;
  uint64_t conto, valore;
};
inline constexpr uint16_t kShort = 3, kLong = 4, kLong8 = 16;

// A little-endian TIFF (classic or big) of `dimensione` bytes holding only
// its header, one directory and the bytes given.
struct File_Rado {
  bool grande = false;
  uint64_t dimensione = 0, directory = 8, prossima = 0;
  std::vector<Voce_Tiff> voci;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> dati;  // offset, bytes
};

void Metti(std::vector<uint8_t>& b, uint64_t v, int byte);
std::vector<uint8_t> Valori(const std::vector<uint64_t>& v, int byte);
// The bytes of a directory (its entries sorted), linked to `prossima`.
std::vector<uint8_t> Directory(std::vector<Voce_Tiff> voci, bool grande, uint64_t prossima = 0);
// Writes the file with ftruncate and pwrite.
int Scrivi_Rado(const fs::path& p, File_Rado f);
// The entries of a w x h image of one sample per pixel, min-is-black,
// `righe` rows per strip.
std::vector<Voce_Tiff> Immagine_Tiff(uint64_t w, uint64_t h, uint16_t bit, uint16_t compressione, uint64_t righe);

// A w x h image of `campioni` 8-bit samples (RGB for 3) in one strip at 4096
// of the compression given, whose data is the bytes given: what a decoder
// sets up for the size claimed comes before any of them is read.
File_Rado Striscia_Compressa(uint64_t w, uint64_t h, uint16_t campioni, uint16_t compressione,
                             std::vector<uint8_t> dati);
// n zero bytes deflated (a zlib stream).
std::vector<uint8_t> Zlib_Di_Zeri(uint64_t n);

// An 8 x h image of `piani` separate planes, one row a strip: h x piani
// strips, their arrays stored as 4-byte values (holding nothing).
File_Rado Molte_Strisce(uint64_t h, uint16_t piani);
// The same, every strip the one byte 0x5A at 4096, stored with its bits the
// other way round (FillOrder 2).
File_Rado Strisce_Girate_Su_Un_Byte(uint64_t h, uint16_t piani);

// ---- Files written through the libraries ------------------------------------------

// The colours of the patterns the writers below use.
Colore Motivo_Grande(int x, int y);
uint8_t Grigio_Grande(int x, int y);

// A TIFF of one w x h image of the compression given, written by libtiff
// (NeXT and ThunderScan strips, which libtiff does not write, coded here):
// 1 bit for the CCITT codes and JBIG, 4 bits of grey for ThunderScan, 2 for
// NeXT, a LogL image for SGILog, RGB for JPEG and WebP, 8 bits of grey for
// the others; the pattern Grigio_Grande (Motivo_Grande in colour, black
// where Grigio_Grande is under 128 in 1 bit). False when libtiff cannot
// write it.
bool Tiff_Compresso(const fs::path& f, uint16_t compressione, int w, int h);

// A TIFF of one w x h YCbCr image in one progressive JPEG strip (subsampled
// 2 x 2, the tables in the strip), Motivo_Grande.
int Tiff_Jpeg_Progressivo(const fs::path& f, int w, int h);

// A JPEG stream of w x h Motivo_Grande (progressive or baseline, colour).
std::vector<uint8_t> Jpeg_In_Memoria(int w, int h, bool progressivo);

// A JPEG of w x h Motivo_Grande (progressive or baseline, colour), after
// `com` bytes of comment markers (their contents holes).
int Jpeg_Dopo_Commenti(const fs::path& f, int w, int h, bool progressivo, uint64_t com);
// The same with only the markers of a progressive stream up to its first
// scan, and a scan of a few bytes: what a decoder sets up for the size is
// all there is of it.
int Jpeg_Progressivo_Finto(const fs::path& f, int w, int h, uint64_t com);

// A 1 x 1 grey PNG with one ancillary chunk of `byte` bytes of the type
// given (sPLT, eXIf...) before its image data: the bytes of `inizio`, and a
// hole.
int Png_Con_Pezzo(const fs::path& f, const char* tipo, uint64_t byte, const std::vector<uint8_t>& inizio = {});
// A 1 x 1 grey PNG with `pezzi` zTXt chunks before its image data, each a
// text that inflates to `gonfiato` bytes.
int Png_Con_Testi(const fs::path& f, int pezzi, uint64_t gonfiato);
// A w x h grey PNG of Grigio_Grande, its data stored (deflate blocks kept as
// they are: the file as long as the image), in IDAT chunks of `pezzo` bytes.
int Png_Memorizzato(const fs::path& f, int w, int h, uint64_t pezzo);

// A w x h 24-bit BMP of zeros but its first and last rows, Motivo_Grande.
int Bmp_Grande(const fs::path& f, int w, int h);
// Whether (x, y) of Bmp_Grande holds Motivo_Grande (else black).
bool Bmp_Grande_Motivo(int y, int h);

}  // namespace qod::img::prova
