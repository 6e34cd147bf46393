/*
 * Turns a line type's elements into the entries a pattern is drawn from: dashes become lengths,
 * embedded text and shapes become polylines. Prepare goes through the elements in order, sums the
 * pattern length and asks the installed builder for the geometry of each text or shape. The
 * default builder loads a temporary text entity and takes SHX pen points or TrueType outlines from
 * it. Prepare must run after the elements change, since IsContinuous and IsDotPattern read its
 * entries. All patterns share one builder pointer, which is atomic.
 */
#include "model/line_patterns.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

#include "kernel/geometry.h"
#include "kernel/shx_font_list.h"
#include "kernel/text_glyphs.h"
#include "model/converter.h"
#include "model/styles.h"
#include "model/text_fonts.h"
#include "model/texts.h"

namespace plotwright {

namespace {

// Points of the arc from a to b with the bulge (tan of a quarter of the
// included angle), a and b excluded; appended to out.
void FlattenBulge(const TFPoint& a, const TFPoint& b, double bulge, std::vector<TFPoint>& out) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double c = std::sqrt(dx * dx + dy * dy);
  // With no chord or a bulge that is not finite nothing is added, and the caller's end point makes
  // it a straight segment.
  if (!(c > 0.0) || !std::isfinite(bulge)) return;
  const double s = bulge * c / 2.0;
  // The radius is signed like the bulge, which puts the centre on the right side of the chord.
  // From (0, 0) to (2, 0) with bulge 1, s and r are 1, the centre is (1, 0) and the arc runs
  // counter-clockwise through (1, -1). A bulge of 0 would divide by zero, so callers must exclude
  // it.
  const double r = (c * c / 4.0 + s * s) / (2.0 * s);
  const TFPoint centre{(a.x + b.x) / 2.0 - dy / c * (r - s), (a.y + b.y) / 2.0 + dx / c * (r - s),
                       a.z};
  const double radius = std::fabs(r);
  const double sweep = 4.0 * std::atan(bulge);
  const double start = std::atan2(a.y - centre.y, a.x - centre.x);
  // Steps span at most 15 degrees, and at least two steps give even a flat arc one inner point.
  const int n =
      std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 12.0))), 2, 64);
  for (int k = 1; k < n; ++k) {
    const double t = start + sweep * k / n;
    out.push_back(TFPoint{centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), a.z});
  }
}

// SHX pen points (font units) as polylines through the text's matrix.
void PenPolylines(const TsgSHXPenPoints& pen, const TFMatrix& m,
                  std::vector<std::vector<TFPoint>>& out) {
  std::vector<TFPoint> line;
  TFPoint last{0, 0, 0};
  auto flush = [&] {
    if (line.size() >= 2) {
      // The matrix is applied only after bulges are flattened: under unequal scales a circular arc
      // would no longer be circular.
      for (TFPoint& p : line) p = TransformPoint(p, m);
      out.push_back(std::move(line));
    }
    line.clear();
  };
  for (const TsgSHXPenPoint& p : pen) {
    const TFPoint q{p.x, p.y, 0.0};
    // A pen-up point ends the current polyline and only moves the pen.
    if (!p.PenDown) {
      flush();
    } else {
      // A pen-down point is the end of a stroke, so the line begins at the previous pen position,
      // which is the origin for the first stroke.
      if (line.empty()) line.push_back(last);
      if (p.Bulge != 0.0) FlattenBulge(last, q, p.Bulge, line);
      line.push_back(q);
    }
    last = q;
  }
  flush();
}

// The text or shape of an element, placed at its offsets with its height and
// rotation, as polylines in pattern units: kind 1 from SHX pen points, kind 2
// from TrueType outlines.
bool BuildElementGeometry(TsgDXFConverter* converter, const TsgLTypeElement& element,
                          TsgLinesEntry& entry, TFRect& box) {
  auto* style = element.Style ? dynamic_cast<TsgDXFStyle*>(element.Style->Get()) : nullptr;
  std::unique_ptr<TsgDXFText> text;
  if (element.Flags & kLTypeText) {
    text = std::make_unique<TsgDXFText>();
    text->SetText(element.Text);
  } else {
    // Text can do without a style, but a shape number means nothing without the style's font.
    if (!style) return false;
    auto shape = std::make_unique<TsgDXFShape>();
    shape->SetShapeNumber(element.ShapeNumber);
    text = std::move(shape);
  }
  text->SetPoint(TFPoint{element.XOffset, element.YOffset, 0.0});
  text->SetHeight(element.Scale);
  text->SetRotation(element.Rotation);
  if (style) text->SetStyle(style);
  if (converter)
    converter->LoadEntity(text.get());
  else
    text->Prepare(nullptr);
  box = text->GetBox();
  if (IsBadBox(box)) return false;

  entry.Geometry.clear();
  if (TsgSHXFont* font = text->ShxFont()) {
    TsgSHXPenPoints pen;
    if (text->Kind() == ceShape) {
      const auto* shape = static_cast<const TsgDXFShape*>(text.get());
      const std::uint32_t code = ShxShapeCode(font, shape->ShapeName(), shape->ShapeNumber());
      // ShapePoints takes a 16-bit code; a larger one would be cut by the cast and pick another
      // shape.
      if (code == 0 || code > 0xFFFF ||
          !TsgSHXFontList::ShapePoints(font, static_cast<std::uint16_t>(code), pen))
        return false;
    } else {
      TsgSHXFontList::TextPoints(font, text->ShxBigFont(), std::u16string_view(text->WideText()),
                                 false, text->LineFlags(), pen);
    }
    PenPolylines(pen, text->TextMatrix(), entry.Geometry);
    entry.Kind = kLinesEntryShx;
  } else if (TsgTextGlyph* glyphs = text->GlyphFont()) {
    TsgPolylines outlines;
    TextOutlines(*glyphs, std::u16string_view(text->WideText()), text->TextMatrix(), 0, 0.0,
                 outlines);
    for (std::size_t i = 0; i < outlines.Count(); ++i) {
      const std::span<const TFPoint> ring = outlines.Polyline(i);
      if (ring.size() >= 2) entry.Geometry.emplace_back(ring.begin(), ring.end());
    }
    entry.Kind = kLinesEntryTrueType;
  }
  // Without either font the geometry stays empty but the box is valid: Prepare then counts the
  // extent and adds no geometry entry.
  return true;
}

std::atomic<TsgLines::ElementGeometryBuilder> gElementBuilder{&BuildElementGeometry};

}  // namespace

// Null restores the default builder.
void TsgLines::SetElementGeometryBuilder(ElementGeometryBuilder builder) {
  gElementBuilder.store(builder ? builder : &BuildElementGeometry);
}

TsgLines::TsgLines(const TsgLines& other) { *this = other; }

// The prepared entries are copied with the elements, so a copy can be used without another
// Prepare.
TsgLines& TsgLines::operator=(const TsgLines& other) {
  if (this == &other) return *this;
  elements_ = other.elements_;
  polylineMode_ = other.polylineMode_;
  fitMode_ = other.fitMode_;
  patternLength_ = other.patternLength_;
  scale_ = other.scale_;
  extent_ = other.extent_;
  entries_ = other.entries_;
  return *this;
}

// Gives null outside the range. Clear and SetDashes invalidate the pointer.
TsgLTypeElement* TsgLines::Element(int index) {
  if (index < 0 || index >= ElementCount()) return nullptr;
  return &elements_[static_cast<std::size_t>(index)];
}

const TsgLTypeElement* TsgLines::Element(int index) const {
  if (index < 0 || index >= ElementCount()) return nullptr;
  return &elements_[static_cast<std::size_t>(index)];
}

// Scale and the two modes are kept.
void TsgLines::Clear() {
  elements_.clear();
  entries_.clear();
  patternLength_ = 0.0;
  extent_ = 0.0;
}

// Replaces embedded text and shapes too. Entries and lengths still describe the old pattern until
// Prepare runs.
void TsgLines::SetDashes(const std::vector<double>& dashes) {
  elements_.clear();
  elements_.reserve(dashes.size());
  for (double d : dashes) {
    TsgLTypeElement e;
    e.Dash = d;
    elements_.push_back(std::move(e));
  }
}

void TsgLines::SetScale(double s) {
  s = std::fabs(s);
  // The sign is dropped, so -2.5 becomes 2.5; zero, tiny values and NaN become 1.
  scale_ = (s < 1e-6 || std::isnan(s)) ? 1.0 : s;
}

void TsgLines::Prepare(TsgDXFConverter* converter) {
  patternLength_ = 0.0;
  extent_ = 0.0;
  entries_.clear();
  // Loaded once, so a builder installed meanwhile does not mix with this one within a pattern.
  const ElementGeometryBuilder builder = gElementBuilder.load();
  for (const TsgLTypeElement& e : elements_) {
    const double dash = std::isfinite(e.Dash) ? e.Dash : 0.0;
    patternLength_ += std::fabs(dash);
    extent_ += std::fabs(dash);
    const bool isText = (e.Flags & kLTypeText) != 0;
    const bool isShape = (e.Flags & kLTypeShape) != 0 && e.Style && e.Style->Get();
    if (!isText && !isShape) {
      // A plain element of length 0 is kept, because it stands for a dot.
      entries_.push_back(TsgLinesEntry{kLinesEntryDash, {}, dash});
      continue;
    }
    // The dash of a text or shape element comes before its geometry and is left out at length 0,
    // where it would add a dot. It remains even if the geometry fails.
    if (dash != 0.0) entries_.push_back(TsgLinesEntry{kLinesEntryDash, {}, dash});
    if (!builder) continue;
    TsgLinesEntry geometry;
    TFRect box = EmptyBox;
    if (!builder(converter, e, geometry, box) || IsBadBox(box)) continue;
    // The extent also allows for the box's width and height: dashes 0.5 and -0.2 with a text box
    // of 0.3 by 0.1 give a pattern length of 0.7 and an extent of 1.1.
    extent_ += (box.Right() - box.Left()) + (box.Top() - box.Bottom());
    if (geometry.Geometry.empty()) continue;
    if (e.Flags & kLTypeAbsoluteRotation) geometry.Kind |= kLinesEntryAbsolute;
    // In a geometry entry Length carries the element's rotation, so readers must check Kind first.
    geometry.Length = e.Rotation;
    entries_.push_back(std::move(geometry));
  }
  // A pattern without length could never advance along a line, so it is treated as continuous.
  if (patternLength_ == 0.0) entries_.clear();
}

// Lasts until the next Prepare, which rebuilds the entries from the elements.
void TsgLines::MakeContinuous() { entries_.clear(); }

// A line also counts as continuous when the pattern would repeat more than kMaxRepetitions times;
// exactly that many still shows it.
bool TsgLines::IsContinuous(double count, double length) const {
  return length == 0.0 || count == 0.0 || patternLength_ == 0.0 || count > kMaxRepetitions ||
         entries_.empty();
}

// Looks at the first two entries only: lengths 0 and -0.25 make a dot pattern, whatever follows.
bool TsgLines::IsDotPattern() const {
  if (entries_.size() < 2) return false;
  const TsgLinesEntry& a = entries_[0];
  const TsgLinesEntry& b = entries_[1];
  return (a.Kind & 3) == kLinesEntryDash && a.Length == 0.0 && (b.Kind & 3) == kLinesEntryDash &&
         b.Length < 0.0;
}

}  // namespace plotwright
