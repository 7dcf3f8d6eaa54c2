// The ray tracer's trace stage against Embree 3 on the same triangles and rays: the
// rolling surface of bench/rolling_surface.py (200,000 triangles by default) as tiles in
// ray's two-level grid and as one Embree triangle mesh of the same single-precision
// corners, seen by the surface's own camera at 1024 x 768. Each pixel casts one primary
// ray; each hit casts one shadow ray towards the low sun of the lakes scene. Ray's shadow
// ray is the one its renderer casts towards a light: the grid's shadow walk through
// mos_shadow, the tiles of an opaque material that casts shadows (as the lakes scene's
// hills are), from a small step off the hit to the sun's reach; Embree's is an occlusion
// query. Build and trace are timed apart on both sides, on one thread and on one thread
// per processor the process may use; the counters give both times, both rays per second
// and the ratio of ray's to Embree's (ray_trace_s, rays_per_s_ratio).
// A second pass of ray's trace casts each shadow ray as the walk for the nearest hit up
// to the scene's edge instead (stopping at the first cell with a hit), which is what this
// benchmark measured before; its counters are ray_nearest_trace_s and
// nearest_rays_per_s_ratio, kept beside the first so that figures taken either way
// compare.
//   Environment: RAY_BENCH_TRIANGLES (default 200000).
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ray/binning.h"
#include "ray/graphic.h"
#include "ray/grid.h"
#include "ray/mos.h"
#include "ray/tile.h"
#include "util/vec3.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;  // the size rolling_surface.py's camera is made for
constexpr int kDefaultTriangles = 200000;
constexpr double kSurfaceSide = 50.0;        // the surface's extent along x
constexpr double kLens = 50.0, kFrame = 35.0;  // mm of lens on a 35 mm frame
constexpr double kViewShare = 0.62;          // the view's height as a share of the x extent
constexpr double kShadowStart = 1e-3;        // shadow rays start this far off the surface
constexpr double kSunReach = 1e38;           // the reach of the renderer's directional light
constexpr double kNoHit = 1e30;
constexpr float kEmbreeNoHit = 1e30f;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double surface_height(double x, double y) {
  return 1.5 * std::sin(0.23 * x) * std::cos(0.31 * y) + 0.4 * std::sin(0.05 * (x + y));
}

void unit(double v[3]) {
  const double n = std::sqrt(vec3::dot(v, v));
  for (int k = 0; k < 3; ++k) v[k] /= n;
}

// The surface's corners and triangles (three corner indexes each), as rolling_surface.py
// lays them out, and its pinhole camera.
struct Surface {
  int columns = 0, rows = 0;
  std::vector<float> corners;  // x, y, z
  std::vector<unsigned> triangles;
  double eye[3], forward[3], right[3], up[3], focal = 0;
  double sun[3] = {0.8, 0.3, 0.12};
  double lo[3], hi[3];  // the scene box, padded as the renderer pads it
};

Surface make_surface() {
  Surface s;
  const char* wanted = std::getenv("RAY_BENCH_TRIANGLES");
  const int triangles = wanted && std::atoi(wanted) > 1 ? std::atoi(wanted) : kDefaultTriangles;
  const int quads = triangles / 2;
  s.rows = std::max(1, int(std::lround(std::sqrt(quads * 2.0 / 5.0))));
  s.columns = std::max(1, quads / s.rows);
  const double step = kSurfaceSide / s.columns;
  for (int j = 0; j <= s.rows; ++j)
    for (int i = 0; i <= s.columns; ++i) {
      const double x = i * step, y = j * step;
      s.corners.insert(s.corners.end(), {float(x), float(y), float(surface_height(x, y))});
    }
  const unsigned stride = unsigned(s.columns) + 1;
  for (int j = 0; j < s.rows; ++j)
    for (int i = 0; i < s.columns; ++i) {
      const unsigned a = j * stride + i, b = a + 1, c = a + stride + 1, d = a + stride;
      s.triangles.insert(s.triangles.end(), {a, b, c, a, c, d});
    }
  // The camera: from the target back along the view direction by the lens's reach.
  const double extent_x = s.columns * step, extent_y = s.rows * step;
  const double target[3] = {extent_x / 2, extent_y / 2, 0};
  double direction[3] = {0.35, -0.75, 0.56};
  unit(direction);
  const double reach = double(kWidth) / kHeight * kViewShare * extent_x * kLens / kFrame;
  for (int k = 0; k < 3; ++k) {
    s.eye[k] = target[k] + direction[k] * reach;
    s.forward[k] = -direction[k];
  }
  const double z[3] = {0, 0, 1};
  double side[3];
  vec3::cross(z, direction, side);
  unit(side);
  vec3::cross(direction, side, s.up);
  unit(s.up);
  vec3::cross(s.forward, s.up, s.right);
  unit(s.right);
  s.focal = kWidth * kLens / kFrame;
  unit(s.sun);
  for (int k = 0; k < 3; ++k) {
    s.lo[k] = 1e30;
    s.hi[k] = -1e30;
  }
  for (size_t i = 0; i < s.corners.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      s.lo[k] = std::min(s.lo[k], double(s.corners[i + k]));
      s.hi[k] = std::max(s.hi[k], double(s.corners[i + k]));
    }
  for (int k = 0; k < 3; ++k) {
    const double pad = std::max(0.5, 0.001 * (s.hi[k] - s.lo[k]));
    s.lo[k] -= pad;
    s.hi[k] += pad;
  }
  return s;
}

const Surface& surface() {
  static const Surface s = make_surface();
  return s;
}

// The primary ray of pixel (x, y), through the pixel's centre.
void primary_ray(const Surface& s, int x, int y, double d[3]) {
  const double px = x + 0.5 - kWidth / 2.0, py = kHeight / 2.0 - (y + 0.5);
  for (int k = 0; k < 3; ++k) d[k] = s.forward[k] * s.focal + s.right[k] * px + s.up[k] * py;
  unit(d);
}

// The processors this process may run on, for "all".
int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Runs trace_rows(first, last) over the image's rows on `threads` threads, rows handed
// out in small runs; returns the rays the calls counted.
template <class Rows>
int64_t run_rows(int threads, Rows trace_rows) {
  constexpr int kRun = 4;
  std::atomic<int> next{0};
  std::atomic<int64_t> rays{0};
  auto work = [&] {
    int64_t mine = 0;
    for (int y; (y = next.fetch_add(kRun)) < kHeight;) mine += trace_rows(y, std::min(kHeight, y + kRun));
    rays += mine;
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return rays.load();
}

// Ray's side: the tiles, their shared corners and the grid over them.
struct RayScene {
  std::vector<tile_vertex> corners;
  std::vector<tile> tiles;
  mos_object* root = nullptr;
  PEN_ATOM opaque{};  // the tiles' material: the default one, casting shadows
};

void build_ray(const Surface& s, RayScene* r, int threads) {
  register_object_classes();
  r->corners.assign(s.corners.size() / 3, tile_vertex{});
  for (size_t i = 0; i < r->corners.size(); ++i) {
    tile_vertex& c = r->corners[i];
    c.x = s.corners[3 * i];
    c.y = s.corners[3 * i + 1];
    c.z = s.corners[3 * i + 2];
    c.A[0] = 1;
    c.B[1] = 1;
  }
  r->opaque = *graphic_default_material();
  r->opaque.symbology.flags |= SYMB_SHADOWS;
  r->tiles.clear();
  r->tiles.reserve(s.triangles.size() / 3);
  for (size_t i = 0; i < s.triangles.size(); i += 3) {
    tile t{};
    t.class_id = MOS_CLASS_TILE;
    t.material = &r->opaque;
    t.corner0 = &r->corners[s.triangles[i]];
    t.corner1 = &r->corners[s.triangles[i + 1]];
    t.corner2 = &r->corners[s.triangles[i + 2]];
    const tile_vertex* v[3] = {t.corner0, t.corner1, t.corner2};
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
      p[k][0] = v[k]->x;
      p[k][1] = v[k]->y;
      p[k][2] = v[k]->z;
    }
    double e1[3], e2[3];
    vec3::sub(e1, p[1], p[0]);
    vec3::sub(e2, p[2], p[0]);
    vec3::cross(e1, e2, t.normal);
    unit(t.normal);
    tile_set_box(&t);
    r->tiles.push_back(t);
  }
  mos_create(MOS_CLASS_S_GRID, &r->root, s.lo, s.hi, 1);
  scene_root = r->root;
  for (tile& t : r->tiles) mos_link_object(r->root, &t);
  binning_set_thread_count(threads > 1 ? threads : 0);
  mos_preprocess(r->root);
  binning_set_thread_count(0);
}

// The nearest hit of the primary ray of pixel (x, y), if any, and the point it lies at.
__attribute__((noinline)) bool trace_primary(const Surface& s, mos_object* root, int x, int y,
                                             double p[3]) {
  double d[3];
  primary_ray(s, x, y, d);
  double t_min = 0, t_best = kNoHit;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  s_grid_intersect(root, &t_min, &t_best, s.eye, d, &hit_object, &hit);
  if (!hit_object) return false;
  for (int k = 0; k < 3; ++k) p[k] = s.eye[k] + hit.t * d[k];
  return true;
}

// The renderer's shadow ray from p towards the sun; true when the sun is blocked.
__attribute__((noinline)) bool cast_shadow(const Surface& s, mos_object* root, const double p[3]) {
  double filter[3] = {1, 1, 1};
  mos_shadow(root, kShadowStart, kSunReach, p, s.sun, filter);
  return filter[0] == 0 && filter[1] == 0 && filter[2] == 0;
}

// The nearest hit from p towards the sun; true when there is one.
__attribute__((noinline)) bool cast_nearest_shadow(const Surface& s, mos_object* root,
                                                   const double p[3]) {
  double shadow_min = kShadowStart, shadow_best = kNoHit;
  mos_object* blocker = nullptr;
  mos_hit shadow_hit{};
  s_grid_intersect(root, &shadow_min, &shadow_best, p, s.sun, &blocker, &shadow_hit);
  return blocker != nullptr;
}

// Traces rows [y0, y1); each shadow ray is the renderer's (nearest: the nearest-hit walk).
// Returns the rays cast; `blocked` counts the shadow rays that met the surface.
int64_t trace_ray_rows(const Surface& s, mos_object* root, bool nearest, int y0, int y1,
                       std::atomic<int64_t>* blocked) {
  int64_t rays = 0, mine = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double p[3];
      ++rays;
      if (!trace_primary(s, root, x, y, p)) continue;
      ++rays;
      mine += nearest ? cast_nearest_shadow(s, root, p) : cast_shadow(s, root, p);
    }
  *blocked += mine;
  return rays;
}

// Embree's side.
struct EmbreeScene {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  ~EmbreeScene() {
    if (scene) rtcReleaseScene(scene);
    if (device) rtcReleaseDevice(device);
  }
};

bool build_embree(const Surface& s, EmbreeScene* e, int threads) {
  const std::string config = "threads=" + std::to_string(threads);
  e->device = rtcNewDevice(config.c_str());
  if (!e->device) return false;
  e->scene = rtcNewScene(e->device);
  RTCGeometry mesh = rtcNewGeometry(e->device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const size_t corners = s.corners.size() / 3, triangles = s.triangles.size() / 3;
  auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0,
                                                        RTC_FORMAT_FLOAT3, 3 * sizeof(float), corners));
  auto* i = static_cast<unsigned*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0,
                                                           RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
  if (!v || !i) return false;
  std::copy(s.corners.begin(), s.corners.end(), v);
  std::copy(s.triangles.begin(), s.triangles.end(), i);
  rtcCommitGeometry(mesh);
  rtcAttachGeometry(e->scene, mesh);
  rtcReleaseGeometry(mesh);
  rtcCommitScene(e->scene);
  return rtcGetDeviceError(e->device) == RTC_ERROR_NONE;
}

int64_t trace_embree_rows(const Surface& s, RTCScene scene, int y0, int y1) {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  int64_t rays = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double d[3];
      primary_ray(s, x, y, d);
      RTCRayHit rh{};
      rh.ray.org_x = float(s.eye[0]);
      rh.ray.org_y = float(s.eye[1]);
      rh.ray.org_z = float(s.eye[2]);
      rh.ray.dir_x = float(d[0]);
      rh.ray.dir_y = float(d[1]);
      rh.ray.dir_z = float(d[2]);
      rh.ray.tnear = 0;
      rh.ray.tfar = kEmbreeNoHit;
      rh.ray.mask = ~0u;
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(scene, &context, &rh);
      ++rays;
      if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
      RTCRay shadow{};
      shadow.org_x = float(s.eye[0] + rh.ray.tfar * d[0]);
      shadow.org_y = float(s.eye[1] + rh.ray.tfar * d[1]);
      shadow.org_z = float(s.eye[2] + rh.ray.tfar * d[2]);
      shadow.dir_x = float(s.sun[0]);
      shadow.dir_y = float(s.sun[1]);
      shadow.dir_z = float(s.sun[2]);
      shadow.tnear = float(kShadowStart);
      shadow.tfar = kEmbreeNoHit;
      shadow.mask = ~0u;
      rtcOccluded1(scene, &context, &shadow);
      ++rays;
    }
  return rays;
}

void BM_RayTraceVsEmbree(benchmark::State& state) {
  const int threads = state.range(0) == 1 ? 1 : usable_processors();
  const Surface& s = surface();
  double ray_build = 0, ray_trace = 0, nearest_trace = 0, embree_build = 0, embree_trace = 0;
  int64_t ray_rays = 0, nearest_rays = 0, embree_rays = 0;
  std::atomic<int64_t> ray_blocked{0}, nearest_blocked{0};
  for (auto _ : state) {
    // The grid is never freed (as in the renderer): a fresh one each iteration.
    RayScene r;
    auto start = std::chrono::steady_clock::now();
    build_ray(s, &r, threads);
    ray_build += seconds_since(start);
    start = std::chrono::steady_clock::now();
    ray_rays += run_rows(threads, [&](int y0, int y1) {
      return trace_ray_rows(s, r.root, false, y0, y1, &ray_blocked);
    });
    const double t = seconds_since(start);
    ray_trace += t;
    start = std::chrono::steady_clock::now();
    nearest_rays += run_rows(threads, [&](int y0, int y1) {
      return trace_ray_rows(s, r.root, true, y0, y1, &nearest_blocked);
    });
    nearest_trace += seconds_since(start);
    EmbreeScene e;
    start = std::chrono::steady_clock::now();
    if (!build_embree(s, &e, threads)) {
      state.SkipWithError("Embree could not build the scene");
      return;
    }
    embree_build += seconds_since(start);
    start = std::chrono::steady_clock::now();
    embree_rays += run_rows(threads, [&](int y0, int y1) { return trace_embree_rows(s, e.scene, y0, y1); });
    embree_trace += seconds_since(start);
    state.SetIterationTime(t);
  }
  const double n = double(state.iterations());
  state.counters["threads"] = threads;
  state.counters["triangles"] = double(s.triangles.size() / 3);
  state.counters["ray_build_s"] = ray_build / n;
  state.counters["ray_trace_s"] = ray_trace / n;
  state.counters["embree_build_s"] = embree_build / n;
  state.counters["embree_trace_s"] = embree_trace / n;
  state.counters["ray_Mrays_per_s"] = double(ray_rays) / ray_trace / 1e6;
  state.counters["embree_Mrays_per_s"] = double(embree_rays) / embree_trace / 1e6;
  // Above 1: ray casts more rays a second than Embree.
  state.counters["rays_per_s_ratio"] = (double(ray_rays) / ray_trace) / (double(embree_rays) / embree_trace);
  state.counters["ray_rays"] = double(ray_rays) / n;
  state.counters["embree_rays"] = double(embree_rays) / n;
  state.counters["ray_nearest_trace_s"] = nearest_trace / n;
  state.counters["nearest_rays_per_s_ratio"] =
      (double(nearest_rays) / nearest_trace) / (double(embree_rays) / embree_trace);
  // The shadow rays the sun finds blocked; the two ways of casting them agree on it.
  state.counters["ray_blocked"] = double(ray_blocked.load()) / n;
  state.counters["ray_nearest_blocked"] = double(nearest_blocked.load()) / n;
}

}  // namespace

BENCHMARK(BM_RayTraceVsEmbree)->ArgName("one_processor")->Arg(1)->Arg(0)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// The program's printer sink; weak, so that one the ray library defines wins.
__attribute__((weak)) int qz_printf_ui(int, const char*) { return 0; }

BENCHMARK_MAIN();
