// The release 2007 decompressor on arbitrary streams: the first two bytes set
// the output capacity; the decompressor must stay inside both buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dwg/dwg_errors.h"
#include "dwg/r2007_decompressor.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = data[0] | (std::size_t{data[1]} << 8);
  std::vector<std::uint8_t> out(capacity);
  try {
    if (TsgDWG2007Decompressor::Decompress({data + 2, size - 2}, out) > capacity) std::abort();
  } catch (const EdwgError&) {
  }
  return 0;
}
