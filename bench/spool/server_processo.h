// What the benchmarks of the real Qod_S process share: a spool file folder
// for the stand-in host's queue, `Qod_S /AUTO` started against a stand-in of
// its own and stopped in order, and what /proc tells of a running process
// (its peak resident memory, its page faults and CPU time).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "qod/host_simulato.h"
#include "qod/imaging/immagine.h"
#include "qod/profile.h"
#include "qod/prova/processo.h"

namespace qod::bench {

// Seconds since `t0`, and from one file time to another.
inline double Secondi(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
inline double Secondi(std::filesystem::file_time_type a, std::filesystem::file_time_type b) {
  return std::chrono::duration<double>(b - a).count();
}

// A whole positive number written in `s`, or 0.
long Numero(const char* s);

// Where the work goes: QOD_BENCH_DIR when set, else tmpfs (/dev/shm) when
// there is one to write to, else the temporary folder.
std::filesystem::path Base_Lavoro();
// Whether `p` lies on tmpfs.
bool Su_Tmpfs(const std::filesystem::path& p);

// A benchmark's work folder, removed with everything in it however the
// benchmark ends (kept when QOD_KEEP_TEST_FILES is set).
struct Cartella_Pulita {
  std::filesystem::path cartella;
  ~Cartella_Pulita() {
    std::error_code ec;
    if (!std::getenv("QOD_KEEP_TEST_FILES")) std::filesystem::remove_all(cartella, ec);
  }
};

// The peak resident memory of a running process (VmHWM), in MiB (0 when
// unknown).
double Picco_Mib(pid_t pid);

// What /proc tells of a running process: its minor page faults and its CPU
// time (user and system) in seconds.
struct Conti {
  double faults = 0, cpu = 0;
};
Conti Conti_Processo(pid_t pid);

// A spool file of the stand-in's queue: the folder `cartella` (made) with its
// print data in `nome_dati` ("dati.scs" raw, "dati.txt" written readably),
// its attribute lines and, when given, its definition rows. False when a
// file could not be written.
bool Spool_Scrivi(const std::filesystem::path& cartella, const std::string& nome_dati, std::string_view dati,
                  std::string_view attributi, std::string_view definizioni = {});

// The page image the server made of page `pagina` (slot 1, first copy, a
// TIFF) in its folder `tmps`, decoded for the bare work; false, with the page
// on standard error, when it cannot be read.
bool Pagina_Server(const std::filesystem::path& tmps, int pagina, img::Immagine& im);

// How Qod_S /AUTO is started against a stand-in host of its own.
struct Avvio_Qod_S {
  std::string programma;              // the Qod_S executable
  std::filesystem::path cartella;     // its program folder (made when missing)
  std::filesystem::path coda, fatti;  // the stand-in's spool queue and done folder
  std::vector<std::string> host;      // more options of the stand-in
  // The conversion table copied into the program folder; empty: the
  // stand-in's own.
  std::filesystem::path tabella;
  // Settings written beside the connection record.
  std::vector<Profilo_Voce> impostazioni;
  // Qod_S's environment, beside QT_QPA_PLATFORM=offscreen.
  std::vector<std::pair<std::string, std::string>> ambiente;
};

class Qod_S_Al_Lavoro {
 public:
  using Orologio = std::chrono::steady_clock;

  // Starts the stand-in, prepares the program folder (conversion table,
  // connection record, settings) and starts Qod_S /AUTO in it. 0 once both
  // run; else the benchmark's exit code, the reason on standard error: 2 the
  // stand-in did not start, 3 the folder could not be prepared, 4 Qod_S
  // could not be started.
  int Avvia(const Avvio_Qod_S& avvio);
  // When Qod_S was started.
  Orologio::time_point Partenza() const { return partenza_; }
  pid_t Pid() const { return server_.Pid(); }
  pid_t Pid_Host() const { return host_ ? host_->Pid() : -1; }

  // Waits until `condizione` holds, looked at every `passo_ms`; false, with
  // Qod_S's output on standard error, when Qod_S ends first or `limite_s`
  // seconds pass.
  bool Attendi(const std::function<bool()>& condizione, const std::string& cosa, double limite_s = 600,
               int passo_ms = 2);
  // Waits until the stand-in has the done record of spool file `nome` (its
  // folder, in the done folder, with esito.txt).
  bool Attendi_Fatto(const std::string& nome);

  // Asks Qod_S to end with SIGTERM, then stops the stand-in: true when Qod_S
  // ended in order (exit 0); its output on standard error otherwise.
  bool Ferma();
  // Whether spool file `nome` was done without "*ERR" in its done record;
  // the record on standard error otherwise.
  bool Riuscito(const std::string& nome) const;
  // What Qod_S wrote on its standard output and error.
  std::string Uscita() const;

 private:
  std::unique_ptr<prova::Host_Simulato> host_;
  prova::Processo server_;
  std::filesystem::path uscita_, fatti_;
  Orologio::time_point partenza_{};
};

}  // namespace qod::bench
