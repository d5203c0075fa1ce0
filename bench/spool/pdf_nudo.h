// The bare PDF of the spool benchmarks, written without the program's code:
// the CCITT G4 data of a page image's one strip as it stands, and a PDF of
// A4 pages each drawing such data over the whole page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qod::bench {

// One page of a bare PDF: the CCITT G4 data of its page image as it stands.
struct Pagina_G4 {
  std::string dati;
  uint32_t larghezza = 0, altezza = 0;
};

// The one strip of a G4 TIFF file, as it stands.
bool Leggi_Striscia(const std::string& file, Pagina_G4& p);

// A PDF of A4 pages, each drawing its page image over the whole page (an
// image XObject of the G4 data, filter CCITTFaxDecode with K -1) and its
// number at the bottom right. Built in memory, written in one go.
bool Scrivi_Pdf(const std::string& file, const std::vector<Pagina_G4>& pagine);

}  // namespace qod::bench
