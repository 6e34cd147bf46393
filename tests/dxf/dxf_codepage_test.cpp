#include "kernel/codepage.h"

#include <gtest/gtest.h>

namespace plotwright {
namespace {

TEST(DxfCodePage, Names) {
  struct Case {
    const char* name;
    int codePage;
  } cases[] = {
      {"ANSI_1252", 1252},    {"ansi_1251", 1251},
      {"ANSI-932", 932},      {"ANSI1250", 1250},
      {"DOS850", 850},        {"dos_437", 437},
      {"ISO8859-1", 28591},   {"ISO8859-5", 28595},
      {"ISO_8859_15", 28605}, {"ISO8859", 0},
      {"ISO-8859", 0},        {"ISO88591", 0},
      {"JOHAB", 1361},        {"gb2312", 936},
      {"KSC5601", 949},       {"BIG5", 950},
      {"ASCII", 20127},       {"UTF-16", 1200},
      {"MAC-ROMAN", 10000},   {"nsi_1252", 0},
      {"ANSI_", 0},           {"", 0},
      {"ANSI_12X", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageByName(c.name), c.codePage) << c.name;
}

TEST(DxfCodePage, SingleByteTables) {
  EXPECT_EQ(DecodeText("\xC0", 1251), u"\u0410");
  EXPECT_EQ(DecodeText("\x81", 1252), std::u16string(1, u'\0'));
  EXPECT_EQ(DecodeText("A\x80", 1252), u"A\u20AC");
  EXPECT_EQ(DecodeText("\xE4", 0), u"\u00E4");  // the system code page, 1252
  EXPECT_EQ(DecodeText("\xA4", 874), u"\u0E04");
  EXPECT_EQ(DecodeText("", 1251), u"");
}

TEST(DxfCodePage, MultiByteThroughTheSystemConverter) {
  // "日本" in Shift-JIS, "中" in GBK, "한" in code page 949.
  EXPECT_EQ(DecodeText("\x93\xFA\x96\x7B", 932), u"\u65E5\u672C");
  EXPECT_EQ(DecodeText("\xD6\xD0", 936), u"\u4E2D");
  EXPECT_EQ(DecodeText("\xC7\xD1", 949), u"\uD55C");
  EXPECT_EQ(DecodeText("\xC3\xA9", 65001), u"\u00E9");
  // A byte the code page cannot decode is marked, the rest survives.
  EXPECT_EQ(DecodeText("a\xFF"
                       "b",
                       65001),
            u"a\uFFFDb");
  // A code page nobody knows gives empty text.
  EXPECT_EQ(DecodeText("abc", 12345), u"");
}

TEST(DxfCodePage, BigFontEscapes) {
  EXPECT_EQ(BigFontCodePage(1), 932);
  EXPECT_EQ(BigFontCodePage(2), 950);
  EXPECT_EQ(BigFontCodePage(3), 949);
  EXPECT_EQ(BigFontCodePage(5), 936);
  EXPECT_EQ(BigFontCodePage(4), 0);
  EXPECT_EQ(DecodeBigFontChar(1, 0x93, 0xFA), u'\u65E5');
  // Digit 4 uses the system code page: the lead byte alone gives the character.
  EXPECT_EQ(DecodeBigFontChar(4, 0xC4, 0x41), u'\u00C4');
}

}  // namespace
}  // namespace plotwright
