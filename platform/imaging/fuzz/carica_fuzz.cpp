// libFuzzer target of one image loader, chosen at build time (QOD_FUZZ_BMP,
// QOD_FUZZ_TIFF, QOD_FUZZ_PNG, QOD_FUZZ_JPEG). A TIFF input is also loaded at
// its second and third image and counted. The loaders keep the layer's own
// memory limit (256 MiB): scripts/fuzz.sh runs them with an RSS limit of
// that and a margin, so that a load past its bound is a finding.
#include <cstddef>
#include <cstdint>

#include "formati.h"

using namespace qod::img;

// Freed memory AddressSanitizer keeps aside counts in the process's
// resident memory: 16 MB of it, not its usual 256 MB.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
  Immagine im;
#if defined(QOD_FUZZ_BMP)
  (void)Carica_Bmp(dati, n, im);
#elif defined(QOD_FUZZ_TIFF)
  int immagini = 0;
  for (int k = 1; k <= 3; ++k) {
    if (!Carica_Tiff(dati, n, im, k, &immagini) && k == 1 && immagini == 0) break;
    if (k >= immagini) break;
  }
  (void)Conta_Tiff(dati, n);
#elif defined(QOD_FUZZ_PNG)
  (void)Carica_Png(dati, n, im);
#elif defined(QOD_FUZZ_JPEG)
  (void)Carica_Jpeg(dati, n, im);
#else
#error "no loader chosen"
#endif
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
