// Block references: the insert with its attributes and block-to-world
// matrix, array inserts, clipped inserts and the insert of a whole external
// drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/entity.h"

namespace plotwright {

class TsgDXFBlock;
class TsgDXFBlockRecord;

// Attribute flags (definitions and attributes).
inline constexpr std::uint32_t kAttribInvisible = 0x01;
inline constexpr std::uint32_t kAttribConstant = 0x02;
inline constexpr std::uint32_t kAttribVerify = 0x04;
inline constexpr std::uint32_t kAttribPreset = 0x08;

// Object flag of an insert: its attributes still need preparing.
inline constexpr std::uint8_t kInsertAttribsPending = 0x01;

// What inserts and blocks need of attributes (kind 20) and attribute
// definitions (kind 19): the text classes implement it.
class TsgAttributeAccess {
 public:
  virtual ~TsgAttributeAccess() = default;
  virtual std::string AttribTag() const = 0;
  virtual std::string AttribValue() const = 0;
  // kAttribInvisible, kAttribConstant, ...
  virtual std::uint32_t AttribFlags() const = 0;
  virtual TFPoint AttribPoint() const = 0;
  virtual void SetAttribPoint(const TFPoint& p) = 0;
  // The second alignment point, when one is set.
  virtual bool HasAttribPoint2() const = 0;
  virtual TFPoint AttribPoint2() const = 0;
  virtual void SetAttribPoint2(const TFPoint& p) = 0;
  virtual double AttribRotation() const = 0;  // degrees
  virtual void SetAttribRotation(double degrees) = 0;
  virtual double AttribHeight() const = 0;
  virtual void SetAttribHeight(double h) = 0;
  virtual double AttribWidthFactor() const = 0;
  virtual void SetAttribWidthFactor(double w) = 0;
  // One-shot mark of a definition: an attribute of the insert was drawn in
  // its place, so the definition itself stays hidden once.
  virtual void SetMatchedOnce(bool matched) = 0;
};

class TsgDXFInsert : public TsgDXFCustomVertex {
 public:
  TsgDXFInsert();
  ~TsgDXFInsert() override;
  const char* ClassName() const override { return "TsgDXFInsert"; }
  TsgCADEntityKind Kind() const override { return ceInsert; }

  // The referenced block (nullptr while unresolved).
  TsgDXFBlock* Block() const { return block_; }
  TsgDXFBlockRecord* BlockRecord() const;
  // Accepts a block or a block record; the insert moves from the old block's
  // list of referencing inserts to the new one's.
  void SetBlock(TsgDXFEntity* blockOrRecord);
  void SetBlockLink(TsgLinkObject link);
  const TsgLinkObject* BlockLink() const { return blockLink_.get(); }
  // Called by a block that is going away: the insert forgets it without
  // touching the block's list.
  void DropBlock(TsgDXFBlock* block);

  // The insert this one is being drawn through (set by the traversal).
  const TsgDXFInsert* ParentInsert() const { return parent_; }
  void SetParentInsert(const TsgDXFInsert* parent) const { parent_ = parent; }

  TFPoint GetExtrusion() const override { return extrusion_; }
  // (0,0,0) stores (0,0,1).
  void SetExtrusion(const TFPoint& v) override;
  double LineWeight() const override { return lineWeight_; }
  void SetLineWeight(double weight) override { lineWeight_ = weight; }
  float Rotation() const { return rotation_; }
  const TFPoint& Scale() const { return scale_; }
  const TFMatrix& Matrix() const { return matrix_; }
  TFRect GetBox() const override { return box_; }

  // Rotation in degrees (normalised); attributes turn about the insertion
  // point by the difference.
  void SetRotation(double degrees);
  // Attributes follow the change of scale (positions, height, width factor).
  void SetScale(const TFPoint& scale);
  // Attributes move with the insertion point.
  void SetPoint(const TFPoint& p) override;
  // Block-to-world matrix from base point, scale, extrusion, rotation, point.
  void ComputeMatrix();
  // Resolves and loads the block; true when there is something to draw (the
  // block has entities or the insert has attributes).
  bool EnsureBlockLoaded(TsgDXFConverter* converter);

  // Attributes (the insert's children; only kind 20 is accepted).
  int Count() const override { return static_cast<int>(attribs_.size()); }
  TsgDXFEntity* Item(int index) const override;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  bool Insert(int index, TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  void Exchange(int i, int j) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  void ClearChildren(bool free = true) override;

  std::uint8_t ObjectFlags() const override { return objectFlags_; }
  void SetObjectFlags(std::uint8_t flags) override { objectFlags_ = flags; }

  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;
  void SetConverter(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // Draws the block once with the current matrix (array inserts call it per cell).
  void IterateOnce(TsgDXFConverter* converter, TsgCADIterate& params);
  // Box of one copy (block box through the matrix, plus attributes).
  void PrepareSingle(TsgDXFConverter* converter);

  friend class TsgDXFBlock;
  TsgDXFBlock* block_ = nullptr;
  std::unique_ptr<TsgLinkObject> blockLink_;
  TFPoint extrusion_{0, 0, 1};
  double lineWeight_ = fLineWeightByLayer;
  mutable const TsgDXFInsert* parent_ = nullptr;
  float rotation_ = 0.0f;
  TFRect box_ = EmptyBox;
  TFMatrix matrix_ = IdentityMatrix;
  TFPoint scale_{1, 1, 1};
  std::vector<TsgEntityPtr> attribs_;
  // Position in the block's list of referencing inserts (-1: not listed).
  int refIndex_ = -1;
};

// Array insert: RowCount x ColumnCount copies spaced in the block's plane.
// A table: drawn through the anonymous block that holds its cells' lines
// and texts, like an insert of that block.
class TsgDXFAcadTable : public TsgDXFInsert {
 public:
  const char* ClassName() const override { return "TsgDXFAcadTable"; }
  TsgCADEntityKind Kind() const override { return ceAcadTable; }
};

class TsgCADMInsert : public TsgDXFInsert {
 public:
  const char* ClassName() const override { return "TsgCADMInsert"; }
  std::uint16_t ColumnCount() const { return columns_; }
  std::uint16_t RowCount() const { return rows_; }
  // Only 1..65535 are accepted.
  void SetColumnCount(int n);
  void SetRowCount(int n);
  double ColSpacing() const { return colSpacing_; }
  void SetColSpacing(double d) { colSpacing_ = d; }
  double RowSpacing() const { return rowSpacing_; }
  void SetRowSpacing(double d) { rowSpacing_ = d; }

  void Prepare(TsgDXFConverter* converter) override;
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  std::uint16_t columns_ = 1;
  std::uint16_t rows_ = 1;
  double colSpacing_ = 0.0;
  double rowSpacing_ = 0.0;
};

// Insert whose drawing is limited to a clip box (block coordinates moved
// with the insert), or to a polygon inside that box; an inverted clip hides
// what lies inside instead.
class TsgCADClipInsert : public TsgDXFInsert {
 public:
  const char* ClassName() const override { return "TsgCADClipInsert"; }
  const TFRect& ClipBox() const { return clipBox_; }
  void SetClipBox(const TFRect& box) { clipBox_ = box; }
  // The boundary as a polygon in block coordinates; empty when the clip is
  // the box. Setting it sets the box to the polygon's bounds.
  const std::vector<TFPoint>& ClipPolygon() const { return clipPolygon_; }
  void SetClipPolygon(std::vector<TFPoint> polygon);
  bool ClipInverted() const { return clipInverted_; }
  void SetClipInverted(bool value) { clipInverted_ = value; }
  // The clip box in world coordinates (through the insert matrix).
  TFRect WorldClipBox() const;
  // The boundary in world coordinates: the polygon, or the box's corners;
  // empty when the insert has no clip.
  std::vector<TFPoint> WorldClipBoundary() const;
  void Prepare(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  TFRect clipBox_ = EmptyBox;
  std::vector<TFPoint> clipPolygon_;
  bool clipInverted_ = false;
};

// The clip boundary of an insert as files store it (the spatial filter in
// the insert's extension dictionary). Front and back clipping planes do not
// matter in 2-D and are not kept.
struct TsgSpatialFilter {
  // Boundary points in the filter's plane: two are the opposite corners of a
  // rectangle, more a polygon.
  std::vector<TF2DPoint> Boundary;
  TFPoint Normal{0, 0, 1};
  TFPoint Origin{0, 0, 0};
  // The inverse of the insert's transformation when the clip was made: it
  // brings the boundary into block coordinates.
  TFMatrix InverseInsert = IdentityMatrix;
  bool Inverted = false;
};

// Gives a clipped insert the boundary of a spatial filter, in block
// coordinates. A filter of fewer than two points, or with points that are not
// finite, leaves the insert unclipped.
void ApplySpatialFilter(TsgCADClipInsert& insert, const TsgSpatialFilter& filter);

// An inverted clip as files keep it beside its filter (in the record named
// "ACAD_XREC_ROUNDTRIP" of the filter's extension dictionary): the filter
// itself holds a boundary that readers without inverted clips can show.
struct TsgInvertedClipRecord {
  // The boundary whose outside shows, in the filter's plane.
  std::vector<TF2DPoint> Boundary;
  // The filter's boundary when the record was written (may be absent).
  std::vector<TF2DPoint> Compare;
};

// Makes the filter the inverted clip the record keeps, unless the record
// has fewer than two points or the filter was edited since it was written
// (its boundary no longer the one compared); false when it is left as it is.
bool ApplyInvertedClipRecord(TsgSpatialFilter& filter, const TsgInvertedClipRecord& record);

// The insert created for a whole external drawing.
class TsgDXFInsertXRef : public TsgDXFInsert {
 public:
  const char* ClassName() const override { return "TsgDXFInsertXRef"; }
};

}  // namespace plotwright
