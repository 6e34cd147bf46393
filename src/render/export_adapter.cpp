#include "render/export_adapter.h"

#include "render/cad_export.h"

namespace plotwright {

TsgExportAdapter& TsgExportAdapter::Instance() {
  thread_local TsgExportAdapter adapter;
  return adapter;
}

void TsgExportAdapter::SetExport(TsgSimpleExport* exporter) {
  export_ = exporter;
  if (exporter != nullptr && !installed_) {
    // A new export starts with the default fill rule, as a fresh device would.
    SetPolyFillMode(kAlternateFill);
    previous_ = SetCurrentGlyphAdapter(this);
    installed_ = true;
  } else if (exporter == nullptr && installed_) {
    SetCurrentGlyphAdapter(previous_);
    previous_ = nullptr;
    installed_ = false;
  }
}

void TsgExportAdapter::Polyline(std::span<const TPoint> points) {
  if (export_ != nullptr) export_->Polyline(points);
}

void TsgExportAdapter::PolyPolygon(std::span<const TPoint> points,
                                   std::span<const std::int32_t> counts) {
  if (export_ == nullptr || counts.empty()) return;
  export_->SetColor(export_->FillColor(), TsgColorTarget::kBrush);
  // Glyph contours may overlap (composite glyphs): they are filled by the rule
  // the glyph engine asked for, and the writer's own rule is back afterwards.
  export_->SetPolyFillMode(PolyFillMode());
  export_->PolyPolygon(points, counts);
  export_->SetPolyFillMode(kAlternateFill);
}

void TsgExportAdapter::PolyPolyline(std::span<const TPoint> points,
                                    std::span<const std::int32_t> counts) {
  if (export_ == nullptr || counts.empty()) return;
  export_->PolyPolyline(points, counts);
}

}  // namespace plotwright
