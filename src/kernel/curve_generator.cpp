/*
 * Samples arcs, ellipses, splines and Bezier curves into points and hands each to the sink chosen
 * beforehand: a list of points, a list of plain coordinates or a callback. The curve methods hold
 * lock_ while they run, because they share the sink and the spline work buffers. Without a sink
 * they return early, except that BulgeArc still computes its arc record. Most curves take a fixed
 * number of parts per arc or knot span, while the quadratic Bezier splits until its pieces are
 * flat. Part counts and flatness are set without the lock, so set them before starting a curve.
 */
#include "kernel/curve_generator.h"

#include <algorithm>
#include <cmath>

#include "kernel/geometry.h"

namespace plotwright {

namespace {

constexpr double kTwoPi = static_cast<double>(2 * fPi);

template <typename P>
TFPoint As3D(const P& p) {
  // Decided at compile time, because the 2D point type has no z to read.
  if constexpr (std::is_same_v<P, TFPoint>) {
    return p;
  } else {
    return {p.x, p.y, 0.0};
  }
}

double Angle0To2Pi(double dy, double dx) {
  double a = std::atan2(dy, dx);
  if (a < 0) a += kTwoPi;
  return a;
}

// Samples a NURBS pass takes: n+1 per knot span with a usable step.
std::size_t PlannedSamples(const std::vector<double>& k, int n) {
  // The step test must stay the same as in the sampling loop of NURBSImpl, or the reserve no
  // longer fits the output. Knots {0,0,0,1,1,1} with n = 8 have one usable span, so 9 samples.
  std::size_t spans = 0;
  for (std::size_t i = 0; i + 1 < k.size(); ++i) {
    const double step = (k[i + 1] - k[i]) / n;
    if (step != 0.0 && std::isfinite(step)) ++spans;
  }
  return spans * static_cast<std::size_t>(n + 1);
}

// Knot vectors with a decreasing step are malformed; the span search on them
// falls back to a linear scan, which is only affordable for short vectors.
constexpr std::size_t kMaxUnorderedKnots = 1024;

}  // namespace

// Fills the chord and distance limits, which are derived values, before the first curve can need
// them.
TsgGeneratorShapeEdge::TsgGeneratorShapeEdge() { SetFlatnessLevel(0); }

void TsgGeneratorShapeEdge::SetPointSink(TFPointList* list) {
  std::lock_guard guard(lock_);
  // The list is borrowed and must outlive its use as the sink. sink_ is untyped and Emit casts it
  // according to sinkKind_, so the two have to change together; a null list switches output off.
  sink_ = list;
  sinkKind_ = list ? skPointList : skNone;
}

void TsgGeneratorShapeEdge::SetPointSink(TF2DPointList* list) {
  std::lock_guard guard(lock_);
  sink_ = list;
  sinkKind_ = list ? sk2DPointList : skNone;
}

void TsgGeneratorShapeEdge::SetPointSink(TsgDoubleList* list) {
  std::lock_guard guard(lock_);
  sink_ = list;
  sinkKind_ = list ? skDoubleList : skNone;
}

void TsgGeneratorShapeEdge::SetCallbackSink(void* userObject, PointCallback pointCallback,
                                            CreatorCallback creatorCallback) {
  std::lock_guard guard(lock_);
  sink_ = userObject;
  pointCallback_ = pointCallback;
  creatorCallback_ = creatorCallback;
  // A null userObject switches output off even when callbacks are given.
  sinkKind_ = userObject ? skCallbacks : skNone;
}

void TsgGeneratorShapeEdge::SetArcParts(int parts) {
  // As unsigned, a negative number is huge, so -1 gives 255 just as 300 does, while 0 to 2 give 3.
  if (static_cast<unsigned>(parts) >= 256u)
    arcParts_ = 255;
  else
    arcParts_ = parts < 3 ? 3 : parts;
}

void TsgGeneratorShapeEdge::SetSplineParts(int parts) {
  if (static_cast<unsigned>(parts) >= 256u)
    splineParts_ = 255;
  else
    splineParts_ = parts < 3 ? 3 : parts;
}

void TsgGeneratorShapeEdge::SetFlatnessLevel(int level) {
  // A negative level ends up at 6 through the same unsigned comparison.
  flatnessLevel_ = static_cast<unsigned>(level) > 6u ? 6 : level;
  const double f = kFlatnessTable[flatnessLevel_];
  // Both limits shrink as f grows, so curves are split more finely. With f = 2 the chord limit is
  // 2 and the limit on the squared distance is 0.125.
  chordLimit_ = 4.0 / f;
  distanceLimit_ = 0.5 / (f * f);
  maxDepth_ = kMaxDepth;
}

bool TsgGeneratorShapeEdge::HasSink() const {
  switch (sinkKind_) {
    case skNone:
      return false;
    case skCallbacks:
      return creatorCallback_ != nullptr || pointCallback_ != nullptr;
    default:
      return sink_ != nullptr;
  }
}

void TsgGeneratorShapeEdge::Emit(double x, double y, double z) {
  switch (sinkKind_) {
    case skNone:
      return;
    case skCallbacks:
      // The creator callback wins when both are set. Its results are added to sink_ as a
      // TsgPointerList, so userObject must be one in that case; for the point callback it is just
      // passed through.
      if (creatorCallback_) {
        void* created = creatorCallback_(*this, x, y, z);
        static_cast<TsgPointerList*>(sink_)->Add(created);
      } else if (pointCallback_) {
        pointCallback_(sink_, TFPoint{x, y, z});
      }
      return;
    case skPointList:
      static_cast<TFPointList*>(sink_)->Add(TFPoint{x, y, z});
      return;
    case sk2DPointList:
      static_cast<TF2DPointList*>(sink_)->Add(TF2DPoint{x, y});
      return;
    case skDoubleList: {
      auto* list = static_cast<TsgDoubleList*>(sink_);
      list->Add(x);
      list->Add(y);
      list->Add(z);
      return;
    }
  }
}

void TsgGeneratorShapeEdge::ReserveSink(std::size_t points) {
  // Beyond this the list grows as points arrive; a hostile knot count must not
  // reserve memory it will never fill.
  constexpr std::size_t kMaxReserve = std::size_t{1} << 24;
  // The cap is 16,777,216 points, so three coordinates for each still fit an int below.
  const int count = static_cast<int>(std::min(points, kMaxReserve));
  switch (sinkKind_) {
    case skPointList:
      static_cast<TFPointList*>(sink_)->EnsureRoom(count);
      break;
    case sk2DPointList:
      static_cast<TF2DPointList*>(sink_)->EnsureRoom(count);
      break;
    case skDoubleList:
      static_cast<TsgDoubleList*>(sink_)->EnsureRoom(count * 3);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Arcs

TsgArcRecord TsgGeneratorShapeEdge::BulgeArc(const TFPoint& p1, const TFPoint& p2, double bulge) {
  std::lock_guard guard(lock_);
  TsgArcRecord arc;
  const double mx = (p1.x + p2.x) / 2, my = (p1.y + p2.y) / 2;
  if (bulge == 0.0 || !std::isfinite(bulge)) {
    // No arc: a straight segment.
    arc.Center = {mx, my, p1.z};
    if (HasSink()) {
      Emit(p1);
      Emit(p2);
    }
    return arc;
  }
  // h runs from the chord's middle to p1, and s scales its perpendicular to reach the centre. For
  // p1 = (1,0), p2 = (-1,0) and bulge 0.4142, the tangent of a quarter of 90 degrees, s is 1: the
  // centre is (0,-1), the top of the arc (0,0.4142), the radius 1.4142, and the angles are 45 and
  // 135 degrees.
  const double hx = p1.x - mx, hy = p1.y - my;
  const double s = (1 - bulge * bulge) / (2 * bulge);
  const double cx = mx + hy * s, cy = my - hx * s;
  const double midx = mx - bulge * hy, midy = my + bulge * hx;
  const double r = std::hypot(midx - cx, midy - cy);
  double a1 = Angle0To2Pi(p1.y - cy, p1.x - cx);
  double a2 = Angle0To2Pi(p2.y - cy, p2.x - cx);
  // A positive bulge must run to a larger angle and a negative one to a smaller. From 315 to 45
  // degrees with a positive bulge, a1 becomes -45, so the arc covers 90 degrees and not 270. The
  // record's angles can be negative for this reason.
  if (bulge > 0 && a1 > a2) a1 -= kTwoPi;
  if (bulge < 0 && a1 < a2) a2 -= kTwoPi;
  arc.Center = {cx, cy, p1.z};
  arc.Radius = r;
  // Sorted, so the record does not tell which way the arc ran.
  arc.Angle1 = Degrees(std::min(a1, a2));
  arc.Angle2 = Degrees(std::max(a1, a2));
  if (!HasSink()) return arc;
  const int n = arcParts_;
  // The end points are passed on as given and not recomputed, so adjoining segments meet without a
  // rounding gap. Between them lie n - 1 points, with z changing evenly from p1 to p2.
  Emit(p1);
  const double da = (a1 - a2) / n;
  const double dz = (p2.z - p1.z) / n;
  for (int k = 1; k < n; ++k) {
    const double a = a1 - k * da;
    Emit(cx + r * std::cos(a), cy + r * std::sin(a), p1.z + k * dz);
  }
  Emit(p2);
  return arc;
}

void TsgGeneratorShapeEdge::EllipticArc(const TFPoint& center, const TFPoint& majorAxis,
                                        double startParam, double endParam, double ratio) {
  std::lock_guard guard(lock_);
  if (!HasSink()) return;
  const double a = VectorLength(majorAxis.x, majorAxis.y);
  const double b = a * ratio;
  // A major axis without length keeps this direction; both half axes are then 0 and the samples
  // all fall on the centre.
  double cosT = 0.0, sinT = 1.0;
  if (a != 0.0) {
    cosT = majorAxis.x / a;
    sinT = majorAxis.y / a;
  }
  double start = startParam, end = endParam;
  // Makes the sweep run upward through 0. From 350 to 10, start becomes -10 and the sweep is 20.
  // From 90 to 30, start stays, end becomes 390 and the sweep is 300.
  if (start > end) start -= 360.0 * std::nearbyint(start / 360.0);
  if (end < start) end += 360.0;
  start = Radians(start);
  end = Radians(end);
  const int n = arcParts_;
  const double step = (end - start) / n;
  for (int k = 0; k <= n; ++k) {
    const double t = start + k * step;
    // t is the ellipse parameter, not the angle seen from the centre; the two differ between the
    // axes unless the ratio is 1.
    const double lx = a * std::cos(t), ly = b * std::sin(t);
    Emit(center.x + cosT * lx - sinT * ly, center.y + sinT * lx + cosT * ly, center.z);
  }
}

// ---------------------------------------------------------------------------
// Splines

template <typename P, typename K>
void TsgGeneratorShapeEdge::NURBSImpl(std::span<const P> ctrl, std::span<const K> knotsIn,
                                      int degree, std::span<const K> weightsIn) {
  std::lock_guard guard(lock_);
  if (!HasSink()) return;
  // Degree 3 gives no output here; CubicBSpline is the method that samples cubics from knots.
  if (degree < 1 || degree == 3 || degree >= 10) return;
  const std::size_t m = knotsIn.size();
  if (m < 2) return;
  const int p = degree;
  const std::size_t nc = ctrl.size();
  // A weight list shorter than the control points is ignored as a whole, and the curve is taken as
  // unweighted.
  const bool rational = !weightsIn.empty() && weightsIn.size() >= nc;

  // A member buffer, so repeated curves reuse its memory. Float knots are widened to double here.
  std::vector<double>& k = knotWork_;
  k.assign(knotsIn.begin(), knotsIn.end());
  // The span search halves ordered knot vectors; NaN knots make the order
  // meaningless, so they take the linear path.
  const bool ordered = std::none_of(k.begin(), k.end(), [](double v) { return std::isnan(v); }) &&
                       std::is_sorted(k.begin(), k.end());
  if (!ordered && m > kMaxUnorderedKnots) return;

  // basis (p+1), left (p+1), right (p+1)
  basisWork_.assign(static_cast<std::size_t>(3 * (p + 1)), 0.0);
  double* N = basisWork_.data();
  double* left = N + (p + 1);
  double* right = left + (p + 1);

  // Largest j with k[j] < k[j+1] and k[j] <= t <= k[j+1].
  auto findSpan = [&](double t) -> std::ptrdiff_t {
    // For knots {0,0,0,1,1,1}, t = 0 finds index 3 as the first larger knot and returns span 2. t
    // = 1 has no larger knot, so the first knot equal to it, again index 3, leads to span 2 as
    // well.
    if (ordered) {
      auto u = std::upper_bound(k.begin(), k.end(), t) - k.begin();  // first knot > t
      if (u > 0 && static_cast<std::size_t>(u) < m) return u - 1;
      if (u == 0) return -1;
      // t at or past the last knot: the last non-empty span ending at t.
      if (k[m - 1] != t) return -1;
      auto first = std::lower_bound(k.begin(), k.end(), t) - k.begin();
      return first > 0 ? first - 1 : -1;
    }
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(m) - 2; j >= 0; --j) {
      if (k[j] < k[j + 1] && k[j] <= t && t <= k[j + 1]) return j;
    }
    return -1;
  };

  // Evaluates the curve at t; false when it needs data beyond the lists.
  auto evaluate = [&](double t, TFPoint& out) -> bool {
    std::ptrdiff_t j = findSpan(t);
    // Also turns "not found" (-1) into p, so the control point index j - p cannot go below 0.
    if (j < p) j = p;
    if (static_cast<std::size_t>(j) >= nc) return false;
    if (static_cast<std::size_t>(j + p) >= m) return false;
    // Builds the p + 1 nonzero basis values in place, one degree at a time; `saved` carries the
    // share that belongs to the next entry. For degree 2 over {0,0,0,1,1,1} at t = 0.5 the values
    // go 1, then 0.5 0.5, then 0.25 0.5 0.25.
    N[0] = 1.0;
    for (int r = 1; r <= p; ++r) {
      left[r] = t - k[static_cast<std::size_t>(j + 1 - r)];
      right[r] = k[static_cast<std::size_t>(j + r)] - t;
      double saved = 0.0;
      for (int s = 0; s < r; ++s) {
        const double den = right[s + 1] + left[r - s];
        // Repeated knots can make the denominator 0; that term then counts as 0.
        const double temp = den != 0.0 ? N[s] / den : 0.0;
        N[s] = saved + right[s + 1] * temp;
        saved = left[r - s] * temp;
      }
      N[r] = saved;
    }
    double x = 0, y = 0, z = 0, wsum = 0;
    for (int s = 0; s <= p; ++s) {
      const std::size_t idx = static_cast<std::size_t>(j - p + s);
      const TFPoint cp = As3D(ctrl[idx]);
      double nw = N[s];
      if (rational) {
        nw *= static_cast<double>(weightsIn[idx]);
        wsum += nw;
      }
      x += nw * cp.x;
      y += nw * cp.y;
      z += nw * cp.z;
    }
    // Weights that cancel out leave the sum undivided, which avoids dividing by almost zero.
    if (rational && !IsZeroValue(wsum)) {
      x /= wsum;
      y /= wsum;
      z /= wsum;
    }
    out = {x, y, z};
    return true;
  };

  const int n = splineParts_;
  // Only spans that reach existing control points produce output.
  ReserveSink(std::min(PlannedSamples(k, n),
                       (nc + static_cast<std::size_t>(p)) * static_cast<std::size_t>(n + 1)));
  bool failed = false;
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const double t0 = k[i], t1 = k[i + 1];
    const double step = (t1 - t0) / n;
    if (step == 0.0 || !std::isfinite(step)) continue;
    // Both ends of a span are sampled, so the joint between two spans is emitted twice: two spans
    // with n = 8 give 18 points.
    for (int d = 0; d <= n; ++d) {
      TFPoint pt;
      if (evaluate(t0 + d * step, pt))
        Emit(pt);
      else
        failed = true;
    }
  }
  // Some samples needed control points or knots that do not exist. The last control point is added
  // once, after the loop, so the output still ends there.
  if (failed && nc >= 2) Emit(As3D(ctrl[nc - 1]));
}

template <typename P, typename K>
void TsgGeneratorShapeEdge::CubicBSplineImpl(std::span<const P> ctrl, std::span<const K> knotsIn,
                                             double fraction) {
  std::lock_guard guard(lock_);
  if (!HasSink()) return;
  const std::size_t nc = ctrl.size();
  if (nc == 0) return;
  // A step of zero or less would never reach the end of a span.
  if (!(fraction > 0.0) || !std::isfinite(fraction)) fraction = 1.0 / splineParts_;
  fraction = std::min(fraction, 1.0);
  // Samples per span are bounded by 1/fraction; the cap also covers spans
  // whose step vanishes against the magnitude of the knot values.
  const long maxSamples = static_cast<long>(std::min(65536.0, std::ceil(1.0 / fraction) + 1));

  std::vector<double>& k = knotWork_;
  k.assign(knotsIn.begin(), knotsIn.end());
  const double pad = k.empty() ? 0.0 : k.back();
  // The basis triangle below reads up to k[b + 4], and b goes up to nc - 1, so nc + 4 knots are
  // needed. A short vector is filled up with its last value, which adds only empty spans.
  if (k.size() < nc + 4) k.resize(nc + 4, pad);

  // The first and last control points are emitted whatever the knots say. With fewer than four
  // control points the loop does not run and these two are the whole output.
  Emit(As3D(ctrl[0]));
  // Basis N_{i,0..3} for i = b-3 .. b+3, built up the Cox-de Boor triangle.
  double basis[7];
  for (std::size_t b = 3; b < nc; ++b) {
    double t = k[b];
    const double step = std::fabs(k[b + 1] - k[b]) * fraction;
    // The end of a span is left to the next one. A fraction of 0.25 on the span 0 to 1 samples 0,
    // 0.25, 0.5 and 0.75.
    for (long count = 0; k[b + 1] > t && count < maxSamples; ++count) {
      for (std::size_t q = 0; q < 7; ++q) {
        const std::size_t i = b - 3 + q;
        // Half-open, so that a t lying on a knot belongs to one interval and not to both
        // neighbours.
        basis[q] = (k[i] <= t && t < k[i + 1]) ? 1.0 : 0.0;
      }
      for (std::size_t deg = 1; deg <= 3; ++deg) {
        // q must go upward: basis[q] is overwritten while basis[q + 1] still holds the value of
        // the lower degree. Each degree leaves one valid entry fewer, so degree 3 ends with the
        // four used below.
        for (std::size_t q = 0; q + deg < 7; ++q) {
          const std::size_t i = b - 3 + q;
          double v = 0.0;
          const double d1 = k[i + deg] - k[i];
          // A zero knot difference means repeated knots, and its term is left out to avoid
          // dividing by 0.
          if (d1 != 0.0) v += (t - k[i]) / d1 * basis[q];
          const double d2 = k[i + deg + 1] - k[i + 1];
          if (d2 != 0.0) v += (k[i + deg + 1] - t) / d2 * basis[q + 1];
          basis[q] = v;
        }
      }
      double x = 0, y = 0, z = 0;
      for (std::size_t q = 0; q < 4; ++q) {
        const TFPoint cp = As3D(ctrl[b - 3 + q]);
        x += basis[q] * cp.x;
        y += basis[q] * cp.y;
        z += basis[q] * cp.z;
      }
      Emit(x, y, z);
      const double next = t + step;
      // The step is too small to change t at this magnitude, so further rounds would only repeat
      // the same point.
      if (next == t) break;
      t = next;
    }
  }
  Emit(As3D(ctrl[nc - 1]));
}

// Precision and dimension are evened out inside NURBSImpl, so the overloads sample alike; 2D
// points come out with z = 0.
void TsgGeneratorShapeEdge::NURBSCurve(std::span<const TFPoint> controlPoints,
                                       std::span<const double> knots, int degree,
                                       std::span<const double> weights) {
  NURBSImpl(controlPoints, knots, degree, weights);
}
void TsgGeneratorShapeEdge::NURBSCurve(std::span<const TFPoint> controlPoints,
                                       std::span<const float> knots, int degree,
                                       std::span<const float> weights) {
  NURBSImpl(controlPoints, knots, degree, weights);
}
void TsgGeneratorShapeEdge::NURBSCurve(std::span<const TF2DPoint> controlPoints,
                                       std::span<const double> knots, int degree,
                                       std::span<const double> weights) {
  NURBSImpl(controlPoints, knots, degree, weights);
}
void TsgGeneratorShapeEdge::NURBSCurve(std::span<const TF2DPoint> controlPoints,
                                       std::span<const float> knots, int degree,
                                       std::span<const float> weights) {
  NURBSImpl(controlPoints, knots, degree, weights);
}

void TsgGeneratorShapeEdge::CubicBSpline(std::span<const TFPoint> controlPoints,
                                         std::span<const double> knots, double fraction) {
  CubicBSplineImpl(controlPoints, knots, fraction);
}
void TsgGeneratorShapeEdge::CubicBSpline(std::span<const TFPoint> controlPoints,
                                         std::span<const float> knots, double fraction) {
  CubicBSplineImpl(controlPoints, knots, fraction);
}
void TsgGeneratorShapeEdge::CubicBSpline(std::span<const TF2DPoint> controlPoints,
                                         std::span<const double> knots, double fraction) {
  CubicBSplineImpl(controlPoints, knots, fraction);
}
void TsgGeneratorShapeEdge::CubicBSpline(std::span<const TF2DPoint> controlPoints,
                                         std::span<const float> knots, double fraction) {
  CubicBSplineImpl(controlPoints, knots, fraction);
}

// ---------------------------------------------------------------------------
// Bezier curves

void TsgGeneratorShapeEdge::QuadraticBezier(const TFPoint& p0, const TFPoint& p1,
                                            const TFPoint& p2) {
  std::lock_guard guard(lock_);
  if (!HasSink()) return;
  // Only the midpoints of flat pieces are emitted, neither p0 nor p2, so a caller who wants the
  // end points has to add them.
  QuadraticBezierStep(p0, p1, p2, 0);
}

void TsgGeneratorShapeEdge::QuadraticBezierStep(const TFPoint& p0, const TFPoint& p1,
                                                const TFPoint& p2, int depth) {
  const TFPoint m01 = MiddleFPoint2D(p0, p1);
  const TFPoint m12 = MiddleFPoint2D(p1, p2);
  const TFPoint m = MiddleFPoint2D(m01, m12);
  const double d1x = p2.x - p0.x, d1y = p2.y - p0.y;
  const double d2x = p2.x - p1.x, d2y = p2.y - p1.y;
  // The chord's length times the distance of p1 from it. The second test below thus compares the
  // squared distance with distanceLimit_ without a division: for (0,0), (1,1), (2,0), c is 2, the
  // chord squared is 4 and the distance 1.
  const double c = std::fabs(d1y * d2x - d1x * d2y);
  bool flat;
  // With the three points in line the distance is 0 however long the piece is, so its length
  // decides instead.
  if (c <= 1e-30)
    flat = std::fabs(d1x) + std::fabs(d1y) <= chordLimit_;
  else
    flat = (d1x * d1x + d1y * d1y) * distanceLimit_ >= c * c;
  if (flat) {
    Emit(m);
    return;
  }
  // Bounds the recursion. A piece that is still not flat at this depth adds no point.
  if (depth + 1 > maxDepth_) return;
  // The half nearer p0 goes first, which keeps the points in order along the curve.
  QuadraticBezierStep(p0, m01, m, depth + 1);
  QuadraticBezierStep(m, m12, p2, depth + 1);
}

void TsgGeneratorShapeEdge::CubicBezier(const TFPoint& p0, const TFPoint& p1, const TFPoint& p2,
                                        const TFPoint& p3) {
  std::lock_guard guard(lock_);
  if (!HasSink()) return;
  Emit(p0);
  // The cubic B-spline over the knots {0,0,0,0,1,1,1,1} is the Bernstein form.
  const int n = splineParts_;
  // k = 0 gives t = 0, which is p0 again, so the output is n + 2 points with the first one
  // doubled. At t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125. t stops short of 1 because
  // p3 is passed on exactly after the loop.
  for (int k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / n;
    const double s = 1.0 - t;
    const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    Emit(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
         b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y,
         b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z);
  }
  Emit(p3);
}

}  // namespace plotwright
