/*
 * Shows model space inside a paper rectangle. Prepare computes the rectangle and the
 * model-to-paper matrix; Iterate then walks the model space block through that matrix, with the
 * clip box and frozen layers of this viewport in force, and restores the traversal state
 * afterwards. Whether anything is shown depends on the off flag, the status and the number that
 * TsgViewportNumbering assigns as viewports join a block.
 */
#include "model/viewports.h"

#include <cmath>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/iterate.h"
#include "model/layouts.h"
#include "model/tables.h"
#include "model/vport_table.h"

namespace plotwright {

TsgDXFViewport::TsgDXFViewport() = default;
TsgDXFViewport::~TsgDXFViewport() = default;

TsgDXFBlock* TsgDXFViewport::OwnerBlock() const { return dynamic_cast<TsgDXFBlock*>(Owner()); }

// The layout's index decides, 0 being model space. A block without a layout, or whose layout is
// not in the list, is compared with the converter's model space block instead.
bool TsgDXFViewport::InModelSpace() const {
  const TsgDXFBlock* block = OwnerBlock();
  if (!block) return false;
  if (const TsgDXFLayout* layout = block->Layout()) {
    const int index = layout->IndexInList();
    if (index >= 0) return index == 0;
  }
  const TsgDXFConverter* c = Converter();
  return c && c->ModelSpaceBlock() == block;
}

bool TsgDXFViewport::IsOff() const { return (flags_ & kViewportOff) != 0 || InModelSpace(); }

// A viewport in model space stays off whatever is asked: SetOff(false) there still sets the flag
// and a status of 0.
void TsgDXFViewport::SetOff(bool off) {
  const bool result = off || InModelSpace();
  if (result)
    flags_ |= kViewportOff;
  else
    flags_ &= ~kViewportOff;
  StatusField = result ? 0 : -1;
}

bool TsgDXFViewport::IsVisible() const {
  // Number 0 is the overall paper viewport, which shows no model content. The status is consulted
  // only when there is no owner block.
  if (OwnerBlock()) return !IsOff() && number_ > 0;
  return !IsOff() && StatusField > 0 && !(ThisID == 1 && number_ <= 0);
}

TFRect TsgDXFViewport::GetBox() const {
  if (IsVisible() || StatusField == 0) return box_;
  return EmptyBox;
}

void TsgDXFViewport::Prepare(TsgDXFConverter* converter) {
  TsgDXFPenEntity::Prepare(converter);
  const double hw = PSpaceWidth / 2;
  const double hh = PSpaceHeight / 2;
  paperBox_ = MakeFRect(PSpaceCenter.x - hw, PSpaceCenter.y + hh, 0, PSpaceCenter.x + hw,
                        PSpaceCenter.y - hh, 0);
  box_ = paperBox_;

  const double paperHeight = PSpaceHeight == 0 ? 1.0 : PSpaceHeight;
  const double modelHeight = MSpaceHeight == 0 ? paperHeight : MSpaceHeight;
  // Paper units per model unit: a paper height of 100 over a model height of 50 gives 2. A model
  // height of 0 gives 1.
  double k = paperHeight / modelHeight;
  if (!std::isfinite(k) || k == 0) k = 1.0;
  const TFPoint direction = (ViewDirection.x == 0 && ViewDirection.y == 0 && ViewDirection.z == 0)
                                ? UnitZ
                                : ViewDirection;
  const TFMatrix v = ViewDirectionMatrix(direction, ViewTwistAngle);
  const TFPoint t = TransformPoint(ViewTarget, v);
  // Moves the view center onto the paper center. With k = 2, a target at view x 3, a view center x
  // of 2 and a paper center x of 100, the offset is 100 - (3 + 2) * 2 = 90, so the model point at
  // view x 5 lands on 90 + 10 = 100.
  const TFPoint offset{PSpaceCenter.x - (t.x + MSpaceCenter.x) * k,
                       PSpaceCenter.y - (t.y + MSpaceCenter.y) * k, PSpaceCenter.z - t.z * k};
  viewMatrix_ = FMatMul(v, ScaleOffsetMatrix(k, offset));

  // Comes last, to override the box set above; paperBox_ keeps the rectangle.
  if (InModelSpace()) {
    flags_ |= kViewportOff;
    StatusField = 0;
    Drawable = 0;
    box_ = EmptyBox;
  }
}

void TsgDXFViewport::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFPenEntity::ResolveReferences(converter);
  // A boundary already set is kept. The handle is looked up in the owner block, which owns the
  // entity.
  if (boundary_ || ClippingBoundaryHandle == 0) return;
  if (TsgDXFBlock* block = OwnerBlock())
    boundary_ = block->FindByHandle(ClippingBoundaryHandle, false);
}

void TsgDXFViewport::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  // Ends the recursion if walking model space leads back to this viewport.
  if (drawing_) return;
  if (!IsVisible()) {
    // A viewport switched off by its status is still visited as a plain entity, without its model
    // content.
    if (StatusField == 0) TsgDXFEntity::Iterate(converter, params);
    return;
  }
  // A callback that returns false skips the content, but OnLeave is still called.
  const bool descend = params.OnEnter ? params.OnEnter(*this) : true;
  TsgDXFBlock* model = converter ? converter->ModelSpaceBlock() : nullptr;
  if (descend && model && model != OwnerBlock()) {
    TsgIterateLevel level(this);
    if (level.Entered()) {
      TsgIterateStateScope scope(converter, params);
      const bool clipActive = params.ClipActive;
      const TFRect clipBox = params.ClipBox;
      // Layers frozen in this viewport only.
      std::vector<TsgDXFLayer*> frozen;
      if (TsgDXFEntity* layers = converter->SectionByKind(skLayers)) {
        for (std::int64_t h : frozenLayers_) {
          auto* layer =
              dynamic_cast<TsgDXFLayer*>(layers->FindByHandle(static_cast<std::uint64_t>(h)));
          // Layers that are already frozen are not recorded, so a repeated handle is harmless and
          // a freeze set by someone else is not lifted on exit.
          if (layer && !layer->FrozenInViewport()) {
            layer->SetFrozenInViewport(true);
            frozen.push_back(layer);
          }
        }
      }
      // The destructor undoes the changes on every way out, exceptions included. It is declared
      // after the list of frozen layers and so runs before that list is destroyed.
      struct Restore {
        TsgDXFViewport* self;
        TsgCADIterate& params;
        bool clipActive;
        TFRect clipBox;
        std::vector<TsgDXFLayer*>& frozen;
        ~Restore() {
          self->drawing_ = false;
          params.ClipActive = clipActive;
          params.ClipBox = clipBox;
          for (TsgDXFLayer* l : frozen) l->SetFrozenInViewport(false);
        }
      } restore{this, params, clipActive, clipBox, frozen};

      converter->CurrentMatrix = FMatMul(viewMatrix_, converter->CurrentMatrix);
      params.ClipActive = true;
      // Must precede the change of params.Matrix: the rectangle is in paper coordinates and must
      // not go through the view matrix.
      params.ClipBox = TransformBox(paperBox_, params.Matrix);
      params.Matrix = FMatMul(viewMatrix_, params.Matrix);
      // Model space content has no enclosing insert, so by-block color falls back to by-layer and
      // the by-block pattern to none.
      params.Insert = nullptr;
      params.SecondaryMatrix = IdentityMatrix;
      params.ByBlockColor = ByLayerColor;
      params.ByBlockPattern = nullptr;
      drawing_ = true;
      IterateBlock(converter, model, params);
    }
  }
  if (params.OnLeave) params.OnLeave(*this);
}

// The number, the resolved boundary pointer and the computed boxes and matrix are not copied here;
// ResolveReferences can find the boundary again from the copied handle.
void TsgDXFViewport::Assign(const TsgDXFEntity& source) {
  TsgDXFPenEntity::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFViewport*>(&source)) {
    BackClipPlane = s->BackClipPlane;
    FrontClipPlane = s->FrontClipPlane;
    ClippingBoundaryHandle = s->ClippingBoundaryHandle;
    MSpaceCenter = s->MSpaceCenter;
    MSpaceHeight = s->MSpaceHeight;
    PSpaceCenter = s->PSpaceCenter;
    PSpaceHeight = s->PSpaceHeight;
    PSpaceWidth = s->PSpaceWidth;
    StatusField = s->StatusField;
    ThisID = s->ThisID;
    ViewDirection = s->ViewDirection;
    ViewTarget = s->ViewTarget;
    ViewTwistAngle = s->ViewTwistAngle;
    Drawable = s->Drawable;
    frozenLayers_ = s->frozenLayers_;
  }
}

// ---------------------------------------------------------------------------

void TsgViewportNumbering::Added(TsgDXFViewport* viewport) {
  if (!viewport) return;
  viewport->SetNumber(++Counter);
  if (!Smallest) {
    // Handles 30, 20, 25 in this order: 30 gets 0; 20 gets 1 and swaps, leaving 30 with 1; 25 gets
    // 2 and keeps it, as 20 is smaller.
    Smallest = viewport;
  } else if (viewport->Handle() < Smallest->Handle()) {
    const std::int32_t n = Smallest->Number();
    Smallest->SetNumber(viewport->Number());
    viewport->SetNumber(n);
    Smallest = viewport;
  }
}

// Counter is not lowered, so the numbers of the remaining viewports stay as they are and new ones
// continue upward.
void TsgViewportNumbering::Removed(TsgDXFViewport* viewport) {
  if (!viewport) return;
  viewport->SetNumber(-1);
  if (Smallest == viewport) Smallest = nullptr;
}

}  // namespace plotwright
