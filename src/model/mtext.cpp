#include "model/mtext.h"

#include "model/blocks.h"
#include "model/converter.h"
#include "model/styles.h"

namespace plotwright {

TsgDXFMText::TsgDXFMText() : internal_(std::make_unique<TsgDXFBlock>()) {
  internal_->SetOwner(this);
}

TsgDXFMText::~TsgDXFMText() { SetBlock(nullptr); }

TsgDXFStyle* TsgDXFMText::Style() const { return dynamic_cast<TsgDXFStyle*>(style_.Get()); }
void TsgDXFMText::SetStyle(TsgDXFStyle* style) { style_.Set(style); }
void TsgDXFMText::SetStyleLink(TsgLinkObject link) { style_.SetLink(std::move(link)); }

bool TsgDXFMText::Parse(TsgDXFConverter*, std::vector<TsgEntityPtr>*, double, TsgColorCAD) {
  return false;
}

void TsgDXFMText::Prepare(TsgDXFConverter* converter) {
  box_ = EmptyBox;
  (void)converter;
}

void TsgDXFMText::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFInsert::ResolveReferences(converter);
}

void TsgDXFMText::Assign(const TsgDXFEntity& source) { TsgDXFInsert::Assign(source); }

TsgMTextParser::TsgMTextParser(double height, double widthFactor, bool shxDefault)
    : shxDefault_(shxDefault) {
  current_.Height = height;
  current_.WidthFactor = widthFactor;
}

void TsgMTextParser::Parse(std::string_view) { Runs.clear(); }

}  // namespace plotwright
