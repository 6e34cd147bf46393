// The readers of multileaders, their styles, spatial filters (with the
// inverted clip kept beside them) and arc-length dimensions on hand-built
// object data: the fields of releases 2000 and 2010
// (class versions, per-line properties of 2010, the arrowhead list before
// 2010), the handles in field order, and counts that claim more than the data
// holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dwg/dwg_errors.h"
#include "dwg/dwg_load_context.h"
#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "dwg_object_test_util.h"
#include "model/converter.h"
#include "model/dimensions.h"
#include "model/mleaders.h"

namespace plotwright {
namespace {

using namespace dwgtest;

// Type codes of the classes (see DwgKnownClassCode).
constexpr int kArcDimension = 94;
constexpr int kMLeader = 95;
constexpr int kMLeaderStyle = 96;
constexpr int kSpatialFilter = 97;

// A multileader with one root of the given lines, content text or block.
struct MLeaderFields {
  FileVersion Version;
  bool Text;
  std::vector<std::vector<double>> Lines;  // x of the points (y = x + 1)
  std::string Label;                       // one attribute label when not empty
};

ObjectBytes MLeaderBytes(const MLeaderFields& s) {
  ObjectBytes o;
  BitWriter& w = o.Data;
  const FileVersion v = s.Version;
  if (v >= acR2010) w.BS(2);
  w.BL(1);  // roots
  B(w, true);
  B(w, true);
  P3(w, 10, 20, 0);  // connection
  P3(w, 1, 0, 0);    // dog-leg direction
  w.BL(1);           // one break, stepped over
  P3(w, 0, 0, 0);
  P3(w, 1, 1, 0);
  w.BL(0);    // leader index
  w.BD(2.5);  // dog-leg length
  w.BL(static_cast<std::uint32_t>(s.Lines.size()));
  for (const std::vector<double>& line : s.Lines) {
    w.BL(static_cast<std::uint32_t>(line.size()));
    for (double x : line) P3(w, x, x + 1, 0);
    w.BL(1);  // break info
    w.BL(0);
    w.BL(1);
    P3(w, 0, 0, 0);
    P3(w, 0, 0, 0);
    w.BL(0);  // line index
    if (v >= acR2010) {
      w.BS(1);
      CMC(w, v, 3);
      w.BL(0);
      w.BD(1.0);
      w.BL(0);
      H(o.Handles, 0x21);  // line type
      H(o.Handles, 0x22);  // arrowhead
    }
  }
  if (v >= acR2010) w.BS(1);  // attachment direction
  w.BD(1.0);                  // overall scale
  P3(w, 0, 0, 0);
  w.BD(3.5);   // text height
  w.BD(0.75);  // arrow size
  w.BD(1.25);  // landing gap
  w.BS(1).BS(1).BS(0).BS(0);
  B(w, s.Text);
  if (s.Text) {
    Text(w, o.Strings, v, "NOTE\\PTWO");
    P3(w, 0, 0, 1);
    H(o.Handles, 0x31);  // text style of the content
    P3(w, 12, 22, 0);    // location
    P3(w, 1, 0, 0);      // direction
    w.BD(0.0);
    w.BD(40.0);  // width
    w.BD(8.0);
    w.BD(1.0);
    w.BS(1);
    CMC(w, v, 5);  // text colour
    w.BS(4);       // attachment
    w.BS(1);
    CMC(w, v, 0);
    w.BD(1.5).BL(0);
    B(w, false);
    B(w, false);
    w.BS(0);
    B(w, false);
    w.BD(0.0).BD(0.0);
    B(w, false);
    w.BL(2);  // column sizes
    w.BD(1.0).BD(2.0);
    B(w, false);
    B(w, false);
  } else {
    B(w, true);          // block content
    H(o.Handles, 0x41);  // block record
    P3(w, 0, 0, 1);
    P3(w, 30, 40, 0);  // location
    P3(w, 2, 2, 1);    // scale
    w.BD(0.5);         // rotation
    CMC(w, v, 6);
    for (int i = 0; i < 16; ++i) w.BD(i % 5 == 0 ? 1.0 : 0.0);
  }
  P3(w, 0, 0, 0);
  P3(w, 1, 0, 0);
  P3(w, 0, 1, 0);
  B(w, false);
  if (v >= acR2010) w.BS(0).BS(0);
  // The entity's properties.
  H(o.Handles, 0x51);  // style
  w.BL(0);
  w.BS(2);  // spline leaders
  CMC(w, v, 1);
  H(o.Handles, 0x52);  // line type
  w.BL(0);
  B(w, true);
  B(w, false);  // no dog-leg
  w.BD(4.0);
  H(o.Handles, 0x53);  // arrowhead
  w.BD(9.0);           // arrow size: the context's wins
  w.BS(s.Text ? 2 : 1);
  H(o.Handles, 0x54);  // text style
  w.BS(0).BS(0).BS(0).BS(0);
  CMC(w, v, 7);        // text colour: the context's wins
  B(w, true);          // frame
  H(o.Handles, 0x55);  // block
  CMC(w, v, 2);
  P3(w, 1, 1, 1);
  w.BD(0.0);
  w.BS(0);
  B(w, false);
  if (v < acR2010) {
    w.BL(1);  // arrowheads
    B(w, true);
    H(o.Handles, 0x56);
  }
  w.BL(s.Label.empty() ? 0 : 1);
  if (!s.Label.empty()) {
    H(o.Handles, 0x61);
    Text(w, o.Strings, v, s.Label);
    w.BS(0);
    w.BD(0.0);
  }
  B(w, false);
  w.BS(0).BS(0);
  w.BD(2.0);  // scale factor
  return o;
}

TEST(DwgMLeaderReader, TextContentOfRelease2000) {
  const ObjectBytes o = MLeaderBytes({acR2000, true, {{1, 2}, {5, 6, 7}}, ""});
  Harness h(acR2000);
  TdwgEntity& e = h.RunEntity(kMLeader, o);
  auto* m = dynamic_cast<TsgCADMLeader*>(e.Model);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Roots.size(), 1u);
  const TsgMLeaderRoot& root = m->Roots[0];
  EXPECT_TRUE(root.HasConnection);
  EXPECT_DOUBLE_EQ(root.Connection.y, 20.0);
  EXPECT_DOUBLE_EQ(root.DoglegLength, 2.5);
  ASSERT_EQ(root.Lines.size(), 2u);
  ASSERT_EQ(root.Lines[1].Points.size(), 3u);
  EXPECT_DOUBLE_EQ(root.Lines[1].Points[2].y, 8.0);
  EXPECT_EQ(m->Text, "NOTE\\PTWO");
  EXPECT_DOUBLE_EQ(m->TextLocation.x, 12.0);
  EXPECT_DOUBLE_EQ(m->TextHeight, 3.5);
  EXPECT_DOUBLE_EQ(m->TextWidth, 40.0);
  EXPECT_EQ(m->TextAttachment, 4);
  EXPECT_EQ(m->TextColor->Value, 5);
  EXPECT_DOUBLE_EQ(*m->ArrowSize, 0.75);
  EXPECT_DOUBLE_EQ(*m->LandingGap, 1.25);
  EXPECT_EQ(*m->LeaderLineType, kMLeaderSpline);
  EXPECT_FALSE(*m->EnableDogleg);
  EXPECT_TRUE(*m->FrameText);
  EXPECT_EQ(m->ContentType, kMLeaderMTextContent);
  EXPECT_DOUBLE_EQ(m->OverallScale, 2.0);
  EXPECT_EQ(m->StyleHandle, 0x51u);
  EXPECT_EQ(*m->ArrowBlock, 0x53u);
  EXPECT_EQ(m->BlockHandle, 0x55u);
}

TEST(DwgMLeaderReader, BlockContentOfRelease2010) {
  const ObjectBytes o = MLeaderBytes({acR2010, false, {{1, 2}}, "A1"});
  Harness h(acR2010);
  TdwgEntity& e = h.RunEntity(kMLeader, o);
  auto* m = dynamic_cast<TsgCADMLeader*>(e.Model);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Roots.size(), 1u);
  ASSERT_EQ(m->Roots[0].Lines.size(), 1u);
  EXPECT_TRUE(m->Text.empty());
  EXPECT_DOUBLE_EQ(m->BlockLocation.y, 40.0);
  EXPECT_DOUBLE_EQ(m->BlockScale.x, 2.0);
  EXPECT_DOUBLE_EQ(m->BlockRotation, 0.5);
  EXPECT_EQ(m->BlockColor->Value, 6);
  EXPECT_EQ(m->ContentType, kMLeaderBlockContent);
  // The entity's block handle gives way to the content's at linking; the
  // label keeps the attribute definition of its handle.
  EXPECT_EQ(m->BlockHandle, 0x55u);
  ASSERT_EQ(m->Attributes.size(), 1u);
  EXPECT_EQ(m->Attributes[0].AttdefHandle, 0x61u);
  EXPECT_EQ(m->Attributes[0].Text, "A1");
  e.Link();
  EXPECT_EQ(m->BlockHandle, 0x41u);
}

TEST(DwgMLeaderReader, CountsLargerThanTheDataEndInAReadError) {
  struct Case {
    const char* Name;
    std::uint32_t Roots, Lines, Points;
  };
  const Case cases[] = {
      {"roots", 0x7FFFFFFF, 1, 1},
      {"lines", 1, 0x7FFFFFFF, 1},
      {"points", 1, 1, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ObjectBytes o;
    BitWriter& w = o.Data;
    w.BL(c.Roots);
    B(w, true);
    B(w, true);
    P3(w, 0, 0, 0);
    P3(w, 1, 0, 0);
    w.BL(0);
    w.BL(0);
    w.BD(1.0);
    w.BL(c.Lines);
    w.BL(c.Points);
    P3(w, 1, 2, 3);
    Harness h(acR2000);
    h.Load(kMLeader, o);
    auto& e = static_cast<TdwgEntity&>(*h.object);
    EXPECT_THROW(e.ReadEntityData(), EReadError);
  }
}

TEST(DwgMLeaderReader, StylesOfReleases2000And2010) {
  for (FileVersion v : {acR2000, acR2010}) {
    SCOPED_TRACE(static_cast<int>(v));
    ObjectBytes o;
    BitWriter& w = o.Data;
    if (v >= acR2010) w.BS(2);
    w.BS(1);  // block content
    w.BS(1).BS(0).BL(2).BD(0.0).BD(0.0);
    w.BS(0);  // invisible leaders
    CMC(w, v, 3);
    H(o.Handles, 0x21);
    w.BL(0);
    B(w, true);
    w.BD(1.5);  // landing gap
    B(w, false);
    w.BD(6.0);  // dog-leg length
    Text(w, o.Strings, v, "");
    H(o.Handles, 0x22);  // arrowhead
    w.BD(0.5);           // arrow size
    Text(w, o.Strings, v, "");
    H(o.Handles, 0x23);  // text style
    w.BS(1).BS(1).BS(0).BS(0);
    CMC(w, v, 4);
    w.BD(2.25);  // text height
    B(w, true);  // frame
    B(w, false);
    w.BD(0.0);
    H(o.Handles, 0x24);  // block
    CMC(w, v, 5);
    w.BD(2.0).BD(3.0).BD(1.0);
    B(w, true);
    w.BD(0.25);
    B(w, true);
    w.BS(0);
    w.BD(10.0);  // scale
    Harness h(v);
    TdwgObject& object = h.RunObject(kMLeaderStyle, o);
    auto* s = dynamic_cast<TsgCADMLeaderStyle*>(object.Model);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ContentType, kMLeaderBlockContent);
    EXPECT_EQ(s->LeaderLineType, kMLeaderInvisible);
    EXPECT_EQ(s->LeaderColor.Value, 3);
    EXPECT_DOUBLE_EQ(s->LandingGap, 1.5);
    EXPECT_FALSE(s->EnableDogleg);
    EXPECT_DOUBLE_EQ(s->DoglegLength, 6.0);
    EXPECT_DOUBLE_EQ(s->ArrowSize, 0.5);
    EXPECT_EQ(s->TextColor.Value, 4);
    EXPECT_DOUBLE_EQ(s->TextHeight, 2.25);
    EXPECT_TRUE(s->FrameText);
    EXPECT_EQ(s->BlockColor.Value, 5);
    EXPECT_DOUBLE_EQ(s->BlockScale.y, 3.0);
    EXPECT_DOUBLE_EQ(s->BlockRotation, 0.25);
    EXPECT_DOUBLE_EQ(s->Scale, 10.0);
    EXPECT_EQ(s->ArrowBlockHandle, 0x22u);
    EXPECT_EQ(s->TextStyleHandle, 0x23u);
    EXPECT_EQ(s->BlockHandle, 0x24u);
  }
}

TEST(DwgSpatialFilterReader, PolygonFrontClipAndInverseTransform) {
  ObjectBytes o;
  BitWriter& w = o.Data;
  w.BS(3);
  w.RD(0).RD(0);
  w.RD(10).RD(0);
  w.RD(5).RD(8);
  P3(w, 0, 0, 1);  // normal
  P3(w, 1, 2, 0);  // origin
  w.BS(1);         // display boundary
  w.BS(1);         // front clip and its distance
  w.BD(4.0);
  w.BS(0);  // no back clip
  // Inverse insert transformation: scale 2, offset (-3, -4, 0), by rows.
  const double m[12] = {2, 0, 0, -3, 0, 2, 0, -4, 0, 0, 2, 0};
  for (double v : m) w.BD(v);
  for (int i = 0; i < 12; ++i) w.BD(i % 5 == 0 ? 1.0 : 0.0);
  Harness h(acR2000);
  h.RunObject(kSpatialFilter, o);
  ASSERT_EQ(h.reader.SpatialFilters.count(0x77), 1u);
  const TsgSpatialFilter& f = h.reader.SpatialFilters.at(0x77);
  ASSERT_EQ(f.Boundary.size(), 3u);
  EXPECT_DOUBLE_EQ(f.Boundary[2].y, 8.0);
  EXPECT_DOUBLE_EQ(f.Origin.y, 2.0);
  EXPECT_DOUBLE_EQ(f.InverseInsert.XAxis.x, 2.0);
  EXPECT_DOUBLE_EQ(f.InverseInsert.Offset.x, -3.0);
  EXPECT_DOUBLE_EQ(f.InverseInsert.Offset.y, -4.0);
  // Given to an insert, the boundary lands in block coordinates.
  TsgCADClipInsert insert;
  ApplySpatialFilter(insert, f);
  ASSERT_EQ(insert.ClipPolygon().size(), 3u);
  EXPECT_DOUBLE_EQ(insert.ClipPolygon()[1].x, 2 * (10 + 1) - 3);
  EXPECT_DOUBLE_EQ(insert.ClipPolygon()[2].y, 2 * (8 + 2) - 4);
}

// --- the inverted clip kept beside a filter (XRECORD) ----------------------

constexpr int kXRecord = 79;

// XRECORD items: a group code (RS), then the value in the form of its code.
struct XRecordData {
  FileVersion Version;
  BitWriter W;
  XRecordData& Text(std::uint16_t code, const std::string& s) {
    W.RS(code).RS(static_cast<std::uint16_t>(s.size()));
    if (Version < acR2007) W.RC(30);  // code page
    for (char c : s) Version < acR2007 ? W.RC(static_cast<std::uint8_t>(c)) : W.RS(c);
    return *this;
  }
  XRecordData& Point(double x, double y) {
    W.RS(10).RD(x).RD(y).RD(0);
    return *this;
  }
  XRecordData& Raw(std::uint16_t code, std::vector<std::uint8_t> value) {
    W.RS(code).Bytes(std::move(value));
    return *this;
  }
};

// The object: the data's byte count (claimed, or the real one), the data,
// the cloning flag.
ObjectBytes XRecordObject(const XRecordData& d, std::int64_t claimedBytes = -1) {
  ObjectBytes o;
  const auto size =
      static_cast<std::uint32_t>(claimedBytes >= 0 ? claimedBytes : d.W.Data().size());
  o.Data.BL(size).Bytes(d.W.Data());
  if (d.Version >= acR2000) o.Data.BS(1);
  return o;
}

// Runs a filter (the block's frame, kept for readers without inverted clips)
// with extension dictionary 0x50, then the record that dictionary owns, and
// answers the filter as it clips.
TsgSpatialFilter ClipAfter(Harness& h, const ObjectBytes& record) {
  ObjectBytes f;
  f.Data.BS(2).RD(0).RD(0).RD(100).RD(50);
  P3(f.Data, 0, 0, 1);
  P3(f.Data, 0, 0, 0);
  f.Data.BS(1).BS(0).BS(0);
  for (int i = 0; i < 24; ++i) f.Data.BD(i % 5 == 0 ? 1.0 : 0.0);
  h.Load(kSpatialFilter, f);
  h.object->Handle = 0x60;
  h.object->XDict = 0x50;
  h.object->ReadFields();
  h.object->ReadOwnHandles();

  h.Load(kXRecord, record);
  h.object->OwnerHandle = 0x50;
  h.object->ReadFields();
  EXPECT_EQ(h.object->C, h.dataEnd);
  h.object->ReadOwnHandles();
  return h.reader.ClipFilter(0x60, h.reader.SpatialFilters.at(0x60));
}

TEST(DwgXRecordReader, InvertedClipKeptBesideTheFilter) {
  for (FileVersion v : {acR2000, acR2007}) {
    SCOPED_TRACE(static_cast<int>(v));
    // Values of every kind come before the clip and are stepped over by the
    // size their code gives them.
    XRecordData others{v, {}};
    others.Text(1, "notes")
        .Raw(40, std::vector<std::uint8_t>(8, 0x41))
        .Raw(70, {1, 0})
        .Raw(90, {1, 2, 3, 4})
        .Raw(160, std::vector<std::uint8_t>(8, 7))
        .Raw(280, {1})
        .Raw(310, {3, 0xAA, 0xBB, 0xCC})
        .Raw(330, std::vector<std::uint8_t>(8, 0x12))
        .Raw(1004, {2, 0xDD, 0xEE})
        .Text(102, "ACAD_OTHER_ROUNDTRIP")
        .Point(1, 1)
        .Point(2, 2);
    XRecordData inverted = others;
    inverted.Text(102, "ACAD_INVERTEDCLIP_ROUNDTRIP")
        .Point(10, 10)
        .Point(30, 40)
        .Text(102, "ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE")
        .Point(0, 0)
        .Point(100, 50);
    {
      Harness h(v);
      const TsgSpatialFilter f = ClipAfter(h, XRecordObject(inverted));
      EXPECT_TRUE(f.Inverted);
      ASSERT_EQ(f.Boundary.size(), 2u);
      EXPECT_DOUBLE_EQ(f.Boundary[0].x, 10);
      EXPECT_DOUBLE_EQ(f.Boundary[1].y, 40);
      TsgCADClipInsert insert;
      ApplySpatialFilter(insert, f);
      EXPECT_TRUE(insert.ClipInverted());
    }
    {
      // A record of other data: the filter's own boundary clips, not inverted.
      Harness h(v);
      const TsgSpatialFilter f = ClipAfter(h, XRecordObject(others));
      EXPECT_FALSE(f.Inverted);
      ASSERT_EQ(f.Boundary.size(), 2u);
      EXPECT_DOUBLE_EQ(f.Boundary[1].x, 100);
    }
  }
}

TEST(DwgXRecordReader, RecordsThatCannotBeReadToTheEndAreNotTrusted) {
  XRecordData clip{acR2000, {}};
  clip.Text(102, "ACAD_INVERTEDCLIP_ROUNDTRIP").Point(10, 10).Point(30, 40);
  struct Case {
    const char* name;
    XRecordData data;
  };
  // An item whose code has no known kind: what follows cannot be found.
  XRecordData unknown = clip;
  unknown.Raw(2000, {1, 2});
  // A binary chunk longer than the data.
  XRecordData overrun = clip;
  overrun.Raw(310, {200, 1, 2});
  for (const Case& c : {Case{"unknown code", unknown}, Case{"value past the data", overrun}}) {
    SCOPED_TRACE(c.name);
    Harness h(acR2000);
    // The cursor still ends after the data, at the cloning flag's end.
    EXPECT_FALSE(ClipAfter(h, XRecordObject(c.data)).Inverted);
  }
  // A byte count past the object is a damaged object.
  Harness h(acR2000);
  h.Load(kXRecord, XRecordObject(clip, 4096));
  EXPECT_THROW(h.object->ReadFields(), EReadError);
}

TEST(DwgArcDimensionReader, ThreePointAngularMeasuringTheArc) {
  for (FileVersion v : {acR2000, acR2010}) {
    SCOPED_TRACE(static_cast<int>(v));
    ObjectBytes o;
    BitWriter& w = o.Data;
    if (v >= acR2010) w.RC(0);
    P3(w, 0, 0, 1);  // extrusion
    w.RD(5).RD(6);   // text midpoint
    w.BD(0.0);
    w.RC(1);  // text at its default place
    if (v < acR2007) TV(w, "");
    w.BD(0.0).BD(0.0);
    P3(w, 1, 1, 1);
    w.BD(0.0);
    w.BS(5).BS(1).BD(1.0).BD(12.5);
    if (v >= acR2007) {
      B(w, false);
      B(w, false);
      B(w, false);
    }
    w.RD(0).RD(0);      // clone insertion
    P3(w, 7, 8, 0);     // 10
    P3(w, 10, 0, 0);    // 13
    P3(w, 0, 10, 0);    // 14
    P3(w, 0, 0, 0);     // 15: centre
    B(w, true);         // partial
    w.BD(0.0).BD(1.5);  // parameters
    B(w, true);         // leader
    P3(w, 1, 2, 0);
    P3(w, 3, 4, 0);
    H(o.Handles, 0x31);  // style
    H(o.Handles, 0x32);  // block record
    Harness h(v);
    TdwgEntity& e = h.RunEntity(kArcDimension, o);
    auto* d = dynamic_cast<TsgDXFDimension*>(e.Model);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsArcLength());
    EXPECT_EQ(d->Flags() & 7u, 5u);
    EXPECT_DOUBLE_EQ(d->DefPoint().y, 8.0);
    EXPECT_DOUBLE_EQ(d->LinDefPoint1().x, 10.0);
    EXPECT_DOUBLE_EQ(d->LinDefPoint2().y, 10.0);
    EXPECT_DOUBLE_EQ(d->MiddlePoint().x, 5.0);
  }
}

}  // namespace
}  // namespace plotwright
