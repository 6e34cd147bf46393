// Dimension styles and overrides, the built-in arrowheads, generated
// dimension blocks and leaders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "kernel/geometry.h"
#include "model/arrowheads.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/dimensions.h"
#include "model/extended_data.h"
#include "model/leaders.h"
#include "model/tables.h"
#include "model/texts.h"

namespace plotwright {
namespace {

// This is for values that come out almost exactly. HasLine has a looser default, since its end
// points come through longer calculations.
constexpr double kEps = 1e-9;

TsgDXFBlock* FindBlock(TsgDXFConverter& conv, std::string_view name) {
  // The result is null both when no block has the name and when the entry found is not a block, so
  // callers assert before using it.
  return dynamic_cast<TsgDXFBlock*>(conv.SectionByKind(skBlocks)->FindByName(name));
}

// Collects the direct children whose class is exactly T, in block order, which tests rely on when
// they take arrows[0] as the first arrow. The typeid check leaves out classes derived from T,
// which the cast alone would let in. A null block gives an empty list. The pointers are borrowed
// from the block and must not be kept past a rebuild.
template <typename T>
std::vector<T*> ChildrenOf(const TsgDXFBlock* block) {
  std::vector<T*> out;
  if (!block) return out;
  for (int i = 0; i < block->Count(); ++i)
    if (auto* e = dynamic_cast<T*>(block->Item(i)); e && typeid(*e) == typeid(T)) out.push_back(e);
  return out;
}

// Whether the block has a line from a to b (either direction).
bool HasLine(const TsgDXFBlock* block, TFPoint a, TFPoint b, double eps = 1e-6) {
  // A null block simply has no lines, so an expectation that a line is absent also passes when
  // nothing was built. Check the block first in such tests.
  for (TsgDXFLine* l : ChildrenOf<TsgDXFLine>(block)) {
    if ((SameFPoints(l->Point(), a, eps) && SameFPoints(l->Point1(), b, eps)) ||
        (SameFPoints(l->Point(), b, eps) && SameFPoints(l->Point1(), a, eps)))
      return true;
  }
  return false;
}

// Fixture: a database with a STANDARD dimension style of round values.
class DimensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The header values have to be filled in before SetHeaderDefaults, which carries them into the
    // style. Changing the header later needs another such call.
    TsgDimStyle& d = conv.Header().DimProps;
    d.DimAsz = 2.5;
    d.DimTxt = 2.5;
    d.DimExe = 1.25;
    d.DimExo = 0.625;
    d.DimGap = 0.625;
    d.DimDec = 2;
    style = conv.DimStyleByName("STANDARD");
    // A fatal failure in SetUp keeps the test body from running, so tests can use style without a
    // check.
    ASSERT_NE(style, nullptr);
    style->SetHeaderDefaults(&conv.Header());
  }

  // Only adds the dimension to model space. Nothing is built until the test calls LoadEntity,
  // which leaves room to set styles, overrides and further points first.
  TsgDXFDimension* AddDimension(std::uint32_t flags, TFPoint def, TFPoint middle, TFPoint p1,
                                TFPoint p2) {
    auto dim = std::make_unique<TsgDXFDimension>();
    dim->SetFlags(flags);
    dim->SetDefPoint(def);
    dim->SetMiddlePoint(middle);
    dim->SetLinDefPoint1(p1);
    dim->SetLinDefPoint2(p2);
    // The raw pointer is taken before ownership moves to the block, and it stays usable as long as
    // the block keeps the entity.
    TsgDXFDimension* raw = dim.get();
    TsgEntityPtr p = std::move(dim);
    conv.ModelSpaceBlock()->Add(p);
    return raw;
  }

  TsgDXFConverter conv;
  // Borrowed from conv, which is declared first and outlives every use in the tests.
  TsgDXFDimensionStyle* style = nullptr;
};

TEST(ArrowKinds, NamesInAnyCaseWithOrWithoutUnderscore) {
  struct Case {
    const char* name;
    int kind;
  } cases[] = {{"_CLOSEDFILLED", 0}, {"closedfilled", 0}, {"_Dot", 3},     {"archtick", 4},
               {"_NONE", 20},        {"INTEGRAL", 18},    {"MyArrow", 19}, {"_USERARROW", 19}};
  // The second argument is the answer for an empty name alone. A name that matches no built-in
  // arrow gives kind 19, not the fallback of 7.
  for (const Case& c : cases) EXPECT_EQ(ArrowKindOfName(c.name, 7), c.kind) << c.name;
  EXPECT_EQ(ArrowKindOfName("", 7), 7);
  EXPECT_EQ(ArrowKindName(4), "_ARCHTICK");
  // A number past the last kind gives an empty name rather than reading beyond the table.
  EXPECT_EQ(ArrowKindName(21), "");
}

TEST_F(DimensionTest, PreparedStylesShareOneBuiltInArrowBlock) {
  // Header arrow kinds of 0 (as $DIMBLK "" gives them) travel into new styles.
  conv.Header().DimProps.ArrowKinds[0] = 0;
  // The fixture has already copied the header once, so the changed arrow kind has to be copied
  // again to reach this style.
  style->SetHeaderDefaults(&conv.Header());
  // Counted before the style is loaded, so the single block added can be told apart from those the
  // database starts with.
  const int before = conv.SectionByKind(skBlocks)->Count();
  TsgDXFDimensionStyle* other = conv.DimStyleByName("OTHER");
  ASSERT_NE(other, nullptr);
  conv.LoadEntity(style);
  TsgDXFBlock* arrow = FindBlock(conv, "_CLOSEDFILLED");
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(conv.SectionByKind(skBlocks)->Count(), before + 1);
  EXPECT_EQ(style->ArrowBlock(1), arrow);
  // The second style is not loaded here and still answers the same block, so sharing goes by the
  // arrow's name and not by the style that made it.
  EXPECT_EQ(other->ArrowBlock(1), arrow);
  // Slots without a block of their own answer the common one.
  EXPECT_EQ(style->ArrowBlock(4), arrow);
  // The closed filled arrow: a solid triangle with its tip at the origin and
  // a tail line, all by block.
  ASSERT_EQ(ChildrenOf<TsgDXFSolid>(arrow).size(), 1u);
  ASSERT_TRUE(HasLine(arrow, {-1, 0, 0}, {-2, 0, 0}));
  // The tail ends at x = -2 and the tip is at 0, so an insert placed at a dimension foot touches
  // it with the tip and grows back from there. The triangle is a sixth of a unit high on each
  // side.
  const TFRect box = arrow->GetBox();
  EXPECT_NEAR(box.Left(), -2, kEps);
  EXPECT_NEAR(box.Right(), 0, kEps);
  EXPECT_NEAR(box.Top(), 1.0 / 6, kEps);
  EXPECT_EQ(arrow->Item(0)->GetColor().Value, clByBlock);

  // A kind set by name makes its block once; the slot follows the block name.
  style->SetArrowKind(2, 4);
  EXPECT_EQ(style->ArrowKind(2), 4);
  EXPECT_EQ(style->ArrowKind(3), 0);  // unset slots answer the common kind
  EXPECT_EQ(style->ArrowBlock(2), FindBlock(conv, "_ARCHTICK"));
}

TEST_F(DimensionTest, EveryBuiltInArrowHasABoxNearTheUnitSquare) {
  for (int kind = 0; kind < kArrowKindCount; ++kind) {
    TsgDXFBlock* b = ArrowBlockOfKind(&conv, kind);
    ASSERT_NE(b, nullptr) << kind;
    EXPECT_EQ(b->Name(), ArrowKindName(kind));
    if (kind == kArrowNone) {
      // An arrow of kind none has a block but no content. It has no usable box either, so the
      // bounds below are skipped.
      EXPECT_EQ(b->Count(), 0);
      continue;
    }
    const TFRect box = b->GetBox();
    ASSERT_FALSE(IsBadBox(box)) << kind;
    EXPECT_GE(box.Left(), -2 - kEps) << kind;
    EXPECT_LE(box.Right(), 0.75) << kind;
    EXPECT_LE(box.Top(), 0.75) << kind;
  }
  // Asking again finds the same block.
  EXPECT_EQ(ArrowBlockOfKind(&conv, 3), FindBlock(conv, "_DOT"));
  // Without a database, or with a kind out of range, no block can be made and the answer is null.
  EXPECT_EQ(ArrowBlockOfKind(nullptr, 0), nullptr);
  EXPECT_EQ(ArrowBlockOfKind(&conv, 21), nullptr);
}

TEST_F(DimensionTest, OverridesAnswerBeforeTheStyleAndFollowIt) {
  TsgDXFDimension* dim = AddDimension(1, {10, 5, 0}, {5, 5, 0}, {0, 0, 0}, {10, 0, 0});
  dim->SetDimStyle(style);
  TsgDXFDimensionProperties& p = dim->Properties();
  p.SetDimAsz(7.0);
  // Each override owns one bit, at the position given by its variable's number. A single change
  // therefore leaves exactly one bit set.
  EXPECT_EQ(p.OverrideFlags(), 1u << dvDimAsz);
  EXPECT_DOUBLE_EQ(dim->Vars()->DimAsz(), 7.0);
  style->SetDimTxt(4.0);
  EXPECT_DOUBLE_EQ(dim->Vars()->DimTxt(), 4.0);  // not overridden: read from the style
  style->SetDimAsz(9.0);
  // The style now says 9, but the override set earlier still wins. Variables without their bit set
  // keep following the style, as the text size did above.
  EXPECT_DOUBLE_EQ(dim->Vars()->DimAsz(), 7.0);

  TsgCADExtendedData data;
  ASSERT_TRUE(dim->WriteOverrides(data));
  // One override takes two items, a group code and its value. The other four frame the list, among
  // them the DSTYLE name and the closing brace.
  ASSERT_EQ(data.Count(), 6);
  EXPECT_EQ(data.Item(1).Bytes, "DSTYLE");
  // 41 is the DXF group code of the arrow size, so the value 7 has to follow directly at index 4.
  EXPECT_EQ(data.Item(3).Int, 41);
  EXPECT_DOUBLE_EQ(data.Item(4).X, 7.0);
  EXPECT_EQ(data.Item(5).Bytes, "}");

  // Another style drops the overrides.
  TsgDXFDimensionStyle* other = conv.DimStyleByName("OTHER");
  other->SetDimAsz(3.0);
  dim->SetDimStyle(other);
  EXPECT_EQ(p.OverrideFlags(), 0u);
  EXPECT_DOUBLE_EQ(dim->Vars()->DimAsz(), 3.0);
  TsgCADExtendedData none;
  // With no overrides left there is nothing to write, and the return value says so.
  EXPECT_FALSE(dim->WriteOverrides(none));

  // Separate arrows choose the first and second kinds.
  p.SetArrowKind(2, 5);
  p.SetArrowKind(3, 7);
  EXPECT_EQ(dim->FirstArrowKind(), 0);
  p.SetDimSah(true);
  EXPECT_EQ(dim->FirstArrowKind(), 5);
  EXPECT_EQ(dim->SecondArrowKind(), 7);
}

TEST(DimensionFormat, SevenDigitsThenDecimalsAfterAComma) {
  EXPECT_EQ(FormatDimensionValue(12.5 * 2, 2), "25,00");
  EXPECT_EQ(FormatDimensionValue(0.125, 0), "0");
  // The value is first cut to seven significant digits, so 1234567.891 becomes 1234568. The two
  // decimals are then filled with zeros.
  EXPECT_EQ(FormatDimensionValue(1234567.891, 2), "1234568,00");
  // A small negative value that rounds to zero must not keep its minus sign.
  EXPECT_EQ(FormatDimensionValue(-0.0001, 2), "0,00");
  EXPECT_EQ(FormatDimensionValue(std::numeric_limits<double>::quiet_NaN(), 2), "0");
  // The number of decimals is capped at 8, so 99 gives 3,14159 filled up to eight places.
  EXPECT_EQ(FormatDimensionValue(3.14159, 99), "3,14159000");
}

TEST_F(DimensionTest, LinearBlockGeometry) {
  // Points (0,0) and (30,10) measured horizontally on a line at y = 20.
  TsgDXFDimension* dim = AddDimension(0, {30, 20, 0}, {15, 20, 0}, {0, 0, 0}, {30, 10, 0});
  // Loading computes the geometry into a block of its own, which the dimension then draws like an
  // insert.
  conv.LoadEntity(dim);
  TsgDXFBlock* block = dim->Block();
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->Name().starts_with("*sgDim"));
  EXPECT_TRUE(block->IsAnonymous());
  // Extension lines from DimExo off the points to DimExe beyond the line.
  EXPECT_TRUE(HasLine(block, {0, 0.625, 0}, {0, 21.25, 0}));
  EXPECT_TRUE(HasLine(block, {30, 10.625, 0}, {30, 21.25, 0}));
  // The dimension line runs between the feet, broken around the text.
  double covered = 0;
  for (TsgDXFLine* l : ChildrenOf<TsgDXFLine>(block)) {
    if (std::fabs(l->Point().y - 20) < kEps && std::fabs(l->Point1().y - 20) < kEps) {
      covered += std::fabs(l->Point1().x - l->Point().x);
      EXPECT_GE(std::min(l->Point().x, l->Point1().x), -kEps);
      EXPECT_LE(std::max(l->Point().x, l->Point1().x), 30 + kEps);
    }
  }
  EXPECT_GT(covered, 10.0);
  EXPECT_LT(covered, 30.0);
  // Arrowheads at the feet pointing outwards, at the arrow size.
  std::vector<TsgDXFInsert*> arrows = ChildrenOf<TsgDXFInsert>(block);
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_TRUE(SameFPoints(arrows[0]->Point(), {0, 20, 0}, 1e-9));
  // The arrow block points along +x with its tip at the origin, so the left arrow needs a half
  // turn to point outwards and the right one none.
  EXPECT_NEAR(arrows[0]->Rotation(), 180, 1e-4);
  EXPECT_TRUE(SameFPoints(arrows[1]->Point(), {30, 20, 0}, 1e-9));
  EXPECT_NEAR(arrows[1]->Rotation(), 0, 1e-4);
  EXPECT_DOUBLE_EQ(arrows[0]->Scale().x, 2.5);
  EXPECT_EQ(arrows[0]->Block(), FindBlock(conv, "_CLOSEDFILLED"));
  // The text: the horizontal distance, centred on the line.
  std::vector<TsgDXFText*> texts = ChildrenOf<TsgDXFText>(block);
  ASSERT_EQ(texts.size(), 1u);
  // The slope between the points does not count: the x distance is 30, although the points are
  // about 31.6 apart.
  EXPECT_EQ(texts[0]->Text(), "30,00");
  EXPECT_TRUE(SameFPoints(texts[0]->Point2(), {15, 20, 0}, 1e-9));
  EXPECT_DOUBLE_EQ(texts[0]->Height(), 2.5);
  EXPECT_DOUBLE_EQ(texts[0]->Rotation(), 0.0);
  // The measured points are kept on the non-plotting DEFPOINTS layer.
  std::vector<TsgDXFPoint*> points = ChildrenOf<TsgDXFPoint>(block);
  ASSERT_EQ(points.size(), 2u);
  ASSERT_NE(points[0]->Layer(), nullptr);
  EXPECT_EQ(points[0]->Layer()->Name(), "DEFPOINTS");
  EXPECT_FALSE(conv.LayerByName("DEFPOINTS")->PlotFlag());
  // The insert draws the block where it was built.
  EXPECT_TRUE(SameFPoints(dim->Point(), {0, 0, 0}, 0));
  EXPECT_GE(dim->GetBox().Top(), 21.25 - 1e-6);
  // Extension lines and the centred text both end at 21.25, so the upper bound would catch stray
  // geometry above them.
  EXPECT_LT(dim->GetBox().Top(), 22.5);

  // Preparing again rebuilds the same block instead of adding one.
  const int blocks = conv.SectionByKind(skBlocks)->Count();
  const int children = block->Count();
  conv.LoadEntity(dim);
  EXPECT_EQ(dim->Block(), block);
  EXPECT_EQ(block->Count(), children);
  EXPECT_EQ(conv.SectionByKind(skBlocks)->Count(), blocks);
}

TEST_F(DimensionTest, AlignedTextAboveTheLineWithScaledValue) {
  // The factor scales the text and leaves the geometry alone: 12.5 measured reads as 25.
  style->SetDimLFac(2);
  style->SetDimTad(1);
  // Both flags keep text horizontal, inside and outside the extension lines. They have to be off
  // for the text to turn with the line.
  style->SetDimTih(false);
  style->SetDimToh(false);
  // 12.5 along a 45-degree line; the dimension line is offset by 5.
  const double s = 12.5 / std::sqrt(2.0), o = 5 / std::sqrt(2.0);
  TsgDXFDimension* dim = AddDimension(1, {s - o, s + o, 0}, {0, 1, 0}, {0, 0, 0}, {s, s, 0});
  conv.LoadEntity(dim);
  std::vector<TsgDXFText*> texts = ChildrenOf<TsgDXFText>(dim->Block());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Text(), "25,00");
  EXPECT_NEAR(texts[0]->Rotation(), 45, 1e-9);
  // Above the line: moved off it by the gap and half the text height.
  const TFPoint mid{s / 2 - o, s / 2 + o, 0};
  // The text sits above the middle of the line and not at the stored middle point (0, 1), because
  // the flag for user-placed text is not set.
  EXPECT_NEAR(Distance2D(texts[0]->Point2(), mid), 0.625 + 1.25, 1e-9);
  // Text above does not break the dimension line.
  EXPECT_TRUE(HasLine(dim->Block(), {-o, o, 0}, {s - o, s + o, 0}));
}

TEST_F(DimensionTest, UserPlacedTextAndSuppressedParts) {
  TsgDXFDimension* dim = AddDimension(kDimUserText, {10, 10, 0}, {4, 14, 0}, {0, 0, 0}, {10, 0, 0});
  // The angle brackets stand for the measured value, so the rest of the text is kept around it.
  dim->SetTextOverride("<> mm");
  dim->SetTextRotation(30);
  TsgDXFDimensionProperties& p = dim->Properties();
  p.SetDimSE1(true);
  p.SetDimSD2(true);
  // Text placement, the override and the suppressed parts are all in place before this call, as
  // the block is built from them here.
  conv.LoadEntity(dim);
  TsgDXFBlock* block = dim->Block();
  std::vector<TsgDXFText*> texts = ChildrenOf<TsgDXFText>(block);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Text(), "10,00 mm");
  EXPECT_TRUE(SameFPoints(texts[0]->Point2(), {4, 14, 0}, 0));
  EXPECT_DOUBLE_EQ(texts[0]->Rotation(), 30);
  EXPECT_FALSE(HasLine(block, {0, 0.625, 0}, {0, 11.25, 0}));
  // Its neighbour is suppressed, and this one shows that the flag hits one side alone.
  EXPECT_TRUE(HasLine(block, {10, 0.625, 0}, {10, 11.25, 0}));
  // The second half of the line and its arrow are gone; the first stays.
  EXPECT_TRUE(HasLine(block, {0, 10, 0}, {5, 10, 0}));
  EXPECT_FALSE(HasLine(block, {5, 10, 0}, {10, 10, 0}));
  std::vector<TsgDXFInsert*> arrows = ChildrenOf<TsgDXFInsert>(block);
  // A suppressed arrow stays in the block as an invisible insert, so counts and positions do not
  // change and index 1 is still the second arrow.
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_TRUE(arrows[0]->Visible());
  EXPECT_FALSE(arrows[1]->Visible());
}

TEST_F(DimensionTest, NothingIsBuiltWithoutMiddlePointOrForOddFlags) {
  // A middle point equal to the definition point counts as not given.
  TsgDXFDimension* same = AddDimension(0, {5, 5, 0}, {5, 5, 0}, {0, 0, 0}, {10, 0, 0});
  TsgDXFDimension* odd = AddDimension(0x100, {5, 5, 0}, {1, 5, 0}, {0, 0, 0}, {10, 0, 0});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TsgDXFDimension* broken = AddDimension(0, {nan, 5, 0}, {1, 5, 0}, {0, 0, 0}, {10, 0, 0});
  const int blocks = conv.SectionByKind(skBlocks)->Count();
  for (TsgDXFDimension* d : {same, odd, broken}) {
    conv.LoadEntity(d);
    EXPECT_EQ(d->Block(), nullptr);
    // Without a block there is nothing to measure, so the box stays bad instead of shrinking to a
    // point at the origin.
    EXPECT_TRUE(IsBadBox(d->GetBox()));
  }
  EXPECT_EQ(conv.SectionByKind(skBlocks)->Count(), blocks);
}

TEST_F(DimensionTest, HostileValuesGiveFiniteGeometry) {
  // A zero-length dimension, an enormous and a NaN arrow size.
  TsgDXFDimension* zero = AddDimension(0, {0, 5, 0}, {0, 6, 0}, {0, 0, 0}, {0, 0, 0});
  TsgDXFDimension* huge = AddDimension(1, {10, 5, 0}, {5, 5, 0}, {0, 0, 0}, {10, 0, 0});
  huge->Properties().SetDimAsz(1e300);
  TsgDXFDimension* nanSize = AddDimension(1, {10, 5, 0}, {5, 5, 0}, {0, 0, 0}, {10, 0, 0});
  nanSize->Properties().SetDimAsz(std::numeric_limits<double>::quiet_NaN());
  // A negative number of decimals counts as none, which is why the text below is 10 without a
  // comma.
  nanSize->Properties().SetDimDec(-5);
  nanSize->Properties().SetDimScale(std::numeric_limits<double>::infinity());
  for (TsgDXFDimension* d : {zero, huge, nanSize}) {
    conv.LoadEntity(d);
    ASSERT_NE(d->Block(), nullptr);
    for (int i = 0; i < d->Block()->Count(); ++i) {
      const TFRect b = d->Block()->Item(i)->GetBox();
      // Items without extent have no box to test. The check below is for those that do have one.
      if (IsBadBox(b)) continue;
      EXPECT_TRUE(std::isfinite(b.Left()) && std::isfinite(b.Top())) << i;
    }
  }
  EXPECT_EQ(ChildrenOf<TsgDXFText>(zero->Block()).at(0)->Text(), "0,00");
  EXPECT_EQ(ChildrenOf<TsgDXFText>(nanSize->Block()).at(0)->Text(), "10");
  for (TsgDXFInsert* a : ChildrenOf<TsgDXFInsert>(nanSize->Block()))
    EXPECT_TRUE(std::isfinite(a->Scale().x));
}

TEST_F(DimensionTest, FileBlocksAreKeptAndGeneratedNamesIgnored) {
  TsgDXFBlock* own = AddNamedBlock(&conv, "*D7");
  auto line = std::make_unique<TsgDXFLine>();
  line->SetPoint1({1, 1, 0});
  TsgEntityPtr p = std::move(line);
  own->Add(p);
  TsgDXFDimension* dim = AddDimension(1, {10, 5, 0}, {5, 5, 0}, {0, 0, 0}, {10, 0, 0});
  dim->SetDimBlock(own);
  conv.LoadEntity(dim);
  EXPECT_EQ(dim->Block(), own);
  // The block still holds just the one line put in by hand, so loading has not drawn generated
  // geometry into it.
  EXPECT_EQ(own->Count(), 1);

  // Names with this prefix are the ones the dimension makes itself. Such a block counts as output
  // to be built anew, so it is not accepted as the dimension's own.
  TsgDXFBlock* generated = AddNamedBlock(&conv, "*sgDim99");
  TsgDXFDimension* other = AddDimension(1, {10, 5, 0}, {5, 5, 0}, {0, 0, 0}, {10, 0, 0});
  other->SetDimBlock(generated);
  EXPECT_EQ(other->Block(), nullptr);
}

TEST_F(DimensionTest, OtherTypesMeasureTheirGeometry) {
  auto make = [&](std::uint32_t flags) {
    // Definition and middle point start out equal, and a dimension in that state builds nothing.
    // Each case below therefore has to move at least one of them.
    return AddDimension(flags, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  };
  // Radius 10 about (0,0), text outside at (15,15).
  TsgDXFDimension* radius = make(dtRadius);
  radius->SetMiddlePoint({15, 15, 0});
  radius->SetRadDefPoint({10 / std::sqrt(2.0), 10 / std::sqrt(2.0), 0});
  // Diameter across (-10,0)..(10,0).
  TsgDXFDimension* diameter = make(dtDiameter);
  diameter->SetDefPoint({-10, 0, 0});
  diameter->SetRadDefPoint({10, 0, 0});
  diameter->SetMiddlePoint({0, 3, 0});
  // Right angle at the origin through three points.
  TsgDXFDimension* angle = make(dtAngular3Point);
  angle->SetRadDefPoint({0, 0, 0});
  angle->SetLinDefPoint1({20, 0, 0});
  angle->SetLinDefPoint2({0, 20, 0});
  // The definition point fixes where the arc is drawn: it passes through (7, 7), about 9.9 from
  // the vertex, although the measured points are 20 away.
  angle->SetDefPoint({7, 7, 0});
  for (TsgDXFDimension* d : {radius, diameter, angle}) conv.LoadEntity(d);

  ASSERT_NE(radius->Block(), nullptr);
  EXPECT_EQ(ChildrenOf<TsgDXFText>(radius->Block()).at(0)->Text(), "R10,00");
  // The tolerance of 5 applies to both ends. This only asks for a line from near the circle
  // towards the text, not for its exact length.
  EXPECT_TRUE(HasLine(radius->Block(), radius->RadDefPoint(), {15 - 3.0, 15 - 3.0, 0}, 5));
  ASSERT_NE(diameter->Block(), nullptr);
  // The diameter sign is written as the escape \U+2205, and the value 20,00 follows it directly.
  EXPECT_EQ(ChildrenOf<TsgDXFText>(diameter->Block()).at(0)->Text(), "\\U+220520,00");
  EXPECT_TRUE(HasLine(diameter->Block(), {-10, 0, 0}, {10, 0, 0}));
  EXPECT_EQ(ChildrenOf<TsgDXFInsert>(diameter->Block()).size(), 2u);
  ASSERT_NE(angle->Block(), nullptr);
  // The degree sign is the single byte B0 and not a UTF-8 sequence, so the comparison is of raw
  // bytes.
  EXPECT_EQ(ChildrenOf<TsgDXFText>(angle->Block()).at(0)->Text(), "90,00\xB0");
  std::vector<TsgDXFArc*> arcs = ChildrenOf<TsgDXFArc>(angle->Block());
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_NEAR(arcs[0]->Radius(), std::hypot(7, 7), 1e-9);
  EXPECT_NEAR(arcs[0]->StartAngle(), 0, 1e-9);
  EXPECT_NEAR(arcs[0]->EndAngle(), 90, 1e-9);
}

// --- leaders -------------------------------------------------------------

class LeaderTest : public DimensionTest {
 protected:
  // Works like AddDimension: the block takes ownership, the pointer returned is borrowed, and the
  // path is not computed until LoadEntity.
  TsgDXFLeader* AddLeader(std::initializer_list<TFPoint> vertices) {
    auto leader = std::make_unique<TsgDXFLeader>();
    for (const TFPoint& v : vertices) leader->ControlPoints().Add(v);
    TsgDXFLeader* raw = leader.get();
    TsgEntityPtr p = std::move(leader);
    conv.ModelSpaceBlock()->Add(p);
    return raw;
  }
};

TEST_F(LeaderTest, StraightLeaderWithArrowAtTheTip) {
  // The first vertex is doubled on purpose. Both stay in the path, but the arrow direction has to
  // skip the zero-length segment and use the next distinct vertex.
  TsgDXFLeader* leader = AddLeader({{0, 0, 0}, {0, 0, 0}, {10, 10, 0}, {20, 10, 0}});
  conv.LoadEntity(leader);
  // No style was set on the leader, so it takes the STANDARD one.
  EXPECT_EQ(leader->DimStyle(), style);
  EXPECT_EQ(leader->Points().Count(), 4);
  EXPECT_NEAR(leader->ArrowAngle(), -135, 1e-9);  // from (10,10) towards the tip
  TsgDXFInsert& arrow = leader->ArrowInsert();
  EXPECT_TRUE(arrow.Visible());
  EXPECT_EQ(arrow.Block(), FindBlock(conv, "_CLOSEDFILLED"));
  EXPECT_DOUBLE_EQ(arrow.Scale().x, 2.5);
  EXPECT_TRUE(SameFPoints(arrow.Point(), {0, 0, 0}, 0));

  // A first segment shorter than twice the arrow hides the arrowhead.
  TsgDXFLeader* shortOne = AddLeader({{0, 0, 0}, {4.9, 0, 0}, {20, 0, 0}});
  conv.LoadEntity(shortOne);
  EXPECT_FALSE(shortOne->ArrowInsert().Visible());
  // Fewer than two vertices: only the path.
  TsgDXFLeader* single = AddLeader({{1, 1, 0}});
  conv.LoadEntity(single);
  EXPECT_FALSE(single->ArrowInsert().Visible());
}

TEST_F(LeaderTest, SplinePathHasChordKnotsAndPassesTheVertices) {
  TsgDXFLeader* leader = AddLeader({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}});
  leader->SetLeaderPathType(1);
  conv.LoadEntity(leader);
  const float d = static_cast<float>(std::hypot(10, 10));
  // Inner knots are the distances along the vertices: d = 14.14 at the middle one and 2d at the
  // end. The end value is repeated to clamp the curve there.
  const std::vector<float> expected = {0, 0, d, 2 * d, 2 * d, 2 * d, 2 * d};
  ASSERT_EQ(leader->Knots().Count(), 7);
  // Knots are stored as floats, so they are compared more loosely than the coordinates.
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(leader->Knots()[i], expected[i], 1e-4) << i;
  // A curve, not the straight chord: it reaches the middle vertex.
  double nearest = 1e9;
  for (const TFPoint& p : leader->Points()) nearest = std::min(nearest, Distance2D(p, {10, 10, 0}));
  EXPECT_LT(nearest, 0.5);
  EXPECT_GT(leader->Points().Count(), 3);
  EXPECT_TRUE(SameFPoints(leader->Points()[0], {0, 0, 0}, 1e-9));
}

TEST_F(LeaderTest, HookLineAndOverriddenSize) {
  TsgDXFLeader* leader = AddLeader({{0, 0, 0}, {10, 10, 0}});
  // The style comes before the overrides, since switching a dimension to another style drops the
  // ones already set.
  leader->SetDimStyle(style);
  leader->Properties().SetDimAsz(1.0);
  leader->Properties().SetDimScale(2.0);
  EXPECT_DOUBLE_EQ(leader->ArrowSize() * leader->DimScale(), 2.0);
  // Text to the right with width 6 and gap 1: the path gets a level hook.
  leader->AddHookLine(true, 0, 6, 1, 1, {1, 0, 0});
  ASSERT_EQ(leader->ControlPoints().Count(), 3);
  // The hook starts at the last vertex and runs along the given direction for gap plus width: 10 +
  // 1 + 6 = 17 at unchanged height.
  EXPECT_TRUE(SameFPoints(leader->ControlPoints()[2], {17, 10, 0}, 1e-12));
  // A hook flag of 0 from a DXF file adds nothing.
  leader->AddHookLine(true, 1, 6, 1, 0, {1, 0, 0});
  EXPECT_EQ(leader->ControlPoints().Count(), 3);
  conv.LoadEntity(leader);
  // The arrowhead is scaled by size times dimension scale, 1 * 2, and not by the size alone.
  EXPECT_DOUBLE_EQ(leader->ArrowInsert().Scale().x, 2.0);
}

TEST_F(LeaderTest, DrawingVisitsThePathThenTheArrowhead) {
  TsgDXFLeader* leader = AddLeader({{0, 0, 0}, {10, 0, 0}});
  conv.LoadEntity(leader);
  std::vector<TsgCADEntityKind> seen;
  TsgCADIterate params;
  params.OnEnter = [&](TsgDXFEntity& e) {
    seen.push_back(e.Kind());
    // The return value decides whether to go down into the entity. Returning true for inserts
    // opens the arrowhead's block. The leader itself gets false and its arrowhead is visited all
    // the same.
    return e.Kind() == ceInsert;
  };
  leader->Iterate(&conv, params);
  // More entries may follow, such as the arrow's tail line, so only a minimum is asked for before
  // indexing.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], ceLeader);
  EXPECT_EQ(seen[1], ceInsert);
  EXPECT_EQ(seen[2], ceSolid);  // the arrowhead block's triangle

  seen.clear();
  leader->SetVisible(false);
  leader->Iterate(&conv, params);
  // The hidden leader is still reported once, but its arrowhead is not visited.
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace plotwright
