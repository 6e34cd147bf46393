// Single-line text: special codes, oblique angles, alignment and the matrix,
// font choice, underline through the inner multi-line text, attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernel/geometry.h"
#include "kernel/shx_font_list.h"
#include "kernel/text_glyphs.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/inserts.h"
#include "model/mtext.h"
#include "model/styles.h"
#include "model/texts.h"

namespace plotwright {
namespace {

// A database whose STANDARD style uses the default SHX font.
struct TextDb {
  // Owns the style that the pointer below refers to, and must outlive the texts made here.
  TsgDXFConverter db;
  TsgDXFStyle* style = nullptr;
  TextDb() {
    style = db.TextStyleByName("STANDARD");
    style->PrimaryFont = "simplex.shx";
  }
  // Returns a text that is not yet prepared or added to the database, so a test can set points and
  // alignment before Prepare() works out the matrix.
  std::unique_ptr<TsgDXFText> Text(std::string_view s, double height = 2.0) {
    auto t = std::make_unique<TsgDXFText>();
    t->SetText(s);
    t->SetHeight(height);
    t->SetStyle(style);
    return t;
  }
  bool HasShx() { return db.ShxFonts().DefaultFont() != nullptr; }
};

// SetText() replaces the codes when the text is stored, in either letter case, and leaves a lone %
// as it is. Degree and plus-minus become single bytes, but code page 1252 has no diameter sign, so
// that one is stored as a \U+2205 escape.
TEST(TextCodes, StoringReplacesDegreePlusMinusAndDiameter) {
  TsgDXFText t;
  t.SetText("%%c10 %%D45 %%p0.5 100%");
  // The literals are split because a hex escape takes in every hex digit that follows: "\xB045"
  // would be read as one character.
  EXPECT_EQ(t.Text(), "\\U+220510 \xB0"
                      "45 \xB1"
                      "0.5 100%");
  // The second step turns the stored bytes into UTF-16. An escape takes exactly four digits, so
  // \U+220510 is the diameter sign followed by 10.
  const std::u16string wide = DecodeSpecialCodes(t.Text(), 1252, false);
  EXPECT_EQ(wide, u"\u220510 \u00B045 \u00B10.5 100%");
}

// A numeric code takes three decimal digits and what follows is text: %%065B is character 65, A,
// then B, and %%1282 is code 128 followed by a 2.
TEST(TextCodes, PreparingDecodesEscapesAndNumbers) {
  struct Case {
    const char* text;
    std::u16string wide;
  } cases[] = {
      {"\\U+041F\\u+0440", u"\u041F\u0440"},
      {"%%065B", u"AB"},
      {"a%%xb", u"axb"},       // "%%" without digits is dropped
      {"\\U+12", u"\\U+12"},   // not four digits: literal
      {"\\M+193FA", u"\u65E5"},  // Shift-JIS 0x93 0xFA
      // Degree, plus-minus and diameter by their codes in the standard fonts.
      {"90%%127", u"90\u00B0"},
      {"%%1282", u"\u00B12"},
      {"%%1292.0", u"\u22052.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeSpecialCodes(c.text, 1252, false), c.wide) << c.text;
  // With an SHX big font the two bytes stay one code.
  EXPECT_EQ(DecodeSpecialCodes("\\M+193FA", 1252, true), std::u16string(1, char16_t{0x93FA}));
  // Code page 1251 bytes.
  EXPECT_EQ(DecodeSpecialCodes("\xCF\xF0", 1251, false), u"\u041F\u0440");
}

// The replacements work on the raw string before the special codes do: %%X first becomes %%d, and
// that becomes the degree sign.
TEST(TextCodes, GlobalReplacementsComeFirst) {
  SetGlobalTextReplacements({{"<NAME>", "Plotwright"}, {"%%X", "%%d"}});
  TsgDXFText t;
  t.SetText("<NAME> %%X");
  // The list is shared by the whole process, so it is emptied before the check. The stored text is
  // not affected, as the replacement took place in SetText().
  SetGlobalTextReplacements({});
  EXPECT_EQ(t.Text(), "Plotwright \xB0");
}

// Angles are reduced to the range from 0 up to 180: -15 gives 165 and 200 gives 20. A result of 90
// is stored as 0, since its tangent would give an endless slant; 270 reduces to 90 and so ends at
// 0 too.
TEST(TextOblique, StoredModulo180) {
  struct Case {
    double in, out;
  } cases[] = {{90, 0}, {-15, 165}, {15, 15}, {200, 20}, {270, 0}, {0, 0}};
  for (const Case& c : cases) {
    TsgDXFText t;
    t.SetObliqueAngle(c.in);
    EXPECT_DOUBLE_EQ(t.ObliqueAngle(), c.out) << c.in;
  }
}

// Alignment other than left baseline needs a second point. As none is set, Prepare() puts both
// alignments back to 0 and starts the text at the first point.
TEST(TextAlign, NoSecondPointIsLeftBaseline) {
  TextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto t = d.Text("ABC");
  t->SetPoint({5, 7, 0});
  t->SetHAlign(thaCenter);
  t->SetVAlign(tvaMiddle);
  t->Prepare(&d.db);
  EXPECT_EQ(t->HAlign(), 0);
  EXPECT_EQ(t->VAlign(), 0);
  EXPECT_NEAR(t->Insertion().x, 5, 1e-9);
  EXPECT_NEAR(t->Insertion().y, 7, 1e-9);
  EXPECT_NE(t->ShxFont(), nullptr);
  EXPECT_FALSE(IsBadBox(t->Box()));
  EXPECT_GE(t->Box().Left(), 5 - 1e-6);
}

TEST(TextAlign, OffsetTable) {
  TextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  // An unaligned text gives the natural width from which the expected offsets are built.
  auto probe = d.Text("ABCD", 2.0);
  probe->Prepare(&d.db);
  const double w = probe->MeasuredWidth();
  ASSERT_GT(w, 0);
  const double h = 2.0;
  struct Case {
    std::uint8_t h, v;
    double dx, dy;
  } cases[] = {
      {thaLeft, tvaBaseline, 0, 0},       {thaCenter, tvaBaseline, -w / 2, 0},
      {thaRight, tvaBaseline, -w, 0},     {thaLeft, tvaBottom, 0, h / 3},
      {thaLeft, tvaMiddle, 0, -h / 2},    {thaRight, tvaTop, -w, -h},
      {thaMiddle, tvaBaseline, -w / 2, -h / 2},
  };
  for (const Case& c : cases) {
    auto t = d.Text("ABCD", h);
    t->SetPoint({0, 0, 0});
    // Set in every row, even left baseline, to show that the first point is still used there.
    t->SetPoint2({10, 20, 0});
    t->SetHAlign(c.h);
    t->SetVAlign(c.v);
    t->Prepare(&d.db);
    // The base point is the second point when any alignment is set.
    const TFPoint base = (c.h || c.v) ? TFPoint{10, 20, 0} : TFPoint{0, 0, 0};
    // Right and top, for example, give x = 10 - w and y = 20 - 2 = 18. Bottom lifts the text by a
    // third of its height to 20.67, and thaMiddle centres it both ways though the vertical setting
    // is baseline.
    EXPECT_NEAR(t->Insertion().x, base.x + c.dx, 1e-9) << int(c.h) << "/" << int(c.v);
    EXPECT_NEAR(t->Insertion().y, base.y + c.dy, 1e-9) << int(c.h) << "/" << int(c.v);
  }
}

// The alignment offset is turned along with the text: right alignment moves it by (-w, 0), which a
// quarter turn makes (0, -w).
TEST(TextAlign, RotatedOffsetAndBackward) {
  TextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto t = d.Text("ABCD", 2.0);
  // A second point at the origin still counts as given; otherwise the alignment would be dropped
  // and no offset would appear.
  t->SetPoint2({0, 0, 0});
  t->SetHAlign(thaRight);
  t->SetRotation(90);
  t->Prepare(&d.db);
  const double w = t->MeasuredWidth();
  EXPECT_NEAR(t->Insertion().x, 0, 1e-9);
  EXPECT_NEAR(t->Insertion().y, -w, 1e-9);
  // Backward text mirrors the offset.
  auto b = d.Text("ABCD", 2.0);
  b->SetPoint2({0, 0, 0});
  b->SetHAlign(thaRight);
  b->SetGenFlags(kTextBackward);
  b->Prepare(&d.db);
  EXPECT_NEAR(b->Insertion().x, w, 1e-9);
  EXPECT_LT(b->TextMatrix().XAxis.x, 0);
}

TEST(TextAlign, FitAndAligned) {
  TextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto probe = d.Text("WIDE", 2.0);
  probe->Prepare(&d.db);
  const double w = probe->MeasuredWidth();
  // With a zero width the two points built from it would coincide and give neither a direction nor
  // a ratio.
  ASSERT_GT(w, 0);
  // Two points twice the natural width apart, along 30 degrees.
  const double a = Radians(30);
  const TFPoint p1{1, 2, 0};
  const TFPoint p2{p1.x + 2 * w * std::cos(a), p1.y + 2 * w * std::sin(a), 0};
  auto fit = d.Text("WIDE", 2.0);
  fit->SetPoint(p1);
  fit->SetPoint2(p2);
  fit->SetHAlign(thaFit);
  fit->Prepare(&d.db);
  // The points are 2 * w apart, so fit stretches the width factor from 1 to 2 and leaves the
  // height alone. The rotation comes from the line between the points, not from SetRotation().
  EXPECT_NEAR(fit->WidthFactor(), 2.0, 1e-9);
  EXPECT_NEAR(fit->Height(), 2.0, 1e-12);
  EXPECT_NEAR(fit->Rotation(), 30.0, 1e-9);
  EXPECT_NEAR(fit->Insertion().x, p1.x, 1e-9);  // runs from the first point
  fit->Prepare(&d.db);                           // preparing again changes nothing
  EXPECT_NEAR(fit->WidthFactor(), 2.0, 1e-9);

  auto aligned = d.Text("WIDE", 2.0);
  aligned->SetPoint(p1);
  aligned->SetPoint2(p2);
  aligned->SetHAlign(thaAligned);
  aligned->Prepare(&d.db);
  // Aligned text scales evenly instead: the height grows from 2 to 4, the width factor stays 1,
  // and the width doubles with the height.
  EXPECT_NEAR(aligned->Height(), 4.0, 1e-9);
  EXPECT_NEAR(aligned->WidthFactor(), 1.0, 1e-12);
  EXPECT_NEAR(aligned->MeasuredWidth(), 2 * w, 1e-9);
}

TEST(TextMatrix, ScaleObliqueAndBox) {
  TextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto t = d.Text("H", 3.0);
  t->SetWidthFactor(0.5);
  t->SetObliqueAngle(30);
  t->Prepare(&d.db);
  // The matrix turns font units into drawing units so that Above() units become the text height.
  // The width factor acts on the X axis alone, and the slant adds s * tan(30), about 0.577 * s, to
  // the Y axis.
  const double above = t->ShxFont()->Above();
  const double s = 3.0 / above;
  EXPECT_NEAR(t->TextMatrix().XAxis.x, s * 0.5, 1e-12);
  EXPECT_NEAR(t->TextMatrix().YAxis.y, s, 1e-12);
  // The shear does not depend on the width factor.
  EXPECT_NEAR(t->TextMatrix().YAxis.x, s * std::tan(Radians(30)), 1e-12);
  // A capital is as high as the text.
  EXPECT_NEAR(t->Box().Top() - t->Box().Bottom(), 3.0, 0.05);
}

// A face name wins over the primary font. Without one, .shx is cut from the name while .ttf stays
// and marks the text as TrueType. A style with a big font gives an empty name here.
TEST(TextFont, StyleFontChoice) {
  TsgDXFConverter db;
  auto* style = db.TextStyleByName("S1");
  struct Case {
    const char* face;
    const char* primary;
    const char* big;
    const char* fontName;
    bool trueType;
  } cases[] = {
      {"", "romans.shx", "", "romans", false},
      {"", "ROMANS", "", "ROMANS", false},
      {"", "arial.ttf", "", "arial.ttf", true},
      {"Arial", "txt", "", "Arial", true},
      {"", "txt", "bigfont.shx", "", false},
  };
  for (const Case& c : cases) {
    // One style is rewritten for each case, and a new text takes it only after the fields are set,
    // so nothing carries over from the case before.
    style->FontName = c.face;
    style->PrimaryFont = c.primary;
    style->BigFont = c.big;
    TsgDXFText t;
    t.SetStyle(style);
    EXPECT_EQ(t.FontName(), c.fontName) << c.primary;
    EXPECT_EQ((t.TextFlags() & kTextTrueType) != 0, c.trueType) << c.primary;
  }
  // Oblique 0 and width factor 1 of the text give way to the style's.
  style->ObliqueAngle = 12;
  style->WidthFactor = 0.8f;
  TsgDXFText t;
  t.SetStyle(style);
  EXPECT_DOUBLE_EQ(t.ObliqueAngle(), 12);
  // The style keeps its width factor in single precision, so 0.8 comes back slightly off and needs
  // the wider tolerance.
  EXPECT_NEAR(t.WidthFactor(), 0.8, 1e-6);
}

TEST(TextFont, TrueTypeHeightRule) {
  TsgDXFConverter db;
  auto* style = db.TextStyleByName("TT");
  style->FontName = "Arial";
  TsgDXFText t;
  t.SetStyle(style);
  // The y reaches below the baseline, which makes the whole box taller than the text height
  // carried by the capital.
  t.SetText("Hxy");
  t.SetHeight(5.0);
  t.Prepare(&db);
  TsgTextGlyph* g = t.GlyphFont();
  // Outlines depend on the fonts installed, so the test needs a usable glyph font and a positive
  // scale to compute the expected matrix.
  if (!g || g->HeightScale() <= 0) GTEST_SKIP() << "no TrueType outlines on this machine";
  const double s = 5.0 * g->HeightScale() / 5472.0;
  EXPECT_NEAR(t.TextMatrix().YAxis.y, s, 1e-12);
  // The reference glyph's black box is exactly the text height.
  EXPECT_GT(t.Box().Top() - t.Box().Bottom(), 5.0);
}

TEST(TextFont, LettersTheShxFontLacksAreDrawnWithTrueType) {
  TextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto t = d.Text("\\U+041F\\U+0440\\U+0438", 2.0);
  t->Prepare(&d.db);
  EXPECT_EQ(t->ShxFont(), nullptr);
  EXPECT_EQ(t->WideText(), u"\u041F\u0440\u0438");
  // Written as an equality so that it holds with or without TrueType fonts: the flag is set
  // exactly when a glyph font was found.
  EXPECT_EQ((t->TextFlags() & kTextTrueType) != 0, t->GlyphFont() != nullptr);
}

// An underlined text is handed to an inner multi-line text, with %%u turned into \L and \l. The
// outer text takes over the inner box unchanged, and the inner text sits at the outer insertion
// point.
TEST(TextUnderline, DrawnThroughInnerMText) {
  TextDb d;
  if (!d.HasShx()) GTEST_SKIP() << "default SHX font not found beside the test";
  auto t = d.Text("%%uUnder%%u", 2.0);
  t->SetPoint({10, 10, 0});
  t->Prepare(&d.db);
  TsgDXFMText* inner = t->InnerMText();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->TextValue(), "\\LUnder\\l");
  EXPECT_EQ(t->Box(), inner->GetBox());
  EXPECT_FALSE(IsBadBox(t->Box()));
  // The inner block holds the text run and its underline.
  TsgDXFBlock* block = inner->InternalBlock();
  int texts = 0, lines = 0;
  for (const auto& c : block->Children()) {
    texts += c->Kind() == ceText;
    lines += c->Kind() == ceLine;
  }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(lines, 1);
  EXPECT_NEAR(t->Box().Left(), 10, 0.5);
}

// Tag and value are kept apart, and both setters replace the special codes. Outside an insert a
// definition shows its tag as its text, while an attribute shows its value.
TEST(Attributes, TagAndValueSetters) {
  TsgDXFAttdef def;
  def.SetTag("NUM%%d");
  def.SetValue("42");
  EXPECT_EQ(def.Tag(), "NUM\xB0");
  EXPECT_EQ(def.Text(), "NUM\xB0");
  EXPECT_EQ(def.Value(), "42");
  TsgDXFAttrib att;
  att.SetTag("NUM");
  att.SetValue("%%c5");
  EXPECT_EQ(att.Tag(), "NUM");
  EXPECT_EQ(att.Value(), "\\U+22055");
  EXPECT_EQ(att.Text(), "\\U+22055");
}

// Records what a traversal draws.
struct Drawn {
  // Borrowed pointers in the order of the visit; the database or the insert owns the entities.
  std::vector<const TsgDXFEntity*> entities;
  TsgCADIterate params;
  Drawn() {
    // The callback captures this, so a copied or moved Drawn would still write into the first
    // object. It accepts every entity it is given, so one absent from the list was left out by the
    // traversal.
    params.OnEnter = [this](TsgDXFEntity& e) {
      entities.push_back(&e);
      return true;
    };
  }
  int Count(TsgCADEntityKind kind) const {
    int n = 0;
    for (auto* e : entities) n += e->Kind() == kind;
    return n;
  }
};

TEST(Attributes, InsideInserts) {
  TextDb d;
  // Blocks, definitions and the insert are added between BeginLoad() and EndLoad(). References are
  // resolved and entities loaded after that, before the insert is traversed.
  d.db.BeginLoad();
  auto blockPtr = std::make_unique<TsgDXFBlock>();
  blockPtr->SetName("TAGGED");
  // Taken before ownership moves into the database, because the insert and the lambda below still
  // need the block.
  TsgDXFBlock* block = blockPtr.get();
  TsgEntityPtr bp = std::move(blockPtr);
  d.db.SectionByKind(skBlocks)->Add(bp);
  // An ordinary definition, a constant one and a preset one.
  auto addDef = [&](const char* tag, std::uint32_t flags, const char* value) {
    auto def = std::make_unique<TsgDXFAttdef>();
    def->SetTag(tag);
    def->SetValue(value);
    def->SetAttribFlags(flags);
    def->SetHeight(1);
    def->SetStyle(d.style);
    auto* raw = def.get();
    TsgEntityPtr p = std::move(def);
    block->Add(p);
    return raw;
  };
  addDef("ORD", 0, "o");
  TsgDXFAttdef* constant = addDef("CONST", kAttribConstant, "c");
  TsgDXFAttdef* preset = addDef("PRE", kAttribPreset, "p");
  auto insert = std::make_unique<TsgDXFInsert>();
  insert->SetBlock(block);
  auto att = std::make_unique<TsgDXFAttrib>();
  att->SetTag("ORD");
  att->SetValue("value");
  att->SetHeight(1);
  att->SetStyle(d.style);
  TsgDXFAttrib* attRaw = att.get();
  TsgEntityPtr ap = std::move(att);
  // The result is checked so that a refused attribute stops the test here instead of showing up
  // later as a wrong count.
  ASSERT_GE(insert->Add(ap), 0);
  auto hidden = std::make_unique<TsgDXFAttrib>();
  hidden->SetTag("GONE");
  hidden->SetValue("x");
  hidden->SetAttribFlags(kAttribInvisible);
  TsgEntityPtr hp = std::move(hidden);
  ASSERT_GE(insert->Add(hp), 0);
  TsgDXFInsert* ins = insert.get();
  TsgEntityPtr ip = std::move(insert);
  d.db.ModelSpaceBlock()->Add(ip);
  d.db.EndLoad();
  d.db.ResolveReferences();
  d.db.LoadAll();

  Drawn drawn;
  ins->Iterate(&d.db, drawn.params);
  // The attribute, the constant and the preset definitions: not the ordinary
  // definition nor the invisible attribute.
  EXPECT_EQ(drawn.Count(ceAttrib), 1);
  EXPECT_EQ(drawn.Count(ceAttdef), 2);
  EXPECT_NE(std::find(drawn.entities.begin(), drawn.entities.end(), attRaw), drawn.entities.end());
  EXPECT_NE(std::find(drawn.entities.begin(), drawn.entities.end(), constant), drawn.entities.end());
  // A definition shown inside an insert shows its value.
  EXPECT_EQ(preset->Text(), "p");
  // Rotating the insert turns its attributes.
  const double before = attRaw->Rotation();
  // The attribute is already loaded, so the insert has to pass the turn on to it directly; nothing
  // is loaded again before the check.
  ins->SetRotation(90);
  EXPECT_NEAR(attRaw->Rotation(), before + 90, 1e-9);
}

}  // namespace
}  // namespace plotwright
