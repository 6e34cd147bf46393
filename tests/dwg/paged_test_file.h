// Builds small paged DWG files (releases 2004 to 2018) for the container
// tests: one page per section, data stored as literal runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/header_vars.h"

namespace plotwright::testing {

using Bytes = std::vector<std::uint8_t>;

// A section's place in the list passed to BuildPagedFile gives its number: index s becomes s + 1
// in both its page header and its description, since the section map opens with an empty entry.
struct TTestSection {
  std::string Name;
  Bytes Data;
  bool Compressed = true;
  bool WithPage = true;  // false: described with no pages
};

struct TTestFileOptions {
  FileVersion Version = acR2010;
  bool Gap = false;                             // a gap entry in the page map after the first page
  // Runs after every field is set and before scrambling, so it can override any of them. It must
  // not grow the block past 0x80 bytes, or the copy to 0x80 would run into the first page.
  std::function<void(Bytes&)> PatchHeader;      // the unscrambled 0x6C bytes
  std::function<void(Bytes&)> PatchSectionMap;  // the decompressed section map
  // Called twice per build, first with an own size of 0 and then with the real one, so it must
  // change the length the same way both times and keep no state between calls.
  std::function<void(Bytes&)> PatchPageMap;     // the decompressed page map
};

struct TTestFile {
  Bytes Data;
  // Sections without a page add no entry, so indexes can differ from the section list: with only
  // the second of three sections pageless, entry 1 belongs to the third.
  std::vector<std::size_t> SectionPageOffsets;  // per section with a page, file order
  std::size_t SectionMapOffset = 0;
  std::size_t PageMapOffset = 0;
};

// Little-endian. Writing at b.size() appends, and any bytes skipped over by the growth are zero.
inline void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutU64(Bytes& b, std::size_t at, std::uint64_t v) {
  PutU32(b, at, static_cast<std::uint32_t>(v));
  PutU32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}
// Does no bounds check: at + 4 must not exceed the size. The top byte is widened to unsigned first
// so that its shift cannot reach an int's sign bit.
inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// One literal run and the end mark: a valid stream for 4 bytes or more.
inline Bytes StoreAsLiterals(const Bytes& data) {
  Bytes out;
  const std::size_t n = data.size();
  if (n >= 4 && n <= 0x12) {
    out.push_back(static_cast<std::uint8_t>(n - 3));
  } else if (n > 0x12) {
    out.push_back(0);
    std::size_t rest = n - 0x12;
    // Stops at 0xFF rather than below it so the closing byte is never 0, which would read as
    // another 255. For n = 300, rest is 282, giving the prefix 00 00 1B; for n = 273 it is 00 FF.
    while (rest > 0xFF) {
      out.push_back(0);
      rest -= 0xFF;
    }
    out.push_back(static_cast<std::uint8_t>(rest));
  }
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), {0x11, 0x00, 0x00});
  return out;
}

// XORs with a generator that restarts from 1 on each call, so a second call restores the block.
// The first mask byte is 0x29.
inline void Scramble(Bytes& block) {
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : block) {
    seed = seed * 0x343FD + 0x269EC3;
    byte ^= static_cast<std::uint8_t>(seed >> 16);
  }
}

inline void PadTo32(Bytes& file) { file.resize((file.size() + 31) / 32 * 32, 0); }

inline TTestFile BuildPagedFile(const std::vector<TTestSection>& sections,
                                const TTestFileOptions& options = {}) {
  TTestFile result;
  Bytes& file = result.Data;
  // Reserves the space before the first page. The header at 0x80 is filled in last, because it
  // needs the ids and offsets of the maps.
  file.assign(0x100, 0);
  const char* tag = options.Version == acR2004   ? "AC1018"
                    : options.Version == acR2010 ? "AC1024"
                    : options.Version == acR2013 ? "AC1027"
                                                 : "AC1032";
  std::copy(tag, tag + 6, file.begin());
  file[0x13] = 30;

  std::vector<std::pair<std::int32_t, std::uint32_t>> pageMap;  // number, size
  // Section pages, the section map and the page map draw ids from this one counter. It starts at
  // 1, leaving 0 to mark a section without a page.
  std::uint32_t nextPage = 1;
  std::vector<std::uint32_t> sectionPages;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const TTestSection& section = sections[s];
    if (!section.WithPage) {
      sectionPages.push_back(0);
      continue;
    }
    const std::size_t at = file.size();
    const Bytes stored = section.Compressed ? StoreAsLiterals(section.Data) : section.Data;
    Bytes header(32, 0);
    PutU32(header, 0, 0x4163043B);
    PutU32(header, 4, static_cast<std::uint32_t>(s + 1));
    PutU32(header, 8, static_cast<std::uint32_t>(stored.size()));
    PutU32(header, 12, static_cast<std::uint32_t>(section.Data.size()));
    for (std::size_t w = 0; w < 32; w += 4) {
      // The mask depends on the page's own file offset, so a page cannot be moved without masking
      // its header again. At 0x100 the mask is 0x4164526B.
      PutU32(header, w, GetU32(header, w) ^ (0x4164536Bu ^ static_cast<std::uint32_t>(at)));
    }
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), stored.begin(), stored.end());
    PadTo32(file);
    result.SectionPageOffsets.push_back(at);
    // The size covers header, data and padding, so adding up the sizes in order gives the offset
    // of the next page.
    pageMap.push_back(
        {static_cast<std::int32_t>(nextPage), static_cast<std::uint32_t>(file.size() - at)});
    sectionPages.push_back(nextPage++);
    // The gap takes no page id but must be listed, or offsets summed from the map would fall 0x40
    // short for every later page.
    if (options.Gap && pageMap.size() == 1) {
      file.resize(file.size() + 0x40, 0xCC);
      pageMap.push_back({-1, 0x40});
    }
  }

  // Section map: header, an empty first description, one per section.
  Bytes map(20, 0);
  const auto count = static_cast<std::uint32_t>(sections.size() + 1);
  PutU32(map, 0, count);
  PutU32(map, 4, 2);
  PutU32(map, 8, 0x7400);
  PutU32(map, 12, 0);
  PutU32(map, 16, count);
  Bytes empty(0x60, 0);
  PutU32(empty, 0x0C, 0x7400);
  PutU32(empty, 0x10, 1);
  PutU32(empty, 0x14, 2);
  map.insert(map.end(), empty.begin(), empty.end());
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const TTestSection& section = sections[s];
    Bytes d(0x60, 0);
    PutU64(d, 0, section.Data.size());
    PutU32(d, 0x08, section.WithPage ? 1 : 0);
    PutU32(d, 0x0C, 0x7400);
    PutU32(d, 0x10, 1);
    PutU32(d, 0x14, section.Compressed ? 2 : 1);
    PutU32(d, 0x18, static_cast<std::uint32_t>(s + 1));
    // The name has 0x40 bytes up to the end of the description; a longer one would write past d.
    std::copy(section.Name.begin(), section.Name.end(), d.begin() + 0x20);
    map.insert(map.end(), d.begin(), d.end());
    if (section.WithPage) {
      Bytes record(16, 0);
      PutU32(record, 0, sectionPages[s]);
      PutU32(record, 4,
             static_cast<std::uint32_t>(section.Compressed ? StoreAsLiterals(section.Data).size()
                                                           : section.Data.size()));
      map.insert(map.end(), record.begin(), record.end());
    }
  }
  if (options.PatchSectionMap) options.PatchSectionMap(map);
  // Sizes are taken from the data as passed in, so they agree with a patched map. Unlike section
  // page headers, this one is not masked, and its last four bytes stay 0.
  const auto systemPage = [&](std::uint32_t type, const Bytes& data) {
    const Bytes stored = StoreAsLiterals(data);
    Bytes page(20, 0);
    PutU32(page, 0, type);
    PutU32(page, 4, static_cast<std::uint32_t>(data.size()));
    PutU32(page, 8, static_cast<std::uint32_t>(stored.size()));
    PutU32(page, 12, 2);
    page.insert(page.end(), stored.begin(), stored.end());
    return page;
  };
  result.SectionMapOffset = file.size();
  const Bytes mapPage = systemPage(0x4163003B, map);
  file.insert(file.end(), mapPage.begin(), mapPage.end());
  PadTo32(file);
  const std::uint32_t sectionMapId = nextPage++;
  pageMap.push_back({static_cast<std::int32_t>(sectionMapId),
                     static_cast<std::uint32_t>(file.size() - result.SectionMapOffset)});

  // Page map, which lists itself last; its own size does not change its length.
  const std::uint32_t pageMapId = nextPage++;
  result.PageMapOffset = file.size();
  const auto pageMapBytes = [&](std::uint32_t ownSize) {
    Bytes bytes;
    for (const auto& [number, size] : pageMap) {
      const std::size_t at = bytes.size();
      PutU32(bytes, at, static_cast<std::uint32_t>(number));
      PutU32(bytes, at + 4, size);
      // An entry with a negative number is 24 bytes long instead of 8.
      if (number < 0) bytes.resize(bytes.size() + 16, 0);
    }
    const std::size_t at = bytes.size();
    PutU32(bytes, at, pageMapId);
    PutU32(bytes, at + 4, ownSize);
    if (options.PatchPageMap) options.PatchPageMap(bytes);
    return bytes;
  };
  // The rounding must match PadTo32. Four plain entries make 32 bytes, stored as 37, so with the
  // 20-byte header the page is 57 bytes and takes 64.
  const std::size_t ownSize = (systemPage(0x41630E3B, pageMapBytes(0)).size() + 31) / 32 * 32;
  const Bytes pmPage = systemPage(0x41630E3B, pageMapBytes(static_cast<std::uint32_t>(ownSize)));
  file.insert(file.end(), pmPage.begin(), pmPage.end());
  PadTo32(file);

  Bytes header(0x6C, 0);
  const char id[] = "AcFssFcAJMB";
  std::copy(id, id + 12, header.begin());
  PutU32(header, 0x10, 0x6C);
  PutU32(header, 0x14, 4);
  PutU32(header, 0x28, pageMapId);
  PutU64(header, 0x2C, file.size() - 0x100);
  PutU32(header, 0x40, pageMapId);
  PutU32(header, 0x44, 0x20);
  PutU32(header, 0x48, 0x80);
  PutU32(header, 0x4C, 0x40);
  PutU32(header, 0x50, pageMapId);
  // Page positions count from the end of the reserved 0x100 bytes, not from the start of the file.
  PutU64(header, 0x54, result.PageMapOffset - 0x100);
  PutU32(header, 0x5C, sectionMapId);
  PutU32(header, 0x60, pageMapId);
  if (options.PatchHeader) options.PatchHeader(header);
  Scramble(header);
  std::copy(header.begin(), header.end(), file.begin() + 0x80);
  return result;
}

}  // namespace plotwright::testing
