// The dimension readers on hand-built object data: the part every kind
// shares in each release, the definition points of each kind in their
// stored order, a block that is missing or does not resolve, and the
// dimension-variable overrides kept in the extended data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dwg_object_test_util.h"
#include "model/blocks.h"
#include "model/dim_styles.h"
#include "model/dimensions.h"

namespace plotwright {
namespace {

using namespace dwgtest;

// The data every dimension kind starts with.
struct Common {
  int Flags = 1;  // bit 0: text at its default place; bit 1: single block
  std::string Text;
  double Rotation = 0.0;  // radians
};

void WriteCommon(ObjectBytes& o, FileVersion v, const Common& c) {
  BitWriter& w = o.Data;
  if (v >= acR2010) w.RC(0);
  P3(w, 0, 0, 1);  // extrusion
  w.RD(5).RD(6);   // text midpoint
  w.BD(0.0);       // elevation
  w.RC(static_cast<std::uint8_t>(c.Flags));
  Text(w, o.Strings, v, c.Text);
  w.BD(0.25).BD(0.0);  // text rotation, horizontal direction
  P3(w, 2, 3, 1);      // block scale
  w.BD(c.Rotation);
  if (v >= acR2000) w.BS(5).BS(1).BD(1.0).BD(42.0);
  if (v >= acR2007) w.Bits(0, 3);
  w.RD(7).RD(8);  // clone insertion point
}

// The definition points, named by their DXF group codes; each point is
// written as (code, code + 0.5, 1) so that a swap shows.
enum Slot { k10, k13, k14, k15, k16 };

TFPoint SlotPoint(const TsgDXFDimension& d, Slot s) {
  switch (s) {
    case k10:
      return d.DefPoint();
    case k13:
      return d.LinDefPoint1();
    case k14:
      return d.LinDefPoint2();
    case k15:
      return d.RadDefPoint();
    case k16:
      return d.ArcDefPoint();
  }
  return {};
}

constexpr double kSlotCode[] = {10, 13, 14, 15, 16};

struct Kind {
  const char* Name;
  int Type;
  std::vector<Slot> Points;
  int TrailingDoubles;
  bool OrdinateByte;
  std::uint32_t Bits;
};

const Kind kKinds[] = {
    {"ordinate", 20, {k10, k13, k14}, 0, true, 6},
    {"linear", 21, {k13, k14, k10}, 2, false, 0},
    {"aligned", 22, {k13, k14, k10}, 1, false, 1},
    {"angular three points", 23, {k10, k13, k14, k15}, 0, false, 5},
    {"angular two lines", 24, {k16, k13, k14, k15, k10}, 0, false, 2},
    {"radius", 25, {k10, k15}, 1, false, 4},
    {"diameter", 26, {k10, k15}, 1, false, 3},
};

ObjectBytes DimensionBytes(const Kind& k, FileVersion v, const Common& c) {
  ObjectBytes o;
  WriteCommon(o, v, c);
  BitWriter& w = o.Data;
  for (Slot s : k.Points) {
    const double code = kSlotCode[s];
    if (s == k16)
      w.RD(code).RD(code + 0.5);
    else
      P3(w, code, code + 0.5, 1);
  }
  for (int i = 0; i < k.TrailingDoubles; ++i) w.BD(99.0);
  if (k.OrdinateByte) w.RC(1);  // x datum
  H(o.Handles, 0x31);           // dimension style
  H(o.Handles, 0x32);           // block record
  return o;
}

TEST(DwgDimensionReader, EveryKindReadsItsPointsInOrderInEveryRelease) {
  const FileVersion versions[] = {acR14, acR2000, acR2007, acR2010, acR2018};
  for (const Kind& k : kKinds) {
    for (FileVersion v : versions) {
      SCOPED_TRACE(std::string(k.Name) + " in release " + std::to_string(static_cast<int>(v)));
      // Alternate the flag byte and the text between the releases.
      const bool userPlaced = (static_cast<int>(v) % 2) == 0;
      const Common c{userPlaced ? 2 : 1, userPlaced ? "<> mm" : "", 0.5};
      Harness h(v);
      TdwgEntity& e = h.RunEntity(k.Type, DimensionBytes(k, v, c));
      auto* d = dynamic_cast<TsgDXFDimension*>(e.Model);
      ASSERT_NE(d, nullptr);
      for (Slot s : k.Points) {
        const TFPoint p = SlotPoint(*d, s);
        EXPECT_DOUBLE_EQ(p.x, kSlotCode[s]) << "point " << kSlotCode[s];
        EXPECT_DOUBLE_EQ(p.y, kSlotCode[s] + 0.5) << "point " << kSlotCode[s];
        EXPECT_DOUBLE_EQ(p.z, s == k16 ? 0.0 : 1.0) << "point " << kSlotCode[s];
      }
      std::uint32_t flags = k.Bits;
      if (k.OrdinateByte) flags |= 0x40;
      if (userPlaced) flags |= 0x80 | 0x20;
      EXPECT_EQ(d->Flags(), flags);
      EXPECT_EQ(d->TextOverride(), c.Text);
      EXPECT_DOUBLE_EQ(d->MiddlePoint().x, 5.0);
      EXPECT_DOUBLE_EQ(d->MiddlePoint().y, 6.0);
      EXPECT_DOUBLE_EQ(d->Point().x, 7.0);
      EXPECT_DOUBLE_EQ(d->Point().y, 8.0);
      EXPECT_DOUBLE_EQ(d->Scale().y, 3.0);
      EXPECT_NEAR(d->Rotation(), 0.5 * 57.29577951308232, 1e-4);
      EXPECT_NEAR(d->TextRotation(), 0.25 * 57.29577951308232, 1e-9);
    }
  }
}

TEST(DwgDimensionReader, HandlesNameTheStyleThenTheBlockRecord) {
  TsgDXFDimensionStyle style;
  TsgDXFBlock block;
  block.SetName("*D5");
  Harness h(acR2010);
  h.reader.AddLoadedObject(0x31, &style);
  h.reader.AddLoadedObject(0x32, block.BlockRecord());
  TdwgEntity& e = h.RunEntity(kKinds[1].Type, DimensionBytes(kKinds[1], acR2010, Common{}));
  e.Link();
  auto* d = static_cast<TsgDXFDimension*>(e.Model);
  EXPECT_EQ(d->Block(), &block);
  EXPECT_EQ(d->DimStyle(), &style);
}

TEST(DwgDimensionReader, WithoutItsBlockIsDrawnFromItsDefinitionPoints) {
  // The block record handle is missing (0) or names no object of the file.
  for (std::uint8_t record : {std::uint8_t{0}, std::uint8_t{0x32}}) {
    SCOPED_TRACE(record);
    ObjectBytes o;
    WriteCommon(o, acR2000, Common{});
    P3(o.Data, 0, 0, 0);     // 13: first extension line origin
    P3(o.Data, 100, 0, 0);   // 14: second
    P3(o.Data, 100, 20, 0);  // 10: on the dimension line
    o.Data.BD(0.0).BD(0.0);
    H(o.Handles, 0x31);
    H(o.Handles, record);
    Harness h(acR2000);
    TdwgEntity& e = h.RunEntity(21, o);
    auto* d = dynamic_cast<TsgDXFDimension*>(e.Model);
    ASSERT_NE(d, nullptr);
    e.Link();
    EXPECT_EQ(d->Block(), nullptr);
    d->Prepare(&h.conv);
    ASSERT_TRUE(d->HasGeneratedBlock());
    // The generated drawing spans the measured distance at the line's height.
    const TFRect box = d->GetBox();
    EXPECT_LE(box.TopLeft.x, 0.0 + 1e-9);
    EXPECT_GE(box.BottomRight.x, 100.0 - 1e-9);
    EXPECT_GE(box.TopLeft.y, 20.0 - 1e-9);
  }
}

// Points a damaged file may give: the dimension is drawn from them or not at
// all, in bounded time, never with a failure.
TEST(DwgDimensionReader, DegeneratePointsGiveADrawingOrNone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Points {
    const char* Name;
    double A, B, C;  // x of the points in stored order; y = x / 2
  };
  const Points points[] = {
      {"all equal", 5, 5, 5},
      {"huge", 0, 1e300, -1e300},
      {"not a number", nan, 1, 2},
      {"infinite", 0, inf, 1},
      {"tiny apart", 1, 1 + 1e-12, 1 - 1e-12},
  };
  for (const Kind& k : kKinds) {
    for (const Points& p : points) {
      SCOPED_TRACE(std::string(k.Name) + ", " + p.Name);
      ObjectBytes o;
      WriteCommon(o, acR2000, Common{});
      const double xs[] = {p.A, p.B, p.C, p.A, p.B};
      for (std::size_t i = 0; i < k.Points.size(); ++i) {
        if (k.Points[i] == k16)
          o.Data.RD(xs[i]).RD(xs[i] / 2);
        else
          P3(o.Data, xs[i], xs[i] / 2, 0);
      }
      for (int i = 0; i < k.TrailingDoubles; ++i) o.Data.BD(0.0);
      if (k.OrdinateByte) o.Data.RC(0);
      H(o.Handles, 0x31);
      H(o.Handles, 0);
      Harness h(acR2000);
      TdwgEntity& e = h.RunEntity(k.Type, o);
      e.Link();
      auto* d = static_cast<TsgDXFDimension*>(e.Model);
      EXPECT_NO_THROW(d->Prepare(&h.conv));
      const TFRect box = d->GetBox();
      if (d->Block() != nullptr && box.TopLeft.x <= box.BottomRight.x) {
        EXPECT_FALSE(std::isnan(box.TopLeft.x));
        EXPECT_FALSE(std::isnan(box.BottomRight.y));
      }
    }
  }
}

TEST(DwgDimensionReader, OverridesOfTheExtendedDataApplyAtLinking) {
  ObjectBytes o;
  ExtendedData()
      .Int16(0)  // an item before the braces is not a variable
      .Brace(true)
      .Int16(40)
      .Real(2.5)  // DIMSCALE
      .Int16(140)
      .Real(-0.18)  // DIMTXT, kept as a size
      .Int16(176)
      .Int16(1)  // DIMCLRD
      .Int16(147)
      .Real(0.625)  // DIMGAP
      .Brace(false)
      .WriteTo(o.Data, 0x12);
  WriteCommon(o, acR2000, Common{});
  P3(o.Data, 0, 0, 0);
  P3(o.Data, 10, 0, 0);
  P3(o.Data, 10, 5, 0);
  o.Data.BD(0.0);  // aligned: one double
  H(o.Handles, 0x31);
  H(o.Handles, 0x32);
  Harness h(acR2000);
  h.acadApp = 0x12;
  TdwgEntity& e = h.RunEntity(22, o);
  auto* d = dynamic_cast<TsgDXFDimension*>(e.Model);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->PropertiesIfAny(), nullptr);  // nothing applied before linking
  e.Link();
  ASSERT_NE(d->PropertiesIfAny(), nullptr);
  const TsgDXFDimensionProperties& p = *d->PropertiesIfAny();
  EXPECT_DOUBLE_EQ(p.DimScale(), 2.5);
  EXPECT_DOUBLE_EQ(p.DimTxt(), 0.18);
  EXPECT_EQ(p.DimClrD().Value, 1);
  EXPECT_DOUBLE_EQ(p.DimGap(), 0.625);
  EXPECT_DOUBLE_EQ(d->LinDefPoint2().x, 10.0);
}

TEST(DwgDimensionReader, ExtendedDataOfAnotherApplicationIsNotAnOverride) {
  ObjectBytes o;
  ExtendedData().Brace(true).Int16(40).Real(2.5).Brace(false).WriteTo(o.Data, 0x13);
  WriteCommon(o, acR2000, Common{});
  P3(o.Data, 10, 0, 0);
  P3(o.Data, 15, 0, 0);
  o.Data.BD(0.0);
  H(o.Handles, 0x31);
  H(o.Handles, 0x32);
  Harness h(acR2000);
  h.acadApp = 0x12;
  TdwgEntity& e = h.RunEntity(25, o);
  e.Link();
  EXPECT_EQ(static_cast<TsgDXFDimension*>(e.Model)->PropertiesIfAny(), nullptr);
}

}  // namespace
}  // namespace plotwright
