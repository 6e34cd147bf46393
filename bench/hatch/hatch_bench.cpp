// Pattern hatches at scale: 10,000 hatches with a 45-degree pattern (lines
// 3.175 apart at scales 0.25 to 2) over rectangles with a hole, plus 100,000
// dashed polylines, built in memory, prepared (LoadAll generates the pattern
// segments) and exported to PDF. Prepare and export are timed separately.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "model/converter.h"
#include "model/hatches.h"
#include "model/polylines.h"
#include "model/tables.h"
#include "render/cad_image.h"
#include "render/drawing_export.h"
#include "render/export_params.h"

namespace plotwright {
namespace {

// Two cases build pattern hatches in memory and report segment counts and the process's peak
// memory as counters. The first fills a whole drawing through BuildDrawing, which times LoadAll
// itself, then times the PDF export with its own clock. The second prepares a single hatch
// directly, without a drawing around it. Building the input is part of the benchmark's own time in
// both, so the separate counters are what split the first case into its stages.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// Adds one closed rectangle as a boundary of its own. Outer and inner rectangles run the same way
// round, so the direction of the corners does not tell a hole from an outline.
void AddRect(TsgCADHatch& h, double x0, double y0, double x1, double y1) {
  Tsg2DBoundaryList* path = h.AddBoundary(2);
  auto* poly = path->AddEdge(std::make_unique<Tsg2DPolyline>());
  poly->AddVertex({x0, y0});
  poly->AddVertex({x1, y0});
  poly->AddVertex({x1, y1});
  poly->AddVertex({x0, y1});
  poly->SetClosed(true);
}

// Entities are added between BeginLoad and EndLoad, references are resolved before LoadAll, and
// draw order and layout are set last. The LoadAll time is added to prepareSeconds, not stored, so
// the caller can average over several drawings.
std::unique_ptr<TsgCADImage> BuildDrawing(int hatches, int polylines, double& prepareSeconds) {
  auto image = std::make_unique<TsgCADImage>();
  TsgDXFConverter& db = image->Converter();
  db.BeginLoad();
  auto* dashed = dynamic_cast<TsgDXFLineType*>(db.TableItemByName("DASHED", skLTypes));
  // Positive lengths are dashes and negative ones gaps, so the pattern repeats every 9 units.
  dashed->Lines().SetDashes({6.0, -3.0});
  TsgDXFEntity* model = db.ModelSpaceBlock();
  std::uint32_t seed = 7;
  auto next = [&seed](double range) {
    // The unsigned product wraps at 32 bits by design. The top 24 bits divided by 2^24 give a
    // value from 0 up to but not including range: the first call, with range 10000, returns about
    // 2387.8.
    seed = seed * 1664525u + 1013904223u;
    return range * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  const double scales[] = {0.25, 0.5, 1.0, 2.0};
  for (int i = 0; i < hatches; ++i) {
    auto h = std::make_unique<TsgCADHatch>();
    // Cells are 100 apart and the outer rectangle is 80 by 60, so neighbouring hatches do not
    // overlap.
    const double x = 100.0 * (i % 100), y = 100.0 * (i / 100);
    AddRect(*h, x, y, x + 80, y + 60);
    AddRect(*h, x + 20, y + 20, x + 40, y + 40);
    const double s = scales[i % 4];
    TsgHatchPatternLine& l = h->PatternData()->AddPatternLine();
    l.LineAngle = 45;
    // The offset is at right angles to the 45-degree lines, so its length is their spacing:
    // 2.245064 times the square root of 2 is 3.175, and about 0.794 at scale 0.25.
    l.Offset = TFPoint{-2.245064 * s, 2.245064 * s, 0};
    h->SetHatchName("ANSI31");
    h->PatternData()->SetScaleField(s);
    TsgEntityPtr e = std::move(h);
    model->Add(e);
  }
  for (int i = 0; i < polylines; ++i) {
    auto p = std::make_unique<TsgDXFLWPolyline>();
    const double x = next(10000.0), y = next(10000.0);
    // Braces evaluate their values from left to right, so the random sequence gives the same
    // points with every compiler.
    for (int k = 0; k < 4; ++k) p->AddVertex(TFPoint{x + next(60.0), y + next(60.0), 0});
    p->SetLineType(dashed);
    TsgEntityPtr e = std::move(p);
    model->Add(e);
  }
  db.EndLoad();
  db.ResolveReferences();
  const auto t0 = std::chrono::steady_clock::now();
  db.LoadAll();
  prepareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  db.SortDrawOrder();
  image->SetCurrentLayout(db.LayoutAt(0));
  return image;
}

void BM_HatchesAndDashedPolylines(benchmark::State& state) {
  const int hatches = static_cast<int>(state.range(0));
  const int polylines = static_cast<int>(state.range(1));
  // The process id keeps two runs at the same time from writing to one file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("plotwright-hatch-bench-" + std::to_string(::getpid()) + ".pdf"))
                               .string();
  TsgExportParams params;
  params.PageWidth = 1189;  // A0 landscape
  params.PageHeight = 841;
  params.LayoutExportMode = 0;
  double prepareSeconds = 0, exportSeconds = 0;
  std::uintmax_t bytes = 0;
  std::int64_t segments = 0;
  for (auto _ : state) {
    std::unique_ptr<TsgCADImage> image = BuildDrawing(hatches, polylines, prepareSeconds);
    TsgDXFEntity* model = image->Converter().ModelSpaceBlock();
    // Reset on each pass, so the counter describes one drawing and not the sum of all passes.
    segments = 0;
    for (int i = 0; i < model->Count(); ++i)
      if (auto* h = dynamic_cast<TsgCADHatch*>(model->Item(i)))
        segments += h->PatternSegments().Count() / 2;
    const auto t1 = std::chrono::steady_clock::now();
    ExportImageToPdf(*image, path, params);
    exportSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    bytes = std::filesystem::file_size(path);
  }
  std::filesystem::remove(path);
  const double n = static_cast<double>(state.iterations());
  state.counters["loadall_s"] = prepareSeconds / n;
  state.counters["export_s"] = exportSeconds / n;
  state.counters["pattern_segments"] = static_cast<double>(segments);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_RSS_MB"] = PeakMegabytes();
}
BENCHMARK(BM_HatchesAndDashedPolylines)
    ->Args({10000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One hatch with a million islands (small triangles) under a 45-degree
// pattern: ring building and clipping must stay linear in the edge count.
void BM_MillionIslands(benchmark::State& state) {
  // The argument is the number of islands along one side, so 1000 gives a million.
  const int side = static_cast<int>(state.range(0));
  std::int64_t segments = 0;
  for (auto _ : state) {
    TsgCADHatch h;
    AddRect(h, 0, 0, 2.0 * side, 2.0 * side);
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j) {
        Tsg2DBoundaryList* path = h.AddBoundary(2);
        auto* poly = path->AddEdge(std::make_unique<Tsg2DPolyline>());
        // Islands start 2 apart and are 0.5 wide, so they touch neither each other nor the
        // outline. With side 1000 the last one spans 1999 to 1999.5 inside a square of 2000.
        const double x = 1 + 2 * i, y = 1 + 2 * j;
        poly->AddVertex({x, y});
        poly->AddVertex({x + 0.5, y});
        poly->AddVertex({x + 0.5, y + 0.5});
      }
    TsgHatchPatternLine& l = h.PatternData()->AddPatternLine();
    l.LineAngle = 45;
    // The lines lie 7 times the square root of 2, about 9.9, apart, wider than the step between
    // islands.
    l.Offset = TFPoint{-7, 7, 0};
    h.Prepare(nullptr);
    segments = h.PatternSegments().Count() / 2;
  }
  state.counters["islands"] = static_cast<double>(side) * side;
  state.counters["pattern_segments"] = static_cast<double>(segments);
  state.counters["peak_RSS_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MillionIslands)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
