// Readers of multilines.
#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"

namespace plotwright {

void AddDxfMLineReaders(std::vector<TdxfRecordEntry>& /*table*/) {}

}  // namespace plotwright
