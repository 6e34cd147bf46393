#include "kernel/glyph_adapter.h"

#include <atomic>

namespace plotwright {

void TsgGDIAdapter::Polyline(std::span<const TPoint> points) {
  if (dc_ != nullptr && !points.empty()) dc_->Polyline(points);
}

void TsgGDIAdapter::PolyPolygon(std::span<const TPoint> points,
                                std::span<const std::int32_t> counts) {
  if (dc_ != nullptr && !counts.empty()) dc_->PolyPolygon(points, counts, fill_mode_);
}

void TsgGDIAdapter::PolyPolyline(std::span<const TPoint> points,
                                 std::span<const std::int32_t> counts) {
  if (dc_ != nullptr && !counts.empty()) dc_->PolyPolyline(points, counts);
}

void TsgGDIAdapter::SetPolyFillMode(int mode) {
  if (mode == kAlternateFill || mode == kWindingFill) fill_mode_ = mode;
}

namespace {

std::atomic<TsgGDIAdapter*> g_current{nullptr};

}  // namespace

TsgGDIAdapter& DefaultGlyphAdapter() {
  static TsgGDIAdapter adapter;
  return adapter;
}

TsgGDIAdapter& CurrentGlyphAdapter() {
  TsgGDIAdapter* current = g_current.load(std::memory_order_acquire);
  return current != nullptr ? *current : DefaultGlyphAdapter();
}

TsgGDIAdapter* SetCurrentGlyphAdapter(TsgGDIAdapter* adapter) {
  TsgGDIAdapter* previous = g_current.exchange(adapter, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &DefaultGlyphAdapter();
}

}  // namespace plotwright
