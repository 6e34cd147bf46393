// Face names, font files and installed-face kinds, through fontconfig.
#include <gtest/gtest.h>

#include <string>

#include "kernel/font_table.h"
#include "kernel/mv_font.h"

namespace plotwright {
namespace {

// Checks how font names travel between drawings, files and installed faces. The first tests are
// plain text rules that need no fonts: a file name gives a type, a face name splits into family
// and style bits. The next ones ask the shared table TsgTableFonts for real faces, so they skip
// when this function finds no exact match for Liberation Sans. The last two build TmvFont and
// TmvExtFont objects and look at the logical font that comes out of their settings.
bool LiberationInstalled() {
  return TsgTableFonts::Instance().LocateFace("Liberation Sans", 0).Exact;
}

TEST(TrueTypeFontTable, FileTypesByExtension) {
  const struct {
    const char* name;
    TsgFontFileType type;
  } cases[] = {{"arial.ttf", fftTTF},       {"SIMSUN.TTC", fftTTC}, {"C:\\w\\modern.fon", fftFON},
               {"romans.SHX", fftSHX},      {"font.otf", fftOther}, {"noextension", fftOther},
               {"dir.ttf/readme", fftOther}};
  // Extensions match in either case, and only the last path component counts: "dir.ttf/readme" has
  // its dot in the folder name, so it is fftOther.
  for (const auto& c : cases) EXPECT_EQ(FontFileTypeByName(c.name), c.type) << c.name;
}

// Only trailing style words turn into bits. "Arial Black" stays whole because Black is part of the
// family here, and a name that is nothing but "Bold" remains a face name instead of becoming
// empty.
TEST(TrueTypeFontTable, StyleSuffixesSplitOff) {
  const struct {
    const char* name;
    const char* face;
    TsgFaceStyle style;
  } cases[] = {{"Arial", "Arial", 0},
               {"Arial Bold", "Arial", kFaceBold},
               {"Arial Bold Italic", "Arial", kFaceBold | kFaceItalic},
               {"Times New Roman Italic", "Times New Roman", kFaceItalic},
               {"Arial Black", "Arial Black", 0},
               {"  Arial (TrueType) ", "Arial", 0},
               {"Bold", "Bold", 0}};
  for (const auto& c : cases) {
    // Starts from zero for each name, so bits from the case before cannot make a later one pass.
    TsgFaceStyle style = 0;
    EXPECT_EQ(SplitFaceStyle(c.name, style), c.face) << c.name;
    EXPECT_EQ(style, c.style) << c.name;
  }
}

TEST(TrueTypeFontTable, DrawingFileNamesResolveToFaces) {
  if (!LiberationInstalled()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  const struct {
    const char* file;
    const char* face;
  } cases[] = {
      {"arial.ttf", "Arial"},
      {"C:\\WINDOWS\\FONTS\\ARIALBD.TTF", "Arial Bold"},
      {"simsun.ttc", "SimSun"},
      {"times.ttf", "Times New Roman"},
      {"Arial_Cyr.ttf", "Arial"},                           // an unknown variant of a known family
      {"LiberationSans-Bold.ttf", "Liberation Sans Bold"},  // installed file, any folder
      {"/somewhere/else/liberationserif-regular.TTF", "Liberation Serif"},
      {"liberationmono.ttf", "Liberation Mono"},  // the stem names an installed family
      {"nosuchfont.ttf", ""},
      {"arial.shx", ""},  // a shape font, whatever its name
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FaceByFileName(c.file), c.face) << c.file;
}

TEST(TrueTypeFontTable, ArialResolvesToAMetricCompatibleFace) {
  if (!LiberationInstalled()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  const TsgFaceLocation arial = TsgTableFonts::Instance().LocateFace("Arial", 0);
  // Exact does not mean equal names: the family found is Liberation Sans, yet it counts as a true
  // match for Arial.
  EXPECT_TRUE(arial.Exact);
  EXPECT_EQ(arial.Family, "Liberation Sans");
  const TsgFaceLocation bold = TsgTableFonts::Instance().LocateFace("Arial", kFaceBold);
  EXPECT_NE(bold.Path, arial.Path);
  EXPECT_EQ(TsgTableFonts::Instance().LocateFace("Times New Roman", 0).Family, "Liberation Serif");
  // The style is in the name while the style argument is 0; the suffix must be split off before
  // the family can be matched.
  EXPECT_EQ(TsgTableFonts::Instance().LocateFace("Courier New Bold", 0).Family, "Liberation Mono");

  EXPECT_EQ(InstalledFaceKind("Arial"), 1);
  EXPECT_EQ(InstalledFaceKind("Liberation Sans"), 1);
  EXPECT_EQ(InstalledFaceKind("liberation sans bold"), 1);
  EXPECT_EQ(InstalledFaceKind("No Such Face Anywhere"), -1);
  EXPECT_EQ(InstalledFaceKind(""), -1);
  // An unknown face still finds something to draw with, but not as itself.
  const TsgFaceLocation unknown = TsgTableFonts::Instance().LocateFace("No Such Face Anywhere", 0);
  EXPECT_FALSE(unknown.Exact);
  EXPECT_FALSE(unknown.Path.empty());

  EXPECT_EQ(FileByFaceName("Liberation Sans"), "LiberationSans-Regular.ttf");
  EXPECT_EQ(FileByFaceName("Arial Bold"), "LiberationSans-Bold.ttf");
  EXPECT_EQ(TypeByFaceName("Arial"), fftTTF);
  EXPECT_EQ(FileByFaceName("No Such Face Anywhere"), "");
}

TEST(TrueTypeFontTable, TableListsInstalledFacesWithStyles) {
  if (!LiberationInstalled()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  TsgTableFonts& table = TsgTableFonts::Instance();
  bool boldItalic = false;
  // The table holds whatever the machine has installed, so general rules are checked on every
  // entry and exact values on one known file.
  for (int i = 0; i < table.Count(); ++i) {
    const TsgFontEntry e = table.Entry(i);
    EXPECT_FALSE(e.Face.empty());
    EXPECT_EQ(e.FileName.find('/'), std::string::npos);
    if (e.FileName == "LiberationSans-BoldItalic.ttf") {
      boldItalic = true;
      EXPECT_EQ(e.Face, "Liberation Sans Bold Italic");
      EXPECT_EQ(e.Type, fftTTF);
    }
  }
  EXPECT_TRUE(boldItalic);
  // Indexes just outside 0 to Count() - 1 give an empty entry rather than an error.
  EXPECT_TRUE(table.Entry(-1).Face.empty());
  EXPECT_TRUE(table.Entry(table.Count()).Face.empty());
}

TEST(TrueTypeFontTable, FallbackFaceCoversTheCharacter) {
  if (!LiberationInstalled()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  TsgTableFonts& table = TsgTableFonts::Instance();
  EXPECT_FALSE(table.LocateFallback(U'A', 0).Path.empty());
  const TsgFaceLocation cjk = table.LocateFallback(0x6587, 0);
  EXPECT_FALSE(cjk.Path.empty()) << "no font covers CJK: install fonts-wqy-microhei";
  // A code point no font has.
  EXPECT_TRUE(table.LocateFallback(0x10FFFD, 0).Path.empty());
}

TEST(TmvFonts, EscapementRules) {
  TmvExtFont font;
  font.SetEscapement(-900);
  EXPECT_EQ(font.Escapement(), -900);
  EXPECT_EQ(font.Orientation(), -900) << "set along while both were equal";
  // Angles are in tenths of a degree. The font keeps the sign it was given, while the logical font
  // uses the range from 0 up to 3600: -900 + 3600 = 2700.
  EXPECT_EQ(font.LogicalFont().Escapement, 2700);
  EXPECT_EQ(font.LogicalFont().Orientation, 2700);

  // From here orientation (100) and escapement (-900) differ, which stops later escapement changes
  // from carrying orientation along.
  font.SetOrientation(100);
  font.SetEscapement(4500);  // reduced modulo 3600; orientation differs, stays
  EXPECT_EQ(font.Escapement(), 900);
  EXPECT_EQ(font.Orientation(), 100);
  // The remainder keeps its sign: -7300 is two full turns of -3600 and -100 left over, which the
  // logical font shows as 3500.
  font.SetEscapement(-7300);
  EXPECT_EQ(font.Escapement(), -100);
  EXPECT_EQ(font.LogicalFont().Escapement, 3500);
}

TEST(TmvFonts, LogicalFontFromStyles) {
  TmvFont font;
  font.SetName("A face name that is far longer than thirty characters");
  font.SetHeight(-24);
  font.SetCharset(204);
  font.SetStyle({fmBold, fmItalic, fmUpward});
  TsgLogFont lf = font.LogicalFont();
  EXPECT_EQ(lf.Height, -24);
  EXPECT_EQ(lf.Weight, 700);
  EXPECT_TRUE(lf.Italic);
  EXPECT_FALSE(lf.Underline);
  EXPECT_EQ(lf.Escapement, 900);
  EXPECT_EQ(lf.Orientation, 900);
  EXPECT_EQ(lf.CharSet, 204);
  // The logical font carries at most 30 characters of the name.
  EXPECT_EQ(lf.FaceName.size(), 30u);
  EXPECT_EQ(lf.Width, 0);

  // Adding downward to upward keeps the new direction.
  font.SetStyle({fmUpward, fmDownward});
  EXPECT_EQ(font.Style(), TmvFontStyles({fmDownward}));
  EXPECT_EQ(font.LogicalFont().Escapement, 2700);
  // Both at once with neither before: both dropped.
  font.SetStyle({});
  // The outcome depends on the style held before the call, so the direction left by the previous
  // step has to be cleared first.
  font.SetStyle({fmUpward, fmDownward, fmUnderline});
  EXPECT_EQ(font.Style(), TmvFontStyles({fmUnderline}));
  EXPECT_EQ(font.LogicalFont().Escapement, 0);
  EXPECT_EQ(font.LogicalFont().Weight, 400);

  font.SetStyle({fmCondensed});
  font.SetAverageWidthRatio(0.45);
  // Ratio and height are set after the condensed style, so the width must follow their current
  // values and not those at the time of SetStyle.
  font.SetHeight(30);
  EXPECT_EQ(font.LogicalFont().Width, 9);  // two thirds of 0.45 * 30

  TmvExtFont ext;
  ext.SetName("A face name that is far longer than thirty characters");
  // Here the limit already shows in Name(), before any logical font is made.
  EXPECT_EQ(ext.Name().size(), TmvExtFont::kMaxNameLength);
  ext.SetStyle({fmCondensed, fmBold});
  ext.SetAverageWidthRatio(0.5);
  ext.SetHeight(30);
  // Two thirds of 0.5 * 30 = 15 is 10; the bold style adds nothing to the width.
  EXPECT_EQ(ext.LogicalFont().Width, 10);
  ext.SetWidth(7);  // an explicit width cancels condensing
  ext.SetWeight(300);
  EXPECT_EQ(ext.LogicalFont().Width, 7);
  // The explicit weight wins over the 700 that fmBold would give.
  EXPECT_EQ(ext.LogicalFont().Weight, 300);
}

}  // namespace
}  // namespace plotwright
