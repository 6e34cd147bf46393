/*
 * Translates between face names, font file names and characters on one side and installed font
 * files on the other, using fontconfig. The font list is read on the first query, and all later
 * queries share that state under one lock. A face query splits style words off the name, looks at
 * faces registered by the program, and then asks fontconfig through a cache of earlier answers.
 * File name queries work from the sorted list first and fall back on built-in tables of Windows
 * names. The free functions at the end forward to the single shared instance or work on the name
 * alone.
 */
#include "kernel/font_table.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "kernel/face_metrics.h"

namespace plotwright {

namespace {

// ASCII letters only, independent of the locale; the bytes of UTF-8 names pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Orders names for the sorted index lists. It folds case exactly as EqualNoCase does, which the
// binary search in FindEntry relies on: names that differ in case alone must be neighbours.
bool LessNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = Lower(a[i]);
    const char y = Lower(b[i]);
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

// Lower case without spaces, hyphens and underscores: "Liberation Sans" and
// "liberationsans" compare equal.
std::string Squeezed(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != ' ' && c != '-' && c != '_') out.push_back(Lower(c));
  }
  return out;
}

// Trailing zero characters are cut as well as blanks, so a zero-padded name compares equal to the
// plain one. The result is a view into the argument.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0'))
    s.remove_suffix(1);
  return s;
}

// The file name of a path written the Windows or the Unix way.
std::string_view BaseName(std::string_view path) {
  // The colon is included for a drive without a folder: "C:arial.ttf" gives "arial.ttf".
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot, so "a.b.ttf" gives "a.b"; a name without a dot comes back whole.
std::string_view Stem(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

// Builds the spelling used for faces throughout, Bold before Italic: "Arial" with both bits gives
// "Arial Bold Italic". SplitFaceStyle takes the words off in the reverse order, so the two must
// change together.
std::string WithStyle(std::string_view family, TsgFaceStyle style) {
  std::string face(family);
  if (style & kFaceBold) face += " Bold";
  if (style & kFaceItalic) face += " Italic";
  return face;
}

// Font files that Windows installs, as drawings name them, and their faces.
struct KnownFile {
  const char* file;  // lower case
  const char* face;
};
// FaceByFileName consults this after the registered and installed files, so a real file of the
// same name decides first. Names are compared with a lower-cased input, hence an entry with a
// capital letter would not be found.
constexpr KnownFile kKnownFiles[] = {
    {"arial.ttf", "Arial"},
    {"arialbd.ttf", "Arial Bold"},
    {"ariali.ttf", "Arial Italic"},
    {"arialbi.ttf", "Arial Bold Italic"},
    {"arialn.ttf", "Arial Narrow"},
    {"arialnb.ttf", "Arial Narrow Bold"},
    {"arialni.ttf", "Arial Narrow Italic"},
    {"arialnbi.ttf", "Arial Narrow Bold Italic"},
    {"ariblk.ttf", "Arial Black"},
    {"arialuni.ttf", "Arial Unicode MS"},
    {"times.ttf", "Times New Roman"},
    {"timesbd.ttf", "Times New Roman Bold"},
    {"timesi.ttf", "Times New Roman Italic"},
    {"timesbi.ttf", "Times New Roman Bold Italic"},
    {"cour.ttf", "Courier New"},
    {"courbd.ttf", "Courier New Bold"},
    {"couri.ttf", "Courier New Italic"},
    {"courbi.ttf", "Courier New Bold Italic"},
    {"verdana.ttf", "Verdana"},
    {"verdanab.ttf", "Verdana Bold"},
    {"verdanai.ttf", "Verdana Italic"},
    {"verdanaz.ttf", "Verdana Bold Italic"},
    {"tahoma.ttf", "Tahoma"},
    {"tahomabd.ttf", "Tahoma Bold"},
    {"calibri.ttf", "Calibri"},
    {"calibrib.ttf", "Calibri Bold"},
    {"calibrii.ttf", "Calibri Italic"},
    {"calibriz.ttf", "Calibri Bold Italic"},
    {"cambria.ttc", "Cambria"},
    {"cambriab.ttf", "Cambria Bold"},
    {"cambriai.ttf", "Cambria Italic"},
    {"cambriaz.ttf", "Cambria Bold Italic"},
    {"consola.ttf", "Consolas"},
    {"consolab.ttf", "Consolas Bold"},
    {"consolai.ttf", "Consolas Italic"},
    {"consolaz.ttf", "Consolas Bold Italic"},
    {"georgia.ttf", "Georgia"},
    {"georgiab.ttf", "Georgia Bold"},
    {"georgiai.ttf", "Georgia Italic"},
    {"georgiaz.ttf", "Georgia Bold Italic"},
    {"trebuc.ttf", "Trebuchet MS"},
    {"trebucbd.ttf", "Trebuchet MS Bold"},
    {"trebucit.ttf", "Trebuchet MS Italic"},
    {"trebucbi.ttf", "Trebuchet MS Bold Italic"},
    {"segoeui.ttf", "Segoe UI"},
    {"segoeuib.ttf", "Segoe UI Bold"},
    {"segoeuii.ttf", "Segoe UI Italic"},
    {"segoeuiz.ttf", "Segoe UI Bold Italic"},
    {"comic.ttf", "Comic Sans MS"},
    {"comicbd.ttf", "Comic Sans MS Bold"},
    {"impact.ttf", "Impact"},
    {"lucon.ttf", "Lucida Console"},
    {"l_10646.ttf", "Lucida Sans Unicode"},
    {"micross.ttf", "Microsoft Sans Serif"},
    {"pala.ttf", "Palatino Linotype"},
    {"palab.ttf", "Palatino Linotype Bold"},
    {"palai.ttf", "Palatino Linotype Italic"},
    {"palabi.ttf", "Palatino Linotype Bold Italic"},
    {"bookos.ttf", "Bookman Old Style"},
    {"gara.ttf", "Garamond"},
    {"gothic.ttf", "Century Gothic"},
    {"gothicb.ttf", "Century Gothic Bold"},
    {"gothici.ttf", "Century Gothic Italic"},
    {"gothicbi.ttf", "Century Gothic Bold Italic"},
    {"sylfaen.ttf", "Sylfaen"},
    {"symbol.ttf", "Symbol"},
    {"wingding.ttf", "Wingdings"},
    {"webdings.ttf", "Webdings"},
    {"simsun.ttc", "SimSun"},
    {"simhei.ttf", "SimHei"},
    {"simkai.ttf", "KaiTi"},
    {"simfang.ttf", "FangSong"},
    {"msyh.ttc", "Microsoft YaHei"},
    {"msyhbd.ttc", "Microsoft YaHei Bold"},
    {"mingliu.ttc", "MingLiU"},
    {"msjh.ttc", "Microsoft JhengHei"},
    {"msgothic.ttc", "MS Gothic"},
    {"msmincho.ttc", "MS Mincho"},
    {"meiryo.ttc", "Meiryo"},
    {"gulim.ttc", "Gulim"},
    {"batang.ttc", "Batang"},
    {"malgun.ttf", "Malgun Gothic"},
};

// File-name stems whose unknown variants ("arial_cyr.ttf") still name a family.
struct KnownPrefix {
  const char* prefix;
  const char* face;
};
// Tried after the exact names above; otherwise "arialbd.ttf" would lose its style and come out as
// plain "Arial". No prefix here begins another one, so their order does not matter. A new entry
// that breaks this must stand before the shorter one.
constexpr KnownPrefix kKnownPrefixes[] = {
    {"arial", "Arial"},         {"times", "Times New Roman"}, {"cour", "Courier New"},
    {"verdana", "Verdana"},     {"tahoma", "Tahoma"},         {"calibri", "Calibri"},
    {"cambria", "Cambria"},     {"consola", "Consolas"},      {"georgia", "Georgia"},
    {"trebuc", "Trebuchet MS"}, {"segoeui", "Segoe UI"},      {"simsun", "SimSun"},
};

// A fontconfig pattern that frees itself.
struct Pattern {
  FcPattern* p = nullptr;
  explicit Pattern(FcPattern* pattern) : p(pattern) {}
  // Two copies would destroy the same pattern twice.
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() {
    if (p != nullptr) FcPatternDestroy(p);
  }
};

// Copies the text out, because the characters belong to the pattern and go away with it. An absent
// value gives an empty string, which the loops over family names take as the end of the list.
std::string PatternString(FcPattern* p, const char* object, int id = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, id, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

// The English family name of a font (fontconfig lists localised names too).
std::string EnglishFamily(FcPattern* font) {
  std::string first;
  for (int i = 0;; ++i) {
    std::string family = PatternString(font, FC_FAMILY, i);
    if (family.empty()) break;
    if (i == 0) first = family;
    // Names and languages are parallel lists: language i belongs to family name i.
    const std::string lang = PatternString(font, FC_FAMILYLANG, i);
    // Accepts "en" and regional forms such as "en-US", but not a longer code that happens to start
    // with the same two letters.
    if (lang == "en" || lang.rfind("en-", 0) == 0) return family;
  }
  // Without an English name the first listed one stands in; a font without names gives an empty
  // string.
  return first;
}

TsgFaceStyle StyleOfFont(FcPattern* font) {
  TsgFaceStyle style = 0;
  // Preset to regular, and the slant to roman, so a font that lacks the property counts as plain.
  int weight = FC_WEIGHT_REGULAR;
  // Bold and anything heavier sets the bit; semi-bold lies below the threshold and counts as
  // regular.
  if (FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch &&
      weight >= FC_WEIGHT_BOLD) {
    style |= kFaceBold;
  }
  int slant = FC_SLANT_ROMAN;
  // Italic and oblique are not told apart.
  if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch && slant != FC_SLANT_ROMAN) {
    style |= kFaceItalic;
  }
  return style;
}

// Both properties are set even for a plain style, so that the request names regular and upright
// outright and leaves no gap for the configuration to fill.
void AddStyle(FcPattern* p, TsgFaceStyle style) {
  FcPatternAddInteger(p, FC_WEIGHT, (style & kFaceBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, (style & kFaceItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
}

// A font that does not say whether it has outlines is taken to have them.
bool IsScalable(FcPattern* font) {
  FcBool outline = FcTrue;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch) outline = FcTrue;
  return outline == FcTrue;
}

}  // namespace

// The loaded font data and its caches. Nothing in here locks: the methods of TsgTableFonts take
// lock_ before they touch it.
struct TsgTableFonts::Impl {
  // Stays null when fontconfig cannot be initialised; Match and Fallback then return an empty
  // location.
  FcConfig* config = nullptr;
  // Kept in the order fontconfig lists the fonts. The two index lists below hold positions in it,
  // so it must not be reordered or shortened once they are built.
  std::vector<TsgFontEntry> entries;
  std::vector<int> byFace;  // entry indices sorted by face name
  std::vector<int> byFile;  // entry indices sorted by file name
  // Installed family names, squeezed, for file names like "liberationsans.ttf".
  std::map<std::string, std::string> familiesBySqueezed;
  struct Registered {
    std::string face;
    std::string path;
    int index;
  };
  // Faces added by RegisterFont, at most one per name ignoring case; searched in order of
  // registration.
  std::vector<Registered> registered;
  // Keyed by character and style; a character that no font covers is remembered too, with an empty
  // location.
  std::map<std::pair<char32_t, TsgFaceStyle>, TsgFaceLocation> fallbacks;
  // Answers of Match by (family, style, kind asked): fontconfig's matching
  // costs tens of microseconds and every text asks again. The configuration
  // is fixed once loaded, and registered faces are looked at before it.
  struct MatchAnswer {
    TsgFaceLocation location;
    // Remains -1 when the kind was not asked for or no font was found.
    int kind = -1;
  };
  // The bool tells the two questions apart: asking for the kind lets bitmap fonts compete, not
  // asking restricts the search to outlines, so the same family may have two different answers.
  std::map<std::tuple<std::string, TsgFaceStyle, bool>, MatchAnswer, std::less<>> matches;

  ~Impl() {
    if (config != nullptr) FcConfigDestroy(config);
  }

  // The pointer is into the vector, so it holds until the next registration or removal, which the
  // lock keeps out while a caller uses it.
  const Registered* FindRegistered(std::string_view face) const {
    for (const Registered& r : registered) {
      if (EqualNoCase(r.face, face)) return &r;
    }
    return nullptr;
  }

  // Binary search for the first entry with the given name, ignoring case; returns its position in
  // entries, or -1. The list passed must be the one sorted by the key that byFaceName selects, or
  // matches are missed.
  int FindEntry(const std::vector<int>& order, std::string_view key, bool byFaceName) const {
    auto keyOf = [&](int i) -> std::string_view {
      return byFaceName ? entries[i].Face : entries[i].FileName;
    };
    auto it = std::lower_bound(order.begin(), order.end(), key,
                               [&](int i, std::string_view k) { return LessNoCase(keyOf(i), k); });
    // lower_bound stops at the first name that is not smaller, which may be a different one, so
    // equality is checked separately.
    if (it != order.end() && EqualNoCase(keyOf(*it), key)) return *it;
    return -1;
  }

  // The families fontconfig binds strongly to a requested name: the name itself
  // and its metric-compatible aliases ("Arial": "Liberation Sans", "Arimo", ...).
  static std::vector<std::string> StrongFamilies(FcPattern* substituted) {
    // The pattern must already have been through FcConfigSubstitute, since that step adds the
    // aliases. Weakly bound names are general fallbacks and would make almost any font look like
    // the one requested.
    std::vector<std::string> out;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0;
         FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch;
         ++i) {
      if (value.type == FcTypeString && binding != FcValueBindingWeak) {
        out.emplace_back(reinterpret_cast<const char*>(value.u.s));
      }
    }
    return out;
  }

  // Checks each name of the font, as a font may carry several, for instance a localised one beside
  // the English one. An empty wanted list gives false.
  static bool FamilyListed(FcPattern* font, const std::vector<std::string>& families) {
    for (int i = 0;; ++i) {
      const std::string family = PatternString(font, FC_FAMILY, i);
      if (family.empty()) return false;
      for (const std::string& wanted : families) {
        if (EqualNoCase(family, wanted)) return true;
      }
    }
  }

  // Copies what is needed out of the pattern, so the location stays valid after the pattern is
  // destroyed. Without an index property the location's Index is left at its default.
  static TsgFaceLocation LocationOf(FcPattern* font, bool exact) {
    TsgFaceLocation location;
    location.Path = PatternString(font, FC_FILE);
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) {
      location.Index = index & 0xFFFF;  // the upper bits number named instances
    }
    location.Family = EnglishFamily(font);
    location.Exact = exact;
    return location;
  }

  // Best installed match for a family and style, remembered. kind: 1 scalable,
  // 0 bitmap.
  TsgFaceLocation Match(std::string_view family, TsgFaceStyle style, int* kind) {
    // The key records whether kind was passed, not its value, because that is what changes the
    // search.
    auto key = std::make_tuple(std::string(family), style, kind != nullptr);
    auto it = matches.find(key);
    if (it == matches.end()) {
      MatchAnswer answer;
      // Failed searches are stored like the others, so an unknown family costs one search.
      answer.location = MatchUncached(family, style, kind != nullptr ? &answer.kind : nullptr);
      it = matches.emplace(std::move(key), std::move(answer)).first;
    }
    // Set from the stored answer, so a repeated question reports the same kind as the first.
    if (kind != nullptr) *kind = it->second.kind;
    return it->second.location;
  }

  TsgFaceLocation MatchUncached(std::string_view family, TsgFaceStyle style, int* kind) {
    TsgFaceLocation location;
    if (config == nullptr) return location;
    Pattern pattern(FcPatternCreate());
    if (pattern.p == nullptr) return location;
    const std::string name(family);
    // With an empty name fontconfig chooses by style alone, and the answer is not marked exact.
    if (!name.empty()) {
      FcPatternAddString(pattern.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    }
    AddStyle(pattern.p, style);
    // A caller that wants a usable face gets outlines requested; one that asks for the kind must
    // be able to receive a bitmap font, or the answer 0 could hardly occur.
    if (kind == nullptr) FcPatternAddBool(pattern.p, FC_OUTLINE, FcTrue);
    if (!FcConfigSubstitute(config, pattern.p, FcMatchPattern)) return location;
    // Runs after the configuration's rules and fills in what they left open; FcFontMatch expects
    // both steps in this order.
    FcDefaultSubstitute(pattern.p);
    // Collected before matching, from the pattern that holds the requested name and its aliases.
    const std::vector<std::string> strong =
        name.empty() ? std::vector<std::string>{} : StrongFamilies(pattern.p);
    FcResult result = FcResultNoMatch;
    // The match is a new pattern that the caller owns, so the wrapper frees it.
    Pattern font(FcFontMatch(config, pattern.p, &result));
    if (font.p == nullptr) return location;
    // fontconfig offers some font for almost any name, so getting one proves little. Asked for
    // "Arial", a "Liberation Sans" bound strongly as its alias is exact; a default font returned
    // for an unknown name is not.
    const bool exact = !name.empty() && FamilyListed(font.p, strong);
    location = LocationOf(font.p, exact);
    if (kind != nullptr) *kind = IsScalable(font.p) ? 1 : 0;
    return location;
  }

  // Finds the font closest to the default choice and style that has a glyph for the character. The
  // location is marked as not exact, since no family was asked for.
  TsgFaceLocation Fallback(char32_t code, TsgFaceStyle style) {
    TsgFaceLocation location;
    if (config == nullptr) return location;
    Pattern pattern(FcPatternCreate());
    FcCharSet* charset = FcCharSetCreate();
    // If just one of the two could be made it still has to be freed: the pattern does so itself,
    // the character set by hand.
    if (pattern.p == nullptr || charset == nullptr) {
      if (charset != nullptr) FcCharSetDestroy(charset);
      return location;
    }
    FcCharSetAddChar(charset, code);
    FcPatternAddCharSet(pattern.p, FC_CHARSET, charset);
    // The pattern keeps its own reference to the set, so ours can go at once.
    FcCharSetDestroy(charset);
    AddStyle(pattern.p, style);
    FcPatternAddBool(pattern.p, FC_OUTLINE, FcTrue);
    if (!FcConfigSubstitute(config, pattern.p, FcMatchPattern)) return location;
    FcDefaultSubstitute(pattern.p);
    FcResult result = FcResultNoMatch;
    // FcFalse keeps the whole sorted list; trimming would leave out fonts that add no new
    // characters to those before them.
    FcFontSet* set = FcFontSort(config, pattern.p, FcFalse, nullptr, &result);
    if (set == nullptr) return location;
    for (int i = 0; i < set->nfont; ++i) {
      // Owned by the set: it must not be destroyed here, nor used after FcFontSetDestroy.
      FcPattern* font = set->fonts[i];
      FcCharSet* has = nullptr;
      if (!IsScalable(font)) continue;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || has == nullptr) {
        continue;
      }
      // Sorting only prefers fonts with the character, so its presence is checked for each one.
      if (!FcCharSetHasChar(has, code)) continue;
      location = LocationOf(font, false);
      // A font without a file is of no use to a caller, so the search goes on to the next.
      if (!location.Path.empty()) break;
    }
    FcFontSetDestroy(set);
    return location;
  }

  // Reads the installed fonts and builds the sorted lists. On failure it returns early and the
  // tables stay empty, so lookups find no installed file but the built-in names still work.
  void Load() {
    config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return;
    // A pattern without properties matches every font.
    Pattern pattern(FcPatternCreate());
    // Only the properties named here come back with the fonts. One that is read in the loop below
    // but left out of this list would look absent in every font. The null pointer ends the list.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT,
                                            FC_SLANT, FC_OUTLINE, nullptr);
    FcFontSet* set = (pattern.p != nullptr && objects != nullptr)
                         ? FcFontList(config, pattern.p, objects)
                         : nullptr;
    // Freed before the test for a missing set, so the early return does not leak it.
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (set == nullptr) return;
    entries.reserve(static_cast<std::size_t>(std::max(set->nfont, 0)));
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      TsgFontEntry entry;
      entry.Path = PatternString(font, FC_FILE);
      const std::string family = std::string(Trim(EnglishFamily(font)));
      // Entries whose data cannot be read are left out.
      if (entry.Path.empty() || family.empty()) continue;
      entry.FileName = std::string(BaseName(entry.Path));
      // The face is composed from family and style bits, not taken from the font's own full name:
      // bold "DejaVu Sans" becomes "DejaVu Sans Bold", the form LocateFace builds for registered
      // faces.
      entry.Face = WithStyle(family, StyleOfFont(font));
      int index = 0;
      if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) entry.Index = index;
      entry.Type = FontFileTypeByName(entry.FileName);
      // Bitmap fonts with an extension not known here are reported as the bitmap type; a known
      // extension is left to decide.
      if (!IsScalable(font) && entry.Type == fftOther) entry.Type = fftFON;
      // emplace keeps the first entry, so the several styles of a family leave one record, without
      // style words.
      familiesBySqueezed.emplace(Squeezed(family), family);
      entries.push_back(std::move(entry));
    }
    FcFontSetDestroy(set);
    byFace.resize(entries.size());
    byFile.resize(entries.size());
    // Both lists start as 0, 1, 2, ... and are then sorted by different keys, while the entries
    // themselves stay in place.
    for (std::size_t i = 0; i < entries.size(); ++i) byFace[i] = byFile[i] = static_cast<int>(i);
    // Regular faces first among equal names, so a file lookup by face finds the
    // plain face of a family rather than a light or condensed one.
    std::stable_sort(byFace.begin(), byFace.end(),
                     [&](int a, int b) { return LessNoCase(entries[a].Face, entries[b].Face); });
    // Files of the same name in different folders keep their listing order, and FindEntry returns
    // the first of them.
    std::stable_sort(byFile.begin(), byFile.end(), [&](int a, int b) {
      return LessNoCase(entries[a].FileName, entries[b].FileName);
    });
  }
};

TsgTableFonts& TsgTableFonts::Instance() {
  static TsgTableFonts table;
  return table;
}

// Defined here and not in the header because destroying impl_ needs the complete Impl type.
TsgTableFonts::TsgTableFonts() = default;
TsgTableFonts::~TsgTableFonts() = default;

// The caller must hold lock_. The object is set before loading, so a failed load is not repeated
// on every query.
void TsgTableFonts::EnsureLoaded() {
  if (impl_ != nullptr) return;
  impl_ = std::make_unique<Impl>();
  impl_->Load();
}

// Goes from the surest source to the vaguest and stops at the first hit.
// "C:\Windows\Fonts\ARIALBD.TTF" is cut to "ARIALBD.TTF"; if no registered or installed file has
// that name, the table gives "Arial Bold". Returns an empty string when nothing fits.
std::string TsgTableFonts::FaceByFileName(std::string_view fileName) {
  const std::string_view base = Trim(BaseName(Trim(fileName)));
  // Shape fonts are never TrueType faces, whatever their name.
  if (base.empty() || FontFileTypeByName(base) == fftSHX) return {};
  std::lock_guard guard(lock_);
  EnsureLoaded();
  for (const Impl::Registered& r : impl_->registered) {
    if (EqualNoCase(BaseName(r.path), base)) return r.face;
  }
  const int entry = impl_->FindEntry(impl_->byFile, base, false);
  // The installed face carries its style words, unlike the family name returned by the last step.
  if (entry >= 0) return impl_->entries[static_cast<std::size_t>(entry)].Face;
  const std::string lower = LowerCopy(base);
  for (const KnownFile& known : kKnownFiles) {
    if (lower == known.file) return known.face;
  }
  const std::string stem = LowerCopy(Stem(base));
  for (const KnownPrefix& known : kKnownPrefixes) {
    if (stem.rfind(known.prefix, 0) == 0) return known.face;
  }
  // "liberationsans.ttf", "DejaVu Sans.ttf": the stem names an installed family.
  auto family = impl_->familiesBySqueezed.find(Squeezed(Stem(base)));
  if (family != impl_->familiesBySqueezed.end()) return family->second;
  return {};
}

std::string TsgTableFonts::FileByFaceName(std::string_view face) {
  TsgFaceStyle style = 0;
  const std::string family = SplitFaceStyle(Trim(face), style);
  if (family.empty()) return {};
  // No lock is taken here, since LocateFace takes it and loads the fonts if needed.
  const TsgFaceLocation location = LocateFace(family, style);
  // An inexact location is some other font standing in, and its file would be a wrong answer to
  // this question.
  if (!location.Exact) return {};
  return std::string(BaseName(location.Path));
}

// fftOther means either that the face was not found or that its file has an extension not known
// here.
TsgFontFileType TsgTableFonts::TypeByFaceName(std::string_view face) {
  const std::string file = FileByFaceName(face);
  return file.empty() ? fftOther : FontFileTypeByName(file);
}

TsgFaceLocation TsgTableFonts::LocateFace(std::string_view face, TsgFaceStyle style) {
  // Style words in the name are added to the bits passed in: "Arial Bold" with kFaceItalic looks
  // for family "Arial", bold and italic.
  const std::string family = SplitFaceStyle(Trim(face), style);
  std::lock_guard guard(lock_);
  EnsureLoaded();
  // A registered face with the exact style suffix wins, then the plain name.
  if (const Impl::Registered* r = impl_->FindRegistered(WithStyle(family, style & 3))) {
    return TsgFaceLocation{r->path, r->index, r->face, true};
  }
  // The plain registered face serves for any style that has no registration of its own, ahead of
  // an installed font that does have the style.
  if (const Impl::Registered* r = impl_->FindRegistered(family)) {
    return TsgFaceLocation{r->path, r->index, r->face, true};
  }
  return impl_->Match(family, style, nullptr);
}

TsgFaceLocation TsgTableFonts::LocateFallback(char32_t code, TsgFaceStyle style) {
  // Other bits are cleared so that they cannot split one answer over several cache keys.
  style &= kFaceBold | kFaceItalic;
  std::lock_guard guard(lock_);
  EnsureLoaded();
  const auto key = std::make_pair(code, style);
  auto it = impl_->fallbacks.find(key);
  if (it != impl_->fallbacks.end()) return it->second;
  TsgFaceLocation location = impl_->Fallback(code, style);
  // Stored even when empty; otherwise each missing character would sort all fonts again on every
  // request.
  impl_->fallbacks.emplace(key, location);
  return location;
}

// Registering a name again, in any letter case, replaces its path and index. The match cache needs
// no clearing, because registered faces are looked up ahead of it.
void TsgTableFonts::RegisterFont(std::string_view face, std::string_view path, int index) {
  std::lock_guard guard(lock_);
  EnsureLoaded();
  const std::string name(Trim(face));
  for (Impl::Registered& r : impl_->registered) {
    if (EqualNoCase(r.face, name)) {
      r.path = std::string(path);
      r.index = index;
      return;
    }
  }
  impl_->registered.push_back({name, std::string(path), index});
}

void TsgTableFonts::UnregisterFont(std::string_view face) {
  std::lock_guard guard(lock_);
  EnsureLoaded();
  auto& list = impl_->registered;
  // Removing a face that is not registered changes nothing.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Impl::Registered& r) { return EqualNoCase(r.face, face); }),
             list.end());
}

int TsgTableFonts::Count() {
  std::lock_guard guard(lock_);
  EnsureLoaded();
  return static_cast<int>(impl_->entries.size());
}

TsgFontEntry TsgTableFonts::Entry(int index) {
  std::lock_guard guard(lock_);
  EnsureLoaded();
  // An index outside the list gives a default entry. The result is a copy, so it may be used after
  // the lock is released.
  if (index < 0 || static_cast<std::size_t>(index) >= impl_->entries.size()) return {};
  return impl_->entries[static_cast<std::size_t>(index)];
}

// Returns 1 for a scalable or registered face, 0 for a bitmap one and -1 when the face is not
// installed.
int TsgTableFonts::InstalledFaceKind(std::string_view face) {
  TsgFaceStyle style = 0;
  const std::string family = SplitFaceStyle(Trim(face), style);
  if (family.empty()) return -1;
  std::lock_guard guard(lock_);
  EnsureLoaded();
  // The name is tried as given first, since a face may be registered with its style words, and
  // then as the bare family.
  if (impl_->FindRegistered(face) != nullptr || impl_->FindRegistered(family) != nullptr) {
    return 1;
  }
  int kind = -1;
  const TsgFaceLocation location = impl_->Match(family, style, &kind);
  // A substitute font has a kind too, but it says nothing about the face asked for.
  if (!location.Exact) return -1;
  return kind;
}

std::string FaceByFileName(std::string_view fileName) {
  return TsgTableFonts::Instance().FaceByFileName(fileName);
}

std::string FileByFaceName(std::string_view face) {
  return TsgTableFonts::Instance().FileByFaceName(face);
}

TsgFontFileType TypeByFaceName(std::string_view face) {
  return TsgTableFonts::Instance().TypeByFaceName(face);
}

int InstalledFaceKind(std::string_view face) {
  return TsgTableFonts::Instance().InstalledFaceKind(face);
}

TsgFontFileType FontFileTypeByName(std::string_view fileName) {
  const std::string_view base = BaseName(Trim(fileName));
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return fftOther;
  // The dot is part of the extension compared below.
  const std::string_view ext = base.substr(dot);
  if (EqualNoCase(ext, ".ttf")) return fftTTF;
  if (EqualNoCase(ext, ".ttc")) return fftTTC;
  if (EqualNoCase(ext, ".fon")) return fftFON;
  if (EqualNoCase(ext, ".shx")) return fftSHX;
  return fftOther;
}

// Returns the family and adds the style words it finds to the bits already in style. It does not
// clear them, so a caller that wants the name's style alone must start from 0.
std::string SplitFaceStyle(std::string_view faceWithStyle, TsgFaceStyle& style) {
  std::string_view face = Trim(faceWithStyle);
  // Cut before " (": "Arial (TrueType)".
  const std::size_t paren = face.find(" (");
  if (paren != std::string_view::npos) face = Trim(face.substr(0, paren));
  // The face must be longer than the suffix, so a name is not reduced to nothing.
  auto strip = [&face](std::string_view suffix) {
    if (face.size() > suffix.size() &&
        EqualNoCase(face.substr(face.size() - suffix.size()), suffix)) {
      face = Trim(face.substr(0, face.size() - suffix.size()));
      return true;
    }
    return false;
  };
  // Italic goes first because it stands last: "Arial Bold Italic" becomes "Arial Bold", which the
  // next step cuts to "Arial". Tested the other way round, the ending " Bold" would not be seen.
  if (strip(" Italic") || strip(" Oblique")) style |= kFaceItalic;
  if (strip(" Bold")) style |= kFaceBold;
  // Removed without setting a bit, as regular is the absence of both.
  strip(" Regular");
  return std::string(face);
}

const TsgNamedFaceMetrics* NamedFaceMetrics(std::string_view face) {
  // Published OS/2 figures of the faces that metric-compatible substitutes
  // (Liberation Sans, Serif and Mono; Arimo, Tinos, Cousine) copy: same em of
  // 2048 units and cell, different capitals.
  struct Entry {
    std::string_view Name;
    TsgNamedFaceMetrics Metrics;
  };
  // Cell is written as ascent plus descent: for Arial 1854 + 434 = 2288 units. The array is static
  // because the function returns pointers into it.
  static constexpr Entry kFaces[] = {
      {"Arial", {1467.0, 1854.0 + 434.0}},
      {"Times New Roman", {1356.0, 1825.0 + 443.0}},
      {"Courier New", {1170.0, 1705.0 + 615.0}},
  };
  TsgFaceStyle style = 0;
  // The style is split off and then ignored, so "Arial Bold" gets the figures listed for "Arial".
  const std::string family = SplitFaceStyle(Trim(face), style);
  for (const Entry& e : kFaces)
    if (EqualNoCase(family, e.Name)) return &e.Metrics;
  return nullptr;
}

}  // namespace plotwright
