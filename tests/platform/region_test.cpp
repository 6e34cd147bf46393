/*
 * Checks how integer regions are built from polygons and rectangles and combined, mostly against
 * answers worked out one cell at a time. A cell belongs to a polygon when its centre is inside by
 * the even-odd rule, which CentreInside computes on its own in doubles. ExpectCanonical checks the
 * order and merging of the rectangle list; the equality tests lean on that form, since the same
 * cells must then give the same list. Random cases use fixed seeds, so a failing round can be
 * repeated.
 */
#include "platform/region.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace plotwright {
namespace {

// Bounds far outside the small test polygons, so that they are not clipped.
constexpr TRegionRect kPage{-1000, -1000, 1000, 1000};

// Reference even-odd test at a cell centre, in doubles (exact for the small
// coordinates used here).
bool CentreInside(const std::vector<TPoint>& pts, const std::vector<int>& counts, int x, int y) {
  // With integer vertices a centre at y + 0.5 never lies level with a vertex or a horizontal edge,
  // so no tie needs a rule.
  const double cx = x + 0.5;
  const double cy = y + 0.5;
  bool inside = false;
  std::size_t start = 0;
  for (int n : counts) {
    for (int i = 0; i < n; ++i) {
      const TPoint& a = pts[start + i];
      // The modulo closes each ring on its own first point instead of running on into the next
      // ring.
      const TPoint& b = pts[start + (i + 1) % n];
      // Only edges with ends on opposite sides of the line count. This also rules out a.Y == b.Y,
      // so the division below is never by zero.
      if ((a.Y > cy) != (b.Y > cy)) {
        const double xc = a.X + (cy - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y);
        // Each crossing to the right of the centre flips the flag. All rings share it, so a hole
        // or a double overlap ends up outside. In a square from 0 to 10, centre (0.5, 0.5) has one
        // crossing, at x = 10, and is inside.
        if (cx < xc) inside = !inside;
      }
    }
    start += n;
  }
  return inside;
}

// The canonical form every region must keep.
void ExpectCanonical(const TsgRegion& r) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  const auto& rects = r.Rects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    ASSERT_FALSE(rects[i].IsEmpty());
    if (i == 0) continue;
    const TRegionRect& p = rects[i - 1];
    const TRegionRect& c = rects[i];
    // Equal tops mean the same band, where rectangles share the bottom too and leave at least one
    // free column between them.
    if (p.Top == c.Top) {
      ASSERT_EQ(p.Bottom, c.Bottom);
      ASSERT_LT(p.Right, c.Left) << "spans of a band must neither overlap nor touch";
    } else {
      ASSERT_LE(p.Bottom, c.Top) << "bands must not overlap";
    }
  }
  // Touching bands never hold the same spans.
  std::size_t prev = 0;
  std::size_t i = 0;
  bool have_prev = false;
  // Rectangles i to j - 1 form one band and `prev` is the start of the band before, which
  // therefore has i - prev spans.
  while (i < rects.size()) {
    std::size_t j = i;
    while (j < rects.size() && rects[j].Top == rects[i].Top) ++j;
    // Bands that touch and have equally many spans are compared in full: {0, 0, 5, 2} above {0, 2,
    // 5, 4} would have to be stored as {0, 0, 5, 4}.
    if (have_prev && rects[prev].Bottom == rects[i].Top && (i - prev) == (j - i)) {
      bool same = true;
      for (std::size_t k = 0; k < j - i; ++k) {
        same = same && rects[prev + k].Left == rects[i + k].Left &&
               rects[prev + k].Right == rects[i + k].Right;
      }
      ASSERT_FALSE(same) << "touching bands with equal spans must be merged";
    }
    prev = i;
    have_prev = true;
    i = j;
  }
}

void ExpectMatchesReference(const std::vector<TPoint>& pts, const std::vector<int>& counts,
                            const TsgRegion& r, const TRegionRect& window) {
  // The window should reach past the polygon, so that cells wrongly added outside the outline are
  // found as well.
  for (int y = window.Top; y < window.Bottom; ++y) {
    for (int x = window.Left; x < window.Right; ++x) {
      ASSERT_EQ(r.Contains(TPoint{x, y}), CentreInside(pts, counts, x, y))
          << "cell " << x << "," << y;
    }
  }
}

TEST(Region, AxisAlignedPolygonGivesItsRectangleExactly) {
  const std::vector<TPoint> square{{0, 0}, {10, 0}, {10, 20}, {0, 20}};
  const TsgRegion r = TsgRegion::FromPolygon(square, kPage);
  ASSERT_EQ(r.Rects().size(), 1u);
  EXPECT_EQ(r.Rects()[0], (TRegionRect{0, 0, 10, 20}));
  EXPECT_EQ(r.Area(), 200u);
  // Orientation of the ring does not matter.
  const std::vector<TPoint> reversed{{0, 20}, {10, 20}, {10, 0}, {0, 0}};
  EXPECT_EQ(TsgRegion::FromPolygon(reversed, kPage), r);
}

TEST(Region, SlantedAndSelfIntersectingRingsMatchTheCentreRule) {
  struct Case {
    const char* name;
    std::vector<TPoint> pts;
    std::vector<int> counts;
  };
  const std::vector<Case> cases{
      {"triangle", {{0, 0}, {17, 3}, {5, 13}}, {3}},
      {"thin sliver", {{0, 0}, {40, 1}, {0, 2}}, {3}},
      {"pentagram (centre is outside by even-odd)",
       {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}},
       {5}},
      {"square with a square hole",
       {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}},
       {4, 4}},
      {"overlapping rings cancel where they overlap",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {15, 5}, {15, 15}, {5, 15}},
       {4, 4}},
      {"negative coordinates", {{-13, -7}, {3, -11}, {9, 6}, {-4, 2}}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> counts(c.counts.begin(), c.counts.end());
    const TsgRegion r = TsgRegion::FromPolyPolygon(c.pts, counts, kPage);
    ExpectCanonical(r);
    // The cases span -13 to 40 across and -11 to 20 down, so this window leaves a margin on all
    // sides.
    ExpectMatchesReference(c.pts, c.counts, r, {-20, -20, 45, 30});
  }
}

TEST(Region, RandomPolygonsMatchTheCentreRule) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coord(-30, 30);
  for (int round = 0; round < 60; ++round) {
    std::vector<TPoint> pts;
    std::vector<int> counts;
    const int rings = 1 + round % 3;
    for (int k = 0; k < rings; ++k) {
      // Rings of 3 to 8 points that may cross themselves and each other.
      const int n = 3 + static_cast<int>(rng() % 6);
      for (int i = 0; i < n; ++i) pts.push_back({coord(rng), coord(rng)});
      counts.push_back(n);
    }
    std::vector<std::int32_t> c32(counts.begin(), counts.end());
    const TsgRegion r = TsgRegion::FromPolyPolygon(pts, c32, kPage);
    ExpectCanonical(r);
    ExpectMatchesReference(pts, counts, r, {-32, -32, 32, 32});
  }
}

TEST(Region, OutputIsLimitedToTheBounds) {
  // A huge square: the work and the result stay inside the bounds.
  const std::vector<TPoint> huge{{-2000000000, -2000000000},
                                 {2000000000, -2000000000},
                                 {2000000000, 2000000000},
                                 {-2000000000, 2000000000}};
  // A side of 4000000000 does not fit in 32 bits, and the product of two sides, 1.6e19, exceeds
  // even a signed 64-bit integer.
  const TsgRegion r = TsgRegion::FromPolygon(huge, {0, 0, 100, 50});
  ASSERT_EQ(r.Rects().size(), 1u);
  EXPECT_EQ(r.Rects()[0], (TRegionRect{0, 0, 100, 50}));
  // A slanted huge triangle is scanned only over the bounds' rows.
  const std::vector<TPoint> tri{{-2000000000, -2000000000}, {2000000000, 0}, {0, 2000000000}};
  const TsgRegion t = TsgRegion::FromPolygon(tri, {0, 0, 64, 64});
  ExpectCanonical(t);
  // No edge of the triangle comes near the bounds, so all 64 x 64 cells are filled.
  EXPECT_TRUE(t.Contains(TRegionRect{0, 0, 64, 64}));
}

TEST(Region, BadCountsNeverReadPastThePoints) {
  const std::vector<TPoint> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<std::int32_t> counts{-5, 4, 100};
  // -5 takes no points, 4 takes the whole square, and 100 asks for more than is left. The plain
  // square must result, so a bad count neither adds cells nor moves the start of the good ring.
  const TsgRegion r = TsgRegion::FromPolyPolygon(pts, counts, kPage);
  EXPECT_EQ(r, TsgRegion::FromRect({0, 0, 10, 10}));
  EXPECT_TRUE(TsgRegion::FromPolygon({}, kPage).IsEmpty());
  // Bounds with Left equal to Right hold no cell, which gives an empty region and no error.
  EXPECT_TRUE(TsgRegion::FromPolygon(pts, {5, 5, 5, 9}).IsEmpty());
}

TEST(Region, RectanglesUnionIntoCanonicalBands) {
  // Overlapping, touching and nested rectangles in no order.
  const std::vector<TRegionRect> rects{{0, 0, 10, 10}, {5, 5, 15, 15},  {10, 0, 12, 5},
                                       {2, 2, 3, 3},   {20, 0, 25, 15}, {0, 10, 10, 15}};
  const TsgRegion r = TsgRegion::FromRects(rects);
  ExpectCanonical(r);
  for (int y = -2; y < 18; ++y) {
    for (int x = -2; x < 28; ++x) {
      bool expected = false;
      for (const TRegionRect& q : rects) {
        expected = expected || (x >= q.Left && x < q.Right && y >= q.Top && y < q.Bottom);
      }
      ASSERT_EQ(r.Contains(TPoint{x, y}), expected) << x << "," << y;
    }
  }
  // The bounds enclose the free columns 15 to 19 too.
  EXPECT_EQ(r.Bounds(), (TRegionRect{0, 0, 25, 15}));
  // Two touching rectangles become one.
  const std::vector<TRegionRect> halves{{0, 0, 5, 10}, {5, 0, 10, 10}};
  EXPECT_EQ(TsgRegion::FromRects(halves), TsgRegion::FromRect({0, 0, 10, 10}));
}

TEST(Region, AlgebraAgreesCellByCell) {
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> coord(0, 24);
  auto random_region = [&](int n) {
    std::vector<TRegionRect> rs;
    for (int i = 0; i < n; ++i) {
      int a = coord(rng), b = coord(rng), c = coord(rng), d = coord(rng);
      // Ordering the corners and adding 1 gives at least one cell even when two draws are equal.
      // Cells reach 24, and the scan from -1 to 26 adds a rim around them.
      rs.push_back({std::min(a, b), std::min(c, d), std::max(a, b) + 1, std::max(c, d) + 1});
    }
    return TsgRegion::FromRects(rs);
  };
  for (int round = 0; round < 40; ++round) {
    const TsgRegion a = random_region(1 + round % 5);
    const TsgRegion b = random_region(1 + round % 4);
    const TsgRegion i = a.Intersect(b);
    const TsgRegion u = a.Union(b);
    const TsgRegion s = a.Subtract(b);
    ExpectCanonical(i);
    ExpectCanonical(u);
    ExpectCanonical(s);
    for (int y = -1; y < 27; ++y) {
      for (int x = -1; x < 27; ++x) {
        const bool ia = a.Contains(TPoint{x, y});
        const bool ib = b.Contains(TPoint{x, y});
        ASSERT_EQ(i.Contains(TPoint{x, y}), ia && ib);
        ASSERT_EQ(u.Contains(TPoint{x, y}), ia || ib);
        ASSERT_EQ(s.Contains(TPoint{x, y}), ia && !ib);
      }
    }
    // Shared cells count twice on the right, and once in each of the two areas on the left.
    EXPECT_EQ(i.Area() + u.Area(), a.Area() + b.Area());
  }
}

TEST(Region, RectangleTestsForCulling) {
  // An L shape: cells [0,10)x[0,5) and [0,5)x[5,10).
  const std::vector<TPoint> ell{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
  const TsgRegion r = TsgRegion::FromPolygon(ell, kPage);
  // The L is stored as two bands, so the answer has to be put together from both.
  EXPECT_TRUE(r.Contains(TRegionRect{0, 0, 5, 10}));
  EXPECT_TRUE(r.Contains(TRegionRect{0, 0, 10, 5}));
  // Only cell (5, 5) is missing, which is enough to fail.
  EXPECT_FALSE(r.Contains(TRegionRect{0, 0, 6, 6}));
  EXPECT_FALSE(r.Contains(TRegionRect{0, -1, 2, 2}));
  EXPECT_FALSE(r.Contains(TRegionRect{3, 3, 3, 3})) << "an empty rectangle holds no cell";
  // Cell (4, 9) is the only one shared.
  EXPECT_TRUE(r.Intersects(TRegionRect{4, 9, 20, 20}));
  // This rectangle starts in the notch, and since right and bottom edges are exclusive it shares
  // no cell with the L.
  EXPECT_FALSE(r.Intersects(TRegionRect{5, 5, 20, 20}));
  EXPECT_FALSE(r.Intersects(TRegionRect{10, 0, 11, 1}));
  EXPECT_FALSE(TsgRegion().Intersects(TRegionRect{0, 0, 1, 1}));
  // Two bands with a gap between them do not contain the gap.
  const std::vector<TRegionRect> gap{{0, 0, 10, 2}, {0, 3, 10, 5}};
  EXPECT_FALSE(TsgRegion::FromRects(gap).Contains(TRegionRect{0, 0, 10, 5}));
}

}  // namespace
}  // namespace plotwright
