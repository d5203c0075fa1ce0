// Replacing one page of a multi-page TIFF file: every other page keeps its
// directory, its tags and its data where they are stored, whatever libtiff
// makes of them, or the save fails naming why with the file as it was; in
// bounded memory and time, whatever the file holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "campioni.h"
#include "tiff_a_mano.h"
#include "formati.h"
#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"
#include "qod/prova/strumenti.h"

namespace qod::img {
namespace {

namespace fs = std::filesystem;
using namespace prova;

// ---- The table ----------------------------------------------------------------

// The cases, each a file made here and the page replaced: each save keeps
// the file itself (its inode) and every other page as it is stored (see
// Stesse_Altre_Pagine), also as tiffdump lists it, or fails naming why with
// the file as it was; in less than a minute and within the memory limit of
// the image layer and 16 MB.
struct Caso {
  std::string nome;
  std::function<void(const fs::path&)> crea;
  int pagina;
  std::string errore;  // empty: the save succeeds
  int pagine = 3;
  bool strumenti = true;  // tiffdump and tiffinfo on the files
};

std::vector<Caso> Casi() {
  std::vector<Caso> casi;
  // Tags libtiff does not read at all.
  casi.push_back({"ignored by libtiff", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    std::vector<uint8_t> curva;
                    for (int i = 0; i < 256; ++i) {
                      const auto b = Numeri(true, 2, {static_cast<uint64_t>(i * 3)});
                      curva.insert(curva.end(), b.begin(), b.end());
                    }
                    const std::vector<Voce> voci = {{255, 3, 1, Numeri(true, 2, {2})},
                                                    {288, 4, 2, Numeri(true, 4, {100, 200})},
                                                    {289, 4, 2, Numeri(true, 4, {10, 20})},
                                                    {290, 3, 1, Numeri(true, 2, {3})},
                                                    {291, 3, 256, curva},
                                                    {300, 3, 1, Numeri(true, 2, {2})}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                  }, 2, ""});
  // Tags libtiff refuses with a warning: of a wrong type, of a wrong count,
  // twice in a directory, of a type it does not know.
  casi.push_back({"refused by libtiff", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    const std::vector<Voce> voci = {{274, 2, 5, Testi(std::string("alto\0", 5))},
                                                    {296, 3, 2, Numeri(true, 2, {2, 3})},
                                                    {297, 3, 1, Numeri(true, 2, {1})},
                                                    {305, 99, 3, Testi("abc")},
                                                    {33432, 2, 6, Testi(std::string("primo\0", 6))},
                                                    {33432, 2, 8, Testi(std::string("secondo\0", 8))}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                  }, 1, ""});
  // Per-sample values that differ, which libtiff collapses to one.
  casi.push_back({"per sample", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    const std::vector<Voce> voci = {{340, 3, 3, Numeri(true, 2, {4, 5, 6})},
                                                    {341, 12, 3, Doppi(true, {200.5, 201.25, 202})}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi({3, p, voci});
                  }, 3, ""});
  // Texts of several strings, in a big-endian file.
  casi.push_back({"several texts", [](const fs::path& f) {
                    Scrittore s(f, false, false);
                    const std::vector<Voce> voci = {{269, 2, 4, Testi(std::string("a\0b\0", 4))},
                                                    {270, 2, 12, Testi(std::string("uno\0due\0tre\0", 12))},
                                                    {65010, 2, 4, Testi(std::string("x\0y\0", 4))}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                  }, 2, ""});
  // Tags that point to further directories: SubIFDs, EXIF and GPS blocks,
  // a writer's own of the IFD type.
  casi.push_back({"IFD-typed", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    Voce sotto{330, 13, 2, {}, 0, {Grigia(40), Grigia(41)}};
                    Voce exif{34665, 4, 1, {}, 0, {Pagina{1, 42, {{36864, 7, 4, Testi("0230")}}}}};
                    Voce gps{34853, 13, 1, {}, 0, {Grigia(43)}};
                    Voce propria{65020, 13, 1, {}, 0, {Grigia(44)}};
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, {sotto, exif, gps, propria}));
                  }, 2, ""});
  // A private tag of 127 MiB, on the page before the one replaced and on
  // the one after.
  for (int pagina : {2, 1})
    casi.push_back({"127 MiB tag, page " + std::to_string(pagina), [pagina](const fs::path& f) {
                      Scrittore s(f, true, false);
                      const Voce enorme{65100, 7, uint64_t{127} << 20, {}, uint64_t{127} << 20, {}};
                      s.Aggiungi(Grigia(1, pagina == 2 ? std::vector<Voce>{enorme} : std::vector<Voce>{}));
                      s.Aggiungi(Grigia(2, pagina == 1 ? std::vector<Voce>{enorme} : std::vector<Voce>{}));
                    }, pagina, "", 2});
  // BigTIFF, of each byte order, with 64-bit tags and SubIFDs of the IFD8
  // type.
  for (bool le : {true, false})
    casi.push_back({std::string("BigTIFF ") + (le ? "II" : "MM"), [le](const fs::path& f) {
                      Scrittore s(f, le, true);
                      const std::vector<Voce> voci = {{65030, 16, 2, Numeri(le, 8, {1ull << 40, 7})},
                                                      {330, 18, 1, {}, 0, {Grigia(50)}}};
                      for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p, voci));
                    }, le ? 2 : 1, ""});
  // A BigTIFF file stays BigTIFF past 4 GB: the new page goes after 5 GB
  // (a hole).
  casi.push_back({"BigTIFF past 4 GB", [](const fs::path& f) {
                    Scrittore s(f, true, true);
                    s.Aggiungi(Grigia(1));
                    s.Aggiungi(Grigia(2));
                    s.Allunga(uint64_t{5} << 30);
                  }, 2, "", 2, false});
  // The first, the last, the only page.
  for (int pagina : {1, 3})
    casi.push_back({"page " + std::to_string(pagina) + " of 3", [](const fs::path& f) {
                      Scrittore s(f, true, false);
                      for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p));
                    }, pagina, ""});
  casi.push_back({"the only page", [](const fs::path& f) { Scrittore(f, true, false).Aggiungi(Grigia(9)); }, 1, "", 1});
  // 2000 pages of 4000 private tags each (96 MB).
  casi.push_back({"2000 pages of 4000 tags", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    for (int p = 0; p < 2000; ++p) s.Aggiungi({1, static_cast<uint8_t>(p), {}, 4000});
                  }, 1000, "", 2000, false});
  // A link that spans two blocks of 512 bytes (here the first page's, at
  // bytes 510 to 513) is not written, as a write of it could be cut in two:
  // its directory is copied beside the new page and the header's link is
  // rewritten instead.
  casi.push_back({"a link across two blocks", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Allunga(336);
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p));
                  }, 2, ""});
  // The link to rewrite lies inside data a directory names: rewriting it
  // would change that page. The save fails, naming it.
  casi.push_back({"a link inside another page's strip", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    const uint64_t link = s.Link();
                    s.Aggiungi(Grigia(2));
                    const uint64_t terza = s.Aggiungi(Grigia(3));
                    s.Striscia(terza, link - 10, 64);
                  }, 2, "lies inside the data of image 3"});
  casi.push_back({"a strip over the header", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    const uint64_t seconda = s.Aggiungi(Grigia(2));
                    s.Striscia(seconda, 0, 64);
                  }, 1, "lies inside the data of image 2"});
  // Data whose length the file does not give, which a reader takes as far
  // as it estimates: a strip without byte counts (its tag 279 renamed), and
  // the one strip of an uncompressed image whose count (1) is fewer bytes
  // than its rows take (libtiff reads the 64 its rows take). Page 3's strip
  // begins 10 bytes before page 1's link.
  for (const bool senza : {true, false})
    casi.push_back({senza ? "a strip without byte counts" : "a strip whose count is less than its rows",
                    [senza](const fs::path& f) {
                      Scrittore s(f, true, false);
                      s.Aggiungi(Grigia(1));
                      const uint64_t link = s.Link();
                      s.Aggiungi(Grigia(2));
                      const uint64_t terza = s.Aggiungi(Grigia(3));
                      s.Striscia(terza, link - 10, senza ? 64 : 1);
                      if (senza) s.Tag(terza, 8, 65000);
                    }, 2, "lies inside the data of image 3 (data whose length its directory does not give"});
  // The link's own place named by its directory as data too: page 1, a 4 x 1
  // image, has its one strip of 4 bytes where its link lies.
  casi.push_back({"a strip that is its directory's own link", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    const uint64_t prima = s.Aggiungi(Pagina{1, 1, {}, 0, 4, 1});
                    s.Striscia(prima, s.Link(), 4);
                    s.Aggiungi(Grigia(2));
                    s.Aggiungi(Grigia(3));
                  }, 2, "lies inside the data of image 1"});
  // Old-style JPEG tables, named by their start alone (64 bytes of a
  // quantisation table; 16 counts and the codes they count of a Huffman
  // table), 10 bytes before page 1's link.
  for (const uint16_t tabella : {uint16_t{519}, uint16_t{520}})
    casi.push_back({"an old-style JPEG table " + std::to_string(tabella), [tabella](const fs::path& f) {
                      Scrittore s(f, true, false);
                      s.Aggiungi(Grigia(1));
                      const uint64_t link = s.Link();
                      s.Aggiungi(Grigia(2));
                      const uint64_t terza = s.Aggiungi(Grigia(3, {{tabella, 4, 1, Numeri(true, 4, {0})}}));
                      s.Valore(terza, 9, link - 10);
                    }, 2, "lies inside the data of image 3"});
  // Page 3's EXIF pointer leads to bytes that do not read as a directory
  // (its one entry of type 99): page 1's last entry (tag 65000, count 1,
  // value 99) and its link. A reader of the EXIF block reads them all.
  casi.push_back({"an EXIF block that does not read as a directory", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1, {{65000, 4, 1, Numeri(true, 4, {99})}}));
                    const uint64_t link = s.Link();
                    s.Aggiungi(Grigia(2));
                    const uint64_t terza = s.Aggiungi(Grigia(3, {{34665, 4, 1, Numeri(true, 4, {0})}}));
                    s.Valore(terza, 9, link - 8);
                  }, 2, "lies inside the data of image 3 (bytes it points to as a directory that do not read as one)"});
  // A damaged chain: the save fails, naming the fault.
  casi.push_back({"a loop in the chain", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    const uint64_t seconda = s.Aggiungi(Grigia(2));
                    s.Aggiungi(Grigia(3));
                    s.Scrivi_A(s.Link(), Numeri(true, 4, {seconda}));
                  }, 2, "TIFF: directory loop"});
  casi.push_back({"a directory past the end", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    s.Aggiungi(Grigia(2));
                    s.Scrivi_A(s.Link(), Numeri(true, 4, {1u << 30}));
                  }, 1, "TIFF: a directory lies past the end of the file"});
  casi.push_back({"no such page", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p));
                  }, 4, "no such image"});
  // A classic TIFF file cannot pass 4 GB: the new page does not fit after
  // 4 GB less 16 bytes (a hole).
  casi.push_back({"a classic file at 4 GB", [](const fs::path& f) {
                    Scrittore s(f, true, false);
                    s.Aggiungi(Grigia(1));
                    s.Aggiungi(Grigia(2));
                    s.Allunga((uint64_t{1} << 32) - 16);
                  }, 2, "Maximum TIFF file size exceeded", 2, false});
  return casi;
}

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Sostituzione_Pagina_Casi : public ::testing::TestWithParam<Caso> {};

TEST_P(Sostituzione_Pagina_Casi, OgniAltraPaginaRestaComEraOppureIlSalvataggioDiceCosaNonTiene) {
  const Caso& c = GetParam();
  const qod::prova::Cartella_Prova cartella("sostituzione");
  const fs::path f = cartella.Dir() / "doc.tif", prima = cartella.Dir() / "prima.tif";
  const Immagine nuova = Nuova_Pagina();
  const uint64_t limite = Limite_Memoria() + (uint64_t{16} << 20);
  c.crea(f);
  // The file as it was, copied.
  if (c.errore.empty()) Copia_Rada(f, prima);
  struct stat st_prima {};
  ASSERT_EQ(::stat(f.c_str(), &st_prima), 0);
  const uint64_t impronta = Impronta_Dati(f);
  const bool strumenti = c.strumenti && c.errore.empty();
  const auto dump_prima = strumenti ? Tiffdump(prima) : std::vector<std::string>{};
  if (strumenti) {
    ASSERT_EQ(dump_prima.size(), static_cast<size_t>(c.pagine));
  }

  const prova::Misura_Lavoro misura;
  const Esito e = Sostituisci_Pagina_Tiff(nuova, f, c.pagina, {4, false, "EXTENSION = TIF\rTIFF_FILLORDER = 2"});
  const prova::Misura_Lavoro::Esito m = misura.Fine();
  EXPECT_LT(m.orologio, 60.0);
  if (m.picco) {
    EXPECT_LT(m.kb_oltre, static_cast<long>(limite / 1024)) << "kB";
  }
  const std::vector<std::string> nomi =
      c.errore.empty() ? std::vector<std::string>{"doc.tif", "prima.tif"} : std::vector<std::string>{"doc.tif"};
  EXPECT_EQ(qod::prova::Nomi(cartella.Dir()), nomi);
  struct stat st_dopo {};
  ASSERT_EQ(::stat(f.c_str(), &st_dopo), 0);
  EXPECT_EQ(st_dopo.st_ino, st_prima.st_ino);
  EXPECT_EQ(st_dopo.st_mode, st_prima.st_mode);

  if (!c.errore.empty()) {
    ASSERT_FALSE(e);
    EXPECT_EQ(e.motivo.rfind(f.string() + ": ", 0), 0u) << e.motivo;
    EXPECT_NE(e.motivo.find(c.errore), std::string::npos) << e.motivo;
    EXPECT_EQ(Impronta_Dati(f), impronta);
    return;
  }
  ASSERT_TRUE(e) << e.motivo;
  Stesse_Altre_Pagine(prima, f, static_cast<size_t>(c.pagina - 1));
  if (HasFatalFailure()) return;
  EXPECT_EQ(Impronta_Dati(prima), impronta);
  // The new page is the image given, read back.
  ASSERT_EQ(Conta_Immagini(f), c.pagine);
  Immagine l;
  ASSERT_TRUE(Carica(f, l, c.pagina));
  ASSERT_EQ(l.Larghezza(), nuova.Larghezza());
  ASSERT_EQ(l.Altezza(), nuova.Altezza());
  for (int y = 0; y < l.Altezza(); ++y)
    for (int x = 0; x < l.Larghezza(); ++x) ASSERT_EQ(l.Pixel(x, y), nuova.Pixel(x, y)) << x << "," << y;
  if (!strumenti) return;
  // tiffdump lists every other page as before; tiffinfo reads each page.
  const auto dump_dopo = Tiffdump(f);
  ASSERT_EQ(dump_dopo.size(), dump_prima.size());
  for (size_t i = 0; i < dump_prima.size(); ++i)
    if (static_cast<int>(i) != c.pagina - 1) {
      EXPECT_EQ(dump_dopo[i], dump_prima[i]) << "page " << i + 1;
    }
  EXPECT_NE(dump_dopo[static_cast<size_t>(c.pagina - 1)].find("Compression (259) SHORT (3) 1<3>"), std::string::npos)
      << dump_dopo[static_cast<size_t>(c.pagina - 1)];
  // tiffinfo prints every value of a tag: not for the file of 127 MiB.
  if (fs::file_size(f) > (uint64_t{16} << 20)) return;
  const qod::prova::Esito_Comando info = qod::prova::Esegui({"tiffinfo", f.string()});
  EXPECT_EQ(info.rc, 0) << info.err;
  size_t directory = 0;
  for (size_t p = info.out.find("=== TIFF directory"); p != std::string::npos; p = info.out.find("=== TIFF directory", p + 1))
    ++directory;
  EXPECT_EQ(directory, static_cast<size_t>(c.pagine)) << info.out;
}

INSTANTIATE_TEST_SUITE_P(Forme, Sostituzione_Pagina_Casi, ::testing::ValuesIn(Casi()),
                         [](const ::testing::TestParamInfo<Caso>& i) {
                           std::string nome;
                           for (const char ch : i.param.nome)
                             nome += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return nome;
                         });

// The save uses no name but the file's own: a file another user left under
// any name beside it (the temporary name of earlier saves among them), held
// or not, is left as it is. A save while another holds the file's lock
// fails, the file as it was.
TEST(Sostituzione_Pagina, NessunAltroNomeESoloUnSalvataggioAllaVolta) {
  const qod::prova::Cartella_Prova cartella("sostituzione_tmp");
  const fs::path f = cartella.Dir() / "doc.tif", tmp = cartella.Dir() / "doc.tif.~tmp";
  {
    Scrittore s(f, true, false);
    for (uint8_t p = 0; p < 3; ++p) s.Aggiungi(Grigia(p));
  }
  const uint64_t impronta = Impronta_Dati(f);
  const Immagine nuova = Nuova_Pagina();
  prova::Scrivi_Byte(tmp, std::vector<uint8_t>(5000, 0x77));
  {
    // Another save of the file, through a second descriptor of its own.
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const Esito e = Sostituisci_Pagina_Tiff(nuova, f, 2, {5, false, "EXTENSION = TIF"});
    ::close(fd);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.motivo, f.string() + ": another save of the file is running");
    EXPECT_EQ(Impronta_Dati(f), impronta);
  }
  ASSERT_TRUE(Sostituisci_Pagina_Tiff(nuova, f, 2, {5, false, "EXTENSION = TIF"}));
  EXPECT_FALSE(Sostituisci_Pagina_Tiff(nuova, f, 9, {5, false, "EXTENSION = TIF"}));
  EXPECT_EQ(qod::prova::Nomi(cartella.Dir()), (std::vector<std::string>{"doc.tif", "doc.tif.~tmp"}));
  EXPECT_EQ(prova::Leggi_Byte(tmp), std::vector<uint8_t>(5000, 0x77));
  EXPECT_EQ(Conta_Immagini(f), 3);
}

}  // namespace
}  // namespace qod::img
