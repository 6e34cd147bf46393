/*
 * Prepares a tolerance as framed multi-line text: it settles the dimension and text styles, lays
 * the text out at a scaled height and adds the frame entities to the internal block of that text.
 * The stored text and height give way to display values during Prepare and come back at its end. A
 * dimension style given as a link becomes an object in ResolveReferences, which Prepare relies on
 * when it looks for a default height and text style.
 */
#include "model/tolerance.h"

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/extended_data.h"
#include "model/styles.h"

namespace plotwright {

TsgDXFTolerance::TsgDXFTolerance() = default;
TsgDXFTolerance::~TsgDXFTolerance() = default;

// Gives null when the item is empty or holds an entity of another type, so callers must test the
// result.
TsgDXFDimensionStyle* TsgDXFTolerance::DimStyle() const {
  return dynamic_cast<TsgDXFDimensionStyle*>(dimStyle_.Get());
}

void TsgDXFTolerance::SetDimStyle(TsgDXFDimensionStyle* style) { dimStyle_.Set(style); }

void TsgDXFTolerance::SetDimStyleLink(TsgLinkObject link) { dimStyle_.SetLink(std::move(link)); }

// The order of the calls is the format: inside the braces each 1070 item holds a code and the item
// after it holds that code's value, such as 40 followed by the overall scale.
bool TsgDXFTolerance::WriteOverrides(TsgCADExtendedData& list) const {
  const int before = list.Count();
  list.AddString(1001, "ACAD");
  list.AddString(1000, "DSTYLE");
  list.AddString(1002, "{");
  list.AddInt16(1070, 176);
  list.AddInt16(1070, static_cast<std::int16_t>(dimLineColor_.Value));
  // A style without a handle can't be referred to, so its pair is left out as a whole.
  if (const TsgDXFStyle* style = Style(); style && style->Handle() != 0) {
    list.AddInt16(1070, 340);
    list.AddInt64(1005, static_cast<std::int64_t>(style->Handle()));
  }
  list.AddInt16(1070, 40);
  list.AddDouble(1040, dimScaleOverall_);
  list.AddInt16(1070, 140);
  list.AddDouble(1040, Height());
  list.AddString(1002, "}");
  return list.Count() > before;
}

void TsgDXFTolerance::Prepare(TsgDXFConverter* converter) {
  if (!DimStyle() && !dimStyle_.HasLink() && converter) {
    if (TsgDXFDimensionStyle* standard = converter->DimStyleByName("STANDARD"))
      SetDimStyle(standard);
  }
  const TsgDXFDimensionStyle* style = DimStyle();
  // The dimension style's text style goes before STANDARD. Unlike the text and height, this
  // binding stays after Prepare.
  if (!Style() && converter) {
    TsgDXFStyle* text = style ? style->DimTxSty() : nullptr;
    SetStyle(text ? text : converter->TextStyleByName("STANDARD"));
  }
  const double savedHeight = Height();
  double height = savedHeight;
  // A stored height of 0 defers to the dimension style. With a style height of 2.5 and an overall
  // scale of 2 the text is laid out at 5; a negative scale counts by its magnitude.
  if (height == 0 && style) height = style->DimTxt();
  double scale = dimScaleOverall_;
  if (!std::isfinite(scale) || scale == 0) scale = 1.0;
  height *= std::fabs(scale);
  if (!std::isfinite(height)) height = 0.0;

  // "%%v" separates the compartments of a frame.
  const std::string savedText = TextValue();
  std::string shown = savedText;
  // The replacement contains no "%%v", so searching on from the same position ends. "A%%vB"
  // becomes "A | B".
  for (std::size_t at = shown.find("%%v"); at != std::string::npos; at = shown.find("%%v", at))
    shown.replace(at, 3, " | ");
  for (std::size_t at = shown.find("%%V"); at != std::string::npos; at = shown.find("%%V", at))
    shown.replace(at, 3, " | ");
  SetTextValue(shown);
  SetHeight(height);

  std::vector<TsgEntityPtr> frames;
  if (converter) Parse(converter, &frames, height, dimLineColor_);
  TsgDXFMText::Prepare(converter);
  TsgDXFBlock* block = InternalBlock();
  // The frames wait until the base class has laid out the text, then join its internal block.
  // Without a block they are dropped.
  if (block && !frames.empty()) {
    block->SetLoaded(false);
    for (TsgEntityPtr& frame : frames) block->Add(frame);
    block->Prepare(converter);
    const TFRect inner = block->GetBox();
    if (!IsBadBox(inner)) {
      // The block's box is in the block's own coordinates and must pass through Matrix() before it
      // can widen the world box.
      const TFRect world = TransformBox(inner, Matrix());
      if (IsBadBox(box_))
        box_ = world;
      else
        UnionBox(box_, world);
    }
  }
  // Without this a second Prepare would scale again, from 5 to 10 in the example above. A return
  // added before this point must restore both values too.
  SetTextValue(savedText);
  SetHeight(savedHeight);
}

void TsgDXFTolerance::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFMText::ResolveReferences(converter);
  if (!converter || !dimStyle_.HasLink()) return;
  TsgDXFEntity* found = dimStyle_.Link()->Resolve(converter->SectionByKind(skDimStyles));
  // A link that finds nothing, or an entity of another type, clears the item, which lets Prepare
  // fall back to STANDARD.
  if (auto* style = dynamic_cast<TsgDXFDimensionStyle*>(found))
    dimStyle_.Set(style);
  else
    dimStyle_.Clear();
}

void TsgDXFTolerance::ClearData() {
  TsgDXFMText::ClearData();
  dimStyle_.Clear();
}

void TsgDXFTolerance::Assign(const TsgDXFEntity& source) {
  TsgDXFMText::Assign(source);
  auto* s = dynamic_cast<const TsgDXFTolerance*>(&source);
  if (!s || s == this) return;
  dimLineColor_ = s->dimLineColor_;
  dimScaleOverall_ = s->dimScaleOverall_;
  // An unresolved link is copied as a link, so the copy resolves it for itself.
  if (s->dimStyle_.HasLink())
    dimStyle_.SetLink(*s->dimStyle_.Link());
  else
    dimStyle_.Set(s->DimStyle());
}

}  // namespace plotwright
