#include "render/draw_painter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/entity_cast.h"
#include "model/inserts.h"
#include "model/iterate.h"
#include "model/layouts.h"
#include "model/line_patterns.h"
#include "model/mleaders.h"
#include "model/ole_frame.h"
#include "model/polylines.h"
#include "model/tables.h"

namespace plotwright {

namespace {

// Device coordinates stay well inside 32 bits so that exporters can add and
// scale them without overflow.
constexpr double kDeviceLimit = 1073741824.0;

// Halves round to even, as nearbyint does in the default rounding mode; lrint
// spares the save and restore of the floating-point environment per point.
std::int32_t ToDeviceCoordinate(double v) {
  if (!(v == v)) return 0;
  if (v > kDeviceLimit) v = kDeviceLimit;
  if (v < -kDeviceLimit) v = -kDeviceLimit;
  return static_cast<std::int32_t>(std::lrint(v));
}

std::int32_t FloorDevice(double v) { return ToDeviceCoordinate(std::floor(v)); }
std::int32_t CeilDevice(double v) { return ToDeviceCoordinate(std::ceil(v)); }

// Kinds that may stand in as a single dot when smaller than 1.5 device units.
bool CanBeDot(TsgCADEntityKind kind) {
  const int k = static_cast<int>(kind);
  return (k >= 1 && k <= 21) || k == 28 || (k >= 30 && k <= 36) || k == 41 || k == 42 || k == 49;
}

bool IsFillKind(TsgCADEntityKind kind) {
  const int k = static_cast<int>(kind);
  return k == 28 || (k >= 30 && k <= 33) || k == 36 || k == 42;
}

TRect ToRect(const TRegionRect& r) { return TRect{r.Left, r.Top, r.Right, r.Bottom}; }

double AxisScale(const TFPoint& axis) {
  return std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
}

}  // namespace

// Kinds that draw nothing themselves and are descended into.
bool IsContainerKind(TsgCADEntityKind kind) {
  if (kind == ceMLeader) return true;
  switch (kind) {
    case ceInsert:
    case ceDimension:
    case ceTolerance:
    case ceMText:
    case ceAcadTable:
    case ceMLine:
      return true;
    default:
      return false;
  }
}

// Compound entities whose sub-entities the model keeps: nothing of their own.
bool IsCompoundKind(TsgCADEntityKind kind) {
  switch (kind) {
    case ceRegion:
    case ceBody:
    case ce3dSolid:
    case ceProxy:
    case ceSurface:
      return true;
    default:
      return static_cast<int>(kind) >= 46 && static_cast<int>(kind) <= 48;
  }
}

TsgCADImage::Painter::Painter(TsgCADImage& image, TsgOutputHooks& hooks)
    : image_(image), hooks_(hooks) {}

TsgCADImage::Painter::~Painter() = default;

void TsgCADImage::Painter::Draw(TsgDXFLayout& layout, const TRect& device) {
  TsgDXFConverter& converter = image_.Converter();
  converters_.assign(1, &converter);
  page_ = TRegionRect{std::min(device.Left, device.Right), std::min(device.Top, device.Bottom),
                      std::max(device.Left, device.Right), std::max(device.Top, device.Bottom)};
  // A rectangle of zero size still holds the single-point drawing.
  page_.Right = std::max(page_.Right, page_.Left + 1);
  page_.Bottom = std::max(page_.Bottom, page_.Top + 1);

  // Rays stop at what the layout draws.
  extent_ = &layout == image_.CurrentLayout() ? image_.LayoutExtents() : layout.GetBox();
  if (!IsBadBox(extent_)) extent_ = TransformBox(extent_, image_.DrawMatrix());

  params_ = TsgCADIterate{};
  pattern_key_ = PatternKey{};
  params_.Matrix = image_.DrawMatrix();
  params_.Insert = nullptr;
  params_.ByBlockColor = ByLayerColor;
  params_.ByBlockPattern = nullptr;
  params_.OnEnter = [this](TsgDXFEntity& e) { return Enter(e); };
  params_.OnLeave = [this](TsgDXFEntity& e) { Leave(e); };

  const TFMatrix saved_matrix = converter.CurrentMatrix;
  TsgCADIterate* const saved_params = converter.IterateParams;
  converter.CurrentMatrix = IdentityMatrix;
  converter.IterateParams = &params_;
  struct RestoreConverter {
    TsgDXFConverter& c;
    TFMatrix m;
    TsgCADIterate* p;
    ~RestoreConverter() {
      c.CurrentMatrix = m;
      c.IterateParams = p;
    }
  } restore{converter, saved_matrix, saved_params};

  // The first colours of a layout are always sent.
  pen_ = 0;
  brush_ = 0;
  width_ = -1.0;
  hooks_.OnSetColor(0, TsgColorTarget::kPen);
  hooks_.OnSetColor(0, TsgColorTarget::kBrush);

  const std::size_t base_depth = saved_.size();
  try {
    if (image_.UsePlotSettings()) {
      // The plot area is the page: nothing outside it shows.
      TRegionRect area = page_;
      area.Left -= 1;
      area.Top -= 1;
      area.Right += 1;
      area.Bottom += 1;
      SaveState();
      ClipTo(TsgRegion::FromRect(area));
    }
    IterateBlock(&converter, layout.PaperSpaceBlock(), params_);
  } catch (...) {
    // Leave the hooks balanced for a caller that goes on with another page.
    pending_.clear();
    while (saved_.size() > base_depth) {
      saved_.pop_back();
      hooks_.OnRestoreState();
    }
    throw;
  }
  // Exit procedures that were never called, then the saved clips.
  while (!pending_.empty()) {
    const Pending p = pending_.back();
    pending_.pop_back();
    Undo1(p);
  }
  while (saved_.size() > base_depth) RestoreState();
}

// --- traversal ---------------------------------------------------------------

bool TsgCADImage::Painter::Enter(TsgDXFEntity& entity) {
  hooks_.OnProgress();
  const TsgCADEntityKind kind = entity.Kind();
  switch (kind) {
    case ceXRef:
      // Header values of the external drawing apply to what it draws.
      if (TsgDXFConverter* x = entity.XrefConverter()) {
        converters_.push_back(x);
        pending_.push_back({&entity, Undo::PopConverter});
      }
      return true;
    case ceViewport:
      return EnterViewport(entity);
    case ceAttdef:
    case ceAttrib:
      if ((Current().Header().AttributeMode & 0xFF) == 0) return false;
      break;
    case ceEntity:
    case ceSeqend:
      return false;
    default:
      break;
  }
  if (IsCompoundKind(kind)) return true;

  TFRect box = entity.GetBox();
  if (kind == ceRay || kind == ceXLine) {
    const auto* ray = EntityCast<const TsgDXFRay>(&std::as_const(entity));
    if (!ray || !ClipRay(*ray, ray_ends_)) return false;
    box = EmptyBox;
    ExpandBox(box, ray_ends_[0]);
    ExpandBox(box, ray_ends_[1]);
  }
  if (IsBadBox(box)) return false;
  const TFRect dev = TransformBox(box, params_.Matrix);
  if (IsBadBox(dev) || !InClip(dev)) return false;

  // Visibility: the entity's own flag and the layer it is drawn on. Inserts
  // on a layer that is off (not frozen) still show what their block holds on
  // other layers; their layer-"0" content takes the off layer and stays hidden.
  if (!entity.Visible()) return false;
  const TsgDXFInsert* insert = params_.Insert;
  const TsgDXFLayer* layer = ResolvedLayer(entity, insert);
  const bool container = IsContainerKind(kind);
  // A layer that does not plot (its plot flag off, or DEFPOINTS) is shown
  // only when every layer is asked for; it hides like a layer that is off.
  const bool layer_on =
      !layer || (layer->Visible() && (image_.PlotAllLayers() || layer->IsPlotting()));
  if (layer) {
    if (layer->Frozen() || layer->FrozenInViewport()) return false;
    if (!layer_on && !container) return false;
  }
  if (kind == cePoint && Current().Header().PDMODE == 1) return false;

  if (!container) MarkLayer(layer);
  const std::uint32_t colour = image_.OutputColor(image_.EntityColor(entity, insert));
  if (CanBeDot(kind) && layer_on && dev.Right() - dev.Left() < 1.5 &&
      dev.Top() - dev.Bottom() < 1.5) {
    // The dot is drawn with the entity's own pen.
    SetWidth(image_.LineWidthFor(entity, insert));
    hooks_.OnPixel(TPoint{ToDeviceCoordinate((dev.Left() + dev.Right()) / 2.0),
                          ToDeviceCoordinate((dev.Top() + dev.Bottom()) / 2.0)},
                   colour);
    return false;
  }
  if (container) return EnterInsert(entity);

  // Line-type pattern: BYBLOCK takes the enclosing insert's, BYLAYER the
  // layer's.
  // An entity without a line type of its own follows its layer, as files
  // mean when they name none.
  // Entities in a row mostly share line type and layer: the last answer is
  // kept (the names of line types are compared otherwise).
  const TsgDXFLineType* lt = entity.LineType();
  if (lt != pattern_key_.LineType || layer != pattern_key_.Layer ||
      params_.ByBlockPattern != pattern_key_.ByBlock || !pattern_key_.Valid) {
    if (lt && lt->IsByBlock())
      pattern_ = params_.ByBlockPattern;
    else if (!lt || lt->IsByLayer())
      pattern_ = layer ? layer->Pattern() : nullptr;
    else
      pattern_ = lt->Pattern();
    pattern_key_ = PatternKey{lt, layer, params_.ByBlockPattern, pattern_, true};
  } else {
    pattern_ = pattern_key_.Pattern;
  }

  current_entity_ = &entity;
  SetPen(colour);
  const bool unit_width = kind == ceSolid || kind == ceTrace;
  SetWidth(unit_width ? 1.0 : image_.LineWidthFor(entity, insert));

  switch (kind) {
    case cePoint:
      if (const auto* p = EntityCast<const TsgDXFPoint>(&std::as_const(entity)))
        DrawPoint(*p, colour);
      break;
    case ceLine:
      if (const auto* l = EntityCast<const TsgDXFLine>(&std::as_const(entity))) DrawLine(*l);
      break;
    case ceRay:
    case ceXLine:
      world_.assign({ray_ends_[0], ray_ends_[1]});
      if (UsePattern(entity)) {
        pieces_.Clear();
        dasher_.ApplyToSegment(world_[0], world_[1], pieces_);
        Pieces(pieces_);
      } else {
        Polyline(world_, false);
      }
      break;
    case ceSolid:
    case ceTrace:
      if (const auto* s = EntityCast<const TsgDXFSolid>(&std::as_const(entity)))
        DrawSolid(*s, colour);
      break;
    case ce3dFace:
      if (const auto* f = EntityCast<const TsgDXFSolid>(&std::as_const(entity))) Draw3dFace(*f);
      break;
    case ceCircle:
    case ceArc:
    case ceEllipse:
    case cePolyline:
    case ceLWPolyline:
    case ceSpline:
    case ceHelix:
    case ceLeader:
    case ceFlatPoly:
    case ceFlatPoly3D:
      if (const auto* c = EntityCast<const TsgCADBasePolyline>(&std::as_const(entity)))
        DrawPolylineCurve(*c, colour);
      break;
    case ceText:
    case ceAttdef:
    case ceAttrib:
    case ceShape:
      DrawText(entity, colour);
      break;
    case ceImageEnt:
    case ceWipeout:
      DrawImage(entity, colour);
      break;
    case ceOle2Frame:
      // The embedded document is not rendered; its frame shows where it is.
      if (const auto* f = EntityCast<const TsgDXFOle2Frame>(&std::as_const(entity))) {
        const auto corners = f->Corners();
        Polyline(corners, true);
      }
      break;
    default:
      if (IsFillKind(kind)) DrawHatch(entity, colour);
      break;
  }
  return false;
}

void TsgCADImage::Painter::Leave(TsgDXFEntity& entity) {
  // Undo what the entity's entry left, and what entries inside it left
  // without an exit of their own.
  auto it = std::find_if(pending_.rbegin(), pending_.rend(),
                         [&](const Pending& p) { return p.Entity == &entity; });
  if (it == pending_.rend()) return;
  const std::size_t keep = static_cast<std::size_t>(pending_.rend() - it) - 1;
  while (pending_.size() > keep) {
    const Pending p = pending_.back();
    pending_.pop_back();
    Undo1(p);
  }
}

void TsgCADImage::Painter::Undo1(const Pending& pending) {
  switch (pending.Action) {
    case Undo::RestoreState:
      RestoreState();
      break;
    case Undo::LeaveViewport:
      RestoreState();
      SetWidth(1.0);
      break;
    case Undo::PopConverter:
      if (converters_.size() > 1) converters_.pop_back();
      break;
  }
}

bool TsgCADImage::Painter::ClipRay(const TsgDXFRay& ray, TFPoint ends[2]) const {
  if (IsBadBox(extent_)) return false;
  // The device window: the extent, within the current clip.
  const TRegionRect clip = ClipBounds();
  const double x0 =
      std::max(std::min(extent_.Left(), extent_.Right()), static_cast<double>(clip.Left));
  const double x1 =
      std::min(std::max(extent_.Left(), extent_.Right()), static_cast<double>(clip.Right));
  const double y0 =
      std::max(std::min(extent_.Top(), extent_.Bottom()), static_cast<double>(clip.Top));
  const double y1 =
      std::min(std::max(extent_.Top(), extent_.Bottom()), static_cast<double>(clip.Bottom));
  if (!(x0 <= x1) || !(y0 <= y1)) return false;
  const TFPoint base = ray.Point();
  const TFPoint dir = ray.Direction();
  const TFPoint a = TransformPoint(base, params_.Matrix);
  const TFPoint b = TransformPoint(AddFPoint(base, dir), params_.Matrix);
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  // The line's parameter range inside the window (Liang-Barsky); a ray
  // starts at its base point.
  double lo = ray.Kind() == ceXLine ? -std::numeric_limits<double>::infinity() : 0.0;
  double hi = std::numeric_limits<double>::infinity();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      lo = std::max(lo, t);
    else
      hi = std::min(hi, t);
  }
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return false;
  ends[0] = AddFPoint(base, TFPoint{dir.x * lo, dir.y * lo, dir.z * lo});
  ends[1] = AddFPoint(base, TFPoint{dir.x * hi, dir.y * hi, dir.z * hi});
  return true;
}

bool TsgCADImage::Painter::EnterInsert(TsgDXFEntity& entity) {
  auto* insert = EntityCast<TsgDXFInsert>(&entity);
  if (!insert || !insert->Block()) return false;
  if (const auto* clipped =
          EntityCast<const TsgCADClipInsert>(static_cast<const TsgDXFInsert*>(insert))) {
    const std::vector<TFPoint> boundary = clipped->WorldClipBoundary();
    if (boundary.size() >= 3) {
      pts_.clear();
      AppendDevice(boundary);
      const TRegionRect b = ClipBounds();
      const TRegionRect bounds{b.Left - 1, b.Top - 1, b.Right + 1, b.Bottom + 1};
      TsgRegion area = TsgRegion::FromPolygon(pts_, bounds);
      // An inverted clip keeps what lies outside the boundary.
      if (clipped->ClipInverted()) area = TsgRegion::FromRect(bounds).Subtract(area);
      if (area.IsEmpty()) return false;
      SaveState();
      ClipTo(area);
      pending_.push_back({&entity, Undo::RestoreState});
    }
  }
  return true;
}

void TsgCADImage::Painter::MarkLayer(const TsgDXFLayer* layer) {
  // Sent for every drawn entity, so that whatever the output draws next is
  // marked, even after a change of graphics state closed the last mark.
  if (!image_.LayerMarks()) return;
  if (layer_order_.empty()) {
    // The drawing's own layer table gives the order; layers of external
    // references come after it.
    if (const TsgDXFEntity* table = image_.Converter().SectionByKind(skLayers)) {
      for (int i = 0; i < table->Count(); ++i) {
        if (const auto* l =
                EntityCast<const TsgDXFLayer>(static_cast<const TsgDXFEntity*>(table->Item(i))))
          layer_order_.emplace(l, i);
      }
    }
    layer_order_.emplace(nullptr, -1);
  }
  auto it = layer_order_.find(layer);
  if (it == layer_order_.end()) {
    // Layers of external references come after the drawing's own.
    it = layer_order_.emplace(layer, static_cast<int>(layer_order_.size()) + 1000000).first;
  }
  const int order = it->second;
  hooks_.OnSetLayer(layer ? std::string_view(layer->Name()) : std::string_view("0"),
                    order < 0 ? 0 : order);
}

// --- state -------------------------------------------------------------------

void TsgCADImage::Painter::SaveState() {
  hooks_.OnSaveState();
  saved_.push_back(Saved{clip_, pen_, brush_});
}

void TsgCADImage::Painter::RestoreState() {
  if (saved_.empty()) return;
  hooks_.OnRestoreState();
  Saved s = std::move(saved_.back());
  saved_.pop_back();
  clip_ = std::move(s.Clip);
  brush_ = s.Brush;
  // The output's colour went back with its state: say so, so that an exporter
  // that sends only changed colours stays in step with it.
  if (s.Pen != kUnset) {
    pen_ = s.Pen;
    hooks_.OnSetColor(pen_, TsgColorTarget::kPen);
  }
}

void TsgCADImage::Painter::ClipTo(const TsgRegion& area) {
  clip_ = std::make_shared<const TsgRegion>(clip_ ? clip_->Intersect(area) : area);
  std::vector<TRect> rects;
  rects.reserve(clip_->Rects().size());
  for (const TRegionRect& r : clip_->Rects()) rects.push_back(ToRect(r));
  // An empty clip is still a clip: a rectangle of no size hides everything.
  if (rects.empty()) rects.push_back(TRect{page_.Left, page_.Top, page_.Left, page_.Top});
  hooks_.OnClipRects(rects);
}

TRegionRect TsgCADImage::Painter::ClipBounds() const { return clip_ ? clip_->Bounds() : page_; }

bool TsgCADImage::Painter::InClip(const TFRect& d) const {
  if (clip_ && clip_->IsEmpty()) return false;
  const TRegionRect r = ClipBounds();
  if (d.Right() < r.Left - 1.0 || d.Left() > r.Right + 1.0 || d.Top() < r.Top - 1.0 ||
      d.Bottom() > r.Bottom + 1.0)
    return false;
  if (params_.ClipActive && !IsBadBox(params_.ClipBox)) {
    const TFRect& c = params_.ClipBox;
    if (d.Right() < c.Left() - 1.0 || d.Left() > c.Right() + 1.0 || d.Top() < c.Bottom() - 1.0 ||
        d.Bottom() > c.Top() + 1.0)
      return false;
  }
  if (image_.ExportMode() && clip_) {
    const TRegionRect rect{FloorDevice(d.Left()) - 1, FloorDevice(d.Bottom()) - 1,
                           CeilDevice(d.Right()) + 1, CeilDevice(d.Top()) + 1};
    return clip_->Intersects(rect);
  }
  return true;
}

void TsgCADImage::Painter::SetPen(std::uint32_t colour) {
  if (colour == pen_) return;
  pen_ = colour;
  hooks_.OnSetColor(colour, TsgColorTarget::kPen);
}

void TsgCADImage::Painter::SetBrush(std::uint32_t colour) {
  if (colour == brush_) return;
  brush_ = colour;
  hooks_.OnSetColor(colour, TsgColorTarget::kBrush);
}

void TsgCADImage::Painter::SetWidth(double width) {
  if (width == width_) return;
  width_ = width;
  hooks_.OnSetPenWidth(width);
}

// --- geometry ----------------------------------------------------------------

TPoint TsgCADImage::Painter::ToDevice(const TFPoint& p) const {
  const TFPoint q = TransformPoint(p, params_.Matrix);
  return TPoint{ToDeviceCoordinate(q.x), ToDeviceCoordinate(q.y)};
}

std::int32_t TsgCADImage::Painter::AppendDevice(std::span<const TFPoint> points) {
  for (const TFPoint& p : points) pts_.push_back(ToDevice(p));
  return static_cast<std::int32_t>(points.size());
}

void TsgCADImage::Painter::Polyline(std::span<const TFPoint> points, bool close) {
  if (points.empty()) return;
  pts_.clear();
  AppendDevice(points);
  if (close && points.size() > 2 && !(pts_.front() == pts_.back())) pts_.push_back(pts_.front());
  hooks_.OnPolyline(pts_);
}

void TsgCADImage::Painter::Polygon(std::span<const TFPoint> points) {
  if (points.empty()) return;
  pts_.clear();
  AppendDevice(points);
  hooks_.OnPolygon(pts_);
}

void TsgCADImage::Painter::Pieces(const TsgDashPieces& pieces) {
  if (pieces.Empty()) return;
  pts_.clear();
  AppendDevice(pieces.Points);
  hooks_.OnPolyPolyline(pts_, pieces.Counts);
}

bool TsgCADImage::Painter::UsePattern(const TsgDXFEntity& entity, bool polylineMode) {
  if (!pattern_ || pattern_->IsSolid()) return false;
  // The drawing's global scale, the entity's own and the pattern's (kept in
  // single precision, as files store it).
  const double own = static_cast<float>(pattern_->Scale());
  const double scale = Current().Header().LTScale * entity.LineTypeScale() * own;
  const double length = pattern_->PatternLength() * std::fabs(scale);
  if (!std::isfinite(length) || length <= 0.0) return false;
  // A pattern finer than 1.5 device units would only grey the line.
  const double kx = AxisScale(params_.Matrix.XAxis);
  const double ky = AxisScale(params_.Matrix.YAxis);
  if (!(length * kx > 1.5 || length * ky > 1.5)) return false;
  dasher_.Reset(*pattern_, scale, polylineMode);
  return !dasher_.IsSolid();
}

bool TsgCADImage::Painter::DashCurve(std::span<const TFPoint> points, bool closed, bool continuous,
                                     std::span<const std::int32_t> runs, bool polylineMode) {
  if (points.empty() || !UsePattern(*current_entity_, polylineMode)) return false;
  pieces_.Clear();
  if (continuous)
    dasher_.ApplyToPolyline(points, closed, pieces_);
  else if (runs.empty() && !polylineMode)
    dasher_.ApplyToSegments(points, closed, pieces_);
  else
    dasher_.ApplyToGroups(points, runs, closed, pieces_);
  return true;
}

void TsgCADImage::Painter::Curve(std::span<const TFPoint> points, bool closed, bool continuous,
                                 std::span<const std::int32_t> runs, bool polylineMode) {
  if (points.empty()) return;
  if (!DashCurve(points, closed, continuous, runs, polylineMode)) {
    Polyline(points, closed);
    return;
  }
  Pieces(pieces_);
}

}  // namespace plotwright
