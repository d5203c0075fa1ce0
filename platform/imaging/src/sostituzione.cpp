// Replacing one page of a TIFF file in the file itself (the viewer's
// write-back of a turned page). The file is never copied nor renamed: it
// keeps its inode, and with it its owner, group, mode, ACL, extended
// attributes and hard links; through a symlink its target is what changes.
//
// The new page is written where no directory of the file reads (past the
// end, or over bytes no other page can reach, see below) through the
// descriptor the save holds, and flushed; then the one link that led to the
// old page (in the header or in the directory before it, 4 or 8 bytes) is
// rewritten to lead to the new one, and flushed. Up to that write the file
// is the old one with bytes nobody reads; from it on, the new one. Every
// other page keeps its directory, its tags and its data byte for byte where
// they lie; neither libtiff nor this code reads them as images.
//
// A link is written only where a write of it is whole or not at all: inside
// one 512-byte block of the file (a disk's sector, a page of the file's
// cache). A link that spans two is not written: the directory that holds it
// is copied as it stands next to the new page and the link before it is
// rewritten instead. A link that lies inside bytes a directory names as its
// data (a strip, a tag's values, another directory; data whose length it
// does not give, as far as a reader takes it) is not written either: the
// save fails, naming it. Only the directory that holds the link may name
// its place, as its link.
//
// Growth: the bytes past the last byte any other directory names, and past
// any number of theirs that could be an offset, belong to nobody but the
// page replaced. The new page goes there, over them, when it fits before
// the old page's first byte in that stretch; the file is then cut after it
// once the link leads to it. Otherwise it goes past the end, and the old
// page's bytes stay until a later save of that page can use them; when
// free bytes lay before the old page but too few, the page is written once
// more, over them and the old page's, in a second pass of its own. A page
// turned again and again thus takes at most its own size twice. Where a
// number of another directory could point past them all, or into the last
// range they name (what it leads to could run on past it), or a pointer
// leads to bytes that do not read as the directory it takes them for,
// nothing is used again: the file grows by each new page, as it must.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "formati.h"
#include "interno.h"
#include "qod/imaging/file.h"
#include "qod/risorse_c.h"

namespace qod::img {

namespace fs = std::filesystem;

namespace {

std::string Errno() { return std::strerror(errno); }

void Metti_Numero(uint8_t* b, uint64_t v, int n, bool le) {
  for (int i = 0; i < n; ++i) b[le ? i : n - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Leggi_Numero(int fd, uint64_t off, int n, bool le, uint64_t& v) {
  uint8_t b[8];
  if (Leggi_Fd(fd, off, b, static_cast<size_t>(n)) != static_cast<size_t>(n)) return false;
  v = Numero_Tiff(le, b, n);
  return true;
}

bool Scrivi_Numero(int fd, uint64_t off, uint64_t v, int n, bool le) {
  uint8_t b[8];
  Metti_Numero(b, v, n, le);
  return Scrivi_Fd(fd, off, b, static_cast<size_t>(n));
}

// Where the link to the next directory of the directory at `dir` lies.
bool Link_Di(int fd, const Catena& c, uint64_t dir, uint64_t& dove) {
  const Misure_Tiff m(c.grande);
  uint64_t voci = 0;
  if (!Leggi_Numero(fd, dir, m.conto, c.le, voci) || voci > (UINT64_MAX - dir) / static_cast<uint64_t>(m.voce) - 1)
    return false;
  dove = dir + static_cast<uint64_t>(m.conto) + voci * static_cast<uint64_t>(m.voce);
  return true;
}

// A write of n bytes at `off` is whole or not at all, whatever stops it
// (the process killed, the power gone), where it lies inside one block.
constexpr uint64_t kBlocco_Intero = 512;
bool In_Un_Blocco(uint64_t off, int n) { return off / kBlocco_Intero == (off + static_cast<uint64_t>(n) - 1) / kBlocco_Intero; }

// ---- What the directories of a file name ---------------------------------------

// The tags whose numbers are never offsets into the file (sizes, counts,
// codes, colours). Every other number a directory holds, as integers, could
// be one, for a reader that knows its tag.
bool Mai_Offset(uint16_t tag) {
  switch (tag) {
    case 254: case 255: case 256: case 257: case 258: case 259: case 262: case 263: case 264: case 265:
    case 266: case 274: case 277: case 278: case 279: case 280: case 281: case 284: case 289: case 290:
    case 291: case 292: case 293: case 296: case 297: case 301: case 317: case 320: case 321: case 322:
    case 323: case 325: case 332: case 334: case 338: case 339: case 340: case 341: case 342: case 512:
    case 514: case 515: case 517: case 518: case 529: case 530: case 531: case 532:
      return true;
    default:
      return false;
  }
}

// Tags whose values are offsets of directories of their own: SubIFDs,
// global parameters, EXIF, GPS, interoperability.
bool Tag_Directory(uint16_t tag) { return tag == 330 || tag == 400 || tag == 34665 || tag == 34853 || tag == 40965; }

// Offsets and their lengths, two tags of one directory: strips, tiles, free
// bytes, an old-style JPEG stream.
uint16_t Tag_Lunghezze(uint16_t tag) {
  switch (tag) {
    case 273: return 279;
    case 324: return 325;
    case 288: return 289;
    case 513: return 514;
    default: return 0;
  }
}

bool Tipo_Intero(uint16_t tipo) {
  return tipo == 3 || tipo == 4 || tipo == 8 || tipo == 9 || tipo == 13 || tipo == 16 || tipo == 17 || tipo == 18;
}

// Old-style JPEG tables, each named by its start alone: a quantisation
// table (64 bytes), Huffman tables of DC and AC codes (16 counts, then as
// many bytes as they add up to).
bool Tag_Tabelle(uint16_t tag) { return tag == 519 || tag == 520 || tag == 521; }

// a * b, or UINT64_MAX where that does not fit.
uint64_t Per(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// What a range of bytes a directory names is.
enum class Genere {
  Dati,     // its entries, its tags' values, strips and tiles of the length it gives
  Link,     // the link of a directory of the chain to the next
  Stimati,  // data whose length the directory does not give, as far as a reader takes it
  Incerti,  // bytes a pointer leads to as a directory that do not read as one
};

// Walks directories and tells what each names: the byte ranges it is made
// of and points to (its entries, its link, the values of its tags, strips
// and tiles, old-style JPEG tables, the directories its tags point to, and
// theirs), and every number it holds that could be an offset (a tag this
// code does not know). A directory is walked once, whoever points to it
// first. What a pointer leads to is walked as a directory only when it
// reads as one (a sane count of entries of known types, their values in the
// file); else what a reader taking it as one would read is named as
// uncertain bytes, nothing in it followed, and the file has no bytes known
// to be free (Incerto). Data whose length a directory does not give (a
// strip without its byte count, or with a count of 0; the one strip of an
// uncompressed image, whose count is less than its rows take) is named as
// far as a reader takes it: an uncompressed strip or tile, the bytes its
// rows take; any other, the rest of the file. The work is bounded by the file: the
// bytes read of out-of-line integers, tables and uncertain entries, at most
// twice the file's size, and the directories, at most 65536.
class Riferimenti {
 public:
  using Tratto = std::function<void(uint64_t da, uint64_t a, Genere g)>;
  using Punto = std::function<void(uint64_t v)>;

  Riferimenti(int fd, uint64_t n, const Catena& c)
      : fd_(fd), n_(n), c_(c), m_(c.grande), da_leggere_(2 * n + (uint64_t{16} << 20)) {}

  // The directory of the chain at `dir`, without following its link (the
  // chain is walked by the caller), and every directory it points to.
  Esito Percorri(uint64_t dir, const Tratto& tratto, const Punto& punto) {
    visti_.insert(dir);
    std::vector<uint64_t> da_fare;
    Esito e = Directory(dir, false, tratto, punto, da_fare);
    while (e && !da_fare.empty()) {
      const uint64_t d = da_fare.back();
      da_fare.pop_back();
      if (d == 0 || d >= n_ || visti_.count(d)) continue;
      if (visti_.size() >= kMassimo) return Esito::Errore("TIFF: too many directories");
      visti_.insert(d);
      e = Directory(d, true, tratto, punto, da_fare);
    }
    return e;
  }
  void Segna(uint64_t dir) { visti_.insert(dir); }
  // Whether a pointer walked so far led to bytes that do not read as a
  // directory.
  bool Incerto() const { return incerto_; }

 private:
  static constexpr size_t kMassimo = 65536;
  // A directory pointed to is taken as one with no more entries than this.
  static constexpr uint64_t kVoci_Sotto = 4096;

  struct Voce {
    uint16_t tag, tipo;
    uint64_t conto;
    uint64_t campo;          // where the value field lies in the file
    std::array<uint8_t, 8> valore;  // the field as stored
  };

  uint64_t Numero(const uint8_t* p, int n) const { return Numero_Tiff(c_.le, p, n); }
  static uint8_t Taglia(uint16_t tipo) { return tipo < 19 ? kDim_Tipo[tipo] : 0; }

  // Where the values of an entry lie (its own field when they fit in it),
  // and how many bytes they take; false for a type without a known size.
  bool Valori_In(const Voce& v, uint64_t& dove, uint64_t& dim) const {
    const uint8_t taglia = Taglia(v.tipo);
    if (taglia == 0 || v.conto > UINT64_MAX / 8) return false;
    dim = v.conto * taglia;
    dove = dim <= static_cast<uint64_t>(m_.offset) ? v.campo : Numero(v.valore.data(), m_.offset);
    return true;
  }

  // The integer values of an entry, one at a time: from the entry itself,
  // or read a piece at a time, each byte counted.
  class Valori {
   public:
    Valori(Riferimenti& r, const Voce& v) : r_(r), taglia_(Taglia(v.tipo)) {
      uint64_t dim = 0;
      if (!Tipo_Intero(v.tipo) || !r.Valori_In(v, dove_, dim)) return;
      resto_ = v.conto;
      if (dove_ == v.campo) {
        // Values in the entry itself: no memory of their own.
        std::copy(v.valore.begin(), v.valore.end(), interni_.begin());
        dati_ = interni_.data();
        quanti_ = static_cast<size_t>(dim);
      } else if (dove_ >= r.n_ || r.n_ - dove_ < dim) {
        resto_ = 0;
      }
    }
    bool Prossimo(uint64_t& v) {
      if (resto_ == 0) return false;
      if (i_ == quanti_) {
        if (dati_ == interni_.data()) return false;
        const uint64_t q = std::min<uint64_t>(resto_, 8192) * taglia_;
        if (q > r_.da_leggere_) {
          r_.troppo_ = true;
          resto_ = 0;
          return false;
        }
        r_.da_leggere_ -= q;
        buf_.resize(static_cast<size_t>(q));
        if (Leggi_Fd(r_.fd_, dove_, buf_.data(), buf_.size()) != buf_.size()) {
          resto_ = 0;
          return false;
        }
        dati_ = buf_.data();
        quanti_ = buf_.size();
        dove_ += q;
        i_ = 0;
      }
      v = r_.Numero(dati_ + i_, taglia_);
      i_ += taglia_;
      --resto_;
      return true;
    }

   private:
    Riferimenti& r_;
    int taglia_;
    uint64_t dove_ = 0, resto_ = 0;
    std::array<uint8_t, 8> interni_{};
    std::vector<uint8_t> buf_;
    const uint8_t* dati_ = nullptr;
    size_t quanti_ = 0, i_ = 0;
  };

  // Entry `i` of the entries read into `e`, the first of them at `primo`.
  Voce Leggi_Voce(const uint8_t* e, uint64_t primo, uint64_t i) const {
    Voce v{static_cast<uint16_t>(Numero(e, 2)), static_cast<uint16_t>(Numero(e + 2, 2)), Numero(e + 4, m_.offset),
           primo + i * static_cast<uint64_t>(m_.voce) + 4 + static_cast<uint64_t>(m_.offset), {}};
    std::memcpy(v.valore.data(), e + 4 + m_.offset, static_cast<size_t>(m_.offset));
    return v;
  }

  // Bytes at `dir` a pointer leads to as a directory, that do not read as
  // one: what a reader taking them as a directory of `voci` entries would
  // read (its count, its entries and link as far as the file holds them,
  // the values of its entries of a known type), nothing followed.
  Esito Incerta(uint64_t dir, uint64_t voci, const Tratto& tratto) {
    incerto_ = true;
    const uint64_t dim_voce = static_cast<uint64_t>(m_.voce), primo = dir + static_cast<uint64_t>(m_.conto);
    if (primo >= n_) {
      tratto(dir, n_, Genere::Incerti);
      return Esito::Bene();
    }
    const uint64_t intere = std::min<uint64_t>(voci, (n_ - primo) / dim_voce);
    const bool tutta = intere == voci && n_ - primo - voci * dim_voce >= static_cast<uint64_t>(m_.offset);
    tratto(dir, tutta ? primo + voci * dim_voce + static_cast<uint64_t>(m_.offset) : n_, Genere::Incerti);
    std::vector<uint8_t>& buf = byte_voci_;
    for (uint64_t i = 0; i < intere;) {
      const uint64_t q = std::min<uint64_t>(intere - i, 4096);
      if (q * dim_voce > da_leggere_) return Esito::Errore("TIFF: the directories name more data than the file holds");
      da_leggere_ -= q * dim_voce;
      buf.resize(static_cast<size_t>(q * dim_voce));
      if (Leggi_Fd(fd_, primo + i * dim_voce, buf.data(), buf.size()) != buf.size()) return Esito::Bene();
      for (uint64_t j = 0; j < q; ++j) {
        const Voce v = Leggi_Voce(buf.data() + j * dim_voce, primo, i + j);
        uint64_t dove = 0, dim = 0;
        if (Valori_In(v, dove, dim) && dove != v.campo && dove < n_)
          tratto(dove, dove + std::min(dim, n_ - dove), Genere::Incerti);
      }
      i += q;
    }
    return Esito::Bene();
  }

  // The bytes a reader takes for a strip (273) or tile (324) of the
  // directory whose count the directory does not give: uncompressed, the
  // rows of one strip (or one tile) of every sample at its largest depth;
  // UINT64_MAX (the rest of the file) for any other.
  template <typename Cerca>
  uint64_t Stima(uint16_t tag, const Cerca& cerca) {
    auto primo = [&](uint16_t t, uint64_t predefinito) {
      uint64_t v = predefinito;
      if (const Voce* x = cerca(t)) {
        Valori val(*this, *x);
        if (!val.Prossimo(v)) v = predefinito;
      }
      return v;
    };
    if (primo(259, 1) != 1) return UINT64_MAX;
    uint64_t bit = 1;
    if (const Voce* b = cerca(258)) {
      Valori val(*this, *b);
      for (uint64_t x = 0; val.Prossimo(x);) bit = std::max(bit, x);
    }
    const uint64_t campioni = std::max<uint64_t>(primo(277, 1), 1);
    const uint64_t larghezza = tag == 324 ? primo(322, 0) : primo(256, 0);
    const uint64_t righe = tag == 324 ? primo(323, 0) : std::min(primo(278, UINT64_MAX), primo(257, 0));
    if (larghezza == 0 || righe == 0) return UINT64_MAX;
    const uint64_t bit_riga = Per(Per(larghezza, bit), campioni);
    return bit_riga == UINT64_MAX ? UINT64_MAX : Per(bit_riga / 8 + (bit_riga % 8 != 0), righe);
  }

  // One directory (one a pointer leads to, with `sotto`: walked only when
  // it reads as one, its link followed).
  Esito Directory(uint64_t dir, bool sotto, const Tratto& tratto, const Punto& punto, std::vector<uint64_t>& da_fare) {
    uint64_t voci = 0;
    if (dir >= n_) return Esito::Bene();
    if (n_ - dir < static_cast<uint64_t>(m_.conto) || !Leggi_Numero(fd_, dir, m_.conto, c_.le, voci))
      return sotto ? Incerta(dir, 0, tratto) : Esito::Bene();
    const uint64_t dim_voce = static_cast<uint64_t>(m_.voce), primo = dir + static_cast<uint64_t>(m_.conto);
    if (voci > (n_ - primo) / dim_voce || n_ - primo - voci * dim_voce < static_cast<uint64_t>(m_.offset))
      return sotto ? Incerta(dir, voci, tratto) : Esito::Bene();
    if (sotto && (voci == 0 || voci > kVoci_Sotto)) return Incerta(dir, voci, tratto);
    const uint64_t link = primo + voci * dim_voce;
    // The entries of one directory at a time, in memory kept from one to
    // the next.
    std::vector<Voce>& tutte = voci_;
    std::vector<uint8_t>& buf = byte_voci_;
    tutte.clear();
    for (uint64_t i = 0; i < voci;) {
      const uint64_t q = std::min<uint64_t>(voci - i, 4096);
      buf.resize(static_cast<size_t>(q * dim_voce));
      if (Leggi_Fd(fd_, primo + i * dim_voce, buf.data(), buf.size()) != buf.size()) return Esito::Bene();
      for (uint64_t j = 0; j < q; ++j) {
        const Voce v = Leggi_Voce(buf.data() + j * dim_voce, primo, i + j);
        if (sotto) {
          uint64_t dove = 0, dim = 0;
          if (!Valori_In(v, dove, dim) || dove > n_ || n_ - dove < dim) return Incerta(dir, voci, tratto);
        }
        tutte.push_back(v);
      }
      i += q;
    }
    tratto(dir, link, Genere::Dati);
    tratto(link, link + static_cast<uint64_t>(m_.offset), sotto ? Genere::Dati : Genere::Link);
    if (sotto) {
      uint64_t prossima = 0;
      if (Leggi_Numero(fd_, link, m_.offset, c_.le, prossima) && prossima != 0) {
        punto(prossima);
        da_fare.push_back(prossima);
      }
    }
    auto cerca = [&tutte](uint16_t tag) -> const Voce* {
      for (const Voce& v : tutte)
        if (v.tag == tag) return &v;
      return nullptr;
    };
    for (const Voce& v : tutte) {
      uint64_t dove = 0, dim = 0;
      if (!Valori_In(v, dove, dim)) {
        // Of a type without a known size: its field could hold an offset.
        punto(Numero(v.valore.data(), m_.offset));
        continue;
      }
      if (dove != v.campo && dove < n_) tratto(dove, dove + std::min(dim, n_ - dove), Genere::Dati);
      if (!Tipo_Intero(v.tipo)) continue;
      if (const uint16_t lunghezze = Tag_Lunghezze(v.tag)) {
        const Voce* l = cerca(lunghezze);
        Valori off(*this, v);
        std::unique_ptr<Valori> quanti = l ? std::make_unique<Valori>(*this, *l) : nullptr;
        // What a reader takes of a strip or tile whose count is missing or
        // 0, and of the one strip of an uncompressed image whose count is
        // less than its rows take (a count taken for a wrong one).
        const bool immagine = v.tag == 273 || v.tag == 324;
        uint64_t stima = 0;
        bool stimata = false;
        for (uint64_t o = 0; off.Prossimo(o);) {
          uint64_t k = 0;
          const bool dato = quanti && quanti->Prossimo(k) && k != 0;
          const bool unica = v.tag == 273 && v.conto == 1;
          if (!stimata && immagine && (!dato || unica)) {
            stima = Stima(v.tag, cerca);
            stimata = true;
          }
          if (o >= n_) continue;
          uint64_t lunga = k;
          if (!dato) lunga = immagine ? stima : UINT64_MAX;
          else if (unica && stima != UINT64_MAX) lunga = std::max(k, stima);
          tratto(o, o + std::min(lunga, n_ - o), lunga == k ? Genere::Dati : Genere::Stimati);
        }
      } else if (Tag_Tabelle(v.tag)) {
        Valori t(*this, v);
        for (uint64_t o = 0; t.Prossimo(o);) {
          if (o >= n_) continue;
          uint64_t lunga = 64;
          if (v.tag != 519) {
            uint8_t conti[16];
            if (sizeof conti > da_leggere_) {
              troppo_ = true;
              break;
            }
            da_leggere_ -= sizeof conti;
            lunga = UINT64_MAX;
            if (n_ - o >= sizeof conti && Leggi_Fd(fd_, o, conti, sizeof conti) == sizeof conti) {
              lunga = sizeof conti;
              for (const uint8_t q : conti) lunga += q;
            }
          }
          tratto(o, o + std::min(lunga, n_ - o), Genere::Dati);
        }
      } else if ((Tag_Directory(v.tag) && v.tipo != 3 && v.tipo != 8) || v.tipo == 13 || v.tipo == 18) {
        Valori d(*this, v);
        for (uint64_t x = 0; d.Prossimo(x);) {
          punto(x);
          if (x != 0 && x < n_ && !visti_.count(x)) {
            if (da_fare.size() >= kMassimo) return Esito::Errore("TIFF: too many directories");
            da_fare.push_back(x);
          }
        }
      } else if (!Mai_Offset(v.tag)) {
        Valori x(*this, v);
        for (uint64_t y = 0; x.Prossimo(y);) punto(y);
      }
      if (troppo_) return Esito::Errore("TIFF: the directories name more data than the file holds");
    }
    return Esito::Bene();
  }

  int fd_;
  uint64_t n_;
  const Catena& c_;
  Misure_Tiff m_;
  std::unordered_set<uint64_t> visti_;
  uint64_t da_leggere_;
  bool troppo_ = false, incerto_ = false;
  std::vector<Voce> voci_;
  std::vector<uint8_t> byte_voci_;
};

// ---- Where the new page goes ---------------------------------------------------

// The save of one page: what is written where.
struct Piano {
  size_t primo_spostato = 0;  // directories from here to the page replaced are copied (none: = the page)
  uint64_t link = 0;          // the one link rewritten: in the header or in the directory before
  uint64_t inizio = 0;        // where the new bytes begin
  uint64_t limite = UINT64_MAX;  // and the first byte they must not reach
  bool taglia = false;        // whether the file is cut after them once the link leads to them
};

std::string Nome_Directory(size_t i) { return "the directory of image " + std::to_string(i + 1); }

Esito Pianifica(int fd, uint64_t n, const Catena& c, size_t k, Piano& piano) {
  const Misure_Tiff m(c.grande);
  const int w = m.offset;
  // The link written: the header's, or that of the directory before, moving
  // back past each directory whose link spans two blocks.
  size_t j = k;
  uint64_t link = m.testa;
  while (j > 0) {
    uint64_t l = 0;
    if (!Link_Di(fd, c, c.directory[j - 1], l)) return Esito::Errore("TIFF: cannot read " + Nome_Directory(j - 1));
    if (In_Un_Blocco(l, w)) {
      link = l;
      break;
    }
    --j;
  }
  piano.primo_spostato = j;
  piano.link = link;

  // What the header and every other directory name: the link must lie in
  // none of it but its own place, and the bytes past it all are free.
  Riferimenti r(fd, n, c);
  uint64_t fine_altri = m.testa + static_cast<uint64_t>(w), inizio_massimo = 0, punto_massimo = 0;
  std::string dentro;
  const uint64_t link_fine = link + static_cast<uint64_t>(w);
  // `proprio`: of the header or the directory that holds the link. Its link
  // to the next directory is the one range that may be the link's place.
  auto controlla = [&](uint64_t da, uint64_t a, Genere g, const std::string& di, bool proprio) {
    fine_altri = std::max(fine_altri, a);
    inizio_massimo = std::max(inizio_massimo, da);
    if (!dentro.empty() || da >= link_fine || link >= a || (proprio && g == Genere::Link && da == link && a == link_fine))
      return;
    dentro = di;
    if (g == Genere::Stimati) dentro += " (data whose length its directory does not give, as far as a reader takes it)";
    if (g == Genere::Incerti) dentro += " (bytes it points to as a directory that do not read as one)";
  };
  controlla(0, m.testa, Genere::Dati, "the header", false);
  controlla(m.testa, m.testa + static_cast<uint64_t>(w), Genere::Link, "the header", j == 0);
  for (size_t i = 0; i < c.directory.size(); ++i)
    if (i != k) r.Segna(c.directory[i]);
  for (size_t i = 0; i < c.directory.size(); ++i) {
    if (i == k) continue;
    const std::string di = "the data of image " + std::to_string(i + 1);
    const bool proprio = i + 1 == j;
    Esito e = r.Percorri(
        c.directory[i], [&](uint64_t da, uint64_t a, Genere g) { controlla(da, a, g, di, proprio); },
        [&](uint64_t v) {
          if (v < n) punto_massimo = std::max(punto_massimo, v);
        });
    if (!e) return e;
  }
  if (!dentro.empty())
    return Esito::Errore("TIFF: the link to image " + std::to_string(k + 1) + " (byte " + std::to_string(link) +
                         ") lies inside " + dentro + ": rewriting it would change that image");

  // Past every byte the others name, and past every number of theirs that
  // could be an offset, the bytes belong to the page replaced or to nobody.
  // A number names where data begins, not where it ends: the data of one
  // past the start of the last range the others name could run past them
  // all, and so could bytes that do not read as the directory a pointer
  // takes them for.
  piano.inizio = n;
  piano.limite = UINT64_MAX;
  piano.taglia = false;
  if (r.Incerto() || punto_massimo >= fine_altri || punto_massimo > inizio_massimo) return Esito::Bene();
  const uint64_t libero = fine_altri + (fine_altri & 1);
  if (libero >= n) return Esito::Bene();
  // The page replaced keeps its bytes until the link leads away from it:
  // the new one goes before the first of them past `libero`.
  uint64_t fine_spazio = n;
  Esito e = r.Percorri(
      c.directory[k],
      [&](uint64_t da, uint64_t a, Genere) {
        if (a > libero) fine_spazio = std::min(fine_spazio, std::max(da, libero));
      },
      [&](uint64_t v) {
        if (v >= libero && v < n) fine_spazio = std::min(fine_spazio, v);
      });
  if (!e) return e;
  if (r.Incerto() || fine_spazio <= libero) return Esito::Bene();
  piano.inizio = libero;
  piano.limite = fine_spazio < n ? fine_spazio : UINT64_MAX;
  piano.taglia = true;
  return Esito::Bene();
}

// ---- Writing the new bytes -----------------------------------------------------

// The file as libtiff sees it while it adds the page: its header links no
// directory (libtiff links the new one from it, and that link is kept here,
// not written), and it ends where the new bytes begin. Every write lands at
// or after that place and before the limit; any other fails.
class Aggiunta : public Uscita_Tiff {
 public:
  Aggiunta(int fd, const Catena& c, uint64_t inizio, uint64_t limite)
      : fd_(fd), m_(c.grande), inizio_(inizio), fine_(inizio), limite_(limite) {
    testa_.resize(static_cast<size_t>(m_.testa + static_cast<uint64_t>(m_.offset)));
    ok_testa_ = Leggi_Fd(fd, 0, testa_.data(), testa_.size()) == testa_.size();
    std::fill(testa_.begin() + static_cast<std::ptrdiff_t>(m_.testa), testa_.end(), 0);
  }

  size_t Leggi(uint64_t off, void* buf, size_t n) override {
    if (off < testa_.size()) {
      if (!ok_testa_) return 0;
      const size_t k = std::min<size_t>(n, testa_.size() - static_cast<size_t>(off));
      std::memcpy(buf, testa_.data() + off, k);
      return k;
    }
    if (off < inizio_ || off >= fine_) return 0;
    return Leggi_Fd(fd_, off, buf, static_cast<size_t>(std::min<uint64_t>(n, fine_ - off)));
  }
  bool Scrivi(uint64_t off, const void* buf, size_t n) override {
    if (off == m_.testa && n == static_cast<size_t>(m_.offset)) {
      std::memcpy(link_.data(), buf, n);
      link_scritto_ = true;
      return true;
    }
    if (off < inizio_ || n > UINT64_MAX - off) return false;
    if (off + n > limite_) {
      oltre_ = true;
      return false;
    }
    if (!Scrivi_Fd(fd_, off, buf, n)) {
      errore_ = errno;
      return false;
    }
    fine_ = std::max(fine_, off + n);
    return true;
  }
  uint64_t Dimensione() override { return fine_; }

  // Bytes of this code's own, at the end of what is written so far; where
  // they went (0: they did not fit, or could not be written).
  uint64_t Metti(const std::vector<uint8_t>& b, uint64_t dove) {
    if (dove < fine_ || !Scrivi(dove, b.data(), b.size())) return 0;
    return dove;
  }

  uint64_t Fine() const { return fine_; }
  bool Oltre() const { return oltre_; }
  int Errore() const { return errore_; }
  // The offset libtiff gave the header for the new directory.
  bool Nuova(bool le, uint64_t& v) const {
    if (!link_scritto_) return false;
    v = Numero_Tiff(le, link_.data(), m_.offset);
    return true;
  }

 private:
  int fd_;
  Misure_Tiff m_;
  uint64_t inizio_, fine_, limite_;
  std::vector<uint8_t> testa_;
  bool ok_testa_ = false;
  std::array<uint8_t, 8> link_{};
  bool link_scritto_ = false, oltre_ = false;
  int errore_ = 0;
};

// A file read with one link as it is going to be.
class Sorgente_Con_Link : public Sorgente_File {
 public:
  Sorgente_Con_Link(uint64_t n, uint64_t dove, const uint8_t* valore, int w)
      : Sorgente_File(n), dove_(dove), w_(static_cast<uint64_t>(w)) {
    std::memcpy(valore_, valore, static_cast<size_t>(w));
  }

 protected:
  size_t Copia(uint64_t off, void* buf, size_t n) override {
    const size_t k = Sorgente_File::Copia(off, buf, n);
    const uint64_t da = std::max(off, dove_), a = std::min(off + k, dove_ + w_);
    for (uint64_t i = da; i < a; ++i) static_cast<uint8_t*>(buf)[i - off] = valore_[i - dove_];
    return k;
  }

 private:
  uint64_t dove_, w_;
  uint8_t valore_[8] = {};
};

// The new bytes of one attempt: the directories moved, then the page.
struct Scritti {
  std::vector<uint64_t> spostate;  // where each copied directory went
  uint64_t nuova = 0;              // the new page's directory
  uint64_t fine = 0;               // the end of what was written
};

Esito Scrivi_Nuovi(int fd, const Catena& c, size_t k, const Piano& piano, const Immagine& immagine,
                   const Parametri_Salvataggio& p, Aggiunta& a, Scritti& s) {
  const Misure_Tiff m(c.grande);
  const int w = m.offset;
  // Each directory copied as it stands, its link inside one block.
  uint64_t dove = piano.inizio;
  for (size_t i = piano.primo_spostato; i < k; ++i) {
    uint64_t l = 0;
    if (!Link_Di(fd, c, c.directory[i], l)) return Esito::Errore("TIFF: cannot read " + Nome_Directory(i));
    const uint64_t dim = l + static_cast<uint64_t>(w) - c.directory[i];
    if (dim > Limite_Memoria()) return Esito::Errore("TIFF: " + Nome_Directory(i) + " is too large to be moved");
    std::vector<uint8_t> b(static_cast<size_t>(dim));
    if (Leggi_Fd(fd, c.directory[i], b.data(), b.size()) != b.size())
      return Esito::Errore("TIFF: cannot read " + Nome_Directory(i));
    dove += dove & 1;
    while (!In_Un_Blocco(dove + dim - static_cast<uint64_t>(w), w)) dove += 2;
    if (a.Metti(b, dove) == 0) return Esito::Errore("cannot write: " + std::string(std::strerror(a.Errore())));
    s.spostate.push_back(dove);
    dove += dim;
  }
  if (Esito e = Salva_Tiff(immagine, a, Leggi_Opzioni(p.opzioni), p.compressione, true); !e) {
    // What the file system said to the write libtiff could not make.
    if (a.Errore() != 0) e.motivo += ": " + std::string(std::strerror(a.Errore()));
    return e;
  }
  uint64_t link_nuova = 0;
  if (!a.Nuova(c.le, s.nuova) || s.nuova < piano.inizio || !Link_Di(fd, c, s.nuova, link_nuova) ||
      link_nuova + static_cast<uint64_t>(w) > a.Fine())
    return Esito::Errore("TIFF: the new page cannot be read back");
  // The links of the new bytes: each directory moved to the next, the last
  // to the new page, the new page to the page after the old one.
  const uint64_t dopo = k + 1 < c.directory.size() ? c.directory[k + 1] : 0;
  for (size_t i = 0; i < s.spostate.size(); ++i) {
    uint64_t dove_link = 0;
    if (!Link_Di(fd, c, s.spostate[i], dove_link)) return Esito::Errore("TIFF: a moved directory cannot be read back");
    const uint64_t prossima = i + 1 < s.spostate.size() ? s.spostate[i + 1] : s.nuova;
    if (!Scrivi_Numero(fd, dove_link, prossima, w, c.le)) return Esito::Errore("cannot write: " + Errno());
  }
  if (!Scrivi_Numero(fd, link_nuova, dopo, w, c.le)) return Esito::Errore("cannot write: " + Errno());
  s.fine = a.Fine();
  return Esito::Bene();
}

// One pass of the save: the new page written where the plan puts it (past
// the end when it does not fit there, unless `solo_spazio`: then nothing is
// done), flushed, checked, and linked in by the one write; the file cut
// after it when nothing past it is read any more. `scarto` tells whether
// it went past the end although free bytes lay before the old page (they
// were too few).
enum class Passata { Fatta, Non_Entra };

Esito Una_Passata(int f, const Immagine& immagine, const Parametri_Salvataggio& p, size_t k, bool solo_spazio,
                  Passata& esito, bool& scarto) {
  esito = Passata::Fatta;
  scarto = false;
  struct stat st {};
  if (::fstat(f, &st) != 0) return Esito::Errore("cannot read the file: " + Errno());
  const uint64_t n = static_cast<uint64_t>(st.st_size);
  // The chain as the reader checks it: a damaged one is refused, the file
  // untouched.
  Catena c;
  {
    Sorgente_File s(n);
    s.Usa(f);
    if (Esito e = Verifica_Catena(s, c); !e) return e;
  }
  if (k >= c.directory.size()) return Esito::Errore("no such image");
  const int w = Misure_Tiff(c.grande).offset;

  Piano piano;
  if (Esito e = Pianifica(f, n, c, k, piano); !e) return e;
  if (solo_spazio && !piano.taglia) {
    esito = Passata::Non_Entra;
    return Esito::Bene();
  }

  // Whatever goes wrong before the link is written leaves the file as it
  // was: what was added past its end is cut off again.
  bool riuscito = false;
  Alla_Uscita ripristina([&] {
    if (riuscito) return;
    struct stat ora {};
    if (::fstat(f, &ora) == 0 && static_cast<uint64_t>(ora.st_size) > n) (void)::ftruncate(f, static_cast<off_t>(n));
  });

  Scritti s;
  Esito e;
  {
    Aggiunta a(f, c, piano.inizio, piano.limite);
    e = Scrivi_Nuovi(f, c, k, piano, immagine, p, a, s);
    if (!e && a.Oltre()) {
      if (solo_spazio) {
        esito = Passata::Non_Entra;
        return Esito::Bene();
      }
      // It does not fit where the old page's bytes begin: past the end.
      scarto = piano.inizio < n;
      piano.inizio = n;
      piano.limite = UINT64_MAX;
      piano.taglia = false;
      s = {};
      Aggiunta fine(f, c, n, UINT64_MAX);
      e = Scrivi_Nuovi(f, c, k, piano, immagine, p, fine, s);
    }
  }
  if (!e) return e;
  if (::fdatasync(f) != 0) return Esito::Errore("cannot flush the new page: " + Errno());

  // The file read back with the link as it is going to be, as the reader
  // reads it: the same chain, the new page in the place of the old one.
  const uint64_t valore = piano.primo_spostato < k ? s.spostate.front() : s.nuova;
  uint8_t b[8];
  Metti_Numero(b, valore, w, c.le);
  {
    struct stat ora {};
    if (::fstat(f, &ora) != 0) return Esito::Errore("cannot read the file back: " + Errno());
    Sorgente_Con_Link sl(static_cast<uint64_t>(ora.st_size), piano.link, b, w);
    sl.Usa(f);
    Catena d;
    std::vector<uint64_t> attese = c.directory;
    for (size_t i = piano.primo_spostato; i < k; ++i) attese[i] = s.spostate[i - piano.primo_spostato];
    attese[k] = s.nuova;
    if (!Verifica_Catena(sl, d) || d.directory != attese || d.le != c.le || d.grande != c.grande)
      return Esito::Errore("the rewritten file cannot be read back");
  }

  // The one write that makes the file the new one.
  if (!Scrivi_Fd(f, piano.link, b, static_cast<size_t>(w)))
    return Esito::Errore("cannot write the link to the new page: " + Errno());
  riuscito = true;
  if (::fdatasync(f) != 0) return Esito::Errore("cannot flush the link to the new page: " + Errno());
  // The old page's bytes and what was free past the new ones go.
  if (piano.taglia && s.fine < n) (void)::ftruncate(f, static_cast<off_t>(s.fine));
  return Esito::Bene();
}

}  // namespace

Esito Sostituisci_Pagina_In(const File_Bloccato& file, const std::string& nome, const Immagine& immagine, int indice,
                            const Parametri_Salvataggio& p) {
  auto fallita = [&](const std::string& motivo) { return Esito::Errore(nome + ": " + motivo); };
  const int f = file.Fd();
  uint8_t testa[4] = {};
  if (Leggi_Fd(f, 0, testa, sizeof testa) != sizeof testa || Formato_Dati(testa, sizeof testa) != Formato::TIFF)
    return fallita("not a TIFF file");
  if (indice < 1) return fallita("no such image");
  const size_t k = static_cast<size_t>(indice - 1);
  Passata esito;
  bool scarto = false;
  if (Esito e = Una_Passata(f, immagine, p, k, false, esito, scarto); !e) return fallita(e.motivo);
  // Past the end because the free bytes before the old page were too few:
  // now that the old page is free too, the page is written once more over
  // them all, where it fits, and the file cut after it. Else the file keeps
  // its dead bytes until a later save (it is the new one either way).
  if (scarto) (void)Una_Passata(f, immagine, p, k, true, esito, scarto);
  return Esito::Bene();
}

Esito Sostituisci_Pagina_Tiff(const Immagine& immagine, const fs::path& percorso, int indice,
                              const Parametri_Salvataggio& p) {
  if (immagine.Vuota()) return Esito::Errore("no image to save");
  const std::string nome = percorso.string();
  File_Bloccato file;
  if (Esito e = file.Apri(nome); !e) return e;
  return Sostituisci_Pagina_In(file, nome, immagine, indice, p);
}

}  // namespace qod::img
