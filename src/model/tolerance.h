// Geometric tolerances: multi-line text laid out in frames.
#pragma once

#include "model/dim_styles.h"
#include "model/mtext.h"

namespace plotwright {

// The inherited text and height hold the stored values; the scaled height and the compartment
// separators exist only while Prepare runs.
class TsgDXFTolerance : public TsgDXFMText {
 public:
  TsgDXFTolerance();
  ~TsgDXFTolerance() override;
  const char* ClassName() const override { return "TsgDXFTolerance"; }
  TsgCADEntityKind Kind() const override { return ceTolerance; }

  const TsgColorCAD& DimLineColor() const { return dimLineColor_; }
  void SetDimLineColor(const TsgColorCAD& c) { dimLineColor_ = c; }
  double DimScaleOverall() const { return dimScaleOverall_; }
  // Narrowed to float, so 0.1 reads back as about 0.1000000015; compare with a tolerance.
  void SetDimScaleOverall(double s) { dimScaleOverall_ = static_cast<float>(s); }
  TsgDXFDimensionStyle* DimStyle() const;
  void SetDimStyle(TsgDXFDimensionStyle* style);
  void SetDimStyleLink(TsgLinkObject link);

  // Appends to the list without clearing it and returns whether the list grew.
  bool WriteOverrides(TsgCADExtendedData& list) const override;
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  // Color handed to the frames and written with the overrides.
  TsgColorCAD dimLineColor_ = TsgColorCAD::FromIndex(clByLayer);
  float dimScaleOverall_ = 1.0f;
  // Set directly, or through a link that ResolveReferences looks up among the dimension styles.
  TsgTableItem dimStyle_;
};

}  // namespace plotwright
