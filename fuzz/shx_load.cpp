// Loads arbitrary bytes as an SHX font (shapes file, big font or unifont) and
// lays strings out with it, as main font and as big font: every input must end
// in points or in a refused load, never in a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kernel/shx_font.h"
#include "kernel/shx_font_list.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TsgSHXFont font("fuzz.shx");
  if (!font.LoadFromMemory(std::span<const std::uint8_t>(data, size))) return 0;
  TsgSHXPenPoints points;
  // Every byte value and a few double-byte codes, both directions.
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  std::u16string wide = u"Hello \u2205 \u00B0\u00B1";
  for (const auto& rec : font.Records()) {
    if (wide.size() > 300) break;
    wide.push_back(static_cast<char16_t>(rec.Number));
  }
  for (bool vertical : {false, true}) {
    TsgSHXFontList::TextPoints(&font, nullptr, bytes, vertical, kSHXUnderline, points);
    TsgSHXFontList::TextPoints(&font, &font, wide, vertical, kSHXOverline, points);
    TsgSHXFontList::MeasureText(&font, &font, bytes, vertical, kSHXUnderline | kSHXOverline);
    points.clear();
  }
  TsgSHXFontList::ShapePoints(&font, std::string_view("A"), points);
  return 0;
}
