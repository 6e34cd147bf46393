// Readers of text, attributes, shapes and multi-line text.
#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"

namespace plotwright {

void AddDxfTextReaders(std::vector<TdxfRecordEntry>& /*table*/) {}

}  // namespace plotwright
