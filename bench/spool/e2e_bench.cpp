// A user's long spool file through the real Qod_S, from its arrival in the
// queue to its backup copy. The demo's statement for mail (five pages, three
// customer documents, saved as one PDF per document with a mail list, then
// the mail command) is repeated to N pages; `Qod_S /AUTO` runs in a program
// folder set up as the demo sets one up (the table editor's conversion
// table, the font strip made by the font editor's generator, drive C: in a
// folder of its own, the mail command a script first on PATH that ends at
// once) with the log table and the backup copy on, against the stand-in
// host, which first hands it a spool file of one page (the start). Then the
// long spool file arrives (its folder renamed into the queue) and is timed
// until the stand-in has its done record and the server has copied its
// page files to Backup: every page file of the slot in TmpS has its copy
// there, under the spool file's backup number, at its full size. The peak
// resident memory (VmHWM) is read then, and the server stopped with
// SIGTERM. Everything runs on tmpfs (/dev/shm when it can be written,
// else TMPDIR; QOD_BENCH_DIR names another place), so that the disk does
// not decide; it is all removed at the end (QOD_KEEP_TEST_FILES keeps it).
//
// The phases come from the files' modification times: the layout (from the
// arrival to the last page text file), the rendering (to the last page
// image; its cost per page also in blocks, the first 300 pages then every
// 1000, so that a cost that rises along the spool file shows), the PDF
// documents and the mail list, the mail command and the done record, the
// log table and the backup copy.
//
// Beside it, in the same round, the bare work, written on its own: the
// libtiff G4 encode of the very page images the server made (each decoded
// untimed first) into one file per page; per document a PDF written by hand
// that embeds the G4 data of its pages as they stand (read back from the
// file just written); the copy of the slot's page files into a folder.
//
//   bench_e2e [rounds] [pages...]   (defaults 3 and 300 3000 10000; pages
//                                    in multiples of 5)
#include <dirent.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "qod/bench/misura.h"
#include "qod/imaging/immagine.h"
#include "qod/profile.h"
#include "qod/prova/costruzione.h"
#include "qod/prova/processo.h"
#include "qod/record/file_pagina.h"
#include "pdf_nudo.h"
#include "server_processo.h"

using namespace qod;
namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;
using bench::Serie;
using bench::Pagina_G4;
using bench::Secondi;
using bench::Numero;
using bench::Base_Lavoro;
using bench::Su_Tmpfs;

namespace {

constexpr int kPagine_Esempio = 5;
// The first block of pages, and the size of the blocks after it.
constexpr int kPrimo_Blocco = 300, kBlocco = 1000;
// The slot's page files, and their copies under the long spool file's backup
// number: a fresh program folder numbers its copies from 1, and the start's
// spool file took 1.
const std::string kSlot = "00001_", kCopia = "000000002_";
// The mail list of the sample (its group 1), in its save folder.
const char* const kLista = "estratti.txt";

const char* Uso() {
  return "usage: bench_e2e [rounds] [pages...]\n"
         "  rounds: 1 or more (default 3); pages: the spool files' lengths, each a multiple of 5\n"
         "  (default 300 3000 10000)\n";
}

// A program of this build, run to its end: true on exit 0.
bool Esegui(const std::vector<std::string>& argomenti, const fs::path& uscita) {
  prova::Processo p;
  if (p.Avvia({.argomenti = argomenti, .uscita = uscita}) && p.Attendi() == 0) return true;
  std::fprintf(stderr, "%s failed:\n%s\n", argomenti[0].c_str(), prova::File_Leggi(uscita).c_str());
  return false;
}

// How many names in `cartella` start with `prefisso` (read with readdir, so
// that a look every few milliseconds at a folder of thousands of files stays
// light).
size_t Conta(const fs::path& cartella, const std::string& prefisso) {
  DIR* d = ::opendir(cartella.c_str());
  if (!d) return 0;
  size_t n = 0;
  while (const dirent* e = ::readdir(d)) n += std::string_view(e->d_name).starts_with(prefisso);
  ::closedir(d);
  return n;
}

std::vector<std::string> Nomi(const fs::path& cartella, const std::string& prefisso) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(cartella))
    if (const std::string n = e.path().filename().string(); n.starts_with(prefisso)) r.push_back(n);
  return r;
}

// Whether every page file of the slot has its whole copy in Backup.
bool Copia_Finita(const fs::path& tmps, const fs::path& backup) {
  const size_t n = Conta(tmps, kSlot);
  if (n == 0 || Conta(backup, kCopia + kSlot) != n) return false;
  std::error_code ec, ec_copia;
  for (const std::string& nome : Nomi(tmps, kSlot))
    if (fs::file_size(backup / (kCopia + nome), ec_copia) != fs::file_size(tmps / nome, ec) || ec || ec_copia)
      return false;
  return true;
}

// The customer code of each page of the print data (after "Cliente: "), ""
// where a page has none: the sample's format cuts documents where it changes.
std::vector<std::string> Codici_Pagine(const std::string& dati) {
  std::vector<std::string> r;
  for (size_t inizio = 0; inizio < dati.size();) {
    size_t fine = dati.find("<FF>", inizio);
    if (fine == std::string::npos) fine = dati.size();
    const size_t c = dati.find("Cliente: ", inizio);
    r.push_back(c < fine ? dati.substr(c + 9, 6) : "");
    inizio = fine + 4;
    if (inizio < dati.size() && dati[inizio] == '\n') ++inizio;
  }
  return r;
}

// ---- One length --------------------------------------------------------------------

// What a round measures at one length, in seconds (the memory in MiB, the
// faults a page); the phases from the files' times.
enum Misura {
  // Qod_S (and the stand-in's CPU time)
  Strada, Memoria, Faults, Cpu, Cpu_Host,
  // the bare work
  G4, Pdf_Nudo, Copia_Nuda,
  // the phases
  Impaginazione, Resa, Pdf, Comando, Copia_Backup,
  Misure
};

struct Giro {
  std::array<double, Misure> v{};
  std::vector<double> blocchi;  // the rendering's blocks
};

struct Lunghezza {
  int pagine = 0, documenti = 0;
  std::string dati;
  std::vector<std::string> codici;  // the customer code of each page
  std::vector<int> blocchi;         // the last page of each block of the rendering
  std::array<Serie, Misure> s;
  std::vector<Serie> blocchi_resa;
};

}  // namespace

int main(int argc, char** argv) {
  int giri = 3;
  std::vector<int> lunghezze_pagine = {300, 3000, 10000};
  if (argc > 1) {
    giri = static_cast<int>(Numero(argv[1]));
    if (giri <= 0) {
      std::fputs(Uso(), stderr);
      return 1;
    }
  }
  if (argc > 2) {
    lunghezze_pagine.clear();
    for (int i = 2; i < argc; ++i) {
      const long n = Numero(argv[i]);
      if (n <= 0 || n % kPagine_Esempio != 0 || n > 99995) {
        std::fprintf(stderr, "bench_e2e: %s is not a length in pages (a multiple of 5, at most 99995)\n%s", argv[i],
                     Uso());
        return 1;
      }
      lunghezze_pagine.push_back(static_cast<int>(n));
    }
  }

  const fs::path cartella = Base_Lavoro() / ("qod_bench_e2e_" + std::to_string(::getpid()));
  // Every run in a folder of its own, nothing deleted before the end (see
  // bench_spool); everything removed at the end, however it ends.
  const bench::Cartella_Pulita pulizia{cartella};
  int numero = 0;
  auto Nuova = [&](const std::string& nome) {
    const fs::path d = cartella / (nome + std::to_string(++numero));
    fs::create_directories(d);
    return d;
  };
  std::error_code ec;
  fs::create_directories(cartella, ec);
  if (ec) {
    std::fprintf(stderr, "bench_e2e: cannot make %s: %s\n", cartella.c_str(), ec.message().c_str());
    return 1;
  }

  // The sample, and what the demo puts in a program folder.
  const fs::path esempio = fs::path(QOD_ESEMPI_USCITE) / "0005_ESTRATTO_POSTA";
  const std::string dati_esempio = prova::File_Leggi(esempio / "dati.txt");
  const std::string attributi = prova::File_Leggi(esempio / "attributi.txt");
  const std::string definizioni = prova::File_Leggi(esempio / "definizioni.txt");
  if (Codici_Pagine(dati_esempio).size() != kPagine_Esempio || attributi.empty() || definizioni.empty()) {
    std::fprintf(stderr, "bench_e2e: the sample %s is not the five-page statement\n", esempio.c_str());
    return 1;
  }
  const std::string dati_avvio = dati_esempio.substr(0, dati_esempio.find("<FF>") + 5);
  const fs::path tabelle = cartella / "tabelle", striscia = cartella / "COUR20.BMP", bin = cartella / "bin";
  fs::create_directories(tabelle);
  fs::create_directories(bin);
  if (!Esegui({prova::Programma_Build(QOD_ZUTBL_STANDARD), tabelle.string()}, cartella / "zutbl.out") ||
      !Esegui({prova::Programma_Build(QOD_ZUFNT_GENERA), striscia.string(), "--cell", "20x32", "--face", "Courier New",
               "--size", "32", "--width", "17", "--center-x"},
              cartella / "zufnt.out"))
    return 1;
  // The mail command the sample names: it ends at once.
  {
    std::ofstream(bin / "qod_demo_posta") << "#!/bin/sh\nexit 0\n";
    fs::permissions(bin / "qod_demo_posta", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  const char* path = std::getenv("PATH");
  const std::string path_server = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
  const std::string qod_s = prova::Programma_Build(QOD_QOD_S);

  std::vector<Lunghezza> lunghezze(lunghezze_pagine.size());
  for (size_t i = 0; i < lunghezze.size(); ++i) {
    Lunghezza& l = lunghezze[i];
    l.pagine = lunghezze_pagine[i];
    for (int r = 0; r < l.pagine / kPagine_Esempio; ++r) l.dati += dati_esempio;
    l.codici = Codici_Pagine(l.dati);
    for (size_t p = 0; p < l.codici.size(); ++p) l.documenti += p == 0 || l.codici[p] != l.codici[p - 1];
    for (int b = std::min(kPrimo_Blocco, l.pagine);; b = std::min(b + kBlocco, l.pagine)) {
      l.blocchi.push_back(b);
      if (b == l.pagine) break;
    }
    l.blocchi_resa.resize(l.blocchi.size());
  }

  // As the demo: the log table and the backup copy, a day-long connection
  // window; a poll every 10 ms.
  const std::vector<Profilo_Voce> impostazioni = {{"Generale", "Tempo Ciclo", "10"},
                                                  {"Generale", "Fine Collegamento Ora", "235959"},
                                                  {"Generale", "Fine Collegamento Anticipo", "0"},
                                                  {"Generale", "Inizio Collegamento Ora", "000000"},
                                                  {"Generale", "Inizio Collegamento Attesa", "0"},
                                                  {"Generale", "Log", "S"},
                                                  {"Generale", "Backup", "S"},
                                                  {"Generale", "Max Pagine Blocco", "0"}};

  auto Esegui_Giro = [&](const Lunghezza& l, Giro& t) -> int {
    const fs::path coda = Nuova("coda"), arrivo = Nuova("arrivo"),
                   fatti = cartella / ("fatti" + std::to_string(numero));
    if (!bench::Spool_Scrivi(coda / "0001", "dati.txt", dati_avvio, attributi, definizioni) ||
        !bench::Spool_Scrivi(arrivo / "0002", "dati.txt", l.dati, attributi, definizioni))
      return 1;
    const fs::path host = Nuova("host"), c = Nuova("c"), programma = Nuova("Qod_S");
    const fs::path posta = c / "Quillon" / "Posta";
    fs::create_directories(posta);
    fs::create_directories(programma / "Fnt");
    fs::copy_file(striscia, programma / "Fnt" / "COUR20.BMP");
    // Installed long before the job, as a server's font strips are.
    fs::last_write_time(programma / "Fnt" / "COUR20.BMP", fs::file_time_type::clock::now() - std::chrono::hours(1));

    bench::Qod_S_Al_Lavoro server;
    if (int rc = server.Avvia({.programma = qod_s,
                               .cartella = programma,
                               .coda = coda,
                               .fatti = fatti,
                               .host = {"--dir", host.string(), "--log", (host / "hostsim.log").string()},
                               .tabella = tabelle / "ZuTBL1.TBL",
                               .impostazioni = impostazioni,
                               .ambiente = {{"QOD_DRIVE_C", c.string()}, {"PATH", path_server}}}))
      return rc;
    if (!server.Attendi_Fatto("0001")) return 5;
    const bench::Conti prima = bench::Conti_Processo(server.Pid()),
                       prima_host = bench::Conti_Processo(server.Pid_Host());
    const fs::path tmps = programma / "TmpS", backup = programma / "Backup";
    const auto t0 = Orologio::now();
    fs::rename(arrivo / "0002", coda / "0002");
    // The arrival as the files' times have it: the queue changed then, and
    // not again until the done record takes the folder away.
    const fs::file_time_type arrivato = fs::last_write_time(coda);
    if (!server.Attendi_Fatto("0002") ||
        !server.Attendi([&] { return Copia_Finita(tmps, backup); }, "the backup copy of spool file 0002", 600, 5))
      return 5;
    t.v[Strada] = Secondi(t0);
    const bench::Conti dopo = bench::Conti_Processo(server.Pid());
    t.v[Faults] = (dopo.faults - prima.faults) / l.pagine;
    t.v[Cpu] = dopo.cpu - prima.cpu;
    t.v[Cpu_Host] = bench::Conti_Processo(server.Pid_Host()).cpu - prima_host.cpu;
    t.v[Memoria] = bench::Picco_Mib(server.Pid());
    if (!server.Ferma()) return 6;
    for (const char* nome : {"0001", "0002"})
      if (!server.Riuscito(nome)) return 7;

    // What the spool file should have made: a page image a page, a line of
    // the mail list a document, a PDF a customer.
    const std::string tmps_testo = tmps.string() + "/";
    const size_t immagini = Conta(tmps, kSlot + "I_");
    size_t righe = 0;
    {
      std::ifstream lista(posta / kLista);
      for (std::string riga; std::getline(lista, riga);) righe += riga.find_first_not_of(" \r") != std::string::npos;
    }
    std::vector<std::string> clienti = l.codici;
    std::sort(clienti.begin(), clienti.end());
    clienti.erase(std::unique(clienti.begin(), clienti.end()), clienti.end());
    size_t pdf = 0;
    for (const auto& e : fs::directory_iterator(posta)) pdf += e.path().extension() == ".PDF";
    if (immagini != static_cast<size_t>(l.pagine) || righe != static_cast<size_t>(l.documenti) ||
        pdf != clienti.size()) {
      std::fprintf(stderr,
                   "spool file 0002 of %d pages: %zu page images, %zu mail list lines for %d documents, %zu PDFs "
                   "for %zu customers\n",
                   l.pagine, immagini, righe, l.documenti, pdf, clienti.size());
      return 8;
    }

    // The phases, from the files' times.
    fs::file_time_type testi = arrivato, fine_pdf = fs::last_write_time(posta / kLista),
                       fine_copia = fs::file_time_type::min();
    std::vector<fs::file_time_type> resa(static_cast<size_t>(l.pagine) + 1);
    for (int p = 1; p <= l.pagine; ++p) {
      testi = std::max(testi, fs::last_write_time(File_Testo(tmps_testo, 1, p)));
      resa[static_cast<size_t>(p)] = fs::last_write_time(File_Immagine(tmps_testo, 1, 1, p, ".TIF"));
    }
    for (const auto& e : fs::directory_iterator(posta)) fine_pdf = std::max(fine_pdf, e.last_write_time());
    for (const std::string& nome : Nomi(backup, kCopia))
      fine_copia = std::max(fine_copia, fs::last_write_time(backup / nome));
    const fs::file_time_type fatto = fs::last_write_time(fatti / "0002" / "esito.txt");
    resa[0] = testi;
    t.v[Impaginazione] = Secondi(arrivato, testi);
    t.v[Resa] = Secondi(testi, resa.back());
    t.v[Pdf] = Secondi(resa.back(), fine_pdf);
    t.v[Comando] = Secondi(fine_pdf, fatto);
    t.v[Copia_Backup] = Secondi(fatto, fine_copia);
    for (size_t b = 0, da = 0; b < l.blocchi.size(); da = static_cast<size_t>(l.blocchi[b++]))
      t.blocchi.push_back(Secondi(resa[da], resa[static_cast<size_t>(l.blocchi[b])]));

    // The bare work: the G4 encode of each page, per document a PDF of its
    // pages' G4 data, the copy of the page files.
    const fs::path nudi = Nuova("nudi"), copie = nudi / "Backup";
    fs::create_directories(copie);
    std::vector<Pagina_G4> documento;
    for (int p = 1; p <= l.pagine; ++p) {
      img::Immagine im;
      if (!bench::Pagina_Server(tmps, p, im)) return 9;
      const std::string file = (nudi / (std::to_string(p) + ".tif")).string();
      const size_t i = static_cast<size_t>(p) - 1;
      bool ok = true;
      t.v[G4] += bench::Cronometra_Ms([&] { ok = bench::Tiff_G4(im, file); }) / 1000;
      t.v[Pdf_Nudo] += bench::Cronometra_Ms([&] {
                         if (i == 0 || l.codici[i] != l.codici[i - 1]) documento.clear();
                         documento.emplace_back();
                         ok = ok && bench::Leggi_Striscia(file, documento.back());
                         if (ok && (i + 1 == l.codici.size() || l.codici[i + 1] != l.codici[i]))
                           ok = bench::Scrivi_Pdf((nudi / (l.codici[i] + ".pdf")).string(), documento);
                       }) /
                       1000;
      if (!ok) {
        std::fprintf(stderr, "the bare G4 page or PDF of page %d could not be written\n", p);
        return 9;
      }
    }
    t.v[Copia_Nuda] = bench::Cronometra_Ms([&] {
                        for (const auto& e : fs::directory_iterator(tmps))
                          if (e.path().filename().string().starts_with(kSlot))
                            fs::copy_file(e.path(), copie / e.path().filename());
                      }) /
                      1000;
    return 0;
  };

  std::printf("work folder %s%s\n", cartella.c_str(), Su_Tmpfs(cartella) ? " (tmpfs)" : " (not tmpfs)");
  std::fflush(stdout);
  for (int giro = 0; giro < giri; ++giro)
    for (Lunghezza& l : lunghezze) {
      Giro t;
      if (int rc = Esegui_Giro(l, t)) return rc;
      for (size_t m = 0; m < Misure; ++m) l.s[m].Aggiungi(t.v[m]);
      for (size_t b = 0; b < l.blocchi.size(); ++b) l.blocchi_resa[b].Aggiungi(t.blocchi[b]);
    }

  std::printf("%d rounds, interleaved; median (lowest - highest)\n", giri);
  for (const Lunghezza& l : lunghezze) {
    const double ms = 1000.0 / l.pagine;
    const Serie nudo = bench::Somma(bench::Somma(l.s[G4], l.s[Pdf_Nudo]), l.s[Copia_Nuda]);
    std::printf(
        "\nQod_S /AUTO against the stand-in host: the statement for mail, %d pages (%d documents, %.1f MB of "
        "print data), one PDF a document, the mail list and command, the log table and the backup copy:\n",
        l.pagine, l.documenti, static_cast<double>(l.dati.size()) / (1 << 20));
    std::printf("  Qod_S, arrival to done record and backup copy   %s s, %s ms a page\n",
                l.s[Strada].Testo("%.3f").c_str(), bench::Scala(l.s[Strada], ms).Testo("%.2f").c_str());
    std::printf("  bare work                                       %s s, %s ms a page\n", nudo.Testo("%.3f").c_str(),
                bench::Scala(nudo, ms).Testo("%.2f").c_str());
    std::printf("    G4 encode of the page images   %s s\n", l.s[G4].Testo("%.3f").c_str());
    std::printf("    PDF documents of the G4 data   %s s\n", l.s[Pdf_Nudo].Testo("%.3f").c_str());
    std::printf("    copy of the page files         %s s\n", l.s[Copia_Nuda].Testo("%.3f").c_str());
    std::printf("  ratio Qod_S / bare work         %s\n", bench::Rapporto(l.s[Strada], nudo).Testo().c_str());
    std::printf("  Qod_S peak resident memory      %s MiB\n", l.s[Memoria].Testo("%.1f").c_str());
    std::printf("  CPU time / job time: Qod_S %s, the stand-in %s\n",
                bench::Rapporto(l.s[Cpu], l.s[Strada]).Testo().c_str(),
                bench::Rapporto(l.s[Cpu_Host], l.s[Strada]).Testo().c_str());
    std::printf("  Qod_S minor page faults a page  %s\n", l.s[Faults].Testo("%.1f").c_str());
    std::printf("  phases (the files' times), ms a page:\n");
    auto Fase = [&](const char* nome, Misura m) {
      std::printf("    %-41s %s\n", nome, bench::Scala(l.s[m], ms).Testo().c_str());
    };
    Fase("layout (arrival to the last page text)", Impaginazione);
    Fase("rendering (to the last page image)", Resa);
    for (size_t b = 0; b < l.blocchi.size(); ++b) {
      const int da = b == 0 ? 1 : l.blocchi[b - 1] + 1, a = l.blocchi[b];
      std::printf("      pages %5d - %5d                     %s\n", da, a,
                  bench::Scala(l.blocchi_resa[b], 1000.0 / (a - da + 1)).Testo().c_str());
    }
    Fase("PDF documents and mail list", Pdf);
    Fase("mail command and done record", Comando);
    Fase("log table and backup copy", Copia_Backup);
    if (l.blocchi.size() > 1)
      std::printf("  rendering cost per page, last block / first block   %s\n",
                  bench::Rapporto(
                      bench::Scala(l.blocchi_resa.back(), 1.0 / (l.blocchi.back() - l.blocchi[l.blocchi.size() - 2])),
                      bench::Scala(l.blocchi_resa.front(), 1.0 / l.blocchi.front()))
                      .Testo()
                      .c_str());
  }

  const Lunghezza& corta = *std::min_element(
      lunghezze.begin(), lunghezze.end(), [](const Lunghezza& a, const Lunghezza& b) { return a.pagine < b.pagine; });
  std::printf("\nacross lengths, against %d pages:\n", corta.pagine);
  for (const Lunghezza& l : lunghezze) {
    if (&l == &corta) continue;
    std::printf(
        "  %5d pages: cost per page / at %d pages   %s   (goal: within 0.90 - 1.10)\n", l.pagine, corta.pagine,
        bench::Rapporto(bench::Scala(l.s[Strada], 1.0 / l.pagine), bench::Scala(corta.s[Strada], 1.0 / corta.pagine))
            .Testo()
            .c_str());
    std::printf(
        "  %5d pages: rendering cost per page / at %d pages   %s\n", l.pagine, corta.pagine,
        bench::Rapporto(bench::Scala(l.s[Resa], 1.0 / l.pagine), bench::Scala(corta.s[Resa], 1.0 / corta.pagine))
            .Testo()
            .c_str());
    std::printf("  %5d pages: peak memory - at %d pages   %s MiB   (goal: within 3 MiB)\n", l.pagine, corta.pagine,
                bench::Somma(l.s[Memoria], bench::Scala(corta.s[Memoria], -1)).Testo("%+.1f").c_str());
    std::printf("  %5d pages: peak memory / at %d pages   %s   (goal: flat, 1.00)\n", l.pagine, corta.pagine,
                bench::Rapporto(l.s[Memoria], corta.s[Memoria]).Testo().c_str());
  }
  return 0;
}
