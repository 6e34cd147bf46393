// The command line over every real drawing of the corpus: each drawing either
// becomes a sound PDF or is reported with a message, and the combined PDF holds
// exactly the pages of the separate ones, in list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_test_support.h"
#include "cli/cli_run.h"

namespace plotwright {
namespace {

using testing::ReadPdf;
using testing::ScratchDir;
namespace fs = std::filesystem;

TEST(CliCorpus, EveryDrawingConvertsOrIsReportedAndTheCombinedPdfAgrees) {
  const fs::path corpus = PLOTWRIGHT_CORPUS_DIR;
  if (!fs::is_directory(corpus)) {
    GTEST_SKIP() << "corpus folder " << corpus << " is missing; corpus runs skipped";
  }
  // corpus/dxf and every release folder below corpus/dwg, gathered as the
  // program gathers folders; drawings whose PDF name repeats are left out so
  // each separate PDF belongs to one drawing.
  std::vector<std::string> folders;
  if (fs::is_directory(corpus / "dxf")) folders.push_back((corpus / "dxf").string());
  if (fs::is_directory(corpus / "dwg")) {
    for (const auto& entry : fs::directory_iterator(corpus / "dwg")) {
      if (entry.is_directory()) folders.push_back(entry.path().string());
    }
  }
  std::sort(folders.begin(), folders.end());
  CliOptions options;
  std::vector<std::string> pdf_names;
  std::set<std::string> seen;
  for (const BatchItem& item : CollectInputs(folders).Items) {
    const std::string pdf = PdfFileName(item.Name);
    if (!seen.insert(pdf).second) continue;
    options.Inputs.push_back(item.Path.string());
    pdf_names.push_back(pdf);
  }
  ASSERT_FALSE(options.Inputs.empty());

  ScratchDir dir;
  options.OutputDir = dir / "separate";
  std::unique_ptr<DrawingConverter> converter = MakeDrawingConverter();
  std::ostringstream err;
  const int status = RunCli(options, *converter, err, false);

  // Each failure is one "FILE: message" line; "FILE: warning: ..." lines
  // belong to drawings that converted with something left out.
  std::set<std::string> failed;
  std::istringstream lines(err.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": warning: ") != std::string::npos) continue;
    const auto input =
        std::find_if(options.Inputs.begin(), options.Inputs.end(), [&](const std::string& path) {
          return line.rfind(path + ": ", 0) == 0 && line.size() > path.size() + 2;
        });
    ASSERT_NE(input, options.Inputs.end()) << line;
    failed.insert(*input);
  }
  EXPECT_EQ(status, failed.empty() ? kExitConverted : kExitFailed);

  std::vector<int> expected_pages;
  for (std::size_t i = 0; i < options.Inputs.size(); ++i) {
    const fs::path pdf = dir / "separate" / pdf_names[i];
    const bool reported = failed.count(options.Inputs[i]) != 0;
    EXPECT_NE(fs::exists(pdf), reported) << options.Inputs[i];
    if (!fs::exists(pdf)) continue;
    EXPECT_TRUE(testing::QpdfCheckPasses(pdf)) << pdf;
    const auto widths = ReadPdf(pdf).widths;
    expected_pages.insert(expected_pages.end(), widths.begin(), widths.end());
  }

  CliOptions combined = options;
  combined.OutputDir.clear();
  combined.CombineFile = dir / "all.pdf";
  combined.Params.Title = "Corpus";
  std::ostringstream combined_err;
  const int combined_status = RunCli(combined, *converter, combined_err, false);
  if (expected_pages.empty()) {
    EXPECT_EQ(combined_status, kExitFailed);
    return;
  }
  EXPECT_EQ(combined_status, status) << combined_err.str();
  ASSERT_TRUE(fs::exists(dir / "all.pdf")) << combined_err.str();
  EXPECT_TRUE(testing::QpdfCheckPasses(dir / "all.pdf"));
  const auto merged = ReadPdf(dir / "all.pdf");
  EXPECT_EQ(merged.widths, expected_pages);
  EXPECT_EQ(merged.info.at("/Title"), "Corpus");
}

}  // namespace
}  // namespace plotwright
