// Viewport entities of paper layouts: a paper rectangle that shows model space
// through a model-to-paper matrix, with its own frozen layers and an optional
// clipping boundary.
#pragma once

#include <cstdint>

#include "kernel/lists.h"
#include "model/entity.h"

namespace plotwright {

class TsgDXFBlock;

// Viewport flags.
inline constexpr std::uint32_t kViewportOff = 0x20000;  // bit 17

class TsgDXFViewport : public TsgDXFPenEntity {
 public:
  TsgDXFViewport();
  ~TsgDXFViewport() override;
  const char* ClassName() const override { return "TsgDXFViewport"; }
  TsgCADEntityKind Kind() const override { return ceViewport; }
  bool IsDrawable() const override { return true; }

  float BackClipPlane = 0.0f;
  float FrontClipPlane = 0.0f;
  // Handle of the clipping boundary entity until it is resolved.
  std::uint64_t ClippingBoundaryHandle = 0;
  TFPoint MSpaceCenter{0, 0, 0};
  double MSpaceHeight = 0.0;
  TFPoint PSpaceCenter{0, 0, 0};
  double PSpaceHeight = 0.0;
  double PSpaceWidth = 0.0;
  std::int32_t StatusField = 1;
  std::int32_t ThisID = 1;
  TFPoint ViewDirection{0, 0, 1};
  TFPoint ViewTarget{0, 0, 0};
  float ViewTwistAngle = 0.0f;  // degrees
  std::uint8_t Drawable = 1;

  // The resolved boundary entity (owned by its block), or nullptr.
  TsgDXFEntity* ClippingBoundary() const { return boundary_; }
  void SetClippingBoundary(TsgDXFEntity* entity) { boundary_ = entity; }
  // Handles of the layers frozen in this viewport.
  TsgInt64List& FrozenLayers() { return frozenLayers_; }
  const TsgInt64List& FrozenLayers() const { return frozenLayers_; }

  // Number assigned by the owning block: 0 for the overall paper viewport
  // (smallest handle), -1 when not in a block.
  std::int32_t Number() const { return number_; }
  void SetNumber(std::int32_t n) { number_ = n; }
  // The block the viewport belongs to (its owner), or nullptr.
  TsgDXFBlock* OwnerBlock() const;

  bool IsOff() const;
  void SetOff(bool off);
  // Whether the viewport shows model space (not the layer test of other
  // entities): not off, and numbered above 0 in its block.
  bool IsVisible() const override;
  // Model-to-paper transform computed by Prepare.
  const TFMatrix& ViewMatrix() const { return viewMatrix_; }
  // The paper rectangle computed by Prepare (always, whatever the visibility).
  const TFRect& PaperBox() const { return paperBox_; }
  // The paper rectangle when the viewport shows model space or is switched
  // off through its status, else the empty box.
  TFRect GetBox() const override;
  bool Drawing() const { return drawing_; }

  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  bool InModelSpace() const;

  TFRect box_ = EmptyBox;
  TsgDXFEntity* boundary_ = nullptr;
  TsgInt64List frozenLayers_;
  TFMatrix viewMatrix_ = IdentityMatrix;
  std::int32_t number_ = -1;
  TFRect paperBox_ = EmptyBox;
  bool drawing_ = false;
};

// Viewport numbering of a block: the first viewport added gets 0, the next
// 1, 2, ...; a viewport with a smaller handle than every one seen so far
// exchanges numbers with the one that had 0. The owning block keeps this.
struct TsgViewportNumbering {
  std::int32_t Counter = -1;
  TsgDXFViewport* Smallest = nullptr;
  void Added(TsgDXFViewport* viewport);
  void Removed(TsgDXFViewport* viewport);
  void Reset() {
    Counter = -1;
    Smallest = nullptr;
  }
};

}  // namespace plotwright
