// The readers of multi-line text, leaders, tolerances, viewports, multilines
// and tables on hand-built object data: the fields each release adds, texts
// on the data stream and in the string stream, the handles in their order,
// and counts and lengths that claim more than the object holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dwg/dwg_errors.h"
#include "dwg_object_test_util.h"
#include "model/blocks.h"
#include "model/dim_styles.h"
#include "model/inserts.h"
#include "model/leaders.h"
#include "model/mlines.h"
#include "model/mtext.h"
#include "model/polylines.h"
#include "model/styles.h"
#include "model/tolerance.h"
#include "model/viewports.h"

namespace plotwright {
namespace {

using namespace dwgtest;

constexpr int kMText = 44;
constexpr int kLeader = 45;
constexpr int kTolerance = 46;
constexpr int kViewport = 34;
constexpr double kDeg = 57.29577951308232;

// A UTF-16 text of the string stream.
void TU(BitWriter& strings, const std::u16string& s) {
  strings.BS(static_cast<std::uint16_t>(s.size()));
  for (char16_t c : s) strings.RS(static_cast<std::uint16_t>(c));
}

// --- multi-line text --------------------------------------------------------

ObjectBytes MTextBytes(FileVersion v) {
  ObjectBytes o;
  BitWriter& w = o.Data;
  P3(w, 1, 2, 0);                // insertion
  P3(w, 0, 0, 1);                // extrusion
  P3(w, 0, 1, 0);                // x direction
  w.BD(40.0);                    // reference width
  if (v >= acR2007) w.BD(12.0);  // reference height
  w.BD(2.5);                     // text height
  w.BS(5);                       // attachment: middle centre
  w.BS(1);                       // drawing direction
  w.BD(7.0);                     // extents height
  w.BD(33.0);                    // extents width
  if (v < acR2007) {
    TV(w, "A\tB\nC");
  } else {
    // A character no single-byte code page has, then the controls.
    TU(o.Strings, u"\u4E2D\tB\nC");
  }
  if (v >= acR2000) {
    w.BS(2);    // line spacing: exact
    w.BD(1.5);  // factor
    B(w, false);
  }
  if (v >= acR2004) {
    w.BL(1);     // background fill
    w.BD(1.25);  // border scale
    CMC(w, v, 3);
    w.BL(0);  // transparency
  }
  if (v >= acR2018) {
    B(w, true);  // not annotative: the frame follows
    w.BS(0);
    B(w, true);
    w.BL(5);
    P3(w, 0, 1, 0);
    P3(w, 1, 2, 0);
    w.BD(40.0);
    w.BD(18.0);  // defined height
    w.BD(33.0).BD(7.0);
    w.BS(2);  // dynamic columns
    w.BL(2);
    w.BD(15.0);   // width
    w.BD(2.0);    // gutter
    B(w, false);  // manual heights
    B(w, false);
    w.BD(9.0).BD(4.0);
  }
  H(o.Handles, 0x31);                    // text style
  if (v >= acR2018) H(o.Handles, 0x32);  // application of the frame data
  return o;
}

TEST(DwgMTextReader, FieldsOfEachRelease) {
  for (FileVersion v : {acR14, acR2000, acR2004, acR2007, acR2013, acR2018}) {
    SCOPED_TRACE(static_cast<int>(v));
    TsgDXFStyle style;
    Harness h(v);
    h.reader.AddLoadedObject(0x31, &style);
    TdwgEntity& e = h.RunEntity(kMText, MTextBytes(v));
    auto* m = dynamic_cast<TsgDXFMText*>(e.Model);
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->Point().y, 2.0);
    EXPECT_DOUBLE_EQ(m->XDirection().y, 1.0);
    EXPECT_DOUBLE_EQ(m->RectWidth(), 40.0);
    EXPECT_DOUBLE_EQ(m->Height(), 2.5);
    EXPECT_EQ(m->AttachmentPoint(), 5);
    EXPECT_DOUBLE_EQ(m->ExtentsWidth(), 33.0);
    EXPECT_EQ(m->TextValue(), v < acR2007 ? "A^IB^JC" : "\\U+4E2D^IB^JC");
    if (v >= acR2000) {
      EXPECT_EQ(m->LineSpacingStyle(), 2);
      EXPECT_DOUBLE_EQ(m->LineSpacingFactor(), 1.5);
    }
    if (v >= acR2004) {
      EXPECT_EQ(m->BackgroundFlags(), 1u);
      EXPECT_EQ(m->BackgroundColor().Value, 3);
      EXPECT_DOUBLE_EQ(m->BackgroundScale(), 1.25);
    } else {
      EXPECT_EQ(m->BackgroundFlags(), 0u);
    }
    // The reference height of 2007 on; 2018 repeats it in the frame data.
    if (v >= acR2007) {
      EXPECT_DOUBLE_EQ(m->DefinedHeight(), v >= acR2018 ? 18.0 : 12.0);
    }
    if (v >= acR2018) {
      const TsgMTextColumns& columns = m->Columns();
      EXPECT_EQ(columns.Type, 2);
      EXPECT_EQ(columns.Count, 2);
      EXPECT_DOUBLE_EQ(columns.Width, 15.0);
      EXPECT_DOUBLE_EQ(columns.Gutter, 2.0);
      ASSERT_EQ(columns.Heights.size(), 2u);
      EXPECT_DOUBLE_EQ(columns.Heights[1], 4.0);
    } else {
      EXPECT_EQ(m->Columns().Type, 0);
    }
    // The style handle comes first, before the frame data's application.
    e.Link();
    EXPECT_EQ(m->Style(), &style);
  }
}

TEST(DwgMTextReader, AnnotativeTextOf2018HasNoFrameData) {
  ObjectBytes o = MTextBytes(acR2013);
  B(o.Data, false);  // annotative
  Harness h(acR2018);
  TdwgEntity& e = h.RunEntity(kMText, o);
  EXPECT_EQ(static_cast<TsgDXFMText*>(e.Model)->Columns().Type, 0);
}

TEST(DwgMTextReader, LengthsPastTheDataEndInAReadError) {
  struct Case {
    const char* Name;
    FileVersion Version;
    bool ColumnHeights;
  };
  const Case cases[] = {
      {"text on the data stream", acR2000, false},
      {"text in the string stream", acR2007, false},
      {"column heights", acR2018, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ObjectBytes o;
    BitWriter& w = o.Data;
    P3(w, 1, 2, 0);
    P3(w, 0, 0, 1);
    P3(w, 1, 0, 0);
    w.BD(40.0);
    if (c.Version >= acR2007) w.BD(0.0);
    w.BD(2.5).BS(1).BS(1).BD(0.0).BD(0.0);
    if (c.Version < acR2007) {
      w.BS(60000).RC('A').RC('B');
    } else if (!c.ColumnHeights) {
      o.Strings.BS(60000).RS('A').RS('B');
    } else {
      TU(o.Strings, u"A");
      w.BS(1).BD(1.0);
      B(w, false);
      w.BL(0);  // no background
      B(w, true);
      w.BS(0);
      B(w, true);
      w.BL(1);
      P3(w, 1, 0, 0);
      P3(w, 1, 2, 0);
      w.BD(40.0).BD(10.0).BD(0.0).BD(0.0);
      w.BS(2).BL(0x7FFFFFFF).BD(15.0).BD(2.0);
      B(w, false);
      B(w, false);
      w.BD(9.0);
    }
    H(o.Handles, 0x31);
    Harness h(c.Version);
    h.Load(kMText, o);
    EXPECT_THROW(static_cast<TdwgEntity&>(*h.object).ReadEntityData(), EReadError);
  }
}

// --- leaders ------------------------------------------------------------------

struct LeaderFields {
  FileVersion Version;
  int Annotation = 3;  // 3: none
  std::uint32_t Count = 3;
  int Given = 3;
};

ObjectBytes LeaderBytes(const LeaderFields& s, const ExtendedData* overrides = nullptr) {
  ObjectBytes o;
  BitWriter& w = o.Data;
  const FileVersion v = s.Version;
  if (overrides != nullptr) overrides->WriteTo(w, 0x12);
  B(w, false);
  w.BS(static_cast<std::uint16_t>(s.Annotation));
  w.BS(1);  // spline path
  w.BL(s.Count);
  for (int i = 0; i < s.Given; ++i) P3(w, 10.0 * i, 5.0 * i, 0);
  P3(w, 0, 0, 0);  // origin
  P3(w, 0, 0, 1);  // extrusion
  P3(w, 1, 0, 0);  // x direction
  P3(w, 0, 0, 0);  // offset to the block
  if (v >= acR14) P3(w, 0, 0, 0);
  if (v < acR2000) w.BD(0.09);          // gap
  if (v < acR2010) w.BD(3.0).BD(12.0);  // box height and width
  B(w, true);                           // hook on the x direction
  B(w, true);                           // arrowhead
  if (v < acR2000) {
    w.BS(0).BD(0.0);
    B(w, false);
    B(w, false);
    w.BS(0);
  }
  w.BS(0);
  B(w, false);
  B(w, false);
  H(o.Handles, 0x41);  // the annotation
  H(o.Handles, 0x42);  // dimension style
  return o;
}

TEST(DwgLeaderReader, PointsFlagsAndTheHookOfAnAnnotation) {
  for (FileVersion v : {acR13, acR14, acR2000, acR2010}) {
    for (int annotation : {3, 0}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(v)) + " annotation " +
                   std::to_string(annotation));
      LeaderFields fields{v};
      fields.Annotation = annotation;
      Harness h(v);
      TdwgEntity& e = h.RunEntity(kLeader, LeaderBytes(fields));
      auto* leader = dynamic_cast<TsgDXFLeader*>(e.Model);
      ASSERT_NE(leader, nullptr);
      EXPECT_EQ(leader->LeaderPathType(), 1);
      EXPECT_EQ(leader->Arrowhead(), 1);
      ASSERT_EQ(leader->ControlPoints().Count(), 3);
      EXPECT_DOUBLE_EQ(leader->ControlPoints()[2].x, 20.0);
      EXPECT_DOUBLE_EQ(leader->ControlPoints()[2].y, 10.0);
      // Neither handle resolves: the leader links without a style, and only
      // a leader with an annotation gets its hook line.
      e.Link();
      const int hook = annotation == 3 ? 0 : 1;
      ASSERT_EQ(leader->ControlPoints().Count(), 3 + hook);
      EXPECT_DOUBLE_EQ(leader->ControlPoints()[1].y, 5.0);
    }
  }
}

// From release 2010 the hook spans the width of the annotation the first
// handle names; the second names the dimension style.
TEST(DwgLeaderReader, HookOf2010SpansItsAnnotationsWidth) {
  ExtendedData textAbove;
  textAbove.Brace(true).Int16(77).Int16(1).Brace(false);  // DIMTAD: text above the line
  double lastX[2] = {0, 0};
  for (bool resolved : {false, true}) {
    SCOPED_TRACE(resolved ? "annotation resolves" : "annotation is missing");
    LeaderFields fields{acR2010};
    fields.Annotation = 0;
    TsgDXFMText text;
    text.SetExtentsWidth(12.0);
    TsgDXFDimensionStyle style;
    Harness h(acR2010);
    h.acadApp = 0x12;
    if (resolved) h.reader.AddLoadedObject(0x41, &text);
    h.reader.AddLoadedObject(0x42, &style);
    TdwgEntity& e = h.RunEntity(kLeader, LeaderBytes(fields, &textAbove));
    e.Link();
    auto* leader = static_cast<TsgDXFLeader*>(e.Model);
    EXPECT_EQ(leader->DimStyle(), &style);
    const TFPointList& points = leader->ControlPoints();
    ASSERT_GE(points.Count(), 4);
    lastX[resolved ? 1 : 0] = points[points.Count() - 1].x;
  }
  EXPECT_NEAR(std::fabs(lastX[1] - lastX[0]), 12.0, 1e-9);
}

TEST(DwgLeaderReader, OverridesOfTheExtendedData) {
  ExtendedData overrides;
  overrides.Brace(true)
      .Int16(40)
      .Real(2.0)  // DIMSCALE
      .Int16(41)
      .Real(-0.5)  // DIMASZ, kept as a size
      .Brace(false);
  const ObjectBytes o = LeaderBytes({acR2000}, &overrides);
  Harness h(acR2000);
  h.acadApp = 0x12;
  TdwgEntity& e = h.RunEntity(kLeader, o);
  e.Link();
  auto* l = static_cast<TsgDXFLeader*>(e.Model);
  ASSERT_NE(l->PropertiesIfAny(), nullptr);
  EXPECT_DOUBLE_EQ(l->PropertiesIfAny()->DimScale(), 2.0);
  EXPECT_DOUBLE_EQ(l->PropertiesIfAny()->DimAsz(), 0.5);
}

TEST(DwgLeaderReader, PointCountPastTheDataEndsInAReadError) {
  for (std::uint32_t count : {4u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(count);
    LeaderFields fields{acR2000};
    fields.Count = count;
    Harness h(acR2000);
    h.Load(kLeader, LeaderBytes(fields));
    EXPECT_THROW(static_cast<TdwgEntity&>(*h.object).ReadEntityData(), EReadError);
  }
}

// --- tolerances ---------------------------------------------------------------

TEST(DwgToleranceReader, FieldsAndOverridesOfReleases14And2000) {
  for (FileVersion v : {acR14, acR2000}) {
    SCOPED_TRACE(static_cast<int>(v));
    ObjectBytes o;
    BitWriter& w = o.Data;
    ExtendedData()
        .Brace(true)
        .Int16(40)
        .Real(3.0)  // DIMSCALE
        .Int16(140)
        .Real(0.3)  // DIMTXT
        .Int16(176)
        .Int16(5)  // DIMCLRD
        .Brace(false)
        .WriteTo(w, 0x12);
    if (v < acR2000) w.BS(0).BD(0.2).BD(0.0);
    P3(w, 4, 5, 0);  // insertion
    P3(w, 0, 1, 0);  // x direction
    P3(w, 0, 0, 1);  // extrusion
    TV(w, "{\\Fgdt;j}\t%%v0.1");
    H(o.Handles, 0x31);
    TsgDXFDimensionStyle style;
    Harness h(v);
    h.acadApp = 0x12;
    h.reader.AddLoadedObject(0x31, &style);
    TdwgEntity& e = h.RunEntity(kTolerance, o);
    auto* t = dynamic_cast<TsgDXFTolerance*>(e.Model);
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->Point().x, 4.0);
    EXPECT_DOUBLE_EQ(t->XDirection().y, 1.0);
    EXPECT_EQ(t->TextValue(), "{\\Fgdt;j}^I%%v0.1");
    if (v < acR2000) {
      EXPECT_DOUBLE_EQ(t->Height(), 0.2);
    }
    e.Link();
    EXPECT_FLOAT_EQ(static_cast<float>(t->DimScaleOverall()), 3.0f);
    EXPECT_DOUBLE_EQ(t->Height(), 0.3);
    EXPECT_EQ(t->DimLineColor().Value, 5);
    EXPECT_EQ(t->DimStyle(), &style);
  }
}

// --- viewports ----------------------------------------------------------------

struct ViewportFields {
  FileVersion Version;
  std::uint32_t Frozen = 2;
};

// The data up to the status flags; the returned writer holds the fields
// after them, which are stepped over by the object's size.
ObjectBytes ViewportBytes(const ViewportFields& s, std::uint64_t* statusEnd) {
  ObjectBytes o;
  BitWriter& w = o.Data;
  const FileVersion v = s.Version;
  P3(w, 100, 50, 0);  // paper-space centre
  w.BD(80.0).BD(60.0);
  P3(w, 1, 2, 3);   // view target
  P3(w, 0, 0, 1);   // view direction
  w.BD(0.5);        // twist (radians)
  w.BD(240.0);      // view height
  w.BD(50.0);       // lens
  w.BD(-4.0);       // front clip
  w.BD(9.0);        // back clip
  w.BD(0.0);        // snap angle
  w.RD(30).RD(40);  // view centre
  w.RD(0).RD(0).RD(1).RD(1).RD(1).RD(1);
  w.BS(100);
  if (v >= acR2007) w.BS(5);
  w.BL(s.Frozen);
  w.BL(0x10000 | 0x80);  // status: clipped by its boundary; fast zoom
  *statusEnd = w.BitCount();
  Text(w, o.Strings, v, "monochrome.ctb");
  w.RC(0);
  B(w, true);
  B(w, false);
  P3(w, 0, 0, 0);
  P3(w, 1, 0, 0);
  P3(w, 0, 1, 0);
  w.BD(0.0).BS(0);
  if (v >= acR2004) w.BS(0);
  for (std::uint8_t layer : {0x51, 0x52}) H(o.Handles, layer);
  H(o.Handles, 0x60);  // clip boundary
  H(o.Handles, 0x61);  // the viewport's view entry
  H(o.Handles, 0x62);  // named and base coordinate systems
  H(o.Handles, 0x63);
  return o;
}

TEST(DwgViewportReader, ViewFrozenLayersAndClipBoundary) {
  for (FileVersion v : {acR2000, acR2004, acR2007, acR2010}) {
    SCOPED_TRACE(static_cast<int>(v));
    std::uint64_t statusEnd = 0;
    const ObjectBytes o = ViewportBytes({v}, &statusEnd);
    TsgDXFLWPolyline boundary;
    Harness h(v);
    h.reader.AddLoadedObject(0x60, &boundary);
    h.Load(kViewport, o);
    auto& e = static_cast<TdwgEntity&>(*h.object);
    e.ReadEntityData();
    EXPECT_EQ(e.C, statusEnd);
    if (v < acR2007) e.C = h.handlesStart;
    e.ReadEntityHandles();
    auto* vp = dynamic_cast<TsgDXFViewport*>(e.Model);
    ASSERT_NE(vp, nullptr);
    EXPECT_DOUBLE_EQ(vp->PSpaceCenter.x, 100.0);
    EXPECT_DOUBLE_EQ(vp->PSpaceWidth, 80.0);
    EXPECT_DOUBLE_EQ(vp->PSpaceHeight, 60.0);
    EXPECT_DOUBLE_EQ(vp->ViewTarget.z, 3.0);
    EXPECT_DOUBLE_EQ(vp->ViewDirection.z, 1.0);
    EXPECT_NEAR(vp->ViewTwistAngle, 0.5 * kDeg, 1e-4);
    EXPECT_DOUBLE_EQ(vp->MSpaceHeight, 240.0);
    EXPECT_FLOAT_EQ(vp->FrontClipPlane, -4.0f);
    EXPECT_FLOAT_EQ(vp->BackClipPlane, 9.0f);
    EXPECT_DOUBLE_EQ(vp->MSpaceCenter.x, 30.0);
    EXPECT_DOUBLE_EQ(vp->MSpaceCenter.y, 40.0);
    // The fast-zoom bit is not the entity's invisibility.
    EXPECT_EQ(vp->Flags() & 0x10000u, 0x10000u);
    EXPECT_EQ(vp->Flags() & kEntityInvisibleFlag, 0u);
    ASSERT_EQ(vp->FrozenLayers().Count(), 2);
    EXPECT_EQ(vp->FrozenLayers()[1], 0x52);
    EXPECT_EQ(vp->ClippingBoundaryHandle, 0x60u);
    e.Link();
    EXPECT_EQ(vp->ClippingBoundary(), &boundary);
  }
}

TEST(DwgViewportReader, FrozenLayerCountPastTheHandlesStopsAtTheirEnd) {
  for (FileVersion v : {acR2000, acR2007}) {
    SCOPED_TRACE(static_cast<int>(v));
    std::uint64_t statusEnd = 0;
    const ObjectBytes o = ViewportBytes({v, 0x7FFFFFFF}, &statusEnd);
    Harness h(v);
    h.Load(kViewport, o);
    auto& e = static_cast<TdwgEntity&>(*h.object);
    e.ReadEntityData();
    if (v < acR2007) e.C = h.handlesStart;
    e.ReadEntityHandles();
    auto* vp = static_cast<TsgDXFViewport*>(e.Model);
    // Every handle there is was taken as a layer; nothing more was made up.
    EXPECT_EQ(vp->FrozenLayers().Count(), 6);
    EXPECT_EQ(vp->ClippingBoundaryHandle, 0u);
  }
}

TEST(DwgViewportReader, ViewOfRelease14ComesFromTheExtendedData) {
  ObjectBytes o;
  BitWriter& w = o.Data;
  ExtendedData()
      .Point(1, 2, 3)  // target
      .Point(0, 0, 1)  // direction
      .Point(9, 9, 9)  // later points are not the view's
      .Real(0.5)       // twist (radians)
      .Real(240.0)     // view height
      .Real(30.0)      // centre x
      .Real(40.0)      // centre y
      .Real(50.0)      // lens
      .Real(-4.0)      // front clip
      .Real(9.0)       // back clip
      .Real(77.0)      // later doubles are not the view's
      .LayerRef(0x51)
      .LayerRef(0x52)
      .WriteTo(w, 0x12);
  P3(w, 100, 50, 0);
  w.BD(80.0).BD(60.0);
  H(o.Handles, 0x61);
  Harness h(acR14);
  h.acadApp = 0x12;
  TdwgEntity& e = h.RunEntity(kViewport, o);
  auto* vp = static_cast<TsgDXFViewport*>(e.Model);
  EXPECT_DOUBLE_EQ(vp->PSpaceWidth, 80.0);
  EXPECT_DOUBLE_EQ(vp->ViewTarget.y, 2.0);
  EXPECT_DOUBLE_EQ(vp->ViewDirection.z, 1.0);
  EXPECT_NEAR(vp->ViewTwistAngle, 0.5 * kDeg, 1e-4);
  EXPECT_DOUBLE_EQ(vp->MSpaceHeight, 240.0);
  EXPECT_DOUBLE_EQ(vp->MSpaceCenter.x, 30.0);
  EXPECT_DOUBLE_EQ(vp->MSpaceCenter.y, 40.0);
  EXPECT_FLOAT_EQ(vp->FrontClipPlane, -4.0f);
  EXPECT_FLOAT_EQ(vp->BackClipPlane, 9.0f);
  ASSERT_EQ(vp->FrozenLayers().Count(), 2);
  EXPECT_EQ(vp->FrozenLayers()[0], 0x51);
}

// --- multilines --------------------------------------------------------------

ObjectBytes MLineBytes(std::int16_t vertices, int given) {
  ObjectBytes o;
  BitWriter& w = o.Data;
  w.BD(2.0);  // scale
  w.RC(1);    // justification: zero
  P3(w, 1, 1, 0);
  P3(w, 0, 0, 1);
  w.BS(3);  // closed, with caps suppressed
  w.RC(2);  // lines
  w.BS(static_cast<std::uint16_t>(vertices));
  for (int v = 0; v < given; ++v) {
    P3(w, 10.0 * v, 0, 0);
    P3(w, 1, 0, 0);  // vertex direction
    P3(w, 0, 1, 0);  // miter
    for (int line = 0; line < 2; ++line) {
      w.BS(2);  // segment parameters
      w.BD(0.5 * line).BD(7.0);
      w.BS(1);  // fill parameters, stepped over
      w.BD(99.0);
    }
  }
  H(o.Handles, 0x31);  // multiline style
  return o;
}

TEST(DwgMLineReader, VerticesWithTheParametersOfEachLine) {
  TsgMLineStyle style;
  Harness h(acR2000);
  h.reader.AddLoadedObject(0x31, &style);
  TdwgEntity& e = h.RunEntity(47, MLineBytes(3, 3));
  auto* m = dynamic_cast<TsgCADMLine*>(e.Model);
  ASSERT_NE(m, nullptr);
  EXPECT_DOUBLE_EQ(m->MLineScale(), 2.0);
  EXPECT_EQ(m->Justify(), 1);
  EXPECT_EQ(m->Flags(), 3u);
  ASSERT_EQ(m->Count(), 3);
  const TsgMVertex* last = m->Vertex(2);
  EXPECT_DOUBLE_EQ(last->Point().x, 20.0);
  EXPECT_DOUBLE_EQ(last->Miter().y, 1.0);
  ASSERT_EQ(last->ElementCount(), 2);
  ASSERT_EQ(last->ParameterCount(1), 2);
  EXPECT_DOUBLE_EQ(last->Parameter(1, 0), 0.5);
  EXPECT_DOUBLE_EQ(last->Parameter(1, 1), 7.0);
  e.Link();
  EXPECT_EQ(m->Style(), &style);
}

TEST(DwgMLineReader, VertexCountPastTheDataEndsInAReadError) {
  for (std::int16_t count : {std::int16_t{4}, std::int16_t{32767}}) {
    SCOPED_TRACE(count);
    Harness h(acR2000);
    h.Load(47, MLineBytes(count, 3));
    EXPECT_THROW(static_cast<TdwgEntity&>(*h.object).ReadEntityData(), EReadError);
  }
}

// --- tables ------------------------------------------------------------------

TEST(DwgTableReader, DrawsAsTheBlockOfItsFirstHandle) {
  for (FileVersion v : {acR2000, acR2010}) {
    SCOPED_TRACE(static_cast<int>(v));
    ObjectBytes o;
    P3(o.Data, 3, 4, 0);  // insertion; the cells after it are stepped over by size
    H(o.Handles, 0x51);   // block record
    H(o.Handles, 0x52);   // table style
    TsgDXFBlock block;
    block.SetName("*T1");
    Harness h(v);
    h.reader.AddLoadedObject(0x51, block.BlockRecord());
    TdwgEntity& e = h.RunEntity(84, o);
    auto* table = dynamic_cast<TsgDXFAcadTable*>(e.Model);
    ASSERT_NE(table, nullptr);
    EXPECT_DOUBLE_EQ(table->Point().y, 4.0);
    e.Link();
    EXPECT_EQ(table->Block(), &block);
  }
}

}  // namespace
}  // namespace plotwright
