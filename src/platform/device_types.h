// Integer device coordinates shared by the renderer, the glyph engine and the
// exporters: one device unit is the finest position an output can address.
#pragma once

#include <cstdint>

namespace plotwright {

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;

  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

}  // namespace plotwright
