/*
 * Keeps a per-thread stack of the containers being drawn and walks a block's children only if the
 * block could be pushed on it. IterateBlock holds its level for the whole walk, so a child that
 * leads back to the same block finds it in progress and draws nothing. TsgIterateStateScope works
 * apart from that stack: it copies the traversal fields when built and puts them back when
 * destroyed. Levels must end in reverse order of creation, because the destructor only lowers the
 * shared depth.
 */
#include "model/iterate.h"

#include <algorithm>
#include <array>

#include "model/blocks.h"
#include "model/converter.h"

namespace plotwright {

namespace {

// Containers being drawn on this thread, innermost last.
struct IterateStack {
  std::array<const void*, kMaxIterateDepth> items{};
  int depth = 0;
};
thread_local IterateStack tStack;

}  // namespace

TsgIterateLevel::TsgIterateLevel(const void* container) {
  IterateStack& s = tStack;
  // At the limit the level stays unentered, so the destructor leaves the depth alone. Depth 127
  // still enters and fills the last slot.
  if (s.depth >= kMaxIterateDepth) return;
  // A null container skips the cycle test and only counts as depth, so null levels may nest.
  if (container && InProgress(container)) return;
  s.items[static_cast<std::size_t>(s.depth++)] = container;
  entered_ = true;
}

TsgIterateLevel::~TsgIterateLevel() {
  if (entered_) --tStack.depth;
}

int TsgIterateLevel::Depth() { return tStack.depth; }

bool TsgIterateLevel::InProgress(const void* container) {
  const IterateStack& s = tStack;
  // Slots from depth onward may still hold pointers of finished levels and must not be searched.
  const auto end = s.items.begin() + s.depth;
  return std::find(s.items.begin(), end, container) != end;
}

TsgIterateStateScope::TsgIterateStateScope(TsgDXFConverter* converter, TsgCADIterate& params)
    : converter_(converter),
      params_(params),
      matrix_(params.Matrix),
      secondary_(params.SecondaryMatrix),
      insert_(params.Insert),
      byBlockColor_(params.ByBlockColor),
      byBlockPattern_(params.ByBlockPattern),
      converterMatrix_(converter ? converter->CurrentMatrix : IdentityMatrix) {}

void TsgIterateStateScope::Restore() {
  params_.Matrix = matrix_;
  params_.SecondaryMatrix = secondary_;
  params_.Insert = insert_;
  params_.ByBlockColor = byBlockColor_;
  params_.ByBlockPattern = byBlockPattern_;
  if (converter_) converter_->CurrentMatrix = converterMatrix_;
}

TsgIterateStateScope::~TsgIterateStateScope() { Restore(); }

void IterateBlock(TsgDXFConverter* converter, TsgDXFBlock* block, TsgCADIterate& params) {
  if (!block) return;
  TsgIterateLevel level(block);
  if (!level.Entered()) return;
  TsgCADIterate* savedParams = converter ? converter->IterateParams : nullptr;
  if (converter) converter->IterateParams = &params;
  // Puts the caller's params back on every way out, so a nested walk with other params leaves the
  // converter as it found it.
  struct Restore {
    TsgDXFConverter* c;
    TsgCADIterate* p;
    ~Restore() {
      if (c) c->IterateParams = p;
    }
  } restore{converter, savedParams};
  const auto& children = block->Children();
  for (std::size_t i = 0; i < children.size(); ++i)
    if (TsgDXFEntity* child = children[i].get()) child->Iterate(converter, params);
}

}  // namespace plotwright
