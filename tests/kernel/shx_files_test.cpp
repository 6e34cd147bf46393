// Reading the three SHX file kinds: directories, font information, lookups,
// and hostile files that must load partly or be refused, never crash.
#include <gtest/gtest.h>

#include <random>

#include "kernel/shx_font.h"
#include "kernel/shx_font_list.h"
#include "shx_test_builders.h"

namespace plotwright {
namespace {

using shx_test::Bytes;
using shx_test::Def;

TEST(ShxFile, ShapesFileInformationAndIndex) {
  TsgSHXFont font("t.shx");
  ASSERT_TRUE(font.LoadFromMemory(shx_test::TextFont(
      21, 7, {{65, Def("", {0x14})}, {66, Def("", {0x10})}, {300, Def("WIDE", {0x18})}}, 2)));
  EXPECT_EQ(font.Kind(), shxShapes);
  EXPECT_FALSE(font.IsShapeFile());
  EXPECT_EQ(font.Count(), 4);
  EXPECT_DOUBLE_EQ(font.Above(), 21);
  EXPECT_DOUBLE_EQ(font.Below(), 7);
  EXPECT_EQ(font.Modes(), 2);
  EXPECT_TRUE(font.HasVerticalMode());
  EXPECT_TRUE(font.HasGlyph(65));
  EXPECT_TRUE(font.HasGlyph(66));
  EXPECT_FALSE(font.HasGlyph(0));
  EXPECT_FALSE(font.HasGlyph(67));
  EXPECT_TRUE(font.HasGlyph(300));
  const TsgSHXGlyph* wide = font.Glyph(300, false);
  ASSERT_NE(wide, nullptr);
  EXPECT_DOUBLE_EQ(wide->AdvanceX, -1);
}

TEST(ShxFile, ShapeLibraryWithoutInformationShape) {
  TsgSHXFont font("lib.shx");
  ASSERT_TRUE(font.LoadFromMemory(shx_test::ShapesFile(
      {{130, Def("track1", {0x14, 0x10})}, {131, Def("Box", {0x10, 0x14, 0x18, 0x1C})}})));
  EXPECT_TRUE(font.IsShapeFile());
  EXPECT_DOUBLE_EQ(font.Above(), 0);
  EXPECT_EQ(font.Records()[0].Name, "TRACK1");
  EXPECT_EQ(font.FindShapeByName("box"), 131);
  EXPECT_EQ(font.FindShapeByName("TRACK1"), 130);
  EXPECT_EQ(font.FindShapeByName("nothing"), 0);
  TsgSHXPenPoints pts;
  double adv = -1;
  ASSERT_TRUE(TsgSHXFontList::ShapePoints(&font, std::string_view("BOX"), pts, &adv));
  EXPECT_EQ(pts.size(), 5u);
  EXPECT_DOUBLE_EQ(adv, 0);
}

TEST(ShxFile, BigFontDirectory) {
  // Ranges 0x81-0x9F and 0xE0-0xFC; glyphs given out of order, with unused slots.
  TsgSHXFont font("big.shx");
  ASSERT_TRUE(font.LoadFromMemory(shx_test::BigFontFile(
      {{0x81, 0x9F}, {0xE0, 0xFC}}, shx_test::Info("big", 30, 5),
      {{0x8260, Def("", {0x20})}, {0x8140, Def("", {0x24})}, {0xE041, Def("", {0x28})}}, 2)));
  EXPECT_EQ(font.Kind(), shxBigFont);
  EXPECT_FALSE(font.IsExtendedBigFont());
  EXPECT_DOUBLE_EQ(font.Above(), 30);
  EXPECT_DOUBLE_EQ(font.Below(), 5);
  ASSERT_EQ(font.EscapeRanges().size(), 2u);
  EXPECT_TRUE(font.IsLeadByte(0x81));
  EXPECT_TRUE(font.IsLeadByte(0xFC));
  EXPECT_FALSE(font.IsLeadByte(0xA0));
  // Info + 3 glyphs; the unused slots are skipped; records sorted by number.
  ASSERT_EQ(font.Count(), 4);
  for (int i = 1; i < font.Count(); ++i) {
    EXPECT_LT(font.Records()[i - 1].Number, font.Records()[i].Number);
  }
  const TsgSHXGlyph* g = font.Glyph(0x8140, false);
  ASSERT_NE(g, nullptr);
  EXPECT_DOUBLE_EQ(g->AdvanceY, 2);
  EXPECT_NE(font.Glyph(0xE041, false), nullptr);
  EXPECT_EQ(font.Glyph(0x8141, false), nullptr);
}

TEST(ShxFile, ExtendedBigFontSubshapeReference) {
  // Information of name length + 6: height 24, modes 0, width 24. Glyph 0x8150
  // draws subshape 0x8151 placed at (2, 3) through the extended reference.
  Bytes info = {'x', 0, 24, 0, 0, 24, 0};
  TsgSHXFont font("ext.shx");
  ASSERT_TRUE(font.LoadFromMemory(shx_test::BigFontFile(
      {{0x81, 0x81}}, info,
      {{0x8150, Def("", {7, 0, 0x81, 0x51, 2, 3, 10, 10})}, {0x8151, Def("", {0x10})}})));
  EXPECT_TRUE(font.IsExtendedBigFont());
  EXPECT_EQ(font.ExtendedHeight(), 24);
  EXPECT_EQ(font.ExtendedWidth(), 24);
  const TsgSHXGlyph* g = font.Glyph(0x8150, false);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Points.size(), 3u);
  EXPECT_DOUBLE_EQ(g->Points[1].x, 2);
  EXPECT_DOUBLE_EQ(g->Points[1].y, 3);
  EXPECT_EQ(g->Points[1].PenDown, 0);
  EXPECT_DOUBLE_EQ(g->Points[2].x, 3);
}

TEST(ShxFile, UnifontDirectoryAndTwoByteSubshapes) {
  TsgSHXFont font("uni.shx");
  ASSERT_TRUE(font.LoadFromMemory(shx_test::UnifontFile(shx_test::UnifontInfo("uni", 12, 4),
                                                        {{0x4E2D, Def("", {7, 0x00, 0x41, 0x14})},
                                                         {0x41, Def("", {0x10})},
                                                         {0x2205, Def("", {0x18})}})));
  EXPECT_TRUE(font.IsUnifont());
  EXPECT_DOUBLE_EQ(font.Above(), 12);
  EXPECT_DOUBLE_EQ(font.Below(), 4);
  EXPECT_EQ(font.Encoding(), 1);
  const TsgSHXGlyph* g = font.Glyph(0x4E2D, false);
  ASSERT_NE(g, nullptr);
  EXPECT_DOUBLE_EQ(g->AdvanceX, 1);
  EXPECT_DOUBLE_EQ(g->AdvanceY, 1);
  EXPECT_NE(font.Glyph(0x2205, false), nullptr);
  EXPECT_EQ(font.Glyph(0x2206, false), nullptr);
}

TEST(ShxFile, SignaturesDecideTheKind) {
  TsgSHXFont shapes11("a.shx");
  Bytes b = shx_test::TextFont(10, 2, {{65, Def("", {0x10})}});
  b[20] = '1';  // "AutoCAD-86 shapes 1.1"
  ASSERT_TRUE(shapes11.LoadFromMemory(b));
  EXPECT_TRUE(shapes11.HasGlyph(65));
  // Anything else loads, holding nothing.
  TsgSHXFont other("b.shx");
  Bytes text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_TRUE(other.LoadFromMemory(text));
  EXPECT_EQ(other.Count(), 0);
  EXPECT_EQ(other.Glyph(65, false), nullptr);
  // A missing file is refused and stays not loaded.
  TsgSHXFont missing("/nonexistent/folder/none.shx");
  EXPECT_FALSE(missing.Load());
  EXPECT_EQ(missing.Kind(), shxNotLoaded);
}

TEST(ShxFile, HostileDirectories) {
  // Shapes file: a count far larger than the file.
  {
    TsgSHXFont font("h1.shx");
    Bytes b = shx_test::ShapesFile({{0, shx_test::Info("f", 10, 2)}, {65, Def("", {0x10})}}, 60000);
    ASSERT_TRUE(font.LoadFromMemory(b));
    EXPECT_LE(font.Count(), static_cast<int>(b.size()));
    for (unsigned c = 1; c < 256; ++c) font.Glyph(c, false);
  }
  // A definition that runs past the end of the file: that glyph is missing.
  {
    Bytes b = shx_test::TextFont(10, 2, {{65, Def("", {0x10})}, {66, Def("", {0x14, 0x14})}});
    b.resize(b.size() - 2);
    TsgSHXFont font("h2.shx");
    ASSERT_TRUE(font.LoadFromMemory(b));
    EXPECT_NE(font.Glyph(65, false), nullptr);
    EXPECT_EQ(font.Glyph(66, false), nullptr);
  }
  // Truncated headers are refused.
  for (const Bytes& b : {shx_test::TextFont(10, 2, {}), shx_test::UnifontFile({}, {}),
                         shx_test::BigFontFile({{0x81, 0x81}}, shx_test::Info("b", 1, 1), {})}) {
    TsgSHXFont font("h3.shx");
    EXPECT_FALSE(font.LoadFromMemory(std::span(b.data(), 26)));
  }
  // Big font: a range count larger than the file, and entry offsets far out.
  {
    Bytes b = shx_test::BigFontFile({{0x81, 0x81}}, shx_test::Info("b", 10, 2),
                                    {{0x8141, Def("", {0x10})}});
    Bytes lying = b;
    lying[29] = 0xFF;
    lying[30] = 0xFF;
    TsgSHXFont f1("h4.shx");
    EXPECT_FALSE(f1.LoadFromMemory(lying));
    Bytes far = b;
    // Offset of the glyph entry (second entry) pointing far away.
    std::size_t entry = 31 + 4 + 8;
    far[entry + 4] = 0xFF;
    far[entry + 7] = 0x7F;
    TsgSHXFont f2("h5.shx");
    ASSERT_TRUE(f2.LoadFromMemory(far));
    EXPECT_EQ(f2.Glyph(0x8141, false), nullptr);
  }
  // Unifont: a lying count and a length running past the end.
  {
    Bytes b = shx_test::UnifontFile(shx_test::UnifontInfo("u", 10, 2),
                                    {{0x41, Def("", {0x10})}, {0x42, Def("", {0x10})}}, 50000);
    TsgSHXFont f1("h6.shx");
    ASSERT_TRUE(f1.LoadFromMemory(b));
    EXPECT_EQ(f1.Count(), 3);
    Bytes cut = b;
    cut.resize(cut.size() - 1);  // the last definition now runs past the end
    TsgSHXFont f2("h7.shx");
    ASSERT_TRUE(f2.LoadFromMemory(cut));
    EXPECT_NE(f2.Glyph(0x41, false), nullptr);
    EXPECT_EQ(f2.Glyph(0x42, false), nullptr);
    Bytes infoTooLong = b;
    infoTooLong[29] = 0xFF;
    infoTooLong[30] = 0xFF;
    TsgSHXFont f3("h8.shx");
    EXPECT_FALSE(f3.LoadFromMemory(infoTooLong));
  }
}

// Random damage to valid fonts of each kind: loading and laying out every
// character must stay within bounds (run under the sanitizers in CI).
TEST(ShxFile, MutatedFontsNeverCrash) {
  std::vector<Bytes> seeds = {
      shx_test::TextFont(10, 2,
                         {{65, Def("", {0x14, 10, 2, 0x12, 11, 1, 2, 0, 3, 0x21, 7, 66})},
                          {66, Def("", {13, 1, 2, 3, 4, 5, 6, 0, 0, 5, 6, 14, 0x10})},
                          {63, Def("", {9, 1, 1, 2, 2, 0, 0})}}),
      shx_test::BigFontFile({{0x81, 0x82}}, shx_test::Info("b", 10, 2),
                            {{0x8141, Def("", {7, 0x81, 0x42, 0x10})}, {0x8142, Def("", {0x10})}}),
      shx_test::UnifontFile(shx_test::UnifontInfo("u", 10, 2),
                            {{0x41, Def("", {7, 0, 0x42, 12, 1, 1, 1})}, {0x42, Def("", {0x10})}}),
  };
  std::mt19937 rng(12345);
  TsgSHXPenPoints pts;
  for (const Bytes& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      Bytes b = seed;
      int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits; ++e) {
        std::size_t at = rng() % b.size();
        switch (rng() % 3) {
          case 0:
            b[at] = static_cast<std::uint8_t>(rng());
            break;
          case 1:
            b.resize(at + 1);
            break;
          default:
            b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        }
      }
      TsgSHXFont font("m.shx");
      if (!font.LoadFromMemory(b)) continue;
      pts.clear();
      TsgSHXFontList::TextPoints(&font, &font, std::string_view("AB?\x81\x41\x81\x42"), false,
                                 kSHXUnderline, pts);
      TsgSHXFontList::TextPoints(&font, nullptr, std::u16string_view(u"AB\u4E2D"), true, 0, pts);
      TsgSHXFontList::MeasureText(&font, &font, std::string_view("A B"), false, kSHXOverline);
      for (const auto& p : pts) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.Bulge));
      }
    }
  }
}

}  // namespace
}  // namespace plotwright
