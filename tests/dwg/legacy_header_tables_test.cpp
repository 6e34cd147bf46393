// Legacy DWG files built byte by byte: header variables, application ids,
// dimension styles, extended data and records moved out of place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dxf/dxf_records.h"
#include "legacy_test_util.h"
#include "model/dim_styles.h"
#include "model/dimensions.h"
#include "model/polylines.h"
#include "model/tables.h"

namespace plotwright {
namespace {

using testing::Bytes;
using testing::LegacyFile;
using testing::LoadLegacy;
using testing::Record;

constexpr std::size_t kRelease12Header = 0x6D0;

Bytes F64(double v) { return Bytes().F64(v); }
Bytes I16(int v) { return Bytes().U16(static_cast<unsigned>(v) & 0xFFFF); }
Bytes Pt3(double x, double y, double z) { return Bytes().Pt(x, y, z); }
Bytes Name(const std::string& s, std::size_t size) { return Bytes().Name(s, size); }

template <typename T>
std::vector<T*> Of(const TsgDXFEntity* block) {
  std::vector<T*> out;
  for (int i = 0; i < block->Count(); ++i)
    if (auto* e = dynamic_cast<T*>(block->Item(i))) out.push_back(e);
  return out;
}

TEST(LegacyHeader, VariablesOfRelease12AreReadAndUsed) {
  LegacyFile f;
  f.HeaderSize = kRelease12Header;
  f.Layers.Size = 41;
  f.Layers.Records = {f.Layer("0", 7), f.Layer("WALLS", 1)};
  f.HeaderFields = {
      {0x5E, Pt3(1, 2, 0)},      // INSBASE
      {0x78, Pt3(-1, -2, 0)},    // EXTMIN
      {0x90, Pt3(30, 20, 0)},    // EXTMAX
      {0x132, F64(2.5)},         // LTSCALE
      {0x14A, I16(1)},           // CLAYER: layer 1
      {0x166, I16(2)},           // LUPREC
      {0x1AB, F64(0.25)},        // DIMASZ
      {0x1DB, F64(0.3)},         // DIMTXT
      {0x1F9, Bytes().U8(1)},    // DIMTAD
      {0x2F6, Name("DOT", 33)},  // DIMBLK
      {0x31B, I16(3)},           // CECOLOR
      {0x31D, I16(0x7FFF)},      // CELTYPE: BYLAYER
      {0x35D, I16(3)},           // PDMODE
      {0x35F, F64(0.5)},         // PDSIZE
      {0x3A5, Name("mm", 16)},   // DIMPOST
      {0x531, I16(1)},           // DIMCLRD
      {0x631, I16(0)},           // TILEMODE
      {0x6AB, F64(0.05)},        // DIMGAP
  };
  TsgDXFConverter conv;
  const auto file = f.Build();
  LoadLegacy(conv, file);
  const TsgHeadVarStruct& h = conv.Header();
  EXPECT_EQ(h.InsBase.x, 1.0);
  EXPECT_EQ(h.InsBase.y, 2.0);
  EXPECT_EQ(h.EXTMIN.x, -1.0);
  EXPECT_EQ(h.ExtMax.y, 20.0);
  EXPECT_EQ(conv.HeaderExtents().Right(), 30.0);
  EXPECT_EQ(h.LTScale, 2.5);
  EXPECT_EQ(h.CLayer, "WALLS");
  EXPECT_EQ(h.CEColor.Value, 3);
  EXPECT_EQ(h.CELType, "BYLAYER");
  EXPECT_EQ(h.PDMODE, 3);
  EXPECT_EQ(h.PDSIZE, 0.5);
  EXPECT_EQ(h.TileMode, 0);
  const TsgDimStyle& d = h.DimProps;
  EXPECT_EQ(d.DimAsz, 0.25);
  EXPECT_EQ(d.DimTxt, 0.3);
  EXPECT_EQ(d.DimTad, 1);
  EXPECT_EQ(d.DimDec, 2);
  EXPECT_EQ(d.DimPost, "mm");
  EXPECT_EQ(d.DimClrD.Value, 1);
  EXPECT_EQ(d.DimGap, 0.05);
  EXPECT_EQ(d.ArrowKinds[0], DxfArrowKind("DOT"));
  // A style made while loading starts from the header's values.
  TsgDXFDimensionStyle* standard = conv.DimStyleByName("STANDARD");
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->DimTxt(), 0.3);
}

TEST(LegacyHeader, OnlyVariablesBeforeTheEntitiesAreRead) {
  struct Case {
    const char* what;
    std::size_t headerSize;
    double ltScale;
    double expectedLtScale;
    int expectedPdMode;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      // Release 2.10 ends its header before the point mode.
      {"short header", 0x2E5, 3.0, 3.0, 0},
      {"release 12 header", kRelease12Header, 3.0, 3.0, 4},
      // Values that cannot be a scale keep the default.
      {"not a number", kRelease12Header, nan, 1.0, 4},
      {"zero", kRelease12Header, 0.0, 1.0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LegacyFile f;
    f.Tag = c.headerSize < 0x50A ? "AC2.10" : "AC1009";
    f.HeaderSize = c.headerSize;
    f.Entities.Append(Record(2, 0, 0, Bytes().Pt(1, 1, 0)));
    f.HeaderFields = {{0x132, F64(c.ltScale)}, {0x35D, I16(4)}};
    TsgDXFConverter conv;
    const auto file = f.Build();
    LoadLegacy(conv, file);
    EXPECT_EQ(conv.Header().LTScale, c.expectedLtScale);
    EXPECT_EQ(conv.Header().PDMODE, c.expectedPdMode);
    EXPECT_EQ(conv.ModelSpaceBlock()->Count(), 1);
  }
}

// A dimension-style record of release 12: flags, name, then the values.
Bytes DimStyleRecord(const LegacyFile& f, const std::string& name, double asz, double txt, int clrt,
                     double gap) {
  Bytes r;
  r.U8(0).Name(name, f.NameSize());
  Bytes v;
  v.Data.assign(287, 0);
  const auto put = [&](std::size_t at, const Bytes& b) {
    std::memcpy(v.Data.data() + at, b.Data.data(), b.Size());
  };
  put(0, F64(1.0));               // DIMSCALE
  put(8, F64(asz));               // DIMASZ
  put(72, F64(txt));              // DIMTXT
  put(122, Bytes().U8(0).U8(0));  // DIMTIH, DIMTOH
  put(268, I16(clrt));            // DIMCLRT
  put(279, F64(gap));             // DIMGAP
  return r.Append(v);
}

// A rotated dimension of release 12 with its style index (option bit 15).
Bytes Dimension(unsigned flags, const Bytes& extended, int style) {
  Bytes body;
  if (flags & 0x40) body.U8(0x02).U16(static_cast<unsigned>(extended.Size())).Append(extended);
  body.U16(0).Pt(0, 0, 0).Pt(1, 1);  // block index, definition point, text point
  body.Pt(0, 0, 0).Pt(5, 0, 0);      // O3, O4: extension-line points
  if (style >= 0) body.U16(static_cast<unsigned>(style));
  unsigned options = 0x18 | (style >= 0 ? 0x8000 : 0);
  Bytes r;
  r.U8(23).U8(flags).U16(static_cast<unsigned>(8 + body.Size())).U16(0).U16(options);
  return r.Append(body);
}

TEST(LegacyTables, ApplicationIdsDimensionStylesAndOverrides) {
  LegacyFile f;
  f.HeaderSize = kRelease12Header;
  f.AppIds.Size = 37;
  f.AppIds.Records = {Bytes().U8(0).Name("MYAPP", 34), Bytes().U8(0).Name("ACAD", 34)};
  f.DimStyles.Size = 324;
  f.DimStyles.Records = {DimStyleRecord(f, "TIGHT", 0.5, 0.4, 2, 0.1)};
  // Overrides: "ACAD" (application 1) "DSTYLE" { 140 (DIMTXT) 0.7 }, after a
  // group of another application that carries the same codes.
  Bytes overrides;
  overrides.U8(1).U16(0).U8(70).U16(140).U8(40).F64(9.0);
  overrides.U8(1).U16(1).U8(0).U8(6).Name("DSTYLE", 6).U8(2).U8(0);
  overrides.U8(70).U16(140).U8(40).F64(0.7).U8(2).U8(1);
  f.Entities.Append(Dimension(0x00, Bytes(), 0));
  f.Entities.Append(Dimension(0x40, overrides, -1));
  // Style index outside the table: the standard style.
  f.Entities.Append(Dimension(0x00, Bytes(), 7));
  TsgDXFConverter conv;
  const auto file = f.Build();
  LoadLegacy(conv, file);

  TsgDXFDimensionStyle* tight = conv.DimStyleByName("TIGHT");
  ASSERT_NE(tight, nullptr);
  EXPECT_EQ(tight->DimAsz(), 0.5);
  EXPECT_EQ(tight->DimTxt(), 0.4);
  EXPECT_EQ(tight->DimClrT().Value, 2);
  EXPECT_EQ(tight->DimGap(), 0.1);
  EXPECT_FALSE(tight->DimTih());

  auto dims = Of<TsgDXFDimension>(conv.ModelSpaceBlock());
  ASSERT_EQ(dims.size(), 3u);
  ASSERT_NE(dims[0]->DimStyle(), nullptr);
  EXPECT_EQ(dims[0]->DimStyle()->Name(), "TIGHT");
  ASSERT_NE(dims[1]->PropertiesIfAny(), nullptr);
  EXPECT_EQ(dims[1]->Vars()->DimTxt(), 0.7);
  ASSERT_NE(dims[2]->DimStyle(), nullptr);
  EXPECT_EQ(dims[2]->DimStyle()->Name(), "STANDARD");
}

TEST(LegacyRecords, ExtendedDataOfAnyEntityIsSteppedOver) {
  LegacyFile f;
  f.Tag = "AC1006";
  // A line with colour 5 and 2-D points after 12 bytes of extended data.
  Bytes eed;
  eed.U8(0).U8(3).Name("abc", 3).U8(40).F64(1.5).U8(2).U8(0);
  Bytes body;
  body.U8(0x02).U16(static_cast<unsigned>(eed.Size())).Append(eed).U8(5).Pt(1, 2).Pt(3, 4);
  f.Entities.Append(Record(1, 0x45, 0, body));
  TsgDXFConverter conv;
  const auto file = f.Build();
  LoadLegacy(conv, file);
  auto lines = Of<TsgDXFEntity>(conv.ModelSpaceBlock());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->GetColor().Value, 5);
  EXPECT_EQ(lines[0]->GetBox().Right(), 3.0);
}

TEST(LegacyRecords, JumpRecordsFollowRecordsMovedOutOfPlace) {
  const std::size_t header = 0x600;
  // The polyline's header moved to the moved-record section; its vertices
  // stayed, right after the jump record.
  const auto vertex = [](double x, double y) { return Record(20, 0, 0, Bytes().Pt(x, y)); };
  struct Case {
    const char* what;
    std::uint32_t out, back;  // jump addresses; back 0: the first vertex
    std::size_t polylines, vertices;
  };
  const Case cases[] = {
      {"out and back", 0x80000000u, 0, 1, 3},
      // A jump to itself, a jump outside every section: reading stops there
      // and keeps what was read.
      {"jump loop", 0x80000000u, 0x80000000u, 1, 0},
      {"outside the file", 0x8000FFFFu, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LegacyFile f;
    f.Tag = "AC1006";
    f.Entities.U8(18).U8(0).U16(8).U32(c.out);  // a jump: no common part
    const std::uint32_t firstVertex = static_cast<std::uint32_t>(header + f.Entities.Size());
    f.Entities.Append(vertex(0, 0)).Append(vertex(1, 1)).Append(vertex(2, 0));
    f.Entities.Append(Record(17, 0, 0, Bytes().U32(0)));
    f.Extra.Append(Record(19, 0x80, 0x01, Bytes().U8(1)));  // closed
    f.Extra.U8(18).U8(0).U16(8).U32(c.back != 0 ? c.back : firstVertex);
    TsgDXFConverter conv;
    const auto file = f.Build();
    LoadLegacy(conv, file);
    auto polylines = Of<TsgDXFPolyline>(conv.ModelSpaceBlock());
    ASSERT_EQ(polylines.size(), c.polylines);
    if (c.polylines == 0) continue;
    EXPECT_TRUE(polylines[0]->IsClosed());
    EXPECT_EQ(polylines[0]->Count(), static_cast<int>(c.vertices));
  }
}

}  // namespace
}  // namespace plotwright
