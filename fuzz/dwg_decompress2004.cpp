// Decodes arbitrary bytes as a compressed page: the first byte picks the
// release 2004 or the strict driving and, with the second, the output size.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dwg/dwg_errors.h"
#include "dwg/paged_decompressor.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool r2004 = (data[0] & 0x80) != 0;
  const std::size_t capacity = (std::size_t{data[0] & 0x7Fu} << 8 | data[1]) + 1;
  std::vector<std::uint8_t> output(capacity);
  const std::span<const std::uint8_t> input(data + 2, size - 2);
  try {
    const std::size_t written = r2004 ? TsgDWG2010Decompressor::DecompressR2004(input, output)
                                      : TsgDWG2010Decompressor::Decompress(input, output);
    if (written > output.size()) __builtin_trap();
  } catch (const EsgError&) {
  }
  return 0;
}
