/*
 * Cuts lines and curves into the dashes, dots and embedded shapes of a line pattern, and gives
 * wide polylines their dashed outlines. Reset loads a pattern and its modes; the Apply methods
 * then append to a flat point list with one count per piece, without clearing it first.
 * ApplyToSegment handles one straight line and ApplyToPolyline carries the pattern across
 * vertices, while ApplyToGroups and ApplyToSegments split a polyline between them. Both walkers
 * measure in unscaled pattern units and fall back to a continuous line when the pattern does not
 * fit or would need too many pieces. For wide polylines, CollectWideRuns lists the runs first and
 * DashWidePolyline then dashes them and widens the pieces.
 */
#include "render/draw_linetype.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/geometry.h"
#include "model/line_patterns.h"
#include "model/polylines.h"

namespace plotwright {

namespace {

constexpr double kRelTolerance = 1e-15;
// Position given to points of embedded text and shapes, which have no place along the curve;
// DashWidePolyline recognises such pieces by it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// q rounded down, a q within a relative 1e-15 below an integer counting as
// that integer.
double WholeRepetitions(double q) {
  // A zero, negative or non-finite ratio yields no repetitions, which callers treat as a
  // continuous line. Otherwise 2.7 is first rounded to 3 and then taken back to 2.
  if (!std::isfinite(q) || q <= 0.0) return 0.0;
  double n = std::nearbyint(q);
  if (n > q && n - q > q * kRelTolerance) n -= 1.0;
  return n;
}

// Halves go to the even neighbour, whatever the floating-point environment.
double RoundHalfEven(double q) {
  // 2.5 gives 2 and 3.5 gives 4.
  const double f = std::floor(q);
  const double rest = q - f;
  if (rest > 0.5) return f + 1.0;
  if (rest < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

bool Coincide(const TFPoint& a, const TFPoint& b) { return SameFPoints(a, b, 1e-9); }

TFPoint Lerp(const TFPoint& a, const TFPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Plain length without the short-segment cutoff of SegmentLength.
double Length3(const TFPoint& a, const TFPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Segments shorter than about 3e-5 drawing units carry no pattern.
double SegmentLength(const TFPoint& a, const TFPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double sq = dx * dx + dy * dy + dz * dz;
  return sq <= 1e-9 ? 0.0 : std::sqrt(sq);
}

// A hostile line type with thousands of elements must not turn one line into
// millions of pieces: a run needing more pieces than this many times the
// repetition limit is drawn continuous. Real patterns (a dozen elements at
// most) never reach it.
constexpr double kPiecesPerLimit = 16.0;

}  // namespace

// Appends pieces (and their positions when asked for) to the output.
class TsgDasher::Sink {
 public:
  // A piece is built either point by point with Begin, Add and End, when a dash may bend round
  // vertices, or in one call with Piece or Dot.
  explicit Sink(TsgDashPieces& out) : out_(out) {}
  void Begin() { start_ = out_.Points.size(); }
  void Add(const TFPoint& p, double position) {
    // A dash that ends exactly on a vertex would repeat it.
    if (out_.Points.size() - start_ >= 2 && out_.Points.back() == p) return;
    Push(p, position);
  }
  // Pieces leave here with at least two points: a lone point is doubled, and an empty piece writes
  // no count.
  void End() {
    std::size_t n = out_.Points.size() - start_;
    if (n == 0) return;
    if (n == 1) {
      Push(out_.Points.back(), out_.TrackPositions ? out_.Positions.back() : 0.0);
      n = 2;
    }
    out_.Counts.push_back(static_cast<std::int32_t>(n));
  }
  void Piece(const TFPoint& a, double pa, const TFPoint& b, double pb) {
    Push(a, pa);
    Push(b, pb);
    out_.Counts.push_back(2);
  }
  // A dot is a piece whose two points are equal, which is how DashWidePolyline later tells it from
  // a dash.
  void Dot(const TFPoint& p, double position) { Piece(p, position, p, position); }

 private:
  // Positions run parallel to Points, so TrackPositions must not change while an output is being
  // filled.
  void Push(const TFPoint& p, double position) {
    out_.Points.push_back(p);
    if (out_.TrackPositions) out_.Positions.push_back(position);
  }
  TsgDashPieces& out_;
  std::size_t start_ = 0;
};

// Entries with text or shapes keep a pointer into the pattern, so the pattern has to outlive their
// use here.
void TsgDasher::Reset(const TsgLines& pattern, double scale, bool polylineMode, bool fitMode,
                      int limit) {
  entries_.clear();
  pattern_length_ = 0.0;
  for (const TsgLinesEntry& entry : pattern.Entries()) {
    Entry e;
    if ((entry.Kind & 3) != kLinesEntryDash) {
      e.Geometry = &entry;
      e.Absolute = (entry.Kind & kLinesEntryAbsolute) != 0;
    } else {
      // The sign carries the meaning: positive is a dash, negative a gap, zero a dot. Dash 0.5,
      // gap -0.25, dot 0, gap -0.25 make a pattern length of 1.0.
      e.Length = std::isfinite(entry.Length) ? entry.Length : 0.0;
      pattern_length_ += std::fabs(e.Length);
    }
    entries_.push_back(e);
  }
  if (!std::isfinite(pattern_length_)) pattern_length_ = 0.0;
  // Length of the opening dash or gap, used to centre the pattern; it is zero when the pattern
  // opens with a dot or with geometry.
  first_ = (entries_.empty() || entries_.front().Geometry) ? 0.0 : std::fabs(entries_[0].Length);
  scale = std::fabs(scale);
  scale_ = (!std::isfinite(scale) || scale == 0.0) ? 1.0 : scale;
  limit_ = std::max(1, limit);
  polyline_mode_ = polylineMode;
  fit_mode_ = fitMode;
  dot_pattern_ = entries_.size() >= 2 && !entries_[0].Geometry && entries_[0].Length == 0.0 &&
                 !entries_[1].Geometry && entries_[1].Length < 0.0;
  // Without entries ContinuousRun answers true, so a pattern of no length is drawn as a plain line
  // and the walkers never step through it.
  if (pattern_length_ <= 0.0) entries_.clear();
}

// Fits the pattern to a curve. Count is the number of whole repetitions, Stretch the drawing units
// per pattern unit, Length the curve in pattern units, and Offset the length of the first entry.
TsgPatternRun TsgDasher::PatternRun(double length, bool closed) const {
  TsgPatternRun r;
  r.Stretch = scale_;
  const double p = pattern_length_;
  if (p <= 0.0 || !(length > 0.0)) return r;
  const double q = length / (p * scale_);
  if (!fit_mode_) {
    r.Count = WholeRepetitions(q);
    if (closed && r.Count >= 1.0) {
      // A closed curve is stretched to hold whole repetitions, so no remainder shows at the seam:
      // length 7 with pattern length 1 and scale 2 gives 3 repetitions and a stretch of 7/3.
      r.Stretch = length / (r.Count * p);
      r.Length = r.Count * p;
    } else {
      r.Length = length / scale_;
    }
  } else if (!closed) {
    r.Count = std::isfinite(q) ? std::trunc(q) : 0.0;
    r.Length = length / scale_;
    r.Offset = (r.Length - r.Count * p + first_) / 2.0;
    // Returns before the polyline mode test below, so an open curve in fit mode is centred in
    // either mode.
    return r;
  } else {
    if (!(q >= 1.0) || !std::isfinite(q)) return r;  // shorter than one pattern: continuous
    r.Count = RoundHalfEven(q);
    // A fitted closed curve gets at least two repetitions. A ratio of 1.2 rounds to 1 and becomes
    // 2, which shrinks the pattern to 0.6 of its scale.
    if (r.Count <= 1.0) r.Count = 2.0;
    r.Stretch = length / (r.Count * p);
    r.Length = r.Count * p;
  }
  // Polyline mode starts with the full first entry; otherwise the remainder is shared by both
  // ends. With length 3.2, dash 0.5 and gap 0.5, the offset is (0.2 + 0.5) / 2 = 0.35, and the
  // last dash also comes out at 0.35.
  r.Offset = polyline_mode_ ? first_ : (r.Length - r.Count * p + first_) / 2.0;
  return r;
}

// Limits both the repetitions and the pieces. With a limit of 100, 50 repetitions of 40 entries
// would need 2000 pieces, above 1600, so the line is drawn through.
bool TsgDasher::ContinuousRun(double count, double length) const {
  return length == 0.0 || count == 0.0 || pattern_length_ <= 0.0 || entries_.empty() ||
         count > limit_ || count * static_cast<double>(entries_.size()) > kPiecesPerLimit * limit_;
}

// The cumulative lengths must match the points one to one, since both are copied whole. A single
// point is doubled to make a valid piece.
void TsgDasher::EmitContinuous(std::span<const TFPoint> points, std::span<const double> cumulative,
                               TsgDashPieces& out) const {
  if (points.empty()) return;
  out.Points.insert(out.Points.end(), points.begin(), points.end());
  if (out.TrackPositions)
    out.Positions.insert(out.Positions.end(), cumulative.begin(), cumulative.end());
  if (points.size() == 1) {
    out.Points.push_back(points.front());
    if (out.TrackPositions) out.Positions.push_back(0.0);
  }
  out.Counts.push_back(static_cast<std::int32_t>(std::max<std::size_t>(points.size(), 2)));
}

void TsgDasher::EmitDotsAtEnds(const TFPoint& first, const TFPoint& last, double lastPosition,
                               TsgDashPieces& out) const {
  Sink sink(out);
  sink.Dot(first, 0.0);
  sink.Dot(last, lastPosition);
}

void TsgDasher::EmitGeometry(const Entry& entry, const TFPoint& at, double dx, double dy,
                             TsgDashPieces& out) const {
  // Enough text and shapes have been drawn along this curve.
  if (out.Points.size() > 8 * static_cast<std::size_t>(limit_)) return;
  double c = 1.0, s = 0.0;
  // Geometry turns with the curve's direction in x and y unless it is marked absolute. A segment
  // running only in z has no such direction and leaves it unturned.
  if (!entry.Absolute && (dx != 0.0 || dy != 0.0)) {
    const double angle = std::atan2(dy, dx);
    c = std::cos(angle);
    s = std::sin(angle);
  }
  const double k = scale_;
  for (const std::vector<TFPoint>& line : entry.Geometry->Geometry) {
    if (line.size() < 2) continue;
    for (const TFPoint& p : line) {
      // Scaled by the pattern scale, not by the run's Stretch, so text and shapes keep their size
      // when a closed curve stretches its dashes.
      out.Points.push_back(
          TFPoint{at.x + (p.x * c - p.y * s) * k, at.y + (p.x * s + p.y * c) * k, at.z + p.z * k});
      if (out.TrackPositions) out.Positions.push_back(kNaN);
    }
    out.Counts.push_back(static_cast<std::int32_t>(line.size()));
  }
}

// Patterns one straight segment on its own. Positions are kept in pattern units, with d as the
// whole length, and are scaled back to drawing units on output. A segment holding less than one
// repetition takes the continuous branch, as does one of zero length, which keeps the division by
// d below away from zero.
void TsgDasher::ApplyToSegment(const TFPoint& p1, const TFPoint& p2, TsgDashPieces& out) const {
  Sink sink(out);
  const double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z;
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double d = dist / scale_;
  const double p = pattern_length_;
  double n = 0.0;
  bool continuous = true;
  if (p > 0.0 && limit_ * p > d) {
    n = WholeRepetitions(d / p);
    continuous = ContinuousRun(n, d);
  }
  if (continuous) {
    // A dotted segment shorter than one pattern shows a dot at each end; one
    // too long for the limit is simply drawn through.
    if (dot_pattern_ && n == 0.0 && d < p)
      EmitDotsAtEnds(p1, p2, dist, out);
    else
      sink.Piece(p1, 0.0, p2, dist);
    return;
  }
  // Same offset rule as in PatternRun. Fit mode plays no part for a single segment.
  const double c = polyline_mode_ ? first_ : (d - n * p + first_) / 2.0;
  auto at = [&](double e) { return Lerp(p1, p2, e / d); };
  // Rounding may leave the position a hair short of the end; the tolerance stops the walk there
  // instead of adding a sliver.
  const double end = d - d * kRelTolerance;
  double e = 0.0;
  double rep = 0.0;
  std::size_t j = 0;
  // Every repetition moves on by the pattern length; the bound only guards
  // against a pattern that somehow does not.
  const double max_steps = (n + 2.0) * static_cast<double>(entries_.size()) + 16.0;
  for (double step = 0; step < max_steps; step += 1.0) {
    const Entry& en = entries_[j];
    const bool last = rep >= n;
    if (en.Geometry) {
      if (e <= d) EmitGeometry(en, at(e), dx, dy, out);
    } else if (en.Length > 0.0) {
      const double a = e;
      // The dash at the very start takes the offset as its length. In the last repetition a dash
      // runs to the end point, except in polyline mode, where it keeps its own length and is cut
      // off at the end.
      double b = e == 0.0 ? c : e + en.Length;
      if (last && !polyline_mode_) b = d;
      b = std::clamp(b, a, d);
      sink.Piece(at(a), a * scale_, at(b), b * scale_);
      e = b;
    } else if (en.Length < 0.0) {
      // After an opening dot the position is still zero, so the first gap is widened by the
      // offset. Dot and gap 1 over length 3.4 give an offset of 0.2 and dots at 0, 1.2, 2.2 and,
      // moved to the end, 3.4.
      e += -en.Length + (e == 0.0 ? c : 0.0);
    } else {
      // The last dot sits on the end point, and nothing follows it.
      const double pos = last ? d : std::min(e, d);
      sink.Dot(at(pos), pos * scale_);
      if (last) e = d;
    }
    if (e >= end) break;
    if (++j == entries_.size()) {
      j = 0;
      rep += 1.0;
    }
  }
}

// Patterns a whole curve as one run, so dashes bend round vertices and gaps carry over them. The
// cleaned points and their running lengths go into members that are reused between calls, so one
// dasher cannot serve two threads at once, const or not.
void TsgDasher::ApplyToPolyline(std::span<const TFPoint> input, bool closed,
                                TsgDashPieces& out) const {
  if (input.empty()) return;
  Sink sink(out);
  points_.clear();
  cumulative_.clear();
  // Zero-length segments are dropped (measured from the last point kept, so
  // a run of tiny steps still adds up); a closed curve ends at its start.
  points_.push_back(input.front());
  cumulative_.push_back(0.0);
  double total = 0.0;
  double longest = 0.0;
  auto append = [&](const TFPoint& p) {
    // Two steps of 2e-5 in one direction show the effect: the first is dropped, the second is 4e-5
    // from the last kept point and stays.
    const double len = SegmentLength(points_.back(), p);
    if (len == 0.0) return;
    total += len;
    longest = std::max(longest, len);
    points_.push_back(p);
    cumulative_.push_back(total);
  };
  for (std::size_t i = 1; i < input.size(); ++i) append(input[i]);
  if (closed && !Coincide(input.front(), input.back())) append(input.front());
  // The curve has collapsed to a point or its length is unusable; it still leaves a dot.
  if (points_.size() < 2 || !(total > 0.0) || !std::isfinite(total)) {
    sink.Dot(input.front(), 0.0);
    return;
  }
  const TsgPatternRun run = PatternRun(total, closed);
  // One segment longer than the limit's worth of patterns is enough to draw the whole curve
  // continuous, matching the test in ApplyToSegment.
  if (ContinuousRun(run.Count, run.Length) || longest > limit_ * scale_ * pattern_length_) {
    if (dot_pattern_ && run.Count == 0.0 && total < pattern_length_ * scale_)
      EmitDotsAtEnds(points_.front(), points_.back(), total, out);
    else
      EmitContinuous(points_, cumulative_, out);
    return;
  }

  const double n = run.Count;
  const double c = run.Offset;
  const double sigma = run.Stretch;
  const double full = run.Length;
  const std::size_t last_seg = points_.size() - 2;
  // u: the pattern is centred (or fitted), so its first entry and its last
  // repetition start with the offset.
  const bool u = !polyline_mode_ || fit_mode_;
  // Set while the next dash or gap must use the offset: at the first entry and again at the last
  // repetition.
  bool o = u;
  double r = 0.0;
  std::size_t k = 0;
  // Length of segment k in pattern units. The position e is counted from the start of that
  // segment, and t sums the segments already passed.
  double g = (cumulative_[1] - cumulative_[0]) / sigma;
  double e = 0.0;
  double t = 0.0;
  auto at = [&](double pos) { return Lerp(points_[k], points_[k + 1], pos / g); };
  auto position = [&](double pos) { return cumulative_[k] + pos * sigma; };
  std::size_t j = 0;
  const double max_steps =
      (n + 2.0) * static_cast<double>(entries_.size()) + static_cast<double>(points_.size()) + 16.0;
  for (double step = 0; step < max_steps; step += 1.0) {
    const Entry& en = entries_[j];
    if (en.Geometry) {
      const TFPoint& a = points_[k];
      const TFPoint& b = points_[k + 1];
      EmitGeometry(en, at(e), b.x - a.x, b.y - a.y, out);
    } else if (en.Length != 0.0) {
      const bool dash = en.Length > 0.0;
      if (dash) {
        sink.Begin();
        sink.Add(at(e), position(e));
        // The offset replaces the length of a dash but is added to that of a gap, as in
        // ApplyToSegment.
        e += o ? c : en.Length;
      } else {
        e += -en.Length + (o ? c : 0.0);
      }
      // Across the vertices the dash or gap reaches; outside polyline mode
      // the last repetition runs to the very end.
      while (e >= g || (!polyline_mode_ && r == n)) {
        if (dash) sink.Add(points_[k + 1], cumulative_[k + 1]);
        t += g;
        // Leaving at the last segment also keeps k + 1 inside the point list.
        if (t >= full || k == last_seg) {
          if (dash) sink.End();
          return;
        }
        // The rest carries over: a position of 1.3 on a segment of length 1.0 becomes 0.3 on the
        // next.
        e -= g;
        ++k;
        g = (cumulative_[k + 1] - cumulative_[k]) / sigma;
      }
      if (dash) {
        sink.Add(at(e), position(e));
        sink.End();
      }
      // Only the first dash or gap uses the offset; the wrap below turns it on again when the last
      // repetition begins.
      if (u && r < n) o = false;
    } else {
      // A dot in the last repetition is moved to the end point and finishes the curve.
      if (u && r == n) {
        sink.Dot(points_.back(), total);
        return;
      }
      sink.Dot(at(e), position(e));
      if (t >= full) return;
    }
    if (++j == entries_.size()) {
      j = 0;
      r += 1.0;
      if (u && r == n) o = true;
    }
  }
}

// Starts the pattern afresh on each segment. A zero-length segment is skipped unless it is the
// first, which still leaves a mark.
void TsgDasher::ApplyToSegments(std::span<const TFPoint> points, bool closed,
                                TsgDashPieces& out) const {
  const std::size_t count = points.size();
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (i == 0 || !Coincide(points[i], points[i + 1]))
      ApplyToSegment(points[i], points[i + 1], out);
  if (closed && count >= 2 && !Coincide(points[count - 1], points[0]))
    ApplyToSegment(points[count - 1], points[0], out);
}

// The run list says how many points belong to each vertex: 1 is a straight segment to the next
// point, more is a curve patterned as a whole. Runs 1, 5, 1 draw points 0 to 1, then 1 through 5,
// then 6 to 7; nothing joins 5 to 6. In polyline mode the runs are ignored.
void TsgDasher::ApplyToGroups(std::span<const TFPoint> points, std::span<const std::int32_t> runs,
                              bool closed, TsgDashPieces& out) const {
  const std::size_t count = points.size();
  if (count == 0) return;
  if (polyline_mode_) {
    // One run along the whole polyline, from its first point.
    group_points_.clear();
    for (const TFPoint& p : points)
      if (group_points_.empty() || !(group_points_.back() == p)) group_points_.push_back(p);
    if (closed && !(group_points_.back() == group_points_.front()))
      group_points_.push_back(group_points_.front());
    // The closing point is already in the list, so the flag only selects the closed fitting;
    // without fit mode the curve is patterned as open. The input has its own buffer because
    // ApplyToPolyline clears points_ before reading it.
    ApplyToPolyline(group_points_, closed && fit_mode_, out);
    return;
  }
  std::size_t i = 0;
  for (const std::int32_t v : runs) {
    if (i + 1 >= count) break;
    if (v == 1) {
      // Coinciding vertices draw nothing, except a polyline that starts on
      // one, which shows it.
      if (i == 0 || !(points[i] == points[i + 1])) ApplyToSegment(points[i], points[i + 1], out);
      i += 1;
    } else if (v > 1) {
      // A count reaching past the last point is cut to the points left.
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(v), count - i);
      ApplyToPolyline(points.subspan(i, n), false, out);
      i += n;
    }
  }
  if (closed && count >= 2 && !(points[count - 1] == points[0]))
    ApplyToSegment(points[count - 1], points[0], out);
}

// --- wide polylines ----------------------------------------------------------

void CollectWideRuns(const TsgDXFPolyline& poly, std::size_t pointCount,
                     std::vector<TsgWideRun>& runs) {
  runs.clear();
  const TsgIntegerList& counts = poly.Runs();
  const int vertices = std::min(poly.Count(), counts.Count());
  const double global = poly.GlobalWidth();
  const bool closed = poly.IsClosed();
  std::size_t index = 0;
  for (int i = 0; i < vertices; ++i) {
    const int run = counts[i];
    const TsgDXFVertex* v = poly.Vertex(i);
    // These vertices own no points, so the index stays where it is.
    if (run <= 0 || !v || v->IsFaceRecord()) continue;
    TsgWideRun r;
    r.First = index;
    // Moves on before any later skip, so a run left out still uses up its points. Counts 1, 4, 1
    // start at 0, 1 and 5.
    index += static_cast<std::size_t>(run);
    if (r.First >= pointCount) break;
    // A non-zero global width replaces both widths of each vertex.
    const double w0 = global != 0 ? global : v->StartWidth();
    const double w1 = global != 0 ? global : v->EndWidth();
    r.H0 = std::isfinite(w0) ? std::fabs(w0) / 2 : 0.0;
    r.H1 = std::isfinite(w1) ? std::fabs(w1) / 2 : 0.0;
    if (run > 1) {
      r.Count = std::min(static_cast<std::size_t>(run), pointCount - r.First);
      if (r.Count < 2) continue;
    } else {
      r.Next = r.First + 1;
      if (r.Next >= pointCount) {
        // The last vertex of an open polyline starts no segment; on a closed one it leads back to
        // point 0.
        if (!closed) continue;
        r.Next = 0;
      }
    }
    runs.push_back(r);
  }
}

namespace {

// Centre of the circle through three points in x and y; false when they lie
// on a line.
bool Circumcentre(const TFPoint& a, const TFPoint& b, const TFPoint& c, TFPoint& centre) {
  const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  const double scale =
      std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + std::fabs(c.x - a.x) + std::fabs(c.y - a.y);
  // The tolerance grows with the square of the triangle's size, so the result does not depend on
  // the drawing's units. The negated test also rejects NaN.
  if (!(std::fabs(d) > 1e-12 * scale * scale)) return false;
  const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
  // For (0,0), (1,1) and (2,0) the divisor is -4 and the centre comes out at (1,0).
  centre = TFPoint{(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                   (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d, a.z};
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

// Unit vector at right angles to a -> b in x and y; zero when they coincide.
TFPoint Perpendicular(const TFPoint& a, const TFPoint& b) {
  // The vector points to the left of the direction of travel: a to b along +x gives (0,1).
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0)) return TFPoint{0, 0, 0};
  return TFPoint{-dy / len, dx / len, 0};
}

TFPoint Offset(const TFPoint& p, const TFPoint& dir, double h) {
  return TFPoint{p.x + dir.x * h, p.y + dir.y * h, p.z};
}

}  // namespace

// Dashes each run separately, then turns its pieces into quadrilaterals of four points each in
// Quads and plain strokes in Lines. Runs must index into the given points, as CollectWideRuns
// ensures for the same point count. False means a run gave too many points, and the caller then
// draws the polyline undashed.
bool DashWidePolyline(std::span<const TFPoint> points, std::span<const TsgWideRun> runs,
                      const TsgDasher& dasher, TsgDashPieces& scratch, TsgWideDashes& out) {
  out.Clear();
  const bool track = scratch.TrackPositions;
  // Positions are needed to find the width along a run; the guard gives the caller's setting back
  // on both returns.
  scratch.TrackPositions = true;
  struct RestoreTracking {
    TsgDashPieces& p;
    bool v;
    ~RestoreTracking() { p.TrackPositions = v; }
  } restore{scratch, track};

  const auto limit = static_cast<std::size_t>(dasher.Limit());
  for (const TsgWideRun& run : runs) {
    scratch.Clear();
    double length = 0.0;
    bool hasCentre = false;
    TFPoint centre{};
    TFPoint straight{};
    if (run.Arc()) {
      const std::span<const TFPoint> arc = points.subspan(run.First, run.Count);
      for (std::size_t i = 1; i < arc.size(); ++i) length += Length3(arc[i - 1], arc[i]);
      dasher.ApplyToPolyline(arc, false, scratch);
      // First, middle and last point fix the circle. An arc whose ends coincide yields no centre
      // and uses chord directions instead.
      if (arc.size() >= 3)
        hasCentre = Circumcentre(arc.front(), arc[arc.size() / 2], arc.back(), centre);
    } else {
      const TFPoint& a = points[run.First];
      const TFPoint& b = points[run.Next];
      length = Length3(a, b);
      dasher.ApplyToSegment(a, b, scratch);
      straight = Perpendicular(a, b);
    }
    if (scratch.Points.size() > limit) {
      // Drops the runs already done, so no half-dashed result is left behind.
      out.Clear();
      return false;
    }
    double h0 = run.H0, h1 = run.H1;
    if (hasCentre) {
      // The outline never crosses the arc's centre.
      const double radius = Distance2D(centre, points[run.First]);
      if (radius > 1e-9) {
        // A half width of 5 on an arc of radius 3 is cut to 3, so the inner edge stops at the
        // centre.
        h0 = std::min(h0, radius);
        h1 = std::min(h1, radius);
      }
    }
    const bool thin = h0 == 0.0 && h1 == 0.0;
    auto halfWidth = [&](double s) {
      if (!(length > 0.0) || !std::isfinite(s)) return h0;
      // The width changes evenly along the run: from 1 to 3 over length 10, position 2.5 gives
      // 1.5. The clamp absorbs small differences between this length and the dasher's own measure.
      return h0 + (h1 - h0) * std::clamp(s / length, 0.0, 1.0);
    };
    // On an arc the offset follows the radius, so neighbouring quadrilaterals share their edge at
    // a common vertex and leave no wedge between them.
    auto direction = [&](const TFPoint& p, const TFPoint& a, const TFPoint& b) {
      if (!run.Arc()) return straight;
      if (hasCentre) {
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > 0.0) return TFPoint{dx / len, dy / len, 0};
      }
      return Perpendicular(a, b);
    };

    std::size_t at = 0;
    for (const std::int32_t count : scratch.Counts) {
      const auto n = static_cast<std::size_t>(count);
      const std::span<const TFPoint> piece(scratch.Points.data() + at, n);
      const std::span<const double> pos(scratch.Positions.data() + at, n);
      at += n;
      // Testing the first position is enough, because a piece of geometry has NaN at all its
      // points.
      if (thin || std::isnan(pos[0])) {
        // Thin runs, text and shapes are stroked as they are.
        out.Lines.Points.insert(out.Lines.Points.end(), piece.begin(), piece.end());
        out.Lines.Counts.push_back(count);
        continue;
      }
      if (n == 2 && piece[0] == piece[1]) {
        // A dot on a wide line: a bar across it.
        const TFPoint d = direction(piece[0], piece[0], piece[0]);
        const double h = halfWidth(pos[0]);
        out.Lines.Points.push_back(Offset(piece[0], d, h));
        out.Lines.Points.push_back(Offset(piece[0], d, -h));
        out.Lines.Counts.push_back(2);
        continue;
      }
      // A dash of n points gives up to n - 1 quadrilaterals, one per step.
      for (std::size_t i = 0; i + 1 < n; ++i) {
        const TFPoint& a = piece[i];
        const TFPoint& b = piece[i + 1];
        if (a == b) continue;
        const TFPoint da = direction(a, a, b), db = direction(b, a, b);
        const double ha = halfWidth(pos[i]), hb = halfWidth(pos[i + 1]);
        // The corners go along one side and back along the other; any other order would make the
        // outline cross itself.
        out.Quads.push_back(Offset(a, da, ha));
        out.Quads.push_back(Offset(b, db, hb));
        out.Quads.push_back(Offset(b, db, -hb));
        out.Quads.push_back(Offset(a, da, -ha));
      }
    }
  }
  return true;
}

}  // namespace plotwright
