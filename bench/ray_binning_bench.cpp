// Binning a triangle mesh into the ray tracer's uniform grid: seconds per million
// triangles, on one thread and on one worker per processor. The triangles are tiles (the
// ray tracer's own triangle class, with its cell test) of a height field over a square.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/sync.h"
#include "ray/binning.h"
#include "ray/grid.h"
#include "ray/mos.h"
#include "ray/tile.h"
#include "util/vec3.h"

namespace {

// A height field of 2 n^2 tiles over [0, 1000]^2, sharing the (n + 1)^2 corners.
std::vector<tile>& mesh(int n) {
  static std::vector<tile_vertex> corners;
  static std::vector<tile> triangles;
  triangles.clear();
  corners.assign(size_t(n + 1) * size_t(n + 1), tile_vertex{});
  const double step = 1000.0 / n;
  auto height = [](double x, double y) { return 40 * std::sin(x / 70) * std::cos(y / 90); };
  auto corner = [&](int i, int j) -> tile_vertex* { return &corners[size_t(j) * (n + 1) + i]; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      tile_vertex* c = corner(i, j);
      c->x = float(i * step);
      c->y = float(j * step);
      c->z = float(height(i * step, j * step));
      c->A[0] = 1;
      c->B[1] = 1;
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      tile_vertex* const halves[2][3] = {{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)},
                                         {corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)}};
      for (const auto& t : halves) {
        tile tri{};
        tri.class_id = MOS_CLASS_TILE;
        tri.corner0 = t[0];
        tri.corner1 = t[1];
        tri.corner2 = t[2];
        const double p0[3] = {t[0]->x, t[0]->y, t[0]->z}, p1[3] = {t[1]->x, t[1]->y, t[1]->z},
                     p2[3] = {t[2]->x, t[2]->y, t[2]->z};
        double e1[3], e2[3];
        vec3::sub(e1, p1, p0);
        vec3::sub(e2, p2, p0);
        vec3::cross(e1, e2, tri.normal);
        vec3::normalize(tri.normal);
        tile_set_box(&tri);
        triangles.push_back(tri);
      }
    }
  return triangles;
}

void BM_GridBinning(benchmark::State& state) {
  register_object_classes();
  const int n = (int)state.range(0);
  const int threads = state.range(1) ? plat_processor_count() : 0;
  std::vector<tile>& triangles = mesh(n);
  for (auto _ : state) {
    state.PauseTiming();
    const double lo[3] = {-1, -1, -45}, hi[3] = {1001, 1001, 45};
    mos_object* root = nullptr;
    mos_create(MOS_CLASS_S_GRID, &root, lo, hi, 9);
    scene_root = root;
    for (tile& tri : triangles) mos_link_object(root, &tri);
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
