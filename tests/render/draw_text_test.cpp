// Drawing text: SHX strokes, TrueType glyph fills, font colour, attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "drawing_fixture.h"
#include "kernel/geometry.h"
#include "kernel/glyph_adapter.h"
#include "kernel/shx_font_list.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/texts.h"
#include "pdf_check.h"
#include "render/pdf_export.h"

namespace plotwright {
namespace {

using testing::DrawingBuilder;
using testing::HookEvent;
using testing::RecordingHooks;

std::unique_ptr<TsgDXFText> MakeText(TsgDXFStyle* style, std::string_view s, TFPoint at,
                                     double height) {
  auto t = std::make_unique<TsgDXFText>();
  t->SetStyle(style);
  t->SetText(s);
  t->SetPoint(at);
  t->SetHeight(height);
  return t;
}

// The bounding rectangle of every point of the events.
TRect Bounds(const std::vector<const HookEvent*>& events) {
  TRect r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  for (const HookEvent* e : events)
    for (const TPoint& p : e->Points) {
      r.Left = std::min(r.Left, p.X);
      r.Right = std::max(r.Right, p.X);
      r.Top = std::min(r.Top, p.Y);
      r.Bottom = std::max(r.Bottom, p.Y);
    }
  return r;
}

TEST(DrawText, ShxTextIsStrokedInItsBox) {
  DrawingBuilder<> d;
  if (!d.db.ShxFonts().DefaultFont()) GTEST_SKIP() << "default SHX font not found beside the test";
  TsgDXFStyle* style = d.db.TextStyleByName("STANDARD");
  style->PrimaryFont = "simplex.shx";
  auto* t = d.AddModel(MakeText(style, "OSO", {0, 0, 0}, 10));
  t->SetColor(TsgColorCAD::FromIndex(1));
  // A frame so that the page shows more than the text.
  auto frame = std::make_unique<TsgDXFLine>();
  frame->SetPoint({-10, -10, 0});
  frame->SetPoint1({100, 40, 0});
  d.AddModel(std::move(frame));
  d.Finish();
  ASSERT_NE(t->ShxFont(), nullptr);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 1100, 500});
  const auto strokes = hooks.Of("polypolyline");
  ASSERT_FALSE(strokes.empty());
  EXPECT_EQ(hooks.PenAt(strokes[0]), 0x0000FFu);  // red, 0x00BBGGRR
  // The font colour is sent too.
  bool font = false;
  for (const HookEvent& e : hooks.Events)
    font |= e.Kind == "color" && e.Target == TsgColorTarget::kFont && e.Colour == 0x0000FFu;
  EXPECT_TRUE(font);
  // "O" and "S" are curves: many points, flattened arcs.
  std::size_t points = 0;
  for (const HookEvent* e : strokes) points += e->Points.size();
  EXPECT_GT(points, 30u);
  // The strokes lie within the text's device box.
  const TFRect dev = TransformBox(t->Box(), d.image.DrawMatrix());
  const TRect r = Bounds(strokes);
  EXPECT_GE(r.Left, std::floor(dev.Left()) - 1);
  EXPECT_LE(r.Right, std::ceil(dev.Right()) + 1);
  EXPECT_GE(r.Top, std::floor(dev.Bottom()) - 1);
  EXPECT_LE(r.Bottom, std::ceil(dev.Top()) + 1);
}

TEST(DrawText, TrueTypeTextIsFilled) {
  DrawingBuilder<> d;
  TsgDXFStyle* style = d.db.TextStyleByName("TT");
  style->FontName = "Arial";
  auto* t = d.AddModel(MakeText(style, "Hg", {0, 0, 0}, 10));
  t->SetColor(TsgColorCAD::FromIndex(5));
  d.Finish();
  if (!t->GlyphFont()) GTEST_SKIP() << "no TrueType outlines on this machine";
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 1000, 1000});
  const auto fills = hooks.Of("polypolygon");
  if (fills.empty()) GTEST_SKIP() << "the glyph engine gave no outlines";
  EXPECT_EQ(hooks.BrushAt(fills[0]), 0xFF0000u);  // blue
  // "H" is one ring, "g" at least two.
  EXPECT_GE(fills[0]->Counts.size(), 3u);
}

// Overlapping contours of a glyph (the two strokes of "X" in a bold face built
// by emboldening, accented letters) must not punch holes: TrueType text is
// filled by the winding rule, and the writer goes back to even-odd after it.
TEST(DrawText, TrueTypeTextIsFilledByTheWindingRuleInThePdf) {
  DrawingBuilder<> d;
  TsgDXFStyle* style = d.db.TextStyleByName("TT");
  style->FontName = "Arial";
  auto* t = d.AddModel(MakeText(style, "Xg", {0, 0, 0}, 10));
  d.AddModel(MakeText(style, "8", {0, 20, 0}, 10));
  d.Finish();
  if (!t->GlyphFont()) GTEST_SKIP() << "no TrueType outlines on this machine";
  TsgPDFExport exporter(d.image);
  exporter.ApplyParams(TsgExportParams{});
  std::ostringstream out;
  exporter.SaveToStream(out);
  const std::string pdf = out.str();
  testing::ExpectSoundPdf(pdf);
  const auto lines = testing::Lines(testing::Streams(pdf).at(0));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "f"), 2) << "one fill per text";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "f*"), 0);
  // The fill rule is put back after each text, for whatever follows.
  struct FillModes : RecordingHooks {
    void OnSetPolyFillMode(int mode) override { Sequence.push_back(mode); }
    void OnPolyPolygon(std::span<const TPoint>, std::span<const std::int32_t>) override {
      Sequence.push_back(0);
    }
    std::vector<int> Sequence;
  } hooks;
  d.image.SetOutputHooks(&hooks);
  d.image.SetExportMode(true);
  d.image.DrawLayout(TRect{0, 0, 1000, 1000});
  d.image.SetOutputHooks(nullptr);
  EXPECT_EQ(hooks.Sequence,
            (std::vector<int>{kWindingFill, 0, kAlternateFill, kWindingFill, 0, kAlternateFill}));
}

TEST(DrawText, AttributesAndUnderlinedText) {
  DrawingBuilder<> d;
  if (!d.db.ShxFonts().DefaultFont()) GTEST_SKIP() << "default SHX font not found beside the test";
  TsgDXFStyle* style = d.db.TextStyleByName("STANDARD");
  style->PrimaryFont = "simplex.shx";
  TsgDXFBlock* block = d.AddBlock("B");
  auto def = std::make_unique<TsgDXFAttdef>();
  def->SetStyle(style);
  def->SetTag("T");
  def->SetHeight(2);
  d.Add(block, std::move(def));
  auto insert = std::make_unique<TsgDXFInsert>();
  insert->SetBlock(block);
  auto visible = std::make_unique<TsgDXFAttrib>();
  visible->SetStyle(style);
  visible->SetTag("T");
  visible->SetValue("%%uAB%%u");
  visible->SetHeight(2);
  TsgEntityPtr vp = std::move(visible);
  insert->Add(vp);
  auto* ins = d.AddModel(std::move(insert));
  d.Finish();
  ASSERT_EQ(ins->Count(), 1);
  const RecordingHooks shown = d.Draw(TRect{0, 0, 400, 400});
  // The attribute's text and its underline (a line of the inner text).
  EXPECT_FALSE(shown.Of("polypolyline").empty());
  EXPECT_FALSE(shown.Of("polyline").empty());
  // Attributes are hidden when the drawing's attribute mode is 0.
  d.db.Header().AttributeMode = 0;
  const RecordingHooks hidden = d.Draw(TRect{0, 0, 400, 400});
  EXPECT_TRUE(hidden.Drawn().empty());
}

}  // namespace
}  // namespace plotwright
