// Drawing of fills and hatches, and DXF hatch records read into fill objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "drawing_fixture.h"
#include "kernel/geometry.h"
#include "model/hatches.h"
#include "render/dxf_image.h"

namespace plotwright {
namespace {

using testing::DrawingBuilder;
using testing::HookEvent;
using testing::RecordingHooks;

// Checks fills and hatches from two sides: objects built in memory are drawn and judged by the
// primitives the recording hooks received, and DXF records are loaded and judged by the objects
// they became. Square adds one closed loop of four lines to a fill, and a second call on the same
// fill gives it an inner loop. Area sums the rectangles a holed fill is sent as, and LoadDxf lists
// the entities of model space. The last tests take malformed records and a corpus drawing, where
// only loading and ring counts matter.
void Square(TsgCADCurvePolygon& p, double x0, double y0, double x1, double y1) {
  Tsg2DBoundaryList* path = p.AddBoundary(1);
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x0, y0}, TF2DPoint{x1, y0}));
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x1, y0}, TF2DPoint{x1, y1}));
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x1, y1}, TF2DPoint{x0, y1}));
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x0, y1}, TF2DPoint{x0, y0}));
}

// Rectangles are added one by one, so overlapping ones would count twice and push the sum above
// the expected area.
std::uint64_t Area(const HookEvent* e) {
  std::uint64_t a = 0;
  for (const TRect& r : e->Rects)
    a +=
        static_cast<std::uint64_t>(r.Right - r.Left) * static_cast<std::uint64_t>(r.Bottom - r.Top);
  return a;
}

TEST(HatchDrawing, SolidFillWithAHoleIsSentAsRectangles) {
  DrawingBuilder<> d;
  auto holed = std::make_unique<TsgCADCurvePolygon>();
  Square(*holed, 0, 0, 100, 100);
  // Both squares run the same way round and carry the same path flag, so a winding rule would fill
  // the inner one; only an even-odd reading leaves it open.
  Square(*holed, 30, 30, 70, 70);
  holed->SetColor(TsgColorCAD::FromIndex(1));
  d.AddModel(std::move(holed));
  d.Finish();
  // Without a border the drawing of 100 units covers the 100 pixels exactly, one pixel a unit, so
  // the area can be compared without tolerance: 10000 - 1600 = 8400.
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  // A polygon event is a single ring without counts and cannot express a hole, so this fill has to
  // go out as rectangles.
  EXPECT_TRUE(hooks.Of("polygon").empty());
  const auto rects = hooks.Of("fillrects");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(hooks.BrushAt(rects[0]), 0x0000FFu);
  EXPECT_EQ(Area(rects[0]), 100u * 100u - 40u * 40u);
  // The area alone could match with rectangles in the wrong places. The union is therefore probed
  // at one pixel inside the hole, (50, 50), and one in the solid part to its left, (10, 50).
  TsgRegion region;
  for (const TRect& r : rects[0]->Rects)
    region = region.Union(TsgRegion::FromRect({r.Left, r.Top, r.Right, r.Bottom}));
  EXPECT_FALSE(region.Contains(TPoint{50, 50}));
  EXPECT_TRUE(region.Contains(TPoint{10, 50}));
  // One save is matched by one restore, so state changed for the fill does not carry over to what
  // is drawn next.
  EXPECT_EQ(hooks.Of("save").size(), 1u);
  EXPECT_EQ(hooks.Of("restore").size(), 1u);
}

TEST(HatchDrawing, GradientUsesItsFirstColourAndGreyModeGreysIt) {
  for (std::uint8_t mode : {0, 2}) {
    DrawingBuilder<> d;
    auto g = std::make_unique<TsgCADCurvePolygon>();
    Square(*g, 0, 0, 10, 10);
    g->SetGradientName("LINEAR");
    g->SetGradientColor(0, TsgColorCAD::FromRGB(0x00FF00));
    // The object's own red must not show in either mode, since the gradient's first colour takes
    // its place.
    g->SetColor(TsgColorCAD::FromIndex(1));
    d.AddModel(std::move(g));
    d.Finish();
    d.image.SetDrawMode(mode);
    const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
    const auto polygons = hooks.Of("polygon");
    ASSERT_EQ(polygons.size(), 1u);
    // Mode 2 expects equal channels, a grey; mode 0 keeps the green. Green has the same value in
    // RGB and BGR order, so byte order plays no part here.
    EXPECT_EQ(hooks.BrushAt(polygons[0]), mode == 2 ? 0x808080u : 0x00FF00u);
  }
}

TEST(HatchDrawing, PatternSegmentsNoFillAndBrushTypes) {
  struct Case {
    int type;
    const char* drawn;
  };
  // Type 8 sends the pattern's segments, type 1 draws nothing, which the empty string stands for,
  // and type 6 fills the outline.
  for (const Case c : {Case{8, "polypolyline"}, Case{1, ""}, Case{6, "polygon"}}) {
    DrawingBuilder<> d;
    auto h = std::make_unique<TsgCADHatch>();
    Square(*h, 0, 0, 10, 10);
    TsgHatchPatternLine& l = h->PatternData()->AddPatternLine();
    l.Offset = {0, 2, 0};
    h->SetPatternType(c.type);
    TsgCADHatch* raw = d.AddModel(std::move(h));
    d.Finish();
    const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
    const auto drawn = hooks.Drawn();
    if (*c.drawn == 0) {
      EXPECT_TRUE(drawn.empty()) << c.type;
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u) << c.type;
    EXPECT_EQ(drawn[0]->Kind, c.drawn);
    if (c.type == 8) {
      // Segments are stored as pairs of points and each pair becomes a run of its own: 10 stored
      // points would give five counts of 2.
      EXPECT_EQ(drawn[0]->Counts.size() * 2,
                static_cast<std::size_t>(raw->PatternSegments().Count()));
      for (std::int32_t n : drawn[0]->Counts) EXPECT_EQ(n, 2);
    }
  }
}

TEST(HatchDrawing, ExtrudedFillIsDrawnThroughItsMatrix) {
  DrawingBuilder<> d;
  auto m = std::make_unique<TsgCADMPolygon>();
  Square(*m, 0, 0, 10, 10);
  m->SetOffset({90, 90, 0});
  d.AddModel(std::move(m));
  // The marker at the origin holds the lower left corner of the drawing. The extent then runs from
  // 0 to 100, one pixel a unit, with the shifted polygon covering 90 to 100.
  auto marker = std::make_unique<TsgCADCurvePolygon>();
  Square(*marker, 0, 0, 10, 10);
  d.AddModel(std::move(marker));
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  const auto polygons = hooks.Of("polygon");
  ASSERT_EQ(polygons.size(), 2u);
  // The multi-polygon's offset places it in the far corner of the drawing.
  int maxX = 0;
  // The multi-polygon was added first and is expected first among the events. The limit of 99
  // leaves one pixel for rounding at the edge.
  for (const TPoint& p : polygons[0]->Points) maxX = std::max(maxX, p.X);
  EXPECT_GE(maxX, 99);
}

// The returned pointers belong to the image's model space, so they are valid only while the image
// lives and its content stays unchanged.
std::vector<TsgDXFEntity*> LoadDxf(TsgCADdxfImage& image, const std::string& text) {
  image.LoadFromStream(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::vector<TsgDXFEntity*> out;
  TsgDXFEntity* model = image.Converter().ModelSpaceBlock();
  for (int i = 0; i < model->Count(); ++i) out.push_back(model->Item(i));
  return out;
}

// Bit 2 of group 92 marks a polyline path: with 92 = 3 the four entries announced by 93 are
// vertices, while with 92 = 0 they are edges, each opened by its type in group 72.
constexpr const char* kHatches =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    // A solid hatch with a square polyline path and a hole of lines.
    "0\nHATCH\n8\n0\n62\n3\n10\n0.0\n20\n0.0\n30\n2.5\n2\nSOLID\n70\n1\n71\n0\n91\n2\n"
    "92\n3\n72\n0\n73\n1\n93\n4\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n20\n10\n10\n0\n20\n10\n97\n0"
    "\n"
    "92\n0\n93\n4\n72\n1\n10\n3\n20\n3\n11\n7\n21\n3\n72\n1\n10\n3\n20\n7\n11\n7\n21\n7\n"
    "72\n1\n10\n3\n20\n3\n11\n3\n21\n7\n72\n1\n10\n7\n20\n7\n11\n7\n21\n3\n97\n0\n"
    "75\n0\n76\n1\n98\n1\n10\n5\n20\n5\n"
    "450\n1\n451\n0\n460\n1.5707963267948966\n461\n0.5\n452\n0\n453\n2\n"
    "463\n0\n63\n5\n421\n255\n463\n1\n63\n2\n421\n16776960\n470\nLINEAR\n"
    // A patterned hatch: an arc and a spline edge, horizontal dashed lines.
    "0\nHATCH\n8\n0\n10\n0\n20\n0\n30\n0\n2\nUSER\n70\n0\n71\n0\n91\n1\n92\n1\n93\n3\n"
    "72\n1\n10\n0\n20\n0\n11\n10\n21\n0\n"
    "72\n2\n10\n10\n20\n5\n40\n5\n50\n270\n51\n90\n73\n1\n"
    "72\n4\n94\n3\n73\n0\n74\n0\n95\n8\n96\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40"
    "\n1\n"
    "10\n10\n20\n10\n10\n6\n20\n12\n10\n3\n20\n4\n10\n0\n20\n0\n97\n2\n11\n1\n21\n1\n11\n2\n21\n2\n"
    "97\n0\n75\n0\n76\n0\n52\n0\n41\n1\n77\n0\n78\n1\n"
    "53\n0\n43\n0\n44\n0\n45\n0\n46\n1\n79\n2\n49\n2\n49\n-1\n98\n0\n"
    // A multi-polygon with its own fill colour and offset.
    "0\nMPOLYGON\n8\n0\n70\n1\n10\n0\n20\n0\n30\n0\n2\nSOLID\n71\n1\n91\n1\n92\n0\n72\n0\n73\n1\n93"
    "\n3\n"
    "10\n0\n20\n0\n10\n4\n20\n0\n10\n4\n20\n4\n76\n1\n63\n4\n11\n100\n21\n50\n"
    "0\nENDSEC\n0\nEOF\n";

TEST(HatchDxf, HatchAndMultiPolygonRecords) {
  TsgCADdxfImage image;
  const std::vector<TsgDXFEntity*> entities = LoadDxf(image, kHatches);
  ASSERT_EQ(entities.size(), 3u);
  // Model space is ordered by elevation: find the objects by class.
  auto find = [&](TsgCADEntityKind kind) {
    for (TsgDXFEntity* e : entities)
      if (e->Kind() == kind) return e;
    // The cast gives both returns the same type, which the lambda needs for its return type to be
    // deduced.
    return static_cast<TsgDXFEntity*>(nullptr);
  };

  // The solid hatch became a curve polygon with two rings and its gradient.
  auto* solid = dynamic_cast<TsgCADCurvePolygon*>(find(ceCurvePolygon));
  ASSERT_NE(solid, nullptr);
  // Group 2 of the record says SOLID; the gradient data that follows is what gives the fill this
  // name.
  EXPECT_EQ(solid->HatchName(), "GRADIENT");
  ASSERT_EQ(solid->Rings().size(), 2u);
  EXPECT_DOUBLE_EQ(PolygonArea(solid->Rings()[0].Span()), 100);
  // The hole's lines are not listed head to tail: the first ends at (7, 3) and the second starts
  // at (3, 7). A ring of area 4 * 4 = 16 comes out only if they are reordered and some of them
  // turned round.
  EXPECT_DOUBLE_EQ(PolygonArea(solid->Rings()[1].Span()), 16);
  EXPECT_EQ(solid->GradientType(), 4);
  // The file holds the angle in radians, 1.5707963..., and the object returns degrees.
  EXPECT_NEAR(solid->GradientAngle(), 90, 1e-9);
  EXPECT_EQ(solid->GradientCentered(), 0);
  // 421 groups fill the slots in order; the 63 groups land in dropped slots.
  EXPECT_FALSE(solid->GradientColor(0).IsIndex());
  // Red and blue change places on reading: the file has red in the highest of the three bytes,
  // Value has it in the lowest.
  EXPECT_EQ(solid->GradientColor(0).Value, 0xFF0000);  // file 0x0000FF, blue
  EXPECT_EQ(solid->GradientColor(1).Value, 0x00FFFF);  // file 0xFFFF00, yellow
  EXPECT_EQ(solid->Elevation(), (TFPoint{0, 0, 2.5}));
  EXPECT_DOUBLE_EQ(solid->GetBox().Z1(), 2.5);

  auto* hatch = dynamic_cast<TsgCADHatch*>(find(ceHatch));
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->HatchName(), "USER");
  ASSERT_EQ(hatch->BoundaryCount(), 1);
  ASSERT_EQ(hatch->Boundaries()->Paths()[0]->Count(), 3);
  const auto* spline = dynamic_cast<const Tsg2DSpline*>(hatch->Boundaries()->Paths()[0]->Edge(2));
  ASSERT_NE(spline, nullptr);
  // A spline of degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots. The two fit points that
  // follow in the record must not be added to the control points.
  EXPECT_EQ(spline->ControlPoints().Count(), 4);
  EXPECT_EQ(spline->Knots().Count(), 8);
  EXPECT_EQ(spline->Degree(), 3);
  // The edges join into one ring: the line ends at (10, 0), the arc about (10, 5) with radius 5
  // runs from there to (10, 10), and the spline leads back to (0, 0).
  ASSERT_EQ(hatch->Rings().size(), 1u);
  ASSERT_EQ(hatch->PatternData()->PatternLines().size(), 1u);
  EXPECT_TRUE(hatch->PatternData()->PatternLines()[0].HasDashes);
  EXPECT_FALSE(hatch->PatternSegments().empty());
  // Dashes of 2 with gaps of 1: no piece is longer than a dash.
  const TFPointList& seg = hatch->PatternSegments();
  // Points come in pairs, hence the step of 2. Pieces may be shorter than 2 where the boundary
  // cuts a dash, so only the upper limit is tested.
  for (int i = 0; i + 1 < seg.Count(); i += 2) EXPECT_LE(Distance2D(seg[i], seg[i + 1]), 2 + 1e-9);

  auto* mp = dynamic_cast<TsgCADMPolygon*>(find(ceMPolygon));
  ASSERT_NE(mp, nullptr);
  EXPECT_TRUE(mp->SolidFill());
  EXPECT_EQ(mp->FillColor().Value, 4);
  EXPECT_EQ(mp->Offset(), (TFPoint{100, 50, 0}));
  ASSERT_EQ(mp->Rings().size(), 1u);
  // The vertices start at x = 0, so a left side of 100 shows that the box includes the offset from
  // group 11.
  EXPECT_DOUBLE_EQ(mp->GetBox().Left(), 100);
}

TEST(HatchDxf, HostileHatchRecordsLoad) {
  // Edges before any path, a path that never ends, a huge dash count, an
  // unknown edge type, stray bulges and knots.
  const std::string text =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nHATCH\n72\n1\n10\n1\n20\n1\n42\n5\n91\n1\n92\n2\n42\n1\n72\n9\n10\n5\n"
      "72\n1\n10\n1e308\n20\n1e308\n11\n-1e308\n53\n45\n45\n1e-300\n46\n0\n79\n2147483647\n49\n1\n"
      "0\nHATCH\n91\n1\n92\n0\n72\n3\n10\n0\n20\n0\n11\n0\n21\n0\n40\n0\n72\n4\n94\n300\n40\n5\n"
      "0\nMPOLYGON\n91\n1\n72\n0\n42\n1\n"
      "0\nENDSEC\n0\nEOF\n";
  TsgCADdxfImage image;
  // Only the absence of an exception is checked; what becomes of such records is left open.
  EXPECT_NO_THROW(LoadDxf(image, text));
}

TEST(HatchCorpus, HatchDrawingsLoadWithRings) {
  const std::filesystem::path file =
      std::filesystem::path(PLOTWRIGHT_CORPUS_DIR) / "dxf" / "hatches_1.dxf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "corpus not found: " << file;
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TsgCADdxfImage image;
  const std::vector<TsgDXFEntity*> entities = LoadDxf(image, text);
  int fills = 0, holed = 0;
  for (TsgDXFEntity* e : entities) {
    auto* f = dynamic_cast<TsgCADPolyPolygon*>(e);
    if (!f) continue;
    ++fills;
    EXPECT_FALSE(f->Rings().empty());
    if (f->Rings().size() > 1) ++holed;
  }
  // These numbers belong to this one corpus file and have to change with it: exactly 10 fills, at
  // least 4 of them with more than one ring.
  EXPECT_EQ(fills, 10);
  EXPECT_GE(holed, 4);
}

}  // namespace
}  // namespace plotwright
