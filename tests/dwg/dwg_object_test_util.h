// Runs one reader of the bit-coded releases on hand-built object bytes: the
// type-specific data, then the object's own handles, without the common
// object data around them. The helpers write the value codes the readers
// expect, in the form each release stores them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dwg/dwg_load_context.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "dwg_bit_test_util.h"
#include "model/converter.h"

namespace plotwright::dwgtest {

inline void B(BitWriter& w, bool v) { w.Bit(v ? 1 : 0); }
inline void P3(BitWriter& w, double x, double y, double z) { w.BD(x).BD(y).BD(z); }
// Text on the data stream (releases before 2007).
inline void TV(BitWriter& w, const std::string& s) {
  w.BS(static_cast<std::uint16_t>(s.size()));
  for (char c : s) w.RC(static_cast<std::uint8_t>(c));
}
// A text: on the data stream before release 2007, in the string stream
// (UTF-16: BS length, then the characters) from then on.
inline void Text(BitWriter& data, BitWriter& strings, FileVersion v, const std::string& s) {
  if (v < acR2007) return TV(data, s);
  strings.BS(static_cast<std::uint16_t>(s.size()));
  for (char c : s) strings.RS(static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
}
// Full colour of release 2004 on: index, value (0xC3: an index), no names.
inline void CMC(BitWriter& w, FileVersion v, std::uint8_t index) {
  w.BS(index);
  if (v < acR2004) return;
  w.BL(0xC3000000u | index);
  w.RC(0);
}
// Absolute handle reference.
inline void H(BitWriter& w, std::uint8_t handle) {
  if (handle == 0) {
    w.H(3, {});
  } else {
    w.H(3, {handle});
  }
}

// Extended data of one application (release 2000 forms): BS size, the
// application's handle, then the items, each a code byte and its value.
class ExtendedData {
 public:
  ExtendedData& Brace(bool open) { return Byte(2).Byte(open ? 0 : 1); }
  ExtendedData& Int16(std::int16_t v) {
    Byte(70);
    return Byte(static_cast<std::uint8_t>(v & 0xFF))
        .Byte(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  ExtendedData& Real(double d) {
    BitWriter w;
    w.RD(d);
    Byte(40);
    for (std::uint8_t b : w.Data()) Byte(b);
    return *this;
  }
  // An entity handle (1005) or a layer reference (1003).
  ExtendedData& Handle(std::uint64_t h) { return Reference(5, h); }
  ExtendedData& LayerRef(std::uint64_t h) { return Reference(3, h); }
  ExtendedData& Point(double x, double y, double z) {
    BitWriter w;
    w.RD(x).RD(y).RD(z);
    Byte(10);
    for (std::uint8_t b : w.Data()) Byte(b);
    return *this;
  }
  // Writes the block for application app, then the zero size that ends the
  // extended data.
  void WriteTo(BitWriter& w, std::uint8_t app) const {
    w.BS(static_cast<std::uint16_t>(bytes_.size()));
    w.H(5, {app});
    w.Bytes(bytes_);
    w.BS(0);
  }

 private:
  ExtendedData& Reference(std::uint8_t code, std::uint64_t h) {
    Byte(code);
    for (int i = 7; i >= 0; --i) Byte(static_cast<std::uint8_t>(h >> (8 * i)));
    return *this;
  }
  ExtendedData& Byte(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

// One object's bytes: data, then (release 2007 on) strings, then handles.
struct ObjectBytes {
  BitWriter Data;
  BitWriter Strings;  // TU texts, release 2007 on
  BitWriter Handles;
};

// Runs a reader on one object's bytes, without the common object data.
struct Harness {
  explicit Harness(FileVersion v) : version(v) {}
  FileVersion version;
  TsgDXFConverter conv;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(64, 0);
  TdwgLoadContext ctx{conv, image, version, {}, nullptr, {}};
  TdwgReader reader{ctx, image, -1};
  std::unique_ptr<TdwgObject> object;
  std::vector<std::uint8_t> bytes;
  std::uint64_t dataEnd = 0, handlesStart = 0, end = 0;
  // The data starts with the extended data of the "ACAD" application, whose
  // handle this is (0: none).
  std::uint8_t acadApp = 0;

  void Load(int type, const ObjectBytes& o) {
    // Sections are byte aligned, so their starts are known bit positions.
    bytes = o.Data.Data();
    dataEnd = o.Data.BitCount();
    const std::uint64_t strings = bytes.size() * 8;
    bytes.insert(bytes.end(), o.Strings.Data().begin(), o.Strings.Data().end());
    handlesStart = bytes.size() * 8;
    bytes.insert(bytes.end(), o.Handles.Data().begin(), o.Handles.Data().end());
    end = handlesStart + o.Handles.BitCount();
    object = DwgTypeTable().Find(type)(reader);
    // Release 2018 objects are read by the rules of release 2013.
    object->S = TdwgBitStream(bytes, reader.V);
    object->C = 0;
    object->Handle = 0x77;
    object->ObjEnd = std::uint64_t{bytes.size()} * 8;
    object->StrC = strings;
    object->HasStrings = reader.V >= acR2007 && o.Strings.BitCount() > 0;
    object->HdlC = handlesStart;
    if (acadApp != 0) {
      reader.AcadAppHandle = acadApp;
      object->ReadExtendedData();
    }
  }
  // Entity data, then the entity's own handles.
  TdwgEntity& RunEntity(int type, const ObjectBytes& o) {
    Load(type, o);
    auto& e = static_cast<TdwgEntity&>(*object);
    e.ReadEntityData();
    EXPECT_EQ(e.C, dataEnd);
    if (reader.V < acR2007) e.C = handlesStart;
    e.ReadEntityHandles();
    EXPECT_EQ(reader.V < acR2007 ? e.C : e.HdlC, end);
    return e;
  }
  TdwgObject& RunObject(int type, const ObjectBytes& o) {
    Load(type, o);
    object->ReadFields();
    EXPECT_EQ(object->C, dataEnd);
    if (reader.V < acR2007) object->C = handlesStart;
    object->ReadOwnHandles();
    EXPECT_EQ(reader.V < acR2007 ? object->C : object->HdlC, end);
    return *object;
  }
};

}  // namespace plotwright::dwgtest
