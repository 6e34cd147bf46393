// DXF records of text, attributes, shapes, multi-line text and text styles.
#include <gtest/gtest.h>

#include <typeinfo>

#include "dxf/dxf_loader.h"
#include "dxf_test_util.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/layouts.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/texts.h"

namespace plotwright {
namespace {

using namespace dxftest;

// Returns null when there is no layout. EntityOf accepts that null, so a failed load shows up as a
// failed assertion in the test and not as a crash.
TsgDXFBlock* ModelSpace(TsgDXFConverter& conv) {
  TsgDXFLayout* layout = conv.LayoutAt(0);
  return layout ? layout->PaperSpaceBlock() : nullptr;
}

// Finds the nth entity, counting from 0, whose type is exactly T. The typeid test keeps derived
// classes out, so asking for a plain text does not return some more special kind of text.
template <typename T>
T* EntityOf(TsgDXFBlock* block, int n = 0) {
  if (block == nullptr) return nullptr;
  for (int i = 0; i < block->Count(); ++i) {
    auto* e = dynamic_cast<T*>(block->Item(i));
    // The order of the conditions matters: n is decreased only after the type has matched. With n
    // = 1 the first match sees 1, leaves 0 and is passed over, and the second match is returned.
    if (e != nullptr && typeid(*e) == typeid(T) && n-- == 0) return e;
  }
  return nullptr;
}

// The first TEXT sets nearly every group the record knows, and the second only a position and a
// string. Together they show what is read and what is filled in by default.
TEST(DxfText, TextGroups) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(
      conv, Bytes(File({Section("TABLES", {{0, "TABLE"},
                                           {2, "STYLE"},
                                           {0, "STYLE"},
                                           {2, "NOTES"},
                                           {70, "0"},
                                           {40, "0"},
                                           {41, "0.8"},
                                           {42, "2.5"},
                                           {50, "10"},
                                           {71, "0"},
                                           {0, "ENDTAB"}}),
                        Section("ENTITIES", {{0, "TEXT"},
                                             {7, " notes "},
                                             {10, "1"},
                                             {20, "2"},
                                             {40, "3.5"},
                                             {1, "a^ b%%d"},
                                             {50, "45"},
                                             {72, "2"},
                                             {73, "1"},
                                             {11, "9"},
                                             {21, "8"},
                                             {71, "2"},
                                             {0, "TEXT"},
                                             {10, "0"},
                                             {20, "0"},
                                             {1, "plain"}})})));
  TsgDXFText* t = EntityOf<TsgDXFText>(ModelSpace(conv));
  ASSERT_NE(t, nullptr);
  // Two escapes are resolved on reading: a caret followed by a blank stands for the caret itself,
  // and %%d becomes the degree sign as the single byte 0xB0.
  EXPECT_EQ(t->Text(), "a^b\xB0");
  ASSERT_NE(t->Style(), nullptr);
  // The entity asks for " notes " and the table holds "NOTES", so the lookup must trim blanks and
  // ignore case.
  EXPECT_EQ(t->Style()->Name(), "NOTES");
  // A STYLE without a font file uses simplex.shx.
  EXPECT_EQ(t->Style()->PrimaryFont, "simplex.shx");
  EXPECT_EQ(t->Point(), (TFPoint{1, 2, 0}));
  // The alignment point comes from groups 11 and 21 and is kept apart from the insertion point.
  // Neither may overwrite the other, even though the alignment is not the default one.
  EXPECT_EQ(t->Point2(), (TFPoint{9, 8, 0}));
  EXPECT_DOUBLE_EQ(t->Height(), 3.5);
  EXPECT_DOUBLE_EQ(t->Rotation(), 45);
  EXPECT_EQ(t->HAlign(), 2);
  EXPECT_EQ(t->VAlign(), 1);
  EXPECT_EQ(t->GenFlags(), 2u);
  // Oblique 0 and width factor 1 take the style's values.
  EXPECT_NEAR(t->WidthFactor(), 0.8, 1e-6);
  // The record has no group 51, so its oblique angle is 0 and the 10 degrees of the style apply.
  // The width factor of 0.8 arrives the same way.
  EXPECT_NEAR(t->ObliqueAngle(), 10, 1e-6);
  TsgDXFText* plain = EntityOf<TsgDXFText>(ModelSpace(conv), 1);
  ASSERT_NE(plain, nullptr);
  // Without a group 11 the second point must be reported as unset. A zero point alone could not be
  // told from a real one at the origin.
  EXPECT_FALSE(plain->IsSecondPointSet());
  ASSERT_NE(plain->Style(), nullptr);
  // This text names no style and the table defines only NOTES, so the loader has to supply
  // STANDARD itself.
  EXPECT_EQ(plain->Style()->Name(), "STANDARD");
}

// Group 1 stands between two group 3 chunks here, which is not the usual order. Group 1 is still
// the last part of the text, whatever its place in the record.
TEST(DxfText, MTextChunksInOrder) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(File({Section("ENTITIES", {{0, "MTEXT"},
                                                           {10, "5"},
                                                           {20, "6"},
                                                           {40, "2"},
                                                           {41, "30"},
                                                           {71, "9"},
                                                           {3, "first "},
                                                           {1, "last"},
                                                           {3, "second "},
                                                           {44, "1.5"},
                                                           {73, "2"},
                                                           {11, "0"},
                                                           {21, "1"}})})));
  auto* m = EntityOf<TsgDXFMText>(ModelSpace(conv));
  ASSERT_NE(m, nullptr);
  // The group 3 chunks are joined in file order and group 1 is appended: "first " + "second " +
  // "last". The trailing blanks of the chunks have to survive, or the words would run together.
  EXPECT_EQ(m->TextValue(), "first second last");
  EXPECT_EQ(m->AttachmentPoint(), 9);
  EXPECT_DOUBLE_EQ(m->Height(), 2);
  EXPECT_DOUBLE_EQ(m->RectWidth(), 30);
  EXPECT_DOUBLE_EQ(m->LineSpacingFactor(), 1.5);
  EXPECT_EQ(m->LineSpacingStyle(), 2);
  // Groups 11 and 21 are a direction for this entity and not a second point, so (0, 1) means text
  // running upwards.
  EXPECT_EQ(m->XDirection(), (TFPoint{0, 1, 0}));
  EXPECT_EQ(m->Point(), (TFPoint{5, 6, 0}));
}

// The embedded object after group 101 repeats points with the entity's own
// codes; it must not move the text to its (1,0,0) direction vector.
TEST(DxfText, MTextEmbeddedObjectKeepsThePoint) {
  TsgDXFConverter conv;
  // The values after group 101 differ from the entity's own for the codes 10, 20, 40 and 71. If
  // reading went on past that group, the point would become (1, 0), the height 5 and the
  // attachment 2.
  LoadDxfFromMemory(conv, Bytes(File({Section("ENTITIES", {{0, "MTEXT"},
                                                           {10, "9544"},
                                                           {20, "7248"},
                                                           {40, "100"},
                                                           {41, "920"},
                                                           {71, "1"},
                                                           {1, "Block with Wipeout"},
                                                           {101, "Embedded Object"},
                                                           {70, "1"},
                                                           {10, "1"},
                                                           {20, "0"},
                                                           {11, "9544"},
                                                           {21, "7248"},
                                                           {40, "5"},
                                                           {71, "2"}})})));
  auto* m = EntityOf<TsgDXFMText>(ModelSpace(conv));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Point(), (TFPoint{9544, 7248, 0}));
  EXPECT_DOUBLE_EQ(m->Height(), 100);
  EXPECT_DOUBLE_EQ(m->RectWidth(), 920);
  EXPECT_EQ(m->AttachmentPoint(), 1);
  EXPECT_EQ(m->TextValue(), "Block with Wipeout");
}

// A table refers to the block of its cell lines and texts; the cell data
// after "AcDbTable" reuses codes 2 and 10 and must not replace the block
// name or the insertion point.
TEST(DxfText, TableRefersToItsBlock) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(File({Section("BLOCKS", {{0, "BLOCK"},
                                                         {2, "*T1"},
                                                         {70, "1"},
                                                         {10, "0"},
                                                         {20, "0"},
                                                         {0, "MTEXT"},
                                                         {10, "1"},
                                                         {20, "1"},
                                                         {40, "2"},
                                                         {1, "Title"},
                                                         {0, "ENDBLK"}}),
                                      Section("ENTITIES", {{0, "ACAD_TABLE"},
                                                           {100, "AcDbBlockReference"},
                                                           {2, "*T1"},
                                                           {10, "50"},
                                                           {20, "60"},
                                                           {100, "AcDbTable"},
                                                           {92, "1"},
                                                           {2, "other"},
                                                           {10, "-7"},
                                                           {1, "Title"}})})));
  // EntityOf wants the exact class, so this also proves that ACAD_TABLE becomes a type of its own
  // and not a plain insert.
  auto* table = EntityOf<TsgDXFAcadTable>(ModelSpace(conv));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Kind(), ceAcadTable);
  // The cell data holds a 10 but no 20. Had it been taken, the point would be (-7, 60, 0), a
  // mixture of both sources.
  EXPECT_EQ(table->Point(), (TFPoint{50, 60, 0}));
  // No block is called "other", so a name replaced by the cell data would leave this pointer null.
  ASSERT_NE(table->Block(), nullptr);
  EXPECT_EQ(table->Block()->Name(), "*T1");
}

// Covers both ends of an attribute: the definition inside the block and the values that follow the
// insert. Group 66 announces those values, and SEQEND closes them.
TEST(DxfText, AttributesFollowTheirInsert) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(File({Section("BLOCKS", {{0, "BLOCK"},
                                                         {2, "B"},
                                                         {70, "2"},
                                                         {10, "0"},
                                                         {20, "0"},
                                                         {0, "ATTDEF"},
                                                         {10, "0"},
                                                         {20, "0"},
                                                         {40, "1"},
                                                         {1, "dflt"},
                                                         {2, " TAG1 "},
                                                         {3, "Prompt"},
                                                         {70, "8"},
                                                         {73, "12"},
                                                         {74, "3"},
                                                         {11, "0"},
                                                         {21, "0"},
                                                         {0, "ENDBLK"}}),
                                      Section("ENTITIES", {{0, "INSERT"},
                                                           {2, "B"},
                                                           {66, "1"},
                                                           {10, "1"},
                                                           {20, "1"},
                                                           {0, "ATTRIB"},
                                                           {10, "1"},
                                                           {20, "1"},
                                                           {40, "1"},
                                                           {1, "v^ 1"},
                                                           {2, "TAG1"},
                                                           {70, "1"},
                                                           {0, "ATTRIB"},
                                                           {1, "v2"},
                                                           {2, "TAG2"},
                                                           {0, "SEQEND"},
                                                           {0, "LINE"},
                                                           {10, "0"},
                                                           {20, "0"},
                                                           {11, "1"},
                                                           {21, "1"}})})));
  auto* ins = EntityOf<TsgDXFInsert>(ModelSpace(conv));
  ASSERT_NE(ins, nullptr);
  // The attributes are children of the insert and not of model space. The second one has no point
  // or height, and it must still be counted.
  ASSERT_EQ(ins->Count(), 2);
  auto* a = dynamic_cast<TsgDXFAttrib*>(ins->Item(0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Tag(), "TAG1");
  // Attribute values go through the same caret rule as texts, so "v^ 1" reads as "v^1".
  EXPECT_EQ(a->Value(), "v^1");
  EXPECT_EQ(a->Text(), "v^1");
  EXPECT_EQ(a->AttribFlags(), 1u);
  // The line after SEQEND is back in model space.
  EXPECT_NE(EntityOf<TsgDXFLine>(ModelSpace(conv)), nullptr);
  // The definition is reached through the block section, since it belongs to the block and does
  // not appear among the model space entities.
  auto* block = dynamic_cast<TsgDXFBlock*>(conv.SectionByKind(skBlocks)->FindByName("B"));
  ASSERT_NE(block, nullptr);
  auto* def = EntityOf<TsgDXFAttdef>(block);
  ASSERT_NE(def, nullptr);
  // The tag is written as " TAG1 " and must be trimmed, so that it equals the tag of the attribute
  // that fills it.
  EXPECT_EQ(def->Tag(), "TAG1");
  // A definition shows its tag as its text and keeps the default string as its value. An attribute
  // differs: its text and its value are the same.
  EXPECT_EQ(def->Text(), "TAG1");
  EXPECT_EQ(def->Value(), "dflt");
  EXPECT_EQ(def->VAlign(), 3);  // from 74, not 73
  EXPECT_EQ(def->AttribFlags(), 8u);
}

// The style takes its font files from groups 3 and 4, and the font name and font style from the
// extended data after group 1001. The shape tests the trimming and the defaults of its own record.
TEST(DxfText, ShapeAndStyleFonts) {
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(File({Section("TABLES", {{0, "TABLE"},
                                                         {2, "STYLE"},
                                                         {0, "STYLE"},
                                                         {2, "TT"},
                                                         {70, "0"},
                                                         {3, " arial.ttf "},
                                                         {4, " bigfont.shx"},
                                                         {1001, "ACAD"},
                                                         {1000, " Arial "},
                                                         {1071, "50331682"},
                                                         {0, "ENDTAB"}}),
                                      Section("ENTITIES", {{0, "SHAPE"},
                                                           {2, " BOX "},
                                                           {10, "3"},
                                                           {20, "4"},
                                                           {40, "2"},
                                                           {50, "30"},
                                                           {51, "-15"}})})));
  auto* style = conv.TextStyleByName("TT");
  // File names are stored without the surrounding blanks, as a name with a blank in front would
  // not match any font file.
  EXPECT_EQ(style->PrimaryFont, "arial.ttf");
  EXPECT_EQ(style->BigFont, "bigfont.shx");
  EXPECT_EQ(style->FontName, "Arial");
  // 50331682 is 0x3000022. The two bits of its top byte, 0x1000000 and 0x2000000, give bold and
  // italic, and the remaining 0x22 must add nothing to the style.
  EXPECT_EQ(style->FontStyle, kFontBold | kFontItalic);
  auto* shape = EntityOf<TsgDXFShape>(ModelSpace(conv));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->ShapeName(), "BOX");
  EXPECT_EQ(shape->Point(), (TFPoint{3, 4, 0}));
  EXPECT_DOUBLE_EQ(shape->Height(), 2);
  // The record has no group 41, so the width factor must be 1; a value of 0 would flatten the
  // shape.
  EXPECT_DOUBLE_EQ(shape->WidthFactor(), 1);
  // A negative oblique angle comes back raised by half a turn: -15 + 180 = 165. A slant repeats
  // every 180 degrees, so the lean is the same.
  EXPECT_DOUBLE_EQ(shape->ObliqueAngle(), 165);
}

TEST(DxfText, TruncatedTextRecordsLoadWithDefaults) {
  // Records cut short at every group still give a drawing or a clean error.
  const std::string full = File({Section(
      "ENTITIES", {{0, "MTEXT"}, {3, "{\\H2x;\\S1/"}, {1, "2"}, {0, "TEXT"}, {1, "%%u"}})});
  // Steps through the file three characters at a time, starting with an empty one, so cuts fall
  // inside codes, values and line ends alike. Only std::exception counts as a clean error;
  // anything else thrown fails the test.
  for (std::size_t cut = 0; cut < full.size(); cut += 3) {
    TsgDXFConverter conv;
    try {
      LoadDxfFromMemory(conv, Bytes(full.substr(0, cut)));
    } catch (const std::exception&) {
    }
  }
  // The complete file is loaded once more without a try block, so here an exception is a failure.
  TsgDXFConverter conv;
  LoadDxfFromMemory(conv, Bytes(full));
  auto* m = EntityOf<TsgDXFMText>(ModelSpace(conv));
  ASSERT_NE(m, nullptr);
  // The formatting codes stay in the raw text, and the brace that is never closed is kept as it
  // is. The split between the two groups falls inside the stacked fraction 1/2 and must leave no
  // trace.
  EXPECT_EQ(m->TextValue(), "{\\H2x;\\S1/2");
  auto* t = EntityOf<TsgDXFText>(ModelSpace(conv));
  ASSERT_NE(t, nullptr);
  // The text consists of an underline switch and nothing to underline. The inner multi-line text
  // must exist all the same.
  EXPECT_NE(t->InnerMText(), nullptr);
}

}  // namespace
}  // namespace plotwright
