// Feeds object data straight to the DWG readers of complex entities
// (dimensions, hatches, multi-line text, leaders, tolerances, multilines,
// viewports, images, wipeouts, OLE frames, solids, proxies, tables,
// multileaders and their styles). The first byte picks the release, the second the reader:
// with its high bit clear the rest is the object's data after its common
// entity part; with it set the rest is a whole object record as the file
// stores it (size, type, handle, extended data, the common entity part with
// any proxy-graphics preview, the entity's own data and handles). The
// reader's result is then linked and prepared for drawing. Every input must
// end in a model object or a clear error, never in a crash, a hang or
// unbounded memory.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "dwg/dwg_load_context.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "kernel/errors.h"
#include "model/converter.h"

using namespace plotwright;

namespace {

constexpr FileVersion kReleases[] = {acR13,   acR14,   acR2000, acR2004,
                                     acR2007, acR2010, acR2013, acR2018};
constexpr int kTypes[] = {20, 21, 22, 23, 24, 25, 26, 34, 37, 38, 39, 44, 45,
                          46, 47, 54, 74, 78, 83, 84, 85, 87, 88, 94, 95, 96};

// The steps the reader takes for one record of the object map, short of
// the map: streams located, own handle and extended data read, then the
// common entity part, the entity's data and its handles.
void ReadRecord(TdwgObject& object, std::span<const std::uint8_t> record, FileVersion v) {
  const TdwgBitStream whole(record, v);
  TdwgCursor c = 0;
  const auto size = static_cast<std::uint32_t>(whole.ReadMS(c));
  const std::uint64_t hsize = v >= acR2010 ? whole.ReadMC(c) : 0;
  const TdwgCursor objStart = c;
  const TdwgCursor objEnd = objStart + std::uint64_t{size} * 8;
  whole.Require(objStart, std::uint64_t{size} * 8);
  const TdwgBitStream s = whole.Limited(objEnd);
  TdwgCursor hdl = 0, str = 0;
  bool hasStr = false;
  if (v < acR2010) {
    s.ReadBS(c);
  } else {
    if (hsize > std::uint64_t{size} * 8) TdwgBitStream::RaisePastEnd();
    hdl = objEnd - hsize;
    hasStr = s.LocateStringStream(objStart, hdl - objStart, str);
    s.ReadOT(c);
  }
  object.S = s;
  object.ObjStart = objStart;
  object.ObjEnd = objEnd;
  if (v == acR2007) {
    const auto bits = static_cast<std::uint32_t>(s.ReadRL(c));
    hdl = objStart + bits;
    hasStr = s.LocateStringStream(objStart, bits, str);
  }
  object.HdlC = hdl;
  object.StrC = str;
  object.HasStrings = hasStr;
  object.BeforeRead();
  if (v == acR2000 || v == acR2004) object.DataBits = static_cast<std::uint32_t>(s.ReadRL(c));
  object.Handle = s.ReadHandle(c, 0).Handle;
  object.C = c;
  object.ReadExtendedData();
  object.ReadData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const FileVersion version = kReleases[data[0] % std::size(kReleases)];
  const bool wholeRecord = (data[1] & 0x80) != 0;
  const int type = kTypes[(data[1] & 0x7F) % std::size(kTypes)];
  const TdwgFactory factory = DwgTypeTable().Find(type);
  if (factory == nullptr) return 0;
  const std::vector<std::uint8_t> bytes(data + 2, data + size);
  TsgDXFConverter converter;
  converter.TableItemByName("BYBLOCK", skLTypes);
  converter.TableItemByName("BYLAYER", skLTypes);
  converter.TableItemByName("CONTINUOUS", skLTypes);
  converter.LayerByName("0");
  const std::vector<std::uint8_t> image(64, 0);
  TdwgLoadContext context{converter, image, version, {}, nullptr, {}};
  TdwgReader reader(context, image, -1);
  std::unique_ptr<TdwgObject> object = factory(reader);
  object->Type = type;
  try {
    if (wholeRecord) {
      ReadRecord(*object, bytes, version);
    } else {
      object->S = TdwgBitStream(bytes, reader.V);
      object->C = 0;
      object->ObjEnd = std::uint64_t{bytes.size()} * 8;
      object->HdlC = object->ObjEnd;
      if (object->IsEntity()) {
        auto& entity = static_cast<TdwgEntity&>(*object);
        entity.ReadEntityData();
        entity.ReadEntityHandles();
      } else {  // the multileader style
        object->ReadFields();
        object->ReadOwnHandles();
      }
    }
    object->Link();
  } catch (const std::bad_alloc&) {
    throw;  // an allocation the bytes could not justify
  } catch (const std::exception&) {
    return 0;  // the reader leaves such an object out
  }
  if (object->Model != nullptr) object->Model->Prepare(&converter);
  return 0;
}
