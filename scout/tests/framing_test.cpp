// View framing and display settings: a zoom in and out at one pixel, the view cone's
// limits, a vertical up vector (none in a view looking straight down), the draft level's
// ceiling, a typed view-cone keyin without a value, and the window presets with the focal
// distance following the width, chosen by a menu value; fitting a view to the model.

#include <gtest/gtest.h>

#include <cmath>

#include "scout/commands.h"
#include "scout/display_type.h"
#include "scout/framing.h"
#include "scout/tests/scout_fixture.h"
#include "scout/tests/view_fixture.h"

namespace {

float eye_distance(const viewer_view& v) {
  const float d[3] = {v.eye[0] - v.target[0], v.eye[1] - v.target[1], v.eye[2] - v.target[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

TEST(Framing, ZoomInThenOutRestoresTheDistance) {
  struct Case {
    int view, x, y;
  } cases[] = {{0, 320, 240}, {0, 100, 400}, {1, 600, 20}};
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    viewer_view& v = views.views[c.view];
    const float before = eye_distance(v);
    ASSERT_TRUE(zoom_at_pixel(&v, c.x, c.y, 0.5f));
    EXPECT_NEAR(eye_distance(v), before * 0.5f, 1e-3f);
    setup_view_projection(&v);
    ASSERT_TRUE(zoom_at_pixel(&v, c.x, c.y, 2.0f));
    EXPECT_NEAR(eye_distance(v), before, 1e-3f) << c.view << " " << c.x << "," << c.y;
  }
}

TEST(Framing, ViewCone) {
  // focal = half the diagonal of a 3:2 frame of the view's height over tan(half angle).
  const double half_diagonal = 0.5 * std::sqrt(480.0 * 480.0 + 720.0 * 720.0);
  struct Case {
    float value;
    double half_angle;
  } cases[] = {
      {0.0f, 0.017453292},        // 1 degree at least
      {-1.0f, 0.5},               // the sign does not count
      {1.0f, 0.5},
      {2.7925268f, 1.3962634},    // exactly 80 degrees
      {3.0f, 1.3962634},          // above: the 80-degree limit
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    set_view_cone(&views.primary(), c.value);
    EXPECT_NEAR(views.primary().focal, half_diagonal / std::tan(c.half_angle),
                1e-4 * half_diagonal / std::tan(c.half_angle))
        << c.value;
  }
  // Typed without a value the keyin does nothing (and asks for no view).
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  EXPECT_FALSE(views.redraws([] { cmd_viewcone(nullptr); }));
  EXPECT_EQ(views.primary().focal, 640.0f);
}

TEST(Framing, LevelTheUpVector) {
  struct Case {
    const char* name;
    float eye[3], up[3];
    bool changed;
    float want[3];
  } cases[] = {
      {"looking straight down", {0, 0, 300}, {0, 1, 0}, false, {0, 1, 0}},
      {"looking straight up", {0, 0, -300}, {0, 1, 0}, false, {0, 1, 0}},
      {"tilted down by 45 degrees", {0, -100, 100}, {1, 0, 0}, true, {0, 0.5f, 0.5f}},
      {"level already", {0, -100, 0}, {0.6f, 0, 0.8f}, true, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    TestDesign d(-50, -50, -50, 50, 50, 50);
    TestViews views;
    viewer_view& p = views.primary();
    for (int k = 0; k < 3; ++k) p.eye[k] = c.eye[k], p.up[k] = c.up[k];
    EXPECT_EQ(views.redraws([] { cmd_level(nullptr); }), c.changed) << c.name;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.up[k], c.want[k], 1e-6f) << c.name;
  }
}

TEST(Framing, DraftLevel) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  struct Step {
    void (*command)(menu_entry*);
    int level;
    bool redraws;
  } steps[] = {
      {cmd_ugly, 1, true},  {cmd_ugly, 2, true},      {cmd_ugly, 3, true},
      {cmd_ugly, 3, false},  // the fourth changes nothing
      {cmd_ugly_off, 0, true}, {cmd_ugly_off, 0, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(views.redraws([&] { s.command(nullptr); }), s.redraws) << s.level;
    EXPECT_EQ(viewer().draft_level, s.level);
  }
}

TEST(DisplayTypes, WindowPresets) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  viewer_view& p = views.primary();
  p.focal = 1920;
  struct Step {
    const char* keyin;
    int width, height;
    float focal;
    int video_frame;
  } steps[] = {
      {"pal", 1024, 768, 3072, 1},
      {"normal", 640, 480, 1920, 0},
      {"S view(0.55)", 1024, 723, 3072, 1},   // ntsc
      {"S view(0.05)", 768, 768, 2304, 0},    // square
      {"S view(0.3)", 1024, 768, 3072, 1},    // pal
      {"S view(1.5)", 640, 480, 1920, 0},     // normal
      {"S view(800)", 800, 600, 2400, 0},
      {"S view(5000)", 2048, 1536, 6144, 0},  // widths stop at 2048
      {"S view(10)", 64, 48, 192, 0},         // and at 64
  };
  for (const Step& s : steps) {
    std::vector<char> keyin(s.keyin, s.keyin + std::strlen(s.keyin) + 1);
    dispatch_keyin(keyin.data(), nullptr);
    EXPECT_EQ(p.width, s.width) << s.keyin;
    EXPECT_EQ(p.height, s.height) << s.keyin;
    EXPECT_NEAR(p.focal, s.focal, 1e-2f) << s.keyin;
    EXPECT_EQ(display_type().video_frame, s.video_frame) << s.keyin;
  }
}

TEST(DisplayTypes, OpenGlMissing) {
  TestDesign d(-50, -50, -50, 50, 50, 50);
  TestViews views;
  EXPECT_FALSE(views.redraws([] { cmd_gl_on(nullptr); }));
  EXPECT_EQ(views.primary().zb, nullptr);
}

// Fitting keeps the direction of view and frames the model: every corner of the filed
// boxes lies in the window, and the model reaches the window's edge across or down.
TEST(Framing, FitViewFramesTheModel) {
  struct Case {
    const char* what;
    int view;  // 0 the perspective view along +y, 1 the plan view from above
    float lo[3], hi[3];
  } cases[] = {
      {"a box in front of the camera", 0, {-10, -5, -2}, {10, 5, 2}},
      {"a box off to the side", 0, {30, 30, 0}, {40, 35, 5}},
      {"a flat box from above", 1, {-40, -10, 0}, {40, 10, 0}},
      {"a tall box from above", 1, {5, 5, -50}, {10, 60, 50}},
  };
  for (const Case& c : cases) {
    TestTree tree(-1000, 1000);
    TestDesign d(-100, -100, -100, 100, 100, 100);
    TestViews views;
    viewer_view& v = views.views[c.view];
    float before[3];
    for (int k = 0; k < 3; ++k) before[k] = v.target[k] - v.eye[k];
    auto* o = static_cast<display_object*>(calloc(1, sizeof(display_object)));
    o->class_id = GRAPHIC;
    for (int k = 0; k < 3; ++k) o->range_min[k] = c.lo[k], o->range_max[k] = c.hi[k];
    rtree_insert(tree.root(), o, c.lo[0], c.lo[1], c.lo[2], c.hi[0], c.hi[1], c.hi[2]);
    ASSERT_TRUE(fit_view(&v)) << c.what;
    setup_view_projection(&v);
    float after[3];
    for (int k = 0; k < 3; ++k) after[k] = v.target[k] - v.eye[k];
    const float lb = std::sqrt(before[0] * before[0] + before[1] * before[1] + before[2] * before[2]);
    const float la = std::sqrt(after[0] * after[0] + after[1] * after[1] + after[2] * after[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k] / la, before[k] / lb, 1e-4) << c.what;
    float reach_x = 0, reach_y = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const float p[3] = {corner & 1 ? c.hi[0] : c.lo[0], corner & 2 ? c.hi[1] : c.lo[1],
                          corner & 4 ? c.hi[2] : c.lo[2]};
      // The pinhole (or parallel) projection of the corner through the view's rows; the
      // side planes run a pixel outside the window.
      float rel[3], cam[3];
      for (int k = 0; k < 3; ++k) rel[k] = p[k] - v.eye[k];
      for (int r = 0; r < 3; ++r)
        cam[r] = v.rot[3 * r] * rel[0] + v.rot[3 * r + 1] * rel[1] + v.rot[3 * r + 2] * rel[2];
      ASSERT_GT(cam[2], 0) << c.what << " corner " << corner << " is behind the eye";
      const float k = (v.flags & VIEW_PERSPECTIVE) ? v.focal / cam[2] : v.scale;
      const float x0 = v.width * 0.5f + k * cam[0], y0 = v.height * 0.5f + k * cam[1];
      EXPECT_GE(x0, -1.5f) << c.what << " corner " << corner;
      EXPECT_LE(x0, v.width + 1.5f) << c.what << " corner " << corner;
      EXPECT_GE(y0, -1.5f) << c.what << " corner " << corner;
      EXPECT_LE(y0, v.height + 1.5f) << c.what << " corner " << corner;
      reach_x = std::max(reach_x, std::fabs(x0 - v.width * 0.5f));
      reach_y = std::max(reach_y, std::fabs(y0 - v.height * 0.5f));
    }
    EXPECT_TRUE(reach_x >= v.width * 0.5f - 3 || reach_y >= v.height * 0.5f - 3)
        << c.what << ": " << reach_x << ", " << reach_y;
  }
  // Nothing filed: nothing to fit.
  TestTree empty(-1000, 1000);
  TestDesign d(-100, -100, -100, 100, 100, 100);
  TestViews views;
  EXPECT_FALSE(fit_view(&views.primary()));
}

}  // namespace
