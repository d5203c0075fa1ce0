// The block a TIFF file is read through: private memory of the file's size,
// filled where libtiff is to read, and let go after each image.
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "formati.h"

namespace qod::img {

size_t Leggi_Fd(int fd, uint64_t off, void* buf, size_t n) {
  size_t fatti = 0;
  while (fatti < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(buf) + fatti, n - fatti, static_cast<off_t>(off + fatti));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    fatti += static_cast<size_t>(r);
  }
  return fatti;
}

bool Scrivi_Fd(int fd, uint64_t off, const void* buf, size_t n) {
  size_t fatti = 0;
  while (fatti < n) {
    const ssize_t w = ::pwrite(fd, static_cast<const char*>(buf) + fatti, n - fatti, static_cast<off_t>(off + fatti));
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) return false;
    fatti += static_cast<size_t>(w);
  }
  return true;
}

Ingresso::Ingresso(Sorgente& s) : s_(&s), n_(s.Dimensione()) {}

size_t Ingresso::Leggi(uint64_t off, void* buf, size_t n) const {
  if (off >= n_) return 0;
  const size_t k = static_cast<size_t>(std::min<uint64_t>(n, n_ - off));
  if (d_) {
    std::memcpy(buf, d_ + off, k);
    return k;
  }
  if (s_) return s_->Leggi(off, buf, k);
  return Leggi_Fd(fd_, off, buf, k);
}

Lettura_In_Ordine::Lettura_In_Ordine(const Ingresso& in, uint64_t da, uint64_t a)
    : in_(in), pos_(da), a_(std::min(a, in.Dimensione())) {}

size_t Lettura_In_Ordine::Prossimi(const uint8_t** p) {
  if (inizio_ == fine_) {
    inizio_ = fine_ = 0;
    // What is read counts as the load's work; once the load has ended
    // (past its bound, or stopped) the data ends here.
    if (pos_ < a_ && !(Conto_Lavoro::Attivo() && Conto_Lavoro::Attivo()->Finito())) {
      buf_.resize(kPezzo_Massimo);
      fine_ = in_.Leggi(pos_, buf_.data(), static_cast<size_t>(std::min<uint64_t>(pezzo_, a_ - pos_)));
      pos_ += fine_;
      Conto_Lavoro::Conta(fine_);
      pezzo_ = std::min(pezzo_ * 2, kPezzo_Massimo);
    }
  }
  *p = buf_.data() + inizio_;
  return fine_ - inizio_;
}

bool Lettura_In_Ordine::Leggi(void* buf, size_t n) {
  auto* o = static_cast<uint8_t*>(buf);
  while (n > 0) {
    const uint8_t* p = nullptr;
    const size_t k = std::min(n, Prossimi(&p));
    if (k == 0) return false;
    std::memcpy(o, p, k);
    Usa(k);
    o += k;
    n -= k;
  }
  return true;
}

void Lettura_In_Ordine::Salta(uint64_t n) {
  const size_t qui = static_cast<size_t>(std::min<uint64_t>(n, fine_ - inizio_));
  inizio_ += qui;
  n -= qui;
  pos_ = n > a_ - std::min(pos_, a_) ? a_ : pos_ + n;
  // Past what was read: what comes next is read a little at a time again,
  // so that data passed over is not read in whole pieces.
  if (n > 0) pezzo_ = kPezzo_Minimo;
}

// ---- Runs of pages ----------------------------------------------------------

std::vector<std::pair<uint64_t, uint64_t>> Sorgente_Blocco::Tratti::Mancanti(uint64_t da, uint64_t a) const {
  std::vector<std::pair<uint64_t, uint64_t>> v;
  auto it = m_.upper_bound(da);
  if (it != m_.begin() && std::prev(it)->second > da) da = std::prev(it)->second;
  for (; da < a; ++it) {
    if (it == m_.end() || it->first >= a) {
      v.emplace_back(da, a);
      break;
    }
    if (it->first > da) v.emplace_back(da, it->first);
    da = std::max(da, it->second);
  }
  return v;
}

uint64_t Sorgente_Blocco::Tratti::Quanti_Mancano(uint64_t da, uint64_t a) const {
  uint64_t n = 0;
  auto it = m_.upper_bound(da);
  if (it != m_.begin() && std::prev(it)->second > da) da = std::prev(it)->second;
  for (; da < a; ++it) {
    if (it == m_.end() || it->first >= a) return n + (a - da);
    if (it->first > da) n += it->first - da;
    da = std::max(da, it->second);
  }
  return n;
}

void Sorgente_Blocco::Tratti::Aggiungi(uint64_t da, uint64_t a) {
  auto it = m_.upper_bound(da);
  if (it != m_.begin() && std::prev(it)->second >= da) --it;
  while (it != m_.end() && it->first <= a) {
    da = std::min(da, it->first);
    a = std::max(a, it->second);
    it = m_.erase(it);
  }
  m_.emplace(da, a);
}

// ---- The block --------------------------------------------------------------

Sorgente_Blocco::Sorgente_Blocco(uint64_t dimensione) : n_(dimensione) {
  pagina_ = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  if (pagina_ == 0 || pagina_ > (1u << 20)) pagina_ = 4096;
  if (n_ > 0 && n_ <= SIZE_MAX) {
    void* b = ::mmap(nullptr, static_cast<size_t>(n_), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (b != MAP_FAILED) base_ = static_cast<uint8_t*>(b);
    // Its pages are counted as they are made ready, one at a time: a huge
    // page would bring in hundreds of them at a touch.
    if (base_) ::madvise(base_, static_cast<size_t>(n_), MADV_NOHUGEPAGE);
  }
}

Sorgente_Blocco::~Sorgente_Blocco() {
  if (base_) ::munmap(base_, static_cast<size_t>(n_));
}

size_t Sorgente_Blocco::Leggi(uint64_t off, void* buf, size_t n) {
  if (off >= n_) return 0;
  return Copia(off, buf, static_cast<size_t>(std::min<uint64_t>(n, n_ - off)));
}

const uint8_t* Sorgente_Blocco::Vedi(uint64_t off, size_t n) {
  if (off > n_ || n > n_ - off) return nullptr;
  if (off >= vista_da_ && off - vista_da_ + n <= vista_.size()) return vista_.data() + (off - vista_da_);
  // One read takes a directory's count and, as a rule, its entries.
  const size_t k = static_cast<size_t>(std::max<uint64_t>(n, std::min<uint64_t>(kAnticipo, n_ - off)));
  vista_.resize(k);
  vista_.resize(Copia(off, vista_.data(), k));
  Conto_Lavoro::Conta(vista_.size());
  vista_da_ = off;
  return vista_.size() >= n ? vista_.data() : nullptr;
}

uint64_t Sorgente_Blocco::Tenuto() const { return piene_ * pagina_ + pronte_.Tutti().size() * kCosto_Tratto; }

uint64_t Sorgente_Blocco::Costo(uint64_t off, uint64_t n) const {
  if (n == 0 || off > n_ || n > n_ - off) return 0;
  const uint64_t mancano = pronte_.Quanti_Mancano(off / pagina_, (off + n - 1) / pagina_ + 1);
  return mancano ? mancano * pagina_ + kCosto_Tratto : 0;
}

bool Sorgente_Blocco::Prepara(uint64_t off, uint64_t n) {
  if (!base_ || off > n_ || n > n_ - off) return false;
  if (n == 0) return true;
  const uint64_t c = Costo(off, n);
  if (conto_ && !conto_->Prendi(c)) {
    oltre_ = true;
    return false;
  }
  contati_ += conto_ ? c : 0;
  const uint64_t prima = off / pagina_, dopo = (off + n - 1) / pagina_ + 1;
  // Each run of pages not read yet: read a megabyte at a time, each counted
  // as the load's work as it is read; once the load has ended (past its
  // bound, or stopped) the rest is not read.
  const uint64_t per_lettura = std::max<uint64_t>(1, kLettura_Massima / pagina_);
  for (const auto& [da_run, a] : pronte_.Mancanti(prima, dopo)) {
    for (uint64_t da = da_run; da < a;) {
      const uint64_t fino = std::min(a, da + per_lettura);
      const uint64_t inizio = da * pagina_, quanti = std::min(fino * pagina_, n_) - inizio;
      const size_t letti = Copia(inizio, base_ + inizio, static_cast<size_t>(quanti));
      const bool avanti = Conto_Lavoro::Conta(letti);
      if (letti != quanti) {
        // What a short read filled is let go with the rest.
        if (letti) {
          const uint64_t pieni = (inizio + letti + pagina_ - 1) / pagina_;
          pronte_.Aggiungi(da, pieni);
          piene_ += pieni - da;
        }
        return false;
      }
      pronte_.Aggiungi(da, fino);
      piene_ += fino - da;
      if (!avanti) return false;
      da = fino;
    }
  }
  return true;
}

void Sorgente_Blocco::Rilascia() {
  for (const auto& [da, a] : pronte_.Tutti()) {
    const uint64_t inizio = da * pagina_, fine = std::min(a * pagina_, n_);
    ::madvise(base_ + inizio, static_cast<size_t>(fine - inizio), MADV_DONTNEED);
  }
  pronte_.Svuota();
  piene_ = 0;
  oltre_ = false;
  if (conto_) conto_->Rendi(contati_);
  contati_ = 0;
}

void Sorgente_Blocco::Conta(Conto_Memoria* c) {
  if (conto_) conto_->Rendi(contati_);
  contati_ = 0;
  conto_ = c;
}

bool Sorgente_Blocco::Gira_Bit(uint64_t off, uint64_t n) {
  if (!base_ || off > n_ || n > n_ - off) return false;
  if (n == 0) return true;
  if (!pronte_.Copre(off / pagina_, (off + n - 1) / pagina_ + 1)) return false;
  for (uint64_t fatti = 0; fatti < n;) {
    const tmsize_t k = static_cast<tmsize_t>(std::min<uint64_t>(n - fatti, uint64_t{1} << 30));
    TIFFReverseBits(base_ + off + fatti, k);
    fatti += static_cast<uint64_t>(k);
  }
  return true;
}

bool Sorgente_Blocco::Riscrivi(uint64_t off, const void* dati, size_t n) {
  if (!base_ || off > n_ || n > n_ - off) return false;
  if (n == 0) return true;
  if (!pronte_.Copre(off / pagina_, (off + n - 1) / pagina_ + 1)) return false;
  std::memcpy(base_ + off, dati, n);
  return true;
}

size_t Sorgente_Copia::Copia(uint64_t off, void* buf, size_t n) {
  const uint64_t tutti = Dimensione();
  if (off >= tutti) return 0;
  const size_t k = static_cast<size_t>(std::min<uint64_t>(n, tutti - off));
  std::memcpy(buf, d_ + off, k);
  return k;
}

}  // namespace qod::img
