// The proxy-graphics interpreter on hand-built streams, hostile streams, and
// DXF MESH and ACAD_PROXY_ENTITY records that carry graphics.
#include "dxf/proxy_graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "dxf/dxf_loader.h"
#include "dxf/proxy_interpreter.h"
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/hatches.h"
#include "model/polylines.h"
#include "model/proxy.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/texts.h"
#include "proxy_fixture.h"

namespace plotwright {
namespace {

using proxytest::Bytes;
using proxytest::Data;
using proxytest::Graphics;

// What one run leaves behind. Position is where the reader stood at the end, which the hostile and
// random tests compare with the stream's length.
struct Interpretation {
  TProxyGraphicsResult Result;
  TProxyGraphicsOutput Out;
  std::size_t Position = 0;
};

// Runs the interpreter over one stream with a fresh reader and a context in which only the version
// is set. No layer or line type tables are supplied, so the cases see the indices as recorded in
// Properties rather than names.
Interpretation Interpret(const Bytes& bytes, FileVersion version = acR2000) {
  Interpretation run;
  TDXFProxyReader reader(bytes);
  TProxyGraphicsContext context;
  context.Version = version;
  run.Result = InterpretProxyGraphics(reader, context, run.Out);
  run.Position = reader.Position();
  // Entities and Properties run in parallel: Properties[i] describes Entities[i]. The cases rely
  // on this when they look up a record by its entity's index, so it is checked on each run.
  EXPECT_EQ(run.Out.Entities.size(), run.Out.Properties.size());
  return run;
}

// Gives the i-th entity as a T, or null when there are fewer entities or the entity has another
// type. The pointer is borrowed from the run and must not outlive it.
template <typename T>
T* At(Interpretation& run, std::size_t i) {
  if (i >= run.Out.Entities.size()) return nullptr;
  return dynamic_cast<T*>(run.Out.Entities[i].get());
}

// Does no range check of its own; callers keep i below p.Count().
TFPoint VertexAt(const TsgDXFPolyline& p, int i) { return p.Vertex(i)->Point(); }

// Compares axis by axis, not by distance. A NaN coordinate makes its comparison false, so a broken
// point can't pass as near.
bool Near(const TFPoint& a, const TFPoint& b, double eps = 1e-9) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// A matrix stream of 12 doubles (three rows) and the skipped fourth row.
Data Matrix(double sx, double sy, double sz, double tx, double ty, double tz) {
  // Row by row, with the translation as the fourth value of each row. Under Matrix(2, 2, 2, 10, 0,
  // 0) the point (1, 1, 0) goes to (2*1 + 10, 2*1, 0) = (12, 2, 0).
  Data m;
  m.D(sx).D(0).D(0).D(tx).D(0).D(sy).D(0).D(ty).D(0).D(0).D(sz).D(tz);
  return m.D(0).D(0).D(0).D(1);
}

// --- primitives ---------------------------------------------------------------

struct PrimitiveCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* Name;
  // A function rather than ready bytes, so the stream is built when its test runs and not while
  // the table is initialised.
  std::function<Bytes()> Stream;
  // Gets the finished run. An ASSERT in it leaves only this function, not the calling test body.
  std::function<void(Interpretation&)> Check;
};

class ProxyPrimitive : public ::testing::TestWithParam<PrimitiveCase> {};

// Each case in this table has to end Complete; streams that stop early or contradict themselves
// belong in kHostileCases. The outcome is an EXPECT, so Check still runs and reports what was made
// when the outcome is wrong.
TEST_P(ProxyPrimitive, MakesTheEntityAndRecord) {
  const PrimitiveCase& c = GetParam();
  Interpretation run = Interpret(c.Stream());
  EXPECT_EQ(run.Result.Outcome, TProxyGraphicsOutcome::Complete);
  c.Check(run);
}

const PrimitiveCase kPrimitiveCases[] = {
    {"TwoPointPolylineIsALine",
     [] { return Graphics().Prim(6, Data{}.I(2).P(1, 2, 3).P(4, 5, 6)).Build(); },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 1u);
       auto* line = At<TsgDXFLine>(r, 0);
       ASSERT_NE(line, nullptr);
       EXPECT_TRUE(Near(line->Point(), {1, 2, 3}));
       EXPECT_TRUE(Near(line->Point1(), {4, 5, 6}));
       // No property primitive came before the line, so layer, line type and colour keep -1, the
       // mark for nothing recorded.
       const TProxySubEntityProperties& p = r.Out.Properties[0];
       EXPECT_EQ(p.LayerIndex, -1);
       EXPECT_EQ(p.LineTypeIndex, -1);
       EXPECT_EQ(p.ColorIndex, -1);
     }},
    {"PolylineIsOpenAnd3D",
     [] { return Graphics().Prim(6, Data{}.I(3).P(0, 0).P(1, 0).P(1, 1, 2)).Build(); },
     [](Interpretation& r) {
       auto* p = At<TsgDXFPolyline>(r, 0);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(p->Count(), 3);
       // One vertex off the plane, the last with z = 2, is enough here to need a 3D polyline.
       EXPECT_TRUE(p->Is3D());
       EXPECT_FALSE(p->IsClosed());
       EXPECT_TRUE(Near(VertexAt(*p, 2), {1, 1, 2}));
     }},
    {"PolylineWithNormalSkipsTheNormal",
     [] {
       // The normal's three doubles follow the points. The colour and the line after it show that
       // they don't shift the reading of the next primitive.
       return Graphics()
           .Prim(32, Data{}.I(3).P(0, 0).P(1, 0).P(1, 1).P(0, 0, 1))
           .Prim(14, Data{}.I(4))
           .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
           .Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 2u);
       // Still three vertices: the normal hasn't been taken for a fourth.
       EXPECT_EQ(At<TsgDXFPolyline>(r, 0)->Count(), 3);
       EXPECT_EQ(r.Out.Properties[1].ColorIndex, 4);
     }},
    {"PolygonWithoutFillIsAClosedPolyline",
     [] { return Graphics().Prim(7, Data{}.I(3).P(0, 0).P(1, 0).P(1, 1)).Build(); },
     [](Interpretation& r) {
       // The same data layout as primitive 6, which gives an open polyline; only the type number
       // asks for closing.
       auto* p = At<TsgDXFPolyline>(r, 0);
       ASSERT_NE(p, nullptr);
       EXPECT_TRUE(p->IsClosed());
     }},
    {"PolygonAfterFillOnIsAPolyPolygon",
     [] {
       // Fill is a state that lasts until it is changed. The first polygon comes after it is
       // switched on and becomes a fill, the second after it is switched off and becomes an
       // outline.
       return Graphics()
           .Prim(20, Data{}.I(1))
           .Prim(7, Data{}.I(3).P(0, 0, 5).P(4, 0, 5).P(4, 3, 5))
           .Prim(20, Data{}.I(0))
           .Prim(7, Data{}.I(3).P(0, 0).P(1, 0).P(1, 1))
           .Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 2u);
       auto* fill = At<TsgCADPolyPolygon>(r, 0);
       ASSERT_NE(fill, nullptr);
       ASSERT_EQ(fill->Rings().size(), 1u);
       // The ring holds the three given points, without a repeat of the first to close it.
       EXPECT_EQ(fill->Rings()[0].Count(), 3);
       EXPECT_DOUBLE_EQ(fill->Rings()[0][2].x, 4);
       EXPECT_DOUBLE_EQ(fill->Rings()[0][2].y, 3);
       EXPECT_NE(At<TsgDXFPolyline>(r, 1), nullptr);
     }},
    {"PropertiesAreRecordedPerEntity",
     [] {
       // The property primitives change a running state, and each entity gets a copy of it as it
       // stands at that moment. The three lines therefore record different values although only
       // some properties change between them.
       return Graphics()
           .Prim(14, Data{}.I(5))
           .Prim(16, Data{}.I(2))
           .Prim(18, Data{}.I(32767))
           .Prim(23, Data{}.I(35))
           .Prim(24, Data{}.D(2.5))
           .Prim(19, Data{}.I(7))
           .Prim(26, Data{}.I(1).I(9))
           .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
           .Prim(18, Data{}.I(32766))
           .Prim(22, Data{}.C(200).C(1).C(2).C(3))
           .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
           .Prim(18, Data{}.I(3))
           .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
           .Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Properties.size(), 3u);
       const TProxySubEntityProperties& a = r.Out.Properties[0];
       EXPECT_EQ(a.ColorIndex, 5);
       EXPECT_EQ(a.LayerIndex, 2);
       // 32767 is recorded as -1, the same as no line type at all; 32766 further down becomes -2,
       // while 3 stays 3.
       EXPECT_EQ(a.LineTypeIndex, -1);
       EXPECT_EQ(a.LineWeight, 35);
       EXPECT_DOUBLE_EQ(a.LineTypeScale, 2.5);
       EXPECT_EQ(a.Marker, 7);
       EXPECT_EQ(a.PlotStyleType, 1);
       EXPECT_EQ(a.PlotStyleId, 9);
       EXPECT_EQ(r.Out.Properties[1].LineTypeIndex, -2);
       // Type 22 carries four bytes. The index comes from the first, 200, and replaces the 5 set
       // earlier by type 14; the bytes 1, 2 and 3 don't show in it.
       EXPECT_EQ(r.Out.Properties[1].ColorIndex, 200);
       EXPECT_EQ(r.Out.Properties[2].LineTypeIndex, 3);
     }},
    {"CircleByCentreKeepsItsRadiusUnderAScale",
     [] {
       // The transform moves the centre from (1, 1) to (12, 2), but the radius stays 1 in spite of
       // the scale of 2. Text height behaves otherwise: see TextHeightFollowsTheTransformScale.
       return Graphics()
           .Prim(29, Matrix(2, 2, 2, 10, 0, 0))
           .Prim(2, Data{}.P(1, 1).D(1).P(0, 0, 1))
           .Build();
     },
     [](Interpretation& r) {
       auto* p = At<TsgDXFPolyline>(r, 0);
       ASSERT_NE(p, nullptr);
       // 48 segments need 49 vertices, since the last repeats the first to close the circle.
       ASSERT_EQ(p->Count(), 49);
       const TFPoint centre{12, 2, 0};
       for (int i = 0; i < p->Count(); ++i)
         EXPECT_NEAR(DistanceFPoint(VertexAt(*p, i), centre), 1.0, 1e-9);
       EXPECT_TRUE(Near(VertexAt(*p, 0), VertexAt(*p, 48)));
     }},
    {"ArcByCentreRunsFromItsStartDirection",
     [] {
       // The start direction (0, 3, 0) only points the way; its length is not used. With radius 2
       // the arc begins at (0, 2) and, after a quarter turn counterclockwise about +Z, ends at
       // (-2, 0).
       return Graphics()
           .Prim(4, Data{}.P(0, 0).D(2).P(0, 0, 1).P(0, 3, 0).D(std::numbers::pi / 2).I(0))
           .Build();
     },
     [](Interpretation& r) {
       auto* p = At<TsgDXFPolyline>(r, 0);
       ASSERT_NE(p, nullptr);
       EXPECT_TRUE(Near(VertexAt(*p, 0), {0, 2, 0}));
       EXPECT_TRUE(Near(VertexAt(*p, p->Count() - 1), {-2, 0, 0}));
     }},
    {"CircleThroughThreePoints",
     [] { return Graphics().Prim(3, Data{}.P(1, 0).P(0, 1).P(-1, 0)).Build(); },
     [](Interpretation& r) {
       auto* p = At<TsgDXFPolyline>(r, 0);
       ASSERT_NE(p, nullptr);
       // The circle through (1, 0), (0, 1) and (-1, 0) has its centre at the origin and radius 1,
       // so each vertex must lie at distance 1 from the origin.
       for (int i = 0; i < p->Count(); ++i) EXPECT_NEAR(VectorLength(VertexAt(*p, i)), 1.0, 1e-9);
     }},
    {"CollinearPointsMakeNoCircleAndTheRunGoesOn",
     [] {
       // Two ways to have no circle: three points on one line, and an arc whose first two points
       // coincide. Neither counts as damage, so the run stays Complete and the line after them is
       // drawn.
       return Graphics()
           .Prim(3, Data{}.P(0, 0).P(1, 1).P(2, 2))
           .Prim(5, Data{}.P(0, 0).P(0, 0).P(2, 2).I(0))
           .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
           .Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 1u);
       EXPECT_NE(At<TsgDXFLine>(r, 0), nullptr);
     }},
    {"ArcThroughThreePointsEndsOnTheThirdEvenPastAHalfTurn",
     [] {
       // From (1,0) through (0,1) and (-1,0) to (0,-0.9..): three quarters.
       const double s = std::sqrt(0.5);
       // The first arc's points lie at 0, 135 and 270 degrees, the second's at 0, 45 and 90. An
       // arc that took the shorter way between its ends would miss the middle point of the first.
       return Graphics()
           .Prim(5, Data{}.P(1, 0).P(-s, s).P(0, -1).I(0))
           .Prim(5, Data{}.P(1, 0).P(s, s).P(0, 1).I(0))
           .Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 2u);
       for (std::size_t k = 0; k < 2; ++k) {
         auto* p = At<TsgDXFPolyline>(r, k);
         ASSERT_NE(p, nullptr);
         EXPECT_TRUE(Near(VertexAt(*p, 0), {1, 0, 0}, 1e-9));
         const TFPoint end = VertexAt(*p, p->Count() - 1);
         EXPECT_TRUE(Near(end, k == 0 ? TFPoint{0, -1, 0} : TFPoint{0, 1, 0}, 1e-9))
             << end.x << " " << end.y;
       }
       // The long arc passes through (-1, 0).
       auto* longArc = At<TsgDXFPolyline>(r, 0);
       // This needs a vertex at 180 degrees, not merely a segment crossing there. That is two
       // thirds of the 270 degree sweep, so with evenly spaced vertices the number of segments
       // must be a multiple of three.
       bool passes = false;
       for (int i = 0; i < longArc->Count(); ++i)
         passes = passes || Near(VertexAt(*longArc, i), {-1, 0, 0}, 1e-6);
       EXPECT_TRUE(passes);
     }},
    {"MeshIsARowsByColumnsPolyline",
     [] {
       // The points come row by row, two rows of three. Vertex 4 is row 1, column 1 (1*3 + 1),
       // hence (1, 1).
       return Graphics()
           .Prim(8, Data{}.I(2).I(3).P(0, 0).P(1, 0).P(2, 0).P(0, 1).P(1, 1).P(2, 1))
           .Build();
     },
     [](Interpretation& r) {
       auto* p = At<TsgDXFPolyline>(r, 0);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(p->MeshM(), 2);
       EXPECT_EQ(p->MeshN(), 3);
       EXPECT_EQ(p->Count(), 6);
       EXPECT_TRUE(p->IsMesh());
       EXPECT_TRUE(Near(VertexAt(*p, 4), {1, 1, 0}));
     }},
    {"ShellFacesCountFromOne",
     [] {
       // Three points, then a list of four values: a corner count of 3 and the corners 0, 1, 2.
       // The list's length counts values, not faces.
       return Graphics()
           .Prim(9, Data{}.I(3).P(0, 0).P(1, 0).P(0, 1).I(4).I(3).I(0).I(1).I(2))
           .Build();
     },
     [](Interpretation& r) {
       auto* p = At<TsgDXFPolyline>(r, 0);
       ASSERT_NE(p, nullptr);
       EXPECT_TRUE(p->IsPolyFaceMesh());
       // For a polyface mesh M is the number of points and N the number of faces. The face is
       // stored as one more vertex after the points, so Count is 3 + 1 and the face sits at index
       // 3.
       EXPECT_EQ(p->MeshM(), 3);
       EXPECT_EQ(p->MeshN(), 1);
       ASSERT_EQ(p->Count(), 4);
       const TsgDXFVertex* face = p->Vertex(3);
       EXPECT_TRUE(face->IsFaceRecord());
       // The stream counts corners from zero and the face record from one, which leaves 0 free to
       // mean no corner, as in the unused fourth place of this triangle.
       EXPECT_EQ(face->FaceIndex(1), 1);
       EXPECT_EQ(face->FaceIndex(2), 2);
       EXPECT_EQ(face->FaceIndex(3), 3);
       EXPECT_EQ(face->FaceIndex(4), 0);
     }},
    {"ByteTextPaddingAndLength",
     [] {
       Data three;  // "abc" and its zero fill one word: no padding
       three.P(1, 2)
           .P(0, 0, 1)
           .P(1, 0, 0)
           .Str("abc")
           .I(-1)
           .I(0)
           .D(2.5)
           .D(0.8)
           .D(0)
           .P(1, 0, 0)
           .I(0)
           .Str("txt.shx");
       Data four;  // "abcd" and its zero need three bytes of padding; length 2 cuts
       four.P(0, 0)
           .P(0, 0, 1)
           .P(0, 1, 0)
           .Str("abcd")
           .Zeros(3)
           .I(2)
           .I(0)
           .D(1)
           .D(1)
           .D(0.5)
           .P(0, 1, 0)
           .I(0)
           .Str("");
       // The strings differ in padding and in the length after them: -1 takes the whole string, 2
       // cuts "abcd" to "ab". Had the padding been misjudged, the length and all doubles behind it
       // would be read from the wrong place.
       return Graphics().Prim(11, three).Prim(11, four).Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 2u);
       auto* a = At<TsgDXFText>(r, 0);
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(a->Text(), "abc");
       EXPECT_TRUE(Near(a->Point(), {1, 2, 0}));
       EXPECT_DOUBLE_EQ(a->Height(), 2.5);
       EXPECT_DOUBLE_EQ(a->WidthFactor(), 0.8);
       EXPECT_DOUBLE_EQ(a->Rotation(), 0.0);
       // The font name drops the extension, while the property record keeps the file name as
       // written, so that a text style can be looked up by it.
       EXPECT_EQ(a->FontName(), "txt");
       EXPECT_EQ(r.Out.Properties[0].FontFile, "txt.shx");
       auto* b = At<TsgDXFText>(r, 1);
       ASSERT_NE(b, nullptr);
       EXPECT_EQ(b->Text(), "ab");
       // Direction (0,1) and a second vector (0,1): 90 + 90.
       EXPECT_DOUBLE_EQ(b->Rotation(), 180.0);
       // The stream gives the oblique angle in radians and the entity holds degrees: 0.5 becomes
       // about 28.65.
       EXPECT_NEAR(b->ObliqueAngle(), 0.5 * 180 / std::numbers::pi, 1e-4);
       EXPECT_EQ(r.Out.Properties[1].FontFile, "");
     }},
    {"UnicodeTextEscapesWhatIsNotPlainAscii",
     [] {
       Data t;
       // Plain ASCII passes through; the other two characters become \U+ and four hexadecimal
       // digits. This form has no second vector, so the direction (-1, -1) alone gives 225
       // degrees.
       t.P(0, 0).P(0, 0, 1).P(-1, -1, 0).D(3).D(1).D(0).Wide(u"AZ\u00e9\u4e2d!");
       return Graphics().Prim(36, t).Build();
     },
     [](Interpretation& r) {
       auto* t = At<TsgDXFText>(r, 0);
       ASSERT_NE(t, nullptr);
       EXPECT_EQ(t->Text(), "AZ\\U+00E9\\U+4E2D!");
       EXPECT_DOUBLE_EQ(t->Rotation(), 225.0);
       EXPECT_DOUBLE_EQ(t->Height(), 3.0);
     }},
    {"UnicodeTextSecondFormWithItsFont",
     [] {
       Data t;
       t.P(5, 5)
           .P(0, 0, 1)
           .P(1, 0, 0)
           .Wide(u"Hi")
           .Zeros(4)
           .I(2)
           .Zeros(2)
           .D(4)
           .D(1)
           .D(0)
           .P(0, -1, 0)
           .Zeros(24)
           .Wide(u"romans.shx");
       // The line after the text shows that the reader comes out exactly at the end of this longer
       // layout.
       return Graphics().Prim(38, t).Prim(6, Data{}.I(2).P(0, 0).P(1, 1)).Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 2u);
       auto* t = At<TsgDXFText>(r, 0);
       ASSERT_NE(t, nullptr);
       EXPECT_EQ(t->Text(), "Hi");
       EXPECT_DOUBLE_EQ(t->Height(), 4.0);
       // Direction (1, 0) gives 0 and the second vector (0, -1) gives 270; the rotation is their
       // sum.
       EXPECT_DOUBLE_EQ(t->Rotation(), 270.0);
       EXPECT_EQ(t->FontName(), "romans");
       EXPECT_EQ(r.Out.Properties[0].FontFile, "romans.shx");
     }},
    {"TextHeightFollowsTheTransformScale",
     [] {
       Data t;
       t.P(1, 0).P(0, 0, 1).P(1, 0, 0).D(1).D(1).D(0).Wide(u"X");
       // The same text twice, inside and outside a scale of 2. Inside, its point (1, 0) moves to
       // (2, 0) and its height doubles; after the pop both are as written, and the surplus pop
       // must not disturb that.
       return Graphics()
           .Prim(29, Matrix(2, 2, 1, 0, 0, 0))
           .Prim(36, t)
           .Prim(31)
           .Prim(31)  // popping an empty stack does nothing
           .Prim(36, t)
           .Build();
     },
     [](Interpretation& r) {
       ASSERT_EQ(r.Out.Entities.size(), 2u);
       EXPECT_DOUBLE_EQ(At<TsgDXFText>(r, 0)->Height(), 2.0);
       EXPECT_TRUE(Near(At<TsgDXFText>(r, 0)->Point(), {2, 0, 0}));
       EXPECT_DOUBLE_EQ(At<TsgDXFText>(r, 1)->Height(), 1.0);
     }},
    {"NestedTransformsApplyTheInnermostFirst",
     [] {
       return Graphics()
           .Prim(29, Matrix(1, 1, 1, 100, 0, 0))  // outer: move by 100
           .Prim(29, Matrix(3, 3, 3, 0, 0, 0))    // inner: scale by 3
           .Prim(6, Data{}.I(2).P(1, 1).P(2, 2))
           .Build();
     },
     [](Interpretation& r) {
       auto* line = At<TsgDXFLine>(r, 0);
       ASSERT_NE(line, nullptr);
       // (1, 1) is scaled to (3, 3) and then moved to (103, 3). The opposite order would give
       // (303, 3).
       EXPECT_TRUE(Near(line->Point(), {103, 3, 0}));
       EXPECT_TRUE(Near(line->Point1(), {106, 6, 0}));
     }},
    {"UnknownTypesAreSkippedBySize",
     [] {
       return Graphics()
           .Prim(99, Data{}.I(1).I(2).I(3))
           .Prim(51, Data{}.I(0))
           .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
           .Build();
     },
     [](Interpretation& r) {
       // Skipped primitives are counted in Primitives too: two skipped and one drawn make three.
       EXPECT_EQ(r.Result.Skipped, 2);
       EXPECT_EQ(r.Result.Primitives, 3);
       ASSERT_EQ(r.Out.Entities.size(), 1u);
     }},
};

// The generator puts the case's Name in the test name in place of a number, so a failure or a
// filter points at the case itself.
INSTANTIATE_TEST_SUITE_P(Proxy, ProxyPrimitive, ::testing::ValuesIn(kPrimitiveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Degrees, counterclockwise from +X. The axes must come out exact, other directions within 1e-5.
// The zero vector has no direction and gives 270, the same as straight down.
TEST(ProxyGraphics, DirectionAngles) {
  EXPECT_DOUBLE_EQ(ProxyDirectionAngle(1, 0), 0);
  EXPECT_DOUBLE_EQ(ProxyDirectionAngle(0, 1), 90);
  EXPECT_DOUBLE_EQ(ProxyDirectionAngle(-1, 0), 180);
  EXPECT_DOUBLE_EQ(ProxyDirectionAngle(0, -1), 270);
  EXPECT_DOUBLE_EQ(ProxyDirectionAngle(0, 0), 270);
  EXPECT_NEAR(ProxyDirectionAngle(1, 1), 45, 1e-5);
  EXPECT_NEAR(ProxyDirectionAngle(-1, 1), 135, 1e-5);
  EXPECT_NEAR(ProxyDirectionAngle(1, -1), 315, 1e-5);
}

// Digits of either case are accepted, the pair ZZ still yields a byte, 0x00, and the odd last
// digit 1 is dropped. It isn't carried into the next chunk either, or 7F would not come out whole.
TEST(ProxyGraphics, HexChunksDecodeTwoDigitsAByte) {
  Bytes bytes;
  AppendProxyHexChunk("0aFfZZ1", bytes);
  AppendProxyHexChunk("7F", bytes);
  EXPECT_EQ(bytes, (Bytes{0x0A, 0xFF, 0x00, 0x7F}));
}

// --- hostile streams ----------------------------------------------------------

struct HostileCase {
  const char* Name;
  std::function<Bytes()> Stream;
  // Truncated means the stream ended before what it promised; Malformed means its numbers
  // contradict themselves. Malformed doesn't say that the run stopped: a primitive with a false
  // count but a usable size is dropped and the next one is read, while a size below eight leaves
  // no way to go on.
  TProxyGraphicsOutcome Outcome;
  // Entities made before or after the damage are kept, so this is the number that survives, not
  // zero for each failure.
  std::size_t Entities;
};

class ProxyHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ProxyHostile, EndsWithAClearOutcome) {
  const HostileCase& c = GetParam();
  const Bytes bytes = c.Stream();
  Interpretation run = Interpret(bytes);
  EXPECT_EQ(run.Result.Outcome, c.Outcome);
  EXPECT_EQ(run.Out.Entities.size(), c.Entities);
  // However large the sizes and counts in the stream, the reader has to stop within the bytes it
  // was given.
  EXPECT_LE(run.Position, bytes.size());
}

// Some cases aim at the arithmetic: 65536 rows by 65536 columns make 2^32, which wraps to 0 in 32
// bits, and -1 by -1 makes a harmless-looking 1. Counts must be checked before they are multiplied
// or used to reserve memory.
const HostileCase kHostileCases[] = {
    {"Empty", [] { return Bytes{}; }, TProxyGraphicsOutcome::Truncated, 0},
    {"NegativePrimitiveCount", [] { return Graphics().Count(-5).Build(); },
     TProxyGraphicsOutcome::Malformed, 0},
    {"MorePrimitivesAnnouncedThanGiven",
     [] { return Graphics().Prim(6, Data{}.I(2).P(0, 0).P(1, 1)).Count(0x7FFFFFFF).Build(); },
     TProxyGraphicsOutcome::Truncated, 1},
    {"AMillionPointsWithTenGivenIsDroppedByItsSize",
     [] {
       // A million points need 24,000,000 bytes, but the primitive holds ten points, 240 bytes.
       // Its size field is right, so the reader can step over it and still draw the line that
       // follows.
       Data d;
       d.I(1000000);
       for (int i = 0; i < 10; ++i) d.P(i, i);
       return Graphics().Prim(6, d).Prim(6, Data{}.I(2).P(0, 0).P(1, 1)).Build();
     },
     TProxyGraphicsOutcome::Malformed, 1},
    {"ALyingCountWithALyingSizeStops",
     [] {
       // Here the size field is false too. A million points would fit in the announced 2^30 bytes,
       // so only a comparison with the bytes really left exposes it, and with no true size the
       // following line can't be found.
       Data d;
       d.I(1000000).P(0, 0);
       return Graphics().Raw(1 << 30, 7, d).Prim(6, Data{}.I(2).P(0, 0).P(1, 1)).Build();
     },
     TProxyGraphicsOutcome::Truncated, 0},
    {"NegativePointCount", [] { return Graphics().Prim(6, Data{}.I(-3)).Build(); },
     TProxyGraphicsOutcome::Malformed, 0},
    {"MeshWhoseSizeOverflows",
     [] { return Graphics().Prim(8, Data{}.I(65536).I(65536).P(0, 0)).Build(); },
     TProxyGraphicsOutcome::Malformed, 0},
    {"MeshWithNegativeRows", [] { return Graphics().Prim(8, Data{}.I(-1).I(-1)).Build(); },
     TProxyGraphicsOutcome::Malformed, 0},
    {"ShellFaceListBeyondTheData",
     [] { return Graphics().Prim(9, Data{}.I(1).P(0, 0).I(0x10000000).I(1)).Build(); },
     TProxyGraphicsOutcome::Malformed, 0},
    {"ShellFaceCountsThatLie",
     [] {
       // Face counts of -7 and 2^31-1 in a list of five values.
       return Graphics()
           .Prim(9, Data{}.I(2).P(0, 0).P(1, 1).I(5).I(-7).I(0).I(1).I(0x7FFFFFFF).I(0))
           .Build();
     },
     TProxyGraphicsOutcome::Complete, 1},
    {"SizeBelowEight",
     [] { return Graphics().Raw(4, 6, Data{}).Prim(6, Data{}.I(2).P(0, 0).P(1, 1)).Build(); },
     TProxyGraphicsOutcome::Malformed, 0},
    {"UnknownTypeLargerThanTheData",
     [] {
       // Added to a position in signed 32-bit arithmetic, this size would overflow. The line read
       // before it is kept.
       return Graphics().Prim(6, Data{}.I(2).P(0, 0).P(1, 1)).Raw(0x7FFFFFFF, 77, Data{}).Build();
     },
     TProxyGraphicsOutcome::Truncated, 1},
    {"StringWithoutItsZero",
     [] {
       // The fifty characters run to the end of the stream with no zero among them, so the search
       // for the end of the string must stop at the last byte.
       Data t;
       t.P(0, 0).P(0, 0, 1).P(1, 0, 0);
       for (int i = 0; i < 50; ++i) t.C('x');
       return Graphics().Prim(11, t).Build();
     },
     TProxyGraphicsOutcome::Truncated, 0},
    {"CutInsideAPoint",
     [] {
       Bytes b = Graphics()
                     .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
                     .Prim(6, Data{}.I(2).P(0, 0).P(1, 1))
                     .Build();
       // Each line takes 60 bytes (8 of head, 4 of count, 48 of points). Cutting 5 leaves the
       // second line's last double with 3 of its 8 bytes, while the size and count fields still
       // announce the full length.
       b.resize(b.size() - 5);
       return b;
     },
     TProxyGraphicsOutcome::Truncated, 1},
    {"DeeplyNestedTransforms",
     [] {
       // 2000 transforms on the stack and 3000 pops, 1000 of them on an empty stack. The combined
       // scale, 1.001 to the power 2000, is only about 7.4, so the line stays finite and is drawn.
       Graphics g;
       for (int i = 0; i < 2000; ++i) g.Prim(29, Matrix(1.001, 1.001, 1.001, 1, 0, 0));
       g.Prim(6, Data{}.I(2).P(0, 0).P(1, 1));
       for (int i = 0; i < 3000; ++i) g.Prim(31);
       return g.Build();
     },
     TProxyGraphicsOutcome::Complete, 1},
    {"NotANumberCoordinates",
     [] {
       // The layout of each primitive is right, so the run is Complete; only the values are
       // unusable, and no entity may come of them. Comparisons with NaN are false, so a test such
       // as "radius <= 0" would let it through.
       const double nan = std::nan("");
       return Graphics()
           .Prim(2, Data{}.P(nan, 0).D(nan).P(nan, nan, nan))
           .Prim(3, Data{}.P(nan, 0).P(1, nan).P(0, 0))
           .Prim(29, Matrix(nan, nan, nan, nan, nan, nan))
           .Prim(36, Data{}.P(0, 0).P(0, 0, 1).P(nan, nan, 0).D(nan).D(nan).D(nan).Wide(u"N"))
           .Build();
     },
     TProxyGraphicsOutcome::Complete, 0},
};

INSTANTIATE_TEST_SUITE_P(Proxy, ProxyHostile, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ProxyGraphics, RandomBytesNeverReadPastTheEnd) {
  // A fixed pseudo-random series: primitives with random types, sizes and
  // data behind a valid header.
  std::uint32_t seed = 12345;
  // The arithmetic wraps in unsigned 32 bits, so the series is the same everywhere and a failure
  // can be repeated. The low eight bits are dropped because they repeat quickly; the lowest merely
  // alternates, which would spoil next() % 2.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 500; ++round) {
    Graphics g;
    const int n = static_cast<int>(next() % 8);
    for (int i = 0; i < n; ++i) {
      Data d;
      const int len = static_cast<int>(next() % 120);
      for (int k = 0; k < len; ++k) d.C(static_cast<std::uint8_t>(next() & 0xFF));
      const std::int32_t type = static_cast<std::int32_t>(next() % 40);
      // The size field, 8 to 147, is drawn apart from the data's length, 0 to 119, so it may fall
      // short of the data or reach beyond it. It stays at 8 or more, since a smaller one would end
      // the run at once.
      g.Raw(static_cast<std::int32_t>(8 + next() % 140), type, d);
    }
    const Bytes bytes = g.Build();
    Interpretation run = Interpret(bytes, next() % 2 ? acR2000 : acR2013);
    // Random data may end in either kind of failure or none, so no outcome is expected, only the
    // bound.
    EXPECT_LE(run.Position, bytes.size());
  }
}

// --- DXF records ----------------------------------------------------------------

TsgDXFProxy* FirstProxy(TsgDXFConverter& converter) {
  // Finds the first proxy directly in model space, not one nested in a block. Null means no model
  // space or no proxy. The tests keep the converter alive for as long as they use the pointer.
  TsgDXFEntity* model = converter.ModelSpaceBlock();
  if (!model) return nullptr;
  for (int i = 0; i < model->Count(); ++i)
    if (auto* p = dynamic_cast<TsgDXFProxy*>(model->Item(i))) return p;
  return nullptr;
}

TEST(ProxyDxf, MeshRecordDrawsItsGraphics) {
  const std::string text = proxytest::MeshDrawing();
  TsgDXFConverter converter;
  LoadDxfFromMemory(converter, std::vector<char>(text.begin(), text.end()));
  TsgDXFProxy* proxy = FirstProxy(converter);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->Kind(), ceProxy);
  EXPECT_EQ(proxy->Handle(), 0x2Au);
  // The stream has five primitives, but three only set colour or layer; the shell and the polyline
  // make the two entities.
  ASSERT_EQ(proxy->Count(), 2);
  auto* cube = dynamic_cast<TsgDXFPolyline*>(proxy->Item(0));
  ASSERT_NE(cube, nullptr);
  EXPECT_TRUE(cube->IsPolyFaceMesh());
  // The face list has 30 values, and each four-cornered face takes five: its count and four
  // corners.
  EXPECT_EQ(cube->Faces().size(), 6u);
  // Colour 1 recorded; layer index 1 is WALLS.
  EXPECT_EQ(cube->GetColor().Value, 1);
  ASSERT_NE(cube->Layer(), nullptr);
  EXPECT_EQ(cube->Layer()->Name(), "WALLS");
  // The diagonal: colour 0 is no colour of its own, so the mesh's blue.
  auto* diagonal = dynamic_cast<TsgDXFPolyline*>(proxy->Item(1));
  ASSERT_NE(diagonal, nullptr);
  EXPECT_EQ(diagonal->GetColor().Value, 5);
  // The proxy's box is the union of its entities'.
  const TFRect box = proxy->GetBox();
  EXPECT_NEAR(box.Left(), 0, 1e-9);
  EXPECT_NEAR(box.Right(), 10, 1e-9);
  // Top is the larger y, so it is 10 and not 0.
  EXPECT_NEAR(box.Top(), 10, 1e-9);
}

TEST(ProxyDxf, ProxyEntityDrawsItsGraphicsAndIgnoresItsObjectData) {
  const std::string text = proxytest::ProxyDrawing();
  TsgDXFConverter converter;
  LoadDxfFromMemory(converter, std::vector<char>(text.begin(), text.end()));
  TsgDXFProxy* proxy = FirstProxy(converter);
  ASSERT_NE(proxy, nullptr);
  // Four of the eight primitives make entities, in stream order; the other four set line type,
  // colour and fill. The object data also comes in 310 groups, and must add nothing here.
  ASSERT_EQ(proxy->Count(), 4);
  auto* circle = dynamic_cast<TsgDXFPolyline*>(proxy->Item(0));
  auto* text0 = dynamic_cast<TsgDXFText*>(proxy->Item(1));
  auto* line = dynamic_cast<TsgDXFLine*>(proxy->Item(2));
  auto* fill = dynamic_cast<TsgCADPolyPolygon*>(proxy->Item(3));
  ASSERT_TRUE(circle && text0 && line && fill);
  for (int i = 0; i < proxy->Count(); ++i) {
    TsgDXFEntity* e = proxy->Item(i);
    ASSERT_NE(e->Layer(), nullptr);
    EXPECT_EQ(e->Layer()->Name(), "WALLS") << i;  // no layer recorded: the proxy's
    if (e != fill) {
      // Group 370 holds 50, in hundredths of a millimetre, which gives 0.5.
      EXPECT_DOUBLE_EQ(e->LineWeight(), 0.5) << i;  // the proxy's 370
    }
  }
  EXPECT_EQ(text0->Text(), "PUMP");
  ASSERT_NE(text0->Style(), nullptr);
  EXPECT_EQ(text0->Style()->Name(), "STANDARD");  // found by its font txt.shx
  ASSERT_NE(line->LineType(), nullptr);
  // Recorded as index 1 although DASHED is fourth in the table: BYBLOCK and BYLAYER are not
  // counted, so CONTINUOUS is 0 and DASHED is 1.
  EXPECT_EQ(line->LineType()->Name(), "DASHED");
  ASSERT_NE(fill->LineType(), nullptr);
  // The 32767 between the dashed line and the triangle sets the line type back; without it the
  // triangle would be dashed as well.
  EXPECT_EQ(fill->LineType()->Name(), "BYLAYER");
  EXPECT_EQ(fill->GetColor().Value, 3);
  EXPECT_EQ(circle->GetColor().Value, 256);  // the proxy's own: by layer
}

TEST(ProxyDxf, DamagedGraphicsKeepTheDrawingLoadable) {
  // Graphics cut in the middle of a primitive, and a 92 size larger than the
  // chunks: the entities before the cut are drawn.
  Bytes g = proxytest::ProxyGraphics();
  // The last primitive, the triangle, takes 84 bytes (8 + 4 + 72), so the cut falls inside it and
  // leaves the circle, the text and the line whole.
  g.resize(g.size() - 30);
  const std::string text = proxytest::Head() +
                           "0\nSECTION\n2\nENTITIES\n0\nACAD_PROXY_ENTITY\n8\n0\n92\n100000\n" +
                           proxytest::Chunks(g) + "0\nENDSEC\n0\nEOF\n";
  TsgDXFConverter converter;
  LoadDxfFromMemory(converter, std::vector<char>(text.begin(), text.end()));
  TsgDXFProxy* proxy = FirstProxy(converter);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->Count(), 3);
}

// The real drawings with proxy records: every proxy draws something, and
// what it draws lies where the drawing's other entities are.
TEST(ProxyDxf, CorpusProxiesDrawTheirGraphics) {
  // PLOTWRIGHT_CORPUS_DIR comes from the build and must be a string. Without the directory the
  // test is skipped, not failed.
  const std::filesystem::path dir = std::filesystem::path(PLOTWRIGHT_CORPUS_DIR) / "dxf";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  for (const char* name : {"example_r14.dxf", "sample_AC1015_ascii.dxf", "sample_AC1015_binary.dxf",
                           "sample_AC1032_ascii.dxf"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir / name;
    // A partial corpus is accepted: a file that isn't there is passed over.
    if (!std::filesystem::exists(file)) continue;
    TsgDXFConverter converter;
    LoadDxfFromFile(converter, file.string());
    TsgDXFEntity* model = converter.ModelSpaceBlock();
    ASSERT_NE(model, nullptr);
    int proxies = 0;
    for (int i = 0; i < model->Count(); ++i) {
      auto* proxy = dynamic_cast<TsgDXFProxy*>(model->Item(i));
      if (!proxy) continue;
      ++proxies;
      EXPECT_GT(proxy->Count(), 0) << "proxy " << std::hex << proxy->Handle();
      EXPECT_FALSE(IsBadBox(proxy->GetBox()));
    }
    // Each file that is present must hold at least one proxy in model space; otherwise the checks
    // in the loop would pass without having looked at anything.
    EXPECT_GT(proxies, 0);
  }
}

}  // namespace
}  // namespace plotwright
