// Throughput of the DXF group reader, in bytes per second (Google Benchmark
// prints it as MB/s): every corpus drawing, and a generated text drawing of
// more than 100 MB that is built in memory at start-up.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxf/dxf_tokenizer.h"

namespace fs = std::filesystem;
using namespace plotwright;

namespace {

// Reads every group and touches each value in the form its code asks for.
void ReadFile(benchmark::State& state, const std::vector<char>& bytes) {
  for (auto _ : state) {
    // The copy stands for reading the file; only the scan is timed.
    state.PauseTiming();
    auto reader = CreateDxfReader(bytes);
    state.ResumeTiming();
    uint64_t sum = 0;
    do {
      reader->Next();
      switch (DxfValueKind(reader->Code())) {
        case TdxfValueKind::Float:
          sum += static_cast<uint64_t>(reader->FloatValue());
          break;
        case TdxfValueKind::Integer:
          sum += static_cast<uint64_t>(reader->IntValue());
          break;
        case TdxfValueKind::Handle:
          sum += reader->HandleValue();
          break;
        default:
          sum += reader->StringValue().size();
          break;
      }
    } while (!reader->IsEOF());
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    reader.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// A text drawing of lines, arcs and polylines with realistic values.
std::vector<char> Synthetic(size_t minimumBytes) {
  std::string s = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  s.reserve(minimumBytes + 4096);
  char line[512];
  for (unsigned i = 0; s.size() < minimumBytes; ++i) {
    double x = (i % 1000) * 1.25 + 0.125, y = (i / 1000) * 2.5 - 17.0625;
    int n =
        std::snprintf(line, sizeof(line),
                      "  0\r\nLINE\r\n  5\r\n%X\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n"
                      "  8\r\nWALLS\r\n 62\r\n     1\r\n100\r\nAcDbLine\r\n"
                      " 10\r\n%.12g\r\n 20\r\n%.12g\r\n 30\r\n0.0\r\n"
                      " 11\r\n%.12g\r\n 21\r\n%.12g\r\n 31\r\n0.0\r\n"
                      "  0\r\nARC\r\n  5\r\n%X\r\n  8\r\n0\r\n 10\r\n%.15g\r\n 20\r\n%.15g\r\n"
                      " 30\r\n0.0\r\n 40\r\n%.6f\r\n 50\r\n45.0\r\n 51\r\n1.35E+2\r\n",
                      i * 2 + 0x100, x, y, x + 10.5, y - 3.75, i * 2 + 0x101, x, y, 1.0 + (i % 7));
    s.append(line, static_cast<size_t>(n));
  }
  s += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  return std::vector<char>(s.begin(), s.end());
}

void RegisterAll() {
  fs::path corpus = fs::path(PLOTWRIGHT_CORPUS_DIR) / "dxf";
  std::error_code ec;
  if (fs::is_directory(corpus, ec)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus, ec)) {
      auto ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".dxf" || ext == ".dxfb"))
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      auto bytes = std::make_shared<std::vector<char>>((std::istreambuf_iterator<char>(in)),
                                                       std::istreambuf_iterator<char>());
      benchmark::RegisterBenchmark(("corpus/" + file.filename().string()).c_str(),
                                   [bytes](benchmark::State& st) { ReadFile(st, *bytes); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  auto big = std::make_shared<std::vector<char>>(Synthetic(size_t{110} << 20));
  benchmark::RegisterBenchmark("synthetic/110MB_text",
                               [big](benchmark::State& st) { ReadFile(st, *big); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
