/*
 * Builds the world-to-view rotation for a view direction and twist, and keeps the entries of the
 * viewport table. While being prepared, the entry named *ACTIVE registers itself with the
 * converter as the active view.
 */
#include "model/vport_table.h"

#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/groups.h"

namespace plotwright {

TFMatrix ViewDirectionMatrix(const TFPoint& direction, double twistDegrees) {
  TFPoint dir = direction;
  if (dir.x == 0.0 && dir.y == 0.0 && dir.z == 0.0) dir = UnitZ;
  // The extrusion matrix maps view to world; its transpose maps world to view.
  const TFMatrix e = ExtrusionMatrix(dir);
  // The extrusion axes are perpendicular unit vectors, so the transpose is also the inverse.
  TFMatrix toView = IdentityMatrix;
  toView.XAxis = TFPoint{e.XAxis.x, e.YAxis.x, e.ZAxis.x};
  toView.YAxis = TFPoint{e.XAxis.y, e.YAxis.y, e.ZAxis.y};
  toView.ZAxis = TFPoint{e.XAxis.z, e.YAxis.z, e.ZAxis.z};
  // The twist turns the picture about the line of sight, so it must follow the change to view
  // coordinates.
  if (twistDegrees != 0.0) toView = FMatMul(toView, ZRotationMatrix(twistDegrees));
  return toView;
}

// A zero vector has no direction, so it is stored as a view straight down the Z axis.
void TsgDXFVport::SetViewDirection(const TFPoint& direction) {
  if (direction.x == 0.0 && direction.y == 0.0 && direction.z == 0.0)
    viewDirection_ = UnitZ;
  else
    viewDirection_ = direction;
}

void TsgDXFVport::Prepare(TsgDXFConverter* converter) {
  TsgDXFOwneredItem::Prepare(converter);
  if (converter && SameNames(Name(), "*ACTIVE")) converter->SetActiveVPort(this);
}

void TsgDXFVport::Assign(const TsgDXFEntity& source) {
  TsgDXFOwneredItem::Assign(source);
  if (auto* s = dynamic_cast<const TsgDXFVport*>(&source)) {
    CircleZoomPercent = s->CircleZoomPercent;
    ViewAspectRatio = s->ViewAspectRatio;
    ViewCenterPoint = s->ViewCenterPoint;
    viewDirection_ = s->viewDirection_;
    ViewHeight = s->ViewHeight;
    ViewTarget = s->ViewTarget;
    ViewTwistAngle = s->ViewTwistAngle;
    UCSOrigin = s->UCSOrigin;
    UCSYDir = s->UCSYDir;
    UCSXDir = s->UCSXDir;
    UCSVP = s->UCSVP;
  }
}

}  // namespace plotwright
