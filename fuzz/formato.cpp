#include "formato.h"

#include <unistd.h>

#include <system_error>

#include "record_test.h"

namespace qod::fuzz {

namespace {

Campo_Definizione Campo(int riga, int colonna, int lunghezza, const char* tipo, const char* costante = "",
                        int riga_fine = 0, const char* compattazione = "R") {
  Campo_Definizione c;
  c.Riga = riga;
  c.Riga_Fine = riga_fine != 0 ? riga_fine : riga;
  c.Colonna = colonna;
  c.Lunghezza = lunghezza;
  c.Tipo = tipo;
  c.Costante = costante;
  c.Compattazione = compattazione;
  return c;
}

}  // namespace

Formato_Fuzz::Formato_Fuzz() {
  formato.Azzera();
  const Campo_Definizione chiavi[] = {Campo(6, 59, 8, "A"), Campo(0, 0, 4, "C", "FATT"), Campo(7, 59, 10, "A")};
  int n = 0;
  for (const auto& c : chiavi) {
    ++n;
    formato.Chiave[static_cast<size_t>(n)] = c;
    formato.E[static_cast<size_t>(n)] = formato.E[static_cast<size_t>(n - 1)] + c.Lunghezza;
    formato.Numero_Chiavi = n;
  }
  const Campo_Definizione indici[] = {Campo(6, 59, 8, "N"), Campo(7, 59, 10, "6"), Campo(10, 5, 30, "A"),
                                      Campo(12, 14, 11, "1"), Campo(0, 0, 20, "C", "COSTANTE")};
  n = 0;
  for (const auto& c : indici) {
    ++n;
    formato.Indice[static_cast<size_t>(n)] = c;
    formato.Numero_Indici = n;
  }
  formato.Costanti.push_back(
      Campo(1, 0, 0, "C", "{TP=800}{FN=Arial}{FD=48}{FP=700}{OX=1150}{OY=100}{VA=FATTURA}"));
  formato.Costanti.push_back(Campo(3, 40, 12, "N", "{TP=006}{BW=400}{BH=80}{RY=S}{OX=900}", 9));
  formato.Costanti.push_back(Campo(5, 5, 10, "5", "{TP=900}{IW=50}{IH=20}{VA=<CLR>}  trailing text"));
  for (auto& g : gruppi) g.Azzera();
  gruppi[1].Aggiungi(Campo(0, 0, 12, "C", "estratti.txt"));
  gruppi[2].Aggiungi(Campo(6, 59, 8, "A"));
  gruppi[2].Aggiungi(Campo(0, 0, 4, "C", ".PDF", 0, ""));
  gruppi[3].Aggiungi(Campo(10, 5, 40, "A"));
  gruppi[4].Aggiungi(Campo(0, 0, 30, "C", "\"Fattura\" ##DATA ##N=a0"));
  gruppi[5].Aggiungi(Campo(12, 14, 11, "N", "", 0, "Z"));
  Campo_Definizione nome = Campo(6, 59, 8, "A");
  nome.Nome = "NUMERO";
  gruppi[6].Aggiungi(nome);
  gruppi[6].Aggiungi(Campo(0, 1, 12, "N", "", 0, "Z"));
  dizionario = test::Dizionario_Prova();
  modello = test::Modello_Prova();
}

std::filesystem::path Cartella_Fuzz(const std::string& nome) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  const auto d = base / (nome + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d, ec);
  return d;
}

}  // namespace qod::fuzz
