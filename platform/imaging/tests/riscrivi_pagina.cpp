// Turns one page of an image file a quarter and writes it back into the
// file as the viewer does (img::Riscrivi_Pagina): for the tests that run it
// as another user, two at once, or kill it on the way.
//   imaging_riscrivi_pagina FILE PAGE COMPRESSION OPTIONS
// Prints "ok", or the reason the page was not saved. Exit status 0 saved,
// 1 not saved, 2 the page could not be read, 3 wrong arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"

int main(int argc, char** argv) {
  using namespace qod::img;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FILE PAGE COMPRESSION OPTIONS\n", argv[0]);
    return 3;
  }
  const std::string file = argv[1];
  const int pagina = std::atoi(argv[2]);
  Immagine im;
  Esito e = Carica(file, im, pagina);
  if (!e || !im.Ruota(27000, Nero)) {
    std::printf("%s\n", e ? "cannot turn the page" : e.motivo.c_str());
    return 2;
  }
  // Options as the viewer writes them, lines joined by CR ("|" here).
  std::string opzioni = argv[4];
  for (char& c : opzioni)
    if (c == '|') c = '\r';
  e = Riscrivi_Pagina(im, file, pagina, {std::atoi(argv[3]), false, opzioni});
  std::printf("%s\n", e ? "ok" : e.motivo.c_str());
  return e ? 0 : 1;
}
