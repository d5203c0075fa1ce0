/*
 * Helpers shared by benchmarks that run the real Qod_S process: choosing and checking the work
 * folder, reading peak memory, page faults and CPU time from /proc, writing a spool file folder,
 * and loading a page image the server wrote. Qod_S_Al_Lavoro starts a Host_Simulato with the queue
 * and done folders, prepares the program folder and launches Qod_S /AUTO in it. Attendi_Fatto and
 * Riuscito then read the done folder that Avvia recorded, and Ferma stops Qod_S before the host.
 * Avvia must come first, since it sets fatti_ and uscita_, which the later calls read.
 */
#include "server_processo.h"

#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "qod/imaging/file.h"
#include "qod/record/file_pagina.h"

namespace qod::bench {

namespace fs = std::filesystem;

// Accepts only a string that strtol reads whole as a positive base-10 number: "12" gives 12, while
// "", "12x", "0" and "-3" give 0.
long Numero(const char* s) {
  char* fine = nullptr;
  const long n = std::strtol(s, &fine, 10);
  return fine != s && *fine == 0 && n > 0 ? n : 0;
}

fs::path Base_Lavoro() {
  // A QOD_BENCH_DIR that is set but empty falls through to the other choices, and /dev/shm is used
  // only when it is a directory this process may write to.
  if (const char* d = std::getenv("QOD_BENCH_DIR"); d && *d) return d;
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

bool Su_Tmpfs(const fs::path& p) {
  struct statfs s {};
  return ::statfs(p.c_str(), &s) == 0 && s.f_type == 0x01021994;  // TMPFS_MAGIC
}

double Picco_Mib(pid_t pid) {
  // The VmHWM line is in kB, so "VmHWM:   2048 kB" gives 2048 / 1024 = 2 MiB; strtod skips the
  // spaces and stops at " kB". An unreadable file or a missing line gives 0.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string riga; std::getline(in, riga);)
    if (riga.rfind("VmHWM:", 0) == 0) return std::strtod(riga.c_str() + 6, nullptr) / 1024;
  return 0;
}

Conti Conti_Processo(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string testo((std::istreambuf_iterator<char>(in)), {});
  Conti c;
  // The command name in parentheses may hold spaces, so fields are split only after the last ')'.
  // The +2 skips that parenthesis and the space after it, which makes v[0] field 3 and v[i] field
  // i + 3.
  const size_t fine_nome = testo.rfind(')');
  if (fine_nome == std::string::npos) return c;
  std::istringstream campi(testo.substr(fine_nome + 2));
  std::vector<std::string> v;
  for (std::string x; campi >> x;) v.push_back(x);
  // From the state (field 3): minflt is field 10, utime 14, stime 15.
  if (v.size() < 13) return c;
  // utime and stime are counted in clock ticks: at 100 ticks per second, 150 + 50 ticks give 2 s.
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  c.faults = std::strtod(v[7].c_str(), nullptr);
  c.cpu = (std::strtod(v[11].c_str(), nullptr) + std::strtod(v[12].c_str(), nullptr)) / tick;
  return c;
}

bool Spool_Scrivi(const fs::path& cartella, const std::string& nome_dati, std::string_view dati,
                  std::string_view attributi, std::string_view definizioni) {
  std::error_code ec;
  // A failure to make the folder is not reported here; it shows up as a failed write below.
  fs::create_directories(cartella, ec);
  auto scrivi = [&](const std::string& nome, std::string_view testo) {
    std::ofstream out(cartella / nome, std::ios::binary);
    out.write(testo.data(), static_cast<std::streamsize>(testo.size()));
    return static_cast<bool>(out.flush());
  };
  // The files are written in order and the first failure stops the rest; definizioni.txt is
  // written only when there are definitions.
  return scrivi(nome_dati, dati) && scrivi("attributi.txt", attributi) &&
         (definizioni.empty() || scrivi("definizioni.txt", definizioni));
}

bool Pagina_Server(const fs::path& tmps, int pagina, img::Immagine& im) {
  if (img::Carica(File_Immagine(tmps.string() + "/", 1, 1, pagina, ".TIF"), im)) return true;
  std::fprintf(stderr, "page image %d missing\n", pagina);
  return false;
}

int Qod_S_Al_Lavoro::Avvia(const Avvio_Qod_S& a) {
  // Kept for Attendi_Fatto and Riuscito, which look for <fatti>/<nome>/esito.txt.
  fatti_ = a.fatti;
  std::vector<std::string> opzioni = {
      "--ftp-port",    "-1",           "--dictionary",  prova::Host_Simulato::Dizionario_Predefinito(), "--spool-queue",
      a.coda.string(), "--spool-done", a.fatti.string()};
  // The caller's host options are placed after the fixed ones.
  opzioni.insert(opzioni.end(), a.host.begin(), a.host.end());
  host_ = std::make_unique<prova::Host_Simulato>(opzioni);
  if (!host_->Avvia()) {
    std::fprintf(stderr, "the stand-in host did not start: %s\n", host_->Uscita().c_str());
    return 2;
  }
  std::error_code ec;
  const std::string ini = (a.cartella / "Qod_S.INI").string();
  // The host prepares the folder before the settings are written into Qod_S.INI inside it; a
  // failure of either returns 3.
  if (!host_->Programma_Prepara(a.cartella) || !Profilo_Scrivi_Tutti(ini, a.impostazioni)) return 3;
  if (!a.tabella.empty() &&
      !fs::copy_file(a.tabella, a.cartella / "Qod_TBL1.Tbl", fs::copy_options::overwrite_existing, ec))
    return 3;

  // Qod_S's output goes to a file beside the program folder, so folder /w/prog gives /w/prog.out,
  // which Uscita reads back.
  uscita_ = a.cartella.string() + ".out";
  prova::Avvio avvio;
  avvio.argomenti = {a.programma, "/AUTO"};
  avvio.cartella = a.cartella;
  avvio.uscita = uscita_;
  avvio.ambiente = {{"QT_QPA_PLATFORM", "offscreen"}};
  avvio.ambiente.insert(avvio.ambiente.end(), a.ambiente.begin(), a.ambiente.end());
  // Taken just before the launch, so Partenza measures time from the start of Qod_S.
  partenza_ = Orologio::now();
  if (!server_.Avvia(avvio)) {
    std::fprintf(stderr, "Qod_S: %s\n", server_.Errore().c_str());
    return 4;
  }
  return 0;
}

bool Qod_S_Al_Lavoro::Attendi(const std::function<bool()>& condizione, const std::string& cosa, double limite_s,
                              int passo_ms) {
  const auto t0 = Orologio::now();
  // The condition is checked before each sleep, so one that already holds returns at once without
  // looking at the process.
  while (!condizione()) {
    if (!server_.In_Esecuzione() || std::chrono::duration<double>(Orologio::now() - t0).count() > limite_s) {
      std::fprintf(stderr, "Qod_S did not finish %s:\n%s\n", cosa.c_str(), Uscita().c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(passo_ms));
  }
  return true;
}

bool Qod_S_Al_Lavoro::Attendi_Fatto(const std::string& nome) {
  const fs::path esito = fatti_ / nome / "esito.txt";
  return Attendi([&] { return fs::exists(esito); }, "spool file " + nome);
}

bool Qod_S_Al_Lavoro::Ferma() {
  server_.Segnale(SIGTERM);
  // The host is stopped only after Qod_S has ended with 0; on any other result the host is left
  // running and false is returned.
  if (server_.Attendi(20000) != 0) {
    std::fprintf(stderr, "Qod_S did not end in order:\n%s\n", Uscita().c_str());
    return false;
  }
  if (host_) host_->Ferma();
  return true;
}

bool Qod_S_Al_Lavoro::Riuscito(const std::string& nome) const {
  const std::string esito = prova::File_Leggi(fatti_ / nome / "esito.txt");
  // Any esito.txt without "*ERR" in it counts as a spool file done well.
  if (esito.find("*ERR") == std::string::npos) return true;
  std::fprintf(stderr, "spool file %s failed: %s\n", nome.c_str(), esito.c_str());
  return false;
}

std::string Qod_S_Al_Lavoro::Uscita() const { return prova::File_Leggi(uscita_); }

}  // namespace qod::bench
