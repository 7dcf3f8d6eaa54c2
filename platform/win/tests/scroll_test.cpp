// Standard scroll bars and ScrollWindow.

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

// Drives a window's vertical scroll bar through the API and through injected mouse input, and
// checks the stored range, page and position, the WS_VSCROLL style and the client width that
// follow from them. The ScrollWindow tests check where children end up and which rows are left to
// repaint. They pump before scrolling, so that earlier paint requests do not mix with the update
// rectangle they read.
class Scroll : public WinTest {};

TEST_F(Scroll, ARangeShowsTheBarAndAnEmptyOneHidesIt) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  RECT r;
  SetScrollRange(w, SB_VERT, 0, 200, 0);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
  // The return value is the position before the call, 0, while 500 is stored as 200, the end of
  // the range.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 500, 1), 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 200);  // kept inside the range
  SetScrollRange(w, SB_VERT, 0, 50, 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);
  // A range with equal ends leaves nothing to scroll, so the bar goes, its style bit is cleared
  // and the client area gets the width back.
  SetScrollRange(w, SB_VERT, 0, 0, 0);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL, 0);
}

TEST_F(Scroll, APressOnTheBarScrollsAndEndsTheScroll) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  SetScrollRange(w, SB_VERT, 0, 100, 0);
  SetScrollPos(w, SB_VERT, 50, 0);
  std::vector<WPARAM> codes;
  // The handler only records the code and returns false, so the message still goes on. Nothing
  // here sets a new position, so the thumb stays in the middle for all four presses.
  handler() = [&codes](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_VSCROLL) codes.push_back(LOWORD(wp));
    return false;
  };
  const int x = 300 - GetSystemMetrics(SM_CXVSCROLL) / 2;
  // On a bar 200 high with the thumb midway, 195 hits the lower arrow and 3 the upper one, while
  // 30 and 170 hit the track above and below the thumb.
  for (int y : {195, 3, 30, 170}) {
    plat_inject_mouse_move(x, y);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    Sleep(1000);  // no double clicks
  }
  pump();
  EXPECT_EQ(codes, (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL, SB_LINEUP, SB_ENDSCROLL, SB_PAGEUP,
                                        SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
}

TEST_F(Scroll, ScrollWindowMovesChildrenAndInvalidatesWhatItUncovers) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND c = child(w, 10, 40, 20, 20);
  pump();
  ScrollWindow(w, 0, -16, nullptr, nullptr);
  POINT p{0, 0};
  ClientToScreen(c, &p);
  EXPECT_EQ(p.x, 10);
  // The window sits at the screen's origin without a frame, so the child's top is its old 40 less
  // the 16 scrolled.
  EXPECT_EQ(p.y, 24);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(w, &update, 0));
  // Moving up by 16 uncovers the last 16 of 200 rows, from 184 on.
  EXPECT_EQ(update.top, 184);
  EXPECT_EQ(update.bottom, 200);
  EXPECT_EQ(update.right, 300);
}

TEST_F(Scroll, AChildMovedIntoTheUncoveredStripPaintsWhatItShowsAnew) {
  // The child shows its rows 0-9 above the parent's bottom; scrolled up by 16 it shows
  // rows 0-25: the first ten were not moved (the parent clips its children), the rest
  // come into view.
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 100);
  HWND c = child(w, 10, 90, 50, 40);
  pump();
  ScrollWindow(w, 0, -16, nullptr, nullptr);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(c, &update, 0));
  EXPECT_EQ(update.top, 0);
  // The child's top moves from 90 to 74, and 100 - 74 = 26 rows of it now fit in the parent.
  EXPECT_EQ(update.bottom, 26);
}

TEST_F(Scroll, ScrollInfoKeepsThePageInsideTheRange) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  struct Step {
    const char* name;
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int returned;  // what SetScrollInfo gives
    int want_min, want_max;
    UINT want_page;
    int want_pos;
    bool shown;
  };
  // Each step starts from the state the one before left, so their order matters. The highest
  // position is max - page + 1: 99 - 10 + 1 = 90 for the first step and 50 - 5 + 1 = 46 for the
  // fourth. A page is cut to the length of the range, so 500 becomes 100 and the bar hides.
  const Step steps[] = {
      {"all at once", SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 90, 0, 99, 10, 90, true},
      {"position below the range", SIF_POS, 0, 0, 0, -5, 0, 0, 99, 10, 0, true},
      {"page longer than the range", SIF_PAGE, 0, 0, 500, 0, 0, 0, 99, 100, 0, false},
      {"a range again", SIF_RANGE | SIF_PAGE | SIF_POS, 10, 50, 5, 60, 46, 10, 50, 5, 46, true},
      {"nothing to scroll, kept shown", SIF_RANGE | SIF_DISABLENOSCROLL, 10, 10, 0, 0, 10, 10,
       10, 1, 10, true},
      {"minimum above maximum refused", SIF_RANGE, 9, 1, 0, 0, 0, 10, 10, 1, 10, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    SCROLLINFO set;
    set.fMask = step.mask;
    set.nMin = step.min;
    set.nMax = step.max;
    set.nPage = step.page;
    set.nPos = step.pos;
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &set, 1), step.returned);
    SCROLLINFO got;
    got.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
    EXPECT_EQ(got.nMin, step.want_min);
    EXPECT_EQ(got.nMax, step.want_max);
    EXPECT_EQ(got.nPage, step.want_page);
    EXPECT_EQ(got.nPos, step.want_pos);
    // With no thumb being dragged, the track position equals the position.
    EXPECT_EQ(got.nTrackPos, step.want_pos);
    EXPECT_EQ((GetWindowLong(w, GWL_STYLE) & WS_VSCROLL) != 0, step.shown);
  }
  SCROLLINFO bad;
  // A struct that gives its size as 0 is refused.
  bad.cbSize = 0;
  bad.fMask = SIF_ALL;
  EXPECT_FALSE(GetScrollInfo(w, SB_VERT, &bad));
  EXPECT_EQ(SetScrollInfo(w, SB_CTL, &bad, 1), 0);
}

}  // namespace
