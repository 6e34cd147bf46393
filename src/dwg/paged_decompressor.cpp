/*
 * Expands one compressed page into a buffer the caller supplies. A single decoder object makes one
 * pass, moving one position through the input and another through the output, and alternates
 * literal runs with copies of bytes it has already written. Both entry points drive the same loop;
 * a flag decides whether running out of input or room raises an error or returns the count reached
 * so far. The helpers return false to end a lenient run, and the loop then stops at once.
 */
#include "dwg/paged_decompressor.h"

#include <cstring>

#include "dwg/dwg_errors.h"

namespace plotwright {

namespace {

constexpr char kCorrupted[] = "DWG file header is corrupted";
constexpr char kBadEndMark[] = "Unexpected error has occurred while DWG file decompressing";

// One decoding run. In lenient (release 2004) mode a short input or a full
// output ends the run quietly instead of raising.
class TPageDecoder {
 public:
  TPageDecoder(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, bool lenient)
      : in_(input), out_(output), lenient_(lenient) {}

  std::size_t Run() {
    unsigned lastOpcode = 0;
    for (;;) {
      // The low two bits of the previous opcode, or of the offset byte saved in its place, give 0
      // to 3 literals. With zero, a byte below 0x10 starts a longer run: 0x05 means 8 literals,
      // and 00 00 05 means 18 + 255 + 5 = 278.
      std::size_t literal = lastOpcode & 3;
      if (literal == 0 && ip_ < in_.size() && in_[ip_] < 0x10) {
        const std::uint8_t b = in_[ip_++];
        if (b != 0) {
          literal = b + 3u;
        } else if (!Extended(0x12, literal)) {
          return op_;
        }
      }
      if (!CopyLiteral(literal)) return op_;
      if (ip_ >= in_.size()) return op_;

      const std::uint8_t opcode = in_[ip_++];
      std::size_t length = 0;
      std::size_t offset = 0;
      std::uint8_t b1 = 0;
      std::uint8_t b2 = 0;
      if (opcode == 0x11) {
        if (lenient_) return op_;
        if (in_.size() - ip_ < 2 || in_[ip_] != 0 || in_[ip_ + 1] != 0)
          throw EdwgError(kBadEndMark);
        ip_ += 2;
        return op_;
      }
      if (opcode >= 0x40 || opcode < 0x10) {
        if (!Next(b1)) return op_;
        // Opcode 0x4D followed by 0x02 gives offset (3 | 8) + 1 = 12 and length 4 - 1 = 3, then
        // one literal from the low bits. Below 0x10 the length is zero, so nothing is copied and
        // only the literal count matters.
        offset = ((((opcode >> 2) & 3u) | (std::size_t{b1} << 2))) + 1;
        length = opcode >= 0x40 ? (opcode >> 4) - 1u : 0;
        lastOpcode = opcode;
      } else if (opcode >= 0x20) {
        length = opcode & 0x1Fu;
        if (length == 0 && !Extended(0x1F, length)) return op_;
        length += 2;
        if (!Next(b1) || !Next(b2)) return op_;
        offset = ((b1 >> 2) | (std::size_t{b2} << 6)) + 1;
        lastOpcode = b1;
      } else {
        length = opcode & 7u;
        if (length == 0 && !Extended(7, length)) return op_;
        length += 2;
        if (!Next(b1) || !Next(b2)) return op_;
        // Far copies: bit 3 of the opcode adds another 0x4000, so offsets span 0x4000 to 0xBFFF.
        offset = (std::size_t{opcode & 8u} << 11) + ((b1 >> 2) | (std::size_t{b2} << 6)) + 0x4000;
        lastOpcode = b1;
      }
      if (length != 0 && !CopyMatch(offset, length)) return op_;
    }
  }

 private:
  // False when the input ends (lenient mode only; strict mode raises).
  bool Next(std::uint8_t& value) {
    if (ip_ >= in_.size()) {
      if (lenient_) return false;
      throw EdwgError(kCorrupted);
    }
    value = in_[ip_++];
    return true;
  }

  // A long length: 0xFF for each zero byte, plus the first non-zero byte.
  bool Extended(std::size_t base, std::size_t& length) {
    std::size_t value = base;
    for (;;) {
      std::uint8_t b = 0;
      if (!Next(b)) return false;
      if (b != 0) {
        length = value + b;
        return true;
      }
      value += 0xFF;
    }
  }

  // False when the run has ended (lenient mode: input or output exhausted).
  bool CopyLiteral(std::size_t count) {
    if (count == 0) return true;
    bool complete = true;
    if (count > in_.size() - ip_) {
      if (!lenient_) throw EdwgError(kCorrupted);
      count = in_.size() - ip_;
      complete = false;
    }
    if (count > out_.size() - op_) {
      if (!lenient_) throw EdwgError(kCorrupted);
      count = out_.size() - op_;
      complete = false;
    }
    std::memcpy(out_.data() + op_, in_.data() + ip_, count);
    ip_ += count;
    op_ += count;
    return complete && !(lenient_ && op_ == out_.size());
  }

  bool CopyMatch(std::size_t offset, std::size_t length) {
    // Raises in both modes, because src would point before the buffer.
    if (offset > op_) throw EdwgError(kCorrupted);
    bool complete = true;
    if (length > out_.size() - op_) {
      if (!lenient_) throw EdwgError(kCorrupted);
      length = out_.size() - op_;
      complete = false;
    }
    std::uint8_t* dst = out_.data() + op_;
    const std::uint8_t* src = dst - offset;
    // With offset 1 and length 5 the ranges overlap and the last byte is repeated five times,
    // which memcpy cannot promise.
    if (offset >= length) {
      std::memcpy(dst, src, length);
    } else {
      // Overlapping: each byte may repeat one just written.
      for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
    }
    op_ += length;
    return complete && !(lenient_ && op_ == out_.size());
  }

  std::span<const std::uint8_t> in_;
  std::span<std::uint8_t> out_;
  bool lenient_;
  std::size_t ip_ = 0;
  std::size_t op_ = 0;
};

}  // namespace

std::size_t TsgDWG2010Decompressor::Decompress(std::span<const std::uint8_t> input,
                                               std::span<std::uint8_t> output) {
  return TPageDecoder(input, output, false).Run();
}

std::size_t TsgDWG2010Decompressor::DecompressR2004(std::span<const std::uint8_t> input,
                                                    std::span<std::uint8_t> output) {
  // The size test keeps the subtraction below from wrapping.
  if (input.size() <= 3 || output.empty()) return 0;
  return TPageDecoder(input.first(input.size() - 3), output, true).Run();
}

}  // namespace plotwright
