// The viewer's software z-buffer against Mesa's llvmpipe on the rolling surface of
// rolling_surface.py (the same formula, 200,000 triangles, 1024 x 768, one point light at
// the eye). Each iteration times our context from world-space strips through the whole
// pipeline (clipping, lighting, subdivision, scan conversion) to finished planes, then
// llvmpipe drawing the triangles exactly as our pipeline hands them to its scan
// converters (screen positions, depths and lit colours, taken once and untimed) from a
// vertex array with the depth test, through glFinish and glReadPixels. Before timing, the
// two frames must agree: the same coverage except edge pixels, colours within 2.
// llvmpipe runs off-screen on EGL's surfaceless platform; LP_NUM_THREADS chooses its
// threads (zb_vs_llvmpipe.sh runs both ways).
//
// BM_ScoutUpdate files the same 200,000 triangles as facets in the viewer's display tree
// and redraws the view shaded with update_view (the front-to-back walk with culling and an
// abort check after every object); its peer is the bare software frame: the same set-up,
// the same facets drawn by the same draw method from a plain list, the same finish. The
// ratio is the cost of the tree walk and its checks.

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/peer_timing.h"
#include "bench/rolling_surface.h"
#include "forms/layer.h"
#include "scout/classes.h"
#include "scout/display_tree.h"
#include "scout/material.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb_int.h"

int qz_printf_ui(int, const char*) { return 0; }
int app_main(int, char**, char**) { return 0; }
LRESULT app_window_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }
struct PWRF_FILE;
void tag_init(const char*, PWRF_FILE*, const uint16_t*) {}
void tag_clear() {}
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace {

using namespace rolling;

// llvmpipe frees and takes back its bin memory every frame; glibc's heap trimming would
// make each frame pay for the pages again.
constexpr int kTrimThreshold = 1 << 30;

}  // namespace

// ---- The triangles our pipeline hands over (the OpenGL back end's entry points) ----

namespace {
struct Handed {
  std::vector<float> xyz;      // device coordinates
  std::vector<uint8_t> rgb;
  float z_scale = 1, z_offset = 0;
};
Handed handed;

void hand(const zb_vertex* v) {
  float c[3];
  for (int i = 0; i < 3; ++i) c[i] = v->diffuse[i] + v->specular[i];
  const float m = std::max(c[0], std::max(c[1], c[2]));
  if (m > 255.0f)
    for (float& x : c) x *= 255.0f / m;
  // Screen positions plus 0.5: OpenGL samples pixel centres.
  handed.xyz.push_back((v->sx + 0.5f) * 2.0f / kWidth - 1.0f);
  handed.xyz.push_back(1.0f - (v->sy + 0.5f) * 2.0f / kHeight);
  handed.xyz.push_back(v->sz * handed.z_scale + handed.z_offset);
  for (float x : c) handed.rgb.push_back(uint8_t(x));
}
}  // namespace

int zb_gl_probe() { return 0; }
int zb_gl_init(int, void** state) {
  *state = nullptr;
  return 0;
}
// Depth 1/d to 0 at the hither distance and 1 at the far distance.
int zb_gl_view(ZBcontext* ctx, float) {
  const float n = ctx->hither, f = ctx->par_far;
  const float x = 1.0f / (1.0f / f - 1.0f / n);
  handed.z_scale = x;
  handed.z_offset = -(1.0f / n) * x;
  return 0;
}
int zb_gl_largest_texture() { return 0; }
int zb_gl_double_buffered() { return 0; }
int zb_gl_back_buffer() { return 0; }
void zb_gl_draw_buffer(int) {}
void zb_gl_enable(ZBcontext*) {}
void zb_gl_disable(ZBcontext*) {}
void zb_gl_begin(ZBcontext*) {}
void zb_gl_reset(ZBcontext*) {}
void zb_gl_flush(ZBcontext*) {}
void zb_gl_finish(ZBcontext*) {}
void zb_gl_background(ZBcontext*, const uint8_t*, uint32_t) {}
void zb_gl_properties(ZBcontext*) {}
void zb_gl_fog(ZBcontext*, int, float, int, int, int) {}
int zb_gl_pattern(ZBcontext*) { return -1; }
int zb_gl_getrow(ZBcontext*, int, int, int, uint8_t*, uint8_t*, uint8_t*) { return -1; }
int zb_gl_getimage(ZBcontext*, uint8_t** block) {
  *block = nullptr;
  return -1;
}
void zb_gl_delete(ZBcontext*) {}
void zb_gl_lines_begin(ZBcontext*) {}
void zb_gl_line(ZBcontext*, const float*, const float*) {}
void zb_gl_lines_end(ZBcontext*) {}
void zb_gl_triangle(ZBcontext*, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c) {
  hand(a);
  hand(b);
  hand(c);
}
void zb_gl_triangle_uv(ZBcontext* ctx, const zb_vertex* a, const zb_vertex* b, const zb_vertex* c) {
  zb_gl_triangle(ctx, a, b, c);
}

namespace {

// ---- llvmpipe ----

struct Peer {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint fbo = 0, colour = 0, depth = 0;
  std::vector<uint8_t> pixels;
  bool ok = false;

  bool open() {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return false;
    display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                            EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, attrs, &config, 1, &count) || count < 1) return false;
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    pixels.resize(size_t(kWidth) * kHeight * 3);
    ok = true;
    return true;
  }

  ~Peer() {
    if (context != EGL_NO_CONTEXT) {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    if (display != EGL_NO_DISPLAY) eglTerminate(display);
  }

  bool draw() {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glVertexPointer(3, GL_FLOAT, 0, handed.xyz.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, handed.rgb.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(handed.xyz.size() / 3));
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return glGetError() == GL_NO_ERROR;
  }
};

// The frames agree: the same pixels covered except those next to a change of coverage,
// and colours within 2 where both cover.
bool frames_agree(const ZBcontext* zb, const Peer& peer, long* differing) {
  auto ours = [&](int x, int y) {
    const size_t at = size_t(y) * kWidth + size_t(x);
    return zb->zbuf[at] > 0.0f;
  };
  auto theirs_at = [&](int x, int y) { return &peer.pixels[3 * (size_t(kHeight - 1 - y) * kWidth + size_t(x))]; };
  auto theirs = [&](int x, int y) {
    const uint8_t* p = theirs_at(x, y);
    return p[0] || p[1] || p[2];
  };
  *differing = 0;
  long covered = 0;
  for (int y = 1; y + 1 < kHeight; ++y)
    for (int x = 1; x + 1 < kWidth; ++x) {
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = theirs(x + dx, y + dy) != theirs(x, y);
      if (edge) continue;
      const bool a = ours(x, y), b = theirs(x, y);
      covered += b;
      if (a != b) {
        ++*differing;
        continue;
      }
      if (!a) continue;
      const size_t at = size_t(y) * kWidth + size_t(x);
      const uint8_t mine[3] = {zb->red[at], zb->green[at], zb->blue[at]};
      const uint8_t* p = theirs_at(x, y);
      for (int i = 0; i < 3; ++i)
        if (std::abs(int(mine[i]) - int(p[i])) > 2) {
          ++*differing;
          break;
        }
    }
  return covered > 0 && *differing == 0;
}

void BM_ZbVsLlvmpipe(benchmark::State& state) {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  const Scene scene = make_scene();
  Ours ours;
  prepare(&ours, scene, ZB_SOFTWARE);
  // The triangles as the pipeline hands them over, once.
  Ours handing;
  handed.xyz.clear();
  handed.rgb.clear();
  prepare(&handing, scene, ZB_OPENGL);
  draw(&handing);
  Peer peer;
  if (!peer.open()) {
    state.SkipWithError("no llvmpipe context (EGL surfaceless platform)");
    return;
  }
  draw(&ours);
  peer.draw();
  long differing = 0;
  if (!frames_agree(ours.zb, peer, &differing)) {
    std::fprintf(stderr, "frames differ at %ld pixels off the edges\n", differing);
    state.SkipWithError("our frame and llvmpipe's differ");
    return;
  }
  peer_timing::Totals totals;
  if (!peer_timing::time_both(
          state, [&] { draw(&ours); return true; }, [&] { return peer.draw(); },
          "llvmpipe failed to draw", &totals))
    return;
  const double triangles = double(state.iterations()) * kTriangles;
  state.counters["triangles_per_s"] = benchmark::Counter(triangles / totals.ours);
  state.counters["llvmpipe_triangles_per_s"] = benchmark::Counter(triangles / totals.theirs);
  state.counters["ratio_vs_llvmpipe"] = benchmark::Counter(totals.ours / totals.theirs);
  state.counters["best_ratio"] = benchmark::Counter(totals.best_ratio);
  state.counters["handed_triangles"] = benchmark::Counter(double(handed.xyz.size() / 9));
  ZBdelete(ours.zb);
  ZBdelete(handing.zb);
}
BENCHMARK(BM_ZbVsLlvmpipe)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- The viewer's update of the same triangles from its display tree ----

int collect_object(display_object* o, void* list) {
  static_cast<std::vector<display_object*>*>(list)->push_back(o);
  return 0;
}

void BM_ScoutUpdate(benchmark::State& state) {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  const Scene scene = make_scene();
  // The design range the view's depth range comes from.
  PWRF_FILE* design = static_cast<PWRF_FILE*>(calloc(1, sizeof(PWRF_FILE)));
  design->range_flags = PWRF_RANGE_CURRENT;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < scene.points.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], scene.points[i]);
    hi[i % 3] = std::max(hi[i % 3], scene.points[i]);
  }
  for (int k = 0; k < 3; ++k) design->cur_min[k] = lo[k], design->cur_max[k] = hi[k];
  viewer_state& s = viewer();
  s.design = design;
  init_display_classes();
  rtree_new_node(&display_tree().display_root, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  // Each triangle a facet, filed without drawing.
  s.view_count = 0;
  const int stride = scene.columns + 1;
  for (int j = 0; j < scene.rows; ++j)
    for (int i = 0; i < scene.columns; ++i) {
      const int corner[2][3] = {{j * stride + i, j * stride + i + 1, (j + 1) * stride + i + 1},
                                {j * stride + i, (j + 1) * stride + i + 1, (j + 1) * stride + i}};
      for (const auto& tri : corner) {
        pwrf_point p[3], n[3];
        for (int c = 0; c < 3; ++c)
          for (int k = 0; k < 3; ++k) {
            p[c][k] = scene.points[3 * size_t(tri[c]) + k];
            n[c][k] = scene.normals[3 * size_t(tri[c]) + k];
          }
        facet_placement(1, 1, 0x00FF00, 0x0066E5, 3, p, n, nullptr, nullptr, 0, 0);
      }
    }
  std::vector<display_object*> plain;
  rtree_walk(display_tree().display_root, collect_object, &plain);

  viewer_view v{};
  v.view_number = 0;
  v.width = kWidth;
  v.height = kHeight;
  v.focal = float(scene.focal);
  for (int k = 0; k < 3; ++k) {
    v.eye[k] = float(scene.eye[k]);
    v.target[k] = float(scene.target[k]);
    v.up[k] = float(scene.up[k]);
  }
  v.flags = VIEW_PERSPECTIVE | VIEW_SHADED;
  v.bright = 1.0f;
  v.colours = 1 << 24;
  ZBcreate(0, ZB_SOFTWARE, 24, &v.zb);
  ZBoffscreen(v.zb, 1);
  s.views[0] = s.primary_view = &v;
  s.primary = &v;
  s.view_count = 1;
  view_update().offscreen_render = 1;
  load_render_params(0);
  // The first update marks every object; the timed ones cull with the marks.
  update_view(&v);
  auto bare = [&] {
    render_view(&v);
    for (display_object* o : plain) display_methods().draw_shaded[FACET](o, &v);
    finish_render(&v);
    return true;
  };
  peer_timing::Totals totals;
  if (peer_timing::time_both(
          state, [&] { update_view(&v); return true; }, bare, "the bare frame failed", &totals)) {
    const double triangles = double(state.iterations()) * double(plain.size());
    state.counters["triangles_per_s"] = benchmark::Counter(triangles / totals.ours);
    state.counters["bare_triangles_per_s"] = benchmark::Counter(triangles / totals.theirs);
    state.counters["ratio_vs_bare_frame"] = benchmark::Counter(totals.ours / totals.theirs);
    state.counters["best_ratio"] = benchmark::Counter(totals.best_ratio);
    state.counters["objects"] = benchmark::Counter(double(plain.size()));
  }
  free_view_lights();
  rtree_free(display_tree().display_root);
  display_tree() = display_tree_state{};
  ZBdelete(v.zb);
  viewer() = viewer_state{};
  free(design);
}
BENCHMARK(BM_ScoutUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
