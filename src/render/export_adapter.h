// Routes the glyph outlines of the text engine into an exporter: TrueType text
// drawn as outlines lands in the exported file through the same operations as
// every other primitive.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/glyph_adapter.h"
#include "platform/device_types.h"

namespace plotwright {

class TsgSimpleExport;

class TsgExportAdapter : public TsgGDIAdapter {
 public:
  // The export adapter of the calling thread (each thread exports on its own).
  static TsgExportAdapter& Instance();

  TsgSimpleExport* Export() const { return export_; }
  // Pointing the adapter at an exporter makes it the current glyph adapter of
  // the process; pointing it back at nothing puts the adapter in force before
  // back.
  void SetExport(TsgSimpleExport* exporter);

  // Underline and strike-out lines.
  void Polyline(std::span<const TPoint> points) override;
  // Filled glyphs, in the current fill colour (sent again: text may have been
  // drawn with a different brush since), with the fill rule last set.
  void PolyPolygon(std::span<const TPoint> points, std::span<const std::int32_t> counts) override;
  // Outlined glyphs.
  void PolyPolyline(std::span<const TPoint> points, std::span<const std::int32_t> counts) override;

 private:
  TsgSimpleExport* export_ = nullptr;
  TsgGDIAdapter* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace plotwright
