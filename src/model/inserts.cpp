/*
 * Links block references to their blocks, computes their matrix and bounding box, and draws them,
 * with variants for arrays and clipped inserts. An insert finds its block through a stored link,
 * registers itself in the block's list of referencing inserts, and must leave that list before it
 * dies. Prepare loads the block and sets the matrix and the box; drawing and the clip functions
 * then read that matrix, so Prepare has to come first. Iterate walks the block's children with the
 * matrix, colour and line pattern of this level placed in the shared traversal state, then puts
 * the outer state back. The last two functions turn stored clip data into the block coordinates
 * that a clipped insert keeps.
 */
#include "model/inserts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/iterate.h"
#include "model/tables.h"

namespace plotwright {

namespace {

// Gives nullptr for an entity that does not implement the attribute interface, so callers test the
// result and skip such a child or fall back to its plain visibility.
TsgAttributeAccess* AttribAccess(TsgDXFEntity* e) { return dynamic_cast<TsgAttributeAccess*>(e); }

// Depth of nested block loads started by inserts on this thread: a chain of
// thousands of distinct nested blocks must not exhaust the stack.
thread_local int tLoadDepth = 0;
// Blocks nested deeper than this are left unloaded by EnsureBlockLoaded.
constexpr int kMaxLoadDepth = 256;

// Turns a point about a centre in the XY plane and keeps its z. For example, (2, 0) turned about
// (1, 0) by 90 degrees gives (1, 1).
TFPoint RotateXY(const TFPoint& p, const TFPoint& centre, double degrees) {
  const double a = Radians(degrees);
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double dx = p.x - centre.x;
  const double dy = p.y - centre.y;
  return {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c, p.z};
}

}  // namespace

// ---------------------------------------------------------------------------
// Block reference

TsgDXFInsert::TsgDXFInsert() = default;

// Unregisters from the block; otherwise its list of referencing inserts would keep a dangling
// pointer.
TsgDXFInsert::~TsgDXFInsert() { SetBlock(nullptr); }

TsgDXFBlockRecord* TsgDXFInsert::BlockRecord() const {
  return block_ ? block_->BlockRecord() : nullptr;
}

// Passing nullptr, or an entity that is neither a block nor a record, leaves the insert without a
// block. refIndex_ and the block's list must change together, since the constant-time removal
// relies on them agreeing.
void TsgDXFInsert::SetBlock(TsgDXFEntity* blockOrRecord) {
  TsgDXFBlock* block = dynamic_cast<TsgDXFBlock*>(blockOrRecord);
  if (!block)
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(blockOrRecord)) block = record->Block();
  // Any pending link is dropped even when the block stays the same, so callers that want to keep a
  // link must store it after this call.
  blockLink_.reset();
  if (block == block_) return;
  if (block_ && refIndex_ >= 0) {
    // Swap-remove keeps unlinking constant-time for blocks with many inserts.
    auto& list = block_->ReferencingInserts();
    const auto i = static_cast<std::size_t>(refIndex_);
    // The index is trusted only if this insert really stands there. With the list A, B, C,
    // removing A moves C to position 0, sets its index to 0 and leaves C, B.
    if (i < list.size() && list[i] == this) {
      list[i] = list.back();
      list[i]->refIndex_ = refIndex_;
      list.pop_back();
    } else {
      // Erasing here shifts the later inserts without updating their indices; the check above
      // catches such stale positions and sends them to this search as well.
      auto it = std::find(list.begin(), list.end(), this);
      if (it != list.end()) list.erase(it);
    }
  }
  refIndex_ = -1;
  block_ = block;
  if (block_) {
    auto& list = block_->ReferencingInserts();
    refIndex_ = static_cast<int>(list.size());
    list.push_back(this);
  }
}

// Ignores a block that is not the current one, so a late call cannot cut the insert off from a
// newer block.
void TsgDXFInsert::DropBlock(TsgDXFBlock* block) {
  if (block_ == block) {
    block_ = nullptr;
    refIndex_ = -1;
  }
}

void TsgDXFInsert::SetBlockLink(TsgLinkObject link) {
  // Must come before the new link is stored, because SetBlock clears blockLink_.
  SetBlock(nullptr);
  blockLink_ = std::make_unique<TsgLinkObject>(std::move(link));
}

void TsgDXFInsert::SetExtrusion(const TFPoint& v) {
  extrusion_ = (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) ? UnitZ : v;
}

// Attributes resolve their own references even when the insert has no link. If the block is not
// found, the link stays and EnsureBlockLoaded tries it again.
void TsgDXFInsert::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFCustomVertex::ResolveReferences(converter);
  for (const TsgEntityPtr& a : attribs_) a->ResolveReferences(converter);
  if (!blockLink_ || !converter) return;
  TsgDXFEntity* found = blockLink_->Resolve(converter->SectionByKind(skBlockRecords));
  if (found) SetBlock(found);
}

void TsgDXFInsert::SetRotation(double degrees) {
  double angle = degrees;
  NormalizeAngle(angle);
  // Attributes hold absolute positions and angles, so they turn only by the change: going from 30
  // to 90 degrees turns each by 60 about the insertion point.
  const double diff = angle - rotation_;
  if (diff != 0) {
    for (const TsgEntityPtr& a : attribs_) {
      TsgAttributeAccess* at = AttribAccess(a.get());
      if (!at) continue;
      at->SetAttribPoint(RotateXY(at->AttribPoint(), point_, diff));
      if (at->HasAttribPoint2()) at->SetAttribPoint2(RotateXY(at->AttribPoint2(), point_, diff));
      at->SetAttribRotation(at->AttribRotation() + diff);
    }
  }
  rotation_ = static_cast<float>(angle);
}

void TsgDXFInsert::SetScale(const TFPoint& s) {
  // A zero old factor gives no ratio to follow: that axis keeps its attributes.
  auto ratio = [](double n, double o) { return o != 0 ? n / o : 1.0; };
  // The factors are new over old: changing the x scale from 2 to 3 gives 1.5, so an attribute 4
  // units from the insertion point in x ends up 6 away.
  const double kx = ratio(s.x, scale_.x);
  const double ky = ratio(s.y, scale_.y);
  const double kz = ratio(s.z, scale_.z);
  if (kx != 1 || ky != 1 || kz != 1) {
    auto move = [&](const TFPoint& p) {
      return TFPoint{point_.x + (p.x - point_.x) * kx, point_.y + (p.y - point_.y) * ky,
                     point_.z + (p.z - point_.z) * kz};
    };
    for (const TsgEntityPtr& a : attribs_) {
      TsgAttributeAccess* at = AttribAccess(a.get());
      if (!at) continue;
      at->SetAttribHeight(at->AttribHeight() * ky);
      // The height has already grown by ky and carries the text width with it, so the width factor
      // takes kx / ky to make the width grow by kx overall. A zero ky is skipped to avoid dividing
      // by zero.
      if (ky != 0) at->SetAttribWidthFactor(at->AttribWidthFactor() * kx / ky);
      at->SetAttribPoint(move(at->AttribPoint()));
      if (at->HasAttribPoint2()) at->SetAttribPoint2(move(at->AttribPoint2()));
    }
  }
  scale_ = s;
}

// Both alignment points of an attribute shift by the same offset, which keeps their distance and
// direction.
void TsgDXFInsert::SetPoint(const TFPoint& p) {
  const TFPoint d = SubFPoint(p, point_);
  if (d.x != 0 || d.y != 0 || d.z != 0) {
    for (const TsgEntityPtr& a : attribs_) {
      TsgAttributeAccess* at = AttribAccess(a.get());
      if (!at) continue;
      at->SetAttribPoint(AddFPoint(at->AttribPoint(), d));
      if (at->HasAttribPoint2()) at->SetAttribPoint2(AddFPoint(at->AttribPoint2(), d));
    }
  }
  point_ = p;
}

// The base point is passed negated so that it lands on the insertion point. For an external
// drawing with a converter, the insertion base of that drawing's header is added to the block's
// own. Must be called again after a change of point, scale, rotation, extrusion or block, since
// the setters do not do it.
void TsgDXFInsert::ComputeMatrix() {
  TFPoint base = block_ ? block_->BasePoint() : ZeroPoint;
  if (block_ && block_->IsXref() && block_->XrefObject())
    if (TsgDXFConverter* xc = block_->XrefObject()->XrefConverter())
      base = AddFPoint(base, xc->Header().InsBase);
  matrix_ = InsertMatrix(IdentityMatrix, point_, scale_, extrusion_, rotation_, NegateFPoint(base));
}

bool TsgDXFInsert::EnsureBlockLoaded(TsgDXFConverter* converter) {
  if (!block_ && blockLink_ && converter) {
    if (TsgDXFEntity* found = blockLink_->Resolve(converter->SectionByKind(skBlockRecords)))
      SetBlock(found);
  }
  if (block_ && !block_->IsLoaded() && tLoadDepth < kMaxLoadDepth) {
    ++tLoadDepth;
    // The destructor lowers the depth on every way out, including an exception from the load, so
    // the thread's count stays balanced.
    struct Leave {
      ~Leave() { --tLoadDepth; }
    } leave;
    if (converter)
      converter->LoadBlock(block_);
    else
      block_->Prepare(nullptr);
  }
  // A block left unloaded at the depth limit is judged like any other, by the entities it holds so
  // far.
  return (block_ && block_->Count() > 0) || !attribs_.empty();
}

void TsgDXFInsert::PrepareSingle(TsgDXFConverter* converter) {
  box_ = EmptyBox;
  // With nothing to draw, the box stays empty and the matrix keeps its previous value.
  if (!EnsureBlockLoaded(converter)) return;
  box_ = block_ ? block_->GetBox() : EmptyBox;
  // Needs the block to be loaded first, since the matrix depends on its base point.
  ComputeMatrix();
  if (block_ && block_->Count() > 0 && !IsBadBox(box_)) box_ = TransformBox(box_, matrix_);
  if (objectFlags_ & kInsertAttribsPending) {
    // Cleared before loading, so the attributes are loaded once until Insert sets the flag again.
    objectFlags_ = static_cast<std::uint8_t>(objectFlags_ & ~kInsertAttribsPending);
    for (const TsgEntityPtr& a : attribs_) {
      if (converter)
        converter->LoadEntity(a.get());
      else
        a->Prepare(nullptr);
    }
  }
  for (const TsgEntityPtr& a : attribs_) {
    const TsgAttributeAccess* at = AttribAccess(a.get());
    const bool invisible = at ? (at->AttribFlags() & kAttribInvisible) != 0 : !a->Visible();
    // Attribute boxes are joined after the block's box went through the matrix, because attributes
    // are not placed in block coordinates.
    if (!invisible) UnionBox(box_, a->GetBox());
  }
  // A layer still waiting as an unresolved link is left alone; only an insert with neither layer
  // nor link falls back to layer "0".
  if (!Layer() && !layer_.HasLink() && converter) SetLayer(converter->LayerByName("0"));
}

void TsgDXFInsert::Prepare(TsgDXFConverter* converter) {
  PrepareLineType(converter);
  PrepareSingle(converter);
}

TsgDXFEntity* TsgDXFInsert::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return attribs_[static_cast<std::size_t>(index)].get();
}

// Returns -1 when the child is refused; the caller's pointer then still owns it, as Insert moves
// from it only on success.
int TsgDXFInsert::Add(TsgEntityPtr& child) {
  const int index = Count();
  return Insert(index, child) ? index : -1;
}

bool TsgDXFInsert::Insert(int index, TsgEntityPtr& child) {
  if (!child || child->Kind() != ceAttrib || index < 0 || index > Count()) return false;
  child->SetOwner(this);
  attribs_.insert(attribs_.begin() + index, std::move(child));
  objectFlags_ |= kInsertAttribsPending;
  return true;
}

// Ownership passes to the caller, and the owner is cleared so the attribute does not point back to
// this insert.
TsgEntityPtr TsgDXFInsert::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  TsgEntityPtr result = std::move(attribs_[static_cast<std::size_t>(index)]);
  attribs_.erase(attribs_.begin() + index);
  result->SetOwner(nullptr);
  return result;
}

void TsgDXFInsert::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count()) return;
  std::swap(attribs_[static_cast<std::size_t>(i)], attribs_[static_cast<std::size_t>(j)]);
}

int TsgDXFInsert::IndexOf(const TsgDXFEntity* child) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (attribs_[static_cast<std::size_t>(i)].get() == child) return i;
  return -1;
}

// With free false the attributes are released without being deleted, so whoever else holds them
// must delete them.
void TsgDXFInsert::ClearChildren(bool free) {
  if (!free)
    for (TsgEntityPtr& a : attribs_) (void)a.release();
  attribs_.clear();
}

void TsgDXFInsert::SetConverter(TsgDXFConverter* converter) {
  TsgDXFCustomVertex::SetConverter(converter);
  for (const TsgEntityPtr& a : attribs_) a->SetConverter(converter);
}

void TsgDXFInsert::Assign(const TsgDXFEntity& source) {
  TsgDXFCustomVertex::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFInsert*>(&source)) {
    // Registers this insert in the block's list at a position of its own, which is why refIndex_
    // is not copied. The link is copied afterwards because SetBlock clears it.
    SetBlock(s->block_);
    if (s->blockLink_) blockLink_ = std::make_unique<TsgLinkObject>(*s->blockLink_);
    extrusion_ = s->extrusion_;
    lineWeight_ = s->lineWeight_;
    rotation_ = s->rotation_;
    scale_ = s->scale_;
    matrix_ = s->matrix_;
    box_ = s->box_;
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TsgDXFInsert::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  bool descend = params.ExpandInserts;
  // The callback is asked only when inserts are not expanded by default; OnLeave below runs
  // whether or not the block was entered.
  if (!descend && params.OnEnter) descend = params.OnEnter(*this);
  if (descend) IterateOnce(converter, params);
  if (params.OnLeave) params.OnLeave(*this);
}

void TsgDXFInsert::IterateOnce(TsgDXFConverter* converter, TsgCADIterate& params) {
  TsgDXFBlock* block = block_;
  if (!block && attribs_.empty()) return;
  // The key is the block, so different inserts of one block share it; an insert with attributes
  // only uses itself.
  TsgIterateLevel level(block ? static_cast<const void*>(block) : this);
  if (!level.Entered()) return;

  TsgIterateStateScope scope(converter, params);
  const TsgDXFInsert* savedParent = parent_;
  // An insert inside a block can be reached through several outer inserts, so its parent holds
  // only for this pass and is put back on every exit.
  struct ParentRestore {
    const TsgDXFInsert* self;
    const TsgDXFInsert* saved;
    ~ParentRestore() { self->parent_ = saved; }
  } parentRestore{this, savedParent};
  parent_ = params.Insert;

  // Combines the insert's matrix with that of the enclosing level, so transformations accumulate
  // through nested inserts.
  const TFMatrix inner = FMatMul(matrix_, params.Matrix);
  const TFMatrix innerConverter =
      converter ? FMatMul(matrix_, converter->CurrentMatrix) : IdentityMatrix;
  if (converter) converter->CurrentMatrix = innerConverter;
  params.Matrix = inner;
  params.Insert = this;
  params.ByBlockColor = ColorValue();
  const TsgDXFLineType* lt = LineType();
  // An insert whose own line type is BYBLOCK leaves the outer pattern in place, so its children
  // inherit it from the enclosing insert.
  if (!(lt && lt->Name() == "BYBLOCK")) params.ByBlockPattern = Pattern();
  const TsgColorValue innerColor = params.ByBlockColor;
  const TsgLines* innerPattern = params.ByBlockPattern;

  // Attribute definitions wait until the attributes are done, because a matching attribute must
  // mark its definition before that definition is visited.
  std::vector<TsgDXFEntity*> definitions;
  if (block) {
    const auto& children = block->Children();
    for (std::size_t i = 0; i < children.size(); ++i) {
      TsgDXFEntity* child = children[i].get();
      if (!child) continue;
      if (child->Kind() == ceAttdef)
        definitions.push_back(child);
      else
        child->Iterate(converter, params);
    }
  }

  if (!attribs_.empty()) {
    // Attributes are placed in the insert's own space, not the block's.
    scope.Restore();
    params.Insert = this;
    for (const TsgEntityPtr& a : attribs_) {
      TsgAttributeAccess* at = AttribAccess(a.get());
      TsgAttributeAccess* match = nullptr;
      if (at) {
        const std::string tag = at->AttribTag();
        for (TsgDXFEntity* d : definitions) {
          TsgAttributeAccess* da = AttribAccess(d);
          // The first definition with the tag wins, so several attributes with the same tag all
          // match the same one.
          if (da && SameNames(da->AttribTag(), tag)) {
            match = da;
            break;
          }
        }
      }
      if (match) {
        // The attribute of a constant definition is not drawn; the definition, left unmarked, is
        // visited below instead.
        if (!(match->AttribFlags() & kAttribConstant)) {
          match->SetMatchedOnce(true);
          a->Iterate(converter, params);
        }
      } else {
        const bool invisible = at ? (at->AttribFlags() & kAttribInvisible) != 0 : !a->Visible();
        if (!invisible) a->Iterate(converter, params);
      }
    }
  }
  if (!definitions.empty()) {
    // Definitions lie in block coordinates, so the inner state saved earlier is set again after
    // the attributes were drawn in the outer one.
    params.Matrix = inner;
    params.Insert = this;
    params.ByBlockColor = innerColor;
    params.ByBlockPattern = innerPattern;
    if (converter) converter->CurrentMatrix = innerConverter;
    for (TsgDXFEntity* d : definitions) d->Iterate(converter, params);
  }
}

// ---------------------------------------------------------------------------
// Array insert

namespace {

// Largest number of copies an array insert draws: 65535 x 65535 copies would
// never finish; the first rows and columns within the limit are drawn.
constexpr std::int64_t kMaxArrayCells = 1000000;

// Columns are kept and rows are cut. For 65535 x 65535, 1000000 / 65535 gives 15 rows, or 983025
// copies. The 64-bit type matters, as the full product exceeds a signed 32-bit integer.
void ArrayExtent(std::int64_t rows, std::int64_t cols, std::int64_t& useRows,
                 std::int64_t& useCols) {
  useRows = rows;
  useCols = cols;
  if (useRows * useCols <= kMaxArrayCells) return;
  useCols = std::min<std::int64_t>(useCols, kMaxArrayCells);
  useRows = std::max<std::int64_t>(1, kMaxArrayCells / useCols);
}

}  // namespace

void TsgCADMInsert::SetColumnCount(int n) {
  if (n >= 1 && n <= 65535) columns_ = static_cast<std::uint16_t>(n);
}

void TsgCADMInsert::SetRowCount(int n) {
  if (n >= 1 && n <= 65535) rows_ = static_cast<std::uint16_t>(n);
}

void TsgCADMInsert::Prepare(TsgDXFConverter* converter) {
  TsgDXFInsert::Prepare(converter);
  if (IsBadBox(box_) || (columns_ <= 1 && rows_ <= 1)) return;
  // The copies step along the insert's own rotated axes.
  const double dx = (columns_ - 1) * colSpacing_;
  const double dy = (rows_ - 1) * rowSpacing_;
  const TFRect single = box_;
  // The first copy and these three corner copies are enough, since the others lie between them.
  // With 3 columns 10 apart and 2 rows 5 apart, the offsets are (20, 0), (0, 5) and (20, 5).
  const TFPoint corners[3] = {{dx, 0, 0}, {0, dy, 0}, {dx, dy, 0}};
  for (const TFPoint& c : corners) {
    TFPoint d = RotateXY(c, ZeroPoint, rotation_);
    // The box is already in world coordinates, so the offset must be brought there too before it
    // is added.
    d = OCSToWCS(d, extrusion_);
    TFRect moved = single;
    moved.TopLeft = AddFPoint(moved.TopLeft, d);
    moved.BottomRight = AddFPoint(moved.BottomRight, d);
    UnionBox(box_, moved);
  }
}

void TsgCADMInsert::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  if (columns_ <= 1 && rows_ <= 1) {
    TsgDXFInsert::Iterate(converter, params);
    return;
  }
  const TFPoint origin = point_;
  const TFMatrix matrix = matrix_;
  // Each cell overwrites point_ and matrix_; the destructor puts the insert's own values back even
  // if a callback throws.
  struct Restore {
    TsgCADMInsert* self;
    TFPoint point;
    TFMatrix matrix;
    ~Restore() {
      self->point_ = point;
      self->matrix_ = matrix;
    }
  } restore{this, origin, matrix};
  std::int64_t rows = 0, cols = 0;
  ArrayExtent(rows_, columns_, rows, cols);
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t c = 0; c < cols; ++c) {
      // Each offset is taken from the origin, so rounding does not build up. Row 1, column 2 with
      // spacings 5 and 10 gives (20, 5), which a rotation of 90 degrees turns into (-5, 20).
      const TFPoint d = RotateXY({c * colSpacing_, r * rowSpacing_, 0}, ZeroPoint, rotation_);
      point_ = AddFPoint(origin, d);
      ComputeMatrix();
      TsgDXFInsert::Iterate(converter, params);
    }
  }
}

void TsgCADMInsert::Assign(const TsgDXFEntity& source) {
  TsgDXFInsert::Assign(source);
  if (auto* s = dynamic_cast<const TsgCADMInsert*>(&source)) {
    columns_ = s->columns_;
    rows_ = s->rows_;
    colSpacing_ = s->colSpacing_;
    rowSpacing_ = s->rowSpacing_;
  }
}

// ---------------------------------------------------------------------------
// Clipped insert

void TsgCADClipInsert::SetClipPolygon(std::vector<TFPoint> polygon) {
  clipPolygon_ = std::move(polygon);
  // An empty polygon leaves the clip box as it was, so the clip falls back to that box.
  if (clipPolygon_.empty()) return;
  TFRect box = EmptyBox;
  for (const TFPoint& p : clipPolygon_) ExpandBox(box, p);
  clipBox_ = box;
}

// The result is an axis-parallel box, so for a rotated insert it can be larger than the real
// outline; WorldClipBoundary gives the exact corners.
TFRect TsgCADClipInsert::WorldClipBox() const {
  if (IsBadBox(clipBox_)) return EmptyBox;
  return TransformBox(clipBox_, matrix_);
}

std::vector<TFPoint> TsgCADClipInsert::WorldClipBoundary() const {
  std::vector<TFPoint> out;
  if (IsBadBox(clipBox_)) return out;
  if (!clipPolygon_.empty()) {
    out.reserve(clipPolygon_.size());
    for (const TFPoint& p : clipPolygon_) out.push_back(TransformPoint(p, matrix_));
    return out;
  }
  const TFRect& b = clipBox_;
  // The corners run round the box from lower left over lower right, so they form a closed outline
  // without crossing.
  for (const TFPoint& p : {TFPoint{b.Left(), b.Bottom(), 0}, TFPoint{b.Right(), b.Bottom(), 0},
                           TFPoint{b.Right(), b.Top(), 0}, TFPoint{b.Left(), b.Top(), 0}})
    out.push_back(TransformPoint(p, matrix_));
  return out;
}

void TsgCADClipInsert::Prepare(TsgDXFConverter* converter) {
  // Has to run first, because it computes the matrix that WorldClipBox uses.
  TsgDXFInsert::Prepare(converter);
  // An inverted clip can leave anything of the block showing.
  if (IsBadBox(box_) || IsBadBox(clipBox_) || clipInverted_) return;
  const TFRect clip = WorldClipBox();
  // Keeps the overlap of both boxes in x and y, with top as the larger y: a box from 0 to 10 and a
  // clip from 4 to 20 leave 4 to 10.
  box_.TopLeft.x = std::max(box_.TopLeft.x, clip.TopLeft.x);
  box_.BottomRight.y = std::max(box_.BottomRight.y, clip.BottomRight.y);
  box_.BottomRight.x = std::min(box_.BottomRight.x, clip.BottomRight.x);
  box_.TopLeft.y = std::min(box_.TopLeft.y, clip.TopLeft.y);
}

void TsgCADClipInsert::Assign(const TsgDXFEntity& source) {
  TsgDXFInsert::Assign(source);
  if (auto* s = dynamic_cast<const TsgCADClipInsert*>(&source)) {
    clipBox_ = s->clipBox_;
    clipPolygon_ = s->clipPolygon_;
    clipInverted_ = s->clipInverted_;
  }
}

void ApplySpatialFilter(TsgCADClipInsert& insert, const TsgSpatialFilter& filter) {
  const std::size_t n = filter.Boundary.size();
  if (n < 2) return;
  // Filter plane -> drawing at clip time -> block coordinates.
  const bool plain = SameFPoints(filter.Normal, UnitZ);
  std::vector<TFPoint> points;
  points.reserve(n == 2 ? 4 : n);
  auto to_block = [&](double x, double y) {
    TFPoint p{x, y, 0};
    if (!plain) p = OCSToWCS(p, filter.Normal);
    p = AddFPoint(p, filter.Origin);
    points.push_back(TransformPoint(p, filter.InverseInsert));
  };
  for (const TF2DPoint& p : filter.Boundary)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  // The rectangle is spelled out as four corners because the transformation may rotate it, and two
  // opposite corners would no longer describe it. Corners (0, 0) and (4, 2) give (0, 0), (4, 0),
  // (4, 2), (0, 2).
  if (n == 2) {
    const TF2DPoint a = filter.Boundary[0];
    const TF2DPoint b = filter.Boundary[1];
    to_block(a.x, a.y);
    to_block(b.x, a.y);
    to_block(b.x, b.y);
    to_block(a.x, b.y);
  } else {
    for (const TF2DPoint& p : filter.Boundary) to_block(p.x, p.y);
  }
  // Finite input can still become infinite or NaN through the origin or the matrix, so the results
  // are checked again before the insert is changed.
  for (const TFPoint& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  insert.SetClipPolygon(std::move(points));
  insert.SetClipInverted(filter.Inverted);
}

bool ApplyInvertedClipRecord(TsgSpatialFilter& filter, const TsgInvertedClipRecord& record) {
  if (record.Boundary.size() < 2) return false;
  if (!record.Compare.empty()) {
    if (record.Compare.size() != filter.Boundary.size()) return false;
    for (std::size_t i = 0; i < record.Compare.size(); ++i) {
      const TF2DPoint a = record.Compare[i], b = filter.Boundary[i];
      // Both lists are written from the same values; the tolerance absorbs
      // text files that round them differently.
      const double tolerance = 1e-6 * std::max({1.0, std::fabs(a.x), std::fabs(a.y)});
      // Points are compared in order. For a point (500, 20) the tolerance is 0.0005. The negated
      // test also counts NaN as a difference, since comparisons with NaN are false.
      if (!(std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance)) return false;
    }
  }
  // Only the boundary and the inverted mark change; normal, origin and inverse matrix still apply,
  // as the record's points lie in the same plane.
  filter.Boundary = record.Boundary;
  filter.Inverted = true;
  return true;
}

}  // namespace plotwright
