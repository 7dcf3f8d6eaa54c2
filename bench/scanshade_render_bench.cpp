// The scanline renderer on generated scenes, each frame rendered twice in the same run:
// with one processor (no workers; the reading thread draws) and with every processor the
// process may use. Scenes: 10,000 and 1,000,000 separate triangles at the view's size
// (1184 x 884) and 100,000 at 1024 x 768, all with high antialiasing (-A, 3 x 3 samples
// a pixel), the example drawing with -A -j, and the example at three times its size with
// -A (-S 3: some twenty bands, each written while the next one is drawn); uncompressed
// TIFF output. Reports facets
// and samples per second with every processor, in wall-clock time, and the ratio of the
// one-processor time to the all-processor time (above 1: the workers pay). The set-up
// (command line, view, materials pass) runs once per case.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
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
#include "util/env_vars.h"
#include "util/qzvals.h"
#include "util/util.h"

void pwrf_reset();

// Progress and notes would fill the benchmark's output: only warnings and errors show.
int qz_printf_ui(int level, const char* text) {
  if (level >= 1) std::fputs(text, stderr);
  return 0;
}

namespace {

constexpr int kAntialias = 3;  // -A

struct SceneCase {
  const char* name;
  int facets;         // 0: the example drawing
  int width, height;  // 0: the view's own size
  const char* options;
};

const SceneCase kScenes[] = {
    {"facets_10k", 10000, 0, 0, "-A"},
    {"facets_100k", 100000, 1024, 768, "-A"},
    {"facets_1m", 1000000, 0, 0, "-A"},
    {"example", 0, 0, 0, "-A -j"},
    {"example_bands", 0, 0, 0, "-A -S 3"},
};

// A scratch directory holding the scenes and the images; it is also the settings
// directory, and is removed when the program ends.
struct Workspace {
  std::string dir;
  Workspace() {
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/scanshade_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    setenv("ORVANTA_WINDIR", dir.c_str(), 1);
  }
  ~Workspace() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  // The scene's design file, written on first use; empty when it cannot be written.
  std::string design(const SceneCase& c) const {
    const std::string path = dir + "/" + c.name + ".dgn";
    if (std::filesystem::exists(path)) return path;
    const scenegen::Scene scene =
        c.facets ? scenegen::facet_scene(c.facets) : scenegen::example_scene();
    return scene.save(path) ? path : std::string();
  }
};

const Workspace& workspace() {
  static const Workspace ws;
  return ws;
}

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

// What the program does before its first frame (main.cpp), with the view resized when
// the case asks. False when the command line or the view is refused.
bool prepare(const SceneCase& c, const std::string& design, const std::string& image) {
  zbuf_reset();
  pwrf_reset();
  pen_reset();
  opt_reset();
  qz_values_reset();
  reset_default_file_specs();
  std::vector<std::string> words = {"scanshade"};
  for (std::istringstream in(c.options); in;) {
    std::string w;
    if (in >> w) words.push_back(w);
  }
  for (const char* w : {"-B", design.c_str(), image.c_str(), "-o", "tiff,uncompressed"})
    words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (options((int)words.size(), argv.data()) != 0) return false;
  set_env_vars();
  cntrl_fp();
  dispatch_pwrf_capture_materials();
  if (!QZ_view_init(opt_infilename)) return false;
  if (c.width) resize_view(c.width, c.height);
  pen_table_open(opt_infilename);
  setup_view_clipping();
  pwrf_load_geometry(QZ_pwrffile);
  pen_table_load();
  return true;
}

bool image_size(const std::string& path, int* width, int* height) {
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) return false;
  int32_t w = 0, h = 0;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &w);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &h);
  rqx_close(f);
  *width = w;
  *height = h;
  return w > 0 && h > 0;
}

double seconds_of_frame(const char* image, int processors) {
  fifo_set_processor_count(processors);
  const auto start = std::chrono::steady_clock::now();
  process_image(image);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Each iteration renders the frame with one processor, then with all; the time the
// benchmark reports is the all-processor one.
void BM_Render(benchmark::State& state, const SceneCase& c) {
  const Workspace& ws = workspace();
  const std::string design = ws.dir.empty() ? std::string() : ws.design(c);
  if (design.empty()) {
    state.SkipWithError("cannot write the scene");
    return;
  }
  const std::string image = ws.dir + "/" + c.name + ".tif";
  if (!prepare(c, design, image)) {
    state.SkipWithError("the renderer refused the scene");
    return;
  }
  fifo_set_processor_count(0);
  const int all = fifo_processor_count();  // follows the CPU affinity
  double one_total = 0, all_total = 0;
  for (auto _ : state) {
    one_total += seconds_of_frame(image.c_str(), 1);
    const double t = seconds_of_frame(image.c_str(), all);
    all_total += t;
    state.SetIterationTime(t);
  }
  fifo_set_processor_count(0);
  int width = 0, height = 0;
  if (!image_size(image, &width, &height)) {
    state.SkipWithError("no image written");
    return;
  }
  const double frames = (double)state.iterations();
  const double samples = (double)width * height * kAntialias * kAntialias;
  state.counters["processors"] = all;
  state.counters["facets/s"] = c.facets ? frames * c.facets / all_total : 0.0;
  state.counters["samples/s"] = frames * samples / all_total;
  state.counters["samples/s_one_processor"] = frames * samples / one_total;
  state.counters["ratio_one_vs_all"] = one_total / all_total;
}

void register_scenes() {
  for (const SceneCase& c : kScenes)
    benchmark::RegisterBenchmark((std::string("BM_Render/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { BM_Render(s, c); })
        ->Iterations(c.facets >= 1000000 ? 1 : 3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_scenes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
