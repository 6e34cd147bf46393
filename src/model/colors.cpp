/*
 * Converts between colour index numbers, packed RGB values and the special by-layer, by-block and
 * foreground colours. The conversions rest on one table of 256 colours, computed at first use by
 * BuildPalette and unchanged afterwards. Going from a value to an index needs an exact match in
 * that table; other colours stay true colours.
 */
#include "model/colors.h"

#include <cstdlib>

#include "kernel/geometry.h"

namespace plotwright {

namespace {

constexpr std::uint32_t RGBOf(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // Red is in the low byte: pure red is 0x0000FF and pure blue 0xFF0000.
  return r | (g << 8) | (b << 16);
}

std::array<std::uint32_t, 256> BuildPalette() {
  std::array<std::uint32_t, 256> p{};
  // Entries 0..9 and 250..255 are fixed; written here as RRGGBB would read.
  const std::uint32_t fixed[10] = {RGBOf(0, 0, 0),      RGBOf(255, 0, 0),     RGBOf(255, 255, 0),
                                   RGBOf(0, 255, 0),    RGBOf(0, 255, 255),   RGBOf(0, 0, 255),
                                   RGBOf(255, 0, 255),  RGBOf(255, 255, 255), RGBOf(128, 128, 128),
                                   RGBOf(192, 192, 192)};
  for (int i = 0; i < 10; ++i) p[static_cast<std::size_t>(i)] = fixed[i];
  const std::uint32_t greys[6] = {0x33, 0x5B, 0x84, 0xAD, 0xD6, 0xFF};
  for (int i = 0; i < 6; ++i)
    p[static_cast<std::size_t>(250 + i)] = RGBOf(greys[i], greys[i], greys[i]);

  // 10..249: ten shades for each of 24 hues, 15 degrees apart.
  static constexpr int kMax[10] = {255, 255, 204, 204, 153, 153, 127, 127, 76, 76};
  for (int index = 10; index < 250; ++index) {
    // h runs from 1 to 24, giving hues of 0 to 345 degrees. Index 21, for example, has hue 15,
    // maximum 255 and minimum 127; f is 0.25, so rising is 127 + 128 * 0.25 = 159 and the colour
    // is (255, 159, 127).
    const int h = index / 10;
    const int s = index % 10;
    const int hue = (h - 1) * 15;
    const int mx = kMax[s];
    // Even shades are fully saturated; odd ones are paler, with a minimum of half the maximum,
    // rounded down.
    const int mn = (s % 2 == 0) ? 0 : mx / 2;
    const double f = static_cast<double>(hue % 60) / 60.0;
    // Fractions are cut off, not rounded: index 30 gets a green of 127 from 127.5. Since
    // ColorValueToCAD compares exactly, rounding here would change which colours it recognises.
    const int rising = static_cast<int>(mn + (mx - mn) * f);
    const int falling = static_cast<int>(mx - (mx - mn) * f);
    int r = 0, g = 0, b = 0;
    // In each 60 degree sector one channel stays at the maximum, one at the minimum, and the third
    // moves between them.
    switch (hue / 60) {
      case 0:
        r = mx;
        g = rising;
        b = mn;
        break;
      case 1:
        r = falling;
        g = mx;
        b = mn;
        break;
      case 2:
        r = mn;
        g = mx;
        b = rising;
        break;
      case 3:
        r = mn;
        g = falling;
        b = mx;
        break;
      case 4:
        r = rising;
        g = mn;
        b = mx;
        break;
      default:
        r = mx;
        g = mn;
        b = falling;
        break;
    }
    p[static_cast<std::size_t>(index)] =
        RGBOf(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g),
              static_cast<std::uint32_t>(b));
  }
  return p;
}

}  // namespace

const std::array<std::uint32_t, 256>& CADPalette() {
  static const std::array<std::uint32_t, 256> palette = BuildPalette();
  return palette;
}

std::uint32_t PaletteRGB(std::int32_t index) {
  // Out-of-range indexes give 0, which a caller cannot tell from black.
  if (index < 0 || index > 255) return 0;
  return CADPalette()[static_cast<std::size_t>(index)];
}

TsgColorValue IndexColorValue(std::int32_t index) {
  // Negative numbers pass through unchanged, and ColorValueToCAD does the same on the way back.
  // By-block and foreground must be caught before the table lookup, which would turn them into
  // fixed colours.
  if (index < 0) return index;
  if (index == clByBlock) return ByBlockColor;
  if (index == clForeground) return ForegroundColor;
  if (index > 255) return ByLayerColor;
  return static_cast<TsgColorValue>(CADPalette()[static_cast<std::size_t>(index)]);
}

TsgColorValue ColorCADToValue(const TsgColorCAD& color) {
  if (color.Kind == TsgColorKind::RGB) return color.Value;
  return IndexColorValue(color.Value);
}

std::int32_t NearestCADPaletteIndex(TsgColorValue rgb, bool skipZero) {
  return NearestPaletteIndex(static_cast<std::uint32_t>(rgb), skipZero, CADPalette());
}

TsgColorCAD ColorValueToCAD(TsgColorValue value) {
  // The special values are tested before the negative catch-all, so each gets its own index.
  if (value == ForegroundColor) return TsgColorCAD::FromIndex(clForeground);
  if (value == ByLayerColor) return TsgColorCAD::FromIndex(clByLayer);
  if (value == ByBlockColor) return TsgColorCAD::FromIndex(clByBlock);
  if (value < 0) return TsgColorCAD::FromIndex(value);
  // Black would match entry 0, which reads as "by block": keep it a true colour.
  const std::int32_t index = NearestCADPaletteIndex(value, /*skipZero=*/true);
  // The nearest entry is used only if it is identical: 255 is pure red and becomes an index, while
  // 254 stays RGB. Entries 1 and 10 are both pure red, so a round trip keeps the colour but not
  // necessarily the index.
  if (index >= 0 && index <= 255 &&
      CADPalette()[static_cast<std::size_t>(index)] == static_cast<std::uint32_t>(value))
    return TsgColorCAD::FromIndex(index);
  TsgColorCAD c;
  c.Kind = TsgColorKind::RGB;
  c.Value = value;
  return c;
}

bool ColorsEqual(const TsgColorCAD& a, const TsgColorCAD& b) {
  // Within one kind the raw numbers decide, so indexes 1 and 10 differ although both show pure
  // red. Across kinds the index is looked up first, so index 1 equals the RGB value 255.
  if (a.Kind == b.Kind) return a.Value == b.Value;
  const TsgColorCAD& index = a.Kind == TsgColorKind::Index ? a : b;
  const TsgColorCAD& rgb = a.Kind == TsgColorKind::Index ? b : a;
  if (index.Value < 0 || index.Value > 255) return false;
  return PaletteRGB(index.Value) == static_cast<std::uint32_t>(rgb.Value);
}

}  // namespace plotwright
