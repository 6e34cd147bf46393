// The container of release 2007 files: a Reed-Solomon protected file header
// points to the page map and the section map; each section is a list of data
// pages, themselves Reed-Solomon coded and compressed. The sections are
// rebuilt into the flat release 2000 layout that the shared reader reads.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"
#include "dwg/r2007_decompressor.h"
#include "dwg/reed_solomon.h"

namespace plotwright {

namespace {

using TBytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderOffset = 0x80;
constexpr std::size_t kHeaderStoredSize = 0x400;
constexpr std::size_t kHeaderCodeWords = 3;
// The header block ends here (0x80 + 0x400), and page offsets count from this point.
constexpr std::size_t kPagesStart = 0x480;
constexpr std::size_t kHeaderRecordSize = 272;
constexpr std::size_t kSectionRecordSize = 64;
constexpr std::size_t kPageRecordSize = 56;
constexpr int kSectionCount = 6;
// The image: tag and header, room for 7 locator records, then the sections.
constexpr std::size_t kLocatorsOffset = 0x19;
// One byte for the section number, then four each for address and size. Seven records from 0x19
// end at 0x19 + 63 = 0x58, where the sections begin.
constexpr std::size_t kLocatorSize = 9;
constexpr std::size_t kImageSectionsOffset = 0x58;

// The position in this list is both the index into TSections and the number written to the locator
// record, so the order matters.
constexpr std::string_view kSectionNames[kSectionCount] = {"AcDb:Header",      "AcDb:Classes",
                                                           "AcDb:Handles",     "AcDb:AcDbObjects",
                                                           "AcDb:SummaryInfo", "AcDb:Template"};

// Header-record fields (64-bit each, by number).
enum THeaderField {
  hfPageMapCorrection = 3,
  hfPageMapOffset = 7,
  hfPageMapCompressed = 10,
  hfPageMapSize = 11,
  hfMaxPageId = 13,
  hfSectionMapCompressed = 22,
  hfSectionMapPageId = 24,
  hfSectionMapSize = 25,
  hfSectionMapCorrection = 27,
};

[[noreturn]] void Corrupted() { throw EdwgError("DWG file header is corrupted"); }
[[noreturn]] void OutsideFile() { throw EReadError("DWG file header is corrupted"); }

// Little-endian. The room is tested by subtraction, so an offset near the top of the range cannot
// wrap past the check.
std::uint64_t ReadU64(TBytes bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 8) OutsideFile();
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return value;
}

std::uint32_t ReadU32(TBytes bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) OutsideFile();
  return static_cast<std::uint32_t>(bytes[offset]) | (std::uint32_t{bytes[offset + 1]} << 8) |
         (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

// |id| of a page id stored as a signed 64-bit number.
std::uint64_t PageIndex(std::uint64_t id) {
  const auto signedId = static_cast<std::int64_t>(id);
  // Negating in unsigned arithmetic is defined even for the smallest signed value.
  return signedId < 0 ? std::uint64_t{0} - id : id;
}

// Everything the rebuild allocates from sizes found in the file comes out of
// one allowance proportional to the file, so lying sizes cannot exhaust
// memory. Real drawings expand far less than this.
class TAllowance {
 public:
  // A file of 1 MiB may expand to 64 + 8 = 72 MiB.
  explicit TAllowance(std::size_t fileSize) : left_(fileSize * 64 + (std::size_t{8} << 20)) {}
  // Callers take the bytes before they allocate, so an excessive size raises before memory is
  // requested. Nothing is given back when a page fails later.
  void Take(std::uint64_t bytes) {
    if (bytes > left_) Corrupted();
    left_ -= static_cast<std::size_t>(bytes);
  }

 private:
  std::size_t left_;
};

void DecompressExactly(TBytes in, std::span<std::uint8_t> out) {
  // A stream that ends early leaves the rest of the output zero.
  TsgDWG2007Decompressor::Decompress(in, out);
}

std::array<std::uint64_t, kHeaderRecordSize / 8> ReadHeaderRecord(TBytes file) {
  // Must run before the other readers: they compute file.size() - kPagesStart, which this check
  // keeps from wrapping.
  if (file.size() < kPagesStart) OutsideFile();
  std::vector<std::uint8_t> decoded;
  DeinterleaveAndDecode(SystemPageCoder(), file.subspan(kHeaderOffset, kHeaderStoredSize),
                        kHeaderCodeWords, kHeaderCodeWords * SystemPageCoder().DataBytes(),
                        decoded);
  // The decoded block starts with a 32-byte prefix that holds the compressed length at offset 24;
  // the compressed record follows the prefix.
  const std::uint32_t compressed = ReadU32(decoded, 24);
  if (compressed > kHeaderRecordSize) throw EdwgError("Error in DWG 2007 header");
  if (decoded.size() < 32 + std::size_t{compressed}) Corrupted();
  std::array<std::uint8_t, kHeaderRecordSize> record{};
  DecompressExactly(TBytes(decoded).subspan(32, compressed), record);
  std::array<std::uint64_t, kHeaderRecordSize / 8> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = ReadU64(record, i * 8);
  return fields;
}

// A page map or section map: Reed-Solomon coded with the system coder, then
// compressed.
std::vector<std::uint8_t> ReadSystemPage(TBytes file, std::uint64_t offset,
                                         std::uint64_t compressed, std::uint64_t size,
                                         std::uint64_t correction, TAllowance& allowance) {
  const std::uint64_t available = file.size() - kPagesStart;
  // Both factors are held to the file size before they are multiplied. A correction of zero would
  // leave no code words to decode.
  if (offset > available || compressed > available || correction == 0 || correction > available) {
    Corrupted();
  }
  // The length is rounded up to a multiple of 8 and then multiplied: 100 bytes with correction 3
  // become 104 * 3 = 312. That total is then rounded up to whole code words of k data bytes.
  const std::uint64_t protectedSize = ((compressed + 7) & ~std::uint64_t{7}) * correction;
  const std::uint64_t k = static_cast<std::uint64_t>(SystemPageCoder().DataBytes());
  const std::uint64_t codeWords = (protectedSize + k - 1) / k;
  // Dividing instead of multiplying keeps the test itself from overflowing.
  if (codeWords > available / TsgRSCoder::kWordSize) Corrupted();
  // The stored page is padded to 256 bytes, so 700 coded bytes occupy 768. The minimum covers a
  // last page whose padding is cut off by the file end.
  const std::uint64_t stored =
      std::min((codeWords * TsgRSCoder::kWordSize + 255) & ~std::uint64_t{255}, available - offset);
  std::vector<std::uint8_t> decoded;
  DeinterleaveAndDecode(SystemPageCoder(),
                        file.subspan(kPagesStart + static_cast<std::size_t>(offset),
                                     static_cast<std::size_t>(stored)),
                        static_cast<std::size_t>(codeWords),
                        static_cast<std::size_t>(protectedSize), decoded);
  if (decoded.size() < compressed) Corrupted();
  allowance.Take(size);
  std::vector<std::uint8_t> page(static_cast<std::size_t>(size));
  DecompressExactly(TBytes(decoded).first(static_cast<std::size_t>(compressed)), page);
  return page;
}

// Page id -> where the page is stored, from the start of the pages.
struct TPageLocation {
  std::uint64_t Offset, Size;
};
using TPageTable = std::unordered_map<std::uint64_t, TPageLocation>;

// The map holds only a size and an id for each page; offsets are the running sum of the sizes.
// Sizes 0x400 and 0x200 put the first pages at 0 and 0x400 and the next at 0x600. A trailing piece
// shorter than 16 bytes is ignored.
TPageTable ReadPageTable(TBytes pageMap, std::uint64_t maxPageId) {
  TPageTable table;
  std::uint64_t offset = 0;
  bool offsetValid = true;
  for (std::size_t pos = 0; pageMap.size() - pos >= 16; pos += 16) {
    const auto size = static_cast<std::int64_t>(ReadU64(pageMap, pos));
    const std::uint64_t id = PageIndex(ReadU64(pageMap, pos + 8));
    // A page with an id above the maximum is left out, yet its size still moves the offset on. A
    // repeated id keeps its last location. The first page with a bad size is still entered, since
    // its own offset is known; AppendDataPage clips the size to the file.
    if (id <= maxPageId && offsetValid) {
      table.insert_or_assign(id, TPageLocation{offset, static_cast<std::uint64_t>(size)});
    }
    // Pages after a size that is negative or runs off any file are unreachable.
    if (size < 0 || static_cast<std::uint64_t>(size) >
                        std::numeric_limits<std::uint32_t>::max() * std::uint64_t{16}) {
      offsetValid = false;
    } else {
      offset += static_cast<std::uint64_t>(size);
    }
  }
  return table;
}

// Returns the index in kSectionNames, ignoring case, or -1 for an unknown name. The name is
// little-endian UTF-16 and ends at a zero unit or at the end of the bytes.
int SectionSlot(TBytes utf16Name) {
  std::string name;
  for (std::size_t i = 0; i + 1 < utf16Name.size(); i += 2) {
    const unsigned unit = utf16Name[i] | (unsigned{utf16Name[i + 1]} << 8);
    if (unit == 0) break;
    // Without this, the narrowing below would drop the high byte and turn 0x0141 into 'A'.
    if (unit > 0x7F) return -1;
    name.push_back(static_cast<char>(unit));
  }
  for (int slot = 0; slot < kSectionCount; ++slot) {
    const std::string_view want = kSectionNames[slot];
    if (want.size() == name.size() &&
        std::equal(want.begin(), want.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return slot;
    }
  }
  return -1;
}

struct TPageRecord {
  std::uint64_t PageId, Size, Compressed;
};

// Appends one data page to a section; on any failure the section is left as
// it was, so the pages after it move up.
void AppendDataPage(TBytes file, const TPageTable& pages, const TPageRecord& record,
                    std::uint64_t encoding, TAllowance& allowance,
                    std::vector<std::uint8_t>& section, std::vector<std::uint8_t>& scratch) {
  // The table was keyed through PageIndex as well, so an id matches whichever sign it carries.
  const auto found = pages.find(PageIndex(record.PageId));
  if (found == pages.end()) Corrupted();
  const std::uint64_t available = file.size() - kPagesStart;
  // The page map's size is what the page occupies in the file; the record's
  // page size can be smaller than the coded page.
  const TPageLocation& page = found->second;
  if (page.Offset >= available) OutsideFile();
  TBytes bytes =
      file.subspan(kPagesStart + static_cast<std::size_t>(page.Offset),
                   static_cast<std::size_t>(std::min(page.Size, available - page.Offset)));
  // Tested before decoding, because the code word count is derived from this length.
  if (record.Compressed > bytes.size()) Corrupted();
  // Only encoding 4 is Reed-Solomon decoded; with any other value the stored bytes are used as
  // they are.
  if (encoding == 4) {
    const std::uint64_t k = static_cast<std::uint64_t>(DataPageCoder().DataBytes());
    const std::uint64_t codeWords = (((record.Compressed + 7) & ~std::uint64_t{7}) + k - 1) / k;
    // The buffer is shared by all pages to reuse its memory. After decoding, bytes is a view into
    // it and holds only until the next call.
    scratch.clear();
    DeinterleaveAndDecode(DataPageCoder(), bytes, static_cast<std::size_t>(codeWords),
                          static_cast<std::size_t>(codeWords * k), scratch);
    bytes = scratch;
  }
  // Tested again because bytes may now be the decoded buffer, whose length differs from the stored
  // page.
  if (record.Compressed > bytes.size()) Corrupted();
  allowance.Take(record.Size);
  const std::size_t start = section.size();
  // The new bytes are zero, which is what a stream that ends early leaves behind. The span below
  // points into the section, so the section must not grow until the page is written.
  section.resize(start + static_cast<std::size_t>(record.Size));
  const std::span<std::uint8_t> out(section.data() + start, static_cast<std::size_t>(record.Size));
  try {
    // Equal sizes mark a page stored without compression.
    if (record.Compressed == record.Size) {
      std::copy_n(bytes.begin(), out.size(), out.begin());
    } else {
      DecompressExactly(bytes.first(static_cast<std::size_t>(record.Compressed)), out);
    }
  } catch (...) {
    section.resize(start);
    throw;
  }
}

using TSections = std::array<std::vector<std::uint8_t>, kSectionCount>;

// The map is a run of 64-byte records, each followed by its name and then by 56 bytes for each of
// its pages. The position has to step over all three parts, or the next record is read from the
// wrong place. Sections not found in the map stay empty.
TSections ReadSections(TBytes file, TBytes sectionMap, const TPageTable& pages,
                       std::uint64_t maxPageId, TAllowance& allowance) {
  TSections sections;
  std::vector<std::uint8_t> scratch;
  std::size_t pos = 0;
  while (sectionMap.size() - pos >= kSectionRecordSize) {
    const std::uint64_t nameLength = ReadU64(sectionMap, pos + 32);
    const std::uint64_t encoding = ReadU64(sectionMap, pos + 48);
    const std::uint64_t pageCount = ReadU64(sectionMap, pos + 56);
    pos += kSectionRecordSize;
    if (nameLength == 0 && pageCount == 0) continue;
    // With a name that runs past the map the next record cannot be located, so reading stops and
    // the sections gathered so far are kept.
    if (nameLength > sectionMap.size() - pos) break;
    const int slot = SectionSlot(sectionMap.subspan(pos, static_cast<std::size_t>(nameLength)));
    pos += static_cast<std::size_t>(nameLength);
    if (static_cast<std::int64_t>(pageCount) <= 0 || pageCount > maxPageId + 1) continue;
    // Proves that all page records are present, so the multiplication and the reads below stay
    // inside the map.
    if (pageCount > (sectionMap.size() - pos) / kPageRecordSize) break;
    // The pages of a section that is not wanted are stepped over without being read.
    if (slot < 0) {
      pos += static_cast<std::size_t>(pageCount) * kPageRecordSize;
      continue;
    }
    std::vector<std::uint8_t> data;
    // The position advances in the loop header, so it moves on even when a page fails.
    for (std::uint64_t i = 0; i < pageCount; ++i, pos += kPageRecordSize) {
      // Offset in the section, page size, page id, size, compressed size, checksum, CRC.
      const TPageRecord record{ReadU64(sectionMap, pos + 16), ReadU64(sectionMap, pos + 24),
                               ReadU64(sectionMap, pos + 32)};
      try {
        AppendDataPage(file, pages, record, encoding, allowance, data, scratch);
      } catch (const EsgError&) {
        // A damaged page adds nothing; the section goes on with the next one.
      }
    }
    // If a name occurs twice, the later section replaces the earlier one.
    sections[static_cast<std::size_t>(slot)] = std::move(data);
  }
  return sections;
}

void PutU32(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TdwgRebuiltImage BuildImage(const TSections& sections) {
  std::size_t total = kImageSectionsOffset;
  for (const auto& section : sections) total += section.size();
  // Addresses and sizes are written as 32-bit numbers, so the whole image must stay within the
  // signed 32-bit range.
  if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) Corrupted();
  TdwgRebuiltImage image;
  image.Data.assign(kImageSectionsOffset, 0);
  image.Data.reserve(total);
  std::memcpy(image.Data.data(), "AC1021", 6);
  for (int number = 0; number < kSectionCount; ++number) {
    const auto& section = sections[static_cast<std::size_t>(number)];
    const std::size_t record = kLocatorsOffset + kLocatorSize * static_cast<std::size_t>(number);
    image.Data[record] = static_cast<std::uint8_t>(number);
    // The current image size is the address of the section about to be appended, so the record
    // must be written before the insert. If the first section has 100 bytes, it lies at 88 and the
    // second at 188. An empty section still gets a record, with size zero.
    PutU32(image.Data, record + 1, static_cast<std::uint32_t>(image.Data.size()));
    PutU32(image.Data, record + 5, static_cast<std::uint32_t>(section.size()));
    image.Data.insert(image.Data.end(), section.begin(), section.end());
  }
  image.LocatorCount = kSectionCount;
  return image;
}

}  // namespace

// Each step needs the one before it: the header gives the offset of the page map, the page map
// turns the section map's page id into an offset, and the section map lists the data pages. One
// allowance is shared by both maps and all sections. Damage to the header or to either map ends
// the rebuild with an exception, while a data page that fails with EsgError is only left out.
TdwgRebuiltImage RebuildR2007Image(std::span<const std::uint8_t> file) {
  const auto header = ReadHeaderRecord(file);
  TAllowance allowance(file.size());
  const std::uint64_t maxPageId = header[hfMaxPageId];
  const auto pageMap =
      ReadSystemPage(file, header[hfPageMapOffset], header[hfPageMapCompressed],
                     header[hfPageMapSize], header[hfPageMapCorrection], allowance);
  const TPageTable pages = ReadPageTable(pageMap, maxPageId);
  const auto sectionMapPage = pages.find(PageIndex(header[hfSectionMapPageId]));
  if (sectionMapPage == pages.end()) Corrupted();
  const auto sectionMap =
      ReadSystemPage(file, sectionMapPage->second.Offset, header[hfSectionMapCompressed],
                     header[hfSectionMapSize], header[hfSectionMapCorrection], allowance);
  return BuildImage(ReadSections(file, sectionMap, pages, maxPageId, allowance));
}

}  // namespace plotwright
