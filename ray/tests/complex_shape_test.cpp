// The complex shape class: loops with holes, full-ellipse loops, arcs of either
// direction, degenerate arcs, arc records cut short, rays from the plane, texture
// coordinates, the cell test and the messages for shapes without a plane.
#include "ray/complex_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ray/overlap.h"
#include "ray/shape.h"
#include "ray/tests/flat_support.h"

namespace {

// Shapes are put together as coordinates with matching code letters, handed to the placement
// function, and then probed with rays, cells and texture points. A buffer does the building and
// its place() fetches the new object from the scene's list; hits_at fires a vertical ray at one
// object. The scene is global, so a test that places shapes calls fresh_flat_scene() first.
// Several shapes may then lie over each other, since each probe names the object it tests.
constexpr double kPi = 3.141592653589793;
constexpr double kZ = 1;  // the plane of every fixture
const double kDown[3] = {0, 0, -1};

// A reader's geometry buffer built piece by piece.
struct buffer {
  // points and codes run in parallel, one letter per entry, so whatever extends one must extend
  // the other.
  std::vector<std::array<real, 3>> points;
  std::string codes;
  buffer& point(double x, double y) {
    points.push_back({x, y, kZ});
    codes += 'p';
    return *this;
  }
  buffer& loop() {
    // The separator takes up an entry of its own, so it needs coordinates to keep both sequences
    // in step; these zeros do not lie in the plane z = 1.
    points.push_back({0, 0, 0});
    codes += 'd';
    return *this;
  }
  // Arc of the plane z = kZ about (cx, cy) with axes along x and y.
  buffer& arc(double cx, double cy, double rx, double ry, double start, double sweep) {
    // Five entries make one arc: centre, two unit axes, the pair of radii, then start angle and
    // signed sweep in radians.
    points.push_back({cx, cy, kZ});
    points.push_back({1, 0, 0});
    points.push_back({0, 1, 0});
    points.push_back({rx, ry, 0});
    points.push_back({start, sweep, 0});
    codes += "ouusa";
    return *this;
  }
  // A negative count hands over every entry. A smaller one ends the points early while the letters
  // keep their full length: with 8 entries and count 5, the last three are left out. Returns null
  // when no object was linked.
  complex_shape* place(int count = -1) {
    const int before = linked_objects();
    place_complex_shape(1, 1, 0, 0, count < 0 ? int(points.size()) : count,
                        reinterpret_cast<const pwrf_point*>(points.data()), codes.c_str(), 0,
                        nullptr, 0, 0);
    // Without this check a refused shape would go unnoticed, and the head of the list would be an
    // older object or no link at all.
    if (linked_objects() == before) return nullptr;
    // New objects are linked at the head of the root's list, so the head is the shape just placed.
    return static_cast<complex_shape*>(static_cast<const s_grid*>(scene_root)->objects->data);
  }
};

// The ray starts at z = 10 and meets the plane z = 1 at t = 9.
bool hits_at(mos_object* s, double x, double y) {
  const double origin[3] = {x, y, 10};
  return hits(s, origin, kDown);
}

// The edge is x = 0 from y = 0 to y = 2, and it counts when it lies left of the point and y is in
// (0, 2]. Taking in one end only makes a corner between two rising edges count once, not twice or
// not at all, which an inside test by parity depends on.
TEST(ComplexShape, EdgeCrossingsAreHalfOpen) {
  const double a[2] = {0, 0}, b[2] = {0, 2};
  struct {
    double x, y;
    int crossings;
  } cases[] = {
      {1, 1, 1},    // edge to the left
      {-1, 1, 0},   // edge to the right
      {0, 1, 0},    // on the edge: not to the left
      {1, 2, 1},    // upper end belongs to the edge
      {1, 0, 0},    // lower end does not
      {1, 3, 0},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(count_edge_crossing(a, b, k.x, k.y), k.crossings) << k.x << "," << k.y;
    // Swapping the ends must not change the count, because loops may run either way round.
    EXPECT_EQ(count_edge_crossing(b, a, k.x, k.y), k.crossings) << k.x << "," << k.y;
  }
  const double h1[2] = {0, 1}, h2[2] = {5, 1};
  EXPECT_EQ(count_edge_crossing(h1, h2, 9, 1), 0);  // horizontal
}

TEST(ComplexShape, LoopsHolesAndArcs) {
  fresh_flat_scene();
  complex_shape* frame = buffer()
                             .point(-4, -4).point(4, -4).point(4, 4).point(-4, 4)
                             .loop()
                             .point(-2, -1).point(2, -1).point(2, 1).point(-2, 1)
                             .place();
  complex_shape* circle = buffer().arc(0, 0, 2, 2, 0, RAY_TWO_PI).place();
  complex_shape* ring = buffer().arc(0, 0, 3, 2, 0, RAY_TWO_PI).loop().arc(0, 0, 1, 1, 0, RAY_TWO_PI).place();
  // The arc ends at (-2, 0) and the outline closes along y = 0, so the chord decides the probes at
  // y = 1 and y = -1.
  complex_shape* upper = buffer().arc(0, 0, 2, 2, 0, kPi).place();            // counterclockwise
  // Starts at (-2, 0) and goes back over the top to (2, 0), bounding the same half as the
  // counterclockwise arc.
  complex_shape* upper_cw = buffer().arc(0, 0, 2, 2, kPi, -kPi).place();      // clockwise
  complex_shape* lower = buffer().arc(0, 0, 2, 2, kPi, kPi).place();
  // A slot: straight sides and round ends, arcs joined by edges.
  complex_shape* slot = buffer().arc(2, 0, 1, 1, -kPi / 2, kPi).arc(-2, 0, 1, 1, kPi / 2, kPi).place();
  // A circle of two half arcs, as a closed polyline of two bulged segments gives it.
  complex_shape* halves = buffer().arc(20, 0, 20, 20, kPi, kPi).arc(20, 0, 20, 20, 0, kPi).place();
  ASSERT_TRUE(frame && circle && ring && upper && upper_cw && lower && slot && halves);
  // The stored record differs from the input: five entries went in, ten are kept, and an 'o'
  // stands at index 1 instead of 0.
  EXPECT_EQ(circle->codes[1], 'o');
  EXPECT_EQ(circle->n_verts, 10);
  struct {
    const char* what;
    complex_shape* s;
    double x, y;
    bool hit;
  } cases[] = {
      {"frame: between the loops", frame, 3, 0, true},
      {"frame: in the hole", frame, 0, 0, false},
      {"frame: outside", frame, 5, 0, false},
      {"circle: inside", circle, 1.9, 0.1, true},
      {"circle: box corner", circle, 1.9, 1.9, false},
      {"ring: between", ring, 2, 0.5, true},
      {"ring: hole", ring, 0.5, 0, false},
      {"ring: outside", ring, 0, 2.1, false},
      {"upper half: inside", upper, 0, 1, true},
      {"upper half: lower side", upper, 0, -1, false},
      {"upper half: beyond the arc", upper, 1.9, 1.9, false},
      {"clockwise upper half: inside", upper_cw, 0, 1, true},
      {"clockwise upper half: lower side", upper_cw, 0, -1, false},
      {"lower half: inside", lower, 0.5, -1.5, true},
      {"lower half: upper side", lower, 0.5, 1.5, false},
      {"slot: middle", slot, 0, 0.5, true},
      {"slot: round end", slot, 2.8, 0.3, true},
      {"slot: beyond the round end", slot, 2.9, 0.9, false},
      {"slot: above", slot, 0, 1.5, false},
      {"halves: lower", halves, 20, -10, true},
      {"halves: upper", halves, 20, 10, true},
      {"halves: outside", halves, 38, 15, false},
  };
  // The misses near a rim lie inside the bounding box, so a box test alone would fail them. For
  // the slot, (2.8, 0.3) is 0.85 from the end's centre (2, 0) and hits, while (2.9, 0.9) is 1.27
  // away and misses the radius of 1.
  for (const auto& k : cases) EXPECT_EQ(hits_at(k.s, k.x, k.y), k.hit) << k.what;
}

TEST(ComplexShape, DegenerateArcBecomesItsChord) {
  fresh_flat_scene();
  // A triangle whose long side is an arc of axes 2 and 0.0001: its chord.
  complex_shape* s = buffer().point(0, 3).arc(0, 0, 2, 0.0001, kPi, -kPi).place();
  ASSERT_NE(s, nullptr);
  // The given point plus the chord's ends (-2, 0) and (2, 0); a kept arc record would need five
  // entries by itself.
  EXPECT_EQ(s->n_verts, 3);
  EXPECT_EQ(std::string(s->codes, 3), "ppp");
  EXPECT_TRUE(hits_at(s, 0, 1));
  // Just below the chord y = 0, by less than the small axis.
  EXPECT_FALSE(hits_at(s, 0, -0.00005));
}

TEST(ComplexShape, ArcRecordCutShortIsPassedOver) {
  fresh_flat_scene();
  buffer b;
  b.point(0, 0).point(2, 0).point(0, 2).arc(0, 0, 1, 1, 0, 1);
  // Only two entries of the arc record are handed over.
  complex_shape* s = b.place(5);
  ASSERT_NE(s, nullptr);
  // Count 5 covers the three corners, the arc's centre and its first axis. The incomplete record
  // adds no vertex, leaving the triangle whose long side is x + y = 2.
  EXPECT_EQ(s->n_verts, 3);
  EXPECT_TRUE(hits_at(s, 0.5, 0.5));
  EXPECT_FALSE(hits_at(s, 1.5, 1.5));
}

TEST(ComplexShape, RayFromThePlaneAndTheTWindow) {
  fresh_flat_scene();
  complex_shape* s = buffer().point(-1, -1).point(1, -1).point(1, 1).point(-1, 1).place();
  ASSERT_NE(s, nullptr);
  const double in_plane[3] = {0, 0, kZ};
  // The plane is met at t = 0, and a hit exactly at the window's start counts.
  EXPECT_TRUE(hits(s, in_plane, kDown, 0, 1));
  EXPECT_FALSE(hits(s, in_plane, kDown, 0.5, 1));
  const double above[3] = {0, 0, 10};
  // A window of the single value 9 still takes the hit, so both ends are inclusive.
  EXPECT_TRUE(hits(s, above, kDown, 9, 9));
  EXPECT_FALSE(hits(s, above, kDown, 0.5, 8.9));
  const double along[3] = {1, 0, 0};
  // A ray running within the plane has no single crossing distance and must miss, however wide the
  // window.
  EXPECT_FALSE(hits(s, in_plane, along, -1e37, 1e37));
}

TEST(ComplexShape, TextureCoordinatesSpanTheExtentArcsIncluded) {
  fresh_flat_scene();
  // A half disc: its extent includes the arc's top, not just its end points.
  complex_shape* s = buffer().arc(0, 0, 2, 2, 0, kPi).place();
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->u_max - s->u_min, 4, 1e-12);
  EXPECT_NEAR(s->v_max - s->v_min, 2, 1e-12);
  EXPECT_NEAR(s->hi[1], 2, 1e-12);
  EXPECT_NEAR(s->lo[1], 0, 1e-12);
  // Plain mapping, mirrored u and absolute scale are checked on the same object by swapping its
  // material.
  for (int flags : {0, int(SYMB_FILE_FORM), int(SYMB_ABSOLUTE_SCALE)}) {
    SCOPED_TRACE(flags);
    s->material = flag_material(flags);
    double u_left, v_left, u_right, v_right;
    int flag = 0;
    double left[3], right[3];
    // Opposite corners of the u, v extent, rebuilt from the shape's origin and axes. They need not
    // lie on the half disc, since the mapping works from the extent.
    for (int k = 0; k < 3; ++k) {
      left[k] = s->org[k] + s->u_min * s->ax[k] + s->v_max * s->ay[k];
      right[k] = s->org[k] + s->u_max * s->ax[k] + s->v_min * s->ay[k];
    }
    mos_get_uv(s, mos_hit{}, left, &u_left, &v_left, &flag);
    mos_get_uv(s, mos_hit{}, right, &u_right, &v_right, &flag);
    EXPECT_EQ(flag, 1);
    // Absolute scale keeps the extent of 4 by 2; otherwise both coordinates run from 0 to 1.
    const double span = flags & SYMB_ABSOLUTE_SCALE ? 4 : 1;
    const double v_span = flags & SYMB_ABSOLUTE_SCALE ? 2 : 1;
    if (flags & SYMB_FILE_FORM) {
      EXPECT_NEAR(u_left, span, 1e-12);
      EXPECT_NEAR(u_right, 0, 1e-12);
    } else {
      EXPECT_NEAR(u_left, 0, 1e-12);
      EXPECT_NEAR(u_right, span, 1e-12);
    }
    // v is 0 at v_max and grows toward v_min, whatever the flags.
    EXPECT_NEAR(v_left, 0, 1e-12);
    EXPECT_NEAR(v_right, v_span, 1e-12);
  }
}

TEST(ComplexShape, CellTest) {
  fresh_flat_scene();
  complex_shape* frame = buffer()
                             .point(-4, -4).point(4, -4).point(4, 4).point(-4, 4)
                             .loop()
                             .point(-2, -2).point(2, -2).point(2, 2).point(-2, 2)
                             .place();
  complex_shape* circle = buffer().arc(0, 0, 2, 2, 0, RAY_TWO_PI).place();
  ASSERT_TRUE(frame && circle);
  struct {
    const char* what;
    complex_shape* s;
    double lo[3], hi[3];
    int overlaps;
  } cases[] = {
      {"in the hole", frame, {-1, -1, 0}, {1, 1, 2}, 0},
      {"on the frame", frame, {2.5, -1, 0}, {3.5, 1, 2}, 1},
      {"across the hole's edge", frame, {1.5, -1, 0}, {2.5, 1, 2}, 1},
      {"above the plane", frame, {2.5, -1, 1.5}, {3.5, 1, 2}, 0},
      {"circle: outside the rim, in the box", circle, {1.6, 1.6, 0}, {1.9, 1.9, 2}, 0},
      {"circle: across the rim", circle, {1.8, -0.1, 0}, {2.2, 0.1, 2}, 1},
  };
  for (const auto& k : cases) {
    // Starts at a value that is neither answer, so a call that leaves it untouched fails.
    int overlaps = -1;
    mos_bin(k.s, k.lo, k.hi, &overlaps);
    EXPECT_EQ(overlaps, k.overlaps) << k.what;
  }
}

TEST(ComplexShape, PointsWithoutAPlaneAreReported) {
  fresh_flat_scene();
  message_capture capture;
  testing::internal::CaptureStdout();
  // The three points lie on one line and fix no plane. Part of the report goes to standard output
  // and part through the message capture, so both must be listening before the shape is placed.
  EXPECT_EQ(buffer().point(0, 0).point(1, 1).point(2, 2).place(), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Element "), std::string::npos);
  EXPECT_NE(capture.text().find("complex: error in plane of complex shape"), std::string::npos);
  EXPECT_EQ(linked_objects(), 0);
}

}  // namespace
