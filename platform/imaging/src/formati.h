// The format codecs behind Carica and Salva; not for callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conto.h"
#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"

struct jpeg_decompress_struct;

namespace qod::img {

class Sorgente;

// The bytes of an image file: data in memory, or a file's descriptor (or a
// TIFF file's source) read where the loader asks, a piece at a time (a file
// is never read whole).
class Ingresso {
 public:
  Ingresso(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  Ingresso(int fd, uint64_t dimensione) : fd_(fd), n_(dimensione) {}
  explicit Ingresso(Sorgente& s);
  uint64_t Dimensione() const { return n_; }
  // Copies up to n bytes at `off` into buf: the count (fewer at the end of
  // the file, or on an error).
  size_t Leggi(uint64_t off, void* buf, size_t n) const;

 private:
  const uint8_t* d_ = nullptr;
  Sorgente* s_ = nullptr;
  int fd_ = -1;
  uint64_t n_ = 0;
};

// An Ingresso read from its start onward through a buffer of up to 64 KiB,
// what is read counted as the work of the load in force (Conto_Lavoro).
class Lettura_In_Ordine {
 public:
  explicit Lettura_In_Ordine(const Ingresso& in, uint64_t da = 0, uint64_t a = UINT64_MAX);
  // The next bytes, at least one unless the data has ended (0 then), valid
  // until the next call.
  size_t Prossimi(const uint8_t** p);
  // Takes k of the bytes Prossimi gave.
  void Usa(size_t k) { inizio_ += k; }
  // Copies the next n bytes: false when the data ends before them.
  bool Leggi(void* buf, size_t n);
  // Passes over n bytes without reading them.
  void Salta(uint64_t n);
  // Where the next byte lies in the data.
  uint64_t Posizione() const { return pos_ - (fine_ - inizio_); }

 private:
  // Reads of a few KiB at first and after a jump, growing to 64 KiB.
  static constexpr size_t kPezzo_Minimo = size_t{4} << 10, kPezzo_Massimo = size_t{64} << 10;

  const Ingresso& in_;
  uint64_t pos_, a_;
  std::vector<uint8_t> buf_;
  size_t inizio_ = 0, fine_ = 0;
  size_t pezzo_ = kPezzo_Minimo;
};

// Save options as parsed from the "KEY = value" lines.
struct Opzioni {
  Formato formato = Formato::Sconosciuto;
  bool ordine_bit_2 = false;   // TIFF_FILLORDER = 2
  int dpi_x = -1, dpi_y = -1;  // -1: the image's own
  int righe_strip = 0;         // 0: one strip
  bool ottimizza = false;
  int qualita = 75;
  int attenuazione = 0;
};

Opzioni Leggi_Opzioni(const std::string& testo);

// Where the bytes of a TIFF file come from: memory, or a file read where its
// directories and the data of the image asked for lie. libtiff takes a
// source as a mapped file: one block of the file's size, of which only the
// parts made ready hold the file's bytes (all of it, for memory).
class Sorgente {
 public:
  virtual ~Sorgente() = default;
  virtual uint64_t Dimensione() const = 0;
  // Copies up to n bytes at `off` into buf, from the file itself: the count
  // copied (fewer at the end, 0 past it or on an error).
  virtual size_t Leggi(uint64_t off, void* buf, size_t n) = 0;
  // The n bytes at `off` to look at, valid until the next call; nullptr
  // when they are not all there. They need not be in the block.
  virtual const uint8_t* Vedi(uint64_t off, size_t n) = 0;
  // The block; it does not move while the source lives.
  virtual const uint8_t* Base() const = 0;
  // Makes [off, off + n) of the block hold the file's bytes until Rilascia.
  // False when they are not all there, when the memory they take is more
  // than the count of Conta has left (Oltre() then tells it), or when the
  // load in force ends as they are read (Conto_Lavoro).
  virtual bool Prepara(uint64_t off, uint64_t n) = 0;
  // Lets everything made ready go.
  virtual void Rilascia() {}
  // From here on, the memory of what is made ready is taken from `conto`
  // (nullptr: from none) and given back by Rilascia; Prepara refuses what
  // it cannot take (Oltre() then tells it).
  virtual void Conta(Conto_Memoria*) {}
  // Turns the bits of each byte of [off, off + n) of the block, made ready
  // since Rilascia (the file stays as it is). False when they are not.
  virtual bool Gira_Bit(uint64_t, uint64_t) { return false; }
  // Writes over n bytes of the block at `off`, made ready since Rilascia,
  // what libtiff is to see there (the file stays as it is). False when the
  // block cannot be written.
  virtual bool Riscrivi(uint64_t, const void*, size_t) { return false; }
  virtual bool Oltre() const { return false; }
};

// A source whose block is private memory of the file's size, untouched until
// a part of it is made ready by copying that part of the file into it, page
// by page, and let go again by Rilascia: between two images it holds
// nothing. What is known of the block are runs of the pages read, so it
// costs what was read, whatever the file's size; a byte made ready costs
// the whole page it lies in.
class Sorgente_Blocco : public Sorgente {
 public:
  explicit Sorgente_Blocco(uint64_t dimensione);
  ~Sorgente_Blocco() override;
  Sorgente_Blocco(const Sorgente_Blocco&) = delete;
  Sorgente_Blocco& operator=(const Sorgente_Blocco&) = delete;

  // False when the block could not be had.
  bool Pronta() const { return base_ != nullptr; }

  uint64_t Dimensione() const override { return n_; }
  const uint8_t* Base() const override { return base_; }
  size_t Leggi(uint64_t off, void* buf, size_t n) override;
  const uint8_t* Vedi(uint64_t off, size_t n) override;
  bool Prepara(uint64_t off, uint64_t n) override;
  void Rilascia() override;
  bool Riscrivi(uint64_t off, const void* dati, size_t n) override;
  void Conta(Conto_Memoria* c) override;
  bool Gira_Bit(uint64_t off, uint64_t n) override;
  bool Oltre() const override { return oltre_; }
  // The memory the block holds now for what was made ready (whole pages,
  // and what it keeps to know them), and what making [off, off + n) ready
  // would add to it.
  uint64_t Tenuto() const;
  uint64_t Costo(uint64_t off, uint64_t n) const;

  // What the block keeps to know one run of pages read.
  static constexpr uint64_t kCosto_Tratto = 64;
  // The most one read of the file copies into the block.
  static constexpr uint64_t kLettura_Massima = uint64_t{1} << 20;

 protected:
  // Copies up to n bytes of the file at `off` (not past its end): the count.
  virtual size_t Copia(uint64_t off, void* buf, size_t n) = 0;

 private:
  // Disjoint runs of pages [da, a), by their first page.
  class Tratti {
   public:
    // The parts of [da, a) that no run covers, in order.
    std::vector<std::pair<uint64_t, uint64_t>> Mancanti(uint64_t da, uint64_t a) const;
    // Pages of [da, a) that no run covers.
    uint64_t Quanti_Mancano(uint64_t da, uint64_t a) const;
    // Adds [da, a), joined to the runs it touches.
    void Aggiungi(uint64_t da, uint64_t a);
    bool Copre(uint64_t da, uint64_t a) const { return Quanti_Mancano(da, a) == 0; }
    const std::map<uint64_t, uint64_t>& Tutti() const { return m_; }
    void Svuota() { m_.clear(); }

   private:
    std::map<uint64_t, uint64_t> m_;
  };

  static constexpr size_t kAnticipo = 512;

  uint64_t n_;
  uint64_t pagina_ = 4096;
  uint8_t* base_ = nullptr;
  Tratti pronte_;        // pages read since Rilascia
  uint64_t piene_ = 0;   // how many
  bool oltre_ = false;
  Conto_Memoria* conto_ = nullptr;
  uint64_t contati_ = 0;  // taken from conto_
  std::vector<uint8_t> vista_;  // the last bytes looked at
  uint64_t vista_da_ = 0;
};

// Data in memory read as a file: through a block of its own, as a file is.
class Sorgente_Copia : public Sorgente_Blocco {
 public:
  Sorgente_Copia(const uint8_t* d, size_t n) : Sorgente_Blocco(n), d_(d) {}

 protected:
  size_t Copia(uint64_t off, void* buf, size_t n) override;

 private:
  const uint8_t* d_;
};

// Up to n bytes of a file's descriptor at `off`; fewer at the end of the
// file or on an error.
size_t Leggi_Fd(int fd, uint64_t off, void* buf, size_t n);
// All n bytes written at `off`, or false (errno tells why; 0 written in a
// call counts as no room).
bool Scrivi_Fd(int fd, uint64_t off, const void* buf, size_t n);

// A TIFF file as libtiff reads a mapped file, without mapping the file
// itself (a file cut short while mapped would end the program): the block
// is filled from the file's descriptor.
class Sorgente_File : public Sorgente_Blocco {
 public:
  using Sorgente_Blocco::Sorgente_Blocco;
  // The descriptor the reads use until the next call (-1: none, reads fail).
  void Usa(int fd) { fd_ = fd; }

 protected:
  size_t Copia(uint64_t off, void* buf, size_t n) override { return fd_ < 0 ? 0 : Leggi_Fd(fd_, off, buf, n); }

 private:
  int fd_ = -1;
};

// Data in memory taken whole as the block, where no block of its own can be
// had.
class Sorgente_Memoria : public Sorgente {
 public:
  Sorgente_Memoria(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint64_t Dimensione() const override { return n_; }
  size_t Leggi(uint64_t off, void* buf, size_t n) override;
  const uint8_t* Vedi(uint64_t off, size_t n) override { return Prepara(off, n) ? d_ + off : nullptr; }
  const uint8_t* Base() const override { return d_; }
  bool Prepara(uint64_t off, uint64_t n) override;

 private:
  const uint8_t* d_;
  size_t n_;
};

// The directory chain of a TIFF file, as checked: byte order, classic or big
// TIFF, and where each directory lies.
struct Catena {
  bool le = true, grande = false;
  std::vector<uint64_t> directory;  // offsets, in chain order
};

// A number of n bytes (2, 4 or 8) of a TIFF file, in the file's byte order.
inline uint64_t Numero_Tiff(bool le, const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t{p[le ? i : n - 1 - i]} << (8 * i);
  return v;
}

// Bytes of one value of a tag type; 0 for a type libtiff does not read.
inline constexpr uint8_t kDim_Tipo[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};

// The sizes of a classic or big TIFF file: a directory's count of entries,
// an entry, an offset; and where the header's offset lies.
struct Misure_Tiff {
  int conto, voce, offset;
  uint64_t testa;
  explicit Misure_Tiff(bool grande)
      : conto(grande ? 8 : 2), voce(grande ? 20 : 12), offset(grande ? 8 : 4), testa(grande ? 8 : 4) {}
};

// The most directories (images) a TIFF file may hold: a file of more is
// refused ("too many directories").
inline constexpr size_t kDirectory_Massime = 65535;

// Checks that the directory chain of a TIFF file, and the data of the tags
// an image is made of, lie inside the file, without a loop: a file that
// fails is refused. Reads the directories only, each once: a chain whose
// directories lie one over another, so that reading them would take more
// than twice the file and 1 MiB, is refused ("too much work for the
// directories"). The stop request of the work in force is asked as it
// goes ("load stopped").
Esito Verifica_Catena(Sorgente& s, Catena& c);

// A TIFF file open for reading its images one after another: the directory
// chain is checked and counted once, at the opening; each image read costs
// its own directory and data (libtiff goes to a directory by its offset, not
// along the chain). What is read of a file is bounded by the memory limit,
// not by the file: each load counts what it holds as it is allocated (the
// image, what it is decoded through, the pages of the file read for it and
// whatever libtiff allocates) and fails where that would pass the limit.
// Compressions whose decoders keep memory of their own that cannot be
// counted are refused, naming them. The source must outlive the reader.
class Lettore_Tiff {
 public:
  Lettore_Tiff();
  ~Lettore_Tiff();
  Lettore_Tiff(const Lettore_Tiff&) = delete;
  Lettore_Tiff& operator=(const Lettore_Tiff&) = delete;

  // Refuses a file whose directories or tag data lie past its end.
  Esito Apri(Sorgente& s, int* immagini);
  bool Aperto() const { return stato_ != nullptr; }
  // Image `indice` (from 1). After a failure the reader is closed.
  Esito Carica(int indice, Immagine& out);

 private:
  struct Stato;
  std::unique_ptr<Stato> stato_;
};

// The loaders of the one-image formats: each load counts what it holds
// against the memory limit as it allocates it.
Esito Carica_Bmp(const Ingresso& in, Immagine& out);
Esito Carica_Png(const Ingresso& in, Immagine& out);
Esito Carica_Jpeg(const Ingresso& in, Immagine& out);
inline Esito Carica_Bmp(const uint8_t* d, size_t n, Immagine& out) { return Carica_Bmp(Ingresso(d, n), out); }
inline Esito Carica_Png(const uint8_t* d, size_t n, Immagine& out) { return Carica_Png(Ingresso(d, n), out); }
inline Esito Carica_Jpeg(const uint8_t* d, size_t n, Immagine& out) { return Carica_Jpeg(Ingresso(d, n), out); }
Esito Carica_Tiff(const uint8_t* d, size_t n, Immagine& out, int indice, int* immagini);
int Conta_Tiff(const uint8_t* d, size_t n);

// What is done with a JPEG stream once its header is read (the colour spaces
// to decode from and to set, the image made, or a refusal), which of its
// rows are wanted (from the first: the decode ends after them), and with
// each row it decodes to.
struct Uso_Jpeg {
  virtual ~Uso_Jpeg() = default;
  virtual Esito Testa(::jpeg_decompress_struct& ci) = 0;
  virtual uint32_t Righe(const ::jpeg_decompress_struct& ci);
  virtual void Riga(int y, const uint8_t* riga) = 0;
};

// The JPEG streams of one load (a JPEG file, or the strips or tiles of a
// TIFF image), decoded by one libjpeg decompressor: the tables a TIFF image
// keeps apart are read once and given again to each stream (what a stream
// defines of its own does not pass to the next). libjpeg is held to what
// `conto` has left once Testa has run: the buffer of a whole image's
// coefficients that a progressive stream needs counts. The work is counted
// in `lavoro` as it is done: each stream set up, each marker passed over,
// each scan of a multi-scan stream and the blocks it walks, each row made;
// once the load has ended there (past its bound, or stopped) the decode
// fails ("load ended") and the caller says why. A stream cut short, or
// whose data libjpeg says is damaged, is refused. The motivo of a failure
// has no prefix.
class Decodificatore_Jpeg {
 public:
  Decodificatore_Jpeg(Conto_Memoria& conto, Conto_Lavoro& lavoro);
  ~Decodificatore_Jpeg();
  Decodificatore_Jpeg(const Decodificatore_Jpeg&) = delete;
  Decodificatore_Jpeg& operator=(const Decodificatore_Jpeg&) = delete;

  // The tables-only stream of the image, before its streams.
  Esito Tavole(const std::vector<uint8_t>& tavole);
  // The stream of [da, a) of `in`.
  Esito Decodifica(const Ingresso& in, uint64_t da, uint64_t a, Uso_Jpeg& uso);

 private:
  struct Stato;
  std::unique_ptr<Stato> s_;
};

// Writers: `percorso` is the temporary file, already created empty.
// With `risoluzione` the PNG writer gives the file the image's resolution
// (a pHYs chunk, in the pixels per metre of a page image); without, none.
Esito Salva_Bmp(const Immagine& im, const std::string& percorso);
Esito Salva_Png(const Immagine& im, const std::string& percorso, bool risoluzione = false);
Esito Salva_Jpeg(const Immagine& im, const std::string& percorso, const Opzioni& o);
// The same into a file already open (flushed at the end, not closed).
Esito Salva_Bmp(const Immagine& im, std::FILE* f);
Esito Salva_Png(const Immagine& im, std::FILE* f, bool risoluzione = false);
Esito Salva_Jpeg(const Immagine& im, std::FILE* f, const Opzioni& o);
// With `accoda` the temporary file already holds a copy of the existing
// TIFF file and the image is added as a further directory, at its end,
// linked after the last directory of the chain (from the header, when the
// header links none).
Esito Salva_Tiff(const Immagine& im, const std::string& percorso, const Opzioni& o, int compressione,
                 bool accoda);

// A file libtiff writes a page into through the caller's own reads and
// writes (a descriptor held, never a name): offsets as libtiff asks, and the
// size the file has for libtiff, where an added page begins.
class Uscita_Tiff {
 public:
  virtual ~Uscita_Tiff() = default;
  // Up to n bytes at `off`: the count.
  virtual size_t Leggi(uint64_t off, void* buf, size_t n) = 0;
  // All n bytes at `off`, or false (libtiff then fails).
  virtual bool Scrivi(uint64_t off, const void* buf, size_t n) = 0;
  virtual uint64_t Dimensione() = 0;
};
// The image as a further directory of the TIFF file `uscita` holds (with
// `accoda`; libtiff links it from the header when the header links none),
// or as the only one of a new file, little-endian.
Esito Salva_Tiff(const Immagine& im, Uscita_Tiff& uscita, const Opzioni& o, int compressione, bool accoda);

// dpi of a pixels-per-metre value: the value written as dpi x 39.3 by the
// page save gives its dpi back exactly; any other is converted with
// 0.0254 m per inch.
int Dpi_Da_Ppm(uint32_t ppm);

// The whole file into memory, refused past the memory cap.
Esito Leggi_File(const std::string& percorso, std::string& dati);

}  // namespace qod::img
