/*
 * Passes glyph drawing calls on to an attached device context and tracks, per thread, which
 * adapter receives them. Calls without a surface or without data are dropped. The fill mode is
 * kept here and handed over with each PolyPolygon call.
 */
#include "kernel/glyph_adapter.h"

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

// Per thread: drawings converted at once each route their glyphs into their own export.
thread_local TsgGDIAdapter* t_current = nullptr;

}  // namespace

TsgGDIAdapter& DefaultGlyphAdapter() {
  thread_local TsgGDIAdapter adapter;
  return adapter;
}

TsgGDIAdapter& CurrentGlyphAdapter() {
  TsgGDIAdapter* current = t_current;
  return current != nullptr ? *current : DefaultGlyphAdapter();
}

// With nothing installed the result is the default adapter's address, not null. Putting it back
// therefore leaves t_current non-null, yet CurrentGlyphAdapter still yields the default.
TsgGDIAdapter* SetCurrentGlyphAdapter(TsgGDIAdapter* adapter) {
  TsgGDIAdapter* previous = t_current;
  t_current = adapter;
  return previous != nullptr ? previous : &DefaultGlyphAdapter();
}

}  // namespace plotwright
