// Image files of the shapes that once took a load past its memory bound.
#include "forme.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qod::img::prova {

namespace {

// A file written with pwrite at any offset; the first error is kept.
class Scrittura {
 public:
  explicit Scrittura(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) errore_ = errno;
  }
  ~Scrittura() {
    Svuota();
    if (fd_ >= 0) ::close(fd_);
  }
  Scrittura(const Scrittura&) = delete;
  Scrittura& operator=(const Scrittura&) = delete;

  void Scrivi(uint64_t off, const void* d, size_t n) {
    if (errore_ || n == 0) return;
    if (::pwrite(fd_, d, n, static_cast<off_t>(off)) != static_cast<ssize_t>(n)) errore_ = errno ? errno : EIO;
  }
  void Lunghezza(uint64_t n) {
    if (!errore_ && ::ftruncate(fd_, static_cast<off_t>(n)) != 0) errore_ = errno;
  }
  // Appends at the end of what was written in order (a megabyte at a
  // time).
  void Accoda(const void* d, size_t n) {
    const auto* b = static_cast<const uint8_t*>(d);
    coda_.insert(coda_.end(), b, b + n);
    if (coda_.size() >= (size_t{1} << 20)) Svuota();
  }
  void Accoda(const std::vector<uint8_t>& d) { Accoda(d.data(), d.size()); }
  // Leaves a hole of n bytes.
  void Salta(uint64_t n) {
    Svuota();
    fine_ += n;
  }
  int Errore() {
    Svuota();
    return errore_;
  }

 private:
  void Svuota() {
    Scrivi(fine_, coda_.data(), coda_.size());
    fine_ += coda_.size();
    coda_.clear();
  }

  int fd_;
  int errore_ = 0;
  uint64_t fine_ = 0;
  std::vector<uint8_t> coda_;
};

void Metti_Be(std::vector<uint8_t>& b, uint64_t v, int byte) {
  for (int i = byte - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The CRC of n zero bytes after `crc`.
uLong Crc_Zeri(uLong crc, uint64_t n) {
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
  Scrittura s(f);
  s.Accoda(jpeg.data(), 2);
  while (com >= 4) {
    const uint64_t k = std::min<uint64_t>(com, 65535 + 2);
    const uint8_t m[4] = {0xFF, 0xFE, static_cast<uint8_t>((k - 2) >> 8), static_cast<uint8_t>(k - 2)};
    s.Accoda(m, 4);
    s.Salta(k - 4);
    com -= k;
  }
  s.Accoda(jpeg.data() + 2, jpeg.size() - 2);
  return s.Errore();
}

}  // namespace

// ---- TIFF files of a few bytes in any size ------------------------------------

void Metti(std::vector<uint8_t>& b, uint64_t v, int byte) {
  for (int i = 0; i < byte; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Valori(const std::vector<uint64_t>& v, int byte) {
  std::vector<uint8_t> b;
  for (uint64_t x : v) Metti(b, x, byte);
  return b;
}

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
  f.dati.insert(f.dati.begin(), {{0, testa}, {f.directory, Directory(f.voci, f.grande, f.prossima)}});
  s.Lunghezza(f.dimensione);
  for (const auto& [off, b] : f.dati) s.Scrivi(off, b.data(), b.size());
  return s.Errore();
}

std::vector<Voce_Tiff> Immagine_Tiff(uint64_t w, uint64_t h, uint16_t bit, uint16_t compressione, uint64_t righe) {
  return {{256, kLong, 1, w},  {257, kLong, 1, h},  {258, kShort, 1, bit}, {259, kShort, 1, compressione},
          {262, kShort, 1, 1}, {277, kShort, 1, 1}, {278, kLong, 1, righe}};
}

File_Rado Striscia_Compressa(uint64_t w, uint64_t h, uint16_t campioni, uint16_t compressione,
                             std::vector<uint8_t> dati) {
  File_Rado f;
  f.dimensione = 4096 + std::max<size_t>(dati.size(), 1);
  f.voci = Immagine_Tiff(w, h, 8, compressione, h);
  if (campioni == 3) {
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
  return {static_cast<uint8_t>(x / 16), static_cast<uint8_t>(y / 16), static_cast<uint8_t>((x + y) / 32)};
}

uint8_t Grigio_Grande(int x, int y) { return static_cast<uint8_t>((x + 2 * y) / 4); }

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
    const size_t byte_riga = static_cast<size_t>(std::max<tmsize_t>(TIFFScanlineSize(t), 1));
    std::vector<uint8_t> strip;
    for (int y = 0; ok && y < h; ++y) {
      std::vector<uint8_t> riga(byte_riga);
      for (int x = 0; x < w; ++x) {
        const uint8_t g = Grigio_Grande(x, y);
        if (bit == 1) {
          if (g < 128) riga[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else if (bit == 32) {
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
  ok = ok && TIFFWriteDirectory(t);
  TIFFClose(t);
  // libtiff must read back what it wrote (its CCITT RLE/W writer, for one,
  // writes strips its reader refuses).
  if (!ok || !(t = TIFFOpen(f.c_str(), "r"))) return false;
  std::vector<uint32_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h));
  ok = TIFFReadRGBAImage(t, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgba.data(), 1) != 0;
  TIFFClose(t);
  return ok;
}

std::vector<uint8_t> Jpeg_In_Memoria(int w, int h, bool progressivo) {
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* buf = nullptr;
  unsigned long n = 0;
  jpeg_mem_dest(&ci, &buf, &n);
  ci.image_width = static_cast<JDIMENSION>(w);
  ci.image_height = static_cast<JDIMENSION>(h);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 90, TRUE);
  if (progressivo) jpeg_simple_progression(&ci);
  jpeg_start_compress(&ci, TRUE);
  std::vector<uint8_t> riga(static_cast<size_t>(w) * 3);
  while (ci.next_scanline < ci.image_height) {
    const int y = static_cast<int>(ci.next_scanline);
    for (int x = 0; x < w; ++x) {
      const Colore c = Motivo_Grande(x, y);
      riga[3 * x] = c.r;
      riga[3 * x + 1] = c.g;
      riga[3 * x + 2] = c.b;
    }
    JSAMPROW r = riga.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  std::vector<uint8_t> d(buf, buf + n);
  jpeg_destroy_compress(&ci);
  std::free(buf);
  return d;
}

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

int Png_Con_Pezzo(const fs::path& f, const char* tipo, uint64_t byte, const std::vector<uint8_t>& inizio) {
  Scrittura s(f);
  Png_Scritto p(s);
  p.Testa(1, 1, 8, 0);
  p.Pezzo_Vuoto(tipo, std::max<uint64_t>(byte, inizio.size()), inizio);
  p.Pezzo("IDAT", Idat_Un_Pixel());
  p.Fine();
  return s.Errore();
}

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

int Png_Memorizzato(const fs::path& f, int w, int h, uint64_t pezzo) {
  Scrittura s(f);
  Png_Scritto p(s);
  p.Testa(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, 0);
  std::vector<uint8_t> flusso = {0x78, 0x01}, uscita;
  uLong adler = adler32(0, nullptr, 0);
  const uint64_t totale = (static_cast<uint64_t>(w) + 1) * static_cast<uint64_t>(h);
  std::vector<uint8_t> blocco;
  uint64_t fatti = 0;
  auto svuota = [&](bool tutto) {
    size_t i = 0;
    for (; flusso.size() - i >= pezzo || (tutto && i < flusso.size()); i += std::min<size_t>(pezzo, flusso.size() - i))
      p.Pezzo("IDAT", flusso.data() + i, std::min<size_t>(pezzo, flusso.size() - i));
    flusso.erase(flusso.begin(), flusso.begin() + static_cast<std::ptrdiff_t>(i));
  };
  auto chiudi_blocco = [&](bool ultimo) {
    const size_t n = blocco.size();
    flusso.insert(flusso.end(), {static_cast<uint8_t>(ultimo ? 1 : 0), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                 static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    flusso.insert(flusso.end(), blocco.begin(), blocco.end());
    adler = adler32(adler, blocco.data(), static_cast<uInt>(n));
    blocco.clear();
    if (flusso.size() >= (size_t{4} << 20)) svuota(false);
  };
  for (int y = 0; y < h; ++y)
    for (int x = -1; x < w; ++x) {
      blocco.push_back(x < 0 ? 0 : Grigio_Grande(x, y));
      if (++fatti == totale || blocco.size() == 65535) chiudi_blocco(fatti == totale);
    }
  Metti_Be(flusso, adler, 4);
  svuota(true);
  p.Fine();
  return s.Errore();
}

int Bmp_Grande(const fs::path& f, int w, int h) {
  const uint64_t passo = (static_cast<uint64_t>(w) * 24 + 31) / 32 * 4, dati = passo * static_cast<uint64_t>(h);
  std::vector<uint8_t> t = {'B', 'M'};
  Metti(t, 54 + dati, 4);
  Metti(t, 0, 4);
  Metti(t, 54, 4);
  Metti(t, 40, 4);
  Metti(t, static_cast<uint64_t>(w), 4);
  Metti(t, static_cast<uint64_t>(h), 4);
  Metti(t, 1, 2);
  Metti(t, 24, 2);
  for (int i = 0; i < 6; ++i) Metti(t, 0, 4);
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

bool Bmp_Grande_Motivo(int y, int h) { return y == 0 || y == h - 1; }

}  // namespace qod::img::prova
