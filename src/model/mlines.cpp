/*
 * Holds multiline styles with their elements, the vertices with their per-element parameters, and
 * the multiline entity that turns both into a drawable block. Prepare finds the style, rebuilds
 * the own block through Builder and then prepares the entity as an insert of that block. List e of
 * a vertex belongs to entry e of the style: its first parameter is a distance along the miter, the
 * following ones are distances along the direction where the element starts, breaks and starts
 * again. Styles and multilines own their children, and ownership moves only when an insertion
 * succeeds.
 */
#include "model/mlines.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/polylines.h"
#include "model/tables.h"

namespace plotwright {

// ---------------------------------------------------------------------------
// Element of a style

TsgMLineEntry::~TsgMLineEntry() = default;

TsgDXFLineType* TsgMLineEntry::LineType() const {
  return dynamic_cast<TsgDXFLineType*>(lineType_.Get());
}

void TsgMLineEntry::SetLineType(TsgDXFLineType* lineType) { lineType_.Set(lineType); }

void TsgMLineEntry::ResolveReferences(TsgDXFConverter* converter) {
  if (!lineType_.HasLink() || !converter) return;
  TsgDXFEntity* found = lineType_.Link()->Resolve(converter->SectionByKind(skLTypes));
  // An unknown line type leaves the element without one: it follows its layer.
  lineType_.Set(dynamic_cast<TsgDXFLineType*>(found));
}

// The colour is taken from any kind of source, offset and line type only from another element. A
// link that is still pending is copied as a link, so the copy can be resolved on its own.
void TsgMLineEntry::Assign(const TsgDXFEntity& source) {
  TsgDXFEntity::Assign(source);
  color_ = source.GetColor();
  if (auto* s = dynamic_cast<const TsgMLineEntry*>(&source)) {
    offset_ = s->offset_;
    if (s->lineType_.HasLink())
      lineType_.SetLink(*s->lineType_.Link());
    else
      lineType_.Set(s->lineType_.Get());
  }
}

// ---------------------------------------------------------------------------
// Style

TsgMLineStyle::TsgMLineStyle() = default;

TsgMLineStyle::~TsgMLineStyle() = default;

TsgDXFEntity* TsgMLineStyle::Item(int index) const { return Entry(index); }

// nullptr outside 0..Count-1.
TsgMLineEntry* TsgMLineStyle::Entry(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return entries_[static_cast<std::size_t>(index)].get();
}

// Appends and returns the new index, or -1 when Insert refuses the child.
int TsgMLineStyle::Add(TsgEntityPtr& child) {
  const int index = Count();
  return Insert(index, child) ? index : -1;
}

// Accepts only style elements, up to kMaxMLineElements. All checks come before the release, so a
// refused child stays with the caller and nothing leaks; index == Count() appends.
bool TsgMLineStyle::Insert(int index, TsgEntityPtr& child) {
  auto* entry = dynamic_cast<TsgMLineEntry*>(child.get());
  if (!entry || index < 0 || index > Count() || Count() >= kMaxMLineElements) return false;
  child.release();
  entry->SetOwner(this);
  entries_.insert(entries_.begin() + index, std::unique_ptr<TsgMLineEntry>(entry));
  return true;
}

// Hands the element back to the caller, with its owner cleared. The pointer is released before the
// erase, which would otherwise delete the element.
TsgEntityPtr TsgMLineStyle::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  TsgEntityPtr result(entries_[static_cast<std::size_t>(index)].release());
  entries_.erase(entries_.begin() + index);
  result->SetOwner(nullptr);
  return result;
}

// The order matters: swapping two entries also swaps which parameter list of each vertex they are
// drawn with.
void TsgMLineStyle::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count()) return;
  std::swap(entries_[static_cast<std::size_t>(i)], entries_[static_cast<std::size_t>(j)]);
}

int TsgMLineStyle::IndexOf(const TsgDXFEntity* child) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (entries_[static_cast<std::size_t>(i)].get() == child) return i;
  return -1;
}

// With free false the elements are let go without being deleted, so the caller must already hold
// pointers to them.
void TsgMLineStyle::ClearChildren(bool free) {
  if (!free)
    for (auto& e : entries_) (void)e.release();
  entries_.clear();
}

// Returns the new element, still owned by the style. When the style is full the result is nullptr
// and the element is destroyed with the local pointer.
TsgMLineEntry* TsgMLineStyle::AddEntry(const TsgColorCAD& color, TsgDXFLineType* lineType,
                                       double offset) {
  auto entry = std::make_unique<TsgMLineEntry>();
  entry->SetColor(color);
  entry->SetLineType(lineType);
  entry->SetOffset(offset);
  TsgMLineEntry* raw = entry.get();
  TsgEntityPtr child = std::move(entry);
  return Add(child) >= 0 ? raw : nullptr;
}

void TsgMLineStyle::Assign(const TsgDXFEntity& source) {
  TsgDXFOwneredItem::Assign(source);
  auto* s = dynamic_cast<const TsgMLineStyle*>(&source);
  // Assigning a style to itself must stop here, because clearing the entries would destroy the
  // ones about to be copied.
  if (!s || s == this) return;
  flags_ = s->flags_;
  fillColor_ = s->fillColor_;
  startAngle_ = s->startAngle_;
  endAngle_ = s->endAngle_;
  entries_.clear();
  for (const auto& e : s->entries_) {
    auto copy = std::make_unique<TsgMLineEntry>();
    copy->Assign(*e);
    TsgEntityPtr child = std::move(copy);
    // Going through Add gives each copy this style as its owner.
    Add(child);
  }
}

// ---------------------------------------------------------------------------
// Vertex

namespace {

// Single precision within its range; infinities and NaN pass unchanged.
float ToSingle(double v) {
  // Converting a double outside the range of float is undefined in C++, so 1e40 is first cut to
  // FLT_MAX.
  if (std::isfinite(v))
    v = std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX));
  return static_cast<float>(v);
}

}  // namespace

// Opens the parameter list of the next element. Once the limit is hit, overflow_ stays set and
// AddParameter drops the following values, which would otherwise end up in the last accepted
// element.
bool TsgMVertex::AddElement() {
  if (overflow_ || ElementCount() >= kMaxMLineElements) {
    overflow_ = true;
    return false;
  }
  // The finished list is padded to two values, a miter distance and a start: [0.5] becomes [0.5,
  // 0], which gives the element a point at this vertex. The last list is not padded, as no further
  // call follows it.
  if (!lists_.empty())
    while (lists_.back().Count() < 2) lists_.back().Add(0.0f);
  lists_.emplace_back();
  return true;
}

// A value that arrives before any AddElement opens the first list by itself.
void TsgMVertex::AddParameter(double value) {
  if (overflow_) return;
  if (lists_.empty()) lists_.emplace_back();
  lists_.back().Add(ToSingle(value));
}

int TsgMVertex::ParameterCount(int element) const {
  const TsgSingleList* list = Parameters(element);
  return list ? list->Count() : 0;
}

// Returns 0.0 outside the list, which is also a valid value; use ParameterCount to tell the two
// apart.
double TsgMVertex::Parameter(int element, int index) const {
  const TsgSingleList* list = Parameters(element);
  if (!list || index < 0 || index >= list->Count()) return 0.0;
  return (*list)[index];
}

// The pointer goes into a vector and can become invalid when another element is added.
const TsgSingleList* TsgMVertex::Parameters(int element) const {
  if (element < 0 || element >= ElementCount()) return nullptr;
  return &lists_[static_cast<std::size_t>(element)];
}

// The overflow mark is copied too, so a truncated vertex keeps refusing values in the copy.
void TsgMVertex::Assign(const TsgDXFEntity& source) {
  TsgDXFEntity::Assign(source);
  if (auto* s = dynamic_cast<const TsgMVertex*>(&source)) {
    point_ = s->point_;
    direction_ = s->direction_;
    miter_ = s->miter_;
    lists_ = s->lists_;
    overflow_ = s->overflow_;
  }
}

// ---------------------------------------------------------------------------
// Multiline

TsgCADMLine::TsgCADMLine() : ownBlock_(std::make_unique<TsgDXFBlock>()) {
  ownBlock_->SetOwner(this);
  SetBlock(ownBlock_.get());
  SetLineTypeScale(1.0);
}

// The own block is destroyed before the insert part of this object, so the insert must drop its
// pointer first.
TsgCADMLine::~TsgCADMLine() { SetBlock(nullptr); }

TsgMLineStyle* TsgCADMLine::Style() const { return dynamic_cast<TsgMLineStyle*>(style_.Get()); }

void TsgCADMLine::SetStyle(TsgMLineStyle* style) { style_.Set(style); }

// A zero vector has no direction and is replaced by the z axis; other vectors are stored as given,
// without normalizing.
void TsgCADMLine::SetExtrusion(const TFPoint& v) {
  mlineExtrusion_ = (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) ? UnitZ : v;
}

TsgDXFEntity* TsgCADMLine::Item(int index) const { return Vertex(index); }

TsgMVertex* TsgCADMLine::Vertex(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return vertices_[static_cast<std::size_t>(index)].get();
}

int TsgCADMLine::Add(TsgEntityPtr& child) {
  const int index = Count();
  return Insert(index, child) ? index : -1;
}

// Same ownership rule as for style elements: the child is released only after the checks. The
// number of vertices has no limit here.
bool TsgCADMLine::Insert(int index, TsgEntityPtr& child) {
  auto* vertex = dynamic_cast<TsgMVertex*>(child.get());
  if (!vertex || index < 0 || index > Count()) return false;
  child.release();
  vertex->SetOwner(this);
  vertices_.insert(vertices_.begin() + index, std::unique_ptr<TsgMVertex>(vertex));
  return true;
}

// Transfers ownership to the caller, or returns nullptr for an index out of range.
TsgEntityPtr TsgCADMLine::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  TsgEntityPtr result(vertices_[static_cast<std::size_t>(index)].release());
  vertices_.erase(vertices_.begin() + index);
  result->SetOwner(nullptr);
  return result;
}

void TsgCADMLine::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count()) return;
  std::swap(vertices_[static_cast<std::size_t>(i)], vertices_[static_cast<std::size_t>(j)]);
}

int TsgCADMLine::IndexOf(const TsgDXFEntity* child) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (vertices_[static_cast<std::size_t>(i)].get() == child) return i;
  return -1;
}

// With free false the vertices are released undeleted and belong to whoever holds their pointers.
void TsgCADMLine::ClearChildren(bool free) {
  if (!free)
    for (auto& v : vertices_) (void)v.release();
  vertices_.clear();
}

// The new vertex has no parameters yet; they are added through the returned pointer, which the
// multiline owns.
TsgMVertex* TsgCADMLine::AddVertex(const TFPoint& point, const TFPoint& direction,
                                   const TFPoint& miter) {
  auto vertex = std::make_unique<TsgMVertex>();
  vertex->SetPoint(point);
  vertex->SetDirection(direction);
  vertex->SetMiter(miter);
  TsgMVertex* raw = vertex.get();
  TsgEntityPtr child = std::move(vertex);
  return Add(child) >= 0 ? raw : nullptr;
}

// The own block needs the converter as well, so it is passed on.
void TsgCADMLine::SetConverter(TsgDXFConverter* converter) {
  TsgDXFInsert::SetConverter(converter);
  ownBlock_->SetConverter(converter);
}

void TsgCADMLine::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFInsert::ResolveReferences(converter);
  if (!style_.HasLink() || !converter) return;
  TsgDXFEntity* found = style_.Link()->Resolve(converter->SectionByKind(skMLineStyles));
  // An unknown style leaves the multiline without one: it draws nothing.
  style_.Set(dynamic_cast<TsgMLineStyle*>(found));
}

void TsgCADMLine::ClearData() {
  TsgDXFInsert::ClearData();
  style_.Clear();
}

void TsgCADMLine::Assign(const TsgDXFEntity& source) {
  TsgDXFInsert::Assign(source);
  // The insert part took the source's block: this multiline keeps its own.
  SetBlock(ownBlock_.get());
  auto* s = dynamic_cast<const TsgCADMLine*>(&source);
  // Also stops self-assignment, which would otherwise clear the vertices it is about to copy.
  if (!s || s == this) return;
  // The base copied the source's multiline flags into the visibility bits.
  flags_ = s->TsgDXFObjectEntity::Flags();
  if (s->style_.HasLink())
    style_.SetLink(*s->style_.Link());
  else
    style_.Set(s->style_.Get());
  mlineFlags_ = s->mlineFlags_;
  justify_ = s->justify_;
  mlineScale_ = s->mlineScale_;
  startPoint_ = s->startPoint_;
  mlineExtrusion_ = s->mlineExtrusion_;
  // Vertices are copied deeply, with this multiline as owner. The own block is not rebuilt here,
  // so the new values show only after Prepare.
  vertices_.clear();
  for (const auto& v : s->vertices_) {
    auto copy = std::make_unique<TsgMVertex>();
    copy->Assign(*v);
    copy->SetOwner(this);
    vertices_.push_back(std::move(copy));
  }
}

void TsgCADMLine::Prepare(TsgDXFConverter* converter) {
  // A style link that is still pending gets one more chance here, for multilines prepared without
  // ResolveReferences.
  if (style_.HasLink() && converter) style_.ResolveLink(converter->SectionByKind(skMLineStyles));
  const TsgMLineStyle* style = Style();
  if (!style) return;
  if (!LineType() && !lineType_.HasLink()) {
    if (converter)
      if (auto* byBlock =
              dynamic_cast<TsgDXFLineType*>(converter->TableItemByName("BYBLOCK", skLTypes)))
        SetLineType(byBlock);
    SetColor(TsgColorCAD::FromIndex(clByBlock));
  }
  // The own block must be filled before the insert part prepares, since that is the block it
  // shows.
  Rebuild(converter, *style);
  TsgDXFInsert::Prepare(converter);
}

// ---------------------------------------------------------------------------
// Building the block

namespace {

bool Finite(const TFPoint& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// t counts in lengths of d; it equals a distance only when d is a unit vector.
TFPoint Along(const TFPoint& p, const TFPoint& d, double t) {
  return {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
}

// Pieces are loaded through the converter when there is one; without it they are prepared
// directly.
void Finish(TsgDXFConverter* converter, TsgDXFEntity* entity) {
  if (converter)
    converter->LoadEntity(entity);
  else
    entity->Prepare(nullptr);
}

// A unit vector, or nothing usable (zero length or not finite).
bool UnitOf(const TFPoint& v, TFPoint& out) {
  // The length test also catches NaN and infinite components, and the lower limit keeps the
  // division from blowing up.
  const double len = VectorLength(v);
  if (!std::isfinite(len) || len < 1e-12) return false;
  out = ScaleFPoint(v, 1.0 / len);
  return Finite(out);
}

// Makes the pieces of one multiline during a single Rebuild. It keeps references to the multiline
// and the style, so it must not outlive them or see them change.
class Builder {
 public:
  Builder(TsgDXFConverter* converter, const TsgCADMLine& mline, const TsgMLineStyle& style)
      : converter_(converter), mline_(mline), style_(style) {
    constexpr std::uint32_t kCapsAndJoints = kMLineStyleJoints | kMLineStyleStartLine |
                                             kMLineStyleStartInnerArcs | kMLineStyleStartOuterArc |
                                             kMLineStyleEndLine | kMLineStyleEndInnerArcs |
                                             kMLineStyleEndOuterArc;
    // The line type is looked up only if the style draws caps or joints, the pieces that use it.
    if (converter_ && (style_.Flags() & kCapsAndJoints))
      byBlock_ = dynamic_cast<TsgDXFLineType*>(converter_->TableItemByName("BYBLOCK", skLTypes));
    closed_ = mline_.IsClosed();
    elements_ = 0;
    for (int v = 0; v < mline_.Count(); ++v)
      elements_ = std::max(elements_, mline_.Vertex(v)->ElementCount());
    // Limited by the style so that Entry(e) exists for each e below elements_. Vertices with 3 and
    // 4 lists and a style of 3 elements give 3.
    elements_ = std::min(elements_, style_.Count());
  }

  void Build(TsgDXFBlock& block) {
    std::vector<TsgEntityPtr> fill;
    if (style_.Flags() & kMLineStyleFill) BuildFill(fill);
    std::vector<TsgEntityPtr> elements;
    BuildElements(elements);
    std::vector<TsgEntityPtr> extras;
    // A closed multiline has no ends, hence no caps. The count check also lets the cap code read
    // the first and last vertex without testing again.
    if (!closed_ && mline_.Count() > 0) {
      const std::uint32_t sf = style_.Flags();
      const std::uint32_t mf = mline_.Flags();
      if (!(mf & kMLineSuppressStartCaps)) BuildCap(true, sf, extras);
      if (!(mf & kMLineSuppressEndCaps)) BuildCap(false, sf, extras);
    }
    if (style_.Flags() & kMLineStyleJoints) BuildJoints(extras);

    // The fill lies underneath everything else.
    for (auto* list : {&fill, &elements, &extras}) {
      for (TsgEntityPtr& e : *list) {
        // The raw pointer is kept because Add takes the piece out of e. The piece is finished only
        // once it is in the block; a refused one is skipped and freed with its list.
        TsgDXFEntity* raw = e.get();
        if (block.Add(e) < 0) continue;
        Finish(converter_, raw);
      }
    }
  }

 private:
  // The multiline's layer, line weight and line-type scale for a piece.
  void TakeProperties(TsgDXFPenLine& piece) const {
    // A layer that is known only by link is passed on as a link, so the piece can resolve it
    // later.
    if (TsgDXFLayer* layer = mline_.Layer())
      piece.SetLayer(layer);
    else if (const TsgLinkObject* link = mline_.LayerItem().Link())
      piece.SetLayerLink(*link);
    piece.SetLineWeight(mline_.LineWeight());
    piece.SetLineTypeScale(mline_.LineTypeScale());
  }

  std::unique_ptr<TsgDXFPolyline> NewCurve(bool closed) const {
    auto p = std::make_unique<TsgDXFPolyline>();
    // Flags before vertices: the vertices join a 3-D polyline.
    p->SetFlags(kPolyContinuousPattern | kPoly3D | (closed ? kPolyClosed : 0u));
    TakeProperties(*p);
    p->SetExtrusion(mline_.GetExtrusion());
    return p;
  }

  std::unique_ptr<TsgDXFPolyline> NewElementCurve(const TsgMLineEntry& entry) const {
    // Starts out closed along with the multiline; BuildElements opens the pieces again if the
    // element has breaks.
    auto p = NewCurve(closed_);
    p->SetColor(entry.GetColor());
    if (TsgDXFLineType* lt = entry.LineType())
      p->SetLineType(lt);
    else if (const TsgLinkObject* link = entry.LineTypeItem().Link())
      p->SetLineTypeLink(*link);
    return p;
  }

  // Caps and joints take the multiline's own colour and line type.
  std::unique_ptr<TsgDXFPolyline> NewByBlockCurve() const {
    // Caps and joints are open curves even on a closed multiline.
    auto p = NewCurve(false);
    p->SetColor(TsgColorCAD::FromIndex(clByBlock));
    if (byBlock_) p->SetLineType(byBlock_);
    return p;
  }

  void BuildElements(std::vector<TsgEntityPtr>& out) const {
    // Each element's pieces in order; the vertices are walked once so that
    // the work follows the parameters the file holds.
    std::vector<std::vector<std::unique_ptr<TsgDXFPolyline>>> runs(
        static_cast<std::size_t>(elements_));
    // Each run starts with one piece, so run.back() is valid in the loop below.
    for (int e = 0; e < elements_; ++e)
      runs[static_cast<std::size_t>(e)].push_back(NewElementCurve(*style_.Entry(e)));
    for (int v = 0; v < mline_.Count(); ++v) {
      const TsgMVertex& vx = *mline_.Vertex(v);
      const int lists = std::min(vx.ElementCount(), elements_);
      for (int e = 0; e < lists; ++e) {
        auto& run = runs[static_cast<std::size_t>(e)];
        // Number of parameters after the miter distance; below 1 the element has no point at this
        // vertex.
        const int n = vx.ParameterCount(e) - 1;
        if (n < 1) continue;
        const TFPoint s = Along(vx.Point(), vx.Miter(), vx.Parameter(e, 0));
        // Odd parameters start a stretch, even ones end it. [0.5, 0, 3, 5] draws to 3, leaves a
        // gap from 3 to 5 and starts a new piece at 5. In [0.5, 0, 3] the last value is even but
        // final, so the piece runs on to the next vertex.
        for (int i = 1; i <= n; ++i) {
          const TFPoint p = Along(s, vx.Direction(), vx.Parameter(e, i));
          if (Finite(p)) run.back()->AddVertex(p);
          // A break: the piece ends here and the next one starts at the
          // following parameter.
          if (i % 2 == 0 && i < n) run.push_back(NewElementCurve(*style_.Entry(e)));
        }
      }
    }
    for (auto& run : runs) {
      if (closed_ && run.size() > 1) {
        // A closed multiline with breaks: the last piece runs on through the
        // closing segment into the first, and no piece is closed on itself.
        TsgDXFPolyline& first = *run.front();
        TsgDXFPolyline& last = *run.back();
        // Pieces A, B, C become B and C followed by A's points. A is then removed, since its
        // points now live in C.
        for (int i = 0; i < first.Count(); ++i) last.AddVertex(first.Vertex(i)->Point());
        run.erase(run.begin());
        for (auto& p : run) p->SetClosed(false);
      }
      for (auto& p : run) out.push_back(std::move(p));
    }
  }

  // Where element e begins (start) or ends at its end vertex; false when the
  // vertex has no usable parameters for it.
  bool ElementEnd(int e, bool start, TFPoint& out) const {
    // Needs at least one vertex, which Build checks before it asks for caps.
    const TsgMVertex& vx = *mline_.Vertex(start ? 0 : mline_.Count() - 1);
    const int count = vx.ParameterCount(e);
    if (count < 2) return false;
    const TFPoint s = Along(vx.Point(), vx.Miter(), vx.Parameter(e, 0));
    // The first distance after the miter one marks the beginning, the last one the end: with [0.5,
    // 0.2, 3] that is 0.2 at the start and 3 at the end.
    out = Along(s, vx.Direction(), vx.Parameter(e, start ? 1 : count - 1));
    return Finite(out);
  }

  // The direction a cap bulges to: back along the first segment at the start,
  // on along the last one at the end.
  TFPoint Outward(bool start) const {
    const int n = mline_.Count();
    const TsgMVertex& vx = *mline_.Vertex(start ? 0 : n - 1);
    TFPoint d;
    // Without a usable vertex direction, the segment between the two outermost points serves
    // instead. If that fails too, d is zero and HalfCircle picks a side by the extrusion.
    if (!UnitOf(vx.Direction(), d) && n >= 2) {
      const TFPoint a = mline_.Vertex(start ? 0 : n - 2)->Point();
      const TFPoint b = mline_.Vertex(start ? 1 : n - 1)->Point();
      if (!UnitOf(SubFPoint(b, a), d)) d = {0, 0, 0};
    }
    // The direction at the first vertex leads into the multiline, so it is turned round there.
    return start ? NegateFPoint(d) : d;
  }

  // A half circle on the chord a-b that bulges towards outward.
  void HalfCircle(const TFPoint& a, const TFPoint& b, const TFPoint& outward,
                  std::vector<TFPoint>& out) const {
    out.clear();
    const TFPoint c = MiddleFPoint(a, b);
    const TFPoint u = SubFPoint(a, c);
    const double r = VectorLength(u);
    TFPoint uh;
    // Ends that coincide have no chord; out stays empty and AddCurve then draws nothing.
    if (!UnitOf(u, uh)) return;
    // Removes the part of outward that runs along the chord, so the arc stays a true half circle
    // on a slanted miter. For a chord along x, (0.6, 0.8) leaves (0, 0.8), which is then scaled to
    // the radius.
    TFPoint v = SubFPoint(outward, ScaleFPoint(uh, DotProduct(outward, uh)));
    TFPoint vh;
    // If nothing is left, because outward is zero or parallel to the chord, the perpendicular
    // comes from the extrusion and the chord.
    if (!UnitOf(v, vh) && !UnitOf(CrossProduct(mline_.GetExtrusion(), uh), vh)) return;
    v = ScaleFPoint(vh, r);
    // Half of the parts of a full circle, but at least 4, so that coarse settings still look
    // round.
    const int segments = std::max(4, EffectivePartsInCircle(converter_) / 2);
    out.reserve(static_cast<std::size_t>(segments) + 1);
    // Runs from a (t = 0, c + u) over the top of the bulge (c + v) to b (t = pi, c - u).
    for (int i = 0; i <= segments; ++i) {
      const double t = std::numbers::pi * i / segments;
      out.push_back(
          AddFPoint(c, AddFPoint(ScaleFPoint(u, std::cos(t)), ScaleFPoint(v, std::sin(t)))));
    }
    // The exact end points replace the computed ones, so rounding leaves no gap to the element
    // ends.
    out.front() = a;
    out.back() = b;
  }

  void AddCurve(const std::vector<TFPoint>& points, std::vector<TsgEntityPtr>& out) const {
    if (points.size() < 2) return;
    auto p = NewByBlockCurve();
    for (const TFPoint& q : points) p->AddVertex(q);
    out.push_back(std::move(p));
  }

  void BuildCap(bool start, std::uint32_t flags, std::vector<TsgEntityPtr>& out) const {
    const bool line = flags & (start ? kMLineStyleStartLine : kMLineStyleEndLine);
    const bool outer = flags & (start ? kMLineStyleStartOuterArc : kMLineStyleEndOuterArc);
    const bool inner = flags & (start ? kMLineStyleStartInnerArcs : kMLineStyleEndInnerArcs);
    if (!line && !outer && !inner) return;
    // Element ends ordered by the style's offsets, lowest first.
    struct End {
      double offset;
      TFPoint p;
    };
    std::vector<End> ends;
    for (int e = 0; e < elements_; ++e) {
      TFPoint p;
      if (!ElementEnd(e, start, p)) continue;
      const double offset = style_.Entry(e)->Offset();
      // A NaN offset would break the ordering that the sort relies on, so offsets that are not
      // finite count as 0.
      ends.push_back({std::isfinite(offset) ? offset : 0.0, p});
    }
    if (ends.size() < 2) return;
    // Elements with equal offsets keep their order in the style.
    std::stable_sort(ends.begin(), ends.end(),
                     [](const End& a, const End& b) { return a.offset < b.offset; });
    std::vector<TFPoint> points;
    if (line) {
      // The line visits the inner ends too, not just the outermost two.
      for (const End& e : ends) points.push_back(e.p);
      AddCurve(points, out);
    }
    const TFPoint outward = Outward(start);
    const std::size_t n = ends.size();
    if (outer) {
      HalfCircle(ends.front().p, ends.back().p, outward, points);
      AddCurve(points, out);
    }
    if (inner) {
      // Pairs the ends from outside inwards, leaving the outermost pair to the outer arc. Five
      // ends give one arc between 1 and 3 and none for the middle one; four ends give one between
      // 1 and 2.
      for (std::size_t k = 1; k + 1 < n - k; ++k) {
        HalfCircle(ends[k].p, ends[n - 1 - k].p, outward, points);
        AddCurve(points, out);
      }
    }
  }

  // Lowest and highest element positions across the miter at a vertex.
  struct Across {
    TFPoint lo, hi;
    int loElement = -1, hiElement = -1;
  };
  // Compares the miter distances stored in the vertex, not the offsets of the style, and looks at
  // all of the vertex's lists, even beyond elements_. False when no element has a usable position.
  bool AcrossAt(int v, Across& a) const {
    const TsgMVertex& vx = *mline_.Vertex(v);
    double lo = 1e30, hi = -1e30;
    for (int e = 0; e < vx.ElementCount(); ++e) {
      if (vx.ParameterCount(e) < 1) continue;
      const double p = vx.Parameter(e, 0);
      if (!std::isfinite(p)) continue;
      if (p < lo) {
        lo = p;
        a.loElement = e;
      }
      if (p > hi) {
        hi = p;
        a.hiElement = e;
      }
    }
    if (a.loElement < 0) return false;
    a.lo = Along(vx.Point(), vx.Miter(), lo);
    a.hi = Along(vx.Point(), vx.Miter(), hi);
    return Finite(a.lo) && Finite(a.hi);
  }

  void BuildJoints(std::vector<TsgEntityPtr>& out) const {
    const int n = mline_.Count();
    std::vector<TFPoint> points(2);
    // On an open multiline the end vertices are left to the caps: with 4 vertices the joints are
    // at 1 and 2. A closed one has a joint at each vertex.
    for (int v = closed_ ? 0 : 1; v < (closed_ ? n : n - 1); ++v) {
      Across a;
      // A vertex with a single element has lo and hi at the same point, so there is nothing to
      // connect.
      if (!AcrossAt(v, a) || SameFPoints(a.lo, a.hi)) continue;
      points[0] = a.lo;
      points[1] = a.hi;
      AddCurve(points, out);
    }
  }

  std::unique_ptr<TsgDXFSolid> NewFillPiece(const TFPoint& a, const TFPoint& b, const TFPoint& c,
                                            const TFPoint& d) const {
    // Corners in file order: the outline runs a, b, c, d.
    auto s = std::make_unique<TsgDXFSolid>();
    // A solid stores its last two corners crosswise, so c goes to the fourth point and d to the
    // third. Swapping them would turn the band into a bow tie.
    s->SetPoint(a);
    s->SetPoint1(b);
    s->SetPoint3(c);
    s->SetPoint2(d);
    s->SetColor(style_.GetColor());
    TakeProperties(*s);
    return s;
  }

  void BuildFill(std::vector<TsgEntityPtr>& out) const {
    const int n = mline_.Count();
    // The band between the lowest and highest element at every vertex; at the
    // ends of an open multiline the elements may start off the vertex.
    std::vector<Across> ring;
    int firstVertex = -1, lastVertex = -1;
    for (int v = 0; v < n; ++v) {
      Across a;
      // Unusable vertices are left out, and the band then spans directly between their neighbours.
      if (!AcrossAt(v, a)) continue;
      const bool end = !closed_ && (v == 0 || v == n - 1);
      if (end) {
        const TsgMVertex& vx = *mline_.Vertex(v);
        auto shift = [&](TFPoint& p, int e) {
          const int count = vx.ParameterCount(e);
          if (count < 2) return;
          // Moves the corner to where its element really begins or ends, so the fill does not
          // stick out past the lines or stop short of them.
          const TFPoint q = Along(p, vx.Direction(), vx.Parameter(e, v == 0 ? 1 : count - 1));
          if (Finite(q)) p = q;
        };
        shift(a.lo, a.loElement);
        shift(a.hi, a.hiElement);
      }
      if (firstVertex < 0) firstVertex = v;
      lastVertex = v;
      ring.push_back(a);
    }
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
      out.push_back(NewFillPiece(ring[k].hi, ring[k].lo, ring[k + 1].lo, ring[k + 1].hi));
    // With only two vertices the closing piece would cover the same band a second time.
    if (closed_ && ring.size() >= 3)
      out.push_back(NewFillPiece(ring.back().hi, ring.back().lo, ring.front().lo, ring.front().hi));
    if (closed_ || ring.empty()) return;
    // Round ends are filled too.
    const std::uint32_t sf = style_.Flags();
    const std::uint32_t mf = mline_.Flags();
    std::vector<TFPoint> arc;
    // Fills the round end as a fan of triangles from the middle of the chord; repeating the last
    // corner turns the four-sided piece into a triangle.
    auto halfDisc = [&](const Across& a, bool start) {
      HalfCircle(a.lo, a.hi, Outward(start), arc);
      const TFPoint c = MiddleFPoint(a.lo, a.hi);
      for (std::size_t i = 0; i + 1 < arc.size(); ++i)
        out.push_back(NewFillPiece(c, arc[i], arc[i + 1], arc[i + 1]));
    };
    // If the first vertex was unusable, ring.front() is an inner vertex and must not get a round
    // end. The suppress flag is honoured as for the cap curve, so fill and outline agree.
    if (firstVertex == 0 && (sf & kMLineStyleStartOuterArc) && !(mf & kMLineSuppressStartCaps))
      halfDisc(ring.front(), true);
    if (lastVertex == n - 1 && (sf & kMLineStyleEndOuterArc) && !(mf & kMLineSuppressEndCaps))
      halfDisc(ring.back(), false);
  }

  TsgDXFConverter* converter_;
  const TsgCADMLine& mline_;
  const TsgMLineStyle& style_;
  // Stays nullptr without a converter or when the style has neither caps nor joints.
  TsgDXFLineType* byBlock_ = nullptr;
  bool closed_ = false;
  int elements_ = 0;
};

}  // namespace

// Deletes the previous pieces first, so preparing the multiline again replaces its drawing instead
// of adding to it. The block itself is finished last, when its pieces are already in place.
void TsgCADMLine::Rebuild(TsgDXFConverter* converter, const TsgMLineStyle& style) {
  TsgDXFBlock& block = *ownBlock_;
  block.SetLoaded(false);
  block.ClearChildren(true);
  Builder(converter, *this, style).Build(block);
  Finish(converter, &block);
}

}  // namespace plotwright
