// The output hooks of a drawing image: the only channel through which the
// renderer hands primitives to an exporter. The image calls them while it draws
// a layout; an exporter implements the ones it needs (the defaults drop the
// primitive).
//
// Coordinates are 32-bit integer device units. During an export the y axis
// grows upward, as on a PDF page. Rectangles hold the numerically smaller y in
// Top and the larger in Bottom, so Bottom - Top is never negative whichever way
// the axis points.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kernel/geometry_types.h"
#include "platform/bitmap.h"
#include "platform/device_types.h"

namespace plotwright {

// What a colour sent through OnSetColor is for.
enum class TsgColorTarget : std::uint8_t {
  kPen = 0,
  kBrush = 1,
  kFont = 2,
  kBackgroundBrush = 3,
};

// Font details sent ahead of text output (exporters that draw text as glyph
// outlines ignore them).
struct TsgFontInfo {
  std::string_view FaceName;
  double Height = 0.0;
  bool Bold = false;
  bool Italic = false;
};

// A drawn text as characters, for exporters that make it searchable: the
// string, where its baseline starts and the device vectors of its whole drawn
// advance and of its height (baseline to the top of capitals).
struct TsgTextRun {
  std::u16string_view Text;
  TFPoint Origin{0, 0, 0};
  TFPoint Advance{0, 0, 0};
  TFPoint Up{0, 0, 0};
};

class TsgOutputHooks {
 public:
  virtual ~TsgOutputHooks() = default;

  // An entity smaller than 1.5 device units, shown as one dot.
  virtual void OnPixel(TPoint /*point*/, std::uint32_t /*colour*/) {}
  // One stroked polyline (closed ones repeat their first point).
  virtual void OnPolyline(std::span<const TPoint> /*points*/) {}
  // One filled polygon.
  virtual void OnPolygon(std::span<const TPoint> /*points*/) {}
  // Several stroked polylines; counts holds the points of each, in order.
  virtual void OnPolyPolyline(std::span<const TPoint> /*points*/,
                              std::span<const std::int32_t> /*counts*/) {}
  // Several rings filled together, even-odd unless OnSetPolyFillMode asked for
  // the winding rule.
  virtual void OnPolyPolygon(std::span<const TPoint> /*points*/,
                             std::span<const std::int32_t> /*counts*/) {}
  // Fill rule of the poly-polygons that follow: 1 even-odd (the default), 2
  // non-zero winding (glyph outlines, whose contours may overlap). Whoever
  // asks for winding puts even-odd back afterwards.
  virtual void OnSetPolyFillMode(int /*mode*/) {}
  // A filled area given as banded, non-overlapping rectangles.
  virtual void OnFillRects(std::span<const TRect> /*rects*/) {}
  // A new clip area given as rectangles, intersected with the current clip.
  virtual void OnClipRects(std::span<const TRect> /*rects*/) {}
  // A bitmap stretched into a device rectangle.
  virtual void OnDrawImage(const TRect& /*rect*/, const TsgBitmap& /*bitmap*/) {}
  // A raster-image entity given by its device corners.
  virtual void OnDrawImagePoints(std::span<const TPoint> /*corners*/, const TsgBitmap& /*bitmap*/) {
  }
  // Bracket around clipped content (viewports, clipped inserts, fills).
  virtual void OnSaveState() {}
  virtual void OnRestoreState() {}
  virtual void OnSetColor(std::uint32_t /*colour*/, TsgColorTarget /*kind*/) {}
  // Stroke width in output units.
  virtual void OnSetPenWidth(double /*width*/) {}
  virtual void OnSetFont(const TsgFontInfo& /*font*/) {}
  virtual void OnSetStyle(std::uint32_t /*style*/, std::uint32_t /*kind*/) {}
  virtual void OnSetMiterLimit(double /*limit*/) {}
  virtual void OnSetPenStyle(std::uint32_t /*flags*/) {}
  // The characters of a text just drawn (only when the image is asked for
  // searchable text).
  virtual void OnTextRun(const TsgTextRun& /*run*/) {}
  // The layer of the primitives that follow, and its place in the drawing's
  // layer table (only when the image is asked for layers).
  virtual void OnSetLayer(std::string_view /*name*/, int /*order*/) {}
  // Called once per entity drawn, for progress reports.
  virtual void OnProgress() {}
};

}  // namespace plotwright
