// Whole release 2007 files. An input that starts with the tag AC1021 is a file
// as stored. Any other input describes the decoded parts, which are coded
// here so that mutations reach the maps and pages behind the Reed-Solomon
// layer: 272 bytes of header record, a 2-byte length and the page map, a
// 2-byte length and the section map, then the bytes of the data pages. The
// section map goes first in the page area, the page map after the data
// pages; the header's sizes and offsets of both maps are set to match.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "dwg/dwg_containers.h"
#include "kernel/errors.h"
#include "r2007_test_util.h"

using namespace plotwright;
using r2007test::TBytes;

namespace {

TBytes Take(const uint8_t*& data, size_t& size, size_t n) {
  n = n < size ? n : size;
  TBytes out(data, data + n);
  data += n;
  size -= n;
  return out;
}

size_t TakeLength(const uint8_t*& data, size_t& size) {
  const TBytes b = Take(data, size, 2);
  return b.size() < 2 ? 0 : (b[0] | (b[1] << 8));
}

// Literal-coded, then protected with the system code (correction factor 1).
TBytes SystemPage(TBytes contents, std::uint64_t& compressed) {
  if (contents.size() < 8) contents.resize(8, 0);
  const TBytes body = r2007test::CompressAsLiteral(contents);
  compressed = body.size();
  const std::size_t words = (((body.size() + 7) & ~std::size_t{7}) + 238) / 239;
  return r2007test::ProtectInterleaved(SystemPageCoder(), body, words,
                                       (words * 255 + 255) & ~std::size_t{255});
}

TBytes BuildFile(const uint8_t* data, size_t size) {
  TBytes record = Take(data, size, 272);
  record.resize(272, 0);
  std::fill(record.begin() + 224, record.end(), 0);  // fields not read: the record packs small
  const TBytes pageMap = Take(data, size, TakeLength(data, size));
  const TBytes sectionMap = Take(data, size, TakeLength(data, size));
  const TBytes pages = Take(data, size, size);

  TBytes file(0x480, 0);
  std::memcpy(file.data(), "AC1021", 6);
  std::uint64_t sectionMapCompressed = 0;
  const TBytes sectionMapStored = SystemPage(sectionMap, sectionMapCompressed);
  file.insert(file.end(), sectionMapStored.begin(), sectionMapStored.end());
  file.insert(file.end(), pages.begin(), pages.end());
  const std::uint64_t pageMapOffset = file.size() - 0x480;
  std::uint64_t pageMapCompressed = 0;
  const TBytes pageMapStored = SystemPage(pageMap, pageMapCompressed);
  file.insert(file.end(), pageMapStored.begin(), pageMapStored.end());

  auto put = [&](int field, std::uint64_t value) { r2007test::PutLE(record, field * 8, value, 8); };
  put(3, 1);
  put(7, pageMapOffset);
  put(10, pageMapCompressed);
  put(11, pageMap.size() < 8 ? 8 : pageMap.size());
  put(22, sectionMapCompressed);
  put(25, sectionMap.size() < 8 ? 8 : sectionMap.size());
  put(27, 1);
  TBytes header(32, 0);
  const TBytes packed = r2007test::Compress(record);
  r2007test::PutLE(header, 24, packed.size(), 4);
  header.insert(header.end(), packed.begin(), packed.end());
  const TBytes headerStored = r2007test::ProtectInterleaved(SystemPageCoder(), header, 3, 0x400);
  std::copy(headerStored.begin(), headerStored.end(), file.begin() + 0x80);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    if (size >= 6 && std::memcmp(data, "AC1021", 6) == 0) {
      RebuildR2007Image({data, size});
    } else {
      const TBytes file = BuildFile(data, size);
      RebuildR2007Image(file);
    }
  } catch (const EsgError&) {
  }
  return 0;
}
