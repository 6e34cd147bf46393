/*
 * Gives drawing objects their shared behaviour: neutral defaults, counted layer and line-type
 * references, colour inheritance through nested inserts, and copying. A reference may start as a
 * link by name, handle or index; ResolveReferences swaps it for the record, while Prepare fills in
 * a missing line type and moves points to world coordinates. TsgTableItem and DisposeEntity share
 * the lifetime of records through the count in TsgNamedItem, so a record taken out of its
 * container lives on until its last reference goes. Each class's Assign, ResolveReferences and
 * Prepare runs the parent's version before handling the data it adds.
 */
#include "model/entity.h"

#include <cmath>
#include <vector>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/entity_cast.h"
#include "model/groups.h"
#include "model/inserts.h"
#include "model/line_patterns.h"
#include "model/tables.h"
#include "model/xref_layers.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// Links and counted references

TsgLinkObject TsgLinkObject::ByName(std::string name) {
  TsgLinkObject l;
  l.Kind = lkName;
  l.Name = std::move(name);
  return l;
}

TsgLinkObject TsgLinkObject::ByHandle(std::uint64_t handle) {
  TsgLinkObject l;
  l.Kind = lkHandle;
  l.Handle = handle;
  return l;
}

TsgLinkObject TsgLinkObject::ByIndex(std::int32_t index) {
  TsgLinkObject l;
  l.Kind = lkIndex;
  l.Index = index;
  return l;
}

TsgDXFEntity* TsgLinkObject::Resolve(const TsgDXFEntity* table) const {
  if (!table) return nullptr;
  switch (Kind) {
    case lkName:
      return table->FindByName(Name);
    case lkHandle:
      // Handle 0 means "no handle" and is also what objects without one answer, so searching for
      // it could return an unrelated child.
      return Handle == 0 ? nullptr : table->FindByHandle(Handle, false);
    case lkIndex:
      return table->Item(Index);
  }
  return nullptr;
}

namespace {

// The count lives in the name holder; objects without one are referenced but not counted.
void AddReference(TsgDXFEntity* item) {
  if (!item) return;
  if (TsgNamedItem* h = item->NameHolder()) ++h->RefCount;
}

void DropReference(TsgDXFEntity* item) {
  if (!item) return;
  TsgNamedItem* h = item->NameHolder();
  if (!h) return;
  if (h->RefCount > 0) --h->RefCount;
  // All three conditions matter: a record still in a container belongs to that container even at
  // count 0. A layer with two references that went through DisposeEntity drops from 2 to 1, then
  // to 0, and is deleted here.
  if (h->RefCount == 0 && h->OwnedByReferences && item->Owner() == nullptr) delete item;
}

// Constant links for names that stand in almost every entity of a file whose
// tables come after the entities (or are missing).
const TsgLinkObject* SharedNameLink(const std::string& name) {
  // Static storage keeps these addresses valid for every TsgTableItem that points at them. The
  // match below is exact, so "ByLayer" gets a heap link of its own.
  static const TsgLinkObject kNames[] = {
      TsgLinkObject::ByName("BYLAYER"),    TsgLinkObject::ByName("BYBLOCK"),
      TsgLinkObject::ByName("CONTINUOUS"), TsgLinkObject::ByName("0"),
      TsgLinkObject::ByName("STANDARD"),
  };
  for (const TsgLinkObject& l : kNames)
    if (l.Name == name) return &l;
  return nullptr;
}

}  // namespace

void TsgTableItem::DropLink() {
  // Only a tag of exactly 1 marks a heap link owned by this item. A shared link has both bits set
  // (tag 3) and must not be deleted, and a record has tag 0.
  if ((bits_ & kTagMask) == kLinkBit) delete reinterpret_cast<TsgLinkObject*>(bits_ & ~kTagMask);
  bits_ = 0;
}

void TsgTableItem::Set(TsgDXFEntity* item) {
  TsgDXFEntity* old = Get();
  // Get() answers nullptr for a link too, so the HasLink test is what lets Set(nullptr) remove a
  // pending link.
  if (item == old && !HasLink()) return;
  // The new record is counted before the old one is released: deleting the old one may drop a
  // reference that was the last to keep the new one alive. bits_ is also switched first, so this
  // item no longer points at the old record when it is deleted.
  AddReference(item);
  DropLink();
  bits_ = reinterpret_cast<std::uintptr_t>(item);
  DropReference(old);
}

void TsgTableItem::SetLink(TsgLinkObject link) {
  TsgDXFEntity* old = Get();
  // A shared link carries nothing but its name, so a link that also has a handle or an index needs
  // its own copy to keep them.
  const bool plainName = link.Kind == TsgLinkObject::lkName && link.Handle == 0 && link.Index == -1;
  const TsgLinkObject* shared = plainName ? SharedNameLink(link.Name) : nullptr;
  const std::uintptr_t bits =
      shared ? reinterpret_cast<std::uintptr_t>(shared) | kLinkBit | kSharedBit
             : reinterpret_cast<std::uintptr_t>(new TsgLinkObject(std::move(link))) | kLinkBit;
  DropLink();
  bits_ = bits;
  DropReference(old);
}

// On failure the link stays in place and can be tried again against another table. On success Set
// frees the link, so the link pointer must not be used afterwards.
bool TsgTableItem::ResolveLink(const TsgDXFEntity* table) {
  const TsgLinkObject* link = Link();
  if (!link) return false;
  TsgDXFEntity* found = link->Resolve(table);
  if (!found) return false;
  Set(found);
  return true;
}

void TsgTableItem::Clear() {
  // The record has to be read before DropLink, which zeroes the word that holds it.
  TsgDXFEntity* old = Get();
  DropLink();
  DropReference(old);
}

void DisposeEntity(TsgEntityPtr object) {
  if (!object) return;
  TsgNamedItem* h = object->NameHolder();
  // With a count above 0 the owner is cleared and the flag set, because DropReference deletes only
  // records that meet both conditions. With count 0, or for an object without a name holder,
  // nothing would free it later, so it is deleted now.
  if (h && h->RefCount > 0) {
    object->SetOwner(nullptr);
    h->OwnedByReferences = true;
    object.release();  // the last TsgTableItem frees it
    return;
  }
  object.reset();
}

// ---------------------------------------------------------------------------
// TsgDXFEntity

void TsgDXFEntity::IndexName(TsgDXFEntity*) {}
void TsgDXFEntity::UnindexName(TsgDXFEntity*) {}
bool TsgDXFEntity::BeginExtendedData(TsgCADExtendedData&) { return false; }
void TsgDXFEntity::EndExtendedData(TsgCADExtendedData&) {}

TsgDXFConverter* TsgDXFEntity::Converter() const {
  // A loop rather than recursion: a hostile file can nest containers deeply.
  // The bound also ends an owner cycle, which no correct tree has.
  int guard = 0;
  for (const TsgDXFEntity* o = this; o && guard < (1 << 24); o = o->Owner(), ++guard)
    if (TsgDXFConverter* c = o->BoundConverter()) return c;
  return nullptr;
}

TsgDXFEntity* TsgDXFEntity::Item(int) const { return nullptr; }

const TsgLines* TsgDXFEntity::Pattern() const { return nullptr; }

bool TsgDXFEntity::IsVisible() const {
  // A frozen or switched-off layer hides the entity whatever its own flag says; without a layer
  // only the entity's own flag counts.
  const TsgDXFLayer* layer = Layer();
  if (layer && (layer->Frozen() || !layer->Visible())) return false;
  return Visible();
}

void TsgDXFEntity::RegisterHandle(TsgDXFConverter& converter) { converter.AssignHandle(this); }

// The answer of OnEnter is ignored, as there are no children to descend into here; OnLeave is
// called either way.
void TsgDXFEntity::Iterate(TsgDXFConverter*, TsgCADIterate& params) {
  if (params.OnEnter) params.OnEnter(*this);
  if (params.OnLeave) params.OnLeave(*this);
}

bool TsgDXFEntity::IsInClip(const TsgCADIterate& params) const {
  if (!params.ClipActive) return true;
  const TFRect box = GetBox();
  // A box that cannot be used for the test counts as inside, so the entity is drawn rather than
  // lost.
  if (IsBadBox(box)) return true;
  const TFRect b = TransformBox(box, params.Matrix);
  const TFRect& c = params.ClipBox;
  // Only x and y are compared, and touching edges count as inside: with a clip box from x 0 to
  // 100, a box from 100 to 120 is kept and one from 101 to 120 is rejected.
  return !(b.Right() < c.Left() || b.Left() > c.Right() || b.Top() < c.Bottom() ||
           b.Bottom() > c.Top());
}

// These empty defaults let callers set a property on any object without knowing its class; a class
// that does not keep the property ignores the call.
void TsgDXFEntity::Prepare(TsgDXFConverter*) {}
void TsgDXFEntity::ResolveReferences(TsgDXFConverter*) {}
void TsgDXFEntity::Notify(TsgDXFEntity*, TsgNotifyAction) {}
void TsgDXFEntity::SetColor(const TsgColorCAD&) {}
void TsgDXFEntity::SetConverter(TsgDXFConverter*) {}
void TsgDXFEntity::SetExtrusion(const TFPoint&) {}
TsgEntityPtr TsgDXFEntity::PutItem(int, TsgEntityPtr&) { return nullptr; }
void TsgDXFEntity::SetObjectFlags(std::uint8_t) {}
void TsgDXFEntity::SetHandle(std::uint64_t) {}
void TsgDXFEntity::SetLayer(TsgDXFLayer*) {}
void TsgDXFEntity::SetLineCap(int) {}
void TsgDXFEntity::SetLineJoin(int) {}
void TsgDXFEntity::SetLineType(TsgDXFLineType*) {}
void TsgDXFEntity::SetLineTypeScale(double) {}
void TsgDXFEntity::SetLineWeight(double) {}
void TsgDXFEntity::SetName(const std::string&) {}
void TsgDXFEntity::SetFlags(std::uint32_t) {}
void TsgDXFEntity::SetOn(bool) {}
void TsgDXFEntity::SetVisible(bool) {}

// Works through virtual getters and setters, so source may be of another class: a property it
// lacks arrives as the default, and one this object lacks is dropped.
void TsgDXFEntity::Assign(const TsgDXFEntity& source) {
  SetLineWeight(source.LineWeight());
  SetLineTypeScale(source.LineTypeScale());
}

void TsgDXFEntity::ClearChildren(bool) {}

int TsgDXFEntity::Add(TsgEntityPtr& child) {
  // The index is taken before Insert, since Count() may have grown by the time it returns. A
  // refusal gives -1 and leaves child with the caller.
  const int index = Count();
  return Insert(index, child) ? index : -1;
}

TsgEntityPtr TsgDXFEntity::Extract(int) { return nullptr; }
void TsgDXFEntity::Exchange(int, int) {}
int TsgDXFEntity::IndexOf(const TsgDXFEntity*) const { return -1; }
int TsgDXFEntity::IndexOfName(std::string_view) const { return -1; }
bool TsgDXFEntity::Insert(int, TsgEntityPtr&) { return false; }
TsgDXFEntity* TsgDXFEntity::FindByName(std::string_view) const { return nullptr; }

std::string TsgDXFEntity::DefaultName() const { return DefaultNameOf(ClassName()); }

std::string TsgDXFEntity::DefaultNameOf(std::string_view cls) {
  // The longer prefixes are tested before plain "Tsg", which would match them as well.
  // "TsgDXFDimension" gives "Dimension"; a name starting with "Tsg2D" has that prefix replaced by
  // "h".
  if (cls.starts_with("Tsg2D")) return "h" + std::string(cls.substr(5));
  if (cls.starts_with("TsgDXF") || cls.starts_with("TsgCAD")) return std::string(cls.substr(6));
  if (cls.starts_with("Tsg")) return std::string(cls.substr(3));
  return std::string(cls);
}

bool TsgDXFEntity::WriteOverrides(TsgCADExtendedData&) const { return false; }

void TsgDXFEntity::EnumBoxPoints(bool allCorners, const TsgBoxPointProc& callback) const {
  if (!callback) return;
  const TFRect b = GetBox();
  callback(b.TopLeft);
  callback(b.BottomRight);
  if (!allCorners) return;
  const double xs[2] = {b.Left(), b.Right()};
  const double ys[2] = {b.Top(), b.Bottom()};
  const double zs[2] = {b.Z1(), b.Z2()};
  // Of the 2 x 2 x 2 = 8 corners, six are sent here, so with allCorners the callback runs eight
  // times in total.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        // The two corners already sent are (0,0,0) and (1,1,1).
        if ((i == 0 && j == 0 && k == 0) || (i == 1 && j == 1 && k == 1)) continue;
        callback(TFPoint{xs[i], ys[j], zs[k]});
      }
}

bool TsgDXFEntity::IsSolidPattern() const {
  const TsgLines* p = Pattern();
  return p == nullptr || p->IsSolid();
}

void TsgDXFEntity::SetDefaultLineWeight(int hundredths) {
  // Replaces only the by-layer code -1; by-block (-2), default (-3) and explicit weights stay. An
  // argument of 25 stores 0.25 mm.
  if (LineWeight() == fLineWeightByLayer) SetLineWeight(hundredths / 100.0);
}

TsgDXFEntity* TsgDXFEntity::FindByHandle(std::uint64_t handle, bool recursive) const {
  // Children last to first; with recursive, a child that does not match is
  // searched (depth first) before its earlier siblings. An explicit stack
  // keeps deep nesting off the call stack.
  struct Frame {
    const TsgDXFEntity* node;
    int next;  // index of the next child to look at, counting down
  };
  std::vector<Frame> stack;
  // The search starts with the children, so this object is not compared itself. With children A
  // and B, where B holds C, the recursive order is B, C, A.
  stack.push_back({this, Count() - 1});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < 0) {
      stack.pop_back();
      continue;
    }
    // The index is stepped down before the push below, which may reallocate the stack and leave
    // top dangling; top must not be used after that push.
    TsgDXFEntity* child = top.node->Item(top.next--);
    if (!child) continue;
    if (child->Handle() == handle) return child;
    if (recursive && child->Count() > 0) stack.push_back({child, child->Count() - 1});
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Colour resolution

namespace {

bool IsLayerZero(const TsgDXFLayer* layer) { return layer && layer->Name() == "0"; }

// The layer an insert contributes: its own unless that is "0", else the
// effective layer of the insert it is drawn through; at the outermost insert
// its own layer ("0") is the answer.
const TsgDXFLayer* EffectiveInsertLayer(const TsgDXFInsert* insert) {
  const TsgDXFLayer* last = nullptr;
  // The chain is set by the traversal; a guard keeps a corrupt chain finite.
  int guard = 0;
  for (const TsgDXFInsert* i = insert; i && guard < 100000; i = i->ParentInsert(), ++guard) {
    const TsgDXFLayer* l = i->Layer();
    // An insert without a layer is passed over like one on layer "0", but does not become the
    // fallback answer.
    if (l && !IsLayerZero(l)) return l;
    if (l) last = l;
  }
  return last;
}

}  // namespace

// Finds the layer of the top drawing that stands for a layer of an external drawing. Layer "walls"
// seen through an xref block "site" is looked up as "site|walls"; when the top drawing has no such
// layer, the external drawing's own one is used.
const TsgDXFLayer* XrefDependentLayer(const TsgDXFEntity& entity, const TsgDXFLayer* layer,
                                      const TsgDXFInsert* insert) {
  if (!layer) return layer;
  const TsgDXFConverter* own = entity.Converter();
  // Only a converter with a parent belongs to an external drawing; entities of the top drawing
  // keep their layer.
  if (!own || !own->Parent()) return layer;
  int guard = 0;
  for (const TsgDXFInsert* i = insert; i && guard < 100000; i = i->ParentInsert(), ++guard) {
    const TsgDXFBlock* block = i->Block();
    // Ordinary inserts inside the external drawing are skipped on the way out. The first xref
    // insert met decides, and the search ends there whether or not a mapped layer is found.
    if (!block || !block->IsXref()) continue;
    TsgDXFConverter* top = i->Converter();
    if (!top) break;
    top = top->TopConverter();
    if (top == own) break;
    if (const TsgDXFLayer* mapped = top->FindLayer(block->Name() + "|" + layer->Name()))
      return mapped;
    break;
  }
  return layer;
}

TsgColorValue ResolveColor(const TsgDXFEntity* entity, const TsgDXFInsert* insert) {
  if (!entity) return ForegroundColor;
  TsgColorValue c = entity->ColorValue();
  const TsgDXFLayer* L = XrefDependentLayer(*entity, entity->Layer(), insert);
  // An explicit colour skips this whole block. Entities on layer "0" or without a layer take the
  // insert's effective layer, so a by-layer line on "0" drawn through an insert on "walls" gets
  // the colour of "walls".
  if (insert && IsSpecialColor(c)) {
    if (!L || IsLayerZero(L)) L = EffectiveInsertLayer(insert);
    if (!L) return c;
    if (c == ByLayerColor && !IsLayerZero(L)) c = L->ColorValue();
    if (IsSpecialColor(c)) {
      const TsgDXFLayer* M = nullptr;
      int guard = 0;
      // Goes outward until the colour is explicit. A by-block line takes the insert's colour; if
      // that is by-layer, it takes the colour of the insert's effective layer, and if by-block
      // again, the next insert outward is asked.
      for (const TsgDXFInsert* i = insert; i && guard < 100000; i = i->ParentInsert(), ++guard) {
        if (c == ByBlockColor) c = i->ColorValue();
        M = EffectiveInsertLayer(i);
        if (c == ByLayerColor && M && !IsLayerZero(M)) c = M->ColorValue();
        if (!IsSpecialColor(c)) break;
      }
      // Layer "0" was passed over in the loop because an outer insert might have supplied another
      // layer; at the end of the chain its own colour counts.
      if (c == ByLayerColor && M) c = M->ColorValue();
    }
  }
  // Without a layer only the by-layer and by-block codes fall back to the
  // foreground colour (below); an explicit colour is kept.
  if (c == ByLayerColor && L) c = L->ColorValue();
  if (IsSpecialColor(c)) return ForegroundColor;
  return c;
}

// ---------------------------------------------------------------------------
// TsgDXFOwneredItem

TsgDXFOwneredItem::~TsgDXFOwneredItem() {
  // Takes the object off the database's pending-handle list, which would otherwise keep a pointer
  // to a destroyed object.
  if (pending_ && converter_) converter_->UnregisterPending(this);
}

std::string TsgDXFOwneredItem::Name() const { return named_.Name; }

void TsgDXFOwneredItem::SetName(const std::string& name) {
  TsgDXFEntity* owner = Owner();
  // The owner has to drop its index entry while the child still answers to the old name, and adds
  // the new entry only after the change.
  if (owner) owner->UnindexName(this);
  named_.Name = name;
  if (owner) owner->IndexName(this);
}

void TsgDXFOwneredItem::SetConverter(TsgDXFConverter* converter) {
  if (converter_ == converter) return;
  // A pending registration belongs to the old database, so it is withdrawn before the pointer to
  // that database is replaced.
  if (pending_ && converter_) converter_->UnregisterPending(this);
  converter_ = converter;
}

void TsgDXFOwneredItem::Assign(const TsgDXFEntity& source) {
  TsgDXFEntity::Assign(source);
  SetName(source.Name());
}

// ---------------------------------------------------------------------------
// TsgDXFObjectEntity

struct TsgDXFObjectEntity::Extras {
  std::unique_ptr<TsgDXFGroup> OwnedGroup;
  std::shared_ptr<const std::string> ColorBook;
  // These defaults must equal what LineTypeScale() and LineWeight() answer without extras;
  // otherwise allocating the extras for a colour book or group would change the entity's scale or
  // weight.
  double LineTypeScale = 1.0;
  double LineWeight = fLineWeightByLayer;
};

// Defined here, as is the destructor, because std::unique_ptr needs the complete Extras type,
// which the header only declares.
TsgDXFObjectEntity::TsgDXFObjectEntity() = default;

TsgDXFObjectEntity::Extras& TsgDXFObjectEntity::EnsureExtras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

TsgDXFGroup* TsgDXFObjectEntity::OwnedGroup() const {
  return extras_ ? extras_->OwnedGroup.get() : nullptr;
}

TsgDXFObjectEntity::~TsgDXFObjectEntity() {
  if (pending_ && converter_) converter_->UnregisterPending(this);
}

void TsgDXFObjectEntity::SetConverter(TsgDXFConverter* converter) {
  if (converter_ == converter) return;
  if (pending_ && converter_) converter_->UnregisterPending(this);
  converter_ = converter;
}

TsgDXFGroup* TsgDXFObjectEntity::CreateOwnedGroup() {
  Extras& extras = EnsureExtras();
  if (!extras.OwnedGroup) {
    extras.OwnedGroup = std::make_unique<TsgDXFGroup>();
    // The entity becomes the group's owner, so a walk up the owners from the group's contents
    // reaches the entity and its database.
    extras.OwnedGroup->SetOwner(this);
  }
  return extras.OwnedGroup.get();
}

void TsgDXFObjectEntity::FreeOwnedGroup() {
  // Only the group goes; the colour book, scale and weight stored beside it are kept.
  if (extras_) extras_->OwnedGroup.reset();
}

// The static cast relies on layer_ holding nothing but layers, so code that fills it must check
// the type first, as ResolveReferences does. While a link is pending the answer is nullptr.
TsgDXFLayer* TsgDXFObjectEntity::Layer() const { return static_cast<TsgDXFLayer*>(layer_.Get()); }

void TsgDXFObjectEntity::SetLayer(TsgDXFLayer* layer) { layer_.Set(layer); }

// The visibility bit is part of Flags(), so SetFlags changes it too. TsgDXFDimension overrides
// both accessors because its flags use the same value 0x80 for user-placed text.
void TsgDXFObjectEntity::SetVisible(bool visible) {
  if (visible)
    flags_ &= ~kEntityInvisibleFlag;
  else
    flags_ |= kEntityInvisibleFlag;
}

void TsgDXFObjectEntity::SetLineCap(int cap) {
  // The cap occupies bits 8 to 11 and the join bits 12 to 15. Cap 2 with join 1 gives 0x1200;
  // values above 15 lose their higher bits, so 18 is stored as 2.
  penStyle_ = static_cast<std::uint16_t>((penStyle_ & ~0x0F00u) | ((cap & 0xF) << 8));
}

void TsgDXFObjectEntity::SetLineJoin(int join) {
  penStyle_ = static_cast<std::uint16_t>((penStyle_ & ~0xF000u) | ((join & 0xF) << 12));
}

void TsgDXFObjectEntity::ResolveReferences(TsgDXFConverter* converter) {
  if (!layer_.HasLink() || !converter) return;
  // The target is looked up before Set, which frees the link it was found through.
  TsgDXFEntity* found = layer_.Link()->Resolve(converter->SectionByKind(skLayers));
  // An unresolvable link leaves the entity without a layer (defaults apply).
  layer_.Set(EntityCast<TsgDXFLayer>(found));
}

void TsgDXFObjectEntity::ClearData() {
  layer_.Clear();
  FreeOwnedGroup();
}

// The handle, database, owner and owned group are not copied: they belong to the individual
// object.
void TsgDXFObjectEntity::Assign(const TsgDXFEntity& source) {
  TsgDXFEntity::Assign(source);
  objectFlags_ = source.ObjectFlags();
  flags_ = source.Flags();
  if (auto* s = dynamic_cast<const TsgDXFObjectEntity*>(&source)) {
    penStyle_ = s->penStyle_;
    // An unresolved link is copied as a link, so the copy can resolve it in its own link pass. The
    // Layer() getter would show nullptr at this stage and lose the reference.
    if (s->layer_.HasLink())
      layer_.SetLink(*s->layer_.Link());
    else
      layer_.Set(s->layer_.Get());
  } else {
    layer_.Set(source.Layer());
  }
}

TsgColorCAD TsgDXFObjectEntityColor::GetColor() const {
  TsgColorCAD color{colorKind_, colorValue_, {}};
  if (extras_) color.Book = extras_->ColorBook;
  return color;
}

void TsgDXFObjectEntityColor::SetColor(const TsgColorCAD& color) {
  colorKind_ = color.Kind;
  colorValue_ = color.Value;
  if (color.Book)
    EnsureExtras().ColorBook = color.Book;
  else if (extras_)
    extras_->ColorBook.reset();
}

void TsgDXFObjectEntityColor::Assign(const TsgDXFEntity& source) {
  TsgDXFObjectEntity::Assign(source);
  // The qualified call stores the colour in this class's fields without running a descendant's
  // SetColor override.
  TsgDXFObjectEntityColor::SetColor(source.GetColor());
}

// ---------------------------------------------------------------------------
// TsgDXFPenEntity

double TsgDXFPenEntity::LineTypeScale() const { return extras_ ? extras_->LineTypeScale : 1.0; }

// Once extras exist, a scale of 1 has to be written too, or the earlier value would remain in
// effect.
void TsgDXFPenEntity::SetLineTypeScale(double scale) {
  // The usual scale of 1 takes no room.
  if (extras_ || scale != 1.0) EnsureExtras().LineTypeScale = scale;
}

// ---------------------------------------------------------------------------
// TsgDXFPenTableItem

std::string TsgDXFPenTableItem::Name() const { return named_.Name; }

void TsgDXFPenTableItem::SetName(const std::string& name) {
  TsgDXFEntity* owner = Owner();
  if (owner) owner->UnindexName(this);
  named_.Name = name;
  if (owner) owner->IndexName(this);
}

// The name is copied but the reference count is not, since it counts the references to this record
// alone.
void TsgDXFPenTableItem::Assign(const TsgDXFEntity& source) {
  TsgDXFPenEntity::Assign(source);
  SetName(source.Name());
}

// ---------------------------------------------------------------------------
// TsgDXFObjectEntityLineType

TsgDXFLineType* TsgDXFObjectEntityLineType::LineType() const {
  return static_cast<TsgDXFLineType*>(lineType_.Get());
}

void TsgDXFObjectEntityLineType::SetLineType(TsgDXFLineType* lineType) { lineType_.Set(lineType); }

const TsgLines* TsgDXFObjectEntityLineType::Pattern() const {
  const TsgDXFLineType* lt = LineType();
  // The entity's own line type wins unless it is missing or is the by-layer one; then the layer's
  // pattern applies, and without a layer the line is solid.
  if (lt && !lt->IsByLayer()) return lt->Pattern();
  if (const TsgDXFLayer* layer = Layer()) return layer->Pattern();
  return nullptr;
}

void TsgDXFObjectEntityLineType::PrepareLineType(TsgDXFConverter* converter) {
  // A link still waiting for the link pass is not a missing line type.
  if (LineType() || lineType_.HasLink() || !converter) return;
  // If the database has no such record the line type stays empty, which Pattern() treats the same
  // way as by-layer.
  if (TsgDXFLineType* byLayer = converter->LineTypeByName("BYLAYER")) SetLineType(byLayer);
}

void TsgDXFObjectEntityLineType::Prepare(TsgDXFConverter* converter) {
  TsgDXFPenEntity::Prepare(converter);
  PrepareLineType(converter);
}

void TsgDXFObjectEntityLineType::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFPenEntity::ResolveReferences(converter);
  if (!lineType_.HasLink() || !converter) return;
  TsgDXFEntity* found = lineType_.Link()->Resolve(converter->SectionByKind(skLTypes));
  // An unresolvable link is dropped here, which lets a later Prepare put BYLAYER in its place.
  lineType_.Set(EntityCast<TsgDXFLineType>(found));
}

void TsgDXFObjectEntityLineType::ClearData() {
  TsgDXFPenEntity::ClearData();
  lineType_.Clear();
}

void TsgDXFObjectEntityLineType::Assign(const TsgDXFEntity& source) {
  TsgDXFPenEntity::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFObjectEntityLineType*>(&source)) {
    if (s->lineType_.HasLink())
      lineType_.SetLink(*s->lineType_.Link());
    else
      lineType_.Set(s->lineType_.Get());
  } else {
    lineType_.Set(source.LineType());
  }
}

void TsgDXFCustomVertex::Assign(const TsgDXFEntity& source) {
  TsgDXFObjectEntityLineType::Assign(source);
  // The point is copied directly rather than through SetPoint, which in TsgDXFPenLine would mark
  // it as not yet converted.
  if (auto* s = dynamic_cast<const TsgDXFCustomVertex*>(&source)) point_ = s->point_;
}

// ---------------------------------------------------------------------------
// TsgDXFPenLine

void TsgDXFPenLine::SetExtrusion(const TFPoint& v) {
  // The default direction is represented by having no stored vector, which spares Prepare the
  // conversion. (0,0,-1) differs by 2 in z and is stored, as given and without normalising.
  if (std::fabs(v.x) <= 1e-9 && std::fabs(v.y) <= 1e-9 && std::fabs(v.z - 1.0) <= 1e-9) {
    extrusion_.reset();
    return;
  }
  if (extrusion_)
    *extrusion_ = v;
  else
    extrusion_ = std::make_unique<TFPoint>(v);
}

double TsgDXFPenLine::LineWeight() const {
  return extras_ ? extras_->LineWeight : fLineWeightByLayer;
}

// As with the line-type scale, existing extras are always written so that by-layer can replace an
// earlier weight.
void TsgDXFPenLine::SetLineWeight(double weight) {
  // The usual by-layer weight takes no room.
  if (extras_ || weight != fLineWeightByLayer) EnsureExtras().LineWeight = weight;
}

void TsgDXFPenLine::SetPoint(const TFPoint& p) {
  point_ = p;
  // A newly set point counts as object coordinates again, so the next Prepare converts it if an
  // extrusion is stored.
  stateBits_ &= static_cast<std::uint8_t>(~kPointInWorldBit);
}

void TsgDXFPenLine::Prepare(TsgDXFConverter* converter) {
  TsgDXFCustomVertex::Prepare(converter);
  // The bit prevents a second conversion. With extrusion (0,0,-1), the DXF axis rule turns (5,2,0)
  // into (-5,2,0); converting again would bring back (5,2,0). Without an extrusion the bit stays
  // clear, so one set later still takes effect at the next Prepare.
  if (extrusion_ && !(stateBits_ & kPointInWorldBit)) {
    point_ = OCSToWCS(point_, *extrusion_);
    stateBits_ |= kPointInWorldBit;
  }
}

void TsgDXFPenLine::Assign(const TsgDXFEntity& source) {
  TsgDXFCustomVertex::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFPenLine*>(&source)) {
    thickness_ = s->thickness_;
    // The bit describes the point that the parent's Assign has just copied, so it must travel with
    // it: a world point without the bit would be converted twice. The other state bits keep this
    // object's values.
    stateBits_ = static_cast<std::uint8_t>((stateBits_ & ~kPointInWorldBit) |
                                           (s->stateBits_ & kPointInWorldBit));
    if (s->extrusion_)
      extrusion_ = std::make_unique<TFPoint>(*s->extrusion_);
    else
      extrusion_.reset();
  }
}

}  // namespace plotwright
