// The spool road against a stand-in host that misbehaves or sends values no
// spool file can have: short blocks, impossible sizes and ranges, huge copy
// counts, spool numbers the done record cannot carry, spool files that fail
// again and again, control characters in text fields, a stop request in the
// middle of the work and in the middle of one long page.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>

#include "qod/basic.h"
#include "qod/host_simulato.h"
#include "qod/imagegen/qod_img.h"
#include "qod/imagegen/striscia_font.h"
#include "qod/imaging/file.h"
#include "qod/profile.h"
#include "strada_test.h"

using namespace qod;
using namespace qod::test;
using namespace qod::prova;
using qod::prova::Host_Simulato;

namespace {

// Two pages with every kind of control that takes more than one byte, so
// that short blocks cut each of them somewhere.
Scs Dati_Due_Pagine() {
  Scs s;
  s.SLD(6).Testo("PRIMA RIGA").NL().AHPP(5).Testo("RIENTRO").NL();
  s.Controllo(0xD1, {0x01, 0x02, 0x03}).AVPP(5).Testo("RIGA CINQUE").RVPP(12).Testo("DOPO").FF();
  s.Testo("SECONDA PAGINA").RHPP(3).Testo("X").NL().FF();
  return s;
}

class Strada_Robusta : public ::testing::Test {
 public:
  // One spool file in the queue (`attributi` as attributi.txt lines, the
  // print data as raw SCS), the stand-in started with `argomenti`, the
  // server's folder prepared and its connection opened.
  void Avvia(const std::string& attributi, const Scs& dati, std::vector<std::string> argomenti = {}) {
    coda_ = dir_.Dir() / "coda";
    fatti_ = dir_.Dir() / "fatti";
    std::filesystem::create_directories(coda_ / "0001_A");
    File_Scrivi(coda_ / "0001_A" / "attributi.txt", attributi);
    File_Scrivi(coda_ / "0001_A" / "dati.scs", std::string(dati.dati.begin(), dati.dati.end()));
    argomenti.insert(argomenti.begin(), {"--dictionary", Host_Simulato::Dizionario_Predefinito(), "--ftp-port", "-1",
                                         "--spool-queue", coda_.string(), "--spool-done", fatti_.string()});
    host_ = std::make_unique<Host_Simulato>(argomenti);
    ASSERT_TRUE(host_->Avvia()) << host_->Uscita();
    programma_ = dir_.Dir() / "Qod_S";
    ASSERT_TRUE(host_->Programma_Prepara(programma_, 3, "qsys", "pw"));
    Profilo_Scrivi((programma_ / "Qod_S.INI").string(), "Generale", "Log", "S");
    ASSERT_TRUE(base_.Base_Inizializza(programma_.string(), ""));
    ASSERT_TRUE(conn_.Host_Collega());
    fasi_.Immagini = &generatore_;
    server_ = std::make_unique<Spool_Server>(base_, trasporto_, conn_, pannello_, Pump{}, fasi_);
  }

  // The texts of the records with letter `l` the host received.
  std::vector<std::string> Record(char l) const { return host_->Richieste(l); }
  std::string Log() const { return File_Leggi(base_.File_LOG); }
  static size_t Conta(const std::string& testo, const std::string& cosa) {
    size_t n = 0;
    for (size_t p = testo.find(cosa); p != std::string::npos; p = testo.find(cosa, p + 1)) ++n;
    return n;
  }

  Cartella_Prova dir_;
  std::filesystem::path coda_, fatti_, programma_;
  std::unique_ptr<Host_Simulato> host_;
  FakeClock orologio_{DateTime::Da(2026, 3, 7, 9, 0, 0)};
  RecordingMessageSink messaggi_;
  NoPrinters stampanti_;
  Server_Base base_{orologio_, messaggi_, stampanti_};
  Trasporto trasporto_{Attese_Rete{3000, 100, 3000}};
  Connessione_Host conn_{base_, base_, trasporto_};
  Pannello pannello_;
  Qod_IMG_Finto img_;
  Generatore_Qod_IMG<Qod_IMG_Finto> generatore_{img_};
  Fasi_Spool fasi_;
  std::unique_ptr<Spool_Server> server_;
};

constexpr const char* kAttributi = "numero_spool = 41\nstato_salvataggio = FATTO\npagine = 2\n";

}  // namespace

// A host that sends its print data in blocks of a few bytes: every control
// cut by the end of a block is fetched again, the pages are those of whole
// blocks, and the spool file is done.
TEST(Strada_Robusta_Blocchi, ShortBlocksGiveTheSamePagesAsWholeOnes) {
  std::string attese[2];
  for (const int blocco : {8186, 1, 2, 3}) {
    struct Caso : Strada_Robusta {
      void TestBody() override {}
    } c;
    c.Avvia(kAttributi, Dati_Due_Pagine(), {"--spool-block", std::to_string(blocco)});
    ASSERT_TRUE(c.server_->Spool_Get()) << blocco << c.Log();
    EXPECT_EQ(c.Record('D').back(), "D0002500003000000041FATTO      ") << blocco;
    EXPECT_EQ(c.server_->Stato().Pagine.Pagine_Aperte, 2) << blocco;
    const std::string tmps = c.base_.Percorso_Tmp;
    const std::string pagine[2] = {File_Leggi(tmps + "00003_S_00001.TXT"), File_Leggi(tmps + "00003_S_00002.TXT")};
    for (int i = 0; i < 2; ++i) {
      if (blocco == 8186)
        attese[i] = pagine[i];
      else
        EXPECT_EQ(pagine[i], attese[i]) << blocco << " " << i;
    }
  }
  EXPECT_NE(attese[0].find("RIGA CINQUE"), std::string::npos) << attese[0];
  EXPECT_NE(attese[1].find("SECONDA PAGINA"), std::string::npos) << attese[1];
}

// Values no spool file can have fail it with a message and "*ERR"; so does a
// range of pages the print data does not hold.
TEST(Strada_Robusta_Attributi, ImpossibleValuesAndMissingPagesFailTheSpoolFile) {
  struct Caso {
    std::string attributi, messaggio;
  } casi[] = {
      {"dimensione_dati = -5\n", "Dimensione dei dati errata: -5"},
      {"pagine = -3\n", "Numero di pagine errato: -3"},
      {"prima_pagina = 5\nultima_pagina = 3\n", "Intervallo di pagine errato: da 5 a 3"},
      {"prima_pagina = 2147483647\npagine = -2147483648\n", "Numero di pagine errato: -2147483648"},
      // The print data holds two pages.
      {"pagine = 4\n", "Pagine prodotte 2 su 4"},
      {"prima_pagina = 2\nultima_pagina = 3\npagine = 3\n", "Pagine prodotte 1 su 2"},
  };
  for (const auto& k : casi) {
    struct Prova : Strada_Robusta {
      void TestBody() override {}
    } c;
    c.Avvia("numero_spool = 41\nstato_salvataggio = FATTO\n" + k.attributi, Dati_Due_Pagine());
    ASSERT_TRUE(c.server_->Spool_Get()) << k.attributi;
    EXPECT_EQ(c.Record('D').back(), "D0002500003000000041*ERR       ") << k.attributi;
    EXPECT_EQ(c.pannello_.Valore(Pannello::Riga_Stato), k.messaggio) << k.attributi;
    EXPECT_EQ(c.server_->Stampe_Totali(), 0) << k.attributi;
  }
}

// A copy count beyond what the override field can hold is taken as 9999.
TEST_F(Strada_Robusta, HugeCopyCountIsTakenAsTheLargestOne) {
  Scs s;
  s.Testo("UNA PAGINA").NL().FF();
  Avvia("numero_spool = 7\npagine = 1\ncopie = 2147483647\nim2_file_2 = OVL2.BMP\n", s);
  img_.scrivi = false;
  ASSERT_TRUE(server_->Spool_Get()) << Log();
  EXPECT_EQ(server_->Stato().Copie_Immagini, 9999);
  EXPECT_EQ(img_.chiamate.size(), 9999u);
  EXPECT_EQ(Conta(Log(), "[Spool_Get] Copie 2147483647 ridotte a 9999"), 1u) << Log();
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Copie), " 9999");
}

// A spool number the done record cannot carry leaves the spool file on the
// host, reported once however often the host offers it again.
TEST(Strada_Robusta_Numero, SpoolNumberBeyondNineDigitsIsReportedOnce) {
  for (const char* numero : {"1000000000", "-1"}) {
    struct Prova : Strada_Robusta {
      void TestBody() override {}
    } c;
    c.Avvia(std::string("numero_spool = ") + numero + "\npagine = 2\n", Dati_Due_Pagine());
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(c.server_->Spool_Get()) << numero;
      c.orologio_.Avanza(60000);
    }
    EXPECT_TRUE(c.Record('D').empty()) << numero;
    EXPECT_EQ(c.Record('G').size(), 0u) << numero;
    EXPECT_EQ(c.Conta(c.Log(), "Numero del file di spool errato: " + std::string(numero)), 2u)
        << c.Log();  // the log line and the log table row
    EXPECT_EQ(c.pannello_.Valore(Pannello::Riga_Stato), "Numero del file di spool errato: " + std::string(numero));
    EXPECT_TRUE(std::filesystem::exists(c.coda_ / "0001_A"));
  }
}

// A spool file that fails the same way again and again is taken again after
// a pause that doubles each time, and the log says so once per step.
TEST(Strada_Robusta_Ritentativi, RepeatedFailuresOfOneSpoolFileBackOff) {
  struct Caso {
    std::vector<std::string> guasto;
    std::string attributi;
  } casi[] = {
      {{"--grow-body", "G=8200"}, ""},           // a block over 8192 bytes
      {{"--close", "G=40"}, ""},                 // a reply closed in the middle of its body
      {{}, "dimensione_dati = 2147483647\n"},    // more data than the host has
  };
  for (const auto& k : casi) {
    struct Prova : Strada_Robusta {
      void TestBody() override {}
    } c;
    const std::vector<std::string> guasto = k.guasto.empty() ? std::vector<std::string>{"--"} : k.guasto;
    c.Avvia(kAttributi + k.attributi, Dati_Due_Pagine(), k.guasto);
    int tentativi = 0;
    for (int secondo = 0; secondo < 20; ++secondo) {
      if (c.trasporto_.Socket(kSlot_Host) == net::kNessuno) {
        ASSERT_TRUE(c.conn_.Host_Collega()) << guasto[0];
      }
      const size_t prima = c.Record('S').size();
      EXPECT_FALSE(c.server_->Spool_Get()) << guasto[0];
      // A spool file taken again shows on the panel; one that waits does not.
      if (c.Record('S').size() > prima && c.pannello_.Valore(Pannello::Riga_Numero) == " 41") ++tentativi;
      c.pannello_.Valore_Imposta(Pannello::Riga_Numero, "");
      c.orologio_.Avanza(1000);
    }
    // At 0 and 1 s, then after 2, 4 and 8 s: 3, 7 and 15 s.
    EXPECT_EQ(tentativi, 5) << guasto[0] << c.Log();
    const std::string log = c.Log();
    EXPECT_EQ(c.Conta(log, "non riesce da"), 4u) << guasto[0] << log;
    EXPECT_NE(log.find("Il file di spool 41 non riesce da 2 volte: nuovo tentativo fra 2 secondi"), std::string::npos)
        << log;
    EXPECT_NE(log.find("non riesce da 5 volte: nuovo tentativo fra 16 secondi"), std::string::npos) << log;
    EXPECT_TRUE(c.Record('D').empty());
  }
  // The pause doubles up to its longest and stays there.
  std::vector<int64_t> pause;
  for (int32_t n = 1; n <= 11; ++n) pause.push_back(Spool_Server::Pausa_Ritentativo_ms(n) / 1000);
  EXPECT_EQ(pause, (std::vector<int64_t>{0, 2, 4, 8, 16, 32, 64, 128, 256, 256, 256}));
  EXPECT_EQ(Spool_Server::Pausa_Ritentativo_ms(INT32_MAX), Spool_Server::kPausa_Massima_ms);
}

// A stop request abandons the spool file at its next block of print data or
// its next page image, without its done record: the host keeps it.
TEST_F(Strada_Robusta, StopRequestAbandonsTheSpoolFileAtTheNextBlockOrPage) {
  Scs s;
  for (int p = 0; p < 200; ++p) s.Testo("PAGINA").NL().FF();
  Avvia("numero_spool = 5\npagine = 200\ncopie = 3\nim2_file_2 = OVL2.BMP\n", s, {"--spool-block", "100"});
  img_.scrivi = false;

  // While rendering: after the tenth image.
  server_->Arresto_Imposta([this] { return img_.chiamate.size() >= 10; });
  EXPECT_FALSE(server_->Spool_Get());
  EXPECT_TRUE(server_->Abbandonato());
  EXPECT_EQ(img_.chiamate.size(), 10u);
  EXPECT_EQ(Record('G').size(), 16u);

  // While fetching the print data: after the fourth block.
  int blocchi = 0;
  server_->Arresto_Imposta([&] { return ++blocchi > 3; });
  EXPECT_FALSE(server_->Spool_Get());
  EXPECT_TRUE(server_->Abbandonato());
  EXPECT_EQ(Record('G').size(), 16u + 4u);

  EXPECT_TRUE(Record('D').empty());
  EXPECT_EQ(Conta(Log(), "Arresto richiesto: il file di spool in corso viene abbandonato"), 2u);
  EXPECT_EQ(Conta(Log(), "non riesce"), 0u);  // abandoned is not failed
  EXPECT_TRUE(std::filesystem::exists(coda_ / "0001_A"));
  // Not asked any more: the same spool file goes to the end at once.
  server_->Arresto_Imposta({});
  EXPECT_TRUE(server_->Spool_Get()) << Log();
  EXPECT_EQ(img_.chiamate.size(), 10u + 600u);
}

// One page of print data whose tags take from a minute to many minutes to
// draw, with the real page generator: a stop request that comes while the
// page is being made abandons the spool file within 2 s (with the
// sanitizers and on a loaded machine too), with no done record, no page
// image, no failure marked or logged.
TEST(Strada_Robusta_Pagina, StopRequestWhileOnePageIsMadeAbandonsTheSpoolFileWithinTwoSeconds) {
  const std::string pagina = "tipo_immagine = 7\nout_width = 850\nout_height = 1100\nout_resx = 100\nout_resy = 100\n";
  const std::string grande = "out_width = 4288\nout_height = 4288\nout_resx = 100\nout_resy = 100\n";
  struct Caso {
    const char* nome;
    std::string attributi;
    std::string tag;  // drawn `volte` times on the page
    int volte;
  } casi[] = {
      {"filled areas turned", pagina, "{TP=900}{IW=21000}{IH=21000}{iR=450}{VA=<CLR>}", 200},
      {"barcodes turned", pagina, "{TP=014}{BW=16384}{BH=2048}{iR=450}{VA=SPED0001234}", 400},
      {"large text turned", "tipo_immagine = 9\nout_zoomx = 66\nout_zoomy = 66\n" + grande,
       "{TP=800}{FD=4000}{FR=450}{FI=S}{FP=900}{FU=S}{VA=WWWWWWWWWWWW}", 100},
      {"images stretched", "tipo_immagine = 7\nout_zoomx = 14\nout_zoomy = 14\n" + grande,
       "{TP=900}{IW=30000}{IH=30000}{VA=\\Lgo\\piccola.bmp}", 20},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    struct Strada : Strada_Robusta {
      void TestBody() override {}
    } t;
    Scs s;
    for (int i = 0; i < c.volte; ++i) s.Testo(c.tag);
    s.NL().FF();
    ASSERT_NO_FATAL_FAILURE(t.Avvia("numero_spool = 9\npagine = 1\ntxt_cols = 80\ntxt_rows = 66\ntxt_col_dim = 10\n"
                                    "txt_row_dim = 16\nfnt_file = COUR20.BMP\n" +
                                        c.attributi,
                                    s));
    ASSERT_TRUE(Scrivi_Striscia_Font(t.base_.Percorso_Fnt + "COUR20.BMP", Opzioni_Striscia{}));
    img::Immagine piccola;
    ASSERT_TRUE(piccola.Crea(16, 16, 1, img::Nero));
    ASSERT_TRUE(img::Salva(piccola, t.base_.Percorso_Lgo + "piccola.bmp", {0, false, "EXTENSION = BMP"}));
    Qod_IMG qod_img;
    Generatore_Qod_IMG<Qod_IMG> reale(qod_img);
    Fasi_Spool fasi;
    fasi.Immagini = &reale;
    t.server_ = std::make_unique<Spool_Server>(t.base_, t.trasporto_, t.conn_, t.pannello_, Pump{}, fasi);

    // The request comes from another thread, as a signal's flag does, once
    // the page is laid out and its making has begun.
    const std::string comandi = t.base_.Percorso_Tmp + "00003_C_00001.TXT";
    std::atomic<bool> fermo{false};
    std::chrono::steady_clock::time_point quando;
    std::thread segnale([&] {
      const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!std::filesystem::exists(comandi) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      quando = std::chrono::steady_clock::now();
      fermo.store(true);
    });
    t.server_->Arresto_Imposta([&] { return fermo.load(); });
    const bool ok = t.server_->Spool_Get();
    const auto fine = std::chrono::steady_clock::now();
    segnale.join();

    EXPECT_FALSE(ok);
    EXPECT_TRUE(t.server_->Abbandonato());
    EXPECT_LT(fine - quando, std::chrono::milliseconds(2000));
    // The page had begun; its image was not saved, nor marked as failed.
    EXPECT_EQ(t.server_->Stato().Pagine.Pagine_Aperte, 1);
    EXPECT_FALSE(std::filesystem::exists(t.base_.Percorso_Tmp + "00003_I_00001_00001.PNG"));
    EXPECT_FALSE(t.server_->Stato().Errore_Spool);
    EXPECT_EQ(t.pannello_.Valore(Pannello::Riga_Stato), "");
    const std::string log = t.Log();
    EXPECT_EQ(Strada_Robusta::Conta(log, "Arresto richiesto: il file di spool in corso viene abbandonato"), 1u) << log;
    EXPECT_EQ(log.find("Errore"), std::string::npos) << log;
    EXPECT_TRUE(t.Record('D').empty());
    EXPECT_TRUE(std::filesystem::exists(t.coda_ / "0001_A"));
  }
}
