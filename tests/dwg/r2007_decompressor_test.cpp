// The release 2007 decompressor: literal byte order, every copy instruction,
// and malformed streams that must fail without leaving their buffers.
#include "dwg/r2007_decompressor.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "dwg/dwg_errors.h"
#include "r2007_test_util.h"

namespace plotwright {
namespace {

using r2007test::TBytes;

TBytes Decompress(const TBytes& in, std::size_t capacity) {
  TBytes out(capacity, 0xCC);
  out.resize(TsgDWG2007Decompressor::Decompress(in, out));
  return out;
}

// A first opcode announcing a literal run of n bytes (any n from 1).
TBytes RunOf(std::size_t n) {
  if (n < 8) return {0x20, 0x00, 0x00, static_cast<std::uint8_t>(n)};
  return r2007test::LiteralPrefix(n);
}

TEST(R2007Decompressor, LiteralRunsOf32ReverseTheirQuarters) {
  TBytes in = RunOf(32);
  for (int i = 0; i < 32; ++i) in.push_back(static_cast<std::uint8_t>(i));
  TBytes expected;
  for (int q = 3; q >= 0; --q) {
    for (int i = 0; i < 8; ++i) expected.push_back(static_cast<std::uint8_t>(q * 8 + i));
  }
  EXPECT_EQ(Decompress(in, 64), expected);
}

TEST(R2007Decompressor, LiteralRemaindersFollowTheirShuffle) {
  // A B C D E -> E A B C D.
  TBytes in = RunOf(5);
  for (std::uint8_t c : {'A', 'B', 'C', 'D', 'E'}) in.push_back(c);
  EXPECT_EQ(Decompress(in, 5), (TBytes{'E', 'A', 'B', 'C', 'D'}));

  struct TCase {
    std::size_t length;
    TBytes order;  // input index of each output byte
  };
  const TCase cases[] = {
      {1, {0}},
      {2, {1, 0}},
      {3, {2, 1, 0}},
      {7, {6, 5, 1, 2, 3, 4, 0}},
      {16, {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}},
      {19, {18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}},
      {31, {30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12,
            13, 14, 15, 16, 17, 2,  3,  4,  5,  6,  7,  8,  9,  1,  0}},
      // 32 in quarters, then a remainder of 5.
      {37, {24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23, 8,  9, 10,
            11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7,  36, 32, 33, 34, 35}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.length);
    TBytes in2 = RunOf(c.length);
    for (std::size_t i = 0; i < c.length; ++i) in2.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(Decompress(in2, c.length), c.order);
  }
  // Every remainder is a permutation: each input byte lands exactly once.
  for (std::size_t n = 1; n < 64; ++n) {
    TBytes in3 = RunOf(n);
    for (std::size_t i = 0; i < n; ++i) in3.push_back(static_cast<std::uint8_t>(i));
    TBytes out = Decompress(in3, n);
    std::sort(out.begin(), out.end());
    TBytes all(n);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(out, all) << "run of " << n;
  }
}

TEST(R2007Decompressor, LongLiteralLengths) {
  // 0x0F: 23 + the next byte; 0xFF there adds 16-bit words while they are 0xFFFF.
  for (std::size_t n : {std::size_t{23}, std::size_t{277}, std::size_t{278}, std::size_t{279},
                        std::size_t{278 + 0xFFFF}, std::size_t{278 + 0xFFFF + 7}}) {
    TBytes in = RunOf(n);
    in.resize(in.size() + n, 0x5A);
    const TBytes out = Decompress(in, n + 10);
    EXPECT_EQ(out, TBytes(n, 0x5A)) << n;
  }
}

// Each copy instruction after a literal run of 300 known bytes: the output
// must be the run followed by `length` bytes taken from `offset` back.
TEST(R2007Decompressor, CopyInstructions) {
  std::mt19937 rng(1);
  TBytes run(300);
  for (auto& b : run) b = static_cast<std::uint8_t>(rng());
  const TBytes literal = r2007test::CompressAsLiteral(run);
  struct TCase {
    TBytes instruction;
    std::size_t length, offset;
  };
  const TCase cases[] = {
      {{0x45, 0x10}, 4, 38},                              // 0x30-0xFF: short copy
      {{0xF0, 0x00}, 15, 1},                              // the highest short opcode
      {{0x13, 0x05, 0x08}, 6, 0x08 * 32 + 5 + 1},         // 0x10-0x1F
      {{0x02, 0x07, 0x80}, 2 + 19 + 0x10, 7 + 1},         // 0x00-0x0F, d bit 7 adds 16
      {{0x01, 0x00, 0x08}, 1 + 19, 256 + 1},              // 0x00-0x0F, (d & 0x78) x 32
      {{0x23, 0x2A, 0x00, 0x40}, 0x40 + 3, 0x2A},         // 0x20-0x27
      {{0x2D, 0x10, 0x00, 0x00, 0x00}, 0x100 + 5, 0x11},  // 0x28-0x2F: long length
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(c.instruction[0]));
    TBytes in = literal;
    in.insert(in.end(), c.instruction.begin(), c.instruction.end());
    TBytes expected = run;
    for (std::size_t i = 0; i < c.length; ++i)
      expected.push_back(expected[expected.size() - c.offset]);
    EXPECT_EQ(Decompress(in, 1000), expected);
  }
}

TEST(R2007Decompressor, OverlappingCopiesRepeatTheirOwnOutput) {
  // Copy 3 from offset 1 (opcode 0x30, byte 0x00), then its low bits 0 end it.
  TBytes in = RunOf(8);
  for (int i = 1; i <= 8; ++i) in.push_back(static_cast<std::uint8_t>(i));
  in.insert(in.end(), {0x30, 0x00});
  const TBytes out = Decompress(in, 20);
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out[7], out[8]);
  EXPECT_EQ(out[8], out[9]);
  EXPECT_EQ(out[9], out[10]);
}

TEST(R2007Decompressor, LiteralAnnouncedByTheCopy) {
  // The low three bits of the copy's last byte announce a literal run.
  TBytes in = RunOf(8);
  for (int i = 0; i < 8; ++i) in.push_back(static_cast<std::uint8_t>(0x10 + i));
  in.insert(in.end(), {0x30, 0x02, 'x', 'y'});
  const TBytes out = Decompress(in, 100);
  ASSERT_EQ(out.size(), 8u + 3 + 2);
  EXPECT_EQ(out[11], 'y');
  EXPECT_EQ(out[12], 'x');
}

TEST(R2007Decompressor, OpcodesFAfterACopyAreLongCopies) {
  // After a copy that announces no literal, 0xF1 reads as 0x01: a copy of
  // 1 + 19 bytes (two more bytes), not a short copy of 15 (one more byte).
  TBytes in = RunOf(8);
  for (int i = 0; i < 8; ++i) in.push_back(static_cast<std::uint8_t>(0x10 + i));
  in.insert(in.end(), {0x30, 0x00, 0xF1, 0x00, 0x00});
  const TBytes out = Decompress(in, 100);
  ASSERT_EQ(out.size(), 8u + 3 + 20);
  for (std::size_t i = 8; i < out.size(); ++i) EXPECT_EQ(out[i], out[7]) << i;
}

TEST(R2007Decompressor, MalformedStreamsFail) {
  const TBytes eight = {0, 1, 2, 3, 4, 5, 6, 7};
  auto with = [&](TBytes prefix, TBytes tail) {
    prefix.insert(prefix.end(), eight.begin(), eight.end());
    prefix.insert(prefix.end(), tail.begin(), tail.end());
    return prefix;
  };
  struct TCase {
    const char* what;
    TBytes in;
    std::size_t capacity;
  };
  const TCase cases[] = {
      {"back-reference before the start", with(RunOf(8), {0x45, 0x10}), 100},
      {"long back-reference before the start", with(RunOf(8), {0x28, 0xFF, 0xFF, 0, 0}), 1 << 20},
      {"copy past the output end", with(RunOf(8), {0x30, 0x00}), 10},
      {"long copy past the output end", with(RunOf(8), {0x2F, 0x01, 0x00, 0xFF, 0xF8}), 5000},
      {"literal past the output end", with(RunOf(8), {}), 7},
      {"literal past the input end", RunOf(40), 100},
      {"literal length cut short", {0x0F, 0xFF, 0xFF}, 100},
      {"copy instruction cut short", with(RunOf(8), {0x10, 0x01}), 100},
      {"wide copy instruction cut short", with(RunOf(8), {0x28, 0x01, 0x00, 0x00}), 100},
      {"first opcode cut short", {0x21, 0x00}, 100},
      {"announced literal missing", with(RunOf(8), {0x30, 0x07, 'a'}), 100},
  };
  for (const TCase& c : cases) {
    TBytes out(c.capacity);
    EXPECT_THROW(TsgDWG2007Decompressor::Decompress(c.in, out), EdwgError) << c.what;
  }
  // An empty stream writes nothing.
  TBytes out(4);
  EXPECT_EQ(TsgDWG2007Decompressor::Decompress({}, out), 0u);
}

}  // namespace
}  // namespace plotwright
