// Numbered windows: how many there are, how numbers wrap, regions and frames, a window
// the platform refuses, delete and collapse events, names, and nested pop-ups over saved
// screen bits.

#include <cerrno>
#include <string>

#include "forms/tests/layer_harness.h"

namespace {

using namespace layertest;

class Windows : public LayerTest {};

// Fills every number from 1 to 39, checks that the next request is refused, then frees one number
// in the middle to see it handed out again.
TEST_F(Windows, ThirtyNineWindowsBesideWindowZeroThenNoMore) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    for (int i = 1; i <= 39; ++i) {
      int n = -1;
      ASSERT_EQ(Create_win(0, 10, 10, 20, 20, &n), 0);
      EXPECT_EQ(n, i);
    }
    // The odd start value 77 shows that a refused Create_win leaves the caller's number untouched.
    int n = 77;
    EXPECT_EQ(Create_win(0, 10, 10, 20, 20, &n), -1);
    EXPECT_EQ(n, 77);
    // With 1 to 39 all taken, 17 becomes the one free number, so the next window must get it; a
    // counter that only ran upwards would fail here.
    EXPECT_EQ(Delete_win(17), 0);
    ASSERT_EQ(Create_win(0, 10, 10, 20, 20, &n), 0);
    EXPECT_EQ(n, 17);
  });
}

TEST_F(Windows, NumbersAreTakenModulo64AndNumbers40To63NameNoWindow) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    int n = 0;
    ASSERT_EQ(Create_win(0, 50, 60, 149, 99, &n), 0);
    ASSERT_EQ(n, 1);
    struct Case {
      int number;
      int result;
    };
    // The low six bits pick the window: 65 and 129 reduce to 1, the window made above, and 64
    // reduces to 0, the screen window. 105 reduces to 41, which is refused just as 41 itself is.
    const Case cases[] = {{1, 0}, {65, 0}, {129, 0}, {41, -1}, {105, -1}, {63, -1}, {64, 0}};
    for (const Case& c : cases) {
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      EXPECT_EQ(Inq_win_region(c.number, &x0, &y0, &x1, &y1), c.result) << c.number;
      EXPECT_EQ(Set_win_name(c.number, "x"), c.result) << c.number;
      EXPECT_EQ(Set_fg_index(c.number, 3), c.result) << c.number;
      // 64 also succeeds but means window 0, so the corners of window 1 are compared only for
      // numbers that reduce to 1.
      if (c.result == 0 && (c.number & 63) == 1) {
        EXPECT_EQ(x0, 50);
        EXPECT_EQ(y1, 99);
      }
    }
  });
}

// Corners are inclusive: columns 100 to 299 give a client width of 200 and rows 100 to 199 a
// height of 100. A frame must therefore grow outwards and never take pixels from the drawing area.
TEST_F(Windows, TheDrawingAreaIsTheRegionWhateverTheFrame) {
  struct Case {
    int flags;
  };
  const Case cases[] = {{0},
                        {kWinCaption},
                        {kWinSizingFrame},
                        {kWinCaption | kWinSizingFrame},
                        {kWinThinBorder},
                        {kWinSmallCaption},
                        {kWinSmallCaption | kWinSizingFrame}};
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    for (const Case& c : cases) {
      int n = 0;
      ASSERT_EQ(Create_win_ex(c.flags, 0, "framed", 100, 100, 299, 199, &n), 0);
      HWND hwnd = Inq_win_hwnd(n);
      RECT client;
      GetClientRect(hwnd, &client);
      EXPECT_EQ(client.right, 200) << c.flags;
      EXPECT_EQ(client.bottom, 100) << c.flags;
      POINT o{0, 0};
      // Mapping the client origin into the screen window's coordinates keeps the check independent
      // of where the screen window itself lies on the desktop.
      MapWindowPoints(hwnd, Inq_screen_window(), &o, 1);
      EXPECT_EQ(o.x, 100) << c.flags;
      EXPECT_EQ(o.y, 100) << c.flags;
      int x0, y0, x1, y1;
      ASSERT_EQ(Inq_win_region(n, &x0, &y0, &x1, &y1), 0);
      EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{100, 100, 299, 199}))
          << c.flags;
      // Collapsed, the region is still the drawing area of its restored place.
      Display_win(n);
      Collapse_win(n);
      ASSERT_EQ(Inq_win_region(n, &x0, &y0, &x1, &y1), 0);
      EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{100, 100, 299, 199}))
          << c.flags;
      Delete_win(n);
    }
  });
}

TEST_F(Windows, ASmallCaptionLiesInTheElevenRowsAboveTheDrawingArea) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    int n = 0;
    ASSERT_EQ(Create_win_ex(kWinSmallCaption, 0, "small", 100, 100, 299, 199, &n), 0);
    HWND hwnd = Inq_win_hwnd(n);
    RECT r;
    GetWindowRect(hwnd, &r);
    POINT top{r.left, r.top};
    ScreenToClient(Inq_screen_window(), &top);
    // The drawing area starts at row 100, so eleven caption rows put the top at 89; the left edge
    // stays at 100 because this frame adds nothing at the side.
    EXPECT_EQ(top.y, 89);
    EXPECT_EQ(top.x, 100);
    // Hit tests of the caption's parts (screen coordinates): system box at the left,
    // maximise at the right, minimise beside it, the title between.
    POINT o{0, 0};
    ClientToScreen(Inq_screen_window(), &o);
    struct Case {
      int x, y;
      LRESULT hit;
    };
    // The points sit on both sides of each border: the system box covers columns 100 to 109,
    // minimise 280 to 289 and maximise 290 to 299. Row 99 is the last of the caption, and row 100
    // already belongs to the client area.
    const Case cases[] = {{100, 89, HTSYSMENU}, {109, 98, HTSYSMENU}, {110, 95, HTCAPTION},
                          {299, 89, HTZOOM},    {290, 99, HTZOOM},    {289, 95, HTREDUCE},
                          {280, 95, HTREDUCE},  {279, 95, HTCAPTION}, {150, 100, HTCLIENT}};
    for (const Case& c : cases)
      EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(WORD(o.x + c.x), WORD(o.y + c.y))),
                c.hit)
          << c.x << "," << c.y;
  });
}

// A CBT hook that refuses every window made while it is set.
LRESULT refuse_creation(int code, WPARAM, LPARAM) { return code == HCBT_CREATEWND ? 1 : 0; }

TEST_F(Windows, AWindowThePlatformRefusesTakesNoNumber) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    // A non-zero answer to HCBT_CREATEWND makes the platform fail the creation, which lets the
    // test reach Create_win's failure path.
    HHOOK hook = SetWindowsHookEx(WH_CBT, refuse_creation, nullptr, 0);
    int n = 55;
    EXPECT_EQ(Create_win(0, 10, 10, 50, 50, &n), -1);
    EXPECT_EQ(n, 55);
    // The hook has to come off before the next Create_win, which it would refuse as well. Getting
    // number 1 then shows that the failed attempt did not keep a number.
    UnhookWindowsHookEx(hook);
    ASSERT_EQ(Create_win(0, 10, 10, 50, 50, &n), 0);
    EXPECT_EQ(n, 1);
  });
}

TEST_F(Windows, DeletingQueuesNoDeleteEventClosingFromTheSystemMenuDoes) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(DELETE_EVENT);
    int a = 0, b = 0;
    Create_win_ex(kWinCaption, 0, "a", 10, 30, 100, 100, &a);
    Create_win_ex(kWinCaption, 0, "b", 200, 30, 300, 100, &b);
    Display_win(a);
    Display_win(b);
    EXPECT_EQ(Delete_win(a), 0);
    EXPECT_EQ(Delete_win(0), -1);
    EXPECT_EQ(Delete_win(-3), -1);
    // Pumping first gives any message left by Delete_win the chance to become an event, so the
    // empty queue checked next means something.
    Pump_messages();
    int window = -1;
    EXPECT_EQ(Get_delete_data(&window), -1);
    EXPECT_EQ(errno, kErrEmpty);
    // SC_CLOSE is the command the system menu sends. It both queues the event and destroys the
    // window, so the event's number no longer has a window handle behind it.
    SendMessage(Inq_win_hwnd(b), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump_messages();
    EXPECT_EQ(Get_delete_data(&window), 0);
    EXPECT_EQ(window, b);
    EXPECT_EQ(Inq_win_hwnd(b), nullptr);
  });
}

TEST_F(Windows, MinimisingByTheBoxQueuesCollapseEventsOfDisplayedWindowsOnly) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(COLLAPSE_EVENT);
    int shown = 0, hidden = 0;
    Create_win_ex(kWinCaption, 0, "shown", 10, 30, 100, 100, &shown);
    Create_win_ex(kWinCaption, 0, "hidden", 200, 30, 300, 100, &hidden);
    ASSERT_EQ(Display_win(shown), 0);
    EXPECT_EQ(Display_win(shown), -1);
    SendMessage(Inq_win_hwnd(shown), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // Both windows get the same command, but the queue yields one event, for the displayed window,
    // and is then empty.
    SendMessage(Inq_win_hwnd(hidden), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    int window = -1, flag = -1;
    ASSERT_EQ(Get_collapse_data(&window, &flag), 0);
    EXPECT_EQ(window, shown);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Get_collapse_data(&window, &flag), -1);
    int collapsed = 0;
    Inq_win_collapse(shown, &collapsed);
    EXPECT_EQ(collapsed, 1);
    SendMessage(Inq_win_hwnd(shown), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_EQ(Get_collapse_data(&window, &flag), 0);
    EXPECT_EQ(flag, 0);
    // The program's own collapsing queues nothing.
    Collapse_win(shown);
    Uncollapse_win(shown);
    EXPECT_EQ(Get_collapse_data(&window, &flag), -1);
  });
}

TEST_F(Windows, NamesKeepTheirFirst76Characters) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    const std::string name(100, 'n');
    int n = 0;
    Create_win_ex(kWinCaption, 0, name.c_str(), 10, 30, 100, 100, &n);
    // The buffer is larger than the 100-character name, so a title cut to 76 characters was cut by
    // the layer and not by GetWindowText.
    char title[128] = {};
    GetWindowText(Inq_win_hwnd(n), title, sizeof title);
    EXPECT_EQ(std::string(title), name.substr(0, 76));
    Set_screen_name(name.c_str());
    GetWindowText(Inq_screen_window(), title, sizeof title);
    EXPECT_EQ(std::string(title), name.substr(0, 76));
  });
}

// While pop-ups are open, number 0 means the topmost one, so drawing calls and Inq_win_hwnd(0)
// follow it. Pop-ups are deleted innermost first, and each deletion must bring back the pixels,
// the window behind number 0 and the mouse capture as they were before it opened.
TEST_F(Windows, NestedPopupsGiveBackTheScreenAndTheCapture) {
  run([&] {
    ASSERT_EQ(Enter_tools(), 0);
    Enable_events(REFRESH_EVENT);
    // Window 0 with a pattern of its own, drawn, and a window over it.
    const int32_t checks[kPatternRows] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    Set_fg_index(0, 8);
    Set_fill_pattern(0, checks);
    Fill_rect(0, 0, 0, 500, 400);
    int w = 0;
    // This window overlaps both pop-ups made below, so giving the screen back has to include
    // another window's pixels and not just window 0's.
    Create_win(0, 300, 250, 450, 350, &w);
    Display_win(w);
    Set_fg_index(w, 9);
    Fill_rect(w, 0, 0, 150, 100);
    Pump_messages();
    // Drops the refresh events caused by the setup, so that any still pending at the end must come
    // from the pop-ups.
    Flush_refresh_events();
    const std::vector<uint32_t> before = screen_pixels();

    int zero = -1;
    ASSERT_EQ(Begin_popup(0, 0, &zero), 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(Create_popup_win(1, 10, 10, 50, 50), -1);  // only window 0 opens pop-ups
    ASSERT_EQ(Create_popup_win(0, 100, 100, 349, 299), 0);
    HWND first = Inq_win_hwnd(0);
    EXPECT_NE(first, Inq_screen_window());
    EXPECT_EQ(GetCapture(), first);
    Set_fg_index(0, 4);
    Fill_rect(0, 0, 0, 249, 199);  // drawn with the pop-up's own copy of the pattern
    const std::vector<uint32_t> under_second = screen_pixels();
    // Reaches past the first pop-up, to column 419 against 349 and row 329 against 299, so the
    // bits it saves come from the first pop-up, window w and window 0 together.
    ASSERT_EQ(Create_popup_win(0, 200, 200, 419, 329), 0);
    HWND second = Inq_win_hwnd(0);
    EXPECT_EQ(GetCapture(), second);
    Set_fg_index(0, 10);
    Fill_rect(0, 0, 0, 219, 129);
    EXPECT_EQ(End_popup(0), -1);  // pop-ups are still open

    ASSERT_EQ(Delete_popup_win(0), 0);
    EXPECT_EQ(Inq_win_hwnd(0), first);
    EXPECT_EQ(GetCapture(), first);
    EXPECT_TRUE(screen_pixels() == under_second);
    ASSERT_EQ(Delete_popup_win(0), 0);
    EXPECT_EQ(Inq_win_hwnd(0), Inq_screen_window());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(screen_pixels() == before);
    EXPECT_EQ(Delete_popup_win(0), -1);
    EXPECT_EQ(End_popup(0), 0);
    uint32_t pending = 0;
    Inq_events(&pending);
    // Restoring from saved bits exposes nothing that needs redrawing, so no refresh event may be
    // queued.
    EXPECT_EQ(pending & REFRESH_EVENT, 0u);
    // Window 0's own pattern is still there to fill with.
    Set_fg_index(0, 9);
    Fill_rect(0, 0, 0, 7, 7);
    const std::vector<uint32_t> after = screen_pixels();
    const POINT o = origin_of(0);
    // Row 0 of the pattern is 0x55, with bit 0 set and bit 1 clear, so the first two pixels must
    // differ; a solid fill would make them equal.
    EXPECT_NE(screen_pixel(after, o.x, o.y), screen_pixel(after, o.x + 1, o.y));
  });
}

}  // namespace
