// Line types as the drawing image applies them: arcs, closed and continuously
// generated polylines, the three scales, lines with thickness, wide
// polylines, and a line type read from DXF with a text element.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "drawing_fixture.h"
#include "kernel/geometry.h"
#include "model/curves.h"
#include "model/line_patterns.h"
#include "model/polylines.h"
#include "model/tables.h"
#include "render/dxf_image.h"

namespace plotwright {
namespace {

using testing::DrawingBuilder;
using testing::HookEvent;
using testing::RecordingHooks;

std::unique_ptr<TsgDXFLine> MakeLine(TFPoint a, TFPoint b) {
  auto line = std::make_unique<TsgDXFLine>();
  line->SetPoint(a);
  line->SetPoint1(b);
  return line;
}

// The pieces of one poly-polyline event.
std::vector<std::vector<TPoint>> PiecesOf(const HookEvent& e) {
  std::vector<std::vector<TPoint>> out;
  std::size_t at = 0;
  for (const std::int32_t n : e.Counts) {
    out.emplace_back(
        e.Points.begin() + static_cast<std::ptrdiff_t>(at),
        e.Points.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
    at += static_cast<std::size_t>(n);
  }
  return out;
}

TEST(LineTypeDrawing, ArcDashesAreCentredAlongTheArc) {
  DrawingBuilder<> d;
  TsgDXFLineType* dashed = d.LineType("DASHED", {50, -25});
  auto arc = std::make_unique<TsgDXFArc>();
  arc->SetPoint({100, 0, 0});
  arc->SetRadius(100);
  arc->SetStartAngle(0);
  arc->SetEndAngle(180);
  arc->SetLineType(dashed);
  d.AddModel(std::move(arc));
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 200, 100});
  const auto events = hooks.Of("polypolyline");
  ASSERT_EQ(events.size(), 1u);
  const auto pieces = PiecesOf(*events[0]);
  // Length about 314: 4 whole repetitions of 75, the remainder split so the
  // first and last dashes are 32 long: dashes end at 32, 107, 182, 257 and
  // the end; they start at 0, 57, 132, 207 and 282.
  ASSERT_EQ(pieces.size(), 5u);
  const double total = 100 * std::numbers::pi;
  const double c = (total - 300 + 50) / 2;
  const double starts[] = {0, c + 25, c + 100, c + 175, c + 250};
  const double ends[] = {c, c + 75, c + 150, c + 225, total};
  for (std::size_t i = 0; i < 5; ++i) {
    const double a0 = starts[i] / 100, a1 = ends[i] / 100;
    const TPoint& p0 = pieces[i].front();
    const TPoint& p1 = pieces[i].back();
    EXPECT_NEAR(p0.X, 100 + 100 * std::cos(a0), 1.5) << "piece " << i;
    EXPECT_NEAR(p0.Y, 100 * std::sin(a0), 1.5) << "piece " << i;
    EXPECT_NEAR(p1.X, 100 + 100 * std::cos(a1), 1.5) << "piece " << i;
    EXPECT_NEAR(p1.Y, 100 * std::sin(a1), 1.5) << "piece " << i;
    EXPECT_GT(pieces[i].size(), 2u) << "a dash on an arc follows it";
  }
}

TEST(LineTypeDrawing, ClosedPolylineDashesEverySideOrRunsOnePatternWhenContinuous) {
  for (const bool continuous : {false, true}) {
    DrawingBuilder<> d;
    TsgDXFLineType* dashed = d.LineType("DASHED", {20, -10});
    auto square = std::make_unique<TsgDXFLWPolyline>();
    for (const TFPoint& p : {TFPoint{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}})
      square->AddVertex(p);
    square->SetFlags(continuous ? 0x81u : 0x01u);
    square->SetClosed(true);
    square->SetLineType(dashed);
    d.AddModel(std::move(square));
    d.Finish();
    d.image.SetNoBorder(true);
    const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
    const auto events = hooks.Of("polypolyline");
    ASSERT_EQ(events.size(), 1u);
    const auto pieces = PiecesOf(*events[0]);
    if (!continuous) {
      // Each side of 100 alone: 3 repetitions of 30, the rest split, so
      // dashes at 0-15, 25-45, 55-75 and 85-100; the closing side too.
      ASSERT_EQ(pieces.size(), 16u);
      const std::vector<std::vector<TPoint>> first{
          {{0, 0}, {15, 0}}, {{25, 0}, {45, 0}}, {{55, 0}, {75, 0}}, {{85, 0}, {100, 0}}};
      for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(pieces[i], first[i]) << i;
      EXPECT_EQ(pieces[12], (std::vector<TPoint>{{0, 100}, {0, 85}}));
      EXPECT_EQ(pieces[15], (std::vector<TPoint>{{0, 15}, {0, 0}}));
    } else {
      // One pattern from the first vertex: 0-20, 30-50, 60-80, 90-110
      // round the corner, ... and the last dash from 390 cut at 400.
      ASSERT_EQ(pieces.size(), 14u);
      EXPECT_EQ(pieces[0], (std::vector<TPoint>{{0, 0}, {20, 0}}));
      EXPECT_EQ(pieces[3], (std::vector<TPoint>{{90, 0}, {100, 0}, {100, 10}}));
      EXPECT_EQ(pieces[13], (std::vector<TPoint>{{0, 10}, {0, 0}}));
    }
  }
}

TEST(LineTypeDrawing, GlobalEntityAndPatternScalesMultiply) {
  DrawingBuilder<> d;
  TsgDXFLineType* dashed = d.LineType("DASHED", {5, -5});
  dashed->SetLineTypeScale(3);
  auto line = MakeLine({0, 0, 0}, {100, 0, 0});
  line->SetLineType(dashed);
  line->SetLineTypeScale(0.5);
  d.AddModel(std::move(line));
  d.db.Header().LTScale = 2;
  d.Finish();
  d.image.SetNoBorder(true);
  RecordingHooks hooks = d.Draw(TRect{0, 0, 200, 100});
  auto events = hooks.Of("polypolyline");
  ASSERT_EQ(events.size(), 1u);
  // Scale 3: dashes and gaps of 15, dashes at 0-12.5, 27.5-42.5, 57.5-72.5
  // and 87.5-100, doubled on the device.
  std::vector<int> xs;
  for (const TPoint& p : events[0]->Points) xs.push_back(p.X);
  EXPECT_EQ(xs, (std::vector<int>{0, 25, 55, 85, 115, 145, 175, 200}));
  // A global scale so small the pattern repeats more than 8000 times: one
  // continuous piece.
  d.db.Header().LTScale = 0.0001;
  hooks = d.Draw(TRect{0, 0, 200000, 100000});
  events = hooks.Of("polypolyline");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->Counts, (std::vector<std::int32_t>{2}));
}

TEST(LineTypeDrawing, LineWithThicknessDrawsTheFaceOfEveryDash) {
  DrawingBuilder<> d;
  TsgDXFLineType* dashed = d.LineType("DASHED", {20, -10});
  auto line = MakeLine({0, 0, 0}, {100, 0, 0});
  line->SetThickness(10);
  line->SetExtrusion({0, -1, 0});  // the face hangs below the line in plan
  line->SetLineType(dashed);
  d.AddModel(std::move(line));
  d.AddModel(MakeLine({0, -10, 0}, {100, -10, 0}));  // extents
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 10});
  const auto events = hooks.Of("polypolyline");
  ASSERT_EQ(events.size(), 1u);
  const auto faces = PiecesOf(*events[0]);
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(faces[0], (std::vector<TPoint>{{0, 10}, {15, 10}, {15, 0}, {0, 0}, {0, 10}}));
  EXPECT_EQ(faces[3], (std::vector<TPoint>{{85, 10}, {100, 10}, {100, 0}, {85, 0}, {85, 10}}));
}

TEST(LineTypeDrawing, WidePolylineDashesKeepTheWidthTaper) {
  DrawingBuilder<> d;
  TsgDXFLineType* dashed = d.LineType("DASHED", {20, -10});
  auto wide = std::make_unique<TsgDXFLWPolyline>();
  wide->AddVertex({0, 50, 0}, 0, 0, 20);  // tapers from 0 to 20
  wide->AddVertex({100, 50, 0});
  wide->SetLineType(dashed);
  d.AddModel(std::move(wide));
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 20});
  const auto quads = hooks.Of("polygon");
  // Dashes 0-15, 25-45, 55-75, 85-100, each its own quadrilateral whose
  // half-width is a tenth of its distance from the start.
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0]->Points, (std::vector<TPoint>{{0, 10}, {15, 12}, {15, 8}, {0, 10}}));
  EXPECT_EQ(quads[3]->Points, (std::vector<TPoint>{{85, 18}, {100, 20}, {100, 0}, {85, 2}}));

  // Without a pattern a run of no width between wide ones is still drawn.
  DrawingBuilder<> e;
  auto mixed = std::make_unique<TsgDXFLWPolyline>();
  mixed->AddVertex({0, 50, 0}, 0, 10, 10);
  mixed->AddVertex({50, 50, 0});
  mixed->AddVertex({100, 50, 0});
  e.AddModel(std::move(mixed));
  e.Finish();
  e.image.SetNoBorder(true);
  const RecordingHooks plain = e.Draw(TRect{0, 0, 100, 10});
  EXPECT_EQ(plain.Of("polygon").size(), 1u);
  const auto thin = plain.Of("polypolyline");
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(thin[0]->Points, (std::vector<TPoint>{{50, 5}, {100, 5}}));
}

std::vector<TsgDXFEntity*> LoadDxf(TsgCADdxfImage& image, const std::string& text) {
  image.LoadFromStream(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::vector<TsgDXFEntity*> out;
  TsgDXFEntity* model = image.Converter().ModelSpaceBlock();
  for (int i = 0; i < model->Count(); ++i) out.push_back(model->Item(i));
  return out;
}

// A gas line: dash 0.5, gap 0.2 carrying the text "GAS" 0.1 high, turned by
// 90 degrees (radians in the file), gap 0.25.
constexpr const char* kGasLine =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n"
    "0\nTABLE\n2\nLTYPE\n70\n1\n"
    "0\nLTYPE\n5\n40\n2\nGAS_LINE\n70\n0\n3\nGas ----GAS----\n72\n65\n73\n3\n40\n0.95\n"
    "49\n0.5\n74\n0\n"
    "49\n-0.2\n74\n2\n75\n0\n340\n11\n46\n0.1\n50\n1.5707963\n44\n-0.1\n45\n-0.05\n9\nGAS\n"
    "49\n-0.25\n74\n0\n"
    "0\nENDTAB\n"
    "0\nTABLE\n2\nSTYLE\n70\n1\n"
    "0\nSTYLE\n5\n11\n2\nSTANDARD\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n2.5\n3\nsimplex."
    "shx\n4\n\n"
    "0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n6\nGAS_LINE\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

TEST(LineTypeDrawing, DxfLineTypeWithTextElement) {
  TsgCADdxfImage image;
  const auto entities = LoadDxf(image, kGasLine);
  ASSERT_EQ(entities.size(), 1u);
  const auto* lt = dynamic_cast<const TsgDXFLineType*>(entities[0]->LineType());
  ASSERT_NE(lt, nullptr);
  const TsgLines& lines = lt->Lines();
  ASSERT_EQ(lines.ElementCount(), 3);
  const TsgLTypeElement* text = lines.Element(1);
  EXPECT_EQ(text->Flags, kLTypeText);
  EXPECT_EQ(text->Text, "GAS");
  EXPECT_NEAR(text->Rotation, 90.0, 1e-5);
  EXPECT_DOUBLE_EQ(text->Scale, 0.1);
  EXPECT_DOUBLE_EQ(text->XOffset, -0.1);
  EXPECT_DOUBLE_EQ(text->YOffset, -0.05);
  ASSERT_NE(text->Style, nullptr);
  EXPECT_NE(text->Style->Get(), nullptr);
  EXPECT_DOUBLE_EQ(lines.PatternLength(), 0.95);
  EXPECT_EQ(lines.Element(3), nullptr);

  // Dash, gap, the text, gap. The text starts at its offsets from the
  // position after the gap and, turned by 90 degrees, reads along y with
  // its letters reaching 0.1 towards -x.
  const auto& entries = lines.Entries();
  ASSERT_EQ(entries.size(), 4u);
  ASSERT_NE(entries[2].Kind & 3, kLinesEntryDash);
  if (entries[2].Geometry.empty()) GTEST_SKIP() << "no SHX font for the text element";
  TFRect box = EmptyBox;
  for (const auto& line : entries[2].Geometry)
    for (const TFPoint& p : line) ExpandBox(box, p);
  EXPECT_NEAR(box.Right(), -0.1, 0.02);
  EXPECT_NEAR(box.Left(), -0.2, 0.02);
  EXPECT_NEAR(box.Bottom(), -0.05, 0.02);
  EXPECT_GT(box.Top() - box.Bottom(), 0.15);  // three letters along y

  // Drawn: ten repetitions of dashes and as many texts across the line.
  image.SetNoBorder(true);
  RecordingHooks hooks;
  image.SetOutputHooks(&hooks);
  image.SetExportMode(true);
  image.DrawLayout(TRect{0, 0, 1000, 100});
  image.SetOutputHooks(nullptr);
  const auto events = hooks.Of("polypolyline");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_GT(events[0]->Counts.size(), 30u);
}

}  // namespace
}  // namespace plotwright
