/*
 * Stores the dimension variables, text style and arrow blocks of a dimension style, and layers
 * per-object overrides on top. Reads and writes of a variable go through ValueSource, which picks
 * the object holding the value: the style itself, or for an override set either that set or its
 * parent, depending on a bit per variable. References may start as links, which ResolveReferences
 * turns into objects; a style's Prepare then fills the arrow slots still lacking a block.
 * Overrides travel as group code and value pairs, written by WriteOverrideData and applied by
 * ApplyDimVarOverride.
 */
#include "model/dim_styles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "model/arrowheads.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/extended_data.h"
#include "model/inserts.h"
#include "model/styles.h"

namespace plotwright {

namespace {

// The position in this table is the arrow kind, so the order is fixed: "_DOT" is 3, "_USERARROW"
// must stay at kArrowUser (19) and "_NONE" at kArrowNone (20). Names are upper case with the
// underscore, the form ArrowKindOfName builds before comparing.
constexpr std::array<std::string_view, kArrowKindCount> kArrowNames = {
    "_CLOSEDFILLED", "_CLOSEDBLANK", "_CLOSED",   "_DOT",       "_ARCHTICK",   "_OBLIQUE",
    "_OPEN",         "_ORIGIN",      "_ORIGIN2",  "_OPEN90",    "_OPEN30",     "_DOTSMALL",
    "_DOTBLANK",     "_SMALL",       "_BOXBLANK", "_BOXFILLED", "_DATUMBLANK", "_DATUMFILLED",
    "_INTEGRAL",     "_USERARROW",   "_NONE"};

// Group codes by variable number (0: no variable has that number).
constexpr std::array<int, 32> kVarCodes = {41,  342, 343, 344, 341, 281, 282, 75,  76,  176, 177,
                                           178, 371, 372, 174, 144, 271, 140, 77,  141, 340, 147,
                                           44,  42,  73,  74,  40,  0,   0,   173, 0,   0};

// Arrow slots count from 1 while arrows_ and ArrowKinds count from 0, hence the slot - 1 at each
// access. A slot number is also the variable number of its block (dvDimBlk = 1 to dvDimRBlk = 4),
// so it can be passed to ValueSource as it is.
bool ValidSlot(int slot) { return slot >= 1 && slot <= 4; }

}  // namespace

int DimVarCode(int number) {
  if (number < 0 || number >= static_cast<int>(kVarCodes.size())) return 0;
  return kVarCodes[static_cast<std::size_t>(number)];
}

int DimVarOfCode(int code) {
  // Unused entries of kVarCodes hold 0, so without this test code 0 would match the gap at number
  // 27.
  if (code == 0) return -1;
  for (std::size_t i = 0; i < kVarCodes.size(); ++i)
    if (kVarCodes[i] == code) return static_cast<int>(i);
  return -1;
}

std::string_view ArrowKindName(int kind) {
  if (kind < 0 || kind >= kArrowKindCount) return {};
  return kArrowNames[static_cast<std::size_t>(kind)];
}

int ArrowKindOfName(std::string_view name, int defaultKind) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // Reached also by a name of blanks alone, since trimming comes first. It keeps name.front()
  // below from reading an empty view.
  if (name.empty()) return defaultKind;
  std::string upper;
  upper.reserve(name.size() + 1);
  // Makes "Dot" and "_DOT" equal: " Dot " is trimmed, becomes "_DOT" and gives kind 3.
  if (name.front() != '_') upper.push_back('_');
  for (char c : name)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  for (std::size_t i = 0; i < kArrowNames.size(); ++i)
    if (kArrowNames[i] == upper) return static_cast<int>(i);
  return kArrowUser;
}

// ---------------------------------------------------------------------------
// Style

TsgDXFDimensionStyle::TsgDXFDimensionStyle() {
  named_.Name = "STANDARD";
  vars_ = DefaultDimStyle();
}

// Defined here because the header only forward-declares TsgDXFInsert, and destroying the
// unique_ptr in an arrow slot needs the complete type.
TsgDXFDimensionStyle::~TsgDXFDimensionStyle() = default;

TsgDXFDimensionStyle* TsgDXFDimensionStyle::ValueSource(int, bool) { return this; }

TsgDXFStyle* TsgDXFDimensionStyle::DimTxSty() const {
  return dynamic_cast<TsgDXFStyle*>(ValueSource(dvDimTxSty)->textStyle_.Get());
}

// Writing through ValueSource makes an override set mark dvDimTxSty as overridden and keep the
// style itself, leaving its parent unchanged.
void TsgDXFDimensionStyle::SetDimTxSty(TsgDXFStyle* style) {
  ValueSource(dvDimTxSty, true)->textStyle_.Set(style);
}

void TsgDXFDimensionStyle::SetDimTxStyLink(TsgLinkObject link) {
  ValueSource(dvDimTxSty, true)->textStyle_.SetLink(std::move(link));
}

TsgDXFBlock* TsgDXFDimensionStyle::SlotBlock(int index) const {
  const ArrowSlot& s = arrows_[static_cast<std::size_t>(index)];
  return s.ref ? s.ref->Block() : nullptr;
}

// Puts a block into a slot of this very object, bypassing ValueSource, so no override bit is set
// and the stored arrow kind is left to the caller. A pending link is dropped even when block is
// null; the insert is kept for reuse.
void TsgDXFDimensionStyle::SetSlotBlock(int index, TsgDXFBlock* block) {
  ArrowSlot& s = arrows_[static_cast<std::size_t>(index)];
  s.link.reset();
  if (!block) {
    if (s.ref) s.ref->SetBlock(nullptr);
    return;
  }
  if (!s.ref) s.ref = std::make_unique<TsgDXFInsert>();
  s.ref->SetBlock(block);
}

// For an override set "own" means the slot of whichever object answers for that variable, so this
// may be the parent's block.
TsgDXFBlock* TsgDXFDimensionStyle::OwnArrowBlock(int slot) const {
  if (!ValidSlot(slot)) return nullptr;
  return ValueSource(slot)->SlotBlock(slot - 1);
}

TsgDXFBlock* TsgDXFDimensionStyle::ArrowBlock(int slot) const {
  if (!ValidSlot(slot)) return nullptr;
  TsgDXFBlock* b = OwnArrowBlock(slot);
  // The fallback asks for slot 1 afresh, so an override set that overrides only slot 1 supplies
  // its block here even if slot 2 is answered by the parent.
  if (!b && slot > 1) b = OwnArrowBlock(1);
  return b;
}

int TsgDXFDimensionStyle::ArrowKind(int slot) const {
  if (!ValidSlot(slot)) return 0;
  const std::uint8_t k = ValueSource(slot)->vars_.ArrowKinds[slot - 1];
  // Stored values past the table, other than the unset mark, answer as the user arrow: 21 gives
  // 19, while 255 goes on to the fallback.
  if (k != kArrowUnset) return k < kArrowKindCount ? k : kArrowUser;
  // The recursion ends after one step, because slot 1 answers 0 when unset.
  return slot == 1 ? 0 : ArrowKind(1);
}

void TsgDXFDimensionStyle::SetArrowBlock(int slot, TsgDXFEntity* blockOrRecord) {
  if (!ValidSlot(slot)) return;
  TsgDXFBlock* block = dynamic_cast<TsgDXFBlock*>(blockOrRecord);
  if (!block)
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(blockOrRecord)) block = record->Block();
  TsgDXFDimensionStyle* target = ValueSource(slot, true);
  target->SetSlotBlock(slot - 1, block);
  // Clearing stores kind 0, not kArrowUnset, so the slot then reports its own kind and no longer
  // that of slot 1.
  target->vars_.ArrowKinds[slot - 1] =
      static_cast<std::uint8_t>(block ? ArrowKindOfName(block->Name(), kArrowUser) : 0);
}

void TsgDXFDimensionStyle::SetArrowBlockLink(int slot, TsgLinkObject link) {
  if (!ValidSlot(slot)) return;
  TsgDXFDimensionStyle* target = ValueSource(slot, true);
  ArrowSlot& s = target->arrows_[static_cast<std::size_t>(slot - 1)];
  // The block is cleared on the insert directly; the slot then holds only the link until
  // ResolveReferences runs.
  if (s.ref) s.ref->SetBlock(nullptr);
  // A link by name already tells the kind; other links get the user kind until the block is found.
  // This has to precede the std::move below, which may empty link.Name.
  const int kind = link.Kind == TsgLinkObject::lkName ? ArrowKindOfName(link.Name, 0) : kArrowUser;
  s.link = std::make_unique<TsgLinkObject>(std::move(link));
  target->vars_.ArrowKinds[slot - 1] = static_cast<std::uint8_t>(kind);
}

void TsgDXFDimensionStyle::SetArrowKind(int slot, int kind) {
  if (!ValidSlot(slot)) return;
  // The unset mark and the user arrow have no block to look up and are stored unchanged; other
  // values outside the table become 19, so 30 is stored as 19. The slot's present block or link is
  // not touched on this path.
  if (kind == kArrowUnset || kind == kArrowUser || kind < 0 || kind >= kArrowKindCount) {
    const int stored = (kind == kArrowUnset || kind == kArrowUser) ? kind : kArrowUser;
    ValueSource(slot, true)->vars_.ArrowKinds[slot - 1] = static_cast<std::uint8_t>(stored);
    return;
  }
  TsgDXFBlock* block = ArrowBlockOfKind(Converter(), kind);
  if (block) {
    // SetArrowBlock derives the stored kind again from the name of the block.
    SetArrowBlock(slot, block);
  } else {
    // Without a block the kind alone is kept, so Prepare can try again for a slot that is still
    // empty.
    ValueSource(slot, true)->vars_.ArrowKinds[slot - 1] = static_cast<std::uint8_t>(kind);
  }
}

// Replaces the arrow kinds along with the other variables, since they are part of vars_, but
// leaves blocks and links in the arrow slots as they are.
void TsgDXFDimensionStyle::SetHeaderDefaults(const TsgHeadVarStruct* header) {
  vars_ = header ? header->DimProps : DefaultDimStyle();
  textStyle_.Clear();
}

void TsgDXFDimensionStyle::Prepare(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::Prepare(converter);
  if (!converter) converter = Converter();
  if (!converter) return;
  for (int slot = 1; slot <= 4; ++slot) {
    const ArrowSlot& s = arrows_[static_cast<std::size_t>(slot - 1)];
    // A slot with a link still waiting is skipped too: SetArrowKind could put a block there, and
    // SetSlotBlock would discard the link.
    if (SlotBlock(slot - 1) || s.link) continue;
    // An unset kind is written back as unset, so slots 2 to 4 go on following slot 1.
    SetArrowKind(slot, vars_.ArrowKinds[slot - 1]);
  }
}

void TsgDXFDimensionStyle::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::ResolveReferences(converter);
  if (!converter) return;
  if (textStyle_.HasLink()) {
    TsgDXFEntity* found = textStyle_.Link()->Resolve(converter->SectionByKind(skStyles));
    // An object of another type casts to null, which replaces the link with no text style.
    textStyle_.Set(dynamic_cast<TsgDXFStyle*>(found));
  }
  // Works on this object's own slots and vars_ instead of the public setters, so resolving the
  // links of an override set does not mark further variables as overridden.
  for (std::size_t i = 0; i < arrows_.size(); ++i) {
    ArrowSlot& s = arrows_[i];
    if (!s.link) continue;
    TsgDXFEntity* found = s.link->Resolve(converter->SectionByKind(skBlockRecords));
    // The link is used up whether or not it was found. After a failure the slot stays empty with
    // its kind unchanged, and a style's Prepare can then fill it from that kind.
    s.link.reset();
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(found)) {
      SetSlotBlock(static_cast<int>(i), record->Block());
      // A block found by handle now has a name to take the kind from.
      vars_.ArrowKinds[i] =
          static_cast<std::uint8_t>(ArrowKindOfName(record->Block()->Name(), kArrowUser));
    }
  }
}

void TsgDXFDimensionStyle::ClearData() {
  TsgDXFPenTableItem::ClearData();
  textStyle_.Clear();
  for (ArrowSlot& s : arrows_) {
    s.ref.reset();
    s.link.reset();
  }
}

// Copies the values stored in the source itself, not those it would answer through ValueSource.
// Each copy gets its own inserts and link objects, so the two styles can change their slots
// independently.
void TsgDXFDimensionStyle::Assign(const TsgDXFEntity& source) {
  TsgDXFPenTableItem::Assign(source);
  auto* s = dynamic_cast<const TsgDXFDimensionStyle*>(&source);
  if (!s || s == this) return;
  for (std::size_t i = 0; i < arrows_.size(); ++i) {
    SetSlotBlock(static_cast<int>(i), s->SlotBlock(static_cast<int>(i)));
    // Must follow SetSlotBlock, which drops the link of the slot.
    if (s->arrows_[i].link) arrows_[i].link = std::make_unique<TsgLinkObject>(*s->arrows_[i].link);
  }
  vars_ = s->vars_;
  if (s->textStyle_.HasLink())
    textStyle_.SetLink(*s->textStyle_.Link());
  else
    textStyle_.Set(s->textStyle_.Get());
}

// ---------------------------------------------------------------------------
// Overrides

TsgDXFDimensionStyle* TsgDXFDimensionProperties::ValueSource(int number, bool forWrite) {
  // The bit is set before the tests below, so a write finds its variable overridden and lands
  // here; a later read of the same variable then stays here as well.
  if (forWrite && number >= 0 && number < 32) overrideFlags_ |= 1u << number;
  TsgDXFDimensionStyle* parent = ParentStyle();
  if (!parent || parent == this) return this;
  // Numbers without a bit cannot be overridden, so even a write goes to the parent.
  if (number >= 32) return parent->ValueSource(number, forWrite);
  if (IsOverridden(number)) return this;
  return parent->ValueSource(number, false);
}

TsgDXFDimensionStyle* TsgDXFDimensionProperties::ParentStyle() const {
  return dynamic_cast<TsgDXFDimensionStyle*>(parent_.Get());
}

// The overrides and the old parent are dropped before the argument is checked, so null or a
// refused style leaves a set that answers from its own stored values.
void TsgDXFDimensionProperties::SetParentStyle(TsgDXFDimensionStyle* style) {
  overrideFlags_ = 0;
  parent_.Clear();
  // A chain of overrides is never built: properties follow a real style.
  if (!style || style == this || dynamic_cast<TsgDXFDimensionProperties*>(style)) return;
  // With no bits set, reads go to the parent; the copied values answer when there is no parent any
  // more, and give the variables not yet written a sensible start.
  Assign(*style);
  parent_.Set(style);
}

// Unlike SetParentStyle, a null or refused style changes nothing here, and no values are copied
// over the ones already overridden.
void TsgDXFDimensionProperties::AdoptParent(TsgDXFDimensionStyle* style) {
  if (!style || style == this || dynamic_cast<TsgDXFDimensionProperties*>(style)) return;
  parent_.Set(style);
}

void TsgDXFDimensionProperties::SetParentLink(TsgLinkObject link) {
  parent_.SetLink(std::move(link));
}

void TsgDXFDimensionProperties::Prepare(TsgDXFConverter* converter) {
  // Arrow slots are not filled here: writing them would mark overrides.
  if (parent_.HasLink() && converter) ResolveReferences(converter);
}

void TsgDXFDimensionProperties::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFDimensionStyle::ResolveReferences(converter);
  // The parent is set directly and not by SetParentStyle, which would clear the override bits
  // gathered while the link was waiting.
  if (!converter || !parent_.HasLink()) return;
  TsgDXFEntity* found = parent_.Link()->Resolve(converter->SectionByKind(skDimStyles));
  auto* style = dynamic_cast<TsgDXFDimensionStyle*>(found);
  if (style && style != this)
    parent_.Set(style);
  else
    parent_.Clear();
}

void TsgDXFDimensionProperties::ClearData() {
  TsgDXFDimensionStyle::ClearData();
  parent_.Clear();
}

// Each overridden variable becomes a pair: a 1070 item with its group code, then the value as
// 1040, 1070 or 1005. Values are taken from this object's own fields, which is where writes to an
// overridden variable go.
bool TsgDXFDimensionProperties::WriteOverrideData(TsgCADExtendedData& list) const {
  if (overrideFlags_ == 0) return false;
  static constexpr int kCodeOrder[] = {40,  41,  42,  44,  73,  74,  75,  76,  77,  140,
                                       141, 144, 147, 173, 174, 176, 177, 178, 271, 281,
                                       282, 340, 341, 342, 343, 344, 371, 372};
  const int before = list.Count();
  list.AddString(1001, "ACAD");
  list.AddString(1000, "DSTYLE");
  list.AddString(1002, "{");
  // Line weights are written in hundredths of a millimetre, rounded and capped to 16 bits: 0.25
  // gives 25.5, cut to 25. Zero and negative values are codes and pass unscaled, the reverse of
  // weight in ApplyDimVarOverride.
  auto hundredths = [](double mm) {
    return static_cast<std::int16_t>(mm > 0 ? std::clamp(mm * 100.0 + 0.5, 0.0, 32767.0) : mm);
  };
  // A block is named by the handle of its block record, the object ResolveReferences looks for. No
  // object gives 0, which for an arrow is read back as the closed filled kind.
  auto handleOf = [](const TsgDXFEntity* e) -> std::int64_t {
    if (const auto* b = dynamic_cast<const TsgDXFBlock*>(e))
      return static_cast<std::int64_t>(b->BlockRecord() ? b->BlockRecord()->Handle() : 0);
    return e ? static_cast<std::int64_t>(e->Handle()) : 0;
  };
  for (int code : kCodeOrder) {
    const int n = DimVarOfCode(code);
    if (!IsOverridden(n)) continue;
    list.AddInt16(1070, static_cast<std::int16_t>(code));
    const TsgDimStyle& v = vars_;
    switch (n) {
      case dvDimScale:
        list.AddDouble(1040, v.DimScale);
        break;
      case dvDimAsz:
        list.AddDouble(1040, v.DimAsz);
        break;
      case dvDimExo:
        list.AddDouble(1040, v.DimExo);
        break;
      case dvDimExe:
        list.AddDouble(1040, v.DimExe);
        break;
      case dvDimTxt:
        list.AddDouble(1040, v.DimTxt);
        break;
      case dvDimCen:
        list.AddDouble(1040, v.DimCen);
        break;
      case dvDimLFac:
        list.AddDouble(1040, v.DimLFac);
        break;
      case dvDimGap:
        list.AddDouble(1040, v.DimGap);
        break;
      case dvDimTih:
        list.AddInt16(1070, v.DimTih);
        break;
      case dvDimToh:
        list.AddInt16(1070, v.DimToh);
        break;
      case dvDimSE1:
        list.AddInt16(1070, v.DimSE1);
        break;
      case dvDimSE2:
        list.AddInt16(1070, v.DimSE2);
        break;
      case dvDimSah:
        list.AddInt16(1070, v.DimSah);
        break;
      case dvDimSD1:
        list.AddInt16(1070, v.DimSD1);
        break;
      case dvDimSD2:
        list.AddInt16(1070, v.DimSD2);
        break;
      case dvDimTad:
        list.AddInt16(1070, static_cast<std::int16_t>(v.DimTad));
        break;
      case dvDimTix:
        list.AddInt16(1070, static_cast<std::int16_t>(v.DimTix));
        break;
      case dvDimDec:
        list.AddInt16(1070, static_cast<std::int16_t>(v.DimDec));
        break;
      case dvDimClrD:
        list.AddInt16(1070, static_cast<std::int16_t>(v.DimClrD.Value));
        break;
      case dvDimClrE:
        list.AddInt16(1070, static_cast<std::int16_t>(v.DimClrE.Value));
        break;
      case dvDimClrT:
        list.AddInt16(1070, static_cast<std::int16_t>(v.DimClrT.Value));
        break;
      case dvDimLwD:
        list.AddInt16(1070, hundredths(v.DimLwD));
        break;
      case dvDimLwE:
        list.AddInt16(1070, hundredths(v.DimLwE));
        break;
      case dvDimTxSty:
        list.AddInt64(1005, handleOf(textStyle_.Get()));
        break;
      case dvDimRBlk:
      case dvDimBlk:
      case dvDimBlk1:
      case dvDimBlk2:
        list.AddInt64(1005, handleOf(SlotBlock(n - 1)));
        break;
      default:
        break;
    }
  }
  list.AddString(1002, "}");
  return list.Count() > before;
}

TsgDXFDimensionStyle* TsgDimStyleUse::Style() const {
  return dynamic_cast<TsgDXFDimensionStyle*>(Item.Get());
}

void TsgDimStyleUse::SetStyle(TsgDXFDimensionStyle* style) {
  // Returns before anything changes, so the current style and its overrides survive a refused
  // call.
  if (dynamic_cast<TsgDXFDimensionProperties*>(style)) return;
  Item.Set(style);
  if (Overrides) Overrides->SetParentStyle(style);
}

void TsgDimStyleUse::SetLink(TsgLinkObject link) {
  // Item takes a copy because the same link may be moved into the overrides below.
  Item.SetLink(link);
  if (Overrides) {
    // Drops the overrides and the old parent first; done after SetParentLink, it would clear the
    // new link.
    Overrides->SetParentStyle(nullptr);
    Overrides->SetParentLink(std::move(link));
  }
}

// The converter is used only when the set is created; later calls return the existing one
// unchanged. With neither a style nor a link, the new set has no parent and answers with the
// built-in defaults.
TsgDXFDimensionProperties& TsgDimStyleUse::Properties(TsgDXFConverter* converter) {
  if (!Overrides) {
    Overrides = std::make_unique<TsgDXFDimensionProperties>();
    Overrides->SetConverter(converter);
    if (TsgDXFDimensionStyle* style = Style())
      Overrides->SetParentStyle(style);
    else if (Item.HasLink())
      Overrides->SetParentLink(*Item.Link());
  }
  return *Overrides;
}

void ApplyDimVarOverride(TsgDXFDimensionProperties& p, const TsgDimVarOverride& o,
                         TsgDimOverrideLinks& links) {
  const double d = o.Number;
  const std::int32_t i = o.Integer;
  // Only 1 counts as on for the switch variables; 2 or -1 reads as off.
  const bool one = i == 1;
  // Line weights are hundredths of a millimetre; negative values are the
  // by-layer, by-block and default codes.
  const double weight = i > 0 ? i / 100.0 : static_cast<double>(i);
  switch (o.Code) {
    case 40:
      p.SetDimScale(d);
      break;
    case 41:
      p.SetDimAsz(std::fabs(d));
      break;
    case 42:
      p.SetDimExo(d);
      break;
    case 44:
      p.SetDimExe(d);
      break;
    case 140:
      p.SetDimTxt(std::fabs(d));
      break;
    case 141:
      p.SetDimCen(d);
      break;
    case 144:
      p.SetDimLFac(std::fabs(d));
      break;
    case 147:
      p.SetDimGap(d);
      break;
    case 73:
      p.SetDimTih(one);
      break;
    case 74:
      p.SetDimToh(one);
      break;
    case 75:
      p.SetDimSE1(one);
      break;
    case 76:
      p.SetDimSE2(one);
      break;
    case 173:
      p.SetDimSah(one);
      break;
    case 281:
      p.SetDimSD1(one);
      break;
    case 282:
      p.SetDimSD2(one);
      break;
    case 77:
      p.SetDimTad(i);
      break;
    case 174:
      p.SetDimTix(i);
      break;
    case 271:
      p.SetDimDec(i);
      break;
    case 176:
      p.SetDimClrD(TsgColorCAD::FromIndex(i));
      break;
    case 177:
      p.SetDimClrE(TsgColorCAD::FromIndex(i));
      break;
    case 178:
      p.SetDimClrT(TsgColorCAD::FromIndex(i));
      break;
    case 371:
      p.SetDimLwD(weight);
      break;
    case 372:
      p.SetDimLwE(weight);
      break;
    case 340:
      // A value item of another type carries no handle, so the override is ignored.
      if (o.ValueCode == 1005) links.SetTextStyle(p, o.Handle);
      break;
    case 341:
    case 342:
    case 343:
    case 344: {
      if (o.ValueCode != 1005) break;
      // Codes 342, 343 and 344 give slots 1, 2 and 3 by subtraction; 341 would give 0, so it is
      // mapped to slot 4 by hand.
      const int slot = o.Code == 341 ? 4 : o.Code - 341;
      // Handle 0 is handled here because links.SetArrowBlock must never receive it. SetArrowKind
      // still marks the slot as overridden, so the closed filled arrow wins over the parent's.
      if (o.Handle == 0)
        p.SetArrowKind(slot, 0);
      else
        links.SetArrowBlock(p, slot, o.Handle);
      break;
    }
    default:
      break;
  }
}

}  // namespace plotwright
