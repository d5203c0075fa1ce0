// What every image object the core writes shares: the head of its
// dictionary (type, name, size), the dictionary's end with the length of the
// stream that follows, the stream's end, and the look at a stop request
// while its data is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qod/arresto.h"
#include "qod/pdf/documento.h"

namespace qod::pdf {

// Begins the image object `nome`, `larghezza` by `altezza` pixels, its
// dictionary open; its number.
inline int32_t Immagine_Inizia(Documento_Pdf& d, std::string_view nome, uint32_t larghezza, uint32_t altezza) {
  const int32_t n = d.Inizia_Oggetto();
  d.Riga("<<");
  d.Riga("/Type /XObject");
  d.Riga("/Subtype /Image");
  d.Riga("/Name /" + std::string(nome));
  d.Riga("/Width " + std::to_string(larghezza));
  d.Riga("/Height " + std::to_string(altezza));
  return n;
}

// Closes the dictionary with the length of the stream (a number, or a
// reference to the object that holds it), and the stream begins.
inline void Flusso_Inizia(Documento_Pdf& d, std::string_view lunghezza) {
  d.Riga("/Length " + std::string(lunghezza));
  d.Riga(">>");
  d.Riga("stream");
}
inline void Flusso_Inizia(Documento_Pdf& d, uint64_t lunghezza) { Flusso_Inizia(d, std::to_string(lunghezza)); }

// Bytes as a PDF hexadecimal string's digits (a palette's lookup table).
inline std::string Esadecimale(std::string_view dati) {
  static const char* k = "0123456789ABCDEF";
  std::string r;
  r.reserve(2 * dati.size());
  for (unsigned char c : dati) {
    r += k[c >> 4];
    r += k[c & 15];
  }
  return r;
}

// `lavoro` units of an image's work done (bytes of a file's data checked or
// copied, of rows written): a stop request seen there leaves half an
// object, and the document cannot be finished, as after a failed write.
inline void Fermo(int64_t lavoro) {
  if (Arresto_Visto(lavoro)) throw Errore_PDF("PDF: writing stopped");
}

// Ends the stream and its object.
inline void Flusso_Chiudi(Documento_Pdf& d) {
  d.Byte("\r", 1);
  d.Riga("endstream");
  d.Fine_Oggetto();
}

}  // namespace qod::pdf
