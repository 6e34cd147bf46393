// Throughput of SHX text layout: a million characters of mixed text laid out
// into pen points (points/s and characters/s), measured, and a cold font load
// with every glyph interpreted once.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/shx_font_list.h"

namespace plotwright {
namespace {

#ifndef PLOTWRIGHT_SIMPLEX_SHX
// Used only when the build has not defined the font path itself.
#define PLOTWRIGHT_SIMPLEX_SHX ""
#endif

std::string MillionCharacters() {
  // The literal is split after \xB1 because a hex escape takes in every hex digit that follows,
  // and the 0 of 0.5 would become part of it.
  const std::string line =
      "The quick brown fox jumps over 1234567890 lazy dogs; 45\xB0 \xB1"
      "0.5 ";
  std::string text;
  // The loop below can overshoot by less than one line, so this reserve spares it any
  // reallocation. The text is then cut to exactly 1,000,000 characters, possibly in the middle of
  // the phrase.
  text.reserve(1000000 + line.size());
  while (text.size() < 1000000) text += line;
  text.resize(1000000);
  return text;
}

void BM_TextPoints(benchmark::State& state) {
  TsgSHXFont font(PLOTWRIGHT_SIMPLEX_SHX);
  if (!font.Load()) {
    state.SkipWithError("simplex.shx was not built");
    return;
  }
  const std::string text = MillionCharacters();
  TsgSHXPenPoints points;
  std::size_t produced = 0;
  for (auto _ : state) {
    // The vector is emptied but keeps its capacity, so later iterations do not pay for its growth.
    points.clear();
    TsgSHXFontList::TextPoints(&font, nullptr, text, false, 0, points);
    produced = points.size();
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(produced));
  // Items here are pen points, so characters get a counter of their own; kIsRate divides the total
  // by the elapsed time.
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(text.size()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextPoints)->Unit(benchmark::kMillisecond);

void BM_MeasureText(benchmark::State& state) {
  TsgSHXFont font(PLOTWRIGHT_SIMPLEX_SHX);
  if (!font.Load()) {
    state.SkipWithError("simplex.shx was not built");
    return;
  }
  const std::string text = MillionCharacters();
  for (auto _ : state) {
    auto m = TsgSHXFontList::MeasureText(&font, nullptr, text, false, kSHXUnderline);
    benchmark::DoNotOptimize(m);
  }
  // Measuring yields no points to count, so the items are characters here, unlike in
  // BM_TextPoints.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_MeasureText)->Unit(benchmark::kMillisecond);

void BM_LoadAndInterpretAll(benchmark::State& state) {
  for (auto _ : state) {
    // Constructed inside the loop so that each iteration loads the font afresh and inherits no
    // glyphs from the one before.
    TsgSHXFont font(PLOTWRIGHT_SIMPLEX_SHX);
    if (!font.Load()) {
      state.SkipWithError("simplex.shx was not built");
      return;
    }
    for (std::uint32_t c = 1; c < 256; ++c) benchmark::DoNotOptimize(font.Glyph(c, false));
  }
}
BENCHMARK(BM_LoadAndInterpretAll)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
