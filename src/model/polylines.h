// Polylines with vertices: 2-D and 3-D polylines with bulges and widths,
// light-weight polylines, polygon meshes and polyface meshes. Prepare turns
// the vertices into the world point list, the per-vertex runs and, for wide
// polylines, the outline quadrilaterals.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/curves.h"

namespace plotwright {

// Vertex flags.
inline constexpr std::uint32_t kVertexSplineFrame = 0x10;  // bit 4, frame control point
inline constexpr std::uint32_t kVertex3D = 0x20;           // bit 5, 3-D polyline vertex
inline constexpr std::uint32_t kVertexFaceRecord = 0x80;   // the value 128 alone

class TsgDXFVertex : public TsgDXFEntity {
 public:
  const char* ClassName() const override { return "TsgDXFVertex"; }
  bool StoresHandle() const override { return true; }
  std::uint64_t Handle() const override { return handle_; }
  void SetHandle(std::uint64_t handle) override { handle_ = handle; }
  std::uint32_t Flags() const override { return flags_; }
  void SetFlags(std::uint32_t flags) override { flags_ = flags; }

  const TFPoint& Point() const { return point_; }
  void SetPoint(const TFPoint& p) { point_ = p; }
  double Bulge() const { return bulge_; }
  double StartWidth() const { return extras_ ? extras_->startWidth : 0.0; }
  double EndWidth() const { return extras_ ? extras_->endWidth : 0.0; }
  // Ignored on a 3-D polyline vertex.
  void SetBulge(double b);
  void SetStartWidth(double w);
  void SetEndWidth(double w);
  // Face indexes 1..4; -1 when unset or out of range.
  std::int32_t FaceIndex(int i) const;
  void SetFaceIndex(int i, std::int32_t value);
  bool HasFaceIndexes() const { return extras_ && extras_->hasFaces; }
  const std::array<std::int32_t, 4>* FaceIndexes() const {
    return HasFaceIndexes() ? &extras_->faces : nullptr;
  }

  // Drops bulge and widths (a vertex joining a 3-D polyline).
  void ClearPlanarData();
  bool IsFrameControl() const { return (flags_ & kVertexSplineFrame) != 0; }
  bool IsFaceRecord() const { return flags_ == kVertexFaceRecord; }
  void Assign(const TsgDXFEntity& source) override;

 private:
  // Widths and face indexes, which few vertices have, in one block of their
  // own: a polyline of many vertices is mostly points.
  struct Extras {
    double startWidth = 0.0;
    double endWidth = 0.0;
    std::array<std::int32_t, 4> faces{};
    bool hasFaces = false;
  };
  Extras& EnsureExtras();

  std::uint64_t handle_ = 0;
  TFPoint point_{0, 0, 0};
  double bulge_ = 0.0;
  std::unique_ptr<Extras> extras_;
  std::uint32_t flags_ = 0;
};

class TsgDXFPolyline : public TsgCADBasePolyline {
 public:
  TsgDXFPolyline();
  ~TsgDXFPolyline() override;
  const char* ClassName() const override { return "TsgDXFPolyline"; }
  TsgCADEntityKind Kind() const override { return cePolyline; }

  double Elevation() const { return elevation_; }
  void SetElevation(double e) { elevation_ = e; }
  std::int32_t MeshM() const { return meshM_; }
  void SetMeshM(std::int32_t m) { meshM_ = m; }
  std::int32_t MeshN() const { return meshN_; }
  void SetMeshN(std::int32_t n) { meshN_ = n; }
  double DefaultStartWidth() const { return defaultStartWidth_; }
  void SetDefaultStartWidth(double w) { defaultStartWidth_ = w; }
  double DefaultEndWidth() const { return defaultEndWidth_; }
  void SetDefaultEndWidth(double w) { defaultEndWidth_ = w; }
  double GlobalWidth() const { return globalWidth_; }
  // Negative values are refused; ignored on 3-D polylines.
  void SetGlobalWidth(double w);
  bool Is3D() const { return (polyFlags_ & kPoly3D) != 0; }
  bool IsMesh() const { return (polyFlags_ & kPolyMesh) != 0; }
  bool IsPolyFaceMesh() const { return (polyFlags_ & kPolyFaceMesh) != 0; }

  // Vertices (the polyline's children).
  int Count() const override { return static_cast<int>(vertices_.size()); }
  TsgDXFEntity* Item(int index) const override;
  TsgDXFVertex* Vertex(int index) const;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  // Accepts only TsgDXFVertex objects; on a 3-D polyline the vertex gets bit 5
  // and loses its bulge and widths.
  bool Insert(int index, TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  void Exchange(int i, int j) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  void ClearChildren(bool free = true) override;
  // Convenience for readers: appends a vertex and answers it.
  TsgDXFVertex* AddVertex(const TFPoint& p, double bulge = 0.0, double startWidth = 0.0,
                          double endWidth = 0.0);
  // Room for count more vertices (a reader that knows how many follow).
  void ReserveVertices(int count);

  // Points each vertex contributed: 1 straight, the arc count for a bulge, 4
  // for a face record, -1 for a skipped frame vertex.
  const TsgIntegerList& Runs() const { return runs_; }
  // The four indexes of every face record, in order.
  const std::vector<std::array<std::int32_t, 4>>& Faces() const { return faces_; }
  // Wide outline: quadrilaterals of four points each, world coordinates.
  bool HasOutline() const { return outline_ != nullptr && outline_->Count() > 0; }
  const TFPointList* Outline() const { return outline_.get(); }
  // A width is set on the polyline or on any vertex.
  bool IsWide() const;

  void Assign(const TsgDXFEntity& source) override;

 protected:
  void FinishPoints(TsgDXFConverter* converter) override;
  bool ComputesPointsOnDemand() const override;
  void ComputePoints(TFPointList& out, int parts) const override;
  double ElevationValue() const override { return elevation_; }
  bool IsMeshCurve() const override { return IsMesh() || IsPolyFaceMesh(); }
  void ExpandBoxExtra(TFRect& box) const override;
  // Light-weight polylines keep the z of their points (the elevation is
  // added by the common step).
  virtual bool FlattensElevation() const { return true; }
  bool UsesExtrusion() const;

 private:
  void BuildOutline(TsgDXFConverter* converter);
  void AdjustPoint(TFPoint& p) const;
  // Mesh vertices are taken as they are (M x N of them).
  bool UsesMeshPoints() const;
  // The vertex points in object coordinates with the bulge arcs, appended to
  // out; with runs, each vertex's point count, with centres, each bulge
  // arc's centre.
  void VertexPoints(TFPointList& out, int parts, TsgIntegerList* runs,
                    std::vector<TFPoint>* centres) const;

  double elevation_ = 0.0;
  std::vector<std::unique_ptr<TsgDXFVertex>> vertices_;
  std::int32_t meshM_ = 0;
  std::int32_t meshN_ = 0;
  TsgIntegerList runs_;
  std::vector<std::array<std::int32_t, 4>> faces_;
  std::unique_ptr<TFPointList> outline_;
  double defaultStartWidth_ = 0.0;
  double defaultEndWidth_ = 0.0;
  double globalWidth_ = 0.0;
};

class TsgDXFLWPolyline : public TsgDXFPolyline {
 public:
  const char* ClassName() const override { return "TsgDXFLWPolyline"; }
  TsgCADEntityKind Kind() const override { return ceLWPolyline; }

 protected:
  bool FlattensElevation() const override { return false; }
};

}  // namespace plotwright
