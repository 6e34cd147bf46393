// Legacy DWG files built byte by byte: entity records and their optional
// fields, tables, sequences, and damaged records.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dwg/dwg_errors.h"
#include "legacy_test_util.h"
#include "model/curves.h"
#include "model/dimensions.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "model/polylines.h"
#include "model/tables.h"
#include "model/texts.h"

namespace plotwright {
namespace {

using testing::Bytes;
using testing::LegacyFile;
using testing::LoadLegacy;
using testing::Record;

constexpr double kPi = std::numbers::pi;

template <typename T>
std::vector<T*> Of(const TsgDXFEntity* block) {
  std::vector<T*> out;
  for (int i = 0; i < block->Count(); ++i)
    if (auto* e = dynamic_cast<T*>(block->Item(i)); e && typeid(*e) == typeid(T)) out.push_back(e);
  return out;
}

Bytes Line2D(double x1, double y1, double x2, double y2) {
  return Record(1, 0x04, 0, Bytes().Pt(x1, y1).Pt(x2, y2));
}

void ExpectPoint(const TFPoint& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

TEST(LegacyRecords, CommonPartAndEntityDataOfRelease12) {
  LegacyFile f;
  f.Layers.Size = 41;
  f.Layers.Records = {f.Layer("0", 7), f.Layer("WALLS", -5)};
  // Line on layer 1 with colour 3, line type BYBLOCK (2-byte index) and 3-D ends.
  f.Entities.Append(Record(1, 0x03, 0, Bytes().U8(3).U16(0x7FFE).Pt(1, 2, 3).Pt(4, 5, 6), 1));
  // Arc with an elevation: 2-D centre at z = 2, angles in radians.
  f.Entities.Append(Record(8, 0x04, 0, Bytes().F64(2).Pt(5, 5).F64(1).F64(kPi / 2).F64(kPi)));
  // Text with rotation (O0), horizontal alignment (O5) and alignment point (O6).
  f.Entities.Append(
      Record(7, 0x00, 0x61, Bytes().Pt(1, 4).F64(0.5).Text("HELLO").F64(kPi / 6).U8(1).Pt(3, 4)));
  // A 2-D line (flag bit 2 on a line marks 2-D points, no elevation).
  f.Entities.Append(Line2D(0, 0, 10, 0));
  TsgDXFConverter conv;
  const auto file = f.Build();
  LoadLegacy(conv, file);
  TsgDXFBlock* model = conv.ModelSpaceBlock();
  ASSERT_NE(model, nullptr);

  auto lines = Of<TsgDXFLine>(model);
  ASSERT_EQ(lines.size(), 2u);
  const TsgDXFLine* line3d = lines[0]->Point().z != 0 ? lines[0] : lines[1];
  const TsgDXFLine* line2d = line3d == lines[0] ? lines[1] : lines[0];
  ExpectPoint(line3d->Point(), 1, 2, 3);
  ExpectPoint(line3d->Point1(), 4, 5, 6);
  EXPECT_EQ(line3d->Layer()->Name(), "WALLS");
  EXPECT_EQ(line3d->GetColor().Value, 3);
  ASSERT_NE(line3d->LineType(), nullptr);
  EXPECT_EQ(line3d->LineType()->Name(), "BYBLOCK");
  ExpectPoint(line2d->Point1(), 10, 0, 0);
  EXPECT_EQ(line2d->Layer()->Name(), "0");

  auto arcs = Of<TsgDXFArc>(model);
  ASSERT_EQ(arcs.size(), 1u);
  ExpectPoint(arcs[0]->Point(), 5, 5, 2);
  EXPECT_NEAR(arcs[0]->StartAngle(), 90.0, 1e-9);
  EXPECT_NEAR(arcs[0]->EndAngle(), 180.0, 1e-9);

  auto texts = Of<TsgDXFText>(model);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Text(), "HELLO");
  EXPECT_NEAR(texts[0]->Height(), 0.5, 1e-12);
  EXPECT_NEAR(texts[0]->Rotation(), 30.0, 1e-9);
  EXPECT_EQ(texts[0]->HAlign(), 1);
  ExpectPoint(texts[0]->Point2(), 3, 4, 0);

  // A negative layer colour: the layer is off and keeps the colour's value.
  TsgDXFLayer* walls = conv.FindLayer("WALLS");
  ASSERT_NE(walls, nullptr);
  EXPECT_FALSE(walls->Visible());
  EXPECT_EQ(walls->GetColor().Value, 5);
}

TEST(LegacyRecords, DamagedRecordsAreSteppedOverByTheirLength) {
  struct Case {
    const char* what;
    Bytes bad;
    int linesAfter;  // lines that follow the bad record and must be read
  };
  const Case cases[] = {
      // A zero length counts as 8 bytes: the line starts right after them.
      {"zero length", Bytes().U8(1).U8(0).U16(0).U32(0), 1},
      {"undefined type", Record(99, 0, 0, Bytes().F64(1).F64(2)), 1},
      {"erased line", Record(0x81, 0x04, 0, Bytes().Pt(0, 0).Pt(5, 5)), 1},
      // The body is shorter than its flags announce (3-D points): dropped.
      {"truncated data", Record(1, 0x00, 0, Bytes().Pt(1, 1)), 1},
      // Block definitions outside the blocks section change nothing.
      {"block record among entities", Record(12, 0, 0, Bytes().Pt(0, 0)), 1},
      {"end of block among entities", Record(13, 0, 0, Bytes()), 1},
      // A length beyond the section end ends the section.
      {"length past the end", Bytes().U8(1).U8(4).U16(0xFFFF).U32(0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LegacyFile f;
    f.Tag = "AC1006";
    f.Entities.Append(Line2D(0, 0, 1, 1));
    f.Entities.Append(c.bad);
    f.Entities.Append(Line2D(2, 2, 3, 3));
    TsgDXFConverter conv;
    const auto file = f.Build();
    const auto warnings = LoadLegacy(conv, file);
    EXPECT_EQ(Of<TsgDXFLine>(conv.ModelSpaceBlock()).size(), 1u + c.linesAfter);
    // Records decoded in part are reported; skipped kinds are not.
    const std::string what = c.what;
    if (what == "truncated data" || what == "zero length") {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], "1 record could not be read and was left out");
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

TEST(LegacyRecords, BadHeaderAndTablesKeepWhatCanBeRead) {
  LegacyFile f;
  f.Tag = "AC1006";
  f.Entities.Append(Line2D(0, 0, 1, 1));
  f.Layers.Size = 37;
  f.Layers.Records = {f.Layer("0", 7)};
  auto file = f.Build();
  // The blocks section lies outside the file; the layer table claims 65535
  // records; the line-type table has records of size 0.
  const std::uint32_t far = 0x7FFFFFF0;
  std::memcpy(&file[0x1C], &far, 4);
  file[0x38] = 0xFF;
  file[0x39] = 0xFF;
  file[0x4A] = 0;
  file[0x4B] = 0;
  file[0x4C] = 10;
  TsgDXFConverter conv;
  LoadLegacy(conv, file);
  EXPECT_EQ(Of<TsgDXFLine>(conv.ModelSpaceBlock()).size(), 1u);
  EXPECT_NE(conv.FindLayer("0"), nullptr);

  // Shorter than the fixed header: refused.
  std::vector<std::uint8_t> stub(file.begin(), file.begin() + 40);
  EXPECT_THROW(LoadLegacy(conv, stub), EReadError);
}

TEST(LegacyRecords, BlocksInsertsAndArrays) {
  LegacyFile f;
  f.BlockRecords.Size = 41;
  // Block 0 at offset 0, block 1 (anonymous "*D") at the second BLOCK record;
  // block 2 is the drawing's model space under its old spelling.
  Bytes block0 = Record(12, 0, 0, Bytes().Pt(1, 1));
  block0.Append(Line2D(1, 1, 2, 2)).Append(Record(13, 0, 0, Bytes()));
  Bytes block1 = Record(12, 0, 0, Bytes().Pt(0, 0));
  block1.Append(Line2D(0, 0, 0, 1)).Append(Record(13, 0, 0, Bytes()));
  Bytes block2 = Record(12, 0, 0, Bytes().Pt(0, 0));
  block2.Append(Line2D(7, 7, 8, 8)).Append(Record(13, 0, 0, Bytes()));
  f.Blocks.Append(block0);
  const auto offset1 = static_cast<std::uint32_t>(f.Blocks.Size());
  f.Blocks.Append(block1);
  const auto offset2 = static_cast<std::uint32_t>(f.Blocks.Size());
  f.Blocks.Append(block2);
  f.BlockRecords.Records = {f.BlockRecord("DOOR", 0), f.BlockRecord("*D", offset1, 0x01),
                            f.BlockRecord("$MODEL_SPACE", offset2)};
  // O0 and O2 (x scale, rotation): a plain insert.
  f.Entities.Append(Record(14, 0, 0x05, Bytes().U16(0).Pt(10, 0).F64(2).F64(kPi)));
  // O4 and O5 (columns, rows) with O6 and O7 (spacings): an array insert.
  f.Entities.Append(Record(14, 0, 0xF0, Bytes().U16(0).Pt(0, 10).U16(3).U16(2).F64(5).F64(4)));
  // An index past the table: an insert of no block.
  f.Entities.Append(Record(14, 0, 0, Bytes().U16(40).Pt(0, 0)));
  TsgDXFConverter conv;
  const auto file = f.Build();
  LoadLegacy(conv, file);

  TsgDXFBlock* model = conv.ModelSpaceBlock();
  auto inserts = Of<TsgDXFInsert>(model);
  auto arrays = Of<TsgCADMInsert>(model);
  ASSERT_EQ(inserts.size(), 2u);
  ASSERT_EQ(arrays.size(), 1u);
  ASSERT_NE(inserts[0]->Block(), nullptr);
  EXPECT_EQ(inserts[0]->Block()->Name(), "DOOR");
  ExpectPoint(inserts[0]->Block()->BasePoint(), 1, 1, 0);
  EXPECT_NEAR(inserts[0]->Scale().x, 2.0, 1e-12);
  EXPECT_NEAR(inserts[0]->Rotation(), 180.0, 1e-4);
  EXPECT_EQ(inserts[1]->Block(), nullptr);
  EXPECT_EQ(arrays[0]->ColumnCount(), 3);
  EXPECT_EQ(arrays[0]->RowCount(), 2);
  EXPECT_NEAR(arrays[0]->ColSpacing(), 5.0, 1e-12);
  EXPECT_NEAR(arrays[0]->RowSpacing(), 4.0, 1e-12);
  // The anonymous record is numbered by its position.
  TsgDXFEntity* blocks = conv.SectionByKind(skBlocks);
  ASSERT_NE(blocks->FindByName("*D1"), nullptr);
  EXPECT_EQ(blocks->FindByName("*D1")->Count(), 1);
  // "$MODEL_SPACE" holds model space: its line is drawn there.
  EXPECT_EQ(Of<TsgDXFLine>(model).size(), 1u);
}

TEST(LegacyRecords, PolylineVerticesAttributesAndDimensions) {
  LegacyFile f;
  f.Tag = "AC1006";
  f.BlockRecords.Size = 37;
  Bytes block = Record(12, 0, 0, Bytes().Pt(0, 0));
  block.Append(Line2D(0, 0, 1, 0)).Append(Record(13, 0, 0, Bytes()));
  f.Blocks.Append(block);
  f.BlockRecords.Records = {f.BlockRecord("*D", 0, 0x01)};
  // A closed polyline (O0 flags) with a bulged vertex (O2), then SEQEND.
  f.Entities.Append(Record(19, 0x80, 0x01, Bytes().U8(1)));
  f.Entities.Append(Record(20, 0, 0x04, Bytes().Pt(0, 0).F64(1)));
  f.Entities.Append(Record(20, 0, 0, Bytes().Pt(4, 0)));
  f.Entities.Append(Record(20, 0, 0, Bytes().Pt(4, 4)));
  f.Entities.Append(Record(17, 0, 0, Bytes().U32(0)));
  // A vertex without a polyline is dropped.
  f.Entities.Append(Record(20, 0, 0, Bytes().Pt(9, 9)));
  // An insert of no block followed by its attribute.
  f.Entities.Append(Record(14, 0x80, 0, Bytes().U16(7).Pt(0, 0)));
  f.Entities.Append(
      Record(16, 0, 0x02, Bytes().Pt(1, 1).F64(0.2).Text("42").Text("NUMBER").U8(0).F64(0)));
  f.Entities.Append(Record(17, 0, 0, Bytes().U32(0)));
  // An aligned dimension (O1 type byte, O2 text, O3 and O4 definition points).
  f.Entities.Append(
      Record(23, 0, 0x1E,
             Bytes().U16(0).Pt(8, 8, 0).Pt(7.5, 8.5).U8(1).Text("<>").Pt(6, 8, 0).Pt(7, 7, 0)));
  TsgDXFConverter conv;
  const auto file = f.Build();
  LoadLegacy(conv, file);
  TsgDXFBlock* model = conv.ModelSpaceBlock();

  auto polylines = Of<TsgDXFPolyline>(model);
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_TRUE(polylines[0]->IsClosed());
  ASSERT_EQ(polylines[0]->Count(), 3);
  EXPECT_NEAR(polylines[0]->Vertex(0)->Bulge(), 1.0, 1e-12);
  ExpectPoint(polylines[0]->Vertex(2)->Point(), 4, 4, 0);

  auto inserts = Of<TsgDXFInsert>(model);
  ASSERT_EQ(inserts.size(), 1u);
  ASSERT_EQ(inserts[0]->Count(), 1);
  auto* attrib = dynamic_cast<TsgDXFAttrib*>(inserts[0]->Item(0));
  ASSERT_NE(attrib, nullptr);
  EXPECT_EQ(attrib->Tag(), "NUMBER");
  EXPECT_EQ(attrib->Value(), "42");

  auto dims = Of<TsgDXFDimension>(model);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0]->DimType(), dtAligned);
  EXPECT_EQ(dims[0]->TextOverride(), "<>");
  ExpectPoint(dims[0]->DefPoint(), 8, 8, 0);
  ExpectPoint(dims[0]->LinDefPoint1(), 6, 8, 0);
  ExpectPoint(dims[0]->LinDefPoint2(), 7, 7, 0);
  ASSERT_NE(dims[0]->Block(), nullptr);
  EXPECT_EQ(dims[0]->Block()->Name(), "*D0");
}

TEST(LegacyRecords, PaperSpaceEntitiesGoToTheLayout) {
  LegacyFile f;
  // Flag 0x40: one more byte; its bit 2 announces a layout index.
  f.Entities.Append(Record(1, 0x44, 0, Bytes().U8(0x04).U16(1).Pt(0, 0).Pt(1, 1)));
  f.Entities.Append(Line2D(0, 0, 2, 2));
  TsgDXFConverter conv;
  const auto file = f.Build();
  LoadLegacy(conv, file);
  EXPECT_EQ(Of<TsgDXFLine>(conv.ModelSpaceBlock()).size(), 1u);
  ASSERT_GE(conv.LayoutCount(), 2);
  EXPECT_EQ(Of<TsgDXFLine>(conv.LayoutAt(1)->Block()).size(), 1u);
}

TEST(LegacyRecords, RefusedTagsAndTheStopRequest) {
  for (const char* tag : {"AC1.1", "AC1005", "AC2.11"}) {
    LegacyFile f;
    f.Tag = tag;
    const auto file = f.Build();
    TsgDXFConverter conv;
    try {
      LoadLegacy(conv, file);
      ADD_FAILURE() << tag << " was read";
    } catch (const EdwgError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Unsupported old DWG version ID: \"") + tag + "\"");
    }
  }
  LegacyFile f;
  f.Entities.Append(Line2D(0, 0, 1, 1));
  const auto file = f.Build();
  std::atomic<bool> stop{true};
  TsgDXFConverter conv;
  LoadLegacy(conv, file, &stop);
  EXPECT_TRUE(Of<TsgDXFLine>(conv.ModelSpaceBlock()).empty());
}

// The first releases: one list of records (signed 16-bit type, layer
// number, fixed data), located by the header's end address and count.
TEST(LegacyRecords, InlineRecordsOfTheFirstReleases) {
  Bytes list;
  list.U16(1).U16(1).Pt(0, 0).Pt(5, 0);       // line on layer 1
  list.U16(0xFFFF).U16(1).Pt(9, 9).Pt(8, 8);  // erased line
  list.U16(12).U16(0).Text("BOX").Pt(0, 0);   // block definition
  list.U16(3).U16(0).Pt(0, 0).F64(1);         // circle in it
  list.U16(13).U16(0);                        // end of block
  list.U16(14).U16(0).Text("BOX").Pt(10, 10).F64(2).F64(2).F64(0);
  list.U16(5).U16(0);                              // repeat ...
  list.U16(2).U16(0).Pt(1, 7);                     // ... a point
  list.U16(6).U16(0).U16(3).U16(2).F64(1).F64(1);  // 3 x 2 times
  list.U16(77).U16(0).Pt(0, 0);                    // unknown: the list ends
  list.U16(1).U16(0).Pt(0, 0).Pt(1, 1);
  std::vector<std::uint8_t> file(0x202, 0);
  std::memcpy(file.data(), "AC1.40", 6);
  file.insert(file.end(), list.Data.begin(), list.Data.end());
  const std::uint32_t end = static_cast<std::uint32_t>(file.size());
  std::memcpy(&file[0x24], &end, 4);
  TsgDXFConverter conv;
  LoadLegacy(conv, file);
  TsgDXFBlock* model = conv.ModelSpaceBlock();
  auto lines = Of<TsgDXFLine>(model);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->Layer()->Name(), "1");
  auto inserts = Of<TsgDXFInsert>(model);
  ASSERT_EQ(inserts.size(), 1u);
  ASSERT_NE(inserts[0]->Block(), nullptr);
  EXPECT_EQ(inserts[0]->Block()->Name(), "BOX");
  EXPECT_EQ(inserts[0]->Block()->Count(), 1);
  auto arrays = Of<TsgCADMInsert>(model);
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(arrays[0]->ColumnCount(), 3);
  EXPECT_EQ(arrays[0]->RowCount(), 2);
  ASSERT_NE(arrays[0]->Block(), nullptr);
  EXPECT_EQ(Of<TsgDXFPoint>(arrays[0]->Block()).size(), 1u);
}

}  // namespace
}  // namespace plotwright
