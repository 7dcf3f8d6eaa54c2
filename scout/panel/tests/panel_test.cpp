// The panel widgets on the window layer, headless at 8 and 24 bits: the look of buttons,
// switches, a field and a slider against a golden made by panel_look.py from the
// documented rules, the bevel bands, keyboard buttons, value and text entry, the list's
// paging and selection, and the colour wheel's image, marker and typed components.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "forms/tests/layer_harness.h"
#include "scout/panel/panel.h"

namespace {

using namespace layertest;

constexpr int kTransClick = 2;  // a press and release in one event

class Panel : public LayerTest {
 protected:
  // A window of 200 x 80 at 40, 40 filled with colour 9; the panel colours 1-8.
  static int make_window() {
    const int w = shown_window(40, 40, 239, 119);
    Set_fg_color(w, 0, 9);
    Fill_rect(w, 0, 0, 199, 79);
    panel_set_colors(1, 2, 3, 4, 5, 6, 7, 8);
    panel_set_bevel(2);
    return w;
  }
  // Colour numbers 1-9 by the screen colour each shows as.
  static std::map<uint32_t, int> colour_numbers(int w) {
    std::map<uint32_t, int> m;
    for (int c = 9; c >= 1; --c) {
      Set_fg_color(w, 0, uint32_t(c));
      Fill_rect(w, 199, 79, 199, 79);
      m[screen_pixel(screen_pixels(), origin_of(w).x + 199, origin_of(w).y + 79)] = c;
    }
    Set_fg_color(w, 0, 9);
    Fill_rect(w, 199, 79, 199, 79);
    return m;
  }
  // Types `text` (digits, '.', '-', letters, backspace as '\b') and Return.
  static void type_into(const char* text) {
    for (const char* p = text; *p; ++p) {
      const char c = *p;
      const WPARAM vk = c == '.' ? VK_OEM_PERIOD : c == '-' ? VK_OEM_MINUS : c == '\b' ? VK_BACK
                        : (c >= 'a' && c <= 'z') ? WPARAM(c - 'a' + 'A') : WPARAM(c);
      press_key(vk);
    }
    press_key(VK_RETURN);
  }
  static int at(int w, int x, int y, const std::map<uint32_t, int>& numbers) {
    const auto it = numbers.find(screen_pixel(screen_pixels(), origin_of(w).x + x, origin_of(w).y + y));
    return it == numbers.end() ? -1 : it->second;
  }
};

panel_item item(int type, int win, int x1, int y1, int x2, int y2) {
  panel_item it{};
  it.type = int16_t(type);
  it.win = int16_t(win);
  it.x1 = int16_t(x1), it.y1 = int16_t(y1), it.x2 = int16_t(x2), it.y2 = int16_t(y2);
  it.font = -1;
  return it;
}

TEST_F(Panel, LookMatchesTheDocumentedRules) {
  for (int depth : {8, 24}) {
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          const std::map<uint32_t, int> numbers = colour_numbers(w);
          ASSERT_EQ(numbers.size(), 9u) << depth;
          panel_item items[] = {item(PANEL_BUTTON, w, 2, 2, 61, 21),
                                item(PANEL_BUTTON, w, 66, 2, 125, 21),
                                item(PANEL_BUTTON, w, 130, 2, 169, 13),
                                item(PANEL_SWITCH, w, 2, 30, 61, 45),
                                item(PANEL_SWITCH, w, 66, 30, 125, 45),
                                item(PANEL_FIELD, w, 130, 30, 189, 45),
                                item(PANEL_SLIDER, w, 2, 52, 121, 70)};
          items[1].state = 1;
          items[4].state = 1;
          items[6].min = 0, items[6].max = 10, items[6].step = 2, items[6].value = 5;
          items[6].color = 6;
          for (size_t i = 0; i + 1 < std::size(items); ++i) items[i].next = &items[i + 1];
          panel_draw(items);
          const std::string got = ::testing::TempDir() + "panel_look_" + std::to_string(depth) + ".pgm";
          FILE* f = std::fopen(got.c_str(), "wb");
          ASSERT_TRUE(f);
          std::fprintf(f, "P5\n200 80\n255\n");
          const std::vector<uint32_t> px = screen_pixels();
          const POINT o = origin_of(w);
          for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x) {
              const auto n = numbers.find(screen_pixel(px, o.x + x, o.y + y));
              std::fputc(n == numbers.end() ? 255 : n->second * 20, f);
            }
          std::fclose(f);
          EXPECT_EQ(differing_pixels(got, PANEL_GOLDEN_DIR "/panel_look.pgm"), 0) << depth;
          EXPECT_EQ(items[6].mark_x, 2 + 1 + 58);  // the slider's tip
        },
        depth);
  }
}

TEST_F(Panel, BevelBandsFollowTheWidthOnTallItems) {
  struct Case {
    int width, height, bands;
  } cases[] = {{4, 15, 4}, {4, 14, 1}, {1, 30, 1}, {3, 20, 3}, {0, 20, 1}, {9, 40, 4}};
  for (int depth : {8, 24})
    run(
        [&] {
          ASSERT_EQ(Enter_tools(), 0);
          const int w = make_window();
          const std::map<uint32_t, int> numbers = colour_numbers(w);
          for (const Case& c : cases) {
            Set_fg_color(w, 0, 9);
            Fill_rect(w, 0, 0, 199, 79);
            panel_set_bevel(c.width);
            panel_draw_bevel(w, 10, 10, 100, 10 + c.height, 0);
            // Down the middle column: the outline, the light bands, the inner outline.
            int y = 11, light = 0;
            while (at(w, 55, y, numbers) == 7) ++light, ++y;
            EXPECT_EQ(at(w, 55, 10, numbers), 1);
            EXPECT_EQ(light, c.bands) << c.width << " " << c.height;
            EXPECT_EQ(at(w, 55, y, numbers), 1) << c.width << " " << c.height;
            // The dark bands at the bottom, as many.
            int dark = 0;
            for (int yy = 10 + c.height - 1; at(w, 55, yy, numbers) == 8; --yy) ++dark;
            EXPECT_EQ(dark, c.bands) << c.width << " " << c.height;
          }
        },
        depth);
}

TEST_F(Panel, EscapeAndReturnPressTheFirstAndSecondButtons) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(0xFFFFFFFF);
    char keys[64] = {};
    Set_keyboard_buffer(keys, sizeof keys);
    const int w = make_window();
    panel_item box = item(PANEL_BOX, w, 0, 0, 199, 79);
    panel_item cancel = item(PANEL_BUTTON, w, 10, 50, 60, 70);
    panel_item accept = item(PANEL_BUTTON, w, 100, 50, 150, 70);
    box.off_items = &cancel;
    cancel.next = &accept;
    panel_draw(&box);
    Flush_refresh_events();
    struct Case {
      const char* typed;
      panel_item* want;
    } cases[] = {{"\x1b", &cancel}, {"\r", &accept}, {"a\r", &accept}};
    for (const Case& c : cases) {
      Post_keyboard_event(int(std::strlen(c.typed)), c.typed);
      panel_item* hit = nullptr;
      panel_get_event(&box, keys, &hit);
      EXPECT_EQ(hit, c.want) << c.typed;
    }
    // Keys without either are used up and the call waits on: a click ends it.
    Post_keyboard_event(2, "xy");
    Post_button_event(w, 20, 60, kButtonLeft, kTransClick, 0);
    panel_item* hit = nullptr;
    panel_get_event(&box, keys, &hit);
    EXPECT_EQ(hit, &cancel);
    EXPECT_EQ(cancel.state, 0);  // toggled by the Escape, then the click
  });
}

TEST_F(Panel, ValueFieldEntryClampsAndSnaps) {
  struct Case {
    const char* typed;  // after erasing the shown number
    double step, start, want;
  } cases[] = {{"12.6", 1, 40, 13}, {"300", 1, 40, 255}, {"-5", 1, 40, 1},
               {"", 1, 40, 40},     {"abc", 1, 40, 40},  {"7.3", 0.5, 40, 7.5}};
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(0xFFFFFFFF);
    char keys[64] = {};
    Set_keyboard_buffer(keys, sizeof keys);
    const int w = make_window();
    for (const Case& c : cases) {
      panel_item slider = item(PANEL_SLIDER, w, 10, 40, 110, 60);
      slider.min = 1, slider.max = 255, slider.value = c.start;
      panel_item field = item(PANEL_VALUE, w, 10, 10, 60, 25);
      field.min = 1, field.max = 255, field.step = c.step, field.value = c.start;
      field.link = &slider;
      field.next = &slider;
      panel_draw(&field);
      Post_button_event(w, 20, 15, kButtonLeft, kTransClick, 0);
      type_into((std::string(8, '\b') + c.typed).c_str());
      panel_item* hit = nullptr;
      panel_get_event(&field, keys, &hit);
      EXPECT_EQ(hit, &field) << c.typed;
      EXPECT_DOUBLE_EQ(field.value, c.want) << c.typed;
      EXPECT_DOUBLE_EQ(slider.value, c.want) << c.typed;
    }
    // Entry starts at the end of the number shown: 12, then 5, gives 125.
    panel_item field = item(PANEL_VALUE, w, 10, 10, 60, 25);
    field.min = 1, field.max = 255, field.step = 1, field.value = 12;
    panel_draw(&field);
    Post_button_event(w, 20, 15, kButtonLeft, kTransClick, 0);
    type_into("5");
    panel_item* hit = nullptr;
    panel_get_event(&field, keys, &hit);
    EXPECT_DOUBLE_EQ(field.value, 125);
  });
}

TEST_F(Panel, TextEntryStopsBelowTheCapacity) {
  struct Case {
    const char* start;
    const char* typed;
    const char* want;
  } cases[] = {{"", "abcdefghij", "abcdefg"}, {"ab", "\b\b\bcd", "cd"}, {"xyz", "\b1", "xy1"}};
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(0xFFFFFFFF);
    char keys[64] = {};
    Set_keyboard_buffer(keys, sizeof keys);
    const int w = make_window();
    for (const Case& c : cases) {
      char buffer[8] = {};
      std::strcpy(buffer, c.start);
      panel_item text = item(PANEL_TEXT, w, 10, 10, 100, 25);
      text.text = buffer;
      text.text_len = 8;
      text.len = int16_t(std::strlen(c.start));
      type_into(c.typed);
      panel_edit_field(&text, keys);
      EXPECT_STREQ(buffer, c.want) << c.typed;
      EXPECT_EQ(text.len, int(std::strlen(c.want))) << c.typed;
    }
  });
}

TEST_F(Panel, ListPagesAndReplacesTheLaterSelection) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(0xFFFFFFFF);
    const int w = make_window();
    const char* names[12] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    const char* chosen[2] = {};
    panel_set_symbols(-1, 4, 5, 7, 6);
    // 12 entries, 5 rows of 16 pixels from y 2; the bar's page down button at y 63-76.
    const int x1 = 0, y1 = 0, x2 = 120, y2 = 82;
    int top = 2, count = 0;
    struct Step {
      int x, y, want_top;
    } steps[] = {{x2 - 10, y2 - 10, 7}, {x2 - 10, y2 - 10, 11}, {x2 - 10, y2 - 55, 6},
                 {x2 - 10, y2 - 40, 5}};
    for (const Step& s : steps) {
      panel_track_list(w, x1, y1, x2, y2, -1, names, chosen, 2, 12, 5, &top, &count,
                       kTransClick, s.x, s.y);
      EXPECT_EQ(top, s.want_top) << s.y;
    }
    // Rows at top 5: f g h i j. With at most two, a third click replaces the later one.
    const int row_y[] = {5, 21, 37};  // rows 0, 1, 2
    for (int y : row_y)
      panel_track_list(w, x1, y1, x2, y2, -1, names, chosen, 2, 12, 5, &top, &count,
                       kTransClick, 10, y);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(chosen[0], names[5]);
    EXPECT_EQ(chosen[1], names[7]);
    // Clicking a selected entry clears it; line up at 0 stays at 0.
    panel_track_list(w, x1, y1, x2, y2, -1, names, chosen, 2, 12, 5, &top, &count, kTransClick,
                     10, 5);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(chosen[0], names[7]);
    top = 0;
    panel_track_list(w, x1, y1, x2, y2, -1, names, chosen, 2, 12, 5, &top, &count, kTransClick,
                     x2 - 10, y2 - 40);
    EXPECT_EQ(top, 0);
  });
}

TEST_F(Panel, PressesThatChooseNothing) {
  // Two radios, the first on. A press on the chosen radio turns it off and leaves none
  // chosen; releases (codes 0 and 6) on an item are taken without effect; a press in a
  // window where the panel has no item stays queued for the caller; a press in the panel's
  // window that hits no item is taken and gives none.
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(0xFFFFFFFF);
    char keys[64] = {};
    const int w = make_window();
    const int other = shown_window(300, 40, 349, 89);
    panel_item first = item(PANEL_RADIO, w, 10, 10, 50, 30);
    panel_item second = item(PANEL_RADIO, w, 60, 10, 100, 30);
    first.next = &second;
    first.state = 1;
    panel_draw(&first);
    Flush_refresh_events();
    struct Case {
      const char* name;
      int win, x, y, transition;
      bool hit_first, queued_after;
      int first_state, second_state;
    } cases[] = {
        {"release (0) on the second radio", w, 80, 20, 0, false, false, 1, 0},
        {"release (6) on the second radio", w, 80, 20, 6, false, false, 1, 0},
        {"press on the chosen radio", w, 30, 20, kTransClick, true, false, 0, 0},
        {"press in a window without items", other, 20, 20, kTransClick, false, true, 0, 0},
        {"press on no item of the panel's window", w, 150, 60, kTransClick, false, false, 0, 0},
    };
    for (const Case& c : cases) {
      Flush_button_events();
      Post_button_event(c.win, c.x, c.y, kButtonLeft, c.transition, 0);
      // The releases are used up; a click elsewhere in the window then ends the call.
      if (c.transition == 0 || c.transition == 6)
        Post_button_event(w, 150, 60, kButtonLeft, kTransClick, 0);
      panel_item* hit = &second;
      panel_get_event(&first, keys, &hit);
      EXPECT_EQ(hit, c.hit_first ? &first : nullptr) << c.name;
      uint32_t pending = 0;
      Inq_events(&pending);
      EXPECT_EQ((pending & BUTTON_EVENT) != 0, c.queued_after) << c.name;
      EXPECT_EQ(first.state, c.first_state) << c.name;
      EXPECT_EQ(second.state, c.second_state) << c.name;
    }
  });
}

TEST_F(Panel, ListThumbDrags) {
  // 12 entries, 5 rows, in a list 120 x 200: the track is 133 pixels and the thumb 55.
  // Pressing in the track and dragging to its bottom gives top 11, to its top 0; a drag
  // that ends on the page-down button does not page.
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(0xFFFFFFFF);
    const int w = shown_window(40, 40, 239, 259);
    panel_set_colors(1, 2, 3, 4, 5, 6, 7, 8);
    panel_set_symbols(-1, 4, 5, 7, 6);
    const char* names[12] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    const char* chosen[2] = {};
    const int x1 = 0, y1 = 0, x2 = 120, y2 = 200, bar = x2 - 10;
    struct Case {
      const char* name;
      int press_y, drag_y, release_y, want_top;
    } cases[] = {
        {"dragged to the bottom", 60, 100, 137, 11},
        {"dragged to the top", 100, 137, 5, 0},
        {"ending on page down", 5, 60, y2 - 10, 4},  // 11 x (60 - 27 - 4) / 78, not paged
    };
    for (const Case& c : cases) {
      int top = 2, count = 0;
      Flush_button_events();
      Post_button_event(w, bar, c.drag_y, kButtonLeft, 1, 0);
      Post_button_event(w, bar, c.release_y, kButtonLeft, 0, 0);
      panel_track_list(w, x1, y1, x2, y2, -1, names, chosen, 2, 12, 5, &top, &count, 1, bar,
                       c.press_y);
      EXPECT_EQ(top, c.want_top) << c.name;
    }
  });
}

TEST_F(Panel, FreshWheelImageAndTypedComponents) {
  run(
      [&] {
        ASSERT_EQ(Enter_tools(), 0);
        const int w = make_window();
        panel_set_colors(0, 7, 5, 2, 0, 4, 7, 6);
        panel_item red = item(PANEL_VALUE, w, 110, 0, 150, 15);
        panel_item green = item(PANEL_VALUE, w, 110, 20, 150, 35);
        panel_item blue = item(PANEL_VALUE, w, 110, 40, 150, 55);
        for (panel_item* v : {&red, &green, &blue}) v->max = 255, v->step = 1;
        panel_item wheel = item(PANEL_WHEEL, w, 0, 0, 100, 100);
        wheel.link = &red, wheel.link_green = &green, wheel.link_blue = &blue;
        wheel_free_image();
        panel_draw(&wheel);
        const wheel_image* img = wheel_current_image();
        ASSERT_TRUE(img);
        EXPECT_DOUBLE_EQ(img->radius, 46);
        struct Px {
          int x, y, r, g, b;
        } pixels[] = {{97, 50, 255, 0, 0},       {51, 50, 255, 250, 250}, {50, 50, 255, 255, 255},
                      {98, 50, 0, 0, 0},         {99, 50, 255, 255, 255}, {100, 50, 0, 0, 0},
                      {100, 0, 128, 128, 128},   {0, 100, 128, 128, 128}};
        for (const Px& p : pixels) {
          const size_t at = size_t(p.y) * 101 + size_t(p.x);
          EXPECT_EQ(img->red[at], p.r) << p.x << "," << p.y;
          EXPECT_EQ(img->green[at], p.g) << p.x << "," << p.y;
          EXPECT_EQ(img->blue[at], p.b) << p.x << "," << p.y;
        }
        // Red typed as 100 with green and blue at 50: cyan, straight left of the centre.
        red.value = 100, green.value = 50, blue.value = 50;
        panel_set_value(&wheel, 100);
        EXPECT_DOUBLE_EQ(green.value, 255);
        EXPECT_DOUBLE_EQ(blue.value, 255);
        EXPECT_EQ(wheel.mark_x, 23);  // 50 + trunc(-27.96 + 0.5)
        EXPECT_EQ(wheel.mark_y, 50);
        // The same value in all three: white at the centre.
        red.value = green.value = blue.value = 80;
        panel_set_value(&wheel, 80);
        EXPECT_EQ(wheel.value + wheel.green + wheel.blue, 3 * 255);
        EXPECT_EQ(wheel.mark_x, 50);
        // Dragging outside the disc keeps the marker on the stored radius.
        wheel_track(&wheel, kTransClick, 100, 50);
        EXPECT_EQ(wheel.mark_x, 96);
        EXPECT_EQ(wheel.mark_y, 50);
        wheel_free_image();
      },
      24);
}

TEST_F(Panel, SliderWithoutARangeStaysAtTheLeft) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const int w = make_window();
    panel_item s = item(PANEL_SLIDER, w, 10, 10, 110, 30);
    s.min = 5, s.max = 5, s.step = 1, s.value = 5;
    panel_draw(&s);
    EXPECT_EQ(s.mark_x, 11);
    panel_track_slider(&s, kTransClick, 100, 20);
    EXPECT_EQ(s.mark_x, 11);
    EXPECT_DOUBLE_EQ(s.value, 5);
  });
}

}  // namespace
