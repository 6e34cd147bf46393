// Leaders: a polyline or spline path from an arrow tip, with an arrowhead
// insert the leader owns.
#pragma once

#include <cstdint>
#include <memory>

#include "model/dim_styles.h"
#include "model/inserts.h"
#include "model/splines.h"

namespace plotwright {

class TsgDXFLeader : public TsgDXFSpline {
 public:
  TsgDXFLeader();
  ~TsgDXFLeader() override;
  const char* ClassName() const override { return "TsgDXFLeader"; }
  TsgCADEntityKind Kind() const override { return ceLeader; }

  // Arrowhead shown (non-zero).
  std::uint8_t Arrowhead() const { return arrowhead_; }
  void SetArrowhead(std::uint8_t on) { arrowhead_ = on; }
  // 1: the path is a spline through the vertices.
  std::uint8_t LeaderPathType() const { return pathType_; }
  void SetLeaderPathType(std::uint8_t t) { pathType_ = t; }
  const TFPoint& Tip() const { return tip_; }
  const TFPoint& LastVertex() const { return last_; }
  // Direction of the arrow in degrees (computed by Prepare).
  double ArrowAngle() const { return arrowAngle_; }
  TsgDXFInsert& ArrowInsert() const { return *arrow_; }

  TsgDXFDimensionStyle* DimStyle() const;
  void SetDimStyle(TsgDXFDimensionStyle* style);
  void SetDimStyleLink(TsgLinkObject link);
  TsgDXFDimensionProperties& Properties();
  TsgDXFDimensionProperties* PropertiesIfAny() const { return properties_.get(); }
  const TsgDXFDimensionStyle* Vars() const;
  // Leader-arrow kind (slot 4), arrow size and overall scale.
  int ArrowType() const;
  double ArrowSize() const;
  double DimScale() const;

  // The hook line the readers add after the last vertex (see the readers).
  void AddHookLine(bool fromDxf, int directionFlag, double textWidth, double gap, int hookFlag,
                   const TFPoint& direction);

  void SetColor(const TsgColorCAD& color) override;
  void SetVisible(bool visible) override;
  TFRect GetBox() const override { return box_; }
  bool WriteOverrides(TsgCADExtendedData& list) const override;
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void SetConverter(TsgDXFConverter* converter) override;
  // The path first, then the arrowhead when both are visible.
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  // A spline path passes through the vertices.
  void FinishPoints(TsgDXFConverter* converter) override;

 private:
  std::uint8_t arrowhead_ = 1;
  TFPoint tip_{0, 0, 0};
  std::unique_ptr<TsgDXFInsert> arrow_;
  TsgDimStyleUse StyleUse() { return {dimStyle_, properties_}; }
  TsgTableItem dimStyle_;
  std::uint8_t pathType_ = 0;
  TFPoint last_{0, 0, 0};
  std::unique_ptr<TsgDXFDimensionProperties> properties_;
  double arrowAngle_ = 0.0;
};

}  // namespace plotwright
