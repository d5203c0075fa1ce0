// The saving stages under data from the host and a settings file that
// cannot be written: XML values in the template's encoding, paths of the XML
// groups that a field would make climb out of their folder, named counters
// that cannot be saved; and a stop request inside one long document.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "qod/ansi.h"
#include "qod/basic.h"
#include "qod/profile.h"
#include "qod/prova/strumenti.h"
#include "qod/server/registro.h"
#include "strada_emissione.h"

using namespace qod;
using namespace qod::test;
namespace fs = std::filesystem;

namespace {

// Every file under `cartella`, as paths relative to it.
std::vector<std::string> Tutti_I_File(const fs::path& cartella) {
  std::vector<std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(cartella))
    if (!e.is_directory()) r.push_back(fs::relative(e.path(), cartella).string());
  std::sort(r.begin(), r.end());
  return r;
}

// The files (not the folders) right in `cartella`.
std::vector<std::string> File_Di(const fs::path& cartella) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(cartella))
    if (!e.is_directory()) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// Rows of the XML groups: a constant of group `g`, a field of line 1 from
// column 1 (the key).
std::string Costante(int g, const std::string& testo) {
  return "M | " + std::to_string(g) + " |  | 0 | 0 | " + std::to_string(testo.size()) + " | C |   | " + testo + "\n";
}
std::string Chiave(int g, int lunghezza) {
  return "M | " + std::to_string(g) + " |  | 1 | 1 | " + std::to_string(lunghezza) + " | A | R |\n";
}

std::string Xpath(const fs::path& file, const std::string& espressione) {
  std::string uscita;
  prova::Esegui("xmllint --xpath '" + espressione + "' '" + file.string() + "' 2>&1", &uscita);
  if (uscita.ends_with("\n")) uscita.pop_back();
  return uscita;
}

}  // namespace

// Each value is written in the encoding its template declares: accented
// letters, and the characters a site's conversion table gives at the codes
// 0x80-0x9F of Windows-1252 (the euro sign among them). Every file passes
// xmllint and reads back as those characters, but for what the encoding
// cannot hold ("_"); a template in an encoding the program cannot write
// fails its document, and the log names the template and the encoding.
TEST_F(Strada_Emissione, XmlValuesInTheTemplatesEncoding) {
  // The site's table: 32 codes the stand-in's EBCDIC gives for characters
  // the test does not use become 0x80 - 0x9F.
  std::string codici;
  Avvia({}, [&] {
    const fs::path tabella = s_.programma / "Qod_TBL1.Tbl";
    std::string t = File_Leggi(tabella);
    ASSERT_EQ(t.size(), 262u);
    const std::string usati = A("àèéìòù");
    for (int e = 0x41, n = 0; e < 0xFF && n < 32; ++e) {
      const auto a = static_cast<unsigned char>(t[6 + static_cast<size_t>(e)]);
      if (a < 0xA0 || usati.find(static_cast<char>(a)) != std::string::npos) continue;
      t[6 + static_cast<size_t>(e)] = static_cast<char>(0x80 + n++);
      char esadecimale[4];
      std::snprintf(esadecimale, sizeof esadecimale, " %02X", e);
      codici += esadecimale;
    }
    ASSERT_EQ(codici.size(), 3u * 32);
    File_Scrivi(tabella, t);
  });
  const fs::path xml = unita_ / "uscita" / "xml";
  fs::create_directories(xml);
  // A field's name with an accent, in the template's encoding too.
  auto corpo = [](bool utf8) {
    return "<d><v>VALORE</v><c>" + (utf8 ? std::string("città") : A("città")) + "</c></d>\r\n";
  };
  const struct {
    const char* chiave;
    std::string dichiarazione;
    bool latin1;  // the encoding holds nothing above U+00FF
    bool utf8;
  } casi[] = {
      {"UT8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", false, true},
      {"NES", "", false, true},
      {"LT1", "<?xml version='1.0' encoding = 'iso-8859-1'?>\r\n", true, false},
      {"W12", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n", false, false},
  };
  std::string dati;
  for (const auto& c : casi) {
    File_Scrivi(xml / ("M" + std::string(c.chiave) + ".tpl"), c.dichiarazione + corpo(c.utf8));
    dati += std::string(c.chiave) + "\nàèéìòù <HEX" + codici + ">\n<FF>";  // print data is written in UTF-8
  }
  File_Scrivi(xml / "MKOI.tpl", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\r\n" + corpo(false));
  dati += "KOI\nx\n<FF>";
  const std::string cartella = "Q:\\Uscita\\XML\\";
  const std::string gruppi = Costante(1, cartella + "M") + Chiave(1, 3) + Costante(1, ".tpl") + Costante(2, cartella) +
                             Chiave(2, 3) + Costante(2, ".xml") + Costante(3, cartella) + Chiave(3, 3) +
                             Costante(3, ".PDF") + "M | 6 | VALORE | 2 | 1 | 60 | A | R |\n" +
                             "M | 6 | città | 1 | 1 | 3 | A | R |\n";
  Spool("0001", "consegna = X\n", std::string(kChiave) + gruppi, dati);
  Esegui();

  // What each value holds, as Unicode: the five codes Windows-1252 leaves
  // undefined were "_" already.
  std::string atteso = A("àèéìòù ");
  for (int c = 0x80; c <= 0x9F; ++c) {
    const bool indefinito = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
    atteso += indefinito ? std::string("_") : std::string(1, static_cast<char>(c));
  }
  ASSERT_NE(Ansi_A_Utf8(atteso).find("\xE2\x82\xAC"), std::string::npos);  // the euro sign
  for (const auto& c : casi) {
    SCOPED_TRACE(c.chiave);
    const fs::path f = xml / (std::string(c.chiave) + ".xml");
    std::string uscita;
    EXPECT_EQ(prova::Esegui("xmllint --noout '" + f.string() + "' 2>&1", &uscita), 0) << uscita;
    std::string valore = atteso;
    if (c.latin1)
      for (char& ch : valore)
        if (static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) <= 0x9F) ch = '_';
    EXPECT_EQ(Xpath(f, "string(/d/v)"), Ansi_A_Utf8(valore));
    EXPECT_EQ(Xpath(f, "string(/d/c)"), c.chiave);
    // The template's own text stays as it was.
    EXPECT_TRUE(File_Leggi(f).starts_with(c.dichiarazione + "<d><v>")) << File_Leggi(f);
  }
  EXPECT_FALSE(fs::exists(xml / "KOI.xml"));
  EXPECT_FALSE(fs::exists(xml / "KOI.xml#"));
  EXPECT_EQ(Stato(), "errore generico Emissione XML");
  const std::string log = File_Leggi(base_.File_LOG);
  EXPECT_NE(log.find("[Spool_XML] Codifica non gestita \"KOI8-R\" nel modello " + (xml / "MKOI.tpl").string()),
            std::string::npos)
      << log;
  EXPECT_NE(Esito_Host("0001").find("*ERR"), std::string::npos);
}

// Paths of the XML groups made of a constant folder and a field of the print
// data: a ".." step that the field brings fails its document with the
// stage's message and a log line naming the path, and nothing is written
// outside the folder; a field that only looks like one (a name "...xml"),
// a "." step and the constants' own separators and steps work as before.
TEST_F(Strada_Emissione, XmlPathsStayInTheirFolder) {
  Avvia();
  const fs::path xml = unita_ / "uscita" / "a" / "b" / "xml";
  fs::create_directories(xml / "sotto");
  File_Scrivi(xml / "modello.xml", "<d>CHIAVE</d>\r\n");
  const char* const chiave = "F | K | 1 | 1 | 0 | 1 | 8 | A |\n";
  auto campo = [](int g) { return Chiave(g, 8); };
  const std::string cartella = "Q:\\Uscita\\A\\B\\XML\\", valore = "M | 6 | CHIAVE | 1 | 1 | 8 | A | R |\n";
  // The key as part of a name, the constants climbing and coming back.
  const std::string come_nome = Costante(1, cartella + "..\\XML\\Sotto\\..\\modello.xml") + Costante(2, cartella) +
                                campo(2) + Costante(2, ".xml") + Costante(3, cartella + "Sotto\\") + campo(3) +
                                Costante(3, ".PDF") + valore;
  // The key as a folder of its own.
  const std::string come_cartella = Costante(1, cartella + "modello.xml") + Costante(2, cartella) + campo(2) +
                                    Costante(2, "\\doc.xml") + Costante(3, cartella) + campo(3) +
                                    Costante(3, "\\doc.PDF") + valore;
  // The key ending a step that a constant begins.
  const std::string a_meta = Costante(1, cartella + "modello.xml") + Costante(2, cartella + ".") + campo(2) +
                             Costante(2, "\\doc.xml") + Costante(3, cartella + "Sotto\\") + campo(3) +
                             Costante(3, ".PDF") + valore;
  // The key first, the folder being the program's (the current one); the
  // key after a drive letter alone.
  const std::string primo = Costante(1, cartella + "modello.xml") + campo(2) + Costante(2, ".xml") + campo(3) +
                            Costante(3, ".PDF") + valore;
  const std::string unita = Costante(1, cartella + "modello.xml") + Costante(2, "Q:") + campo(2) +
                            Costante(2, ".xml") + Costante(3, "Q:") + campo(3) + Costante(3, ".PDF") + valore;
  const struct {
    const char* chiave;
    const std::string& gruppi;
    std::string fuori;                 // the path logged, "" when the document is written
    const char* messaggio;             // on the state row
    std::vector<std::string> scritti;  // the new files, in the xml folder
  } casi[] = {
      {"..\\..\\UP", come_nome, cartella + "Sotto\\..\\..\\UP.PDF", "errore generico emissione PDF", {}},
      {"..", come_nome, "", "Ok", {"...xml", "sotto/...PDF"}},
      {".", come_nome, "", "Ok", {"..xml", "sotto/..PDF"}},
      {"..\\..\\UP", come_cartella, cartella + "..\\..\\UP\\doc.PDF", "errore generico emissione PDF", {}},
      {"..", come_cartella, cartella + "..\\doc.PDF", "errore generico emissione PDF", {}},
      {".", come_cartella, "", "Ok", {"doc.PDF", "doc.xml"}},
      {".", a_meta, cartella + "..\\doc.xml", "errore generico Emissione XML", {}},
      // Its leading blank trimmed, the key climbs from the current folder.
      {" ..\\UP", primo, "..\\UP.PDF", "errore generico emissione PDF", {}},
      // "Q:..\\UP" is the folder above the drive's.
      {"..\\UP", unita, "Q:..\\UP.PDF", "errore generico emissione PDF", {}},
  };
  // The current folder, below the xml folder, for the paths without a folder.
  struct Cartella_Corrente {
    fs::path prima = fs::current_path();
    ~Cartella_Corrente() { fs::current_path(prima); }
  } corrente;
  fs::current_path(xml / "sotto");
  int n = 0;
  for (const auto& c : casi) {
    const std::string nome = Format(static_cast<int64_t>(++n), "0000");
    SCOPED_TRACE(nome + " " + c.chiave);
    const std::vector<std::string> prima = Tutti_I_File(unita_), prima_sopra = File_Di(dir_.Dir());
    Spool(nome, "consegna = X\n", chiave + c.gruppi, Pagine({{c.chiave, "uno"}}));
    Esegui();
    EXPECT_EQ(Stato(), c.messaggio);
    std::vector<std::string> nuovi;
    for (const std::string& f : Tutti_I_File(unita_))
      if (std::find(prima.begin(), prima.end(), f) == prima.end()) nuovi.push_back(f);
    std::vector<std::string> attesi;
    for (const std::string& f : c.scritti) attesi.push_back("uscita/a/b/xml/" + f);
    std::sort(attesi.begin(), attesi.end());
    EXPECT_EQ(nuovi, attesi);
    EXPECT_EQ(File_Di(dir_.Dir()), prima_sopra);  // nothing above the drive's folder
    const std::string log = File_Leggi(base_.File_LOG);
    if (!c.fuori.empty()) {
      EXPECT_NE(log.find("] Percorso fuori dalla sua cartella: " + c.fuori), std::string::npos) << log;
      EXPECT_NE(Esito_Host(nome).find("*ERR"), std::string::npos);
    } else {
      EXPECT_EQ(Esito_Host(nome).find("*ERR"), std::string::npos) << Esito_Host(nome);
    }
    for (const std::string& f : c.scritti) {
      if (f.ends_with(".xml")) {
        EXPECT_EQ(File_Leggi(xml / f), "<d>" + std::string(c.chiave) + "</d>\r\n");
      }
      fs::remove(xml / f);
    }
  }
}

namespace {

// A mount namespace of the test process's own, whose mounts are private:
// they go with the process. Only for root (the test then runs alone in its
// process, as ctest runs it).
bool Montaggi_Propri() {
  static const bool propri = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return propri;
}

}  // namespace

// A named counter whose new value the settings file cannot take (a
// read-only file, a full file system). Unwritable before the spool file
// comes: the spool file fails before anything is printed, with the stage's
// message, the log naming the settings file and the reason, and no done
// record. Unwritable only once the saving stage has begun (a disk filled
// meanwhile): the counter advances in the program all the same, the
// document that would use the name is not written, and the spool file ends
// likewise without its done record, so the host offers it again. Once the
// file can be written the spool file is done, each document under a name of
// its own, and the counter in the file goes on from the program's. The
// backup number advances in the program too, and in the backup folder, so
// that a restart does not give it again.
class Contatore_Non_Salvabile : public Strada_Emissione {
 protected:
  Contatore_Non_Salvabile() {
    pdf_ = &salva_;
    stampa_ = &stampa_finta_;
  }

  // A print stage that only counts its runs.
  struct Stampa_Contata : Fase_Uscita {
    int volte = 0;
    bool Esegui(const Stato_Spool&, const Strada_Fase&) override {
      ++volte;
      return true;
    }
  } stampa_finta_;
  // Run as the PDF stage begins, after its check.
  std::function<void()> nella_fase_;
  Dopo salva_{emissione_pdf_, [this] {
                if (nella_fase_) nella_fase_();
              }};

  // `blocca` makes the settings file unwritable and says why (for the log),
  // `sblocca` undoes it.
  void Prova(const std::function<void()>& blocca, const std::string& ragione, const std::function<void()>& sblocca) {
    const fs::path uscita = unita_ / "uscita" / "fatture";
    fs::create_directories(uscita);
    const std::string pagine =
        "cartella = Q:\\Uscita\\Fatture\nout_width = 48\nout_height = 48\ntxt_cols = 8\ntxt_rows = 1\n"
        "txt_left = 0\ntxt_top = 0\ntxt_col_dim = 6\ntxt_row_dim = 12\nstampa = S\n";
    pannello_.Interruttore_Imposta(Pannello::Riga_Stampa, true);
    // Three documents; their keys alternate, so each page is a document.
    Spool("0001", pagine, "F | K | 1 | 1 | 0 | 1 | 7 | A |\n", "A##NFAT\n<FF>B##NFAT\n<FF>A##NFAT\n<FF>");
    auto fallisce = [&] {
      EXPECT_FALSE(server_->Spool_Get());
      s_.orologio.Avanza(600000);  // past the pause before the spool file is taken again
      EXPECT_EQ(Stato(), "errore generico emissione PDF");
      EXPECT_TRUE(Nomi(uscita).empty());
      EXPECT_TRUE(fs::exists(coda_ / "0001"));
      EXPECT_FALSE(fs::exists(s_.fatti / "0001"));
    };
    {
      SCOPED_TRACE("before the spool file");
      blocca();
      fallisce();
      sblocca();
      EXPECT_EQ(stampa_finta_.volte, 0);
      const std::string log = File_Leggi(base_.File_LOG);
      EXPECT_NE(log.find("[Spool_PDF] Numeratori non salvabili in " + base_.File_INI + ": " + ragione +
                         ": file di spool non emesso"),
                std::string::npos)
          << log;
      EXPECT_EQ(log.find("##NFAT"), std::string::npos) << log;
    }
    nella_fase_ = blocca;
    for (int volta = 1; volta <= 2; ++volta) {
      SCOPED_TRACE(volta);
      fallisce();
      sblocca();
    }
    nella_fase_ = nullptr;
    const std::string log = File_Leggi(base_.File_LOG);
    for (const char* valore : {"1", "2"})
      EXPECT_NE(log.find(std::string("Impossibile scrivere [Numeratori] ##NFAT=") + valore + " in " + base_.File_INI +
                         ": " + ragione),
                std::string::npos)
          << log;
    EXPECT_NE(log.find("[Spool_PDF] Numeratore non salvato in " + base_.File_INI), std::string::npos) << log;
    Esegui();
    EXPECT_EQ(Stato(), "Ok");
    EXPECT_EQ(Nomi(uscita), (std::vector<std::string>{"A000003.PDF", "A000005.PDF", "B000004.PDF"}));
    EXPECT_EQ(Profilo_Leggi(base_.File_INI, "Numeratori", "##NFAT"), "5");
    EXPECT_EQ(Esito_Host("0001").find("*ERR"), std::string::npos) << Esito_Host("0001");

    // The backup number likewise: two spool files done while the file
    // cannot take it keep their copies apart.
    base_.Generale.Backup = true;
    blocca();
    for (const char* spool : {"0002", "0003"}) {
      Spool(spool, pagine, "F | K | 1 | 1 | 0 | 1 | 7 | A |\n", std::string("S") + spool + "\n<FF>");
      Esegui();
    }
    // And after a restart: the program started again on the same folder
    // (its own number gone with the run) takes the next one.
    {
      Server_Base riavviata{s_.orologio, s_.messaggi, s_.stampanti};
      ASSERT_TRUE(riavviata.Base_Inizializza(s_.programma.string(), ""));
      Backup_Copia(riavviata);
    }
    sblocca();
    auto copie = [&](const char* numero) {
      int n = 0;
      for (const std::string& f : Nomi(base_.Percorso_Backup))
        n += f.starts_with(numero) && (f.ends_with(".TXT") || f.ends_with(".PNG"));
      return n;
    };
    EXPECT_EQ(copie("000000001_"), 3) << File_Leggi(base_.File_LOG);
    EXPECT_EQ(copie("000000002_"), 3);
    EXPECT_EQ(copie("000000003_"), 3);
    EXPECT_EQ(Nomi(uscita).size(), 5u);
    // Once the file takes the number, the backup folder keeps it no more.
    Backup_Copia(base_);
    EXPECT_EQ(copie("000000004_"), 3);
    EXPECT_EQ(Profilo_Leggi(base_.File_INI, "Backup", "Indice"), "4");
    EXPECT_FALSE(fs::exists(base_.Percorso_Backup + "Indice_Non_Salvato.TXT"));
  }
};

TEST_F(Contatore_Non_Salvabile, ReadOnlySettingsFile) {
  const bool propri = Montaggi_Propri();
  Avvia();
  const std::string ini = base_.File_INI;
  if (propri) {
    // Root may write any file: the file is mounted read-only over itself.
    struct Smonta {
      std::string ini;
      ~Smonta() { ::umount2(ini.c_str(), MNT_DETACH); }
    } smonta{ini};
    Prova(
        [&] {
          ASSERT_EQ(::mount(ini.c_str(), ini.c_str(), nullptr, MS_BIND, nullptr), 0);
          ASSERT_EQ(::mount(nullptr, ini.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
        },
        std::strerror(EROFS), [&] { ASSERT_EQ(::umount2(ini.c_str(), MNT_DETACH), 0); });
    return;
  }
  fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (::access(ini.c_str(), W_OK) == 0) GTEST_SKIP() << "this process may write a read-only file";
  Prova([] {}, std::strerror(EACCES), [&] { fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write); });
}

TEST_F(Contatore_Non_Salvabile, FullFileSystem) {
  if (!Montaggi_Propri()) GTEST_SKIP() << "a file system of the test's own needs root";
  // The program folder on a small file system of its own; its log and its
  // page files stay outside, on folders mounted over theirs.
  const fs::path fuori = s_.dir.Dir() / "fuori";
  fs::create_directories(fuori);
  fs::create_directories(s_.programma);
  ASSERT_EQ(::mount("tmpfs", s_.programma.c_str(), "tmpfs", 0, "size=4m"), 0);
  // Unmounted before the test's folder is removed.
  struct Smonta {
    fs::path programma;
    ~Smonta() {
      for (const char* f : {"TmpS", "Backup", "Qod_S.LOG", ""}) ::umount2((programma / f).c_str(), MNT_DETACH);
    }
  } smonta{s_.programma};
  Avvia({}, [&] {
    File_Scrivi(s_.programma / "Qod_S.LOG", "");
    File_Scrivi(fuori / "Qod_S.LOG", "");
    ASSERT_EQ(::mount((fuori / "Qod_S.LOG").c_str(), (s_.programma / "Qod_S.LOG").c_str(), nullptr, MS_BIND, nullptr), 0);
    for (const char* f : {"TmpS", "Backup"}) {
      fs::create_directories(fuori / f);
      fs::create_directories(s_.programma / f);
      ASSERT_EQ(::mount((fuori / f).c_str(), (s_.programma / f).c_str(), nullptr, MS_BIND, nullptr), 0);
    }
  });
  const fs::path pieno = s_.programma / "pieno";
  Prova(
      [&] {
        // Filled to the last byte.
        const int fd = ::open(pieno.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string blocco(65536, 'x');
        for (size_t n = blocco.size(); n > 0;)
          if (::write(fd, blocco.data(), n) < 0) n /= 2;
        ::close(fd);
      },
      std::strerror(ENOSPC), [&] { fs::remove(pieno); });
}

// A stop request that comes inside one document (its PDF being written, a
// large XML template being copied) abandons the spool file there, without
// its done record: nothing of that document stands under a final or a
// temporary name, and what was whole before stays.
TEST_F(Strada_Emissione, StopRequestInsideOneDocument) {
  Avvia();
  const fs::path uscita = unita_ / "uscita";
  fs::create_directories(uscita / "uno");
  fs::create_directories(uscita / "grande");
  // A template of 8 MB.
  std::string modello = "<d>\r\n";
  while (modello.size() < (8 << 20)) modello += "  <riga>CHIAVE una riga del modello, lunga quanto basta</riga>\r\n";
  modello += "</d>\r\n";
  File_Scrivi(uscita / "grande" / "modello.xml", modello);
  const std::string cartella = "Q:\\Uscita\\Grande\\";
  const std::string xml = Costante(1, cartella + "modello.xml") + Costante(2, cartella) + Chiave(2, 3) +
                          Costante(2, ".xml") + Costante(3, cartella) + Chiave(3, 3) + Costante(3, ".PDF") +
                          "M | 6 | CHIAVE | 1 | 1 | 3 | A | R |\n";
  // Whether a file's name in `cartella` begins with `inizio`.
  auto inizia = [](const fs::path& d, const std::string& inizio) {
    for (const std::string& n : Nomi(d))
      if (n.starts_with(inizio)) return true;
    return false;
  };
  const struct {
    const char* nome;
    std::string attributi, definizioni, dati;
    std::function<bool()> quando;  // the stop comes
    fs::path cartella;
    std::vector<std::string> file;  // left there
  } casi[] = {
      {"one document of 40 pages, its PDF being written", "cartella = Q:\\Uscita\\Uno\n", kChiave,
       [] {
         std::string d;
         for (int p = 0; p < 40; ++p) d += "A\nuno\n<FF>";
         return d;
       }(),
       [&] { return inizia(uscita / "uno", ".~qodpdf"); }, uscita / "uno", {}},
      {"a template of 8 MB being copied", "consegna = X\n", std::string(kChiave) + xml,
       Pagine({{"A", "uno"}, {"B", "due"}}), [&] { return inizia(uscita / "grande", "A.xml#"); }, uscita / "grande",
       {"A.PDF", "B.PDF", "modello.xml"}},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string spool = Format(static_cast<int64_t>(++n), "0000");
    Spool(spool, c.attributi, c.definizioni, c.dati);
    bool chiesto = false;
    server_->Arresto_Imposta([&] {
      if (!chiesto) chiesto = c.quando();
      return chiesto;
    });
    EXPECT_FALSE(server_->Spool_Get());
    EXPECT_TRUE(chiesto);
    EXPECT_TRUE(server_->Abbandonato());
    EXPECT_EQ(Nomi(c.cartella), c.file);
    EXPECT_EQ(Esito_Host(spool), "");
    EXPECT_TRUE(fs::exists(coda_ / spool));
    fs::remove_all(coda_ / spool);
  }
  EXPECT_EQ(File_Leggi(base_.File_LOG).find("Errore"), std::string::npos) << File_Leggi(base_.File_LOG);
}
