// Pattern lines of hatches: families against hand-computed segments, dashes,
// brush patterns, the budget and hostile patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "kernel/geometry.h"
#include "model/hatches.h"

namespace plotwright {
namespace {

struct Seg {
  double x0, y0, x1, y1;
};

void AddSquarePath(TsgCADCurvePolygon& p, double x0, double y0, double x1, double y1) {
  Tsg2DBoundaryList* path = p.AddBoundary(1);
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x0, y0}, TF2DPoint{x1, y0}));
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x1, y0}, TF2DPoint{x1, y1}));
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x1, y1}, TF2DPoint{x0, y1}));
  path->AddEdge(std::make_unique<Tsg2DLine>(TF2DPoint{x0, y1}, TF2DPoint{x0, y0}));
}

TsgHatchPatternLine& AddFamily(TsgCADHatch& h, double angle, TFPoint offset,
                               std::vector<double> dashes = {}, TFPoint base = {0, 0, 0}) {
  TsgHatchPatternLine& l = h.PatternData()->AddPatternLine();
  l.LineAngle = angle;
  l.BasePoint = base;
  l.Offset = offset;
  if (!dashes.empty()) {
    l.SetDashCount(static_cast<std::int32_t>(dashes.size()));
    for (double d : dashes) l.AddDash(d);
  }
  return l;
}

std::vector<Seg> Segments(const TsgCADHatch& h) {
  std::vector<Seg> out;
  const TFPointList& s = h.PatternSegments();
  for (int i = 0; i + 1 < s.Count(); i += 2)
    out.push_back({s[i].x, s[i].y, s[i + 1].x, s[i + 1].y});
  return out;
}

// Same segments in any order and either direction.
void ExpectSegments(std::vector<Seg> got, std::vector<Seg> want) {
  auto norm = [](Seg s) {
    if (s.y0 > s.y1 || (s.y0 == s.y1 && s.x0 > s.x1)) s = {s.x1, s.y1, s.x0, s.y0};
    return s;
  };
  auto less = [](const Seg& a, const Seg& b) {
    if (std::fabs(a.y0 - b.y0) > 1e-7) return a.y0 < b.y0;
    if (std::fabs(a.x0 - b.x0) > 1e-7) return a.x0 < b.x0;
    if (std::fabs(a.y1 - b.y1) > 1e-7) return a.y1 < b.y1;
    return a.x1 < b.x1 - 1e-7;
  };
  for (Seg& s : got) s = norm(s);
  for (Seg& s : want) s = norm(s);
  std::sort(got.begin(), got.end(), less);
  std::sort(want.begin(), want.end(), less);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x0, want[i].x0, 1e-7) << i;
    EXPECT_NEAR(got[i].y0, want[i].y0, 1e-7) << i;
    EXPECT_NEAR(got[i].x1, want[i].x1, 1e-7) << i;
    EXPECT_NEAR(got[i].y1, want[i].y1, 1e-7) << i;
  }
}

TEST(HatchPattern, EachLineFamilyOnASquare) {
  // Horizontal lines 2.5 apart: the bottom edge lies on a line and draws nothing.
  {
    TsgCADHatch h;
    AddSquarePath(h, 0, 0, 10, 10);
    AddFamily(h, 0, {0, 2.5, 0});
    h.Prepare(nullptr);
    ExpectSegments(Segments(h), {{0, 2.5, 10, 2.5}, {0, 5, 10, 5}, {0, 7.5, 10, 7.5}});
    EXPECT_EQ(h.GeneratedStyle(), 2);
  }
  // Vertical lines.
  {
    TsgCADHatch h;
    AddSquarePath(h, 0, 0, 10, 10);
    AddFamily(h, 90, {2.5, 0, 0});
    h.Prepare(nullptr);
    ExpectSegments(Segments(h), {{2.5, 0, 2.5, 10}, {5, 0, 5, 10}, {7.5, 0, 7.5, 10}});
    EXPECT_EQ(h.GeneratedStyle(), 3);
  }
  // 45 degrees, lines y = x + 4k; the diagonal runs corner to corner.
  {
    TsgCADHatch h;
    AddSquarePath(h, 0, 0, 10, 10);
    AddFamily(h, 45, {-2, 2, 0});
    h.Prepare(nullptr);
    ExpectSegments(Segments(h),
                   {{0, 8, 2, 10}, {0, 4, 6, 10}, {0, 0, 10, 10}, {4, 0, 10, 6}, {8, 0, 10, 2}});
    EXPECT_EQ(h.GeneratedStyle(), 4);
  }
  // Both directions of a crossed pattern.
  {
    TsgCADHatch h;
    AddSquarePath(h, 0, 0, 10, 10);
    AddFamily(h, 0, {0, 4, 0}, {}, {0, 1, 0});
    AddFamily(h, 90, {4, 0, 0}, {}, {1, 0, 0});
    h.Prepare(nullptr);
    ExpectSegments(
        Segments(h),
        {{0, 1, 10, 1}, {0, 5, 10, 5}, {0, 9, 10, 9}, {1, 0, 1, 10}, {5, 0, 5, 10}, {9, 0, 9, 10}});
    EXPECT_EQ(h.GeneratedStyle(), 6);
  }
}

TEST(HatchPattern, HolesIslandsAndTouchingSquares) {
  TsgCADHatch h;
  AddSquarePath(h, 0, 0, 10, 10);
  AddSquarePath(h, 3, 3, 7, 7);     // hole
  AddSquarePath(h, 4, 4, 6, 6);     // island in the hole
  AddSquarePath(h, 10, 0, 14, 10);  // touching the outer square on the right
  AddFamily(h, 0, {0, 5, 0}, {}, {0, 0.5, 0});
  h.Prepare(nullptr);
  // Lines at y = 0.5, 5.5 and (past the island and hole) y = 5.5 crosses both.
  ExpectSegments(Segments(h),
                 {{0, 0.5, 14, 0.5}, {0, 5.5, 3, 5.5}, {4, 5.5, 6, 5.5}, {7, 5.5, 14, 5.5}});
}

TEST(HatchPattern, DashesFollowTheWalk) {
  // (5, -3) from a pattern start over 20 units: 0-5, 8-13, 16-20; an odd
  // last entry is ignored.
  for (std::vector<double> dashes : {std::vector<double>{5, -3}, std::vector<double>{5, -3, 2}}) {
    std::vector<TFPoint> out;
    HatchDashWalk({0, 0}, {20, 0}, {0, 0}, dashes, out);
    ASSERT_EQ(out.size(), 6u);
    const double want[] = {0, 5, 8, 13, 16, 20};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(out[i].x, want[i], 1e-9) << i;
  }
  // A phase point beyond the start moves back by whole patterns.
  std::vector<TFPoint> shifted;
  HatchDashWalk({0, 0}, {20, 0}, {19, 0}, std::vector<double>{5, -3}, shifted);
  const double want[] = {0, 0, 3, 8, 11, 16, 19, 20};
  ASSERT_EQ(shifted.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(shifted[i].x, want[i], 1e-9) << i;
  // Along a slanted segment the pieces keep their lengths.
  std::vector<TFPoint> slanted;
  HatchDashWalk({0, 0}, {12, 16}, {0, 0}, std::vector<double>{5, -5}, slanted);
  ASSERT_EQ(slanted.size(), 4u);
  EXPECT_NEAR(std::hypot(slanted[1].x - slanted[0].x, slanted[1].y - slanted[0].y), 5, 1e-9);
  EXPECT_NEAR(std::hypot(slanted[3].x - slanted[2].x, slanted[3].y - slanted[2].y), 5, 1e-9);
  // Too many repetitions, a short segment or a zero pattern: drawn whole.
  for (auto [len, dashes] :
       {std::pair{1e6, std::vector<double>{1, -1}}, std::pair{5e-5, std::vector<double>{1, -1}},
        std::pair{10.0, std::vector<double>{0, 0}}}) {
    std::vector<TFPoint> whole;
    HatchDashWalk({0, 0}, {len, 0}, {0, 0}, dashes, whole);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_DOUBLE_EQ(whole[1].x, len);
  }
}

TEST(HatchPattern, DashedFamiliesInAHatch) {
  TsgCADHatch h;
  AddSquarePath(h, 0, 0, 20, 20);
  TsgHatchPatternLine& l = AddFamily(h, 200, {0, 0, 0}, {6, -1, 1, -2});
  // 200 degrees: slanted lines walked with the list reversed for this run.
  l.Offset = {std::cos(Radians(290)) * 3, std::sin(Radians(290)) * 3, 0};
  h.Prepare(nullptr);
  EXPECT_FALSE(h.PatternSegments().empty());
  const std::vector<double> stored(l.Dashes->begin(), l.Dashes->end());
  EXPECT_EQ(stored, (std::vector<double>{6, -1, 1, -2}));
  // Every piece lies inside the square and is at most a dash long.
  const TFPointList& s = h.PatternSegments();
  for (int i = 0; i + 1 < s.Count(); i += 2) {
    EXPECT_LE(Distance2D(s[i], s[i + 1]), 6 + 1e-9);
    EXPECT_TRUE(PointInBox2D(s[i], TFRect{{0, 20, 0}, {20, 0, 0}}, 1e-9));
  }
  // Without HasDashes the dash list is not used.
  TsgCADHatch plain;
  AddSquarePath(plain, 0, 0, 20, 20);
  TsgHatchPatternLine& p = AddFamily(plain, 0, {0, 5, 0}, {1, -1});
  p.HasDashes = false;
  plain.Prepare(nullptr);
  for (int i = 0; i + 1 < plain.PatternSegments().Count(); i += 2)
    EXPECT_DOUBLE_EQ(Distance2D(plain.PatternSegments()[i], plain.PatternSegments()[i + 1]), 20);
}

TEST(HatchPattern, DegenerateFamiliesDrawNothing) {
  struct Case {
    double angle;
    TFPoint offset;
  };
  // Offset along the lines, zero offset, vertical lines with no x step.
  for (const Case c :
       {Case{45, {1, 1, 0}}, Case{0, {0, 0, 0}}, Case{90, {0, 3, 0}}, Case{0, {5, 0, 0}}}) {
    TsgCADHatch h;
    AddSquarePath(h, 0, 0, 10, 10);
    AddFamily(h, c.angle, c.offset);
    h.Prepare(nullptr);
    EXPECT_TRUE(h.PatternSegments().empty()) << c.angle;
    EXPECT_EQ(h.Rings().size(), 1u);
  }
}

TEST(HatchPattern, BrushTypesAndPatternSetters) {
  TsgCADHatch h;
  AddSquarePath(h, 0, 0, 10, 10);
  h.SetPatternType(6);
  ASSERT_EQ(h.PatternData()->PatternLines().size(), 2u);
  EXPECT_EQ(h.PatternData()->PatternLines()[0].LineAngle, 0);
  EXPECT_EQ(h.PatternData()->PatternLines()[1].LineAngle, 90);
  h.Prepare(nullptr);
  EXPECT_TRUE(h.PatternSegments().empty());
  EXPECT_TRUE(h.SetPatternAngle(30));
  EXPECT_EQ(h.PatternType(), 8);
  EXPECT_DOUBLE_EQ(h.PatternData()->PatternLines()[0].LineAngle, 30);
  h.Prepare(nullptr);
  EXPECT_FALSE(h.PatternSegments().empty());
  EXPECT_TRUE(h.SetPatternScale(2));
  EXPECT_DOUBLE_EQ(std::hypot(h.PatternData()->PatternLines()[0].Offset.x,
                              h.PatternData()->PatternLines()[0].Offset.y),
                   std::sqrt(2.0) * 2);
  EXPECT_FALSE(h.SetPatternScale(1e-9));
  EXPECT_FALSE(h.RotatePattern(1e-9));
  EXPECT_TRUE(h.ScalePattern(0.5));
}

TEST(HatchPattern, BudgetLimitsKeepRingsAndDropSegments) {
  TsgCADHatch h;
  AddSquarePath(h, 0, 0, 100, 100);
  AddFamily(h, 45, {-1, 1, 0});
  h.Prepare(nullptr);
  EXPECT_FALSE(h.PatternSegments().empty());
  // A generation that has run out of time.
  TsgHatchBudget late;
  late.TimeLimitMs = -1;
  h.GeneratePatternWithBudget(late);
  EXPECT_TRUE(h.PatternSegments().empty());
  EXPECT_EQ(h.Rings().size(), 1u);
  // More lines than the byte counter allows.
  TsgHatchBudget small;
  small.ByteLimit = 1000;
  h.GeneratePatternWithBudget(small);
  EXPECT_TRUE(h.PatternSegments().empty());
}

TEST(HatchPattern, HostilePatternsFinishQuickly) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // Scale 1e-12: trillions of lines; the counter stops it at once.
  {
    TsgCADHatch h;
    AddSquarePath(h, 0, 0, 100, 100);
    AddFamily(h, 45, {-1e-12, 1e-12, 0}, {1e-12, -1e-12});
    AddFamily(h, 0, {0, 1e-12, 0});
    AddFamily(h, 90, {1e-12, 0, 0});
    h.Prepare(nullptr);
    EXPECT_TRUE(h.PatternSegments().empty());
    EXPECT_EQ(h.Rings().size(), 1u);
  }
  // Self-intersecting bow tie, zero-area boundary, huge coordinates, many
  // tiny dashes.
  {
    TsgCADHatch h;
    Tsg2DBoundaryList* path = h.AddBoundary(2);
    auto* poly = path->AddEdge(std::make_unique<Tsg2DPolyline>());
    for (TF2DPoint p : {TF2DPoint{0, 0}, TF2DPoint{10, 10}, TF2DPoint{10, 0}, TF2DPoint{0, 10}})
      poly->AddVertex(p);
    Tsg2DBoundaryList* flat = h.AddBoundary(2);
    auto* line = flat->AddEdge(std::make_unique<Tsg2DPolyline>());
    for (int i = 0; i < 4; ++i) line->AddVertex({3, 3});
    std::vector<double> tiny;
    for (int i = 0; i < 100000; ++i) tiny.push_back(i % 2 ? -1e-6 : 1e-6);
    AddFamily(h, 0, {0, 1, 0}, tiny);
    h.Prepare(nullptr);
    // The bow tie is two triangles meeting at (5, 5).
    for (int i = 0; i + 1 < h.PatternSegments().Count(); i += 2)
      EXPECT_LE(Distance2D(h.PatternSegments()[i], h.PatternSegments()[i + 1]), 10 + 1e-9);
    TsgCADHatch far;
    AddSquarePath(far, -1e300, -1e300, 1e300, 1e300);
    AddFamily(far, 30, {-0.5, 1, 0});
    far.Prepare(nullptr);
    EXPECT_TRUE(far.PatternSegments().empty());
  }
  // A quarter of a million islands under a pattern (the hatch benchmark runs
  // a million).
  {
    TsgCADHatch h;
    AddSquarePath(h, 0, 0, 1000, 1000);
    for (int i = 0; i < 500; ++i)
      for (int j = 0; j < 500; ++j) {
        Tsg2DBoundaryList* path = h.AddBoundary(2);
        auto* poly = path->AddEdge(std::make_unique<Tsg2DPolyline>());
        const double x = 1 + 2 * i, y = 1 + 2 * j;
        poly->AddVertex({x, y});
        poly->AddVertex({x + 0.5, y});
        poly->AddVertex({x + 0.5, y + 0.5});
        poly->SetClosed(true);
      }
    AddFamily(h, 45, {-0.7, 0.7, 0});
    h.Prepare(nullptr);
    EXPECT_EQ(h.Rings().size(), 250001u);
    // Either the segments fit the budget or there are none; never a partial
    // set beyond the cap.
    EXPECT_LE(h.PatternSegments().Count(), 1398101);
  }
  // Not a timing measurement: a hang guard far above the expected time.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 120.0);
}

}  // namespace
}  // namespace plotwright
