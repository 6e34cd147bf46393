// Routes the glyph outlines of the text engine into an exporter: TrueType text
// drawn as outlines lands in the exported file through the same operations as
// every other primitive.
#pragma once

#include <cstdint>
#include <span>

#include "platform/device_types.h"

namespace plotwright {

class TsgSimpleExport;

class TsgExportAdapter {
 public:
  // The one adapter of the process. An export points it at itself while it
  // runs and puts the previous exporter back afterwards.
  static TsgExportAdapter& Instance();

  TsgSimpleExport* Export() const { return export_; }
  void SetExport(TsgSimpleExport* exporter) { export_ = exporter; }

  // Underline and strike-out lines.
  void Polyline(std::span<const TPoint> points);
  // Filled glyphs, in the current fill colour (sent again: text may have been
  // drawn with a different brush since).
  void PolyPolygon(std::span<const TPoint> points, std::span<const std::int32_t> counts);
  // Outlined glyphs.
  void PolyPolyline(std::span<const TPoint> points, std::span<const std::int32_t> counts);
  // The writer always fills even-odd.
  void SetPolyFillMode(int /*mode*/) {}

 private:
  TsgSimpleExport* export_ = nullptr;
};

}  // namespace plotwright
