/*
 * Turns the boundary edges of hatch entities into closed point rings and cuts pattern lines to
 * those rings. Edges sample themselves in BuildPoints; BuildRings then joins edges whose ends
 * meet, splits loose ones off into further paths and writes a ring for each path it keeps. Prepare
 * fixes the order: matrix, layer, rings, closing, box and last the pattern, which reads both
 * rings_ and box_. BuildRings also reorders, splits and reverses the stored edges, so a later
 * Prepare starts from the boundary as the earlier one left it. Polyline bulges and splines are
 * sampled by a generator the thread shares, borrowed for one call at a time.
 */
#include "model/hatches.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kernel/curve_generator.h"
#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/curves.h"

namespace plotwright {

namespace {

// The tolerance is absolute, whatever the size of the coordinates. NaN is near nothing, not even
// itself, so such edges compare as unequal.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9; }
bool Near(const TF2DPoint& a, const TF2DPoint& b) { return Near(a.x, b.x) && Near(a.y, b.y); }
bool Finite(const TF2DPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double Dist2(const TF2DPoint& a, const TF2DPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

template <typename List>
bool SameLists(const List& a, const List& b) {
  if (a.Count() != b.Count()) return false;
  // The negated test makes a NaN difference count as unequal; a plain "> 1e-9" would let it pass
  // as equal.
  for (int i = 0; i < a.Count(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-9)) return false;
  return true;
}

// Compares in order, so the same outline begun at another vertex or run the other way is
// different.
bool SamePoints(const TF2DPointList& a, const TF2DPointList& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (!Near(a[i], b[i])) return false;
  return true;
}

// Generator of the calling thread, with its sink set for one call and
// released afterwards.
class GeneratorScope {
 public:
  // Scopes must not nest on one thread: an inner one would redirect the shared generator, and its
  // end would leave the outer one without a sink.
  explicit GeneratorScope(TF2DPointList* sink) : g_(ThreadCurveGenerator()) {
    g_.SetPointSink(sink);
  }
  // The generator outlives this scope, so a sink left in place would go on pointing at a list that
  // may be gone.
  ~GeneratorScope() { g_.SetPointSink(static_cast<TF2DPointList*>(nullptr)); }
  GeneratorScope(const GeneratorScope&) = delete;
  GeneratorScope& operator=(const GeneratorScope&) = delete;
  TsgGeneratorShapeEdge* operator->() { return &g_; }

 private:
  TsgGeneratorShapeEdge& g_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Edges

TF2DPoint Tsg2DCurve::PointAt(int) const { return {}; }
// The base has no direction to flip and just recomputes the points on request.
void Tsg2DCurve::Reverse(bool rebuild) {
  if (rebuild) BuildPoints();
}
bool Tsg2DCurve::IsEqual(const Tsg2DCurve& other) const { return EdgeType() == other.EdgeType(); }

std::unique_ptr<Tsg2DCurve> Tsg2DLine::Clone() const {
  return std::make_unique<Tsg2DLine>(start_, end_);
}
// A source of another edge type leaves this edge as it was; the other Assign methods of the edges
// work the same way.
void Tsg2DLine::Assign(const Tsg2DCurve& source) {
  if (const auto* s = dynamic_cast<const Tsg2DLine*>(&source)) {
    start_ = s->start_;
    end_ = s->end_;
  }
}
// Swapping the ends is the whole reversal, so the rebuild flag has no effect here.
void Tsg2DLine::Reverse(bool) { std::swap(start_, end_); }
bool Tsg2DLine::IsEqual(const Tsg2DCurve& other) const {
  const auto* o = dynamic_cast<const Tsg2DLine*>(&other);
  return o && Near(start_, o->start_) && Near(end_, o->end_);
}

TF2DPoint Tsg2DPoints::StartPoint() const { return points_.Count() ? points_[0] : TF2DPoint{}; }
// For edges that keep only points, the ends exist once BuildPoints has run. Before that, or after
// the points are cleared, a default point comes back instead of an error.
TF2DPoint Tsg2DPoints::EndPoint() const {
  return points_.Count() ? points_[points_.Count() - 1] : TF2DPoint{};
}
TF2DPoint Tsg2DPoints::PointAt(int index) const {
  return index >= 0 && index < points_.Count() ? points_[index] : TF2DPoint{};
}
bool Tsg2DPoints::IsEqual(const Tsg2DCurve& other) const {
  const auto* o = dynamic_cast<const Tsg2DPoints*>(&other);
  return o && EdgeType() == other.EdgeType() && SamePoints(points_, o->points_);
}

// --- arcs ------------------------------------------------------------------

std::unique_ptr<Tsg2DCurve> Tsg2DArc::Clone() const {
  auto c = std::make_unique<Tsg2DArc>();
  c->Assign(*this);
  return c;
}
void Tsg2DArc::Assign(const Tsg2DCurve& source) {
  if (const auto* s = dynamic_cast<const Tsg2DArc*>(&source)) {
    points_ = s->points_;
    center_ = s->center_;
    endParam_ = s->endParam_;
    flags_ = s->flags_;
    radius_ = s->radius_;
    startParam_ = s->startParam_;
  }
}

// Gives BuildPoints the two half axes and the cosine and sine of the first axis' direction. A
// circle has equal axes and no turn; the ellipse overrides this, so both share one sampling loop.
void Tsg2DArc::Axes(double& rx, double& ry, double& dc, double& ds) const {
  rx = ry = radius_;
  dc = 1;
  ds = 0;
}

void Tsg2DArc::BuildPoints() {
  const int n = DefaultPartsInCircle();
  double s = startParam_, e = endParam_;
  // Clockwise arcs store mirrored angles. Negating and swapping them gives the same arc as a
  // counterclockwise range s to e, which is then walked from e back to s.
  if (!CounterClockwise()) {
    s = -endParam_;
    e = -startParam_;
  }
  s = ToParam(FMod(360.0, s));
  e = ToParam(FMod(360.0, e));
  // The end must lie beyond the start: 350 to 10 becomes 350 to 370. Equal angles mean a full
  // turn, not an empty arc. The test comes after ToParam because that mapping can change the
  // values.
  if (e < s || SameValues(e, s, 1e-9)) e += 360.0;
  double rx, ry, dc, ds;
  Axes(rx, ry, dc, ds);
  points_.Clear();
  points_.SetCapacity(n + 1);
  const double step = Radians((e - s) / n);
  const double from = Radians(CounterClockwise() ? s : e);
  const double dir = CounterClockwise() ? 1.0 : -1.0;
  for (int i = 0; i <= n; ++i) {
    // The last point takes the end angle itself, not the sum of steps, so rounding does not shift
    // the end that ChainEdges has to match.
    const double a = i == n ? Radians(CounterClockwise() ? e : s) : from + dir * step * i;
    const double ca = std::cos(a), sa = std::sin(a);
    // The point is first placed on an ellipse along the x axis, then turned by the axis direction
    // and moved to the center.
    points_.Add(TF2DPoint{center_.x + rx * ca * dc - ry * sa * ds,
                          center_.y + rx * ca * ds + ry * sa * dc});
  }
}

// Flips the flag and mirrors the angles, so BuildPoints yields the same arc in the opposite order.
// Counterclockwise 30 to 90 becomes clockwise 270 to 330; negated and swapped that is -330 to
// -270, or 30 to 90 within a turn, now walked from 90 down to 30.
void Tsg2DArc::Reverse(bool rebuild) {
  SetCounterClockwise(!CounterClockwise());
  const double s = startParam_;
  startParam_ = 360.0 - endParam_;
  endParam_ = 360.0 - s;
  if (rebuild) BuildPoints();
}

// The sampled points count too, so an arc with built points differs from an equal one whose points
// are cleared.
bool Tsg2DArc::IsEqual(const Tsg2DCurve& other) const {
  const auto* o = dynamic_cast<const Tsg2DArc*>(&other);
  return o && EdgeType() == other.EdgeType() && Near(center_, o->center_) &&
         Near(endParam_, o->endParam_) && flags_ == o->flags_ && Near(radius_, o->radius_) &&
         Near(startParam_, o->startParam_) && SamePoints(points_, o->points_);
}

std::unique_ptr<Tsg2DCurve> Tsg2DEllipse::Clone() const {
  auto c = std::make_unique<Tsg2DEllipse>();
  c->Assign(*this);
  return c;
}
void Tsg2DEllipse::Assign(const Tsg2DCurve& source) {
  // The base copies the arc fields from arcs and ellipses alike; the major axis changes only when
  // the source is an ellipse.
  Tsg2DArc::Assign(source);
  if (const auto* s = dynamic_cast<const Tsg2DEllipse*>(&source)) major_ = s->major_;
}
bool Tsg2DEllipse::IsEqual(const Tsg2DCurve& other) const {
  const auto* o = dynamic_cast<const Tsg2DEllipse*>(&other);
  return o && Tsg2DArc::IsEqual(other) && Near(major_, o->major_);
}

// Maps an angle seen from the center to the ellipse parameter, by tan(t) = tan(angle) / ratio. In
// an ellipse radius_ holds that ratio of minor to major axis, not a length. With ratio 0.5, 45
// degrees gives atan(2), about 63.4.
double Tsg2DEllipse::ToParam(double angle) const {
  if (!GeometricAngles()) return angle;
  const double r = Radians(angle);
  // Near 90 and 270 degrees the tangent grows without bound, while angle and parameter agree
  // there, so the angle is returned unchanged.
  const double c = std::cos(r);
  // A flat ellipse has no parameter to map to.
  if (std::fabs(c) <= 1e-6 || !(radius_ != 0) || !std::isfinite(radius_)) return angle;
  double t = Degrees(std::atan(std::tan(r) / radius_));
  // atan answers only for the right half, so angles on the left need half a turn more: with ratio
  // 0.5, 135 degrees gives -63.4 and then 116.6.
  if (c < 0) {
    t += 180.0;
    t -= 360.0 * std::floor(t / 360.0);
  }
  return t;
}

// The major axis vector supplies both the longer half axis, as its length, and the turn of the
// ellipse; the other half axis is that length times the ratio.
void Tsg2DEllipse::Axes(double& rx, double& ry, double& dc, double& ds) const {
  rx = std::hypot(major_.x, major_.y);
  ry = rx * radius_;
  const double a = std::atan2(major_.y, major_.x);
  dc = std::cos(a);
  ds = std::sin(a);
}

// --- polylines -------------------------------------------------------------

std::unique_ptr<Tsg2DCurve> Tsg2DPolyline::Clone() const {
  auto c = std::make_unique<Tsg2DPolyline>();
  c->Assign(*this);
  return c;
}
void Tsg2DPolyline::Assign(const Tsg2DCurve& source) {
  if (const auto* s = dynamic_cast<const Tsg2DPolyline*>(&source)) {
    points_ = s->points_;
    closed_ = s->closed_;
    vertexes_ = s->vertexes_;
    // The list has a single owner, so the copy gets a list of its own. No list stays no list,
    // which BulgeAt reads as all straight.
    bulges_ = s->bulges_ ? std::make_unique<TsgSingleList>(*s->bulges_) : nullptr;
  }
}

// Answers the last vertex, not the last sampled point: a bulge on the last vertex runs on to the
// first one, so the samples can end there instead.
TF2DPoint Tsg2DPolyline::EndPoint() const {
  if (vertexes_.Count() > 0) return vertexes_[vertexes_.Count() - 1];
  return Tsg2DPoints::EndPoint();
}

// Belongs to the vertex added last, so the vertex must come first; without one the bulge is
// dropped. The list is created only when a bulge is set.
void Tsg2DPolyline::SetLastBulge(double bulge) {
  if (vertexes_.Count() == 0) return;
  if (!bulges_) bulges_ = std::make_unique<TsgSingleList>();
  if (bulges_->Count() < vertexes_.Count()) bulges_->SetCount(vertexes_.Count());
  // Just below the largest float, so the narrowing cast below stays in range even for a huge
  // double.
  constexpr double kMax = 3.4e38;
  (*bulges_)[vertexes_.Count() - 1] = static_cast<float>(std::clamp(bulge, -kMax, kMax));
}

double Tsg2DPolyline::BulgeAt(int index) const {
  return bulges_ && index >= 0 && index < bulges_->Count() ? (*bulges_)[index] : 0.0;
}

void Tsg2DPolyline::BuildPoints() {
  points_.Clear();
  const int count = vertexes_.Count();
  if (count == 0) return;
  const int n = DefaultPartsInCircle();
  // Counted first to reserve room: one point for each vertex and up to n + 1 more for each arc.
  int arcs = 0;
  for (int i = 0; i < count; ++i) arcs += BulgeAt(i) != 0;
  points_.SetCapacity(count + arcs * (n + 1));
  GeneratorScope g(&points_);
  g->SetArcParts(n);
  for (int i = 0; i < count; ++i) {
    const double b = BulgeAt(i);
    const TF2DPoint& v = vertexes_[i];
    // A straight side adds only its own start; its end is the start of the next side.
    if (b == 0) {
      points_.Add(v);
      continue;
    }
    // The last vertex's bulge leads back to the first vertex, whatever closed_ says.
    const TF2DPoint& w = vertexes_[i + 1 < count ? i + 1 : 0];
    // The arc goes straight into points_ through the sink. Should a joint be written twice,
    // AddRingPoint drops the repeat.
    g->BulgeArc(TFPoint{v.x, v.y, 0}, TFPoint{w.x, w.y, 0}, b);
  }
}

bool Tsg2DPolyline::IsEqual(const Tsg2DCurve& other) const {
  const auto* o = dynamic_cast<const Tsg2DPolyline*>(&other);
  if (!o || closed_ != o->closed_ || !SamePoints(vertexes_, o->vertexes_) ||
      !SamePoints(points_, o->points_))
    return false;
  // Reading through BulgeAt makes a missing list equal to one filled with zeros.
  for (int i = 0; i < vertexes_.Count(); ++i)
    if (!Near(BulgeAt(i), o->BulgeAt(i))) return false;
  return true;
}

// --- splines ---------------------------------------------------------------

std::unique_ptr<Tsg2DCurve> Tsg2DSpline::Clone() const {
  auto c = std::make_unique<Tsg2DSpline>();
  c->Assign(*this);
  return c;
}
void Tsg2DSpline::Assign(const Tsg2DCurve& source) {
  if (const auto* s = dynamic_cast<const Tsg2DSpline*>(&source)) {
    points_ = s->points_;
    controls_ = s->controls_;
    knots_ = s->knots_;
    weights_ = s->weights_ ? std::make_unique<TsgSingleList>(*s->weights_) : nullptr;
    word_ = s->word_;
  }
}

// The list appears with the first weight. IsEqual tells a spline without a list from one with
// weights, even if they are all 1.
void Tsg2DSpline::AddWeight(float w) {
  if (!weights_) weights_ = std::make_unique<TsgSingleList>();
  weights_->Add(w);
}

void Tsg2DSpline::BuildPoints() {
  points_.Clear();
  if (controls_.Count() == 0) return;
  const int parts = DefaultPartsInSpline();
  GeneratorScope g(&points_);
  g->SetSplineParts(parts);
  const int degree = Degree();
  // Degrees 1, 2 and 4 to 9 go to the general evaluator, with weights if the spline is rational.
  // Degree 3 and anything outside that range take the cubic B-spline, which is given no weights
  // and steps by 1 / parts.
  if (degree == 1 || degree == 2 || (degree >= 4 && degree <= 9)) {
    std::span<const float> weights;
    if (Rational() && weights_) weights = weights_->Span();
    g->NURBSCurve(controls_.Span(), knots_.Span(), degree, weights);
  } else {
    g->CubicBSpline(controls_.Span(), knots_.Span(), 1.0 / parts);
  }
}

bool Tsg2DSpline::IsEqual(const Tsg2DCurve& other) const {
  const auto* o = dynamic_cast<const Tsg2DSpline*>(&other);
  if (!o || word_ != o->word_ || !SamePoints(controls_, o->controls_) ||
      !SameLists(knots_, o->knots_) || !SamePoints(points_, o->points_))
    return false;
  if ((weights_ != nullptr) != (o->weights_ != nullptr)) return false;
  return !weights_ || SameLists(*weights_, *o->weights_);
}

// ---------------------------------------------------------------------------
// Paths

std::unique_ptr<Tsg2DBoundaryList> Tsg2DBoundaryList::Clone() const {
  // Null edges are left out of the copy, so it can hold fewer edges than its source.
  auto c = std::make_unique<Tsg2DBoundaryList>(flags_);
  c->edges_.reserve(edges_.size());
  for (const auto& e : edges_)
    if (e) c->edges_.push_back(e->Clone());
  return c;
}

// The path stays owned by this object. The pointer survives later additions, since the vector
// moves only the owning pointers, and ends with the path's removal.
Tsg2DBoundaryList* TsgCADBoundaryData::AddBoundary(std::uint8_t flags) {
  paths_.push_back(std::make_unique<Tsg2DBoundaryList>(flags));
  return paths_.back().get();
}

void TsgCADBoundaryData::Assign(const TsgDXFEntity& source) {
  TsgDXFEntity::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADBoundaryData*>(&source)) {
    // Paths are replaced, not added to. They are deep copies, and empty ones are skipped, so
    // indexes may differ from the source.
    paths_.clear();
    for (const auto& p : s->paths_)
      if (p && p->Count() > 0) paths_.push_back(p->Clone());
  }
}

// ---------------------------------------------------------------------------
// Poly-polygon

void TsgCADPolyPolygon::CloseRings() {
  for (TF2DPointList& ring : rings_) {
    if (ring.Count() == 0) continue;
    // Taken by value because Add may move the ring's storage while the point is being appended. A
    // ring of one point already counts as closed.
    const TF2DPoint first = ring[0];
    const TF2DPoint last = ring[ring.Count() - 1];
    if (std::fabs(last.x - first.x) > 1e-9 || std::fabs(last.y - first.y) > 1e-9) ring.Add(first);
  }
}

void TsgCADPolyPolygon::EnumBoxPoints(bool allCorners, const TsgBoxPointProc& callback) const {
  // An entity without ring points, or not yet prepared, has no valid box and so reports no points.
  if (IsBadBox(box_)) return;
  TsgDXFObjectEntityLineType::EnumBoxPoints(allCorners, callback);
}

void TsgCADPolyPolygon::Prepare(TsgDXFConverter* converter) {
  BuildMatrix();
  // Falls back to layer "0" only if there is neither a layer nor a link to one still on record.
  if (!Layer() && converter && !LayerItem().HasLink()) SetLayer(converter->LayerByName("0"));
  TsgDXFObjectEntityLineType::Prepare(converter);
  BuildRings();
  CloseRings();
  box_ = EmptyBox;
  bool any = false;
  for (const TF2DPointList& ring : rings_)
    for (const TF2DPoint& p : ring) {
      ExpandBox(box_, TFPoint{p.x, p.y, 0});
      any = true;
    }
  // With no ring point the box stays EmptyBox and no pattern is generated.
  if (any) {
    const double l = std::min(box_.Left(), box_.Right()), r = std::max(box_.Left(), box_.Right());
    const double b = std::min(box_.Bottom(), box_.Top()), t = std::max(box_.Bottom(), box_.Top());
    // Corners are stored as left-top and right-bottom with z = 0, the form the pattern generator
    // receives.
    box_ = TFRect{{l, t, 0}, {r, b, 0}};
    GeneratePattern();
  }
}

void TsgCADPolyPolygon::Assign(const TsgDXFEntity& source) {
  TsgDXFObjectEntityLineType::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADPolyPolygon*>(&source)) {
    rings_.clear();
    for (const TF2DPointList& r : s->rings_)
      if (r.Count() > 0) rings_.push_back(r);
    box_ = s->box_;
  }
}

// ---------------------------------------------------------------------------
// Gradient polygon

TsgCADGradientPolygon::TsgCADGradientPolygon()
    : gradientColors_{TsgColorCAD::FromRGB(0xFF0000), TsgColorCAD::FromRGB(0xFFFFFF)} {}

TsgColorCAD TsgCADGradientPolygon::GradientColor(int index) const {
  // Only 0 and 1 are stored colors. Another index reads as color 7 here and is ignored by the
  // setter.
  if (index == 0 || index == 1) return gradientColors_[static_cast<std::size_t>(index)];
  return TsgColorCAD::FromIndex(7);
}

void TsgCADGradientPolygon::SetGradientColor(int index, const TsgColorCAD& color) {
  if (index == 0 || index == 1) gradientColors_[static_cast<std::size_t>(index)] = color;
}

void TsgCADGradientPolygon::SetGradientAngle(double angle) {
  // An angle that cannot be normalized leaves the old one in place.
  if (NormalizeAngle(angle)) gradientAngle_ = angle;
}

std::uint8_t TsgCADGradientPolygon::GradientTypeOfName(std::string_view name) {
  while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  // Type 0 means no gradient. The trailing zero characters are cut first, so a name made only of
  // them also ends up here.
  if (name.empty()) return 0;
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static constexpr std::string_view kNames[] = {"CURVED",      "CYLINDER",         "HEMISPHERICAL",
                                                "LINEAR",      "SPHERICAL",        "INVCURVED",
                                                "INVCYLINDER", "INVHEMISPHERICAL", "INVSPHERICAL"};
  // The type is the position in the table plus one, so "linear" gives 4. The table's order is
  // therefore part of the stored value. Unknown names give 10, which still counts as a gradient in
  // HatchName.
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (upper == kNames[i]) return static_cast<std::uint8_t>(i + 1);
  return 10;
}

void TsgCADGradientPolygon::SetGradientName(std::string_view name) {
  gradientType_ = GradientTypeOfName(name);
}

std::string TsgCADGradientPolygon::HatchName() const {
  return gradientType_ != 0 ? "GRADIENT" : TsgCADPolyPolygon::HatchName();
}

void TsgCADGradientPolygon::Assign(const TsgDXFEntity& source) {
  TsgCADPolyPolygon::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADGradientPolygon*>(&source)) {
    gradientColors_ = s->gradientColors_;
    gradientType_ = s->gradientType_;
    gradientAngle_ = s->gradientAngle_;
    gradientCentered_ = s->gradientCentered_;
  }
}

// ---------------------------------------------------------------------------
// Curve polygon

TsgCADCurvePolygon::TsgCADCurvePolygon() : boundaries_(std::make_unique<TsgCADBoundaryData>()) {
  boundaries_->SetOwner(this);
}
TsgCADCurvePolygon::~TsgCADCurvePolygon() = default;

// Hands the paths to the caller and puts an empty container in their place, so boundaries_ does
// not stay null. The old owner link is cut because the data may outlive this entity.
std::unique_ptr<TsgCADBoundaryData> TsgCADCurvePolygon::TakeBoundaries() {
  auto taken = std::move(boundaries_);
  boundaries_ = std::make_unique<TsgCADBoundaryData>();
  boundaries_->SetOwner(this);
  if (taken) taken->SetOwner(nullptr);
  return taken;
}

void TsgCADCurvePolygon::SetBoundaries(std::unique_ptr<TsgCADBoundaryData> data) {
  // Null means no paths: an empty container is stored, since Assign uses boundaries_ without a
  // test.
  if (!data) data = std::make_unique<TsgCADBoundaryData>();
  boundaries_ = std::move(data);
  boundaries_->SetOwner(this);
}

Tsg2DBoundaryList* TsgCADCurvePolygon::LastBoundary() const {
  if (!boundaries_ || boundaries_->Paths().empty()) return nullptr;
  return boundaries_->Paths().back().get();
}

// Compared exactly, so even a tiny tilt or elevation brings the matrix into use.
bool TsgCADCurvePolygon::UsesMatrix() const {
  return !(extrusion_ == TFPoint{0, 0, 1}) || !(elevation_ == TFPoint{0, 0, 0});
}

void TsgCADCurvePolygon::BuildMatrix() {
  // The order of the factors matters: exchanging the elevation offset and the extrusion rotation
  // would give another placement.
  ocsMatrix_ = UsesMatrix() ? FMatMul(ScaleOffsetMatrix(TFPoint{1, 1, 1}, elevation_),
                                      ExtrusionRotationMatrix(extrusion_, 0))
                            : IdentityMatrix;
}

void TsgCADCurvePolygon::ClearBoundaryData() {
  if (boundaries_) boundaries_->Paths().clear();
}

TFRect TsgCADCurvePolygon::MatrixBox(const TFRect& box) const {
  if (UsesMatrix() && !IsBadBox(box)) return TransformBox(box, ocsMatrix_);
  return box;
}

bool TsgCADCurvePolygon::Insert(int, TsgEntityPtr& child) {
  if (auto* data = dynamic_cast<TsgCADBoundaryData*>(child.get())) {
    // Ownership passes here and child is left empty. When false is returned, child is untouched
    // and still belongs to the caller.
    child.release();
    SetBoundaries(std::unique_ptr<TsgCADBoundaryData>(data));
    return true;
  }
  return false;
}

void TsgCADCurvePolygon::Assign(const TsgDXFEntity& source) {
  TsgCADGradientPolygon::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADCurvePolygon*>(&source)) {
    if (s->boundaries_) boundaries_->Assign(*s->boundaries_);
    elevation_ = s->elevation_;
    extrusion_ = s->extrusion_;
    ocsMatrix_ = s->ocsMatrix_;
  }
}

// --- ring building ---------------------------------------------------------

namespace {

// In drawing units. It is both the reach of a joint and the cell width of EndGrid, whose search of
// direct neighbours depends on the two being equal.
constexpr double kChainTol = 0.005;

// Ends of the not yet chained edges of one path, in a grid of cells as wide
// as the tolerance, so each search looks at a few neighbours instead of every
// edge. Searches answer what comparing all edges would: the nearest end
// within the tolerance, the earlier slot on a tie.
class EndGrid {
 public:
  EndGrid(const std::vector<TF2DPoint>& starts, const std::vector<TF2DPoint>& ends,
          const std::vector<int>& slot, const std::vector<char>& chained)
      : starts_(starts), ends_(ends), slot_(slot), chained_(chained), small_(starts.size() <= 32) {
    // Up to 32 edges are compared directly and no cells are built.
    if (small_) return;
    cells_.reserve(starts.size() * 2);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      Put(starts[i], static_cast<int>(i));
      // An edge whose ends coincide, such as a full circle, is entered once.
      if (!(ends[i] == starts[i])) Put(ends[i], static_cast<int>(i));
    }
  }

  // The nearest unchained edge, or -1.
  int Find(const TF2DPoint& c) {
    if (!Finite(c)) return -1;
    if (small_) {
      int best = -1;
      // Distances are compared as squares, which saves the roots. The limit itself is excluded: an
      // end exactly 0.005 away does not join.
      double bestD = kChainTol * kChainTol;
      for (std::size_t e = 0; e < starts_.size(); ++e) {
        if (chained_[e]) continue;
        const double d = std::min(Dist2(starts_[e], c), Dist2(ends_[e], c));
        if (d < bestD ||
            (d == bestD && best >= 0 && slot_[e] < slot_[static_cast<std::size_t>(best)])) {
          best = static_cast<int>(e);
          bestD = d;
        }
      }
      return best;
    }
    // A point within one cell width lies at most one cell away on each axis, so nine cells cover
    // the reach.
    const std::int64_t cx = Cell(c.x), cy = Cell(c.y);
    int best = -1;
    double bestD = kChainTol * kChainTol;
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find(Key(cx + dx, cy + dy));
        if (it == cells_.end()) continue;
        std::vector<int>& bucket = it->second;
        int looked = 0;
        for (std::size_t k = 0; k < bucket.size() && looked < kMaxLook;) {
          const int e = bucket[k];
          // Chained edges are removed when met, by moving the last entry into their place. k stays
          // put because that entry has not been looked at yet, and removals do not count toward
          // kMaxLook.
          if (chained_[static_cast<std::size_t>(e)]) {
            bucket[k] = bucket.back();
            bucket.pop_back();
            continue;
          }
          ++k;
          ++looked;
          const double d = std::min(Dist2(starts_[static_cast<std::size_t>(e)], c),
                                    Dist2(ends_[static_cast<std::size_t>(e)], c));
          if (d < bestD ||
              (d == bestD && best >= 0 &&
               slot_[static_cast<std::size_t>(e)] < slot_[static_cast<std::size_t>(best)])) {
            if (d < kChainTol * kChainTol) {
              best = e;
              bestD = d;
            }
          }
        }
      }
    return best;
  }

 private:
  // A cell crowded beyond this (many ends within a few thousandths) is only
  // partly searched, so a hostile pile of edges cannot make chaining quadratic.
  static constexpr int kMaxLook = 256;
  static std::int64_t Cell(double v) {
    // Rounding down keeps cells equally wide across zero: 0.012 falls in cell 2, -0.001 in cell
    // -1. The clamp keeps the cast defined for huge coordinates and leaves room for the neighbour
    // steps.
    const double c = std::floor(v / kChainTol);
    return static_cast<std::int64_t>(std::clamp(c, -4e15, 4e15));
  }
  // Unsigned, so overflow wraps as defined. Two cells may share a key; the distance test in Find
  // sorts out the strangers.
  static std::uint64_t Key(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
  }
  void Put(const TF2DPoint& p, int e) {
    if (Finite(p)) cells_[Key(Cell(p.x), Cell(p.y))].push_back(e);
  }
  // These refer to ChainEdges' own vectors, so changes to slot and chained show in the next
  // search; the vectors must outlive the grid.
  const std::vector<TF2DPoint>& starts_;
  const std::vector<TF2DPoint>& ends_;
  const std::vector<int>& slot_;
  const std::vector<char>& chained_;
  bool small_;
  std::unordered_map<std::uint64_t, std::vector<int>> cells_;
};

// Chains the edges of one path in place: each chain is a run of edges whose
// ends meet within the tolerance, grown forward from its first edge and then
// backward from that edge's start. Answers the edge count of every chain in
// path order; the edges are reordered accordingly.
std::vector<std::size_t> ChainEdges(std::vector<std::unique_ptr<Tsg2DCurve>>& edges) {
  const std::size_t n = edges.size();
  // The braces build a list with the single element n, so a path of one edge is one chain of
  // length 1.
  if (n <= 1) return {n};
  std::vector<TF2DPoint> starts(n), ends(n);
  for (std::size_t i = 0; i < n; ++i) {
    starts[i] = edges[i]->StartPoint();
    ends[i] = edges[i]->EndPoint();
  }
  std::vector<int> order(n), slot(n);
  // order gives the edge at a position and slot the position of an edge. They must change
  // together, as Find settles ties by slot. A position whose edge was chained backward becomes -1.
  for (std::size_t i = 0; i < n; ++i) order[i] = slot[i] = static_cast<int>(i);
  std::vector<char> chained(n, 0);
  EndGrid grid(starts, ends, slot, chained);
  std::vector<std::size_t> chains;
  std::vector<int> result;
  result.reserve(n);
  std::vector<int> front;
  auto nextLive = [&](std::size_t i) {
    while (i < n && order[i] < 0) ++i;
    return i;
  };
  // The end nearer to c is the joint, so the chain goes on from the other one; on a tie the start
  // is the joint.
  auto otherEnd = [&](int e, const TF2DPoint& c) {
    const auto k = static_cast<std::size_t>(e);
    return Dist2(starts[k], c) <= Dist2(ends[k], c) ? ends[k] : starts[k];
  };
  std::size_t s = nextLive(0);
  while (s < n) {
    const int first = order[s];
    chained[static_cast<std::size_t>(first)] = 1;
    std::size_t i = s;
    std::vector<int> back{first};
    TF2DPoint c = ends[static_cast<std::size_t>(first)];
    for (;;) {
      const int k = grid.Find(c);
      if (k < 0) break;
      // Unchained edges all lie behind position i, so having found k guarantees a live position
      // here.
      const std::size_t next = nextLive(i + 1);
      const int displaced = order[next];
      const int from = slot[static_cast<std::size_t>(k)];
      // k trades places with the edge at that position. With order 0 1 2 3, first edge 0 and k =
      // 3, edge 1 moves to the end and the order becomes 0 3 2 1.
      order[static_cast<std::size_t>(from)] = displaced;
      slot[static_cast<std::size_t>(displaced)] = from;
      order[next] = k;
      slot[static_cast<std::size_t>(k)] = static_cast<int>(next);
      chained[static_cast<std::size_t>(k)] = 1;
      back.push_back(k);
      c = otherEnd(k, c);
      i = next;
    }
    front.clear();
    TF2DPoint f = starts[static_cast<std::size_t>(first)];
    for (;;) {
      const int k = grid.Find(f);
      if (k < 0) break;
      chained[static_cast<std::size_t>(k)] = 1;
      // Backward edges leave a hole instead of trading places; nextLive steps over it.
      order[static_cast<std::size_t>(slot[static_cast<std::size_t>(k)])] = -1;
      front.push_back(k);
      f = otherEnd(k, f);
    }
    // Backward finds are collected moving away from the first edge, so they are reversed. Finds 5
    // then 7, with a forward run 2 4, give 7 5 2 4.
    result.insert(result.end(), front.rbegin(), front.rend());
    result.insert(result.end(), back.begin(), back.end());
    chains.push_back(front.size() + back.size());
    s = nextLive(i + 1);
  }
  std::vector<std::unique_ptr<Tsg2DCurve>> sorted;
  sorted.reserve(n);
  for (int e : result) sorted.push_back(std::move(edges[static_cast<std::size_t>(e)]));
  edges.swap(sorted);
  return chains;
}

void AddRingPoint(TF2DPointList& ring, const TF2DPoint& p) {
  // Non-finite points are left out, as one of them would spoil the box and the pattern.
  if (!Finite(p)) return;
  if (ring.Count() > 0) {
    const TF2DPoint& last = ring[ring.Count() - 1];
    // Drops a point that repeats its predecessor on both axes, as happens where two edges meet.
    if (!(std::fabs(p.x - last.x) > 1e-9 || std::fabs(p.y - last.y) > 1e-9)) return;
  }
  ring.Add(p);
}

}  // namespace

void TsgCADCurvePolygon::BuildRings() {
  rings_.clear();
  if (!boundaries_) return;
  const bool solid = SolidFill();
  auto& paths = boundaries_->Paths();
  // Paths before this index have been chained already; it moves on with each newly chained path.
  std::size_t chainedUntil = 0;
  // Paths are split while they are walked, so the list grows behind the index.
  for (std::size_t pi = 0; pi < paths.size(); ++pi) {
    if (!paths[pi]) break;
    Tsg2DBoundaryList& path = *paths[pi];
    auto& edges = path.Edges();
    // ChainEdges and the loops below use edges without a null test, so empty entries must go
    // first.
    edges.erase(std::remove(edges.begin(), edges.end(), nullptr), edges.end());
    const std::uint8_t flags = path.Flags();
    // Skipped paths give no ring. Under solid fill, flags 32 is skipped while 36, which has bit 4,
    // and 16 are kept. Split pieces inherit the flags and so get the same answer.
    if (edges.empty() || (flags & 128) != 0 || (solid && flags > 31 && (flags & 4) == 0)) continue;
    std::vector<std::size_t> chains;
    if (pi < chainedUntil) {
      // A piece split off an earlier path: already chained, points computed.
      chains.push_back(edges.size());
    } else {
      // Must precede chaining, because curved edges take their ends from the computed points.
      for (auto& e : edges) e->BuildPoints();
      chains = ChainEdges(edges);
      // If path 2 falls into three chains, they will stand at 2, 3 and 4 and this becomes 5, so 3
      // and 4 are not chained again.
      chainedUntil = pi + chains.size();
    }
    if (chains.size() > 1) {
      // Edges that did not join the first chain become paths of their own,
      // right after this one.
      std::vector<std::unique_ptr<Tsg2DBoundaryList>> split;
      std::size_t at = chains[0];
      for (std::size_t c = 1; c < chains.size(); ++c) {
        auto extra = std::make_unique<Tsg2DBoundaryList>(flags);
        auto& dst = extra->Edges();
        for (std::size_t k = 0; k < chains[c]; ++k) dst.push_back(std::move(edges[at + k]));
        at += chains[c];
        split.push_back(std::move(extra));
      }
      // Cuts off the tail, which holds only nulls after the moves above.
      edges.resize(chains[0]);
      paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(pi + 1),
                   std::make_move_iterator(split.begin()), std::make_move_iterator(split.end()));
    }
    // Emission, one ring per path.
    TF2DPointList& ring = rings_.emplace_back();
    Tsg2DBoundaryList& current = *paths[pi];
    for (std::size_t k = 0; k < current.Edges().size(); ++k) {
      Tsg2DCurve& e = *current.Edges()[k];
      const int count = e.PointCount();
      bool forward = true;
      if (k > 0 && ring.Count() > 0) {
        const TF2DPoint last = ring[ring.Count() - 1];
        // An edge is read backward unless its end is farther from the last ring point than its
        // start. After (10,0), an edge from (10,5) to (10,0) compares 0 > 25 and is reversed.
        forward = Dist2(e.EndPoint(), last) > Dist2(e.StartPoint(), last);
      }
      if (forward) {
        for (int i = 0; i < count; ++i) AddRingPoint(ring, e.PointAt(i));
      } else {
        for (int i = count - 1; i >= 0; --i) AddRingPoint(ring, e.PointAt(i));
        // The stored edge now runs the way the ring does. No rebuild is needed, since its points
        // have been read and are cleared below.
        e.Reverse(false);
      }
    }
    // Frees only this path's points; pieces split off still need theirs when their turn comes.
    for (auto& e : current.Edges()) e->ClearPoints();
  }
}

// ---------------------------------------------------------------------------
// Hatch

TsgCADHatch::TsgCADHatch() : patternData_(std::make_unique<TsgCADHatchPatternData>()) {
  patternData_->SetOwner(this);
}
TsgCADHatch::~TsgCADHatch() = default;

void TsgCADHatch::SetPatternType(int type) {
  // Repeating the current type keeps the existing lines; going on would clear them.
  if (type == PatternType()) return;
  word_ = (word_ & ~(0x7Fu << 8)) | ((static_cast<std::uint32_t>(type) & 0x7F) << 8);
  // Type 8 keeps the lines as they are. Any other type replaces them, and types outside 2 to 7 end
  // up with none.
  if (type == 8) return;
  patternData_->Clear();
  // The offset leads from one line to the next. At 45 degrees (1, -1) is square to the lines, a
  // spacing of about 1.41; at 0 and 90 degrees the spacing is 1.
  auto brush = [&](double angle, double sigma) {
    TsgHatchPatternLine& l = patternData_->AddPatternLine();
    l.LineAngle = angle;
    l.Offset = TFPoint{1, sigma, 0};
  };
  switch (type) {
    case 2:
      brush(0, 1);
      break;
    case 3:
      brush(90, 1);
      break;
    case 4:
      brush(-45, 1);
      break;
    case 5:
      brush(45, -1);
      break;
    case 6:
      brush(0, 1);
      brush(90, 1);
      break;
    case 7:
      brush(45, -1);
      brush(-45, 1);
      break;
    default:
      break;
  }
}

bool TsgCADHatch::SetPatternAngle(double angle) {
  // A refused angle changes nothing. Otherwise the type becomes 8, which keeps the turned lines
  // and lets GeneratePattern draw them.
  if (!patternData_->SetPatternAngle(angle)) return false;
  SetPatternType(8);
  return true;
}

bool TsgCADHatch::SetPatternScale(double scale) {
  if (!patternData_->SetPatternScale(scale)) return false;
  SetPatternType(8);
  return true;
}

bool TsgCADHatch::RotatePattern(double delta) {
  // Tiny turns and NaN are refused. Unlike SetPatternAngle, this leaves the pattern type alone.
  if (!(std::fabs(delta) > 1e-6) || !patternData_) return false;
  patternData_->Rotate(delta);
  return true;
}

bool TsgCADHatch::ScalePattern(double factor) {
  // A factor within 1e-6 of 1, or NaN, is refused and leaves the lines as they were.
  if (!(std::fabs(factor - 1) > 1e-6) || !patternData_) return false;
  patternData_->ScaleLines(factor);
  return true;
}

std::string TsgCADHatch::HatchName() const {
  if (patternData_ && !patternData_->PatternName().empty()) return patternData_->PatternName();
  return TsgCADGradientPolygon::HatchName();
}

void TsgCADHatch::SetHatchName(const std::string& name) { patternData_->SetPatternName(name); }

void TsgCADHatch::GeneratePattern() { GeneratePatternWithBudget(TsgHatchBudget{}); }

void TsgCADHatch::GeneratePatternWithBudget(const TsgHatchBudget& budget) {
  // Cleared before the early return, so a change to another type leaves no segments of the old
  // pattern.
  segments_.Clear();
  if (PatternType() != 8 || !patternData_) return;
  std::uint8_t style = GeneratedStyle();
  std::vector<std::span<const TF2DPoint>> rings;
  rings.reserve(rings_.size());
  // The spans point into rings_, which must stay unchanged until generation ends.
  for (const TF2DPointList& r : rings_) rings.push_back(r.Span());
  try {
    GenerateHatchPatternLines(*patternData_, rings, box_, budget, segments_, style);
  } catch (const EsgLimitTimeUsesException&) {
    // Over budget, the partial output is dropped rather than shown as a half-filled hatch, and the
    // old style stays. Other exceptions pass on to the caller.
    segments_.Free();
    return;
  } catch (const EsgLimitMemoryUsesException&) {
    segments_.Free();
    return;
  }
  SetGeneratedStyle(style);
}

bool TsgCADHatch::Insert(int index, TsgEntityPtr& child) {
  if (auto* data = dynamic_cast<TsgCADHatchPatternData*>(child.get())) {
    // Ownership moves to patternData_, replacing the former pattern; other children go on to the
    // base, which takes boundary data.
    child.release();
    patternData_.reset(data);
    patternData_->SetOwner(this);
    return true;
  }
  return TsgCADCurvePolygon::Insert(index, child);
}

void TsgCADHatch::Assign(const TsgDXFEntity& source) {
  TsgCADCurvePolygon::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADHatch*>(&source)) {
    if (s->patternData_) patternData_->Assign(*s->patternData_);
    // Copied as a whole word, because SetPatternType would clear the pattern lines copied just
    // above.
    word_ = s->word_;
    // Rings and box are copied by the base but segments are not; they come back with the next
    // GeneratePattern.
    segments_.Clear();
    lineWeight_ = s->lineWeight_;
  }
}

// ---------------------------------------------------------------------------
// Multi-polygon

TsgCADMPolygon::TsgCADMPolygon() : fillColor_(GetColor()) { SetFlags(Flags() | 1); }

void TsgCADMPolygon::BuildMatrix() {
  // The base call must come first: it overwrites ocsMatrix_, to which the offset is then added.
  TsgCADCurvePolygon::BuildMatrix();
  ocsMatrix_ = FMatMul(TranslationMatrix(TFPoint{offset_.x, offset_.y, 0}), ocsMatrix_);
}

void TsgCADMPolygon::Assign(const TsgDXFEntity& source) {
  TsgCADHatch::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADMPolygon*>(&source)) {
    offset_ = s->offset_;
    fillColor_ = s->fillColor_;
  }
}

}  // namespace plotwright
