/*
 * Keeps a per-thread chain of stop requests linked through fuori_, so each Arresto_Lavoro with a
 * request is in force until it is destroyed.
 */
#include "qod/arresto.h"

#include <utility>

namespace qod {

namespace dettaglio {

thread_local constinit Arresto_Lavoro* t_in_vigore = nullptr;

}  // namespace dettaglio

using dettaglio::t_in_vigore;

Arresto_Lavoro::Arresto_Lavoro(std::function<bool()> richiesta) : richiesta_(std::move(richiesta)) {
  // With no request this object never goes in force, so an enclosing one keeps answering the
  // loops.
  if (!richiesta_) return;
  fuori_ = t_in_vigore;
  t_in_vigore = this;
}

Arresto_Lavoro::~Arresto_Lavoro() {
  if (t_in_vigore == this) t_in_vigore = fuori_;
}

bool Arresto_Lavoro::Chiedi() {
  // Restarts the count, so the next ask comes after another kPasso_Arresto units.
  dovuto_ = 0;
  visto_ = richiesta_();
  return visto_;
}

bool Arresto_Avvenuto() {
  const Arresto_Lavoro* a = t_in_vigore;
  return a && a->Visto();
}

}  // namespace qod
