// Multilines: runs of parallel lines (elements) along one path of vertices,
// laid out by a multiline style. A multiline is an insert that owns its block;
// Prepare rebuilds that block from the vertices and the style (one polyline
// per element piece, the fill underneath, caps and joints), and the renderer
// draws it like any insert.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/lists.h"
#include "model/entity.h"
#include "model/inserts.h"

namespace plotwright {

class TsgDXFBlock;
class TsgDXFPolyline;

// Style flags.
inline constexpr std::uint32_t kMLineStyleFill = 0x0001;
inline constexpr std::uint32_t kMLineStyleJoints = 0x0002;  // lines across at every joint
inline constexpr std::uint32_t kMLineStyleStartLine = 0x0010;
inline constexpr std::uint32_t kMLineStyleStartInnerArcs = 0x0020;
inline constexpr std::uint32_t kMLineStyleStartOuterArc = 0x0040;
inline constexpr std::uint32_t kMLineStyleEndLine = 0x0100;
inline constexpr std::uint32_t kMLineStyleEndInnerArcs = 0x0200;
inline constexpr std::uint32_t kMLineStyleEndOuterArc = 0x0400;

// Flags of a multiline.
inline constexpr std::uint32_t kMLineHasVertices = 0x01;
inline constexpr std::uint32_t kMLineClosed = 0x02;
inline constexpr std::uint32_t kMLineSuppressStartCaps = 0x04;
inline constexpr std::uint32_t kMLineSuppressEndCaps = 0x08;

// Most elements a style or a vertex keeps. Real styles have at most 16; the
// bound keeps a hostile file from multiplying memory.
inline constexpr int kMaxMLineElements = 1024;

// One element of a style: colour, line type and distance from the path.
class TsgMLineEntry : public TsgDXFEntity {
 public:
  ~TsgMLineEntry() override;
  const char* ClassName() const override { return "TsgMLineEntry"; }

  TsgColorCAD GetColor() const override { return color_; }
  void SetColor(const TsgColorCAD& color) override { color_ = color; }
  TsgDXFLineType* LineType() const override;
  void SetLineType(TsgDXFLineType* lineType) override;
  void SetLineTypeLink(TsgLinkObject link) { lineType_.SetLink(std::move(link)); }
  const TsgTableItem& LineTypeItem() const { return lineType_; }
  double Offset() const { return offset_; }
  void SetOffset(double offset) { offset_ = offset; }

  // A line type still named by a link is looked up in LTYPE.
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override { lineType_.Clear(); }
  void Assign(const TsgDXFEntity& source) override;

 private:
  TsgColorCAD color_ = TsgColorCAD::FromIndex(clByLayer);
  TsgTableItem lineType_;
  double offset_ = 0.0;
};

// A multiline style (an item of the MLINESTYLES dictionary): its elements in
// order, the fill colour (GetColor) and the flags of fill, joints and caps.
class TsgMLineStyle : public TsgDXFOwneredItem {
 public:
  TsgMLineStyle();
  ~TsgMLineStyle() override;
  const char* ClassName() const override { return "TsgMLineStyle"; }

  // The fill colour.
  TsgColorCAD GetColor() const override { return fillColor_; }
  void SetColor(const TsgColorCAD& color) override { fillColor_ = color; }
  std::uint32_t Flags() const override { return flags_; }
  void SetFlags(std::uint32_t flags) override { flags_ = flags; }
  // Cap angles in degrees as read (the vertex data already holds the
  // geometry they produced).
  double StartAngle() const { return startAngle_; }
  void SetStartAngle(double degrees) { startAngle_ = degrees; }
  double EndAngle() const { return endAngle_; }
  void SetEndAngle(double degrees) { endAngle_ = degrees; }

  // Elements (the style's children; only TsgMLineEntry objects are accepted,
  // at most kMaxMLineElements).
  int Count() const override { return static_cast<int>(entries_.size()); }
  TsgDXFEntity* Item(int index) const override;
  TsgMLineEntry* Entry(int index) const;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  bool Insert(int index, TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  void Exchange(int i, int j) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  void ClearChildren(bool free = true) override;
  // Appends an element; nullptr when the style is full.
  TsgMLineEntry* AddEntry(const TsgColorCAD& color, TsgDXFLineType* lineType, double offset);

  // Copies the flags, fill colour and angles, and replaces the elements by
  // copies of the source's.
  void Assign(const TsgDXFEntity& source) override;

 private:
  TsgColorCAD fillColor_ = TsgColorCAD::FromIndex(clByLayer);
  std::uint32_t flags_ = 0;
  double startAngle_ = 90.0;
  double endAngle_ = 90.0;
  std::vector<std::unique_ptr<TsgMLineEntry>> entries_;
};

// A vertex of a multiline: its point, the unit direction of the segment that
// starts here, the miter direction, and one parameter list per element. The
// first value of a list is the distance from Point along the miter to the
// element; the following values are distances along the segment direction
// from there, in pairs giving the ends of the drawn pieces.
class TsgMVertex : public TsgDXFEntity {
 public:
  const char* ClassName() const override { return "TsgMVertex"; }

  const TFPoint& Point() const { return point_; }
  void SetPoint(const TFPoint& p) { point_ = p; }
  const TFPoint& Direction() const { return direction_; }
  void SetDirection(const TFPoint& d) { direction_ = d; }
  const TFPoint& Miter() const { return miter_; }
  void SetMiter(const TFPoint& m) { miter_ = m; }

  // Pads the last list to two values, then starts a new one. Lists beyond
  // kMaxMLineElements are refused (false), and so are their parameters.
  bool AddElement();
  // Appends to the last list (starting one when there is none). Values are
  // kept in single precision, limited to its range.
  void AddParameter(double value);
  int ElementCount() const { return static_cast<int>(lists_.size()); }
  // 0 for an element without a list.
  int ParameterCount(int element) const;
  // 0 outside the list.
  double Parameter(int element, int index) const;
  const TsgSingleList* Parameters(int element) const;

  void Assign(const TsgDXFEntity& source) override;

 private:
  TFPoint point_{0, 0, 0};
  TFPoint direction_{1, 0, 0};
  TFPoint miter_{0, 1, 0};
  std::vector<TsgSingleList> lists_;
  bool overflow_ = false;
};

// A multiline (kind 41): an insert of its own block, rebuilt by Prepare.
class TsgCADMLine : public TsgDXFInsert {
 public:
  TsgCADMLine();
  ~TsgCADMLine() override;
  const char* ClassName() const override { return "TsgCADMLine"; }
  TsgCADEntityKind Kind() const override { return ceMLine; }

  // The style, or nullptr while it is unresolved.
  TsgMLineStyle* Style() const;
  void SetStyle(TsgMLineStyle* style);
  void SetStyleLink(TsgLinkObject link) { style_.SetLink(std::move(link)); }
  const TsgTableItem& StyleItem() const { return style_; }

  // The multiline's own flags (closed, suppressed caps); visibility is kept
  // apart from them.
  std::uint32_t Flags() const override { return mlineFlags_; }
  void SetFlags(std::uint32_t flags) override { mlineFlags_ = flags; }
  bool IsClosed() const { return (mlineFlags_ & kMLineClosed) != 0; }
  // 0 top, 1 zero, 2 bottom; stored only (the vertex parameters hold the
  // offsets it produced).
  std::uint8_t Justify() const { return justify_; }
  void SetJustify(std::uint8_t justify) { justify_ = justify; }
  // Scale and start point as read; stored only.
  double MLineScale() const { return mlineScale_; }
  void SetMLineScale(double scale) { mlineScale_ = scale; }
  const TFPoint& StartPoint() const { return startPoint_; }
  void SetStartPoint(const TFPoint& p) { startPoint_ = p; }
  // The vertices are in world coordinates: the extrusion is kept for the
  // element curves and never moves the block.
  TFPoint GetExtrusion() const override { return mlineExtrusion_; }
  void SetExtrusion(const TFPoint& v) override;

  // Vertices (the multiline's children; only TsgMVertex objects are accepted).
  int Count() const override { return static_cast<int>(vertices_.size()); }
  TsgDXFEntity* Item(int index) const override;
  TsgMVertex* Vertex(int index) const;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  bool Insert(int index, TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  void Exchange(int i, int j) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  void ClearChildren(bool free = true) override;
  TsgMVertex* AddVertex(const TFPoint& point, const TFPoint& direction, const TFPoint& miter);

  // The block the multiline owns and rebuilds.
  TsgDXFBlock* OwnBlock() const { return ownBlock_.get(); }

  std::uint8_t CurveResolutionUse() const override { return cruCircle; }
  void SetConverter(TsgDXFConverter* converter) override;
  // Rebuilds the block from the vertices and the style; without a style
  // nothing happens.
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  // Copies the insert part, the style reference, flags, justification, scale,
  // start point and extrusion, and duplicates the vertices; the block stays
  // this multiline's own.
  void Assign(const TsgDXFEntity& source) override;

 private:
  void Rebuild(TsgDXFConverter* converter, const TsgMLineStyle& style);

  std::unique_ptr<TsgDXFBlock> ownBlock_;
  TsgTableItem style_;
  std::vector<std::unique_ptr<TsgMVertex>> vertices_;
  TFPoint startPoint_{0, 0, 0};
  TFPoint mlineExtrusion_{0, 0, 1};
  double mlineScale_ = 1.0;
  std::uint32_t mlineFlags_ = 0;
  std::uint8_t justify_ = 0;
};

}  // namespace plotwright
