// Filled-area entities: plain poly-polygons, gradient fills, curve polygons
// built from boundary paths, patterned hatches and multi-polygons. A fill is
// stored as the file describes it (boundary paths of 2-D edges in the object's
// plane); Prepare turns that into closed rings, the object-to-world matrix, a
// box and, for hatches, the pattern's dash segments.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/lists.h"
#include "model/entity.h"
#include "model/hatch_patterns.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// Boundary edges

enum TsgEdgeType : std::uint8_t {
  // Values 1 to 4 are the edge type codes of a DXF hatch boundary path, so their numbers must not
  // change. A polyline has no such code there, since a flag of the whole path marks it.
  etPolyline = 0,
  etLine = 1,
  etArc = 2,
  etEllipse = 3,
  etSpline = 4,
  etNone = 255,
};

// Common base of the boundary edges. Its defaults describe an edge without geometry: no points, no
// type and nothing to build or clear. Copying goes through Clone and Assign because an edge is
// held through a pointer to this base.
class Tsg2DCurve : public TsgListObject {
 public:
  virtual std::unique_ptr<Tsg2DCurve> Clone() const = 0;
  virtual void Assign(const Tsg2DCurve& source) = 0;
  virtual void ClearPoints() {}
  virtual int PointCount() const { return 0; }
  virtual TF2DPoint EndPoint() const { return {}; }
  virtual TsgEdgeType EdgeType() const { return etNone; }
  virtual TF2DPoint PointAt(int index) const;
  virtual TF2DPoint StartPoint() const { return {}; }
  virtual void BuildPoints() {}
  virtual void Reverse(bool rebuild);
  virtual bool IsEqual(const Tsg2DCurve& other) const;
};

// Keeps just its two ends and no point list. BuildPoints and ClearPoints therefore stay the empty
// base versions, and a line can be read as soon as its ends are set.
class Tsg2DLine : public Tsg2DCurve {
 public:
  Tsg2DLine() = default;
  Tsg2DLine(const TF2DPoint& a, const TF2DPoint& b) : start_(a), end_(b) {}
  std::unique_ptr<Tsg2DCurve> Clone() const override;
  void Assign(const Tsg2DCurve& source) override;
  int PointCount() const override { return 2; }
  TF2DPoint EndPoint() const override { return end_; }
  TsgEdgeType EdgeType() const override { return etLine; }
  // There is no range check: index 0 gives the start, and every other value, even -1 or 5, gives
  // the end.
  TF2DPoint PointAt(int index) const override { return index == 0 ? start_ : end_; }
  TF2DPoint StartPoint() const override { return start_; }
  void Reverse(bool rebuild) override;
  bool IsEqual(const Tsg2DCurve& other) const override;
  void SetStartPoint(const TF2DPoint& p) { start_ = p; }
  void SetEndPoint(const TF2DPoint& p) { end_ = p; }

 private:
  TF2DPoint start_;
  TF2DPoint end_;
};

// Edges with a computed point list.
class Tsg2DPoints : public Tsg2DCurve {
 public:
  // Drops only the derived points; the centre, vertices or control points they come from are
  // separate fields of the derived classes and stay.
  void ClearPoints() override { points_.Free(); }
  int PointCount() const override { return points_.Count(); }
  TF2DPoint EndPoint() const override;
  TF2DPoint PointAt(int index) const override;
  TF2DPoint StartPoint() const override;
  bool IsEqual(const Tsg2DCurve& other) const override;
  const TF2DPointList& Points() const { return points_; }

 protected:
  // Derived data. The setters of arcs, ellipses, polylines and splines change only their own
  // fields and leave this list alone, so after such a change the old points remain until
  // BuildPoints runs again.
  TF2DPointList points_;
};

// An arc given by centre, radius, two parameters and a flag byte. ToParam and Axes are virtual so
// that code written for arcs also works on an ellipse, which gives both another meaning.
class Tsg2DArc : public Tsg2DPoints {
 public:
  std::unique_ptr<Tsg2DCurve> Clone() const override;
  void Assign(const Tsg2DCurve& source) override;
  TsgEdgeType EdgeType() const override { return etArc; }
  void BuildPoints() override;
  void Reverse(bool rebuild) override;
  bool IsEqual(const Tsg2DCurve& other) const override;
  // Parameter angle of an angle (degrees); an arc keeps it.
  virtual double ToParam(double angle) const { return angle; }
  // Major and minor radius and the direction of the major axis.
  virtual void Axes(double& rx, double& ry, double& dc, double& ds) const;

  const TF2DPoint& CenterPoint() const { return center_; }
  void SetCenterPoint(const TF2DPoint& p) { center_ = p; }
  double StartParam() const { return startParam_; }
  void SetStartParam(double a) { startParam_ = a; }
  double EndParam() const { return endParam_; }
  void SetEndParam(double a) { endParam_ = a; }
  double Radius() const { return radius_; }
  void SetRadius(double r) { radius_ = r; }
  bool CounterClockwise() const { return (flags_ & 1) != 0; }
  // Changes bit 0 alone, because bit 1 belongs to the ellipse: flags 2 become 3 when set and go
  // back to 2 when cleared.
  void SetCounterClockwise(bool v) { flags_ = v ? (flags_ | 1) : (flags_ & ~1); }
  std::uint8_t ArcFlags() const { return flags_; }

 protected:
  TF2DPoint center_;
  double endParam_ = 0.0;
  std::uint8_t flags_ = 0;
  // In an ellipse this field holds the axis ratio, so Radius() is a length only for a true arc.
  // Code that handles both kinds should take its lengths from Axes.
  double radius_ = 0.0;
  double startParam_ = 0.0;
};

class Tsg2DEllipse : public Tsg2DArc {
 public:
  // Sets bit 1, so GeometricAngles() starts out true; a plain arc starts with all flags clear.
  Tsg2DEllipse() { flags_ |= 2; }
  std::unique_ptr<Tsg2DCurve> Clone() const override;
  void Assign(const Tsg2DCurve& source) override;
  TsgEdgeType EdgeType() const override { return etEllipse; }
  bool IsEqual(const Tsg2DCurve& other) const override;
  // On an ellipse the angle seen from the centre and the parameter agree only at multiples of 90
  // degrees, unless the ratio is 1. With ratio 0.5, parameter 45 lies at an angle of about 26.57
  // degrees.
  double ToParam(double angle) const override;
  void Axes(double& rx, double& ry, double& dc, double& ds) const override;

  // End of the major axis relative to the centre.
  const TF2DPoint& MajorPoint() const { return major_; }
  void SetMajorPoint(const TF2DPoint& p) { major_ = p; }
  // Radius holds the ratio of minor to major axis.
  double Ratio() const { return radius_; }
  // Writes the inherited radius field, so SetRadius and SetRatio overwrite each other on an
  // ellipse.
  void SetRatio(double r) { radius_ = r; }
  bool GeometricAngles() const { return (flags_ & 2) != 0; }
  void SetGeometricAngles(bool v) { flags_ = v ? (flags_ | 2) : (flags_ & ~2); }

 private:
  TF2DPoint major_;
};

// Keeps the vertices as given, with optional bulges, apart from the inherited computed points.
// PointCount and PointAt therefore read the computed list, not the vertices.
class Tsg2DPolyline : public Tsg2DPoints {
 public:
  std::unique_ptr<Tsg2DCurve> Clone() const override;
  void Assign(const Tsg2DCurve& source) override;
  TsgEdgeType EdgeType() const override { return etPolyline; }
  TF2DPoint EndPoint() const override;
  void BuildPoints() override;
  bool IsEqual(const Tsg2DCurve& other) const override;

  bool Closed() const { return closed_; }
  void SetClosed(bool v) { closed_ = v; }
  const TF2DPointList& Vertexes() const { return vertexes_; }
  // Adds no bulge entry, so an existing bulge list can be shorter than the vertex list. Keep that
  // in mind when indexing Bulges() directly.
  void AddVertex(const TF2DPoint& p) { vertexes_.Add(p); }
  // Readers give a vertex's coordinates one at a time.
  void SetLastVertexY(double y) {
    // A y that arrives before any vertex is dropped, so the vertex has to be added with its x
    // first.
    if (vertexes_.Count() > 0) vertexes_.Last().y = y;
  }
  // Bulge of the last vertex; earlier vertices get 0.
  void SetLastBulge(double bulge);
  // The bulge list, nullptr before the first bulge.
  const TsgSingleList* Bulges() const { return bulges_.get(); }
  // A bulge is the tangent of a quarter of the arc's angle: 0 is a straight segment, 1 a half
  // circle, and the sign gives the direction of the turn.
  double BulgeAt(int index) const;

 private:
  bool closed_ = false;
  TF2DPointList vertexes_;
  std::unique_ptr<TsgSingleList> bulges_;
};

// Control points, knots and optional weights define the curve; the degree and two flags share one
// word. The non-const accessors hand out the lists themselves, so edits through them take effect
// at once but do not refresh the computed points.
class Tsg2DSpline : public Tsg2DPoints {
 public:
  std::unique_ptr<Tsg2DCurve> Clone() const override;
  void Assign(const Tsg2DCurve& source) override;
  TsgEdgeType EdgeType() const override { return etSpline; }
  void BuildPoints() override;
  bool IsEqual(const Tsg2DCurve& other) const override;

  TF2DPointList& ControlPoints() { return controls_; }
  const TF2DPointList& ControlPoints() const { return controls_; }
  TsgSingleList& Knots() { return knots_; }
  const TsgSingleList& Knots() const { return knots_; }
  void AddWeight(float w);
  // Null while the spline has no weight list, so test it before use.
  const TsgSingleList* Weights() const { return weights_.get(); }
  int Degree() const { return static_cast<int>(word_ & 0xFF); }
  // Only the low eight bits are kept, so 259 reads back as 3. The mask on the old word preserves
  // the rational and periodic flags.
  void SetDegree(int d) { word_ = (word_ & ~0xFFu) | (static_cast<std::uint32_t>(d) & 0xFF); }
  bool Rational() const { return (word_ & 0x100) != 0; }
  void SetRational(bool v) { word_ = v ? (word_ | 0x100) : (word_ & ~0x100u); }
  bool Periodic() const { return (word_ & 0x200) != 0; }
  void SetPeriodic(bool v) { word_ = v ? (word_ | 0x200) : (word_ & ~0x200u); }

 private:
  TF2DPointList controls_;
  TsgSingleList knots_;
  std::unique_ptr<TsgSingleList> weights_;
  // Bits 0 to 7 hold the degree, bit 8 rational and bit 9 periodic: a rational, periodic cubic is
  // 0x303.
  std::uint32_t word_ = 0;
};

// One boundary path: the file's path flags (bit 0 external, 1 polyline, 2
// derived, 3 text box, 4 outermost) and its edges in order.
class Tsg2DBoundaryList : public TsgListObject {
 public:
  // A path made without flags counts as external, since bit 0 is set.
  explicit Tsg2DBoundaryList(std::uint8_t flags = 1) : flags_(flags) {}
  std::uint8_t Flags() const { return flags_; }
  void SetFlags(std::uint8_t f) { flags_ = f; }
  int Count() const { return static_cast<int>(edges_.size()); }
  // The index is not checked and must lie in 0 to Count() - 1. The list keeps ownership; the
  // pointer is good until that edge is removed or replaced.
  Tsg2DCurve* Edge(int i) const { return edges_[static_cast<std::size_t>(i)].get(); }
  // Appends an edge and answers it.
  template <typename T>
  T* AddEdge(std::unique_ptr<T> edge) {
    // The address is taken before the move, which leaves the parameter null. It keeps the type T,
    // so the caller can go on filling in an arc or spline without a cast.
    T* raw = edge.get();
    edges_.push_back(std::move(edge));
    return raw;
  }
  std::vector<std::unique_ptr<Tsg2DCurve>>& Edges() { return edges_; }
  const std::vector<std::unique_ptr<Tsg2DCurve>>& Edges() const { return edges_; }
  std::unique_ptr<Tsg2DBoundaryList> Clone() const;

 private:
  std::uint8_t flags_;
  std::vector<std::unique_ptr<Tsg2DCurve>> edges_;
};

// Wraps the paths in an entity of their own, so that they can be added to a curve polygon as a
// child or moved from one owner to another as a unit.
class TsgCADBoundaryData : public TsgDXFEntity {
 public:
  const char* ClassName() const override { return "TsgCADBoundaryData"; }
  Tsg2DBoundaryList* AddBoundary(std::uint8_t flags);
  std::vector<std::unique_ptr<Tsg2DBoundaryList>>& Paths() { return paths_; }
  const std::vector<std::unique_ptr<Tsg2DBoundaryList>>& Paths() const { return paths_; }
  void Assign(const TsgDXFEntity& source) override;

 private:
  // Paths are held by pointer, so a path keeps its address while others are added; a pointer to it
  // ends with its removal.
  std::vector<std::unique_ptr<Tsg2DBoundaryList>> paths_;
};

// ---------------------------------------------------------------------------
// Fill entities

class TsgCADPolyPolygon : public TsgDXFObjectEntityLineType {
 public:
  const char* ClassName() const override { return "TsgCADPolyPolygon"; }
  TsgCADEntityKind Kind() const override { return cePolyPolygon; }
  bool IsDrawable() const override { return true; }

  // Closed rings in the object's plane.
  std::vector<TF2DPointList>& Rings() { return rings_; }
  const std::vector<TF2DPointList>& Rings() const { return rings_; }
  // The stored box (object coordinates, z = 0).
  const TFRect& Box() const { return box_; }

  // --- virtual operations of fills ----------------------------------------
  virtual bool RotatePattern(double /*delta*/) { return false; }
  // False because a plain fill has no pattern to change. The operations in this group have
  // harmless defaults, so callers can use them on any fill without first asking for its kind.
  virtual bool ScalePattern(double /*factor*/) { return false; }
  virtual void BuildMatrix() {}
  virtual void ClearBoundaryData() {}
  virtual void CloseRings();
  virtual TFRect MatrixBox(const TFRect& box) const { return box; }
  virtual std::string HatchName() const { return "SOLID"; }
  virtual bool SolidFill() const { return true; }
  virtual void BuildRings() {}
  virtual void GeneratePattern() {}
  virtual void SetHatchName(const std::string& /*name*/) {}
  virtual void SetSolidFill(bool /*flag*/) {}

  // box_ stays in object coordinates and is mapped on each call by the virtual MatrixBox. A
  // derived class changes the mapping there; storing an already mapped box in box_ would apply the
  // matrix twice.
  TFRect GetBox() const override { return MatrixBox(box_); }
  void EnumBoxPoints(bool allCorners, const TsgBoxPointProc& callback) const override;
  void Prepare(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  std::vector<TF2DPointList> rings_;
  TFRect box_ = EmptyBox;
};

// Adds two colours, an angle, a centred value and a type to the plain fill. Curve polygons,
// hatches and multi-polygons inherit these fields too.
class TsgCADGradientPolygon : public TsgCADPolyPolygon {
 public:
  TsgCADGradientPolygon();
  const char* ClassName() const override { return "TsgCADGradientPolygon"; }
  TsgCADEntityKind Kind() const override { return ceGradientPolygon; }

  // Slots 0 and 1; any higher index reads colour index 7.
  TsgColorCAD GradientColor(int index) const;
  void SetGradientColor(int index, const TsgColorCAD& color);
  double GradientAngle() const { return gradientAngle_; }
  // Reduced to a turn; values of magnitude 2147483647 or more are ignored.
  void SetGradientAngle(double angle);
  std::uint8_t GradientCentered() const { return gradientCentered_; }
  void SetGradientCentered(std::uint8_t v) { gradientCentered_ = v; }
  std::uint8_t GradientType() const { return gradientType_; }
  // Stores the number unchecked, while SetGradientName derives it from a name; whichever is called
  // last wins.
  void SetGradientType(std::uint8_t v) { gradientType_ = v; }
  // The type from a gradient name ("LINEAR" 4, unknown names 10, empty 0).
  void SetGradientName(std::string_view name);
  static std::uint8_t GradientTypeOfName(std::string_view name);

  std::string HatchName() const override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  std::array<TsgColorCAD, 2> gradientColors_;
  double gradientAngle_ = 0.0;
  std::uint8_t gradientCentered_ = 1;
  std::uint8_t gradientType_ = 0;
};

// Takes its outline from owned boundary paths rather than from rings given directly, and places it
// in space by an elevation, an extrusion and a matrix.
class TsgCADCurvePolygon : public TsgCADGradientPolygon {
 public:
  TsgCADCurvePolygon();
  ~TsgCADCurvePolygon() override;
  const char* ClassName() const override { return "TsgCADCurvePolygon"; }
  TsgCADEntityKind Kind() const override { return ceCurvePolygon; }

  // Not an ownership transfer. Don't keep the pointer across TakeBoundaries, SetBoundaries or an
  // Insert of boundary data, which can replace the object.
  TsgCADBoundaryData* Boundaries() const { return boundaries_.get(); }
  // Hands the boundary data over (the polygon keeps an empty one).
  std::unique_ptr<TsgCADBoundaryData> TakeBoundaries();
  void SetBoundaries(std::unique_ptr<TsgCADBoundaryData> data);
  // Uses the boundary data without a null test, so it must be present; BoundaryCount is the call
  // that copes with its absence.
  Tsg2DBoundaryList* AddBoundary(std::uint8_t flags) { return boundaries_->AddBoundary(flags); }
  int BoundaryCount() const {
    // -1 means no boundary data at all, 0 means data without paths. A loop from 0 up to this count
    // runs zero times in both cases.
    return boundaries_ ? static_cast<int>(boundaries_->Paths().size()) : -1;
  }
  Tsg2DBoundaryList* LastBoundary() const;

  const TFPoint& Elevation() const { return elevation_; }
  // Only z counts, as the distance of the plane along its normal: (5, 6, 2) is kept as (0, 0, 2).
  void SetElevation(const TFPoint& p) { elevation_ = TFPoint{0, 0, p.z}; }
  const TFMatrix& OCSMatrix() const { return ocsMatrix_; }

  // The colour the inside is filled with.
  virtual TsgColorCAD FillColor() const { return GetColor(); }
  virtual TFPoint Offset() const { return ZeroPoint; }
  // Ignored here, since the fill colour is the entity's own colour; a multi-polygon stores a
  // separate one.
  virtual void SetFillColor(const TsgColorCAD& /*color*/) {}
  virtual void SetOffset(const TFPoint& /*offset*/) {}
  virtual bool UsesMatrix() const;

  TFPoint GetExtrusion() const override { return extrusion_; }
  void SetExtrusion(const TFPoint& v) override { extrusion_ = v; }
  void BuildMatrix() override;
  void ClearBoundaryData() override;
  TFRect MatrixBox(const TFRect& box) const override;
  void BuildRings() override;
  using TsgDXFEntity::Add;
  // Boundary data added as a child replaces the polygon's own.
  bool Insert(int index, TsgEntityPtr& child) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  std::unique_ptr<TsgCADBoundaryData> boundaries_;
  TFPoint elevation_{0, 0, 0};
  TFPoint extrusion_{0, 0, 1};
  // The defaults of these three fields agree: no elevation and a normal along z need no
  // transformation. SetElevation and SetExtrusion do not touch the matrix, so it follows them only
  // after BuildMatrix.
  TFMatrix ocsMatrix_ = IdentityMatrix;
};

// Adds a line pattern to the curve polygon: owned pattern data, a word with style and pattern
// type, and the generated segments, which are kept apart from the rings.
class TsgCADHatch : public TsgCADCurvePolygon {
 public:
  TsgCADHatch();
  ~TsgCADHatch() override;
  const char* ClassName() const override { return "TsgCADHatch"; }
  TsgCADEntityKind Kind() const override { return ceHatch; }

  TsgCADHatchPatternData* PatternData() const { return patternData_.get(); }
  std::uint8_t GeneratedStyle() const { return static_cast<std::uint8_t>(word_ & 0xFF); }
  // Seven bits from bit 8 upwards, so the answer lies between 0 and 127.
  int PatternType() const { return static_cast<int>((word_ >> 8) & 0x7F); }
  // 0 solid, 1 no fill, 2..7 brush lines, 8 the pattern lines.
  void SetPatternType(int type);
  const TFPointList& PatternSegments() const { return segments_; }
  bool SetPatternAngle(double angle);
  bool SetPatternScale(double scale);
  // Generation under an explicit budget (GeneratePattern uses the default).
  void GeneratePatternWithBudget(const TsgHatchBudget& budget);

  double LineWeight() const override { return lineWeight_; }
  void SetLineWeight(double w) override { lineWeight_ = w; }
  bool RotatePattern(double delta) override;
  bool ScalePattern(double factor) override;
  std::string HatchName() const override;
  // Does not look at the pattern type. SetSolidFill is still the inherited one that does nothing;
  // only the multi-polygon makes this a stored choice.
  bool SolidFill() const override { return false; }
  void GeneratePattern() override;
  void SetHatchName(const std::string& name) override;
  bool Insert(int index, TsgEntityPtr& child) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // Replaces the low byte and leaves the pattern type alone: style 3 turns 0x800 into 0x803, which
  // still reads as type 8.
  void SetGeneratedStyle(std::uint8_t s) { word_ = (word_ & ~0xFFu) | s; }

  std::unique_ptr<TsgCADHatchPatternData> patternData_;
  // Starts with style 0 and pattern type 8, the pattern lines.
  std::uint32_t word_ = 8u << 8;
  TFPointList segments_;
  double lineWeight_ = 0.0;
};

// A hatch with a fill colour and a 2-D offset of its own, whose solid state can be switched.
class TsgCADMPolygon : public TsgCADHatch {
 public:
  TsgCADMPolygon();
  const char* ClassName() const override { return "TsgCADMPolygon"; }
  TsgCADEntityKind Kind() const override { return ceMPolygon; }

  TsgColorCAD FillColor() const override { return fillColor_; }
  void SetFillColor(const TsgColorCAD& c) override { fillColor_ = c; }
  TFPoint Offset() const override { return TFPoint{offset_.x, offset_.y, 0}; }
  // The z of the offset is dropped, and Offset() gives it back as 0.
  void SetOffset(const TFPoint& p) override { offset_ = TF2DPoint{p.x, p.y}; }
  bool UsesMatrix() const override { return true; }
  bool SolidFill() const override { return (Flags() & 1) != 0; }
  // The solid state is bit 0 of the entity's general flags. The other bits are kept, but code that
  // writes the flags as a whole also decides whether the fill is solid.
  void SetSolidFill(bool flag) override { SetFlags(flag ? (Flags() | 1) : (Flags() & ~1u)); }
  void BuildMatrix() override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  TF2DPoint offset_;
  TsgColorCAD fillColor_;
};

}  // namespace plotwright
