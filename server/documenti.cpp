#include "qod/server/documenti.h"

#include <algorithm>

#include "qod/basic.h"

namespace qod {

namespace {

int32_t Pagina_Nel_Documento(const Tabelle_Pagine& t, int32_t p) {
  if (p < 1 || static_cast<size_t>(p) >= t.Pagina_Documento.size()) return 1;
  return t.Pagina_Documento[static_cast<size_t>(p)];
}

std::vector<std::string> Tipi_Compattazione(const Gruppo_Campi& g) {
  std::vector<std::string> tipi;
  tipi.reserve(g.Campi.size());
  for (const auto& c : g.Campi) tipi.push_back(c.Compattazione);
  return tipi;
}

// A character XML 1.0 allows, by its code.
bool Carattere_XML(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The five codes Windows-1252 leaves without a character: a file declared in
// that encoding cannot hold them.
bool Non_Definito_1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// s[i] is "&": it begins a reference to one of XML's five entities
// ("&amp;" ...) or to a character XML allows ("&#233;", "&#xE9;").
bool Inizia_Riferimento(std::string_view s, size_t i) {
  const std::string_view resto = s.substr(i + 1);
  for (std::string_view entita : {"amp;", "lt;", "gt;", "quot;", "apos;"})
    if (resto.starts_with(entita)) return true;
  if (!resto.starts_with('#')) return false;
  size_t j = 1;
  const bool esadecimale = j < resto.size() && resto[j] == 'x';
  if (esadecimale) ++j;
  const size_t cifre = j;
  uint32_t codice = 0;
  for (; j < resto.size(); ++j) {
    const char c = resto[j];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (esadecimale && c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (esadecimale && c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      break;
    // Past the last character there is no need to count further.
    codice = std::min<uint32_t>(codice * (esadecimale ? 16 : 10) + static_cast<uint32_t>(v), 0x110000);
  }
  return j > cifre && j < resto.size() && resto[j] == ';' && Carattere_XML(codice);
}

}  // namespace

std::vector<Pagina_Resa> Pagine_Rese(const Tabelle_Pagine& t, int32_t prima, int32_t quante) {
  std::vector<Pagina_Resa> r;
  if (quante < 1) return r;
  r.reserve(static_cast<size_t>(quante));
  int32_t numero = 0;
  for (int32_t i = 1; i <= quante; ++i) {
    const int32_t p = prima + i - 1;
    Pagina_Resa pr;
    pr.Pagina = p;
    pr.Indice = i;
    pr.Inizio = i == 1 || Pagina_Nel_Documento(t, p) == 1;
    numero = pr.Inizio ? 1 : numero + 1;
    pr.Numero = numero;
    pr.Fine = i == quante || Pagina_Nel_Documento(t, p + 1) == 1;
    r.push_back(pr);
  }
  return r;
}

std::string Gruppo_Espandi(Server_Base& base, std::string valore, const Gruppo_Campi& g, bool pulisci) {
  valore = base.Nome_File_Espandi(std::move(valore), " ", pulisci);
  return Record_Comprimi(std::move(valore), Tipi_Compattazione(g), g.Inizi, g.Numero());
}

std::string_view Valore_Gruppo(const Tabelle_Pagine& t, int gruppo, int32_t pagina) {
  if (gruppo < 1 || gruppo > kGruppi) return {};
  const auto& valori = t.Valori_Gruppo[static_cast<size_t>(gruppo)];
  if (pagina < 1 || static_cast<size_t>(pagina) >= valori.size()) return {};
  return valori[static_cast<size_t>(pagina)];
}

void Valore_Gruppo_Imposta(Tabelle_Pagine& t, int gruppo, int32_t pagina, std::string_view valore) {
  if (gruppo < 1 || gruppo > kGruppi || pagina < 1) return;
  t.Valori_Gruppo[static_cast<size_t>(gruppo)].Imposta(static_cast<size_t>(pagina), valore);
}

void Spool_Campi(Server_Base& base, Tabelle_Pagine& t, const Gruppi_Campi& gruppi, const std::vector<Pagina_Resa>& pagine) {
  // The document and page counters start again.
  base.Contatore_Documento = 0;
  base.Contatore_Pagina = 0;
  if (pagine.empty()) return;
  auto espandi = [&](int g, int32_t p, bool pulisci) {
    Valore_Gruppo_Imposta(
        t, g, p, Gruppo_Espandi(base, std::string(Valore_Gruppo(t, g, p)), gruppi[static_cast<size_t>(g)], pulisci));
  };
  // Expand the list file name and the command from the first page rendered.
  espandi(1, pagine.front().Pagina, true);
  espandi(4, pagine.front().Pagina, false);
  // Expand the PDF name and the list line of every page.
  for (const auto& pr : pagine) {
    base.Contatore_Pagina = pr.Numero;
    if (pr.Numero == 1) ++base.Contatore_Documento;
    espandi(2, pr.Pagina, true);
    espandi(3, pr.Pagina, true);
  }
}

void Gruppi_Percorsi_Espandi(Server_Base& base, Tabelle_Pagine& t, const Gruppi_Campi& gruppi, int32_t pagina) {
  for (int g = 1; g <= 3; ++g)
    Valore_Gruppo_Imposta(t, g, pagina,
                          Gruppo_Espandi(base, std::string(Valore_Gruppo(t, g, pagina)), gruppi[static_cast<size_t>(g)], false));
}

std::vector<std::string> Campi_XML(Server_Base& base, std::string valore, const Gruppo_Campi& g,
                                   std::string_view risposta) {
  valore = base.Nome_File_Espandi(std::move(valore), " ", true);
  const int32_t n = g.Numero();
  for (int32_t i = 1; i <= n; ++i) {
    const Campo_Definizione& c = g.Campi[static_cast<size_t>(i - 1)];
    if (c.Tipo == "C" || c.Riga != 0) continue;
    Mid_Imposta(valore, g.Inizi[static_cast<size_t>(i - 1)], c.Lunghezza,
                Campo_Estrai(risposta, c.Riga, c.Colonna, c.Lunghezza, c.Tipo, c.Compattazione, c.Costante));
  }
  std::vector<std::string> valori;
  valori.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    const Campo_Definizione& c = g.Campi[static_cast<size_t>(i - 1)];
    const int32_t inizio = g.Inizi[static_cast<size_t>(i - 1)];
    const int32_t larghezza = g.Inizi[static_cast<size_t>(i)] - inizio;
    std::string v = base.Nome_File_Espandi(Mid(valore, inizio, larghezza), " ", true);
    v = Record_Comprimi(std::move(v), {c.Compattazione}, {1, static_cast<int32_t>(v.size()) + 1}, 1);
    valori.push_back(Valore_XML(v));
  }
  return valori;
}

std::string Valore_XML(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '&' && !Inizia_Riferimento(s, i))
      r += "&amp;";
    else if (!Carattere_XML(c) || Non_Definito_1252(c))
      r.push_back('_');
    else
      r.push_back(s[i]);
  }
  return r;
}

std::string Modello_Riga(std::string riga, const Gruppo_Campi& g, const std::vector<std::string>& valori) {
  for (size_t i = 0; i < g.Campi.size() && i < valori.size(); ++i) {
    const std::string& nome = g.Campi[i].Nome;
    if (nome.empty()) continue;
    const size_t k = riga.find(nome);
    if (k != std::string::npos) riga.replace(k, nome.size(), valori[i]);
  }
  return riga;
}

std::string Nome_Documento(Server_Base& base, const std::string& chiave) {
  return Trim(base.Nome_File_Espandi(chiave, "", true));
}

std::string Nome_Senza_Controlli(std::string nome) {
  for (char& c : nome)
    if (static_cast<unsigned char>(c) < 32) c = '_';
  return nome;
}

std::string Nome_In_Cartella(const std::string& cartella, const std::string& nome) { return cartella + "\\" + nome; }

}  // namespace qod
