// Readers of hatches, multi-polygons and gradient fills.
#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"

namespace plotwright {

void AddDxfHatchReaders(std::vector<TdxfRecordEntry>& /*table*/) {}

}  // namespace plotwright
