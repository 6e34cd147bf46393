// A real drawing with damaged objects: the drawing still loads, every other
// entity of model space is there in its order, and the result's warning says
// how many objects were left out and names the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "damaged_object_util.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

using namespace testing_dwg;

std::string Hex(std::uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
  return text;
}

TEST(DwgDamagedObjects, AreLeftOutWithAWarningAndTheRestLoads) {
  const fs::path path = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg/AC1015/example_2000.dwg";
  if (!fs::exists(path)) GTEST_SKIP() << "corpus file " << path << " is missing";
  const std::vector<std::uint8_t> file = ReadBytes(path);
  const std::vector<std::uint64_t> model = ModelSpaceHandles(file);
  ASSERT_GE(model.size(), 10u);

  // Positions in model space of the entities to damage: one, then two with
  // the later-drawn one first in the list.
  const std::vector<std::vector<std::size_t>> cases = {{model.size() / 2},
                                                       {2 * model.size() / 3, model.size() / 4}};
  for (const auto& positions : cases) {
    std::vector<std::uint64_t> damagedHandles;
    for (std::size_t p : positions) damagedHandles.push_back(model[p]);
    SCOPED_TRACE("damaged handle $" + Hex(damagedHandles.front()));
    const std::vector<std::uint8_t> damaged = WithDamagedObjects(file, damagedHandles);
    ASSERT_EQ(damaged.size(), file.size());

    TsgDWGConverter conv;
    TdwgLoadResult result;
    ASSERT_NO_THROW(result = LoadDwgFromMemory(conv, damaged));
    const std::uint64_t first = *std::min_element(damagedHandles.begin(), damagedHandles.end());
    const std::string expected =
        damagedHandles.size() == 1
            ? "1 object could not be read and was left out; its handle is $" + Hex(first)
            : std::to_string(damagedHandles.size()) +
                  " objects could not be read and were left out; the first has handle $" +
                  Hex(first);
    EXPECT_EQ(result.FailedCount, static_cast<int>(damagedHandles.size()));
    EXPECT_EQ(result.Warnings, std::vector<std::string>{expected});

    std::vector<std::uint64_t> expectedModel;
    for (std::uint64_t handle : model)
      if (std::find(damagedHandles.begin(), damagedHandles.end(), handle) == damagedHandles.end())
        expectedModel.push_back(handle);
    ASSERT_GE(conv.LayoutCount(), 1);
    const TsgDXFBlock* block = conv.LayoutAt(0)->PaperSpaceBlock();
    ASSERT_NE(block, nullptr);
    std::vector<std::uint64_t> loadedModel;
    for (int i = 0; i < block->Count(); ++i) loadedModel.push_back(block->Item(i)->Handle());
    EXPECT_EQ(loadedModel, expectedModel);
  }
}

}  // namespace
}  // namespace plotwright
