// The output adapter of the glyph engine: the one place where TrueType text
// drawn directly (DrawTextOutlines) leaves the kernel. One adapter is current
// for the whole process; an exporter installs its own descendant while it runs
// so that glyphs land in the exported file, and puts the previous one back.
#pragma once

#include <cstdint>
#include <span>

#include "platform/device_types.h"

namespace plotwright {

// Polygon fill rules of SetPolyFillMode.
inline constexpr int kAlternateFill = 1;  // even-odd
inline constexpr int kWindingFill = 2;    // non-zero winding

// A drawing surface the default adapter forwards to (the device context of the
// glyph engine's own drawing path). Points are device integers.
class TsgGlyphDeviceContext {
 public:
  virtual ~TsgGlyphDeviceContext() = default;
  virtual void Polyline(std::span<const TPoint> points) = 0;
  virtual void PolyPolygon(std::span<const TPoint> points, std::span<const std::int32_t> counts,
                           int fillMode) = 0;
  virtual void PolyPolyline(std::span<const TPoint> points,
                            std::span<const std::int32_t> counts) = 0;
};

class TsgGDIAdapter {
 public:
  TsgGDIAdapter() = default;
  TsgGDIAdapter(const TsgGDIAdapter&) = delete;
  TsgGDIAdapter& operator=(const TsgGDIAdapter&) = delete;
  virtual ~TsgGDIAdapter() = default;

  // The surface the base operations draw on; nullptr (the default) draws nothing.
  TsgGlyphDeviceContext* DC() const { return dc_; }
  void SetDC(TsgGlyphDeviceContext* dc) { dc_ = dc; }
  int PolyFillMode() const { return fill_mode_; }

  // One open polyline (underline and strike-out lines).
  virtual void Polyline(std::span<const TPoint> points);
  // Closed rings filled together in the current fill mode; counts[i] points
  // per ring, taken in order from points.
  virtual void PolyPolygon(std::span<const TPoint> points, std::span<const std::int32_t> counts);
  // Open polylines, counts[i] points each.
  virtual void PolyPolyline(std::span<const TPoint> points, std::span<const std::int32_t> counts);
  // kAlternateFill or kWindingFill; other values are ignored.
  virtual void SetPolyFillMode(int mode);

 private:
  TsgGlyphDeviceContext* dc_ = nullptr;
  int fill_mode_ = kAlternateFill;
};

// The adapter the glyph engine draws through on the calling thread: the
// thread's default one unless another was installed there. Each thread has its
// own, so drawings exported at once on several threads keep their glyphs apart.
TsgGDIAdapter& CurrentGlyphAdapter();
// Installs an adapter (nullptr: the default one) and returns the one in force
// before, for the caller to put back. The adapter must outlive its installation.
TsgGDIAdapter* SetCurrentGlyphAdapter(TsgGDIAdapter* adapter);
// The default adapter of the calling thread.
TsgGDIAdapter& DefaultGlyphAdapter();

}  // namespace plotwright
