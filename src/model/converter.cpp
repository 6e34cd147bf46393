/*
 * Keeps a drawing's object tree under one root and caches pointers to its well-known sections,
 * creating missing containers and table items when they are asked for. Adding or removing a child
 * of a hooked container leads to SectionChanged, which fills or empties the cache, so a container
 * needs its name before it is added. A load runs between BeginLoad and EndLoad: objects without a
 * handle can wait in a list until EndLoad has filled in the default tables and numbers them.
 * ResolveReferences, LoadAll and SortDrawOrder then work on the finished tree, and they use the
 * same cached sections.
 */
#include "model/converter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "kernel/font_search.h"
#include "kernel/geometry.h"
#include "kernel/shx_font_list.h"
#include "model/dim_styles.h"
#include "model/entity_cast.h"
#include "model/inserts.h"
#include "model/object_items.h"
#include "model/styles.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

// Indexed by section kind, so the order must match the kind constants. CreateContainer names
// containers from this table and SectionChanged recognises them by the same strings; a changed
// entry would leave its container unrecognised when it is added.
constexpr std::string_view kSectionNames[kSectionKindCount] = {
    "TABLES",       "BLOCKS", "ENTITIES",    "LTYPE",     "LAYER",   "STYLE",       "DIMSTYLE",
    "BLOCK_RECORD", "VPORT",  "MLINESTYLES", "IMAGEDEFS", "LAYOUTS", "TABLESTYLES", "OBJECTS"};

// Room reserved up front for 1,048,576 pointers, about 8 MB with 64-bit pointers. It is not a
// limit: the list still grows beyond it.
constexpr std::size_t kPendingCapacity = 0x100000;
constexpr std::uint64_t kBucketSpanLimit = 5000000;

// Visits object and everything below it, children before their parent,
// without recursion (a hostile file can nest containers deeply).
template <typename Fn>
void ForEachPostOrder(TsgDXFEntity* object, Fn&& fn) {
  // Null is accepted, so callers can pass an empty section slot or a layout's absent block without
  // testing it first.
  if (!object) return;
  // One level of the walk: a node and the index of the child to visit next. A node A with children
  // B and C is reported as B, C, A.
  struct Frame {
    TsgDXFEntity* node;
    int next;
  };
  std::vector<Frame> stack;
  stack.push_back({object, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->Count()) {
      // The index moves on before the push below, because push_back may reallocate the stack and
      // leave top dangling. Nothing may use top after that push.
      TsgDXFEntity* child = top.node->Item(top.next++);
      if (child) stack.push_back({child, 0});
      continue;
    }
    // The node is copied out before pop_back destroys its frame, and fn runs with the frame
    // already gone.
    TsgDXFEntity* node = top.node;
    stack.pop_back();
    fn(node);
  }
}

// A block whose entities were reordered numbers its viewports again, as if
// they had been taken out and added back in the new order. (Only resetting
// the numbers would leave every viewport unable to show model space.)
void RenumberViewports(TsgDXFEntity* container) {
  auto* block = dynamic_cast<TsgDXFBlock*>(container);
  if (!block) return;
  bool any = false;
  // Looks for a viewport first, so a block without any keeps its numbering state and gets no
  // notifications.
  for (int i = 0; i < block->Count() && !any; ++i)
    any = block->Item(i) && block->Item(i)->Kind() == ceViewport;
  if (!any) return;
  block->ResetViewportNumbering();
  for (int i = 0; i < block->Count(); ++i)
    if (TsgDXFEntity* e = block->Item(i); e && e->Kind() == ceViewport) block->Notify(e, naAdded);
}

}  // namespace

// Gives the address of the "already queued" mark for the two entity families that have one, and
// null for others. Callers must test the result; an object without a mark can enter the list more
// than once, which AssignPendingHandles tolerates by checking the handle again.
bool* TsgDXFConverter::PendingFlagOf(TsgDXFEntity* object) {
  if (auto* oe = EntityCast<TsgDXFObjectEntity>(object)) return &oe->pending_;
  if (auto* oi = EntityCast<TsgDXFOwneredItem>(object)) return &oi->pending_;
  return nullptr;
}

std::string_view SectionKindName(int kind) {
  if (kind < 0 || kind >= kSectionKindCount) return {};
  return kSectionNames[kind];
}

// ---------------------------------------------------------------------------
// Construction and lifetime

TsgDXFConverter::TsgDXFConverter(const TsgConverterParams& params)
    : header_(DefaultHeadVarStruct()), params_(params) {
  partsInCircle_ = DefaultPartsInCircle();
  partsInSpline_ = DefaultPartsInSpline();
  if (params_.CreatePendingList) CreatePendingList();
  // Must come before the layouts are added: without root_ there is no parent for a LAYOUTS
  // container, and AddLayout would return null and drop the layout.
  CreateSections();
  auto model = std::make_unique<TsgDXFLayout>();
  // The first layout added gets index 0, which is the one ModelSpaceBlock treats as model space.
  // The paper layout follows at index 1.
  AddLayout(std::move(model));
  auto paper = std::make_unique<TsgDXFLayout>();
  paper->SetName("Layout1");
  AddLayout(std::move(paper));
  RecomputeViewMatrix();
}

TsgDXFConverter::~TsgDXFConverter() {
  // Set first, so that SectionChanged returns at once while the tree is torn down and neither
  // touches the cache nor reports layouts.
  loadState_ = TsgLoadState::Destroying;
  OnLayoutAdded = nullptr;
  OnLayoutRemoved = nullptr;
  OnLoadBlock = nullptr;
  // Clears the marks on queued objects while those objects still exist, so this has to precede the
  // destruction of the tree.
  ClearPendingList();
  root_.reset();
  while (!detached_.empty()) {
    // Each object leaves the vector before it is destroyed, so code reached from its destructor
    // never meets a half-removed element.
    TsgEntityPtr p = std::move(detached_.back());
    detached_.pop_back();
    p.reset();
  }
}

// Returns true when this call freed the converter; the caller must not use the pointer afterwards.
// The converter has to be created with new, since it deletes itself.
bool TsgDXFConverter::Release() {
  if (--refCount_ > 0) return false;
  // Releasing the last reference during a load ends the load; the database
  // is still freed (nothing else holds it any longer).
  if (loadState_ == TsgLoadState::Loading) loadState_ = TsgLoadState::Normal;
  delete this;
  return true;
}

// Calling it again does nothing. The list takes effect in AssignHandle only while the state is
// Loading, and AssignPendingHandles switches it off again.
void TsgDXFConverter::CreatePendingList() {
  if (pendingEnabled_) return;
  pendingEnabled_ = true;
  pending_.reserve(kPendingCapacity);
}

// Forgets the waiting objects without numbering them. Resetting their marks matters, because an
// object still marked would be taken for queued and refused by AssignHandle.
void TsgDXFConverter::ClearPendingList() {
  for (TsgDXFEntity* o : pending_)
    if (bool* flag = PendingFlagOf(o)) *flag = false;
  pending_.clear();
}

void TsgDXFConverter::UnregisterPending(TsgDXFEntity* object) {
  auto it = std::find(pending_.rbegin(), pending_.rend(), object);
  // Converts the reverse iterator to a forward one for the same element. With A, B, C queued and B
  // wanted, it.base() points at C, while std::next(it).base() points at B.
  if (it != pending_.rend()) pending_.erase(std::next(it).base());
  if (bool* flag = PendingFlagOf(object)) *flag = false;
}

void TsgDXFConverter::CreateSections() {
  root_ = std::make_unique<TsgDXFSection>();
  root_->SetName("SECTIONS");
  root_->SetConverter(this);
  // The hook has to be on the root before any section is added, since it is what reports TABLES,
  // BLOCKS and OBJECTS to SectionChanged.
  root_->SetSectionHook(TsgSectionHook::Root, this);
  // A new database's own containers carry no handles until they are loaded.
  for (int kind : {skTables, skObjects, skBlocks, skMLineStyles, skLayouts, skImageDefs})
    CreateContainer(kind, /*load=*/false);
}

// Builds the container for a kind, hangs it under its parent and caches it. The result is owned by
// the tree, and is null for an unknown kind or when the parent refuses the child.
TsgDXFEntity* TsgDXFConverter::CreateContainer(int kind, bool load) {
  // Entities have no container of their own: the model space block stands in, and it may be null.
  if (kind == skEntities) return ModelSpaceBlock();
  if (kind < 0 || kind >= kSectionKindCount) return nullptr;
  std::unique_ptr<TsgDXFEntity> c;
  switch (kind) {
    case skTables:
      c = std::make_unique<TsgDXFSectionTables>();
      break;
    case skBlocks:
      c = std::make_unique<TsgDXFSectionBlocks>();
      break;
    case skObjects:
      c = std::make_unique<TsgDXFSectionObjects>();
      break;
    case skBlockRecords:
      c = std::make_unique<TsgDXFBlockRecords>();
      break;
    case skMLineStyles:
    case skImageDefs:
    case skLayouts:
    case skTableStyles:
      c = std::make_unique<TsgDXFDictionary>();
      break;
    default:
      c = std::make_unique<TsgDXFTable>();
      break;
  }
  c->SetName(std::string(kSectionNames[kind]));
  TsgDXFEntity* parent = root_.get();
  // The range tests depend on the order of the kind constants. A missing parent is created first:
  // asking for the layer table when there is no TABLES creates TABLES and then LAYER beneath it.
  if (kind >= skLTypes && kind <= skVPorts) {
    parent = sections_[skTables] ? sections_[skTables] : CreateContainer(skTables, load);
  } else if (kind >= skMLineStyles && kind <= skTableStyles) {
    parent = sections_[skObjects] ? sections_[skObjects] : CreateContainer(skObjects, load);
  }
  // Taken before Add, because c may no longer hold the object once the parent has accepted it.
  TsgDXFEntity* raw = c.get();
  if (!parent || parent->Add(c) < 0) return nullptr;
  // The section hooks cache the container by name; make sure of it.
  sections_[kind] = raw;
  if (kind == skLayouts) {
    if (auto* g = dynamic_cast<TsgDXFGroup*>(raw)) g->SetSectionHook(TsgSectionHook::Layouts, this);
  }
  if (load) LoadEntity(raw);
  return raw;
}

void TsgDXFConverter::Clear() {
  // In this state SectionChanged leaves the slots of the four detached sections alone, so the same
  // objects can be put back later by EnsureSectionLinks.
  loadState_ = TsgLoadState::Clearing;
  loadedCount_ = 0;
  // The list holds plain pointers, so it is emptied before the objects it points to are deleted.
  // The active viewport is dropped below for the same reason.
  ClearPendingList();
  Source.clear();
  Source.shrink_to_fit();
  SourcePosition = 0;
  activeVPort_ = nullptr;

  // LAYOUTS leaves OBJECTS (it stays cached); layouts 0 and 1 stay.
  if (TsgDXFEntity* layouts = sections_[skLayouts]) {
    if (TsgDXFEntity* owner = layouts->Owner()) {
      TsgEntityPtr p = owner->Extract(owner->IndexOf(layouts));
      if (p) detached_.push_back(std::move(p));
    }
    // Runs backwards, because extracting an item shifts the ones after it. Each layout lets go of
    // its paper space block first, since the blocks are deleted further down.
    for (int i = layouts->Count() - 1; i >= 0; --i) {
      auto* layout = dynamic_cast<TsgDXFLayout*>(layouts->Item(i));
      if (layout) layout->SetPaperSpaceBlock(nullptr);
      if (i > 1) DisposeEntity(layouts->Extract(i));
    }
  }
  // Each section loses its contents but the section object survives in detached_, which becomes
  // its owner while it is outside the tree.
  for (int kind : {skBlocks, skObjects, skTables}) {
    TsgDXFEntity* s = sections_[kind];
    if (!s) continue;
    s->ClearChildren(true);
    if (TsgDXFEntity* owner = s->Owner()) {
      TsgEntityPtr p = owner->Extract(owner->IndexOf(s));
      if (p) detached_.push_back(std::move(p));
    }
  }
  // Deletes whatever is still below the root, such as a HEADER section; the cached sections have
  // already been moved out.
  root_->ClearChildren(true);
  RecomputeViewMatrix();
  loadState_ = TsgLoadState::Normal;
}

// ---------------------------------------------------------------------------
// Section bookkeeping

void TsgDXFConverter::SectionChanged(TsgSectionHook hook, TsgDXFGroup* container,
                                     TsgDXFEntity* child, TsgNotifyAction action) {
  if (!child || loadState_ == TsgLoadState::Destroying) return;
  // Any action other than naAdded is treated as the child leaving the container.
  if (action != naAdded) {
    if (hook == TsgSectionHook::Layouts) {
      if (auto* layout = dynamic_cast<TsgDXFLayout*>(child); layout && OnLayoutRemoved)
        OnLayoutRemoved(layout);
      return;
    }
    // Clear detaches the cached sections on purpose: they stay cached.
    if (loadState_ == TsgLoadState::Clearing &&
        (child == sections_[skTables] || child == sections_[skBlocks] ||
         child == sections_[skObjects] || child == sections_[skLayouts]))
      return;
    // Compares pointers rather than names, so a renamed container is found too. With the slot
    // empty, a later TableItemByName creates a new container instead of using a deleted one.
    for (TsgDXFEntity*& s : sections_)
      if (s == child) s = nullptr;
    if (fieldList_ == child) fieldList_ = nullptr;
    if (sortEnts_ == child) sortEnts_ = nullptr;
    if (activeVPort_ == child) activeVPort_ = nullptr;
    return;
  }
  // The name is read once, at the moment of adding, and compared with exact case. Renaming a
  // container later does not move it to another slot.
  const std::string name = child->Name();
  auto asGroup = [](TsgDXFEntity* e) { return dynamic_cast<TsgDXFGroup*>(e); };
  switch (hook) {
    case TsgSectionHook::Root:
      if (name == "BLOCKS") {
        sections_[skBlocks] = child;
      } else if (name == "TABLES") {
        sections_[skTables] = child;
        // Hooks are chained: the root reports TABLES, and only with this hook does TABLES report
        // its own children, such as LAYER.
        if (auto* g = asGroup(child)) g->SetSectionHook(TsgSectionHook::Tables, this);
      } else if (name == "OBJECTS") {
        sections_[skObjects] = child;
        if (auto* g = asGroup(child)) g->SetSectionHook(TsgSectionHook::Objects, this);
      }
      break;
    case TsgSectionHook::Tables: {
      int kind = -1;
      if (name == "BLOCK_RECORD")
        kind = skBlockRecords;
      else if (name == "LTYPE")
        kind = skLTypes;
      else if (name == "LAYER")
        kind = skLayers;
      else if (name == "STYLE")
        kind = skStyles;
      else if (name == "DIMSTYLE")
        kind = skDimStyles;
      else if (name == "VPORT")
        kind = skVPorts;
      // Tables with other names stay in the tree but get no slot.
      if (kind < 0) break;
      sections_[kind] = child;
      // Covers line types, layers, text styles and dimension styles; block records and viewports
      // are left out. This range also depends on the order of the kinds.
      if (kind >= skLTypes && kind <= skDimStyles)
        child->SetObjectFlags(child->ObjectFlags() | kObjectFlagCountedItems);
      break;
    }
    case TsgSectionHook::Objects:
      // A dictionary is known by its short name or its ACAD_ name, and both lead to one slot. If
      // both are present, the one added last is the one used.
      if (name == "LAYOUTS" || name == "ACAD_LAYOUT") {
        sections_[skLayouts] = child;
        if (auto* g = asGroup(child)) g->SetSectionHook(TsgSectionHook::Layouts, this);
      } else if (name == "IMAGEDEFS" || name == "ACAD_IMAGE_DICT") {
        sections_[skImageDefs] = child;
      } else if (name == "MLINESTYLES" || name == "ACAD_MLINESTYLE") {
        sections_[skMLineStyles] = child;
      } else if (name == "TABLESTYLES" || name == "ACAD_TABLESTYLE") {
        sections_[skTableStyles] = child;
      } else if (name == "FIELDLIST" || name == "ACAD_FIELDLIST") {
        fieldList_ = child;
      } else if (name == "SORTENTS") {
        sortEnts_ = child;
      }
      break;
    case TsgSectionHook::Layouts:
      if (auto* layout = dynamic_cast<TsgDXFLayout*>(child); layout && OnLayoutAdded)
        OnLayoutAdded(layout);
      break;
    case TsgSectionHook::None:
      break;
  }
  (void)container;
}

// Puts the cached sections back under their parents, for instance after Clear. Objects already in
// place are left alone, so repeated calls do no harm.
void TsgDXFConverter::EnsureSectionLinks() {
  auto attach = [this](TsgDXFEntity* object, TsgDXFEntity* parent) {
    if (!object || !parent || object->Owner() == parent || object == parent) return;
    TsgEntityPtr p;
    if (TsgDXFEntity* owner = object->Owner()) {
      p = owner->Extract(owner->IndexOf(object));
    } else {
      auto it = std::find_if(detached_.begin(), detached_.end(),
                             [object](const TsgEntityPtr& d) { return d.get() == object; });
      if (it == detached_.end()) return;  // not ours to move
      p = std::move(*it);
      detached_.erase(it);
    }
    // If the parent refuses the object it goes to detached_, which keeps it alive; otherwise it
    // would be deleted here while a slot may still point to it.
    if (p && parent->Add(p) < 0) detached_.push_back(std::move(p));
  };
  // Re-attaching fires the hooks, which cache the same objects again.
  TsgDXFEntity* tables = sections_[skTables];
  TsgDXFEntity* blocks = sections_[skBlocks];
  TsgDXFEntity* objects = sections_[skObjects];
  // Parents go first: taking a section from a hooked owner can empty its slot, and adding it to
  // the root fills the slot again before it is read as a parent below.
  attach(tables, root_.get());
  attach(blocks, root_.get());
  attach(objects, root_.get());
  attach(sections_[skBlockRecords], sections_[skTables]);
  for (TsgDXFEntity* d : {sections_[skImageDefs], sections_[skMLineStyles], sections_[skLayouts],
                          sections_[skTableStyles], fieldList_})
    attach(d, sections_[skObjects]);
}

// ---------------------------------------------------------------------------
// Lookups

TsgDXFEntity* TsgDXFConverter::SectionByKind(int kind) const {
  // Unlike TableItemByName, this lookup creates nothing, so a null result is normal for a section
  // that does not exist yet.
  if (kind == skEntities) return ModelSpaceBlock();
  if (kind < 0 || kind >= kSectionKindCount) return nullptr;
  return sections_[kind];
}

// Makes an item that belongs inside a container of this kind, not the container. It comes back
// without name, owner or handle; TableItemByName supplies those.
TsgEntityPtr TsgDXFConverter::CreateItem(int kind) {
  switch (kind) {
    case skTables:
      return std::make_unique<TsgDXFTable>();
    case skBlocks:
      return std::make_unique<TsgDXFBlock>();
    case skEntities:
      return std::make_unique<TsgDXFEntity>();
    case skLTypes:
      return std::make_unique<TsgDXFLineType>();
    case skLayers:
      return std::make_unique<TsgDXFLayer>();
    case skStyles:
      return std::make_unique<TsgDXFStyle>();
    case skDimStyles:
      return std::make_unique<TsgDXFDimensionStyle>();
    case skBlockRecords:
      return std::make_unique<TsgDXFBlock>();  // the block owns the record
    case skVPorts:
      return std::make_unique<TsgDXFVport>();
    case skMLineStyles:
      return std::make_unique<TsgMLineStyle>();
    case skImageDefs:
      return std::make_unique<TsgDXFImageDef>();
    case skLayouts:
      return std::make_unique<TsgDXFLayout>();
    case skTableStyles:
      return std::make_unique<TsgDXFAcadTableStyle>();
    case skObjects:
      return std::make_unique<TsgDXFDictionary>();
    default:
      return nullptr;
  }
}

// Finds an item by name or creates it, along with its container if needed, so a lookup can change
// the drawing. Asking for an unknown layer adds a layer of that name and loads it. Null means that
// the container or item could not be made or added.
TsgDXFEntity* TsgDXFConverter::TableItemByName(std::string_view name, int kind) {
  if (kind < 0 || kind >= kSectionKindCount) return nullptr;
  TsgDXFEntity* container = SectionByKind(kind);
  if (!container) container = CreateContainer(kind);
  if (!container) return nullptr;
  if (TsgDXFEntity* found = container->FindByName(name)) return found;
  TsgEntityPtr item = CreateItem(kind);
  if (!item) return nullptr;
  item->SetName(std::string(name));
  // The header pointer is set before LoadEntity, so the defaults are available when the new style
  // is prepared.
  if (auto* ds = dynamic_cast<TsgDXFDimensionStyle*>(item.get())) ds->SetHeaderDefaults(&header_);
  TsgDXFEntity* raw = item.get();
  if (container->Add(item) < 0) return nullptr;
  if (kind == skBlockRecords) {
    // The record is what the table answers; its block lives in BLOCKS.
    auto* block = static_cast<TsgDXFBlock*>(raw);
    // Only the record goes through LoadEntity below, so the block's own handle is dealt with here.
    AssignHandle(block);
    LoadEntity(block->BlockRecord());
    return block->BlockRecord();
  }
  LoadEntity(raw);
  return raw;
}

TsgDXFLayer* TsgDXFConverter::LayerByName(std::string_view name) {
  return dynamic_cast<TsgDXFLayer*>(TableItemByName(name, skLayers));
}

TsgDXFDimensionStyle* TsgDXFConverter::DimStyleByName(std::string_view name) {
  return dynamic_cast<TsgDXFDimensionStyle*>(TableItemByName(name, skDimStyles));
}

TsgDXFStyle* TsgDXFConverter::TextStyleByName(std::string_view name) {
  // An empty name means STANDARD. A style created here carries the folded key as its name, not the
  // spelling that was passed in.
  const std::string key = name.empty() ? std::string("STANDARD") : FoldNameKey(name);
  return dynamic_cast<TsgDXFStyle*>(TableItemByName(key, skStyles));
}

// Never creates anything, so it works on a const converter and returns null for an unknown name.
// FindLayer is the same kind of lookup for layers, in contrast to LayerByName.
TsgDXFLineType* TsgDXFConverter::LineTypeByName(std::string_view name) const {
  const TsgDXFEntity* table = sections_[skLTypes];
  return table ? dynamic_cast<TsgDXFLineType*>(table->FindByName(name)) : nullptr;
}

TsgDXFLayer* TsgDXFConverter::FindLayer(std::string_view name) const {
  const TsgDXFEntity* table = sections_[skLayers];
  return table ? dynamic_cast<TsgDXFLayer*>(table->FindByName(name)) : nullptr;
}

int TsgDXFConverter::LayoutCount() const {
  const TsgDXFEntity* layouts = sections_[skLayouts];
  return layouts ? layouts->Count() : 0;
}

TsgDXFLayout* TsgDXFConverter::LayoutAt(int index) const {
  const TsgDXFEntity* layouts = sections_[skLayouts];
  if (!layouts || index < 0 || index >= layouts->Count()) return nullptr;
  return dynamic_cast<TsgDXFLayout*>(layouts->Item(index));
}

TsgDXFBlock* TsgDXFConverter::ModelSpaceBlock() const {
  // Model space is layout 0 by position, not by name, which is why Clear and PurgeLayouts leave
  // index 0 in place.
  TsgDXFLayout* model = LayoutAt(0);
  return model ? model->Block() : nullptr;
}

TsgDXFVport* TsgDXFConverter::ActiveVPort() {
  if (!activeVPort_) {
    auto* vport = dynamic_cast<TsgDXFVport*>(TableItemByName("*ACTIVE", skVPorts));
    // The viewport is returned from the local variable, because SetActiveVPort drops it from
    // activeVPort_ when its height is zero or not finite. The next call then looks it up again.
    if (vport) SetActiveVPort(vport);
    return vport;
  }
  return activeVPort_;
}

void TsgDXFConverter::SetActiveVPort(TsgDXFVport* vport) {
  activeVPort_ = vport;
  RecomputeViewMatrix();
}

bool TsgDXFConverter::DefaultLayoutIsPaper() {
  // A negative value means undecided. The first answer is kept, so later changes to TileMode or to
  // the number of layouts do not alter it here; TileMode 0 with two layouts gives true.
  if (defaultLayoutIsPaper_ < 0)
    defaultLayoutIsPaper_ = header_.TileMode == 0 && LayoutCount() >= 2;
  return defaultLayoutIsPaper_ != 0;
}

void TsgDXFConverter::SetYUpDevice(bool yUp) {
  yUpDevice_ = yUp;
  RecomputeViewMatrix();
}

void TsgDXFConverter::RecomputeViewMatrix() {
  TFMatrix m = IdentityMatrix;
  if (activeVPort_) {
    if (activeVPort_->ViewHeight == 0.0 || !std::isfinite(activeVPort_->ViewHeight)) {
      activeVPort_ = nullptr;  // a view without height shows nothing useful
    } else {
      m = ViewDirectionMatrix(activeVPort_->ViewDirection(), activeVPort_->ViewTwistAngle);
    }
  }
  // Mirrors Y for devices whose Y axis points down: a point at y = 5 ends up at y = -5. This
  // applies without an active viewport too.
  if (!yUpDevice_) m = FMatMul(m, ScaleMatrix(1.0, -1.0, 1.0));
  viewMatrix_ = m;
}

TsgDXFConverter* TsgDXFConverter::TopConverter() {
  TsgDXFConverter* c = this;
  // A parent cycle would be a bug elsewhere; stop after a generous bound.
  for (int guard = 0; c->parent_ && c->parent_ != this && guard < 1000; ++guard) c = c->parent_;
  return c;
}

void TsgDXFConverter::SetShxSearchPath(std::string path) {
  shxSearchPath_ = std::move(path);
  // The list was built from the old path, so it is dropped and ShxFonts builds another on its next
  // call. References returned earlier become invalid.
  shxFonts_.reset();
}

TsgSHXFontList& TsgDXFConverter::ShxFonts() {
  if (!shxFonts_) {
    // An empty path is replaced by the system font folders, and the result is stored for later
    // calls.
    if (shxSearchPath_.empty()) shxSearchPath_ = BuildFontSearchPath(SystemFontFolders(), "");
    shxFonts_ = std::make_unique<TsgSHXFontList>(shxSearchPath_, shxDefaultFont_);
  }
  return *shxFonts_;
}

void TsgDXFConverter::FontSubstitute(std::string_view text, bool unicodeWanted,
                                     std::string& faceName) {
  // The default is written before the handler runs, so a handler that leaves faceName alone still
  // yields a usable name.
  faceName = unicodeWanted ? "Arial Unicode MS" : "Arial";
  if (OnFontSubstitute) OnFontSubstitute(text, unicodeWanted, faceName);
}

// Joins the folders into one list with single semicolons, none in front and one at the end.
// Folders "A" and "B;" with configured ";C" join to "A;B;;;C" and come out as "A;B;C;". If nothing
// but semicolons is given, the result is empty.
std::string TsgDXFConverter::BuildFontSearchPath(const std::vector<std::string>& systemFolders,
                                                 std::string_view configured) {
  std::string joined;
  for (const std::string& f : systemFolders) {
    joined += f;
    joined += ';';
  }
  joined += configured;
  std::string out;
  out.reserve(joined.size() + 1);
  for (char ch : joined) {
    if (ch == ';' && !out.empty() && out.back() == ';') continue;
    out += ch;
  }
  if (!out.empty() && out.front() == ';') out.erase(out.begin());
  if (!out.empty() && out.back() != ';') out += ';';
  return out;
}

// ---------------------------------------------------------------------------
// Handles

void TsgDXFConverter::RaiseMaxHandle(std::uint64_t handle) {
  // A high-water mark that only rises. Reporting handles that are already in use here is what
  // keeps NextHandle from giving them out again: after 0x2A the next one is 0x2B.
  if (handle > maxHandle_) maxHandle_ = handle;
}

void TsgDXFConverter::NextHandle(TsgDXFEntity* object) {
  // A file whose largest handle is the largest number has no room left: the
  // object keeps handle 0 rather than taking a handle another object has.
  if (maxHandle_ == std::numeric_limits<std::uint64_t>::max()) return;
  // Without the test above, this increment would wrap to 0 and low numbers would be handed out a
  // second time.
  ++maxHandle_;
  object->SetHandle(maxHandle_);
}

void TsgDXFConverter::AssignHandle(TsgDXFEntity* object) {
  if (!object || !object->StoresHandle()) return;
  const std::uint64_t h = object->Handle();
  // During a load, larger handles may still be read. If the maximum is 10 and an unnumbered object
  // took 11 at once, it would clash with a later object that brings its own 11; so it waits until
  // all handles are known.
  if (loadState_ == TsgLoadState::Loading && pendingEnabled_) {
    if (h != 0) {
      RaiseMaxHandle(h);
      return;
    }
    bool* flag = PendingFlagOf(object);
    if (flag && *flag && object->Converter() == this) return;  // already waiting
    // The converter is recorded along with the mark, because the test above trusts the mark only
    // if the object belongs to this converter.
    object->SetConverter(this);
    pending_.push_back(object);
    if (flag) *flag = true;
    return;
  }
  if (h == 0)
    NextHandle(object);
  else
    RaiseMaxHandle(h);
}

void TsgDXFConverter::AssignPendingHandles() {
  std::vector<TsgDXFEntity*> list;
  // The list is taken out first, so anything queued during the loop cannot disturb the iteration,
  // and the large reserved buffer is freed on return.
  list.swap(pending_);
  for (TsgDXFEntity* o : list) {
    if (bool* flag = PendingFlagOf(o)) *flag = false;
    // The handle is checked again because an object may have received one since it was queued, or
    // may be in the list twice.
    if (o->Handle() == 0) NextHandle(o);
  }
  pendingEnabled_ = false;
}

void TsgDXFConverter::ZeroHandles(TsgDXFEntity* object) {
  ForEachPostOrder(object, [](TsgDXFEntity* e) { e->SetHandle(0); });
}

// ---------------------------------------------------------------------------
// Loading protocol

void TsgDXFConverter::BeginLoad(const void* sourceEnd) {
  // Handles given out before the load could equal handles about to be read, so the existing
  // sections and their contents go back to 0. A repeated call during the load skips this, as it
  // would wipe handles already read.
  if (loadState_ != TsgLoadState::Loading && pendingEnabled_) {
    for (int kind = 0; kind < kSectionKindCount; ++kind)
      if (kind != skEntities && sections_[kind]) ZeroHandles(sections_[kind]);
  }
  loadState_ = TsgLoadState::Loading;
  sourceEnd_ = sourceEnd;
}

void TsgDXFConverter::EndLoad(const void* sourceEnd) {
  // The state changes before the defaults are made, so new items get their numbers directly
  // instead of joining the waiting list.
  loadState_ = TsgLoadState::Normal;
  sourceEnd_ = sourceEnd;
  EnsureDefaultTables();
}

void TsgDXFConverter::EnsureDefaultTables() {
  if (!sections_[skLTypes]) CreateContainer(skLTypes);
  TableItemByName("BYLAYER", skLTypes);
  TableItemByName("BYBLOCK", skLTypes);
  TsgDXFLineType* continuous =
      dynamic_cast<TsgDXFLineType*>(TableItemByName("CONTINUOUS", skLTypes));

  TextStyleByName(header_.TextStyle);
  if (TsgDXFDimensionStyle* ds = DimStyleByName(
          header_.DimStyle.empty() ? std::string_view("STANDARD") : header_.DimStyle)) {
    // The header's text style is filled in only if the style has neither a text style nor a link
    // still to be resolved; a link that was read must not be overwritten.
    if (!ds->DimTxSty() && !ds->DimTxStyItem().HasLink())
      ds->SetDimTxSty(TextStyleByName(header_.DIMTXSTY));
  }
  // The header may name other styles than STANDARD, so both STANDARD styles are requested
  // separately.
  TextStyleByName("STANDARD");
  DimStyleByName("STANDARD");

  for (int kind :
       {skTables, skBlocks, skLTypes, skLayers, skStyles, skDimStyles, skBlockRecords, skVPorts}) {
    if (!sections_[kind])
      CreateContainer(kind);  // created and loaded
    else
      LoadEntity(sections_[kind]);
  }

  if (TsgDXFEntity* layers = sections_[skLayers]) {
    for (int i = 0; i < layers->Count(); ++i) {
      auto* layer = dynamic_cast<TsgDXFLayer*>(layers->Item(i));
      if (layer && !layer->LineType() && !layer->LineTypeItem().HasLink())
        layer->SetLineType(continuous);
    }
  }
  // The emptiness of layout 1 is determined before the purge starts, and the count test makes sure
  // that index 1 exists.
  if (LayoutCount() >= 2) PurgeLayouts(LayoutAt(1)->IsEmpty());
  AssignPendingHandles();
}

// Removes empty layouts from index 2 up; layout 1 goes only on request and is not tested here, and
// layout 0 stays. With Model, an empty L1, an empty L2 and a used L3, EnsureDefaultTables passes
// true and leaves Model and L3.
void TsgDXFConverter::PurgeLayouts(bool alsoFirst) {
  TsgDXFEntity* layouts = sections_[skLayouts];
  if (!layouts) return;
  for (int i = layouts->Count() - 1; i >= 2; --i) {
    auto* layout = dynamic_cast<TsgDXFLayout*>(layouts->Item(i));
    if (layout && layout->IsEmpty()) DisposeEntity(layouts->Extract(i));
  }
  if (alsoFirst && layouts->Count() >= 2) {
    auto* layout = dynamic_cast<TsgDXFLayout*>(layouts->Item(1));
    if (layout) DisposeEntity(layouts->Extract(1));
  }
}

// The handle and converter are set before Prepare, which can then rely on both. An object may be
// loaded repeatedly, as ReprepareCurves does, so loadedCount_ counts calls rather than distinct
// objects.
void TsgDXFConverter::LoadEntity(TsgDXFEntity* object) {
  if (!object) return;
  object->RegisterHandle(*this);
  object->SetConverter(this);
  object->Prepare(this);
  ++loadedCount_;
}

// The handler replaces the default loading completely. LoadAll installs its own for the duration
// of its run, so blocks loaded through here then pass its cycle check.
void TsgDXFConverter::LoadBlock(TsgDXFBlock* block) {
  if (!block) return;
  if (OnLoadBlock)
    OnLoadBlock(block);
  else
    LoadEntity(block);
}

// Takes ownership in all cases: if the layout cannot be added it is destroyed and null is
// returned. Otherwise the pointer is valid for as long as the tree keeps the layout.
TsgDXFLayout* TsgDXFConverter::AddLayout(std::unique_ptr<TsgDXFLayout> layout) {
  if (!layout) return nullptr;
  TsgDXFEntity* layouts = sections_[skLayouts];
  if (!layouts) layouts = CreateContainer(skLayouts);
  if (!layouts) return nullptr;
  TsgDXFLayout* raw = layout.get();
  raw->SetConverter(this);
  TsgEntityPtr p = std::move(layout);
  if (layouts->Add(p) < 0) return nullptr;
  return raw;
}

// Goes two levels deep, resolving each item before its direct children and the table last.
// ResolveRecursive, by contrast, covers the whole depth and takes children first.
void TsgDXFConverter::ResolveItems(TsgDXFEntity* table) {
  if (!table) return;
  for (int i = 0; i < table->Count(); ++i) {
    TsgDXFEntity* item = table->Item(i);
    if (!item) continue;
    item->ResolveReferences(this);
    for (int j = 0; j < item->Count(); ++j)
      if (TsgDXFEntity* child = item->Item(j)) child->ResolveReferences(this);
  }
  table->ResolveReferences(this);
}

void TsgDXFConverter::ResolveRecursive(TsgDXFEntity* object) {
  ForEachPostOrder(object, [this](TsgDXFEntity* e) { e->ResolveReferences(this); });
}

void TsgDXFConverter::SortTableByHandle(TsgDXFEntity* table) {
  auto* group = dynamic_cast<TsgDXFGroup*>(table);
  if (!group || group->Count() < 2) return;
  // Holds old positions in their new order: handles 30, 10, 20 give 1, 2, 0. Objects with handle 0
  // move to the front and keep their order among themselves.
  std::vector<int> order(static_cast<std::size_t>(group->Count()));
  for (int i = 0; i < group->Count(); ++i) order[static_cast<std::size_t>(i)] = i;
  const auto& children = group->Children();
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return children[static_cast<std::size_t>(a)]->Handle() <
           children[static_cast<std::size_t>(b)]->Handle();
  });
  group->Reorder(order);
}

void TsgDXFConverter::ResolveReferences() {
  root_->ResolveReferences(this);
  if (TsgDXFEntity* header = root_->FindByName("HEADER")) header->ResolveReferences(this);
  // The named tables are resolved before the objects and blocks, so that their own links are
  // settled by then.
  for (int kind : {skStyles, skLTypes, skLayers, skDimStyles, skBlockRecords}) {
    TsgDXFEntity* table = sections_[kind];
    if (!table) continue;
    ResolveItems(table);
    if (kind == skLTypes || kind == skLayers) SortTableByHandle(table);
  }
  if (TsgDXFEntity* objects = sections_[skObjects]) {
    for (int i = 0; i < objects->Count(); ++i) {
      TsgDXFEntity* child = objects->Item(i);
      if (!child) continue;
      // Layouts are resolved to a limited depth, while the other dictionaries are walked
      // completely.
      if (child == sections_[skLayouts])
        ResolveItems(child);
      else
        ResolveRecursive(child);
    }
  }
  ResolveRecursive(sections_[skBlocks]);
}

void TsgDXFConverter::LoadRecursive(TsgDXFEntity* object) {
  ForEachPostOrder(object, [this](TsgDXFEntity* e) { LoadEntity(e); });
}

void TsgDXFConverter::LoadAll() {
  loadState_ = TsgLoadState::Normal;
  // Styles and tables are prepared before dictionaries, blocks and layouts, so they are ready when
  // entities are loaded.
  for (int kind : {skStyles, skLTypes, skLayers, skDimStyles}) {
    TsgDXFEntity* table = sections_[kind];
    if (!table) continue;
    for (int i = 0; i < table->Count(); ++i) LoadEntity(table->Item(i));
  }
  if (TsgDXFEntity* objects = sections_[skObjects]) {
    for (int i = 0; i < objects->Count(); ++i) {
      TsgDXFEntity* child = objects->Item(i);
      // Layouts are held back until the end of this method, when the blocks they show have been
      // loaded.
      if (child && child != sections_[skLayouts]) LoadRecursive(child);
    }
  }

  // The block loader: a block that is already being loaded is skipped, which
  // ends cycles of blocks that insert themselves.
  std::unordered_set<const TsgDXFBlock*> inProgress;
  auto saved = std::move(OnLoadBlock);
  OnLoadBlock = [this, &inProgress](TsgDXFBlock* block) {
    // The set holds just the blocks on the current chain. If A inserts B and B inserts A, the
    // second request for A is refused and the chain unwinds. As a block is erased when done, a
    // later request loads it again.
    if (!block || !inProgress.insert(block).second) return;
    for (int i = 0; i < block->Count(); ++i) LoadRecursive(block->Item(i));
    LoadEntity(block);
    inProgress.erase(block);
  };
  // Puts the previous handler back on every way out, exceptions included. The temporary handler
  // refers to the local set, so it must not outlive this call; restore is declared after the set
  // and is therefore destroyed first.
  struct Restore {
    TsgDXFConverter* self;
    std::function<void(TsgDXFBlock*)> saved;
    ~Restore() { self->OnLoadBlock = std::move(saved); }
  } restore{this, std::move(saved)};

  if (TsgDXFEntity* blocks = sections_[skBlocks]) {
    for (int i = 0; i < blocks->Count(); ++i) {
      auto* block = dynamic_cast<TsgDXFBlock*>(blocks->Item(i));
      // Blocks that belong to a layout are left for the layout pass below.
      if (block && !block->Layout()) OnLoadBlock(block);
    }
  }
  const int layoutCount = LayoutCount();
  for (int i = 0; i < layoutCount; ++i)
    if (TsgDXFLayout* layout = LayoutAt(i)) LoadRecursive(layout->PaperSpaceBlock());
  for (int i = 0; i < LayoutCount(); ++i) LoadEntity(LayoutAt(i));
}

// ---------------------------------------------------------------------------
// Draw order

void TsgDXFConverter::ApplySortTable(TsgDXFEntity* blockEntity,
                                     const std::vector<std::uint64_t>& handles,
                                     const std::vector<std::uint64_t>& sortHandles) {
  auto* block = dynamic_cast<TsgDXFGroup*>(blockEntity);
  if (!block) return;
  // Surplus entries of the longer list are ignored: three handles with one sort handle make one
  // pair.
  const std::size_t pairs = std::min(handles.size(), sortHandles.size());
  const int n = block->Count();
  if (n < 2 || pairs == 0) return;
  const auto& children = block->Children();

  std::unordered_map<std::uint64_t, std::uint64_t> sortOf;
  sortOf.reserve(pairs);
  // emplace keeps the first entry, so a handle listed twice uses its first sort handle.
  for (std::size_t k = 0; k < pairs; ++k) sortOf.emplace(handles[k], sortHandles[k]);

  std::uint64_t lo = std::numeric_limits<std::uint64_t>::max(), hi = 0;
  std::vector<std::uint64_t> own(static_cast<std::size_t>(n));
  std::vector<std::uint64_t> key(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::uint64_t h = children[static_cast<std::size_t>(i)]->Handle();
    own[static_cast<std::size_t>(i)] = h;
    lo = std::min(lo, h);
    hi = std::max(hi, h);
    auto it = sortOf.find(h);
    // An entity without an entry sorts by its own handle. With handles 10, 11, 12 and the pairs 10
    // to 12 and 12 to 10, the keys are 12, 11, 10 and the order is reversed.
    key[static_cast<std::size_t>(i)] = it != sortOf.end() ? it->second : h;
  }
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  // The subtraction cannot wrap, because hi is at least lo once the loop has run. The choice
  // affects ties: handles 20 and 10 sharing a key stay in block order here, but become 10, 20 in
  // the other branch.
  if (hi - lo < kBucketSpanLimit) {
    // Entities sharing a sort key keep their order in the block.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)];
    });
  } else {
    // Wide handle span: order by handle first, then by sort key.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return own[static_cast<std::size_t>(a)] < own[static_cast<std::size_t>(b)];
    });
    // This sort has to be stable, as that is what preserves the handle order of the first sort
    // among equal keys.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)];
    });
  }
  block->Reorder(order);
  RenumberViewports(block);
}

void TsgDXFConverter::SortByElevation(TsgDXFBlock* block) {
  if (!block || block->Count() < 2) return;
  const auto& children = block->Children();
  const std::size_t n = children.size();
  std::vector<double> mid(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TFRect b = children[i]->GetBox();
    // The middle of the Z extent is the elevation: a box from 2 to 4 counts as 3. Non-finite
    // results count as 0, since a NaN would break the comparisons that follow.
    mid[i] = (b.Z1() + b.Z2()) / 2.0;
    if (!std::isfinite(mid[i])) mid[i] = 0.0;
  }
  bool differs = false;
  for (std::size_t i = 1; i < n && !differs; ++i) differs = std::fabs(mid[i] - mid[0]) > 1e-6;
  // A flat block, with all elevations within 1e-6 of the first, keeps its order and its viewport
  // numbers.
  if (!differs) return;
  std::vector<int> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return mid[static_cast<std::size_t>(a)] < mid[static_cast<std::size_t>(b)] - 1e-6;
  });
  block->Reorder(order);
  RenumberViewports(block);
}

void TsgDXFConverter::SortDrawOrder() {
  bool sorted = false;
  if (TsgDXFEntity* dict = sortEnts_) {
    for (int i = 0; i < dict->Count(); ++i) {
      auto* table = dynamic_cast<TsgDXFSortEntsTable*>(dict->Item(i));
      if (!table) continue;
      // Finding a sort table is enough to rule out sorting by elevation, even if that table turns
      // out to be empty or has no usable target.
      sorted = true;
      // The table may point to a block record, a layout or the block itself, so the first two are
      // followed to their block. ApplySortTable ignores a target that is null or not a group.
      TsgDXFEntity* target = table->BlockRecord();
      if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(target)) target = record->Block();
      if (auto* layout = dynamic_cast<TsgDXFLayout*>(target)) target = layout->PaperSpaceBlock();
      ApplySortTable(target, table->Handles, table->SortHandles);
    }
  }
  if (!sorted) SortByElevation(ModelSpaceBlock());
}

// ---------------------------------------------------------------------------
// Curve resolution

void TsgDXFConverter::ReprepareCurves(std::uint8_t use) {
  TsgDXFEntity* blocks = sections_[skBlocks];
  if (!blocks) return;
  for (int i = 0; i < blocks->Count(); ++i) {
    TsgDXFEntity* block = blocks->Item(i);
    if (!block) continue;
    for (int j = 0; j < block->Count(); ++j) {
      TsgDXFEntity* e = block->Item(j);
      if (!e) continue;
      // Reloads an entity when its use bits overlap the changed setting, so a change to circles
      // leaves entities that depend only on splines alone.
      if (e->CurveResolutionUse() & use) LoadEntity(e);
      if (TsgDXFConverter* xref = e->XrefConverter(); xref && xref != this) {
        // The setter of the referenced drawing does its own reloading and passes the value on to
        // drawings it references in turn.
        if (use & cruCircle) xref->SetPartsInCircle(partsInCircle_);
        if (use & cruSpline) xref->SetPartsInSpline(partsInSpline_);
      }
    }
  }
}

void TsgDXFConverter::SetPartsInCircle(int parts) {
  if (parts == partsInCircle_) return;
  // Values of 1 or less select the default, which may be the current value already; hence the
  // second comparison, which avoids a needless reload.
  if (parts <= 1) parts = DefaultPartsInCircle();
  if (parts == partsInCircle_) return;
  // Stored before the reload, because ReprepareCurves passes this member on. If references lead
  // back to this converter, the value already matches and the chain stops.
  partsInCircle_ = parts;
  if (loadState_ != TsgLoadState::NoReprepare) ReprepareCurves(cruCircle);
}

// Follows the same steps as SetPartsInCircle. In the NoReprepare state the value is stored, but no
// entity is reloaded and nothing is passed to referenced drawings.
void TsgDXFConverter::SetPartsInSpline(int parts) {
  if (parts == partsInSpline_) return;
  if (parts <= 1) parts = DefaultPartsInSpline();
  if (parts == partsInSpline_) return;
  partsInSpline_ = parts;
  if (loadState_ != TsgLoadState::NoReprepare) ReprepareCurves(cruSpline);
}

}  // namespace plotwright
