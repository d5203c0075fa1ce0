// Helpers shared by the parts of the imaging layer; not for callers.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"

namespace qod::img {

// Direct access to an image's fields for the loaders and the operations.
struct Accesso_Interno {
  // Allocates w x h at `bit` with every byte 0 and the given palette (the
  // default palette of the depth when empty). False past the limits.
  static bool Alloca(Immagine& im, int w, int h, int bit, std::vector<Colore> tavolozza = {});
  // The same in the memory `im` already holds when it is large enough and
  // not more than twice what is needed (every byte 0 all the same): for an
  // image made again and again, page after page.
  static bool Alloca_Riusando(Immagine& im, int w, int h, int bit, std::vector<Colore> tavolozza = {});
  // Whether the memory of `im` is used again for `byte` bytes.
  static bool Riusabile(const Immagine& im, size_t byte);
  // Size, depth, row step and palette (the default one of the depth when
  // empty); no resolution.
  static void Imposta_Forma(Immagine& im, int w, int h, int bit, size_t passo, std::vector<Colore> tavolozza);
  static std::vector<uint8_t>& Dati(Immagine& im) { return im.dati_; }
  static std::vector<Colore>& Tavolozza(Immagine& im) { return im.tavolozza_; }
  // Keeps the darker entry of a 1-bit palette at 0 (flipping the bits).
  static void Normalizza_1bit(Immagine& im);
};

// Bytes needed for w x h at `bit` (stride rounded to 8 bytes, plus spare
// bytes at the end), or 0 when the size is not allowed.
size_t Byte_Necessari(int64_t w, int64_t h, int bit, size_t* passo = nullptr);

std::vector<Colore> Tavolozza_Predefinita(int bit);

// Raw pixel values inside one row.
inline uint32_t Leggi_Valore(const uint8_t* riga, int64_t x, int bit) {
  switch (bit) {
    case 1: return (riga[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (riga[x >> 1] & 0x0Fu) : (riga[x >> 1] >> 4);
    case 8: return riga[x];
    case 24: {
      const uint8_t* p = riga + x * 3;
      return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    default: {
      const uint8_t* p = riga + x * 4;
      return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
  }
}

inline void Scrivi_Valore(uint8_t* riga, int64_t x, int bit, uint32_t v) {
  switch (bit) {
    case 1: {
      uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
      if (v & 1) riga[x >> 3] |= m; else riga[x >> 3] &= static_cast<uint8_t>(~m);
      break;
    }
    case 4: {
      uint8_t& b = riga[x >> 1];
      if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
      else b = static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
      break;
    }
    case 8: riga[x] = static_cast<uint8_t>(v); break;
    case 24: {
      uint8_t* p = riga + x * 3;
      p[0] = static_cast<uint8_t>(v >> 16); p[1] = static_cast<uint8_t>(v >> 8); p[2] = static_cast<uint8_t>(v);
      break;
    }
    default: {
      uint8_t* p = riga + x * 4;
      p[0] = static_cast<uint8_t>(v >> 24); p[1] = static_cast<uint8_t>(v >> 16);
      p[2] = static_cast<uint8_t>(v >> 8); p[3] = static_cast<uint8_t>(v);
      break;
    }
  }
}

// The colour of a raw value at a depth with a palette.
inline Colore Colore_Valore(uint32_t v, int bit, const std::vector<Colore>& tav) {
  if (bit <= 8) return v < tav.size() ? tav[v] : Nero;
  if (bit == 24) return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8)};
}

// Maps colours to the raw values of one target depth and palette: 1 bit by
// the luminance threshold, grey ramps by luminance, other palettes to the
// nearest entry (remembered), colour depths directly.
class Mappa_Colore {
 public:
  Mappa_Colore(int bit, const std::vector<Colore>& tavolozza);
  uint32_t operator()(Colore c);

 private:
  int bit_;
  const std::vector<Colore>& tav_;
  bool rampa_ = false;
  std::vector<uint32_t> memo_chiave_;
  std::vector<uint32_t> memo_valore_;
};

bool Rampa_Grigia(int bit, const std::vector<Colore>& tav);

// The format a file's extension names (.TIF, .TIFF, .BMP, .JPG, .JPEG, .PNG,
// in any case).
Formato Formato_Da_Estensione(const std::filesystem::path& p);

// Temporary name in the folder of `destinazione` for a file being written;
// the file is created empty (so the name is reserved). Empty on failure.
std::string Nome_Temporaneo(const std::string& destinazione);

// Salva, with `completa` run on the finished temporary file before it takes
// its name: its failure fails the save and the file goes, as the writer's
// own would. With `risoluzione_png` a PNG file gets the image's resolution
// from its writer.
Esito Salva_Completando(const Immagine& immagine, const std::filesystem::path& percorso,
                        const Parametri_Salvataggio& p, const std::function<Esito(const std::string& tmp)>& completa,
                        bool risoluzione_png = false);

// The file a page save writes, open for reading and writing (through a
// symlink, its target) and locked (flock on its own descriptor) until the
// object goes: a second save of the same file, by any name, fails while one
// runs.
class File_Bloccato {
 public:
  File_Bloccato() = default;
  ~File_Bloccato();
  File_Bloccato(const File_Bloccato&) = delete;
  File_Bloccato& operator=(const File_Bloccato&) = delete;
  // Fails with "cannot open NAME: ...", "not a regular file: NAME" or
  // "NAME: another save of the file is running".
  Esito Apri(const std::string& nome);
  int Fd() const { return fd_; }
  const struct stat& Stato() const { return st_; }

 private:
  int fd_ = -1;
  struct stat st_ {};
};

// Replaces image `indice` of the TIFF file `file` holds (named `nome` in
// the messages), as Sostituisci_Pagina_Tiff does.
Esito Sostituisci_Pagina_In(const File_Bloccato& file, const std::string& nome, const Immagine& immagine, int indice,
                            const Parametri_Salvataggio& p);

// Renames the finished temporary file onto the target (which keeps its
// permissions); the temporary file is removed when that fails.
Esito Rinomina_Su(const std::string& tmp, const std::string& destinazione);

}  // namespace qod::img
