/*
 * Pins down the conventions of the geometry kernel with hand-computed cases, degenerate inputs and
 * seeded random runs, working up from points and angles through matrices and boxes to polygons,
 * line weights and palette lookup. Expected values are mostly literals; where a formula would be
 * hard to verify by hand, a second route through the kernel or a brute-force loop supplies the
 * reference. EXPECT_EQ marks results that must come out as stated, such as quarter turns and
 * fallbacks for zero input, while the ExpectNear helpers allow for rounding. The tests build their
 * own data and can run in any order, but the curve defaults are shared state, so the test that
 * changes them puts them back.
 */
#include "kernel/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace plotwright {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The tolerance is absolute and applies to each coordinate separately, so callers working with
// coordinates around 100 pass a wider one than the default.
void ExpectNear(const TFPoint& a, const TFPoint& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Goes through the point overload row by row, so a failure names the coordinate that differs but
// not which axis or offset it belongs to.
void ExpectNear(const TFMatrix& a, const TFMatrix& b, double tol = 1e-12) {
  ExpectNear(a.XAxis, b.XAxis, tol);
  ExpectNear(a.YAxis, b.YAxis, tol);
  ExpectNear(a.ZAxis, b.ZAxis, tol);
  ExpectNear(a.Offset, b.Offset, tol);
}

// ---------------------------------------------------------------------------
// Points

TEST(Points, DistanceToleranceIsOnTheSquaredDistance) {
  // d = 1e-4, d^2 = 1e-8: above Accuracy (1e-9) but below an eps of 1e-7.
  const TFPoint a{0, 0, 0}, b{1e-4, 0, 0};
  EXPECT_NEAR(DistanceFPoint(a, b), 1e-4, 1e-18);
  EXPECT_EQ(DistanceFPoint(a, b, 1e-7), 0.0);
  EXPECT_EQ(VectorLength(3e-5, 0, 0), 0.0);  // squared length 9e-10 <= 1e-9
  EXPECT_EQ(VectorLength(3, 4, 0), 5.0);
  // Only x and y count: the z values 5 and -7 differ, yet the result is the plain 3-4-5 distance.
  EXPECT_EQ(Distance2D({0, 0, 5}, {3, 4, -7}), 5.0);
}

TEST(Points, DegenerateVectors) {
  // A zero vector has no direction, so the zero point comes back instead of the NaN that dividing
  // by its length would give. Two coincident points in DirectionVector are the same case.
  EXPECT_EQ(NormalizeVector(ZeroPoint), ZeroPoint);
  EXPECT_EQ(DirectionVector({1, 2, 3}, {1, 2, 3}), ZeroPoint);
  ExpectNear(DirectionVector({1, 1, 0}, {4, 5, 0}), {0.6, 0.8, 0});
  // One zero component makes the whole result OnesPoint; the 2 and the 4 are not inverted on their
  // own. A caller cannot expect a partial reciprocal.
  EXPECT_EQ(InvertFPoint({2, 0, 4}), OnesPoint);
  EXPECT_EQ(InvertFPoint({2, 4, -0.5}), (TFPoint{0.5, 0.25, -2}));
  // With coincident points there is no direction to travel in, so the requested distance of 10 is
  // ignored and the start point is returned.
  EXPECT_EQ(PointAtDistance({1, 1, 1}, {1, 1, 1}, 10), (TFPoint{1, 1, 1}));
  ExpectNear(PointAtDistance({0, 0, 0}, {0, 10, 0}, 2.5), {0, 2.5, 0});
  // The second argument is the centre of a point reflection: 2*2-1 = 3, 2*2-2 = 2, 2*2-3 = 1.
  EXPECT_EQ(ReflectFPoint({1, 2, 3}, {2, 2, 2}), (TFPoint{3, 2, 1}));
  EXPECT_EQ(AddFPoint2D({1, 2, 3}, {1, 1, 1}), (TFPoint{2, 3, 0}));
  EXPECT_EQ(MiddleFPoint2D({0, 0, 4}, {2, 2, 8}), (TFPoint{1, 1, 0}));
  EXPECT_EQ(CrossProduct(UnitX, UnitY), UnitZ);
}

TEST(Points, TolerantComparisons) {
  EXPECT_TRUE(SameValues(1000.0, 1000.5, 1e-3));  // relative: 1e-3 * 1000 = 1
  EXPECT_FALSE(SameValues(1000.0, 1002.0, 1e-3));
  EXPECT_TRUE(SameValues(0.0, 1e-4, 1e-3));                        // absolute floor
  EXPECT_TRUE(SameFPoints({1, 1, 1}, {1 + 5e-10, 1, 1 - 5e-10}));  // 0 -> Accuracy
  EXPECT_FALSE(SameFPoints({1, 1, 1}, {1 + 2e-9, 1, 1}));
  EXPECT_TRUE(SameFPoints({1, 1, 1}, {1.05, 1, 1}, 0.1));
  EXPECT_TRUE(IsZeroValue(9.9e-10));
  // The limit is exclusive on both sides of zero: 9.9e-10 still counts as zero, but 1e-9 and -1e-9
  // do not.
  EXPECT_FALSE(IsZeroValue(1e-9));
  EXPECT_FALSE(IsZeroValue(-1e-9));
}

TEST(Points, CurveDefaultsReadRule) {
  struct Case {
    int stored, circle, spline;
  };
  // A stored value below 5 reads back as the built-in 48 or 24, negatives included, while 5 is the
  // first value taken literally. The setter and getter are therefore not a plain round trip.
  for (const Case& c :
       {Case{0, 48, 24}, Case{4, 48, 24}, Case{-7, 48, 24}, Case{5, 5, 5}, Case{100, 100, 100}}) {
    SetDefaultPartsInCircle(c.stored);
    SetDefaultPartsInSpline(c.stored);
    EXPECT_EQ(DefaultPartsInCircle(), c.circle) << c.stored;
    EXPECT_EQ(DefaultPartsInSpline(), c.spline) << c.stored;
  }
  // The defaults outlive this test. Without the reset, the 100 from the last case would still be
  // in force for whatever runs next in the process.
  SetDefaultPartsInCircle(kBuiltinPartsInCircle);
  SetDefaultPartsInSpline(kBuiltinPartsInSpline);
}

// ---------------------------------------------------------------------------
// Angles

TEST(Angles, FModKeepsTheSignOfTheValue) {
  // The period comes first and the value second, the reverse of std::fmod. The remainder follows
  // the sign of the value: -730 is -2*360 - 10, giving -10 rather than 350.
  EXPECT_EQ(FMod(360, -30), -30);
  EXPECT_EQ(FMod(360, 730), 10);
  EXPECT_EQ(FMod(360, -730), -10);
}

TEST(Angles, NormalizeArcAngles) {
  struct Case {
    double s, e, ws, we;
  };
  // Both angles are wrapped, and an end that lands on the start is moved one turn on, so a full
  // circle keeps its sweep: 720 and 0 both wrap to 0 and become 0 to 360. An end that is merely
  // smaller than the start stays so, as in 270 to 90; callers must handle that wrap themselves.
  for (const Case& c : {Case{-90, 90, 270, 90}, Case{30, 30, 30, 390}, Case{0, 360, 0, 360},
                        Case{370, -10, 10, 350}, Case{720, 0, 0, 360}}) {
    double s = c.s, e = c.e;
    NormalizeArcAngles(s, e);
    EXPECT_DOUBLE_EQ(s, c.ws) << c.s << " " << c.e;
    EXPECT_DOUBLE_EQ(e, c.we) << c.s << " " << c.e;
  }
}

TEST(Angles, NormalizeAngleRefusesHugeMagnitudes) {
  double a = 725;
  EXPECT_TRUE(NormalizeAngle(a));
  EXPECT_DOUBLE_EQ(a, 5);
  a = 7.0;
  // The second argument switches to radians, so one turn of 2*pi is taken off 7.0, leaving about
  // 0.717.
  EXPECT_TRUE(NormalizeAngle(a, true));
  EXPECT_NEAR(a, 7.0 - 2 * kPi, 1e-15);
  // On refusal the function returns false and leaves the argument unchanged, so callers have to
  // check the result before relying on the range.
  a = 3e9;
  EXPECT_FALSE(NormalizeAngle(a));
  EXPECT_EQ(a, 3e9);
  a = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(NormalizeAngle(a));
}

TEST(Angles, AngleOfVectorQuadrants) {
  struct Case {
    double dy, dx, want;
  };
  // Arguments are dy then dx, as in atan2, with results counted from 0 up to 360. The last case
  // needs a tiny dx to be treated as zero: the true angle is about 1.1e-9 degrees away from 270,
  // far outside the 1e-12 tolerance.
  for (const Case& c :
       {Case{0, 1, 0}, Case{1, 1, 45}, Case{1, 0, 90}, Case{1, -1, 135}, Case{0, -1, 180},
        Case{-1, -1, 225}, Case{-1, 0, 270}, Case{-1, 1, 315}, Case{-5, 1e-10, 270}}) {
    EXPECT_NEAR(AngleOfVector(c.dy, c.dx), c.want, 1e-12) << c.dy << "," << c.dx;
  }
}

TEST(Angles, AngleByPoints) {
  const TFPoint o{0, 0, 0};
  // A point a hair below the positive x axis reads as 0, not 360.
  EXPECT_EQ(AngleByPoints(o, {1, -1e-12, 0}), 0.0);
  EXPECT_NEAR(AngleByPoints(o, {1, 1, 0}), 45, 1e-12);
  EXPECT_NEAR(AngleByPoints(o, {-1, 1, 0}), 135, 1e-12);
  EXPECT_NEAR(AngleByPoints(o, {-1, -1, 0}), 225, 1e-12);
  EXPECT_NEAR(AngleByPoints(o, {1, -1, 0}), 315, 1e-12);
  EXPECT_EQ(AngleByPoints(o, {0, -2, 0}), 270);
  EXPECT_EQ(AngleByPoints(o, {0, 2, 0}), 90);
  EXPECT_NEAR(AngleByPoints(o, {0, -2, 0}, auRadians), 1.5 * kPi, 1e-15);
  EXPECT_NEAR(AngleByPoints({1, 1, 0}, {2, 2, 0}, auRadians), kPi / 4, 1e-15);
  // Mirroring in x turns 45 into 135.
  EXPECT_NEAR(AngleByPoints(o, {1, 1, 0}, auDegrees, -1, 1), 135, 1e-12);
}

TEST(Angles, VertexAngleAndCosine) {
  // The vertex is the middle argument; the outer two are the ends of the sides.
  EXPECT_NEAR(VertexAngle({1, 0, 0}, {0, 0, 0}, {0, 1, 0}), 90, 1e-12);
  EXPECT_NEAR(VertexAngle({1, 0, 0}, {0, 0, 0}, {1, 1, 0}), 45, 1e-12);
  EXPECT_EQ(VertexAngle({1, 0, 0}, {0, 0, 0}, {2, 0, 0}), 0);
  EXPECT_EQ(VertexAngle({1, 0, 0}, {0, 0, 0}, {-2, 0, 0}), 180);
  EXPECT_EQ(VertexAngle({0, 0, 0}, {0, 0, 0}, {-2, 0, 0}), 90);  // degenerate side
  // A zero vector gives a cosine of 1, as if the directions agreed, whereas VertexAngle above
  // answers 90 for a zero-length side. The two fallbacks differ, so one function cannot simply be
  // rewritten in terms of the other.
  EXPECT_EQ(CosineOfVectors({0, 0}, {1, 0}), 1.0);
  EXPECT_NEAR(CosineOfVectors({1, 0}, {-3, 0}), -1.0, 0);
  EXPECT_NEAR(CosineOfVectors({1, 0}, {1, 1}), std::sqrt(0.5), 1e-15);
}

// ---------------------------------------------------------------------------
// Matrices

TEST(Matrices, QuarterTurnsAreExact) {
  const TFMatrix r90 = ZRotationMatrix(90);
  EXPECT_EQ(r90.XAxis, (TFPoint{0, 1, 0}));
  EXPECT_EQ(r90.YAxis, (TFPoint{-1, 0, 0}));
  EXPECT_EQ(r90.ZAxis, UnitZ);
  struct Case {
    double degrees;
    TFPoint x;
  };
  // Whole turns are removed before the quarter-turn check, so 450 acts as 90 and -3600 as 0. The
  // last two cases lie 1e-9 degrees off 90 and must still snap to the exact axes.
  for (const Case& c :
       {Case{0, {1, 0, 0}}, Case{180, {-1, 0, 0}}, Case{270, {0, -1, 0}}, Case{-90, {0, -1, 0}},
        Case{-180, {-1, 0, 0}}, Case{-270, {0, 1, 0}}, Case{450, {0, 1, 0}}, Case{-3600, {1, 0, 0}},
        Case{90 + 1e-9, {0, 1, 0}}, Case{90 - 1e-9, {0, 1, 0}}}) {
    EXPECT_EQ(ZRotationMatrix(c.degrees).XAxis, c.x) << c.degrees;
  }
  // Just outside the snapping tolerance the rotation is computed.
  const TFMatrix near = ZRotationMatrix(90.001);
  // The cosine here is about -1.7e-5, small but real; a wider snapping tolerance would wrongly
  // flatten it to zero.
  EXPECT_NE(near.XAxis.x, 0.0);
  EXPECT_NEAR(near.XAxis.x, std::cos(90.001 * kPi / 180), 1e-15);
}

TEST(Matrices, AxisRotationsAreCounterClockwiseLookingDownTheAxis) {
  // RotationMatrix takes radians, unlike ZRotationMatrix, which takes degrees.
  EXPECT_EQ(TransformPoint({0, 0, 1}, RotationMatrix(axisY, kPi / 2)), (TFPoint{1, 0, 0}));
  EXPECT_EQ(TransformPoint({0, 1, 0}, RotationMatrix(axisX, kPi / 2)), (TFPoint{0, 0, 1}));
  EXPECT_EQ(TransformPoint({1, 0, 0}, RotationMatrix(axisZ, kPi / 2)), (TFPoint{0, 1, 0}));
  // A positive turn about Y carries z to x and therefore x to -z. This is where a swapped sine
  // sign would show, since the pattern looks reversed next to the X and Z rotations.
  EXPECT_EQ(TransformPoint({1, 0, 0}, RotationMatrix(axisY, kPi / 2)), (TFPoint{0, 0, -1}));
  const double a = 0.3;
  ExpectNear(TransformPoint({0, 1, 0}, RotationMatrix(axisX, a)), {0, std::cos(a), std::sin(a)});
  ExpectNear(TransformPoint({0, 0, 1}, RotationMatrix(axisY, a)), {std::sin(a), 0, std::cos(a)});
}

TEST(Matrices, MultiplicationAppliesTheFirstMatrixFirst) {
  const TFMatrix t = TranslationMatrix({1, 2, 3});
  const TFMatrix s = ScaleMatrix(2);
  // Translate then scale gives (1+1)*2 = 4, (1+2)*2 = 6, (1+3)*2 = 8. The other order gives 1*2+1
  // = 3, then 4 and 5.
  EXPECT_EQ(TransformPoint({1, 1, 1}, FMatMul(t, s)), (TFPoint{4, 6, 8}));
  EXPECT_EQ(TransformPoint({1, 1, 1}, FMatMul(s, t)), (TFPoint{3, 4, 5}));
  // MatrixTranslate and MatrixScaleColumns append their step.
  EXPECT_EQ(MatrixTranslate(s, {1, 2, 3}), FMatMul(s, t));
  EXPECT_EQ(MatrixScaleColumns(t, {2, 2, 2}), FMatMul(t, s));
  const TFMatrix a = Affine2DMatrix(1, 2, 3, 4, 5, 6);
  const TFMatrix b = Affine2DMatrix(0, 1, -1, 0, 7, 8);
  const TFMatrix m2 = FMatMul2D(a, b);
  const TF2DPoint p{1.5, -2};
  // The reference applies the two matrices one after the other, so the check holds for the order
  // of composition without depending on how Affine2DMatrix lays out its six arguments.
  const TF2DPoint want = TransformPoint2D(TransformPoint2D(p, a), b);
  const TF2DPoint got = TransformPoint2D(p, m2);
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
}

TEST(Matrices, ArbitraryAxisRule) {
  TFPoint ax, ay, az;
  ExtrusionAxes({0, 0, 1}, ax, ay, az);
  EXPECT_EQ(ax, (TFPoint{1, 0, 0}));
  EXPECT_EQ(ay, (TFPoint{0, 1, 0}));
  // The helper is world Y, and Y x (0, 0, -1) = (-1, 0, 0). A flipped extrusion thus mirrors x and
  // keeps y, which the mirrored insert further down relies on.
  ExtrusionAxes({0, 0, -1}, ax, ay, az);
  EXPECT_EQ(ax, (TFPoint{-1, 0, 0}));
  EXPECT_EQ(ay, (TFPoint{0, 1, 0}));
  EXPECT_EQ(az, (TFPoint{0, 0, -1}));
  // Components of exactly 1/64 select the world Z axis as helper: Ax then lies
  // in the XY plane. Just below 1/64 the world Y axis is used: Ax has no y.
  const double e = 1.0 / 64.0;
  ExtrusionAxes({e, e, std::sqrt(1 - 2 * e * e)}, ax, ay, az);
  // Guards the premise of the next two checks: if rounding during normalisation pushed the
  // component just under 1/64, the other helper axis would be chosen and they would test the wrong
  // branch.
  ASSERT_GE(std::fabs(az.x), e);
  EXPECT_EQ(ax.z, 0.0);
  EXPECT_NE(ax.y, 0.0);
  ExtrusionAxes({0.0156, 0.0156, 1}, ax, ay, az);
  EXPECT_EQ(ax.y, 0.0);
  // Unnormalised input gives the same axes.
  TFPoint bx, by, bz;
  ExtrusionAxes({0, 3, 4}, ax, ay, az);
  ExtrusionAxes({0, 0.6, 0.8}, bx, by, bz);
  ExpectNear(ax, bx);
  ExpectNear(ay, by);
  ExpectNear(az, bz);
  ExpectNear(ax, {-1, 0, 0});  // UnitZ x (0, .6, .8) = (-.6, 0, 0) normalised
}

TEST(Matrices, OcsRoundTripAndRightHandedAxes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int i = 0; i < 200; ++i) {
    const TFPoint n{d(rng), d(rng), d(rng)};
    // A normal this close to zero has no dependable direction, so the sample is skipped. The fixed
    // seed makes the same samples come back on every run.
    if (DotProduct(n, n) < 1e-6) continue;
    TFPoint ax, ay, az;
    ExtrusionAxes(n, ax, ay, az);
    ExpectNear(CrossProduct(ax, ay), az, 1e-12);
    EXPECT_NEAR(DotProduct(ax, ay), 0, 1e-12);
    const TFPoint v{d(rng) * 100, d(rng) * 100, d(rng) * 100};
    // Coordinates reach 100 here, so the rounding allowance is wider than for the unit axes above.
    ExpectNear(WCSToOCS(OCSToWCS(v, n), n), v, 1e-10);
    ExpectNear(TransformPoint(v, ExtrusionMatrix(n)), OCSToWCS(v, n), 1e-10);
  }
}

TEST(Matrices, InsertMatrixComposesInOrder) {
  // Block base point (1, 1), scale (2, 3, 1), rotation 90 degrees, inserted at (10, 20).
  const TFMatrix m = InsertMatrix(IdentityMatrix, {10, 20, 0}, {2, 3, 1}, UnitZ, 90, {-1, -1, 0});
  // Block point (2, 2): minus base (1, 1), scaled (2, 3), rotated (-3, 2), placed (7, 22).
  EXPECT_EQ(TransformPoint({2, 2, 0}, m), (TFPoint{7, 22, 0}));
  // A mirrored extrusion: the insertion point is in OCS, x flips.
  const TFMatrix f = InsertMatrix(IdentityMatrix, {10, 20, 5}, OnesPoint, {0, 0, -1}, 0, ZeroPoint);
  // Extrusion (0, 0, -1) turns the insertion point into (-10, 20, -5) and the block point (1, 0,
  // 0) into (-1, 0, 0); their sum is the expected point.
  EXPECT_EQ(TransformPoint({1, 0, 0}, f), (TFPoint{-11, 20, -5}));
  // The base is applied first.
  const TFMatrix g =
      InsertMatrix(TranslationMatrix({5, 0, 0}), ZeroPoint, {2, 2, 2}, UnitZ, 0, ZeroPoint);
  // (1 + 5) * 2 = 12. Applying the base translation last would give 1 * 2 + 5 = 7 instead.
  EXPECT_EQ(TransformPoint({1, 0, 0}, g), (TFPoint{12, 0, 0}));
}

TEST(Matrices, RotateAroundAxis) {
  ExpectNear(RotateAroundAxis({1, 0, 0}, UnitZ, kPi / 2), {0, 1, 0}, 1e-15);
  // The axis need not have unit length; only its direction matters.
  ExpectNear(RotateAroundAxis({1, 0, 0}, {0, 0, 5}, kPi / 2), {0, 1, 0}, 1e-15);
  // Same as the axis rotation matrix for X.
  ExpectNear(RotateAroundAxis({0, 1, 0}, UnitX, 0.4),
             TransformPoint({0, 1, 0}, RotationMatrix(axisX, 0.4)), 1e-15);
  // 120 degrees about the diagonal permutes the axes.
  ExpectNear(RotateAroundAxis({1, 0, 0}, {1, 1, 1}, 2 * kPi / 3), {0, 1, 0}, 1e-12);
  // Angles this small count as no rotation: a real turn would move the point by about 2e-7. A zero
  // axis defines no rotation either, so the point also comes back as it was.
  EXPECT_EQ(RotateAroundAxis({1, 2, 3}, UnitZ, 1e-7), (TFPoint{1, 2, 3}));
  EXPECT_EQ(RotateAroundAxis({1, 2, 3}, ZeroPoint, 1), (TFPoint{1, 2, 3}));
}

TEST(Matrices, ObliqueInverseAndLength) {
  const TFMatrix o = ObliqueMatrix(45, 0);
  EXPECT_NEAR(TransformPoint({0, 1, 0}, o).x, 1.0, 1e-15);
  // The shear grows with the tangent of the angle (45 degrees moves x by 1 per unit of y), which
  // is unbounded at 90 and -270. Those angles yield the identity instead of huge entries.
  EXPECT_EQ(ObliqueMatrix(90, 0), IdentityMatrix);
  EXPECT_EQ(ObliqueMatrix(0, -270), IdentityMatrix);

  const TFMatrix m =
      FMatMul(FMatMul(ScaleMatrix(2, 3, 4), ZRotationMatrix(30)), TranslationMatrix({5, -6, 7}));
  TFMatrix inv;
  ASSERT_TRUE(InvertMatrix(m, inv));
  ExpectNear(FMatMul(m, inv), IdentityMatrix, 1e-12);
  // A zero scale collapses y, so no inverse exists. The return value is the signal, and inv should
  // not be used after false.
  EXPECT_FALSE(InvertMatrix(ScaleMatrix(1, 0, 1), inv));

  const TFMatrix r = ZRotationMatrix(37);
  ExpectNear(FMatMul(r, InvertOrthogonal(r)), IdentityMatrix, 1e-15);

  // The length is divided by the scale of the matrix, 10 / 2 = 5. With a zero scale there is
  // nothing to divide by, and the magnitude of the length is returned, so -10 becomes 10.
  EXPECT_DOUBLE_EQ(LengthByMatrix(ScaleMatrix(2), 10), 5);
  EXPECT_DOUBLE_EQ(LengthByMatrix(ScaleMatrix(0), -10), 10);
}

// ---------------------------------------------------------------------------
// Boxes

TEST(Boxes, ExpandFromEmpty) {
  EXPECT_TRUE(IsBadBox(EmptyBox));
  TFRect b = EmptyBox;
  ExpandBox(b, {1, 2, 3});
  EXPECT_EQ(b, MakeFRect(1, 2, 3, 1, 2, 3));
  EXPECT_FALSE(IsBadBox(b));
  ExpandBox(b, {-1, 5, 0});
  // MakeFRect takes left, top, z1, right, bottom, z2. Top holds the larger y, so the y pair runs
  // opposite to x and z: left -1 and right 1, but top 5 and bottom 2.
  EXPECT_EQ(b, MakeFRect(-1, 5, 0, 1, 2, 3));
  TFRect b2 = EmptyBox;
  ExpandBox2D(b2, {1, 2, 3});
  EXPECT_EQ(b2.Z1(), 1e20);  // z untouched
  TF2DRect r{1e20, -1e20, -1e20, 1e20};
  EXPECT_TRUE(IsBadRect(r));
  ExpandRect2D(r, {4, 5});
  EXPECT_EQ(r, (TF2DRect{4, 5, 4, 5}));
  TFRect nan = b;
  // Comparisons with NaN are false, so a check that only looks for left > right or bottom > top
  // would let this box through.
  nan.TopLeft.y = std::nan("");
  EXPECT_TRUE(IsBadBox(nan));
  InflateBox(b, 1, 2, 3);
  EXPECT_EQ(b, MakeFRect(-2, 7, -3, 2, 0, 6));
}

TEST(Boxes, TransformBoxMatchesTheEightCorners) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> d(-5, 5);
  for (int i = 0; i < 100; ++i) {
    TFMatrix m{{d(rng), d(rng), d(rng)},
               {d(rng), d(rng), d(rng)},
               {d(rng), d(rng), d(rng)},
               {d(rng), d(rng), d(rng)}};
    TFRect box = EmptyBox;
    ExpandBox(box, {d(rng), d(rng), d(rng)});
    ExpandBox(box, {d(rng), d(rng), d(rng)});
    TFRect want = EmptyBox;
    // Brute-force reference: every corner is transformed and collected. Matrix entries are random,
    // so shears and mirrorings are covered, where transforming just the two stored corners would
    // give a wrong box.
    for (double x : {box.Left(), box.Right()})
      for (double y : {box.Bottom(), box.Top()})
        for (double z : {box.Z1(), box.Z2()}) ExpandBox(want, TransformPoint({x, y, z}, m));
    const TFRect got = TransformBox(box, m);
    ExpectNear(got.TopLeft, want.TopLeft, 1e-9);
    ExpectNear(got.BottomRight, want.BottomRight, 1e-9);
  }
  // An empty box stays empty instead of growing to the whole plane.
  EXPECT_TRUE(IsBadBox(TransformBox(EmptyBox, ZRotationMatrix(30))));
}

TEST(Boxes, BoxToRectAndUnion) {
  // The integer rectangle stores the smaller y as top, so the box's bottom 2.2 becomes top 2 and
  // its top 10.6 becomes bottom 11.
  EXPECT_EQ(BoxToRect(MakeFRect(0.4, 10.6, 0, 5.5, 2.2, 0)), (TRect{0, 2, 6, 11}));
  // Values beyond int saturate, because converting them directly is undefined in C++. The x bounds
  // are given in reverse and still come out ordered.
  EXPECT_EQ(BoxToRect(MakeFRect(1e30, 0, 0, -1e30, 0, 0)),
            (TRect{std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 0}));
  EXPECT_EQ(UnionRect({0, 5, 10, 20}, {-3, 7, 4, 25}), (TRect{-3, 5, 10, 25}));
  const TF2DPoint size = BoxSize(MakeFRect(1, 5, 0, 4, 1, 0));
  EXPECT_EQ(size.x, 3);
  EXPECT_EQ(size.y, 4);
  TFRect u = EmptyBox;
  UnionBox(u, EmptyBox);
  EXPECT_TRUE(IsBadBox(u));
  UnionBox(u, MakeFRect(0, 1, 0, 1, 0, 0));
  EXPECT_EQ(u, MakeFRect(0, 1, 0, 1, 0, 0));
}

// ---------------------------------------------------------------------------
// Polygons

TEST(Polygons, AreaLengthTriangle) {
  const std::vector<TFPoint> sq{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}};
  EXPECT_DOUBLE_EQ(PolygonArea(sq), 12);
  const std::vector<TFPoint> rev(sq.rbegin(), sq.rend());
  // Reversing the ring flips the sign of the shoelace sum, so the area has to be its magnitude.
  EXPECT_DOUBLE_EQ(PolygonArea(rev), 12);
  EXPECT_EQ(PolygonArea(std::span<const TFPoint>(sq.data(), 2)), 0);
  EXPECT_DOUBLE_EQ(PolylineLength(sq, false), 11);
  EXPECT_DOUBLE_EQ(PolylineLength(sq, true), 14);
  // A two-point line gets no closing edge even when closed is true; adding one would count the
  // same stretch twice and return 8.
  EXPECT_DOUBLE_EQ(PolylineLength(std::span<const TFPoint>(sq.data(), 2), true), 4);
  const std::vector<TF2DPoint> tri{{0, 0}, {4, 0}, {0, 3}};
  EXPECT_DOUBLE_EQ(PolygonArea(tri), 6);
  EXPECT_NEAR(TriangleArea({0, 0, 0}, {4, 0, 0}, {0, 3, 0}), 6, 1e-12);
  EXPECT_EQ(TriangleArea({0, 0, 0}, {1, 1, 0}, {2, 2, 0}), 0);
}

TEST(Polygons, PointInPolygonEdgesAndVertices) {
  const std::vector<TFPoint> sq{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  struct Case {
    TFPoint p;
    int want;
  };
  // The result is 0 for outside, 1 for inside and 2 for on the boundary, so it must not be used as
  // a plain boolean. The default tolerance accepts 1e-12 off an edge but not 1e-6, and z is
  // ignored.
  for (const Case& c :
       {Case{{5, 5, 0}, 1}, Case{{15, 5, 0}, 0}, Case{{-1, 5, 0}, 0}, Case{{5, 0, 0}, 2},
        Case{{10, 5, 0}, 2}, Case{{0, 0, 0}, 2}, Case{{10, 10, 0}, 2}, Case{{5, 10 + 1e-12, 0}, 2},
        Case{{5, 10 + 1e-6, 0}, 0}, Case{{5, 5, 99}, 1}}) {
    EXPECT_EQ(PointInPolygon(c.p, sq), c.want) << c.p.x << "," << c.p.y;
  }
  // Explicit tolerance.
  EXPECT_EQ(PointInPolygon({5, 10.05, 0}, sq, nullptr, 0.1), 2);

  // Rays through vertices: from the centre of a diamond the ray leaves through
  // the right corner, which must count once.
  const std::vector<TFPoint> diamond{{0, -5, 0}, {5, 0, 0}, {0, 5, 0}, {-5, 0, 0}};
  EXPECT_EQ(PointInPolygon({0, 0, 0}, diamond), 1);
  EXPECT_EQ(PointInPolygon({-7, 0, 0}, diamond), 0);
  EXPECT_EQ(PointInPolygon({-5, 0, 0}, diamond), 2);
  // A concave ring with a spike whose tip lies on the ray: the tip is touched,
  // not crossed, so the parity must not change.
  const std::vector<TFPoint> crown{{0, 0, 0},  {10, 0, 0}, {10, 10, 0}, {7, 5, 0},
                                   {5, 10, 0}, {3, 5, 0},  {0, 10, 0}};
  // The tips (3, 5) and (7, 5) have both neighbours above the ray, so each adds an even number of
  // crossings. The right side x = 10 adds one, and the odd total means inside.
  EXPECT_EQ(PointInPolygon({1, 5, 0}, crown), 1);   // ray hits the notch tips at y = 5
  EXPECT_EQ(PointInPolygon({5, 7, 0}, crown), 1);   // inside the middle spike
  EXPECT_EQ(PointInPolygon({4, 8, 0}, crown), 0);   // in the notch
  EXPECT_EQ(PointInPolygon({2, 10, 0}, crown), 0);  // ray along the tops, outside

  // Plane point rings and a given box.
  const std::vector<TF2DPoint> sq2{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(PointInPolygon({5, 5, 0}, sq2), 1);
  const TFRect box = MakeFRect(0, 10, 0, 10, 0, 0);
  // Passing the ring's own box must not change the answer.
  EXPECT_EQ(PointInPolygon({5, 5, 0}, sq2, &box), 1);
  // Degenerate rings.
  EXPECT_EQ(PointInPolygon({0, 0, 0}, std::span<const TFPoint>(sq.data(), 1)), 0);
  const std::vector<TFPoint> seg{{0, 0, 0}, {10, 0, 0}};
  // A two-point ring has a boundary but no interior, so 2 is possible and 1 is not.
  EXPECT_EQ(PointInPolygon({5, 0, 0}, seg), 2);
  EXPECT_EQ(PointInPolygon({5, 1, 0}, seg), 0);
}

TEST(Polygons, PointInPolygonsIsEvenOdd) {
  const std::vector<TFPoint> outer{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const std::vector<TFPoint> hole{{3, 3, 0}, {7, 3, 0}, {7, 7, 0}, {3, 7, 0}};
  const std::vector<TFPoint> line{{0, 0, 0}, {10, 10, 0}};
  // The spans only view the vectors, so outer, hole and line must outlive rings. The diagonal runs
  // through both (1, 1) and (5, 5), yet must not affect either result: the first is in one ring,
  // the second in two.
  const std::vector<std::span<const TFPoint>> rings{outer, hole, line};
  EXPECT_TRUE(PointInPolygons({1, 1, 0}, rings));
  EXPECT_FALSE(PointInPolygons({5, 5, 0}, rings));
  EXPECT_FALSE(PointInPolygons({20, 5, 0}, rings));
  EXPECT_FALSE(PointInPolygons({0, 5, 0}, rings));  // on the boundary is not inside
}

TEST(Polygons, Intersections) {
  TFPoint p;
  // The second segment lies at z = 5, but the intersection is found in the XY plane and reported
  // with z = 0.
  ASSERT_TRUE(SegmentsIntersection({0, 0, 0}, {10, 10, 0}, {0, 10, 5}, {10, 0, 5}, p));
  EXPECT_EQ(p, (TFPoint{5, 5, 0}));
  // Touching at an end counts, within 1e-9 of the parameter.
  EXPECT_TRUE(SegmentsIntersection({0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, p));
  EXPECT_FALSE(SegmentsIntersection({0, 0, 0}, {10, 0, 0}, {11, -1, 0}, {11, 10, 0}, p));
  EXPECT_FALSE(SegmentsIntersection({0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 1, 0}, p));
  // The same input failed as segments above: x = 11 lies past the first segment's end at 10, and
  // only the extended lines meet there.
  ASSERT_TRUE(LinesIntersection({0, 0, 0}, {10, 0, 0}, {11, -1, 0}, {11, 10, 0}, p));
  EXPECT_EQ(p, (TFPoint{11, 0, 0}));
  EXPECT_FALSE(LinesIntersection({0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 2, 0}, p));
  // A coarse tolerance makes nearly parallel lines parallel.
  EXPECT_TRUE(LinesIntersection({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1.001, 0}, p));
  // The directions (1, 0) and (1, 0.001) have a cross product of 0.001, which is below the 0.01
  // passed here.
  EXPECT_FALSE(LinesIntersection({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1.001, 0}, p, 0.01));
}

// ---------------------------------------------------------------------------
// Line weights and colours

TEST(Lineweights, SnapToTheStandardTable) {
  struct Case {
    double mm;
    int want;
  };
  // Millimetres become hundredths and snap down, not to the nearest entry: 0.29 gives 25 although
  // 30 is closer, and 1.99 gives 158. Anything above 2.11 is capped at 211. The codes -1, -2 and
  // -3 pass through, and a huge negative saturates at the smallest int.
  for (const Case& c : {Case{0.26, 25}, Case{2.5, 211}, Case{-1, -1}, Case{-2, -2}, Case{-3, -3},
                        Case{0, 0}, Case{0.04, 0}, Case{0.05, 5}, Case{0.3, 30}, Case{0.29, 25},
                        Case{1.06, 106}, Case{1.99, 158}, Case{2.0, 200}, Case{2.11, 211},
                        Case{2.104, 200}, Case{1e12, 211}, Case{-1e12, -2147483647 - 1}}) {
    EXPECT_EQ(LineweightToStandard(c.mm), c.want) << c.mm;
  }
  EXPECT_EQ(LineweightToStandard(std::nan("")), -3);
}

TEST(Palette, NearestIndexAndColor) {
  std::array<std::uint32_t, 256> pal{};
  for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = 0x00FFFFFF;  // white everywhere...
  pal[0] = 0x000000;                                                 // ...but black at 0
  pal[1] = 0x0000FF;                                                 // red (0x00BBGGRR)
  pal[2] = 0x00FFFF;                                                 // yellow
  pal[3] = 0x00FF00;                                                 // green
  pal[250] = 0x000000;                                               // black again
  EXPECT_EQ(NearestPaletteIndex(0x1FFFFFFF, false, pal), 7);
  EXPECT_EQ(NearestPaletteIndex(0x2FFFFFFF, false, pal), 256);
  EXPECT_EQ(NearestPaletteIndex(0x3FFFFFFF, false, pal), 0);
  EXPECT_EQ(NearestPaletteIndex(0x0000F0, false, pal), 1);
  EXPECT_EQ(NearestPaletteIndex(0x10FF10, false, pal), 3);
  // Entries 4 to 249 are all white and equally near, so this fixes the tie rule: the lowest index
  // wins.
  EXPECT_EQ(NearestPaletteIndex(0xFFFFFF, false, pal), 4);  // first of the equal whites
  EXPECT_EQ(NearestPaletteIndex(0x010101, false, pal), 0);
  EXPECT_EQ(NearestPaletteIndex(0x010101, true, pal), 250);  // black entry 0 skipped
  pal[0] = 0x123456;
  EXPECT_EQ(NearestPaletteIndex(0x123456, true, pal), 0);  // not black: not skipped

  EXPECT_EQ(PaletteColor(-5, pal), -5);
  EXPECT_EQ(PaletteColor(0, pal), 0x3FFFFFFF);
  // Indices 0, 7 and 256 map to marker values, not palette entries; pal[7] holds plain white
  // 0x00FFFFFF here, which shows the palette is not consulted. The markers are the ones
  // NearestPaletteIndex turns back into 7, 256 and 0.
  EXPECT_EQ(PaletteColor(7, pal), 0x1FFFFFFF);
  EXPECT_EQ(PaletteColor(3, pal), 0x00FF00);
  EXPECT_EQ(PaletteColor(256, pal), 0x2FFFFFFF);
  // Indices past 256 share its marker, so the 256-entry array is not read out of range.
  EXPECT_EQ(PaletteColor(1000, pal), 0x2FFFFFFF);
}

}  // namespace
}  // namespace plotwright
