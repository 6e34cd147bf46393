// Whole-drawing export: a model space of lines and arcs built in memory, walked by
// the drawing image and written by the PDF writer. Prepare (LoadAll) and export
// are timed separately so a profile can tell which side the time is on.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "model/converter.h"
#include "model/curves.h"
#include "render/cad_image.h"
#include "render/drawing_export.h"
#include "render/export_params.h"

namespace plotwright {
namespace {

// Reports the peak of the process so far, not the memory in use now; building the drawing counts
// as much as exporting it.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// Half lines, half arcs, scattered over a 10000 x 7000 sheet.
std::unique_ptr<TsgCADImage> BuildLinesAndArcs(std::int64_t count) {
  auto image = std::make_unique<TsgCADImage>();
  TsgDXFConverter& db = image->Converter();
  db.BeginLoad();
  TsgDXFEntity* model = db.ModelSpaceBlock();
  std::uint32_t seed = 2024;
  // Returns a value from 0 up to but not including range, and the fixed seed gives the same
  // drawing on each run. The first call turns 2024 into 87,935,527 (mod 2^32); shifted right by 8
  // that is 343,498, and over 2^24 about 0.0205, so the first x is about 204.7.
  auto next = [&seed](double range) {
    seed = seed * 1664525u + 1013904223u;
    return range * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  for (std::int64_t i = 0; i < count; ++i) {
    // The two declarators are evaluated in order, x before y. Changing the order or number of
    // draws would shift the rest of the drawing.
    const double x = next(10000.0), y = next(7000.0);
    TsgEntityPtr entity;
    if (i % 2 == 0) {
      auto line = std::make_unique<TsgDXFLine>();
      line->SetPoint(TFPoint{x, y, 0});
      line->SetPoint1(TFPoint{x + next(40.0), y + next(40.0), 0});
      entity = std::move(line);
    } else {
      auto arc = std::make_unique<TsgDXFArc>();
      arc->SetPoint(TFPoint{x, y, 0});
      // The added 1.0 keeps the radius away from zero; it stays below 21.
      arc->SetRadius(1.0 + next(20.0));
      // Both angles are drawn independently, so the end angle may be the smaller one.
      arc->SetStartAngle(next(360.0));
      arc->SetEndAngle(next(360.0));
      entity = std::move(arc);
    }
    model->Add(entity);
  }
  // Loading is closed before references are resolved, and both come before LoadAll prepares the
  // entities; the layout is chosen last, once the content is in its final order.
  db.EndLoad();
  db.ResolveReferences();
  db.LoadAll();
  db.SortDrawOrder();
  image->SetCurrentLayout(db.LayoutAt(0));
  return image;
}

void BM_ExportLinesAndArcs(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("plotwright-drawing-bench-" + std::to_string(::getpid()) + ".pdf"))
                               .string();
  TsgExportParams params;
  params.PageWidth = 1189;  // A0 landscape
  params.PageHeight = 841;
  params.LayoutExportMode = 0;  // model space only
  double prepareSeconds = 0, exportSeconds = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // Built anew in each iteration, so the export never meets an image that has been drawn before.
    std::unique_ptr<TsgCADImage> image = BuildLinesAndArcs(count);
    const auto t1 = std::chrono::steady_clock::now();
    ExportImageToPdf(*image, path, params);
    const auto t2 = std::chrono::steady_clock::now();
    prepareSeconds += std::chrono::duration<double>(t1 - t0).count();
    exportSeconds += std::chrono::duration<double>(t2 - t1).count();
    bytes = std::filesystem::file_size(path);
  }
  // One removal is enough, since the iterations overwrite the same path. The process id in the
  // name keeps concurrent runs apart.
  std::filesystem::remove(path);
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["build_prepare_s"] = prepareSeconds / n;
  state.counters["export_s"] = exportSeconds / n;
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_RSS_MB"] = PeakMegabytes();
}
// The small drawing goes first because the peak memory counter cannot fall: after the million
// entities it would show their peak.
BENCHMARK(BM_ExportLinesAndArcs)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
