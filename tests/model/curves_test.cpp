// Point lists, boxes and outlines computed by the curve entities.
#include "model/curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/polylines.h"
#include "model/splines.h"

namespace plotwright {
namespace {

// The tolerance is absolute, not relative, which suits the small coordinates compared in these
// tests. Larger geometry would need an eps of its own.
constexpr double kEps = 1e-9;

// The checks are EXPECTs, so a wrong x still lets y and z report and the test runs on. A caller
// that indexes a list therefore needs its own ASSERT on the length first. Since z defaults to 0,
// flat cases also prove that no height crept in.
void ExpectPoint(const TFPoint& p, double x, double y, double z = 0.0, double eps = kEps) {
  EXPECT_NEAR(p.x, x, eps);
  EXPECT_NEAR(p.y, y, eps);
  EXPECT_NEAR(p.z, z, eps);
}

// The result lies in -180..180 because it comes from atan2. A direction of 247.5 degrees comes
// back as -112.5, so callers must compare modulo 360.
double AngleOf(const TFPoint& p, const TFPoint& c = ZeroPoint) {
  return std::atan2(p.y - c.y, p.x - c.x) * 180 / std::numbers::pi;
}

TEST(Circles, ArcSweepsFollowTheNormalisationRules) {
  struct Case {
    // first and last are the unwrapped angles the sweep should run between, so last may pass 360
    // and first may be negative. Their mean is then the true middle of the sweep: (90 + 405) / 2 =
    // 247.5.
    double start, end, first, last;
  };
  // 350..10 sweeps 20 degrees from -10; 90..45 sweeps 315 degrees.
  const Case cases[] = {{350, 10, -10, 10}, {90, 45, 90, 405}, {0, 90, 0, 90}, {-30, 30, -30, 30}};
  for (const Case& c : cases) {
    TsgDXFArc arc;
    arc.SetRadius(2);
    arc.SetStartAngle(c.start);
    arc.SetEndAngle(c.end);
    // No database is passed, so the arc falls back to 48 segments, which gives 49 points with both
    // ends included.
    arc.Prepare(nullptr);
    const TFPointList& pts = arc.Points();
    // This has to be fatal, because indices 24 and 48 are read below.
    ASSERT_EQ(pts.Count(), 49) << c.start << ".." << c.end;
    ExpectPoint(pts[0], 2 * std::cos(c.first * std::numbers::pi / 180),
                2 * std::sin(c.first * std::numbers::pi / 180));
    ExpectPoint(pts[48], 2 * std::cos(c.last * std::numbers::pi / 180),
                2 * std::sin(c.last * std::numbers::pi / 180));
    // Equal steps: the middle point bisects the sweep.
    EXPECT_NEAR(std::remainder(AngleOf(pts[24]) - (c.first + c.last) / 2, 360.0), 0.0, 1e-7);
    // Even the 315 degree sweep stays open, so closedness does not depend on how much of the
    // circle is covered.
    EXPECT_FALSE(arc.IsClosed());
  }
}

TEST(Circles, FullCircleIsClosedWithFirstEqualToLast) {
  // The database is declared before the entity, so it is destroyed after it and the layer the
  // circle refers to outlives the circle.
  TsgDXFConverter db;
  TsgDXFCircle circle;
  circle.SetPoint({1, 2, 3});
  circle.SetRadius(5);
  // If the zero were taken, all points would collapse onto the centre (1, 2, 3) and the checks
  // below would fail. They expect the earlier radius of 5.
  circle.SetRadius(0.0);  // ignored
  db.LoadEntity(&circle);
  const TFPointList& pts = circle.Points();
  ASSERT_EQ(pts.Count(), 49);
  ExpectPoint(pts[0], 6, 2, 3);
  // The seam point is stored twice, at 0 and at 360 degrees, so code walking the list gets the
  // closing segment without special handling.
  ExpectPoint(pts[48], 6, 2, 3);
  // Index 12 of 48 segments is a quarter turn: (1, 2 + 5) at the centre's height.
  ExpectPoint(pts[12], 1, 7, 3);
  EXPECT_TRUE(circle.IsClosed());
  EXPECT_TRUE(circle.Flags() & kPolyContinuousPattern);
  const TFRect box = circle.GetBox();
  EXPECT_NEAR(box.Left(), -4, kEps);
  // Top is the largest y and Left the smallest x: 2 + 5 = 7 and 1 - 5 = -4.
  EXPECT_NEAR(box.Top(), 7, kEps);
  // No layer was set on the circle, so loading it is what leaves it on layer "0".
  EXPECT_EQ(circle.Layer()->Name(), "0");
}

TEST(Circles, ExtrusionAndThicknessGiveWorldPoints) {
  TsgDXFCircle circle;
  circle.SetPoint({1, 0, 2});  // object coordinates
  circle.SetRadius(1);
  circle.SetExtrusion({0, 0, -1});
  circle.SetThickness(5);
  circle.Prepare(nullptr);
  const TFPointList& pts = circle.Points();
  // Thickness doubles the list: 49 points of the base circle, then 49 copies in the same order.
  // The copy of point i is therefore at i + 49. In object coordinates the first point is (1 + 1,
  // 0, 2), which the axes turn into (-2, 0, -2).
  ASSERT_EQ(pts.Count(), 98);
  // Arbitrary axis of (0,0,-1): Ax = (-1,0,0), Az = (0,0,-1).
  ExpectPoint(pts[0], -2, 0, -2);
  // Thickness copies follow the extrusion: 5 along (0,0,-1).
  ExpectPoint(pts[49], -2, 0, -7);
  const TFRect box = circle.GetBox();
  // The box is in world coordinates and spans both rings. Z1 is the lower bound even though the
  // thickness is positive, because the extrusion points down.
  EXPECT_NEAR(box.Z1(), -7, kEps);
  EXPECT_NEAR(box.Z2(), -2, kEps);
}

TEST(Circles, EllipseUsesAxisRatioAndParameters) {
  TsgDXFEllipse e;
  e.SetPoint({10, 0, 0});
  // The major axis is a vector from the centre, not a point in the drawing. Added to (10, 0) it
  // gives the start point (10, 4), and its length is what Radius answers.
  e.SetRadPt({0, 4, 0});  // major axis along y
  // The minor half axis is 4 * 0.5 = 2 long and lies a quarter turn counter-clockwise from the
  // major one, along -x. Parameter 90 therefore lands on (10 - 2, 0).
  e.SetRatio(0.5);
  e.SetStartAngle(0);
  e.SetEndAngle(180);
  e.Prepare(nullptr);
  const TFPointList& pts = e.Points();
  ASSERT_EQ(pts.Count(), 49);
  ExpectPoint(pts[0], 10, 4);
  ExpectPoint(pts[24], 8, 0);  // parameter 90: minor axis, to the left of the major
  ExpectPoint(pts[48], 10, -4);
  EXPECT_NEAR(e.Radius(), 4, kEps);
}

TEST(Circles, DatabaseResolutionIsUsed) {
  TsgDXFConverter db;
  // The setting must be made before LoadEntity, which computes the curve with it. Twelve segments
  // give 13 points in place of the 49 seen without a database.
  db.SetPartsInCircle(12);
  TsgDXFArc arc;
  arc.SetRadius(1);
  arc.SetStartAngle(0);
  arc.SetEndAngle(1);  // however small, the sweep gets all segments
  db.LoadEntity(&arc);
  EXPECT_EQ(arc.Points().Count(), 13);
}

// ---------------------------------------------------------------------------

std::unique_ptr<TsgDXFPolyline> MakePolyline(
    std::initializer_list<std::pair<TFPoint, double>> vertices, bool closed) {
  auto p = std::make_unique<TsgDXFPolyline>();
  p->SetClosed(closed);
  // Vertices are added without widths, so a test wanting a wide polyline sets a global or default
  // width afterwards.
  for (const auto& [pt, bulge] : vertices) p->AddVertex(pt, bulge);
  return p;
}

TEST(Polylines, BulgesOfBothSignsBendToOppositeSides) {
  for (double bulge : {1.0, -1.0}) {
    TsgDXFPolyline p;
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees. The
    // chord from (0, 0) to (2, 0) is then a diameter, with the centre at (1, 0) and radius 1.
    p.AddVertex({0, 0, 0}, bulge);
    p.AddVertex({2, 0, 0});
    p.Prepare(nullptr);
    const TFPointList& pts = p.Points();
    // 49 arc points, then the last vertex.
    ASSERT_EQ(pts.Count(), 50);
    // There is one run per vertex, holding the number of points that vertex contributes. The arc's
    // run already includes its end point, and the next vertex adds itself again, which is why
    // points 48 and 49 coincide.
    ASSERT_EQ(p.Runs().Count(), 2);
    EXPECT_EQ(p.Runs()[0], 49);
    EXPECT_EQ(p.Runs()[1], 1);
    ExpectPoint(pts[0], 0, 0);
    // Positive bulges turn counter-clockwise: the half circle dips below.
    ExpectPoint(pts[24], 1, bulge > 0 ? -1 : 1, 0, 1e-9);
    ExpectPoint(pts[48], 2, 0);
    ExpectPoint(pts[49], 2, 0);
  }
}

TEST(Polylines, ClosingBulgeDrawnOnlyWhenClosed) {
  for (bool closed : {true, false}) {
    // The bulge sits on the last vertex, so it belongs to the segment back to the first one. An
    // open polyline has no such segment and the vertex counts as a single point.
    auto pp = MakePolyline({{{0, 0, 0}, 0}, {{4, 0, 0}, 0}, {{4, 4, 0}, 0.5}}, closed);
    TsgDXFPolyline& p = *pp;
    p.Prepare(nullptr);
    // The first two vertices have no bulge and give one point each. The last one gives 49 arc
    // points when closed: 51 in total against 3.
    EXPECT_EQ(p.Points().Count(), closed ? 2 + 49 : 3);
    EXPECT_EQ(p.Runs()[2], closed ? 49 : 1);
  }
}

TEST(Polylines, BulgeBetweenCoincidentVerticesIsOnePoint) {
  // The first two vertices are about 7e-7 apart, close enough to count as coincident though not
  // equal. An arc on so short a chord would have no usable direction, so the bulge of 1 is dropped
  // and the vertex stays one point.
  auto pp = MakePolyline({{{0, 0, 0}, 1.0}, {{5e-7, -5e-7, 0}, 0}, {{3, 0, 0}, 0}}, false);
  TsgDXFPolyline& p = *pp;
  p.Prepare(nullptr);
  EXPECT_EQ(p.Points().Count(), 3);
  EXPECT_EQ(p.Runs()[0], 1);
}

TEST(Polylines, ElevationAndExtrusionOfPlanarPolylines) {
  // The vertices carry the elevation in their own z as well. Were both used, the result would be
  // at -14; the expected -7 shows that the height is counted once.
  auto hp = MakePolyline({{{1, 0, 7}, 0}, {{2, 0, 7}, 0}}, false);
  TsgDXFPolyline& heavy = *hp;
  heavy.SetElevation(7);
  heavy.SetExtrusion({0, 0, -1});
  heavy.Prepare(nullptr);
  // z reset to 0, mirrored by the extrusion, then the elevation along it.
  ExpectPoint(heavy.Points()[0], -1, 0, -7);

  TsgDXFLWPolyline light;
  light.AddVertex({1, 0, 0});
  light.AddVertex({2, 0, 0});
  // The light polyline has flat vertices and the default extrusion, so the elevation is the sole
  // source of z and goes straight into the box.
  light.SetElevation(3);
  light.Prepare(nullptr);
  ExpectPoint(light.Points()[1], 2, 0, 3);
  EXPECT_NEAR(light.GetBox().Z2(), 3, kEps);
}

TEST(Polylines, ThreeDimensionalVerticesDropBulgesAndWidths) {
  TsgDXFPolyline p;
  // The flag is set before the first AddVertex, because the checks expect the vertex to come back
  // already marked as three-dimensional, with its bulge and widths cleared.
  p.SetFlags(kPoly3D);
  TsgDXFVertex* v = p.AddVertex({0, 0, 1}, 1.0, 2.0, 2.0);
  p.AddVertex({1, 1, 2});
  EXPECT_TRUE(v->Flags() & kVertex3D);
  EXPECT_EQ(v->Bulge(), 0.0);
  EXPECT_EQ(v->StartWidth(), 0.0);
  // Setting the bulge later is refused too, so a vertex marked kVertex3D cannot regain an arc
  // through the setter.
  v->SetBulge(0.5);
  EXPECT_EQ(v->Bulge(), 0.0);
  // The polyline ignores a global width in the same way, so no outline is built around a path that
  // may leave the plane.
  p.SetGlobalWidth(3);
  EXPECT_EQ(p.GlobalWidth(), 0.0);
  p.Prepare(nullptr);
  ASSERT_EQ(p.Points().Count(), 2);
  ExpectPoint(p.Points()[1], 1, 1, 2);
  EXPECT_FALSE(p.HasOutline());
}

std::unique_ptr<TsgCADBasePolyline> EmptyLike(const TsgCADBasePolyline& curve) {
  // The first match wins, so a class deriving from another in this list has to be tested before
  // its base, or the copy would be of the base type. Types not listed end up as TsgDXFPolyline, so
  // a new kind of curve needs a line here.
  if (dynamic_cast<const TsgDXFEllipse*>(&curve)) return std::make_unique<TsgDXFEllipse>();
  if (dynamic_cast<const TsgDXFArc*>(&curve)) return std::make_unique<TsgDXFArc>();
  if (dynamic_cast<const TsgDXFCircle*>(&curve)) return std::make_unique<TsgDXFCircle>();
  if (dynamic_cast<const TsgDXFLWPolyline*>(&curve)) return std::make_unique<TsgDXFLWPolyline>();
  return std::make_unique<TsgDXFPolyline>();
}

// Curves that compute their points from their own data drop them after
// preparation and compute them again on use: the result must be the list the
// preparation measured the box on, through every path that reaches it.
TEST(Polylines, PointsComputedOnDemandMatchThePreparedCurve) {
  // The order matters at the end of the list: the loop takes the last curve to be the wide
  // polyline, the one that keeps its points. New curves go before it.
  std::vector<std::unique_ptr<TsgCADBasePolyline>> curves;
  auto circle = std::make_unique<TsgDXFCircle>();
  circle->SetPoint({1, 0, 2});
  circle->SetRadius(1);
  // A tilted extrusion that is not of unit length mixes x and z in the world points, so a
  // recomputation that skipped or repeated the transformation would show.
  circle->SetExtrusion({0.3, 0, -1});
  circle->SetThickness(5);
  curves.push_back(std::move(circle));
  auto arc = std::make_unique<TsgDXFArc>();
  arc->SetPoint({4, 4, 0});
  arc->SetRadius(3);
  arc->SetStartAngle(350);
  arc->SetEndAngle(10);
  curves.push_back(std::move(arc));
  auto ellipse = std::make_unique<TsgDXFEllipse>();
  ellipse->SetPoint({10, 0, 1});
  ellipse->SetRadPt({0, 4, 0});
  ellipse->SetRatio(0.5);
  ellipse->SetExtrusion({0, 0, -1});
  curves.push_back(std::move(ellipse));
  auto light = std::make_unique<TsgDXFLWPolyline>();
  light->AddVertex({0, 0, 0}, 0.4);
  light->AddVertex({5, 1, 0});
  light->AddVertex({6, 6, 0}, -1.0);
  light->SetClosed(true);
  light->SetElevation(2);
  light->SetExtrusion({0, 0, -1});
  curves.push_back(std::move(light));
  auto heavy = MakePolyline({{{0, 0, 9}, 0}, {{3, 0, 9}, 0.5}, {{3, 3, 9}, 0}}, false);
  heavy->SetElevation(9);
  heavy->SetThickness(2);
  curves.push_back(std::move(heavy));
  auto wide = MakePolyline({{{0, 0, 0}, 0}, {{3, 0, 0}, 1}, {{3, 3, 0}, 0}}, false);
  wide->SetGlobalWidth(0.5);
  curves.push_back(std::move(wide));

  for (std::size_t i = 0; i < curves.size(); ++i) {
    SCOPED_TRACE(i);
    TsgCADBasePolyline& curve = *curves[i];
    curve.Prepare(nullptr);
    const bool kept = i + 1 == curves.size();  // the wide polyline keeps its points
    TFPointList scratch;
    // PointsFor either fills the caller's buffer and returns a view of it, or returns a view of
    // the list stored in the curve. Comparing data pointers tells which happened. This has to run
    // before Points is called on the curve, since that call makes the list stay.
    const std::span<const TFPoint> once = curve.PointsFor(scratch);
    ASSERT_GT(once.size(), 2u);
    EXPECT_EQ(once.data() == scratch.data(), !kept);
    // The view may point into scratch or into the curve, and both are used again below, so the
    // values are copied out for the later comparisons.
    const std::vector<TFPoint> computed(once.begin(), once.end());

    TFRect box = EmptyBox;
    for (const TFPoint& p : computed) ExpandBox(box, p);
    // A wide outline reaches past the centre line, so its corners have to join the box too.
    // Without them the last curve would measure too small.
    if (const auto* poly = dynamic_cast<const TsgDXFPolyline*>(&curve); poly && poly->HasOutline())
      for (const TFPoint& p : *poly->Outline()) ExpandBox(box, p);
    // The corners are compared with == rather than within a tolerance, because the points computed
    // on demand should repeat the calculation behind the box exactly.
    EXPECT_EQ(box.TopLeft, curve.GetBox().TopLeft);
    EXPECT_EQ(box.BottomRight, curve.GetBox().BottomRight);

    // A copy draws the same, and the list, once asked for, is kept.
    std::unique_ptr<TsgCADBasePolyline> copy = EmptyLike(curve);
    // The copy is not prepared. Its points have to come from the assigned data alone.
    copy->Assign(curve);
    const std::vector<TFPoint> copied(copy->Points().begin(), copy->Points().end());
    EXPECT_EQ(copied, computed);
    const std::vector<TFPoint> asked(curve.Points().begin(), curve.Points().end());
    EXPECT_EQ(asked, computed);
    // After Points the curve holds its own list, so PointsFor now answers that list and leaves
    // scratch alone, also for curves that filled the buffer before.
    EXPECT_EQ(curve.PointsFor(scratch).data(), curve.Points().data());
  }
}

TEST(Polylines, InsertAcceptsOnlyVertices) {
  TsgDXFPolyline p;
  TsgEntityPtr circle = std::make_unique<TsgDXFCircle>();
  // Insert takes the owning pointer by reference. On refusal it leaves it untouched, so the caller
  // still owns the circle.
  EXPECT_FALSE(p.Insert(0, circle));
  EXPECT_NE(circle, nullptr);
  EXPECT_EQ(p.Count(), 0);
  TsgDXFVertex v;
  EXPECT_EQ(v.FaceIndex(1), -1);
  // Before any index is set every slot asked answers -1. Setting slot 2 makes the unset slot 1
  // read 0, while slot 5 still answers -1.
  v.SetFaceIndex(2, 7);
  EXPECT_EQ(v.FaceIndex(1), 0);
  EXPECT_EQ(v.FaceIndex(2), 7);
  EXPECT_EQ(v.FaceIndex(5), -1);
}

TEST(Polylines, MeshAndFaceRecords) {
  TsgDXFPolyline mesh;
  mesh.SetFlags(kPolyMesh);
  mesh.SetMeshM(2);
  mesh.SetMeshN(2);
  for (int i = 0; i < 4; ++i) mesh.AddVertex({double(i), double(i % 2), 1.0 * i});
  // With copies the list would hold 8 points instead of the 4 of the 2 by 2 mesh.
  mesh.SetThickness(3);  // meshes take no thickness copies
  mesh.Prepare(nullptr);
  EXPECT_EQ(mesh.Points().Count(), 4);

  TsgDXFPolyline face;
  face.SetFlags(kPolyFaceMesh);
  face.SetMeshM(3);
  face.SetMeshN(1);
  for (int i = 0; i < 3; ++i) face.AddVertex({double(i), 0, 0})->SetFlags(128 | 64);
  // The fourth vertex is a face record: it contributes no point, and its indices name the vertices
  // of one face, counted from 1.
  TsgDXFVertex* record = face.AddVertex({0, 0, 0});
  record->SetFlags(kVertexFaceRecord);
  record->SetFaceIndex(1, 1);
  record->SetFaceIndex(2, 2);
  record->SetFaceIndex(3, -3);
  face.Prepare(nullptr);
  EXPECT_EQ(face.Points().Count(), 3);
  ASSERT_EQ(face.Faces().size(), 1u);
  // Faces are read from 0, so entry 2 is face index 3. The minus sign is kept, so code that uses
  // the entry as a vertex number must strip it.
  EXPECT_EQ(face.Faces()[0][2], -3);
  // The record's run is 4 although it adds no point to the list, so the runs of a face mesh do not
  // sum to Points().Count().
  EXPECT_EQ(face.Runs()[3], 4);
}

// Corners of outline quadrilateral q.
TFPoint OutlineCorner(const TsgDXFPolyline& p, int q, int corner) {
  // Seen along the segment, corners 0 and 1 are the start and end of the left side, 2 and 3 the
  // end and start of the right side. The outline is dereferenced unchecked, so the polyline must
  // have one.
  return (*p.Outline())[q * 4 + corner];
}

TEST(Polylines, DefaultStartWidthGivesConstantOutline) {
  auto pp = MakePolyline({{{0, 0, 0}, 0}, {{10, 0, 0}, 0}}, false);
  TsgDXFPolyline& p = *pp;
  // The default start width alone acts as a constant width, which GlobalWidth also reports. Half
  // of it lies on each side of the line, hence the corners at y = 1 and y = -1.
  p.SetDefaultStartWidth(2);
  p.Prepare(nullptr);
  ASSERT_TRUE(p.HasOutline());
  ASSERT_EQ(p.Outline()->Count(), 4);
  ExpectPoint(OutlineCorner(p, 0, 0), 0, 1);
  ExpectPoint(OutlineCorner(p, 0, 1), 10, 1);
  ExpectPoint(OutlineCorner(p, 0, 2), 10, -1);
  ExpectPoint(OutlineCorner(p, 0, 3), 0, -1);
  EXPECT_EQ(p.GlobalWidth(), 2.0);
  EXPECT_NEAR(p.GetBox().Top(), 1, kEps);
}

TEST(Polylines, ClosedWideSquareHasMiteredCorners) {
  auto pp =
      MakePolyline({{{0, 0, 0}, 0}, {{10, 0, 0}, 0}, {{10, 10, 0}, 0}, {{0, 10, 0}, 0}}, true);
  TsgDXFPolyline& p = *pp;
  p.SetGlobalWidth(2);
  p.Prepare(nullptr);
  // Four segments, the closing one included, give four corners each. The square runs
  // counter-clockwise, so its right sides, corners 2 and 3, are the outer ones.
  ASSERT_EQ(p.Outline()->Count(), 16);
  // Outer and inner corners at the vertex (10, 0), and at the closing joint (0, 0).
  ExpectPoint(OutlineCorner(p, 0, 2), 11, -1);
  // Neighbouring quadrilaterals share the mitered corner exactly, so the outline has neither gap
  // nor overlap at the joint.
  ExpectPoint(OutlineCorner(p, 1, 3), 11, -1);
  ExpectPoint(OutlineCorner(p, 0, 1), 9, 1);
  ExpectPoint(OutlineCorner(p, 0, 3), -1, -1);
  ExpectPoint(OutlineCorner(p, 3, 2), -1, -1);
  EXPECT_NEAR(p.GetBox().Left(), -1, kEps);
  EXPECT_NEAR(p.GetBox().Top(), 11, kEps);
}

TEST(Polylines, OpenWideEndsStaySquareAndSharpTurnsAreNotMitered) {
  // A 170-degree turn: the miter would spike far out, so corners stay put.
  auto pp = MakePolyline(
      {{{0, 0, 0}, 0}, {{10, 0, 0}, 0}, {{0, 10 * std::tan(10 * std::numbers::pi / 180), 0}, 0}},
      false);
  TsgDXFPolyline& p = *pp;
  p.SetGlobalWidth(2);
  p.Prepare(nullptr);
  // With a half width of 1, a miter at this turn would reach 1 / cos(85) or about 11.5 units from
  // the vertex, longer than the segment itself. The end corners stay square at (10, 1) and (10,
  // -1) instead.
  ASSERT_EQ(p.Outline()->Count(), 8);
  ExpectPoint(OutlineCorner(p, 0, 0), 0, 1);
  ExpectPoint(OutlineCorner(p, 0, 3), 0, -1);
  ExpectPoint(OutlineCorner(p, 0, 2), 10, -1);
  ExpectPoint(OutlineCorner(p, 0, 1), 10, 1);
}

TEST(Polylines, TaperedAndArcWidths) {
  TsgDXFPolyline p;
  // The last two numbers are full widths at the start and end of the segment. The side therefore
  // rises from 0 to 2 over 10 units, which is the slope of 0.2 checked at the joint.
  p.AddVertex({0, 0, 0}, 0, 0, 4);
  p.AddVertex({10, 0, 0}, 1.0, 2, 2);  // half circle to (20, 0), radius 5
  p.AddVertex({20, 0, 0});
  p.Prepare(nullptr);
  ASSERT_TRUE(p.HasOutline());
  // Taper from 0 to half-width 2; the side meets the arc's inner side in a miter.
  ExpectPoint(OutlineCorner(p, 0, 0), 0, 0);
  const TFPoint joint = OutlineCorner(p, 0, 1);
  EXPECT_NEAR(joint.y, 0.2 * joint.x, 1e-9);
  // The arc leaves (10, 0) downwards, so its left side is the inner one and starts near x = 11.
  // The taper's upper side has to be extended past x = 10 to meet it.
  EXPECT_GT(joint.x, 10);
  ExpectPoint(OutlineCorner(p, 1, 0), joint.x, joint.y);
  // Arc quads offset along the radius: all corners at radius 4 or 6 about (15, 0).
  // (The first arc quadrilateral's start joins the straight segment.)
  for (int q = 2; q < p.Outline()->Count() / 4; ++q)
    for (int c = 0; c < 4; ++c) {
      // A width of 2 puts the sides 1 unit either side of radius 5. Both radii are accepted for
      // each corner because the loop does not tell inner from outer.
      const double r = Distance2D(OutlineCorner(p, q, c), {15, 0, 0});
      EXPECT_TRUE(std::fabs(r - 4) < 1e-6 || std::fabs(r - 6) < 1e-6) << q << " " << c << " " << r;
    }
}

// ---------------------------------------------------------------------------

TEST(Points, FigureFromModeAndSize) {
  TsgDXFConverter db;
  db.Header().PDMODE = 34;  // circle + plus
  db.Header().PDSIZE = 0;
  TsgDXFPoint point;
  point.SetPoint({1, 1, 0});
  db.LoadEntity(&point);
  ASSERT_TRUE(point.HasFigure());
  const auto counts = point.FigureCounts();
  // Each stroke has its own count: two points for each line of the plus, then 49 for the circle.
  // The circle therefore starts at index 4.
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[2], 49);
  const auto pts = point.FigurePoints();
  ExpectPoint(pts[0], 1, 2);
  ExpectPoint(pts[1], 1, 0);
  ExpectPoint(pts[4], 1.5, 1);  // circle, first point at angle 0, radius 0.5
  const TFRect box = point.GetBox();
  // The box comes from the plus, whose arms reach 1 unit from the point, twice the circle's
  // radius.
  EXPECT_NEAR(box.Left(), 0, kEps);
  EXPECT_NEAR(box.Top(), 2, kEps);

  db.Header().PDMODE = 1;
  // Loading again must discard the earlier figure, as the same entity still had one from mode 34.
  db.LoadEntity(&point);
  EXPECT_FALSE(point.HasFigure());
}

TEST(Points, SquareTickAndThickness) {
  TsgDXFPoint point;
  point.SetThickness(2);
  // Size 2 gives a half size of 1. The tick runs up from the point to (0, 1), and the square takes
  // five points because its first corner is repeated to close it.
  point.BuildFigure(0x44, 2.0, 48);  // tick + square
  const auto counts = point.FigureCounts();
  ASSERT_EQ(counts.size(), 4u);  // tick, square, and both raised by the thickness
  EXPECT_EQ(counts[1], 5);
  const auto pts = point.FigurePoints();
  ExpectPoint(pts[1], 0, 1);
  ExpectPoint(pts[2], -1, -1);
  // The base figure holds 2 + 5 = 7 points, so its raised copy starts at index 7, and 7 + 1 is the
  // top of the raised tick.
  ExpectPoint(pts[7 + 1], 0, 1, 2);
}

TEST(Points, CrossAndDefpoints) {
  TsgDXFConverter db;
  db.Header().PDMODE = 35;  // circle + cross
  db.Header().PDSIZE = 2;
  TsgDXFPoint point;
  db.LoadEntity(&point);
  ASSERT_TRUE(point.HasFigure());
  // The arm of the cross is 2 long measured along the diagonal, which gives the square root of 2
  // in both x and y.
  ExpectPoint(point.FigurePoints()[0], std::sqrt(2.0), std::sqrt(2.0));
  EXPECT_EQ(point.FigureCounts()[2], 49);
  // Points on the layer of definition points are always dots.
  point.SetLayer(db.LayerByName("Defpoints"));
  db.LoadEntity(&point);
  // PDMODE is still 35 here, so the loss of the figure comes from the layer alone.
  EXPECT_FALSE(point.HasFigure());
}

TEST(Lines, LengthAngleAndThicknessBox) {
  TsgDXFLine line;
  line.SetPoint({0, 0, 0});
  line.SetPoint1({-3, -4, 0});
  EXPECT_NEAR(line.Length(), 5, kEps);
  // The angle is reported in 0..360: about 233.13 degrees, where atan2 alone would give -126.87.
  EXPECT_NEAR(line.Angle(), 180 + std::atan(4.0 / 3) * 180 / std::numbers::pi, 1e-9);
  line.SetThickness(2);
  // The box is asked for without Prepare, so it has to follow the new thickness directly.
  EXPECT_NEAR(line.GetBox().Z2(), 2, kEps);
}

TEST(Solids, OutlineOrderAndExtrusion) {
  TsgDXFSolid solid;
  solid.SetPoint({0, 0, 0});
  solid.SetPoint1({1, 0, 0});
  solid.SetPoint2({0, 1, 0});
  solid.SetPoint3({1, 1, 0});
  solid.Prepare(nullptr);
  // The third and fourth points swap places in the outline. Taken in stored order, the corners
  // would cross over into a bow tie.
  auto o = solid.Outline();
  ExpectPoint(o[2], 1, 1);
  ExpectPoint(o[3], 0, 1);
  EXPECT_FALSE(solid.HasWorldCorners());
  solid.SetExtrusion({0, 0, -1});
  solid.Prepare(nullptr);
  // The outline is fetched again after the second Prepare, because the world corners exist from
  // then on and replace the plain ones.
  o = solid.Outline();
  ExpectPoint(o[1], -1, 0);
  EXPECT_NEAR(solid.GetBox().Left(), -1, kEps);
}

// ---------------------------------------------------------------------------

TEST(Splines, TwoFitPointsGiveAStraightRun) {
  TsgDXFConverter db;
  TsgDXFSpline s;
  s.FitPoints().Add({0, 0, 0});
  s.FitPoints().Add({4, 2, 0});
  db.LoadEntity(&s);
  // A span between two fit points is cut into 24 steps, and the last point is added at the end.
  ASSERT_EQ(s.Points().Count(), 25);
  for (int k = 0; k <= 24; ++k) ExpectPoint(s.Points()[k], 4.0 * k / 24, 2.0 * k / 24);
  EXPECT_NEAR(s.FitChordLength(), std::sqrt(20.0), kEps);
}

TEST(Splines, FitInterpolationPassesThroughFitPointsAndHonoursTangents) {
  TsgDXFSpline s;
  s.FitPoints().Add({0, 0, 0});
  s.FitPoints().Add({1, 1, 0});
  s.FitPoints().Add({1, 1, 0});  // duplicate dropped
  s.FitPoints().Add({2, 0, 0});
  s.SetStartTangentVector({0, 1, 0});
  s.Prepare(nullptr);
  // Dropping the duplicate leaves three fit points and two spans. Each inner fit point falls on a
  // multiple of 24. A kept duplicate would add a zero-length span.
  ASSERT_EQ(s.Points().Count(), 2 * 24 + 1);
  ExpectPoint(s.Points()[24], 1, 1);
  ExpectPoint(s.Points()[48], 2, 0);
  // Leaves the start upwards rather than along the chord.
  EXPECT_GT(s.Points()[1].y, 2 * s.Points()[1].x);
}

TEST(Splines, ControlPointCurvesAgainstKnownPoints) {
  // Quadratic Bezier (0,0) (1,1) (2,0): at t = 1/2 the point is (1, 0.5).
  TsgDXFSpline quad;
  quad.SetDegree(2);
  for (TFPoint p : {TFPoint{0, 0, 0}, TFPoint{1, 1, 0}, TFPoint{2, 0, 0}})
    quad.ControlPoints().Add(p);
  for (float k : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f}) quad.Knots().Add(k);
  quad.Prepare(nullptr);
  ASSERT_EQ(quad.Points().Count(), 25);
  // Index 12 of 24 is t = 1/2, where the weights 1/4, 1/2, 1/4 give x = 0.5 + 0.5 and y = 0.5.
  ExpectPoint(quad.Points()[12], 1, 0.5);

  // Cubic Bezier (0,0) (1,2) (3,2) (4,0) through the cubic B-spline path.
  TsgDXFSpline cubic;
  for (TFPoint p : {TFPoint{0, 0, 0}, TFPoint{1, 2, 0}, TFPoint{3, 2, 0}, TFPoint{4, 0, 0}})
    cubic.ControlPoints().Add(p);
  for (float k : {0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) cubic.Knots().Add(k);
  cubic.Prepare(nullptr);
  ASSERT_GE(cubic.Points().Count(), 14);
  // At t = 1/2 the weights are 1, 3, 3, 1 over 8, so x = (3 + 9 + 4) / 8 = 2 and y = (6 + 6) / 8 =
  // 1.5. The midpoint sits at index 13, not 12 as for the quadratic, so the two paths do not
  // sample alike.
  ExpectPoint(cubic.Points()[13], 2, 1.5);
  ExpectPoint(cubic.Points().Last(), 4, 0);

  // Rational quarter circle: every point at distance 1.
  TsgDXFSpline arc;
  arc.SetDegree(2);
  arc.SetFlags(kSplineRational);
  for (TFPoint p : {TFPoint{1, 0, 0}, TFPoint{1, 1, 0}, TFPoint{0, 1, 0}})
    arc.ControlPoints().Add(p);
  for (float k : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f}) arc.Knots().Add(k);
  // The middle weight is the cosine of half the 90 degree arc, which makes the quadratic an exact
  // circle. Weights are floats, hence the wider tolerance of 1e-6 below.
  for (float w : {1.f, float(std::sqrt(0.5)), 1.f}) arc.Weights().Add(w);
  arc.Prepare(nullptr);
  ASSERT_EQ(arc.Points().Count(), 25);
  for (const TFPoint& p : arc.Points()) EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-6);

  // Without knots the control points are the curve; splines drop any extrusion.
  TsgDXFSpline plain;
  plain.ControlPoints().Add({1, 2, 3});
  plain.ControlPoints().Add({4, 5, 6});
  plain.SetExtrusion({0, 0, -1});
  plain.Prepare(nullptr);
  ASSERT_EQ(plain.Points().Count(), 2);
  ExpectPoint(plain.Points()[1], 4, 5, 6);
  EXPECT_FALSE(plain.HasExtrusion());
}

TEST(Splines, HelixTurnsAroundItsAxis) {
  TsgCADHelix h;
  h.SetPoint({1, 1, 0});
  h.SetStart({6, 1, 0});
  h.SetRadius(5);
  h.SetTurns(2);
  h.SetTurnHeight(1.5);
  h.Prepare(nullptr);
  // Two turns of 16 steps give 33 fit points. Step 4 is a quarter turn and has climbed 1.5 / 4 =
  // 0.375, and the end is at 2 * 1.5 = 3.
  ASSERT_EQ(h.FitPoints().Count(), 33);
  for (const TFPoint& p : h.FitPoints()) EXPECT_NEAR(Distance2D(p, {1, 1, 0}), 5, 1e-9);
  ExpectPoint(h.FitPoints().Last(), 6, 1, 3);
  ExpectPoint(h.FitPoints()[4], 1, 6, 0.375);  // a quarter turn up, counter-clockwise
  EXPECT_EQ(h.Points().Count(), 32 * 24 + 1);

  TsgCADHelix wild;
  wild.SetTurns(1e300);  // hostile turn count: bounded work
  wild.SetRadius(1);
  wild.SetStart({1, 0, 0});
  wild.Prepare(nullptr);
  // The cap is on steps, so there may be one more fit point than kMaxSteps.
  EXPECT_LE(wild.FitPoints().Count(), TsgCADHelix::kMaxSteps + 1);
}

}  // namespace
}  // namespace plotwright
