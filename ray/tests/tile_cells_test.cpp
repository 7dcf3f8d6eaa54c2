// Packed tile cells: the group tests (with the processor's vectors and without) leave
// exactly what the tiles' own intersect and shadow leave when called one after the other,
// ties and corner hits included, and walks through a packed grid find what they find
// without vectors, tiles added after the packing included, and what walks through the
// cells' whole lists find. Shadow walks end at a zero filter only where nothing behind
// could change it, and pass by scenes where nothing casts a shadow until something does.
#include "ray/tile_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "ray/graphic.h"
#include "ray/grid.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/tests/mos_support.h"
#include "ray/tile.h"
#include "ray/vectors.h"
#include "util/vec3.h"

namespace {

// Tiles made straight from corners (no grid), each with its own vertices.
struct Tiles {
  std::vector<std::unique_ptr<tile_vertex>> corners;
  std::vector<std::unique_ptr<tile>> tiles;
  std::vector<mos_link> list;

  tile* add(const double a[3], const double b[3], const double c[3], PEN_ATOM* material) {
    auto t = std::make_unique<tile>();
    t->class_id = MOS_CLASS_TILE;
    t->material = material;
    tile_vertex** slot[3] = {&t->corner0, &t->corner1, &t->corner2};
    const double* p[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      corners.push_back(std::make_unique<tile_vertex>());
      tile_vertex* v = corners.back().get();
      *v = tile_vertex{};
      v->x = float(p[i][0]);
      v->y = float(p[i][1]);
      v->z = float(p[i][2]);
      *slot[i] = v;
    }
    double e1[3], e2[3];
    const double p0[3] = {t->corner0->x, t->corner0->y, t->corner0->z};
    const double p1[3] = {t->corner1->x, t->corner1->y, t->corner1->z};
    const double p2[3] = {t->corner2->x, t->corner2->y, t->corner2->z};
    vec3::sub(e1, p1, p0);
    vec3::sub(e2, p2, p0);
    vec3::cross(e1, e2, t->normal);
    vec3::normalize(t->normal);
    tile_set_box(t.get());
    tiles.push_back(std::move(t));
    return tiles.back().get();
  }

  // The cell list of every tile in order.
  const mos_link* link() {
    list.assign(tiles.size(), mos_link{});
    for (size_t i = 0; i < tiles.size(); ++i) {
      list[i].data = tiles[i].get();
      list[i].next = i + 1 < tiles.size() ? &list[i + 1] : nullptr;
      list[i].order = int64_t(i) + 1;
    }
    return list.empty() ? nullptr : &list[0];
  }
};

// A cell's packing in storage of its own.
struct Packed {
  std::vector<tile_planes> planes;
  std::vector<tile_corners> corners;
  tile_cell cell{};
  tile_groups groups() const { return {planes.data(), corners.data()}; }
};

Packed pack(const mos_link* list) {
  Packed p;
  const size_t n = tile_cell_groups(list);
  p.planes.resize(n);
  p.corners.resize(n);
  p.cell = tile_cell_pack(list, p.planes.data(), p.corners.data(), 0);
  return p;
}

struct Outcome {
  double t_best;
  mos_object* object;
  mos_hit hit;
};

void expect_same(const Outcome& got, const Outcome& want, const std::string& what) {
  EXPECT_EQ(got.object, want.object) << what;
  EXPECT_EQ(got.t_best, want.t_best) << what;
  EXPECT_EQ(got.hit.t, want.hit.t) << what;
  EXPECT_EQ(got.hit.extra[0], want.hit.extra[0]) << what;
  EXPECT_EQ(got.hit.extra[1], want.hit.extra[1]) << what;
}

// Two tiles making the square [0, 20] x [0, 20] at height z, through the tiler's hand-over.
void square_of_tiles(PEN_ATOM* material, double z) {
  TILE_VERTEX v[4] = {};
  const double corners[4][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  for (int i = 0; i < 4; ++i) {
    vec3::set(v[i].pos, corners[i][0], corners[i][1], z);
    v[i].udir[0] = 1;
    v[i].vdir[1] = 1;
  }
  make_tile(nullptr, material, &v[0], &v[1], &v[2]);
  make_tile(nullptr, material, &v[0], &v[2], &v[3]);
}

class TileCellsTest : public testing::Test {
 protected:
  void SetUp() override { register_object_classes(); }
  void TearDown() override { ray_set_vectors(true); }

  PEN_ATOM* atom(double transmit, bool shadows) {
    atoms.push_back(std::make_unique<PEN_ATOM>());
    PEN_ATOM* a = atoms.back().get();
    *a = *graphic_default_material();
    a->id = 1;
    a->symbology.transmit = transmit;
    a->symbology.color[1] = 0.5;
    if (shadows) a->symbology.flags |= SYMB_SHADOWS;
    return a;
  }

  std::vector<std::unique_ptr<PEN_ATOM>> atoms;
};

// The ways to run a packed cell: with vectors when the processor has them, and without.
std::vector<bool> vector_settings() {
  std::vector<bool> ways = {false};
  if (ray_vectors_available()) ways.push_back(true);
  return ways;
}

TEST_F(TileCellsTest, PackedCellsHitAsTheTilesDoOneAfterTheOther) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> near(-1, 1);
  Tiles tiles;
  // Eleven tiles (the last group half empty): random ones about the origin and, about the
  // line x = 5, y = 0, two copies of one tile (equal hits: the later one takes them) whose
  // corner P0 lies on the line, and a tile whose edge P1-P2 crosses it.
  const double a[3] = {5, 0, 0}, b[3] = {6, 0, 0.25}, c[3] = {5, 1, 0.5};
  tiles.add(a, b, c, nullptr);
  for (int i = 0; i < 6; ++i) {
    double p[3][3];
    for (auto& q : p)
      for (double& v : q) v = near(rng);
    tiles.add(p[0], p[1], p[2], nullptr);
  }
  tiles.add(a, b, c, nullptr);
  const double e0[3] = {5.5, 0.5, -0.5}, e1[3] = {5, -0.5, -0.25}, e2[3] = {5, 0.5, -0.25};
  tiles.add(e0, e1, e2, nullptr);
  const double f0[3] = {-0.75, 0.25, 0.125}, f1[3] = {0.25, 0.25, 0.25}, f2[3] = {0, 1, 0.5};
  tiles.add(f0, f1, f2, nullptr);
  tiles.add(b, f0, f1, nullptr);
  const mos_link* list = tiles.link();
  const Packed packed = pack(list);
  ASSERT_EQ(packed.cell.count, 11u);

  struct Ray {
    double o[3], d[3], t_min, t_best;
  };
  std::vector<Ray> rays = {
      {{5, 0, 5}, {0, 0, -1}, 0, 100},          // down the line: P0 and an edge
      {{5, 0, 5}, {0, 0, -1}, 0, 5},            // ... the copies' hit at the window's end
      {{5, 0, 5}, {0, 0, -1}, 5.25, 100},       // ... the edge's hit at the window's start
      {{5, 0, 5}, {0, 0, -1}, 5.5, 100},        // ... a window beyond every hit
      {{3, -2, 0}, {1, 1, 0}, 0, 100},          // through P0 in the copies' plane
      {{5.25, 0.25, 5}, {0, 0, -1}, 0, 1e37},  // down through the copies' middle
  };
  for (int i = 0; i < 4000; ++i) {
    Ray r;
    double target[3];
    for (int k = 0; k < 3; ++k) {
      r.o[k] = 4 * near(rng);
      target[k] = near(rng);
    }
    vec3::sub(r.d, target, r.o);
    vec3::normalize(r.d);
    // Windows as the walks give them: short cells across the tiles, or all of the ray.
    r.t_min = i % 3 ? vec3::length(r.o) + near(rng) : 0.5;
    r.t_best = i % 3 ? r.t_min + std::fabs(near(rng)) : 1e37;
    rays.push_back(r);
  }
  int hits = 0;
  for (size_t i = 0; i < rays.size(); ++i) {
    const Ray& r = rays[i];
    Outcome want{r.t_best, nullptr, {}};
    double t_min = r.t_min;
    for (const mos_link* node = list; node; node = node->next)
      tile_intersect(node->data, &t_min, &want.t_best, r.o, r.d, &want.object, &want.hit);
    if (want.object) ++hits;
    for (bool vectors : vector_settings()) {
      ray_set_vectors(vectors);
      Outcome got{r.t_best, nullptr, {}};
      tile_cell_intersector()(packed.groups(), packed.cell, r.t_min, &got.t_best, r.o, r.d,
                          &got.object, &got.hit);
      expect_same(got, want, "ray " + std::to_string(i) + (vectors ? " with vectors" : ""));
    }
  }
  EXPECT_GT(hits, 500);
  // Down the line: the later copy takes the equal hit at its corner; past it, the edge.
  struct Expected {
    size_t ray;
    size_t tile;
    double t;
  };
  for (const Expected& e : {Expected{0, 7, 5}, Expected{1, 7, 5}, Expected{2, 8, 5.25}}) {
    const Ray& r = rays[e.ray];
    Outcome got{r.t_best, nullptr, {}};
    tile_cell_intersector()(packed.groups(), packed.cell, r.t_min, &got.t_best, r.o, r.d,
                        &got.object, &got.hit);
    EXPECT_EQ(got.object, tiles.tiles[e.tile].get()) << "ray " << e.ray;
    EXPECT_EQ(got.hit.t, e.t) << "ray " << e.ray;
  }
}

// Panes of a plain material, of one whose transmission goes with the angle (fresnel) and
// of one that casts no shadow, mixed in a cell; and cells of one material, casting a
// shadow or none, over several groups.
TEST_F(TileCellsTest, PackedShadowsFilterAsTheTilesDo) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> near(-1, 1);
  PEN_ATOM* pane = atom(0.5, true);
  PEN_ATOM* clear = atom(0.5, false);
  PEN_ATOM* fresnel = atom(0.5, true);
  fresnel->symbology.flags |= SYMB_FRESNEL;
  Tiles mixed, unshadowed, plain;
  for (int i = 0; i < 9; ++i) {
    double p[3][3];
    for (auto& q : p)
      for (double& v : q) v = near(rng);
    mixed.add(p[0], p[1], p[2], i % 3 == 0 ? clear : i % 3 == 1 ? pane : fresnel);
    unshadowed.add(p[0], p[1], p[2], clear);
    plain.add(p[0], p[1], p[2], pane);
  }
  for (Tiles* tiles : {&mixed, &unshadowed, &plain}) {
    const mos_link* list = tiles->link();
    const Packed packed = pack(list);
    EXPECT_EQ(packed.cell.one_material, tiles != &mixed);
    int filtered = 0;
    for (int i = 0; i < 2000; ++i) {
      double o[3], d[3], target[3];
      for (int k = 0; k < 3; ++k) {
        o[k] = 4 * near(rng);
        target[k] = near(rng);
      }
      vec3::sub(d, target, o);
      vec3::normalize(d);
      const double t0 = 0.5 * std::fabs(near(rng)), t1 = t0 + 8 * std::fabs(near(rng));
      double want[3] = {1, 1, 1};
      for (const mos_link* node = list; node; node = node->next)
        graphic_shadow(node->data, t0, t1, o, d, want);
      if (want[0] != 1) ++filtered;
      for (bool vectors : vector_settings()) {
        ray_set_vectors(vectors);
        double got[3] = {1, 1, 1};
        tile_cell_shadow(packed.groups(), packed.cell, t0, t1, o, d, got, false);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], want[k]) << "ray " << i << " channel " << k;
      }
    }
    EXPECT_EQ(filtered > 100, tiles != &unshadowed);
  }
}

// A tile so far along the ray that the shadow's step past a hit is lost in the rounding
// of t filters once; the shadow does not search the same hit again for ever.
TEST_F(TileCellsTest, AShadowFarOutFiltersOnceAndEnds) {
  constexpr double kFar = 1e17;  // the step past a hit is below half a unit of t's last place
  PEN_ATOM* pane = atom(0.5, true);
  Tiles tiles;
  const double a[3] = {-1e17, -1e17, kFar}, b[3] = {1e17, -1e17, kFar}, c[3] = {0, 1e17, kFar};
  tiles.add(a, b, c, pane);
  const double o[3] = {0, 0, 0}, d[3] = {0, 0, 1};
  double filter[3] = {1, 1, 1};
  graphic_shadow(tiles.tiles[0].get(), 0, 10 * kFar, o, d, filter);
  EXPECT_EQ(filter[0], 0.5);
  EXPECT_EQ(filter[1], 0.25);
}

// Only cells of tiles walking through the tile class's own methods are packed.
TEST_F(TileCellsTest, OnlyCellsOfTilesArePacked) {
  Tiles tiles;
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  for (int i = 0; i < 5; ++i) tiles.add(a, b, c, nullptr);
  const mos_link* list = tiles.link();
  EXPECT_EQ(tile_cell_groups(list), 2u);
  EXPECT_EQ(tile_cell_groups(nullptr), 0u);
  tiles.tiles[3]->class_id = MOS_CLASS_SPHERE;
  EXPECT_EQ(tile_cell_groups(list), 0u);
  tiles.tiles[3]->class_id = MOS_CLASS_TILE;
  register_test_classes();  // the test triangle takes over the tile's slots
  EXPECT_EQ(tile_cell_groups(list), 0u);
}

// A rolling mesh binned into the scene root, walked with vectors and without; a tile added
// to packed cells afterwards is walked through the cells' lists.
TEST_F(TileCellsTest, WalksThroughPackedCellsFindTheNearestTile) {
  ray_opt = RayOptions();
  tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
  const double lo[3] = {-1, -1, -3}, hi[3] = {41, 21, 3};
  ASSERT_EQ(ray_create_scene(lo, hi), 1);
  keep_grid(scene_root);
  auto height = [](double x, double y) { return std::sin(0.3 * x) * std::cos(0.4 * y); };
  auto corner = [&](double x, double y) {
    TILE_VERTEX v{};
    vec3::set(v.pos, x, y, height(x, y));
    v.udir[0] = 1;
    v.vdir[1] = 1;
    return v;
  };
  const double step = 0.5;
  for (double x = 0; x < 40; x += step)
    for (double y = 0; y < 20; y += step) {
      TILE_VERTEX p[4] = {corner(x, y), corner(x + step, y), corner(x + step, y + step),
                          corner(x, y + step)};
      make_tile(nullptr, nullptr, &p[0], &p[1], &p[2]);
      make_tile(nullptr, nullptr, &p[0], &p[2], &p[3]);
    }
  ray_preprocess_scene();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> across(0, 1);
  // The root reads t_best and leaves it; the hit record holds the nearest t.
  auto cast = [](const double o[3], const double d[3]) {
    Outcome r{1e37, nullptr, {}};
    double t_min = 0.5;
    mos_intersect(scene_root, &t_min, &r.t_best, o, d, &r.object, &r.hit);
    return r;
  };
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const double o[3] = {-5 + 50 * across(rng), -5 + 30 * across(rng), 2 + 10 * across(rng)};
    double d[3] = {across(rng) - 0.5, across(rng) - 0.5, -across(rng)};
    vec3::normalize(d);
    ray_set_vectors(false);
    const Outcome want = cast(o, d);
    if (want.object) ++hits;
    ray_set_vectors(true);
    expect_same(cast(o, d), want, "ray " + std::to_string(i));
  }
  EXPECT_GT(hits, 1000);

  // A roof over the middle, binned after the packing: rays from above meet it first.
  const double roof_z = 2.5;
  TILE_VERTEX r[3] = {corner(10, 5), corner(30, 5), corner(20, 15)};
  for (TILE_VERTEX& v : r) v.pos[2] = roof_z;
  make_tile(nullptr, nullptr, &r[0], &r[1], &r[2]);
  mos_add_me(static_cast<s_grid*>(scene_root)->objects->data);
  for (bool vectors : vector_settings()) {
    ray_set_vectors(vectors);
    const double o[3] = {20, 8, 10}, d[3] = {0, 0, -1};
    const Outcome got = cast(o, d);
    EXPECT_EQ(got.object, static_cast<s_grid*>(scene_root)->objects->data);
    EXPECT_EQ(got.hit.t, 10 - roof_z);
  }

  // A lower roof beside it, in the top of packed inner grids whose own tiles lie well below
  // it (the mesh stays under 0.8 there): their walks now reach it, through its cells' lists.
  const double low_z = 1.375;
  TILE_VERTEX l[3] = {corner(2, 2), corner(8, 2), corner(5, 8)};
  for (TILE_VERTEX& v : l) v.pos[2] = low_z;
  make_tile(nullptr, atom(0, true), &l[0], &l[1], &l[2]);
  mos_object* low_roof = static_cast<s_grid*>(scene_root)->objects->data;
  mos_add_me(low_roof);
  const double under[][2] = {{5, 4}, {4.5, 3}, {6, 3.5}};
  for (bool vectors : vector_settings()) {
    ray_set_vectors(vectors);
    for (const auto& at : under) {
      const double o[3] = {at[0], at[1], 10}, d[3] = {0, 0, -1};
      const Outcome got = cast(o, d);
      EXPECT_EQ(got.object, low_roof) << at[0];
      EXPECT_EQ(got.hit.t, 10 - low_z) << at[0];
      // Light from above, seen from between the mesh and the roof: the roof, which lets no
      // light through, stops it.
      const double below[3] = {at[0], at[1], 1.2}, up[3] = {0, 0, 1};
      double filter[3] = {1, 1, 1};
      mos_shadow(scene_root, 0.01, 5, below, up, filter);
      EXPECT_EQ(filter[0], 0.0) << at[0];
    }
  }
}

// The packed cells keep only the tiles that reach into the cell itself, not those binned
// for the margin around it: walks through them give, bit for bit, the hits and shadow
// filters of walks through the cells' whole lists, for steep rays and for grazing ones, for
// directions far from unit length (the walk's widening of a cell's stretch then reaches
// far beyond the cell) and for directions that are not finite.
TEST_F(TileCellsTest, PackedCellsGiveTheHitsOfTheWholeLists) {
  ray_opt = RayOptions();
  tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
  const double lo[3] = {-1, -1, -2}, hi[3] = {31, 17, 2};
  ASSERT_EQ(ray_create_scene(lo, hi), 1);
  keep_grid(scene_root);
  PEN_ATOM* glass = atom(0.6, true);
  auto corner = [](double x, double y) {
    TILE_VERTEX v{};
    vec3::set(v.pos, x, y, std::sin(0.7 * x) * std::cos(0.5 * y));
    v.udir[0] = 1;
    v.vdir[1] = 1;
    return v;
  };
  const double step = 0.37;  // not a divisor of the cells, so tiles straddle their faces
  for (double x = 0; x < 30; x += step)
    for (double y = 0; y < 16; y += step) {
      TILE_VERTEX p[4] = {corner(x, y), corner(x + step, y), corner(x + step, y + step),
                          corner(x, y + step)};
      make_tile(nullptr, glass, &p[0], &p[1], &p[2]);
      make_tile(nullptr, glass, &p[0], &p[2], &p[3]);
    }
  ray_preprocess_scene();
  auto* root = static_cast<s_grid*>(scene_root);
  std::vector<s_grid*> inner;
  size_t listed = 0, packed = 0;
  for (int n = 0; n < root->capacity; ++n) {
    if (!root->cell[n]) continue;
    inner.push_back(static_cast<s_grid*>(root->cell[n]->data));
    if (!inner.back()->packs) continue;  // binned into none of its cells
    for (int c = 0; c < inner.back()->capacity; ++c) {
      for (const mos_link* node = inner.back()->cell[c]; node; node = node->next) ++listed;
      packed += inner.back()->packs[c].tiles.count;
    }
  }
  ASSERT_LT(packed, listed);  // the scene has tiles in the margins alone

  struct Cast {
    Outcome hit;
    double filter[3];
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> across(0, 1);
  std::vector<std::array<double, 6>> rays;
  for (int i = 0; i < 3000; ++i) {
    const bool grazing = i % 2;
    std::array<double, 6> r = {-2 + 34 * across(rng), -2 + 20 * across(rng),
                               grazing ? 2 * across(rng) - 1 : 3 + 5 * across(rng),
                               across(rng) - 0.5, across(rng) - 0.5,
                               grazing ? 0.1 * (across(rng) - 0.5) : -across(rng)};
    double* d = &r[3];
    vec3::normalize(d);
    rays.push_back(r);
  }
  for (int i = 0; i < 1000; ++i) {
    std::array<double, 6> r = rays[i];
    for (int k = 3; k < 6; ++k) r[k] *= i % 2 ? 1e6 : 3e4;
    rays.push_back(r);
  }
  const double inf = HUGE_VAL, nan = std::nan("");
  for (const std::array<double, 3>& d :
       {std::array<double, 3>{inf, 0.2, -0.1}, {0.3, nan, -0.2}, {-inf, inf, -1}, {0, 0, -inf}})
    for (int i = 0; i < 50; ++i)
      rays.push_back({rays[i][0], rays[i][1], rays[i][2], d[0], d[1], d[2]});
  auto cast_all = [&](bool vectors) {
    ray_set_vectors(vectors);
    std::vector<Cast> out;
    for (const auto& r : rays) {
      Cast c{{1e37, nullptr, {}}, {1, 1, 1}};
      // The same stretches of space whatever the direction's length.
      const double length = std::sqrt(r[3] * r[3] + r[4] * r[4] + r[5] * r[5]);
      const double unit = std::isfinite(length) ? length : 1;
      double t_min = 0.5 / unit;
      mos_intersect(scene_root, &t_min, &c.hit.t_best, &r[0], &r[3], &c.hit.object, &c.hit.hit);
      mos_shadow(scene_root, 0.5 / unit, 40 / unit, &r[0], &r[3], c.filter);
      out.push_back(c);
    }
    return out;
  };
  std::vector<std::vector<Cast>> packed_casts;
  for (bool vectors : vector_settings()) packed_casts.push_back(cast_all(vectors));
  // Without their packs the inner grids are walked through their lists.
  for (s_grid* g : inner) g->packs = nullptr;
  const std::vector<Cast> want = cast_all(false);
  int hits = 0;
  for (const Cast& c : want) hits += c.hit.object != nullptr;
  EXPECT_GT(hits, 1000);
  for (const std::vector<Cast>& got : packed_casts)
    for (size_t i = 0; i < rays.size(); ++i) {
      expect_same(got[i].hit, want[i].hit, "ray " + std::to_string(i));
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(got[i].filter[k] == want[i].filter[k] ||
                    (std::isnan(got[i].filter[k]) && std::isnan(want[i].filter[k])))
            << "shadow " << i << ": " << got[i].filter[k] << " for " << want[i].filter[k];
    }
}

// A shadow walk whose filter an opaque tile has made zero may end there only while no
// object behind could turn the zero into something else: a tile of infinite transmission
// or not-a-number colour behind the opaque one makes the filter a NaN (0 times infinity),
// as each tile's shadow in turn does, whether it was binned with the rest or after the
// packing; tiles of finite factors leave it zero.
TEST_F(TileCellsTest, ShadowWalksEndAtZeroOnlyWhereNothingBehindChangesIt) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* what;
    double transmit, green;  // the material behind the opaque tile
    bool added_late;         // binned after the packing
    bool want_nan;
  };
  const Case cases[] = {
      {"glass behind", 0.5, 0.5, false, false},
      {"infinite transmission", inf, 0.5, false, true},
      {"infinite transmission, added late", inf, 0.5, true, true},
      {"not-a-number colour", 0.5, nan, false, true},
      {"not-a-number colour, added late", 0.5, nan, true, true},
  };
  for (const Case& c : cases) {
    ray_opt = RayOptions();
    tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
    const double lo[3] = {-1, -1, -1}, hi[3] = {21, 21, 9};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
    PEN_ATOM* opaque = atom(0, true);
    PEN_ATOM* behind = atom(c.transmit, true);
    behind->symbology.color[1] = c.green;
    // Squares over [0, 20] x [0, 20]: opaque ones at z 0 and 1, the other at z 3, in the
    // same top-level cells.
    square_of_tiles(opaque, 0);
    square_of_tiles(opaque, 1);
    if (!c.added_late) square_of_tiles(behind, 3);
    ray_preprocess_scene();
    if (c.added_late) {
      square_of_tiles(behind, 3);
      for (const mos_link* node = static_cast<s_grid*>(scene_root)->objects;
           node && node->data->material == behind; node = node->next)
        mos_add_me(node->data);
    }
    std::vector<mos_object*> scene;
    for (const mos_link* node = static_cast<s_grid*>(scene_root)->objects; node; node = node->next)
      scene.push_back(node->data);
    ASSERT_EQ(scene.size(), 6u) << c.what;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> across(0, 1);
    for (int i = 0; i < 200; ++i) {
      const double o[3] = {1 + 18 * across(rng), 1 + 18 * across(rng), 0.5};
      double d[3] = {0.2 * (across(rng) - 0.5), 0.2 * (across(rng) - 0.5), 1};
      vec3::normalize(d);
      double want[3] = {1, 1, 1};
      for (mos_object* object : scene) graphic_shadow(object, 0.01, 20, o, d, want);
      ASSERT_EQ(std::isnan(want[1]), c.want_nan) << c.what;
      for (bool vectors : vector_settings()) {
        ray_set_vectors(vectors);
        double got[3] = {1, 1, 1};
        mos_shadow(scene_root, 0.01, 20, o, d, got);
        for (int k = 0; k < 3; ++k) {
          if (std::isnan(want[k]))
            EXPECT_TRUE(std::isnan(got[k])) << c.what << ", ray " << i << " channel " << k;
          else
            EXPECT_EQ(got[k], want[k]) << c.what << ", ray " << i << " channel " << k;
        }
      }
    }
  }
}

// Which objects keep a zero shadow filter zero, and which cast no shadow at all.
TEST_F(TileCellsTest, WhichObjectsKeepAZeroFilterOrCastNoShadow) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* what;
    double transmit;
    int colour_channel;  // made not a number, -1 none
    bool shadows, fresnel;
    bool keeps_zero, casts_none;
  };
  const Case cases[] = {
      {"opaque", 0, -1, true, false, true, false},
      {"glass", 0.5, -1, true, false, true, false},
      {"infinite transmission casting no shadow", inf, -1, false, false, true, true},
      {"infinite transmission", inf, -1, true, false, false, false},
      {"not-a-number transmission", nan, -1, true, false, false, false},
      {"not-a-number blue", 0.5, 2, true, false, false, false},
      {"fresnel", 0.5, -1, true, true, false, false},
  };
  Tiles tiles;
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c3[3] = {0, 1, 0};
  tile* plain = tiles.add(a, b, c3, nullptr);
  EXPECT_TRUE(graphic_shadow_keeps_zero(plain)) << "no material";
  EXPECT_TRUE(graphic_casts_no_shadow(plain)) << "no material";
  for (const Case& c : cases) {
    PEN_ATOM* material = atom(c.transmit, c.shadows);
    if (c.colour_channel >= 0) material->symbology.color[c.colour_channel] = nan;
    if (c.fresnel) material->symbology.flags |= SYMB_FRESNEL;
    tile* t = tiles.add(a, b, c3, material);
    EXPECT_EQ(graphic_shadow_keeps_zero(t), c.keeps_zero) << c.what;
    EXPECT_EQ(graphic_casts_no_shadow(t), c.casts_none) << c.what;
  }
  // A class with a shadow of its own.
  register_test_classes();
  EXPECT_FALSE(graphic_shadow_keeps_zero(plain)) << "test triangle";
  EXPECT_FALSE(graphic_casts_no_shadow(plain)) << "test triangle";
}

// A scene whose tiles cast no shadow lets every shadow ray through; an opaque tile binned
// after the packing stops them.
TEST_F(TileCellsTest, ATileCastingAShadowBinnedLateIsMet) {
  ray_opt = RayOptions();
  tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
  const double lo[3] = {-1, -1, -1}, hi[3] = {21, 21, 9};
  ASSERT_EQ(ray_create_scene(lo, hi), 1);
  keep_grid(scene_root);
  square_of_tiles(atom(0, false), 1);
  square_of_tiles(nullptr, 2);
  ray_preprocess_scene();
  const double o[3] = {7, 12, 0.5}, d[3] = {0, 0, 1};
  for (bool late : {false, true}) {
    if (late) {
      square_of_tiles(atom(0, true), 3);
      const mos_link* node = static_cast<s_grid*>(scene_root)->objects;
      for (int i = 0; i < 2; ++i, node = node->next) mos_add_me(node->data);
    }
    for (bool vectors : vector_settings()) {
      ray_set_vectors(vectors);
      double filter[3] = {1, 1, 1};
      mos_shadow(scene_root, 0.01, 20, o, d, filter);
      EXPECT_EQ(filter[0], late ? 0.0 : 1.0) << (late ? "opaque added" : "none casting");
    }
  }
}

}  // namespace
