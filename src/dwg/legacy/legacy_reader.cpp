// Placeholder until the legacy reader lands: such files are refused.
#include "dwg/legacy_reader.h"

#include "dwg/dwg_errors.h"

namespace plotwright {

void ReadLegacyDwg(TdwgLoadContext&) {
  throw EdwgError("DWG files of release 12 and earlier are not supported yet");
}

}  // namespace plotwright
