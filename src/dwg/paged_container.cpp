// Rebuild of the paged container (releases 2004, 2010, 2013, 2018): the
// scrambled file header leads to the page map and the section map; the pages
// of the wanted sections are decompressed and laid out like a release 2000
// file, which the shared reader then reads.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"
#include "dwg/paged_decompressor.h"

namespace plotwright {

namespace {

// Unpacks a paged file into one flat image of up to seven numbered sections. RebuildPagedImage
// picks a rebuild class by release; in both, Run unscrambles the file header, reads the page map
// to learn where pages lie, reads the section map to learn which pages make up a section,
// assembles the wanted sections and passes them to BuildImage. The order is fixed, because the
// section map is itself found through the page map. TByteView checks positions and TOutputBudget
// limits the memory claimed along the way. The 2010 class rejects inconsistent maps, while the
// 2004 class clamps sizes and carries on.
constexpr char kCorrupted[] = "DWG file header is corrupted";
constexpr char kEncrypted[] = "Encrypted by password";

constexpr std::size_t kFileHeaderOffset = 0x80;
constexpr std::size_t kFileHeaderSize = 0x6C;
// Page map addresses in the file header count from here, and the first page of the map begins
// here.
constexpr std::uint64_t kPagesStart = 0x100;
constexpr std::uint32_t kPageMapType = 0x41630E3B;
constexpr std::uint32_t kSectionMapType = 0x4163003B;
constexpr std::uint32_t kDataPageType = 0x4163043B;
// Combined by XOR with a page's file offset to uncover that page's header.
constexpr std::uint32_t kDataPageMask = 0x4164536B;
constexpr std::size_t kSystemPageHeaderSize = 20;
constexpr std::size_t kDataPageHeaderSize = 32;
constexpr std::size_t kDescriptionSize = 0x60;
constexpr std::size_t kPageRecordSize = 16;
constexpr std::size_t kR2004PageSize = 0x7400;
constexpr std::size_t kR2004PageTableSize = 4096;

// Image layout: tag, zeros, room for seven 9-byte locators, then sections.
constexpr std::size_t kLocatorsOffset = 0x19;
constexpr std::size_t kLocatorSize = 9;
constexpr int kSectionSlots = 7;
// 0x19 + 9 * 7 = 0x58. The space for seven locators is reserved even when fewer sections are
// present, so the first section starts at a fixed place.
constexpr std::size_t kImageSectionsOffset = kLocatorsOffset + kLocatorSize * kSectionSlots;

// The most one compressed byte can stand for (a zero length-extension byte
// adds 0xFF): no page decompresses into more than this multiple of its input.
constexpr std::size_t kMaxExpansion = 256;
// The whole rebuild is held to a much smaller multiple of the file: real
// drawings rebuild into 3 to 5 times their size, while a damaged page map that
// lists many tiny pages could otherwise claim 256 times the file. The slack
// covers the fixed page slots of tiny files.
constexpr std::size_t kMaxFileExpansion = 32;
constexpr std::size_t kExpansionSlack = std::size_t{1} << 20;

// Little-endian reads at checked positions of a byte span.
class TByteView {
 public:
  explicit TByteView(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Size() const { return data_.size(); }
  // Written as a subtraction after the offset test, so that a huge offset or count from the file
  // cannot wrap round and pass as offset + count could.
  bool Has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= data_.size() && count <= data_.size() - offset;
  }
  std::span<const std::uint8_t> Sub(std::uint64_t offset, std::uint64_t count) const {
    Check(offset, count);
    return data_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }
  // At most count bytes from offset (fewer at the end of the data).
  std::span<const std::uint8_t> Clamped(std::uint64_t offset, std::uint64_t count) const {
    if (offset >= data_.size()) return {};
    return data_.subspan(
        static_cast<std::size_t>(offset),
        static_cast<std::size_t>(std::min<std::uint64_t>(count, data_.size() - offset)));
  }
  // Built up byte by byte, which works at unaligned offsets and whatever the byte order of the
  // machine.
  std::uint32_t U32(std::uint64_t offset) const {
    Check(offset, 4);
    const std::uint8_t* p = data_.data() + offset;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  std::int32_t I32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  std::uint64_t U64(std::uint64_t offset) const {
    return std::uint64_t{U32(offset)} | std::uint64_t{U32(offset + 4)} << 32;
  }
  // The 0-terminated text of at most count bytes at offset.
  std::string_view Text(std::uint64_t offset, std::size_t count) const {
    const auto bytes = Sub(offset, count);
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    return std::string_view(chars, std::find(chars, chars + count, '\0') - chars);
  }

 private:
  void Check(std::uint64_t offset, std::uint64_t count) const {
    if (!Has(offset, count)) throw EdwgError(kCorrupted);
  }
  std::span<const std::uint8_t> data_;
};

// Memory one rebuild may claim, a sane multiple of the file size.
class TOutputBudget {
 public:
  explicit TOutputBudget(std::size_t fileSize)
      : left_(fileSize > (SIZE_MAX - kExpansionSlack) / kMaxFileExpansion
                  ? SIZE_MAX
                  : fileSize * kMaxFileExpansion + kExpansionSlack) {}
  // To be called before the memory is allocated, so that a false size in the file raises an error
  // instead of a huge allocation.
  void Take(std::uint64_t count) {
    if (count > left_) throw EdwgError(kCorrupted);
    left_ -= static_cast<std::size_t>(count);
  }

 private:
  std::size_t left_;
};

// XORs the block with a fixed pseudo-random byte stream, so running it a second time restores the
// input. The seed relies on 32-bit wrap-around. The first step gives 1 * 0x343FD + 0x269EC3 =
// 0x29E2C0, so the first byte is XORed with 0x29.
void Unscramble(std::span<std::uint8_t> block) {
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : block) {
    seed = seed * 0x343FD + 0x269EC3;
    byte ^= static_cast<std::uint8_t>(seed >> 16);
  }
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // The size test has to come first, because std::equal takes no end for b and would run past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Names of the image's sections 0 to 5; the prototype data become section 6.
constexpr std::array<std::string_view, 6> kSectionNames = {"AcDb:Header",      "AcDb:Classes",
                                                           "AcDb:Handles",     "AcDb:AcDbObjects",
                                                           "AcDb:SummaryInfo", "AcDb:Template"};
constexpr std::string_view kPrototypeName = "AcDb:AcDsPrototype_1b";
constexpr int kPrototypeNumber = 6;

using TImageSections = std::array<std::optional<std::vector<std::uint8_t>>, kSectionSlots>;

// The flat image: tag, zeros, one locator per present section, the sections
// appended in number order.
TdwgRebuiltImage BuildImage(std::string_view tag, const TImageSections& sections) {
  std::uint64_t total = kImageSectionsOffset;
  for (const auto& section : sections) {
    if (section) total += section->size();
  }
  // Locators hold offset and size in four bytes each, so a larger image could not be addressed;
  // the casts to 32 bits below rely on this test.
  if (total > UINT32_MAX) throw EdwgError(kCorrupted);
  TdwgRebuiltImage image;
  image.Data.assign(static_cast<std::size_t>(total), 0);
  std::memcpy(image.Data.data(), tag.data(), std::min<std::size_t>(tag.size(), 6));
  std::size_t seeker = kImageSectionsOffset;
  for (int number = 0; number < kSectionSlots; ++number) {
    const auto& section = sections[static_cast<std::size_t>(number)];
    if (!section) continue;
    // Locators are packed: a missing section leaves no hole, and the number in the first byte
    // tells which section it is. The first locator stands at 0x19, the second at 0x22.
    std::uint8_t* locator = image.Data.data() + kLocatorsOffset + kLocatorSize * image.LocatorCount;
    const auto size = static_cast<std::uint32_t>(section->size());
    const auto at = static_cast<std::uint32_t>(seeker);
    locator[0] = static_cast<std::uint8_t>(number);
    // Offset in bytes 1 to 4 and size in bytes 5 to 8, low byte first. An offset of 0x58 is stored
    // as 58 00 00 00.
    for (int i = 0; i < 4; ++i) {
      locator[1 + i] = static_cast<std::uint8_t>(at >> (8 * i));
      locator[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    if (!section->empty())
      std::memcpy(image.Data.data() + seeker, section->data(), section->size());
    seeker += section->size();
    ++image.LocatorCount;
  }
  return image;
}

// The file header at 0x80 with its scrambling removed.
std::array<std::uint8_t, kFileHeaderSize> ReadFileHeader(const TByteView& file) {
  const auto stored = file.Sub(kFileHeaderOffset, kFileHeaderSize);
  std::array<std::uint8_t, kFileHeaderSize> header;
  std::copy(stored.begin(), stored.end(), header.begin());
  Unscramble(header);
  return header;
}

// Where a page lies in the file. Offsets are not stored there; they come from adding up the sizes
// in the page map.
struct TPageLocation {
  std::uint32_t Number = 0;
  std::uint64_t Offset = 0;
  std::uint64_t Size = 0;
};

// A section description of the section map with its page numbers.
struct TSectionDescription {
  // Points into the decompressed section map, which Run keeps alive while the descriptions are in
  // use.
  std::string_view Name;
  // Room one compressed page takes in the assembled section.
  std::uint32_t MaxPageSize = 0;
  bool Compressed = false;
  std::vector<std::uint32_t> Pages;  // in section order
};

// ---------------------------------------------------------------------------
// Releases 2010, 2013 and 2018.

class TPagedRebuild2010 {
 public:
  TPagedRebuild2010(std::span<const std::uint8_t> file, FileVersion version)
      : file_(file), version_(version), budget_(file.size()) {}

  TdwgRebuiltImage Run() {
    ReadHeader();
    ReadPageMap();
    const std::vector<std::uint8_t> sectionMap = ReadSectionMap();
    TImageSections sections;
    WalkSectionMap(TByteView(sectionMap), sections);
    // The image carries this tag for each release this class handles; version_ matters only for
    // accepting the prototype section.
    return BuildImage("AC1024", sections);
  }

 private:
  void ReadHeader() {
    const auto bytes = ReadFileHeader(file_);
    const TByteView header(bytes);
    // The text and constants match only if the unscrambling gave a sound header, so a damaged
    // header is refused before its addresses are used.
    if (header.Text(0, 11) != "AcFssFcAJMB" || header.U32(0x0C) != 0 || header.U32(0x10) != 0x6C ||
        header.U32(0x14) != 4 || header.U32(0x44) != 0x20 || header.U32(0x48) != 0x80 ||
        header.U32(0x4C) != 0x40) {
      throw EdwgError(kCorrupted);
    }
    // The last page number and the end address are kept to check the page map against once it has
    // been read.
    lastPageId_ = header.I32(0x28);
    lastPageEnd_ = header.U64(0x2C);
    pageMapAddress_ = header.U64(0x54);
    sectionMapId_ = header.U32(0x5C);
    pageArraySize_ = header.U32(0x60);
  }

  // A system page (page map, section map): 20-byte header, compressed data.
  std::vector<std::uint8_t> ReadSystemPage(std::uint64_t offset, std::uint32_t type) {
    if (file_.U32(offset) != type || file_.U32(offset + 12) != 2) throw EdwgError(kCorrupted);
    const std::uint32_t decompressedSize = file_.U32(offset + 4);
    const std::uint32_t compressedSize = file_.U32(offset + 8);
    // Sub raises an error if the stated input runs past the file, so a cut-off system page is
    // refused rather than decoded in part.
    const auto input = file_.Sub(offset + kSystemPageHeaderSize, compressedSize);
    budget_.Take(decompressedSize);
    std::vector<std::uint8_t> data(decompressedSize);
    // Shrinks the buffer to the bytes really decoded, so the map readers do not take unused room
    // for entries.
    data.resize(TsgDWG2010Decompressor::Decompress(input, data));
    return data;
  }

  void ReadPageMap() {
    // Keeps the addition of 0x100 below from wrapping round to a small, valid-looking offset.
    if (pageMapAddress_ > UINT64_MAX - kPagesStart) throw EdwgError(kCorrupted);
    const std::vector<std::uint8_t> bytes =
        ReadSystemPage(pageMapAddress_ + kPagesStart, kPageMapType);
    const TByteView map(bytes);
    // Entries hold a number and a size; a page's offset is the sum of the sizes before it. After
    // 0x100, pages of 0x80 and 0x400 bytes lie at 0x100 and 0x180, and the next one at 0x580.
    std::uint64_t running = kPagesStart;
    std::int64_t lastNumber = -1;
    bool any = false;
    for (std::size_t at = 0; map.Has(at, 8);) {
      const std::int32_t number = map.I32(at);
      const std::uint32_t size = map.U32(at + 4);
      at += 8;
      if (number < 0) {
        at += 16;  // a gap: parent, left, right, 0
      } else {
        if (static_cast<std::uint32_t>(number) > pageArraySize_) throw EdwgError(kCorrupted);
        pages_.push_back({static_cast<std::uint32_t>(number), running, size});
      }
      // Gaps take up file space too, so their size has to be added or the pages after them would
      // be misplaced.
      running += size;
      lastNumber = number;
      any = true;
    }
    // The walk has to end on the page number and the address the header names. A lost or altered
    // entry shifts the sum and is caught here, before an offset is used.
    if (!any || lastNumber != lastPageId_ || (lastPageEnd_ >> 32) != 0 ||
        running != lastPageEnd_ + kPagesStart) {
      throw EdwgError(kCorrupted);
    }
    // FindPage searches by halving and needs this order. The sort is stable, so if a number is
    // listed twice, the entry that came first in the map is the one found.
    std::stable_sort(
        pages_.begin(), pages_.end(),
        [](const TPageLocation& a, const TPageLocation& b) { return a.Number < b.Number; });
  }

  // Gives null for a number the page map does not list. The pointer goes into pages_, which does
  // not change after ReadPageMap.
  const TPageLocation* FindPage(std::uint32_t number) const {
    const auto it = std::lower_bound(
        pages_.begin(), pages_.end(), number,
        [](const TPageLocation& page, std::uint32_t n) { return page.Number < n; });
    return it != pages_.end() && it->Number == number ? &*it : nullptr;
  }

  std::vector<std::uint8_t> ReadSectionMap() {
    const TPageLocation* page = sectionMapId_ <= pageArraySize_ ? FindPage(sectionMapId_) : nullptr;
    if (page == nullptr) throw EdwgError(kCorrupted);
    std::vector<std::uint8_t> bytes = ReadSystemPage(page->Offset, kSectionMapType);
    const TByteView map(bytes);
    // Checks the map's own 20-byte header, which WalkSectionMap then steps over.
    if (map.U32(4) != 2 || map.U32(8) != 0x7400 || map.U32(12) != 0) throw EdwgError(kCorrupted);
    return bytes;
  }

  // Section number of a wanted description, or -1.
  int WantedNumber(std::string_view name) const {
    for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
      if (SameTextIgnoringCase(name, kSectionNames[i])) return static_cast<int>(i);
    }
    // The prototype section is taken from release 2013 on; in a 2010 file the name counts as
    // unwanted.
    if (version_ >= acR2013 && SameTextIgnoringCase(name, kPrototypeName)) return kPrototypeNumber;
    return -1;
  }

  void WalkSectionMap(const TByteView& map, TImageSections& sections) {
    std::size_t at = kSystemPageHeaderSize;
    while (map.Has(at, kDescriptionSize)) {
      TSectionDescription description;
      const std::uint32_t pageCount = map.U32(at + 0x08);
      description.MaxPageSize = map.U32(at + 0x0C);
      // Any value other than 2 makes Assemble copy the pages as they are stored.
      description.Compressed = map.U32(at + 0x14) == 2;
      description.Name = map.Text(at + 0x20, 64);
      at += kDescriptionSize;
      if (description.Name.empty() || pageCount == 0) continue;
      if (std::uint64_t{pageCount} > std::uint64_t{pageArraySize_} + 1) continue;
      if (!map.Has(at, std::uint64_t{pageCount} * kPageRecordSize)) break;  // a short read
      description.Pages.reserve(pageCount);
      // Moves past the page records as it reads them, so at stands on the next description even
      // when this one turns out not to be wanted.
      for (std::uint32_t i = 0; i < pageCount; ++i, at += kPageRecordSize) {
        description.Pages.push_back(map.U32(at));
      }
      const int number = WantedNumber(description.Name);
      // The first description that gave data wins. One that failed or came out empty leaves its
      // slot unset, so a later one of the same name gets its chance.
      if (number < 0 || sections[static_cast<std::size_t>(number)]) continue;
      try {
        std::vector<std::uint8_t> data = Assemble(description);
        // A section none of whose pages could be found is left out.
        if (!data.empty()) sections[static_cast<std::size_t>(number)] = std::move(data);
      } catch (const EsgError&) {
        // A damaged section is left out; the rest of the drawing may still load.
      }
    }
  }

  std::vector<std::uint8_t> Assemble(const TSectionDescription& description) {
    std::vector<std::uint8_t> data;
    for (const std::uint32_t number : description.Pages) {
      const TPageLocation* page = FindPage(number);
      if (page == nullptr || page->Offset == 0 || page->Size == 0) continue;
      const auto stored = file_.Sub(page->Offset, kDataPageHeaderSize);
      std::array<std::uint32_t, 8> header;
      // The mask depends on the page's place in the file: at offset 0x500 it is 0x4164536B ^ 0x500
      // = 0x4164566B. A wrong offset therefore fails the type test below instead of giving false
      // sizes.
      const auto mask = kDataPageMask ^ static_cast<std::uint32_t>(page->Offset);
      for (std::size_t i = 0; i < header.size(); ++i) {
        header[i] = TByteView(stored).U32(4 * i) ^ mask;
      }
      if (header[0] != kDataPageType) throw EdwgError(kCorrupted);
      // Header word 2 is the number of stored bytes that follow the 32-byte page header.
      const auto input = file_.Sub(page->Offset + kDataPageHeaderSize, header[2]);
      const std::size_t start = data.size();
      if (description.Compressed) {
        budget_.Take(description.MaxPageSize);
        // A compressed page gets a full slot whatever it decodes to; resize fills it with zeros,
        // so a shorter page is padded and the next one starts at its proper distance. With slots
        // of 0x7400 the second page begins at 0x7400.
        data.resize(start + description.MaxPageSize);
        // The subspan is made after the resize, since growing the vector may move its data.
        TsgDWG2010Decompressor::Decompress(input, std::span(data).subspan(start));
      } else {
        budget_.Take(input.size());
        data.insert(data.end(), input.begin(), input.end());
      }
    }
    return data;
  }

  TByteView file_;
  FileVersion version_;
  TOutputBudget budget_;
  std::int32_t lastPageId_ = 0;
  std::uint64_t lastPageEnd_ = 0;
  std::uint64_t pageMapAddress_ = 0;
  std::uint32_t sectionMapId_ = 0;
  std::uint32_t pageArraySize_ = 0;
  std::vector<TPageLocation> pages_;  // sorted by number
};

// ---------------------------------------------------------------------------
// Release 2004: nothing is checked; damaged pages give damaged sections that
// the section readers then reject.

class TPagedRebuild2004 {
 public:
  explicit TPagedRebuild2004(std::span<const std::uint8_t> file)
      : file_(file), budget_(file.size()) {}

  TdwgRebuiltImage Run() {
    const auto bytes = ReadFileHeader(file_);
    const TByteView header(bytes);
    const std::uint64_t pageMapAddress = header.U64(0x54);
    const std::uint32_t sectionMapId = header.U32(0x5C);
    if (pageMapAddress > UINT64_MAX - kPagesStart) throw EdwgError(kCorrupted);

    ReadPageMap(ReadSystemPage(pageMapAddress + kPagesStart));
    // An offset of 0 marks a page the map did not list; real entries start at 0x120, so the two
    // cannot be confused.
    if (sectionMapId >= kR2004PageTableSize || dataOffsets_[sectionMapId] == 0) {
      throw EdwgError(kCorrupted);
    }
    const std::vector<std::uint8_t> sectionMap =
        ReadSystemPage(dataOffsets_[sectionMapId] - kDataPageHeaderSize);
    TImageSections sections;
    WalkSectionMap(TByteView(sectionMap), sections);
    return BuildImage("AC1018", sections);
  }

 private:
  // Decompressed data of a system page; four zero bytes end it.
  std::vector<std::uint8_t> ReadSystemPage(std::uint64_t offset) {
    const std::uint32_t decompressedSize = file_.U32(offset + 4);
    const std::uint32_t compressedSize = file_.U32(offset + 8);
    // Clamped, unlike Sub, gives the bytes that exist, so a page cut off by the end of the file is
    // still decoded as far as it goes.
    const auto input = file_.Clamped(offset + kSystemPageHeaderSize, compressedSize);
    // The stated size is cut to what the input could yield: 10 input bytes allow at most 2560,
    // even if the page claims more.
    const std::size_t room = std::min<std::size_t>(decompressedSize, MaxOutput(input.size()));
    budget_.Take(room + 4);
    std::vector<std::uint8_t> data(room + 4, 0);
    data.resize(TsgDWG2010Decompressor::DecompressR2004(input, std::span(data).first(room)) + 4);
    // The end mark follows the decoded bytes directly, so it is written after the buffer has been
    // cut to size.
    std::fill(data.end() - 4, data.end(), 0);
    return data;
  }

  static std::size_t MaxOutput(std::size_t inputSize) { return inputSize * kMaxExpansion; }

  // Entries of 8 bytes (number, size); a page's data follow its 32-byte
  // header, hence the start at 0x120.
  void ReadPageMap(const std::vector<std::uint8_t>& bytes) {
    const TByteView map(bytes);
    std::uint64_t running = kPagesStart + kDataPageHeaderSize;
    for (std::size_t at = 0; map.Has(at, 8);) {
      const std::int32_t number = map.I32(at);
      const std::int32_t size = map.I32(at + 4);
      at += 8;
      if (number >= 0 && static_cast<std::size_t>(number) < kR2004PageTableSize) {
        // The table is indexed by page number, so no sorting or search is needed. Of two entries
        // with one number, the later one counts.
        dataOffsets_[static_cast<std::size_t>(number)] = running;
      } else if (number < 0) {
        at += 16;  // a gap: parent, left, right, 0
      }
      // A negative size, or one not below the file size, does not move the running offset. A
      // number too large for the table stores nothing, but its size still counts.
      if (size >= 0 && static_cast<std::size_t>(size) < file_.Size())
        running += static_cast<std::uint32_t>(size);
    }
  }

  // What the section map says about one section, kept until the walk is over. Pages and
  // PageDataSizes run in parallel: entry i of one belongs to entry i of the other.
  struct TFoundSection {
    std::uint64_t Size = 0;
    std::vector<std::uint32_t> Pages;
    std::vector<std::uint32_t> PageDataSizes;
  };

  void WalkSectionMap(const TByteView& map, TImageSections& sections) {
    // The position here is the section number in the image. The names lack the AcDb: prefix
    // because the text is read at 0x25, five characters into the name field at 0x20; letter case
    // has to match.
    static constexpr std::array<std::string_view, 5> kNames = {"Header", "Classes", "Handles",
                                                               "AcDbObjects", "SummaryInfo"};
    std::array<std::optional<TFoundSection>, 5> found;
    std::size_t at = kSystemPageHeaderSize + kDescriptionSize;  // the first one holds no pages
    while (map.Has(at, kDescriptionSize)) {
      const std::string_view name = map.Text(at + 0x25, 59);
      if (name.empty()) break;
      const std::uint64_t size = map.U64(at);
      const std::uint32_t pageCount = map.U32(at + 0x08);
      const std::size_t records = at + kDescriptionSize;
      const auto number = std::find(kNames.begin(), kNames.end(), name) - kNames.begin();
      // The first usable description of a name is kept and later ones are passed over.
      if (pageCount != 0 && number < static_cast<std::ptrdiff_t>(kNames.size()) && !found[number]) {
        TFoundSection section;
        section.Size = size;
        // Section 1 is taken 8 bytes shorter than stated, 0x20 becoming 0x18; a size below 8 gives
        // 0 instead of wrapping round.
        if (number == 1) section.Size = size >= 8 ? size - 8 : 0;
        // Stops at the end of the map, so a description whose page list is cut off keeps the pages
        // that could be read.
        for (std::uint32_t i = 0; i < pageCount && map.Has(records + i * kPageRecordSize, 8); ++i) {
          section.Pages.push_back(map.U32(records + i * kPageRecordSize));
          section.PageDataSizes.push_back(map.U32(records + i * kPageRecordSize + 4));
        }
        found[number] = std::move(section);
      }
      // The step covers the page records whether or not the section was wanted. It is at least
      // 0x60 bytes, so the walk comes to an end.
      const std::uint64_t next = records + std::uint64_t{pageCount} * kPageRecordSize;
      if (next > map.Size()) break;
      at = static_cast<std::size_t>(next);
    }
    for (std::size_t number = 0; number < found.size(); ++number) {
      if (found[number]) sections[number] = Assemble(*found[number]);
    }
  }

  std::vector<std::uint8_t> Assemble(const TFoundSection& section) {
    // The stated size is held to what the listed pages can fill, so a false size cannot claim
    // memory without pages to back it.
    const std::uint64_t size =
        std::min<std::uint64_t>(section.Size, std::uint64_t{section.Pages.size()} * kR2004PageSize);
    budget_.Take(size);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size), 0);
    std::size_t position = 0;
    for (std::size_t i = 0; i < section.Pages.size() && position < data.size(); ++i) {
      const std::uint32_t number = section.Pages[i];
      if (number >= kR2004PageTableSize) break;
      // Each page fills 0x7400 bytes and the last one the rest: a size of 0x9000 with two pages
      // gives chunks of 0x7400 and 0x1C00.
      const std::size_t chunk = std::min(data.size() - position, kR2004PageSize);
      const std::uint64_t offset = dataOffsets_[number];
      if (offset != 0) {
        try {
          TsgDWG2010Decompressor::DecompressR2004(file_.Clamped(offset, section.PageDataSizes[i]),
                                                  std::span(data).subspan(position, chunk));
        } catch (const EsgError&) {
          // The page keeps what was decoded before the damage.
        }
      }
      // Moves on even if the page was unlisted or damaged, leaving zeros where nothing was
      // decoded, so the pages after it keep their place in the section.
      position += chunk;
    }
    return data;
  }

  TByteView file_;
  TOutputBudget budget_;
  // File offset of a page's data by page number; 0 stands for a page not listed.
  std::array<std::uint64_t, kR2004PageTableSize> dataOffsets_{};
};

}  // namespace

TdwgRebuiltImage RebuildPagedImage(std::span<const std::uint8_t> file, FileVersion version) {
  // Ensures that the byte at 0x18, tested next, exists. Longer but still incomplete files are
  // caught by the checked reads of the header.
  if (file.size() < kLocatorsOffset) throw EdwgError(kCorrupted);
  // Tested before the rebuild starts, so that a protected file is reported as such and not as a
  // corrupted one.
  if (file[0x18] != 0) throw EdwgError(kEncrypted);
  if (version == acR2004) return TPagedRebuild2004(file).Run();
  return TPagedRebuild2010(file, version).Run();
}

}  // namespace plotwright
