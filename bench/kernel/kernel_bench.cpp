// Throughput of the curve generator and of the point, box and matrix helpers
// that every entity's geometry and the renderer run per point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/curve_generator.h"
#include "kernel/geometry.h"
#include "kernel/lists.h"

namespace plotwright {
namespace {

// Measures small geometry routines by running each over fixed input again and again. The curve
// cases attach a point list to the generator as its sink and empty it before each curve, so the
// list holds one curve at a time. Formulas and fixed seeds make the input repeatable, and results
// are handed to DoNotOptimize so that the compiler cannot drop the work. Rates are per item, which
// is a point, a box, a matrix step or a key, depending on the case.
void BM_BulgeArc(benchmark::State& state) {
  TsgGeneratorShapeEdge g;
  g.SetArcParts(static_cast<int>(state.range(0)));
  TFPointList pts;
  g.SetPointSink(&pts);
  for (auto _ : state) {
    pts.Clear();
    g.BulgeArc({0, 0, 0}, {10, 3, 1}, 0.7);
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_BulgeArc)->Arg(48)->Arg(255);

void BM_EllipticArcFullCircle(benchmark::State& state) {
  TsgGeneratorShapeEdge g;
  TFPointList pts;
  g.SetPointSink(&pts);
  for (auto _ : state) {
    pts.Clear();
    g.EllipticArc({1, 2, 0}, {5, 1, 0}, 0, 360, 0.4);
    benchmark::DoNotOptimize(pts.data());
  }
  // Credits a fixed 49 points per ellipse instead of reading the size of the list, so the rate
  // depends on the generator's default subdivision.
  state.SetItemsProcessed(state.iterations() * 49);
}
BENCHMARK(BM_EllipticArcFullCircle);

std::vector<TFPoint> ControlPoints(int n) {
  std::vector<TFPoint> cp;
  for (int i = 0; i < n; ++i) cp.push_back({i * 1.0, std::sin(i * 0.7) * 5, 0});
  return cp;
}

// Builds n + degree + 1 knots, with the ends repeated degree + 1 times so that the curve meets its
// outer control points. Ten points of degree 3 give 0 0 0 0 1 2 3 4 5 6 7 7 7 7, 14 knots. n must
// be greater than degree.
std::vector<double> ClampedKnots(int n, int degree) {
  std::vector<double> k(static_cast<std::size_t>(degree + 1), 0.0);
  for (int i = 1; i < n - degree; ++i) k.push_back(i);
  k.insert(k.end(), static_cast<std::size_t>(degree + 1), static_cast<double>(n - degree));
  return k;
}

void BM_CubicBSpline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto cp = ControlPoints(n);
  const auto k = ClampedKnots(n, 3);
  TsgGeneratorShapeEdge g;
  TFPointList pts;
  g.SetPointSink(&pts);
  std::size_t emitted = 0;
  for (auto _ : state) {
    pts.Clear();
    g.CubicBSpline(cp, k, 1.0 / 24);
    // Input is the same on every pass, so the count of the last one stands for all of them in the
    // rate.
    emitted = pts.size();
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * emitted));
}
BENCHMARK(BM_CubicBSpline)->Arg(10)->Arg(1000);

void BM_NURBSCurve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int degree = static_cast<int>(state.range(1));
  const auto cp = ControlPoints(n);
  const auto k = ClampedKnots(n, degree);
  std::vector<double> w(cp.size(), 1.0);
  // Alternating weights of 2 and 1 keep the curve truly rational; equal weights would cancel out
  // and leave a plain B-spline.
  for (std::size_t i = 0; i < w.size(); i += 2) w[i] = 2.0;
  TsgGeneratorShapeEdge g;
  TFPointList pts;
  g.SetPointSink(&pts);
  std::size_t emitted = 0;
  for (auto _ : state) {
    pts.Clear();
    g.NURBSCurve(cp, k, degree, w);
    emitted = pts.size();
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * emitted));
}
// The arguments are the number of control points and the degree.
BENCHMARK(BM_NURBSCurve)->Args({10, 2})->Args({1000, 2})->Args({1000, 5})->Args({100000, 2});

void BM_QuadraticBezier(benchmark::State& state) {
  TsgGeneratorShapeEdge g;
  g.SetFlatnessLevel(4);
  TFPointList pts;
  g.SetPointSink(&pts);
  std::size_t emitted = 0;
  for (auto _ : state) {
    pts.Clear();
    g.QuadraticBezier({0, 0, 0}, {2000, 3000, 0}, {4000, 0, 0});
    emitted = pts.size();
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * emitted));
}
BENCHMARK(BM_QuadraticBezier);

std::vector<TFPoint> RandomPoints(std::size_t n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1000, 1000);
  std::vector<TFPoint> v(n);
  for (auto& p : v) p = {d(rng), d(rng), d(rng)};
  return v;
}

void BM_TransformPoint(benchmark::State& state) {
  const auto pts = RandomPoints(4096);
  const TFMatrix m =
      InsertMatrix(IdentityMatrix, {10, 20, 0}, {2, 3, 1}, {0.1, 0.2, 1}, 33, {-1, -1, 0});
  for (auto _ : state) {
    TFPoint acc{};
    // Summing makes every transformed point count towards the result, at the price of one addition
    // per point in the timing.
    for (const TFPoint& p : pts) acc = AddFPoint(acc, TransformPoint(p, m));
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pts.size()));
}
BENCHMARK(BM_TransformPoint);

void BM_ExpandBox(benchmark::State& state) {
  const auto pts = RandomPoints(4096);
  for (auto _ : state) {
    // The box starts empty on each pass; one kept from the pass before would already hold all the
    // points and never grow.
    TFRect b = EmptyBox;
    for (const TFPoint& p : pts) ExpandBox(b, p);
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pts.size()));
}
BENCHMARK(BM_ExpandBox);

void BM_TransformBox(benchmark::State& state) {
  const TFRect box = MakeFRect(-5, 7, 0, 12, -3, 2);
  TFMatrix m = ExtrusionRotationMatrix({0.3, 0.1, 1}, 27);
  for (auto _ : state) {
    // A tiny shift changes the input of every call, so the compiler cannot compute the box once
    // and reuse it.
    m.Offset.x += 1e-9;
    benchmark::DoNotOptimize(TransformBox(box, m));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformBox);

void BM_FMatMulInsertChain(benchmark::State& state) {
  for (auto _ : state) {
    TFMatrix m = IdentityMatrix;
    for (int i = 0; i < 8; ++i)
      m = InsertMatrix(m, {i * 1.0, 2, 0}, {1, 1, 1}, UnitZ, i * 15.0, {-1, 0, 0});
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_FMatMulInsertChain);

void BM_PointInPolygon(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<TFPoint> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.141592653589793 * i / n;
    // Radii alternate between 60 and 100, which makes the ring a star with many inward corners
    // rather than a convex outline.
    const double r = (i % 2) ? 100 : 60;
    ring.push_back({r * std::cos(a), r * std::sin(a), 0});
  }
  const auto probes = RandomPoints(256);
  for (auto _ : state) {
    int inside = 0;
    // Dividing by 10 brings the probes from within 1000 of the centre on each axis to within 100,
    // the size of the star, so they can fall inside as well as outside. Only a result of 1 is
    // counted.
    for (const TFPoint& p : probes) inside += PointInPolygon({p.x / 10, p.y / 10, 0}, ring) == 1;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * probes.size()));
}
BENCHMARK(BM_PointInPolygon)->Arg(1000);

void BM_SortedListAdd(benchmark::State& state) {
  std::mt19937_64 rng(5);
  std::vector<std::int64_t> keys(static_cast<std::size_t>(state.range(0)));
  // The shift clears the top bit, so the keys are not negative as signed values.
  for (auto& k : keys) k = static_cast<std::int64_t>(rng() >> 1);
  for (auto _ : state) {
    // A fresh list is needed on each pass: with duplicates ignored, a reused one would already
    // hold every key. Its creation and release are therefore part of the time.
    TsgInt64List l;
    l.SetSorted(true);
    l.SetDuplicates(dupIgnore);
    for (auto k : keys) l.Add(k);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_SortedListAdd)->Arg(10000);

}  // namespace
}  // namespace plotwright

BENCHMARK_MAIN();
