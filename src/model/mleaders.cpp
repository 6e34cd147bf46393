/*
 * Builds the drawing of a multileader from its plain values: leader segments, arrowheads, dog-legs
 * and a text or block as content, all put into a block that the entity owns and shows as an
 * insert. ResolveReferences turns handles into pointers and has to run before Prepare, which
 * empties the own block, fills it again and takes its box from the pieces. Where the entity leaves
 * an optional value unset, the style supplies it, and a fixed default applies without a style. The
 * pieces are computed in world coordinates, so the insert that shows them uses the identity
 * matrix. Points that are not finite are filtered out before they can reach the drawing.
 */
#include "model/mleaders.h"

#include <algorithm>
#include <cmath>

#include "kernel/geometry.h"
#include "model/arrowheads.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/texts.h"

namespace plotwright {

namespace {

// Points of a smooth curve through the given points (Catmull-Rom spans,
// ends continued by reflection), for spline leaders.
std::vector<TFPoint> SmoothPath(const std::vector<TFPoint>& p) {
  // One or two points have no bend to smooth, so they come back unchanged; the reflection below
  // also needs at least two points.
  if (p.size() < 3) return p;
  constexpr int kSteps = 16;
  std::vector<TFPoint> out;
  out.reserve((p.size() - 1) * kSteps + 1);
  // Neighbours for the first and last span. With p[0] = (0,0) and p[1] = (4,2), index -1 gives
  // (-4,-2); z is not reflected but taken from the end point.
  auto at = [&](std::ptrdiff_t i) -> TFPoint {
    const auto n = static_cast<std::ptrdiff_t>(p.size());
    if (i < 0) return TFPoint{2 * p[0].x - p[1].x, 2 * p[0].y - p[1].y, p[0].z};
    if (i >= n)
      return TFPoint{2 * p[n - 1].x - p[n - 2].x, 2 * p[n - 1].y - p[n - 2].y, p[n - 1].z};
    return p[static_cast<std::size_t>(i)];
  };
  for (std::size_t s = 0; s + 1 < p.size(); ++s) {
    const auto i = static_cast<std::ptrdiff_t>(s);
    const TFPoint p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    // k stops at 15, so t stays below 1 and a span leaves its end point to the next span, which
    // avoids doubled points. Three input points give 2 * 16 + 1 = 33 points.
    for (int k = 0; k < kSteps; ++k) {
      const double t = static_cast<double>(k) / kSteps, t2 = t * t, t3 = t2 * t;
      // At t = 0 this is exactly b, so the curve passes through each given point. For evenly
      // spaced values 0, 1, 2, 3 and t = 0.5 it gives 1.5, halfway between b and c.
      auto f = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                      (-a + 3 * b - 3 * c + d) * t3);
      };
      out.push_back(
          TFPoint{f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y), f(p0.z, p1.z, p2.z, p3.z)});
    }
  }
  // No span produces the final point, so it is added here without rounding.
  out.push_back(p.back());
  return out;
}

bool Finite(const TFPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

// The own block is not attached as the insert's block yet; Prepare does that once there is
// something to show.
TsgCADMLeader::TsgCADMLeader() : own_(std::make_unique<TsgDXFBlock>()) {
  own_->SetOwner(this);
  own_->SetName("*MLEADER");
}

// Members are destroyed before the base class part, so the insert must let go of the own block
// first or it would hold a dangling pointer.
TsgCADMLeader::~TsgCADMLeader() { SetBlock(nullptr); }

// Goes through the block record to its block. The result is nullptr for handle 0, without a
// converter or its block record section, and when the handle belongs to another kind of object.
TsgDXFBlock* TsgCADMLeader::BlockByHandle(TsgDXFConverter* converter, std::uint64_t handle) const {
  if (converter == nullptr || handle == 0) return nullptr;
  TsgDXFEntity* records = converter->SectionByKind(skBlockRecords);
  if (records == nullptr) return nullptr;
  auto* record = dynamic_cast<TsgDXFBlockRecord*>(records->FindByHandle(handle));
  return record ? record->Block() : nullptr;
}

// Fills only the pointers that are still empty, so a style or block set directly by a reader wins
// over the handle.
void TsgCADMLeader::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFEntity::ResolveReferences(converter);
  if (style_ == nullptr && StyleHandle != 0 && converter != nullptr) {
    // Styles live in the MLEADERSTYLES dictionary of the objects.
    TsgDXFEntity* objects = converter->SectionByKind(skObjects);
    if (TsgDXFEntity* styles = objects ? objects->FindByName("MLEADERSTYLES") : nullptr)
      style_ = dynamic_cast<TsgCADMLeaderStyle*>(styles->FindByHandle(StyleHandle));
  }
  if (BlockObject == nullptr) BlockObject = BlockByHandle(converter, BlockHandle);
  if (ArrowBlockObject == nullptr && ArrowBlock && *ArrowBlock != 0)
    ArrowBlockObject = BlockByHandle(converter, *ArrowBlock);
}

// Takes ownership of the piece. Owner and layer are set before Prepare so that the piece has them
// while it prepares; a layer it already has is kept.
void TsgCADMLeader::AddChild(TsgEntityPtr child, TsgDXFConverter* converter) {
  child->SetOwner(own_.get());
  if (!child->Layer()) child->SetLayer(Layer());
  child->Prepare(converter);
  own_->Add(child);
}

void TsgCADMLeader::AddLeaders(TsgDXFConverter* converter, const TsgColorCAD& color) {
  const TsgCADMLeaderStyle* st = style_;
  const std::uint8_t type = LeaderLineType.value_or(st ? st->LeaderLineType : kMLeaderStraight);
  if (type == kMLeaderInvisible) return;
  const bool landing = EnableLanding.value_or(st ? st->EnableLanding : true);
  const bool dogleg = EnableDogleg.value_or(st ? st->EnableDogleg : true);
  // The entity's arrow size already includes the scale, the style's does not: a style size of 4
  // with Scale 2.5 gives 10.
  const double arrowSize = ArrowSize.value_or(st ? st->ArrowSize * st->Scale : 4.0 * OverallScale);
  TsgDXFBlock* arrowBlock = ArrowBlockObject;
  // The style's arrow is tried only when the entity names no block by a nonzero handle. A nonzero
  // handle that found nothing therefore goes straight to the built-in kind below.
  if (arrowBlock == nullptr && !(ArrowBlock && *ArrowBlock != 0) && st && st->ArrowBlockHandle)
    arrowBlock = BlockByHandle(converter, st->ArrowBlockHandle);
  if (arrowBlock == nullptr) arrowBlock = ArrowBlockOfKind(converter, 0);

  auto addLine = [&](const TFPoint& a, const TFPoint& b, const TsgColorCAD& c) {
    auto l = std::make_unique<TsgDXFLine>();
    l->SetPoint(a);
    l->SetPoint1(b);
    l->SetColor(c);
    AddChild(std::move(l), converter);
  };
  for (const TsgMLeaderRoot& root : Roots) {
    for (const TsgMLeaderLine& line : root.Lines) {
      std::vector<TFPoint> path;
      for (const TFPoint& p : line.Points)
        if (Finite(p)) path.push_back(p);
      // The connection point closes the path, so a line with a single vertex still gives one
      // segment. Paths with fewer than two usable points are dropped, which also guarantees that
      // drawn[1] exists.
      if (root.HasConnection && Finite(root.Connection)) path.push_back(root.Connection);
      if (path.size() < 2) continue;
      const TsgColorCAD c = line.Color.value_or(color);
      const std::vector<TFPoint> drawn = type == kMLeaderSpline ? SmoothPath(path) : path;
      for (std::size_t i = 0; i + 1 < drawn.size(); ++i) addLine(drawn[i], drawn[i + 1], c);
      // The arrowhead at the tip, pointing away from the line.
      const TFPoint& tip = path[0];
      // Taken from the drawn points, not the given ones: on a spline the arrow follows the first
      // short step of the curve rather than the chord to the second vertex.
      const TFPoint& next = drawn[1];
      const double dx = tip.x - next.x, dy = tip.y - next.y;
      // Tip and next point at the same place give no direction, so no arrow is drawn. With the tip
      // at (0,0) and the next point at (3,0) the rotation is 180 degrees.
      if (arrowBlock != nullptr && arrowSize > 0 && std::isfinite(arrowSize) &&
          (dx != 0 || dy != 0)) {
        auto arrow = std::make_unique<TsgDXFInsert>();
        arrow->SetBlock(arrowBlock);
        arrow->SetPoint(tip);
        arrow->SetScale(TFPoint{arrowSize, arrowSize, arrowSize});
        arrow->SetRotation(Degrees(std::atan2(dy, dx)));
        arrow->SetColor(c);
        AddChild(std::move(arrow), converter);
      }
    }
    // The landing: the dog-leg from the connection point towards the content.
    const double length = root.DoglegLength > 0 ? root.DoglegLength
                                                : DoglegLength.value_or(st ? st->DoglegLength : 0);
    if (landing && dogleg && root.HasConnection && root.HasDoglegVector && length > 0 &&
        std::isfinite(length) && Finite(root.DoglegVector) && Finite(root.Connection)) {
      // The vector gives only the direction; it is divided by its length and stretched. (3,4,0)
      // with a length of 10 ends 6 across and 8 up from the connection point.
      const double n = VectorLength(root.DoglegVector);
      if (n > 1e-12) {
        const TFPoint end{root.Connection.x + root.DoglegVector.x / n * length,
                          root.Connection.y + root.DoglegVector.y / n * length,
                          root.Connection.z + root.DoglegVector.z / n * length};
        // The dog-leg belongs to the root, so it uses the multileader's colour and is drawn even
        // if none of the root's lines were usable.
        addLine(root.Connection, end, color);
      }
    }
  }
}

// Does not use AddChild for the text itself, because the frame needs the box and matrix of the
// prepared text.
void TsgCADMLeader::AddText(TsgDXFConverter* converter) {
  if (Text.empty() || !Finite(TextLocation)) return;
  const TsgCADMLeaderStyle* st = style_;
  auto text = std::make_unique<TsgDXFMText>();
  TsgDXFMText& m = *text;
  m.SetOwner(own_.get());
  if (TextStyle) m.SetStyle(TextStyle);
  m.SetTextValue(Text);
  m.SetPoint(TextLocation);
  const double height = TextHeight > 0 ? TextHeight : (st ? st->TextHeight * st->Scale : 2.5);
  m.SetHeight(height);
  m.SetRectWidth(TextWidth > 0 && std::isfinite(TextWidth) ? TextWidth : 0.0);
  m.SetAttachmentPoint(TextAttachment >= 1 && TextAttachment <= 9 ? TextAttachment : 1);
  // A usable direction wins over the rotation. As the direction defaults to the x axis,
  // TextRotation counts only when the direction is zero or not finite.
  if (Finite(TextDirection) && VectorLength(TextDirection) > 1e-12)
    m.SetXDirection(TextDirection);
  else if (std::isfinite(TextRotation))
    m.SetRotation(Degrees(TextRotation));
  m.SetLineSpacingFactor(
      LineSpacingFactor > 0 && std::isfinite(LineSpacingFactor) ? LineSpacingFactor : 1.0);
  m.SetLineSpacingStyle(LineSpacingStyle);
  m.SetColor(TextColor.value_or(st ? st->TextColor : TsgColorCAD::FromIndex(0)));
  m.SetLayer(Layer());
  // Has to come before the box and matrix are read below, since both depend on the laid out text.
  m.Prepare(converter);
  // The frame follows the text's own axes: the box of its runs in text
  // space, a landing gap around it, placed by the text's matrix.
  const TFRect box = m.InternalBlock() ? m.InternalBlock()->GetBox() : EmptyBox;
  const TFMatrix placed = m.Matrix();
  TsgEntityPtr owned = std::move(text);
  own_->Add(owned);
  if (FrameText.value_or(st ? st->FrameText : false) && !IsBadBox(box)) {
    const double gap = std::max(0.0, LandingGap.value_or(st ? st->LandingGap * st->Scale : 0.0));
    // The first corner is repeated at the end so that four segments close the frame. A box from
    // (0,0) to (10,4) with a gap of 2 gives a frame from (-2,-2) to (12,6), still in text space.
    const TFPoint c[5] = {{box.Left() - gap, box.Bottom() - gap, 0},
                          {box.Right() + gap, box.Bottom() - gap, 0},
                          {box.Right() + gap, box.Top() + gap, 0},
                          {box.Left() - gap, box.Top() + gap, 0},
                          {box.Left() - gap, box.Bottom() - gap, 0}};
    for (int k = 0; k < 4; ++k) {
      auto l = std::make_unique<TsgDXFLine>();
      l->SetPoint(TransformPoint(c[k], placed));
      l->SetPoint1(TransformPoint(c[k + 1], placed));
      l->SetColor(TextColor.value_or(TsgColorCAD::FromIndex(0)));
      AddChild(std::move(l), converter);
    }
  }
}

void TsgCADMLeader::AddBlock(TsgDXFConverter* converter) {
  const TsgCADMLeaderStyle* st = style_;
  TsgDXFBlock* block = BlockObject;
  if (block == nullptr && st) block = BlockByHandle(converter, st->BlockHandle);
  // An insert of the own block inside itself would recurse without end.
  if (block == nullptr || block == own_.get() || !Finite(BlockLocation)) return;
  auto insert = std::make_unique<TsgDXFInsert>();
  TsgDXFInsert& ins = *insert;
  ins.SetOwner(own_.get());
  ins.SetBlock(block);
  ins.SetPoint(BlockLocation);
  TFPoint scale = Finite(BlockScale) ? BlockScale : TFPoint{1, 1, 1};
  // A zero factor would flatten the block and, for y, divide by zero in the attribute width below.
  if (scale.x == 0) scale.x = 1;
  if (scale.y == 0) scale.y = 1;
  if (scale.z == 0) scale.z = 1;
  ins.SetScale(scale);
  ins.SetRotation(std::isfinite(BlockRotation) ? Degrees(BlockRotation) : 0.0);
  ins.SetColor(BlockColor.value_or(st ? st->BlockColor : TsgColorCAD::FromIndex(0)));
  ins.SetLayer(Layer());
  // The attributes are placed with this matrix, so it must be computed before the loop.
  ins.ComputeMatrix();
  // Attributes: each definition of the block named by handle shows the
  // multileader's text for it, placed as the insert places the definition.
  for (const TsgMLeaderAttribute& a : Attributes) {
    auto* def = dynamic_cast<TsgDXFAttdef*>(block->FindByHandle(a.AttdefHandle));
    if (def == nullptr) continue;
    auto attrib = std::make_unique<TsgDXFAttrib>();
    // Copies only the text part of the definition; flags, tag and value are set separately
    // afterwards.
    attrib->TsgDXFText::Assign(*def);
    attrib->SetAttribFlags(def->AttribFlags() & ~0x2u);
    attrib->SetTag(def->Tag());
    attrib->SetValue(a.Text);
    const TFMatrix& m = ins.Matrix();
    attrib->SetPoint(TransformPoint(def->Point(), m));
    if (def->IsSecondPointSet()) attrib->SetPoint2(TransformPoint(def->Point2(), m));
    // Height follows y and the width factor makes up the difference to x. Height 2.5 and factor 1
    // under a scale of (4,2) become height 5 and factor 2, so the width grows fourfold.
    attrib->SetHeight(def->Height() * std::fabs(scale.y));
    attrib->SetWidthFactor(def->WidthFactor() * std::fabs(scale.x / scale.y));
    attrib->SetRotation(def->Rotation() + ins.Rotation());
    attrib->SetLayer(Layer());
    attrib->Prepare(converter);
    TsgEntityPtr owned = std::move(attrib);
    ins.Add(owned);
  }
  // The insert is prepared after it has received its attributes.
  ins.Prepare(converter);
  TsgEntityPtr owned = std::move(insert);
  own_->Add(owned);
}

// Can be called repeatedly: the own block is detached and emptied first, so pieces do not pile up.
// The insert's own Prepare is not called; block, matrix and box are set here.
void TsgCADMLeader::Prepare(TsgDXFConverter* converter) {
  PrepareLineType(converter);
  box_ = EmptyBox;
  if (!Layer() && converter && !layer_.HasLink()) SetLayer(converter->LayerByName("0"));
  SetBlock(nullptr);
  own_->ClearChildren();
  own_->SetLoaded(false);
  const TsgCADMLeaderStyle* st = style_;
  const TsgColorCAD leaderColor =
      LeaderColor.value_or(st ? st->LeaderColor : TsgColorCAD::FromIndex(0));
  AddLeaders(converter, leaderColor);
  const std::uint8_t content = ContentType;
  if (content == kMLeaderMTextContent) AddText(converter);
  if (content == kMLeaderBlockContent) AddBlock(converter);
  TFRect box = EmptyBox;
  for (const TsgEntityPtr& child : own_->Children())
    if (child) UnionBox(box, child->GetBox());
  own_->SetBox(box);
  own_->SetLoaded(true);
  // With nothing to draw the entity stays without a block and keeps the empty box.
  if (own_->Children().empty()) return;
  SetBlock(own_.get());
  // The pieces are in world coordinates already.
  matrix_ = IdentityMatrix;
  box_ = box;
}

// Bypasses the insert's Assign, so the source's own block is not taken over; the copy needs its
// own Prepare to show the new values. Style, text style and block pointers are shared with the
// source. A new field has to be added to this list by hand.
void TsgCADMLeader::Assign(const TsgDXFEntity& source) {
  TsgDXFCustomVertex::Assign(source);
  auto* s = dynamic_cast<const TsgCADMLeader*>(&source);
  if (!s) return;
  style_ = s->style_;
  StyleHandle = s->StyleHandle;
  Roots = s->Roots;
  LeaderLineType = s->LeaderLineType;
  LeaderColor = s->LeaderColor;
  EnableLanding = s->EnableLanding;
  EnableDogleg = s->EnableDogleg;
  DoglegLength = s->DoglegLength;
  LandingGap = s->LandingGap;
  ArrowSize = s->ArrowSize;
  ArrowBlock = s->ArrowBlock;
  ArrowBlockObject = s->ArrowBlockObject;
  OverallScale = s->OverallScale;
  ContentType = s->ContentType;
  Text = s->Text;
  TextLocation = s->TextLocation;
  TextDirection = s->TextDirection;
  TextHeight = s->TextHeight;
  TextWidth = s->TextWidth;
  TextRotation = s->TextRotation;
  TextAttachment = s->TextAttachment;
  LineSpacingFactor = s->LineSpacingFactor;
  LineSpacingStyle = s->LineSpacingStyle;
  TextColor = s->TextColor;
  TextStyle = s->TextStyle;
  FrameText = s->FrameText;
  BlockHandle = s->BlockHandle;
  BlockObject = s->BlockObject;
  BlockLocation = s->BlockLocation;
  BlockScale = s->BlockScale;
  BlockRotation = s->BlockRotation;
  BlockColor = s->BlockColor;
  Attributes = s->Attributes;
}

}  // namespace plotwright
