/*
 * Reads a page's CCITT G4 data raw from a TIFF and writes a PDF that embeds such data unchanged.
 * Leggi_Striscia fills a Pagina_G4 with the width, height and bytes of strip 0. Scrivi_Pdf builds
 * the whole PDF in one string, recording each object's byte offset as it is appended for the
 * cross-reference table, then writes the string to the file.
 */
#include "pdf_nudo.h"

#include <tiffio.h>

#include <cstdio>
#include <string_view>

namespace qod::bench {

// Only strip 0 is read, raw and undecoded; a size of zero or less leaves `dati` empty and returns
// false.
bool Leggi_Striscia(const std::string& file, Pagina_G4& p) {
  TIFF* t = TIFFOpen(file.c_str(), "r");
  if (!t) return false;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.larghezza);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.altezza);
  const tmsize_t n = TIFFRawStripSize(t, 0);
  p.dati.resize(n > 0 ? static_cast<size_t>(n) : 0);
  const bool ok = n > 0 && TIFFReadRawStrip(t, 0, p.dati.data(), n) == n;
  TIFFClose(t);
  return ok;
}

bool Scrivi_Pdf(const std::string& file, const std::vector<Pagina_G4>& pagine) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> posizioni;
  // An object's number is its place in `posizioni`, so the first object is 1 and the order of
  // calls fixes every number.
  auto oggetto = [&](const std::string& testo) {
    posizioni.push_back(pdf.size());
    pdf += std::to_string(posizioni.size()) + " 0 obj\n" + testo + "\nendobj\n";
  };
  auto flusso = [&](const std::string& dizionario, std::string_view dati) {
    posizioni.push_back(pdf.size());
    pdf += std::to_string(posizioni.size()) + " 0 obj\n<<" + dizionario + " /Length " + std::to_string(dati.size()) +
           ">>\nstream\n";
    pdf += dati;
    pdf += "\nendstream\nendobj\n";
  };
  // 1 the catalogue, 2 the page tree, 3 the font; then for each page its
  // page object, its content and its image.
  const size_t n = pagine.size();
  std::string figli;
  // Page i owns objects 4+3i (page), 5+3i (content) and 6+3i (image); for i = 1 that is 7, 8 and
  // 9, the order the loop creates them in.
  for (size_t i = 0; i < n; ++i) figli += std::to_string(4 + 3 * i) + " 0 R ";
  oggetto("<</Type /Catalog /Pages 2 0 R>>");
  oggetto("<</Type /Pages /Count " + std::to_string(n) + " /Kids [" + figli + "]>>");
  oggetto("<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>");
  for (size_t i = 0; i < n; ++i) {
    const Pagina_G4& p = pagine[i];
    oggetto(
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources <</Font <</F1 3 0 R>> "
        "/XObject <</Im1 " +
        std::to_string(6 + 3 * i) + " 0 R>>>> /Contents " + std::to_string(5 + 3 * i) + " 0 R>>");
    flusso("", "q 595.28 0 0 841.89 0 0 cm /Im1 Do Q BT /F1 9 Tf 552 28 Td (" + std::to_string(i + 1) + "/" +
                   std::to_string(n) + ") Tj ET");
    flusso(" /Type /XObject /Subtype /Image /Width " + std::to_string(p.larghezza) + " /Height " +
               std::to_string(p.altezza) +
               " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns " +
               std::to_string(p.larghezza) + " /Rows " + std::to_string(p.altezza) + ">>",
           p.dati);
  }
  const size_t xref = pdf.size();
  // One free entry for object 0, then one fixed-width offset line for each object in number order;
  // `/Size` also counts the free entry.
  pdf += "xref\n0 " + std::to_string(posizioni.size() + 1) + "\n0000000000 65535 f \n";
  char riga[32];
  for (size_t pos : posizioni) {
    std::snprintf(riga, sizeof riga, "%010zu 00000 n \n", pos);
    pdf += riga;
  }
  pdf += "trailer\n<</Size " + std::to_string(posizioni.size() + 1) + " /Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
  // The result of fclose is checked, so an error while flushing the data also returns false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace qod::bench
