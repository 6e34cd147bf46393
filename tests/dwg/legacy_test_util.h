// Small legacy DWG files built byte by byte, and a load that runs the same
// steps as the drawing image (BeginLoad, the reader, EndLoad, the post-load
// steps).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dwg/dwg_load_context.h"
#include "dwg/legacy_reader.h"
#include "model/blocks.h"
#include "model/converter.h"

namespace plotwright::testing {

class Bytes {
 public:
  std::vector<std::uint8_t> Data;

  Bytes& U8(unsigned v) {
    Data.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& F64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) U8(static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& Pt(double x, double y) { return F64(x).F64(y); }
  Bytes& Pt(double x, double y, double z) { return F64(x).F64(y).F64(z); }
  Bytes& Text(const std::string& s) {
    U16(static_cast<unsigned>(s.size()));
    Data.insert(Data.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Name(const std::string& s, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) U8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    return *this;
  }
  Bytes& Append(const Bytes& other) {
    Data.insert(Data.end(), other.Data.begin(), other.Data.end());
    return *this;
  }
  std::size_t Size() const { return Data.size(); }
};

// An entity record: type, flags, length, then layer, options and the body.
inline Bytes Record(unsigned type, unsigned flags, unsigned options, const Bytes& body,
                    unsigned layer = 0) {
  Bytes r;
  r.U8(type).U8(flags).U16(static_cast<unsigned>(8 + body.Size())).U16(layer).U16(options);
  return r.Append(body);
}

// A table of fixed-size records.
struct LegacyTable {
  std::uint16_t Size = 0;
  std::vector<Bytes> Records;
};

// A byte-record file: header of HeaderSize bytes (the view-record table sits
// at 0x500), then the entities, the blocks, the moved records and the tables.
struct LegacyFile {
  std::string Tag = "AC1009";
  std::size_t HeaderSize = 0x600;
  Bytes Entities;
  Bytes Blocks;
  Bytes Extra;  // records reached through jump records
  LegacyTable BlockRecords, Layers, Styles, LineTypes, AppIds, DimStyles;
  // Header variables: bytes written at a header offset.
  std::vector<std::pair<std::size_t, Bytes>> HeaderFields;

  std::size_t NameSize() const { return Tag == "AC1009" ? 34 : 32; }

  // Standard records (name and the fields after it).
  Bytes BlockRecord(const std::string& name, std::uint32_t offset, unsigned flags = 0) const {
    return Bytes().U8(flags).Name(name, NameSize()).U32(0x40000000u | offset);
  }
  Bytes Layer(const std::string& name, int color, int lineType = 0, unsigned flags = 0) const {
    return Bytes()
        .U8(flags)
        .Name(name, NameSize())
        .U16(static_cast<unsigned>(color) & 0xFFFF)
        .U16(static_cast<unsigned>(lineType));
  }

  std::vector<std::uint8_t> Build() const {
    Bytes f;
    f.Data.assign(HeaderSize, 0);
    std::memcpy(f.Data.data(), Tag.data(), Tag.size() < 6 ? Tag.size() : 6);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) f.Data[at + static_cast<std::size_t>(i)] = (v >> (8 * i)) & 0xFF;
    };
    const auto put16 = [&](std::size_t at, unsigned v) {
      f.Data[at] = v & 0xFF;
      f.Data[at + 1] = (v >> 8) & 0xFF;
    };
    const std::uint32_t entities = static_cast<std::uint32_t>(f.Size());
    f.Append(Entities);
    const std::uint32_t blocks = static_cast<std::uint32_t>(f.Size());
    f.Append(Blocks);
    f.Append(Extra);
    put32(0x14, entities);
    put32(0x18, entities + static_cast<std::uint32_t>(Entities.Size()));
    put32(0x1C, blocks);
    put32(0x20, 0x40000000u | static_cast<std::uint32_t>(Blocks.Size()));
    put32(0x24, blocks + static_cast<std::uint32_t>(Blocks.Size()));
    put32(0x28, 0x80000000u | static_cast<std::uint32_t>(Extra.Size()));
    const auto table = [&](std::size_t at, const LegacyTable& t) {
      const std::uint32_t offset = static_cast<std::uint32_t>(f.Size());
      for (const Bytes& r : t.Records) {
        Bytes padded = r;
        padded.Data.resize(t.Size, 0);
        f.Append(padded);
      }
      put16(at, t.Size);
      put16(at + 2, static_cast<unsigned>(t.Records.size()));
      put32(at + 6, offset);
    };
    table(0x2C, BlockRecords);
    table(0x36, Layers);
    table(0x40, Styles);
    table(0x4A, LineTypes);
    if (HeaderSize >= 0x52C) {
      table(0x512, AppIds);
      table(0x522, DimStyles);
    }
    if (HeaderSize >= 0x50A) put32(0x500 + 6, static_cast<std::uint32_t>(f.Size()));  // no views
    for (const auto& [at, bytes] : HeaderFields)
      if (at + bytes.Size() <= HeaderSize)
        std::memcpy(f.Data.data() + at, bytes.Data.data(), bytes.Size());
    return f.Data;
  }
};

// Loads like the drawing image does; the database is consistent afterwards
// even when the reader raises.
inline std::vector<std::string> LoadLegacy(TsgDXFConverter& conv,
                                           std::span<const std::uint8_t> bytes,
                                           const std::atomic<bool>* stop = nullptr) {
  conv.Clear();
  conv.BeginLoad();
  TdwgLoadContext ctx{conv, bytes, acR09, {}, stop, {}};
  try {
    ReadLegacyDwg(ctx);
  } catch (...) {
    conv.EndLoad();
    throw;
  }
  conv.EndLoad();
  conv.ResolveReferences();
  conv.LoadAll();
  conv.SortDrawOrder();
  return ctx.Warnings;
}

// Entities of a block by class name.
inline std::map<std::string, int> ClassCounts(const TsgDXFEntity* block) {
  std::map<std::string, int> counts;
  if (block == nullptr) return counts;
  for (int i = 0; i < block->Count(); ++i) ++counts[block->Item(i)->ClassName()];
  return counts;
}

}  // namespace plotwright::testing
