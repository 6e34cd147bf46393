// Simple graphical entities (point, line, solid, trace, 3-D face) and the
// curves that keep a computed world-coordinate point list: the common base
// TsgCADBasePolyline with circle, arc and ellipse. Polylines live in
// model/polylines.h, splines and helixes in model/splines.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "kernel/lists.h"
#include "model/entity.h"

namespace plotwright {

// Flags of TsgCADBasePolyline descendants.
inline constexpr std::uint32_t kPolyClosed = 0x01;             // bit 0
inline constexpr std::uint32_t kPoly3D = 0x08;                 // bit 3
inline constexpr std::uint32_t kPolyMesh = 0x10;               // bit 4
inline constexpr std::uint32_t kPolyMeshClosedN = 0x20;        // bit 5, also closes
inline constexpr std::uint32_t kPolyFaceMesh = 0x40;           // bit 6
inline constexpr std::uint32_t kPolyContinuousPattern = 0x80;  // bit 7
inline constexpr std::uint32_t kPolyPatternBaked = 0x400;      // bit 10

// Number of segments of a full circle for a database (its default when unset).
int EffectivePartsInCircle(const TsgDXFConverter* converter);
int EffectivePartsInSpline(const TsgDXFConverter* converter);

class TsgGeneratorShapeEdge;
// A curve generator of the calling thread, reused by every Prepare so that
// its work arrays are allocated once.
TsgGeneratorShapeEdge& ThreadCurveGenerator();

// ---------------------------------------------------------------------------

class TsgDXFPoint : public TsgDXFCustomVertex {
 public:
  const char* ClassName() const override { return "TsgDXFPoint"; }
  TsgCADEntityKind Kind() const override { return cePoint; }

  TFPoint GetExtrusion() const override { return extrusion_; }
  // (0,0,0) stores (0,0,1).
  void SetExtrusion(const TFPoint& v) override;
  double Thickness() const { return thickness_; }
  void SetThickness(double t) { thickness_ = t; }

  // The point, grown by the display figure when there is one.
  TFRect GetBox() const override;
  void Prepare(TsgDXFConverter* converter) override;
  // Rebuilds the display figure for a point mode (PDMODE, lowest 8 bits used)
  // and size (PDSIZE). Modes 0 and 1 drop the figure.
  void BuildFigure(int mode, double size, int partsInCircle);

  // Display figure: rings of points, FigureCounts()[i] points each, in world
  // coordinates. Empty when the point is shown as a dot.
  bool HasFigure() const { return figure_ != nullptr; }
  std::span<const TFPoint> FigurePoints() const;
  std::span<const std::int32_t> FigureCounts() const;
  TFRect FigureBox() const { return figure_ ? figure_->Box : EmptyBox; }
  void Assign(const TsgDXFEntity& source) override;

 private:
  struct Figure {
    TFRect Box = EmptyBox;
    TFPointList Points;
    TsgIntegerList Counts;
  };
  TFPoint extrusion_{0, 0, 1};
  double thickness_ = 0.0;
  std::unique_ptr<Figure> figure_;
};

class TsgDXFLine : public TsgDXFPenLine {
 public:
  const char* ClassName() const override { return "TsgDXFLine"; }
  TsgCADEntityKind Kind() const override { return ceLine; }

  const TFPoint& Point1() const { return point1_; }
  void SetPoint1(const TFPoint& p) { point1_ = p; }
  // Distance of the ends (0 below 1e-9).
  double Length() const;
  // Direction from start to end in degrees, [0, 360).
  double Angle() const;

  TFRect GetBox() const override;
  // Gives a line without layer the layer "0".
  void Prepare(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  void PrepareLayer(TsgDXFConverter* converter);
  TFPoint point1_{0, 0, 0};
};

// A line without an end: from its base point along its direction (RAY), or
// both ways (XLINE, a construction line). Point is the base point and Point1
// the base point moved by the unit direction. It has no box of its own, so it
// never widens the drawing; the renderer draws it across the extent of the
// rest.
class TsgDXFRay : public TsgDXFLine {
 public:
  const char* ClassName() const override { return "TsgDXFRay"; }
  TsgCADEntityKind Kind() const override { return ceRay; }
  TFPoint Direction() const {
    return TFPoint{point1_.x - point_.x, point1_.y - point_.y, point1_.z - point_.z};
  }
  // A direction of no length leaves the ray pointing along x.
  void SetDirection(const TFPoint& d);
  TFRect GetBox() const override { return EmptyBox; }
};

class TsgDXFXLine : public TsgDXFRay {
 public:
  const char* ClassName() const override { return "TsgDXFXLine"; }
  TsgCADEntityKind Kind() const override { return ceXLine; }
};

// Four-cornered filled area. Corners are kept in file order (Point, Point1,
// Point2, Point3); the outline runs Point, Point1, Point3, Point2.
class TsgDXFSolid : public TsgDXFLine {
 public:
  const char* ClassName() const override { return "TsgDXFSolid"; }
  TsgCADEntityKind Kind() const override { return ceSolid; }

  const TFPoint& Point2() const { return point2_; }
  void SetPoint2(const TFPoint& p) { point2_ = p; }
  const TFPoint& Point3() const { return point3_; }
  void SetPoint3(const TFPoint& p) { point3_ = p; }
  // The corner of file position i (0..3).
  const TFPoint& Corner(int i) const;

  // The four corners in outline order, in world coordinates.
  std::array<TFPoint, 4> Outline() const;
  bool HasWorldCorners() const { return world_ != nullptr; }

  TFRect GetBox() const override;
  void Prepare(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  TFPoint point2_{0, 0, 0};
  TFPoint point3_{0, 0, 0};
  std::unique_ptr<std::array<TFPoint, 4>> world_;
};

class TsgDXFTrace : public TsgDXFSolid {
 public:
  const char* ClassName() const override { return "TsgDXFTrace"; }
  TsgCADEntityKind Kind() const override { return ceTrace; }
};

class TsgDXF3dFace : public TsgDXFSolid {
 public:
  const char* ClassName() const override { return "TsgDXF3dFace"; }
  TsgCADEntityKind Kind() const override { return ce3dFace; }
  // Edge visibility bits as read (bit i set: edge i hidden).
  std::uint32_t Flags() const override { return edgeFlags_; }
  void SetFlags(std::uint32_t flags) override { edgeFlags_ = flags; }
  // 3-D faces are in world coordinates: no extrusion conversion.
  void Prepare(TsgDXFConverter* converter) override;

 private:
  std::uint32_t edgeFlags_ = 0;
};

// Marker that ends a vertex or attribute sequence in a file; containers
// refuse it.
class TsgDXFSeqend : public TsgDXFObjectEntity {
 public:
  const char* ClassName() const override { return "TsgDXFSeqend"; }
  TsgCADEntityKind Kind() const override { return ceSeqend; }
};

// ---------------------------------------------------------------------------
// Base of every curve that keeps a computed point list.

class TsgCADBasePolyline : public TsgDXFPenLine {
 public:
  const char* ClassName() const override { return "TsgCADBasePolyline"; }

  // The computed polyline in world coordinates. Curves that can compute it
  // again from their own data (circles, arcs, ellipses, thin polylines) do
  // not keep it after preparation: it is computed here on first use and kept
  // from then on. Not for a first use from several threads at once.
  const TFPointList& Points() const;
  TFPointList& Points();
  // The points for one use, without keeping them: the kept list, or the
  // curve computed into scratch when it is not kept. Painting takes this
  // path, so a drawing holds no curve's points while it is drawn.
  std::span<const TFPoint> PointsFor(TFPointList& scratch) const;
  // Curve flags (kPolyClosed, ...); separate from the entity's visibility bits.
  std::uint32_t Flags() const override { return polyFlags_; }
  void SetFlags(std::uint32_t flags) override { polyFlags_ = flags; }
  bool IsClosed() const { return (polyFlags_ & (kPolyClosed | kPolyMeshClosedN)) != 0; }
  void SetClosed(bool closed);
  TFRect GetBox() const override { return box_; }
  std::uint8_t CurveResolutionUse() const override { return cruCircle; }

  // Common steps around the class step FinishPoints.
  void Prepare(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // The class-specific point computation (points are cleared by it).
  virtual void FinishPoints(TsgDXFConverter* converter) = 0;
  // Whether the points follow from the curve's own data and the number of
  // parts alone; such a curve drops them after preparation. Answered before
  // FinishPoints.
  virtual bool ComputesPointsOnDemand() const { return false; }
  // FinishPoints' point work for such curves, in object-to-world order, into
  // out (cleared first) with the given parts in a circle.
  virtual void ComputePoints(TFPointList& /*out*/, int /*parts*/) const {}
  // Elevation added to every point before the thickness copy (polylines).
  virtual double ElevationValue() const { return 0.0; }
  virtual bool IsMeshCurve() const { return false; }
  // Extra points the box covers (the wide outline of polylines).
  virtual void ExpandBoxExtra(TFRect&) const {}

  // FinishPoints, the elevation and thickness, and the box of the points.
  void FinishPointsAndBox(TsgDXFConverter* converter);
  // Elevation and thickness copy, after FinishPoints.
  void RaisePoints(TFPointList& points) const;
  // A dropped list computed again into out.
  void RecomputePoints(TFPointList& out) const;

  mutable TFPointList points_;
  std::uint32_t polyFlags_ = 0;
  // Parts in a circle the points were computed with (for a recomputation).
  std::int32_t pointParts_ = 0;
  // The points were dropped after preparation (see Points).
  mutable bool pointsDropped_ = false;
  TFRect box_ = EmptyBox;
};

class TsgDXFCircle : public TsgCADBasePolyline {
 public:
  TsgDXFCircle() { polyFlags_ = kPolyClosed | kPolyContinuousPattern; }
  const char* ClassName() const override { return "TsgDXFCircle"; }
  TsgCADEntityKind Kind() const override { return ceCircle; }

  double Radius() const { return radius_; }
  // Values of 1e-9 and below are ignored.
  virtual void SetRadius(double r);
  // Area and length of the curve (full circle, or the arc's sector and arc).
  virtual double Area() const;
  virtual double Length() const;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  void FinishPoints(TsgDXFConverter* converter) override;
  bool ComputesPointsOnDemand() const override { return true; }
  void ComputePoints(TFPointList& out, int parts) const override;
  // Sweep in degrees after the normalisation rules (start, end).
  virtual void SweepAngles(double& a, double& b) const;
  // Axis direction and minor radius of the curve.
  virtual void AxisParameters(double& rx, double& ry, double& c, double& s) const;
  virtual bool IsOpenCurve() const { return false; }

  double radius_ = 0.0;
};

class TsgDXFArc : public TsgDXFCircle {
 public:
  TsgDXFArc() { polyFlags_ = kPolyContinuousPattern; }
  const char* ClassName() const override { return "TsgDXFArc"; }
  TsgCADEntityKind Kind() const override { return ceArc; }

  double StartAngle() const { return startAngle_; }
  void SetStartAngle(double a) { startAngle_ = a; }
  double EndAngle() const { return endAngle_; }
  void SetEndAngle(double a) { endAngle_ = a; }
  double Area() const override;
  double Length() const override;
  // Height of the arc over its chord.
  double ChordHeight() const;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  void SweepAngles(double& a, double& b) const override;
  bool IsOpenCurve() const override { return true; }
  double endAngle_ = 360.0;
  double startAngle_ = 0.0;
};

class TsgDXFEllipse : public TsgDXFArc {
 public:
  const char* ClassName() const override { return "TsgDXFEllipse"; }
  TsgCADEntityKind Kind() const override { return ceEllipse; }

  // Major-axis end relative to the centre.
  const TFPoint& RadPt() const { return radPt_; }
  void SetRadPt(const TFPoint& p);
  double Ratio() const { return ratio_; }
  void SetRatio(double r) { ratio_ = r; }
  // Centre and axis are still in world coordinates (until the first Prepare
  // with an extrusion moves them into the object system).
  bool WorldCoordinates() const { return world_; }
  void SetWorldCoordinates(bool world) { world_ = world; }
  // The radius is derived from RadPt.
  void SetRadius(double) override {}
  double Area() const override;
  double Length() const override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  void FinishPoints(TsgDXFConverter* converter) override;
  void SweepAngles(double& a, double& b) const override;
  void AxisParameters(double& rx, double& ry, double& c, double& s) const override;

  TFPoint radPt_{1, 0, 0};
  double ratio_ = 1.0;
  bool world_ = true;
};

}  // namespace plotwright
