// The spool file cycle against a scripted host on loopback: records sent,
// replies read, failures, definitions, rendering driver, totals, log table
// and backup copy.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>

#include "qod/basic.h"
#include "qod/profile.h"
#include "qod/server/registro.h"
#include "strada_test.h"

using namespace qod;
using namespace qod::test;

namespace {

// Two 14-digit stamps back to back: the checks below read the first as the stop time returned by
// End and the second as the restart time returned by Restart, and the panel shows each as
// day/month/year and hour:minute.
const std::string kFinestra = "2026030720300020260308073000";

// The successful reply to the keep-alive P record: outcome '0' with the window encoded through the
// IBM code page 280 table, which the server decodes back into the two stamps.
std::string P_Ok() { return Risposta('0', Tabella_Ebcdic::IBM280().Codifica(kFinestra)); }
// Outcome '1' with no body ends a list of definition rows; as the answer to S it means the host
// has no spool file to offer.
std::string Fine_Lista() { return Risposta('1'); }
std::string Ok() { return Risposta('0'); }

// The request for the next spool file; 00003 is the same slot number that prefixes every page file
// name in these tests.
std::string S_Atteso() { return "S0000500003"; }
// Expected definition request: the letter (F, or E and M for mail and XML), 00021, the format name
// padded to 20 and a flag. For example F_Atteso('S') is "F00021FATTURE", 13 spaces, then "S". The
// first request of a list carries S and the last one N.
std::string F_Atteso(char flag, const char* lettera = "F") {
  return std::string(lettera) + "00021" + Testo_Largo("FATTURE", 20) + flag;
}

}  // namespace

// Keep-alive timeline: P goes out at 0 s, none at 100 s, P again at 180 s, so it is due only after
// a gap between those two values.
TEST_F(Strada, KeepAliveAtMostEvery172SecondsAndAQuietRefusal) {
  Avvia();
  Host(P_Ok() + Risposta('1'));
  // A '1' answer to S means no spool file: Spool_Get returns false with no log line, no state
  // change and nothing in progress, as the end of the test checks.
  EXPECT_FALSE(Server().Spool_Get());
  EXPECT_EQ(Ricevute(), (std::vector<std::string>{"P00000", S_Atteso()}));
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stop), " 07/03/26  20:30");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Restart), " 08/03/26  07:30");
  EXPECT_EQ(Server().End(), "20260307203000");
  EXPECT_EQ(Server().Restart(), "20260308073000");

  // 100 s later: no keep-alive. A refusal that carries a body keeps the
  // stream in step.
  orologio_.Avanza(100000);
  // The refusal carries seven EBCDIC spaces. The server must read them off, or the P reply queued
  // next would be read from the middle of this body.
  Host(Risposta('2', std::string(7, '\x40')));
  EXPECT_FALSE(Server().Spool_Get());
  EXPECT_EQ(Ricevute(), (std::vector<std::string>{S_Atteso()}));

  // 180 s after the first: due again.
  orologio_.Avanza(80000);
  Host(P_Ok() + Risposta('1'));
  EXPECT_FALSE(Server().Spool_Get());
  EXPECT_EQ(Ricevute(), (std::vector<std::string>{"P00000", S_Atteso()}));
  EXPECT_EQ(Log_Spool(), "");
  EXPECT_TRUE(stati_.empty());
  EXPECT_FALSE(Server().Spool_In_Corso());
}

TEST_F(Strada, SilentPrinterClosesTheSpoolFileWithTheErrorOutcome) {
  Avvia();
  // A ping result the server takes as no answer from the printer; the spool file then fails before
  // any definitions are requested.
  ping_.risultato = {"*** errore : Requested IP timed out", 1000, true};
  Attributi_Test r;
  // Field 417 holds the printer address padded to 15, field 143 the spool number 1234, field 639
  // the last character of the done record, and field 139 500 bytes of print data.
  r.A(417, "10.0.0.9", 15).A(244, "S", 1).B(143, 1234).A(639, "X", 1).B(139, 500);
  Host(P_Ok() + Risposta('0', r.Dati()) + Ok());
  EXPECT_TRUE(Server().Spool_Get());
  const auto ricevute = Ricevute();
  // Only P, S and D are sent: the printer check fails before the F request and before any G
  // request for the 500 bytes.
  ASSERT_EQ(ricevute.size(), 3u);  // no definitions, no data
  // The done record is D, 00025, the slot 00003, the spool number padded to nine digits, the
  // outcome padded to ten, and the field 639 character. That is 1+5+5+9+10+1 = 31 bytes, so the
  // outcome always starts at offset 20.
  EXPECT_EQ(ricevute[2], "D0002500003000001234*ERR      X");
  EXPECT_EQ(ricevute[2].size(), 31u);
  // The address reaches ping with its 15-character padding kept.
  EXPECT_EQ(ping_.indirizzi, std::vector<std::string>{"10.0.0.9       "});
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stato), "La stampante non risponde");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Salvataggio), "*ERR      ");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stampa), " - ");
  // The log table is written for a failed spool file even with Log "N".
  const std::string log = Log_Spool();
  // The header row and the spool file's row are both stamped with the fake clock's time.
  EXPECT_NE(log.find("07/03/2026 09:00:00 - NRR        File Spool Lavoro"), std::string::npos) << log;
  EXPECT_NE(log.find("07/03/2026 09:00:00 - 1234       QPRINT     JOB1/UTENTE/123456"), std::string::npos) << log;
  EXPECT_NE(log.find("*ERR       "), std::string::npos);
  // No totals for a failed spool file.
  EXPECT_EQ(Server().Stampe_Totali(), 0);
}

TEST_F(Strada, AddressThatCannotBeLookedUpIsAFailureOfTheLookUp) {
  Avvia();
  // With no ping result at all the spool file still fails, but the panel shows the generic print
  // message instead of the no-answer one.
  ping_.risultato = std::nullopt;
  Attributi_Test r;
  r.A(417, "1.2.3.4.5", 15).A(244, "S", 1).B(143, 1234).A(639, "X", 1).B(139, 500);
  Host(P_Ok() + Risposta('0', r.Dati()) + Ok());
  EXPECT_TRUE(Server().Spool_Get());
  const auto ricevute = Ricevute();
  ASSERT_EQ(ricevute.size(), 3u);
  EXPECT_EQ(ricevute[2], "D0002500003000001234*ERR      X");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stato), "errore generico di stampa");
}

TEST_F(Strada, BrokenDefinitionReplyDropsTheConnectionAndSendsNoDoneRecord) {
  Avvia();
  // Short network waits, so the broken reply times out after about 150 ms instead of 3000.
  trasporto_.Imposta_Attese(Attese_Rete{150, 50, 1000});
  // The F reply built by Risposta_Lunga cannot be read whole. This is a transport failure: no D
  // follows, one state 4 is recorded and the base is marked for reconnection.
  Host(P_Ok() + Risposta('0', Attributi_Test().Dati()) + Risposta_Lunga('0', 39, std::string(10, '\xD2')));
  EXPECT_FALSE(Server().Spool_Get());
  EXPECT_EQ(Ricevute(), (std::vector<std::string>{"P00000", S_Atteso(), F_Atteso('S')}));
  EXPECT_EQ(Log_Spool(), " \r\n07/03/2026 09:00:00 - [Spool_Formato] Errore Sock_Read {F}(2)\r\n");
  EXPECT_EQ(stati_, std::vector<int>{4});
  EXPECT_TRUE(base_.Riconnessione);
  EXPECT_FALSE(Server().Spool_In_Corso());
}

TEST_F(Strada, ShortAttributeRecordIsLoggedAndNeverReadsStaleBytes) {
  Avvia();
  // No print data and no pages asked: nothing to make, a good done record.
  Attributi_Test pieno;
  // Field 999 ("OLD", width 100) becomes Attributi.Cartella. Filling it first lets the next,
  // shorter record show whether stale bytes survive.
  pieno.A(999, "OLD", 100).B(143, 7).B(131, 0);
  Host(P_Ok() + Risposta('0', pieno.Dati()) + Fine_Lista() + Ok());
  ASSERT_TRUE(Server().Spool_Get());
  EXPECT_EQ(Server().Stato().Attributi.Cartella, "OLD");
  // Drains the records of this exchange. Ricevute returns only what was sent since its previous
  // call, and the size checks below rely on that.
  Ricevute();

  Attributi_Test corto;
  corto.B(143, 8).B(131, 0);
  // Only 700 of the 1118 bytes arrive. Cartella must read as empty rather than the OLD left from
  // before, while the spool number inside the first 700 bytes is still taken.
  Host(Risposta('0', corto.Dati().substr(0, 700)) + Fine_Lista() + Ok());
  ASSERT_TRUE(Server().Spool_Get());
  EXPECT_EQ(Server().Stato().Attributi.Cartella, "");
  EXPECT_EQ(Server().Stato().Attributi.Numero_Spool, 8);
  EXPECT_EQ(Server().Stato().Attributi.Esito_Finale, "X");
  EXPECT_NE(Log_Spool().find("[Spool_Get] Record corto {S}: 700 byte invece di 1118"), std::string::npos);
  auto ricevute = Ricevute();
  ASSERT_EQ(ricevute.size(), 3u);
  // The short record is logged but still yields a normal done record for spool file 8.
  EXPECT_EQ(ricevute[2], "D0002500003000000008SAVE      X");
}

TEST_F(Strada, RefusedDoneRecordIsATransferFailure) {
  Avvia();
  // A '9' answer to the done record makes Spool_Get return false and log Errore Esito {D}, with
  // the same state 4 as a broken reply.
  Host(P_Ok() + Risposta('0', Attributi_Test().Dati()) + Fine_Lista() + Risposta('9'));
  EXPECT_FALSE(Server().Spool_Get());
  EXPECT_EQ(Log_Spool(), " \r\n07/03/2026 09:00:00 - [Spool_Get] Errore Esito {D}\r\n");
  EXPECT_EQ(stati_, std::vector<int>{4});
}

TEST_F(Strada, FormatDefinitionRows) {
  Avvia();
  Attributi_Spool fatture;
  fatture.Formato = Testo_Largo("FATTURE", 20);
  // Spool_Prepara sets the attributes directly, so Spool_Formato runs without the S exchange and
  // its requests carry FATTURE.
  Server().Spool_Prepara(fatture);
  // The rows are keys of width 6 and width 4 (the second with constant ABCD), index fields of
  // width 8 and 20, two constants, and a Z row that the counts below show is not taken. A '1' with
  // three EBCDIC spaces ends the list.
  Host(Risposta('0', Riga_Formato('K', 1, 2, 1, 6, 'A')) + Risposta('0', Riga_Formato('K', 2, 0, 0, 4, 'C', "ABCD")) +
       Risposta('0', Riga_Formato('F', 1, 3, 10, 8, 'N')) + Risposta('0', Riga_Formato('F', 2, 3, 20, 20, 'A')) +
       Risposta('0', Riga_Formato('C', 0, 5, 1, 10, 'A', "  {TP=800}  ", 0)) +
       Risposta('0', Riga_Formato('C', 0, 5, 1, 10, 'C', "{FN=Arial}", 9)) +
       Risposta('0', Riga_Formato('Z', 1, 1, 1, 1, 'A')) + Risposta('1', std::string(3, '\x40')));
  ASSERT_TRUE(Server().Spool_Formato());
  const auto& f = Server().Stato().Formato;
  EXPECT_EQ(f.Numero_Chiavi, 2);
  // Key starts are running sums: key 1 at 1 with width 6 puts key 2 at 7, and its width 4 ends at
  // 11, so Lunghezza_Chiave is 10.
  EXPECT_EQ(std::vector<int>(f.E.begin(), f.E.begin() + 3), std::vector<int>({1, 7, 11}));
  EXPECT_EQ(f.Lunghezza_Chiave(), 10);
  EXPECT_EQ(f.Chiave[2].Costante, Testo_Largo("ABCD", 20));
  EXPECT_EQ(f.Numero_Indici, 2);
  // Index field n takes the width of dictionary entry n + 13.
  EXPECT_EQ(std::vector<int>(f.X.begin(), f.X.begin() + 3), std::vector<int>({113, 121, 141}));
  ASSERT_EQ(f.Costanti.size(), 2u);
  // Spaces around a constant are trimmed.
  EXPECT_EQ(f.Costanti[0].Costante, "{TP=800}");
  // An end row given as 0 comes out as 5, the value of that row's third argument; an explicit 9 is
  // kept.
  EXPECT_EQ(f.Costanti[0].Riga_Fine, 5);
  EXPECT_EQ(f.Costanti[1].Riga_Fine, 9);
  auto ricevute = Ricevute();
  // One request per reply: seven rows plus the end of the list.
  ASSERT_EQ(ricevute.size(), 8u);
  EXPECT_EQ(ricevute[0], F_Atteso('S'));
  EXPECT_EQ(ricevute[7], F_Atteso('N'));
  EXPECT_FALSE(Server().Stato().Errore_Spool);

  // An empty list.
  Host(Fine_Lista());
  ASSERT_TRUE(Server().Spool_Formato());
  EXPECT_EQ(Server().Stato().Formato.Numero_Chiavi, 0);
  EXPECT_EQ(Server().Stato().Formato.Numero_Indici, 0);
  EXPECT_TRUE(Server().Stato().Formato.Costanti.empty());
  // A later empty list clears both the counts and the slot contents left by the previous
  // definitions.
  EXPECT_EQ(Server().Stato().Formato.Chiave[1].Lunghezza, 0);  // slots cleared
}

TEST_F(Strada, FieldNumbersOutsideTheirSlotsFailTheSpoolFileWithTheHostInStep) {
  Avvia();
  // K 9, F 65 and F 0 are outside their slots; K 1 is taken. Every row is still requested and
  // read, so the replies stay paired with requests and D is the eighth record.
  Host(P_Ok() + Risposta('0', Attributi_Test().Dati()) + Risposta('0', Riga_Formato('K', 9, 1, 1, 4, 'A')) +
       Risposta('0', Riga_Formato('K', 1, 1, 1, 4, 'A')) + Risposta('0', Riga_Formato('F', 65, 1, 1, 4, 'A')) +
       Risposta('0', Riga_Formato('F', 0, 1, 1, 4, 'A')) + Fine_Lista() + Ok());
  EXPECT_TRUE(Server().Spool_Get());
  auto ricevute = Ricevute();
  ASSERT_EQ(ricevute.size(), 8u);  // P, S, five F, D
  EXPECT_EQ(ricevute[7].substr(20, 10), "*ERR      ");
  EXPECT_EQ(Server().Stato().Formato.Numero_Chiavi, 1);
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stato), "Definizione del formato errata");
  const std::string log = Log_Spool();
  EXPECT_NE(log.find("[Spool_Formato] Campo K 9 fuori limite"), std::string::npos);
  EXPECT_NE(log.find("[Spool_Formato] Campo F 65 fuori limite"), std::string::npos);
  EXPECT_NE(log.find("[Spool_Formato] Campo F 0 fuori limite"), std::string::npos);
}

TEST_F(Strada, MailAndXmlFieldGroups) {
  Avvia();
  Attributi_Spool fatture;
  fatture.Formato = Testo_Largo("FATTURE", 20);
  Server().Spool_Prepara(fatture);
  // Group 1 gets two consecutive fields, group 3 a constant field, and group 5 one row.
  Host(Risposta('0', Riga_Posta('1', 1, 1, 30, 'A', 'R')) + Risposta('0', Riga_Posta('1', 1, 40, 10, 'A', 'R')) +
       Risposta('0', Riga_Posta('3', 2, 1, 50, 'C', 'R', "mail@example.com")) +
       Risposta('0', Riga_Posta('5', 2, 1, 5, 'A', 'R')) + Fine_Lista());
  ASSERT_TRUE(Server().Spool_Formato_Posta());
  const auto& g = Server().Stato().Gruppi;
  EXPECT_EQ(g[1].Numero(), 2);
  // Starts accumulate field widths: 1, 1+30 = 31, 31+10 = 41, so the group length is 41-1 = 40.
  EXPECT_EQ(g[1].Inizi, (std::vector<int32_t>{1, 31, 41}));
  EXPECT_EQ(g[1].Lunghezza(), 40);
  EXPECT_EQ(g[2].Numero(), 0);
  EXPECT_EQ(g[3].Lunghezza(), 50);
  // A mail constant is padded to 60, not to the 20 used for format keys.
  EXPECT_EQ(g[3].Campi[0].Costante, Testo_Largo("mail@example.com", 60));
  // Group 5 takes no mail field even though it has a row; the XML load below gives it one.
  EXPECT_EQ(g[5].Numero(), 0);
  EXPECT_EQ(Ricevute()[0], F_Atteso('S', "E"));

  // Loading the XML definitions replaces every mail group. Group 1 ends up with only the field
  // from the Nome row, and group 5 with the IGNOTO row.
  Host(Risposta('0', Riga_XML('5', "IGNOTO", 2, 1, 5, 'A', 'R')) +
       Risposta('0', Riga_XML('6', "Cliente", 3, 120, 1000, 'A', 'Z')) +
       Risposta('0', Riga_XML('1', "Nome", 1, 1, 8, 'N', ' ')) + Fine_Lista());
  ASSERT_TRUE(Server().Spool_Formato_XML());
  EXPECT_EQ(g[1].Numero(), 1);  // the mail groups went
  EXPECT_EQ(g[1].Campi[0].Nome, "");
  EXPECT_EQ(g[5].Numero(), 1);
  EXPECT_EQ(g[6].Campi[0].Nome, "Cliente");
  EXPECT_EQ(g[6].Campi[0].Colonna, 120);
  EXPECT_EQ(g[6].Campi[0].Lunghezza, 1000);
  EXPECT_EQ(g[6].Campi[0].Compattazione, "Z");
  EXPECT_EQ(Ricevute()[0], F_Atteso('S', "M"));

  // A broken XML reply.
  trasporto_.Imposta_Attese(Attese_Rete{150, 50, 1000});
  // With the short waits the broken XML reply fails the load, and the log names the M request.
  Host(Risposta_Lunga('0', 84, std::string(20, '\x40')));
  EXPECT_FALSE(Server().Spool_Formato_XML());
  EXPECT_NE(Log_Spool().find(" \r\n07/03/2026 09:00:00 - [Spool_Formato_XML] Errore Sock_Read {M}(2)\r\n"),
            std::string::npos);
}

TEST_F(Strada, MailDefinitionsOnlyWhenAskedFor) {
  Avvia();
  struct Caso {
    const char *salva, *consegna;
    const char* attesa;  // the request after F, or "D"
  } casi[] = {{"*", "P", "E"}, {"*", "X", "M"}, {"N", "P", "D"}, {"N", "X", "D"}, {"S", " ", "D"}};
  Host(P_Ok());
  for (const auto& c : casi) {
    Attributi_Test r;
    r.A(638, c.salva, 1).A(640, c.consegna, 1);
    std::string risposte = Risposta('0', r.Dati()) + Fine_Lista();
    // A second end-of-list answers the extra E or M request.
    if (std::string(c.attesa) != "D") risposte += Fine_Lista();
    Host(risposte + Ok());
    orologio_.Avanza(1000);
    Server().Spool_Get();
    auto ricevute = Ricevute();
    if (!ricevute.empty() && ricevute[0] == "P00000") ricevute.erase(ricevute.begin());
    ASSERT_GE(ricevute.size(), 3u) << c.salva << c.consegna;
    // After P is dropped the records are S, F, then the one that shows the path taken.
    EXPECT_EQ(ricevute[2].substr(0, 1), c.attesa) << c.salva << c.consegna;
  }
}

TEST_F(Strada, PrintDataIsLaidOutAndRenderedPerCopy) {
  Avvia();
  Scs s;
  s.Testo("Pagina uno").NL().Testo("{CP=2}").FF().Testo("Pagina due").FF();
  Attributi_Test r;
  // Field 139 carries the 29 bytes of print data and field 131 two pages; spool number 55 appears
  // in the done record.
  r.B(139, static_cast<int32_t>(s.Lunghezza())).B(131, 2).B(127, 2).A(827, "7", 1).B(143, 55);
  r.S(819, 1728, 4).S(823, 2292, 4);
  const std::string dati(s.dati.begin(), s.dati.end());
  Host(P_Ok() + Risposta('0', r.Dati()) + Fine_Lista() + Risposta('0', dati) + Ok());
  pannello_.Visualizza_Imposta(true);
  std::vector<std::string> visti;
  fasi_.Visore_Carica = [&](const std::string& f) { visti.push_back(f); };
  // (the server was built before the viewer was set: build it again)
  server_ = std::make_unique<Spool_Server>(base_, trasporto_, *host_, pannello_, Pump{}, fasi_);
  EXPECT_TRUE(Server().Spool_Get());
  auto ricevute = Ricevute();
  ASSERT_EQ(ricevute.size(), 5u);
  // The single G request fetches the print data.
  EXPECT_EQ(ricevute[3], "G000100000000000");
  EXPECT_EQ(ricevute[4], "D0002500003000000055SAVE      X");
  // Two pages, two copies each: the copy selector makes every page copy-dependent.
  ASSERT_EQ(img_.chiamate.size(), 4u);
  const std::string tmps = base_.Percorso_Tmp;
  // Calls go page by page, every copy of a page before the next page. Names read I_<copy>_<page>,
  // so call 1 is copy 2 of page 1 and call 2 is copy 1 of page 2.
  EXPECT_EQ(img_.chiamate[0].Out_File, tmps + "00003_I_00001_00001.PNG");
  EXPECT_EQ(img_.chiamate[1].Out_File, tmps + "00003_I_00002_00001.PNG");
  EXPECT_EQ(img_.chiamate[3].Out_File, tmps + "00003_I_00002_00002.PNG");
  EXPECT_EQ(img_.chiamate[2].Txt_File, tmps + "00003_S_00002.TXT");
  EXPECT_EQ(img_.chiamate[2].Cmd_File, tmps + "00003_C_00002.TXT");
  EXPECT_EQ(img_.chiamate[1].Cmd_CPY, 2);
  // inizializza is set for both copies of the first page and cleared from page 2 on.
  EXPECT_TRUE(img_.chiamate[1].inizializza);
  EXPECT_FALSE(img_.chiamate[2].inizializza);
  // The {CP=2} tag leaves the page text, which keeps an empty line in its place, and goes to that
  // page's command file.
  EXPECT_EQ(File_Leggi(tmps + "00003_S_00001.TXT"), "Pagina uno\r\n\r\n");
  EXPECT_EQ(File_Leggi(tmps + "00003_C_00001.TXT"), "{CP=2}\r\n");
  // Only the first image goes to the viewer.
  EXPECT_EQ(visti, std::vector<std::string>{tmps + "00003_I_00001_00001.PNG"});
  EXPECT_EQ(Server().Immagine_Visualizza(), tmps + "00003_I_00001_00001.PNG");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Immagini), " 2 / 2");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Dati), " 29 / 29");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stato), "Ok");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Pagine), " 2 / 2");
  // The page total is also stored in the settings file, under Progressivi.
  EXPECT_EQ(Profilo_Leggi(base_.File_INI, "Progressivi", "Pagine"), "2");

  // The next spool file starts by removing these page files.
  Host(Risposta('0', Attributi_Test().Dati()) + Fine_Lista() + Ok());
  Server().Spool_Get();
  for (const auto& f : Nomi(base_.Percorso_Tmp)) ADD_FAILURE() << "left: " << f;
}

TEST_F(Strada, RenderingDriverCopiesRangeAndFailures) {
  Avvia();
  // Each run prepares image type "5" with the given copies, range, overlays per copy number, pages
  // opened and copy-dependent flag, clears the status line and runs Spool_Immagini alone.
  auto corsa = [&](int32_t copie, std::initializer_list<std::pair<int, const char*>> sovrapposte, bool dipendente,
                   int32_t prima, int32_t ultima, int32_t aperte) {
    img_.chiamate.clear();
    Spool_Server& s = Server();
    Attributi_Spool a;
    a.Copie = copie;
    a.Tipo_Immagine = "5";
    a.Prima_Pagina = prima;
    a.Ultima_Pagina = ultima;
    for (auto [k, f] : sovrapposte) (k == 2 ? a.Im2_File_2 : k == 3 ? a.Im2_File_3 : a.Im2_File_5) = f;
    s.Spool_Prepara(a, aperte, dipendente);
    pannello_.Valore_Imposta(Pannello::Riga_Stato, "");
    s.Spool_Immagini();
  };
  const std::string lgo = base_.Percorso_Lgo;
  // With no overlay and no copy selector every copy is the same image, so three copies give one
  // call and Copie_Immagini 1.
  corsa(3, {}, false, 1, 1, 1);
  EXPECT_EQ(img_.chiamate.size(), 1u);
  EXPECT_EQ(Server().Stato().Copie_Immagini, 1);

  // An overlay for copy 2 makes the copies differ, so each gets its own image. File 2 covers copy
  // 2 only, and without a selector Cmd_CPY stays 0.
  corsa(3, {{2, "OVL2.BMP"}}, false, 1, 1, 1);
  ASSERT_EQ(img_.chiamate.size(), 3u);
  EXPECT_EQ(img_.chiamate[0].Im2_File, "");
  EXPECT_EQ(img_.chiamate[1].Im2_File, lgo + "OVL2.BMP");
  EXPECT_EQ(img_.chiamate[2].Im2_File, "");  // no overlay for copy 3
  EXPECT_EQ(img_.chiamate[2].Cmd_CPY, 0);

  // File 5 covers copy 5 and every copy after it: indices 4 and 6 are copies 5 and 7.
  corsa(7, {{5, "OVL5.BMP"}}, false, 1, 1, 1);
  ASSERT_EQ(img_.chiamate.size(), 7u);
  EXPECT_EQ(img_.chiamate[4].Im2_File, lgo + "OVL5.BMP");
  EXPECT_EQ(img_.chiamate[6].Im2_File, lgo + "OVL5.BMP");

  corsa(0, {}, true, 1, 1, 1);  // no copies asked, a copy selector: one copy
  ASSERT_EQ(img_.chiamate.size(), 1u);
  EXPECT_EQ(img_.chiamate[0].Cmd_CPY, 1);

  // Pages 3 to 5 give three calls. Type 5 gives .JPG, the last name part is the page number, and
  // inizializza is set only on the range's first page.
  corsa(1, {}, false, 3, 5, 8);  // pages 3 to 5 of 8
  ASSERT_EQ(img_.chiamate.size(), 3u);
  EXPECT_EQ(img_.chiamate[0].Txt_File, base_.Percorso_Tmp + "00003_S_00003.TXT");
  EXPECT_EQ(img_.chiamate[2].Out_File, base_.Percorso_Tmp + "00003_I_00001_00005.JPG");
  EXPECT_TRUE(img_.chiamate[0].inizializza);
  EXPECT_FALSE(img_.chiamate[1].inizializza);
  EXPECT_EQ(Server().Stato().Pagine.Pagine_Aperte, 3);

  // The range 2 to 9 with 4 pages opened is lowered to 2 to 4: three calls.
  corsa(1, {}, false, 2, 9, 4);  // the range is lowered to the pages opened
  EXPECT_EQ(img_.chiamate.size(), 3u);
  EXPECT_EQ(Server().Stato().Pagine.Pagine_Aperte, 3);

  // A failing page does not stop the run; the first message stays.
  img_.fallisce = "_00002.";
  img_.messaggio = "Errore nel salvataggio";
  corsa(1, {}, false, 1, 3, 3);
  EXPECT_EQ(img_.chiamate.size(), 3u);
  EXPECT_TRUE(Server().Stato().Errore_Spool);
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stato), "Errore nel salvataggio");
  img_.fallisce.clear();

  // Type codes "0" and "A" map to TIF, "4" to BMP, "6" to JPG and "9" to PNG; "B" maps to no
  // extension.
  EXPECT_EQ(Estensione_Tipo("0"), ".TIF");
  EXPECT_EQ(Estensione_Tipo("A"), ".TIF");
  EXPECT_EQ(Estensione_Tipo("4"), ".BMP");
  EXPECT_EQ(Estensione_Tipo("6"), ".JPG");
  EXPECT_EQ(Estensione_Tipo("9"), ".PNG");
  EXPECT_EQ(Estensione_Tipo("B"), "");
}

// The range arithmetic holds at the ends of the number range.
TEST_F(Strada, ExtremePageRangesStayDefined) {
  Avvia();
  struct Caso {
    int32_t prima, ultima, aperte;
    size_t immagini;
  } casi[] = {
      {INT32_MAX, INT32_MIN, 3, 0},
      {INT32_MAX, INT32_MAX, INT32_MAX, 1},  // the last page there can be
  };
  // First case: from INT32_MAX down to INT32_MIN is empty even once the last page is lowered to 3,
  // so nothing is made. Second case: the single page INT32_MAX, with as many pages opened, gives
  // exactly one image without stepping past the end of the range.
  for (const auto& c : casi) {
    img_.chiamate.clear();
    Attributi_Spool a;
    a.Prima_Pagina = c.prima;
    a.Ultima_Pagina = c.ultima;
    Server().Spool_Prepara(a, c.aperte);
    Server().Spool_Immagini();
    EXPECT_EQ(img_.chiamate.size(), c.immagini) << c.prima << " " << c.ultima;
    EXPECT_EQ(Server().Stato().Pagine.Pagine_Aperte, static_cast<int32_t>(c.immagini));
  }
}

// CR and LF in the user data never split the log table's row.
TEST_F(Strada, LineBreaksInTextFieldsStayOnTheirLogRow) {
  Avvia(true);
  Attributi_Test r;
  // Field 71, width 10, carries CR and LF in the middle.
  r.A(71, "AB\r\nCD", 10).B(131, 0);
  Host(P_Ok() + Risposta('0', r.Dati()) + Fine_Lista() + Ok());
  ASSERT_TRUE(Server().Spool_Get());
  const std::string log = Log_Spool();
  // Each of CR and LF becomes one space, so "AB\r\nCD" is logged as "AB  CD".
  EXPECT_NE(log.find(" AB  CD "), std::string::npos) << log;
  EXPECT_EQ(log.find("\nCD"), std::string::npos) << log;
}

TEST_F(Strada, MissingOutputStageFailsTheSpoolFile) {
  Avvia();
  // The archive switch is on, but fasi_ has no Archivia stage, so the spool file fails with the
  // unavailable message.
  pannello_.Interruttore_Imposta(Pannello::Riga_Archivia, true);
  Attributi_Test r;
  r.A(245, "S", 1).B(131, 0);
  Host(P_Ok() + Risposta('0', r.Dati()) + Fine_Lista() + Ok());
  EXPECT_TRUE(Server().Spool_Get());
  EXPECT_EQ(Ricevute().back().substr(20, 10), "*ERR      ");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stato), "Archiviazione non disponibile");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stampa), " - ");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Salva), " - ");
}

// A stage that records what its context shows it and may fail.
class Fase_Registrata : public Fase_Uscita {
 public:
  // Keeps the base to read its temporary folder and the panel to write on, both held by reference
  // for the stage's life.
  Fase_Registrata(const Server_Base& base, Pannello& quadro) : base_(base), quadro_(quadro) {}
  // Records the spool number, the raw attribute record and the temporary folder, and marks the
  // panel. It returns true either way; a set errore reaches the outcome only through
  // strada.Errore.
  bool Esegui(const Stato_Spool& stato, const Strada_Fase& strada) override {
    numero = stato.Attributi.Numero_Spool;
    const auto record = stato.Record_Attributi();
    grezzo.assign(record.begin(), record.end());
    cartella = base_.Percorso_Tmp;
    quadro_.Valore_Imposta(Pannello::Riga_Archivia, " fatto");
    if (!errore.empty()) strada.Errore(errore);
    return true;
  }
  // Overwritten on each run; the test sets errore before each spool file.
  int32_t numero = 0;
  std::string grezzo, cartella, errore;

 private:
  const Server_Base& base_;
  Pannello& quadro_;
};

TEST_F(Strada, OutputStageWorksThroughItsContext) {
  Avvia();
  pannello_.Interruttore_Imposta(Pannello::Riga_Archivia, true);
  Fase_Registrata archivia(base_, pannello_);
  fasi_.Archivia = &archivia;
  // Rebuilt because the server takes its stages when it is constructed.
  server_ = std::make_unique<Spool_Server>(base_, trasporto_, *host_, pannello_, Pump{}, fasi_);
  struct Caso {
    const char* grezzo;  // field 621
    std::string errore;
    bool visto;          // the stage sees the raw record
    std::string esito;   // in the done record
  } casi[] = {
      {"T", "", true, "SAVE      "},
      {"N", "", false, "SAVE      "},
      {"T", "Archiviazione fallita", true, "*ERR      "},
  };
  int32_t n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.grezzo + c.errore);
    archivia.errore = c.errore;
    pannello_.Valore_Imposta(Pannello::Riga_Stato, "");
    Attributi_Test r;
    // Each case gets its own spool number, 1 to 3, which the stage must see.
    r.A(245, "S", 1).A(621, c.grezzo, 1).B(143, ++n);
    // The clock is not advanced, so the keep-alive is due only in the first case.
    Host((n == 1 ? P_Ok() : "") + Risposta('0', r.Dati()) + Fine_Lista() + Ok());
    EXPECT_TRUE(Server().Spool_Get());
    EXPECT_EQ(archivia.numero, n);
    // Field 621 "T" passes the raw record to the stage; "N" passes an empty one.
    EXPECT_EQ(archivia.grezzo, c.visto ? r.Dati() : "");
    EXPECT_EQ(archivia.cartella, base_.Percorso_Tmp);
    EXPECT_EQ(pannello_.Valore(Pannello::Riga_Archivia), " fatto");
    EXPECT_EQ(Ricevute().back().substr(20, 10), c.esito);
    // The stage's error replaces Ok on the status line, and the outcome becomes *ERR.
    EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stato), c.errore.empty() ? "Ok" : c.errore);
  }
}

TEST_F(Strada, LogTableBackupAndTotalsOverTwoSpoolFiles) {
  Avvia(true, true);
  Server().Stampe_Avvio_Imposta(2000000001);  // both counters since start reset before the count
  Scs s;
  s.Testo("Riga").FF();
  const std::string dati(s.dati.begin(), s.dati.end());
  for (int n = 1; n <= 2; ++n) {
    Attributi_Test r;
    // One page per spool file, so each copies one S and one C file.
    r.B(139, static_cast<int32_t>(dati.size())).B(131, 1).B(143, n).A(827, "7", 1);
    Host((n == 1 ? P_Ok() : "") + Risposta('0', r.Dati()) + Fine_Lista() + Risposta('0', dati) + Ok());
    ASSERT_TRUE(Server().Spool_Get()) << n;
  }
  const std::string log = Log_Spool();
  auto conta = [&](const std::string& t) {
    size_t n = 0;
    for (size_t p = log.find(t); p != std::string::npos; p = log.find(t, p + 1)) ++n;
    return n;
  };
  // Over two spool files the header and ruler are written once, with one row per spool file.
  EXPECT_EQ(conta("NRR        File Spool "), 1u);
  EXPECT_EQ(conta(" - ========== ========== "), 1u);
  EXPECT_EQ(conta(" - 1          QPRINT     "), 1u);
  EXPECT_EQ(conta(" - 2          QPRINT     "), 1u);
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stampe), " 2 / 2");
  // Two copies advance the backup index from empty to 2.
  EXPECT_EQ(Profilo_Leggi(base_.File_INI, "Backup", "Indice"), "2");
  EXPECT_EQ(Nomi(base_.Percorso_Backup),
            (std::vector<std::string>{"000000001_00003_C_00001.TXT", "000000001_00003_S_00001.TXT",
                                      "000000002_00003_C_00001.TXT", "000000002_00003_S_00001.TXT"}));
}

TEST_F(Strada, BackupNumbersAdvanceAndWrap) {
  Avvia();
  // A page file of slot 00003 and one of slot 00004; only the slot 00003 file is ever copied.
  File_Scrivi(base_.Percorso_Tmp + "00003_S_00001.TXT", "x");
  File_Scrivi(base_.Percorso_Tmp + "00004_S_00001.TXT", "another slot");
  struct Caso {
    const char* indice;
    const char* prefisso;
  } casi[] = {{"", "000000001_"}, {"abc", "000000001_"}, {"41", "000000042_"},
              {"999999999", "1000000000_"}, {"1000000000", "000000001_"}};
  for (const auto& c : casi) {
    std::filesystem::remove_all(base_.Percorso_Backup);
    std::filesystem::create_directories(base_.Percorso_Backup);
    Profilo_Scrivi(base_.File_INI, "Backup", "Indice", c.indice);
    Backup_Copia(base_);
    EXPECT_EQ(Nomi(base_.Percorso_Backup), std::vector<std::string>{std::string(c.prefisso) + "00003_S_00001.TXT"})
        << c.indice;
  }
  // Files left under the new number go first; another number that merely
  // begins with the same digits stays.
  Profilo_Scrivi(base_.File_INI, "Backup", "Indice", "99999999");
  // The new number 100000000 removes its own leftover file. The file starting 1000000000_ differs
  // at the tenth character, so it is kept: matching includes the underscore.
  File_Scrivi(base_.Percorso_Backup + "100000000_old.TXT", "old");
  File_Scrivi(base_.Percorso_Backup + "1000000000_keep.TXT", "keep");
  Backup_Copia(base_);
  EXPECT_FALSE(std::filesystem::exists(base_.Percorso_Backup + "100000000_old.TXT"));
  EXPECT_TRUE(std::filesystem::exists(base_.Percorso_Backup + "1000000000_keep.TXT"));
  EXPECT_TRUE(std::filesystem::exists(base_.Percorso_Backup + "100000000_00003_S_00001.TXT"));

  // No page files: nothing copied, the number still advances.
  std::filesystem::remove(base_.Percorso_Tmp + "00003_S_00001.TXT");
  // With no page file nothing is copied, yet 100000000 still advances to 100000001.
  Backup_Copia(base_);
  EXPECT_EQ(Profilo_Leggi(base_.File_INI, "Backup", "Indice"), "100000001");

  // Folders far longer than one read of their listing: every file left
  // under the number goes, as it is met, and every page file comes.
  Profilo_Scrivi(base_.File_INI, "Backup", "Indice", "6");
  constexpr int kFile = 3000;
  for (int i = 1; i <= kFile; ++i) {
    const std::string n = Format(i, "00000");
    File_Scrivi(base_.Percorso_Backup + "000000007_00003_S_" + n + ".OLD", "old");
    File_Scrivi(base_.Percorso_Tmp + "00003_S_" + n + ".TXT", n);
  }
  Backup_Copia(base_);
  int vecchi = 0, copiati = 0;
  for (const auto& n : Nomi(base_.Percorso_Backup)) {
    vecchi += n.ends_with(".OLD");
    copiati += n.starts_with("000000007_00003_S_");
  }
  EXPECT_EQ(vecchi, 0);
  EXPECT_EQ(copiati, kFile);
  EXPECT_EQ(File_Leggi(base_.Percorso_Backup + "000000007_00003_S_02999.TXT"), "02999");
  EXPECT_FALSE(std::filesystem::exists(base_.Percorso_Backup + "000000007_00004_S_00001.TXT"));
}

TEST(Log_Tabella, ColumnsOfTheTable) {
  // Column widths are 10, 10 and 32, each followed by a space: 55 characters.
  EXPECT_EQ(Log_Titolo().substr(0, 55), "NRR        File Spool Lavoro                           ");
  EXPECT_EQ(Log_Righello().substr(0, 55), std::string(10, '=') + " " + std::string(10, '=') + " " +
                                              std::string(32, '=') + " ");
  EXPECT_EQ(Log_Titolo().size(), 404u);
  EXPECT_EQ(Log_Righello().size(), 404u);
  Pannello p;
  p.Valore_Imposta(Pannello::Riga_Lavoro, " ABCDEFGHIJ");
  p.Valore_Imposta(Pannello::Riga_Utente, " KLMNOPQRST");
  p.Valore_Imposta(Pannello::Riga_Job, " 123456");
  p.Valore_Imposta(Pannello::Riga_Stato, "Ok");
  const std::string v = Log_Valori(p);
  EXPECT_EQ(v.size(), 404u);
  // Offset 22 is 10+1+10+1. Job, user and job number lose their leading space and are joined with
  // '/', padded to 33.
  EXPECT_EQ(v.substr(22, 33), "ABCDEFGHIJ/KLMNOPQRST/123456     ");
  // The status takes the last 61 characters: 343 + 61 = 404.
  EXPECT_EQ(v.substr(343, 61), Testo_Largo("Ok", 61));
  p.Valore_Imposta(Pannello::Riga_Lavoro, " ABCDEFGHIJKLMNOPQRST");
  // 20 + 1 + 10 + 1 leaves one character for the job number: 33.
  EXPECT_EQ(Log_Valori(p).substr(22, 33), "ABCDEFGHIJKLMNOPQRST/KLMNOPQRST/1");  // cut at 33
}

TEST_F(Strada, TotalsFromTheSettingsFile) {
  Avvia();
  Profilo_Scrivi(base_.File_INI, "Progressivi", "Stampe", "1234567");
  // "abc" reads as 0. 1234567 is shown with dots every three digits, and the counts since start
  // begin at 0.
  Profilo_Scrivi(base_.File_INI, "Progressivi", "Pagine", "abc");
  Server().Progressivi_Carica();
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Stampe), " 0 / 1.234.567");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Pagine), " 0 / 0");
}

// A backup copy cut short, by a stop request before each step or a crash
// amid a file, is finished whole by Backup_Riprendi: the files left under its
// number go if that step was cut short, then every page file comes, a copy
// cut short within a file again. The copy under way is noted in the backup
// folder until it is finished.
TEST_F(Strada, BackupCopyCutShortIsFinishedWhole) {
  Avvia();
  constexpr int kFile = 3000;
  for (int i = 1; i <= kFile; ++i) {
    const std::string n = Format(i, "00000");
    File_Scrivi(base_.Percorso_Backup + "000000007_00003_S_" + n + ".OLD", "old");
    File_Scrivi(base_.Percorso_Tmp + "00003_S_" + n + ".TXT", "pagina " + n);
  }
  const std::string nota = base_.Percorso_Backup + "Copia_In_Corso.TXT";
  // Counts stale files and copies under the number, and checks each copy's text against the page
  // number in its name. For example "000000007_00003_S_00042.TXT" gives substr(size-9, 5) =
  // "00042".
  auto copiati = [&](const char* numero) {
    int vecchi = 0, copie = 0;
    for (const auto& n : Nomi(base_.Percorso_Backup)) {
      vecchi += n.ends_with(".OLD");
      if (n.starts_with(numero) && n.ends_with(".TXT")) {
        ++copie;
        EXPECT_EQ(File_Leggi(base_.Percorso_Backup + n), "pagina " + n.substr(n.size() - 9, 5)) << n;
      }
    }
    return std::make_pair(vecchi, copie);
  };
  // Cut short while the files left under number 7 go.
  Profilo_Scrivi(base_.File_INI, "Backup", "Indice", "6");
  int chieste = 0;
  // The stop is granted at its second ask, during removal of the stale files. The note gives the
  // number, the slot prefix and the step under way.
  EXPECT_FALSE(Backup_Copia(base_, [&] { return ++chieste >= 2; }));
  EXPECT_EQ(File_Leggi(nota), "7 00003_ pulizia\r\n");
  EXPECT_GT(copiati("000000007_").first, 0);
  // Reads the note, finishes the removal and the whole copy, then deletes the note.
  EXPECT_TRUE(Backup_Riprendi(base_));
  EXPECT_FALSE(std::filesystem::exists(nota));
  EXPECT_EQ(copiati("000000007_"), std::make_pair(0, kFile));

  // Cut short while the page files are copied, one copy left cut within the
  // file (as by a crash), and stopped again when taken up.
  EXPECT_FALSE(Backup_Copia(base_, [&] { return File_Leggi(nota).find("copia") != std::string::npos; }));
  EXPECT_EQ(File_Leggi(nota), "8 00003_ copia\r\n");
  const int fatte = copiati("000000008_").second;
  EXPECT_GT(fatte, 0);
  EXPECT_LT(fatte, kFile);
  // Overwrites one finished copy, as a crash amid a file would; resuming must copy that file
  // again.
  for (const auto& n : Nomi(base_.Percorso_Backup))
    if (n.starts_with("000000008_")) {
      File_Scrivi(base_.Percorso_Backup + n, "pag");
      break;
    }
  // A stop during resumption returns false; the next call without one finishes the copy.
  EXPECT_FALSE(Backup_Riprendi(base_, [] { return true; }));
  EXPECT_TRUE(Backup_Riprendi(base_));
  EXPECT_FALSE(std::filesystem::exists(nota));
  EXPECT_EQ(copiati("000000008_"), std::make_pair(0, kFile));
  // The index moved once, to 8, for that copy; resuming does not advance it again.
  EXPECT_EQ(Profilo_Leggi(base_.File_INI, "Backup", "Indice"), "8");
  const std::string log = Log();
  EXPECT_NE(log.find("[Backup] Arresto richiesto: la copia 000000007 resta da completare al prossimo avvio"),
            std::string::npos);
  EXPECT_NE(log.find("[Backup] Ripresa della copia 000000008 interrotta"), std::string::npos);

  // Nothing under way: nothing to do. A note that cannot be read is logged and dropped.
  EXPECT_TRUE(Backup_Riprendi(base_));
  // A note whose number cannot be read is logged and deleted, and resumption returns true.
  File_Scrivi(nota, "x 00003_ copia\r\n");
  EXPECT_TRUE(Backup_Riprendi(base_));
  EXPECT_FALSE(std::filesystem::exists(nota));
  EXPECT_NE(Log().find("[Backup] Contenuto non valido, ignorato: " + nota), std::string::npos);
}

// Once its done record is sent a spool file is done: a stop request ends its
// backup copy there and abandons nothing. The next spool file finishes that
// copy before it removes the page files it copies; a stop request while it
// finishes it or removes them abandons that spool file (no done record), and
// the removal goes on when it is taken again. No page file is lost.
TEST_F(Strada, StopAroundTheSpoolFileLosesNoPageFile) {
  Avvia(false, true);
  // Page files of another slot: a folder long enough for the stop request
  // to be asked as it is walked.
  for (int i = 0; i < 2 * kLavoro_Fra_Arresti; ++i)
    File_Scrivi(base_.Percorso_Tmp + "00009_S_" + Format(i, "00000") + ".TXT", "altro");
  Scs s;
  // Each of the 300 pages leaves an S and a C file: 600 in all.
  for (int p = 1; p <= 300; ++p) s.Testo("PAGINA " + std::to_string(p)).NL().FF();
  const std::string dati(s.dati.begin(), s.dati.end());
  auto attributi = [&](int numero) {
    Attributi_Test r;
    r.B(139, static_cast<int32_t>(dati.size())).B(131, 300).B(143, numero).A(827, "7", 1);
    return Risposta('0', r.Dati());
  };
  const std::string nota = base_.Percorso_Backup + "Copia_In_Corso.TXT";
  auto pagine = [&] {
    std::map<std::string, std::string> r;
    for (const auto& n : Nomi(base_.Percorso_Tmp))
      if (n.starts_with("00003_")) r[n] = File_Leggi(base_.Percorso_Tmp + n);
    return r;
  };
  auto copie = [&](const std::string& numero) {
    std::map<std::string, std::string> r;
    for (const auto& n : Nomi(base_.Percorso_Backup))
      if (n.starts_with(numero)) r[n.substr(numero.size())] = File_Leggi(base_.Percorso_Backup + n);
    return r;
  };

  // Spool file 1: the stop comes once its backup copy has begun.
  Host(P_Ok() + attributi(1) + Fine_Lista() + Risposta('0', dati) + Ok());
  // The stop is granted once the note exists, that is once the backup copy has begun. The done
  // record is already sent, so the spool file is done, not abandoned.
  Server().Arresto_Imposta([&] { return std::filesystem::exists(nota); });
  EXPECT_TRUE(Server().Spool_Get());
  EXPECT_FALSE(Server().Abbandonato());
  const auto prime = pagine();
  ASSERT_EQ(prime.size(), 600u) << Log();
  EXPECT_LT(copie("000000001_").size(), prime.size());
  EXPECT_NE(Log().find("[Backup] Arresto richiesto: la copia 000000001 resta da completare"), std::string::npos);
  EXPECT_EQ(Log().find("abbandonato"), std::string::npos);
  EXPECT_EQ(Ricevute().back().substr(0, 6), "D00025");

  // Spool file 2, stopped while the copy is finished, then while its page
  // files go: abandoned both times, its page files and the copy kept.
  Host(attributi(2));
  // Stopped while finishing copy 1: abandoned, the note kept, the page files untouched.
  Server().Arresto_Imposta([] { return true; });
  EXPECT_FALSE(Server().Spool_Get());
  EXPECT_TRUE(Server().Abbandonato());
  EXPECT_TRUE(std::filesystem::exists(nota));
  EXPECT_EQ(pagine(), prime);
  Host(attributi(2));
  // Stopped once the note is gone: copy 1 is finished whole, then removal of the page files is cut
  // short.
  Server().Arresto_Imposta([&] { return !std::filesystem::exists(nota); });
  EXPECT_FALSE(Server().Spool_Get());
  EXPECT_TRUE(Server().Abbandonato());
  EXPECT_EQ(copie("000000001_"), prime);
  EXPECT_LT(pagine().size(), prime.size());
  for (const auto& r : Ricevute()) EXPECT_NE(r.substr(0, 1), "D") << r;

  // Taken again without a stop: done, its own page files and copy.
  Server().Arresto_Imposta({});
  // Taken again without a stop: removal ends, pages are remade from the same data and copied under
  // number 2.
  Host(attributi(2) + Fine_Lista() + Risposta('0', dati) + Ok());
  EXPECT_TRUE(Server().Spool_Get());
  EXPECT_EQ(Ricevute().back().substr(0, 6), "D00025");
  EXPECT_EQ(pagine(), prime);  // the same print data
  EXPECT_EQ(copie("000000002_"), prime);
  EXPECT_EQ(copie("000000001_"), prime);
  EXPECT_FALSE(std::filesystem::exists(nota));
  // Only slot 00003 files are removed and remade; the other slot's files all remain.
  EXPECT_EQ(Nomi(base_.Percorso_Tmp).size(), prime.size() + 2 * kLavoro_Fra_Arresti);
}
