// Glyph cache, layout and direct drawing of TrueType text, against the fonts
// installed by scripts/install-deps.sh (Liberation, DejaVu, WenQuanYi).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kernel/face_metrics.h"
#include "kernel/font_table.h"
#include "kernel/geometry.h"
#include "kernel/glyph_adapter.h"
#include "kernel/text_glyphs.h"

namespace plotwright {
namespace {

// Checks the path from a face name to drawn text. GlyphFont hands out one shared glyph set per
// face and style, PrepareGlyphs or a layout call fills it with outlines, and Glyph() then looks
// them up. TextOutlines and TextBox lay a string out under a matrix, and DrawTextOutlines sends it
// to the current adapter and its device context. The glyph sets, the font table and the current
// adapter outlive a single test, so tests that change the table or the adapter put them back. Most
// expectations compare two results or follow from the font file, and tests skip when a font they
// need is absent.
constexpr const char* kSans = "Liberation Sans";

bool HasFamily(const char* family) {
  const TsgFaceLocation location = TsgTableFonts::Instance().LocateFace(family, 0);
  return location.Exact && !location.Path.empty();
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would run on.
#define REQUIRE_FAMILY(family)                                                                     \
  if (!HasFamily(family)) {                                                                        \
    GTEST_SKIP() << "font family \"" << family << "\" is not installed (scripts/install-deps.sh)"; \
  }

// Outlines have y pointing up, so top minus bottom is positive for a box with content.
double Height(const TFRect& box) { return box.Top() - box.Bottom(); }

TEST(TrueTypeGlyphs, SpaceHasNoContoursButAdvancesThePen) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  // Glyph() is a lookup in what has been extracted so far and can return null, so the characters
  // are prepared before they are asked for.
  PrepareGlyphs(font, std::string_view(" "));
  const TsgGlyph* space = font.Glyph(U' ');
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->ContourCount(), 0u);
  EXPECT_GT(space->Advance(), 0.0f);

  TsgPolylines joined, spaced;
  const int n1 = TextOutlines(font, std::string_view("ii"), IdentityMatrix, 0, 0.0, joined);
  const int n2 = TextOutlines(font, std::string_view("i i"), IdentityMatrix, 0, 0.0, spaced);
  // The return value counts contours, and a space adds none, so both strings must give the same
  // number.
  ASSERT_EQ(n1, n2);
  // The second "i" moved right by exactly the space's advance.
  const std::size_t second = joined.Count() / 2;
  // The letter i has two contours, stem and dot. With four in all, index 2 is the first contour of
  // the second letter in both layouts.
  const TFPoint a = joined.Polyline(second)[0];
  const TFPoint b = spaced.Polyline(second)[0];
  EXPECT_NEAR(b.x - a.x, space->Advance(), 1e-3);
  EXPECT_DOUBLE_EQ(b.y, a.y);
}

TEST(TrueTypeGlyphs, ContoursAreClosedAndInFontUnits) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  PrepareGlyphs(font, std::u16string_view(u"OB"));
  for (char32_t code : {U'O', U'B'}) {
    const TsgGlyph* glyph = font.Glyph(code);
    ASSERT_NE(glyph, nullptr);
    ASSERT_GE(glyph->ContourCount(), 2u) << "outer and inner contour";
    std::size_t at = 0;
    // All contours of a glyph lie one after another in Points(), and Counts() gives their lengths.
    // The running index turns a length into a start position: with counts 5 and 4 the contours
    // start at 0 and 5.
    for (std::int32_t count : glyph->Counts()) {
      const TsgGlyphPoint first = glyph->Points()[at];
      const TsgGlyphPoint last = glyph->Points()[at + static_cast<std::size_t>(count) - 1];
      // The closing point is stored as a repeat of the first one and is included in the count.
      EXPECT_EQ(first.X, last.X);
      EXPECT_EQ(first.Y, last.Y);
      at += static_cast<std::size_t>(count);
    }
    // The counts must use up the point array exactly, with no points left over that belong to no
    // contour.
    EXPECT_EQ(at, glyph->Points().size());
    // A capital at a 5472-unit cell is thousands of units tall, y up.
    EXPECT_GT(glyph->Top(), 2000.0f);
    // Not exactly zero, since a round letter such as O dips a little below the baseline. The
    // margin of 150 is under 3% of the 5472-unit cell.
    EXPECT_NEAR(glyph->Bottom(), 0.0f, 150.0f);
    // Curves are flattened finely: the round "O" has many points.
    if (code == U'O') {
      EXPECT_GT(glyph->Points().size(), 40u);
    }
  }
}

TEST(TrueTypeGlyphs, UnderlineAndStrikeOutSpanTheString) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  TsgPolylines plain, lined;
  const int n = TextOutlines(font, std::string_view("Hy x"), IdentityMatrix, 0, 0.0, plain);
  const int u =
      TextOutlines(font, std::string_view("Hy x"), IdentityMatrix, kTextUnderline, 0.0, lined);
  // The underline is an ordinary extra polyline, counted in the result and placed after the
  // contours of the letters.
  ASSERT_EQ(u, n + 1);
  const auto line = lined.Polyline(lined.Count() - 1);
  ASSERT_EQ(line.size(), 2u);
  const TsgGlyph* y = font.Glyph(U'y');
  // Q does not occur in the text, but the strike-out position is derived from its top, so the set
  // must hold it once a line has been drawn.
  const TsgGlyph* q = font.Glyph(U'Q');
  ASSERT_NE(y, nullptr);
  ASSERT_NE(q, nullptr);
  double advance = 0.0;
  // The space has no contours, yet its advance belongs to the length of the line.
  for (char32_t c : {U'H', U'y', U' ', U'x'}) advance += font.Glyph(c)->Advance();
  EXPECT_DOUBLE_EQ(line[0].x, 0.0);
  EXPECT_NEAR(line[1].x, advance, 1e-2);
  // The level comes from the descender of y in the same face and not from the letters of the
  // string, so underlines of different strings line up.
  EXPECT_FLOAT_EQ(static_cast<float>(line[0].y), y->Bottom());
  EXPECT_FLOAT_EQ(static_cast<float>(line[1].y), y->Bottom());
  EXPECT_LT(y->Bottom(), -500.0f) << "the descender of y is below the baseline";

  TsgPolylines both;
  ASSERT_EQ(TextOutlines(font, std::string_view("Hy x"), IdentityMatrix,
                         kTextUnderline | kTextStrikeOut, 0.0, both),
            n + 2);
  // With both flags set the strike-out is the last polyline, after the underline. It runs halfway
  // between the top of Q and the bottom of y.
  const auto strike = both.Polyline(both.Count() - 1);
  EXPECT_NEAR(strike[0].y, (q->Top() + y->Bottom()) / 2.0, 1e-3);
}

TEST(TrueTypeGlyphs, HeightScaleMakesTheReferenceCapitalTheTextHeight) {
  // Liberation Sans and DejaVu Sans are PANOSE Latin text fonts with an x-height
  // class other than 1: "W" is their reference character.
  for (const char* family : {"Liberation Sans", "Liberation Serif", "DejaVu Sans"}) {
    // Moves on to the next family instead of skipping, so one missing font does not cancel the
    // check of the others.
    if (!HasFamily(family)) continue;
    SCOPED_TRACE(family);
    TsgTextGlyph& font = *GlyphFont(family, 0);
    ASSERT_GT(font.HeightScale(), 0.0);
    // UnitsScale(10.0) gives the factor from glyph units to a text height of 10. It rests on
    // HeightScale, so that the capital, and not the whole cell, comes out 10 high.
    const TFMatrix m = ScaleMatrix(font.UnitsScale(10.0));
    const TsgTextBoxInfo w = TextBox(font, std::string_view("W"), m);
    EXPECT_NEAR(Height(w.Box), 10.0, 1e-3);
    // Ascent and descent are reported under the same matrix.
    EXPECT_GT(w.Ascent, 9.0);
    // Descent is a positive distance below the baseline, not a negative coordinate.
    EXPECT_GT(w.Descent, 1.0);
    EXPECT_LT(w.Descent, w.Ascent);
  }
}

// A face drawn by its metric-compatible stand-in keeps the named face's
// size: "Arial" text of height 10 has the capital height Arial gives it, so
// the stand-in's own capital ("W" of Liberation Sans, 1409 of 2048 units
// against Arial's 1467) comes out smaller by their ratio.
TEST(TrueTypeGlyphs, StandInFacesAreScaledByTheNamedFacesCapitals) {
  struct Case {
    const char* named;
    const char* standIn;
    // Both values are in the named face's own font units: its capital height, and the cell height
    // that is mapped to kGlyphFontHeight.
    double namedCap, cell;
  } cases[] = {{"Arial", "Liberation Sans", 1467, 2288},
               {"Times New Roman", "Liberation Serif", 1356, 2268},
               {"Courier New", "Liberation Mono", 1170, 2320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const TsgFaceLocation at = TsgTableFonts::Instance().LocateFace(c.named, 0);
    if (!HasFamily(c.standIn) || !at.Exact || NamedFaceMetrics(at.Family) != nullptr) continue;
    TsgTextGlyph& named = *GlyphFont(c.named, 0);
    TsgTextGlyph& own = *GlyphFont(c.standIn, 0);
    // The glyph height cancels out, leaving cell / namedCap. For Arial that is 2288 / 1467, about
    // 1.5596.
    EXPECT_NEAR(named.HeightScale(), kGlyphFontHeight / (c.namedCap * kGlyphFontHeight / c.cell),
                1e-9);
    // Its own face name keeps its own measure.
    const TsgTextBoxInfo w = TextBox(own, std::string_view("W"), ScaleMatrix(own.UnitsScale(10.0)));
    EXPECT_NEAR(Height(w.Box), 10.0, 1e-3);
  }
  // Null is the normal answer for a face without recorded metrics; such a face is measured by its
  // own glyphs.
  EXPECT_EQ(NamedFaceMetrics("DejaVu Sans"), nullptr);
  ASSERT_NE(NamedFaceMetrics("arial bold"), nullptr) << "any case, style suffixes allowed";
  EXPECT_EQ(NamedFaceMetrics("arial bold")->CapHeight, 1467.0);
}

// Advances and outline heights against FreeType read independently.
TEST(TrueTypeGlyphs, AdvancesMatchTheFontFile) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  // The index picks the face inside a collection file, so FreeType opens the same face the glyph
  // set was read from.
  ASSERT_EQ(FT_New_Face(library, font.Location().Path.c_str(), font.Location().Index, &face), 0);
  // The table belongs to the face: it is not freed here and must not be used after FT_Done_Face.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  ASSERT_NE(os2, nullptr);
  // The cell is the sum of the Windows ascent and descent, and it is stretched to 5472 units.
  // Every font unit is therefore multiplied by 5472 / (ascent + descent).
  const double scale = 5472.0 / (os2->usWinAscent + os2->usWinDescent);
  const std::u16string text = u"AWi m.";
  PrepareGlyphs(font, text);
  double total = 0.0;
  for (char16_t c : text) {
    // FT_LOAD_NO_SCALE returns metrics in font units, free of pixel size and hinting, so one
    // factor is enough to compare them.
    ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_SCALE), 0);
    const double expected = face->glyph->metrics.horiAdvance * scale;
    EXPECT_NEAR(font.Glyph(c)->Advance(), expected, 1e-2) << static_cast<int>(c);
    total += expected;
  }
  // The string's advance is the plain sum of the single advances. The tolerance is wider because
  // small rounding differences add up over six characters.
  EXPECT_NEAR(TextBox(font, text, IdentityMatrix).Advance, total, 0.1);
  // The reference capital's black box gives the height scale.
  ASSERT_EQ(FT_Load_Char(face, 'W', FT_LOAD_NO_SCALE), 0);
  FT_BBox box;
  // Computes the exact extent of the curves. A box around the control points could be larger than
  // the outline itself.
  FT_Outline_Get_BBox(&face->glyph->outline, &box);
  // The same relation the glyph set uses: cell height divided by the height of W, both in glyph
  // units.
  EXPECT_NEAR(font.HeightScale(), 5472.0 / ((box.yMax - box.yMin) * scale), 1e-9);
  // The face goes first, because closing the library also discards the faces that are still open
  // in it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(TrueTypeGlyphs, FaceAndStyleRequestedTwiceAreExtractedOnce) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph* first = GlyphFont(kSans, kFaceItalic);
  // Taken after the first request, so the requests below must find the existing set; any new set
  // would raise the count.
  const int count = TsgContainerOfTextGlyphs::Instance().Count();
  TsgTextGlyph* again = GlyphFont("liberation sans", kFaceItalic);
  // Pointer equality shows that case does not matter in the lookup and that both requests share
  // one object.
  EXPECT_EQ(first, again);
  EXPECT_EQ(TsgContainerOfTextGlyphs::Instance().Count(), count);
  EXPECT_EQ(GlyphFont("Liberation Sans Italic", 0), first) << "style given in the name";
  EXPECT_GE(FindGlyphFont(kSans, kFaceItalic), 0);
  // A face that has no glyph set is reported as -1, where a cached one gives its index.
  EXPECT_EQ(FindGlyphFont("No Such Cached Face", 0), -1);

  PrepareGlyphs(*first, std::string_view("abcabc"));
  const std::size_t extracted = first->ExtractedCount();
  PrepareGlyphs(*first, std::string_view("cab"));
  TsgPolylines out;
  TextOutlines(*first, std::u16string_view(u"abc"), IdentityMatrix, 0, 0.0, out);
  // The order of letters and the kind of string, bytes or UTF-16, make no difference: a, b and c
  // are already there, so nothing more is extracted.
  EXPECT_EQ(first->ExtractedCount(), extracted);
  // Different styles are different glyph sets.
  EXPECT_NE(GlyphFont(kSans, kFaceBold), first);
}

TEST(TrueTypeGlyphs, BoldAndItalicPickTheStyledFace) {
  REQUIRE_FAMILY(kSans);
  const std::string regular = GlyphFont(kSans, 0)->Location().Path;
  const std::string bold = GlyphFont(kSans, kFaceBold)->Location().Path;
  const std::string both = GlyphFont(kSans, kFaceBold | kFaceItalic)->Location().Path;
  EXPECT_NE(regular, bold);
  EXPECT_NE(bold, both);
  EXPECT_NE(bold.find("Bold"), std::string::npos) << bold;
  // Bold strokes are wider: the same letter advances further.
  PrepareGlyphs(*GlyphFont(kSans, kFaceBold), std::string_view("n"));
  // Both sets need their own n, because glyphs extracted for one style are not visible in another.
  // The comparison below dereferences both lookups.
  PrepareGlyphs(*GlyphFont(kSans, 0), std::string_view("n"));
  EXPECT_GT(GlyphFont(kSans, kFaceBold)->Glyph(U'n')->Advance(),
            GlyphFont(kSans, 0)->Glyph(U'n')->Advance());
}

TEST(TrueTypeGlyphs, MissingCharacterIsReportedAndDrawnFromAFallbackFace) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  EXPECT_TRUE(GlyphExists(font, U'A'));
  EXPECT_TRUE(GlyphExists(font, 0x416));    // Cyrillic Zhe: Liberation has it
  EXPECT_FALSE(GlyphExists(font, 0x4E2D));  // CJK: Liberation has none
  // GlyphExists answers for the face itself. It stays false for a character that can be drawn from
  // another face, as the next step shows.
  EXPECT_FALSE(GlyphExists(font, 0x2207)) << "nabla is missing from Liberation Sans";

  TsgPolylines out;
  ASSERT_GT(TextOutlines(font, std::u16string_view(u"\u2207"), IdentityMatrix, 0, 0.0, out), 0);
  const TsgGlyph* nabla = font.Glyph(0x2207);
  ASSERT_NE(nabla, nullptr);
  // The borrowed outline is stored in this font's own set and marked, so later lookups need not
  // search for a fallback again.
  EXPECT_TRUE(nabla->FromFallback());
  EXPECT_GT(nabla->Advance(), 0.0f);
  PrepareGlyphs(font, std::string_view("A"));
  ASSERT_NE(font.Glyph(U'A'), nullptr);
  // The fallback is chosen per character: having borrowed one glyph does not turn the rest of the
  // face over to the other font.
  EXPECT_FALSE(font.Glyph(U'A')->FromFallback());
}

TEST(TrueTypeGlyphs, CyrillicAndChineseProduceContours) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  TsgPolylines cyrillic;
  // Six letters with at least one contour each.
  EXPECT_GE(TextOutlines(font, std::u16string_view(u"Привет"), IdentityMatrix, 0, 0.0, cyrillic),
            6);
  // The same word as bytes of the Cyrillic code page (character set 204).
  TsgTextGlyph& russian = *GlyphFont("Liberation Serif", 0, 204);
  TsgPolylines wide, bytes;
  const int fromWide =
      TextOutlines(russian, std::u16string_view(u"Привет"), IdentityMatrix, 0, 0.0, wide);
  const int fromBytes = TextOutlines(russian, std::string_view("\xCF\xF0\xE8\xE2\xE5\xF2"),
                                     IdentityMatrix, 0, 0.0, bytes);
  EXPECT_EQ(fromWide, fromBytes);
  // Exact equality is right here: once the bytes are turned into characters, both calls go through
  // the same glyphs and the same arithmetic.
  EXPECT_EQ(wide.Points, bytes.Points);

  TsgPolylines chinese;
  const int n = TextOutlines(font, std::u16string_view(u"中文"), IdentityMatrix, 0, 0.0, chinese);
  // Looked up after the layout call, which is what brings the glyphs into the set. The glyph must
  // be borrowed, since the face has no ideographs of its own.
  if (font.Glyph(0x4E2D) != nullptr && font.Glyph(0x4E2D)->ContourCount() > 0 &&
      font.Glyph(0x4E2D)->FromFallback()) {
    EXPECT_GE(n, 4);
    const TsgTextBoxInfo box = TextBox(font, std::u16string_view(u"中文"), IdentityMatrix);
    EXPECT_GT(box.Box.Right() - box.Box.Left(), 5000.0) << "two ideographs side by side";
  } else {
    // Records a failure without leaving the test, so the surrogate check below still runs.
    ADD_FAILURE() << "no installed font covers CJK (fonts-wqy-microhei, scripts/install-deps.sh)";
  }
  // A code point beyond the basic plane, written as a surrogate pair, is one
  // character: no installed font has it, so the default glyph stands in.
  TsgPolylines astral;
  TextOutlines(font, std::u16string_view(u"\U0001D11E"), IdentityMatrix, 0, 0.0, astral);
  EXPECT_NE(font.Glyph(0x1D11E), nullptr);
  // U+1D11E is written as the pair D834 DD1E. A glyph under D834 would mean that the halves had
  // been treated as two characters.
  EXPECT_EQ(font.Glyph(0xD834), nullptr);
}

TEST(TrueTypeGlyphs, ToleranceDropsPointsCloseToTheLastKeptOne) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  TsgPolylines fine, coarse;
  // The tolerance thins points inside contours but must not remove a contour, so the return values
  // agree.
  ASSERT_EQ(TextOutlines(font, std::string_view("O"), IdentityMatrix, 0, 0.0, fine),
            TextOutlines(font, std::string_view("O"), IdentityMatrix, 0, 200.0, coarse));
  EXPECT_LT(coarse.Points.size(), fine.Points.size());
  for (std::size_t i = 0; i < coarse.Count(); ++i) {
    const auto line = coarse.Polyline(i);
    for (std::size_t k = 1; k < line.size(); ++k) {
      // Closeness is judged on each axis, not by distance. A step of (150, 150) is 212 long but
      // would still count as close at a tolerance of 200.
      EXPECT_TRUE(std::fabs(line[k].x - line[k - 1].x) > 200.0 ||
                  std::fabs(line[k].y - line[k - 1].y) > 200.0);
    }
  }
}

// Distance of p from the nearest segment of a polyline.
double DistanceToPolyline(const TFPoint& p, std::span<const TFPoint> line) {
  // Remains infinite for an empty line, so a contour that vanished could not pass as a good match.
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < line.size(); ++k) {
    const TFPoint& a = line[k];
    // The last point is paired with itself. That gives a line of one point a segment of zero
    // length to measure against.
    const TFPoint& b = line[k + 1 < line.size() ? k + 1 : k];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment, held between its ends; a zero length would
    // otherwise divide by zero. For a = (0, 0), b = (10, 0) and p = (13, 4), t is 1.3 and becomes
    // 1, so the distance is hypot(3, 4) = 5.
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
  }
  return best;
}

// Small text is sent with the points its size needs, and no farther from the
// full outline than the tolerance allows (the reduction and the thinning of
// near points each within the tolerance), whatever the matrix does.
TEST(TrueTypeGlyphs, OutputOutlinesAreReducedWithinTheTolerance) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  const std::u16string text = u"Og&8";
  const double tolerance = 0.5;
  const TFMatrix matrices[] = {
      ScaleMatrix(0.01),
      // Stretched, sheared and turned.
      Affine2DMatrix(0.004, 0.011, -0.006, 0.02, 500.0, -70.0),
      ScaleMatrix(1.0),  // large text: nothing to reduce below a font unit
  };
  for (const TFMatrix& m : matrices) {
    TsgPolylines full, reduced;
    const int n = TextOutlines(font, std::u16string_view(text), m, 0, 0.0, full);
    // Reduction works within contours, so the number of polylines is the same as for the full
    // outlines, and the loop below can pair them by index.
    ASSERT_EQ(TextOutlinesForOutput(font, std::u16string_view(text), m, 0, tolerance, reduced), n);
    ASSERT_EQ(reduced.Count(), full.Count());
    // Selects the small sizes, where fewer than a fifth of the points may remain.
    if (m.XAxis.x < 0.5) {
      EXPECT_LT(reduced.Points.size() * 5, full.Points.size());
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < full.Count(); ++i) {
      // However small the text, a contour must keep enough points to be a line.
      ASSERT_GE(reduced.Polyline(i).size(), 2u);
      // Measured from the full outline to the reduced one. The other way round, a curve cut off
      // between two kept points would go unnoticed.
      for (const TFPoint& p : full.Polyline(i))
        worst = std::max(worst, DistanceToPolyline(p, reduced.Polyline(i)));
    }
    // The reduction may add one tolerance. The thinning works per axis, so it may add a diagonal
    // of sqrt(2) tolerances. With 0.5 the limit is about 1.207.
    EXPECT_LE(worst, tolerance * (1.0 + std::sqrt(2.0)));
  }
  // Without a tolerance the outlines are those of TextOutlines.
  TsgPolylines plain, zero;
  TextOutlines(font, std::u16string_view(text), ScaleMatrix(0.01), kTextUnderline, 0.0, plain);
  TextOutlinesForOutput(font, std::u16string_view(text), ScaleMatrix(0.01), kTextUnderline, 0.0,
                        zero);
  EXPECT_EQ(zero.Ends, plain.Ends);
  ASSERT_EQ(zero.Points.size(), plain.Points.size());
  for (std::size_t k = 0; k < plain.Points.size(); ++k) {
    EXPECT_EQ(zero.Points[k].x, plain.Points[k].x);
    EXPECT_EQ(zero.Points[k].y, plain.Points[k].y);
  }
}

TEST(TrueTypeGlyphs, TextBoxFollowsTheMatrix) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  const TsgTextBoxInfo flat = TextBox(font, std::string_view("Wide"), IdentityMatrix);
  const TsgTextBoxInfo turned =
      TextBox(font, std::string_view("Wide"), FMatMul(ScaleMatrix(0.01), ZRotationMatrix(90)));
  // After a quarter turn the width of the text becomes the height of its box, at a hundredth of
  // the size.
  EXPECT_NEAR(turned.Box.Top() - turned.Box.Bottom(), (flat.Box.Right() - flat.Box.Left()) * 0.01,
              1e-6);
  // Ascent is scaled by the matrix but not turned: it is measured along the text's own upright
  // direction, not along the y axis.
  EXPECT_NEAR(turned.Ascent, flat.Ascent * 0.01, 1e-9);
  // Spaces have advances but no points, so there is nothing to put a box around and the box is
  // marked as bad.
  EXPECT_TRUE(IsBadBox(TextBox(font, std::string_view("   "), IdentityMatrix).Box));
}

TEST(TrueTypeGlyphs, UnreadableFontFileLeavesTheTextToTheFallbackFace) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("plotwright-truetype-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "broken.ttf";
  {
    // The inner block closes the stream, so the content is on disk before the font engine opens
    // the file.
    std::ofstream out(path, std::ios::binary);
    out << "\x00\x01\x00\x00 this is not a font file at all" << std::string(300, '\x7f');
  }
  TsgTableFonts::Instance().RegisterFont("Plotwright Broken Face", path.string());
  // The lookup goes by file name, ignoring folder and case, and covers registered files as well as
  // installed ones.
  EXPECT_EQ(FaceByFileName("C:\\fonts\\BROKEN.TTF"), "Plotwright Broken Face");
  TsgTextGlyph& font = *GlyphFont("Plotwright Broken Face", 0);
  TsgPolylines out;
  const int n = TextOutlines(font, std::string_view("Abc"), IdentityMatrix, 0, 0.0, out);
  // Undone before the first check, because a skip or a failed assertion returns early and would
  // leave the shared table with a face whose file is gone. The glyph set itself stays usable.
  TsgTableFonts::Instance().UnregisterFont("Plotwright Broken Face");
  std::filesystem::remove_all(dir);
  // Without any installed font there is no fallback to draw from, and the checks below could not
  // hold.
  if (TsgTableFonts::Instance().LocateFace("sans-serif", 0).Path.empty()) {
    GTEST_SKIP() << "no installed fonts at all";
  }
  EXPECT_GE(n, 3);
  // The named face could not be read, so it has no characters of its own even though the text was
  // drawn.
  EXPECT_FALSE(GlyphExists(font, U'A'));
  EXPECT_TRUE(font.Glyph(U'A')->FromFallback());
  EXPECT_GT(font.HeightScale(), 0.0);
  // The glyph set does not go on pointing at the file it failed to read.
  EXPECT_NE(font.Location().Path, path.string());
}

// Records what the glyph engine draws on its device context.
class RecordingContext : public TsgGlyphDeviceContext {
 public:
  void Polyline(std::span<const TPoint> points) override {
    // The span only refers to the caller's points, so they are copied to be examined after the
    // drawing is over.
    lines.emplace_back(points.begin(), points.end());
  }
  void PolyPolygon(std::span<const TPoint> points, std::span<const std::int32_t> counts,
                   int fillMode) override {
    // Each call adds one entry to polygons, rings and modes, so the same index in all three
    // describes one call.
    polygons.emplace_back(points.begin(), points.end());
    rings.emplace_back(counts.begin(), counts.end());
    modes.push_back(fillMode);
  }
  // Drawing sent through this call is dropped and leaves nothing in the vectors.
  void PolyPolyline(std::span<const TPoint>, std::span<const std::int32_t>) override {}
  std::vector<std::vector<TPoint>> lines;
  std::vector<std::vector<TPoint>> polygons;
  std::vector<std::vector<std::int32_t>> rings;
  std::vector<int> modes;
};

TEST(TrueTypeGlyphs, DirectDrawingFillsEachGlyphWithTheWindingRule) {
  REQUIRE_FAMILY(kSans);
  TsgTextGlyph& font = *GlyphFont(kSans, 0);
  RecordingContext dc;
  TsgGDIAdapter& adapter = CurrentGlyphAdapter();
  // Drawing with a context installs it in the shared adapter, so the earlier one is remembered
  // here.
  TsgGlyphDeviceContext* previous = adapter.DC();
  // Scales first and moves afterwards, so the offset is in device units and the baseline starts at
  // (1000, 2000).
  const TFMatrix m = MatrixTranslate(ScaleMatrix(font.UnitsScale(100.0)), TFPoint{1000, 2000, 0});
  DrawTextOutlines(font, &dc, m, kTextUnderline, std::string_view("Ab c"));
  // Put back before any assertion can return, because dc is a local object and the adapter must
  // not keep a pointer to it.
  adapter.SetDC(previous);
  // Four characters but three calls, since the space has no contours to fill.
  ASSERT_EQ(dc.polygons.size(), 3u) << "one poly-polygon per glyph with contours";
  for (int mode : dc.modes) EXPECT_EQ(mode, kWindingFill);
  EXPECT_EQ(dc.rings[0].size(), font.Glyph(U'A')->ContourCount());
  // Device points are the rounded transformed outline points.
  const TsgGlyphPoint g = font.Glyph(U'A')->Points()[0];
  const TFPoint p = TransformPoint(TFPoint{g.X, g.Y, 0}, m);
  EXPECT_EQ(dc.polygons[0][0], (TPoint{static_cast<std::int32_t>(std::lround(p.x)),
                                       static_cast<std::int32_t>(std::lround(p.y))}));
  ASSERT_EQ(dc.lines.size(), 1u);
  ASSERT_EQ(dc.lines[0].size(), 2u);
  // The underline starts at the pen's origin, so its x is the offset of the matrix with nothing
  // added.
  EXPECT_EQ(dc.lines[0][0].X, 1000);
  EXPECT_LT(dc.lines[0][0].Y, 2000) << "underline below the baseline";
  // Text drawn the same way as the outlines laid out by TextOutlines.
  TsgPolylines outlines;
  TextOutlines(font, std::string_view("Ab c"), m, 0, 0.0, outlines);
  std::size_t rings = 0;
  for (const auto& r : dc.rings) rings += r.size();
  // Each call carries all contours of one glyph. Added up, they must match the contours laid out
  // without the underline flag.
  EXPECT_EQ(rings, outlines.Count());
}

// An installed adapter receives the drawing; putting the previous one back
// ends that.
TEST(TrueTypeGlyphs, CurrentAdapterIsReplacedAndRestored) {
  REQUIRE_FAMILY(kSans);
  class Counting : public TsgGDIAdapter {
   public:
    // Counts calls, not contours, so a letter with an inner ring such as a still adds one.
    void PolyPolygon(std::span<const TPoint>, std::span<const std::int32_t>) override { ++calls; }
    int calls = 0;
  } counting;
  TsgGDIAdapter* previous = SetCurrentGlyphAdapter(&counting);
  EXPECT_EQ(&CurrentGlyphAdapter(), &counting);
  // A null context is enough here, since the installed adapter takes the calls itself.
  DrawTextOutlines(*GlyphFont(kSans, 0), nullptr, IdentityMatrix, 0, std::u16string_view(u"ab"));
  EXPECT_EQ(counting.calls, 2);
  // This overload gets no fill mode as an argument; the mode is set on the adapter beforehand and
  // can be read back from it.
  EXPECT_EQ(counting.PolyFillMode(), kWindingFill);
  // Has to happen before counting goes out of scope, or the current adapter would be a dangling
  // pointer.
  SetCurrentGlyphAdapter(previous);
  EXPECT_EQ(&CurrentGlyphAdapter(), previous);
  DrawTextOutlines(*GlyphFont(kSans, 0), nullptr, IdentityMatrix, 0, std::u16string_view(u"ab"));
  // Still 2: the second drawing went to the restored adapter.
  EXPECT_EQ(counting.calls, 2);
}

TEST(TrueTypeGlyphs, ThreadsAskingForFacesShareOneGlyphSet) {
  REQUIRE_FAMILY(kSans);
  std::atomic<int> failures{0};
  std::vector<TsgTextGlyph*> seen(4, nullptr);
  auto work = [&](int id) {
    for (int i = 0; i < 40; ++i) {
      // Runs through the style values 0 to 3, so all four combinations are asked for.
      const TsgGlyphStyle style = static_cast<TsgGlyphStyle>(i % 4);
      // The face changes every four steps: i = 0 to 3 uses Liberation Mono in all styles, 4 to 7
      // DejaVu Serif, and so on. The threads ask for the same sets at about the same time.
      TsgTextGlyph* font = GlyphFont((i / 4) % 2 ? "DejaVu Serif" : "Liberation Mono", style);
      TsgPolylines out;
      // The letter is shifted by the thread's number, so threads extract different glyphs into a
      // shared set. The final 0 is needed because the view is built from a bare pointer.
      const char16_t text[] = {static_cast<char16_t>(u'A' + (i + id) % 26), u'ж', 0};
      if (TextOutlines(*font, std::u16string_view(text), IdentityMatrix, 0, 0.0, out) <= 0) {
        ++failures;
      }
      // Each thread writes its own slot of a vector that already has its full size, so this needs
      // no lock.
      if (i == 39) seen[static_cast<std::size_t>(id)] = GlyphFont("Liberation Mono", 0);
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(work, id);
  // All threads must have ended before seen and the container are read below.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (TsgTextGlyph* font : seen) EXPECT_EQ(font, seen[0]);
  // One glyph set per face and style however many threads asked.
  int monos = 0;
  for (int i = 0; i < TsgContainerOfTextGlyphs::Instance().Count(); ++i) {
    if (TsgContainerOfTextGlyphs::Instance().At(i)->FaceName() == "Liberation Mono") ++monos;
  }
  // One set for each of the four styles. A race that built a set twice would show up as a higher
  // number.
  EXPECT_EQ(monos, 4);
}

}  // namespace
}  // namespace plotwright
