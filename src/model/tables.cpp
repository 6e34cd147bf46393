/*
 * Holds the layer and line type records and settles what they refer to. References may start as
 * links; ResolveReferences looks them up in the converter's sections, and Prepare then normalises
 * the result, so a layer's links need resolving before it is prepared. A layer gets its dash
 * pattern through its line type, and a line type keeps its pattern in a TsgLines object that it
 * owns.
 */
#include "model/tables.h"

#include <cstdlib>

#include "model/converter.h"
#include "model/groups.h"
#include "model/styles.h"

namespace plotwright {

namespace {

constexpr std::string_view kConstraintsLayer = "*ADSK_CONSTRAINTS";

}  // namespace

// ---------------------------------------------------------------------------
// TsgDXFLayer

TsgDXFLayer::TsgDXFLayer() { colorValue_ = clForeground; }

TsgDXFLayer::~TsgDXFLayer() = default;

TsgDXFLineType* TsgDXFLayer::LineType() const {
  // The plain cast is enough because each Set in this code stores a line type or null.
  return static_cast<TsgDXFLineType*>(lineType_.Get());
}

void TsgDXFLayer::SetLineType(TsgDXFLineType* lineType) { lineType_.Set(lineType); }

void TsgDXFLayer::SetFrozen(bool frozen) {
  flags_ = frozen ? (flags_ | kLayerFrozen) : (flags_ & ~kLayerFrozen);
}

void TsgDXFLayer::SetFrozenByNewViewPort(bool frozen) {
  flags_ = frozen ? (flags_ | kLayerFrozenByNewViewPort) : (flags_ & ~kLayerFrozenByNewViewPort);
}

void TsgDXFLayer::SetLocked(bool locked) {
  flags_ = locked ? (flags_ | kLayerLocked) : (flags_ & ~kLayerLocked);
}

void TsgDXFLayer::SetXrefLink(bool link) {
  // Both bits change together, so a layer is not left marked as a link but unresolved.
  const std::uint32_t bits = kLayerXrefLink | kLayerXrefResolved;
  flags_ = link ? (flags_ | bits) : (flags_ & ~bits);
}

bool TsgDXFLayer::IsPlotting() const { return PlotFlag() && !SameNames(Name(), "DEFPOINTS"); }

void TsgDXFLayer::SetName(const std::string& name) {
  TsgDXFPenTableItem::SetName(name);
  // Freezes at once on naming; giving the layer another name later does not thaw it.
  if (SameNames(name, kConstraintsLayer)) SetFrozen(true);
}

const TsgLines* TsgDXFLayer::Pattern() const {
  const TsgDXFLineType* lt = LineType();
  return lt ? lt->Pattern() : nullptr;
}

void TsgDXFLayer::Prepare(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::Prepare(converter);
  if (colorKind_ == TsgColorKind::Index && colorValue_ < 0) {
    // A negative colour number is how files say "layer off".
    colorValue_ = colorValue_ == INT32_MIN ? INT32_MAX : -colorValue_;
    SetVisible(false);
  }
  // A layer is where BYLAYER would look, so it cannot defer to another line type itself. Without a
  // converter it ends with none.
  if (const TsgDXFLineType* lt = LineType(); lt && (lt->IsByLayer() || lt->IsByBlock())) {
    SetLineType(converter ? converter->LineTypeByName("CONTINUOUS") : nullptr);
  }
  // Repeated because the flags may have been overwritten after the name was set.
  if (SameNames(Name(), kConstraintsLayer)) SetFrozen(true);
}

void TsgDXFLayer::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::ResolveReferences(converter);
  if (!lineType_.HasLink() || !converter) return;
  TsgDXFEntity* found = lineType_.Link()->Resolve(converter->SectionByKind(skLTypes));
  // A link that leads to something other than a line type ends as null.
  lineType_.Set(dynamic_cast<TsgDXFLineType*>(found));
}

void TsgDXFLayer::ClearData() {
  TsgDXFPenTableItem::ClearData();
  lineType_.Clear();
}

void TsgDXFLayer::Assign(const TsgDXFEntity& source) {
  TsgDXFPenTableItem::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFLayer*>(&source)) {
    // A link is copied as a link, so that the copy can resolve it against its own converter.
    if (s->lineType_.HasLink())
      lineType_.SetLink(*s->lineType_.Link());
    else
      lineType_.Set(s->lineType_.Get());
    lineWeight_ = s->lineWeight_;
    plot_ = s->plot_;
    visible_ = s->visible_;
  }
}

// ---------------------------------------------------------------------------
// TsgDXFLineType

TsgDXFLineType::TsgDXFLineType() : lines_(std::make_unique<TsgLines>()) {}

TsgDXFLineType::~TsgDXFLineType() = default;

void TsgDXFLineType::SetName(const std::string& name) {
  // The three reserved names are stored in one fixed spelling, however the caller wrote them.
  for (std::string_view fixed : {"BYLAYER", "CONTINUOUS", "BYBLOCK"}) {
    if (SameNames(name, fixed)) {
      TsgDXFPenTableItem::SetName(std::string(fixed));
      return;
    }
  }
  TsgDXFPenTableItem::SetName(name);
}

void TsgDXFLineType::SetLineTypeScale(double scale) {
  TsgDXFPenTableItem::SetLineTypeScale(scale);
  // The pattern has its own scale, which must follow the record's.
  lines_->SetScale(scale);
}

bool TsgDXFLineType::IsByLayer() const { return SameNames(named_.Name, "BYLAYER"); }
bool TsgDXFLineType::IsByBlock() const { return SameNames(named_.Name, "BYBLOCK"); }
bool TsgDXFLineType::IsContinuousName() const { return SameNames(named_.Name, "CONTINUOUS"); }

void TsgDXFLineType::Prepare(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::Prepare(converter);
  lines_->Prepare(converter);
  // Comes after the pattern's own Prepare so that the name overrules any dashes stored under it.
  if (IsContinuousName()) lines_->MakeContinuous();
}

void TsgDXFLineType::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::ResolveReferences(converter);
  if (!converter) return;
  TsgDXFEntity* styles = converter->SectionByKind(skStyles);
  for (int i = 0; i < lines_->ElementCount(); ++i) {
    TsgLTypeElement* e = lines_->Element(i);
    // Only elements with a linked text style need a lookup; the rest stay as they are.
    if (!e->Style || !e->Style->HasLink()) continue;
    TsgDXFEntity* found = e->Style->Link()->Resolve(styles);
    e->Style->Set(dynamic_cast<TsgDXFStyle*>(found));
  }
}

void TsgDXFLineType::Assign(const TsgDXFEntity& source) {
  TsgDXFPenTableItem::Assign(source);
  // Copies into the existing TsgLines, so pointers already handed out to it remain valid.
  if (auto* s = dynamic_cast<const TsgDXFLineType*>(&source)) *lines_ = *s->lines_;
}

}  // namespace plotwright
