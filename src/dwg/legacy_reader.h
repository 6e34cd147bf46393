// The byte-record DWG files of release 12 and earlier (tags AC1.2 to AC1009).
#pragma once

#include "dwg/dwg_load_context.h"

namespace plotwright {

// Reads the whole file into ctx.Database. Called between BeginLoad and
// EndLoad by the shared load steps; raises EdwgError / EReadError for a file
// whose fixed header cannot be read.
void ReadLegacyDwg(TdwgLoadContext& ctx);

}  // namespace plotwright
