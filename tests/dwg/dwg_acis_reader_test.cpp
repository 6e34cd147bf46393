// The readers of solid-model entities and OLE frames on hand-built object
// data: text blocks, binary data cut at its end mark, data that never ends
// and sizes that lie, and the frame's placement block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dwg/dwg_errors.h"
#include "dwg/dwg_load_context.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "dwg_bit_test_util.h"
#include "model/acis.h"
#include "model/converter.h"
#include "model/ole_frame.h"

namespace plotwright {
namespace {

using dwgtest::BitWriter;

// Feeds hand-written bits to one entity reader at a time and checks the model entity, the final
// cursor or the error that results. A test fills a BitWriter, mostly through SolidHead, Block or
// OleFrame, and Run makes the object from it, reads its data and returns the reader with its
// Model. The harness owns the converter, the bytes and the object, so it must outlive the returned
// reference, and a second Run replaces both bytes and object.
struct Harness {
  explicit Harness(FileVersion v) : version(v) {}
  FileVersion version;
  TsgDXFConverter conv;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(64, 0);
  // The initialisers use members declared above them, and members are built in that order: conv,
  // image and version must stay ahead of ctx, and ctx ahead of reader.
  TdwgLoadContext ctx{conv, image, version, {}, nullptr, {}};
  TdwgReader reader{ctx, image, -1};
  std::unique_ptr<TdwgObject> object;
  std::vector<std::uint8_t> data;

  TdwgEntity& Run(int type, const BitWriter& w) {
    data = w.Data();
    object = DwgTypeTable().Find(type)(reader);
    object->S = TdwgBitStream(data, reader.V);
    object->C = 0;
    // The cursor C and this end count bits, not bytes.
    object->ObjEnd = std::uint64_t{data.size()} * 8;
    auto& entity = static_cast<TdwgEntity&>(*object);
    entity.ReadEntityData();
    return entity;
  }
};

// Every character above the blank stored as 159 - c, as the files keep it.
std::string Encode(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // For example 'A' (65) becomes '^' (94), and 159 - 94 gives 65 again. Blanks and line breaks
    // stay as they are.
    out += u > ' ' ? static_cast<char>(159 - u) : c;
  }
  return out;
}

// After three header lines the records count from 0, and $n names record n. Edge 2 joins vertices
// 3 and 4, whose points 6 and 7 are (0,0,0) and (5,0,0). The transform moves them by (10,20,0), so
// the only wire runs from (10,20) to (15,20).
const std::string kSat =
    "400 7 1 0\n16 Autodesk AutoCAD 20 ASM 230.7.0.65535 NT 0\n25.4 1e-06 1e-10\n"
    "body $-1 $-1 $-1 $1 #\ntransform $-1 1 0 0 0 1 0 0 0 1 10 20 0 1 no_rotate #\n"
    "edge $-1 $3 $4 $-1 $5 forward #\nvertex $-1 $-1 $6 #\nvertex $-1 $-1 $7 #\n"
    "straight-curve $-1 0 0 0 1 0 0 I I #\npoint $-1 0 0 0 #\npoint $-1 5 0 0 #\n";

// BB (text or binary), then the version word that reads as RC 64 and BD 1.
void SolidHead(BitWriter& w, bool text) {
  w.Bits(text ? 1 : 0, 2);
  // With the two bits before it the head is 12 bits long, so the bytes that follow do not start on
  // a byte boundary.
  w.Bits(0b0100000001, 10);
}

void Block(BitWriter& w, const std::string& bytes) {
  w.BL(static_cast<std::uint32_t>(bytes.size()));
  for (char c : bytes) w.RC(static_cast<std::uint8_t>(c));
}

TEST(DwgAcisReader, TextBlocksJoinIntoLinesAndDrawTheirEdges) {
  const std::string encoded = Encode(kSat);
  BitWriter w;
  SolidHead(w, true);
  // The cut falls inside the word "transform", after "trans", so a reader that broke the line
  // between blocks would spoil the record.
  Block(w, encoded.substr(0, 100));
  Block(w, encoded.substr(100) + "\t^");
  w.BL(0);
  const std::uint64_t end = w.BitCount();
  w.RC(0xAB);  // the fields after the data
  Harness h(acR2000);
  TdwgEntity& e = h.Run(38, w);
  EXPECT_EQ(e.C, end);
  auto* solid = dynamic_cast<TsgDXF3dSolid*>(e.Model);
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(solid->DataIsText());
  // Eleven lines of kSat, and the tail after its last line break as the twelfth.
  ASSERT_EQ(solid->SatLines().size(), 12u);
  // A tab becomes a blank and a caret is written as the files write it.
  EXPECT_EQ(solid->SatLines().back().substr(solid->SatLines().back().size() - 3), " ^ ");
  solid->Prepare(&h.conv);
  ASSERT_EQ(solid->Count(), 1);
  const TFRect box = solid->GetBox();
  EXPECT_DOUBLE_EQ(box.TopLeft.x, 10.0);
  EXPECT_DOUBLE_EQ(box.BottomRight.x, 15.0);
  EXPECT_DOUBLE_EQ(box.TopLeft.y, 20.0);
}

std::vector<std::uint8_t> Sab() {
  std::vector<std::uint8_t> d;
  auto text = [&d](const std::string& s) { d.insert(d.end(), s.begin(), s.end()); };
  auto u32 = [&d](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto f64 = [&d](double v) {
    d.push_back(0x06);
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    for (int i = 0; i < 8; ++i) d.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
  };
  text("ACIS BinaryFile");
  u32(21800);
  u32(0);
  u32(1);
  u32(12);
  d.push_back(0x07);
  d.push_back(3);
  text("App");
  f64(25.4);
  f64(1e-6);
  f64(1e-10);
  d.push_back(0x0D);
  d.push_back(4);
  text("body");
  d.push_back(0x0C);
  u32(0xFFFFFFFF);
  d.push_back(0x11);
  return d;
}

const std::vector<std::uint8_t> kEndMark = {'E', 'n', 'd', 0x0E, 0x02, 'o', 'f', 0x0E, 0x04, 'A',
                                            'C', 'I', 'S', 0x0D, 0x04, 'd', 'a', 't',  'a'};

TEST(DwgAcisReader, BinaryDataEndsAtItsMarkAndTheCursorGoesBack) {
  // The mark sits in the middle of the only 1024-byte block: the bytes after
  // it belong to the fields that follow and are not consumed.
  for (const std::size_t padding : {std::size_t{0}, std::size_t{1500}}) {
    SCOPED_TRACE(padding);
    BitWriter w;
    SolidHead(w, false);
    std::vector<std::uint8_t> data = Sab();
    // Sab() gives 75 bytes. Without padding the mark starts at byte 75 of the data; with 1500
    // bytes it starts at byte 1575, in the second block of 1024.
    data.insert(data.end(), padding, 0x0B);
    w.Bytes(data);
    const std::uint64_t mark = w.BitCount();
    w.Bytes(kEndMark);
    w.Bytes(std::vector<std::uint8_t>(300, 0x55));
    Harness h(acR2004);
    TdwgEntity& e = h.Run(39, w);
    // The cursor rests on the first bit of the mark, so the mark itself is left unread as well.
    EXPECT_EQ(e.C, mark);
    auto* body = dynamic_cast<TsgDXFBody*>(e.Model);
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->DataIsText());
    ASSERT_EQ(body->SatLines().size(), 4u);
    EXPECT_EQ(body->SatLines()[0], "21800 0 1 12");
    EXPECT_EQ(body->SatLines()[3], "body $-1 #");
  }
}

TEST(DwgAcisReader, EndlessOrLyingDataStopsAtTheObjectEnd) {
  struct Case {
    const char* Name;
    bool Text;
    std::uint32_t BlockSize;  // 0: binary without an end mark
  };
  // Each case gets 4000 bytes of data, so 4001 tests the exact limit, while 0x7FFFFFF0 bytes make
  // a bit count that no longer fits in 32 bits.
  const Case cases[] = {
      {"binary data without an end mark", false, 0},
      {"a text block longer than the object", true, 0x7FFFFFF0},
      {"a text block one byte too long", true, 4001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BitWriter w;
    SolidHead(w, c.Text);
    if (c.Text) w.BL(c.BlockSize);
    w.Bytes(std::vector<std::uint8_t>(4000, 0x41));
    Harness h(acR2000);
    // Bad solid data must not throw, unlike a bad OLE length: the entity is still made and merely
    // has no wires.
    TdwgEntity& e = h.Run(37, w);
    auto* region = dynamic_cast<TsgDXFRegion*>(e.Model);
    ASSERT_NE(region, nullptr);
    EXPECT_LE(e.C, e.ObjEnd);
    region->Prepare(&h.conv);
    EXPECT_EQ(region->Count(), 0);
  }
}

TEST(DwgAcisReader, Release2013WithoutADataStoreReadsTheBlocks) {
  BitWriter w;
  SolidHead(w, true);
  Block(w, Encode(kSat));
  w.BL(0);
  Harness h(acR2013);
  TdwgEntity& e = h.Run(38, w);
  auto* solid = dynamic_cast<TsgDXF3dSolid*>(e.Model);
  ASSERT_NE(solid, nullptr);
  solid->Prepare(&h.conv);
  EXPECT_EQ(solid->Count(), 1);
}

void OleFrame(BitWriter& w, std::uint32_t length, std::size_t given) {
  w.BS(2);  // flags
  w.BS(0);
  // The length covers the 128 placement bytes plus the document, while `given` is the number of
  // document bytes really written, so a test can make the two disagree.
  w.BL(length);
  std::vector<std::uint8_t> placement(128, 0);
  auto put = [&placement](std::size_t at, double x, double y) {
    // Offsets 2 and 50 are not multiples of 8, so the doubles are copied as bytes and not stored
    // through a pointer.
    std::memcpy(&placement[at], &x, 8);
    std::memcpy(&placement[at + 8], &y, 8);
  };
  put(2, 1.0, 9.0);
  put(50, 7.0, 4.0);
  placement[120] = 2;
  w.Bytes(placement);
  w.Bytes(std::vector<std::uint8_t>(given, 0xD0));
  w.RC(0);
}

TEST(DwgOleFrameReader, PlacementAndDocument) {
  struct Case {
    std::uint32_t Length;
    std::size_t Given;
    std::size_t Document;
  };
  for (const Case c : {Case{128, 0, 0}, Case{140, 12, 12}}) {
    SCOPED_TRACE(c.Length);
    BitWriter w;
    OleFrame(w, c.Length, c.Given);
    Harness h(acR2000);
    TdwgEntity& e = h.Run(74, w);
    // The cursor ends behind the closing zero byte, so that byte is consumed too.
    EXPECT_EQ(e.C, w.BitCount());
    auto* frame = dynamic_cast<TsgDXFOle2Frame*>(e.Model);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Point().x, 1.0);
    EXPECT_EQ(frame->Point().y, 9.0);
    EXPECT_EQ(frame->LowerRight().x, 7.0);
    EXPECT_EQ(frame->LowerRight().y, 4.0);
    EXPECT_EQ(frame->ObjectType(), 2);
    EXPECT_EQ(frame->OleData().size(), c.Document);
    const TFRect box = frame->GetBox();
    EXPECT_EQ(box.TopLeft.y, 9.0);
    EXPECT_EQ(box.BottomRight.x, 7.0);
  }
}

TEST(DwgOleFrameReader, ALengthPastTheObjectIsAnError) {
  BitWriter w;
  // The frame claims 2^30 bytes but holds only the 128 of its placement.
  OleFrame(w, 1u << 30, 0);
  Harness h(acR2000);
  EXPECT_THROW(h.Run(74, w), EsgError);
}

TEST(DwgProxyTypes, ProxyEntitiesReadAsProxiesAndProxyObjectsAreLeft) {
  Harness h(acR2000);
  EXPECT_EQ(h.reader.MapClassType(498), 83);
  // 499 passes through unmapped and has no reader, so a caller must check Find for null before
  // using its result.
  EXPECT_EQ(h.reader.MapClassType(499), 499);
  EXPECT_EQ(DwgTypeTable().Find(h.reader.MapClassType(499)), nullptr);
}

}  // namespace
}  // namespace plotwright
