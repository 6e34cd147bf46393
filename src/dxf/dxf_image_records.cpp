// Readers of raster images and wipeouts.
#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"

namespace plotwright {

void AddDxfImageReaders(std::vector<TdxfRecordEntry>& /*table*/) {}

}  // namespace plotwright
