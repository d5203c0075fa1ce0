// Replacing one page of a multi-page TIFF file (the viewer's write-back of a
// turned page). The file is copied as it stands, the new page is added at
// its end, and the directory chain is linked through the new page in the
// place of the old one: every other page keeps its directory, its tags and
// its data byte for byte where they lie, whatever they hold, and neither
// libtiff nor this code reads them. The file keeps its byte order and its
// form (classic or big TIFF). The page replaced stays in the file as bytes
// no directory links: the file grows by the new page at each save.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formati.h"
#include "interno.h"
#include "qod/imaging/file.h"
#include "qod/risorse_c.h"

namespace qod::img {

namespace fs = std::filesystem;

namespace {

std::string Errno() { return std::strerror(errno); }

bool Scrivi_Fd(int fd, uint64_t off, const void* buf, size_t n) {
  size_t fatti = 0;
  while (fatti < n) {
    const ssize_t w = ::pwrite(fd, static_cast<const char*>(buf) + fatti, n - fatti, static_cast<off_t>(off + fatti));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    fatti += static_cast<size_t>(w);
  }
  return true;
}

// The temporary file of a page save, "<file>.~tmp" beside the file, locked
// (flock) while the save lasts and removed unless it took the file's name.
// One left by a save that was cut short (no process holds its lock) is taken
// over and emptied, so it goes with this save; one a running save holds
// makes this save fail.
class Temporaneo {
 public:
  Temporaneo() = default;
  ~Temporaneo() {
    if (fd_ < 0) return;
    if (!rinominato_) ::unlink(nome_.c_str());
    ::close(fd_);
  }
  Temporaneo(const Temporaneo&) = delete;
  Temporaneo& operator=(const Temporaneo&) = delete;

  Esito Prendi(const std::string& destinazione) {
    nome_ = destinazione + ".~tmp";
    // The name can go, or pass to another file, between the open and the
    // lock (a save ending renames its own): then it is opened again.
    for (int tentativo = 0; tentativo < 100; ++tentativo) {
      const int fd = ::open(nome_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) return Esito::Errore("cannot create " + nome_ + ": " + Errno());
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool occupato = errno == EWOULDBLOCK;
        const std::string motivo = Errno();
        ::close(fd);
        if (occupato) return Esito::Errore("another save of the file is running (" + nome_ + " is in use)");
        return Esito::Errore("cannot lock " + nome_ + ": " + motivo);
      }
      struct stat a {}, b {};
      if (::fstat(fd, &a) == 0 && ::lstat(nome_.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        fd_ = fd;
        if (!S_ISREG(a.st_mode)) return Esito::Errore("not a regular file: " + nome_);
        if (::ftruncate(fd, 0) != 0) return Esito::Errore("cannot empty " + nome_ + ": " + Errno());
        return Esito::Bene();
      }
      ::close(fd);
    }
    return Esito::Errore("cannot create " + nome_);
  }

  int Fd() const { return fd_; }
  const std::string& Nome() const { return nome_; }

  // Flushed to the disk, then put in the place of `destinazione`; the
  // folder is flushed after. The lock is held until it is done.
  Esito Rinomina(const std::string& destinazione) {
    if (::fsync(fd_) != 0) return Esito::Errore(destinazione + ": cannot flush " + nome_ + ": " + Errno());
    // Rinomina_Su removes the temporary file itself when the rename fails.
    rinominato_ = true;
    if (Esito e = Rinomina_Su(nome_, destinazione); !e) return e;
    const fs::path cartella = fs::path(destinazione).parent_path();
    const int d = ::open(cartella.empty() ? "." : cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      // A file system that cannot flush a folder has nothing more to do.
      (void)::fsync(d);
      ::close(d);
    }
    return Esito::Bene();
  }

 private:
  std::string nome_;
  int fd_ = -1;
  bool rinominato_ = false;
};

// Copies the n bytes of `da` into `a` (empty) at the same places: by the
// kernel (copy_file_range) where it can, else a megabyte at a time through
// memory. A hole of `da` stays a hole. Fails when `da` holds fewer bytes.
Esito Copia_Contenuto(int da, int a, uint64_t n) {
  constexpr size_t kPezzo = size_t{1} << 20;
  bool kernel = true;
  std::vector<uint8_t> buf;
  auto copia = [&](uint64_t inizio, uint64_t fine) -> Esito {
    while (inizio < fine) {
      if (kernel) {
        loff_t i = static_cast<loff_t>(inizio), o = static_cast<loff_t>(inizio);
        const ssize_t r = ::copy_file_range(da, &i, a, &o, static_cast<size_t>(std::min<uint64_t>(fine - inizio, 1u << 30)), 0);
        if (r > 0) {
          inizio += static_cast<uint64_t>(r);
          continue;
        }
        if (r == 0) return Esito::Errore("the file grew shorter while it was copied");
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
          return Esito::Errore("cannot copy the file: " + Errno());
        kernel = false;
      }
      const size_t q = static_cast<size_t>(std::min<uint64_t>(fine - inizio, kPezzo));
      buf.resize(q);
      if (Leggi_Fd(da, inizio, buf.data(), q) != q) return Esito::Errore("cannot read the file");
      if (!Scrivi_Fd(a, inizio, buf.data(), q)) return Esito::Errore("cannot copy the file: " + Errno());
      inizio += q;
    }
    return Esito::Bene();
  };
  for (uint64_t pos = 0; pos < n;) {
    uint64_t inizio = pos, fine = n;
    const off_t dati = ::lseek(da, static_cast<off_t>(pos), SEEK_DATA);
    if (dati < 0 && errno == ENXIO) break;  // a hole up to the end
    if (dati >= 0) {
      // Where the file system tells none, it is all data.
      const off_t buco = ::lseek(da, dati, SEEK_HOLE);
      inizio = std::min<uint64_t>(static_cast<uint64_t>(dati), n);
      fine = buco < 0 ? n : std::clamp<uint64_t>(static_cast<uint64_t>(buco), inizio, n);
      if (fine == inizio) fine = n;
    }
    if (Esito e = copia(inizio, fine); !e) return e;
    pos = fine;
  }
  if (::ftruncate(a, static_cast<off_t>(n)) != 0) return Esito::Errore("cannot copy the file: " + Errno());
  return Esito::Bene();
}

// Numbers of the file's byte order, as the file stores them.
bool Leggi_Numero(int fd, uint64_t off, int n, bool le, uint64_t& v) {
  uint8_t b[8];
  if (Leggi_Fd(fd, off, b, static_cast<size_t>(n)) != static_cast<size_t>(n)) return false;
  v = Numero_Tiff(le, b, n);
  return true;
}

bool Scrivi_Numero(int fd, uint64_t off, uint64_t v, int n, bool le) {
  uint8_t b[8];
  for (int i = 0; i < n; ++i) b[le ? i : n - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
  return Scrivi_Fd(fd, off, b, static_cast<size_t>(n));
}

// Where the link to the next directory of the directory at `dir` lies.
bool Link_Di(int fd, const Catena& c, uint64_t dir, uint64_t& dove) {
  const Misure_Tiff m(c.grande);
  uint64_t voci = 0;
  if (!Leggi_Numero(fd, dir, m.conto, c.le, voci) || voci > (UINT64_MAX - dir) / static_cast<uint64_t>(m.voce) - 1)
    return false;
  dove = dir + static_cast<uint64_t>(m.conto) + voci * static_cast<uint64_t>(m.voce);
  return true;
}

}  // namespace

Esito Sostituisci_Pagina_Tiff(const Immagine& immagine, const fs::path& percorso, int indice,
                              const Parametri_Salvataggio& p) {
  if (immagine.Vuota()) return Esito::Errore("no image to save");
  const std::string destinazione = percorso.string();
  auto fallita = [&](const std::string& motivo) { return Esito::Errore(destinazione + ": " + motivo); };
  Temporaneo tmp;
  if (Esito e = tmp.Prendi(destinazione); !e) return fallita(e.motivo);
  const int f = ::open(destinazione.c_str(), O_RDONLY | O_CLOEXEC);
  if (f < 0) return Esito::Errore("cannot open " + destinazione + ": " + Errno());
  const Alla_Uscita chiudi([f] { ::close(f); });
  struct stat st {};
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) return Esito::Errore("not a regular file: " + destinazione);
  const uint64_t n = static_cast<uint64_t>(st.st_size);
  uint8_t testa[4] = {};
  if (Leggi_Fd(f, 0, testa, sizeof testa) != sizeof testa || Formato_Dati(testa, sizeof testa) != Formato::TIFF)
    return fallita("not a TIFF file");

  // The chain as the reader checks it: a damaged one is refused, the file
  // untouched.
  Catena c;
  {
    Sorgente_File s(n);
    s.Usa(f);
    if (Esito e = Verifica_Catena(s, c); !e) return fallita(e.motivo);
  }
  if (indice < 1 || static_cast<uint64_t>(indice) > c.directory.size()) return fallita("no such image");
  const size_t k = static_cast<size_t>(indice - 1);
  const Misure_Tiff m(c.grande);
  // The new page links on to the page after the old one, and the page
  // before (or the header) to the new page.
  const uint64_t dopo_vecchia = k + 1 < c.directory.size() ? c.directory[k + 1] : 0;
  uint64_t link_prima = 0;
  if (k > 0 && !Link_Di(f, c, c.directory[k - 1], link_prima))
    return fallita("TIFF: cannot read the directory of image " + std::to_string(indice - 1));

  if (Esito e = Copia_Contenuto(f, tmp.Fd(), n); !e) return fallita(e.motivo);
  // The header of the copy links no directory: libtiff links the new page
  // from it, reading none of the others, and the chain is then linked
  // through the new page here.
  auto non_scritto = [&] { return fallita("cannot write " + tmp.Nome() + ": " + Errno()); };
  if (!Scrivi_Numero(tmp.Fd(), m.testa, 0, m.offset, c.le)) return non_scritto();
  if (Esito e = Salva_Tiff(immagine, tmp.Nome(), Leggi_Opzioni(p.opzioni), p.compressione, true); !e)
    return fallita(e.motivo);
  uint64_t nuova = 0, link_nuova = 0;
  if (!Leggi_Numero(tmp.Fd(), m.testa, m.offset, c.le, nuova) || nuova < n ||
      !Link_Di(tmp.Fd(), c, nuova, link_nuova))
    return fallita("TIFF: the new page cannot be read back");
  if (!Scrivi_Numero(tmp.Fd(), link_nuova, dopo_vecchia, m.offset, c.le) ||
      (k > 0 && (!Scrivi_Numero(tmp.Fd(), m.testa, c.directory[0], m.offset, c.le) ||
                 !Scrivi_Numero(tmp.Fd(), link_prima, nuova, m.offset, c.le))))
    return non_scritto();

  // The file written read back as the reader reads it: the same chain, the
  // new page in the place of the old one.
  {
    struct stat sd {};
    if (::fstat(tmp.Fd(), &sd) != 0) return fallita("cannot read " + tmp.Nome() + " back");
    Sorgente_File s(static_cast<uint64_t>(sd.st_size));
    s.Usa(tmp.Fd());
    Catena d;
    std::vector<uint64_t> attese = c.directory;
    attese[k] = nuova;
    if (!Verifica_Catena(s, d) || d.directory != attese || d.le != c.le || d.grande != c.grande)
      return fallita("the rewritten file cannot be read back");
  }
  return tmp.Rinomina(destinazione);
}

}  // namespace qod::img
