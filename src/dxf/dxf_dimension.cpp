// Readers of dimensions, leaders and tolerances.
#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"

namespace plotwright {

void AddDxfDimensionReaders(std::vector<TdxfRecordEntry>& /*table*/) {}

}  // namespace plotwright
