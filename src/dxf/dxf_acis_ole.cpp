// Readers of solid-model entities (REGION, 3DSOLID, BODY, SURFACE,
// PLANESURFACE), of the ACDSDATA section where release 2013 files keep their
// binary modeller data, and of OLE frames (OLE2FRAME, OLEFRAME).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "dxf/proxy_graphics.h"
#include "model/acis.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/ole_frame.h"

namespace plotwright {

namespace {

// 1 starts a line of the modeller text; 3 continues the last one unless that
// line is complete (it ends with the encoded record terminator "|").
template <typename T>
class TdxfACIS : public TdxfGraphic<T> {
 public:
  // Collects the text lines only; the entity receives them in Commit. Groups 70 and 290 are
  // dropped here so that they do not reach the common entity reader.
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 1:
        lines_.emplace_back(r.StringValue());
        return;
      case 3:
        // The empty test comes first because a group 3 may arrive before any line exists. An empty
        // last line is continued, not closed.
        if (lines_.empty() || (!lines_.back().empty() && lines_.back().back() == '|'))
          lines_.emplace_back(r.StringValue());
        else
          lines_.back() += r.StringValue();
        return;
      case 70:
      case 290:
        return;
      default:
        TdxfEntity::ReadGroup(loader);
        return;
    }
  }

  // Clears earlier modeller data before adding the collected lines. An entity that had no text
  // groups adds none here, and AttachTo can later fill it from binary data if its line list is
  // empty.
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    T* solid = this->Obj();
    solid->ClearSat();
    solid->SetDataIsText(true);
    for (std::string& line : lines_) {
      // Trailing carriage returns of text files are not part of the data.
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      solid->AddSatLine(std::move(line));
    }
    // Swapping with a temporary releases the vector's storage at once, which clear() would not do.
    std::vector<std::string>().swap(lines_);
  }

 private:
  std::vector<std::string> lines_;
};

// ACDSRECORD: the record of one object's data. Solid-model data is the
// "ASM_Data" item (310 chunks) of the record whose 320 names the entity.
class TdxfAcdsRecord : public TdxfObject {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 2:
        // Each group 2 switches the flag, so chunks of other items in the same record are skipped.
        inAsmData_ = DxfTrim(r.StringValue()) == "ASM_Data";
        return;
      case 320:
        owner_ = r.HandleValue();
        return;
      case 310:
        if (inAsmData_) AppendProxyHexChunk(DxfTrim(r.StringValue()), bytes_);
        return;
      default:
        return;
    }
  }
  void Commit(TdxfLoader& loader) override {
    // Runs once the groups are read, so 320 may come before or after the chunks. A record without
    // an owner or data stores nothing, and a later record for the same handle replaces the earlier
    // one.
    if (owner_ != 0 && !bytes_.empty()) loader.ModellerData[owner_] = std::move(bytes_);
  }

 private:
  std::uint64_t owner_ = 0;
  bool inAsmData_ = false;
  std::vector<std::uint8_t> bytes_;
};

// Reads the section up to its ENDSEC. It accepts no child objects, because the records pass on
// their bytes through loader.ModellerData instead.
class TdxfAcdsSection : public TdxfObject {
 public:
  TdxfAcdsSection() : TdxfObject(TdxfReaderClass::Section) {
    RecordClass = TdxfReaderClass::Section;
    HasChildren = true;
  }
  TdxfReaderClass Terminator() const override { return TdxfReaderClass::EndSec; }
  bool Accepts(const TdxfObject&) const override { return false; }
  std::unique_ptr<TdxfObject> CreateChild(TdxfLoader& loader, std::string_view name) override {
    if (name == "ACDSRECORD") return std::make_unique<TdxfAcdsRecord>();
    return TdxfObject::CreateChild(loader, name);
  }
};

// Version 2 and later give the corners and flags as groups; older frames
// keep them in the placement block before the document.
class TdxfOLE : public TdxfGraphic<TsgDXFOle2Frame> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 310: {
        const std::string_view hex = DxfTrim(r.StringValue());
        // D0CF is the start of the signature of an OLE compound file. Chunks before it form the
        // placement header; from it on everything belongs to the document, even a later chunk that
        // begins with the same digits.
        if (!inDocument_ && (hex.starts_with("D0CF") || hex.starts_with("d0cf")))
          inDocument_ = true;
        AppendProxyHexChunk(hex, inDocument_ ? document_ : header_);
        return;
      }
      case 71:
        objectType_ = r.IntValue();
        return;
      case 72:
        flags_ = r.IntValue();
        return;
      default:
        TdxfEntity::ReadGroup(loader);
        return;
    }
  }

  // Group 70 is the version and decides where the placement comes from. For version 1, or when the
  // group gives no larger value, the collected 71 and 72 values are ignored in favour of the
  // header bytes.
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    TsgDXFOle2Frame* frame = Obj();
    if (I(70) > 1) {
      frame->SetPoint(Points[0]);
      frame->SetLowerRight(Points[1]);
      frame->SetObjectType(objectType_);
      frame->SetFlags(static_cast<std::uint32_t>(flags_));
    } else {
      ReadOlePlacement(header_, *frame);
    }
    frame->OleData() = std::move(document_);
  }

 private:
  std::vector<std::uint8_t> header_, document_;
  bool inDocument_ = false;
  int objectType_ = 0;
  int flags_ = 0;
};

// Fills the solids directly inside one container, matching them to the binary data by handle.
// Solids that already have text lines keep them.
void AttachTo(TsgDXFEntity* container, TdxfLoader& loader) {
  for (int i = 0; i < container->Count(); ++i) {
    // The cast gives null for a null item as well as for other entity types, so both are skipped.
    auto* solid = dynamic_cast<TsgDXFACISEntity*>(container->Item(i));
    if (solid == nullptr || !solid->SatLines().empty()) continue;
    const auto it = loader.ModellerData.find(solid->Handle());
    if (it == loader.ModellerData.end()) continue;
    std::vector<std::string> lines;
    SabToSatText(it->second, lines);
    // The lines are converted to text, but the flag records that the source data was binary.
    solid->SetDataIsText(false);
    for (std::string& line : lines) solid->AddSatLine(std::move(line));
  }
}

}  // namespace

// The section type is local to this source file, so callers obtain it through this factory.
std::unique_ptr<TdxfObject> CreateDxfModellerDataSection() {
  return std::make_unique<TdxfAcdsSection>();
}

// Call this after the data section has been read and the entities are in their blocks, since
// handles are looked up in finished blocks. It visits the direct items of each block.
void AttachDxfModellerData(TdxfLoader& loader) {
  if (loader.ModellerData.empty()) return;
  if (TsgDXFEntity* blocks = loader.Conv.SectionByKind(skBlocks)) {
    for (int i = 0; i < blocks->Count(); ++i)
      if (TsgDXFEntity* block = blocks->Item(i)) AttachTo(block, loader);
  }
  // Frees the binary data, matched or not, and makes a second call return at once.
  loader.ModellerData.clear();
}

// Several record names share a reader: PLANESURFACE and SURFACE become TsgDXFRegion objects like
// REGION, and both OLE frame names use TdxfOLE, which tells the layouts apart by version.
void AddDxfAcisOleReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"REGION", &MakeDxfReader<TdxfACIS<TsgDXFRegion>>});
  table.push_back({"PLANESURFACE", &MakeDxfReader<TdxfACIS<TsgDXFRegion>>});
  table.push_back({"SURFACE", &MakeDxfReader<TdxfACIS<TsgDXFRegion>>});
  table.push_back({"3DSOLID", &MakeDxfReader<TdxfACIS<TsgDXF3dSolid>>});
  table.push_back({"BODY", &MakeDxfReader<TdxfACIS<TsgDXFBody>>});
  table.push_back({"OLE2FRAME", &MakeDxfReader<TdxfOLE>});
  table.push_back({"OLEFRAME", &MakeDxfReader<TdxfOLE>});
}

}  // namespace plotwright
