#include "render/pdf_strings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <vector>

#include "pdf_check.h"
#include "pdf_export_fixture.h"

namespace plotwright {
namespace {

using testing::ThreadCount;

TEST(PdfNumbers, FixedPointWithTwoDecimals) {
  struct Case {
    long double value;
    const char* text;
  };
  const Case cases[] = {
      {297.0L / (25.4L / 72.0L), "841.89"},
      {210.0L / (25.4L / 72.0L), "595.28"},
      {0.0L, "0.00"},
      {-0.0L, "0.00"},
      {-0.004L, "0.00"},
      {-1.5L, "-1.50"},
      {0.125L, "0.13"},  // an exact half rounds away from zero
      {-0.125L, "-0.13"},
      {23811 * static_cast<long double>(0.025), "595.28"},
      {2.675, "2.67"},  // the double lies below the half
      {99.999L, "100.00"},
      {1e15L, "1000000000000000.00"},
      {1e20L, "100000000000000000000.00"},
      {std::numeric_limits<double>::quiet_NaN(), "0.00"},
      {std::numeric_limits<double>::infinity(), "0.00"},
      {-std::numeric_limits<double>::infinity(), "0.00"},
      {128 / 255.0L, "0.50"},
      {0.005L, "0.00"},  // the long double lies just below the half
      {-0.005L, "0.00"},
      {0.015L, "0.01"},  // and so does this one
      {0.0049999999999L, "0.00"},
      {-0.0049999999999L, "0.00"},
      {1e-300L, "0.00"},
      {-1e-4940L, "0.00"},  // subnormal
      {2147483647 * static_cast<long double>(1e6), "2147483647000000.00"},
      {-2147483648 * static_cast<long double>(0.025), "-53687091.20"},
      {92233720368547758.07L, "92233720368547758.07"},  // 2^63 - 1 hundredths
      {92233720368547758.08L, "92233720368547758.08"},  // one more: the decimal path
      {-123456789012345678.9L, "-123456789012345678.90"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed2(c.value), c.text) << static_cast<double>(c.value);
  }
}

TEST(PdfNumbers, DeviceCoordinatesAtTheDefaultQualityKeepTheirHalves) {
  // x * 0.025 is exactly x / 40: odd x end in a half of a hundredth, which
  // rounds away from zero whatever the binary error of 0.025.
  for (long long x = -4001; x <= 4001; ++x) {
    const long long twice = 5 * (x < 0 ? -x : x);  // 200 * |x| / 40
    const long long hundredths = (twice + 1) / 2;
    std::string expected = x < 0 ? "-" : "";
    expected += std::to_string(hundredths / 100);
    expected += '.';
    expected += static_cast<char>('0' + hundredths % 100 / 10);
    expected += static_cast<char>('0' + hundredths % 10);
    ASSERT_EQ(FormatFixed2(x * static_cast<long double>(0.025)), expected) << x;
  }
}

// The hundredths of |value|, halves up, from its exact decimal expansion.
std::string ReferenceFixed2(long double value) {
  char digits[6000];
  const auto end =
      std::to_chars(digits, digits + sizeof(digits), std::fabs(value), std::chars_format::fixed, 70)
          .ptr;
  std::string text(digits, end);
  const std::size_t dot = text.find('.');
  std::string kept = text.substr(0, dot) + text.substr(dot + 1, 2);
  if (text[dot + 3] >= '5') {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  std::size_t lead = 0;
  while (lead + 3 < kept.size() && kept[lead] == '0') ++lead;
  kept.erase(0, lead);
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  return (value < 0 && !zero ? "-" : "") + kept.substr(0, kept.size() - 2) + "." +
         kept.substr(kept.size() - 2);
}

// Coordinates at many qualities and values over the whole range of
// magnitudes match the exact decimal rounding.
TEST(PdfNumbers, FixedPointMatchesTheExactDecimalRounding) {
  std::uint64_t seed = 3;
  auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 11;
  };
  for (const double quality : {0.025, 0.001, 1.0, 0.3333333333333333, 0.01, 1e-5, 7.77}) {
    for (int k = 0; k < 2000; ++k) {
      // Offset in unsigned arithmetic: the wrap is wanted, a signed overflow is not.
      const auto device = static_cast<std::int32_t>(static_cast<std::uint32_t>(next()) -
                                                    (k % 2 == 0 ? 0u : 1u << 30));
      const long double value = device * static_cast<long double>(quality);
      ASSERT_EQ(FormatFixed2(value), ReferenceFixed2(value)) << device << " x " << quality;
    }
  }
  for (int k = 0; k < 20000; ++k) {
    const long double value =
        std::ldexp(static_cast<long double>(next()), static_cast<int>(next() % 120) - 100) *
        (k % 2 == 0 ? 1 : -1);
    ASSERT_EQ(FormatFixed2(value), ReferenceFixed2(value)) << static_cast<double>(value);
  }
}

// Device coordinates times a scale, formatted with integer arithmetic, give
// the text of the long double product: random and extreme coordinates, and
// products that round to 64 bits with a tie (scale 1 + 2^-52 times a 31-bit
// n whose low 19 bits are 2^18: exactly half a unit is dropped), which must
// go to the even neighbour as the processor's rounding does; scaled by 2^24,
// a unit of those products is 1/256, so the neighbour chosen shows in the
// hundredths. Values too large for the integer path are left to
// AppendFixed2 by both.
TEST(PdfNumbers, ScaledCoordinatesMatchTheLongDoubleProduct) {
  std::uint64_t seed = 11;
  auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 11;
  };
  const double tie_scale = 1.0 + std::ldexp(1.0, -52);
  for (const double scale : {0.025, 0.001, 1.0, 0.3333333333333333, 0.01, 1e-5, 7.77, tie_scale,
                             std::ldexp(tie_scale, 24), 1e12, 3e-300}) {
    const TFixed2Scale writer(scale);
    std::vector<std::int64_t> values = {0, 1, -1, 2, 40, -40, 2147483647, -2147483647 - 1};
    for (std::int64_t k = 0; k < 64; ++k) {
      values.push_back(((2048 + k) << 19) + (std::int64_t{1} << 18));
      values.push_back(-(((2048 + k) << 19) + (std::int64_t{1} << 18)));
    }
    for (int k = 0; k < 3000; ++k) {
      values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(next())));
    }
    for (const std::int64_t n : values) {
      const long double product = n * static_cast<long double>(scale);
      char text[kFixed2Room];
      char expected_text[kFixed2Room];
      const std::size_t size = writer.Write(text, n);
      const std::size_t expected_size = WriteFixed2(expected_text, product);
      ASSERT_EQ(size, expected_size) << n << " x " << scale;
      if (size == 0) continue;
      ASSERT_EQ(std::string(text, size), FormatFixed2(product)) << n << " x " << scale;
    }
  }
}

TEST(PdfStrings, StreamModeSendsLinesToTheBufferAndCompressesThem) {
  TpdfStrings lines;
  lines.Add("1 0 obj");
  lines.Add("<<");
  lines.BeginStream();
  EXPECT_TRUE(lines.InStream());
  lines.Add("0 0 m");
  lines.Line().append("1 1 l");
  lines.EndLine();
  // A line inserted before the open stream keeps the placeholder in place.
  lines.Insert(1, "/Inserted");
  lines.EndStream();
  EXPECT_FALSE(lines.InStream());
  ASSERT_EQ(lines.Count(), 9u);
  EXPECT_EQ(lines[1], "/Inserted");
  EXPECT_TRUE(lines[3].starts_with("/Filter /FlateDecode /Length "));
  EXPECT_EQ(lines[4], ">>");
  EXPECT_EQ(lines[5], "stream");
  EXPECT_TRUE(lines.IsData(6));
  EXPECT_EQ(std::stoul(lines[3].substr(29)), lines[6].size());
  EXPECT_EQ(testing::Inflate(lines[6]), "0 0 m\r\n1 1 l\r\n");
  // zlib framing: deflate with a 32 KB window, and a header that checks.
  const auto cmf = static_cast<unsigned char>(lines[6][0]);
  const auto flg = static_cast<unsigned char>(lines[6][1]);
  EXPECT_EQ(cmf, 0x78);
  EXPECT_EQ((cmf * 256 + flg) % 31, 0);
  EXPECT_EQ(lines[7], "endstream");
  EXPECT_EQ(lines[8], "endobj");
  std::ostringstream out;
  lines.WriteTo(out);
  EXPECT_TRUE(out.str().starts_with("1 0 obj\r\n/Inserted\r\n<<\r\n/Filter"));
  EXPECT_TRUE(out.str().ends_with("endstream\r\nendobj\r\n"));
}

// The size zlib's level 9 with the chain the writer used before gives.
std::size_t Zlib9Size(const std::string& data) {
  z_stream zs{};
  EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
  deflateTune(&zs, 16, 64, 64, 32);
  std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  const std::size_t size = zs.total_out;
  deflateEnd(&zs);
  return size;
}

// A stream of several megabytes (collected in pieces) and a tiny one: each
// inflates to exactly the lines and raw bytes written, whatever the pieces,
// and is no larger than zlib's level 9 made it.
TEST(PdfStrings, StreamsInflateToExactlyWhatWasWrittenAndAreNoLargerThanZlib9) {
  for (const std::size_t paths : {std::size_t{3}, std::size_t{120000}}) {
    TpdfStrings lines;
    lines.Add("5 0 obj");
    lines.Add("<<");
    lines.BeginStream();
    std::string expected;
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < paths; ++i) {
      seed = seed * 1664525u + 1013904223u;
      std::string& line = lines.Line();
      const std::size_t start = line.size();
      AppendFixed2(line, (seed >> 8) % 84100 / 100.0L);
      line.push_back(' ');
      AppendFixed2(line, (seed >> 4) % 59500 / 100.0L);
      line.append(i % 3 == 0 ? " m" : " l");
      expected.append(line, start, std::string::npos);
      expected.append("\r\n");
      lines.EndLine();
      if (i % 5000 == 4999) {
        // Raw bytes, as image rows are written.
        const std::string raw("\x00\xFF\r\n\x80", 5);
        lines.Buffer().append(raw);
        expected.append(raw);
        lines.Pump();
      }
    }
    lines.EndStream();
    ASSERT_EQ(lines.Count(), 8u);
    ASSERT_TRUE(lines.IsData(5));
    EXPECT_EQ(std::stoul(lines[2].substr(29)), lines[5].size());
    EXPECT_TRUE(testing::Inflate(lines[5]) == expected) << paths << " paths";
    EXPECT_LE(lines[5].size(), Zlib9Size(expected)) << paths << " paths";
  }
}

// Writes `paths` coordinate lines into the open stream; returns them.
std::string WriteCoordinateLines(TpdfStrings& lines, std::size_t paths) {
  std::string expected;
  std::uint32_t seed = 11;
  for (std::size_t i = 0; i < paths; ++i) {
    seed = seed * 1664525u + 1013904223u;
    std::string& line = lines.Line();
    const std::size_t start = line.size();
    AppendFixed2(line, (seed >> 8) % 84100 / 100.0L);
    line.push_back(' ');
    AppendFixed2(line, (seed >> 4) % 59500 / 100.0L);
    line.append(i % 3 == 0 ? " m" : " l");
    expected.append(line, start, std::string::npos);
    expected.append("\r\n");
    lines.EndLine();
  }
  return expected;
}

// Content beyond the split size becomes several stream objects whose data
// concatenate to exactly the lines written, each cut at a line end; the
// reference becomes an array once the pieces have numbers, and lines inserted
// before them keep every position right. Content below the split size is
// written as a plain stream is, byte for byte.
TEST(PdfStrings, SplitStreamPiecesConcatenateToTheContentAndSmallOnesStayWhole) {
  TpdfStrings lines;
  lines.Add("4 0 obj");
  lines.Add("/Contents 5 0 R");
  lines.Add("5 0 obj");
  lines.Add("<<");
  lines.BeginSplitStream(1, 20000);
  const std::string expected = WriteCoordinateLines(lines, 12000);  // about 200 KB
  lines.EndStream();
  lines.Insert(0, "%first");
  const long long next = lines.NumberPieces(40);

  ASSERT_TRUE(lines[2].starts_with("/Contents [5 0 R 40 0 R 41 0 R "));
  ASSERT_TRUE(lines[2].ends_with(" 0 R]"));
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    if (!lines.IsData(i)) continue;
    ASSERT_EQ(lines[i - 1], "stream");
    ASSERT_EQ(std::stoul(lines[i - 3].substr(29)), lines[i].size());
    const std::string number = std::to_string(pieces.empty() ? 5 : 39 + pieces.size());
    EXPECT_EQ(lines[i - 5], number + " 0 obj");
    EXPECT_NE(lines[2].find(number + " 0 R"), std::string::npos);
    pieces.push_back(testing::Inflate(lines[i]));
  }
  ASSERT_GT(pieces.size(), 5u);
  EXPECT_EQ(next, 39 + static_cast<long long>(pieces.size()));
  std::string joined;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_TRUE(pieces[k].ends_with("\r\n"));
    if (k + 1 < pieces.size()) {
      EXPECT_GE(pieces[k].size(), 5000u);  // a quarter of the split size
    }
    joined += pieces[k];
  }
  EXPECT_TRUE(joined == expected);
  EXPECT_EQ(lines[lines.Count() - 1], "endobj");

  // Small content: the same lines as a plain stream.
  TpdfStrings split, plain;
  for (TpdfStrings* list : {&split, &plain}) {
    list->Add("/Contents 5 0 R");
    list->Add("5 0 obj");
    list->Add("<<");
  }
  split.BeginSplitStream(0, 1 << 20);
  plain.BeginStream();
  EXPECT_EQ(WriteCoordinateLines(split, 5000), WriteCoordinateLines(plain, 5000));
  split.EndStream();
  plain.EndStream();
  EXPECT_EQ(split.NumberPieces(9), 9);
  ASSERT_EQ(split.Count(), plain.Count());
  for (std::size_t i = 0; i < split.Count(); ++i) EXPECT_TRUE(split[i] == plain[i]) << i;
}

// A page abandoned half way (an error while drawing) leaves no compression
// thread behind, and the list is usable again.
TEST(PdfStrings, ClearingASplitStreamStopsItsThread) {
  const std::size_t before = ThreadCount();
  TpdfStrings lines;
  lines.Add("/Contents 5 0 R");
  lines.BeginSplitStream(0, 4096);
  WriteCoordinateLines(lines, 20000);
  lines.Clear();
  EXPECT_EQ(ThreadCount(), before);
  lines.Add("/Contents 5 0 R");
  lines.BeginSplitStream(0, 4096);
  const std::string expected = WriteCoordinateLines(lines, 1000);
  lines.EndStream();
  lines.NumberPieces(6);
  std::string joined;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    if (lines.IsData(i)) joined += testing::Inflate(lines[i]);
  }
  EXPECT_TRUE(joined == expected);
  EXPECT_EQ(ThreadCount(), before);
}

TEST(PdfStrings, NibbleWriterPacksHighNibbleFirst) {
  std::string bytes;
  TFlate writer(bytes);
  writer.PutNibble(0xA);
  writer.PutNibble(0xB);
  writer.PutNibble(0xC);
  writer.Flush();
  writer.PutByte(0x12);
  writer.PutNibble(0x3);
  writer.PutByte(0x45);
  writer.Flush();
  EXPECT_EQ(bytes, std::string("\xAB\xC0\x12\x34\x50", 5));
}

TEST(PdfInfoStrings, Code1252TextStaysLiteralAndOtherTextBecomesUtf16) {
  struct Case {
    const char* utf8;
    std::string pdf;
  };
  const Case cases[] = {
      {"", "()"},
      {"Plan (rev. 2) C:\\dwg", "(Plan \\(rev. 2\\) C:\\\\dwg)"},
      // Characters of code page 1252, including its 0x80..0x9F block.
      {"\xC3\x96lm\xC3\xBChle \xE2\x80\x93 \xE2\x82\xAC 5", "(\xD6lm\xFChle \x96 \x80 5)"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "<FEFF65E5672C>"},
      // A character outside the basic plane takes a surrogate pair; the whole
      // entry switches to UTF-16, parentheses included, unescaped.
      {"(\xF0\x9F\x93\x90)", "<FEFF0028D83DDCD00029>"},
      // Broken UTF-8 becomes the replacement character.
      {"a\xFF", "<FEFF0061FFFD>"},
      {"\xC3", "<FEFFFFFD>"},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfInfoString(c.utf8), c.pdf) << c.utf8;
}

}  // namespace
}  // namespace plotwright
