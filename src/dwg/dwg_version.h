// Release detection from the six-byte tag at the start of a DWG file.
#pragma once

#include <string_view>

#include "model/header_vars.h"

namespace plotwright {

// The release of a tag, or EdwgError "Unsupported old DWG version ID: "..."" /
// "Unsupported new DWG version ID: "..."".
FileVersion DwgVersionFromTag(std::string_view tag);

// Display name of a release ("acR2000"); "" outside the enumeration.
std::string_view FileVersionName(FileVersion version);

}  // namespace plotwright
