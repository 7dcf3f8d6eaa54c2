// The display tree: where objects are filed (a straddling box in the node, a box on a
// centre plane in the lower half), the root doubling towards far objects (the old cell
// its child 7 or 0) and refusing boxes that would not end, the list of nearest hits, the
// pick ray against boxes, the front-to-back child order, plane tests and the abort of a
// walk by a press.

#include "scout/display_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "forms/layer.h"
#include "scout/tests/scout_fixture.h"
#include "scout/view_record.h"

namespace {

display_object* box_object(float x0, float y0, float z0, float x1, float y1, float z1) {
  display_object* o = static_cast<display_object*>(calloc(1, sizeof(display_object)));
  o->class_id = GRAPHIC;
  o->range_min[0] = x0, o->range_min[1] = y0, o->range_min[2] = z0;
  o->range_max[0] = x1, o->range_max[1] = y1, o->range_max[2] = z1;
  return o;
}

display_object* file_box(float x0, float y0, float z0, float x1, float y1, float z1) {
  display_object* o = box_object(x0, y0, z0, x1, y1, z1);
  rtree_insert(display_tree().display_root, o, x0, y0, z0, x1, y1, z1);
  return o;
}

// Whether the object lies in the list of node n.
bool holds(const display_object* node, const display_object* o) {
  for (const display_object* p = node->next; p; p = p->next)
    if (p == o) return true;
  return false;
}

TEST(DisplayTree, WhereObjectsAreFiled) {
  TestTree tree(0, 10);
  // Straddles the centre 5 on x: stays in the root's own list.
  display_object* straddling = file_box(4, 1, 1, 6, 2, 2);
  EXPECT_TRUE(holds(tree.root(), straddling));
  // Wholly on the centre plane x = 5 (its maximum equals the centre): the lower half.
  display_object* on_plane = file_box(5, 1, 1, 5, 2, 2);
  EXPECT_FALSE(holds(tree.root(), on_plane));
  ASSERT_NE(node_of(tree.root())->children[0], nullptr);
  EXPECT_EQ(node_of(tree.root())->children[4], nullptr);
  EXPECT_EQ(node_of(tree.root())->children[0]->range_max[0], 5.0f);
  // In the upper octant on every axis: child 7.
  display_object* upper = file_box(7, 7, 7, 8, 8, 8);
  ASSERT_NE(node_of(tree.root())->children[7], nullptr);
  EXPECT_FALSE(holds(tree.root(), upper));
}

TEST(DisplayTree, RootDoublesTowardsFarObjects) {
  struct Case {
    const char* name;
    float lo, hi;          // the far object's box on every axis
    int child;             // where the old cell goes each time
    int doublings;
    float root_lo, root_hi;
  } cases[] = {
      {"below: the old cell becomes child 7", -35, -34, 7, 3, -70, 10},
      {"above: the old cell becomes child 0", 25, 26, 0, 2, 0, 40},
  };
  for (const Case& c : cases) {
    TestTree tree(0, 10);
    display_object* first = file_box(1, 1, 1, 2, 2, 2);
    file_box(c.lo, c.lo, c.lo, c.hi, c.hi, c.hi);
    EXPECT_EQ(tree.root()->range_min[0], c.root_lo) << c.name;
    EXPECT_EQ(tree.root()->range_max[2], c.root_hi) << c.name;
    // Following `child` down `doublings` times reaches the first cell, 0..10.
    display_object* n = tree.root();
    for (int i = 0; i < c.doublings && n; ++i) n = node_of(n)->children[c.child];
    ASSERT_NE(n, nullptr) << c.name;
    EXPECT_EQ(n->range_min[1], 0.0f) << c.name;
    EXPECT_EQ(n->range_max[1], 10.0f) << c.name;
    // The first object is still below it.
    bool found = false;
    for (display_object* m = n; m && !found; m = node_of(m)->children[0]) found = holds(m, first);
    EXPECT_TRUE(found) << c.name;
  }
}

TEST(DisplayTree, BoxesThatWouldNotEnd) {
  TestTree tree(0, 10);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  file_box(nan, 0, 0, 1, 1, 1);   // dropped (and freed)
  file_box(0, 0, 0, inf, 1, 1);   // dropped
  EXPECT_EQ(list_length(tree.root()), 0);
  EXPECT_EQ(tree.root()->range_max[0], 10.0f);
  // A finite box beyond what doubling reaches in floats: kept in the root's list.
  display_object* far = file_box(3e38f, 3e38f, 3e38f, 3.1e38f, 3.1e38f, 3.1e38f);
  EXPECT_TRUE(holds(tree.root(), far));
  EXPECT_TRUE(std::isfinite(tree.root()->range_max[0]));
}

TEST(DisplayTree, NearestHits) {
  display_object objects[12] = {};
  display_object* hits[10] = {};
  float distances[10] = {};
  int count = 0;
  for (int i = 0; i < 10; ++i) insert_sorted_hit(&objects[i], float(10 - i), 10, hits, distances, &count);
  EXPECT_EQ(count, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(distances[i], float(i + 1));
  // An eleventh at exactly the tenth distance replaces the tenth entry.
  insert_sorted_hit(&objects[10], 10.0f, 10, hits, distances, &count);
  EXPECT_EQ(hits[9], &objects[10]);
  // One farther away is ignored.
  insert_sorted_hit(&objects[11], 10.5f, 10, hits, distances, &count);
  EXPECT_EQ(hits[9], &objects[10]);
  // An equal distance keeps the older entry first.
  insert_sorted_hit(&objects[11], 5.0f, 10, hits, distances, &count);
  EXPECT_EQ(hits[4], &objects[5]);
  EXPECT_EQ(hits[5], &objects[11]);
  EXPECT_EQ(count, 10);
}

TEST(DisplayTree, RayAgainstBox) {
  display_object* box = box_object(0, 0, 0, 1, 1, 1);
  struct Case {
    const char* name;
    float o[3], d[3];
    int hit;
    float enter, leave;
  } cases[] = {
      {"through", {-1, 0.5f, 0.5f}, {1, 0, 0}, 1, 1, 2},
      {"from inside: enter 0", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, 1, 0, 0.5f},
      {"parallel to a face, outside its slab", {-1, 2, 0.5f}, {1, 0, 0}, 0, 0, 0},
      {"pointing away", {2, 0.5f, 0.5f}, {1, 0, 0}, 0, 0, 0},
      {"no direction, origin inside", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 1, 0, 0},
      {"diagonal miss", {-1, 0, 0.5f}, {1, 2, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float enter = -1, leave = -1;
    EXPECT_EQ(ray_box_intersect(box, c.o[0], c.o[1], c.o[2], c.d[0], c.d[1], c.d[2], &enter, &leave), c.hit)
        << c.name;
    if (c.hit) {
      EXPECT_FLOAT_EQ(enter, c.enter) << c.name;
      EXPECT_FLOAT_EQ(leave, c.leave) << c.name;
    }
  }
  free(box);
}

TEST(DisplayTree, ChildOrderNearestFirst) {
  struct Case {
    float d[3];  // eye - target
    int order[8];
  } cases[] = {
      // z major, then y, then x, all towards the upper halves.
      {{1, 2, 3}, {7, 3, 5, 1, 6, 2, 4, 0}},
      // x major (towards the lower half), then z (lower), then y (upper).
      {{-5, 1, -2}, {2, 0, 3, 1, 6, 4, 7, 5}},
      // Negative zero counts as positive; equal magnitudes keep z before y, x last.
      {{-0.0f, 1, 1}, {7, 3, 5, 1, 6, 2, 4, 0}},
  };
  for (const Case& c : cases) {
    viewer_view v{};
    v.eye[0] = c.d[0], v.eye[1] = c.d[1], v.eye[2] = c.d[2];
    int order[8];
    compute_child_order(&v, order);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(order[i], c.order[i]) << c.d[0] << " " << c.d[1] << " " << c.d[2] << " @" << i;
  }
}

TEST(DisplayTree, PlaneTests) {
  display_object* box = box_object(0, 0, 0, 2, 2, 2);
  struct Case {
    float point[3], normal[3];
    int inside, meets;
  } cases[] = {
      {{-1, 0, 0}, {1, 0, 0}, 1, 1},   // wholly on the inner side
      {{1, 0, 0}, {1, 0, 0}, 0, 1},    // cut by the plane
      {{3, 0, 0}, {1, 0, 0}, 0, 0},    // wholly outside
      {{2, 0, 0}, {-1, 0, 0}, 1, 1},   // touching from inside (negative normal)
      {{0, 0, 0}, {-0.0f, 1, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    const float P[1][3] = {{c.point[0], c.point[1], c.point[2]}};
    const float N[1][3] = {{c.normal[0], c.normal[1], c.normal[2]}};
    EXPECT_EQ(box_inside_planes(box, 1, P, N), c.inside) << c.point[0] << " " << c.normal[0];
    EXPECT_EQ(box_meets_planes(box, 1, P, N), c.meets) << c.point[0] << " " << c.normal[0];
  }
  free(box);
}

int drawn = 0;
void count_draw(display_object*, viewer_view*) { ++drawn; }

TEST(DisplayTree, WalkMarksAndAbort) {
  TestTree tree(0, 10);
  display_methods().draw_wire[GRAPHIC] = count_draw;
  for (int i = 0; i < 5; ++i) file_box(1 + i, 1, 1, 1.5f + i, 1.5f, 1.5f);
  viewer_view v{};
  v.eye[2] = 100;
  v.clip_count = 0;
  // The first walk marks every object and makes the marks valid.
  drawn = 0;
  rtree_draw_wire(tree.root(), &v);
  EXPECT_EQ(drawn, 5);
  EXPECT_EQ(v.marks_valid, 1);
  drawn = 0;
  rtree_draw_wire(tree.root(), &v);
  EXPECT_EQ(drawn, 5);
  // A press (transition 1) or a click stops the walk before its first object and stays
  // queued; a button that came up (transition 0 or 6) is discarded and the walk goes on.
  Enable_events(BUTTON_EVENT);
  struct Case {
    int transition;
    int drawn;
    int queued;
  } cases[] = {{1, 0, 1}, {0, 5, 0}, {6, 5, 0}, {2, 0, 1}};
  for (const Case& c : cases) {
    Flush_button_events();
    ASSERT_EQ(Post_button_event(1, 5, 5, 1, c.transition, 0), 0) << c.transition;
    drawn = 0;
    rtree_draw_wire(tree.root(), &v);
    EXPECT_EQ(drawn, c.drawn) << c.transition;
    int w, x, y, b, t, tm;
    EXPECT_EQ(Peek_button_data(&w, &x, &y, &b, &t, &tm) == 0, c.queued != 0) << c.transition;
    EXPECT_EQ(display_tree().update_abort, 0);
  }
  // A repeating view is not stopped by a press.
  v.repeat = 1;
  drawn = 0;
  rtree_draw_wire(tree.root(), &v);
  EXPECT_EQ(drawn, 5);
  Flush_button_events();
  Disable_events(BUTTON_EVENT);
}

}  // namespace
