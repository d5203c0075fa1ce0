/*
 * Lays out one spool file's pages. Avvia resets all state; then, for each page, Pagina_Apri
 * creates its text and command files and adds a new last element to every table, Riga_Scrivi runs
 * once per finished line in Buffer_Riga, and Pagina_Chiudi flushes both files and links the page
 * to the one before it when their keys match. Each table is a Testi_Pagine whose last element is
 * the open page, so Riga_Scrivi writes the key, archive and group fields in place through
 * Ultimo(). The first file failure closes everything and is reported once through Fallisci; after
 * that no page is opened and line writes find no file. The free functions for converting numbers,
 * dates and group fields are shared with the later stages.
 */
#include "qod/server/pagine.h"

#include <algorithm>
#include <cstring>

#include "qod/basic.h"
#include "qod/winpath.h"

namespace qod {

namespace {

// The length of a print line without its trailing blanks: most of a line's
// 378 columns are blank, so they are passed over eight at a time.
constexpr size_t kBuffer_Pagina = 64 * 1024;

// Walks back from the end eight bytes at a time, compared with eight blanks, then byte by byte.
// For "AB" followed by 376 blanks, 47 words (376 bytes) are dropped, then the byte loop stops at
// "B" and returns 2. memcpy reads each word without an aligned access.
size_t Lunghezza_Senza_Spazi(std::string_view s) {
  constexpr uint64_t kOtto_Spazi = 0x2020202020202020ull;
  size_t n = s.size();
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + n - 8, 8);
    if (w != kOtto_Spazi) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

// Mid over a definition's column and length; a column below 1 or a length
// below 1 cuts nothing.
std::string Taglia(std::string_view s, int32_t colonna, int32_t lunghezza) {
  // A column or length of 0 from a careless definition gives an empty text instead of reaching
  // Mid.
  if (colonna < 1 || lunghezza < 1) return {};
  return Mid(s, colonna, lunghezza);
}

// True when a definition row applies to line `riga` (0-based) of the page:
// kind "C" on the first line, any kind on its own line.
bool Si_Applica(const Campo_Definizione& c, int32_t riga) {
  return (c.Tipo == "C" && riga == 0) || c.Riga == riga + 1;
}

}  // namespace

// ---- Testi_Pagine -------------------------------------------------------------

namespace {

// Blocks grow from 1 KB, twice the one before, up to 64 KB: a short spool
// file keeps little, a long one adds a block now and then.
constexpr size_t kTesti_Blocco_Minimo = 1024, kTesti_Blocco_Massimo = 64 * 1024;

}  // namespace

// Assigning a fresh table drops this table's references to its blocks; a block still held by a
// copy stays alive through its shared_ptr.
void Testi_Pagine::Azzera() { *this = Testi_Pagine(); }

// An empty text gets a piece of length 0 that points into no block, and Testo reads it back as
// empty.
uint32_t Testi_Pagine::Conserva(std::string_view testo) {
  Pezzo p;
  p.lunghezza = static_cast<uint32_t>(testo.size());
  if (!testo.empty()) {
    // Only the last block is filled; an earlier block keeps any unused tail it had when a new
    // block was started.
    Blocco* b = blocchi_.empty() ? nullptr : blocchi_.back().get();
    if (!b || b->capacita - b->usati < testo.size()) {
      // A text longer than a block has one of its own.
      const size_t capacita = std::max(std::clamp(prossimo_blocco_, kTesti_Blocco_Minimo, kTesti_Blocco_Massimo), testo.size());
      prossimo_blocco_ = std::min(capacita * 2, kTesti_Blocco_Massimo);
      auto nuovo = std::make_shared<Blocco>();
      nuovo->dati.reset(new char[capacita]);
      nuovo->capacita = capacita;
      blocchi_.push_back(std::move(nuovo));
      b = blocchi_.back().get();
    }
    p.blocco = static_cast<uint32_t>(blocchi_.size() - 1);
    p.inizio = static_cast<uint32_t>(b->usati);
    std::memcpy(b->dati.get() + b->usati, testo.data(), testo.size());
    b->usati += testo.size();
  }
  pezzi_.push_back(p);
  return static_cast<uint32_t>(pezzi_.size() - 1);
}

// The outgoing last element is stored before the new text replaces it. It is compared only with
// the reference before it, so keys K, K, K on three pages store K once.
void Testi_Pagine::push_back(std::string_view testo) {
  // The last element joins the others, shared with the one before it when equal.
  if (!riferimenti_.empty() && Testo(riferimenti_.back()) == ultimo_)
    riferimenti_.push_back(riferimenti_.back());
  else
    riferimenti_.push_back(Conserva(ultimo_));
  ultimo_.assign(testo);
}

void Testi_Pagine::Imposta(size_t i, std::string_view testo) {
  if (i + 1 == size()) {
    ultimo_.assign(testo);
    return;
  }
  // An index past the stored elements is ignored.
  if (i >= riferimenti_.size()) return;
  // An unchanged text keeps its reference and stores nothing.
  if (Testo(riferimenti_[i]) == testo) return;
  // Shared with a neighbour when equal to it.
  if (i > 0 && Testo(riferimenti_[i - 1]) == testo) {
    riferimenti_[i] = riferimenti_[i - 1];
  } else if (i + 1 < riferimenti_.size() && Testo(riferimenti_[i + 1]) == testo) {
    riferimenti_[i] = riferimenti_[i + 1];
  } else {
    // The old text stays in its block: Imposta never frees space, it only moves the reference.
    riferimenti_[i] = Conserva(testo);
  }
}

std::vector<std::string> Testi_Pagine::Elenco() const {
  std::vector<std::string> r;
  r.reserve(size());
  for (size_t i = 0; i < size(); ++i) r.emplace_back((*this)[i]);
  return r;
}

size_t Testi_Pagine::Memoria() const {
  size_t n = riferimenti_.capacity() * sizeof(uint32_t) + pezzi_.capacity() * sizeof(Pezzo) +
             blocchi_.capacity() * sizeof(blocchi_[0]) + ultimo_.capacity();
  for (const auto& b : blocchi_) n += sizeof(Blocco) + b->capacita;
  return n;
}

// ---- Tabelle_Pagine -----------------------------------------------------------

void Tabelle_Pagine::Azzera() {
  Chiave_Documento.Azzera();
  // Swapping with a fresh one-element vector releases the old capacity, which clear() would keep;
  // element 0 stays as the unused slot.
  std::vector<int32_t>{0}.swap(Pagina_Documento);
  Dati_Archivio.Azzera();
  for (auto& g : Valori_Gruppo) g.Azzera();
}

// For " 1.234,5" with width 8, "." and "," are dropped and the blank becomes "0", giving "012345",
// then "00012345".
std::string Numero_Pagina(std::string_view s, int32_t larghezza) {
  std::string t;
  t.reserve(s.size());
  for (char c : s) {
    if (c == '.' || c == ',') continue;
    t.push_back(c == ' ' ? '0' : c);
  }
  return Numero_Cifre(t, larghezza);
}

std::string Valore_Converti(std::string_view s, std::string_view tipo, int32_t lunghezza) {
  if (tipo == "A") return std::string(s);
  if (tipo == "N") return Numero_Pagina(s, lunghezza);
  if (tipo.size() != 1 || tipo[0] < '1' || tipo[0] > '8') return std::string(s);
  // The century is chosen by comparing strings: "69" becomes 2069 and "70" becomes 1970.
  auto secolo = [](const std::string& yy) { return yy < "70" ? std::string("20") : std::string("19"); };
  std::string r;
  switch (tipo[0]) {
    case '1': r = secolo(Mid(s, 5, 2)) + Mid(s, 5, 2) + Mid(s, 3, 2) + Mid(s, 1, 2); break;
    case '2': r = Mid(s, 5, 4) + Mid(s, 3, 2) + Mid(s, 1, 2); break;
    case '3': r = secolo(Mid(s, 3, 2)) + Mid(s, 3, 2) + Mid(s, 1, 2) + "01"; break;
    case '4': r = Mid(s, 3, 4) + Mid(s, 1, 2) + "01"; break;
    // "31/12/24" gives year "24", month "12", day "31", so the result is "20241231".
    case '5': r = secolo(Mid(s, 7, 2)) + Mid(s, 7, 2) + Mid(s, 4, 2) + Mid(s, 1, 2); break;
    case '6': r = Mid(s, 7, 4) + Mid(s, 4, 2) + Mid(s, 1, 2); break;
    case '7': r = secolo(Mid(s, 4, 2)) + Mid(s, 4, 2) + Mid(s, 1, 2) + "01"; break;
    default: r = Mid(s, 4, 4) + Mid(s, 1, 2) + "01"; break;  // '8'
  }
  // Blanks become zeros, so all-blank input to kind 1 gives "20" followed by six blanks, which
  // becomes "20000000".
  std::replace(r.begin(), r.end(), ' ', '0');
  return r;
}

std::string Campo_Estrai(std::string_view riga_testo, int32_t /*riga*/, int32_t colonna, int32_t lunghezza,
                         std::string_view tipo, std::string_view /*compattazione*/, std::string_view costante) {
  if (tipo == "C") return Left(costante, lunghezza);
  if (tipo == "A") return Taglia(riga_testo, colonna, lunghezza);
  // Every kind other than "C" and "A", date kinds included, goes through Numero_Pagina, unlike in
  // Valore_Converti.
  return Numero_Pagina(Taglia(riga_testo, colonna, lunghezza), lunghezza);
}

// ---- Pagine_Spool ------------------------------------------------------------

Pagine_Spool::Pagine_Spool() : Buffer_Riga(kLarghezza_Riga, ' ') {}

Pagine_Spool::~Pagine_Spool() { Chiudi_Tutto(); }

void Pagine_Spool::Avvia(const Impostazioni& impostazioni) {
  // Files left open by an earlier spool file are closed before the settings change. The flags are
  // reset so that each spool file logs a bad column or a missing dictionary entry once.
  Chiudi_Tutto();
  cfg_ = impostazioni;
  Riga = -1;
  Colonna = 0;
  Buffer_Riga.assign(kLarghezza_Riga, ' ');
  Pagine_Aperte = 0;
  Pagina_Dipendente = false;
  Tabelle.Azzera();
  errore_file_ = false;
  segnalata_colonna_ = false;
  segnalato_dizionario_ = false;
}

void Pagine_Spool::Chiudi_Tutto() {
  if (testo_) std::fclose(testo_);
  if (comandi_) std::fclose(comandi_);
  testo_ = comandi_ = nullptr;
}

void Pagine_Spool::Fallisci(const std::string& messaggio) {
  if (errore_file_) return;
  errore_file_ = true;
  // Closing the files nulls their pointers, so every later Linea_Scrivi returns at once.
  Chiudi_Tutto();
  if (Registro) Registro(messaggio);
  if (Errore) Errore(messaggio);
}

void Pagine_Spool::Segnala_Una_Volta(bool& segnalato, const std::string& messaggio) {
  if (segnalato) return;
  segnalato = true;
  if (Registro) Registro(messaggio);
}

void Pagine_Spool::Pagina_Apri() {
  if (errore_file_) return;
  Chiudi_Tutto();
  // The count advances before the files open, so a page whose file failed is still counted.
  Pagine_Aperte += 1;
  const int32_t p = Pagine_Aperte;
  Riga = 0;
  Colonna = 0;

  nome_testo_ = File_Testo(cfg_.Cartella_TmpS, cfg_.Indice_Server, p);
  nome_comandi_ = File_Comandi(cfg_.Cartella_TmpS, cfg_.Indice_Server, p);
  testo_ = std::fopen(Percorso_Fs(nome_testo_).c_str(), "wb");
  if (!testo_) return Fallisci("Errore apertura file " + nome_testo_);
  comandi_ = std::fopen(Percorso_Fs(nome_comandi_).c_str(), "wb");
  if (!comandi_) return Fallisci("Errore apertura file " + nome_comandi_);
  // A buffer that holds a whole page: each file is written in one go when
  // it is closed.
  std::setvbuf(testo_, nullptr, _IOFBF, kBuffer_Pagina);
  std::setvbuf(comandi_, nullptr, _IOFBF, kBuffer_Pagina);

  if (!cfg_.Tabelle) return;
  const int32_t lunghezza_chiave = cfg_.Formato ? cfg_.Formato->Lunghezza_Chiave() : 0;
  // The new element for page p is a blank key as long as the format's key, document page 1 (raised
  // in Pagina_Chiudi when the key matches the one before), and the archive template.
  Tabelle.Chiave_Documento.push_back(Space(lunghezza_chiave));
  Tabelle.Pagina_Documento.push_back(1);
  Tabelle.Dati_Archivio.push_back(cfg_.Modello_Archivio ? *cfg_.Modello_Archivio : std::string());

  // Group values are kept only when the tables are, so Gruppi without Tabelle fills nothing.
  if (!cfg_.Gruppi) return;
  for (int g = 1; g <= kGruppi; ++g) {
    const int32_t lunghezza = cfg_.Gruppi_Definiti ? (*cfg_.Gruppi_Definiti)[static_cast<size_t>(g)].Lunghezza() : 0;
    Tabelle.Valori_Gruppo[static_cast<size_t>(g)].push_back(Space(lunghezza));
  }
}

void Pagine_Spool::Pagina_Chiudi() {
  // A write that failed (disk full) shows when the file is closed.
  auto chiudi = [](std::FILE*& f) {
    if (!f) return true;
    const bool scritto = std::ferror(f) == 0;
    const bool chiuso = std::fclose(f) == 0;
    f = nullptr;
    return scritto && chiuso;
  };
  // Both files are closed even when the first fails, so no handle stays open; the text file's
  // failure is reported first.
  const bool testo_ok = chiudi(testo_);
  const bool comandi_ok = chiudi(comandi_);
  if (!testo_ok) return Fallisci("Errore scrittura file " + nome_testo_);
  if (!comandi_ok) return Fallisci("Errore scrittura file " + nome_comandi_);

  const int32_t p = Pagine_Aperte;
  // The key is final only once all of the page's lines are written. Keys A, A, B give
  // Pagina_Documento values 1, 2, 1, and page 1 always stays 1.
  if (cfg_.Tabelle && p >= 2 && static_cast<size_t>(p) < Tabelle.Chiave_Documento.size() &&
      static_cast<size_t>(p) < Tabelle.Pagina_Documento.size() &&
      Tabelle.Chiave_Documento[static_cast<size_t>(p - 1)] == Tabelle.Chiave_Documento[static_cast<size_t>(p)])
    Tabelle.Pagina_Documento[static_cast<size_t>(p)] = Tabelle.Pagina_Documento[static_cast<size_t>(p - 1)] + 1;
}

// The fwrite result is not checked here; a failed write sets the stream's error flag, and ferror
// finds it in Pagina_Chiudi.
void Pagine_Spool::Linea_Scrivi(std::FILE* f, std::string_view testo) {
  if (!f) return;
  riga_uscita_.assign(testo);
  riga_uscita_ += "\r\n";
  std::fwrite(riga_uscita_.data(), 1, riga_uscita_.size(), f);
}

void Pagine_Spool::Comando_Scrivi(std::string_view testo) {
  // The flag stays set for the rest of the spool file; only Avvia clears it.
  if (Like(testo, "*{CP=#}*")) Pagina_Dipendente = true;
  Linea_Scrivi(comandi_, testo);
}

void Pagine_Spool::Tag_Scrivi(std::string_view tag) {
  // The row is written 0-based in three digits: a tag on row 7 first writes "{rc=007}".
  if (tag.substr(0, 4) == "{VA=") Comando_Scrivi("{rc=" + Format(Riga, "000") + "}");
  // "{VA=\x.bmp}" becomes "{VA=" followed by the program folder and "x.bmp}".
  if (tag.substr(0, 5) == "{VA=\\") {
    Comando_Scrivi("{VA=" + cfg_.Cartella_Programma + std::string(tag.substr(5)));
    return;
  }
  Comando_Scrivi(tag);
}

void Pagine_Spool::Archivio_Imposta(int k, std::string valore) {
  const Dizionario_Campi* d = cfg_.Dizionario;
  // Archive field k is dictionary entry k+13, and its start is taken relative to 112: an entry
  // starting at 120 is written at position 8 of the archive data.
  const int voce = k + 13;
  // Without a dictionary or an entry for it, the value is dropped; this is logged once per spool
  // file.
  if (!d || voce > d->Numero || voce > Dizionario_Campi::kMassimo) {
    Segnala_Una_Volta(segnalato_dizionario_,
                      "[Riga_Scrivi] Campo di archivio " + Format(k, "0") + " senza voce nel dizionario");
    return;
  }
  const int32_t larghezza = d->Larghezza[static_cast<size_t>(voce)];
  const int32_t posizione = d->Inizio[static_cast<size_t>(voce)] - 112;
  if (d->Tipo[static_cast<size_t>(voce)] != "A")
    valore = Numero_Pagina(valore, larghezza);
  else
    valore = Testo_Largo(valore, larghezza);
  Mid_Imposta(Tabelle.Dati_Archivio.Ultimo(), posizione, larghezza, valore);
}

void Pagine_Spool::Costanti_Scrivi(const std::string& linea) {
  if (!cfg_.Formato) return;
  for (const auto& c : cfg_.Formato->Costanti) {
    // A constant row applies on every line from Riga to Riga_Fine (1-based), while key, archive
    // and group fields each apply on one line.
    const bool si = (c.Tipo == "C" && Riga == 0) || (c.Riga <= Riga + 1 && Riga + 1 <= c.Riga_Fine);
    if (!si) continue;
    // Pieces that each end with "}"; what follows the last "}" is not written.
    size_t inizio = 0;
    // "{A=1} {B=2}x" writes "{A=1}" and "{B=2}", each trimmed.
    for (size_t fine; (fine = c.Costante.find('}', inizio)) != std::string::npos; inizio = fine + 1)
      Comando_Scrivi(Trim(std::string_view(c.Costante).substr(inizio, fine - inizio + 1)));
    if (c.Tipo != "C") {
      if (c.Colonna < 1) Segnala_Una_Volta(segnalata_colonna_, "[Riga_Scrivi] Colonna errata nel formato");
      std::string valore = Valore_Converti(Taglia(linea, c.Colonna, c.Lunghezza), c.Tipo, c.Lunghezza);
      Comando_Scrivi("{rc=" + Format(Riga, "000") + "}");
      Comando_Scrivi("{VA=" + valore + "}");
    }
  }
}

void Pagine_Spool::Riga_Scrivi() {
  const int32_t p = Pagine_Aperte;
  const std::string& L = Buffer_Riga;
  // The tables are written on the open page, their last element.
  const bool tabelle = cfg_.Tabelle && cfg_.Formato && p >= 1 &&
                       static_cast<size_t>(p) + 1 == Tabelle.Chiave_Documento.size() &&
                       static_cast<size_t>(p) + 1 == Tabelle.Dati_Archivio.size();
  if (tabelle) {
    const Definizione_Formato& f = *cfg_.Formato;
    auto cut = [&](const Campo_Definizione& c) {
      if (c.Colonna < 1) Segnala_Una_Volta(segnalata_colonna_, "[Riga_Scrivi] Colonna errata nel formato");
      return Taglia(L, c.Colonna, c.Lunghezza);
    };
    // The key fields into the document's key.
    for (int n = 1; n <= f.Numero_Chiavi && n <= Definizione_Formato::kChiavi; ++n) {
      const Campo_Definizione& c = f.Chiave[static_cast<size_t>(n)];
      if (!Si_Applica(c, Riga)) continue;
      std::string v = c.Tipo == "C" ? Left(c.Costante, c.Lunghezza) : cut(c);
      // Each key field lands at its own offset E[n-1] within the key, so fields from different
      // lines build one key.
      Mid_Imposta(Tabelle.Chiave_Documento.Ultimo(), f.E[static_cast<size_t>(n - 1)], c.Lunghezza, v);
    }
    // The archive fields, converted to their kind.
    for (int k = 1; k <= f.Numero_Indici && k <= Definizione_Formato::kIndici; ++k) {
      const Campo_Definizione& c = f.Indice[static_cast<size_t>(k)];
      if (!Si_Applica(c, Riga)) continue;
      // A constant goes in unconverted; any other value is converted by its kind, then
      // Archivio_Imposta formats it as the dictionary's number or text.
      Archivio_Imposta(k, c.Tipo == "C" ? c.Costante : Valore_Converti(cut(c), c.Tipo, c.Lunghezza));
    }
    // The values of the mail and XML field groups.
    if (cfg_.Gruppi && cfg_.Gruppi_Definiti) {
      for (int g = 1; g <= kGruppi; ++g) {
        const Gruppo_Campi& gruppo = (*cfg_.Gruppi_Definiti)[static_cast<size_t>(g)];
        auto& valori = Tabelle.Valori_Gruppo[static_cast<size_t>(g)];
        // A group whose table did not grow with this page is skipped.
        if (static_cast<size_t>(p) + 1 != valori.size()) continue;
        for (int k = 1; k <= gruppo.Numero(); ++k) {
          const Campo_Definizione& c = gruppo.Campi[static_cast<size_t>(k - 1)];
          if (!Si_Applica(c, Riga)) continue;
          if (c.Tipo != "C" && c.Colonna < 1)
            Segnala_Una_Volta(segnalata_colonna_, "[Riga_Scrivi] Colonna errata nel formato");
          Mid_Imposta(valori.Ultimo(), gruppo.Inizi[static_cast<size_t>(k - 1)], c.Lunghezza,
                      Campo_Estrai(L, c.Riga, c.Colonna, c.Lunghezza, c.Tipo, c.Compattazione, c.Costante));
        }
      }
    }
  }
  // Tag lines of the constant-text rows, then the line itself.
  Costanti_Scrivi(L);
  // Trailing blanks are not written. The buffer is then refilled with 378 blanks, so nothing of
  // this line carries into the next one.
  Linea_Scrivi(testo_, std::string_view(L).substr(0, Lunghezza_Senza_Spazi(L)));
  Buffer_Riga.assign(kLarghezza_Riga, ' ');
}

}  // namespace qod
