// The B-spline surface evaluator on a bicubic surface of 12 x 10 poles, plain and
// rational: surface points and points with unit tangents on a 100 x 100 parameter grid
// walked row by row (the cached basis of the row's v is reused), and adaptive stroking
// of iso-parameter rows. Reports evaluations/s and points/s. Also the whole surface drawn
// as triangle strips at two view scales (two tolerances), in triangles/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "view/bsurf.h"

namespace {

struct Surface {
  std::vector<VECTOR> poles;
  std::vector<double> weights, knotsU, knotsV;
  tagGBspSurface record{};
};

std::vector<double> Clamped(int order, int numPoles) {
  std::vector<double> k;
  for (int i = 0; i < order + numPoles; ++i)
    k.push_back(i < order       ? 0.0
                : i >= numPoles ? 1.0
                                : double(i - order + 1) / (numPoles - order + 1));
  return k;
}

Surface Wavy(bool rational) {
  const int nU = 12, nV = 10;
  Surface s;
  for (int r = 0; r < nV; ++r)
    for (int c = 0; c < nU; ++c) {
      s.poles.push_back({c * 10.0, r * 10.0, 8 * std::sin(c * 0.9) * std::cos(r * 0.7)});
      s.weights.push_back(1 + 0.5 * ((r + c) % 3));
    }
  s.knotsU = Clamped(4, nU);
  s.knotsV = Clamped(4, nV);
  s.record.m_poles = s.poles.data();
  s.record.m_weights = rational ? s.weights.data() : nullptr;
  s.record.m_knotsU = s.knotsU.data();
  s.record.m_knotsV = s.knotsV.data();
  s.record.m_numPolesU = nU;
  s.record.m_numPolesV = nV;
  s.record.m_numKnotsU = static_cast<int>(s.knotsU.size());
  s.record.m_numKnotsV = static_cast<int>(s.knotsV.size());
  s.record.m_orderU = 4;
  s.record.m_orderV = 4;
  return s;
}

// A context looking down on the surface at 4 pixels per unit.
struct View {
  sVIEWCONTEXT* ctx = ViewAllocateContext(2);
  View() {
    VECTOR eye{60, 45, 100}, dir{0, 0, -1}, up{0, 1, 0}, pix{320, 240, -500};
    ViewSetOrthographic(ctx, &eye, &dir, &up, 0, 0, &pix, 640, 480, 4.0, 1.0);
  }
  ~View() { ViewFreeContext(ctx); }
};

constexpr int kGrid = 100;

// Arguments: rational (0 or 1), tangents (0: points only, 1: with unit tangents).
void BM_SurfaceEvaluations(benchmark::State& state) {
  Surface s = Wavy(state.range(0));
  const bool tangents = state.range(1);
  View view;
  VBSURF e;
  e.Setup(view.ctx, &s.record);
  long evaluations = 0;
  VECTOR p, tu, tv;
  for (auto _ : state) {
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j) {
        e.UVToPointTan(j / (kGrid - 1.0), i / (kGrid - 1.0), &p, tangents ? &tu : nullptr,
                       tangents ? &tv : nullptr);
        benchmark::DoNotOptimize(p);
      }
    evaluations += kGrid * kGrid;
  }
  state.counters["evaluations/s"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}

void BM_AdaptiveRows(benchmark::State& state) {
  Surface s = Wavy(state.range(0));
  View view;
  VBSURF e;
  e.Setup(view.ctx, &s.record);
  VECTOR points[VIEW_MAX_ROW_POINTS];
  long total = 0;
  for (auto _ : state)
    for (int i = 0; i < kGrid; ++i) total += e.TolStrokeRow(i / (kGrid - 1.0), points);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

// Counts the triangles of every strip handed out.
void CountTriangles(sVIEWCONTEXT*, int, int nVerts, int, void* user) {
  if (nVerts > 2) *static_cast<long*>(user) += nVerts - 2;
}

// Arguments: rational (0 or 1), view scale in pixels per unit (4 or 40).
void BM_Tessellation(benchmark::State& state) {
  Surface s = Wavy(state.range(0));
  sVIEWCONTEXT* ctx = ViewAllocateContext(3);
  VECTOR eye{60, 45, 100}, dir{0, 0, -1}, up{0, 1, 0}, pix{320, 240, -500};
  ViewSetOrthographic(ctx, &eye, &dir, &up, 0, 0, &pix, 640, 480,
                      static_cast<double>(state.range(1)), 1.0);
  std::vector<float> buffer(1 << 16);
  long triangles = 0;
  ViewSetOutputBuffer(ctx, buffer.data(), static_cast<int>(buffer.size()));
  ViewSetEOSFunction(ctx, CountTriangles, &triangles);
  for (auto _ : state) ViewGBspSurface(ctx, &s.record);
  ViewFreeContext(ctx);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
  state.counters["triangles"] =
      static_cast<double>(triangles) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SurfaceEvaluations)->ArgNames({"rational", "tangents"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_AdaptiveRows)->ArgName("rational")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tessellation)
    ->ArgNames({"rational", "scale"})
    ->ArgsProduct({{0, 1}, {4, 40}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The library's warnings, should any come, go to standard error.
int qz_printf_ui(int, const char* text) {
  fputs(text, stderr);
  return 0;
}

BENCHMARK_MAIN();
