/*
 * Runs the export framework on fake drawings and checks which layouts become pages, what state the
 * image has while they are drawn, and what reaches the writer, the progress callback and the disk.
 * The drawing records what was drawn, and RecordingExport logs the calls made on a writer;
 * TsgPDFExport is used where real output matters. An exporter works on its own image, reached
 * through Image(), so settings must show there and leave the given image alone. The drawing behind
 * them is shared, so a test can change its behaviour between exports.
 */
#include "render/cad_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_image.h"
#include "pdf_check.h"
#include "render/export_adapter.h"
#include "render/pdf_export.h"

namespace plotwright {
namespace {

using testing::Box;
using testing::FakeDrawing;
using testing::FakeImage;

// One model layout and two paper layouts. Their 40 + 30 + 30 entities make 100, so each entity is
// one percent in the progress test.
std::shared_ptr<FakeDrawing> ThreeLayouts() {
  auto drawing = std::make_shared<FakeDrawing>();
  drawing->Layouts.push_back({"Model", Box(0, 0, 10, 10), std::nullopt, 40, nullptr});
  drawing->Layouts.push_back({"Layout1", Box(0, 0, 20, 10), std::nullopt, 30, nullptr});
  drawing->Layouts.push_back({"Sheet A", Box(0, 0, 10, 20), std::nullopt, 30, nullptr});
  return drawing;
}

// A writer that records what the framework hands it.
class RecordingExport : public TsgSimpleExport {
 public:
  using TsgSimpleExport::TsgSimpleExport;
  // Calls in the order they arrive; colours are logged in decimal.
  std::vector<std::string> Log;
  TRect OutputRect() { return ComputeOutputRect(); }
  void SetTarget(std::int32_t size) { SetTargetSize(size); }

 protected:
  void BeginPage(int page) override { Log.push_back("begin " + std::to_string(page)); }
  void EndPage(int page) override { Log.push_back("end " + std::to_string(page)); }
  void SetStrokeColor(std::uint32_t rgb) override {
    Log.push_back("stroke " + std::to_string(rgb));
  }
  void SetFillColor(std::uint32_t rgb) override { Log.push_back("fill " + std::to_string(rgb)); }
};

TEST(ExportFramework, LayoutExportModesSelectLayoutsInOrder) {
  struct Case {
    std::uint8_t mode;
    std::string name;
    int current;
    std::vector<int> expected;
  };
  // Mode 0 takes the model layout even if another is current, 1 the paper layouts, 3 all of them
  // and 4 the current one. Mode 2 compares whole names without regard to case, so "Sheet" does not
  // find "Sheet A". The unknown mode 9 selects nothing.
  const std::vector<Case> cases{
      {0, "", 2, {0}},     {1, "", 0, {1, 2}},    {2, "sheet a", 0, {2}}, {2, "SHEET A", 0, {2}},
      {2, "Sheet", 0, {}}, {3, "", 1, {0, 1, 2}}, {4, "", 1, {1}},        {9, "", 1, {}},
  };
  for (const Case& c : cases) {
    // A new drawing for each case, so that DrawnLayouts holds this export alone.
    auto drawing = ThreeLayouts();
    FakeImage image(drawing, c.current);
    RecordingExport exporter(image);
    exporter.SetLayoutExportMode(c.mode);
    exporter.SetLayoutNameExportMode(c.name);
    EXPECT_EQ(exporter.SelectedLayouts(), c.expected) << "mode " << int(c.mode) << " " << c.name;
    std::ostringstream out;
    // An empty selection is an error only in mode 2; mode 9 selects nothing either, yet its export
    // goes through.
    if (c.mode == 2 && c.expected.empty()) {
      // A name that matches no layout fails the export.
      EXPECT_THROW(exporter.SaveToStream(out), EsgExportError);
      continue;
    }
    exporter.SaveToStream(out);
    // Nothing selected: one blank page, nothing drawn.
    EXPECT_EQ(drawing->DrawnLayouts, c.expected);
  }
  // Only model space: every paper layout means no page at all.
  auto model_only = std::make_shared<FakeDrawing>();
  model_only->Layouts.push_back({"Model", Box(0, 0, 1, 1), std::nullopt, 1, nullptr});
  FakeImage image(model_only);
  RecordingExport exporter(image);
  exporter.SetLayoutExportMode(1);
  EXPECT_TRUE(exporter.SelectedLayouts().empty());
}

TEST(ExportFramework, PagesAreBracketedAndTheImageIsRestoredAfterwards) {
  auto drawing = ThreeLayouts();
  FakeImage image(drawing, 0);
  // The override starts at 0 here, so that both the 1 seen during drawing and the return to 0 can
  // be told apart.
  image.SetColorOverride(0);
  RecordingExport exporter(image);
  exporter.SetLayoutExportMode(3);
  exporter.SetUsePlotSettings(true);
  std::ostringstream out;
  exporter.SaveToStream(out);
  EXPECT_EQ(exporter.Log,
            (std::vector<std::string>{"begin 0", "end 0", "begin 1", "end 1", "begin 2", "end 2"}));
  // One record per page: each of the three layouts must be drawn with the export state in force,
  // not just the first.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(drawing->ColorOverrideWhileDrawing[i], 1);
    EXPECT_TRUE(drawing->ExportModeWhileDrawing[i]);
    EXPECT_TRUE(drawing->UsePlotSettingsWhileDrawing[i]);
  }
  // The exporter's working image is put back; the given image never changed.
  EXPECT_EQ(exporter.Image().ColorOverride(), 0);
  EXPECT_FALSE(exporter.Image().UsePlotSettings());
  EXPECT_FALSE(exporter.Image().ExportMode());
  EXPECT_EQ(image.CurrentLayoutIndex(), 0);
  EXPECT_EQ(image.TextMode(), 0);
  // Unlike the three values above, these remain on the working image after the export, while the
  // given image still has text mode 0.
  EXPECT_EQ(exporter.Image().TextMode(), 3);
  EXPECT_EQ(exporter.Image().BorderMode(), 1);
  EXPECT_DOUBLE_EQ(exporter.Image().LineWeightScale(), 1.0);
  EXPECT_DOUBLE_EQ(exporter.Image().DefaultLineWidth(), 0.3);
}

TEST(ExportFramework, SettingsReachTheImageAndTheWriterUnit) {
  auto drawing = ThreeLayouts();
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  TsgExportParams params;
  params.BackgroundColor = 0x000000;
  params.DefaultColor = 0xFFFFFF;
  params.DefaultLineWidth = 0.7;
  // Zero is a real setting and must arrive as zero, not be taken for a missing value.
  params.LineWeightScale = 0.0;
  params.ShowLineWeight = false;
  params.DrawMode = 0x102;  // only the low byte counts
  // Again only the low byte counts: 0x100 & 0xFF = 0, the model mode.
  params.LayoutExportMode = 0x100;
  exporter.ApplyParams(params);
  const TsgExportSource& working = exporter.Image();
  EXPECT_EQ(working.BackgroundColor(), 0x000000u);
  EXPECT_EQ(working.ShadowColor(), 0xFFFFFFu) << "a black page gets a white shadow";
  EXPECT_EQ(working.DefaultColor(), 0xFFFFFFu);
  EXPECT_DOUBLE_EQ(working.DefaultLineWidth(), 0.7);
  EXPECT_DOUBLE_EQ(working.LineWeightScale(), 0.0);
  EXPECT_FALSE(working.ShowLineWeight());
  EXPECT_EQ(working.DrawMode(), 2);
  EXPECT_EQ(exporter.LayoutExportMode(), TsgLayoutExportMode::Model);
  // A PDF unit is a point, 1/72 inch, so it measures 25.4 / 72, about 0.353 mm.
  EXPECT_DOUBLE_EQ(working.UnitSize(), 25.4 / 72.0);
  EXPECT_EQ(ShadowColorOf(0xFFFFFF), 0xB2B2B2u) << "white gives grey 178";
}

TEST(ExportFramework, OutputRectangleFollowsTargetSizeAndUnits) {
  auto drawing = std::make_shared<FakeDrawing>();
  drawing->Layouts.push_back({"Model", Box(5, 5, 5, 5), std::nullopt, 1, nullptr});
  drawing->Layouts.push_back({"Wide", Box(0, 0, 200, 50), std::nullopt, 1, nullptr});
  drawing->Layouts.push_back({"Empty", EmptyBox, std::nullopt, 1, nullptr});
  FakeImage image(drawing, 0);
  RecordingExport exporter(image);
  // The current box is a single point, so a scale of 1000 divided by its larger side would divide
  // by zero.
  exporter.SetTarget(1000);
  EXPECT_EQ(exporter.OutputRect(), (TRect{0, 0, 0, 0})) << "a zero box scales by 1";
  exporter.Image().SetCurrentLayout(1);
  // The larger side sets the scale: 1000 / 200 = 5, and 50 * 5 = 250.
  EXPECT_EQ(exporter.OutputRect(), (TRect{0, 0, 1000, 250}));
  // A target of 0 turns scaling off, and the box keeps its own size.
  exporter.SetTarget(0);
  EXPECT_EQ(exporter.OutputRect(), (TRect{0, 0, 200, 50}));
  exporter.Image().SetCurrentLayout(2);
  EXPECT_EQ(exporter.OutputRect(), (TRect{0, 0, 0, 0})) << "an empty box has no size";
}

TEST(ExportFramework, ProgressRunsFromStartToEnd) {
  auto drawing = ThreeLayouts();
  for (auto& layout : drawing->Layouts) {
    // The lambda copies the count because it runs long after this loop variable is gone.
    const std::uint32_t n = layout.Entities;
    layout.Draw = [n](TsgOutputHooks& hooks, const TRect&) {
      for (std::uint32_t i = 0; i < n; ++i) hooks.OnProgress();
    };
  }
  FakeImage image(drawing);
  RecordingExport exporter(image);
  exporter.SetLayoutExportMode(3);
  std::vector<std::pair<TsgProgressStage, int>> reports;
  exporter.OnProgress = [&](TsgCADExport&, TsgProgressStage stage, int percent) {
    reports.emplace_back(stage, percent);
  };
  std::ostringstream out;
  exporter.SaveToStream(out);
  // Entities are counted over all selected layouts, not per page.
  EXPECT_EQ(exporter.EntityCount(), 100u);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front(), std::make_pair(TsgProgressStage::Starting, 0));
  EXPECT_EQ(reports.back(), std::make_pair(TsgProgressStage::Ending, 100));
  // One report every 5 entities of 100.
  EXPECT_EQ(reports.size(), 2u + 20u);
  // Report i comes at 5 * i percent, and the scale runs on across pages. The last running report,
  // i = 20, already says 100, and Ending then repeats it.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].first, TsgProgressStage::Running);
    EXPECT_EQ(reports[i].second, static_cast<int>(5 * i));
  }
}

TEST(ExportFramework, GlyphAdapterRoutesOutlinesIntoTheRunningWriter) {
  auto drawing = std::make_shared<FakeDrawing>();
  // The adapter is a single shared instance. Export() names the exporter it feeds, which must be
  // null before and after the export, or later glyphs would go to an exporter that may no longer
  // exist.
  TsgExportAdapter& adapter = TsgExportAdapter::Instance();
  drawing->Layouts.push_back({"Model", Box(0, 0, 10, 10), std::nullopt, 1,
                              [&adapter](TsgOutputHooks& hooks, const TRect&) {
                                // Colours are 0x00BBGGRR, so 0x0000FF is red and appears as "1.00
                                // 0.00 0.00 rg".
                                hooks.OnSetColor(0x0000FF, TsgColorTarget::kBrush);
                                const TPoint glyph[] = {{0, 0}, {40, 0}, {0, 40}};
                                const std::int32_t counts[] = {3};
                                adapter.PolyPolygon(glyph, counts);
                                adapter.PolyPolygon(glyph, {});  // no rings: nothing
                                adapter.PolyPolyline(glyph, counts);
                                adapter.Polyline(std::span<const TPoint>(glyph, 2));
                              }});
  FakeImage image(drawing);
  TsgPDFExport exporter(image);
  TsgExportParams params;
  exporter.ApplyParams(params);
  EXPECT_EQ(adapter.Export(), nullptr);
  std::ostringstream out;
  exporter.SaveToStream(out);
  EXPECT_EQ(adapter.Export(), nullptr) << "the adapter serves no exporter after the export";
  const auto content = testing::Lines(testing::Streams(out.str())[0]);
  // 40 units come out as 1.00 point. The polygon is closed with h and filled by the even-odd rule
  // with f*, while both polylines are stroked open with S. The call without rings leaves no trace.
  EXPECT_EQ(content, (std::vector<std::string>{"1.00 0.00 0.00 rg", "1.00 0.00 0.00 rg", "0.00 w",
                                               "0.00 0.00 m", "1.00 0.00 l", "0.00 1.00 l", "h",
                                               "f*", "0.00 0.00 m", "1.00 0.00 l", "0.00 1.00 l",
                                               "S", "0.00 0.00 m", "1.00 0.00 l", "S"}));
}

class SaveToFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("plotwright-export-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Files left by an earlier run under the same name would show up in Entries().
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path dir_;
};

TEST_F(SaveToFileTest, FailedExportLeavesTheEarlierFileUntouched) {
  auto drawing = std::make_shared<FakeDrawing>();
  drawing->Layouts.push_back(
      {"Model", Box(0, 0, 10, 10), std::nullopt, 1, [](TsgOutputHooks& hooks, const TRect&) {
         const TPoint line[] = {{0, 0}, {400, 400}};
         hooks.OnPolyline(line);
       }});
  FakeImage image(drawing);
  const std::string target = (dir_ / "plan.pdf").string();
  {
    // The inner scope destroys this exporter before its file is read back.
    TsgPDFExport exporter(image);
    exporter.ApplyParams(TsgExportParams{});
    exporter.SaveToFile(target);
  }
  const std::string good = testing::ReadFile(target);
  // The reference copy has to be a sound PDF itself, or the comparison after the failure would
  // prove little.
  testing::ExpectSoundPdf(good);

  // The image shares this drawing, so the flag takes effect although the image was made earlier.
  drawing->ThrowWhileDrawing = true;
  TsgPDFExport failing(image);
  failing.ApplyParams(TsgExportParams{});
  // The error raised while drawing must pass through SaveToFile. The old bytes survive only if the
  // new output does not go straight into the target.
  EXPECT_THROW(failing.SaveToFile(target), std::runtime_error);
  EXPECT_EQ(testing::ReadFile(target), good);
  EXPECT_EQ(Entries(), std::vector<std::string>{"plan.pdf"}) << "no temporary file is left";

  // A successful export replaces the file.
  drawing->ThrowWhileDrawing = false;
  TsgPDFExport second(image);
  TsgExportParams params;
  params.Title = "second";
  second.ApplyParams(params);
  second.SaveToFile(target);
  const std::string replaced = testing::ReadFile(target);
  // The title occurs only in the second export's settings, so finding it shows that the new
  // content has taken the place of the old.
  EXPECT_NE(replaced.find("/Title(second)"), std::string::npos);
  testing::ExpectSoundPdf(replaced);
  EXPECT_EQ(Entries(), std::vector<std::string>{"plan.pdf"});
}

TEST_F(SaveToFileTest, MissingFolderIsAClearError) {
  FakeImage image(std::make_shared<FakeDrawing>());
  TsgPDFExport exporter(image);
  // A try block instead of EXPECT_THROW, because the message is checked too: it has to name the
  // file that could not be written.
  try {
    // The fixture does not create "missing", so no file can be opened there.
    exporter.SaveToFile((dir_ / "missing" / "plan.pdf").string());
    FAIL() << "no error";
  } catch (const EsgExportError& e) {
    EXPECT_NE(std::string(e.what()).find("plan.pdf"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace plotwright
