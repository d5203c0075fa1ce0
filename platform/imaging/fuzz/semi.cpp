// Writes the test samples as seed files for the fuzz targets:
// <folder>/bmp, tiff, png and jpeg; and files of the shapes that once took
// a load past its memory bound, made small enough for the fuzzers' inputs
// (a few megabytes) but still claiming images near the limit.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "campioni.h"
#include "forme.h"
#include "qod/console.h"

int main(int argc, char** argv) {
  const qod::Uso_Strumento uso{"qod_imaging_semi",
                               "usage: qod_imaging_semi FOLDER\n"
                               "  writes the test samples into FOLDER/bmp, tiff, png and jpeg\n",
                               {}};
  std::vector<qod::Voce_Comando> voci;
  if (const auto fine = qod::Uso_Controlla(uso, argc, argv, &voci)) return *fine;
  if (voci.size() != 1) return qod::Uso_Rifiuta(uso, "one FOLDER");
  namespace fs = std::filesystem;
  using qod::img::Formato;
  for (const auto& c : qod::img::prova::Campioni()) {
    const char* sotto = c.formato == Formato::BMP    ? "bmp"
                        : c.formato == Formato::TIFF ? "tiff"
                        : c.formato == Formato::PNG  ? "png"
                                                     : "jpeg";
    const fs::path d = fs::path(voci[0].valori[0]) / sotto;
    fs::create_directories(d);
    qod::img::prova::Scrivi_Byte(d / c.nome, c.dati);
  }
  namespace p = qod::img::prova;
  const fs::path d = voci[0].valori[0];
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  int e = 0;
  e |= p::Png_Con_Pezzo(d / "png" / "splt_4MiB", "sPLT", 4 * kMiB);
  e |= p::Png_Con_Pezzo(d / "png" / "exif_4MiB", "eXIf", 4 * kMiB, {'M', 'M', 0, 42});
  e |= p::Png_Con_Testi(d / "png" / "ztxt_6_da_256MiB", 6, 256 * kMiB);
  e |= p::Png_Memorizzato(d / "png" / "idat_da_un_byte", 100, 100, 1);
  e |= p::Png_Memorizzato(d / "png" / "memorizzato", 1000, 1000, 65536);
  e |= p::Bmp_Grande(d / "bmp" / "grande", 1000, 1000);
  e |= p::Jpeg_Progressivo_Finto(d / "jpeg" / "progressivo_9200_dopo_commenti", 9200, 9200, kMiB);
  e |= p::Jpeg_Dopo_Commenti(d / "jpeg" / "base_dopo_commenti", 2000, 2000, false, kMiB);
  e |= p::Jpeg_Dopo_Commenti(d / "jpeg" / "progressivo", 2000, 2000, true, 0);
  e |= p::Tiff_Jpeg_Progressivo(d / "tiff" / "jpeg_progressivo", 2000, 2000);
  e |= p::Scrivi_Rado(d / "tiff" / "pixarlog_11500",
                      p::Striscia_Compressa(11500, 11500, 1, 32909, p::Zlib_Di_Zeri(uint64_t{11500} * 11500 * 2)));
  for (uint16_t k : {50001, 34887, 34925, 50000, 34661})
    e |= p::Scrivi_Rado(d / "tiff" / ("codice_" + std::to_string(k)),
                        p::Striscia_Compressa(9000, 9000, 3, k, std::vector<uint8_t>(40, 1)));
  e |= p::Scrivi_Rado(d / "tiff" / "molte_strisce", p::Molte_Strisce(50000, 11));
  // Deflate data of empty blocks, old-style JPEG data, small JPEG tiles, a
  // JPEG strip without its end, the tags an image is made of behind others.
  e |= p::Tiff_Deflate_Tasselli_Su_Blocchi_Vuoti(d / "tiff" / "tasselli_su_blocchi_vuoti", 4096, 256);
  e |= p::Tiff_Deflate_Dopo_Blocchi_Vuoti(d / "tiff" / "striscia_dopo_blocchi_vuoti", 256, 256, 100000);
  e |= p::Png_Dopo_Blocchi_Vuoti(d / "png" / "dopo_blocchi_vuoti", 8, 100000);
  e |= p::Tiff_Ojpeg(d / "tiff" / "ojpeg", 64, 64, p::Jpeg_Grigio(64, 64, 1));
  e |= p::Tiff_Ojpeg(d / "tiff" / "ojpeg_dopo_segni", 8, 8, p::Jpeg_Con_Segni_Vuoti(p::Jpeg_Grigio(8, 8), 100000));
  e |= p::Tiff_Jpeg_In_Tasselli(d / "tiff" / "jpeg_in_tasselli_di_16", 512, 16, true);
  e |= p::Tiff_Jpeg_Senza_Fine(d / "tiff" / "jpeg_senza_fine");
  e |= p::Tiff_Lab_Con_Tag(d / "tiff" / "lab_dopo_tag", true);
  e |= p::Tiff_Con_Tag_Privati(d / "tiff" / "tag_privati", 2000);
  for (uint16_t k : {1, 2, 3, 4, 5, 7, 8, 32766, 32773, 32809, 32909, 32946, 34661, 34676, 34677, 34887, 34925, 50000, 50001})
    (void)p::Tiff_Compresso(d / "tiff" / ("compressione_" + std::to_string(k)), k, 300, 200);
  return e ? 1 : 0;
}
