// Loads arbitrary bytes as a DXF drawing: every input must end in a drawing or
// in the reader's error, never in a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dxf/dxf_loader.h"
#include "kernel/errors.h"
#include "model/converter.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> bytes(reinterpret_cast<const char*>(data),
                          reinterpret_cast<const char*>(data) + size);
  TsgDXFConverter converter;
  try {
    LoadDxfFromMemory(converter, std::move(bytes));
  } catch (const EsgError&) {
  }
  return 0;
}
