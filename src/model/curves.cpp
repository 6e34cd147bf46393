/*
 * Turns points, lines, solids, circles, arcs and ellipses into world geometry and bounding boxes.
 * Prepare is the entry point: it settles the layer or line type, then builds what drawing needs,
 * such as a point's figure, a solid's world corners or a curve's sampled points. For curves,
 * FinishPoints samples through ComputePoints, RaisePoints adds elevation and thickness, and the
 * box is taken last. Curves that compute on demand keep just the box and the part count, and
 * Points or PointsFor samples them again later. Changed geometry needs a new Prepare before boxes
 * and cached corners agree with it.
 */
#include "model/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "kernel/curve_generator.h"
#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/entity_cast.h"
#include "model/tables.h"

namespace plotwright {

// A null converter or a count of zero or less falls back to the global default, so callers can
// divide by the result as long as that default is positive.
int EffectivePartsInCircle(const TsgDXFConverter* converter) {
  const int parts = converter ? converter->PartsInCircle() : 0;
  return parts > 0 ? parts : DefaultPartsInCircle();
}

int EffectivePartsInSpline(const TsgDXFConverter* converter) {
  const int parts = converter ? converter->PartsInSpline() : 0;
  return parts > 0 ? parts : DefaultPartsInSpline();
}

// Each thread gets its own generator, built on first use. The reference must not be handed to
// another thread, and state left in it is seen by the next caller on the same thread.
TsgGeneratorShapeEdge& ThreadCurveGenerator() {
  thread_local TsgGeneratorShapeEdge generator;
  return generator;
}

namespace {

bool IsUnitZ(const TFPoint& v) { return SameFPoints(v, UnitZ, Accuracy); }

// ExpandBox, inlined where boxes grow point by point.
inline void GrowBox(TFPoint& lo, TFPoint& hi, const TFPoint& p) {
  lo.x = std::min(lo.x, p.x);
  // Y runs the other way from x and z: TopLeft holds the largest y and BottomRight the smallest.
  // Swapping this min and max would break the box for callers that read its corners.
  lo.y = std::max(lo.y, p.y);
  lo.z = std::min(lo.z, p.z);
  hi.x = std::max(hi.x, p.x);
  hi.y = std::min(hi.y, p.y);
  hi.z = std::max(hi.z, p.z);
}

// ExpandBox over many points, with the box kept in registers.
void ExpandBoxByPoints(TFRect& box, std::span<const TFPoint> points) {
  TFPoint lo = box.TopLeft;
  TFPoint hi = box.BottomRight;
  for (const TFPoint& p : points) GrowBox(lo, hi, p);
  box.TopLeft = lo;
  box.BottomRight = hi;
}

// Cosines and sines of start + k * step, k = 0..n. Full circles all ask for
// the same angles, so the last table is kept and reused.
struct TsgAngleTable {
  double Start = 0;
  double Step = 0;
  int Parts = -1;
  std::vector<double> Cos;
  std::vector<double> Sin;

  void Fill(double start, double step, int parts) {
    // Exact comparison is intended: full circles with equal part counts produce bit-identical
    // start and step, and a near match must not reuse the wrong angles.
    if (parts == Parts && start == Start && step == Step) return;
    // Marks the table invalid while it is rebuilt, so a resize that throws cannot leave a
    // half-filled table that matches a later request.
    Parts = -1;
    const auto n = static_cast<std::size_t>(parts) + 1;
    Cos.resize(n);
    Sin.resize(n);
    for (int k = 0; k <= parts; ++k) {
      // Multiplying instead of adding step repeatedly keeps rounding errors from piling up towards
      // the last angle.
      const double t = start + k * step;
      Cos[static_cast<std::size_t>(k)] = std::cos(t);
      Sin[static_cast<std::size_t>(k)] = std::sin(t);
    }
    Start = start;
    Step = step;
    Parts = parts;
  }
};

thread_local TsgAngleTable tAngles;

// Puts an entity without a layer on layer "0", which LayerByName creates if it is missing. Without
// a converter the layer stays unset.
void GiveDefaultLayer(TsgDXFEntity& entity, TsgDXFConverter* converter) {
  if (!entity.Layer() && converter) {
    auto* object = EntityCast<TsgDXFObjectEntity>(&entity);
    // A layer link still waiting for the link pass is not a missing layer.
    if (object && object->LayerItem().HasLink()) return;
    entity.SetLayer(converter->LayerByName("0"));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Point

void TsgDXFPoint::SetExtrusion(const TFPoint& v) {
  // A zero vector gives no plane to convert into, so it is replaced by the world Z axis. Other
  // vectors are stored unscaled.
  extrusion_ = (v.x == 0 && v.y == 0 && v.z == 0) ? UnitZ : v;
}

std::span<const TFPoint> TsgDXFPoint::FigurePoints() const {
  if (!figure_) return {};
  return figure_->Points.Span();
}

std::span<const std::int32_t> TsgDXFPoint::FigureCounts() const {
  if (!figure_) return {};
  return figure_->Counts.Span();
}

TFRect TsgDXFPoint::GetBox() const {
  TFRect box = EmptyBox;
  ExpandBox(box, point_);
  // Same threshold as in BuildFigure, so the box and the figure agree on whether the point is
  // extruded.
  if (std::fabs(thickness_) > 1e-6) {
    const TFPoint up =
        IsUnitZ(extrusion_) ? TFPoint{0, 0, thickness_} : OCSToWCS({0, 0, thickness_}, extrusion_);
    ExpandBox(box, AddFPoint(point_, up));
  }
  if (figure_) UnionBox(box, figure_->Box);
  return box;
}

void TsgDXFPoint::Prepare(TsgDXFConverter* converter) {
  PrepareLineType(converter);
  int mode = 0;
  double size = 0.0;
  if (converter) {
    mode = converter->Header().PDMODE & 0xFF;
    size = converter->Header().PDSIZE;
  }
  // Points on the DEFPOINTS layer ignore the drawing's point mode and get no figure.
  if (TsgDXFLayer* layer = Layer(); layer && SameNames(layer->Name(), "DEFPOINTS")) mode = 0;
  BuildFigure(mode, size, EffectivePartsInCircle(converter));
}

// The low three bits of mode choose the mark, 0x20 adds a circle and 0x40 a square. Mode 34 (0x22)
// gives a cross of two strokes plus a circle, so Counts becomes {2, 2, n + 1}: Points is one flat
// list and Counts says how many consecutive points form each stroke. Modes 0 and 1 need no figure
// and free an existing one.
void TsgDXFPoint::BuildFigure(int mode, double size, int partsInCircle) {
  mode &= 0xFF;
  // A negative size is a screen percentage elsewhere; here only its magnitude counts.
  double s = std::fabs(size);
  if (s < 1e-6) s = 1.0;
  if (mode <= 1) {
    figure_.reset();
    return;
  }
  if (!figure_) figure_ = std::make_unique<Figure>();
  Figure& f = *figure_;
  f.Box = EmptyBox;
  f.Points.Clear();
  f.Counts.Clear();
  const bool convert = !IsUnitZ(extrusion_);
  // Offsets are relative to the point and lie in its extrusion plane. They are turned to world
  // axes before the already-world position is added.
  auto put = [&](double x, double y, double z) {
    TFPoint offset{x, y, z};
    if (convert) offset = OCSToWCS(offset, extrusion_);
    const TFPoint p = AddFPoint(point_, offset);
    f.Points.Add(p);
    ExpandBox(f.Box, p);
  };
  auto segment = [&](double x1, double y1, double x2, double y2) {
    put(x1, y1, 0);
    put(x2, y2, 0);
    f.Counts.Add(2);
  };
  switch (mode & 7) {
    case 0:
      put(0, 0, 0);
      f.Counts.Add(1);
      break;
    case 2:
      segment(0, s, 0, -s);
      segment(s, 0, -s, 0);
      break;
    case 3: {
      // Scaling by the sine of 45 degrees gives the diagonal strokes the same length, 2 * s, as
      // those of the upright cross.
      const double a = s * 0.7071067811865476;
      segment(a, a, -a, -a);
      segment(-a, a, a, -a);
      break;
    }
    case 4:
      segment(0, 0, 0, s / 2);
      break;
    // Values 1, 5, 6 and 7 add no mark of their own, but a circle or square may still follow: mode
    // 33 (0x21) is a bare circle.
    default:
      break;
  }
  if (mode & 0x20) {
    const int n = partsInCircle > 0 ? partsInCircle : kBuiltinPartsInCircle;
    const double r = s / 2;
    // Runs to n inclusive so the last point repeats the first and the circle closes.
    for (int k = 0; k <= n; ++k) {
      const double t = 2 * std::numbers::pi * k / n;
      put(r * std::cos(t), r * std::sin(t), 0);
    }
    f.Counts.Add(n + 1);
  }
  if (mode & 0x40) {
    const double h = s / 2;
    put(-h, -h, 0);
    put(h, -h, 0);
    put(h, h, 0);
    put(-h, h, 0);
    put(-h, -h, 0);
    f.Counts.Add(5);
  }
  // Thickness appends a raised copy of the whole figure. A cross with 4 points and counts {2, 2}
  // ends with 8 points and {2, 2, 2, 2}. Both sizes are read before the loops because the lists
  // grow inside them.
  if (std::fabs(thickness_) > 1e-6) {
    TFPoint up{0, 0, thickness_};
    if (convert) up = OCSToWCS(up, extrusion_);
    const int groups = f.Counts.Count();
    const int points = f.Points.Count();
    for (int i = 0; i < points; ++i) {
      const TFPoint p = AddFPoint(f.Points[i], up);
      f.Points.Add(p);
      ExpandBox(f.Box, p);
    }
    for (int g = 0; g < groups; ++g) f.Counts.Add(f.Counts[g]);
  }
  // Modes such as 5 draw nothing, so the empty figure is dropped and the accessors return empty
  // spans.
  if (f.Counts.Count() == 0) figure_.reset();
}

// The built figure is not copied; Prepare makes it from the copied values and the drawing header.
void TsgDXFPoint::Assign(const TsgDXFEntity& source) {
  TsgDXFCustomVertex::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFPoint*>(&source)) {
    extrusion_ = s->extrusion_;
    thickness_ = s->thickness_;
  }
}

// ---------------------------------------------------------------------------
// Line, solid, trace, 3-D face

double TsgDXFLine::Length() const { return DistanceFPoint(point_, point1_, 1e-9); }

// Direction in the XY plane; a difference in z has no effect.
double TsgDXFLine::Angle() const {
  return AngleOfVector(point1_.y - point_.y, point1_.x - point_.x);
}

// A ray keeps its direction as a second point one unit from its start: (3, 4, 0) stores the start
// plus (0.6, 0.8, 0).
void TsgDXFRay::SetDirection(const TFPoint& d) {
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // The negated test also catches NaN, and isfinite catches overflow. Such input, like a zero
  // vector, falls back to the X axis so that point1_ never coincides with the start through a bad
  // division.
  if (!(length > 1e-12) || !std::isfinite(length)) {
    point1_ = AddFPoint(point_, TFPoint{1, 0, 0});
    return;
  }
  point1_ = AddFPoint(point_, TFPoint{d.x / length, d.y / length, d.z / length});
}

TFRect TsgDXFLine::GetBox() const {
  TFRect box = EmptyBox;
  GrowBox(box.TopLeft, box.BottomRight, point_);
  GrowBox(box.TopLeft, box.BottomRight, point1_);
  if (thickness_ != 0) {
    // The end points are used as stored; the extrusion only turns the thickness offset.
    const TFPoint up =
        extrusion_ ? OCSToWCS({0, 0, thickness_}, *extrusion_) : TFPoint{0, 0, thickness_};
    ExpandBox(box, AddFPoint(point_, up));
    ExpandBox(box, AddFPoint(point1_, up));
  }
  return box;
}

void TsgDXFLine::PrepareLayer(TsgDXFConverter* converter) { GiveDefaultLayer(*this, converter); }

void TsgDXFLine::Prepare(TsgDXFConverter* converter) { PrepareLayer(converter); }

void TsgDXFLine::Assign(const TsgDXFEntity& source) {
  TsgDXFPenLine::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFLine*>(&source)) point1_ = s->point1_;
}

// An index outside 1..3 answers the first corner.
const TFPoint& TsgDXFSolid::Corner(int i) const {
  switch (i) {
    case 1:
      return point1_;
    case 2:
      return point2_;
    case 3:
      return point3_;
    default:
      return point_;
  }
}

// Corners are stored in zigzag order, so the last two are swapped to walk round the edge. Stored
// (0,0), (1,0), (0,1), (1,1) becomes (0,0), (1,0), (1,1), (0,1); without the swap the outline
// would cross itself.
std::array<TFPoint, 4> TsgDXFSolid::Outline() const {
  if (world_) return *world_;
  return {point_, point1_, point3_, point2_};
}

TFRect TsgDXFSolid::GetBox() const {
  TFRect box = EmptyBox;
  const std::array<TFPoint, 4> corners = Outline();
  for (const TFPoint& p : corners) ExpandBox(box, p);
  if (thickness_ != 0) {
    const TFPoint up =
        extrusion_ ? OCSToWCS({0, 0, thickness_}, *extrusion_) : TFPoint{0, 0, thickness_};
    for (const TFPoint& p : corners) ExpandBox(box, AddFPoint(p, up));
  }
  return box;
}

// With an extrusion, the world corners are cached in outline order for Outline and GetBox.
// Changing a corner or the extrusion needs another Prepare to refresh them.
void TsgDXFSolid::Prepare(TsgDXFConverter* converter) {
  TsgDXFLine::Prepare(converter);
  if (!extrusion_) {
    world_.reset();
    return;
  }
  if (!world_) world_ = std::make_unique<std::array<TFPoint, 4>>();
  const TFPoint& n = *extrusion_;
  (*world_)[0] = OCSToWCS(point_, n);
  (*world_)[1] = OCSToWCS(point1_, n);
  (*world_)[2] = OCSToWCS(point3_, n);
  (*world_)[3] = OCSToWCS(point2_, n);
}

void TsgDXFSolid::Assign(const TsgDXFEntity& source) {
  TsgDXFLine::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFSolid*>(&source)) {
    point2_ = s->point2_;
    point3_ = s->point3_;
    // The cache belonged to the old corners. Until the next Prepare, Outline answers the stored
    // ones.
    world_.reset();
  }
}

// Skips the solid's Prepare on purpose: the corners of a 3-D face are used as stored, without
// conversion from an extrusion plane.
void TsgDXF3dFace::Prepare(TsgDXFConverter* converter) {
  TsgDXFLine::Prepare(converter);
  world_.reset();
}

// ---------------------------------------------------------------------------
// Base polyline

void TsgCADBasePolyline::SetClosed(bool closed) {
  if (closed)
    polyFlags_ |= kPolyClosed;
  else
    polyFlags_ &= ~kPolyClosed;
}

namespace {

// Where curves that drop their points compute them while being prepared.
thread_local TFPointList tPreparePoints;

}  // namespace

void TsgCADBasePolyline::Prepare(TsgDXFConverter* converter) {
  box_ = EmptyBox;
  GiveDefaultLayer(*this, converter);
  PrepareLineType(converter);
  polyFlags_ &= ~kPolyPatternBaked;
  // Must be false while the points are built, or a call to Points from inside FinishPoints would
  // start a recomputation over the list being filled.
  pointsDropped_ = false;
  if (!ComputesPointsOnDemand()) {
    FinishPointsAndBox(converter);
    return;
  }
  // The points are computed in a buffer reused from curve to curve, only for
  // the box, and dropped: a large drawing would otherwise hold every curve's
  // points from loading to the end of drawing.
  points_.Free();
  std::swap(points_, tPreparePoints);
  // Returns the buffer on scope exit even if FinishPoints throws, leaving this curve with its
  // empty list and the thread with a cleared buffer.
  struct GiveBack {
    TFPointList& points;
    ~GiveBack() {
      std::swap(points, tPreparePoints);
      tPreparePoints.Clear();
    }
  } give_back{points_};
  FinishPointsAndBox(converter);
  // Set last, after the box is complete. From here on, reading the points goes through
  // RecomputePoints.
  pointsDropped_ = true;
}

// The order matters: raising comes before the box, so elevation and thickness are included in it.
void TsgCADBasePolyline::FinishPointsAndBox(TsgDXFConverter* converter) {
  FinishPoints(converter);
  RaisePoints(points_);
  ExpandBoxByPoints(box_, points_.Span());
  ExpandBoxExtra(box_);
}

// Moves the points to their elevation, then appends a second copy offset by the thickness. With 49
// points, elevation 2 and thickness 5, the list ends with 98 points: the first 49 at 2, the rest
// at 7. Both offsets follow the extrusion direction when there is one.
void TsgCADBasePolyline::RaisePoints(TFPointList& points) const {
  const double elevation = ElevationValue();
  if ((thickness_ == 0 && elevation == 0) || IsMeshCurve()) return;
  TFPoint shift{0, 0, elevation};
  TFPoint up{0, 0, thickness_};
  if (extrusion_) {
    shift = OCSToWCS(shift, *extrusion_);
    up = OCSToWCS(up, *extrusion_);
  }
  const int n = points.Count();
  TFPoint* p = points.data();
  if (elevation != 0)
    for (int i = 0; i < n; ++i) p[i] = AddFPoint(p[i], shift);
  if (thickness_ != 0) {
    // Growing the list may move its storage, so the loop reads through data() again instead of
    // using p.
    points.SetCapacity(2 * n);
    for (int i = 0; i < n; ++i) points.Add(AddFPoint(points.data()[i], up));
  }
}

// Uses the part count remembered by Prepare, not the converter's current one, so the points match
// the box even if the resolution setting has changed since.
void TsgCADBasePolyline::RecomputePoints(TFPointList& out) const {
  out.Clear();
  ComputePoints(out, pointParts_);
  RaisePoints(out);
}

// Restores dropped points on first use and keeps them until the next Prepare. This writes to the
// curve although the method is const, so threads sharing a curve should use PointsFor, each with
// its own scratch list.
const TFPointList& TsgCADBasePolyline::Points() const {
  if (pointsDropped_) {
    RecomputePoints(points_);
    pointsDropped_ = false;
  }
  return points_;
}

// Goes through the const overload first, so the caller edits a filled list and not a dropped one.
TFPointList& TsgCADBasePolyline::Points() {
  static_cast<const TsgCADBasePolyline&>(*this).Points();
  return points_;
}

// Leaves the curve unchanged and does not keep recomputed points. The span refers to the curve's
// own list or to scratch, so it lasts only until that list changes.
std::span<const TFPoint> TsgCADBasePolyline::PointsFor(TFPointList& scratch) const {
  if (!pointsDropped_) return points_.Span();
  RecomputePoints(scratch);
  return scratch.Span();
}

void TsgCADBasePolyline::Assign(const TsgDXFEntity& source) {
  TsgDXFPenLine::Assign(source);
  if (auto* s = dynamic_cast<const TsgCADBasePolyline*>(&source)) {
    polyFlags_ = s->polyFlags_;
    points_ = s->points_;
    pointParts_ = s->pointParts_;
    // Copied together with the points and part count: a copy of a dropped curve has an empty list
    // and must know to recompute it.
    pointsDropped_ = s->pointsDropped_;
    box_ = s->box_;
  }
}

// ---------------------------------------------------------------------------
// Circle, arc, ellipse

void TsgDXFCircle::SetRadius(double r) {
  // Zero, negative, tiny and NaN values are ignored and the previous radius stays.
  if (r > 1e-9) radius_ = r;
}

double TsgDXFCircle::Area() const { return std::numbers::pi * radius_ * radius_; }

double TsgDXFCircle::Length() const { return 2 * std::numbers::pi * radius_; }

void TsgDXFCircle::SweepAngles(double& a, double& b) const {
  a = 0.0;
  b = 360.0;
}

// Supplies the two half-axes and the cosine and sine of the first axis's rotation, so that
// ComputePoints serves circles, arcs and ellipses alike.
void TsgDXFCircle::AxisParameters(double& rx, double& ry, double& c, double& s) const {
  rx = ry = radius_;
  c = 1.0;
  s = 0.0;
}

void TsgDXFCircle::FinishPoints(TsgDXFConverter* converter) {
  if (IsOpenCurve())
    polyFlags_ &= ~kPolyClosed;
  else
    polyFlags_ |= kPolyClosed;
  polyFlags_ |= kPolyContinuousPattern;
  // Stored before sampling because RecomputePoints needs the same count later.
  pointParts_ = EffectivePartsInCircle(converter);
  ComputePoints(points_, pointParts_);
}

// Samples parts + 1 points at equal angle steps, both ends included; parts must be positive. A
// full circle with 48 parts steps by 7.5 degrees and gives 49 points, the last falling on the
// first. Angles arrive in degrees.
void TsgDXFCircle::ComputePoints(TFPointList& out, int parts) const {
  out.Clear();
  double rx = 0, ry = 0, c = 1, s = 0;
  AxisParameters(rx, ry, c, s);
  double a = 0, b = 0;
  SweepAngles(a, b);
  // Infinite or NaN values leave the list empty instead of filling it, and later the box, with
  // unusable coordinates.
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(rx) || !std::isfinite(ry)) return;
  const int n = parts;
  const double ar = Radians(a);
  const double step = (Radians(b) - ar) / n;
  TsgAngleTable& angles = tAngles;
  angles.Fill(ar, step, n);
  out.SetCount(n + 1);
  TFPoint* p = out.data();
  const TFPoint& o = point_;
  for (int k = 0; k <= n; ++k) {
    const double ct = angles.Cos[static_cast<std::size_t>(k)];
    const double st = angles.Sin[static_cast<std::size_t>(k)];
    p[k] = {o.x + rx * ct * c - ry * st * s, o.y + rx * ct * s + ry * st * c, o.z};
  }
  // The centre is in the extrusion plane's coordinates too, so whole points are converted here,
  // not just the offsets from the centre.
  if (extrusion_) {
    const TFPoint normal = *extrusion_;
    for (TFPoint& q : out) q = OCSToWCS(q, normal);
  }
}

void TsgDXFCircle::Assign(const TsgDXFEntity& source) {
  TsgCADBasePolyline::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFCircle*>(&source)) radius_ = s->radius_;
}

namespace {

// An end angle below the start moves the start into (-180, 180] turns and,
// if still needed, the end one turn up.
void NormalizeSweep(double& a, double& b) {
  if (b < a) {
    a -= 360.0 * std::round(a / 360.0);
    if (b < a) b += 360.0;
  }
}

}  // namespace

void TsgDXFArc::SweepAngles(double& a, double& b) const {
  a = startAngle_;
  b = endAngle_;
  NormalizeSweep(a, b);
}

// Area of the sector reaching to the centre, not of the segment cut off by the chord: radius 2
// over 90 degrees gives about 3.14.
double TsgDXFArc::Area() const {
  double a = 0, b = 0;
  SweepAngles(a, b);
  return radius_ * radius_ * Radians(b - a) / 2;
}

double TsgDXFArc::Length() const {
  double a = 0, b = 0;
  SweepAngles(a, b);
  return radius_ * Radians(b - a);
}

// Distance from the middle of the chord to the middle of the arc; for a half circle it equals the
// radius.
double TsgDXFArc::ChordHeight() const {
  double a = 0, b = 0;
  SweepAngles(a, b);
  return radius_ * (1 - std::cos(Radians(b - a) / 2));
}

void TsgDXFArc::Assign(const TsgDXFEntity& source) {
  TsgDXFCircle::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFArc*>(&source)) {
    startAngle_ = s->startAngle_;
    endAngle_ = s->endAngle_;
  }
}

void TsgDXFEllipse::SetRadPt(const TFPoint& p) {
  radPt_ = p;
  radius_ = std::sqrt(p.x * p.x + p.y * p.y);
}

void TsgDXFEllipse::SweepAngles(double& a, double& b) const {
  a = startAngle_;
  b = endAngle_;
  // An end at or past 360 is kept but limited to one turn: 0 to 720 becomes 0 to 360, and 30 to
  // 400 becomes 30 to 390.
  if (a < b && b >= 360.0) {
    if (b > a + 360.0) b = a + 360.0;
    return;
  }
  NormalizeSweep(a, b);
}

void TsgDXFEllipse::AxisParameters(double& rx, double& ry, double& c, double& s) const {
  rx = radius_;
  ry = radius_ * ratio_;
  // A vanishing major axis has no direction; a fixed one avoids dividing by zero.
  if (radius_ <= 1e-10) {
    c = 0.0;
    s = 1.0;
  } else {
    c = radPt_.x / radius_;
    s = radPt_.y / radius_;
  }
}

void TsgDXFEllipse::FinishPoints(TsgDXFConverter* converter) {
  // Centre and axis given in world coordinates are converted once, since ComputePoints expects
  // them in the extrusion plane. Clearing the flag keeps a second Prepare from converting them
  // again.
  if (world_ && extrusion_) {
    point_ = WCSToOCS(point_, *extrusion_);
    radPt_ = WCSToOCS(radPt_, *extrusion_);
    world_ = false;
  }
  // Comes after the conversion, because the length is measured in x and y of the extrusion plane.
  radius_ = std::sqrt(radPt_.x * radPt_.x + radPt_.y * radPt_.y);
  TsgDXFArc::FinishPoints(converter);
}

// The full ellipse area times the swept fraction of a turn: radius 10, ratio 0.5 and 0 to 180 give
// about 78.54. The absolute value keeps a negative ratio from making the area negative.
double TsgDXFEllipse::Area() const {
  double a = 0, b = 0;
  SweepAngles(a, b);
  return std::numbers::pi * radius_ * radius_ * std::fabs(ratio_) * (b - a) / 360.0;
}

double TsgDXFEllipse::Length() const { return PolylineLength(Points().Span(), false); }

void TsgDXFEllipse::Assign(const TsgDXFEntity& source) {
  TsgDXFArc::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFEllipse*>(&source)) {
    radPt_ = s->radPt_;
    ratio_ = s->ratio_;
    // Has to travel with the centre and axis, as it tells which coordinates they are in.
    world_ = s->world_;
  }
}

}  // namespace plotwright
