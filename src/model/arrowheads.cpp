/*
 * Finds or builds the arrowhead blocks that dimensions and leaders share. ArrowBlockOfKind looks
 * in BLOCKS by name first; on a miss it has AddNamedBlock register an empty block, FillArrowBlock
 * draw into it and the converter load it. That order matters, because a loaded block that belongs
 * to no layout refuses new children. The drawing goes through PieceSink, which gives each piece
 * its by-block properties and prepares it once the block has taken it.
 */
#include "model/arrowheads.h"

#include <memory>
#include <string>

#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/dim_styles.h"
#include "model/polylines.h"

namespace plotwright {

namespace {

class PieceSink {
 public:
  PieceSink(TsgDXFConverter* converter, TsgDXFBlock& block)
      : converter_(converter), block_(block) {}

  void Line(double x1, double y1, double x2, double y2) {
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint({x1, y1, 0});
    line->SetPoint1({x2, y2, 0});
    Add(std::move(line));
  }
  // A filled outline of three or four corners, given in outline order.
  void Solid(std::initializer_list<TFPoint> corners) {
    // DXF solids store their last two corners crosswise. Corners A, B, C, D in outline order
    // therefore go to Point, Point1, Point3, Point2; storing them straight would fill a bow tie.
    // With three corners Point2 repeats C, which closes the shape as a triangle.
    auto solid = std::make_unique<TsgDXFSolid>();
    const TFPoint* c = corners.begin();
    const std::size_t n = corners.size();
    // The outline runs Point, Point1, Point3, Point2.
    solid->SetPoint(c[0]);
    solid->SetPoint1(c[1]);
    solid->SetPoint3(c[2]);
    solid->SetPoint2(n > 3 ? c[3] : c[2]);
    Add(std::move(solid));
  }
  // Closed two-vertex polyline of the width whose bulges of 1 make a ring.
  void Donut(double half, double width) {
    // A bulge of 1 is a half circle, so the two segments form a full circle of radius half, and
    // the width spreads evenly to both sides of it. With half 0.25 and width 0.5 the ring reaches
    // from radius 0 to 0.5, a filled disc.
    auto poly = std::make_unique<TsgDXFLWPolyline>();
    poly->AddVertex({half, 0, 0}, 1.0);
    poly->AddVertex({-half, 0, 0}, 1.0);
    poly->SetGlobalWidth(width);
    poly->SetClosed(true);
    Add(std::move(poly));
  }
  void Tick(double width) {
    auto poly = std::make_unique<TsgDXFLWPolyline>();
    poly->AddVertex({-0.5, -0.5, 0});
    poly->AddVertex({0.5, 0.5, 0});
    poly->SetGlobalWidth(width);
    poly->SetClosed(true);
    Add(std::move(poly));
  }
  void Circle(double r) {
    auto circle = std::make_unique<TsgDXFCircle>();
    circle->SetRadius(r);
    Add(std::move(circle));
  }
  void Arc(double cx, double cy, double r, double a0, double a1) {
    auto arc = std::make_unique<TsgDXFArc>();
    arc->SetPoint({cx, cy, 0});
    arc->SetRadius(r);
    arc->SetStartAngle(a0);
    arc->SetEndAngle(a1);
    Add(std::move(arc));
  }

 private:
  void Add(TsgEntityPtr piece) {
    piece->SetColor(TsgColorCAD::FromIndex(clByBlock));
    piece->SetLineWeight(fLineWeightByBlock);
    // Add takes the pointer by reference and may empty it, so the raw address is kept beforehand.
    // A piece the block refuses is dropped without being prepared.
    TsgDXFEntity* raw = piece.get();
    if (block_.Add(piece) < 0) return;
    if (converter_)
      converter_->LoadEntity(raw);
    else
      raw->Prepare(nullptr);
  }
  TsgDXFConverter* converter_;
  TsgDXFBlock& block_;
};

// Half the width of the closed arrows at their back: one unit long and a third of a unit wide.
constexpr double kSixth = 1.0 / 6.0;

}  // namespace

void FillArrowBlock(TsgDXFConverter* converter, TsgDXFBlock& block, int kind) {
  PieceSink s(converter, block);
  switch (kind) {
    case 0:
    case kArrowUser:
      // The tip sits at the origin and the body lies towards negative x. The line from -1 to -2
      // carries on the dimension line behind the head.
      s.Solid({{-1, kSixth, 0}, {0, 0, 0}, {-1, -kSixth, 0}});
      s.Line(-1, 0, -2, 0);
      break;
    case 1:
    case 2:
      s.Line(-1, kSixth, 0, 0);
      s.Line(0, 0, -1, -kSixth);
      s.Line(-1, kSixth, -1, -kSixth);
      if (kind == 2) s.Line(0, 0, -1, 0);
      break;
    case 3:
      s.Donut(0.25, 0.5);
      s.Line(-0.5, 0, -1, 0);
      break;
    case 4:
      s.Tick(0.15);
      break;
    case 5:
      s.Line(-0.5, -0.5, 0.5, 0.5);
      break;
    case 6:
      s.Line(-1, kSixth, 0, 0);
      s.Line(0, 0, -1, -kSixth);
      s.Line(0, 0, -1, 0);
      break;
    case 7:
      s.Circle(0.5);
      s.Line(0, 0, -1, 0);
      break;
    case 8:
      s.Circle(0.5);
      s.Circle(0.25);
      s.Line(-0.5, 0, -1, 0);
      break;
    case 9:
      s.Line(-0.5, 0.5, 0, 0);
      s.Line(0, 0, -0.5, -0.5);
      s.Line(0, 0, -1, 0);
      break;
    case 10:
      // 0.26794919 is the tangent of 15 degrees, so the two strokes open at 30 degrees.
      s.Line(-1, 0.26794919, 0, 0);
      s.Line(0, 0, -1, -0.26794919);
      s.Line(0, 0, -1, 0);
      break;
    case 11:
      s.Donut(0.0625, 0.5);
      break;
    case 12:
      s.Circle(0.5);
      s.Line(-0.5, 0, -1, 0);
      break;
    case 13:
      s.Circle(0.25);
      break;
    case 14:
      s.Line(-0.5, 0.5, 0.5, 0.5);
      s.Line(0.5, 0.5, 0.5, -0.5);
      s.Line(0.5, -0.5, -0.5, -0.5);
      s.Line(-0.5, -0.5, -0.5, 0.5);
      s.Line(-0.5, 0, -1, 0);
      break;
    case 15:
      s.Solid({{-0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, -0.5, 0}, {-0.5, -0.5, 0}});
      s.Line(-0.5, 0, -1, 0);
      break;
    case 16:
      // 0.57735027 is the tangent of 30 degrees, which makes the triangle equilateral: height 1,
      // sides about 1.155. Its base stands on the origin and its apex points back to -1.
      s.Line(-1, 0, 0, 0.57735027);
      s.Line(0, -0.57735027, -1, 0);
      s.Line(0, 0.57735027, 0, -0.57735027);
      break;
    case 17:
      s.Solid({{0, 0.57735027, 0}, {-1, 0, 0}, {0, -0.57735027, 0}});
      break;
    case 18:
      // Both circles pass through the origin, as the centres lie one radius away from it. The
      // second arc is the first turned by 180 degrees (102 + 180 = 282, 168 + 180 = 348), so
      // together they draw an S-shaped curve.
      s.Arc(0.44488802, -0.09133463, 0.45416667, 102, 168);
      s.Arc(-0.44488802, 0.09133463, 0.45416667, 282, 348);
      break;
    default:
      break;  // _NONE and unknown kinds draw nothing
  }
}

TsgDXFBlock* AddNamedBlock(TsgDXFConverter* converter, std::string_view name) {
  if (!converter) return nullptr;
  TsgDXFEntity* blocks = converter->SectionByKind(skBlocks);
  if (!blocks) return nullptr;
  auto block = std::make_unique<TsgDXFBlock>();
  block->SetName(std::string(name));
  TsgDXFBlock* raw = block.get();
  TsgEntityPtr p = std::move(block);
  if (blocks->Add(p) < 0) return nullptr;
  raw->SetConverter(converter);
  converter->AssignHandle(raw);
  // The record is an object of its own, owned by the block and not listed in BLOCKS, so it needs a
  // separate handle.
  converter->AssignHandle(raw->BlockRecord());
  return raw;
}

TsgDXFBlock* ArrowBlockOfKind(TsgDXFConverter* converter, int kind) {
  if (!converter || kind < 0 || kind >= kArrowKindCount) return nullptr;
  const std::string_view name = ArrowKindName(kind);
  TsgDXFEntity* blocks = converter->SectionByKind(skBlocks);
  if (!blocks) return nullptr;
  // A block of this name that the drawing already holds is returned as it is, even if its geometry
  // differs from the built-in one.
  if (auto* found = dynamic_cast<TsgDXFBlock*>(blocks->FindByName(name))) return found;
  TsgDXFBlock* block = AddNamedBlock(converter, name);
  if (!block) return nullptr;
  FillArrowBlock(converter, *block, kind);
  converter->LoadEntity(block);
  return block;
}

}  // namespace plotwright
