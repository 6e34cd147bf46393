// Shared pieces of the graphical entity readers: each entity family's
// readers live in their own file and register through the name table.
#pragma once

#include <algorithm>
#include <memory>
#include <numbers>
#include <string_view>

#include "dxf/dxf_records.h"

namespace plotwright {

constexpr double kDxfRadToDeg = 180.0 / std::numbers::pi;

// A width stored in single precision, within the range of a float.
inline double SingleWidth(double w) {
  constexpr double kMax = 3.4e38;
  w = std::clamp(w, -kMax, kMax);
  return static_cast<double>(static_cast<float>(w));
}

// Base of the graphical entity readers: creates the model object of type T.
template <typename T>
class TdxfGraphic : public TdxfEntity {
 public:
  TdxfGraphic() {
    RecordClass = TdxfReaderClass::Graphic;
    Own(std::make_unique<T>());
  }
  T* Obj() const { return static_cast<T*>(Model); }
};

template <typename Reader>
std::unique_ptr<TdxfObject> MakeDxfReader(TdxfLoader&, std::string_view) {
  return std::make_unique<Reader>();
}

}  // namespace plotwright
