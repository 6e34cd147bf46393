/*
 * Finds, loads and owns shape fonts for text styles, and lays out strings with them. Names are
 * turned into paths through the search folders, and a loaded font is then found again by path or
 * file name. Layout does the one walk over a string, in bytes or UTF-16, and picks a glyph for
 * each character; drawing and measuring differ only in the sink they pass, so they place
 * characters alike. fonts_ owns the fonts, while styles, maps and callers hold plain pointers to
 * them.
 */
#include "kernel/shx_font_list.h"

#include <algorithm>

#include "kernel/font_search.h"

namespace plotwright {

namespace {

constexpr std::uint32_t kQuestionMark = 63;
constexpr std::uint32_t kDiameterSign = 0x2205;
constexpr std::uint32_t kLatinDiameter = 216;  // "Ø" in the Windows Latin code page
constexpr std::uint32_t kSpace = 32;

// Both kinds of slash count, because names are tested before ToUnixPath has been applied.
bool HasFolder(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

// "romans" -> "ROMANS.SHX"; a name with an extension keeps it.
std::string UpperWithShx(std::string_view name) {
  std::string upper = UpperAscii(name);
  if (!HasExtension(name)) upper += ".SHX";
  return upper;
}

// Extended big fonts are left out of text layout. Without escape ranges no byte could be a lead
// byte, so such a font would have no effect.
bool UsableBigFont(const TsgSHXFont* big) {
  return big && big->IsLoaded() && !big->IsExtendedBigFont() && !big->EscapeRanges().empty();
}

// One character of a string, and the font it comes from.
struct CharCode {
  std::uint32_t code;
  // True only when the big font has a record for the code; being in an escape range is not enough.
  bool big;
};

// Walks a byte string: a lead byte of the big font's escape ranges takes the
// next byte with it.
class ByteChars {
 public:
  ByteChars(std::string_view text, const TsgSHXFont* big) : text_(text), big_(big) {}
  bool Next(CharCode& c) {
    if (pos_ >= text_.size()) return false;
    auto lead = static_cast<std::uint8_t>(text_[pos_++]);
    // A lead byte at the very end of the text has no partner and is passed on as a single
    // character.
    if (big_ && big_->IsLeadByte(lead) && pos_ < text_.size()) {
      auto trail = static_cast<std::uint8_t>(text_[pos_++]);
      c.code = (std::uint32_t{lead} << 8) | trail;
      // The trail byte is consumed even when the big font lacks the character, so a missing pair
      // counts as one character and not two. Lead 0x81 and trail 0x40 give code 0x8140.
      c.big = big_->HasGlyph(c.code);
      return true;
    }
    c.code = lead;
    c.big = false;
    return true;
  }

 private:
  std::string_view text_;
  const TsgSHXFont* big_;
  std::size_t pos_ = 0;
};

// Walks UTF-16: a wide character is lead (high byte) and trail (low byte).
class WideChars {
 public:
  WideChars(std::u16string_view text, const TsgSHXFont* big) : text_(text), big_(big) {}
  bool Next(CharCode& c) {
    if (pos_ >= text_.size()) return false;
    std::uint32_t u = text_[pos_++];
    // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired
    // half is passed on as it is.
    if (u >= 0xD800 && u <= 0xDBFF && pos_ < text_.size() && text_[pos_] >= 0xDC00 &&
        text_[pos_] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (text_[pos_++] - 0xDC00u);
    }
    c.code = u;
    // Codes above 0xFFFF must be excluded first, because the cast to one byte would drop their
    // upper bits and could hit a lead byte by chance.
    c.big = u <= 0xFFFF && big_ && big_->IsLeadByte(static_cast<std::uint8_t>(u >> 8)) &&
            big_->HasGlyph(u);
    return true;
  }

 private:
  std::u16string_view text_;
  const TsgSHXFont* big_;
  std::size_t pos_ = 0;
};

// Glyph choice and pen movement shared by TextPoints and MeasureText. The
// sink receives each drawn glyph with its scale and pen position.
template <typename Chars, typename Sink>
TsgSHXTextEnd Layout(TsgSHXFont* font, TsgSHXFont* bigFont, const Chars& chars, bool vertical,
                     Sink&& sink, double& reference) {
  TsgSHXTextEnd end;
  // Unusable fonts become null here, so the code below tests pointers only. With neither font
  // nothing is drawn and the pen stays at the origin.
  if (!UsableBigFont(bigFont)) bigFont = nullptr;
  if (font && !font->IsLoaded()) font = nullptr;
  if (bigFont) {
    // Scans a copy first, because the size ratio and reference height must be known before the
    // first glyph is placed, even if the big-font character comes last.
    Chars scan = chars;
    CharCode c;
    while (scan.Next(c)) {
      if (c.big) {
        end.BigFontUsed = true;
        break;
      }
    }
  }
  // Single-byte characters beside big-font ones are enlarged to the big
  // font's height.
  double ratio = 1.0;
  // With a big font 18 units high and a main font of 6, main glyphs are drawn and advanced at 3
  // times their size. A height of 0 leaves the ratio at 1.
  if (end.BigFontUsed && font && font->Above() > 0 && bigFont->Above() > 0) {
    ratio = bigFont->Above() / font->Above();
  }
  // Set before the first call of the sink, which may read it for lines above and below the text.
  reference =
      (end.BigFontUsed && bigFont->Above() > 0) ? bigFont->Above() : (font ? font->Above() : 0.0);
  bool mainVertical = vertical && font && font->HasVerticalMode();
  bool bigVertical = vertical && bigFont && bigFont->HasVerticalMode();
  double penX = 0.0;
  double penY = 0.0;
  double scale = 1.0;
  Chars walk = chars;
  CharCode c;
  while (walk.Next(c)) {
    const TsgSHXGlyph* g = nullptr;
    double s = scale * ratio;
    if (c.big) {
      g = bigFont->Glyph(c.code, bigVertical);
      // Big-font glyphs already have the reference height, so the ratio applies just to glyphs
      // from the main font.
      if (g) s = scale;
    }
    if (!g && font) {
      // A character the big font lists but cannot build goes straight to the question mark; its
      // double-byte code is not looked up in the main font.
      if (!c.big) g = font->Glyph(c.code, mainVertical);
      // The diameter sign has a second code in fonts laid out for the Latin code page, tried
      // before giving up.
      if (!g && c.code == kDiameterSign) g = font->Glyph(kLatinDiameter, mainVertical);
      if (!g) g = font->Glyph(kQuestionMark, mainVertical);
    }
    if (!g) continue;  // nothing to draw it with: the pen stays
    sink(*g, c.code, s, penX, penY);
    penX += g->AdvanceX * s;
    penY += g->AdvanceY * s;
    // Changed after the glyph is placed, because its points and advance already contain its own
    // scaling. A glyph that ends with factor 2 doubles the characters after it.
    scale *= g->ScaleFactor;
  }
  end.X = penX;
  end.Y = penY;
  return end;
}

template <typename Chars>
TsgSHXTextEnd PointsOf(TsgSHXFont* font, TsgSHXFont* bigFont, const Chars& chars, bool vertical,
                       std::uint8_t flags, TsgSHXPenPoints& points) {
  // Filled by Layout before it calls the sink, so the sink must refer to this variable and not
  // copy its value, which is still 0 when the lambda is made.
  double above = 0.0;
  const double* aboveRef = &above;
  auto sink = [&](const TsgSHXGlyph& g, std::uint32_t, double s, double px, double py) {
    for (const auto& p : g.Points) {
      // The bulge stays the same, since moving and uniform scaling do not change an arc's angle.
      // The glyph's first point is a pen-up move, which keeps characters from being joined.
      points.push_back(TsgSHXPenPoint{p.x * s + px, p.y * s + py, p.Bulge, p.PenDown});
    }
    // Lines are added per character, each as wide as the advance and shifted left by 15% of it, so
    // neighbouring pieces meet when widths are equal. With a reference height of 10 and an advance
    // of 8 from x = 0, the underline runs from -1.2 to 6.8 at y = -2 and the overline at y = 12.
    if (flags & (kSHXUnderline | kSHXOverline)) {
      double x0 = px;
      double x1 = px + g.AdvanceX * s;
      double w = x1 - x0;
      if (flags & kSHXUnderline) {
        double y = py - 0.2 * *aboveRef;
        points.push_back(TsgSHXPenPoint{x0 - 0.15 * w, y, 0.0, 0});
        points.push_back(TsgSHXPenPoint{x1 - 0.15 * w, y, 0.0, 1});
      }
      if (flags & kSHXOverline) {
        double y = py + 1.2 * *aboveRef;
        points.push_back(TsgSHXPenPoint{x0 - 0.15 * w, y, 0.0, 0});
        points.push_back(TsgSHXPenPoint{x1 - 0.15 * w, y, 0.0, 1});
      }
    }
  };
  return Layout(font, bigFont, chars, vertical, sink, above);
}

template <typename Chars>
TsgSHXTextMetrics MetricsOf(TsgSHXFont* font, TsgSHXFont* bigFont, const Chars& chars,
                            bool vertical, std::uint8_t flags) {
  TsgSHXTextMetrics m;
  bool seenText = false;
  auto sink = [&](const TsgSHXGlyph& g, std::uint32_t code, double s, double px, double py) {
    // An all-zero box means that the glyph draws nothing, as with a space; merging it would pull
    // the box to the bare pen position.
    if (g.MinX != 0.0 || g.MaxX != 0.0 || g.MinY != 0.0 || g.MaxY != 0.0) {
      double ax = g.MinX * s + px;
      double bx = g.MaxX * s + px;
      double ay = g.MinY * s + py;
      double by = g.MaxY * s + py;
      m.MinX = std::min({m.MinX, ax, bx});
      m.MaxX = std::max({m.MaxX, ax, bx});
      m.MinY = std::min({m.MinY, ay, by});
      m.MaxY = std::max({m.MaxY, ay, by});
    }
    // Marks where the first non-blank character starts and the last one ends. With advances 8, 8
    // and 6 for "AB ", EndOffset is 16 while AdvanceX is 22.
    if (code != kSpace) {
      if (!seenText) m.StartOffset = px;
      seenText = true;
      m.EndOffset = px + g.AdvanceX * s;
    }
  };
  double above = 0.0;
  TsgSHXTextEnd end = Layout(font, bigFont, chars, vertical, sink, above);
  m.AdvanceX = end.X;
  m.AdvanceY = end.Y;
  m.BigFontUsed = end.BigFontUsed;
  // Uses the same factors as PointsOf, so the box reaches the lines; the two places must change
  // together.
  if (flags & kSHXUnderline) m.MinY = std::min(m.MinY, -0.2 * above);
  if (flags & kSHXOverline) m.MaxY = std::max(m.MaxY, 1.2 * above);
  return m;
}

}  // namespace

// Splits the search path at semicolons. Folders that do not exist or repeat an earlier one are
// dropped, and the order kept is the search priority. The default font is resolved last, because
// SearchFile needs the finished folder list.
TsgSHXFontList::TsgSHXFontList(std::string_view searchPath, std::string_view defaultFont) {
  while (!searchPath.empty()) {
    auto sep = searchPath.find(';');
    std::string_view entry = TrimBlanks(searchPath.substr(0, sep));
    if (!entry.empty()) {
      std::string dir = ToUnixPath(entry);
      if (dir.back() != '/') dir += '/';
      if (CachedDirectoryExists(dir) &&
          std::find(searchDirs_.begin(), searchDirs_.end(), dir) == searchDirs_.end()) {
        searchDirs_.push_back(std::move(dir));
      }
    }
    // The last entry has no separator after it; without this test npos + 1 would wrap to 0 and the
    // loop would not end.
    if (sep == std::string_view::npos) break;
    searchPath.remove_prefix(sep + 1);
  }
  defaultName_ = UpperAscii(TrimBlanks(defaultFont));
  if (!defaultName_.empty()) {
    defaultPath_ = SearchFile(defaultName_);
    // The program's own fonts folder always backs the default font, so text
    // stays readable when the drawing's search path lacks it.
    if (defaultPath_.empty()) {
      for (const auto& dir : SystemFontFolders()) {
        defaultPath_ = FindFileInFolder(dir, defaultName_);
        if (!defaultPath_.empty()) break;
      }
    }
  }
}

TsgSHXFontList::~TsgSHXFontList() = default;

// Tries the search folders in order and returns the first hit, or an empty string. It does not
// load anything.
std::string TsgSHXFontList::SearchFile(std::string_view name) const {
  if (name.empty()) return {};
  if (HasFolder(name)) {
    // A relative path ("fonts\romans.shx") may sit below a search folder.
    std::string unix = ToUnixPath(name);
    // An absolute path or one with a drive letter cannot lie below a search folder. Callers that
    // accept such paths try ResolveFilePath themselves.
    if (unix.front() == '/' || (unix.size() > 1 && unix[1] == ':')) return {};
    for (const auto& dir : searchDirs_) {
      std::string path = ResolveFilePath(dir + unix);
      if (!path.empty()) return path;
    }
    return {};
  }
  for (const auto& dir : searchDirs_) {
    std::string path = FindFileInFolder(dir, name);
    if (!path.empty()) return path;
  }
  return {};
}

// Keys are in upper case, so paths that differ only in case share one loaded font.
TsgSHXFont* TsgSHXFontList::LoadedByPath(const std::string& path) const {
  auto it = byKey_.find(UpperAscii(path));
  return it == byKey_.end() ? nullptr : it->second;
}

// The single place where fonts are created. An empty path gives null, so callers can pass on a
// failed search unchecked.
TsgSHXFont* TsgSHXFontList::LoadFont(const std::string& path) {
  if (path.empty()) return nullptr;
  if (TsgSHXFont* font = LoadedByPath(path)) return font;
  // A file that failed to load once is not read again.
  if (!CachedFileExists(path)) return nullptr;
  auto font = std::make_unique<TsgSHXFont>(path);
  if (!font->Load()) {
    // Recorded as missing so that the existence test above turns down the next request without
    // reading the file.
    MarkFileMissing(path);
    return nullptr;
  }
  // The font itself does not move when fonts_ grows, since the vector holds owning pointers; this
  // raw pointer stays good for the list's lifetime.
  TsgSHXFont* raw = font.get();
  fonts_.push_back(std::move(font));
  byKey_.emplace(UpperAscii(path), raw);
  // emplace does not replace a key, so of two fonts with the same file name in different folders
  // the first one loaded keeps the short name.
  byKey_.emplace(UpperAscii(FileNamePart(path)), raw);
  return raw;
}

TsgSHXFont* TsgSHXFontList::FindFont(std::string_view name) {
  bool unused = false;
  return FindFont(name, unused);
}

// Looks among the loaded fonts, then searches for the file, then falls back to the default font.
// Null is returned only when the default font cannot be loaded either, and isUnifont is then
// false.
TsgSHXFont* TsgSHXFontList::FindFont(std::string_view name, bool& isUnifont) {
  isUnifont = false;
  name = TrimBlanks(name);
  std::string key = UpperWithShx(name);
  TsgSHXFont* font = nullptr;
  if (!name.empty()) {
    // Loaded already: by full path for a path, by file name otherwise.
    std::string lookup = HasFolder(name) ? UpperAscii(ToUnixPath(key)) : key;
    auto it = byKey_.find(lookup);
    if (it != byKey_.end()) font = it->second;
  }
  if (!font && !name.empty()) {
    std::string withExt(name);
    if (!HasExtension(name)) withExt += ".shx";
    std::string path = SearchFile(withExt);
    // A path is tried below the search folders, then as given, and last by its bare file name,
    // which finds fonts whose folder from another machine does not exist here.
    if (path.empty() && HasFolder(withExt)) {
      path = ResolveFilePath(withExt);
      if (path.empty()) path = SearchFile(FileNamePart(withExt));
    }
    font = LoadFont(path);
  }
  if (!font) font = LoadFont(defaultPath_);
  if (!font) return nullptr;
  // Remembers the answer under the requested name, including a fallback to the default font, so a
  // missing name is searched for once.
  if (!name.empty()) byKey_.emplace(HasFolder(name) ? UpperAscii(ToUnixPath(key)) : key, font);
  isUnifont = font->IsUnifont();
  return font;
}

TsgSHXFont* TsgSHXFontList::DefaultFont() { return LoadFont(defaultPath_); }

void TsgSHXFontList::NoteMissing(const std::string& upperName) {
  // Keeps each name once, in the order it was first missed.
  if (std::find(missing_.begin(), missing_.end(), upperName) == missing_.end()) {
    missing_.push_back(upperName);
  }
}

// Turns a style's font name into a path. When the file is missing the default path is returned
// with found false, so callers must check found to tell the two apart. An empty name gives an
// empty path.
std::string TsgSHXFontList::ResolveStyleFont(std::string_view name, bool substitute, bool& found) {
  found = false;
  std::string file(TrimBlanks(name));
  if (file.empty()) return {};
  if (!HasExtension(file)) file += ".SHX";
  if (substitute) {
    std::string upper = UpperAscii(file);
    for (const auto& line : substitutions_) {
      // A line has the form OLD=NEW, and OLD needs its extension: "romans" was completed above and
      // matches "ROMANS.SHX=TXT.SHX". The first match is used, and its result is not substituted
      // again.
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (UpperAscii(TrimBlanks(std::string_view(line).substr(0, eq))) == upper) {
        file = std::string(TrimBlanks(std::string_view(line).substr(eq + 1)));
        break;
      }
    }
  }
  std::string path;
  if (HasFolder(file)) {
    path = ResolveFilePath(file);
    if (path.empty()) path = SearchFile(FileNamePart(file));
  } else {
    path = SearchFile(file);
  }
  if (!path.empty()) {
    found = true;
    return path;
  }
  std::string upperName = UpperAscii(FileNamePart(file));
  // Only SHX names are noted as missing; the length test leaves out a bare ".SHX".
  if (upperName.size() > 4 && upperName.ends_with(".SHX")) NoteMissing(upperName);
  return defaultPath_;
}

// Adds a style even if no font could be loaded; Font is then not set here. The name is not checked
// for duplicates, and FindTextStyle returns the first match. The list keeps ownership of the
// returned style.
TsgTextStyle* TsgSHXFontList::AddTextStyle(std::string_view name, std::string_view font,
                                           std::string_view bigFont, double value1, double value2,
                                           bool vertical, bool underline, bool overline) {
  auto style = std::make_unique<TsgTextStyle>();
  style->Name = UpperAscii(TrimBlanks(name));
  style->Value1 = value1;
  style->Value2 = value2;
  style->Vertical = vertical ? 1 : 0;
  style->Underline = underline ? 1 : 0;
  style->Overline = overline ? 1 : 0;

  auto indexOf = [&](const TsgSHXFont* f) {
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      if (fonts_[i].get() == f) return static_cast<int>(i);
    }
    return -1;
  };

  bool found = false;
  std::string path = ResolveStyleFont(font.empty() ? defaultName_ : font, true, found);
  TsgSHXFont* f = LoadFont(path);
  // The file exists but did not load, so the default font takes its place and the style no longer
  // counts as found.
  if (!f && path != defaultPath_) {
    found = false;
    f = LoadFont(defaultPath_);
  }
  if (f) {
    style->Font = f;
    style->FontPath = f->FileName();
    style->FontIndex = indexOf(f);
  }
  style->Found = found && f != nullptr;
  // A nameless style stands for a shape file: its shapes are then found by
  // the font's name.
  if (style->Name.empty() && style->Found && !font.empty()) {
    // Registered under the requested name, even if a substitution led to another file, because
    // later lookups use that name.
    shapeLibraries_.emplace(UpperWithShx(FileNamePart(ToUnixPath(TrimBlanks(font)))), f);
  }

  if (!TrimBlanks(bigFont).empty()) {
    bool bigFound = false;
    std::string bigPath = ResolveStyleFont(bigFont, false, bigFound);
    // A big font has no default to fall back on. Without the bigFound test, the default path
    // returned for a missing file would load the main font as a big font.
    TsgSHXFont* b = bigFound ? LoadFont(bigPath) : nullptr;
    if (b) {
      style->BigFont = b;
      style->BigFontPath = b->FileName();
      style->BigFontIndex = indexOf(b);
    }
  }
  styles_.push_back(std::move(style));
  return styles_.back().get();
}

TsgTextStyle* TsgSHXFontList::FindTextStyle(std::string_view name) const {
  std::string upper = UpperAscii(TrimBlanks(name));
  for (const auto& s : styles_) {
    if (s->Name == upper) return s.get();
  }
  return nullptr;
}

// Unlike FindFont, this gives null instead of the default font, since shapes from another library
// would be wrong. Libraries are keyed by file name alone, so the folder matters only on the first
// load.
TsgSHXFont* TsgSHXFontList::ShapeLibrary(std::string_view fontName) {
  std::string_view trimmed = TrimBlanks(fontName);
  if (trimmed.empty()) return nullptr;
  std::string unix = ToUnixPath(trimmed);
  std::string key = UpperWithShx(FileNamePart(unix));
  auto it = shapeLibraries_.find(key);
  if (it != shapeLibraries_.end()) return it->second;
  std::string withExt = unix;
  if (!HasExtension(withExt)) withExt += ".shx";
  std::string path = HasFolder(withExt) ? ResolveFilePath(withExt) : std::string();
  if (path.empty()) path = SearchFile(FileNamePart(withExt));
  TsgSHXFont* font = LoadFont(path);
  if (!font) return nullptr;
  // Registering makes the library visible to FindShape, which skips loaded fonts that are not in
  // this map.
  shapeLibraries_.emplace(key, font);
  return font;
}

// The first loaded library that has the name wins. font and number are left untouched when nothing
// is found.
bool TsgSHXFontList::FindShape(std::string_view shapeName, TsgSHXFont*& font,
                               std::uint16_t& number) const {
  // Registration order is not kept by the map; search fonts in load order.
  for (const auto& f : fonts_) {
    bool registered = false;
    for (const auto& [key, lib] : shapeLibraries_) {
      if (lib == f.get()) {
        registered = true;
        break;
      }
    }
    if (!registered) continue;
    if (std::uint16_t n = f->FindShapeByName(shapeName)) {
      font = f.get();
      number = n;
      return true;
    }
  }
  return false;
}

// Appends the points in font units at the origin; placing and scaling are up to the caller. On
// failure neither the points nor the advances are touched, and either advance pointer may be null.
bool TsgSHXFontList::ShapePoints(TsgSHXFont* font, std::uint16_t number, TsgSHXPenPoints& points,
                                 double* advanceX, double* advanceY) {
  if (!font) return false;
  const TsgSHXGlyph* g = font->Glyph(number, false);
  if (!g) return false;
  points.insert(points.end(), g->Points.begin(), g->Points.end());
  if (advanceX) *advanceX = g->AdvanceX;
  if (advanceY) *advanceY = g->AdvanceY;
  return true;
}

bool TsgSHXFontList::ShapePoints(TsgSHXFont* font, std::string_view shapeName,
                                 TsgSHXPenPoints& points, double* advanceX, double* advanceY) {
  if (!font) return false;
  std::uint16_t number = font->FindShapeByName(shapeName);
  // Number 0 means that the name was not found, and the test keeps it from being looked up as a
  // shape.
  return number != 0 && ShapePoints(font, number, points, advanceX, advanceY);
}

TsgSHXTextEnd TsgSHXFontList::TextPoints(TsgSHXFont* font, TsgSHXFont* bigFont,
                                         std::string_view text, bool vertical, std::uint8_t flags,
                                         TsgSHXPenPoints& points) {
  // The walker and Layout apply the same usability test. They must agree, because Layout uses
  // bigFont without a null check for characters the walker marks as big.
  return PointsOf(font, bigFont, ByteChars(text, UsableBigFont(bigFont) ? bigFont : nullptr),
                  vertical, flags, points);
}

TsgSHXTextEnd TsgSHXFontList::TextPoints(TsgSHXFont* font, TsgSHXFont* bigFont,
                                         std::u16string_view text, bool vertical,
                                         std::uint8_t flags, TsgSHXPenPoints& points) {
  return PointsOf(font, bigFont, WideChars(text, UsableBigFont(bigFont) ? bigFont : nullptr),
                  vertical, flags, points);
}

// Measuring builds and caches the same glyphs that drawing uses, so a later TextPoints call for
// the same text finds them ready.
TsgSHXTextMetrics TsgSHXFontList::MeasureText(TsgSHXFont* font, TsgSHXFont* bigFont,
                                              std::string_view text, bool vertical,
                                              std::uint8_t flags) {
  return MetricsOf(font, bigFont, ByteChars(text, UsableBigFont(bigFont) ? bigFont : nullptr),
                   vertical, flags);
}

TsgSHXTextMetrics TsgSHXFontList::MeasureText(TsgSHXFont* font, TsgSHXFont* bigFont,
                                              std::u16string_view text, bool vertical,
                                              std::uint8_t flags) {
  return MetricsOf(font, bigFont, WideChars(text, UsableBigFont(bigFont) ? bigFont : nullptr),
                   vertical, flags);
}

// Gives the raw outline of one code without the question mark fallback, so null shows that it
// cannot be drawn. The points belong to the font's cache and must not outlive it.
const TsgSHXPenPoints* TsgSHXFontList::GlyphPoints(TsgSHXFont* font, std::uint32_t code,
                                                   bool vertical) {
  if (!font) return nullptr;
  const TsgSHXGlyph* g = font->Glyph(code, vertical && font->HasVerticalMode());
  return g ? &g->Points : nullptr;
}

}  // namespace plotwright
