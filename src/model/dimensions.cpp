/*
 * Turns a dimension entity into a block of lines, arcs, arrows, points and text, which the entity
 * then shows as an insert. Prepare drives the work: it settles the style, hooks the overrides to
 * it, and calls GenerateBlock once the converter is past loading, if there is no block or only a
 * generated one. GenerateBlock reads its variables through Vars, where per-entity overrides win
 * over the shared style, and computes the geometry for the dimension type. It hands each piece to
 * a DimBuilder, which applies colours and sizes and adds the piece to the block. A block name
 * containing "sgDim" marks a generated block: such a block is rebuilt on each Prepare, and the
 * public setters refuse it by name.
 */
#include "model/dimensions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/geometry.h"
#include "model/arrowheads.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/extended_data.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/texts.h"

namespace plotwright {

namespace {

// Tolerance in drawing units: lengths at or below it count as zero, so directions are not taken
// from coincident points.
constexpr double kEps = 1e-9;
constexpr double kPi = std::numbers::pi;

bool Finite(const TFPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A length variable scaled by the overall scale; unusable values give the
// fallback so that a hostile style still yields a sane drawing.
double SizeOr(double value, double scale, double fallback) {
  // The sign is dropped and the fallback is scaled as well: -0.18 at scale 2 gives 0.36, and so
  // does NaN with a fallback of 0.18.
  const double v = std::fabs(value) * scale;
  return std::isfinite(v) ? v : fallback * scale;
}

// The vector helpers work in the XY plane. Plus keeps the z of its first operand, so the point
// goes first and the offset second; Sub and Mul return z = 0, and callers that need the height
// must restore it.
TFPoint Plus(const TFPoint& a, const TFPoint& b) { return {a.x + b.x, a.y + b.y, a.z}; }
TFPoint Sub(const TFPoint& a, const TFPoint& b) { return {a.x - b.x, a.y - b.y, 0}; }
TFPoint Mul(const TFPoint& a, double s) { return {a.x * s, a.y * s, 0}; }
double Dot(const TFPoint& a, const TFPoint& b) { return a.x * b.x + a.y * b.y; }
double Len(const TFPoint& a) { return std::hypot(a.x, a.y); }
// A vector too short to have a direction yields the caller's fallback, which keeps a division by
// zero out of the geometry.
TFPoint Unit(const TFPoint& a, const TFPoint& fallback) {
  const double l = Len(a);
  return l > kEps ? TFPoint{a.x / l, a.y / l, 0} : fallback;
}
// Quarter turn counterclockwise: (1, 0) becomes (0, 1).
TFPoint Perp(const TFPoint& a) { return {-a.y, a.x, 0}; }
double AngleDeg(const TFPoint& v) { return std::atan2(v.y, v.x) * 180.0 / kPi; }
TFPoint Polar(const TFPoint& c, double r, double degrees) {
  const double a = degrees * kPi / 180.0;
  return {c.x + r * std::cos(a), c.y + r * std::sin(a), c.z};
}
// Angle in (-90, 90] so that text along a line reads from left to right.
double Readable(double degrees) {
  // Folds into (-180, 180] first, then turns upside-down angles by half a turn: 135 becomes -45,
  // and 270 becomes -90 and then 90. The 1e-9 margins keep a vertical line at 90 when its computed
  // angle is off by rounding.
  double a = std::fmod(degrees, 360.0);
  if (a <= -180) a += 360;
  if (a > 180) a -= 360;
  if (a > 90 + 1e-9) a -= 180;
  if (a <= -90 + 1e-9) a += 180;
  return a;
}
// Brings an angle to the range from 0 to 360, so -90 gives 270. Applied to a difference of two
// angles it gives the counterclockwise turn from one to the other.
double Norm360(double degrees) {
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360;
  return a;
}

// The match is on a substring, so the marker counts wherever it stands in the name.
bool ContainsSgDim(const std::string& name) { return name.find("sgDim") != std::string::npos; }

// Builds the pieces of a generated dimension block.
class DimBuilder {
 public:
  // Keeps references to the block and the style variables, so both must outlive the builder. The
  // scale must already be finite and positive, because the fallback sizes are multiplied by it
  // too.
  DimBuilder(TsgDXFConverter* converter, TsgDXFBlock& block, const TsgDXFDimensionStyle& vars,
             double scale)
      : converter_(converter), block_(block), v_(vars) {
    asz_ = SizeOr(vars.DimAsz(), scale, 0.18);
    txt_ = SizeOr(vars.DimTxt(), scale, 0.18);
    gap_ = SizeOr(vars.DimGap(), scale, 0.0625);
    exe_ = SizeOr(vars.DimExe(), scale, 0.18);
    exo_ = SizeOr(vars.DimExo(), scale, 0.0625);
    // Unlike the other sizes this one keeps its sign, and an unusable value becomes 0, which means
    // no centre mark.
    cen_ = vars.DimCen() * scale;
    if (!std::isfinite(cen_)) cen_ = 0;
  }

  double Asz() const { return asz_; }
  double Txt() const { return txt_; }
  double Gap() const { return gap_; }
  double Exe() const { return exe_; }
  double Exo() const { return exo_; }
  double Cen() const { return cen_; }

  void DimLine(const TFPoint& a, const TFPoint& b) { Line(a, b, v_.DimClrD(), v_.DimLwD()); }
  void ExtLine(const TFPoint& a, const TFPoint& b) { Line(a, b, v_.DimClrE(), v_.DimLwE()); }
  // Dimension line from a to b with a gap [t0, t1] (distances from a) kept
  // free for the text; halves can be suppressed.
  void BrokenDimLine(const TFPoint& a, const TFPoint& b, double t0, double t1, bool first,
                     bool second) {
    // Each half ends at the midpoint, so suppressing one side leaves the other half with its share
    // of the gap. With length 10 and a gap from 1 to 3, the first half gives 0 to 1 and 3 to 5,
    // the second 5 to 10. A gap wider than the line leaves nothing to draw.
    const double len = Len(Sub(b, a));
    const TFPoint u = Unit(Sub(b, a), {1, 0, 0});
    const double mid = len / 2;
    auto piece = [&](double s0, double s1) {
      if (s1 - s0 > kEps) DimLine(Plus(a, Mul(u, s0)), Plus(a, Mul(u, s1)));
    };
    // No gap, or a gap wholly off the line. With both halves wanted this gives one line instead of
    // two that meet in the middle.
    if (t1 <= t0 || t1 <= 0 || t0 >= len) {
      if (first && second) {
        piece(0, len);
        return;
      }
      if (first) piece(0, mid);
      if (second) piece(mid, len);
      return;
    }
    if (first) piece(0, std::min(t0, mid));
    if (second) piece(std::max(t1, mid), len);
    // The gap lies entirely within one half, so the stretch between the gap and the midpoint still
    // has to be drawn.
    if (first && t1 < mid) piece(t1, mid);
    if (second && t0 > mid) piece(mid, t0);
  }
  void Arc(const TFPoint& c, double r, double a0, double a1) {
    auto arc = std::make_unique<TsgDXFArc>();
    arc->SetPoint(c);
    arc->SetRadius(r);
    arc->SetStartAngle(a0);
    arc->SetEndAngle(a1);
    arc->SetColor(v_.DimClrD());
    arc->SetLineWeight(v_.DimLwD());
    Add(std::move(arc));
  }
  // The rotation is the direction in which the arrow points, in degrees. A suppressed arrow is
  // still inserted but made invisible, and a kind for which no block is returned adds nothing.
  void Arrow(int kind, const TFPoint& tip, double rotation, bool visible) {
    TsgDXFBlock* arrow = ArrowBlockOfKind(converter_, kind == kArrowUser ? 0 : kind);
    if (!arrow) return;
    auto insert = std::make_unique<TsgDXFInsert>();
    insert->SetBlock(arrow);
    insert->SetPoint(tip);
    insert->SetRotation(rotation);
    insert->SetScale({asz_, asz_, asz_});
    insert->SetColor(v_.DimClrD());
    insert->SetLineWeight(v_.DimLwD());
    insert->SetVisible(visible);
    Add(std::move(insert));
  }
  // Marks a definition point. It goes on the DEFPOINTS layer, whose plot flag is switched off here
  // each time; without a converter or that layer the point keeps the layer it has.
  void Point(const TFPoint& p) {
    auto point = std::make_unique<TsgDXFPoint>();
    point->SetPoint(p);
    point->SetColor(TsgColorCAD::FromIndex(clByBlock));
    if (converter_) {
      if (TsgDXFLayer* defpoints = converter_->LayerByName("DEFPOINTS")) {
        defpoints->SetPlotFlag(false);
        point->SetLayer(defpoints);
      }
    }
    Add(std::move(point));
  }
  void CentreMark(const TFPoint& c) {
    if (cen_ == 0) return;
    // Only the size counts here: 0.09 and -0.09 give the same cross, reaching 0.09 from the centre
    // on each side.
    const double s = std::fabs(cen_);
    Line({c.x - s, c.y, c.z}, {c.x + s, c.y, c.z}, v_.DimClrD(), v_.DimLwD());
    Line({c.x, c.y - s, c.z}, {c.x, c.y + s, c.z}, v_.DimClrD(), v_.DimLwD());
  }
  // Centred text; answers its half extent along direction u (for line gaps).
  double Text(const std::string& value, const TFPoint& centre, double rotation, const TFPoint& u) {
    // Hidden text adds no entity and answers 0, which the linear case reads as no gap to cut.
    if (value.empty()) return 0;
    auto text = std::make_unique<TsgDXFText>();
    text->SetText(value);
    if (TsgDXFStyle* style = v_.DimTxSty()) text->SetStyle(style);
    text->SetHeight(txt_);
    text->SetHAlign(thaCenter);
    text->SetVAlign(tvaMiddle);
    text->SetPoint(centre);
    text->SetPoint2(centre);
    text->SetRotation(rotation);
    text->SetColor(v_.DimClrT());
    TsgDXFText* raw = text.get();
    Add(std::move(text));
    double w = raw->MeasuredWidth() * raw->WidthFactor();
    // Fallback when no usable width was measured: 0.7 of the text height per byte, so "10,00" at
    // height 0.18 counts as 0.63 wide.
    if (!(w > 0) || !std::isfinite(w)) w = 0.7 * txt_ * static_cast<double>(value.size());
    // Projects the text box onto u and adds the gap. Text 1 wide and 0.18 high with a gap of
    // 0.0625 needs 0.5625 to each side when it runs along the line, and 0.1525 when it stands
    // across it.
    const double rel = (rotation - AngleDeg(u)) * kPi / 180.0;
    return std::fabs(std::cos(rel)) * w / 2 + std::fabs(std::sin(rel)) * txt_ / 2 + gap_;
  }

 private:
  void Line(const TFPoint& a, const TFPoint& b, const TsgColorCAD& color, double weight) {
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint(a);
    line->SetPoint1(b);
    line->SetColor(color);
    line->SetLineWeight(weight);
    Add(std::move(line));
  }
  // Hands the piece to the block, then loads it through the converter, or prepares it alone when
  // there is none. A negative answer from the block means the piece was not taken, and loading is
  // skipped.
  void Add(TsgEntityPtr piece) {
    TsgDXFEntity* raw = piece.get();
    if (block_.Add(piece) < 0) return;
    if (converter_)
      converter_->LoadEntity(raw);
    else
      raw->Prepare(nullptr);
  }

  TsgDXFConverter* converter_;
  TsgDXFBlock& block_;
  const TsgDXFDimensionStyle& v_;
  double asz_, txt_, gap_, exe_, exo_, cen_;
};

// The text shown: the override ("<>" stands for the measurement, a single
// blank hides the text) or the measurement.
std::string DimText(const std::string& override, const std::string& measured) {
  // Only the first "<>" is replaced: "2x <>" with "5,00" gives "2x 5,00". The measured text
  // arrives with its prefix or suffix, so "<> TYP" on a radius can give "R12,50 TYP".
  if (override.empty()) return measured;
  if (override == " ") return {};
  std::string out = override;
  const std::size_t at = out.find("<>");
  if (at != std::string::npos) out.replace(at, 2, measured);
  return out;
}

}  // namespace

std::string FormatDimensionValue(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 8);
  if (!std::isfinite(value)) return "0";
  // Seven significant digits first, then the fixed decimals.
  char buf[64];
  // Rounding to seven digits removes noise from coordinate arithmetic: 1234.56789 becomes 1234.568
  // and prints as "1234,57" with two decimals. Large values lose digits too: 123456789 prints as
  // 123456800 before its decimals.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  double rounded = value;
  std::from_chars(buf, r.ptr, rounded);
  // Fixed notation stays below 1e15, so sign, digits, separator and at most 8 decimals fit the
  // buffer; larger values switch to scientific form.
  if (std::fabs(rounded) >= 1e15) {
    r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::scientific, 6);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
  }
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == '.') c = ',';
  // A small negative value can round to zero: -0.001 with two decimals gives "-0,00", which loses
  // its sign here.
  if (s.starts_with('-') && s.find_first_not_of("-0,") == std::string::npos) s.erase(0, 1);
  return s;
}

// ---------------------------------------------------------------------------

TsgDXFDimension::TsgDXFDimension() = default;
TsgDXFDimension::~TsgDXFDimension() = default;

// Null while the style is still an unresolved link, or when the stored entity is not a dimension
// style.
TsgDXFDimensionStyle* TsgDXFDimension::DimStyle() const {
  return dynamic_cast<TsgDXFDimensionStyle*>(dimStyle_.Get());
}

void TsgDXFDimension::SetDimStyle(TsgDXFDimensionStyle* style) { StyleUse().SetStyle(style); }

void TsgDXFDimension::SetDimStyleLink(TsgLinkObject link) { StyleUse().SetLink(std::move(link)); }

TsgDXFDimensionProperties& TsgDXFDimension::Properties() {
  return StyleUse().Properties(Converter());
}

// The overrides, once present, stand in for the whole style, so variables are to be read through
// here and not through DimStyle. The result is null when there is neither.
const TsgDXFDimensionStyle* TsgDXFDimension::Vars() const {
  if (properties_) return properties_.get();
  return DimStyle();
}

// With DimSah set the two ends have kinds of their own, slots 2 and 3; otherwise slot 1 serves
// both. SecondArrowKind follows the same rule.
int TsgDXFDimension::FirstArrowKind() const {
  const TsgDXFDimensionStyle* v = Vars();
  if (!v) return 0;
  return v->DimSah() ? v->ArrowKind(2) : v->ArrowKind(1);
}

int TsgDXFDimension::SecondArrowKind() const {
  const TsgDXFDimensionStyle* v = Vars();
  if (!v) return 0;
  return v->DimSah() ? v->ArrowKind(3) : v->ArrowKind(1);
}

// Ignores generated blocks, so a dimension does not take over a block that a rebuild would clear.
// GenerateBlock calls SetBlock directly for this reason.
void TsgDXFDimension::SetDimBlock(TsgDXFEntity* blockOrRecord) {
  if (!blockOrRecord || ContainsSgDim(blockOrRecord->Name())) return;
  SetBlock(blockOrRecord);
}

// Only a link by name can be tested here; links of other kinds are passed on as they are.
void TsgDXFDimension::SetDimBlockLink(TsgLinkObject link) {
  if (link.Kind == TsgLinkObject::lkName && ContainsSgDim(link.Name)) return;
  SetBlockLink(std::move(link));
}

bool TsgDXFDimension::HasGeneratedBlock() const {
  return Block() && ContainsSgDim(Block()->Name());
}

bool TsgDXFDimension::WriteOverrides(TsgCADExtendedData& list) const {
  return properties_ && properties_->WriteOverrideData(list);
}

// A link that finds nothing, or finds an entity of another type, is cleared. The dimension then
// has neither style nor link, which lets Prepare fall back to the STANDARD style.
void TsgDXFDimension::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFInsert::ResolveReferences(converter);
  if (!converter) return;
  if (dimStyle_.HasLink()) {
    TsgDXFEntity* found = dimStyle_.Link()->Resolve(converter->SectionByKind(skDimStyles));
    auto* style = dynamic_cast<TsgDXFDimensionStyle*>(found);
    if (style)
      dimStyle_.Set(style);
    else
      dimStyle_.Clear();
  }
  if (properties_) properties_->ResolveReferences(converter);
}

void TsgDXFDimension::SetConverter(TsgDXFConverter* converter) {
  TsgDXFInsert::SetConverter(converter);
  if (properties_) properties_->SetConverter(converter);
}

void TsgDXFDimension::ClearData() {
  TsgDXFInsert::ClearData();
  dimStyle_.Clear();
  properties_.reset();
}

void TsgDXFDimension::Assign(const TsgDXFEntity& source) {
  TsgDXFInsert::Assign(source);
  auto* s = dynamic_cast<const TsgDXFDimension*>(&source);
  // A source that is not a dimension contributes only what the base class copies.
  if (!s || s == this) return;
  arcDefPoint_ = s->arcDefPoint_;
  defPoint_ = s->defPoint_;
  dimFlags_ = s->dimFlags_;
  linDefPoint1_ = s->linDefPoint1_;
  linDefPoint2_ = s->linDefPoint2_;
  middlePoint_ = s->middlePoint_;
  radDefPoint_ = s->radDefPoint_;
  textOverride_ = s->textOverride_;
  textRotation_ = s->textRotation_;
  visible_ = s->visible_;
  arcLength_ = s->arcLength_;
  // An unresolved link is copied as a link, so the copy can still resolve it later; otherwise the
  // style itself is shared.
  if (s->dimStyle_.HasLink())
    SetDimStyleLink(*s->dimStyle_.Link());
  else
    SetDimStyle(s->DimStyle());
  if (s->properties_) {
    TsgDXFDimensionProperties& p = Properties();
    p.Assign(*s->properties_);
    // Set after Assign, so the flags end up equal to those of the source whatever Assign itself
    // has marked as overridden.
    p.SetOverrideFlags(s->properties_->OverrideFlags());
  }
}

// The order matters: the style must be known before the overrides can adopt it as parent, both
// must be in place before GenerateBlock reads Vars, and the base class comes last so that it
// prepares the insert with its final block.
void TsgDXFDimension::Prepare(TsgDXFConverter* converter) {
  if (!DimStyle() && !dimStyle_.HasLink() && converter) {
    // Overrides set before any style stay: the default style only becomes
    // the parent of what is not overridden.
    if (TsgDXFDimensionStyle* standard = converter->DimStyleByName("STANDARD"))
      dimStyle_.Set(standard);
  }
  if (properties_ && !properties_->ParentStyle() && !properties_->ParentItem().HasLink() &&
      DimStyle()) {
    // Overrides read before the style was known keep their values.
    properties_->AdoptParent(DimStyle());
  }
  if (converter && converter->LoadState() != TsgLoadState::Loading) {
    // A block that came with the drawing is kept as it is; a generated one is rebuilt, so changed
    // points or variables show up after the next Prepare.
    if (!Block() || HasGeneratedBlock()) GenerateBlock(converter);
  }
  TsgDXFInsert::Prepare(converter);
}

// Builds the block from the definition points; false means refused or nothing drawn. The checks on
// flags, points and variables all come before the old block is cleared, so a refused dimension
// keeps what it had.
bool TsgDXFDimension::GenerateBlock(TsgDXFConverter* converter) {
  const int type = DimType();
  // Bit 0x20 is dropped, and 0x40 too except for ordinate dimensions, so that these do not count
  // against the dimension. If a bit outside the known set remains, no block is generated.
  const std::uint32_t flags = dimFlags_ & ~0x20u & ~(type == dtOrdinate ? 0u : 0x40u);
  const bool userText = (flags & kDimUserText) != 0;
  if ((flags & ~(kDimUserText | kDimOrdinateX | 7u)) != 0) return false;
  if ((type == dtLinear || type == dtAligned) && middlePoint_.x == defPoint_.x &&
      middlePoint_.y == defPoint_.y)
    return false;
  const TsgDXFDimensionStyle* vars = Vars();
  if (!vars || !converter) return false;
  // All six points are tested whatever the type, so one infinite or NaN coordinate refuses the
  // dimension even if its type does not use that point.
  for (const TFPoint* p :
       {&defPoint_, &linDefPoint1_, &linDefPoint2_, &middlePoint_, &radDefPoint_, &arcDefPoint_})
    if (!Finite(*p)) return false;

  // The block: the generated one again, a missing block of the file's name,
  // or a new "*sgDim" block.
  TsgDXFBlock* block = HasGeneratedBlock() ? Block() : nullptr;
  TsgDXFEntity* blocks = converter->SectionByKind(skBlocks);
  if (!blocks) return false;
  if (block) {
    // The block object is reused, which keeps its name and the reference to it; only its contents
    // are replaced.
    block->ClearChildren(true);
    block->SetLoaded(false);
  } else {
    std::string name;
    if (const TsgLinkObject* link = BlockLink(); link && link->Kind == TsgLinkObject::lkName &&
                                                 !link->Name.empty() &&
                                                 !blocks->FindByName(link->Name))
      name = link->Name;
    if (name.empty()) {
      // Numbering starts past the blocks that exist, so that thousands of
      // dimensions do not probe the same taken names again and again.
      for (int n = std::max(1, blocks->Count());; ++n) {
        name = "*sgDim" + std::to_string(n);
        if (!blocks->FindByName(name)) break;
      }
    }
    block = AddNamedBlock(converter, name);
    if (!block) return false;
    // SetDimBlock would refuse a name containing "sgDim", so the base setter is used.
    SetBlock(block);
  }
  block->SetFlags(kBlockAnonymous);
  block->SetBasePoint({0, 0, 0});
  block->SetColor(TsgColorCAD::FromIndex(clByLayer));

  double scale = vars->DimScale();
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  DimBuilder b(converter, *block, *vars, scale);
  const int dec = vars->DimDec();
  // Affects only the number shown, not the geometry: a length of 2 with a factor of 25.4 reads
  // "50,80" at two decimals. Angles are not multiplied by it.
  double lfac = vars->DimLFac();
  if (!std::isfinite(lfac)) lfac = 1.0;
  const int align = vars->TextAlignMode();
  // A rotation set on the dimension wins over the style's alignment. One within 1e-6 of zero
  // counts as not set.
  const bool ownRotation = std::fabs(textRotation_) > 1e-6 && std::isfinite(textRotation_);
  const int kind1 = FirstArrowKind(), kind2 = SecondArrowKind();
  const bool sd1 = vars->DimSD1(), sd2 = vars->DimSD2();
  const int tad = vars->DimTad();

  switch (type) {
    case dtLinear:
    case dtAligned: {
      const TFPoint p1 = linDefPoint1_, p2 = linDefPoint2_, d = defPoint_;
      // The extension line of the second point meets the dimension line at a
      // right angle in DefPoint: that fixes the direction of both.
      const TFPoint along = Unit(Sub(p2, p1), {1, 0, 0});
      // For p1 (0, 0), p2 (10, 5) and d (10, 8), n is (0, 1) and the line runs along x, so the
      // value is 10 and not the distance between the points. If d coincides with p2, n falls back
      // to the normal of p1-p2.
      TFPoint n = Unit(Sub(d, p2), Perp(along));
      TFPoint u = Perp(n);
      if (type == dtAligned) {
        // Aligned: the line is parallel to the measured points.
        u = along;
        n = Perp(u);
        if (Dot(n, Sub(d, p2)) < 0) n = Mul(n, -1);
      }
      // From here on u runs from the first point towards the second, which the gap distances and
      // the arrow angles rely on.
      if (Dot(u, Sub(p2, p1)) < 0) u = Mul(u, -1);
      // The feet: each point moved along n until it is level with d. In the example above they are
      // (0, 8) and (10, 8).
      const TFPoint f1 = Plus(p1, Mul(n, Dot(Sub(d, p1), n)));
      const TFPoint f2 = Plus(p2, Mul(n, Dot(Sub(d, p2), n)));
      const double len = Len(Sub(f2, f1));
      const double measured = std::fabs(Dot(Sub(p2, p1), u)) * lfac;
      const std::string text = DimText(textOverride_, FormatDimensionValue(measured, dec));

      b.Point(p2);
      b.Point(p1);
      // Extension lines from DimExo off the points to DimExe beyond the line.
      auto ext = [&](const TFPoint& p, const TFPoint& f) {
        const TFPoint e = Unit(Sub(f, p), n);
        const double l = Len(Sub(f, p));
        // The point already lies on the dimension line, so there is no extension line to draw.
        if (l <= kEps) return;
        b.ExtLine(Plus(p, Mul(e, std::min(b.Exo(), l))), Plus(f, Mul(e, b.Exe())));
      };
      if (!vars->DimSE1()) ext(p1, f1);
      if (!vars->DimSE2()) ext(p2, f2);

      // Text: centred on the line, above it for DimTad, or where the user put it.
      const double lineAngle = AngleDeg(u);
      double rot = ownRotation ? textRotation_ : (align == 0 ? 0.0 : Readable(lineAngle));
      TFPoint centre = Mul(Plus(f1, f2), 0.5);
      centre.z = f1.z;
      if (userText) {
        centre = middlePoint_;
      } else if (tad != 0) {
        // Up is taken from the text's own rotation, not from the line. The centre moves by the gap
        // plus half the text height, 0.1525 for a gap of 0.0625 and a height of 0.18.
        TFPoint up = Perp(Unit(Polar({0, 0, 0}, 1, rot), {1, 0, 0}));
        centre = Plus(centre, Mul(up, b.Gap() + b.Txt() / 2));
      }
      const double half = b.Text(text, centre, rot, u);

      // Arrows point outwards at the feet; when the line is too short for
      // them they sit outside, pointing in, on short lines of their own.
      const bool outside = len < 2 * b.Asz() + kEps;
      // Direction from the second foot to the first, so the first arrow points away from the line
      // and the second the opposite way. Feet that coincide have no such direction, and u reversed
      // takes its place.
      const double a = AngleDeg(Sub(f1, f2)) + (len <= kEps ? AngleDeg(u) + 180 : 0);
      const double a1 = outside ? a + 180 : a;
      b.Arrow(kind1, f1, a1, !sd1);
      b.Arrow(kind2, f2, a1 + 180, !sd2);
      double t0 = 0, t1 = 0;
      // Only text centred on the line by this code breaks it. For raised, hidden or user-placed
      // text t0 and t1 stay equal, which means no gap. A centre at 5 with half 0.5625 gives 4.4375
      // to 5.5625.
      if (!userText && tad == 0 && half > 0) {
        const double c = Dot(Sub(centre, f1), u);
        t0 = c - half;
        t1 = c + half;
      }
      b.BrokenDimLine(f1, f2, t0, t1, !sd1, !sd2);
      if (outside) {
        const TFPoint o1 = Unit(Sub(f1, f2), Mul(u, -1));
        if (!sd1) b.DimLine(f1, Plus(f1, Mul(o1, 2 * b.Asz())));
        if (!sd2) b.DimLine(f2, Sub(f2, Mul(o1, 2 * b.Asz())));
      }
      break;
    }
    case dtRadius:
    case dtDiameter: {
      const TFPoint p = defPoint_, q = radDefPoint_;
      const bool diameter = type == dtDiameter;
      // For a radius defPoint_ is the centre and radDefPoint_ lies on the curve; for a diameter
      // they are the two ends and the centre is halfway.
      const TFPoint centre = diameter ? Mul(Plus(p, q), 0.5) : p;
      const double r = Len(Sub(q, centre));
      // Leaving the switch here, as on the other degenerate cases, leaves the block empty and
      // makes the method answer false.
      if (r <= kEps) break;
      const double measured = (diameter ? 2 * r : r) * lfac;
      const std::string value = FormatDimensionValue(measured, dec);
      const std::string text =
          DimText(textOverride_, (diameter ? std::string("%%c") : std::string("R")) + value);
      TFPoint tpos = middlePoint_;
      // A middle point on the centre or at the drawing origin is taken as not set, and the text
      // goes halfway between centre and curve.
      if (!userText &&
          (Len(Sub(middlePoint_, centre)) <= kEps || (middlePoint_.x == 0 && middlePoint_.y == 0)))
        tpos = Mul(Plus(centre, q), 0.5);
      tpos.z = q.z;
      const TFPoint dir = Unit(Sub(q, centre), {1, 0, 0});
      const double rot = ownRotation ? textRotation_ : (align == 0 ? 0.0 : Readable(AngleDeg(dir)));
      const double half = b.Text(text, tpos, rot, dir);
      if (!diameter) b.CentreMark(centre);
      // Distance of the text from the centre, measured along the radius. With r = 5, tdist = 8 and
      // half = 0.6 the line runs from 5 to 7.4, and the max keeps its end from falling inside the
      // curve.
      const double tdist = Dot(Sub(tpos, centre), dir);
      if (tdist > r) {
        // Text outside: the line runs from the curve out to the text.
        b.DimLine(q, Plus(centre, Mul(dir, std::max(r, tdist - half))));
        b.Arrow(kind1, q, AngleDeg(Mul(dir, -1)), !sd1);
        if (diameter) b.DimLine(p, q);
      } else {
        const TFPoint from = diameter ? p : centre;
        b.DimLine(from, q);
        b.Arrow(kind1, q, AngleDeg(dir), !sd1);
      }
      if (diameter) b.Arrow(kind2, p, AngleDeg(Sub(p, centre)), !sd2);
      b.Point(q);
      break;
    }
    case dtAngular:
    case dtAngular3Point: {
      TFPoint centre, e1, e2, arcPoint;
      if (type == dtAngular3Point) {
        centre = radDefPoint_;
        e1 = linDefPoint1_;
        e2 = linDefPoint2_;
        arcPoint = defPoint_;
      } else {
        // Two lines: 13-14 and 15-10; the arc passes through point 16.
        TFPoint x;
        if (!LinesIntersection(linDefPoint1_, linDefPoint2_, radDefPoint_, defPoint_, x)) break;
        centre = {x.x, x.y, defPoint_.z};
        // The end farther from the vertex gives the direction of the leg, since the nearer one may
        // coincide with the vertex.
        e1 = Len(Sub(linDefPoint2_, centre)) >= Len(Sub(linDefPoint1_, centre)) ? linDefPoint2_
                                                                                : linDefPoint1_;
        e2 = Len(Sub(defPoint_, centre)) >= Len(Sub(radDefPoint_, centre)) ? defPoint_
                                                                           : radDefPoint_;
        arcPoint = arcDefPoint_;
      }
      const double r = Len(Sub(arcPoint, centre));
      if (r <= kEps || Len(Sub(e1, centre)) <= kEps || Len(Sub(e2, centre)) <= kEps) break;
      double s = Norm360(AngleDeg(Sub(e1, centre)));
      double e = Norm360(AngleDeg(Sub(e2, centre)));
      const double m = Norm360(AngleDeg(Sub(arcPoint, centre)));
      // Tests counterclockwise from one angle to the other, across zero as well: from 350 to 20
      // the span is 30, and 10 lies 20 into it.
      auto within = [](double from, double to, double x) {
        return Norm360(x - from) <= Norm360(to - from) + 1e-9;
      };
      if (type == dtAngular) {
        // Either line may be meant in either direction: take the rays whose
        // sector holds the arc point and is less than a half turn.
        bool found = false;
        // The two bits of i reverse the two lines, and swap tries both orders. With lines at 0 and
        // 60 and the arc point at 120, the search settles on 60 to 180, a sweep of 120.
        for (int i = 0; i < 4 && !found; ++i) {
          const double ss = Norm360(s + (i & 1 ? 180 : 0));
          const double ee = Norm360(e + (i & 2 ? 180 : 0));
          for (int swap = 0; swap < 2 && !found; ++swap) {
            const double from = swap ? ee : ss, to = swap ? ss : ee;
            if (Norm360(to - from) <= 180 + 1e-9 && within(from, to, m)) {
              s = from;
              e = to;
              found = true;
            }
          }
        }
      } else if (!within(s, e, m)) {
        std::swap(s, e);
      }
      const double sweep = Norm360(e - s);
      std::string text;
      if (arcLength_) {
        // The length of the measured arc (the one through its ends).
        const double length = sweep * std::numbers::pi / 180.0 * Len(Sub(e1, centre)) * lfac;
        text = DimText(textOverride_, "\\U+2312" + FormatDimensionValue(length, dec));
      } else {
        // Angles show at most two decimals, even when the style asks for more; "%%d" is the text
        // code for the degree sign.
        text = DimText(textOverride_, FormatDimensionValue(sweep, std::min(dec, 2)) + "%%d");
      }
      b.Arc(centre, r, s, e);
      // Extension lines where the arc ends beyond the measured legs.
      auto ext = [&](const TFPoint& leg, double angle) {
        const TFPoint end = Polar(centre, r, angle);
        const double l = Len(Sub(leg, centre));
        if (r > l + kEps) {
          const TFPoint dir = Unit(Sub(end, centre), {1, 0, 0});
          b.ExtLine(Plus(leg, Mul(dir, b.Exo())), Plus(end, Mul(dir, b.Exe())));
        }
      };
      if (!vars->DimSE1()) ext(e1, s);
      if (!vars->DimSE2()) ext(e2, e);
      // Both arrows lie on the tangent and point away from the arc: at s = 0 the first one points
      // to -90, against the counterclockwise sweep.
      b.Arrow(kind1, Polar(centre, r, s), s - 90, !sd1);
      b.Arrow(kind2, Polar(centre, r, e), e + 90, !sd2);
      const double mid = s + sweep / 2;
      // Without a user position the text sits outside the arc at its middle, so the arc needs no
      // gap and the extent that Text answers is not used.
      TFPoint tpos = userText ? middlePoint_ : Polar(centre, r + b.Gap() + b.Txt() / 2, mid);
      const double rot = ownRotation ? textRotation_ : (align == 0 ? 0.0 : Readable(mid - 90));
      b.Text(text, tpos, rot, Unit(Polar({0, 0, 0}, 1, mid + 90), {1, 0, 0}));
      break;
    }
    case dtOrdinate: {
      const TFPoint feature = linDefPoint1_, end = linDefPoint2_, origin = defPoint_;
      const bool xType = (dimFlags_ & kDimOrdinateX) != 0;
      // An x ordinate measures along x while its leader runs along y, and the other way round:
      // feature (12, 3) with origin (2, 0) reads 10.
      const double measured = std::fabs(xType ? feature.x - origin.x : feature.y - origin.y) * lfac;
      const std::string text = DimText(textOverride_, FormatDimensionValue(measured, dec));
      const TFPoint dir = xType ? TFPoint{0, end.y >= feature.y ? 1.0 : -1.0, 0}
                                : TFPoint{end.x >= feature.x ? 1.0 : -1.0, 0, 0};
      const TFPoint start = Plus(feature, Mul(dir, b.Exo()));
      // A leader with a jog halfway when the end is not straight ahead.
      const double along = Dot(Sub(end, feature), dir);
      // With feature (12, 3) and end (14, 8), along is 5: the leader goes straight to (12, 5.5),
      // slants to (14, 6.75) and ends straight at (14, 8).
      const TFPoint knee1 = Plus(feature, Mul(dir, along * 0.5));
      const TFPoint knee2 = Plus(end, Mul(dir, -along * 0.25));
      if (along > b.Exo()) {
        b.ExtLine(start, knee1);
        b.ExtLine(knee1, knee2);
        b.ExtLine(knee2, end);
      }
      // The style's alignment mode is not consulted here: the text runs along the leader unless
      // the dimension has its own rotation.
      const double rot = ownRotation ? textRotation_ : (xType ? 90.0 : 0.0);
      TFPoint tpos = userText ? middlePoint_ : middlePoint_;
      // A middle point on the origin is taken as not set, and the text goes one text height beyond
      // the leader's end.
      if (!userText && Len(Sub(middlePoint_, origin)) <= kEps) tpos = Plus(end, Mul(dir, b.Txt()));
      b.Text(text, tpos, rot, dir);
      b.Point(feature);
      break;
    }
    default:
      break;
  }

  converter->LoadEntity(block);
  // The pieces were built in the coordinates of the definition points, so the insert must add no
  // shift, turn or scale of its own.
  point_ = {0, 0, 0};
  rotation_ = 0.0f;
  scale_ = {1, 1, 1};
  return block->Count() > 0;
}

}  // namespace plotwright
