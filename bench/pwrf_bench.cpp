// The geometry pass of the design-file reader (single precision) over a generated design
// file of 100,000 five-point shapes, each handed to a shape receiver that only counts it.
// Reports elements per second. The file is written once to a temporary name and removed
// at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "tests/support/dgnwrite/dgnwrite.h"

namespace {

constexpr int kShapes = 100000;

long shapes_placed = 0;

void count_shape(int, int, int32_t, int32_t, int, const pwrf_point*, int, const uint16_t*, int,
                 int) {
  ++shapes_placed;
}

// The generated file, removed when the program ends.
struct DesignFile {
  std::string path;
  DesignFile();
  ~DesignFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

DesignFile::DesignFile() {
  std::vector<dgnwrite::Words> elements;
  elements.reserve(kShapes);
  for (int i = 0; i < kShapes; i++) {
    dgnwrite::Symb s;
    s.level = 1 + i % 63;
    s.color = i % 256;
    int32_t x = (i % 1000) * 2000, y = (i / 1000) * 2000, z = i % 7;
    elements.push_back(dgnwrite::shape(
        s, {{x, y, z}, {x + 1000, y, z}, {x + 1000, y + 1000, z}, {x, y + 1000, z}, {x, y, z}}));
  }
  std::string name = plat_temp_name("pwrf_bench_", ".dgn");
  if (dgnwrite::save_design(name, elements)) path = name;
}

void BM_LoadGeometryShapes(benchmark::State& state) {
  static const DesignFile file;
  const std::string& path = file.path;
  if (path.empty()) {
    state.SkipWithError("cannot write the design file");
    return;
  }
  pwrf_reset();
  rdpwrf_shape(count_shape);
  PWRF_FILE* master = nullptr;
  if (!pwrf_open(&master, path.c_str()) || !master) {
    state.SkipWithError("cannot open the design file");
    return;
  }
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
  int32_t width, height, background;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
  long before = shapes_placed;
  for (auto _ : state) pwrf_load_geometry(master);
  long placed = shapes_placed - before;
  if (placed != (long)kShapes * (long)state.iterations())
    state.SkipWithError("not every shape was placed");
  state.counters["elements/s"] = benchmark::Counter((double)placed, benchmark::Counter::kIsRate);
  pwrf_reset();
}
BENCHMARK(BM_LoadGeometryShapes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// ---- Program hooks ----
int qz_printf_ui(int level, const char* text) {
  std::fprintf(stderr, "%d: %s", level, text);
  return 0;
}
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
