// Text, attributes and shapes: SHX text as stroked polylines (arcs of the pen
// points flattened), TrueType text as filled glyph outlines.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/geometry.h"
#include "kernel/glyph_adapter.h"
#include "kernel/shx_font_list.h"
#include "kernel/text_glyphs.h"
#include "model/mtext.h"
#include "model/text_fonts.h"
#include "model/texts.h"
#include "render/draw_painter.h"

namespace plotwright {

namespace {

// Nearest device integer (halves to even), limited to the range exporters can
// scale without overflow. lrint rounds as nearbyint does in the default
// rounding mode, without saving and restoring the floating-point environment.
std::int32_t DeviceCoordinate(double v) {
  static constexpr double kLimit = 1073741824.0;
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::lrint(std::clamp(v, -kLimit, kLimit)));
}

// Points of the arc from a to b with the bulge (tan of a quarter of the
// included angle), b excluded; appended to out.
void FlattenBulge(const TFPoint& a, const TFPoint& b, double bulge, std::vector<TFPoint>& out) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double c = std::sqrt(dx * dx + dy * dy);
  if (c <= 0.0 || !std::isfinite(bulge)) return;
  const double s = bulge * c / 2.0;
  const double r = (c * c / 4.0 + s * s) / (2.0 * s);
  const TFPoint mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, a.z};
  const TFPoint left{-dy / c, dx / c, 0.0};
  const TFPoint centre{mid.x + left.x * (r - s), mid.y + left.y * (r - s), a.z};
  const double radius = std::fabs(r);
  const double sweep = 4.0 * std::atan(bulge);
  const double start = std::atan2(a.y - centre.y, a.x - centre.x);
  const int n =
      std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 12.0))), 2, 64);
  for (int k = 1; k < n; ++k) {
    const double t = start + sweep * k / n;
    out.push_back(TFPoint{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), a.z});
  }
}

}  // namespace

void TsgCADImage::Painter::SendTextRun(const TsgDXFText& text, const TFMatrix& m) {
  const std::u16string& chars = text.WideText();
  if (chars.empty()) return;
  // Font units per drawing unit follow from the text matrix: its y axis
  // measured across its x axis (the width factor and slant left out).
  const TFMatrix& t = text.TextMatrix();
  const TFPoint x = t.XAxis, y = t.YAxis;
  const double xl = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
  const TFPoint c{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
  const double scale = xl > 0 ? std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) / xl : 0.0;
  if (!(scale > 0.0) || !std::isfinite(scale)) return;
  const double height = std::fabs(text.Height()) / scale;
  double advance = text.MeasuredWidth() / scale;
  if (!(advance > 0.0) || !std::isfinite(advance)) advance = 0.6 * height * chars.size();
  if (!(height > 0.0) || !std::isfinite(height)) return;
  // Directions only (no translation): the matrix's axes through the device.
  const TFPoint origin = TransformPoint(TFPoint{0, 0, 0}, m);
  TsgTextRun run;
  run.Text = chars;
  run.Origin = origin;
  run.Advance = SubFPoint(TransformPoint(TFPoint{advance, 0, 0}, m), origin);
  run.Up = SubFPoint(TransformPoint(TFPoint{0, height, 0}, m), origin);
  if (run.Advance.x * run.Up.y - run.Advance.y * run.Up.x < 0) {
    // Mirrored text reads from its other end: the characters run the other
    // way over the same place, so that a search still finds them.
    run.Origin = AddFPoint(run.Origin, run.Advance);
    run.Advance = TFPoint{-run.Advance.x, -run.Advance.y, -run.Advance.z};
  }
  hooks_.OnTextRun(run);
}

TPoint TsgCADImage::Painter::ToDeviceFrom(const TFPoint& p, const TFMatrix& m) {
  const TFPoint q = TransformPoint(p, m);
  return TPoint{DeviceCoordinate(q.x), DeviceCoordinate(q.y)};
}

void TsgCADImage::Painter::DrawText(const TsgDXFEntity& entity, std::uint32_t colour) {
  const auto* text = dynamic_cast<const TsgDXFText*>(&entity);
  if (!text) return;
  if (TsgDXFMText* inner = text->InnerMText()) {
    // Underlined and overlined text: its runs and lines, through the
    // traversal like any multi-line text.
    inner->Iterate(&Current(), params_);
    return;
  }
  hooks_.OnSetColor(colour, TsgColorTarget::kFont);
  const TFMatrix m = FMatMul(text->TextMatrix(), params_.Matrix);
  if (image_.SearchableText() && text->Kind() != ceShape) SendTextRun(*text, m);

  if (TsgSHXFont* font = text->ShxFont()) {
    thread_local TsgSHXPenPoints pen;
    pen.clear();
    if (text->Kind() == ceShape) {
      const auto* shape = static_cast<const TsgDXFShape*>(text);
      const std::uint32_t code = ShxShapeCode(font, shape->ShapeName(), shape->ShapeNumber()) != 0
                                     ? ShxShapeCode(font, shape->ShapeName(), shape->ShapeNumber())
                                     : (text->WideText().empty() ? 0u : text->WideText().front());
      if (code == 0 || !TsgSHXFontList::ShapePoints(font, static_cast<std::uint16_t>(code), pen))
        return;
    } else {
      TsgSHXFontList::TextPoints(font, text->ShxBigFont(), std::u16string_view(text->WideText()),
                                 false, text->LineFlags(), pen);
    }
    // Pen-up points start new polylines; arcs are flattened in font units.
    world_.clear();
    counts_.clear();
    std::int32_t run = 0;
    TFPoint last{0, 0, 0};
    for (const TsgSHXPenPoint& p : pen) {
      const TFPoint q{p.x, p.y, 0.0};
      if (!p.PenDown) {
        if (run > 1) counts_.push_back(run);
        if (run == 1) world_.pop_back();
        run = 0;
        world_.push_back(q);
        run = 1;
      } else {
        if (run == 0) {
          world_.push_back(last);
          run = 1;
        }
        const std::size_t before = world_.size();
        if (p.Bulge != 0.0) FlattenBulge(last, q, p.Bulge, world_);
        world_.push_back(q);
        run += static_cast<std::int32_t>(world_.size() - before);
      }
      last = q;
    }
    if (run > 1)
      counts_.push_back(run);
    else if (run == 1)
      world_.pop_back();
    if (counts_.empty()) return;
    pts_.clear();
    for (const TFPoint& p : world_) pts_.push_back(ToDeviceFrom(p, m));
    hooks_.OnPolyPolyline(pts_, counts_);
    return;
  }

  if (TsgTextGlyph* glyphs = text->GlyphFont()) {
    thread_local TsgPolylines outlines;
    outlines.Clear();
    // The outlines are kept at font size; half a device unit is as fine as
    // the output can show.
    TextOutlinesForOutput(*glyphs, std::u16string_view(text->WideText()), m, 0, 0.5, outlines);
    if (outlines.Count() == 0) return;
    pts_.clear();
    counts_.clear();
    for (std::size_t i = 0; i < outlines.Count(); ++i) {
      const auto ring = outlines.Polyline(i);
      if (ring.size() < 3) continue;
      for (const TFPoint& p : ring) pts_.push_back({DeviceCoordinate(p.x), DeviceCoordinate(p.y)});
      counts_.push_back(static_cast<std::int32_t>(ring.size()));
    }
    if (counts_.empty()) return;
    SetBrush(colour);
    // Contours of a glyph may overlap (composite glyphs, emboldened outlines):
    // even-odd filling would punch holes where they do.
    hooks_.OnSetPolyFillMode(kWindingFill);
    hooks_.OnPolyPolygon(pts_, counts_);
    hooks_.OnSetPolyFillMode(kAlternateFill);
  }
}

}  // namespace plotwright
