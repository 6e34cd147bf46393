/*
 * Unpacks a byte stream of literal runs and back-references into a buffer supplied by the caller.
 * The decoder alternates between the two: a literal run is unshuffled into the output, then one or
 * more copy instructions repeat earlier output, and the last byte of a copy instruction also tells
 * whether a short literal run follows. Both steps share one input cursor and one output cursor,
 * which only move forward. The order of the last bytes of a literal run comes from a table that is
 * expanded at compile time from a compact list of pieces.
 */
#include "dwg/r2007_decompressor.h"

#include <array>
#include <cstring>

#include "dwg/dwg_errors.h"

namespace plotwright {

namespace {

[[noreturn]] void Corrupted() { throw EdwgError("DWG file header is corrupted"); }

// Literal runs are written in groups of 32 bytes whose 8-byte quarters are
// reversed; the last r < 32 bytes follow a fixed shuffle made of pieces: a
// piece copies `length` input bytes from `from` to output `to`, in order,
// reversed (2 or 3 bytes), or with its two 8-byte halves exchanged (16 bytes).
enum TPieceKind : std::uint8_t { pkInOrder, pkReversed, pkSwapped };
struct TLiteralPiece {
  std::uint8_t to, from, length;
  TPieceKind kind;
};
struct TLiteralShuffle {
  std::uint8_t count;
  TLiteralPiece pieces[6];
};

// Row r describes a remainder of r bytes. Its pieces must cover outputs 0 to r - 1 once each and
// use each input once. For r = 5 the output is input byte 4, then bytes 0 to 3.
constexpr TLiteralShuffle kShuffles[32] = {
    {0, {}},
    {1, {{0, 0, 1, pkInOrder}}},
    {1, {{0, 0, 2, pkReversed}}},
    {1, {{0, 0, 3, pkReversed}}},
    {1, {{0, 0, 4, pkInOrder}}},
    {2, {{0, 4, 1, pkInOrder}, {1, 0, 4, pkInOrder}}},
    {3, {{0, 5, 1, pkInOrder}, {1, 1, 4, pkInOrder}, {5, 0, 1, pkInOrder}}},
    {3, {{0, 5, 2, pkReversed}, {2, 1, 4, pkInOrder}, {6, 0, 1, pkInOrder}}},
    {1, {{0, 0, 8, pkInOrder}}},
    {2, {{0, 8, 1, pkInOrder}, {1, 0, 8, pkInOrder}}},
    {3, {{0, 9, 1, pkInOrder}, {1, 1, 8, pkInOrder}, {9, 0, 1, pkInOrder}}},
    {3, {{0, 9, 2, pkReversed}, {2, 1, 8, pkInOrder}, {10, 0, 1, pkInOrder}}},
    {2, {{0, 8, 4, pkInOrder}, {4, 0, 8, pkInOrder}}},
    {3, {{0, 12, 1, pkInOrder}, {1, 8, 4, pkInOrder}, {5, 0, 8, pkInOrder}}},
    {4, {{0, 13, 1, pkInOrder}, {1, 9, 4, pkInOrder}, {5, 1, 8, pkInOrder}, {13, 0, 1, pkInOrder}}},
    {4,
     {{0, 13, 2, pkReversed}, {2, 9, 4, pkInOrder}, {6, 1, 8, pkInOrder}, {14, 0, 1, pkInOrder}}},
    {1, {{0, 0, 16, pkSwapped}}},
    {3, {{0, 9, 8, pkInOrder}, {8, 8, 1, pkInOrder}, {9, 0, 8, pkInOrder}}},
    {3, {{0, 17, 1, pkInOrder}, {1, 1, 16, pkSwapped}, {17, 0, 1, pkInOrder}}},
    {2, {{0, 16, 3, pkReversed}, {3, 0, 16, pkSwapped}}},
    {3, {{0, 16, 4, pkInOrder}, {4, 8, 8, pkInOrder}, {12, 0, 8, pkInOrder}}},
    {4,
     {{0, 20, 1, pkInOrder}, {1, 16, 4, pkInOrder}, {5, 8, 8, pkInOrder}, {13, 0, 8, pkInOrder}}},
    {4,
     {{0, 20, 2, pkReversed}, {2, 16, 4, pkInOrder}, {6, 8, 8, pkInOrder}, {14, 0, 8, pkInOrder}}},
    {4,
     {{0, 20, 3, pkReversed}, {3, 16, 4, pkInOrder}, {7, 8, 8, pkInOrder}, {15, 0, 8, pkInOrder}}},
    {2, {{0, 16, 8, pkInOrder}, {8, 0, 16, pkSwapped}}},
    {3, {{0, 17, 8, pkInOrder}, {8, 16, 1, pkInOrder}, {9, 0, 16, pkSwapped}}},
    {4,
     {{0, 25, 1, pkInOrder}, {1, 17, 8, pkInOrder}, {9, 16, 1, pkInOrder}, {10, 0, 16, pkSwapped}}},
    {4,
     {{0, 25, 2, pkReversed},
      {2, 17, 8, pkInOrder},
      {10, 16, 1, pkInOrder},
      {11, 0, 16, pkSwapped}}},
    {4,
     {{0, 24, 4, pkInOrder}, {4, 16, 8, pkInOrder}, {12, 8, 8, pkInOrder}, {20, 0, 8, pkInOrder}}},
    {5,
     {{0, 28, 1, pkInOrder},
      {1, 24, 4, pkInOrder},
      {5, 16, 8, pkInOrder},
      {13, 8, 8, pkInOrder},
      {21, 0, 8, pkInOrder}}},
    {5,
     {{0, 28, 2, pkReversed},
      {2, 24, 4, pkInOrder},
      {6, 16, 8, pkInOrder},
      {14, 8, 8, pkInOrder},
      {22, 0, 8, pkInOrder}}},
    {6,
     {{0, 30, 1, pkInOrder},
      {1, 26, 4, pkInOrder},
      {5, 18, 8, pkInOrder},
      {13, 10, 8, pkInOrder},
      {21, 2, 8, pkInOrder},
      {29, 0, 2, pkReversed}}},
};

// source[r][i]: the input index of output byte i of a remainder of r bytes.
using TShuffleTable = std::array<std::array<std::uint8_t, 32>, 32>;

// Expands the pieces into one input index per output byte, so that the copy loop needs no branch
// on the piece kind. An output that no piece covers would keep index 0 and silently repeat the
// first input byte.
constexpr TShuffleTable BuildShuffleTable() {
  TShuffleTable table{};
  for (int r = 0; r < 32; ++r) {
    const TLiteralShuffle& shuffle = kShuffles[r];
    for (int p = 0; p < shuffle.count; ++p) {
      const TLiteralPiece& piece = shuffle.pieces[p];
      for (int i = 0; i < piece.length; ++i) {
        int from = piece.from + i;
        if (piece.kind == pkReversed) from = piece.from + piece.length - 1 - i;
        // Exchanging the halves turns i = 0 into 8 and i = 8 into 0. In the row for 18 bytes the
        // piece starts at input 1, so output 1 takes input 9.
        if (piece.kind == pkSwapped) from = piece.from + (i < 8 ? i + 8 : i - 8);
        table[r][piece.to + i] = static_cast<std::uint8_t>(from);
      }
    }
  }
  return table;
}

// Being constexpr, the table costs nothing at run time, and a piece that reaches outside the 32 by
// 32 table stops the build.
constexpr TShuffleTable kShuffleTable = BuildShuffleTable();

// Holds the state of one decompression. The spans only refer to the caller's buffers, which must
// outlive the decoder and must not overlap, since the copies use memcpy.
class TDecoder {
 public:
  TDecoder(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) : in_(in), out_(out) {}

  std::size_t Run() {
    if (in_.empty()) return 0;
    unsigned op = Next();
    std::uint64_t literal = 0;
    // A stream may open with a short literal run: two bytes are skipped and the low three bits of
    // the fourth give its length, so a fourth byte of 0x03 means 3 literal bytes.
    if ((op & 0xF0) == 0x20) {
      Next();
      Next();
      literal = Next() & 7;
    }
    while (ip_ < in_.size()) {
      // Zero means that no short run was announced, so the length is taken from op itself.
      if (literal == 0) literal = LiteralLength(op);
      CopyLiteral(literal);
      literal = 0;
      // The input may end right after a literal run; this is a normal end and not a truncated
      // instruction.
      if (ip_ >= in_.size()) break;
      op = Next();
      for (;;) {
        std::size_t offset = 0;
        std::size_t length = 0;
        ReadCopyInstruction(op, offset, length);
        CopyBack(offset, length);
        literal = op & 7;
        // A nonzero count goes back to the outer loop with op already used up. With a count of
        // zero, the next byte decides between another copy and a long literal run.
        if (literal != 0 || ip_ >= in_.size()) break;
        op = Next();
        // After a copy without literals, a high nibble of 0 starts a literal run, whereas directly
        // after a literal run the same nibble is a copy instruction.
        if ((op >> 4) == 0) break;
        // Since nibble 0 is taken by literal runs here, the long copy of case 0 is written with
        // nibble 0xF instead and mapped back before decoding.
        if ((op >> 4) == 0x0F) op &= 0x0F;
      }
    }
    return o_;
  }

 private:
  unsigned Next() {
    if (ip_ >= in_.size()) Corrupted();
    return in_[ip_++];
  }

  // Opcodes 0 to 14 give 8 to 22 bytes. Opcode 15 adds a byte to 23, so 0x0F 0x05 gives 28. If
  // that byte is 0xFF, 16-bit little-endian words are added to 278 until one differs from 0xFFFF;
  // 0x0F 0xFF 0x10 0x00 gives 294.
  std::uint64_t LiteralLength(unsigned op) {
    std::uint64_t length = op + 8;
    if (op == 0x0F) {
      const unsigned b = Next();
      length = 23 + b;
      if (b == 0xFF) {
        unsigned lo = 0;
        unsigned hi = 0;
        do {
          lo = Next();
          hi = Next();
          length += lo | (hi << 8);
        } while (lo == 0xFF && hi == 0xFF);
      }
    }
    return length;
  }

  void CopyLiteral(std::uint64_t length) {
    // Comparing with the space left, rather than adding to the cursors, keeps a huge length from
    // wrapping around. It also ensures that the length fits std::size_t below.
    if (length > in_.size() - ip_ || length > out_.size() - o_) Corrupted();
    const std::uint8_t* src = in_.data() + ip_;
    std::uint8_t* dst = out_.data() + o_;
    std::size_t left = static_cast<std::size_t>(length);
    while (left >= 32) {
      std::memcpy(dst, src + 24, 8);
      std::memcpy(dst + 8, src + 16, 8);
      std::memcpy(dst + 16, src + 8, 8);
      std::memcpy(dst + 24, src, 8);
      src += 32;
      dst += 32;
      left -= 32;
    }
    const auto& shuffle = kShuffleTable[left];
    for (std::size_t i = 0; i < left; ++i) dst[i] = src[shuffle[i]];
    ip_ += static_cast<std::size_t>(length);
    o_ += static_cast<std::size_t>(length);
  }

  // Decodes the copy instruction that starts with op; op becomes the last
  // byte the instruction read, whose low three bits announce a literal run.
  void ReadCopyInstruction(unsigned& op, std::size_t& offset, std::size_t& length) {
    switch (op >> 4) {
      case 0: {
        const unsigned c = Next();
        const unsigned d = Next();
        // Lengths run from 19 to 50 and offsets from 1 to 4096. Bit 7 of d adds 16 to the length
        // and bits 3 to 6 extend the offset: op 0x02, c 0x10, d 0x89 give length 37, offset 273
        // and one literal byte.
        length = (op & 0x0F) + 19 + ((d >> 3) & 0x10);
        offset = ((d & 0x78) << 5) + c + 1;
        op = d;
        break;
      }
      case 1: {
        const unsigned c = Next();
        const unsigned d = Next();
        length = (op & 0x0F) + 3;
        offset = ((d & 0xF8) << 5) + c + 1;
        op = d;
        break;
      }
      case 2: {
        const unsigned c = Next();
        const unsigned d = Next();
        // The offset takes two whole bytes, so the literal count has to come from a later byte.
        // Bit 3 of op selects the form: clear gives lengths up to 255, set gives lengths from 256
        // and counts the offset from 1.
        offset = d * 256 + c;
        const unsigned e = op & 7;
        if ((op & 8) == 0) {
          const unsigned f = Next();
          length = (f & 0xF8) + e;
          op = f;
        } else {
          offset += 1;
          const unsigned f = Next();
          const unsigned g = Next();
          length = ((g & 0xF8) << 8) + f * 8 + e + 0x100;
          op = g;
        }
        break;
      }
      default: {
        const unsigned c = Next();
        // The high nibble, 3 to 15, is the length itself. With op 0x53 and c 0x0A the length is 5,
        // the offset 16 + 3 + 1 = 20, and 2 literal bytes follow.
        length = op >> 4;
        offset = ((c & 0xF8) << 1) + (op & 0x0F) + 1;
        op = c;
        break;
      }
    }
  }

  void CopyBack(std::size_t offset, std::size_t length) {
    if (offset == 0 || offset > o_ || length > out_.size() - o_) Corrupted();
    std::uint8_t* dst = out_.data() + o_;
    const std::uint8_t* src = dst - offset;
    // A source that overlaps the destination must be copied forward byte by byte: offset 1 with
    // length 5 writes the last byte five more times, which memcpy does not guarantee.
    if (length < offset) {
      std::memcpy(dst, src, length);
    } else {
      for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];  // repeats its own output
    }
    o_ += length;
  }

  std::span<const std::uint8_t> in_;
  std::span<std::uint8_t> out_;
  std::size_t ip_ = 0;
  std::size_t o_ = 0;
};

}  // namespace

// The result can be smaller than out, whose remaining bytes are then left untouched. When
// EdwgError is raised, out may already hold part of the data.
std::size_t TsgDWG2007Decompressor::Decompress(std::span<const std::uint8_t> in,
                                               std::span<std::uint8_t> out) {
  return TDecoder(in, out).Run();
}

}  // namespace plotwright
