// Figures of Windows faces that installed faces stand in for with the same
// advances and line metrics but their own capital height.
#pragma once

#include <string_view>

namespace plotwright {

// In the named face's font units: the capital height and the cell (win
// ascent + win descent).
struct TsgNamedFaceMetrics {
  double CapHeight = 0.0;
  double Cell = 0.0;
};

// The figures of the named face (style suffixes allowed, any case), nullptr
// when the table does not know it.
const TsgNamedFaceMetrics* NamedFaceMetrics(std::string_view face);

}  // namespace plotwright
