// Overlays: a segment clipped by the view's planes (the part between two crossings, taken
// on the unclipped segment; a touch from outside is nothing) and projected to pixels, and
// the chord count of arcs (half a pixel of sagitta, at least a chord per quarter turn,
// halved at draft levels 2 and 3, 100 behind a perspective eye and at most).

#include "scout/temp_draw.h"

#include <gtest/gtest.h>

#include "scout/commands.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

// A parallel view one pixel per unit, looking along +z: pixel (x, y) is design (x, y).
viewer_view flat_view() {
  viewer_view v{};
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) v.rot[i] = rot[i];
  v.eye[2] = -100;
  v.scale = 1;
  v.centre[2] = -100;
  v.width = v.height = 100;
  return v;
}

void plane(viewer_view* v, float px, float nx) {
  const int i = v->clip_count++;
  v->clip_point[i][0] = px, v->clip_point[i][1] = 0, v->clip_point[i][2] = 0;
  v->clip_normal[i][0] = nx, v->clip_normal[i][1] = 0, v->clip_normal[i][2] = 0;
}

TEST(TempDrawing, ClipAndProject) {
  struct Case {
    const char* name;
    float a[3], b[3];
    int visible;
    int x0, y0, x1, y1;
  } cases[] = {
      {"crosses both planes", {0, 20, 0}, {100, 20, 0}, 1, 10, 20, 50, 20},
      {"crosses back to front", {100, 30, 0}, {0, 30, 0}, 1, 50, 30, 10, 30},
      {"touches the plane from outside", {0, 5, 0}, {10, 5, 0}, 0, 0, 0, 0, 0},
      {"wholly outside", {60, 5, 0}, {90, 5, 0}, 0, 0, 0, 0, 0},
      {"inside, clamped to the window", {20, -40, 0}, {30, 140, 0}, 1, 20, 0, 30, 99},
  };
  for (const Case& c : cases) {
    viewer_view v = flat_view();
    plane(&v, 10, 1);   // x >= 10
    plane(&v, 50, -1);  // x <= 50
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    EXPECT_EQ(clip_project_segment(&v, c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], &x0, &y0, &x1, &y1),
              c.visible)
        << c.name;
    EXPECT_EQ(x0, c.x0) << c.name;
    EXPECT_EQ(y0, c.y0) << c.name;
    EXPECT_EQ(x1, c.x1) << c.name;
    EXPECT_EQ(y1, c.y1) << c.name;
  }
}

TEST(TempDrawing, ArcChords) {
  struct Case {
    float radius, sweep;
    int draft;
    int chords;
  } cases[] = {
      {0.4f, 6.2831855f, 0, 4},     // half a pixel or less: one chord a quarter turn
      {0.5f, 3.0f, 0, 2},
      {100, 1.5707964f, 0, 8},
      {100, 1.5707964f, 2, 4},      // halved at draft level 2
      {50, 6.2831855f, 0, 23},
      {50, 6.2831855f, 2, 11},
      {2, 6.2831855f, 3, 4},        // 5 halved is 2: the quarter-turn minimum holds
      {1e6f, 6.2831855f, 0, 100},   // capped
      {-50, -6.2831855f, 0, 23},    // signs do not count
  };
  for (const Case& c : cases) {
    viewer() = viewer_state{};
    viewer().draft_level = c.draft;
    viewer_view v = flat_view();
    EXPECT_EQ(arc_segment_count(&v, 0, 0, 0, c.radius, c.radius / 2, c.sweep), c.chords)
        << c.radius << " " << c.sweep << " " << c.draft;
  }
  viewer() = viewer_state{};
  // Behind the eye of a perspective view.
  viewer_view v = flat_view();
  v.flags = VIEW_PERSPECTIVE;
  EXPECT_EQ(arc_segment_count(&v, 0, 0, -200, 1, 1, 1), ARC_MAX_CHORDS);
}

}  // namespace

#include <cmath>

#include "forms/layer.h"
#include "scout/tests/scout_fixture.h"
#include "scout/zb/zb.h"

namespace {

// A perspective camera looking at the origin from (0, -10, 0).
viewer_view camera() {
  viewer_view c{};
  c.flags = VIEW_PERSPECTIVE;
  c.eye[1] = -10;
  c.up[2] = 1;
  c.width = 100, c.height = 80;
  c.focal = 300;
  c.base_x[0] = 1, c.base_y[1] = 1;
  return c;
}

TEST(TempDrawing, ViewCone) {
  viewer() = viewer_state{};
  viewer_view v = flat_view();
  ZBcreate(-1, ZB_SOFTWARE, 24, &v.zb);
  ZBview(v.zb, 1.0f, v.rot, 0, 0, -100, 0.0f, 1000.0f, 0, 0, -100, 100, 100, 1.0f);
  ZBoffscreen(v.zb, 1);
  struct Case {
    const char* name;
    int temp_depth;
    viewer_view cam;
    int drawn;
  } cases[] = {
      {"a perspective camera inside temporary drawing", 1, camera(), 1},
      {"only as temporary graphics", 0, camera(), 0},
      {"a parallel camera has no cone", 1, [] { viewer_view c = camera(); c.flags = 0; return c; }(), 0},
      {"eye at the target", 1, [] { viewer_view c = camera(); c.eye[1] = 0; return c; }(), 0},
      {"up along the view", 1, [] { viewer_view c = camera(); c.up[2] = 0, c.up[1] = 1; return c; }(), 0},
  };
  for (const Case& c : cases) {
    v.temp_depth = c.temp_depth;
    EXPECT_EQ(draw_viewcone(&v, &c.cam, 1), c.drawn) << c.name;
  }
  ZBdelete(v.zb);
}

TEST(TempDrawing, BellowsTiltsByThePointInThePrimaryView) {
  TestDesign d(0, 0, 0, 100, 50, 10);
  viewer_view primary{}, other{};
  primary.win = 5, other.win = 6;
  // Views take presses only once they have their drawing contexts.
  ZBcreate(-1, ZB_SOFTWARE, 24, &primary.zb);
  ZBcreate(-1, ZB_SOFTWARE, 24, &other.zb);
  primary.width = 200, primary.height = 100;
  primary.up[2] = 1, primary.eye[1] = -10, primary.focal = 600;
  viewer().views[0] = viewer().primary_view = &primary;
  viewer().views[1] = &other;
  const float quarter = 0.7853982f;
  struct Case {
    const char* name;
    int win, x, y;
    float tilt_x, tilt_y;
  } cases[] = {
      {"top left corner", 5, 0, 0, quarter, -quarter},
      {"bottom right corner", 5, 200, 100, -quarter, quarter},
      {"a point outside the primary view resets the tilt", 6, 10, 10, 0, 0},
      {"beyond the primary view's width", 5, 201, 50, 0, 0},
  };
  for (const Case& c : cases) {
    primary.tilt[0] = primary.tilt[1] = 0.3f;
    Enable_events(BUTTON_EVENT);
    ASSERT_EQ(Post_button_event(c.win, c.x, c.y, 1, 2, 0), 0);
    ASSERT_EQ(Post_button_event(5, 1, 1, 2, 2, 0), 0);  // then a reset ends the keyin
    cmd_bellows(nullptr);
    EXPECT_NEAR(primary.tilt[0], c.tilt_x, 1e-6f) << c.name;
    EXPECT_NEAR(primary.tilt[1], c.tilt_y, 1e-6f) << c.name;
    Flush_button_events();
    Disable_events(BUTTON_EVENT);
  }
  viewer().views[0] = viewer().views[1] = viewer().primary_view = nullptr;
  ZBdelete(primary.zb);
  ZBdelete(other.zb);
}

}  // namespace

namespace {

// Before the design file is open the views have no windows: their window number 0 is a
// real window of the layer, and a refresh of it must not reach a view.
TEST(TempDrawing, AViewWithoutItsDrawingContextOwnsNoWindow) {
  viewer_view early{};
  viewer().views[0] = &early;
  viewer_view* found = nullptr;
  EXPECT_EQ(find_view_of_window(0, &found), 0);
  ZBcreate(-1, ZB_SOFTWARE, 24, &early.zb);
  EXPECT_EQ(find_view_of_window(0, &found), 1);
  EXPECT_EQ(found, &early);
  viewer().views[0] = nullptr;
  ZBdelete(early.zb);
}

}  // namespace
