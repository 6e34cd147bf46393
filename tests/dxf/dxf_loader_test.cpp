/*
 * Feeds small drawings, mostly built in memory from group code and value pairs, to the DXF loader
 * and checks the drawing database that results. Each test loads into a converter of its own and
 * then reads it through sections, layouts and name lookups, so loading has to come first. The
 * cases move from the defaults of a nearly empty file through tables, header, blocks, entities and
 * layouts to cut, deeply nested and self-referring input. Many expected values are not in the
 * input text: they are defaults, converted units or generated names that the loader must supply.
 */
#include "dxf/dxf_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "dxf/dxf_error.h"
#include "dxf/dxf_tokenizer.h"
#include "dxf_test_util.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "model/line_patterns.h"
#include "model/plot_settings.h"
#include "model/polylines.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/viewports.h"

namespace plotwright {
namespace {

using namespace dxftest;

// Passes the text on as bytes and hands back the load result, which the comment test needs; the
// other tests use only the filled converter.
TdxfLoadResult Load(TsgDXFConverter& conv, const std::string& text) {
  return LoadDxfFromMemory(conv, Bytes(text));
}

// Layout 0 is the model layout, so its block is model space even though the accessor is called
// PaperSpaceBlock. Null means that the drawing has no layout or the layout has no block.
TsgDXFBlock* ModelSpace(TsgDXFConverter& conv) {
  TsgDXFLayout* layout = conv.LayoutAt(0);
  return layout ? layout->PaperSpaceBlock() : nullptr;
}

// The n-th entity of class T in a block (draw order may move entities).
template <typename T>
T* EntityOf(TsgDXFBlock* block, int n) {
  if (block == nullptr) return nullptr;
  for (int i = 0; i < block->Count(); ++i) {
    auto* e = dynamic_cast<T*>(block->Item(i));
    // Only an exact match of the type lowers n, so entities of other classes and of classes
    // derived from T are passed over without being counted.
    if (e != nullptr && typeid(*e) == typeid(T) && n-- == 0) return e;
  }
  return nullptr;
}

TEST(DxfLoader, EntitiesOnlyFileGetsDefaultsAndLayouts) {
  TsgDXFConverter conv;
  // There is no HEADER, TABLES or BLOCKS section, so layouts, layers and line types found below
  // were made by the loader.
  Load(conv, File({Section("ENTITIES", {{0, "LINE"},
                                        {8, "WALLS"},
                                        {10, "1"},
                                        {20, "2"},
                                        {11, "3"},
                                        {21, "4"},
                                        {0, "CIRCLE"},
                                        {67, "1"},
                                        {10, "5"},
                                        {20, "5"}})}));
  // One layout for model space and one for the paper space that group 67 asks for.
  ASSERT_EQ(conv.LayoutCount(), 2);
  TsgDXFBlock* model = ModelSpace(conv);
  ASSERT_NE(model, nullptr);
  // Block names are compared with SameNames, because the spelling of the letters may differ
  // between files.
  EXPECT_TRUE(SameNames(model->Name(), "*MODEL_SPACE"));
  ASSERT_EQ(model->Count(), 1);
  auto* line = EntityOf<TsgDXFLine>(model, 0);
  ASSERT_NE(line, nullptr);
  EXPECT_DOUBLE_EQ(line->Point1().y, 4.0);
  // A layer the file never defines falls back to a layer the drawing has.
  ASSERT_NE(line->Layer(), nullptr);

  // Group 67 put the circle into the first paper space.
  TsgDXFLayout* paper = conv.LayoutAt(1);
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->Name(), "Layout1");
  ASSERT_NE(paper->PaperSpaceBlock(), nullptr);
  ASSERT_EQ(paper->PaperSpaceBlock()->Count(), 1);
  auto* circle = EntityOf<TsgDXFCircle>(paper->PaperSpaceBlock(), 0);
  ASSERT_NE(circle, nullptr);
  EXPECT_DOUBLE_EQ(circle->Radius(), 1.0);  // no group 40

  TsgDXFEntity* ltypes = conv.SectionByKind(skLTypes);
  ASSERT_NE(ltypes, nullptr);
  ASSERT_GE(ltypes->Count(), 3);
  // The three standard line types come first and in this order even though the file has no LTYPE
  // table.
  EXPECT_EQ(ltypes->Item(0)->Name(), "BYBLOCK");
  EXPECT_EQ(ltypes->Item(1)->Name(), "BYLAYER");
  EXPECT_EQ(ltypes->Item(2)->Name(), "CONTINUOUS");
  EXPECT_NE(conv.FindLayer("0"), nullptr);
}

// Names are matched without regard to case, so Walls and WALLS are one layer and the later record
// is dropped. The table input also holds a LINE, which has no place among layers.
TEST(DxfLoader, TablesFirstRecordOfANameWins) {
  TsgDXFConverter conv;
  Load(conv,
       File({Section("TABLES",
                     {{0, "TABLE"},    {2, "LAYER"},  {0, "LAYER"}, {2, "Walls"}, {62, "3"},
                      {0, "LAYER"},    {2, "WALLS"},  {62, "5"},    {0, "LAYER"}, {2, "Off"},
                      {62, "-7"},      {0, "LINE"},  // no line in a layer table
                      {8, "X"},        {0, "ENDTAB"}, {0, "TABLE"}, {2, "STYLE"}, {0, "STYLE"},
                      {2, "NOFONT"},   {0, "ENDTAB"}, {0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"},
                      {2, "DASHTEXT"}, {49, "0.5"},   {49, "-0.2"}, {74, "2"},    {50, "1.5707963"},
                      {9, "GAS"},      {0, "ENDTAB"}})}));
  TsgDXFEntity* layers = conv.SectionByKind(skLayers);
  ASSERT_NE(layers, nullptr);
  int walls = 0;
  for (int i = 0; i < layers->Count(); ++i) {
    // The stray LINE must not turn up as a member of the layer section.
    EXPECT_NE(dynamic_cast<TsgDXFLayer*>(layers->Item(i)), nullptr);
    if (SameNames(layers->Item(i)->Name(), "WALLS")) ++walls;
  }
  EXPECT_EQ(walls, 1);
  TsgDXFLayer* first = conv.FindLayer("walls");
  ASSERT_NE(first, nullptr);
  // Colour 3 comes from the first record; 5 would mean that the second had overwritten it.
  EXPECT_EQ(first->GetColor().Value, 3);
  TsgDXFLayer* off = conv.FindLayer("Off");
  ASSERT_NE(off, nullptr);
  // A negative colour number switches the layer off, here -7.
  EXPECT_FALSE(off->Visible());
  // The table lists no layer 0, so it was added, and it stands ahead of the layers that were read.
  EXPECT_EQ(layers->Item(0)->Name(), "0");  // layer 0 first

  auto* style = dynamic_cast<TsgDXFStyle*>(conv.SectionByKind(skStyles)->FindByName("NOFONT"));
  ASSERT_NE(style, nullptr);
  // The record gives no font file, so the style gets this default.
  EXPECT_EQ(style->PrimaryFont, "simplex.shx");

  TsgDXFLineType* lt = conv.LineTypeByName("DASHTEXT");
  ASSERT_NE(lt, nullptr);
  // Each group 49 starts an element. The groups 74, 50 and 9 follow the second 49, so the text
  // belongs to element 1 and adds no third one.
  ASSERT_EQ(lt->Lines().ElementCount(), 2);
  const TsgLTypeElement* text = lt->Lines().Element(1);
  // The file angle is in radians and the element keeps degrees: 1.5707963 becomes just under 90,
  // off by about 0.0000015, hence the tolerance.
  EXPECT_NEAR(text->Rotation, 90.0, 1e-5);
  EXPECT_EQ(text->Text, "GAS");
  EXPECT_EQ(text->Flags, 2);
}

TEST(DxfLoader, HeaderVariables) {
  struct Case {
    const char* version;
    FileVersion expected;
  } cases[] = {
      {"AC1015", acR2000}, {"AC1027", acR2013}, {"AC1009", acR12}, {"AC1032", acR2013},
      {"AC1010", acR09},   {"AC10", acR09},     {"AC2.10", acR09},
  };
  // The remaining variables are the same in each round, so they are checked against each version
  // with a new converter.
  for (const auto& c : cases) {
    TsgDXFConverter conv;
    Load(conv, File({Section("HEADER", {{9, "$ACADVER"},
                                        {1, c.version},
                                        {9, "$LTSCALE"},
                                        {40, "0"},
                                        {9, "$DIMBLK"},
                                        {1, "ClosedBlank"},
                                        {9, "$DIMBLK1"},
                                        {1, "MyArrow"},
                                        {9, "$DWGCODEPAGE"},
                                        {3, "ansi_1251"},
                                        {9, "$EXTMIN"},
                                        {10, "1"},
                                        {20, "2"},
                                        {30, "3"},
                                        {9, "$HANDSEED"},
                                        {5, "1F0"}})}));
    const TsgHeadVarStruct& h = conv.Header();
    EXPECT_EQ(h.ACADVer, c.expected) << c.version;
    // A line type scale of 0 would collapse dash patterns, so it is replaced by 1.
    EXPECT_EQ(h.LTScale, 1.0);
    // $DIMBLK fills slot 0 and $DIMBLK1 slot 1. ClosedBlank is a known arrow name and gives kind
    // 1; MyArrow is not, and gives 19.
    EXPECT_EQ(h.DimProps.ArrowKinds[0], 1);
    EXPECT_EQ(h.DimProps.ArrowKinds[1], 19);
    // The number is taken from the end of the name ansi_1251.
    EXPECT_EQ(h.CodePage, 1251);
    EXPECT_DOUBLE_EQ(h.EXTMIN.z, 3.0);
    // The seed raises the highest known handle to at least 0x1F0, which is 496, so handles given
    // out later do not collide with those below the seed.
    EXPECT_GE(conv.MaxHandle(), 0x1F0u);
  }
}

// Record 1A has no name and takes one from its handle, *U$1A. The BLOCK has no name either and
// finds the record through its owner handle in group 330. The two inserts then refer to the block
// by that generated name.
TEST(DxfLoader, BlocksAdoptTheirRecords) {
  TsgDXFConverter conv;
  Load(conv, File({Section("TABLES", {{0, "TABLE"},
                                      {2, "BLOCK_RECORD"},
                                      {0, "BLOCK_RECORD"},
                                      {5, "1A"},
                                      {0, "BLOCK_RECORD"},
                                      {5, "1B"},
                                      {2, "*D"},
                                      {0, "ENDTAB"}}),
                   Section("BLOCKS", {{0, "BLOCK"},
                                      {5, "20"},
                                      {330, "1A"},
                                      {10, "1"},
                                      {0, "CUSTOMTHING"},
                                      {8, "0"},
                                      {0, "LINE"},
                                      {11, "1"},
                                      {0, "ENDBLK"}}),
                   Section("ENTITIES", {{0, "INSERT"},
                                        {2, "*U$1A"},
                                        {70, "2"},
                                        {71, "1"},
                                        {0, "INSERT"},
                                        {2, "*U$1A"},
                                        {70, "1"},
                                        {71, "1"}})}));
  // Records and blocks are separate sections, so a mismatch between them would show as an extra
  // block in one of the two.
  TsgDXFEntity* blocks = conv.SectionByKind(skBlocks);
  ASSERT_NE(blocks, nullptr);
  TsgDXFEntity* records = conv.SectionByKind(skBlockRecords);
  ASSERT_NE(records, nullptr);
  auto* adopted = dynamic_cast<TsgDXFBlockRecord*>(records->FindByName("*U$1A"));
  ASSERT_NE(adopted, nullptr);
  // The unknown object was skipped, the line kept, and no second block made.
  EXPECT_EQ(adopted->Block()->Count(), 1);
  // The base point comes from group 10 of the BLOCK, so its data went into the block that the
  // record already had.
  EXPECT_DOUBLE_EQ(adopted->Block()->BasePoint().x, 1.0);
  int named = 0;
  for (int i = 0; i < blocks->Count(); ++i) {
    // The prefix comparison also catches a second block whose name was made unique by a suffix.
    if (blocks->Item(i)->Name().rfind("*U$1A", 0) == 0) ++named;
  }
  EXPECT_EQ(named, 1);
  // A two-character anonymous name gets the number of blocks appended.
  EXPECT_NE(records->FindByName("*D1"), nullptr);

  TsgDXFBlock* model = ModelSpace(conv);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->Count(), 2);
  // 70 = 2 and 71 = 1 describe two columns in one row, which needs the array class. With 1 by 1
  // the second insert stays a plain one.
  EXPECT_NE(dynamic_cast<TsgCADMInsert*>(model->Item(0)), nullptr);
  // The cast to TsgDXFInsert below does not by itself exclude the array class, so that is ruled
  // out here first.
  EXPECT_EQ(dynamic_cast<TsgCADMInsert*>(model->Item(1)), nullptr);
  auto* plain = dynamic_cast<TsgDXFInsert*>(model->Item(1));
  ASSERT_NE(plain, nullptr);
  // The generated name leads the insert to the very block that the record adopted, not to a copy.
  EXPECT_EQ(plain->Block(), adopted->Block());
}

// The records leave out many groups on purpose, so several expected values are defaults. The same
// code also differs by entity: 40 is the radius of the arc but the axis ratio of the ellipse.
TEST(DxfLoader, EntityRecords) {
  TsgDXFConverter conv;
  Load(conv,
       File({Section(
           "ENTITIES",
           {{0, "ARC"},      {40, "2"},         {50, "10"},        {0, "ELLIPSE"}, {11, "2"},
            {40, "0.5"},     {0, "LWPOLYLINE"}, {70, "1"},         {10, "0"},      {20, "0"},
            {10, "1"},       {20, "0"},         {42, "1"},         {10, "1"},      {20, "1"},
            {0, "POLYLINE"}, {66, "1"},         {10, "0"},         {20, "0"},      {30, "7"},
            {0, "VERTEX"},   {10, "1"},         {0, "VERTEX"},     {10, "2"},      {0, "SEQEND"},
            {0, "LINE"},     {62, "1"},         {420, "16711680"},  // 0xFF0000, red
            {370, "35"},     {60, "1"}})}));
  TsgDXFBlock* model = ModelSpace(conv);
  ASSERT_NE(model, nullptr);
  // The five are arc, ellipse, two polylines and line. The VERTEX records go into their polyline,
  // and SEQEND only closes it.
  ASSERT_EQ(model->Count(), 5);
  auto* arc = EntityOf<TsgDXFArc>(model, 0);
  ASSERT_NE(arc, nullptr);
  EXPECT_DOUBLE_EQ(arc->StartAngle(), 10.0);
  // There is no group 51, so the end angle is a full turn of 360 instead of 0.
  EXPECT_DOUBLE_EQ(arc->EndAngle(), 360.0);
  auto* ellipse = EntityOf<TsgDXFEllipse>(model, 0);
  ASSERT_NE(ellipse, nullptr);
  EXPECT_DOUBLE_EQ(ellipse->StartAngle(), 0.0);
  // Without start and end parameters the ellipse is a whole one. The tolerance allows for
  // rounding, which the exact start of 0 does not need.
  EXPECT_NEAR(ellipse->EndAngle(), 360.0, 1e-9);
  EXPECT_DOUBLE_EQ(ellipse->Ratio(), 0.5);
  auto* lw = EntityOf<TsgDXFLWPolyline>(model, 0);
  ASSERT_NE(lw, nullptr);
  ASSERT_EQ(lw->Count(), 3);
  // A bulge belongs to the vertex whose coordinates came just before it. The only group 42 follows
  // the second point, so just vertex 1 has a bulge.
  EXPECT_EQ(lw->Vertex(0)->Bulge(), 0.0);
  EXPECT_EQ(lw->Vertex(1)->Bulge(), 1.0);
  EXPECT_EQ(lw->Vertex(2)->Bulge(), 0.0);
  // Bit 1 of group 70 closes the polyline, so no fourth vertex is needed to return to the start.
  EXPECT_TRUE(lw->IsClosed());
  auto* pl = EntityOf<TsgDXFPolyline>(model, 0);
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(pl->Count(), 2);
  // Group 30 of the POLYLINE record itself gives the height; the vertices have none.
  EXPECT_DOUBLE_EQ(pl->Elevation(), 7.0);
  auto* line = EntityOf<TsgDXFLine>(model, 0);
  ASSERT_NE(line, nullptr);
  // Group 60 with 1 hides the entity, yet it is still loaded and counted.
  EXPECT_FALSE(line->Visible());
  // Group 370 is in hundredths of a millimetre, so 35 becomes 0.35.
  EXPECT_DOUBLE_EQ(line->LineWeight(), 0.35);
  // The true colour in group 420 wins over the colour number in 62, although both are present.
  EXPECT_EQ(line->GetColor().Kind, TsgColorKind::RGB);
  // The file packs red into the high byte, 0xFF0000. The model keeps it in the low byte, so the
  // same red is 0x0000FF.
  EXPECT_EQ(line->GetColor().Value, 0x0000FF);
}

// The input has a root dictionary, a group dictionary, a layout dictionary and one with handle 99
// that nothing refers to. Only what the model needs may remain, under names that the loader sets
// itself.
TEST(DxfLoader, ObjectsKeepOnlyTheNormalisedDictionaries) {
  TsgDXFConverter conv;
  Load(conv, File({Section("OBJECTS", {{0, "DICTIONARY"},
                                       {5, "C"},
                                       {3, "ACAD_GROUP"},
                                       {350, "D"},
                                       {3, "ACAD_LAYOUT"},
                                       {350, "1A"},
                                       {0, "DICTIONARY"},
                                       {5, "D"},
                                       {0, "DICTIONARY"},
                                       {5, "1A"},
                                       {3, "Model"},
                                       {350, "22"},
                                       {0, "LAYOUT"},
                                       {5, "22"},
                                       {100, "AcDbPlotSettings"},
                                       {1, "page setup"},
                                       {100, "AcDbLayout"},
                                       {1, "Model"},
                                       {0, "DICTIONARY"},
                                       {5, "99"}})}));
  TsgDXFEntity* objects = conv.SectionByKind(skObjects);
  ASSERT_NE(objects, nullptr);
  for (int i = 0; i < objects->Count(); ++i) {
    const std::string name = objects->Item(i)->Name();
    // The dictionary name ACAD_LAYOUT does not survive as such; a raw dictionary left in the
    // section would fail here.
    EXPECT_TRUE(name == "LAYOUTS" || name == "IMAGEDEFS") << name;
  }
  ASSERT_GE(conv.LayoutCount(), 1);
  // Group 1 appears twice in a LAYOUT. The marker in group 100 before it tells the page setup name
  // from the layout name, so the value after AcDbLayout counts.
  EXPECT_EQ(conv.LayoutAt(0)->Name(), "Model");
  // The layout keeps its handle from the file, so references to 22 still find it.
  EXPECT_EQ(conv.LayoutAt(0)->Handle(), 0x22u);
}

// Checks how a layout finds its block and how viewports are read in both of their forms, the one
// with plain groups and the one with extended data.
TEST(DxfLoader, PaperLayoutsWithViewportsAndPlotSettings) {
  TsgDXFConverter conv;
  Load(conv,
       File({Section("TABLES", {{0, "TABLE"},
                                {2, "BLOCK_RECORD"},
                                {0, "BLOCK_RECORD"},
                                {5, "1F"},
                                {2, "*Model_Space"},
                                {0, "BLOCK_RECORD"},
                                {5, "1E"},
                                {2, "*Paper_Space"},
                                {0, "ENDTAB"}}),
             Section("ENTITIES",
                     {{0, "VIEWPORT"}, {5, "40"},       {67, "1"},   {10, "5"},      {20, "4"},
                      {40, "10"},      {41, "8"},       {12, "100"}, {22, "50"},     {45, "20"},
                      {90, "32896"},  // fast zoom (bit 7) and more
                      {331, "2A"},     {0, "VIEWPORT"}, {67, "1"},   {1001, "ACAD"}, {1010, "1"},
                      {1020, "2"},     {1030, "3"},     {1010, "0"}, {1020, "0"},    {1030, "1"},
                      {1040, "15"},    {1040, "30"},    {1040, "7"}, {1040, "8"}}),
             Section("OBJECTS", {{0, "DICTIONARY"},  {5, "C"},
                                 {3, "ACAD_LAYOUT"}, {350, "1A"},
                                 {0, "DICTIONARY"},  {5, "1A"},
                                 {3, "Model"},       {350, "22"},
                                 {3, "Sheet"},       {350, "23"},
                                 {0, "LAYOUT"},      {5, "22"},
                                 {330, "1A"},        {100, "AcDbPlotSettings"},
                                 {1, "none"},        {100, "AcDbLayout"},
                                 {1, "Model"},       {330, "1F"},
                                 {0, "LAYOUT"},      {5, "23"},
                                 {330, "1A"},        {100, "AcDbPlotSettings"},
                                 {1, "Setup A"},     {4, "ISO_A4"},
                                 {44, "297"},        {45, "210"},
                                 {73, "1"},          {100, "AcDbLayout"},
                                 {1, "Sheet"},       {330, "1E"}})}));
  ASSERT_EQ(conv.LayoutCount(), 2);
  TsgDXFLayout* sheet = conv.LayoutAt(1);
  EXPECT_EQ(sheet->Name(), "Sheet");
  ASSERT_NE(sheet->PaperSpaceBlock(), nullptr);
  // The LAYOUT has two 330 groups. The first, 1A, is the owning dictionary; the one after
  // AcDbLayout, 1E, is the block record that ties the sheet to its paper space.
  EXPECT_TRUE(SameNames(sheet->PaperSpaceBlock()->Name(), "*Paper_Space"));
  const TsgPlotSettingsData& plot = sheet->PlotSettings().Data();
  // This name comes from the plot settings part of the record and must not be mixed up with the
  // layout name Sheet.
  EXPECT_EQ(plot.PageSetupName, "Setup A");
  EXPECT_EQ(plot.PaperSizeName, "ISO_A4");
  EXPECT_DOUBLE_EQ(plot.PaperSize[0], 297.0);
  EXPECT_EQ(plot.PlotRotation, 1);

  TsgDXFBlock* paper = sheet->PaperSpaceBlock();
  ASSERT_EQ(paper->Count(), 2);
  TsgDXFViewport* a = nullptr;
  TsgDXFViewport* b = nullptr;
  // The viewports are told apart by handle instead of position, because draw order may move them.
  // The one without a handle in the file falls to b.
  for (int i = 0; i < paper->Count(); ++i) {
    auto* vp = dynamic_cast<TsgDXFViewport*>(paper->Item(i));
    ASSERT_NE(vp, nullptr);
    (vp->Handle() == 0x40 ? a : b) = vp;
  }
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Group 40 is the width on paper, while 12 and 45 describe the view in model space: its centre
  // and its height.
  EXPECT_DOUBLE_EQ(a->PSpaceWidth, 10.0);
  EXPECT_DOUBLE_EQ(a->MSpaceCenter.x, 100.0);
  EXPECT_DOUBLE_EQ(a->MSpaceHeight, 20.0);
  EXPECT_TRUE(a->Visible());  // status bit 7 does not hide the viewport
  // 32896 is 0x8080, so bits 7 and 15 are set. The upper one must still be there after loading.
  EXPECT_EQ((a->Flags() & 0x8000u), 0x8000u);
  // Handle 2A matches no layer in this drawing, and the entry is kept in the list all the same.
  ASSERT_EQ(a->FrozenLayers().Count(), 1);
  // The older form: view target, then direction; twist, height, centre.
  EXPECT_DOUBLE_EQ(b->ViewTarget.z, 3.0);
  // The second 1010, 1020, 1030 triple is (0,0,1). Only the order separates it from the target,
  // since both use the same codes.
  EXPECT_DOUBLE_EQ(b->ViewDirection.z, 1.0);
  // The 1040 values are also read by position: 15 is the twist, 30 the height, and 7 and 8 the
  // centre.
  EXPECT_FLOAT_EQ(b->ViewTwistAngle, 15.0f);
  EXPECT_DOUBLE_EQ(b->MSpaceHeight, 30.0);
  EXPECT_DOUBLE_EQ(b->MSpaceCenter.y, 8.0);
  // The file gives this viewport no handle, so one was assigned.
  EXPECT_NE(b->Handle(), 0u);
}

TEST(DxfLoader, TruncatedAndHostileInput) {
  const std::string good = File({Section(
      "ENTITIES", {{0, "LINE"}, {10, "1"}, {0, "LINE"}, {10, "2"}, {0, "CIRCLE"}, {40, "3"}})});
  // Every cut of a small file loads (or fails cleanly) and keeps what came before.
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    TsgDXFConverter conv;
    EXPECT_NO_THROW(Load(conv, good.substr(0, cut))) << cut;
  }
  {
    TsgDXFConverter conv;
    // The text now stops right before the word CIRCLE, so the third record has a group code but no
    // value. The two lines before it were complete and must remain.
    Load(conv, good.substr(0, good.find("CIRCLE")));
    ASSERT_NE(ModelSpace(conv), nullptr);
    EXPECT_EQ(ModelSpace(conv)->Count(), 2);
  }
  {
    // A section that never ends, nested sequences far deeper than any drawing.
    std::string deep = "0\nSECTION\n2\nENTITIES\n";
    // Group 66 announces that a sequence follows, and here both POLYLINE and VERTEX claim one, so
    // every round could open further levels. A reader that recursed without limit would run out of
    // stack long before 20000 rounds.
    for (int i = 0; i < 20000; ++i) deep += "0\nPOLYLINE\n66\n1\n0\nVERTEX\n66\n1\n";
    TsgDXFConverter conv;
    EXPECT_NO_THROW(Load(conv, deep));
  }
  {
    // A block record table read inside a block would make the block contain
    // every block, itself included.
    TsgDXFConverter conv;
    EXPECT_NO_THROW(Load(conv, File({Section("BLOCKS", {{0, "BLOCK"},
                                                        {2, "B"},
                                                        {0, "TABLE"},
                                                        {2, "BLOCK_RECORD"},
                                                        {0, "ENDTAB"},
                                                        {0, "SECTION"},
                                                        {2, "X"},
                                                        {0, "TABLE"},
                                                        {2, "BLOCK_RECORD"},
                                                        {0, "ENDTAB"},
                                                        {0, "LINE"},
                                                        {0, "ENDBLK"}})})));
    auto* b = dynamic_cast<TsgDXFBlockRecord*>(conv.SectionByKind(skBlockRecords)->FindByName("B"));
    ASSERT_NE(b, nullptr);
    // B stays empty: neither the records of the nested table nor the LINE after the nested section
    // ended up in it.
    EXPECT_EQ(b->Block()->Count(), 0);
  }
  {
    // A block that inserts itself.
    TsgDXFConverter conv;
    // The insert inside SELF names the block that is still being read. Loading has to link the two
    // without trying to expand them, which would not end.
    EXPECT_NO_THROW(Load(
        conv, File({Section("BLOCKS",
                            {{0, "BLOCK"}, {2, "SELF"}, {0, "INSERT"}, {2, "SELF"}, {0, "ENDBLK"}}),
                    Section("ENTITIES", {{0, "INSERT"}, {2, "SELF"}})})));
    // The insert in ENTITIES is kept as one entity; the self-reference neither removes nor
    // multiplies it.
    EXPECT_EQ(ModelSpace(conv)->Count(), 1);
  }
}

// An unknown group code in binary data must stop the load with an error that tells where it
// happened and which code it was.
TEST(DxfLoader, BinaryErrorsNameTheLine) {
  std::string s(kBinaryDxfSentinel);
  // The length is given because the data contains zero bytes, at which a plain C string would end.
  // Group codes take two bytes, low byte first, so 0x58 0x02 is 0x0258, or 600. The 24 bytes
  // include the zero that closes the literal, which serves as an empty value.
  s += std::string("\0\0SECTION\0\x02\0ENTITIES\0\x58\x02", 24);  // code 600
  TsgDXFConverter conv;
  try {
    LoadDxfFromMemory(conv, Bytes(s));
    // Reached only when nothing was thrown, so a silent load counts as a failure.
    FAIL() << "no error";
  } catch (const EdxfError& e) {
    const std::string what = e.what();
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // message and leaves the line number open.
    EXPECT_EQ(what.rfind("DXF read error on line ", 0), 0u) << what;
    EXPECT_NE(what.find("Illegal group code 600"), std::string::npos) << what;
  }
  // The database is still usable.
  EXPECT_NE(conv.SectionByKind(skBlocks), nullptr);
}

TEST(DxfLoader, CommentsAreKept) {
  TsgDXFConverter conv;
  // One comment stands before the first section and one inside ENTITIES, so both places have to
  // feed the same list, in file order.
  auto result = Load(conv, "999\nfirst line\n" + File({Section("ENTITIES", {{999, "last"}})}));
  ASSERT_EQ(result.Comments.size(), 2u);
  // Comment text is handed back in upper case, although the file has lower case.
  EXPECT_EQ(result.FirstComment(), "FIRST LINE");
  EXPECT_EQ(result.LastComment(), "LAST");
}

}  // namespace
}  // namespace plotwright
