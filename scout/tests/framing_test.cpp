// View framing and display settings: a zoom in and out at one pixel, the view cone's
// limits, a vertical up vector (none in a view looking straight down), the draft level's
// ceiling, a typed view-cone keyin without a value, and the window presets with the focal
// distance following the width, chosen by a menu value.

#include <gtest/gtest.h>

#include <cmath>

#include "scout/commands.h"
#include "scout/display_type.h"
#include "scout/framing.h"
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

}  // namespace
