/*
 * Keeps an ordered list of owned entities and passes the drawing walk on to them. Insert moves
 * ownership out of the caller's pointer and sets the owner link; Extract undoes both. Prepare only
 * gathers the children's boxes, so the children must be prepared before it runs.
 */
#include "model/proxy.h"

#include "kernel/geometry.h"

namespace plotwright {

TsgDXFProxy::~TsgDXFProxy() = default;

TsgDXFEntity* TsgDXFProxy::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

int TsgDXFProxy::Add(TsgEntityPtr& child) {
  const int index = Count();
  return Insert(index, child) ? index : -1;
}

bool TsgDXFProxy::Insert(int index, TsgEntityPtr& child) {
  // A terminator is never kept; nor is the proxy itself.
  if (!child || child.get() == this || child->Kind() == ceSeqend || index < 0 || index > Count())
    return false;
  // From here the insert is certain. A refused child is left in the caller's pointer, which still
  // owns it.
  child->SetOwner(this);
  children_.insert(children_.begin() + index, std::move(child));
  return true;
}

TsgEntityPtr TsgDXFProxy::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  TsgEntityPtr result = std::move(children_[static_cast<std::size_t>(index)]);
  children_.erase(children_.begin() + index);
  result->SetOwner(nullptr);
  return result;
}

int TsgDXFProxy::IndexOf(const TsgDXFEntity* child) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (children_[static_cast<std::size_t>(i)].get() == child) return i;
  return -1;
}

void TsgDXFProxy::ClearChildren(bool free) {
  if (!free)
    for (auto& c : children_) (void)c.release();
  children_.clear();
}

void TsgDXFProxy::Prepare(TsgDXFConverter* converter) {
  TsgDXFPenLine::Prepare(converter);
  // Starting again from EmptyBox keeps a repeated Prepare from retaining the boxes of children
  // since removed or hidden.
  box_ = EmptyBox;
  for (const TsgEntityPtr& child : children_)
    if (child && child->Visible()) UnionBox(box_, child->GetBox());
}

void TsgDXFProxy::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  bool descend = true;
  if (params.OnEnter) descend = params.OnEnter(*this);
  if (descend && Visible()) {
    // By index: a callback must not be able to invalidate the walk.
    for (std::size_t i = 0; i < children_.size(); ++i)
      if (TsgDXFEntity* child = children_[i].get()) child->Iterate(converter, params);
  }
  // Runs even when the entry procedure refused or the proxy is invisible, so enter and leave stay
  // paired.
  if (params.OnLeave) params.OnLeave(*this);
}

}  // namespace plotwright
