#include "model/dim_styles.h"

#include "model/converter.h"
#include "model/styles.h"

namespace plotwright {

TsgDXFDimensionStyle::TsgDXFDimensionStyle() {
  named_.Name = "STANDARD";
  vars_ = DefaultDimStyle();
}

TsgDXFDimensionStyle::~TsgDXFDimensionStyle() = default;

TsgDXFStyle* TsgDXFDimensionStyle::DimTxSty() const {
  return static_cast<TsgDXFStyle*>(textStyle_.Get());
}

void TsgDXFDimensionStyle::SetDimTxSty(TsgDXFStyle* style) { textStyle_.Set(style); }

void TsgDXFDimensionStyle::SetHeaderDefaults(const TsgHeadVarStruct* header) {
  vars_ = header ? header->DimProps : DefaultDimStyle();
  textStyle_.Clear();
}

void TsgDXFDimensionStyle::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFPenTableItem::ResolveReferences(converter);
  if (!textStyle_.HasLink() || !converter) return;
  TsgDXFEntity* found = textStyle_.Link()->Resolve(converter->SectionByKind(skStyles));
  textStyle_.Set(dynamic_cast<TsgDXFStyle*>(found));
}

void TsgDXFDimensionStyle::ClearData() {
  TsgDXFPenTableItem::ClearData();
  textStyle_.Clear();
}

void TsgDXFDimensionStyle::Assign(const TsgDXFEntity& source) {
  TsgDXFPenTableItem::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFDimensionStyle*>(&source)) {
    vars_ = s->vars_;
    if (s->textStyle_.HasLink())
      textStyle_.SetLink(*s->textStyle_.Link());
    else
      textStyle_.Set(s->textStyle_.Get());
  }
}

}  // namespace plotwright
