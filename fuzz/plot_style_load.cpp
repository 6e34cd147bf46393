// Reads arbitrary bytes as a plot-style table, both as a file (header, then
// the compressed text) and as the text alone, and looks every style up: every
// input must end in a table or in a refusal, never in a crash, a hang or
// unbounded memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "render/plot_style.h"

using namespace plotwright;

namespace {

void Use(const TsgPlotStyleTable& table) {
  for (int i = 0; i <= 256; ++i) {
    if (const TsgPlotStyle* s = table.StyleForIndex(i)) TsgPlotStyleTable::ApplyColor(*s, 0x123456);
    table.StyleForColor(static_cast<std::uint32_t>(i) * 0x010203u, i);
  }
  table.StyleByName("Normal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Use(*TsgPlotStyleTable::LoadFromBytes(std::span<const std::uint8_t>(data, size)));
  } catch (const EsgPlotStyleError&) {
  }
  try {
    Use(*TsgPlotStyleTable::Parse(std::string_view(reinterpret_cast<const char*>(data), size),
                                  size > 0 && (data[0] & 1) != 0));
  } catch (const EsgPlotStyleError&) {
  }
  return 0;
}
