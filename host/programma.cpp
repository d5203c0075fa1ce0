/*
 * Builds a program's paths from its folder and its names, appends log lines with control
 * characters blanked, reads and writes settings keys through the profile helpers, and runs a
 * command while logging how it went. Percorsi_Imposta must run before the other methods, because
 * they read File_LOG, File_INI and Percorso_Tmp, which it fills. Cartella_Imposta does that and
 * then creates the temporary folder. Each log line opens the file in append mode for that call
 * alone.
 */
#include "qod/host/programma.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "qod/basic.h"
#include "qod/process.h"
#include "qod/profile.h"
#include "qod/risorse_c.h"
#include "qod/winpath.h"

namespace qod {

void Base_Programma::Cartella_Imposta(const std::string& cartella) {
  Percorsi_Imposta(cartella);
  Temporanea_Crea();
}

void Base_Programma::Percorsi_Imposta(const std::string& cartella) {
  Percorso = cartella;
  // An empty folder becomes "/", and "C:/app" becomes "C:/app/", so every path below can simply
  // append a name.
  if (Percorso.empty() || Percorso.back() != '/') Percorso += "/";
  Percorso_Tmp = Percorso + nomi_.Temporanea + "/";
  File_INI = Percorso + nomi_.Impostazioni;
  // An empty log name leaves File_LOG empty, which makes Log_Scrivi drop every line.
  File_LOG = nomi_.Registro.empty() ? std::string() : Percorso + nomi_.Registro;
  File_TBL = Percorso + kFile_Tabella;
  // The path resolver's notes (a folder whose changes it cannot watch) go
  // to the log, dated by the system's clock.
  if (!File_LOG.empty())
    Percorso_Avvisi([file = File_LOG](const std::string& testo) {
      Log_Riga_Aggiungi(file, SystemClock::Istanza().Adesso(), true, true, testo);
    });
}

void Base_Programma::Temporanea_Crea() const {
  std::error_code ec;
  // The error_code overload reports a failure without throwing, and a folder that already exists
  // is not an error.
  std::filesystem::create_directories(Percorso_Fs(Percorso_Tmp), ec);
}

void Base_Programma::Log_Scrivi(bool riga_vuota, bool data, std::string_view testo) const {
  if (File_LOG.empty()) return;
  Log_Riga_Aggiungi(File_LOG, orologio_.Adesso(), riga_vuota, data, testo);
}

void Log_Riga_Aggiungi(const std::string& file, const DateTime& quando, bool riga_vuota, bool data,
                       std::string_view testo) {
  File_C f(Percorso_Fs(file).c_str(), "ab");
  if (!f) return;
  std::string righe;
  // The blank line is a single space followed by CRLF.
  if (riga_vuota) righe += " \r\n";
  if (data) righe += Format(quando, "dd/mm/yyyy hh:nn:ss") + " - ";
  // Values from the host or a file may hold control characters: a CR or LF
  // would split the line and put a line of their choosing into the log.
  const size_t da = righe.size();
  righe += testo;
  // Blanking starts at `da`, so the date prefix is left as it is and only `testo` changes: "a\nb"
  // becomes "a b", and a tab becomes a space as well.
  for (size_t i = da; i < righe.size(); ++i)
    if (static_cast<unsigned char>(righe[i]) < 32 || righe[i] == 127) righe[i] = ' ';
  righe += "\r\n";
  std::fwrite(righe.data(), 1, righe.size(), f.get());
}

bool Base_Programma::Impostazione_Scrivi(std::string_view sezione, std::string_view chiave,
                                         std::string_view valore) const {
  std::string errore;
  bool ok = Profilo_Scrivi(File_INI, sezione, chiave, valore, &errore);
  if (!ok)
    Log_Scrivi(true, true,
               "Impossibile scrivere [" + std::string(sezione) + "] " + std::string(chiave) + "=" +
                   std::string(valore) + " in " + File_INI + ": " + errore);
  return ok;
}

std::string Base_Programma::Impostazione_Leggi(std::string_view sezione, std::string_view chiave,
                                               std::string_view predefinito) const {
  return Profilo_Leggi(File_INI, sezione, chiave, predefinito, 255);
}

bool Base_Programma::Esegui_Attendi(std::string_view riga, const Pump& pompa,
                                    const std::function<bool()>& arresto) const {
  Log_Scrivi(false, true, "[Esegui_Attendi] Avvio: " + std::string(riga));
  // A pid of 0 means the command never started. A pid with no exit code means `arresto` stopped
  // the wait while the command was still running.
  const Processo_Avviato p = Processo_Attendi(riga, pompa, arresto, 50);
  if (p.Pid == 0) {
    Log_Scrivi(false, true, "[Esegui_Attendi] Avvio non riuscito: " + std::string(riga));
    return false;
  }
  if (!p.Codice) {
    Log_Scrivi(false, true,
               "[Esegui_Attendi] Arresto richiesto: il comando \xE8 ancora in esecuzione, processo " +
                   std::to_string(p.Pid));
    return true;
  }
  Log_Scrivi(false, true, "[Esegui_Attendi] Fine, codice " + std::to_string(*p.Codice));
  return true;
}

}  // namespace qod
