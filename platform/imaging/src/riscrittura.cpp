// Writing a turned page back into the file it was shown from. A TIFF file
// has the page replaced in the file itself (sostituzione.cpp). A file of
// one image of another format (BMP, JPEG, PNG) is written whole as a new
// file, which takes the file's name only once it is complete, flushed and
// given the file's owner, group, mode, ACL and extended attributes: a new
// file the saving user cannot give them makes the save fail, saying so,
// with the file as it was, and so does a file of several names (hard
// links), which a new file would part.
//
// Either way the save writes only through descriptors it holds: the file
// itself, opened once (through a symlink, its target; only once it is seen
// to be a regular file), and a file it creates. It opens, empties or
// removes no file it did not create; a name it uses for a moment is one no
// file held (the new file is nameless until it is linked to a name no file
// has, then renamed onto the file's own; on a file system that cannot make
// a nameless file it has that name from the start). A save stopped between
// the two leaves that name, which no later save removes, as it is no file
// it made.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

File_Bloccato::~File_Bloccato() {
  if (fd_ >= 0) ::close(fd_);
}

Esito File_Bloccato::Apri(const std::string& nome) {
  // What the name leads to, looked at without being opened (a device or a
  // FIFO is never opened, let alone for writing). Only a regular file is
  // then opened, through the process's own link to what was looked at, so
  // that it is the same file; where /proc is not there, by its name again
  // (O_NONBLOCK: a FIFO put there meanwhile does not hold the save), and it
  // must still be the file looked at.
  const int visto = ::open(nome.c_str(), O_PATH | O_CLOEXEC);
  if (visto < 0) return Esito::Errore("cannot open " + nome + ": " + Errno());
  struct stat st_visto {};
  const bool regolare = ::fstat(visto, &st_visto) == 0 && S_ISREG(st_visto.st_mode);
  if (regolare) {
    fd_ = ::open(("/proc/self/fd/" + std::to_string(visto)).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0 && errno == ENOENT) fd_ = ::open(nome.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  const int errore = errno;
  ::close(visto);
  if (!regolare) return Esito::Errore("not a regular file: " + nome);
  if (fd_ < 0) return Esito::Errore("cannot open " + nome + ": " + std::strerror(errore));
  if (::fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode) || st_.st_dev != st_visto.st_dev || st_.st_ino != st_visto.st_ino)
    return Esito::Errore("not a regular file: " + nome);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Esito::Errore(nome + ": another save of the file is running");
    return Esito::Errore(nome + ": cannot lock the file: " + Errno());
  }
  return Esito::Bene();
}

namespace {

// ---- The new file ---------------------------------------------------------------

// The names of a file's extended attributes (ACLs among them).
bool Nomi_Attributi(int fd, std::vector<std::string>& nomi) {
  nomi.clear();
  for (int tentativo = 0; tentativo < 8; ++tentativo) {
    const ssize_t n = ::flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    const ssize_t m = n ? ::flistxattr(fd, buf.data(), buf.size()) : 0;
    if (m < 0 && errno == ERANGE) continue;
    if (m < 0) return false;
    for (ssize_t i = 0; i < m;) {
      const std::string nome(buf.data() + i);
      if (!nome.empty()) nomi.push_back(nome);
      i += static_cast<ssize_t>(nome.size()) + 1;
    }
    return true;
  }
  return false;
}

bool Valore_Attributo(int fd, const std::string& nome, std::vector<char>& v) {
  for (int tentativo = 0; tentativo < 8; ++tentativo) {
    const ssize_t n = ::fgetxattr(fd, nome.c_str(), nullptr, 0);
    if (n < 0) return false;
    v.resize(static_cast<size_t>(n));
    const ssize_t m = n ? ::fgetxattr(fd, nome.c_str(), v.data(), v.size()) : 0;
    if (m < 0 && errno == ERANGE) continue;
    if (m < 0) return false;
    v.resize(static_cast<size_t>(m));
    return true;
  }
  return false;
}

// Attributes the kernel keeps of a file's content (its measure and the
// signature over it, for integrity checks): the new file has its own, for
// its own content, never the old file's, which no user may set anyway.
bool Del_Kernel(const std::string& nome) { return nome == "security.ima" || nome == "security.evm"; }

std::string Modo(mode_t m) {
  char b[16];
  std::snprintf(b, sizeof b, "%04o", static_cast<unsigned>(m & 07777));
  return b;
}

// Gives the new file what makes the old one what it is to its users: its
// owner and group, its extended attributes (ACLs among them), and no other,
// and its mode. An attribute the new file already holds with the old value
// (a security label the folder gave it) is left as it is; those the kernel
// keeps of the content (Del_Kernel) are neither copied nor removed.
Esito Dai_Identita(int vecchio, const struct stat& st, int nuovo) {
  if (::fchown(nuovo, st.st_uid, st.st_gid) != 0)
    return Esito::Errore("a new file cannot be given the file's owner and group (" + std::to_string(st.st_uid) + ":" +
                         std::to_string(st.st_gid) + "): " + Errno());
  std::vector<std::string> nomi, presenti;
  if (!Nomi_Attributi(vecchio, nomi)) return Esito::Errore("cannot read the file's extended attributes: " + Errno());
  if (!Nomi_Attributi(nuovo, presenti)) return Esito::Errore("cannot read the new file's extended attributes: " + Errno());
  // What the folder gave the new file of its own (a default ACL) goes.
  for (const std::string& p : presenti)
    if (!Del_Kernel(p) && std::find(nomi.begin(), nomi.end(), p) == nomi.end() && ::fremovexattr(nuovo, p.c_str()) != 0 &&
        errno != ENODATA)
      return Esito::Errore("a new file cannot be rid of the attribute " + p + " the file does not have: " + Errno());
  std::vector<char> v, gia;
  for (const std::string& nome : nomi) {
    if (Del_Kernel(nome)) continue;
    if (!Valore_Attributo(vecchio, nome, v)) {
      if (errno == ENODATA) continue;
      return Esito::Errore("cannot read the file's attribute " + nome + ": " + Errno());
    }
    if (Valore_Attributo(nuovo, nome, gia) && gia == v) continue;
    if (::fsetxattr(nuovo, nome.c_str(), v.data(), v.size(), 0) != 0)
      return Esito::Errore("a new file cannot be given the file's attribute " + nome + ": " + Errno());
  }
  if (::fchmod(nuovo, st.st_mode & 07777) != 0)
    return Esito::Errore("a new file cannot be given the file's mode " + Modo(st.st_mode) + ": " + Errno());
  struct stat dopo {};
  if (::fstat(nuovo, &dopo) != 0) return Esito::Errore("cannot read the new file back: " + Errno());
  if (dopo.st_uid != st.st_uid || dopo.st_gid != st.st_gid)
    return Esito::Errore("a new file cannot be given the file's owner and group (" + std::to_string(st.st_uid) + ":" +
                         std::to_string(st.st_gid) + ")");
  if ((dopo.st_mode & 07777) != (st.st_mode & 07777))
    return Esito::Errore("a new file cannot be given the file's mode " + Modo(st.st_mode) + " (it has " +
                         Modo(dopo.st_mode) + ")");
  return Esito::Bene();
}

// A TIFF file written through a descriptor from its start.
class Nuovo_Tiff : public Uscita_Tiff {
 public:
  explicit Nuovo_Tiff(int fd) : fd_(fd) {}
  size_t Leggi(uint64_t off, void* buf, size_t n) override {
    return off >= fine_ ? 0 : Leggi_Fd(fd_, off, buf, static_cast<size_t>(std::min<uint64_t>(n, fine_ - off)));
  }
  bool Scrivi(uint64_t off, const void* buf, size_t n) override {
    if (!Scrivi_Fd(fd_, off, buf, n)) {
      errore_ = errno;
      return false;
    }
    fine_ = std::max<uint64_t>(fine_, off + n);
    return true;
  }
  uint64_t Dimensione() override { return fine_; }
  int Errore() const { return errore_; }

 private:
  int fd_;
  uint64_t fine_ = 0;
  int errore_ = 0;
};

Esito Scrivi_Immagine(const Immagine& immagine, Formato formato, const Parametri_Salvataggio& p, int fd) {
  const Opzioni o = Leggi_Opzioni(p.opzioni);
  if (formato == Formato::TIFF) {
    Nuovo_Tiff t(fd);
    Esito e = Salva_Tiff(immagine, t, o, p.compressione, false);
    if (!e && t.Errore() != 0) e.motivo += ": " + std::string(std::strerror(t.Errore()));
    return e;
  }
  const int copia = ::dup(fd);
  if (copia < 0) return Esito::Errore("cannot write the new file: " + Errno());
  File_C f(::fdopen(copia, "wb"));
  if (!f) {
    ::close(copia);
    return Esito::Errore("cannot write the new file: " + Errno());
  }
  Esito e;
  errno = 0;
  switch (formato) {
    case Formato::BMP: e = Salva_Bmp(immagine, f.get()); break;
    case Formato::PNG: e = Salva_Png(immagine, f.get()); break;
    default: e = Salva_Jpeg(immagine, f.get(), o); break;
  }
  // What the file system said to the write that failed.
  if (!e && std::ferror(f.get()) && errno != 0) e.motivo += ": " + Errno();
  if (!f.Chiudi() && e) e = Esito::Errore("cannot write the new file: " + Errno());
  return e;
}

// A name in the folder that no file holds, for the new file: "<name>.<six
// characters>.~tmp", the characters counting on from a random point. The
// name is cut, where it must, to leave room for the 12 characters added
// within the longest name the folder takes (`massimo` bytes), at the start
// of a character of UTF-8.
class Nomi_Liberi {
 public:
  Nomi_Liberi(const std::string& base, size_t massimo) : base_(base) {
    constexpr size_t kAggiunti = 12;
    if (massimo <= kAggiunti) massimo = NAME_MAX;
    const size_t taglio = std::min(base_.size(), massimo - kAggiunti);
    size_t n = taglio;
    while (n > 0 && n < base_.size() && (static_cast<unsigned char>(base_[n]) & 0xC0) == 0x80) --n;
    base_.resize(n > 0 ? n : taglio);
  }
  std::string Prossimo() {
    static std::atomic<uint64_t> contatore{static_cast<uint64_t>(::getpid()) * 2654435761u};
    static constexpr char kCifre[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    uint64_t v = contatore.fetch_add(7919, std::memory_order_relaxed);
    std::string s = base_ + ".000000.~tmp";
    for (size_t i = 6; i-- > 0; v /= 36) s[base_.size() + 1 + i] = kCifre[v % 36];
    return s;
  }

 private:
  std::string base_;
};

// Whether `nome` in the folder is the file of `st` (not a symlink to it).
bool E_Il_File(int cartella, const std::string& nome, const struct stat& st) {
  struct stat a {};
  return ::fstatat(cartella, nome.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == st.st_dev &&
         a.st_ino == st.st_ino;
}

Esito Sostituisci_File(const File_Bloccato& file, const std::string& nome, const Immagine& immagine, Formato formato,
                       const Parametri_Salvataggio& p) {
  auto fallita = [&](const std::string& motivo) { return Esito::Errore(nome + ": " + motivo); };
  const struct stat& st = file.Stato();
  if (st.st_nlink > 1)
    return fallita("the file has " + std::to_string(st.st_nlink) +
                   " names (hard links), which a new file would part; the file is left as it was");
  // The folder and the name of the file itself (through symlinks).
  char reale[PATH_MAX];
  if (!::realpath(nome.c_str(), reale)) return fallita("cannot find the file's folder: " + Errno());
  const fs::path vero(reale);
  const std::string base = vero.filename().string(), cartella_nome = vero.parent_path().string();
  int cartella = ::open(cartella_nome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (cartella < 0) cartella = ::open(cartella_nome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (cartella < 0) return fallita("cannot open the file's folder " + cartella_nome + ": " + Errno());
  const Alla_Uscita chiudi_cartella([cartella] { ::close(cartella); });
  if (!E_Il_File(cartella, base, st)) return fallita("the file changed its name while it was saved");

  // The new file, nameless while it is written where the file system can
  // make one; else under a name no file held.
  std::string creato;
  int nuovo = ::openat(cartella, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const bool senza_nome = nuovo >= 0;
  const long massimo = ::fpathconf(cartella, _PC_NAME_MAX);
  Nomi_Liberi liberi(base, massimo > 0 ? static_cast<size_t>(massimo) : NAME_MAX);
  if (nuovo < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
    for (int tentativo = 0; tentativo < 1000 && nuovo < 0; ++tentativo) {
      const std::string t = liberi.Prossimo();
      nuovo = ::openat(cartella, t.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (nuovo >= 0) creato = t;
      else if (errno != EEXIST) break;
    }
  }
  if (nuovo < 0) return fallita("cannot create a new file in " + cartella_nome + ": " + Errno());
  struct stat st_nuovo {};
  ::fstat(nuovo, &st_nuovo);
  bool fatto = false;
  // A name the save gave the new file goes with it when the save fails,
  // while it is still the new file's.
  const Alla_Uscita pulisci([&] {
    if (!fatto && !creato.empty() && E_Il_File(cartella, creato, st_nuovo)) ::unlinkat(cartella, creato.c_str(), 0);
    ::close(nuovo);
  });

  if (Esito e = Scrivi_Immagine(immagine, formato, p, nuovo); !e) return fallita(e.motivo);
  if (Esito e = Dai_Identita(file.Fd(), st, nuovo); !e) return fallita(e.motivo + "; the file is left as it was");
  if (::fsync(nuovo) != 0) return fallita("cannot flush the new file: " + Errno());
  if (senza_nome) {
    const std::string proc = "/proc/self/fd/" + std::to_string(nuovo);
    for (int tentativo = 0; tentativo < 1000 && creato.empty(); ++tentativo) {
      const std::string t = liberi.Prossimo();
      // Through the process's own link to the descriptor; where /proc is
      // not there, by the descriptor itself.
      int r = ::linkat(AT_FDCWD, proc.c_str(), cartella, t.c_str(), AT_SYMLINK_FOLLOW);
      if (r != 0 && errno == ENOENT) r = ::linkat(nuovo, "", cartella, t.c_str(), AT_EMPTY_PATH);
      if (r == 0) {
        creato = t;
      } else if (errno != EEXIST) {
        return fallita("cannot give the new file a name in " + cartella_nome + ": " + Errno());
      }
    }
    if (creato.empty()) return fallita("cannot give the new file a name in " + cartella_nome);
  }
  if (!E_Il_File(cartella, base, st)) return fallita("the file changed its name while it was saved");
  if (::renameat(cartella, creato.c_str(), cartella, base.c_str()) != 0)
    return fallita("cannot put the new file in the place of the file: " + Errno());
  fatto = true;
  // A file system that cannot flush a folder has nothing more to do.
  (void)::fsync(cartella);
  return Esito::Bene();
}

}  // namespace

Esito Riscrivi_Pagina(const Immagine& immagine, const fs::path& percorso, int indice, const Parametri_Salvataggio& p) {
  if (immagine.Vuota()) return Esito::Errore("no image to save");
  const std::string nome = percorso.string();
  Formato formato = Leggi_Opzioni(p.opzioni).formato;
  if (formato == Formato::Sconosciuto) formato = Formato_Da_Estensione(percorso);
  if (formato == Formato::Sconosciuto) return Esito::Errore("no image format for " + nome);
  if (formato != Formato::TIFF && p.compressione != 0)
    return Esito::Errore("compression " + std::to_string(p.compressione) + " needs TIFF");
  // The file, opened once and locked for the whole save: what it holds
  // picks the road.
  File_Bloccato file;
  if (Esito e = file.Apri(nome); !e) return e;
  uint8_t testa[8] = {};
  const Formato attuale = Formato_Dati(testa, Leggi_Fd(file.Fd(), 0, testa, sizeof testa));
  // A TIFF file: the page replaced in the file, every other page kept.
  if (formato == Formato::TIFF && attuale == Formato::TIFF) return Sostituisci_Pagina_In(file, nome, immagine, indice, p);
  // Any other file holds one image, which a new file replaces; a file of
  // several images is never written as one.
  if (indice != 1) return Esito::Errore(nome + ": no such image");
  if (attuale == Formato::TIFF) {
    Sorgente_File s(static_cast<uint64_t>(file.Stato().st_size));
    s.Usa(file.Fd());
    Catena c;
    if (Verifica_Catena(s, c) && c.directory.size() > 1)
      return Esito::Errore(nome + ": the file holds several images, which a file of this format cannot keep");
  }
  return Sostituisci_File(file, nome, immagine, formato, p);
}

}  // namespace qod::img
