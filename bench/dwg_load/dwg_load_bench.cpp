// Whole DWG loads of the largest corpus file of each release: load time,
// objects per second (objects of the file's object map, or records read for
// the legacy releases) and file size. Peak memory is measured per file by
// dwg_load_memory, in a fresh process each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/dwg_load/largest_files.h"
#include "dwg/dwg_converter.h"
#include "kernel/errors.h"

using namespace plotwright;

namespace {

void LoadFile(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  std::int64_t objects = 0;
  std::int64_t leftOut = 0;
  for (auto _ : state) {
    TsgDWGConverter converter;
    try {
      const TdwgLoadResult result = LoadDwgFromMemory(converter, file);
      objects = result.ObjectCount > 0 ? result.ObjectCount : converter.LoadedCount();
      leftOut = result.FailedCount;
    } catch (const EsgError& error) {
      state.SkipWithError(error.what());
      break;
    }
    benchmark::DoNotOptimize(converter.LoadedCount());
  }
  state.SetItemsProcessed(state.iterations() * objects);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["left_out"] = static_cast<double>(leftOut);
}

}  // namespace

int main(int argc, char** argv) {
  const auto files = bench::LargestDwgPerRelease(PLOTWRIGHT_CORPUS_DIR);
  if (files.empty())
    std::fprintf(stderr, "dwg_load_bench: no corpus at %s, nothing to measure\n",
                 PLOTWRIGHT_CORPUS_DIR);
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    const std::string name =
        "Load/" + path.parent_path().filename().string() + "/" + path.filename().string();
    benchmark::RegisterBenchmark(name.c_str(), [bytes](benchmark::State& s) {
      LoadFile(s, bytes);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
