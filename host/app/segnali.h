// SIGTERM and SIGINT for a Qt program: the signal is turned into a call on
// the user-interface thread, where the program ends in order.
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace qod {

class Segnali_Termine {
 public:
  ~Segnali_Termine();
  // Installs the handlers; `termina` runs on the event loop at each signal.
  // False when they could not be installed.
  bool Installa(std::function<void()> termina);
  // True once a signal has come (until this object goes), even while the
  // event loop has not taken it yet: what work that does not let the event
  // loop run (a page being made) looks at. Safe to ask from any thread.
  static bool Arrivato();

 private:
  std::function<void()> termina_;
  std::unique_ptr<QSocketNotifier> notifica_;
};

}  // namespace qod
