// The light editor's panel on the window layer (headless, on the fake clock): its look as
// it opens against a golden written by light_panel.py from the layout, and a table of
// sessions (clicks and typing scheduled on the clock) whose accepted light reaches the
// design file's light list with the type, cone, edge, spread, colour and points chosen,
// or does not when cancelled or nameless; a light chosen by pointing at it in a view,
// then changed, copied or deleted.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "forms/tests/layer_harness.h"
#include "scout/light_editor.h"
#include "scout/panel/panel.h"
#include "scout/tests/design_fixture.h"
#include "scout/tests/panel_viewer.h"
#include "scout/tests/scheduled_input.h"
#include "scout/tests/view_fixture.h"
#include "scout/zb/zb.h"
#include "scout/viewer_state.h"

namespace {

using namespace layertest;

constexpr WPARAM kDumpTimer = 77;
constexpr int kPanelW = 460, kPanelH = 410;
constexpr int kPopupAt = 10;  // the popup's place in the screen window's drawing area
constexpr int kIndexColours[] = {0, 2, 4, 5, 6, 7};

class LightPanel : public LayerTest {
 protected:
  // The viewer as the editor needs it: the design file, the keyboard buffer, no fonts, a
  // colour-index screen, panel scale 1.
  static void set_up_viewer(PWRF_FILE* f) {
    set_up_panel_viewer();
    pwrf_references[0] = f;
  }
};

TEST_F(LightPanel, OpensAsTheLayoutShows) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        TestDesign design(0, 0, 0, 1000, 1000, 1000);
        set_up_viewer(design.f);
        // Screen colours of the panel's colour indices, painted in a corner of the screen
        // window outside the popup.
        std::map<uint32_t, int> numbers;
        const POINT screen = origin_of(0);
        for (int c : kIndexColours) {
          Set_fg_color(0, 0, uint32_t(c));
          Fill_rect(0, 600, 600, 600, 600);
          numbers[screen_pixel(screen_pixels(), screen.x + 600, screen.y + 600)] = c;
        }
        ASSERT_EQ(numbers.size(), std::size(kIndexColours));
        std::vector<uint32_t> shown;
        POINT at{};
        program().window_proc = [&](HWND h, UINT m, WPARAM w, LPARAM, bool* taken) -> LRESULT {
          if (m != WM_TIMER || w != kDumpTimer) return 0;
          KillTimer(h, kDumpTimer);
          shown = screen_pixels();
          at = origin_of(0);
          Post_keyboard_event(1, "\x1b");
          *taken = true;
          return 0;
        };
        SetTimer(Inq_screen_window(), kDumpTimer, 100, nullptr);
        cmd_lights(nullptr);
        program().window_proc = nullptr;
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(at.x, screen.x + kPopupAt);
        EXPECT_EQ(at.y, screen.y + kPopupAt);
        const std::string got = ::testing::TempDir() + "light_panel.pgm";
        FILE* f = std::fopen(got.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fprintf(f, "P5\n%d %d\n255\n", kPanelW, kPanelH);
        auto masked = [](int x, int y) {
          return (x >= 20 && x <= 180 && y >= 210 && y <= 370) ||   // the colour wheel
                 (x >= 282 && x <= 437 && y >= 212 && y <= 368);   // the beam diagram
        };
        for (int y = 0; y < kPanelH; ++y)
          for (int x = 0; x < kPanelW; ++x) {
            const auto n = numbers.find(screen_pixel(shown, at.x + x, at.y + y));
            std::fputc(masked(x, y) ? 255 : n == numbers.end() ? 250 : n->second * 20, f);
          }
        std::fclose(f);
        EXPECT_EQ(differing_pixels(got, SCOUT_GOLDEN_DIR "/light_panel.pgm"), 0);
        EXPECT_EQ(design.f->lights, nullptr);  // cancelled
        pwrf_references[0] = nullptr;
      },
      8);
}

// Where a reset is clicked: the middle of a window of its own (made by reset_window).
POINT& reset_point() {
  static POINT p{0, 0};
  return p;
}
void reset_window() {
  const int w = shown_window(900, 650, 999, 749);
  const POINT o = origin_of(w);
  reset_point() = POINT{o.x + 50, o.y + 50};
}

// The steps of a session at places of the panel (resets at the reset window).
void schedule_session(const std::vector<Step>& steps, POINT popup) {
  schedule(steps, popup, reset_point());
}

// Places on the panel (the middle of an item of the layout).
constexpr Step kName{200, 60, nullptr}, kPoint{400, 150, nullptr}, kDirectional{400, 170, nullptr},
    kMsSpot{400, 190, nullptr}, kShadowOff{400, 80, nullptr}, kAmbient{400, 100, nullptr},
    kOnOff{305, 90, nullptr}, kSlow{230, 250, nullptr}, kNone{230, 231, nullptr},
    kCone{105, 124, nullptr}, kSpread{105, 154, nullptr}, kIntensity{105, 184, nullptr},
    kPlace{406, 24, nullptr};
constexpr const char* kErase = "\b\b\b\b\b\b\b\b";

TEST_F(LightPanel, AcceptedSessionsReachTheDesignFile) {
  constexpr double kDeg = 0.017453292519943295;
  struct Case {
    const char* what;
    std::vector<Step> steps;  // the name and the points are typed after these
    int lights;               // lights in the design file afterwards
    uint16_t type;
    double cone_degrees, delta_degrees;
    int exponent;
    float red;
  } cases[] = {
      {"a new light as it opens", {}, 1, 0x0050, 120, 30, 10, 0.5f},
      {"point", {kPoint}, 1, 0x0044, 120, 30, 10, 0.5f},
      {"directional", {kDirectional}, 1, 0x0048, 120, 30, 10, 0.5f},
      {"shadow off", {kShadowOff}, 1, 0x0051, 120, 30, 10, 0.5f},
      {"ambient", {kAmbient}, 1, 0x0053, 120, 30, 10, 0.5f},
      {"switched off", {kOnOff}, 1, 0x0250, 120, 30, 10, 0.5f},
      {"slow fall-off", {kSlow}, 1, 0x0030, 120, 30, 10, 0.5f},
      {"no fall-off", {kNone}, 1, 0x0010, 120, 30, 10, 0.5f},
      {"a spot's spread of 20 degrees", {kSpread, {0, 0, kErase}, {0, 0, "20\r"}}, 1, 0x0050, 120, 30, 256, 0.5f},
      {"a cone of 60 degrees", {kCone, {0, 0, kErase}, {0, 0, "60\r"}}, 1, 0x0050, 60, 30, 10, 0.5f},
      // An "MS Spot" cone below twice its edge shrinks the edge to half the cone.
      {"MS Spot, cone 20", {kMsSpot, kCone, {0, 0, kErase}, {0, 0, "20\r"}}, 1, 0x0840, 20, 10, 10, 0.5f},
      // The intensity value goes beyond the slider's 1.
      {"intensity 9999", {kIntensity, {0, 0, kErase}, {0, 0, "9999\r"}}, 1, 0x0050, 120, 30, 10, 9999.0f},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        for (const Case& c : cases) {
          TestDesign design(0, 0, 0, 1000, 1000, 1000);
          set_up_viewer(design.f);
          POINT popup = origin_of(0);
          popup.x += kPopupAt, popup.y += kPopupAt;
          std::vector<Step> steps = c.steps;
          for (const Step& s : {kName, Step{0, 0, "lamp\r"}, Step{0, 0, "\r"},
                                Step{0, 0, "1,2,3\r"}, Step{0, 0, "1,2,13\r"}})
            steps.push_back(s);
          schedule_session(steps, popup);
          cmd_lights(nullptr);
          plat_cancel_scheduled_input();
          int n = 0;
          for (const PWRF_LIGHT* l = design.f->lights; l; l = l->next) ++n;
          ASSERT_EQ(n, c.lights) << c.what;
          const PWRF_LIGHT* l = design.f->lights;
          EXPECT_STREQ(l->name, "lamp") << c.what;
          EXPECT_EQ(l->type_flags, c.type) << c.what;
          if (c.type & LIGHT_SPOT) {
            EXPECT_NEAR(l->cone_angle, c.cone_degrees * kDeg, 1e-5) << c.what;
            EXPECT_EQ(l->dispersion, c.exponent) << c.what;
          }
          if (c.type & LIGHT_MS_SPOT) {
            EXPECT_NEAR(l->cone_angle, c.cone_degrees * kDeg, 1e-5) << c.what;
            EXPECT_NEAR(l->delta_angle, c.delta_degrees * kDeg, 1e-5) << c.what;
          }
          EXPECT_NEAR(l->red, c.red, 1e-3 * c.red) << c.what;
          EXPECT_FLOAT_EQ(l->red, l->green) << c.what;
          real source[3], target[3];
          pwrf_ascii_to_pnt(design.f, "1,2,3", source);
          pwrf_ascii_to_pnt(design.f, "1,2,13", target);
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(l->location[k], source[k], 1e-3) << c.what;
          EXPECT_NEAR(l->radius, target[2] - source[2], 1e-3) << c.what;
          EXPECT_NEAR(l->direction[2], 1.0, 1e-6) << c.what;
          pwrf_free_lights(&design.f->lights);
          pwrf_references[0] = nullptr;
        }
      },
      8);
}

TEST_F(LightPanel, NothingIsWrittenWithoutANameOrOnCancel) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"cancel after naming", {kName, {0, 0, "lamp\r"}, {0, 0, "\x1b"}}},
      {"accept without a name", {{0, 0, "\r"}}},
      {"place without a name, then cancel", {kPlace, {0, 0, "\x1b"}}},
      // Placing asks for the points; a reset at the source ends it unplaced, and the
      // panel comes back.
      {"place reset at the source, then cancel", {kName, {0, 0, "lamp\r"}, kPlace, kReset, {0, 0, "\x1b"}}},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        reset_window();
        for (const Case& c : cases) {
          TestDesign design(0, 0, 0, 1000, 1000, 1000);
          set_up_viewer(design.f);
          POINT popup = origin_of(0);
          popup.x += kPopupAt, popup.y += kPopupAt;
          schedule_session(c.steps, popup);
          cmd_lights(nullptr);
          plat_cancel_scheduled_input();
          EXPECT_EQ(design.f->lights, nullptr) << c.what;
          pwrf_references[0] = nullptr;
        }
      },
      8);
}

// The place button places the named light and the panel goes on with a new, unnamed one:
// accepting that writes nothing more.
TEST_F(LightPanel, PlaceButtonStartsANewLight) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        reset_window();
        TestDesign design(0, 0, 0, 1000, 1000, 1000);
        set_up_viewer(design.f);
        POINT popup = origin_of(0);
        popup.x += kPopupAt, popup.y += kPopupAt;
        schedule_session({kName, {0, 0, "lamp\r"}, kPlace, {0, 0, "1,2,3\r"}, {0, 0, "1,2,13\r"},
                          {0, 0, "\r"}},
                         popup);
        cmd_lights(nullptr);
        plat_cancel_scheduled_input();
        ASSERT_NE(design.f->lights, nullptr);
        EXPECT_STREQ(design.f->lights->name, "lamp");
        EXPECT_EQ(design.f->lights->next, nullptr);
        pwrf_free_lights(&design.f->lights);
        pwrf_references[0] = nullptr;
      },
      8);
}

// A light of the design file at the origin pointing up (radius 10), chosen by a click on
// it in the primary view (a window of its own, looking at the origin from -y), then:
TEST_F(LightPanel, ChosenLightsAreChangedCopiedAndDeleted) {
  constexpr Step kSelect{215, 90, nullptr}, kCopy{125, 90, nullptr}, kDelete{45, 90, nullptr};
  struct Case {
    const char* what;
    bool snapshot;            // the light carries a record of its first reading
    std::vector<Step> steps;  // after the select button and the click on the light
    int lights;
    const char* head_name;    // the first light's name afterwards
    uint16_t head_type;
    float head_z;             // its location's z
  } cases[] = {
      {"slow fall-off accepted, the points kept", false,
       {kSlow, {0, 0, "\r"}, kReset, kReset}, 1, "orig", 0x0030, 0},
      {"copied, named and placed anew", false,
       {kCopy, {0, 0, "copy1\r"}, {0, 0, "\r"}, {0, 0, "1,2,3\r"}, {0, 0, "1,2,13\r"}},
       2, "copy1", 0x0050, -1},
      {"deleted", false, {kDelete, {0, 0, "\x1b"}}, 0, nullptr, 0, 0},
      {"not deleted when it carries a first reading", true, {kDelete, {0, 0, "\x1b"}}, 1, "orig", 0x0050, 0},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        reset_window();
        for (const Case& c : cases) {
          TestDesign design(-100, -100, -100, 100, 100, 100);
          TestViews views;
          set_up_viewer(design.f);
          viewer().view_count = VIEWER_VIEWS;
          design.f->aux_levels_lo[0] = design.f->aux_levels_hi[0] = ~0u;
          auto* l = static_cast<PWRF_LIGHT*>(calloc(1, sizeof(PWRF_LIGHT)));
          new_light(l);
          set_light_name(l, "orig");
          l->direction[2] = 1;
          l->radius = 10;
          l->red = l->green = l->blue = 0.25f;
          if (c.snapshot) {
            l->snapshot = static_cast<PWRF_LIGHT*>(calloc(1, sizeof(PWRF_LIGHT)));
            *l->snapshot = *l;
            l->snapshot->snapshot = nullptr;
          }
          design.f->lights = l;
          viewer_view& primary = views.primary();
          primary.win = int16_t(shown_window(380, 200, 380 + primary.width - 1, 200 + primary.height - 1));
          ZBcreate(primary.win, ZB_SOFTWARE, 24, &primary.zb);
          const POINT view_at = origin_of(primary.win);
          POINT popup = origin_of(0);
          popup.x += kPopupAt, popup.y += kPopupAt;
          // The origin's pixel: the middle of the view.
          std::vector<Step> steps = {kSelect, {int(view_at.x - popup.x + primary.width / 2),
                                               int(view_at.y - popup.y + primary.height / 2), nullptr}};
          steps.insert(steps.end(), c.steps.begin(), c.steps.end());
          schedule_session(steps, popup);
          cmd_lights(nullptr);
          plat_cancel_scheduled_input();
          int n = 0;
          for (const PWRF_LIGHT* k = design.f->lights; k; k = k->next) ++n;
          EXPECT_EQ(n, c.lights) << c.what;
          if (n > 0 && c.head_name) {
            const PWRF_LIGHT* head = design.f->lights;
            EXPECT_STREQ(head->name, c.head_name) << c.what;
            EXPECT_EQ(head->type_flags, c.head_type) << c.what;
            EXPECT_FLOAT_EQ(head->red, 0.25f) << c.what;
            if (c.head_z >= 0) {
              EXPECT_FLOAT_EQ(head->location[2], c.head_z) << c.what;
            } else {
              real source[3];
              pwrf_ascii_to_pnt(design.f, "1,2,3", source);
              EXPECT_NEAR(head->location[2], source[2], 1e-3) << c.what;
              EXPECT_NEAR(head->cone_angle, l->cone_angle, 1e-6) << c.what;  // the original's, still listed
            }
          }
          ZBdelete(primary.zb);
          primary.zb = nullptr;
          Delete_win(primary.win);
          pwrf_free_lights(&design.f->lights);
          pwrf_references[0] = nullptr;
        }
      },
      8);
}

// Placing by typed points (a reset is a click of the reset button): a new light asks again
// after a reset at the target and after a target on its source, and is not placed after a
// reset at the source; a light of the design file keeps the points not given.
TEST_F(LightPanel, PlacingByTypedPoints) {
  struct Case {
    const char* what;
    bool existing;
    std::vector<Step> steps;
    int placed;
    const char* source;  // the light's place and the point it points to afterwards
    const char* target;
  } cases[] = {
      {"source and target", false, {{0, 0, "1,2,3\r"}, {0, 0, "1,2,13\r"}}, 1, "1,2,3", "1,2,13"},
      {"a target on the source asks again", false,
       {{0, 0, "1,2,3\r"}, {0, 0, "1,2,3\r"}, {0, 0, "4,0,0\r"}, {0, 0, "4,0,5\r"}}, 1, "4,0,0", "4,0,5"},
      {"a reset at the target starts again", false,
       {{0, 0, "1,2,3\r"}, kReset, {0, 0, "4,0,0\r"}, {0, 0, "4,5,0\r"}}, 1, "4,0,0", "4,5,0"},
      {"a reset at the source places nothing", false, {kReset}, 0, nullptr, nullptr},
      {"an existing light's new target", true, {kReset, {0, 0, "0,3,0\r"}}, 1, "0,0,0", "0,3,0"},
      {"an existing light's new source", true, {{0, 0, "0,0,-4\r"}, kReset}, 1, "0,0,-4", "0,0,1"},
      {"an existing light kept whole", true, {kReset, kReset}, 1, "0,0,0", "0,0,1"},
  };
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        reset_window();
        for (const Case& c : cases) {
          TestDesign design(-100, -100, -100, 100, 100, 100);
          set_up_viewer(design.f);
          PWRF_LIGHT light{};
          new_light(&light);
          set_light_name(&light, "lamp");
          real unit[3];
          pwrf_ascii_to_pnt(design.f, "0,0,1", unit);
          if (c.existing) {
            // At the origin, pointing up, as far as the unit point.
            light.direction[2] = 1;
            light.radius = unit[2];
            insert_original_light(&light);
          }
          schedule_session(c.steps, POINT{0, 0});
          EXPECT_EQ(place_light(&light), c.placed) << c.what;
          plat_cancel_scheduled_input();
          if (!c.source) {
            EXPECT_EQ(design.f->lights, nullptr) << c.what;
          } else {
            ASSERT_NE(design.f->lights, nullptr) << c.what;
            const PWRF_LIGHT* l = design.f->lights;
            EXPECT_EQ(l->next, nullptr) << c.what;
            real source[3], target[3];
            pwrf_ascii_to_pnt(design.f, c.source, source);
            pwrf_ascii_to_pnt(design.f, c.target, target);
            const double d[3] = {target[0] - source[0], target[1] - source[1], target[2] - source[2]};
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int k = 0; k < 3; ++k) {
              EXPECT_NEAR(l->location[k], source[k], 1e-3) << c.what;
              EXPECT_NEAR(l->direction[k], d[k] / n, 1e-5) << c.what;
            }
            EXPECT_NEAR(l->radius, n, 1e-3) << c.what;
          }
          pwrf_free_lights(&design.f->lights);
          pwrf_references[0] = nullptr;
        }
      },
      8);
}

}  // namespace
