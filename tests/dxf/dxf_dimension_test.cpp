// DIMENSION, LEADER, TOLERANCE and the arrow blocks of DIMSTYLE records.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <typeinfo>

#include "dxf/dxf_loader.h"
#include "dxf_test_util.h"
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/dimensions.h"
#include "model/layouts.h"
#include "model/leaders.h"
#include "model/texts.h"
#include "model/tolerance.h"

namespace plotwright {
namespace {

using namespace dxftest;

// Returns the n-th entity, counted from 0, whose dynamic type is exactly T, or null when the block
// is null or has too few. The typeid test keeps classes derived from T out of the count, which the
// cast alone would let in.
template <typename T>
T* First(TsgDXFBlock* block, int n = 0) {
  if (!block) return nullptr;
  for (int i = 0; i < block->Count(); ++i) {
    // n drops only after the type has matched, because && stops early. With n = 1 the first match
    // lowers it to 0 and the second match is returned.
    auto* e = dynamic_cast<T*>(block->Item(i));
    if (e && typeid(*e) == typeid(T) && n-- == 0) return e;
  }
  return nullptr;
}

TsgDXFBlock* ModelSpace(TsgDXFConverter& conv) {
  return conv.LayoutAt(0) ? conv.LayoutAt(0)->PaperSpaceBlock() : nullptr;
}

// Builds one DIMENSION record that measures from (0,0) to (30,10), with its definition point at
// (30,20) and its text at (15,20). An empty block name leaves group 2 out altogether. The extra
// groups go last, which extended data needs, since it has to follow the ordinary groups of its
// record.
Groups Dimension(const std::string& block, int flags, Groups extra = {}) {
  Groups g{{0, "DIMENSION"}, {8, "0"}};
  if (!block.empty()) g.push_back({2, block});
  Groups pts{{10, "30"}, {20, "20"}, {11, "15"},
             {21, "20"}, {13, "0"},  {23, "0"},
             {14, "30"}, {24, "10"}, {70, std::to_string(flags)}};
  g.insert(g.end(), pts.begin(), pts.end());
  g.insert(g.end(), extra.begin(), extra.end());
  return g;
}

TEST(DxfDimension, FileBlockIsUsedAndMissingOneIsBuilt) {
  TsgDXFConverter conv;
  // Flag 32 leaves the low type bits at 0, which is why the first dimension is expected to read as
  // dtLinear.
  Groups entities = Dimension("*D1", 32, {{50, "30"}, {53, "15"}, {1, "<> typ"}});
  Groups second = Dimension("", 1);
  entities.insert(entities.end(), second.begin(), second.end());
  LoadDxfFromMemory(
      conv,
      Bytes(File(
          {Section("BLOCKS",
                   {{0, "BLOCK"}, {2, "*D1"}, {70, "1"}, {0, "LINE"}, {11, "5"}, {0, "ENDBLK"}}),
           Section("ENTITIES", entities)})));
  TsgDXFDimension* own = First<TsgDXFDimension>(ModelSpace(conv), 0);
  TsgDXFDimension* built = First<TsgDXFDimension>(ModelSpace(conv), 1);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(built, nullptr);
  ASSERT_NE(own->Block(), nullptr);
  EXPECT_EQ(own->Block()->Name(), "*D1");
  // The single LINE from the file shows that the block was taken as it stands and no generated
  // geometry was added.
  EXPECT_EQ(own->Block()->Count(), 1);
  // Group 50 is not the insert's rotation; 53 is the text rotation.
  EXPECT_EQ(own->Rotation(), 0.0f);
  EXPECT_DOUBLE_EQ(own->TextRotation(), 15.0);
  EXPECT_EQ(own->TextOverride(), "<> typ");
  EXPECT_EQ(own->DimType(), dtLinear);
  EXPECT_TRUE(SameFPoints(own->LinDefPoint2(), {30, 10, 0}, 0));
  // Neither dimension names a style in group 3, so the lookup ends at STANDARD.
  EXPECT_EQ(own->DimStyle(), conv.DimStyleByName("STANDARD"));

  ASSERT_NE(built->Block(), nullptr);
  // Without group 2 the loader has to make a block of its own and gives it a generated name. Only
  // the prefix is checked, so the rest of the name may change.
  EXPECT_TRUE(built->Block()->Name().starts_with("*sgDim"));
  TsgDXFText* text = First<TsgDXFText>(built->Block());
  ASSERT_NE(text, nullptr);
  // The measured points are 30 apart in x and 10 in y, so the length is the root of 1000, about
  // 31.6228 at four decimals.
  EXPECT_EQ(text->Text(), FormatDimensionValue(std::hypot(30, 10), 4));
  EXPECT_FALSE(IsBadBox(built->GetBox()));
}

// The override list inside the braces comes in pairs: a 1070 group names the style variable by its
// DIMSTYLE group code, and the next group carries the value. Here 41 gets -5, 271 gets 1 and 76
// gets 1, while 140 is left to the ISO style.
TEST(DxfDimension, ExtendedDataOverridesTheStyle) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(File({Section("TABLES", {{0, "TABLE"},
                                                         {2, "DIMSTYLE"},
                                                         {0, "DIMSTYLE"},
                                                         {105, "40"},
                                                         {2, "ISO"},
                                                         {41, "3"},
                                                         {140, "2"},
                                                         {0, "ENDTAB"}}),
                                      Section("ENTITIES", Dimension("", 1,
                                                                    {{3, "ISO"},
                                                                     {1001, "ACAD"},
                                                                     {1000, "DSTYLE"},
                                                                     {1002, "{"},
                                                                     {1070, "41"},
                                                                     {1040, "-5"},
                                                                     {1070, "271"},
                                                                     {1070, "1"},
                                                                     {1070, "76"},
                                                                     {1070, "1"},
                                                                     {1002, "}"}}))})));
  TsgDXFDimension* dim = First<TsgDXFDimension>(ModelSpace(conv));
  ASSERT_NE(dim, nullptr);
  ASSERT_NE(dim->DimStyle(), nullptr);
  EXPECT_EQ(dim->DimStyle()->Name(), "ISO");
  // A dimension carries its own property set only when something was overridden, so this has to
  // hold before the values below mean anything.
  ASSERT_NE(dim->PropertiesIfAny(), nullptr);
  EXPECT_DOUBLE_EQ(dim->Vars()->DimAsz(), 5.0);  // absolute value
  EXPECT_DOUBLE_EQ(dim->Vars()->DimTxt(), 2.0);  // from the style
  EXPECT_EQ(dim->Vars()->DimDec(), 1);
  EXPECT_TRUE(dim->Vars()->DimSE2());
  TsgDXFText* text = First<TsgDXFText>(dim->Block());
  ASSERT_NE(text, nullptr);
  // The same 31.6228 as a built dimension measures, now cut to one decimal by the override of 271
  // and written with a decimal comma.
  EXPECT_EQ(text->Text(), "31,6");
  TsgDXFInsert* arrow = First<TsgDXFInsert>(dim->Block());
  ASSERT_NE(arrow, nullptr);
  // The overridden arrow size reaches the drawn geometry as the scale of the arrow insert: 5, not
  // the 3 of the style.
  EXPECT_DOUBLE_EQ(arrow->Scale().x, 5.0);
}

// Group 342 holds the handle of a block record, not a name. The BLOCK itself comes in a later
// section and carries no handle, so style, record and block meet only through A1 and then the name
// _ArchTick.
TEST(DxfDimension, DimStyleArrowBlocksByHandle) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(
      conv, Bytes(File({Section("TABLES", {{0, "TABLE"},
                                           {2, "BLOCK_RECORD"},
                                           {0, "BLOCK_RECORD"},
                                           {5, "A1"},
                                           {2, "_ArchTick"},
                                           {0, "ENDTAB"},
                                           {0, "TABLE"},
                                           {2, "DIMSTYLE"},
                                           {0, "DIMSTYLE"},
                                           {105, "40"},
                                           {2, "ARCH"},
                                           {342, "A1"},
                                           {0, "ENDTAB"}}),
                        Section("BLOCKS", {{0, "BLOCK"}, {2, "_ArchTick"}, {0, "ENDBLK"}})})));
  TsgDXFDimensionStyle* style = conv.DimStyleByName("ARCH");
  ASSERT_NE(style, nullptr);
  ASSERT_NE(style->ArrowBlock(1), nullptr);
  EXPECT_EQ(style->ArrowBlock(1)->Name(), "_ArchTick");
  // The kind follows from the name of the block; the file holds no number for it.
  EXPECT_EQ(style->ArrowKind(1), 4);
  // Slots the record did not name fall back to the closed filled arrow.
  EXPECT_EQ(style->ArrowKind(2), 0);
}

// Builds a LEADER with the vertices (0,0), (10,10) and (20,10). The last segment is level, which
// the hook case below depends on. The extra groups follow the vertices.
Groups Leader(Groups extra) {
  Groups g{{0, "LEADER"}, {8, "0"},   {10, "0"},  {20, "0"},
           {10, "10"},    {20, "10"}, {10, "20"}, {20, "10"}};
  g.insert(g.end(), extra.begin(), extra.end());
  return g;
}

TEST(DxfDimension, LeaderArrowBlockAndHook) {
  TsgDXFConverter conv;
  // A zero handle in the arrow override names no block, and the expected result is the default
  // closed filled arrow at the overridden size of 2.
  Groups entities = Leader({{1001, "ACAD"}, {1070, "341"}, {1005, "0"}, {1070, "41"}, {1040, "2"}});
  Groups plain = Leader({{72, "1"}});
  // Group 41 outside the extended data is the text width, 6. Inside it the same number would name
  // the arrow size, so the two must be read by different rules. Override 147 supplies the gap of
  // 1.
  Groups hooked = Leader({{73, "0"},
                          {74, "0"},
                          {41, "6"},
                          {1001, "ACAD"},
                          {1070, "77"},
                          {1070, "1"},
                          {1070, "147"},
                          {1040, "1"}});
  entities.insert(entities.end(), plain.begin(), plain.end());
  entities.insert(entities.end(), hooked.begin(), hooked.end());
  LoadDxfFromMemory(conv, Bytes(File({Section("ENTITIES", entities)})));
  TsgDXFLeader* withArrow = First<TsgDXFLeader>(ModelSpace(conv), 0);
  TsgDXFLeader* spline = First<TsgDXFLeader>(ModelSpace(conv), 1);
  TsgDXFLeader* hook = First<TsgDXFLeader>(ModelSpace(conv), 2);
  // This is the third match, so when it is found the two leaders before it exist as well and need
  // no check of their own.
  ASSERT_NE(hook, nullptr);
  ASSERT_NE(withArrow->ArrowInsert().Block(), nullptr);
  EXPECT_EQ(withArrow->ArrowInsert().Block()->Name(), "_CLOSEDFILLED");
  EXPECT_DOUBLE_EQ(withArrow->ArrowInsert().Scale().x, 2.0);
  EXPECT_EQ(withArrow->ControlPoints().Count(), 3);
  EXPECT_EQ(spline->LeaderPathType(), 1);
  // The first leader has the same three vertices and keeps them as three points; the spline path
  // also gets a knot vector, seven long here.
  EXPECT_EQ(spline->Knots().Count(), 7);
  // Text of width 6 with a gap of 1: the level last segment grows by 7 away
  // from the reversed (flag 0) direction.
  ASSERT_EQ(hook->ControlPoints().Count(), 3);
  // The end moves from x = 20 to 20 + 6 + 1 = 27. The count of three above shows that the last
  // vertex was shifted and no fourth one added.
  EXPECT_TRUE(SameFPoints(hook->ControlPoints()[2], {27, 10, 0}, 1e-12));
}

// The override pairs come here without the DSTYLE name and the braces used for the dimension
// above, and they are still expected to be applied.
TEST(DxfDimension, ToleranceFields) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(File({Section("ENTITIES", {{0, "TOLERANCE"},
                                                           {8, "0"},
                                                           {1, "{\\Fgdt;j}%%v0.1%%vA"},
                                                           {10, "5"},
                                                           {20, "6"},
                                                           {1001, "ACAD"},
                                                           {1070, "40"},
                                                           {1040, "-2"},
                                                           {1070, "176"},
                                                           {1070, "1"}})})));
  TsgDXFTolerance* t = First<TsgDXFTolerance>(ModelSpace(conv));
  ASSERT_NE(t, nullptr);
  // The markup codes stay in the stored text unchanged; loading does not expand them.
  EXPECT_EQ(t->TextValue(), "{\\Fgdt;j}%%v0.1%%vA");
  EXPECT_TRUE(SameFPoints(t->Point(), {5, 6, 0}, 0));
  // The record has no group 11, and the direction keeps the marker for an unset point instead of a
  // made-up x axis.
  EXPECT_TRUE(SameFPoints(t->XDirection(), UnsetPoint, 0));
  // The file says -2; as with the arrow size, the absolute value is kept.
  EXPECT_DOUBLE_EQ(t->DimScaleOverall(), 2.0);
  EXPECT_EQ(t->DimLineColor().Value, 1);
  EXPECT_EQ(t->DimStyle(), conv.DimStyleByName("STANDARD"));
}

TEST(DxfDimension, HostileRecordsLoadCleanly) {
  // Points, flags and overrides out of every range; a leader without
  // vertices; overrides without values.
  TsgDXFConverter conv;
  // The first dimension ends on override code 41 with no value after it. The second has flag 6 and
  // its points on one line. Of the leaders, one has no vertex and the other has a single vertex
  // plus an arrow handle that matches nothing in the file.
  Groups entities{{0, "DIMENSION"}, {10, "1e308"},  {20, "nan"},       {11, "-1e308"},
                  {70, "-1"},       {1001, "ACAD"}, {1070, "41"},      {0, "DIMENSION"},
                  {10, "5"},        {11, "5"},      {13, "5"},         {14, "5"},
                  {70, "6"},        {0, "LEADER"},  {0, "LEADER"},     {10, "1"},
                  {1001, "ACAD"},   {1070, "341"},  {1005, "FFFFFFFF"}};
  EXPECT_NO_THROW(LoadDxfFromMemory(conv, Bytes(File({Section("ENTITIES", entities)}))));
  // No coordinates are compared; it is enough that loading returns and a dimension is still in
  // model space.
  EXPECT_NE(First<TsgDXFDimension>(ModelSpace(conv)), nullptr);
}

TEST(DxfDimension, CorpusDimensionsHaveDrawableBlocks) {
  const std::filesystem::path dir = std::filesystem::path(PLOTWRIGHT_CORPUS_DIR) / "dxf";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus folder missing: " << dir;
  for (const char* name : {"dimensions.dxf", "dimension_in_block.dxf"}) {
    const std::filesystem::path path = dir / name;
    if (!std::filesystem::exists(path)) continue;
    TsgDXFConverter conv;
    LoadDxfFromFile(conv, path.string());
    int count = 0;
    TsgDXFEntity* blocks = conv.SectionByKind(skBlocks);
    // Goes through the blocks section rather than model space alone, because a dimension may sit
    // inside a block definition.
    for (int b = 0; b < blocks->Count(); ++b) {
      auto* block = dynamic_cast<TsgDXFBlock*>(blocks->Item(b));
      for (int i = 0; block && i < block->Count(); ++i) {
        // Unlike First, the plain cast also accepts classes derived from TsgDXFDimension.
        auto* dim = dynamic_cast<TsgDXFDimension*>(block->Item(i));
        if (!dim) continue;
        ++count;
        ASSERT_NE(dim->Block(), nullptr) << name;
        EXPECT_GT(dim->Block()->Count(), 0) << name;
        EXPECT_FALSE(IsBadBox(dim->GetBox())) << name;
      }
    }
    // A drawing without dimensions would pass the inner checks without running them, so at least
    // one must have been seen.
    EXPECT_GT(count, 0) << name;
  }
}

}  // namespace
}  // namespace plotwright
