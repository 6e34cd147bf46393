/*
 * Keeps a block's derived state in step with its children and presents BLOCKS as the BLOCK_RECORD
 * table. Prepare runs once per load: it resolves the external reference, derives the attribute
 * flag, joins the boxes of the children that count and then marks the block loaded. Notify updates
 * the attribute flag, the viewport numbers and the xref pointer as children come and go. The table
 * holds no blocks itself; its calls go to the BLOCKS section of the converter and answer as an
 * empty table when there is none.
 */
#include "model/blocks.h"

#include <cctype>

#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/entity_cast.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "model/xref.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// TsgDXFBlock

TsgDXFBlock::TsgDXFBlock() : record_(std::make_unique<TsgDXFBlockRecord>(this)) {}

TsgDXFBlock::~TsgDXFBlock() {
  // Inserts that still point here lose their block rather than dangle.
  for (TsgDXFInsert* insert : inserts_) insert->DropBlock(this);
  // The loop above walks this list directly, so DropBlock must not remove entries from it; the
  // list is emptied only afterwards.
  inserts_.clear();
  // The layout may have been given another paper space block by now, so its pointer is reset only
  // while it still names this one.
  if (layout_ && layout_->PaperSpaceBlock() == this) layout_->SetPaperSpaceBlock(nullptr);
}

void TsgDXFBlock::SetLoaded(bool loaded) {
  objectFlags_ = loaded ? (objectFlags_ | kBlockLoadedMark)
                        : static_cast<std::uint8_t>(objectFlags_ & ~kBlockLoadedMark);
}

bool TsgDXFBlock::IsAnonymous() const {
  return (flags_ & kBlockAnonymous) != 0 || named_.Name.starts_with('*');
}

// Accepts anonymous blocks named "*TsgTbl..." or "*T" plus a digit, in either case of the T:
// "*T12" and "*t3" pass, "*Tab" does not. The casts to unsigned char keep bytes above 127 valid
// for the character functions.
bool TsgDXFBlock::IsTableBlock() const {
  if (!IsAnonymous()) return false;
  const std::string& n = named_.Name;
  if (n.starts_with("*TsgTbl")) return true;
  return n.size() >= 3 && std::toupper(static_cast<unsigned char>(n[1])) == 'T' &&
         std::isdigit(static_cast<unsigned char>(n[2]));
}

// The record is not among the children, so it has to be given the converter here.
void TsgDXFBlock::SetConverter(TsgDXFConverter* converter) {
  TsgDXFGroupName::SetConverter(converter);
  record_->SetConverter(converter);
}

bool TsgDXFBlock::AcceptsChild(const TsgDXFEntity& child) const {
  if (!TsgDXFGroupName::AcceptsChild(child)) return false;
  // The box is worked out once, in Prepare, which returns early for a loaded block, so a late
  // child would not be in it. Blocks of layouts are exempt because their content can still grow.
  return !IsLoaded() || layout_ != nullptr;
}

namespace {

// Attribute definitions that are drawn in place of an insert's attributes do
// not widen the block: only shown, constant, non-empty ones count.
bool CountsForBox(TsgDXFEntity& child) {
  if (!child.Visible()) return false;
  if (child.Kind() != ceAttdef) return true;
  auto* def = dynamic_cast<TsgAttributeAccess*>(&child);
  if (!def) return true;
  const std::uint32_t flags = def->AttribFlags();
  return flags != 0 && !(flags & kAttribInvisible) && !def->AttribValue().empty();
}

// A null child, or one without attribute access, counts as not constant.
bool IsConstantDefinition(TsgDXFEntity* child) {
  auto* def = dynamic_cast<TsgAttributeAccess*>(child);
  return def && (def->AttribFlags() & kAttribConstant) != 0;
}

}  // namespace

void TsgDXFBlock::Prepare(TsgDXFConverter* converter) {
  if (IsLoaded() || preparing_) return;
  // A block reached again through its own inserts while it is being
  // prepared is not prepared a second time (no recursion).
  preparing_ = true;
  // Clears the mark on any way out, an exception included; a mark left set would make each later
  // Prepare return at once.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{preparing_};
  TsgDXFObjectEntity::Prepare(converter);
  // Runs before the children are walked, so that whatever it adds to the block is included in the
  // flag and the box.
  PrepareXrefBlock(this, converter);

  bool definitions = false;
  bool constant = false;
  for (const TsgEntityPtr& child : children_) {
    if (!child || child->Kind() != ceAttdef) continue;
    definitions = true;
    if (IsConstantDefinition(child.get())) constant = true;
  }
  if (definitions && !constant)
    flags_ |= kBlockNonConstAttribs;
  else
    flags_ &= ~kBlockNonConstAttribs;

  box_ = EmptyBox;
  for (const TsgEntityPtr& child : children_) {
    if (!child || !CountsForBox(*child)) continue;
    // The box of an insert depends on the block it refers to, so that block is loaded first. If
    // the chain leads back here, preparing_ ends it.
    if (auto* insert = EntityCast<TsgDXFInsert>(child.get())) insert->EnsureBlockLoaded(converter);
    UnionBox(box_, child->GetBox());
  }
  // Set only once the box is complete. From here on AcceptsChild turns children away unless the
  // block has a layout.
  SetLoaded(true);
  preparing_ = false;
  if (converter) converter->LoadEntity(record_.get());
}

void TsgDXFBlock::Notify(TsgDXFEntity* child, TsgNotifyAction action) {
  TsgDXFGroupName::Notify(child, action);
  if (!child) return;
  const bool added = action == naAdded;
  switch (child->Kind()) {
    case ceAttdef:
      if (added) {
        if (IsConstantDefinition(child))
          flags_ &= ~kBlockNonConstAttribs;
        else
          flags_ |= kBlockNonConstAttribs;
      } else {
        bool any = false;
        bool constant = false;
        // The leaving child may still be in the list while its removal is announced, so it is
        // skipped and the flag rests on the definitions that stay.
        for (const TsgEntityPtr& c : children_) {
          if (!c || c.get() == child || c->Kind() != ceAttdef) continue;
          any = true;
          if (IsConstantDefinition(c.get())) constant = true;
        }
        if (any && !constant)
          flags_ |= kBlockNonConstAttribs;
        else
          flags_ &= ~kBlockNonConstAttribs;
      }
      break;
    case ceViewport:
      if (auto* viewport = dynamic_cast<TsgDXFViewport*>(child)) {
        if (added)
          viewportNumbering_.Added(viewport);
        else
          viewportNumbering_.Removed(viewport);
      }
      break;
    case ceXRef:
      // The latest reference added wins, and removing an older one leaves the pointer alone.
      if (added)
        xref_ = child;
      else if (xref_ == child)
        xref_ = nullptr;
      break;
    default:
      break;
  }
}

void TsgDXFBlock::Assign(const TsgDXFEntity& source) {
  TsgDXFGroupName::Assign(source);
  // Only the base point and the path are copied here. The inserts, layout, record and xref object
  // are ties of the source block and stay with it.
  if (auto* s = dynamic_cast<const TsgDXFBlock*>(&source)) {
    basePoint_ = s->basePoint_;
    xrefPath_ = s->xrefPath_;
  }
}

// ---------------------------------------------------------------------------
// TsgDXFBlockRecord

TsgDXFEntity* TsgDXFBlockRecord::Owner() const { return block_->Owner(); }

// ---------------------------------------------------------------------------
// TsgDXFBlockRecords

TsgDXFBlockRecords::TsgDXFBlockRecords() { named_.Name = "BLOCK_RECORD"; }

// Looked up anew on each call, so no pointer to the section can go stale here.
TsgDXFEntity* TsgDXFBlockRecords::Blocks() const {
  TsgDXFConverter* c = Converter();
  return c ? c->SectionByKind(skBlocks) : nullptr;
}

int TsgDXFBlockRecords::Count() const {
  TsgDXFEntity* blocks = Blocks();
  return blocks ? blocks->Count() : 0;
}

TsgDXFEntity* TsgDXFBlockRecords::Item(int index) const {
  TsgDXFEntity* blocks = Blocks();
  if (!blocks) return nullptr;
  auto* block = dynamic_cast<TsgDXFBlock*>(blocks->Item(index));
  return block ? block->BlockRecord() : nullptr;
}

int TsgDXFBlockRecords::Add(TsgEntityPtr& child) {
  TsgDXFEntity* blocks = Blocks();
  if (!blocks || !dynamic_cast<TsgDXFBlock*>(child.get())) return -1;
  return blocks->Add(child);
}

bool TsgDXFBlockRecords::Insert(int index, TsgEntityPtr& child) {
  TsgDXFEntity* blocks = Blocks();
  if (!blocks || !dynamic_cast<TsgDXFBlock*>(child.get())) return false;
  return blocks->Insert(index, child);
}

// Hands out the block itself, not its record: the block owns the record, which could not outlive
// it.
TsgEntityPtr TsgDXFBlockRecords::Extract(int index) {
  TsgDXFEntity* blocks = Blocks();
  return blocks ? blocks->Extract(index) : nullptr;
}

int TsgDXFBlockRecords::IndexOf(const TsgDXFEntity* child) const {
  TsgDXFEntity* blocks = Blocks();
  if (!blocks || !child) return -1;
  // Takes a record or a block. Both give the same index, since record i belongs to block i.
  if (auto* record = dynamic_cast<const TsgDXFBlockRecord*>(child))
    return blocks->IndexOf(record->Block());
  return blocks->IndexOf(child);
}

TsgDXFEntity* TsgDXFBlockRecords::FindByName(std::string_view name) const {
  TsgDXFEntity* blocks = Blocks();
  if (!blocks) return nullptr;
  auto* block = dynamic_cast<TsgDXFBlock*>(blocks->FindByName(name));
  return block ? block->BlockRecord() : nullptr;
}

// The blocks belong to BLOCKS, so clearing this view must not delete them.
void TsgDXFBlockRecords::ClearChildren(bool) {}

void TsgDXFBlockRecords::Prepare(TsgDXFConverter*) {}

}  // namespace plotwright
