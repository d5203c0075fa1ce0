// TIFF files through libtiff: reading of any image libtiff can decode (one
// directory per image), writing of uncompressed, CCITT group 3 and group 4
// pages, and appending a page.
#include <tiffio.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "conto.h"
#include "formati.h"
#include "interno.h"
#include "qod/arresto.h"
#include "qod/basic.h"
#include "qod/risorse_c.h"

namespace qod::img {

namespace {

// ---- libtiff plumbing -----------------------------------------------------

// libtiff reads through these from a Sorgente, memory or a file, which it
// takes as a mapped file: both kinds take the same road through the library.
// What it reads through the read function (the header, and the data of an
// old-style JPEG image, which its codec reads a piece at a time and looks
// through a byte at a time, markers and all: kLavoro_Lettura_Libtiff units
// a byte) counts as the work of the load in force; once that load has ended
// (past its bound, or stopped) the file ends there.
struct Lettura {
  Sorgente* sorgente;
  uint64_t pos;
};

constexpr uint64_t kLavoro_Lettura_Libtiff = 3;

tmsize_t Sorg_Leggi(thandle_t h, void* buf, tmsize_t size) {
  auto* l = static_cast<Lettura*>(h);
  if (size <= 0 || l->pos >= l->sorgente->Dimensione()) return 0;
  if (const Conto_Lavoro* c = Conto_Lavoro::Attivo(); c && c->Finito()) return 0;
  const size_t k = l->sorgente->Leggi(l->pos, buf, static_cast<size_t>(size));
  l->pos += k;
  Conto_Lavoro::Conta(k * kLavoro_Lettura_Libtiff);
  return static_cast<tmsize_t>(k);
}
tmsize_t Sorg_Scrivi(thandle_t, void*, tmsize_t) { return 0; }
toff_t Sorg_Cerca(thandle_t h, toff_t off, int whence) {
  auto* l = static_cast<Lettura*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = l->pos;
  else if (whence == SEEK_END) base = l->sorgente->Dimensione();
  const uint64_t nuovo = base + off;
  if (nuovo < base) return static_cast<toff_t>(-1);
  l->pos = nuovo;
  return nuovo;
}
int Sorg_Chiudi(thandle_t) { return 0; }
toff_t Sorg_Dimensione(thandle_t h) { return static_cast<Lettura*>(h)->sorgente->Dimensione(); }
int Sorg_Mappa(thandle_t h, void** base, toff_t* size) {
  Sorgente* s = static_cast<Lettura*>(h)->sorgente;
  *base = const_cast<uint8_t*>(s->Base());
  *size = s->Dimensione();
  return 1;
}
void Sorg_Smappa(thandle_t, void*, toff_t) {}

// libtiff writes a page through these into a file of the caller's
// (Uscita_Tiff): the descriptor a save holds, never a name opened again.
struct Scrittura {
  Uscita_Tiff* uscita;
  uint64_t pos;
};

tmsize_t Usc_Leggi(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<Scrittura*>(h);
  if (size <= 0) return 0;
  const size_t k = s->uscita->Leggi(s->pos, buf, static_cast<size_t>(size));
  s->pos += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t Usc_Scrivi(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<Scrittura*>(h);
  if (size <= 0) return 0;
  if (!s->uscita->Scrivi(s->pos, buf, static_cast<size_t>(size))) return -1;
  s->pos += static_cast<uint64_t>(size);
  return size;
}
toff_t Usc_Cerca(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Scrittura*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  else if (whence == SEEK_END) base = s->uscita->Dimensione();
  const uint64_t nuovo = base + off;
  if (nuovo < base) return static_cast<toff_t>(-1);
  s->pos = nuovo;
  return nuovo;
}
toff_t Usc_Dimensione(thandle_t h) { return static_cast<Scrittura*>(h)->uscita->Dimensione(); }
int Usc_Mappa(thandle_t, void**, toff_t*) { return 0; }

int Gestore_Errore(TIFF*, void* utente, const char* modulo, const char* formato, va_list ap) {
  auto* testo = static_cast<std::string*>(utente);
  if (testo->empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, formato, ap);
    *testo = std::string(modulo ? modulo : "TIFF") + ": " + buf;
  }
  return 1;
}
// What libtiff warns of while an image's data is decoded: a warning that
// data is missing or damaged (a strip that ends before its rows, a bad
// code, a row of the wrong length, bytes dropped) is kept, and fails the
// load; the others (a strip without its end code, an old-style LZW strip,
// bytes of no use before a marker of old-style JPEG data once the data
// before it was all read, and all that is said of tags while a directory
// is read: unknown tags, texts without their end) change no pixel.
struct Avvisi {
  bool decodifica = false;
  std::string guasto;
};

bool Avviso_Di_Guasto(const char* testo) {
  if (std::strstr(testo, "extraneous bytes before marker")) return false;
  static const char* const kParole[] = {"Premature", "premature", "Line length mismatch", "orrupt", "Discarding",
                                        "Not enough data", "ad code", "Wrong length", "Invalid data", "truncated"};
  for (const char* p : kParole)
    if (std::strstr(testo, p)) return true;
  return false;
}

int Gestore_Avviso(TIFF*, void* utente, const char* modulo, const char* formato, va_list ap) {
  auto* a = static_cast<Avvisi*>(utente);
  if (!a || !a->decodifica || !a->guasto.empty()) return 1;
  char buf[512];
  std::vsnprintf(buf, sizeof buf, formato, ap);
  if (Avviso_Di_Guasto(buf)) a->guasto = std::string(modulo ? modulo : "TIFF") + ": " + buf;
  return 1;
}

void Zittisci_Globali() {
  static std::once_flag fatto;
  std::call_once(fatto, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// An open TIFF with its own error text.
class Tiff {
 public:
  Tiff() {
    Zittisci_Globali();
    opzioni_ = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opzioni_, static_cast<tmsize_t>(Limite_Memoria()));
    TIFFOpenOptionsSetErrorHandlerExtR(opzioni_, Gestore_Errore, &errore_);
    TIFFOpenOptionsSetWarningHandlerExtR(opzioni_, Gestore_Avviso, &avvisi_);
  }
  ~Tiff() {
    if (t_) TIFFClose(t_);
    TIFFOpenOptionsFree(opzioni_);
  }
  Tiff(const Tiff&) = delete;
  Tiff& operator=(const Tiff&) = delete;

  // With `intestazione` only the header is read, no directory.
  bool Apri_Sorgente(Sorgente& s, bool intestazione = false) {
    lettura_ = {&s, 0};
    t_ = TIFFClientOpenExt("sorgente", intestazione ? "rh" : "r", &lettura_, Sorg_Leggi, Sorg_Scrivi, Sorg_Cerca, Sorg_Chiudi,
                           Sorg_Dimensione, Sorg_Mappa, Sorg_Smappa, opzioni_);
    return t_ != nullptr;
  }
  bool Apri_Uscita(Scrittura& s, const char* modo) {
    t_ = TIFFClientOpenExt("uscita", modo, &s, Usc_Leggi, Usc_Scrivi, Usc_Cerca, Sorg_Chiudi, Usc_Dimensione,
                           Usc_Mappa, Sorg_Smappa, opzioni_);
    return t_ != nullptr;
  }
  bool Apri_File(const std::string& percorso, const char* modo) {
    t_ = TIFFOpenExt(percorso.c_str(), modo, opzioni_);
    return t_ != nullptr;
  }
  // Closes and reports whether the close wrote everything.
  bool Chiudi() {
    if (!t_) return false;
    TIFFClose(t_);
    t_ = nullptr;
    return errore_.empty();
  }
  TIFF* operator*() const { return t_; }
  // Forgets the errors reported so far (before another image is read).
  void Dimentica_Errori() {
    errore_.clear();
    avvisi_ = {};
  }
  Esito Errore(const std::string& cosa) const {
    return Esito::Errore("TIFF: " + cosa + (errore_.empty() ? "" : " (" + errore_ + ")"));
  }
  // While an image's data is decoded, warnings of damage are kept.
  void Decodifica(bool si) { avvisi_.decodifica = si; }
  // The first warning of damaged data, "" while none.
  const std::string& Guasto() const { return avvisi_.guasto; }

 private:
  TIFF* t_ = nullptr;
  TIFFOpenOptions* opzioni_ = nullptr;
  Lettura lettura_{};
  std::string errore_;
  Avvisi avvisi_;
};

int Dpi_Tiff(TIFF* t, ttag_t tag) {
  float v = 0;
  uint16_t unita = RESUNIT_INCH;
  if (!TIFFGetField(t, tag, &v)) return 0;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unita);
  double dpi = v;
  if (unita == RESUNIT_CENTIMETER) dpi *= 2.54;
  else if (unita != RESUNIT_INCH) return 0;
  if (!(dpi > 0 && dpi < 1e6)) return 0;
  return static_cast<int>(Arrotonda_Pari(dpi));
}

// ---- The directory chain ------------------------------------------------------

uint64_t Leggi_U16(bool le, const uint8_t* p) { return Numero_Tiff(le, p, 2); }
uint64_t Leggi_U32(bool le, const uint8_t* p) { return Numero_Tiff(le, p, 4); }
uint64_t Leggi_U64(bool le, const uint8_t* p) { return Numero_Tiff(le, p, 8); }

// libtiff reads no directory of more entries than this (it refuses the
// image, reading none of them).
constexpr uint64_t kVoci_Massime = 4096;

// The tags an image is made of: its size, samples, compression, colours
// (the white point of a CIELab image among them), strips or tiles,
// resolution, codec options, tables (an old-style JPEG image's too),
// subsampling.
bool Tag_Dell_Immagine(uint64_t tag) {
  return (tag >= 256 && tag <= 259) || tag == 262 || tag == 266 || (tag >= 273 && tag <= 279) ||
         (tag >= 282 && tag <= 284) || tag == 292 || tag == 293 || tag == 296 || tag == 317 || tag == 318 ||
         tag == 320 || (tag >= 322 && tag <= 325) || tag == 338 || tag == 339 || tag == 347 ||
         (tag >= 512 && tag <= 521) || (tag >= 529 && tag <= 532);
}

const uint8_t* Blocco(Sorgente& s, uint64_t off, uint64_t n) {
  return s.Prepara(off, n) ? s.Base() + off : nullptr;
}

}  // namespace

// libtiff reads past a damaged directory chain or tag quietly (a colour map
// that is cut off, for example, makes a palette image grey, and pages after
// a cut disappear). Before decoding, the chain and the out-of-line data of
// the tags that make up an image are checked to lie inside the file. Only
// the directories are read, not the data they point to.
Esito Verifica_Catena(Sorgente& s, Catena& c) {
  const uint64_t n = s.Dimensione();
  if (n < 8) return Esito::Errore("TIFF: truncated header");
  const uint8_t* testa = s.Vedi(0, 8);
  if (!testa) return Esito::Errore("TIFF: truncated header");
  const bool le = testa[0] == 'I';
  auto u16 = [le](const uint8_t* p) { return Leggi_U16(le, p); };
  auto u32 = [le](const uint8_t* p) { return Leggi_U32(le, p); };
  auto u64 = [le](const uint8_t* p) { return Leggi_U64(le, p); };
  const bool grande = u16(testa + 2) == 43;
  c.le = le;
  c.grande = grande;
  c.directory.clear();
  uint64_t off = 0;
  if (grande) {
    const uint8_t* t = n < 16 ? nullptr : s.Vedi(0, 16);
    if (!t) return Esito::Errore("TIFF: truncated header");
    off = u64(t + 8);
  } else {
    off = u32(testa + 4);
  }
  const Misure_Tiff m(grande);
  const uint64_t dim_conto = static_cast<uint64_t>(m.conto), dim_voce = static_cast<uint64_t>(m.voce),
                 dim_valore = static_cast<uint64_t>(m.offset);
  std::unordered_set<uint64_t> visti;
  // What is read of the directories: as long as the file, in a file whose
  // directories do not lie one over another, and never much longer (each
  // is read whole, entry by entry). The stop request is asked as it goes.
  uint64_t letti = 0;
  const uint64_t massimo_letti = 2 * n + (uint64_t{1} << 20);
  while (off != 0) {
    if (off > n || n - off < dim_conto) return Esito::Errore("TIFF: a directory lies past the end of the file");
    if (visti.count(off)) return Esito::Errore("TIFF: directory loop");
    if (visti.size() >= kDirectory_Massime) return Esito::Errore("TIFF: too many directories");
    visti.insert(off);
    c.directory.push_back(off);
    const uint8_t* conto_voci = s.Vedi(off, dim_conto);
    if (!conto_voci) return Esito::Errore("TIFF: a directory is cut off");
    const uint64_t voci = grande ? u64(conto_voci) : u16(conto_voci);
    if (voci > (n - off - dim_conto) / dim_voce || n - off - dim_conto - voci * dim_voce < dim_valore)
      return Esito::Errore("TIFF: a directory is cut off");
    const uint64_t letta = dim_conto + dim_valore + (voci > kVoci_Massime ? 0 : voci * dim_voce);
    letti += letta;
    if (letti > massimo_letti) return Esito::Errore("TIFF: too much work for the directories");
    if (qod::Arresto_Visto(static_cast<int64_t>(letta + kLavoro_Segno))) return Esito::Errore("TIFF: load stopped");
    if (voci > kVoci_Massime) {
      // Its image is refused when asked for: only its link to the next one
      // is looked at.
      const uint8_t* prossimo = s.Vedi(off + dim_conto + voci * dim_voce, dim_valore);
      if (!prossimo) return Esito::Errore("TIFF: a directory is cut off");
      off = grande ? u64(prossimo) : u32(prossimo);
      continue;
    }
    const uint8_t* dir = s.Vedi(off, dim_conto + voci * dim_voce + dim_valore);
    if (!dir) return Esito::Errore("TIFF: a directory is cut off");
    for (uint64_t i = 0; i < voci; ++i) {
      const uint8_t* e = dir + dim_conto + i * dim_voce;
      const uint64_t tag = u16(e), tipo = u16(e + 2);
      const uint64_t conto = grande ? u64(e + 4) : u32(e + 4);
      if (!Tag_Dell_Immagine(tag) || tipo >= 19 || kDim_Tipo[tipo] == 0) continue;
      if (conto > UINT64_MAX / 8) return Esito::Errore("TIFF: tag " + std::to_string(tag) + " is damaged");
      const uint64_t dim = conto * kDim_Tipo[tipo];
      if (dim <= dim_valore) continue;
      const uint64_t dove = grande ? u64(e + 12) : u32(e + 8);
      if (dove > n || n - dove < dim)
        return Esito::Errore("TIFF: the data of tag " + std::to_string(tag) + " lies past the end of the file");
    }
    const uint8_t* prossimo = dir + dim_conto + voci * dim_voce;
    off = grande ? u64(prossimo) : u32(prossimo);
  }
  if (visti.empty()) return Esito::Errore("TIFF: no image directory");
  return Esito::Bene();
}

namespace {

// How much of an image's tag data is made ready besides its strip arrays: a
// colour map or a transfer function (3 x 2^16 16-bit values at most) whole;
// each other tag the image is made of when it holds no more than 64 KiB,
// whatever the others hold; any other tag (texts, a writer's own tags) when
// it holds no more than 64 KiB, while 1 MiB for all of those lasts.
// libtiff reads every tag of a directory, whatever it holds, into memory of
// its own: a tag not made ready is shown to it (in the block, not in the
// file) with a count it refuses as too large, so it reads nothing of it.
// None of the tags past the budget makes any part of an image the loaders
// give.
constexpr uint64_t kDati_Mappa = uint64_t{6} << 16;
constexpr uint64_t kDati_Tag = uint64_t{64} << 10, kDati_Tag_Tutti = uint64_t{1} << 20;

// The value of an entry of one integer, as libtiff reads ImageWidth,
// RowsPerStrip and the like; -1 when it holds none.
int64_t Valore_Intero(Sorgente& s, const Catena& c, const uint8_t* e) {
  const uint64_t tipo = Leggi_U16(c.le, e + 2);
  const uint64_t conto = c.grande ? Leggi_U64(c.le, e + 4) : Leggi_U32(c.le, e + 4);
  if (conto != 1) return -1;
  const uint8_t* v = e + (c.grande ? 12 : 8);
  if (!c.grande && (tipo == 16 || tipo == 17 || tipo == 18)) {
    // An 8-byte value lies outside a classic entry.
    v = s.Vedi(Leggi_U32(c.le, v), 8);
    if (!v) return -1;
  }
  uint64_t u = 0;
  int bit = 0;
  switch (tipo) {
    case 1: case 6: u = v[0]; bit = 8; break;
    case 3: case 8: u = Leggi_U16(c.le, v); bit = 16; break;
    case 4: case 9: case 13: u = Leggi_U32(c.le, v); bit = 32; break;
    case 16: case 17: case 18: u = Leggi_U64(c.le, v); bit = 64; break;
    default: return -1;
  }
  const bool con_segno = tipo == 6 || tipo == 8 || tipo == 9 || tipo == 17;
  if ((con_segno || bit == 64) && (u >> (bit - 1)) != 0) return -1;
  return static_cast<int64_t>(u);
}

// What an image's directory says of its size, read from its entries before
// libtiff reads them and as libtiff will (from the first entry of a tag).
struct Forma {
  static constexpr int64_t kManca = -1, kIllegibile = -2;
  int64_t w = kManca, h = kManca, campioni = kManca, righe = kManca, piani = kManca;
  int64_t tile_w = kManca, tile_h = kManca, prof = kManca, prof_tile = kManca;
  bool tile = false;

  // Sets the field of the entry's tag, if it is one of them.
  void Imposta(Sorgente& s, const Catena& c, const uint8_t* e) {
    int64_t* campo = nullptr;
    int64_t massimo = UINT32_MAX;
    switch (Leggi_U16(c.le, e)) {
      case 256: campo = &w; break;
      case 257: campo = &h; break;
      case 277: campo = &campioni; massimo = UINT16_MAX; break;
      case 278: campo = &righe; break;
      case 284: campo = &piani; massimo = UINT16_MAX; break;
      case 322: campo = &tile_w; tile = true; break;
      case 323: campo = &tile_h; tile = true; break;
      case 32997: campo = &prof; break;
      case 32998: campo = &prof_tile; break;
      default: return;
    }
    const int64_t v = Valore_Intero(s, c, e);
    *campo = v < 0 || v > massimo ? kIllegibile : v;
  }

  // The strips or tiles libtiff counts for it (TIFFNumberOfStrips,
  // TIFFNumberOfTiles), or more, never fewer; 0 when libtiff refuses the
  // directory for its size.
  uint64_t Pezzi() const {
    auto su = [](uint64_t a, uint64_t b) { return a / b + (a % b != 0); };
    auto per = [](uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; };
    const int64_t k = campioni == kManca ? 1 : campioni;
    if (h < 0 || k < 1 || (piani != kManca && piani != 1 && piani != 2)) return 0;
    // Separate planes: one set per sample, of 3 when libtiff takes an
    // old-style JPEG image for colour.
    const uint64_t insiemi = piani == 2 ? static_cast<uint64_t>(std::max<int64_t>(k, 3)) : 1;
    uint64_t n;
    if (tile) {
      const int64_t p = prof == kManca ? 1 : prof, pt = prof_tile == kManca ? 1 : prof_tile;
      if (w < 0 || tile_w < 1 || tile_h < 1 || p < 0 || pt < 1) return 0;
      n = per(per(su(static_cast<uint64_t>(w), static_cast<uint64_t>(tile_w)),
                  su(static_cast<uint64_t>(h), static_cast<uint64_t>(tile_h))),
              su(static_cast<uint64_t>(p), static_cast<uint64_t>(pt)));
    } else {
      if (righe == kIllegibile || righe == 0) return 0;
      n = su(static_cast<uint64_t>(h), righe == kManca ? UINT32_MAX : static_cast<uint64_t>(righe));
    }
    n = per(n, insiemi);
    return n > UINT32_MAX ? 0 : n;
  }
};

bool Tag_Pezzi(uint64_t tag) { return tag == 273 || tag == 279 || tag == 324 || tag == 325; }

// The entries of a directory (checked by Verifica_Catena) made ready in the
// block until Rilascia, as libtiff takes them: the first entry of each tag,
// the others passed over.
class Voci {
 public:
  // False on a read error. A directory of more entries than libtiff reads
  // (it refuses the image, reading none of them) has none here.
  bool Leggi(Sorgente& s, const Catena& c, uint64_t off) {
    c_ = &c;
    dim_conto_ = c.grande ? 8 : 2;
    dim_voce_ = c.grande ? 20 : 12;
    const uint8_t* p = Blocco(s, off, dim_conto_);
    if (!p) return false;
    const uint64_t voci = c.grande ? Leggi_U64(c.le, p) : Leggi_U16(c.le, p);
    if (voci > kVoci_Massime) return true;
    dir_ = Blocco(s, off, dim_conto_ + voci * dim_voce_ + Dim_Valore());
    if (!dir_) return false;
    // Pointers into the source's block stay valid: the block does not move.
    std::vector<bool> visto(65536);
    for (uint64_t i = 0; i < voci; ++i) {
      const uint64_t tag = Tag(Voce(i));
      if (visto[tag]) continue;
      visto[tag] = true;
      primi_.push_back(Voce(i));
    }
    off_ = off;
    return true;
  }

  // The first entries of its tags, in the directory's order.
  const std::vector<const uint8_t*>& Prime() const { return primi_; }
  uint64_t Tag(const uint8_t* e) const { return Leggi_U16(c_->le, e); }
  uint64_t Tipo(const uint8_t* e) const { return Leggi_U16(c_->le, e + 2); }
  uint64_t Conto(const uint8_t* e) const { return c_->grande ? Leggi_U64(c_->le, e + 4) : Leggi_U32(c_->le, e + 4); }
  // Where the entry's data lies, and how long it is, when it lies outside
  // the entry, of a type libtiff reads, and inside a file of n bytes; else 0.
  uint64_t Dove(const uint8_t* e) const { return c_->grande ? Leggi_U64(c_->le, e + 12) : Leggi_U32(c_->le, e + 8); }
  uint64_t Dati(const uint8_t* e, uint64_t n) const {
    const uint64_t tipo = Tipo(e), conto = Conto(e);
    if (tipo >= 19 || kDim_Tipo[tipo] == 0 || conto > UINT64_MAX / 8) return 0;
    const uint64_t dim = conto * kDim_Tipo[tipo], dove = Dove(e);
    // Data past the end is refused by libtiff itself, as from a mapped file.
    if (dim <= Dim_Valore() || dove > n || n - dove < dim) return 0;
    return dim;
  }
  // Where in the file the entry lies, and the size of its count.
  uint64_t Posizione(const uint8_t* e) const { return off_ + static_cast<uint64_t>(e - dir_); }
  uint64_t Dim_Conto() const { return c_->grande ? 8 : 4; }
  uint64_t Dim_Valore() const { return c_->grande ? 8 : 4; }
  // The strips or tiles libtiff counts, as the entries tell (see Forma).
  Forma Leggi_Forma(Sorgente& s) const {
    Forma f;
    for (const uint8_t* e : primi_) f.Imposta(s, *c_, e);
    return f;
  }

 private:
  const uint8_t* Voce(uint64_t i) const { return dir_ + dim_conto_ + i * dim_voce_; }

  const Catena* c_ = nullptr;
  uint64_t dim_conto_ = 2, dim_voce_ = 12, off_ = 0;
  const uint8_t* dir_ = nullptr;
  std::vector<const uint8_t*> primi_;
};

// Makes ready the directory at `off` (checked by Verifica_Catena) and as
// much of the data of its tags as libtiff can need to read it, until
// Rilascia: of each strip array as many values as the image has strips
// (libtiff passes over more), the other tags as said above. What it fills
// counts in the memory of the load (see Lettore_Tiff::Carica). An image too
// wide or too tall is refused before libtiff reads anything of it, as are
// strip arrays the load cannot hold: `rifiuto` tells it, and nothing more
// is made ready. False on a read error.
bool Prepara_Tag(Sorgente& s, const Catena& c, uint64_t off, Esito& rifiuto) {
  rifiuto = Esito::Bene();
  const uint64_t n = s.Dimensione();
  Voci v;
  if (!v.Leggi(s, c, off)) return false;
  const Forma f = v.Leggi_Forma(s);
  if (f.w > Lato_Massimo || f.h > Lato_Massimo) {
    rifiuto = Esito::Errore("TIFF: bad image size");
    return true;
  }
  // The directory's reading counts as the load's work against the image
  // its entries claim, a byte a sample (once the image is known, its
  // decoding sets the bound again).
  if (Conto_Lavoro* l = Conto_Lavoro::Attivo(); l && f.w > 0 && f.h > 0)
    l->Misura(static_cast<uint64_t>(f.w) * static_cast<uint64_t>(f.h) *
              static_cast<uint64_t>(f.campioni > 0 ? f.campioni : 1));
  const uint64_t pezzi = f.Pezzi();
  uint64_t altri = 0;
  for (const uint8_t* e : v.Prime()) {
    const uint64_t tag = v.Tag(e), dim = v.Dati(e, n);
    if (!dim) continue;
    uint64_t quanto = 0;
    if (Tag_Pezzi(tag)) {
      quanto = std::min(v.Conto(e), pezzi) * kDim_Tipo[v.Tipo(e)];
    } else if (tag == 320 || tag == 301) {
      if (dim <= kDati_Mappa) quanto = dim;
    } else if (Tag_Dell_Immagine(tag)) {
      if (dim <= kDati_Tag) quanto = dim;
    } else if (dim <= kDati_Tag && altri + dim <= kDati_Tag_Tutti) {
      quanto = dim;
      altri += dim;
    }
    if (quanto && !s.Prepara(v.Dove(e), quanto)) {
      if (!s.Oltre()) return false;
      rifiuto = Esito::Errore("TIFF: too many strips");
      return true;
    }
    if (!quanto) {
      static constexpr uint8_t kTroppi[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      (void)s.Riscrivi(v.Posizione(e) + 4, kTroppi, v.Dim_Conto());
    }
  }
  return true;
}

// ---- What one image's load holds ---------------------------------------------

// Each load counts what it holds as it is allocated (Conto_Memoria): the
// image; the raster libtiff converts it through; the pages of the block its
// directory, tags and strips fill while they are needed; and whatever
// libtiff allocates meanwhile (its copy of the tags, its strip arrays, a
// codec's buffers), or holds from before. Where the count would pass the
// limit the allocation fails, and the load with it. libtiff decodes from
// the block itself, never from a copy of a strip of its own: where a
// strip's bits are stored the other way round, they are turned in the
// block. JPEG strips are decoded here, through libjpeg held to what the
// load has left.

uint16_t Compressione(TIFF* t) {
  uint16_t compr = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compr);
  return compr;
}

// The compressions whose decoders keep memory of their own, out of libtiff's
// allocations and of any count (libwebp, liblerc, liblzma, libzstd and
// libjbig allocate what they decode through, as much as the data claims):
// their images are refused.
const char* Compressione_Rifiutata(uint16_t compr) {
  switch (compr) {
    case COMPRESSION_WEBP: return "WebP";
    case COMPRESSION_LERC: return "LERC";
    case COMPRESSION_LZMA: return "LZMA";
    case COMPRESSION_ZSTD: return "ZSTD";
    case COMPRESSION_JBIG: return "JBIG";
    default: return nullptr;
  }
}

// Whether the strips of the directory libtiff has read store their bits the
// other way round for a codec that leaves turning them to libtiff (the
// CCITT codecs turn them as they decode; JPEG data has no bit order).
bool Bit_Girati(TIFF* t) {
  uint16_t ordine = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &ordine);
  switch (Compressione(t)) {
    case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTRLEW: case COMPRESSION_CCITTFAX3: case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JPEG: case COMPRESSION_OJPEG: return false;
    default: return ordine == FILLORDER_LSB2MSB;
  }
}

// The bytes libtiff reads of a strip or tile of `conto` bytes at `dove`,
// `decodificato` bytes once decoded, in a file of n bytes (see Prepara_Dati).
uint64_t Byte_Letti(uint64_t dove, uint64_t conto, uint64_t decodificato, bool compresso, uint64_t n) {
  uint64_t q = conto;
  if (q > (uint64_t{1} << 20) && decodificato != 0 && (q - 4096) / 10 > decodificato) q = decodificato * 10 + 4096;
  if (q == 0 || dove > n || q > n - dove) return 0;
  return compresso ? q : std::min(q, decodificato);
}

// Makes ready the strips or tiles of the directory libtiff has read, each as
// far as libtiff reads it:
//  - compressed, up to its own bound: a byte count over 1 MiB that is more
//    than 10 times the decoded size plus 4096 is read only that far
//    (TIFFFillStrip, TIFFFillTile);
//  - uncompressed, only its decoded size;
//  - nothing of one that does not lie whole inside the file (it refuses
//    it).
// With `girati` the bits of what is made ready are turned (once, where
// strips overlap), for libtiff to read as stored the usual way.
Esito Prepara_Dati(Sorgente& s, TIFF* t, bool girati) {
  const bool tile = TIFFIsTiled(t);
  const uint32_t pezzi = tile ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  uint64_t* dove = nullptr;
  uint64_t* conti = nullptr;
  if (!TIFFGetField(t, tile ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &dove) ||
      !TIFFGetField(t, tile ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &conti) || !dove || !conti)
    return Esito::Bene();  // libtiff tells what is missing when it decodes
  const tmsize_t dim_pezzo = tile ? TIFFTileSize(t) : TIFFStripSize(t);
  const uint64_t decodificato = dim_pezzo > 0 ? static_cast<uint64_t>(dim_pezzo) : 0;
  const bool compresso = Compressione(t) != COMPRESSION_NONE;
  const uint64_t n = s.Dimensione();
  // The runs whose bits are turned, one a piece: from the load's count.
  std::vector<std::pair<uint64_t, uint64_t>> tratti;
  Conto_Memoria* conto = Conto_Memoria::Attivo();
  const uint64_t costo_tratti = girati ? uint64_t{pezzi} * sizeof tratti[0] : 0;
  if (conto && !conto->Prendi(costo_tratti)) return Esito::Errore("TIFF: image data too large");
  Alla_Uscita rendi([conto, costo_tratti] {
    if (conto) conto->Rendi(costo_tratti);
  });
  if (girati) tratti.reserve(pezzi);
  Conto_Lavoro* lavoro = Conto_Lavoro::Attivo();
  for (uint32_t k = 0; k < pezzi; ++k) {
    const uint64_t q = Byte_Letti(dove[k], conti[k], decodificato, compresso, n);
    if (q == 0) continue;
    // What is read counts as the load's work (Prepara), the piece passed
    // over as well.
    if (lavoro && !lavoro->Fai(kLavoro_Segno / 16)) return lavoro->Rifiuto("TIFF");
    if (!s.Prepara(dove[k], q)) return Esito::Errore(s.Oltre() ? "TIFF: image data too large" : "TIFF: read error");
    if (girati) tratti.emplace_back(dove[k], dove[k] + q);
  }
  std::sort(tratti.begin(), tratti.end());
  for (size_t i = 0; i < tratti.size();) {
    uint64_t da = tratti[i].first, a = tratti[i].second;
    for (++i; i < tratti.size() && tratti[i].first <= a; ++i) a = std::max(a, tratti[i].second);
    if (!s.Gira_Bit(da, a - da)) return Esito::Errore("TIFF: read error");
  }
  return Esito::Bene();
}

// The message of a load that libtiff failed: past the limit when the count
// refused an allocation; past its work, or stopped, when the count of work
// ended it; the damage libtiff warned of.
Esito Fallito(const Tiff& tf, const Conto_Memoria& conto, const Conto_Lavoro& lavoro, const std::string& cosa) {
  if (lavoro.Finito()) return lavoro.Rifiuto("TIFF");
  if (conto.Oltre()) return Esito::Errore("TIFF: image data too large");
  if (!tf.Guasto().empty()) return Esito::Errore("TIFF: " + tf.Guasto());
  return tf.Errore(cosa);
}

// A byte of a strip or tile that libtiff reads past ten times what the
// piece decodes to, and 4096 bytes: no honest data of a codec counted
// below comes near that (CCITT data of single pixels takes about 5 times
// the pixels' bits, LZW at most 1.5), while a decoder that passes over
// data making nothing (a CCITT decoder looking for the code that begins a
// row) can spend some tens of times a byte's work on it.
inline constexpr uint64_t kLavoro_Dato_In_Eccesso = 128;

// The strips or tiles of the directory libtiff has read, as the work of
// decoding each counts: its codec set up, the bytes libtiff reads of it, and
// what it decodes to.
class Pezzi_Tiff {
 public:
  Pezzi_Tiff(TIFF* t, uint64_t dimensione_file) : n_(dimensione_file) {
    tile_ = TIFFIsTiled(t);
    pezzi_ = tile_ ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (!TIFFGetField(t, tile_ ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &dove_) ||
        !TIFFGetField(t, tile_ ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &conti_))
      dove_ = conti_ = nullptr;
    const tmsize_t d = tile_ ? TIFFTileSize(t) : TIFFStripSize(t);
    decodificato_ = d > 0 ? static_cast<uint64_t>(d) : 0;
    const uint16_t compr = Compressione(t);
    compresso_ = compr != COMPRESSION_NONE;
    zlib_ = compr == COMPRESSION_DEFLATE || compr == COMPRESSION_ADOBE_DEFLATE || compr == COMPRESSION_PIXARLOG;
  }
  // The work of setting up the codec of piece k and of reading it through
  // (what it decodes to counts apart). The data of a Deflate or PixarLog
  // piece counts as zlib takes it (see conto.cpp), block by block: what
  // libtiff reads of it is no measure of that work.
  uint64_t Costo(uint64_t k) const {
    uint64_t c = kLavoro_Segno;
    if (zlib_ || !dove_ || !conti_ || k >= pezzi_) return c;
    const uint64_t q = Byte_Letti(dove_[k], conti_[k], decodificato_, compresso_, n_);
    c += q;
    const uint64_t onesti = decodificato_ > (UINT64_MAX - 4096) / 10 ? UINT64_MAX : decodificato_ * 10 + 4096;
    if (compresso_ && q > onesti) c += (q - onesti) * kLavoro_Dato_In_Eccesso;
    return c;
  }
  // What a whole piece decodes to.
  uint64_t Decodificato() const { return decodificato_; }

 private:
  uint64_t n_;
  bool tile_ = false, compresso_ = false, zlib_ = false;
  uint64_t pezzi_ = 0, decodificato_ = 0;
  uint64_t* dove_ = nullptr;
  uint64_t* conti_ = nullptr;
};

// ---- Reading ---------------------------------------------------------------

// Reads the image through libtiff's conversion to RGBA, a band of rows at a
// time: a row of tiles, or a strip (of each plane), each decoded once, into
// a raster of the band, which is made into the image's rows. Each band's
// work is counted as it begins, and asks the stop request.
Esito Leggi_Rgba(Tiff& tf, Sorgente& s, Conto_Memoria& conto, Conto_Lavoro& lavoro, bool girati, uint32_t w,
                 uint32_t h, uint16_t bps, uint16_t spp, uint16_t planare, uint16_t extra, Immagine& out) {
  TIFF* t = *tf;
  char msg[1024] = {};
  if (!TIFFRGBAImageOK(t, msg)) return tf.Errore(std::string("cannot decode: ") + msg);
  const bool bilivello = bps == 1 && spp == 1;
  const int bit = bilivello ? 1 : (extra > 0 ? 32 : 24);
  const bool tile = TIFFIsTiled(t);
  uint32_t banda = h, tw = w;
  if (tile) {
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &banda);
  } else {
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &banda);
  }
  if (banda == 0 || banda > h) banda = h;
  if (tw == 0) tw = w;
  const size_t immagine = Byte_Necessari(w, h, bit);
  const uint64_t raster_banda = uint64_t{w} * banda * 4;
  if (immagine == 0 || !conto.Prendi(immagine) || !conto.Prendi(raster_banda) ||
      !Accesso_Interno::Alloca(out, static_cast<int>(w), static_cast<int>(h), bit))
    return Esito::Errore("TIFF: image too large");
  // The image as decoded: the raster of every row.
  lavoro.Misura(uint64_t{w} * h * 4);
  if (Esito e = Prepara_Dati(s, t, girati); !e) return e;
  std::vector<uint32_t> raster;
  try {
    raster.resize(static_cast<size_t>(uint64_t{w} * banda));
  } catch (const std::bad_alloc&) {
    return Esito::Errore("TIFF: image too large");
  }
  TIFFRGBAImage ri{};
  if (!TIFFRGBAImageBegin(&ri, t, 1, msg)) return tf.Errore(std::string("cannot decode: ") + msg);
  Alla_Uscita fine([&ri] { TIFFRGBAImageEnd(&ri); });
  ri.req_orientation = ORIENTATION_TOPLEFT;
  // The file's rows bottom up: each band is turned by libtiff, and goes
  // where its rows end up.
  const bool capovolta = ri.orientation == ORIENTATION_BOTRIGHT || ri.orientation == ORIENTATION_BOTLEFT ||
                         ri.orientation == ORIENTATION_RIGHTBOT || ri.orientation == ORIENTATION_LEFTBOT;
  const Pezzi_Tiff pezzi(t, s.Dimensione());
  const uint64_t per_riga = tile ? (uint64_t{w} + tw - 1) / tw : 1;
  const uint64_t piani = planare == PLANARCONFIG_SEPARATE ? spp : 1;
  const uint64_t bande = (uint64_t{h} + banda - 1) / banda;
  tf.Decodifica(true);
  for (uint32_t y = 0; y < h; y += banda) {
    const uint32_t righe = std::min(banda, h - y);
    uint64_t costo = uint64_t{w} * righe * 4;
    for (uint64_t p = 0; p < piani; ++p)
      for (uint64_t k = 0; k < per_riga; ++k)
        costo += pezzi.Costo((p * bande + y / banda) * per_riga + k) + pezzi.Decodificato();
    if (!lavoro.Fai(costo)) return lavoro.Rifiuto("TIFF");
    ri.row_offset = static_cast<int>(y);
    if (!TIFFRGBAImageGet(&ri, raster.data(), w, righe) || !tf.Guasto().empty())
      return Fallito(tf, conto, lavoro, "cannot decode the image");
    const uint32_t prima = capovolta ? h - y - righe : y;
    for (uint32_t r = 0; r < righe; ++r) {
      uint8_t* o = out.Riga(static_cast<int>(prima + r));
      const uint32_t* q = raster.data() + static_cast<size_t>(r) * w;
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t px = q[x];
        const Colore c{static_cast<uint8_t>(TIFFGetR(px)), static_cast<uint8_t>(TIFFGetG(px)),
                       static_cast<uint8_t>(TIFFGetB(px))};
        if (bit == 1) {
          Scrivi_Valore(o, x, 1, c.Luminanza() >= 128 ? 1u : 0u);
        } else if (bit == 24) {
          o[3 * x] = c.r; o[3 * x + 1] = c.g; o[3 * x + 2] = c.b;
        } else {
          o[4 * x] = c.r; o[4 * x + 1] = c.g; o[4 * x + 2] = c.b;
          o[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(px));
        }
      }
    }
  }
  return Esito::Bene();
}

// The strips or tiles of a JPEG image made into the 24-bit image, each
// decoded where it lies (see Leggi_Jpeg).
struct Pezzo_Jpeg : Uso_Jpeg {
  Immagine& out;
  uint16_t foto, campioni;
  uint32_t x0 = 0, y0 = 0, w = 0, h = 0;  // the piece's place in the image
  uint32_t lw = 0, lh = 0;                // a whole strip's or tile's size

  Pezzo_Jpeg(Immagine& o, uint16_t f, uint16_t c) : out(o), foto(f), campioni(c) {}

  Esito Testa(jpeg_decompress_struct& ci) override {
    // Data of less than the piece leaves it unmade; of more than a whole
    // strip or tile, it would be decoded for nothing.
    if (ci.num_components != campioni || ci.data_precision != 8 || ci.image_width < w || ci.image_height < h ||
        ci.image_width > lw || ci.image_height > lh)
      return Esito::Errore("the JPEG data does not match the image");
    // As libtiff has libjpeg decode: YCbCr made RGB, other data as it is.
    ci.jpeg_color_space = foto == PHOTOMETRIC_YCBCR ? JCS_YCbCr : JCS_UNKNOWN;
    ci.out_color_space = foto == PHOTOMETRIC_YCBCR ? JCS_RGB : JCS_UNKNOWN;
    return Esito::Bene();
  }

  // The rows of a tile or strip past the image's last are not decoded.
  uint32_t Righe(const jpeg_decompress_struct&) override { return h; }

  void Riga(int y, const uint8_t* r) override {
    if (static_cast<uint32_t>(y) >= h) return;
    uint8_t* o = out.Riga(static_cast<int>(y0 + static_cast<uint32_t>(y))) + size_t{x0} * 3;
    for (uint32_t x = 0; x < w; ++x, o += 3) {
      if (campioni == 3) {
        std::memcpy(o, r + 3 * x, 3);
      } else if (campioni == 1) {
        const uint8_t g = foto == PHOTOMETRIC_MINISWHITE ? static_cast<uint8_t>(255 - r[x]) : r[x];
        o[0] = o[1] = o[2] = g;
      } else {
        // CMYK, as libtiff's conversion to RGBA takes it.
        const uint8_t* p = r + 4 * x;
        const int k = 255 - p[3];
        o[0] = static_cast<uint8_t>(k * (255 - p[0]) / 255);
        o[1] = static_cast<uint8_t>(k * (255 - p[1]) / 255);
        o[2] = static_cast<uint8_t>(k * (255 - p[2]) / 255);
      }
    }
  }
};

// Reads a JPEG image: each strip or tile decoded here from the file (not
// from the block), by one decoder that reads the image's tables once, held
// to what the load has left, so that the buffer of coefficients a
// progressive strip needs counts; into 24 bits, as libtiff's conversion
// gives it.
Esito Leggi_Jpeg(Tiff& tf, Sorgente& s, Conto_Memoria& conto, Conto_Lavoro& lavoro, uint32_t w, uint32_t h,
                 uint16_t bps, uint16_t spp, uint16_t planare, uint16_t foto, uint16_t extra, Immagine& out) {
  TIFF* t = *tf;
  uint16_t inchiostri = INKSET_CMYK;
  TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inchiostri);
  const bool forma = bps == 8 && extra == 0 && (spp == 1 || planare == PLANARCONFIG_CONTIG) &&
                     (((foto == PHOTOMETRIC_MINISBLACK || foto == PHOTOMETRIC_MINISWHITE) && spp == 1) ||
                      ((foto == PHOTOMETRIC_RGB || foto == PHOTOMETRIC_YCBCR) && spp == 3) ||
                      (foto == PHOTOMETRIC_SEPARATED && inchiostri == INKSET_CMYK && spp == 4));
  if (!forma) return Esito::Errore("TIFF: JPEG image of a layout not read");
  std::vector<uint8_t> tavole;
  uint32_t lung = 0;
  void* tab = nullptr;
  if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &lung, &tab) && tab && lung > 0) {
    const auto* p = static_cast<const uint8_t*>(tab);
    tavole.assign(p, p + lung);
  }
  const bool tile = TIFFIsTiled(t);
  uint32_t tw = w, th = h;
  if (tile) {
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  } else {
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &th);
    th = std::min(std::max<uint32_t>(th, 1), h);
  }
  const uint32_t pezzi = tile ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  uint64_t* dove = nullptr;
  uint64_t* conti = nullptr;
  if (tw == 0 || th == 0 || !TIFFGetField(t, tile ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &dove) ||
      !TIFFGetField(t, tile ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &conti) || !dove || !conti)
    return tf.Errore("bad strip layout");
  const uint64_t per_riga = (w + uint64_t{tw} - 1) / tw, righe = (h + uint64_t{th} - 1) / th;
  if (per_riga * righe > pezzi) return tf.Errore("bad strip layout");
  if (!conto.Prendi(Byte_Necessari(w, h, 24)) || !Accesso_Interno::Alloca(out, static_cast<int>(w), static_cast<int>(h), 24))
    return Esito::Errore("TIFF: image too large");
  lavoro.Misura(uint64_t{w} * h * 3);
  const Ingresso file(s);
  Pezzo_Jpeg pezzo(out, foto, spp);
  pezzo.lw = tw;
  pezzo.lh = th;
  Decodificatore_Jpeg jpeg(conto, lavoro);
  auto rifiuto = [&](const std::string& cosa, const Esito& e) {
    if (lavoro.Finito()) return lavoro.Rifiuto("TIFF");
    if (conto.Oltre()) return Esito::Errore("TIFF: JPEG data too large");
    return Esito::Errore("TIFF: cannot decode " + cosa + " (" + e.motivo + ")");
  };
  if (!tavole.empty())
    if (const Esito e = jpeg.Tavole(tavole); !e) return rifiuto("the JPEG tables", e);
  for (uint64_t k = 0; k < per_riga * righe; ++k) {
    pezzo.x0 = static_cast<uint32_t>(k % per_riga * tw);
    pezzo.y0 = static_cast<uint32_t>(k / per_riga * th);
    pezzo.w = std::min(tw, w - pezzo.x0);
    pezzo.h = std::min(th, h - pezzo.y0);
    const Esito e = jpeg.Decodifica(file, dove[k], dove[k] + conti[k], pezzo);
    if (!e) return rifiuto(std::string(tile ? "tile " : "strip ") + std::to_string(k), e);
  }
  return Esito::Bene();
}

// The strips of the image read straight into it (see Leggi_Directory).
Esito Leggi_Strisce(Tiff& tf, Conto_Memoria& conto, Conto_Lavoro& lavoro, const Pezzi_Tiff& pezzi, uint16_t compr,
                    uint32_t h, size_t byte_riga, uint64_t dim_riga, Immagine& out) {
  TIFF* t = *tf;
  // Each strip's codec set up counts as its first row is asked for, and
  // each row what it decodes; the stop request is asked as they go.
  // Strips of the codecs that decode a row at a time as they decode the
  // whole strip are read row by row, each into its place in the image; the
  // others (PackBits runs may cross rows, PixarLog and the rare ones decode
  // the whole strip) a strip at a time, into the image itself, its rows
  // one after another from the first row it makes, each then moved to its
  // place (the image's rows are Passo() apart, no fewer bytes than a row
  // has).
  bool per_righe = false;
  switch (compr) {
    case COMPRESSION_NONE: case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTRLEW: case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: case COMPRESSION_LZW: case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE:
      per_righe = true;
      break;
    default: break;
  }
  uint32_t rps = h;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
  if (rps == 0 || rps > h) rps = h;
  const size_t passo = out.Passo();
  for (uint32_t riga = 0; riga < h; riga += rps) {
    const uint32_t strip = TIFFComputeStrip(t, riga, 0);
    const uint32_t righe = std::min(rps, h - riga);
    if (!lavoro.Fai(pezzi.Costo(strip) + (per_righe ? 0 : righe * uint64_t{byte_riga}))) return lavoro.Rifiuto("TIFF");
    if (per_righe) {
      for (uint32_t y = riga; y < riga + righe; ++y) {
        if (TIFFReadScanline(t, out.Riga(static_cast<int>(y)), y, 0) < 0 || !tf.Guasto().empty())
          return Fallito(tf, conto, lavoro, "cannot decode strip " + std::to_string(strip));
        if (!lavoro.Fai(byte_riga)) return lavoro.Rifiuto("TIFF");
      }
      continue;
    }
    uint8_t* d = out.Riga(static_cast<int>(riga));
    const tmsize_t voluti = static_cast<tmsize_t>(uint64_t{righe} * dim_riga);
    if (TIFFReadEncodedStrip(t, strip, d, voluti) != voluti || !tf.Guasto().empty())
      return Fallito(tf, conto, lavoro, "cannot decode strip " + std::to_string(strip));
    if (passo != byte_riga)
      for (size_t k = righe - 1; k > 0; --k) {
        std::memmove(d + k * passo, d + k * byte_riga, byte_riga);
        std::memset(d + (k - 1) * passo + byte_riga, 0, passo - byte_riga);
      }
  }
  return Esito::Bene();
}

// The tiles of the image, each decoded whole (libtiff decodes no part of a
// tile but its first rows) into a buffer of one tile, as far as its last
// row inside the image, and copied into place. Each tile's work counts
// before it is decoded (its codec, what libtiff reads of it, the rows
// decoded), and asks the stop request.
Esito Leggi_Tasselli(Tiff& tf, Conto_Memoria& conto, Conto_Lavoro& lavoro, const Pezzi_Tiff& pezzi, uint32_t w,
                     uint32_t h, uint32_t tw, uint32_t th, int bit, uint64_t riga_tassello, Immagine& out) {
  TIFF* t = *tf;
  const uint64_t buffer = std::min<uint64_t>(th, h) * riga_tassello;
  if (!conto.Prendi(buffer)) return Esito::Errore("TIFF: image too large");
  Alla_Uscita rendi([&conto, buffer] { conto.Rendi(buffer); });
  std::vector<uint8_t> b;
  try {
    b.resize(static_cast<size_t>(buffer));
  } catch (const std::bad_alloc&) {
    return Esito::Errore("TIFF: image too large");
  }
  const uint64_t b_pixel = static_cast<uint64_t>(bit);
  for (uint32_t y = 0; y < h; y += th) {
    const uint32_t righe = std::min(th, h - y);
    const tmsize_t voluti = static_cast<tmsize_t>(uint64_t{righe} * riga_tassello);
    for (uint32_t x = 0; x < w; x += tw) {
      const uint32_t tassello = TIFFComputeTile(t, x, y, 0, 0);
      if (!lavoro.Fai(pezzi.Costo(tassello) + static_cast<uint64_t>(voluti))) return lavoro.Rifiuto("TIFF");
      if (TIFFReadEncodedTile(t, tassello, b.data(), voluti) != voluti || !tf.Guasto().empty())
        return Fallito(tf, conto, lavoro, "cannot decode tile " + std::to_string(tassello));
      // The pixels of the tile inside the image; a tile begins at a byte.
      const uint32_t colonne = std::min(tw, w - x);
      const size_t da = static_cast<size_t>(uint64_t{x} * b_pixel / 8);
      const size_t quanti = static_cast<size_t>((uint64_t{colonne} * b_pixel + 7) / 8);
      for (uint32_t r = 0; r < righe; ++r)
        std::memcpy(out.Riga(static_cast<int>(y + r)) + da, b.data() + r * riga_tassello, quanti);
    }
  }
  return Esito::Bene();
}

// Reads the image of the directory libtiff has read (`girati`: its strips'
// bits stored the other way round).
Esito Leggi_Directory(Tiff& tf, Sorgente& s, Conto_Memoria& conto, Conto_Lavoro& lavoro, bool girati,
                      Immagine& out) {
  TIFF* t = *tf;
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, planare = PLANARCONFIG_CONTIG, compr = COMPRESSION_NONE, foto = 0;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h))
    return tf.Errore("no image size");
  if (w < 1 || h < 1 || w > static_cast<uint32_t>(Lato_Massimo) || h > static_cast<uint32_t>(Lato_Massimo))
    return Esito::Errore("TIFF: bad image size");
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planare);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compr);
  if (const char* nome = Compressione_Rifiutata(compr))
    return Esito::Errore(std::string("TIFF: compression ") + nome + " is not read (its decoder's memory cannot be bounded)");
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &foto))
    foto = spp >= 3 ? PHOTOMETRIC_RGB : (bps == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  uint16_t extra = 0;
  uint16_t* tipi_extra = nullptr;
  TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extra, &tipi_extra);
  const int dpi_x = Dpi_Tiff(t, TIFFTAG_XRESOLUTION), dpi_y = Dpi_Tiff(t, TIFFTAG_YRESOLUTION);
  if (compr == COMPRESSION_JPEG) {
    Esito e = Leggi_Jpeg(tf, s, conto, lavoro, w, h, bps, spp, planare, foto, extra, out);
    if (e) out.Imposta_Dpi(dpi_x, dpi_y);
    return e;
  }

  const bool tile = TIFFIsTiled(t);
  const bool diretto = (spp == 1 || planare == PLANARCONFIG_CONTIG) && compr != COMPRESSION_OJPEG;
  int bit = 0;
  if (diretto) {
    if (spp == 1 && (bps == 1 || bps == 4 || bps == 8) &&
        (foto == PHOTOMETRIC_MINISWHITE || foto == PHOTOMETRIC_MINISBLACK || foto == PHOTOMETRIC_PALETTE))
      bit = bps;
    else if (foto == PHOTOMETRIC_RGB && bps == 8 && spp == 3)
      bit = 24;
    else if (foto == PHOTOMETRIC_RGB && bps == 8 && spp == 4)
      bit = 32;
  }
  // Tiles are read here when each begins at a byte of the image's rows (a
  // tile's width is a multiple of 16 in every file that keeps to the
  // format); but for those with alpha, which libtiff's conversion gives
  // with their colours scaled by it.
  uint32_t tw = 0, th = 0;
  if (tile && bit == 32) bit = 0;
  if (tile && bit) {
    if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &th) || tw == 0 || th == 0)
      return tf.Errore("bad tile layout");
    if (uint64_t{tw} * static_cast<uint64_t>(bit) % 8 != 0) bit = 0;
  }
  if (!bit) {
    Esito e = Leggi_Rgba(tf, s, conto, lavoro, girati, w, h, bps, spp, planare, extra, out);
    if (e) out.Imposta_Dpi(dpi_x, dpi_y);
    return e;
  }

  std::vector<Colore> tavolozza;
  if (foto == PHOTOMETRIC_PALETTE) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return tf.Errore("palette image without colour map");
    const size_t voci = size_t{1} << bps;
    // Some writers store 8-bit values in the 16-bit map.
    bool otto = true;
    for (size_t i = 0; i < voci; ++i)
      if (r[i] > 255 || g[i] > 255 || b[i] > 255) otto = false;
    for (size_t i = 0; i < voci; ++i) {
      auto c = [&](uint16_t v) { return static_cast<uint8_t>(otto ? v : v >> 8); };
      tavolozza.push_back({c(r[i]), c(g[i]), c(b[i])});
    }
  }
  const tmsize_t dim_riga = tile ? TIFFTileRowSize(t) : TIFFScanlineSize(t);
  const size_t byte_riga = (size_t{w} * static_cast<size_t>(bit) + 7) / 8;
  if (tile ? TIFFTileSize(t) <= 0 || dim_riga <= 0 ||
                 static_cast<uint64_t>(dim_riga) != (uint64_t{tw} * static_cast<uint64_t>(bit) + 7) / 8
           : TIFFStripSize(t) <= 0 || dim_riga <= 0 || static_cast<size_t>(dim_riga) != byte_riga)
    return tf.Errore(tile ? "bad tile layout" : "bad strip layout");
  const size_t immagine = Byte_Necessari(w, h, bit);
  if (immagine == 0 || !conto.Prendi(immagine) ||
      !Accesso_Interno::Alloca(out, static_cast<int>(w), static_cast<int>(h), bit, tavolozza))
    return Esito::Errore("TIFF: image too large");
  lavoro.Misura(immagine);
  if (Esito e = Prepara_Dati(s, t, girati); !e) return e;
  const Pezzi_Tiff pezzi(t, s.Dimensione());
  tf.Decodifica(true);
  if (tile) {
    if (Esito e = Leggi_Tasselli(tf, conto, lavoro, pezzi, w, h, tw, th, bit, static_cast<uint64_t>(dim_riga), out); !e)
      return e;
  } else if (Esito e = Leggi_Strisce(tf, conto, lavoro, pezzi, compr, h, byte_riga, static_cast<uint64_t>(dim_riga), out);
             !e) {
    return e;
  }
  // Min-is-white rows turned (every depth read here is turned by flipping
  // its bits).
  if (foto == PHOTOMETRIC_MINISWHITE)
    for (int y = 0; y < out.Altezza(); ++y) {
      uint8_t* r = out.Riga(y);
      for (size_t i = 0; i < byte_riga; ++i) r[i] = static_cast<uint8_t>(~r[i]);
    }
  Accesso_Interno::Normalizza_1bit(out);
  out.Imposta_Dpi(dpi_x, dpi_y);
  return Esito::Bene();
}


// The count of a load on the source: what is made ready counts in it until
// the load ends.
class Sorgente_Contata {
 public:
  Sorgente_Contata(Sorgente& s, Conto_Memoria& c) : s_(s) { s_.Conta(&c); }
  ~Sorgente_Contata() {
    s_.Rilascia();
    s_.Conta(nullptr);
  }
  Sorgente_Contata(const Sorgente_Contata&) = delete;
  Sorgente_Contata& operator=(const Sorgente_Contata&) = delete;

 private:
  Sorgente& s_;
};

}  // namespace

// ---- Memory and the open file ------------------------------------------------

size_t Sorgente_Memoria::Leggi(uint64_t off, void* buf, size_t n) {
  if (off >= n_) return 0;
  const size_t k = static_cast<size_t>(std::min<uint64_t>(n, n_ - off));
  std::memcpy(buf, d_ + off, k);
  return k;
}

bool Sorgente_Memoria::Prepara(uint64_t off, uint64_t n) { return off <= n_ && n <= n_ - off; }

struct Lettore_Tiff::Stato {
  Sorgente* sorgente = nullptr;
  Catena catena;
  std::unique_ptr<Tiff> tf = std::make_unique<Tiff>();
  // libtiff reads a file it took as mapped through its read function once a
  // JBIG directory is read (the codec wants to write where it decodes), the
  // next directories too: they would see the file, not the block made
  // ready. Another directory is then read by a TIFF opened anew.
  bool jbig = false;
  tdir_t immagini = 0;
  bool letta = false;    // libtiff has read a directory:
  tdir_t corrente = 0;   // this one,
  bool girati = false;   // whose strips store their bits the other way round

  bool rifiutata = false;  // the last directory asked for, by its size or the limit

  // Reads directory `dir` into libtiff, as far as `conto` lets it; at the
  // opening (`apertura`) with the opening's messages.
  Esito Leggi(tdir_t dir, Conto_Memoria& conto, bool apertura) {
    letta = rifiutata = false;
    if (jbig) {
      tf = std::make_unique<Tiff>();
      jbig = false;
    }
    const std::string cosa = apertura ? "cannot open" : "cannot read image " + std::to_string(dir + 1);
    Esito rifiuto;
    Esito e = Esito::Bene();
    if (!**tf && !tf->Apri_Sorgente(*sorgente, true)) {
      e = tf->Errore("cannot open");
    } else if (!Prepara_Tag(*sorgente, catena, catena.directory[dir], rifiuto)) {
      e = Esito::Errore(apertura ? "TIFF: read error" : "TIFF: " + cosa);
    } else if (!rifiuto) {
      e = rifiuto;
      rifiutata = true;
    } else if (!TIFFSetSubDirectory(**tf, catena.directory[dir])) {
      rifiutata = conto.Oltre();
      e = rifiutata ? Esito::Errore("TIFF: too many strips") : tf->Errore(cosa);
      // What libtiff holds of a directory it could not read is not trusted.
      tf = std::make_unique<Tiff>();
    } else {
      letta = true;
      // libtiff keeps each tag it has no field of its own for (a writer's
      // own tags) in a list it sorts again for each it adds: that work, as
      // many times a tag as there are, counts as it is done.
      const uint64_t propri = static_cast<uint64_t>(std::max(TIFFGetTagListCount(**tf), 0));
      Conto_Lavoro::Conta(propri * propri * kLavoro_Tag_Proprio);
      jbig = Compressione(**tf) == COMPRESSION_JBIG;
      girati = Bit_Girati(**tf);
      if (girati) TIFFSetField(**tf, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
      // Deflate data through zlib, whose work is counted as it is done (see
      // conto.cpp), never through libdeflate, which inflates a whole strip
      // or tile in one uncounted call.
      const uint16_t compr = Compressione(**tf);
      if (compr == COMPRESSION_DEFLATE || compr == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(**tf, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    }
    corrente = dir;
    // libtiff has its own copy of what it read of the directory.
    sorgente->Rilascia();
    // Its reading ended by the count of work: past its bound, the image is
    // refused (when it is asked for, at the opening); stopped, the load.
    if (const Conto_Lavoro* l = Conto_Lavoro::Attivo(); l && l->Finito()) {
      letta = false;
      rifiutata = l->Troppo();
      e = l->Rifiuto("TIFF");
    }
    return e;
  }
};

// libtiff keeps the tags of the directory it has read, and a codec's state,
// until it reads another: past this much they are let go after the image is
// loaded, and read again when it is asked for again.
constexpr uint64_t kCopie_Tenute = uint64_t{16} << 20;

Lettore_Tiff::Lettore_Tiff() = default;
Lettore_Tiff::~Lettore_Tiff() = default;

Esito Lettore_Tiff::Apri(Sorgente& s, int* immagini) {
  stato_.reset();
  if (immagini) *immagini = 0;
  auto st = std::make_unique<Stato>();
  st->sorgente = &s;
  if (Esito e = Verifica_Catena(s, st->catena); !e) return e;
  // The first directory is read as an opening reads it, unless its image is
  // one the limit refuses: then it is refused when it is asked for.
  {
    Conto_Memoria conto;
    Conto_Lavoro lavoro;
    Sorgente_Contata contata(s, conto);
    // Its header not read once the count has ended (that of the reads of a
    // file that changed, Lavoro_Comune): the reason is the count's.
    if (!st->tf->Apri_Sorgente(s, true)) return lavoro.Finito() ? lavoro.Rifiuto("TIFF") : st->tf->Errore("cannot open");
    if (const Esito e = st->Leggi(0, conto, true); !e && !st->rifiutata) return e;
  }
  // The chain as checked, every directory inside the file: libtiff's own
  // count walks the same one.
  st->immagini = static_cast<tdir_t>(st->catena.directory.size());
  if (immagini) *immagini = static_cast<int>(st->immagini);
  stato_ = std::move(st);
  return Esito::Bene();
}

Esito Lettore_Tiff::Carica(int indice, Immagine& out) {
  if (!stato_) return Esito::Errore("TIFF: not open");
  Stato& st = *stato_;
  if (indice < 1 || static_cast<tdir_t>(indice) > st.immagini)
    return Esito::Errore("TIFF: no image " + std::to_string(indice));
  st.tf->Dimentica_Errori();
  const tdir_t dir = static_cast<tdir_t>(indice - 1);
  Esito e = Esito::Bene();
  {
    Conto_Memoria conto;
    Conto_Lavoro lavoro;
    Sorgente_Contata contata(*st.sorgente, conto);
    // The work is counted from the image's directory on (what is read of
    // it, and libtiff's work on its tags), and asks the stop request.
    if (!st.letta || dir != st.corrente) e = st.Leggi(dir, conto, false);
    if (e) e = Leggi_Directory(*st.tf, *st.sorgente, conto, lavoro, st.girati, out);
    st.tf->Decodifica(false);
    if (!e && lavoro.Finito()) e = lavoro.Rifiuto("TIFF");
  }
  if (e && Conto_Memoria::Libtiff() > kCopie_Tenute) {
    st.tf = std::make_unique<Tiff>();
    st.letta = st.jbig = false;
  }
  // After a failure libtiff's state is not trusted for the next image.
  if (!e) stato_.reset();
  return e;
}

namespace {

// Reads a TIFF file in memory as a file is read, through a block of its own
// (through the data itself when no block can be had).
template <class F>
auto Da_Memoria(const uint8_t* d, size_t n, F f) {
  Sorgente_Copia copia(d, n);
  if (copia.Pronta()) return f(static_cast<Sorgente&>(copia));
  Sorgente_Memoria memoria(d, n);
  return f(static_cast<Sorgente&>(memoria));
}

}  // namespace

int Conta_Tiff(const uint8_t* d, size_t n) {
  return Da_Memoria(d, n, [](Sorgente& s) {
    Lettore_Tiff l;
    int k = 0;
    return l.Apri(s, &k) ? k : 0;
  });
}

Esito Carica_Tiff(const uint8_t* d, size_t n, Immagine& out, int indice, int* immagini) {
  return Da_Memoria(d, n, [&](Sorgente& s) {
    Lettore_Tiff l;
    if (Esito e = l.Apri(s, immagini); !e) return e;
    return l.Carica(indice, out);
  });
}

// ---- Writing ---------------------------------------------------------------

namespace {

Esito Scrivi_Directory(Tiff& tf, const Immagine& im, const Opzioni& o, int compressione) {
  TIFF* t = *tf;
  uint16_t compr;
  switch (compressione) {
    case 0: compr = COMPRESSION_NONE; break;
    case 4: compr = COMPRESSION_CCITTFAX3; break;
    case 5: compr = COMPRESSION_CCITTFAX4; break;
    default: return Esito::Errore("TIFF: compression code " + std::to_string(compressione) + " not handled");
  }
  const bool ccitt = compr != COMPRESSION_NONE;
  const Immagine* sorgente = &im;
  Immagine copia;
  const bool bianco_nero = im.Bit() == 1 && im.Tavolozza_Grigia();
  if ((ccitt && !bianco_nero) || im.Bit() == 32) {
    copia = im;
    if (!(ccitt ? copia.Riduci_Colori(2, true) : copia.Converti_Bit(24))) return Esito::Errore("TIFF: image too large");
    sorgente = &copia;
  }
  const Immagine& s = *sorgente;
  const uint32_t w = static_cast<uint32_t>(s.Larghezza()), h = static_cast<uint32_t>(s.Altezza());
  const int bit = s.Bit();
  uint16_t foto;
  bool inverti = false;
  if (bit == 24) {
    foto = PHOTOMETRIC_RGB;
  } else if (bit == 1 && s.Tavolozza_Grigia()) {
    // CCITT pages are min-is-white as fax readers expect; uncompressed pages
    // keep the stored sense (0 = black).
    foto = ccitt ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    inverti = ccitt;
  } else if (s.Tavolozza_Grigia()) {
    foto = PHOTOMETRIC_MINISBLACK;
  } else {
    foto = PHOTOMETRIC_PALETTE;
  }
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bit == 24 ? 8 : bit));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(bit == 24 ? 3 : 1));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compr);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, foto);
  TIFFSetField(t, TIFFTAG_FILLORDER, o.ordine_bit_2 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  if (compr == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, uint32_t{0});
  if (compr == COMPRESSION_CCITTFAX4) TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, uint32_t{0});
  if (foto == PHOTOMETRIC_PALETTE) {
    const size_t voci = size_t{1} << bit;
    std::vector<uint16_t> r(voci), g(voci), b(voci);
    for (size_t i = 0; i < voci; ++i) {
      r[i] = static_cast<uint16_t>(s.Tavolozza()[i].r * 257);
      g[i] = static_cast<uint16_t>(s.Tavolozza()[i].g * 257);
      b[i] = static_cast<uint16_t>(s.Tavolozza()[i].b * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  const uint32_t rps = o.righe_strip > 0 ? std::min<uint32_t>(static_cast<uint32_t>(o.righe_strip), h) : h;
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
  const int dpi_x = o.dpi_x >= 0 ? o.dpi_x : s.Dpi_X();
  const int dpi_y = o.dpi_y >= 0 ? o.dpi_y : s.Dpi_Y();
  if (dpi_x > 0 && dpi_y > 0) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(dpi_x));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(dpi_y));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // Row by row: libtiff encodes each row into the strip it belongs to, which
  // gives the file the same bytes as whole strips would, and only one row
  // is copied here (a strip of a whole page would be a page-sized buffer
  // for every page).
  const size_t byte_riga = bit == 24 ? size_t{w} * 3 : s.Byte_Riga();
  std::vector<uint8_t> riga(byte_riga);
  for (uint32_t y = 0; y < h; ++y) {
    // A stop request ends the file between rows (the caller removes it).
    if (Arresto_Visto(static_cast<int64_t>(byte_riga))) return Esito::Errore("TIFF: stopped");
    std::memcpy(riga.data(), s.Riga(static_cast<int>(y)), byte_riga);
    if (inverti)
      for (uint8_t& b : riga) b = static_cast<uint8_t>(~b);
    if (TIFFWriteScanline(t, riga.data(), y, 0) < 0) return tf.Errore("cannot write strip " + std::to_string(y / rps));
  }
  if (!TIFFWriteDirectory(t)) return tf.Errore("cannot write the directory");
  return Esito::Bene();
}

}  // namespace

Esito Salva_Tiff(const Immagine& im, const std::string& percorso, const Opzioni& o, int compressione, bool accoda) {
  Tiff tf;
  if (!tf.Apri_File(percorso, accoda ? "a" : "wl")) return tf.Errore("cannot open for writing");
  Esito e = Scrivi_Directory(tf, im, o, compressione);
  if (!tf.Chiudi() && e) e = tf.Errore("cannot finish the file");
  return e;
}

Esito Salva_Tiff(const Immagine& im, Uscita_Tiff& uscita, const Opzioni& o, int compressione, bool accoda) {
  Scrittura s{&uscita, 0};
  Tiff tf;
  if (!tf.Apri_Uscita(s, accoda ? "a" : "wl")) return tf.Errore("cannot open for writing");
  Esito e = Scrivi_Directory(tf, im, o, compressione);
  if (!tf.Chiudi() && e) e = tf.Errore("cannot finish the file");
  return e;
}

}  // namespace qod::img
