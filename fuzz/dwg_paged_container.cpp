// Rebuilds arbitrary bytes as a paged DWG file (the release from the tag's
// digits, release 2013 for any other tag), then parses its data store.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dwg/data_store.h"
#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  FileVersion version = acR2013;
  if (size >= 6 && data[4] == '1') {
    if (data[5] == '8') version = acR2004;
    if (data[5] == '4') version = acR2010;
  } else if (size >= 6 && data[4] == '3') {
    version = acR2018;
  }
  try {
    const TdwgRebuiltImage image = RebuildPagedImage(file, version);
    for (int i = 0; i < image.LocatorCount; ++i) {
      // Locator records are 9 bytes each, starting at 0x19: a number byte, then offset and size as
      // little-endian 32-bit values. Record 2 starts at 25 + 18 = 43.
      const std::uint8_t* locator = image.Data.data() + 0x19 + 9 * i;
      const auto u32 = [](const std::uint8_t* p) {
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
      };
      // Held in 64 bits so that the sum of two 32-bit values below cannot wrap.
      const std::uint64_t seeker = u32(locator + 1);
      const std::uint64_t sectionSize = u32(locator + 5);
      // A rebuilt image must contain every section it lists; a trap, unlike an exception, gets
      // past the catch below.
      if (seeker + sectionSize > image.Data.size()) __builtin_trap();
      if (locator[0] != 6) continue;
      TsgSegmentedFile store(std::span(image.Data).subspan(seeker, sectionSize));
      store.Load();
      // The results are dropped, since reading each record is the test.
      for (int r = 0; r < store.Count(); ++r) store.RecordData(store.GetRecord(r));
    }
  } catch (const EsgError&) {
  }
  return 0;
}
