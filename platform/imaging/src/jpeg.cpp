// JPEG files through libjpeg(-turbo): grey, colour and CMYK in; JFIF grey or
// colour out, with quality, optimised coding, smoothing and the density.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "qod/risorse_c.h"
#include "formati.h"
#include "interno.h"

namespace qod::img {

namespace {

struct Errore_Jpeg {
  jpeg_error_mgr base;
  jmp_buf salto;
  char messaggio[JMSG_LENGTH_MAX];
  bool troncato;
  bool rifiutato;  // by the user of the stream, in messaggio
};

void Jpeg_Esci(j_common_ptr c) {
  auto* e = reinterpret_cast<Errore_Jpeg*>(c->err);
  (*c->err->format_message)(c, e->messaggio);
  std::longjmp(e->salto, 1);
}
void Jpeg_Messaggio(j_common_ptr) {}

// Warnings are quiet, but a file that ends before its image does is noted:
// the decoder would fill the rest with grey.
void Jpeg_Avviso(j_common_ptr c, int livello) {
  if (livello < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<Errore_Jpeg*>(c->err)->troncato = true;
}

// Progressive files can hold any number of scans; past a sane count the
// file is refused rather than decoded for ever.
void Jpeg_Progresso(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > 500) {
    std::snprintf(reinterpret_cast<Errore_Jpeg*>(c->err)->messaggio, JMSG_LENGTH_MAX, "too many scans");
    std::longjmp(reinterpret_cast<Errore_Jpeg*>(c->err)->salto, 1);
  }
}

// libjpeg's source: the stream read in order through a buffer, the data it
// passes over (markers nothing here uses) skipped without being read.
struct Sorgente_Jpeg {
  jpeg_source_mgr base;
  Lettura_In_Ordine* in;
};

void Jpeg_Inizia(j_decompress_ptr) {}
void Jpeg_Termina(j_decompress_ptr) {}

boolean Jpeg_Riempi(j_decompress_ptr ci) {
  auto* s = reinterpret_cast<Sorgente_Jpeg*>(ci->src);
  const uint8_t* p = nullptr;
  const size_t k = s->in->Prossimi(&p);
  if (k == 0) {
    // The end of the data: an end marker, as libjpeg's own sources give.
    static const JOCTET kFine[2] = {0xFF, JPEG_EOI};
    WARNMS(ci, JWRN_JPEG_EOF);
    s->base.next_input_byte = kFine;
    s->base.bytes_in_buffer = 2;
    return TRUE;
  }
  s->in->Usa(k);
  s->base.next_input_byte = p;
  s->base.bytes_in_buffer = k;
  return TRUE;
}

void Jpeg_Salta(j_decompress_ptr ci, long n) {
  auto* s = reinterpret_cast<Sorgente_Jpeg*>(ci->src);
  if (n <= 0) return;
  const size_t qui = std::min(static_cast<size_t>(n), s->base.bytes_in_buffer);
  s->base.next_input_byte += qui;
  s->base.bytes_in_buffer -= qui;
  s->in->Salta(static_cast<uint64_t>(n) - qui);
}

// Whether the user of the stream takes it as its header tells; its reason
// in the error's message when not (no object of the caller's lives across
// the jump back).
bool Testa_Presa(Uso_Jpeg& uso, jpeg_decompress_struct& ci, Errore_Jpeg& err) {
  const Esito e = uso.Testa(ci);
  if (e) return true;
  std::snprintf(err.messaggio, JMSG_LENGTH_MAX, "%s", e.motivo.c_str());
  err.rifiutato = true;
  return false;
}

}  // namespace

Esito Decodifica_Jpeg(const Ingresso& ingresso, uint64_t da, uint64_t a, const std::vector<uint8_t>& tavole,
                      Conto_Memoria& conto, Uso_Jpeg& uso) {
  jpeg_decompress_struct ci{};
  Errore_Jpeg err{};
  jpeg_progress_mgr progresso{};
  ci.err = jpeg_std_error(&err.base);
  err.base.error_exit = Jpeg_Esci;
  err.base.output_message = Jpeg_Messaggio;
  err.base.emit_message = Jpeg_Avviso;
  err.messaggio[0] = 0;
  Lettura_In_Ordine in(ingresso, da, a);
  Sorgente_Jpeg sorgente{};
  Alla_Uscita distruggi([&ci] { jpeg_destroy_decompress(&ci); });
  if (setjmp(err.salto)) {
    if (err.rifiutato) return Esito::Errore(err.messaggio);
    if (conto.Oltre() || err.base.msg_code == JERR_NO_BACKING_STORE || err.base.msg_code == JERR_OUT_OF_MEMORY) {
      conto.Nota_Oltre();
      return Esito::Errore("image too large");
    }
    return Esito::Errore(err.messaggio);
  }
  jpeg_create_decompress(&ci);
  progresso.progress_monitor = Jpeg_Progresso;
  ci.progress = &progresso;
  if (!tavole.empty()) {
    jpeg_mem_src(&ci, tavole.data(), static_cast<unsigned long>(tavole.size()));
    if (jpeg_read_header(&ci, FALSE) != JPEG_HEADER_TABLES_ONLY) {
      std::snprintf(err.messaggio, JMSG_LENGTH_MAX, "bad JPEG tables");
      std::longjmp(err.salto, 1);
    }
  }
  sorgente.in = &in;
  sorgente.base.init_source = Jpeg_Inizia;
  sorgente.base.fill_input_buffer = Jpeg_Riempi;
  sorgente.base.skip_input_data = Jpeg_Salta;
  sorgente.base.resync_to_restart = jpeg_resync_to_restart;
  sorgente.base.term_source = Jpeg_Termina;
  ci.src = &sorgente.base;
  jpeg_read_header(&ci, TRUE);
  if (!Testa_Presa(uso, ci, err)) std::longjmp(err.salto, 1);
  // What the load has left, and no more, for libjpeg (0 would be no bound).
  ci.mem->max_memory_to_use = static_cast<long>(std::clamp<uint64_t>(conto.Resto(), 1, LONG_MAX));
  jpeg_start_decompress(&ci);
  // One row, in libjpeg's memory of the image (gone with it).
  const JSAMPARRAY riga = (*ci.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&ci), JPOOL_IMAGE,
                                                  ci.output_width * static_cast<JDIMENSION>(ci.output_components), 1);
  while (ci.output_scanline < ci.output_height) {
    const int y = static_cast<int>(ci.output_scanline);
    if (jpeg_read_scanlines(&ci, riga, 1) != 1 || err.troncato) break;
    uso.Riga(y, riga[0]);
  }
  if (!err.troncato) jpeg_finish_decompress(&ci);
  if (err.troncato) return Esito::Errore("the file ends before the image");
  return Esito::Bene();
}

namespace {

// A JPEG file made into an image: grey as 8 bits, colour and CMYK as 24.
struct Immagine_Jpeg : Uso_Jpeg {
  Immagine& out;
  Conto_Memoria& conto;
  bool cmyk = false, adobe = false;
  int dx = 0, dy = 0;
  Immagine_Jpeg(Immagine& o, Conto_Memoria& c) : out(o), conto(c) {}

  Esito Testa(jpeg_decompress_struct& ci) override {
    if (ci.image_width < 1 || ci.image_height < 1 || ci.image_width > static_cast<JDIMENSION>(Lato_Massimo) ||
        ci.image_height > static_cast<JDIMENSION>(Lato_Massimo))
      return Esito::Errore("bad image size");
    int bit;
    if (ci.num_components == 1) {
      ci.out_color_space = JCS_GRAYSCALE;
      bit = 8;
    } else if (ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK) {
      ci.out_color_space = JCS_CMYK;
      cmyk = true;
      bit = 24;
    } else {
      ci.out_color_space = JCS_RGB;
      bit = 24;
    }
    adobe = ci.saw_Adobe_marker;
    if (ci.saw_JFIF_marker) {
      if (ci.density_unit == 1) { dx = ci.X_density; dy = ci.Y_density; }
      else if (ci.density_unit == 2) { dx = (ci.X_density * 254 + 50) / 100; dy = (ci.Y_density * 254 + 50) / 100; }
    }
    const int w = static_cast<int>(ci.image_width), h = static_cast<int>(ci.image_height);
    if (!conto.Prendi(Byte_Necessari(w, h, bit)) || !Accesso_Interno::Alloca(out, w, h, bit))
      return Esito::Errore("image too large");
    return Esito::Bene();
  }

  void Riga(int y, const uint8_t* r) override {
    if (y >= out.Altezza()) return;
    uint8_t* o = out.Riga(y);
    if (!cmyk) {
      std::memcpy(o, r, out.Byte_Riga());
      return;
    }
    // Adobe files store the inks inverted.
    for (int x = 0; x < out.Larghezza(); ++x) {
      int c = r[4 * x], m = r[4 * x + 1], yy = r[4 * x + 2], k = r[4 * x + 3];
      if (!adobe) { c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k; }
      o[3 * x] = static_cast<uint8_t>(c * k / 255);
      o[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
      o[3 * x + 2] = static_cast<uint8_t>(yy * k / 255);
    }
  }
};

}  // namespace

Esito Carica_Jpeg(const Ingresso& in, Immagine& out) {
  Conto_Memoria conto;
  Immagine_Jpeg uso(out, conto);
  Esito e = Decodifica_Jpeg(in, 0, UINT64_MAX, {}, conto, uso);
  if (!e) {
    out.Svuota();
    e.motivo = "JPEG: " + e.motivo;
    return e;
  }
  out.Imposta_Dpi(uso.dx, uso.dy);
  return Esito::Bene();
}

Esito Salva_Jpeg(const Immagine& im, const std::string& percorso, const Opzioni& o) {
  const bool grigio = im.Bit() <= 8 && im.Tavolozza_Grigia();
  File_C f(percorso.c_str(), "wb");
  if (!f) return Esito::Errore("JPEG: cannot write");
  jpeg_compress_struct ci{};
  Errore_Jpeg err{};
  ci.err = jpeg_std_error(&err.base);
  err.base.error_exit = Jpeg_Esci;
  err.base.output_message = Jpeg_Messaggio;
  std::vector<uint8_t> riga;
  Alla_Uscita distruggi([&ci] { jpeg_destroy_compress(&ci); });
  if (setjmp(err.salto)) {
    return Esito::Errore(std::string("JPEG: ") + err.messaggio);
  }
  jpeg_create_compress(&ci);
  jpeg_stdio_dest(&ci, f.get());
  ci.image_width = static_cast<JDIMENSION>(im.Larghezza());
  ci.image_height = static_cast<JDIMENSION>(im.Altezza());
  ci.input_components = grigio ? 1 : 3;
  ci.in_color_space = grigio ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, o.qualita, TRUE);
  ci.optimize_coding = o.ottimizza ? TRUE : FALSE;
  ci.smoothing_factor = o.attenuazione;
  ci.write_JFIF_header = TRUE;
  if (im.Dpi_X() > 0 && im.Dpi_Y() > 0 && im.Dpi_X() <= 65535 && im.Dpi_Y() <= 65535) {
    ci.density_unit = 1;
    ci.X_density = static_cast<UINT16>(im.Dpi_X());
    ci.Y_density = static_cast<UINT16>(im.Dpi_Y());
  } else {
    ci.density_unit = 0;
    ci.X_density = 1;
    ci.Y_density = 1;
  }
  jpeg_start_compress(&ci, TRUE);
  riga.resize(static_cast<size_t>(im.Larghezza()) * (grigio ? 1 : 3));
  const auto& tav = im.Tavolozza();
  while (ci.next_scanline < ci.image_height) {
    const int y = static_cast<int>(ci.next_scanline);
    const uint8_t* s = im.Riga(y);
    JSAMPROW r;
    if (im.Bit() == 24) {
      r = const_cast<JSAMPROW>(s);
    } else {
      for (int x = 0; x < im.Larghezza(); ++x) {
        if (im.Bit() == 32) {
          std::memcpy(&riga[3 * x], s + 4 * x, 3);
        } else {
          const Colore c = tav[Leggi_Valore(s, x, im.Bit())];
          if (grigio) riga[x] = c.r;
          else { riga[3 * x] = c.r; riga[3 * x + 1] = c.g; riga[3 * x + 2] = c.b; }
        }
      }
      r = riga.data();
    }
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  if (!f.Chiudi()) return Esito::Errore("JPEG: write error");
  return Esito::Bene();
}

}  // namespace qod::img
