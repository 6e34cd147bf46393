// Solid-model entities and OLE frames in DXF: the modeller text in 1 and 3
// groups (encoded or plain, versions before and after 7), the binary data of
// the ACDSDATA section, and the frame's corners. Also the wireframe built
// from modeller data: arcs run the right way round and the body's transform
// applies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dxf/dxf_loader.h"
#include "model/acis.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/ole_frame.h"

namespace plotwright {
namespace {

// Mirrors each character above the space around 159 and leaves spaces and control characters as
// they are. 'A' (65) becomes '^' (94), and a second pass gives 'A' back, since 159 - (159 - u) is
// u. The range 33 to 126 maps onto itself, so an encoded line gains no spaces or line breaks that
// would upset the group layout.
std::string Encode(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += u > ' ' ? static_cast<char>(159 - u) : c;
  }
  return out;
}

// Builds a minimal DXF around the given entity groups and returns what landed in model space. The
// tail goes in after ENDSEC, so it has to consist of whole sections. A missing model space gives
// an empty list, which the callers' size assertions catch before they index it.
std::vector<TsgDXFEntity*> Load(TsgDXFConverter& conv, const std::string& entities,
                                const std::string& tail = "") {
  const std::string text =
      "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n" + tail + "0\nEOF\n";
  LoadDxfFromMemory(conv, std::vector<char>(text.begin(), text.end()));
  std::vector<TsgDXFEntity*> out;
  TsgDXFEntity* model = conv.ModelSpaceBlock();
  for (int i = 0; model != nullptr && i < model->Count(); ++i) out.push_back(model->Item(i));
  return out;
}

// A quarter of the unit circle about z from (1,0,0) to (0,1,0), once with the
// edge along the curve and once against it; the body is moved by (10,20,0).
const char* const kArcSat[] = {
    "400 9 1 0",
    "16 Autodesk AutoCAD 20 ASM 230.7.0.65535 NT 0",
    "25.4 1e-06 1e-10",
    "body $-1 $-1 $-1 $1 #",
    "transform $-1 1 0 0 0 1 0 0 0 1 10 20 0 1 no_rotate no_reflect no_shear #",
    "edge $-1 $3 $4 $-1 $5 SENSE #",
    "vertex $-1 $-1 $6 #",
    "vertex $-1 $-1 $7 #",
    "ellipse-curve $-1 0 0 0 0 0 1 1 0 0 1 I I #",
    "point $-1 1 0 0 #",
    "point $-1 0 1 0 #",
};

TEST(DxfAcis, ArcEdgesFollowTheirSenseAndTheBodyTransform) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    std::string records = "0\n3DSOLID\n5\n2A\n8\n0\n100\nAcDbModelerGeometry\n70\n1\n";
    // Records are numbered from 0 after the three header lines: the edge is record 2, its vertices
    // are $3 and $4, its curve $5, and the points $6 and $7. Adding or moving a line in the table
    // means renumbering these references.
    for (std::string line : kArcSat) {
      const auto at = line.find("SENSE");
      // The placeholder has to be replaced before encoding, as the encoded line no longer contains
      // it. Only the edge record holds it.
      if (at != std::string::npos) line.replace(at, 5, reversed ? "reversed" : "forward");
      records += "1\n" + Encode(line) + "\n";
    }
    TsgDXFConverter conv;
    const auto entities = Load(conv, records);
    ASSERT_EQ(entities.size(), 1u);
    auto* solid = dynamic_cast<TsgDXF3dSolid*>(entities[0]);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->Handle(), 0x2Au);
    ASSERT_EQ(solid->Count(), 1);
    // The y axis points up, so TopLeft.y is the larger y and BottomRight.y the smaller. The
    // circle's centre moves to (10,20), so the quarter spans x 10 to 11 and y 20 to 21.
    const TFRect box = solid->GetBox();
    if (!reversed) {
      // The short way: a quarter in the first quadrant.
      EXPECT_NEAR(box.TopLeft.x, 10.0, 1e-9);
      EXPECT_NEAR(box.BottomRight.x, 11.0, 1e-9);
      EXPECT_NEAR(box.BottomRight.y, 20.0, 1e-9);
      EXPECT_NEAR(box.TopLeft.y, 21.0, 1e-9);
    } else {
      // Against the curve: three quarters, through (-1,0) and (0,-1).
      EXPECT_NEAR(box.TopLeft.x, 9.0, 1e-9);
      EXPECT_NEAR(box.BottomRight.y, 19.0, 1e-9);
      EXPECT_NEAR(box.BottomRight.x, 11.0, 1e-9);
    }
  }
}

TEST(DxfAcis, LinesSplitIntoThreeGroupsAndVersionSevenRecords) {
  // Version 7 records carry a number after their attributes; a 3 group
  // continues the line before it until that line is complete.
  const std::string lines[] = {
      "21800 6 1 0",
      "@33 Autodesk AutoCAD R20.0 ASM 218",
      "25.4 1e-06 1e-10",
      "body $-1 -1 $-1 $-1 $-1 $1 F #",
      "transform $-1 -1 1 0 0 0 1 0 0 0 1 0 5 0 2 no_rotate no_reflect no_shear #",
      "edge $-1 -1 $-1 $3 0 $4 1 $-1 $5 forward @7 unknown #",
      "vertex $-1 -1 $-1 $2 $6 #",
      "vertex $-1 -1 $-1 $2 $7 #",
      "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #",
      "point $-1 -1 $-1 1 2 0 #",
      "point $-1 -1 $-1 3 2 0 #"};
  std::string records = "0\nREGION\n5\n2B\n8\n0\n70\n1\n";
  for (const std::string& line : lines) {
    // The cut comes after encoding and ignores token boundaries. The first line, 11 characters
    // long, splits into "21800" and " 6 1 0" in encoded form, so the leading space of a 3 group
    // has to survive or two numbers would run together.
    const std::string e = Encode(line);
    records += "1\n" + e.substr(0, e.size() / 2) + "\n3\n" + e.substr(e.size() / 2) + "\n";
  }
  TsgDXFConverter conv;
  const auto entities = Load(conv, records);
  ASSERT_EQ(entities.size(), 1u);
  auto* region = dynamic_cast<TsgDXFRegion*>(entities[0]);
  ASSERT_NE(region, nullptr);
  // A 3 group taken as a line of its own would double this count.
  EXPECT_EQ(region->SatLines().size(), std::size(lines));
  ASSERT_EQ(region->Count(), 1);
  // Scaled by 2, then moved up by 5.
  const TFRect box = region->GetBox();
  // The scale applies to the points but not to the shift: x runs from 1 * 2 to 3 * 2, and y is 2 *
  // 2 + 5 = 9, where scaling after the move would give 14.
  EXPECT_DOUBLE_EQ(box.TopLeft.x, 2.0);
  EXPECT_DOUBLE_EQ(box.BottomRight.x, 6.0);
  EXPECT_DOUBLE_EQ(box.TopLeft.y, 9.0);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

TEST(DxfAcis, BinaryDataOfTheAcdsSectionReachesItsEntity) {
  // A body, a transform, an edge between two vertices on a straight curve.
  std::vector<std::uint8_t> d;
  auto text = [&d](const std::string& s) { d.insert(d.end(), s.begin(), s.end()); };
  // Writes the low byte first by shifting, so the data does not depend on the byte order of the
  // machine running the test.
  auto u32 = [&d](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto f64 = [&d](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    for (int i = 0; i < 8; ++i) d.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
  };
  // Writes a record name in parts, each with a tag and a length byte: 0x0E for a leading part,
  // 0x0D for the last one. "straight" and "curve" together stand for the straight-curve of the
  // text form.
  auto name = [&d](const std::string& a, const std::string& b) {
    if (!a.empty()) {
      d.push_back(0x0E);
      d.push_back(static_cast<std::uint8_t>(a.size()));
      d.insert(d.end(), a.begin(), a.end());
    }
    d.push_back(0x0D);
    d.push_back(static_cast<std::uint8_t>(b.size()));
    d.insert(d.end(), b.begin(), b.end());
  };
  auto ptr = [&](std::int32_t v) {
    d.push_back(0x0C);
    u32(static_cast<std::uint32_t>(v));
  };
  // The signature and the four numbers after it carry no tags; from the string "X" onwards each
  // value follows a tag byte.
  text("ACIS BinaryFile");
  u32(700);
  u32(0);
  u32(1);
  u32(0);
  d.push_back(0x07);
  d.push_back(1);
  text("X");
  for (double v : {25.4, 1e-6, 1e-10}) {
    d.push_back(0x06);
    f64(v);
  }
  name("", "body");
  ptr(-1);
  d.push_back(0x04);
  u32(0xFFFFFFFF);
  ptr(-1);
  d.push_back(0x11);
  name("", "edge");
  ptr(-1);
  d.push_back(0x04);
  u32(0xFFFFFFFF);
  // Pointers count records from 0 at the body, as in the text form: the edge is 1, its vertices 2
  // and 3, the curve 4 and the points 5 and 6.
  ptr(2);
  ptr(3);
  ptr(4);
  d.push_back(0x0B);
  d.push_back(0x11);
  for (int p : {5, 6}) {
    name("", "vertex");
    ptr(-1);
    d.push_back(0x04);
    u32(0xFFFFFFFF);
    ptr(p);
    d.push_back(0x11);
  }
  // This line runs along x through the origin, while both points lie at y = -3. The expected box
  // therefore depends on the vertices' points, not on the curve's own position.
  name("straight", "curve");
  ptr(-1);
  d.push_back(0x04);
  u32(0xFFFFFFFF);
  d.push_back(0x13);
  f64(0);
  f64(0);
  f64(0);
  d.push_back(0x14);
  f64(1);
  f64(0);
  f64(0);
  d.push_back(0x11);
  for (double x : {1.0, 4.0}) {
    name("", "point");
    ptr(-1);
    d.push_back(0x04);
    u32(0xFFFFFFFF);
    d.push_back(0x13);
    f64(x);
    f64(-3);
    f64(0);
    d.push_back(0x11);
  }
  name("End-of", "data");  // the tagged end mark's last parts
  const std::string hex = Hex(d);
  // The record's 320 group names handle 2C, the same as the solid's 5 group, and that is what ties
  // the data to its entity. Group 94 gives the size in bytes, not in hex digits.
  std::string acds =
      "0\nSECTION\n2\nACDSDATA\n70\n2\n71\n2\n0\nACDSRECORD\n90\n1\n2\nAcDbDs::"
      "ID\n280\n10\n320\n2C\n2\nASM_Data\n280\n15\n94\n" +
      std::to_string(d.size()) + "\n";
  // 200 digits are 100 whole bytes, so no byte is split between two 310 groups; the last group may
  // be shorter.
  for (std::size_t i = 0; i < hex.size(); i += 200) acds += "310\n" + hex.substr(i, 200) + "\n";
  acds += "0\nENDSEC\n";
  TsgDXFConverter conv;
  // The entity has no 1 or 3 groups, so its geometry can come only from the section that follows
  // it in the file.
  const auto entities =
      Load(conv, "0\n3DSOLID\n5\n2C\n8\n0\n100\nAcDbModelerGeometry\n290\n1\n2\n{GUID}\n", acds);
  ASSERT_EQ(entities.size(), 1u);
  auto* solid = dynamic_cast<TsgDXF3dSolid*>(entities[0]);
  ASSERT_NE(solid, nullptr);
  EXPECT_FALSE(solid->DataIsText());
  ASSERT_EQ(solid->Count(), 1);
  const TFRect box = solid->GetBox();
  EXPECT_DOUBLE_EQ(box.TopLeft.x, 1.0);
  EXPECT_DOUBLE_EQ(box.BottomRight.x, 4.0);
  EXPECT_DOUBLE_EQ(box.TopLeft.y, -3.0);
}

TEST(DxfOleFrame, CornersFromGroupsOrFromThePlacementBlock) {
  std::vector<std::uint8_t> placement(128, 0);
  // Copies through memcpy because offsets 2 and 50 are not aligned for a double.
  auto put = [&placement](std::size_t at, double x, double y) {
    std::memcpy(&placement[at], &x, 8);
    std::memcpy(&placement[at + 8], &y, 8);
  };
  put(2, 1.0, 9.0);
  put(50, 7.0, 4.0);
  placement[120] = 3;
  const std::string document = "D0CF11E0A1B11AE1";
  struct Case {
    int Version;
    double Left, Top, Right, Bottom;
    int Type;
  };
  // Both cases write the same corner groups and the same placement block, with different values in
  // each, so the result shows which source was used: version 2 takes the groups, version 1 the
  // block. The object type follows the same choice, 2 from group 71 or 3 from byte 120.
  for (const Case c : {Case{2, 100, 50, 130, 30, 2}, Case{1, 1, 9, 7, 4, 3}}) {
    SCOPED_TRACE(c.Version);
    const std::string record = "0\nOLE2FRAME\n5\n2D\n8\n0\n70\n" + std::to_string(c.Version) +
                               "\n10\n100\n20\n50\n11\n130\n21\n30\n71\n2\n90\n144\n310\n" +
                               Hex(placement) + "\n310\n" + document + "\n";
    TsgDXFConverter conv;
    const auto entities = Load(conv, record);
    ASSERT_EQ(entities.size(), 1u);
    auto* frame = dynamic_cast<TsgDXFOle2Frame*>(entities[0]);
    ASSERT_NE(frame, nullptr);
    // Exact comparison works here because the corners are small whole numbers, which a double
    // holds without rounding.
    const TFRect box = frame->GetBox();
    EXPECT_EQ(box.TopLeft.x, c.Left);
    EXPECT_EQ(box.TopLeft.y, c.Top);
    EXPECT_EQ(box.BottomRight.x, c.Right);
    EXPECT_EQ(box.BottomRight.y, c.Bottom);
    EXPECT_EQ(frame->ObjectType(), c.Type);
    // The document starts at the compound-document signature.
    ASSERT_EQ(frame->OleData().size(), 8u);
    EXPECT_EQ(frame->OleData()[0], 0xD0);
  }
}

}  // namespace
}  // namespace plotwright
