// The LZ77 variant that compresses the pages of release 2004, 2010, 2013
// and 2018 files: literal runs and back-references into the output, ended by
// the mark 0x11 0x00 0x00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plotwright {

class TsgDWG2010Decompressor {
 public:
  // Decodes input into output and returns the number of bytes written.
  // Stops at the end mark or at the input end. A back-reference before the
  // output start, a copy past the output or a stream cut inside an opcode
  // raises EdwgError "DWG file header is corrupted"; an end mark not followed
  // by two zero bytes raises "Unexpected error has occurred while DWG file
  // decompressing".
  static std::size_t Decompress(std::span<const std::uint8_t> input,
                                std::span<std::uint8_t> output);

  // The release 2004 way of driving the same code: the last three input
  // bytes (the end mark) are never read, decoding stops once the output is
  // full, a copy is cut short to the room left and a stream cut inside an
  // opcode ends the page. Back-references before the output start still
  // raise.
  static std::size_t DecompressR2004(std::span<const std::uint8_t> input,
                                     std::span<std::uint8_t> output);
};

}  // namespace plotwright
