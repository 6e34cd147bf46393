// Page decompression throughput in bytes of output per second (Google
// Benchmark prints MB/s), on generated pages and on whole corpus files: the
// rebuild of the largest file of each paged release.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "dwg/dwg_containers.h"
#include "dwg/paged_decompressor.h"

namespace fs = std::filesystem;
using namespace plotwright;

namespace {

// 29,696 bytes, the decompressed size both page builders aim for and the size of the output
// buffer.
constexpr std::size_t kPageSize = 0x7400;

// A page of short back-references (3 to 14 bytes, up to 1 KB back), the
// common shape of object data.
std::vector<std::uint8_t> MatchPage() {
  std::vector<std::uint8_t> stream = {0x00, 0x0E};  // 0x12 + 14 = 32 literal bytes
  for (int i = 0; i < 32; ++i) stream.push_back(static_cast<std::uint8_t>('A' + i));
  std::mt19937 random(7);
  std::size_t produced = 32;
  // A match is at most 3 + 11 = 14 bytes long, so this test keeps the output within the page. The
  // loop ends with 29,683 to 29,696 bytes produced, which is why Decompress reports the size it is
  // told was written.
  while (produced + 14 <= kPageSize) {
    const std::size_t length = 3 + random() % 12;
    // Capped by what has been produced so far, so that no reference reaches back before the start
    // of the page.
    const std::size_t offset = 1 + random() % std::min<std::size_t>(produced, 1024);
    // The high four bits hold length + 1 (4 to 15) and bits 2 and 3 the low two bits of offset -
    // 1; the next byte takes the remaining eight. Length 5 at offset 10 gives 0x64, 0x02. An
    // offset above 1024 would not fit in these ten bits.
    stream.push_back(static_cast<std::uint8_t>((length + 1) << 4 | ((offset - 1) & 3) << 2));
    stream.push_back(static_cast<std::uint8_t>((offset - 1) >> 2));
    produced += length;
  }
  stream.insert(stream.end(), {0x11, 0x00, 0x00});
  return stream;
}

// A page stored as one literal run (incompressible data).
std::vector<std::uint8_t> LiteralPage() {
  std::vector<std::uint8_t> stream = {0x00};
  std::size_t rest = kPageSize - 0x12;
  // Each further zero byte adds 255 to the run length. From 29,696 - 18 = 29,678 the loop writes
  // 116 zeros and leaves 98 for the closing byte. That byte is always 1 to 255, since a zero there
  // would read as one more extension.
  for (; rest > 0xFF; rest -= 0xFF) stream.push_back(0x00);
  stream.push_back(static_cast<std::uint8_t>(rest));
  std::mt19937 random(11);
  for (std::size_t i = 0; i < kPageSize; ++i) stream.push_back(static_cast<std::uint8_t>(random()));
  stream.insert(stream.end(), {0x11, 0x00, 0x00});
  return stream;
}

void Decompress(benchmark::State& state, const std::vector<std::uint8_t>& page) {
  std::vector<std::uint8_t> output(kPageSize);
  std::size_t written = 0;
  for (auto _ : state) {
    written = TsgDWG2010Decompressor::Decompress(page, output);
    benchmark::DoNotOptimize(output.data());
  }
  // Throughput counts decompressed bytes, not the size of the compressed page.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(written));
}

void RebuildFile(benchmark::State& state, const std::vector<std::uint8_t>& file,
                 FileVersion version) {
  std::size_t imageSize = 0;
  for (auto _ : state) {
    const TdwgRebuiltImage image = RebuildPagedImage(file, version);
    imageSize = image.Data.size();
    benchmark::DoNotOptimize(image.Data.data());
  }
  state.counters["file_KB"] = static_cast<double>(file.size()) / 1024;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(imageSize));
}

void RegisterCorpusFiles() {
  const fs::path root = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg";
  const std::pair<const char*, FileVersion> releases[] = {
      {"AC1018", acR2004}, {"AC1024", acR2010}, {"AC1027", acR2013}, {"AC1032", acR2018}};
  for (const auto& [tag, version] : releases) {
    fs::path largest;
    std::error_code ec;
    // With the error code overload a missing folder yields an empty range instead of an exception;
    // largest then stays empty and the release is skipped below.
    for (const auto& entry : fs::directory_iterator(root / tag, ec)) {
      if (entry.path().extension() == ".dwg" &&
          (largest.empty() || entry.file_size() > fs::file_size(largest))) {
        largest = entry.path();
      }
    }
    if (largest.empty()) continue;
    std::ifstream in(largest, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // The lambda owns a copy of the bytes because it runs long after this function has returned.
    // The version is captured through an initializer, as a structured binding cannot be captured
    // by name in C++17.
    benchmark::RegisterBenchmark(
        ("Rebuild/" + largest.filename().string()).c_str(),
        [bytes, v = version](benchmark::State& s) { RebuildFile(s, bytes, v); })
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto matches = MatchPage();
  const auto literals = LiteralPage();
  // Both page lambdas capture by reference, so the vectors must live in main until the benchmarks
  // have run.
  benchmark::RegisterBenchmark("Decompress/short_matches",
                               [&](benchmark::State& s) { Decompress(s, matches); });
  benchmark::RegisterBenchmark("Decompress/literal_page",
                               [&](benchmark::State& s) { Decompress(s, literals); });
  RegisterCorpusFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
