#include "render/export_adapter.h"

#include "render/cad_export.h"

namespace plotwright {

TsgExportAdapter& TsgExportAdapter::Instance() {
  static TsgExportAdapter adapter;
  return adapter;
}

void TsgExportAdapter::Polyline(std::span<const TPoint> points) {
  if (export_ != nullptr) export_->Polyline(points);
}

void TsgExportAdapter::PolyPolygon(std::span<const TPoint> points,
                                   std::span<const std::int32_t> counts) {
  if (export_ == nullptr || counts.empty()) return;
  export_->SetColor(export_->FillColor(), TsgColorTarget::kBrush);
  export_->PolyPolygon(points, counts);
}

void TsgExportAdapter::PolyPolyline(std::span<const TPoint> points,
                                    std::span<const std::int32_t> counts) {
  if (export_ == nullptr || counts.empty()) return;
  export_->PolyPolyline(points, counts);
}

}  // namespace plotwright
