// The documents of the pages rendered, as the per-document outputs (PDF,
// mail list, XML, images to a folder) see them, and the field values those
// outputs take from the mail and XML groups: template expansion and
// compaction, the mail counters, template lines filled with XML field values
// and the names of the image copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qod/server/base_server.h"
#include "qod/record/definizioni.h"
#include "qod/server/pagine.h"

namespace qod {

// One page rendered, in order.
struct Pagina_Resa {
  int32_t Pagina = 0;   // page number in the spool file
  int32_t Indice = 0;   // 1.. in the order rendered
  int32_t Numero = 0;   // page number within its document, from 1
  bool Inizio = false;  // starts a document
  bool Fine = false;    // ends a document
};

// The `quante` pages rendered from page `prima` on. A page starts a document
// when the layout says so (`Pagina_Documento` 1), and the first page rendered
// always starts one, so that a range beginning inside a document still gives
// whole documents numbered from their first page rendered. A page the tables
// do not know starts a document of its own.
std::vector<Pagina_Resa> Pagine_Rese(const Tabelle_Pagine& tabelle, int32_t prima, int32_t quante);

// A group value expanded as a file-name template (with `pulisci`, the
// characters not allowed in file names become "_"; blanks stay blanks),
// then compacted field by field by the group's compaction kinds.
std::string Gruppo_Espandi(Server_Base& base, std::string valore, const Gruppo_Campi& gruppo, bool pulisci);

// The group value of one page; empty when the tables have none. Valid
// until the tables change.
std::string_view Valore_Gruppo(const Tabelle_Pagine& tabelle, int gruppo, int32_t pagina);
// Sets the group value of one page; nothing when the tables have no such
// page.
void Valore_Gruppo_Imposta(Tabelle_Pagine& tabelle, int gruppo, int32_t pagina, std::string_view valore);

// The mail case: sets the document and page counters of the templates and
// expands and compacts, in place, groups 1 and 4 of the first page rendered
// and groups 2 and 3 of every page rendered.
void Spool_Campi(Server_Base& base, Tabelle_Pagine& tabelle, const Gruppi_Campi& gruppi,
                 const std::vector<Pagina_Resa>& pagine);

// Whether the names a saving stage makes for these pages use a named counter
// ("##N"): in the templates of the mail groups 1-4 (`consegna` "P"), of the
// XML groups 1-6 ("X"), else in the document keys.
bool Numeratori_Usati(const Tabelle_Pagine& tabelle, const std::vector<Pagina_Resa>& pagine,
                      std::string_view consegna);

// The XML case, groups 1-3 of a document's first page: expanded (without
// cleaning) and compacted in place, once per document. The result is the
// group whose path climbs above the folder its constant part names (a ".."
// step made with a character of a field of the print data), the PDF's
// (3) before the template's (1) and the output's (2); 0 when none does. The
// values are expanded all the same.
int Gruppi_Percorsi_Espandi(Server_Base& base, Tabelle_Pagine& tabelle, const Gruppi_Campi& gruppi, int32_t pagina);

// Whether a path group's value, expanded but not yet compacted, holds once
// compacted a ".." step with a character that a field of the print data
// gave (a field that is not a constant), looked at as the path is used:
// its leading and trailing blanks trimmed, a leading drive letter "X:" a
// step of its own ("X:.." climbs). The separators and steps the constants
// hold (sub-folders, even a ".." of the site's own) are no such step.
bool Percorso_Risale_Da_Campo(const std::string& espanso, const Gruppo_Campi& gruppo);

// The values of the XML fields (group 6) of one document, one per field.
// The group value keeps its fixed width while it is expanded and while the
// fields of line 0 (those that are not constants) are cut from the host's
// reply text; then each field is cut at its own offsets and expanded and
// compacted alone, so that a field that loses characters cannot shift the
// others. Values are cleaned as file names are ("<", ">" and double quotes
// become "_"), then made fit for XML text by Valore_XML.
std::vector<std::string> Campi_XML(Server_Base& base, std::string valore, const Gruppo_Campi& gruppo,
                                   std::string_view risposta);

// A value as it can stand in XML text, whatever its bytes: a character XML
// does not allow (a control character but tab, line feed and carriage
// return), and the five codes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D: a file in that encoding cannot hold them) become "_", and an "&" that does not begin a reference to one of
// the five entities ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;") or to a
// character XML allows ("&#233;", "&#xE9;"; not "&#0;") becomes "&amp;".
// Anything else stays as it is.
std::string Valore_XML(std::string_view testo);

// The encodings the XML output writes its values in.
enum class Codifica_XML { Utf8, Latin1, Windows1252 };

// The encoding an XML template declares, from its first bytes (the XML
// declaration and a byte-order mark): none declared is UTF-8; "UTF-8",
// "ISO-8859-1" and "windows-1252" (with their usual other names, in any
// case) are written. Nothing for any other (a UTF-16 template too), whose
// name `dichiarata` then gets.
std::optional<Codifica_XML> Codifica_Modello(std::string_view inizio, std::string& dichiarata);

// A value (Windows-1252, as Valore_XML leaves it) in the template's
// encoding; a character that encoding cannot hold becomes "_".
std::string Valore_Codifica(std::string_view valore, Codifica_XML codifica);

// A field's name (Windows-1252) as a template in that encoding holds it;
// empty, so that it matches nothing, when the encoding cannot hold one of
// its characters.
std::string Nome_Codifica(std::string_view nome, Codifica_XML codifica);

// One template line with the names of the fields replaced by their values:
// field by field in order, the first occurrence of its name (exact case) is
// replaced, so a value that holds a later field's name gets it replaced too.
// Fields with an empty name are passed over.
std::string Modello_Riga(std::string riga, const Gruppo_Campi& gruppo, const std::vector<std::string>& valori);

// The name of a document in file names: its key expanded as a template with
// the characters not allowed in file names made "_" and the blanks removed.
std::string Nome_Documento(Server_Base& base, const std::string& chiave);

// A name made from the host's data (a file of an output, a line of the mail
// list) with every control character (below 32, NUL too) made "_", as the
// cleaning of file names makes the characters a file name cannot hold: so
// no name is cut short at a NUL and no document takes another's file.
std::string Nome_Senza_Controlli(std::string nome);

// "cartella\nome" for a folder written without its trailing separator.
std::string Nome_In_Cartella(const std::string& cartella, const std::string& nome);

}  // namespace qod
