// Every paged DWG file of the corpus (releases 2004 to 2018) rebuilds into an
// image whose header and classes sections start with their sentinels and
// whose object map reads into pages that point into the objects section.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dwg/dwg_containers.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both sentinels are 16 bytes long and differ from the first byte on, so swapped header and
// classes sections would be noticed.
const Bytes kHeaderSentinel = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                               0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
const Bytes kClassesSentinel = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

// The version is taken from the release folder, not read from the file.
struct TPagedCorpusFile {
  fs::path Path;
  FileVersion Version;
};

// With the error code overload a missing release folder yields no entries instead of throwing, so
// a partial corpus still runs. Subfolders are not searched, and the extension must be lower case.
std::vector<TPagedCorpusFile> PagedCorpusFiles() {
  const fs::path root = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg";
  const std::pair<const char*, FileVersion> releases[] = {
      {"AC1018", acR2004}, {"AC1024", acR2010}, {"AC1027", acR2013}, {"AC1032", acR2018}};
  std::vector<TPagedCorpusFile> files;
  for (const auto& [tag, version] : releases) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / tag, ec)) {
      if (entry.path().extension() == ".dwg") files.push_back({entry.path(), version});
    }
  }
  // Directory order is unspecified; sorting gives a repeatable run.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return files;
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TSectionSpan {
  std::uint32_t Seeker = 0;
  std::uint32_t Size = 0;
};

// Little-endian, with no bounds check: four bytes must be available at the offset. The cast keeps
// a top byte of 0x80 or more out of the sign bit of int.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The size is tested first so that the comparison cannot run beyond a short section. The section
// itself must already be known to lie inside the image.
bool StartsWith(const Bytes& image, const TSectionSpan& section, const Bytes& prefix) {
  return section.Size >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), image.begin() + section.Seeker);
}

// Modular chars: 7 bits a byte, low group first; the signed form keeps the
// sign in bit 6 of its last byte.
bool ReadModular(const Bytes& d, std::size_t& at, std::size_t end, bool isSigned,
                 std::int64_t& value) {
  // Unsigned 0x82 0x01 gives 2 + (1 << 7) = 130; signed 0x45 gives -5.
  std::uint64_t result = 0;
  // At most nine bytes are taken, 63 bits in total, so the result fits a signed 64-bit value.
  for (int shift = 0; at < end && shift < 63; shift += 7) {
    const std::uint8_t b = d[at++];
    if (b & 0x80) {
      result |= std::uint64_t{b & 0x7Fu} << shift;
      continue;
    }
    if (isSigned) {
      result |= std::uint64_t{b & 0x3Fu} << shift;
      value = (b & 0x40) ? -static_cast<std::int64_t>(result) : static_cast<std::int64_t>(result);
    } else {
      result |= std::uint64_t{b & 0x7Fu} << shift;
      value = static_cast<std::int64_t>(result);
    }
    return true;
  }
  // Reached when the input ends, or nine bytes pass, without a final byte. The value is left
  // untouched, but the position has moved.
  return false;
}

TEST(PagedCorpus, EveryFileRebuildsIntoAReadableImage) {
  const auto files = PagedCorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no paged DWG files under " << PLOTWRIGHT_CORPUS_DIR;
  for (const TPagedCorpusFile& file : files) {
    SCOPED_TRACE(file.Path.filename().string());
    const Bytes bytes = ReadFile(file.Path);
    TdwgRebuiltImage image;
    ASSERT_NO_THROW(image = RebuildPagedImage(bytes, file.Version));
    const Bytes& data = image.Data;
    // 0x58 is 0x19 + 7 * 9, room for seven locators to be read.
    ASSERT_GE(data.size(), 0x58u);

    std::vector<std::optional<TSectionSpan>> sections(7);
    for (int i = 0; i < image.LocatorCount; ++i) {
      const std::size_t at = 0x19 + 9 * static_cast<std::size_t>(i);
      const TSectionSpan span{U32(data, at + 1), U32(data, at + 5)};
      // Must come before the number is used as an index into the seven slots. The next check adds
      // in 64 bits, so a huge size cannot wrap around and pass.
      ASSERT_LT(data[at], 7);
      ASSERT_LE(std::uint64_t{span.Seeker} + span.Size, data.size());
      sections[data[at]] = span;
    }
    // Fatal on purpose, since the optionals are dereferenced right after.
    ASSERT_TRUE(sections[0] && sections[1] && sections[2] && sections[3]);
    EXPECT_TRUE(StartsWith(data, *sections[0], kHeaderSentinel));
    EXPECT_TRUE(StartsWith(data, *sections[1], kClassesSentinel));
    EXPECT_EQ(sections[6].has_value(), file.Version >= acR2013);

    // The object map: big-endian page sizes, handle and location deltas.
    const TSectionSpan map = *sections[2];
    const TSectionSpan objects = *sections[3];
    ASSERT_EQ(objects.Seeker, map.Seeker + map.Size);
    // Location deltas start from the end of the map, which is the first byte of the objects
    // section, so a first delta of 0 means the first object.
    std::int64_t location = map.Seeker + map.Size;
    std::size_t at = map.Seeker;
    const std::size_t mapEnd = map.Seeker + map.Size;
    int pages = 0;
    int entries = 0;
    int inside = 0;
    for (;;) {
      ASSERT_LE(at + 2, mapEnd);
      // Big-endian, unlike the locators: 0x07 0xF8 is 2040. The size counts its own two bytes but
      // not the CRC, so a value of 2 is an empty page and ends the map.
      const std::size_t pageSize = std::size_t{data[at]} << 8 | data[at + 1];
      if (pageSize <= 2) break;
      ASSERT_LE(pageSize, 2040u);
      ASSERT_LE(at + pageSize + 2, mapEnd);
      const std::size_t pageEnd = at + pageSize;
      for (at += 2; at < pageEnd;) {
        std::int64_t handleDelta = 0;
        std::int64_t locationDelta = 0;
        ASSERT_TRUE(ReadModular(data, at, pageEnd, false, handleDelta));
        ASSERT_TRUE(ReadModular(data, at, pageEnd, true, locationDelta));
        // Handles must strictly increase within a page; a zero delta would list the same one
        // twice.
        ASSERT_GT(handleDelta, 0);
        location += locationDelta;
        ASSERT_GE(location, objects.Seeker);
        // A location before the section is fatal above, while one past its end is only left out of
        // this count.
        if (location < std::int64_t{objects.Seeker} + objects.Size) ++inside;
        ++entries;
      }
      ASSERT_EQ(at, pageEnd);
      at += 2;  // the page CRC
      ++pages;
    }
    EXPECT_GT(pages, 0);
    // Keeps a nearly empty map from passing the share check below, which for 1000 entries asks for
    // 970 inside.
    EXPECT_GT(entries, 50);
    // Saved files may list a few objects past the objects data (none of them
    // reaches the DXF twins); the rest must lie inside it.
    EXPECT_GE(inside * 100, entries * 97);
  }
}

}  // namespace
}  // namespace plotwright
