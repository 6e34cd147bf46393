// Writes seeds for the dwg_complex_entities fuzz target (release byte,
// reader byte with the whole-record bit, then a whole object record).
//   dwg_complex_seeds built OUTDIR
//       proxy entities of several releases whose preview carries the
//       proxy graphics of the proxy_graphics seeds (our own bytes), for
//       tests/fuzz-regressions/dwg_complex_entities;
//   dwg_complex_seeds extract OUTDIR FILE.dwg...
//       the records of every complex entity of the given drawings, at most
//       a few per release and reader, for a fuzz run's working corpus only
//       (written where the run asks, never kept with the sources).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_load_context.h"
#include "dwg/dwg_reader.h"
#include "dwg/dwg_version.h"
#include "dwg_bit_test_util.h"
#include "kernel/errors.h"
#include "model/converter.h"

using namespace plotwright;
namespace fs = std::filesystem;

namespace {

// Must match the tables of fuzz/dwg_complex_entities.cpp.
constexpr FileVersion kReleases[] = {acR13,   acR14,   acR2000, acR2004,
                                     acR2007, acR2010, acR2013, acR2018};
constexpr int kTypes[] = {20, 21, 22, 23, 24, 25, 26, 34, 37, 38, 39, 44, 45,
                          46, 47, 54, 74, 78, 83, 84, 85, 87, 88, 94, 95, 96};
constexpr int kProxyEntity = 83;
constexpr int kPerReader = 6;

int IndexOf(std::span<const int> list, int value) {
  const auto at = std::find(list.begin(), list.end(), value);
  return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

int ReleaseIndex(FileVersion v) {
  for (std::size_t i = 0; i < std::size(kReleases); ++i)
    if (kReleases[i] == v) return static_cast<int>(i);
  return -1;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteSeed(const fs::path& path, int release, int reader,
               std::span<const std::uint8_t> record) {
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(release));
  out.put(static_cast<char>(0x80 | reader));
  out.write(reinterpret_cast<const char*>(record.data()),
            static_cast<std::streamsize>(record.size()));
}

// A proxy entity record of release v whose preview is graphics: size,
// type, own handle, no extended data, the preview, then a common entity
// part of zero values and zero handles.
std::vector<std::uint8_t> ProxyRecord(FileVersion v, std::span<const std::uint8_t> graphics) {
  dwgtest::BitWriter body;
  if (v < acR2010)
    body.BS(499);
  else
    body.Bits(1, 2).RC(0x03);    // object type 0x1F0 + 3
  if (v == acR2007) body.RL(0);  // handle stream: located below
  if (v == acR2000 || v == acR2004) body.RL(0);
  body.H(0, {0x2A});
  body.BS(0);  // no extended data
  body.Bit(1);
  if (v < acR2010)
    body.RL(static_cast<std::uint32_t>(graphics.size()));
  else
    body.Bits(graphics.size() < 256 ? 1 : 2, 3)
        .Bytes(graphics.size() < 256
                   ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(graphics.size())}
                   : std::vector<std::uint8_t>{static_cast<std::uint8_t>(graphics.size()),
                                               static_cast<std::uint8_t>(graphics.size() >> 8)});
  body.Bytes({graphics.begin(), graphics.end()});
  body.Bytes(std::vector<std::uint8_t>(24, 0));
  std::vector<std::uint8_t> record;
  const auto size = body.Data().size();
  // The size as one modular short (under 0x8000 bytes).
  record.push_back(static_cast<std::uint8_t>(size & 0xFF));
  record.push_back(static_cast<std::uint8_t>((size >> 8) & 0x7F));
  if (v >= acR2010) record.push_back(0);  // no handle stream
  record.insert(record.end(), body.Data().begin(), body.Data().end());
  return record;
}

int WriteBuilt(const fs::path& out, const fs::path& graphicsDir) {
  int written = 0;
  for (const auto& entry : fs::directory_iterator(graphicsDir)) {
    std::vector<std::uint8_t> input = ReadFile(entry.path());
    if (input.size() < 2) continue;
    // The proxy_graphics target's first byte is its release choice.
    const std::span<const std::uint8_t> graphics(input.data() + 1, input.size() - 1);
    if (graphics.size() >= 1 << 14) continue;
    for (FileVersion v : {acR2000, acR2010}) {
      const std::string name =
          "proxy-" + entry.path().stem().string() + "-r" + std::to_string(ReleaseIndex(v)) + ".bin";
      WriteSeed(out / name, ReleaseIndex(v), IndexOf(kTypes, kProxyEntity),
                ProxyRecord(v, graphics));
      ++written;
    }
  }
  std::printf("%d seeds written\n", written);
  return 0;
}

// The records of the complex entities of one drawing.
int Extract(const fs::path& out, const fs::path& file, std::map<std::pair<int, int>, int>& taken) {
  const std::vector<std::uint8_t> bytes = ReadFile(file);
  const std::string_view tag(reinterpret_cast<const char*>(bytes.data()),
                             std::min<std::size_t>(bytes.size(), 6));
  const FileVersion version = DwgVersionFromTag(tag);
  const int release = ReleaseIndex(version);
  if (release < 0) return 0;
  TsgDXFConverter conv;
  TdwgLoadContext ctx{conv, bytes, version, {}, nullptr, {}};
  TdwgRebuiltImage rebuilt;
  std::span<const std::uint8_t> image = bytes;
  int locators = -1;
  int written = 0;
  try {
    if (version >= acR2004) {
      rebuilt = version == acR2007 ? RebuildR2007Image(bytes) : RebuildPagedImage(bytes, version);
      image = std::span<const std::uint8_t>(rebuilt.Data.data(), rebuilt.Data.size());
      locators = rebuilt.LocatorCount;
    }
    TdwgReader reader(ctx, image, locators);
    reader.SetFileHeader(bytes);
    reader.Read();
    for (int i = 0; i < reader.ObjectCount(); ++i) {
      const std::size_t start = reader.OffsetAt(i);
      TdwgCursor c = std::uint64_t{start} * 8;
      try {
        const auto size = static_cast<std::uint32_t>(reader.S.ReadMS(c));
        if (version >= acR2010) reader.S.ReadMC(c);
        const std::size_t end = c / 8 + size;
        if (end > image.size()) continue;
        const int type = version < acR2010 ? reader.S.ReadBS(c) : reader.S.ReadOT(c);
        const int reader_index = IndexOf(kTypes, reader.MapClassType(type));
        if (reader_index < 0 || taken[{release, reader_index}]++ >= kPerReader) continue;
        const std::string name = file.stem().string() + "-" + std::to_string(i) + ".bin";
        WriteSeed(out / name, release, reader_index, image.subspan(start, end - start));
        ++written;
      } catch (const EsgError&) {
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "built") return WriteBuilt(argv[2], argv[3]);
  if (argc >= 4 && std::string(argv[1]) == "extract") {
    std::map<std::pair<int, int>, int> taken;
    int written = 0;
    for (int i = 3; i < argc; ++i) written += Extract(argv[2], argv[i], taken);
    std::printf("%d seeds written\n", written);
    return 0;
  }
  std::fprintf(stderr,
               "usage: dwg_complex_seeds built OUTDIR PROXY_GRAPHICS_SEEDS_DIR\n"
               "       dwg_complex_seeds extract OUTDIR FILE.dwg...\n");
  return 2;
}
