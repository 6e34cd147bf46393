/*
 * Derives a frame's rectangle from two opposite corners, copies frames and decodes the placement
 * block that sets them. GetBox is built on Corners, so both follow the stored points.
 */
#include "model/ole_frame.h"

#include <cstring>

#include "kernel/geometry.h"

namespace plotwright {

std::array<TFPoint, 4> TsgDXFOle2Frame::Corners() const {
  const TFPoint& a = point_;
  const TFPoint& b = lowerRight_;
  // The z of the lower-right corner is ignored: the four corners share the upper-left z.
  return {a, TFPoint{b.x, a.y, a.z}, TFPoint{b.x, b.y, a.z}, TFPoint{a.x, b.y, a.z}};
}

TFRect TsgDXFOle2Frame::GetBox() const {
  TFRect box = EmptyBox;
  for (const TFPoint& p : Corners()) ExpandBox(box, p);
  return box;
}

void TsgDXFOle2Frame::Assign(const TsgDXFEntity& source) {
  TsgDXFCustomVertex::Assign(source);
  if (const auto* s = dynamic_cast<const TsgDXFOle2Frame*>(&source)) {
    lowerRight_ = s->lowerRight_;
    flags_ = s->flags_;
    objectType_ = s->objectType_;
    data_ = s->data_;
  }
}

bool ReadOlePlacement(std::span<const std::uint8_t> block, TsgDXFOle2Frame& frame) {
  if (block.size() < kOlePlacementBytes) return false;
  auto point = [&block](std::size_t at) {
    double v[3];
    for (int i = 0; i < 3; ++i) {
      std::uint64_t bits = 0;
      // Bytes are joined lowest first, so the result does not depend on the machine's byte order.
      for (int k = 0; k < 8; ++k) bits |= std::uint64_t{block[at + 8 * i + k]} << (8 * k);
      std::memcpy(&v[i], &bits, 8);
    }
    return TFPoint{v[0], v[1], v[2]};
  };
  // 2 bytes, upper-left, a point, lower-right, a point, 22 bytes, the type.
  frame.SetPoint(point(2));
  // A point takes 24 bytes, so 2 + 48 steps over two of them; the type byte sits at 120.
  frame.SetLowerRight(point(2 + 48));
  frame.SetObjectType(block[2 + 96 + 22]);
  return true;
}

}  // namespace plotwright
