// Reader of tables (ACAD_TABLE): a table draws as the anonymous block its
// cells were saved into, as the DXF reader draws it, so only the insertion
// point and the block are read; the cell data is stepped over by the size.
#include <memory>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/blocks.h"
#include "model/inserts.h"

namespace plotwright {

namespace {

class TdwgAcadTable : public TdwgEntity {
 public:
  explicit TdwgAcadTable(TdwgReader& reader) : TdwgEntity(reader) {
    Own(std::make_unique<TsgDXFAcadTable>());
  }
  const char* ReaderName() const override { return "TdwgAcadTable"; }
  void ReadEntityData() override { static_cast<TsgDXFAcadTable*>(Model)->SetPoint(P3BD()); }
  void ReadEntityHandles() override {
    blockRecord_ = HV();
    tableStyle_ = HV();
  }
  void Link() override {
    TdwgEntity::Link();
    if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(R.ObjectByHandle(blockRecord_)))
      static_cast<TsgDXFAcadTable*>(Model)->SetBlock(record);
  }

 private:
  std::uint64_t blockRecord_ = 0;
  std::uint64_t tableStyle_ = 0;
};

}  // namespace

void AddDwgAcadTableReaders(TdwgTypeTable& table) { table.Add(84, &MakeDwgReader<TdwgAcadTable>); }

}  // namespace plotwright
