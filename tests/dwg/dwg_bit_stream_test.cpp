// The value codes of the bit stream, handles, texts, colours, the string
// stream of an object and the refusals of version detection, on small
// hand-built buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "dwg/bit_stream.h"
#include "dwg/dwg_errors.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "dwg/dwg_version.h"
#include "dwg_bit_test_util.h"
#include "model/converter.h"

namespace plotwright {
namespace {

using dwgtest::BitWriter;

// One row of the value table. Write appends the bits, Read decodes them from a cursor at 0, and
// the test compares the result with Expected and the cursor with Bits. Every reader returns its
// value as a double so that integer and floating codes share one table; the integers used here are
// small enough to convert exactly.
struct NumberCase {
  const char* Name;
  FileVersion Version;
  std::function<void(BitWriter&)> Write;
  std::function<double(const TdwgBitStream&, TdwgCursor&)> Read;
  double Expected;
  std::uint64_t Bits;  // bits the read consumes
};

// Takes the 64 bits as a double by copying them, with no numeric conversion. The DD rows need this
// because their expected values are stated byte by byte.
double Bits64(std::uint64_t v) {
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

TEST(DwgBitStream, ValueCodesReadTheirPrefixForms) {
  using S = const TdwgBitStream&;
  using C = TdwgCursor&;
  // Eight different bytes, so a byte that is replaced wrongly or put in the wrong place shows.
  // With byte 0 the lowest, DD 1 keeps 0x11223344 on top of the new low half, and DD 2 keeps only
  // 0x1122.
  const double def = Bits64(0x1122334455667788ull);
  // The modular rows work out as follows. MC takes 7 bits a byte, lowest group first, with 0x80
  // meaning another byte follows: 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. In the signed form
  // 0x40 of the last byte is the sign, so 0x81 0x41 is -(1 + (1 << 7)) = -129. MS does the same
  // with 15 bits a word: 1 + (2 << 15) = 65537. The row for BD 2 writes an RD after the prefix
  // that must stay unread.
  const NumberCase cases[] = {
      {"BS 3 is 256", acR2000, [](BitWriter& w) { w.Bits(3, 2); },
       [](S s, C c) { return s.ReadBS(c); }, 256, 2},
      {"BS 2 is 0", acR2000, [](BitWriter& w) { w.Bits(2, 2); },
       [](S s, C c) { return s.ReadBS(c); }, 0, 2},
      {"BS 1 is an unsigned byte", acR2000, [](BitWriter& w) { w.Bits(1, 2).RC(0xFF); },
       [](S s, C c) { return s.ReadBS(c); }, 255, 10},
      {"BS 0 is a signed RS", acR2000, [](BitWriter& w) { w.Bits(0, 2).RS(0xFFFF); },
       [](S s, C c) { return s.ReadBS(c); }, -1, 18},
      {"BL 3 is 0", acR2000, [](BitWriter& w) { w.Bits(3, 2); },
       [](S s, C c) { return s.ReadBL(c); }, 0, 2},
      {"BL 1 is a byte", acR2000, [](BitWriter& w) { w.Bits(1, 2).RC(200); },
       [](S s, C c) { return s.ReadBL(c); }, 200, 10},
      {"BL 0 is an RL", acR2000, [](BitWriter& w) { w.Bits(0, 2).RL(0x12345678); },
       [](S s, C c) { return s.ReadBL(c); }, 0x12345678, 34},
      {"BD 1 is 1.0", acR2000, [](BitWriter& w) { w.Bits(1, 2); },
       [](S s, C c) { return s.ReadBD(c); }, 1.0, 2},
      {"BD 2 is 0.0", acR2000, [](BitWriter& w) { w.Bits(2, 2).RD(5.0); },
       [](S s, C c) { return s.ReadBD(c); }, 0.0, 2},
      {"BD 0 is an RD", acR2000, [](BitWriter& w) { w.BD(-2.5); },
       [](S s, C c) { return s.ReadBD(c); }, -2.5, 66},
      {"RD 1.5E101 is 0", acR2000, [](BitWriter& w) { w.RD(1.5e101); },
       [](S s, C c) { return s.ReadRD(c); }, 0.0, 64},
      {"RD infinity is 0", acR2000,
       [](BitWriter& w) { w.RD(std::numeric_limits<double>::infinity()); },
       [](S s, C c) { return s.ReadRD(c); }, 0.0, 64},
      {"RD NaN is 0", acR2000, [](BitWriter& w) { w.RD(std::numeric_limits<double>::quiet_NaN()); },
       [](S s, C c) { return s.ReadRD(c); }, 0.0, 64},
      {"RD 9.9E100 stays", acR2000, [](BitWriter& w) { w.RD(9.9e100); },
       [](S s, C c) { return s.ReadRD(c); }, 9.9e100, 64},
      {"DD 0 keeps the default", acR2000, [](BitWriter& w) { w.Bits(0, 2); },
       [def](S s, C c) { return s.ReadDD(c, def); }, def, 2},
      {"DD 1 replaces bytes 0-3", acR2000, [](BitWriter& w) { w.Bits(1, 2).RL(0xAABBCCDD); },
       [def](S s, C c) { return s.ReadDD(c, def); }, Bits64(0x11223344AABBCCDDull), 34},
      {"DD 2 replaces bytes 4-5 then 0-3", acR2000,
       [](BitWriter& w) { w.Bits(2, 2).RS(0xEEFF).RL(0xAABBCCDD); },
       [def](S s, C c) { return s.ReadDD(c, def); }, Bits64(0x1122EEFFAABBCCDDull), 50},
      {"BLL with count 0", acR2000, [](BitWriter& w) { w.Bits(0, 3); },
       [](S s, C c) { return static_cast<double>(s.ReadBLL(c)); }, 0, 3},
      {"BLL with count 2", acR2000, [](BitWriter& w) { w.Bits(2, 3).RC(0x34).RC(0x12); },
       [](S s, C c) { return static_cast<double>(s.ReadBLL(c)); }, 0x1234, 19},
      {"BT from 2000 flag 1 is 0", acR2000, [](BitWriter& w) { w.Bit(1); },
       [](S s, C c) { return s.ReadBT(c); }, 0.0, 1},
      {"BT before 2000 is a BD", acR14, [](BitWriter& w) { w.Bits(1, 2); },
       [](S s, C c) { return s.ReadBT(c); }, 1.0, 2},
      {"OT 1 adds 0x1F0", acR2010, [](BitWriter& w) { w.Bits(1, 2).RC(3); },
       [](S s, C c) { return s.ReadOT(c); }, 0x1F3, 10},
      {"OT 2 is an RS", acR2010, [](BitWriter& w) { w.Bits(2, 2).RS(0x1234); },
       [](S s, C c) { return s.ReadOT(c); }, 0x1234, 18},
      {"MC signed 0x81 0x41", acR2000, [](BitWriter& w) { w.RC(0x81).RC(0x41); },
       [](S s, C c) { return s.ReadMCSigned(c); }, -129, 16},
      {"MC signed 0x45", acR2000, [](BitWriter& w) { w.RC(0x45); },
       [](S s, C c) { return s.ReadMCSigned(c); }, -5, 8},
      {"MC 0xE5 0x8E 0x26", acR2000, [](BitWriter& w) { w.RC(0xE5).RC(0x8E).RC(0x26); },
       [](S s, C c) { return static_cast<double>(s.ReadMC(c)); }, 624485, 24},
      {"MS of two words", acR2000, [](BitWriter& w) { w.RS(0x8001).RS(0x0002); },
       [](S s, C c) { return s.ReadMS(c); }, 1 + (2 << 15), 32},
      {"RS at an odd bit", acR2000, [](BitWriter& w) { w.Bits(5, 3).RS(0xBEEF); },
       [](S s, C c) {
         // Steps over the three filler bits, so the RS straddles byte borders; the 19 bits
         // expected are these 3 plus 16. The cast compares the bare bit pattern, since 0xBEEF has
         // its top bit set and would be negative as a signed value.
         c += 3;
         return static_cast<std::uint16_t>(s.ReadRS(c));
       },
       0xBEEF, 19},
  };
  for (const NumberCase& k : cases) {
    SCOPED_TRACE(k.Name);
    BitWriter w;
    k.Write(w);
    w.RC(0);  // room after the value, so a wrong width shows as a wrong cursor
    const TdwgBitStream s(w.Data(), k.Version);
    TdwgCursor c = 0;
    const double v = k.Read(s, c);
    if (std::isnan(k.Expected)) continue;
    // Equal bytes or equal values pass: the first demands no arithmetic on the odd DD patterns,
    // the second lets -0.0 stand for 0.0.
    EXPECT_EQ(std::memcmp(&v, &k.Expected, 8) == 0 || v == k.Expected, true) << v;
    // A right value with a wrong width would shift every later field of an object, so the width is
    // checked on its own.
    EXPECT_EQ(c, k.Bits);
  }
}

// From release 2000 a set flag bit stands for (0, 0, 1) and nothing follows it, while a clear one
// is followed by three BD. The second read continues at the cursor the first one left.
TEST(DwgBitStream, ExtrusionFlagAndPoints) {
  BitWriter w;
  w.Bit(1).Bit(0).BD(1).BD(2).BD(3);
  const TdwgBitStream s(w.Data(), acR2000);
  TdwgCursor c = 0;
  EXPECT_EQ(s.ReadBE(c), (TFPoint{0, 0, 1}));
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(s.ReadBE(c), (TFPoint{1, 2, 3}));
  // Before release 2000 the same bits are a 3BD.
  BitWriter old;
  // Prefixes alone, 01 10 01, give 1.0, 0.0 and 1.0 in six bits. A reader that expected the flag
  // here would take the first 0 for it and start the coordinates one bit late.
  old.Bits(1, 2).Bits(2, 2).Bits(1, 2);
  const TdwgBitStream s14(old.Data(), acR14);
  c = 0;
  EXPECT_EQ(s14.ReadBE(c), (TFPoint{1, 0, 1}));
  EXPECT_EQ(c, 6u);
}

TEST(DwgBitStream, HandlesResolveAgainstTheReference) {
  struct Case {
    int Code;
    std::vector<std::uint8_t> Bytes;
    std::uint64_t Expected;
  };
  const std::uint64_t ref = 0x100;
  // Codes 6 and 8 are the reference plus and minus one, 0xA and 0xC add or subtract the stored
  // value (0x100 - 0x05 = 0xFB), and codes 2 to 5 ignore the reference. In the last row nine bytes
  // exceed 64 bits: the first is shifted out and the other eight remain.
  const Case cases[] = {
      {6, {}, 0x101},
      {8, {}, 0xFF},
      {0xA, {0x10}, 0x110},
      {0xC, {0x05}, 0xFB},
      {4, {0x01, 0x2C}, 0x12C},
      {2, {0x7F}, 0x7F},
      {5, {}, 0},
      {3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x0203040506070809ull},
  };
  for (const Case& k : cases) {
    BitWriter w;
    w.H(k.Code, k.Bytes);
    const TdwgBitStream s(w.Data(), acR2000);
    TdwgCursor c = 0;
    const TdwgHandleRef h = s.ReadHandle(c, ref);
    EXPECT_EQ(h.Code, k.Code);
    EXPECT_EQ(h.Handle, k.Expected) << "code " << k.Code;
    // One byte holds code and byte count, four bits each, and the value bytes follow. The
    // nine-byte row must therefore move the cursor by 80 bits although its value keeps only eight
    // bytes.
    EXPECT_EQ(c, 8 * (1 + k.Bytes.size()));
  }
}

TEST(DwgBitStream, TextsAndSkipping) {
  BitWriter w;
  // The length of 4 counts the closing zero, which must not end up in the text.
  w.BS(4).Bytes({'A', 'B', 'C', 0});
  // Here the length counts 16-bit units, not bytes, and there is no closing zero.
  w.Bits(1, 2).RC(2).RS('x').RS(0x263A);
  w.Bits(2, 2);                                     // BS 0: empty
  w.Bit(1).Bits(2, 2).Bits(1, 2).RC(9);             // B, BB, BS (byte form)
  w.Bits(0, 2).RD(1).Bits(3, 3).RC(1).RC(2).RC(3);  // BD, BLL of 3 bytes
  const TdwgBitStream s(w.Data(), acR2000);
  TdwgCursor c = 0;
  EXPECT_EQ(s.ReadTV(c), "ABC");
  EXPECT_EQ(s.ReadTU(c), std::u16string(u"x\u263A"));
  EXPECT_EQ(s.ReadTV(c), "");
  s.SkipFields(c, {dfB, dfBB, dfBS, dfBD, dfBLL});
  // The skipped fields take 1, 2, 10, 66 and 27 bits; a wrong width in one of them, or in a text
  // before, leaves the cursor off the end.
  EXPECT_EQ(c, w.BitCount());
}

TEST(DwgBitStream, StringStreamOfAnObject) {
  // Data, then 16 string bits, then the size word and the flag bit.
  BitWriter w;
  // The stream is found backwards from the end. Of 41 bits the flag is bit 40 and the size word
  // starts at bit 24, so 16 string bits begin at 24 - 16 = 8.
  w.RC(0xAA).RS(0x1234).RS(16).Bit(1);
  const TdwgBitStream s(w.Data(), acR2007);
  TdwgCursor str = 0;
  ASSERT_TRUE(s.LocateStringStream(0, w.BitCount(), str));
  EXPECT_EQ(str, 8u);
  // A last bit of 0: no strings.
  BitWriter none;
  none.RC(0xFF).Bit(0);
  const TdwgBitStream s2(none.Data(), acR2007);
  EXPECT_FALSE(s2.LocateStringStream(0, none.BitCount(), str));
  // A size with bit 0x8000: a second word holds the high bits.
  // A size with bit 0x8000: a second word holds the high bits (here
  // 1 << 15 bits: low word 0x8000, high word 1).
  std::vector<std::uint8_t> strings(4096, 0);
  BitWriter big2;
  big2.RC(0x55);
  for (std::uint8_t b : strings) big2.RC(b);
  // The high word stands before the low one because the reader moves backwards and meets the low
  // word first. Its lower 15 bits are 0, so the size is 1 << 15 = 32768 bits, exactly the 4096
  // bytes written.
  big2.RS(1).RS(0x8000).Bit(1);
  const TdwgBitStream s3(big2.Data(), acR2007);
  ASSERT_TRUE(s3.LocateStringStream(0, big2.BitCount(), str));
  EXPECT_EQ(str, 8u);
  // A size larger than the object is a read error, not a wild cursor.
  BitWriter lying;
  // Claims 0x7000 = 28672 bits in an object of 25; subtracting that unchecked would wrap the
  // unsigned cursor.
  lying.RC(0).RS(0x7000).Bit(1);
  const TdwgBitStream s4(lying.Data(), acR2007);
  EXPECT_THROW(s4.LocateStringStream(0, lying.BitCount(), str), EReadError);
}

TEST(DwgBitStream, EveryReadPastTheEndRaisesTheReadError) {
  // All bits set makes the variable-length codes ask for more: MC and MS see a continuation bit in
  // each unit, and the handle byte announces 15 value bytes.
  const std::vector<std::uint8_t> bytes = {0xFF, 0xFF};
  const TdwgBitStream s(bytes, acR2007);
  const std::vector<std::function<void(TdwgCursor&)>> reads = {
      [&](TdwgCursor& c) { s.ReadRL(c); },
      [&](TdwgCursor& c) { s.ReadRD(c); },
      [&](TdwgCursor& c) { s.Read2RD(c); },
      [&](TdwgCursor& c) { s.ReadHandle(c, 0); },
      [&](TdwgCursor& c) { s.ReadTV(c); },
      [&](TdwgCursor& c) { s.ReadTU(c); },
      [&](TdwgCursor& c) { s.ReadMC(c); },
      [&](TdwgCursor& c) { s.ReadMS(c); },
      [&](TdwgCursor& c) { s.SkipFields(c, {df3RD}); },
      [&](TdwgCursor& c) {
        // Only bit 15 is left of 16, so a two-bit read must fail halfway.
        c = 15;
        s.ReadBB(c);
      },
      [&](TdwgCursor& c) {
        // As a signed number this cursor would be -4 and pass a plain "less than the end" check.
        c = ~std::uint64_t{0} - 3;
        s.ReadB(c);
      },
  };
  for (std::size_t i = 0; i < reads.size(); ++i) {
    TdwgCursor c = 0;
    EXPECT_THROW(reads[i](c), EReadError) << "read " << i;
  }
  // A length of 65535 is checked against what remains before reading.
  BitWriter w;
  // ReadBS gives -1 for these bits, so a length taken from it unchanged would look negative, not
  // too long.
  w.BS(0xFFFF).RC('a');
  const TdwgBitStream t(w.Data(), acR2000);
  TdwgCursor c = 0;
  EXPECT_THROW(t.ReadTV(c), EReadError);
  // A stream limited to an object stops there even inside the buffer.
  const TdwgBitStream limited = TdwgBitStream(w.Data(), acR2000).Limited(8);
  c = 0;
  // The buffer has four bytes, enough for an RS, so only the limit of 8 bits can cause the error.
  EXPECT_THROW(limited.ReadRS(c), EReadError);
}

TEST(DwgBitStream, ColourForms) {
  // Entity colour: index, true colour, transparency that is read and dropped.
  BitWriter w;
  w.BS(5);
  // Bit 0x8000 announces a BL with the true colour, which wins over the index 7; bit 0x2000 on the
  // next line announces a BL that must be consumed while the index 3 stands.
  w.BS(0x8000 | 7).BL(0xC2112233);
  w.BS(0x2000 | 3).BL(0x12345678);
  const TdwgBitStream s(w.Data(), acR2004);
  TdwgCursor c = 0;
  std::int32_t flags = 0;
  EXPECT_EQ(s.ReadENC(c, flags).Value, 5);
  const TsgColorCAD rgb = s.ReadENC(c, flags);
  EXPECT_FALSE(rgb.IsIndex());
  EXPECT_EQ(rgb.Value, 0x332211);  // red in the low byte
  EXPECT_EQ(s.ReadENC(c, flags).Value, 3);
  EXPECT_EQ(c, w.BitCount());

  // Table colours of release 2004: the BS, then the colour value and names.
  TsgDXFConverter conv;
  TdwgLoadContext ctx{conv, {}, acR2004, {}, nullptr, {}};
  const std::vector<std::uint8_t> empty(32, 0);
  // The reader only supplies the context that an object needs; the colours come from the stream
  // set on the object below.
  TdwgReader reader(ctx, empty, 0);
  BitWriter t;
  t.BS(0).BL(0xC1000000).RC(0);                               // by block
  t.BS(0).BL(0xC3000005).RC(0);                               // index 5
  t.BS(0).BL(0xC2AABBCC).RC(2).BS(3).Bytes({'R', 'A', 'L'});  // true colour with a book
  t.BS(0).BL(0x00000000).RC(0);                               // anything else: by layer
  // A BS other than 0 is the whole colour. As the last item it also proves that no BL is read
  // after it, since that would run past the end.
  t.BS(42);                                                   // a plain index
  TdwgObject o(reader);
  o.S = TdwgBitStream(t.Data(), acR2004);
  o.C = 0;
  // Each call continues at the object's cursor, so the checks must keep the order in which the
  // colours were written.
  EXPECT_EQ(o.Color().Value, 0);
  EXPECT_EQ(o.Color().Value, 5);
  const TsgColorCAD book = o.Color();
  EXPECT_EQ(book.Value, 0xCCBBAA);
  EXPECT_EQ(book.BookName(), "RAL");
  EXPECT_EQ(o.Color().Value, 256);
  EXPECT_EQ(o.Color().Value, 42);
}

TEST(DwgBitStream, CodePagesAndLineWeights) {
  EXPECT_EQ(DwgCodePage(30), 1252);
  EXPECT_EQ(DwgCodePage(29), 1251);
  EXPECT_EQ(DwgCodePage(44), 1258);
  // Numbers without a code page, inside the range or past it, give 0.
  EXPECT_EQ(DwgCodePage(31), 0);
  EXPECT_EQ(DwgCodePage(61), 0);
  EXPECT_DOUBLE_EQ(DwgLineWeight(7), 0.25);
  EXPECT_DOUBLE_EQ(DwgLineWeight(23), 2.11);
  EXPECT_DOUBLE_EQ(DwgLineWeight(0), 0.0);
  // 29 to 31 are special weights with negative results; 40, which has no entry, gives the same -1
  // as 29.
  EXPECT_DOUBLE_EQ(DwgLineWeight(29), -1.0);
  EXPECT_DOUBLE_EQ(DwgLineWeight(30), -2.0);
  EXPECT_DOUBLE_EQ(DwgLineWeight(31), -3.0);
  EXPECT_DOUBLE_EQ(DwgLineWeight(40), -1.0);
}

TEST(DwgVersion, TagsAndRefusals) {
  struct Case {
    const char* Tag;
    int Version;  // -1 old, -2 new
  };
  // Unknown tags are sorted into old and new, and gaps count too: AC1005 and AC1016 lie between
  // accepted tags yet are refused as new. Malformed, cut off and empty tags are refused as old.
  const Case cases[] = {
      {"AC1012", acR13},   {"AC1013", acR14},   {"AC1014", acR14},   {"AC1015", acR2000},
      {"AC1018", acR2004}, {"AC1021", acR2007}, {"AC1024", acR2010}, {"AC1027", acR2013},
      {"AC1032", acR2018}, {"AC1009", acR12},   {"AC1006", acR10},   {"AC1004", acR09},
      {"AC2.21", acR09},   {"AC2.10", acR09},   {"AC1.40", acR09},   {"AC1.2", acR09},
      {"AC1005", -2},      {"AC1035", -2},      {"AC1016", -2},      {"AC1000", -1},
      {"MC0.0", -1},       {"AC2.30", -1},      {"AC10", -1},        {"", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Tag);
    if (k.Version >= 0) {
      EXPECT_EQ(DwgVersionFromTag(k.Tag), k.Version);
      continue;
    }
    // Caught by hand because the message is compared as well, for example: Unsupported new DWG
    // version ID: "AC1035".
    try {
      DwgVersionFromTag(k.Tag);
      ADD_FAILURE() << "accepted";
    } catch (const EdwgError& e) {
      const std::string expected =
          std::string(k.Version == -1 ? "Unsupported old DWG version ID:"
                                      : "Unsupported new DWG version ID:") +
          " \"" + k.Tag + "\"";
      EXPECT_EQ(e.what(), expected);
    }
  }
}

}  // namespace
}  // namespace plotwright
