// The hatch readers on hand-built object data: every edge kind, the pattern
// lines and the pixel size that a derived path announces, the multi-polygon
// path bits, and counts that claim more than the data holds.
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
#include "dwg_object_test_util.h"
#include "model/converter.h"
#include "model/hatches.h"

namespace plotwright {
namespace {

// Writes the bit codes of release 2000 object data, most significant bit first.
class BitWriter {
 public:
  void Bits(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bit_ % 8 == 0) bytes_.push_back(0);
      if ((v >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }
  void B(bool v) { Bits(v ? 1 : 0, 1); }
  void RC(std::uint8_t v) { Bits(v, 8); }
  void RL(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) RC(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void RD(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) RC(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void BL(std::uint32_t v) {
    if (v == 0) return Bits(2, 2);
    Bits(0, 2);
    RL(v);
  }
  void BS(std::uint16_t v) {
    if (v == 0) return Bits(2, 2);
    Bits(1, 2);
    RC(static_cast<std::uint8_t>(v));  // values below 256 only
  }
  void BD(double d) {
    if (d == 0.0) return Bits(2, 2);
    if (d == 1.0) return Bits(1, 2);
    Bits(0, 2);
    RD(d);
  }
  void P2RD(double x, double y) {
    RD(x);
    RD(y);
  }
  void TV(const std::string& s) {
    BS(static_cast<std::uint16_t>(s.size()));
    for (char c : s) RC(static_cast<std::uint8_t>(c));
  }
  std::uint64_t BitCount() const { return bit_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t bit_ = 0;
};

// Runs the type's reader on data alone (no common entity data).
struct Harness {
  TsgDXFConverter conv;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(64, 0);
  TdwgLoadContext ctx{conv, image, acR2000, {}, nullptr, {}};
  TdwgReader reader{ctx, image, -1};
  std::unique_ptr<TdwgObject> object;
  std::vector<std::uint8_t> data;

  TdwgEntity& Run(int type, const BitWriter& w) {
    data = w.Bytes();
    object = DwgTypeTable().Find(type)(reader);
    object->S = TdwgBitStream(data, acR2000);
    object->C = 0;
    object->ObjEnd = std::uint64_t{data.size()} * 8;
    auto& entity = static_cast<TdwgEntity&>(*object);
    entity.ReadEntityData();
    return entity;
  }
};

void HatchHead(BitWriter& w, const std::string& pattern, bool solid) {
  w.BD(0.0);  // elevation
  w.BD(0.0);
  w.BD(0.0);
  w.BD(1.0);  // extrusion
  w.TV(pattern);
  w.B(solid);
  w.B(false);  // associative
}

TEST(DwgHatchReader, EveryEdgeKindPatternAndPixelSize) {
  BitWriter w;
  HatchHead(w, "ANSI31", false);
  w.BL(2);
  // Path 1: one edge of each kind.
  w.BL(1);
  w.BL(4);
  w.RC(1);  // line
  w.P2RD(0, 0);
  w.P2RD(10, 0);
  w.RC(2);  // arc
  w.P2RD(10, 5);
  w.BD(5.0);
  w.BD(-1.5707963267948966);
  w.BD(1.5707963267948966);
  w.B(true);
  w.RC(3);  // elliptic arc
  w.P2RD(5, 10);
  w.P2RD(5, 0);
  w.BD(0.5);
  w.BD(0.0);
  w.BD(3.141592653589793);
  w.B(false);
  w.RC(4);  // rational spline
  w.BL(3);
  w.B(true);
  w.B(false);
  w.BL(2);
  w.BL(2);
  w.BD(0.0);
  w.BD(1.0);
  w.P2RD(0, 10);
  w.BD(1.0);
  w.P2RD(0, 0);
  w.BD(0.5);
  w.BL(0);  // boundary objects
  // Path 2: a derived polyline path (bit 2: a pixel size follows the pattern).
  w.BL(2 | 4);
  w.B(true);  // has bulges
  w.B(true);  // closed
  w.BL(2);
  w.P2RD(1, 1);
  w.BD(0.5);
  w.P2RD(2, 2);
  w.BD(0.0);
  w.BL(0);
  w.BS(1);    // style
  w.BS(1);    // pattern type
  w.BD(0.0);  // pattern angle
  w.BD(2.0);  // pattern scale
  w.B(false);
  w.BS(1);
  w.BD(0.7853981633974483);  // line angle
  w.BD(0.0);
  w.BD(0.0);
  w.BD(-0.5);
  w.BD(0.5);
  w.BS(2);
  w.BD(1.0);
  w.BD(-0.25);
  w.BD(3.0);  // pixel size
  w.BL(1);    // one seed point
  w.P2RD(4, 4);

  Harness h;
  TdwgEntity& e = h.Run(78, w);
  EXPECT_EQ(e.C, w.BitCount());
  auto* hatch = dynamic_cast<TsgCADHatch*>(e.Model);
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->HatchName(), "ANSI31");
  ASSERT_EQ(hatch->BoundaryCount(), 2);
  const auto& paths = hatch->Boundaries()->Paths();
  ASSERT_EQ(paths[0]->Count(), 4);
  auto* arc = dynamic_cast<Tsg2DArc*>(paths[0]->Edge(1));
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(arc->StartParam(), -90.0, 1e-9);
  EXPECT_TRUE(arc->CounterClockwise());
  auto* ellipse = dynamic_cast<Tsg2DEllipse*>(paths[0]->Edge(2));
  ASSERT_NE(ellipse, nullptr);
  EXPECT_DOUBLE_EQ(ellipse->Ratio(), 0.5);
  EXPECT_NEAR(ellipse->EndParam(), 180.0, 1e-9);
  auto* spline = dynamic_cast<Tsg2DSpline*>(paths[0]->Edge(3));
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(spline->Degree(), 3);
  EXPECT_EQ(spline->ControlPoints().Count(), 2);
  ASSERT_NE(spline->Weights(), nullptr);
  EXPECT_EQ(paths[1]->Flags(), 6);
  auto* poly = dynamic_cast<Tsg2DPolyline*>(paths[1]->Edge(0));
  ASSERT_NE(poly, nullptr);
  EXPECT_TRUE(poly->Closed());
  EXPECT_DOUBLE_EQ(poly->BulgeAt(0), 0.5);
  const auto& lines = hatch->PatternData()->PatternLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].LineAngle, 45.0, 1e-9);
  EXPECT_DOUBLE_EQ(hatch->PatternData()->Scale(), 2.0);
}

TEST(DwgHatchReader, SolidHatchBecomesACurvePolygon) {
  BitWriter w;
  HatchHead(w, "SOLID", true);
  w.BL(1);
  w.BL(2);
  w.B(false);
  w.B(true);
  w.BL(3);
  w.P2RD(0, 0);
  w.P2RD(1, 0);
  w.P2RD(0, 1);
  w.BL(0);
  w.BS(0);
  w.BS(0);
  w.BL(0);
  Harness h;
  TdwgEntity& e = h.Run(78, w);
  EXPECT_EQ(e.C, w.BitCount());
  ASSERT_NE(e.Model, nullptr);
  EXPECT_STREQ(e.Model->ClassName(), "TsgCADCurvePolygon");
  EXPECT_EQ(static_cast<TsgCADCurvePolygon*>(e.Model)->BoundaryCount(), 1);
}

TEST(DwgHatchReader, MPolygonReadsClosedBeforeBulges) {
  BitWriter m;
  m.BL(0);
  m.BD(0.0);
  m.BD(0.0);
  m.BD(0.0);
  m.BD(1.0);
  m.TV("");
  m.B(true);  // solid
  m.BL(1);
  m.B(true);   // closed
  m.B(false);  // no bulges
  m.BL(2);
  m.P2RD(0, 0);
  m.P2RD(1, 1);
  m.BS(0);
  m.BS(3);  // fill colour index
  m.P2RD(2, 3);
  m.BL(0);
  Harness h;
  TdwgEntity& e = h.Run(87, m);
  EXPECT_EQ(e.C, m.BitCount());
  auto* polygon = dynamic_cast<TsgCADMPolygon*>(e.Model);
  ASSERT_NE(polygon, nullptr);
  EXPECT_TRUE(polygon->SolidFill());
  ASSERT_EQ(polygon->BoundaryCount(), 1);
  EXPECT_EQ(polygon->Boundaries()->Paths()[0]->Flags(), 7);
  auto* poly = dynamic_cast<Tsg2DPolyline*>(polygon->Boundaries()->Paths()[0]->Edge(0));
  ASSERT_NE(poly, nullptr);
  EXPECT_TRUE(poly->Closed());
  EXPECT_EQ(poly->Bulges(), nullptr);
  EXPECT_DOUBLE_EQ(polygon->Offset().y, 3.0);
  EXPECT_EQ(polygon->FillColor().Value, 3);
}

TEST(DwgHatchReader, MillionEdgesClaimedTenGivenEndsInAReadError) {
  BitWriter w;
  HatchHead(w, "ANSI31", false);
  w.BL(1);
  w.BL(1);
  w.BL(1000000);
  for (int i = 0; i < 10; ++i) {
    w.RC(1);
    w.P2RD(i, 0);
    w.P2RD(i + 1, 0);
  }
  Harness h;
  EXPECT_THROW(h.Run(78, w), EReadError);
  // A million paths, each claiming a million edges, over the same bytes.
  BitWriter p;
  HatchHead(p, "ANSI31", false);
  p.BL(1000000);
  for (int i = 0; i < 10; ++i) {
    p.BL(1);
    p.BL(1000000);
  }
  Harness h2;
  EXPECT_THROW(h2.Run(78, p), EReadError);
}

// Release 2010: the gradient ahead of the pattern name, texts in the string
// stream, and spline edges with and without fit data.
TEST(DwgHatchReader, GradientAndSplineFitDataOfRelease2010) {
  namespace t = dwgtest;
  for (bool gradient : {true, false}) {
    SCOPED_TRACE(gradient ? "gradient" : "pattern");
    t::ObjectBytes o;
    t::BitWriter& w = o.Data;
    w.BL(gradient ? 1 : 0);
    w.BL(0);
    w.BD(0.5235987755982988);  // 30 degrees
    w.BD(0.0);                 // no shift: centred
    w.BL(0).BD(0.0);
    w.BL(3);  // colours: the third is read and dropped
    for (std::uint32_t index : {5u, 6u, 7u}) w.BD(0.0).BS(0).BL(0xC3000000u | index).RC(0);
    t::Text(w, o.Strings, acR2010, "CYLINDER");
    t::Text(w, o.Strings, acR2010, gradient ? "SOLID" : "ANSI31");
    w.BD(0.0);
    t::P3(w, 0, 0, 1);
    t::B(w, gradient);  // solid
    t::B(w, false);
    w.BL(1);
    w.BL(1);
    w.BL(2);
    // A cubic spline with three fit points and both tangents.
    w.RC(4);
    w.BL(3);
    t::B(w, false);
    t::B(w, false);
    w.BL(8).BL(4);
    for (double k : {0, 0, 0, 0, 1, 1, 1, 1}) w.BD(k);
    for (double x : {0, 1, 3, 4}) w.RD(x).RD(x == 0 || x == 4 ? 0 : 2);
    w.BL(3);
    for (double x : {0, 2, 4}) w.RD(x).RD(x == 2 ? 1.5 : 0);
    w.RD(1).RD(1).RD(1).RD(-1);
    // A straight spline closing the path, without fit data.
    w.RC(4);
    w.BL(1);
    t::B(w, false);
    t::B(w, false);
    w.BL(4).BL(2);
    for (double k : {0, 0, 1, 1}) w.BD(k);
    w.RD(4).RD(0).RD(0).RD(0);
    w.BL(0);
    w.BL(0);  // boundary objects
    w.BS(0).BS(1);
    if (!gradient) {
      w.BD(0.0).BD(1.0);
      t::B(w, false);
      w.BS(1);
      w.BD(0.0);
      w.BD(0.0).BD(0.0);
      w.BD(0.0).BD(3.0);
      w.BS(0);
    }
    w.BL(0);  // seed points
    t::Harness h(acR2010);
    TdwgEntity& e = h.RunEntity(78, o);
    auto* polygon = dynamic_cast<TsgCADCurvePolygon*>(e.Model);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(dynamic_cast<TsgCADHatch*>(e.Model) == nullptr, gradient);
    ASSERT_EQ(polygon->BoundaryCount(), 1);
    const Tsg2DBoundaryList& path = *polygon->Boundaries()->Paths()[0];
    ASSERT_EQ(path.Count(), 2);
    auto* fitted = dynamic_cast<const Tsg2DSpline*>(path.Edge(0));
    auto* straight = dynamic_cast<const Tsg2DSpline*>(path.Edge(1));
    ASSERT_NE(fitted, nullptr);
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(fitted->ControlPoints().Count(), 4);
    EXPECT_EQ(fitted->Knots().Count(), 8);
    EXPECT_DOUBLE_EQ(fitted->ControlPoints()[2].x, 3.0);
    EXPECT_EQ(straight->Degree(), 1);
    EXPECT_DOUBLE_EQ(straight->ControlPoints()[0].x, 4.0);
    if (gradient) {
      EXPECT_NEAR(polygon->GradientAngle(), 30.0, 1e-9);
      EXPECT_EQ(polygon->GradientCentered(), 1);
      EXPECT_EQ(polygon->GradientColor(0).Value, 5);
      EXPECT_EQ(polygon->GradientColor(1).Value, 6);
      EXPECT_EQ(polygon->GradientType(), TsgCADGradientPolygon::GradientTypeOfName("CYLINDER"));
      EXPECT_NE(polygon->GradientType(), 0);
    } else {
      auto* hatch = static_cast<TsgCADHatch*>(e.Model);
      EXPECT_EQ(hatch->HatchName(), "ANSI31");
      EXPECT_EQ(hatch->GradientType(), 0);  // a gradient flag of 0: no gradient fill
      const auto& lines = hatch->PatternData()->PatternLines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_DOUBLE_EQ(lines[0].Offset.y, 3.0);
    }
  }
}

}  // namespace
}  // namespace plotwright
