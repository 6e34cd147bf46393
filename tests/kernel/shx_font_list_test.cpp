// The font list: laying out and measuring strings, big-font mixing, finding
// font files on the search path, text styles, shape libraries, and the
// built-in simplex font.
#include "kernel/shx_font_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>

#include "kernel/font_search.h"
#include "shx_test_builders.h"

namespace plotwright {
namespace {

using shx_test::Bytes;
using shx_test::Def;

struct P {
  double x, y;
  int pen;
};

void ExpectPoints(const TsgSHXPenPoints& got, const std::vector<P>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9);
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9);
    EXPECT_EQ(got[i].PenDown, want[i].pen);
  }
}

// Above 10. 'A': a stroke up 10, then a pen-up move to (6, 0). 'B': a
// stroke right 5. 'C': a stroke of 1 then scale x2 left in force.
// ' ': a pen-up move of 3. '?': a stroke up 3, advance 4. 216: a stroke of 7.
Bytes MainFont(bool withQuestion = true, std::uint8_t modes = 0) {
  std::vector<std::pair<unsigned, Bytes>> glyphs = {
      {32, Def("", {2, 8, 3, 0})},
      {65, Def("", {0xA4, 2, 8, 6, 0xF6})},
      {66, Def("", {0x50})},
      {67, Def("", {0x10, 4, 2})},
      {216, Def("", {0x70})},
      // Vertical forms: horizontally a stroke right 2, vertically down 2.
      {86, Def("", {14, 0x2C, 14, 0, 0x20})},
  };
  if (withQuestion) glyphs.push_back({63, Def("", {0x34, 2, 8, 4, 0xFD})});
  return shx_test::TextFont(10, 2, glyphs, modes);
}

TEST(ShxLayout, GlyphsFollowEachOtherWithUnderline) {
  TsgSHXFont font("m.shx");
  ASSERT_TRUE(font.LoadFromMemory(MainFont()));
  TsgSHXPenPoints pts;
  TsgSHXTextEnd end =
      TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("AB"), false, 0, pts);
  ExpectPoints(pts, {{0, 0, 0}, {0, 10, 1}, {6, 0, 0}, {6, 0, 0}, {11, 0, 1}});
  EXPECT_DOUBLE_EQ(end.X, 11);
  EXPECT_DOUBLE_EQ(end.Y, 0);
  EXPECT_FALSE(end.BigFontUsed);

  // Underline: per glyph a move and a pen-down point at -0.2 * above,
  // shifted left by 0.15 of the glyph's advance; overline at 1.2 * above.
  pts.clear();
  TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("AB"), false, kSHXUnderline, pts);
  ASSERT_EQ(pts.size(), 9u);
  ExpectPoints({pts[3], pts[4]}, {{-0.9, -2, 0}, {5.1, -2, 1}});
  ExpectPoints({pts[7], pts[8]}, {{5.25, -2, 0}, {10.25, -2, 1}});
  pts.clear();
  TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("B"), false,
                             kSHXUnderline | kSHXOverline, pts);
  ExpectPoints(
      pts, {{0, 0, 0}, {5, 0, 1}, {-0.75, -2, 0}, {4.25, -2, 1}, {-0.75, 12, 0}, {4.25, 12, 1}});
}

TEST(ShxLayout, ScaleChangesCarryToTheNextGlyph) {
  TsgSHXFont font("m.shx");
  ASSERT_TRUE(font.LoadFromMemory(MainFont()));
  TsgSHXPenPoints pts;
  TsgSHXTextEnd end =
      TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("CB"), false, 0, pts);
  // C advances 1 at scale 1 and leaves the scale at 2: B is twice as long.
  ExpectPoints(pts, {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {11, 0, 1}});
  EXPECT_DOUBLE_EQ(end.X, 11);
}

TEST(ShxLayout, MissingCharactersBecomeQuestionMarks) {
  TsgSHXFont font("m.shx");
  ASSERT_TRUE(font.LoadFromMemory(MainFont()));
  TsgSHXPenPoints pts;
  TsgSHXTextEnd end =
      TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("Z"), false, 0, pts);
  ExpectPoints(pts, {{0, 0, 0}, {0, 3, 1}, {4, 0, 0}});
  EXPECT_DOUBLE_EQ(end.X, 4);
  // Wide text: a code no font holds, and a character beyond 16 bits.
  pts.clear();
  end = TsgSHXFontList::TextPoints(&font, nullptr, std::u16string_view(u"\u4E2D\U0001F600"), false,
                                   0, pts);
  EXPECT_DOUBLE_EQ(end.X, 8);
  // The diameter sign takes the single-byte diameter when the font has it.
  pts.clear();
  end = TsgSHXFontList::TextPoints(&font, nullptr, std::u16string_view(u"\u2205"), false, 0, pts);
  ExpectPoints(pts, {{0, 0, 0}, {7, 0, 1}});
  // Without "?" the character is left out and the pen does not move.
  TsgSHXFont bare("b.shx");
  ASSERT_TRUE(bare.LoadFromMemory(MainFont(false)));
  pts.clear();
  end = TsgSHXFontList::TextPoints(&bare, nullptr, std::string_view("ZB"), false, 0, pts);
  ExpectPoints(pts, {{0, 0, 0}, {5, 0, 1}});
  EXPECT_DOUBLE_EQ(end.X, 5);
  // No font at all: nothing.
  pts.clear();
  end = TsgSHXFontList::TextPoints(nullptr, nullptr, std::string_view("AB"), false, 0, pts);
  EXPECT_TRUE(pts.empty());
  EXPECT_DOUBLE_EQ(end.X, 0);
}

TEST(ShxLayout, BigFontMixingScalesSingleBytesToTheBigHeight) {
  TsgSHXFont font("m.shx");
  ASSERT_TRUE(font.LoadFromMemory(MainFont()));
  TsgSHXFont big("big.shx");
  ASSERT_TRUE(big.LoadFromMemory(shx_test::BigFontFile({{0x81, 0x81}}, shx_test::Info("big", 20, 4),
                                                       {{0x8141, Def("", {0x80})}})));
  TsgSHXPenPoints pts;
  TsgSHXTextEnd end =
      TsgSHXFontList::TextPoints(&font, &big, std::string_view("A\x81\x41"), false, 0, pts);
  EXPECT_TRUE(end.BigFontUsed);
  // 'A' at twice its size (20 / 10), then the big glyph at its own size.
  ExpectPoints(pts, {{0, 0, 0}, {0, 20, 1}, {12, 0, 0}, {12, 0, 0}, {20, 0, 1}});
  EXPECT_DOUBLE_EQ(end.X, 20);
  // Wide text: lead byte and trail byte of the code.
  pts.clear();
  end = TsgSHXFontList::TextPoints(&font, &big, std::u16string_view(u"A\u8141"), false, 0, pts);
  EXPECT_TRUE(end.BigFontUsed);
  EXPECT_DOUBLE_EQ(end.X, 20);
  // Only single bytes: no enlargement.
  pts.clear();
  end = TsgSHXFontList::TextPoints(&font, &big, std::string_view("AB"), false, 0, pts);
  EXPECT_FALSE(end.BigFontUsed);
  EXPECT_DOUBLE_EQ(end.X, 11);
  // A pair the big font lacks is one "?" of the main font, enlarged like the
  // other single bytes.
  pts.clear();
  end =
      TsgSHXFontList::TextPoints(&font, &big, std::string_view("\x81\x42\x81\x41"), false, 0, pts);
  EXPECT_TRUE(end.BigFontUsed);
  EXPECT_DOUBLE_EQ(end.X, 8 + 8);
  // Measuring agrees: box over both fonts, underline at -0.2 of the big above.
  TsgSHXTextMetrics m =
      TsgSHXFontList::MeasureText(&font, &big, std::string_view("A\x81\x41"), false, kSHXUnderline);
  EXPECT_TRUE(m.BigFontUsed);
  EXPECT_DOUBLE_EQ(m.AdvanceX, 20);
  EXPECT_DOUBLE_EQ(m.MaxY, 20);
  EXPECT_DOUBLE_EQ(m.MinY, -4);
}

TEST(ShxLayout, MeasureTextBoxOffsetsAndLines) {
  TsgSHXFont font("m.shx");
  ASSERT_TRUE(font.LoadFromMemory(MainFont()));
  TsgSHXTextMetrics m =
      TsgSHXFontList::MeasureText(&font, nullptr, std::string_view(" AB  "), false, 0);
  ASSERT_TRUE(m.HasBox());
  EXPECT_DOUBLE_EQ(m.MinX, 3);
  EXPECT_DOUBLE_EQ(m.MaxX, 14);
  EXPECT_DOUBLE_EQ(m.MinY, 0);
  EXPECT_DOUBLE_EQ(m.MaxY, 10);
  EXPECT_DOUBLE_EQ(m.AdvanceX, 20);
  EXPECT_DOUBLE_EQ(m.StartOffset, 3);
  EXPECT_DOUBLE_EQ(m.EndOffset, 14);
  m = TsgSHXFontList::MeasureText(&font, nullptr, std::string_view("B"), false,
                                  kSHXUnderline | kSHXOverline);
  EXPECT_DOUBLE_EQ(m.MinY, -2);
  EXPECT_DOUBLE_EQ(m.MaxY, 12);
  // Only spaces: an advance but no box.
  m = TsgSHXFontList::MeasureText(&font, nullptr, std::string_view("  "), false, 0);
  EXPECT_FALSE(m.HasBox());
  EXPECT_DOUBLE_EQ(m.AdvanceX, 6);
  // Measuring and laying out agree on the advance.
  TsgSHXPenPoints pts;
  auto end = TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("ZAC B"), false, 0, pts);
  m = TsgSHXFontList::MeasureText(&font, nullptr, std::string_view("ZAC B"), false, 0);
  EXPECT_DOUBLE_EQ(m.AdvanceX, end.X);
}

TEST(ShxLayout, VerticalFormsOnlyWhenTheFontHasThem) {
  TsgSHXFont dual("d.shx");
  ASSERT_TRUE(dual.LoadFromMemory(MainFont(true, 2)));
  TsgSHXPenPoints pts;
  auto end = TsgSHXFontList::TextPoints(&dual, nullptr, std::string_view("VV"), true, 0, pts);
  EXPECT_DOUBLE_EQ(end.X, 0);
  EXPECT_DOUBLE_EQ(end.Y, -4);
  TsgSHXTextMetrics m =
      TsgSHXFontList::MeasureText(&dual, nullptr, std::string_view("VV"), true, 0);
  EXPECT_DOUBLE_EQ(m.AdvanceY, -4);
  TsgSHXFont flat("f.shx");
  ASSERT_TRUE(flat.LoadFromMemory(MainFont(true, 0)));
  pts.clear();
  end = TsgSHXFontList::TextPoints(&flat, nullptr, std::string_view("VV"), true, 0, pts);
  EXPECT_DOUBLE_EQ(end.X, 4);
  EXPECT_DOUBLE_EQ(end.Y, 0);
  const TsgSHXPenPoints* g = TsgSHXFontList::GlyphPoints(&dual, 'V', true);
  ASSERT_NE(g, nullptr);
  EXPECT_DOUBLE_EQ(g->back().y, -2);
  EXPECT_EQ(TsgSHXFontList::GlyphPoints(&dual, 'W', false), nullptr);
}

Bytes FontWithAbove(std::uint8_t above) {
  return shx_test::TextFont(above, 1, {{65, Def("", {0x10})}, {63, Def("", {0x10})}});
}

class ShxSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    d1_ = dir_.Sub("first");
    d2_ = dir_.Sub("Second Folder");
    dir_.Write("first/RoMaNs.ShX", FontWithAbove(11));
    dir_.Write("Second Folder/romans.shx", FontWithAbove(12));
    dir_.Write("Second Folder/SIMPLEX.SHX", FontWithAbove(13));
    dir_.Write("Second Folder/bigf.shx",
               shx_test::BigFontFile({{0x81, 0x81}}, shx_test::Info("b", 20, 2), {}));
    dir_.Write("Second Folder/uni.shx",
               shx_test::UnifontFile(shx_test::UnifontInfo("u", 14, 2), {}));
    // A shapes signature with a truncated header: the load fails.
    Bytes broken = shx_test::TextFont(10, 2, {});
    broken.resize(27);
    dir_.Write("Second Folder/broken.shx", broken);
    dir_.Write("first/ltypeshp.shx",
               shx_test::ShapesFile({{130, Def("TRACK1", {0x14})}, {131, Def("ZIG", {0x12})}}));
    dir_.Write("Second Folder/Sub/Inner.shx", FontWithAbove(15));
    dir_.Write("first/other.shx", shx_test::ShapesFile({{140, Def("DOT", {0x10})}}));
    path_ = " " + d1_ + " ; /no/such/folder;" + d2_ + "/;";
  }

  shx_test::TempDir dir_;
  std::string d1_, d2_, path_;
};

TEST_F(ShxSearch, SearchDirectoriesAndDefaultFont) {
  TsgSHXFontList list(path_, "simplex.shx");
  ASSERT_EQ(list.SearchDirectories().size(), 2u);
  EXPECT_EQ(list.SearchDirectories()[0], d1_ + "/");
  EXPECT_EQ(list.SearchDirectories()[1], d2_ + "/");
  EXPECT_EQ(list.DefaultFontName(), "SIMPLEX.SHX");
  EXPECT_EQ(list.DefaultFontPath(), d2_ + "/SIMPLEX.SHX");
  ASSERT_NE(list.DefaultFont(), nullptr);
  EXPECT_DOUBLE_EQ(list.DefaultFont()->Above(), 13);
}

TEST_F(ShxSearch, FindFontByNameAnyCaseFirstFolderFirst) {
  TsgSHXFontList list(path_, "simplex.shx");
  TsgSHXFont* romans = list.FindFont("romans");
  ASSERT_NE(romans, nullptr);
  EXPECT_DOUBLE_EQ(romans->Above(), 11);
  EXPECT_EQ(list.FindFont("ROMANS.SHX"), romans);
  EXPECT_EQ(list.FindFont("Romans.shx"), romans);
  EXPECT_EQ(list.Fonts().size(), 1u);
  // A Windows path that does not exist here: its file name on the path.
  EXPECT_EQ(list.FindFont("C:\\Program Files\\Fonts\\ROMANS"), romans);
  // A real path names that very file.
  TsgSHXFont* second = list.FindFont(d2_ + "/ROMANS.SHX");
  ASSERT_NE(second, nullptr);
  EXPECT_DOUBLE_EQ(second->Above(), 12);
  // A relative path below a search folder.
  TsgSHXFont* inner = list.FindFont("Sub\\INNER");
  ASSERT_NE(inner, nullptr);
  EXPECT_DOUBLE_EQ(inner->Above(), 15);
  // Unknown names, and files that fail to load, give the default font.
  TsgSHXFont* unknown = list.FindFont("nosuchfont");
  ASSERT_NE(unknown, nullptr);
  EXPECT_DOUBLE_EQ(unknown->Above(), 13);
  EXPECT_EQ(list.FindFont("broken"), unknown);
  EXPECT_EQ(list.FindFont(""), unknown);
  bool isUnifont = false;
  ASSERT_NE(list.FindFont("UNI", isUnifont), nullptr);
  EXPECT_TRUE(isUnifont);
  list.FindFont("romans", isUnifont);
  EXPECT_FALSE(isUnifont);
  // No default font anywhere: nothing.
  TsgSHXFontList none(d1_, "missing-default.shx");
  EXPECT_EQ(none.FindFont("nosuchfont"), nullptr);
  EXPECT_NE(none.FindFont("romans"), nullptr);
}

TEST_F(ShxSearch, TextStylesResolveSubstituteAndRemember) {
  TsgSHXFontList list(path_, "simplex.shx");
  TsgTextStyle* s1 = list.AddTextStyle("Standard", "romans", "bigf.shx", 2.5, 1.0);
  ASSERT_NE(s1->Font, nullptr);
  EXPECT_EQ(s1->Name, "STANDARD");
  EXPECT_TRUE(s1->Found);
  EXPECT_DOUBLE_EQ(s1->Font->Above(), 11);
  EXPECT_EQ(s1->FontPath, d1_ + "/RoMaNs.ShX");
  ASSERT_NE(s1->BigFont, nullptr);
  EXPECT_TRUE(s1->BigFont->IsBigFont());
  EXPECT_GE(s1->BigFontIndex, 0);
  EXPECT_EQ(list.Fonts()[static_cast<std::size_t>(s1->FontIndex)].get(), s1->Font);
  EXPECT_DOUBLE_EQ(s1->Value1, 2.5);
  EXPECT_EQ(list.FindTextStyle("standard"), s1);

  list.Substitutions().push_back("ROMANS.SHX=simplex.shx");
  TsgTextStyle* s2 = list.AddTextStyle("Sub", "Romans.shx");
  ASSERT_NE(s2->Font, nullptr);
  EXPECT_DOUBLE_EQ(s2->Font->Above(), 13);

  TsgTextStyle* s3 = list.AddTextStyle("Gone", "gone");
  EXPECT_FALSE(s3->Found);
  ASSERT_NE(s3->Font, nullptr);
  EXPECT_DOUBLE_EQ(s3->Font->Above(), 13);
  TsgTextStyle* s4 = list.AddTextStyle("Gone2", "C:\\fonts\\GONE.SHX", "nobig");
  EXPECT_EQ(s4->BigFont, nullptr);
  EXPECT_EQ(s4->BigFontIndex, -1);
  // Missing fonts and big fonts are remembered once each.
  EXPECT_EQ(list.MissingFonts(), (std::vector<std::string>{"GONE.SHX", "NOBIG.SHX"}));

  TsgTextStyle* s5 = list.AddTextStyle("Win", "D:\\acad\\fonts\\romans");
  EXPECT_TRUE(s5->Found);
  EXPECT_DOUBLE_EQ(s5->Font->Above(), 11);
}

TEST_F(ShxSearch, ShapeLibrariesByFontNameAndShapeName) {
  TsgSHXFontList list(path_, "simplex.shx");
  // A style without a name stands for a shape file.
  TsgTextStyle* shapes = list.AddTextStyle("", "ltypeshp.shx");
  ASSERT_NE(shapes->Font, nullptr);
  EXPECT_TRUE(shapes->Font->IsShapeFile());
  EXPECT_EQ(list.ShapeLibrary("LTYPESHP"), shapes->Font);
  EXPECT_EQ(list.ShapeLibrary("ltypeshp.SHX"), shapes->Font);
  TsgSHXFont* font = nullptr;
  std::uint16_t number = 0;
  ASSERT_TRUE(list.FindShape("zig", font, number));
  EXPECT_EQ(font, shapes->Font);
  EXPECT_EQ(number, 131);
  EXPECT_FALSE(list.FindShape("dot", font, number));
  // A library no style named is still found on the search path.
  TsgSHXFont* other = list.ShapeLibrary("other");
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(list.FindShape("DOT", font, number));
  EXPECT_EQ(number, 140);
  EXPECT_EQ(list.ShapeLibrary("nolib"), nullptr);
  TsgSHXPenPoints pts;
  EXPECT_TRUE(TsgSHXFontList::ShapePoints(other, std::uint16_t{140}, pts));
  EXPECT_FALSE(TsgSHXFontList::ShapePoints(other, std::uint16_t{141}, pts));
}

TEST_F(ShxSearch, FileLookupHelpers) {
  EXPECT_EQ(FindFileInFolder(d1_, "romans.SHX"), d1_ + "/RoMaNs.ShX");
  EXPECT_EQ(FindFileInFolder(d1_ + "/", "ROMANS.SHX"), d1_ + "/RoMaNs.ShX");
  EXPECT_EQ(FindFileInFolder(d1_, "nothing.shx"), "");
  EXPECT_EQ(ResolveFilePath(d1_ + "\\ROMANS.shx"), d1_ + "/RoMaNs.ShX");
  EXPECT_EQ(ResolveFilePath("Z:\\nowhere\\x.shx"), "");
  EXPECT_EQ(ToUnixPath("C:\\a\\b.shx"), "C:/a/b.shx");
  EXPECT_EQ(FileNamePart("C:\\a\\b.shx"), "b.shx");
  EXPECT_EQ(FileNamePart("C:b.shx"), "b.shx");
  EXPECT_TRUE(HasExtension("romans.shx"));
  EXPECT_FALSE(HasExtension("romans"));
  EXPECT_FALSE(HasExtension("fonts.d/romans"));
  // A file that failed to load stays missing.
  MarkFileMissing(d1_ + "/RoMaNs.ShX");
  EXPECT_EQ(FindFileInFolder(d1_, "romans.shx"), "");
}

TEST_F(ShxSearch, EnvironmentFontPath) {
  const char* old = std::getenv(kFontPathVariable);
  std::string saved = old ? old : "";
  ::setenv(kFontPathVariable, (d2_ + ":/no/such/dir;" + d1_ + "/").c_str(), 1);
  std::vector<std::string> folders = SystemFontFolders();
  ASSERT_GE(folders.size(), 2u);
  EXPECT_EQ(folders[0], d2_);
  EXPECT_EQ(folders[1], d1_);
  for (const auto& f : folders) EXPECT_NE(f, "/no/such/dir");
  std::string joined = DefaultFontSearchPath();
  EXPECT_EQ(joined.rfind(d2_ + ";" + d1_ + ";", 0), 0u);
  if (old) {
    ::setenv(kFontPathVariable, saved.c_str(), 1);
  } else {
    ::unsetenv(kFontPathVariable);
  }
}

#ifdef PLOTWRIGHT_SIMPLEX_SHX
TEST(ShxSimplex, BuiltFontLoadsAndLaysOutText) {
  ClearFileCaches();
  TsgSHXFont font(PLOTWRIGHT_SIMPLEX_SHX);
  ASSERT_TRUE(font.Load()) << "the build writes " << PLOTWRIGHT_SIMPLEX_SHX;
  EXPECT_EQ(font.Kind(), shxShapes);
  EXPECT_DOUBLE_EQ(font.Above(), 21);
  EXPECT_DOUBLE_EQ(font.Below(), 7);
  for (std::uint32_t c = 32; c <= 126; ++c) {
    SCOPED_TRACE(c);
    const TsgSHXGlyph* g = font.Glyph(c, false);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->AdvanceX, 0);
    EXPECT_DOUBLE_EQ(g->AdvanceY, 0);
    EXPECT_DOUBLE_EQ(g->ScaleFactor, 1);
  }
  for (std::uint32_t c : {0xB0u, 0xB1u, 0xD7u, 0xD8u, 0xF7u, 0xF8u, 0xC0u, 0xC7u, 0xE9u, 0xFFu}) {
    EXPECT_NE(font.Glyph(c, false), nullptr) << c;
  }
  // Accents sit above the letters they belong to, cedillas below.
  EXPECT_DOUBLE_EQ(font.Glyph(0xE9, false)->AdvanceX, font.Glyph('e', false)->AdvanceX);
  EXPECT_GT(font.Glyph(0xE9, false)->MaxY, 16);
  EXPECT_GT(font.Glyph(0xC9, false)->MaxY, 23);
  EXPECT_LT(font.Glyph(0xC7, false)->MinY, -3);
  // Capitals are `above` high and sit on the baseline.
  const TsgSHXGlyph* h = font.Glyph('H', false);
  EXPECT_DOUBLE_EQ(h->MinY, 0);
  EXPECT_DOUBLE_EQ(h->MaxY, 21);
  EXPECT_DOUBLE_EQ(font.Glyph('g', false)->MinY, -7);
  // The degree sign is a circle under the cap line.
  const TsgSHXGlyph* deg = font.Glyph(0xB0, false);
  EXPECT_NEAR(deg->MaxY, 21, 1e-9);
  EXPECT_NEAR(deg->MaxX - deg->MinX, 8, 1e-9);

  TsgSHXPenPoints pts;
  TsgSHXTextEnd end =
      TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("Hello 123"), false, 0, pts);
  // Roughly two-thirds of the height per character.
  EXPECT_GT(end.X, 9 * 0.5 * 21);
  EXPECT_LT(end.X, 9 * 1.0 * 21);
  TsgSHXTextMetrics m =
      TsgSHXFontList::MeasureText(&font, nullptr, std::string_view("Hello 123"), false, 0);
  EXPECT_DOUBLE_EQ(m.AdvanceX, end.X);
  EXPECT_NEAR(m.MaxY, 21, 1e-9);
  EXPECT_GE(m.MinY, -0.5);
  EXPECT_GT(m.MinX, 0);
  EXPECT_LT(m.MaxX, end.X);
  // The diameter sign draws the slashed O, not "?".
  TsgSHXPenPoints a, b;
  TsgSHXFontList::TextPoints(&font, nullptr, std::u16string_view(u"\u2205"), false, 0, a);
  TsgSHXFontList::TextPoints(&font, nullptr, std::string_view("\xD8"), false, 0, b);
  EXPECT_EQ(a, b);
}

TEST(ShxSimplex, DefaultFontFoundBesideTheProgram) {
  // The build copies simplex.shx into fonts/ beside this test program.
  ClearFileCaches();
  TsgSHXFontList list("", "simplex.shx");
  if (list.DefaultFontPath().empty()) GTEST_SKIP() << "no fonts/ folder beside the test program";
  TsgSHXFont* font = list.FindFont("romans");
  ASSERT_NE(font, nullptr);
  EXPECT_DOUBLE_EQ(font->Above(), 21);
}
#endif

}  // namespace
}  // namespace plotwright
