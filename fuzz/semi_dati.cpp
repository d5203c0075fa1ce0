// Writes the seeds of the fuzz targets of the host's data:
//   <folder>/scs  the print data of the stand-in host's sample spool files
//                 and streams of every control kind, each behind the three
//                 set-up bytes of fuzz_scs in a few set-ups;
//   <folder>/tag  the command files the samples' pages get when laid out
//                 with their formats' constant rows, and command files of
//                 every tag kind, each behind the three set-up bytes of
//                 fuzz_tag.
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ebcdic.h"
#include "ebcdic_test.h"
#include "formato.h"
#include "qod/ansi.h"
#include "qod/basic.h"
#include "qod/console.h"
#include "qod/prova/processo.h"
#include "qod/prova/strumenti.h"
#include "qod/record/file_pagina.h"
#include "qod/server/pagine.h"
#include "qod/server/scs.h"

using namespace qod;
namespace fs = std::filesystem;

namespace {

// The constant rows of a sample's definitions ("F | C | number | line |
// last line | column | length | extraction | text").
std::vector<Campo_Definizione> Costanti(const fs::path& definizioni) {
  std::vector<Campo_Definizione> r;
  std::istringstream righe(qod::prova::File_Leggi(definizioni));
  for (std::string riga; std::getline(righe, riga);) {
    std::vector<std::string> parti;
    size_t inizio = 0;
    while (parti.size() < 8) {
      const size_t p = riga.find('|', inizio);
      if (p == std::string::npos) break;
      parti.push_back(Trim(riga.substr(inizio, p - inizio)));
      inizio = p + 1;
    }
    if (parti.size() < 8 || parti[0] != "F" || parti[1] != "C") continue;
    Campo_Definizione c;
    c.Riga = static_cast<int32_t>(Val(parti[3]));
    c.Riga_Fine = static_cast<int32_t>(Val(parti[4]));
    if (c.Riga_Fine == 0) c.Riga_Fine = c.Riga;
    c.Colonna = static_cast<int32_t>(Val(parti[5]));
    c.Lunghezza = static_cast<int32_t>(Val(parti[6]));
    c.Tipo = parti[7];
    // The text is read as UTF-8 and converted to ANSI before trimming.
    c.Costante = Trim(Utf8_A_Ansi(riga.substr(inizio)));
    r.push_back(c);
  }
  return r;
}

// The command files of the pages of `scs` laid out with `formato`.
std::vector<std::string> Comandi_Pagine(const std::string& scs, const Definizione_Formato& formato,
                                        const fs::path& cartella) {
  // Runs the interpreter over the whole stream with 9999 as the last page, then reads each page's
  // command file back under server index 0. It deletes both files of each page so the shared work
  // folder is empty for the next call.
  Pagine_Spool pagine;
  Pagine_Spool::Impostazioni cfg;
  cfg.Cartella_TmpS = cartella.string() + "/";
  cfg.Cartella_Programma = "Q:\\";
  cfg.Formato = &formato;
  pagine.Avvia(cfg);
  Interprete_SCS interprete(pagine);
  const std::span<const uint8_t> dati(reinterpret_cast<const uint8_t*>(scs.data()), scs.size());
  Sorgente_Memoria sorgente(dati);
  interprete.Spool_Dati(sorgente, test::Tabella_Ebcdic::IBM280().ansi, static_cast<int32_t>(scs.size()), 9999);
  pagine.Chiudi_Tutto();
  std::vector<std::string> r;
  for (int32_t p = 1; p <= pagine.Pagine_Aperte; ++p) {
    r.push_back(qod::prova::File_Leggi(File_Comandi(cfg.Cartella_TmpS, 0, p)));
    fs::remove(File_Comandi(cfg.Cartella_TmpS, 0, p));
    fs::remove(File_Testo(cfg.Cartella_TmpS, 0, p));
  }
  return r;
}

// Each line gets CRLF after it, the last included: {"{TP=900}", "{VA=x}"} gives
// "{TP=900}\r\n{VA=x}\r\n".
std::string Righe(std::initializer_list<const char*> righe) {
  std::string r;
  for (const char* s : righe) r += std::string(s) + "\r\n";
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const Uso_Strumento uso{"qod_fuzz_semi_dati",
                          "usage: qod_fuzz_semi_dati FOLDER\n"
                          "  writes the seeds of fuzz_scs and fuzz_tag into FOLDER/scs and FOLDER/tag\n",
                          {}};
  std::vector<Voce_Comando> voci;
  // A value from Uso_Controlla ends the run with that code; otherwise exactly one word, the
  // folder, is accepted.
  if (const auto fine = Uso_Controlla(uso, argc, argv, &voci)) return *fine;
  if (voci.size() != 1) return Uso_Rifiuta(uso, "one FOLDER");
  const fs::path uscita = voci[0].valori[0];
  fs::create_directories(uscita / "scs");
  fs::create_directories(uscita / "tag");
  // Scratch folder that Comandi_Pagine lays pages out in; it is removed at the end.
  const fs::path lavoro = uscita / "lavoro";
  fs::create_directories(lavoro);

  // Print data: the samples, and streams of every control kind.
  std::vector<std::pair<std::string, std::string>> stampe;
  // A sample spool is a folder with a dati.txt under a group folder. One that Scs_Componi cannot
  // compose stops the run with 1, so the second pass below only has to skip.
  for (const auto& gruppo : fs::directory_iterator(QOD_CAMPIONI_HOST)) {
    if (!gruppo.is_directory()) continue;
    for (const auto& spool : fs::directory_iterator(gruppo.path())) {
      std::string scs, errore;
      if (!fs::exists(spool.path() / "dati.txt")) continue;
      if (!hostsim::Scs_Componi(qod::prova::File_Leggi(spool.path() / "dati.txt"), scs, errore)) {
        std::fprintf(stderr, "%s: %s\n", spool.path().c_str(), errore.c_str());
        return 1;
      }
      stampe.emplace_back(spool.path().filename().string(), scs);
    }
  }
  using test::Scs;
  auto bytes = [](const Scs& s) { return std::string(s.dati.begin(), s.dati.end()); };
  stampe.emplace_back("controlli", bytes(Scs().SLD(6).Testo("AB").NL().AHPP(5).Testo("C").RHPP(3).Testo("D")
                                             .RVPP(6).Controllo(0xD2, {0x01, 0xC1}).Byte(0x05).CR().Testo("xy")
                                             .AVPP(1).Testo("E").FF().FF().Testo("F")));
  // Tags split across text runs, a tag between positioning controls, and a {VA= opened on one line
  // and closed on the next.
  stampe.emplace_back("tag", bytes(Scs().Testo("{TP=900}").Testo("{IW=20}{IH=10}").Testo("A{VA=<CLR>}B").NL()
                                       .Testo("{VA=\\Lgo\\a.bmp}").AHPP(3).Testo("{CP=2}").NL()
                                       .Testo("{VA=").NL().Testo("open}").FF()));
  // All of them in one stream, past two blocks of the host's.
  std::string tutte;
  for (const auto& s : stampe) tutte += s.second;
  while (!tutte.empty() && tutte.size() < static_cast<size_t>(2 * kBlocco_Dati + 100)) tutte += tutte;
  stampe.emplace_back("tutte", tutte.substr(0, 19997));
  // How fuzz_scs reads these: {0,47,3} host blocks, up to page 48, tables and groups. {0x21,47,1}
  // gives 25-byte blocks (1 + 8 * 3), tables only. {2,1,4} gives one-byte blocks, up to page 2, no
  // format. {0,47,0x13} gives tables and groups, with a size 100 bytes past the data.
  const int32_t kSetup[][3] = {{0, 47, 0x03}, {0x21, 47, 0x01}, {0x02, 1, 0x04}, {0x00, 47, 0x13}};
  // k counts across every stream and set-up, so names stay distinct even when spools in different
  // groups share a folder name.
  int k = 0;
  for (const auto& [nome, scs] : stampe)
    for (const auto& s : kSetup)
      qod::prova::File_Scrivi(uscita / "scs" / (nome + "_" + std::to_string(k++)),
             std::string{static_cast<char>(s[0]), static_cast<char>(s[1]), static_cast<char>(s[2])} + scs);

  // Command files: the samples' pages, and one of every tag kind.
  std::set<std::string> comandi;
  for (const auto& gruppo : fs::directory_iterator(QOD_CAMPIONI_HOST)) {
    if (!gruppo.is_directory()) continue;
    for (const auto& spool : fs::directory_iterator(gruppo.path())) {
      std::string scs, errore;
      if (!fs::exists(spool.path() / "dati.txt") ||
          !hostsim::Scs_Componi(qod::prova::File_Leggi(spool.path() / "dati.txt"), scs, errore))
        continue;
      Definizione_Formato formato;
      formato.Azzera();
      // Without a definitions file the format has no constant rows.
      if (fs::exists(spool.path() / "definizioni.txt")) formato.Costanti = Costanti(spool.path() / "definizioni.txt");
      for (auto& c : Comandi_Pagine(scs, formato, lavoro))
        if (!c.empty()) comandi.insert(c);
    }
  }
  // The last stream is "tutte", laid out with the fuzz format so its constant rows add their tags.
  for (auto& c : Comandi_Pagine(stampe.back().second, fuzz::Formato_Fuzz().formato, lavoro)) comandi.insert(c);
  // Hand-written files, one for each family of tags.
  comandi.insert(Righe({"{TP=014}", "{OX=100}", "{OY=100}", "{BW=500}", "{BH=120}", "{BT=S}", "{FD=18}",
                        "{VA=QOD-128}", "{iR=900}", "{OX=300}", "{VA=QOD-90}", "{TP=001}", "{VA=978020137962}",
                        "{TP=099}", "{VA=12345}"}));
  comandi.insert(Righe({"{TP=800}", "{FN=Courier New}", "{FD=24}", "{FP=700}", "{FI=S}", "{FU=S}",
                        "{CT=255,0,0}", "{CF=0,0,255}", "{OV=1}", "{FR=450}", "{VA=Quillon}", "{TP=801}",
                        "{VA=414243}", "{TP=802}", "{VA=616263}", "{TP=809}", "{VA=C1C2}", "{TP=815}",
                        "{FW=10}", "{VA=E0E1}"}));
  // Drive Q: is where fuzz_tag points its fixture folder of image samples.
  comandi.insert(Righe({"{TP=900}", "{OX=5}", "{OY=5}", "{VA=Q:\\bmp1.bmp}", "{IN=S}", "{iR=1800}",
                        "{VA=Q:\\tif_g4.tif}", "{IN=N}", "{iR=0}", "{IW=80}", "{IH=40}", "{iX=3}", "{iY=2}",
                        "{iW=20}", "{iH=10}", "{VA=Q:\\png_rgb8.png}", "{32=S}", "{VA=Q:\\bmp32.bmp}", "{32=N}",
                        "{VA=Q:\\jpg_rgb.jpg}", "{VA=Q:\\manca.bmp}"}));
  comandi.insert(Righe({"{TN=1,3,5}", "{TN=2,1,80}", "{RX=S}", "{RY=S}", "{RC=S}", "{rc=2}", "{CO=4}", "{TP=900}",
                        "{IW=40}", "{IH=20}", "{CF=0,0,0}", "{CP=0}", "{VA=<CLR>}", "{CP=1}", "{OX=50}",
                        "{VA=<CLR>}", "{CP=2}", "{OX=100}", "{VA=<CLR>}", "{CP=5}", "{RC=N}", "{RI=5}",
                        "{VA=<CLR>}"}));
  // How fuzz_tag reads these: {0,0,0} 1-bit BMP at zoom 1. {1,0x0A,0} 24-bit BMP, copy 2, a second
  // page. {6,2,4} TIFF G4 with bit 2 set, copy 2, a second logo. {0x0B,0,1} PNG at zoom 0.5, no
  // page text.
  const int32_t kPagina[][3] = {{0, 0, 0}, {1, 0x0A, 0}, {0x06, 0x02, 0x04}, {0x0B, 0, 0x01}};
  k = 0;
  for (const auto& c : comandi)
    for (const auto& s : kPagina)
      qod::prova::File_Scrivi(uscita / "tag" / ("comandi_" + std::to_string(k++)),
             std::string{static_cast<char>(s[0]), static_cast<char>(s[1]), static_cast<char>(s[2])} + c);
  // Only the scratch folder goes; the scs and tag seeds stay.
  fs::remove_all(lavoro);
  return 0;
}
