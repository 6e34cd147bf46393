// Text laid out as CAD programs lay it out, on the small drawings of
// tests/render/fixtures/text (written by make_text_fixtures.py there): line
// pitch, paragraph alignment, mirrored text, background masks, columns and
// multileaders; every drawing also becomes a sound PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/font_table.h"
#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/mleaders.h"
#include "model/mtext.h"
#include "model/texts.h"
#include "pdf_check.h"
#include "render/drawing_export.h"
#include "render/dxf_image.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;

fs::path Fixture(const char* name) {
  return fs::path(PLOTWRIGHT_SOURCE_DIR) / "tests/render/fixtures/text" / name;
}

bool HaveLiberation() { return TsgTableFonts::Instance().LocateFace("Liberation Sans", 0).Exact; }

class TextLayout : public ::testing::Test {
 protected:
  void Load(const char* name) { image_.LoadFromFile(Fixture(name).string()); }
  template <typename T>
  std::vector<T*> All() const {
    std::vector<T*> out;
    TsgDXFBlock* model = image_.Converter().ModelSpaceBlock();
    for (int i = 0; model && i < model->Count(); ++i)
      if (auto* e = dynamic_cast<T*>(model->Item(i))) out.push_back(e);
    return out;
  }
  // The text runs of a multi-line text, in block order.
  static std::vector<TsgDXFText*> Runs(const TsgDXFMText& m) {
    std::vector<TsgDXFText*> out;
    for (const TsgEntityPtr& child : m.InternalBlock()->Children())
      if (auto* t = dynamic_cast<TsgDXFText*>(child.get())) out.push_back(t);
    return out;
  }
  // Distinct baselines, top first.
  static std::vector<double> Baselines(const TsgDXFMText& m) {
    std::set<double, std::greater<>> ys;
    for (TsgDXFText* t : Runs(m)) ys.insert(std::round(t->Point().y * 1e6) / 1e6);
    return {ys.begin(), ys.end()};
  }
  TsgDXFMText* TextStarting(const std::string& start) const {
    for (TsgDXFMText* m : All<TsgDXFMText>())
      if (m->TextValue().rfind(start, 0) == 0) return m;
    return nullptr;
  }

  TsgCADdxfImage image_;
};

TEST_F(TextLayout, LinesStackAtFiveThirdsOfTheHeightTimesTheFactor) {
  Load("mtext_pitch.dxf");
  std::vector<TsgDXFMText*> texts = All<TsgDXFMText>();
  ASSERT_EQ(texts.size(), 3u);
  std::sort(texts.begin(), texts.end(),
            [](auto* a, auto* b) { return a->Point().x < b->Point().x; });
  const double pitch = 2.5 * 5.0 / 3.0;
  struct Case {
    double factor;
    const char* what;
  } cases[] = {{1.0, "at least, factor 1"},
               {1.5, "at least, factor 1.5"},
               {1.0, "exactly, with a taller run"}};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::vector<double> lines = Baselines(*texts[k]);
    ASSERT_GE(lines.size(), 4u) << cases[k].what;
    // The first baseline lies one text height (the tallest run's) below the top.
    if (k < 2) {
      EXPECT_NEAR(lines[0], -2.5, 1e-9) << cases[k].what;
    }
    const std::vector<double> main{lines.front(), lines[lines.size() - 3], lines[lines.size() - 2],
                                   lines.back()};
    for (std::size_t i = 1; i < main.size(); ++i)
      EXPECT_NEAR(main[i - 1] - main[i], pitch * cases[k].factor, 1e-5) << cases[k].what;
  }
}

TEST_F(TextLayout, ParagraphsAlignAndIndentEachOnTheirOwn) {
  if (!HaveLiberation()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  Load("mtext_paragraphs.dxf");
  TsgDXFMText* m = TextStarting("Left:");
  ASSERT_NE(m, nullptr);
  // Lines by baseline, top first: their runs left to right.
  std::map<double, std::vector<TsgDXFText*>, std::greater<>> rows;
  for (TsgDXFText* t : Runs(*m)) rows[std::round(t->Point().y * 1e6) / 1e6].push_back(t);
  // Each line's start and ink end, by the paragraph its first run names.
  std::string paragraph;
  std::map<std::string, std::vector<std::pair<double, double>>> by;
  for (auto& [y, runs] : rows) {
    std::sort(runs.begin(), runs.end(),
              [](auto* a, auto* b) { return a->Point().x < b->Point().x; });
    for (const char* p :
         {"Left:", "Right:", "Centred:", "Justified:", "Indented:", "1.", "2.", "Last"})
      if (runs.front()->Text().rfind(p, 0) == 0) paragraph = p;
    double left = 1e9, right = -1e9;
    for (TsgDXFText* t : runs) {
      left = std::min(left, t->GetBox().Left());
      right = std::max(right, t->GetBox().Right());
    }
    by[paragraph].push_back({left, right});
  }
  ASSERT_GE(by["Right:"].size(), 3u);
  for (const auto& [l, r] : by["Right:"]) EXPECT_NEAR(r, 50.0, 0.4) << "right-aligned end";
  for (const auto& [l, r] : by["Centred:"]) EXPECT_NEAR((l + r) / 2.0, 25.0, 0.4) << "centred";
  const auto& justified = by["Justified:"];
  ASSERT_GE(justified.size(), 3u);
  for (std::size_t i = 0; i + 1 < justified.size(); ++i) {
    EXPECT_NEAR(justified[i].first, 0.0, 0.4);
    EXPECT_NEAR(justified[i].second, 50.0, 0.4) << "a full justified line";
  }
  EXPECT_LT(justified.back().second, 49.0) << "the last line of a justified paragraph";
  // Left margin 2 and first-line indent 3 (text heights of 2), right margin 4.
  const auto& indented = by["Indented:"];
  ASSERT_GE(indented.size(), 3u);
  EXPECT_NEAR(indented[0].first, 10.0, 0.4);
  for (std::size_t i = 1; i < indented.size(); ++i) {
    EXPECT_NEAR(indented[i].first, 4.0, 0.4);
    EXPECT_LE(indented[i].second, 42.0 + 0.4);
  }
  // The settings of a paragraph stay with it: the first and last ones are
  // left-aligned and flush.
  for (const auto& [l, r] : by["Left:"]) EXPECT_NEAR(l, 0.0, 0.4);
  ASSERT_EQ(by["Last"].size(), 1u);
  EXPECT_NEAR(by["Last"][0].first, 0.0, 0.4);
  // Hanging list: the number at 4, the tab stops at 10 and 24.
  std::vector<double> listX;
  for (TsgDXFText* t : Runs(*m))
    if (t->Text() == "first" || t->Text() == "one" || t->Text() == "1.")
      listX.push_back(t->Point().x);
  std::sort(listX.begin(), listX.end());
  ASSERT_EQ(listX.size(), 3u);
  EXPECT_NEAR(listX[0], 4.0, 1e-3);
  EXPECT_NEAR(listX[1], 10.0, 1e-3);
  EXPECT_NEAR(listX[2], 24.0, 1e-3);
}

TEST_F(TextLayout, MirroredTextStaysAtItsWorldPoint) {
  Load("mtext_mirrored.dxf");
  TsgDXFMText* mirrored = TextStarting("Mirrored");
  TsgDXFMText* upright = TextStarting("Upright");
  ASSERT_NE(mirrored, nullptr);
  ASSERT_NE(upright, nullptr);
  const TFRect m = mirrored->GetBox();
  const TFRect u = upright->GetBox();
  // Seen from below, the text runs from its point towards -x.
  EXPECT_NEAR(m.Right(), 60.0, 0.5);
  EXPECT_GT(m.Left(), 20.0);
  EXPECT_NEAR(u.Left(), 60.0, 0.5);
  EXPECT_LT(m.Left(), 45.0);
  EXPECT_NEAR(m.Top(), 20.0, 0.5);
}

TEST_F(TextLayout, BackgroundMasksLieUnderTheRuns) {
  Load("mtext_mask.dxf");
  TsgDXFMText* page = TextStarting("Masked with");
  TsgDXFMText* yellow = TextStarting("Masked in");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(yellow, nullptr);
  auto maskOf = [](TsgDXFMText* m) {
    const auto& children = m->InternalBlock()->Children();
    return children.empty() ? nullptr : dynamic_cast<TsgMTextMask*>(children.front().get());
  };
  TsgMTextMask* a = maskOf(page);
  TsgMTextMask* b = maskOf(yellow);
  ASSERT_NE(a, nullptr) << "the mask is drawn first";
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a->PageBackground());
  EXPECT_FALSE(b->PageBackground());
  EXPECT_EQ(b->GetColor().Value, 2);
  // Border offset 2: one text height (3) beyond the text on every side; the
  // text's own box leaves the mask out.
  EXPECT_NEAR(b->Point().x, -3.0, 1e-9);
  EXPECT_NEAR(b->Point2().y, 3.0, 1e-9);
  EXPECT_NEAR(a->Point().x, -1.5, 1e-9);
  EXPECT_NEAR(yellow->GetBox().Top(), 15.0 + 3.0, 1e-6) << "the extents hold the mask";

  // In the PDF the yellow fill comes after the hatch and before the text.
  const fs::path pdf = fs::temp_directory_path() / "plotwright-text-mask.pdf";
  TsgExportParams params;
  params.LayoutExportMode = 0;
  ExportDrawingToPdf(Fixture("mtext_mask.dxf").string(), pdf.string(), params);
  const std::string bytes = testing::ReadFile(pdf);
  fs::remove(pdf);
  testing::ExpectSoundPdf(bytes);
  const std::string content = testing::Streams(bytes).at(0);
  const std::size_t fill = content.find("1.00 1.00 0.00 rg");
  ASSERT_NE(fill, std::string::npos);
  const std::size_t white = content.find("1.00 1.00 1.00 rg");
  EXPECT_NE(white, std::string::npos) << "the page-coloured mask";
  EXPECT_LT(content.find("\r\nS\r\n"), white) << "hatch lines come first";
}

TEST_F(TextLayout, ColumnsFlowAtTheirWidthHeightAndGutter) {
  if (!HaveLiberation()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  Load("mtext_columns.dxf");
  std::vector<TsgDXFMText*> flowing;
  for (TsgDXFMText* m : All<TsgDXFMText>())
    if (m->Columns().Type != 0 && !m->Columns().Linked) flowing.push_back(m);
  ASSERT_EQ(flowing.size(), 2u);
  std::sort(flowing.begin(), flowing.end(),
            [](auto* a, auto* b) { return a->Point().y > b->Point().y; });
  auto columnsOf = [&](TsgDXFMText* m) {
    std::map<long, std::vector<TsgDXFText*>> by;
    for (TsgDXFText* t : Runs(*m)) by[std::lround(t->Point().x / 35.0)].push_back(t);
    return by;
  };
  // Static: three columns 35 apart; the first two no deeper than the defined
  // height 20, the last takes the rest.
  const auto fixed = columnsOf(flowing[0]);
  ASSERT_EQ(fixed.size(), 3u);
  for (const auto& [c, runs] : fixed)
    for (TsgDXFText* t : runs) {
      EXPECT_NEAR(t->Point().x, 35.0 * static_cast<double>(c), 1e-9);
      if (c < 2) {
        EXPECT_GT(t->Point().y, -20.0);
      }
      EXPECT_LT(t->GetBox().Right(), 35.0 * static_cast<double>(c) + 30.5);
    }
  // Dynamic with manual heights 25, 10, 30: the second column holds at most
  // two lines, and the text goes on into a fourth column.
  const auto dynamic = columnsOf(flowing[1]);
  ASSERT_EQ(dynamic.size(), 4u);
  std::set<double> second;
  for (TsgDXFText* t : dynamic.at(1)) second.insert(t->Point().y);
  EXPECT_LE(second.size(), 2u);
  for (TsgDXFText* t : dynamic.at(0)) EXPECT_GT(t->Point().y, -25.0);
  // The record's own column groups: its text stays in its column, and the
  // next column is the record that follows.
  TsgDXFMText* linked = TextStarting("First column");
  ASSERT_NE(linked, nullptr);
  EXPECT_TRUE(linked->Columns().Linked);
  for (TsgDXFText* t : Runs(*linked)) EXPECT_LT(t->GetBox().Right(), 30.5);
}

TEST_F(TextLayout, MultileadersDrawLeadersLandingAndContent) {
  Load("mleaders.dxf");
  std::vector<TsgCADMLeader*> leaders = All<TsgCADMLeader>();
  ASSERT_EQ(leaders.size(), 2u);
  std::sort(leaders.begin(), leaders.end(),
            [](auto* a, auto* b) { return a->GetBox().Left() < b->GetBox().Left(); });
  TsgCADMLeader& text = *leaders[0];
  TsgCADMLeader& block = *leaders[1];
  ASSERT_NE(text.MLeaderStyle(), nullptr) << "the style is found by handle";

  // Text content: leader 10,10 -> 30,30 -> 40,30, the dog-leg to 44,30, the
  // arrowhead at the tip, the text and its frame.
  ASSERT_EQ(text.Roots.size(), 1u);
  ASSERT_EQ(text.Roots[0].Lines.size(), 1u);
  EXPECT_EQ(text.Roots[0].Lines[0].Points.size(), 2u);
  int lines = 0, arrows = 0, texts = 0;
  bool dogleg = false;
  for (const TsgEntityPtr& child : text.OwnBlock()->Children()) {
    if (auto* l = dynamic_cast<TsgDXFLine*>(child.get())) {
      ++lines;
      if (SameFPoints(l->Point(), TFPoint{40, 30, 0}, 1e-9) &&
          SameFPoints(l->Point1(), TFPoint{44, 30, 0}, 1e-9))
        dogleg = true;
    } else if (auto* m = dynamic_cast<TsgDXFMText*>(child.get())) {
      ++texts;
      EXPECT_NEAR(m->GetBox().Left(), 45.0, 0.3);
      EXPECT_NEAR(m->GetBox().Top(), 31.5, 0.3);
    } else if (auto* i = dynamic_cast<TsgDXFInsert*>(child.get())) {
      ++arrows;
      EXPECT_TRUE(SameFPoints(i->Point(), TFPoint{10, 10, 0}, 1e-9));
    }
  }
  EXPECT_EQ(lines, 3 + 4) << "two leader segments, the dog-leg and the frame";
  EXPECT_TRUE(dogleg);
  EXPECT_EQ(arrows, 1);
  EXPECT_EQ(texts, 1);
  EXPECT_LE(text.GetBox().Left(), 10.0);
  EXPECT_GE(text.GetBox().Right(), 55.0);

  // Block content: the block at 105,30 with its attribute; two leader lines,
  // the first a spline (many segments).
  ASSERT_EQ(block.ContentType, kMLeaderBlockContent);
  const TsgDXFInsert* content = nullptr;
  int segments = 0, tips = 0;
  for (const TsgEntityPtr& child : block.OwnBlock()->Children()) {
    if (dynamic_cast<TsgDXFLine*>(child.get())) ++segments;
    if (auto* i = dynamic_cast<TsgDXFInsert*>(child.get())) {
      if (i->Block() && i->Block()->Name() == "TAG")
        content = i;
      else
        ++tips;
    }
  }
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(SameFPoints(content->Point(), TFPoint{105, 30, 0}, 1e-9));
  ASSERT_EQ(content->Count(), 1);
  auto* attrib = dynamic_cast<TsgDXFAttrib*>(content->Item(0));
  ASSERT_NE(attrib, nullptr);
  EXPECT_EQ(attrib->Value(), "42");
  EXPECT_TRUE(SameFPoints(attrib->Point(), TFPoint{103, 28.5, 0}, 1e-9));
  EXPECT_EQ(tips, 2);
  EXPECT_GT(segments, 10) << "a spline leader is drawn smooth";
  EXPECT_GE(block.GetBox().Right(), 110.0);
}

TEST(TextFixtures, EveryDrawingBecomesASoundPdf) {
  for (const char* name : {"mtext_pitch.dxf", "mtext_paragraphs.dxf", "mtext_mirrored.dxf",
                           "mtext_mask.dxf", "mtext_columns.dxf", "mleaders.dxf"}) {
    const fs::path pdf =
        fs::temp_directory_path() / ("plotwright-text-" + std::string(name) + ".pdf");
    TsgExportParams params;
    params.LayoutExportMode = 0;
    ExportDrawingToPdf(Fixture(name).string(), pdf.string(), params);
    const std::string bytes = testing::ReadFile(pdf);
    fs::remove(pdf);
    testing::ExpectSoundPdf(bytes);
    EXPECT_GT(testing::Streams(bytes).at(0).size(), 1000u) << name;
  }
}

}  // namespace
}  // namespace plotwright
