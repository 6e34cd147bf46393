// Reader of spatial filters (SPATIAL_FILTER): the clip boundary of an insert,
// kept in the insert's extension dictionary under "ACAD_FILTER" then
// "SPATIAL". The reader keeps the boundary by the filter's handle; the
// inserts are clipped once every object is loaded (TdwgReader::ClipInserts).
#include <array>
#include <memory>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/groups.h"
#include "model/inserts.h"

namespace plotwright {

namespace {

class TdwgSpatialFilter : public TdwgObject {
 public:
  // The model keeps only the dictionary entry; the boundary goes to the
  // reader's filters.
  explicit TdwgSpatialFilter(TdwgReader& reader) : TdwgObject(reader) {
    Own(std::make_unique<TsgDXFDictionaryItem>());
  }
  const char* ReaderName() const override { return "TdwgSpatialFilter"; }

  void ReadFields() override {
    TsgSpatialFilter filter;
    // Each point is read from the object's bytes, so the count cannot make
    // the boundary larger than the object.
    const std::int32_t points = BS();
    for (std::int32_t i = 0; i < points; ++i) {
      const TFPoint p = P2RD();
      filter.Boundary.push_back({p.x, p.y});
    }
    filter.Normal = P3BD();
    filter.Origin = P3BD();
    BS();                 // display boundary
    if (BS() == 1) BD();  // front clipping distance
    if (BS() == 1) BD();  // back clipping distance
    // The inverse of the insert's transformation at clip time, three rows of
    // four; then the clip boundary's own transformation.
    std::array<double, 12> m{};
    for (double& v : m) v = BD();
    TFMatrix inverse = IdentityMatrix;
    inverse.XAxis = TFPoint{m[0], m[4], m[8]};
    inverse.YAxis = TFPoint{m[1], m[5], m[9]};
    inverse.ZAxis = TFPoint{m[2], m[6], m[10]};
    inverse.Offset = TFPoint{m[3], m[7], m[11]};
    filter.InverseInsert = inverse;
    for (int i = 0; i < 12; ++i) BD();  // the boundary's transformation
    R.SpatialFilters[Handle] = std::move(filter);
  }
  // The filter stays an entry of its dictionary (that is how inserts find it).
  TsgDXFEntity* OwnerContainer() override {
    return OwnerModel != nullptr && OwnerModel->IsContainer() ? OwnerModel : nullptr;
  }
};

}  // namespace

void AddDwgSpatialFilterReaders(TdwgTypeTable& table) {
  table.Add(97, &MakeDwgReader<TdwgSpatialFilter>);
}

}  // namespace plotwright
