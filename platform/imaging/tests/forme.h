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

// ---- Files whose work once had no bound --------------------------------------------

// The grey of the small JPEG streams below at (x, y) of their 16 x 16
// image (a soft pattern, so that lossy coding keeps it near).
uint8_t Grigio_Jpeg(int x, int y);

// A 16 x 16 grey progressive JPEG stream (Huffman coded) of Grigio_Jpeg in
// `scansioni` scans (up to 694): the DC scan, then each AC coefficient in a
// scan of its own and its refinements.
std::vector<uint8_t> Jpeg_Molte_Scansioni(int scansioni);

// A lato x lato grey JPEG TIFF in tassello x tassello tiles whose offsets
// all point at one 16 x 16 stream of `scansioni` scans (Jpeg_Molte_Scansioni):
// every tile shows Grigio_Jpeg.
int Tiff_Jpeg_Tasselli_Uguali(const fs::path& f, uint32_t lato, uint32_t tassello, int scansioni);

// An 8 x h grey JPEG TIFF of one row a strip, every strip pointing at one
// 8 x 1 stream of Grigio_Jpeg's first row. With tables > 0 the stream is
// abbreviated and its tables lie in the JPEGTables tag, its quantisation
// table given `tavole` times over; with 0 the stream holds its own.
int Tiff_Jpeg_Strisce_Uguali(const fs::path& f, uint32_t h, int tavole);

// A 16 x 16 grey JPEG TIFF whose one tile is 65536 x 65536 and holds a
// baseline JPEG of lato x lato (up to 65500) of grey 128, coded in two bits
// a block (a sparse file: its data are zeros).
int Tiff_Jpeg_Tassello_Enorme(const fs::path& f, uint32_t lato);

// A lato x lato grey progressive JPEG of grey 128, arithmetic coded, of its
// DC scan and `scansioni` AC scans with nothing in them (each coefficient in
// scans of its own, then refined), a restart marker every row of blocks.
int Jpeg_Scansioni_Vuote(const fs::path& f, uint32_t lato, int scansioni);

// A w x h 1-bit grey PNG, interlaced (Adam7) or not, of Bit_Quadri.
int Png_1bit(const fs::path& f, uint32_t w, uint32_t h, bool interlacciata);
// White in squares of 1000 pixels, as a chessboard: whether (x, y) is.
bool Bit_Quadri(uint32_t x, uint32_t y);

// A lato x lato min-is-white G4 TIFF in one strip of alternating pixels,
// black at odd x, every row the same (its data a run of 0xFF bytes).
int Tiff_G4_Alternato(const fs::path& f, uint32_t lato);

// A w x h 24-bit BMP of Colore_Casuale, as incompressible as noise.
int Bmp_Casuale(const fs::path& f, int w, int h);
Colore Colore_Casuale(int x, int y);

// An 8 x 8 JPEG after n empty comment markers (4 bytes each).
int Jpeg_Dopo_Segni_Vuoti(const fs::path& f, uint64_t n);

// A zlib stream of `vuoti` empty Deflate blocks that each bring code tables
// of their own (12 bytes a block, nothing made), then `dati` in stored
// blocks.
std::vector<uint8_t> Zlib_Dopo_Blocchi_Vuoti(uint64_t vuoti, const std::vector<uint8_t>& dati);
// A lato x lato 1-bit min-is-white Deflate TIFF in tassello x tassello
// tiles whose offsets all point at one stream of 1 MiB: empty blocks, then
// a white tile.
int Tiff_Deflate_Tasselli_Su_Blocchi_Vuoti(const fs::path& f, uint32_t lato, uint32_t tassello);
// A w x h grey Deflate TIFF in one strip whose stream holds `vuoti` empty
// blocks before its rows (of Grigio_Grande).
int Tiff_Deflate_Dopo_Blocchi_Vuoti(const fs::path& f, uint32_t w, uint32_t h, uint64_t vuoti);
// A w x h grey Deflate TIFF of one row a strip, every strip pointing at one
// stream of 1 MiB: empty blocks that each bring code tables of their own,
// then a row.
int Tiff_Strisce_Su_Blocchi_Vuoti(const fs::path& f, uint32_t w, uint32_t h);
// A 1728 x h G3 TIFF of one row a strip, every strip pointing at 1 MiB of
// bits that hold no end of line, then a white row.
int Tiff_G3_Senza_Righe(const fs::path& f, uint32_t h);
// A lato x lato grey PNG whose image data holds `vuoti` empty blocks before
// its rows (of Grigio_Grande).
int Png_Dopo_Blocchi_Vuoti(const fs::path& f, uint32_t lato, uint64_t vuoti);

// A w x h baseline grey JPEG stream of Grigio_Grande, with a restart marker
// every `riavvio` blocks (0: none), arithmetic coded or not; with
// `bianca_sotto` its lower half white.
std::vector<uint8_t> Jpeg_Grigio(uint32_t w, uint32_t h, int riavvio = 0, bool aritmetica = false,
                                 bool bianca_sotto = false);
// A TIFF of one grey image of old-style JPEG data (JPEGInterchangeFormat):
// the stream given, whose image is w x h.
int Tiff_Ojpeg(const fs::path& f, uint32_t w, uint32_t h, const std::vector<uint8_t>& jpeg);
// A 32 x 32 YCbCr TIFF of old-style JPEG data (colour ramps) with no
// JPEGInterchangeFormat: each component's quantisation and Huffman tables
// named by JPEGQTables, JPEGDCTables and JPEGACTables, its one strip the
// scan's data alone; with `altri`, before those tags private tags of 64 KiB
// each numbered under them, 1 MiB of them in all.
int Tiff_Ojpeg_Tavole_Con_Tag(const fs::path& f, bool altri);
// The stream with n empty APP1 markers (4 bytes each) after its start.
std::vector<uint8_t> Jpeg_Con_Segni_Vuoti(const std::vector<uint8_t>& jpeg, uint64_t n);
// A lato x lato JPEG TIFF in tassello x tassello tiles, written by libtiff:
// grey (Grigio_Grande), or YCbCr subsampled 2 x 2 (Motivo_Grande).
int Tiff_Jpeg_In_Tasselli(const fs::path& f, uint32_t lato, uint32_t tassello, bool colore);
// A 1 x 1 grey TIFF whose directory holds `tag` private tags of one value.
int Tiff_Con_Tag_Privati(const fs::path& f, int tag);

// ---- Damaged files ------------------------------------------------------------------

// The JPEG stream given, its first scan's data ended after `byte` bytes,
// closed by its end marker or not.
std::vector<uint8_t> Scansione_Tagliata(std::vector<uint8_t> jpeg, size_t byte, bool fine);

// A lato x lato baseline colour JPEG whose scan data ends after `byte`
// bytes, closed by its end marker.
int Jpeg_Scansione_Tagliata(const fs::path& f, int lato, size_t byte);
// A w x h min-is-white G4 TIFF in one strip that holds only its first
// `righe` rows (its end of data code dropped).
int Tiff_G4_Tagliato(const fs::path& f, uint32_t w, uint32_t h, uint32_t righe);

// A 4 x 4 uncompressed YCbCr TIFF (subsampling 1 x 1) with a
// ReferenceBlackWhite of its own, and, with `altri`, before it private tags
// of 64 KiB each numbered under it, 1 MiB and more of them in all.
int Tiff_YCbCr_Con_Tag(const fs::path& f, bool altri);
// The same of a 4 x 4 CIELab image with a WhitePoint of its own (the
// private tags numbered under it too).
int Tiff_Lab_Con_Tag(const fs::path& f, bool altri);
// A 64 x 64 grey JPEG strip (Jpeg_Grigio) without its end marker: every
// row is there.
int Tiff_Jpeg_Senza_Fine(const fs::path& f);
// Whether (x, y) of Bmp_Grande holds Motivo_Grande (else black).
bool Bmp_Grande_Motivo(int y, int h);

}  // namespace qod::img::prova
