// DXF multilines and multiline styles: the records as read, the style found
// through the renamed dictionary, and the block built after the load.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <typeinfo>

#include "dxf/dxf_loader.h"
#include "dxf_test_util.h"
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/layouts.h"
#include "model/mlines.h"
#include "model/polylines.h"
#include "model/tables.h"

namespace plotwright {
namespace {

using namespace dxftest;

// Takes layout 0, which holds model space, and returns the multilines in block order, so found[0]
// is the one written first. The pointers are borrowed from the converter's block and are usable
// only while that converter lives.
std::vector<TsgCADMLine*> MLines(TsgDXFConverter& conv) {
  std::vector<TsgCADMLine*> out;
  TsgDXFBlock* model = conv.LayoutAt(0)->PaperSpaceBlock();
  for (int i = 0; i < model->Count(); ++i)
    if (auto* m = dynamic_cast<TsgCADMLine*>(model->Item(i))) out.push_back(m);
  return out;
}

// Counts items whose dynamic type is exactly T. A dynamic_cast would also count classes derived
// from T, which would blur counts such as the six polylines below.
template <typename T>
int CountOf(const TsgDXFBlock* block) {
  int n = 0;
  for (int i = 0; i < block->Count(); ++i) {
    // Null items are skipped first, because typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    const TsgDXFEntity* item = block->Item(i);
    if (item != nullptr && typeid(*item) == typeid(T)) ++n;
  }
  return n;
}

// One vertex: point, segment direction, miter and the element lists.
Groups Vertex(double x, double y, double dx, double dy, double mx, double my,
              const std::vector<std::vector<double>>& lists) {
  // std::to_string writes a double with six fixed decimals, so 0.5 becomes "0.500000" and 1e300 a
  // number of 301 digits before the point. The hostile test relies on this long form and on NAN
  // becoming a text.
  auto s = [](double v) { return std::to_string(v); };
  Groups g{{11, s(x)}, {21, s(y)},  {31, "0"},   {12, s(dx)}, {22, s(dy)},
           {32, "0"},  {13, s(mx)}, {23, s(my)}, {33, "0"}};
  // Each inner list is one style element: its count under 74, its values under 41, then an empty
  // fill list under 75. {0, 0, 4, 6} gives 74 = 4, four 41 groups and 75 = 0.
  for (const auto& list : lists) {
    g.push_back({74, std::to_string(list.size())});
    for (double p : list) g.push_back({41, s(p)});
    g.push_back({75, "0"});
  }
  return g;
}

// Joins the parts in argument order. The order matters because a vertex belongs to the MLINE
// record that precedes it in the file.
Groups Concat(std::initializer_list<Groups> parts) {
  Groups g;
  for (const Groups& p : parts) g.insert(g.end(), p.begin(), p.end());
  return g;
}

// Wraps the given entities in a drawing with one line type and two multiline styles. ENTITIES
// comes before OBJECTS, so a multiline is read before its style exists and the reference can only
// be resolved once the later section is in.
std::string Drawing(const Groups& entities) {
  const Groups tables{{0, "TABLE"}, {2, "LTYPE"},  {0, "LTYPE"}, {2, "DASHED"},
                      {49, "0.5"},  {49, "-0.25"}, {0, "ENDTAB"}};
  // Dictionary C leads to dictionary 17, whose entries lead to the style records 18 and 19. The
  // second style is "Filled" in the dictionary but "FILLED" in its own record, so the lookups in
  // the tests have to ignore case.
  const Groups objects{{0, "DICTIONARY"},
                       {5, "C"},
                       {3, "ACAD_MLINESTYLE"},
                       {350, "17"},
                       {0, "DICTIONARY"},
                       {5, "17"},
                       {330, "C"},
                       {3, "STANDARD"},
                       {350, "18"},
                       {3, "Filled"},
                       {350, "19"},
                       // The default style as drawing programs write it.
                       {0, "MLINESTYLE"},
                       {5, "18"},
                       {330, "17"},
                       {100, "AcDbMlineStyle"},
                       {2, "STANDARD"},
                       {70, "0"},
                       {3, ""},
                       {62, "256"},
                       {51, "90.0"},
                       {52, "90.0"},
                       {71, "2"},
                       {49, "0.5"},
                       {62, "256"},
                       {6, "BYLAYER"},
                       {49, "-0.5"},
                       {62, "256"},
                       {6, "BYLAYER"},
                       // Fill in colour 5, line caps at the start, round end; three elements:
                       // a dashed red one, a true-colour one and one by layer.
                       {0, "MLINESTYLE"},
                       {5, "19"},
                       {330, "17"},
                       {100, "AcDbMlineStyle"},
                       {2, "FILLED"},
                       {70, "1041"},
                       {3, "walls"},
                       {62, "5"},
                       {51, "60.0"},
                       {52, "90.0"},
                       {71, "3"},
                       {49, "1.0"},
                       {62, "1"},
                       {6, "DASHED"},
                       {49, "0.0"},
                       {420, "16744448"},
                       {49, "-1.0"}};
  return File(
      {Section("TABLES", tables), Section("ENTITIES", entities), Section("OBJECTS", objects)});
}

TEST(DxfMLine, StyleRecordKeepsElementsFillColourFlagsAndAngles) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(Drawing({})));
  TsgDXFEntity* styles = conv.SectionByKind(skMLineStyles);
  ASSERT_NE(styles, nullptr);
  auto* filled = dynamic_cast<TsgMLineStyle*>(styles->FindByName("filled"));
  ASSERT_NE(filled, nullptr);
  // 1041 is 1024 + 16 + 1: one bit each for the round end, the start line and the fill described
  // in Drawing.
  EXPECT_EQ(filled->Flags(), 1041u);
  EXPECT_EQ(filled->GetColor().Value, 5);
  EXPECT_DOUBLE_EQ(filled->StartAngle(), 60.0);
  EXPECT_DOUBLE_EQ(filled->EndAngle(), 90.0);
  ASSERT_EQ(filled->Count(), 3);
  const TsgMLineEntry* e0 = filled->Entry(0);
  EXPECT_DOUBLE_EQ(e0->Offset(), 1.0);
  EXPECT_EQ(e0->GetColor().Value, 1);
  ASSERT_NE(e0->LineType(), nullptr);
  // Comparing pointers proves that the element refers to the converter's own table entry and not
  // to a second line type of the same name.
  EXPECT_EQ(e0->LineType(), conv.LineTypeByName("DASHED"));
  const TsgMLineEntry* e1 = filled->Entry(1);
  EXPECT_TRUE(e1->GetColor().Kind == TsgColorKind::RGB);
  EXPECT_EQ(e1->GetColor().Value, 0x0080FF);  // 0xFF8000 with red in the low byte
  ASSERT_NE(e1->LineType(), nullptr);         // no group 6: by layer
  EXPECT_TRUE(e1->LineType()->IsByLayer());
  // The last element has neither a 62 nor a 420 group. It must fall back to by layer and not
  // inherit the true colour of the element before it.
  EXPECT_EQ(filled->Entry(2)->GetColor().Value, clByLayer);
  EXPECT_DOUBLE_EQ(filled->Entry(2)->Offset(), -1.0);

  auto* standard = dynamic_cast<TsgMLineStyle*>(styles->FindByName("STANDARD"));
  ASSERT_NE(standard, nullptr);
  ASSERT_EQ(standard->Count(), 2);
  EXPECT_EQ(standard->GetColor().Value, clByLayer);
}

// Three vertices lie on the x axis with the miter pointing up, so a parameter of 1 is a line at y
// = 1. The middle element has a gap on its second segment, which makes the expected coordinates
// easy to derive by hand.
TEST(DxfMLine, MultilineIsReadAndDrawnThroughItsStyle) {
  const Groups mline = Concat({{{0, "MLINE"},
                                {5, "40"},
                                {8, "WALLS"},
                                {100, "AcDbMline"},
                                {2, "Filled"},
                                {340, "19"},
                                {40, "2.0"},
                                {70, "1"},
                                {71, "1"},
                                {72, "2"},
                                {73, "3"},
                                {10, "0"},
                                {20, "0"},
                                {30, "0"}},
                               Vertex(0, 0, 1, 0, 0, 1, {{1, 0}, {0, 0}, {-1, 0}}),
                               Vertex(10, 0, 1, 0, 0, 1, {{1, 0}, {0, 0, 4, 6}, {-1, 0}}),
                               Vertex(20, 0, 1, 0, 0, 1, {{1, 0}, {0, 0}, {-1, 0}})});
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(Drawing(mline)));
  const auto mlines = MLines(conv);
  ASSERT_EQ(mlines.size(), 1u);
  TsgCADMLine& m = *mlines[0];
  // Group 5 is hexadecimal text, so "40" is handle 0x40 and not decimal 40.
  EXPECT_EQ(m.Handle(), 0x40u);
  ASSERT_NE(m.Style(), nullptr);
  EXPECT_TRUE(SameNames(m.Style()->Name(), "FILLED"));
  EXPECT_EQ(m.Justify(), 1);
  EXPECT_EQ(m.Flags(), 1u);
  EXPECT_DOUBLE_EQ(m.MLineScale(), 2.0);
  ASSERT_EQ(m.Count(), 3);
  const TsgMVertex& v1 = *m.Vertex(1);
  EXPECT_DOUBLE_EQ(v1.Point().x, 10);
  ASSERT_EQ(v1.ElementCount(), 3);
  EXPECT_EQ(v1.ParameterCount(1), 4);
  EXPECT_EQ(v1.Parameter(1, 3), 6.0f);
  EXPECT_EQ(m.Vertex(2)->Miter().y, 1);

  // Fill underneath (two band pieces and the round end), the elements with
  // the middle one broken past the second vertex, then the two caps.
  TsgDXFBlock* block = m.OwnBlock();
  // Runs after OwnBlock, and both calls must give the same block: the drawing is built once and
  // not duplicated.
  EXPECT_EQ(m.Block(), block);
  // Only a lower bound is checked, since the number of solids in the round end depends on how
  // finely the arc is divided.
  ASSERT_GT(CountOf<TsgDXFSolid>(block), 2);
  // Items are drawn in block order, so a solid in first place means the fill lies beneath the
  // lines.
  EXPECT_NE(dynamic_cast<TsgDXFSolid*>(block->Item(0)), nullptr);
  EXPECT_EQ(CountOf<TsgDXFPolyline>(block), 6);  // 3 elements, 1 break, start line, end arc
  std::vector<TsgDXFPolyline*> curves;
  // The expected order is top element, the two parts of the middle one, bottom element, start cap
  // and end arc, at indices 0 to 5. The checks below depend on it.
  for (int i = 0; i < block->Count(); ++i)
    if (auto* p = dynamic_cast<TsgDXFPolyline*>(block->Item(i))) curves.push_back(p);
  ASSERT_EQ(curves.size(), 6u);
  EXPECT_EQ(curves[0]->LineType(), conv.LineTypeByName("DASHED"));
  EXPECT_EQ(curves[0]->Layer(), m.Layer());
  ASSERT_EQ(curves[1]->Points().Count(), 3);  // the middle element up to the break
  // The break values are distances from the vertex they belong to: vertex x = 10 plus 4 gives 14,
  // and 10 plus 6 gives the restart at 16.
  EXPECT_DOUBLE_EQ(curves[1]->Points()[2].x, 14);
  ASSERT_EQ(curves[2]->Points().Count(), 2);  // and from 16 on
  EXPECT_DOUBLE_EQ(curves[2]->Points()[0].x, 16);
  EXPECT_EQ(curves[4]->Points().Count(), 3);  // the start cap across the elements
  // The caps belong to no single element, so they carry the by-block colour and not one taken from
  // the element list.
  EXPECT_EQ(curves[4]->GetColor().Value, clByBlock);
  const TFRect box = m.GetBox();
  EXPECT_NEAR(box.Left(), 0, 1e-9);
  // The end arc spans y = 1 to y = -1 around x = 20, so its radius of 1 reaches 21. The top stays
  // at 1 although the scale is 2, because the vertex parameters are used as they stand and are not
  // scaled again.
  EXPECT_NEAR(box.Right(), 21, 1e-9);  // the round end
  EXPECT_NEAR(box.Top(), 1, 1e-9);
}

// The first multiline has no group 2 and no group 340 and gets the default style. The second names
// a style that does not exist, and that must stay unresolved and not turn into the default.
TEST(DxfMLine, StyleByNameFallsBackToStandardAndAnUnknownStyleDrawsNothing) {
  const Groups mlines = Concat({{{0, "MLINE"}, {71, "1"}},
                                Vertex(0, 0, 1, 0, 0, 1, {{0.5, 0}, {-0.5, 0}}),
                                Vertex(5, 0, 1, 0, 0, 1, {{0.5, 0}, {-0.5, 0}}),
                                {{0, "MLINE"}, {2, "NOPE"}, {71, "1"}},
                                Vertex(0, 0, 1, 0, 0, 1, {{0.5, 0}, {-0.5, 0}}),
                                Vertex(5, 0, 1, 0, 0, 1, {{0.5, 0}, {-0.5, 0}})});
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(Drawing(mlines)));
  const auto found = MLines(conv);
  ASSERT_EQ(found.size(), 2u);
  ASSERT_NE(found[0]->Style(), nullptr);
  EXPECT_EQ(found[0]->Style()->Name(), "STANDARD");
  // STANDARD has two elements and flags 0, so two lines are all there is: no fill, no caps.
  EXPECT_EQ(found[0]->OwnBlock()->Count(), 2);
  EXPECT_EQ(found[1]->Style(), nullptr);
  // The block exists even without a style and is merely empty, so callers can walk it without a
  // special case.
  EXPECT_EQ(found[1]->OwnBlock()->Count(), 0);
}

TEST(DxfMLine, HostileGroupsAreReadWithoutHarm) {
  // Parameters before any vertex, a vertex without lists, absurd numbers,
  // far more lists than any style has, and a style with no elements.
  Groups mline{{0, "MLINE"}, {74, "2"}, {41, "1"}, {71, "3"}};
  const Groups v = Vertex(0, 0, 1, 0, 0, 1, {{1e300, 0}, {-1e300, 0}, {NAN, 0}});
  mline.insert(mline.end(), v.begin(), v.end());
  // Group 11 opens a new vertex, here one without a y value. The 5000 empty lists that follow all
  // belong to it, and the final 41 comes after the limit has long been reached.
  mline.push_back({11, "5"});
  for (int i = 0; i < 5000; ++i) mline.push_back({74, "1"});
  mline.push_back({41, "0.25"});
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(Drawing(mline)));
  const auto found = MLines(conv);
  ASSERT_EQ(found.size(), 1u);
  const TsgCADMLine& m = *found[0];
  // One vertex for each group 11. The 74 and 41 groups ahead of the first one have no vertex to go
  // to and must not create one.
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.Vertex(0)->ElementCount(), 3);
  // 1e300 is finite as a double but overflows a float to infinity, so the value has to be bounded
  // before any narrowing.
  EXPECT_TRUE(std::isfinite(m.Vertex(0)->Parameter(0, 0)));
  EXPECT_EQ(m.Vertex(1)->ElementCount(), kMaxMLineElements);
  // The drawing follows the two elements of STANDARD, not the three or kMaxMLineElements lists
  // held by the vertices.
  EXPECT_EQ(m.OwnBlock()->Count(), 2);

  // There is nothing to compare here: the load of a style with zero elements and no dictionary
  // must simply finish, as an exception would fail the test.
  TsgDXFConverter empty;
  LoadDxfFromMemory(empty,
                    Bytes(File({Section("OBJECTS", {{0, "MLINESTYLE"}, {2, "BARE"}, {71, "0"}})})));
}

TEST(DxfMLine, CorpusDrawingsWithMultilinesDrawThem) {
#ifndef PLOTWRIGHT_CORPUS_DIR
  GTEST_SKIP() << "PLOTWRIGHT_CORPUS_DIR is not defined";
#else
  const std::filesystem::path dir = std::filesystem::path(PLOTWRIGHT_CORPUS_DIR) / "dxf";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus folder missing: " << dir;
  for (const char* name :
       {"example_2000.dxf", "sample_AC1015_ascii.dxf", "sample_AC1032_binary.dxf"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = dir / name;
    // A corpus without this file is accepted; the other names are still checked.
    if (!std::filesystem::exists(path)) continue;
    TsgDXFConverter conv;
    LoadDxfFromFile(conv, path.string());
    int drawn = 0;
    for (int l = 0; l < conv.LayoutCount(); ++l) {
      TsgDXFBlock* block = conv.LayoutAt(l)->PaperSpaceBlock();
      for (int i = 0; block && i < block->Count(); ++i) {
        auto* m = dynamic_cast<TsgCADMLine*>(block->Item(i));
        if (!m) continue;
        ASSERT_NE(m->Style(), nullptr);
        // Breaks and caps add polylines, so the number of style elements is only the minimum.
        EXPECT_GE(CountOf<TsgDXFPolyline>(m->OwnBlock()), m->Style()->Count());
        EXPECT_FALSE(IsBadBox(m->GetBox()));
        ++drawn;
      }
    }
    // Without this count a file in which no multiline was recognised would pass, since the checks
    // above would not run at all.
    EXPECT_GT(drawn, 0);
  }
#endif
}

}  // namespace
}  // namespace plotwright
