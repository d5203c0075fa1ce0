// Image files of the shapes that once took a load past its memory bound.
#include "forme.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qod::img::prova {

namespace {

// A file written with pwrite at any offset; the first error is kept.
class Scrittura {
 public:
  // Opens the file for reading and writing, creating or emptying it. If the open fails, errno is
  // kept in errore_ and every later write does nothing, so the caller learns of the failure only
  // through Errore().
  explicit Scrittura(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) errore_ = errno;
  }
  // Flushes any queued bytes before closing, so a writer dropped without a call to Errore() still
  // leaves complete contents; an error at that point is not reported.
  ~Scrittura() {
    Svuota();
    if (fd_ >= 0) ::close(fd_);
  }
  Scrittura(const Scrittura&) = delete;
  Scrittura& operator=(const Scrittura&) = delete;

  // Positional write that ignores fine_ and the queue. A short write with errno 0 counts as EIO.
  // Once an error is held, every write is skipped, so only the first failure is reported.
  void Scrivi(uint64_t off, const void* d, size_t n) {
    if (errore_ || n == 0) return;
    if (::pwrite(fd_, d, n, static_cast<off_t>(off)) != static_cast<ssize_t>(n)) errore_ = errno ? errno : EIO;
  }
  // Sets the file size directly. Bytes inside it that are never written read back as zeros, so a
  // caller can describe a huge file while writing only its few meaningful bytes.
  void Lunghezza(uint64_t n) {
    if (!errore_ && ::ftruncate(fd_, static_cast<off_t>(n)) != 0) errore_ = errno;
  }
  // Appends at the end of what was written in order (a megabyte at a
  // time).
  void Accoda(const void* d, size_t n) {
    const auto* b = static_cast<const uint8_t*>(d);
    coda_.insert(coda_.end(), b, b + n);
    // Flushing at 1 MiB keeps the queue's memory bounded however much is appended.
    if (coda_.size() >= (size_t{1} << 20)) Svuota();
  }
  void Accoda(const std::vector<uint8_t>& d) { Accoda(d.data(), d.size()); }
  // Leaves a hole of n bytes.
  void Salta(uint64_t n) {
    // The queue is flushed first so that the hole comes after the queued bytes, not in front of
    // them.
    Svuota();
    fine_ += n;
  }
  // Flushes first, so the code returned covers every byte appended so far; 0 means no failure.
  int Errore() {
    Svuota();
    return errore_;
  }

 private:
  // Writes the queue at fine_ and advances fine_ by its size. With an empty queue, Scrivi returns
  // at once and fine_ stays put.
  void Svuota() {
    Scrivi(fine_, coda_.data(), coda_.size());
    fine_ += coda_.size();
    coda_.clear();
  }

  int fd_;
  int errore_ = 0;
  // Offset of the next in-order byte: everything appended so far plus every hole skipped.
  uint64_t fine_ = 0;
  std::vector<uint8_t> coda_;
};

// Appends the low `byte` bytes of v, most significant first; for example v=0x1234 with byte=4
// gives 00 00 12 34.
void Metti_Be(std::vector<uint8_t>& b, uint64_t v, int byte) {
  for (int i = byte - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The CRC of n zero bytes after `crc`.
uLong Crc_Zeri(uLong crc, uint64_t n) {
  // Zeros are fed a mebibyte at a time, so each crc32 length fits in uInt and n can be far larger
  // than memory; for example n = 3 MiB + 5 takes four calls.
  static const std::vector<uint8_t> zeri(size_t{1} << 20);
  while (n > 0) {
    const uInt k = static_cast<uInt>(std::min<uint64_t>(n, zeri.size()));
    crc = crc32(crc, zeri.data(), k);
    n -= k;
  }
  return crc;
}

// PNG chunks appended to a file.
class Png_Scritto {
 public:
  explicit Png_Scritto(Scrittura& s) : s_(s) {
    static const uint8_t firma[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    s_.Accoda(firma, 8);
  }
  // Each chunk is a big-endian 4-byte length, the 4-byte type, the data, then a CRC over type and
  // data. For an empty chunk, crc32 is given a one-byte dummy address with length 0 instead of a
  // null pointer.
  void Pezzo(const char* tipo, const uint8_t* d, size_t n) {
    std::vector<uint8_t> b;
    Metti_Be(b, n, 4);
    b.insert(b.end(), tipo, tipo + 4);
    b.insert(b.end(), d, d + n);
    static const uint8_t nulla = 0;
    Metti_Be(b, crc32(crc32(0, reinterpret_cast<const Bytef*>(tipo), 4), n ? d : &nulla, static_cast<uInt>(n)), 4);
    s_.Accoda(b);
  }
  void Pezzo(const char* tipo, const std::vector<uint8_t>& d) { Pezzo(tipo, d.data(), d.size()); }
  // A chunk of n bytes: those of `inizio`, then zeros left as a hole.
  void Pezzo_Vuoto(const char* tipo, uint64_t n, const std::vector<uint8_t>& inizio) {
    // n must be at least inizio.size(), because the hole is their difference. Length, type and
    // inizio are queued, the rest becomes a hole through Salta, and Crc_Zeri computes the CRC over
    // those zeros, so the chunk still checks. For example n=10 with 3 bytes of inizio: 11 bytes
    // queued, 7 skipped, 4 CRC bytes.
    std::vector<uint8_t> b;
    Metti_Be(b, n, 4);
    b.insert(b.end(), tipo, tipo + 4);
    b.insert(b.end(), inizio.begin(), inizio.end());
    s_.Accoda(b);
    s_.Salta(n - inizio.size());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(tipo), 4);
    if (!inizio.empty()) crc = crc32(crc, inizio.data(), static_cast<uInt>(inizio.size()));
    b.clear();
    Metti_Be(b, Crc_Zeri(crc, n - inizio.size()), 4);
    s_.Accoda(b);
  }
  // IHDR data: width and height big-endian, bit depth, colour type, then zero for compression,
  // filter and interlace, 13 bytes in all.
  void Testa(uint32_t w, uint32_t h, uint8_t bit, uint8_t colore) {
    std::vector<uint8_t> d;
    Metti_Be(d, w, 4);
    Metti_Be(d, h, 4);
    d.insert(d.end(), {bit, colore, 0, 0, 0});
    Pezzo("IHDR", d);
  }
  void Fine() { Pezzo("IEND", nullptr, 0); }

 private:
  Scrittura& s_;
};

// The image data of a 1 x 1 grey PNG of value 0x80.
std::vector<uint8_t> Idat_Un_Pixel() {
  // One scanline: filter byte 0, then the pixel. The 64-byte buffer is ample for 2 input bytes,
  // and on return n is the real zlib size, so the vector is trimmed to it.
  const uint8_t riga[2] = {0, 0x80};
  std::vector<uint8_t> z(64);
  uLongf n = z.size();
  compress(z.data(), &n, riga, sizeof riga);
  z.resize(n);
  return z;
}

// Writes a JPEG stream after `com` bytes of comment markers put right after
// its start marker.
int Scrivi_Dopo_Commenti(const fs::path& f, const std::vector<uint8_t>& jpeg, uint64_t com) {
  // The first two bytes of `jpeg`, its start marker, go out first, then the comment segments, then
  // the rest of the stream unchanged.
  Scrittura s(f);
  s.Accoda(jpeg.data(), 2);
  while (com >= 4) {
    // A segment's length field counts its own two bytes but not the marker, so a segment of k
    // bytes carries length k-2, at most 65535. For example com = 70000 gives segments of 65537 and
    // 4463 bytes. A remainder under 4 bytes is not written.
    const uint64_t k = std::min<uint64_t>(com, 65535 + 2);
    const uint8_t m[4] = {0xFF, 0xFE, static_cast<uint8_t>((k - 2) >> 8), static_cast<uint8_t>(k - 2)};
    s.Accoda(m, 4);
    // The comment body is left as a hole, so it reads as zeros without ever being built in memory.
    s.Salta(k - 4);
    com -= k;
  }
  s.Accoda(jpeg.data() + 2, jpeg.size() - 2);
  return s.Errore();
}

// A JPEG stream made by libjpeg: the settings given (`imposta` answers
// whether the tables go with the image), then its rows; with `solo_tavole`
// the tables alone.
template <class Imposta, class Riga>
std::vector<uint8_t> Jpeg_Fatto(uint32_t w, uint32_t h, int componenti, Imposta imposta, Riga riga,
                                bool solo_tavole = false) {
  // jpeg_mem_dest allocates and grows the buffer itself; buf and n are read only after compression
  // has ended.
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  jpeg_mem_dest(&ci, &buf, &n);
  ci.image_width = w;
  ci.image_height = h;
  ci.input_components = componenti;
  ci.in_color_space = componenti == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults derives its defaults from the colour space set just before. `imposta` runs
  // after it, so its settings override the defaults.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 90, TRUE);
  if (solo_tavole) {
    // Writes an abbreviated stream of tables only; `imposta` and `riga` are never called on this
    // path.
    jpeg_write_tables(&ci);
  } else {
    // The answer of `imposta` becomes write_all_tables: false leaves out the tables that the
    // caller marked as suppressed.
    const bool intera = imposta(ci);
    jpeg_start_compress(&ci, intera ? TRUE : FALSE);
    // One row buffer of w pixels times the component count, refilled by `riga` for each scanline
    // index before it is written.
    std::vector<uint8_t> r(size_t{w} * static_cast<size_t>(componenti));
    while (ci.next_scanline < ci.image_height) {
      riga(static_cast<int>(ci.next_scanline), r.data());
      JSAMPROW p = r.data();
      jpeg_write_scanlines(&ci, &p, 1);
    }
    jpeg_finish_compress(&ci);
  }
  // The stream is copied out before the compressor is destroyed, then the library's buffer is
  // released with free.
  std::vector<uint8_t> d(buf, buf + n);
  jpeg_destroy_compress(&ci);
  std::free(buf);
  return d;
}

}  // namespace

// ---- TIFF files of a few bytes in any size ------------------------------------

void Metti(std::vector<uint8_t>& b, uint64_t v, int byte) {
  // Little-endian counterpart of Metti_Be, matching the 'II' byte order of every TIFF written
  // here; for example 0x1234 with byte=2 gives 34 12.
  for (int i = 0; i < byte; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Valori(const std::vector<uint64_t>& v, int byte) {
  std::vector<uint8_t> b;
  for (uint64_t x : v) Metti(b, x, byte);
  return b;
}

// Entries are sorted by tag because TIFF requires ascending order, so callers may add them in any
// order. Classic TIFF uses a 2-byte count and 12-byte entries; `grande` uses 8 and 20. A single
// short lands in the entry's first two bytes, and two shorts packed as a | b << 16 land as a, then
// b.
std::vector<uint8_t> Directory(std::vector<Voce_Tiff> voci, bool grande, uint64_t prossima) {
  std::sort(voci.begin(), voci.end(), [](const Voce_Tiff& a, const Voce_Tiff& b) { return a.tag < b.tag; });
  std::vector<uint8_t> dir;
  Metti(dir, voci.size(), grande ? 8 : 2);
  for (const auto& v : voci) {
    Metti(dir, v.tag, 2);
    Metti(dir, v.tipo, 2);
    Metti(dir, v.conto, grande ? 8 : 4);
    Metti(dir, v.valore, grande ? 8 : 4);
  }
  Metti(dir, prossima, grande ? 8 : 4);
  return dir;
}

// Classic header: 'II' 42 and a 4-byte directory offset. BigTIFF header: 'II' 43, offset size 8,
// two zero bytes, then an 8-byte offset.
int Scrivi_Rado(const fs::path& p, File_Rado f) {
  Scrittura s(p);
  std::vector<uint8_t> testa;
  if (f.grande) {
    testa = {'I', 'I', 43, 0, 8, 0, 0, 0};
    Metti(testa, f.directory, 8);
  } else {
    testa = {'I', 'I', 42, 0};
    Metti(testa, f.directory, 4);
  }
  // Header and directory are placed in front of the caller's pieces. Each piece is written at its
  // own offset, so their order matters only where pieces overlap, and there the later one wins.
  f.dati.insert(f.dati.begin(), {{0, testa}, {f.directory, Directory(f.voci, f.grande, f.prossima)}});
  // The size is set before any write, so every region not named in dati, such as offset arrays
  // left blank, is a hole of zeros.
  s.Lunghezza(f.dimensione);
  for (const auto& [off, b] : f.dati) s.Scrivi(off, b.data(), b.size());
  return s.Errore();
}

// Seven entries in a fixed order that callers index into: [0] width, [1] height, [2] bits per
// sample, [3] compression, [4] photometric, [5] samples per pixel, [6] rows per strip. Directory
// sorts its own copy, so these indexes stay valid.
std::vector<Voce_Tiff> Immagine_Tiff(uint64_t w, uint64_t h, uint16_t bit, uint16_t compressione, uint64_t righe) {
  return {{256, kLong, 1, w},  {257, kLong, 1, h},  {258, kShort, 1, bit}, {259, kShort, 1, compressione},
          {262, kShort, 1, 1}, {277, kShort, 1, 1}, {278, kLong, 1, righe}};
}

File_Rado Striscia_Compressa(uint64_t w, uint64_t h, uint16_t campioni, uint16_t compressione,
                             std::vector<uint8_t> dati) {
  // One strip at 4096 holding `dati`. An empty stream still gets a byte count of 1 and a one-byte
  // tail in the file.
  File_Rado f;
  f.dimensione = 4096 + std::max<size_t>(dati.size(), 1);
  f.voci = Immagine_Tiff(w, h, 8, compressione, h);
  if (campioni == 3) {
    // Three bits-per-sample shorts take 6 bytes, too many for the entry, so the entry points at
    // 512, where the three 8s are written.
    f.voci[2] = {258, kShort, 3, 512};
    f.voci[4].valore = 2;  // RGB
    f.voci[5].valore = 3;
    f.dati.push_back({512, Valori({8, 8, 8}, 2)});
  }
  f.voci.push_back({273, kLong, 1, 4096});
  f.voci.push_back({279, kLong, 1, std::max<size_t>(dati.size(), 1)});
  f.dati.push_back({4096, std::move(dati)});
  return f;
}

File_Rado Molte_Strisce(uint64_t h, uint16_t piani) {
  File_Rado f;
  // n strips, one row each in every one of `piani` planes (planar configuration 2). Both arrays
  // lie in the hole, so every strip reads offset 0 and size 0. For example h=1000 with piani=3
  // gives n=3000, counts at 16096 and a file of 28096 bytes.
  const uint64_t n = h * piani, a = 4096, b = a + 4 * n;
  f.dimensione = b + 4 * n;
  f.voci = Immagine_Tiff(8, h, 1, 1, 1);
  f.voci[5].valore = piani;
  f.voci.push_back({284, kShort, 1, 2});
  f.voci.push_back({273, kLong, n, a});
  f.voci.push_back({279, kLong, n, b});
  return f;
}

File_Rado Strisce_Girate_Su_Un_Byte(uint64_t h, uint16_t piani) {
  File_Rado f;
  // Here the arrays are written: all n offsets are 4096 and all counts 1, so every strip is the
  // one byte 0x5A. Tag 266 (fill order) set to 2 asks for that byte's bits reversed on every read.
  const uint64_t n = h * piani, a = 8192, b = a + 4 * n;
  f.dimensione = b + 4 * n;
  f.voci = Immagine_Tiff(8, h, 1, 1, 1);
  f.voci[5].valore = piani;
  f.voci.push_back({266, kShort, 1, 2});
  f.voci.push_back({284, kShort, 1, 2});
  f.voci.push_back({273, kLong, n, a});
  f.voci.push_back({279, kLong, n, b});
  f.dati.push_back({4096, {0x5A}});
  f.dati.push_back({a, Valori(std::vector<uint64_t>(n, 4096), 4)});
  f.dati.push_back({b, Valori(std::vector<uint64_t>(n, 1), 4)});
  return f;
}

// ---- Files written through the libraries ------------------------------------------

Colore Motivo_Grande(int x, int y) {
  // Channels step every 16 pixels (blue every 32 of x+y), and the casts wrap them mod 256, so the
  // pattern repeats in images wider than 4096.
  return {static_cast<uint8_t>(x / 16), static_cast<uint8_t>(y / 16), static_cast<uint8_t>((x + y) / 32)};
}

// For example (8, 2) gives 3; the value wraps mod 256 once x+2y passes 1023.
uint8_t Grigio_Grande(int x, int y) { return static_cast<uint8_t>((x + 2 * y) / 4); }

// Writes a w x h image with libtiff under the given compression, then reopens it and decodes the
// whole image. It returns true only if every step, the readback included, succeeds. The pixel
// format suits each scheme: bilevel for fax and JBIG, 4 or 2 bits for ThunderScan and NeXT, float
// for the SGI log codings, RGB for JPEG and WebP, 8-bit grey otherwise.
bool Tiff_Compresso(const fs::path& f, uint16_t compressione, int w, int h) {
  TIFF* t = TIFFOpen(f.c_str(), "w");
  if (!t) return false;
  uint16_t bit = 8, campioni = 1, foto = PHOTOMETRIC_MINISBLACK;
  switch (compressione) {
    case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTRLEW: case COMPRESSION_CCITTFAX3: case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JBIG:
      bit = 1;
      foto = PHOTOMETRIC_MINISWHITE;
      break;
    case COMPRESSION_THUNDERSCAN: bit = 4; break;
    case COMPRESSION_NEXT: bit = 2; break;
    case COMPRESSION_SGILOG:
      bit = 32;
      foto = PHOTOMETRIC_LOGL;
      break;
    case COMPRESSION_SGILOG24:
      bit = 32;
      campioni = 3;
      foto = PHOTOMETRIC_LOGLUV;
      break;
    case COMPRESSION_JPEG: case COMPRESSION_WEBP:
      campioni = 3;
      foto = PHOTOMETRIC_RGB;
      break;
    default: break;
  }
  // JBIG in one strip: libtiff's JBIG writer takes whole strips only.
  const uint32_t righe = compressione == COMPRESSION_JBIG ? static_cast<uint32_t>(h) : 16;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bit);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, campioni);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compressione);
  // JPEG is stored as YCbCr with 2x2 subsampling while the rows handed in are RGB;
  // JPEGCOLORMODE_RGB makes libtiff convert them.
  if (compressione == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  } else {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, foto);
  }
  if (bit == 32) {
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, righe);
  bool ok = true;
  if (compressione == COMPRESSION_THUNDERSCAN || compressione == COMPRESSION_NEXT) {
    // Coded here: ThunderScan as one raw code a pixel, NeXT as literal rows.
    for (uint32_t s = 0; ok && s * righe < static_cast<uint32_t>(h); ++s) {
      std::vector<uint8_t> d;
      for (int y = static_cast<int>(s * righe); y < std::min<int>(h, static_cast<int>((s + 1) * righe)); ++y) {
        if (compressione == COMPRESSION_THUNDERSCAN) {
          for (int x = 0; x < w; ++x) d.push_back(static_cast<uint8_t>(0xC0 | (Grigio_Grande(x, y) >> 4)));
        } else {
          // NeXT: a 0 byte before each row, then four 2-bit pixels per byte, the first in the top
          // bits; a partial last byte is padded with zeros. For example w=5 gives 1 + 2 bytes per
          // row.
          d.push_back(0);
          for (int x = 0; x < w; x += 4) {
            uint8_t b = 0;
            for (int k = 0; k < 4; ++k)
              b = static_cast<uint8_t>(b | (x + k < w ? Grigio_Grande(x + k, y) >> 6 : 0) << (6 - 2 * k));
            d.push_back(b);
          }
        }
      }
      ok = TIFFWriteRawStrip(t, s, d.data(), static_cast<tmsize_t>(d.size())) == static_cast<tmsize_t>(d.size());
    }
  } else {
    // Rows collect in one buffer per strip, which is encoded every righe rows or at the last row.
    // The strip index is y / righe, so rows 16 to 31 form strip 1.
    const size_t byte_riga = static_cast<size_t>(std::max<tmsize_t>(TIFFScanlineSize(t), 1));
    std::vector<uint8_t> strip;
    for (int y = 0; ok && y < h; ++y) {
      std::vector<uint8_t> riga(byte_riga);
      for (int x = 0; x < w; ++x) {
        const uint8_t g = Grigio_Grande(x, y);
        if (bit == 1) {
          // Bilevel: a set bit, first pixel in the top bit, for each grey below 128.
          if (g < 128) riga[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else if (bit == 32) {
          // Grey scaled to the range 0 to 1 and stored in each sample, 4 bytes apiece.
          const float v = static_cast<float>(g) / 255.0f;
          for (uint16_t k = 0; k < campioni; ++k) std::memcpy(&riga[(static_cast<size_t>(x) * campioni + k) * 4], &v, 4);
        } else if (campioni == 3) {
          const Colore c = Motivo_Grande(x, y);
          riga[3 * static_cast<size_t>(x)] = c.r;
          riga[3 * static_cast<size_t>(x) + 1] = c.g;
          riga[3 * static_cast<size_t>(x) + 2] = c.b;
        } else {
          riga[static_cast<size_t>(x)] = g;
        }
      }
      strip.insert(strip.end(), riga.begin(), riga.end());
      if (static_cast<uint32_t>(y + 1) % righe == 0 || y + 1 == h) {
        ok = TIFFWriteEncodedStrip(t, static_cast<uint32_t>(y) / righe, strip.data(), static_cast<tmsize_t>(strip.size())) >= 0;
        strip.clear();
      }
    }
  }
  // The directory is written only if every strip succeeded; the file is closed either way.
  ok = ok && TIFFWriteDirectory(t);
  TIFFClose(t);
  // libtiff must read back what it wrote (its CCITT RLE/W writer, for one,
  // writes strips its reader refuses).
  if (!ok || !(t = TIFFOpen(f.c_str(), "r"))) return false;
  // TIFFReadRGBAImage decodes every strip; the decoded pixels themselves are not compared.
  std::vector<uint32_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h));
  ok = TIFFReadRGBAImage(t, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgba.data(), 1) != 0;
  TIFFClose(t);
  return ok;
}

// An RGB JPEG of Motivo_Grande, either baseline or, with progressivo, using libjpeg's simple
// progressive script.
std::vector<uint8_t> Jpeg_In_Memoria(int w, int h, bool progressivo) {
  return Jpeg_Fatto(
      static_cast<uint32_t>(w), static_cast<uint32_t>(h), 3,
      [progressivo](jpeg_compress_struct& ci) {
        if (progressivo) jpeg_simple_progression(&ci);
        return true;
      },
      [w](int y, uint8_t* r) {
        for (int x = 0; x < w; ++x) {
          const Colore c = Motivo_Grande(x, y);
          r[3 * x] = c.r;
          r[3 * x + 1] = c.g;
          r[3 * x + 2] = c.b;
        }
      });
}

// Wraps the progressive stream, tables included, as the only strip of a hand-written JPEG TIFF.
// Entry 530 packs the two subsampling shorts 2 and 2 into one value. Bits per sample sit at 512
// because three shorts do not fit in an entry.
int Tiff_Jpeg_Progressivo(const fs::path& f, int w, int h) {
  const std::vector<uint8_t> jpeg = Jpeg_In_Memoria(w, h, true);
  File_Rado r;
  r.dimensione = 4096 + jpeg.size();
  r.voci = {{256, kLong, 1, static_cast<uint64_t>(w)}, {257, kLong, 1, static_cast<uint64_t>(h)},
            {258, kShort, 3, 512},                      {259, kShort, 1, COMPRESSION_JPEG},
            {262, kShort, 1, PHOTOMETRIC_YCBCR},        {273, kLong, 1, 4096},
            {277, kShort, 1, 3},                        {278, kLong, 1, static_cast<uint64_t>(h)},
            {279, kLong, 1, jpeg.size()},               {284, kShort, 1, 1},
            {530, kShort, 2, 2 | (2 << 16)}};
  r.dati = {{512, Valori({8, 8, 8}, 2)}, {4096, jpeg}};
  return Scrivi_Rado(f, r);
}

int Jpeg_Dopo_Commenti(const fs::path& f, int w, int h, bool progressivo, uint64_t com) {
  return Scrivi_Dopo_Commenti(f, Jpeg_In_Memoria(w, h, progressivo), com);
}

// A 16 x 16 progressive stream whose frame header is rewritten to claim w x h, while its scans
// hold data for 16 x 16 only. After the marker come a 2-byte length and a precision byte, so
// height is at +5..+6 and width at +7..+8, big-endian; values above 65535 lose their high bits.
int Jpeg_Progressivo_Finto(const fs::path& f, int w, int h, uint64_t com) {
  std::vector<uint8_t> jpeg = Jpeg_In_Memoria(16, 16, true);
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(h);
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  return Scrivi_Dopo_Commenti(f, jpeg, com);
}

// A 1 x 1 grey PNG with one chunk of type `tipo` between IHDR and IDAT. Its data are `inizio`
// followed by zeros up to `byte` bytes, never fewer than inizio; the zeros are a hole and the CRC
// still matches.
int Png_Con_Pezzo(const fs::path& f, const char* tipo, uint64_t byte, const std::vector<uint8_t>& inizio) {
  Scrittura s(f);
  Png_Scritto p(s);
  p.Testa(1, 1, 8, 0);
  p.Pezzo_Vuoto(tipo, std::max<uint64_t>(byte, inizio.size()), inizio);
  p.Pezzo("IDAT", Idat_Un_Pixel());
  p.Fine();
  return s.Errore();
}

// Deflates n zeros at level 1 without holding them in memory: input goes in a mebibyte at a time,
// with Z_FINISH on the last piece. For n = 0, the first piece is empty and finishes the stream at
// once.
std::vector<uint8_t> Zlib_Di_Zeri(uint64_t n) {
  std::vector<uint8_t> d;
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<uint8_t> zeri(size_t{1} << 20), uscita(size_t{1} << 20);
  for (uint64_t fatti = 0;;) {
    const uInt k = static_cast<uInt>(std::min<uint64_t>(zeri.size(), n - fatti));
    z.next_in = zeri.data();
    z.avail_in = k;
    fatti += k;
    const int fine = fatti == n ? Z_FINISH : Z_NO_FLUSH;
    int r;
    // Output is drained while a call fills the whole buffer and, when finishing, until
    // Z_STREAM_END, so nothing is left inside the stream.
    do {
      z.next_out = uscita.data();
      z.avail_out = static_cast<uInt>(uscita.size());
      r = deflate(&z, fine);
      d.insert(d.end(), uscita.data(), uscita.data() + (uscita.size() - z.avail_out));
    } while (z.avail_out == 0 || (fine == Z_FINISH && r != Z_STREAM_END));
    if (fine == Z_FINISH) break;
  }
  deflateEnd(&z);
  return d;
}

// pezzi identical zTXt chunks share one compressed text, so the file stays small while each chunk
// inflates to `gonfiato` bytes.
int Png_Con_Testi(const fs::path& f, int pezzi, uint64_t gonfiato) {
  // One text, compressed once: a keyword, its end, the method and the
  // zeros deflated.
  std::vector<uint8_t> testo = {'k', 0, 0};
  const std::vector<uint8_t> z = Zlib_Di_Zeri(gonfiato);
  testo.insert(testo.end(), z.begin(), z.end());
  Scrittura s(f);
  Png_Scritto p(s);
  p.Testa(1, 1, 8, 0);
  for (int i = 0; i < pezzi; ++i) p.Pezzo("zTXt", testo);
  p.Pezzo("IDAT", Idat_Un_Pixel());
  p.Fine();
  return s.Errore();
}

// Builds the zlib stream by hand from stored blocks and cuts it into IDAT chunks of exactly
// `pezzo` bytes, the last one shorter. The raw data are w+1 bytes per row (filter 0, then
// Grigio_Grande pixels), totale bytes in all.
int Png_Memorizzato(const fs::path& f, int w, int h, uint64_t pezzo) {
  Scrittura s(f);
  Png_Scritto p(s);
  p.Testa(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, 0);
  std::vector<uint8_t> flusso = {0x78, 0x01}, uscita;
  uLong adler = adler32(0, nullptr, 0);
  const uint64_t totale = (static_cast<uint64_t>(w) + 1) * static_cast<uint64_t>(h);
  std::vector<uint8_t> blocco;
  uint64_t fatti = 0;
  // Sends as many full `pezzo`-byte chunks as the buffer holds, plus the short remainder when
  // `tutto` is set, then drops what was sent. Between calls, fewer than pezzo bytes may wait.
  auto svuota = [&](bool tutto) {
    size_t i = 0;
    for (; flusso.size() - i >= pezzo || (tutto && i < flusso.size()); i += std::min<size_t>(pezzo, flusso.size() - i))
      p.Pezzo("IDAT", flusso.data() + i, std::min<size_t>(pezzo, flusso.size() - i));
    flusso.erase(flusso.begin(), flusso.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // Each stored block starts on a byte boundary, so its first byte holds only the final-block bit
  // with type 00. LEN and its complement NLEN follow, little-endian. For example w=3, h=2 gives
  // totale 8: one final block 01 08 00 F7 FF, then the 8 bytes.
  auto chiudi_blocco = [&](bool ultimo) {
    const size_t n = blocco.size();
    flusso.insert(flusso.end(), {static_cast<uint8_t>(ultimo ? 1 : 0), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                 static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    flusso.insert(flusso.end(), blocco.begin(), blocco.end());
    adler = adler32(adler, blocco.data(), static_cast<uInt>(n));
    blocco.clear();
    // Chunks are sent once 4 MiB have built up, which keeps memory bounded for large images.
    if (flusso.size() >= (size_t{4} << 20)) svuota(false);
  };
  for (int y = 0; y < h; ++y)
    for (int x = -1; x < w; ++x) {
      blocco.push_back(x < 0 ? 0 : Grigio_Grande(x, y));
      // A block closes at 65535 bytes, the stored-block limit, or at the last byte, which also
      // marks it final.
      if (++fatti == totale || blocco.size() == 65535) chiudi_blocco(fatti == totale);
    }
  // The Adler-32 of the raw data, big-endian, ends the zlib stream.
  Metti_Be(flusso, adler, 4);
  svuota(true);
  p.Fine();
  return s.Errore();
}

namespace {

// The 54 bytes of headers of a bottom-up 24-bit BMP of w x h, and the bytes
// of a row (passo) and of its pixels (dati).
std::vector<uint8_t> Testa_Bmp24(int w, int h, uint64_t* passo, uint64_t* dati) {
  *passo = (static_cast<uint64_t>(w) * 24 + 31) / 32 * 4;
  *dati = *passo * static_cast<uint64_t>(h);
  // Rows are padded to 4 bytes, so w=5 gives 15 pixel bytes and a stride of 16. The file header
  // holds 'BM', total size, a zero and pixel offset 54. The 40-byte info header holds width, a
  // positive height (rows stored bottom-up), one plane, 24 bits and six zero fields.
  std::vector<uint8_t> t = {'B', 'M'};
  Metti(t, 54 + *dati, 4);
  Metti(t, 0, 4);
  Metti(t, 54, 4);
  Metti(t, 40, 4);
  Metti(t, static_cast<uint64_t>(w), 4);
  Metti(t, static_cast<uint64_t>(h), 4);
  Metti(t, 1, 2);
  Metti(t, 24, 2);
  for (int i = 0; i < 6; ++i) Metti(t, 0, 4);
  return t;
}

}  // namespace

// The file is sized for the full image, but only its top and bottom rows are written; the rest are
// holes that read as black. Row y goes at 54 + passo*(h-1-y) because rows are stored bottom-up.
int Bmp_Grande(const fs::path& f, int w, int h) {
  uint64_t passo = 0, dati = 0;
  const std::vector<uint8_t> t = Testa_Bmp24(w, h, &passo, &dati);
  Scrittura s(f);
  s.Lunghezza(54 + dati);
  s.Scrivi(0, t.data(), t.size());
  std::vector<uint8_t> riga(passo);
  for (int y : {0, h - 1}) {
    for (int x = 0; x < w; ++x) {
      const Colore c = Motivo_Grande(x, y);
      riga[3 * static_cast<size_t>(x)] = c.b;
      riga[3 * static_cast<size_t>(x) + 1] = c.g;
      riga[3 * static_cast<size_t>(x) + 2] = c.r;
    }
    s.Scrivi(54 + passo * static_cast<uint64_t>(h - 1 - y), riga.data(), riga.size());
  }
  return s.Errore();
}

// Tells which rows of Bmp_Grande carry the pattern; every other row is zero.
bool Bmp_Grande_Motivo(int y, int h) { return y == 0 || y == h - 1; }

// ---- Files whose work once had no bound --------------------------------------------

namespace {

// The scans of a progressive stream of one component: the DC scan, then
// the AC coefficients each in a first scan and its refinements, as many
// scans in all as asked (at most 694; with fewer than 64 the last
// coefficients are not sent).
std::vector<jpeg_scan_info> Copione(int scansioni) {
  // Each entry is component 0 with Ss, Se, Ah, Al. For example scansioni = 130 gives ac = 129 =
  // 2*63 + 3, so coefficients 1 to 3 get three scans (Al 2, then 2 to 1, then 1 to 0) and the rest
  // get two: 1 + 9 + 120 = 130. scansioni of 0 or 1 gives the DC scan alone.
  std::vector<jpeg_scan_info> v;
  v.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
  const int ac = std::max(scansioni - 1, 0);
  for (int k = 1; k <= 63; ++k) {
    const int n = ac / 63 + (k <= ac % 63 ? 1 : 0);
    if (n == 0) continue;
    const int al = n - 1;
    v.push_back({1, {0, 0, 0, 0}, k, k, 0, al});
    for (int a = al; a >= 1; --a) v.push_back({1, {0, 0, 0, 0}, k, k, a, a - 1});
  }
  return v;
}

// Where the segment of the first marker `segno` starts (at its 0xFF), or
// the stream's size.
size_t Trova_Segno(const std::vector<uint8_t>& j, uint8_t segno) {
  // Segments are walked by their length fields from just after the start marker. The walk stops at
  // the scan header or at a byte that is not 0xFF, so only header segments are searched.
  size_t i = 2;
  while (i + 4 <= j.size() && j[i] == 0xFF) {
    if (j[i + 1] == segno) return i;
    if (j[i + 1] == 0xDA) break;
    i += 2 + (size_t{j[i + 2]} << 8 | j[i + 3]);
  }
  return j.size();
}

void Metti_Be16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// Writes bits, the first at the top of each byte.
class Bit_Scritti {
 public:
  // Appends the low n bits of codice, most significant first. Byte() holds only completed bytes;
  // bits of an unfinished byte stay in acc_ and are never flushed, so callers keep their totals a
  // multiple of 8.
  void Metti(uint32_t codice, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((codice >> i) & 1));
      if (++n_ == 8) {
        byte_.push_back(acc_);
        acc_ = 0;
        n_ = 0;
      }
    }
  }
  std::vector<uint8_t>& Byte() { return byte_; }

 private:
  std::vector<uint8_t> byte_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

}  // namespace

uint8_t Grigio_Jpeg(int x, int y) { return static_cast<uint8_t>(40 + 6 * x + 4 * y); }

// A 16 x 16 grey stream coded with Copione's script. scan_info points into copione, which outlives
// its use because Jpeg_Fatto compresses before returning.
std::vector<uint8_t> Jpeg_Molte_Scansioni(int scansioni) {
  std::vector<jpeg_scan_info> copione = Copione(scansioni);
  return Jpeg_Fatto(
      16, 16, 1,
      [&](jpeg_compress_struct& ci) {
        ci.scan_info = copione.data();
        ci.num_scans = static_cast<int>(copione.size());
        return true;
      },
      [](int y, uint8_t* r) {
        for (int x = 0; x < 16; ++x) r[x] = Grigio_Jpeg(x, y);
      });
}

namespace {

// A TIFF of the tags given and n strips (or tiles) whose offsets all point
// at one stream, after their arrays.
int Pezzi_Su_Un_Flusso(const fs::path& f, std::vector<Voce_Tiff> voci, uint64_t n, bool tasselli, std::vector<uint8_t> flusso) {
  // Offsets at 4096, counts after them, the stream after both. Every offset is the stream's
  // position and every count its size, so all n pieces decode the same bytes. For example n=4 puts
  // the counts at 4112 and the stream at 4128. Tiles use tags 324/325, strips 273/279.
  const uint64_t a = 4096, b = a + 4 * n, dati = b + 4 * n;
  File_Rado r;
  r.dimensione = dati + flusso.size();
  r.voci = std::move(voci);
  r.voci.push_back({static_cast<uint16_t>(tasselli ? 324 : 273), kLong, n, a});
  r.voci.push_back({static_cast<uint16_t>(tasselli ? 325 : 279), kLong, n, b});
  r.dati = {{a, Valori(std::vector<uint64_t>(n, dati), 4)},
            {b, Valori(std::vector<uint64_t>(n, flusso.size()), 4)},
            {dati, std::move(flusso)}};
  return Scrivi_Rado(f, r);
}

}  // namespace

int Tiff_Jpeg_Tasselli_Uguali(const fs::path& f, uint32_t lato, uint32_t tassello, int scansioni) {
  // Tiles per side, rounded up: lato 1000 with tassello 256 gives 4, so 16 tiles share one small
  // multi-scan stream.
  const uint64_t per_lato = (lato + tassello - 1) / tassello;
  return Pezzi_Su_Un_Flusso(f,
                            {{256, kLong, 1, lato},
                             {257, kLong, 1, lato},
                             {258, kShort, 1, 8},
                             {259, kShort, 1, COMPRESSION_JPEG},
                             {262, kShort, 1, PHOTOMETRIC_MINISBLACK},
                             {277, kShort, 1, 1},
                             {322, kLong, 1, tassello},
                             {323, kLong, 1, tassello}},
                            per_lato * per_lato, true, Jpeg_Molte_Scansioni(scansioni));
}

// h one-row strips of a JPEG TIFF, all pointing at one 8 x 1 grey stream. With tavole > 0, the
// tables go in entry 347 (type 7) and the strip stream is abbreviated; otherwise the strip carries
// its own tables and entry 347 is left out.
int Tiff_Jpeg_Strisce_Uguali(const fs::path& f, uint32_t h, int tavole) {
  std::vector<uint8_t> tabelle;
  const auto riga = [](int, uint8_t* r) {
    for (int x = 0; x < 8; ++x) r[x] = Grigio_Jpeg(x, 0);
  };
  std::vector<uint8_t> flusso;
  if (tavole > 0) {
    // The tables alone, then the image without them.
    const auto con_le_tavole = [](jpeg_compress_struct&) { return true; };
    tabelle = Jpeg_Fatto(8, 1, 1, con_le_tavole, riga, true);
    flusso = Jpeg_Fatto(8, 1, 1,
                        [](jpeg_compress_struct& c) {
                          // Suppressing the tables and returning false makes the strip stream omit
                          // them, so a decoder must take them from the tables stream.
                          jpeg_suppress_tables(&c, TRUE);
                          return false;
                        },
                        riga);
    // The quantisation table given again and again after the start.
    const size_t dqt = Trova_Segno(tabelle, 0xDB);
    const size_t lung = 2 + (size_t{tabelle[dqt + 2]} << 8 | tabelle[dqt + 3]);
    const std::vector<uint8_t> segmento(tabelle.begin() + static_cast<std::ptrdiff_t>(dqt),
                                        tabelle.begin() + static_cast<std::ptrdiff_t>(dqt + lung));
    // The start marker, then tavole-1 extra copies of the DQT segment, then the original tables
    // stream after its start marker: tavole quantisation segments in all.
    std::vector<uint8_t> molte(tabelle.begin(), tabelle.begin() + 2);
    for (int i = 1; i < tavole; ++i) molte.insert(molte.end(), segmento.begin(), segmento.end());
    molte.insert(molte.end(), tabelle.begin() + 2, tabelle.end());
    tabelle = std::move(molte);
  } else {
    flusso = Jpeg_Fatto(8, 1, 1, [](jpeg_compress_struct&) { return true; }, riga);
  }
  // Layout: offsets at 4096, counts at a+4h, tables at t, stream after them. For example h=10 puts
  // the counts at 4136 and the tables at 4176.
  const uint64_t a = 4096, b = a + 4 * uint64_t{h}, t = b + 4 * uint64_t{h}, dati = t + tabelle.size();
  File_Rado r;
  r.dimensione = dati + flusso.size();
  r.voci = {{256, kLong, 1, 8}, {257, kLong, 1, h},    {258, kShort, 1, 8},  {259, kShort, 1, COMPRESSION_JPEG},
            {262, kShort, 1, 1}, {277, kShort, 1, 1},  {278, kLong, 1, 1},   {273, kLong, h, a},
            {279, kLong, h, b}};
  if (!tabelle.empty()) r.voci.push_back({347, 7, tabelle.size(), t});
  r.dati = {{a, Valori(std::vector<uint64_t>(h, dati), 4)},
            {b, Valori(std::vector<uint64_t>(h, flusso.size()), 4)},
            {t, tabelle},
            {dati, flusso}};
  return Scrivi_Rado(f, r);
}

int Tiff_Jpeg_Tassello_Enorme(const fs::path& f, uint32_t lato) {
  // A hand-built baseline grey stream whose frame is lato x lato, while the TIFF claims a 16 x 16
  // image with 65536 x 65536 tiles. The stream is that one tile.
  std::vector<uint8_t> j = {0xFF, 0xD8};
  // One quantisation table of ones.
  j.insert(j.end(), {0xFF, 0xDB, 0, 67, 0});
  j.insert(j.end(), 64, 1);
  // The frame: 8 bits, lato x lato, one component.
  j.insert(j.end(), {0xFF, 0xC0, 0, 11, 8});
  Metti_Be16(j, lato);
  Metti_Be16(j, lato);
  j.insert(j.end(), {1, 1, 0x11, 0});
  // A DC and an AC table of one code each, "0": a difference of 0, and the
  // end of the block.
  j.insert(j.end(), {0xFF, 0xC4, 0, 38});
  for (uint8_t classe : {0x00, 0x10}) {
    j.push_back(classe);
    j.push_back(1);
    j.insert(j.end(), 15, 0);
    j.push_back(0);
  }
  // Scan header: one component, id 1, DC and AC tables 0, spectral range 0 to 63, no successive
  // approximation.
  j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
  // Two bits a block, all zeros (the last byte padded with ones).
  const uint64_t blocchi = uint64_t{(lato + 7) / 8} * ((lato + 7) / 8), bit = 2 * blocchi;
  const uint64_t zeri = bit / 8;
  std::vector<uint8_t> coda;
  if (bit % 8) coda.push_back(static_cast<uint8_t>(0xFFu >> (bit % 8)));
  coda.insert(coda.end(), {0xFF, 0xD9});
  const uint64_t inizio = 4096, lung = j.size() + zeri + coda.size();
  File_Rado r;
  r.dimensione = inizio + lung;
  r.voci = {{256, kLong, 1, 16},     {257, kLong, 1, 16},     {258, kShort, 1, 8},
            {259, kShort, 1, COMPRESSION_JPEG}, {262, kShort, 1, PHOTOMETRIC_MINISBLACK},
            {277, kShort, 1, 1},     {322, kLong, 1, 65536},  {323, kLong, 1, 65536},
            {324, kLong, 1, inizio}, {325, kLong, 1, lung}};
  // Only the headers at the tile's start and the tail after the hole are written; the zeros
  // between them are never built.
  r.dati = {{inizio, j}, {inizio + j.size() + zeri, coda}};
  return Scrivi_Rado(f, r);
}

int Jpeg_Scansioni_Vuote(const fs::path& f, uint32_t lato, int scansioni) {
  // One row of blocks of grey 128 (nothing but zeros to code), every scan
  // of it one restart interval: the same bytes as each row of the whole
  // image, whose intervals are one row each.
  std::vector<jpeg_scan_info> copione = Copione(scansioni + 1);
  const uint32_t per_riga = (lato + 7) / 8;
  const std::vector<uint8_t> riga_sola = Jpeg_Fatto(
      lato, 8, 1,
      [&](jpeg_compress_struct& ci) {
        ci.arith_code = TRUE;
        ci.scan_info = copione.data();
        ci.num_scans = static_cast<int>(copione.size());
        ci.restart_interval = per_riga;
        return true;
      },
      [lato](int, uint8_t* r) { std::memset(r, 128, lato); });
  Scrittura s(f);
  const auto& j = riga_sola;
  s.Accoda(j.data(), 2);
  size_t i = 2;
  while (i + 4 <= j.size() && j[i] == 0xFF && j[i + 1] != 0xD9) {
    const uint8_t segno = j[i + 1];
    const size_t lung = 2 + (size_t{j[i + 2]} << 8 | j[i + 3]);
    std::vector<uint8_t> seg(j.begin() + static_cast<std::ptrdiff_t>(i), j.begin() + static_cast<std::ptrdiff_t>(i + lung));
    // The frame of the whole image.
    if (segno >= 0xC0 && segno <= 0xCF && segno != 0xC4 && segno != 0xC8 && segno != 0xCC) {
      seg[5] = static_cast<uint8_t>(lato >> 8);
      seg[6] = static_cast<uint8_t>(lato);
    }
    s.Accoda(seg);
    i += lung;
    if (segno != 0xDA) continue;
    // The scan's data, up to the next marker, once a row.
    size_t fine = i;
    // Entropy data end at a 0xFF followed by neither a stuffed 0 nor a restart marker.
    while (fine + 1 < j.size() && !(j[fine] == 0xFF && j[fine + 1] != 0 && (j[fine + 1] < 0xD0 || j[fine + 1] > 0xD7)))
      ++fine;
    const std::vector<uint8_t> dati(j.begin() + static_cast<std::ptrdiff_t>(i), j.begin() + static_cast<std::ptrdiff_t>(fine));
    // The row's data are written per_riga times with restart markers between them, cycling RST0 to
    // RST7; for example lato 64 gives 8 copies and 7 markers. fine then points at the next marker.
    for (uint32_t r = 0; r < per_riga; ++r) {
      s.Accoda(dati);
      if (r + 1 < per_riga) {
        const uint8_t rst[2] = {0xFF, static_cast<uint8_t>(0xD0 + r % 8)};
        s.Accoda(rst, 2);
      }
    }
    i = fine;
  }
  const uint8_t fine[2] = {0xFF, 0xD9};
  s.Accoda(fine, 2);
  return s.Errore();
}

// Squares of 1000 x 1000: true where the square's row and column indexes have an even sum.
bool Bit_Quadri(uint32_t x, uint32_t y) { return (x / 1000 + y / 1000) % 2 == 0; }

// A 1-bit grey PNG of Bit_Quadri squares, streamed: each row, or each row of an Adam7 pass, is
// built and deflated at once, and every filled output buffer becomes its own IDAT, so memory stays
// fixed at any size.
int Png_1bit(const fs::path& f, uint32_t w, uint32_t h, bool interlacciata) {
  Scrittura s(f);
  Png_Scritto p(s);
  {
    // 1-bit grey.
    std::vector<uint8_t> d;
    Metti_Be(d, w, 4);
    Metti_Be(d, h, 4);
    d.insert(d.end(), {1, 0, 0, 0, static_cast<uint8_t>(interlacciata ? 1 : 0)});
    p.Pezzo("IHDR", d);
  }
  z_stream z{};
  // Level 1 with the RLE strategy, which suits long runs of equal bytes.
  deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE);
  std::vector<uint8_t> uscita(size_t{1} << 20), riga;
  auto comprimi = [&](const uint8_t* d, size_t n, int fine) {
    z.next_in = const_cast<Bytef*>(d);
    z.avail_in = static_cast<uInt>(n);
    int r;
    do {
      z.next_out = uscita.data();
      z.avail_out = static_cast<uInt>(uscita.size());
      r = deflate(&z, fine);
      const size_t k = uscita.size() - z.avail_out;
      if (k) p.Pezzo("IDAT", uscita.data(), k);
    } while (z.avail_out == 0 || (fine == Z_FINISH && r != Z_STREAM_END));
  };
  for (int passata = 0; passata < (interlacciata ? 7 : 1); ++passata) {
    const uint32_t righe = interlacciata ? PNG_PASS_ROWS(h, passata) : h;
    const uint32_t colonne = interlacciata ? PNG_PASS_COLS(w, passata) : w;
    // Passes with no rows or no columns are skipped, because an empty pass carries no filter
    // bytes.
    if (righe == 0 || colonne == 0) continue;
    const uint32_t y0 = interlacciata ? PNG_PASS_START_ROW(passata) : 0, x0 = interlacciata ? PNG_PASS_START_COL(passata) : 0;
    const uint32_t dy = interlacciata ? 1u << PNG_PASS_ROW_SHIFT(passata) : 1;
    const uint32_t dx = interlacciata ? 1u << PNG_PASS_COL_SHIFT(passata) : 1;
    // A filter byte 0, then one bit per pass column, rounded up to whole bytes.
    riga.assign(1 + (colonne + 7) / 8, 0);
    for (uint32_t i = 0; i < righe; ++i) {
      const uint32_t y = y0 + i * dy;
      std::fill(riga.begin(), riga.end(), 0);
      // The row in runs of one value: from each pixel to the first past the
      // next multiple of 1000.
      for (uint32_t j = 0; j < colonne;) {
        const uint32_t x = x0 + j * dx;
        // fino_x is the next multiple of 1000 past x, and fino is the first pass column at or past
        // it. For example x0 0, dx 8 and x = 0 give fino = 125, column 125 being x = 1000. Runs
        // that are true set bits, using memset for whole aligned bytes.
        const uint32_t fino_x = (x / 1000 + 1) * 1000;
        const uint32_t fino = std::min(colonne, (fino_x - x0 + dx - 1) / dx);
        if (Bit_Quadri(x, y))
          for (uint32_t k = j; k < fino;) {
            if (k % 8 == 0 && k + 8 <= fino) {
              const uint32_t pieni = (fino - k) / 8;
              std::memset(&riga[1 + k / 8], 0xFF, pieni);
              k += pieni * 8;
            } else {
              riga[1 + k / 8] = static_cast<uint8_t>(riga[1 + k / 8] | (0x80u >> (k % 8)));
              ++k;
            }
          }
        j = fino;
      }
      comprimi(riga.data(), riga.size(), Z_NO_FLUSH);
    }
  }
  // Z_FINISH with no input flushes what remains plus the zlib trailer.
  comprimi(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  p.Fine();
  return s.Errore();
}

int Tiff_G4_Alternato(const fs::path& f, uint32_t lato) {
  // The first row against a white one: a horizontal mode of a white and a
  // black run of one pixel each, for each pair of pixels. Each next row as
  // the one above: a V0 code (a single 1 bit) for each of its changes and
  // its end. Then the end of the data.
  Bit_Scritti prima;
  for (uint32_t i = 0; i < lato / 2; ++i) {
    prima.Metti(0b001, 3);
    prima.Metti(0b000111, 6);
    prima.Metti(0b010, 3);
  }
  Bit_Scritti fine;
  fine.Metti(1, 12);
  fine.Metti(1, 12);
  // The byte counts assume lato is a multiple of 8. For example lato 16 gives 8 pairs of 12 bits
  // (12 bytes), 15 rows of 2 bytes of 0xFF, and 3 end bytes: lung 45.
  const uint64_t riga = lato / 8, inizio = 4096;
  const uint64_t lung = prima.Byte().size() + riga * (lato - 1) + fine.Byte().size();
  Scrittura s(f);
  std::vector<uint8_t> testa = {'I', 'I', 42, 0};
  Metti(testa, 8, 4);
  s.Accoda(testa);
  std::vector<Voce_Tiff> voci = {{256, kLong, 1, lato},  {257, kLong, 1, lato},  {258, kShort, 1, 1},
                                 {259, kShort, 1, 4},    {262, kShort, 1, 0},    {273, kLong, 1, inizio},
                                 {277, kShort, 1, 1},    {278, kLong, 1, lato},  {279, kLong, 1, lung}};
  const std::vector<uint8_t> dir = Directory(voci, false);
  s.Accoda(dir);
  // The directory sits at 8, and zeros pad the file up to 4096, where the strip starts.
  s.Accoda(std::vector<uint8_t>(inizio - 8 - dir.size(), 0));
  s.Accoda(prima.Byte());
  const std::vector<uint8_t> pieni(riga, 0xFF);
  for (uint32_t y = 1; y < lato; ++y) s.Accoda(pieni);
  s.Accoda(fine.Byte());
  return s.Errore();
}

Colore Colore_Casuale(int x, int y) {
  // x and y form one 64-bit word, mixed by xor-shifts and multiplications so that neighbouring
  // pixels get unrelated colours; the same (x, y) always gives the same colour.
  uint64_t z = (uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y)) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return {static_cast<uint8_t>(z), static_cast<uint8_t>(z >> 8), static_cast<uint8_t>(z >> 16)};
}

// Every pixel is written, bottom row first as the format stores rows, in order through the queue.
int Bmp_Casuale(const fs::path& f, int w, int h) {
  uint64_t passo = 0, dati = 0;
  Scrittura s(f);
  s.Accoda(Testa_Bmp24(w, h, &passo, &dati));
  std::vector<uint8_t> riga(passo);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const Colore c = Colore_Casuale(x, y);
      riga[3 * static_cast<size_t>(x)] = c.b;
      riga[3 * static_cast<size_t>(x) + 1] = c.g;
      riga[3 * static_cast<size_t>(x) + 2] = c.r;
    }
    s.Accoda(riga);
  }
  return s.Errore();
}

// n empty comment segments (length 2, no body) after the start marker of an 8 x 8 stream, copied
// from a buffer of 16384 segments; for example n = 20000 takes 16384, then 3616.
int Jpeg_Dopo_Segni_Vuoti(const fs::path& f, uint64_t n) {
  const std::vector<uint8_t> jpeg = Jpeg_In_Memoria(8, 8, false);
  Scrittura s(f);
  s.Accoda(jpeg.data(), 2);
  std::vector<uint8_t> mille;
  for (int i = 0; i < 16384; ++i) mille.insert(mille.end(), {0xFF, 0xFE, 0, 2});
  for (uint64_t fatti = 0; fatti < n; fatti += 16384)
    s.Accoda(mille.data(), static_cast<size_t>(std::min<uint64_t>(16384, n - fatti)) * 4);
  s.Accoda(jpeg.data() + 2, jpeg.size() - 2);
  return s.Errore();
}

namespace {

// Writes bits, the first at the bottom of each byte, as Deflate does.
class Bit_Deflate {
 public:
  // Values go least significant bit first, as Deflate's header fields and extra bits require.
  void Metti(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
  }
  // A Huffman code, its first bit at the top of the code.
  void Codice(uint32_t codice, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((codice >> i) & 1);
  }
  // Pads with zero bits up to a byte boundary, which stored blocks need.
  void Allinea() {
    while (n_ != 0) Bit(0);
  }
  std::vector<uint8_t>& Byte() { return byte_; }

 private:
  void Bit(uint32_t b) {
    acc_ = static_cast<uint8_t>(acc_ | (b << n_));
    if (++n_ == 8) {
      byte_.push_back(acc_);
      acc_ = 0;
      n_ = 0;
    }
  }
  std::vector<uint8_t> byte_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

}  // namespace

// A zlib stream of `vuoti` dynamic-Huffman blocks that code nothing, then `dati` in stored blocks
// of up to 65535 bytes, the last one final. Each empty block takes 95 bits, hence the reserve of
// 12 bytes per block.
std::vector<uint8_t> Zlib_Dopo_Blocchi_Vuoti(uint64_t vuoti, const std::vector<uint8_t>& dati) {
  Bit_Deflate b;
  b.Byte().reserve(static_cast<size_t>(vuoti * 12 + dati.size() + dati.size() / 65535 * 5 + 16));
  b.Byte() = {0x78, 0x01};
  // The code of the code lengths: 18 (a run of zeros) of 1 bit, 0 and 1 of
  // 2; the literal code: the end of the block alone, of 1 bit; no distance.
  static const int kOrdine[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (uint64_t k = 0; k < vuoti; ++k) {
    // Not final, type 2, HLIT 0 (257 literal codes), HDIST 0 (one distance code), HCLEN 15 (19
    // code-length codes).
    b.Metti(0, 1);
    b.Metti(2, 2);
    b.Metti(0, 5);
    b.Metti(0, 5);
    b.Metti(15, 4);
    // Code-length lengths in the format's order: symbol 18 gets 1 bit, 0 and 1 get 2. Canonically
    // 18 is coded 0, 0 is 10, and 1 is 11.
    for (int s : kOrdine) b.Metti(s == 18 ? 1 : s == 0 || s == 1 ? 2 : 0, 3);
    // 138 + 118 = 256 zero lengths for literals 0 to 255, each run coded as 18 with 7 extra bits
    // of count minus 11. Then literal 256 gets length 1 and the single distance code gets length
    // 0.
    b.Codice(0, 1);  // 138 zeros
    b.Metti(138 - 11, 7);
    b.Codice(0, 1);  // 118 zeros
    b.Metti(118 - 11, 7);
    b.Codice(3, 2);  // the end of the block: 1 bit
    b.Codice(2, 2);  // the one distance: none
    b.Codice(0, 1);  // the end of the block
  }
  // At least one stored block is written, so an empty dati gives one final block of length 0 and
  // the loop stops there.
  for (size_t i = 0; i < dati.size() || i == 0; i += 65535) {
    const size_t n = std::min<size_t>(65535, dati.size() - i);
    b.Metti(i + n >= dati.size() ? 1 : 0, 1);
    b.Metti(0, 2);
    b.Allinea();
    b.Byte().insert(b.Byte().end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                                     static_cast<uint8_t>(~n >> 8)});
    b.Byte().insert(b.Byte().end(), dati.begin() + static_cast<std::ptrdiff_t>(i),
                    dati.begin() + static_cast<std::ptrdiff_t>(i + n));
    if (dati.empty()) break;
  }
  Metti_Be(b.Byte(), adler32(adler32(0, nullptr, 0), dati.data(), static_cast<uInt>(dati.size())), 4);
  return std::move(b.Byte());
}

int Tiff_Deflate_Tasselli_Su_Blocchi_Vuoti(const fs::path& f, uint32_t lato, uint32_t tassello) {
  // One all-zero 1-bit tile, white under min-is-white, shared by every tile. The block count keeps
  // the stream near 1 MiB: tassello 256 gives 8192 bytes and 1048576/12 - 682 - 2 = 86697 empty
  // blocks.
  const std::vector<uint8_t> bianco(size_t{tassello} * tassello / 8);
  const uint64_t per_lato = (lato + tassello - 1) / tassello;
  return Pezzi_Su_Un_Flusso(f,
                            {{256, kLong, 1, lato},
                             {257, kLong, 1, lato},
                             {258, kShort, 1, 1},
                             {259, kShort, 1, COMPRESSION_ADOBE_DEFLATE},
                             {262, kShort, 1, PHOTOMETRIC_MINISWHITE},
                             {277, kShort, 1, 1},
                             {322, kLong, 1, tassello},
                             {323, kLong, 1, tassello}},
                            per_lato * per_lato, true,
                            Zlib_Dopo_Blocchi_Vuoti((uint64_t{1} << 20) / 12 - bianco.size() / 12 - 2, bianco));
}

int Tiff_Deflate_Dopo_Blocchi_Vuoti(const fs::path& f, uint32_t w, uint32_t h, uint64_t vuoti) {
  std::vector<uint8_t> righe(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) righe[size_t{y} * w + x] = Grigio_Grande(static_cast<int>(x), static_cast<int>(y));
  std::vector<uint8_t> flusso = Zlib_Dopo_Blocchi_Vuoti(vuoti, righe);
  File_Rado r;
  r.dimensione = 4096 + flusso.size();
  r.voci = Immagine_Tiff(w, h, 8, COMPRESSION_ADOBE_DEFLATE, h);
  r.voci.push_back({273, kLong, 1, 4096});
  r.voci.push_back({279, kLong, 1, flusso.size()});
  r.dati.push_back({4096, std::move(flusso)});
  return Scrivi_Rado(f, r);
}

int Tiff_Strisce_Su_Blocchi_Vuoti(const fs::path& f, uint32_t w, uint32_t h) {
  // h one-row strips share one stream: a row of 0x80 after empty blocks whose count keeps the
  // stream near 1 MiB; for example w 1000 gives 87292 blocks.
  return Pezzi_Su_Un_Flusso(f, Immagine_Tiff(w, h, 8, COMPRESSION_ADOBE_DEFLATE, 1), h, false,
                            Zlib_Dopo_Blocchi_Vuoti(((uint64_t{1} << 20) - w - 64) / 12, std::vector<uint8_t>(w, 0x80)));
}

int Tiff_G3_Senza_Righe(const fs::path& f, uint32_t h) {
  // h one-row strips, 1728 pixels wide, all point at one stream: nearly 1 MiB of 0xFF bytes
  // followed by the codes below.
  std::vector<uint8_t> d((uint64_t{1} << 20) - 8, 0xFF);
  // Then, the first bit at the top: an end of line (11 zeros and a one), a
  // white run of 1728 (010011011) and of 0 (00110101), an end of line.
  uint64_t acc = 0;
  int n = 0;
  auto metti = [&](uint32_t v, int k) {
    // The 41 bits make 5 full bytes plus 1 bit, padded with zeros into a sixth, so the stream is
    // (1<<20) - 8 + 6 bytes.
    acc = acc << k | v;
    n += k;
    while (n >= 8) {
      n -= 8;
      d.push_back(static_cast<uint8_t>(acc >> n));
    }
  };
  metti(1, 12);
  metti(0b010011011, 9);
  metti(0b00110101, 8);
  metti(1, 12);
  if (n) d.push_back(static_cast<uint8_t>(acc << (8 - n)));
  std::vector<Voce_Tiff> voci = Immagine_Tiff(1728, h, 1, COMPRESSION_CCITTFAX3, 1);
  voci[4].valore = PHOTOMETRIC_MINISWHITE;
  voci.push_back({292, kLong, 1, 4});  // Group3Options: rows padded to a byte
  return Pezzi_Su_Un_Flusso(f, std::move(voci), h, false, std::move(d));
}

int Png_Dopo_Blocchi_Vuoti(const fs::path& f, uint32_t lato, uint64_t vuoti) {
  // Raw rows are filter 0 then Grigio_Grande pixels; the whole stream, empty blocks included, goes
  // in a single IDAT.
  std::vector<uint8_t> righe;
  for (uint32_t y = 0; y < lato; ++y) {
    righe.push_back(0);
    for (uint32_t x = 0; x < lato; ++x) righe.push_back(Grigio_Grande(static_cast<int>(x), static_cast<int>(y)));
  }
  Scrittura s(f);
  Png_Scritto p(s);
  p.Testa(lato, lato, 8, 0);
  p.Pezzo("IDAT", Zlib_Dopo_Blocchi_Vuoti(vuoti, righe));
  p.Fine();
  return s.Errore();
}

// Grey stream with the given restart interval and coding; with bianca_sotto, rows from h/2
// downward are 255.
std::vector<uint8_t> Jpeg_Grigio(uint32_t w, uint32_t h, int riavvio, bool aritmetica, bool bianca_sotto) {
  return Jpeg_Fatto(
      w, h, 1,
      [=](jpeg_compress_struct& ci) {
        ci.restart_interval = static_cast<unsigned>(riavvio);
        ci.arith_code = aritmetica ? TRUE : FALSE;
        return true;
      },
      [=](int y, uint8_t* r) {
        for (uint32_t x = 0; x < w; ++x)
          r[x] = bianca_sotto && static_cast<uint32_t>(y) >= h / 2 ? 255 : Grigio_Grande(static_cast<int>(x), y);
      });
}

// Old-style JPEG: entries 513 and 514 cover the whole stream at 4096, while the strip starts just
// past the scan header.
int Tiff_Ojpeg(const fs::path& f, uint32_t w, uint32_t h, const std::vector<uint8_t>& jpeg) {
  // Its strip: the data of its scan, after the scan's header.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) i += 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
  // The scan header ends at its marker, 2 bytes, plus its length field, clamped to the stream
  // size.
  const size_t scansione = std::min(jpeg.size(), i + 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]));
  File_Rado r;
  r.dimensione = 4096 + jpeg.size();
  r.voci = Immagine_Tiff(w, h, 8, COMPRESSION_OJPEG, h);
  r.voci.push_back({273, kLong, 1, 4096 + scansione});
  r.voci.push_back({279, kLong, 1, jpeg.size() - scansione});
  r.voci.push_back({513, kLong, 1, 4096});
  r.voci.push_back({514, kLong, 1, jpeg.size()});
  r.dati.push_back({4096, jpeg});
  return Scrivi_Rado(f, r);
}

int Tiff_Ojpeg_Tavole_Con_Tag(const fs::path& f, bool altri) {
  constexpr uint32_t lato = 32;
  // Colours that change across the image, each channel its own way.
  const std::vector<uint8_t> j = Jpeg_Fatto(
      lato, lato, 3, [](jpeg_compress_struct&) { return true; },
      [](int y, uint8_t* r) {
        for (int x = 0; x < static_cast<int>(lato); ++x) {
          r[3 * x] = static_cast<uint8_t>(8 * x);
          r[3 * x + 1] = static_cast<uint8_t>(255 - 8 * y);
          r[3 * x + 2] = static_cast<uint8_t>(4 * (x + y));
        }
      });
  // The stream's tables, each by its number, and the numbers each
  // component uses; the scan's data follows its header.
  std::vector<uint8_t> q[4], dc[4], ac[4];
  // hv starts at 0x22 and the table ids at 0, which are the values used if the segments are not
  // found.
  int tq[3] = {}, td[3] = {}, ta[3] = {}, hv = 0x22;
  size_t i = 2, scansione = 0;
  while (!scansione && i + 4 <= j.size() && j[i] == 0xFF) {
    const size_t inizio = i + 4, fine = std::min(j.size(), i + 2 + (size_t{j[i + 2]} << 8 | j[i + 3]));
    const uint8_t segno = j[i + 1];
    if (segno == 0xDB) {
      // Each quantisation table is a precision/id byte and 64 values, stored under the id's low
      // two bits.
      for (size_t p = inizio; p + 65 <= fine; p += 65) q[j[p] & 3].assign(j.begin() + p + 1, j.begin() + p + 65);
    } else if (segno == 0xC4) {
      // Each Huffman table is a class/id byte, 16 counts, then as many symbols as the counts add
      // up to. n starts at 16, so the slice kept holds the counts and the symbols.
      for (size_t p = inizio; p + 17 <= fine;) {
        size_t n = 16;
        for (size_t k = 1; k <= 16; ++k) n += j[p + k];
        (j[p] >> 4 ? ac : dc)[j[p] & 3].assign(j.begin() + p + 1, j.begin() + std::min(fine, p + 1 + n));
        p += 1 + n;
      }
    } else if (segno == 0xC0) {
      // Frame data: precision, height, width, component count, then 3 bytes per component. The
      // first component's sampling byte is at +7, and each table id at +8+3c.
      hv = j[inizio + 7];
      for (size_t c = 0; c < 3; ++c) tq[c] = j[inizio + 8 + 3 * c] & 3;
    } else if (segno == 0xDA) {
      for (size_t c = 0; c < 3; ++c) {
        // Scan data: the component count, then 2 bytes per component, the DC id in the high nibble
        // and the AC id in the low bits.
        td[c] = j[inizio + 2 + 2 * c] >> 4;
        ta[c] = j[inizio + 2 + 2 * c] & 3;
      }
      scansione = fine;
    }
    i = fine;
  }
  if (!scansione) return EINVAL;
  // Each component's tables at offsets of their own (the chroma ones the
  // same bytes twice), after the three arrays of offsets.
  File_Rado r;
  // Fixed layout: bits per sample at 1024, the three offset arrays at 1040, 1056 and 1072, the
  // tables from 1152, the scan data at 4096.
  const uint64_t bit = 1024, offset_q = 1040, offset_dc = 1056, offset_ac = 1072;
  uint64_t dove = 1152;
  std::vector<uint64_t> a_q, a_dc, a_ac;
  // Places a table at `dove`, records its offset, and advances by its size rounded up to 16.
  // Components that share tables get the same bytes again at new offsets.
  auto posa = [&](const std::vector<uint8_t>& b, std::vector<uint64_t>& a) {
    r.dati.push_back({dove, b});
    a.push_back(dove);
    dove += (b.size() + 15) / 16 * 16;
  };
  for (int c = 0; c < 3; ++c) {
    posa(q[tq[c]], a_q);
    posa(dc[td[c]], a_dc);
    posa(ac[ta[c]], a_ac);
  }
  const std::vector<uint8_t> dati(j.begin() + static_cast<std::ptrdiff_t>(scansione), j.end());
  // 512 is set to 1, and 530 splits hv into the horizontal factor (high nibble) as the first short
  // and the vertical factor as the second.
  r.voci = {{256, kLong, 1, lato},    {257, kLong, 1, lato},          {258, kShort, 3, bit},
            {259, kShort, 1, COMPRESSION_OJPEG},                      {262, kShort, 1, PHOTOMETRIC_YCBCR},
            {273, kLong, 1, 4096},    {277, kShort, 1, 3},            {278, kLong, 1, lato},
            {279, kLong, 1, dati.size()},                             {284, kShort, 1, 1},
            {512, kShort, 1, 1},      {519, kLong, 3, offset_q},      {520, kLong, 3, offset_dc},
            {521, kLong, 3, offset_ac},
            {530, kShort, 2, static_cast<uint64_t>(hv >> 4) | static_cast<uint64_t>(hv & 15) << 16}};
  r.dati.push_back({bit, Valori({8, 8, 8}, 2)});
  r.dati.push_back({offset_q, Valori(a_q, 4)});
  r.dati.push_back({offset_dc, Valori(a_dc, 4)});
  r.dati.push_back({offset_ac, Valori(a_ac, 4)});
  r.dati.push_back({4096, dati});
  // The size is rounded up to 4096, so private tags start on a fresh page after the data.
  r.dimensione = 4096 + (dati.size() + 4095) / 4096 * 4096;
  if (altri) {
    // Private tags numbered under the tables' tags, of 64 KiB each (zeros):
    // 16 fill the budget of tags no image is made of to its last byte.
    for (uint16_t k = 0; k < 16; ++k)
      r.voci.push_back({static_cast<uint16_t>(400 + k), 7, 65536, r.dimensione + uint64_t{k} * 65536});
    // 16 x 64 KiB adds 1 MiB, all of it holes.
    r.dimensione += 16 * 65536;
  }
  return Scrivi_Rado(f, r);
}

std::vector<uint8_t> Jpeg_Con_Segni_Vuoti(const std::vector<uint8_t>& jpeg, uint64_t n) {
  // n empty APP1 segments (length 2) right after the start marker, the rest of the stream
  // unchanged; the whole output size is reserved up front.
  std::vector<uint8_t> j(jpeg.begin(), jpeg.begin() + 2);
  j.reserve(static_cast<size_t>(n * 4) + jpeg.size());
  for (uint64_t k = 0; k < n; ++k) j.insert(j.end(), {0xFF, 0xE1, 0, 2});
  j.insert(j.end(), jpeg.begin() + 2, jpeg.end());
  return j;
}

// Written by libtiff's JPEG encoder in tassello x tassello tiles; returns 0 on success, EIO if the
// open or any tile fails.
int Tiff_Jpeg_In_Tasselli(const fs::path& f, uint32_t lato, uint32_t tassello, bool colore) {
  TIFF* t = TIFFOpen(f.c_str(), "w");
  if (!t) return EIO;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, lato);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, lato);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, colore ? 3 : 1);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colore ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
  if (colore) {
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, tassello);
  TIFFSetField(t, TIFFTAG_TILELENGTH, tassello);
  const int k = colore ? 3 : 1;
  std::vector<uint8_t> b(size_t{tassello} * tassello * static_cast<size_t>(k));
  bool ok = true;
  for (uint32_t y0 = 0; y0 < lato && ok; y0 += tassello)
    for (uint32_t x0 = 0; x0 < lato && ok; x0 += tassello) {
      for (uint32_t y = 0; y < tassello; ++y)
        for (uint32_t x = 0; x < tassello; ++x) {
          uint8_t* p = b.data() + (size_t{y} * tassello + x) * static_cast<size_t>(k);
          // Tiles past the image edge repeat the last row and column through clamped coordinates.
          const int px = static_cast<int>(std::min(x0 + x, lato - 1)), py = static_cast<int>(std::min(y0 + y, lato - 1));
          if (colore) {
            const Colore c = Motivo_Grande(px, py);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
          } else {
            p[0] = Grigio_Grande(px, py);
          }
        }
      ok = TIFFWriteTile(t, b.data(), x0, y0, 0, 0) >= 0;
    }
  TIFFClose(t);
  return ok ? 0 : EIO;
}

int Tiff_Con_Tag_Privati(const fs::path& f, int tag) {
  // A 1 x 1 uncompressed image with `tag` extra SHORT entries, numbered 40000+k, each of value 7.
  File_Rado r;
  r.dimensione = 8192;
  r.voci = Immagine_Tiff(1, 1, 8, COMPRESSION_NONE, 1);
  r.voci.push_back({273, kLong, 1, 4096});
  r.voci.push_back({279, kLong, 1, 1});
  for (int k = 0; k < tag; ++k) r.voci.push_back({static_cast<uint16_t>(40000 + k), kShort, 1, 7});
  r.dati.push_back({4096, {0x80}});
  // The directory (12 bytes an entry) after the pixel.
  r.directory = 4096 + 16;
  // The file ends exactly at the directory's end; for example tag = 10 makes 19 entries, 2 + 228 +
  // 4 = 234 bytes, and a size of 4346.
  r.dimensione = r.directory + 2 + 12 * r.voci.size() + 4;
  return Scrivi_Rado(f, r);
}

// ---- Damaged files ------------------------------------------------------------------

std::vector<uint8_t> Scansione_Tagliata(std::vector<uint8_t> j, size_t byte, bool fine) {
  // Keeps every header segment and the scan header, then at most `byte` bytes of scan data; with
  // `fine`, the end marker goes after the cut.
  size_t i = 2;
  while (i + 4 <= j.size() && j[i] == 0xFF && j[i + 1] != 0xDA) i += 2 + (size_t{j[i + 2]} << 8 | j[i + 3]);
  const size_t dati = std::min(j.size(), i + 2 + (size_t{j[i + 2]} << 8 | j[i + 3]));
  j.resize(std::min(j.size(), dati + byte));
  if (fine) j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

int Jpeg_Scansione_Tagliata(const fs::path& f, int lato, size_t byte) {
  Scrittura s(f);
  s.Accoda(Scansione_Tagliata(Jpeg_In_Memoria(lato, lato, false), byte, true));
  return s.Errore();
}

// The G4 data of only the first `righe` rows, coded by libtiff in a side file, placed in a TIFF
// that claims h rows.
int Tiff_G4_Tagliato(const fs::path& f, uint32_t w, uint32_t h, uint32_t righe) {
  // The first rows coded by libtiff, in a file of their own.
  const fs::path prima = f.string() + ".righe";
  {
    TIFF* t = TIFFOpen(prima.c_str(), "w");
    if (!t) return EIO;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, righe);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, righe);
    // A bit is set where (x/7 + y) % 3 == 0, black under min-is-white. Other bits are cleared
    // explicitly because r is reused from row to row.
    std::vector<uint8_t> r((w + 7) / 8);
    for (uint32_t y = 0; y < righe; ++y) {
      for (uint32_t x = 0; x < w; ++x)
        if ((x / 7 + y) % 3 == 0) r[x / 8] = static_cast<uint8_t>(r[x / 8] | (0x80u >> (x % 8)));
        else r[x / 8] = static_cast<uint8_t>(r[x / 8] & ~(0x80u >> (x % 8)));
      TIFFWriteScanline(t, r.data(), y, 0);
    }
    TIFFClose(t);
  }
  std::vector<uint8_t> dati;
  {
    TIFF* t = TIFFOpen(prima.c_str(), "r");
    if (!t) return EIO;
    // The single strip is read raw, without decoding; the side file is then removed, with errors
    // ignored.
    const tmsize_t n = TIFFRawStripSize(t, 0);
    dati.resize(static_cast<size_t>(std::max<tmsize_t>(n, 0)));
    TIFFReadRawStrip(t, 0, dati.data(), n);
    TIFFClose(t);
    std::error_code ec;
    fs::remove(prima, ec);
  }
  // Its end of data (two end of line codes, 24 bits, after the last row)
  // dropped with the bytes that hold it.
  dati.resize(dati.size() >= 3 ? dati.size() - 3 : 0);
  File_Rado r;
  r.dimensione = 4096 + dati.size();
  r.voci = Immagine_Tiff(w, h, 1, COMPRESSION_CCITTFAX4, h);
  r.voci[4].valore = PHOTOMETRIC_MINISWHITE;
  r.voci.push_back({273, kLong, 1, 4096});
  r.voci.push_back({279, kLong, 1, dati.size()});
  r.dati.push_back({4096, dati});
  return Scrivi_Rado(f, r);
}

int Tiff_YCbCr_Con_Tag(const fs::path& f, bool altri) {
  // A 4 x 4 uncompressed YCbCr image with subsampling 1,1, a ReferenceBlackWhite entry of six
  // RATIONALs at 1040, and 48 pixel bytes at 2048.
  File_Rado r;
  const uint64_t bit = 1024, rbw = 1040, dati = 2048;
  r.voci = {{256, kLong, 1, 4},   {257, kLong, 1, 4},    {258, kShort, 3, bit}, {259, kShort, 1, 1},
            {262, kShort, 1, 6},  {273, kLong, 1, dati}, {277, kShort, 1, 3},   {278, kLong, 1, 4},
            {279, kLong, 1, 48},  {284, kShort, 1, 1},   {530, kShort, 2, 1 | (1 << 16)},
            {532, 5, 6, rbw}};
  std::vector<uint8_t> pixel;
  for (int i = 0; i < 16; ++i) pixel.insert(pixel.end(), {static_cast<uint8_t>(30 + 12 * i), static_cast<uint8_t>(100 + 3 * i), static_cast<uint8_t>(160 - 5 * i)});
  std::vector<uint8_t> riferimento;
  // Each rational is written as the value over a denominator of 1.
  for (uint64_t v : {16, 235, 128, 240, 128, 240}) {
    Metti(riferimento, v, 4);
    Metti(riferimento, 1, 4);
  }
  r.dati = {{bit, Valori({8, 8, 8}, 2)}, {rbw, riferimento}, {dati, pixel}};
  r.dimensione = 4096;
  if (altri) {
    // Private tags numbered under ReferenceBlackWhite, of 65535 bytes each
    // (zeros): 16 fill the budget of tags no image is made of.
    for (uint16_t k = 0; k < 16; ++k) r.voci.push_back({static_cast<uint16_t>(400 + k), 7, 65535, r.dimensione + uint64_t{k} * 65536});
    // 16 x 64 KiB added to the file, all of it holes.
    r.dimensione += 16 * 65536;
  }
  return Scrivi_Rado(f, r);
}

int Tiff_Lab_Con_Tag(const fs::path& f, bool altri) {
  // A 4 x 4 CIELAB image with 48 pixel bytes at 2048 and a WhitePoint entry (318) of two RATIONALs
  // at 1040.
  File_Rado r;
  const uint64_t bit = 1024, bianco = 1040, dati = 2048;
  r.voci = {{256, kLong, 1, 4},   {257, kLong, 1, 4},    {258, kShort, 3, bit}, {259, kShort, 1, 1},
            {262, kShort, 1, PHOTOMETRIC_CIELAB},        {273, kLong, 1, dati}, {277, kShort, 1, 3},
            {278, kLong, 1, 4},   {279, kLong, 1, 48},   {284, kShort, 1, 1},   {318, 5, 2, bianco}};
  std::vector<uint8_t> pixel;
  for (int i = 0; i < 16; ++i)
    pixel.insert(pixel.end(), {static_cast<uint8_t>(60 + 10 * i), static_cast<uint8_t>(20 + 5 * i), static_cast<uint8_t>(200 + 3 * i)});
  // A white point far from the one libtiff takes without it.
  std::vector<uint8_t> punto;
  // Numerator/denominator pairs: 2800/10000 and 2900/10000.
  for (uint64_t v : {2800, 10000, 2900, 10000}) Metti(punto, v, 4);
  r.dati = {{bit, Valori({8, 8, 8}, 2)}, {bianco, punto}, {dati, pixel}};
  r.dimensione = 4096;
  if (altri) {
    // Private tags numbered under WhitePoint, of 64 KiB each (zeros): 16
    // fill the budget of tags no image is made of to its last byte.
    for (uint16_t k = 0; k < 16; ++k) r.voci.push_back({static_cast<uint16_t>(100 + k), 7, 65536, r.dimensione + uint64_t{k} * 65536});
    r.dimensione += 16 * 65536;
  }
  return Scrivi_Rado(f, r);
}

int Tiff_Jpeg_Senza_Fine(const fs::path& f) {
  // A 64 x 64 grey stream with its last two bytes, the end marker, removed, stored as the strip of
  // a JPEG TIFF.
  std::vector<uint8_t> j = Jpeg_Grigio(64, 64);
  j.resize(j.size() - 2);
  return Scrivi_Rado(f, Striscia_Compressa(64, 64, 1, COMPRESSION_JPEG, j));
}

}  // namespace qod::img::prova
