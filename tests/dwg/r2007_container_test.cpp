// The release 2007 container: real files rebuild into the release 2000
// layout; built files with damaged or lying parts fail cleanly or lose only
// what was damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_converter.h"
#include "dwg/dwg_errors.h"
#include "r2007_test_util.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

using r2007test::TBytes;
using r2007test::TSectionContent;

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

// Through the whole reader: no object of these files may be left out (line
// types, class names and strings of release 2007 objects have rules of their
// own).
TEST(R2007Corpus, EveryFileLoadsWithoutObjectsLeftOut) {
  const fs::path folder = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg" / "AC1021";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".dwg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    TsgDWGConverter conv;
    TdwgLoadResult result;
    ASSERT_NO_THROW(result = LoadDwgFromFile(conv, entry.path().string()));
    EXPECT_GT(result.ObjectCount, 0);
    EXPECT_EQ(result.FailedCount, 0) << (result.Warnings.empty() ? "" : result.Warnings.front());
  }
}

// A small drawing's sections: a header and classes page with their
// sentinels, a two-page objects section, and parts the image leaves out.
std::vector<TSectionContent> SmallDrawing() {
  TBytes header(kHeaderSentinel, kHeaderSentinel + 16);
  for (int i = 0; i < 100; ++i) header.push_back(static_cast<std::uint8_t>(i * 7));
  TBytes classes(kClassesSentinel, kClassesSentinel + 16);
  classes.resize(60, 0x11);
  TBytes objects1(600), objects2(300);
  for (std::size_t i = 0; i < objects1.size(); ++i) objects1[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < objects2.size(); ++i) objects2[i] = static_cast<std::uint8_t>(~i);
  TSectionContent stored{"AcDb:Handles", {TBytes{0x00, 0x02, 0x12, 0x34}}};
  stored.Compress = false;
  TSectionContent plain{"AcDb:SummaryInfo", {TBytes(40, 0x22)}};
  plain.Encoding = 1;
  return {
      {"AcDb:Header", {header}},
      {"AcDb:Preview", {TBytes(50, 0x33)}},  // not part of the image
      {"acdb:classes", {classes}},           // names compare ignoring case
      stored,
      {"AcDb:AcDbObjects", {objects1, objects2}},
      plain,
  };
}

TEST(R2007Container, BuiltFileRebuildsSectionByNumber) {
  const auto built = SmallDrawing();
  const TdwgRebuiltImage image = RebuildR2007Image(r2007test::BuildR2007File(built));
  ASSERT_EQ(image.LocatorCount, 6);
  EXPECT_EQ(SectionBytes(image, 0), built[0].Pages[0]);
  EXPECT_EQ(SectionBytes(image, 1), built[2].Pages[0]);
  EXPECT_EQ(SectionBytes(image, 2), built[3].Pages[0]);
  TBytes objects = built[4].Pages[0];
  objects.insert(objects.end(), built[4].Pages[1].begin(), built[4].Pages[1].end());
  EXPECT_EQ(SectionBytes(image, 3), objects);
  EXPECT_EQ(SectionBytes(image, 4), built[5].Pages[0]);
  EXPECT_TRUE(SectionBytes(image, 5).empty());  // no template: an empty section
  // Sections follow each other in number order after the locator records.
  const auto locators = Locators(image);
  EXPECT_EQ(locators[0].Seeker, 0x58u);
  for (int i = 1; i < 6; ++i)
    EXPECT_EQ(locators[i].Seeker, locators[i - 1].Seeker + locators[i - 1].Size);
  EXPECT_EQ(image.Data.size(), locators[5].Seeker + locators[5].Size);
}

TEST(R2007Container, HeaderWordsAreCorrectedOrRefused) {
  const auto built = SmallDrawing();
  const TBytes clean = r2007test::BuildR2007File(built);
  const TBytes expected = RebuildR2007Image(clean).Data;
  // 24 consecutive damaged bytes are 8 per interleaved word: corrected.
  TBytes damaged = clean;
  for (std::size_t i = 0x80 + 30; i < 0x80 + 54; ++i) damaged[i] ^= 0xA5;
  EXPECT_EQ(RebuildR2007Image(damaged).Data, expected);
  // A ninth error in one word is past the limit.
  damaged[0x80 + 30 + 3 * 20] ^= 0x01;
  try {
    RebuildR2007Image(damaged);
    FAIL() << "uncorrectable header accepted";
  } catch (const EsgRSCoderError& e) {
    EXPECT_STREQ(e.what(), "RS decoder error. DWG file is corrupted!");
  }
}

TEST(R2007Container, DamagedDataPageIsLeftOut) {
  auto built = SmallDrawing();
  const TBytes clean = r2007test::BuildR2007File(built);
  // The first objects page follows the header, preview, classes and handles
  // pages (0x80-byte padded); three errors in one of its words are too many.
  std::size_t pageStart = 0x480;
  for (int i = 0; i < 4; ++i) {
    const TBytes& page = built[i].Pages[0];
    const std::size_t body = built[i].Compress ? r2007test::Compress(page).size() : page.size();
    const std::size_t words = (((body + 7) & ~std::size_t{7}) + 250) / 251;
    pageStart += (words * 255 + 0x7F) & ~std::size_t{0x7F};
  }
  TBytes damaged = clean;
  const std::size_t words =
      (((r2007test::Compress(built[4].Pages[0]).size() + 7) & ~std::size_t{7}) + 250) / 251;
  for (std::size_t i = 0; i < 3; ++i) damaged[pageStart + i * words] ^= 0xFF;
  const TdwgRebuiltImage image = RebuildR2007Image(damaged);
  EXPECT_EQ(SectionBytes(image, 3), built[4].Pages[1]);  // the second page moved up
  EXPECT_EQ(SectionBytes(image, 0), built[0].Pages[0]);
  // Two errors in the word are corrected.
  damaged = clean;
  for (std::size_t i = 0; i < 2; ++i) damaged[pageStart + i * words] ^= 0xFF;
  EXPECT_EQ(RebuildR2007Image(damaged).Data, RebuildR2007Image(clean).Data);
}

// Offsets of the records in the built section map: sections in the order the test gives them,
// each a 64-byte record, its UTF-16 name with a final 0, 56 bytes per page.
std::size_t SectionRecordAt(const std::vector<TSectionContent>& built, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index; ++i) {
    at += 64 + (built[i].Name.size() + 1) * 2 + 56 * built[i].Pages.size();
  }
  return at;
}

TEST(R2007Container, LyingMapsLoseOnlyWhatTheyLieAbout) {
  const auto built = SmallDrawing();
  const std::size_t objects = SectionRecordAt(built, 4);
  const std::size_t objectsPages = objects + 64 + (built[4].Name.size() + 1) * 2;
  struct TCase {
    const char* what;
    r2007test::TBuildEdits edits;
    int section;       // the section that changes
    std::size_t size;  // its size in the image
  };
  auto sectionMapEdit = [](std::size_t at, std::uint64_t value) {
    r2007test::TBuildEdits e;
    e.SectionMap = [=](TBytes& map) { r2007test::PutLE(map, at, value, 8); };
    return e;
  };
  const TCase cases[] = {
      {"page count above the page ids", sectionMapEdit(objects + 56, 1000), 3, 0},
      {"negative page count", sectionMapEdit(objects + 56, ~std::uint64_t{0}), 3, 0},
      {"page id not in the page map", sectionMapEdit(objectsPages + 16, 999), 3, 300},
      {"page id past the maximum", sectionMapEdit(objectsPages + 16, std::uint64_t{1} << 62), 3,
       300},
      {"decompressed size beyond any allowance",
       sectionMapEdit(objectsPages + 24, std::uint64_t{1} << 40), 3, 300},
      {"compressed size beyond its page", sectionMapEdit(objectsPages + 32, 1 << 20), 3, 300},
      {"name length past the map", sectionMapEdit(objects + 32, 1 << 20), 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TdwgRebuiltImage image = RebuildR2007Image(r2007test::BuildR2007File(built, c.edits));
    EXPECT_EQ(SectionBytes(image, c.section).size(), c.size);
    EXPECT_EQ(SectionBytes(image, 0), built[0].Pages[0]);  // what came before is kept
  }
}

TEST(R2007Container, NegativePageIdsAreStoredByTheirAbsoluteValue) {
  const auto built = SmallDrawing();
  r2007test::TBuildEdits edits;
  // The header's page is page 1, the first entry of the page map.
  edits.PageMap = [](TBytes& map) { r2007test::PutLE(map, 8, ~std::uint64_t{0}, 8); };
  const TdwgRebuiltImage image = RebuildR2007Image(r2007test::BuildR2007File(built, edits));
  EXPECT_EQ(SectionBytes(image, 0), built[0].Pages[0]);
}

TEST(R2007Container, BrokenHeadersFail) {
  const auto built = SmallDrawing();
  auto recordEdit = [](int field, std::uint64_t value) {
    r2007test::TBuildEdits e;
    e.Record = [=](TBytes& record) { r2007test::PutLE(record, field * 8, value, 8); };
    return e;
  };
  struct TCase {
    const char* what;
    r2007test::TBuildEdits edits;
  };
  r2007test::TBuildEdits bigHeader;
  bigHeader.Header = [](TBytes& header) { r2007test::PutLE(header, 24, 273, 4); };
  const TCase cases[] = {
      {"page map offset past the file", recordEdit(7, std::uint64_t{1} << 40)},
      {"page map compressed size past the file", recordEdit(10, std::uint64_t{1} << 33)},
      {"page map size beyond any allowance", recordEdit(11, std::uint64_t{1} << 40)},
      {"no correction factor", recordEdit(3, 0)},
      {"huge correction factor", recordEdit(3, std::uint64_t{1} << 50)},
      {"section map page missing", recordEdit(24, 77)},
      {"section map size beyond any allowance", recordEdit(25, std::uint64_t{1} << 40)},
      {"header compressed size above 272", bigHeader},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(RebuildR2007Image(r2007test::BuildR2007File(built, c.edits)), EsgError);
  }
  try {
    RebuildR2007Image(r2007test::BuildR2007File(built, bigHeader));
  } catch (const EdwgError& e) {
    EXPECT_STREQ(e.what(), "Error in DWG 2007 header");
  }
  // A maximum page id near the top of the range allocates nothing for it.
  const TdwgRebuiltImage image =
      RebuildR2007Image(r2007test::BuildR2007File(built, recordEdit(13, ~std::uint64_t{0} - 1)));
  EXPECT_EQ(SectionBytes(image, 0), built[0].Pages[0]);
}

TEST(R2007Container, TruncatedFilesFailCleanly) {
  const TBytes file = r2007test::BuildR2007File(SmallDrawing());
  for (std::size_t size : {std::size_t{0}, std::size_t{6}, std::size_t{0x47F}, std::size_t{0x480},
                           file.size() / 2, file.size() - 300, file.size() - 1}) {
    SCOPED_TRACE(size);
    try {
      RebuildR2007Image(std::span(file).first(size));
    } catch (const EsgError&) {
    }
  }
}

}  // namespace
}  // namespace plotwright
