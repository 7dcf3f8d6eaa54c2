// The tile class: the flat intersection with its weights, the interpolated normals and
// texture values, shared vertices, dropped degenerate triangles, the strips of the
// tessellation library becoming tiles, and the cell test and binning into the grid.
#include "ray/tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ray/grid.h"
#include "ray/overlap.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/tests/mos_support.h"
#include "ray/vectors.h"
#include "util/vec3.h"
#include "view/view.h"

namespace {

struct Corner {
  double pos[3];
  double u, v;
  double A[3], B[3];
};

TILE_VERTEX construction(const Corner& c) {
  TILE_VERTEX t{};
  t.u = c.u;
  t.v = c.v;
  vec3::copy(t.pos, c.pos);
  vec3::copy(t.udir, c.A);
  vec3::copy(t.vdir, c.B);
  return t;
}

class TileTest : public testing::Test {
 protected:
  void SetUp() override {
    register_object_classes();
    ray_opt = RayOptions();
    tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
    const double lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
  }
  s_grid* root() { return static_cast<s_grid*>(scene_root); }

  // make_tile of three corners; the new tile, or null when none was linked.
  tile* make(const Corner& a, const Corner& b, const Corner& c) {
    const int64_t before = root()->object_count;
    TILE_VERTEX v[3] = {construction(a), construction(b), construction(c)};
    make_tile(nullptr, nullptr, &v[0], &v[1], &v[2]);
    if (root()->object_count == before) return nullptr;
    return static_cast<tile*>(root()->objects->data);
  }
};

// The tile of every test: P0 at the origin, P1 on x, P2 on y, in the plane z = 0; u runs
// along x and v along y. Corner 0's tangents give the normal +z, corners 1 and 2 lean it
// toward +x and +y.
const Corner kP0 = {{0, 0, 0}, 0, 0, {0, 1, 0}, {1, 0, 0}};
const Corner kP1 = {{4, 0, 0}, 1, 0, {0, 1, 0}, {1, 0, -1}};
const Corner kP2 = {{0, 4, 0}, 0, 1, {0, 1, -1}, {1, 0, 0}};

TEST_F(TileTest, RaysHitTheFlatTriangleWithItsWeights) {
  tile* t = make(kP0, kP1, kP2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->class_id, MOS_CLASS_TILE);
  EXPECT_EQ(t->normal[0], 0.0);
  EXPECT_EQ(t->normal[1], 0.0);
  EXPECT_EQ(t->normal[2], 1.0);
  struct Case {
    const char* what;
    double origin[3], direction[3];
    double t_min, t_best;
    bool hit;
    double t, c, w;
  };
  const Case cases[] = {
      {"inside", {1, 1, 5}, {0, 0, -1}, 0, 100, true, 5, 0.5, 0.5},
      {"from behind", {1, 1, -5}, {0, 0, 1}, 0, 100, true, 5, 0.5, 0.5},
      {"at P0", {0, 0, 5}, {0, 0, -1}, 0, 100, true, 5, 0, 0},
      {"at P1", {4, 0, 5}, {0, 0, -1}, 0, 100, true, 5, 1, 0},
      {"on the edge P1-P2", {2, 2, 5}, {0, 0, -1}, 0, 100, true, 5, 1, 0.5},
      {"on the edge P0-P1", {2, 0, 5}, {0, 0, -1}, 0, 100, true, 5, 0.5, 0},
      {"on the edge P0-P2", {0, 2, 5}, {0, 0, -1}, 0, 100, true, 5, 0.5, 1},
      {"slanted", {-0.5, 1, 2}, {0.6, 0, -0.8}, 0, 100, true, 2.5, 0.5, 0.5},
      {"ends of the window count", {1, 1, 5}, {0, 0, -1}, 5, 5, true, 5, 0.5, 0.5},
      {"beyond the edge P1-P2", {3, 3, 5}, {0, 0, -1}, 0, 100, false, 0, 0, 0},
      {"beside P0", {-1, 1, 5}, {0, 0, -1}, 0, 100, false, 0, 0, 0},
      {"beyond P1", {5, 0, 5}, {0, 0, -1}, 0, 100, false, 0, 0, 0},
      {"nearer than t_min", {1, 1, 5}, {0, 0, -1}, 5.5, 100, false, 0, 0, 0},
      {"farther than t_best", {1, 1, 5}, {0, 0, -1}, 0, 4.5, false, 0, 0, 0},
      {"along the plane", {-1, 1, 1}, {1, 0, 0}, -100, 100, false, 0, 0, 0},
      {"starting in the plane", {1, 1, 0}, {0, 0, 1}, -100, 100, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double t_min = c.t_min, t_best = c.t_best;
    mos_object* hit_object = nullptr;
    mos_hit hit{-1, {-1, -1}};
    mos_intersect(t, &t_min, &t_best, c.origin, c.direction, &hit_object, &hit);
    EXPECT_EQ(t_min, c.t_min);
    if (!c.hit) {
      EXPECT_EQ(hit_object, nullptr);
      EXPECT_EQ(t_best, c.t_best);
      EXPECT_EQ(hit.t, -1);
      continue;
    }
    EXPECT_EQ(hit_object, t);
    EXPECT_NEAR(t_best, c.t, 1e-12);
    EXPECT_EQ(hit.t, t_best);
    EXPECT_NEAR(hit.extra[0], c.c, 1e-12);
    EXPECT_NEAR(hit.extra[1], c.w, 1e-12);
  }
}

// The shading normal is B x A of the tangents interpolated with the hit's weights, the
// second normal the flat one; u, v are interpolated likewise and texture_map gives the
// interpolated tangents.
TEST_F(TileTest, NormalsAndTextureValuesFollowTheWeights) {
  // Wound the other way round, the flat normal points down while the corners' shading
  // normals stay as given.
  tile* t = make(kP0, kP2, kP1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->normal[2], -1.0);
  struct Case {
    double x, y;        // the hit point in the plane z = 0
    double normal[3];   // expected shading normal
    double u, v;
  };
  const double s = 1 / std::sqrt(2.0);
  // At P0 the corner's own normal; at P1 and P2 theirs; half way between P0 and P1 the
  // tangents' average: A = (0, 1, 0), B = (1, 0, 0.5).
  const double mid = 1 / std::sqrt(1.25);
  const Case cases[] = {
      {0, 0, {0, 0, 1}, 0, 0},
      {4, 0, {s, 0, s}, 1, 0},
      {0, 4, {0, s, s}, 0, 1},
      {2, 0, {0.5 * mid, 0, mid}, 0.5, 0},
      {1, 2, {}, 0.25, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hit at " << c.x << ", " << c.y);
    const double origin[3] = {c.x, c.y, 3}, direction[3] = {0, 0, -1};
    double t_min = 0, t_best = 10;
    mos_object* hit_object = nullptr;
    mos_hit hit{};
    mos_intersect(t, &t_min, &t_best, origin, direction, &hit_object, &hit);
    ASSERT_EQ(hit_object, t);
    double n[3], ng[3];
    mos_normal(t, n, ng, origin, direction, &hit);
    EXPECT_NEAR(vec3::length(n), 1.0, 1e-12);
    if (c.normal[2] != 0) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.normal[k], 1e-7) << k;
    }
    EXPECT_EQ(ng[0], 0.0);
    EXPECT_EQ(ng[1], 0.0);
    EXPECT_EQ(ng[2], -1.0);

    const double point[3] = {c.x, c.y, 0};
    double u = -1, v = -1;
    int flag = 0;
    mos_get_uv(t, hit, point, &u, &v, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(u, c.u, 1e-15);
    EXPECT_NEAR(v, c.v, 1e-15);

    double tu = -1, tv = -1, pu[3], pv[3], tng[3];
    mos_texture_map(t, &hit, point, &tu, &tv, pu, pv, tng);
    EXPECT_EQ(tu, u);
    EXPECT_EQ(tv, v);
    double again[3];
    vec3::cross(pv, pu, again);
    vec3::normalize(again);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(again[k], n[k], 1e-15) << k;
      EXPECT_EQ(tng[k], ng[k]);
    }
  }
}

TEST_F(TileTest, DegenerateTrianglesAreDropped) {
  const Corner on_line = {{8, 0, 0}, 0, 0, {0, 1, 0}, {1, 0, 0}};
  EXPECT_EQ(make(kP0, kP1, on_line), nullptr);
  EXPECT_EQ(make(kP0, kP0, kP1), nullptr);
  const Corner nan_corner = {{NAN, 0, 0}, 0, 0, {0, 1, 0}, {1, 0, 0}};
  EXPECT_EQ(make(kP0, kP1, nan_corner), nullptr);
  EXPECT_EQ(root()->object_count, 0);
}

// Identical vertices are stored once; one bit of difference in any value, or a value
// that only agrees in double precision, decides.
TEST_F(TileTest, VerticesAreSharedWhenAllElevenValuesAgree) {
  tile* first = make(kP0, kP1, kP2);
  const Corner far = {{4, 4, 0}, 1, 1, {0, 1, 0}, {1, 0, 0}};
  tile* second = make(kP2, kP1, far);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->corner0, first->corner2);
  EXPECT_EQ(second->corner1, first->corner1);

  Corner u_bit = kP1;
  u_bit.u = std::nextafter(1.0f, 2.0f);
  Corner tangent_bit = kP1;
  tangent_bit.B[2] = std::nextafter(-1.0f, 0.0f);
  Corner narrowed = kP1;
  narrowed.pos[0] = 4 + 1e-12;  // the same single-precision value
  tile* a = make(kP0, u_bit, kP2);
  tile* b = make(kP0, tangent_bit, kP2);
  tile* c = make(kP0, narrowed, kP2);
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a->corner1, first->corner1);
  EXPECT_NE(b->corner1, first->corner1);
  EXPECT_NE(a->corner1, b->corner1);
  EXPECT_EQ(c->corner1, first->corner1);
  EXPECT_EQ(a->corner0, first->corner0);

  // A mesh of many vertices (the table grows under it): each distinct vertex is made
  // once, and found again afterwards, the first ones as well as the last.
  std::vector<tile_vertex*> made;
  const int side = 150;
  for (int i = 0; i < side * side; ++i) {
    TILE_VERTEX v{};
    vec3::set(v.pos, double(i % side), double(i / side), 0.25 * (i % 7));
    v.udir[0] = 1;
    v.vdir[1] = 1;
    made.push_back(intern_tile_vertex(&v));
  }
  for (int i = 0; i < side * side; ++i) {
    TILE_VERTEX v{};
    vec3::set(v.pos, double(i % side), double(i / side), 0.25 * (i % 7));
    v.udir[0] = 1;
    v.vdir[1] = 1;
    ASSERT_EQ(intern_tile_vertex(&v), made[i]) << i;
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
  EXPECT_EQ(make(kP0, kP1, kP2)->corner1, first->corner1);
}

// A strip from the tessellation library: n vertices give n - 2 tiles whose flat normals
// alternate, and only the floats the count gives are read.
TEST_F(TileTest, StripsBecomeTilesWithinTheirFloatCount) {
  TILE_THREAD* thread = tile_thread();
  float* out = thread->output;
  // Header: the strip's two tangents; then per vertex u, v and the position.
  const int flags = VIEW_STRIP_PLANE_TANGENT | VIEW_STRIP_TEXTURE;
  const float header[6] = {0, 2, 0, 3, 0, 0};
  const float positions[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
  int n = 0;
  for (float f : header) out[n++] = f;
  for (const auto& p : positions) {
    out[n++] = p[0] / 2;
    out[n++] = p[1];
    out[n++] = p[0];
    out[n++] = p[1];
    out[n++] = 7;
  }
  struct Case {
    int floats, vertices, tiles;
  };
  const Case cases[] = {
      {n, 6, 4},          // the whole strip
      {n - 5, 6, 3},      // the count ends before the last vertex
      {n - 1, 6, 3},      // ... and inside it
      {n, 2, 0},          // fewer than three vertices
      {5, 6, 0},          // not even the header
      {n + 4000, 6, 4},   // a count beyond the buffer reads no more than the strip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.floats << " floats, " << c.vertices << " vertices");
    const int64_t before = root()->object_count;
    tile_strip_out(nullptr, c.floats, c.vertices, flags, nullptr);
    EXPECT_EQ(root()->object_count - before, c.tiles);
  }
  // The tiles of the whole strip, in order: each new vertex with the two before it.
  std::vector<tile*> tiles;
  for (const mos_link* node = root()->objects; node; node = node->next)
    tiles.insert(tiles.begin(), static_cast<tile*>(node->data));
  ASSERT_GE(tiles.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const tile* t = tiles[i];
    const tile_vertex* ring[3] = {t->corner0, t->corner1, t->corner2};
    for (int k = 0; k < 3; ++k) {
      // Slot k of the ring holds vertex j with j mod 3 == k.
      const int j = i + ((k - i) % 3 + 3) % 3;
      EXPECT_EQ(ring[k]->x, positions[j][0]);
      EXPECT_EQ(ring[k]->y, positions[j][1]);
      EXPECT_EQ(ring[k]->u, positions[j][0] / 2);
      EXPECT_EQ(ring[k]->A[1], 1.0f);  // the header's tangents at unit length
      EXPECT_EQ(ring[k]->B[0], 1.0f);
    }
    EXPECT_EQ(std::fabs(t->normal[2]), 1.0);
    if (i > 0) {
      EXPECT_EQ(t->normal[2], -tiles[i - 1]->normal[2]);
    }
  }
}

// A cell and whether the tile's cell test finds the tile in it.
struct CellCase {
  const char* what;
  double lo[3], hi[3];
  int overlaps;
};

// The cell test: the tile's box, then the cell's diagonals through the tile, then the
// tile's edges through the cell.
TEST_F(TileTest, CellTestFindsCellsTheTriangleMeets) {
  // A large slanted triangle: its plane x + y + z = 30 cuts the cells below.
  const Corner a = {{30, 0, 0}, 0, 0, {0, 1, 0}, {1, 0, 0}};
  const Corner b = {{0, 30, 0}, 0, 0, {0, 1, 0}, {1, 0, 0}};
  const Corner c = {{0, 0, 30}, 0, 0, {0, 1, 0}, {1, 0, 0}};
  tile* t = make(a, b, c);
  ASSERT_NE(t, nullptr);
  const CellCase cases[] = {
      {"holds the whole tile", {-1, -1, -1}, {31, 31, 31}, 1},
      {"beside the tile's box", {31, 0, 0}, {40, 10, 10}, 0},
      {"touching the box at a corner", {30, -5, -5}, {35, 0, 0}, 1},
      {"cut by the tile's middle", {9, 9, 9}, {11, 11, 11}, 1},
      {"in the box, below the plane", {0, 0, 0}, {5, 5, 5}, 0},
      {"in the box, above the plane", {20, 20, 20}, {30, 30, 30}, 0},
      {"crossed by an edge, missed by the diagonals", {14, 13, -1}, {16.5, 15.5, 0.01}, 1},
      {"a flat cell in the plane z = 5", {5, 5, 5}, {15, 15, 5}, 1},
      {"a flat cell beside the tile", {5, 5, 5}, {10, 10, 5}, 0},
  };
  for (const CellCase& k : cases) {
    SCOPED_TRACE(k.what);
    int overlaps = -1;
    mos_bin(t, k.lo, k.hi, &overlaps);
    EXPECT_EQ(overlaps, k.overlaps);
  }
}

// The cell test as written out: the tile's box from calc_range, the box test, the cell's
// four diagonals through the tile's intersect, the tile's edges clipped to the cell.
int cell_test_written_out(tile* t, const double lo[3], const double hi[3]) {
  double box_lo[3] = {1e38, 1e38, 1e38}, box_hi[3] = {-1e38, -1e38, -1e38};
  tile_calc_range(t, box_lo, box_hi);
  for (int k = 0; k < 3; ++k)
    if (box_lo[k] > hi[k] || box_hi[k] < lo[k]) return 0;
  if (box_inside_box(box_lo, box_hi, lo, hi)) return 1;
  const int from[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& f : from) {
    const double start[3] = {f[0] ? hi[0] : lo[0], f[1] ? hi[1] : lo[1], lo[2]};
    const double stop[3] = {f[0] ? lo[0] : hi[0], f[1] ? lo[1] : hi[1], hi[2]};
    double d[3];
    vec3::sub(d, stop, start);
    double t_min = 0, t_best = 1;
    mos_object* hit_object = nullptr;
    mos_hit hit{};
    tile_intersect(t, &t_min, &t_best, start, d, &hit_object, &hit);
    if (hit_object) return 1;
  }
  const tile_vertex* v[3] = {t->corner0, t->corner1, t->corner2};
  const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& e : edges) {
    const double p[3] = {v[e[0]]->x, v[e[0]]->y, v[e[0]]->z};
    const double q[3] = {v[e[1]]->x, v[e[1]]->y, v[e[1]]->z};
    double d[3];
    vec3::sub(d, q, p);
    double t0 = 0, t1 = 1;
    if (clip_segment_to_box(lo, hi, p, d, &t0, &t1)) return 1;
  }
  return 0;
}

// The cell test, on the processor's vectors and without, answers as the test written out:
// random tiles against random boxes, boxes whose faces pass through the tile's corners,
// boxes with a corner of the tile on a corner of theirs, flat boxes, and boxes whose
// diagonal runs through corner P0.
TEST_F(TileTest, CellTestWithAndWithoutVectorsAgree) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> at(-10, 10), side(0, 6);
  int overlapping = 0, cases = 0;
  for (int i = 0; i < 300; ++i) {
    Corner c[3];
    for (Corner& k : c) {
      k = kP0;
      for (double& v : k.pos) v = at(rng);
    }
    tile* t = make(c[0], c[1], c[2]);
    if (!t) continue;
    for (int j = 0; j < 60; ++j) {
      double lo[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = at(rng);
        hi[k] = lo[k] + (j % 10 == 0 && k == 2 ? 0 : side(rng));
      }
      if (j % 7 == 0)  // a face through a corner of the tile
        lo[j % 3] = hi[j % 3] = c[j % 3].pos[j % 3];
      if (j % 11 == 0)  // the first diagonal through P0
        for (int k = 0; k < 3; ++k) {
          lo[k] = c[0].pos[k] - 1;
          hi[k] = c[0].pos[k] + 1;
        }
      if (j % 13 == 0)  // the cell's high corner on a corner of the tile
        for (int k = 0; k < 3; ++k) {
          hi[k] = double(float(c[j % 3].pos[k]));
          lo[k] = hi[k] - side(rng);
        }
      const int want = cell_test_written_out(t, lo, hi);
      int got[2];
      for (int vectors = 0; vectors < 2; ++vectors) {
        ray_set_vectors(vectors != 0);
        mos_bin(t, lo, hi, &got[vectors]);
      }
      ray_set_vectors(true);
      EXPECT_EQ(got[0], want) << "tile " << i << " box " << j;
      EXPECT_EQ(got[1], want) << "tile " << i << " box " << j;
      overlapping += got[0];
      ++cases;
    }
  }
  EXPECT_GT(overlapping, cases / 10);
  EXPECT_LT(overlapping, cases - cases / 10);
  // The test's tile in z = 0 against cells that only its plane and the cells' diagonals
  // decide: diagonals that end on the tile meet it, diagonals that start in its plane
  // never do.
  tile* flat = make(kP0, kP1, kP2);
  ASSERT_NE(flat, nullptr);
  const CellCase boxes[] = {
      {"standing on the tile", {1, 1, 0}, {1.5, 1.5, 1}, 0},
      {"hanging from the tile", {1, 1, -1}, {1.5, 1.5, 0}, 1},
      {"a hair above the tile", {1, 1, 1e-9}, {1.5, 1.5, 1}, 0},
  };
  for (const CellCase& b : boxes)
    for (int vectors = 0; vectors < 2; ++vectors) {
      ray_set_vectors(vectors != 0);
      int overlaps = -1;
      mos_bin(flat, b.lo, b.hi, &overlaps);
      EXPECT_EQ(overlaps, b.overlaps) << b.what << (vectors ? " with vectors" : "");
    }
  ray_set_vectors(true);
}

// Binned into the grid, tiles are found by rays through the scene root, the nearest
// first, from any side; a tile is listed only in cells of its own layer.
TEST_F(TileTest, BinnedTilesAreFoundThroughTheGrid) {
  // Two parallel squares of two tiles each, at z = -20 and z = 40.
  for (double z : {-20.0, 40.0}) {
    const Corner p[4] = {{{-50, -50, z}, 0, 0, {0, 1, 0}, {1, 0, 0}},
                         {{50, -50, z}, 1, 0, {0, 1, 0}, {1, 0, 0}},
                         {{50, 50, z}, 1, 1, {0, 1, 0}, {1, 0, 0}},
                         {{-50, 50, z}, 0, 1, {0, 1, 0}, {1, 0, 0}}};
    ASSERT_NE(make(p[0], p[1], p[2]), nullptr);
    ASSERT_NE(make(p[0], p[2], p[3]), nullptr);
  }
  ray_preprocess_scene();
  int listed = 0;
  for (int n = 0; n < S_GRID_CAPACITY; ++n) {
    const mos_link* top = root()->cell[n];
    if (!top) continue;
    const s_grid* inner = static_cast<const s_grid*>(top->data);
    for (int m = 0; m < S_GRID_CAPACITY; ++m) {
      // The inner cell's z range, widened as binning widens it.
      const int iz = m & (inner->cells[2] - 1);
      const double margin = S_GRID_BIN_MARGIN * inner->delta[0];
      const double z_lo = inner->lo[2] + iz * inner->delta[2] - margin;
      const double z_hi = z_lo + inner->delta[2] + 2 * margin;
      for (const mos_link* node = inner->cell[m]; node; node = node->next) {
        ++listed;
        const double z = static_cast<const tile*>(node->data)->corner0->z;
        EXPECT_TRUE(z >= z_lo && z <= z_hi) << z << " listed in [" << z_lo << ", " << z_hi << "]";
      }
    }
  }
  EXPECT_GT(listed, 0);

  struct Case {
    double origin[3], direction[3];
    double t;  // -1: no hit
  };
  const double d = 1 / std::sqrt(3.0);
  const Case cases[] = {
      {{0, 0, 90}, {0, 0, -1}, 50},
      {{10, -30, -90}, {0, 0, 1}, 70},
      {{0, 0, 0}, {0, 0, -1}, 20},
      {{0, 0, 0}, {d, d, d}, 40 * std::sqrt(3.0)},
      {{-45, -45, 90}, {0, 0, -1}, 50},  // near a diagonal edge of the squares
      {{60, 0, 90}, {0, 0, -1}, -1},     // beside both squares
      {{0, 0, 0}, {1, 0, 0}, -1},        // between them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin[0] << " " << c.origin[1] << " " << c.origin[2]);
    double t_min = 0, t_best = 1e30;
    mos_object* hit_object = nullptr;
    mos_hit hit{};
    mos_intersect(scene_root, &t_min, &t_best, c.origin, c.direction, &hit_object, &hit);
    if (c.t < 0) {
      EXPECT_EQ(hit_object, nullptr);
    } else {
      ASSERT_NE(hit_object, nullptr);
      EXPECT_EQ(hit_object->class_id, MOS_CLASS_TILE);
      EXPECT_NEAR(hit.t, c.t, 1e-9);
    }
  }
}

}  // namespace
