/*
 * Turns the raw bytes of a segmented store into a list of records sorted by handle, and gives back
 * a record's data as a view into those bytes. Load comes first: it reads the segment index,
 * spreads the data index over the segments, and has the data segments turn their entries into
 * records. Data too large for a data segment is found through a list of blob pages, built the
 * first time a record refers to one. Offsets are counted from the start of the store and are
 * checked against its size, or a segment's end, before bytes are read.
 */
#include "dwg/data_store.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dwg/dwg_errors.h"

namespace plotwright {

namespace {

constexpr char kNotInitialized[] = "Data segment file in not initialized";
constexpr char kHeaderReadError[] = "Indexes header read error";
constexpr char kInvalidSegment[] = "Segment index is invalid";

constexpr std::size_t kFileHeaderSize = 56;
constexpr std::size_t kSegmentHeaderSize = 48;
constexpr std::size_t kRecordEntrySize = 20;
constexpr std::size_t kBlobHeaderSize = 32;
// Stands where a record's data size would be and says that a blob reference follows instead.
constexpr std::uint32_t kBlobMarker = 0xBB106BB1;

// Subtracts instead of adding offset and count, since a sum of two large 64-bit values could wrap
// and pass. With total 100, offset 96 and count 4 fit; offset 97 leaves 3 bytes and fails.
bool Fits(std::size_t total, std::uint64_t offset, std::uint64_t count) {
  return offset <= total && count <= total - offset;
}

// Builds the value byte by byte, lowest first, so neither alignment nor the machine's byte order
// matters: 01 02 00 00 gives 513. A read past the end throws, which callers rely on when they have
// made no check of their own.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  if (!Fits(b.size(), at, 4)) throw TsgDataSegFileError(kHeaderReadError);
  const std::uint8_t* p = b.data() + at;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint64_t U64(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  return std::uint64_t{U32(b, at)} | std::uint64_t{U32(b, at + 4)} << 32;
}

// The whole name must match, so callers pass exactly the six name bytes; a name not in the table
// gives skOther and is no error.
TsgSegmentKind KindOfName(std::string_view name) {
  static constexpr std::pair<std::string_view, TsgSegmentKind> kNames[] = {
      {"segidx", skSegIdx}, {"datidx", skDatIdx}, {"_data_", skData},   {"schidx", skSchIdx},
      {"schdat", skSchDat}, {"blob01", skBlob},   {"prvsav", skPrvSav}, {"freesp", skFreeSp}};
  for (const auto& [text, kind] : kNames) {
    if (name == text) return kind;
  }
  return skOther;
}

// The length is tested before the compare, so data shorter than a prefix, or empty, is never read
// past its end and comes out as dsUnknown.
TsgDataSegKind KindOfData(std::span<const std::uint8_t> data) {
  const auto startsWith = [&](std::string_view prefix) {
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
  };
  if (startsWith("ACIS BinaryFile") || startsWith("ASM BinaryFile")) return dsAcisBinary;
  if (startsWith("\x89PNG")) return dsPng;
  return dsUnknown;
}

}  // namespace

TsgSegmentedFile::TsgSegmentedFile(std::span<const std::uint8_t> bytes)
    : bytes_(bytes.begin(), bytes.end()) {}

// Segment header: 2 bytes, 6-byte name, 4, 4, 4-byte size, 16, 4-byte unit
// count, and eight 0x55 bytes.
TsgSegmentedFile::TSegmentHeader TsgSegmentedFile::ReadSegmentHeader(std::uint64_t offset) const {
  if (!Fits(bytes_.size(), offset, kSegmentHeaderSize)) throw TsgDataSegFileError(kHeaderReadError);
  const std::uint8_t* p = bytes_.data() + offset;
  // The eight filler bytes at 40 to 47 are the test that the offset really leads to a segment
  // header; a wrong offset throws here instead of giving a random kind and size.
  for (std::size_t i = 40; i < kSegmentHeaderSize; ++i) {
    if (p[i] != 0x55) throw TsgDataSegFileError(kHeaderReadError);
  }
  TSegmentHeader header;
  header.Kind = KindOfName(std::string_view(reinterpret_cast<const char*>(p + 2), 6));
  header.Size = U32(bytes_, offset + 16);
  header.Units = U32(bytes_, offset + 36);
  return header;
}

void TsgSegmentedFile::Load() {
  if (bytes_.empty()) throw TsgDataSegFileError(kNotInitialized);
  if (bytes_.size() < kFileHeaderSize) throw TsgDataSegFileError(kHeaderReadError);
  // Dropping the earlier results lets Load run again without doubling records or keeping an old
  // blob list.
  segments_.clear();
  records_.clear();
  blobs_.clear();
  blobIndexLoaded_ = false;

  // The segment index: where every segment lies, and its kind.
  const std::uint32_t indexOffset = U32(bytes_, 24);
  const std::uint32_t indexCount = U32(bytes_, 32);
  const std::uint32_t dataIndexPosition = U32(bytes_, 40);
  // An index offset past the end leaves segments_ empty, and the position check further down then
  // rejects the store.
  if (indexOffset < bytes_.size()) {
    ReadSegmentHeader(indexOffset);
    const std::uint64_t first = std::uint64_t{indexOffset} + kSegmentHeaderSize;
    // Entries take 12 bytes: a 64-bit offset and a 32-bit size. The claimed count is cut to what
    // the remaining bytes can hold, so a count of a million with 120 bytes left gives 10 segments
    // and no huge allocation.
    const std::uint64_t room = bytes_.size() > first ? (bytes_.size() - first) / 12 : 0;
    segments_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(indexCount, room)));
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      TSegment& segment = segments_[i];
      segment.Offset = U64(bytes_, first + 12 * i);
      segment.Size = U32(bytes_, first + 12 * i + 8);
      // An entry with offset 0 has no segment behind it and stays skOther. It still keeps its
      // place, because other tables name segments by their position here.
      if (segment.Offset != 0) segment.Kind = ReadSegmentHeader(segment.Offset).Kind;
    }
  }

  // The data index: per data segment, the offsets of its records.
  if (dataIndexPosition >= segments_.size()) throw TsgDataSegFileError(kInvalidSegment);
  const std::uint64_t dataIndex = segments_[dataIndexPosition].Offset;
  ReadSegmentHeader(dataIndex);
  // The entry count lies right after the 48-byte header and the entries start 8 bytes after it, at
  // 56. The third 4-byte field of an entry is not used.
  const std::uint64_t entries = dataIndex + kSegmentHeaderSize + 8;
  const std::uint32_t entryCount = U32(bytes_, dataIndex + kSegmentHeaderSize);
  const std::uint64_t room = bytes_.size() > entries ? (bytes_.size() - entries) / 12 : 0;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(entryCount, room); ++i) {
    const std::uint32_t segment = U32(bytes_, entries + 12 * i);
    const std::uint32_t recordOffset = U32(bytes_, entries + 12 * i + 4);
    if (segment == 0) continue;
    if (segment >= segments_.size()) throw TsgDataSegFileError(kInvalidSegment);
    segments_[segment].RecordOffsets.push_back(recordOffset);
  }

  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].Kind == skData && !segments_[i].RecordOffsets.empty()) ReadDataSegment(i);
  }
  // FindByHandle searches by halves and needs this order. A stable sort keeps records with equal
  // handles in the order they were read, so the first of them is the one found.
  std::stable_sort(
      records_.begin(), records_.end(),
      [](const TsgDataSegRecord& a, const TsgDataSegRecord& b) { return a.Handle < b.Handle; });
}

// Record entry (20 bytes): size, 1, the owner's handle, the offset of its data
// after the segment's leading units. The data start with their 32-bit size.
void TsgSegmentedFile::ReadDataSegment(std::size_t segmentIndex) {
  const TSegment& segment = segments_[segmentIndex];
  const TSegmentHeader header = ReadSegmentHeader(segment.Offset);
  // The larger of the two stated sizes is taken, then cut at the end of the store. The header read
  // above has shown that Offset lies inside the store, so the sum cannot wrap.
  const std::uint64_t end =
      std::min<std::uint64_t>(segment.Offset + std::max(header.Size, segment.Size), bytes_.size());
  // Units is widened to 64 bits before the multiplication. With a segment at 1000 and 8 units the
  // data start at 1128; an entry offset of 32 leads to the size at 1160 and the data at 1164.
  const std::uint64_t dataStart = segment.Offset + std::uint64_t{16} * header.Units;
  for (const std::uint32_t recordOffset : segment.RecordOffsets) {
    const std::uint64_t entry = segment.Offset + kSegmentHeaderSize + recordOffset;
    // An entry outside the segment is dropped, while one whose data do not fit is still listed
    // with Size 0, so its handle can be found.
    if (!Fits(static_cast<std::size_t>(end), entry, kRecordEntrySize)) continue;
    TsgDataSegRecord record;
    record.Handle = U64(bytes_, entry + 8);
    const std::uint64_t at = dataStart + U32(bytes_, entry + 16);
    if (Fits(static_cast<std::size_t>(end), at, 4)) {
      const std::uint32_t size = U32(bytes_, at);
      if (size == kBlobMarker) {
        record = ReadBlobReference(at + 4, end, record);
      } else if (size != 0 && Fits(static_cast<std::size_t>(end), at + 4, size)) {
        record.Address = at + 4;
        record.Size = size;
      }
    }
    // Works for records without data too: RecordData gives an empty span for them and the kind
    // stays dsUnknown.
    record.Kind = KindOfData(RecordData(record));
    records_.push_back(record);
  }
}

// A blob reference: 32 bytes (total size, page count, ...), then per page its
// segment index and size. Only a blob of one page is taken.
TsgDataSegRecord TsgSegmentedFile::ReadBlobReference(std::uint64_t at, std::uint64_t end,
                                                     TsgDataSegRecord record) {
  // The 40 bytes are the 32-byte reference and the segment index and size of its first page. Each
  // early return hands the record back as it came, with its handle but no data.
  if (!Fits(static_cast<std::size_t>(end), at, kBlobHeaderSize + 8)) return record;
  LoadBlobIndex();
  const std::uint64_t totalSize = U64(bytes_, at);
  const std::uint32_t pageCount = U32(bytes_, at + 8);
  if (pageCount != 1) return record;
  const std::uint32_t segment = U32(bytes_, at + kBlobHeaderSize);
  const auto it =
      std::lower_bound(blobs_.begin(), blobs_.end(), segment,
                       [](const TBlobEntry& blob, std::uint32_t s) { return blob.Segment < s; });
  if (it == blobs_.end() || it->Segment != segment) return record;
  record.Address = it->Address;
  // The page may be longer than the blob: a page of 4096 bytes with a total of 3000 gives 3000.
  record.Size = std::min(it->Size, totalSize);
  return record;
}

// Blob segments: records of 32 bytes (total size, start offset, page index,
// page count, page data size), each followed by its page data.
void TsgSegmentedFile::LoadBlobIndex() {
  if (blobIndexLoaded_) return;
  // Set before the scan, so a scan that fails is not repeated for the next reference.
  blobIndexLoaded_ = true;
  try {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      const TSegment& segment = segments_[i];
      if (segment.Kind != skBlob) continue;
      const TSegmentHeader header = ReadSegmentHeader(segment.Offset);
      const std::uint64_t end = std::min<std::uint64_t>(
          segment.Offset + std::max(header.Size, segment.Size), bytes_.size());
      std::uint64_t at = segment.Offset + kSegmentHeaderSize;
      while (Fits(static_cast<std::size_t>(end), at, kBlobHeaderSize)) {
        const std::uint64_t pageSize = U64(bytes_, at + 24);
        // A page that passes the segment's end stops the scan of this segment; the pages before it
        // stay listed. Each step moves on by at least 32 bytes, so a page size of 0 cannot hold
        // the loop.
        if (!Fits(static_cast<std::size_t>(end), at + kBlobHeaderSize, pageSize)) break;
        blobs_.push_back({static_cast<std::uint32_t>(i), at + kBlobHeaderSize, pageSize});
        at += kBlobHeaderSize + pageSize;
      }
    }
  } catch (const TsgDataSegFileError&) {
    // The index keeps what it holds.
  }
  // ReadBlobReference searches by segment number; pages of one segment keep their file order, so
  // it gets the first of them.
  std::stable_sort(blobs_.begin(), blobs_.end(),
                   [](const TBlobEntry& a, const TBlobEntry& b) { return a.Segment < b.Segment; });
}

int TsgSegmentedFile::FindByHandle(std::uint64_t handle) const {
  const auto it = std::lower_bound(
      records_.begin(), records_.end(), handle,
      [](const TsgDataSegRecord& record, std::uint64_t h) { return record.Handle < h; });
  return it != records_.end() && it->Handle == handle ? static_cast<int>(it - records_.begin())
                                                      : -1;
}

TsgDataSegRecord TsgSegmentedFile::GetRecord(int index) const {
  if (index < 0 || index >= Count()) return {};
  return records_[static_cast<std::size_t>(index)];
}

// Checks the range again because the caller may pass a record it filled itself. The span points
// into bytes_ and must not outlive this object.
std::span<const std::uint8_t> TsgSegmentedFile::RecordData(const TsgDataSegRecord& record) const {
  if (record.Size == 0 || !Fits(bytes_.size(), record.Address, record.Size)) return {};
  return std::span(bytes_).subspan(static_cast<std::size_t>(record.Address),
                                   static_cast<std::size_t>(record.Size));
}

}  // namespace plotwright
