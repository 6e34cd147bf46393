/*
 * Builds a leader from its vertices: Prepare finds the tip and the arrow angle, makes the knots of
 * a spline path, lets the base spline build the path and then places the arrowhead insert at the
 * tip. Size, scale and arrow kind come from Vars(), which prefers the leader's own overrides to
 * the shared style. ResolveReferences turns a style link into a style; Prepare falls back on
 * STANDARD only when there is neither style nor link. The leader owns the arrow insert and passes
 * colour, visibility and converter on to it.
 */
#include "model/leaders.h"

#include <cmath>
#include <numbers>

#include "kernel/geometry.h"
#include "model/arrowheads.h"
#include "model/blocks.h"
#include "model/converter.h"

namespace plotwright {

TsgDXFLeader::TsgDXFLeader() : arrow_(std::make_unique<TsgDXFInsert>()) { arrow_->SetOwner(this); }

TsgDXFLeader::~TsgDXFLeader() = default;

TsgDXFDimensionStyle* TsgDXFLeader::DimStyle() const {
  return dynamic_cast<TsgDXFDimensionStyle*>(dimStyle_.Get());
}

void TsgDXFLeader::SetDimStyle(TsgDXFDimensionStyle* style) { StyleUse().SetStyle(style); }

void TsgDXFLeader::SetDimStyleLink(TsgLinkObject link) { StyleUse().SetLink(std::move(link)); }

TsgDXFDimensionProperties& TsgDXFLeader::Properties() { return StyleUse().Properties(Converter()); }

// Null means that there are neither overrides nor a style. The getters below then answer with kind
// 0, the default style's arrow size and scale 1.
const TsgDXFDimensionStyle* TsgDXFLeader::Vars() const {
  if (properties_) return properties_.get();
  return DimStyle();
}

int TsgDXFLeader::ArrowType() const {
  const TsgDXFDimensionStyle* v = Vars();
  return v ? v->ArrowKind(4) : 0;
}

double TsgDXFLeader::ArrowSize() const {
  const TsgDXFDimensionStyle* v = Vars();
  return v ? v->DimAsz() : DefaultDimStyle().DimAsz;
}

double TsgDXFLeader::DimScale() const {
  const TsgDXFDimensionStyle* v = Vars();
  return v ? v->DimScale() : 1.0;
}

// Extends the path at its end. Take a last vertex (10, 0), direction (1, 0), directionFlag 0,
// arrow size 2 and scale 1, not from DXF: d becomes (-1, 0) and the path ends in (8, 0), (10, 0).
// With hookFlag 1, text width 5 and gap 1 the end then moves to (16, 0). An empty path stays
// empty.
void TsgDXFLeader::AddHookLine(bool fromDxf, int directionFlag, double textWidth, double gap,
                               int hookFlag, const TFPoint& direction) {
  if (fromDxf && hookFlag <= 0) return;
  TFPointList& v = controlPoints_;
  if (v.Count() == 0) return;
  double scale = DimScale();
  if (!std::isfinite(scale) || scale == 0) scale = 1.0;
  const double s = std::fabs(ArrowSize()) * scale;
  TFPoint d = direction;
  if (directionFlag != 1) d = NegateFPoint(d);
  if (!fromDxf) {
    const TFPoint last = v[v.Count() - 1];
    v.Add(last);
    // The old end moves by one arrow length along d, and its copy becomes the new end.
    v[v.Count() - 2] = AddFPoint(last, ScaleFPoint(d, s));
  }
  if (hookFlag > 0) {
    const TFPoint last = v[v.Count() - 1];
    const bool level = v.Count() >= 2 && std::fabs(v[v.Count() - 2].y - last.y) <= 1e-9;
    // A last segment that is already horizontal is lengthened in place; otherwise a copy of the
    // end is added, so the old vertex stays as the corner of the hook.
    if (!level) v.Add(last);
    const double len = textWidth + gap;
    // A width or gap that is not finite leaves the end where it is.
    if (std::isfinite(len)) v[v.Count() - 1] = SubFPoint(last, ScaleFPoint(d, len));
  }
}

void TsgDXFLeader::SetColor(const TsgColorCAD& color) {
  TsgDXFSpline::SetColor(color);
  arrow_->SetColor(color);
}

void TsgDXFLeader::SetVisible(bool visible) {
  TsgDXFSpline::SetVisible(visible);
  arrow_->SetVisible(visible);
}

bool TsgDXFLeader::WriteOverrides(TsgCADExtendedData& list) const {
  if (!properties_) return false;
  // The leader writes its scale, arrow size and arrow block.
  TsgDXFDimensionProperties frame;
  // The temporary set is filled from the same getters Prepare draws with, and properties_ itself
  // is not changed. The arrow block is included only once the insert has one, for instance after
  // Prepare has chosen it.
  frame.SetDimScale(DimScale());
  frame.SetDimAsz(ArrowSize());
  if (TsgDXFBlock* block = arrow_->Block()) frame.SetArrowBlock(dvDimRBlk, block);
  return frame.WriteOverrideData(list);
}

void TsgDXFLeader::Prepare(TsgDXFConverter* converter) {
  if (!DimStyle() && !dimStyle_.HasLink() && converter) {
    // Overrides set before any style stay: the default style only becomes
    // the parent of what is not overridden.
    if (TsgDXFDimensionStyle* standard = converter->DimStyleByName("STANDARD"))
      dimStyle_.Set(standard);
  }
  // Overrides made before the style was known get it as their parent now; a parent or parent link
  // already present is kept.
  if (properties_ && !properties_->ParentStyle() && !properties_->ParentItem().HasLink() &&
      DimStyle())
    properties_->AdoptParent(DimStyle());
  const int n = controlPoints_.Count();
  // One vertex gives no direction, so the arrow is hidden. Tip, last vertex and angle keep their
  // earlier values here.
  if (n < 2) {
    TsgDXFSpline::Prepare(converter);
    arrow_->SetVisible(false);
    return;
  }
  tip_ = controlPoints_[0];
  last_ = controlPoints_[n - 1];

  // Vertices that coincide with the tip in plan are skipped, as they give no direction. If all
  // coincide, k stays 1 and the angle stays 0.
  int k = 1;
  for (int i = 1; i < n; ++i) {
    if (Distance2D(controlPoints_[i], tip_) > 1e-6) {
      k = i;
      break;
    }
  }
  const TFPoint vk = controlPoints_[k];
  const double dist = Distance2D(tip_, vk);
  arrowAngle_ = 0.0;
  if (dist > 1e-6) {
    // The angle points from the next vertex towards the tip. Tip (0, 0) and vertex (3, 4) give
    // acos(-3 / 5), about 126.87 degrees, made negative because the tip lies lower. The clamp
    // keeps a rounding error from pushing the quotient outside acos's domain.
    arrowAngle_ =
        std::acos(std::clamp((tip_.x - vk.x) / dist, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    if (tip_.y - vk.y < 0) arrowAngle_ = -arrowAngle_;
  }

  // Knots are running chord lengths, n + 4 of them as a cubic with n control points needs. Three
  // vertices with chords 3 and 4 give 0, 0, 3, 7, 7, 7, 7.
  if (pathType_ == 1) {
    knots_.Clear();
    knots_.Add(0.0f);
    knots_.Add(0.0f);
    double run = 0.0;
    for (int i = 1; i < n; ++i) {
      run += DistanceFPoint(controlPoints_[i - 1], controlPoints_[i]);
      knots_.Add(static_cast<float>(run));
    }
    for (int i = 0; i < 3; ++i) knots_.Add(static_cast<float>(run));
  }
  // The knots have to be ready before this call, and the arrow's box is merged into box_ only
  // after it.
  TsgDXFSpline::Prepare(converter);

  // Arrowhead.
  TsgDXFInsert& arrow = *arrow_;
  arrow.SetLayer(Layer());
  bool visible = false;
  double size = 0.0;
  if (arrowhead_ != 0) {
    size = std::fabs(ArrowSize() * DimScale());
    if (!std::isfinite(size)) size = 0.0;
    // The first segment must be at least twice the arrow's length: size 2.5 at scale 2 gives 5 and
    // needs a segment of 10.
    visible = size > 0 && dist / 2 >= size;
  }
  arrow.SetVisible(visible && Visible());
  if (visible) {
    // A block chosen earlier is kept. Otherwise the style's own arrow block comes first, then the
    // one for the arrow kind.
    if (!arrow.Block() && converter) {
      const TsgDXFDimensionStyle* vars = Vars();
      TsgDXFBlock* block = vars ? vars->OwnArrowBlock(dvDimRBlk) : nullptr;
      if (!block) block = ArrowBlockOfKind(converter, ArrowType());
      if (block && block->Count() == 0 && IsBadBox(block->GetBox())) {
        // An empty arrow block of the file draws the built-in arrow.
        block->SetLoaded(false);
        FillArrowBlock(converter, *block, ArrowKindOfName(block->Name(), ArrowType()));
        converter->LoadEntity(block);
      }
      arrow.SetBlock(block);
    }
    arrow.SetRotation(arrowAngle_);
    arrow.SetScale({size, size, size});
    arrow.SetColor(GetColor());
    arrow.SetPoint(tip_);
    if (converter)
      converter->LoadEntity(&arrow);
    else
      arrow.Prepare(nullptr);
    if (!IsBadBox(arrow.GetBox())) UnionBox(box_, arrow.GetBox());
  }
}

void TsgDXFLeader::FinishPoints(TsgDXFConverter* converter) {
  if (pathType_ != 1 || controlPoints_.Count() < 3) {
    TsgDXFSpline::FinishPoints(converter);
    return;
  }
  // The chord-length knots alone leave a cubic of three or four vertices
  // without a single inner span; the curve is fitted through the vertices.
  TFPointList vertices = std::move(controlPoints_);
  controlPoints_ = TFPointList();
  fitPoints_ = vertices;
  TsgDXFSpline::FinishPoints(converter);
  fitPoints_.Clear();
  controlPoints_ = std::move(vertices);
}

void TsgDXFLeader::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFSpline::ResolveReferences(converter);
  arrow_->ResolveReferences(converter);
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

void TsgDXFLeader::SetConverter(TsgDXFConverter* converter) {
  TsgDXFSpline::SetConverter(converter);
  arrow_->SetConverter(converter);
  if (properties_) properties_->SetConverter(converter);
}

void TsgDXFLeader::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  TsgDXFSpline::Iterate(converter, params);
  if (Visible() && arrow_->Visible() && arrow_->Block()) arrow_->Iterate(converter, params);
}

void TsgDXFLeader::ClearData() {
  TsgDXFSpline::ClearData();
  dimStyle_.Clear();
  properties_.reset();
  // Prepare keeps any block it finds, so the block must go for new data to choose its own arrow.
  arrow_->SetBlock(nullptr);
}

void TsgDXFLeader::Assign(const TsgDXFEntity& source) {
  TsgDXFSpline::Assign(source);
  auto* s = dynamic_cast<const TsgDXFLeader*>(&source);
  if (!s || s == this) return;
  arrowhead_ = s->arrowhead_;
  pathType_ = s->pathType_;
  tip_ = s->tip_;
  last_ = s->last_;
  arrowAngle_ = s->arrowAngle_;
  arrow_->Assign(*s->arrow_);
  // An unresolved link is copied as a link, to be resolved for this leader later.
  if (s->dimStyle_.HasLink())
    SetDimStyleLink(*s->dimStyle_.Link());
  else
    SetDimStyle(s->DimStyle());
  if (s->properties_) {
    TsgDXFDimensionProperties& p = Properties();
    p.Assign(*s->properties_);
    // Set after the values, so that the copy ends with the same override flags as the source.
    p.SetOverrideFlags(s->properties_->OverrideFlags());
  }
}

}  // namespace plotwright
