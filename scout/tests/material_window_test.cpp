// The material editor's pick of an element on the window layer (headless, clicks on the
// fake clock): a data point on a shape and a second one accepting it give the shape's
// design file name, level, colour index and material values; the reset button gives up.

#include <cstring>
#include <string>

#include "forms/tests/layer_harness.h"
#include "mated/host_hooks.h"
#include "mater/mater.h"
#include "platform/win/window_input.h"
#include "scout/material.h"
#include "scout/tests/scout_fixture.h"
#include "scout/tests/view_fixture.h"
#include "scout/viewer_state.h"
#include "scout/zb/zb.h"

namespace {

using namespace layertest;

constexpr int kPickW = 320, kPickH = 240;

class MaterialWindow : public LayerTest {};

TEST_F(MaterialWindow, PickedElementSymbology) {
  const struct {
    const char* what;
    int button;  // of both clicks
    int picked;
  } cases[] = {{"a shape accepted", PLAT_BUTTON_LEFT, 1}, {"reset", PLAT_BUTTON_RIGHT, 0}};
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    for (const auto& c : cases) {
      TestTree tree(-1000, 1000);
      TestDesign design(-100, -100, -100, 100, 100, 100);
      std::strncpy(design.f->file_name, "/no/such/dir/plan.dxf", PWRF_FILE_NAME_LEN - 1);
      TestViews views;
      Enable_events(0xFFFFFFFF & ~MOTION_EVENT);
      viewer_view& v = views.views[0];
      v.width = v.win_width = kPickW;
      v.height = v.win_height = kPickH;
      v.focal = float(kPickW);
      setup_view_projection(&v);
      v.win = int16_t(shown_window(0, 0, kPickW - 1, kPickH - 1));
      ZBcreate(v.win, ZB_SOFTWARE, 24, &v.zb);
      // A square across the primary view's line of sight, level 5, colour index 3.
      const float square[] = {-20, 0, -20, 20, 0, -20, 20, 0, 20, -20, 0, 20};
      shape_build(0, 1, 1, 5, 3, 0x102030, 0, 4, square, 0);
      viewer().view_count = 1;
      const POINT at = origin_of(v.win);
      DWORD t = GetTickCount() + 300;
      for (int click = 0; click < 2; ++click, t += 400) {
        plat_schedule_mouse_move(t, at.x + kPickW / 2, at.y + kPickH / 2);
        plat_schedule_button(t, c.button, true);
        plat_schedule_button(t + 20, c.button, false);
      }
      std::string file = "stale";
      int level = -1, colour = -1;
      MATERIAL_PROPERTIES m = default_material;
      EXPECT_EQ(pick_element_symbology(&file, &level, &colour, &m), c.picked) << c.what;
      plat_cancel_scheduled_input();
      if (c.picked) {
        EXPECT_EQ(file, "plan.dxf");
        EXPECT_EQ(level, 5);
        EXPECT_EQ(colour, 3);
        EXPECT_FLOAT_EQ(m.color[0], 16.0f / 255.0f);
        EXPECT_FLOAT_EQ(m.color[2], 48.0f / 255.0f);
        EXPECT_FLOAT_EQ(m.diffuse, 1.0f);
        EXPECT_FLOAT_EQ(m.specular, 0.0f);
        EXPECT_EQ(m.pattern, nullptr);
      }
      ZBdelete(v.zb);
      v.zb = nullptr;
      Delete_win(v.win);
    }
  });
}

}  // namespace
