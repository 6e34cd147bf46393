// Loads arbitrary bytes as a legacy DWG drawing (releases 1.x to 12): every
// input must end in a drawing or in the reader's error, never in a crash, a
// hang or a leak. The first six bytes choose the layout, so inputs keep the
// tag of the seed they grew from.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dwg/dwg_load_context.h"
#include "dwg/legacy_reader.h"
#include "kernel/errors.h"
#include "model/converter.h"

using namespace plotwright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TsgDXFConverter conv;
  conv.BeginLoad();
  TdwgLoadContext ctx{conv, std::span<const std::uint8_t>(data, size), acR09, {}, nullptr, {}};
  bool read = false;
  try {
    ReadLegacyDwg(ctx);
    read = true;
  } catch (const EsgError&) {
  }
  conv.EndLoad();
  if (read) {
    conv.ResolveReferences();
    conv.LoadAll();
    conv.SortDrawOrder();
  }
  return 0;
}
