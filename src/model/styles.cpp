#include "model/styles.h"

namespace plotwright {

TsgDXFStyle::TsgDXFStyle() { named_.Name = "STANDARD"; }

void TsgDXFStyle::Assign(const TsgDXFEntity& source) {
  TsgDXFPenTableItem::Assign(source);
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

}  // namespace plotwright
