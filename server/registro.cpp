#include "qod/server/registro.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "qod/ansi.h"
#include "qod/basic.h"
#include "qod/scrittura.h"
#include "qod/winpath.h"

namespace qod {

namespace {

struct Colonna_Log {
  const char* titolo;
  int larghezza;
};

constexpr Colonna_Log kColonne[17] = {
    {"NRR", 11},      {"File Spool", 11}, {"Lavoro", 33},   {"Libr/Outq", 26}, {"Formato", 11}, {"Dati Uten.", 11},
    {"Save", 11},     {"Stampante", 51},  {"Pagine", 26},   {"Copie", 11},     {"Cartella", 51}, {"Dati", 26},
    {"Immagini", 16}, {"Stampa", 16},     {"Archivia", 16}, {"Salva", 16},     {"Segnalaz.", 61},
};

// True when `nome` begins with `prefisso`, compared as Windows does (case-insensitive).
bool Inizia_Con(const std::string& nome, const std::string& prefisso) {
  if (nome.size() < prefisso.size()) return false;
  for (size_t i = 0; i < prefisso.size(); ++i)
    if (Ansi_Maiuscolo(static_cast<unsigned char>(nome[i])) != Ansi_Maiuscolo(static_cast<unsigned char>(prefisso[i])))
      return false;
  return true;
}

}  // namespace

Esito_Elenco Per_File_Con_Prefisso(const std::string& cartella, const std::string& prefisso,
                                   const std::function<int64_t(const std::filesystem::path&)>& fai,
                                   const std::function<bool()>& arresto) {
  // Removing the entry just read leaves the rest of the listing as it was.
  std::error_code ec;
  int64_t lavoro = 0;
  for (std::filesystem::directory_iterator it(Percorso_Fs(cartella), ec), fine; !ec && it != fine; it.increment(ec)) {
    if (++lavoro >= kLavoro_Fra_Arresti) {
      lavoro = 0;
      if (arresto && arresto()) return Esito_Elenco::Fermato;
    }
    std::error_code ec_tipo;
    if (it->is_regular_file(ec_tipo) && Inizia_Con(Percorso_Ansi(it->path().filename()), prefisso))
      lavoro += fai(it->path()) / kByte_Voce;
  }
  return ec ? Esito_Elenco::Errore : Esito_Elenco::Letto;
}

std::string Log_Titolo() {
  std::string r;
  for (const auto& c : kColonne) r += Testo_Largo(c.titolo, c.larghezza);
  return r;
}

std::string Log_Righello() {
  std::string r;
  for (const auto& c : kColonne) r += Stringa(c.larghezza - 1, '=') + " ";
  return r;
}

std::string Log_Valori(const Pannello& p) {
  auto v = [&](int riga) { return Trim(p.Valore(riga)); };
  const std::string valori[17] = {
      v(Pannello::Riga_Numero),
      v(Pannello::Riga_File_Spool),
      v(Pannello::Riga_Lavoro) + "/" + v(Pannello::Riga_Utente) + "/" + v(Pannello::Riga_Job),
      v(Pannello::Riga_Libreria) + "/" + v(Pannello::Riga_Coda),
      v(Pannello::Riga_Formato),
      v(Pannello::Riga_Dati_Utente),
      v(Pannello::Riga_Salvataggio),
      v(Pannello::Riga_Stampante),
      v(Pannello::Riga_Pagine_Spool),
      v(Pannello::Riga_Copie),
      v(Pannello::Riga_Cartella),
      v(Pannello::Riga_Dati),
      v(Pannello::Riga_Immagini),
      v(Pannello::Riga_Stampa),
      v(Pannello::Riga_Archivia),
      v(Pannello::Riga_Salva),
      v(Pannello::Riga_Stato),
  };
  std::string r;
  for (size_t i = 0; i < 17; ++i) r += Testo_Largo(valori[i], kColonne[i].larghezza);
  return r;
}

void Log_Tabella(Server_Base& base, const Pannello& pannello) {
  if (base.Log_Intestazione) {
    base.Log_Scrivi(false, true, Log_Titolo());
    base.Log_Scrivi(false, true, Log_Righello());
    base.Log_Intestazione = false;
  }
  base.Log_Scrivi(false, true, Log_Valori(pannello));
}

namespace {

// The backup copy under way, kept in a file of the backup folder from its
// start to its end, so that a copy cut short (a stop request, a crash) is
// finished at the next start: its number, the slot's prefix, and whether
// the files left under its number are gone yet.
struct Copia_In_Corso {
  int64_t numero = 0;
  std::string slot;
  bool pulita = false;
};

constexpr const char* kFile_Copia = "Copia_In_Corso.TXT";

std::string File_Copia(const Server_Base& base) { return base.Percorso_Backup + kFile_Copia; }

void Copia_Annota(const Server_Base& base, const Copia_In_Corso& c) {
  const std::string testo = Format(c.numero, "0") + " " + c.slot + " " + (c.pulita ? "copia" : "pulizia") + "\r\n";
  const auto file = Percorso_Fs(File_Copia(base));
  auto temporaneo = file;
  temporaneo += ".~tmp";
  std::string errore;
  if (!File_Scrivi_Atomico(file, temporaneo, testo, {}, &errore))
    base.Log_Scrivi(true, true, "[Backup] Errore scrittura " + File_Copia(base) + ": " + errore);
}

// The copy a file of the backup folder says is under way, if any.
std::optional<Copia_In_Corso> Copia_Letta(const Server_Base& base) {
  std::ifstream in(Percorso_Fs(File_Copia(base)), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> parti;
  for (std::string parte; parti.size() < 4 && in >> parte;) parti.push_back(parte);
  Copia_In_Corso c;
  const auto numero = parti.size() == 3 ? CLng(std::string_view(parti[0])) : std::nullopt;
  if (!numero || *numero < 1 || *numero > 1000000000 || parti[1].empty() ||
      (parti[2] != "copia" && parti[2] != "pulizia")) {
    base.Log_Scrivi(true, true, "[Backup] Contenuto non valido, ignorato: " + File_Copia(base));
    std::error_code ec;
    std::filesystem::remove(Percorso_Fs(File_Copia(base)), ec);
    return std::nullopt;
  }
  c.numero = *numero;
  c.slot = parti[1];
  c.pulita = parti[2] == "copia";
  return c;
}

// Steps 2 and 3 of the copy, from where `c` says it stands: the files left
// under the number go, then each page file of the slot is copied (on a
// `ripresa`, those whose copy is there at its full size are passed over).
// The stop request is asked as the files are walked; false when it ended
// the copy, which then stays noted as under way.
bool Copia_Esegui(Server_Base& base, Copia_In_Corso c, const std::function<bool()>& arresto, bool ripresa) {
  const std::string numero = Format(c.numero, "000000000") + "_";
  auto fermata = [&] {
    base.Log_Scrivi(true, true,
                    "[Backup] Arresto richiesto: la copia " + numero.substr(0, numero.size() - 1) +
                        " resta da completare al prossimo avvio");
    return false;
  };
  if (!c.pulita) {
    const Esito_Elenco e = Per_File_Con_Prefisso(
        base.Percorso_Backup, numero,
        [&](const std::filesystem::path& f) -> int64_t {
          std::error_code ec_rimozione;
          if (!std::filesystem::remove(f, ec_rimozione))
            base.Log_Scrivi(true, true, "[Backup] Errore cancellazione " + Percorso_Ansi(f));
          return 0;
        },
        arresto);
    if (e == Esito_Elenco::Fermato) return fermata();
    c.pulita = true;
    Copia_Annota(base, c);
  }
  const Esito_Elenco e = Per_File_Con_Prefisso(
      base.Percorso_Tmp, c.slot,
      [&](const std::filesystem::path& f) -> int64_t {
        const std::string destinazione = base.Percorso_Backup + numero + Percorso_Ansi(f.filename());
        std::error_code ec_copia, ec_a, ec_b;
        const auto dimensione = std::filesystem::file_size(f, ec_b);
        if (ripresa && std::filesystem::file_size(Percorso_Fs(destinazione), ec_a) == dimensione && !ec_a && !ec_b)
          return 0;
        std::filesystem::copy_file(f, Percorso_Fs(destinazione), std::filesystem::copy_options::overwrite_existing,
                                   ec_copia);
        if (ec_copia) base.Log_Scrivi(true, true, "[Backup] Errore copia " + Percorso_Ansi(f) + " in " + destinazione);
        return ec_b ? 0 : static_cast<int64_t>(dimensione);
      },
      arresto);
  if (e == Esito_Elenco::Fermato) return fermata();
  if (e == Esito_Elenco::Errore) base.Log_Scrivi(true, true, "[Backup] Errore lettura cartella " + base.Percorso_Tmp);
  std::error_code ec;
  std::filesystem::remove(Percorso_Fs(File_Copia(base)), ec);
  return true;
}

}  // namespace

namespace {

// The last backup number the settings file could not take, kept in the
// backup folder beside the copies until it can: a number used once is not
// given again after a restart, which would remove that copy's files.
constexpr const char* kFile_Indice = "Indice_Non_Salvato.TXT";

std::string File_Indice(const Server_Base& base) { return base.Percorso_Backup + kFile_Indice; }

// A backup number as the settings file or that file holds it; 0 when it is
// none (missing, not a number, out of range).
int64_t Numero_Backup(std::string_view testo) {
  const auto n = CLng(testo);
  return n && *n >= 0 && *n <= 999999999 ? *n : 0;
}

int64_t Indice_Non_Salvato(const Server_Base& base) {
  std::ifstream in(Percorso_Fs(File_Indice(base)), std::ios::binary);
  std::string testo;
  if (!in || !(in >> testo)) return 0;
  return Numero_Backup(testo);
}

void Indice_Annota(const Server_Base& base, int64_t n, bool salvato) {
  const auto file = Percorso_Fs(File_Indice(base));
  std::error_code ec;
  if (salvato) {
    std::filesystem::remove(file, ec);
    return;
  }
  auto temporaneo = file;
  temporaneo += ".~tmp";
  std::string errore;
  if (!File_Scrivi_Atomico(file, temporaneo, Format(n, "0") + "\r\n", {}, &errore))
    base.Log_Scrivi(true, true, "[Backup] Errore scrittura " + File_Indice(base) + ": " + errore);
}

}  // namespace

bool Backup_Copia(Server_Base& base, const std::function<bool()>& arresto) {
  // Take the next backup number and keep it: in the program and in the
  // backup folder too when the settings file cannot take it, so that no
  // copy takes an earlier one's number (whose files it would remove), in
  // this run or after a restart.
  const int64_t n = std::max(Numero_Backup(base.Numero_Leggi("Backup", "Indice", "0")), Indice_Non_Salvato(base)) + 1;
  Indice_Annota(base, n, base.Numero_Scrivi("Backup", "Indice", Format(n, "0")));
  const Copia_In_Corso c{n, Format(base.Collegamento.Indice_Server, "00000") + "_", false};
  Copia_Annota(base, c);
  return Copia_Esegui(base, c, arresto, false);
}

bool Backup_Riprendi(Server_Base& base, const std::function<bool()>& arresto) {
  const std::optional<Copia_In_Corso> c = Copia_Letta(base);
  if (!c) return true;
  base.Log_Scrivi(true, true, "[Backup] Ripresa della copia " + Format(c->numero, "000000000") + " interrotta");
  return Copia_Esegui(base, *c, arresto, true);
}

}  // namespace qod
