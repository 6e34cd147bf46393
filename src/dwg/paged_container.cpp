// Placeholder until the paged container lands: such files are refused.
#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"

namespace plotwright {

TdwgRebuiltImage RebuildPagedImage(std::span<const std::uint8_t>, FileVersion) {
  throw EdwgError("DWG files of release 2004 and later are not supported yet");
}

}  // namespace plotwright
