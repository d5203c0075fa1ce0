/*
 * Turns a logical font request into a FreeType face and draws ANSI text with it as coverage
 * planes. Font::Create asks fontconfig for a file through Scegli and Fc_Abbina, opens it, picks a
 * charmap and a pixel size, and stores the metrics and the underline and strike-out rows in Impl.
 * Extent and Render both map bytes to glyphs with Glifi and sum the cached advances from
 * Avanzamento. Render lays the cell, the lines and the glyph outlines into one turned frame, clips
 * them, and fills the `box` and `ink` planes; Draw then paints those planes into a PixelSink, and
 * TextOut chains the two. The FreeType library, the fontconfig configuration and the face-choice
 * cache are process-wide statics, reached only with Library_Lock held.
 */
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <tuple>
#include <unordered_map>

#include "charset.h"
#include "qod/ansi.h"
#include "qod/arresto.h"
#include "qod/basic.h"
#include "qod/text/text.h"

namespace qod::text {
namespace {

// Upper bound on the em size in pixels: Create fails above it, and allows up to four times it for
// a horizontal size set by a width.
constexpr int64_t kMaxPpem = 16384;
// Cap on each side and on the area of a rendered plane; ink and box each take this many bytes at
// most.
constexpr int64_t kMaxPlanePixels = 32LL * 1024 * 1024;
// Cell height used when LogFont::height is 0.
constexpr int kDefaultCellHeight = 16;
// Create cuts the face name to this many bytes before trimming blanks, so bytes past the cut never
// count.
constexpr size_t kFaceNameBytes = 31;

// Glyphs are fitted to the pixel grid by FreeType's own hinter, for black
// and white or for grey: with the fonts' own instructions, black-and-white
// glyphs overlap their neighbours at some small sizes. Both renderings share
// the black-and-white advances, so a text has one extent whatever its target.
constexpr FT_Int32 kCaricaMono = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT;
constexpr FT_Int32 kCaricaGrigio = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL | FT_LOAD_FORCE_AUTOHINT;

// The FreeType library and fontconfig are shared by every font; opening and
// closing faces and rasterising go through this lock.
std::mutex& Library_Lock() {
  // A function-local static, so it is built on first use and is ready whichever translation unit
  // calls first.
  static std::mutex m;
  return m;
}

FT_Library Library() {
  // Initialised once under the language's thread-safe static rule; if FreeType fails to start, the
  // null stays for the life of the process and every Create reports it.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t Arrotonda(double v) { return static_cast<int64_t>(std::llround(v)); }

// Saturates instead of wrapping: an extent of 3e9 pixels becomes INT_MAX.
int Limita_Int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// ---- Choosing the physical font ------------------------------------------

// A fontconfig configuration of our own, freed at exit (the library's
// default one lives until the process ends).
FcConfig* Configurazione() {
  struct Chiudi {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
  };
  // When loading fails this holds null, no deleter runs, and Scegli's fc_pronto stays false.
  static std::unique_ptr<FcConfig, Chiudi> config(FcInitLoadConfigAndFonts());
  return config.get();
}

// One fontconfig answer: file and face index for FT_New_Face, the family reported in TextMetrics,
// the matched weight and slant that Create compares with the request for synthetic bold and
// italic, and whether the face covers the charset's language.
struct Scelta {
  std::string file;
  int index = 0;
  std::string family;
  int fc_weight = FC_WEIGHT_REGULAR;
  int fc_slant = FC_SLANT_ROMAN;
  bool covers = true;
};

// A null language means the charset has nothing to check and counts as covered; a face without a
// language set never covers. FcLangDifferentTerritory still counts as covered.
bool Copre_Lingua(FcPattern* p, const char* lang) {
  if (lang == nullptr) return true;
  FcLangSet* ls = nullptr;
  if (FcPatternGetLangSet(p, FC_LANG, 0, &ls) != FcResultMatch || ls == nullptr) return false;
  return FcLangSetHasLang(ls, reinterpret_cast<const FcChar8*>(lang)) != FcLangDifferentLang;
}

// `lang_pattern` steers the match towards a script, while `lang_needed` is only tested on the
// result. Weight is clamped to 1..1000 on the OpenType scale, then converted to fontconfig's
// scale. Returns nullopt when nothing matches or the match has no file.
std::optional<Scelta> Fc_Abbina(const std::string* family, int weight, bool italic, const char* lang_pattern,
                                const char* lang_needed) {
  FcPattern* pat = FcPatternCreate();
  if (pat == nullptr) return std::nullopt;
  if (family != nullptr) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
  if (lang_pattern != nullptr) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang_pattern));
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Configuration substitution and then default substitution must both run on the pattern before
  // FcFontMatch.
  FcConfigSubstitute(Configurazione(), pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(Configurazione(), pat, &res);
  FcPatternDestroy(pat);
  if (m == nullptr) return std::nullopt;
  Scelta s;
  FcChar8* str = nullptr;
  if (FcPatternGetString(m, FC_FILE, 0, &str) == FcResultMatch && str != nullptr)
    s.file = reinterpret_cast<const char*>(str);
  if (FcPatternGetString(m, FC_FAMILY, 0, &str) == FcResultMatch && str != nullptr)
    s.family = reinterpret_cast<const char*>(str);
  // Missing index, weight or slant leave Scelta's defaults of 0, regular and roman.
  FcPatternGetInteger(m, FC_INDEX, 0, &s.index);
  FcPatternGetInteger(m, FC_WEIGHT, 0, &s.fc_weight);
  FcPatternGetInteger(m, FC_SLANT, 0, &s.fc_slant);
  s.covers = Copre_Lingua(m, lang_needed);
  FcPatternDestroy(m);
  // FreeType needs a path, so a match without one is useless.
  if (s.file.empty()) return std::nullopt;
  return s;
}

// The face name asked for, then, when that family lacks the character set's
// script, the nearest installed font that has it; when none has it, the
// face name's font all the same.
std::optional<Scelta> Scegli(const std::string& family, int weight, bool italic, uint8_t cs) {
  // Keyed by all four inputs and holding the final choice after any fallback; failures are not
  // stored. The map has no lock of its own; Create calls Scegli with Library_Lock held.
  static std::map<std::tuple<std::string, int, bool, uint8_t>, Scelta> cache;
  // Evaluated once, so a failed configuration is never retried.
  static bool fc_pronto = Configurazione() != nullptr;
  auto key = std::make_tuple(family, weight, italic, cs);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  if (!fc_pronto) return std::nullopt;
  const char* lang = detail::Charset_Info(cs).lang;
  auto s = Fc_Abbina(family.empty() ? nullptr : &family, weight, italic, nullptr, lang);
  if (!s) return std::nullopt;
  if (!s->covers) {
    // The second try drops the family and puts the language into the pattern. Its answer replaces
    // the first only if it really covers; otherwise the named face stays with covers false, which
    // reaches TextMetrics::charset_covered.
    auto alt = Fc_Abbina(nullptr, weight, italic, lang, lang);
    if (alt && alt->covers) s = alt;
  }
  // Face names come from data: the cache is bounded.
  if (cache.size() >= 256) cache.clear();
  cache.emplace(key, *s);
  return s;
}

// The classic average character width: the weighted mean of the lower-case
// letters and the blank. The faces that stand in for the Windows ones carry
// an all-glyph average in their tables; this is the value the originals
// carry, so a width asked for scales the text as it did there.
constexpr char kLettereMedia[] = "abcdefghijklmnopqrstuvwxyz ";
constexpr int kPesiMedia[] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                              56, 17, 4,  49, 56,  71, 31, 10, 18, 3,  18, 2, 166};

// Returns an average width in font units. The letter table is read through the charmap as code
// points, so it is tried only for a Unicode map. The weights sum to 1000, so if every letter and
// the blank advanced 500 units the result would be 500. Otherwise the OS/2 average is used, and
// failing that half the em.
double Media_Unita(FT_Face face, bool unicode) {
  if (unicode) {
    double somma = 0;
    bool tutte = true;
    for (int i = 0; i < 27; ++i) {
      FT_UInt g = FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<unsigned char>(kLettereMedia[i])));
      FT_Fixed adv = 0;
      // One missing letter or failed advance abandons the weighted mean altogether, not just that
      // letter.
      if (g == 0 || FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &adv) != 0) {
        tutte = false;
        break;
      }
      somma += static_cast<double>(adv) * kPesiMedia[i];
    }
    if (tutte && somma > 0) return somma / 1000.0;
  }
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->xAvgCharWidth > 0)
    return os2->xAvgCharWidth;
  return face->units_per_EM / 2.0;
}

// How Glifi turns bytes into glyph indices; Create sets it from the charmap it manages to select.
enum class Mappa { kUnicode, kMsSymbol, kCustom };

bool Seleziona(FT_Face face, FT_Encoding enc) { return FT_Select_Charmap(face, enc) == 0; }

// True when the selected charmap gives a glyph for some byte from 32 up: a
// font's built-in encoding may be empty (an OpenType symbol font carries its
// symbols in its Unicode charmap, at the codes of the symbol set).
bool Mappa_Byte(FT_Face face) {
  // Control bytes below 32 are not counted.
  for (FT_ULong c = 32; c < 256; ++c)
    if (FT_Get_Char_Index(face, c) != 0) return true;
  return false;
}

// Rotation by the escapement. `assiale` is true only for quarter turns, which lets
// Riempi_Rettangolo skip sampling. With escapement 900 (c 0, s 1), X(10, 0) is 0 and Y(10, 0) is
// -10: ten pixels along the baseline lie ten pixels up.
struct Geometria {
  double c = 1;  // cos of the escapement
  double s = 0;  // sin
  bool assiale = true;
  // Text frame (u along the baseline, v down the cell) to device, relative
  // to the reference point, y down.
  double X(double u, double v) const { return u * c + v * s; }
  double Y(double u, double v) const { return -u * s + v * c; }
  // U and V invert X and Y, because the rotation is orthonormal.
  double U(double x, double y) const { return x * c - y * s; }
  double V(double x, double y) const { return x * s + y * c; }
};

Geometria Geometria_Da(int32_t escapement) {
  // Normalises into 0..3599: -900 gives -900, then 2700, which is c 0 and s -1.
  int64_t e = escapement % 3600;
  if (e < 0) e += 3600;
  Geometria g;
  switch (e) {
    // Exact values for quarter turns: a computed cos(pi/2) is about 6e-17, not 0, which would
    // clear `assiale` and make Render rotate the outlines for nothing.
    case 0: g.c = 1, g.s = 0; break;
    case 900: g.c = 0, g.s = 1; break;
    case 1800: g.c = -1, g.s = 0; break;
    case 2700: g.c = 0, g.s = -1; break;
    default: {
      double a = static_cast<double>(e) * std::numbers::pi / 1800.0;
      g.c = std::cos(a);
      g.s = std::sin(a);
      g.assiale = false;
    }
  }
  return g;
}

struct Limiti {
  // Starts inverted, so the first non-empty Unisci sets all four sides and Vuoto holds until then;
  // empty rectangles are ignored.
  int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  void Unisci(int64_t l2, int64_t t2, int64_t r2, int64_t b2) {
    if (l2 >= r2 || t2 >= b2) return;
    l = std::min(l, l2), t = std::min(t, t2), r = std::max(r, r2), b = std::max(b, b2);
  }
  bool Vuoto() const { return l >= r || t >= b; }
};

// The device bounds of a text-frame rectangle.
void Unisci_Rettangolo(Limiti& lim, const Geometria& g, double u0, double v0, double u1, double v1) {
  if (u0 >= u1 || v0 >= v1) return;
  double xs[4] = {g.X(u0, v0), g.X(u1, v0), g.X(u1, v1), g.X(u0, v1)};
  double ys[4] = {g.Y(u0, v0), g.Y(u1, v0), g.Y(u1, v1), g.Y(u0, v1)};
  // Floor and ceil widen the bounds to whole pixels that contain every turned corner.
  lim.Unisci(static_cast<int64_t>(std::floor(*std::min_element(xs, xs + 4))),
             static_cast<int64_t>(std::floor(*std::min_element(ys, ys + 4))),
             static_cast<int64_t>(std::ceil(*std::max_element(xs, xs + 4))),
             static_cast<int64_t>(std::ceil(*std::max_element(ys, ys + 4))));
}

// Half the diagonal of a pixel: no point of a pixel is farther from its centre.
constexpr double kMezzaDiagonale = 0.7072;

// Fills a text-frame rectangle into a plane whose top-left pixel is (L, T):
// a pixel is covered when its centre lies inside; turned rectangles on a
// grey plane get 4 x 4 samples per pixel.
void Riempi_Rettangolo(Plane& p, int64_t L, int64_t T, const Geometria& g, double u0, double v0, double u1, double v1,
                       bool grey) {
  if (u0 >= u1 || v0 >= v1) return;
  // Mono planes and quarter-turn rectangles use one centre test per pixel.
  const bool campioni = grey && !g.assiale;
  auto dentro = [&](double x, double y) {
    double u = g.U(x, y), v = g.V(x, y);
    return u >= u0 && u < u1 && v >= v0 && v < v1;
  };
  for (int py = 0; py < p.height; ++py) {
    // Each row reports its work to Arresto_Visto, four times the width when sampling. On a stop
    // the plane is left partly filled; Render checks Arresto_Avvenuto afterwards.
    if (Arresto_Visto(campioni ? 4 * int64_t{p.width} : p.width)) return;
    uint8_t* riga = p.data.data() + static_cast<size_t>(py) * static_cast<size_t>(p.stride);
    for (int px = 0; px < p.width; ++px) {
      const double x = static_cast<double>(L + px) + 0.5, y = static_cast<double>(T + py) + 0.5;
      int cop = 0;
      if (!campioni) {
        cop = dentro(x, y) ? 255 : 0;
      } else {
        // Whole pixels inside or outside need no samples.
        const double u = g.U(x, y), v = g.V(x, y), d = kMezzaDiagonale;
        // Rotation keeps distances, so a pixel whose centre lies at least d inside every edge in u
        // and v has all its corners inside; the second test is the mirror case.
        if (u - d >= u0 && u + d < u1 && v - d >= v0 && v + d < v1) {
          cop = 255;
        } else if (u + d < u0 || u - d >= u1 || v + d < v0 || v - d >= v1) {
          cop = 0;
        } else {
          int n = 0;
          for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) n += dentro(x + (sx - 1.5) / 4, y + (sy - 1.5) / 4) ? 1 : 0;
          // 16 hits give 255; 8 give 8 * 255 / 16 = 127 by integer division.
          cop = n * 255 / 16;
        }
      }
      // Taking the maximum keeps underline and strike-out from adding up where they overlap on the
      // ink plane.
      if (cop > riga[px]) riga[px] = static_cast<uint8_t>(cop);
    }
  }
}

// 16.16 fixed point: 1.0 gives 65536 and -0.5 gives -32768.
FT_Fixed Fisso(double v) { return static_cast<FT_Fixed>(std::llround(v * 65536.0)); }

}  // namespace

// ---- The font --------------------------------------------------------------

struct Font::Impl {
  // A copy of the request, with the face name cut and trimmed.
  LogFont logical;
  TextMetrics metrics;
  FT_Face face = nullptr;
  Mappa mappa = Mappa::kUnicode;
  // The em size in pixels that Create settled on; Render uses it in its culling radius.
  int ppem = 0;
  int extra_bold = 0;  // pixels added to every advance by synthetic emboldening
  // Set with synthetic italic; Render then shears each outline.
  bool oblique = false;
  int ul_top = 0, ul_height = 0;  // rows below the top of the cell
  int so_top = 0, so_height = 0;
  // Glyph index to pixel advance. It is mutable so the const Extent and Render can fill it, and it
  // is unlocked, which relies on one thread per font.
  mutable std::unordered_map<FT_UInt, int> advances;

  // Faces share the one library, so freeing happens under its lock.
  ~Impl() {
    if (face != nullptr) {
      std::lock_guard lock(Library_Lock());
      FT_Done_Face(face);
    }
  }

  // Symbol and custom maps give one glyph per byte; the Unicode map gives one per character the
  // charset decoding yields. Index 0 is the missing glyph, and it still takes an advance.
  std::vector<FT_UInt> Glifi(std::string_view ansi) const {
    std::vector<FT_UInt> g;
    g.reserve(ansi.size());
    if (mappa == Mappa::kMsSymbol) {
      for (unsigned char b : ansi) {
        // Symbol fonts place byte b at U+F000 + b, so byte 0x41 tries 0xF041 and then falls back
        // to 0x41.
        FT_UInt i = FT_Get_Char_Index(face, 0xF000u + b);
        g.push_back(i != 0 ? i : FT_Get_Char_Index(face, b));
      }
    } else if (mappa == Mappa::kCustom) {
      for (unsigned char b : ansi) g.push_back(FT_Get_Char_Index(face, b));
    } else {
      for (char32_t c : detail::Charset_Decodifica(ansi, logical.charset))
        g.push_back(c == detail::kNoChar ? 0 : FT_Get_Char_Index(face, c));
    }
    return g;
  }

  // The advance comes back from FreeType in 16.16 pixels at the current size. 7.5 px (491520)
  // rounds to 8, and with extra_bold 1 it becomes 9. A failed query still caches extra_bold alone.
  int Avanzamento(FT_UInt glifo) const {
    auto it = advances.find(glifo);
    if (it != advances.end()) return it->second;
    // The hinted advance of the black-and-white rendering, for both
    // renderings: hinting widens glyphs at small sizes, and the advance keeps
    // them apart.
    FT_Fixed adv = 0;
    int px = 0;
    if (FT_Get_Advance(face, glifo, kCaricaMono, &adv) == 0)
      px = static_cast<int>(std::llround(static_cast<double>(adv) / 65536.0));
    px += extra_bold;
    advances.emplace(glifo, px);
    return px;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

const LogFont& Font::Logical() const { return impl_->logical; }
const TextMetrics& Font::Metrics() const { return impl_->metrics; }

std::unique_ptr<Font> Font::Create(const LogFont& logical, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<Font> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->logical = logical;
  // The byte limit applies before trimming, so a name of 40 bytes keeps only its first 31 whatever
  // they hold.
  std::string nome = logical.face_name.substr(0, std::min(logical.face_name.size(), kFaceNameBytes));
  nome = Trim(nome);
  impl->logical.face_name = nome;
  // 0 becomes 400; 2000 becomes 1000 and -5 becomes 1.
  const int weight = logical.weight == 0 ? 400 : std::clamp(logical.weight, 1, 1000);

  // The lock is declared after `impl`, so on a failed return it is released before ~Impl takes it
  // again for FT_Done_Face; moving it above `impl` would make one thread lock the same std::mutex
  // twice.
  std::lock_guard lock(Library_Lock());
  if (Library() == nullptr) return fail("FreeType non disponibile");
  // fontconfig takes UTF-8, so the ANSI face name is converted, and the cache is keyed by the
  // converted name.
  auto scelta = Scegli(Ansi_A_Utf8(nome), weight, logical.italic, logical.charset);
  if (!scelta) return fail("nessun font per \"" + Ansi_A_Utf8(nome) + "\"");
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), scelta->file.c_str(), scelta->index, &face) != 0 || face == nullptr)
    return fail("font illeggibile: " + scelta->file);
  // Stored at once, so every later failure frees the face through ~Impl.
  impl->face = face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return fail("font non scalabile: " + scelta->file);

  // Character map: the symbol set reads the font's own symbol encoding (a
  // built-in encoding that holds none of the bytes is passed over); a font
  // that has only a symbol encoding is read through it whatever the set.
  if (logical.charset == charset::kSymbol && Seleziona(face, FT_ENCODING_MS_SYMBOL)) {
    impl->mappa = Mappa::kMsSymbol;
  } else if (logical.charset == charset::kSymbol && Seleziona(face, FT_ENCODING_ADOBE_CUSTOM) && Mappa_Byte(face)) {
    impl->mappa = Mappa::kCustom;
  } else if (Seleziona(face, FT_ENCODING_UNICODE)) {
    impl->mappa = Mappa::kUnicode;
  } else if (Seleziona(face, FT_ENCODING_MS_SYMBOL)) {
    impl->mappa = Mappa::kMsSymbol;
  } else if (Seleziona(face, FT_ENCODING_ADOBE_CUSTOM)) {
    impl->mappa = Mappa::kCustom;
  }

  // Vertical size from the Windows ascent and descent.
  const double em = face->units_per_EM;
  // FreeType's descender is negative, so it is negated into a depth.
  double win_a = face->ascender, win_d = -static_cast<double>(face->descender);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a face without an OS/2 table with version 0xFFFF.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    win_a = os2->usWinAscent;
    win_d = os2->usWinDescent;
  }
  // Last resort: an 80/20 split of the em.
  if (win_a + win_d <= 0) win_a = em * 0.8, win_d = em * 0.2;

  // With em 1000 and Windows ascent 900 and descent 300, height 16 gives p 13.33, ppem 13, ascent
  // 12 and descent 4. Height -12 gives ppem 12, ascent round(10.8) = 11 and descent round(3.6) =
  // 4, a cell of 15.
  int64_t h = logical.height == 0 ? kDefaultCellHeight : logical.height;
  int64_t ppem = 0, ascent = 0, descent = 0;
  if (h > 0) {
    double p = static_cast<double>(h) * em / (win_a + win_d);
    // Tested before rounding, so an oversized height fails before any cast.
    if (p > kMaxPpem) return fail("font troppo grande");
    ppem = std::max<int64_t>(1, Arrotonda(p));
    ascent = Arrotonda(win_a * static_cast<double>(h) / (win_a + win_d));
    // Descent is the remainder, so the cell is exactly `h` rows.
    descent = h - ascent;
  } else {
    ppem = -h;
    if (ppem > kMaxPpem) return fail("font troppo grande");
    ascent = Arrotonda(win_a * static_cast<double>(ppem) / em);
    descent = Arrotonda(win_d * static_cast<double>(ppem) / em);
  }
  const double media = Media_Unita(face, impl->mappa == Mappa::kUnicode);
  double ppem_x = static_cast<double>(ppem);
  if (logical.width != 0) {
    // Scales so that `media` units equal |width| pixels: width 8, em 1000 and media 500 give
    // ppem_x 16.
    ppem_x = std::abs(static_cast<double>(logical.width)) * em / media;
    if (ppem_x > 4 * kMaxPpem) return fail("font troppo largo");
  }
  // Sizes are 26.6 at 72 dpi, so points equal pixels. The width is kept at least 1/64, because
  // FreeType reads a width of 0 as equal to the height.
  if (FT_Set_Char_Size(face, std::max<FT_F26Dot6>(1, static_cast<FT_F26Dot6>(std::llround(ppem_x * 64))),
                       static_cast<FT_F26Dot6>(ppem * 64), 72, 72) != 0)
    return fail("dimensione del font non valida");
  impl->ppem = static_cast<int>(ppem);
  // x_scale is 16.16 and maps units to 26.6, so both divisions give pixels per font unit.
  const double sx = static_cast<double>(face->size->metrics.x_scale) / 65536.0 / 64.0;  // pixels per unit
  const double sy = static_cast<double>(face->size->metrics.y_scale) / 65536.0 / 64.0;

  TextMetrics& m = impl->metrics;
  m.height = static_cast<int>(ascent + descent);
  m.ascent = static_cast<int>(ascent);
  m.descent = static_cast<int>(descent);
  // The cell less the em, never negative.
  m.internal_leading = static_cast<int>(std::max<int64_t>(0, ascent + descent - ppem));
  // `gap` is the face's line gap; the amount by which the Windows extent exceeds the
  // ascender-descender span is then taken from it. Height 1200, ascender 900, descender -250 and a
  // Windows total of 1200 give a gap of 50 and a line gap of 0.
  double gap = static_cast<double>(face->height) - (static_cast<double>(face->ascender) - face->descender);
  double line_gap = gap - ((win_a + win_d) - (static_cast<double>(face->ascender) - face->descender));
  m.external_leading = static_cast<int>(std::max<int64_t>(0, Arrotonda(line_gap * sy)));
  m.charset = logical.charset;
  m.family = scelta->family;
  m.file = scelta->file;
  m.charset_covered = scelta->covers;
  m.italic = logical.italic;
  m.underlined = logical.underline;
  m.struck_out = logical.strike_out;
  // Bold is synthesised when 600 or more is asked for and the matched face is lighter than
  // demibold.
  m.synthetic_bold = weight >= 600 && scelta->fc_weight < FC_WEIGHT_DEMIBOLD;
  m.synthetic_italic = logical.italic && scelta->fc_slant == FC_SLANT_ROMAN;
  // The asked weight is reported when it is synthesised, otherwise the face's real weight on the
  // OpenType scale.
  m.weight = m.synthetic_bold ? weight : FcWeightToOpenType(scelta->fc_weight);
  // ppem 48 gives 2 extra pixels; ppem 12 gives round(0.5) = 1.
  impl->extra_bold = m.synthetic_bold ? static_cast<int>(std::max<int64_t>(1, Arrotonda(ppem / 24.0))) : 0;
  impl->oblique = m.synthetic_italic;
  m.ave_char_width = static_cast<int>(Arrotonda(media * sx));
  m.max_char_width = static_cast<int>(Arrotonda(face->max_advance_width * sx)) + impl->extra_bold;

  // Underline and strike-out, as rows counted from the top of the cell.
  double ul_top = face->underline_position + face->underline_thickness / 2.0;
  // In FreeType's y-up units, adding half the thickness to the underline position gives the
  // stroke's top edge; negating it turns that into rows below the baseline, and ascent then counts
  // them from the top of the cell.
  impl->ul_top = static_cast<int>(ascent + Arrotonda(-ul_top * sy));
  impl->ul_height = static_cast<int>(std::max<int64_t>(1, Arrotonda(face->underline_thickness * sy)));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    // The OS/2 strike-out position is measured upwards from the baseline, so it is taken from the
    // ascent.
    impl->so_top = static_cast<int>(ascent - Arrotonda(os2->yStrikeoutPosition * sy));
    impl->so_height = static_cast<int>(std::max<int64_t>(1, Arrotonda(os2->yStrikeoutSize * sy)));
  } else {
    // Without OS/2 data the stroke sits 0.3 em above the baseline, as thick as the underline.
    impl->so_top = static_cast<int>(ascent - Arrotonda(static_cast<double>(ppem) * 0.3));
    impl->so_height = impl->ul_height;
  }
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

// The advances are summed in 64 bits and clamped; cy is the cell height even for empty text.
Size Font::Extent(std::string_view ansi) const {
  int64_t cx = 0;
  for (FT_UInt g : impl_->Glifi(ansi)) cx += impl_->Avanzamento(g);
  return Size{Limita_Int(cx), impl_->metrics.height};
}

std::optional<TextImage> Font::Render(std::string_view ansi, Rendering mode, const std::optional<Rect>& clip,
                                      std::string* error) const {
  const Impl& f = *impl_;
  const bool grey = mode == Rendering::kGrey;
  const Geometria g = Geometria_Da(f.logical.escapement);
  const std::vector<FT_UInt> glifi = f.Glifi(ansi);
  std::vector<int64_t> penne;
  penne.reserve(glifi.size());
  // Pen positions along the baseline are whole pixels, the same sums that Extent gives.
  int64_t cx = 0;
  for (FT_UInt gl : glifi) {
    penne.push_back(cx);
    cx += f.Avanzamento(gl);
  }
  const double cxd = static_cast<double>(cx), cyd = f.metrics.height, asc = f.metrics.ascent;

  // Bounds: the cell, the lines, and a generous square around each glyph's
  // origin (refined below once the glyph is loaded).
  Limiti lim;
  // With empty text `cxd` is 0 and the cell adds no bounds.
  Unisci_Rettangolo(lim, g, 0, 0, cxd, cyd);
  if (f.logical.underline) Unisci_Rettangolo(lim, g, 0, f.ul_top, cxd, f.ul_top + f.ul_height);
  if (f.logical.strike_out) Unisci_Rettangolo(lim, g, 0, f.so_top, cxd, f.so_top + f.so_height);
  // With no clip the view is unbounded, so only the text's own bounds limit the planes.
  Limiti vista{INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX};
  if (clip) vista = Limiti{clip->left, clip->top, clip->right, clip->bottom};

  std::lock_guard lock(Library_Lock());
  const FT_Int32 flags = grey ? kCaricaGrigio : kCaricaMono;
  // A safe radius for culling a glyph by its origin before loading it: height 16, widest advance
  // 10 and ppem 13 give 68.
  const int64_t raggio = 4 * std::max<int64_t>(f.metrics.height, std::max(f.metrics.max_char_width, f.ppem)) + 4;
  struct Glifo {
    FT_Glyph glyph;
    int64_t l, t, r, b;
  };
  std::vector<Glifo> pronti;
  auto libera = [&] {
    for (auto& p : pronti) FT_Done_Glyph(p.glyph);
  };
  // A stop request (qod/arresto.h) ends the rendering with no planes.
  auto interrotta = [&]() -> std::optional<TextImage> {
    libera();
    if (error) *error = "scrittura interrotta";
    return std::nullopt;
  };
  for (size_t i = 0; i < glifi.size(); ++i) {
    if (Arresto_Visto(1024)) return interrotta();
    const double u = static_cast<double>(penne[i]);
    // The glyph origin is on the baseline, `ascent` below the top of the cell.
    const double ox = g.X(u, asc), oy = g.Y(u, asc);  // the glyph origin, y down
    if (ox + raggio < static_cast<double>(vista.l) || ox - raggio > static_cast<double>(vista.r) ||
        oy + raggio < static_cast<double>(vista.t) || oy - raggio > static_cast<double>(vista.b))
      continue;
    // Glyphs that fail to load or have no outline are skipped and draw nothing, though their
    // advance still counts.
    if (FT_Load_Glyph(f.face, glifi[i], flags) != 0) continue;
    if (f.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(f.face->glyph, &glyph) != 0 || glyph == nullptr) continue;
    FT_Outline* o = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    // Thickened horizontally only, by the same whole pixels that Avanzamento adds to the advance,
    // in 26.6 units.
    if (f.extra_bold > 0) FT_Outline_EmboldenXY(o, f.extra_bold * 64, 0);
    if (f.oblique) {
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(o, &shear);
    }
    // FreeType's matrix is {xx, xy, yx, yy}, so x' = c x - s y and y' = s x + c y:
    // counter-clockwise in FreeType's y-up frame.
    if (g.c != 1 || g.s != 0) {
      FT_Matrix rot{Fisso(g.c), Fisso(-g.s), Fisso(g.s), Fisso(g.c)};
      FT_Outline_Transform(o, &rot);
    }
    // To the device frame with y up: the origin goes to (ox, -oy).
    FT_Outline_Translate(o, static_cast<FT_Pos>(std::llround(ox * 64)), static_cast<FT_Pos>(std::llround(-oy * 64)));
    FT_BBox box;
    FT_Outline_Get_CBox(o, &box);
    // The box is flipped back to y down: top is -yMax and bottom is -yMin.
    Glifo p{glyph, static_cast<int64_t>(std::floor(box.xMin / 64.0)), static_cast<int64_t>(std::floor(-box.yMax / 64.0)),
            static_cast<int64_t>(std::ceil(box.xMax / 64.0)), static_cast<int64_t>(std::ceil(-box.yMin / 64.0))};
    // Glyph boxes can reach past the cell, for overhangs and deep descenders, so they widen the
    // bounds.
    lim.Unisci(p.l, p.t, p.r, p.b);
    pronti.push_back(p);
  }
  // The clip is applied only after every glyph has added its box.
  lim.l = std::max(lim.l, vista.l), lim.t = std::max(lim.t, vista.t);
  lim.r = std::min(lim.r, vista.r), lim.b = std::min(lim.b, vista.b);
  TextImage img;
  // Nothing visible is a success: an image whose empty() is true.
  if (lim.Vuoto()) {
    libera();
    return img;
  }
  const int64_t w = lim.r - lim.l, h = lim.b - lim.t;
  // The sides are tested before the area, so the product cannot overflow and the int casts below
  // stay in range.
  if (w > kMaxPlanePixels || h > kMaxPlanePixels || w * h > kMaxPlanePixels) {
    libera();
    if (error) *error = "testo troppo grande";
    return std::nullopt;
  }
  img.left = static_cast<int>(lim.l);
  img.top = static_cast<int>(lim.t);
  for (Plane* p : {&img.ink, &img.box}) {
    p->width = static_cast<int>(w);
    p->height = static_cast<int>(h);
    p->stride = static_cast<int>(w);
    p->data.assign(static_cast<size_t>(w * h), 0);
  }
  // The cell goes to `box`; underline and strike-out go to `ink` with the glyphs.
  Riempi_Rettangolo(img.box, lim.l, lim.t, g, 0, 0, cxd, cyd, grey);
  if (f.logical.underline) Riempi_Rettangolo(img.ink, lim.l, lim.t, g, 0, f.ul_top, cxd, f.ul_top + f.ul_height, grey);
  if (f.logical.strike_out) Riempi_Rettangolo(img.ink, lim.l, lim.t, g, 0, f.so_top, cxd, f.so_top + f.so_height, grey);
  if (Arresto_Avvenuto()) return interrotta();

  std::vector<unsigned char> buf;
  for (auto& p : pronti) {
    // Each glyph is limited to its part inside the plane.
    const int64_t x0 = std::max(p.l, lim.l), y0 = std::max(p.t, lim.t);
    const int64_t x1 = std::min(p.r, lim.r), y1 = std::min(p.b, lim.b);
    if (x0 >= x1 || y0 >= y1) continue;
    FT_Outline* o = &reinterpret_cast<FT_OutlineGlyph>(p.glyph)->outline;
    // FreeType draws into the bitmap with its bottom-left corner at the origin and y up; this
    // shift puts device row y1 - 1 on the bitmap's last row and column x0 on its first column.
    FT_Outline_Translate(o, static_cast<FT_Pos>(-x0 * 64), static_cast<FT_Pos>(y1 * 64));
    FT_Bitmap bm;
    FT_Bitmap_Init(&bm);
    bm.width = static_cast<unsigned>(x1 - x0);
    bm.rows = static_cast<unsigned>(y1 - y0);
    // Mono rows pack eight pixels per byte: width 10 needs a pitch of 2.
    bm.pitch = grey ? static_cast<int>(bm.width) : static_cast<int>((bm.width + 7) / 8);
    bm.pixel_mode = grey ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    bm.num_grays = 256;
    // The buffer is reused and cleared for each glyph.
    buf.assign(static_cast<size_t>(bm.pitch) * bm.rows, 0);
    bm.buffer = buf.data();
    // The stop check is weighted by a sixteenth of the bitmap's area before rasterising.
    if (Arresto_Visto(static_cast<int64_t>(bm.width) * bm.rows / 16)) return interrotta();
    if (FT_Outline_Get_Bitmap(Library(), o, &bm) != 0) continue;
    for (unsigned ry = 0; ry < bm.rows; ++ry) {
      if (Arresto_Visto(bm.width)) return interrotta();
      const unsigned char* src = buf.data() + static_cast<size_t>(ry) * static_cast<size_t>(bm.pitch);
      uint8_t* dst = img.ink.data.data() + static_cast<size_t>(y0 - lim.t + ry) * static_cast<size_t>(w) +
                     static_cast<size_t>(x0 - lim.l);
      for (unsigned rx = 0; rx < bm.width; ++rx) {
        // Mono bits run from the most significant: pixel 10 is byte 1, bit 5.
        uint8_t v = grey ? src[rx] : (((src[rx >> 3] >> (7 - (rx & 7))) & 1) ? 255 : 0);
        // The maximum keeps the coverage of overlapping glyphs from adding up.
        if (v > dst[rx]) dst[rx] = v;
      }
    }
  }
  // Every exit from the glyph loop frees the loaded glyphs, through here or through `libera` in
  // `interrotta`.
  libera();
  return img;
}

// ---- Painting ----------------------------------------------------------------

void Draw(const TextImage& image, int x, int y, Rgb text_colour, Rgb background, BkMode mode, PixelSink& sink) {
  if (image.empty()) return;
  const int64_t W = sink.Width(), H = sink.Height();
  const int64_t X0 = static_cast<int64_t>(x) + image.left, Y0 = static_cast<int64_t>(y) + image.top;
  // The column range is clipped once; rows are clipped one by one below.
  const int64_t xa = std::max<int64_t>(0, X0), xb = std::min<int64_t>(W, X0 + image.ink.width);
  if (xa >= xb) return;
  for (int r = 0; r < image.ink.height; ++r) {
    if (Arresto_Visto(xb - xa)) return;
    const int64_t Y = Y0 + r;
    if (Y < 0 || Y >= H) continue;
    // The ink stride is also used for `box`, which is valid because Render gives both planes the
    // same size and stride.
    const size_t off = static_cast<size_t>(r) * static_cast<size_t>(image.ink.stride) + static_cast<size_t>(xa - X0);
    // The background goes first so the ink is painted over it.
    if (mode == BkMode::kOpaque)
      sink.Paint(static_cast<int>(xa), static_cast<int>(Y), static_cast<int>(xb - xa), image.box.data.data() + off,
                 background);
    sink.Paint(static_cast<int>(xa), static_cast<int>(Y), static_cast<int>(xb - xa), image.ink.data.data() + off,
               text_colour);
  }
}

bool TextOut(const Font& font, PixelSink& sink, int x, int y, std::string_view ansi, Rgb text_colour, Rgb background,
             BkMode mode, Rendering rendering, std::string* error) {
  // The sink's bounds expressed around the reference point: x 100 on a sink 640 wide gives left
  // -100 and right 540; Limita_Int keeps the sums within int.
  Rect clip{Limita_Int(-static_cast<int64_t>(x)), Limita_Int(-static_cast<int64_t>(y)),
            Limita_Int(static_cast<int64_t>(sink.Width()) - x), Limita_Int(static_cast<int64_t>(sink.Height()) - y)};
  auto img = font.Render(ansi, rendering, clip, error);
  if (!img) return false;
  Draw(*img, x, y, text_colour, background, mode, sink);
  return true;
}

}  // namespace qod::text
