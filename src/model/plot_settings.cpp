/*
 * Turns paper data in millimetres into rectangles in drawing units. PlotScale gives the factor,
 * PrintableArea applies it to the turned margins, and PaperRect combines both with the paper size
 * and plot origin.
 */
#include "model/plot_settings.h"

#include <cmath>
#include <utility>

namespace plotwright {

double TsgDXFPlotSettings::PlotScale() const {
  double numerator = data_.ScaleNumerator;
  // Inches become millimetres: 1 inch to 1 unit gives 1 / 25.4, about 0.0394 units per millimetre.
  if (data_.PaperUnits == 0) numerator *= 25.4;
  if (numerator == 0 || !std::isfinite(numerator)) return 1.0;
  const double scale = data_.ScaleDenominator / numerator;
  return std::isfinite(scale) ? scale : 1.0;
}

TF2DRect TsgDXFPlotSettings::PrintableArea() const {
  const double s = PlotScale();
  const int r = data_.PlotRotation & 3;
  double m[4];
  // A quarter turn shifts the margins by one place: at rotation 1 the left side takes the stored
  // bottom margin.
  for (int i = 0; i < 4; ++i) m[i] = data_.Margins[static_cast<std::size_t>((i + r) % 4)] * s;
  TF2DRect result;
  result.Left = m[0];
  result.Bottom = m[1];
  result.Right = m[2];
  result.Top = m[3];
  return result;
}

TF2DRect TsgDXFPlotSettings::PaperRect() const {
  const double s = PlotScale();
  const bool turned = (data_.PlotRotation & 1) != 0;
  double w = data_.PaperSize[0] * s;
  double h = data_.PaperSize[1] * s;
  double ox = -data_.PlotOrigin[0] * s;
  double oy = -data_.PlotOrigin[1] * s;
  // Odd rotations lay the paper on its side, so width and height change places.
  if (turned) {
    std::swap(w, h);
    std::swap(ox, oy);
  }
  const TF2DRect m = PrintableArea();
  TF2DRect result;
  result.Left = m.Left + ox;
  result.Bottom = m.Bottom + oy;
  result.Right = w - m.Right + ox;
  result.Top = h - m.Top + oy;
  return result;
}

void TsgDXFPlotSettings::Assign(const TsgDXFEntity& source) {
  TsgDXFOwneredItem::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFPlotSettings*>(&source)) data_ = s->data_;
}

}  // namespace plotwright
