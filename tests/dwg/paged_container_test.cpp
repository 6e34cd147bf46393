// The paged container rebuilt into the flat image, on small built files: the
// layout of the image, the release differences, and damaged maps and pages.
#include <gtest/gtest.h>

#include <string>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"
#include "paged_test_file.h"

namespace plotwright {
namespace {

using testing::BuildPagedFile;
using testing::Bytes;
using testing::GetU32;
using testing::PutU32;
using testing::TTestFile;
using testing::TTestFileOptions;
using testing::TTestSection;

// Tests compare this text exactly, so a reworded library message fails them even when the file is
// still refused.
const std::string kCorrupted = "DWG file header is corrupted";

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. As 7 is odd, 256 bytes
// pass before the pattern repeats, and a shifted or misplaced section shows up as a mismatch.
Bytes Filled(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Tests address these sections by position, so the order is part of the contract: 3 is the
// handles, 5 the objects, 6 the summary and 7 the prototype. The third value of the summary entry
// turns its compression off. Append new sections at the end, or the indices used by the damage
// cases will point at the wrong data.
std::vector<TTestSection> StandardSections() {
  return {{"AcDb:Header", Filled(300, 1)},
          {"AcDb:AuxHeader", Filled(40, 2)},
          {"AcDb:Classes", Filled(200, 3)},
          {"AcDb:Handles", Filled(100, 4)},
          {"AcDb:Template", Filled(6, 5)},
          {"AcDb:AcDbObjects", Filled(1000, 6)},
          {"AcDb:SummaryInfo", Filled(70, 7), false},
          {"AcDb:AcDsPrototype_1b", Filled(500, 8)}};
}

// One decoded locator record: a number byte, then the start and the size of the section within the
// image, four bytes each.
struct TLocator {
  int Number;
  std::uint32_t Seeker;
  std::uint32_t Size;
};

// Records are 9 bytes apart from 0x19 on, so the seventh starts at 0x19 + 54 = 0x4F and ends at
// 0x58. The count comes from the image object, and the order in the image is kept.
std::vector<TLocator> Locators(const TdwgRebuiltImage& image) {
  std::vector<TLocator> locators;
  for (int i = 0; i < image.LocatorCount; ++i) {
    const std::size_t at = 0x19 + 9 * static_cast<std::size_t>(i);
    locators.push_back({image.Data[at], GetU32(image.Data, at + 1), GetU32(image.Data, at + 5)});
  }
  return locators;
}

// The locator must lie inside the image; nothing is checked here, and a range past the end would
// be undefined behaviour.
Bytes SectionBytes(const TdwgRebuiltImage& image, const TLocator& locator) {
  return Bytes(image.Data.begin() + locator.Seeker,
               image.Data.begin() + locator.Seeker + locator.Size);
}

// Image order is preserved, so comparing the result checks which sections are present and also how
// they are sequenced.
std::vector<int> Numbers(const TdwgRebuiltImage& image) {
  std::vector<int> numbers;
  for (const TLocator& l : Locators(image)) numbers.push_back(l.Number);
  return numbers;
}

TTestFileOptions For(FileVersion version, bool gap = false) {
  TTestFileOptions options;
  options.Version = version;
  options.Gap = gap;
  return options;
}
// The release stays at the default of the options; the table-driven tests set it afterwards, just
// before building.
TTestFileOptions WithHeader(std::function<void(Bytes&)> patch) {
  TTestFileOptions options;
  options.PatchHeader = std::move(patch);
  return options;
}
TTestFileOptions WithPageMap(std::function<void(Bytes&)> patch) {
  TTestFileOptions options;
  options.PatchPageMap = std::move(patch);
  return options;
}
TTestFileOptions WithSectionMap(std::function<void(Bytes&)> patch) {
  TTestFileOptions options;
  options.PatchSectionMap = std::move(patch);
  return options;
}

// An empty result means that the rebuild succeeded, so a test expecting a message fails on it.
// Other exception types are not caught and fail the calling test.
std::string RebuildError(const Bytes& file, FileVersion version) {
  try {
    RebuildPagedImage(file, version);
  } catch (const EdwgError& e) {
    return e.what();
  }
  return "";
}

TEST(PagedContainer, Release2013ImageLayout) {
  const auto sections = StandardSections();
  const TTestFile file = BuildPagedFile(sections, For(acR2013));
  const TdwgRebuiltImage image = RebuildPagedImage(file.Data, acR2013);

  EXPECT_EQ(std::string(image.Data.begin(), image.Data.begin() + 6), "AC1024");
  // The tag ends at 6 and the first locator starts at 0x19, which leaves 19 bytes that must stay
  // zero.
  for (std::size_t i = 6; i < 0x19; ++i) EXPECT_EQ(image.Data[i], 0) << "at " << i;
  ASSERT_EQ(Numbers(image), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  const auto locators = Locators(image);
  // Seven locators of 9 bytes starting at 0x19 end exactly at 0x58, so section data follows them
  // directly.
  EXPECT_EQ(locators[0].Seeker, 0x58u);
  // Sections must touch, each starting where the previous one ends; together with the size check
  // after the loop this rules out gaps and trailing bytes.
  for (std::size_t i = 1; i < locators.size(); ++i) {
    EXPECT_EQ(locators[i].Seeker, locators[i - 1].Seeker + locators[i - 1].Size);
  }
  EXPECT_EQ(image.Data.size(), locators.back().Seeker + locators.back().Size);

  // Compressed sections fill whole page slots; stored ones keep their size.
  const auto expect = [&](int number, const Bytes& data, std::size_t size) {
    // Pads the source data with zeros to the expected size, so the filler is compared as well.
    // Using the number as an index works only because the numbers were asserted to be 0 to 6 in
    // order.
    SCOPED_TRACE(number);
    Bytes padded = data;
    padded.resize(size, 0);
    EXPECT_EQ(SectionBytes(image, locators[static_cast<std::size_t>(number)]), padded);
  };
  // Locator numbers differ from section positions: number 1 is the classes at position 2, and
  // number 5 the template at position 4. The auxiliary header at position 1 gets no locator. The
  // 300 header bytes become 0x7400 = 29696, while the stored summary stays at 70.
  expect(0, sections[0].Data, 0x7400);
  expect(1, sections[2].Data, 0x7400);
  expect(2, sections[3].Data, 0x7400);
  expect(3, sections[5].Data, 0x7400);
  expect(4, sections[6].Data, 70);
  expect(5, sections[4].Data, 0x7400);
  expect(6, sections[7].Data, 0x7400);
}

TEST(PagedContainer, PrototypeSectionOnlyFrom2013) {
  for (FileVersion version : {acR2010, acR2013, acR2018}) {
    SCOPED_TRACE(static_cast<int>(version));
    const TTestFile file = BuildPagedFile(StandardSections(), For(version));
    const TdwgRebuiltImage image = RebuildPagedImage(file.Data, version);
    EXPECT_EQ(image.LocatorCount, version == acR2010 ? 6 : 7);
  }
}

TEST(PagedContainer, GapInPageMapIsSkipped) {
  const TTestFile plain = BuildPagedFile(StandardSections());
  const TTestFile gapped = BuildPagedFile(StandardSections(), For(acR2010, true));
  // If the option left the built file unchanged, the image comparisons below would prove nothing.
  ASSERT_NE(plain.Data.size(), gapped.Data.size());
  for (FileVersion version : {acR2010, acR2004}) {
    TTestFileOptions options = For(version, true);
    const TdwgRebuiltImage a =
        RebuildPagedImage(BuildPagedFile(StandardSections(), options).Data, version);
    options.Gap = false;
    const TdwgRebuiltImage b =
        RebuildPagedImage(BuildPagedFile(StandardSections(), options).Data, version);
    EXPECT_EQ(a.Data, b.Data);
  }
}

TEST(PagedContainer, Release2004Image) {
  auto sections = StandardSections();
  // The summary is normally stored; here it is compressed and must still come out with its 70
  // bytes unpadded.
  sections[6].Compressed = true;
  const TTestFile file = BuildPagedFile(sections, For(acR2004));
  const TdwgRebuiltImage image = RebuildPagedImage(file.Data, acR2004);
  EXPECT_EQ(std::string(image.Data.begin(), image.Data.begin() + 6), "AC1018");
  ASSERT_EQ(Numbers(image), (std::vector<int>{0, 1, 2, 3, 4}));
  const auto locators = Locators(image);
  // Sections keep their declared sizes, the classes 8 bytes less.
  EXPECT_EQ(SectionBytes(image, locators[0]), sections[0].Data);
  // Of the 200 bytes of classes the first 192 are expected.
  const Bytes classes(sections[2].Data.begin(), sections[2].Data.end() - 8);
  EXPECT_EQ(SectionBytes(image, locators[1]), classes);
  EXPECT_EQ(SectionBytes(image, locators[2]), sections[3].Data);
  EXPECT_EQ(SectionBytes(image, locators[3]), sections[5].Data);
  EXPECT_EQ(SectionBytes(image, locators[4]), sections[6].Data);

  // A section described without pages gets no locator.
  sections[6].WithPage = false;
  // Without its page the summary loses locator 4, and the other four keep their numbers.
  const TdwgRebuiltImage without =
      RebuildPagedImage(BuildPagedFile(sections, For(acR2004)).Data, acR2004);
  EXPECT_EQ(Numbers(without), (std::vector<int>{0, 1, 2, 3}));
}

TEST(PagedContainer, PasswordProtectedFileIsRefused) {
  for (FileVersion version : {acR2004, acR2013}) {
    TTestFile file = BuildPagedFile(StandardSections(), For(version));
    // The flag is set in the finished file. The message differs from the corruption one, so a
    // refusal for some other damage would not pass.
    file.Data[0x18] = 1;
    EXPECT_EQ(RebuildError(file.Data, version), "Encrypted by password");
  }
}

// Damage that makes the whole file unreadable.
TEST(PagedContainer, DamagedHeaderAndMapsAreRefused) {
  struct TCase {
    const char* Name;
    TTestFileOptions Options;
  };
  // The inner lambda copies the offset and value because it runs later, inside the builder, when
  // these parameters no longer exist.
  const auto header = [](std::size_t at, std::uint32_t value) {
    return WithHeader([=](Bytes& h) { PutU32(h, at, value); });
  };
  // The two fixed-value cases are off by just one, so a check that merely looks for a plausible
  // range would let them through.
  const std::vector<TCase> cases = {
      {"file id", WithHeader([](Bytes& h) { h[3] = 'x'; })},
      {"fixed value 0x6C", header(0x10, 0x6D)},
      {"fixed value 0x20", header(0x44, 0x21)},
      {"page map address past the end", header(0x54, 0x7FFFFFF0)},
      {"page map address at a data page", header(0x54, 0)},
      {"last page id", header(0x28, 2)},
      {"last page end", header(0x2C, 0x20)},
      {"page numbers beyond the page array", header(0x60, 3)},
      {"section map id unknown", header(0x5C, 0xFFFF)},
      {"page map entry with a lying size", WithPageMap([](Bytes& m) { PutU32(m, 4, 0xFFFFFF00); })},
      {"section map header", WithSectionMap([](Bytes& m) { PutU32(m, 8, 0x7401); })},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFileOptions options = c.Options;
    options.Version = acR2013;
    EXPECT_EQ(RebuildError(BuildPagedFile(StandardSections(), options).Data, acR2013), kCorrupted);
  }
}

// Damage inside one section leaves that section out and keeps the rest.
TEST(PagedContainer, DamagedSectionIsLeftOut) {
  // Offset of a description in the section map, after the empty first one.
  const auto description = [](std::size_t index) { return 20 + 0x60 + index * (0x60 + 16); };
  // Field offsets count from the start of a description. For index 5 that start is 20 + 96 + 5 *
  // 112 = 676, so field 0x0C is at 688. The stride holds only while each section has exactly one
  // 16-byte page entry; field 0x60 is the first value of that entry.
  const auto sectionMap = [&](std::size_t index, std::size_t field, std::uint32_t value) {
    return WithSectionMap([=](Bytes& m) { PutU32(m, description(index) + field, value); });
  };
  // Page damage is applied to the finished file, map damage goes through the options while
  // building. A case may leave Damage null.
  struct TCase {
    const char* Name;
    std::function<void(TTestFile&)> Damage;  // applied to the built file
    TTestFileOptions Options;
    std::vector<int> Expected;
  };
  // The damage is addressed by section position, the result by locator number: harming position 3,
  // the handles, removes number 2. Flipping bits with XOR guarantees a changed byte whatever was
  // stored there.
  const std::vector<TCase> cases = {
      {"page type of the handles page",
       [](TTestFile& f) { f.Data[f.SectionPageOffsets[3]] ^= 1; },
       {},
       {0, 1, 3, 4, 5, 6}},
      {"compressed size past the file end",
       [](TTestFile& f) { f.Data[f.SectionPageOffsets[0] + 11] ^= 0x40; },
       {},
       {1, 2, 3, 4, 5, 6}},
      {"back-reference before the start of the objects page",
       [](TTestFile& f) {
         // The compressed stream starts after the 32 bytes of page header. Its match reaches 0xFF
         // * 4 + 1 = 1021 bytes back when only four bytes are out.
         const std::size_t data = f.SectionPageOffsets[5] + 32;
         f.Data[data] = 0x01;  // four literal bytes, then a match 0x3FD bytes back
         f.Data[data + 5] = 0x50;
         f.Data[data + 6] = 0xFF;
       },
       {},
       {0, 1, 2, 4, 5, 6}},
      {"maximum page size beyond reason",
       nullptr,
       sectionMap(5, 0x0C, 0xFFFFFFF0),
       {0, 1, 2, 4, 5, 6}},
      {"page count beyond the page array",
       nullptr,
       sectionMap(7, 0x08, 0x7FFFFFFF),
       {0, 1, 2, 3, 4, 5}},
      {"page number unknown", nullptr, sectionMap(0, 0x60, 40), {1, 2, 3, 4, 5, 6}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFileOptions options = c.Options;
    options.Version = acR2013;
    TTestFile file = BuildPagedFile(StandardSections(), options);
    // The check is needed because calling an empty std::function throws.
    if (c.Damage) c.Damage(file);
    // The rebuild is not guarded here, so refusing the whole file instead of dropping one section
    // fails the test.
    EXPECT_EQ(Numbers(RebuildPagedImage(file.Data, acR2013)), c.Expected);
  }
}

// Every cut of a valid file gives the error or an image; run under the
// sanitizers this shows that no read leaves the buffer.
TEST(PagedContainer, TruncatedFilesStayInsideTheBuffers) {
  for (FileVersion version : {acR2004, acR2013}) {
    const Bytes full = BuildPagedFile(StandardSections(), For(version)).Data;
    // Cuts advance by one byte through the first 0x200 and by 13 after that. The odd step makes
    // the later cuts fall on varying alignments.
    for (std::size_t cut = 0; cut < full.size(); cut += (cut < 0x200 ? 1 : 13)) {
      // A separate copy ends exactly at the cut, which lets a sanitizer notice a read beyond it; a
      // view into the full file would hide that.
      const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
      try {
        const TdwgRebuiltImage image = RebuildPagedImage(part, version);
        // An image from a cut file may lack sections, but the locators it has must stay inside it.
        for (const TLocator& l : Locators(image)) ASSERT_LE(l.Seeker + l.Size, image.Data.size());
      } catch (const EdwgError&) {
      }
    }
  }
}

}  // namespace
}  // namespace plotwright
