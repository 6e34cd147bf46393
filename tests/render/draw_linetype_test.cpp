// Dashing of segments and polylines by a prepared line-type pattern.
#include "render/draw_linetype.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/line_patterns.h"

namespace plotwright {
namespace {

TsgLines Pattern(std::vector<double> dashes) {
  TsgLines lines;
  lines.SetDashes(dashes);
  lines.Prepare(nullptr);
  return lines;
}

// The pieces as (start x, end x) pairs along the x axis.
std::vector<std::pair<double, double>> Spans(const TsgDashPieces& pieces) {
  std::vector<std::pair<double, double>> out;
  std::size_t at = 0;
  for (const std::int32_t n : pieces.Counts) {
    out.push_back({pieces.Points[at].x, pieces.Points[at + n - 1].x});
    at += static_cast<std::size_t>(n);
  }
  return out;
}

void ExpectSpans(const TsgDashPieces& pieces, std::vector<std::pair<double, double>> want) {
  const auto got = Spans(pieces);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << "piece " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << "piece " << i;
  }
}

TEST(Dashes, SegmentIsCentredWithTheRemainderSplitAtBothEnds) {
  const TsgLines lines = Pattern({0.5, -0.25});
  const TsgDasher dasher(lines, 1.0);
  TsgDashPieces out;
  dasher.ApplyToSegment({0, 0, 0}, {2, 0, 0}, out);
  ExpectSpans(out, {{0, 0.5}, {0.75, 1.25}, {1.5, 2}});
  // Scale 2 doubles every length; the segment of 4 repeats the same figure.
  out.Clear();
  TsgDasher(lines, 2.0).ApplyToSegment({0, 0, 0}, {4, 0, 0}, out);
  ExpectSpans(out, {{0, 1}, {1.5, 2.5}, {3, 4}});
}

TEST(Dashes, ClosedOutlineGetsWholeStretchedRepetitions) {
  const TsgLines lines = Pattern({0.5, -0.25});
  TsgDashPieces out;
  // Open, length 2.7: 3 repetitions centred, not stretched.
  const std::vector<TFPoint> run{{0, 0, 0}, {1.35, 0, 0}, {2.7, 0, 0}};
  TsgDasher(lines, 1.0).ApplyToPolyline(run, false, out);
  ExpectSpans(out, {{0, 0.475}, {0.725, 1.225}, {1.475, 1.975}, {2.225, 2.7}});
  out.Clear();
  // Closed, perimeter 2.7: 3 repetitions stretched by 1.2, pieces at 0-0.3,
  // 0.6-1.2, 1.5-2.1 and 2.4-2.7, the two half dashes meeting at the start.
  const std::vector<TFPoint> square{{0, 0, 0}, {0.675, 0, 0}, {0.675, 0.675, 0}, {0, 0.675, 0}};
  TsgDasher(lines, 1.0).ApplyToPolyline(square, true, out);
  ASSERT_EQ(out.Counts.size(), 4u);
  // First piece starts at the start point, last one ends there.
  EXPECT_EQ(out.Points.front().x, 0.0);
  EXPECT_NEAR(out.Points[1].x, 0.3, 1e-9);
  EXPECT_NEAR(out.Points.back().x, 0.0, 1e-9);
  EXPECT_NEAR(out.Points.back().y, 0.0, 1e-9);
  // A piece running around a corner keeps the corner.
  bool corner = false;
  for (const TFPoint& p : out.Points) corner = corner || (p.x == 0.675 && p.y == 0.0);
  EXPECT_TRUE(corner);
}

TEST(Dashes, DegenerateRunsAreContinuous) {
  const TsgLines lines = Pattern({0.5, -0.25});
  TsgDashPieces out;
  // More than 8000 repetitions: one continuous piece.
  TsgDasher(lines, 0.0001).ApplyToSegment({0, 0, 0}, {10, 0, 0}, out);
  ExpectSpans(out, {{0, 10}});
  // Every point the same: a single dot.
  out.Clear();
  const std::vector<TFPoint> same(3, TFPoint{1, 1, 0});
  TsgDasher(lines, 1.0).ApplyToPolyline(same, false, out);
  ExpectSpans(out, {{1, 1}});
  // A dot pattern shorter than one repetition: a dot at each end.
  out.Clear();
  const TsgLines dots = Pattern({0.0, -1.0});
  TsgDasher(dots, 1.0).ApplyToSegment({0, 0, 0}, {0.5, 0, 0}, out);
  ExpectSpans(out, {{0, 0}, {0.5, 0.5}});
  // A pattern of no length draws solid.
  EXPECT_TRUE(TsgDasher(Pattern({}), 1.0).IsSolid());
}

TEST(Dashes, PolylineRunsDashSegmentsAndArcsSeparately) {
  const TsgLines lines = Pattern({0.5, -0.25});
  TsgDashPieces out;
  // Two straight segments of length 2 and a closing one back to the start.
  const std::vector<TFPoint> points{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}};
  const std::vector<std::int32_t> runs{1, 1, 1};
  TsgDasher(lines, 1.0).ApplyToGroups(points, runs, false, out);
  ExpectSpans(out, {{0, 0.5}, {0.75, 1.25}, {1.5, 2}, {2, 2.5}, {2.75, 3.25}, {3.5, 4}});
}

}  // namespace
}  // namespace plotwright
