// Bad input of every kind: damaged strips, logos and tag images, command
// files of random lines with values at and past every limit, page texts of
// random bytes, overlong lines. Every call ends with a message or a page,
// never a crash, and the outcome flags agree with each other. Pages that
// take long end soon after a stop request, with nothing saved.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "campioni.h"
#include "forme.h"
#include "qod/arresto.h"
#include "qod/imaging/file.h"
#include "qod/imaging/pagina.h"
#include "supporto.h"

using namespace qod;
using namespace qod::prova;

namespace {

void Pagina_Piccola(Qod_IMG& g, const std::string& uscita, int codice) {
  Pagina_Imposta(g, uscita, {300, 200, codice, 100, 100, 4, 4, 14, 6});
  g.qodimg_Fnt_File = Striscia_Prova();
}

// The outcome flags agree: an error has a message, a success none.
void Coerente(const Qod_IMG& g) {
  EXPECT_EQ(g.qodimg_Error, !g.qodimg_Status.empty()) << g.qodimg_Status;
}

std::string Troncato(const std::string& file, size_t n) {
  std::string d = File_Leggi(file);
  return d.substr(0, std::min(n, d.size()));
}

}  // namespace

TEST(Robusto, DamagedStripsAndLogosAreRefusedWithTheirMessages) {
  Cartella_Prova dir{"img"};
  File_Scrivi(dir / "testo.txt", Righe({"abc"}));
  File_Scrivi(dir / "strip_corta.bmp", Troncato(Striscia_Prova(), 200));
  Scrivi_Bmp(Logo_Prova(64, 32), dir / "logo.bmp");
  File_Scrivi(dir / "logo_corto.bmp", Troncato(dir / "logo.bmp", 80));
  {
    img::Immagine l = Logo_Prova(64, 32);
    img::Parametri_Salvataggio p;
    p.opzioni = "EXTENSION = PNG";
    ASSERT_TRUE(img::Salva(l, dir / "logo.png", p));
    p.opzioni = "EXTENSION = TIF";
    p.compressione = 5;
    ASSERT_TRUE(img::Salva(l, dir / "logo.tif", p));
  }
  File_Scrivi(dir / "logo_corto.png", Troncato(dir / "logo.png", 60));
  File_Scrivi(dir / "logo_corto.tif", Troncato(dir / "logo.tif", 40));
  File_Scrivi(dir / "vuoto.bmp", "");
  struct {
    const char* strip;
    const char* logo;
    std::string messaggio;
  } casi[] = {
      {"strip_corta.bmp", "", "Errore caricamento " + dir / "strip_corta.bmp"},
      {"vuoto.bmp", "", "Errore caricamento " + dir / "vuoto.bmp"},
      {"", "logo_corto.bmp", "Errore caricamento " + dir / "logo_corto.bmp"},
      {"", "logo_corto.png", "Errore caricamento " + dir / "logo_corto.png"},
      {"", "logo_corto.tif", "Errore caricamento " + dir / "logo_corto.tif"},
      {"", "testo.txt", "Errore caricamento " + dir / "testo.txt"},
  };
  for (const auto& c : casi) {
    Qod_IMG g;
    Pagina_Piccola(g, dir / "p.png", 7);
    g.qodimg_Txt_File = dir / "testo.txt";
    if (*c.strip) g.qodimg_Fnt_File = dir / c.strip;
    if (*c.logo) g.qodimg_Im1_File = dir / c.logo;
    g.qodimg_Elabora(true);
    EXPECT_TRUE(g.qodimg_Error) << c.strip << c.logo;
    EXPECT_EQ(g.qodimg_Status, c.messaggio);
    EXPECT_FALSE(fs::exists(dir.Dir() / "p.png"));
  }
}

TEST(Robusto, RandomCommandFilesEndWithAPageOrAMessage) {
  Cartella_Prova dir{"img"};
  Scrivi_Bmp(Logo_Prova(40, 30), dir / "logo.bmp");
  File_Scrivi(dir / "logo_corto.bmp", Troncato(dir / "logo.bmp", 70));
  File_Scrivi(dir / "b32_corto.bmp", std::string("BM") + std::string(26, '\0') + "\x20" + std::string(30, '\x7f'));
  const std::vector<std::string> codici = {"TP", "rc", "RC", "RI", "CO", "bW", "bH", "BW", "BH", "BT", "FN", "FD",
                                           "FR", "FW", "FP", "FI", "FU", "RX", "RY", "OX", "OY", "IW", "IH", "iX",
                                           "iY", "iW", "iH", "iR", "OV", "CF", "CT", "32", "IN", "CP", "TN", "zz"};
  // Values a page may well hold, and values at and past the limits.
  const std::vector<std::string> buoni = {
      "0", "1", "2", "5", "14", "099", "800", "801", "809", "818", "900", "3600", "12.5", "S", "N", "0,0,0",
      "255,255,255", "10,20,30", "<CLR>", "414243", "41ab4", "Courier New", "Quillon 123", "40", "150", "-20",
      "3,10,5", dir / "logo.bmp", dir / "manca.bmp"};
  const std::vector<std::string> estremi = {
      "-1", "26", "3601", "2147483647", "-2147483648", "99999999999", "&HFFFF", "1e308", "-1e308", "", "abc",
      "300,-5,2", "1,2", "16384", "20000", "65536", dir / "logo_corto.bmp", dir / "b32_corto.bmp"};
  std::mt19937 caso(2026);
  int pagine = 0, errori = 0;
  for (int file = 0; file < 60; ++file) {
    std::vector<std::string> righe;
    for (int r = 0; r < 25; ++r) {
      const auto& c = caso() % 5 == 0 ? std::string("VA") : codici[caso() % codici.size()];
      std::string v = caso() % 6 ? buoni[caso() % buoni.size()] : estremi[caso() % estremi.size()];
      if ((c == "CF" || c == "CT") && caso() % 6) v = std::to_string(caso() % 256) + "," + std::to_string(caso() % 300) + ",7";
      switch (caso() % 12) {
        case 0: righe.push_back("{" + c + "=" + v); break;            // no closing brace
        case 1: righe.push_back(std::string(1, static_cast<char>(caso())) + c + "=" + v + "}"); break;
        case 2: righe.push_back("{" + c + "=" + v + "}" + v + "}"); break;
        default: righe.push_back("{" + c + "=" + v + "}");
      }
    }
    File_Scrivi(dir / "comandi.txt", Righe(righe));
    Qod_IMG g;
    Pagina_Piccola(g, dir / "p.png", file % 2 ? 9 : 7);
    g.qodimg_Cmd_File = dir / "comandi.txt";
    g.qodimg_Cmd_CPY = static_cast<int32_t>(caso() % 7);
    for (bool iniz : {true, false}) {
      g.qodimg_Elabora(iniz);
      Coerente(g);
      (g.qodimg_Error ? errori : pagine)++;
    }
  }
  // Both ends are reached: some files draw pages, some fail.
  EXPECT_GT(pagine, 0);
  EXPECT_GT(errori, 0);
}

TEST(Robusto, RandomPageTextsAndOverlongLines) {
  Cartella_Prova dir{"img"};
  std::mt19937 caso(5);
  std::string testo(300000, '\0');
  for (auto& b : testo) b = static_cast<char>(caso());
  File_Scrivi(dir / "testo.bin", testo);
  // A command file with one line of 3 MB, then a tag that draws.
  File_Scrivi(dir / "comandi.txt", "{VA=" + std::string(3 << 20, 'x') + "}\r\n{TP=900}\r\n{IW=5}\r\n{IH=5}\r\n"
                                  "{CF=0,0,0}\r\n{OX=290}\r\n{OY=190}\r\n{VA=<CLR>}\r\n");
  Qod_IMG g;
  Pagina_Piccola(g, dir / "p.png", 7);
  g.qodimg_Txt_File = dir / "testo.bin";
  g.qodimg_Cmd_File = dir / "comandi.txt";
  g.qodimg_Elabora(true);
  ASSERT_FALSE(g.qodimg_Error) << g.qodimg_Status;
  const img::Immagine p = Carica(dir / "p.png");
  EXPECT_TRUE(Tutto(p, 290, 190, 5, 5, img::Nero));
  EXPECT_GT(Scuri(p, 0, 0, 290, 190), 100);
  // Hidden cells from a damaged command file.
  File_Scrivi(dir / "tn.txt", "{TN=" + std::string(100000, '9') + ",1,1}\r\n");
  g.qodimg_Cmd_File = dir / "tn.txt";
  g.qodimg_Elabora(true);
  EXPECT_EQ(g.qodimg_Status, "Errore lettura {TN=...,...,...}");
}

TEST(Robusto, ExtremeGridAndLogoValuesStayInsideThePage) {
  Cartella_Prova dir{"img"};
  File_Scrivi(dir / "testo.txt", Righe(std::vector<std::string>(20, std::string(120, 'W'))));
  Scrivi_Bmp(Logo_Prova(64, 32), dir / "logo.bmp");
  struct {
    int16_t col_dim, row_dim, left, top, cols, rows;
  } casi[] = {{1999, 1999, 299 - 1, 199 - 1, 999, 999},
              {0, 0, -299, -199, 999, 999},
              {1, 1, -299, -199, 1, 1}};
  for (const auto& c : casi) {
    Qod_IMG g;
    Pagina_Piccola(g, dir / "p.tif", 1);
    g.qodimg_Txt_File = dir / "testo.txt";
    g.qodimg_Txt_Col_Dim = c.col_dim;
    g.qodimg_Txt_Row_Dim = c.row_dim;
    g.qodimg_Txt_Left = c.left;
    g.qodimg_Txt_Top = c.top;
    g.qodimg_Txt_Cols = c.cols;
    g.qodimg_Txt_Rows = c.rows;
    g.qodimg_Im1_File = dir / "logo.bmp";
    g.qodimg_Im1_Left = -299;
    g.qodimg_Im1_Top = 199;
    g.qodimg_Im1_Pos = 1;
    g.qodimg_Elabora(true);
    EXPECT_FALSE(g.qodimg_Error) << g.qodimg_Status;
    g.qodimg_Im1_Left = 299;
    g.qodimg_Im1_Top = -199;
    g.qodimg_Im1_Width = g.qodimg_Im1_Height = 0;
    g.qodimg_Im1_ZoomX = 16;
    g.qodimg_Im1_ZoomY = 0.1;
    g.qodimg_Elabora(false);
    EXPECT_FALSE(g.qodimg_Error) << g.qodimg_Status;
  }
}

namespace {

// A stop request that comes `dopo_ms` after it is made, from another thread,
// as a signal's flag does; it notes when it came.
class Arresto_Dopo {
 public:
  explicit Arresto_Dopo(int dopo_ms)
      : filo_([this, dopo_ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(dopo_ms));
          quando_ = std::chrono::steady_clock::now();
          fermo_.store(true);
        }) {}
  ~Arresto_Dopo() { filo_.join(); }
  std::function<bool()> Richiesta() {
    return [this] { return fermo_.load(); };
  }
  bool Venuto() const { return fermo_.load(); }
  // Milliseconds from the request to now.
  int64_t Da_Allora() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quando_).count();
  }

 private:
  std::atomic<bool> fermo_{false};
  std::chrono::steady_clock::time_point quando_;
  std::thread filo_;
};

std::string Ripeti(const std::vector<std::string>& righe, int volte) {
  std::string una = Righe(righe), tutte;
  for (int i = 0; i < volte; ++i) tutte += una;
  return tutte;
}

}  // namespace

// Pages whose making takes from seconds to many minutes, each in one call: a
// stop request ends the call within moments (well inside 2 s, on a loaded
// machine and with the sanitizers too) wherever it finds it, and the page is
// not saved: the image an earlier call left under its name is gone as well.
TEST(Robusto, AStopRequestEndsALongPageWithinMomentsAndSavesNothing) {
  Cartella_Prova dir{"img"};
  img::Immagine piccola;
  ASSERT_TRUE(piccola.Crea(16, 16, 1, img::Nero));
  Scrivi_Bmp(piccola, dir / "piccola.bmp");
  struct Caso {
    const char* nome;
    int larghezza, altezza, tipo;
    double zoom;     // of the output: a canvas as large as a page may be
    int16_t orie;    // 0: the canvas is turned at the end
    std::string comandi;
  } casi[] = {
      {"200 areas of 21000 x 21000 turned 45 degrees", 850, 1100, 7, 1, 1,
       Ripeti({"{TP=900}", "{IW=21000}", "{IH=21000}", "{iR=450}", "{VA=<CLR>}"}, 200)},
      {"400 barcodes of 16384 x 2048 turned 45 degrees", 850, 1100, 7, 1, 1,
       Ripeti({"{TP=014}", "{BW=16384}", "{BH=2048}", "{iR=450}", "{VA=SPED0001234}"}, 400)},
      {"100 texts of 4000 pixels turned, bold, italic, underlined", 4288, 4288, 9, 0.66, 1,
       Ripeti({"{TP=800}", "{FD=4000}", "{FR=450}", "{FI=S}", "{FP=900}", "{FU=S}",
               "{VA=WWWWWWWWWWWW}"},
              100)},
      {"20 images stretched to 32768 x 32768", 4288, 4288, 7, 0.131, 1,
       Ripeti({"{TP=900}", "{IW=32768}", "{IH=32768}", "{VA=" + dir / "piccola.bmp" + "}"}, 20)},
      {"a canvas of 32733 x 32733 turned and shrunk", 4288, 4288, 7, 0.131, 0, ""},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    File_Scrivi(dir / "comandi.txt", c.comandi);
    File_Scrivi(dir / "p.png", "la pagina di prima");
    Qod_IMG g;
    Pagina_Imposta(g, dir / "p.png", {c.larghezza, c.altezza, c.tipo, 100, 100, 0, 0, 80, 66});
    g.qodimg_Out_ZoomX = g.qodimg_Out_ZoomY = c.zoom;
    g.qodimg_Txt_Orie = c.orie;
    g.qodimg_Cmd_File = dir / "comandi.txt";
    Arresto_Dopo arresto(300);
    g.Arresto = arresto.Richiesta();
    g.qodimg_Elabora(true);
    // The page was still being made when the request came, and ended soon after.
    ASSERT_TRUE(arresto.Venuto()) << g.qodimg_Status;
    EXPECT_LT(arresto.Da_Allora(), 2000);
    EXPECT_TRUE(g.qodimg_Error);
    EXPECT_EQ(g.qodimg_Status, "Elaborazione interrotta");
    EXPECT_FALSE(fs::exists(dir.Dir() / "p.png"));
  }
}

// A page whose one tag names an image file whose load once ran for seconds
// or minutes with no look at a stop request: the request, answered true at
// its fourth look, ends the load inside its decode, four steps of work in
// (a count the machine's speed does not change), and the page with it,
// saving nothing. The page is a few pixels, so that every look is the
// load's. The time is only a guard against a hang.
TEST(Robusto, AStopRequestEndsThePageInsideTheLoadOfEachSlowFile) {
  Cartella_Prova dir{"img"};
  namespace f = img::prova;
  const struct {
    const char* nome;
    const char* file;
    std::function<int(const fs::path&)> scrivi;
  } casi[] = {
      {"a tiled JPEG TIFF whose tiles point at one stream of 495 scans", "tasselli.tif",
       [](const fs::path& p) { return f::Tiff_Jpeg_Tasselli_Uguali(p, 8192, 16, 495); }},
      {"a million JPEG strips with 900 tables", "strisce.tif",
       [](const fs::path& p) { return f::Tiff_Jpeg_Strisce_Uguali(p, 1 << 20, 900); }},
      {"a million JPEG strips", "strisce_senza.tif", [](const fs::path& p) { return f::Tiff_Jpeg_Strisce_Uguali(p, 1 << 20, 0); }},
      {"a JPEG of 65500 x 65500 in the tile of a 16 x 16 image", "tassello.tif",
       [](const fs::path& p) { return f::Tiff_Jpeg_Tassello_Enorme(p, 65500); }},
      {"a JPEG of 499 empty scans", "scansioni.jpg", [](const fs::path& p) { return f::Jpeg_Scansioni_Vuote(p, 9300, 499); }},
      {"an 8 x 8 JPEG behind 16 million empty markers", "segni.jpg",
       [](const fs::path& p) { return f::Jpeg_Dopo_Segni_Vuoti(p, uint64_t{16} << 20); }},
      {"an interlaced 1-bit PNG of 44000 x 44000", "intrecciata.png",
       [](const fs::path& p) { return f::Png_1bit(p, 44000, 44000, true); }},
      {"a G4 page of 31008 x 31008 alternating pixels", "alternato.tif",
       [](const fs::path& p) { return f::Tiff_G4_Alternato(p, 31008); }},
      {"a BMP of 9100 x 9100 of noise", "casuale.bmp", [](const fs::path& p) { return f::Bmp_Casuale(p, 9100, 9100); }},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path file = dir.Dir() / c.file;
    ASSERT_EQ(c.scrivi(file), 0);
    File_Scrivi(dir / "comandi.txt", Righe({"{TP=900}", "{VA=" + file.string() + "}"}));
    File_Scrivi(dir / "p.png", "la pagina di prima");
    Qod_IMG g;
    Pagina_Imposta(g, dir / "p.png", {8, 8, 7, 100, 100, 0, 0, 1, 1});
    g.qodimg_Cmd_File = dir / "comandi.txt";
    int chieste = 0;
    g.Arresto = [&chieste] { return ++chieste >= 4; };
    const auto inizio = std::chrono::steady_clock::now();
    g.qodimg_Elabora(true);
    const auto durata = std::chrono::steady_clock::now() - inizio;
    EXPECT_TRUE(g.qodimg_Error);
    EXPECT_EQ(g.qodimg_Status, "Elaborazione interrotta");
    EXPECT_FALSE(fs::exists(dir.Dir() / "p.png"));
    const img::Lavoro_Caricamento l = img::Ultimo_Lavoro();
    EXPECT_TRUE(l.fermato);
    EXPECT_EQ(chieste, 4);
    EXPECT_LE(l.fatto, 4 * (static_cast<uint64_t>(kPasso_Arresto) + l.passo_massimo));
    EXPECT_LT(durata, std::chrono::seconds(20));
    fs::remove(file);
  }
}

// A font strip is checked for its size before any copy of it is made: a
// 24-bit strip of 9000 x 9000 for a 1-bit page is refused holding the strip
// as loaded, not that and a copy brought to the page's depth (the two were
// about twice the image layer's limit).
TEST(Robusto, AStripOfNoFontIsRefusedBeforeItIsCopied) {
  Cartella_Prova dir{"img"};
  ASSERT_EQ(img::prova::Bmp_Grande(dir.Dir() / "enorme.bmp", 9000, 9000), 0);
  File_Scrivi(dir / "testo.txt", Righe({"QUILLON"}));
  Qod_IMG g;
  Pagina_Imposta(g, dir / "p.png", {300, 200, 7, 100, 100, 4, 4, 14, 6});
  g.qodimg_Txt_File = dir / "testo.txt";
  g.qodimg_Fnt_File = dir / "enorme.bmp";
  const img::prova::Misura_Lavoro misura;
  g.qodimg_Elabora(true);
  const img::prova::Misura_Lavoro::Esito m = misura.Fine();
  EXPECT_TRUE(g.qodimg_Error);
  EXPECT_EQ(g.qodimg_Status, "Altezza del font errata");
  if (!m.picco) GTEST_SKIP() << "/proc/self/clear_refs cannot be written: the peak cannot be measured";
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(m.kb_oltre, static_cast<long>(img::Limite_Memoria() / 1024) + 32 * 1024)
      << "kB over the " << m.kb_prima << " kB before";
#endif
}

namespace {

// Files in a folder under a temporary name (a save in progress).
int Temporanei(const fs::path& cartella) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(cartella))
    if (e.path().extension() == ".~tmp") ++n;
  return n;
}

}  // namespace

// A stop request that comes while the finished page is saved ends the save:
// the page gets no file (an earlier file under its name is gone, as for a
// page stopped while drawn; a multi-page TIFF it was to join stays as it
// was) and no temporary file is left. The request says yes only at the
// second question once the save's temporary file is there, so only a
// writer that asks between its rows is stopped (the check after the writer
// is a single question). The same when the request came after the
// drawing's last look and before the save, on a page too small for the
// drawing to look at all.
TEST(Robusto, AStopRequestDuringTheSaveLeavesNoPageFile) {
  Cartella_Prova dir{"img"};
  File_Scrivi(dir / "comandi.txt", Righe({"{TP=900}", "{IW=1500}", "{IH=1500}", "{OX=100}", "{OY=100}",
                                          "{CF=40,120,200}", "{VA=<CLR>}"}));
  struct Caso {
    const char* nome;
    int tipo;
    int lato;           // of the page
    bool multipagina;   // joins an existing TIFF file
    bool da_subito;     // the request made before the page is begun
  } casi[] = {
      {"TIFF G3", 0, 2000, false, false},     {"TIFF black and white", 1, 2000, false, false},
      {"TIFF colour", 2, 2000, false, false}, {"BMP black and white", 3, 2000, false, false},
      {"BMP colour", 4, 2000, false, false},  {"JPEG grey", 5, 2000, false, false},
      {"JPEG colour", 6, 2000, false, false}, {"PNG black and white", 7, 2000, false, false},
      {"PNG grey", 8, 2000, false, false},    {"PNG colour", 9, 2000, false, false},
      {"TIFF G4", 10, 2000, false, false},    {"TIFF G4 joining a file", 10, 2000, true, false},
      {"TIFF colour joining a file", 2, 2000, true, false},
      {"PNG colour, asked before the save", 9, 16, false, true},
      {"TIFF G4 joining a file, asked before the save", 10, 16, true, true},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string uscita = dir / (std::string("p") + img::Estensione_Tipo(c.tipo));
    std::string prima;
    if (c.multipagina) {
      Qod_IMG g;
      Pagina_Imposta(g, uscita, {64, 64, c.tipo, 204, 196, 0, 0, 1, 1});
      g.qodimg_Elabora(true);
      ASSERT_FALSE(g.qodimg_Error) << g.qodimg_Status;
      prima = File_Leggi(uscita);
    } else {
      File_Scrivi(uscita, "la pagina di prima");
    }
    Qod_IMG g;
    Pagina_Imposta(g, uscita, {c.lato, c.lato, c.tipo, 204, 196, 0, 0, 1, 1});
    g.qodimg_Cmd_File = dir / "comandi.txt";
    g.qodimg_TIF_MultiP = c.multipagina;
    int chieste_dopo = 0;  // questions asked once the temporary file was there
    g.Arresto = [&] {
      if (c.da_subito) return true;
      if (Temporanei(dir.Dir()) == 0) return false;
      return ++chieste_dopo >= 2;
    };
    g.qodimg_Elabora(true);
    EXPECT_TRUE(g.qodimg_Error);
    EXPECT_EQ(g.qodimg_Status, "Elaborazione interrotta");
    // Once seen, the request is not asked again.
    EXPECT_EQ(chieste_dopo, c.da_subito ? 0 : 2);
    if (c.multipagina)
      EXPECT_TRUE(File_Leggi(uscita) == prima);
    else
      EXPECT_FALSE(fs::exists(uscita));
    EXPECT_EQ(Temporanei(dir.Dir()), 0);
    fs::remove(uscita);
  }
}

// Looked at all through the page, a stop request that never comes changes
// nothing: the same bytes as with none, for every kind of work it looks into.
TEST(Robusto, AStopRequestThatNeverComesChangesNoPage) {
  Cartella_Prova dir{"img"};
  Scrivi_Bmp(Logo_Prova(64, 32), dir / "logo.bmp");
  File_Scrivi(dir / "testo.txt", Righe({"RIGA DI TESTO CON QUALCHE PAROLA", "", "E UNA RIGA NASCOSTA IN PARTE"}));
  File_Scrivi(dir / "comandi.txt",
              Righe({// hidden cells, a turned area, an inverted one, a turned barcode with its
                     // text, a turned underlined text, an image stretched
                     "{TN=3,3,8}", "{TP=900}", "{IW=300}", "{IH=200}", "{iR=450}", "{CF=0,0,0}", "{OX=20}",
                     "{OY=300}", "{VA=<CLR>}", "{IN=S}", "{iR=0}", "{IW=100}", "{IH=50}", "{CF=255,255,255}",
                     "{OX=500}", "{VA=<CLR>}", "{IN=N}", "{IW=0}", "{IH=0}", "{TP=014}", "{BW=400}", "{BH=120}",
                     "{BT=S}", "{FD=24}", "{iR=300}", "{OX=400}", "{OY=550}", "{VA=SPED0001234}", "{TP=800}",
                     "{FD=60}", "{FR=300}", "{FU=S}", "{CT=200,0,0}", "{CF=220,220,255}", "{OX=300}", "{OY=800}",
                     "{VA=TESTO GIRATO}", "{TP=900}", "{iR=0}", "{IW=500}", "{IH=300}", "{iW=60}", "{iH=30}",
                     "{OX=100}", "{OY=100}", "{VA=" + dir / "logo.bmp" + "}"}));
  struct Caso {
    const char* nome;
    int tipo;
    double zoom;
    int16_t orie;
  } casi[] = {{"black and white", 7, 1, 1}, {"colour, turned and resized", 9, 0.75, 0}, {"fax", 10, 1.25, 1}};
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    std::string pagine[2];
    int64_t chieste = 0;
    for (int volta = 0; volta < 2; ++volta) {
      Qod_IMG g;
      Pagina_Imposta(g, dir / "p.img", {850, 1100, c.tipo, c.tipo == 10 ? 204 : 100, c.tipo == 10 ? 196 : 100,
                                        40, 40, 40, 10});
      g.qodimg_Fnt_File = Striscia_Prova();
      g.qodimg_Txt_File = dir / "testo.txt";
      g.qodimg_Cmd_File = dir / "comandi.txt";
      g.qodimg_Out_ZoomX = g.qodimg_Out_ZoomY = c.zoom;
      g.qodimg_Txt_Orie = c.orie;
      if (volta == 1) g.Arresto = [&] { return ++chieste < 0; };
      g.qodimg_Elabora(true);
      ASSERT_FALSE(g.qodimg_Error) << g.qodimg_Status;
      pagine[volta] = File_Leggi(dir / "p.img");
    }
    EXPECT_GT(chieste, 0);
    EXPECT_EQ(pagine[0].size(), pagine[1].size());
    EXPECT_TRUE(pagine[0] == pagine[1]);
  }
}

// Tag values at the ends of their range, and past them, through a whole page
// (text, logo, tags, a 1-bit and a 24-bit page): every size and position the
// generator works out from them stays inside its arithmetic, and each ends
// with the page or with the message of its step.
TEST(Robusto, ExtremeTagValuesEndWithAPageOrTheirMessage) {
  Cartella_Prova dir{"img"};
  File_Scrivi(dir / "testo.txt", Righe({"ABC", "DEF"}));
  Scrivi_Bmp(Logo_Prova(40, 30), dir / "logo.bmp");
  const std::string logo = dir / "logo.bmp";
  const std::string max = "2147483647", min = "-2147483648";
  struct Caso {
    std::vector<std::string> tag;
    std::string messaggio;  // "" : the page is made
    int solo = 0;           // only on this image type
  } casi[] = {
      // Filled areas: sizes past any image, below 1, past 32 bits.
      {{"{TP=900}", "{IW=" + max + "}", "{IH=" + max + "}", "{VA=<CLR>}"}, "Errore preparazione <CLR>"},
      {{"{TP=900}", "{IW=" + max + "}", "{IH=1}", "{VA=<CLR>}"}, "Errore preparazione <CLR>"},
      {{"{TP=900}", "{IW=1}", "{IH=" + max + "}", "{VA=<CLR>}"}, "Errore preparazione <CLR>"},
      {{"{TP=900}", "{IW=" + min + "}", "{IH=5}", "{VA=<CLR>}"}, "Errore {IW=....}<1 per <CLR>"},
      {{"{TP=900}", "{IW=5}", "{IH=" + min + "}", "{VA=<CLR>}"}, "Errore {IH=....}<1 per <CLR>"},
      {{"{TP=900}", "{IW=2147483648}"}, "Errore lettura di {IW=....}"},
      {{"{TP=900}", "{IH=-2147483649}"}, "Errore lettura di {IH=....}"},
      {{"{TP=900}", "{IW=1e300}"}, "Errore lettura di {IW=....}"},
      // An area that fits the cap but whose turn would not.
      {{"{TP=900}", "{IW=32000}", "{IH=32000}", "{iR=450}", "{VA=<CLR>}"}, "Errore sovrapposizione <CLR>", 7},
      {{"{TP=900}", "{IW=8000}", "{IH=5000}", "{iR=450}", "{VA=<CLR>}"}, "Errore sovrapposizione <CLR>", 9},
      // Positions at both ends, absolute and on the text grid, and source
      // rectangles and stretches past any image: nothing lands, nothing fails.
      {{"{TP=900}", "{IW=5}", "{IH=5}", "{OX=" + max + "}", "{OY=" + min + "}", "{VA=<CLR>}"}, ""},
      {{"{TP=900}", "{IW=5}", "{IH=5}", "{RX=S}", "{RY=S}", "{CO=" + min + "}", "{OX=" + min + "}", "{RI=" + max + "}",
        "{OY=" + max + "}", "{VA=<CLR>}"},
       ""},
      {{"{TP=900}", "{IW=5}", "{IH=5}", "{RX=S}", "{RY=S}", "{RC=S}", "{CO=" + max + "}", "{OX=" + max + "}",
        "{rc=" + min + "}", "{OY=" + min + "}", "{VA=<CLR>}"},
       ""},
      {{"{TP=900}", "{IW=5}", "{IH=5}", "{iX=" + max + "}", "{iY=" + min + "}", "{VA=<CLR>}"}, ""},
      {{"{TP=900}", "{IW=5}", "{IH=5}", "{iW=" + max + "}", "{iH=" + max + "}", "{iX=" + min + "}", "{VA=<CLR>}"}, ""},
      {{"{TP=900}", "{IW=5}", "{IH=5}", "{iW=" + min + "}", "{iH=1}", "{VA=<CLR>}"}, ""},
      {{"{TP=900}", "{IW=" + max + "}", "{IH=" + max + "}", "{OX=" + min + "}", "{OY=" + min + "}", "{VA=" + logo + "}"},
       ""},
      {{"{TP=900}", "{IW=" + max + "}", "{IH=3}", "{iW=1}", "{iH=" + max + "}", "{iX=39}", "{VA=" + logo + "}"}, ""},
      {{"{TP=900}", "{iX=" + max + "}", "{iY=" + max + "}", "{iW=" + max + "}", "{iH=" + max + "}", "{VA=" + logo + "}"},
       ""},
      // Turns: the whole range and past it.
      {{"{TP=900}", "{OX=100}", "{iR=3600}", "{VA=" + logo + "}", "{iR=1}", "{VA=" + logo + "}"}, ""},
      {{"{iR=3601}"}, "{iR=...} errato"},
      {{"{iR=" + min + "}"}, "{iR=...} errato"},
      {{"{FR=" + max + "}"}, "{FR=...} errato"},
      // Fonts: heights and widths past any font, weights at both ends.
      {{"{TP=800}", "{FD=" + max + "}", "{VA=A}"}, "Errore creazione font A"},
      {{"{TP=800}", "{FD=" + min + "}", "{VA=A}"}, "Errore creazione font A"},
      {{"{TP=800}", "{FD=20}", "{FW=" + max + "}", "{VA=A}"}, "Errore creazione font A"},
      {{"{TP=800}", "{FD=20}", "{FW=" + min + "}", "{VA=A}"}, "Errore creazione font A"},
      {{"{TP=801}", "{FD=20}", "{FP=" + max + "}", "{FR=3600}", "{OX=" + max + "}", "{VA=414243}", "{FP=" + min + "}",
        "{OX=10}", "{OY=" + min + "}", "{VA=41}"},
       ""},
      // Barcodes: sizes and borders at both ends, a large one turned.
      {{"{TP=014}", "{BW=" + max + "}", "{BH=" + max + "}", "{VA=A1}"}, "Errore generazione codice a barreA1"},
      {{"{TP=014}", "{BW=" + min + "}", "{VA=A1}"}, "Errore generazione codice a barreA1"},
      {{"{TP=014}", "{bW=" + max + "}", "{bH=" + max + "}", "{VA=A1}"}, "Errore generazione codice a barreA1"},
      {{"{TP=014}", "{bW=" + min + "}", "{bH=" + min + "}", "{BT=S}", "{FD=" + max + "}", "{VA=A1}"},
       "Errore generazione codice a barreA1"},
      {{"{TP=014}", "{bW=" + min + "}", "{bH=" + min + "}", "{OX=" + min + "}", "{VA=A1}"}, ""},
      {{"{TP=014}", "{BW=16384}", "{BH=2048}", "{iR=450}", "{IW=" + max + "}", "{IH=" + max + "}",
        "{OX=" + min + "}", "{OY=" + min + "}", "{VA=A1}"},
       ""},
      // Colours, copy selectors and overlays at and past their ends.
      {{"{CF=" + max + "," + max + "," + max + "}", "{CT=0,0,0}", "{OV=" + min + "}", "{CP=32767}"}, ""},
      {{"{CF=" + min + ",0,0}"}, "Errore lettura di {CF=...,...,...}"},
      {{"{CT=1,2147483648,3}"}, "Errore lettura di {CT=...,...,...}"},
      {{"{CP=32768}"}, "Errore lettura di {CP=.}"},
      {{"{CP=-32769}"}, "Errore lettura di {CP=.}"},
      // Hidden cells past the grid.
      {{"{TN=" + max + ",1,1}"}, "Riga errata in {TN=...,...,...}"},
      {{"{TN=1," + min + ",1}"}, "Colonna errata in {TN=...,...,...}"},
      {{"{TN=1,2," + max + "}"}, "Lunghezza errata in {TN=...,...,...}"},
      {{"{TN=1,2," + min + "}"}, "Lunghezza errata in {TN=...,...,...}"},
      {{"{TN=1,2,2147483648}"}, "Errore lettura {TN=...,...,...}"},
  };
  for (const int codice : {7, 9}) {  // 1-bit and 24-bit PNG
    for (const auto& c : casi) {
      if (c.solo != 0 && c.solo != codice) continue;
      File_Scrivi(dir / "comandi.txt", Righe(c.tag));
      Qod_IMG g;
      Pagina_Piccola(g, dir / "p.png", codice);
      g.qodimg_Txt_File = dir / "testo.txt";
      g.qodimg_Cmd_File = dir / "comandi.txt";
      g.qodimg_Im1_File = logo;
      g.qodimg_Im1_Left = 250;
      g.qodimg_Im1_Top = 150;
      g.qodimg_Elabora(true);
      std::string riga = "on type " + std::to_string(codice) + ":";
      for (const auto& t : c.tag) riga += " " + t;
      EXPECT_EQ(g.qodimg_Status, c.messaggio) << riga;
      EXPECT_EQ(g.qodimg_Error, !c.messaggio.empty()) << riga;
      EXPECT_EQ(fs::exists(dir.Dir() / "p.png"), c.messaggio.empty()) << riga;
      if (c.messaggio.empty()) {
        EXPECT_TRUE(Glifo(Carica(dir / "p.png"), 4, 4, 'A')) << riga;  // the text is there
      }
    }
  }
  // A logo zoomed past the cap fails before anything is made of it.
  Scrivi_Bmp(Logo_Prova(4096, 4096), dir / "grande.bmp");
  Qod_IMG g;
  Pagina_Piccola(g, dir / "p.png", 9);
  g.qodimg_Im1_File = dir / "grande.bmp";
  g.qodimg_Im1_ZoomX = g.qodimg_Im1_ZoomY = 16;
  g.qodimg_Elabora(true);
  EXPECT_EQ(g.qodimg_Status, "Errore adattamento " + dir / "grande.bmp");
}
