// Tessellated strips turned into tiles: the strip layouts of the tessellation library,
// rotating vertex records, truncated strips, and the per-thread context set up from the
// view values.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "tiler/tests/tiler_test_support.h"
#include "util/qzvals.h"
#include "view/view.h"

using namespace tilertest;

namespace {

// Feeds hand-built float strips to the strip adapter and checks the tiles it emits, then lets the
// tessellation library produce strips through a real context. The strips travel through the output
// buffer of the calling thread's TILE_THREAD, and tiles end in the captured table or in a sink set
// by the program. Tests that need a context set the view first, because tile_thread_init builds
// the context from the view values, and afterwards shut the thread down and reset those values.
constexpr real kStripTol = real(1e-5);


// Copies a strip into the calling thread's output buffer and hands it to the adapter.
void run_strip(const std::vector<float>& strip, int verts, int flags, PEN_ATOM* atom) {
  // The copy is not bounded here, so a strip must fit the thread's output buffer. The float count
  // passed on is the strip's real size, while verts is whatever the test announces, which lets the
  // two disagree.
  float* out = tile_thread()->output;
  for (size_t i = 0; i < strip.size(); ++i) out[i] = strip[i];
  tile_strip_out(nullptr, (int)strip.size(), verts, flags, atom);
}

// The sink is a plain function without a user pointer, so it collects into this global, which a
// test must clear first. It copies the vertices because the adapter reuses its records.
std::vector<TILE_VERTEX> sunk;
void sink(PEN_ATOM*, TILE_VERTEX* a, TILE_VERTEX* b, TILE_VERTEX* c) {
  sunk.push_back(*a);
  sunk.push_back(*b);
  sunk.push_back(*c);
}


}  // namespace

TEST(StripAdapter, FiveVerticesRotateThroughThreeRecords) {
  CaptureScope scope;
  // Texture and per-vertex tangents: s t, tu (3), tv (3), position (3).
  std::vector<float> strip;
  for (int k = 0; k < 5; ++k) {
    // Eleven floats per vertex. The tangents have lengths 2 and 3 to show that they are
    // normalised, and all positions lie on the x axis, so the normal can only come from the
    // tangents: (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
    const float add[] = {float(k), float(10 + k), 2, 0, 0, 0, 0, 3, float(k), 0, 0};
    strip.insert(strip.end(), add, add + 11);
  }
  PEN_ATOM atom{};
  run_strip(strip, 5, VIEW_STRIP_TEXTURE | VIEW_STRIP_TANGENTS, &atom);
  ASSERT_EQ(scope.out().tiles.size(), 3u);
  // Vertex k overwrites record k mod 3: vertex 3 replaces slot 0 and vertex 4 replaces slot 1,
  // while the other slots keep their vertices.
  const int order[3][3] = {{0, 1, 2}, {3, 1, 2}, {3, 4, 2}};
  for (int t = 0; t < 3; ++t) {
    const Tile& tile = scope.out().tiles[t];
    EXPECT_EQ(tile.atom, &atom);
    for (int s = 0; s < 3; ++s) {
      const int k = order[t][s];
      EXPECT_EQ(tile.v[s].pos[0], real(k)) << t << " " << s;
      EXPECT_EQ(tile.v[s].u, real(k));
      EXPECT_EQ(tile.v[s].v, real(10 + k));
      expect_vec(tile.v[s].udir, 1, 0, 0, "u direction normalised");
      expect_vec(tile.v[s].vdir, 0, 0, 1, "v direction normalised");
      expect_vec(tile.v[s].normal, 0, -1, 0, "normal U x V");
    }
  }
}

// The flags decide both the header and the floats per vertex: a normal of 3 then 3 each (12 in
// all), two tangents of 6 then 5 each (21), or no header and 6 each (18). Directions the strip
// does not carry are expected to be zero.
TEST(StripAdapter, HeaderLayouts) {
  struct Case {
    const char* name;
    int flags;
    std::vector<float> strip;
    std::array<real, 3> normal, udir, vdir;
    real u;
  } cases[] = {
      {"strip normal", VIEW_STRIP_NORMAL,
       {0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0},
       {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, 0},
      {"plane tangents", VIEW_STRIP_PLANE_TANGENT | VIEW_STRIP_TEXTURE,
       {2, 0, 0, 0, 4, 0, 0.5f, 0.25f, 0, 0, 0, 0.5f, 0.25f, 1, 0, 0, 0.5f, 0.25f, 0, 1, 0},
       {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0.5f},
      {"vertex normals", VIEW_STRIP_VERTEX_NORMAL,
       {0, 3, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 3, 0, 0, 1, 0},
       {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0},
  };
  for (const Case& k : cases) {
    CaptureScope scope;
    run_strip(k.strip, 3, k.flags, nullptr);
    ASSERT_EQ(scope.out().tiles.size(), 1u) << k.name;
    const Tile& t = scope.out().tiles[0];
    for (int s = 0; s < 3; ++s) {
      expect_vec(t.v[s].normal, k.normal[0], k.normal[1], k.normal[2], k.name);
      expect_vec(t.v[s].udir, k.udir[0], k.udir[1], k.udir[2], k.name);
      expect_vec(t.v[s].vdir, k.vdir[0], k.vdir[1], k.vdir[2], k.name);
      EXPECT_NEAR(t.v[s].u, k.u, kStripTol) << k.name;
    }
    // A header or vertex size read wrongly would shift this position.
    expect_vec(t.v[1].pos, 1, 0, 0, k.name);
  }
}

TEST(StripAdapter, ShortOrOddStripsAreNotOverread) {
  CaptureScope scope;
  // Five vertices announced, floats for four: the fourth completes the second tile.
  std::vector<float> strip;
  for (int k = 0; k < 4; ++k) strip.insert(strip.end(), {float(k), 0, 0});
  run_strip(strip, 5, 0, nullptr);
  EXPECT_EQ(scope.out().tiles.size(), 2u);
  // A polyline has no area; counts that make no sense draw nothing.
  run_strip(strip, 4, VIEW_STRIP_POLYLINE, nullptr);
  // These calls bypass run_strip, so the adapter sees whatever the buffer still holds from earlier
  // strips. That is why the last check is only an upper bound: at three floats a vertex, the
  // buffer cannot yield more than TILE_OUTPUT_FLOATS / 3 further tiles.
  tile_strip_out(nullptr, -1, 3, 0, nullptr);
  tile_strip_out(nullptr, 1 << 30, 1 << 30, 0, nullptr);  // bounded by the buffer
  tile_strip_out(nullptr, 9, -3, 0, nullptr);
  run_strip({1, 2}, 3, VIEW_STRIP_PLANE_TANGENT, nullptr);  // header cut short
  EXPECT_LE(scope.out().tiles.size(), 2u + TILE_OUTPUT_FLOATS / 3);
}

TEST(StripAdapter, ProgramSinkTakesStripTiles) {
  CaptureScope scope;
  sunk.clear();
  tiler_set_view_services(nullptr, nullptr, sink);
  run_strip({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, 0, nullptr);
  EXPECT_EQ(sunk.size(), 3u);
  EXPECT_TRUE(scope.out().tiles.empty());  // not through the output table
}

TEST(ThreadContext, TessellatedFillBecomesTiles) {
  for (int perspective : {0, 1}) {
    set_view(perspective, 200);
    CaptureScope scope;
    tile_thread_init();
    TILE_THREAD* t = tile_thread();
    ASSERT_NE(t->context, nullptr);
    PEN_ATOM atom{};
    // The atom is the callback's user pointer and comes back with every tile, so it must outlive
    // the tessellation.
    ViewSetEOSFunction(t->context, tile_strip_out, &atom);
    VECTOR square[5] = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}, {-10, -10, 0}};
    tagGLineString fill{square, 5, 2};
    ViewGLineString(t->context, &fill);
    ASSERT_FALSE(scope.out().tiles.empty()) << perspective;
    // The square measures 20 x 20. How the library splits it is left open, but a gap would lower
    // the sum of triangle areas and an overlap would raise it.
    double area = 0;
    for (const Tile& tile : scope.out().tiles) {
      EXPECT_EQ(tile.atom, &atom);
      for (const TILE_VERTEX& v : tile.v) {
        EXPECT_NEAR(v.pos[2], 0, kStripTol);
        EXPECT_LE(std::fabs(v.pos[0]), 10 + kStripTol);
        EXPECT_NEAR(std::fabs(v.normal[2]), 1, kStripTol);
      }
      const real ax = tile.v[1].pos[0] - tile.v[0].pos[0], ay = tile.v[1].pos[1] - tile.v[0].pos[1];
      const real bx = tile.v[2].pos[0] - tile.v[0].pos[0], by = tile.v[2].pos[1] - tile.v[0].pos[1];
      area += std::fabs(ax * by - ay * bx) / 2;
    }
    EXPECT_NEAR(area, 400, 1e-2) << perspective;
    // Shut down inside the loop so that the next pass builds its context from the other
    // projection.
    tile_thread_shutdown();
    EXPECT_EQ(tile_thread()->context, nullptr);
  }
  qz_values_reset();
}

TEST(ThreadContext, ArraysPerThreadGrowAndFree) {
  set_view(0, 200);
  std::thread worker([] {
    tile_thread_init();
    TILE_THREAD* t = tile_thread();
    EXPECT_NE(t->context, nullptr);
    // A failed ASSERT returns from the lambda only, so the rest of the worker, including its
    // shutdown, would be skipped while the test goes on to the join.
    ASSERT_EQ(tile_array_reserve(&t->poles, 12), 1);
    double* first = t->poles.data;
    ASSERT_EQ(tile_array_reserve(&t->poles, 6), 1);  // never shrinks
    EXPECT_EQ(t->poles.data, first);
    // This many doubles cannot be expressed as a byte size, so the call must fail and leave the
    // array empty.
    EXPECT_EQ(tile_array_reserve(&t->profile, SIZE_MAX), 0);
    EXPECT_EQ(t->profile.capacity, 0u);
    tile_thread_shutdown();
    EXPECT_EQ(t->poles.data, nullptr);
    EXPECT_EQ(t->poles.capacity, 0u);
  });
  // The join must come before the reset, since the worker reads the view values while it sets up
  // its context.
  worker.join();
  EXPECT_EQ(tile_thread()->context, nullptr);  // this thread's state is its own
  qz_values_reset();
}
