// The memory one image load holds, counted where it is allocated: what the
// loader takes itself (the image, a raster, the pages of the block a TIFF
// file is read through, libpng's allocations) and what libtiff holds at any
// moment on the thread (every allocation libtiff makes through _TIFFmalloc
// and _TIFFrealloc is seen here). A load whose memory would pass the limit
// fails at the allocation that would pass it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "qod/arresto.h"
#include "qod/imaging/immagine.h"

// AddressSanitizer in the build: GCC says so one way, clang the other.
#if defined(__SANITIZE_ADDRESS__)
#define QOD_IMG_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOD_IMG_ASAN 1
#endif
#endif

namespace qod::img {

class Conto_Memoria {
 public:
  // Counts against `limite` (the image layer's limit unless told), and is
  // the thread's count until it ends: libtiff's allocations on the thread
  // are refused past it meanwhile.
  explicit Conto_Memoria(uint64_t limite);
  Conto_Memoria();
  ~Conto_Memoria();
  Conto_Memoria(const Conto_Memoria&) = delete;
  Conto_Memoria& operator=(const Conto_Memoria&) = delete;

  // Takes n bytes when they fit; else takes nothing, notes it (Oltre) and
  // answers false.
  bool Prendi(uint64_t n);
  void Rendi(uint64_t n);
  // What the load holds now: what it took and what libtiff holds.
  uint64_t Usato() const;
  // What is left of the limit.
  uint64_t Resto() const;
  uint64_t Limite() const { return limite_; }
  // Whether an allocation was refused since the last Dimentica (a library's
  // own refusal noted with Nota_Oltre).
  bool Oltre() const { return oltre_; }
  void Nota_Oltre() { oltre_ = true; }
  void Dimentica() { oltre_ = false; }

  // The count of the thread (nullptr when no load runs on it), for libtiff's
  // allocations.
  static Conto_Memoria* Attivo();
  // What libtiff allocated on this thread through _TIFFmalloc and
  // _TIFFrealloc and has not freed.
  static uint64_t Libtiff();

 private:
  friend struct Contabile;
  uint64_t limite_;
  uint64_t presi_ = 0;
  bool oltre_ = false;
  Conto_Memoria* prima_;
};

// The work of one image load, counted where it is done, in units of about
// a byte decoded: each byte read of the file, each byte decoded out of a
// codec, each pass or scan over the blocks it walks, each decoder set up,
// each table, marker, chunk, strip or tile passed over (the kLavoro_
// constants below say what a step counts). Its bound is set by the image's
// own size once that is known (Misura): kLavoro_Per_Byte units a byte of
// the image as it is decoded, and kLavoro_Fisso more (before that, the
// fixed part alone). Past the bound the load fails ("too much work for the
// image"), so that no file, whatever it claims, costs much more than an
// honest image of its size. The same count tells the stop request of the
// work in force (qod/arresto.h) what was done, so that a stop reaches
// inside every decode; a load that sees it fails ("load stopped").
// While it lives it is the thread's count (Attivo), for the readers below
// the loaders; when it ends, what it counted is the thread's last
// (Ultimo_Lavoro, qod/imaging/file.h).
class Lavoro_Comune;

class Conto_Lavoro {
 public:
  Conto_Lavoro();
  ~Conto_Lavoro();
  Conto_Lavoro(const Conto_Lavoro&) = delete;
  Conto_Lavoro& operator=(const Conto_Lavoro&) = delete;

  // The bound, from the bytes of the image as the load decodes it.
  void Misura(uint64_t byte_immagine);
  // Counts `unita` units of work done (or about to be done, for a piece
  // that cannot be cut); false once the work has passed its bound or a
  // stop request has been seen, and from then on.
  bool Fai(uint64_t unita) {
    fatto_ += unita;
    passo_massimo_ = std::max(passo_massimo_, unita);
    if (fatto_ > limite_ && !troppo_ && !fermato_) troppo_ = true;
    if (troppo_ || fermato_) return false;
    if (qod::Arresto_Visto(static_cast<int64_t>(std::min<uint64_t>(unita, INT64_MAX)))) fermato_ = true;
    return !fermato_;
  }
  bool Finito() const { return troppo_ || fermato_; }
  bool Troppo() const { return troppo_; }
  bool Fermato() const { return fermato_; }
  uint64_t Fatto() const { return fatto_; }
  uint64_t Limite() const { return limite_; }
  // The failure of a load that ended here, with the format's prefix
  // ("TIFF"): past the bound, or stopped.
  Esito Rifiuto(const char* formato) const;

  // The count of the thread (nullptr when no load runs on it).
  static Conto_Lavoro* Attivo();
  // Counts on the thread's count, if any: false once it has ended the load.
  static bool Conta(uint64_t unita) {
    Conto_Lavoro* c = Attivo();
    return !c || c->Fai(unita);
  }

 private:
  uint64_t fatto_ = 0, passo_massimo_ = 0;
  uint64_t limite_;
  bool troppo_ = false, fermato_ = false;
  Conto_Lavoro* prima_;
  Lavoro_Comune* comune_ = nullptr;  // whose count this one goes on
};

// The reads of one file, one after another, when it changed while it was
// read: while this lives, each load's count made on the thread (not one
// inside another) goes on from what the reads before it counted, its bound
// and its end, so that a file written again and again while it is read
// costs no more than one load of it.
class Lavoro_Comune {
 public:
  Lavoro_Comune();
  ~Lavoro_Comune();
  Lavoro_Comune(const Lavoro_Comune&) = delete;
  Lavoro_Comune& operator=(const Lavoro_Comune&) = delete;

 private:
  friend class Conto_Lavoro;
  uint64_t fatto_ = 0, passo_massimo_ = 0, limite_ = 0;
  bool troppo_ = false, fermato_ = false;
  Lavoro_Comune* prima_;
};

// What the steps of a load count, in units of about a byte decoded; what
// no constant names counts a unit a byte (read, or decoded out).
// A decoder made ready for a stream: its header and tables read, its
// state set up (a JPEG stream of a strip or tile, the codec of a strip).
inline constexpr uint64_t kLavoro_Decodificatore = 4096;
// A scan of a JPEG stream begun: its markers and tables made ready.
inline constexpr uint64_t kLavoro_Scansione = 1024;
// An 8 x 8 block walked by a scan of a JPEG stream whose image is decoded
// after all its scans (progressive and multi-scan files).
inline constexpr uint64_t kLavoro_Blocco = 16;
// A marker, chunk, strip, tile or directory passed over.
inline constexpr uint64_t kLavoro_Segno = 64;
// A block of a Deflate stream (PNG data, Deflate and PixarLog strips) begun,
// and more for one that brings its own code tables, which zlib builds anew
// for it (a microsecond or more of work, for a block of a dozen bytes that
// may make nothing). zlib's inflate itself counts them, with the bytes it
// takes and those it makes (see conto.cpp).
inline constexpr uint64_t kLavoro_Blocco_Deflate = 8;
inline constexpr uint64_t kLavoro_Tavole_Deflate = 1536;
// A tag of a TIFF directory that libtiff keeps in its list of tags it has
// no field of its own for, for each such tag: libtiff sorts the list again
// for each it adds (some tens of nanoseconds a tag in it, each time).
inline constexpr uint64_t kLavoro_Tag_Proprio = 16;
// The bound: units a byte of the image as decoded, and the fixed part.
inline constexpr uint64_t kLavoro_Per_Byte = 16;
inline constexpr uint64_t kLavoro_Fisso = uint64_t{16} << 20;

// Memory for what a library decodes through: a block of 64 KiB or more is
// mapped on its own and given back to the system when freed (the allocator
// would keep a freed block resident, counted by no load); a smaller one
// comes from malloc. `costo` receives what the block takes. (Under
// AddressSanitizer every block comes from malloc, for its checks.)
void* Blocco_Prendi(size_t n, uint64_t* costo);
void Blocco_Rendi(void* p, size_t n);

}  // namespace qod::img
