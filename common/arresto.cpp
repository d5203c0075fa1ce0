#include "qod/arresto.h"

#include <utility>

namespace qod {

namespace {

thread_local Arresto_Lavoro* in_vigore = nullptr;

}  // namespace

Arresto_Lavoro::Arresto_Lavoro(std::function<bool()> richiesta) : richiesta_(std::move(richiesta)) {
  if (!richiesta_) return;
  fuori_ = in_vigore;
  in_vigore = this;
}

Arresto_Lavoro::~Arresto_Lavoro() {
  if (in_vigore == this) in_vigore = fuori_;
}

bool Arresto_Lavoro::Conta(int64_t lavoro) {
  if (visto_) return true;
  if (lavoro < kPasso_Arresto - dovuto_) {
    dovuto_ += lavoro > 0 ? lavoro : 0;
    return false;
  }
  dovuto_ = 0;
  visto_ = richiesta_();
  return visto_;
}

bool Arresto_Visto(int64_t lavoro) {
  Arresto_Lavoro* a = in_vigore;
  return a && a->Conta(lavoro);
}

bool Arresto_Avvenuto() {
  const Arresto_Lavoro* a = in_vigore;
  return a && a->Visto();
}

}  // namespace qod
