// Fills: boundary edges, chaining, rings, islands, matrices and gradient data.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/hatches.h"

namespace plotwright {
namespace {

// The path takes ownership of the edge; the returned pointer is borrowed and is good only while
// the path keeps the edge.
Tsg2DLine* AddLine(Tsg2DBoundaryList* path, TF2DPoint a, TF2DPoint b) {
  return path->AddEdge(std::make_unique<Tsg2DLine>(a, b));
}

// A closed square path of four line edges.
void AddSquare(TsgCADCurvePolygon& p, double x0, double y0, double x1, double y1,
               std::uint8_t flags = 1) {
  // With x0 < x1 and y0 < y1 the sides run counterclockwise and each one starts exactly where the
  // previous one ends, so chaining has nothing to reorder or turn round.
  Tsg2DBoundaryList* path = p.AddBoundary(flags);
  AddLine(path, {x0, y0}, {x1, y0});
  AddLine(path, {x1, y0}, {x1, y1});
  AddLine(path, {x1, y1}, {x0, y1});
  AddLine(path, {x0, y1}, {x0, y0});
}

double RingArea(const TF2DPointList& ring) { return PolygonArea(ring.Span()); }

TEST(HatchEdges, ArcsHaveAFixedNumberOfPointsAndRunByTheirDirection) {
  // A short and a long sweep must give the same number of points: the part count is fixed per arc
  // and does not shrink with the angle.
  for (double sweep : {10.0, 350.0}) {
    Tsg2DArc arc;
    arc.SetRadius(1);
    arc.SetCounterClockwise(true);
    arc.SetEndParam(sweep);
    arc.BuildPoints();
    EXPECT_EQ(arc.PointCount(), DefaultPartsInCircle() + 1) << sweep;
  }
  // Clockwise from 30 to 90: from -30 degrees down to -90 degrees.
  Tsg2DArc cw;
  // A clockwise arc negates its angles, so with radius 2 it starts at (1.732, -1) and ends at (0,
  // -2). Using 90 unnegated would end at (0, 2).
  cw.SetRadius(2);
  cw.SetStartParam(30);
  cw.SetEndParam(90);
  cw.BuildPoints();
  const TF2DPoint s = cw.StartPoint(), e = cw.EndPoint();
  EXPECT_NEAR(s.x, 2 * std::cos(Radians(-30)), 1e-9);
  EXPECT_NEAR(s.y, 2 * std::sin(Radians(-30)), 1e-9);
  EXPECT_NEAR(e.x, 0, 1e-9);
  EXPECT_NEAR(e.y, -2, 1e-9);
  // A zero sweep is a full turn.
  Tsg2DArc full;
  // Coinciding ends would also fit an empty arc, so the area is checked too: an empty arc encloses
  // 0, while a unit circle cut into 23 or more parts encloses more than 3.1.
  full.SetRadius(1);
  full.SetCounterClockwise(true);
  full.SetStartParam(40);
  full.SetEndParam(40);
  full.BuildPoints();
  EXPECT_NEAR(full.StartPoint().x, full.EndPoint().x, 1e-9);
  EXPECT_NEAR(full.StartPoint().y, full.EndPoint().y, 1e-9);
  EXPECT_GT(PolygonArea(full.Points().Span()), 3.1);
}

TEST(HatchEdges, EllipseGeometricAnglesBecomeParameters) {
  Tsg2DEllipse e;
  // The parameter is atan(tan(angle) / ratio) kept in the angle's own quadrant: 45 degrees at
  // ratio 0.5 gives atan(2) = 63.43, and 135 gives 116.57.
  e.SetRatio(0.5);
  EXPECT_NEAR(e.ToParam(45), 63.4349488, 1e-6);
  EXPECT_NEAR(e.ToParam(135), 180 - 63.4349488, 1e-6);
  EXPECT_DOUBLE_EQ(e.ToParam(90), 90);
  e.SetGeometricAngles(false);
  EXPECT_DOUBLE_EQ(e.ToParam(45), 45);
  // A flat ellipse maps nothing and builds finite points.
  Tsg2DEllipse flat;
  // The angle conversion divides by the ratio, so a ratio of 0 has to be handled apart or NaN and
  // infinity would reach the points.
  flat.SetMajorPoint({1, 0});
  flat.SetRatio(0);
  flat.SetCounterClockwise(true);
  flat.BuildPoints();
  for (const TF2DPoint& p : flat.Points()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(HatchEdges, ReverseExchangesEndsAndMirrorsArcParameters) {
  Tsg2DLine line({0, 0}, {1, 2});
  line.Reverse(false);
  EXPECT_EQ(line.StartPoint(), (TF2DPoint{1, 2}));
  Tsg2DArc arc;
  // Reversing swaps the two angles and takes each from 360: 30 to 100 becomes 260 to 330. Read
  // clockwise, those are -260 and -330, which are the old end at 100 and the old start at 30.
  arc.SetStartParam(30);
  arc.SetEndParam(100);
  arc.SetCounterClockwise(true);
  arc.Reverse(false);
  EXPECT_FALSE(arc.CounterClockwise());
  EXPECT_DOUBLE_EQ(arc.StartParam(), 260);
  EXPECT_DOUBLE_EQ(arc.EndParam(), 330);
}

TEST(HatchEdges, PolylineBulgesAndSplines) {
  Tsg2DPolyline poly;
  poly.AddVertex({0, 0});
  poly.AddVertex({2, 0});
  // Setting a bulge on the last vertex creates a list as long as the vertex list, with 0 for the
  // earlier vertex. A bulge is the tangent of a quarter of the arc's angle, so 1 means 180
  // degrees.
  poly.SetLastBulge(1);  // half circle back to the first vertex
  ASSERT_NE(poly.Bulges(), nullptr);
  EXPECT_EQ(poly.Bulges()->Count(), 2);
  EXPECT_EQ(poly.BulgeAt(0), 0);
  poly.BuildPoints();
  // The straight side adds its start point; the arc adds one point per part plus one, as it
  // includes both of its ends.
  EXPECT_EQ(poly.PointCount(), 1 + DefaultPartsInCircle() + 1);
  // The end of a polyline edge is its last vertex.
  EXPECT_EQ(poly.EndPoint(), (TF2DPoint{2, 0}));

  Tsg2DSpline spline;
  spline.SetDegree(3);
  for (TF2DPoint p : {TF2DPoint{0, 0}, TF2DPoint{1, 2}, TF2DPoint{3, 2}, TF2DPoint{4, 0}})
    spline.ControlPoints().Add(p);
  // A cubic with 4 control points needs 4 + 3 + 1 = 8 knots. Repeating the end knots 4 times makes
  // the curve start and end on the outer control points, at x = 0 and x = 4.
  for (float k : {0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) spline.Knots().Add(k);
  spline.BuildPoints();
  ASSERT_GT(spline.PointCount(), 2);
  EXPECT_NEAR(spline.StartPoint().x, 0, 1e-6);
  EXPECT_NEAR(spline.EndPoint().x, 4, 1e-6);
}

TEST(HatchRings, EdgesGivenOutOfOrderAreChainedIntoOneRing) {
  TsgCADCurvePolygon p;
  Tsg2DBoundaryList* path = p.AddBoundary(1);
  // A square's sides shuffled, two of them pointing the wrong way.
  AddLine(path, {10, 10}, {0, 10});
  AddLine(path, {0, 0}, {10, 0});
  AddLine(path, {0, 0}, {0, 10});
  AddLine(path, {10, 10}, {10, 0});
  p.Prepare(nullptr);
  ASSERT_EQ(p.Rings().size(), 1u);
  const TF2DPointList& ring = p.Rings()[0];
  // Four corners plus the first one repeated, since rings are stored closed.
  EXPECT_EQ(ring.Count(), 5);
  EXPECT_DOUBLE_EQ(RingArea(ring), 100);
  EXPECT_EQ(ring[0], ring[ring.Count() - 1]);
  // The stored description follows the chain.
  EXPECT_EQ(p.BoundaryCount(), 1);
  // The first point of a box holds left and top, the second right and bottom, so y runs from 10
  // down to 0.
  EXPECT_EQ(p.GetBox(), (TFRect{{0, 10, 0}, {10, 0, 0}}));
}

TEST(HatchRings, GapsWithinTheToleranceJoinWiderOnesSplitThePath) {
  struct Case {
    double gap;
    std::size_t rings;
  };
  // The two gaps bracket the joining tolerance: 0.004 must join and 0.006 must not. The distant
  // line adds one ring in both cases, giving 2 and 3 rings.
  for (const Case c : {Case{0.004, 1}, Case{0.006, 2}}) {
    TsgCADCurvePolygon p;
    Tsg2DBoundaryList* path = p.AddBoundary(1);
    AddLine(path, {0, 0}, {10, 0});
    AddLine(path, {20, 5}, {30, 5});                   // far away: its own ring
    AddLine(path, {10 + c.gap, 0}, {10 + c.gap, 10});  // meets the first within the gap
    p.Prepare(nullptr);
    EXPECT_EQ(p.Rings().size(), c.rings + 1) << c.gap;
    // Splitting also changes the stored description: each separate chain becomes a boundary of its
    // own.
    EXPECT_EQ(p.BoundaryCount(), static_cast<int>(c.rings + 1)) << c.gap;
  }
}

TEST(HatchRings, ChainingALargeShuffledPathStaysFast) {
  // A 20000-sided polygon given in a scrambled order; comparing every pair
  // would take billions of steps.
  TsgCADCurvePolygon p;
  Tsg2DBoundaryList* path = p.AddBoundary(1);
  constexpr int n = 20000;
  std::vector<std::pair<TF2DPoint, TF2DPoint>> sides;
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
    sides.push_back(
        {{1000 * std::cos(a0), 1000 * std::sin(a0)}, {1000 * std::cos(a1), 1000 * std::sin(a1)}});
  }
  for (int i = 0; i < n; ++i) {
    // 7919 shares no factor with 20000, so the product modulo n reaches each side exactly once.
    // The largest product, about 158 million, still fits an int.
    const auto& s = sides[static_cast<std::size_t>((i * 7919) % n)];
    if (i % 3 == 0)
      AddLine(path, s.second, s.first);
    else
      AddLine(path, s.first, s.second);
  }
  p.Prepare(nullptr);
  ASSERT_EQ(p.Rings().size(), 1u);
  // The polygon's own area is only about 0.05 below that of the circle, so a difference near 100
  // would mean lost or misplaced sides.
  EXPECT_NEAR(RingArea(p.Rings()[0]), M_PI * 1000 * 1000, 100);
}

TEST(HatchRings, PathFlagsDecideWhichPathsCount) {
  struct Case {
    std::uint8_t flags;
    bool inSolid, inHatch;
  };
  // 36 is 32 plus 4: the extra bit brings a path that a solid fill would skip back into it.
  for (const Case c : {Case{128, false, false}, Case{32, false, true}, Case{36, true, true}}) {
    TsgCADCurvePolygon solid;
    AddSquare(solid, 0, 0, 1, 1, c.flags);
    solid.Prepare(nullptr);
    EXPECT_EQ(solid.Rings().size(), c.inSolid ? 1u : 0u) << int(c.flags);
    TsgCADHatch hatch;
    AddSquare(hatch, 0, 0, 1, 1, c.flags);
    hatch.Prepare(nullptr);
    EXPECT_EQ(hatch.Rings().size(), c.inHatch ? 1u : 0u) << int(c.flags);
  }
}

TEST(HatchRings, IslandsHolesAndHostileBoundaries) {
  // Outer, hole, island in the hole, and a square touching the outer one.
  TsgCADCurvePolygon p;
  AddSquare(p, 0, 0, 100, 100);
  AddSquare(p, 20, 20, 80, 80);
  AddSquare(p, 40, 40, 60, 60);
  AddSquare(p, 100, 0, 120, 20);
  p.Prepare(nullptr);
  // Rings are not merged or cut against one another, even where two squares share part of the side
  // x = 100.
  ASSERT_EQ(p.Rings().size(), 4u);
  for (const TF2DPointList& r : p.Rings()) EXPECT_EQ(r.Count(), 5);

  // A boundary that never closes is closed; non-finite points are dropped.
  TsgCADCurvePolygon open;
  Tsg2DBoundaryList* path = open.AddBoundary(2);
  auto* poly = path->AddEdge(std::make_unique<Tsg2DPolyline>());
  poly->AddVertex({0, 0});
  poly->AddVertex({5, 0});
  poly->AddVertex({NAN, 1});
  poly->AddVertex({5, 5});
  open.Prepare(nullptr);
  ASSERT_EQ(open.Rings().size(), 1u);
  // Three finite vertices remain, and the repeated first point makes four. A NaN left in would
  // also spoil the box checked next.
  EXPECT_EQ(open.Rings()[0].Count(), 4);
  EXPECT_FALSE(IsBadBox(open.GetBox()));

  // No edges: no ring and no box.
  TsgCADCurvePolygon empty;
  empty.AddBoundary(1);
  empty.Prepare(nullptr);
  EXPECT_TRUE(empty.Rings().empty());
  EXPECT_TRUE(IsBadBox(empty.GetBox()));
}

TEST(HatchFills, MatrixAndBoxFollowExtrusionAndElevation) {
  TsgCADCurvePolygon flat;
  AddSquare(flat, 0, 0, 2, 1);
  flat.Prepare(nullptr);
  EXPECT_EQ(flat.OCSMatrix(), IdentityMatrix);
  EXPECT_EQ(flat.GetBox(), (TFRect{{0, 1, 0}, {2, 0, 0}}));

  TsgCADCurvePolygon raised;
  AddSquare(raised, 0, 0, 2, 1);
  // Only the z of the elevation is kept; x and y are reset to 0.
  raised.SetElevation({7, 7, 5});
  raised.Prepare(nullptr);
  EXPECT_EQ(raised.Elevation(), (TFPoint{0, 0, 5}));
  EXPECT_DOUBLE_EQ(raised.GetBox().Z1(), 5);

  TsgCADCurvePolygon turned;
  AddSquare(turned, 0, 0, 2, 1);
  // The derived x axis is (0, 1, 0) x (0, 0, -1) = (-1, 0, 0), so the square from 0 to 2 lands
  // between -2 and 0.
  turned.SetExtrusion({0, 0, -1});
  turned.Prepare(nullptr);
  // The arbitrary-axis rule mirrors x for a downward normal.
  EXPECT_DOUBLE_EQ(turned.GetBox().Left(), -2);

  TsgCADMPolygon m;
  AddSquare(m, 0, 0, 1, 1);
  m.SetOffset({10, 20, 0});
  m.Prepare(nullptr);
  EXPECT_DOUBLE_EQ(m.GetBox().Left(), 10);
  EXPECT_DOUBLE_EQ(m.GetBox().Bottom(), 20);
  EXPECT_TRUE(m.SolidFill());
  m.SetSolidFill(false);
  EXPECT_FALSE(m.SolidFill());
}

TEST(HatchFills, GradientDataAndNames) {
  struct Case {
    const char* name;
    int type;
  };
  for (const Case c : {Case{"linear", 4}, Case{"INVSPHERICAL", 9}, Case{"CUSTOM", 10}, Case{"", 0},
                       Case{"CURVED\0\0", 1}})
    EXPECT_EQ(TsgCADGradientPolygon::GradientTypeOfName(c.name), c.type) << c.name;
  TsgCADGradientPolygon g;
  EXPECT_EQ(g.GradientColor(0).Value, 0xFF0000);  // blue, red in the low byte
  EXPECT_EQ(g.GradientColor(1).Value, 0xFFFFFF);
  EXPECT_EQ(g.GradientColor(2).Value, 7);
  EXPECT_EQ(g.HatchName(), "SOLID");
  // The hatch name follows from the gradient name: setting one switches it from SOLID to GRADIENT.
  g.SetGradientName("LINEAR");
  EXPECT_EQ(g.HatchName(), "GRADIENT");
  g.SetGradientAngle(370);
  EXPECT_DOUBLE_EQ(g.GradientAngle(), 10);
  // Wrapping 3e9 would give 120, so the unchanged 10 shows that such a huge angle is refused and
  // the earlier value stays.
  g.SetGradientAngle(3e9);
  EXPECT_DOUBLE_EQ(g.GradientAngle(), 10);
}

TEST(HatchFills, AssignCopiesPathsAndPatternDeeply) {
  TsgCADHatch a;
  AddSquare(a, 0, 0, 4, 4);
  TsgHatchPatternLine& line = a.PatternData()->AddPatternLine();
  line.Offset = {0, 1, 0};
  line.SetDashCount(2);
  line.AddDash(1);
  line.AddDash(-1);
  a.SetHatchName("DASH");
  TsgCADHatch b;
  b.Assign(a);
  // Emptying the source after the copy exposes sharing: if b merely pointed at a's paths or
  // pattern lines, its counts would drop to 0.
  a.ClearBoundaryData();
  a.PatternData()->Clear();
  EXPECT_EQ(b.BoundaryCount(), 1);
  ASSERT_EQ(b.PatternData()->PatternLines().size(), 1u);
  EXPECT_EQ(b.PatternData()->PatternLines()[0].Dashes->Count(), 2);
  EXPECT_EQ(b.HatchName(), "DASH");
  b.Prepare(nullptr);
  EXPECT_FALSE(b.PatternSegments().empty());
}

}  // namespace
}  // namespace plotwright
