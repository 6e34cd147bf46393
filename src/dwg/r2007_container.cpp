// Placeholder until the release 2007 container lands: such files are refused.
#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"

namespace plotwright {

TdwgRebuiltImage RebuildR2007Image(std::span<const std::uint8_t>) {
  throw EdwgError("DWG files of release 2007 are not supported yet");
}

}  // namespace plotwright
