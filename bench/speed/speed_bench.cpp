// Whole conversions through the command line's run: the 200,000-line drawing,
// the mixed drawing, and the folder of 200 small drawings one at a time and two
// at a time. The drawings are written once into a temporary folder. Wall time
// is what counts here (a batch run uses several threads), so every benchmark
// reports real time, with the peak memory of the process as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "cli/cli_run.h"
#include "kernel/huge_page_heap.h"
#include "speed_drawings.h"

namespace plotwright {
namespace {

namespace fs = std::filesystem;

// The drawings, written on first use and removed at exit.
class Drawings {
 public:
  static const Drawings& Get() {
    static const Drawings drawings;
    return drawings;
  }
  ~Drawings() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root, lines, mixed, small;

 private:
  Drawings() {
    std::string pattern = (fs::temp_directory_path() / "pw-speed-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    lines = root / "lines_200k.dxf";
    mixed = root / "mixed_100k.dxf";
    small = root / "small";
    bench::WriteDrawing(lines, bench::LinesDrawing(200000));
    bench::WriteDrawing(mixed, bench::MixedDrawing(bench::MixedCounts{}));
    bench::WriteSmallDrawings(small, 200);
  }
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

void Convert(benchmark::State& state, const fs::path& input, unsigned jobs) {
  const Drawings& drawings = Drawings::Get();
  CliOptions options;
  options.Inputs = {input.string()};
  options.OutputDir = drawings.root / ("out-" + std::to_string(jobs));
  options.Jobs = jobs;
  std::unique_ptr<DrawingConverter> converter = MakeDrawingConverter();
  for (auto _ : state) {
    std::ostringstream err;
    if (RunCli(options, *converter, err, false) != kExitConverted) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
  std::error_code ec;
  state.counters["input_MB"] =
      static_cast<double>(fs::is_regular_file(input) ? fs::file_size(input, ec) : 0) / 1048576.0;
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_Lines200k(benchmark::State& state) { Convert(state, Drawings::Get().lines, 1); }
void BM_Mixed100k(benchmark::State& state) { Convert(state, Drawings::Get().mixed, 1); }
void BM_SmallFolder(benchmark::State& state) {
  Convert(state, Drawings::Get().small, static_cast<unsigned>(state.range(0)));
}

// Peak memory is that of the whole process, so the single drawings run first.
BENCHMARK(BM_Lines200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mixed100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SmallFolder)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace plotwright

// The heap as plotwright-cli has it, so the figures match the program's.
int main(int argc, char** argv) {
  plotwright::RestartWithHugePageHeap(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
