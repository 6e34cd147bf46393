#include "render/draw_linetype.h"

#include <cmath>

#include "kernel/geometry.h"
#include "model/line_patterns.h"

namespace plotwright {

namespace {

constexpr double kRelTolerance = 1e-15;
constexpr double kLimit = TsgLines::kMaxRepetitions;

// q rounded down, a q within a relative 1e-15 below an integer counting as
// that integer.
double WholeRepetitions(double q) {
  if (!std::isfinite(q) || q <= 0.0) return 0.0;
  double n = std::nearbyint(q);
  if (n > q && n - q > q * kRelTolerance) n -= 1.0;
  return n;
}

bool Coincide(const TFPoint& a, const TFPoint& b) { return SameFPoints(a, b, 1e-9); }

TFPoint Lerp(const TFPoint& a, const TFPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

double SegmentLength(const TFPoint& a, const TFPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double sq = dx * dx + dy * dy + dz * dz;
  return sq <= 1e-9 ? 0.0 : std::sqrt(sq);
}

}  // namespace

void TsgDasher::Reset(const TsgLines& pattern, double scale, bool polylineMode) {
  dashes_.clear();
  pattern_length_ = 0.0;
  for (const TsgLinesEntry& entry : pattern.Entries()) {
    // Text and shape geometry rides on the dashes; only dashes, gaps and
    // dots take up length.
    if ((entry.Kind & 3) != kLinesEntryDash) continue;
    const double h = std::isfinite(entry.Length) ? entry.Length : 0.0;
    dashes_.push_back(h);
    pattern_length_ += std::fabs(h);
  }
  if (!std::isfinite(pattern_length_)) pattern_length_ = 0.0;
  first_ = dashes_.empty() ? 0.0 : std::fabs(dashes_.front());
  scale = std::fabs(scale);
  scale_ = (!std::isfinite(scale) || scale < 1e-12) ? 1.0 : scale;
  polyline_mode_ = polylineMode;
  dot_pattern_ = dashes_.size() >= 2 && dashes_[0] == 0.0 && dashes_[1] < 0.0;
  if (pattern_length_ <= 0.0) dashes_.clear();
}

TsgDasher::Run TsgDasher::PatternRun(double length, bool closed) const {
  Run r;
  r.stretch = scale_;
  if (pattern_length_ <= 0.0) return r;
  const double q = length / (pattern_length_ * scale_);
  r.n = WholeRepetitions(q);
  if (closed && r.n >= 1.0) {
    r.stretch = length / (r.n * pattern_length_);
    r.length = r.n * pattern_length_;
  } else {
    r.length = length / scale_;
  }
  r.offset = polyline_mode_ ? first_ : (r.length - r.n * pattern_length_ + first_) / 2.0;
  return r;
}

void TsgDasher::Walk(const Run& run, std::vector<double>& marks) const {
  marks.clear();
  const double d = run.length;
  if (dashes_.empty() || !(d > 0.0)) return;
  const double tol = d * kRelTolerance;
  double e = 0.0;
  double rep = 0.0;
  bool at_start = true;
  std::size_t k = 0;
  // Every repetition either advances or ends the walk; the bound only guards
  // against a pattern that somehow does neither.
  const double max_steps = (run.n + 2.0) * static_cast<double>(dashes_.size()) + 16.0;
  for (double step = 0; step < max_steps; step += 1.0) {
    const double h = dashes_[k];
    const bool last = rep >= run.n;
    if (h > 0.0) {
      const double a = e;
      double b = at_start ? run.offset : e + h;
      if (last && !polyline_mode_) b = d;
      if (b > d) b = d;
      if (b < a) b = a;
      marks.push_back(a);
      marks.push_back(b);
      e = b;
    } else if (h < 0.0) {
      e += -h + (at_start ? run.offset : 0.0);
    } else {
      const double pos = (last && !polyline_mode_) ? d : std::fmin(e, d);
      marks.push_back(pos);
      marks.push_back(pos);
      if (last && !polyline_mode_) e = d;
    }
    at_start = false;
    if (e >= d - tol) break;
    if (++k == dashes_.size()) {
      k = 0;
      rep += 1.0;
    }
  }
}

void TsgDasher::EmitContinuous(std::span<const TFPoint> points, TsgDashPieces& out) const {
  if (points.empty()) return;
  out.Points.insert(out.Points.end(), points.begin(), points.end());
  out.Counts.push_back(static_cast<std::int32_t>(points.size()));
}

void TsgDasher::EmitIntervals(std::span<const TFPoint> points, std::span<const double> cumulative,
                              double stretch, const std::vector<double>& marks,
                              TsgDashPieces& out) const {
  // Marks never decrease, so one moving segment index serves all of them.
  std::size_t seg = 0;
  const std::size_t last_seg = points.size() - 2;
  auto point_at = [&](double pos) {
    while (seg < last_seg && cumulative[seg + 1] < pos) ++seg;
    const double len = cumulative[seg + 1] - cumulative[seg];
    const double t = len > 0.0 ? (pos - cumulative[seg]) / len : 0.0;
    return Lerp(points[seg], points[seg + 1], std::fmin(std::fmax(t, 0.0), 1.0));
  };
  for (std::size_t m = 0; m + 1 < marks.size(); m += 2) {
    const double a = marks[m] * stretch;
    const double b = marks[m + 1] * stretch;
    const std::size_t start = out.Points.size();
    out.Points.push_back(point_at(a));
    // The vertices the piece runs around.
    while (seg < last_seg && cumulative[seg + 1] < b) {
      out.Points.push_back(points[seg + 1]);
      ++seg;
    }
    out.Points.push_back(point_at(b));
    out.Counts.push_back(static_cast<std::int32_t>(out.Points.size() - start));
  }
}

void TsgDasher::ApplyToSegment(const TFPoint& p1, const TFPoint& p2, TsgDashPieces& out) const {
  const double d = SegmentLength(p1, p2) / scale_;
  double n = 0.0;
  bool continuous = true;
  if (pattern_length_ > 0.0 && kLimit * pattern_length_ > d) {
    n = WholeRepetitions(d / pattern_length_);
    continuous = d == 0.0 || n == 0.0;
  }
  if (continuous) {
    if (dot_pattern_ && n == 0.0) {
      out.Points.push_back(p1);
      out.Points.push_back(p1);
      out.Points.push_back(p2);
      out.Points.push_back(p2);
      out.Counts.push_back(2);
      out.Counts.push_back(2);
    } else {
      out.Points.push_back(p1);
      out.Points.push_back(p2);
      out.Counts.push_back(2);
    }
    return;
  }
  Run run;
  run.n = n;
  run.stretch = scale_;
  run.length = d;
  run.offset = polyline_mode_ ? first_ : (d - n * pattern_length_ + first_) / 2.0;
  Walk(run, marks_);
  for (std::size_t m = 0; m + 1 < marks_.size(); m += 2) {
    out.Points.push_back(Lerp(p1, p2, marks_[m] / d));
    out.Points.push_back(Lerp(p1, p2, marks_[m + 1] / d));
    out.Counts.push_back(2);
  }
}

void TsgDasher::ApplyToPolyline(std::span<const TFPoint> input, bool closed,
                                TsgDashPieces& out) const {
  if (input.empty()) return;
  points_.clear();
  cumulative_.clear();
  // Zero-length segments are dropped; a closed curve ends at its start.
  points_.push_back(input.front());
  cumulative_.push_back(0.0);
  double total = 0.0;
  double longest = 0.0;
  auto append = [&](const TFPoint& p) {
    const double len = SegmentLength(points_.back(), p);
    if (len == 0.0) return;
    total += len;
    longest = std::fmax(longest, len);
    points_.push_back(p);
    cumulative_.push_back(total);
  };
  for (std::size_t i = 1; i < input.size(); ++i) append(input[i]);
  if (closed && !Coincide(input.front(), input.back())) append(input.front());
  if (points_.size() < 2 || !(total > 0.0)) {
    out.Points.push_back(input.front());
    out.Points.push_back(input.front());
    out.Counts.push_back(2);
    return;
  }
  const Run run = PatternRun(total, closed);
  const bool continuous = run.length == 0.0 || run.n == 0.0 || pattern_length_ <= 0.0 ||
                          run.n > kLimit || dashes_.empty() ||
                          longest > kLimit * scale_ * pattern_length_;
  if (continuous) {
    if (dot_pattern_ && run.n == 0.0) {
      out.Points.push_back(points_.front());
      out.Points.push_back(points_.front());
      out.Points.push_back(points_.back());
      out.Points.push_back(points_.back());
      out.Counts.push_back(2);
      out.Counts.push_back(2);
    } else {
      EmitContinuous(points_, out);
    }
    return;
  }
  Walk(run, marks_);
  EmitIntervals(points_, cumulative_, run.stretch, marks_, out);
}

void TsgDasher::ApplyToGroups(std::span<const TFPoint> points, std::span<const std::int32_t> runs,
                              bool closed, TsgDashPieces& out) const {
  const std::size_t count = points.size();
  if (count == 0) return;
  std::size_t i = 0;
  for (const std::int32_t v : runs) {
    if (i + 1 >= count) break;
    if (v == 1) {
      if (!(points[i] == points[i + 1])) ApplyToSegment(points[i], points[i + 1], out);
      i += 1;
    } else if (v > 1) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(v), count - i);
      ApplyToPolyline(points.subspan(i, n), false, out);
      i += n;
    }
  }
  if (closed && count >= 2 && !(points[count - 1] == points[0]))
    ApplyToSegment(points[count - 1], points[0], out);
}

}  // namespace plotwright
