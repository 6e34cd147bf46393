// Feeds built object data straight to the DWG readers of complex entities
// (dimensions, hatches, multi-line text, leaders, tolerances, multilines,
// viewports, images, wipeouts, OLE frames, solids, proxies, tables,
// multileaders): the first byte picks the release, the second the reader,
// the rest is the object's data after its common entity part. Every input
// must end in a model object or a clear error, never in a crash, a hang or
// unbounded memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dwg/dwg_load_context.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "kernel/errors.h"
#include "model/acis.h"
#include "model/converter.h"
#include "model/ole_frame.h"

using namespace plotwright;

namespace {

constexpr FileVersion kReleases[] = {acR13,  acR14,  acR2000, acR2004,
                                     acR2007, acR2010, acR2013, acR2018};
constexpr int kTypes[] = {20, 21, 22, 23, 24, 25, 26, 34, 37, 38, 39, 44, 45, 46, 47,
                          54, 74, 78, 83, 84, 85, 87, 88, 94, 95, 96};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const FileVersion version = kReleases[data[0] % std::size(kReleases)];
  const int type = kTypes[data[1] % std::size(kTypes)];
  const TdwgFactory factory = DwgTypeTable().Find(type);
  if (factory == nullptr) return 0;
  const std::vector<std::uint8_t> bytes(data + 2, data + size);
  TsgDXFConverter converter;
  const std::vector<std::uint8_t> image(64, 0);
  TdwgLoadContext context{converter, image, version, {}, nullptr, {}};
  TdwgReader reader(context, image, -1);
  std::unique_ptr<TdwgObject> object = factory(reader);
  object->S = TdwgBitStream(bytes, reader.V);
  object->C = 0;
  object->ObjEnd = std::uint64_t{bytes.size()} * 8;
  object->HdlC = object->ObjEnd;
  auto& entity = static_cast<TdwgEntity&>(*object);
  try {
    entity.ReadEntityData();
    entity.ReadEntityHandles();
  } catch (const EsgError&) {
  }
  // What this reader family builds for drawing: solid wireframes and frames.
  if (dynamic_cast<TsgDXFACISEntity*>(entity.Model) != nullptr ||
      dynamic_cast<TsgDXFOle2Frame*>(entity.Model) != nullptr)
    entity.Model->Prepare(&converter);
  return 0;
}
