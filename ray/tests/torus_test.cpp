// Torus pieces and the closed-form polynomial solvers: solver tables against reference
// roots, ray tables (hits, misses, tangents, window ends, cut pieces) at unit size and at
// the size of drawings scaled by a million, normals, the cell test, the root cache and
// texture values of pieces without extent.
#include "ray/torus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ray/grid.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/revolution.h"
#include "ray/tests/mos_support.h"
#include "ray/workers.h"
#include "util/vec3.h"

namespace {

constexpr double kTorusPi = M_PI;

using Root = std::pair<double, double>;

std::vector<Root> sorted_roots(const double (*roots)[2], int n) {
  std::vector<Root> out;
  for (int i = 0; i < n; ++i) out.emplace_back(roots[i][0], roots[i][1]);
  std::sort(out.begin(), out.end());
  return out;
}

// The tolerance of a root: simple roots within 1e-9 relative, roots of a multiple factor
// within about the square root of the machine epsilon.
void expect_roots(const std::vector<Root>& got, const std::vector<Root>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Relative to the root's magnitude (absolute only for a root at 0).
    const double magnitude = std::hypot(want[i].first, want[i].second);
    const double size = magnitude > 0 ? magnitude : 1.0;
    EXPECT_NEAR(got[i].first, want[i].first, tolerance * size) << i;
    EXPECT_NEAR(got[i].second, want[i].second, tolerance * size) << i;
  }
}

// Reference roots from numpy.roots of the same coefficients, sorted by (real, imaginary).
struct PolyCase {
  const char* what;
  std::vector<double> c;  // ascending powers
  std::vector<Root> roots;
  double tolerance;
};

TEST(TorusSolvers, QuarticRootsMatchTheReference) {
  const PolyCase cases[] = {
      {"four simple real roots",
       {24.0, -50.0, 35.0, -10.0, 1.0},
       {{1.000000000000002, 0}, {1.9999999999999805, 0}, {3.0000000000000386, 0},
        {3.9999999999999822, 0}},
       1e-9},
      {"negative leading coefficient",
       {-48.0, 100.0, -70.0, 20.0, -2.0},
       {{1.000000000000002, 0}, {1.9999999999999805, 0}, {3.0000000000000386, 0},
        {3.9999999999999822, 0}},
       1e-9},
      {"two real roots and a complex pair",
       {-0.125, 0.25, 0.875, 0.25, 1.0},
       {{-0.5000000000000001, 0}, {2.47198095326695e-17, -1.0000000000000004},
        {2.47198095326695e-17, 1.0000000000000004}, {0.25, 0}},
       1e-9},
      {"no real roots",
       {46.25, 11.5, 2.25, 4.0, 1.0},
       {{-3.0000000000000036, -0.4999999999999967}, {-3.0000000000000036, 0.4999999999999967},
        {1.0000000000000004, -1.9999999999999996}, {1.0000000000000004, 1.9999999999999996}},
       1e-9},
      {"roots of mixed size",
       {0.27, 26.113499999999995, -88.698, -4.79, 1.0},
       {{-7.499999999999999, 0}, {-0.010000000000000005, 0}, {0.3000000000000001, 0},
        {11.999999999999995, 0}},
       1e-9},
      {"a ray through both sides of a tube",
       {11.340156250000001, -27.1, 22.775, -8.0, 1.0},
       {{1.010089164915616, 0}, {1.5049479435629565, 0}, {2.4950520564370677, 0},
        {2.989910835084353, 0}},
       1e-9},
      {"two double roots",
       {4.0, -12.0, 13.0, -6.0, 1.0},
       {{0.9999999472347998, 0}, {1.0000000527652109, 0}, {1.9999999844762744, 0},
        {2.0000000155237143, 0}},
       1e-7},
  };
  for (const PolyCase& k : cases) {
    SCOPED_TRACE(k.what);
    double roots[4][2];
    solve_quartic(k.c.data(), roots);
    expect_roots(sorted_roots(roots, 4), k.roots, k.tolerance);
  }
}

TEST(TorusSolvers, CubicRootsMatchTheReference) {
  const PolyCase cases[] = {
      {"three real roots",
       {1.5, -2.0, -2.5, 1.0},
       {{-1.0000000000000004, 0}, {0.5, 0}, {3.0000000000000018, 0}},
       1e-9},
      {"one real root and a complex pair",
       {-4.0, -2.0, 0.0, 1.0},
       {{-0.9999999999999998, -1.0000000000000004}, {-0.9999999999999998, 1.0000000000000004},
        {2.0, 0}},
       1e-9},
      {"double root, positive P", {2.0, -3.0, 0.0, 1.0}, {{-2.0, 0}, {1.0, 0}, {1.0, 0}}, 1e-7},
      {"double root, negative P", {-2.0, -3.0, 0.0, 1.0}, {{-1.0, 0}, {-1.0, 0}, {2.0, 0}}, 1e-7},
      {"leading coefficient 4",
       {10.5, -82.0, -16.5, 4.0},
       {{-2.999999999999999, 0}, {0.12499999999999999, 0}, {7.000000000000002, 0}},
       1e-9},
  };
  for (const PolyCase& k : cases) {
    SCOPED_TRACE(k.what);
    double roots[3][2];
    solve_cubic(k.c.data(), roots);
    expect_roots(sorted_roots(roots, 3), k.roots, k.tolerance);
  }
}

// x^3 - 3x + 2 = (x - 1)^2 (x + 2) meets the equal-roots branch exactly (Q^3 + P^2 = 0):
// the single root is the negative one.
TEST(TorusSolvers, CubicDoubleRootBranchKeepsTheSigns) {
  const double c[4] = {2, -3, 0, 1};
  double roots[3][2];
  solve_cubic(c, roots);
  EXPECT_EQ(roots[0][0], -2);
  EXPECT_EQ(roots[1][0], 1);
  EXPECT_EQ(roots[2][0], 1);
}

TEST(TorusSolvers, ComplexSquareRoot) {
  const struct {
    double z[2], w[2];
  } cases[] = {
      {{4, 0}, {2, 0}},   {{-4, 0}, {0, 2}},    {{0, 2}, {1, 1}},  {{0, -2}, {1, -1}},
      {{-3, 4}, {1, 2}},  {{-3, -4}, {1, -2}},  {{0, 0}, {0, 0}},  {{-4, -0.0}, {0, 2}},
  };
  for (const auto& k : cases) {
    double w[2];
    complex_sqrt(k.z, w);
    EXPECT_NEAR(w[0], k.w[0], 1e-15) << k.z[0] << " " << k.z[1];
    EXPECT_NEAR(w[1], k.w[1], 1e-15) << k.z[0] << " " << k.z[1];
  }
}

class TorusTest : public testing::Test {
 protected:
  void SetUp() override {
    register_object_classes();
    ray_opt = RayOptions();
    ray_thread_shading_state()->torus_cache = torus_root_cache{};
  }
  void create_root(double size) {
    const double lo[3] = {-size, -size, -size}, hi[3] = {size, size, size};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
  }
  // A torus piece about the Z axis through `at` (times scale), R and a times scale.
  torus* make(double scale, const double at[3], double R, double a, double rev_start = 0,
              double rev_sweep = 2 * kTorusPi, double prof_start = 0, double prof_sweep = 2 * kTorusPi,
              const double frame[9] = nullptr) {
    static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double c[3];
    vec3::scale(c, at, scale);
    const mos_link* before = static_cast<s_grid*>(scene_root)->objects;
    torus_create(&header, 0, 0, 1, 1, scale * (std::fabs(R) + a), c, frame ? frame : identity,
                 scale * R, rev_start, rev_sweep, scale * a, prof_start, prof_sweep);
    const mos_link* after = static_cast<s_grid*>(scene_root)->objects;
    return after == before ? nullptr : static_cast<torus*>(after->data);
  }
  PWRF_CPLXHEAD header{};
};

// Where a ray meets a torus piece of R 3, a 1 about Z through the centre; lengths in units
// of the scale. t_hit < 0: no hit.
struct TorusRayCase {
  const char* what;
  double R, a;
  double rev_start, rev_sweep, prof_start, prof_sweep;
  double o[3], d[3];
  double t_min, t_best;
  double t_hit;
  double tolerance;  // relative to the scale
};

TEST_F(TorusTest, RaysFindTheNearestRootThatIsKept) {
  const double W = 2 * kTorusPi;
  const TorusRayCase cases[] = {
      {"along the axis through the hole", 3, 1, 0, W, 0, W, {0, 0, 10}, {0, 0, -1}, 0.5, 1e30, -1, 0},
      {"through both sides of the tube", 3, 1, 0, W, 0, W, {-10, 0, 0}, {1, 0, 0}, 0.5, 1e30, 6, 1e-9},
      {"start inside the tube", 3, 1, 0, W, 0, W, {-3, 0, 0}, {1, 0, 0}, 0.5, 1e30, 1, 1e-9},
      {"window starts past the first crossing", 3, 1, 0, W, 0, W, {-10, 0, 0}, {1, 0, 0}, 7, 1e30, 8, 1e-9},
      {"window ends before the first crossing", 3, 1, 0, W, 0, W, {-10, 0, 0}, {1, 0, 0}, 0.5, 5.9, -1, 0},
      {"slanted through the tube", 3, 1, 0, W, 0, W, {-3, -10, 0.5}, {0, 1, 0}, 0.5, 1e30, 10 - std::sqrt(std::pow(3 + std::sqrt(0.75), 2) - 9), 1e-6},
      {"tangent to the top of the tube", 3, 1, 0, W, 0, W, {-10, 0, 1}, {1, 0, 0}, 0.5, 1e30, 7, 1e-7},
      {"just above the tube", 3, 1, 0, W, 0, W, {-10, 0, 1.001}, {1, 0, 0}, 0.5, 1e30, -1, 0},
      {"quarter turn: near side cut away", 3, 1, 0, kTorusPi / 2, 0, W, {-10, 0.5, 0}, {1, 0, 0}, 0.5, 1e30, 10 + std::sqrt(4 - 0.25), 1e-9},
      {"quarter turn: outside the wedge", 3, 1, 0, kTorusPi / 2, 0, W, {-10, -0.5, 0}, {1, 0, 0}, 0.5, 1e30, -1, 0},
      {"three-quarter turn keeps one half-plane", 3, 1, 0, 1.5 * kTorusPi, 0, W, {-10, 0.5, 0}, {1, 0, 0}, 0.5, 1e30, 10 - std::sqrt(16 - 0.25), 1e-9},
      {"three-quarter turn: both half-planes cut", 3, 1, 0, 1.5 * kTorusPi, 0, W, {3, -10, 0}, {0, 1, 0}, 0.5, 1e30, 10 + std::sqrt(7.0), 1e-9},
      {"outer half of the profile only", 3, 1, 0, W, 1.5 * kTorusPi, kTorusPi, {-10, 0, 0}, {1, 0, 0}, 0.5, 1e30, 6, 1e-9},
      {"inner half of the profile only", 3, 1, 0, W, kTorusPi / 2, kTorusPi, {-10, 0, 0}, {1, 0, 0}, 0.5, 1e30, 8, 1e-9},
      {"negative R: the far side crossing the axis", -0.5, 1, 0, W, 2 * kTorusPi - kTorusPi / 3, 2 * kTorusPi / 3, {-10, 0, 0}, {1, 0, 0}, 0.5, 1e30, 9.5, 1e-9},
      {"negative R: above the kept arc", -0.5, 1, 0, W, 2 * kTorusPi - kTorusPi / 3, 2 * kTorusPi / 3, {0.2, -10, 0.9}, {0, 1, 0}, 0.5, 1e30, -1, 0},
  };
  const double at[3] = {2, -1, 0.5};
  for (double scale : {1.0, 1e6}) {
    create_root(20 * scale);
    for (const TorusRayCase& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << " at scale " << scale);
      torus* t = make(scale, at, k.R, k.a, k.rev_start, k.rev_sweep, k.prof_start, k.prof_sweep);
      ASSERT_NE(t, nullptr);
      double o[3], d[3];
      for (int i = 0; i < 3; ++i) o[i] = scale * (at[i] + k.o[i]);
      vec3::copy(d, k.d);
      vec3::normalize(d);
      double t_min = k.t_min * scale, t_best = k.t_best * scale;
      mos_object* hit_object = nullptr;
      mos_hit hit{};
      mos_intersect(t, &t_min, &t_best, o, d, &hit_object, &hit);
      if (k.t_hit < 0) {
        EXPECT_EQ(hit_object, nullptr) << hit.t / scale;
      } else {
        ASSERT_EQ(hit_object, t);
        EXPECT_NEAR(hit.t / scale, k.t_hit, k.tolerance);
        EXPECT_EQ(t_best, hit.t);
      }
    }
  }
}

// A second call with the same ray and torus takes the cached roots (a root planted in
// the cache comes back); another torus or another ray solves afresh.
TEST_F(TorusTest, SameRayAndTorusReuseTheRoots) {
  create_root(20);
  const double at[3] = {0, 0, 0}, far_at[3] = {0, 0, 5};
  torus* t = make(1, at, 3, 1);
  torus* other = make(1, far_at, 3, 1);
  const double o[3] = {-10, 0, 0}, d[3] = {1, 0, 0};
  auto hit_t = [&](torus* which, const double* origin) {
    double t_min = 0.5, t_best = 1e30;
    mos_object* hit_object = nullptr;
    mos_hit hit{};
    mos_intersect(which, &t_min, &t_best, origin, d, &hit_object, &hit);
    return hit_object ? hit.t : -1.0;
  };
  EXPECT_NEAR(hit_t(t, o), 6, 1e-9);
  torus_root_cache& cache = ray_thread_shading_state()->torus_cache;
  ASSERT_EQ(cache.object, t);
  ASSERT_EQ(cache.count, 4);
  cache.roots[0] = -0.5;  // scaled by 1 / (R + a): t = 10 - 2
  EXPECT_NEAR(hit_t(t, o), 8, 1e-9);
  EXPECT_EQ(hit_t(other, o), -1.0);
  EXPECT_EQ(cache.object, other);
  EXPECT_NEAR(hit_t(t, o), 6, 1e-9);
  const double shifted[3] = {-10, 0, 0.5};
  EXPECT_NEAR(hit_t(t, shifted), 10 - std::sqrt(std::pow(3 + std::sqrt(0.75), 2)), 1e-9);
}

// Normals at hits from both sides of the tube and on a negative-R piece, turned against
// the ray, at unit size and at a million.
TEST_F(TorusTest, NormalsPointFromTheTubeAgainstTheRay) {
  const struct {
    const char* what;
    double R, prof_start, prof_sweep;
    double o[3], d[3];
    double n[3];
  } cases[] = {
      {"outer side", 3, 0, 2 * kTorusPi, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}},
      {"inner side from the hole", 3, 0, 2 * kTorusPi, {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}},
      {"top of the tube", 3, 0, 2 * kTorusPi, {3, 0, 5}, {0, 0, -1}, {0, 0, 1}},
      {"slanted", 3, 0, 2 * kTorusPi, {3 + std::sqrt(0.5), 0, 5}, {0, 0, -1},
       {std::sqrt(0.5), 0, std::sqrt(0.5)}},
      {"negative R", -0.5, 2 * kTorusPi - kTorusPi / 3, 2 * kTorusPi / 3, {-10, 0, 0}, {1, 0, 0}, {-1, 0, 0}},
  };
  const double at[3] = {2, -1, 0.5};
  for (double scale : {1.0, 1e6}) {
    create_root(20 * scale);
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << " at scale " << scale);
      torus* t = make(scale, at, k.R, 1, 0, 2 * kTorusPi, k.prof_start, k.prof_sweep);
      double o[3];
      for (int i = 0; i < 3; ++i) o[i] = scale * (at[i] + k.o[i]);
      double t_min = 1e-6 * scale, t_best = 1e30;
      mos_object* hit_object = nullptr;
      mos_hit hit{};
      mos_intersect(t, &t_min, &t_best, o, k.d, &hit_object, &hit);
      ASSERT_EQ(hit_object, t);
      double n[3], n2[3];
      mos_normal(t, n, n2, o, k.d, &hit);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(n[i], k.n[i], 1e-6) << i;
        EXPECT_EQ(n[i], n2[i]);
      }
    }
  }
}

// The cell test and the range on both sides of the tube, in the hole, past a wedge and on
// both sides of a negative-R piece's chord; the range of a negative-R piece is its own.
TEST_F(TorusTest, CellsMeetThePieceWhereItIs) {
  const double at[3] = {2e6, -1e6, 5e5};
  const double scale = 1e6;
  create_root(20 * scale);
  const struct {
    const char* what;
    double R, rev_sweep, prof_start, prof_sweep;
    double cell[3];  // centre of a cell of side 0.1
    int overlaps;
  } cases[] = {
      {"on the outer side", 3, 2 * kTorusPi, 0, 2 * kTorusPi, {4, 0, 0}, 1},
      {"inside the tube", 3, 2 * kTorusPi, 0, 2 * kTorusPi, {3, 0, 0}, 0},
      {"in the hole", 3, 2 * kTorusPi, 0, 2 * kTorusPi, {0.5, 0.5, 0}, 0},
      {"beyond the tube", 3, 2 * kTorusPi, 0, 2 * kTorusPi, {0, 0, 3}, 0},
      {"on the tube inside the wedge", 3, kTorusPi / 2, 0, 2 * kTorusPi, {0, 4, 0}, 1},
      {"on the tube outside the wedge", 3, kTorusPi / 2, 0, 2 * kTorusPi, {0, -4, 0}, 0},
      {"on the negative-R piece", -0.5, 2 * kTorusPi, 2 * kTorusPi - kTorusPi / 3, 2 * kTorusPi / 3, {0.5, 0, 0}, 1},
      {"on the cut part of the negative-R torus", -0.5, 2 * kTorusPi, 2 * kTorusPi - kTorusPi / 3,
       2 * kTorusPi / 3, {0, 1.5, 0}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    torus* t = make(scale, at, k.R, 1, 0, k.rev_sweep, k.prof_start, k.prof_sweep);
    double lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = scale * (at[i] + k.cell[i] - 0.05);
      hi[i] = scale * (at[i] + k.cell[i] + 0.05);
    }
    int overlaps = -1;
    mos_bin(t, lo, hi, &overlaps);
    EXPECT_EQ(overlaps, k.overlaps);
  }
  torus* spindle = make(scale, at, -0.5, 1, 0, 2 * kTorusPi, 2 * kTorusPi - kTorusPi / 3, 2 * kTorusPi / 3);
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  mos_calc_range(spindle, lo, hi);
  EXPECT_NEAR(hi[0] - at[0] * scale, 0.5 * scale, 1e-9 * scale);
  EXPECT_NEAR(hi[2] - at[2] * scale, 1 * scale, 1e-9 * scale);
}

// Pieces without revolution or profile extent give finite texture values, and a whole
// torus's values lie in [0, 1].
TEST_F(TorusTest, TextureValuesStayFinite) {
  create_root(20);
  const double at[3] = {0, 0, 0};
  const double point[3] = {0, 4, 0};  // outer equator at a quarter turn
  const struct {
    const char* what;
    double rev_sweep, prof_start, prof_sweep;
  } cases[] = {
      {"whole torus", 2 * kTorusPi, 0, 2 * kTorusPi},
      {"no revolution extent", 0, 0, 2 * kTorusPi},
      {"no profile extent", 2 * kTorusPi, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    torus* t = make(1, at, 3, 1, 0, k.rev_sweep, k.prof_start, k.prof_sweep);
    double u, v, pu[3], pv[3], ng[3];
    int flag = 0;
    mos_hit hit{};
    mos_get_uv(t, hit, point, &u, &v, &flag);
    EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
    EXPECT_EQ(flag, 1);
    mos_texture_map(t, &hit, point, &u, &v, pu, pv, ng);
    EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(ng[i]));
    if (k.rev_sweep > 0 && k.prof_sweep > 0) {
      EXPECT_NEAR(u, 0.5, 1e-12);   // the tube angle 0, moved by half a turn
      EXPECT_NEAR(v, 0.25, 1e-12);  // a quarter turn round
    }
  }
}

}  // namespace

#include "commline/commline.h"
#include "ray/tests/design_view_support.h"
#include "scanshade/tests/test_raster.h"

namespace {

class TorusDesignTest : public DesignViewTest {};

// A circle revolved a whole turn about an axis it does not reach, read from a design file
// in design-file units (torus radii 20000 and 5000), rendered seen from above its plane:
// one torus piece and no tiles, the hole and the tube where they belong, and no pixel of
// the one kind (background or torus) whose four neighbours are all of the other kind.
TEST_F(TorusDesignTest, RevolvedCircleRendersWithoutSpeckles) {
  constexpr int kWidth = 160, kHeight = 120;
  constexpr uint32_t kBackground = 0x102030;
  std::vector<std::vector<bool>> first;
  // The same drawing in small, middling and large units gives the same picture.
  for (double scale : {0.01, 1.0, 50.0}) {
    SCOPED_TRACE(scale);
    auto at = [&](double x, double y, double z) {
      return std::to_string(x * scale) + " " + std::to_string(y * scale) + " " +
             std::to_string(z * scale);
    };
    const double rule[2] = {25000 * scale, 10000 * scale};
    const std::vector<dgnwrite::Words> elements = revolved_surface(
        0, 360, 5000 * scale, 20000 * scale, 10000 * scale, rule, rule);
    open_design(elements, {{"EyePoint", at(0, -60000, 50000)},
                           {"TargetPoint", at(0, 0, 10000)},
                           {"EPtoScreenDis", "150"},
                           {"SunVector", "0.3 -0.5 1"},
                           {"X_max", std::to_string(kWidth - 1)},
                           {"Y_max", std::to_string(kHeight - 1)}});
    ASSERT_TRUE(set_default_file_specs("tiff,uncompressed"));
    std::map<int, int> kinds = load_design_scene();
    ASSERT_NE(scene_root, nullptr);
    EXPECT_EQ(kinds[MOS_CLASS_TORUS], 1);
    EXPECT_EQ(kinds[MOS_CLASS_TILE], 0);
    ray_design.background = kBackground;
    ray_preprocess_scene();
    const std::string image = dir_ / "torus.tif";
    ASSERT_EQ(trace_image(image.c_str(), 0, 0, kWidth - 1, kHeight - 1), 1);
    std::vector<std::vector<bool>> cover;
    int w = 0, h = 0;
    ASSERT_TRUE(
        read_rgb_rows(image, &w, &h, [&](int, const auto& r, const auto& g, const auto& b) {
          std::vector<bool> row;
          for (size_t x = 0; x < r.size(); ++x)
            row.push_back((uint32_t(r[x]) << 16 | uint32_t(g[x]) << 8 | b[x]) != kBackground);
          cover.push_back(row);
        }));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    int covered = 0, differ = 0;
    if (first.empty()) first = cover;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        covered += cover[y][x];
        differ += cover[y][x] != first[y][x];
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) continue;
        const bool c = cover[y][x];
        EXPECT_FALSE(cover[y - 1][x] != c && cover[y + 1][x] != c && cover[y][x - 1] != c &&
                     cover[y][x + 1] != c)
            << "speckle at " << x << ", " << y;
      }
    EXPECT_GT(covered, w * h / 20);
    EXPECT_FALSE(cover[h / 2][w / 2]) << "the hole is open";
    EXPECT_LE(differ, 8) << "pixels unlike those of the smallest units";
  }
}

}  // namespace
