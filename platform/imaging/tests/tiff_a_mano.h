// TIFF files written byte by byte for the tests of the page save, and read
// back byte by byte: directories, entries and data as a file stores them,
// not as libtiff makes of them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "qod/imaging/immagine.h"

namespace qod::img::prova {

namespace fs = std::filesystem;

// Bytes of one value of a tag type (0 for a type without a known size).
uint8_t Taglia_Tipo(uint16_t tipo);

// ---- TIFF files written byte by byte ------------------------------------------

inline std::vector<uint8_t> Numeri(bool le, int n, std::initializer_list<uint64_t> valori) {
  std::vector<uint8_t> v;
  for (uint64_t x : valori)
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * (le ? i : n - 1 - i))));
  return v;
}

inline std::vector<uint8_t> Doppi(bool le, std::initializer_list<double> valori) {
  std::vector<uint8_t> v;
  for (double d : valori) {
    uint64_t x;
    std::memcpy(&x, &d, 8);
    const auto b = Numeri(le, 8, {x});
    v.insert(v.end(), b.begin(), b.end());
  }
  return v;
}

inline std::vector<uint8_t> Testi(const std::string& s) { return {s.begin(), s.end()}; }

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

// An image of 8-bit grey or RGB (8 x 8 unless told), one strip, its pixels
// from `seme`, with the entries it is made of and `voci` besides; then
// `privati` private tags from 40000 on (SHORT, one value each, from the
// page's seed).
struct Pagina {
  int campioni = 1;
  uint8_t seme = 0;
  std::vector<Voce> voci;
  int privati = 0;
  uint32_t larghezza = 8, altezza = 8;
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
  // The file made this long, its end a hole; what is added next goes there.
  void Allunga(uint64_t n) { fine_ = n; }
  // The strip of a page of the base entries alone, in a classic file, made
  // to be the n bytes at `off`.
  void Striscia(uint64_t dir, uint64_t off, uint64_t n) {
    Scrivi_A(dir + 2 + 5 * 12 + 8, Numeri(le_, 4, {off}));
    Scrivi_A(dir + 2 + 8 * 12 + 8, Numeri(le_, 4, {n}));
  }
  // Entry `i` of the directory at `dir`, in a classic file: its tag made
  // `tag`, or its value field (inline) made `valore`.
  void Tag(uint64_t dir, int i, uint16_t tag) { Scrivi_A(dir + 2 + 12 * static_cast<uint64_t>(i), Numeri(le_, 2, {tag})); }
  void Valore(uint64_t dir, int i, uint64_t valore) {
    Scrivi_A(dir + 2 + 12 * static_cast<uint64_t>(i) + 8, Numeri(le_, 4, {valore}));
  }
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
    std::vector<uint8_t> pixel(size_t{p.larghezza} * p.altezza * static_cast<size_t>(p.campioni));
    for (size_t i = 0; i < pixel.size(); ++i) pixel[i] = static_cast<uint8_t>(i * 7 + p.seme);
    const uint64_t striscia = Metti(pixel);
    const uint16_t c = static_cast<uint16_t>(p.campioni);
    std::vector<Voce> voci = {
        {256, 4, 1, Numeri(le_, 4, {p.larghezza})},
        {257, 4, 1, Numeri(le_, 4, {p.altezza})},
        {258, 3, c, c == 1 ? Numeri(le_, 2, {8}) : Numeri(le_, 2, {8, 8, 8})},
        {259, 3, 1, Numeri(le_, 2, {1})},
        {262, 3, 1, Numeri(le_, 2, {c == 1 ? 1u : 2u})},
        {273, 4, 1, Numeri(le_, 4, {striscia})},
        {277, 3, 1, Numeri(le_, 2, {c})},
        {278, 4, 1, Numeri(le_, 4, {p.altezza})},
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

inline Pagina Grigia(uint8_t seme, std::vector<Voce> voci = {}) { return {1, seme, std::move(voci)}; }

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
      x.dim = x.tipo < 19 ? x.conto * static_cast<uint64_t>(Taglia_Tipo(x.tipo)) : 0;
      x.dove = x.dim > static_cast<uint64_t>(Off()) ? Numero(e + 4 + Off(), Off()) : 0;
    }
    return v;
  }
  // Value k of an entry of integers (the strip arrays).
  uint64_t Valore(const Voce_Letta& v, uint64_t k) const {
    const int dim = Taglia_Tipo(v.tipo);
    if (v.dove) return Leggi(v.dove + k * static_cast<uint64_t>(dim), dim);
    return Numero(v.byte.data() + 4 + Off() + k * static_cast<uint64_t>(dim), dim);
  }
};

// Whether n bytes at `da` of `a` are those at `db` of `b`.
bool Stessi_Byte(const File_Letto& a, uint64_t da, const File_Letto& b, uint64_t db, uint64_t n);

// A copy of a file's bytes that keeps its holes (the files here hold holes
// of up to 4 GB).
void Copia_Rada(const fs::path& da, const fs::path& a);

// A digest of a file's size and bytes that reads only what its holes leave.
uint64_t Impronta_Dati(const fs::path& f);

// The blocks of tiffdump's listing, one a directory, without the line that
// tells where the directory lies and links.
std::vector<std::string> Tiffdump(const fs::path& f);

// The file `prima` with page `k` (from 0) replaced is `dopo`: the same form,
// the same chain but that page (and the directories copied beside it whose
// links span two blocks of 512 bytes), every byte of the file before where
// it was (but the one link that now leads to the new page), every other
// page's entries as they were and the data they point to (their strips
// among it).
void Stesse_Altre_Pagine(const fs::path& prima, const fs::path& dopo, size_t k);

// A 24 x 16 black and white page of the 1-bit test pattern.
Immagine Nuova_Pagina();

}  // namespace qod::img::prova
