// The pattern of a line type: scale, prepared entries, dot and continuous
// tests, copies, and text and shape elements laid out with the fonts.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/geometry.h"
#include "kernel/shx_font_list.h"
#include "model/converter.h"
#include "model/line_patterns.h"
#include "model/styles.h"
#include "model/tables.h"

namespace plotwright {
namespace {

TEST(LinePattern, ScaleIsAbsoluteAndTinyScalesCountAsOne) {
  TsgLines lines;
  EXPECT_EQ(lines.Scale(), 1.0);
  const double cases[][2] = {{0.0, 1.0}, {-2.5, 2.5}, {1e-7, 1.0}, {3.0, 3.0}, {2e-6, 2e-6}};
  for (const auto& c : cases) {
    lines.SetScale(c[0]);
    EXPECT_EQ(lines.Scale(), c[1]) << c[0];
  }
}

TEST(LinePattern, PreparedEntriesLengthAndKinds) {
  TsgLines lines;
  lines.SetDashes({0.5, -0.25, 0.0, -0.25});
  lines.Prepare(nullptr);
  EXPECT_DOUBLE_EQ(lines.PatternLength(), 1.0);
  EXPECT_DOUBLE_EQ(lines.Extent(), 1.0);
  ASSERT_EQ(lines.Entries().size(), 4u);
  EXPECT_FALSE(lines.IsDotPattern());
  EXPECT_FALSE(lines.IsContinuous(3, 2.0));
  EXPECT_TRUE(lines.IsContinuous(0, 2.0));
  EXPECT_TRUE(lines.IsContinuous(3, 0.0));
  EXPECT_TRUE(lines.IsContinuous(8001, 2.0));
  EXPECT_FALSE(lines.IsContinuous(8000, 2.0));

  TsgLines dots;
  dots.SetDashes({0.0, -0.2});
  dots.Prepare(nullptr);
  EXPECT_TRUE(dots.IsDotPattern());

  // Nothing but dots: no length, continuous.
  TsgLines none;
  none.SetDashes({0.0, 0.0});
  none.Prepare(nullptr);
  EXPECT_TRUE(none.Entries().empty());
  EXPECT_TRUE(none.IsSolid());

  // A copy keeps the flags, scale and elements, and prepares alike.
  lines.SetPolylineMode(true);
  lines.SetScale(2.0);
  TsgLines copy(lines);
  EXPECT_TRUE(copy.PolylineMode());
  EXPECT_EQ(copy.Scale(), 2.0);
  EXPECT_EQ(copy.ElementCount(), 4);
  EXPECT_DOUBLE_EQ(copy.PatternLength(), 1.0);
  EXPECT_EQ(copy.Element(4), nullptr);
  EXPECT_EQ(copy.Element(-1), nullptr);
}

TEST(LinePattern, ContinuousLineTypeDropsItsPattern) {
  TsgDXFConverter db;
  auto* lt = dynamic_cast<TsgDXFLineType*>(db.TableItemByName("continuous", skLTypes));
  ASSERT_NE(lt, nullptr);
  EXPECT_EQ(lt->Name(), "CONTINUOUS");
  lt->Lines().SetDashes({1.0, -1.0});
  db.LoadEntity(lt);
  EXPECT_TRUE(lt->Lines().IsSolid());
}

// A pattern with a dash, then a gap carrying a text or shape.
TsgLines TextPattern(TsgDXFStyle* style, std::uint8_t flags, const std::string& text,
                     std::uint16_t shape = 0) {
  TsgLines lines;
  TsgLTypeElement dash;
  dash.Dash = 1.0;
  lines.AddElement(dash);
  TsgLTypeElement e;
  e.Dash = -0.5;
  e.Flags = flags;
  e.Text = text;
  e.ShapeNumber = shape;
  e.Scale = 0.2;
  e.Rotation = 90;
  e.XOffset = 0.1;
  e.YOffset = -0.1;
  if (style) {
    e.Style = std::make_shared<TsgTableItem>();
    e.Style->Set(style);
  }
  lines.AddElement(e);
  return lines;
}

TEST(LinePattern, TextElementIsLaidOutAtItsOffsetsHeightAndRotation) {
  TsgDXFConverter db;
  TsgDXFStyle* style = db.TextStyleByName("STANDARD");
  style->PrimaryFont = "simplex.shx";
  if (!db.ShxFonts().DefaultFont()) GTEST_SKIP() << "no SHX default font";
  TsgLines lines = TextPattern(style, kLTypeText | kLTypeAbsoluteRotation, "HI");
  lines.Prepare(&db);
  const auto& entries = lines.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Kind, kLinesEntryDash);
  EXPECT_EQ(entries[1].Kind, kLinesEntryDash);
  EXPECT_EQ(entries[1].Length, -0.5);
  EXPECT_EQ(entries[2].Kind, kLinesEntryShx | kLinesEntryAbsolute);
  EXPECT_EQ(entries[2].Length, 90.0);
  // "HI" 0.2 high turned by 90 degrees from (0.1, -0.1): x from 0.1 down to
  // -0.1, y from about -0.1 upwards.
  TFRect box = EmptyBox;
  for (const auto& line : entries[2].Geometry)
    for (const TFPoint& p : line) ExpandBox(box, p);
  EXPECT_NEAR(box.Right(), 0.1, 0.01);
  EXPECT_NEAR(box.Left(), -0.1, 0.01);
  EXPECT_GE(box.Bottom(), -0.1 - 1e-9);  // the font's side bearing may follow
  EXPECT_LT(box.Bottom(), -0.05);
  EXPECT_GT(box.Top(), 0.0);
  // The extent holds the dashes and the text's width and height.
  EXPECT_GT(lines.Extent(), 1.5 + 0.2);
  EXPECT_DOUBLE_EQ(lines.PatternLength(), 1.5);
}

TEST(LinePattern, ElementsWithoutStyleOrFontKeepOnlyTheirDash) {
  TsgDXFConverter db;
  // A shape element needs a style naming its shape file.
  TsgLines shape = TextPattern(nullptr, kLTypeShape, "", 132);
  shape.Prepare(&db);
  ASSERT_EQ(shape.Entries().size(), 2u);
  EXPECT_EQ(shape.Entries()[1].Length, -0.5);
  // A style whose shape file is found nowhere: the dash only.
  TsgDXFStyle* missing = db.TextStyleByName("SHAPES");
  missing->PrimaryFont = "no-such-shapes-file.shx";
  TsgLines lost = TextPattern(missing, kLTypeShape, "", 132);
  lost.Prepare(&db);
  ASSERT_EQ(lost.Entries().size(), 2u);
  EXPECT_DOUBLE_EQ(lost.PatternLength(), 1.5);
}

}  // namespace
}  // namespace plotwright
