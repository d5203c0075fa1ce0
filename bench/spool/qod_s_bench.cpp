// The real spool server at work: `Qod_S /AUTO` started as a process against
// the stand-in host, which first hands it a spool file of one page (the
// start: the program's opening, its connection and the first spool file).
// Once that one is done, a spool file of N text pages arrives in the queue
// (its folder renamed into it), each page rendered to a 1728 x 2292 G4 page
// image; the job is timed from its arrival until the stand-in has its done
// record (its folder in the done folder), as a running server meets it. The
// server is then stopped with SIGTERM; its peak resident memory (VmHWM) is
// read just before. The CPU time of both processes and the server's minor
// page faults during the job (from /proc) tell whether it waited on the
// stand-in and whether its memory was allocated anew page after page.
//
// Beside it, in the same round, the bare steps of the same work: the
// loopback transfer of the print data's bytes (the only bytes this job moves
// over the wire) and the libtiff G4 encode of the very page images the
// server made (each decoded untimed first), packed into one reused buffer
// and written as files. Runs at two lengths, so that the cost per page at N
// pages can be set against the one at N/10.
//
//   bench_qod_s [rounds] [pages N]   (defaults 5 and 1000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "flusso.h"
#include "qod/bench/misura.h"
#include "qod/host_simulato.h"
#include "qod/imagegen/striscia_font.h"
#include "qod/imaging/immagine.h"
#include "qod/profile.h"
#include "qod/prova/costruzione.h"
#include "server_processo.h"

using namespace qod;
namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;
using bench::Serie;

namespace {

double Secondi(Orologio::time_point t0) { return std::chrono::duration<double>(Orologio::now() - t0).count(); }

struct Giro {
  double avvio = 0, strada = 0, trasferimento = 0, g4 = 0, memoria = 0, faults = 0, cpu = 0, cpu_host = 0;
};

struct Lunghezza {
  int pagine = 0;
  std::vector<uint8_t> spool;
  Serie avvio, strada, trasferimento, g4, memoria, faults, cpu, cpu_host;
};

}  // namespace

int main(int argc, char** argv) {
  const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int pagine_n = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
  const fs::path cartella = fs::temp_directory_path() / ("qod_bench_qod_s_" + std::to_string(::getpid()));
  // Every run in a folder of its own, nothing deleted before the end (see
  // bench_spool).
  int numero = 0;
  auto Nuova = [&](const std::string& nome) {
    const fs::path d = cartella / (nome + std::to_string(++numero));
    fs::create_directories(d);
    return d;
  };
  fs::create_directories(cartella);
  if (!prova::Host_Simulato::Scrivi_Tabella(cartella / "Qod_TBL1.Tbl")) return 1;
  const auto tabella = bench::Tabella_Conversione(cartella / "Qod_TBL1.Tbl");
  const fs::path striscia = cartella / "BENCH.BMP";
  if (!Scrivi_Striscia_Font(striscia, Opzioni_Striscia{})) return 1;
  const std::string qod_s = prova::Programma_Build(QOD_QOD_S);

  Lunghezza lunghezze[2];
  lunghezze[0].spool = bench::Flusso_Scs(tabella, 0, lunghezze[0].pagine, pagine_n / 10);
  lunghezze[1].spool = bench::Flusso_Scs(tabella, 0, lunghezze[1].pagine, pagine_n);

  int pagine_avvio = 0;
  const std::vector<uint8_t> spool_avvio = bench::Flusso_Scs(tabella, 0, pagine_avvio, 1);
  const std::string attributi = std::string("formato = BENCH\ntipo_immagine = A\n") + bench::Attributi_Rendering();
  auto Spool_File = [&](const fs::path& d, const std::vector<uint8_t>& dati) {
    bench::Spool_Scrivi(d, "dati.scs", std::string_view(reinterpret_cast<const char*>(dati.data()), dati.size()),
                        attributi);
  };

  // A poll every 10 ms, and a day-long connection window.
  const std::vector<Profilo_Voce> impostazioni = {{"Generale", "Tempo Ciclo", "10"},
                                                  {"Generale", "Fine Collegamento Ora", "235959"},
                                                  {"Generale", "Inizio Collegamento Ora", "000000"},
                                                  {"Generale", "Log", "S"}};

  auto Esegui = [&](const Lunghezza& l, Giro& t) -> int {
    const fs::path coda = Nuova("coda"), arrivo = Nuova("arrivo"), fatti = cartella / ("fatti" + std::to_string(numero));
    Spool_File(coda / "0001", spool_avvio);
    Spool_File(arrivo / "0002", l.spool);
    const fs::path programma = Nuova("Qod_S");
    fs::create_directories(programma / "Fnt");
    fs::copy_file(striscia, programma / "Fnt" / "BENCH.BMP");
    // Installed long before the job, as a server's font strips are.
    fs::last_write_time(programma / "Fnt" / "BENCH.BMP", fs::file_time_type::clock::now() - std::chrono::hours(1));

    bench::Qod_S_Al_Lavoro server;
    if (int rc = server.Avvia(
            {.programma = qod_s, .cartella = programma, .coda = coda, .fatti = fatti, .impostazioni = impostazioni}))
      return rc;
    if (!server.Attendi_Fatto("0001")) return 5;
    t.avvio = Secondi(server.Partenza());
    const bench::Conti prima = bench::Conti_Processo(server.Pid()),
                       prima_host = bench::Conti_Processo(server.Pid_Host());
    const auto t0 = Orologio::now();
    fs::rename(arrivo / "0002", coda / "0002");
    if (!server.Attendi_Fatto("0002")) return 5;
    t.strada = Secondi(t0);
    const bench::Conti dopo = bench::Conti_Processo(server.Pid());
    t.faults = (dopo.faults - prima.faults) / l.pagine;
    t.cpu = dopo.cpu - prima.cpu;
    t.cpu_host = bench::Conti_Processo(server.Pid_Host()).cpu - prima_host.cpu;
    t.memoria = bench::Picco_Mib(server.Pid());
    if (!server.Ferma()) return 6;
    for (const char* nome : {"0001", "0002"})
      if (!server.Riuscito(nome)) return 7;

    // The bare steps.
    t.trasferimento = bench::Loopback_Ms(l.spool.size()) / 1000;
    const fs::path nudi = Nuova("nudi");
    t.g4 = 0;
    for (int pg = 1; pg <= l.pagine; ++pg) {
      img::Immagine im;
      if (!bench::Pagina_Server(programma / "TmpS", pg, im)) return 8;
      const std::string file = (nudi / (std::to_string(pg) + ".tif")).string();
      t.g4 += bench::Cronometra_Ms([&] {
                if (!bench::Tiff_G4(im, file)) std::exit(8);
              }) /
              1000;
    }
    return 0;
  };

  for (int giro = 0; giro < giri; ++giro)
    for (Lunghezza& l : lunghezze) {
      Giro t;
      if (int rc = Esegui(l, t)) return rc;
      l.avvio.Aggiungi(t.avvio);
      l.strada.Aggiungi(t.strada);
      l.trasferimento.Aggiungi(t.trasferimento);
      l.g4.Aggiungi(t.g4);
      l.memoria.Aggiungi(t.memoria);
      l.faults.Aggiungi(t.faults);
      l.cpu.Aggiungi(t.cpu);
      l.cpu_host.Aggiungi(t.cpu_host);
    }

  std::printf("%d rounds, interleaved; median (lowest - highest)\n", giri);
  for (const Lunghezza& l : lunghezze) {
    std::printf("\nQod_S /AUTO against the stand-in host, one spool file of %d pages (%.1f MB), G4 page images:\n",
                l.pagine, static_cast<double>(l.spool.size()) / (1 << 20));
    std::printf("  Qod_S start (to a first spool file of one page done)   %s s\n", l.avvio.Testo("%.3f").c_str());
    std::printf("  Qod_S, arrival to done record   %s s, %s ms a page\n", l.strada.Testo("%.3f").c_str(),
                bench::Scala(l.strada, 1000.0 / l.pagine).Testo("%.2f").c_str());
    std::printf("  bare loopback transfer          %s s\n", l.trasferimento.Testo("%.4f").c_str());
    std::printf("  bare G4 encode of the pages     %s s\n", l.g4.Testo("%.3f").c_str());
    std::printf("  ratio Qod_S / (transfer + G4 encode)   %s   (goal: at most 1.5)\n",
                bench::Rapporto(l.strada, bench::Somma(l.trasferimento, l.g4)).Testo().c_str());
    std::printf("  Qod_S peak resident memory      %s MiB\n", l.memoria.Testo("%.1f").c_str());
    std::printf("  CPU time / job time: Qod_S %s, the stand-in %s\n", bench::Rapporto(l.cpu, l.strada).Testo().c_str(),
                bench::Rapporto(l.cpu_host, l.strada).Testo().c_str());
    std::printf("  Qod_S minor page faults a page  %s\n", l.faults.Testo("%.1f").c_str());
  }
  const Lunghezza &corta = lunghezze[0], &lunga = lunghezze[1];
  std::printf("\ncost per page at %d pages / at %d pages   %s   (goal: within 0.90 - 1.10)\n", lunga.pagine,
              corta.pagine,
              bench::Rapporto(bench::Scala(lunga.strada, 1.0 / lunga.pagine),
                              bench::Scala(corta.strada, 1.0 / corta.pagine))
                  .Testo()
                  .c_str());
  std::printf("peak memory at %d pages / at %d pages        %s   (goal: flat, 1.00)\n", lunga.pagine, corta.pagine,
              bench::Rapporto(lunga.memoria, corta.memoria).Testo().c_str());
  fs::remove_all(cartella);
  return 0;
}
