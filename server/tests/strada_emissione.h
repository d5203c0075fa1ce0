// The saving stages on the whole road against the stand-in host, with the
// real page image generator: what their tests share (the attribute values of
// the page images and the PDF, the document key, print data written from
// pages, the test fixture with its checks).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qod/basic.h"
#include "qod/host_simulato.h"
#include "qod/imagegen/qod_img.h"
#include "qod/imagegen/striscia_font.h"
#include "qod/imaging/file.h"
#include "qod/prova/strumenti.h"
#include "qod/server/emissione.h"
#include "strada_simulata.h"
#include "strada_test.h"

namespace qod::test {

namespace fs = std::filesystem;
using qod::prova::Comando;
using qod::prova::Host_Simulato;


// Page images that cover an A4 page exactly at 100 dpi, a text grid, and the
// PDF placed over the whole page; saving asked for, into drive Q.
inline const char* const kAttributi =
    "formato = USCITE\nutente = CONTAB\nsalva = S\nsalva_pdf = S\n"
    "tipo_immagine = 7\nout_width = 827\nout_height = 1169\nout_resx = 100\nout_resy = 100\n"
    "out_zoomx = 100\nout_zoomy = 100\ntxt_cols = 60\ntxt_rows = 40\ntxt_left = 60\ntxt_top = 60\n"
    "txt_col_dim = 12\ntxt_row_dim = 24\ntxt_orie = 1\nfnt_file = COUR20.BMP\n"
    "sfondo_r = 255\nsfondo_g = 255\nsfondo_b = 255\n"
    "pdf_left = 0\npdf_top = 0\npdf_width = 2100\npdf_height = 2970\n";

// The document key: the first three characters of line 1.
inline const char* const kChiave = "F | K | 1 | 1 | 0 | 1 | 3 | A |\n";

// Pages from (key, second line) pairs: the key on line 1, then a few lines.
// `grezze`: the lines are print data as written by hand, where "<HEX ff>"
// stands as the host sends it (EBCDIC FF, which the table makes NUL);
// otherwise a "<" is text.
inline std::string Pagine(std::initializer_list<std::pair<std::string, std::string>> pagine, bool grezze = false) {
  std::string d;
  int n = 0;
  auto testo = [grezze](std::string s) {
    if (grezze) return s;
    for (size_t k = 0; (k = s.find('<', k)) != std::string::npos; k += 2) s.insert(k, "<");
    return s;
  };
  for (const auto& [chiave, seconda] : pagine)
    d += testo(chiave) + "\n" + testo(seconda) + "\nPAGINA " + std::to_string(++n) + " XXXXXXXXXXXXXXXXXXXXXXXX\n<FF>";
  return d;
}

inline int Scuri(const img::Immagine& im) {
  int n = 0;
  for (int y = 0; y < im.Altezza(); ++y)
    for (int x = 0; x < im.Larghezza(); ++x) n += im.Pixel(x, y).Luminanza() < 128;
  return n;
}

// A stage run after `prima` has damaged the spool file's files.
class Dopo : public Fase_Uscita {
 public:
  Dopo(Fase_Uscita& fase, std::function<void()> prima) : fase_(fase), prima_(std::move(prima)) {}
  bool Esegui(const Stato_Spool& stato, const Strada_Fase& strada) override {
    prima_();
    return fase_.Esegui(stato, strada);
  }
  bool Prepara(const Stato_Spool& stato, const Strada_Fase& strada) override { return fase_.Prepara(stato, strada); }

 private:
  Fase_Uscita& fase_;
  std::function<void()> prima_;
};

class Strada_Emissione : public ::testing::Test {
 protected:
  // Starts the stand-in (with `opzioni` added) and a server connected to it;
  // `prima_della_base` runs once the program folder is prepared.
  void Avvia(std::vector<std::string> opzioni = {}, const std::function<void()>& prima_della_base = {}) {
    // Drive Q is a folder of the test; the names in the attribute records
    // and templates differ from it in case.
    fs::create_directories(unita_ / "uscita");
    ASSERT_EQ(setenv("QOD_DRIVE_Q", unita_.c_str(), 1), 0);
    ASSERT_TRUE(s_.Avvia(opzioni, 1, "QSYS", "PW", prima_della_base));
    std::string errore;
    ASSERT_TRUE(Scrivi_Striscia_Font(base_.Percorso_Fnt + "cour20.bmp", Opzioni_Striscia{}, &errore)) << errore;
    Fasi_Spool fasi;
    fasi.Immagini = &generatore_;
    fasi.Stampa = stampa_;
    fasi.PDF = pdf_ ? pdf_ : &emissione_pdf_;
    fasi.Salva_Immagini = immagini_ ? immagini_ : &emissione_immagini_;
    ASSERT_TRUE(s_.Collega(fasi));
    tmps_ = base_.Percorso_Tmp;
    pannello_.Interruttore_Imposta(Pannello::Riga_Salva, true);
  }

  void Spool(const std::string& nome, const std::string& attributi, const std::string& definizioni,
             const std::string& dati, const std::string& dati_n = "") {
    s_.Spool(nome, std::string(kAttributi) + attributi, definizioni, dati);
    if (!dati_n.empty()) File_Scrivi(coda_ / nome / "dati_n.txt", dati_n);
  }

  // Runs one spool file the whole way.
  void Esegui() { ASSERT_TRUE(server_->Spool_Get()) << File_Leggi(base_.File_LOG) << host_->Uscita(); }

  // The mail command of the tests, a script found on the PATH: it records
  // its arguments one per line in `argomenti` and the list file named by
  // QOD_PROVA_LISTA as it found it in `lista_vista`, both beside it. Its
  // folder.
  fs::path Comando_Registra() {
    const fs::path bin = dir_.Dir() / "bin";
    fs::create_directories(bin);
    File_Scrivi(bin / "qod_registra",
                "#!/bin/sh\nd=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/argomenti\"; done\n"
                "cat \"$QOD_PROVA_LISTA\" > \"$d/lista_vista\"\n");
    fs::permissions(bin / "qod_registra", fs::perms::owner_all);
    EXPECT_EQ(setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1), 0);
    return bin;
  }

  std::string Stato() const { return pannello_.Valore(Pannello::Riga_Stato); }
  std::vector<std::string> Record() const { return s_.Record(); }
  // The done record the stand-in received for a spool file.
  std::string Esito_Host(const std::string& nome) const { return s_.Esito_Host(nome); }

  // Checks a PDF with qpdf and pdfinfo and compares each page, rendered at
  // four device pixels per image pixel and sampled at the pixel centres,
  // with its page image, both binarised.
  void Pdf_Verifica(const fs::path& pdf, const std::vector<int32_t>& pagine) {
    SCOPED_TRACE(pdf.string());
    ASSERT_TRUE(fs::exists(pdf));
    std::string uscita;
    EXPECT_EQ(prova::Esegui("qpdf --check '" + pdf.string() + "' 2>&1", &uscita), 0) << uscita;
    EXPECT_EQ(uscita.find("WARNING"), std::string::npos) << uscita;
    const std::string info = Comando("pdfinfo '" + pdf.string() + "' 2>&1");
    EXPECT_NE(info.find("Pages:           " + std::to_string(pagine.size()) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Titolo\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Oggetto\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          CONTAB"), std::string::npos) << info;
    for (size_t i = 0; i < pagine.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      const fs::path png = dir_.Dir() / ("resa_" + pdf.stem().string() + "_" + n);
      ASSERT_EQ(prova::Esegui("pdftoppm -gray -png -singlefile -aa no -aaVector no -f " + n + " -l " + n +
                              " -scale-to-x 3308 -scale-to-y 4676 '" + pdf.string() + "' '" + png.string() + "'"),
                0);
      img::Immagine resa, immagine;
      ASSERT_TRUE(img::Carica(png.string() + ".png", resa));
      ASSERT_TRUE(img::Carica(tmps_ + "00001_I_00001_" + Format(static_cast<int64_t>(pagine[i]), "00000") + ".PNG",
                              immagine));
      ASSERT_EQ(resa.Larghezza(), 4 * immagine.Larghezza());
      ASSERT_EQ(resa.Altezza(), 4 * immagine.Altezza());
      int diversi = 0;
      for (int y = 0; y < immagine.Altezza(); ++y)
        for (int x = 0; x < immagine.Larghezza(); ++x)
          diversi += (resa.Pixel(4 * x + 2, 4 * y + 2).Luminanza() < 128) != (immagine.Pixel(x, y).Luminanza() < 128);
      EXPECT_EQ(diversi, 0) << "page " << n;
      EXPECT_GT(Scuri(immagine), 500) << "page " << n;  // the page is not blank
    }
  }

  Strada_Simulata s_;
  const Cartella_Prova& dir_ = s_.dir;
  const fs::path& coda_ = s_.coda;
  const fs::path unita_ = s_.dir.Dir() / "q";
  std::string tmps_;
  std::unique_ptr<Host_Simulato>& host_ = s_.host;
  Server_Base& base_ = s_.base;
  Pannello& pannello_ = s_.pannello;
  std::unique_ptr<Spool_Server>& server_ = s_.server;
  Qod_IMG img_;
  Generatore_Qod_IMG<Qod_IMG> generatore_{img_};
  Emissione_PDF emissione_pdf_{{base_, pannello_, {}}, s_.trasporto};
  Emissione_Immagini emissione_immagini_{{base_, pannello_, {}}};
  Fase_Uscita* pdf_ = nullptr;
  Fase_Uscita* immagini_ = nullptr;
  Fase_Uscita* stampa_ = nullptr;
};


}  // namespace qod::test
