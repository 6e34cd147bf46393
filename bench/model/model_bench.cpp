// Drawing database benchmarks. The large case builds a model space of
// 1,000,000 lines spread over 10,000 layers the way a reader does: BeginLoad,
// objects without handles (numbered at EndLoad after the file's largest),
// layer references by name resolved in the link pass, then LoadAll.
//
//   model_bench --benchmark_filter=Database   (run under /usr/bin/time -v for peak memory)
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "model/converter.h"
#include "model/curves.h"

namespace plotwright {
namespace {

constexpr int kLayers = 10000;
constexpr int kEntities = 1000000;

std::string LayerName(int i) { return "LAYER_" + std::to_string(i); }

// Mixed-case spelling of the same name, so lookups exercise case folding.
std::string LowerName(int i) { return "layer_" + std::to_string(i); }

void BM_LayerLookup(benchmark::State& state) {
  TsgDXFConverter db;
  for (int i = 0; i < kLayers; ++i) db.LayerByName(LayerName(i));
  std::vector<std::string> names;
  names.reserve(4096);
  std::uint32_t seed = 12345;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1664525u + 1013904223u;
    names.push_back(LowerName(static_cast<int>(seed % kLayers)));
  }
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.FindLayer(names[k]));
    k = (k + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayerLookup);

void BM_HandleAssignment(benchmark::State& state) {
  // Objects registered while loading and numbered at the end of the load.
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<TsgDXFConverter>();
    db->ModelSpaceBlock();
    db->EnsureDefaultTables();
    std::vector<std::unique_ptr<TsgDXFLine>> lines(static_cast<std::size_t>(n));
    for (auto& l : lines) l = std::make_unique<TsgDXFLine>();
    db->BeginLoad();
    db->CreatePendingList();
    state.ResumeTiming();
    for (auto& l : lines) db->AssignHandle(l.get());
    db->AssignPendingHandles();
    benchmark::DoNotOptimize(db->MaxHandle());
    state.PauseTiming();
    lines.clear();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HandleAssignment)->Arg(kEntities)->Unit(benchmark::kMillisecond)->Iterations(3);

// CPU time of this thread: the phases are reported independently of other
// load on the machine.
double CpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Database(benchmark::State& state) {
  for (auto _ : state) {
    const auto t0 = CpuNow();
    TsgDXFConverter db(TsgConverterParams{true, {}});
    db.BeginLoad();
    TsgDXFBlock* model = db.ModelSpaceBlock();
    for (int i = 0; i < kLayers; ++i) {
      TsgDXFLayer* layer = db.LayerByName(LayerName(i));
      layer->SetHandle(0x100 + static_cast<std::uint64_t>(i));
      layer->SetColor(TsgColorCAD::FromIndex(1 + i % 255));
    }
    for (int i = 0; i < kEntities; ++i) {
      auto line = std::make_unique<TsgDXFLine>();
      line->SetPoint({double(i % 1000), double(i / 1000), 0});
      line->SetPoint1({double(i % 1000) + 0.5, double(i / 1000) + 0.5, 0});
      line->SetLayerLink(TsgLinkObject::ByName(LowerName(i % kLayers)));
      TsgDXFLine* raw = line.get();
      TsgEntityPtr p = std::move(line);
      model->Add(p);
      db.AssignHandle(raw);
    }
    const auto t1 = CpuNow();
    db.EndLoad();
    const auto t2 = CpuNow();
    db.ResolveReferences();
    const auto t3 = CpuNow();
    db.LoadAll();
    const auto t4 = CpuNow();
    db.SortDrawOrder();
    const auto t5 = CpuNow();
    state.counters["build_cpu_s"] = t1 - t0;
    state.counters["endload_handles_cpu_s"] = t2 - t1;
    state.counters["resolve_names_cpu_s"] = t3 - t2;
    state.counters["loadall_cpu_s"] = t4 - t3;
    state.counters["sortdraworder_cpu_s"] = t5 - t4;
    state.counters["max_handle"] = static_cast<double>(db.MaxHandle());
    benchmark::DoNotOptimize(db.LayoutAt(0)->GetBox());
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Database)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
