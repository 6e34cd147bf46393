// The extents of what a layout draws. The layout's own box counts whole
// blocks and every layer that is on; a plot leaves out more (layers that do
// not plot, block contents on hidden layers), and the page is fitted to what
// it shows. The walk follows the drawing pass's visibility rules.
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/inserts.h"
#include "model/iterate.h"
#include "model/layouts.h"
#include "model/tables.h"
#include "render/cad_image.h"
#include "render/draw_painter.h"

namespace plotwright {

namespace {

bool LayerDrawn(const TsgDXFLayer& layer, bool all_layers) {
  return layer.Visible() && !layer.Frozen() && (all_layers || layer.IsPlotting());
}

// Whether the drawing has a layer that hides something; without one the
// layout's box is what is drawn.
bool AnyLayerHidden(const TsgDXFConverter& converter, bool all_layers) {
  const TsgDXFEntity* table = converter.SectionByKind(skLayers);
  if (table == nullptr) return false;
  for (int i = 0; i < table->Count(); ++i) {
    const auto* layer = dynamic_cast<const TsgDXFLayer*>(table->Item(i));
    if (layer != nullptr && !LayerDrawn(*layer, all_layers)) return true;
  }
  return false;
}

}  // namespace

void TsgCADImage::UpdateLayoutExtents() {
  layout_extents_ = current_layout_ ? current_layout_->GetBox() : EmptyBox;
  TsgDXFBlock* block = current_layout_ ? current_layout_->PaperSpaceBlock() : nullptr;
  if (block == nullptr || !AnyLayerHidden(*converter_, PlotAllLayers())) return;

  TsgDXFConverter& converter = *converter_;
  const bool all_layers = PlotAllLayers();
  const int pdmode = converter.Header().PDMODE;
  const bool attributes = (converter.Header().AttributeMode & 0xFF) != 0;
  TFRect box = EmptyBox;
  TsgCADIterate params;
  params.OnEnter = [&](TsgDXFEntity& entity) -> bool {
    const TsgCADEntityKind kind = entity.Kind();
    switch (kind) {
      case ceXRef:
        return true;
      case ceViewport:
        // A viewport counts by its frame, as in the layout's box.
        if (entity.Visible()) UnionBox(box, TransformBox(entity.GetBox(), params.Matrix));
        return false;
      case ceAttdef:
      case ceAttrib:
        if (!attributes) return false;
        break;
      case ceEntity:
      case ceSeqend:
      case ceRay:
      case ceXLine:
        // Rays and construction lines are cut to the extents: they do not
        // make them.
        return false;
      default:
        break;
    }
    if (IsCompoundKind(kind)) return true;
    const TFRect own = entity.GetBox();
    if (IsBadBox(own) || !entity.Visible()) return false;
    const TsgDXFLayer* layer = ResolvedLayer(entity, params.Insert);
    const bool container = IsContainerKind(kind);
    if (layer != nullptr) {
      if (layer->Frozen() || layer->FrozenInViewport()) return false;
      // Contents of a container on a hidden layer may lie on shown ones.
      if (!container && !LayerDrawn(*layer, all_layers)) return false;
    }
    if (kind == cePoint && pdmode != 0) return false;
    if (container) {
      // A clip keeps the insert inside its box: no need to look further.
      const auto* clipped = dynamic_cast<const TsgCADClipInsert*>(&entity);
      if (clipped == nullptr || clipped->ClipInverted() || IsBadBox(clipped->ClipBox()))
        return true;
    }
    UnionBox(box, TransformBox(own, params.Matrix));
    return false;
  };

  const TFMatrix saved_matrix = converter.CurrentMatrix;
  TsgCADIterate* const saved_params = converter.IterateParams;
  converter.CurrentMatrix = IdentityMatrix;
  struct Restore {
    TsgDXFConverter& c;
    TFMatrix m;
    TsgCADIterate* p;
    ~Restore() {
      c.CurrentMatrix = m;
      c.IterateParams = p;
    }
  } restore{converter, saved_matrix, saved_params};
  IterateBlock(&converter, block, params);
  layout_extents_ = box;
}

}  // namespace plotwright
