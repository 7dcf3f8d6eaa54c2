// The ray tracer end to end against POV-Ray on the same triangles: the rolling surface of
// bench/rolling_surface.py (200,000 triangles by default) as polyface meshes for ray and as
// one mesh2 for POV-Ray, the same camera, 1024 x 768, one ray a pixel, uncompressed
// output. Each iteration runs ray and then POV-Ray as child processes (parse and scene
// building included on both sides), once on one processor (ray and POV-Ray pinned to the
// first processor the process may use, ray with its threads off and POV-Ray with one
// render thread) and once with all.
// Counters: ray's rays per second and the ratio of ray's time to POV-Ray's. A second
// benchmark does the same with shadows and a mirror: the same surface cut by a mirror
// plane (lakes in its valleys) under a low sun whose shadows both sides trace. A third
// does it for 10,000 spheres and tori written by scenegen.
//   Environment: RAY_BENCH_TRIANGLES (default 200000), RAY_BENCH_DIR (keeps the scene
//   files between runs; default ray_bench_scenes in the working directory).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "peer_timing.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;  // rolling_surface.py's camera is made for this
constexpr int kDefaultTriangles = 200000;

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

bool run_ok(const std::vector<std::string>& argv) { return child_process::run(argv) >= 0; }

struct Scene {
  std::string dir, name, dxf, pov;
  bool ok = false;
};

// The files of a scene of rolling_surface.py: the drawing its `dxf_mode` writes (with the
// files it writes beside it, named by `companions`' extensions) and POV-Ray's of `pov_mode`.
Scene write_scene(const std::string& name, const char* dxf_mode, const char* pov_mode,
                  const std::vector<std::string>& companions) {
  Scene r;
  const std::string triangles = env_or("RAY_BENCH_TRIANGLES", std::to_string(kDefaultTriangles));
  r.dir = env_or("RAY_BENCH_DIR", "ray_bench_scenes");
  std::filesystem::create_directories(r.dir);
  r.dir = std::filesystem::absolute(r.dir).string();
  r.name = name;
  const std::string base = r.dir + "/" + name + "-" + triangles;
  r.dxf = base + ".dxf";
  r.pov = base + ".pov";
  const std::string script = std::string(ORVANTA_BENCH_DIR) + "/rolling_surface.py";
  bool whole = std::filesystem::exists(r.dxf);
  for (const std::string& extension : companions)
    whole = whole && std::filesystem::exists(base + extension);
  r.ok = true;
  if (!whole) r.ok = run_ok({"/usr/bin/python3", script, dxf_mode, r.dxf, triangles});
  if (r.ok && !std::filesystem::exists(r.pov))
    r.ok = run_ok({"/usr/bin/python3", script, pov_mode, r.pov, triangles});
  return r;
}

const Scene& surface_scene() {
  static const Scene s = write_scene("surface", "polyface", "pov", {});
  return s;
}

// The view file carries the camera and the sun, the assignment file and palette the
// materials (shadows on, the plane a mirror).
const Scene& lakes_scene() {
  static const Scene s = write_scene("lakes", "lakes", "lakes-pov", {".kxa", ".mat", ".pal"});
  return s;
}

// The first processor this process may run on, as taskset wants it.
std::string first_processor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) return std::to_string(c);
  return "0";
}

// Renders `s` with ray and with POV-Ray, on one processor when the argument is 1.
void race_povray(benchmark::State& state, const Scene& s) {
  const bool one_processor = state.range(0) == 1;
  if (!s.ok) {
    state.SkipWithError("could not write the scene (needs /usr/bin/python3 with ezdxf)");
    return;
  }
  std::vector<std::string> ours = {ORVANTA_RAY, "-B", "-w", std::to_string(kWidth), "-h",
                                   std::to_string(kHeight), "-o", "tiff,uncompressed", s.dxf,
                                   s.dir + "/" + s.name + "-ray.tif"};
  std::vector<std::string> theirs = {"povray", "+I" + s.pov,
                                     "+O" + s.dir + "/" + s.name + "-povray.png",
                                     "+W" + std::to_string(kWidth), "+H" + std::to_string(kHeight),
                                     "-D", "-V", "-GA", "+FN", "-A"};
  if (one_processor) {
    // Ray with its binning and tracing threads off, as POV-Ray with one render thread: the
    // processor a process is pinned to may be widened under it (a machine that keeps
    // processors for other work does so), and ray would then start workers.
    const std::string cpu = first_processor();
    ours.insert(ours.begin() + 1, {"-t", "bt"});
    ours.insert(ours.begin(), {"taskset", "-c", cpu});
    theirs.insert(theirs.begin(), {"taskset", "-c", cpu});
    theirs.push_back("+WT1");
  }
  peer_timing::Totals totals;
  if (!peer_timing::time_both(
          state, [&] { return run_ok(ours); }, [&] { return run_ok(theirs); },
          "ray or povray failed (is povray installed? scripts/install-deps.sh bench)", &totals))
    return;
  const double rays = double(kWidth) * kHeight * double(state.iterations());
  state.counters["rays_per_s"] = rays / totals.ours;
  state.counters["povray_s"] = totals.theirs / double(state.iterations());
  state.counters["ratio_vs_povray"] = totals.ours / totals.theirs;
}

void BM_RayVsPovray(benchmark::State& state) { race_povray(state, surface_scene()); }

// The surface with shadows and a mirror: a sun 8 degrees above the horizon lights the
// hills, which cast shadows, and a mirror plane a third of the way up from their lowest
// fills the valleys; ray's view file and POV-Ray's parallel light give the same sun, the
// plane reflects fully in both (reflect 1 and the default bounce limit 1; reflection 1).
void BM_RayShadowsMirrorVsPovray(benchmark::State& state) { race_povray(state, lakes_scene()); }

// 10,000 spheres and tori: `scenegen field` writes them as surfaces of revolution in a
// DGN drawing (half circles becoming sphere objects, whole circles off a leaning axis
// becoming torus objects, every other cell) and `scenegen field-pov` the same primitives
// with the same camera for POV-Ray; both render 592 x 442 (half the view's size) on all
// processors, one ray a pixel.
constexpr int kFieldCount = 10000, kFieldWidth = 592, kFieldHeight = 442;

void BM_RayFieldVsPovray(benchmark::State& state) {
  static const std::string dir = [] {
    std::string d = env_or("RAY_BENCH_DIR", "ray_bench_scenes");
    std::filesystem::create_directories(d);
    return std::filesystem::absolute(d).string();
  }();
  const std::string dgn = dir + "/field.dgn", pov = dir + "/field.pov";
  const std::string count = std::to_string(kFieldCount), w = std::to_string(kFieldWidth),
                    h = std::to_string(kFieldHeight);
  if (!run_ok({ORVANTA_SCENEGEN, "field", count, dgn}) ||
      !run_ok({ORVANTA_SCENEGEN, "field-pov", count, pov, w, h})) {
    state.SkipWithError("could not write the field scene");
    return;
  }
  const std::vector<std::string> ours = {ORVANTA_RAY, "-B", "-w", w, "-h", h, "-o",
                                         "tiff,uncompressed", dgn, dir + "/field.tif"};
  const std::vector<std::string> theirs = {"povray", "+I" + pov, "+O" + dir + "/field.png",
                                           "+W" + w, "+H" + h, "-D", "-V", "-GA", "+FN", "-A"};
  peer_timing::Totals totals;
  if (!peer_timing::time_both(
          state, [&] { return run_ok(ours); }, [&] { return run_ok(theirs); },
          "ray or povray failed (is povray installed? scripts/install-deps.sh bench)", &totals))
    return;
  state.counters["povray_s"] = totals.theirs / double(state.iterations());
  state.counters["ratio_vs_povray"] = totals.ours / totals.theirs;
}

}  // namespace

BENCHMARK(BM_RayFieldVsPovray)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_RayVsPovray)->ArgName("one_processor")->Arg(1)->Arg(0)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_RayShadowsMirrorVsPovray)->ArgName("one_processor")->Arg(1)->Arg(0)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
