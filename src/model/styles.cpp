/*
 * Copies text style records and registers those without a TrueType face in the converter's SHX
 * font list. The entry that Prepare gets back is kept in the style, which ties the record to that
 * list.
 */
#include "model/styles.h"

#include "kernel/shx_font_list.h"
#include "model/converter.h"

namespace plotwright {

TsgDXFStyle::TsgDXFStyle() { named_.Name = "STANDARD"; }

void TsgDXFStyle::Assign(const TsgDXFEntity& source) {
  TsgDXFPenTableItem::Assign(source);
  // ShxStyle is left out, so a copy gets an entry of its own when prepared.
  if (auto* s = dynamic_cast<const TsgDXFStyle*>(&source)) {
    BigFont = s->BigFont;
    FixedHeight = s->FixedHeight;
    FontName = s->FontName;
    FontStyle = s->FontStyle;
    LastHeightUsed = s->LastHeightUsed;
    ObliqueAngle = s->ObliqueAngle;
    PrimaryFont = s->PrimaryFont;
    TextGenFlags = s->TextGenFlags;
    WidthFactor = s->WidthFactor;
  }
}

void TsgDXFStyle::Prepare(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::Prepare(converter);
  // A set ShxStyle also marks the style as registered; fonts changed afterwards do not reach the
  // list through Prepare.
  if (!converter || ShxStyle) return;
  // TrueType styles have nothing for the SHX list.
  if (!FontName.empty()) return;
  const bool shapeFile = (Flags() & kShapeFile) != 0;
  ShxStyle = converter->ShxFonts().AddTextStyle(shapeFile ? std::string_view() : Name(), PrimaryFont,
                                                BigFont, FixedHeight, WidthFactor,
                                                (Flags() & kVertical) != 0);
}

}  // namespace plotwright
