// Every DXF drawing of the corpus loads; text and binary twins give the same
// drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "dxf/dxf_loader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/layouts.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

fs::path CorpusDxf() { return fs::path(PLOTWRIGHT_CORPUS_DIR) / "dxf"; }

// Walks the corpus folder with its subfolders and keeps regular files by extension. The comparison
// is exact, so a name ending in upper-case .DXF is not picked up.
std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code passed, a folder that cannot be opened gives an empty range instead of an
  // exception.
  for (const auto& entry : fs::recursive_directory_iterator(CorpusDxf(), ec)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".dxf" || ext == ".dxfb")) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes repeated runs visit the drawings in the same
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

// Entities per class over every block, and the layouts with their entity counts.
std::map<std::string, int> Census(TsgDXFConverter& conv) {
  std::map<std::string, int> counts;
  if (TsgDXFEntity* blocks = conv.SectionByKind(skBlocks)) {
    counts["blocks"] = blocks->Count();
    for (int b = 0; b < blocks->Count(); ++b) {
      TsgDXFEntity* block = blocks->Item(b);
      for (int i = 0; i < block->Count(); ++i) ++counts[block->Item(i)->ClassName()];
    }
  }
  for (int l = 0; l < conv.LayoutCount(); ++l) {
    TsgDXFLayout* layout = conv.LayoutAt(l);
    TsgDXFBlock* block = layout->PaperSpaceBlock();
    // -1 marks a layout without a block, so it does not compare equal to a layout whose block is
    // empty.
    counts["layout " + layout->Name()] = block != nullptr ? block->Count() : -1;
  }
  return counts;
}

TEST(DxfCorpus, EveryDrawingLoads) {
  if (!fs::is_directory(CorpusDxf())) GTEST_SKIP() << "no corpus at " << CorpusDxf();
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  // The ASSERT macros leave the test, so the first drawing that fails one ends the loop; the trace
  // names that file.
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    TsgDXFConverter conv;
    ASSERT_NO_THROW(LoadDxfFromFile(conv, file.string()));
    ASSERT_GE(conv.LayoutCount(), 1);
    TsgDXFBlock* model = conv.LayoutAt(0)->PaperSpaceBlock();
    ASSERT_NE(model, nullptr);
  }
}

TEST(DxfCorpus, TextAndBinaryTwinsAgree) {
  if (!fs::is_directory(CorpusDxf())) GTEST_SKIP() << "no corpus at " << CorpusDxf();
  int pairs = 0;
  for (const char* version :
       {"AC1009", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"}) {
    const fs::path text = CorpusDxf() / (std::string("sample_") + version + "_ascii.dxf");
    const fs::path binary = CorpusDxf() / (std::string("sample_") + version + "_binary.dxf");
    if (!fs::exists(text) || !fs::exists(binary)) continue;
    SCOPED_TRACE(version);
    TsgDXFConverter a, b;
    EXPECT_FALSE(LoadDxfFromFile(a, text.string()).Binary);
    EXPECT_TRUE(LoadDxfFromFile(b, binary.string()).Binary);
    const auto ca = Census(a);
    // For a drawing with two layouts, the block count and the layouts make three keys, so a fourth
    // has to be an entity class. This keeps two empty drawings from passing as equal twins.
    EXPECT_GT(ca.size(), 3u);
    EXPECT_EQ(ca, Census(b));
    EXPECT_EQ(a.Header().ACADVer, b.Header().ACADVer);
    ++pairs;
  }
  // Skipping shows that nothing was compared, which a plain pass would hide.
  if (pairs == 0) GTEST_SKIP() << "no text/binary twins in the corpus";
}

}  // namespace
}  // namespace plotwright
