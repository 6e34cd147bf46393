// Dashing of segments and polylines by a prepared line-type pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/line_patterns.h"
#include "render/draw_linetype.h"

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

// Position along the perimeter of the square (0,0)-(side,side) walked
// counter-clockwise from the origin; end says the point closes the walk.
double PerimeterPosition(const TFPoint& p, double side, bool end) {
  const double eps = 1e-9;
  if (std::fabs(p.y) < eps && !(end && std::fabs(p.x) < eps)) return p.x;
  if (std::fabs(p.x - side) < eps) return side + p.y;
  if (std::fabs(p.y - side) < eps) return 2 * side + (side - p.x);
  return 3 * side + (side - p.y);
}

void ExpectPerimeterSpans(const TsgDashPieces& pieces, double side,
                          std::vector<std::pair<double, double>> want) {
  ASSERT_EQ(pieces.Counts.size(), want.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::size_t n = static_cast<std::size_t>(pieces.Counts[i]);
    EXPECT_NEAR(PerimeterPosition(pieces.Points[at], side, false), want[i].first, 1e-9)
        << "piece " << i;
    EXPECT_NEAR(PerimeterPosition(pieces.Points[at + n - 1], side, true), want[i].second, 1e-9)
        << "piece " << i;
    at += n;
  }
}

std::vector<TFPoint> Square(double side) {
  return {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
}

TEST(Dashes, RepetitionsStretchAndOffsetOfARun) {
  const TsgLines lines = Pattern({0.5, -0.25});
  struct Case {
    bool fit, closed, polyline;
    double length, count, stretch, offset;
  } cases[] = {
      {false, false, false, 2.7, 3, 1.0, 0.475},     // open: centred, not stretched
      {false, true, false, 2.7, 3, 1.2, 0.25},       // closed: 3.6 rounds down, stretched
      {true, true, false, 2.7, 4, 0.9, 0.25},        // fit: 3.6 rounds to 4, squeezed
      {true, true, false, 1.0, 2, 2.0 / 3.0, 0.25},  // fit: never fewer than 2
      {true, true, false, 0.6, 0, 1.0, 0.0},         // fit: shorter than one pattern
      {true, false, false, 2.7, 3, 1.0, 0.475},      // fit, open: truncated and centred
      {true, false, true, 2.7, 3, 1.0, 0.475},       // ... whatever the polyline mode
      {false, false, true, 2.7, 3, 1.0, 0.5},        // polyline mode: the first dash
      {true, true, false, 1.875, 2, 1.25, 0.25},     // 2.5 repetitions round to even
  };
  for (const Case& c : cases) {
    const TsgDasher dasher(lines, 1.0, c.polyline, c.fit);
    const TsgPatternRun run = dasher.PatternRun(c.length, c.closed);
    EXPECT_EQ(run.Count, c.count) << c.length << " fit " << c.fit << " closed " << c.closed;
    EXPECT_NEAR(run.Stretch, c.stretch, 1e-12) << c.length;
    EXPECT_NEAR(run.Offset, c.offset, 1e-12) << c.length;
  }
}

TEST(Dashes, ClosedOutlineHalfDashesMeetAtTheStart) {
  const TsgLines lines = Pattern({0.5, -0.25});
  TsgDashPieces out;
  TsgDasher(lines, 1.0).ApplyToPolyline(Square(0.675), true, out);
  ExpectPerimeterSpans(out, 0.675, {{0, 0.3}, {0.6, 1.2}, {1.5, 2.1}, {2.4, 2.7}});
  // Fit mode: 4 repetitions squeezed by 0.9.
  out.Clear();
  TsgDasher(lines, 1.0, false, true).ApplyToPolyline(Square(0.675), true, out);
  ExpectPerimeterSpans(out, 0.675,
                       {{0, 0.225}, {0.45, 0.9}, {1.125, 1.575}, {1.8, 2.25}, {2.475, 2.7}});
  // Fit mode, outline shorter than one pattern: continuous, corners kept.
  out.Clear();
  TsgDasher(lines, 1.0, false, true).ApplyToPolyline(Square(0.15), true, out);
  ASSERT_EQ(out.Counts, (std::vector<std::int32_t>{5}));
}

TEST(Dashes, PolylineModeStartsAtTheFirstPointAndRunsAroundCorners) {
  const TsgLines lines = Pattern({0.5, -0.25});
  const std::vector<TFPoint> square = Square(1.0);
  const std::vector<std::int32_t> runs{1, 1, 1, 1};
  TsgDashPieces out;
  TsgDasher(lines, 1.0, true).ApplyToGroups(square, runs, true, out);
  ExpectPerimeterSpans(out, 1.0,
                       {{0, 0.5}, {0.75, 1.25}, {1.5, 2}, {2.25, 2.75}, {3, 3.5}, {3.75, 4}});
  // The dash across the first corner keeps the corner.
  ASSERT_EQ(out.Counts[1], 3);
  EXPECT_EQ(out.Points[3], (TFPoint{1, 0, 0}));
  // Starts and ends on the same corner.
  EXPECT_EQ(out.Points.front(), (TFPoint{0, 0, 0}));
  EXPECT_EQ(out.Points.back(), (TFPoint{0, 0, 0}));
}

TEST(Dashes, DotPatternsAreCentredWithADotAtEachEnd) {
  const TsgLines dots = Pattern({0.0, -1.0});
  TsgDashPieces out;
  TsgDasher(dots, 1.0).ApplyToSegment({0, 0, 0}, {2.2, 0, 0}, out);
  ExpectSpans(out, {{0, 0}, {1.1, 1.1}, {2.2, 2.2}});
  out.Clear();
  TsgDasher(dots, 1.0).ApplyToPolyline(std::vector<TFPoint>{{0, 0, 0}, {2.2, 0, 0}}, false, out);
  ExpectSpans(out, {{0, 0}, {1.1, 1.1}, {2.2, 2.2}});
  // Too many repetitions: the dotted line is drawn through, not as two dots.
  out.Clear();
  TsgDasher(dots, 1e-4).ApplyToSegment({0, 0, 0}, {10, 0, 0}, out);
  ExpectSpans(out, {{0, 10}});
}

TEST(Dashes, RepetitionLimitsSwitchToContinuous) {
  const TsgLines lines = Pattern({0.5, -0.25});
  struct Case {
    double scale;
    int limit;
    std::size_t pieces;
  } cases[] = {
      {0.001, 8000, 1},     // 13333 repetitions
      {0.002, 8000, 6667},  // 6666 repetitions and the end
      {0.002, 1000, 1},     // the limit while stored geometry is built
  };
  for (const Case& c : cases) {
    TsgDashPieces out;
    TsgDasher(lines, c.scale, false, false, c.limit).ApplyToSegment({0, 0, 0}, {10, 0, 0}, out);
    EXPECT_EQ(out.Counts.size(), c.pieces) << c.scale << " " << c.limit;
  }
  // One segment longer than the limit allows: the polyline is continuous,
  // though the whole polyline just stays within the count.
  TsgDashPieces out;
  TsgDasher(lines, 1.0)
      .ApplyToPolyline(std::vector<TFPoint>{{0, 0, 0}, {6000.375, 0, 0}}, false, out);
  ExpectSpans(out, {{0, 6000.375}});
  // A pattern of thousands of elements cannot multiply one line into
  // millions of pieces.
  std::vector<double> hostile;
  for (int i = 0; i < 1000; ++i) hostile.insert(hostile.end(), {0.001, -0.001});
  const TsgLines many = Pattern(hostile);
  out.Clear();
  TsgDasher(many, 1.0).ApplyToSegment({0, 0, 0}, {16000, 0, 0}, out);
  ExpectSpans(out, {{0, 16000}});
  out.Clear();
  TsgDasher(many, 1.0).ApplyToSegment({0, 0, 0}, {20, 0, 0}, out);
  EXPECT_EQ(out.Counts.size(), 10001u);
}

TEST(Dashes, GroupsSkipRepeatedVerticesAndDashArcsAsOneRun) {
  const TsgLines lines = Pattern({0.5, -0.25});
  // A segment, a repeated vertex, an "arc" run of three points around a
  // corner, and the closing segment.
  const std::vector<TFPoint> points{{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}, {-1, 1, 0}};
  const std::vector<std::int32_t> runs{1, 1, 3};
  TsgDashPieces out;
  TsgDasher(lines, 1.0).ApplyToGroups(points, runs, true, out);
  // 3 pieces on the first segment, 6 along the run of length 4, 2 closing.
  ASSERT_EQ(out.Counts.size(), 11u);
  std::size_t at = 0;
  for (std::size_t i = 0; i < 4; ++i) at += static_cast<std::size_t>(out.Counts[i]);
  // The second piece of the run, 0.625 to 1.125 along it, keeps the corner.
  ASSERT_EQ(out.Counts[4], 3);
  EXPECT_EQ(out.Points[at], (TFPoint{2, 0.625, 0}));
  EXPECT_EQ(out.Points[at + 1], (TFPoint{2, 1, 0}));
  EXPECT_NEAR(out.Points[at + 2].x, 1.875, 1e-12);
  EXPECT_EQ(out.Points.back(), (TFPoint{0, 0, 0}));
}

// A stand-in for the text and shape layout: a tick 0.2 long along x and the
// box it fills.
std::size_t gTickPoints = 2;
bool TickBuilder(TsgDXFConverter*, const TsgLTypeElement& e, TsgLinesEntry& entry, TFRect& box) {
  std::vector<TFPoint> tick;
  for (std::size_t i = 0; i < gTickPoints; ++i)
    tick.push_back({e.XOffset + 0.2 * static_cast<double>(i) / static_cast<double>(gTickPoints - 1),
                    e.YOffset, 0});
  entry.Geometry.assign(1, tick);
  entry.Kind = kLinesEntryShx;
  box = TFRect{TFPoint{0, 0.1, 0}, TFPoint{0.2, 0, 0}};
  return true;
}

struct TickPattern {
  TsgLines lines;
  explicit TickPattern(std::uint8_t flags, double xOffset = 0.0) {
    TsgLines::SetElementGeometryBuilder(&TickBuilder);
    TsgLTypeElement dash;
    dash.Dash = 0.5;
    lines.AddElement(dash);
    TsgLTypeElement text;
    text.Dash = -0.25;
    text.Flags = static_cast<std::uint8_t>(kLTypeText | flags);
    text.XOffset = xOffset;
    lines.AddElement(text);
    lines.Prepare(nullptr);
  }
  ~TickPattern() {
    TsgLines::SetElementGeometryBuilder(nullptr);
    gTickPoints = 2;
  }
};

TEST(Dashes, TextAndShapesFollowTheLineScaledButNotStretched) {
  {
    const TickPattern relative(0, -0.1);
    ASSERT_EQ(relative.lines.Entries().size(), 3u);
    EXPECT_NEAR(relative.lines.Extent(), 0.75 + 0.3, 1e-12);
    // A vertical segment at scale 2: d = 1 pattern unit, one repetition.
    TsgDashPieces out;
    TsgDasher(relative.lines, 2.0).ApplyToSegment({0, 0, 0}, {0, 2, 0}, out);
    // Dash 0 to 0.75, the tick after the gap at 1.25 (offset -0.1 turned
    // with the line and doubled), the last dash to the end.
    ASSERT_EQ(out.Counts, (std::vector<std::int32_t>{2, 2, 2}));
    EXPECT_NEAR(out.Points[1].y, 0.75, 1e-12);
    EXPECT_NEAR(out.Points[2].x, 0.0, 1e-12);
    EXPECT_NEAR(out.Points[2].y, 1.05, 1e-12);
    EXPECT_NEAR(out.Points[3].x, 0.0, 1e-12);
    EXPECT_NEAR(out.Points[3].y, 1.45, 1e-12);
    EXPECT_NEAR(out.Points[4].y, 1.25, 1e-12);
    // A closed outline stretches the dashes, never the tick: still 0.4.
    out.Clear();
    TsgDasher(relative.lines, 2.0).ApplyToPolyline(Square(1.2), true, out);
    std::size_t at = 0;
    for (const std::int32_t n : out.Counts) {
      if (n == 2 && out.Points[at].y == out.Points[at + 1].y && out.Points[at].y > 0.0 &&
          out.Points[at].y < 1.2) {
        ADD_FAILURE() << "a tick along x on a vertical side";
      }
      at += static_cast<std::size_t>(n);
    }
  }
  {
    const TickPattern absolute(kLTypeAbsoluteRotation);
    TsgDashPieces out;
    TsgDasher(absolute.lines, 2.0).ApplyToSegment({0, 0, 0}, {0, 2, 0}, out);
    ASSERT_EQ(out.Counts.size(), 3u);
    // Absolute rotation: the tick stays along x.
    EXPECT_NEAR(out.Points[2].x, 0.0, 1e-12);
    EXPECT_NEAR(out.Points[3].x, 0.4, 1e-12);
    EXPECT_NEAR(out.Points[3].y, 1.25, 1e-12);
  }
}

TEST(Dashes, TextAlongAVeryLongLineStopsAtTheOutputCap) {
  gTickPoints = 10000;
  const TickPattern big(0);
  TsgDashPieces out;
  TsgDasher(big.lines, 1.0).ApplyToSegment({0, 0, 0}, {7.5, 0, 0}, out);
  // Ten repetitions would hold 100000 tick points; emission stops past 64000.
  EXPECT_GT(out.Points.size(), 64000u);
  EXPECT_LT(out.Points.size(), 64000u + 10000u + 100u);
  // The dashes are all there.
  std::size_t dashes = 0;
  for (const std::int32_t n : out.Counts) dashes += n == 2 ? 1 : 0;
  EXPECT_EQ(dashes, 11u);
}

}  // namespace
}  // namespace plotwright
