// Every legacy DWG file of the corpus (releases 1.4 to 12) loads into a
// drawing with the entities it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "dwg/dwg_converter.h"
#include "dwg/dwg_errors.h"
#include "legacy_test_util.h"
#include "model/layouts.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

// The root comes from a macro fixed at build time. Both tests skip when this directory is absent,
// so a machine without the corpus reports a skip and not a failure.
fs::path CorpusDwg() { return fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg"; }

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector, not an exception, so the problem first shows in the load.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Model-space entities by class, and the drawing's blocks, after the whole
// DWG load (version detection, the legacy reader, the shared steps).
std::map<std::string, int> Census(const fs::path& path) {
  TsgDWGConverter conv;
  const auto bytes = ReadFile(path);
  LoadDwgFromMemory(conv, bytes);
  std::map<std::string, int> counts = testing::ClassCounts(conv.ModelSpaceBlock());
  // The block count shares the map with the class counts, so an expectation can name "blocks" like
  // a class.
  counts["blocks"] = conv.SectionByKind(skBlocks)->Count();
  return counts;
}

TEST(LegacyCorpus, EveryLegacyFileLoadsOrIsRefusedCleanly) {
  if (!fs::is_directory(CorpusDwg())) GTEST_SKIP() << "no corpus at " << CorpusDwg();
  int loaded = 0;
  for (const char* tag : {"AC1.40", "AC2.10", "AC1003", "AC1004", "AC1006", "AC1009"}) {
    // With the error code, a release directory that is missing gives an empty range instead of
    // throwing, and the loop moves on to the next tag.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CorpusDwg() / tag, ec)) {
      SCOPED_TRACE(entry.path().string());
      try {
        Census(entry.path());
        // Reached only when the load did not throw, so refused files are not counted.
        ++loaded;
      } catch (const EdwgError& e) {
        // Only a file whose first bytes are no legacy tag is refused.
        EXPECT_NE(std::string(e.what()).find("Unsupported old DWG version ID"), std::string::npos);
      }
    }
  }
  // Without this check the test would pass with every release directory missing or every file
  // refused.
  EXPECT_GT(loaded, 0);
}

TEST(LegacyCorpus, EntitiesOfEachRelease) {
  if (!fs::is_directory(CorpusDwg())) GTEST_SKIP() << "no corpus at " << CorpusDwg();
  struct Expect {
    const char* file;
    std::map<std::string, int> counts;
  };
  // Only the names listed for a file are compared, each for an exact count; other classes in the
  // drawing do not fail the test.
  const Expect expects[] = {
      {"AC1.40/libredwg_r1.4_entities.dwg",
       {{"TsgDXFLine", 1},
        {"TsgDXFArc", 1},
        {"TsgDXFCircle", 1},
        {"TsgDXFText", 1},
        {"TsgDXFTrace", 1},
        {"TsgDXFSolid", 1},
        {"TsgDXFInsert", 1},
        {"TsgCADMInsert", 1}}},
      {"AC1003/dim.dwg", {{"TsgDXFDimension", 5}, {"TsgDXFCircle", 1}, {"TsgDXFArc", 1}}},
      {"AC1004/libredwg_r9_entities.dwg",
       {{"TsgDXFLine", 2},
        {"TsgDXFPolyline", 2},
        {"TsgDXFDimension", 1},
        {"TsgDXFAttdef", 1},
        {"TsgDXF3dFace", 1}}},
      {"AC1006/libredwg_r10_entities.dwg",
       {{"TsgDXFLine", 2}, {"TsgDXFPolyline", 2}, {"TsgDXFDimension", 1}, {"TsgDXFInsert", 2}}},
      {"AC1009/libredwg_r11_entities-2d.dwg",
       {{"TsgDXFLine", 1},
        {"TsgDXFPolyline", 1},
        {"TsgDXFDimension", 1},
        {"TsgDXFText", 1},
        {"TsgDXFPoint", 1}}},
      {"AC1009/libredwg_r11_entities-3d.dwg", {{"TsgDXF3dFace", 1}, {"TsgDXFInsert", 2}}},
      {"AC2.10/block.dwg", {{"blocks", 4}}},
  };
  for (const Expect& e : expects) {
    const fs::path path = CorpusDwg() / e.file;
    // A partial corpus is accepted: an absent drawing is passed over without a message.
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(e.file);
    const auto counts = Census(path);
    for (const auto& [name, n] : e.counts) {
      // A class absent from the census counts as 0, so a lost arc in dim.dwg fails as 0 against 1.
      const auto it = counts.find(name);
      EXPECT_EQ(it == counts.end() ? 0 : it->second, n) << name;
    }
  }
}

}  // namespace
}  // namespace plotwright
