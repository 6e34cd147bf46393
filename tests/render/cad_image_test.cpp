// The drawing image: draw box and matrix, traversal, visibility, colours,
// widths, patterns, clips and fills, as seen through a recording hook set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "drawing_fixture.h"
#include "kernel/geometry.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/polylines.h"
#include "model/viewports.h"
#include "model/vport_table.h"
#include "platform/region.h"
#include "render/dwg_image.h"
#include "render/dxf_image.h"

namespace plotwright {
namespace {

using testing::DrawingBuilder;
using testing::HookEvent;
using testing::RecordingHooks;

// The caller still owns the returned line, so its layer, colour or line type can be set before
// AddModel takes it over.
std::unique_ptr<TsgDXFLine> MakeLine(TFPoint a, TFPoint b) {
  auto line = std::make_unique<TsgDXFLine>();
  line->SetPoint(a);
  line->SetPoint1(b);
  return line;
}

// EXPECT_EQ cannot deduce a type from a bare brace list. This wrapper gives the list a vector
// type, and its parentheses keep the commas from splitting the macro's arguments.
std::vector<TPoint> Pts(std::initializer_list<TPoint> p) { return p; }

// A line from (0, 0) to (100, 50) gives extents with unequal sides, so a border taken as a
// distance and one taken as a fraction cannot give the same box.
TEST(DrawBox, BorderModesAndBadRatios) {
  DrawingBuilder<> d;
  d.AddModel(MakeLine({0, 0, 0}, {100, 50, 0}));
  d.Finish();
  // Mode 0: the ratio is a distance on every side.
  d.image.SetBorderRatio(2.0);
  TFRect box = d.image.DrawBox();
  EXPECT_DOUBLE_EQ(box.Left(), -2);
  EXPECT_DOUBLE_EQ(box.Right(), 102);
  EXPECT_DOUBLE_EQ(box.Bottom(), -2);
  EXPECT_DOUBLE_EQ(box.Top(), 52);
  // Mode 1: a fraction of width and height.
  d.image.SetBorderMode(1);
  d.image.SetBorderRatio(0.125);
  box = d.image.DrawBox();
  EXPECT_DOUBLE_EQ(box.Left(), -12.5);
  EXPECT_DOUBLE_EQ(box.Right(), 112.5);
  EXPECT_DOUBLE_EQ(box.Bottom(), -6.25);
  EXPECT_DOUBLE_EQ(box.Top(), 56.25);
  // A ratio that is not a non-negative number counts as 1.0.
  d.image.SetBorderMode(0);
  // Falling back to 1.0 moves the left edge from 0 to -1 here, and the right edge from 100 to 101
  // for the NaN below.
  d.image.SetBorderRatio(-3.0);
  EXPECT_DOUBLE_EQ(d.image.DrawBox().Left(), -1);
  d.image.SetBorderRatio(std::nan(""));
  EXPECT_DOUBLE_EQ(d.image.DrawBox().Right(), 101);
  // The ratio is still NaN at this point, so the exact 100 shows that the switch leaves the ratio
  // out altogether.
  d.image.SetNoBorder(true);
  EXPECT_DOUBLE_EQ(d.image.DrawBox().Right(), 100);
}

// Extents of zero width and height give no scale to divide by. The matrix must fall back to a
// scale of 1 and put the point at half the device size, (500, 250) for 1000 x 500.
TEST(DrawMatrix, SinglePointExtentsLandInTheCentre) {
  DrawingBuilder<> d;
  auto point = std::make_unique<TsgDXFPoint>();
  point->SetPoint({5, 7, 0});
  d.AddModel(std::move(point));
  d.Finish();
  d.image.SetBorderMode(1);  // a zero box keeps zero size
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 1000, 500});
  const auto pixels = hooks.Of("pixel");
  ASSERT_EQ(pixels.size(), 1u);
  EXPECT_EQ(pixels[0]->Points[0], (TPoint{500, 250}));
  EXPECT_DOUBLE_EQ(d.image.DrawMatrix().XAxis.x, 1.0);
  EXPECT_DOUBLE_EQ(d.image.DrawMatrix().YAxis.y, 1.0);
}

// The two lines along the axes make a 10 x 10 box, so a 100 x 100 device scales by 10. In export
// mode drawing y = 0 stays at device 0. On screen it lands at 100, the device height, and y = 10
// lands at 0.
TEST(DrawMatrix, ExportKeepsYUpScreenTurnsItDown) {
  DrawingBuilder<> d;
  d.AddModel(MakeLine({0, 0, 0}, {10, 0, 0}));
  d.AddModel(MakeLine({0, 0, 0}, {0, 10, 0}));
  d.Finish();
  d.image.SetNoBorder(true);
  RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  auto lines = hooks.Of("polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->Points, Pts({{0, 0}, {100, 0}}));
  EXPECT_EQ(lines[1]->Points, Pts({{0, 0}, {0, 100}}));
  // Independent scales: a 200 x 100 device stretches x only.
  hooks = d.Draw(TRect{0, 0, 200, 100});
  // The events returned by Of point into the recording, so they are fetched again each time hooks
  // is overwritten.
  lines = hooks.Of("polyline");
  EXPECT_EQ(lines[0]->Points, Pts({{0, 0}, {200, 0}}));
  hooks = d.Draw(TRect{0, 0, 100, 100}, /*exportMode=*/false);
  lines = hooks.Of("polyline");
  EXPECT_EQ(lines[1]->Points, Pts({{0, 100}, {0, 0}}));
}

// The pen and brush colours come before any geometry, so a device has both set before the first
// line reaches it.
TEST(Traversal, FirstColoursAreSentAndProgressCountsEntities) {
  DrawingBuilder<> d;
  d.AddModel(MakeLine({0, 0, 0}, {10, 10, 0}));
  d.AddModel(MakeLine({0, 10, 0}, {10, 0, 0}));
  d.Finish();
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  // The checks below index the first two events, so a shorter recording has to stop the test here.
  ASSERT_GE(hooks.Events.size(), 2u);
  EXPECT_EQ(hooks.Events[0].Kind, "color");
  EXPECT_EQ(hooks.Events[0].Target, TsgColorTarget::kPen);
  EXPECT_EQ(hooks.Events[0].Colour, 0u);
  EXPECT_EQ(hooks.Events[1].Target, TsgColorTarget::kBrush);
  EXPECT_EQ(hooks.Progress, 2);
  // Colour and width are sent only when they change.
  int colours = 0, widths = 0;
  for (const HookEvent& e : hooks.Events) {
    colours += e.Kind == "color";
    widths += e.Kind == "width";
  }
  // Two colour events are the opening pen and brush. The second line has the same colour and width
  // as the first and adds no event of either kind.
  EXPECT_EQ(colours, 2);
  EXPECT_EQ(widths, 1);
}

// Four lines take their colours from different sources: a layer, an index of their own, the index
// 255 that gets special treatment, and the image default. Expected values hold red in the low
// byte, so index 1 gives 0x0000FF and index 3 gives 0x00FF00. Pens are compared in the order in
// which the lines were added.
TEST(Colours, ResolutionDrawModesAndShadow) {
  DrawingBuilder<> d;
  TsgDXFLayer* green = d.db.LayerByName("GREEN");
  green->SetColor(TsgColorCAD::FromIndex(3));
  auto on_layer = MakeLine({0, 0, 0}, {10, 0, 0});
  on_layer->SetLayer(green);
  d.AddModel(std::move(on_layer));
  auto red = MakeLine({0, 1, 0}, {10, 1, 0});
  red->SetColor(TsgColorCAD::FromIndex(1));
  d.AddModel(std::move(red));
  auto white = MakeLine({0, 2, 0}, {10, 2, 0});
  white->SetColor(TsgColorCAD::FromIndex(255));
  d.AddModel(std::move(white));
  d.AddModel(MakeLine({0, 3, 0}, {10, 3, 0}));  // layer "0": foreground
  d.Finish();
  d.image.SetDefaultColor(0x123456);

  // A colour is recorded only when it changes, so a polyline event need not have one just before
  // it. PenAt looks up the pen in force at that event.
  auto pens = [](const RecordingHooks& h) {
    std::vector<std::uint32_t> out;
    for (const HookEvent* e : h.Of("polyline")) out.push_back(h.PenAt(e));
    return out;
  };
  // On screen (no export running) the white grey of index 255 on a white page
  // becomes the shadow grey.
  RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  EXPECT_EQ(pens(hooks), (std::vector<std::uint32_t>{0x00FF00, 0x0000FF, 0xB2B2B2, 0x123456}));
  // The override turns the grey substitution off, so the third line returns to plain white. It
  // stays set for the draws below.
  d.image.SetColorOverride(1);
  hooks = d.Draw(TRect{0, 0, 100, 100});
  EXPECT_EQ(pens(hooks)[2], 0xFFFFFFu);
  // Draw mode 1 ignores layer and entity colours alike: the four lines come out in the default
  // colour.
  d.image.SetDrawMode(1);
  hooks = d.Draw(TRect{0, 0, 100, 100});
  EXPECT_EQ(pens(hooks), (std::vector<std::uint32_t>(4, 0x123456)));
  // Grey mode leaves lines in their colours.
  d.image.SetDrawMode(2);
  hooks = d.Draw(TRect{0, 0, 100, 100});
  EXPECT_EQ(pens(hooks)[1], 0x0000FFu);
}

// The width is the entity's or layer's weight, limited to a maximum, times the scale and divided
// by the unit size. With a unit size of 25.4 / 72, a weight of 0.5 gives 0.5 * 72 / 25.4, about
// 1.417.
TEST(LineWeights, ScaleLimitUnitAndDefault) {
  DrawingBuilder<> d;
  TsgDXFLayer* heavy = d.db.LayerByName("HEAVY");
  heavy->SetLineWeight(0.5);
  auto by_layer = MakeLine({0, 0, 0}, {1, 0, 0});
  by_layer->SetLayer(heavy);
  // AddModel hands back a plain pointer to the line it now owns, which stays usable for the width
  // queries below.
  TsgDXFLine* a = d.AddModel(std::move(by_layer));
  auto huge = MakeLine({0, 0, 0}, {1, 0, 0});
  huge->SetLineWeight(20.0);
  TsgDXFLine* b = d.AddModel(std::move(huge));
  TsgDXFLine* c = d.AddModel(MakeLine({0, 0, 0}, {1, 0, 0}));  // layer "0": default
  d.Finish();
  TsgCADImage& img = d.image;
  img.SetLineWeightScale(1.0);
  img.SetUnitSize(25.4 / 72.0);
  img.SetDefaultLineWidth(0.3);
  EXPECT_NEAR(img.LineWidthFor(*a, nullptr), 0.5 * 72 / 25.4, 1e-12);
  // The weight of 20 is cut to 8.875 before the unit size is applied, which gives about 25.16.
  EXPECT_NEAR(img.LineWidthFor(*b, nullptr), 8.875 * 72 / 25.4, 1e-12);
  EXPECT_NEAR(img.LineWidthFor(*c, nullptr), 0.3 * 72 / 25.4, 1e-12);
  // A unit size of 0 counts as 1; the program's scale of 0 draws hairlines.
  img.SetUnitSize(0.0);
  EXPECT_NEAR(img.LineWidthFor(*a, nullptr), 0.5, 1e-12);
  img.SetLineWeightScale(0.0);
  EXPECT_EQ(img.LineWidthFor(*a, nullptr), 0.0);
  // The scale goes back to 1 first, so that the zero below can come only from switching line
  // weights off.
  img.SetLineWeightScale(1.0);
  img.SetShowLineWeight(false);
  EXPECT_EQ(img.LineWidthFor(*a, nullptr), 0.0);
}

// The circle and the square both span 0 to 100, so on a 100 x 100 device without a border, device
// points equal drawing coordinates.
TEST(Curves, ArcsCirclesAndClosedPolylines) {
  DrawingBuilder<> d;
  auto circle = std::make_unique<TsgDXFCircle>();
  circle->SetPoint({50, 50, 0});
  circle->SetRadius(50);
  d.AddModel(std::move(circle));
  auto square = std::make_unique<TsgDXFLWPolyline>();
  square->AddVertex({0, 0, 0});
  square->AddVertex({100, 0, 0});
  square->AddVertex({100, 100, 0});
  square->AddVertex({0, 100, 0});
  square->SetClosed(true);
  d.AddModel(std::move(square));
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  const auto lines = hooks.Of("polyline");
  ASSERT_EQ(lines.size(), 2u);
  // A full circle is cut into 48 segments, and the start point is repeated to close it. The start
  // is at angle 0, which is (50 + 50, 50).
  EXPECT_EQ(lines[0]->Points.size(), 49u);
  EXPECT_EQ(lines[0]->Points.front(), (TPoint{100, 50}));
  EXPECT_EQ(lines[0]->Points.front(), lines[0]->Points.back());
  // The closing segment of a closed polyline is drawn.
  EXPECT_EQ(lines[1]->Points, Pts({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
}

// The box here runs from 0 to 100 both ways, so one drawing unit is one pixel. The solid supplies
// the bottom edge and the dot-sized line at y = 100 the top, so moving either would change the
// expected coordinates.
TEST(Curves, WidePolylineFillsItsOutlineAndSolidsAreFilled) {
  DrawingBuilder<> d;
  auto wide = std::make_unique<TsgDXFLWPolyline>();
  wide->AddVertex({0, 50, 0});
  wide->AddVertex({50, 50, 0});
  wide->AddVertex({100, 50, 0});
  wide->SetGlobalWidth(10);
  wide->SetColor(TsgColorCAD::FromIndex(5));
  d.AddModel(std::move(wide));
  auto solid = std::make_unique<TsgDXFSolid>();
  solid->SetPoint({0, 0, 0});
  solid->SetPoint1({10, 0, 0});
  solid->SetPoint2({0, 10, 0});
  solid->SetPoint3({10, 10, 0});
  d.AddModel(std::move(solid));
  d.AddModel(MakeLine({0, 100, 0}, {0, 100, 0}));  // a dot-sized line
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  const auto polygons = hooks.Of("polygon");
  ASSERT_EQ(polygons.size(), 3u);  // two outline quadrilaterals, one solid
  EXPECT_EQ(hooks.BrushAt(polygons[0]), 0xFF0000u);
  EXPECT_EQ(polygons[0]->Points.size(), 4u);
  std::set<int> ys;
  for (const TPoint& p : polygons[0]->Points) ys.insert(p.Y);
  // A width of 10 is split evenly about the centre line at y = 50, giving edges at 45 and 55.
  EXPECT_EQ(ys, (std::set<int>{45, 55}));
  // The solid in outline order, with width 1.
  EXPECT_EQ(polygons[2]->Points, Pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  // Widths are also sent only on change, so this walks to the solid's own event and keeps the last
  // width seen before it. It stays at -1 if none was sent.
  double width = -1;
  for (const HookEvent& e : hooks.Events) {
    if (&e == polygons[2]) break;
    if (e.Kind == "width") width = e.Width;
  }
  EXPECT_EQ(width, 1.0);
  // A line whose ends coincide has no length to stroke and is sent as a single pixel.
  EXPECT_EQ(hooks.Of("pixel").size(), 1u);
}

// The pattern is a dash of 0.5 and a gap of 0.25. The solid second line at y = 1 makes the box 2 x
// 1, so a 200 x 100 device scales by 100. Dashes then run 0 to 50, 75 to 125 and 150 to 200.
TEST(Patterns, DashedLineIsCutIntoPieces) {
  DrawingBuilder<> d;
  TsgDXFLineType* dashed = d.LineType("DASHED", {0.5, -0.25});
  auto line = MakeLine({0, 0, 0}, {2, 0, 0});
  line->SetLineType(dashed);
  d.AddModel(std::move(line));
  d.AddModel(MakeLine({0, 1, 0}, {2, 1, 0}));
  d.Finish();
  d.image.SetNoBorder(true);
  RecordingHooks hooks = d.Draw(TRect{0, 0, 200, 100});
  auto pieces = hooks.Of("polypolyline");
  ASSERT_EQ(pieces.size(), 1u);
  // Each count is the number of points in one piece; the points of the three pieces follow one
  // another in a single list.
  EXPECT_EQ(pieces[0]->Counts, (std::vector<std::int32_t>{2, 2, 2}));
  EXPECT_EQ(pieces[0]->Points, Pts({{0, 0}, {50, 0}, {75, 0}, {125, 0}, {150, 0}, {200, 0}}));
  // Too fine for the device: drawn solid.
  hooks = d.Draw(TRect{0, 0, 2, 1});
  EXPECT_TRUE(hooks.Of("polypolyline").empty());
  // By layer: the layer's line type.
  DrawingBuilder<> e;
  TsgDXFLineType* lt = e.LineType("HIDDEN", {0.5, -0.25});
  TsgDXFLayer* layer = e.db.LayerByName("H");
  layer->SetLineType(lt);
  // This line sets no line type of its own, so the dashes can come only from its layer.
  auto on_layer = MakeLine({0, 0, 0}, {2, 0, 0});
  on_layer->SetLayer(layer);
  e.AddModel(std::move(on_layer));
  e.Finish();
  e.image.SetNoBorder(true);
  hooks = e.Draw(TRect{0, 0, 200, 100});
  EXPECT_EQ(hooks.Of("polypolyline").size(), 1u);
}

// A solid fill entity of the kind the fill classes will produce.
class RingFill : public TsgDXFObjectEntityLineType {
 public:
  TsgCADEntityKind Kind() const override { return cePolyPolygon; }
  bool IsDrawable() const override { return true; }
  // The fill's extents come from the points of its rings, which places it in the draw box. Without
  // rings the result stays EmptyBox.
  TFRect GetBox() const override {
    TFRect box = EmptyBox;
    for (const auto& ring : rings)
      for (const TFPoint& p : ring) ExpandBox(box, p);
    return box;
  }
  // The rings are closed, with the first point repeated at the end, and a ring inside another cuts
  // a hole.
  std::vector<std::vector<TFPoint>> rings;
};

class FillImage : public TsgCADImage {
 protected:
  // Supplies ring data for RingFill entities. For other kinds it returns false and leaves fill
  // untouched.
  bool GetFillData(const TsgDXFEntity& entity, TsgFillData& fill) const override {
    const auto* f = dynamic_cast<const RingFill*>(&entity);
    if (!f) return false;
    fill.Rings = f->rings;
    fill.FillColor = entity.ColorValue();
    return true;
  }
};

// Gives five points, since the last repeats the first. Inner and outer squares made here turn the
// same way, so direction cannot be what marks a hole.
std::vector<TFPoint> Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
}

// The two fills take different routes: nested rings are cut into rectangles, while a single ring
// goes out as one polygon. The outer ring fixes the box at 100 x 100, so device and drawing units
// match.
TEST(Fills, OneRingIsAPolygonARingWithAHoleIsBandedRectangles) {
  DrawingBuilder<FillImage> d;
  auto holed = std::make_unique<RingFill>();
  holed->rings = {Square(0, 0, 100, 100), Square(30, 30, 70, 70)};
  holed->SetColor(TsgColorCAD::FromIndex(1));
  d.AddModel(std::move(holed));
  auto plain = std::make_unique<RingFill>();
  plain->rings = {Square(0, 0, 10, 10)};
  d.AddModel(std::move(plain));
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  const auto rects = hooks.Of("fillrects");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(hooks.BrushAt(rects[0]), 0x0000FFu);
  // The rectangles cover the ring minus the hole, each cell once.
  std::vector<TRegionRect> cells;
  std::uint64_t area = 0;
  for (const TRect& r : rects[0]->Rects) {
    cells.push_back({r.Left, r.Top, r.Right, r.Bottom});
    // The first factor is widened so that the product and the sum are 64-bit and unsigned. A
    // rectangle with its edges reversed would wrap to a huge value.
    area += static_cast<std::uint64_t>(r.Right - r.Left) * (r.Bottom - r.Top);
  }
  // The region is the union of the rectangles, while area is their plain sum. The two are equal
  // only when no rectangles overlap.
  const TsgRegion region = TsgRegion::FromRects(cells);
  EXPECT_EQ(region.Area(), area);
  // The outer square covers 10000 cells and the 40 x 40 hole takes away 1600, leaving 8400.
  EXPECT_EQ(area, 100u * 100u - 40u * 40u);
  EXPECT_FALSE(region.Contains(TPoint{50, 50}));
  EXPECT_TRUE(region.Contains(TPoint{10, 50}));
  // No polygon for the holed fill; the single ring is one.
  const auto polygons = hooks.Of("polygon");
  ASSERT_EQ(polygons.size(), 1u);
  // The ring keeps its repeated closing point, so a square has five points here, unlike the four
  // of a solid.
  EXPECT_EQ(polygons[0]->Points.size(), 5u);
  // Each fill is bracketed.
  EXPECT_EQ(hooks.Of("save").size(), 2u);
  EXPECT_EQ(hooks.Of("restore").size(), 2u);
}

// The cells start 10 apart in x and 5 apart in y. With a tick of length 1 the box is 21 x 5, so a
// 210 x 50 device scales by 10, which puts columns at 0, 100 and 200 and rows at 0 and 50.
TEST(Inserts, ArrayDrawsEveryCell) {
  DrawingBuilder<> d;
  TsgDXFBlock* block = d.AddBlock("TICK");
  d.Add(block, MakeLine({0, 0, 0}, {1, 0, 0}));
  auto array = std::make_unique<TsgCADMInsert>();
  array->SetBlock(block);
  array->SetColumnCount(3);
  array->SetRowCount(2);
  array->SetColSpacing(10);
  array->SetRowSpacing(5);
  d.AddModel(std::move(array));
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 210, 50});
  const auto lines = hooks.Of("polyline");
  ASSERT_EQ(lines.size(), 6u);
  // Using a set leaves the drawing order of the cells open. Together with the count of six it also
  // shows that no cell is drawn twice.
  std::set<std::pair<int, int>> starts;
  for (const HookEvent* e : lines) starts.insert({e->Points[0].X, e->Points[0].Y});
  EXPECT_EQ(starts, (std::set<std::pair<int, int>>{
                        {0, 0}, {100, 0}, {200, 0}, {0, 50}, {100, 50}, {200, 50}}));
}

// Turning off the insert's layer and freezing it act differently. Off hides just the block content
// that takes the insert's layer; frozen hides the whole insert, including content on other layers.
TEST(Inserts, LayerOffOrFrozenHidesBlockContent) {
  DrawingBuilder<> d;
  TsgDXFLayer* a = d.db.LayerByName("A");
  TsgDXFLayer* b = d.db.LayerByName("B");
  TsgDXFBlock* block = d.AddBlock("PART");
  d.Add(block, MakeLine({0, 0, 0}, {10, 0, 0}));  // layer "0": takes the insert's
  auto on_b = MakeLine({0, 5, 0}, {10, 5, 0});
  on_b->SetLayer(b);
  d.Add(block, std::move(on_b));
  auto insert = std::make_unique<TsgDXFInsert>();
  insert->SetBlock(block);
  insert->SetLayer(a);
  d.AddModel(std::move(insert));
  d.Finish();
  d.image.SetNoBorder(true);
  EXPECT_EQ(d.Draw(TRect{0, 0, 100, 50}).Of("polyline").size(), 2u);
  a->SetVisible(false);
  // The recording is a temporary that ends with this statement, so only the number of events may
  // be used afterwards, not the events themselves.
  auto lines = d.Draw(TRect{0, 0, 100, 50}).Of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  a->SetVisible(true);
  a->SetFrozen(true);
  EXPECT_TRUE(d.Draw(TRect{0, 0, 100, 50}).Of("polyline").empty());
  a->SetFrozen(false);
  // Freezing B removes just the line on B. The line on layer "0" follows the insert's layer A,
  // which is visible again.
  b->SetFrozen(true);
  EXPECT_EQ(d.Draw(TRect{0, 0, 100, 50}).Of("polyline").size(), 1u);
}

// The second, unclipped line has two jobs. It keeps the box at 100 x 100, and by coming after the
// restore it shows that the clip does not outlast the insert.
TEST(Inserts, ClippedInsertBracketsItsContentWithAClip) {
  DrawingBuilder<> d;
  TsgDXFBlock* block = d.AddBlock("WIDE");
  d.Add(block, MakeLine({0, 0, 0}, {100, 100, 0}));
  auto clipped = std::make_unique<TsgCADClipInsert>();
  clipped->SetBlock(block);
  // The corners are given as left-top and right-bottom with y pointing up, so the box covers 0 to
  // 50 both ways.
  clipped->SetClipBox(TFRect{{0, 50, 0}, {50, 0, 0}});
  d.AddModel(std::move(clipped));
  d.AddModel(MakeLine({0, 0, 0}, {100, 100, 0}));
  d.Finish();
  d.image.SetNoBorder(true);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  std::vector<std::string> order;
  for (const HookEvent& e : hooks.Events)
    if (e.Kind != "color" && e.Kind != "width") order.push_back(e.Kind);
  EXPECT_EQ(order,
            (std::vector<std::string>{"save", "cliprects", "polyline", "restore", "polyline"}));
  const auto clip = hooks.Of("cliprects");
  ASSERT_EQ(clip[0]->Rects.size(), 1u);
  EXPECT_EQ(clip[0]->Rects[0], (TRect{0, 0, 50, 50}));
}

// The block inserts itself one unit higher at each level, so drawing it has to stop at some depth.
// The bounds ask for some content and at most 200 lines, without fixing the depth.
TEST(Inserts, SelfInsertingBlockEnds) {
  DrawingBuilder<> d;
  TsgDXFBlock* block = d.AddBlock("LOOP");
  d.Add(block, MakeLine({0, 0, 0}, {10, 0, 0}));
  auto inner = std::make_unique<TsgDXFInsert>();
  inner->SetBlock(block);
  inner->SetPoint({0, 1, 0});
  d.Add(block, std::move(inner));
  auto outer = std::make_unique<TsgDXFInsert>();
  outer->SetBlock(block);
  d.AddModel(std::move(outer));
  d.Finish();
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  EXPECT_GE(hooks.Of("polyline").size(), 1u);
  EXPECT_LE(hooks.Of("polyline").size(), 200u);
}

std::unique_ptr<TsgDXFViewport> MakeViewport(std::uint64_t handle, TFPoint centre, double w,
                                             double h) {
  auto vp = std::make_unique<TsgDXFViewport>();
  vp->SetHandle(handle);
  vp->PSpaceCenter = centre;
  vp->PSpaceWidth = w;
  vp->PSpaceHeight = h;
  // Model [0, 10] x [0, 10] fills a 100 x 100 viewport.
  vp->MSpaceCenter = {5, 5, 0};
  // A model height of 10 shown in a viewport 100 high gives a scale of 10. Model (5, 5) lands on
  // the viewport's centre, so model 0 to 10 reaches 50 units to each side of it.
  vp->MSpaceHeight = 10;
  return vp;
}

// Two viewports show the same model lines on one sheet. The first is a plain rectangle; the second
// is clipped by a triangle and hides layer F.
TEST(Viewports, PaperLayoutShowsModelSpaceThroughClippedViewports) {
  DrawingBuilder<> d;
  d.AddModel(MakeLine({0, 0, 0}, {10, 10, 0}));
  TsgDXFLayer* frozen_in_second = d.db.LayerByName("F");
  auto on_f = MakeLine({0, 10, 0}, {10, 0, 0});
  on_f->SetLayer(frozen_in_second);
  d.AddModel(std::move(on_f));
  // Index 0 is model space, so index 1 is a paper layout.
  TsgDXFLayout* paper = d.db.LayoutAt(1);
  ASSERT_NE(paper, nullptr);
  TsgDXFBlock* sheet = paper->Block();
  // The first viewport (smallest handle) frames the sheet and shows nothing.
  d.Add(sheet, MakeViewport(0x100, {125, 50, 0}, 250, 100));
  TsgDXFViewport* plain = d.Add(sheet, MakeViewport(0x101, {50, 50, 0}, 100, 100));
  TsgDXFViewport* clipped = d.Add(sheet, MakeViewport(0x102, {200, 50, 0}, 100, 100));
  auto triangle = std::make_unique<TsgDXFLWPolyline>();
  triangle->AddVertex({150, 0, 0});
  triangle->AddVertex({250, 0, 0});
  triangle->AddVertex({150, 100, 0});
  triangle->SetClosed(true);
  // The boundary is hidden as an entity of its own, yet it still shapes the clip, and its outline
  // is drawn as the viewport's frame.
  triangle->SetVisible(false);
  clipped->SetClippingBoundary(d.Add(sheet, std::move(triangle)));
  // Frozen layers are listed by handle, stored as signed 64-bit values, hence the cast.
  clipped->FrozenLayers().Add(static_cast<std::int64_t>(frozen_in_second->Handle()));
  d.Finish();
  ASSERT_TRUE(plain->IsVisible());
  ASSERT_TRUE(clipped->IsVisible());
  // The layout is chosen before the box is read, so the extents are those of the sheet, 0 to 250,
  // and not those of the model lines.
  d.image.SetCurrentLayout(paper);
  d.image.SetNoBorder(true);
  const TFRect box = d.image.DrawBox();
  EXPECT_DOUBLE_EQ(box.Left(), 0);
  EXPECT_DOUBLE_EQ(box.Right(), 250);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 250, 100});
  std::vector<std::string> order;
  for (const HookEvent& e : hooks.Events)
    if (e.Kind != "color" && e.Kind != "width") order.push_back(e.Kind);
  // Frame, clip, model content, restore: twice; the layer frozen in the
  // second viewport shows only in the first.
  EXPECT_EQ(order, (std::vector<std::string>{"save", "polyline", "cliprects", "polyline",
                                             "polyline", "restore", "save", "polyline", "cliprects",
                                             "polyline", "restore"}));
  const auto lines = hooks.Of("polyline");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]->Points, Pts({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
  EXPECT_EQ(lines[1]->Points, Pts({{0, 0}, {100, 100}}));
  EXPECT_EQ(lines[3]->Points, Pts({{150, 0}, {250, 0}, {150, 100}, {150, 0}}));
  // Model (10, 10) lands at (250, 100), outside the triangle. The points are sent whole, and
  // cutting them is left to the clip.
  EXPECT_EQ(lines[4]->Points, Pts({{150, 0}, {250, 100}}));
  const auto clips = hooks.Of("cliprects");
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0]->Rects, (std::vector<TRect>{TRect{0, 0, 100, 100}}));
  // The triangle's clip: banded rectangles, narrowing upward.
  ASSERT_GT(clips[1]->Rects.size(), 10u);
  EXPECT_EQ(clips[1]->Rects.front().Left, 150);
  // The triangle is widest at y = 0 and comes to a point at y = 100, so the first band must be
  // wider than the last.
  EXPECT_GT(clips[1]->Rects.front().Right - clips[1]->Rects.front().Left,
            clips[1]->Rects.back().Right - clips[1]->Rects.back().Left);
  // Frozen marks last only while the viewport draws.
  EXPECT_FALSE(frozen_in_second->FrozenInViewport());
}

// The diagonal line keeps the box at 100 x 100 and gives the draw with hidden points one polyline
// to count.
TEST(Points, DisplayFigureAndHiddenMode) {
  DrawingBuilder<> d;
  d.db.Header().PDMODE = 35;  // plus and circle
  d.db.Header().PDSIZE = 10;
  auto point = std::make_unique<TsgDXFPoint>();
  point->SetPoint({50, 50, 0});
  d.AddModel(std::move(point));
  d.AddModel(MakeLine({0, 0, 0}, {100, 100, 0}));
  d.Finish();
  d.image.SetNoBorder(true);
  RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  auto lines = hooks.Of("polyline");
  ASSERT_EQ(lines.size(), 4u);  // two arms, the circle, the line
  std::size_t circle = 0;
  // The order of the figure's parts is left open, so the circle is found as the polyline with the
  // most points, 48 segments plus the closing point.
  for (const HookEvent* e : lines) circle = std::max(circle, e->Points.size());
  EXPECT_EQ(circle, 49u);
  // Mode 1 hides points.
  d.db.Header().PDMODE = 1;
  hooks = d.Draw(TRect{0, 0, 100, 100});
  EXPECT_EQ(hooks.Of("polyline").size(), 1u);
  EXPECT_TRUE(hooks.Of("pixel").empty());
}

TEST(DrawMatrix, ActiveViewTwistTurnsModelSpace) {
  DrawingBuilder<> d;
  d.AddModel(MakeLine({0, 0, 0}, {10, 0, 0}));
  TsgDXFVport* view = d.db.ActiveVPort();
  view->ViewHeight = 10;
  view->ViewTwistAngle = 90;
  d.db.SetActiveVPort(view);
  d.Finish();
  d.image.SetNoBorder(true);
  // The horizontal line is shown vertical, filling the device height.
  const TFRect box = d.image.DrawBox();
  // The sine and cosine of 90 degrees are not exact in floating point, so the sizes are compared
  // with a tolerance.
  EXPECT_NEAR(box.Right() - box.Left(), 0.0, 1e-9);
  EXPECT_NEAR(box.Top() - box.Bottom(), 10.0, 1e-9);
  const RecordingHooks hooks = d.Draw(TRect{0, 0, 100, 100});
  const auto lines = hooks.Of("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->Points[0].X, lines[0]->Points[1].X);
  // The absolute value leaves open which way the twist turns the line.
  EXPECT_EQ(std::abs(lines[0]->Points[0].Y - lines[0]->Points[1].Y), 100);
}

TEST(Loading, DwgImagesAndMissingFiles) {
  const auto dir = std::filesystem::temp_directory_path() / "plotwright-image-test";
  std::filesystem::create_directories(dir);
  // Each stream sits in its own block so that the file is closed, and its content written out,
  // before it is loaded. An empty file loads without an error and still leaves a current layout.
  const auto empty = dir / "EMPTY.DWG";
  { std::ofstream(empty, std::ios::binary); }
  TsgDWGImage image;
  image.LoadFromFile(empty.string());
  ASSERT_NE(image.CurrentLayout(), nullptr);
  EXPECT_EQ(image.CurrentLayoutIndex(), 0);
  // The converter holds the bare file name and searches the drawing's own folder first, while the
  // image keeps the full path.
  EXPECT_EQ(image.Converter().FileName, "EMPTY.DWG");
  EXPECT_EQ(image.Converter().SearchPaths.front(), dir.string());
  EXPECT_EQ(image.FileName(), empty.string());

  const auto full = dir / "plan.dwg";
  { std::ofstream(full, std::ios::binary) << "AC1015 and more"; }
  TsgDWGImage refused;
  // The message matters as well as the type, so the exception is caught here by hand. Any other
  // exception type escapes and fails the test.
  try {
    refused.LoadFromFile(full.string());
    ADD_FAILURE() << "a truncated DWG file loaded";
  } catch (const EsgError& e) {
    EXPECT_STREQ(e.what(), "DWG file header is corrupted");
  }
  // The load state must return to Normal even when loading ends in an exception.
  EXPECT_EQ(refused.Converter().LoadState(), TsgLoadState::Normal);

  TsgCADdxfImage missing;
  EXPECT_THROW(missing.LoadFromFile((dir / "nowhere.dxf").string()), EsgError);
  std::filesystem::remove_all(dir);
}

// The copy holds one more reference to the same drawing and takes over the settings in force when
// it is made. The inner block ends its life, so the count can be checked both during and after it.
TEST(Loading, ExportCopySharesTheDrawingAndKeepsTheOriginal) {
  DrawingBuilder<> d;
  d.AddModel(MakeLine({0, 0, 0}, {10, 0, 0}));
  d.Finish();
  d.image.SetDefaultColor(0x0000FF);
  const int before = d.db.RefCount();
  {
    std::unique_ptr<TsgExportSource> copy = d.image.CreateExportCopy();
    EXPECT_EQ(d.db.RefCount(), before + 1);
    EXPECT_EQ(copy->DefaultColor(), 0x0000FFu);
    EXPECT_EQ(copy->CurrentLayoutIndex(), 0);
    copy->SetBorderRatio(3.0);
    // The original still has its initial ratio of 0.125, so settings belong to each image even
    // though the drawing is shared.
    EXPECT_EQ(d.image.BorderRatio(), 0.125);
    EXPECT_EQ(copy->CountEntities(0), 1u);
  }
  EXPECT_EQ(d.db.RefCount(), before);
}

}  // namespace
}  // namespace plotwright
