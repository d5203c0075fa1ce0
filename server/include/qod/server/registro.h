// The last two steps of a spool file: the spool log table (one fixed-column
// line per spool file in the server log, after a title block written once
// per run) and the backup copy of the spool file's page files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "qod/server/base_server.h"
#include "qod/server/pannello.h"

namespace qod {

// How a walk over a folder's files ended: every entry read, a read that
// failed (the folder, or part of it, could not be read), or the stop
// request.
enum class Esito_Elenco { Letto, Errore, Fermato };

// Calls `fai` for each regular file of `cartella` whose name begins with
// `prefisso`, compared without regard to case as the Windows file patterns
// do, as the folder is read: nothing is gathered, so a folder of any size
// costs the same memory. `fai` may remove the file it is given; it returns
// the bytes it moved (0 for a removal). `arresto`, when set, is asked as the
// work is counted: every kLavoro_Fra_Arresti entries read, an entry whose
// file was copied counting one more for each kByte_Voce bytes (1024 small
// files or 64 MiB copied, well under a second); true ends the walk there.
inline constexpr int64_t kLavoro_Fra_Arresti = 1024, kByte_Voce = 64 * 1024;
Esito_Elenco Per_File_Con_Prefisso(const std::string& cartella, const std::string& prefisso,
                                   const std::function<int64_t(const std::filesystem::path&)>& fai,
                                   const std::function<bool()>& arresto = {});

// The title line, the rule line and the value line of the spool log table;
// the values are the trimmed texts of the panel rows the spool file filled.
std::string Log_Titolo();
std::string Log_Righello();
std::string Log_Valori(const Pannello& pannello);

// Writes the title block when it is still due in this run, then the value
// line, each with the date prefix and no blank line before it.
void Log_Tabella(Server_Base& base, const Pannello& pannello);

// Copies every page file of the server's slot from the temporary folder to
// the backup folder under the next backup number (kept by the program and in
// the backup folder's "Indice_Non_Salvato.TXT" too when the settings file
// cannot take it, and the larger of that and the settings file's taken
// next, so that a restart gives no number twice), as number (9 digits) & "_" &
// name, after removing files left there under the same number. A copy
// that fails is logged and the others go on. The copy under way is noted in
// the backup folder ("Copia_In_Corso.TXT": its number, the slot's prefix,
// its step) from its start to its end. `arresto` is asked as the files are
// walked (Per_File_Con_Prefisso): true ends the copy there, logged, and false is returned; the copy stays
// noted, for Backup_Riprendi.
bool Backup_Copia(Server_Base& base, const std::function<bool()>& arresto = {});

// Finishes a backup copy noted as under way (cut short by a stop request or
// a crash): the files left under its number go if that step was not done,
// then the page files whose copy is not there at its full size are copied.
// True when none was under way or it is now finished; false when `arresto`
// ended it again (it stays noted). Run before the slot's page files are
// removed, which would lose what is still to be copied.
bool Backup_Riprendi(Server_Base& base, const std::function<bool()>& arresto = {});

}  // namespace qod
