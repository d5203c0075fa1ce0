/*
 * Builds the fixture the fuzz targets share. The constructor fills a format definition with three
 * key parts, five index fields and three tagged constant rows. It also fills six field groups, the
 * test dictionary and the archive model. Cartella_Fuzz gives each process its own scratch folder,
 * which an exit handler removes.
 */
#include "formato.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "record_test.h"

namespace qod::fuzz {

Formato_Fuzz::Formato_Fuzz() {
  using C = Campo_Definizione;
  // Azzera comes first so the tables start empty; keys and indices are then stored from slot 1
  // upward.
  formato.Azzera();
  const C chiavi[] = {{.Riga = 6, .Riga_Fine = 6, .Colonna = 59, .Lunghezza = 8, .Tipo = "A"},
                      {.Lunghezza = 4, .Tipo = "C", .Costante = "FATT"},
                      {.Riga = 7, .Riga_Fine = 7, .Colonna = 59, .Lunghezza = 10, .Tipo = "A"}};
  int n = 0;
  for (const auto& c : chiavi) {
    ++n;
    formato.Chiave[static_cast<size_t>(n)] = c;
    // E holds running end offsets of the key parts: E[1]=E[0]+8, E[2]=E[1]+4, E[3]=E[2]+10, so the
    // last is E[0]+22.
    formato.E[static_cast<size_t>(n)] = formato.E[static_cast<size_t>(n - 1)] + c.Lunghezza;
    formato.Numero_Chiavi = n;
  }
  const C indici[] = {{.Riga = 6, .Riga_Fine = 6, .Colonna = 59, .Lunghezza = 8, .Tipo = "N"},
                      {.Riga = 7, .Riga_Fine = 7, .Colonna = 59, .Lunghezza = 10, .Tipo = "6"},
                      {.Riga = 10, .Riga_Fine = 10, .Colonna = 5, .Lunghezza = 30, .Tipo = "A"},
                      {.Riga = 12, .Riga_Fine = 12, .Colonna = 14, .Lunghezza = 11, .Tipo = "1"},
                      {.Lunghezza = 20, .Tipo = "C", .Costante = "COSTANTE"}};
  n = 0;
  for (const auto& c : indici) {
    ++n;
    formato.Indice[static_cast<size_t>(n)] = c;
    formato.Numero_Indici = n;
  }
  formato.Costanti = {
      {.Riga = 1, .Riga_Fine = 1, .Tipo = "C",
       .Costante = "{TP=800}{FN=Arial}{FD=48}{FP=700}{OX=1150}{OY=100}{VA=FATTURA}"},
      {.Riga = 3, .Riga_Fine = 9, .Colonna = 40, .Lunghezza = 12, .Tipo = "N",
       .Costante = "{TP=006}{BW=400}{BH=80}{RY=S}{OX=900}"},
      {.Riga = 5, .Riga_Fine = 5, .Colonna = 5, .Lunghezza = 10, .Tipo = "5",
       .Costante = "{TP=900}{IW=50}{IH=20}{VA=<CLR>}  trailing text"}};
  // Each group is emptied before Aggiungi appends, so groups 1 to 6 hold only the fields below.
  for (auto& g : gruppi) g.Azzera();
  gruppi[1].Aggiungi({.Lunghezza = 12, .Tipo = "C", .Compattazione = "R", .Costante = "estratti.txt"});
  gruppi[2].Aggiungi({.Riga = 6, .Riga_Fine = 6, .Colonna = 59, .Lunghezza = 8, .Tipo = "A", .Compattazione = "R"});
  gruppi[2].Aggiungi({.Lunghezza = 4, .Tipo = "C", .Costante = ".PDF"});
  gruppi[3].Aggiungi({.Riga = 10, .Riga_Fine = 10, .Colonna = 5, .Lunghezza = 40, .Tipo = "A", .Compattazione = "R"});
  gruppi[4].Aggiungi({.Lunghezza = 30, .Tipo = "C", .Compattazione = "R", .Costante = "\"Fattura\" ##DATA ##N=a0"});
  gruppi[5].Aggiungi({.Riga = 12, .Riga_Fine = 12, .Colonna = 14, .Lunghezza = 11, .Tipo = "N", .Compattazione = "Z"});
  gruppi[6].Aggiungi(
      {.Riga = 6, .Riga_Fine = 6, .Colonna = 59, .Lunghezza = 8, .Tipo = "A", .Compattazione = "R", .Nome = "NUMERO"});
  gruppi[6].Aggiungi({.Colonna = 1, .Lunghezza = 12, .Tipo = "N", .Compattazione = "Z"});
  dizionario = test::Dizionario_Prova();
  modello = test::Modello_Prova();
}

std::filesystem::path Cartella_Fuzz(const std::string& nome) {
  // This is static because std::atexit needs a captureless lambda, which can reach only a static.
  // A second call would overwrite it and register another handler.
  static std::filesystem::path cartella;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  // The error_code overloads keep failures from throwing; a failing temp_directory_path falls back
  // to /tmp.
  if (ec) base = "/tmp";
  // The process id keeps parallel fuzzing processes apart, e.g. qod_fuzz_scs_4711.
  cartella = base / (nome + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(cartella, ec);
  std::atexit([] {
    std::error_code e;
    std::filesystem::remove_all(cartella, e);
  });
  return cartella;
}

}  // namespace qod::fuzz
