// The memory of one load, and libtiff's allocations seen where they are
// made: libtiff allocates through its exported _TIFFmalloc, _TIFFrealloc and
// _TIFFfree, which it calls through the dynamic linker; the ones defined
// here, in the program, take their place. libtiff's own calloc (the buffer
// it copies a strip into when it cannot decode from the mapped file, and a
// few small tables) does not pass here: the reader has libtiff decode from
// the mapped block only, with the bits of every strip in the order libtiff
// reads them (see tiff.cpp).
#include "conto.h"

#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"

namespace qod::img {

namespace {

thread_local Conto_Memoria* t_attivo = nullptr;
// What libtiff holds, allocated on this thread.
thread_local uint64_t t_libtiff = 0;
// This thread, among those that allocated through libtiff.
std::atomic<uint64_t> g_filo{0};
thread_local uint64_t t_filo = 0;

uint64_t Filo() {
  if (t_filo == 0) t_filo = g_filo.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_filo;
}

// What the allocator keeps beside each block it hands out.
constexpr uint64_t kPer_Blocco = 16;

struct Blocco_Libtiff {
  uint64_t byte;
  uint64_t filo;
  size_t richiesti;
  // From malloc (libtiff's own calloc among them), not mapped.
  bool da_malloc;
};

#if defined(QOD_IMG_ASAN)
constexpr size_t kSoglia_Mappa = SIZE_MAX;
#else
constexpr size_t kSoglia_Mappa = size_t{64} << 10;
#endif

size_t Pagina() {
  static const size_t p = [] {
    const long v = ::sysconf(_SC_PAGESIZE);
    return v > 0 ? static_cast<size_t>(v) : size_t{4096};
  }();
  return p;
}

// Every block libtiff holds from the functions below, by its address: its
// size, and the thread that counts it (a block freed on another thread
// leaves that thread's count as it was, more than it holds).
struct Registro {
  std::mutex m;
  std::unordered_map<void*, Blocco_Libtiff> blocchi;
};

Registro& Il_Registro() {
  static Registro* r = new Registro;  // outlives every static TIFF user
  return *r;
}

// Whether `n` more bytes of libtiff fit in the thread's load.
bool Ci_Sta(uint64_t n) {
  Conto_Memoria* c = t_attivo;
  if (!c || n == 0) return true;
  if (n <= c->Resto()) return true;
  c->Nota_Oltre();
  return false;
}

void Annota(void* p, uint64_t byte, size_t richiesti, bool da_malloc) {
  Registro& r = Il_Registro();
  const uint64_t filo = Filo();
  {
    std::lock_guard<std::mutex> l(r.m);
    r.blocchi[p] = {byte, filo, richiesti, da_malloc};
  }
  t_libtiff += byte;
}

// Forgets a block of libtiff's: false when it is none of them.
bool Dimentica_Blocco(void* p, Blocco_Libtiff* b) {
  Registro& r = Il_Registro();
  {
    std::lock_guard<std::mutex> l(r.m);
    const auto it = r.blocchi.find(p);
    if (it == r.blocchi.end()) return false;
    *b = it->second;
    r.blocchi.erase(it);
  }
  if (b->filo == Filo()) t_libtiff -= std::min(b->byte, t_libtiff);
  return true;
}

Blocco_Libtiff Blocco_Di(void* p) {
  Registro& r = Il_Registro();
  std::lock_guard<std::mutex> l(r.m);
  const auto it = r.blocchi.find(p);
  return it == r.blocchi.end() ? Blocco_Libtiff{} : it->second;
}

}  // namespace

Conto_Memoria::Conto_Memoria(uint64_t limite) : limite_(limite), prima_(t_attivo) { t_attivo = this; }
Conto_Memoria::Conto_Memoria() : Conto_Memoria(Limite_Memoria()) {}
Conto_Memoria::~Conto_Memoria() { t_attivo = prima_; }

bool Conto_Memoria::Prendi(uint64_t n) {
  if (n > Resto()) {
    oltre_ = true;
    return false;
  }
  presi_ += n;
  return true;
}

void Conto_Memoria::Rendi(uint64_t n) { presi_ -= std::min(n, presi_); }

uint64_t Conto_Memoria::Usato() const { return presi_ + t_libtiff; }

uint64_t Conto_Memoria::Resto() const {
  const uint64_t usato = Usato();
  return usato >= limite_ ? 0 : limite_ - usato;
}

Conto_Memoria* Conto_Memoria::Attivo() { return t_attivo; }

namespace {

thread_local Conto_Lavoro* t_lavoro = nullptr;
thread_local Lavoro_Caricamento t_ultimo;

}  // namespace

Conto_Lavoro::Conto_Lavoro() : limite_(kLavoro_Fisso), prima_(t_lavoro) { t_lavoro = this; }

Conto_Lavoro::~Conto_Lavoro() {
  t_lavoro = prima_;
  t_ultimo.fatto = fatto_;
  t_ultimo.limite = limite_;
  t_ultimo.oltre = troppo_;
  t_ultimo.fermato = fermato_;
  t_ultimo.passo_massimo = passo_massimo_;
  ++t_ultimo.caricamenti;
}

void Conto_Lavoro::Misura(uint64_t byte_immagine) {
  const uint64_t per_byte = byte_immagine > (UINT64_MAX - kLavoro_Fisso) / kLavoro_Per_Byte
                                ? UINT64_MAX - kLavoro_Fisso
                                : byte_immagine * kLavoro_Per_Byte;
  limite_ = per_byte + kLavoro_Fisso;
  if (fatto_ > limite_ && !fermato_) troppo_ = true;
}

Esito Conto_Lavoro::Rifiuto(const char* formato) const {
  if (fermato_) return Esito::Errore(std::string(formato) + ": load stopped");
  return Esito::Errore(std::string(formato) + ": too much work for the image");
}

Conto_Lavoro* Conto_Lavoro::Attivo() { return t_lavoro; }

Lavoro_Caricamento Ultimo_Lavoro() { return t_ultimo; }
uint64_t Conto_Memoria::Libtiff() { return t_libtiff; }

uint64_t Costo_Blocco(size_t n) {
  if (n >= kSoglia_Mappa) return (n + Pagina() - 1) / Pagina() * Pagina();
  return n + kPer_Blocco;
}

void* Blocco_Prendi(size_t n, uint64_t* costo) {
  if (n == 0) return nullptr;
  *costo = Costo_Blocco(n);
  if (n < kSoglia_Mappa) return std::malloc(n);
  void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void Blocco_Rendi(void* p, size_t n) {
  if (!p) return;
  if (n < kSoglia_Mappa) std::free(p);
  else ::munmap(p, n);
}

namespace {

// A block for libtiff. Only while a load counts is a large one mapped on its
// own: outside a load (a page written, a file saved) nothing counts what the
// allocator keeps, and a fresh mapping would only cost its first touches.
void* Blocco_Libtiff_Prendi(size_t n, uint64_t* costo, bool* da_malloc) {
  if (!t_attivo) {
    *costo = n + kPer_Blocco;
    *da_malloc = true;
    return std::malloc(n);
  }
  *da_malloc = n < kSoglia_Mappa;
  return Blocco_Prendi(n, costo);
}

// A block of libtiff's given back as it was had.
void Rendi_Blocco_Libtiff(void* p, const Blocco_Libtiff& b) {
  if (b.da_malloc) std::free(p);
  else Blocco_Rendi(p, b.richiesti);
}

}  // namespace

}  // namespace qod::img

extern "C" {

void* _TIFFmalloc(tmsize_t s) {
  using namespace qod::img;
  if (s <= 0) return nullptr;
  const size_t n = static_cast<size_t>(s);
  if (!Ci_Sta(Costo_Blocco(n))) return nullptr;
  uint64_t costo = 0;
  bool da_malloc = true;
  void* p = Blocco_Libtiff_Prendi(n, &costo, &da_malloc);
  if (p) Annota(p, costo, n, da_malloc);
  return p;
}

void* _TIFFrealloc(void* q, tmsize_t s) {
  using namespace qod::img;
  if (s <= 0) return nullptr;  // as libtiff's own: the block stays
  const size_t n = static_cast<size_t>(s);
  const Blocco_Libtiff prima = q ? Blocco_Di(q) : Blocco_Libtiff{};
  const uint64_t costo_nuovo = Costo_Blocco(n);
  if (costo_nuovo > prima.byte && !Ci_Sta(costo_nuovo - prima.byte)) return nullptr;
  if (q && prima.byte == 0) {
    // A block libtiff had from calloc.
    void* p = std::realloc(q, n);
    if (p) Annota(p, n + kPer_Blocco, n, true);
    return p;
  }
  uint64_t costo = 0;
  bool da_malloc = true;
  void* p = Blocco_Libtiff_Prendi(n, &costo, &da_malloc);
  if (!p) return nullptr;
  if (q) {
    std::memcpy(p, q, std::min(n, prima.richiesti));
    Blocco_Libtiff b{};
    Dimentica_Blocco(q, &b);
    Rendi_Blocco_Libtiff(q, b);
  }
  Annota(p, costo, n, da_malloc);
  return p;
}

void _TIFFfree(void* p) {
  using namespace qod::img;
  if (!p) return;
  Blocco_Libtiff b{};
  if (Dimentica_Blocco(p, &b)) Rendi_Blocco_Libtiff(p, b);
  else std::free(p);
}

}  // extern "C"
