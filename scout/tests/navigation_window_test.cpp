// Navigation by dragging on the window layer (headless, pointer motion scheduled on the
// fake clock): in the plan view the middle of the primary camera's line moves eye and
// target together and its target end moves the target alone; in the primary view the
// camera turns about its eye so that the dragged-to pixel becomes the middle of the view;
// a button pressed before any motion changes nothing.

#include <cmath>
#include <array>
#include <vector>

#include "forms/tests/layer_harness.h"
#include "platform/win/window_input.h"
#include "scout/history.h"
#include "scout/tests/scout_fixture.h"
#include "scout/tests/view_fixture.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

using namespace layertest;

constexpr int kViewW = 320, kViewH = 240;

class NavigationWindow : public LayerTest {};

// The pixel of a point in a view, through its rows (pinhole or parallel).
void pixel_of(const viewer_view& v, const float p[3], float* x, float* y) {
  float rel[3], cam[3];
  for (int k = 0; k < 3; ++k) rel[k] = p[k] - v.eye[k];
  for (int r = 0; r < 3; ++r)
    cam[r] = v.rot[3 * r] * rel[0] + v.rot[3 * r + 1] * rel[1] + v.rot[3 * r + 2] * rel[2];
  const float k = (v.flags & VIEW_PERSPECTIVE) ? v.focal / cam[2] : v.scale;
  *x = v.centre[0] + k * cam[0];
  *y = v.centre[1] + k * cam[1];
}

TEST_F(NavigationWindow, DraggingMovesThePrimaryCamera) {
  struct Case {
    const char* what;
    int view;                        // dragged in: 0 primary, 1 plan
    float from[3];                   // the point grabbed
    std::vector<std::array<float, 3>> path;  // points the pointer moves over
    float eye[3], target[3];         // the primary camera afterwards (view 1)
  } cases[] = {
      {"the middle of the line", 1, {0, -50, 0}, {{10, -50, 0}, {20, -30, 0}}, {20, -80, 0}, {20, 20, 0}},
      {"the target end", 1, {0, 0, 0}, {{30, 10, 0}}, {0, -100, 0}, {30, 10, 0}},
      {"no motion before the button", 1, {0, -50, 0}, {}, {0, -100, 0}, {0, 0, 0}},
      {"turning in the primary view", 0, {0, 0, 0}, {{40, 0, 10}}, {0, -100, 0}, {0, 0, 0}},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        for (const Case& c : cases) {
          TestTree tree(-1000, 1000);
          TestDesign design(-100, -100, -100, 100, 100, 100);
          TestViews views;
          Enable_events(0xFFFFFFFF & ~MOTION_EVENT);
          viewer_view* vs[2] = {&views.views[0], &views.views[1]};
          const int lefts[2] = {0, 400};
          for (int i = 0; i < 2; ++i) {
            viewer_view& v = *vs[i];
            v.width = v.win_width = kViewW;
            v.height = v.win_height = kViewH;
            v.focal = float(kViewW);
            setup_view_projection(&v);
            v.win = int16_t(shown_window(lefts[i], 0, lefts[i] + kViewW - 1, kViewH - 1));
            ZBcreate(v.win, ZB_SOFTWARE, 24, &v.zb);
            Set_win_motion_mask(v.win, kMotionMove);  // as the command loop sets it
          }
          viewer().view_count = 2;
          viewer_view& dragged = *vs[c.view];
          const viewer_view before = *vs[0];
          const POINT at = origin_of(dragged.win);
          float fx = 0, fy = 0;
          pixel_of(dragged, c.from, &fx, &fy);
          DWORD t = GetTickCount() + 100;
          plat_schedule_mouse_move(t, at.x + int(std::lround(fx)), at.y + int(std::lround(fy)));
          for (const auto& p : c.path) {
            float x = 0, y = 0;
            pixel_of(dragged, p.data(), &x, &y);
            t += 100;
            plat_schedule_mouse_move(t, at.x + int(std::lround(x)), at.y + int(std::lround(y)));
          }
          plat_schedule_button(t + 100, PLAT_BUTTON_LEFT, true);
          plat_schedule_button(t + 120, PLAT_BUTTON_LEFT, false);
          navigate_view(&dragged, int(std::lround(fx)), int(std::lround(fy)));
          plat_cancel_scheduled_input();
          const viewer_view& p = *vs[0];
          if (c.view == 1) {
            for (int k = 0; k < 3; ++k) {
              EXPECT_NEAR(p.eye[k], c.eye[k], 0.6f) << c.what << " eye " << k;
              EXPECT_NEAR(p.target[k], c.target[k], 0.6f) << c.what << " target " << k;
            }
          } else {
            // The eye stays, the distance too, and the new line of sight runs through the
            // point dragged to, as the view was before.
            const float* goal = c.path.back().data();
            float d[3], g[3];
            for (int k = 0; k < 3; ++k) {
              EXPECT_FLOAT_EQ(p.eye[k], before.eye[k]) << c.what;
              d[k] = p.target[k] - p.eye[k];
              g[k] = goal[k] - p.eye[k];
            }
            const float ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const float lg = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
            EXPECT_NEAR(ld, 100.0f, 1e-3f) << c.what;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k] / ld, g[k] / lg, 0.01f) << c.what << " " << k;
          }
          for (viewer_view* v : vs) {
            ZBdelete(v->zb);
            v->zb = nullptr;
            Delete_win(v->win);
          }
        }
      },
      24);
}

}  // namespace
