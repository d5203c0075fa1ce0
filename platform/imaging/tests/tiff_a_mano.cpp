#include "tiff_a_mano.h"

#include <gtest/gtest.h>

#include <sstream>

#include "campioni.h"
#include "formati.h"
#include "qod/prova/strumenti.h"

namespace qod::img::prova {

uint8_t Taglia_Tipo(uint16_t tipo) { return tipo < 19 ? kDim_Tipo[tipo] : 0; }

// Whether n bytes at `da` of `a` are those at `db` of `b`.
bool Stessi_Byte(const File_Letto& a, uint64_t da, const File_Letto& b, uint64_t db, uint64_t n) {
  std::vector<uint8_t> x(1 << 20), y(1 << 20);
  // Where the next data of a file lies from `off` (past `fine` when a hole
  // runs that far).
  auto dati = [](int fd, uint64_t off, uint64_t fine) {
    const off_t d = ::lseek(fd, static_cast<off_t>(off), SEEK_DATA);
    return d < 0 ? fine : std::min<uint64_t>(static_cast<uint64_t>(d), fine);
  };
  for (uint64_t fatti = 0; fatti < n;) {
    // A stretch that is a hole in both is zeros in both.
    const uint64_t salto = std::min(dati(a.fd, da + fatti, da + n) - da, dati(b.fd, db + fatti, db + n) - db);
    if (salto > fatti) {
      fatti = salto;
      continue;
    }
    const size_t q = static_cast<size_t>(std::min<uint64_t>(n - fatti, x.size()));
    if (::pread(a.fd, x.data(), q, static_cast<off_t>(da + fatti)) != static_cast<ssize_t>(q) ||
        ::pread(b.fd, y.data(), q, static_cast<off_t>(db + fatti)) != static_cast<ssize_t>(q) ||
        std::memcmp(x.data(), y.data(), q) != 0)
      return false;
    fatti += q;
  }
  return true;
}

// A copy of a file's bytes that keeps its holes (the files here hold holes
// of up to 4 GB).
void Copia_Rada(const fs::path& da, const fs::path& a) {
  const int i = ::open(da.c_str(), O_RDONLY | O_CLOEXEC);
  const int o = ::open(a.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(i, 0);
  ASSERT_GE(o, 0);
  struct stat st {};
  ::fstat(i, &st);
  std::vector<uint8_t> buf(1 << 20);
  for (off_t pos = 0; pos < st.st_size;) {
    const off_t dati = ::lseek(i, pos, SEEK_DATA);
    if (dati < 0) break;
    const off_t buco = ::lseek(i, dati, SEEK_HOLE);
    for (off_t p = dati; p < buco;) {
      const ssize_t r = ::pread(i, buf.data(), static_cast<size_t>(std::min<off_t>(static_cast<off_t>(buf.size()), buco - p)), p);
      ASSERT_GT(r, 0);
      ASSERT_EQ(::pwrite(o, buf.data(), static_cast<size_t>(r), p), r);
      p += r;
    }
    pos = buco;
  }
  ASSERT_EQ(::ftruncate(o, st.st_size), 0);
  ::close(i);
  ::close(o);
}

// A digest of a file's size and bytes that reads only what its holes leave
// (the files here hold holes of up to 4 GB).
uint64_t Impronta_Dati(const fs::path& f) {
  const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  ::fstat(fd, &st);
  const uint64_t n = static_cast<uint64_t>(st.st_size);
  uint64_t h = 1469598103934665603ull;
  auto mescola = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  mescola(n);
  std::vector<uint8_t> buf(1 << 20);
  for (uint64_t pos = 0; pos < n;) {
    const off_t dati = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (dati < 0) break;
    const off_t buco = ::lseek(fd, dati, SEEK_HOLE);
    mescola(static_cast<uint64_t>(dati));
    for (uint64_t p = static_cast<uint64_t>(dati); p < static_cast<uint64_t>(buco);) {
      const ssize_t r = ::pread(fd, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), static_cast<uint64_t>(buco) - p)),
                                static_cast<off_t>(p));
      if (r <= 0) break;
      for (ssize_t i = 0; i < r; ++i) h = (h ^ buf[static_cast<size_t>(i)]) * 1099511628211ull;
      p += static_cast<uint64_t>(r);
    }
    pos = static_cast<uint64_t>(buco);
  }
  ::close(fd);
  return h;
}

// The blocks of tiffdump's listing, one a directory, without the line that
// tells where the directory lies and links.
std::vector<std::string> Tiffdump(const fs::path& f) {
  const qod::prova::Esito_Comando r = qod::prova::Esegui({"tiffdump", f.string()});
  std::vector<std::string> blocchi;
  std::istringstream in(r.out);
  for (std::string riga; std::getline(in, riga);) {
    if (riga.rfind("Directory ", 0) == 0) blocchi.emplace_back();
    else if (!blocchi.empty()) blocchi.back() += riga + "\n";
  }
  return blocchi;
}

void Stesse_Altre_Pagine(const fs::path& prima, const fs::path& dopo, size_t k) {
  const File_Letto a(prima), b(dopo);
  ASSERT_EQ(b.le, a.le);
  ASSERT_EQ(b.grande, a.grande);
  ASSERT_EQ(b.dir.size(), a.dir.size());
  // A directory whose link spans two blocks of 512 bytes is copied, as it
  // stands, beside the new page, and so is each one before it until a link
  // inside one block: that link is the one rewritten.
  auto in_un_blocco = [&a](uint64_t l) { return l / 512 == (l + static_cast<uint64_t>(a.Off()) - 1) / 512; };
  size_t copiate = k;
  while (copiate > 0 && !in_un_blocco(a.link[copiate - 1])) --copiate;
  for (size_t i = 0; i < a.dir.size(); ++i) {
    if (i == k) continue;
    if (i >= copiate && i < k) {
      ASSERT_GE(b.dir[i], a.dimensione) << "page " << i + 1 << " copied";
      ASSERT_TRUE(in_un_blocco(b.link[i])) << "page " << i + 1;
    } else {
      ASSERT_EQ(b.dir[i], a.dir[i]) << "page " << i + 1 << " moved";
    }
  }
  ASSERT_GE(b.dimensione, a.dimensione);
  // Byte for byte, around the link changed.
  const uint64_t link = copiate == 0 ? (a.grande ? 8 : 4) : a.link[copiate - 1];
  ASSERT_TRUE(in_un_blocco(link));
  ASSERT_TRUE(Stessi_Byte(a, 0, b, 0, link));
  ASSERT_TRUE(Stessi_Byte(a, link + a.Off(), b, link + a.Off(), a.dimensione - link - a.Off()));
  for (size_t i = 0; i < a.dir.size(); ++i) {
    if (i == k) continue;
    const auto va = a.Voci(a.dir[i]), vb = b.Voci(b.dir[i]);
    ASSERT_EQ(va.size(), vb.size()) << "page " << i + 1;
    ASSERT_FALSE(va.empty()) << "page " << i + 1;
    const File_Letto::Voce_Letta *offset = nullptr, *conti = nullptr;
    for (size_t j = 0; j < va.size(); ++j) {
      ASSERT_TRUE(va[j].byte == vb[j].byte) << "page " << i + 1 << ", tag " << va[j].tag;
      if (va[j].dove) {
        ASSERT_TRUE(Stessi_Byte(a, va[j].dove, b, vb[j].dove, va[j].dim)) << "page " << i + 1 << ", tag " << va[j].tag;
      }
      if (va[j].tag == 273) offset = &va[j];
      if (va[j].tag == 279) conti = &va[j];
    }
    ASSERT_TRUE(offset && conti) << "page " << i + 1;
    for (uint64_t s = 0; s < offset->conto; ++s) {
      const uint64_t dove = a.Valore(*offset, s), quanti = a.Valore(*conti, s);
      ASSERT_TRUE(Stessi_Byte(a, dove, b, dove, quanti)) << "page " << i + 1 << ", strip " << s;
    }
  }
}

Immagine Nuova_Pagina() {
  Immagine im;
  EXPECT_TRUE(im.Crea(24, 16, 1));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) im.Imposta_Pixel(x, y, prova::Motivo_Bit(x, y) ? Nero : Bianco);
  return im;
}

}  // namespace qod::img::prova
