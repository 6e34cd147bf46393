/*
 * Turns spline and helix definitions into the point list that is drawn. FinishPoints picks one of
 * three sources: a cubic interpolated through the fit points, a curve generated from control
 * points and knots, or the bare control points. A helix has no curve code of its own: it replaces
 * its fit points with samples along the coil and hands over to the spline. The inputs must
 * therefore be set before FinishPoints, and a helix loses any control points, fit points or knots
 * it was given.
 */
#include "model/splines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/curve_generator.h"
#include "kernel/geometry.h"
#include "model/converter.h"

namespace plotwright {

namespace {

bool IsZeroVector(const TFPoint& v) {
  return IsZeroValue(v.x) && IsZeroValue(v.y) && IsZeroValue(v.z);
}

}  // namespace

// Solves for a derivative at each distinct fit point, then samples one cubic Hermite segment per
// interval. With 3 distinct points and 8 parts it emits 2 * 8 + 1 = 17 points. When fewer than two
// distinct points remain, or the length is unusable, points_ stays empty and FinishPoints falls
// back to the fit points.
void TsgDXFSpline::InterpolateFitPoints(int parts) {
  // Consecutive duplicates carry no shape and would make zero-length intervals.
  // Scratch arrays of the calling thread, reused between splines.
  thread_local std::vector<TFPoint> fit, rhs, d;
  thread_local std::vector<double> t, lower, diag, upper;
  fit.clear();
  fit.reserve(static_cast<std::size_t>(fitPoints_.Count()));
  for (const TFPoint& p : fitPoints_)
    if (fit.empty() || DistanceFPoint(fit.back(), p, 1e-18) > 1e-9) fit.push_back(p);
  fitChordLength_ = 0.0;
  const std::size_t n = fit.size();
  if (n < 2) return;

  // Parameters on [0, 1]; total is the parameter's own length, which the
  // tangents (derivatives in that parameter) are scaled by.
  t.assign(n, 0.0);
  double chord = 0.0;
  double total = 0.0;
  for (std::size_t i = 1; i < n; ++i) {
    const double d = DistanceFPoint(fit[i - 1], fit[i], 1e-18);
    chord += d;
    switch (fitParameter_) {
      case FitParameter::SqrtChord:
        total += std::sqrt(d);
        break;
      case FitParameter::Uniform:
        total += 1.0;
        break;
      default:
        total += d;
        break;
    }
    t[i] = total;
  }
  fitChordLength_ = chord;
  // The comparisons are negated so that a NaN length is turned away too; dividing by it would
  // spoil each parameter.
  if (!(chord > 0) || !std::isfinite(chord) || !(total > 0)) return;
  for (std::size_t i = 1; i < n; ++i) t[i] /= total;
  t[n - 1] = 1.0;

  // First derivatives d[i] of a C2 cubic through the points (tridiagonal
  // system, solved for x, y and z together).
  lower.assign(n, 0.0);
  diag.assign(n, 0.0);
  upper.assign(n, 0.0);
  rhs.assign(n, TFPoint{});
  d.assign(n, TFPoint{});
  auto h = [&](std::size_t i) { return t[i + 1] - t[i]; };
  auto slope = [&](std::size_t i) {
    const double hi = h(i);
    return TFPoint{(fit[i + 1].x - fit[i].x) / hi, (fit[i + 1].y - fit[i].y) / hi,
                   (fit[i + 1].z - fit[i].z) / hi};
  };
  // A zero tangent means a free end: this row makes the second derivative zero there. With two
  // points and both ends free, both derivatives equal the slope and the curve is a straight line.
  if (IsZeroVector(startTangent_)) {
    diag[0] = 2;
    upper[0] = 1;
    rhs[0] = ScaleFPoint(slope(0), 3);
  } else {
    diag[0] = 1;
    // The tangent is a derivative in the unscaled parameter, while t runs over [0, 1]. For a total
    // of 10, a tangent of (1, 0, 0) becomes (10, 0, 0).
    rhs[0] = ScaleFPoint(startTangent_, total);
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double h0 = h(i - 1);
    const double h1 = h(i);
    // Equal second derivatives on both sides of point i give this row, with the interval lengths
    // crossed over. For equal intervals it reduces to d[i-1] + 4 d[i] + d[i+1] = 3 (s0 + s1).
    lower[i] = h1;
    diag[i] = 2 * (h0 + h1);
    upper[i] = h0;
    const TFPoint s0 = slope(i - 1);
    const TFPoint s1 = slope(i);
    rhs[i] = {3 * (h1 * s0.x + h0 * s1.x), 3 * (h1 * s0.y + h0 * s1.y),
              3 * (h1 * s0.z + h0 * s1.z)};
  }
  if (IsZeroVector(endTangent_)) {
    lower[n - 1] = 1;
    diag[n - 1] = 2;
    rhs[n - 1] = ScaleFPoint(slope(n - 2), 3);
  } else {
    diag[n - 1] = 1;
    rhs[n - 1] = ScaleFPoint(endTangent_, total);
  }
  // Thomas algorithm.
  for (std::size_t i = 1; i < n; ++i) {
    // No row exchange is needed: with positive intervals each diagonal entry outweighs the others
    // in its row.
    const double m = lower[i] / diag[i - 1];
    diag[i] -= m * upper[i - 1];
    rhs[i] = SubFPoint(rhs[i], ScaleFPoint(rhs[i - 1], m));
  }
  d[n - 1] = ScaleFPoint(rhs[n - 1], 1 / diag[n - 1]);
  for (std::size_t i = n - 1; i-- > 0;)
    d[i] = ScaleFPoint(SubFPoint(rhs[i], ScaleFPoint(d[i + 1], upper[i])), 1 / diag[i]);

  points_.SetCapacity(static_cast<int>((n - 1) * static_cast<std::size_t>(parts) + 1));
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double hi = h(i);
    const TFPoint& p0 = fit[i];
    const TFPoint& p1 = fit[i + 1];
    // The Hermite formula runs on s from 0 to 1 within the segment, so derivatives in t are
    // multiplied by the interval length.
    const TFPoint m0 = ScaleFPoint(d[i], hi);
    const TFPoint m1 = ScaleFPoint(d[i + 1], hi);
    // Stops short of s = 1, because that point is the next segment's first; the very last one is
    // added after the loops.
    for (int k = 0; k < parts; ++k) {
      const double s = static_cast<double>(k) / parts;
      const double s2 = s * s;
      const double s3 = s2 * s;
      const double h00 = 2 * s3 - 3 * s2 + 1;
      const double h10 = s3 - 2 * s2 + s;
      const double h01 = -2 * s3 + 3 * s2;
      const double h11 = s3 - s2;
      points_.Add({h00 * p0.x + h10 * m0.x + h01 * p1.x + h11 * m1.x,
                   h00 * p0.y + h10 * m0.y + h01 * p1.y + h11 * m1.y,
                   h00 * p0.z + h10 * m0.z + h01 * p1.z + h11 * m1.z});
    }
  }
  points_.Add(fit[n - 1]);
}

// Fit points win only when they outnumber the control points: 4 fit points with no control points
// are interpolated, but 4 with 6 control points go by the knots.
void TsgDXFSpline::FinishPoints(TsgDXFConverter* converter) {
  points_.Clear();
  // The points are already in world coordinates, so no extrusion may be left to transform them.
  extrusion_.reset();
  const int parts = EffectivePartsInSpline(converter);
  if (fitPoints_.Count() > controlPoints_.Count()) {
    InterpolateFitPoints(parts);
  } else if (knots_.Count() > 0) {
    TsgGeneratorShapeEdge& generator = ThreadCurveGenerator();
    generator.SetSplineParts(parts);
    generator.SetPointSink(&points_);
    int spans = 1;
    // Counts the rising knot steps, as repeated knots span nothing. Knots 0 0 0 0 1 2 2 2 2 give 1
    // + 2 = 3, which at 8 parts reserves 3 * 9 + 2 = 29 points.
    for (int i = 0; i + 1 < knots_.Count(); ++i) spans += knots_[i + 1] > knots_[i];
    points_.SetCapacity(std::min(spans * (parts + 1) + 2, 1 << 20));
    const int degree = degree_;
    // Degree 3 takes the cubic routine, and so does a degree outside 1 to 9.
    if (degree == 1 || degree == 2 || (degree >= 4 && degree <= 9)) {
      const bool rational = (polyFlags_ & kSplineRational) != 0;
      generator.NURBSCurve(controlPoints_.Span(), knots_.Span(), degree,
                           rational ? weights_.Span() : std::span<const float>{});
    } else {
      double step = 1.0 / parts;
      if (fitPoints_.Count() < 2 && controlPoints_.Count() > 4 &&
          controlPoints_[3].x == controlPoints_[4].x && controlPoints_[3].y == controlPoints_[4].y)
        step = 0.01;
      generator.CubicBSpline(controlPoints_.Span(), knots_.Span(), step);
    }
    // The generator outlives this call, so it must not keep a pointer to this spline's list. The
    // cast names the pointer type of the null argument.
    generator.SetPointSink(static_cast<TFPointList*>(nullptr));
  } else {
    points_ = controlPoints_;
  }
  // Reached with fit points when, for example, they all coincide and interpolation gave nothing.
  if (points_.Count() == 0 && fitPoints_.Count() > 0) {
    for (const TFPoint& p : fitPoints_) points_.Add({p.x, p.y, 0.0});
  }
}

void TsgDXFSpline::Assign(const TsgDXFEntity& source) {
  TsgCADBasePolyline::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFSpline*>(&source)) {
    degree_ = s->degree_;
    startTangent_ = s->startTangent_;
    endTangent_ = s->endTangent_;
    controlPoints_ = s->controlPoints_;
    fitPoints_ = s->fitPoints_;
    knots_ = s->knots_;
    weights_ = s->weights_;
    fitChordLength_ = s->fitChordLength_;
    fitParameter_ = s->fitParameter_;
  }
}

// ---------------------------------------------------------------------------
// Helix

void TsgCADHelix::FinishPoints(TsgDXFConverter* converter) {
  // With control points and knots emptied, the samples added below outnumber the control points
  // and the spline takes its interpolation branch.
  controlPoints_.Clear();
  fitPoints_.Clear();
  knots_.Clear();
  const TFPoint& base = point_;
  const double r0 = Distance2D(base, start_);
  const double theta0 = std::atan2(start_.y - base.y, start_.x - base.x);
  // Sixteen steps a turn: 3 turns give 48 steps of 22.5 degrees. A zero, negative or NaN turn
  // count gives one step, and above 4096 turns the cap makes the steps longer.
  double steps = std::ceil(16 * turns_);
  if (!std::isfinite(steps) || steps < 1) steps = 1;
  if (steps > kMaxSteps) steps = kMaxSteps;
  const int n = static_cast<int>(steps);
  // The radius changes evenly from the start point's distance to the end radius: from 2 to 5 in 48
  // steps is 0.0625 a step.
  const double dr = (radius_ - r0) / n;
  const double dz = turns_ * turnHeight_ / n;
  double da = 2 * std::numbers::pi * turns_ / n;
  if (clockwise_) da = -da;
  if (!std::isfinite(dr) || !std::isfinite(dz) || !std::isfinite(da)) {
    // All three lists are empty here, so the result is an empty point list.
    TsgDXFSpline::FinishPoints(converter);
    return;
  }
  fitPoints_.SetCapacity(n + 1);
  for (int k = 0; k <= n; ++k) {
    const double r = r0 + dr * k;
    const double a = theta0 + da * k;
    fitPoints_.Add({base.x + r * std::cos(a), base.y + r * std::sin(a), start_.z + dz * k});
  }
  TsgDXFSpline::FinishPoints(converter);
}

void TsgCADHelix::Assign(const TsgDXFEntity& source) {
  TsgDXFSpline::Assign(source);
  // Assigning a plain spline leaves the helix's own values as they were.
  if (auto* s = dynamic_cast<const TsgCADHelix*>(&source)) {
    start_ = s->start_;
    radius_ = s->radius_;
    turns_ = s->turns_;
    turnHeight_ = s->turnHeight_;
    clockwise_ = s->clockwise_;
  }
}

}  // namespace plotwright
