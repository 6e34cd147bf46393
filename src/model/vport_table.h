// View-table record (VPORT table): how model space is seen when shown
// directly. "*ACTIVE" is the active view.
#pragma once

#include "model/entity.h"

namespace plotwright {

// World-to-view rotation of a view direction and a twist angle (degrees):
// the world is seen along -direction, turned by the twist about the line of sight.
TFMatrix ViewDirectionMatrix(const TFPoint& direction, double twistDegrees);

class TsgDXFVport : public TsgDXFOwneredItem {
 public:
  const char* ClassName() const override { return "TsgDXFVport"; }
  void Assign(const TsgDXFEntity& source) override;
  // "*ACTIVE" becomes the database's active view.
  void Prepare(TsgDXFConverter* converter) override;

  const TFPoint& ViewDirection() const { return viewDirection_; }
  // (0,0,0) stores (0,0,1).
  void SetViewDirection(const TFPoint& direction);

  std::int32_t CircleZoomPercent = 100;
  double ViewAspectRatio = 1.0;
  TFPoint ViewCenterPoint{0, 0, 0};
  double ViewHeight = 0.0;
  TFPoint ViewTarget{0, 0, 0};
  double ViewTwistAngle = 0.0;  // degrees
  TFPoint UCSOrigin{0, 0, 0};
  TFPoint UCSYDir{0, 1, 0};
  TFPoint UCSXDir{1, 0, 0};
  std::uint8_t UCSVP = 0;

 private:
  TFPoint viewDirection_{0, 0, 1};
};

}  // namespace plotwright
