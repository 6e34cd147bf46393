// Multi-line text: format codes, runs, stacked text, line layout, attachment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "kernel/geometry.h"
#include "kernel/shx_font_list.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/texts.h"

namespace plotwright {
namespace {

// Picks the runs that show something, text and stacked, and leaves out breaks, tabs and column
// marks so that tests can index the visible pieces. The pointers lead into p.Runs, so the parser
// must outlive the result and must not change while it is in use.
std::vector<const TsgMTextRun*> TextRuns(const TsgMTextParser& p) {
  std::vector<const TsgMTextRun*> out;
  for (const auto& r : p.Runs)
    if (r.RunKind == TsgMTextRun::rkText || r.RunKind == TsgMTextRun::rkStack) out.push_back(&r);
  return out;
}

// The first constructor argument is the starting height. \H2x multiplies it, 2.5 * 2 = 5.0 for A,
// and the closing brace brings back 2.5 for B.
TEST(MTextParser, HeightGroupGivesTwoRuns) {
  TsgMTextParser p(2.5, 1.0, true);
  p.Parse("{\\H2x;A}B");
  auto runs = TextRuns(p);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->Text, "A");
  EXPECT_DOUBLE_EQ(runs[0]->Height, 5.0);
  EXPECT_EQ(runs[1]->Text, "B");
  EXPECT_DOUBLE_EQ(runs[1]->Height, 2.5);
}

// Every case gets a fresh parser with height 1, so an unchanged height reads as 1: a bad number,
// as in \Habc;, leaves it alone. Oblique angles are brought into one half turn: -15 + 180 = 165,
// and 370 - 2 * 180 = 10. An unknown code such as \Zq stays in the text with its backslash.
TEST(MTextParser, FormatCodes) {
  struct Case {
    const char* text;
    std::size_t runs;  // text and stack runs
    std::function<void(const std::vector<const TsgMTextRun*>&)> check;
  } cases[] = {
      {"\\H3;x", 1, [](auto& r) { EXPECT_DOUBLE_EQ(r[0]->Height, 3.0); }},
      {"\\Habc;x", 1, [](auto& r) { EXPECT_DOUBLE_EQ(r[0]->Height, 1.0); }},
      {"\\W0.5;x", 1, [](auto& r) { EXPECT_DOUBLE_EQ(r[0]->WidthFactor, 0.5); }},
      {"\\Q-15;x", 1, [](auto& r) { EXPECT_DOUBLE_EQ(r[0]->ObliqueAngle, 165.0); }},
      {"\\Q370;x", 1, [](auto& r) { EXPECT_DOUBLE_EQ(r[0]->ObliqueAngle, 10.0); }},
      {"\\A1;x", 1, [](auto& r) { EXPECT_EQ(r[0]->VAlign, 4); }},
      {"\\C1;x", 1,
       [](auto& r) {
         EXPECT_TRUE(r[0]->HasColor);
         EXPECT_EQ(r[0]->Color, TsgColorCAD::FromIndex(1));
       }},
      {"\\Fromans;x", 1,
       [](auto& r) {
         // A name given through \F without an extension gets .shx added and is not marked as
         // TrueType.
         EXPECT_EQ(r[0]->Font, "romans.shx");
         EXPECT_FALSE(r[0]->TrueType);
       }},
      {"\\fArial|b1|i1|c0|p34;x", 1,
       [](auto& r) {
         // The name ends at the first bar. Of the fields after it, b1 and i1 give bold and italic,
         // while c0 and p34 add no style bits.
         EXPECT_EQ(r[0]->Font, "Arial");
         EXPECT_TRUE(r[0]->TrueType);
         EXPECT_EQ(r[0]->FontStyle, kFontBold | kFontItalic);
       }},
      {"\\fx\\U+0410;y", 1, [](auto& r) { EXPECT_EQ(r[0]->Font, "Arial"); }},
      {"\\Fromanc|i1;x", 1, [](auto& r) { EXPECT_DOUBLE_EQ(r[0]->ObliqueAngle, 15.0); }},
      {"\\T2;x", 1, [](auto& r) { EXPECT_EQ(r[0]->Text, "x"); }},
      {"\\Lu\\lv", 2,
       [](auto& r) {
         // A change of format closes the current run, which is why two letters give two runs: u
         // after \L, then v once \l has ended the underline.
         EXPECT_TRUE(r[0]->Underline);
         EXPECT_FALSE(r[1]->Underline);
       }},
      {"\\Oo", 1, [](auto& r) { EXPECT_TRUE(r[0]->Overline); }},
      {"a\\\\b\\~c;d", 1, [](auto& r) { EXPECT_EQ(r[0]->Text, "a\\b c;d"); }},
      {"\\U+0416\\U+0417", 1, [](auto& r) { EXPECT_EQ(r[0]->Text, "\\U+0416\\U+0417"); }},
      {"\\Zq", 1, [](auto& r) { EXPECT_EQ(r[0]->Text, "\\Zq"); }},
      {"\\S1/2;", 1,
       [](auto& r) {
         // A stack is one run holding both halves. Its separator is kept too, so a "/" stack can
         // be told from a "^" stack.
         EXPECT_EQ(r[0]->RunKind, TsgMTextRun::rkStack);
         EXPECT_EQ(r[0]->Upper, "1");
         EXPECT_EQ(r[0]->Lower, "2");
         EXPECT_EQ(r[0]->StackKind, '/');
       }},
      {"\\S1/2", 1,
       [](auto& r) {
         // Without the closing semicolon this is no stack, and the characters come back as plain
         // text instead of being lost.
         EXPECT_EQ(r[0]->RunKind, TsgMTextRun::rkText);
         EXPECT_EQ(r[0]->Text, "\\S1/2");
       }},
      {"\\S+0.1^-0.2;", 1, [](auto& r) { EXPECT_EQ(r[0]->StackKind, '^'); }},
  };
  for (const Case& c : cases) {
    TsgMTextParser p(1.0, 1.0, true);
    p.Parse(c.text);
    auto runs = TextRuns(p);
    // The checks index r[0] and r[1] without a bounds test, so a wrong count has to end the test
    // here.
    ASSERT_EQ(runs.size(), c.runs) << c.text;
    c.check(runs);
  }
}

TEST(MTextParser, BreaksTabsAndParagraphSettings) {
  TsgMTextParser p(1.0, 1.0, true);
  p.Parse("\\pi1,l2,t4,8;a\\Pb^Jc^Id^Xe");
  std::vector<TsgMTextRun::Kind> kinds;
  for (const auto& r : p.Runs) kinds.push_back(r.RunKind);
  const std::vector<TsgMTextRun::Kind> expected{
      TsgMTextRun::rkText, TsgMTextRun::rkParagraph, TsgMTextRun::rkText, TsgMTextRun::rkLineBreak,
      TsgMTextRun::rkText, TsgMTextRun::rkTab,       TsgMTextRun::rkText};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(p.Runs.back().Text, "d^Xe");
  // Lengths in paragraph settings are scaled by this factor at height 1: i1 gives it once and l2
  // twice.
  EXPECT_NEAR(p.Paragraphs[0].Indent, 0.999963199872, 1e-12);
  EXPECT_NEAR(p.Paragraphs[0].LeftMargin, 2 * 0.999963199872, 1e-12);
  // The bare 8 after t4 continues the tab list, as it has no letter of its own.
  ASSERT_EQ(p.Paragraphs[0].Tabs.size(), 2u);
}

// Formats nest like a stack. The five runs are a to e: c adds width 3 to the outer group's
// settings, d is back at width 1 but still has height 2, and e has lost the height and the color
// too.
TEST(MTextParser, BracesRestoreTheFormat) {
  TsgMTextParser p(1.0, 1.0, true);
  p.Parse("a{\\C1;\\H2;b{\\W3;c}d}e");
  auto runs = TextRuns(p);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_FALSE(runs[0]->HasColor);
  EXPECT_DOUBLE_EQ(runs[2]->WidthFactor, 3.0);
  EXPECT_DOUBLE_EQ(runs[3]->Height, 2.0);
  EXPECT_DOUBLE_EQ(runs[3]->WidthFactor, 1.0);
  EXPECT_DOUBLE_EQ(runs[4]->Height, 1.0);
  EXPECT_FALSE(runs[4]->HasColor);
}

// A database whose STANDARD style draws with an SHX font. The style pointer comes from db and the
// texts from Make() refer to that style, so this object is declared before them in each test and
// outlives them.
struct MTextDb {
  TsgDXFConverter db;
  TsgDXFStyle* style = nullptr;
  MTextDb() {
    style = db.TextStyleByName("STANDARD");
    style->PrimaryFont = "simplex.shx";
  }
  // The layout tests measure real glyphs, so they skip when no default font could be loaded.
  bool HasShx() { return db.ShxFonts().DefaultFont() != nullptr; }
  // The text is returned unprepared and stays outside the database. Width, attachment or spacing
  // can then be set before Prepare() lays the lines out.
  std::unique_ptr<TsgDXFMText> Make(std::string_view value, double height = 1.0) {
    auto m = std::make_unique<TsgDXFMText>();
    m->SetStyle(style);
    m->SetHeight(height);
    m->SetTextValue(value);
    return m;
  }
};

// Collects the single-line texts that layout left in the inner block, in block order, passing over
// other entities such as fraction bars. The block belongs to m, so the pointers must not be used
// after m is gone.
std::vector<const TsgDXFText*> BlockTexts(const TsgDXFMText& m) {
  std::vector<const TsgDXFText*> out;
  for (const auto& c : m.InternalBlock()->Children())
    if (auto* t = dynamic_cast<const TsgDXFText*>(c.get())) out.push_back(t);
  return out;
}

// The relative height has to reach the laid-out entities as well as the parser's runs: 1.5 * 2 =
// 3.0 for A, then 1.5 for B.
TEST(MText, RunsOfTheHeightGroup) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto m = d.Make("{\\H2x;A}B", 1.5);
  m->Prepare(&d.db);
  auto texts = BlockTexts(*m);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_DOUBLE_EQ(texts[0]->Height(), 3.0);
  EXPECT_DOUBLE_EQ(texts[1]->Height(), 1.5);
  // Same baseline, the second run after the first.
  EXPECT_NEAR(texts[0]->Point().y, texts[1]->Point().y, 1e-12);
  EXPECT_GT(texts[1]->Point().x, texts[0]->Point().x);
}

TEST(MText, StackedFractionAndLiteral) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto m = d.Make("\\S1/2;");
  m->Prepare(&d.db);
  auto texts = BlockTexts(*m);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_GT(texts[0]->Point().y, texts[1]->Point().y);  // numerator above
  EXPECT_LT(texts[0]->Height(), 1.0);
  // The fraction bar is a line entity, which BlockTexts() leaves out, so it is counted in a
  // separate pass.
  int lines = 0;
  for (const auto& c : m->InternalBlock()->Children())
    if (auto* l = dynamic_cast<const TsgDXFLine*>(c.get())) {
      ++lines;
      EXPECT_NEAR(l->Point().y, l->Point1().y, 1e-12);  // horizontal bar
    }
  EXPECT_EQ(lines, 1);

  auto literal = d.Make("\\S1/2");
  literal->Prepare(&d.db);
  auto lt = BlockTexts(*literal);
  ASSERT_EQ(lt.size(), 1u);
  EXPECT_EQ(lt[0]->Text(), "\\S1/2");
}

// \P and ^J both move down one line and return to the same left edge.
TEST(MText, ParagraphsStackDownward) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto m = d.Make("one\\Ptwo^Jthree");
  m->Prepare(&d.db);
  auto texts = BlockTexts(*m);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_GT(texts[0]->Point().y, texts[1]->Point().y);
  EXPECT_GT(texts[1]->Point().y, texts[2]->Point().y);
  EXPECT_NEAR(texts[0]->Point().x, texts[2]->Point().x, 1e-12);
  // A column break goes on in the next line rather than showing "\N".
  auto column = d.Make("one\\Ntwo");
  column->Prepare(&d.db);
  auto ct = BlockTexts(*column);
  ASSERT_EQ(ct.size(), 2u);
  EXPECT_EQ(ct[1]->Text(), "two");
  EXPECT_GT(ct[0]->Point().y, ct[1]->Point().y);
  // Double line spacing doubles the pitch.
  auto wide = d.Make("one\\Ptwo");
  // The first text kept its default spacing, so its pitch serves as the unit for this one.
  wide->SetLineSpacingFactor(2.0);
  wide->Prepare(&d.db);
  auto wt = BlockTexts(*wide);
  const double pitch1 = texts[0]->Point().y - texts[1]->Point().y;
  const double pitch2 = wt[0]->Point().y - wt[1]->Point().y;
  EXPECT_NEAR(pitch2, 2 * pitch1, 1e-9);
}

// The probe has no width limit, so its right edge gives the length of the unbroken line. Half of
// that must force a break between words.
TEST(MText, LinesBreakAtRectWidth) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto probe = d.Make("alpha beta gamma delta");
  probe->Prepare(&d.db);
  const double full = probe->InternalBlock()->GetBox().Right();
  auto m = d.Make("alpha beta gamma delta");
  m->SetRectWidth(full / 2.0);
  m->Prepare(&d.db);
  auto texts = BlockTexts(*m);
  ASSERT_GE(texts.size(), 2u);
  // Starts above any baseline so that the first text counts as a line. After that a line is
  // counted when y drops, and several texts on one baseline count once.
  double lastY = 1e9;
  int lines = 0;
  for (const TsgDXFText* t : texts) {
    EXPECT_LE(t->Box().Right(), full / 2.0 + 1e-6) << t->Text();
    if (t->Point().y < lastY - 1e-9) ++lines;
    lastY = t->Point().y;
  }
  EXPECT_GE(lines, 2);
  // A word longer than the line is not split.
  auto narrow = d.Make("extraordinarily");
  narrow->SetRectWidth(0.5);
  narrow->Prepare(&d.db);
  auto nt = BlockTexts(*narrow);
  ASSERT_EQ(nt.size(), 1u);
  EXPECT_EQ(nt[0]->Text(), "extraordinarily");
}

// The numbers run by rows from the top left: the column is (a - 1) % 3 and the row (a - 1) / 3.
// For 7 that is column 0, row 2, the bottom left corner, hence fractions 0 and 0.
TEST(MText, AttachmentPoints) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  const TFPoint at{100, 50, 0};
  struct Case {
    std::uint8_t a;
    double fx, fy;  // where the point lies in the content box, as fractions
  } cases[] = {{1, 0, 1}, {2, 0.5, 1}, {3, 1, 1}, {5, 0.5, 0.5}, {7, 0, 0}, {9, 1, 0}};
  for (const Case& c : cases) {
    auto m = d.Make("ABC\\PDEFGH");
    m->SetPoint(at);
    m->SetAttachmentPoint(c.a);
    m->Prepare(&d.db);
    const TFRect b = m->GetBox();
    ASSERT_FALSE(IsBadBox(b));
    const double h = m->ContentHeight();
    if (c.fx == 1) {
      EXPECT_NEAR(b.Right(), at.x, 1e-9) << int(c.a);
    }
    if (c.fx == 0) {
      // Left and top edges get slack of 0.3, under a third of the text height of 1, because the
      // box need not start exactly at the attachment point there.
      EXPECT_NEAR(b.Left(), at.x, 0.3) << int(c.a);
    }
    if (c.fy == 0) {
      EXPECT_NEAR(b.Bottom(), at.y, 1e-9) << int(c.a);
    }
    if (c.fy == 1) {
      EXPECT_NEAR(b.Top(), at.y, 0.3) << int(c.a);
    }
    if (c.fy == 0.5) {
      // Half the content height is measured up from the bottom edge. The middle of the box would
      // not do, as its top may differ from the content's.
      EXPECT_NEAR(b.Bottom() + h / 2, at.y, 1e-9) << int(c.a);
    }
  }
}

// The direction vector alone turns the text: pointing up, it makes the matrix's X axis (0, 1).
TEST(MText, RotationFromDirectionAndCentredLines) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto m = d.Make("A");
  m->SetXDirection({0, 1, 0});
  m->Prepare(&d.db);
  EXPECT_NEAR(m->Matrix().XAxis.x, 0, 1e-12);
  EXPECT_NEAR(m->Matrix().XAxis.y, 1, 1e-12);
  // Centred attachment: the short line is shifted by half the difference.
  auto c = d.Make("WWWWWW\\PI");
  c->SetAttachmentPoint(2);
  c->Prepare(&d.db);
  auto texts = BlockTexts(*c);
  ASSERT_EQ(texts.size(), 2u);
  const double mid0 = (texts[0]->Box().Left() + texts[0]->Box().Right()) / 2;
  const double mid1 = (texts[1]->Box().Left() + texts[1]->Box().Right()) / 2;
  EXPECT_NEAR(mid0, mid1, 0.3);
}

// Spaces alone create no entities, so the block stays empty and the box invalid. No glyph is
// needed, hence no skip for a missing font.
TEST(MText, EmptyTextHasEmptyBox) {
  MTextDb d;
  auto m = d.Make("  ");
  m->Prepare(&d.db);
  EXPECT_TRUE(IsBadBox(m->GetBox()));
  EXPECT_EQ(m->InternalBlock()->Count(), 0);
}

}  // namespace
}  // namespace plotwright

namespace plotwright {
namespace {

// The paragraphs are a, b, c, d and e with f. Settings carry over until changed: b stays centred
// like a, and d resets alignment and indent with "*" but keeps the left margin 2 set for c. Unlike
// formats, the paragraph opened by \P inside the braces is not undone at the closing brace, so f
// shares index 4 with e.
TEST(MTextParser, ParagraphSettingsBelongToTheirParagraph) {
  TsgMTextParser p(1.0, 1.0, true);
  p.Parse("\\pxqc;a\\Pb\\P\\pxqr,i1,l2,r3;c\\P\\pq*,i*,t4,8;d{\\C1;\\Pe}f");
  ASSERT_EQ(p.Paragraphs.size(), 5u);
  EXPECT_EQ(p.Paragraphs[0].Align, 'c');
  EXPECT_EQ(p.Paragraphs[1].Align, 'c') << "a new paragraph keeps the settings before it";
  EXPECT_EQ(p.Paragraphs[2].Align, 'r');
  EXPECT_NEAR(p.Paragraphs[2].Indent, 0.999963199872, 1e-12);
  EXPECT_NEAR(p.Paragraphs[2].RightMargin, 3 * 0.999963199872, 1e-12);
  EXPECT_EQ(p.Paragraphs[3].Align, 0) << "\"*\" restores the default";
  EXPECT_EQ(p.Paragraphs[3].Indent, 0.0);
  EXPECT_NEAR(p.Paragraphs[3].LeftMargin, 2 * 0.999963199872, 1e-12);
  EXPECT_EQ(p.Paragraphs[3].Tabs.size(), 2u);
  std::string order;
  for (const TsgMTextRun* r : TextRuns(p)) order += r->Text + std::to_string(r->Paragraph);
  EXPECT_EQ(order, "a0b1c2d3e4f4") << "a paragraph begun inside braces outlives them";
}

// Raw control characters act like their caret codes, and \r\n counts as one break, not two. \N has
// its own run kind here, though layout treats it as a move to the next line.
TEST(MTextParser, ControlCharactersOfBinaryFilesBreakAndTab) {
  TsgMTextParser p(1.0, 1.0, true);
  p.Parse("a\nb\tc\r\nd\\Ne");
  std::vector<TsgMTextRun::Kind> kinds;
  for (const auto& r : p.Runs) kinds.push_back(r.RunKind);
  const std::vector<TsgMTextRun::Kind> expected{
      TsgMTextRun::rkText, TsgMTextRun::rkLineBreak, TsgMTextRun::rkText,
      TsgMTextRun::rkTab,  TsgMTextRun::rkText,      TsgMTextRun::rkLineBreak,
      TsgMTextRun::rkText, TsgMTextRun::rkColumn,    TsgMTextRun::rkText};
  EXPECT_EQ(kinds, expected);
}

TEST(MText, TextThatExactlyFillsItsWidthKeepsOneLine) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto probe = d.Make("alpha beta gamma");
  probe->Prepare(&d.db);
  const double width = probe->ContentWidth();
  ASSERT_GT(width, 1.0);
  // Lays out a fresh text and counts distinct baselines. The set compares y exactly, so the pieces
  // of one line must share the very same value.
  auto lineCount = [&](double w) {
    auto m = d.Make("alpha beta gamma");
    m->SetRectWidth(w);
    m->Prepare(&d.db);
    std::set<double> ys;
    for (const TsgDXFText* t : BlockTexts(*m)) ys.insert(t->Point().y);
    return ys.size();
  };
  // Stored widths differ in their last bits between ASCII and binary copies
  // (and widths are kept in single precision).
  EXPECT_EQ(lineCount(width), 1u);
  // A relative change of 2e-7 is larger than single-precision rounding, about 6e-8, so the
  // narrower width really is stored below the text's length. Line breaking therefore needs a
  // tolerance, yet one small enough that a tenth less still gives two lines.
  EXPECT_EQ(lineCount(width * (1 - 2e-7)), 1u);
  EXPECT_EQ(lineCount(width * (1 + 2e-7)), 1u);
  EXPECT_EQ(lineCount(width * 0.9), 2u);
}

// With height 2 and factor 1 the normal pitch is 2 * 5 / 3 = 3.33. The third line has height 6, so
// style 1 moves it down by 6 + 4 / 3 = 7.33, or 3.67 at factor 0.5. Style 2 at factor 1.25 keeps
// 4.17 for both steps.
TEST(MText, LinePitchIsFiveThirdsOfTheHeight) {
  MTextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  for (const auto& [style, factor] : {std::pair{1, 1.0}, {1, 0.5}, {2, 1.25}}) {
    auto m = d.Make("one\\Ptwo\\P{\\H3x;three}", 2.0);
    m->SetLineSpacingStyle(static_cast<std::uint8_t>(style));
    m->SetLineSpacingFactor(factor);
    m->Prepare(&d.db);
    auto texts = BlockTexts(*m);
    ASSERT_EQ(texts.size(), 3u);
    // The first baseline lies one text height below the insertion point, whatever the spacing
    // factor.
    EXPECT_NEAR(texts[0]->Point().y, -2.0, 1e-9);
    EXPECT_NEAR(texts[0]->Point().y - texts[1]->Point().y, factor * 2.0 * 5.0 / 3.0, 1e-9);
    // At least: a line of taller runs moves down by its own height plus
    // two thirds of the line above; exactly: the same pitch whatever the runs.
    const double tall = style == 2
                            ? factor * 2.0 * 5.0 / 3.0
                            : std::max(factor * 2.0 * 5.0 / 3.0, factor * (6.0 + 2.0 * 2.0 / 3.0));
    EXPECT_NEAR(texts[1]->Point().y - texts[2]->Point().y, tall, 1e-9);
  }
}

}  // namespace
}  // namespace plotwright
