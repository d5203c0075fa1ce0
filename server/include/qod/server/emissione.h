// The saving stages that follow the page images: one PDF per document (plain,
// with a mail list and a command, or with XML output per document), and the
// copy-1 page images copied into the save folder under the document's name.
#pragma once

#include <cstdint>

#include "qod/host/trasporto.h"
#include "qod/server/uscite.h"

namespace qod {

// One PDF per document from the copy-1 page images. Attribute 640 chooses
// the use: "P" mail (PDF named by group 2 in the save folder, one list line
// per document, the group-4 command run once the list is closed), "X" XML
// (PDF at the group-3 path, then the XML output of every document), anything
// else the PDF named after the document key in the save folder.
// A failure of its own marks the spool file and the result is true; false
// after a transfer failure of the XML data request (logged, connection
// dropped) and when a named counter of a name could not be saved (the name
// could be given again), so that the spool file ends without its done
// record. A path of the XML groups that a field of the print data makes
// climb above its folder ("..") fails its document. A stop request is
// looked at before each document, between the pages of a PDF and while an
// XML template is copied.
class Emissione_PDF : public Fase_Uscita {
 public:
  // `canale`: the host connection's records (the XML data).
  Emissione_PDF(Servizi_Fase servizi, Trasporto& canale) : s_(std::move(servizi)), canale_(canale) {}
  bool Esegui(const Stato_Spool& stato, const Strada_Fase& strada) override;
  // When its names use a named counter, the settings file that keeps them
  // must be writable now: else the spool file fails before its print.
  bool Prepara(const Stato_Spool& stato, const Strada_Fase& strada) override;

 private:
  // The XML output of the document whose first page is `pagina`, from the
  // stage's page tables `t` and the field groups `g`.
  // `Errore`: the spool file is marked; `Interrotto`: a transfer failure, a
  // counter not saved or a stop request, and the spool file ends here.
  enum class Esito_XML { Fatto, Errore, Interrotto };
  Esito_XML Spool_XML(Tabelle_Pagine& t, const Gruppi_Campi& g, const Strada_Fase& strada, int32_t pagina);

  Servizi_Fase s_;
  Trasporto& canale_;
};

// Copies the copy-1 page images into the save folder as
// document_jjjjj.ext, j the page number within the document. False, as for
// the PDF, when a named counter of a name could not be saved.
class Emissione_Immagini : public Fase_Uscita {
 public:
  explicit Emissione_Immagini(Servizi_Fase servizi) : s_(std::move(servizi)) {}
  bool Esegui(const Stato_Spool& stato, const Strada_Fase& strada) override;
  // As the PDF's.
  bool Prepara(const Stato_Spool& stato, const Strada_Fase& strada) override;

 private:
  Servizi_Fase s_;
};

}  // namespace qod
