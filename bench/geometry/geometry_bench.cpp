// Geometry of the drawing model at drawing scale:
//   Curves   - LoadAll over 1,000,000 mixed curves (lines, circles, arcs,
//              ellipses, light-weight polylines with bulges, wide polylines,
//              fit and control-point splines).
//   Inserts  - LoadAll over 100,000 inserts of one 100-entity block, then a
//              full traversal (10,000,000 entity visits).
// Run one case at a time under /usr/bin/time -v for its peak memory:
//   geometry_bench --benchmark_filter=Curves
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "model/converter.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/iterate.h"
#include "model/polylines.h"
#include "model/splines.h"

namespace plotwright {
namespace {

// Both cases fill a converter's first layout with entities from a repeatable formula, then time
// LoadAll on it. The timer is paused while the drawing is built, while results are counted and
// while the converter is destroyed. The insert case also walks the loaded model with the timer
// running and reports that walk as a counter of its own.
constexpr int kCurves = 1000000;
constexpr int kInserts = 100000;
constexpr int kBlockEntities = 100;

// The index alone fixes the curve: i % 8 picks the kind and i places it on a grid 1000 wide with a
// step of 10. Index 12345 gives a circle at (3450, 120).
TsgEntityPtr MakeCurve(int i) {
  const double x = (i % 1000) * 10.0;
  const double y = (i / 1000) * 10.0;
  switch (i % 8) {
    case 0: {
      auto l = std::make_unique<TsgDXFLine>();
      l->SetPoint({x, y, 0});
      l->SetPoint1({x + 5, y + 3, 0});
      return l;
    }
    case 1: {
      auto c = std::make_unique<TsgDXFCircle>();
      c->SetPoint({x, y, 0});
      c->SetRadius(3);
      return c;
    }
    case 2: {
      auto a = std::make_unique<TsgDXFArc>();
      a->SetPoint({x, y, 0});
      a->SetRadius(4);
      a->SetStartAngle(30);
      a->SetEndAngle(300);
      return a;
    }
    case 3: {
      auto e = std::make_unique<TsgDXFEllipse>();
      e->SetPoint({x, y, 0});
      e->SetRadPt({4, 1, 0});
      e->SetRatio(0.4);
      e->SetEndAngle(360);
      return e;
    }
    case 4: {
      auto p = std::make_unique<TsgDXFLWPolyline>();
      p->AddVertex({x, y, 0});
      p->AddVertex({x + 4, y, 0}, 0.5);
      p->AddVertex({x + 4, y + 4, 0});
      p->AddVertex({x, y + 4, 0});
      p->SetClosed(true);
      return p;
    }
    case 5: {
      auto p = std::make_unique<TsgDXFPolyline>();
      p->SetGlobalWidth(0.5);
      p->AddVertex({x, y, 0});
      p->AddVertex({x + 4, y + 1, 0});
      p->AddVertex({x + 8, y, 0});
      return p;
    }
    case 6: {
      auto s = std::make_unique<TsgDXFSpline>();
      for (int k = 0; k < 4; ++k) s->FitPoints().Add({x + k * 2.0, y + (k % 2) * 2.0, 0});
      return s;
    }
    default: {
      auto s = std::make_unique<TsgDXFSpline>();
      for (int k = 0; k < 6; ++k) s->ControlPoints().Add({x + k, y + (k % 3), 0});
      // Six control points with ten knots fit degree 3, since 6 + 3 + 1 = 10. The end knots are
      // repeated four times so that the curve starts and ends on its outer control points.
      for (float k : {0.f, 0.f, 0.f, 0.f, 1.f, 2.f, 3.f, 3.f, 3.f, 3.f}) s->Knots().Add(k);
      return s;
    }
  }
}

void BM_Curves(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<TsgDXFConverter>();
    TsgDXFBlock* model = db->LayoutAt(0)->Block();
    for (int i = 0; i < kCurves; ++i) model->Add(MakeCurve(i));
    state.ResumeTiming();
    db->LoadAll();
    state.PauseTiming();
    std::int64_t points = 0;
    // Entities that do not derive from TsgCADBasePolyline fail the cast and add nothing to the
    // count.
    for (const TsgEntityPtr& e : model->Children())
      if (auto* c = dynamic_cast<TsgCADBasePolyline*>(e.get())) points += c->Points().Count();
    state.counters["points"] = static_cast<double>(points);
    // The converter is destroyed here, while the timer is paused; left to the end of the scope,
    // freeing a million entities would be timed.
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCurves);
}
// One pass is fixed because paused time does not count towards the library's minimum run time, so
// it could otherwise repeat the costly build many times.
BENCHMARK(BM_Curves)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Inserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<TsgDXFConverter>();
    auto block = std::make_unique<TsgDXFBlock>();
    block->SetName("PART");
    // The plain pointer is taken before the move empties block; the inserts below refer to the
    // block through it.
    TsgDXFBlock* part = block.get();
    db->SectionByKind(skBlocks)->Add(std::move(block));
    // The index works out to 9 * (i % 5), that is 0, 9, 18, 27 and 36: a line, a circle, an arc,
    // an ellipse and a light-weight polyline, each added 20 times. Splines and wide polylines do
    // not occur in the block.
    for (int i = 0; i < kBlockEntities; ++i) part->Add(MakeCurve(i * 8 % 40 + i % 5));
    TsgDXFBlock* model = db->LayoutAt(0)->Block();
    for (int i = 0; i < kInserts; ++i) {
      auto insert = std::make_unique<TsgDXFInsert>();
      insert->SetBlock(part);
      insert->SetPoint({(i % 300) * 100.0, (i / 300) * 100.0, 0});
      // Rotation and scale repeat every 36 inserts, so the inserts share 36 different
      // combinations.
      insert->SetRotation((i % 36) * 10.0);
      insert->SetScale({1 + (i % 3) * 0.5, 1 + (i % 2) * 0.25, 1});
      model->Add(std::move(insert));
    }
    state.ResumeTiming();
    db->LoadAll();
    // The benchmark's own time covers LoadAll and the walk together, so a separate clock starts
    // here to tell the walk apart.
    const auto prepared = std::chrono::steady_clock::now();
    std::int64_t visits = 0;
    TsgCADIterate params;
    params.OnEnter = [&visits](TsgDXFEntity&) {
      ++visits;
      return true;
    };
    IterateBlock(db.get(), model, params);
    const double walk =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - prepared)
            .count();
    state.PauseTiming();
    state.counters["visits"] = static_cast<double>(visits);
    state.counters["walk_ms"] = walk;
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}
BENCHMARK(BM_Inserts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
