#include "kernel/curve_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "kernel/geometry.h"

namespace plotwright {
namespace {

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const TFPoint& a, const TFPoint& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(CurveGenerator, PropertyClamps) {
  TsgGeneratorShapeEdge g;
  EXPECT_EQ(g.ArcParts(), 48);
  EXPECT_EQ(g.SplineParts(), 24);
  EXPECT_EQ(g.FlatnessLevel(), 0);
  EXPECT_EQ(g.ChordLimit(), 4.0);
  EXPECT_EQ(g.DistanceLimit(), 0.5);
  struct Case {
    int set, want;
  };
  for (const Case& c : {Case{1, 3}, Case{2, 3}, Case{3, 3}, Case{100, 100}, Case{255, 255},
                        Case{256, 255}, Case{1000, 255}, Case{-1, 255}}) {
    g.SetArcParts(c.set);
    g.SetSplineParts(c.set);
    EXPECT_EQ(g.ArcParts(), c.want) << c.set;
    EXPECT_EQ(g.SplineParts(), c.want) << c.set;
  }
  g.SetFlatnessLevel(4);
  EXPECT_EQ(g.ChordLimit(), 4.0);
  EXPECT_EQ(g.DistanceLimit(), 0.5);
  g.SetFlatnessLevel(2);
  EXPECT_DOUBLE_EQ(g.ChordLimit(), 800.0);
  EXPECT_DOUBLE_EQ(g.DistanceLimit(), 20000.0);
  g.SetFlatnessLevel(9);
  EXPECT_EQ(g.FlatnessLevel(), 6);
  EXPECT_DOUBLE_EQ(g.ChordLimit(), 0.4);
  EXPECT_DOUBLE_EQ(g.DistanceLimit(), 0.005);
  EXPECT_EQ(g.MaxDepth(), 16);
}

TEST(CurveGenerator, BulgeArcsOfBothSigns) {
  struct Case {
    double bulge;
    TFPoint center;
    double radius, angle1, angle2;
    TFPoint middle;  // point k = n/2
  };
  // From (0,0) to (2,0): counter-clockwise (positive) arcs pass below the chord.
  // Bulge 1 is a half circle, tan(pi/8) a quarter circle.
  for (const Case& c :
       {Case{1.0, {1, 0, 0}, 1, -180, 0, {1, -1, 0}}, Case{-1.0, {1, 0, 0}, 1, 0, 180, {1, 1, 0}},
        Case{std::tan(kPi / 8), {1, 1, 0}, std::sqrt(2.0), 225, 315, {1, 1 - std::sqrt(2.0), 0}},
        Case{-std::tan(kPi / 8),
             {1, -1, 0},
             std::sqrt(2.0),
             45,
             135,
             {1, -1 + std::sqrt(2.0), 0}}}) {
    TsgGeneratorShapeEdge g;
    TFPointList pts;
    g.SetPointSink(&pts);
    const TsgArcRecord arc = g.BulgeArc({0, 0, 0}, {2, 0, 0}, c.bulge);
    ExpectNear(arc.Center, c.center);
    EXPECT_NEAR(arc.Radius, c.radius, 1e-12);
    EXPECT_NEAR(arc.Angle1, c.angle1, 1e-9) << c.bulge;
    EXPECT_NEAR(arc.Angle2, c.angle2, 1e-9) << c.bulge;
    ASSERT_EQ(pts.Count(), 49);
    EXPECT_EQ(pts.First(), (TFPoint{0, 0, 0}));
    EXPECT_EQ(pts.Last(), (TFPoint{2, 0, 0}));
    ExpectNear(pts[24], c.middle);
    for (const TFPoint& p : pts) EXPECT_NEAR(DistanceFPoint(p, c.center), c.radius, 1e-12);
  }
}

TEST(CurveGenerator, BulgeArcInterpolatesZ) {
  TsgGeneratorShapeEdge g;
  g.SetArcParts(10);
  TFPointList pts;
  g.SetPointSink(&pts);
  const TsgArcRecord arc = g.BulgeArc({0, 0, 5}, {0, 4, 1}, 0.5);
  EXPECT_EQ(arc.Center.z, 5);
  ASSERT_EQ(pts.Count(), 11);
  for (int k = 0; k < 11; ++k) {
    EXPECT_NEAR(pts[k].z, 5 - 0.4 * k, 1e-12);
    EXPECT_LE(pts[k].z, 5);
    EXPECT_GE(pts[k].z, 1);
  }
  // Counter-clockwise about a centre left of the chord: the arc lies to its right.
  EXPECT_NEAR(pts[5].x, 1, 1e-12);
  EXPECT_NEAR(pts[5].y, 2, 1e-12);
  EXPECT_LT(arc.Center.x, 0);
}

TEST(CurveGenerator, BulgeArcWithoutSinkStillDescribesTheArc) {
  TsgGeneratorShapeEdge g;
  const TsgArcRecord arc = g.BulgeArc({0, 0, 0}, {2, 0, 0}, 1);
  EXPECT_NEAR(arc.Radius, 1, 1e-15);
  // A zero bulge is a straight segment.
  TFPointList pts;
  g.SetPointSink(&pts);
  const TsgArcRecord line = g.BulgeArc({0, 0, 0}, {2, 0, 0}, 0);
  EXPECT_EQ(line.Radius, 0);
  ASSERT_EQ(pts.Count(), 2);
  EXPECT_EQ(pts[1], (TFPoint{2, 0, 0}));
}

TEST(CurveGenerator, EllipticArcs) {
  TsgGeneratorShapeEdge g;
  g.SetArcParts(8);
  TFPointList pts;
  g.SetPointSink(&pts);
  // Full circle.
  g.EllipticArc({1, 1, 3}, {2, 0, 0}, 0, 360, 1);
  ASSERT_EQ(pts.Count(), 9);
  ExpectNear(pts[0], {3, 1, 3});
  ExpectNear(pts[2], {1, 3, 3});
  ExpectNear(pts[8], {3, 1, 3});
  // Rotated ellipse: major axis along y, ratio 0.5.
  pts.Clear();
  g.EllipticArc({0, 0, 0}, {0, 4, 0}, 0, 90, 0.5);
  ExpectNear(pts[0], {0, 4, 0});
  ExpectNear(pts[8], {-2, 0, 0});
  // Start after end wraps through 0: 350 -> 10 is a 20 degree sweep.
  pts.Clear();
  g.EllipticArc({0, 0, 0}, {1, 0, 0}, 350, 10, 1);
  ASSERT_EQ(pts.Count(), 9);
  ExpectNear(pts[0], {std::cos(-10 * kPi / 180), std::sin(-10 * kPi / 180), 0});
  ExpectNear(pts[4], {1, 0, 0});
  ExpectNear(pts[8], {std::cos(10 * kPi / 180), std::sin(10 * kPi / 180), 0});
}

TEST(CurveGenerator, QuadraticNurbsAgainstHandComputedPoints) {
  TsgGeneratorShapeEdge g;
  g.SetSplineParts(4);
  TFPointList pts;
  g.SetPointSink(&pts);
  const std::vector<TFPoint> cp{{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
  const std::vector<double> knots{0, 0, 0, 1, 1, 1};
  g.NURBSCurve(cp, knots, 2);
  // Only the one non-empty span is sampled, 5 times.
  ASSERT_EQ(pts.Count(), 5);
  ExpectNear(pts[0], {0, 0, 0});
  ExpectNear(pts[1], {0.5, 0.75, 0});  // (9/16)P0 + (6/16)P1 + (1/16)P2
  ExpectNear(pts[2], {1, 1, 0});
  ExpectNear(pts[4], {2, 0, 0});
  // Rational: weight 2 on the middle point pulls the curve towards it.
  pts.Clear();
  const std::vector<double> w{1, 2, 1};
  g.NURBSCurve(cp, knots, 2, w);
  ASSERT_EQ(pts.Count(), 5);
  ExpectNear(pts[2], {1, 4.0 / 3.0, 0});
  // Float knots and weights (as stored by spline entities) give the same.
  pts.Clear();
  const std::vector<float> fk{0, 0, 0, 1, 1, 1}, fw{1, 2, 1};
  g.NURBSCurve(cp, fk, 2, fw);
  ExpectNear(pts[2], {1, 4.0 / 3.0, 0});
}

TEST(CurveGenerator, NurbsSpansMeetAndHigherDegrees) {
  TsgGeneratorShapeEdge g;
  g.SetSplineParts(4);
  TFPointList pts;
  g.SetPointSink(&pts);
  // Degree 1 over two spans: the polyline through the control points.
  const std::vector<TF2DPoint> cp{{0, 0}, {1, 1}, {2, 0}};
  const std::vector<double> k1{0, 0, 1, 2, 2};
  g.NURBSCurve(cp, k1, 1);
  ASSERT_EQ(pts.Count(), 10);
  ExpectNear(pts[2], {0.5, 0.5, 0});
  ExpectNear(pts[4], {1, 1, 0});
  ExpectNear(pts[5], {1, 1, 0});  // the next span starts where the last ended
  ExpectNear(pts[7], {1.5, 0.5, 0});
  ExpectNear(pts[9], {2, 0, 0});

  // Degree 4 Bezier form: C(1/2) = sum C(4,i)/16 P_i.
  pts.Clear();
  const std::vector<TFPoint> c4{{0, 0, 0}, {1, 4, 0}, {2, 0, 8}, {3, 4, 0}, {4, 0, 0}};
  const std::vector<double> k4{0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  g.NURBSCurve(c4, k4, 4);
  ASSERT_EQ(pts.Count(), 5);
  ExpectNear(pts[2], {2, (4 * 4 + 4 * 4) / 16.0, 6 * 8 / 16.0});
  ExpectNear(pts[4], {4, 0, 0});

  // Degree 3 and 10 belong elsewhere: nothing.
  pts.Clear();
  g.NURBSCurve(c4, k4, 3);
  g.NURBSCurve(c4, k4, 10);
  g.NURBSCurve(c4, k4, 0);
  EXPECT_EQ(pts.Count(), 0);
}

TEST(CurveGenerator, NurbsWithMissingControlPointsEndsAtTheLastOne) {
  TsgGeneratorShapeEdge g;
  g.SetSplineParts(4);
  TFPointList pts;
  g.SetPointSink(&pts);
  // Knots for five control points, only three given.
  const std::vector<TFPoint> cp{{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
  const std::vector<double> k{0, 0, 0, 1, 2, 3, 3, 3};
  g.NURBSCurve(cp, k, 2);
  ASSERT_GE(pts.Count(), 2);
  EXPECT_EQ(pts.Last(), (TFPoint{2, 0, 0}));
  // Unordered knots terminate too.
  pts.Clear();
  const std::vector<double> bad{3, 2, 1, 0, 5, -1};
  g.NURBSCurve(cp, bad, 2);
  for (const TFPoint& p : pts) EXPECT_FALSE(std::isnan(p.x));
}

TEST(CurveGenerator, CubicBSpline) {
  TsgGeneratorShapeEdge g;
  TFPointList pts;
  g.SetPointSink(&pts);
  const std::vector<TFPoint> cp{{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {4, 0, 6}};
  // Clamped: the Bezier form. First point, t = 0, .25, .5, .75, last point.
  g.CubicBSpline(cp, std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}, 0.25);
  ASSERT_EQ(pts.Count(), 6);
  EXPECT_EQ(pts[0], cp[0]);
  ExpectNear(pts[1], cp[0]);
  ExpectNear(pts[3], {2, 2.25, 0.75});  // (P0 + 3P1 + 3P2 + P3)/8
  EXPECT_EQ(pts[5], cp[3]);
  // Short knot lists are padded with their last knot: same result.
  TFPointList padded;
  g.SetPointSink(&padded);
  g.CubicBSpline(cp, std::vector<float>{0, 0, 0, 0, 1}, 0.25);
  ASSERT_EQ(padded.Count(), 6);
  ExpectNear(padded[3], pts[3]);
  // Uniform knots: the span starts at (P0 + 4P1 + P2)/6.
  pts.Clear();
  g.SetPointSink(&pts);
  g.CubicBSpline(cp, std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}, 0.5);
  ASSERT_EQ(pts.Count(), 4);
  ExpectNear(pts[1], {(0 + 4 + 3) / 6.0, (0 + 12 + 3) / 6.0, 0});
  // Too few control points: first and last only.
  pts.Clear();
  g.CubicBSpline(std::span<const TFPoint>(cp.data(), 2), std::vector<double>{}, 0.25);
  EXPECT_EQ(pts.Count(), 2);
}

TEST(CurveGenerator, CubicBSplineTerminatesOnHostileSteps) {
  TsgGeneratorShapeEdge g;
  TFPointList pts;
  g.SetPointSink(&pts);
  const std::vector<TFPoint> cp{{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {4, 0, 6}, {5, 5, 5}};
  g.CubicBSpline(cp, std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}, 0.0);
  g.CubicBSpline(cp, std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}, -1.0);
  g.CubicBSpline(cp, std::vector<double>{0, 0, 0, 1e300, 1e300 * 1.0000000001, 2e300}, 1e-200);
  g.CubicBSpline(cp, std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}, std::nan(""));
  EXPECT_LT(pts.Count(), 200000);
}

TEST(CurveGenerator, QuadraticBezierSubdivision) {
  TsgGeneratorShapeEdge g;
  TFPointList pts;
  g.SetPointSink(&pts);
  // Collinear: split until each chord is at most 4 units: 100 -> 32 pieces.
  g.QuadraticBezier({0, 0, 0}, {50, 0, 0}, {100, 0, 0});
  ASSERT_EQ(pts.Count(), 32);
  for (int i = 0; i < 32; ++i) EXPECT_DOUBLE_EQ(pts[i].x, 100.0 / 64 * (2 * i + 1));
  // A curved piece: every emitted midpoint is on the curve, in order.
  pts.Clear();
  const TFPoint p0{0, 0, 0}, p1{50, 100, 0}, p2{100, 0, 0};
  g.QuadraticBezier(p0, p1, p2);
  ASSERT_GT(pts.Count(), 4);
  double lastX = 0;
  for (const TFPoint& p : pts) {
    const double t = p.x / 100;  // x is linear in t for this curve
    EXPECT_NEAR(p.y, 2 * (1 - t) * t * 100, 1e-9);
    EXPECT_GT(p.x, lastX);
    lastX = p.x;
  }
  // Level 1 (table value 1e-6) is very coarse, level 6 (10) fine; a NaN
  // control point stops at the depth limit.
  const int normal = pts.Count();
  pts.Clear();
  g.SetFlatnessLevel(1);
  g.QuadraticBezier(p0, p1, p2);
  EXPECT_LT(pts.Count(), normal);
  pts.Clear();
  g.SetFlatnessLevel(6);
  g.QuadraticBezier(p0, p1, p2);
  EXPECT_GT(pts.Count(), normal);
  pts.Clear();
  g.QuadraticBezier(p0, {std::nan(""), 0, 0}, p2);
  EXPECT_EQ(pts.Count(), 0);
}

TEST(CurveGenerator, CubicBezier) {
  TsgGeneratorShapeEdge g;
  g.SetSplineParts(4);
  TFPointList pts;
  g.SetPointSink(&pts);
  const TFPoint p0{0, 0, 0}, p1{1, 3, 0}, p2{3, 3, 0}, p3{4, 0, 0};
  g.CubicBezier(p0, p1, p2, p3);
  ASSERT_EQ(pts.Count(), 6);
  EXPECT_EQ(pts[0], p0);
  EXPECT_EQ(pts[1], p0);
  ExpectNear(pts[3], {2, 2.25, 0});
  EXPECT_EQ(pts[5], p3);
}

TEST(CurveGenerator, Sinks) {
  TsgGeneratorShapeEdge g;
  g.SetArcParts(4);
  // No sink: nothing happens.
  g.EllipticArc({0, 0, 0}, {1, 0, 0}, 0, 90, 1);
  EXPECT_EQ(g.SinkKind(), skNone);

  TF2DPointList p2;
  g.SetPointSink(&p2);
  EXPECT_EQ(g.SinkKind(), sk2DPointList);
  g.EllipticArc({0, 0, 7}, {1, 0, 0}, 0, 90, 1);
  EXPECT_EQ(p2.Count(), 5);

  TsgDoubleList d;
  g.SetPointSink(&d);
  g.EllipticArc({0, 0, 7}, {1, 0, 0}, 0, 90, 1);
  ASSERT_EQ(d.Count(), 15);
  EXPECT_EQ(d[2], 7.0);

  std::vector<TFPoint> seen;
  g.SetCallbackSink(
      &seen,
      [](void* user, const TFPoint& p) { static_cast<std::vector<TFPoint>*>(user)->push_back(p); },
      nullptr);
  EXPECT_EQ(g.SinkKind(), skCallbacks);
  g.CubicBezier({0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0});
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(g.SplineParts() + 2));

  // The creator callback wins and its results go to the pointer list.
  static int made;
  made = 0;
  TsgPointerList created;
  g.SetCallbackSink(
      &created, [](void*, const TFPoint&) { ADD_FAILURE() << "point callback used"; },
      [](TsgGeneratorShapeEdge&, double, double, double) -> void* {
        ++made;
        return &made;
      });
  g.EllipticArc({0, 0, 0}, {1, 0, 0}, 0, 90, 1);
  EXPECT_EQ(created.Count(), 5);
  EXPECT_EQ(made, 5);

  // A user object without callbacks, or callbacks without a user object, emit nothing.
  g.SetCallbackSink(&seen, nullptr, nullptr);
  g.EllipticArc({0, 0, 0}, {1, 0, 0}, 0, 90, 1);
  g.SetCallbackSink(
      nullptr, [](void*, const TFPoint&) { ADD_FAILURE(); }, nullptr);
  EXPECT_EQ(g.SinkKind(), skNone);
  g.EllipticArc({0, 0, 0}, {1, 0, 0}, 0, 90, 1);
}

TEST(CurveGenerator, OneGeneratorSharedByThreadsKeepsEachCurveWhole) {
  TsgGeneratorShapeEdge g;
  g.SetArcParts(16);
  TFPointList pts;
  g.SetPointSink(&pts);
  constexpr int kThreads = 4, kCalls = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&g, t] {
      for (int i = 0; i < kCalls; ++i) g.EllipticArc({0, 0, 0}, {t + 1.0, 0, 0}, 0, 360, 1);
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(pts.Count(), kThreads * kCalls * 17);
  // Every run of 17 points is one circle: a single radius.
  for (int run = 0; run < kThreads * kCalls; ++run) {
    const double r = VectorLength(pts[run * 17]);
    for (int k = 1; k < 17; ++k) EXPECT_NEAR(VectorLength(pts[run * 17 + k]), r, 1e-12);
  }
}

}  // namespace
}  // namespace plotwright

namespace plotwright {
namespace {

// Spline data comes straight from files: random knots, weights, degrees and
// counts (NaN, infinities, reversed and repeated knots) must terminate with
// bounded output.
TEST(CurveGenerator, HostileSplineDataTerminates) {
  std::mt19937 rng(1234);
  const double specials[] = {
      0.0, 1.0, -1.0, 1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300};
  auto value = [&]() {
    if (rng() % 5 == 0) return specials[rng() % std::size(specials)];
    return std::uniform_real_distribution<double>(-10, 10)(rng);
  };
  TsgGeneratorShapeEdge g;
  g.SetSplineParts(8);
  TFPointList pts;
  g.SetPointSink(&pts);
  for (int round = 0; round < 500; ++round) {
    std::vector<TFPoint> cp(rng() % 12);
    for (auto& p : cp) p = {value(), value(), value()};
    std::vector<double> knots(rng() % 20), weights(rng() % 14);
    for (auto& k : knots) k = value();
    if (rng() % 2) std::sort(knots.begin(), knots.end());
    for (auto& w : weights) w = value();
    pts.Clear();
    g.NURBSCurve(cp, knots, static_cast<int>(rng() % 12) - 1, weights);
    g.CubicBSpline(cp, knots, value());
    EXPECT_LT(pts.Count(), 100000) << round;
  }
}

}  // namespace
}  // namespace plotwright
