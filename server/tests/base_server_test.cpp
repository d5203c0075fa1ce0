// The server's base: its start-up from the settings file (the connection
// record, [Generale], its folders, the printers in the log) and the
// file-name templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qod/basic.h"
#include "qod/server/base_server.h"
#include "qod/profile.h"
#include "qod/prova/finti.h"
#include "qod/prova/strumenti.h"

using namespace qod;

namespace {

std::string Leggi(const std::string& f) { return prova::File_Leggi(f); }

// Two fixed printer names, one ending in a byte outside ASCII; the start-up log test expects both
// copied into the log byte for byte, in this order.
class ListaFissa : public PrinterList {
 public:
  std::vector<std::string> Stampanti() override { return {"HP LaserJet", "Ufficio\xE8"}; }
};

// Each test gets its own folder, a clock fixed at one moment, a sink that records message boxes,
// and the fixed printer list.
class Base : public ::testing::Test {
 protected:

  // Writes a valid connection record into Qod_S.INI in the test folder; the index becomes
  // Indice_Server and shows up in Titolo_Login.
  void Impostazioni_Valide(int indice = 3) {
    Parametri_Collegamento p;
    p.Host = "127.0.0.1";
    p.Porta = 4400;
    p.Utente = "qsys";
    p.Password = "pw";
    p.Porta_Ftp = 21;
    p.Libreria = "jr";
    p.Indice_Server = indice;
    ASSERT_TRUE(Collegamento_Scrivi(cartella_ + "Qod_S.INI", p.Componi()));
  }

  prova::Cartella_Prova cartella_prova_{"base"};
  const std::filesystem::path dir_ = cartella_prova_.Dir();
  const std::string cartella_ = cartella_prova_.Testo();
  FakeClock orologio_{DateTime::Da(2026, 3, 7, 9, 5, 4)};
  RecordingMessageSink messaggi_;
  ListaFissa stampanti_;
  // Members are built in declaration order, so the clock, sink and printer list already exist when
  // base_ receives them.
  Server_Base base_{orologio_, messaggi_, stampanti_};
};

}  // namespace

// The message names the file at fault in a further line, in the box and on
// the error output; the folder is left as it was.
TEST_F(Base, NoSettingsFileStopsTheProgram) {
  // Stderr is captured before the call, because the failure is reported on the error output as
  // well as in a box.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(base_.Base_Inizializza(cartella_, ""));
  const std::string errori = testing::internal::GetCapturedStderr();
  ASSERT_EQ(messaggi_.boxes.size(), 1u);
  // The box joins its two lines with "\r", while the error output writes each line separately,
  // prefixed with the program name and ending in "\n".
  EXPECT_EQ(messaggi_.boxes[0].testo, "Impostazione del server non corretta\r" + cartella_ + "Qod_S.INI: il file non esiste");
  EXPECT_EQ(errori, Nome_Programma() + ": Quillon Server: Impostazione del server non corretta\n" + Nome_Programma() +
                        ": " + cartella_ + "Qod_S.INI: il file non esiste\n");
  EXPECT_EQ(messaggi_.boxes[0].stile, vbCritical);
  EXPECT_EQ(messaggi_.boxes[0].titolo, "Quillon Server");
  // A failed start creates nothing: no settings file, log or subfolder.
  EXPECT_EQ(prova::Nomi(dir_), std::vector<std::string>{});
}

TEST_F(Base, ReadsTheRecordAndTheGeneralKeys) {
  Impostazioni_Valide(3);
  std::string ini = cartella_ + "Qod_S.INI";
  // Lowercase "s" shows that only "S" switches an option on, as the checks on Log and Backup
  // confirm.
  Profilo_Scrivi(ini, "Generale", "Log", "s");
  Profilo_Scrivi(ini, "Generale", "Backup", "S");
  Profilo_Scrivi(ini, "Generale", "Fine Collegamento Ora", "203000");
  // Numeric keys are read leniently: "010" gives 10 and "2.5" gives 2.
  Profilo_Scrivi(ini, "Generale", "Fine Collegamento Anticipo", "010");
  Profilo_Scrivi(ini, "Generale", "Max Pagine Blocco", "2.5");
  // Surrounding spaces on the command line are trimmed, as the Riga_Comando check shows.
  ASSERT_TRUE(base_.Base_Inizializza(cartella_, "  /AUTO /ICON  "));
  EXPECT_TRUE(messaggi_.boxes.empty());
  EXPECT_EQ(base_.Collegamento.Host, "127.0.0.1");
  EXPECT_EQ(base_.Collegamento.Utente, "QSYS");
  EXPECT_EQ(base_.Collegamento.Libreria, "JR");
  EXPECT_EQ(base_.Collegamento.Indice_Server, 3);
  // "Quillon Server" (14 characters), two spaces and "3" make 17.
  EXPECT_EQ(base_.Titolo_Login, "Quillon Server  3");
  EXPECT_EQ(base_.Titolo_Login.size(), 17u);
  EXPECT_EQ(base_.Riga_Comando, "/AUTO /ICON");
  EXPECT_FALSE(base_.Riconnessione);
  EXPECT_TRUE(base_.Log_Intestazione);
  EXPECT_FALSE(base_.Generale.Log);  // "s" is not "S"
  EXPECT_TRUE(base_.Generale.Backup);
  EXPECT_EQ(base_.Generale.Tempo_Ciclo, 0);  // missing
  EXPECT_EQ(base_.Generale.Fine_Collegamento_Ora, "203000");
  EXPECT_EQ(base_.Generale.Fine_Collegamento_Anticipo, 10);
  EXPECT_EQ(base_.Generale.Max_Pagine_Blocco, 2);
  // The last keep-alive starts one day before the clock's time.
  EXPECT_EQ(base_.Ultimo_Keep_Alive, DateTime::Da(2026, 3, 6, 9, 5, 4));
  EXPECT_EQ(base_.File_INI, cartella_ + "Qod_S.INI");
  EXPECT_EQ(base_.Percorso_Tmp, cartella_ + "TmpS/");
  for (auto* d : {"TmpS", "Lgo", "Fnt", "Backup"}) EXPECT_TRUE(std::filesystem::is_directory(dir_ / d)) << d;
  // The log opens with " \r\n", then a timestamped header and the printer names between two rules
  // of 50 "=".
  EXPECT_EQ(Leggi(base_.File_LOG),
            " \r\n07/03/2026 09:05:04 - Stampanti configurate\r\n" + std::string(50, '=') +
                "\r\nHP LaserJet\r\nUfficio\xE8\r\n" + std::string(50, '=') + "\r\n");
}

TEST_F(Base, FileNameTemplates) {
  Impostazioni_Valide();
  ASSERT_TRUE(base_.Base_Inizializza(cartella_, ""));
  std::string ini = base_.File_INI;
  Profilo_Scrivi(ini, "Numeratori", "##NABC", "41");
  Profilo_Scrivi(ini, "Numeratori", "##NTOP", "999999");
  Profilo_Scrivi(ini, "Numeratori", "##NBAD", "xyz");
  // These counters fill ##INDI and ##PAGT, zero-padded to six digits.
  base_.Contatore_Documento = 7;
  base_.Contatore_Pagina = 12;
  struct Caso {
    const char* modello;
    const char* sostituto;
    bool pulisci;
    const char* atteso;
  } casi[] = {
      {"FAT##NABC", "", false, "FAT000042"},
      {"F##NABC-##VABC", "", false, "F000043-000043"},
      {"##VABC", "", false, "000043"},
      {"##NXYZ", "", false, "000001"},
      {"##NTOP", "", false, "000001"},  // 999999 starts again at 1
      {"##NBAD", "", false, "000001"},  // not numeric counts as 0
      {"##NABC##NABC", "", false, "000044000045"},
      {"D##DATA_T##TIME", "", false, "D260307_T090504"},
      {"I##INDI P##PAGT", "", false, "I000007 P000012"},
      {"A B:C", "_", true, "A_B_C"},
      {"A B:C", "", true, "AB_C"},
      {"a b", "--", true, "a--b"},
      {"\\/:*?\"<>|", "", true, "_________"},
      {"A B:C", "_", false, "A B:C"},
  };
  // ##N advances a counter and prints it, while ##V prints it unchanged: ABC starts at 41 and goes
  // 42, 43, 43, then 44, 45. 45 is what remains stored.
  for (auto& c : casi) EXPECT_EQ(base_.Nome_File_Espandi(c.modello, c.sostituto, c.pulisci), c.atteso) << c.modello;
  EXPECT_EQ(Profilo_Leggi(ini, "Numeratori", "##NABC"), "45");
  EXPECT_EQ(Profilo_Leggi(ini, "Numeratori", "##NXYZ"), "1");
  EXPECT_EQ(Profilo_Leggi(ini, "Numeratori", "##NTOP"), "1");
}

// A counter whose name holds "=" or a control character is kept under the
// name with "_" in their place: it advances, "##V" reads it, and the
// settings file holds one line for it however often it is used.
TEST_F(Base, CounterNamesASettingsKeyCannotHold) {
  Impostazioni_Valide();
  ASSERT_TRUE(base_.Base_Inizializza(cartella_, ""));
  const std::string ini = base_.File_INI;
  const std::string prima = Leggi(ini);
  struct Caso {
    std::string modello, atteso;
  } casi[] = {
      {"##N=a0", "000001"},
      {"F##N=a0-##V=a0", "F000002-000002"},
      {"##V_a0", "000002"},
      {std::string("##N\0a0", 6), "000003"},  // the same counter, "##N_a0"
      {"##N=\r\n", "000001"},
      {"##N\x01\x1Fx", "000001"},
      {"##N==b##N==b", "000001000002"},
  };
  for (const auto& c : casi) EXPECT_EQ(base_.Nome_File_Espandi(c.modello, "", false), c.atteso) << c.modello;
  // "=", NUL and control characters become "_", so "=a0", "_a0" and "\0a0" all share ##N_a0. That
  // one counter reaches 3, and the [Numeratori] section is appended once, with one line per
  // counter.
  EXPECT_EQ(Leggi(ini), prima + "[Numeratori]\r\n##N_a0=3\r\n##N___=1\r\n##N__x=1\r\n##N__b=2\r\n");
  // Used again: the same lines, further on.
  for (const auto& c : casi) base_.Nome_File_Espandi(c.modello, "", false);
  // Running every case again adds the same steps: 3 becomes 6, and "==b" goes from 2 to 4.
  EXPECT_EQ(Leggi(ini), prima + "[Numeratori]\r\n##N_a0=6\r\n##N___=2\r\n##N__x=2\r\n##N__b=4\r\n");
}

TEST_F(Base, FailedCounterWriteIsLogged) {
  Impostazioni_Valide();
  ASSERT_TRUE(base_.Base_Inizializza(cartella_, ""));
  // Point the settings at a folder that does not exist: every write fails.
  base_.File_INI = cartella_ + "manca/Qod_S.INI";
  // Removing the log means only lines written by the expansion below are read.
  std::filesystem::remove(base_.File_LOG);
  // A failed counter write still yields the advanced value; the only sign of the failure is the
  // line in the log.
  EXPECT_EQ(base_.Nome_File_Espandi("X##NABC", "", false), "X000001");
  std::string log = Leggi(base_.File_LOG);
  EXPECT_NE(log.find("Impossibile scrivere [Numeratori] ##NABC=1"), std::string::npos) << log;
}

