// Setting view commands by pointing on the window layer (headless, clicks scheduled on the
// fake clock): the commands acting on the element's level take the values of data points
// in the plan view one after the other, a reset moving on to the next; a command on other
// levels is skipped without a prompt; values are held to the command's limits; a design
// file without view commands asks nothing.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "forms/tests/layer_harness.h"
#include "platform/win/window_input.h"
#include "rdpwrf/rdpwrf_int.h"
#include "scout/classes.h"
#include "scout/tests/scout_fixture.h"
#include "scout/tests/view_fixture.h"
#include "scout/view_command.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

using namespace layertest;

constexpr int kViewCommandWindowViewW = 320, kViewCommandWindowViewH = 240;
// The element's level byte; view commands name it as level 4.
constexpr int kElementLevel = 5;
constexpr uint32_t kElementLevelBit = 1u << (kElementLevel - 1);

class ViewCommandWindow : public LayerTest {};

PWRF_QZXCMD* command(const char* name, char kind, double value, double lo, double hi,
                     uint32_t levels) {
  PWRF_QZXCMD* c = static_cast<PWRF_QZXCMD*>(calloc(1, sizeof(PWRF_QZXCMD)));
  std::strcpy(c->name, name);
  c->kind = kind;
  c->level = 60;  // a level no command transforms
  c->value = c->initial = value;
  c->min = lo;
  c->max = hi;
  c->x_axis[2] = 1;  // about (or along) z through the origin
  c->y_axis[0] = 1;
  c->levels_lo = levels;
  return c;
}

void view_command_window_pixel_of(const viewer_view& v, const float p[3], int* x, int* y) {
  float rel[3], cam[3];
  for (int k = 0; k < 3; ++k) rel[k] = p[k] - v.eye[k];
  for (int r = 0; r < 3; ++r)
    cam[r] = v.rot[3 * r] * rel[0] + v.rot[3 * r + 1] * rel[1] + v.rot[3 * r + 2] * rel[2];
  const float k = (v.flags & VIEW_PERSPECTIVE) ? v.focal / cam[2] : v.scale;
  *x = int(std::lround(v.centre[0] + k * cam[0]));
  *y = int(std::lround(v.centre[1] + k * cam[1]));
}

TEST_F(ViewCommandWindow, CommandsOfTheLevelSetOneAfterAnother) {
  struct Point {
    bool reset;
    float at[3];  // clicked in the plan view
  };
  struct Case {
    const char* what;
    double turn_max;
    std::vector<Point> clicks;
    double turn, other, size;  // the values afterwards
  } cases[] = {
      // The element point (10, 0, 0): pointing at (0, 10) turns it a quarter further.
      {"a quarter turn, then twice the distance", 200,
       {{false, {0, 10, 0}}, {true, {}}, {false, {20, 0, 0}}, {true, {}}}, 120, 7, 2},
      {"beyond the maximum", 100, {{false, {0, 10, 0}}, {true, {}}, {true, {}}}, 100, 7, 1},
      {"reset at once: no change", 200, {{true, {}}, {true, {}}}, 30, 7, 1},
      // A second point in the same command counts from the starting value again.
      {"pointed twice", 200, {{false, {0, -10, 0}}, {false, {0, 10, 0}}, {true, {}}, {true, {}}}, 120, 7, 1},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        for (const Case& c : cases) {
          TestTree tree(-1000, 1000);
          TestDesign design(-100, -100, -100, 100, 100, 100);
          PWRF_QZXCMD* turn = command("turn", 'r', 30, -360, c.turn_max, kElementLevelBit);
          PWRF_QZXCMD* other = command("other", 's', 7, 0, 100, kElementLevelBit << 1);
          PWRF_QZXCMD* size = command("size", 's', 1, 0, 10, kElementLevelBit);
          turn->next = other;
          other->next = size;
          design.f->qzxcmds = turn;
          TestViews views;
          Enable_events(0xFFFFFFFF & ~MOTION_EVENT);
          const int lefts[2] = {0, 400};
          for (int i = 0; i < 2; ++i) {
            viewer_view& v = views.views[i];
            v.width = v.win_width = kViewCommandWindowViewW;
            v.height = v.win_height = kViewCommandWindowViewH;
            v.focal = float(kViewCommandWindowViewW);
            setup_view_projection(&v);
            v.win = int16_t(shown_window(lefts[i], 0, lefts[i] + kViewCommandWindowViewW - 1, kViewCommandWindowViewH - 1));
            ZBcreate(v.win, ZB_SOFTWARE, 24, &v.zb);
          }
          viewer().view_count = 2;
          const pwrf_point line[2] = {{10, 0, 0}, {10, 5, 0}};
          lstring_placement(kElementLevel, 1, 0xFFFFFF, 0, 2, line, nullptr, 0, 0);
          std::vector<display_object*> found;
          rtree_walk(tree.root(), [](display_object* o, void* u) {
            static_cast<std::vector<display_object*>*>(u)->push_back(o);
            return 0;
          }, &found);
          ASSERT_EQ(found.size(), 1u);
          const viewer_view& plan = views.views[1];
          const POINT at = origin_of(plan.win);
          DWORD t = GetTickCount() + 200;
          for (const Point& p : c.clicks) {
            int x = 10, y = 10;
            if (!p.reset) view_command_window_pixel_of(plan, p.at, &x, &y);
            plat_schedule_mouse_move(t, at.x + x, at.y + y);
            const int button = p.reset ? PLAT_BUTTON_RIGHT : PLAT_BUTTON_LEFT;
            plat_schedule_button(t + 20, button, true);
            plat_schedule_button(t + 40, button, false);
            t += 300;
          }
          const float hit[3] = {10, 0, 0};
          adjust_view_command(found[0], &views.views[0], 0, 0, hit);
          plat_cancel_scheduled_input();
          EXPECT_NEAR(turn->value, c.turn, 0.05) << c.what;
          EXPECT_EQ(other->value, c.other) << c.what;
          // One pixel of the plan view is 0.3125 units, of 10 from the reference point.
          EXPECT_NEAR(size->value, c.size, 0.035) << c.what;
          pwrf_qzxcmd_lvlxform_free(design.f);
          pwrf_clear_all_qzxcmds(design.f);
          for (int i = 0; i < 2; ++i) {
            viewer_view& v = views.views[i];
            ZBdelete(v.zb);
            v.zb = nullptr;
            Delete_win(v.win);
          }
        }
      },
      24);
}

}  // namespace
