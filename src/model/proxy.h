// Proxy entities: objects of applications this system does not know, drawn by
// the ordinary entities their stored graphics were turned into. The proxy owns
// those entities in file order; preparing the proxy (after its entities) gives
// it the union of their boxes, and drawing it draws them.
#pragma once

#include <vector>

#include "model/entity.h"

namespace plotwright {

class TsgDXFProxy : public TsgDXFPenLine {
 public:
  TsgDXFProxy() = default;
  ~TsgDXFProxy() override;
  const char* ClassName() const override { return "TsgDXFProxy"; }
  TsgCADEntityKind Kind() const override { return ceProxy; }

  // The entities of the graphics (the proxy's children).
  int Count() const override { return static_cast<int>(children_.size()); }
  TsgDXFEntity* Item(int index) const override;
  using TsgDXFEntity::Add;
  int Add(TsgEntityPtr& child) override;
  bool Insert(int index, TsgEntityPtr& child) override;
  TsgEntityPtr Extract(int index) override;
  int IndexOf(const TsgDXFEntity* child) const override;
  void ClearChildren(bool free = true) override;

  TFRect GetBox() const override { return box_; }
  // The box becomes the union of the boxes of the visible entities (which the
  // database prepares before their proxy).
  void Prepare(TsgDXFConverter* converter) override;
  // Entry procedure first; the entities are walked when it answers true and
  // the proxy itself is visible.
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;

 private:
  std::vector<TsgEntityPtr> children_;
  TFRect box_ = EmptyBox;
};

// Kind 43: a surface stored with proxy graphics.
class TsgDXFSurface : public TsgDXFProxy {
 public:
  const char* ClassName() const override { return "TsgDXFSurface"; }
  TsgCADEntityKind Kind() const override { return ceSurface; }
};

}  // namespace plotwright
