// The viewer's OpenGL back end on Mesa's llvmpipe (headless, the window system's OpenGL)
// drawing the rolling surface's 200,000 triangles: each iteration times a frame of a
// zbtype 3 context from world-space strips through the processor's pipeline (clipping,
// lighting, subdivision) and the back end's immediate-mode calls to a finished frame,
// then the software context's frame of the same strips, then llvmpipe drawing the
// triangles our back end sent (taken once, untimed) from a vertex array in the same
// context. Before timing, the OpenGL frame squared back must agree with the software one
// (the same coverage except edge pixels, colours within 3, but for one pixel in 1,000).
// The counters give both ratios. The back end's own entry points are this
// program's, so it is apart from zb_bench, which supplies stand-ins for them.

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/peer_timing.h"
#include "bench/rolling_surface.h"
#include "platform/win/gdi.h"
#include "platform/win/window.h"
#include "qzprintf/qzprintf.h"
#include "scout/zb/zb_int.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

using namespace rolling;

constexpr int kGlTrimThreshold = 1 << 30;
constexpr const char* kGlBenchClass = "ZbGlBench";
// At most one covered pixel in this many may differ between the frames.
constexpr long kGlAgreementShare = 1000;

// The drawing layer's door for this program: one window of the view's size.
struct BenchWindow {
  HWND hwnd = nullptr;
  HDC dc = nullptr;
};
BenchWindow bench_window;

// The vertices the back end sends, while `capturing`.
bool capturing = false;
std::vector<float> captured_xyz, captured_rgba;

}  // namespace

int zb_display_region(int, int* width, int* height) {
  *width = kWidth;
  *height = kHeight;
  return 1;
}
void zb_display_set_colour(int, uint32_t) {}
void zb_display_line(int, int, int, int, int) {}
void zb_display_xor_line(int, int, int, int, int) {}
uint32_t zb_display_events() { return 0; }
int zb_display_row(int, int, int, int, uint8_t*) { return -1; }
void zb_display_put_block(int, int, int, int, int, const uint8_t*, const uint8_t*, const uint8_t*,
                          int) {}
uint32_t zb_display_nearest(int, int, int) { return 0; }
PlatDcTag* zb_display_dc(int) { return bench_window.dc; }

// Taken on their way to Mesa during the capture frame.
extern "C" void glColor4fv(const GLfloat* c) {
  static auto next = reinterpret_cast<void (*)(const GLfloat*)>(dlsym(RTLD_NEXT, "glColor4fv"));
  if (capturing) captured_rgba.insert(captured_rgba.end(), c, c + 4);
  next(c);
}
extern "C" void glVertex3fv(const GLfloat* v) {
  static auto next = reinterpret_cast<void (*)(const GLfloat*)>(dlsym(RTLD_NEXT, "glVertex3fv"));
  if (capturing) captured_xyz.insert(captured_xyz.end(), v, v + 3);
  next(v);
}

namespace {

bool open_window() {
  if (bench_window.dc) return true;
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = kGlBenchClass;
  RegisterClass(&wc);
  bench_window.hwnd = CreateWindowEx(0, kGlBenchClass, "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                     kHeight, nullptr, nullptr, nullptr, nullptr);
  if (bench_window.hwnd) bench_window.dc = GetDC(bench_window.hwnd);
  return bench_window.dc != nullptr;
}

// One frame of a context to the finished picture.
void frame(Ours* o) {
  draw(o);
  ZBfinish(o->zb);
  if (o->zb->zbtype == ZB_OPENGL) glFinish();
}

// The OpenGL frame squared back (it holds 255 x sqrt(v / 255)) agrees with the software
// frame: the same pixels covered and colours within 3, edge pixels aside; *differing
// counts the pixels that do not.
bool frames_agree(ZBcontext* gl_zb, const ZBcontext* sw, long* differing) {
  int w = 0, h = 0;
  uint8_t *r = nullptr, *g = nullptr, *b = nullptr, *block = nullptr;
  ZBgetimage(gl_zb, &w, &h, &r, &g, &b, &block);
  *differing = 0;
  if (!block || w != kWidth || h != kHeight) {
    free(block);
    return false;
  }
  auto covered_sw = [&](int x, int y) { return sw->zbuf[size_t(y) * kWidth + size_t(x)] > 0.0f; };
  long covered = 0;
  for (int y = 1; y + 1 < kHeight; ++y)
    for (int x = 1; x + 1 < kWidth; ++x) {
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = covered_sw(x + dx, y + dy) != covered_sw(x, y);
      if (edge) continue;
      const size_t at = size_t(y) * kWidth + size_t(x);
      const bool a = covered_sw(x, y), o = r[at] || g[at] || b[at];
      covered += a;
      if (a != o) {
        ++*differing;
        continue;
      }
      if (!a) continue;
      const uint8_t mine[3] = {r[at], g[at], b[at]};
      const uint8_t theirs[3] = {sw->red[at], sw->green[at], sw->blue[at]};
      for (int i = 0; i < 3; ++i) {
        const double linear = 255.0 * (mine[i] / 255.0) * (mine[i] / 255.0);
        if (std::fabs(linear - theirs[i]) > 3.0) {
          ++*differing;
          break;
        }
      }
    }
  free(block);
  // OpenGL interpolates the square roots across a triangle, the software the linear
  // values: where a colour changes fast the two part by more than the tolerance.
  return covered > 0 && *differing * kGlAgreementShare <= covered;
}

void BM_ZbOpenGL(benchmark::State& state) {
  mallopt(M_TRIM_THRESHOLD, kGlTrimThreshold);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  if (!open_window() || zb_gl_probe() == 0) {
    state.SkipWithError("no OpenGL on the window system (EGL surfaceless platform)");
    return;
  }
  const Scene scene = make_scene();
  Ours gl, software;
  prepare(&gl, scene, ZB_OPENGL, 1);
  prepare(&software, scene, ZB_SOFTWARE);
  if (!gl.zb || !gl.zb->gl) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  capturing = true;
  frame(&gl);
  capturing = false;
  frame(&software);
  long differing = 0;
  if (!frames_agree(gl.zb, software.zb, &differing)) {
    std::fprintf(stderr, "frames differ at %ld pixels off the edges\n", differing);
    state.SkipWithError("the OpenGL frame and the software frame differ");
    return;
  }
  const GLsizei vertices = GLsizei(captured_xyz.size() / 3);
  if (vertices == 0 || captured_rgba.size() != size_t(vertices) * 4) {
    state.SkipWithError("the back end sent no triangles");
    return;
  }
  // The vertex-array peer in the same context and state the frame left.
  auto vertex_array = [&] {
    // The back end ends primitives it may not have begun: its errors are not this draw's.
    while (glGetError() != GL_NO_ERROR) {
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, captured_xyz.data());
    glColorPointer(4, GL_FLOAT, 0, captured_rgba.data());
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glFinish();
    return glGetError() == GL_NO_ERROR;
  };
  peer_timing::Totals vs_software, vs_array;
  bool ok = true;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    frame(&gl);
    const double t = peer_timing::seconds_since(start);
    start = std::chrono::steady_clock::now();
    frame(&software);
    const double u = peer_timing::seconds_since(start);
    start = std::chrono::steady_clock::now();
    ok = vertex_array() && ok;
    const double v = peer_timing::seconds_since(start);
    vs_software.ours += t;
    vs_software.theirs += u;
    vs_array.ours += t;
    vs_array.theirs += v;
    state.SetIterationTime(t);
  }
  if (!ok) {
    state.SkipWithError("llvmpipe's vertex-array draw failed");
    return;
  }
  const double triangles = double(state.iterations()) * kTriangles;
  state.counters["triangles_per_s"] = benchmark::Counter(triangles / vs_software.ours);
  state.counters["ratio_vs_software"] = benchmark::Counter(vs_software.ours / vs_software.theirs);
  state.counters["ratio_vs_vertex_array"] = benchmark::Counter(vs_array.ours / vs_array.theirs);
  state.counters["sent_triangles"] = benchmark::Counter(double(vertices / 3));
  state.counters["differing_pixels"] = benchmark::Counter(double(differing));
  ZBdelete(gl.zb);
  ZBdelete(software.zb);
}
BENCHMARK(BM_ZbOpenGL)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
