// libFuzzer target of the print data interpreter with its page layer: the
// input is print data as the host sends it, laid out into the page text and
// tag command files of a spool file, the document key, archive and group
// fields cut from every line, then the documents of the pages.
//
// The first three bytes set up the spool file, the rest is the print data:
//   byte 0  the block length the host serves (0 mod 4: 8186 bytes, the
//           host's own; else 1 to 192 bytes, so that controls are cut at
//           every position of a block);
//   byte 1  the last page of the range, 1 to 48;
//   byte 2  bit 0 the page tables, bit 1 the group values, bit 2 no format
//           definition, bits 3-4 the data size the attribute record gives
//           (0, 3: the data's; 1: one byte short; 2: 100 bytes past the
//           data, which the host refuses).
// Whatever the data, the interpreter ends, opens no page past the range,
// writes both files of every page it opens, and keeps one table element
// per page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "ebcdic_test.h"
#include "formato.h"
#include "qod/record/file_pagina.h"
#include "qod/server/documenti.h"
#include "qod/server/pagine.h"
#include "qod/server/scs.h"

using namespace qod;

namespace {

std::string g_cartella;
const fuzz::Formato_Fuzz* g_formato = nullptr;

void Verifica(bool vero) {
  if (!vero) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_cartella = fuzz::Cartella_Fuzz("qod_fuzz_scs").string() + "/";
  g_formato = new fuzz::Formato_Fuzz();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
  if (n < 3) return 0;
  const uint8_t b0 = dati[0], b1 = dati[1], b2 = dati[2];
  const std::span<const uint8_t> stampa(dati + 3, n - 3);
  const int32_t blocco = (b0 & 3) == 0 ? kBlocco_Dati : 1 + (b0 >> 2) * 3;
  const int32_t ultima = 1 + b1 % 48;
  const int32_t lunghezza = static_cast<int32_t>(stampa.size());
  const int32_t dimensione = ((b2 >> 3) & 3) == 1 ? lunghezza - 1 : ((b2 >> 3) & 3) == 2 ? lunghezza + 100 : lunghezza;

  Pagine_Spool::Impostazioni cfg;
  cfg.Cartella_TmpS = g_cartella;
  cfg.Cartella_Programma = "/prog/";
  cfg.Indice_Server = 7;
  cfg.Tabelle = (b2 & 1) != 0;
  cfg.Gruppi = (b2 & 2) != 0;
  if ((b2 & 4) == 0) {
    cfg.Formato = &g_formato->formato;
    cfg.Gruppi_Definiti = &g_formato->gruppi;
    cfg.Dizionario = &g_formato->dizionario;
    cfg.Modello_Archivio = &g_formato->modello;
  }
  Pagine_Spool pagine;
  pagine.Avvia(cfg);
  Interprete_SCS scs(pagine);
  scs.Registro = [](const std::string&) {};
  scs.Guasto = [](const std::string&) {};
  Sorgente_Memoria sorgente(stampa, blocco);
  scs.Spool_Dati(sorgente, test::Tabella_Ebcdic::IBM280().ansi, dimensione, ultima);
  pagine.Chiudi_Tutto();

  const int32_t aperte = pagine.Pagine_Aperte;
  Verifica(aperte >= 0 && aperte <= ultima);
  if (cfg.Tabelle && !pagine.Errore_File()) {
    Verifica(pagine.Tabelle.Chiave_Documento.size() == static_cast<size_t>(aperte) + 1);
    Verifica(pagine.Tabelle.Pagina_Documento.size() == static_cast<size_t>(aperte) + 1);
    const auto rese = Pagine_Rese(pagine.Tabelle, 1, aperte);
    Verifica(rese.size() == static_cast<size_t>(aperte));
  }
  for (int32_t p = 1; p <= aperte; ++p) {
    const std::string testo = File_Testo(g_cartella, cfg.Indice_Server, p);
    const std::string comandi = File_Comandi(g_cartella, cfg.Indice_Server, p);
    std::error_code ec;
    Verifica(pagine.Errore_File() || (std::filesystem::exists(testo, ec) && std::filesystem::exists(comandi, ec)));
    std::filesystem::remove(testo, ec);
    std::filesystem::remove(comandi, ec);
  }
  return 0;
}
