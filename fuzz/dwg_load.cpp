// Loads arbitrary bytes as a DWG drawing: every input must end in a drawing
// (possibly with objects left out) or in the reader's error, never in a
// crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dwg/dwg_converter.h"
#include "kernel/errors.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TsgDWGConverter converter;
  try {
    LoadDwgFromMemory(converter, std::span<const std::uint8_t>(data, size));
  } catch (const EsgError&) {
  }
  return 0;
}
