// Filling a polygon of 10,000 vertices with 50 holes (a wavy outer outline of 5,000
// vertices, 50 round holes of 100 vertices), and a square plate with 30 x 30 round holes
// of 24 vertices: ear clipping against the slab decomposition. Reports the time per fill
// (ms) and triangles/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "view/decomp.h"
#include "view/polygon.h"

namespace {

struct Input {
  std::vector<short> sizes;
  std::vector<VECTOR> points;
};

void AddCircle(Input &in, double cx, double cy, double r, int n, double wave, int waves) {
  in.sizes.push_back(static_cast<short>(n));
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n, rr = r + wave * std::sin(waves * t);
    in.points.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t), 0});
  }
}

const Input &Polygon() {
  static const Input in = [] {
    Input p;
    AddCircle(p, 0, 0, 100, 5000, 2, 29);
    for (int i = 0; i < 50; ++i) AddCircle(p, -60 + 17 * (i % 8), -50 + 17 * (i / 8), 6, 100, 0, 0);
    return p;
  }();
  return in;
}

const Input &Plate() {
  static const Input in = [] {
    Input p;
    p.sizes.push_back(4);
    for (VECTOR c : {VECTOR{0, 0, 0}, VECTOR{60, 0, 0}, VECTOR{60, 60, 0}, VECTOR{0, 60, 0}})
      p.points.push_back(c);
    for (int i = 0; i < 900; ++i) AddCircle(p, 1 + 2 * (i % 30), 1 + 2 * (i / 30), 0.6, 24, 0, 0);
    return p;
  }();
  return in;
}

void CountTriangles(short n, VECTOR *, void *user) { *static_cast<long *>(user) += n - 2; }

// A fill of `in` by `fill` (ear clipping or the slab decomposition) at every iteration.
template <class Fill>
void RunFill(benchmark::State &state, const Input &in, Fill fill) {
  VECTOR up = {0, 0, 1};
  long triangles = 0;
  std::vector<VECTOR> points = in.points;
  std::vector<short> sizes = in.sizes;
  for (auto _ : state)
    fill(static_cast<int>(sizes.size()), sizes.data(), points.data(), &up, CountTriangles,
         &triangles);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void BM_EarClipping(benchmark::State &state) { RunFill(state, Polygon(), PolyConvert); }
void BM_SlabDecomposition(benchmark::State &state) { RunFill(state, Polygon(), PolyBust); }
void BM_EarClippingPlate(benchmark::State &state) { RunFill(state, Plate(), PolyConvert); }
void BM_SlabDecompositionPlate(benchmark::State &state) { RunFill(state, Plate(), PolyBust); }

BENCHMARK(BM_EarClipping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlabDecomposition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarClippingPlate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlabDecompositionPlate)->Unit(benchmark::kMillisecond);

}  // namespace

// The library's warnings, should any come, go to standard error.
int qz_printf_ui(int, const char* text) {
  fputs(text, stderr);
  return 0;
}

BENCHMARK_MAIN();
