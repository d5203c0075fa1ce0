// Decoded images as PDF image objects: the rows of the raster layer's model
// compressed into one Flate stream as they are written, so that beside the
// image only a row and the compressor's state are held.
#include <zlib.h>

#include <vector>

#include "oggetto_immagine.h"
#include "qod/pdf/immagini.h"

namespace qod::pdf {
namespace {

constexpr size_t kUscita = 1 << 18;

// A channel composited on white, by alpha and value: (c a + 255 (255 - a))
// / 255, rounded; row a of the table for alpha a.
const uint8_t* Su_Bianco() {
  static const std::vector<uint8_t> t = [] {
    std::vector<uint8_t> r(256 * 256);
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) r[a * 256 + c] = static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
    return r;
  }();
  return t.data();
}

// The stream's data: the rows given one at a time, deflated into a block
// that goes to the document whenever it is full; the stop request is asked
// as they go.
class Flusso_Flate {
 public:
  explicit Flusso_Flate(Documento_Pdf& d) : d_(d), uscita_(kUscita) {
    if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) throw Errore_PDF("zlib: deflateInit failed");
  }
  ~Flusso_Flate() { deflateEnd(&z_); }
  Flusso_Flate(const Flusso_Flate&) = delete;
  Flusso_Flate& operator=(const Flusso_Flate&) = delete;

  void Aggiungi(const uint8_t* dati, size_t n) {
    Fermo(static_cast<int64_t>(n));
    Comprimi(dati, n, Z_NO_FLUSH);
  }
  // Ends the data; the bytes written.
  uint64_t Chiudi() {
    Comprimi(nullptr, 0, Z_FINISH);
    return scritti_;
  }

 private:
  void Comprimi(const uint8_t* dati, size_t n, int modo) {
    z_.next_in = const_cast<Bytef*>(dati);
    z_.avail_in = static_cast<uInt>(n);
    for (;;) {
      z_.next_out = uscita_.data();
      z_.avail_out = static_cast<uInt>(uscita_.size());
      const int esito = deflate(&z_, modo);
      if (esito == Z_STREAM_ERROR) throw Errore_PDF("zlib: deflate failed");
      const size_t fatti = uscita_.size() - z_.avail_out;
      d_.Byte(uscita_.data(), fatti);
      scritti_ += fatti;
      Fermo(static_cast<int64_t>(fatti));
      if (modo == Z_FINISH ? esito == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out > 0) return;
    }
  }

  Documento_Pdf& d_;
  z_stream z_{};
  std::vector<uint8_t> uscita_;
  uint64_t scritti_ = 0;
};

}  // namespace

int32_t Scrivi_Immagine(Documento_Pdf& d, std::string_view nome, const img::Immagine& im, std::string* motivo) {
  const uint32_t w = static_cast<uint32_t>(im.Larghezza()), h = static_cast<uint32_t>(im.Altezza());
  const int bit = im.Bit();
  if (w == 0 || h == 0) {
    if (motivo) *motivo = "empty image";
    return 0;
  }
  // Palette images keep their depth and their rows: grey (black and white
  // and the grey ramps) as grey levels, other palettes indexed over their
  // colours; 24 bits as RGB, 32 bits composited on white as RGB.
  const bool tavolozza = bit <= 8;
  const uint64_t byte_riga = tavolozza ? im.Byte_Riga() : uint64_t(w) * 3;
  if (byte_riga * h > kMassimoDecodificato) {
    if (motivo) *motivo = "decoded image too large";
    return 0;
  }
  std::string spazio = "/DeviceRGB";
  if (tavolozza && im.Tavolozza_Grigia())
    spazio = "/DeviceGray";
  else if (tavolozza) {
    std::string voci;
    for (const img::Colore& c : im.Tavolozza())
      voci += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    spazio = "[/Indexed /DeviceRGB " + std::to_string(im.Tavolozza().size() - 1) + " <" + Esadecimale(voci) + ">]";
  }

  const int32_t n = Immagine_Inizia(d, nome, w, h);
  // The length is known once the data is written: it follows the image as
  // an object of its own.
  const int32_t lunghezza = n + 1;
  d.Riserva(lunghezza);
  d.Riga("/Filter /FlateDecode");
  d.Riga("/BitsPerComponent " + std::to_string(tavolozza ? bit : 8));
  d.Riga("/ColorSpace  " + spazio);
  Flusso_Inizia(d, std::to_string(lunghezza) + " 0 R");
  Flusso_Flate flusso(d);
  std::vector<uint8_t> riga(bit == 32 ? byte_riga : 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = im.Riga(static_cast<int>(y));
    if (bit != 32) {
      flusso.Aggiungi(s, byte_riga);
      continue;
    }
    const uint8_t* tabella = Su_Bianco();
    uint8_t* p = riga.data();
    for (const uint8_t* fine = s + 4 * size_t(w); s < fine; s += 4, p += 3) {
      const uint8_t* su_bianco = tabella + 256 * s[3];
      p[0] = su_bianco[s[0]];
      p[1] = su_bianco[s[1]];
      p[2] = su_bianco[s[2]];
    }
    flusso.Aggiungi(riga.data(), riga.size());
  }
  const uint64_t scritti = flusso.Chiudi();
  Flusso_Chiudi(d);
  d.Inizia_Oggetto(lunghezza);
  d.Riga(std::to_string(scritti));
  d.Fine_Oggetto();
  return n;
}

}  // namespace qod::pdf
