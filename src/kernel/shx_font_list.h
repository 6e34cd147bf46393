// TsgSHXFontList: the SHX font manager of one drawing. It finds font files on
// the search path (case-insensitively, Windows paths accepted), loads each
// file once, keeps the text styles that refer to them and lays strings out
// as pen points in font units.
//
// Strings: byte strings (std::string_view) are single-byte text in which a
// lead byte of the big font's escape ranges starts a double-byte character;
// wide strings (std::u16string_view) are UTF-16 — each code unit is a
// character (a surrogate pair is one character, which no SHX font holds).
// A character a font cannot draw becomes "?" of the main font; when "?" is
// missing too it is left out and the pen does not move. The diameter sign
// U+2205 tries the single-byte diameter "Ø" (216) before "?".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/shx_font.h"

namespace plotwright {

// Layout flags of TextPoints / MeasureText.
inline constexpr std::uint8_t kSHXUnderline = 4;
inline constexpr std::uint8_t kSHXOverline = 8;

struct TsgTextStyle {
  std::string FontPath;     // resolved file of the font ("" when none was found)
  std::string BigFontPath;  // resolved big-font file ("" when none)
  std::string Name;         // upper-cased style name
  // Stored for the caller; not interpreted by the font list.
  double Value1 = 0.0;
  double Value2 = 0.0;
  std::uint8_t Vertical = 0;
  std::uint8_t Underline = 0;
  std::uint8_t Overline = 0;
  int FontIndex = -1;             // into TsgSHXFontList::Fonts(), -1 when none
  int BigFontIndex = -1;          // -1 when none
  bool Found = false;             // the requested font file itself was found
  TsgSHXFont* Font = nullptr;     // not owned
  TsgSHXFont* BigFont = nullptr;  // not owned
};

// End of a laid-out string.
struct TsgSHXTextEnd {
  double X = 0.0;  // pen position after the last character, font units
  double Y = 0.0;
  // Some character came from the big font: the caller then scales by the big
  // font's Above() (and uses its Below()) when that font has metrics.
  bool BigFontUsed = false;
};

// Extents of a string (MeasureText), font units.
struct TsgSHXTextMetrics {
  // Box of the glyphs as drawn; MinX > MaxX when nothing is drawn
  // (the box starts at +100000 / -100000).
  double MinX = 100000.0;
  double MaxX = -100000.0;
  double MinY = 100000.0;
  double MaxY = -100000.0;
  double AdvanceX = 0.0;  // total pen movement
  double AdvanceY = 0.0;
  // Horizontal text: pen x at the first and after the last character that
  // is not a space (both 0 for an empty or all-space string).
  double StartOffset = 0.0;
  double EndOffset = 0.0;
  bool BigFontUsed = false;

  bool HasBox() const { return MinX <= MaxX && MinY <= MaxY; }
};

class TsgSHXFontList {
 public:
  // searchPath: directories separated by ";" (missing ones are dropped).
  // defaultFont: the font used when a name is found nowhere ("simplex.shx").
  explicit TsgSHXFontList(std::string_view searchPath = {},
                          std::string_view defaultFont = "simplex.shx");
  ~TsgSHXFontList();
  TsgSHXFontList(const TsgSHXFontList&) = delete;
  TsgSHXFontList& operator=(const TsgSHXFontList&) = delete;

  // --- fonts ----------------------------------------------------------------
  // The font of a name ("romans", "ROMANS.SHX", "C:\FONTS\romans.shx"),
  // loaded on first use; the default font when the name is found nowhere;
  // nullptr when not even that exists. isUnifont tells the font's kind.
  TsgSHXFont* FindFont(std::string_view name);
  TsgSHXFont* FindFont(std::string_view name, bool& isUnifont);
  // The default font (loaded on first use), nullptr when missing.
  TsgSHXFont* DefaultFont();
  // Loaded fonts in load order (owned here).
  const std::vector<std::unique_ptr<TsgSHXFont>>& Fonts() const { return fonts_; }

  // --- text styles --------------------------------------------------------
  // Creates a style: resolves and loads its font and big font (substitution
  // lines, search directories, then the default font). A style without a
  // name whose font is a shape library (or missing) registers that font as a
  // shape library under the font name. Returns the style (owned here).
  TsgTextStyle* AddTextStyle(std::string_view name, std::string_view font,
                             std::string_view bigFont = {}, double value1 = 0.0,
                             double value2 = 0.0, bool vertical = false, bool underline = false,
                             bool overline = false);
  // Style by name (case-insensitive), nullptr when absent.
  TsgTextStyle* FindTextStyle(std::string_view name) const;
  const std::vector<std::unique_ptr<TsgTextStyle>>& TextStyles() const { return styles_; }

  // --- shape libraries ----------------------------------------------------
  // The shape library registered under a font name ("ltypeshp",
  // "LTYPESHP.SHX"); when none is registered, a shapes file of that name
  // found on the search path. nullptr when there is none.
  TsgSHXFont* ShapeLibrary(std::string_view fontName);
  // Searches the registered shape libraries for a named shape (DXF SHAPE
  // entities name the shape only). True with the font and shape number.
  bool FindShape(std::string_view shapeName, TsgSHXFont*& font, std::uint16_t& number) const;
  // Pen points of shape number `number` (or of the named shape) of a font,
  // appended to points at the origin, scale 1. False when not drawable.
  static bool ShapePoints(TsgSHXFont* font, std::uint16_t number, TsgSHXPenPoints& points,
                          double* advanceX = nullptr, double* advanceY = nullptr);
  static bool ShapePoints(TsgSHXFont* font, std::string_view shapeName, TsgSHXPenPoints& points,
                          double* advanceX = nullptr, double* advanceY = nullptr);

  // --- layout ---------------------------------------------------------------
  // Appends the pen points of a string, starting at the origin, and returns
  // the end position. flags: kSHXUnderline, kSHXOverline. Vertical layout is
  // used only when the font has vertical forms.
  static TsgSHXTextEnd TextPoints(TsgSHXFont* font, TsgSHXFont* bigFont, std::string_view text,
                                  bool vertical, std::uint8_t flags, TsgSHXPenPoints& points);
  static TsgSHXTextEnd TextPoints(TsgSHXFont* font, TsgSHXFont* bigFont, std::u16string_view text,
                                  bool vertical, std::uint8_t flags, TsgSHXPenPoints& points);
  // Extents of a string laid out as TextPoints would, without producing points.
  static TsgSHXTextMetrics MeasureText(TsgSHXFont* font, TsgSHXFont* bigFont, std::string_view text,
                                       bool vertical, std::uint8_t flags);
  static TsgSHXTextMetrics MeasureText(TsgSHXFont* font, TsgSHXFont* bigFont,
                                       std::u16string_view text, bool vertical, std::uint8_t flags);
  // The cached points of one glyph (nullptr when it cannot be drawn).
  static const TsgSHXPenPoints* GlyphPoints(TsgSHXFont* font, std::uint32_t code, bool vertical);

  // --- configuration and state -------------------------------------------
  // Existing search directories, each ending in "/".
  const std::vector<std::string>& SearchDirectories() const { return searchDirs_; }
  // Upper-cased default font name and its resolved path ("" when missing).
  const std::string& DefaultFontName() const { return defaultName_; }
  const std::string& DefaultFontPath() const { return defaultPath_; }
  // Lines "NAME=VALUE": a font file NAME (upper case, with extension) is
  // replaced by VALUE when a style is added.
  std::vector<std::string>& Substitutions() { return substitutions_; }
  // Requested ".SHX" names that were found nowhere (upper case, no repeats).
  const std::vector<std::string>& MissingFonts() const { return missing_; }

 private:
  TsgSHXFont* LoadedByPath(const std::string& path) const;
  TsgSHXFont* LoadFont(const std::string& path);
  std::string SearchFile(std::string_view name) const;
  std::string ResolveStyleFont(std::string_view name, bool substitute, bool& found);
  void NoteMissing(const std::string& upperName);

  std::vector<std::unique_ptr<TsgSHXFont>> fonts_;
  // Upper-cased names and paths -> font.
  std::unordered_map<std::string, TsgSHXFont*> byKey_;
  std::vector<std::unique_ptr<TsgTextStyle>> styles_;
  std::unordered_map<std::string, TsgSHXFont*> shapeLibraries_;
  std::vector<std::string> searchDirs_;
  std::vector<std::string> substitutions_;
  std::vector<std::string> missing_;
  std::string defaultName_;
  std::string defaultPath_;
};

}  // namespace plotwright
