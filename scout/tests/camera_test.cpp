// Camera motion of the primary view: orbiting the target, moving along zero base axes,
// the standard directions (distances kept, 1000 units when eye and target meet, the
// isometric direction from the base axes' cross product), the base mode cycle and the
// sun turning with the camera only while no time and place hold it. The view history
// ring and the grips of navigation by dragging.

#include <gtest/gtest.h>

#include <cmath>

#include "scout/camera.h"
#include "scout/commands.h"
#include "scout/history.h"
#include "scout/tests/view_fixture.h"

namespace {

constexpr float kCameraPi = 3.14159265f;

menu_entry value_entry(float value) {
  menu_entry e{};
  e.value = value;
  e.value_given = 1;
  return e;
}

TEST(Camera, RotateViewAboutTheVertical) {
  struct Case {
    float angle;
    float eye[3];
  } cases[] = {
      {2 * kCameraPi, {0, -100, 0}},   // a full turn brings the eye back
      {kCameraPi, {0, 100, 0}},        // half a turn: the opposite side, the same height
      {kCameraPi / 2, {100, 0, 0}},    // a quarter turn to the right-hand side
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    viewer_view& p = views.primary();
    p.eye[2] = 0;
    menu_entry e = value_entry(c.angle);
    cmd_d_rotview_y(&e);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.eye[k], c.eye[k], 1e-3f) << c.angle << " axis " << k;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.target[k], 0.0f, 1e-4f) << c.angle;
    EXPECT_NEAR(p.up[2], 1.0f, 1e-5f) << c.angle;
  }
}

TEST(Camera, MoveAlongZeroAxesDoesNothing) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  viewer_view& p = views.primary();
  for (float& c : p.base_x) c = 0;
  for (float& c : p.base_y) c = 0;
  menu_entry e = value_entry(10);
  EXPECT_FALSE(views.redraws([&] { cmd_s_movcam_z(&e); }));
  EXPECT_EQ(p.eye[1], -100.0f);
  // With axes the camera moves along base x x base y, the target with it.
  p.base_x[0] = 1;
  p.base_y[1] = 1;
  EXPECT_TRUE(views.redraws([&] { cmd_s_movcam_z(&e); }));
  EXPECT_NEAR(p.eye[2], 10.0f, 1e-5f);
  EXPECT_NEAR(p.target[2], 10.0f, 1e-5f);
}

TEST(Camera, StandardDirections) {
  struct Case {
    const char* keyin;
    float eye[3];  // from a target at the origin, with the eye at (0, -100, 0)
    float up[3];
  } cases[] = {
      {"cam top", {0, 0, 100}, {0, 1, 0}},
      {"cam front", {0, -100, 0}, {0, 0, 1}},
      {"cam side", {100, 0, 0}, {0, 0, 1}},
      // The unit cross product of (cos 30, sin 20 sin 30, -sin 30 cos 20) and
      // (0, sin 20, cos 20), computed by hand.
      {"cam iso", {34.79f, -88.10f, 32.07f}, {0, 0.34202f, 0.93969f}},
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    viewer_view& p = views.primary();
    char keyin[16];
    std::snprintf(keyin, sizeof keyin, "%s", c.keyin);
    dispatch_keyin(keyin, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.eye[k], c.eye[k], 0.02f) << c.keyin << " axis " << k;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.up[k], c.up[k], 1e-4f) << c.keyin;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.target[k], 0.0f) << c.keyin;
    EXPECT_EQ(p.flags & VIEW_FIXED_TARGET, 0u) << c.keyin << ": the fixed-target flag comes back";
  }
  // Eye on the target: "cam top" puts it 1000 units above.
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  viewer_view& p = views.primary();
  for (float& c : p.eye) c = 0;
  cmd_cam_top(nullptr);
  EXPECT_EQ(p.eye[2], 1000.0f);
}

TEST(Camera, BaseModeCycle) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  const int modes[] = {BASE_LEVEL, BASE_UNLOCKED, BASE_LOCKED};
  for (int mode : modes) {
    cmd_align_base_cam(nullptr);
    EXPECT_EQ(viewer().base_mode, mode);
    EXPECT_EQ(viewer().view_changes, 1);
  }
}

TEST(Camera, SunTurnsUnlessTiedToTimeAndPlace) {
  struct Case {
    int32_t flags;
    float sun[3];
  } cases[] = {
      {0, {0, -1, 0}},  // a half turn about the vertical through the target
      {1, {0, -1, 0}},  // a location alone does not hold the sun
      {2, {0, 1, 0}},   // computed from a time and place: it stays
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    const int32_t time_loc[6] = {c.flags, 0, 0, 0, 0, 0};
    pwrf_set_time_loc(d.f, time_loc);
    TestViews views;
    viewer_view& p = views.primary();
    p.sun[1] = 1;
    menu_entry e = value_entry(kCameraPi);
    cmd_d_rotview_y(&e);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.sun[k], c.sun[k], 1e-5f) << c.flags;
  }
}

TEST(ViewHistory, RingOfTen) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  viewer_view& p = views.primary();
  view_history() = view_history_state{};
  cmd_undo(nullptr);  // empty: nothing happens
  cmd_redo(nullptr);
  EXPECT_EQ(p.eye[0], 0.0f);
  for (int i = 1; i <= 11; ++i) {
    p.eye[0] = float(i);
    push_view_history();
  }
  EXPECT_EQ(view_history().count, VIEW_HISTORY_SIZE);
  const float after_undo[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 11};  // state 1 is gone
  for (float eye : after_undo) {
    cmd_undo(nullptr);
    EXPECT_EQ(p.eye[0], eye);
  }
  // The ring has no ends: from the newest state redo goes on to the oldest kept one.
  cmd_redo(nullptr);
  EXPECT_EQ(p.eye[0], 2.0f);
  cmd_undo(nullptr);
  EXPECT_EQ(p.eye[0], 11.0f);
  view_history() = view_history_state{};
}

TEST(Navigation, GripsOfTheCameraLine) {
  // The primary camera from (0, -100, 0) to the origin seen from above; a ray straight down
  // through (0, y) meets its line at y.
  struct Case {
    float y;
    navigation_grip grip;
  } cases[] = {
      {-100, GRIP_EYE}, {-67, GRIP_EYE}, {-60, GRIP_MIDDLE}, {-40, GRIP_MIDDLE},
      {-33, GRIP_TARGET}, {0, GRIP_TARGET},
  };
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  for (const Case& c : cases) {
    const float o[3] = {0, c.y, 50}, q[3] = {0, 0, -1};
    EXPECT_EQ(camera_grip(&views.primary(), o, q), c.grip) << c.y;
  }
  const float o[3] = {0, 0, 50}, along[3] = {0, 1, 0};
  EXPECT_EQ(camera_grip(&views.primary(), o, along), GRIP_EYE) << "parallel to the line";
}

TEST(Navigation, DraggingTheCamera) {
  struct Case {
    navigation_grip grip;
    float to[3];
    float eye[3], target[3], up[3];
  } cases[] = {
      // The middle moves eye and target together; up stays as it was.
      {GRIP_MIDDLE, {20, -50, 0}, {20, -100, 0}, {20, 0, 0}, {0.6f, 0, 0.8f}},
      // The target end: the eye stays, up becomes vertical.
      {GRIP_TARGET, {30, 0, 0}, {0, -100, 0}, {30, 0, 0}, {0, 0, 1}},
      // The eye end straight above the target: up becomes (0, 1, 0).
      {GRIP_EYE, {0, 0, 100}, {0, 0, 100}, {0, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    viewer_view& p = views.primary();
    p.up[0] = 0.6f, p.up[2] = 0.8f;
    move_camera_grip(&p, c.grip, c.to);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(p.eye[k], c.eye[k], 1e-4f) << c.grip;
      EXPECT_NEAR(p.target[k], c.target[k], 1e-4f) << c.grip;
      EXPECT_NEAR(p.up[k], c.up[k], 1e-6f) << c.grip;
      EXPECT_EQ(p.base_point[k], p.eye[k]) << c.grip;
    }
  }
}

}  // namespace
