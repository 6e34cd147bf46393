// Dimension style record of the DIMSTYLE table: the dimension variables and
// the text style. Arrow blocks and the variable accessors belong to the
// dimension family.
#pragma once

#include "model/entity.h"
#include "model/header_vars.h"

namespace plotwright {

class TsgDXFStyle;

class TsgDXFDimensionStyle : public TsgDXFPenTableItem {
 public:
  TsgDXFDimensionStyle();
  ~TsgDXFDimensionStyle() override;
  const char* ClassName() const override { return "TsgDXFDimensionStyle"; }

  TsgDXFStyle* DimTxSty() const;
  void SetDimTxSty(TsgDXFStyle* style);
  void SetDimTxStyLink(TsgLinkObject link) { textStyle_.SetLink(std::move(link)); }
  const TsgTableItem& DimTxStyItem() const { return textStyle_; }

  TsgDimStyle& Vars() { return vars_; }
  const TsgDimStyle& Vars() const { return vars_; }
  // Copies the header's dimension variables (the built-in ones without a
  // header) and clears the text style.
  void SetHeaderDefaults(const TsgHeadVarStruct* header);

  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  TsgTableItem textStyle_;
  TsgDimStyle vars_;
};

}  // namespace plotwright
