/*
 * Reads and edits settings files of "[section]" and "key=value" lines as text, leaving every byte
 * it does not change as it was. Profilo_Testo holds the whole text; each operation splits it into
 * line ranges with Righe and finds sections and keys with the parsers in the unnamed namespace,
 * comparing names case-insensitively after trimming spaces and tabs. The free functions read the
 * file whole, apply their change to a Profilo_Testo and write the text back through a temporary
 * file renamed over the original. A missing file reads as empty, so a read gives its default and a
 * write creates the file.
 */
#include "qod/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "qod/ansi.h"
#include "qod/basic.h"
#include "qod/scrittura.h"
#include "qod/winpath.h"

namespace qod {
namespace {

bool Bianco(char c) { return c == ' ' || c == '\t'; }

std::string_view Pulisci(std::string_view s) {
  while (!s.empty() && Bianco(s.front())) s.remove_prefix(1);
  while (!s.empty() && Bianco(s.back())) s.remove_suffix(1);
  return s;
}

// Byte by byte through Ansi_Maiuscolo, so lengths must match first.
bool Uguali(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Ansi_Maiuscolo(static_cast<unsigned char>(a[i])) != Ansi_Maiuscolo(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "[name]" gives name; anything else gives false.
bool E_Sezione(std::string_view riga, std::string_view& nome) {
  riga = Pulisci(riga);
  if (riga.empty() || riga.front() != '[') return false;
  size_t chiusa = riga.find(']');
  if (chiusa == std::string_view::npos) return false;
  nome = Pulisci(riga.substr(1, chiusa - 1));
  return true;
}

// Only ";" starts a comment, after leading blanks; "#" does not.
bool E_Commento(std::string_view riga) {
  riga = Pulisci(riga);
  return !riga.empty() && riga.front() == ';';
}

// "key=value": key and raw value text.
bool E_Chiave(std::string_view riga, std::string_view& chiave, std::string_view& valore) {
  if (E_Commento(riga)) return false;
  size_t uguale = riga.find('=');
  if (uguale == std::string_view::npos) return false;
  chiave = Pulisci(riga.substr(0, uguale));
  valore = riga.substr(uguale + 1);
  return true;
}

// One matching pair of quotes is stripped after trimming, blanks inside kept: `"  abc  "` gives `
// abc  `, while `"a` stays `"a`.
std::string Valore_Letto(std::string_view grezzo) {
  std::string_view v = Pulisci(grezzo);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Binary mode keeps every "\r\n" byte for byte, which the line ranges and the rewrite rely on.
bool Leggi_File(const std::string& file, std::string& contenuto) {
  std::ifstream in(Percorso_Fs(file), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  contenuto = ss.str();
  return true;
}

// Written whole to a temporary name beside the file, then renamed over it,
// so a failed write never leaves a half-written settings file.
bool Scrivi_File(const std::string& file, const std::string& contenuto, std::string* errore = nullptr) {
  auto dest = Percorso_Fs(file);
  // A file that exists but may not be written stays as it is.
  if (::access(dest.c_str(), F_OK) == 0 && ::access(dest.c_str(), W_OK) != 0) {
    if (errore) *errore = std::strerror(errno);
    return false;
  }
  auto tmp = dest;
  tmp += ".~tmp";
  return File_Scrivi_Atomico(dest, tmp, contenuto, {}, errore);
}

}  // namespace

Profilo_Testo::Profilo_Testo(std::string contenuto) : testo_(std::move(contenuto)) {}

// Each range holds the line's start, its end without the line end and its end with it; "\r\n", a
// lone "\r" and a lone "\n" each end a line. Example: "a\r\nb" gives {0,1,3} and {3,4,4}.
std::vector<Profilo_Testo::Riga> Profilo_Testo::Righe() const {
  std::vector<Riga> r;
  size_t i = 0, n = testo_.size();
  while (i < n) {
    size_t j = i;
    while (j < n && testo_[j] != '\r' && testo_[j] != '\n') ++j;
    size_t k = j;
    if (k < n && testo_[k] == '\r') ++k;
    if (k < n && testo_[k] == '\n' && (k == j || testo_[k - 1] == '\r')) ++k;
    if (k == j && k < n) ++k;  // lone "\n"
    r.push_back({i, j, k});
    i = k;
  }
  return r;
}

// Every section of the given name is searched in text order and the first key that matches wins;
// the line count is returned when none does.
size_t Profilo_Testo::Trova(std::string_view sezione, std::string_view chiave, const std::vector<Riga>& righe) const {
  bool dentro = false;
  std::string_view nome, k, v;
  for (size_t i = 0; i < righe.size(); ++i) {
    std::string_view t = Testo(righe[i]);
    if (E_Sezione(t, nome)) {
      dentro = Uguali(nome, Pulisci(sezione));
      continue;
    }
    if (dentro && E_Chiave(t, k, v) && Uguali(k, Pulisci(chiave))) return i;
  }
  return righe.size();
}

bool Profilo_Testo::Leggi(std::string_view sezione, std::string_view chiave, std::string& valore) const {
  const std::vector<Riga> righe = Righe();
  const size_t i = Trova(sezione, chiave, righe);
  if (i == righe.size()) return false;
  std::string_view k, v;
  E_Chiave(Testo(righe[i]), k, v);
  valore = Valore_Letto(v);
  return true;
}

// A line number counted from 1, or 0 when the key is absent.
int Profilo_Testo::Riga_Chiave(std::string_view sezione, std::string_view chiave) const {
  const std::vector<Riga> righe = Righe();
  const size_t i = Trova(sezione, chiave, righe);
  return i == righe.size() ? 0 : static_cast<int>(i) + 1;
}

bool Profilo_Testo::Scrivi(std::string_view sezione, std::string_view chiave, std::string_view valore) {
  std::string riga_nuova = std::string(Pulisci(chiave)) + "=" + std::string(valore);
  // What would not read back as this section, key and value is not written:
  // a key holding "=", a line read as a section or a comment, a line end in
  // any of them. Each write of it would add a line, and no read find it.
  const std::string intestazione = "[" + std::string(Pulisci(sezione)) + "]";
  std::string_view nome, k, v;
  // The new line and header go back through the same parsers the reads use and must come back as
  // the same section and key: "Nume]ratori" would read as "Nume", "a=b" as the key "a", and ";x"
  // as a comment.
  if ((riga_nuova + intestazione).find_first_of("\r\n") != std::string::npos ||
      !E_Sezione(intestazione, nome) || nome != Pulisci(sezione) || E_Sezione(riga_nuova, nome) ||
      !E_Chiave(riga_nuova, k, v) || k != Pulisci(chiave))
    return false;
  bool dentro = false, trovata = false;
  // Moved past the header and past each later non-blank line, so a new key goes before the blank
  // lines that end the section.
  size_t dopo_ultima = 0;  // where a new key of the section goes
  for (const auto& r : Righe()) {
    std::string_view t = Testo(r);
    if (E_Sezione(t, nome)) {
      if (trovata) break;  // only the first section of that name
      dentro = Uguali(nome, Pulisci(sezione));
      if (dentro) {
        trovata = true;
        dopo_ultima = r.fine_con_a_capo;
        // Only the last line can lack a line end, so this insert shifts no range still to be
        // visited.
        if (r.fine_con_a_capo == r.fine) {  // header on the last line, no line end
          testo_.insert(r.fine, "\r\n");
          dopo_ultima = r.fine + 2;
        }
      }
      continue;
    }
    if (!dentro) continue;
    if (E_Chiave(t, k, v) && Uguali(k, Pulisci(chiave))) {
      // Only the line's text is replaced and its line end is kept; the key's old blanks go, so "
      // Check=7560  " becomes "Check=123".
      testo_.replace(r.inizio, r.fine - r.inizio, riga_nuova);
      return true;
    }
    if (!Pulisci(t).empty()) {
      dopo_ultima = r.fine_con_a_capo;
      if (r.fine_con_a_capo == r.fine) {
        testo_.insert(r.fine, "\r\n");
        dopo_ultima = r.fine + 2;
      }
    }
  }
  if (trovata) {
    testo_.insert(dopo_ultima, riga_nuova + "\r\n");
    return true;
  }
  // No such section: it is appended, after a line end if the text lacks one; an empty file becomes
  // "[Generale]\r\nLog=S\r\n".
  if (!testo_.empty() && testo_.back() != '\n' && testo_.back() != '\r') testo_ += "\r\n";
  testo_ += intestazione + "\r\n" + riga_nuova + "\r\n";
  return true;
}

void Profilo_Testo::Cancella_Chiave(std::string_view sezione, std::string_view chiave) {
  const std::vector<Riga> righe = Righe();
  const size_t i = Trova(sezione, chiave, righe);
  // The first matching line goes together with its line end.
  if (i < righe.size()) testo_.erase(righe[i].inizio, righe[i].fine_con_a_capo - righe[i].inizio);
}

// Only the first section of that name is removed, from its header up to the next header of any
// name or the end, with its comments and blank lines.
void Profilo_Testo::Cancella_Sezione(std::string_view sezione) {
  auto righe = Righe();
  std::string_view nome;
  for (size_t i = 0; i < righe.size(); ++i) {
    if (E_Sezione(Testo(righe[i]), nome) && Uguali(nome, Pulisci(sezione))) {
      size_t j = i + 1;
      while (j < righe.size() && !E_Sezione(Testo(righe[j]), nome)) ++j;
      size_t fine = j < righe.size() ? righe[j].inizio : testo_.size();
      testo_.erase(righe[i].inizio, fine - righe[i].inizio);
      return;
    }
  }
}

// Keys of every section of that name, in order and with duplicates.
std::vector<std::string> Profilo_Testo::Chiavi(std::string_view sezione) const {
  std::vector<std::string> out;
  bool dentro = false;
  std::string_view nome, k, v;
  for (const auto& r : Righe()) {
    std::string_view t = Testo(r);
    if (E_Sezione(t, nome)) {
      dentro = Uguali(nome, Pulisci(sezione));
      continue;
    }
    if (dentro && E_Chiave(t, k, v)) out.emplace_back(k);
  }
  return out;
}

std::vector<std::string> Profilo_Testo::Sezioni() const {
  std::vector<std::string> out;
  std::string_view nome;
  for (const auto& r : Righe())
    if (E_Sezione(Testo(r), nome)) out.emplace_back(nome);
  return out;
}

// The result is cut as a buffer of dimensione bytes with its terminator would cut it: at most
// dimensione - 1 characters, so 5 gives "xxxx" and 0 or less gives "".
std::string Profilo_Leggi(const std::string& file, std::string_view sezione, std::string_view chiave,
                          std::string_view predefinito, int dimensione) {
  std::string contenuto, valore;
  bool ok = Leggi_File(file, contenuto) && Profilo_Testo(std::move(contenuto)).Leggi(sezione, chiave, valore);
  if (!ok) valore = RTrim(predefinito);
  if (dimensione <= 0) return {};
  if (valore.size() > static_cast<size_t>(dimensione - 1)) valore.resize(static_cast<size_t>(dimensione - 1));
  return valore;
}

// A missing file reads as empty and is created. Every entry is applied to one copy in memory and
// the file is written once, so one refused entry leaves the file as it was.
bool Profilo_Scrivi_Tutti(const std::string& file, const std::vector<Profilo_Voce>& voci, std::string* errore) {
  std::string contenuto;
  Leggi_File(file, contenuto);
  Profilo_Testo p(std::move(contenuto));
  for (const auto& v : voci)
    if (!p.Scrivi(v.sezione, v.chiave, v.valore)) {
      if (errore) *errore = "voce che non si rileggerebbe";
      return false;
    }
  return Scrivi_File(file, p.Contenuto(), errore);
}

bool Profilo_Scrivi(const std::string& file, std::string_view sezione, std::string_view chiave,
                    std::string_view valore, std::string* errore) {
  return Profilo_Scrivi_Tutti(file, {{std::string(sezione), std::string(chiave), std::string(valore)}}, errore);
}

bool Profilo_Riscrivi(const std::string& file, std::string* errore) {
  std::string contenuto;
  // Cleared first, so a failed read that sets no errno reports EIO's text.
  errno = 0;
  if (!Leggi_File(file, contenuto)) {
    if (errore) *errore = std::strerror(errno ? errno : EIO);
    return false;
  }
  return Scrivi_File(file, contenuto, errore);
}

bool Profilo_Cancella_Chiave(const std::string& file, std::string_view sezione, std::string_view chiave) {
  std::string contenuto;
  // A missing file has nothing to delete and counts as success.
  if (!Leggi_File(file, contenuto)) return true;
  Profilo_Testo p(std::move(contenuto));
  p.Cancella_Chiave(sezione, chiave);
  return Scrivi_File(file, p.Contenuto());
}

bool Profilo_Cancella_Sezione(const std::string& file, std::string_view sezione) {
  std::string contenuto;
  if (!Leggi_File(file, contenuto)) return true;
  Profilo_Testo p(std::move(contenuto));
  p.Cancella_Sezione(sezione);
  return Scrivi_File(file, p.Contenuto());
}

std::vector<std::string> Profilo_Chiavi(const std::string& file, std::string_view sezione) {
  std::string contenuto;
  if (!Leggi_File(file, contenuto)) return {};
  return Profilo_Testo(std::move(contenuto)).Chiavi(sezione);
}

std::vector<std::string> Profilo_Sezioni(const std::string& file) {
  std::string contenuto;
  if (!Leggi_File(file, contenuto)) return {};
  return Profilo_Testo(std::move(contenuto)).Sezioni();
}

}  // namespace qod
