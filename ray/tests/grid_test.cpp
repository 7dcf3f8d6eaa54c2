// The uniform grid: the cell division of the examples, the object list's window, ray and
// shadow walks against testing every object, binning on one thread and on several giving
// the same cell lists, and rays that start on the grid's far faces.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ray/binning.h"
#include "ray/grid.h"
#include "ray/overlap.h"
#include "ray/tests/mos_support.h"
#include "ray/vectors.h"
#include "util/vec3.h"

namespace {

s_grid* make_root(const double lo[3], const double hi[3]) {
  mos_object* root = nullptr;
  mos_create(MOS_CLASS_S_GRID, &root, lo, hi, 9);
  keep_grid(root);
  scene_root = root;
  return static_cast<s_grid*>(root);
}

TEST(Grid, TopLevelDivisions) {
  register_test_classes();
  struct {
    double size[3];
    int cells[3];
  } cases[] = {
      {{100, 100, 100}, {8, 8, 8}},     {{300, 200, 100}, {16, 8, 4}},
      {{100, 100, 10}, {16, 16, 2}},    {{1000, 10, 10}, {128, 2, 2}},
      {{5000, 3000, 1}, {32, 16, 1}},   {{1048576, 1, 1}, {512, 1, 1}},
      // A point: every side becomes 1.0, and the bits go z, y, x in turn.
      {{0, 0, 0}, {8, 8, 8}},
  };
  for (const auto& c : cases) {
    const double lo[3] = {-7, 3, 1e6};
    const double hi[3] = {lo[0] + c.size[0], lo[1] + c.size[1], lo[2] + c.size[2]};
    const s_grid* g = make_root(lo, hi);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(g->cells[k], c.cells[k]) << c.size[0] << " x " << c.size[1] << " x " << c.size[2];
      const double side = std::fmax(c.size[k], 1.0);
      EXPECT_EQ(g->delta[k], side / c.cells[k]);
      EXPECT_EQ(g->cells[k] & g->mask[k], g->cells[k]);
      EXPECT_EQ((g->cells[k] - 1) & g->mask[k], 0);
    }
    EXPECT_EQ(g->bits[0] + g->bits[1] + g->bits[2], 9);
    EXPECT_EQ(g->shift[0], g->bits[1] + g->bits[2]);
    EXPECT_EQ(g->shift[1], g->bits[2]);
  }
  // A side that is not a number is one unit long.
  const double lo[3] = {0, 0, 0}, hi[3] = {NAN, 100, 100};
  const s_grid* g = make_root(lo, hi);
  EXPECT_EQ(g->hi[0], 1.0);
  EXPECT_EQ(g->cells[0] * g->cells[1] * g->cells[2], 512);
}

TEST(Grid, ObjectWindowDropsObjectsOutsideIt) {
  register_test_classes();
  const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
  s_grid* root = make_root(lo, hi);
  s_grid_set_window(root, 2, 3);
  std::vector<mos_object*> made;
  // Objects the root does not list stay the caller's: the link says which.
  for (int i = 0; i < 4; ++i) {
    made.push_back(make_test_box(lo, hi));
    EXPECT_EQ(mos_link_object(root, made.back()), i == 1 || i == 2 ? 1 : 0) << i;
  }
  EXPECT_EQ(root->object_count, 4);
  ASSERT_NE(root->objects, nullptr);
  EXPECT_EQ(root->objects->data, made[2]);
  ASSERT_NE(root->objects->next, nullptr);
  EXPECT_EQ(root->objects->next->data, made[1]);
  EXPECT_EQ(root->objects->next->next, nullptr);
}

// A random scene of triangles and boxes inside [0, 100]^3, the grid's box.
std::vector<mos_object*> random_scene(std::mt19937& rng, int count) {
  std::uniform_real_distribution<double> at(8, 84), size(0.1, 15);
  std::vector<mos_object*> scene;
  for (int i = 0; i < count; ++i) {
    double p[3] = {at(rng), at(rng), at(rng)};
    if (i % 3 == 0) {
      const double q[3] = {p[0] + size(rng), p[1] + size(rng), p[2] + size(rng)};
      scene.push_back(make_test_box(p, q));
    } else {
      double b[3], c[3];
      for (int k = 0; k < 3; ++k) {
        b[k] = p[k] + size(rng) - 7;
        c[k] = p[k] + size(rng) - 7;
      }
      scene.push_back(make_test_triangle(p, b, c));
    }
  }
  return scene;
}

s_grid* bin_scene(const std::vector<mos_object*>& scene, int threads, double side = 100) {
  const double lo[3] = {0, 0, 0}, hi[3] = {side, side, side};
  s_grid* root = make_root(lo, hi);
  for (mos_object* object : scene) mos_link_object(root, object);
  binning_set_thread_count(threads);
  mos_preprocess(root);
  binning_set_thread_count(0);
  return root;
}

struct nearest {
  mos_object* object = nullptr;
  double t = 0;
};

nearest brute_force(const std::vector<mos_object*>& scene, const double o[3], const double d[3],
                    double t_min, double t_best) {
  nearest n;
  mos_hit hit{};
  for (mos_object* object : scene) mos_intersect(object, &t_min, &t_best, o, d, &n.object, &hit);
  n.t = hit.t;
  return n;
}

nearest through_grid(s_grid* root, const double o[3], const double d[3], double t_min,
                     double t_best) {
  nearest n;
  mos_hit hit{};
  mos_intersect(root, &t_min, &t_best, o, d, &n.object, &hit);
  n.t = hit.t;
  return n;
}

void random_ray(std::mt19937& rng, double o[3], double d[3]) {
  std::uniform_real_distribution<double> at(-30, 130), dir(-1, 1);
  for (int k = 0; k < 3; ++k) o[k] = at(rng);
  do {
    for (int k = 0; k < 3; ++k) d[k] = dir(rng);
  } while (!(vec3::normalize(d) > 0.1));
  // Every fifth ray runs along an axis, as rays along a view axis do.
  if (rng() % 5 == 0) {
    const int k = rng() % 3;
    vec3::set(d, 0.0, 0.0, 0.0);
    d[k] = rng() % 2 ? 1 : -1;
  }
}

TEST(Grid, WalkFindsTheNearestHitAndEveryShadowCrossing) {
  register_test_classes();
  std::mt19937 rng(25);
  const std::vector<mos_object*> scene = random_scene(rng, 300);
  s_grid* root = bin_scene(scene, 0);
  int hits = 0;
  for (int i = 0; i < 4000; ++i) {
    double o[3], d[3];
    random_ray(rng, o, d);
    const nearest want = brute_force(scene, o, d, 0.5, 1e37);
    const nearest got = through_grid(root, o, d, 0.5, 1e37);
    ASSERT_EQ(got.object != nullptr, want.object != nullptr) << "ray " << i;
    if (!want.object) continue;
    ++hits;
    EXPECT_EQ(got.t, want.t) << "ray " << i;
    if (got.t == want.t) {
      EXPECT_EQ(got.object, want.object) << "ray " << i;
    }
    // Shadow rays over a random part of the same ray.
    const double t1 = std::uniform_real_distribution<double>(1, 200)(rng);
    double want_filter[3] = {1, 1, 1}, got_filter[3] = {1, 1, 1};
    for (mos_object* object : scene) mos_shadow(object, 0.5, t1, o, d, want_filter);
    mos_shadow(root, 0.5, t1, o, d, got_filter);
    EXPECT_EQ(got_filter[0], want_filter[0]) << "shadow " << i;
  }
  EXPECT_GT(hits, 500);
}

// The walks' set-up (clip to the box, entry cell, boundaries) on the processor's vectors
// and without: the same hits, the same t and the same shadow filters, for rays from inside
// and outside the box, along the axes and starting on its faces.
TEST(Grid, WalksWithAndWithoutVectorsAgree) {
  register_test_classes();
  std::mt19937 rng(41);
  const std::vector<mos_object*> scene = random_scene(rng, 300);
  s_grid* root = bin_scene(scene, 0);
  std::uniform_real_distribution<double> face(0, 100);
  int hits = 0;
  for (int i = 0; i < 4000; ++i) {
    double o[3], d[3];
    random_ray(rng, o, d);
    if (i % 7 == 0) o[rng() % 3] = rng() % 2 ? 100 : 0;  // on a face of the box
    const double t_min = i % 2 ? 0.5 : face(rng), t1 = t_min + face(rng);
    nearest got[2];
    double filter[2][3] = {{1, 1, 1}, {1, 1, 1}};
    for (int vectors = 0; vectors < 2; ++vectors) {
      ray_set_vectors(vectors != 0);
      got[vectors] = through_grid(root, o, d, t_min, 1e37);
      mos_shadow(root, t_min, t1, o, d, filter[vectors]);
    }
    ray_set_vectors(true);
    if (got[0].object) ++hits;
    EXPECT_EQ(got[1].object, got[0].object) << "ray " << i;
    EXPECT_EQ(got[1].t, got[0].t) << "ray " << i;
    EXPECT_EQ(filter[1][0], filter[0][0]) << "shadow " << i;
  }
  EXPECT_GT(hits, 200);
}

// A ray that moves along no axis (a direction of zeros, or one normalised from zeros) ends
// its walk in the cell it starts in, however far its end lies: the farthest hit of
// secondary rays and beyond, with vectors and without, in an empty cell and among objects.
TEST(Grid, RaysThatGoNowhereEndTheirWalk) {
  register_test_classes();
  std::mt19937 rng(7);
  const std::vector<mos_object*> scene = random_scene(rng, 300);
  s_grid* root = bin_scene(scene, 0);
  const double nan = std::nan("");
  const double directions[][3] = {{0, 0, 0}, {-0.0, 0, -0.0}, {nan, nan, nan}, {0, nan, 0}};
  const double origins[][3] = {{50, 50, 50}, {1, 1, 1}, {99.5, 0.5, 50}};
  for (int vectors = 0; vectors < 2; ++vectors) {
    ray_set_vectors(vectors != 0);
    for (const auto& d : directions)
      for (const auto& o : origins)
        for (const double t_end : {1e38, 2e38}) {
          EXPECT_EQ(through_grid(root, o, d, 0.5, t_end).object, nullptr) << o[0] << " " << t_end;
          double filter[3] = {1, 1, 1};
          mos_shadow(root, 0.5, t_end, o, d, filter);
          EXPECT_EQ(filter[0], 1.0) << o[0] << " " << t_end;
        }
  }
  ray_set_vectors(true);
}

// The objects of every inner cell, in list order, cell by cell.
std::vector<std::vector<mos_object*>> cell_lists(const s_grid* root) {
  std::vector<std::vector<mos_object*>> lists;
  for (int n = 0; n < root->capacity; ++n) {
    if (!root->cell[n]) continue;
    const auto* inner = static_cast<const s_grid*>(root->cell[n]->data);
    for (int m = 0; m < inner->capacity; ++m) {
      lists.emplace_back();
      for (const mos_link* node = inner->cell[m]; node; node = node->next)
        lists.back().push_back(node->data);
    }
  }
  return lists;
}

TEST(Grid, BinningOnSeveralThreadsGivesTheSameCellLists) {
  register_test_classes();
  std::mt19937 rng(7);
  const std::vector<mos_object*> scene = random_scene(rng, 800);
  const auto serial = cell_lists(bin_scene(scene, 0));
  for (int threads : {2, 4, 7}) EXPECT_EQ(cell_lists(bin_scene(scene, threads)), serial) << threads;
  // The serial lists hold the objects in the order they were linked.
  for (const auto& list : serial)
    for (size_t i = 1; i < list.size(); ++i) {
      size_t a = 0, b = 0;
      while (scene[a] != list[i - 1]) ++a;
      while (scene[b] != list[i]) ++b;
      ASSERT_LT(a, b);
    }
}

TEST(Grid, EqualHitsGoToTheFirstObjectOnAnyThreadCount) {
  register_test_classes();
  const double a[3] = {10, 10, 50}, b[3] = {90, 10, 50}, c[3] = {10, 90, 50};
  std::vector<mos_object*> scene;
  for (int i = 0; i < 5; ++i) scene.push_back(make_test_triangle(a, b, c));
  const double o[3] = {30, 30, 0}, d[3] = {0, 0, 1};
  for (int threads : {0, 4}) {
    s_grid* root = bin_scene(scene, threads);
    EXPECT_EQ(through_grid(root, o, d, 0.5, 1e37).object, scene[0]) << threads;
  }
}

TEST(Grid, RaysStartingOnTheFarFaces) {
  register_test_classes();
  const double blo[3] = {90, 40, 40}, bhi[3] = {100, 60, 60};
  const double flo[3] = {40, 90, 40}, fhi[3] = {60, 100, 100};
  const std::vector<mos_object*> scene = {make_test_box(blo, bhi), make_test_box(flo, fhi)};
  s_grid* root = bin_scene(scene, 0);
  struct {
    const char* what;
    double o[3], d[3];
  } cases[] = {
      {"on the face x = 100, inward", {100, 50, 50}, {-1, 0, 0}},
      {"on the face x = 100, along it", {100, 45, 45}, {0, 1, 0}},
      {"on the face y = 100, along it", {50, 100, 50}, {0, 0, 1}},
      {"on the face y = 100, away from it", {50, 100, 50}, {0, 1, 0}},
      {"in the far corner, inward", {100, 100, 100}, {-1, 0, 0}},
      {"in the far corner, along an edge", {100, 100, 100}, {0, 0, -1}},
      {"in the far corner, diagonally", {100, 100, 100}, {-0.6, -0.64, -0.48}},
  };
  for (const auto& c : cases) {
    const nearest want = brute_force(scene, c.o, c.d, 0.5, 1e37);
    const nearest got = through_grid(root, c.o, c.d, 0.5, 1e37);
    EXPECT_EQ(got.object, want.object) << c.what;
    EXPECT_EQ(got.t, want.t) << c.what;
  }
  // From 1e17 away the point where the ray enters the box rounds to 32 on a box 25 wide,
  // more than one cell beyond its far face: the walk starts in the last cell, not past it.
  const double small_lo[3] = {5, 5, 5}, small_hi[3] = {20, 20, 20};
  const std::vector<mos_object*> small = {make_test_box(small_lo, small_hi)};
  s_grid* small_root = bin_scene(small, 0, 25);
  const double far_o[3] = {1e17, 12.3, 12.7}, far_d[3] = {-1, 0, 0};
  double t0 = 0, t1 = 1e37;
  ASSERT_TRUE(clip_segment_to_box(small_root->lo, small_root->hi, far_o, far_d, &t0, &t1));
  ASSERT_GT((far_o[0] - t0 - small_root->lo[0]) / small_root->delta[0], small_root->cells[0] + 1);
  const nearest got = through_grid(small_root, far_o, far_d, 0.5, 1e37);
  EXPECT_TRUE(got.object == nullptr || got.object == small[0]);
}

TEST(Grid, FineCells) {
  register_test_classes();
  const double lo[3] = {0, 0, 0}, hi[3] = {100, 100, 100};
  s_grid* root = make_root(lo, hi);  // 8 x 8 x 8 cells of 12.5: 64 fine cells a side
  struct {
    double p[3];
    int i, j, k;
  } index_cases[] = {{{0, 0, 0}, 0, 0, 0},         {{99.9, 50, 1.5625}, 63, 32, 1},
                     {{-0.5, 100, 250}, 0, 64, 64}, {{-30, -1.5625, 1e300}, -1, -1, 64}};
  for (const auto& c : index_cases) {
    int i, j, k;
    s_grid_fine_index(root, c.p[0], c.p[1], c.p[2], &i, &j, &k);
    EXPECT_EQ(i, c.i) << c.p[0];
    EXPECT_EQ(j, c.j) << c.p[1];
    EXPECT_EQ(k, c.k) << c.p[2];
  }
  double box_lo[3], box_hi[3];
  s_grid_fine_box(root, 9, 0, 63, box_lo, box_hi);
  EXPECT_EQ(box_lo[0], 9 * 12.5 / 8);
  EXPECT_EQ(box_hi[2], 63 * 12.5 / 8 + 12.5 / 8);
  const double blo[3] = {1, 1, 1}, bhi[3] = {2, 2, 2};
  test_box* box = make_test_box(blo, bhi);
  intptr_t found = -1;
  s_grid_fine_lookup(root, &found, 9, 0, 63);
  EXPECT_EQ(found, 1);
  s_grid_fine_insert(root, box, 9, 0, 63);
  s_grid_fine_insert(root, box, 64, 0, 0);  // outside: ignored
  s_grid_fine_lookup(root, &found, 9, 0, 63);
  EXPECT_EQ(found, reinterpret_cast<intptr_t>(box));
  s_grid_fine_lookup(root, &found, 10, 0, 63);
  EXPECT_EQ(found, 1);
  s_grid_fine_lookup(root, &found, -1, 0, 0);
  EXPECT_EQ(found, 0);
  s_grid_fine_lookup(root, &found, 64, 0, 0);
  EXPECT_EQ(found, 0);
}

TEST(Grid, LinkHeapHandsOutClearedNodes) {
  // Kept to the end: the heap never gives nodes back.
  static std::vector<mos_link*>& nodes = *new std::vector<mos_link*>;
  for (int i = 0; i < 250; ++i) {
    mos_link* node = link_alloc();
    ASSERT_EQ(node->data, nullptr);
    ASSERT_EQ(node->next, nullptr);
    node->next = node;
    nodes.push_back(node);
  }
  for (size_t i = 0; i < nodes.size(); ++i)
    for (size_t j = i + 1; j < nodes.size() && j < i + 3; ++j) ASSERT_NE(nodes[i], nodes[j]);
}

}  // namespace
