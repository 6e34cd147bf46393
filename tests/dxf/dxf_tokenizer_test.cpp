/*
 * Checks how DXF data is cut into pairs of group code and value, from the single number parsers up
 * to the readers for text and binary files. Inputs are built in memory and handed over as bytes;
 * each Next moves to the following group, and the getters then describe that group until the next
 * call. Once the data is used up, the reader keeps giving a group 0 with the value SEQEND, which
 * the tests take as the end. Binary inputs need the sentinel in front and one code width
 * throughout, since the format is detected once per file.
 */
#include "dxf/dxf_tokenizer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dxf/dxf_error.h"

namespace plotwright {
namespace {

// Copies exactly the bytes of the view, including zero bytes inside binary data, and adds no
// terminator. A reader must therefore stop at the size and cannot rely on a closing zero.
std::vector<char> Bytes(std::string_view text) {
  return std::vector<char>(text.begin(), text.end());
}

// Holds its own copy of the value, so a collected group stays valid after the reader has moved on.
struct Group {
  int code;
  std::string value;
};

// Every group up to the end of the data, the synthetic final one excluded.
std::vector<Group> ReadAll(TdxfReader& reader) {
  std::vector<Group> groups;
  // The bound turns a reader that never reports its end into a finished loop with far too many
  // groups, instead of a test that hangs.
  for (int guard = 0; guard < 10000; ++guard) {
    reader.Next();
    if (reader.Position() >= reader.DataSize() && reader.StringValue() == "SEQEND" &&
        reader.Code() == 0 && (groups.empty() || groups.back().value != "SEQEND")) {
      // The synthetic group repeats for every further Next.
      reader.Next();
      EXPECT_EQ(reader.StringValue(), "SEQEND");
      break;
    }
    groups.push_back({reader.Code(), std::string(reader.StringValue())});
  }
  return groups;
}

// Most cases sit at the edges of ranges, where a table goes wrong first: 59 is still a real and 60
// already an integer, and 100, 101 and 105 are three different kinds. Negative codes and those
// above 1071 must be Other and must not index outside the table.
TEST(DxfValueKind, TableMatchesGroupCodeRanges) {
  struct Case {
    int code;
    TdxfValueKind kind;
  } cases[] = {
      {0, TdxfValueKind::String},   {5, TdxfValueKind::Handle},    {9, TdxfValueKind::String},
      {10, TdxfValueKind::Float},   {59, TdxfValueKind::Float},    {60, TdxfValueKind::Integer},
      {100, TdxfValueKind::String}, {101, TdxfValueKind::Other},   {105, TdxfValueKind::Handle},
      {240, TdxfValueKind::Other},  {290, TdxfValueKind::Integer}, {291, TdxfValueKind::Other},
      {330, TdxfValueKind::Handle}, {399, TdxfValueKind::Handle},  {420, TdxfValueKind::Integer},
      {999, TdxfValueKind::String}, {1005, TdxfValueKind::Handle}, {1071, TdxfValueKind::Integer},
      {-5, TdxfValueKind::Other},   {-6, TdxfValueKind::Other},    {1072, TdxfValueKind::Other},
      {470, TdxfValueKind::String}, {460, TdxfValueKind::Float},   {1004, TdxfValueKind::String},
  };
  for (const auto& c : cases) EXPECT_EQ(DxfValueKind(c.code), c.kind) << c.code;
}

// The flag tells malformed text from odd but accepted text. An empty line and the overflowing
// 1e400 both succeed with 0, while "12.5x" fails and also gives 0, not the 12.5 at its start.
TEST(DxfNumbers, FloatTexts) {
  struct Case {
    const char* text;
    double value;
    bool ok;
  } cases[] = {
      {"1,5\n", 1.5, true},
      {"-2.5E+3\n", -2500.0, true},
      {"12.5x\n", 0.0, false},
      {"7 \n", 7.0, true},
      {"+0.125\r\n", 0.125, true},
      {"1e-3\n", 0.001, true},
      {"\n", 0.0, true},
      {"0.1\n", 0.1, true},
      {"123456.789012345678\n", 123456.789012345678, true},
      {"12345678901234567890123\n", 12345678901234567890123.0, true},
      {"1e400\n", 0.0, true},
      {"abc\n", 0.0, false},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    // Starting from -1 exposes a parser that returns without writing a result.
    double value = -1;
    EXPECT_EQ(ParseDxfFloat(c.text, end, value), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    // The end pointer must reach the line end even after a failure, because the reader continues
    // from there with the next group code.
    EXPECT_TRUE(*end == '\n' || *end == '\r') << c.text;
  }
  // Correct rounding, not merely close.
  const char* end = nullptr;
  double value = 0;
  ParseDxfFloat("3.141592653589793\n", end, value);
  // EXPECT_EQ demands the same bits, while EXPECT_DOUBLE_EQ above lets a few units in the last
  // place pass. The second number is the smallest normal double, where rounding is most delicate.
  EXPECT_EQ(value, 3.141592653589793);
  ParseDxfFloat("2.2250738585072014e-308\n", end, value);
  EXPECT_EQ(value, 2.2250738585072014e-308);
}

// Nineteen digits still fit into an unsigned 64-bit integer but go far beyond the 53 bits of a
// double, so a parser that collects digits and then scales them can round twice. The expected
// values come from std::from_chars.
TEST(DxfNumbers, PlainRealsAreCorrectlyRounded) {
  // Reals of every length up to 19 digits (all of them significant), the
  // point anywhere, with and without signs and leading zeros: each must be
  // the correctly rounded value, whichever way the reader takes.
  std::uint64_t seed = 12345;
  // A generator with a fixed seed repeats the same numbers on every run. The upper 31 bits are
  // used because the low bits of such a generator have short periods.
  auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 33;
  };
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 19);
    std::string text;
    const int sign = static_cast<int>(next() % 3);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    // The point may take any place from 0 to digits. 0 gives a text such as ".25", and a value
    // equal to digits is never reached in the loop, so the number has no point.
    const int point = static_cast<int>(next() % static_cast<std::uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    // std::from_chars accepts a minus but not a plus, so the plus is removed for the reference
    // value only.
    const std::string number = text.substr(sign == 2 ? 1 : 0);
    double expected = 0;
    std::from_chars(number.data(), number.data() + number.size(), expected);
    text += (i % 2) != 0 ? "\r\n" : "\n";
    const char* end = nullptr;
    double value = -1;
    ASSERT_TRUE(ParseDxfFloat(text.c_str(), end, value)) << text;
    ASSERT_EQ(value, expected) << text;
    // -0.0 and 0.0 compare equal, so the sign of a text such as "-0.0" needs a check of its own.
    ASSERT_TRUE(std::signbit(value) == std::signbit(expected)) << text;
    // The end must point at the first character of the line end: two characters before the end of
    // the text for the CR LF of odd rounds, one for the LF of even rounds.
    ASSERT_EQ(end, text.c_str() + text.size() - ((i % 2) != 0 ? 2 : 1)) << text;
  }
}

TEST(DxfNumbers, IntegerAndHandleTexts) {
  const char* end = nullptr;
  int32_t i = -1;
  EXPECT_TRUE(ParseDxfInt("-42\n", end, i));
  EXPECT_EQ(i, -42);
  EXPECT_TRUE(ParseDxfInt("+7   \n", end, i));
  EXPECT_EQ(i, 7);
  EXPECT_FALSE(ParseDxfInt("3.5\n", end, i));
  // A failed parse writes 0 over the 7 left by the call before, so no old value can leak into the
  // next group.
  EXPECT_EQ(i, 0);
  EXPECT_EQ(*end, '\n');
  // An over-long number wraps silently rather than being undefined.
  EXPECT_TRUE(ParseDxfInt("99999999999999999999\n", end, i));

  uint64_t h = 1;
  EXPECT_TRUE(ParseDxfHandle("1aF\r\n", end, h));
  EXPECT_EQ(h, 0x1AFu);
  EXPECT_TRUE(ParseDxfHandle("FFFFFFFFFFFFFFFF\n", end, h));
  // All 64 bits are usable, so sixteen digits F must not be taken for an overflow.
  EXPECT_EQ(h, ~uint64_t{0});
  EXPECT_FALSE(ParseDxfHandle("12G\n", end, h));
  EXPECT_EQ(h, 0u);

  EXPECT_EQ(DxfTextToInt("  12 "), 12);
  EXPECT_EQ(DxfTextToInt("12a"), 0);
  // Unlike ParseDxfInt, this conversion gives 0 for a number out of range and does not wrap.
  EXPECT_EQ(DxfTextToInt("99999999999"), 0);
  EXPECT_DOUBLE_EQ(DxfTextToFloat(" 12.5mm"), 12.5);
  // Here a comma ends the number and the part before it counts, giving 1. ParseDxfFloat takes the
  // same comma as the decimal point and gives 1.5.
  EXPECT_DOUBLE_EQ(DxfTextToFloat("1,5"), 1.0);
  EXPECT_DOUBLE_EQ(DxfTextToFloat("inf"), 0.0);
  EXPECT_DOUBLE_EQ(DxfTextToFloat("nan"), 0.0);
  EXPECT_DOUBLE_EQ(DxfTextToFloat("x"), 0.0);
  EXPECT_EQ(DxfTextToHandle(" 2F "), 0x2Fu);
  EXPECT_EQ(DxfTextToHandle("2G"), 0u);
  // Seventeen hexadecimal digits need 68 bits, so the handle is refused as a whole and not cut
  // down to its last sixteen digits.
  EXPECT_EQ(DxfTextToHandle("12345678901234567"), 0u);
}

TEST(DxfTextReader, ReadsGroupsLinesAndKinds) {
  TdxfReader reader(
      Bytes("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n\r\n\r\n 10\r\n1.5\r\n"
            " 70\r\n    64\r\n  5\r\n2A\r\n  1\r\n\r\n  8\r\n  Layer 1 \r\n"));
  reader.Next();
  EXPECT_EQ(reader.Code(), 0);
  EXPECT_EQ(reader.StringValue(), "SECTION");
  reader.Next();
  EXPECT_EQ(reader.Code(), 2);
  EXPECT_EQ(reader.StringValue(), "ENTITIES");
  reader.Next();  // empty lines between groups are skipped
  EXPECT_EQ(reader.Code(), 10);
  EXPECT_DOUBLE_EQ(reader.FloatValue(), 1.5);
  EXPECT_EQ(reader.IntValue(), 0);  // "1.5" is no integer
  reader.Next();
  EXPECT_EQ(reader.Code(), 70);
  EXPECT_EQ(reader.IntValue(), 64);
  // Each getter converts the text of the current group by itself, so an integer group can also be
  // read as a real or as a string.
  EXPECT_DOUBLE_EQ(reader.FloatValue(), 64.0);
  EXPECT_EQ(reader.StringValue(), "    64");
  reader.Next();
  EXPECT_EQ(reader.Code(), 5);
  EXPECT_EQ(reader.HandleValue(), 0x2Au);
  reader.Next();  // an empty value is an empty string, not the next line
  EXPECT_EQ(reader.Code(), 1);
  EXPECT_EQ(reader.StringValue(), "");
  reader.Next();
  EXPECT_EQ(reader.Code(), 8);
  // String values keep their blanks; trimming is left to whoever uses them.
  EXPECT_EQ(reader.StringValue(), "  Layer 1 ");
  EXPECT_GE(reader.LineCount(), 16);
  // The end is reported while the last real group is still current, so its value has to be used
  // before the flag is acted upon.
  EXPECT_TRUE(reader.IsEOF());
  reader.Next();
  EXPECT_EQ(reader.Code(), 0);
  EXPECT_EQ(reader.StringValue(), "SEQEND");
}

TEST(DxfTextReader, CountsEveryKindOfLineEnd) {
  // Lines consumed after each group: CR LF, LF and lone CR line ends, and
  // empty lines between groups (an EOF group follows each case).
  struct Case {
    const char* text;
    std::vector<int> lines;
  } cases[] = {
      {"0\r\nLINE\r\n 10\r\n1.5\r\n", {2, 4}},
      {"0\nLINE\n10\n1.5\n", {2, 4}},
      {"0\r\nLINE\r\n\r\n10\n1.5\r\r\n 8\nA\n", {3, 6, 8}},
      {"0\rLINE\r10\r1.5\r8\rA\r", {2, 4, 6}},
      {"  0\r\nLINE\n\n\n 62\r\n7\r\n", {4, 6}},
  };
  for (const auto& c : cases) {
    TdxfReader reader(Bytes(std::string(c.text) + "0\nEOF\n"));
    // Empty lines are counted with the group before them. In the third case, the first group takes
    // two lines plus one empty line, giving 3; the next takes two more, and the CR LF after the
    // lone CR is another empty line, giving 6.
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
      reader.Next();
      EXPECT_EQ(reader.LineCount(), c.lines[k]) << c.text << " group " << k;
    }
  }
}

TEST(DxfTextReader, LastLineWithoutTerminatorAndTruncation) {
  {
    // The buffer ends right after "2.5", so the number has to be bounded by the data size and not
    // by a line end.
    TdxfReader reader(Bytes("0\nLINE\n10\n2.5"));
    reader.Next();
    reader.Next();
    EXPECT_EQ(reader.Code(), 10);
    EXPECT_DOUBLE_EQ(reader.FloatValue(), 2.5);
    reader.Next();
    EXPECT_EQ(reader.StringValue(), "SEQEND");
  }
  {
    // A code line without its value ends the data.
    TdxfReader reader(Bytes("0\nLINE\n10\n"));
    auto groups = ReadAll(reader);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].value, "LINE");
  }
  {
    TdxfReader reader(Bytes(""));
    reader.Next();
    EXPECT_TRUE(reader.IsEOF());
    EXPECT_EQ(reader.Code(), 0);
    EXPECT_EQ(reader.StringValue(), "SEQEND");
  }
}

TEST(DxfTextReader, MalformedLinesStayAligned) {
  // A bad number reads as 0 and whatever follows it on its line is dropped, so
  // the next line is still read as a group code.
  TdxfReader reader(Bytes("10\n12.5x\n20\n1.5 99\nXX\n3\n 40\n7\n0\nEOF\n"));
  reader.Next();
  EXPECT_DOUBLE_EQ(reader.FloatValue(), 0.0);
  reader.Next();
  EXPECT_EQ(reader.Code(), 20);
  // The blank ends the number and the 99 after it is dropped, so the value stands. In "12.5x" the
  // extra character touches the number and spoils the whole of it.
  EXPECT_DOUBLE_EQ(reader.FloatValue(), 1.5);
  reader.Next();  // a code line that is no number reads as code 0
  EXPECT_EQ(reader.Code(), 0);
  EXPECT_EQ(reader.StringValue(), "3");
  reader.Next();
  EXPECT_EQ(reader.Code(), 40);  // leading blanks before the code
  EXPECT_DOUBLE_EQ(reader.FloatValue(), 7.0);
  EXPECT_FALSE(reader.IsEOF());
  reader.Next();
  EXPECT_TRUE(reader.IsEOF());
}

TEST(DxfTextReader, EofNeedsExactlyThreeCharacters) {
  TdxfReader reader(Bytes("0\n EOF\n0\nEOF \n0\nEOF\n999\nafter\n"));
  reader.Next();
  EXPECT_FALSE(reader.IsEOF());
  reader.Next();
  EXPECT_FALSE(reader.IsEOF());
  reader.Next();
  // The group with the exact text ends the drawing although another group still follows, so this
  // flag does not only mean that the bytes are used up.
  EXPECT_TRUE(reader.IsEOF());
}

TEST(DxfTextReader, StopFlagEndsTheData) {
  std::atomic<bool> stop{false};
  TdxfReader reader(Bytes("0\nLINE\n8\n0\n0\nEOF\n"));
  // The reader is given a pointer to the flag, so the flag is declared first and outlives it.
  reader.SetStopFlag(&stop);
  reader.Next();
  EXPECT_EQ(reader.StringValue(), "LINE");
  stop = true;
  reader.Next();
  // Two more groups were waiting. The raised flag makes the reader behave as if the data had
  // ended, so its callers need no separate path for a cancelled load.
  EXPECT_EQ(reader.StringValue(), "SEQEND");
  EXPECT_TRUE(reader.IsEOF());
}

TEST(DxfTextReader, CommentsAreUpperCased) {
  TdxfReader reader(Bytes(""));
  EXPECT_EQ(reader.LastComment(), "");
  reader.AddComment("made by x");
  reader.AddComment("Second");
  EXPECT_EQ(reader.Comments().front(), "MADE BY X");
  EXPECT_EQ(reader.LastComment(), "SECOND");
}

// Binary DXF builders.
void PutCode(std::string& s, int code, int width) {
  // Codes are written low byte first: 310 is 0x136 and becomes 36 01. With width 1 only the low
  // byte is written, so larger codes cannot be expressed that way.
  s.push_back(static_cast<char>(code & 0xFF));
  if (width == 2) s.push_back(static_cast<char>((code >> 8) & 0xFF));
}
// A string value ends with a zero byte. It is added by hand because a string_view made from a
// literal leaves the literal's own terminator out.
void PutString(std::string& s, int code, std::string_view v, int width) {
  PutCode(s, code, width);
  s.append(v);
  s.push_back('\0');
}
// Copies the bytes of the value as they lie in memory, so T must have the size that the code calls
// for. The callers name T explicitly: a plain -3 would go out as a four-byte int and shift
// everything after the 16-bit group 70.
template <typename T>
void PutRaw(std::string& s, int code, T v, int width) {
  PutCode(s, code, width);
  char raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  s.append(raw, sizeof(T));
}
std::string BinaryHeader() { return std::string(kBinaryDxfSentinel); }

TEST(DxfBinReader, DetectsCodeWidth) {
  for (int width : {1, 2}) {
    std::string s = BinaryHeader();
    PutString(s, 0, "SECTION", width);
    TdxfFormat format = DetectDxfFormat(s);
    EXPECT_TRUE(format.binary);
    // Code 0 is one zero byte in one format and two in the other, and this first group is all
    // there is to tell them apart.
    EXPECT_EQ(format.codeWidth, width);
    EXPECT_EQ(format.dataOffset, 22u);
  }
  EXPECT_FALSE(DetectDxfFormat("  0\nSECTION\n").binary);
  // The opening words alone are not enough; the whole 22-byte sentinel has to be there.
  EXPECT_FALSE(DetectDxfFormat("AutoCAD Binary DXF\r\n").binary);
}

TEST(DxfBinReader, DecodesEveryValueEncoding) {
  for (int width : {1, 2}) {
    SCOPED_TRACE(width);
    std::string s = BinaryHeader();
    PutString(s, 0, "SECTION", width);
    PutRaw<double>(s, 10, 1.25, width);
    PutRaw<int16_t>(s, 70, -3, width);
    PutRaw<int32_t>(s, 90, 100000, width);
    if (width == 1) {
      // One-byte files escape larger codes: 255, then the code in two bytes.
      s.push_back('\xFF');
      PutRaw<int16_t>(s, 1070, 12, 2);
    } else {
      PutRaw<int16_t>(s, 1070, 12, 2);
    }
    if (width == 2) {  // codes above 255 exist only with two-byte codes
      // 2 to the power 40 does not fit into 32 bits, so it shows that all eight bytes are read.
      PutRaw<int64_t>(s, 160, int64_t{1} << 40, width);
      PutString(s, 430, "name", width);
      PutRaw<uint8_t>(s, 290, 1, width);
      PutCode(s, 310, width);
      // Binary data starts with its length, here 3, and the bytes 01 AB F0 follow. It is read back
      // as the hexadecimal text that a text file would contain.
      s += std::string("\x03\x01\xAB\xF0", 4);
    }
    PutString(s, 5, "1F", width);
    PutString(s, 0, "EOF", width);
    auto reader = CreateDxfReader(Bytes(s));
    ASSERT_TRUE(reader->IsBinary());
    reader->Next();
    EXPECT_EQ(reader->StringValue(), "SECTION");
    reader->Next();
    EXPECT_EQ(reader->Code(), 10);
    EXPECT_DOUBLE_EQ(reader->FloatValue(), 1.25);
    reader->Next();
    EXPECT_EQ(reader->IntValue(), -3);
    EXPECT_EQ(reader->StringValue(), "-3");
    reader->Next();
    EXPECT_EQ(reader->IntValue(), 100000);
    reader->Next();
    EXPECT_EQ(reader->Code(), 1070);
    EXPECT_EQ(reader->IntValue(), 12);
    if (width == 2) {
      reader->Next();
      EXPECT_EQ(reader->Code(), 160);
      // The value is too large for a 32-bit integer, so it is read as a real, which holds a power
      // of two exactly.
      EXPECT_EQ(reader->FloatValue(), 1099511627776.0);
      reader->Next();
      EXPECT_EQ(reader->StringValue(), "name");
      reader->Next();
      EXPECT_EQ(reader->Code(), 290);
      EXPECT_EQ(reader->IntValue(), 1);
      reader->Next();
      EXPECT_EQ(reader->Code(), 310);
      EXPECT_EQ(reader->StringValue(), "01ABF0");
    }
    reader->Next();
    // Handles are stored as zero-terminated text in binary files too, and are parsed as
    // hexadecimal.
    EXPECT_EQ(reader->HandleValue(), 0x1Fu);
    reader->Next();
    EXPECT_TRUE(reader->IsEOF());
  }
}

TEST(DxfBinReader, TruncatedValuesEndTheData) {
  // Each file is cut inside its last group: the groups before it stay readable
  // and the cut group becomes the end of the data.
  std::string base = BinaryHeader();
  PutString(base, 0, "LINE", 2);
  std::vector<std::string> cuts;
  {
    std::string s = base;
    PutRaw<double>(s, 10, 1.0, 2);
    // Leaves five of the eight bytes of the double.
    s.resize(s.size() - 3);
    cuts.push_back(s);
  }
  {
    std::string s = base;
    PutCode(s, 310, 2);
    s += std::string("\x10\x01\x02", 3);  // 16 bytes announced, 2 present
    cuts.push_back(s);
  }
  {
    std::string s = base;
    s.push_back('\x0A');  // half a two-byte code
    cuts.push_back(s);
  }
  {
    std::string s = base;
    PutCode(s, 1, 2);
    s += "no terminator";
    cuts.push_back(s);
  }
  for (const auto& s : cuts) {
    auto reader = CreateDxfReader(Bytes(s));
    reader->Next();
    EXPECT_EQ(reader->StringValue(), "LINE");
    reader->Next();
    // A string without its terminator is the exception among the cuts: it is accepted up to the
    // end of the data, and the end follows one group later.
    if (reader->Code() == 1) {
      EXPECT_EQ(reader->StringValue(), "no terminator");
      reader->Next();
    }
    EXPECT_EQ(reader->Code(), 0);
    EXPECT_EQ(reader->StringValue(), "SEQEND");
    EXPECT_TRUE(reader->IsEOF());
  }
}

TEST(DxfBinReader, IllegalCodeRaises) {
  std::string s = BinaryHeader();
  PutString(s, 0, "LINE", 2);
  PutRaw<int16_t>(s, 600, 1, 2);  // no group code has this number
  auto reader = CreateDxfReader(Bytes(s));
  reader->Next();
  try {
    reader->Next();
    FAIL() << "no error";
  } catch (const EdxfError& e) {
    // The offset in the message is that of the bad code itself: 22 bytes of sentinel plus 7 for
    // the LINE group (two of code, four letters, one zero) make 29, or 0x1d.
    EXPECT_STREQ(e.what(), "Illegal group code 600 at 0000001d");
  }
}

TEST(DxfBinReader, NonFiniteDoublesReadAsZero) {
  std::string s = BinaryHeader();
  PutString(s, 0, "LINE", 2);
  PutRaw<double>(s, 10, std::numeric_limits<double>::infinity(), 2);
  PutRaw<double>(s, 20, std::numeric_limits<double>::quiet_NaN(), 2);
  auto reader = CreateDxfReader(Bytes(s));
  reader->Next();
  reader->Next();
  // Infinity and NaN are replaced on reading, since a single one of them would spread through
  // every box and transformation computed from it.
  EXPECT_EQ(reader->FloatValue(), 0.0);
  reader->Next();
  EXPECT_EQ(reader->FloatValue(), 0.0);
}

// The reader hands the pages it has read back to the system as it goes on. In
// a file far larger than the step, every value must still read as written,
// and a page read long ago must no longer be resident.
TEST(DxfReaders, PagesAlreadyReadAreGivenBack) {
  const long page = ::sysconf(_SC_PAGESIZE);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    constexpr int kGroups = 700000;  // over 10 MB either way
    std::string s = binary ? BinaryHeader() : std::string("  0\nSECTION\n");
    if (binary) PutString(s, 0, "SECTION", 2);
    std::string value;
    for (int i = 0; i < kGroups; ++i) {
      value = "value " + std::to_string(i);
      if (binary) {
        PutString(s, 1, value, 2);
      } else {
        s += "  1\n";
        s += value;
        s += '\n';
      }
    }
    auto reader = CreateDxfReader(Bytes(s));
    // Frees the source text, so that the reader's data is not held in memory twice during the long
    // loop.
    s.clear();
    s.shrink_to_fit();
    const char* early = nullptr;
    reader->Next();
    ASSERT_EQ(reader->StringValue(), "SECTION");
    for (int i = 0; i < kGroups; ++i) {
      reader->Next();
      value = "value " + std::to_string(i);
      ASSERT_EQ(reader->StringValue(), value) << "group " << i;
      // Remembers an address some 30 KB into the data. It serves only as an address later on and
      // is not read through again, as its page may have been given back by then.
      if (i == 2000) early = reader->StringValue().data();
    }
    reader->Next();
    EXPECT_EQ(reader->StringValue(), "SEQEND");
    ASSERT_NE(early, nullptr);
    // mincore demands an address on a page boundary, so the division and multiplication round it
    // down to the start of its page.
    const auto at = reinterpret_cast<std::uintptr_t>(early) / static_cast<std::uintptr_t>(page) *
                    static_cast<std::uintptr_t>(page);
    // Starts as resident, so the test cannot pass on a value that the call left unwritten. Only
    // the lowest bit of the result has a defined meaning, hence the mask below.
    unsigned char resident = 1;
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(at), static_cast<std::size_t>(page), &resident), 0);
    EXPECT_EQ(resident & 1, 0);
  }
}

}  // namespace
}  // namespace plotwright
