// Spheres, sphere sections and the classification of revolved arcs: the ray quadratic
// and its window ends, normals against the ray, the cell tests, texture values at the
// poles, the cuts of sections, and which objects the revolved-arc placement makes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ray/grid.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/revolution.h"
#include "ray/sphere.h"
#include "ray/tests/design_view_support.h"
#include "ray/tests/mos_support.h"
#include "util/vec3.h"

namespace {

constexpr double kRevolutionPi = M_PI;

class RevolutionTest : public testing::Test {
 protected:
  void SetUp() override {
    register_object_classes();
    ray_opt = RayOptions();
    tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
    create_root(1e3);
  }
  void create_root(double size) {
    const double lo[3] = {-size, -size, -size}, hi[3] = {size, size, size};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
  }
  s_grid* root() { return static_cast<s_grid*>(scene_root); }

  // Objects on the root's list by class, and the list itself oldest first.
  std::map<int, int> kinds() {
    std::map<int, int> out;
    for (const mos_link* n = root()->objects; n; n = n->next) ++out[n->data->class_id];
    return out;
  }
  template <class T>
  std::vector<T*> all(int class_id) {
    std::vector<T*> out;
    for (const mos_link* n = root()->objects; n; n = n->next)
      if (n->data->class_id == class_id) out.insert(out.begin(), static_cast<T*>(n->data));
    return out;
  }

  sphere* make_sphere(const double c[3], double r) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    sphere_create(&header, 0, 1, 1, r, c, r, x, y);
    return static_cast<sphere*>(root()->objects->data);
  }
  sphere_section* make_section(double start, double sweep, double lower, double upper,
                               double u0 = 0, double u1 = 1, int reversed = 0) {
    const double c[3] = {0, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    sphere_section_create(&header, reversed, u0, u1, 1, 1, c, frame, start, sweep, 1, lower,
                          upper);
    return static_cast<sphere_section*>(root()->objects->data);
  }

  // The revolved-arc placement of a circular profile of radius a centred at (cx, 0, cz)
  // in the X-Z plane, from angle start over sweep (from +X toward +Z), revolved about Z
  // from +X over rev_sweep; every length times scale.
  void revolve(double cx, double cz, double a, double start, double sweep, double rev_sweep,
               double scale = 1, double b = -1, double pb = -1) {
    if (b < 0) b = a;
    const double pr = scale * 10;
    const real profile[13] = {scale * cx, 0, scale * cz, 1, 0, 0, 0, 0, 1,
                              scale * a,  scale * b, start, sweep};
    const real axis[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, pr, pb < 0 ? pr : scale * pb, 0, rev_sweep};
    place_revolved_arc(1, 2, 0, 0, profile, axis, 0, nullptr, 0, 0);
  }

  PWRF_CPLXHEAD header{};
};

void ray_at(double ox, double oy, double oz, double dx, double dy, double dz, double o[3],
            double d[3]) {
  vec3::set(o, ox, oy, oz);
  vec3::set(d, dx, dy, dz);
}

// Hits of the sphere of radius 2 at the origin: near root, far root from inside, grazing
// (both roots equal), misses, and roots at the window ends that are not accepted.
TEST_F(RevolutionTest, SphereRaysTakeTheRootInsideTheOpenWindow) {
  const double c[3] = {0, 0, 0};
  sphere* s = make_sphere(c, 2);
  struct Case {
    double o[3], d[3], t_min, t_best;
    bool hit;
    double t, other;
  };
  const Case cases[] = {
      {{0, 0, 10}, {0, 0, -1}, 0.5, 1e30, true, 8, 12},   // from outside
      {{0, 0, 0}, {0, 0, -1}, 0.5, 1e30, true, 2, -2},    // from the centre: far root
      {{2, 0, 10}, {0, 0, -1}, 0.5, 1e30, true, 10, 10},  // grazing
      {{2.01, 0, 10}, {0, 0, -1}, 0.5, 1e30, false, 0, 0},
      {{0, 0, 10}, {0, 0, -1}, 0.5, 8, false, 0, 0},       // near root at t_best, far beyond
      {{0, 0, 10}, {0, 0, -1}, 8, 1e30, true, 12, 8},      // near root at t_min
      {{0, 0, 10}, {0, 0, -1}, 12, 1e30, false, 0, 0},     // both behind
      {{0, 0, 10}, {0, 0, 2}, 0.5, 1e30, false, 0, 0},     // pointing away
  };
  for (const Case& k : cases) {
    double t_min = k.t_min, t_best = k.t_best;
    mos_object* hit_object = nullptr;
    mos_hit hit{-1, {-1, -1}};
    mos_intersect(s, &t_min, &t_best, k.o, k.d, &hit_object, &hit);
    SCOPED_TRACE(testing::Message() << k.o[0] << " " << k.t_min << " " << k.t_best);
    if (!k.hit) {
      EXPECT_EQ(hit_object, nullptr);
      EXPECT_EQ(t_best, k.t_best);
      EXPECT_EQ(hit.t, -1);
      continue;
    }
    EXPECT_EQ(hit_object, s);
    EXPECT_NEAR(hit.t, k.t, 1e-6);
    EXPECT_NEAR(hit.extra[0], k.other, 1e-6);
    EXPECT_EQ(t_best, hit.t);
    double n[3], n2[3];
    mos_normal(s, n, n2, k.o, k.d, &hit);
    EXPECT_LE(vec3::dot(n, k.d), 0.0);  // faces the ray, inside or out
    EXPECT_NEAR(vec3::length(n), 1.0, 1e-12);
  }
}

// Cells against the sphere of radius 10 at (100, 200, 300): outside, containing it,
// wholly inside (found by an edge), pierced through the middle of one face only (found by
// the centre line), and a corner cell beside the sphere that its box reaches but it does not.
TEST_F(RevolutionTest, SphereCellTestFindsTheCellsItMeets) {
  const double c[3] = {100, 200, 300};
  sphere* s = make_sphere(c, 10);
  struct Case {
    double lo[3], hi[3];
    int overlaps;
  };
  const Case cases[] = {
      {{111, 190, 290}, {120, 210, 310}, 0},
      {{80, 180, 280}, {120, 220, 320}, 1},
      {{98, 198, 298}, {102, 202, 302}, 1},
      {{95, 195, 308}, {105, 205, 330}, 1},
      {{108, 208, 308}, {120, 220, 320}, 0},
      {{105, 205, 305}, {120, 220, 320}, 1},
  };
  for (const Case& k : cases) {
    int overlaps = -1;
    mos_bin(s, k.lo, k.hi, &overlaps);
    EXPECT_EQ(overlaps, k.overlaps) << k.lo[0] << " " << k.lo[2];
  }
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  mos_calc_range(s, lo, hi);
  EXPECT_EQ(lo[0], 90);
  EXPECT_EQ(hi[2], 310);
}

// Texture values at the poles: the longitude fraction is 1 at the top and 0 at the
// bottom, and the meridian direction stays finite there.
TEST_F(RevolutionTest, SphereTextureAtThePoles) {
  const double c[3] = {1e6, 2e6, 0};
  sphere* s = make_sphere(c, 5e5);
  for (double sign : {1.0, -1.0}) {
    const double p[3] = {1e6, 2e6, sign * 5e5};
    double u, v;
    int flag = 0;
    mos_get_uv(s, mos_hit{}, p, &u, &v, &flag);
    EXPECT_EQ(u, sign > 0 ? 1.0 : 0.0);
    EXPECT_EQ(v, sign > 0 ? 0.0 : 1.0);
    EXPECT_EQ(flag, 1);
    double pu[3], pv[3], ng[3];
    mos_hit hit{};
    mos_texture_map(s, &hit, p, &u, &v, pu, pv, ng);
    EXPECT_FLOAT_EQ(u, sign > 0 ? 1.0 : 0.0);
    EXPECT_EQ(v, sign > 0 ? 1.0 : 0.0);
    for (double x : pv) EXPECT_TRUE(std::isfinite(x));
    EXPECT_NE(vec3::length(pv), 0.0);
  }
  // The equator, a quarter turn round: u along the profile, v the longitude fraction.
  const double q[3] = {1e6, 2e6 + 5e5, 0};
  double u, v, pu[3], pv[3], ng[3];
  mos_hit hit{};
  mos_texture_map(s, &hit, q, &u, &v, pu, pv, ng);
  EXPECT_FLOAT_EQ(u, 0.5);
  EXPECT_DOUBLE_EQ(v, 0.25);
}

// Section flags and angles from their bounds and sweeps.
TEST_F(RevolutionTest, SectionFlagsFollowTheCuts) {
  struct Case {
    double sweep, lower, upper;
    uint32_t flags;
    double polar_low, polar_range;
  };
  const Case cases[] = {
      {2 * kRevolutionPi + 0.01, -1.1, 1.1, 0, 0, kRevolutionPi},
      {kRevolutionPi, -1, 1, SECTION_LONGITUDE_CUT, 0, kRevolutionPi},
      {kRevolutionPi / 2, -1.1, 1.1, SECTION_LONGITUDE_CUT | SECTION_NARROW_WEDGE, 0, kRevolutionPi},
      {2 * kRevolutionPi, -1.1, 0, SECTION_UPPER_CUT, kRevolutionPi / 2, kRevolutionPi / 2},
      {2 * kRevolutionPi, 0, 1.1, SECTION_LOWER_CUT, 0, kRevolutionPi / 2},
  };
  for (const Case& k : cases) {
    sphere_section* s = make_section(0, k.sweep, k.lower, k.upper);
    EXPECT_EQ(s->flags, k.flags) << k.sweep;
    EXPECT_DOUBLE_EQ(s->polar_low, k.polar_low);
    EXPECT_DOUBLE_EQ(s->polar_range, k.polar_range);
  }
  // Swapped texture ranges are stored ascending with the reversed flag inverted.
  sphere_section* s = make_section(0, 2 * kRevolutionPi, -1.1, 1.1, 0.75, 0.25, 0);
  EXPECT_EQ(s->u0, 0.25f);
  EXPECT_EQ(s->u1, 0.75f);
  EXPECT_EQ(s->flags, SECTION_REVERSED);
}

// A bowl (the lower half): a ray from above misses the removed cap and sees the inside;
// a wedge of exactly pi keeps the points either half-plane keeps.
TEST_F(RevolutionTest, SectionCutsSkipRemovedPartsAndSeeInside) {
  sphere_section* bowl = make_section(0, 2 * kRevolutionPi, -1.1, 0);
  double o[3], d[3];
  ray_at(0.5, 0, 10, 0, 0, -1, o, d);
  double t_min = 1e-6, t_best = 1e30;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  mos_intersect(bowl, &t_min, &t_best, o, d, &hit_object, &hit);
  ASSERT_EQ(hit_object, bowl);
  EXPECT_NEAR(hit.t, 10 + std::sqrt(0.75), 1e-12);
  double n[3], n2[3];
  mos_normal(bowl, n, n2, o, d, &hit);
  EXPECT_GT(n[2], 0);  // the inside faces up, toward the ray

  sphere_section* half = make_section(0, kRevolutionPi, -1.1, 1.1);  // the y >= 0 half
  EXPECT_EQ(half->flags, SECTION_LONGITUDE_CUT);
  ray_at(0, 10, 0, 0, -1, 0, o, d);
  EXPECT_EQ(sphere_section_cut(half, o, d, 9), 0);   // (0, 1, 0)
  EXPECT_EQ(sphere_section_cut(half, o, d, 11), 1);  // (0, -1, 0)
  ray_at(10, 0.01, 0, -1, 0, 0, o, d);
  EXPECT_EQ(sphere_section_cut(half, o, d, 9), 0);  // on +x, just inside both half-planes
  EXPECT_EQ(sphere_section_cut(half, o, d, 11), 0);
  // A cell inside the sphere that does not reach its surface is not binned.
  const double lo[3] = {-0.1, 0.1, -0.1}, hi[3] = {0.1, 0.3, 0.1};
  int overlaps = -1;
  mos_bin(half, lo, hi, &overlaps);
  EXPECT_EQ(overlaps, 0);
  const double lo2[3] = {-0.1, 0.9, -0.1}, hi2[3] = {0.1, 1.1, 0.1};
  mos_bin(half, lo2, hi2, &overlaps);
  EXPECT_EQ(overlaps, 1);
  const double lo3[3] = {-0.1, -1.1, -0.1}, hi3[3] = {0.1, -0.9, 0.1};
  mos_bin(half, lo3, hi3, &overlaps);
  EXPECT_EQ(overlaps, 0);
}

// Texture fractions of a section without longitude or polar extent are 0, not a
// division by zero.
TEST_F(RevolutionTest, SectionWithoutExtentHasFiniteTexture) {
  sphere_section* s = make_section(0, 0, 0.5, 0.5);
  const double p[3] = {std::sqrt(0.75), 0, 0.5};
  double u, v, pu[3], pv[3], ng[3];
  int flag;
  mos_get_uv(s, mos_hit{}, p, &u, &v, &flag);
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(v, 0.0);
  mos_hit hit{};
  mos_texture_map(s, &hit, p, &u, &v, pu, pv, ng);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
}

// What the revolved-arc placement makes, at drawing scale and at 10^6 times it (DXF
// drawings are scaled so): full spheres, sections with their longitude starts and flags,
// and tiles for what is not modelled analytically.
TEST_F(RevolutionTest, RevolvedArcsBecomeSpheresSectionsOrTiles) {
  struct Case {
    const char* what;
    double cx, a, start, sweep, rev_sweep;
    double pb;  // second radius of the revolution arc, -1 for a circle
    int spheres, sections;
    bool tiles;
    std::vector<double> starts;  // longitude starts of the sections
    int tori = 0;
  };
  const Case cases[] = {
      {"circle on the axis, whole turn", 0, 2, 0, 2 * kRevolutionPi, 2 * kRevolutionPi, -1, 1, 0, false, {}},
      {"circle on the axis, half turn", 0, 2, 0, 2 * kRevolutionPi, kRevolutionPi, -1, 1, 0, false, {}},
      {"circle on the axis, quarter turn", 0, 2, 0, 2 * kRevolutionPi, kRevolutionPi / 2, -1, 0, 2, false, {0, kRevolutionPi}},
      {"half circle from the bottom pole, whole turn", 0, 2, -kRevolutionPi / 2, kRevolutionPi, 2 * kRevolutionPi, -1, 1, 0,
       false, {}},
      {"half circle from the bottom pole, part turn", 0, 2, -kRevolutionPi / 2, kRevolutionPi, 1, -1, 0, 1, false,
       {0}},
      {"half circle from the top pole, part turn", 0, 2, kRevolutionPi / 2, kRevolutionPi, 1, -1, 0, 1, false, {kRevolutionPi}},
      {"arc over the top pole, whole turn", 0, 2, kRevolutionPi / 4, kRevolutionPi / 2, 2 * kRevolutionPi, -1, 0, 2, false,
       {0, kRevolutionPi}},
      {"arc below the equator", 0, 2, -kRevolutionPi / 3, kRevolutionPi / 6, 2 * kRevolutionPi, -1, 0, 1, false, {0}},
      {"revolution arc not circular", 0, 2, 0, 2 * kRevolutionPi, 2 * kRevolutionPi, 8.5, 0, 0, true, {}},
      {"torus", 5, 2, 0, 2 * kRevolutionPi, 2 * kRevolutionPi, -1, 0, 0, false, {}, 1},
      {"circle across the axis", 1, 2, 0, 2 * kRevolutionPi, 2 * kRevolutionPi, -1, 0, 0, false, {}, 2},
      {"circle touching the axis", 2, 2, 0, 2 * kRevolutionPi, 2 * kRevolutionPi, -1, 0, 0, false, {}, 1},
      {"circle beyond the axis", -5, 2, 0, 2 * kRevolutionPi, 2 * kRevolutionPi, -1, 0, 0, true, {}},
  };
  for (double scale : {1.0, 1e6}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << " at scale " << scale);
      create_root(1e3 * scale);
      revolve(k.cx, 0, k.a, k.start, k.sweep, k.rev_sweep, scale, -1, k.pb);
      std::map<int, int> got = kinds();
      EXPECT_EQ(got[MOS_CLASS_SPHERE], k.spheres);
      EXPECT_EQ(got[MOS_CLASS_SPHERE_SECTION], k.sections);
      EXPECT_EQ(got[MOS_CLASS_TILE] > 0, k.tiles);
      EXPECT_EQ(got[MOS_CLASS_TORUS], k.tori);
      std::vector<double> starts;
      for (sphere_section* s : all<sphere_section>(MOS_CLASS_SPHERE_SECTION)) {
        starts.push_back(s->start);
        EXPECT_NEAR(s->radius, k.a * scale, 1e-9 * scale);
        EXPECT_EQ((s->flags & SECTION_REVERSED) != 0, s->start != 0);
      }
      EXPECT_EQ(starts, k.starts);
    }
  }
}

// A whole-surface placement (texture range 0..1) whose profile must be split keeps every
// piece with extent, and the pieces cover the profile's texture range in order.
TEST_F(RevolutionTest, SplitProfilesKeepTheirSections) {
  revolve(0, 0, 2, kRevolutionPi / 4, kRevolutionPi / 2, 1);  // over the top pole, part turn
  std::vector<sphere_section*> s = all<sphere_section>(MOS_CLASS_SPHERE_SECTION);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->start, 0);
  EXPECT_FLOAT_EQ(s[0]->u0, 0.0f);
  EXPECT_FLOAT_EQ(s[0]->u1, 0.5f);
  EXPECT_EQ(s[1]->start, kRevolutionPi);
  EXPECT_FLOAT_EQ(s[1]->u0, 0.5f);
  EXPECT_FLOAT_EQ(s[1]->u1, 1.0f);
  EXPECT_NEAR(s[0]->lower, std::cos(kRevolutionPi / 4), 1e-12);
  EXPECT_NEAR(s[1]->lower, std::cos(kRevolutionPi / 4), 1e-12);
  // A ray straight down through the pole hits the top of the pieces.
  double o[3], d[3];
  ray_at(0.1, 0.05, 10, 0, 0, -1, o, d);
  double t_min = 1e-6, t_best = 1e30;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  for (sphere_section* p : s) mos_intersect(p, &t_min, &t_best, o, d, &hit_object, &hit);
  EXPECT_NE(hit_object, nullptr);
  EXPECT_NEAR(hit.t, 10 - std::sqrt(4 - 0.0125), 1e-9);
}

// Negative sweeps give the same objects as the equivalent positive ones.
TEST_F(RevolutionTest, NegativeSweepsGiveTheSameObjects) {
  revolve(0, 0, 2, -kRevolutionPi / 2, kRevolutionPi, 1.5);
  revolve(0, 0, 2, kRevolutionPi / 2, -kRevolutionPi, -1.5);
  std::vector<sphere_section*> s = all<sphere_section>(MOS_CLASS_SPHERE_SECTION);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_DOUBLE_EQ(s[0]->sweep, s[1]->sweep);
  EXPECT_DOUBLE_EQ(s[0]->lower, s[1]->lower);
  EXPECT_DOUBLE_EQ(s[0]->upper, s[1]->upper);
  EXPECT_NE(s[0]->flags & SECTION_REVERSED, s[1]->flags & SECTION_REVERSED);
}

// Elliptic profiles, across the axis or beside it, are not spheres: they are tiled
// (through the revolved-ellipse pieces) and nothing else is made.
// A whole ellipse centred on the axis is cut at both crossings (the piece before the
// first crossing, the far half, the rest); one off the axis stays whole.
TEST_F(RevolutionTest, EllipticProfilesBecomeRevolvedEllipses) {
  for (auto [cx, pieces] : {std::pair{0.0, 3}, std::pair{6.0, 1}}) {
    create_root(1e3);
    revolve(cx, 0, 2, 0, 2 * kRevolutionPi, 2 * kRevolutionPi, 1, 1);
    std::map<int, int> got = kinds();
    EXPECT_EQ(got[MOS_CLASS_REVOLVED_ELLIPSE], pieces) << cx;
    EXPECT_EQ(got.size(), 1u) << cx;
  }
}

}  // namespace

namespace {

class RevolvedDesignTest : public DesignViewTest {};

// A surface of revolution read from a design file: a circular profile centred on the
// axis, from 60 degrees below its centre to 60 above, turned a whole time about the z
// axis, becomes one sphere zone through the tile class's split of revolved shapes; a
// profile centred off the axis becomes a torus piece.
TEST_F(RevolvedDesignTest, RevolvedProfilesOfADesignFile) {
  struct Case {
    double cx;
    int sections;
    int tori;
  };
  for (const Case& k : {Case{0, 1, 0}, Case{20000, 0, 1}}) {
    SCOPED_TRACE(k.cx);
    const double r = 5000, h = r * std::sqrt(0.75);
    const double low_rule[2] = {k.cx + r / 2, 10000 - h}, high_rule[2] = {k.cx + r / 2, 10000 + h};
    const std::vector<dgnwrite::Words> elements =
        revolved_surface(-60, 120, r, k.cx, 10000, low_rule, high_rule);
    open_design(elements, {{"EyePoint", "0 -60000 10000"}});
    std::map<int, int> got = load_design_scene();
    ASSERT_NE(scene_root, nullptr);
    EXPECT_EQ(got[MOS_CLASS_SPHERE_SECTION], k.sections);
    EXPECT_EQ(got[MOS_CLASS_TORUS], k.tori);
    EXPECT_EQ(got[MOS_CLASS_TILE], 0);
    for (const mos_link* n = static_cast<s_grid*>(scene_root)->objects; n; n = n->next)
      if (n->data->class_id == MOS_CLASS_SPHERE_SECTION) {
        auto* s = static_cast<sphere_section*>(n->data);
        EXPECT_NEAR(s->upper, std::sqrt(0.75), 1e-6);
        EXPECT_NEAR(s->lower, -std::sqrt(0.75), 1e-6);
      }
  }
}

}  // namespace
