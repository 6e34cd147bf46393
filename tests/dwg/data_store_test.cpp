// The segmented data store: a built store with every kind of record, its
// damaged forms, and the stores of the corpus's release 2013 and 2018 files.
#include "dwg/data_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"
#include "paged_test_file.h"

namespace fs = std::filesystem;

namespace plotwright {
namespace {

using testing::Bytes;
using testing::PutU32;
using testing::PutU64;

// Builds a small data store byte by byte, loads it with TsgSegmentedFile and checks its records,
// then repeats the loading on damaged and shortened copies and on stores taken from corpus
// drawings. BuildStore joins the pieces into one buffer whose segment index, data index, record
// entries and data refer to one another by fixed offsets. The damage tests overwrite fields at
// those same offsets, so a change of the layout in BuildStore has to be carried over to them. Load
// comes before any look at the records.
void PutText(Bytes& b, std::size_t at, std::string_view text) {
  if (b.size() < at + text.size()) b.resize(at + text.size());
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Fills a header of 48 bytes: two marker bytes, the name from 2, the size at 16, the units at 36
// and 0x55 from 40 to 47. The buffer must already reach past at + 47, as bytes are assigned
// without growing it.
void PutSegmentHeader(Bytes& b, std::size_t at, std::string_view name, std::uint32_t size,
                      std::uint32_t units = 0) {
  b[at] = 0xAC;
  b[at + 1] = 0xD5;
  PutText(b, at + 2, name);
  PutU32(b, at + 16, size);
  PutU32(b, at + 36, units);
  for (std::size_t i = 40; i < 48; ++i) b[at + i] = 0x55;
}

const std::string kAcis = "ACIS BinaryFile(some solid)";
const std::string kAsm = "ASM BinaryFile4 a 2018 solid";
// The eight bytes of the PNG signature. The record entries built below don't state a kind, so the
// store has to tell it from the data.
const std::string kPng = "\x89PNG\r\n\x1a\n";

// Segments: 1 segidx, 2 datidx, 3 _data_, 4 blob01. Records of handles
// 0x30 (ACIS), 0x10 (PNG), 0x20 (no data), 0x40 (one-page blob), 0x50 (two
// pages), 0x60 (2018 ACIS).
Bytes BuildStore() {
  Bytes b(0x800, 0);
  PutText(b, 0, "jard");
  // The file header gives the place of segidx at 24, the number of segments at 32 and the position
  // of datidx among them at 40.
  PutU32(b, 24, 0x80);
  PutU32(b, 32, 5);
  PutU32(b, 40, 2);

  PutSegmentHeader(b, 0x80, "segidx", 0x100);
  const std::pair<std::uint64_t, std::uint32_t> segments[] = {
      {0, 0}, {0x80, 0x100}, {0x180, 0x100}, {0x280, 0x380}, {0x600, 0x200}};
  for (std::size_t i = 0; i < 5; ++i) {
    // Entries of 12 bytes start after the 48-byte segment header, at 0x80 + 0x30 = 0xB0. A
    // segment's number is its place here, so the zero entry 0 makes real segments start at 1, and
    // the entry of blob01, number 4, sits at 0xE0.
    PutU64(b, 0xB0 + 12 * i, segments[i].first);
    PutU32(b, 0xB0 + 12 * i + 8, segments[i].second);
  }

  PutSegmentHeader(b, 0x180, "datidx", 0x100);
  // Entry 0 stays zero and yields no record, so a count of 7 gives the 6 records that the tests
  // expect.
  PutU32(b, 0x1B0, 7);
  for (std::uint32_t i = 1; i < 7; ++i) {
    PutU32(b, 0x1B8 + 12 * i, 3);
    PutU32(b, 0x1B8 + 12 * i + 4, 20 * (i - 1));
  }

  PutSegmentHeader(b, 0x280, "_data_", 0x380, 12);
  // A unit is 16 bytes, so 12 of them put the data at 0x280 + 192 = 0x340. That leaves 144 bytes
  // after the header, room for 7 entries of 20 bytes, of which 6 are used.
  const std::size_t dataStart = 0x280 + 16 * 12;
  std::size_t local = 0;
  const auto record = [&](std::size_t slot, std::uint64_t handle, const Bytes& data) {
    const std::size_t entry = 0x2B0 + 20 * slot;
    PutU32(b, entry, 20);
    PutU32(b, entry + 4, 1);
    PutU64(b, entry + 8, handle);
    // The running offset ties an entry to its data: the first record gets 0 and the second 31, the
    // 4 length bytes plus the 27 of kAcis.
    PutU32(b, entry + 16, static_cast<std::uint32_t>(local));
    std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(dataStart + local));
    local += data.size();
  };
  const auto sized = [](const std::string& text) {
    Bytes data(4, 0);
    PutU32(data, 0, static_cast<std::uint32_t>(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    return data;
  };
  const auto blobReference = [](std::uint32_t pages) {
    Bytes data(4 + 32 + 8 * pages, 0);
    // This value stands where other records have their length and marks the data as a reference to
    // blob pages, listed from 36 as segment number and size.
    PutU32(data, 0, 0xBB106BB1);
    PutU64(data, 4, kAcis.size());
    PutU32(data, 12, pages);
    for (std::uint32_t p = 0; p < pages; ++p) {
      PutU32(data, 36 + 8 * p, 4);
      PutU32(data, 40 + 8 * p, static_cast<std::uint32_t>(kAcis.size()));
    }
    return data;
  };
  record(0, 0x30, sized(kAcis));
  record(1, 0x10, sized(kPng));
  record(2, 0x20, Bytes(4, 0));
  record(3, 0x40, blobReference(1));
  record(4, 0x50, blobReference(2));
  record(5, 0x60, sized(kAsm));

  PutSegmentHeader(b, 0x600, "blob01", 0x200);
  PutU64(b, 0x630, kAcis.size());
  PutU32(b, 0x640, 0);
  PutU32(b, 0x644, 1);
  PutU64(b, 0x648, kAcis.size());
  PutText(b, 0x650, kAcis);
  return b;
}

std::string Text(const TsgSegmentedFile& store, std::uint64_t handle) {
  const auto data = store.RecordData(store.GetRecord(store.FindByHandle(handle)));
  return std::string(data.begin(), data.end());
}

TEST(DataStore, RecordsByHandle) {
  TsgSegmentedFile store(BuildStore());
  store.Load();
  EXPECT_EQ(store.Count(), 6);
  EXPECT_EQ(Text(store, 0x30), kAcis);
  EXPECT_EQ(store.GetRecord(store.FindByHandle(0x30)).Kind, dsAcisBinary);
  EXPECT_EQ(Text(store, 0x60), kAsm);
  EXPECT_EQ(store.GetRecord(store.FindByHandle(0x60)).Kind, dsAcisBinary);
  EXPECT_EQ(Text(store, 0x10), kPng);
  EXPECT_EQ(store.GetRecord(store.FindByHandle(0x10)).Kind, dsPng);
  // No data, still found.
  ASSERT_GE(store.FindByHandle(0x20), 0);
  // The index is checked first, since GetRecord(-1) also gives a size of 0 and a lost record would
  // pass this line alone.
  EXPECT_EQ(store.GetRecord(store.FindByHandle(0x20)).Size, 0u);
  // A blob of one page gives that page; of two pages, nothing.
  EXPECT_EQ(Text(store, 0x40), kAcis);
  ASSERT_GE(store.FindByHandle(0x50), 0);
  EXPECT_EQ(store.GetRecord(store.FindByHandle(0x50)).Size, 0u);

  EXPECT_EQ(store.FindByHandle(0x31), -1);
  EXPECT_EQ(store.GetRecord(-1).Size, 0u);
  EXPECT_EQ(store.GetRecord(6).Handle, 0u);
}

TEST(DataStore, MalformedStoresRaise) {
  struct TCase {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    std::string Error;
  };
  // The numbers follow from BuildStore: 0x180 + 47 is the last 0x55 byte of the datidx header,
  // 0x10000 lies beyond the 0x800 bytes of the store, and 5 and 9 are outside the segment numbers
  // 0 to 4.
  const std::vector<TCase> cases = {
      {"empty store", [](Bytes& b) { b.clear(); }, "Data segment file in not initialized"},
      {"segment header without its 0x55 bytes", [](Bytes& b) { b[0x180 + 47] = 0x54; },
       "Indexes header read error"},
      {"segment offset past the end", [](Bytes& b) { PutU64(b, 0xB0 + 12 * 4, 0x10000); },
       "Indexes header read error"},
      {"data index position outside the index", [](Bytes& b) { PutU32(b, 40, 5); },
       "Segment index is invalid"},
      {"data index entry naming no segment", [](Bytes& b) { PutU32(b, 0x1B8 + 12, 9); },
       "Segment index is invalid"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes bytes = BuildStore();
    c.Damage(bytes);
    TsgSegmentedFile store(bytes);
    try {
      store.Load();
      ADD_FAILURE() << "no error raised";
    } catch (const TsgDataSegFileError& e) {
      EXPECT_EQ(e.what(), c.Error);
    }
  }
}

// Lying counts, sizes and offsets stay inside the store.
TEST(DataStore, LyingFieldsStayInsideTheStore) {
  const std::vector<std::function<void(Bytes&)>> damages = {
      [](Bytes& b) { PutU32(b, 32, 0xFFFFFFFF); },          // segment count
      [](Bytes& b) { PutU32(b, 0x1B0, 0xFFFFFFFF); },       // data index count
      [](Bytes& b) { PutU32(b, 0x280 + 36, 0xFFFFFF); },    // leading units
      [](Bytes& b) { PutU32(b, 0x2B0 + 16, 0xFFFFFFF0); },  // record data offset
      [](Bytes& b) { PutU32(b, 0x340, 0xFFFFFFF0); },       // record data size
      [](Bytes& b) { PutU64(b, 0x648, 0xFFFFFFFFFFull); },  // blob page size
      [](Bytes& b) { PutU32(b, 0x1B8 + 16, 0xFFFFFFF0); },  // record entry offset
  };
  for (std::size_t i = 0; i < damages.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes bytes = BuildStore();
    damages[i](bytes);
    TsgSegmentedFile store(bytes);
    try {
      // Two endings are accepted: the store's own error, or a load whose records all lie within
      // the bytes. Another exception type would fail the test.
      store.Load();
      for (int r = 0; r < store.Count(); ++r) {
        const TsgDataSegRecord record = store.GetRecord(r);
        EXPECT_LE(record.Address + record.Size, bytes.size());
      }
    } catch (const TsgDataSegFileError&) {
    }
  }
  const Bytes full = BuildStore();
  // Steps of 7 share no factor with 4 or 8, so the cuts fall at every alignment of the fields,
  // from an empty store up to 2044 of 2048 bytes.
  for (std::size_t cut = 0; cut < full.size(); cut += 7) {
    TsgSegmentedFile store(std::span<const std::uint8_t>(full).first(cut));
    try {
      store.Load();
    } catch (const TsgDataSegFileError&) {
    }
  }
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stores of release 2013 and 2018 files hold the ACIS data of their
// solids and regions (handles as in the DXF twins) and preview images.
TEST(DataStore, CorpusStores) {
  const fs::path root = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  struct TCase {
    const char* File;
    FileVersion Version;
    std::vector<std::uint64_t> AcisHandles;
  };
  const std::vector<TCase> cases = {
      {"AC1027/sample_AC1027.dwg", acR2013, {0xD65, 0xD69, 0xD6A}},
      {"AC1027/example_2013.dwg", acR2013, {0x176, 0x2E1, 0x37D}},
      {"AC1027/libredwg_2013_Text.dwg", acR2013, {}},
      {"AC1032/sample_AC1032.dwg", acR2018, {0xD65, 0xD69, 0xD6A}},
      {"AC1032/example_2018.dwg", acR2018, {0x176, 0x2E1, 0x37D}},
      {"AC1032/libredwg_2018_Text.dwg", acR2018, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const TdwgRebuiltImage image = RebuildPagedImage(ReadFile(root / c.File), c.Version);
    std::span<const std::uint8_t> section;
    for (int i = 0; i < image.LocatorCount; ++i) {
      // Locator entries take 9 bytes each from 0x19 on: a one-byte number, a 4-byte offset and a
      // 4-byte size, so entry 2 begins at 0x2B. The store is the section numbered 6.
      const std::size_t at = 0x19 + 9 * static_cast<std::size_t>(i);
      if (image.Data[at] != 6) continue;
      section =
          std::span(image.Data)
              .subspan(testing::GetU32(image.Data, at + 1), testing::GetU32(image.Data, at + 5));
    }
    ASSERT_FALSE(section.empty());
    TsgSegmentedFile store(section);
    ASSERT_NO_THROW(store.Load());
    ASSERT_GT(store.Count(), 0);
    int acis = 0;
    for (int r = 0; r < store.Count(); ++r) {
      const TsgDataSegRecord record = store.GetRecord(r);
      EXPECT_NE(record.Kind, dsUnknown) << std::hex << record.Handle;
      if (record.Kind == dsAcisBinary) ++acis;
    }
    // An exact count, so that the Text drawings, with no handles listed, must hold no ACIS record
    // at all.
    EXPECT_EQ(acis, static_cast<int>(c.AcisHandles.size()));
    for (std::uint64_t handle : c.AcisHandles) {
      const TsgDataSegRecord record = store.GetRecord(store.FindByHandle(handle));
      EXPECT_EQ(record.Kind, dsAcisBinary) << std::hex << handle;
      EXPECT_GT(record.Size, 1000u);
    }
  }
}

}  // namespace
}  // namespace plotwright
