// The scanline renderer on a generated scene of 100,000 separate triangles, drawn at
// 1024 x 768 with high antialiasing (-A, 3 x 3 samples a pixel) into an uncompressed TIFF:
// once with one processor (no workers; the reading thread draws) and once with all of
// them. Reports facets per second and samples per second, in wall-clock time. The set-up
// (command line, view, materials pass) runs once per case; each iteration renders a frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commline/commline.h"
#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "rqx/rqx.h"
#include "scanshade/fifo.h"
#include "scanshade/frames.h"
#include "scanshade/scanshade.h"
#include "scanshade/zbuffer.h"
#include "tests/support/scenegen/scenes.h"
#include "util/qzvals.h"
#include "util/util.h"

void pwrf_reset();

// Progress and notes would fill the benchmark's output: only warnings and errors show.
int qz_printf_ui(int level, const char* text) {
  if (level >= 1) std::fputs(text, stderr);
  return 0;
}

namespace {

constexpr int kFacets = 100000;
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kAntialias = 3;  // -A

// A scratch directory holding the scene and the images; it is also the settings
// directory, and is removed when the program ends.
struct Workspace {
  std::string dir, design, image;
  Workspace() {
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/scanshade_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    const std::string made = pattern;
    setenv("ORVANTA_WINDIR", made.c_str(), 1);
    if (!scenegen::facet_scene(kFacets).save(made + "/facets.dgn")) return;
    dir = made;
    design = dir + "/facets.dgn";
    image = dir + "/facets.tif";
  }
  ~Workspace() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

// Gives the current view the benchmark's size, keeping everything else it holds.
void resize_view(int width, int height) {
  real eye[3], target[3], up[3], tilt[3], base[3], base_x[3], base_y[3], sun[3];
  real aspect = 1, distance = 0, ambient = 0, brightness = 0, fog = 0;
  int w = 0, h = 0, perspective = 0, fixed_target = 0, frame = 0;
  pwrf_view_get_descr(QZ_view_id, eye, target, up, tilt, &w, &h, &aspect, &distance, &perspective,
                      &fixed_target, base, base_x, base_y, sun, &frame, &ambient, &brightness,
                      &fog);
  pwrf_view_set_descr(QZ_view_id, eye, target, up, tilt, width, height, aspect, distance,
                      perspective, fixed_target, base, base_x, base_y, sun, frame, ambient,
                      brightness, fog);
  QZ_load_data(0, 0.0f);
}

// What the program does before its first frame (main.cpp), with the view resized. False
// when the command line or the view is refused.
bool prepare(const Workspace& ws) {
  zbuf_reset();
  pwrf_reset();
  pen_reset();
  opt_reset();
  qz_values_reset();
  reset_default_file_specs();
  std::vector<std::string> words = {"scanshade",        "-A", "-B", ws.design, ws.image, "-o",
                                    "tiff,uncompressed"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (options((int)words.size(), argv.data()) != 0) return false;
  set_env_vars();
  cntrl_fp();
  dispatch_pwrf_capture_materials();
  if (!QZ_view_init(opt_infilename)) return false;
  resize_view(kWidth, kHeight);
  pen_table_open(opt_infilename);
  setup_view_clipping();
  pwrf_load_geometry(QZ_pwrffile);
  pen_table_load();
  return true;
}

bool image_has_size(const std::string& path, int width, int height) {
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) return false;
  int32_t w = 0, h = 0;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &w);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &h);
  rqx_close(f);
  return w == width && h == height;
}

void BM_RenderFacets(benchmark::State& state) {
  static const Workspace ws;
  if (ws.dir.empty()) {
    state.SkipWithError("cannot write the scene");
    return;
  }
  fifo_set_processor_count((int)state.range(0));
  if (!prepare(ws)) {
    state.SkipWithError("the renderer refused the scene");
    return;
  }
  for (auto _ : state) process_image(ws.image.c_str());
  if (!image_has_size(ws.image, kWidth, kHeight))
    state.SkipWithError("no image of the benchmark's size");
  fifo_set_processor_count(0);
  const double frames = (double)state.iterations();
  state.counters["facets/s"] = benchmark::Counter(frames * kFacets, benchmark::Counter::kIsRate);
  state.counters["samples/s"] = benchmark::Counter(
      frames * kWidth * kHeight * kAntialias * kAntialias, benchmark::Counter::kIsRate);
}

void processor_counts(benchmark::internal::Benchmark* b) {
  b->ArgName("processors")->Arg(1);
  const int all = (int)std::thread::hardware_concurrency();
  if (all > 1) b->Arg(all);
}

BENCHMARK(BM_RenderFacets)
    ->Apply(processor_counts)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
