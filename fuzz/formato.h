// What the fuzz targets of the host's data share with their seeds: the
// format definition, field groups and dictionary the print data is laid out
// with, and the page set-up of the tag target.
#pragma once

#include <filesystem>
#include <string>

#include "qod/host/collegamento.h"
#include "qod/record/definizioni.h"

namespace qod::fuzz {

// A format like the invoices of the samples: the document key from line 6,
// archive fields of every extraction kind, constant rows with tags (one of
// them over a range of lines), and mail and XML groups of every kind.
struct Formato_Fuzz {
  Definizione_Formato formato;
  Gruppi_Campi gruppi;
  Dizionario_Campi dizionario;
  std::string modello;

  Formato_Fuzz();
};

// A folder of its own for one fuzzing process, under TMPDIR (or /tmp),
// removed when the process ends normally. Once a process.
std::filesystem::path Cartella_Fuzz(const std::string& nome);

}  // namespace qod::fuzz
