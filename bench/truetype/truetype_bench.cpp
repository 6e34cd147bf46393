// Glyph extraction and layout speed of the TrueType engine.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/geometry.h"
#include "kernel/glyph_adapter.h"
#include "kernel/text_glyphs.h"

namespace plotwright {
namespace {

// Extraction: every printable Latin-1 character of a fresh glyph set. A new
// style bit per iteration keeps the sets apart (underline/strike bits are part
// of the key, so 4 sets per face are available; further iterations reuse them).
void BM_ExtractLatin(benchmark::State& state) {
  std::u16string all;
  for (char16_t c = 0x21; c < 0x7F; ++c) all.push_back(c);
  for (char16_t c = 0xA1; c <= 0xFF; ++c) all.push_back(c);
  const char* faces[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono",
                         "DejaVu Sans",     "DejaVu Serif",     "DejaVu Sans Mono"};
  int round = 0;
  std::size_t glyphs = 0;
  for (auto _ : state) {
    const int n = round++;
    TsgTextGlyph* font = GlyphFont(faces[n % 6], static_cast<TsgGlyphStyle>((n / 6) % 16));
    const std::size_t before = font->ExtractedCount();
    PrepareGlyphs(*font, all);
    glyphs += font->ExtractedCount() - before;
  }
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractLatin)->Iterations(96)->Unit(benchmark::kMillisecond);

// CJK characters missing from the face come from a fallback face.
void BM_ExtractFallbackCJK(benchmark::State& state) {
  TsgTextGlyph* font = GlyphFont("Liberation Sans", 0);
  char16_t next = 0x4E00;
  std::size_t glyphs = 0;
  for (auto _ : state) {
    std::u16string chunk;
    for (int i = 0; i < 100; ++i) chunk.push_back(next++);
    PrepareGlyphs(*font, chunk);
    glyphs += chunk.size();
  }
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractFallbackCJK)->Iterations(20)->Unit(benchmark::kMillisecond);

// Layout of cached glyphs into polylines, the text entities' hot path.
void BM_LayoutCached(benchmark::State& state) {
  TsgTextGlyph* font = GlyphFont("Liberation Sans", 0);
  const std::string text = "ROOM 101 - Section A-A, scale 1:50 (dimensions in mm)";
  const TFMatrix m = FMatMul(ScaleMatrix(font->UnitsScale(2.5)), ZRotationMatrix(30));
  TsgPolylines out;
  std::size_t points = 0;
  for (auto _ : state) {
    out.Clear();
    TextOutlines(*font, text, m, kTextUnderline, 0.0, out);
    points += out.Points.size();
    benchmark::DoNotOptimize(out.Points.data());
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LayoutCached);

// Direct drawing into device integers through the current adapter.
void BM_DrawCached(benchmark::State& state) {
  TsgTextGlyph* font = GlyphFont("Liberation Sans", 0);
  const std::u16string text = u"Привет, world: 0123456789";
  const TFMatrix m = ScaleMatrix(font->UnitsScale(12.0));
  for (auto _ : state) DrawTextOutlines(*font, nullptr, m, 0, text);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DrawCached);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
