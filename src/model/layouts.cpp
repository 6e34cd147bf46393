/*
 * Forwards a layout's child operations to a block it does not own and computes the layout's box
 * from that block's entities. Block() finds or creates the block in the BLOCKS section under a
 * name derived from the layout's list position. Add and Insert go through it, while the other
 * child calls use only a block already linked and give an empty answer without one.
 * SetPaperSpaceBlock keeps the links of both sides in step, and the destructor detaches through
 * it.
 */
#include "model/layouts.h"

#include <charconv>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/inserts.h"
#include "model/tables.h"

namespace plotwright {

TsgDXFLayout::TsgDXFLayout() : plotSettings_(std::make_unique<TsgDXFPlotSettings>()) {
  named_.Name = "Model";
}

TsgView& TsgDXFLayout::View() {
  if (!view_) view_ = std::make_unique<TsgView>();
  return *view_;
}

TsgDXFLayout::~TsgDXFLayout() { SetPaperSpaceBlock(nullptr); }

void TsgDXFLayout::SetPaperSpaceBlock(TsgDXFBlock* block) {
  if (block_ == block) return;
  // The old block's back link is cleared only while it still points here; another layout may have
  // taken the block over since.
  if (block_ && block_->Layout() == this) block_->SetLayout(nullptr);
  block_ = block;
  if (block_) block_->SetLayout(this);
}

TsgDXFBlock* TsgDXFLayout::Block() {
  if (block_) return block_;
  TsgDXFConverter* c = Converter();
  if (!c) return nullptr;
  TsgDXFEntity* blocks = c->SectionByKind(skBlocks);
  if (!blocks) return nullptr;
  const std::string name = BlockName();
  auto* block = dynamic_cast<TsgDXFBlock*>(blocks->FindByName(name));
  if (!block) {
    auto created = std::make_unique<TsgDXFBlock>();
    block = created.get();
    block->SetName(name);
    TsgEntityPtr owned = std::move(created);
    // Add takes the owning pointer, so block is kept as a plain one for the steps below. A
    // negative index means the block was not added: nothing is linked and a later call tries
    // again.
    if (blocks->Add(owned) < 0) return nullptr;
  }
  c->AssignHandle(block);
  c->AssignHandle(block->BlockRecord());
  SetPaperSpaceBlock(block);
  return block_;
}

int TsgDXFLayout::Count() const { return block_ ? block_->Count() : 0; }

TsgDXFEntity* TsgDXFLayout::Item(int index) const { return block_ ? block_->Item(index) : nullptr; }

int TsgDXFLayout::Add(TsgEntityPtr& child) {
  TsgDXFBlock* b = Block();
  return b ? b->Add(child) : -1;
}

TsgEntityPtr TsgDXFLayout::Extract(int index) { return block_ ? block_->Extract(index) : nullptr; }

int TsgDXFLayout::IndexOf(const TsgDXFEntity* child) const {
  return block_ ? block_->IndexOf(child) : -1;
}

bool TsgDXFLayout::Insert(int index, TsgEntityPtr& child) {
  TsgDXFBlock* b = Block();
  return b ? b->Insert(index, child) : false;
}

void TsgDXFLayout::ClearChildren(bool free) {
  if (block_) block_->ClearChildren(free);
}

// Without a block nothing is stored and child stays with the caller.
TsgEntityPtr TsgDXFLayout::PutItem(int index, TsgEntityPtr& child) {
  return block_ ? block_->PutItem(index, child) : nullptr;
}

int TsgDXFLayout::IndexInList() const {
  TsgDXFConverter* c = Converter();
  if (!c) return -1;
  TsgDXFEntity* layouts = c->SectionByKind(skLayouts);
  return layouts ? layouts->IndexOf(this) : -1;
}

// Numbered names start at index 2: index 2 gives "*PAPER_SPACE0" and index 5 gives
// "*PAPER_SPACE3". IndexOfBlockName is the inverse, so both must change together.
std::string TsgDXFLayout::BlockNameOfIndex(int index) {
  if (index == 0) return "*MODEL_SPACE";
  if (index == 1) return "*PAPER_SPACE";
  return "*PAPER_SPACE" + std::to_string(index - 2);
}

std::string TsgDXFLayout::BlockName() const {
  const int index = IndexInList();
  // A layout outside the list has no index to name its block by. The bracketed form cannot be
  // mistaken for a listed layout's block, since IndexOfBlockName answers -1 for it.
  if (index < 0) return "*[" + Name() + "]";
  return BlockNameOfIndex(index);
}

int TsgDXFLayout::IndexOfBlockName(std::string_view name) {
  std::string n = FoldNameKey(name);
  if (!n.empty() && n[0] == '$') n[0] = '*';
  if (n == "*MODEL_SPACE") return 0;
  constexpr std::string_view paper = "*PAPER_SPACE";
  if (!n.starts_with(paper)) return -1;
  if (n.size() == paper.size()) return 1;
  const char* first = n.data() + paper.size();
  const char* last = n.data() + n.size();
  int k = 0;
  auto [ptr, ec] = std::from_chars(first, last, k);
  // The whole rest must be a number: "$PAPER_SPACE3" gives k = 3 and index 5, while
  // "*PAPER_SPACE3X" stops before the end and gives -1. from_chars accepts a minus sign, hence the
  // test for negatives, and the upper bound keeps k + 2 from overflowing.
  if (ec != std::errc() || ptr != last || k < 0 || k > 0x7FFFFFF0) return -1;
  return k + 2;
}

bool TsgDXFLayout::IsEmpty() const { return !block_ || block_->Count() == 0; }

namespace {

bool LayerHides(const TsgDXFLayer* layer) {
  return layer && (!layer->Visible() || layer->Frozen());
}

bool BlockHasShownEntity(const TsgDXFBlock* block) {
  for (const TsgEntityPtr& e : block->Children()) {
    if (!e) continue;
    const TsgDXFLayer* l = e->Layer();
    // An entity without a layer counts as shown.
    if (!l || (l->Visible() && !l->Frozen() && !l->FrozenInViewport())) return true;
  }
  return false;
}

}  // namespace

namespace {

// A named page setup: plot settings of that name somewhere in OBJECTS (its
// dictionaries are searched a few levels deep).
const TsgDXFPlotSettings* FindPageSetup(const TsgDXFEntity* container, std::string_view name,
                                        int depth) {
  // The search starts at depth 0 and still enters depth 3, so four levels are looked through. It
  // goes depth first: a match nested in an earlier item wins over a later sibling.
  if (!container || depth > 3) return nullptr;
  for (int i = 0; i < container->Count(); ++i) {
    const TsgDXFEntity* item = container->Item(i);
    if (!item) continue;
    if (auto* ps = dynamic_cast<const TsgDXFPlotSettings*>(item); ps && SameNames(ps->Name(), name))
      return ps;
    if (item->IsContainer())
      if (const TsgDXFPlotSettings* found = FindPageSetup(item, name, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

void TsgDXFLayout::Prepare(TsgDXFConverter* converter) {
  TsgDXFDictionaryItem::Prepare(converter);
  // Copied by value, because SetData below overwrites the string it comes from.
  const std::string setup = plotSettings_->Data().PageSetupName;
  if (!setup.empty() && converter) {
    const TsgDXFPlotSettings* named = FindPageSetup(converter->SectionByKind(skObjects), setup, 0);
    if (named && named != plotSettings_.get()) {
      plotSettings_->SetData(named->Data());
      // The named setup brings its own data, so the name is written back and the next Prepare
      // looks up the same setup again.
      plotSettings_->Data().PageSetupName = setup;
    }
  }
  // Reset before the block test, so a layout without a block ends with an empty box instead of an
  // old one.
  box_ = EmptyBox;
  if (!block_) return;
  block_->SetLoaded(false);
  block_->SetBox(EmptyBox);
  const int pdmode = converter ? converter->Header().PDMODE : 0;
  for (const TsgEntityPtr& e : block_->Children()) {
    if (!e || e->Kind() == ceEntity) continue;
    // Points extend the box only when PDMODE is 0, which is also assumed without a converter.
    if (e->Kind() == cePoint && pdmode != 0) continue;
    if (!e->Visible()) continue;
    // Viewports skip the layer test: one on a hidden layer still extends the box, provided the
    // viewport itself is visible.
    if (e->Kind() != ceViewport) {
      const TsgDXFLayer* l = e->Layer();
      if (LayerHides(l)) {
        // An insert on a layer that is only off still counts when its block
        // shows something.
        auto* insert = dynamic_cast<const TsgDXFInsert*>(e.get());
        // A frozen layer excludes the insert whatever its block holds.
        if (!insert || l->Frozen() || !insert->Block() || !BlockHasShownEntity(insert->Block()))
          continue;
      }
    }
    UnionBox(box_, e->GetBox());
  }
  block_->SetBox(box_);
}

}  // namespace plotwright
