// Dimensions: inserts of a block that holds the dimension's graphics. Files
// normally supply the block; for a dimension without one the model builds it
// from the definition points, the dimension variables and the arrowhead
// blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/dim_styles.h"
#include "model/inserts.h"

namespace plotwright {

// Dimension types (Flags & 7).
enum TsgDimType : std::uint8_t {
  dtLinear = 0,
  dtAligned = 1,
  dtAngular = 2,
  dtDiameter = 3,
  dtRadius = 4,
  dtAngular3Point = 5,
  dtOrdinate = 6,
};
// The text was placed by the user (MiddlePoint is its position).
inline constexpr std::uint32_t kDimUserText = 0x80;
// Ordinate dimension measuring x (otherwise y).
inline constexpr std::uint32_t kDimOrdinateX = 0x40;

// Formats a measured value with decimals digits after a comma, rounded to
// 7 significant digits first (as the generated dimension texts show it).
std::string FormatDimensionValue(double value, int decimals);

class TsgDXFDimension : public TsgDXFInsert {
 public:
  TsgDXFDimension();
  ~TsgDXFDimension() override;
  const char* ClassName() const override { return "TsgDXFDimension"; }
  TsgCADEntityKind Kind() const override { return ceDimension; }

  const TFPoint& ArcDefPoint() const { return arcDefPoint_; }
  void SetArcDefPoint(const TFPoint& p) { arcDefPoint_ = p; }
  const TFPoint& DefPoint() const { return defPoint_; }
  void SetDefPoint(const TFPoint& p) { defPoint_ = p; }
  const TFPoint& LinDefPoint1() const { return linDefPoint1_; }
  void SetLinDefPoint1(const TFPoint& p) { linDefPoint1_ = p; }
  const TFPoint& LinDefPoint2() const { return linDefPoint2_; }
  void SetLinDefPoint2(const TFPoint& p) { linDefPoint2_ = p; }
  const TFPoint& MiddlePoint() const { return middlePoint_; }
  void SetMiddlePoint(const TFPoint& p) { middlePoint_ = p; }
  const TFPoint& RadDefPoint() const { return radDefPoint_; }
  void SetRadDefPoint(const TFPoint& p) { radDefPoint_ = p; }
  const std::string& TextOverride() const { return textOverride_; }
  void SetTextOverride(const std::string& s) { textOverride_ = s; }
  double TextRotation() const { return textRotation_; }
  void SetTextRotation(double degrees) { textRotation_ = degrees; }
  std::uint32_t Flags() const override { return dimFlags_; }
  void SetFlags(std::uint32_t flags) override { dimFlags_ = flags; }
  int DimType() const { return static_cast<int>(dimFlags_ & 7u); }
  // An arc-length dimension: the geometry of a three-point angular dimension
  // (centre RadDefPoint, arc ends LinDefPoint1 and LinDefPoint2, dimension
  // arc through DefPoint) that shows the length of the arc, after the arc
  // symbol.
  bool IsArcLength() const { return arcLength_; }
  void SetArcLength(bool value) { arcLength_ = value; }
  // Entity visibility is kept apart from the dimension flags.
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }

  TsgDXFDimensionStyle* DimStyle() const;
  // Binds the style; existing properties follow it and lose their overrides.
  void SetDimStyle(TsgDXFDimensionStyle* style);
  void SetDimStyleLink(TsgLinkObject link);
  const TsgTableItem& DimStyleItem() const { return dimStyle_; }
  // The overrides, created on first use with the style as parent.
  TsgDXFDimensionProperties& Properties();
  TsgDXFDimensionProperties* PropertiesIfAny() const { return properties_.get(); }
  // Variables through the properties (the style when there are none).
  const TsgDXFDimensionStyle* Vars() const;
  int FirstArrowKind() const;
  int SecondArrowKind() const;

  // A block of the file; nil and generated ("sgDim") blocks are ignored.
  void SetDimBlock(TsgDXFEntity* blockOrRecord);
  void SetDimBlockLink(TsgLinkObject link);
  // The block was built by the model.
  bool HasGeneratedBlock() const;

  bool WriteOverrides(TsgCADExtendedData& list) const override;
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void SetConverter(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  // Builds (or rebuilds) the block from the definition points; false when the
  // type or the points give nothing to draw.
  bool GenerateBlock(TsgDXFConverter* converter);

  TFPoint arcDefPoint_{0, 0, 0};
  TFPoint defPoint_{0, 0, 0};
  TsgDimStyleUse StyleUse() { return {dimStyle_, properties_}; }
  TsgTableItem dimStyle_;
  std::uint32_t dimFlags_ = 0;
  TFPoint linDefPoint1_{0, 0, 0};
  TFPoint linDefPoint2_{0, 0, 0};
  TFPoint middlePoint_{0, 0, 0};
  TFPoint radDefPoint_{0, 0, 0};
  std::string textOverride_;
  double textRotation_ = 0.0;
  std::unique_ptr<TsgDXFDimensionProperties> properties_;
  bool visible_ = true;
  bool arcLength_ = false;
};

}  // namespace plotwright
