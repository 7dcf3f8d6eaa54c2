// The screen window scrolled over a larger screen, small captions' buttons and system
// box, and the message strip: its layout, fields, keyins and colours.

#include <cstring>

#include "forms/tests/layer_harness.h"
#include "platform/win/controls.h"

namespace {

using namespace layertest;

class Scrolling : public LayerTest {};

int vertical_range(HWND screen) {
  int lo = -1, hi = -1;
  GetScrollRange(screen, SB_VERT, &lo, &hi);
  return hi - lo;
}

TEST_F(Scrolling, AScreenWindowLowerThanTheScreenScrollsOverIt) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    HWND screen = Inq_screen_window();
    int max_y = 0;
    Inq_screen_extent(nullptr, &max_y);
    size_screen(1024, max_y - 200);
    EXPECT_EQ(vertical_range(screen), 200);
    Enable_events(REFRESH_EVENT);
    int w = 0;
    Create_win(0, 10, 530, 109, 600, &w);
    Display_win(w);
    // One refresh first: it takes the first show's "resized" with it.
    InvalidateRect(Inq_win_hwnd(w), nullptr, 0);
    Pump_messages();
    Flush_refresh_events();
    SendMessage(screen, WM_VSCROLL, SB_LINEDOWN, 0);
    Pump_messages();
    int x, y;
    Inq_screen_origin(&x, &y);
    EXPECT_EQ(y, 16);
    uint32_t pending = 0;
    Inq_events(&pending);
    EXPECT_EQ(pending & REFRESH_EVENT, 0u);  // not before the scroll ends
    int x0, y0, x1, y1;
    Inq_win_region(w, &x0, &y0, &x1, &y1);
    EXPECT_EQ(y0, 530);  // the layout moved, the region stays
    POINT o{0, 0};
    MapWindowPoints(Inq_win_hwnd(w), screen, &o, 1);
    EXPECT_EQ(o.y, 530 - 16);
    SendMessage(screen, WM_VSCROLL, SB_ENDSCROLL, 0);
    Pump_messages();
    int v[11];
    ASSERT_EQ(Get_refresh_area_data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10]),
              0);
    EXPECT_EQ(v[0], w);
    EXPECT_EQ(v[3], 530);
    // What the window shows now, down to the new bottom: it moved along with the contents
    // (its own pixels do not travel with the screen window's, which clips its children).
    const int bottom = max_y - 200;  // the client height
    EXPECT_EQ(v[7], 0);
    EXPECT_EQ(v[9], bottom + 16 - 530 - 1);
    // Thumb past the range stops at its end; a larger window pulls the offset back.
    SendMessage(screen, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 900), 0);
    SendMessage(screen, WM_VSCROLL, SB_ENDSCROLL, 0);
    Inq_screen_origin(&x, &y);
    EXPECT_EQ(y, 200);
    size_screen(1024, max_y - 100);
    Inq_screen_origin(&x, &y);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(vertical_range(screen), 100);
    // Maximising resets the offsets and hides the bars.
    SendMessage(screen, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Pump_messages();
    Inq_screen_origin(&x, &y);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(vertical_range(screen), 0);
    MapWindowPoints(Inq_win_hwnd(w), screen, &(o = POINT{0, 0}), 1);
    EXPECT_EQ(o.y, 530);
  });
}

TEST_F(Scrolling, SmallCaptionButtonsActOnlyWhenReleasedOverThem) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(DELETE_EVENT | COLLAPSE_EVENT);
    int w = 0;
    ASSERT_EQ(Create_win_ex(kWinSmallCaption, 0, "small", 100, 100, 299, 199, &w), 0);
    Display_win(w);
    Pump_messages();
    HWND hwnd = Inq_win_hwnd(w);
    POINT o{0, 0};
    ClientToScreen(Inq_screen_window(), &o);
    // Maximise pressed and released outside: nothing.
    move_to(o.x + 295, o.y + 94);
    button(PLAT_BUTTON_LEFT, true, 10);
    move_to(o.x + 200, o.y + 150);
    button(PLAT_BUTTON_LEFT, false, 10);
    Pump_messages();
    EXPECT_FALSE(IsZoomed(hwnd));
    // Minimise pressed and released over it: collapsed.
    move_to(o.x + 285, o.y + 94);
    button(PLAT_BUTTON_LEFT, true, 10);
    button(PLAT_BUTTON_LEFT, false, 10);
    Pump_messages();
    EXPECT_TRUE(IsIconic(hwnd));
    int window = -1, flag = -1;
    ASSERT_EQ(Get_collapse_data(&window, &flag), 0);
    EXPECT_EQ(flag, 1);
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    // A double click on the system box closes the window.
    SendMessage(hwnd, WM_NCLBUTTONDBLCLK, HTSYSMENU, MAKELPARAM(WORD(o.x + 103), WORD(o.y + 92)));
    Pump_messages();
    ASSERT_EQ(Get_delete_data(&window), 0);
    EXPECT_EQ(window, w);
  });
}

class Strip : public LayerTest {};

TEST_F(Strip, FieldsLieInTwoRowsAtTheBottomOfTheScreenWindow) {
  program().style = 0;
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    size_screen(800, 600);
    int state = -1;
    Inq_msg_strip(0, &state);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(Set_msg_field(1, 1, "centred"), 0);
    Inq_msg_strip(0, &state);
    EXPECT_EQ(state, 2);
    struct Case {
      int field;
      RECT rect;
    };
    const Case cases[] = {{1, {1, 565, 399, 581}},
                          {2, {401, 565, 799, 581}},
                          {3, {1, 583, 399, 599}},
                          {4, {401, 583, 799, 599}}};
    for (const Case& c : cases) {
      RECT r;
      ASSERT_EQ(Inq_msg_field_rect(c.field, &r), 0);
      EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                (std::vector<int>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
          << c.field;
    }
    EXPECT_EQ(Inq_msg_strip_height(), 36);
    // The controls lie where the layout says, the text centred.
    HWND field1 = nullptr;
    for (HWND c = GetWindow(Inq_screen_window(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgCtrlID(c) == 10) field1 = c;
    ASSERT_NE(field1, nullptr);
    POINT at{0, 0};
    MapWindowPoints(field1, Inq_screen_window(), &at, 1);
    EXPECT_EQ((std::vector<int>{at.x, at.y}), (std::vector<int>{1, 565}));
    EXPECT_EQ(GetWindowLong(field1, GWL_STYLE) & SS_TYPEMASK, LONG_PTR(SS_CENTER));
    char text[32] = {};
    GetWindowText(field1, text, sizeof text);
    EXPECT_STREQ(text, "centred");
    // Fields are drawn on the strip's background, dark grey at first, framed in white.
    Set_msg_field(2, 1, "");
    Pump_messages();
    POINT spot{700, 570};
    ClientToScreen(Inq_screen_window(), &spot);
    const std::vector<uint32_t> px = screen_pixels();
    EXPECT_EQ(screen_pixel(px, spot.x, spot.y), 0x555555u);
    EXPECT_EQ(screen_pixel(px, spot.x, spot.y - 6), 0xFFFFFFu);  // the frame above field 2
    EXPECT_EQ(Set_msg_field(5, 1, "x"), -1);
    EXPECT_EQ(Set_msg_field(1, 4, "x"), -1);
    EXPECT_EQ(Set_msg_field_count(2), 0);
    EXPECT_EQ(Set_msg_field(3, 1, "x"), -1);
    EXPECT_EQ(Set_msg_field_count(5), -1);
    // A new size lays the strip out again at the new bottom.
    size_screen(640, 480);
    RECT r;
    Inq_msg_field_rect(4, &r);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right}), (std::vector<int>{321, 463, 639}));
    Set_msg_strip_bg(0, 999);
    EXPECT_EQ(layer::state().strip.background, uint32_t(Inq_highest_index()));
  });
}

TEST_F(Strip, AKeyinEndsWithEnterAsAKeyinEventAndEscapeKeepsItOpen) {
  program().style = 0;
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    size_screen(800, 600);
    Enable_events(KEYIN_EVENT | KEYBOARD_EVENT);
    char line[6] = {};
    char keys[4] = {};
    Set_keyboard_buffer(keys, sizeof keys);
    EXPECT_EQ(Begin_msg_keyin(3, 3, "Name: "), -1);  // no buffer yet
    EXPECT_EQ(Set_msg_keyin_buffer(nullptr, 5), -1);
    ASSERT_EQ(Set_msg_keyin_buffer(line, sizeof line), 0);
    ASSERT_EQ(Begin_msg_keyin(3, 3, "Name: "), 0);
    HWND edit = Inq_msg_keyin_hwnd();
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_EQ(GetFocus(), edit);
    for (WPARAM k : {'B', 'C'}) press_key(k);
    key(VK_CONTROL, true);
    press_key('A');  // to the start of the line
    key(VK_CONTROL, false);
    press_key('A');
    press_key(VK_ESCAPE);
    Pump_messages();
    int count = 0;
    ASSERT_EQ(Get_keyboard_data(&count), 0);
    EXPECT_EQ(keys[0], 27);
    EXPECT_TRUE(IsWindowVisible(edit));
    for (WPARAM k : {'D', 'E', 'F', 'G'}) press_key(k);
    press_key(VK_RETURN);
    Pump_messages();
    int length = -1;
    ASSERT_EQ(Get_keyin_data(&length), 0);
    // "adefgbc" (the caret went to the start for the "a") cut to the buffer: five
    // characters and the terminator.
    EXPECT_STREQ(line, "adefg");
    EXPECT_EQ(length, 5);
    EXPECT_FALSE(IsWindowVisible(edit));
    RECT field;
    Inq_msg_field_rect(3, &field);
    HWND text = nullptr;
    for (HWND c = GetWindow(Inq_screen_window(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgCtrlID(c) == 12) text = c;
    RECT r;
    GetClientRect(text, &r);
    EXPECT_EQ(r.right, field.right - field.left);
    char shown[16] = {'?'};
    GetWindowText(text, shown, sizeof shown);
    EXPECT_STREQ(shown, "");
    // Characters typed while no keyin is open are keyboard events.
    press_key('Z');
    Pump_messages();
    ASSERT_EQ(Get_keyboard_data(&count), 0);
    EXPECT_EQ(keys[0], 'z');
  });
}

// A message field cleared with one space while it holds the open keyin: the line typed
// after it has no blank in it; other text is shown in the keyin as it is.
TEST_F(Strip, OneSpaceClearsTheOpenKeyin) {
  program().style = 0;
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    size_screen(800, 600);
    Enable_events(KEYIN_EVENT);
    char line[16] = {};
    ASSERT_EQ(Set_msg_keyin_buffer(line, sizeof line), 0);
    ASSERT_EQ(Begin_msg_keyin(4, 3, "CMD>"), 0);
    HWND edit = Inq_msg_keyin_hwnd();
    for (WPARAM k : {'A', 'B'}) press_key(k);
    Pump_messages();
    ASSERT_EQ(Set_msg_field(4, 3, " "), 0);
    char shown[16] = {'?'};
    GetWindowText(edit, shown, sizeof shown);
    EXPECT_STREQ(shown, "");
    for (WPARAM k : {'C', 'D'}) press_key(k);
    press_key(VK_RETURN);
    Pump_messages();
    int length = -1;
    ASSERT_EQ(Get_keyin_data(&length), 0);
    EXPECT_STREQ(line, "cd");
    ASSERT_EQ(Begin_msg_keyin(4, 3, "CMD>"), 0);
    ASSERT_EQ(Set_msg_field(4, 3, " x "), 0);
    GetWindowText(Inq_msg_keyin_hwnd(), shown, sizeof shown);
    EXPECT_STREQ(shown, " x ");
  });
}

}  // namespace
