// The display classes of line strings, ellipses, shapes and facets: what their placement
// keeps of an element (points cut to 101, degenerate shapes dropped), the u-v plane of a
// projected-line face, the rotated order of a facet's normals and pattern coordinates,
// and location by a pick ray through the polygon itself.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "scout/classes.h"
#include "scout/tests/scout_fixture.h"
#include "util/vec3.h"

namespace {

// Every object filed in the tree, in list order, children after their node.
void classes_collect(display_object* node, std::vector<display_object*>* out) {
  // The node passed in acts as the head of its own object list, so the walk starts at its next and
  // the node itself is not reported.
  for (display_object* o = node->next; o; o = o->next) out->push_back(o);
  // Child slots may be null and are skipped; a filled one is walked the same way, its objects
  // following those of its parent.
  for (display_object* c : node_of(node)->children)
    if (c) classes_collect(c, out);
}

// Reads the global display_tree() rather than a tree passed in, so each test calls it while its
// own TestTree is in scope.
std::vector<display_object*> classes_objects() {
  std::vector<display_object*> out;
  classes_collect(display_tree().display_root, &out);
  return out;
}

// Points as the reader hands them over.
using Points = std::vector<std::array<real, 3>>;
// The result points into p's own storage: it holds only while p lives and is not resized.
const pwrf_point* as_points(const Points& p) { return reinterpret_cast<const pwrf_point*>(p.data()); }
// The cast above steps through the array by the size of pwrf_point, so a differing size would
// misread each point after the first. Only the size is checked here, not the order of the members.
static_assert(sizeof(std::array<real, 3>) == sizeof(pwrf_point));

// Point i has x = i, so the x of a kept point tells which input point it was, and the box's upper
// x tells how many were counted.
Points points_along_x(int n) {
  Points p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[size_t(i)] = {float(i), 1, 2};
  return p;
}

TEST(DisplayClasses, LineStrings) {
  struct Case {
    // Both sides of each limit: one point makes no object and two are the fewest kept; 101 fit
    // exactly and 150 are cut.
    int given, kept;
  } cases[] = {{1, 0}, {2, 2}, {101, 101}, {150, 101}};
  for (const Case& c : cases) {
    TestTree tree(-1, 200);
    const Points p = points_along_x(c.given);
    lstring_placement(3, 7, 0x102030, 0x0066E5, c.given, as_points(p), nullptr, 0, 0);
    const std::vector<display_object*> got = classes_objects();
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.given;
    // A dropped string leaves got empty, so got[0] may not be read.
    if (!c.kept) continue;
    const float* kept = nullptr;
    EXPECT_EQ(lstring_points(got[0], &kept), c.kept);
    // The x of the last kept point: of 150 given it is kept[300] = 100, so the cut takes the tail
    // and keeps the first points in place.
    EXPECT_EQ(kept[3 * (c.kept - 1)], float(c.kept - 1));
    // The box covers the kept points only: 100 for the string of 150, not 149.
    EXPECT_EQ(got[0]->range_max[0], float(c.kept - 1)) << c.given;
    EXPECT_EQ(object_level(got[0]), 3);
    EXPECT_EQ(object_colour_index(got[0]), 7);
    EXPECT_EQ(got[0]->color, 0x102030u);
  }
}

TEST(DisplayClasses, EllipseOfZeroRadiiHasAPointBox) {
  TestTree tree(-10, 10);
  const real c[3] = {1, 2, 3}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  ellipse_placement(1, 1, 0xFF0000, 0, c, a, b, 0, 0, 0, nullptr, 0, 0);
  ellipse_placement(1, 1, 0xFF0000, 0, c, a, b, 2, 1, 0, nullptr, 0, 0);
  const std::vector<display_object*> got = classes_objects();
  ASSERT_EQ(got.size(), 2u);
  int point_boxes = 0;
  for (display_object* o : got) {
    // The two ellipses are told apart by their boxes, not by list order. Zero radii collapse the
    // box to the centre (1, 2); radii 2 and 1 give x from 1 - 2 = -1 and y up to 2 + 1 = 3.
    if (o->range_min[0] == 1 && o->range_max[0] == 1 && o->range_min[1] == 2 && o->range_max[1] == 2)
      ++point_boxes;
    else {
      EXPECT_EQ(o->range_min[0], -1.0f);
      EXPECT_EQ(o->range_max[1], 3.0f);
    }
  }
  // Exactly one, which also proves that the other ellipse went through the checks in the else
  // branch.
  EXPECT_EQ(point_boxes, 1);
}

TEST(DisplayClasses, ShapesAndFacetsKept) {
  struct Case {
    const char* name;
    bool facet;
    std::vector<std::array<real, 3>> points;
    int kept;  // points kept, 0 when dropped
  } cases[] = {
      {"two points", false, {{0, 0, 0}, {1, 0, 0}}, 0},
      {"collinear", false, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0},
      {"triangle", false, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 3},
      {"facet of two", true, {{0, 0, 0}, {1, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    TestTree tree(-1, 10);
    const Points p(c.points.begin(), c.points.end());
    if (c.facet) {
      facet_placement(1, 1, 0, 0, int(p.size()), as_points(p), nullptr, nullptr, nullptr, 0, 0);
    } else {
      shape_placement(1, 1, 0, 0, int(p.size()), as_points(p), 0, nullptr, 0, 0);
    }
    const std::vector<display_object*> got = classes_objects();
    ASSERT_EQ(got.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_EQ(polygon_of(got[0]).count, c.kept) << c.name;
    }
  }
  // A facet of 120 vertices keeps 101.
  TestTree tree(-1, 200);
  // A circle of radius 40 about (50, 50) spans 10 to 90 on both axes, inside the tree's range, so
  // only the vertex limit is at work.
  Points ring(120);
  for (int i = 0; i < 120; ++i) {
    const double a = 2 * 3.14159265358979 * i / 120;
    ring[size_t(i)] = {float(50 + 40 * std::cos(a)), float(50 + 40 * std::sin(a)), 0};
  }
  facet_placement(1, 1, 0, 0, 120, as_points(ring), nullptr, nullptr, nullptr, 0, 0);
  ASSERT_EQ(classes_objects().size(), 1u);
  EXPECT_EQ(polygon_of(classes_objects()[0]).count, 101);
}

TEST(DisplayClasses, FacetKeepsEachVertexsNormalAndCoordinates) {
  TestTree tree(-1, 10);
  const pwrf_point p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  const pwrf_point n[3] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}};
  const real u[3] = {0.0f, 1.0f, 0.5f}, v[3] = {10, 11, 12};
  facet_placement(1, 1, 0, 0, 3, p, n, u, v, 0, 0);
  ASSERT_EQ(classes_objects().size(), 1u);
  const polygon_data d = polygon_of(classes_objects()[0]);
  // Drawn from vertex 1 round to vertex 0: points 1, 2, 0 with normals 1, 2, 0 and their
  // pattern coordinates.
  const float* points = d.points + 3;
  // Each vertex has its own point, normal, u and v, so a rotation applied to one array but not to
  // another shows up as a mismatch.
  const float want_points[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 0}};
  const float want_normals[3][3] = {{0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}, {0, 0, 1}};
  const float want_u[3] = {1.0f, 0.5f, 0.0f}, want_v[3] = {11, 12, 10};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(points[3 * i + k], want_points[i][k]);
      // The first three floats of normals hold the face normal, so the vertex normals start at
      // offset 3.
      EXPECT_EQ(d.normals[3 + 3 * i + k], want_normals[i][k]);
    }
    // The pattern coordinates are not interleaved: the u of all three vertices come first, then
    // their v from index 3.
    EXPECT_EQ(d.uv[i], want_u[i]);
    EXPECT_EQ(d.uv[3 + i], want_v[i]);
  }
  // The face normal, unnormalised: (p1 - p0) x (p2 - p0) = (0, 0, 4).
  EXPECT_EQ(d.normals[2], 4.0f);
}

TEST(DisplayClasses, ProjectedLineFaceMapsItsShareOfTheBoundary) {
  TestTree tree(-1, 10);
  PWRF_CPLXHEAD head{};
  head.level = 2;
  head.color = 3;
  const pwrf_point a[2] = {{0, 0, 0}, {4, 0, 0}}, b[2] = {{0, 0, 3}, {4, 0, 3}};
  // The piece runs from 2 to 3 along a boundary of length 4, while its edge is 4 units long in
  // space, so u has to come from the boundary lengths and not from the geometry.
  projected_line_placement(&head, 2, 3, 4, a, b);
  ASSERT_EQ(classes_objects().size(), 1u);
  const polygon_data d = polygon_of(classes_objects()[0]);
  ASSERT_EQ(d.count, 4);
  // u = (P - P0) . U - u base runs from 2/4 at the piece's start to 3/4 at its end.
  auto u_at = [&](int i) {
    // The first three floats of uv are the vector U and uv[6] is the u base. At corner 0 the
    // offset is zero, so u is -uv[6] and the base must be -0.5; over the 4 units to corner 1, U
    // adds 0.25.
    float e[3];
    vec3::sub(e, d.points + 3 * i, d.points);
    return vec3::dot(e, d.uv) - d.uv[6];
  };
  EXPECT_NEAR(u_at(0), 0.5f, 1e-6f);
  EXPECT_NEAR(u_at(1), 0.75f, 1e-6f);
  // Corners 1 and 2 share the end's u, 3 and 0 the start's: the outline goes along one line and
  // back along the other.
  EXPECT_NEAR(u_at(2), 0.75f, 1e-6f);
  EXPECT_NEAR(u_at(3), 0.5f, 1e-6f);
  EXPECT_EQ(d.u_total, 4.0f);
}

TEST(DisplayClasses, PickRayThroughThePolygon) {
  struct Case {
    const char* name;
    // The ray starts at (x, y, 7) and points straight down at a triangle in the plane z = 0. All
    // four positions lie within its box, so the misses depend on the polygon test: the hypotenuse
    // is x + y = 10, and (6, 5) gives 11.
    float x, y;
    bool hit;
  } cases[] = {
      {"inside the triangle", 2, 2, true},
      {"in the box, outside the triangle", 8, 8, false},
      {"at the first vertex", 0, 0, true},
      {"beyond the hypotenuse", 6, 5, false},
  };
  for (const char* kind : {"shape", "facet"}) {
    for (const Case& c : cases) {
      TestTree tree(-1, 20);
      const pwrf_point p[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
      if (kind[0] == 's') {
        shape_placement(1, 1, 0, 0, 3, p, 0, nullptr, 0, 0);
      } else {
        facet_placement(1, 1, 0, 0, 3, p, nullptr, nullptr, nullptr, 0, 0);
      }
      display_object* hits[LOCATE_MAX_HITS];
      float distances[LOCATE_MAX_HITS];
      int count = 0;
      viewer_view* none = nullptr;
      // Called through the method table at the tree's root, so the search has to descend to the
      // object and then apply that class's own test.
      display_methods().locate[RTREE](tree.root(), c.x, c.y, 7, 0, 0, -1, LOCATE_MAX_HITS, hits,
                                      distances, &count, none);
      EXPECT_EQ(count, c.hit ? 1 : 0) << kind << ": " << c.name;
      // The distances array is not initialised, so it is read only when a hit was counted; a
      // missing hit has already failed the check above.
      if (c.hit && count) {
        EXPECT_FLOAT_EQ(distances[0], 7.0f) << kind << ": " << c.name;
      }
    }
  }
}

}  // namespace
