// Line-type patterns: the dasher on its own (pieces per second, no allocation
// once its buffers have grown), and a drawing of dashed polylines prepared and
// exported to PDF.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/converter.h"
#include "model/polylines.h"
#include "model/tables.h"
#include "render/cad_image.h"
#include "render/draw_linetype.h"
#include "render/drawing_export.h"
#include "render/export_params.h"

namespace plotwright {
namespace {

// ru_maxrss is the high-water mark of the whole process and never falls, so the figure also covers
// whatever ran before the call.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// A closed ten-vertex outline dashed per side and as one run.
void BM_DashPolyline(benchmark::State& state) {
  TsgLines lines;
  // Positive entries are dashes, negative ones gaps and zero a dot: 0.5 + 0.25 + 0 + 0.25 makes a
  // pattern that repeats every 1.0 units.
  lines.SetDashes({0.5, -0.25, 0.0, -0.25});
  lines.Prepare(nullptr);
  const TsgDasher dasher(lines, 1.0);
  std::vector<TFPoint> points;
  std::vector<std::int32_t> runs;
  for (int i = 0; i < 10; ++i) {
    // x alternates between 0 and 10 while y climbs by 7, a zigzag from (0, 0) to (10, 63). Each
    // drawn side is about 12.2 units long, roughly twelve pattern repeats, and the closing side
    // about 63.8.
    points.push_back({10.0 * (i % 2), 7.0 * i, 0});
    runs.push_back(1);
  }
  // Kept outside the timed loop so that the buffers grown in the first iteration serve the later
  // ones.
  TsgDashPieces out;
  std::size_t pieces = 0;
  for (auto _ : state) {
    out.Clear();
    if (state.range(0) == 0)
      dasher.ApplyToGroups(points, runs, true, out);
    else
      dasher.ApplyToPolyline(points, true, out);
    pieces += out.Counts.size();
    benchmark::DoNotOptimize(out.Points.data());
  }
  // pieces has already been summed over the iterations, so it is not multiplied by their number
  // here.
  state.SetItemsProcessed(static_cast<std::int64_t>(pieces));
}
// Argument 0 takes the ApplyToGroups branch, argument 1 the ApplyToPolyline branch.
BENCHMARK(BM_DashPolyline)->Arg(0)->Arg(1);

// Polylines of five vertices with a dashed line type, scattered over a sheet.
std::unique_ptr<TsgCADImage> BuildDashedPolylines(std::int64_t count) {
  auto image = std::make_unique<TsgCADImage>();
  TsgDXFConverter& db = image->Converter();
  db.BeginLoad();
  auto* dashed = dynamic_cast<TsgDXFLineType*>(db.TableItemByName("DASHED", skLTypes));
  // The polylines share this one table entry by pointer, so the pattern is set once, before
  // LoadAll.
  dashed->Lines().SetDashes({2.0, -1.0});
  TsgDXFEntity* model = db.ModelSpaceBlock();
  std::uint32_t seed = 2024;
  auto next = [&seed](double range) {
    // The unsigned product wraps at 2^32. The low 8 bits, the least random in such a generator,
    // are dropped, and the other 24 are scaled to a value from 0 up to but not including range.
    seed = seed * 1664525u + 1013904223u;
    return range * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  for (std::int64_t i = 0; i < count; ++i) {
    auto poly = std::make_unique<TsgDXFLWPolyline>();
    const double x = next(10000.0), y = next(7000.0);
    for (int k = 0; k < 5; ++k) poly->AddVertex({x + next(60.0), y + next(60.0), 0});
    poly->SetClosed(i % 3 == 0);
    poly->SetLineType(dashed);
    TsgEntityPtr entity = std::move(poly);
    model->Add(entity);
  }
  // The order matters: EndLoad finishes what BeginLoad opened, references are resolved next, and
  // LoadAll and the draw order sort work on the linked objects.
  db.EndLoad();
  db.ResolveReferences();
  db.LoadAll();
  db.SortDrawOrder();
  image->SetCurrentLayout(db.LayoutAt(0));
  return image;
}

void BM_ExportDashedPolylines(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("plotwright-linetype-bench-" + std::to_string(::getpid()) + ".pdf"))
                               .string();
  TsgExportParams params;
  params.PageWidth = 1189;  // A0 landscape: the dashes stay wider than 1.5 units
  params.PageHeight = 841;
  params.LayoutExportMode = 0;
  double prepareSeconds = 0, exportSeconds = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<TsgCADImage> image = BuildDashedPolylines(count);
    const auto t1 = std::chrono::steady_clock::now();
    ExportImageToPdf(*image, path, params);
    const auto t2 = std::chrono::steady_clock::now();
    // The image is destroyed at the end of the loop body, after t2, so its teardown counts in the
    // benchmark's own time but in neither of these two sums.
    prepareSeconds += std::chrono::duration<double>(t1 - t0).count();
    exportSeconds += std::chrono::duration<double>(t2 - t1).count();
    bytes = std::filesystem::file_size(path);
  }
  std::filesystem::remove(path);
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["build_prepare_s"] = prepareSeconds / n;
  state.counters["export_s"] = exportSeconds / n;
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_RSS_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ExportDashedPolylines)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
