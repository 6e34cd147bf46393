// The page decompressor on hand-built streams: literal runs, the three
// back-reference forms, long lengths, and every way a stream can lie.
#include "dwg/paged_decompressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwg/dwg_errors.h"

namespace plotwright {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lets a case keep opcodes, literals and end mark visibly apart while still feeding the decoder
// one stream.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The alphabet repeats every 26 bytes, so a copied byte reveals its source position modulo 26.
Bytes Letters(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
  return bytes;
}

// The current length serves as the index into the pattern, so the last round may be partial:
// "abcd" to 6 bytes is "abcdab". The pattern must not be empty, or the modulo divides by zero.
Bytes Repeat(const Bytes& pattern, std::size_t count) {
  Bytes bytes;
  while (bytes.size() < count) bytes.push_back(pattern[bytes.size() % pattern.size()]);
  return bytes;
}

// Opcode 0x11 ends a stream only together with two zero bytes; any other pair is expected to raise
// kBadEnd.
const Bytes kEnd = {0x11, 0x00, 0x00};
const std::string kCorrupted = "DWG file header is corrupted";
const std::string kBadEnd = "Unexpected error has occurred while DWG file decompressing";

// Strict raises on input or output overruns, where the 2004 form is expected to stop or shorten
// the copy. Both raise when a back-reference starts before the output.
enum class Mode { Strict, R2004 };

// A non-empty Error takes precedence, and Expected is then ignored.
struct TCase {
  const char* Name;
  Bytes Input;
  std::size_t Capacity;
  Mode How;
  Bytes Expected;     // when Error is empty
  std::string Error;  // the EdwgError message expected
};

// Long literal runs start at 0x12 and add 0xFF for each zero extension byte, then the last byte.
// With 64 zeros and 47 that is 18 + 16320 + 47 = 0x4001; with 128 zeros and 0xFF it is 0x8091. The
// 0x12 match then reaches back 0x4000 to position 1, hence "bcde", and the 0x1A match reaches back
// 0x8000 to position 0x91 = 145, where 145 % 26 = 15 gives "pqrs".
std::vector<TCase> Cases() {
  // Opcode 0x01 introduces exactly these four literal bytes, 1 + 3, which gives the later
  // back-references a known start.
  const Bytes abcd = Letters(4);
  // For short matches the high four bits minus one are the length, and the offset is the two
  // middle bits plus four times the next byte plus one. So 0x50 0x00 copies 4 bytes from 1 back,
  // 0x4C 0x00 copies 3 from 4 back, and 0x50 0x02 asks for 9 back with only 4 out. The 0x20 case
  // copies 31 + 255 + 3 + 2 = 291 bytes from 4 back.
  return {
      {"literal 0x00 0x05 gives 0x12 + 5 bytes", Cat({{0x00, 0x05}, Letters(23)}), 64, Mode::Strict,
       Letters(23), ""},
      {"literal with two zero extension bytes",
       Cat({{0x00, 0x00, 0x00, 0x01}, Letters(0x12 + 2 * 0xFF + 1), kEnd}), 1024, Mode::Strict,
       Letters(0x12 + 2 * 0xFF + 1), ""},
      {"short literal then end mark", Cat({{0x01}, abcd, kEnd}), 16, Mode::Strict, abcd, ""},
      {"opcode 0x20 with extension 0x00 0x03",
       Cat({{0x01}, abcd, {0x20, 0x00, 0x03, 0x0C, 0x00}, kEnd}), 1024, Mode::Strict,
       Repeat(abcd, 4 + 0x1F + 0xFF + 3 + 2), ""},
      {"offset below length repeats the last byte", Cat({{0x01}, abcd, {0x50, 0x00}, kEnd}), 16,
       Mode::Strict, Cat({abcd, {'d', 'd', 'd', 'd'}}), ""},
      {"two low bits of an opcode give the next literal run",
       Cat({{0x01}, abcd, {0x51, 0x00}, {'x'}, kEnd}), 16, Mode::Strict,
       Cat({abcd, {'d', 'd', 'd', 'd', 'x'}}), ""},
      {"offset bits of the first byte of a 0x40 opcode", Cat({{0x01}, abcd, {0x4C, 0x00}}), 16,
       Mode::Strict, Cat({abcd, {'a', 'b', 'c'}}), ""},
      {"opcode 0x12 reaches 0x4000 bytes back",
       Cat({{0x00}, Bytes(64, 0x00), {47}, Letters(0x4001), {0x12, 0x00, 0x00}, kEnd}), 0x5000,
       Mode::Strict, Cat({Letters(0x4001), Bytes{'b', 'c', 'd', 'e'}}), ""},
      {"opcode 0x1A adds 0x4000 more",
       Cat({{0x00}, Bytes(128, 0x00), {0xFF}, Letters(0x8091), {0x1A, 0x00, 0x00}, kEnd}), 0x10000,
       Mode::Strict, Cat({Letters(0x8091), Bytes{'p', 'q', 'r', 's'}}), ""},
      {"opcode 0x1A before 0x8000 bytes are out",
       Cat({{0x00}, Bytes(64, 0x00), {47}, Letters(0x4001), {0x1A, 0x00, 0x00}, kEnd}),
       0x10000,
       Mode::Strict,
       {},
       kCorrupted},
      {"back-reference before the output start",
       Cat({{0x01}, abcd, {0x50, 0x02}, kEnd}),
       16,
       Mode::Strict,
       {},
       kCorrupted},
      {"copy past the output",
       Cat({{0x01}, abcd, {0x50, 0x00}, kEnd}),
       6,
       Mode::Strict,
       {},
       kCorrupted},
      {"literal past the output", Cat({{0x01}, abcd, kEnd}), 3, Mode::Strict, {}, kCorrupted},
      {"literal longer than the input", Cat({{0x05}, abcd}), 64, Mode::Strict, {}, kCorrupted},
      {"stream cut inside an opcode",
       Cat({{0x01}, abcd, {0x20, 0x00}}),
       64,
       Mode::Strict,
       {},
       kCorrupted},
      {"stream cut inside a length extension",
       Cat({{0x00}, Bytes(5, 0x00)}),
       64,
       Mode::Strict,
       {},
       kCorrupted},
      {"end mark with a non-zero pair",
       Cat({{0x01}, abcd, {0x11, 0x00, 0x01}}),
       16,
       Mode::Strict,
       {},
       kBadEnd},
      {"end mark cut short", Cat({{0x01}, abcd, {0x11, 0x00}}), 16, Mode::Strict, {}, kBadEnd},
      {"release 2004: the copy is cut to the room left", Cat({{0x01}, abcd, {0x50, 0x00}, kEnd}), 6,
       Mode::R2004, Cat({abcd, {'d', 'd'}}), ""},
      {"release 2004: the last three bytes are never read", Cat({{0x01}, abcd, {0x50, 0x00, 0x07}}),
       16, Mode::R2004, abcd, ""},
      {"release 2004: a literal past the input stops", Cat({{0x05}, abcd, {0, 0, 0}}), 16,
       Mode::R2004, Letters(4), ""},
      {"release 2004: back-reference before the start still raises",
       Cat({{0x01}, abcd, {0x50, 0x02}, kEnd}),
       16,
       Mode::R2004,
       {},
       kCorrupted},
  };
}

TEST(PagedDecompressor, HandBuiltStreams) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // The filler 0xEE occurs in no expected output, so a stray write past the decoded bytes
    // becomes visible.
    Bytes output(c.Capacity, 0xEE);
    const auto run = [&] {
      return c.How == Mode::Strict ? TsgDWG2010Decompressor::Decompress(c.Input, output)
                                   : TsgDWG2010Decompressor::DecompressR2004(c.Input, output);
    };
    if (!c.Error.empty()) {
      try {
        run();
        // Records the failure without throwing, so the handler below does not swallow it.
        ADD_FAILURE() << "no error raised";
      } catch (const EdwgError& e) {
        EXPECT_EQ(e.what(), c.Error);
      }
      // Output is not examined after an error; partial data may have been written before the
      // raise.
      continue;
    }
    const std::size_t written = run();
    // Fatal, because the range built next relies on the returned count.
    ASSERT_EQ(written, c.Expected.size());
    EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(written)),
              c.Expected);
    // Nothing is written past what was decoded.
    for (std::size_t i = written; i < output.size(); ++i) ASSERT_EQ(output[i], 0xEE) << "at " << i;
  }
}

// Every prefix of a valid stream, and every single-byte change, ends in the
// decoder's error or in output, never outside the buffers (run under ASan).
TEST(PagedDecompressor, DamagedStreamsStayInsideTheBuffers) {
  const Bytes abcd = Letters(4);
  const Bytes valid = Cat(
      {{0x01}, abcd, {0x20, 0x00, 0x03, 0x0C, 0x00, 0x51, 0x00}, {'x'}, {0x12, 0x00, 0x00}, kEnd});
  Bytes output(512);
  // The bound is inclusive, so the empty prefix and the uncut stream are both tried.
  for (std::size_t cut = 0; cut <= valid.size(); ++cut) {
    // The copy holds just the prefix, so a sanitizer can see a read beyond the cut.
    const Bytes prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(cut));
    for (int r2004 = 0; r2004 < 2; ++r2004) {
      try {
        const std::size_t n = r2004 ? TsgDWG2010Decompressor::DecompressR2004(prefix, output)
                                    : TsgDWG2010Decompressor::Decompress(prefix, output);
        EXPECT_LE(n, output.size());
      } catch (const EdwgError&) {
      }
    }
  }
  for (std::size_t at = 0; at < valid.size(); ++at) {
    // The values sit at the edges of the opcode groups, such as 0x1F and 0x20 or 0x3F and 0x40,
    // and include the end mark 0x11. They also land on lengths, offsets and literals, since every
    // position is changed in turn. Only the strict decoder runs here.
    for (int value : {0x00, 0x0F, 0x10, 0x11, 0x1F, 0x20, 0x3F, 0x40, 0xFF}) {
      Bytes damaged = valid;
      // Each round starts from a fresh copy, so exactly one position differs at most.
      damaged[at] = static_cast<std::uint8_t>(value);
      try {
        EXPECT_LE(TsgDWG2010Decompressor::Decompress(damaged, output), output.size());
      } catch (const EdwgError&) {
      }
    }
  }
}

}  // namespace
}  // namespace plotwright
