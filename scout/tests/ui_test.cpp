// The viewer's icon menu and Level Display panel on the window layer, headless on the fake
// clock: entry frames' bands and mitres at 8 and 24 bits, the value box with a typed lens
// or angle, and the panel's read, apply, level buttons, cancel and accept.

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "forms/tests/layer_harness.h"
#include "scout/commands.h"
#include "scout/icon_menu.h"
#include "scout/levels.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

using namespace layertest;

constexpr int kTransClick = 2;

class ScoutUi : public LayerTest {
 protected:
  // A menu window w wide at 20, 20 filled with colour 9, colours 1-9 set: black 1, light
  // grey 2, dark grey 3, grey (the menu's ground) 4, white 5.
  static viewer_view* menu_window(int w, int h) {
    static viewer_view menu;
    menu = viewer_view{};
    viewer() = viewer_state{};
    viewer_state& s = viewer();
    s.col_black = 1, s.col_light_grey = 2, s.col_dark_grey = 3, s.col_grey = 4, s.col_white = 5;
    menu.win = shown_window(20, 20, 20 + w - 1, 20 + h - 1);
    menu.width = w;
    menu.height = h;
    menu.colours = 256;
    menu.background = s.col_grey;
    s.menu_view = &menu;
    Set_fg_color(menu.win, 0, 9);
    Fill_rect(menu.win, 0, 0, w - 1, h - 1);
    return &menu;
  }
  static std::map<uint32_t, int> colour_numbers(int w, int x, int y) {
    std::map<uint32_t, int> m;
    for (int c = 9; c >= 1; --c) {
      Set_fg_color(w, 0, uint32_t(c));
      Fill_rect(w, x, y, x, y);
      m[screen_pixel(screen_pixels(), origin_of(w).x + x, origin_of(w).y + y)] = c;
    }
    Set_fg_color(w, 0, 9);
    Fill_rect(w, x, y, x, y);
    return m;
  }
  static int at(int w, int x, int y, const std::map<uint32_t, int>& numbers) {
    const auto it = numbers.find(screen_pixel(screen_pixels(), origin_of(w).x + x, origin_of(w).y + y));
    return it == numbers.end() ? -1 : it->second;
  }
  static void type_into(const char* text) {
    for (const char* p = text; *p; ++p) {
      const char c = *p;
      const WPARAM vk = c == '.' ? VK_OEM_PERIOD : c == '-' ? VK_OEM_MINUS
                        : (c >= 'a' && c <= 'z') ? WPARAM(c - 'a' + 'A') : WPARAM(c);
      press_key(vk);
    }
    press_key(VK_RETURN);
  }
};

TEST_F(ScoutUi, EntryFramesBandsAndMitres) {
  // The entry 10,10 - 40,30: its edges black; rings 1..g light grey above and on the left,
  // dark grey below and on the right (exchanged while highlighted); each ring's top-right
  // and bottom-left pixels black; inside the rings the picture stays.
  struct Case {
    int width, highlighted, g;
  } cases[] = {{1000, 0, 3}, {849, 0, 2}, {849, 1, 2}};
  for (int depth : {8, 24})
    for (const Case& c : cases)
      run(
          [&] {
            ASSERT_EQ(Enter_tools(), 0);
            viewer_view* menu = menu_window(c.width, 60);
            const auto numbers = colour_numbers(menu->win, 59, 59);
            ASSERT_EQ(numbers.size(), 9u);
            menu_entry e{};
            e.x1 = 10, e.y1 = 10, e.x2 = 40, e.y2 = 30;
            draw_entry_frame(&e, c.highlighted);
            const int top = c.highlighted ? 3 : 2, bottom = c.highlighted ? 2 : 3;
            const std::string what = std::to_string(depth) + " bits, width " +
                                     std::to_string(c.width) + (c.highlighted ? " pressed" : "");
            struct Pixel {
              int x, y, want;
            } pixels[] = {
                {10, 10, 1}, {40, 30, 1}, {25, 10, 1}, {10, 20, 1}, {40, 20, 1}, {25, 30, 1},
                {25, 11, top}, {11, 20, top}, {25, 29, bottom}, {39, 20, bottom},
                {39, 11, 1}, {11, 29, 1}, {11, 11, top}, {39, 29, bottom},
                {25, 10 + c.g, top}, {25, 30 - c.g, bottom}, {10 + c.g, 20, top},
                {40 - c.g, 20, bottom}, {40 - c.g, 10 + c.g, 1}, {10 + c.g, 30 - c.g, 1},
                {25, 11 + c.g, 9}, {11 + c.g, 20, 9}, {9, 9, 9}, {41, 31, 9},
            };
            for (const Pixel& p : pixels)
              EXPECT_EQ(at(menu->win, p.x, p.y, numbers), p.want) << what << " at " << p.x << "," << p.y;
          },
          depth);
}

TEST_F(ScoutUi, ValueBoxTakesTypedValues) {
  struct Case {
    const char* keyin;
    const char* typed;
    float want_degrees;  // "D" entries
    int given;
  } cases[] = {
      {"D viewcone v", "35m", 63.43995f, 1},  // 2 atan(21.6333 / 35)
      {"D rotcam x", "-12.5", -12.5f, 1},
      {"D rotcam x", "1x2.5", 12.5f, 1},
      {"D rotcam x", "", 0.0f, 0},
  };
  for (const Case& c : cases)
    run([&] {
      ASSERT_EQ(Enter_tools(), 0);
      Enable_events(0xFFFFFFFF);
      viewer_view* menu = menu_window(600, 120);
      Set_keyboard_buffer(viewer().keyboard_buffer, VIEWER_KEYBOARD_BUFFER);
      menu_entry e{};
      e.x1 = 10, e.y1 = 40, e.x2 = 60, e.y2 = 80;
      std::snprintf(e.keyin, sizeof e.keyin, "%s", c.keyin);
      show_value_box(e.x2 + 1, e.y1);
      // Without the small font the box has its fallback size, and the error says so.
      const value_box_info box = value_box();
      EXPECT_EQ(box.x1, 61);
      EXPECT_EQ(box.y1, 37);
      EXPECT_EQ(box.x2 - box.x1 + 1, 14 * 7 + 10);
      EXPECT_EQ(box.y2 - box.y1 + 1, 2 * 4 + 8 + 10);
      bool told = false;
      for (const std::string& m : program().messages)
        told = told || m.find("Failed to Inq_symbol_attr (-1, 'A', ...)") != std::string::npos;
      EXPECT_TRUE(told);
      type_into(c.typed);
      dial_typed(&e);
      EXPECT_NEAR(e.value / 0.017453292f, c.want_degrees, 1e-3) << c.keyin << " " << c.typed;
      EXPECT_EQ(e.value_given, c.given) << c.typed;
      hide_value_box();
      (void)menu;
    });
}

// The Level Display panel with one file: views 1, 2, 3 show levels {1}, {2}, {3}.
class LevelPanelTest : public ScoutUi {
 protected:
  static void one_file() {
    viewer() = viewer_state{};
    free_level_masks();
    const uint32_t low[3] = {0x1u, 0x2u, 0x4u}, high[3] = {0, 0, 0};
    add_level_record(nullptr, "/drawings/house.dgn", 0, low, high);
    levels().masks_built = 1;
    levels().files_at_build = 1;
  }
  // A click at the middle of a panel rectangle (unscaled) of the pop-up (window 0).
  static void click(int x1, int y1, int x2, int y2) {
    Post_button_event(0, (x1 + x2) / 2, (y1 + y2) / 2, kButtonLeft, kTransClick, 0);
  }
  static void cancel() { click(291, 10, 319, 38); }
  static void accept() { click(320, 10, 348, 38); }
  static void apply_v3() { click(198, 208, 221, 225); }
  static void read_v2() { click(59, 190, 82, 207); }
  static void level_button(int n) {
    int r[4];
    level_button_rect(n, r);
    click(r[0], r[1], r[2], r[3]);
  }
  static uint32_t low(int view) { return levels().records[0].low[view]; }
};

TEST_F(LevelPanelTest, ChangesGoLiveOnlyOnAccept) {
  struct Case {
    const char* name;
    void (*steps)();
    uint32_t want[3];
  } cases[] = {
      {"apply V3 then cancel changes nothing", [] { apply_v3(), cancel(); }, {0x1, 0x2, 0x4}},
      {"apply V3 reading V1, accept", [] { apply_v3(), accept(); }, {0x1, 0x2, 0x1}},
      {"read V2, apply V3, accept", [] { read_v2(), apply_v3(), accept(); }, {0x1, 0x2, 0x2}},
      {"level 5 on in V1, accept", [] { level_button(5), accept(); }, {0x11, 0x2, 0x4}},
      {"level 1 off in V1, cancel", [] { level_button(1), cancel(); }, {0x1, 0x2, 0x4}},
      {"a press outside the pop-up is dropped", [] {
         Post_button_event(5, 1, 1, kButtonLeft, kTransClick, 0);
         accept();
       }, {0x1, 0x2, 0x4}},
  };
  for (const Case& c : cases)
    run([&] {
      ASSERT_EQ(Enter_tools(), 0);
      Enable_events(0xFFFFFFFF);
      one_file();
      Set_keyboard_buffer(viewer().keyboard_buffer, VIEWER_KEYBOARD_BUFFER);
      c.steps();
      cmd_set_levels(nullptr);
      for (int v = 0; v < 3; ++v) EXPECT_EQ(low(v), c.want[v]) << c.name << " view " << v;
      EXPECT_EQ(level_displayed(0, 0, 2), 1) << c.name;
      free_level_masks();
    });
}

}  // namespace
