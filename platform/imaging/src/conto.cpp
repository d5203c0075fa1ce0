// The memory of one load, and libtiff's allocations seen where they are
// made (and zlib's inflate, where the work of Deflate data is counted: see
// the end of the file): libtiff allocates through its exported _TIFFmalloc, _TIFFrealloc and
// _TIFFfree, which it calls through the dynamic linker; the ones defined
// here, in the program, take their place. libtiff's own calloc (the buffer
// it copies a strip into when it cannot decode from the mapped file, and a
// few small tables) does not pass here: the reader has libtiff decode from
// the mapped block only, with the bits of every strip in the order libtiff
// reads them (see tiff.cpp).
#include "conto.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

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
thread_local Lavoro_Comune* t_comune = nullptr;

}  // namespace

Conto_Lavoro::Conto_Lavoro() : limite_(kLavoro_Fisso), prima_(t_lavoro) {
  t_lavoro = this;
  if (t_comune && !prima_) {
    comune_ = t_comune;
    fatto_ = comune_->fatto_;
    passo_massimo_ = comune_->passo_massimo_;
    limite_ = std::max(limite_, comune_->limite_);
    troppo_ = comune_->troppo_;
    fermato_ = comune_->fermato_;
  }
}

Conto_Lavoro::~Conto_Lavoro() {
  t_lavoro = prima_;
  if (comune_) {
    comune_->fatto_ = fatto_;
    comune_->passo_massimo_ = passo_massimo_;
    comune_->limite_ = limite_;
    comune_->troppo_ = troppo_;
    comune_->fermato_ = fermato_;
  }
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

Lavoro_Comune::Lavoro_Comune() : prima_(t_comune) { t_comune = this; }
Lavoro_Comune::~Lavoro_Comune() { t_comune = prima_; }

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

// ---- zlib's inflate ---------------------------------------------------------
//
// libpng and libtiff (Deflate and PixarLog strips) inflate their data through
// zlib's exported inflate, which they call through the dynamic linker; the
// one defined here, in the program, takes its place and calls zlib's own.
// Outside a load it only passes the call on. Inside one, the data is
// inflated a block of the stream at a time (zlib stops at each block's end
// when asked, Z_BLOCK), and at most kPasso_Preso bytes taken and
// kPasso_Dato made at a time; each step counts, on the load's count, the
// bytes it took and made, and each block begun, more when it brings code
// tables of its own (zlib builds them anew for each such block, whatever
// it holds). So the work of a stream of empty blocks, which makes nothing
// and costs far more than its bytes, is counted as it is done, and the stop
// request asked as it goes, however much of it one call is given. Once the
// load has ended (past its bound, or stopped) the data is said to be
// damaged: the library stops there. What the caller sees is what zlib's own
// inflate would give it for the same call.

namespace qod::img {
namespace {

using Inflate_Fn = int (*)(z_streamp, int);

Inflate_Fn Inflate_Di_Zlib() {
  static const Inflate_Fn f = reinterpret_cast<Inflate_Fn>(::dlsym(RTLD_NEXT, "inflate"));
  return f;
}

constexpr uInt kPasso_Preso = uInt{64} << 10, kPasso_Dato = uInt{1} << 20;

// The work of the block that begins where zlib stopped at a block's end
// (data_type has 128 set: fewer than 8 bits of the last byte taken are
// unused, the next block's header starts with them). Its 3 header bits say
// whether it brings tables; where they cannot be seen (in a byte taken
// before this call, or not given yet) it is counted as if it did.
uint64_t Costo_Blocco_Seguente(const z_stream& z, uInt presi) {
  if (z.data_type & 64) return 0;  // the block that ended was the last
  const int liberi = z.data_type & 7;
  unsigned bit = 0;
  int n = 0;
  if (liberi > 0) {
    if (presi == 0) return kLavoro_Blocco_Deflate + kLavoro_Tavole_Deflate;
    bit = static_cast<unsigned>(z.next_in[-1]) >> (8 - liberi);
    n = liberi;
  }
  if (n < 3) {
    if (z.avail_in == 0) return kLavoro_Blocco_Deflate + kLavoro_Tavole_Deflate;
    bit |= static_cast<unsigned>(z.next_in[0]) << n;
  }
  const bool tavole = ((bit >> 1) & 3) == 2;
  return kLavoro_Blocco_Deflate + (tavole ? kLavoro_Tavole_Deflate : 0);
}

}  // namespace

}  // namespace qod::img

extern "C" int inflate(z_streamp z, int flush) {
  using namespace qod::img;
  const Inflate_Fn zlib = Inflate_Di_Zlib();
  Conto_Lavoro* lavoro = Conto_Lavoro::Attivo();
  if (!lavoro || !z || flush == Z_BLOCK || flush == Z_TREES) {
    if (!lavoro || !z) return zlib(z, flush);
    const uInt preso = z->avail_in, dato = z->avail_out;
    const int r = zlib(z, flush);
    lavoro->Fai(uint64_t{preso - z->avail_in} + (dato - z->avail_out));
    return r;
  }
  static char kFinito[] = "load ended";
  if (lavoro->Finito()) {
    z->msg = kFinito;
    return Z_DATA_ERROR;
  }
  int r = Z_OK;
  bool avanti = false;
  for (;;) {
    const uInt preso = z->avail_in, dato = z->avail_out;
    const uInt in = std::min(preso, kPasso_Preso), out = std::min(dato, kPasso_Dato);
    z->avail_in = in;
    z->avail_out = out;
    r = zlib(z, Z_BLOCK);
    const uInt presi = in - z->avail_in, fatti = out - z->avail_out;
    z->avail_in = preso - presi;
    z->avail_out = dato - fatti;
    uint64_t unita = uint64_t{presi} + fatti;
    if (r == Z_OK && (z->data_type & 128)) unita += Costo_Blocco_Seguente(*z, presi);
    if (!lavoro->Fai(unita)) {
      z->msg = kFinito;
      return Z_DATA_ERROR;
    }
    const bool mosso = presi > 0 || fatti > 0;
    avanti = avanti || mosso;
    if (r != Z_OK || !mosso || z->avail_in == 0) break;
  }
  // As zlib answers the call made: progress is Z_OK, and Z_FINISH that
  // did not end the stream is Z_BUF_ERROR.
  if (r == Z_BUF_ERROR && avanti) r = Z_OK;
  if (r == Z_OK && flush == Z_FINISH) r = Z_BUF_ERROR;
  return r;
}
