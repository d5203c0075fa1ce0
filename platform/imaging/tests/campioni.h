// Sample image files for the tests and the fuzz corpus, written directly with
// libtiff, libpng and libjpeg (and BMP bytes by hand), not through the layer
// under test, each with the pixels a reader must find in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"
#include "qod/prova/strumenti.h"

namespace qod::img::prova {

struct Campione {
  std::string nome;
  Formato formato = Formato::Sconosciuto;
  std::vector<uint8_t> dati;
  int larghezza = 0, altezza = 0;
  int bit = 0;                  // depth the loader must give
  std::vector<Colore> pixel;    // expected colours, row by row (image 1)
  int tolleranza = 0;           // per channel (lossy files)
  int immagini = 1;
  int dpi_x = 0, dpi_y = 0;
};

// Every sample: BMP, TIFF, PNG and JPEG variants.
const std::vector<Campione>& Campioni();
const Campione& Campione_Di(const std::string& nome);

// Test patterns: an asymmetric 1-bit pattern and a colour gradient.
bool Motivo_Bit(int x, int y);
Colore Motivo_Colore(int x, int y);

std::vector<uint8_t> Leggi_Byte(const std::filesystem::path& p);
void Scrivi_Byte(const std::filesystem::path& p, const std::vector<uint8_t>& dati);

// Output of a command (stdout and stderr), and its exit status.
int Esegui(const std::string& comando, std::string* uscita);

// An 8 x 8 8-bit page followed by another, in a file of 101 MB whose first
// page carries `tag` private tags of 100 MB each, all on one region of
// zeros (a sparse file).
void Scrivi_Tiff_Tag_Enormi(const std::filesystem::path& f, int tag);

// A digest of a file, read a piece at a time.
uint64_t Impronta(const std::filesystem::path& f);

// The process's resident memory in kB: "VmRSS:" now, "VmHWM:" its peak.
long Memoria_Kb(const char* campo);
// Sets the peak back to what is resident now (writing 5 to
// /proc/self/clear_refs, since Linux 4.0); false where that cannot be done,
// so that no peak can be measured from here on.
bool Azzera_Picco();

// What a piece of work took, from the making of the object to Fine(): the
// process's peak over what was resident before it, and its time.
class Misura_Lavoro {
 public:
  struct Esito {
    bool picco;       // false: the peak could not be reset, kb_oltre means nothing
    long kb_prima;    // resident before
    long kb_oltre;    // the peak over that
    double utente;    // the processor's time in the program's own code
    double processore;  // the same with the kernel's work for it
    double orologio;  // the time on the clock
  };
  Misura_Lavoro();
  Esito Fine() const;

 private:
  bool picco_;
  long prima_;
  double utente_, processore_;
  std::chrono::steady_clock::time_point t0_;
};

// A guard against a load that hangs, not a bound of its work (the count of
// work is: Fuori_Lavoro): ten times `quieto`, the seconds the load takes
// on a quiet machine, of the processor's time in the loader's own code,
// twenty times with the kernel's (the page cache and fresh pages vary
// tenfold with the machine's other work), sixty on the clock. Under the
// sanitizers, in the unoptimised build they run in, five times as much.
// "" within it, else what went over.
std::string Fuori_Tempo(const Misura_Lavoro::Esito& m, double quieto = 1);

// The counted work of a load against its bound (a figure the machine's
// speed does not change): a load that loaded stayed within its bound, and
// none went on past it by more than the most it counted at once. "" when
// it holds, else what went over.
std::string Fuori_Lavoro(const Lavoro_Caricamento& l, bool caricata);

}  // namespace qod::img::prova
