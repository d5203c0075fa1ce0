// Page images as PDF image objects. The compressed data of a PNG or TIFF
// file goes into the PDF as it stands wherever a PDF filter decodes it to
// exactly the image: single-strip CCITT G3/G4 (with the right K, bit sense
// and bit order), uncompressed strips, single-strip LZW, and non-interlaced
// PNG of up to 8 bits per sample without alpha, each within the
// decoded-page bound. Anything else the raster layer decodes and the writer
// stores again as one Flate stream. Every
// length, offset and count is checked against the file before the image
// object is begun, so a bad file adds nothing to the document.
//
// Each image object is a dictionary with /Name /<nome>; the writers give
// its object number, or 0 when they wrote nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qod/imaging/immagine.h"
#include "qod/pdf/documento.h"

namespace qod::pdf {

// The most a decoded page may take in memory: the image, the rows it is
// written through and the compressed output together. The data a file
// gives as it stands goes into a PDF only for an image within it too.
inline constexpr uint64_t kMassimoDecodificato = uint64_t(512) << 20;

// The image as one Flate stream, compressed row by row as it is written
// (beside the image, a row and the compressor's state are held; the length
// follows the image as an object of its own): black and white and grey
// palettes as grey levels at their own depth, other palettes indexed over
// their colours, 24 bits as RGB, 32 bits composited on white as RGB. 0,
// with the reason in `motivo` when given, for an empty image or one whose
// rows pass the decoded-page bound.
int32_t Scrivi_Immagine(Documento_Pdf& d, std::string_view nome, const img::Immagine& im,
                        std::string* motivo = nullptr);

// The first image of a PNG or TIFF file, its data as it stands where it
// can go so, else decoded by the image layer (within its memory limit) and
// written by Scrivi_Immagine. 0, with the reason in `motivo` when given,
// when the file holds no image the writer can use; a file that cannot be
// opened or read throws Errore_PDF.
//
// A PNG file is walked chunk by chunk, nothing of it kept but its header
// and palette: one of more chunks than the image loader takes
// (img::Pezzi_Png_Massimi), or of an image past the decoded-page bound, is
// refused before its data is read. Image data longer than any compression
// of its rows would make it (one flush a row allowed) is not copied: the
// image layer decodes it.
int32_t Scrivi_Png(Documento_Pdf& d, std::string_view nome, const std::filesystem::path& file,
                   std::string* motivo = nullptr);
int32_t Scrivi_Tiff(Documento_Pdf& d, std::string_view nome, const std::filesystem::path& file,
                    std::string* motivo = nullptr);

// The first image of a TIFF file whose data Scrivi_Tiff takes as it
// stands, as its directory describes it (nothing is decoded): the size and
// the resolution in dots per inch as the raster layer reads them (0 when
// the file gives none).
struct Tiff_Diretto {
  uint32_t larghezza = 0, altezza = 0;
  int dpi_x = 0, dpi_y = 0;
};
// Nothing when the file is not such a TIFF (or cannot be read).
std::optional<Tiff_Diretto> Tiff_Senza_Decodifica(const std::filesystem::path& file);

}  // namespace qod::pdf
