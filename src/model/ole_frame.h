// OLE frames: an object of another application embedded in the drawing,
// placed in a rectangle given by its upper-left and lower-right corners. The
// embedded document itself is kept as bytes; the drawing shows the frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/entity.h"

namespace plotwright {

class TsgDXFOle2Frame : public TsgDXFCustomVertex {
 public:
  const char* ClassName() const override { return "TsgDXFOle2Frame"; }
  TsgCADEntityKind Kind() const override { return ceOle2Frame; }

  // Point() is the upper-left corner (the insertion); this the lower-right.
  const TFPoint& LowerRight() const { return lowerRight_; }
  void SetLowerRight(const TFPoint& p) { lowerRight_ = p; }
  std::uint32_t Flags() const override { return flags_; }
  void SetFlags(std::uint32_t flags) override { flags_ = flags; }
  // 1 link, 2 embedded, 3 static (as the file stores it).
  int ObjectType() const { return objectType_; }
  void SetObjectType(int type) { objectType_ = type; }
  const std::vector<std::uint8_t>& OleData() const { return data_; }
  std::vector<std::uint8_t>& OleData() { return data_; }

  // The four corners of the frame, from the upper-left corner round.
  std::array<TFPoint, 4> Corners() const;
  TFRect GetBox() const override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  TFPoint lowerRight_{0, 0, 0};
  std::uint32_t flags_ = 0;
  int objectType_ = 0;
  std::vector<std::uint8_t> data_;
};

// The placement block that precedes an OLE frame's document (128 bytes:
// upper-left and lower-right corners as raw doubles, and the object type).
inline constexpr std::size_t kOlePlacementBytes = 128;
// Sets the corners and the object type from a placement block; false (and
// nothing set) when fewer than 128 bytes are given.
bool ReadOlePlacement(std::span<const std::uint8_t> block, TsgDXFOle2Frame& frame);

}  // namespace plotwright
