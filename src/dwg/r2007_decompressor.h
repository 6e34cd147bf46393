// The compression of release 2007 files: literal runs whose bytes are stored
// in a shuffled order, and back-references into the output written so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plotwright {

class TsgDWG2007Decompressor {
 public:
  // Decompresses `in` into `out` and returns the number of bytes written.
  // Never reads past `in` or writes past `out`: a truncated instruction, a
  // back-reference before the output start, or a run that does not fit the
  // output raises EdwgError.
  static std::size_t Decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
};

}  // namespace plotwright
