// The scanline renderer as a whole process against Mesa's software rasteriser on the same
// triangles: `scenegen facets N` (1,000,000 by default) rendered by scanshade with -A at the
// view's size, 1184 x 884, uncompressed TIFF, and the same triangles, view and size drawn by
// llvmpipe_facets through EGL surfaceless with LIBGL_ALWAYS_SOFTWARE=1 (one sample a pixel).
// Each iteration runs both child processes one after the other on every processor this
// process may use; the time reported is scanshade's wall-clock time, with llvmpipe's and
// the ratio (below 1: scanshade is faster) as counters.
//   Environment: SCANSHADE_BENCH_FACETS (default 1000000), SCANSHADE_BENCH_DIR (keeps the
//   scene between runs; default scanshade_bench_scenes in the working directory).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "peer_timing.h"

namespace {

constexpr int kWidth = 1184, kHeight = 884;  // the scene's view
constexpr int kDefaultFacets = 1000000;

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

bool run_ok(const std::vector<std::string>& argv) { return child_process::run(argv) >= 0; }

void BM_ScanshadeVsLlvmpipe(benchmark::State& state) {
  const std::string facets = env_or("SCANSHADE_BENCH_FACETS", std::to_string(kDefaultFacets));
  std::string dir = env_or("SCANSHADE_BENCH_DIR", "scanshade_bench_scenes");
  std::filesystem::create_directories(dir);
  dir = std::filesystem::absolute(dir).string();
  const std::string design = dir + "/facets-" + facets + ".dgn";
  if (!std::filesystem::exists(design) && !run_ok({ORVANTA_SCENEGEN, "facets", facets, design})) {
    state.SkipWithError("could not write the scene");
    return;
  }
  const std::vector<std::string> ours = {ORVANTA_SCANSHADE, "-B", "-A", design,
                                         dir + "/facets-scanshade.tif", "-o", "tiff,uncompressed"};
  const std::vector<std::string> theirs = {"env", "LIBGL_ALWAYS_SOFTWARE=1", ORVANTA_LLVMPIPE_FACETS,
                                           facets, std::to_string(kWidth), std::to_string(kHeight),
                                           dir + "/facets-llvmpipe.ppm"};
  peer_timing::Totals totals;
  if (!peer_timing::time_both(
          state, [&] { return run_ok(ours); }, [&] { return run_ok(theirs); },
          "scanshade or llvmpipe_facets failed (needs Mesa's EGL and a surfaceless display)",
          &totals))
    return;
  state.counters["llvmpipe_s"] = totals.theirs / double(state.iterations());
  state.counters["ratio_vs_llvmpipe"] = totals.ours / totals.theirs;
  state.counters["best_ratio"] = totals.best_ratio;
}

}  // namespace

BENCHMARK(BM_ScanshadeVsLlvmpipe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
