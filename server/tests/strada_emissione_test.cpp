// The saving stages on the whole road against the stand-in host, with the
// real page image generator: one PDF per document (plain, mail list and
// command, XML from a template with the host's data), the page images
// copied to a folder, and their failures. Outside checkers read the files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "qod/ansi.h"
#include "qod/basic.h"
#include "qod/host_simulato.h"
#include "qod/imagegen/qod_img.h"
#include "qod/imaging/file.h"
#include "qod/prova/strumenti.h"
#include "qod/server/emissione.h"
#include "qod/imagegen/striscia_font.h"
#include "strada_emissione.h"
#include "strada_simulata.h"
#include "strada_test.h"

using namespace qod;
using namespace qod::test;
using qod::prova::Comando;
using qod::prova::Host_Simulato;
namespace fs = std::filesystem;

TEST_F(Strada_Emissione, OnePdfPerDocumentNamedAfterItsKey) {
  Avvia();
  fs::create_directories(unita_ / "uscita" / "pdf");
  // A PDF of the same name is replaced.
  File_Scrivi(unita_ / "uscita" / "pdf" / "A.PDF", "vecchio");
  Spool("0001", "cartella = \"Q:\\USCITA\\Pdf\"\npdf_pag = S\npdf_pag_left = 1900\npdf_pag_top = 100\n", kChiave,
        Pagine({{"A", "uno"}, {"B", "due"}, {"B", "tre"}, {"C", "quattro"}}));
  Esegui();
  EXPECT_FALSE(server_->Stato().Errore_Spool) << Stato();
  EXPECT_EQ(Stato(), "Ok");
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Salva), " 4 / 4");
  const fs::path uscita = unita_ / "uscita" / "pdf";
  EXPECT_EQ(Nomi(uscita), (std::vector<std::string>{"A.PDF", "B.PDF", "C.PDF"}));
  for (const char* n : {"A.PDF", "B.PDF", "C.PDF"}) {
    std::string uscita_qpdf;
    EXPECT_EQ(prova::Esegui("qpdf --check '" + (uscita / n).string() + "' 2>&1", &uscita_qpdf), 0) << uscita_qpdf;
  }
  // Page numbers are drawn when asked for.
  const std::string testo = Comando("pdftotext -layout '" + (uscita / "B.PDF").string() + "' - 2>&1");
  EXPECT_NE(testo.find("pag. 2 / 2"), std::string::npos) << testo;
  // Done, without error.
  EXPECT_EQ(Esito_Host("0001").substr(0, 14), "00001000000001");
  EXPECT_EQ(Esito_Host("0001").find("*ERR"), std::string::npos);
  // For a look: the two-page document as a reader shows it.
  EXPECT_EQ(prova::Esegui("pdftoppm -r 40 -png '" + (uscita / "B.PDF").string() + "' strada_emissione_B"), 0);
}

TEST_F(Strada_Emissione, PdfPagesMatchTheirImages) {
  Avvia();
  fs::create_directories(unita_ / "uscita");
  Spool("0001", "cartella = \"q:\\Uscita\"\n", kChiave, Pagine({{"A", "uno"}, {"B", "due"}, {"B", "tre"}, {"C", "x"}}));
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  Pdf_Verifica(unita_ / "uscita" / "A.PDF", {1});
  Pdf_Verifica(unita_ / "uscita" / "B.PDF", {2, 3});
  Pdf_Verifica(unita_ / "uscita" / "C.PDF", {4});
}

TEST_F(Strada_Emissione, MailListThenOneCommand) {
  const fs::path bin = Comando_Registra();
  Avvia();
  ASSERT_EQ(setenv("QOD_PROVA_LISTA", (unita_ / "uscita" / "lista.txt").c_str(), 1), 0);
  const std::string gruppi =
      "E | 1 | 0 | 0 | 9  | C | R | lista.txt\n"
      "E | 2 | 1 | 1 | 3  | A | R |\n"
      "E | 2 | 0 | 0 | 4  | C |   | .PDF\n"
      "E | 3 | 2 | 1 | 30 | A | R |\n";
  Spool("0001", "cartella = Q:\\USCITA\nconsegna = P\n",
        kChiave + gruppi + "E | 4 | 0 | 0 | 60 | C | R | qod_registra \"uno due\" tre\\\"quattro C:\\Dir\\f.txt ##INDI\n",
        Pagine({{"A", "rossi@example.it"}, {"B", "vecchio@example.it"}, {"B", "bianchi@example.it"},
                {"C", "verdi@example.it"}}));
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  const fs::path uscita = unita_ / "uscita";
  EXPECT_EQ(Nomi(uscita), (std::vector<std::string>{"A.PDF", "B.PDF", "C.PDF", "lista.txt"}));
  // One line per document, from its last page.
  const std::string lista = "rossi@example.it\r\nbianchi@example.it\r\nverdi@example.it\r\n";
  EXPECT_EQ(File_Leggi(uscita / "lista.txt"), lista);
  // Run once, after the list was closed, with the arguments as the Windows
  // rules split them.
  EXPECT_EQ(File_Leggi(bin / "argomenti"), "uno due\ntre\"quattro\nC:\\Dir\\f.txt\n000000\n");
  EXPECT_EQ(File_Leggi(bin / "lista_vista"), lista);
  EXPECT_NE(File_Leggi(base_.File_LOG).find("[Esegui_Attendi] Avvio: qod_registra \"uno due\""), std::string::npos);

  // A command that cannot start fails the stage.
  Spool("0002", "cartella = Q:\\USCITA\nconsegna = P\n",
        kChiave + gruppi + "E | 4 | 0 | 0 | 30 | C | R | /nessun/programma x\n", Pagine({{"D", "a@example.it"}}));
  Esegui();
  EXPECT_TRUE(server_->Stato().Errore_Spool);
  EXPECT_EQ(Stato(), "errore generico emissione PDF");
  EXPECT_NE(File_Leggi(base_.File_LOG).find("[Esegui_Attendi] Avvio non riuscito: /nessun/programma x"),
            std::string::npos);
  EXPECT_NE(Esito_Host("0002").find("*ERR"), std::string::npos);
  EXPECT_EQ(File_Leggi(uscita / "lista.txt"), "a@example.it\r\n");

  // The program named as a path of the host's: through drive C and without
  // regard to case.
  const fs::path c = dir_.Dir() / "c";
  fs::create_directories(c / "Progra~1" / "Mail");
  fs::copy_file(bin / "qod_registra", c / "Progra~1" / "Mail" / "invia.exe");
  ASSERT_EQ(setenv("QOD_DRIVE_C", c.c_str(), 1), 0);
  Spool("0003", "cartella = Q:\\USCITA\nconsegna = P\n",
        kChiave + gruppi + "E | 4 | 0 | 0 | 40 | C | R | C:\\PROGRA~1\\MAIL\\INVIA.EXE ##INDI\n",
        Pagine({{"E", "b@example.it"}}));
  Esegui();
  unsetenv("QOD_DRIVE_C");
  EXPECT_EQ(Stato(), "Ok");
  EXPECT_EQ(Esito_Host("0003").find("*ERR"), std::string::npos) << Esito_Host("0003");
  EXPECT_EQ(File_Leggi(c / "Progra~1" / "Mail" / "argomenti"), "000000\n");
  EXPECT_EQ(File_Leggi(c / "Progra~1" / "Mail" / "lista_vista"), "b@example.it\r\n");
}

namespace {

// XML: template, output and PDF paths from constants and the key, the data
// request from column 25 of line 2 and a constant, four fields (one without
// a name).
const char* kGruppi_XML =
    "M | 1 |  | 0 | 0 | 30 | C | R | Q:\\Uscita\\XML\\modello.xml\n"
    "M | 2 |  | 0 | 0 | 14 | C |   | Q:\\Uscita\\XML\\\n"
    "M | 2 |  | 1 | 1 | 3  | A | R |\n"
    "M | 2 |  | 0 | 0 | 4  | C |   | .xml\n"
    "M | 3 |  | 0 | 0 | 14 | C |   | Q:\\Uscita\\XML\\\n"
    "M | 3 |  | 1 | 1 | 3  | A | R |\n"
    "M | 3 |  | 0 | 0 | 4  | C |   | .PDF\n"
    "M | 4 |  | 2 | 25 | 5 | A | R |\n"
    "M | 5 |  | 0 | 0 | 4  | C |   | DATI\n"
    "M | 6 | CLIENTE | 2 | 1 | 20 | A | R |\n"
    "M | 6 | IMPORTO | 0 | 1 | 8  | N |   |\n"
    "M | 6 | CODICE  | 0 | 9 | 6  | A | Z |\n"
    "M | 6 |         | 2 | 1 | 5  | A | R |\n";

const char* kModello =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<documento>\r\n  <cliente>CLIENTE</cliente>\r\n"
    "  <importo>IMPORTO</importo><copia>IMPORTO</copia>\r\n  <codice>CODICE</codice>\r\n</documento>\r\n";

// A second page line: text, and from column 25 the data request's key.
std::string Riga_2(const char* testo, const char* richiesta) { return Testo_Largo(testo, 24) + richiesta; }

std::string Xml_Atteso(const std::string& cliente, const std::string& importo, const std::string& codice) {
  return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<documento>\r\n  <cliente>" + cliente +
         "</cliente>\r\n  <importo>" + importo + "</importo><copia>IMPORTO</copia>\r\n  <codice>" + codice +
         "</codice>\r\n</documento>\r\n";
}

}  // namespace

TEST_F(Strada_Emissione, XmlPerDocumentWithTheHostsData) {
  Avvia();
  const fs::path xml = unita_ / "uscita" / "xml";
  fs::create_directories(xml);
  File_Scrivi(xml / "modello.xml", kModello);
  // A has data, B is refused, C asks for none, D has an empty data reply.
  Spool("0001", "consegna = X\n", std::string(kChiave) + kGruppi_XML,
        Pagine({{"A", Riga_2("Rossi & Figli <srl>", "A")},
                {"B", Riga_2("Bianchi \"B\"", "B")},
                {"B", "-"},
                {"C", "Verdi"},
                {"D", Riga_2("Neri", "D")}}),
        "ADATI | 00012500000042\nDDATI |\n");
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  EXPECT_EQ(Nomi(xml), (std::vector<std::string>{"A.PDF", "A.xml", "B.PDF", "B.xml", "C.PDF", "C.xml", "D.PDF",
                                                 "D.xml", "modello.xml"}));
  EXPECT_EQ(File_Leggi(xml / "A.xml"), Xml_Atteso("Rossi &amp; Figli _srl_", "00012500", "42"));
  EXPECT_EQ(File_Leggi(xml / "B.xml"), Xml_Atteso("Bianchi _B_", "00000000", Space(6)));
  EXPECT_EQ(File_Leggi(xml / "C.xml"), Xml_Atteso("Verdi", "00000000", Space(6)));
  EXPECT_EQ(File_Leggi(xml / "D.xml"), Xml_Atteso("Neri", "00000000", Space(6)));
  for (const char* n : {"A.xml", "B.xml", "C.xml", "D.xml"}) {
    std::string uscita;
    EXPECT_EQ(prova::Esegui("xmllint --noout '" + (xml / n).string() + "' 2>&1", &uscita), 0) << n << uscita;
  }
  // One data request per document that has a key for it: the key and the
  // constant, 1040 bytes.
  std::vector<std::string> richieste;
  for (const auto& r : Record())
    if (r[0] == 'N') richieste.push_back(r);
  ASSERT_EQ(richieste.size(), 3u);
  EXPECT_EQ(richieste[0], "N01034ADATI" + Space(1029));
  EXPECT_EQ(richieste[1].substr(0, 11), "N01034BDATI");
  EXPECT_EQ(richieste[2].substr(0, 11), "N01034DDATI");
  EXPECT_EQ(Comando("pdfinfo '" + (xml / "B.PDF").string() + "' | grep Pages"), "Pages:           2");
}

TEST_F(Strada_Emissione, XmlOutputAppearsOnlyWhenComplete) {
  Avvia();
  const fs::path xml = unita_ / "uscita" / "xml";
  fs::create_directories(xml / "A.xml");
  File_Scrivi(xml / "A.xml" / "occupato", "x");
  File_Scrivi(xml / "modello.xml", kModello);
  Spool("0001", "consegna = X\n", std::string(kChiave) + kGruppi_XML, Pagine({{"A", "uno"}, {"B", "due"}}));
  Esegui();
  EXPECT_TRUE(server_->Stato().Errore_Spool);
  EXPECT_EQ(Stato(), "errore generico Emissione XML");
  // A's output could not take its name: it stays under the temporary one.
  EXPECT_TRUE(fs::is_directory(xml / "A.xml"));
  EXPECT_EQ(File_Leggi(xml / "A.xml#"), Xml_Atteso("uno", "00000000", Space(6)));
  EXPECT_EQ(File_Leggi(xml / "B.xml"), Xml_Atteso("due", "00000000", Space(6)));
  EXPECT_FALSE(fs::exists(xml / "B.xml#"));
  EXPECT_NE(Esito_Host("0001").find("*ERR"), std::string::npos);

  // A missing template: no output at all.
  fs::remove(xml / "modello.xml");
  Spool("0002", "consegna = X\n", std::string(kChiave) + kGruppi_XML, Pagine({{"C", "tre"}}));
  Esegui();
  EXPECT_EQ(Stato(), "errore generico Emissione XML");
  EXPECT_FALSE(fs::exists(xml / "C.xml"));
  EXPECT_FALSE(fs::exists(xml / "C.xml#"));
  EXPECT_TRUE(fs::exists(xml / "C.PDF"));
}

TEST_F(Strada_Emissione, XmlTransferFailureStopsTheDocuments) {
  // The second data request gets three bytes, then the connection closes.
  Avvia({"--close", "N#2=3"});
  const fs::path xml = unita_ / "uscita" / "xml";
  fs::create_directories(xml);
  File_Scrivi(xml / "modello.xml", kModello);
  Spool("0001", "consegna = X\n", std::string(kChiave) + kGruppi_XML,
        Pagine({{"A", Riga_2("uno", "A")}, {"B", Riga_2("due", "B")}, {"C", Riga_2("tre", "C")}}),
        "ADATI | 00000001000001\n");
  EXPECT_FALSE(server_->Spool_Get());
  EXPECT_NE(File_Leggi(base_.File_LOG).find("[Spool_Formato_XML] Errore Sock_Read {N}(1)"), std::string::npos);
  EXPECT_TRUE(fs::exists(xml / "A.xml"));
  EXPECT_FALSE(fs::exists(xml / "B.xml"));
  EXPECT_FALSE(fs::exists(xml / "C.xml"));
  std::string lettere;
  for (const auto& r : Record()) lettere += r[0];
  EXPECT_EQ(lettere.find('D'), std::string::npos) << lettere;
  EXPECT_EQ(std::count(lettere.begin(), lettere.end(), 'N'), 2) << lettere;
  // The spool file stays on the host.
  EXPECT_TRUE(fs::exists(coda_ / "0001"));
}

// A stop request in a saving stage abandons the spool file at its next
// page or document, without its done record: the files under final names
// are whole (those of the documents before the stop), nothing is left
// under a temporary name, the mail list goes and its command never runs.
// Once the mail command has started the spool file goes to its end
// instead, done record included, so that its mail is not sent again.
TEST_F(Strada_Emissione, StopRequestLeavesOnlyWholeFilesAndNoDoneRecord) {
  const fs::path bin = Comando_Registra();
  Avvia();
  const fs::path uscita = unita_ / "uscita";
  for (const char* d : {"pdf", "img", "posta", "posta2", "xml"}) fs::create_directories(uscita / d);
  File_Scrivi(uscita / "xml" / "modello.xml", kModello);
  const std::string posta = std::string(kChiave) +
                            "E | 1 | 0 | 0 | 9  | C | R | lista.txt\n"
                            "E | 2 | 1 | 1 | 3  | A | R |\n"
                            "E | 2 | 0 | 0 | 4  | C |   | .PDF\n"
                            "E | 3 | 2 | 1 | 30 | A | R |\n"
                            "E | 4 | 0 | 0 | 20 | C | R | qod_registra ##INDI\n";
  auto salvate = [this](const char* riga) {
    return std::function<bool()>([this, riga] { return pannello_.Valore(Pannello::Riga_Salva) == riga; });
  };
  const std::vector<std::string> pdf = {"A.PDF", "B.PDF", "C.PDF", "D.PDF"};
  const struct {
    const char* nome;
    const char* attributi;
    std::string definizioni;
    std::function<bool()> quando;  // the stop comes
    const char* cartella;
    std::vector<std::string> file;  // left there
    bool fatto;                     // the done record went out
  } casi[] = {
      {"pdf", "cartella = Q:\\Uscita\\Pdf\n", kChiave, salvate(" 2 / 4"), "pdf", {"A.PDF", "B.PDF"}, false},
      {"images", "cartella = Q:\\Uscita\\Img\nsalva_pdf = N\n", kChiave, salvate(" 2 / 4"), "img",
       {"A_00001.PNG", "B_00001.PNG"}, false},
      {"mail, before its command", "cartella = Q:\\Uscita\\Posta\nconsegna = P\n", posta, salvate(" 4 / 4"),
       "posta", pdf, false},
      {"xml", "consegna = X\n", std::string(kChiave) + kGruppi_XML, [&] { return fs::exists(uscita / "xml" / "B.xml"); },
       "xml", {"A.PDF", "A.xml", "B.PDF", "B.xml", "C.PDF", "D.PDF", "modello.xml"}, false},
      {"mail, during its command", "cartella = Q:\\Uscita\\Posta2\nconsegna = P\n", posta,
       [&] { return fs::exists(bin / "argomenti"); }, "posta2", {"A.PDF", "B.PDF", "C.PDF", "D.PDF", "lista.txt"}, true},
  };
  int n = 0;
  for (const auto& c : casi) {
    const std::string spool = "000" + std::to_string(++n);
    ASSERT_EQ(setenv("QOD_PROVA_LISTA", (uscita / c.cartella / "lista.txt").c_str(), 1), 0);
    Spool(spool, c.attributi, c.definizioni,
          Pagine({{"A", "a@example.it"}, {"B", "b@example.it"}, {"C", "c@example.it"}, {"D", "d@example.it"}}));
    pannello_.Valore_Imposta(Pannello::Riga_Salva, "");  // the last spool file's
    bool chiesto = false;
    auto stop = [&] {
      if (!chiesto) chiesto = c.quando();
      return chiesto;
    };
    server_->Arresto_Imposta(stop);
    // As the program has it: the host waits of a spool file whose mail has
    // gone do not give way to the stop.
    s_.trasporto.Imposta_Interruzione([&] { return stop() && !server_->Irrevocabile(); });
    const bool ok = server_->Spool_Get();
    EXPECT_TRUE(chiesto) << c.nome;
    EXPECT_EQ(Nomi(uscita / c.cartella), c.file) << c.nome;
    EXPECT_FALSE(server_->Stato().Errore_Spool) << c.nome << Stato();
    if (c.fatto) {
      // Its done record went out and its reply came back.
      EXPECT_TRUE(ok) << c.nome;
      EXPECT_FALSE(server_->Abbandonato()) << c.nome;
      EXPECT_FALSE(server_->Irrevocabile()) << c.nome;  // for this spool file only
      EXPECT_EQ(Esito_Host(spool).substr(0, 14), "00001" + Format(n, "000000000")) << c.nome;
      // Run once. The stop came as soon as the command had made its file,
      // and the server leaves a command it stopped waiting for to end by
      // itself: its line is waited for (milliseconds; the guard is for a
      // hang).
      const auto guardia = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      std::string argomenti;
      while (((argomenti = File_Leggi(bin / "argomenti")).empty() || argomenti.back() != '\n') &&
             std::chrono::steady_clock::now() < guardia)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(argomenti, "000000\n") << c.nome;
    } else {
      EXPECT_FALSE(ok) << c.nome;
      EXPECT_TRUE(server_->Abbandonato()) << c.nome;
      EXPECT_EQ(Esito_Host(spool), "") << c.nome;
      EXPECT_TRUE(fs::exists(coda_ / spool)) << c.nome;
      fs::remove_all(coda_ / spool);  // the next spool file next
      EXPECT_FALSE(fs::exists(bin / "argomenti")) << c.nome;
    }
  }
  const std::string log = File_Leggi(base_.File_LOG);
  EXPECT_EQ(log.find("Errore"), std::string::npos) << log;
}

TEST_F(Strada_Emissione, PdfWriterRefusalStopsAtThatDocument) {
  // Document B's first page image is damaged before the stage runs.
  Dopo guasta(emissione_pdf_, [this] { File_Scrivi(tmps_ + "00001_I_00001_00002.PNG", "non un PNG"); });
  pdf_ = &guasta;
  Avvia();
  Spool("0001", "cartella = Q:\\Uscita\n", kChiave, Pagine({{"A", "uno"}, {"B", "due"}, {"B", "tre"}, {"C", "x"}}));
  Esegui();
  EXPECT_TRUE(server_->Stato().Errore_Spool);
  EXPECT_EQ(Stato().rfind("Qod_PDF: ", 0), 0u) << Stato();
  EXPECT_EQ(Nomi(unita_ / "uscita"), (std::vector<std::string>{"A.PDF"}));
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Salva), " 2 / 4");
  EXPECT_NE(Esito_Host("0001").find("*ERR"), std::string::npos);
}

TEST_F(Strada_Emissione, ImagesCopiedUnderTheDocumentName) {
  Avvia();
  Spool("0001", "cartella = Q:\\Uscita\nsalva_pdf = N\n", "F | K | 1 | 1 | 0 | 1 | 8 | A |\n",
        Pagine({{"ABC", "uno"}, {"ABC", "due"}, {"ABC", "tre"}, {"A/B:C D", "quattro"}}));
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  const fs::path uscita = unita_ / "uscita";
  EXPECT_EQ(Nomi(uscita),
            (std::vector<std::string>{"ABC_00001.PNG", "ABC_00002.PNG", "ABC_00003.PNG", "A_B_CD_00001.PNG"}));
  const char* nomi[] = {"ABC_00001.PNG", "ABC_00002.PNG", "ABC_00003.PNG", "A_B_CD_00001.PNG"};
  for (int p = 1; p <= 4; ++p) {
    const std::string copia = File_Leggi(uscita / nomi[p - 1]);
    EXPECT_EQ(copia, File_Leggi(tmps_ + "00001_I_00001_0000" + std::to_string(p) + ".PNG")) << p;
    EXPECT_GT(copia.size(), 100u);
  }
  EXPECT_EQ(pannello_.Valore(Pannello::Riga_Salva), " 4 / 4");
}

// A copy cut short (here by a file size limit, as a full disk would) fails
// the stage and leaves nothing under the page's name.
TEST_F(Strada_Emissione, ACopyCutShortLeavesNoPartialImage) {
  rlimit prima{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &prima), 0);
  struct Limitata : Fase_Uscita {
    Fase_Uscita& fase;
    rlimit prima;
    Limitata(Fase_Uscita& f, rlimit p) : fase(f), prima(p) {}
    bool Esegui(const Stato_Spool& stato, const Strada_Fase& strada) override {
      // Files may not grow past 200 bytes while the stage runs; the write
      // that would fails instead of raising a signal.
      const auto segnale = ::signal(SIGXFSZ, SIG_IGN);
      rlimit piccolo = prima;
      piccolo.rlim_cur = 200;
      ::setrlimit(RLIMIT_FSIZE, &piccolo);
      const bool ok = fase.Esegui(stato, strada);
      ::setrlimit(RLIMIT_FSIZE, &prima);
      ::signal(SIGXFSZ, segnale);
      return ok;
    }
  } limitata(emissione_immagini_, prima);
  immagini_ = &limitata;
  Avvia();
  Spool("0001", "cartella = Q:\\Uscita\nsalva_pdf = N\n", kChiave, Pagine({{"ABC", "1"}, {"ABC", "2"}}));
  Esegui();
  EXPECT_GT(fs::file_size(tmps_ + "00001_I_00001_00001.PNG"), 200u);
  EXPECT_TRUE(server_->Stato().Errore_Spool);
  EXPECT_EQ(Stato(), "errore generico emissione immagini");
  EXPECT_TRUE(Nomi(unita_ / "uscita").empty()) << Nomi(unita_ / "uscita").front();
  EXPECT_NE(Esito_Host("0001").find("*ERR"), std::string::npos);
}

TEST_F(Strada_Emissione, MissingImageStopsTheCopies) {
  Dopo guasta(emissione_immagini_, [this] { fs::remove(tmps_ + "00001_I_00001_00002.PNG"); });
  immagini_ = &guasta;
  Avvia();
  Spool("0001", "cartella = Q:\\Uscita\nsalva_pdf = N\n", kChiave, Pagine({{"ABC", "1"}, {"ABC", "2"}, {"ABC", "3"}}));
  Esegui();
  EXPECT_TRUE(server_->Stato().Errore_Spool);
  EXPECT_EQ(Stato(), "errore generico emissione immagini");
  EXPECT_EQ(Nomi(unita_ / "uscita"), (std::vector<std::string>{"ABC_00001.PNG"}));
  EXPECT_NE(Esito_Host("0001").find("*ERR"), std::string::npos);
}

TEST_F(Strada_Emissione, RangeStartingInsideADocumentStartsOne) {
  Avvia();
  // Document B runs from page 2 to page 6; the range is pages 3-5.
  const auto pagine = Pagine({{"A", "1"}, {"B", "2"}, {"B", "3"}, {"B", "4"}, {"B", "5"}, {"B", "6"}});
  Spool("0001", "cartella = Q:\\Uscita\nprima_pagina = 3\nultima_pagina = 5\n", kChiave, pagine);
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  EXPECT_EQ(Nomi(unita_ / "uscita"), (std::vector<std::string>{"B.PDF"}));
  Pdf_Verifica(unita_ / "uscita" / "B.PDF", {3, 4, 5});

  Spool("0002", "cartella = Q:\\Uscita\nsalva_pdf = N\nprima_pagina = 3\nultima_pagina = 5\n", kChiave, pagine);
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  EXPECT_EQ(Nomi(unita_ / "uscita"),
            (std::vector<std::string>{"B.PDF", "B_00001.PNG", "B_00002.PNG", "B_00003.PNG"}));
  EXPECT_EQ(File_Leggi(unita_ / "uscita" / "B_00001.PNG"), File_Leggi(tmps_ + "00001_I_00001_00003.PNG"));
}

TEST_F(Strada_Emissione, BlankSaveFolderIsRefused) {
  Avvia();
  Spool("0001", "", kChiave, Pagine({{"QZ1", "uno"}}));
  Esegui();
  EXPECT_EQ(Stato(), "errore generico emissione PDF");
  EXPECT_FALSE(fs::exists("/QZ1.PDF"));
  EXPECT_NE(Esito_Host("0001").find("*ERR"), std::string::npos);
  Spool("0002", "salva_pdf = N\n", kChiave, Pagine({{"QZ1", "uno"}}));
  Esegui();
  EXPECT_EQ(Stato(), "errore generico emissione immagini");
  EXPECT_FALSE(fs::exists("/QZ1_00001.PNG"));
}

namespace {

// XML fields: one from the host's reply (60 characters), one from line 2;
// the template, the outputs and the PDFs in folder Q:\Uscita\`cartella`.
std::string Gruppi_Valori(const std::string& cartella = "XML") {
  const std::string c = "Q:\\Uscita\\" + cartella + "\\";
  const std::string l = std::to_string(c.size());
  return "M | 1 |  | 0 | 0 | " + l + " | C |   | " + c + "\n"
         "M | 1 |  | 0 | 0 | 10 | C |   | valori.xml\n"
         "M | 2 |  | 0 | 0 | " + l + " | C |   | " + c + "\n"
         "M | 2 |  | 1 | 1 | 3  | A | R |\n"
         "M | 2 |  | 0 | 0 | 4  | C |   | .xml\n"
         "M | 3 |  | 0 | 0 | " + l + " | C |   | " + c + "\n"
         "M | 3 |  | 1 | 1 | 3  | A | R |\n"
         "M | 3 |  | 0 | 0 | 4  | C |   | .PDF\n"
         "M | 4 |  | 1 | 1 | 3  | A | R |\n"
         "M | 5 |  | 0 | 0 | 1  | C |   | N\n"
         "M | 6 | VALORE | 0 | 1 | 60 | A | R |\n"
         "M | 6 | RIGA   | 2 | 1 | 12 | A | R |\n";
}

const char* kModello_Valori =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<d><v>VALORE</v><r>RIGA</r></d>\r\n";

}  // namespace

// Whatever bytes the host's reply or the page lines hold, every XML file
// written is well-formed: characters XML does not allow become "_", an "&"
// that starts no reference to one of the five entities or to an allowed
// character becomes "&amp;"; what was fine stays as it was.
TEST_F(Strada_Emissione, XmlStaysWellFormedWhateverTheHostSends) {
  Avvia();
  const fs::path xml = unita_ / "uscita" / "xml";
  fs::create_directories(xml);
  File_Scrivi(xml / "valori.xml", kModello_Valori);
  const struct {
    const char* chiave;
    std::string risposta;  // the reply body, as dati_n.txt holds it (UTF-8)
    std::string riga;      // line 2 of the page, as print data
    std::string valore, riga_scritta;  // as written (Windows-1252)
  } casi[] = {
      {"K01", std::string("a\x01" "b\x0B" "c\x1F" "d", 7), "r", "a_b_c_d", "r"},
      // A 0 byte in a text field of the reply reads as "\xD8"; EBCDIC FF
      // in a page line is NUL.
      {"K02", std::string("x\0y", 3), "r<HEX ff>s", "x\xD8y", "r_s"},
      {"K03", std::string("\x01\x0B\x1F&#0;&bogus;", 14), "<HEX ff>&#0;", "___&amp;#0;&amp;bogus;", "_&amp;#0;"},
      {"K04", "Rossi & Figli", "&", "Rossi &amp; Figli", "&amp;"},
      {"K05", "&amp; &lt;&gt;&quot;&apos;", "&#233;", "&amp; &lt;&gt;&quot;&apos;", "&#233;"},
      {"K06", "&#233; &#xE9; &#65536; &#x10FFFF;", "ok", "&#233; &#xE9; &#65536; &#x10FFFF;", "ok"},
      {"K07", "&#xD800; &#xFFFE; &#1114112; &#99999999999; &#x; &#12a;", "ok",
       "&amp;#xD800; &amp;#xFFFE; &amp;#1114112; &amp;#99999999999; &amp;#x; &amp;#12a;", "ok"},
      {"K08", "\xC3\xA0\xC3\xA8\xC3\xA9\xC3\xAC\xC3\xB2\xC3\xB9 \xC3\x87", "Citt\xC3\xA0", A("àèéìòù Ç"), A("Città")},
      {"K09", "a\tb", "ok", "a\tb", "ok"},
  };
  std::string dati_n, dati;
  for (const auto& c : casi) {
    dati_n += std::string(c.chiave) + "N | \"" + c.risposta + "\"\n";
    dati += std::string(c.chiave) + "\n" + c.riga + "\nXXXXXXXXXXXX\n<FF>";
  }
  Spool("0001", "consegna = X\n", std::string(kChiave) + Gruppi_Valori(), dati, dati_n);
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  for (const auto& c : casi) {
    SCOPED_TRACE(c.chiave);
    const fs::path f = xml / (std::string(c.chiave) + ".xml");
    EXPECT_EQ(File_Leggi(f), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<d><v>" + c.valore + "</v><r>" +
                                 c.riga_scritta + "</r></d>\r\n");
    std::string uscita;
    EXPECT_EQ(prova::Esegui("xmllint --noout '" + f.string() + "' 2>&1", &uscita), 0) << uscita;
  }
  EXPECT_EQ(Esito_Host("0001").find("*ERR"), std::string::npos) << Esito_Host("0001");
}

// A name made from the host's data holds no control character: NUL (EBCDIC
// FF in a key) and the others become "_", so that no name is cut short and
// each document keeps its own file with its extension, in every output.
TEST_F(Strada_Emissione, NamesFromHostDataHoldNoControlCharacters) {
  Avvia();
  const fs::path uscita = unita_ / "uscita";
  for (const char* d : {"pdf", "img", "xml", "posta"}) fs::create_directories(uscita / d);
  File_Scrivi(uscita / "xml" / "valori.xml", kModello_Valori);
  const auto pagine = Pagine({{"<HEX ff>AB", "a<HEX ff>b@example.it"}, {"A<HEX ff>B", "c@example.it"},
                               {"AB<HEX ff>", "d@example.it"}, {"ABC", "e@example.it"}},
                              true);
  const std::string posta = std::string(kChiave) +
                            "E | 1 | 0 | 0 | 10 | C | R | lista\x01.txt\n"
                            "E | 2 | 1 | 1 | 3  | A | R |\n"
                            "E | 2 | 0 | 0 | 4  | C |   | .P\x1F" "F\n"
                            "E | 3 | 2 | 1 | 30 | A | R |\n"
                            "E | 4 | 0 | 0 | 4  | C | R | true\n";
  const struct {
    const char* nome;
    const char* attributi;
    std::string definizioni;
    const char* cartella;
    std::vector<std::string> file;
  } casi[] = {
      {"pdf", "cartella = Q:\\Uscita\\Pdf\n", kChiave, "pdf", {"ABC.PDF", "AB_.PDF", "A_B.PDF", "_AB.PDF"}},
      {"images", "cartella = Q:\\Uscita\\Img\nsalva_pdf = N\n", kChiave, "img",
       {"ABC_00001.PNG", "AB__00001.PNG", "A_B_00001.PNG", "_AB_00001.PNG"}},
      {"xml", "consegna = X\n", std::string(kChiave) + Gruppi_Valori(), "xml",
       {"ABC.PDF", "ABC.xml", "AB_.PDF", "AB_.xml", "A_B.PDF", "A_B.xml", "_AB.PDF", "_AB.xml", "valori.xml"}},
      {"mail", "cartella = Q:\\Uscita\\Posta\nconsegna = P\n", posta, "posta",
       {"ABC.P_F", "AB_.P_F", "A_B.P_F", "_AB.P_F", "lista_.txt"}},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string spool = "000" + std::to_string(++n);
    Spool(spool, c.attributi, c.definizioni, pagine);
    Esegui();
    EXPECT_EQ(Stato(), "Ok");
    EXPECT_EQ(Nomi(uscita / c.cartella), c.file);
    EXPECT_EQ(Esito_Host(spool).find("*ERR"), std::string::npos) << Esito_Host(spool);
  }
  EXPECT_EQ(File_Leggi(uscita / "posta" / "lista_.txt"),
            "a_b@example.it\r\nc@example.it\r\nd@example.it\r\ne@example.it\r\n");
  EXPECT_EQ(Comando("pdfinfo '" + (uscita / "pdf" / "_AB.PDF").string() + "' | grep Pages"), "Pages:           1");
}

// Deleting an old file before writing a new one removes only a file: a name
// that is a folder (a blank value in the save folder, a path the host gave,
// a folder made by hand) fails its document with the stage's message, the
// log names the folder, and the folder stays.
TEST_F(Strada_Emissione, OldFilesGoButFoldersStay) {
  Avvia();
  const fs::path uscita = unita_ / "uscita";
  for (const char* d : {"vuota1", "vuota2", "pdf/B.PDF", "img/A_00001.PNG", "xml/A.xml", "xml2/A.xml#"})
    fs::create_directories(uscita / d);
  File_Scrivi(uscita / "xml" / "valori.xml", kModello_Valori);
  File_Scrivi(uscita / "xml2" / "valori.xml", kModello_Valori);
  const struct {
    const char* nome;
    const char* attributi;
    std::string definizioni;
    const char* messaggio;
    const char* cartella;                 // stays a folder
    std::vector<std::string> file;        // in the save folder
  } casi[] = {
      // The mail list named by a blank value: the save folder itself, empty.
      {"mail list", "cartella = Q:\\Uscita\\Vuota1\nconsegna = P\n",
       std::string(kChiave) + "E | 2 | 1 | 1 | 3  | A | R |\n", "errore generico emissione PDF", "vuota1", {}},
      // The PDF path of the XML output is a folder, empty.
      {"xml pdf", "consegna = X\n",
       std::string(kChiave) + "M | 1 |  | 0 | 0 | 24 | C | R | Q:\\Uscita\\XML\\valori.xml\n"
                              "M | 2 |  | 0 | 0 | 20 | C | R | Q:\\Uscita\\XML\\A.out\n"
                              "M | 3 |  | 0 | 0 | 16 | C | R | Q:\\Uscita\\Vuota2\n",
       "errore generico emissione PDF", "vuota2", {}},
      {"pdf", "cartella = Q:\\Uscita\\Pdf\n", kChiave, "errore generico emissione PDF", "pdf/B.PDF",
       {"A.PDF", "B.PDF"}},
      {"images", "cartella = Q:\\Uscita\\Img\nsalva_pdf = N\n", kChiave, "errore generico emissione immagini",
       "img/A_00001.PNG", {"A_00001.PNG"}},
      {"xml", "consegna = X\n", std::string(kChiave) + Gruppi_Valori(), "errore generico Emissione XML", "xml/A.xml",
       {"A.PDF", "A.xml", "A.xml#", "B.PDF", "B.xml", "valori.xml"}},
      {"xml temporary", "consegna = X\n", std::string(kChiave) + Gruppi_Valori("XML2"), "errore generico Emissione XML",
       "xml2/A.xml#", {"A.PDF", "A.xml#", "B.PDF", "B.xml", "valori.xml"}},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string spool = "000" + std::to_string(++n);
    fs::remove(base_.File_LOG);
    Spool(spool, c.attributi, c.definizioni, Pagine({{"A", "a"}, {"B", "b"}}, true));
    Esegui();
    EXPECT_TRUE(server_->Stato().Errore_Spool);
    EXPECT_EQ(Stato(), c.messaggio);
    EXPECT_NE(Esito_Host(spool).find("*ERR"), std::string::npos) << Esito_Host(spool);
    const fs::path cartella = uscita / c.cartella;
    EXPECT_TRUE(fs::is_directory(cartella));
    EXPECT_EQ(Nomi(cartella.parent_path() == uscita ? cartella : cartella.parent_path()), c.file);
    const std::string log = File_Leggi(base_.File_LOG);
    EXPECT_NE(log.find(" di una cartella, che resta: " + cartella.string()), std::string::npos) << log;
    EXPECT_EQ(log.find(" di una cartella"), log.rfind(" di una cartella")) << log;  // once
  }
}

// Counters named in document keys whose name holds "=" or a control
// character: each is kept under its name with "_" in their place, advances
// on every document and holds one line of the settings file, so that each
// document keeps its own file: a few PDFs, then 2000 documents copied as
// images (small pages, no PDF written to the disk each: a short run).
TEST_F(Strada_Emissione, CountersInKeysAdvanceOnOneLineEach) {
  Avvia();
  const fs::path uscita = unita_ / "uscita" / "contatori";
  fs::create_directories(uscita);
  const std::string prima = File_Leggi(base_.File_INI);
  auto dati = [](int documenti) {
    std::string d;
    for (int i = 0; i < documenti; ++i) d += (i % 2 ? "B##N<HEX ff>b0" : "A##N=a0") + std::string("\n<FF>");
    return d;
  };
  const std::string pagine =
      "cartella = Q:\\Uscita\\Contatori\nout_width = 48\nout_height = 48\ntxt_cols = 8\ntxt_rows = 1\n"
      "txt_left = 0\ntxt_top = 0\ntxt_col_dim = 6\ntxt_row_dim = 12\n";
  const char* chiave = "F | K | 1 | 1 | 0 | 1 | 7 | A |\n";
  Spool("0001", pagine, chiave, dati(6));
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  EXPECT_EQ(Nomi(uscita), (std::vector<std::string>{"A000001.PDF", "A000002.PDF", "A000003.PDF", "B000001.PDF",
                                                   "B000002.PDF", "B000003.PDF"}));
  fs::remove_all(uscita);
  fs::create_directories(uscita);

  const int documenti = 2000;
  Spool("0002", pagine + "salva_pdf = N\n", chiave, dati(documenti));
  Esegui();
  EXPECT_EQ(Stato(), "Ok");
  std::vector<std::string> attesi;
  for (const char* lettera : {"A", "B"})
    for (int i = 4; i < 4 + documenti / 2; ++i) attesi.push_back(lettera + Format(i, "000000") + "_00001.PNG");
  EXPECT_EQ(Nomi(uscita), attesi);
  // One line for each counter, added to the file as it was.
  EXPECT_EQ(File_Leggi(base_.File_INI), prima + "[Numeratori]\r\n##N_a0=1003\r\n##N_b0=1003\r\n"
                                                "[Progressivi]\r\nStampe=2\r\nPagine=2006\r\n");
  for (const char* spool : {"0001", "0002"})
    EXPECT_EQ(Esito_Host(spool).find("*ERR"), std::string::npos) << Esito_Host(spool);
}
