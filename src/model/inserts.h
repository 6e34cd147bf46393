// Block references. This file holds what colour resolution and the loader
// need: the block reference and the insert a traversal draws through.
#pragma once

#include "model/entity.h"

namespace plotwright {

class TsgDXFBlock;

class TsgDXFInsert : public TsgDXFCustomVertex {
 public:
  TsgDXFInsert();
  ~TsgDXFInsert() override;
  const char* ClassName() const override { return "TsgDXFInsert"; }
  TsgCADEntityKind Kind() const override { return ceInsert; }

  // The referenced block (nullptr while unresolved).
  TsgDXFBlock* Block() const { return block_; }
  // Accepts a block or a block record.
  void SetBlock(TsgDXFEntity* blockOrRecord);
  void SetBlockLink(TsgLinkObject link);
  const TsgLinkObject* BlockLink() const { return blockLink_.get(); }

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

  void ResolveReferences(TsgDXFConverter* converter) override;

 protected:
  TsgDXFBlock* block_ = nullptr;
  std::unique_ptr<TsgLinkObject> blockLink_;
  TFPoint extrusion_{0, 0, 1};
  double lineWeight_ = fLineWeightByLayer;
  mutable const TsgDXFInsert* parent_ = nullptr;
  float rotation_ = 0.0f;
  TFRect box_ = EmptyBox;
  TFMatrix matrix_ = IdentityMatrix;
  TFPoint scale_{1, 1, 1};
};

}  // namespace plotwright
