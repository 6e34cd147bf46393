/*
 * Keeps a polyline's vertices and turns them into the points that get drawn. The polyline owns its
 * vertices, and those entering a 3D polyline lose bulge and widths. FinishPoints rebuilds the
 * derived lists: mesh vertices are taken as they stand, other vertices go through VertexPoints,
 * which expands bulges into arcs, and wide polylines also get an outline of quadrilaterals.
 * ComputePoints repeats the point step alone into a caller's list. Geometry is worked out in
 * object coordinates and moved to world coordinates at the end, because widths and arcs lie in the
 * object's own plane.
 */
#include "model/polylines.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kernel/curve_generator.h"
#include "kernel/geometry.h"
#include "model/converter.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// Vertex

void TsgDXFVertex::SetBulge(double b) {
  // A vertex already marked 3D silently keeps its old bulge.
  if (!(flags_ & kVertex3D)) bulge_ = b;
}

// The extras block holds widths and face indexes and is created on first need, so plain vertices
// stay small.
TsgDXFVertex::Extras& TsgDXFVertex::EnsureExtras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

void TsgDXFVertex::SetStartWidth(double w) {
  if (flags_ & kVertex3D) return;
  // A zero width does not create the block, but negative zero does, so that its sign is kept.
  if (extras_ || w != 0 || std::signbit(w)) EnsureExtras().startWidth = w;
}

void TsgDXFVertex::SetEndWidth(double w) {
  if (flags_ & kVertex3D) return;
  if (extras_ || w != 0 || std::signbit(w)) EnsureExtras().endWidth = w;
}

// Writes the fields directly because the setters refuse 3D vertices, which is the very case Insert
// calls this for. Face indexes stay.
void TsgDXFVertex::ClearPlanarData() {
  bulge_ = 0.0;
  if (extras_) extras_->startWidth = extras_->endWidth = 0.0;
}

// Counts from 1 to 4; -1 means a bad position or a vertex without face indexes.
std::int32_t TsgDXFVertex::FaceIndex(int i) const {
  if (!HasFaceIndexes() || i < 1 || i > 4) return -1;
  return extras_->faces[static_cast<std::size_t>(i - 1)];
}

void TsgDXFVertex::SetFaceIndex(int i, std::int32_t value) {
  if (i < 1 || i > 4) return;
  Extras& extras = EnsureExtras();
  // Setting one index marks the whole set as present, so the other three become readable with the
  // values they hold.
  extras.hasFaces = true;
  extras.faces[static_cast<std::size_t>(i - 1)] = value;
}

void TsgDXFVertex::Assign(const TsgDXFEntity& source) {
  TsgDXFEntity::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFVertex*>(&source)) {
    point_ = s->point_;
    flags_ = s->flags_;
    bulge_ = s->bulge_;
    // The extras are cloned, so later width or face changes on one vertex do not reach the other.
    extras_ = s->extras_ ? std::make_unique<Extras>(*s->extras_) : nullptr;
  }
}

// ---------------------------------------------------------------------------
// Polyline: vertex list

TsgDXFPolyline::TsgDXFPolyline() = default;
TsgDXFPolyline::~TsgDXFPolyline() = default;

void TsgDXFPolyline::SetGlobalWidth(double w) {
  // Negative widths and 3D polylines are ignored and the former width stays.
  if (w < 0 || Is3D()) return;
  globalWidth_ = w;
}

TsgDXFEntity* TsgDXFPolyline::Item(int index) const { return Vertex(index); }

TsgDXFVertex* TsgDXFPolyline::Vertex(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return vertices_[static_cast<std::size_t>(index)].get();
}

// On refusal the result is -1 and the caller still owns the child.
int TsgDXFPolyline::Add(TsgEntityPtr& child) {
  const int index = Count();
  return Insert(index, child) ? index : -1;
}

bool TsgDXFPolyline::Insert(int index, TsgEntityPtr& child) {
  auto* vertex = dynamic_cast<TsgDXFVertex*>(child.get());
  // An index equal to Count() is valid and appends.
  if (!vertex || index < 0 || index > Count()) return false;
  if (Is3D()) {
    vertex->SetFlags(vertex->Flags() | kVertex3D);
    vertex->ClearPlanarData();
  }
  // Ownership moves after the checks, so a refused child remains in the caller's pointer.
  child.release();
  vertices_.insert(vertices_.begin() + index, std::unique_ptr<TsgDXFVertex>(vertex));
  vertex->SetOwner(this);
  return true;
}

TsgDXFVertex* TsgDXFPolyline::AddVertex(const TFPoint& p, double bulge, double startWidth,
                                        double endWidth) {
  // What Insert does at the end, without the type check of an arbitrary child.
  auto vertex = std::make_unique<TsgDXFVertex>();
  vertex->SetPoint(p);
  vertex->SetBulge(bulge);
  vertex->SetStartWidth(startWidth);
  vertex->SetEndWidth(endWidth);
  // Must follow the setters above: the bulge and widths they stored are wiped here for a 3D
  // polyline.
  if (Is3D()) {
    vertex->SetFlags(vertex->Flags() | kVertex3D);
    vertex->ClearPlanarData();
  }
  TsgDXFVertex* raw = vertex.get();
  vertices_.push_back(std::move(vertex));
  raw->SetOwner(this);
  return raw;
}

// The count is in addition to the vertices already held, not a new total.
void TsgDXFPolyline::ReserveVertices(int count) {
  if (count > 0) vertices_.reserve(vertices_.size() + static_cast<std::size_t>(count));
}

TsgEntityPtr TsgDXFPolyline::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  TsgEntityPtr result(vertices_[static_cast<std::size_t>(index)].release());
  // The slot is empty after the release; erasing it closes the gap and later vertices move down by
  // one.
  vertices_.erase(vertices_.begin() + index);
  result->SetOwner(nullptr);
  return result;
}

void TsgDXFPolyline::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count()) return;
  std::swap(vertices_[static_cast<std::size_t>(i)], vertices_[static_cast<std::size_t>(j)]);
}

// Searches from the end, so a vertex just appended is found at once; -1 when the child is not
// here.
int TsgDXFPolyline::IndexOf(const TsgDXFEntity* child) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (vertices_[static_cast<std::size_t>(i)].get() == child) return i;
  return -1;
}

// With free false the vertices outlive the list, so the caller must already hold pointers to them
// and take over their deletion.
void TsgDXFPolyline::ClearChildren(bool free) {
  if (!free)
    for (auto& v : vertices_) (void)v.release();
  vertices_.clear();
}

// One nonzero width anywhere is enough, which makes FinishPoints build an outline.
bool TsgDXFPolyline::IsWide() const {
  if (globalWidth_ != 0 || defaultStartWidth_ != 0 || defaultEndWidth_ != 0) return true;
  for (const auto& v : vertices_)
    if (v->StartWidth() != 0 || v->EndWidth() != 0) return true;
  return false;
}

bool TsgDXFPolyline::UsesExtrusion() const {
  return extrusion_ && !Is3D() && !IsMesh() && !IsPolyFaceMesh();
}

// The outline reaches beyond the centre line by half the width, so the box has to take it in.
void TsgDXFPolyline::ExpandBoxExtra(TFRect& box) const {
  if (outline_)
    for (const TFPoint& p : *outline_) ExpandBox(box, p);
}

void TsgDXFPolyline::AdjustPoint(TFPoint& p) const {
  // With elevation 5, a 3D point at z 7 drops to 2, while a planar point goes to 0 whatever its z.
  if (FlattensElevation() && elevation_ != 0) {
    if (Is3D())
      p.z -= elevation_;
    else
      p.z = 0;
  }
}

// ---------------------------------------------------------------------------
// Polyline: points

namespace {

// Reused between polylines: the bulge arc points and the per-vertex arc centres.
thread_local TFPointList tArcPoints;

}  // namespace

bool TsgDXFPolyline::UsesMeshPoints() const {
  // Multiplied in 64 bits so that large mesh sizes cannot overflow. An empty polyline with a zero
  // mesh size also matches.
  return static_cast<std::int64_t>(meshM_) * meshN_ == Count();
}

bool TsgDXFPolyline::ComputesPointsOnDemand() const {
  // Wide polylines keep theirs: the outline is built from them.
  return !UsesMeshPoints() && !IsWide();
}

// Follows the non-mesh path of FinishPoints, without runs or outline, so a change to the point
// steps there belongs here too.
void TsgDXFPolyline::ComputePoints(TFPointList& out, int parts) const {
  out.Clear();
  VertexPoints(out, parts, nullptr, nullptr);
  if (UsesExtrusion()) {
    const TFPoint normal = *extrusion_;
    for (TFPoint& p : out) p = OCSToWCS(p, normal);
  }
}

// Fills out with points in object coordinates. When given, runs gets one entry per vertex: -1 for
// a frame control vertex, 4 for a face record, otherwise the number of points added. The first two
// add no points, so a sum of runs is not a point index.
void TsgDXFPolyline::VertexPoints(TFPointList& out, int parts, TsgIntegerList* runs,
                                  std::vector<TFPoint>* centres) const {
  const int count = Count();
  const bool closed = IsClosed();
  TsgGeneratorShapeEdge& generator = ThreadCurveGenerator();
  generator.SetArcParts(parts);
  TFPointList& arc = tArcPoints;
  // The generator is shared by the thread, so its parts and its sink are set again on each call.
  generator.SetPointSink(&arc);
  // Every bulge arc gives at most the generator's parts + 1 points: the list
  // is sized once.
  const std::int64_t arcPoints = generator.ArcParts() + 1;
  std::int64_t expected = 0;
  for (int i = 0; i < count; ++i) {
    const TsgDXFVertex& v = *vertices_[static_cast<std::size_t>(i)];
    // A bulge on the last vertex counts as an arc just when the polyline is closed, since
    // otherwise it has no end point.
    expected += v.Bulge() != 0 && (i + 1 < count || closed) ? arcPoints : 1;
  }
  out.SetCapacity(static_cast<int>(std::min<std::int64_t>(expected, INT_MAX)));
  if (runs) runs->SetCapacity(count);
  const bool adjusts = FlattensElevation() && elevation_ != 0;

  for (int i = 0; i < count; ++i) {
    const TsgDXFVertex& v = *vertices_[static_cast<std::size_t>(i)];
    if (v.IsFrameControl()) {
      if (runs) runs->Add(-1);
      continue;
    }
    if (v.IsFaceRecord()) {
      if (runs) runs->Add(4);
      continue;
    }
    const TsgDXFVertex* end = nullptr;
    if (i + 1 < count)
      end = vertices_[static_cast<std::size_t>(i) + 1].get();
    else if (closed)
      end = vertices_[0].get();
    TFPoint p = v.Point();
    // A single point is enough for the last vertex of an open polyline, a straight segment, a
    // bulge that is not finite, or ends within 1e-6 of each other, where no usable arc exists.
    if (!end || v.Bulge() == 0 || !std::isfinite(v.Bulge()) ||
        SameFPoints(v.Point(), end->Point(), 1e-6)) {
      AdjustPoint(p);
      out.Add(p);
      if (runs) runs->Add(1);
      continue;
    }
    // The list is reused from vertex to vertex; without this the previous arc would be added
    // again.
    arc.Clear();
    const TsgArcRecord record = generator.BulgeArc(v.Point(), end->Point(), v.Bulge());
    if (centres) {
      // Sized at the first arc and indexed by vertex; it stays empty when there are no arcs.
      if (centres->empty()) centres->resize(static_cast<std::size_t>(count));
      (*centres)[static_cast<std::size_t>(i)] = record.Center;
    }
    // Flattening comes after the arc is generated, so the arc is computed from the unadjusted
    // vertex points.
    if (adjusts)
      for (TFPoint& q : arc) AdjustPoint(q);
    out.AddRange(arc.Span());
    if (runs) runs->Add(arc.Count());
  }
}

void TsgDXFPolyline::FinishPoints(TsgDXFConverter* converter) {
  // Everything derived is dropped first, so an empty polyline ends with empty lists and repeated
  // calls do not pile up points.
  points_.Clear();
  faces_.clear();
  runs_.Clear();
  outline_.reset();
  const int count = Count();
  if (count == 0) return;

  // Mesh vertices are copied unchanged: no bulge, flattening, outline or extrusion applies on this
  // path.
  if (UsesMeshPoints()) {
    points_.SetCapacity(count);
    for (const auto& v : vertices_) {
      if (v->IsFrameControl()) {
        runs_.Add(-1);
      } else if (v->IsFaceRecord()) {
        faces_.push_back(v->FaceIndexes() ? *v->FaceIndexes() : std::array<std::int32_t, 4>{});
        runs_.Add(4);
      } else {
        points_.Add(v->Point());
        runs_.Add(1);
      }
    }
    return;
  }

  pointParts_ = converter ? EffectivePartsInCircle(converter) : kBuiltinPartsInCircle;
  const bool wide = IsWide();
  // Arc centres of the bulge runs, in object coordinates, for the outline.
  std::vector<TFPoint> centres;
  VertexPoints(points_, pointParts_, &runs_, wide ? &centres : nullptr);
  // Face records gave VertexPoints no points; their indexes are gathered here in vertex order.
  for (const auto& v : vertices_)
    if (v->IsFaceRecord())
      faces_.push_back(v->FaceIndexes() ? *v->FaceIndexes() : std::array<std::int32_t, 4>{});
  const bool closed = IsClosed();

  if (wide) {
    // Outline quadrilaterals from the object-coordinate points.
    outline_ = std::make_unique<TFPointList>();
    // Corners run left start, left end, right end, right start, seen along the travel direction.
    // from and to are the centre-line ends, and arcStart marks the first piece of a bulge run.
    struct Quad {
      TFPoint c[4];
      TFPoint from, to;
      bool arcStart;
    };
    std::vector<Quad> quads;
    // Width normalisation.
    const TsgDXFVertex* first = vertices_.empty() ? nullptr : vertices_.front().get();
    // Without a positive first start width, the default start width fills in a missing global
    // width. Otherwise, if every vertex has that same start and end width, it becomes the global
    // width; mixed widths leave the global width as it is.
    if (!first || !(first->StartWidth() > 0)) {
      if (globalWidth_ == 0) globalWidth_ = defaultStartWidth_;
    } else {
      bool same = true;
      double prevStart = first->StartWidth();
      for (const auto& v : vertices_) {
        if (v->EndWidth() != v->StartWidth() || v->StartWidth() != prevStart) {
          same = false;
          break;
        }
        prevStart = v->StartWidth();
      }
      if (same) globalWidth_ = first->StartWidth();
    }
    const int total = points_.Count();
    int index = 0;  // first point of the current vertex's run
    for (int i = 0; i < count; ++i) {
      const int run = runs_[i];
      // An arc may also have four points, so the vertex itself is asked whether 4 means a face
      // record. The index stays put here because these vertices own no points.
      if (run <= 0 || (run == 4 && vertices_[static_cast<std::size_t>(i)]->IsFaceRecord())) {
        continue;
      }
      const TsgDXFVertex& v = *vertices_[static_cast<std::size_t>(i)];
      const int start = index;
      index += run;
      // A nonzero global width overrides the widths of the single vertices.
      double w0 = globalWidth_ != 0 ? globalWidth_ : v.StartWidth();
      double w1 = globalWidth_ != 0 ? globalWidth_ : v.EndWidth();
      if (w0 == 0 && w1 == 0) continue;
      double h0 = std::fabs(w0) / 2;
      double h1 = std::fabs(w1) / 2;
      if (run > 1) {
        // Bulge run: the points lie on an arc; offset along the radius.
        const TFPoint c = centres.empty() ? ZeroPoint : centres[static_cast<std::size_t>(i)];
        const double radius = Distance2D(c, points_[start]);
        if (radius > 1e-9) {
          // Half the width is held to the radius, so the inner edge stops at the centre instead of
          // crossing it.
          h0 = std::min(h0, radius);
          h1 = std::min(h1, radius);
        }
        const double side = v.Bulge() > 0 ? -1.0 : 1.0;  // left of the travel direction
        for (int k = 0; k + 1 < run; ++k) {
          const TFPoint& a = points_[start + k];
          const TFPoint& b = points_[start + k + 1];
          if (SameFPoints(a, b, 1e-12)) continue;
          // The width changes evenly along the run: with five points and half widths 0 to 2, the
          // second piece goes from 0.5 to 1.
          const double ha = h0 + (h1 - h0) * k / (run - 1);
          const double hb = h0 + (h1 - h0) * (k + 1) / (run - 1);
          // The point takes the centre's z, which keeps the offset direction in the plane.
          const TFPoint ua = ScaleFPoint(DirectionVector(c, {a.x, a.y, c.z}), side);
          const TFPoint ub = ScaleFPoint(DirectionVector(c, {b.x, b.y, c.z}), side);
          Quad q{};
          q.c[0] = {a.x + ua.x * ha, a.y + ua.y * ha, a.z};
          q.c[1] = {b.x + ub.x * hb, b.y + ub.y * hb, b.z};
          q.c[2] = {b.x - ub.x * hb, b.y - ub.y * hb, b.z};
          q.c[3] = {a.x - ua.x * ha, a.y - ua.y * ha, a.z};
          q.from = a;
          q.to = b;
          q.arcStart = k == 0;
          quads.push_back(q);
        }
      } else {
        // Straight segment to the next contributed point.
        int next = start + 1;
        // The last point joins back to the first one in a closed polyline; in an open one no
        // segment follows it.
        if (next >= total) {
          if (!closed) continue;
          next = 0;
        }
        const TFPoint& a = points_[start];
        const TFPoint& b = points_[next];
        const double len = Distance2D(a, b);
        // Coinciding points have no direction, and the division by the length below needs one.
        if (len <= 0) continue;
        // Unit normal to the left: from (0,0) to (10,0) it is (0,1), so a width of 2 gives corners
        // (0,1), (10,1), (10,-1) and (0,-1).
        const TFPoint n{-(b.y - a.y) / len, (b.x - a.x) / len, 0};
        Quad q{};
        q.c[0] = {a.x + n.x * h0, a.y + n.y * h0, a.z};
        q.c[1] = {b.x + n.x * h1, b.y + n.y * h1, b.z};
        q.c[2] = {b.x - n.x * h1, b.y - n.y * h1, b.z};
        q.c[3] = {a.x - n.x * h0, a.y - n.y * h0, a.z};
        q.from = a;
        q.to = b;
        q.arcStart = false;
        quads.push_back(q);
      }
    }
    // Joints: where one quadrilateral ends at the point the next starts, the
    // side lines meet at their intersection unless the turn is too sharp.
    const std::size_t nq = quads.size();
    // A closed polyline also joins its last quadrilateral to the first.
    const std::size_t pairs = closed ? nq : (nq > 0 ? nq - 1 : 0);
    for (std::size_t k = 0; k < pairs && nq > 1; ++k) {
      Quad& q1 = quads[k];
      Quad& q2 = quads[(k + 1) % nq];
      // Pieces dropped for zero width leave a gap, and the ends beside it keep their square cut.
      if (!SameFPoints(q1.to, q2.from, 1e-9)) continue;
      const double minAngle = q2.arcStart ? 29.0 : 14.5;
      const bool strict = q2.arcStart;
      // Side 0: corners 0-1 of q1 and 0-1 of q2; side 1: corners 3-2.
      const int sides[2][2] = {{0, 1}, {3, 2}};
      for (const auto& sd : sides) {
        TFPoint x;
        // Side lines without an intersection, such as parallel ones, keep their corners.
        if (!LinesIntersection(q1.c[sd[0]], q1.c[sd[1]], q2.c[sd[0]], q2.c[sd[1]], x, 1e-15))
          continue;
        x.z = q1.c[sd[1]].z;
        const TFPoint& c1 = q1.c[sd[1]];
        const TFPoint& c2 = q2.c[sd[0]];
        if (SameFPoints(x, c1, 1e-9) && SameFPoints(x, c2, 1e-9)) continue;
        const double angle = VertexAngle(c1, x, c2);
        // The limit is higher, and must be exceeded, when the next piece starts an arc. Below it
        // the corners stay apart, which avoids a long spike.
        if (strict ? angle > minAngle : angle >= minAngle) {
          // Both corners move to the same point, closing the wedge between the two pieces on this
          // side.
          q1.c[sd[1]] = x;
          q2.c[sd[0]] = x;
        }
      }
    }
    // Four points per quadrilateral in corner order, so readers can step through the outline by
    // fours.
    outline_->SetCapacity(static_cast<int>(nq * 4));
    for (const Quad& q : quads)
      for (const TFPoint& c : q.c) outline_->Add(c);
    // Done after offsets and joints, which work on x and y in the object plane.
    if (UsesExtrusion())
      for (TFPoint& p : *outline_) p = OCSToWCS(p, *extrusion_);
  }

  // The centre line is converted last, because the outline above reads points_ in object
  // coordinates.
  if (UsesExtrusion()) {
    const TFPoint normal = *extrusion_;
    for (TFPoint& p : points_) p = OCSToWCS(p, normal);
  }
}

void TsgDXFPolyline::Assign(const TsgDXFEntity& source) {
  TsgCADBasePolyline::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFPolyline*>(&source)) {
    elevation_ = s->elevation_;
    meshM_ = s->meshM_;
    meshN_ = s->meshN_;
    defaultStartWidth_ = s->defaultStartWidth_;
    defaultEndWidth_ = s->defaultEndWidth_;
    globalWidth_ = s->globalWidth_;
    // The vertices are replaced by copies owned by this polyline, so neither polyline shares
    // vertices with the other.
    vertices_.clear();
    for (const auto& v : s->vertices_) {
      auto copy = std::make_unique<TsgDXFVertex>();
      copy->Assign(*v);
      copy->SetOwner(this);
      vertices_.push_back(std::move(copy));
    }
    // The derived lists are copied along with the vertices they were built from.
    runs_ = s->runs_;
    faces_ = s->faces_;
    outline_ = s->outline_ ? std::make_unique<TFPointList>(*s->outline_) : nullptr;
  }
}

}  // namespace plotwright
