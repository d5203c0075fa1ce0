// The write-back of a turned page, as users of a shared archive folder meet
// it: the save changes the file itself and no other, keeps who may read it,
// leaves every other page byte for byte, survives being killed at any point,
// and does not let the file grow without end when a page is turned again
// and again. The saves run in a program of their own (imaging_riscrivi_pagina,
// the viewer's write-back), as other users where the test is root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "campioni.h"
#include "qod/imaging/file.h"
#include "qod/imaging/immagine.h"
#include "qod/prova/costruzione.h"
#include "qod/prova/processo.h"
#include "qod/risorse_c.h"
#include "qod/prova/strumenti.h"
#include "tiff_a_mano.h"

namespace qod::img {
namespace {

namespace fs = std::filesystem;
using prova::Copia_Rada;
using prova::Grigia;
using prova::Scrittore;

// ---- Saving as the viewer does -------------------------------------------------

fs::path Aiutante() { return qod::prova::Cartella_Eseguibile() / "imaging_riscrivi_pagina"; }

// The write-back's settings for a file, as the viewer picks them by its name
// and its page ("|" for the CR between option lines).
struct Impostazioni {
  int compressione;
  std::string opzioni;
};
Impostazioni Per_Il_File(const fs::path& f, const Immagine& pagina) {
  const std::string e = f.extension().string();
  if (e == ".bmp") return {0, "EXTENSION = BMP"};
  if (e == ".png") return {0, "EXTENSION = PNG"};
  if (pagina.Numero_Colori() == 2) return {4, "EXTENSION = TIF|TIFF_FILLORDER = 2|TIFF_XRES = 204|TIFF_YRES = 196"};
  return {0, "EXTENSION = TIF"};
}

// Page `pagina` of the file, as a save turns it.
Immagine Girata(const fs::path& f, int pagina) {
  Immagine im;
  EXPECT_TRUE(Carica(f, im, pagina)) << f;
  EXPECT_TRUE(im.Ruota(27000, Nero));
  return im;
}

std::vector<std::string> Comando_Salva(const fs::path& aiutante, const fs::path& f, int pagina) {
  Immagine im;
  (void)Carica(f, im, pagina);
  const Impostazioni i = Per_Il_File(f, im);
  return {aiutante.string(), f.string(), std::to_string(pagina), std::to_string(i.compressione), i.opzioni};
}

bool Stessi_Pixel(const Immagine& a, const Immagine& b) {
  if (a.Larghezza() != b.Larghezza() || a.Altezza() != b.Altezza()) return false;
  for (int y = 0; y < a.Altezza(); ++y)
    for (int x = 0; x < a.Larghezza(); ++x)
      if (!(a.Pixel(x, y) == b.Pixel(x, y))) return false;
  return true;
}

Immagine Pagina_Di(const fs::path& f, int pagina) {
  Immagine im;
  EXPECT_TRUE(Carica(f, im, pagina)) << f << " page " << pagina;
  return im;
}

// A black and white page of `seme`'s pattern: blocks of dark "words" on
// lines, as a faxed letter compresses.
Immagine Lettera(int w, int h, int seme) {
  Immagine im;
  EXPECT_TRUE(im.Crea(w, h, 1));
  im.Riempi(Bianco);
  uint32_t caso = static_cast<uint32_t>(seme) * 2654435761u + 1;
  for (int riga = 40; riga + 24 < h - 40; riga += 40) {
    for (int x = 60; x < w - 60;) {
      caso = caso * 1103515245u + 12345u;
      const int parola = 20 + static_cast<int>((caso >> 16) % 120);
      im.Riempi(x, riga, std::min(parola, w - 60 - x), 18 + static_cast<int>((caso >> 8) % 6), Nero);
      x += parola + 14;
    }
  }
  return im;
}

// A TIFF file of `pagine` black and white pages (group 4).
void Documento_Tiff(const fs::path& f, int pagine, int w = 400, int h = 300) {
  for (int i = 1; i <= pagine; ++i) {
    Immagine p = Lettera(w + 10 * i, h, i);
    p.Imposta_Dpi(200, 200);
    ASSERT_TRUE(Salva(p, f, {5, i > 1, "EXTENSION = TIF"}));
  }
}

// ---- Files as they stand --------------------------------------------------------

std::map<std::string, std::string> Attributi(const fs::path& f) {
  std::map<std::string, std::string> v;
  std::vector<char> nomi(65536);
  const ssize_t n = ::llistxattr(f.c_str(), nomi.data(), nomi.size());
  for (ssize_t i = 0; i < n;) {
    const std::string nome(nomi.data() + i);
    i += static_cast<ssize_t>(nome.size()) + 1;
    std::vector<char> valore(65536);
    const ssize_t m = ::lgetxattr(f.c_str(), nome.c_str(), valore.data(), valore.size());
    v[nome] = m < 0 ? "<unreadable>" : std::string(valore.data(), static_cast<size_t>(m));
  }
  return v;
}

// What a name in a folder is: its inode, owner, group, mode, links, what
// it points to or holds, and its extended attributes (ACLs among them).
struct Stato_Nome {
  ino_t ino = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t modo = 0;
  nlink_t link = 0;
  std::string bersaglio;
  uint64_t impronta = 0;
  std::map<std::string, std::string> attributi;
  bool operator==(const Stato_Nome&) const = default;
};

std::map<std::string, Stato_Nome> Fotografia(const fs::path& radice) {
  std::map<std::string, Stato_Nome> v;
  for (auto it = fs::recursive_directory_iterator(radice); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;
    Stato_Nome s{st.st_ino, st.st_uid, st.st_gid, st.st_mode, st.st_nlink, {}, 0, {}};
    if (S_ISLNK(st.st_mode)) s.bersaglio = fs::read_symlink(p).string();
    else s.attributi = Attributi(p);
    if (S_ISREG(st.st_mode)) s.impronta = prova::Impronta_Dati(p);
    v[fs::relative(p, radice).string()] = s;
  }
  return v;
}

// An access ACL: the owner, the group and others as the mode says, and
// `lettore` allowed to read.
std::string Acl_Con_Lettore(mode_t modo, uint32_t lettore) {
  std::string b;
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto voce = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    b.push_back(static_cast<char>(tag & 0xFF));
    b.push_back(static_cast<char>(tag >> 8));
    b.push_back(static_cast<char>(perm & 0xFF));
    b.push_back(static_cast<char>(perm >> 8));
    u32(id);
  };
  u32(2);
  voce(0x01, static_cast<uint16_t>((modo >> 6) & 7), 0xFFFFFFFF);
  voce(0x02, 4, lettore);
  voce(0x04, static_cast<uint16_t>((modo >> 3) & 7), 0xFFFFFFFF);
  voce(0x10, static_cast<uint16_t>(((modo >> 3) & 7) | 4), 0xFFFFFFFF);
  voce(0x20, static_cast<uint16_t>(modo & 7), 0xFFFFFFFF);
  return b;
}

// ---- Where other users can work ---------------------------------------------------

constexpr long kExt4 = 0xEF53, kTmpfs = 0x01021994;

long Tipo_Fs(const fs::path& p) {
  struct statfs s {};
  return ::statfs(p.c_str(), &s) == 0 ? static_cast<long>(s.f_type) : 0;
}

// Whether every folder from the root down to `p` lets others pass.
bool Attraversabile(const fs::path& p) {
  for (fs::path c = p; !c.empty(); c = c.parent_path()) {
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (c == c.root_path()) break;
  }
  return true;
}

// A folder of the test's own on a file system of type `tipo` that other
// users can reach; empty, with the reason, when there is none.
fs::path Cartella_Su(long tipo, const std::vector<fs::path>& candidate, std::string& perche) {
  for (const fs::path& c : candidate) {
    std::error_code ec;
    if (!fs::is_directory(c, ec) || Tipo_Fs(c) != tipo || !Attraversabile(c)) continue;
    const fs::path d = c / ("qod_riscrittura_" + std::to_string(::getpid()));
    fs::remove_all(d, ec);
    if (!fs::create_directory(d, ec)) continue;
    ::chmod(d.c_str(), 0755);
    return d;
  }
  perche = "no folder of this file system that other users can reach among";
  for (const fs::path& c : candidate) perche += " " + c.string();
  return {};
}

class Cartella_Radice {
 public:
  explicit Cartella_Radice(fs::path d) : d_(std::move(d)) {}
  ~Cartella_Radice() {
    std::error_code ec;
    if (!d_.empty() && !std::getenv("QOD_KEEP_TEST_FILES")) fs::remove_all(d_, ec);
  }
  Cartella_Radice(const Cartella_Radice&) = delete;
  Cartella_Radice& operator=(const Cartella_Radice&) = delete;
  const fs::path& Dir() const { return d_; }

 private:
  fs::path d_;
};

// The test process's mounts, in a mount namespace of its own (made once,
// seen by nothing outside it): they go with the process however it ends,
// killed at its time limit too. 0, or why it cannot be made.
int Mount_Propri() {
  static const int esito = [] {
    if (::unshare(CLONE_NEWNS) != 0) return errno;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    return 0;
  }();
  return esito;
}

// A tmpfs of the test's own, gone with the object, and with the process.
class Tmpfs {
 public:
  Tmpfs(const fs::path& dove, const std::string& opzioni) : dove_(dove) {
    fs::create_directories(dove);
    if (const int e = Mount_Propri(); e != 0) {
      errore_ = std::string("no mount namespace of the test's own: ") + std::strerror(e);
      return;
    }
    ok_ = ::mount("qod_prova", dove.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opzioni.c_str()) == 0;
    if (!ok_) errore_ = std::strerror(errno);
  }
  ~Tmpfs() {
    if (ok_) ::umount2(dove_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  bool Ok() const { return ok_; }
  const std::string& Errore() const { return errore_; }

 private:
  fs::path dove_;
  bool ok_ = false;
  std::string errore_;
};

// ---- The users' table ------------------------------------------------------------------

// Users of the shared archive: 2001 owns the documents (its own group 2001,
// and 3000); 2002 is a member of group 3000; 2003 is neither.
std::vector<std::string> Come(const std::string& chi) {
  if (chi == "2001") return {"setpriv", "--reuid=2001", "--regid=2001", "--groups=2001,3000", "--inh-caps=-all", "--"};
  if (chi == "2002") return {"setpriv", "--reuid=2002", "--regid=2002", "--groups=2002,3000", "--inh-caps=-all", "--"};
  return {};
}

void Possesso(const fs::path& p, uid_t u, gid_t g, mode_t m) {
  ASSERT_EQ(::lchown(p.c_str(), u, g), 0) << p;
  ASSERT_EQ(::chmod(p.c_str(), m), 0) << p;
}

// A folder as the archive's are: root's, of group 3000, mode 2775.
fs::path Cartella_Condivisa(const fs::path& p) {
  fs::create_directories(p);
  Possesso(p, 0, 3000, 02775);
  return p;
}

// The document of a row: a TIFF file of three pages, or a BMP or PNG page.
void Documento(const fs::path& f, uid_t u, gid_t g, mode_t m) {
  const std::string e = f.extension().string();
  if (e == ".tif") {
    Documento_Tiff(f, 3);
  } else {
    Immagine p = Lettera(300, 200, 7);
    if (e == ".png") {
      ASSERT_TRUE(p.Converti_Bit(24));
    }
    ASSERT_TRUE(Salva(p, f, {0, false, e == ".bmp" ? "EXTENSION = BMP" : "EXTENSION = PNG"}));
  }
  Possesso(f, u, g, m);
}

struct Riga {
  std::string nome;
  std::string chi;  // "2001", "2002" or "root"
  // Makes the row's files in its folder; gives the name the save is given.
  std::function<fs::path(const fs::path& d)> prepara;
  std::string errore;  // empty: the save succeeds
  bool bloccato = false;  // another save holds the file's lock meanwhile
};

// How a row's files lie: each makes the folder `d` of the row and gives
// the name the save is given.
using Prepara = std::function<fs::path(const fs::path& d)>;

// The document in a folder of the archive (root's, group 3000, 2775).
Prepara Nell_Archivio(std::string file, uid_t u, gid_t g, mode_t m) {
  return [=](const fs::path& d) {
    const fs::path f = Cartella_Condivisa(d / "arch") / file;
    Documento(f, u, g, m);
    return f;
  };
}

// The same, with an ACL that lets 2003 read it and a user attribute.
Prepara Con_Acl(std::string file, mode_t m) {
  return [=](const fs::path& d) {
    const fs::path f = Nell_Archivio(file, 2001, 3000, m)(d);
    const std::string acl = Acl_Con_Lettore(m, 2003);
    EXPECT_EQ(::setxattr(f.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << std::strerror(errno);
    EXPECT_EQ(::setxattr(f.c_str(), "user.archivio", "fatture 2024", 12, 0), 0) << std::strerror(errno);
    return f;
  };
}

// arch/FILE, a symlink to ../real/FILE, the document.
Prepara Per_Collegamento(std::string file, mode_t m) {
  return [=](const fs::path& d) {
    Cartella_Condivisa(d / "arch");
    Documento(Cartella_Condivisa(d / "real") / file, 2001, 3000, m);
    fs::create_symlink("../real/" + file, d / "arch" / file);
    return d / "arch" / file;
  };
}

// The owner's 0600 document beside another user's empty 0666 NAME.~tmp, in
// the archive's folder or in a sticky 1777 one.
Prepara Con_Tmp_Altrui(std::string file, bool appiccicosa) {
  return [=](const fs::path& d) {
    fs::path c = d / "pubblica";
    if (appiccicosa) {
      fs::create_directories(c);
      Possesso(c, 0, 0, 01777);
    } else {
      c = Cartella_Condivisa(d / "arch");
    }
    Documento(c / file, 2001, 2001, 0600);
    prova::Scrivi_Byte(c / (file + ".~tmp"), {});
    Possesso(c / (file + ".~tmp"), 2003, 2003, 0666);
    return c / file;
  };
}

// The document with a second name.
Prepara Con_Due_Nomi(std::string file) {
  return [=](const fs::path& d) {
    const fs::path f = Nell_Archivio(file, 2001, 3000, 0640)(d);
    fs::create_hard_link(f, f.parent_path() / ("altro_nome" + f.extension().string()));
    return f;
  };
}

// The document in its owner's folder that cannot be written.
Prepara In_Sola_Lettura(std::string file) {
  return [=](const fs::path& d) {
    const fs::path c = d / "chiusa";
    fs::create_directories(c);
    Documento(c / file, 2001, 3000, 0640);
    Possesso(c, 2001, 3000, 0555);
    return c / file;
  };
}

std::vector<Riga> Righe() {
  std::vector<Riga> r;
  r.push_back({"a plain file", "2001", [](const fs::path& d) {
                 const fs::path c = d / "casa";
                 fs::create_directories(c);
                 Possesso(c, 2001, 2001, 0755);
                 Documento(c / "doc.tif", 2001, 2001, 0644);
                 return c / "doc.tif";
               }});
  r.push_back({"a group member, another's 0660 file of the group", "2002", Nell_Archivio("doc.tif", 2001, 3000, 0660)});
  r.push_back({"the owner, its 0640 file of group 3000", "2001", Nell_Archivio("doc.tif", 2001, 3000, 0640)});
  r.push_back({"root, a user's 0600 file", "root", Nell_Archivio("doc.tif", 2001, 2001, 0600)});
  r.push_back({"an ACL for a third user and a user attribute", "2001", Con_Acl("doc.tif", 0640)});
  r.push_back({"a symlink into the real archive", "2002", Per_Collegamento("doc.tif", 0660)});
  // What another user left beside the file under the name earlier saves
  // used: an empty file anyone may write, in a shared and in a sticky
  // folder; a hard link to another file, or to the file itself; a symlink
  // into a private folder of the user saving.
  r.push_back({"another user's empty 0666 NAME.~tmp", "2001", Con_Tmp_Altrui("conf.tif", false)});
  r.push_back({"the same in a sticky 1777 folder", "2001", Con_Tmp_Altrui("conf.tif", true)});
  r.push_back({"NAME.~tmp a hard link to another file", "2001", [](const fs::path& d) {
                 const fs::path f = Nell_Archivio("doc.tif", 2001, 3000, 0640)(d), c = f.parent_path();
                 prova::Scrivi_Byte(c / "ledger.txt", {'r', 'i', 'g', 'h', 'e', '\n'});
                 Possesso(c / "ledger.txt", 2001, 3000, 0660);
                 fs::create_hard_link(c / "ledger.txt", c / "doc.tif.~tmp");
                 return f;
               }});
  r.push_back({"NAME.~tmp a hard link to NAME itself", "2001", [](const fs::path& d) {
                 const fs::path f = Nell_Archivio("doc.tif", 2001, 3000, 0640)(d);
                 fs::create_hard_link(f, f.parent_path() / "doc.tif.~tmp");
                 return f;
               }});
  r.push_back({"NAME.~tmp a symlink into the saver's private folder", "root", [](const fs::path& d) {
                 const fs::path privata = d / "privata";
                 fs::create_directories(privata);
                 Possesso(privata, 0, 0, 0700);
                 Documento(privata / "x.tif", 0, 0, 0600);
                 const fs::path f = Nell_Archivio("doc.tif", 2001, 3000, 0660)(d);
                 fs::create_symlink("../privata/x.tif", f.parent_path() / "doc.tif.~tmp");
                 fs::create_symlink("../privata/y.tif", f.parent_path() / "doc.tif.~tmp2");
                 return f;
               }});
  r.push_back({"a hard-linked file", "2001", Con_Due_Nomi("doc.tif")});
  r.push_back({"a read-only folder", "2001", In_Sola_Lettura("doc.tif")});
  r.push_back({"page 1's directory inside page 3's strip", "2001", [](const fs::path& d) {
                 const fs::path f = Cartella_Condivisa(d / "arch") / "doc.tif";
                 {
                   Scrittore s(f, true, false);
                   s.Aggiungi(Grigia(1));
                   const uint64_t link = s.Link();
                   s.Aggiungi(Grigia(2));
                   s.Striscia(s.Aggiungi(Grigia(3)), link - 10, 64);
                 }
                 Possesso(f, 2001, 3000, 0640);
                 return f;
               }, "lies inside the data of image 3"});
  r.push_back({"another save of the file holds its lock", "2002", Per_Collegamento("doc.tif", 0660),
               "another save of the file is running", true});
  // One image of another format: a new file that takes the old one's owner,
  // group, mode, ACL and attributes before it takes the name; or no save.
  r.push_back({"BMP: root, a user's 0640 file with an ACL and a user attribute", "root", Con_Acl("doc.bmp", 0640)});
  r.push_back({"BMP: a group member, another's 0660 file of the group", "2002", Nell_Archivio("doc.bmp", 2001, 3000, 0660),
               "cannot be given the file's owner and group (2001:3000)"});
  r.push_back({"BMP: a hard-linked file", "2001", Con_Due_Nomi("doc.bmp"), "the file has 2 names (hard links)"});
  r.push_back({"BMP: a read-only folder", "2001", In_Sola_Lettura("doc.bmp"), "cannot create a new file in"});
  r.push_back({"PNG: a symlink into the real archive", "2001", Per_Collegamento("doc.png", 0640)});
  r.push_back({"PNG: another user's empty 0666 NAME.~tmp in a sticky folder", "2001", Con_Tmp_Altrui("conf.png", true)});
  r.push_back({"PNG: the owner, its 0640 file of group 3000", "2001", Nell_Archivio("doc.png", 2001, 3000, 0640)});
  return r;
}

// One row in its own folder `d`: the files made, the save run as the
// row's user, and everything looked at again.
void Prova_Riga(const Riga& riga, const fs::path& d, const fs::path& aiutante, const fs::path& copia_di) {
  const fs::path dato = riga.prepara(d);
  std::error_code ec;
  const fs::path vero = fs::canonical(dato, ec);
  ASSERT_FALSE(ec) << dato;
  const std::string rel_vero = fs::relative(vero, d).string();
  const bool tiff = vero.extension() == ".tif";
  const int pagina = tiff && Conta_Immagini(vero) > 1 ? 2 : 1;
  const Immagine attesa = Girata(vero, pagina);
  const fs::path copia = copia_di.string() + vero.extension().string();
  Copia_Rada(vero, copia);
  const auto prima = Fotografia(d);
  const Stato_Nome file_prima = prima.at(rel_vero);

  std::vector<std::string> comando = Come(riga.chi);
  const auto salva = Comando_Salva(aiutante, dato, pagina);
  comando.insert(comando.end(), salva.begin(), salva.end());
  qod::prova::Esito_Comando esito;
  if (riga.bloccato) {
    const int fd = ::open(vero.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    esito = qod::prova::Esegui(comando);
    ::close(fd);
  } else {
    esito = qod::prova::Esegui(comando);
  }
  const auto dopo = Fotografia(d);

  // No name came or went; every other file is as it was, byte for byte,
  // with its owner, mode and attributes (another name of the file itself
  // stays one).
  std::vector<std::string> nomi_prima, nomi_dopo;
  for (const auto& [n, s] : prima) nomi_prima.push_back(n);
  for (const auto& [n, s] : dopo) nomi_dopo.push_back(n);
  ASSERT_EQ(nomi_dopo, nomi_prima);
  const Stato_Nome& file_dopo = dopo.at(rel_vero);
  for (const auto& [n, s] : prima) {
    if (n == rel_vero) continue;
    if (S_ISREG(s.modo) && s.ino == file_prima.ino) {
      EXPECT_EQ(dopo.at(n).ino, file_dopo.ino) << n << " is no longer a name of the file";
      continue;
    }
    EXPECT_TRUE(dopo.at(n) == s) << n << " changed";
  }
  // The file keeps who may read it; a TIFF file stays the same file.
  EXPECT_EQ(file_dopo.uid, file_prima.uid);
  EXPECT_EQ(file_dopo.gid, file_prima.gid);
  EXPECT_EQ(file_dopo.modo, file_prima.modo);
  EXPECT_EQ(file_dopo.attributi, file_prima.attributi);
  EXPECT_EQ(file_dopo.link, file_prima.link);
  if (tiff || !riga.errore.empty()) {
    EXPECT_EQ(file_dopo.ino, file_prima.ino);
  }

  if (!riga.errore.empty()) {
    EXPECT_EQ(esito.rc, 1) << esito.out << esito.err;
    EXPECT_NE(esito.out.find(riga.errore), std::string::npos) << esito.out;
    EXPECT_EQ(esito.out.rfind(dato.string() + ": ", 0), 0u) << esito.out;
    EXPECT_EQ(file_dopo.impronta, file_prima.impronta);
    return;
  }
  ASSERT_EQ(esito.rc, 0) << esito.out << esito.err;
  EXPECT_TRUE(Stessi_Pixel(Pagina_Di(vero, pagina), attesa));
  if (tiff) {
    EXPECT_EQ(Conta_Immagini(vero), 3);
    prova::Stesse_Altre_Pagine(copia, vero, static_cast<size_t>(pagina - 1));
  }
}

// The file system the rows run on.
struct Fs {
  std::string nome;
  long tipo;
};

void PrintTo(const Fs& f, std::ostream* os) { *os << f.nome; }

class Riscrittura_Utenti : public ::testing::TestWithParam<Fs> {};

TEST_P(Riscrittura_Utenti, IlFileRestaDiChiEraENessunAltroFileCambia) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the table saves as other users (setpriv to uids 2001 and 2002) and makes their files: it needs "
                    "root, and this test runs as uid "
                 << ::geteuid();
  if (qod::prova::Esegui(std::vector<std::string>{"setpriv", "--version"}).rc != 0) GTEST_SKIP() << "setpriv (util-linux) cannot be run";
  const Fs fs_prova = GetParam();
  std::string perche;
  // Where other users can run the saving program from: a folder on disk.
  const std::vector<fs::path> su_disco = {"/tmp", "/var/tmp", qod::prova::Cartella_Temporanea()};
  fs::path base = Cartella_Su(kExt4, su_disco, perche);
  if (base.empty()) base = Cartella_Su(Tipo_Fs("/tmp"), {"/tmp"}, perche);
  if (base.empty()) GTEST_SKIP() << "no folder other users can run the saving program from: " << perche;
  const Cartella_Radice radice_base(base);
  const fs::path aiutante = base / "bin" / "imaging_riscrivi_pagina";
  fs::create_directories(base / "bin");
  fs::copy_file(Aiutante(), aiutante);
  ::chmod((base / "bin").c_str(), 0755);
  ::chmod(aiutante.c_str(), 0755);

  // The rows' own folder, on the file system of the parameter.
  std::optional<Tmpfs> montato;
  fs::path radice;
  if (fs_prova.tipo == kExt4) {
    radice = Tipo_Fs(base) == kExt4 ? base / "righe" : fs::path();
    if (radice.empty()) GTEST_SKIP() << "ext4: " << perche;
  } else {
    radice = Cartella_Su(kTmpfs, {"/dev/shm", "/run/shm"}, perche);
    if (radice.empty()) {
      montato.emplace(base / "tmpfs", "mode=0755,size=64m");
      if (!montato->Ok()) GTEST_SKIP() << "tmpfs: " << perche << ", and none can be mounted: " << montato->Errore();
      radice = base / "tmpfs";
    }
  }
  const Cartella_Radice radice_righe(fs_prova.tipo == kExt4 || montato ? fs::path() : radice);
  fs::create_directories(radice);
  ::chmod(radice.c_str(), 0755);
  const fs::path copie = base / "copie";
  fs::create_directories(copie);

  int numero = 0;
  for (const Riga& riga : Righe()) {
    SCOPED_TRACE(fs_prova.nome + ": " + riga.nome);
    const fs::path d = radice / ("r" + std::to_string(++numero));
    fs::create_directories(d);
    ::chmod(d.c_str(), 0755);
    Prova_Riga(riga, d, aiutante, copie / ("r" + std::to_string(numero)));
  }
}

INSTANTIATE_TEST_SUITE_P(Fs, Riscrittura_Utenti, ::testing::Values(Fs{"ext4", kExt4}, Fs{"tmpfs", kTmpfs}),
                         [](const ::testing::TestParamInfo<Fs>& i) { return i.param.nome; });

// A full file system, and one without an inode left: a TIFF file, written
// in place, needs no inode but room for the new page; a file of another
// format needs both. What cannot be written fails naming why, the file as
// it was and no file left behind.
TEST(Riscrittura, UnDiscoPienoOSenzaInodiLasciaIlFileComEra) {
  if (::geteuid() != 0) GTEST_SKIP() << "the file systems of this test are mounted for it: that needs root";
  const qod::prova::Cartella_Prova cartella("riscrittura_pieno");
  struct Caso {
    const char* nome;
    const char* opzioni;  // of the tmpfs
    const char* file;
    bool riempi;          // filled to the last byte after the file is made
    const char* errore;   // empty: the save succeeds
  };
  const Caso casi[] = {
      {"TIFF, no room", "size=256k,nr_inodes=64", "doc.tif", true, "No space left on device"},
      {"BMP, no room", "size=256k,nr_inodes=64", "doc.bmp", true, "No space left on device"},
      {"TIFF, no inode", "size=4m,nr_inodes=3", "doc.tif", false, ""},
      {"BMP, no inode", "size=4m,nr_inodes=3", "doc.bmp", false, "cannot create a new file in"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path dove = cartella.Dir() / "m";
    Tmpfs t(dove, std::string("mode=0755,") + c.opzioni);
    if (!t.Ok()) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << t.Errore();
    const fs::path f = dove / c.file;
    Documento(f, 0, 0, 0644);
    // The rest of the inodes, or of the room, taken.
    for (int i = 0; !c.riempi && i < 8; ++i) prova::Scrivi_Byte(dove / ("pieno" + std::to_string(i)), {1});
    if (c.riempi) {
      const int fd = ::open((dove / "pieno").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      std::vector<char> blocco(4096, 1);
      while (::write(fd, blocco.data(), blocco.size()) > 0) {
      }
      while (::write(fd, blocco.data(), 1) > 0) {
      }
      ::close(fd);
    }
    const uint64_t impronta = prova::Impronta_Dati(f);
    const Immagine attesa = Girata(f, 1);
    const auto nomi = qod::prova::Nomi(dove);
    const auto esito = qod::prova::Esegui(Comando_Salva(Aiutante(), f, 1));
    EXPECT_EQ(qod::prova::Nomi(dove), nomi);
    if (*c.errore) {
      EXPECT_EQ(esito.rc, 1) << esito.out;
      EXPECT_NE(esito.out.find(c.errore), std::string::npos) << esito.out;
      EXPECT_EQ(esito.out.rfind(f.string() + ": ", 0), 0u) << esito.out;
      EXPECT_EQ(prova::Impronta_Dati(f), impronta);
    } else {
      EXPECT_EQ(esito.rc, 0) << esito.out;
      EXPECT_TRUE(Stessi_Pixel(Pagina_Di(f, 1), attesa));
    }
  }
}

// ---- Two saves at once ----------------------------------------------------------

// Two saves of different pages of one file at once, one through a symlink
// and one through the file's own name, round after round: each either
// saves its page or says another save of the file is running; a page saved
// is never lost, a page not saved is as it was.
TEST(Riscrittura, DueSalvataggiInsiemeNonPerdonoNulla) {
  const qod::prova::Cartella_Prova cartella("riscrittura_insieme");
  const fs::path reale = cartella.Dir() / "real" / "doc.tif", link = cartella.Dir() / "doc.tif",
                 iniziale = cartella.Dir() / "iniziale.tif";
  fs::create_directories(reale.parent_path());
  Documento_Tiff(iniziale, 3);
  fs::create_symlink("real/doc.tif", link);
  const Immagine uno = Pagina_Di(iniziale, 1), due = Pagina_Di(iniziale, 2), tre = Pagina_Di(iniziale, 3);
  Immagine uno_girata = uno, tre_girata = tre;
  ASSERT_TRUE(uno_girata.Ruota(27000, Nero));
  ASSERT_TRUE(tre_girata.Ruota(27000, Nero));
  int entrambi = 0;
  for (int giro = 0; giro < 20; ++giro) {
    SCOPED_TRACE("round " + std::to_string(giro + 1));
    fs::remove(reale);
    fs::copy_file(iniziale, reale);
    const fs::path out_a = cartella.Dir() / "a.txt", out_b = cartella.Dir() / "b.txt";
    fs::remove(out_a);
    fs::remove(out_b);
    qod::prova::Processo a({.argomenti = Comando_Salva(Aiutante(), link, 1), .uscita = out_a});
    qod::prova::Processo b({.argomenti = Comando_Salva(Aiutante(), reale, 3), .uscita = out_b});
    const int rc_a = a.Attendi().value_or(-1), rc_b = b.Attendi().value_or(-1);
    const std::string testo_a = qod::prova::File_Leggi(out_a), testo_b = qod::prova::File_Leggi(out_b);
    ASSERT_TRUE(rc_a == 0 || testo_a == link.string() + ": another save of the file is running\n") << testo_a;
    ASSERT_TRUE(rc_b == 0 || testo_b == reale.string() + ": another save of the file is running\n") << testo_b;
    ASSERT_TRUE(rc_a == 0 || rc_b == 0);
    entrambi += rc_a == 0 && rc_b == 0;
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_EQ(Conta_Immagini(reale), 3);
    EXPECT_TRUE(Stessi_Pixel(Pagina_Di(reale, 1), rc_a == 0 ? uno_girata : uno));
    EXPECT_TRUE(Stessi_Pixel(Pagina_Di(reale, 2), due));
    EXPECT_TRUE(Stessi_Pixel(Pagina_Di(reale, 3), rc_b == 0 ? tre_girata : tre));
  }
  RecordProperty("rounds_both_saved", entrambi);
}

// A reader loading a page while saves of it come one after another gets the
// page as one of the saves left it, never a mix, and never a failure but
// "the file changed while it was read" when the file changed under every
// one of its attempts. The saves go on (40 at least, 400 at most) until the
// reader has loaded the page whole as two saves left it.
TEST(Riscrittura, UnLettoreVedeUnaPaginaIntera) {
  const qod::prova::Cartella_Prova cartella("riscrittura_lettore");
  const fs::path f = cartella.Dir() / "doc.tif", basta = cartella.Dir() / "basta", fatti = cartella.Dir() / "fatti.txt";
  for (int i = 1; i <= 3; ++i) {
    Immagine p;
    ASSERT_TRUE(p.Crea(1240, 1754, 24));
    for (int y = 0; y < p.Altezza(); ++y)
      for (int x = 0; x < p.Larghezza(); ++x) p.Imposta_Pixel(x, y, prova::Motivo_Colore(x * i, y));
    ASSERT_TRUE(Salva(p, f, {0, i > 1, "EXTENSION = TIF"}));
  }
  // The page in each of its four turns.
  std::vector<Immagine> girate{Pagina_Di(f, 2)};
  for (int i = 0; i < 3; ++i) {
    girate.push_back(girate.back());
    ASSERT_TRUE(girate.back().Ruota(27000, Nero));
  }
  constexpr int kAlmeno = 40, kAlPiu = 400;
  qod::prova::Processo salvataggi(
      {.argomenti = {"/bin/sh", "-c",
                     "i=0; while [ $i -lt " + std::to_string(kAlPiu) + " ] && { [ $i -lt " + std::to_string(kAlmeno) +
                         " ] || [ ! -e \"$2\" ]; }; do \"$0\" \"$1\" 2 0 'EXTENSION = TIF' >/dev/null || exit 1; "
                         "i=$((i+1)); done; echo $i",
                     Aiutante().string(), f.string(), basta.string()},
       .uscita = fatti});
  int letture = 0, intere = 0, cambiate = 0;
  std::vector<bool> viste(girate.size());
  while (salvataggi.In_Esecuzione()) {
    Immagine im;
    const Esito e = Carica(f, im, 2);
    ++letture;
    if (!e) {
      ASSERT_NE(e.motivo.find("the file changed while it was read"), std::string::npos) << e.motivo;
      ++cambiate;
      continue;
    }
    const auto g = std::find_if(girate.begin(), girate.end(), [&im](const Immagine& x) { return Stessi_Pixel(im, x); });
    ASSERT_NE(g, girate.end()) << "load " << letture;
    viste[static_cast<size_t>(g - girate.begin())] = true;
    ++intere;
    if (std::count(viste.begin(), viste.end(), true) >= 2 && !fs::exists(basta)) prova::Scrivi_Byte(basta, {});
  }
  EXPECT_EQ(salvataggi.Attendi().value_or(-1), 0);
  EXPECT_GE(std::count(viste.begin(), viste.end(), true), 2) << intere << " whole loads";
  const int n = std::atoi(qod::prova::File_Leggi(fatti).c_str());
  EXPECT_GE(n, kAlmeno);
  EXPECT_TRUE(Stessi_Pixel(Pagina_Di(f, 2), girate[static_cast<size_t>(n % 4)]));
  RecordProperty("loads", std::to_string(intere) + " whole, " + std::to_string(cambiate) +
                              " changed under every attempt, over " + std::to_string(n) + " saves");
}

// ---- Names, and what they lead to -------------------------------------------------

// A file of another format whose name is as long as the folder takes (250
// and 255 bytes; one of two-byte characters, where the name the new file
// has for a moment is cut inside a character unless cut with care) is
// saved all the same, and no other name is left.
TEST(Riscrittura, UnNomeLungoQuantoLaCartellaConsente) {
  const qod::prova::Cartella_Prova cartella("riscrittura_nome_lungo");
  std::string due;
  for (int i = 0; i < 125; ++i) due += "\xC3\xA8";
  struct Caso {
    std::string nome;
    const char* opzioni;
  };
  const Caso casi[] = {
      {std::string(246, 'b') + ".bmp", "EXTENSION = BMP"},
      {std::string(251, 'p') + ".png", "EXTENSION = PNG"},
      {std::string(251, 'j') + ".jpg", "EXTENSION = JPG"},
      {due + "x.png", "EXTENSION = PNG"},
  };
  int numero = 0;
  for (const Caso& c : casi) {
    SCOPED_TRACE(std::to_string(c.nome.size()) + " bytes, " + c.nome.substr(c.nome.size() - 4));
    const fs::path d = cartella.Dir() / std::to_string(++numero), f = d / c.nome;
    fs::create_directories(d);
    Immagine p = Lettera(300, 200, numero);
    ASSERT_TRUE(p.Converti_Bit(24));
    // Made under a short name: the save of a new file adds a suffix of its own.
    ASSERT_TRUE(Salva(p, d / "breve", {0, false, c.opzioni}));
    fs::rename(d / "breve", f);
    Immagine girata = Pagina_Di(f, 1);
    ASSERT_TRUE(girata.Ruota(27000, Nero));
    const Esito e = Riscrivi_Pagina(girata, f, 1, {0, false, c.opzioni});
    ASSERT_TRUE(e) << e.motivo;
    EXPECT_EQ(qod::prova::Nomi(d), std::vector<std::string>{c.nome});
    const Immagine letta = Pagina_Di(f, 1);
    EXPECT_EQ(letta.Larghezza(), 200);
    EXPECT_EQ(letta.Altezza(), 300);
    if (f.extension() != ".jpg") {
      EXPECT_TRUE(Stessi_Pixel(letta, girata));
    }
  }
}

// A name that leads to no regular file (a FIFO, a folder, a device, a
// symlink to a FIFO) fails the save, "not a regular file: NAME", and what it
// leads to is never opened for writing: inotify sees no descriptor of it
// that could write closed, and nothing written.
TEST(Riscrittura, CioCheNonEUnFileNonVieneApertoPerScrivere) {
  const qod::prova::Cartella_Prova cartella("riscrittura_non_file");
  const fs::path d = cartella.Dir();
  ASSERT_EQ(::mkfifo((d / "coda.png").c_str(), 0666), 0);
  fs::create_directories(d / "cartella.png");
  fs::create_symlink("coda.png", d / "alla_coda.tif");
  struct Caso {
    const char* nome;   // saved
    const char* visto;  // what it leads to
  };
  std::vector<Caso> casi = {{"coda.png", "coda.png"}, {"cartella.png", "cartella.png"}, {"alla_coda.tif", "coda.png"}};
  // A device like /dev/null, where the test may make one.
  if (::mknod((d / "nulla.bmp").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) casi.push_back({"nulla.bmp", "nulla.bmp"});
  const Immagine pagina = prova::Nuova_Pagina();
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0) << std::strerror(errno);
    const qod::Alla_Uscita chiudi([in] { ::close(in); });
    ASSERT_GE(::inotify_add_watch(in, (d / c.visto).c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0) << std::strerror(errno);
    const Esito e = Riscrivi_Pagina(pagina, d / c.nome, 1, {});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.motivo, "not a regular file: " + (d / c.nome).string());
    alignas(inotify_event) char buf[4096];
    const ssize_t letti = ::read(in, buf, sizeof buf);
    EXPECT_TRUE(letti < 0 && errno == EAGAIN) << "events of " << letti << " bytes, the first of mask "
                                               << (letti > 0 ? reinterpret_cast<inotify_event*>(buf)->mask : 0);
  }
}

// ---- Growth ---------------------------------------------------------------------

uint64_t Dimensione(const fs::path& f) { return fs::file_size(f); }

// The bytes page k (from 0) takes: its directory, its tags' data and its
// strips.
uint64_t Ingombro(const fs::path& f, size_t k) {
  const prova::File_Letto l(f);
  if (k >= l.dir.size()) return 0;
  uint64_t n = l.link[k] + static_cast<uint64_t>(l.Off()) - l.dir[k];
  const auto voci = l.Voci(l.dir[k]);
  const prova::File_Letto::Voce_Letta *offset = nullptr, *conti = nullptr;
  for (const auto& v : voci) {
    if (v.dove) n += v.dim;
    if (v.tag == 273) offset = &v;
    if (v.tag == 279) conti = &v;
  }
  for (uint64_t s = 0; offset && conti && s < conti->conto; ++s) n += l.Valore(*conti, s);
  return n;
}

// Turns page `pagina` `volte` times as the viewer's write-back does, in this
// process; the file's size after each turn.
std::vector<uint64_t> Gira(const fs::path& f, int pagina, int volte) {
  std::vector<uint64_t> dimensioni;
  for (int i = 0; i < volte; ++i) {
    Immagine im = Pagina_Di(f, pagina);
    EXPECT_TRUE(im.Ruota(27000, Nero));
    Impostazioni s = Per_Il_File(f, im);
    std::replace(s.opzioni.begin(), s.opzioni.end(), '|', '\r');
    const Esito e = Riscrivi_Pagina(im, f, pagina, {s.compressione, false, s.opzioni});
    EXPECT_TRUE(e) << e.motivo;
    if (!e) break;
    dimensioni.push_back(Dimensione(f));
  }
  return dimensioni;
}

// A page turned again and again leaves the file no larger than one turn
// does plus one page: a colour A4 page of 300 dpi (26 MB uncompressed, as
// the write-back writes colour) 20 times, a group 4 page 200 times. The
// other pages stay as they were, and four turns give the page back.
TEST(Riscrittura, GirareUnaPaginaMolteVolteNonFaCrescereIlFile) {
  const qod::prova::Cartella_Prova cartella("riscrittura_crescita");
  struct Caso {
    const char* nome;
    int volte;
    std::function<void(const fs::path&)> crea;
  };
  const Caso casi[] = {
      {"3 colour A4 pages of 300 dpi, 20 turns", 20,
       [](const fs::path& f) {
         for (int i = 1; i <= 3; ++i) {
           Immagine p;
           ASSERT_TRUE(p.Crea(2480, 3508, 24));
           for (int y = 0; y < p.Altezza(); ++y)
             for (int x = 0; x < p.Larghezza(); ++x) p.Imposta_Pixel(x, y, prova::Motivo_Colore(x + i, y));
           p.Imposta_Dpi(300, 300);
           ASSERT_TRUE(Salva(p, f, {0, i > 1, "EXTENSION = TIF"}));
         }
       }},
      {"3 group 4 A4 pages of 200 dpi, 200 turns", 200, [](const fs::path& f) { Documento_Tiff(f, 3, 1728, 2292); }},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path f = cartella.Dir() / "doc.tif";
    fs::remove(f);
    c.crea(f);
    if (HasFatalFailure()) return;
    const Immagine uno = Pagina_Di(f, 1), due = Pagina_Di(f, 2), tre = Pagina_Di(f, 3);
    const std::vector<uint64_t> d = Gira(f, 2, c.volte);
    ASSERT_EQ(d.size(), static_cast<size_t>(c.volte));
    ASSERT_EQ(c.volte % 4, 0);
    // One turn adds the page: "one page" more is the most the page takes,
    // its directory and data, in any of its four turns.
    uint64_t pagina = 0;
    for (int i = 0; i < 4; ++i) {
      pagina = std::max(pagina, Ingombro(f, 1));
      (void)Gira(f, 2, 1);
    }
    const uint64_t massimo = d[0] + pagina;
    for (size_t i = 0; i < d.size(); ++i) ASSERT_LE(d[i], massimo) << "after turn " << i + 1;
    RecordProperty(c.volte == 20 ? "colour" : "group4",
                   "once " + std::to_string(d[0]) + ", at most " + std::to_string(*std::max_element(d.begin(), d.end())) +
                       ", bound " + std::to_string(massimo) + ", page " + std::to_string(pagina));
    EXPECT_TRUE(Stessi_Pixel(Pagina_Di(f, 1), uno));
    EXPECT_TRUE(Stessi_Pixel(Pagina_Di(f, 2), due));
    EXPECT_TRUE(Stessi_Pixel(Pagina_Di(f, 3), tre));
  }
}

// Bytes another page could reach are never used again, however often the
// page after them is turned: a number of a tag of another page that this
// code does not know, or a directory another page points to, that lead
// into the bytes of the page turned (as it was first), or a number that
// leads into the last bytes of page 2 (what begins there could run on into
// them), or a directory another page points to that does not read as one
// (an entry of a type this code does not know), whose strip they are.
// Those bytes stay as they were.
TEST(Riscrittura, CioCheUnAltraPaginaPuoRaggiungereNonVieneRiusato) {
  const qod::prova::Cartella_Prova cartella("riscrittura_raggiunti");
  auto scrivi = [](const fs::path& f, uint64_t dove, uint64_t v) {
    const std::vector<uint8_t> b = prova::Numeri(true, 4, {v});
    const int fd = ::open(f.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(::pwrite(fd, b.data(), b.size(), static_cast<off_t>(dove)), 4);
    ::close(fd);
  };
  // Page 1's EXIF directory given page 3's strip as its own.
  auto striscia_exif = [&](const fs::path& f, uint64_t prima, uint64_t striscia) {
    uint64_t exif = 0;
    {
      const prova::File_Letto l(f);
      for (const auto& v : l.Voci(prima))
        if (v.tag == 34665) exif = l.Valore(v, 0);
    }
    ASSERT_NE(exif, 0u);
    scrivi(f, exif + 2 + 5 * 12 + 8, striscia);
  };
  struct Caso {
    const char* nome;
    prova::Voce voce;  // of page 1
    // Makes page 1 reach the 64 bytes of page 3's strip at `striscia`.
    std::function<void(const fs::path& f, uint64_t prima, uint64_t striscia)> collega;
  };
  const Caso casi[] = {
      {"a private tag's number", {65000, 4, 1, prova::Numeri(true, 4, {0}), 0, {}},
       [&](const fs::path& f, uint64_t prima, uint64_t striscia) {
         // Tag 65000 is the last entry of page 1.
         scrivi(f, prima + 2 + 9 * 12 + 8, striscia);
       }},
      {"an EXIF directory's strip", {34665, 4, 1, {}, 0, {Grigia(40)}},
       striscia_exif},
      {"a private tag's number inside page 2's link", {65000, 4, 1, prova::Numeri(true, 4, {0}), 0, {}},
       [&](const fs::path& f, uint64_t prima, uint64_t) {
         uint64_t link = 0;
         {
           const prova::File_Letto l(f);
           link = l.link[1];
         }
         scrivi(f, prima + 2 + 9 * 12 + 8, link + 2);
       }},
      {"the strip of an EXIF block that does not read as a directory",
       {34665, 4, 1, {}, 0, {prova::Pagina{1, 40, {{65000, 99, 3, prova::Testi("abc"), 0, {}}}}}},
       striscia_exif},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const fs::path f = cartella.Dir() / "doc.tif";
    fs::remove(f);
    uint64_t prima = 0, terza = 0, striscia = 0;
    {
      Scrittore s(f, true, false);
      prima = s.Aggiungi(Grigia(1, {c.voce}));
      s.Aggiungi(Grigia(2));
      terza = s.Aggiungi(Grigia(3));
    }
    {
      const prova::File_Letto l(f);
      for (const auto& v : l.Voci(terza))
        if (v.tag == 273) striscia = l.Valore(v, 0);
    }
    c.collega(f, prima, striscia);
    auto tratto = [&f, striscia] {
      std::vector<uint8_t> b(64);
      const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(::pread(fd, b.data(), b.size(), static_cast<off_t>(striscia)), 64);
      ::close(fd);
      return b;
    };
    const std::vector<uint8_t> raggiunti = tratto();
    for (int giro = 0; giro < 4; ++giro) {
      ASSERT_EQ(Gira(f, 3, 1).size(), 1u);
      EXPECT_EQ(tratto(), raggiunti) << "turn " << giro + 1;
    }
  }
}

// ---- Killed on the way ----------------------------------------------------------

#if defined(__x86_64__)
// A run of the saving program under ptrace: stopped at each entry to and
// exit from a system call from its first flock (the save's lock) on,
// counted, and killed with SIGKILL at stop `fermata` (0: never).
struct Corsa {
  bool avviata = false, uccisa = false;
  int stato = 0;
  long fermate = 0;
};

Corsa Traccia(const std::vector<std::string>& argomenti, long fermata) {
  Corsa c;
  std::vector<char*> argv;
  for (const std::string& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A traced process has its one tracer: the leak checker of a sanitizer
  // build, which traces the process at its end, cannot run in it.
  std::vector<std::string> ambiente;
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) asan = std::string(*e) + ":detect_leaks=0";
    else ambiente.emplace_back(*e);
  }
  ambiente.push_back(asan);
  std::vector<char*> envp;
  for (std::string& e : ambiente) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int nulla = ::open("/dev/null", O_WRONLY);
    ::dup2(nulla, 1);
    ::dup2(nulla, 2);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::raise(SIGSTOP);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int st = 0;
  if (pid < 0 || ::waitpid(pid, &st, 0) != pid || !WIFSTOPPED(st)) return c;
  c.avviata = ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                       PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC) == 0;
  bool conta = false, entrata = true;
  intptr_t segnale = 0;
  while (c.avviata) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(segnale)) != 0) break;
    segnale = 0;
    if (::waitpid(pid, &st, 0) != pid) break;
    if (WIFEXITED(st) || WIFSIGNALED(st)) {
      c.stato = st;
      return c;
    }
    if (!WIFSTOPPED(st)) continue;
    const int sig = WSTOPSIG(st);
    if (sig == (SIGTRAP | 0x80)) {
      if (!conta && entrata) {
        user_regs_struct r{};
        if (::ptrace(PTRACE_GETREGS, pid, nullptr, &r) == 0 && r.orig_rax == SYS_flock) conta = true;
      }
      entrata = !entrata;
      if (conta && ++c.fermate == fermata) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        c.uccisa = true;
        c.stato = st;
        return c;
      }
    } else if (!(sig == SIGTRAP && (st >> 16) == PTRACE_EVENT_EXEC)) {
      segnale = sig;  // a signal of its own, passed on
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &st, 0);
  c.avviata = false;
  return c;
}

// Where the bytes of pages 1 and 2 end (their directories, tag data and
// strips): what no save of page 3 may change but the link of page 2.
uint64_t Fine_Prime_Due(const fs::path& f) {
  const prova::File_Letto l(f);
  uint64_t fine = 0;
  for (size_t k = 0; k < 2 && k < l.dir.size(); ++k) {
    fine = std::max(fine, l.link[k] + static_cast<uint64_t>(l.Off()));
    const auto voci = l.Voci(l.dir[k]);
    const prova::File_Letto::Voce_Letta *offset = nullptr, *conti = nullptr;
    for (const auto& v : voci) {
      if (v.dove) fine = std::max(fine, v.dove + v.dim);
      if (v.tag == 273) offset = &v;
      if (v.tag == 279) conti = &v;
    }
    for (uint64_t s = 0; offset && conti && s < offset->conto; ++s)
      fine = std::max(fine, l.Valore(*offset, s) + l.Valore(*conti, s));
  }
  return fine;
}

// A digest of the bytes of [0, fine) but the 4 at `salta`, holes passed over.
uint64_t Impronta_Fino(const fs::path& f, uint64_t fine, uint64_t salta) {
  const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
  uint64_t h = 1469598103934665603ull;
  std::vector<uint8_t> buf(1 << 20);
  for (uint64_t pos = 0; fd >= 0 && pos < fine;) {
    const off_t dati = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (dati < 0 || static_cast<uint64_t>(dati) >= fine) break;
    const uint64_t buco = std::min<uint64_t>(static_cast<uint64_t>(::lseek(fd, dati, SEEK_HOLE)), fine);
    for (uint64_t p = static_cast<uint64_t>(dati); p < buco;) {
      const ssize_t r = ::pread(fd, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), buco - p)), static_cast<off_t>(p));
      if (r <= 0) break;
      for (ssize_t i = 0; i < r; ++i)
        if (p + static_cast<uint64_t>(i) - salta >= 4) h = (h ^ (buf[static_cast<size_t>(i)] ^ ((p + static_cast<uint64_t>(i)) & 0xFF))) * 1099511628211ull;
      p += static_cast<uint64_t>(r);
    }
    pos = buco;
  }
  if (fd >= 0) ::close(fd);
  return h;
}
#endif

// A save of a page of a 500 MB file killed at points all through it, from
// the lock on: each system call it enters or leaves (the writes, the
// flushes, the one write of the link, the cut) counts as a point, and a
// spread of them is tried, the last ones (around the link) all of them. On
// three files: one whose new page goes past the end and then, in a second
// pass, over the old page's bytes; one whose new page goes past the end;
// one whose new page goes over free bytes before the old page, with the
// file cut after it. After each kill the file reads as the old one or as
// the new one, pages 1 and 2 byte for byte, no file was left beside it, and
// the next save succeeds.
TEST(Riscrittura, UccisaInOgniPuntoLasciaIlVecchioOIlNuovo) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the points of a save are told by its system calls, read from the registers of an x86-64";
#else
  const qod::prova::Cartella_Prova cartella("riscrittura_uccisa");
  const fs::path f = cartella.Dir() / "doc.tif";
  const fs::path stati[] = {cartella.Dir() / "in_coda_poi_sopra.tif", cartella.Dir() / "in_coda.tif",
                            cartella.Dir() / "sopra_e_taglio.tif"};
  {
    Scrittore s(f, true, false);
    s.Aggiungi(Grigia(1, {prova::Voce{65100, 7, uint64_t{500} << 20, {}, uint64_t{500} << 20, {}}}));
    s.Aggiungi(Grigia(2));
    s.Aggiungi(Grigia(3));
  }
  {
    Immagine colori;
    ASSERT_TRUE(colori.Crea(827, 1169, 24));
    for (int y = 0; y < colori.Altezza(); ++y)
      for (int x = 0; x < colori.Larghezza(); ++x) colori.Imposta_Pixel(x, y, prova::Motivo_Colore(x, y));
    ASSERT_TRUE(Sostituisci_Pagina_Tiff(colori, f, 3, {0, false, "EXTENSION = TIF"}));
  }
  ASSERT_GE(Dimensione(f), uint64_t{500} << 20);
  const std::vector<std::string> comando = Comando_Salva(Aiutante(), f, 3);
  for (const fs::path& stato : stati) {
    Copia_Rada(f, stato);
    ASSERT_EQ(qod::prova::Esegui(comando).rc, 0);
  }
  {
    Copia_Rada(stati[0], f);
    const Corsa prova_ptrace = Traccia(comando, 0);
    if (!prova_ptrace.avviata) GTEST_SKIP() << "a process cannot be traced here (ptrace)";
  }
  const std::vector<std::string> nomi = qod::prova::Nomi(cartella.Dir());
  for (const fs::path& stato : stati) {
    SCOPED_TRACE(stato.filename().string());
    const Immagine vecchia = Pagina_Di(stato, 3);
    Immagine nuova = vecchia;
    ASSERT_TRUE(nuova.Ruota(27000, Nero));
    const prova::File_Letto letto(stato);
    ASSERT_EQ(letto.dir.size(), 3u);
    const uint64_t fine = Fine_Prime_Due(stato), link = letto.link[1];
    const uint64_t impronta = Impronta_Fino(stato, fine, link);
    // The points of a whole save.
    Copia_Rada(stato, f);
    const Corsa intera = Traccia(comando, 0);
    ASSERT_TRUE(WIFEXITED(intera.stato) && WEXITSTATUS(intera.stato) == 0);
    ASSERT_GT(intera.fermate, 10);
    // Each file takes the road it is here for.
    if (stato == stati[1]) {
      EXPECT_GT(Dimensione(f), Dimensione(stato));
    }
    if (stato == stati[2]) {
      EXPECT_LT(Dimensione(f), Dimensione(stato));
    }
    std::vector<long> punti;
    for (long i = 1; i <= 40; ++i) punti.push_back(1 + (intera.fermate - 1) * (i - 1) / 39);
    for (long p = std::max(1L, intera.fermate - 24); p <= intera.fermate; ++p) punti.push_back(p);
    std::sort(punti.begin(), punti.end());
    punti.erase(std::unique(punti.begin(), punti.end()), punti.end());
    int vecchie = 0, nuove = 0;
    for (const long punto : punti) {
      SCOPED_TRACE("killed at stop " + std::to_string(punto) + " of " + std::to_string(intera.fermate));
      Copia_Rada(stato, f);
      const Corsa c = Traccia(comando, punto);
      ASSERT_TRUE(c.uccisa);
      ASSERT_TRUE(WIFSIGNALED(c.stato) && WTERMSIG(c.stato) == SIGKILL);
      EXPECT_EQ(qod::prova::Nomi(cartella.Dir()), nomi);
      {
        const prova::File_Letto l(f);
        ASSERT_EQ(l.dir.size(), 3u);
        EXPECT_EQ(l.dir[0], letto.dir[0]);
        EXPECT_EQ(l.dir[1], letto.dir[1]);
      }
      EXPECT_EQ(Impronta_Fino(f, fine, link), impronta);
      const Immagine ora = Pagina_Di(f, 3);
      const bool e_vecchia = Stessi_Pixel(ora, vecchia), e_nuova = Stessi_Pixel(ora, nuova);
      ASSERT_TRUE(e_vecchia || e_nuova);
      vecchie += e_vecchia;
      nuove += e_nuova;
      // The next save goes through.
      const auto dopo = qod::prova::Esegui(comando);
      ASSERT_EQ(dopo.rc, 0) << dopo.out;
      Immagine girata = ora;
      ASSERT_TRUE(girata.Ruota(27000, Nero));
      EXPECT_TRUE(Stessi_Pixel(Pagina_Di(f, 3), girata));
    }
    // Killed before the link was written, and after.
    EXPECT_GT(vecchie, 0);
    EXPECT_GT(nuove, 0);
    RecordProperty(stato.stem().string(), std::to_string(punti.size()) + " points of " +
                                              std::to_string(intera.fermate) + ": " + std::to_string(vecchie) +
                                              " old, " + std::to_string(nuove) + " new");
  }
#endif
}

}  // namespace
}  // namespace qod::img
