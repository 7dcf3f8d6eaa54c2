// Binning a triangle mesh into the ray tracer's uniform grid: seconds per million
// triangles, on one thread and on one worker per processor. The triangles are a height
// field over a square, each tested against the cells by its padded box (the drawable base
// class's cell test), as every class without a finer test is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sync.h"
#include "ray/binning.h"
#include "ray/grid.h"
#include "ray/mos.h"

namespace {

struct bench_triangle : mos_object {
  double p[3][3];
};

void triangle_calc_range(mos_object* self, double lo[3], double hi[3]) {
  const auto* tri = static_cast<bench_triangle*>(self);
  for (const auto& p : tri->p)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
}

// A height field of 2 n^2 triangles over [0, 1000]^2.
std::vector<bench_triangle>& mesh(int n) {
  static std::vector<bench_triangle> triangles;
  triangles.clear();
  const double step = 1000.0 / n;
  auto height = [](double x, double y) { return 40 * std::sin(x / 70) * std::cos(y / 90); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x0 = i * step, y0 = j * step, x1 = x0 + step, y1 = y0 + step;
      const double a[3] = {x0, y0, height(x0, y0)}, b[3] = {x1, y0, height(x1, y0)},
                   c[3] = {x1, y1, height(x1, y1)}, d[3] = {x0, y1, height(x0, y1)};
      const double* const halves[2][3] = {{a, b, c}, {a, c, d}};
      for (const auto& t : halves) {
        bench_triangle tri{};
        tri.class_id = MOS_CLASS_TILE;
        for (int v = 0; v < 3; ++v)
          for (int k = 0; k < 3; ++k) tri.p[v][k] = t[v][k];
        triangles.push_back(tri);
      }
    }
  return triangles;
}

void BM_GridBinning(benchmark::State& state) {
  register_object_classes();
  mos_register(MOS_CALC_RANGE, MOS_CLASS_TILE, 0, &triangle_calc_range);
  const int n = (int)state.range(0);
  const int threads = state.range(1) ? plat_processor_count() : 0;
  std::vector<bench_triangle>& triangles = mesh(n);
  for (auto _ : state) {
    state.PauseTiming();
    const double lo[3] = {-1, -1, -45}, hi[3] = {1001, 1001, 45};
    mos_object* root = nullptr;
    mos_create(MOS_CLASS_S_GRID, &root, lo, hi, 9);
    scene_root = root;
    for (bench_triangle& tri : triangles) mos_link_object(root, &tri);
    binning_set_thread_count(threads);
    state.ResumeTiming();
    mos_preprocess(root);
  }
  binning_set_thread_count(0);
  state.counters["triangles"] = (double)triangles.size();
  state.counters["threads"] = threads ? threads : 1;
  state.counters["s_per_million_triangles"] = benchmark::Counter(
      (double)triangles.size() / 1e6 * (double)state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 316 and 707 squares a side: 200,000 and 1,000,000 triangles. The grids are never freed
// (as in the renderer), so the iterations are few.
BENCHMARK(BM_GridBinning)
    ->Args({316, 0})
    ->Args({316, 1})
    ->Args({707, 0})
    ->Args({707, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The program's printer sink; weak, so that one the ray library defines wins.
__attribute__((weak)) int qz_printf_ui(int, const char*) { return 0; }

BENCHMARK_MAIN();
