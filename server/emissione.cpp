#include "qod/server/emissione.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "qod/basic.h"
#include "qod/pdf/qod_pdf.h"
#include "qod/profile.h"
#include "qod/scrittura.h"
#include "qod/server/documenti.h"
#include "qod/winpath.h"

namespace qod {

namespace {

constexpr const char* kErrore_PDF = "errore generico emissione PDF";
constexpr const char* kErrore_XML = "errore generico Emissione XML";
constexpr const char* kErrore_Immagini = "errore generico emissione immagini";
// The stages as their log lines name them.
constexpr const char* kFase_PDF = "Spool_PDF";
constexpr const char* kFase_XML = "Spool_XML";
constexpr const char* kFase_Immagini = "Spool_Salva_Immagini";
// How many bytes of an XML template are copied between two looks at the
// stop request: well under a millisecond of copying.
constexpr int64_t kPasso_Arresto_XML = 256 * 1024;

// A file written with plain stdio, closed on every way out.
class File_Righe {
 public:
  File_Righe() = default;
  File_Righe(const File_Righe&) = delete;
  File_Righe& operator=(const File_Righe&) = delete;
  ~File_Righe() { Chiudi(); }

  bool Apri(const std::string& percorso, const char* modo) {
    f_ = std::fopen(Percorso_Fs(percorso).c_str(), modo);
    errore_ = f_ == nullptr;
    return f_ != nullptr;
  }
  bool Aperto() const { return f_ != nullptr; }
  // The first bytes of a file opened for reading (up to 1024), which the
  // lines then read again (a pipe cannot go back).
  std::string_view Inizio() {
    if (f_ && testa_.empty()) {
      testa_.resize(1024);
      testa_.resize(std::fread(testa_.data(), 1, testa_.size(), f_));
      if (std::ferror(f_)) errore_ = true;
    }
    return testa_;
  }
  // One line ended by CR LF.
  void Riga(std::string_view testo) {
    if (!f_) return;
    if (std::fwrite(testo.data(), 1, testo.size(), f_) != testo.size() || std::fwrite("\r\n", 1, 2, f_) != 2)
      errore_ = true;
  }
  // Reads the next line (ended by CR LF, LF or CR). False at the end of the
  // file, on a read error (then `Errore`) and once `arresto` said true
  // (then `Interrotto`): it is asked every kPasso_Arresto_XML bytes read,
  // inside a line too.
  bool Leggi_Riga(std::string& riga, const std::function<bool()>& arresto = {}) {
    riga.clear();
    if (!f_) return false;
    bool letto = false;
    for (int c; (c = Carattere()) != EOF;) {
      if (arresto && ++letti_ >= kPasso_Arresto_XML) {
        letti_ = 0;
        if (arresto()) {
          interrotto_ = true;
          return false;
        }
      }
      letto = true;
      if (c == '\n') return true;
      if (c == '\r') {
        const int d = Carattere();
        if (d != '\n') rimesso_ = d;
        return true;
      }
      riga.push_back(static_cast<char>(c));
    }
    if (std::ferror(f_)) errore_ = true;
    return letto && !errore_;
  }
  // Closes; true when everything was read or written without error.
  bool Chiudi() {
    if (f_ && std::fclose(f_) != 0) errore_ = true;
    f_ = nullptr;
    return !errore_;
  }
  bool Errore() const { return errore_; }
  bool Interrotto() const { return interrotto_; }

 private:
  // The next byte: the one put back, then those of the beginning already
  // read, then the file's.
  int Carattere() {
    if (rimesso_ != kNessuno) return std::exchange(rimesso_, kNessuno);
    if (testa_letta_ < testa_.size()) return static_cast<unsigned char>(testa_[testa_letta_++]);
    return std::getc(f_);
  }

  static constexpr int kNessuno = -2;
  std::FILE* f_ = nullptr;
  bool errore_ = false, interrotto_ = false;
  int64_t letti_ = 0;
  std::string testa_;
  size_t testa_letta_ = 0;
  int rimesso_ = kNessuno;
};

// A folder under the name of a file to be written: it stays, and the log
// names it.
bool Cartella_Al_Posto(const Server_Base& base, const char* fase, const std::string& percorso) {
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(Percorso_Fs(percorso), ec))) return false;
  base.Log_Scrivi(true, true, std::string("[") + fase + "] Il nome \xE8 di una cartella, che resta: " + percorso);
  return true;
}

// Removes the file of that name, if there is one; true when none is left.
// Only a file goes: a folder of that name stays, and the result is false.
bool File_Togli(const std::string& percorso) {
  std::error_code ec;
  const auto p = Percorso_Fs(percorso);
  const auto stato = std::filesystem::symlink_status(p, ec);
  if (!std::filesystem::exists(stato)) return true;
  if (std::filesystem::is_directory(stato)) return false;
  return std::filesystem::remove(p, ec) && !ec;
}

// The same before a file of the stage is written: a folder in its way is
// named in the log.
bool File_Cancella(const Server_Base& base, const char* fase, const std::string& percorso) {
  if (File_Togli(percorso)) return true;
  Cartella_Al_Posto(base, fase, percorso);
  return false;
}

// A named counter that could not be saved since the stage last looked: a
// later run could give its names again, so the document is not written and
// the spool file stays on the host. The settings file and the reason were
// logged as the write failed.
bool Contatore_Non_Salvato(Server_Base& base, const Strada_Fase& strada, const char* fase, const char* messaggio) {
  if (!base.Contatori_Non_Salvati()) return false;
  base.Log_Scrivi(true, true,
                  std::string("[") + fase + "] Numeratore non salvato in " + base.File_INI + ": documento non emesso");
  strada.Errore(messaggio);
  return true;
}

// Before the print: the named counters the stage's names use need the
// settings file written at each use. A file that cannot take a write now (a
// full disk, a read-only or immutable file) fails the spool file here, as
// the first counter would fail it after the print and the archive, which
// every retry of the host would do again.
bool Numeratori_Salvabili(Server_Base& base, const Stato_Spool& stato, const Strada_Fase& strada,
                          std::string_view consegna, const char* fase, const char* messaggio) {
  const Attributi_Spool& a = stato.Attributi;
  if (!Numeratori_Usati(stato.Pagine.Tabelle, Pagine_Rese(stato.Pagine.Tabelle, a.Prima_Pagina, stato.Pagine.Pagine_Aperte),
                        consegna))
    return true;
  std::string ragione;
  if (Profilo_Riscrivi(base.File_INI, &ragione)) return true;
  base.Log_Scrivi(true, true,
                  std::string("[") + fase + "] Numeratori non salvabili in " + base.File_INI + ": " + ragione +
                      ": file di spool non emesso");
  strada.Errore(messaggio);
  return false;
}

// The name of a page's copy-1 image in the temporary folder.
std::string Immagine_Copia_1(const Server_Base& base, const Stato_Spool& stato, int32_t pagina) {
  return Format(base.Collegamento.Indice_Server, "00000") + "_I_00001_" +
         Format(static_cast<int64_t>(pagina), "00000") + stato.Estensione_Immagine;
}

}  // namespace

// ---- PDF, mail list and command ------------------------------------------------

bool Emissione_PDF::Esegui(const Stato_Spool& stato, const Strada_Fase& strada) {
  Server_Base& base = s_.Base;
  Pannello& pannello = s_.Quadro;
  const Attributi_Spool& a = stato.Attributi;
  const bool posta = a.Consegna == "P";
  const bool xml = a.Consegna == "X";
  // The mail and XML modes expand the group values of the pages: in a copy
  // of the group tables of their own (which shares their texts and keeps
  // only the values it changes).
  const Tabelle_Pagine& tabelle = stato.Pagine.Tabelle;
  Tabelle_Pagine t;
  if (posta || xml) t.Valori_Gruppo = tabelle.Valori_Gruppo;
  const std::vector<Pagina_Resa> pagine = Pagine_Rese(tabelle, a.Prima_Pagina, stato.Pagine.Pagine_Aperte);
  const int32_t totale = static_cast<int32_t>(pagine.size());
  if (pagine.empty()) return true;
  base.Contatori_Non_Salvati();

  // The save folder names every file but the XML mode's; blank, it would be
  // the root folder.
  const std::string cartella = Trim(a.Cartella);
  if (!xml && cartella.empty()) {
    strada.Errore(kErrore_PDF);
    return true;
  }

  // Open the mail list.
  File_Righe lista;
  std::string nome_lista;
  if (posta) {
    Spool_Campi(base, t, stato.Gruppi, pagine);
    if (Contatore_Non_Salvato(base, strada, kFase_PDF, kErrore_PDF)) return false;
    nome_lista = Percorso_Risolvi(
        Nome_Senza_Controlli(Nome_In_Cartella(cartella, Trim(Valore_Gruppo(t, 1, pagine.front().Pagina)))));
    if (!File_Cancella(base, kFase_PDF, nome_lista) || !lista.Apri(nome_lista, "wb")) {
      strada.Errore(kErrore_PDF);
      return true;
    }
  }
  // A stop request: the documents written so far stay, whole; the mail
  // list, which only its command would read, goes.
  auto fermato = [&] {
    if (!strada.Arresto()) return false;
    if (posta) {
      lista.Chiudi();
      File_Togli(nome_lista);
    }
    return true;
  };

  // Set up the PDF writer from the attributes.
  pdf::Qod_PDF pdf(base.Orologio());
  pdf.qodpdf_Left = a.PDF_Left;
  pdf.qodpdf_Top = a.PDF_Top;
  pdf.qodpdf_Width = a.PDF_Width;
  pdf.qodpdf_Height = a.PDF_Height;
  pdf.qodpdf_Pag_Left = a.PDF_Pag_Left;
  pdf.qodpdf_Pag_Top = a.PDF_Pag_Top;
  pdf.qodpdf_Pag = a.PDF_Pag == "S";
  pdf.qodpdf_Autor = a.Utente;
  pdf.qodpdf_Subject = "Oggetto";
  pdf.qodpdf_Title = "Titolo";
  pdf.qodpdf_Dir = base.Percorso_Tmp;
  // A stop request is seen between the pages of a document too.
  pdf.Arresto = strada.Arresto;

  // Write one PDF per document.
  std::string immagini;
  for (const Pagina_Resa& pr : pagine) {
    if (fermato()) return false;
    const int32_t p = pr.Pagina;
    if (pr.Inizio) {
      if (xml) {
        const int risale = Gruppi_Percorsi_Espandi(base, t, stato.Gruppi, p);
        if (Contatore_Non_Salvato(base, strada, kFase_PDF, kErrore_PDF)) return false;
        if (risale) {
          // The template, the XML output or the PDF would lie above the
          // folder the constants name.
          const bool pdf_fuori = risale == 3;
          base.Log_Scrivi(true, true,
                          std::string("[") + (pdf_fuori ? kFase_PDF : kFase_XML) +
                              "] Percorso fuori dalla sua cartella: " +
                              Nome_Senza_Controlli(Trim(Valore_Gruppo(t, risale, p))));
          strada.Errore(pdf_fuori ? kErrore_PDF : kErrore_XML);
          return true;
        }
        pdf.qodpdf_Out = Trim(Valore_Gruppo(t, 3, p));
      } else if (posta) {
        pdf.qodpdf_Out = Nome_In_Cartella(cartella, Trim(Valore_Gruppo(t, 2, p)));
      } else {
        const std::string chiave = static_cast<size_t>(p) < tabelle.Chiave_Documento.size()
                                       ? std::string(tabelle.Chiave_Documento[static_cast<size_t>(p)])
                                       : std::string();
        pdf.qodpdf_Out = Nome_In_Cartella(cartella, Nome_Documento(base, chiave) + ".PDF");
        if (Contatore_Non_Salvato(base, strada, kFase_PDF, kErrore_PDF)) return false;
      }
      pdf.qodpdf_Out = Nome_Senza_Controlli(std::move(pdf.qodpdf_Out));
      if (!File_Cancella(base, kFase_PDF, Percorso_Risolvi(Trim(pdf.qodpdf_Out)))) {
        strada.Errore(kErrore_PDF);
        return true;
      }
      immagini.clear();
    } else {
      immagini += ",";
    }
    immagini += Immagine_Copia_1(base, stato, p);
    if (pr.Fine) {
      pdf.qodpdf_Files = immagini;
      pdf.qodpdf_Elabora();
      if (fermato()) return false;
      if (pdf.qodpdf_Error) {
        strada.Errore(pdf.qodpdf_Status);
        return true;
      }
      if (posta) lista.Riga(Nome_Senza_Controlli(std::string(Valore_Gruppo(t, 3, p))));
    }
    pannello.Avanzamento(Pannello::Riga_Salva, pr.Indice, totale);
    Pompa(s_.Pompa);
  }

  // Close the list and run the command, or write the XML output of every document.
  if (posta) {
    if (!lista.Chiudi()) {
      strada.Errore(kErrore_PDF);
      return true;
    }
    // Once started, the command (which sends the mail) cannot be taken
    // back: the spool file goes to its end whatever stop requests come, or
    // its mail would go again. A stop request only ends the wait for it,
    // and the command is left running.
    if (fermato()) return false;
    strada.Irrevocabile();
    if (!base.Esegui_Attendi(std::string(Valore_Gruppo(t, 4, pagine.front().Pagina)), s_.Pompa,
                             strada.Arresto_Programma)) {
      strada.Errore(kErrore_PDF);
      return true;
    }
  } else if (xml) {
    for (const Pagina_Resa& pr : pagine) {
      if (!pr.Inizio) continue;
      // The message loop runs before each document, so that a stop request
      // is seen there, as the other loops see it before each page.
      Pompa(s_.Pompa);
      if (strada.Arresto()) return false;
      // A transfer failure leaves the connection dropped: nothing more is
      // asked of the host for this spool file.
      if (Spool_XML(t, stato.Gruppi, strada, pr.Pagina) == Esito_XML::Interrotto) return false;
    }
  }
  return true;
}

bool Emissione_PDF::Prepara(const Stato_Spool& stato, const Strada_Fase& strada) {
  return Numeratori_Salvabili(s_.Base, stato, strada, stato.Attributi.Consegna, kFase_PDF, kErrore_PDF);
}

// ---- XML output ------------------------------------------------------------------

Emissione_PDF::Esito_XML Emissione_PDF::Spool_XML(Tabelle_Pagine& t, const Gruppi_Campi& g, const Strada_Fase& strada, int32_t p) {
  Server_Base& base = s_.Base;

  // Groups 1-3 were expanded before the document's PDF; the request
  // groups here, for this request alone.
  const std::string chiave = Gruppo_Espandi(base, std::string(Valore_Gruppo(t, 4, p)), g[4], true);
  const std::string richiesta = Gruppo_Espandi(base, std::string(Valore_Gruppo(t, 5, p)), g[5], true);

  // Ask the host for the document's data.
  std::string risposta = Space(4096);
  if (!Trim(chiave).empty()) {
    const std::string corpo = Testo_Largo(chiave + Testo_Largo(richiesta, 1024), 1034);
    // An empty body, or a refusal (its body dropped), brings no data.
    const Risposta_Host r = Scambio_Host(canale_, {"Spool_Formato_XML", 'N'}, {'N', corpo}, {.Minimo = 0});
    if (r.Guasto() != Passo_Scambio::Nessuno) {
      strada.Guasto(r.Messaggio(r.Guasto()));
      return Esito_XML::Interrotto;
    }
    if (r.Accettata() && r.Lunghezza() > 0) risposta = r.Testo(1, r.Lunghezza());
  }

  // Take the field values from the host's reply.
  const Gruppo_Campi& g6 = g[6];
  std::vector<std::string> valori = Campi_XML(base, std::string(Valore_Gruppo(t, 6, p)), g6, risposta);
  if (Contatore_Non_Salvato(base, strada, kFase_XML, kErrore_XML)) return Esito_XML::Interrotto;

  // Fill the template, under a temporary name until complete.
  auto errore = [&] {
    strada.Errore(kErrore_XML);
    return Esito_XML::Errore;
  };
  File_Righe modello, uscita;
  const std::string nome_modello = Percorso_Risolvi(Nome_Senza_Controlli(Trim(Valore_Gruppo(t, 1, p))));
  const std::string nome_uscita = Percorso_Risolvi(Nome_Senza_Controlli(Trim(Valore_Gruppo(t, 2, p))));
  if (Trim(nome_uscita).empty()) return errore();
  const std::string nome_temporaneo = nome_uscita + "#";
  if (!modello.Apri(nome_modello, "rb")) return errore();
  // The values go in the encoding the template declares.
  std::string dichiarata;
  const std::optional<Codifica_XML> codifica = Codifica_Modello(modello.Inizio(), dichiarata);
  if (!codifica) {
    base.Log_Scrivi(true, true,
                    std::string("[") + kFase_XML + "] Codifica non gestita \"" + Nome_Senza_Controlli(dichiarata) +
                        "\" nel modello " + nome_modello);
    return errore();
  }
  for (std::string& v : valori) v = Valore_Codifica(v, *codifica);
  // The fields' names as the template writes them.
  Gruppo_Campi nomi = g6;
  for (Campo_Definizione& c : nomi.Campi) c.Nome = Nome_Codifica(c.Nome, *codifica);
  if (!File_Cancella(base, kFase_XML, nome_temporaneo) || !uscita.Apri(nome_temporaneo, "wb")) return errore();
  // A stop request is looked at as the template is read: the temporary file
  // goes and nothing takes the output name.
  for (std::string riga; modello.Leggi_Riga(riga, strada.Arresto);) uscita.Riga(Modello_Riga(riga, nomi, valori));
  if (modello.Interrotto()) {
    modello.Chiudi();
    uscita.Chiudi();
    File_Togli(nome_temporaneo);
    return Esito_XML::Interrotto;
  }
  if (modello.Errore() || !modello.Chiudi() || !uscita.Chiudi()) return errore();
  // A failed write or rename leaves the temporary file; the next run of the
  // document removes it first.
  if (!Temporaneo_Rinomina(Percorso_Fs(nome_temporaneo), Percorso_Fs(nome_uscita), nullptr, true)) {
    Cartella_Al_Posto(base, kFase_XML, nome_uscita);
    return errore();
  }
  return Esito_XML::Fatto;
}

// ---- Images to a folder -------------------------------------------------------------

bool Emissione_Immagini::Prepara(const Stato_Spool& stato, const Strada_Fase& strada) {
  return Numeratori_Salvabili(s_.Base, stato, strada, "", kFase_Immagini, kErrore_Immagini);
}

bool Emissione_Immagini::Esegui(const Stato_Spool& stato, const Strada_Fase& strada) {
  Server_Base& base = s_.Base;
  const Attributi_Spool& a = stato.Attributi;
  const Tabelle_Pagine& t = stato.Pagine.Tabelle;
  const std::vector<Pagina_Resa> pagine = Pagine_Rese(t, a.Prima_Pagina, stato.Pagine.Pagine_Aperte);
  const int32_t totale = static_cast<int32_t>(pagine.size());
  const std::string cartella = Trim(a.Cartella);
  if (cartella.empty()) {
    strada.Errore(kErrore_Immagini);
    return true;
  }
  base.Contatori_Non_Salvati();
  std::string documento;
  for (const Pagina_Resa& pr : pagine) {
    if (strada.Arresto()) return false;
    const int32_t p = pr.Pagina;
    if (pr.Inizio) {
      documento = Nome_Documento(base, static_cast<size_t>(p) < t.Chiave_Documento.size()
                                           ? std::string(t.Chiave_Documento[static_cast<size_t>(p)])
                                           : std::string());
      if (Contatore_Non_Salvato(base, strada, kFase_Immagini, kErrore_Immagini)) return false;
    }
    const std::string destinazione = Percorso_Risolvi(Nome_Senza_Controlli(Nome_In_Cartella(
        cartella, documento + "_" + Format(static_cast<int64_t>(pr.Numero), "00000") + stato.Estensione_Immagine)));
    const std::string sorgente = base.Percorso_Tmp + Immagine_Copia_1(base, stato, p);
    // Copied under a temporary name beside the target, which it takes only
    // whole: a copy cut short (a full disk) leaves nothing under the name.
    const std::string temporaneo = destinazione + "#";
    std::error_code ec;
    const bool copiato = File_Cancella(base, kFase_Immagini, destinazione) &&
                         File_Cancella(base, kFase_Immagini, temporaneo) &&
                         std::filesystem::copy_file(Percorso_Fs(sorgente), Percorso_Fs(temporaneo), ec) && !ec;
    if (!copiato || !Temporaneo_Rinomina(Percorso_Fs(temporaneo), Percorso_Fs(destinazione))) {
      File_Togli(temporaneo);
      strada.Errore(kErrore_Immagini);
      return true;
    }
    s_.Quadro.Avanzamento(Pannello::Riga_Salva, pr.Indice, totale);
    Pompa(s_.Pompa);
  }
  return true;
}

}  // namespace qod
