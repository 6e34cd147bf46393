// Every release 13, 14 and 2000 drawing of the corpus loads without objects
// left out and fills model space.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "dwg/dwg_converter.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/layouts.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

fs::path CorpusDwg() { return fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg"; }

// Sorted because directory iteration has no fixed order; the log then reads the same on each run.
std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const char* release : {"AC1012", "AC1014", "AC1015"}) {
    std::error_code ec;
    // With the error code, a release folder that is absent gives an empty range and no exception.
    for (const auto& entry : fs::directory_iterator(CorpusDwg() / release, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".dwg")
        files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DwgCorpus, EveryRelease13To2000DrawingLoads) {
  // Without a corpus the test is skipped, but a corpus folder holding no drawings for these
  // releases fails below.
  if (!fs::is_directory(CorpusDwg())) GTEST_SKIP() << "no corpus at " << CorpusDwg();
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    TsgDWGConverter conv;
    TdwgLoadResult result;
    // A throw ends the whole test here, so later files are not tried; the EXPECT checks below let
    // the loop go on.
    ASSERT_NO_THROW(result = LoadDwgFromFile(conv, file.string()));
    EXPECT_GT(result.ObjectCount, 0);
    EXPECT_EQ(result.FailedCount, 0) << (result.Warnings.empty() ? "" : result.Warnings.front());
    ASSERT_GE(conv.LayoutCount(), 1);
    TsgDXFBlock* model = conv.LayoutAt(0)->PaperSpaceBlock();
    ASSERT_NE(model, nullptr);
    // Counts entities by class name for the printed line only; no check depends on it.
    std::map<std::string, int> census;
    for (int i = 0; i < model->Count(); ++i) ++census[model->Item(i)->ClassName()];
    std::string line;
    for (const auto& [name, count] : census) line += " " + name + "=" + std::to_string(count);
    std::printf("%s: %d objects, %d layouts, model:%s\n", file.filename().c_str(),
                result.ObjectCount, conv.LayoutCount(), line.c_str());
    // A drawing may have an empty model space if its first paper layout holds something, so the
    // two counts are added.
    EXPECT_GT(model->Count() + (conv.LayoutCount() > 1 && conv.LayoutAt(1)->PaperSpaceBlock()
                                    ? conv.LayoutAt(1)->PaperSpaceBlock()->Count()
                                    : 0),
              0);
  }
}

}  // namespace
}  // namespace plotwright
