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
#include <memory>
#include <string>
#include <vector>

#include "qod/arresto.h"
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
  // A warning that says the data is damaged (its text in `avviso`).
  bool guasto;
  char avviso[JMSG_LENGTH_MAX];
  // The work of the load, counted by the progress monitor while the scans
  // of a multi-scan stream are read in (`assorbe`), the last scan seen.
  Conto_Lavoro* lavoro;
  bool assorbe;
  int scansione;
};

void Jpeg_Esci(j_common_ptr c) {
  auto* e = reinterpret_cast<Errore_Jpeg*>(c->err);
  (*c->err->format_message)(c, e->messaggio);
  std::longjmp(e->salto, 1);
}
void Jpeg_Messaggio(j_common_ptr) {}

// A warning that data is missing or damaged is noted (the decoder would
// fill what it lacks with grey, or leave blocks unmade): the stream is
// refused with its text. A file that ends before its image does is told
// apart. Warnings that change no pixel (an unknown JFIF revision or Adobe
// transform, bytes of no use before a marker once the data before it was
// all read) pass.
void Jpeg_Avviso(j_common_ptr c, int livello) {
  if (livello >= 0) return;
  auto* e = reinterpret_cast<Errore_Jpeg*>(c->err);
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF: e->troncato = true; break;
    case JWRN_HIT_MARKER: case JWRN_MUST_RESYNC: case JWRN_HUFF_BAD_CODE: case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
      if (!e->guasto) {
        e->guasto = true;
        (*c->err->format_message)(c, e->avviso);
      }
      break;
    default: break;
  }
}

// Ends the decode from inside libjpeg: the load has passed its bound of
// work or seen a stop request (the caller tells which).
[[noreturn]] void Lavoro_Finito(Errore_Jpeg* e) {
  std::snprintf(e->messaggio, JMSG_LENGTH_MAX, "load ended");
  std::longjmp(e->salto, 1);
}

// Progressive and multi-scan streams are read in whole before any row is
// made: each scan counts its start and, an iMCU row at a time, the blocks
// it walks, and asks the stop request. Past a sane count of scans the file
// is refused rather than decoded for ever.
void Jpeg_Progresso(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  auto* e = reinterpret_cast<Errore_Jpeg*>(c->err);
  if (d->input_scan_number > 500) {
    std::snprintf(e->messaggio, JMSG_LENGTH_MAX, "too many scans");
    std::longjmp(e->salto, 1);
  }
  if (!e->assorbe) return;
  uint64_t n = 0;
  if (d->input_scan_number != e->scansione) {
    e->scansione = d->input_scan_number;
    n += kLavoro_Scansione;
  }
  if (d->comps_in_scan >= 1) {
    const uint64_t righe = d->comps_in_scan == 1 && d->cur_comp_info[0] ? d->cur_comp_info[0]->v_samp_factor : 1;
    n += uint64_t{d->MCUs_per_row} * static_cast<uint64_t>(std::max(d->blocks_in_MCU, 0)) * righe * kLavoro_Blocco;
  }
  if (!e->lavoro->Fai(n)) Lavoro_Finito(e);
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

// The next byte of the stream (the source never suspends: at its end it
// gives an end marker).
uint8_t Jpeg_Byte(j_decompress_ptr ci) {
  jpeg_source_mgr* s = ci->src;
  if (s->bytes_in_buffer == 0) (*s->fill_input_buffer)(ci);
  --s->bytes_in_buffer;
  return *s->next_input_byte++;
}

// Comment and application markers: each counts as a marker passed over and
// is skipped unread, but for what an APP0 (JFIF) and an APP14 (Adobe)
// marker say of the image, read as libjpeg reads them.
boolean Jpeg_Segno(j_decompress_ptr ci) {
  auto* e = reinterpret_cast<Errore_Jpeg*>(ci->err);
  if (!e->lavoro->Fai(kLavoro_Segno)) Lavoro_Finito(e);
  const int segno = ci->unread_marker;
  long lunghezza = Jpeg_Byte(ci) << 8;
  lunghezza += Jpeg_Byte(ci);
  lunghezza -= 2;
  if (lunghezza < 0) ERREXIT(ci, JERR_BAD_LENGTH);
  uint8_t d[14] = {};
  const long guardati = segno == JPEG_APP0 ? std::min<long>(lunghezza, 14)
                        : segno == JPEG_APP0 + 14 ? std::min<long>(lunghezza, 12)
                                                    : 0;
  for (long i = 0; i < guardati; ++i) d[i] = Jpeg_Byte(ci);
  if (segno == JPEG_APP0 && guardati >= 14 && std::memcmp(d, "JFIF", 5) == 0) {
    ci->saw_JFIF_marker = TRUE;
    ci->JFIF_major_version = d[5];
    ci->JFIF_minor_version = d[6];
    ci->density_unit = d[7];
    ci->X_density = static_cast<UINT16>((d[8] << 8) + d[9]);
    ci->Y_density = static_cast<UINT16>((d[10] << 8) + d[11]);
  } else if (segno == JPEG_APP0 + 14 && guardati >= 12 && std::memcmp(d, "Adobe", 5) == 0) {
    ci->saw_Adobe_marker = TRUE;
    ci->Adobe_transform = d[11];
  }
  if (lunghezza > guardati) (*ci->src->skip_input_data)(ci, lunghezza - guardati);
  return TRUE;
}

}  // namespace

// The decompressor and what it keeps from stream to stream.
struct Decodificatore_Jpeg::Stato {
  jpeg_decompress_struct ci{};
  Errore_Jpeg err{};
  jpeg_progress_mgr progresso{};
  Sorgente_Jpeg sorgente{};
  bool creato = false;
  // The tables of the image, as read once, given again to each stream.
  bool quant[NUM_QUANT_TBLS] = {}, dc[NUM_HUFF_TBLS] = {}, ac[NUM_HUFF_TBLS] = {};
  JQUANT_TBL quant_t[NUM_QUANT_TBLS] = {};
  JHUFF_TBL dc_t[NUM_HUFF_TBLS] = {}, ac_t[NUM_HUFF_TBLS] = {};
  Conto_Memoria& conto;
  Conto_Lavoro& lavoro;

  Stato(Conto_Memoria& c, Conto_Lavoro& l) : conto(c), lavoro(l) {}
  ~Stato() {
    if (creato) jpeg_destroy_decompress(&ci);
  }

  // Made once, inside the caller's jump point.
  void Crea() {
    if (creato) return;
    jpeg_create_decompress(&ci);
    creato = true;
    progresso.progress_monitor = Jpeg_Progresso;
    ci.progress = &progresso;
    jpeg_set_marker_processor(&ci, JPEG_COM, Jpeg_Segno);
    for (int k = 0; k < 16; ++k) jpeg_set_marker_processor(&ci, JPEG_APP0 + k, Jpeg_Segno);
    sorgente.base.init_source = Jpeg_Inizia;
    sorgente.base.fill_input_buffer = Jpeg_Riempi;
    sorgente.base.skip_input_data = Jpeg_Salta;
    sorgente.base.resync_to_restart = jpeg_resync_to_restart;
    sorgente.base.term_source = Jpeg_Termina;
  }

  // Reads from `in`, from its start.
  void Da(Lettura_In_Ordine& in) {
    sorgente.in = &in;
    sorgente.base.next_input_byte = nullptr;
    sorgente.base.bytes_in_buffer = 0;
    ci.src = &sorgente.base;
  }

  void Nuovo_Flusso() {
    err.messaggio[0] = err.avviso[0] = 0;
    err.troncato = err.rifiutato = err.guasto = false;
    err.assorbe = false;
    err.scansione = 0;
    err.lavoro = &lavoro;
  }

  Esito Errore() {
    if (err.rifiutato) return Esito::Errore(err.messaggio);
    if (lavoro.Finito()) return Esito::Errore("load ended");
    if (conto.Oltre() || err.base.msg_code == JERR_NO_BACKING_STORE || err.base.msg_code == JERR_OUT_OF_MEMORY) {
      conto.Nota_Oltre();
      return Esito::Errore("image too large");
    }
    return Esito::Errore(err.messaggio);
  }
};

uint32_t Uso_Jpeg::Righe(const jpeg_decompress_struct& ci) { return ci.output_height; }

Decodificatore_Jpeg::Decodificatore_Jpeg(Conto_Memoria& conto, Conto_Lavoro& lavoro)
    : s_(std::make_unique<Stato>(conto, lavoro)) {
  s_->ci.err = jpeg_std_error(&s_->err.base);
  s_->err.base.error_exit = Jpeg_Esci;
  s_->err.base.output_message = Jpeg_Messaggio;
  s_->err.base.emit_message = Jpeg_Avviso;
  s_->err.lavoro = &lavoro;
}

Decodificatore_Jpeg::~Decodificatore_Jpeg() = default;

Esito Decodificatore_Jpeg::Tavole(const std::vector<uint8_t>& tavole) {
  Stato& st = *s_;
  const Ingresso dati(tavole.data(), tavole.size());
  Lettura_In_Ordine in(dati);
  st.Nuovo_Flusso();
  if (setjmp(st.err.salto)) {
    if (st.creato) jpeg_abort_decompress(&st.ci);
    return st.Errore();
  }
  st.Crea();
  st.Da(in);
  if (!st.lavoro.Fai(kLavoro_Decodificatore)) Lavoro_Finito(&st.err);
  if (jpeg_read_header(&st.ci, FALSE) != JPEG_HEADER_TABLES_ONLY || st.err.troncato) {
    std::snprintf(st.err.messaggio, JMSG_LENGTH_MAX, "bad JPEG tables");
    std::longjmp(st.err.salto, 1);
  }
  for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    if ((st.quant[i] = st.ci.quant_tbl_ptrs[i] != nullptr)) st.quant_t[i] = *st.ci.quant_tbl_ptrs[i];
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if ((st.dc[i] = st.ci.dc_huff_tbl_ptrs[i] != nullptr)) st.dc_t[i] = *st.ci.dc_huff_tbl_ptrs[i];
    if ((st.ac[i] = st.ci.ac_huff_tbl_ptrs[i] != nullptr)) st.ac_t[i] = *st.ci.ac_huff_tbl_ptrs[i];
  }
  return Esito::Bene();
}

Esito Decodificatore_Jpeg::Decodifica(const Ingresso& ingresso, uint64_t da, uint64_t a, Uso_Jpeg& uso) {
  Stato& st = *s_;
  jpeg_decompress_struct& ci = st.ci;
  Lettura_In_Ordine in(ingresso, da, a);
  st.Nuovo_Flusso();
  if (setjmp(st.err.salto)) {
    if (st.creato) jpeg_abort_decompress(&ci);
    return st.Errore();
  }
  st.Crea();
  // The tables of the image, whatever a stream before this one defined.
  for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    if (st.quant[i]) {
      if (!ci.quant_tbl_ptrs[i]) ci.quant_tbl_ptrs[i] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&ci));
      *ci.quant_tbl_ptrs[i] = st.quant_t[i];
    }
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if (st.dc[i]) {
      if (!ci.dc_huff_tbl_ptrs[i]) ci.dc_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&ci));
      *ci.dc_huff_tbl_ptrs[i] = st.dc_t[i];
    }
    if (st.ac[i]) {
      if (!ci.ac_huff_tbl_ptrs[i]) ci.ac_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&ci));
      *ci.ac_huff_tbl_ptrs[i] = st.ac_t[i];
    }
  }
  st.Da(in);
  if (!st.lavoro.Fai(kLavoro_Decodificatore)) Lavoro_Finito(&st.err);
  jpeg_read_header(&ci, TRUE);
  // Its reason in the error's message when the user of the stream refuses
  // it (no object with a destructor lives across the jump back).
  {
    const Esito e = uso.Testa(ci);
    if (!e) {
      std::snprintf(st.err.messaggio, JMSG_LENGTH_MAX, "%s", e.motivo.c_str());
      st.err.rifiutato = true;
    }
  }
  if (st.err.rifiutato) std::longjmp(st.err.salto, 1);
  // What the load has left, and no more, for libjpeg (0 would be no bound).
  ci.mem->max_memory_to_use = static_cast<long>(std::clamp<uint64_t>(st.conto.Resto(), 1, LONG_MAX));
  st.err.assorbe = true;
  jpeg_start_decompress(&ci);
  st.err.assorbe = false;
  // One row, in libjpeg's memory of the image (gone with it).
  const uint64_t byte_riga = uint64_t{ci.output_width} * static_cast<uint64_t>(ci.output_components);
  const JSAMPARRAY riga = (*ci.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&ci), JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(byte_riga), 1);
  // Only the rows wanted are decoded.
  const JDIMENSION righe = std::min<JDIMENSION>(uso.Righe(ci), ci.output_height);
  // A stream of one scan is decoded as it is read: if its data ends before
  // its end marker, each row decoded whole is whole (the Huffman decoder
  // warns of any coded bit it lacks), and only the marker is missing. The
  // arithmetic decoder makes what it lacks of zeros and says nothing: its
  // data ending is a cut. The scans of a stream of several are all read
  // before any row: its data ending there may leave scans out.
  const bool solo_il_segno = !jpeg_has_multiple_scans(&ci) && !ci.arith_code;
  auto manca = [&] { return st.err.guasto || (st.err.troncato && !solo_il_segno); };
  while (ci.output_scanline < righe) {
    const int y = static_cast<int>(ci.output_scanline);
    if (jpeg_read_scanlines(&ci, riga, 1) != 1 || manca()) break;
    if (!st.lavoro.Fai(byte_riga)) Lavoro_Finito(&st.err);
    uso.Riga(y, riga[0]);
  }
  if (manca() || ci.output_scanline < righe) {
    jpeg_abort_decompress(&ci);
    if (st.err.troncato) return Esito::Errore("the file ends before the image");
    if (st.err.guasto) return Esito::Errore(st.err.avviso);
    return Esito::Errore("cannot decode");
  }
  // The rest of the stream: to its end when the whole image was wanted (a
  // warning there counts too), else not read.
  if (righe == ci.output_height) jpeg_finish_decompress(&ci);
  else jpeg_abort_decompress(&ci);
  if (st.err.guasto) return Esito::Errore(st.err.avviso);
  if (st.err.troncato && !solo_il_segno) return Esito::Errore("the file ends before the image");
  return Esito::Bene();
}

namespace {

// A JPEG file made into an image: grey as 8 bits, colour and CMYK as 24.
struct Immagine_Jpeg : Uso_Jpeg {
  Immagine& out;
  Conto_Memoria& conto;
  Conto_Lavoro& lavoro;
  bool cmyk = false, adobe = false;
  int dx = 0, dy = 0;
  Immagine_Jpeg(Immagine& o, Conto_Memoria& c, Conto_Lavoro& l) : out(o), conto(c), lavoro(l) {}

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
    // The image as decoded: its samples, each row as libjpeg gives it.
    lavoro.Misura(uint64_t{ci.image_width} * ci.image_height * static_cast<uint64_t>(cmyk ? 4 : bit / 8));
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
  Conto_Lavoro lavoro;
  Immagine_Jpeg uso(out, conto, lavoro);
  Esito e = Decodificatore_Jpeg(conto, lavoro).Decodifica(in, 0, UINT64_MAX, uso);
  if (!e) {
    out.Svuota();
    if (lavoro.Finito()) return lavoro.Rifiuto("JPEG");
    e.motivo = "JPEG: " + e.motivo;
    return e;
  }
  out.Imposta_Dpi(uso.dx, uso.dy);
  return Esito::Bene();
}

namespace {

// The compressor's progress, a row of the image at a time and, with
// optimised coding, a row of blocks at a time in the pass that codes them
// at the end: a stop request seen there ends the file (the caller removes
// it).
void Jpeg_Progresso_Scrittura(j_common_ptr c) {
  const auto* ci = reinterpret_cast<j_compress_ptr>(c);
  const int64_t limite = std::max<int64_t>(c->progress->pass_limit, 1);
  const int64_t lavoro = int64_t{ci->image_width} * ci->input_components * ci->image_height / limite;
  if (!Arresto_Visto(lavoro)) return;
  auto* e = reinterpret_cast<Errore_Jpeg*>(c->err);
  std::snprintf(e->messaggio, JMSG_LENGTH_MAX, "stopped");
  std::longjmp(e->salto, 1);
}

}  // namespace

Esito Salva_Jpeg(const Immagine& im, std::FILE* f, const Opzioni& o) {
  const bool grigio = im.Bit() <= 8 && im.Tavolozza_Grigia();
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
  jpeg_progress_mgr progresso{};
  progresso.progress_monitor = Jpeg_Progresso_Scrittura;
  ci.progress = &progresso;
  jpeg_stdio_dest(&ci, f);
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
  if (std::fflush(f) != 0 || std::ferror(f)) return Esito::Errore("JPEG: write error");
  return Esito::Bene();
}

Esito Salva_Jpeg(const Immagine& im, const std::string& percorso, const Opzioni& o) {
  File_C f(percorso.c_str(), "wb");
  if (!f) return Esito::Errore("JPEG: cannot write");
  Esito e = Salva_Jpeg(im, f.get(), o);
  if (!f.Chiudi() && e) e = Esito::Errore("JPEG: write error");
  return e;
}

}  // namespace qod::img
