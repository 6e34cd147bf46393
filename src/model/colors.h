// The colour model of drawing objects: the colour record stored on entities and
// layers, the 32-bit colour integers the renderer works with, and the 256-entry
// colour index palette.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plotwright {

// A colour integer: an RGB value 0x00BBGGRR (red in the low byte) or one of the
// special codes below. Negative values pass through every conversion unchanged
// (a layer that is switched off carries a negative colour number).
using TsgColorValue = std::int32_t;

inline constexpr TsgColorValue ForegroundColor = 0x1FFFFFFF;  // index 7
inline constexpr TsgColorValue ByLayerColor = 0x2FFFFFFF;     // index 256
inline constexpr TsgColorValue ByBlockColor = 0x3FFFFFFF;     // index 0
inline constexpr TsgColorValue NoneColor = 0x5FFFFFFF;        // "no colour" (DWG true colour)

inline constexpr std::int32_t clByBlock = 0;
inline constexpr std::int32_t clForeground = 7;
inline constexpr std::int32_t clByLayer = 256;

// True for the by-layer and by-block codes.
inline bool IsSpecialColor(TsgColorValue c) { return c == ByLayerColor || c == ByBlockColor; }

enum class TsgColorKind : std::uint8_t { Index = 0, RGB = 1 };

// Colour of a drawing object: a colour index (0 by block, 1..255 palette,
// 256 by layer; negative = layer off) or a true colour 0x00BBGGRR, plus the
// name of the colour book it came from.
struct TsgColorCAD {
  TsgColorKind Kind = TsgColorKind::Index;
  std::int32_t Value = clByLayer;
  // Colour-book name, shared between copies (most colours have none, and
  // every entity carries a colour record).
  std::shared_ptr<const std::string> Book;

  std::string_view BookName() const { return Book ? std::string_view(*Book) : std::string_view(); }
  void SetBookName(std::string_view name) {
    Book = name.empty() ? nullptr : std::make_shared<const std::string>(name);
  }

  static TsgColorCAD FromIndex(std::int32_t index) { return {TsgColorKind::Index, index, {}}; }
  static TsgColorCAD FromRGB(std::uint32_t rgb) {
    return {TsgColorKind::RGB, static_cast<std::int32_t>(rgb & 0xFFFFFFu), {}};
  }
  bool IsIndex() const { return Kind == TsgColorKind::Index; }
};

// The colour index palette, entries as 0x00BBGGRR. Entries 10..249 are derived
// from hue and shade; 0 is black (never drawn: index 0 means by block).
const std::array<std::uint32_t, 256>& CADPalette();

// Palette entry as RGB (0x00BBGGRR) for 0..255, 0 for any other index.
std::uint32_t PaletteRGB(std::int32_t index);

// Colour integer of an index: 0 -> ByBlockColor, 7 -> ForegroundColor,
// 1..6 and 8..255 -> the palette value, above 255 -> ByLayerColor, negative
// indexes pass unchanged.
TsgColorValue IndexColorValue(std::int32_t index);

// Colour integer of a colour record.
TsgColorValue ColorCADToValue(const TsgColorCAD& color);

// Nearest palette index (smallest squared RGB distance, first minimum wins) for
// an RGB value; the special codes map to 7, 256 and 0. With skipZero the black
// entry 0 is not a candidate.
std::int32_t NearestCADPaletteIndex(TsgColorValue rgb, bool skipZero = false);

// Colour record of a colour integer: the special codes become their indexes,
// an RGB value that equals a palette entry exactly becomes that index, any other
// value stays a true colour. Pure black (0x000000) stays a true colour: the
// exact-match palette entry would be index 0, which reads as "by block".
TsgColorCAD ColorValueToCAD(TsgColorValue value);

// Equal kinds and values, or for mixed kinds the palette value of the index
// record equal to the true colour. The book name does not take part.
bool ColorsEqual(const TsgColorCAD& a, const TsgColorCAD& b);
inline bool operator==(const TsgColorCAD& a, const TsgColorCAD& b) { return ColorsEqual(a, b); }

}  // namespace plotwright
