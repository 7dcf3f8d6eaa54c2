// Revolved ellipses and the interval root search: first roots of simple, double and close
// roots and of near misses, ray hits of a ring with an elliptic section (at the scale of
// a DXF drawing too), the cuts of wedge and profile chord, normals and texture values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ray/camera.h"
#include "ray/grid.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/revolution.h"
#include "ray/revolved_ellipse.h"
#include "ray/tests/design_view_support.h"
#include "ray/tests/mos_support.h"
#include "util/vec3.h"

namespace {

constexpr double kRevolvedEllipsePi = M_PI;

// Coefficients, lowest first, of the product of the factors (x - r) and of the quadratics
// (x - m)^2 + g.
std::vector<double> poly(const std::vector<double>& roots, double m = 0, double g = -1) {
  std::vector<double> c = {1};
  auto times = [&c](const std::vector<double>& f) {
    std::vector<double> out(c.size() + f.size() - 1, 0.0);
    for (size_t i = 0; i < c.size(); ++i)
      for (size_t j = 0; j < f.size(); ++j) out[i + j] += c[i] * f[j];
    c = out;
  };
  for (double r : roots) times({-r, 1});
  if (g >= 0) times({m * m + g, -2 * m, 1});
  return c;
}

TEST(RootSearch, FirstRootInTheInterval) {
  struct Case {
    const char* what;
    std::vector<double> c;
    double lo, hi;
    bool found;
    double root;
  };
  const Case cases[] = {
      {"quadratic", poly({1, 2}), 0, 5, true, 1},
      {"quadratic, window past the first", poly({1, 2}), 1.5, 5, true, 2},
      {"four simple roots", poly({1, 2, 3, 4}), 0, 10, true, 1},
      {"from inside", poly({1, 2, 3, 4}), 2.5, 10, true, 3},
      {"none in the window", poly({1, 2, 3, 4}), 4.5, 10, false, 0},
      {"double root (tangent)", poly({2, 2, -5, -6}), 0, 10, true, 2},
      {"close pair", poly({1, 1.0005, 7, 8}), 0, 10, true, 1},
      // Three roots in one sixteenth of the window: the first is refined, not the
      // derivative's root between them.
      {"cluster in a wide window", poly({1, 1.3, 1.35, 90}), 0, 100, true, 1},
      // A near miss before two real roots: the graze is no root, the search goes on.
      {"near miss, then roots", poly({6, 7}, 2, 1e-4), 0, 10, true, 6},
      {"near miss only", poly({}, 2, 1e-4), 0, 10, false, 0},
      {"graze within tolerance", poly({6, 7}, 2, 1e-12), 0, 10, true, 2},
      {"large coordinates", poly({3e6, 3.2e6, 9e6, 9.4e6}), 1e6, 2e7, true, 3e6},
  };
  for (const Case& k : cases) {
    std::vector<double> c = k.c;
    double t = -1;
    const double tol = 0.001;
    const int got = find_first_root(int(c.size()), c.data(), k.lo, k.hi, &t, tol);
    EXPECT_EQ(got, k.found ? 1 : 0) << k.what << " t " << t;
    if (k.found && got) {
      EXPECT_NEAR(t, k.root, 2 * tol * std::fmax(1.0, 1e-6 * k.root)) << k.what;
    }
  }
}

TEST(RootSearch, SignChangesCountRootsInTheWindow) {
  struct Case {
    std::vector<double> c;
    double lo, hi;
    int changes;
  };
  const Case cases[] = {{poly({1, 2}), 0, 5, 2},   {poly({1, 2}), 1.5, 5, 1},
                        {poly({1, 2}), 3, 5, 0},   {poly({1, 2, 3, 4}), 0, 10, 4},
                        {poly({}, 2, 1), 3, 5, 0}};
  for (const Case& k : cases) {
    std::vector<double> c = k.c, s(c.size());
    EXPECT_EQ(count_sign_changes(int(c.size()), c.data(), k.lo, k.hi, s.data()), k.changes)
        << k.lo << " " << k.hi;
  }
}

TEST(RootSearch, RefineNeedsASignChange) {
  const std::vector<double> c = poly({1, 2});
  double r = 0;
  EXPECT_EQ(refine_root(3, c.data(), 0, 1.5, &r, 1e-9), 1);
  EXPECT_NEAR(r, 1, 1e-9);
  EXPECT_EQ(refine_root(3, c.data(), 0, 0.5, &r, 1e-9), 0);
  EXPECT_EQ(bisect_root(3, c.data(), 1.5, 3, &r, 1e-9), 1);
  EXPECT_NEAR(r, 2, 1e-9);
}

class RevolvedEllipseTest : public testing::Test {
 protected:
  void SetUp() override {
    register_object_classes();
    ray_opt = RayOptions();
    tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
    create_root();
  }
  void create_root() {
    const double lo[3] = {-1e9, -1e9, -1e9}, hi[3] = {1e9, 1e9, 1e9};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
  }
  // A ring about Z through c: profile centre at R from the axis, semi-axes a (radial) and
  // b (height), every length times scale.
  revolved_ellipse* ring(double scale, double R, double a, double b, double rev_sweep = 2 * kRevolvedEllipsePi,
                         double ps = 0, double psw = 2 * kRevolvedEllipsePi, int side = 0) {
    const double c[3] = {scale * 3, scale * -2, scale * 1};
    const double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, q1[3] = {1, 0, 0};
    revolved_ellipse_create(&header, c, frame, rev_sweep, scale * R, q1, scale * a, scale * b,
                            ps, psw, side);
    return static_cast<revolved_ellipse*>(static_cast<s_grid*>(scene_root)->objects->data);
  }
  PWRF_CPLXHEAD header{};
};

struct RayCase {
  const char* what;
  double o[3], d[3];
  bool hit;
  double t;
};

// Ring R 5, a 2, b 1 centred at (3, -2, 1): rays in units of the ring, checked at scale 1
// and at the scale of a DXF drawing.
TEST_F(RevolvedEllipseTest, RingHitsAtAnyScale) {
  const RayCase cases[] = {
      {"down onto the top", {8, -2, 11}, {0, 0, -1}, true, 9},
      {"along x at mid height", {-10, -2, 1}, {1, 0, 0}, true, 6},
      {"through the hole", {3, -2, 11}, {0, 0, -1}, false, 0},
      {"just inside the rim", {-10, -2, 1.999}, {1, 0, 0}, true, 13 - 5 - 2 * std::sqrt(0.002)},
      {"near miss over the top", {-10, -2, 2.01}, {1, 0, 0}, false, 0},
      {"tangent over the top", {-10, -2, 2}, {1, 0, 0}, true, 8},
      {"from inside the tube", {8, -2, 1}, {1, 0, 0}, true, 2},
      {"pointing away", {-10, -2, 1}, {-1, 0, 0}, false, 0},
  };
  for (double scale : {1.0, 1e6}) {
    revolved_ellipse* e = ring(scale, 5, 2, 1);
    for (const RayCase& k : cases) {
      double o[3], d[3];
      vec3::scale(o, k.o, scale);
      vec3::copy(d, k.d);
      double t_min = 0.5 * scale * 1e-3, t_best = 1e37;
      mos_object* hit_object = nullptr;
      mos_hit hit{};
      r_e_intersect(e, &t_min, &t_best, o, d, &hit_object, &hit);
      EXPECT_EQ(hit_object != nullptr, k.hit) << k.what << " scale " << scale << " t " << hit.t;
      if (k.hit && hit_object) {
        EXPECT_NEAR(hit.t / scale, k.t, 2e-3) << k.what << " scale " << scale;
      }
    }
  }
}

TEST_F(RevolvedEllipseTest, WindowEndsAndCuts) {
  revolved_ellipse* full = ring(1, 5, 2, 1);
  double o[3] = {-10, -2, 1}, d[3] = {1, 0, 0};
  struct Window {
    double t_min, t_best;
    bool hit;
    double t;
  };
  // Roots at 6, 10, 16, 20.
  for (const Window& w : {Window{0.5, 5.9, false, 0}, Window{6.1, 1e37, true, 10},
                          Window{10.5, 15.9, false, 0}, Window{20.1, 1e37, false, 0}}) {
    double t_min = w.t_min, t_best = w.t_best;
    mos_object* h = nullptr;
    mos_hit hit{};
    r_e_intersect(full, &t_min, &t_best, o, d, &h, &hit);
    EXPECT_EQ(h != nullptr, w.hit) << w.t_min;
    if (w.hit && h) {
      EXPECT_NEAR(hit.t, w.t, 1e-3);
    }
  }
  // Half a revolution (local y >= 0): a ray along y passes the removed half and meets the
  // kept one. Profile cut to its outer half: the inner wall is gone.
  revolved_ellipse* half = ring(1, 5, 2, 1, kRevolvedEllipsePi);
  EXPECT_TRUE(half->flags & REVELL_REVOLUTION_CUT);
  EXPECT_FALSE(half->flags & REVELL_NARROW_WEDGE);
  revolved_ellipse* outer = ring(1, 5, 2, 1, 2 * kRevolvedEllipsePi, 1.5 * kRevolvedEllipsePi, kRevolvedEllipsePi);
  EXPECT_TRUE(outer->flags & REVELL_PROFILE_CUT);
  struct CutCase {
    revolved_ellipse* e;
    double o[3], d[3];
    bool hit;
    double t;
  };
  const CutCase cuts[] = {
      {half, {3, -12, 1}, {0, 1, 0}, true, 13},   // enters at local y = -7 (removed): far wall
      {half, {3, 12, 1}, {0, -1, 0}, true, 7},
      {outer, {3, -2, 1}, {1, 0, 0}, true, 7},   // from the axis: inner wall (x = 3) cut
      {outer, {-10, -2, 1}, {1, 0, 0}, true, 6},
  };
  for (const CutCase& k : cuts) {
    double t_min = 0.0005, t_best = 1e37;
    mos_object* h = nullptr;
    mos_hit hit{};
    r_e_intersect(k.e, &t_min, &t_best, k.o, k.d, &h, &hit);
    EXPECT_EQ(h != nullptr, k.hit);
    if (k.hit && h) {
      EXPECT_NEAR(hit.t, k.t, 1e-3);
    }
  }
}

TEST_F(RevolvedEllipseTest, CalcRangeReportsItselfMissingAndLeavesTheRange) {
  revolved_ellipse* e = ring(1, 5, 2, 1);
  double lo[3] = {1, 2, 3}, hi[3] = {4, 5, 6};
  testing::internal::CaptureStdout();
  r_e_calc_range(e, lo, hi);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("r_e_calc_range on obj"), std::string::npos);
  EXPECT_NE(said.find("not implemented\n"), std::string::npos);
  EXPECT_EQ(said.find("not implemented"), said.rfind("not implemented"));
  EXPECT_EQ(lo[0], 1);
  EXPECT_EQ(hi[2], 6);
}

// A profile with a semi-axis of 0 has no area and no conic: it is tessellated, not traced.
TEST_F(RevolvedEllipseTest, ProfileWithoutAreaBecomesTiles) {
  for (auto [a, b] : {std::pair{0.0, 1.0}, std::pair{2.0, 0.0}}) {
    create_root();
    const double c[3] = {0, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, q1[3] = {1, 0, 0};
    revolved_ellipse_create(&header, c, frame, 2 * kRevolvedEllipsePi, 5, q1, a, b, 0, 2 * kRevolvedEllipsePi, 0);
    int tiles = 0;
    for (const mos_link* n = static_cast<s_grid*>(scene_root)->objects; n; n = n->next) {
      EXPECT_NE(n->data->class_id, MOS_CLASS_REVOLVED_ELLIPSE) << a << " " << b;
      tiles += n->data->class_id == MOS_CLASS_TILE;
    }
    EXPECT_GT(tiles, 0) << a << " " << b;
  }
}

TEST_F(RevolvedEllipseTest, NormalsFaceTheRayAndTextureIsFinite) {
  revolved_ellipse* e = ring(1, 5, 2, 1);
  const double o[3] = {8, -2, 11}, d[3] = {0, 0, -1};
  mos_hit hit{9, {0, 0}};
  double n[3], n2[3];
  r_e_normal(e, n, n2, o, d, &hit);
  EXPECT_NEAR(n[2], 1, 1e-9);
  const double o2[3] = {-10, -2, 1}, d2[3] = {1, 0, 0};
  hit.t = 3;
  r_e_normal(e, n, n2, o2, d2, &hit);
  EXPECT_NEAR(n[0], -1, 1e-9);
  // Texture on the outer equator at longitude 0 and on the axis of a piece that touches it.
  const double p[3] = {10, -2, 1};
  double u, v, pu[3], pv[3], ng[3];
  int flag = 0;
  r_e_get_uv(e, hit, p, &u, &v, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_NEAR(u, 0, 1e-12);
  r_e_texture_map(e, &hit, p, &u, &v, pu, pv, ng);
  for (double x : {u, v, pu[0], pu[2], pv[1], ng[0]}) EXPECT_TRUE(std::isfinite(x));
  revolved_ellipse* touching = ring(1, 2, 2, 1, 2 * kRevolvedEllipsePi, 1.5 * kRevolvedEllipsePi, kRevolvedEllipsePi);
  const double on_axis[3] = {3, -2, 1};
  r_e_texture_map(touching, &hit, on_axis, &u, &v, pu, pv, ng);
  for (double x : {u, v, pu[0], pv[0], ng[0]}) EXPECT_TRUE(std::isfinite(x));
}

}  // namespace

namespace {

class RevolvedEllipseDesignTest : public DesignViewTest {};

// Surfaces of revolution of a design file whose profile is a whole ellipse in the x-z
// plane (centre cx from the axis, semi-axes a across and b up, at height 10000), turned a
// whole time about z: a flat ring off the axis, and an egg on it (cut at the axis into
// pieces). Primary rays through the camera find the surface exactly where the ray passes
// inside the profile: no speckles inside or outside the silhouette; pixels whose ray only
// grazes the surface are not judged.
TEST_F(RevolvedEllipseDesignTest, RevolvedEllipticProfilesCoverTheirSilhouette) {
  struct Case {
    double cx, a, b;
    int pieces;
  };
  for (const Case& k : {Case{20000, 8000, 4000, 1}, Case{0, 5000, 9000, 3}}) {
    SCOPED_TRACE(k.cx);
    const std::vector<dgnwrite::Words> elements =
        revolved_profile(0, 360, k.a, k.b, {k.cx, 0, 10000}, k.cx + k.a, 10000, 10000);
    open_design(elements, {{"EyePoint", "0 -90000 16000"}, {"EPtoScreenDis", "800"}});
    load_design_scene();
    int pieces = 0, others = 0;
    for (const mos_link* n = static_cast<s_grid*>(scene_root)->objects; n; n = n->next)
      ++(n->data->class_id == MOS_CLASS_REVOLVED_ELLIPSE ? pieces : others);
    EXPECT_EQ(pieces, k.pieces);
    EXPECT_EQ(others, 0);
    ray_preprocess_scene();
    ASSERT_EQ(camera_select_function(), 1);
    const double reach = k.cx + std::fmax(k.a, k.b);
    int hits = 0, wrong = 0;
    for (int y = 0; y < ray_camera.height; y += 4)
      for (int x = 0; x < ray_camera.width; x += 4) {
        double o[3], d[3];
        ray_camera.function(x + 0.5, y + 0.5, o, d);
        double t_min = 0.5, t_best = 1e37;
        mos_object* h = nullptr;
        mos_hit hit{};
        s_grid_intersect(scene_root, &t_min, &t_best, o, d, &h, &hit);
        // The least of the profile's implicit function along the ray, in fine steps over
        // the ball that holds the surface.
        const double c[3] = {0, 0, 10000};
        double w[3];
        vec3::sub(w, o, c);
        const double od = vec3::dot(w, d), disc = od * od - (vec3::dot(w, w) - reach * reach);
        double least = 1;
        if (disc > 0)
          for (int i = 0; i <= 4000; ++i) {
            const double t = -od - std::sqrt(disc) + i * std::sqrt(disc) / 2000;
            const double px = w[0] + t * d[0], py = w[1] + t * d[1], pz = w[2] + t * d[2];
            const double u = (std::sqrt(px * px + py * py) - k.cx) / k.a, v = pz / k.b;
            least = std::fmin(least, u * u + v * v - 1);
          }
        if (std::fabs(least) < 0.02) continue;
        const bool inside = least < 0;
        hits += inside;
        if (inside != (h != nullptr)) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << " " << y << " least " << least;
        }
      }
    EXPECT_GT(hits, 200);
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
