// TsgGeneratorShapeEdge turns arcs, elliptic arcs, B-splines and Bezier curves
// into point sequences, written to a sink: a point list, a double list (three
// doubles per point) or callbacks. Each generator serialises its generating
// calls with its own mutex so one instance may be shared between threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "kernel/geometry_types.h"
#include "kernel/lists.h"

namespace plotwright {

// Circle arc described by a bulge segment: centre (z from the first vertex),
// radius and the two angles in degrees, the smaller first.
struct TsgArcRecord {
  TFPoint Center;
  double Radius = 0.0;
  double Angle1 = 0.0;
  double Angle2 = 0.0;
};

enum TsgSinkKind : std::uint8_t {
  skNone = 0,
  skCallbacks = 1,
  skPointList = 2,
  sk2DPointList = 3,
  skDoubleList = 4,
};

class TsgGeneratorShapeEdge {
 public:
  // Receives every generated point with the user object of SetCallbackSink.
  using PointCallback = void (*)(void* userObject, const TFPoint& point);
  // Makes an object for a generated point; the returned pointer is appended to
  // the sink, which must then be a TsgPointerList (the user object).
  using CreatorCallback = void* (*)(TsgGeneratorShapeEdge& generator, double x, double y, double z);

  static constexpr double kFlatnessTable[7] = {1.0, 1e-6, 0.005, 0.1, 1.0, 5.0, 10.0};
  static constexpr int kMaxDepth = 16;

  TsgGeneratorShapeEdge();
  TsgGeneratorShapeEdge(const TsgGeneratorShapeEdge&) = delete;
  TsgGeneratorShapeEdge& operator=(const TsgGeneratorShapeEdge&) = delete;

  // Sinks. nullptr leaves the generator without a sink (it then emits nothing).
  void SetPointSink(TFPointList* list);
  void SetPointSink(TF2DPointList* list);
  void SetPointSink(TsgDoubleList* list);
  // Sink kind 1 when userObject is set, 0 otherwise. The creator callback wins
  // over the point callback; with a creator, userObject must be a TsgPointerList.
  void SetCallbackSink(void* userObject, PointCallback pointCallback,
                       CreatorCallback creatorCallback = nullptr);
  TsgSinkKind SinkKind() const { return sinkKind_; }
  void* UserObject() const { return sink_; }

  // Segments per bulge arc and elliptic arc, clamped to 3..255 (negative -> 255).
  int ArcParts() const { return arcParts_; }
  void SetArcParts(int parts);
  // Segments per spline knot span and cubic Bezier, clamped to 3..255.
  int SplineParts() const { return splineParts_; }
  void SetSplineParts(int parts);
  // Index into kFlatnessTable (above 6 or negative -> 6); recomputes the
  // chord and distance limits of QuadraticBezier.
  int FlatnessLevel() const { return flatnessLevel_; }
  void SetFlatnessLevel(int level);
  double ChordLimit() const { return chordLimit_; }
  double DistanceLimit() const { return distanceLimit_; }
  int MaxDepth() const { return maxDepth_; }

  // Polyline segment p1-p2 with bulge (tan of a quarter of the included angle,
  // positive counter-clockwise): emits ArcParts+1 points, both ends included.
  // A zero bulge is a straight segment: emits p1 and p2, radius 0.
  TsgArcRecord BulgeArc(const TFPoint& p1, const TFPoint& p2, double bulge);
  // ArcParts+1 points of the ellipse arc between two parameters (degrees).
  void EllipticArc(const TFPoint& center, const TFPoint& majorAxis, double startParam,
                   double endParam, double ratio);
  // Rational or plain B-spline of degree 1, 2 or 4..9 (other degrees emit
  // nothing), SplineParts+1 samples per non-empty knot span. An empty weights
  // span, or one shorter than the control points, means non-rational.
  void NURBSCurve(std::span<const TFPoint> controlPoints, std::span<const double> knots, int degree,
                  std::span<const double> weights = {});
  void NURBSCurve(std::span<const TFPoint> controlPoints, std::span<const float> knots, int degree,
                  std::span<const float> weights = {});
  void NURBSCurve(std::span<const TF2DPoint> controlPoints, std::span<const double> knots,
                  int degree, std::span<const double> weights = {});
  void NURBSCurve(std::span<const TF2DPoint> controlPoints, std::span<const float> knots,
                  int degree, std::span<const float> weights = {});
  // Non-rational cubic B-spline, stepping fraction of each knot span (callers
  // pass 1/parts); first and last control points are emitted as they are.
  void CubicBSpline(std::span<const TFPoint> controlPoints, std::span<const double> knots,
                    double fraction);
  void CubicBSpline(std::span<const TFPoint> controlPoints, std::span<const float> knots,
                    double fraction);
  void CubicBSpline(std::span<const TF2DPoint> controlPoints, std::span<const double> knots,
                    double fraction);
  void CubicBSpline(std::span<const TF2DPoint> controlPoints, std::span<const float> knots,
                    double fraction);
  // Adaptive subdivision; emits only the midpoints of flat pieces (z = 0), never
  // the end points.
  void QuadraticBezier(const TFPoint& p0, const TFPoint& p1, const TFPoint& p2);
  // p0, then the curve at t = k/SplineParts for k = 0..SplineParts-1 (so p0
  // appears twice), then p3.
  void CubicBezier(const TFPoint& p0, const TFPoint& p1, const TFPoint& p2, const TFPoint& p3);

 private:
  bool HasSink() const;
  void ReserveSink(std::size_t points);
  void Emit(double x, double y, double z);
  void Emit(const TFPoint& p) { Emit(p.x, p.y, p.z); }
  template <typename P, typename K>
  void NURBSImpl(std::span<const P> controlPoints, std::span<const K> knots, int degree,
                 std::span<const K> weights);
  template <typename P, typename K>
  void CubicBSplineImpl(std::span<const P> controlPoints, std::span<const K> knots,
                        double fraction);
  void QuadraticBezierStep(const TFPoint& p0, const TFPoint& p1, const TFPoint& p2, int depth);

  std::mutex lock_;
  TsgSinkKind sinkKind_ = skNone;
  void* sink_ = nullptr;
  PointCallback pointCallback_ = nullptr;
  CreatorCallback creatorCallback_ = nullptr;
  int arcParts_ = 48;
  int splineParts_ = 24;
  int flatnessLevel_ = 0;
  double chordLimit_ = 4.0;
  double distanceLimit_ = 0.5;
  int maxDepth_ = kMaxDepth;
  // Work arrays of the spline evaluators, reused between calls.
  std::vector<double> knotWork_;
  std::vector<double> basisWork_;
};

}  // namespace plotwright
