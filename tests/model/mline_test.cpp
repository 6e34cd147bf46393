// Multilines: the block rebuilt from vertices and style (element polylines
// with breaks, closing, caps, joints and fill), styles, vertices, copies and
// hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/mlines.h"
#include "model/polylines.h"
#include "model/tables.h"

namespace plotwright {
namespace {

// Builds multilines from vertices and a style and compares the polylines and solids generated in
// the multiline's own block with coordinates worked out by hand. A style entry gives an element's
// colour, line type and offset, while a vertex holds a parameter list for each element that places
// it along the miter. The fixture keeps one converter, style and multiline for a test to fill.
// LoadEntity turns them into block children, so it must run after the vertices, style and flags
// are set, and again after a change. The last tests check limits, padding, ownership and copying
// on the containers themselves.
constexpr double kEps = 1e-6;
const double kRoot2 = std::sqrt(2.0);

struct XY {
  double x, y;
};

// The count is asserted first so that the loop cannot index past the expected points. That
// assertion leaves this helper but not the calling test. Heights are not compared.
void ExpectPoints(const TsgCADBasePolyline& curve, const std::vector<XY>& expected) {
  const TFPointList& pts = curve.Points();
  ASSERT_EQ(pts.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < pts.Count(); ++i) {
    EXPECT_NEAR(pts[i].x, expected[static_cast<std::size_t>(i)].x, kEps) << "point " << i;
    EXPECT_NEAR(pts[i].y, expected[static_cast<std::size_t>(i)].y, kEps) << "point " << i;
  }
}

// Children of the multiline's block of one class, in order.
template <typename T>
std::vector<T*> ChildrenOf(const TsgCADMLine& m) {
  // The block keeps ownership of these children. Loading the multiline again rebuilds them, so the
  // list has to be fetched anew afterwards.
  std::vector<T*> out;
  const TsgDXFBlock* block = m.OwnBlock();
  for (int i = 0; i < block->Count(); ++i)
    if (auto* t = dynamic_cast<T*>(block->Item(i))) out.push_back(t);
  return out;
}

class MLineTest : public ::testing::Test {
 protected:
  MLineTest() {
    conv.EnsureDefaultTables();
    dashed = dynamic_cast<TsgDXFLineType*>(conv.TableItemByName("DASHED", skLTypes));
    byBlock = conv.LineTypeByName("BYBLOCK");
  }

  // Offsets +1, 0, -1 with colours 1, 2, 3; the middle element dashed.
  void ThreeElements(std::uint32_t flags) {
    // Entries are matched to the vertex parameter lists by position, so this order must agree with
    // the lists in LShapedPath. A null line type leaves the element to follow its layer.
    style.SetFlags(flags);
    style.AddEntry(TsgColorCAD::FromIndex(1), nullptr, 1.0);
    style.AddEntry(TsgColorCAD::FromIndex(2), dashed, 0.0);
    style.AddEntry(TsgColorCAD::FromIndex(3), nullptr, -1.0);
    m.SetStyle(&style);
  }

  // The path (0,0) -> (10,0) -> (10,10) with the parameters a drawing
  // program stores for the elements at +1, 0 and -1: at the left-hand corner
  // the miter runs at 135 degrees and its distances grow by the square root of 2.
  void LShapedPath() {
    // The arguments are the position, the direction of the segment that starts here and the miter
    // direction. AddElement opens a list for the next element, and AddParameter appends to the
    // list opened last.
    TsgMVertex* v = m.AddVertex({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (double p : {1.0, 0.0, -1.0}) {
      v->AddElement();
      v->AddParameter(p);
      // The second value is where the line starts along the segment, measured from the miter
      // point; 0 means no shift.
      v->AddParameter(0);
    }
    v = m.AddVertex({10, 0, 0}, {0, 1, 0}, {-1 / kRoot2, 1 / kRoot2, 0});
    // For the first element, the square root of 2 along the miter from (10, 0) gives (10 - 1, 0 +
    // 1) = (9, 1), which keeps it 1 away from both segments.
    for (double p : {kRoot2, 0.0, -kRoot2}) {
      v->AddElement();
      v->AddParameter(p);
      v->AddParameter(0);
    }
    v = m.AddVertex({10, 10, 0}, {0, 1, 0}, {-1, 0, 0});
    for (double p : {1.0, 0.0, -1.0}) {
      v->AddElement();
      v->AddParameter(p);
      v->AddParameter(0);
    }
  }

  TsgDXFConverter conv;
  TsgDXFLineType* dashed = nullptr;
  TsgDXFLineType* byBlock = nullptr;
  // The multiline points to this style. Members are destroyed in reverse order, so the multiline
  // goes first and the converter last.
  TsgMLineStyle style;
  TsgCADMLine m;
};

TEST_F(MLineTest, ThreeElementsFollowTheMiterWithTheirColoursAndLineTypes) {
  ThreeElements(0);
  LShapedPath();
  TsgDXFLayer* walls = conv.LayerByName("WALLS");
  m.SetLayer(walls);
  m.SetLineWeight(0.5);
  m.SetLineTypeScale(2.0);
  conv.LoadEntity(&m);

  const auto curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 3u);
  // The positive side lies to the left of the path, so at this left-hand corner the +1 element
  // turns early at x = 9 and the -1 element late at x = 11.
  ExpectPoints(*curves[0], {{0, 1}, {9, 1}, {9, 10}});
  ExpectPoints(*curves[1], {{0, 0}, {10, 0}, {10, 10}});
  ExpectPoints(*curves[2], {{0, -1}, {11, -1}, {11, 10}});
  for (int i = 0; i < 3; ++i) {
    const TsgDXFPolyline& c = *curves[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.GetColor().Value, i + 1);
    EXPECT_EQ(c.Layer(), walls);
    EXPECT_DOUBLE_EQ(c.LineWeight(), 0.5);
    EXPECT_DOUBLE_EQ(c.LineTypeScale(), 2.0);
    EXPECT_FALSE(c.IsClosed());
    EXPECT_TRUE(c.Flags() & kPolyContinuousPattern);
    EXPECT_TRUE(c.Is3D());
  }
  EXPECT_EQ(curves[1]->LineType(), dashed);
  // No line type of its own: the element follows its layer.
  ASSERT_NE(curves[0]->LineType(), nullptr);
  EXPECT_TRUE(curves[0]->LineType()->IsByLayer());

  // The multiline draws its block in place (vertices are world points).
  const TFRect box = m.GetBox();
  // The right and bottom edges come from the element at -1, the one on the outside of the corner.
  EXPECT_NEAR(box.Left(), 0, kEps);
  EXPECT_NEAR(box.Right(), 11, kEps);
  EXPECT_NEAR(box.Bottom(), -1, kEps);
  EXPECT_NEAR(box.Top(), 10, kEps);
  EXPECT_EQ(m.Kind(), ceMLine);
}

TEST_F(MLineTest, PreparingAgainRebuildsTheBlockAndAWorldExtrusionNeverMovesIt) {
  ThreeElements(0);
  LShapedPath();
  // As an object coordinate system this extrusion would mirror x. The vertices are already world
  // points, so it is stored but not applied.
  m.SetExtrusion({0, 0, -1});
  conv.LoadEntity(&m);
  // A second load must replace the block's children; adding to them would give six curves instead
  // of three.
  conv.LoadEntity(&m);
  const auto curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 3u);
  ExpectPoints(*curves[2], {{0, -1}, {11, -1}, {11, 10}});
  EXPECT_NEAR(m.GetBox().Right(), 11, kEps);
  EXPECT_EQ(m.GetExtrusion().z, -1);
}

TEST_F(MLineTest, LineCapsJoinTheElementEndsAndJointsCrossEveryCorner) {
  ThreeElements(kMLineStyleStartLine | kMLineStyleEndLine | kMLineStyleJoints);
  LShapedPath();
  conv.LoadEntity(&m);
  const auto curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 6u);  // three elements, two caps, one joint
  // Caps run from the lowest to the highest offset.
  ExpectPoints(*curves[3], {{0, -1}, {0, 0}, {0, 1}});
  ExpectPoints(*curves[4], {{11, 10}, {10, 10}, {9, 10}});
  // The path has one inner corner, hence one joint. It runs across the miter there, from the -1
  // element to the +1 element.
  ExpectPoints(*curves[5], {{11, -1}, {9, 1}});
  for (std::size_t i = 3; i < 6; ++i) {
    // Caps and joints belong to no single element, so they take colour and line type from the
    // multiline through ByBlock.
    EXPECT_EQ(curves[i]->GetColor().Value, clByBlock);
    EXPECT_EQ(curves[i]->LineType(), byBlock);
  }

  // Suppressed caps are left out; the joint stays.
  m.SetFlags(kMLineSuppressStartCaps | kMLineSuppressEndCaps);
  conv.LoadEntity(&m);
  // Three elements and one joint remain. The flags on the multiline win over the caps its style
  // asks for.
  EXPECT_EQ(ChildrenOf<TsgDXFPolyline>(m).size(), 4u);
}

TEST_F(MLineTest, AngledCapFollowsTheShiftedElementEnds) {
  // Elements that start 0, 1 and 2 along the segment: a cap at an angle.
  style.SetFlags(kMLineStyleStartLine);
  for (double offset : {1.0, 0.0, -1.0})
    style.AddEntry(TsgColorCAD::FromIndex(256), nullptr, offset);
  m.SetStyle(&style);
  TsgMVertex* v = m.AddVertex({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  for (double p : {1.0, 0.0, -1.0}) {
    v->AddElement();
    v->AddParameter(p);
    // The offsets 1, 0 and -1 give starts of 0, 1 and 2 along the segment.
    v->AddParameter(1.0 - p);
  }
  v = m.AddVertex({10, 0, 0}, {1, 0, 0}, {0, 1, 0});
  for (double p : {1.0, 0.0, -1.0}) {
    v->AddElement();
    v->AddParameter(p);
    v->AddParameter(0);
  }
  conv.LoadEntity(&m);
  const auto curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 4u);
  // The lowest element starts at the vertex plus -1 along the miter and 2 along the direction,
  // which is (2, -1). The cap joins these shifted starts, not the plain miter points.
  ExpectPoints(*curves[2], {{2, -1}, {10, -1}});
  ExpectPoints(*curves[3], {{2, -1}, {1, 0}, {0, 1}});
}

TEST_F(MLineTest, OuterArcBulgesOutwardAndInnerArcsPairTheInnerElements) {
  // Offsets 1.5, 0.5, -0.5, -1.5 along a straight path to (10, 0).
  style.SetFlags(kMLineStyleStartOuterArc | kMLineStyleEndOuterArc | kMLineStyleEndInnerArcs);
  for (double offset : {1.5, 0.5, -0.5, -1.5})
    style.AddEntry(TsgColorCAD::FromIndex(256), nullptr, offset);
  m.SetStyle(&style);
  for (double x : {0.0, 10.0}) {
    TsgMVertex* v = m.AddVertex({x, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (double p : {1.5, 0.5, -0.5, -1.5}) {
      v->AddElement();
      v->AddParameter(p);
      v->AddParameter(0);
    }
  }
  conv.LoadEntity(&m);
  const auto curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 7u);  // four elements, start arc, end arc, one inner arc
  struct Arc {
    const TsgDXFPolyline* curve;
    XY centre, from, to;
    double radius;
    double side;  // the x side the arc bulges to
  };
  const Arc arcs[] = {{curves[4], {0, 0}, {0, -1.5}, {0, 1.5}, 1.5, -1},
                      {curves[5], {10, 0}, {10, -1.5}, {10, 1.5}, 1.5, 1},
                      {curves[6], {10, 0}, {10, -0.5}, {10, 0.5}, 0.5, 1}};
  for (const Arc& a : arcs) {
    const TFPointList& pts = a.curve->Points();
    // The arcs are polylines; a straight chord with its two end points would fail here.
    ASSERT_GE(pts.Count(), 5);
    EXPECT_NEAR(pts.First().x, a.from.x, kEps);
    EXPECT_NEAR(pts.First().y, a.from.y, kEps);
    EXPECT_NEAR(pts.Last().x, a.to.x, kEps);
    EXPECT_NEAR(pts.Last().y, a.to.y, kEps);
    double farthest = 0;
    for (const TFPoint& p : pts) {
      EXPECT_NEAR(std::hypot(p.x - a.centre.x, p.y - a.centre.y), a.radius, kEps);
      // The distance is measured towards the expected side. The end points lie level with the
      // centre, so an arc bent the wrong way would leave the maximum at 0.
      farthest = std::max(farthest, (p.x - a.centre.x) * a.side);
    }
    EXPECT_NEAR(farthest, a.radius, 1e-3);
  }
}

// With three elements the middle one has no partner, so the flag adds nothing to the three element
// curves.
TEST_F(MLineTest, ThreeElementsGiveNoInnerArc) {
  ThreeElements(kMLineStyleEndInnerArcs);
  LShapedPath();
  conv.LoadEntity(&m);
  EXPECT_EQ(ChildrenOf<TsgDXFPolyline>(m).size(), 3u);
}

TEST_F(MLineTest, ClosedMultilineClosesItsElementsAndHasNoCaps) {
  // The style asks for a cap at both ends, but a closed path has no free ends to put them on.
  ThreeElements(kMLineStyleStartLine | kMLineStyleEndOuterArc);
  LShapedPath();
  m.SetFlags(kMLineClosed);
  conv.LoadEntity(&m);
  const auto curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 3u);
  for (const TsgDXFPolyline* c : curves) EXPECT_TRUE(c->IsClosed());
}

TEST_F(MLineTest, BreakParametersSplitAnElement) {
  style.AddEntry(TsgColorCAD::FromIndex(256), nullptr, 0.5);
  m.SetStyle(&style);
  TsgMVertex* v = m.AddVertex({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  v->AddElement();
  // After the offset 0.5 and the start 0 come a break at 2 and a new start at 3, so this segment
  // is drawn from 0 to 2 and from 3 to its end at 10.
  for (double p : {0.5, 0.0, 2.0, 3.0}) v->AddParameter(p);
  v = m.AddVertex({10, 0, 0}, {1, 0, 0}, {0, 1, 0});
  v->AddElement();
  for (double p : {0.5, 0.0}) v->AddParameter(p);
  conv.LoadEntity(&m);
  auto curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 2u);
  ExpectPoints(*curves[0], {{0, 0.5}, {2, 0.5}});
  ExpectPoints(*curves[1], {{3, 0.5}, {10, 0.5}});

  // Closed, the last piece runs on through the closing segment into the
  // first piece, and no piece is closed on itself.
  m.SetFlags(kMLineClosed);
  conv.LoadEntity(&m);
  curves = ChildrenOf<TsgDXFPolyline>(m);
  ASSERT_EQ(curves.size(), 1u);
  ExpectPoints(*curves[0], {{3, 0.5}, {10, 0.5}, {0, 0.5}, {2, 0.5}});
  // Closing this curve would draw across the gap from 2 to 3.
  EXPECT_FALSE(curves[0]->IsClosed());
}

TEST_F(MLineTest, FilledStyleLaysTheBandUnderneathInTheFillColour) {
  ThreeElements(kMLineStyleFill);
  style.SetColor(TsgColorCAD::FromIndex(5));
  LShapedPath();
  conv.LoadEntity(&m);
  const auto solids = ChildrenOf<TsgDXFSolid>(m);
  ASSERT_EQ(solids.size(), 2u);
  // Children are drawn in block order, so the solids must come before the element curves or they
  // would cover them.
  EXPECT_EQ(m.OwnBlock()->Item(0), solids[0]);
  EXPECT_EQ(m.OwnBlock()->Item(1), solids[1]);
  // Each piece runs along the +1 side and back along the -1 side.
  const XY expected[2][4] = {{{0, 1}, {0, -1}, {11, -1}, {9, 1}},
                             {{9, 1}, {11, -1}, {11, 10}, {9, 10}}};
  // One four-cornered piece is made per segment. Neighbouring pieces share the miter edge from
  // (11, -1) to (9, 1), which leaves neither a gap nor an overlap at the corner.
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(solids[k]->GetColor().Value, 5);
    const auto outline = solids[k]->Outline();
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(outline[i].x, expected[k][i].x, kEps);
      EXPECT_NEAR(outline[i].y, expected[k][i].y, kEps);
    }
  }

  // Closed, the band also covers the closing segment.
  m.SetFlags(kMLineClosed);
  conv.LoadEntity(&m);
  EXPECT_EQ(ChildrenOf<TsgDXFSolid>(m).size(), 3u);
}

TEST_F(MLineTest, FilledRoundEndCoversTheHalfDisc) {
  style.SetFlags(kMLineStyleFill | kMLineStyleEndOuterArc);
  for (double offset : {1.0, -1.0}) style.AddEntry(TsgColorCAD::FromIndex(256), nullptr, offset);
  m.SetStyle(&style);
  for (double x : {0.0, 10.0}) {
    TsgMVertex* v = m.AddVertex({x, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (double p : {1.0, -1.0}) {
      v->AddElement();
      v->AddParameter(p);
      v->AddParameter(0);
    }
  }
  conv.LoadEntity(&m);
  const auto solids = ChildrenOf<TsgDXFSolid>(m);
  // The straight band needs a single piece; the others make up the round end.
  ASSERT_GT(solids.size(), 4u);
  double area = 0;
  for (const TsgDXFSolid* s : solids) {
    const auto o = s->Outline();
    // This is the signed shoelace sum. The pieces have to wind the same way, since one turned the
    // other way would take its area off the total.
    for (std::size_t i = 0; i < 4; ++i)
      area += (o[i].x * o[(i + 1) % 4].y - o[(i + 1) % 4].x * o[i].y) / 2;
  }
  // The 10 x 2 band and most of a half disc of radius 1.
  EXPECT_GT(std::fabs(area), 20 + 0.95 * std::numbers::pi / 2);
  // Flat pieces inscribed in the arc cannot cover more than the true half disc, so the margin is
  // for rounding alone.
  EXPECT_LT(std::fabs(area), 20 + std::numbers::pi / 2 + kEps);
}

TEST_F(MLineTest, StyleWithoutFillOrResolvableStyleDrawsNothingExtra) {
  ThreeElements(0);
  LShapedPath();
  conv.LoadEntity(&m);
  EXPECT_TRUE(ChildrenOf<TsgDXFSolid>(m).empty());

  TsgCADMLine orphan;
  orphan.SetStyleLink(TsgLinkObject::ByName("MISSING"));
  orphan.AddVertex({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  // The link is looked up here, before loading. The name is not found, so the style stays null and
  // loading leaves an empty block with no valid box.
  orphan.ResolveReferences(&conv);
  conv.LoadEntity(&orphan);
  EXPECT_EQ(orphan.Style(), nullptr);
  EXPECT_EQ(orphan.OwnBlock()->Count(), 0);
  EXPECT_TRUE(IsBadBox(orphan.GetBox()));
}

TEST_F(MLineTest, StyleResolvesByNameFromTheDictionaryAndEntryLineTypesFromLTYPE) {
  TsgDXFEntity* styles = conv.TableItemByName("WALL", skMLineStyles);
  auto* wall = dynamic_cast<TsgMLineStyle*>(styles);
  ASSERT_NE(wall, nullptr);
  TsgMLineEntry* entry = wall->AddEntry(TsgColorCAD::FromIndex(1), nullptr, 0.0);
  ASSERT_NE(entry, nullptr);
  // A link by name stays unresolved until ResolveReferences looks it up, so the line type is read
  // after that call.
  entry->SetLineTypeLink(TsgLinkObject::ByName("DASHED"));
  entry->ResolveReferences(&conv);
  EXPECT_EQ(entry->LineType(), dashed);

  TsgCADMLine mline;
  mline.SetStyleLink(TsgLinkObject::ByName("wall"));
  mline.ResolveReferences(&conv);
  // The lower case link finds the style called WALL: names are compared without regard to case.
  EXPECT_EQ(mline.Style(), wall);
  // One multiline has been tied to the style, and its name holder counts that one reference.
  EXPECT_EQ(wall->NameHolder()->RefCount, 1);
}

TEST_F(MLineTest, MultilineWithoutLineTypeTakesByBlock) {
  ThreeElements(0);
  LShapedPath();
  conv.LoadEntity(&m);
  // No line type was set on this multiline, so loading supplies ByBlock. Its colour was never set
  // either and reads as ByBlock too.
  EXPECT_EQ(m.LineType(), byBlock);
  EXPECT_EQ(m.GetColor().Value, clByBlock);

  TsgCADMLine red;
  red.SetStyle(&style);
  red.SetLineType(dashed);
  red.SetColor(TsgColorCAD::FromIndex(1));
  // Loading must not replace a colour that was set explicitly. The multiline has no vertices, so
  // there is nothing to draw.
  conv.LoadEntity(&red);
  EXPECT_EQ(red.GetColor().Value, 1);
}

TEST_F(MLineTest, HostileValuesDrawWhatIsSoundAndNothingElse) {
  ThreeElements(kMLineStyleStartLine | kMLineStyleEndOuterArc | kMLineStyleJoints |
                kMLineStyleFill);
  // No vertices: nothing to draw and no error.
  conv.LoadEntity(&m);
  EXPECT_EQ(m.OwnBlock()->Count(), 0);

  // A NaN distance loses that element's point; single-value lists give none;
  // a vertex with more lists than the style has elements draws only those.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TsgMVertex* v = m.AddVertex({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  // The fourth list has no matching style element and must not produce a curve.
  for (double p : {nan, 0.0, -1.0, 5.0}) {
    v->AddElement();
    v->AddParameter(p);
    v->AddParameter(0);
  }
  // This vertex adds no point: its single list lacks the second value, its miter holds a NaN, and
  // the other two elements have no list here.
  v = m.AddVertex({10, 0, 0}, {1, 0, 0}, {nan, 1, 0});
  v->AddElement();
  v->AddParameter(1.0);
  v = m.AddVertex({20, 0, 0}, {1, 0, 0}, {0, 1, 0});
  for (double p : {1.0, 1e300, -1.0}) {
    v->AddElement();
    v->AddParameter(p);
    v->AddParameter(0);
  }
  conv.LoadEntity(&m);
  const auto curves = ChildrenOf<TsgDXFPolyline>(m);
  // How many caps and joints survive is left open; the three element curves come first and are
  // checked one by one.
  ASSERT_GE(curves.size(), 3u);
  // The first element lost its point at x = 0 to the NaN and the one at x = 10 to the short list,
  // so the last vertex alone is left.
  ExpectPoints(*curves[0], {{20, 1}});
  ExpectPoints(*curves[2], {{0, -1}, {20, -1}});
  // The huge distance stays within single precision.
  ASSERT_EQ(curves[1]->Points().Count(), 2);
  // As a float, 1e300 would overflow to infinity, so the distance has to be limited before the
  // point is stored.
  EXPECT_TRUE(std::isfinite(curves[1]->Points()[1].y));
  for (const TsgDXFPolyline* c : curves)
    for (const TFPoint& p : c->Points()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  for (const TsgDXFSolid* s : ChildrenOf<TsgDXFSolid>(m))
    for (const TFPoint& p : s->Outline()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(MLineLimits, ElementCountsAreBounded) {
  TsgMLineStyle style;
  for (int i = 0; i < kMaxMLineElements; ++i)
    ASSERT_NE(style.AddEntry(TsgColorCAD::FromIndex(256), nullptr, i), nullptr);
  // A full style refuses the entry with a null pointer and keeps its count, so callers have to
  // check the result.
  EXPECT_EQ(style.AddEntry(TsgColorCAD::FromIndex(256), nullptr, 0), nullptr);
  EXPECT_EQ(style.Count(), kMaxMLineElements);

  TsgMVertex v;
  for (int i = 0; i < kMaxMLineElements; ++i) ASSERT_TRUE(v.AddElement());
  v.AddParameter(7);
  EXPECT_FALSE(v.AddElement());
  v.AddParameter(9);  // belongs to the refused list: dropped
  EXPECT_EQ(v.ElementCount(), kMaxMLineElements);
  // The count of 1 shows that the 9 was not appended to the last accepted list, which would have
  // shifted that element's start.
  EXPECT_EQ(v.ParameterCount(kMaxMLineElements - 1), 1);
  EXPECT_EQ(v.Parameter(kMaxMLineElements - 1, 0), 7);
}

TEST(MLineVertex, ListsArePaddedWhenTheNextElementStarts) {
  TsgMVertex v;
  v.AddParameter(4);  // no list yet: one is started
  // Opening the next list fills the one before it up to two values with zeros, so the lone 4
  // becomes 4 and 0, an offset with no shift.
  v.AddElement();
  v.AddParameter(3);
  EXPECT_EQ(v.ElementCount(), 2);
  EXPECT_EQ(v.ParameterCount(0), 2);
  EXPECT_EQ(v.Parameter(0, 0), 4);
  EXPECT_EQ(v.Parameter(0, 1), 0);
  EXPECT_EQ(v.ParameterCount(1), 1);  // the last list is not padded
  // An element or parameter index out of range reads as 0 instead of failing, so short lists can
  // be read without a check first.
  EXPECT_EQ(v.ParameterCount(5), 0);
  EXPECT_EQ(v.Parameter(5, 0), 0);
  EXPECT_EQ(v.Parameter(1, 9), 0);
}

TEST(MLineContainers, OnlyTheirOwnChildrenAreAccepted) {
  TsgMLineStyle style;
  TsgEntityPtr line = std::make_unique<TsgDXFLine>();
  // Add takes the pointer by reference. A refusal returns a negative value and leaves ownership
  // with the caller, which is why the same line can be offered to the next container.
  EXPECT_LT(style.Add(line), 0);
  EXPECT_NE(line, nullptr);
  TsgCADMLine m;
  EXPECT_LT(m.Add(line), 0);
  TsgEntityPtr entry = std::make_unique<TsgMLineEntry>();
  EXPECT_LT(m.Add(entry), 0);
  // The entry refused by the multiline is still held here, and the style accepts it at index 0 and
  // becomes its owner.
  EXPECT_EQ(style.Add(entry), 0);
  EXPECT_EQ(style.Item(0)->Owner(), &style);
}

TEST_F(MLineTest, CopiesDuplicateVerticesAndKeepTheirOwnBlock) {
  ThreeElements(0);
  LShapedPath();
  m.SetFlags(kMLineClosed);
  m.SetJustify(2);
  m.SetVisible(false);
  conv.LoadEntity(&m);

  TsgCADMLine copy;
  copy.Assign(m);
  EXPECT_EQ(copy.Style(), &style);
  EXPECT_EQ(copy.Flags(), kMLineClosed);
  EXPECT_EQ(copy.Justify(), 2);
  EXPECT_FALSE(copy.Visible());
  // For a multiline the count is its vertices; the generated curves are counted on its own block.
  ASSERT_EQ(copy.Count(), 3);
  // Vertices are duplicated while the style is shared, so editing a vertex of the copy leaves the
  // original as it was.
  EXPECT_NE(copy.Vertex(1), m.Vertex(1));
  EXPECT_EQ(copy.Vertex(1)->Parameter(0, 0), m.Vertex(1)->Parameter(0, 0));
  // The copy must point to its own block and not to the source's, or rebuilding one multiline
  // would change what the other draws.
  EXPECT_EQ(copy.Block(), copy.OwnBlock());
  EXPECT_EQ(m.Block(), m.OwnBlock());
  conv.LoadEntity(&copy);
  EXPECT_EQ(copy.OwnBlock()->Count(), 3);

  TsgMLineStyle styleCopy;
  styleCopy.Assign(style);
  ASSERT_EQ(styleCopy.Count(), 3);
  // A copied style gets entries of its own, but they refer to the same line type object as the
  // source.
  EXPECT_NE(styleCopy.Entry(1), style.Entry(1));
  EXPECT_EQ(styleCopy.Entry(1)->LineType(), dashed);
  EXPECT_EQ(styleCopy.Entry(2)->Offset(), -1.0);
}

}  // namespace
}  // namespace plotwright
