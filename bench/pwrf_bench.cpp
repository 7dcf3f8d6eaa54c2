// The geometry pass of the design-file reader (single precision) over a generated design
// file of 100,000 five-point shapes, each handed to a shape receiver that only counts it
// (elements per second), and over an R12 DXF drawing of 200,000 3DFACE triangles of a
// rolling surface (MB per second), against GDAL's ogr2ogr reading the same drawing into
// memory, run as a process in the same run. The drawing is written by
// bench/rolling_surface.py, or taken from ORVANTA_BENCH_DXF when that names a file.
// Also the renderer's band passes over the shapes, stepping over what an earlier pass
// remembered against reading every element. Also the DWG reader over a large generated
// AC1009 drawing against the DXF reader over the same drawing as DXF (elements per second).
// Generated files are written to temporary names and removed at the end. Times are processor times, best of the runs.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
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

// Opens the file with a counting shape receiver and runs the first pass; null (the
// benchmark skipped) when that fails.
PWRF_FILE* open_counting_shapes(benchmark::State& state, const std::string& path) {
  pwrf_reset();
  rdpwrf_shape(count_shape);
  PWRF_FILE* master = nullptr;
  if (!pwrf_open(&master, path.c_str()) || !master) {
    state.SkipWithError("cannot open the file");
    return nullptr;
  }
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
  int32_t width, height, background;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
  return master;
}

void BM_LoadGeometryShapes(benchmark::State& state) {
  static const DesignFile file;
  const std::string& path = file.path;
  if (path.empty()) {
    state.SkipWithError("cannot write the design file");
    return;
  }
  PWRF_FILE* master = open_counting_shapes(state, path);
  if (!master) return;
  long before = shapes_placed;
  for (auto _ : state) pwrf_load_geometry(master);
  long placed = shapes_placed - before;
  if (placed != (long)kShapes * (long)state.iterations())
    state.SkipWithError("not every shape was placed");
  state.counters["elements/s"] = benchmark::Counter((double)placed, benchmark::Counter::kIsRate);
  pwrf_reset();
}
BENCHMARK(BM_LoadGeometryShapes)->Unit(benchmark::kMillisecond);

// Processor seconds of the calling thread.
double thread_seconds();

// The renderer's band passes over the same file: after a first pass, three passes whose
// clip planes keep the shapes between two planes of constant y (a third of the rows each).
// Each iteration runs the three bands stepping over what the earlier passes remembered,
// then the same three reading every element (the memory dropped before each pass, which
// then remembers anew as a first pass does). Reports elements per second of the stepping
// passes and the ratio of the reading passes' time to theirs.
void BM_BandPassesShapes(benchmark::State& state) {
  static const DesignFile file;
  if (file.path.empty()) {
    state.SkipWithError("cannot write the design file");
    return;
  }
  PWRF_FILE* master = open_counting_shapes(state, file.path);
  if (!master) return;
  pwrf_load_geometry(master);
  constexpr int kRows = kShapes / 1000, kBands = 3;
  const auto run_bands = [master](bool forget) {
    for (int band = 0; band < kBands; band++) {
      // between the rows: a row of shapes spans y .. y + 1000, rows are 2000 apart
      const real y0 = (real)(band * kRows / kBands) * 2000 - 500;
      const real y1 = (real)((band + 1) * kRows / kBands) * 2000 - 500;
      const pwrf_point points[2] = {{0, y0, 0}, {0, y1, 0}};
      const pwrf_point normals[2] = {{0, 1, 0}, {0, -1, 0}};
      pwrf_set_clip(master, 2, points, normals);
      if (forget && master->reader) master->reader->memory.clear();
      pwrf_load_geometry(master);
    }
  };
  double stepping = 0, reading = 0;
  long stepped_placed = 0, read_placed = 0;
  for (auto _ : state) {
    long before = shapes_placed;
    double start = thread_seconds();
    run_bands(false);
    stepping += thread_seconds() - start;
    stepped_placed += shapes_placed - before;
    before = shapes_placed;
    start = thread_seconds();
    run_bands(true);
    reading += thread_seconds() - start;
    read_placed += shapes_placed - before;
  }
  if (stepped_placed != read_placed || read_placed != (long)kShapes * (long)state.iterations())
    state.SkipWithError("the bands placed other shapes");
  const double elements = (double)kShapes * kBands * (double)state.iterations();
  state.counters["elements/s"] = stepping > 0 ? elements / stepping : 0.0;
  state.counters["ratio_reading_vs_stepping"] = stepping > 0 ? reading / stepping : 0.0;
  pwrf_reset();
}
BENCHMARK(BM_BandPassesShapes)->Unit(benchmark::kMillisecond);

// Processor seconds of the calling thread.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + t.tv_nsec / 1e9;
}

long file_size(const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return -1;
  std::fseek(fp, 0, SEEK_END);
  long size = std::ftell(fp);
  std::fclose(fp);
  return size;
}

// The rolling-surface drawing: ORVANTA_BENCH_DXF, else written now (and removed later).
struct Drawing {
  std::string path;
  bool owned = false;
  Drawing();
  ~Drawing() {
    if (owned) std::remove(path.c_str());
  }
};

Drawing::Drawing() {
  if (const char* given = std::getenv("ORVANTA_BENCH_DXF"); given && file_size(given) > 0) {
    path = given;
    return;
  }
  std::string name = plat_temp_name("pwrf_bench_", ".dxf");
  if (child_process::run({"/usr/bin/python3", ORVANTA_BENCH_DIR "/rolling_surface.py", "dxf", name}) >= 0 &&
      file_size(name) > 0) {
    path = name;
    owned = true;
  }
}

void BM_LoadGeometryDxf(benchmark::State& state) {
  static const Drawing drawing;
  const std::string& path = drawing.path;
  if (path.empty()) {
    state.SkipWithError("cannot write the drawing (python3 with ezdxf)");
    return;
  }
  PWRF_FILE* master = open_counting_shapes(state, path);
  if (!master) return;
  long before = shapes_placed;
  double best = 1e30;
  for (auto _ : state) {
    double start = thread_seconds();
    pwrf_load_geometry(master);
    double seconds = thread_seconds() - start;
    if (seconds < best) best = seconds;
  }
  if (shapes_placed == before) state.SkipWithError("no face was placed");
  pwrf_reset();
  double megabytes = (double)file_size(path) / 1e6;
  state.SetBytesProcessed((int64_t)file_size(path) * state.iterations());
  state.counters["best_MB/s"] = megabytes / best;
  // the peer: GDAL's DXF reader into its memory driver, best of two runs (its whole
  // process: its start is small beside the reading)
  double peer = 1e30;
  for (int i = 0; i < 2; i++) {
    double t = child_process::run({"ogr2ogr", "-q", "--config", "CPL_LOG", "/dev/null", "-f",
                            "Memory", "memory", path});
    if (t >= 0 && t < peer) peer = t;
  }
  if (peer < 1e30) {
    state.counters["ogr2ogr_cpu_s"] = peer;
    state.counters["ratio_vs_ogr2ogr"] = peer / best;
  }
}
BENCHMARK(BM_LoadGeometryDxf)->Unit(benchmark::kMillisecond)->Iterations(5);

// A large AC1009 drawing and its DXF twin: 50,000 each of LINE, CIRCLE, 3DFACE and a
// four-vertex POLYLINE on eight layers, written as DXF here and turned into DWG by
// dxf2dwg. Both are removed at the end.
constexpr int kEntitiesPerKind = 50000;

struct DwgTwin {
  std::string dxf, dwg;
  DwgTwin();
  ~DwgTwin() {
    if (!dxf.empty()) std::remove(dxf.c_str());
    if (!dwg.empty()) std::remove(dwg.c_str());
  }
};

DwgTwin::DwgTwin() {
  std::string dxf_name = plat_temp_name("pwrf_bench_", ".dxf");
  FILE* f = std::fopen(dxf_name.c_str(), "w");
  if (!f) return;
  auto g = [&](int code, const std::string& v) { std::fprintf(f, "%3d\n%s\n", code, v.c_str()); };
  auto r = [&](int code, double v) { std::fprintf(f, "%3d\n%.6f\n", code, v); };
  g(0, "SECTION"), g(2, "TABLES"), g(0, "TABLE"), g(2, "LAYER"), g(70, "8");
  for (int l = 0; l < 8; l++)
    g(0, "LAYER"), g(2, l ? "L" + std::to_string(l) : "0"), g(70, "0"), g(62, std::to_string(l + 1)),
        g(6, "CONTINUOUS");
  g(0, "ENDTAB"), g(0, "ENDSEC"), g(0, "SECTION"), g(2, "ENTITIES");
  for (int i = 0; i < kEntitiesPerKind; i++) {
    double x = (i % 500) * 3.0, y = (i / 500) * 3.0, z = (i % 17) * 0.25;
    std::string layer = i % 8 ? "L" + std::to_string(i % 8) : "0";
    g(0, "LINE"), g(8, layer), r(10, x), r(20, y), r(30, z), r(11, x + 1), r(21, y + 2), r(31, z);
    g(0, "CIRCLE"), g(8, layer), r(10, x), r(20, y), r(30, z), r(40, 0.5 + (i % 5) * 0.1);
    g(0, "3DFACE"), g(8, layer);
    for (int c = 0; c < 4; c++)
      r(10 + c, x + (c == 1 || c == 2)), r(20 + c, y + (c >= 2)), r(30 + c, z + c * 0.1);
    g(0, "POLYLINE"), g(8, layer), g(66, "1"), g(70, "1");
    for (int v = 0; v < 4; v++)
      g(0, "VERTEX"), g(8, layer), r(10, x + v * 0.5), r(20, y + (v % 2)), r(30, z);
    g(0, "SEQEND"), g(8, layer);
  }
  g(0, "ENDSEC"), g(0, "EOF");
  if (std::fclose(f) != 0) return;
  dxf = dxf_name;
  std::string dwg_name = plat_temp_name("pwrf_bench_", ".dwg");
  if (child_process::run({ORVANTA_DXF2DWG, dxf, dwg_name}) >= 0 && file_size(dwg_name) > 0)
    dwg = dwg_name;
}

// Best processor seconds of a geometry pass over the file, and the records it read.
double best_pass(benchmark::State& state, const std::string& path, long* records) {
  PWRF_FILE* master = open_counting_shapes(state, path);
  if (!master) return -1;
  double best = 1e30;
  pwrf_load_geometry(master);  // counts from 0
  *records = pwrf_element_count;
  for (int i = 0; i < 3; i++) {
    double start = thread_seconds();
    pwrf_load_geometry(master);
    double seconds = thread_seconds() - start;
    if (seconds < best) best = seconds;
  }
  pwrf_reset();
  return best;
}

// The DWG reader's geometry pass (elements per second) against the DXF reader's on the
// same drawing, in the same run.
void BM_LoadGeometryDwg(benchmark::State& state) {
  static const DwgTwin twin;
  if (twin.dwg.empty()) {
    state.SkipWithError("cannot write the drawings");
    return;
  }
  long dwg_records = 0, dxf_records = 0;
  double dwg = 1e30, dxf = 1e30;
  for (auto _ : state) {
    double t = best_pass(state, twin.dwg, &dwg_records);
    if (t < 0) return;
    if (t < dwg) dwg = t;
    t = best_pass(state, twin.dxf, &dxf_records);
    if (t < 0) return;
    if (t < dxf) dxf = t;
  }
  if (dwg_records < 4L * kEntitiesPerKind) state.SkipWithError("not every entity was read");
  state.counters["elements/s"] = (double)dwg_records / dwg;
  state.counters["dxf_elements/s"] = (double)dxf_records / dxf;
  state.counters["ratio_vs_dxf"] = dxf / dwg;
}
BENCHMARK(BM_LoadGeometryDwg)->Unit(benchmark::kMillisecond)->Iterations(2);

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
