// Replacing one page of a multi-page TIFF file: every other page keeps its
// directory, its tags and its data where they are stored, whatever libtiff
// makes of them, or the save fails naming why with the file as it was; in
// bounded memory and time, whatever the file holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "campioni.h"
#include "formati.h"
#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"
#include "qod/prova/strumenti.h"

namespace qod::img {
namespace {

namespace fs = std::filesystem;

// ---- TIFF files written byte by byte ------------------------------------------

std::vector<uint8_t> Numeri(bool le, int n, std::initializer_list<uint64_t> valori) {
  std::vector<uint8_t> v;
  for (uint64_t x : valori)
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * (le ? i : n - 1 - i))));
  return v;
}

std::vector<uint8_t> Doppi(bool le, std::initializer_list<double> valori) {
  std::vector<uint8_t> v;
  for (double d : valori) {
    uint64_t x;
    std::memcpy(&x, &d, 8);
    const auto b = Numeri(le, 8, {x});
    v.insert(v.end(), b.begin(), b.end());
  }
  return v;
}

std::vector<uint8_t> Testi(const std::string& s) { return {s.begin(), s.end()}; }

struct Pagina;

// An entry: its tag, type and count, and the bytes of its values as the file
// holds them; or values of `rada` bytes, zeros but the first and the last
// (a hole of the file in between); or the offsets of directories of their
// own, written for it.
struct Voce {
  uint16_t tag = 0, tipo = 0;
  uint64_t conto = 0;
  std::vector<uint8_t> dati;
  uint64_t rada = 0;
  std::vector<Pagina> sotto;
};

// An 8 x 8 image of 8-bit grey or RGB, its pixels from `seme`, with the
// entries it is made of and `voci` besides; then `privati` private tags
// from 40000 on (SHORT, one value each, from the page's seed).
struct Pagina {
  int campioni = 1;
  uint8_t seme = 0;
  std::vector<Voce> voci;
  int privati = 0;
};

class Scrittore {
 public:
  Scrittore(const fs::path& f, bool le, bool grande) : le_(le), grande_(grande), nome_(f) {
    out_.open(f, std::ios::binary | std::ios::trunc | std::ios::in | std::ios::out);
    std::vector<uint8_t> testa = {static_cast<uint8_t>(le ? 'I' : 'M'), static_cast<uint8_t>(le ? 'I' : 'M')};
    auto metti = [&](const std::vector<uint8_t>& b) { testa.insert(testa.end(), b.begin(), b.end()); };
    if (grande) {
      metti(Numeri(le, 2, {43, 8, 0}));
      metti(Numeri(le, 8, {0}));
      link_ = 8;
    } else {
      metti(Numeri(le, 2, {42}));
      metti(Numeri(le, 4, {0}));
      link_ = 4;
    }
    Scrivi_A(0, testa);
    fine_ = testa.size();
  }
  int Off() const { return grande_ ? 8 : 4; }
  // Adds a page at the end of the chain: the offset of its directory.
  uint64_t Aggiungi(const Pagina& p) {
    const uint64_t dir = Directory(p);
    Scrivi_A(link_, Numeri(le_, Off(), {dir}));
    link_ = ultimo_link_;
    return dir;
  }
  // Where the last page's link to the next lies.
  uint64_t Link() const { return link_; }
  void Scrivi_A(uint64_t dove, const std::vector<uint8_t>& b) {
    out_.seekp(static_cast<std::streamoff>(dove));
    out_.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // The file made this long, its end a hole.
  void Allunga(uint64_t n) { fine_ = n; }
  ~Scrittore() {
    out_.close();
    if (fs::file_size(nome_) < fine_) fs::resize_file(nome_, fine_);
  }

 private:
  uint64_t Metti(const std::vector<uint8_t>& b) {
    fine_ += fine_ & 1;
    const uint64_t dove = fine_;
    Scrivi_A(dove, b);
    fine_ += b.size();
    return dove;
  }

  uint64_t Directory(const Pagina& p) {
    std::vector<uint8_t> pixel(64 * static_cast<size_t>(p.campioni));
    for (size_t i = 0; i < pixel.size(); ++i) pixel[i] = static_cast<uint8_t>(i * 7 + p.seme);
    const uint64_t striscia = Metti(pixel);
    const uint16_t c = static_cast<uint16_t>(p.campioni);
    std::vector<Voce> voci = {
        {256, 4, 1, Numeri(le_, 4, {8})},
        {257, 4, 1, Numeri(le_, 4, {8})},
        {258, 3, c, c == 1 ? Numeri(le_, 2, {8}) : Numeri(le_, 2, {8, 8, 8})},
        {259, 3, 1, Numeri(le_, 2, {1})},
        {262, 3, 1, Numeri(le_, 2, {c == 1 ? 1u : 2u})},
        {273, 4, 1, Numeri(le_, 4, {striscia})},
        {277, 3, 1, Numeri(le_, 2, {c})},
        {278, 4, 1, Numeri(le_, 4, {8})},
        {279, 4, 1, Numeri(le_, 4, {pixel.size()})},
    };
    for (const Voce& v : p.voci) {
      voci.push_back(v);
      Voce& w = voci.back();
      if (!v.sotto.empty()) {
        const int dim = w.tipo == 16 || w.tipo == 18 ? 8 : 4;
        w.dati.clear();
        for (const Pagina& s : v.sotto) {
          const auto b = Numeri(le_, dim, {Directory(s)});
          w.dati.insert(w.dati.end(), b.begin(), b.end());
        }
      }
    }
    std::stable_sort(voci.begin(), voci.end(), [](const Voce& a, const Voce& b) { return a.tag < b.tag; });
    // The private tags are written for a classic little-endian file only.
    std::vector<uint8_t> dir = Numeri(le_, grande_ ? 8 : 2, {voci.size() + static_cast<size_t>(p.privati)});
    for (const Voce& v : voci) {
      const auto testa = Numeri(le_, 2, {v.tag, v.tipo});
      dir.insert(dir.end(), testa.begin(), testa.end());
      const auto conto = Numeri(le_, Off(), {v.conto});
      dir.insert(dir.end(), conto.begin(), conto.end());
      std::vector<uint8_t> campo(static_cast<size_t>(Off()));
      if (v.rada) {
        fine_ += fine_ & 1;
        const uint64_t dove = fine_;
        Scrivi_A(dove, {0x5A});
        Scrivi_A(dove + v.rada - 1, {0xA5});
        fine_ += v.rada;
        campo = Numeri(le_, Off(), {dove});
      } else if (v.dati.size() <= campo.size()) {
        std::copy(v.dati.begin(), v.dati.end(), campo.begin());
      } else {
        campo = Numeri(le_, Off(), {Metti(v.dati)});
      }
      dir.insert(dir.end(), campo.begin(), campo.end());
    }
    for (int t = 0; t < p.privati; ++t) {
      const uint16_t tag = static_cast<uint16_t>(40000 + t), valore = static_cast<uint16_t>(p.seme * 4000 + t);
      const uint8_t voce[12] = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), 3, 0, 1, 0, 0, 0,
                                static_cast<uint8_t>(valore), static_cast<uint8_t>(valore >> 8), 0, 0};
      dir.insert(dir.end(), voce, voce + 12);
    }
    const auto prossima = Numeri(le_, Off(), {0});
    dir.insert(dir.end(), prossima.begin(), prossima.end());
    const uint64_t dove = Metti(dir);
    ultimo_link_ = dove + dir.size() - static_cast<uint64_t>(Off());
    return dove;
  }

  bool le_, grande_;
  fs::path nome_;
  std::fstream out_;
  uint64_t fine_ = 0, link_ = 0, ultimo_link_ = 0;
};

// ---- Files read back byte by byte ---------------------------------------------

struct File_Letto {
  int fd = -1;
  bool le = true, grande = false;
  uint64_t dimensione = 0;
  std::vector<uint64_t> dir, link;  // each directory, and where its link lies

  explicit File_Letto(const fs::path& f) : fd(::open(f.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return;
    dimensione = static_cast<uint64_t>(st.st_size);
    uint8_t t[16] = {};
    if (::pread(fd, t, 16, 0) < 8) return;
    le = t[0] == 'I';
    grande = Numero(t + 2, 2) == 43;
    for (uint64_t off = grande ? Numero(t + 8, 8) : Numero(t + 4, 4); off != 0 && dir.size() < 100000;) {
      dir.push_back(off);
      const uint64_t n = Leggi(off, grande ? 8 : 2);
      link.push_back(off + (grande ? 8 : 2) + n * (grande ? 20 : 12));
      off = Leggi(link.back(), Off());
    }
  }
  ~File_Letto() {
    if (fd >= 0) ::close(fd);
  }
  File_Letto(const File_Letto&) = delete;
  File_Letto& operator=(const File_Letto&) = delete;

  int Off() const { return grande ? 8 : 4; }
  uint64_t Numero(const uint8_t* p, int n) const {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{p[le ? i : n - 1 - i]} << (8 * i);
    return v;
  }
  uint64_t Leggi(uint64_t off, int n) const {
    uint8_t b[8] = {};
    return ::pread(fd, b, static_cast<size_t>(n), static_cast<off_t>(off)) == n ? Numero(b, n) : 0;
  }

  // An entry as stored, and where its values lie and how long they are.
  struct Voce_Letta {
    std::array<uint8_t, 20> byte{};
    uint16_t tag = 0, tipo = 0;
    uint64_t conto = 0, dove = 0, dim = 0;
  };
  std::vector<Voce_Letta> Voci(uint64_t off) const {
    const uint64_t n = Leggi(off, grande ? 8 : 2), dim_voce = grande ? 20 : 12;
    std::vector<uint8_t> tutte(static_cast<size_t>(n * dim_voce));
    if (::pread(fd, tutte.data(), tutte.size(), static_cast<off_t>(off + (grande ? 8 : 2))) !=
        static_cast<ssize_t>(tutte.size()))
      return {};
    std::vector<Voce_Letta> v(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* e = tutte.data() + i * dim_voce;
      Voce_Letta& x = v[i];
      std::copy(e, e + dim_voce, x.byte.begin());
      x.tag = static_cast<uint16_t>(Numero(e, 2));
      x.tipo = static_cast<uint16_t>(Numero(e + 2, 2));
      x.conto = Numero(e + 4, Off());
      x.dim = x.tipo < 19 ? x.conto * static_cast<uint64_t>(kDim_Tipo[x.tipo]) : 0;
      x.dove = x.dim > static_cast<uint64_t>(Off()) ? Numero(e + 4 + Off(), Off()) : 0;
    }
    return v;
  }
  // Value k of an entry of integers (the strip arrays).
  uint64_t Valore(const Voce_Letta& v, uint64_t k) const {
    const int dim = kDim_Tipo[v.tipo];
    if (v.dove) return Leggi(v.dove + k * static_cast<uint64_t>(dim), dim);
    return Numero(v.byte.data() + 4 + Off() + k * static_cast<uint64_t>(dim), dim);
  }
};

// Whether n bytes at `da` of `a` are those at `db` of `b`.
bool Stessi_Byte(const File_Letto& a, uint64_t da, const File_Letto& b, uint64_t db, uint64_t n) {
  std::vector<uint8_t> x(1 << 20), y(1 << 20);
  for (uint64_t fatti = 0; fatti < n;) {
    const size_t q = static_cast<size_t>(std::min<uint64_t>(n - fatti, x.size()));
    if (::pread(a.fd, x.data(), q, static_cast<off_t>(da + fatti)) != static_cast<ssize_t>(q) ||
        ::pread(b.fd, y.data(), q, static_cast<off_t>(db + fatti)) != static_cast<ssize_t>(q) ||
        std::memcmp(x.data(), y.data(), q) != 0)
      return false;
    fatti += q;
  }
  return true;
}

// A digest of a file's size and bytes that reads only what its holes leave
// (the files here hold holes of up to 4 GB).
uint64_t Impronta_Dati(const fs::path& f) {
  const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  ::fstat(fd, &st);
  const uint64_t n = static_cast<uint64_t>(st.st_size);
  uint64_t h = 1469598103934665603ull;
  auto mescola = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  mescola(n);
  std::vector<uint8_t> buf(1 << 20);
  for (uint64_t pos = 0; pos < n;) {
    const off_t dati = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (dati < 0) break;
    const off_t buco = ::lseek(fd, dati, SEEK_HOLE);
    mescola(static_cast<uint64_t>(dati));
    for (uint64_t p = static_cast<uint64_t>(dati); p < static_cast<uint64_t>(buco);) {
      const ssize_t r = ::pread(fd, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), static_cast<uint64_t>(buco) - p)),
                                static_cast<off_t>(p));
      if (r <= 0) break;
      for (ssize_t i = 0; i < r; ++i) h = (h ^ buf[static_cast<size_t>(i)]) * 1099511628211ull;
      p += static_cast<uint64_t>(r);
    }
    pos = static_cast<uint64_t>(buco);
  }
  ::close(fd);
  return h;
}

// The blocks of tiffdump's listing, one a directory, without the line that
// tells where the directory lies and links.
std::vector<std::string> Tiffdump(const fs::path& f) {
  const qod::prova::Esito_Comando r = qod::prova::Esegui({"tiffdump", f.string()});
  std::vector<std::string> blocchi;
  std::istringstream in(r.out);
  for (std::string riga; std::getline(in, riga);) {
    if (riga.rfind("Directory ", 0) == 0) blocchi.emplace_back();
    else if (!blocchi.empty()) blocchi.back() += riga + "\n";
  }
  return blocchi;
}

// The file `prima` with page `k` (from 0) replaced is `dopo`: the same form,
// the same chain but that page, every byte of the file before where it was
// (but the one link that now leads to the new page), every other page's
// entries as they were and the data they point to (their strips among it).
void Stesse_Altre_Pagine(const fs::path& prima, const fs::path& dopo, size_t k) {
  const File_Letto a(prima), b(dopo);
  ASSERT_EQ(b.le, a.le);
  ASSERT_EQ(b.grande, a.grande);
  ASSERT_EQ(b.dir.size(), a.dir.size());
  for (size_t i = 0; i < a.dir.size(); ++i)
    if (i != k) {
      ASSERT_EQ(b.dir[i], a.dir[i]) << "page " << i + 1 << " moved";
    }
  ASSERT_GE(b.dimensione, a.dimensione);
  // Byte for byte, around the link changed.
  const uint64_t link = k == 0 ? (a.grande ? 8 : 4) : a.link[k - 1];
  ASSERT_TRUE(Stessi_Byte(a, 0, b, 0, link));
  ASSERT_TRUE(Stessi_Byte(a, link + a.Off(), b, link + a.Off(), a.dimensione - link - a.Off()));
  for (size_t i = 0; i < a.dir.size(); ++i) {
    if (i == k) continue;
    const auto va = a.Voci(a.dir[i]), vb = b.Voci(b.dir[i]);
    ASSERT_EQ(va.size(), vb.size()) << "page " << i + 1;
    ASSERT_FALSE(va.empty()) << "page " << i + 1;
    const File_Letto::Voce_Letta *offset = nullptr, *conti = nullptr;
    for (size_t j = 0; j < va.size(); ++j) {
      ASSERT_TRUE(va[j].byte == vb[j].byte) << "page " << i + 1 << ", tag " << va[j].tag;
      if (va[j].dove) {
        ASSERT_TRUE(Stessi_Byte(a, va[j].dove, b, vb[j].dove, va[j].dim)) << "page " << i + 1 << ", tag " << va[j].tag;
      }
      if (va[j].tag == 273) offset = &va[j];
      if (va[j].tag == 279) conti = &va[j];
    }
    ASSERT_TRUE(offset && conti) << "page " << i + 1;
    for (uint64_t s = 0; s < offset->conto; ++s) {
      const uint64_t dove = a.Valore(*offset, s), quanti = a.Valore(*conti, s);
      ASSERT_TRUE(Stessi_Byte(a, dove, b, dove, quanti)) << "page " << i + 1 << ", strip " << s;
    }
  }
}

Immagine Nuova_Pagina() {
  Immagine im;
  EXPECT_TRUE(im.Crea(24, 16, 1));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) im.Imposta_Pixel(x, y, prova::Motivo_Bit(x, y) ? Nero : Bianco);
  return im;
}

// ---- The table ----------------------------------------------------------------

// The cases, each a file made here and the page replaced: each save keeps
// every other page as it is stored (see Stesse_Altre_Pagine), also as
// tiffdump lists it, or fails naming why with the file as it was; in less
// than a minute and within the memory limit of the image layer and 16 MB.
struct Caso {
  std::string nome;
  std::function<void(const fs::path&)> crea;
  int pagina;
  std::string errore;  // empty: the save succeeds
  int pagine = 3;
  bool strumenti = true;  // tiffdump and tiffinfo on the files
};

Pagina Grigia(uint8_t seme, std::vector<Voce> voci = {}) { return {1, seme, std::move(voci)}; }

std::vector<Caso> Casi() {
  std::vector<Caso> casi;
  // Tags libtiff does not read at all.
  casi.push_back({"ignored by libtiff", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    std::vector<uint8_t> curva;
                    for (int i = 0; i < 256; ++i) {
                      const auto b = Numeri(true, 2, {static_cast<uint64_t>(i * 3)});
                      curva.insert(curva.end(), b.begin(), b.end());
                    }
                    const std::vector<Voce> voci = {{255, 3, 1, Numeri(true, 2, {2})},
                                                    {288, 4, 2, Numeri(true, 4, {100, 200})},
                                                    {289, 4, 2, Numeri(true, 4, {10, 20})},
                                                    {290, 3, 1, Numeri(true, 2, {3})},
                                                    {291, 3, 256, curva},
                                                    {300, 3, 1, Numeri(true, 2, {2})}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                  }, 2, ""});
  // Tags libtiff refuses with a warning: of a wrong type, of a wrong count,
  // twice in a directory, of a type it does not know.
  casi.push_back({"refused by libtiff", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    const std::vector<Voce> voci = {{274, 2, 5, Testi(std::string("alto\0", 5))},
                                                    {296, 3, 2, Numeri(true, 2, {2, 3})},
                                                    {297, 3, 1, Numeri(true, 2, {1})},
                                                    {305, 99, 3, Testi("abc")},
                                                    {33432, 2, 6, Testi(std::string("primo\0", 6))},
                                                    {33432, 2, 8, Testi(std::string("secondo\0", 8))}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                  }, 1, ""});
  // Per-sample values that differ, which libtiff collapses to one.
  casi.push_back({"per sample", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    const std::vector<Voce> voci = {{340, 3, 3, Numeri(true, 2, {4, 5, 6})},
                                                    {341, 12, 3, Doppi(true, {200.5, 201.25, 202})}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi({3, p, voci});
                  }, 3, ""});
  // Texts of several strings, in a big-endian file.
  casi.push_back({"several texts", [](const fs::path& f) {
                    Scrittore s(f, false, false);
                    const std::vector<Voce> voci = {{269, 2, 4, Testi(std::string("a\0b\0", 4))},
                                                    {270, 2, 12, Testi(std::string("uno\0due\0tre\0", 12))},
                                                    {65010, 2, 4, Testi(std::string("x\0y\0", 4))}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                  }, 2, ""});
  // Tags that point to further directories: SubIFDs, EXIF and GPS blocks,
  // a writer's own of the IFD type.
  casi.push_back({"IFD-typed", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    Voce sotto{330, 13, 2, {}, 0, {Grigia(40), Grigia(41)}};
                    Voce exif{34665, 4, 1, {}, 0, {Pagina{1, 42, {{36864, 7, 4, Testi("0230")}}}}};
                    Voce gps{34853, 13, 1, {}, 0, {Grigia(43)}};
                    Voce propria{65020, 13, 1, {}, 0, {Grigia(44)}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, {sotto, exif, gps, propria}));
                  }, 2, ""});
  // A private tag of 127 MiB, on the page before the one replaced and on
  // the one after.
  for (int pagina : {2, 1})
    casi.push_back({"127 MiB tag, page " + std::to_string(pagina), [pagina](const fs::path& f) {
                      Scrittore s(f, true, false);
                      const Voce enorme{65100, 7, uint64_t{127} << 20, {}, uint64_t{127} << 20, {}};
                      s.Aggiungi(Grigia(1, pagina == 2 ? std::vector<Voce>{enorme} : std::vector<Voce>{}));
                      s.Aggiungi(Grigia(2, pagina == 1 ? std::vector<Voce>{enorme} : std::vector<Voce>{}));
                    }, pagina, "", 2});
  // BigTIFF, of each byte order, with 64-bit tags and SubIFDs of the IFD8
  // type.
  for (bool le : {true, false})
    casi.push_back({std::string("BigTIFF ") + (le ? "II" : "MM"), [le](const fs::path& f) {
                      Scrittore s(f, le, true);
                      const std::vector<Voce> voci = {{65030, 16, 2, Numeri(le, 8, {1ull << 40, 7})},
                                                      {330, 18, 1, {}, 0, {Grigia(50)}}};
                      for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                    }, le ? 2 : 1, ""});
  // The first, the last, the only page.
  for (int pagina : {1, 3})
    casi.push_back({"page " + std::to_string(pagina) + " of 3", [](const fs::path& f) {
                      Scrittore s(f, true, false);
                      for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p));
                    }, pagina, ""});
  casi.push_back({"the only page", [](const fs::path& f) { Scrittore(f, true, false).Aggiungi(Grigia(9)); }, 1, "", 1});
  // 2000 pages of 4000 private tags each (96 MB).
  casi.push_back({"2000 pages of 4000 tags", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    for (int p = 0; p < 2000; ++p) s.Aggiungi({1, static_cast<uint8_t>(p), {}, 4000});
                  }, 1000, "", 2000, false});
  // A damaged chain: the save fails, naming the fault.
  casi.push_back({"a loop in the chain", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    const uint64_t seconda = s.Aggiungi(Grigia(2));
                    s.Aggiungi(Grigia(3));
                    s.Scrivi_A(s.Link(), Numeri(true, 4, {seconda}));
                  }, 2, "TIFF: directory loop"});
  casi.push_back({"a directory past the end", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    s.Aggiungi(Grigia(2));
                    s.Scrivi_A(s.Link(), Numeri(true, 4, {1u << 30}));
                  }, 1, "TIFF: a directory lies past the end of the file"});
  casi.push_back({"no such page", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p));
                  }, 4, "no such image"});
  // A classic TIFF file cannot pass 4 GB: the new page does not fit after
  // 4 GB less 16 bytes (a hole).
  casi.push_back({"a classic file at 4 GB", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    s.Aggiungi(Grigia(2));
                    s.Allunga((uint64_t{1} << 32) - 16);
                  }, 2, "Maximum TIFF file size exceeded", 2, false});
  return casi;
}

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Sostituzione_Pagina_Casi : public ::testing::TestWithParam<Caso> {};

TEST_P(Sostituzione_Pagina_Casi, OgniAltraPaginaRestaComEraOppureIlSalvataggioDiceCosaNonTiene) {
  const Caso& c = GetParam();
  const qod::prova::Cartella_Prova cartella("sostituzione");
  const fs::path f = cartella.Dir() / "doc.tif", prima = cartella.Dir() / "prima.tif";
  const Immagine nuova = Nuova_Pagina();
  const uint64_t limite = Limite_Memoria() + (uint64_t{16} << 20);
  c.crea(f);
  // The file as it was stays under a second name.
  fs::create_hard_link(f, prima);
  const uint64_t impronta = Impronta_Dati(f);
  const bool strumenti = c.strumenti && c.errore.empty();
  const auto dump_prima = strumenti ? Tiffdump(prima) : std::vector<std::string>{};
  if (strumenti) {
    ASSERT_EQ(dump_prima.size(), static_cast<size_t>(c.pagine));
  }

  const prova::Misura_Lavoro misura;
  const Esito e = Sostituisci_Pagina_Tiff(nuova, f, c.pagina, {4, false, "EXTENSION = TIF\rTIFF_FILLORDER = 2"});
  const prova::Misura_Lavoro::Esito m = misura.Fine();
  EXPECT_LT(m.orologio, 60.0);
  if (m.picco) {
    EXPECT_LT(m.kb_oltre, static_cast<long>(limite / 1024)) << "kB";
  }
  EXPECT_EQ(qod::prova::Nomi(cartella.Dir()), (std::vector<std::string>{"doc.tif", "prima.tif"}));

  if (!c.errore.empty()) {
    ASSERT_FALSE(e);
    EXPECT_EQ(e.motivo.rfind(f.string() + ": ", 0), 0u) << e.motivo;
    EXPECT_NE(e.motivo.find(c.errore), std::string::npos) << e.motivo;
    EXPECT_TRUE(fs::equivalent(f, prima));
    EXPECT_EQ(Impronta_Dati(f), impronta);
    return;
  }
  ASSERT_TRUE(e) << e.motivo;
  ASSERT_FALSE(fs::equivalent(f, prima));
  Stesse_Altre_Pagine(prima, f, static_cast<size_t>(c.pagina - 1));
  if (HasFatalFailure()) return;
  EXPECT_EQ(Impronta_Dati(prima), impronta);
  // The new page is the image given, read back.
  ASSERT_EQ(Conta_Immagini(f), c.pagine);
  Immagine l;
  ASSERT_TRUE(Carica(f, l, c.pagina));
  ASSERT_EQ(l.Larghezza(), nuova.Larghezza());
  ASSERT_EQ(l.Altezza(), nuova.Altezza());
  for (int y = 0; y < l.Altezza(); ++y)
    for (int x = 0; x < l.Larghezza(); ++x) ASSERT_EQ(l.Pixel(x, y), nuova.Pixel(x, y)) << x << "," << y;
  if (!strumenti) return;
  // tiffdump lists every other page as before; tiffinfo reads each page.
  const auto dump_dopo = Tiffdump(f);
  ASSERT_EQ(dump_dopo.size(), dump_prima.size());
  for (size_t i = 0; i < dump_prima.size(); ++i)
    if (static_cast<int>(i) != c.pagina - 1) {
      EXPECT_EQ(dump_dopo[i], dump_prima[i]) << "page " << i + 1;
    }
  EXPECT_NE(dump_dopo[static_cast<size_t>(c.pagina - 1)].find("Compression (259) SHORT (3) 1<3>"), std::string::npos)
      << dump_dopo[static_cast<size_t>(c.pagina - 1)];
  // tiffinfo prints every value of a tag: not for the file of 127 MiB.
  if (fs::file_size(f) > (uint64_t{16} << 20)) return;
  const qod::prova::Esito_Comando info = qod::prova::Esegui({"tiffinfo", f.string()});
  EXPECT_EQ(info.rc, 0) << info.err;
  size_t directory = 0;
  for (size_t p = info.out.find("=== TIFF directory"); p != std::string::npos; p = info.out.find("=== TIFF directory", p + 1))
    ++directory;
  EXPECT_EQ(directory, static_cast<size_t>(c.pagine)) << info.out;
}

INSTANTIATE_TEST_SUITE_P(Forme, Sostituzione_Pagina_Casi, ::testing::ValuesIn(Casi()),
                         [](const ::testing::TestParamInfo<Caso>& i) {
                           std::string nome;
                           for (const char ch : i.param.nome)
                             nome += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return nome;
                         });

// A temporary file left by a save that was cut short goes with the next save
// of the file; one that a running save holds makes the save fail, the file
// as it was. The temporary file lives only while a save runs.
TEST(Sostituzione_Pagina, IlTemporaneoDiUnSalvataggioInterrotto) {
  const qod::prova::Cartella_Prova cartella("sostituzione_tmp");
  const fs::path f = cartella.Dir() / "doc.tif", tmp = cartella.Dir() / "doc.tif.~tmp";
  {
    Scrittore s(f, true, false);
    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p));
  }
  const uint64_t impronta = Impronta_Dati(f);
  const Immagine nuova = Nuova_Pagina();
  // Held by a save still running (its lock).
  prova::Scrivi_Byte(tmp, std::vector<uint8_t>(5000, 0x77));
  {
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const Esito e = Sostituisci_Pagina_Tiff(nuova, f, 2, {5, false, "EXTENSION = TIF"});
    ::close(fd);
    ASSERT_FALSE(e);
    EXPECT_NE(e.motivo.find("another save of the file is running"), std::string::npos) << e.motivo;
    EXPECT_EQ(Impronta_Dati(f), impronta);
    EXPECT_EQ(fs::file_size(tmp), 5000u);
  }
  // Left behind: taken over, and gone with the save.
  ASSERT_TRUE(Sostituisci_Pagina_Tiff(nuova, f, 2, {5, false, "EXTENSION = TIF"}));
  EXPECT_EQ(qod::prova::Nomi(cartella.Dir()), std::vector<std::string>{"doc.tif"});
  // Also when the save then fails.
  prova::Scrivi_Byte(tmp, std::vector<uint8_t>(10, 1));
  EXPECT_FALSE(Sostituisci_Pagina_Tiff(nuova, f, 9, {5, false, "EXTENSION = TIF"}));
  EXPECT_EQ(qod::prova::Nomi(cartella.Dir()), std::vector<std::string>{"doc.tif"});
  EXPECT_EQ(Conta_Immagini(f), 3);
}

}  // namespace
}  // namespace qod::img
