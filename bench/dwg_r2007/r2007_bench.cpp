// Release 2007 container speed: Reed-Solomon decoding of clean and damaged
// pages, decompression of a generated stream, and the rebuild of the largest
// AC1021 corpus file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "dwg/dwg_containers.h"
#include "dwg/r2007_decompressor.h"
#include "dwg/reed_solomon.h"

namespace fs = std::filesystem;
using namespace plotwright;

namespace {

// 1 MB of interleaved code words of the given coder, `damage` errors per word.
std::vector<std::uint8_t> CodedPage(const TsgRSCoder& coder, std::size_t words, int damage) {
  // The fixed seed gives the same page on every run, so timings can be compared.
  std::mt19937 rng(7);
  std::vector<std::uint8_t> stored(words * 255);
  for (std::size_t j = 0; j < words; ++j) {
    std::array<std::uint8_t, 255> word{};
    for (int i = 0; i < coder.DataBytes(); ++i) word[i] = static_cast<std::uint8_t>(rng());
    coder.Encode(word);
    // 97 and 255 share no factor, so the errors of one word fall on different bytes: word 10 with
    // three errors is hit at 10, 107 and 204. XOR with a non-zero value is certain to change the
    // byte.
    for (int e = 0; e < damage; ++e) word[(e * 97 + j) % 255] ^= 0x5A;
    // Byte i of all words is stored together: with 4096 words, byte 1 of word 0 lies at 4096,
    // right after byte 0 of the last word.
    for (int i = 0; i < 255; ++i) stored[j + i * words] = word[i];
  }
  return stored;
}

void RSDecode(benchmark::State& state, const TsgRSCoder& coder) {
  const std::size_t words = 4096;
  const auto stored = CodedPage(coder, words, static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    DeinterleaveAndDecode(coder, stored, words, words * coder.DataBytes(), out);
    benchmark::DoNotOptimize(out.data());
  }
  // The rate counts stored bytes, parity included, not the smaller decoded output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stored.size()));
}

void BM_RSDecodeDataPages(benchmark::State& state) { RSDecode(state, DataPageCoder()); }
void BM_RSDecodeSystemPages(benchmark::State& state) { RSDecode(state, SystemPageCoder()); }
// The argument is the number of damaged bytes per code word; 0 measures clean pages.
BENCHMARK(BM_RSDecodeDataPages)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_RSDecodeSystemPages)->Arg(0)->Arg(8);

// A stream of 16-byte literal runs alternating with 64-byte back-references,
// about 4 output bytes per input byte, like drawing data.
std::vector<std::uint8_t> GeneratedStream(std::size_t outputSize) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> in = {0x18};  // first run: 32 bytes
  for (int i = 0; i < 32; ++i) in.push_back(static_cast<std::uint8_t>(rng()));
  std::size_t produced = 32;
  // Each round turns 21 input bytes into 80 output bytes and stops before passing outputSize. For
  // 4 MiB that is 52428 rounds: 4194272 bytes out of 1101021, a ratio of about 3.8.
  while (produced + 80 <= outputSize) {
    // The offset runs from 1 to the bytes produced so far, so a reference cannot reach before the
    // start of the output; the cap keeps it within its two bytes. The first round, with 32 bytes
    // produced, draws 1 to 32.
    const std::size_t offset = 1 + rng() % std::min<std::size_t>(produced, 0xFFFF);
    in.insert(in.end(),
              {0x20, static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
               0x40, 0x08});  // copy 64, then a literal run of 16
    for (int i = 0; i < 16; ++i) in.push_back(static_cast<std::uint8_t>(rng()));
    produced += 80;
  }
  return in;
}

void BM_Decompress2007(benchmark::State& state) {
  const std::size_t size = 4 << 20;
  const auto in = GeneratedStream(size);
  std::vector<std::uint8_t> out(size);
  std::size_t written = 0;
  for (auto _ : state) {
    written = TsgDWG2007Decompressor::Decompress(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
  state.counters["ratio"] = static_cast<double>(written) / static_cast<double>(in.size());
}
BENCHMARK(BM_Decompress2007)->Unit(benchmark::kMillisecond);

void BM_RebuildLargestR2007File(benchmark::State& state) {
  const fs::path folder = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dwg" / "AC1021";
  fs::path largest;
  std::error_code ec;
  // With the error code a missing folder gives an empty loop rather than an exception, and the
  // case is then skipped with a message.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".dwg" &&
        (largest.empty() || entry.file_size() > fs::file_size(largest))) {
      largest = entry.path();
    }
  }
  if (largest.empty()) {
    state.SkipWithError("no AC1021 corpus files");
    return;
  }
  std::ifstream stream(largest, std::ios::binary);
  // The file is read before the timed loop, so only the rebuild and the release of its image are
  // measured.
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(stream)),
                                       std::istreambuf_iterator<char>());
  std::size_t imageSize = 0;
  for (auto _ : state) {
    const TdwgRebuiltImage image = RebuildR2007Image(file);
    imageSize = image.Data.size();
    benchmark::DoNotOptimize(image.Data.data());
  }
  state.SetLabel(largest.filename().string());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["image_MB"] = static_cast<double>(imageSize) / 1e6;
}
BENCHMARK(BM_RebuildLargestR2007File)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
