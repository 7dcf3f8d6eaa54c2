// The cone class: intersections (hits, misses, the open ends, sectors, the t window),
// normals, texture values, the cell test, and the placements of revolved lines and
// projected arcs with coordinates of the size DXF drawings give (a drawing unit is 10^6
// scene units), where the flat-piece height 1 and the radius floor 0.1 are tiny.
#include "ray/cone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ray/grid.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/tests/mos_support.h"
#include "util/vec3.h"

namespace {

constexpr double kConePi = 3.141592653589793;
constexpr double kUnit = 1e6;  // one drawing unit of a DXF drawing, in scene units

class ConeTest : public testing::Test {
 protected:
  void SetUp() override {
    register_object_classes();
    ray_opt = RayOptions();
    tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
    const double lo[3] = {-1e8, -1e8, -1e8}, hi[3] = {1e8, 1e8, 1e8};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
  }
  s_grid* root() { return static_cast<s_grid*>(scene_root); }

  std::vector<cone_object*> cones() {
    std::vector<cone_object*> out;
    for (mos_link* l = root()->objects; l; l = l->next)
      if (l->data->class_id == MOS_CLASS_CONE) out.push_back(static_cast<cone_object*>(l->data));
    return out;
  }
  int tiles() {
    int n = 0;
    for (mos_link* l = root()->objects; l; l = l->next) n += l->data->class_id == MOS_CLASS_TILE;
    return n;
  }

  // A cone on the z axis with its base at the origin.
  cone_object* make(double ra, double rb, double h, double scale, double start = 0,
                    double sweep = 2 * kConePi, int32_t flags = 0) {
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    cone_create(0, 1, 0, 1, nullptr, nullptr, o, x, y, z, h, ra, rb, scale, start, sweep, flags);
    return cones().front();
  }
};

struct Shot {
  double t_min;
  double o[3], d[3];
};

// Fires one ray; the first and second distances, or nothing when missed.
bool fire(cone_object* c, double t_min, double t_best, const double o[3], const double d[3],
          mos_hit* hit) {
  mos_object* hit_object = nullptr;
  *hit = mos_hit{-7, {-7, -7}};
  cone_intersect(c, &t_min, &t_best, o, d, &hit_object, hit);
  if (hit_object) {
    EXPECT_DOUBLE_EQ(t_best, hit->t);
  }
  return hit_object != nullptr;
}

TEST_F(ConeTest, IntersectionTable) {
  // Cylinder of radius 10 and height 20 along z; a cone frustum radius 10 to 5.
  struct Case {
    const char* what;
    double scale;
    double t_min, t_best;
    double o[3], d[3];
    bool hit;
    double t0, t1;  // expected distances (t1 -1: no second root in the window)
  };
  const Case cases[] = {
      {"across the cylinder", 1, 0, 1e30, {-50, 0, 5}, {1, 0, 0}, true, 40, 60},
      {"misses beside it", 1, 0, 1e30, {-50, 11, 5}, {1, 0, 0}, false, 0, 0},
      {"grazes the side", 1, 0, 1e30, {-50, 10, 5}, {1, 0, 0}, true, 50, 50},
      {"above the top", 1, 0, 1e30, {-50, 0, 21}, {1, 0, 0}, false, 0, 0},
      {"below and leaving", 1, 0, 1e30, {0, 0, -1}, {0, 0.6, -0.8}, false, 0, 0},
      {"along the axis inside", 1, 0, 1e30, {3, 0, -10}, {0, 0, 1}, false, 0, 0},
      {"through the open end", 1, 0, 1e30, {0, 0, 30}, {0.6, 0, -0.8}, true, 1e-9, -1},
      {"window ends before exit", 1, 0, 50, {-50, 0, 5}, {1, 0, 0}, true, 40, -1},
      {"window starts after entry", 1, 45, 1e30, {-50, 0, 5}, {1, 0, 0}, true, 60, -1},
      {"window ends at the entry", 1, 0, 40, {-50, 0, 5}, {1, 0, 0}, false, 0, 0},
      {"behind the ray", 1, 0, 1e30, {50, 0, 5}, {1, 0, 0}, false, 0, 0},
      {"frustum at its base", 0.5, 0, 1e30, {-50, 0, 0.5}, {1, 0, 0}, true, 40.125, 59.875},
      {"frustum at its top", 0.5, 0, 1e30, {-50, 0, 19.5}, {1, 0, 0}, true, 44.875, 55.125},
      {"beside the frustum's top", 0.5, 0, 1e30, {-50, 7, 19.5}, {1, 0, 0}, false, 0, 0},
  };
  for (const Case& k : cases) {
    cone_object* c = make(10, 10, 20, k.scale);
    mos_hit hit;
    double d[3];
    vec3::copy(d, k.d);
    ASSERT_EQ(fire(c, k.t_min, k.t_best, k.o, d, &hit), k.hit) << k.what;
    if (!k.hit) continue;
    if (k.t0 == 1e-9) {
      // Entering the open top at a slant: the hit lies on the inside of the wall.
      double p[3];
      for (int i = 0; i < 3; ++i) p[i] = k.o[i] + hit.t * d[i];
      EXPECT_NEAR(std::hypot(p[0], p[1]), 10, 1e-9) << k.what;
      EXPECT_GT(p[2], 0) << k.what;
      EXPECT_LT(p[2], 20) << k.what;
      continue;
    }
    EXPECT_NEAR(hit.t, k.t0, 1e-9) << k.what;
    EXPECT_NEAR(hit.extra[0], k.t1, 1e-9) << k.what;
    EXPECT_EQ(hit.extra[1], -7) << k.what << ": the third value is not touched";
  }
}

TEST_F(ConeTest, SectorKeepsItsSideAndShowsItsInside) {
  // Half a cylinder, the side x > 0 (start -90 degrees, sweep 180).
  cone_object* c = make(10, 10, 20, 1, -kConePi / 2, kConePi);
  EXPECT_TRUE(c->flags & CONE_SECTOR);
  mos_hit hit;
  const double from_left[3] = {-50, 0, 5}, right[3] = {1, 0, 0};
  // Through the open side: the near wall is missing, the far wall is hit from inside.
  ASSERT_TRUE(fire(c, 0, 1e30, from_left, right, &hit));
  EXPECT_NEAR(hit.t, 60, 1e-9);
  EXPECT_EQ(hit.extra[0], -1);
  double n[3], n2[3];
  cone_normal(c, n, n2, from_left, right, &hit);
  EXPECT_NEAR(n[0], -1, 1e-12);  // turned toward the ray
  // A ray parallel to the chord plane (x = 0) is not cut by it.
  const double along[3] = {0, 1, 0}, at[3] = {5, -50, 5};
  ASSERT_TRUE(fire(c, 0, 1e30, at, along, &hit));
  EXPECT_NEAR(hit.t, 50 - std::sqrt(75.0), 1e-9);
  // Parallel to the chord plane on the missing side: the missing half is not there (a
  // plan view down the axis of a partial revolution sends every ray so).
  const double missing[3] = {-5, -50, 5};
  EXPECT_FALSE(fire(c, 0, 1e30, missing, along, &hit));
  const double down[3] = {0, 0, -1}, above_missing[3] = {-10, 0, 30};
  EXPECT_FALSE(fire(c, 0, 1e30, above_missing, down, &hit));
}

TEST_F(ConeTest, SweepEdgeCases) {
  struct Case {
    double start, sweep;
    bool sector;
    double stored_start, stored_sweep;
  };
  const Case cases[] = {
      {1.0, 0.0, false, 0, 2 * kConePi},        // zero sweep: full surface
      {1.0, 2 * kConePi, false, 0, 2 * kConePi},    // a whole turn
      {1.0, 7.0, false, 0, 2 * kConePi},        // more than a turn
      {1.0, -0.5, true, 0.5, 0.5},          // negative sweep: the start moves by it
      {0.25, 1.0, true, 0.25, 1.0},
  };
  for (const Case& k : cases) {
    cone_object* c = make(10, 5, 20, 0.5, k.start, k.sweep);
    EXPECT_EQ(bool(c->flags & CONE_SECTOR), k.sector) << k.start << " " << k.sweep;
    EXPECT_DOUBLE_EQ(c->start_angle, k.stored_start);
    EXPECT_DOUBLE_EQ(c->sweep_angle, k.stored_sweep);
  }
}

TEST_F(ConeTest, NormalsLeanWithTheGeneratorAndFaceTheRay) {
  // Cone radius 10 at the base, 5 at the top, height 20: the outward normal of the side
  // at +x is (20, 0, 5) normalised.
  cone_object* c = make(10, 10, 20, 0.5);
  const double o[3] = {50, 0, 10}, d[3] = {-1, 0, 0};
  mos_hit hit;
  ASSERT_TRUE(fire(c, 0, 1e30, o, d, &hit));
  EXPECT_NEAR(hit.t, 50 - 7.5, 1e-9);
  double n[3], n2[3];
  cone_normal(c, n, n2, o, d, &hit);
  const double len = std::hypot(20.0, 5.0);
  EXPECT_NEAR(n[0], 20 / len, 1e-12);
  EXPECT_NEAR(n[1], 0, 1e-12);
  EXPECT_NEAR(n[2], 5 / len, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(n[i], n2[i]);
  // From inside toward the same wall the normal turns round.
  const double inside[3] = {0, 0, 10}, out[3] = {1, 0, 0};
  ASSERT_TRUE(fire(c, 0, 1e30, inside, out, &hit));
  cone_normal(c, n, n2, inside, out, &hit);
  EXPECT_NEAR(n[0], -20 / len, 1e-12);
}

TEST_F(ConeTest, PlainTextureRunsUpTheAxisAndAroundFromX) {
  cone_object* c = make(10, 10, 20, 1);
  struct Case {
    double p[3];
    double u, v;
  };
  const Case cases[] = {{{10, 0, 0}, 0, 0},
                        {{0, 10, 5}, 0.25, 0.25},
                        {{-10, 0, 20}, 1, 0.5},
                        {{0, -10, 10}, 0.5, 0.75}};
  for (const Case& k : cases) {
    double u, v;
    int flag = 0;
    cone_get_uv(c, mos_hit{}, k.p, &u, &v, &flag);
    EXPECT_NEAR(u, k.u, 1e-12);
    EXPECT_NEAR(v, k.v, 1e-12);
    EXPECT_EQ(flag, 1);
  }
}

TEST_F(ConeTest, PieceWithEqualTextureAnglesKeepsItsOneTextureValue) {
  // A projected piece of no length between its neighbours (both texture angles 0.5): the
  // angle around the axis gives no texture extent, so every point takes 0.5 / sweep.
  cone_object* c = make(10, 10, 20, 1);
  c->tex_angle_0 = c->tex_angle_1 = 0.5f;
  const double points[][3] = {{10, 0, 0}, {0, 10, 5}, {-10, 0, 20}};
  for (const auto& p : points) {
    double u, v;
    int flag = 0;
    cone_get_uv(c, mos_hit{}, p, &u, &v, &flag);
    EXPECT_TRUE(std::isfinite(u));
    EXPECT_DOUBLE_EQ(v, 0.5 / (2 * kConePi));
    EXPECT_EQ(flag, 1);
  }
}

TEST_F(ConeTest, RevolvedLineTextureGoesFromTheTopEndsValueAtTheBase) {
  // A revolved line whose first point is the lower one: 1 at the base, 0 at the top.
  const double seg[6] = {3 * kUnit, 0, 0, 2 * kUnit, 0, 4 * kUnit};
  const double axis[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, kUnit, kUnit, 0, 2 * kConePi};
  place_revolved_line(0, 1, 0, 0, seg, axis, 0, nullptr, 0, 0);
  ASSERT_EQ(cones().size(), 1u);
  cone_object* c = cones().front();
  EXPECT_DOUBLE_EQ(c->height, 4 * kUnit);
  EXPECT_DOUBLE_EQ(c->radius_x, 3 * kUnit);
  EXPECT_DOUBLE_EQ(c->top_scale, 2.0 / 3.0);
  EXPECT_TRUE(c->flags & CONE_REVOLVED);
  double u, v, a[3], b[3], n[3];
  const double base[3] = {0, 3 * kUnit, 0}, top[3] = {0, 2 * kUnit, 4 * kUnit};
  cone_texture_map(c, nullptr, base, &u, &v, a, b, n);
  EXPECT_NEAR(u, 1, 1e-12);
  EXPECT_NEAR(v, 0.25, 1e-12);
  cone_texture_map(c, nullptr, top, &u, &v, a, b, n);
  EXPECT_NEAR(u, 0, 1e-12);
}

TEST_F(ConeTest, RevolvedLinesAtDrawingScale) {
  const double axis[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, kUnit, kUnit, 0, 2 * kConePi};
  struct Case {
    const char* what;
    double seg[6];
    int cones;
    double ra0, scale0;  // the first cone's base radius and top scale
  };
  const Case cases[] = {
      {"cylinder", {2 * kUnit, 0, 0, 2 * kUnit, 0, 5 * kUnit}, 1, 2 * kUnit, 1},
      {"downward line", {2 * kUnit, 0, 5 * kUnit, 4 * kUnit, 0, 0}, 1, 4 * kUnit, 0.5},
      {"apex on the axis: floor 0.1", {0, 0, 0, kUnit, 0, kUnit}, 1, 0.1, 1e7},
      {"top on the axis: floor 0.1", {kUnit, 0, 0, 0, 0, kUnit}, 1, kUnit, 1e-7},
      {"crosses the axis", {-kUnit, 0, 0, kUnit, 0, 2 * kUnit}, 2, 0.1, 1e7},
      {"on the far side", {-kUnit, 0, 0, -kUnit, 0, 2 * kUnit}, 1, kUnit, 1},
      {"both radii below the floor", {0.05, 0, 0, 0.02, 0, 5 * kUnit}, 0, 0, 0},
      {"flat: half a scene unit high", {kUnit, 0, 0, 2 * kUnit, 0, 0.5}, 0, 0, 0},
      {"not flat: two scene units high", {kUnit, 0, 0, 2 * kUnit, 0, 2}, 1, kUnit, 2},
      {"skew to the axis: tiles", {kUnit, 0, 0, 0, kUnit, kUnit}, 0, 0, 0},
  };
  // A revolution without radii makes no cone (its sizes would divide by zero).
  {
    const double flat_axis[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 2 * kConePi};
    const double seg[6] = {kUnit, 0, 0, kUnit, 0, kUnit};
    place_revolved_line(0, 1, 0, 0, seg, flat_axis, 0, nullptr, 0, 0);
    EXPECT_TRUE(cones().empty());
  }
  for (const Case& k : cases) {
    SetUp();
    place_revolved_line(0, 1, 0, 0, k.seg, axis, 0, nullptr, 0, 0);
    const std::vector<cone_object*> made = cones();
    ASSERT_EQ(int(made.size()), k.cones) << k.what;
    if (std::string(k.what).find("skew") == 0) {
      EXPECT_GT(tiles(), 0) << k.what;
    }
    if (k.cones == 0) continue;
    const cone_object* first = made.back();  // the list holds the newest first
    EXPECT_NEAR(first->radius_x, k.ra0, k.ra0 * 1e-12) << k.what;
    EXPECT_NEAR(first->top_scale, k.scale0, k.scale0 * 1e-9) << k.what;
    EXPECT_GE(first->height, 1) << k.what;
    if (k.cones == 2) {
      // Both halves meet at the crossing point; the far one sees the revolution turned.
      EXPECT_DOUBLE_EQ(first->x_axis[0], 1);
      EXPECT_DOUBLE_EQ(made.front()->x_axis[0], -1);
      EXPECT_DOUBLE_EQ(made.front()->origin[2], 0);
      EXPECT_DOUBLE_EQ(first->origin[2], kUnit);
    }
  }
}

TEST_F(ConeTest, ProjectedArcs) {
  // A circle of radius 2 units extruded 3 units along its normal, as DXF circles with
  // thickness arrive; then the same with the ends swapped, a quarter arc, and the faults.
  // Centre (shift, 0, z); the frame turned by `tilt` about the diagonal (1, 1, 0).
  auto arc = [](double z, double r, double start, double sweep, double tilt,
                double shift = 0) {
    const double c = std::cos(tilt), s = std::sin(tilt) / std::sqrt(2.0), k = (1 - c) / 2;
    std::vector<double> v = {shift, 0, z, c + k, k, -s, k, c + k, s, r, r, start, sweep};
    return v;
  };
  struct Case {
    const char* what;
    std::vector<double> a1, a2;
    int cones;
    int32_t flags;
    double scale;
  };
  const Case cases[] = {
      {"cylinder", arc(0, 2 * kUnit, 0, 2 * kConePi, 0), arc(3 * kUnit, 2 * kUnit, 0, 2 * kConePi, 0), 1,
       0, 1},
      {"second arc below", arc(3 * kUnit, 2 * kUnit, 0, 2 * kConePi, 0), arc(0, kUnit, 0, 2 * kConePi, 0),
       1, CONE_SECOND_IS_BASE, 2},
      {"quarter arc, third quadrant", arc(0, kUnit, kConePi, kConePi / 2, 0),
       arc(kUnit, kUnit, kConePi, kConePi / 2, 0), 1, CONE_SECTOR, 1},
      {"same centre", arc(0, kUnit, 0, 2 * kConePi, 0), arc(0, kUnit, 0, 2 * kConePi, 0), 0, 0, 0},
      {"arcs not parallel", arc(0, kUnit, 0, 2 * kConePi, 0), arc(kUnit, kUnit, 0, 2 * kConePi, 0.3), 0,
       0, 0},
      {"projected obliquely", arc(0, kUnit, 0, 2 * kConePi, 0),
       arc(kUnit, kUnit, 0, 2 * kConePi, 0, kUnit / 2), 0, 0, 0},
      {"second arc without radius", arc(0, kUnit, 0, 2 * kConePi, 0), arc(kUnit, 0, 0, 2 * kConePi, 0),
       0, 0, 0},
  };
  for (const Case& k : cases) {
    SetUp();
    place_projected_arc(0, 1, 0, 0, k.a1.data(), k.a2.data(), 0, nullptr, 0, 0);
    ASSERT_EQ(int(cones().size()), k.cones) << k.what;
    if (k.cones == 0) {
      // Handed to the tiler: two equal arcs span nothing, the others give tiles.
      if (k.a1 != k.a2) {
        EXPECT_GT(tiles(), 0) << k.what;
      }
      continue;
    }
    cone_object* c = cones().front();
    EXPECT_EQ(c->flags, k.flags) << k.what;
    EXPECT_NEAR(c->top_scale, k.scale, 1e-12) << k.what;
    EXPECT_NEAR(c->origin[2], 0, 1e-6) << k.what;
    EXPECT_DOUBLE_EQ(c->z_axis[2], 1) << k.what;
    if (k.flags & CONE_SECTOR) {
      // The quarter from 180 to 270 degrees: hit from -x -y, missed from +x +y.
      mos_hit hit;
      const double d[3] = {std::sqrt(0.5), std::sqrt(0.5), 0};
      double o[3] = {-2 * kUnit, -2 * kUnit, kUnit / 2};
      EXPECT_TRUE(fire(c, 0, 1e30, o, d, &hit)) << k.what;
      const double back[3] = {-d[0], -d[1], 0};
      vec3::set(o, 2 * kUnit, 2 * kUnit, kUnit / 2);
      mos_hit hit2;
      ASSERT_TRUE(fire(c, 0, 1e30, o, back, &hit2)) << k.what << ": the far wall, from inside";
      EXPECT_GT(hit2.t, 2 * std::sqrt(2.0) * kUnit) << k.what;
    }
  }
}

TEST_F(ConeTest, CellTest) {
  cone_object* c = make(100, 100, 200, 1);  // a cylinder radius 100, height 200
  struct Case {
    const char* what;
    double lo[3], hi[3];
    int overlaps;
  };
  const Case cases[] = {
      {"inside its volume, touching nothing", {-10, -10, 50}, {10, 10, 70}, 0},
      {"holds the whole cylinder", {-200, -200, -1}, {200, 200, 201}, 1},
      {"straddles the wall", {90, -5, 50}, {110, 5, 70}, 1},
      {"beside it", {101, 101, 0}, {150, 150, 10}, 0},
      {"in the box corner, off the wall", {80, 80, 50}, {99, 99, 70}, 0},
      {"below the base", {-10, -10, -50}, {10, 10, -1}, 0},
      {"cut by the base rim only", {95, -5, -5}, {105, 5, 0.5}, 1},
  };
  for (const Case& k : cases) {
    int overlaps = -1;
    cone_bin(c, k.lo, k.hi, &overlaps);
    EXPECT_EQ(overlaps, k.overlaps) << k.what;
  }
}

TEST_F(ConeTest, RangeTakesInBothEnds) {
  cone_object* c = make(10, 5, 20, 2);
  double lo[3] = {1e38, 1e38, 1e38}, hi[3] = {-1e38, -1e38, -1e38};
  cone_calc_range(c, lo, hi);
  EXPECT_DOUBLE_EQ(lo[0], -20);
  EXPECT_DOUBLE_EQ(hi[1], 10);
  EXPECT_DOUBLE_EQ(lo[2], 0);
  EXPECT_DOUBLE_EQ(hi[2], 20);
}

}  // namespace

namespace {

// Every cell of a grid that holds a point of the surface must take the cone.
TEST_F(ConeTest, CellTestKeepsEveryCellTheSurfacePassesThrough) {
  cone_object* c = make(kUnit, kUnit, 2 * kUnit, 0.6);
  const double step = kUnit / 3;
  int missed = 0;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j <= 16; ++j) {
      const double theta = 2 * kConePi * i / 64, z = 2 * kUnit * j / 16;
      const double r = kUnit * (1 - 0.4 * z / (2 * kUnit));
      const double p[3] = {r * std::cos(theta), r * std::sin(theta), z};
      double lo[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::floor(p[k] / step) * step;
        hi[k] = lo[k] + step;
      }
      int overlaps = -1;
      cone_bin(c, lo, hi, &overlaps);
      missed += overlaps != 1;
      if (overlaps != 1 && missed < 4)
        ADD_FAILURE() << "cell at " << lo[0] << " " << lo[1] << " " << lo[2];
    }
  EXPECT_EQ(missed, 0);
}

}  // namespace
