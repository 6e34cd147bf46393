// Writers for release 2007 test data: compressed streams made of one literal
// run, and whole AC1021 files built from sections.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dwg/r2007_decompressor.h"
#include "dwg/reed_solomon.h"

namespace plotwright::r2007test {

using TBytes = std::vector<std::uint8_t>;

// The literal-length prefix of a first opcode announcing n >= 8 bytes.
inline TBytes LiteralPrefix(std::size_t n) {
  if (n < 23) return {static_cast<std::uint8_t>(n - 8)};
  TBytes out{0x0F};
  std::size_t rest = n - 23;
  if (rest < 0xFF) {
    out.push_back(static_cast<std::uint8_t>(rest));
    return out;
  }
  out.push_back(0xFF);
  rest -= 0xFF;
  while (rest >= 0xFFFF) {
    out.push_back(0xFF);
    out.push_back(0xFF);
    rest -= 0xFFFF;
  }
  out.push_back(static_cast<std::uint8_t>(rest));
  out.push_back(static_cast<std::uint8_t>(rest >> 8));
  return out;
}

// A stream that decompresses to `data` (at least 8 bytes): one literal run
// whose bytes are stored in the shuffled order the decompressor undoes. The
// shuffle is taken from the decompressor itself, run on byte positions.
inline TBytes CompressAsLiteral(const TBytes& data) {
  TBytes stream = LiteralPrefix(data.size());
  const std::size_t prefix = stream.size();
  stream.resize(prefix + data.size());
  // Position p of the run, written as the two bytes of p would not fit a byte,
  // so probe the order 256 positions at a time.
  TBytes probe(stream.size());
  TBytes out(data.size());
  for (std::size_t base = 0; base < data.size(); base += 255) {
    std::copy(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(prefix), probe.begin());
    for (std::size_t p = 0; p < data.size(); ++p) {
      probe[prefix + p] =
          (p >= base && p < base + 255) ? static_cast<std::uint8_t>(p - base + 1) : 0;
    }
    TsgDWG2007Decompressor::Decompress(probe, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] != 0) stream[prefix + base + out[i] - 1] = data[i];
    }
  }
  return stream;
}

// Like CompressAsLiteral, but a tail of zeros (up to 255 bytes) becomes one
// back-reference that repeats the last zero of the literal run.
inline TBytes Compress(const TBytes& data) {
  std::size_t zeros = 0;
  while (zeros < data.size() && zeros < 256 && data[data.size() - 1 - zeros] == 0) ++zeros;
  if (zeros < 9 || data.size() - zeros + 1 < 8) return CompressAsLiteral(data);
  const std::size_t copy = zeros - 1;
  TBytes stream =
      CompressAsLiteral(TBytes(data.begin(), data.end() - static_cast<std::ptrdiff_t>(copy)));
  stream.insert(stream.end(), {static_cast<std::uint8_t>(0x20 | (copy & 7)), 0x01, 0x00,
                               static_cast<std::uint8_t>(copy & 0xF8)});
  return stream;
}

inline void PutLE(TBytes& bytes, std::size_t offset, std::uint64_t value, int size) {
  if (bytes.size() < offset + static_cast<std::size_t>(size)) bytes.resize(offset + size);
  // Fields wider than eight bytes are zero-extended.
  for (int i = 0; i < size; ++i)
    bytes[offset + i] = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0;
}

// Splits data into k-byte words, encodes them and interleaves them; the result
// is padded with zeros to `storedSize` (at least words x 255).
inline TBytes ProtectInterleaved(const TsgRSCoder& coder, const TBytes& data, std::size_t words,
                                 std::size_t storedSize) {
  const std::size_t k = static_cast<std::size_t>(coder.DataBytes());
  TBytes stored(std::max(storedSize, words * 255), 0);
  for (std::size_t j = 0; j < words; ++j) {
    std::array<std::uint8_t, 255> word{};
    for (std::size_t i = 0; i < k && j * k + i < data.size(); ++i) word[i] = data[j * k + i];
    coder.Encode(word);
    for (std::size_t i = 0; i < 255; ++i) stored[j + i * words] = word[i];
  }
  return stored;
}

struct TSectionContent {
  std::string Name;
  std::vector<TBytes> Pages;   // decompressed contents, one per page
  bool Compress = true;        // pages stored compressed (else as they are)
  std::uint64_t Encoding = 4;  // 4: pages Reed-Solomon coded
};

// Changes to the decoded parts before they are coded, for files that lie.
struct TBuildEdits {
  std::function<void(TBytes&)> Record;      // the 272-byte header record
  std::function<void(TBytes&)> PageMap;     // (size, id) pairs
  std::function<void(TBytes&)> SectionMap;  // section and page records
  std::function<void(TBytes&)> Header;      // the 32-byte prefix and packed record
};

// A complete AC1021 file: header, data pages, section map, page map. The
// system pages use a correction factor of 1.
inline TBytes BuildR2007File(const std::vector<TSectionContent>& sections,
                             const TBuildEdits& edits = {}) {
  TBytes file(0x480, 0);
  std::memcpy(file.data(), "AC1021", 6);
  struct TPage {
    std::uint64_t id, size;
  };
  std::vector<TPage> pages;
  std::uint64_t nextId = 1;
  TBytes sectionMap;
  auto addPage = [&](const TBytes& stored) {
    TBytes padded = stored;
    padded.resize((padded.size() + 0x7F) & ~std::size_t{0x7F}, 0);
    const std::uint64_t id = nextId++;
    pages.push_back({id, padded.size()});
    file.insert(file.end(), padded.begin(), padded.end());
    return id;
  };
  for (const TSectionContent& sec : sections) {
    TBytes record;
    std::uint64_t total = 0;
    for (const TBytes& page : sec.Pages) total += page.size();
    PutLE(record, 0, total, 8);
    PutLE(record, 8, 0x7400, 8);
    PutLE(record, 32, (sec.Name.size() + 1) * 2, 8);
    PutLE(record, 48, sec.Encoding, 8);
    PutLE(record, 56, sec.Pages.size(), 8);
    for (char c : sec.Name) {
      record.push_back(static_cast<std::uint8_t>(c));
      record.push_back(0);
    }
    record.push_back(0);
    record.push_back(0);
    std::uint64_t offsetInSection = 0;
    for (const TBytes& page : sec.Pages) {
      const TBytes body = sec.Compress ? Compress(page) : page;
      TBytes stored = body;
      if (sec.Encoding == 4) {
        const std::size_t words = (((body.size() + 7) & ~std::size_t{7}) + 250) / 251;
        stored = ProtectInterleaved(DataPageCoder(), body, words, words * 255);
      }
      const std::uint64_t id = addPage(stored);
      const std::size_t at = record.size();
      PutLE(record, at, offsetInSection, 8);
      PutLE(record, at + 8, pages.back().size, 8);
      PutLE(record, at + 16, id, 8);
      PutLE(record, at + 24, page.size(), 8);
      PutLE(record, at + 32, body.size(), 8);
      PutLE(record, at + 40, 0, 16);
      offsetInSection += page.size();
    }
    sectionMap.insert(sectionMap.end(), record.begin(), record.end());
  }
  auto systemPage = [&](const TBytes& contents, std::uint64_t& compressed) {
    const TBytes body = Compress(contents);
    compressed = body.size();
    const std::size_t words = (((body.size() + 7) & ~std::size_t{7}) + 238) / 239;
    return ProtectInterleaved(SystemPageCoder(), body, words,
                              (words * 255 + 255) & ~std::size_t{255});
  };
  if (edits.SectionMap) edits.SectionMap(sectionMap);
  std::uint64_t sectionMapCompressed = 0;
  const std::uint64_t sectionMapId = addPage(systemPage(sectionMap, sectionMapCompressed));
  // The page map lists every page, itself last.
  const std::uint64_t pageMapOffset = file.size() - 0x480;
  const std::uint64_t pageMapId = nextId++;
  TBytes pageMap;
  auto writePageMap = [&](std::uint64_t ownSize) {
    pageMap.clear();
    for (const TPage& page : pages) {
      PutLE(pageMap, pageMap.size(), page.size, 8);
      PutLE(pageMap, pageMap.size(), page.id, 8);
    }
    PutLE(pageMap, pageMap.size(), ownSize, 8);
    PutLE(pageMap, pageMap.size(), pageMapId, 8);
  };
  writePageMap(0);
  if (edits.PageMap) edits.PageMap(pageMap);
  std::uint64_t pageMapCompressed = 0;
  TBytes pageMapStored = systemPage(pageMap, pageMapCompressed);
  file.insert(file.end(), pageMapStored.begin(), pageMapStored.end());

  TBytes record(272, 0);
  PutLE(record, 3 * 8, 1, 8);
  PutLE(record, 7 * 8, pageMapOffset, 8);
  PutLE(record, 10 * 8, pageMapCompressed, 8);
  PutLE(record, 11 * 8, pageMap.size(), 8);
  PutLE(record, 13 * 8, pageMapId, 8);
  PutLE(record, 22 * 8, sectionMapCompressed, 8);
  PutLE(record, 24 * 8, sectionMapId, 8);
  PutLE(record, 25 * 8, sectionMap.size(), 8);
  PutLE(record, 27 * 8, 1, 8);
  if (edits.Record) edits.Record(record);
  const TBytes packed = Compress(record);
  TBytes header(32, 0);
  PutLE(header, 24, packed.size(), 4);
  header.insert(header.end(), packed.begin(), packed.end());
  if (edits.Header) edits.Header(header);
  const TBytes headerStored = ProtectInterleaved(SystemPageCoder(), header, 3, 0x400);
  std::copy(headerStored.begin(), headerStored.end(), file.begin() + 0x80);
  return file;
}

}  // namespace plotwright::r2007test
