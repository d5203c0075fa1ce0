#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qod/prova/costruzione.h"
#include "qod/winpath.h"

using namespace qod;

TEST(WinPath, SeparatorsDrivesAndUnc) {
  ::unsetenv("QOD_DRIVE_C");
  ::unsetenv("QOD_UNC_ROOT");
  EXPECT_EQ(Percorso_Unix("a\\b\\c.txt"), "a/b/c.txt");
  EXPECT_EQ(Percorso_Unix("C:\\Output\\"), "/Output/");
  EXPECT_EQ(Percorso_Unix("c:Output"), "/Output");
  EXPECT_EQ(Percorso_Unix("\\\\srv\\share\\x.pdf"), "/net/srv/share/x.pdf");
  ::setenv("QOD_DRIVE_C", "/srv/c/", 1);
  ::setenv("QOD_UNC_ROOT", "/mnt/unc", 1);
  EXPECT_EQ(Percorso_Unix("C:\\Output\\a.pdf"), "/srv/c/Output/a.pdf");
  EXPECT_EQ(Percorso_Unix("C:"), "/srv/c/");
  EXPECT_EQ(Percorso_Unix("\\\\srv\\share"), "/mnt/unc/srv/share");
  ::unsetenv("QOD_DRIVE_C");
  ::unsetenv("QOD_UNC_ROOT");
}

TEST(WinPath, MatchesComponentsCaseInsensitively) {
  auto base = qod::prova::Cartella_Temporanea() / ("qod_winpath_" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "Lgo");
  std::ofstream(base / "Lgo" / "logo.bmp") << "x";
  std::string cartella = base.string() + "/";
  EXPECT_EQ(Percorso_Risolvi(cartella + "\\Lgo\\LOGO.BMP"), cartella + "Lgo/logo.bmp");
  EXPECT_EQ(Percorso_Risolvi(cartella + "LGO\\logo.bmp"), cartella + "Lgo/logo.bmp");
  EXPECT_TRUE(Percorso_Esiste(cartella + "lgo\\Logo.Bmp"));
  // A name that matches nothing is kept as written, for files to create.
  EXPECT_EQ(Percorso_Risolvi(cartella + "lgo\\Nuovo.TIF"), cartella + "Lgo/Nuovo.TIF");
  EXPECT_EQ(Percorso_Risolvi(cartella + "Manca\\X\\y.pdf"), cartella + "Manca/X/y.pdf");
  EXPECT_EQ(Percorso_Risolvi(cartella + "lgo\\"), cartella + "Lgo/");
  std::filesystem::remove_all(base);
}

TEST(WinPath, FolderPart) {
  EXPECT_EQ(Percorso_Cartella("C:\\a\\b.pdf"), "C:\\a\\");
  EXPECT_EQ(Percorso_Cartella("/x/y"), "/x/");
  EXPECT_EQ(Percorso_Cartella("y"), "");
}

// Look-ups of names that do not exist as written: one scan per folder while
// the folder stays unchanged, and never a stale answer after a change; with
// the folder's changes reported by the kernel (a local file system) and
// without (as on a network file system).
class WinPathIndex : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    Percorso_Sorveglianza(GetParam());
    base_ = qod::prova::Cartella_Temporanea() /
            ("qod_winpath_index_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "Dati");
    cartella_ = base_.string() + "/Dati/";
  }
  void TearDown() override {
    std::filesystem::remove_all(base_);
    Percorso_Sorveglianza(true);
  }

  void Crea(const std::string& nome) { std::ofstream(base_ / "Dati" / nome) << "x"; }

  // The folder's modification time an hour back.
  void Invecchia() {
    std::filesystem::last_write_time(base_ / "Dati",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }

  std::filesystem::path base_;
  std::string cartella_;
};

TEST_P(WinPathIndex, UnchangedFolderIsScannedOnceAndChangesAreSeen) {
  for (const char* n : {"Alfa.txt", "beta.TXT", "gamma"}) Crea(n);
  Invecchia();
  const uint64_t prima = Percorso_Scansioni();
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "ALFA.TXT"), cartella_ + "Alfa.txt");
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "BETA.txt"), cartella_ + "beta.TXT");
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "Nuovo.pdf"), cartella_ + "Nuovo.pdf");
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "gamma"), cartella_ + "gamma");  // as written: no scan
  EXPECT_EQ(Percorso_Scansioni(), prima + 1);

  // A new file, a removed one, and a new file whose folder was then given
  // back its earlier modification time (as two changes within one tick of
  // the clock leave it): each is seen.
  Crea("nuovo.PDF");
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "Nuovo.pdf"), cartella_ + "nuovo.PDF");
  std::filesystem::remove(base_ / "Dati" / "Alfa.txt");
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "ALFA.TXT"), cartella_ + "ALFA.TXT");
  Invecchia();
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "DELTA"), cartella_ + "DELTA");
  const auto tempo = std::filesystem::last_write_time(base_ / "Dati");
  Crea("delta");
  std::filesystem::last_write_time(base_ / "Dati", tempo);
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "DELTA"), cartella_ + "delta");
}

TEST_P(WinPathIndex, RecentlyChangedFolderGivesNoStaleAnswer) {
  // Within one tick of a coarse folder clock: a file made right after a
  // look-up missed it is found at once.
  for (int i = 0; i < 3; ++i) {
    const std::string nome = "Pagina" + std::to_string(i) + ".tif";
    EXPECT_EQ(Percorso_Risolvi(cartella_ + "PAGINA" + std::to_string(i) + ".TIF"),
              cartella_ + "PAGINA" + std::to_string(i) + ".TIF");
    Crea(nome);
    EXPECT_EQ(Percorso_Risolvi(cartella_ + "PAGINA" + std::to_string(i) + ".TIF"), cartella_ + nome);
  }
}

TEST_P(WinPathIndex, OwnFolderKeepsNewNamesWithoutScanning) {
  std::filesystem::create_directories(base_ / "Dati" / "Sotto");
  Crea("vecchio.tif");
  Percorso_Cartella_Propria(base_.string() + "/DATI");
  const uint64_t prima = Percorso_Scansioni();
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "00001_I_00001.TIF"), cartella_ + "00001_I_00001.TIF");
  EXPECT_EQ(Percorso_Risolvi(cartella_ + "vecchio.tif"), cartella_ + "vecchio.tif");
  EXPECT_EQ(Percorso_Scansioni(), prima);
  // Folders inside it, and the folders above it, are still matched.
  EXPECT_EQ(Percorso_Risolvi(base_.string() + "/dati/SOTTO/x.tif"), cartella_ + "Sotto/x.tif");
}

// Another process changes the folder between two look-ups (as a user or a
// program beside the server would): each change, in any case, is seen at the
// next look-up.
TEST_P(WinPathIndex, ChangesByAnotherProcessAreSeenAtTheNextLookUp) {
  namespace fs = std::filesystem;
  const fs::path dati = base_ / "Dati";
  // Runs `cambia` in a child process and waits for it.
  auto altro_processo = [](const std::function<void()>& cambia) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      cambia();
      ::_exit(0);
    }
    int stato = 0;
    ASSERT_EQ(::waitpid(pid, &stato, 0), pid);
    ASSERT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
  };
  struct Caso {
    const char* cosa;
    std::function<void()> cambia;  // in the other process
    const char* cercato;           // as the program writes it
    const char* atteso;            // what the look-up gives after the change
    uint64_t scansioni = 0;        // folders scanned by it, watched: only a new folder
  };
  const Caso casi[] = {
      {"a file created in another case", [&] { std::ofstream(dati / "Fattura.Pdf") << "x"; }, "FATTURA.PDF",
       "Fattura.Pdf"},
      {"two files created",
       [&] {
         std::ofstream(dati / "Uno.Txt") << "1";
         std::ofstream(dati / "Due.Txt") << "2";
       },
       "UNO.TXT", "Uno.Txt"},
      // Each name is reported moved away and moved in: both stay.
      {"two files exchanged", [&] { ::renameat2(AT_FDCWD, (dati / "Uno.Txt").c_str(), AT_FDCWD,
                                                (dati / "Due.Txt").c_str(), RENAME_EXCHANGE); },
       "DUE.TXT", "Due.Txt"},
      {"the other of the two exchanged", [] {}, "UNO.TXT", "Uno.Txt"},
      {"a file renamed to another case", [&] { fs::rename(dati / "Fattura.Pdf", dati / "fattura.pdf"); },
       "FATTURA.PDF", "fattura.pdf"},
      {"a file renamed away", [&] { fs::rename(dati / "fattura.pdf", dati / "Altro.PDF"); }, "FATTURA.PDF",
       "FATTURA.PDF"},
      {"the renamed file under its new name", [] {}, "altro.pdf", "Altro.PDF"},
      {"a file removed", [&] { fs::remove(dati / "Altro.PDF"); }, "altro.pdf", "altro.pdf"},
      {"a folder created in another case", [&] { fs::create_directory(dati / "Sotto"); }, "SOTTO/x.pdf",
       "Sotto/x.pdf", 1},
      {"the folder replaced by another of the same name in another case",
       [&] {
         fs::remove_all(dati);
         fs::create_directories(dati / "sotto");
         std::ofstream(dati / "Nuovo.TXT") << "x";
       },
       "NUOVO.txt", "Nuovo.TXT", 1},
  };
  for (const Caso& c : casi) {
    // The look-up before the change keeps the folder's index.
    Percorso_Risolvi(cartella_ + c.cercato);
    altro_processo(c.cambia);
    const uint64_t prima = Percorso_Scansioni();
    EXPECT_EQ(Percorso_Risolvi(cartella_ + c.cercato), cartella_ + c.atteso) << c.cosa;
    if (GetParam()) {
      EXPECT_EQ(Percorso_Scansioni() - prima, c.scansioni) << c.cosa;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sorveglianza, WinPathIndex, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Watched" : "Unwatched");
                         });

// Names the program writes into one folder, as a batch of one-page documents
// does (each written under a temporary name and renamed, after its old file
// was looked for), are known without scanning the folder again: the scans
// stay a few however many names are made, and a name written in another
// case still finds the file the program made.
TEST(WinPathIndexWatched, NamesWrittenByTheProgramNeedNoScan) {
  namespace fs = std::filesystem;
  const fs::path base = qod::prova::Cartella_Temporanea() / ("qod_winpath_scritti_" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "Uscita");
  const std::string cartella = base.string() + "/Uscita/";
  if (const std::string perche = Percorso_Non_Sorvegliabile(cartella); !perche.empty()) {
    fs::remove_all(base);
    GTEST_SKIP() << "folders cannot be watched here: " << perche;
  }
  const uint64_t prima = Percorso_Scansioni();
  auto nome = [](const char* prefisso, int i, const char* estensione) {
    char n[32];
    std::snprintf(n, sizeof n, "%s%05d%s", prefisso, i, estensione);
    return std::string(n);
  };
  for (int i = 0; i < 10000; ++i) {
    const std::string percorso = Percorso_Risolvi(cartella + nome("Doc", i, ".PDF"));
    ASSERT_EQ(percorso, cartella + nome("Doc", i, ".PDF"));
    const fs::path temporaneo = base / "Uscita" / ".~doc.tmp";
    std::ofstream(temporaneo) << "x";
    fs::rename(temporaneo, percorso);
    if (i % 1000 == 999) {
      EXPECT_EQ(Percorso_Risolvi(cartella + nome("doc", i, ".pdf")), percorso);
    }
  }
  EXPECT_LE(Percorso_Scansioni() - prima, 2u);
  fs::remove_all(base);
}

// More changes between two look-ups than the kernel queues for the program:
// the reports lost, the folder is scanned again, and nothing is missed.
TEST(WinPathIndexWatched, LostReportsMeanOneScanMore) {
  int coda = 16384;
  if (std::ifstream f("/proc/sys/fs/inotify/max_queued_events"); f) f >> coda;
  if (coda > 200000) GTEST_SKIP() << "a report queue of " << coda;
  namespace fs = std::filesystem;
  const fs::path base = qod::prova::Cartella_Temporanea() / ("qod_winpath_traboccata_" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "Dati");
  const std::string cartella = base.string() + "/Dati/";
  if (const std::string perche = Percorso_Non_Sorvegliabile(cartella); !perche.empty()) {
    fs::remove_all(base);
    GTEST_SKIP() << "folders cannot be watched here: " << perche;
  }
  EXPECT_EQ(Percorso_Risolvi(cartella + "ULTIMO.TXT"), cartella + "ULTIMO.TXT");
  // One more than the queue this system keeps.
  for (int i = 0; i <= coda; ++i) std::ofstream(base / "Dati" / std::to_string(i)) << "";
  std::ofstream(base / "Dati" / "ultimo.txt") << "x";
  const uint64_t prima = Percorso_Scansioni();
  EXPECT_EQ(Percorso_Risolvi(cartella + "ULTIMO.TXT"), cartella + "ultimo.txt");
  EXPECT_EQ(Percorso_Scansioni() - prima, 1u);
  EXPECT_EQ(Percorso_Risolvi(cartella + "Ultimo.Txt"), cartella + "ultimo.txt");
  EXPECT_EQ(Percorso_Scansioni() - prima, 1u);
  fs::remove_all(base);
}

// Names looked up in turn in many folders, as documents spread over a
// folder per customer are: each folder is scanned once, however many
// folders there are; what the indexes keep is bounded by their names.
TEST(WinPathIndexWatched, ManyFoldersAreScannedOnceEach) {
  namespace fs = std::filesystem;
  const fs::path base = qod::prova::Cartella_Temporanea() / ("qod_winpath_molte_" + std::to_string(::getpid()));
  fs::remove_all(base);
  constexpr int kCartelle = 200;
  for (int i = 0; i < kCartelle; ++i) {
    fs::create_directories(base / ("Cliente" + std::to_string(i)));
    std::ofstream(base / ("Cliente" + std::to_string(i)) / "Fattura.Pdf") << "x";
  }
  if (const std::string perche = Percorso_Non_Sorvegliabile(base.string()); !perche.empty()) {
    fs::remove_all(base);
    GTEST_SKIP() << "folders cannot be watched here: " << perche;
  }
  const uint64_t prima = Percorso_Scansioni();
  for (int giro = 0; giro < 3; ++giro)
    for (int i = 0; i < kCartelle; ++i) {
      const std::string cartella = base.string() + "/Cliente" + std::to_string(i) + "/";
      ASSERT_EQ(Percorso_Risolvi(cartella + "FATTURA.PDF"), cartella + "Fattura.Pdf");
    }
  EXPECT_EQ(Percorso_Scansioni() - prima, static_cast<uint64_t>(kCartelle));
  fs::remove_all(base);
}

// Past the names the indexes may hold together, those looked at longest ago
// go; names that go from a folder make room again.
TEST(WinPathIndexWatched, IndexesBeyondTheirNamesGoLeastRecentlyUsedFirst) {
  namespace fs = std::filesystem;
  const fs::path base = qod::prova::Cartella_Temporanea() / ("qod_winpath_limite_" + std::to_string(::getpid()));
  fs::remove_all(base);
  for (const char* c : {"A", "B", "C"}) {
    fs::create_directories(base / c);
    for (int i = 0; i < 50; ++i) std::ofstream(base / c / ("f" + std::to_string(i))) << "";
  }
  if (const std::string perche = Percorso_Non_Sorvegliabile(base.string()); !perche.empty()) {
    fs::remove_all(base);
    GTEST_SKIP() << "folders cannot be watched here: " << perche;
  }
  Percorso_Sorveglianza(true);  // no index kept from before
  Percorso_Limiti_Indici(120, 0);
  // Scans made by looking a name up in each folder in turn.
  auto scansioni = [&](std::initializer_list<const char*> cartelle) {
    const uint64_t prima = Percorso_Scansioni();
    for (const char* c : cartelle) {
      const std::string cartella = base.string() + "/" + c + "/";
      EXPECT_EQ(Percorso_Risolvi(cartella + "F7"), cartella + "f7") << c;
    }
    return Percorso_Scansioni() - prima;
  };
  EXPECT_EQ(scansioni({"A", "B"}), 2u);       // 100 names
  EXPECT_EQ(scansioni({"C"}), 1u);            // 150: A goes
  EXPECT_EQ(scansioni({"B", "C"}), 0u);
  EXPECT_EQ(scansioni({"A"}), 1u);            // B goes
  for (int i = 10; i < 50; ++i) fs::remove(base / "C" / ("f" + std::to_string(i)));
  EXPECT_EQ(scansioni({"C", "B"}), 1u);       // C holds 10: 50 + 10 + 50 fit
  EXPECT_EQ(scansioni({"A", "B", "C"}), 0u);
  Percorso_Limiti_Indici(0, 0);
  fs::remove_all(base);
}

// A folder whose changes cannot be watched (a file system whose changes
// made elsewhere the kernel does not see) is said once, with the reason,
// to the program's log: there a folder being written is read again for
// each new name.
TEST(WinPathWatch, AFolderNotWatchedIsSaidOnce) {
  std::vector<std::string> avvisi;
  Percorso_Avvisi([&](const std::string& a) { avvisi.push_back(a); });
  // /proc: a file system of the kernel's own, not one of the local ones.
  for (const char* p : {"/proc/QOD_NON_C_E", "/proc/qod_non_c_e", "/proc/self/QOD_NON_C_E"})
    EXPECT_EQ(Percorso_Risolvi(p), p);
  Percorso_Avvisi({});
  ASSERT_EQ(avvisi.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
  EXPECT_TRUE(avvisi[0].starts_with("[Percorsi] Cartella non sorvegliata: /proc/ (file system 0x9FA0")) << avvisi[0];
  EXPECT_NE(Percorso_Non_Sorvegliabile("/proc"), "");
}
