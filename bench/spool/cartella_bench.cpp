// What one document costs as its folder fills. The real `Qod_S /AUTO`
// against the stand-in host saves a spool file of N one-page documents
// (each page its own document, by the key on its first line) as N PDFs in
// one folder: at N documents and at ten times N into an empty folder, and
// at N into a folder that already holds many files (a year of invoices).
// The server first does a spool file of one page (the start); then the long
// one arrives (its folder renamed into the queue) and is timed until the
// stand-in has its done record. The documents' time comes from the files'
// modification times: from the first PDF to the last, a PDF a document,
// after every page was rendered (the stage that grew with the folder), and
// the server's CPU time from the first PDF to the done record (read from
// /proc, which a loaded machine disturbs less than the time on the clock);
// the whole road from the arrival to the done record is printed too. The pages
// are fax pages rendered to G4 page images, which go into the PDFs as they
// stand. Everything runs on tmpfs (/dev/shm when it can be written, else
// TMPDIR; QOD_BENCH_DIR names another place) and is removed at the end.
//
// Beside each run, in the same round, the bare work written on its own: for
// each document, read its page image's G4 strip and write a one-page PDF
// around it by hand, into a folder that holds as many files as the
// server's did.
//
//   bench_cartella [rounds] [documents] [many documents] [files before]
//                  (defaults 3, 2000, 20000 and 50000)
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf_nudo.h"
#include "qod/bench/misura.h"
#include "qod/imagegen/striscia_font.h"
#include "qod/profile.h"
#include "qod/prova/costruzione.h"
#include "qod/record/file_pagina.h"
#include "server_processo.h"
#include "flusso.h"

using namespace qod;
namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;
using bench::Serie;
using bench::Secondi;
using bench::Numero;
using bench::Base_Lavoro;
using bench::Su_Tmpfs;

namespace {

// N pages of print data, each a document of its own (an invoice): its key
// "D" and five digits on line 1, then 12 lines of text.
std::string Dati(int pagine) {
  std::string d;
  const std::string riga(72, 'X');
  for (int p = 1; p <= pagine; ++p) {
    char chiave[16];
    std::snprintf(chiave, sizeof chiave, "D%05d", p);
    d += std::string(chiave) + " FATTURA " + std::to_string(p) + "\n";
    for (int r = 0; r < 12; ++r) d += "RIGA " + riga + "\n";
    d += "<FF>";
  }
  return d;
}

// `n` files "OLD" and five digits ".PDF" of 30 KB, written an hour before.
void Riempi(const fs::path& cartella, int n) {
  const std::string contenuto(30 * 1024, 'x');
  for (int i = 1; i <= n; ++i) {
    char nome[32];
    std::snprintf(nome, sizeof nome, "OLD%05d.PDF", i);
    std::ofstream(cartella / nome, std::ios::binary) << contenuto;
  }
}

// One run: a spool file of `documenti` one-page documents into a folder of
// `prima` files.
struct Caso {
  const char* nome;
  int documenti = 0, prima = 0;
  std::string dati;
  // Seconds a document: the whole road, first PDF to last, the server's CPU
  // time over its PDFs, the bare work.
  Serie strada, pdf, cpu, nudo;
};

}  // namespace

int main(int argc, char** argv) {
  int giri = 3, pochi = 2000, molti = 20000, prima = 50000;
  const int argomenti[] = {3, 2000, 20000, 50000};
  int* destinazioni[] = {&giri, &pochi, &molti, &prima};
  for (int i = 1; i < argc && i <= 4; ++i) {
    const long n = Numero(argv[i]);
    if (n <= 0 || n > 99999) {
      std::fprintf(stderr,
                   "usage: bench_cartella [rounds] [documents] [many documents] [files before]\n"
                   "  (defaults %d, %d, %d and %d; documents at most 99999)\n",
                   argomenti[0], argomenti[1], argomenti[2], argomenti[3]);
      return 1;
    }
    *destinazioni[i - 1] = static_cast<int>(n);
  }

  const fs::path cartella = Base_Lavoro() / ("qod_bench_cartella_" + std::to_string(::getpid()));
  const bench::Cartella_Pulita pulizia{cartella};
  std::error_code ec;
  fs::create_directories(cartella, ec);
  if (ec) {
    std::fprintf(stderr, "bench_cartella: cannot make %s: %s\n", cartella.c_str(), ec.message().c_str());
    return 1;
  }
  const fs::path striscia = cartella / "BENCH.BMP";
  if (!Scrivi_Striscia_Font(striscia, Opzioni_Striscia{})) return 1;
  const std::string qod_s = prova::Programma_Build(QOD_QOD_S);

  // Fax pages as G4 page images, saved as one PDF per document into drive C.
  const std::string attributi = std::string("formato = BENCH\ntipo_immagine = A\n") + bench::Attributi_Rendering() +
                                "salva = S\nsalva_pdf = S\ncartella = \"C:\\Fatture\"\n"
                                "pdf_left = 0\npdf_top = 0\npdf_width = 2100\npdf_height = 2970\n";
  const std::string chiave = "F | K | 1 | 1 | 0 | 1 | 6 | A |\n";
  const std::vector<Profilo_Voce> impostazioni = {{"Generale", "Tempo Ciclo", "10"},
                                                  {"Generale", "Fine Collegamento Ora", "235959"},
                                                  {"Generale", "Inizio Collegamento Ora", "000000"},
                                                  {"Generale", "Log", "S"}};
  Caso casi[3] = {{"into an empty folder", pochi, 0, {}, {}, {}, {}, {}},
                  {"into an empty folder", molti, 0, {}, {}, {}, {}, {}},
                  {"into a folder of earlier files", pochi, prima, {}, {}, {}, {}, {}}};
  for (Caso& c : casi) c.dati = Dati(c.documenti);

  int numero = 0;
  auto Esegui = [&](Caso& c) -> int {
    const fs::path giro = cartella / ("giro" + std::to_string(++numero));
    const fs::path coda = giro / "coda", arrivo = giro / "arrivo", fatti = giro / "fatti", unita = giro / "c",
                   programma = giro / "Qod_S", uscita = unita / "Fatture";
    fs::create_directories(coda);
    fs::create_directories(uscita);
    fs::create_directories(programma / "Fnt");
    fs::copy_file(striscia, programma / "Fnt" / "BENCH.BMP");
    fs::last_write_time(programma / "Fnt" / "BENCH.BMP", fs::file_time_type::clock::now() - std::chrono::hours(1));
    if (!bench::Spool_Scrivi(coda / "0001", "dati.txt", "AVVIO0\n<FF>", attributi, chiave) ||
        !bench::Spool_Scrivi(arrivo / "0002", "dati.txt", c.dati, attributi, chiave))
      return 1;
    Riempi(uscita, c.prima);
    if (c.prima > 0) fs::last_write_time(uscita, fs::file_time_type::clock::now() - std::chrono::hours(1));

    bench::Qod_S_Al_Lavoro server;
    if (int rc = server.Avvia({.programma = qod_s,
                               .cartella = programma,
                               .coda = coda,
                               .fatti = fatti,
                               .impostazioni = impostazioni,
                               .ambiente = {{"QOD_DRIVE_C", unita.string()}}}))
      return rc;
    if (!server.Attendi_Fatto("0001")) return 5;
    const auto t0 = Orologio::now();
    fs::rename(arrivo / "0002", coda / "0002");
    if (!server.Attendi([&] { return fs::exists(uscita / "D00001.PDF"); }, "the first PDF", 600, 1)) return 5;
    const double cpu_primo = bench::Conti_Processo(server.Pid()).cpu;
    if (!server.Attendi_Fatto("0002")) return 5;
    const double strada = Secondi(t0);
    const double cpu = bench::Conti_Processo(server.Pid()).cpu - cpu_primo;
    if (!server.Ferma()) return 6;
    for (const char* nome : {"0001", "0002"})
      if (!server.Riuscito(nome)) return 7;

    // The documents' PDFs, from the first to the last (the start's came
    // earlier).
    fs::file_time_type primo = fs::file_time_type::max(), ultimo = fs::file_time_type::min();
    int pdf = 0;
    for (const auto& e : fs::directory_iterator(uscita)) {
      const std::string n = e.path().filename().string();
      if (n.starts_with("OLD") || n == "AVVIO0.PDF") continue;
      ++pdf;
      primo = std::min(primo, e.last_write_time());
      ultimo = std::max(ultimo, e.last_write_time());
    }
    if (pdf != c.documenti) {
      std::fprintf(stderr, "%d PDFs for %d documents\n", pdf, c.documenti);
      return 8;
    }

    // The bare work, into a folder that holds as many files as the
    // server's did before: each page's G4 strip read, a PDF written.
    const fs::path nudi = giro / "nudi", tmps = programma / "TmpS";
    fs::create_directories(nudi);
    Riempi(nudi, c.prima);
    const std::string t = tmps.string() + "/";
    bool ok = true;
    const double nudo = bench::Cronometra_Ms([&] {
                          for (int p = 1; p <= c.documenti && ok; ++p) {
                            std::vector<bench::Pagina_G4> pagina(1);
                            char nome[32];
                            std::snprintf(nome, sizeof nome, "D%05d.pdf", p);
                            ok = bench::Leggi_Striscia(File_Immagine(t, 1, 1, p, ".TIF"), pagina[0]) &&
                                 bench::Scrivi_Pdf((nudi / nome).string(), pagina);
                          }
                        }) /
                        1000;
    if (!ok) {
      std::fprintf(stderr, "the bare PDFs could not be written\n");
      return 9;
    }
    c.strada.Aggiungi(strada / c.documenti);
    c.pdf.Aggiungi(Secondi(primo, ultimo) / (c.documenti - 1));
    c.cpu.Aggiungi(cpu / c.documenti);
    c.nudo.Aggiungi(nudo / c.documenti);
    fs::remove_all(giro, ec);
    return 0;
  };

  std::printf("work folder %s%s\n", cartella.c_str(), Su_Tmpfs(cartella) ? " (tmpfs)" : " (not tmpfs)");
  std::fflush(stdout);
  for (int g = 0; g < giri; ++g)
    for (Caso& c : casi)
      if (int rc = Esegui(c)) return rc;

  std::printf("%d rounds, interleaved; median (lowest - highest), ms a document\n", giri);
  for (const Caso& c : casi) {
    std::printf("\nQod_S /AUTO, %d one-page documents, a PDF each %s (%d files before):\n", c.documenti, c.nome, c.prima);
    std::printf("  first PDF to last                  %s\n", bench::Scala(c.pdf, 1000).Testo("%.3f").c_str());
    std::printf("  Qod_S CPU time over its PDFs       %s\n", bench::Scala(c.cpu, 1000).Testo("%.3f").c_str());
    std::printf("  arrival to done record             %s\n", bench::Scala(c.strada, 1000).Testo("%.3f").c_str());
    std::printf("  bare: G4 strip read, PDF written   %s\n", bench::Scala(c.nudo, 1000).Testo("%.3f").c_str());
    std::printf("  ratio PDFs / bare                  %s\n", bench::Rapporto(c.pdf, c.nudo).Testo().c_str());
  }
  const Caso &base = casi[0], &lungo = casi[1], &pieno = casi[2];
  std::printf("\nper document, against %d documents into an empty folder:\n", base.documenti);
  std::printf("  %5d documents, first PDF to last              %s   (goal: at most 1.2)\n", lungo.documenti,
              bench::Rapporto(lungo.pdf, base.pdf).Testo().c_str());
  std::printf("  %5d documents, Qod_S CPU time over its PDFs   %s   (goal: at most 1.2)\n", lungo.documenti,
              bench::Rapporto(lungo.cpu, base.cpu).Testo().c_str());
  std::printf("  %5d documents, arrival to done record         %s\n", lungo.documenti,
              bench::Rapporto(lungo.strada, base.strada).Testo().c_str());
  std::printf("  %5d files before, first PDF to last           %s   (goal: at most 1.2)\n", pieno.prima,
              bench::Rapporto(pieno.pdf, base.pdf).Testo().c_str());
  std::printf("  %5d files before, Qod_S CPU time over its PDFs %s   (goal: at most 1.2)\n", pieno.prima,
              bench::Rapporto(pieno.cpu, base.cpu).Testo().c_str());
  std::printf("  %5d files before, arrival to done record      %s\n", pieno.prima,
              bench::Rapporto(pieno.strada, base.strada).Testo().c_str());
  return 0;
}
