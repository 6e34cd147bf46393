// Readers of solid-model entities (regions, 3D solids, bodies) and of OLE
// frames.
//
// Solid-model data comes in blocks after the entity's common data: text
// blocks announced by their length, or binary data in blocks of 1024 bytes
// that ends at the modeller's end mark. Release 2013 files keep the data in
// the file's data store instead, keyed by the entity's handle. Whatever the
// data holds, the handles are found by the object's announced size, so a
// damaged or endless blob never shifts them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dwg/data_store.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "kernel/errors.h"
#include "model/acis.h"
#include "model/ole_frame.h"

namespace plotwright {

namespace {

constexpr std::size_t kBinaryBlock = 1024;

// The end marks of binary modeller data, as text and in their tagged form.
constexpr std::string_view kEndText = "End-of-ACIS-data";
constexpr std::array<std::uint8_t, 19> kEndAcisBinary = {'E',  'n',  'd', 0x0E, 0x02, 'o', 'f',
                                                         0x0E, 0x04, 'A', 'C',  'I',  'S', 0x0D,
                                                         0x04, 'd',  'a', 't',  'a'};
constexpr std::size_t kEndAcisBinarySize = kEndAcisBinary.size();
constexpr std::array<std::uint8_t, 18> kEndAsmBinary = {
    'E', 'n', 'd', 0x0E, 0x02, 'o', 'f', 0x0E, 0x03, 'A', 'S', 'M', 0x0D, 0x04, 'd', 'a', 't', 'a'};

// First position at or after from where one of the end marks starts; npos
// when none does.
std::size_t FindEndMark(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  std::size_t best = std::string_view::npos;
  auto find = [&](const std::uint8_t* mark, std::size_t size) {
    if (bytes.size() < size || from > bytes.size() - size) return;
    const auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                mark, mark + size);
    if (it != bytes.end()) best = std::min(best, static_cast<std::size_t>(it - bytes.begin()));
  };
  find(reinterpret_cast<const std::uint8_t*>(kEndText.data()), kEndText.size());
  find(kEndAcisBinary.data(), kEndAcisBinarySize);
  find(kEndAsmBinary.data(), kEndAsmBinary.size());
  return best;
}

template <typename T>
class TdwgACISEntity : public TdwgEntityOf<T> {
 public:
  using TdwgEntityOf<T>::TdwgEntityOf;
  using TdwgEntityOf<T>::Obj;
  const char* ReaderName() const override { return "TdwgACISEntity"; }

  void ReadEntityData() override {
    T* solid = Obj();
    solid->ClearSat();
    // A failure inside the modeller data leaves what was read; the handles
    // are found by the object's size whatever happened here.
    try {
      ReadModellerData(*solid);
    } catch (const EsgError&) {
    }
    if (this->V >= acR2007) this->C = this->ObjEnd;
  }

 private:
  void ReadModellerData(T& solid) {
    const bool text = this->BB() != 0;
    solid.SetDataIsText(text);
    if (this->V >= acR2013 && this->R.DataStore != nullptr) {
      const TsgSegmentedFile& store = *this->R.DataStore;
      const int index = store.FindByHandle(this->Handle);
      if (index >= 0) {
        const TsgDataSegRecord record = store.GetRecord(index);
        if (record.Kind == dsAcisBinary) {
          std::vector<std::string> lines;
          SabToSatText(store.RecordData(record), lines);
          for (std::string& line : lines) solid.AddSatLine(std::move(line));
        }
        return;
      }
    }
    if (this->RC() != 64) return;
    this->BD();
    if (text)
      ReadTextBlocks(solid);
    else
      ReadBinaryBlocks(solid);
  }

  // Blocks announced by their length, up to an empty one. A length that
  // passes the object's end stops the data there.
  void ReadTextBlocks(T& solid) {
    std::string data, block;
    for (;;) {
      const auto size = static_cast<std::uint32_t>(this->BL());
      if (size == 0) break;
      if (size > (this->ObjEnd - this->C) / 8) break;
      block.resize(size);
      this->S.ReadBytes(this->C, block.data(), block.size());
      for (char c : block) {
        if (c == '\t') {
          data += ' ';
        } else {
          data += c;
          if (c == '^') data += ' ';
        }
      }
    }
    solid.AddSatText(data);
  }

  // 1024-byte blocks up to the end mark (or the object's end). The cursor
  // goes back over the bytes read after the mark.
  void ReadBinaryBlocks(T& solid) {
    std::vector<std::uint8_t> data;
    std::size_t searched = 0;
    for (;;) {
      const std::uint64_t left = (this->ObjEnd - this->C) / 8;
      const std::size_t size =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, kBinaryBlock));
      if (size == 0) break;
      const std::size_t at = data.size();
      data.resize(at + size);
      this->S.ReadBytes(this->C, data.data() + at, size);
      const std::size_t mark = FindEndMark(data, searched);
      if (mark != std::string_view::npos) {
        this->C -= std::uint64_t{data.size() - mark} * 8;
        data.resize(mark);
        break;
      }
      // A mark may straddle two blocks.
      searched = data.size() > kEndAcisBinarySize ? data.size() - kEndAcisBinarySize : 0;
    }
    std::vector<std::string> lines;
    SabToSatText(data, lines);
    for (std::string& line : lines) solid.AddSatLine(std::move(line));
  }
};

// The first 128 bytes of the frame's data describe its placement; the rest
// is the embedded document.
class TdwgOLE2Frame : public TdwgEntityOf<TsgDXFOle2Frame> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgOLE2Frame"; }

  void ReadEntityData() override {
    TsgDXFOle2Frame* frame = Obj();
    frame->SetFlags(static_cast<std::uint32_t>(BS()));
    if (V >= acR2000) BS();
    const auto length = static_cast<std::uint32_t>(BL());
    S.Require(C, std::uint64_t{length} * 8);
    if (length >= kOlePlacementBytes) {
      std::array<std::uint8_t, kOlePlacementBytes> placement;
      S.ReadBytes(C, placement.data(), placement.size());
      ReadOlePlacement(placement, *frame);
      std::vector<std::uint8_t>& data = frame->OleData();
      data.resize(length - kOlePlacementBytes);
      S.ReadBytes(C, data.data(), data.size());
    } else {
      C += std::uint64_t{length} * 8;
    }
    if (V >= acR2000) RC();
  }
};

}  // namespace

void AddDwgAcisOleReaders(TdwgTypeTable& table) {
  table.Add(37, &MakeDwgReader<TdwgACISEntity<TsgDXFRegion>>);
  table.Add(38, &MakeDwgReader<TdwgACISEntity<TsgDXF3dSolid>>);
  table.Add(39, &MakeDwgReader<TdwgACISEntity<TsgDXFBody>>);
  table.Add(74, &MakeDwgReader<TdwgOLE2Frame>);
}

}  // namespace plotwright
