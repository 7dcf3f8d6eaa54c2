// The material preview's draw of the radius-64 sphere into a layer window after a
// material change (the diffuse value moves, as during a value-bar drag), with and without
// a pattern and a bump map, over reflection and background images of 512 x 512. No peer
// does this job; the goal is a draw well under 20 ms on one processor, so that the preview
// follows a drag. Counters: milliseconds a draw.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/layer_program.h"
#include "bench/peer_timing.h"
#include "forms/layer.h"
#include "forms/rgb.h"
#include "mated/preview.h"
#include "platform/win/surface.h"

namespace {

constexpr int kImageSide = 512;
constexpr int kRadius = 64;

// Images of a textured gradient as PPM files in a directory of the run.
struct Images {
  std::string dir;
  Images() {
    char name[] = "/tmp/preview_bench_XXXXXX";
    if (!mkdtemp(name)) return;
    dir = name;
    for (const char* file : {"reflect", "backgrnd", "pattern.ppm", "bump.ppm"}) {
      FILE* f = std::fopen((dir + "/" + file).c_str(), "wb");
      if (!f) continue;
      std::fprintf(f, "P6\n%d %d\n255\n", kImageSide, kImageSide);
      for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) {
          const uint8_t p[3] = {uint8_t(x / 2), uint8_t(y / 2), uint8_t((x ^ y) & 0xFF)};
          std::fwrite(p, 1, 3, f);
        }
      std::fclose(f);
    }
  }
  ~Images() {
    for (const char* file : {"reflect", "backgrnd", "pattern.ppm", "bump.ppm"})
      std::remove((dir + "/" + file).c_str());
    rmdir(dir.c_str());
  }
};

void BM_PreviewDraw(benchmark::State& state) {
  static const Images images;
  const bool pattern = state.range(0) != 0, bump = state.range(1) != 0;
  plat_screen_configure(640, 480, 24);
  double total = 0;
  int64_t draws = 0;
  layer_program::run("preview_bench", [&] {
    if (Enter_tools() != 0) return;
    int w = 0;
    Create_win_ex(0, 0, "Preview", 0, 0, 199, 199, &w);
    Display_win(w);
    RGB_init(w, 24);
    RGB_win_init(w);
    preview_context* c = preview_create(kRadius, (images.dir + "/reflect").c_str(),
                                        (images.dir + "/backgrnd").c_str());
    if (!c) return;
    std::string pattern_path = images.dir + "/pattern.ppm", bump_path = images.dir + "/bump.ppm";
    MATERIAL_PROPERTIES m = editor_default_material();
    m.transmit = 0.3f;
    m.refract = 1.3f;
    if (pattern) {
      m.pattern = pattern_path.data();
      m.pattern_weight = 0.5f;
    }
    if (bump) m.bump_map = bump_path.data();
    preview_draw(c, w, 0, 0, 199, 199, &m);
    for (auto _ : state) {
      m.diffuse = m.diffuse == 0.6f ? 0.61f : 0.6f;
      const auto start = std::chrono::steady_clock::now();
      preview_draw(c, w, 0, 0, 199, 199, &m);
      const double t = peer_timing::seconds_since(start);
      total += t;
      ++draws;
      state.SetIterationTime(t);
    }
    preview_free(c);
  });
  if (draws == 0) {
    state.SkipWithError("the preview could not be made");
    return;
  }
  state.counters["ms_per_draw"] = benchmark::Counter(total / double(draws) * 1e3);
  state.counters["draws_per_s"] = benchmark::Counter(double(draws) / total);
}
BENCHMARK(BM_PreviewDraw)
    ->ArgNames({"pattern", "bump"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The editor's host questions, never asked while the preview draws.
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

BENCHMARK_MAIN();
