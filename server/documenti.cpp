/*
 * Helpers for a spool file's page tables. Pagine_Rese splits the run of rendered pages into
 * documents. The group helpers read each page's group values, expand their placeholders through
 * Server_Base::Nome_File_Espandi, and write them back compacted by the group's field layout. Other
 * helpers detect ".." path steps that come from fields, prepare values and encodings for XML
 * templates, and fill template lines. Spool_Campi sets the server's document and page counters
 * before each expansion, so "##INDI" and "##PAGT" in a value take the numbers of the page being
 * expanded.
 */
#include "qod/server/documenti.h"

#include <algorithm>

#include "qod/ansi.h"
#include "qod/basic.h"

namespace qod {

namespace {

// The table is indexed from 1. A page below 1 or past the table's end counts as number 1, so it is
// taken as the start of a document.
int32_t Pagina_Nel_Documento(const Tabelle_Pagine& t, int32_t p) {
  if (p < 1 || static_cast<size_t>(p) >= t.Pagina_Documento.size()) return 1;
  return t.Pagina_Documento[static_cast<size_t>(p)];
}

// One compaction type per field, in field order: the form Record_Comprimi takes.
std::vector<std::string> Tipi_Compattazione(const Gruppo_Campi& g) {
  std::vector<std::string> tipi;
  tipi.reserve(g.Campi.size());
  for (const auto& c : g.Campi) tipi.push_back(c.Compattazione);
  return tipi;
}

// A character XML 1.0 allows, by its code.
bool Carattere_XML(uint32_t c) {
  // Surrogates (D800–DFFF) and FFFE/FFFF are outside these ranges, so they are refused.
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
  // j starts past "#", and cifre marks where the digits begin, so "&#;" and "&#x;" fail the j >
  // cifre check.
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
  // The capped code also makes any number too large fail Carattere_XML. For "&#233;" the loop
  // stops at ";" with codice 233, giving true. "&#xD800;" is a surrogate and "&#65" has no ";", so
  // both are false and the "&" gets escaped.
  return j > cifre && j < resto.size() && resto[j] == ';' && Carattere_XML(codice);
}

}  // namespace

// For prima=5, quante=3, with table numbers p5=2, p6=1, p7=2: page 5 is Inizio (the first always
// is), Numero 1, and Fine because p6 is 1. Page 6 is Inizio, Numero 1, not Fine. Page 7 is Numero
// 2 and Fine as the last. Numero restarts at 1 on each Inizio, not at the table's value. The last
// entry is always Fine, which bounds any forward scan for a document's end.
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

// Blanks stay as blanks, then the value is compacted by the group's fields.
std::string Gruppo_Espandi(Server_Base& base, std::string valore, const Gruppo_Campi& g, bool pulisci) {
  valore = base.Nome_File_Espandi(std::move(valore), " ", pulisci);
  return Record_Comprimi(std::move(valore), Tipi_Compattazione(g), g.Inizi, g.Numero());
}

// Gives an empty value for a group outside 1..kGruppi or a page outside the table.
std::string_view Valore_Gruppo(const Tabelle_Pagine& t, int gruppo, int32_t pagina) {
  if (gruppo < 1 || gruppo > kGruppi) return {};
  const auto& valori = t.Valori_Gruppo[static_cast<size_t>(gruppo)];
  if (pagina < 1 || static_cast<size_t>(pagina) >= valori.size()) return {};
  return valori[static_cast<size_t>(pagina)];
}

// A group out of range or a page below 1 is silently ignored; the upper bound on pages is left to
// Imposta.
void Valore_Gruppo_Imposta(Tabelle_Pagine& t, int gruppo, int32_t pagina, std::string_view valore) {
  if (gruppo < 1 || gruppo > kGruppi || pagina < 1) return;
  t.Valori_Gruppo[static_cast<size_t>(gruppo)].Imposta(static_cast<size_t>(pagina), valore);
}

void Spool_Campi(Server_Base& base, Tabelle_Pagine& t, const Gruppi_Campi& gruppi, const std::vector<Pagina_Resa>& pagine) {
  // The document and page counters start again.
  base.Contatore_Documento = 0;
  base.Contatore_Pagina = 0;
  // With no pages, only the counter reset happens.
  if (pagine.empty()) return;
  auto espandi = [&](int g, int32_t p, bool pulisci) {
    Valore_Gruppo_Imposta(
        t, g, p, Gruppo_Espandi(base, std::string(Valore_Gruppo(t, g, p)), gruppi[static_cast<size_t>(g)], pulisci));
  };
  // Expand the list file name and the command from the first page rendered.
  espandi(1, pagine.front().Pagina, true);
  // Groups 1 and 4 are expanded while both counters are still 0, so their "##INDI" and "##PAGT"
  // become "000000". Group 4 is not cleaned, so its "\/:" and similar characters survive.
  espandi(4, pagine.front().Pagina, false);
  // Expand the PDF name and the list line of every page.
  for (const auto& pr : pagine) {
    base.Contatore_Pagina = pr.Numero;
    // The document counter rises at every page numbered 1. With pages numbered 1, 2, 1, the third
    // page expands "##INDI" to "000002".
    if (pr.Numero == 1) ++base.Contatore_Documento;
    espandi(2, pr.Pagina, true);
    espandi(3, pr.Pagina, true);
  }
}

// Says whether a value to be expanded holds "##N", whose expansion writes a counter back to the
// settings. "P" checks the groups Spool_Campi expands. "X" checks groups 1 to 6 of each document
// start. Any other mode checks only the document key of each document start.
bool Numeratori_Usati(const Tabelle_Pagine& t, const std::vector<Pagina_Resa>& pagine, std::string_view consegna) {
  auto usa = [](std::string_view testo) { return testo.find("##N") != std::string_view::npos; };
  for (const Pagina_Resa& pr : pagine) {
    const int32_t p = pr.Pagina;
    if (consegna == "P") {
      // Groups 1 and 4 of the first page, 2 and 3 of every page.
      for (int g : {1, 2, 3, 4})
        if ((g == 2 || g == 3 || pr.Indice == 1) && usa(Valore_Gruppo(t, g, p))) return true;
    } else if (pr.Inizio) {
      if (consegna == "X") {
        for (int g = 1; g <= 6; ++g)
          if (usa(Valore_Gruppo(t, g, p))) return true;
      } else if (static_cast<size_t>(p) < t.Chiave_Documento.size() &&
                 usa(t.Chiave_Documento[static_cast<size_t>(p)])) {
        return true;
      }
    }
  }
  return false;
}

// Expands groups 1 to 3 of one page in place, without cleaning. It returns the first group,
// checked in the order 3, 1, 2, whose path climbs by a ".." a field supplied, or 0 when none does.
// risale has 4 slots so the group number can index it.
int Gruppi_Percorsi_Espandi(Server_Base& base, Tabelle_Pagine& t, const Gruppi_Campi& gruppi, int32_t pagina) {
  bool risale[4] = {};
  for (int g = 1; g <= 3; ++g) {
    const Gruppo_Campi& gruppo = gruppi[static_cast<size_t>(g)];
    const std::string espanso = base.Nome_File_Espandi(std::string(Valore_Gruppo(t, g, pagina)), " ", false);
    risale[g] = Percorso_Risale_Da_Campo(espanso, gruppo);
    Valore_Gruppo_Imposta(t, g, pagina, Record_Comprimi(espanso, Tipi_Compattazione(gruppo), gruppo.Inizi, gruppo.Numero()));
  }
  // The PDF, written first, before the template and the XML output.
  for (int g : {3, 1, 2})
    if (risale[g]) return g;
  return 0;
}

// Take a constant "C:\arc\" followed by a field "..\x". The origin reads "ccccccc" then "ffff".
// Segments are scanned from past the drive: "", "arc", then ".." marked "ff", which gives true.
// The same ".." in the constant would be marked "cc" and give false. Dots are never among the kept
// characters, so ".." is always marked.
bool Percorso_Risale_Da_Campo(const std::string& espanso, const Gruppo_Campi& g) {
  // Beside the value, where each of its characters came from: "c" a
  // constant, "f" a field. Blanks, zeros and the compaction's mark stay as
  // they are, so that the compaction removes the same characters from both.
  std::string origine = espanso;
  for (size_t k = 0; k < origine.size(); ++k) {
    const char c = origine[k];
    if (c == ' ' || c == '0' || c == '\x13') continue;
    bool costante = false;
    for (int32_t i = 1; i <= g.Numero(); ++i)
      if (static_cast<int32_t>(k) + 1 >= g.Inizi[static_cast<size_t>(i - 1)] &&
          static_cast<int32_t>(k) + 1 < g.Inizi[static_cast<size_t>(i)]) {
        costante = g.Campi[static_cast<size_t>(i - 1)].Tipo == "C";
        break;
      }
    origine[k] = costante ? 'c' : 'f';
  }
  const std::vector<std::string> tipi = Tipi_Compattazione(g);
  std::string valore = Record_Comprimi(espanso, tipi, g.Inizi, g.Numero());
  origine = Record_Comprimi(std::move(origine), tipi, g.Inizi, g.Numero());
  // The path as it is used: without its leading and trailing blanks (its
  // origin marks with them), and a drive letter "X:" a step of its own, as
  // "X:..\a" is the folder above the drive's.
  const size_t primo = valore.find_first_not_of(' ');
  // An all-blank value has no path to climb.
  if (primo == std::string::npos) return false;
  const size_t ultimo = valore.find_last_not_of(' ');
  valore = valore.substr(primo, ultimo - primo + 1);
  origine = origine.substr(primo, ultimo - primo + 1);
  size_t da = 0;
  if (valore.size() >= 2 && valore[1] == ':' &&
      ((valore[0] >= 'A' && valore[0] <= 'Z') || (valore[0] >= 'a' && valore[0] <= 'z')))
    da = 2;
  // Using <= lets the empty segment after a trailing separator be looked at. The loop ends once
  // inizio passes the end.
  for (size_t inizio = da; inizio <= valore.size();) {
    size_t fine = valore.find_first_of("\\/", inizio);
    if (fine == std::string::npos) fine = valore.size();
    if (std::string_view(valore).substr(inizio, fine - inizio) == ".." &&
        std::string_view(origine).substr(inizio, 2).find('f') != std::string_view::npos)
      return true;
    inizio = fine + 1;
  }
  return false;
}

// Fields that are not constants and have Riga 0 are filled into the expanded value with
// Campo_Estrai from risposta. Each field is then cut out by its width, expanded and cleaned again,
// compacted on its own, and escaped for XML.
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
    // A one-field layout spanning the whole text, so the field's own compaction applies to its
    // text alone.
    v = Record_Comprimi(std::move(v), {c.Compattazione}, {1, static_cast<int32_t>(v.size()) + 1}, 1);
    valori.push_back(Valore_XML(v));
  }
  return valori;
}

// Works byte by byte. Control bytes other than tab, LF and CR, and the five codes 1252 leaves
// undefined, become "_". A "&" not starting a valid reference becomes "&amp;": "A&B" gives
// "A&amp;B", while "&amp;" passes as it stands.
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

// For "<?xml version=\"1.0\" encoding='cp1252'?>", dichiarata is "cp1252", which gives
// Windows1252. No declaration gives Utf8. A UTF-16 mark, or a zero in the first two bytes, gives
// nullopt with "UTF-16". An unknown name gives nullopt, with the name kept as written.
std::optional<Codifica_XML> Codifica_Modello(std::string_view inizio, std::string& dichiarata) {
  dichiarata.clear();
  bool bom_utf8 = false;
  if (inizio.starts_with("\xEF\xBB\xBF")) {
    bom_utf8 = true;
    inizio.remove_prefix(3);
  } else if (inizio.starts_with("\xFF\xFE") || inizio.starts_with("\xFE\xFF") ||
             (inizio.size() >= 2 && (inizio[0] == 0 || inizio[1] == 0))) {
    dichiarata = "UTF-16";
    return std::nullopt;
  }
  // encoding = "name" (or 'name') inside <?xml ... ?>.
  if (inizio.starts_with("<?xml") && inizio.size() > 5 && std::string_view(" \t\r\n").find(inizio[5]) != std::string_view::npos) {
    // Without "?>", find gives npos and the declaration runs to the end of the text.
    const std::string_view dichiarazione = inizio.substr(0, inizio.find("?>"));
    size_t k = dichiarazione.find("encoding");
    if (k != std::string_view::npos) {
      k += 8;
      auto spazi = [&] {
        while (k < dichiarazione.size() && std::string_view(" \t\r\n").find(dichiarazione[k]) != std::string_view::npos) ++k;
      };
      spazi();
      if (k < dichiarazione.size() && dichiarazione[k] == '=') {
        ++k;
        spazi();
        if (k < dichiarazione.size() && (dichiarazione[k] == '"' || dichiarazione[k] == '\'')) {
          const size_t fine = dichiarazione.find(dichiarazione[k], k + 1);
          if (fine != std::string_view::npos) dichiarata = std::string(dichiarazione.substr(k + 1, fine - k - 1));
        }
      }
    }
  }
  if (dichiarata.empty()) return Codifica_XML::Utf8;
  const std::string nome = UCase(dichiarata);
  if (nome == "UTF-8" || nome == "UTF8") return Codifica_XML::Utf8;
  // A byte-order mark says UTF-8 whatever the declaration says.
  if (bom_utf8) return std::nullopt;
  for (const char* n : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1", "L1"})
    if (nome == n) return Codifica_XML::Latin1;
  for (const char* n : {"WINDOWS-1252", "CP1252"})
    if (nome == n) return Codifica_XML::Windows1252;
  return std::nullopt;
}

// Windows1252 keeps the bytes as they stand and Utf8 converts them. For Latin1, each byte whose
// ANSI character lies above U+00FF becomes "_".
std::string Valore_Codifica(std::string_view valore, Codifica_XML codifica) {
  switch (codifica) {
    case Codifica_XML::Windows1252: return std::string(valore);
    case Codifica_XML::Utf8: return Ansi_A_Utf8(valore);
    case Codifica_XML::Latin1: break;
  }
  std::string r(valore);
  for (char& c : r)
    if (Ansi_A_Unicode(static_cast<unsigned char>(c)) > 0xFF) c = '_';
  return r;
}

// For Latin1, a name holding such a character gives an empty result instead of underscores.
std::string Nome_Codifica(std::string_view nome, Codifica_XML codifica) {
  if (codifica == Codifica_XML::Latin1)
    for (char c : nome)
      if (Ansi_A_Unicode(static_cast<unsigned char>(c)) > 0xFF) return {};
  return Valore_Codifica(nome, codifica);
}

// Only the first occurrence of each name is replaced, in field order. A value inserted earlier
// that contains a later field's name is itself replaced.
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
  // The empty substitute drops blanks during cleaning.
  return Trim(base.Nome_File_Espandi(chiave, "", true));
}

std::string Nome_Senza_Controlli(std::string nome) {
  for (char& c : nome)
    if (static_cast<unsigned char>(c) < 32) c = '_';
  return nome;
}

std::string Nome_In_Cartella(const std::string& cartella, const std::string& nome) { return cartella + "\\" + nome; }

}  // namespace qod
