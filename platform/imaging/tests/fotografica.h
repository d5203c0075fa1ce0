// A photo-like picture for the tests that time the writing of large pages:
// smooth colour gradients under a fine grain, so that the writers' codecs
// work on it as on a photograph (neither a flat page nor random bytes).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "qod/imaging/immagine.h"

namespace qod::img::prova {

// w x h at 24 bits (or 1 bit: the same picture dithered by its grain), the
// same pixels for the same size and seed.
inline Immagine Fotografica(int w, int h, int bit = 24, uint32_t seme = 1) {
  Immagine im;
  if (!im.Crea(w, h, bit)) return im;
  auto onde = [](int n, double periodo, double fase) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int>(60 * std::sin(i / periodo + fase));
    return v;
  };
  const std::vector<int> rx = onde(w, 173.0, 0.3), gx = onde(w, 311.0, 1.7), bx = onde(w, 97.0, 2.9);
  const std::vector<int> ry = onde(h, 229.0, 0.9), gy = onde(h, 131.0, 2.2), by = onde(h, 401.0, 0.1);
  uint32_t s = seme * 2654435761u + 1;
  auto grana = [&s] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<int>(s & 15) - 8;
  };
  auto canale = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < h; ++y) {
    uint8_t* p = im.Riga(y);
    const size_t yy = static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      const size_t xx = static_cast<size_t>(x);
      const int r = 128 + rx[xx] + ry[yy] + grana(), g = 120 + gx[xx] + gy[yy] + grana(),
                b = 110 + bx[xx] + by[yy] + grana();
      if (bit == 24) {
        p[3 * xx] = canale(r);
        p[3 * xx + 1] = canale(g);
        p[3 * xx + 2] = canale(b);
      } else if ((299 * r + 587 * g + 114 * b) / 1000 + 8 * grana() >= 128) {
        p[xx >> 3] = static_cast<uint8_t>(p[xx >> 3] | (0x80u >> (xx & 7)));
      } else {
        p[xx >> 3] = static_cast<uint8_t>(p[xx >> 3] & ~(0x80u >> (xx & 7)));
      }
    }
  }
  return im;
}

}  // namespace qod::img::prova
