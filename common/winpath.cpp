#include "qod/winpath.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <system_error>
#include <vector>

#include "qod/ansi.h"
#include "qod/basic.h"

namespace qod {
namespace {

std::string Variabile(const std::string& nome, std::string_view predefinito) {
  const char* v = std::getenv(nome.c_str());
  return v && *v ? std::string(v) : std::string(predefinito);
}

std::string Senza_Barra_Finale(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string Percorso_Unix(std::string_view p) {
  std::string s(p);
  for (auto& c : s)
    if (c == '\\') c = '/';
  if (s.size() >= 2 && s[0] == '/' && s[1] == '/') {
    // UNC: //server/share/rest
    size_t i = 2;
    while (i < s.size() && s[i] == '/') ++i;
    return Senza_Barra_Finale(Variabile("QOD_UNC_ROOT", "/net")) + "/" + s.substr(i);
  }
  if (s.size() >= 2 && s[1] == ':' &&
      ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    char lettera = static_cast<char>(Ansi_Maiuscolo(static_cast<unsigned char>(s[0])));
    std::string radice = Variabile(std::string("QOD_DRIVE_") + lettera, "");
    std::string resto = s.substr(2);
    if (radice.empty()) return resto.empty() || resto[0] != '/' ? "/" + resto : resto;
    radice = Senza_Barra_Finale(radice);
    if (resto.empty()) return radice + "/";
    return radice + (resto[0] == '/' ? "" : "/") + resto;
  }
  return s;
}

std::filesystem::path Percorso_Fs(std::string_view p) { return std::filesystem::path(Ansi_A_Utf8(p)); }

std::string Percorso_Ansi(const std::filesystem::path& p) { return Utf8_A_Ansi(p.string()); }

// ---- Signatures ----------------------------------------------------------------

namespace {

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// How far before now a modification time must lie for nothing to be able to
// change again within its tick unseen: wider than the tick of any file
// system (two seconds on FAT), with a margin for the clock of a file server.
constexpr int64_t kFinestra_Sicura_Ns = 3'000'000'000;

}  // namespace

bool Firma_Leggi(const std::filesystem::path& p, Firma_File& f) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  f.dispositivo = static_cast<uint64_t>(st.st_dev);
  f.inode = static_cast<uint64_t>(st.st_ino);
  f.dimensione = static_cast<int64_t>(st.st_size);
  f.modifica_ns = Ns(st.st_mtim);
  f.cambio_ns = Ns(st.st_ctim);
  f.cartella = S_ISDIR(st.st_mode);
  return true;
}

// Any change of a file's content or of a folder's names sets its
// modification time to the clock's current tick; a time already in a tick
// well past can only move. A recent one may stay the same through a change.
bool Firma_Recente(const Firma_File& f) {
  timespec adesso{};
  ::clock_gettime(CLOCK_REALTIME, &adesso);
  return Ns(adesso) - f.modifica_ns < kFinestra_Sicura_Ns;
}

// ---- Folder indexes ----------------------------------------------------------
//
// A name that does not exist as written is looked up in an index of its
// folder: its names by their upper-case form (in the order the folder listed
// them, then in the order they came), built by one scan. On a local file
// system the index is then kept up to date by the kernel's reports of the
// folder's changes (inotify): the names the program writes there, and those
// anyone else adds, removes or renames, reach it before the next look-up, so
// a folder is scanned once however many names are made in it. Where those
// reports cannot be had (a file system whose changes made elsewhere the
// kernel does not see, no inotify, no watch left; said once in the notes),
// the index is used again only while the folder's signature stays the same,
// and an index of a folder that changed within the last ticks of the clock
// serves its one look-up only. The indexes kept hold at most kMax_Nomi names
// and kMax_Cartelle folders together: past that, those looked at longest
// ago go (the one in use stays, even alone past the bound: its scan would
// hold as many names).
namespace {

struct Indice_Cartella {
  Firma_File firma;
  std::filesystem::path percorso;  // the folder's absolute path when it was scanned
  int osservazione = -1;           // the inotify watch that keeps it up to date, or -1
  std::unordered_map<std::string, std::vector<std::string>> nomi;  // UCase(name) -> names
  size_t quanti = 0;                                               // names held
  uint64_t uso = 0;                                                // last look-up, for eviction

  // How many names each adds (1 or 0) or removes (1 or 0).
  size_t Aggiungi(std::string nome) {
    auto& v = nomi[UCase(nome)];
    if (std::find(v.begin(), v.end(), nome) != v.end()) return 0;
    v.push_back(std::move(nome));
    ++quanti;
    return 1;
  }
  size_t Togli(const std::string& nome) {
    auto it = nomi.find(UCase(nome));
    if (it == nomi.end()) return 0;
    const size_t prima = it->second.size();
    std::erase(it->second, nome);
    const size_t tolti = prima - it->second.size();
    if (it->second.empty()) nomi.erase(it);
    quanti -= tolti;
    return tolti;
  }
};

// What the indexes kept may hold together: names (about 100 bytes each
// with the index's own), and folders (each a watch, of which the kernel
// gives a user's programs a few thousand together).
constexpr size_t kMax_Nomi = 1'000'000;
constexpr size_t kMax_Cartelle = 4096;

// A folder is known by its device and inode, so that two spellings of its
// path share one index and one watch.
using Chiave_Cartella = std::pair<uint64_t, uint64_t>;
struct Hash_Chiave {
  size_t operator()(const Chiave_Cartella& k) const { return std::hash<uint64_t>()(k.first * 1000003u ^ k.second); }
};

struct Stato_Indici {
  std::mutex mutex;
  std::unordered_map<Chiave_Cartella, Indice_Cartella, Hash_Chiave> indici;
  std::unordered_map<int, Chiave_Cartella> osservate;  // watch -> folder
  std::set<std::string> cartelle_proprie;              // resolved, ending in "/"
  int inotify = -1;                                    // -1 not opened yet, -2 not to be had
  bool sorveglianza = true;
  uint64_t scansioni = 0, usi = 0;
  size_t nomi = 0;  // held by every index
  size_t max_nomi = kMax_Nomi, max_cartelle = kMax_Cartelle;
  // Where the notes go, and those said already (each is said once).
  std::function<void(const std::string&)> avvisi;
  std::set<std::string> avvisi_dati;
};

Stato_Indici& Indici() {
  static Stato_Indici s;
  return s;
}

std::filesystem::path Fs_Cartella(const std::string& cartella) { return Percorso_Fs(cartella.empty() ? "." : cartella); }

// The notes of one look-up, said once the indexes are let go.
using Avvisi = std::vector<std::string>;

// A note said once per run, whatever `chiave` stands for.
void Avviso(Stato_Indici& s, Avvisi& avvisi, const std::string& chiave, std::string testo) {
  if (s.avvisi_dati.insert(chiave).second) avvisi.push_back(std::move(testo));
}

const char* const kCosto_Senza_Sorveglianza =
    "; in una cartella che cambia, ogni nome da cercare la fa rileggere tutta";

// File systems on this machine's own disks or memory, whose every change
// the kernel sees and reports: ext2/3/4, XFS, Btrfs, tmpfs, F2FS, overlay,
// ramfs, JFS, ReiserFS, FAT, exFAT, NTFS, HFS+, bcachefs, ZFS, NILFS, UDF,
// ISO 9660, SquashFS, EROFS, Minix. Any other (NFS, SMB/CIFS, FUSE, 9P, AFS,
// Ceph, Lustre, GPFS, BeeGFS, OrangeFS, GFS2, OCFS2 and the rest) may be
// changed where the kernel does not see it; `tipo` gets its number.
bool Cambi_Riportati(const std::filesystem::path& p, uint64_t& tipo) {
  struct statfs fs {};
  tipo = 0;
  if (::statfs(p.c_str(), &fs) != 0) return false;
  tipo = static_cast<uint64_t>(static_cast<uint32_t>(fs.f_type));
  switch (tipo) {
    case 0xEF53: case 0x58465342: case 0x9123683E: case 0x01021994: case 0xF2F52010: case 0x794C7630:
    case 0x858458F6: case 0x3153464A: case 0x52654973: case 0x4D44: case 0x2011BAB0: case 0x5346544E:
    case 0x7366746E: case 0x482B: case 0xCA451A4E: case 0x2FC12FC1: case 0x3434: case 0x15013346:
    case 0x9660: case 0x73717368: case 0xE0F5E1E2: case 0x137F: case 0x138F: case 0x2468: case 0x2478:
    case 0x4D5A:
      return true;
    default:
      return false;
  }
}

std::string Tipo_Esadecimale(uint64_t tipo) {
  char t[24];
  std::snprintf(t, sizeof t, "0x%llX", static_cast<unsigned long long>(tipo));
  return t;
}

void Indice_Togli(Stato_Indici& s, decltype(s.indici)::iterator it) {
  if (it->second.osservazione >= 0) {
    s.osservate.erase(it->second.osservazione);
    if (s.inotify >= 0) ::inotify_rm_watch(s.inotify, it->second.osservazione);
  }
  s.nomi -= it->second.quanti;
  s.indici.erase(it);
}

// While the indexes hold more than they may, the one looked at longest ago
// goes; never `tenere`, the one in use.
void Indici_Limita(Stato_Indici& s, const Chiave_Cartella& tenere) {
  while (s.nomi > s.max_nomi || s.indici.size() > s.max_cartelle) {
    auto vecchio = s.indici.end();
    for (auto it = s.indici.begin(); it != s.indici.end(); ++it)
      if (it->first != tenere && (vecchio == s.indici.end() || it->second.uso < vecchio->second.uso)) vecchio = it;
    if (vecchio == s.indici.end()) return;
    Indice_Togli(s, vecchio);
  }
}

// Whether `nome` is still in the folder of `indice`, as the folder stands
// now. An index whose path no longer leads to its folder cannot say: then
// nothing, and the index goes.
// `nome` as the kernel gave it; `verificata`, the folder whose path was last
// found to lead to it.
std::optional<bool> Nome_Presente(const Indice_Cartella& indice, const char* nome,
                                  std::optional<Chiave_Cartella>& verificata) {
  struct stat st {};
  const Chiave_Cartella chiave{indice.firma.dispositivo, indice.firma.inode};
  if (verificata != chiave) {
    if (::stat(indice.percorso.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != chiave.first ||
        static_cast<uint64_t>(st.st_ino) != chiave.second)
      return std::nullopt;
    verificata = chiave;
  }
  return ::fstatat(AT_FDCWD, (indice.percorso / nome).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Applies every change the kernel has reported since the last look-up to
// the indexes it keeps. A report queue that overflowed loses changes: every
// watched index goes, to be scanned again when next needed. A name reported
// gone is dropped only when it is gone indeed: two names exchanged at once
// (renameat2's RENAME_EXCHANGE) are each reported moved away and moved in,
// and both stay.
void Cambi_Applica(Stato_Indici& s) {
  if (s.inotify < 0) return;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(s.inotify, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: nothing more
    std::optional<Chiave_Cartella> verificata;  // within these reports
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        for (auto it = s.indici.begin(); it != s.indici.end();)
          if (it->second.osservazione >= 0) {
            auto togli = it++;
            Indice_Togli(s, togli);
          } else {
            ++it;
          }
        continue;
      }
      auto w = s.osservate.find(e->wd);
      if (w == s.osservate.end()) continue;
      auto it = s.indici.find(w->second);
      if (it == s.indici.end()) continue;
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
        // The folder is gone (or its watch): its index with it.
        if (e->mask & IN_IGNORED) {
          it->second.osservazione = -1;
          s.osservate.erase(w);
        }
        Indice_Togli(s, it);
        continue;
      }
      if (e->len == 0) continue;
      const std::string nome = Percorso_Ansi(std::filesystem::path(e->name));
      if (e->mask & (IN_CREATE | IN_MOVED_TO)) s.nomi += it->second.Aggiungi(nome);
      if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
        const std::optional<bool> presente = Nome_Presente(it->second, e->name, verificata);
        if (!presente)
          Indice_Togli(s, it);
        else if (!*presente)
          s.nomi -= it->second.Togli(nome);
      }
    }
  }
}

// A watch on the folder for the changes of its names, or -1 (and why not,
// once, in the notes).
int Osserva(Stato_Indici& s, const std::string& cartella, Avvisi& avvisi) {
  if (!s.sorveglianza || s.inotify == -2) return -1;
  if (s.inotify == -1) {
    s.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.inotify < 0) {
      const int errore = errno;
      Avviso(s, avvisi, "inotify",
             std::string("[Percorsi] Cartelle non sorvegliate (inotify_init1: ") + std::strerror(errore) + ")" +
                 kCosto_Senza_Sorveglianza);
      s.inotify = -2;
      return -1;
    }
  }
  const auto p = Fs_Cartella(cartella);
  uint64_t tipo = 0;
  if (!Cambi_Riportati(p, tipo)) {
    Avviso(s, avvisi, "tipo " + std::to_string(tipo),
           "[Percorsi] Cartella non sorvegliata: " + cartella + " (file system " + Tipo_Esadecimale(tipo) +
               ", i cui cambi fatti altrove il kernel non vede)" + kCosto_Senza_Sorveglianza);
    return -1;
  }
  const int w = ::inotify_add_watch(s.inotify, p.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR);
  const int errore = errno;
  // A folder gone meanwhile is no note: the look-up finds nothing there.
  if (w < 0 && errore != ENOENT && errore != ENOTDIR)
    Avviso(s, avvisi, "errno " + std::to_string(errore),
           "[Percorsi] Cartella non sorvegliata: " + cartella + " (inotify_add_watch: " + std::strerror(errore) + ")" +
               kCosto_Senza_Sorveglianza);
  return w;
}

// The name in `cartella` that matches `nome` case-insensitively, or "".
std::string Cerca_Nella_Cartella(Stato_Indici& s, const std::string& cartella, const std::string& nome,
                                 Avvisi& avvisi) {
  const std::string cercato = UCase(nome);
  Firma_File firma;
  if (!Firma_Leggi(Fs_Cartella(cartella), firma) || !firma.cartella) return {};
  const Chiave_Cartella chiave{firma.dispositivo, firma.inode};
  Cambi_Applica(s);
  Indici_Limita(s, chiave);
  auto trova = [&](const Indice_Cartella& indice) {
    auto n = indice.nomi.find(cercato);
    return n == indice.nomi.end() ? std::string() : n->second.front();
  };
  if (auto it = s.indici.find(chiave); it != s.indici.end()) {
    if (it->second.osservazione >= 0 || it->second.firma == firma) {
      it->second.uso = ++s.usi;
      return trova(it->second);
    }
    Indice_Togli(s, it);
  }

  // The watch is set before the scan: a change made while the folder is
  // read is reported too, and applied after the scan it leaves each name as
  // its last change made it.
  const int osservazione = Osserva(s, cartella, avvisi);
  const bool recente = Firma_Recente(firma);
  Indice_Cartella indice;
  indice.firma = firma;
  std::error_code ec;
  indice.percorso = std::filesystem::absolute(Fs_Cartella(cartella), ec);
  for (std::filesystem::directory_iterator it(Fs_Cartella(cartella), ec), fine; !ec && it != fine; it.increment(ec))
    indice.Aggiungi(Percorso_Ansi(it->path().filename()));
  ++s.scansioni;
  indice.uso = ++s.usi;
  Firma_File dopo;
  const bool stessa = Firma_Leggi(Fs_Cartella(cartella), dopo) && dopo.dispositivo == firma.dispositivo &&
                      dopo.inode == firma.inode;
  // Kept: watched, or without reports when the folder did not change
  // during the scan either, and not within the last ticks of its clock.
  const bool osservato = osservazione >= 0 && !ec && stessa;
  if (osservazione >= 0 && !osservato) ::inotify_rm_watch(s.inotify, osservazione);
  if (!osservato && (osservazione >= 0 || ec || recente || !stessa || !(dopo == firma))) return trova(indice);
  const std::string trovato = trova(indice);
  if (osservato) {
    // A watch already held for this folder (a path that led elsewhere a
    // moment ago) now serves this index.
    if (auto w = s.osservate.find(osservazione); w != s.osservate.end() && w->second != chiave) {
      if (auto altro = s.indici.find(w->second); altro != s.indici.end()) {
        altro->second.osservazione = -1;
        Indice_Togli(s, altro);
      }
    }
    indice.osservazione = osservazione;
    s.osservate[osservazione] = chiave;
  }
  s.nomi += indice.quanti;
  s.indici[chiave] = std::move(indice);
  Indici_Limita(s, chiave);
  if (!osservato) return trovato;
  Cambi_Applica(s);
  if (auto it = s.indici.find(chiave); it != s.indici.end()) return trova(it->second);
  return trovato;
}

bool Cartella_Propria(const std::string& cartella) {
  Stato_Indici& s = Indici();
  std::lock_guard<std::mutex> blocco(s.mutex);
  return !s.cartelle_proprie.empty() && s.cartelle_proprie.count(cartella) > 0;
}

// The look-up in the folder's index, its notes said once the indexes are
// let go (the notes' receiver may look paths up too).
std::string Cerca_Nella_Cartella(const std::string& cartella, const std::string& nome) {
  Stato_Indici& s = Indici();
  Avvisi avvisi;
  std::string trovato;
  std::function<void(const std::string&)> ricevente;
  {
    std::lock_guard<std::mutex> blocco(s.mutex);
    trovato = Cerca_Nella_Cartella(s, cartella, nome, avvisi);
    if (!avvisi.empty()) ricevente = s.avvisi;
  }
  for (const std::string& a : avvisi) {
    if (ricevente)
      ricevente(a);
    else
      std::fprintf(stderr, "%s\n", Ansi_A_Utf8(a).c_str());
  }
  return trovato;
}

}  // namespace

void Percorso_Avvisi(std::function<void(const std::string&)> avviso) {
  Stato_Indici& s = Indici();
  std::lock_guard<std::mutex> blocco(s.mutex);
  s.avvisi = std::move(avviso);
}

std::string Percorso_Non_Sorvegliabile(std::string_view cartella) {
  const auto p = Fs_Cartella(std::string(cartella));
  uint64_t tipo = 0;
  if (!Cambi_Riportati(p, tipo)) return "file system " + Tipo_Esadecimale(tipo);
  const int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0) return std::string("inotify_init1: ") + std::strerror(errno);
  const int w = ::inotify_add_watch(fd, p.c_str(), IN_CREATE | IN_ONLYDIR);
  const int errore = errno;
  ::close(fd);
  if (w < 0) return std::string("inotify_add_watch: ") + std::strerror(errore);
  return {};
}

void Percorso_Cartella_Propria(std::string_view cartella) {
  std::string c = Percorso_Risolvi(cartella);
  if (c.empty()) return;
  if (c.back() != '/') c += '/';
  Stato_Indici& s = Indici();
  std::lock_guard<std::mutex> blocco(s.mutex);
  s.cartelle_proprie.insert(std::move(c));
}

void Percorso_Sorveglianza(bool attiva) {
  Stato_Indici& s = Indici();
  std::lock_guard<std::mutex> blocco(s.mutex);
  s.sorveglianza = attiva;
  while (!s.indici.empty()) Indice_Togli(s, s.indici.begin());
}

void Percorso_Limiti_Indici(size_t nomi, size_t cartelle) {
  Stato_Indici& s = Indici();
  std::lock_guard<std::mutex> blocco(s.mutex);
  s.max_nomi = nomi ? nomi : kMax_Nomi;
  s.max_cartelle = cartelle ? cartelle : kMax_Cartelle;
}

uint64_t Percorso_Scansioni() {
  Stato_Indici& s = Indici();
  std::lock_guard<std::mutex> blocco(s.mutex);
  return s.scansioni;
}

std::string Percorso_Risolvi(std::string_view percorso) {
  std::string s = Percorso_Unix(percorso);
  if (s.empty()) return s;
  // Split into components; keep a leading "/" and a trailing "/".
  bool assoluto = s[0] == '/';
  bool barra_finale = s.size() > 1 && s.back() == '/';
  std::vector<std::string> parti;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) parti.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  std::string attuale = assoluto ? "/" : "";
  bool esiste = true;  // the folder built so far exists
  for (size_t k = 0; k < parti.size(); ++k) {
    std::string nome = parti[k];
    if (esiste && nome != "." && nome != "..") {
      struct stat st {};
      if (::stat(Percorso_Fs(attuale + nome).c_str(), &st) != 0) {
        // The last name in a folder of the program's own is kept as written.
        const bool propria = k + 1 == parti.size() && Cartella_Propria(attuale);
        std::string trovato = propria ? std::string() : Cerca_Nella_Cartella(attuale, nome);
        if (!trovato.empty())
          nome = trovato;
        else
          esiste = false;
      }
    }
    attuale += nome;
    if (k + 1 < parti.size()) attuale += "/";
  }
  if (barra_finale && !attuale.empty() && attuale.back() != '/') attuale += "/";
  return attuale;
}

bool Percorso_Esiste(std::string_view p) {
  std::error_code ec;
  return std::filesystem::exists(Percorso_Fs(Percorso_Risolvi(p)), ec);
}

std::string Percorso_Cartella(std::string_view p) {
  size_t k = p.find_last_of("/\\");
  return k == std::string_view::npos ? std::string() : std::string(p.substr(0, k + 1));
}

}  // namespace qod
