// Throughput and memory of the PDF writer: one page holding a stream of
// polylines (the bulk of any real drawing), written to a file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/pdf_export.h"

namespace plotwright {
namespace {

// A drawing of `count` polylines of five points each, spread over the page,
// with a colour change every 64 polylines.
class PolylineSource : public TsgExportSource {
 public:
  explicit PolylineSource(std::int64_t count) : count_(count) {}
  std::unique_ptr<TsgExportSource> CreateExportCopy() const override {
    // The count is the only state, and DrawLayout restarts its generator on each call, so a copy
    // draws exactly the same picture.
    return std::make_unique<PolylineSource>(*this);
  }
  int LayoutCount() const override { return 1; }
  std::string LayoutName(int) const override { return "Model"; }
  int CurrentLayoutIndex() const override { return 0; }
  void SetCurrentLayout(int) override {}
  std::optional<TsgLayoutPaper> LayoutPaper(int) const override { return std::nullopt; }
  std::uint32_t CountEntities(int) const override { return static_cast<std::uint32_t>(count_); }
  // The first corner is the top left, with y pointing up. The 1414 by 1000 box has nearly the
  // proportions of the 1189 by 841 page.
  TFRect DrawBox() const override { return TFRect{{0, 1000, 0}, {1414, 0, 0}}; }
  void DrawLayout(const TRect& r) override {
    TsgOutputHooks* hooks = OutputHooks();
    // Drawing goes only through the hooks, so without them there is nothing to do.
    if (hooks == nullptr) return;
    // A start point lies at most w - 1 from the left and a vertex adds up to 199, so with a
    // rectangle wider than 200 the points end at Right - 2 or before. The lower bound of 1 keeps
    // the modulo in next from dividing by zero on smaller rectangles.
    const std::int32_t w = std::max(1, r.Right - r.Left - 200);
    const std::int32_t h = std::max(1, r.Bottom - r.Top - 200);
    std::uint32_t seed = 12345;
    auto next = [&seed](std::int32_t range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    TPoint pts[5];
    for (std::int64_t i = 0; i < count_; ++i) {
      if (i % 64 == 0) {
        // The first polyline already sets a colour, 0 for i = 0. At i = 128 the value is 2 *
        // 0x010203 = 0x020406; the multiplication binds before the mask, which keeps the result to
        // 24 bits.
        hooks->OnSetColor(static_cast<std::uint32_t>(i / 64) * 0x010203u & 0xFFFFFF,
                          TsgColorTarget::kPen);
      }
      const std::int32_t x = r.Left + next(w);
      const std::int32_t y = r.Top + next(h);
      for (int k = 0; k < 5; ++k) pts[k] = {x + next(200), y + next(200)};
      hooks->OnPolyline(pts);
      hooks->OnProgress();
    }
  }

 private:
  std::int64_t count_;
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_PdfExportPolylines(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("plotwright-bench-" + std::to_string(::getpid()) + ".pdf"))
                               .string();
  PolylineSource source(count);
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    // A new exporter per iteration, so its setup is part of the measured time. The parameters have
    // to be applied before SaveToFile.
    TsgPDFExport exporter(source);
    TsgExportParams params;
    params.PageWidth = 1189;  // A0 landscape
    params.PageHeight = 841;
    exporter.ApplyParams(params);
    exporter.SaveToFile(path);
    // Each iteration writes the same path, so this ends up as the size of the last file rather
    // than a sum.
    bytes = std::filesystem::file_size(path);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_RSS_MB"] = PeakMegabytes();
}
// No iteration count is fixed, so the library picks one. The smaller case runs first so that its
// peak memory is not hidden by the larger one.
BENCHMARK(BM_PdfExportPolylines)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
