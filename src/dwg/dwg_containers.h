// The paged containers of release 2004 and later are rebuilt in memory into
// the flat layout of a release 2000 file, which the shared reader then reads:
// a 25-byte fixed header (tag at 0, code page at 0x13, locator count at 0x15),
// the 9-byte section locators from offset 0x19 (RC number, RL seeker, RL
// size), and each section's bytes at its seeker.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/header_vars.h"

namespace plotwright {

struct TdwgRebuiltImage {
  std::vector<std::uint8_t> Data;
  int LocatorCount = 0;
};

// Releases 2004, 2010, 2013 and 2018 (tags AC1018, AC1024, AC1027, AC1032).
TdwgRebuiltImage RebuildPagedImage(std::span<const std::uint8_t> file, FileVersion version);

// Release 2007 (tag AC1021): Reed-Solomon coded pages, its own compression.
TdwgRebuiltImage RebuildR2007Image(std::span<const std::uint8_t> file);

}  // namespace plotwright
