// Spline edges of solids: the curve's B-spline (polynomial or rational) is
// evaluated between the edge's vertices, in the edge's direction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/acis.h"

namespace plotwright {
namespace {

// A body of one edge from a to b on the given curve record.
std::vector<std::string> OneEdge(const std::string& sense, const TFPoint& a, const TFPoint& b,
                                 const std::string& curve) {
  auto point = [](const TFPoint& p) {
    return "point $-1 -1 $-1 " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
           std::to_string(p.z) + " #";
  };
  return {"21800 6 1 0",
          "@33 Autodesk AutoCAD R20.0 ASM 218",
          "25.4 1e-06 1e-10",
          "body $-1 -1 $-1 $-1 $-1 $1 F #",
          "transform $-1 -1 1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear #",
          "edge $-1 -1 $-1 $3 0 $4 1 $-1 $5 " + sense + " @7 unknown #",
          "vertex $-1 -1 $-1 $2 $6 #",
          "vertex $-1 -1 $-1 $2 $7 #",
          curve,
          point(a),
          point(b)};
}

std::string Spline(const std::string& data) {
  return "intcurve-curve $-1 -1 $-1 forward { exactcur full " + data + " 0 } I I I I #";
}

// Cubic Bezier (0,0) (1,2) (3,2) (4,0): its middle is (2, 1.5).
const std::string kBezier = "nubs 3 open 2 0 3 1 3 0 0 0 1 2 0 3 2 0 4 0 0";

bool Passes(const std::vector<TFPoint>& points, double x, double y) {
  for (const TFPoint& p : points)
    if (std::fabs(p.x - x) < 1e-9 && std::fabs(p.y - y) < 1e-9) return true;
  return false;
}

TEST(SatSplineEdges, PolynomialAndRationalCurvesAreEvaluated) {
  const auto bezier = SatWireframe(OneEdge("forward", {0, 0, 0}, {4, 0, 0}, Spline(kBezier)));
  ASSERT_EQ(bezier.size(), 1u);
  const std::vector<TFPoint>& b = bezier[0].Points;
  ASSERT_GT(b.size(), 8u);
  EXPECT_TRUE(Passes(b, 2.0, 1.5));
  EXPECT_DOUBLE_EQ(b.front().x, 0.0);
  EXPECT_DOUBLE_EQ(b.back().x, 4.0);

  // A quarter of the unit circle as a rational quadratic: every point lies on
  // the circle only when the weights are applied.
  const std::string w = std::to_string(std::sqrt(0.5));
  const auto quarter =
      SatWireframe(OneEdge("forward", {1, 0, 0}, {0, 1, 0},
                           Spline("nurbs 2 open 2 0 2 1 2 1 0 0 1 1 1 0 " + w + " 0 1 0 1")));
  ASSERT_EQ(quarter.size(), 1u);
  for (const TFPoint& p : quarter[0].Points) EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-6);
}

TEST(SatSplineEdges, TheEdgeKeepsItsPartInItsDirection) {
  // Part of the Bezier between its points at t = 1/4 and 3/4.
  const TFPoint q1{0.0 * 27 / 64 + 1.0 * 27 / 64 + 3.0 * 9 / 64 + 4.0 / 64, 2.0 * 36 / 64, 0};
  const TFPoint q3{1.0 * 9 / 64 + 3.0 * 27 / 64 + 4.0 * 27 / 64, 2.0 * 36 / 64, 0};
  const auto part = SatWireframe(OneEdge("forward", q1, q3, Spline(kBezier)));
  ASSERT_EQ(part.size(), 1u);
  EXPECT_TRUE(Passes(part[0].Points, 2.0, 1.5));
  for (const TFPoint& p : part[0].Points) EXPECT_GE(p.y, q1.y - 1e-9);

  // A closed square of degree 1 from (1,0) to (0,1): forward passes (1,1),
  // reversed goes the other way round through (0,0) and across the seam.
  const std::string square =
      Spline("nubs 1 closed 5 0 1 1 1 2 1 3 1 4 1 0 0 0 1 0 0 1 1 0 0 1 0 0 0 0");
  const auto forward = SatWireframe(OneEdge("forward", {1, 0, 0}, {0, 1, 0}, square));
  const auto reversed = SatWireframe(OneEdge("reversed", {1, 0, 0}, {0, 1, 0}, square));
  ASSERT_EQ(forward.size(), 1u);
  ASSERT_EQ(reversed.size(), 1u);
  EXPECT_TRUE(Passes(forward[0].Points, 1, 1));
  EXPECT_FALSE(Passes(forward[0].Points, 0, 0));
  EXPECT_TRUE(Passes(reversed[0].Points, 0, 0));
  EXPECT_FALSE(Passes(reversed[0].Points, 1, 1));
}

TEST(SatSplineEdges, SplinesWhoseNumbersDoNotAddUpAreLeftOut) {
  for (const char* data : {
           "nubs 3 open 2 0 3 1 3 0 0 0 1 2 0 3 2 0",        // a control point short
           "nubs 3 open 1000000 0 3 1 3",                    // more knots than numbers
           "nubs 3 open 2 1 3 0 3 0 0 0 1 2 0 3 2 0 4 0 0",  // knots going back
           "nubs 0 open 2 0 1 1 1 0 0 0 1 0 0",              // degree 0
           "nubs 3 open 2 0 3 1 1 0 0 0 1 2 0",              // fewer points than the degree asks
           "nubs 3 open 2 0 3 0 3 0 0 0 1 2 0 3 2 0 4 0 0",  // an empty domain
           "nubs 3 periodic 2 0 3 1 3 0 0 0 1 2 0 3 2 0 4 0 0",
           "nurbs 2 open 2 0 2 1 2 1 0 0 1 1 1 0 0 0 1 0 1",  // a zero weight
           "nullbs",
       }) {
    SCOPED_TRACE(data);
    EXPECT_TRUE(SatWireframe(OneEdge("forward", {0, 0, 0}, {4, 0, 0}, Spline(data))).empty());
  }
}

}  // namespace
}  // namespace plotwright
