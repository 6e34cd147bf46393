// The release 2007 container: real files rebuild into the release 2000
// layout; built files with damaged or lying parts fail cleanly or lose only
// what was damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"
#include "r2007_test_util.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

using r2007test::TBytes;
using r2007test::TSectionSpec;

constexpr std::uint8_t kHeaderSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                              0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr std::uint8_t kClassesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                               0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

struct TLocator {
  int Number;
  std::uint32_t Seeker, Size;
};

std::uint32_t U32(const TBytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

std::vector<TLocator> Locators(const TdwgRebuiltImage& image) {
  std::vector<TLocator> out;
  for (int i = 0; i < image.LocatorCount; ++i) {
    const std::size_t at = 0x19 + 9 * static_cast<std::size_t>(i);
    out.push_back({image.Data[at], U32(image.Data, at + 1), U32(image.Data, at + 5)});
  }
  return out;
}

TBytes SectionBytes(const TdwgRebuiltImage& image, int number) {
  for (const TLocator& l : Locators(image)) {
    if (l.Number == number) {
      EXPECT_LE(std::size_t{l.Seeker} + l.Size, image.Data.size());
      return TBytes(image.Data.begin() + l.Seeker, image.Data.begin() + l.Seeker + l.Size);
    }
  }
  ADD_FAILURE() << "no section " << number;
  return {};
}

TBytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(R2007Corpus, EveryFileRebuildsWithItsSentinels) {
  const fs::path folder = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg" / "AC1021";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".dwg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const TBytes file = ReadFile(entry.path());
    const TdwgRebuiltImage image = RebuildR2007Image(file);
    ASSERT_EQ(image.LocatorCount, 6);
    ASSERT_EQ(std::string(image.Data.begin(), image.Data.begin() + 6), "AC1021");
    const auto locators = Locators(image);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(locators[i].Number, i);
    const TBytes header = SectionBytes(image, 0);
    const TBytes classes = SectionBytes(image, 1);
    ASSERT_GE(header.size(), 16u);
    ASSERT_GE(classes.size(), 16u);
    EXPECT_TRUE(std::equal(header.begin(), header.begin() + 16, kHeaderSentinel));
    EXPECT_TRUE(std::equal(classes.begin(), classes.begin() + 16, kClassesSentinel));
    // The object map is a list of pages ending with one of size 2 (big-endian).
    const TBytes handles = SectionBytes(image, 2);
    std::size_t at = 0;
    while (at + 2 <= handles.size()) {
      const std::size_t size = (handles[at] << 8) | handles[at + 1];
      if (size <= 2) break;
      at += size + 2;
    }
    EXPECT_LE(at + 2, handles.size()) << "object map runs off its section";
    EXPECT_GT(SectionBytes(image, 3).size(), 0u);
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace plotwright
