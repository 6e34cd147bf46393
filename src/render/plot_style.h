// Plot-style tables: the colour-dependent (.ctb, one style per colour index)
// and named (.stb) tables that say how objects plot: output colour, grey
// conversion, screening and line weight, each of which may defer to the
// object's own value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/errors.h"

namespace plotwright {

// A table that cannot be read: missing, damaged or not a plot-style table.
class EsgPlotStyleError : public EsgError {
 public:
  using EsgError::EsgError;
};

struct TsgPlotStyle {
  std::string Name;
  // The output colour (0x00BBGGRR) unless the object's own colour is kept.
  bool UseObjectColor = true;
  std::uint32_t Color = 0;
  // Colours are turned into their grey.
  bool Grayscale = false;
  // Ink intensity 0..100: 100 as it is, 0 white.
  int Screen = 100;
  // Line weight in millimetres; negative keeps the object's.
  double LineWeight = -1.0;
};

class TsgPlotStyleTable {
 public:
  // Reads a table file; a name without folder that does not exist as a file
  // and names one of the usual tables (monochrome.ctb, grayscale.ctb) gives
  // that table built in.
  static std::shared_ptr<const TsgPlotStyleTable> LoadFromFile(const std::string& path);
  // Reads the bytes of a table file (header, then the zlib-compressed text).
  static std::shared_ptr<const TsgPlotStyleTable> LoadFromBytes(std::span<const std::uint8_t> data);
  // Reads the uncompressed text of a table.
  static std::shared_ptr<const TsgPlotStyleTable> Parse(std::string_view text, bool named);
  // The built-in tables: "monochrome.ctb", "grayscale.ctb" (any case); else null.
  static std::shared_ptr<const TsgPlotStyleTable> BuiltIn(std::string_view fileName);

  // True for a named table (.stb).
  bool IsNamed() const { return named_; }
  // The style of a colour index 1..255 (CTB); null outside or for named tables.
  const TsgPlotStyle* StyleForIndex(int index) const;
  // A style by name, ignoring case (STB); null when there is none.
  const TsgPlotStyle* StyleByName(std::string_view name) const;
  // The style of an object drawn in a colour: by its colour index in a CTB
  // (true colours take the nearest index), the style "Normal" in an STB.
  const TsgPlotStyle* StyleForColor(std::uint32_t rgb, int colourIndex) const;
  // The colour a style makes of an object colour (0x00BBGGRR).
  static std::uint32_t ApplyColor(const TsgPlotStyle& style, std::uint32_t rgb);

  const std::vector<TsgPlotStyle>& Styles() const { return styles_; }

 private:
  bool named_ = false;
  std::vector<TsgPlotStyle> styles_;
  // CTB: the style of each colour index (position in styles_, -1 none).
  std::array<int, 256> by_index_{};
};

// The colour index 1..255 whose palette colour is rgb, or the nearest one.
int NearestColorIndex(std::uint32_t rgb);

}  // namespace plotwright
