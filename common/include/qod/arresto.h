// Long work that a stop request may cut short, inside one call.
//
// Work that may be asked to stop (a page made by the image generator) runs
// under an Arresto_Lavoro naming the program's stop request. While it lives,
// on its thread, the long loops of the layers below (image rotation,
// stretching, fills, transfers and inversion, text and barcode drawing, the
// reading of a page's files) tell Arresto_Visto how much work they have done,
// a row or a line at a time. Every kPasso_Arresto units of work (a pixel of
// work done pixel by pixel, a byte of work done a row at a time: well under a
// millisecond, with the sanitizers too) the request is asked again. Once it
// is true it stays true for the rest of the work: every loop then ends at its
// next look, leaving what it was making incomplete, and the caller throws
// that away (Arresto_Lavoro::Visto).
//
// Without an Arresto_Lavoro the loops run to their end, and with one they
// change nothing while no stop comes. The request is asked from inside the
// loops, with whatever locks they hold: it must only look at a flag, never
// run other work (no event loop).
#pragma once

#include <cstdint>
#include <functional>

namespace qod {

inline constexpr int64_t kPasso_Arresto = int64_t{1} << 16;

class Arresto_Lavoro {
 public:
  // `richiesta` unset: the loops are not stopped by this work (an enclosing
  // Arresto_Lavoro still holds).
  explicit Arresto_Lavoro(std::function<bool()> richiesta);
  ~Arresto_Lavoro();
  Arresto_Lavoro(const Arresto_Lavoro&) = delete;
  Arresto_Lavoro& operator=(const Arresto_Lavoro&) = delete;

  // True once a loop has seen the stop request.
  bool Visto() const { return visto_; }

 private:
  friend bool Arresto_Visto(int64_t lavoro);
  // Called a row or a line at a time, so the count stays inline and only
  // every kPasso_Arresto units goes out to ask.
  bool Conta(int64_t lavoro) {
    if (visto_) return true;
    if (lavoro < kPasso_Arresto - dovuto_) {
      dovuto_ += lavoro > 0 ? lavoro : 0;
      return false;
    }
    return Chiedi();
  }
  bool Chiedi();

  std::function<bool()> richiesta_;
  Arresto_Lavoro* fuori_ = nullptr;  // the one in force before this
  int64_t dovuto_ = 0;               // work since the request was last asked
  bool visto_ = false;
};

// For the long loops: `lavoro` units done since the last call. True once the
// stop request of the work in force on this thread has been seen; false
// always when there is none.
namespace dettaglio {
extern thread_local constinit Arresto_Lavoro* t_in_vigore;
}

inline bool Arresto_Visto(int64_t lavoro) {
  Arresto_Lavoro* a = dettaglio::t_in_vigore;
  return a && a->Conta(lavoro);
}

// True once it has been seen, without asking.
bool Arresto_Avvenuto();

}  // namespace qod
