// The memory one image load holds, counted where it is allocated: what the
// loader takes itself (the image, a raster, the pages of the block a TIFF
// file is read through, libpng's allocations) and what libtiff holds at any
// moment on the thread (every allocation libtiff makes through _TIFFmalloc
// and _TIFFrealloc is seen here). A load whose memory would pass the limit
// fails at the allocation that would pass it.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Memory for what a library decodes through: a block of 64 KiB or more is
// mapped on its own and given back to the system when freed (the allocator
// would keep a freed block resident, counted by no load); a smaller one
// comes from malloc. `costo` receives what the block takes. (Under
// AddressSanitizer every block comes from malloc, for its checks.)
void* Blocco_Prendi(size_t n, uint64_t* costo);
void Blocco_Rendi(void* p, size_t n);

}  // namespace qod::img
