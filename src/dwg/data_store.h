// The segmented data store of release 2013 and later files (the section
// "AcDb:AcDsPrototype_1b"): records of object data kept outside the objects,
// keyed by the owning object's handle. Files use it for the ACIS data of 3D
// solids, regions and bodies, and for thumbnails.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plotwright {

// What a record's bytes are, told by their first bytes.
enum TsgDataSegKind : int {
  dsUnknown = 0,
  dsAcisBinary = 1,  // "ACIS BinaryFile" or, from release 2018, "ASM BinaryFile"
  dsPng = 3,
};

// Kinds of the store's segments, by their 6-character names.
enum TsgSegmentKind : int {
  skOther = 0,
  skSegIdx = 1,  // "segidx": where every segment lies
  skDatIdx = 2,  // "datidx": where every data record lies
  skData = 3,    // "_data_"
  skSchIdx = 4,  // "schidx"
  skSchDat = 5,  // "schdat"
  skBlob = 6,    // "blob01": pages of data too large for a data segment
  skPrvSav = 7,  // "prvsav"
  skFreeSp = 8,  // "freesp"
};

struct TsgDataSegRecord {
  std::uint64_t Handle = 0;
  std::uint64_t Address = 0;  // offset of the data in the store
  std::uint64_t Size = 0;     // 0: the record has no data
  TsgDataSegKind Kind = dsUnknown;
};

class TsgSegmentedFile {
 public:
  // Keeps its own copy of the section bytes.
  explicit TsgSegmentedFile(std::span<const std::uint8_t> bytes);

  // Parses the store; raises TsgDataSegFileError when it is malformed.
  void Load();

  int Count() const { return static_cast<int>(records_.size()); }
  // Index of the record owned by handle, or -1.
  int FindByHandle(std::uint64_t handle) const;
  // The record at index, or an empty record for an invalid index.
  TsgDataSegRecord GetRecord(int index) const;
  // The data of a record (empty when it has none).
  std::span<const std::uint8_t> RecordData(const TsgDataSegRecord& record) const;

 private:
  struct TSegment {
    std::uint64_t Offset = 0;
    std::uint32_t Size = 0;
    TsgSegmentKind Kind = skOther;
    std::vector<std::uint32_t> RecordOffsets;  // from the data index
  };
  struct TSegmentHeader {
    TsgSegmentKind Kind = skOther;
    std::uint32_t Size = 0;
    std::uint32_t Units = 0;  // 16-byte units before a data segment's records
  };
  struct TBlobEntry {
    std::uint32_t Segment = 0;
    std::uint64_t Address = 0;
    std::uint64_t Size = 0;
  };

  TSegmentHeader ReadSegmentHeader(std::uint64_t offset) const;
  void ReadDataSegment(std::size_t segmentIndex);
  void LoadBlobIndex();
  TsgDataSegRecord ReadBlobReference(std::uint64_t at, std::uint64_t end, TsgDataSegRecord record);

  std::vector<std::uint8_t> bytes_;
  std::vector<TSegment> segments_;
  std::vector<TsgDataSegRecord> records_;  // sorted by handle after Load
  std::vector<TBlobEntry> blobs_;          // sorted by segment
  bool blobIndexLoaded_ = false;
};

}  // namespace plotwright
