// Hatches and the other fill kinds.
#include <cstdint>
#include <vector>

#include "kernel/geometry.h"
#include "model/hatches.h"
#include "render/draw_painter.h"

namespace plotwright {

// Works out how a fill is drawn, its colour and its matrix. The tests run from general to specific
// and later ones overwrite earlier results, so a gradient's first colour wins over the curve
// polygon's fill colour. The pattern type counts only when the hatch is not marked as solid.
TsgFillData::Mode DescribeModelFill(const TsgCADPolyPolygon& fill, std::uint8_t drawMode,
                                    TsgColorValue& colour, TFMatrix& matrix) {
  colour = fill.ColorValue();
  matrix = IdentityMatrix;
  TsgFillData::Mode mode = TsgFillData::Mode::Solid;
  if (const auto* curve = dynamic_cast<const TsgCADCurvePolygon*>(&fill)) {
    matrix = curve->OCSMatrix();
    colour = ColorCADToValue(curve->FillColor());
  }
  if (const auto* gradient = dynamic_cast<const TsgCADGradientPolygon*>(&fill);
      gradient && gradient->GradientType() != 0) {
    // Gradients are drawn in their first colour; grey drawing greys them.
    colour = drawMode == 2 ? TsgColorValue{0x808080} : ColorCADToValue(gradient->GradientColor(0));
  }
  if (const auto* hatch = dynamic_cast<const TsgCADHatch*>(&fill); hatch && !fill.SolidFill()) {
    const int type = hatch->PatternType();
    // Brush patterns other than "no fill" are filled like a solid.
    if (type == 1) mode = TsgFillData::Mode::None;
    if (type == 8) mode = TsgFillData::Mode::Pattern;
  }
  return mode;
}

// Draws fills that carry their own rings directly; other entities go through DrawFill, which asks
// the image for the fill data.
void TsgCADImage::Painter::DrawHatch(const TsgDXFEntity& entity, std::uint32_t colour) {
  const auto* fill = dynamic_cast<const TsgCADPolyPolygon*>(&entity);
  if (fill == nullptr) {
    DrawFill(entity, colour);
    return;
  }
  TsgColorValue fillColour = ByLayerColor;
  TFMatrix matrix = IdentityMatrix;
  const TsgFillData::Mode mode = DescribeModelFill(*fill, image_.DrawMode(), fillColour, matrix);
  if (mode == TsgFillData::Mode::None) return;

  const TFMatrix saved = params_.Matrix;
  // The fill's matrix applies only while this fill is drawn; the guard below puts the saved one
  // back on leaving.
  params_.Matrix = FMatMul(matrix, saved);
  struct RestoreMatrix {
    TsgCADIterate& p;
    TFMatrix m;
    ~RestoreMatrix() { p.Matrix = m; }
  } restore{params_, saved};

  pts_.clear();
  counts_.clear();
  SaveState();
  if (mode == TsgFillData::Mode::Pattern) {
    // The static cast relies on DescribeModelFill returning Pattern only for a TsgCADHatch.
    const auto* hatch = static_cast<const TsgCADHatch*>(fill);
    const TFPointList& seg = hatch->PatternSegments();
    // An odd last point has no partner and is dropped: 7 points give 6, so 3 segments.
    const int n = seg.Count() & ~1;
    pts_.reserve(static_cast<std::size_t>(n));
    counts_.reserve(static_cast<std::size_t>(n / 2));
    for (int i = 0; i < n; i += 2) {
      pts_.push_back(ToDevice(seg[i]));
      pts_.push_back(ToDevice(seg[i + 1]));
      counts_.push_back(2);
    }
    if (!counts_.empty()) hooks_.OnPolyPolyline(pts_, counts_);
  } else {
    std::uint32_t brush = colour;
    // In draw mode 1, or with a special or foreground colour, the brush stays the colour passed
    // in.
    if (image_.DrawMode() != 1 && !IsSpecialColor(fillColour) && fillColour != ForegroundColor)
      brush = image_.OutputColor(fillColour);
    for (const TF2DPointList& ring : fill->Rings()) {
      // A skipped ring adds neither points nor a count, which keeps the two lists in step.
      if (ring.Count() < 3) continue;
      for (const TF2DPoint& p : ring) pts_.push_back(ToDevice(TFPoint{p.x, p.y, 0}));
      counts_.push_back(ring.Count());
    }
    FillRings(brush);
  }
  RestoreState();
}

}  // namespace plotwright
