// The shape class: crossing parity of concave outlines and at vertex heights, the t
// window, rays in or along the plane, texture coordinates, the cell test, and the
// shapes that are not made.
#include "ray/shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "ray/tests/flat_support.h"

namespace {

shape* shape_of(std::vector<std::array<double, 2>> xy, double z = 2, double u0 = 0,
                double u1 = 1) {
  std::vector<std::array<real, 3>> points;
  for (auto& p : xy) points.push_back({p[0], p[1], z});
  return make_shape(1, 1, 0, 0, int(points.size()),
                    reinterpret_cast<const pwrf_point*>(points.data()), u0, u1);
}

const double kShapeDown[3] = {0, 0, -1};

bool shape_hits_at(mos_object* s, double x, double y) {
  const double origin[3] = {x, y, 10};
  return hits(s, origin, kShapeDown);
}

TEST(Shape, EdgeTakesPartWithItsUpperEndOnly) {
  const double a[2] = {0, 0}, b[2] = {2, 4}, c[2] = {5, 4};
  struct {
    const double* from;
    const double* to;
    double y, x;
  } cases[] = {
      {a, b, 2, 1},       // through the middle
      {b, a, 2, 1},       // either direction
      {a, b, 4, 2},       // upper end belongs to the edge
      {b, a, 4, 2},
      {a, b, 0, 1e38},    // lower end does not
      {a, b, 5, 1e38},    // above
      {a, b, -1, 1e38},   // below
      {b, c, 4, 1e38},    // horizontal: never
  };
  for (const auto& k : cases)
    EXPECT_EQ(edge_x_at_height(k.from, k.to, k.y), k.x) << k.y;
}

TEST(Shape, ConcaveOutlineHitsAndMisses) {
  fresh_flat_scene();
  shape* l = shape_of({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}});
  ASSERT_NE(l, nullptr);
  struct {
    double x, y;
    bool hit;
  } cases[] = {
      {0.5, 0.5, true}, {3.5, 0.5, true}, {0.5, 3.5, true},
      {3, 3, false},  // in the notch, within the box
      {5, 5, false},  {-1, 0.5, false},
  };
  for (const auto& k : cases) EXPECT_EQ(shape_hits_at(l, k.x, k.y), k.hit) << k.x << "," << k.y;
}

TEST(Shape, HitsAtTheHeightOfAVertex) {
  fresh_flat_scene();
  // The first edge runs along world y, so the frame's y is the world's y (shifted): the
  // rays below pass exactly at the height of a vertex.
  struct {
    const char* what;
    std::vector<std::array<double, 2>> outline;
    double x, y;
    bool hit;
  } cases[] = {
      {"vertex the outline passes through", {{1, -1}, {1, 1}, {-1, 1}, {-2, 0}, {-1, -1}}, 0, 0, true},
      {"beyond that vertex", {{1, -1}, {1, 1}, {-1, 1}, {-2, 0}, {-1, -1}}, -3, 0, false},
      {"lowest vertex of a notch", {{2, -2}, {2, 2}, {0, 0}, {-2, 2}, {-2, -2}}, 1, 0, true},
      {"inside the notch", {{2, -2}, {2, 2}, {0, 0}, {-2, 2}, {-2, -2}}, 0, 1, false},
      {"highest vertex of a peak", {{2, -2}, {2, 2}, {-2, 2}, {-2, -2}, {0, 0}}, 1, 0, true},
      {"under the peak", {{2, -2}, {2, 2}, {-2, 2}, {-2, -2}, {0, 0}}, 0, -1, false},
  };
  for (const auto& k : cases) {
    shape* s = shape_of(k.outline);
    ASSERT_NE(s, nullptr) << k.what;
    EXPECT_EQ(shape_hits_at(s, k.x, k.y), k.hit) << k.what;
  }
}

TEST(Shape, TWindowAndRaysInOrAlongThePlane) {
  fresh_flat_scene();
  shape* s = shape_of({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});  // last point repeats
  ASSERT_NE(s, nullptr);
  const double origin[3] = {1, 1, 10};
  double t = 0;
  EXPECT_TRUE(hits(s, origin, kShapeDown, 0.5, 1e37, &t));
  EXPECT_EQ(t, 8);
  EXPECT_TRUE(hits(s, origin, kShapeDown, 8, 1e37));   // t_min end included
  EXPECT_TRUE(hits(s, origin, kShapeDown, 0.5, 8));    // t_best end included
  EXPECT_FALSE(hits(s, origin, kShapeDown, 0.5, 7.99));
  EXPECT_FALSE(hits(s, origin, kShapeDown, 8.01, 1e37));
  const double in_plane[3] = {1, 1, 2};
  EXPECT_FALSE(hits(s, in_plane, kShapeDown, -1, 1e37));
  const double along[3] = {1, 0, 0}, beside[3] = {-5, 1, 2.0};
  EXPECT_FALSE(hits(s, beside, along, -1e37, 1e37));
  // The normal faces the ray.
  double n[3], n2[3];
  mos_hit hit{};
  mos_normal(s, n, n2, origin, kShapeDown, &hit);
  EXPECT_EQ(n[2], 1);
  const double up[3] = {0, 0, 1};
  mos_normal(s, n, n2, origin, up, &hit);
  EXPECT_EQ(n[2], -1);
}

TEST(Shape, TextureCoordinates) {
  fresh_flat_scene();
  // A 4 x 2 rectangle: u runs across the frame's x extent, v down its y extent.
  struct {
    const char* what;
    int flags;
    double u0, u1;
  } cases[] = {
      {"plain", 0, 0, 1},
      {"file form", SYMB_FILE_FORM, 0, 1},
      {"design units", SYMB_ABSOLUTE_SCALE, 0, 1},
      {"projected piece", 0, 0.25, 0.5},
      {"projected piece in design units", SYMB_ABSOLUTE_SCALE, 0.25, 0.5},
      {"piece of no length", 0, 0.3, 0.3},
      {"piece of no length in design units", SYMB_ABSOLUTE_SCALE, 0.3, 0.3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    shape* s = shape_of({{0, 0}, {4, 0}, {4, 2}, {0, 2}}, 0, k.u0, k.u1);
    ASSERT_NE(s, nullptr);
    s->material = flag_material(k.flags);
    const double x_extent = s->x_max - s->x_min, y_extent = s->y_max - s->y_min;
    // Corners of the extent in the frame: u at x_min and x_max, v at y_min and y_max.
    auto uv_at = [&](double fx, double fy, double* u, double* v) {
      double p[3];
      for (int k2 = 0; k2 < 3; ++k2) p[k2] = s->org[k2] + fx * s->ax[k2] + fy * s->ay[k2];
      int flag = 0;
      mos_get_uv(s, mos_hit{}, p, u, v, &flag);
      EXPECT_EQ(flag, 1);
    };
    double u_lo, v_top, u_hi, v_bottom;
    uv_at(s->x_min, s->y_max, &u_lo, &v_top);
    uv_at(s->x_max, s->y_min, &u_hi, &v_bottom);
    ASSERT_TRUE(std::isfinite(u_lo) && std::isfinite(u_hi));
    const bool design = k.flags & SYMB_ABSOLUTE_SCALE;
    const double per_u = k.u1 != k.u0 ? x_extent / (k.u1 - k.u0) : 0;
    if (design) {
      EXPECT_NEAR(u_lo, k.u0 * per_u, 1e-12);  // the distance along the profile
      EXPECT_NEAR(u_hi - u_lo, x_extent, 1e-12);
      EXPECT_NEAR(v_top, 0, 1e-12);
      EXPECT_NEAR(v_bottom, y_extent, 1e-12);
    } else {
      EXPECT_NEAR(u_lo, k.u0, 1e-12);
      EXPECT_NEAR(u_hi, k.u1, 1e-12);
      const bool file_form = k.flags & SYMB_FILE_FORM;
      EXPECT_NEAR(v_top, file_form ? 1 : 0, 1e-12);
      EXPECT_NEAR(v_bottom, file_form ? 0 : 1, 1e-12);
    }
  }
}

TEST(Shape, CellTest) {
  fresh_flat_scene();
  shape* l = shape_of({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}});
  shape* sliver = shape_of({{-5, 0.45}, {5, 0.45}, {5, 0.55}, {-5, 0.55}}, 2);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(sliver, nullptr);
  struct {
    const char* what;
    shape* s;
    double lo[3], hi[3];
    int overlaps;
  } cases[] = {
      {"cell over the inside", l, {0.2, 0.2, 1}, {0.8, 0.8, 3}, 1},
      {"cell in the notch", l, {2.5, 2.5, 1}, {3.5, 3.5, 3}, 0},
      {"cell beyond the plane", l, {0.2, 0.2, 3}, {0.8, 0.8, 4}, 0},
      {"outline through the cell, no cell edge on the shape", sliver, {0, 0, 1}, {1, 1, 3}, 1},
      {"sliver beside the cell", sliver, {0, 0.6, 1}, {1, 1, 3}, 0},
  };
  for (const auto& k : cases) {
    int overlaps = -1;
    mos_bin(k.s, k.lo, k.hi, &overlaps);
    EXPECT_EQ(overlaps, k.overlaps) << k.what;
  }
}

TEST(Shape, PointsWithoutAPlaneMakeNothing) {
  fresh_flat_scene();
  EXPECT_EQ(shape_of({{0, 0}, {1, 1}, {2, 2}}), nullptr);
  EXPECT_EQ(shape_of({{1, 1}, {1, 1}, {1, 1}}), nullptr);
  EXPECT_EQ(make_shape(1, 1, 0, 0, 0, nullptr, 0, 1), nullptr);
  EXPECT_EQ(linked_objects(), 0);
}

TEST(Shape, ProjectedLinePieces) {
  struct {
    double before, after, total, u0, u1;
  } cases[] = {
      {1, 3, 4, 0.25, 0.75},
      {1, 3, 0, 1, 3},  // a total of 0 counts as 1
  };
  for (const auto& k : cases) {
    fresh_flat_scene();
    const pwrf_point first[2] = {{0, 0, 0}, {2, 0, 0}}, second[2] = {{0, 0, 5}, {2, 0, 5}};
    PWRF_CPLXHEAD head{};
    shape_place_projected_line2(&head, k.before, k.after, k.total, first, second);
    ASSERT_EQ(linked_objects(), 1);
    const auto* s = static_cast<const shape*>(static_cast<const s_grid*>(scene_root)->objects->data);
    EXPECT_EQ(s->class_id, MOS_CLASS_SHAPE);
    EXPECT_EQ(s->n_verts, 4);
    EXPECT_EQ(s->u0, k.u0);
    EXPECT_EQ(s->u1, k.u1);
    // The quadrilateral runs first-boundary start, end, second-boundary end, start.
    const double origin[3] = {1, 10, 2.5}, toward[3] = {0, -1, 0};
    EXPECT_TRUE(hits(const_cast<shape*>(s), origin, toward));
  }
}

}  // namespace
