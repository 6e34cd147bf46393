// One drawing file to one PDF: image by extension, load, export, save.
#include "render/drawing_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "drawing_fixture.h"
#include "model/curves.h"
#include "pdf_check.h"
#include "render/dwg_image.h"
#include "render/dxf_image.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;

// Runs the export from end to end: DXF text written to a scratch folder, or a drawing built in
// memory, goes through the exporter to a PDF on disk, and the checks read that file back. SetUp
// makes the folder and TearDown removes it, so inputs, outputs and a referenced drawing beside its
// parent all live under dir_. The assertions search page streams for exact operator text, or look
// at exceptions and absent files, so they depend on the writer's number format and line ends.
class DrawingExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed is shared by every test of one run, so the test name is what keeps the folders
    // apart when tests run side by side in separate processes.
    dir_ =
        fs::temp_directory_path() /
        ("plotwright-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // Binary mode keeps the line ends as given on Windows too. The temporary stream ends with this
    // statement, so the file is flushed and closed before the path is handed on.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Content streams of the pages of a PDF file.
  static std::vector<std::string> Pages(const fs::path& pdf) {
    const std::string bytes = testing::ReadFile(pdf);
    testing::ExpectSoundPdf(bytes);
    return testing::Streams(bytes);
  }
  fs::path dir_;
};

// Group codes and values on alternate lines: a line from (0, 0) to (100, 50) and a circle of
// radius 20 about (50, 25), red through colour index 1 in group 62. There is no header or table
// section, so loading has to manage with the entities alone.
constexpr const char* kSmallDxf =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n100.0\n21\n50.0\n"
    "0\nCIRCLE\n8\n0\n62\n1\n10\n50.0\n20\n25.0\n40\n20.0\n"
    "0\nENDSEC\n0\nEOF\n";

TEST_F(DrawingExportTest, DxfFileBecomesAOnePagePdf) {
  const fs::path dxf = Write("Small.DXF", kSmallDxf);
  const fs::path pdf = dir_ / "small.pdf";
  TsgExportParams params;
  params.LayoutExportMode = 0;  // model space
  ExportDrawingToPdf(dxf.string(), pdf.string(), params);
  const std::vector<std::string> pages = Pages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  // The line and the red circle are stroked.
  EXPECT_NE(pages[0].find("\r\nS\r\n"), std::string::npos);
  // RG sets the stroke colour from red, green and blue parts between 0 and 1, so index 1 has to
  // arrive as pure red.
  EXPECT_NE(pages[0].find("1.00 0.00 0.00 RG"), std::string::npos);
}

TEST_F(DrawingExportTest, InMemoryImageExportsEveryLayoutOfTheMode) {
  testing::DrawingBuilder<> d;
  auto line = std::make_unique<TsgDXFLine>();
  line->SetPoint({0, 0, 0});
  line->SetPoint1({297, 210, 0});
  d.AddModel(std::move(line));
  d.Finish();
  const fs::path pdf = dir_ / "memory.pdf";
  TsgExportParams params;
  params.PageWidth = 297;
  params.PageHeight = 210;
  ExportImageToPdf(d.image, pdf.string(), params);
  // LayoutExportMode keeps its default here, which has to give one page for each layout of the
  // database.
  EXPECT_EQ(Pages(pdf).size(), static_cast<std::size_t>(d.db.LayoutCount()));
  const std::string bytes = testing::ReadFile(pdf);
  // The page size in millimetres turned into points of 1/72 inch: 297 / 25.4 * 72 = 841.89 and 210
  // / 25.4 * 72 = 595.28.
  EXPECT_NE(bytes.find("/MediaBox [0 0 841.89 595.28]"), std::string::npos);
  // The image given to the export is left as it was.
  EXPECT_FALSE(d.image.ExportMode());
  EXPECT_EQ(d.image.ColorOverride(), 0);
}

TEST_F(DrawingExportTest, FailuresAreClearAndLeaveNoFile) {
  // The mixed-case extension still has to select the DWG reader; the header message expected below
  // shows that it did.
  const fs::path dwg = Write("plan.DwG", "AC1015 not really");
  const fs::path pdf = dir_ / "plan.pdf";
  try {
    ExportDrawingToPdf(dwg.string(), pdf.string(), TsgExportParams{});
    ADD_FAILURE() << "a truncated DWG file converted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "DWG file header is corrupted");
  }
  // Holds whether the output is not opened at all or is removed after the failure; what counts is
  // that no partial PDF stays behind.
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_THROW(ExportDrawingToPdf((dir_ / "missing.dxf").string(), pdf.string(), {}),
               std::exception);
  EXPECT_FALSE(fs::exists(pdf));
  // An empty file is no drawing, whatever its name.
  const fs::path empty = Write("empty.dwg", "");
  EXPECT_THROW(ExportDrawingToPdf(empty.string(), pdf.string(), TsgExportParams{}), EsgImageError);
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(DrawingExportTest, ExternalReferenceIsFoundBesideTheDrawing) {
  // The reference names a Windows path in another letter case.
  Write("Part.dxf",
        "0\nSECTION\n2\nENTITIES\n"
        "0\nCIRCLE\n8\n0\n62\n3\n10\n0.0\n20\n0.0\n40\n5.0\n"
        "0\nENDSEC\n0\nEOF\n");
  // Flag 4 in group 70 marks the block as an external reference and group 1 holds its path. The
  // path says PART.DXF behind a backslash while the file on disk is Part.dxf, so the lookup must
  // cope with the separator and, on some file systems, with the letter case.
  const fs::path main =
      Write("main.dxf",
            "0\nSECTION\n2\nBLOCKS\n"
            "0\nBLOCK\n8\n0\n2\nPART\n70\n4\n10\n0.0\n20\n0.0\n3\nPART\n1\n.\\PART.DXF\n"
            "0\nENDBLK\n8\n0\n0\nENDSEC\n"
            "0\nSECTION\n2\nENTITIES\n"
            "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n40.0\n21\n20.0\n"
            "0\nINSERT\n8\n0\n2\nPART\n10\n30.0\n20\n10.0\n"
            "0\nENDSEC\n0\nEOF\n");
  const fs::path pdf = dir_ / "main.pdf";
  TsgExportParams params;
  params.LayoutExportMode = 0;
  ExportDrawingToPdf(main.string(), pdf.string(), params);
  const std::vector<std::string> pages = Pages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  // The referenced drawing's green circle is drawn.
  EXPECT_NE(pages[0].find("0.00 1.00 0.00 RG"), std::string::npos);

  // Switching off the top drawing's "PART|0" hides the reference's layer "0".
  const fs::path off =
      Write("off.dxf",
            "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
            "0\nLAYER\n2\nPART|0\n70\n0\n62\n-3\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
            "0\nSECTION\n2\nBLOCKS\n"
            "0\nBLOCK\n8\n0\n2\nPART\n70\n4\n10\n0.0\n20\n0.0\n3\nPART\n1\nPart.dxf\n"
            "0\nENDBLK\n8\n0\n0\nENDSEC\n"
            "0\nSECTION\n2\nENTITIES\n"
            "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n40.0\n21\n20.0\n"
            "0\nINSERT\n8\n0\n2\nPART\n10\n30.0\n20\n10.0\n"
            "0\nENDSEC\n0\nEOF\n");
  ExportDrawingToPdf(off.string(), pdf.string(), params);
  const std::vector<std::string> hidden = Pages(pdf);
  ASSERT_EQ(hidden.size(), 1u);
  // The line on the top drawing's own layer "0" must still be stroked; the missing green below
  // then comes from the hidden reference and not from an empty page.
  EXPECT_NE(hidden[0].find("\r\nS\r\n"), std::string::npos);
  EXPECT_EQ(hidden[0].find("0.00 1.00 0.00 RG"), std::string::npos);
}

TEST_F(DrawingExportTest, ImageClassFollowsTheExtension) {
  EXPECT_NE(dynamic_cast<TsgDWGImage*>(CreateDrawingImage("a/B.DWG").get()), nullptr);
  EXPECT_NE(dynamic_cast<TsgDWGImage*>(CreateDrawingImage("b.dwg").get()), nullptr);
  EXPECT_NE(dynamic_cast<TsgCADdxfImage*>(CreateDrawingImage("c.dxf").get()), nullptr);
  // The expected fallback is the DXF image: "dwgx" is not taken for "dwg", and a name without an
  // extension is accepted as well.
  EXPECT_NE(dynamic_cast<TsgCADdxfImage*>(CreateDrawingImage("d.dwgx").get()), nullptr);
  EXPECT_NE(dynamic_cast<TsgCADdxfImage*>(CreateDrawingImage("noext").get()), nullptr);
}

// Which corpus files fail is not pinned. A file either converts with a sound cross-reference table
// or throws a message of more than five characters and leaves no PDF; one success is enough, and
// both counts go into the test report.
TEST_F(DrawingExportTest, CorpusDxfFilesConvertOrFailClearly) {
  const fs::path corpus = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dxf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus folder missing: " << corpus;
  int converted = 0, failed = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const fs::path pdf = dir_ / (entry.path().stem().string() + ".pdf");
    try {
      ExportDrawingToPdf(entry.path().string(), pdf.string(), TsgExportParams{});
      ++converted;
      const std::string bytes = testing::ReadFile(pdf);
      EXPECT_EQ(testing::CheckCrossReference(bytes), "") << entry.path();
    } catch (const std::exception& e) {
      ++failed;
      EXPECT_GT(std::string(e.what()).size(), 5u) << entry.path();
      EXPECT_FALSE(fs::exists(pdf)) << entry.path();
    }
  }
  EXPECT_GT(converted, 0);
  RecordProperty("converted", converted);
  RecordProperty("failed", failed);
}

}  // namespace
}  // namespace plotwright
