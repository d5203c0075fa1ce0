// libFuzzer target of one image loader, chosen at build time (QOD_FUZZ_BMP,
// QOD_FUZZ_TIFF, QOD_FUZZ_PNG, QOD_FUZZ_JPEG). A TIFF input is also loaded at
// its second and third image and counted. The loaders keep the layer's own
// memory limit (256 MiB), and each input's loads are measured: a peak of
// resident memory past that limit and 16 MB (with what AddressSanitizer adds
// beside what is allocated, an eighth, and its quarantine) aborts, so a load
// past its bound is a finding whatever the fuzzer itself holds by then (its
// corpus of inputs of megabytes grows through a run). So does a load whose
// counted work went past its bound (a load that loaded past it, or went on
// working past it by more than the most it counted at once): the work of a
// load is bounded by its count, not only by the fuzzer's time-out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conto.h"
#include "formati.h"
#include "qod/imaging/file.h"

using namespace qod::img;

// Freed memory AddressSanitizer keeps aside counts in the process's
// resident memory: 16 MB of it, not its usual 256 MB.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace {

long Memoria_Kb(const char* campo) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char riga[256];
  long v = -1;
  while (std::fgets(riga, sizeof riga, f))
    if (std::strncmp(riga, campo, std::strlen(campo)) == 0) v = std::atol(riga + std::strlen(campo));
  std::fclose(f);
  return v;
}

// Resets the process's resident peak to what it holds now; false where the
// kernel does not let it (the peak then goes unmeasured).
bool Azzera_Picco() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

long Margine_Kb() {
  const long limite = static_cast<long>(Limite_Memoria() / 1024);
#if defined(QOD_IMG_ASAN)
  return limite + limite / 8 + 32 * 1024;
#else
  return limite + 16 * 1024;
#endif
}

// The counted work of the load that just ended against its bound.
void Verifica_Lavoro(uint64_t prima, bool caricata) {
  const Lavoro_Caricamento l = Ultimo_Lavoro();
  if (l.caricamenti == prima) return;
  if ((caricata && l.fatto > l.limite) || l.fatto > l.limite + l.passo_massimo) {
    std::fprintf(stderr, "a load counted %llu units of work, past its bound of %llu (largest step %llu)%s\n",
                 static_cast<unsigned long long>(l.fatto), static_cast<unsigned long long>(l.limite),
                 static_cast<unsigned long long>(l.passo_massimo), caricata ? " and loaded" : "");
    std::abort();
  }
}

bool Riuscito(const Esito& e) { return e.ok; }
bool Riuscito(int) { return false; }

// Runs one load, measured: the image it replaces is let go first.
template <class Caricamento>
auto Misurato(Immagine& im, Caricamento carica) {
  im = Immagine();
  const bool picco = Azzera_Picco();
  const long prima = picco ? Memoria_Kb("VmRSS:") : -1;
  const uint64_t caricamenti = Ultimo_Lavoro().caricamenti;
  auto esito = carica();
  Verifica_Lavoro(caricamenti, Riuscito(esito));
  if (picco && prima >= 0) {
    const long oltre = Memoria_Kb("VmHWM:") - prima;
    if (oltre > Margine_Kb()) {
      std::fprintf(stderr, "a load took %ld kB, past its bound of %ld kB\n", oltre, Margine_Kb());
      std::abort();
    }
  }
  return esito;
}

void Carica(const uint8_t* dati, size_t n, Immagine& im);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
  Immagine im;
  Carica(dati, n, im);
  // A loaded image must be readable to the last byte of each row (images
  // of hundreds of megabytes are read at the ends of their rows: byte by
  // byte they would take seconds).
  volatile uint8_t somma = 0;
  for (int y = 0; y < im.Altezza() && im.Byte_Riga() > 0; ++y) {
    const uint8_t* r = im.Riga(y);
    somma = static_cast<uint8_t>(somma + r[0] + r[im.Byte_Riga() - 1]);
  }
  return 0;
}

namespace {

void Carica(const uint8_t* dati, size_t n, Immagine& im) {
#if defined(QOD_FUZZ_BMP)
  (void)Misurato(im, [&] { return Carica_Bmp(dati, n, im); });
#elif defined(QOD_FUZZ_TIFF)
  int immagini = 0;
  for (int k = 1; k <= 3; ++k) {
    if (!Misurato(im, [&] { return Carica_Tiff(dati, n, im, k, &immagini); }) && k == 1 && immagini == 0) break;
    if (k >= immagini) break;
  }
  Immagine vuota;
  (void)Misurato(vuota, [&] { return Conta_Tiff(dati, n); });
#elif defined(QOD_FUZZ_PNG)
  (void)Misurato(im, [&] { return Carica_Png(dati, n, im); });
#elif defined(QOD_FUZZ_JPEG)
  (void)Misurato(im, [&] { return Carica_Jpeg(dati, n, im); });
#else
#error "no loader chosen"
#endif
}

}  // namespace
