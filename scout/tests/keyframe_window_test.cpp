// The Keyframes panel on the window layer (headless, input scheduled on the fake clock):
// the render size and aspect typed are held to their ranges and kept on accept, and cancel
// leaves the render size, the background switch and the key views as they were; a rename
// to a name longer than a view keeps is refused.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "forms/tests/layer_harness.h"
#include "scout/keyframe.h"
#include "scout/keyframe_panel.h"
#include "scout/panel/panel.h"
#include "scout/tests/panel_viewer.h"
#include "scout/tests/scheduled_input.h"
#include "scout/tests/view_fixture.h"
#include "scout/update.h"
#include "scout/viewer_state.h"

namespace {

using namespace layertest;

class KeyframeWindow : public LayerTest {};

TEST_F(KeyframeWindow, RenderSizeKeptOnAcceptOnly) {
  constexpr Step kWidth{56, 282, nullptr}, kHeight{56, 305, nullptr}, kAspect{56, 328, nullptr},
      kBackground{48, 234, nullptr};
  constexpr const char* kErase = "\b\b\b\b\b\b\b\b\b\b";
  struct Case {
    const char* what;
    const char* width;
    const char* height;
    const char* aspect;
    const char* end;  // Return accepts, Escape cancels
    int want_width, want_height;
    float want_aspect;
    int want_background;
  } cases[] = {
      {"held to their ranges, accepted", "5\r", "40000\r", "9\r", "\r", 32, 32767, 3.0f, 1},
      {"in range, accepted", "800\r", "600\r", "1.25\r", "\r", 800, 600, 1.25f, 1},
      {"aspect below its range", "800\r", "600\r", "0.1\r", "\r", 800, 600, 0.6f, 1},
      {"cancelled", "800\r", "600\r", "1.25\r", "\x1b", 640, 480, 1.0f, 0},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        for (const Case& c : cases) {
          TestDesign design(-50, -50, -50, 50, 50, 50);
          TestViews views;
          set_up_panel_viewer();
          viewer_state& s = viewer();
          views.primary().frame = 0;
          save_keyframe("k");
          view_update().background_image.on = 0;
          POINT popup = origin_of(0);
          popup.x += 10, popup.y += 10;
          // Editing starts in the (empty) frame number field: Return leaves it.
          schedule({{0, 0, "\r"}, kWidth, {0, 0, kErase}, {0, 0, c.width}, kHeight,
                         {0, 0, kErase}, {0, 0, c.height}, kAspect, {0, 0, kErase},
                         {0, 0, c.aspect}, kBackground, {0, 0, c.end}},
                        popup);
          s.primary_view = nullptr;  // nothing is shown afterwards
          cmd_frame_menu(nullptr);
          plat_cancel_scheduled_input();
          EXPECT_EQ(s.saved_width, c.want_width) << c.what;
          EXPECT_EQ(s.saved_height, c.want_height) << c.what;
          EXPECT_NEAR(s.saved_aspect, c.want_aspect, 1e-6) << c.what;
          EXPECT_EQ(view_update().background_image.on, c.want_background) << c.what;
          PWRF_VIEW* k = nullptr;
          pwrf_locate_view(design.f, "k", &k);
          ASSERT_NE(k, nullptr) << c.what;
          // Accepting rewrites the key views for the render size.
          EXPECT_EQ(k->x_pixels, c.want_width) << c.what;
          views.primary().frame = 0;
        }
      },
      8);
}

// A view keeps 31 characters of its name: a rename to a longer name is refused, since cut
// it would stand for (and be found in place of) another key view sharing those characters.
TEST_F(KeyframeWindow, RenameToANameLongerThanAViewKeepsIsRefused) {
  constexpr Step kFirstRow{200, 100, nullptr}, kName{240, 72, nullptr};
  const std::string kept(31, 'x');
  const std::string longer = kept + "y";
  struct Case {
    std::string typed;
    const char* name_of_k;  // the first key view's name after accept
  } cases[] = {{"walk", "walk"}, {longer, "k"}};
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        for (const Case& c : cases) {
          TestDesign design(-50, -50, -50, 50, 50, 50);
          TestViews views;
          set_up_panel_viewer();
          viewer_state& s = viewer();
          views.primary().frame = 5;
          save_keyframe("k");
          views.primary().frame = 10;
          save_keyframe(kept.c_str());
          views.primary().frame = 0;
          POINT popup = origin_of(0);
          popup.x += 10, popup.y += 10;
          const std::string typed = c.typed + "\r";
          // "k" (frame 5) is the first row; its name typed over, then Return accepts.
          schedule({{0, 0, "\r"}, kFirstRow, kName, {0, 0, "\b\b\b\b"}, {0, 0, typed.c_str()},
                    {0, 0, "\r"}},
                   popup);
          s.primary_view = nullptr;
          cmd_frame_menu(nullptr);
          plat_cancel_scheduled_input();
          std::vector<std::string> names;
          PWRF_VIEW* v = nullptr;
          for (pwrf_first_view(design.f, &v); v; pwrf_view_get_next(v, &v)) names.push_back(v->name);
          std::sort(names.begin(), names.end());
          std::vector<std::string> want{c.name_of_k, kept};
          std::sort(want.begin(), want.end());
          EXPECT_EQ(names, want) << c.typed;
        }
      },
      8);
}

}  // namespace
