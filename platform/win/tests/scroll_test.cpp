// Standard scroll bars and ScrollWindow.

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

class Scroll : public WinTest {};

TEST_F(Scroll, ARangeShowsTheBarAndAnEmptyOneHidesIt) {
  HWND w = make(kPlainClass, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  RECT r;
  SetScrollRange(w, SB_VERT, 0, 200, 0);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 500, 1), 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 200);  // kept inside the range
  SetScrollRange(w, SB_VERT, 0, 50, 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);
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
  handler() = [&codes](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_VSCROLL) codes.push_back(LOWORD(wp));
    return false;
  };
  const int x = 300 - GetSystemMetrics(SM_CXVSCROLL) / 2;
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
  EXPECT_EQ(p.y, 24);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(w, &update, 0));
  EXPECT_EQ(update.top, 184);
  EXPECT_EQ(update.bottom, 200);
  EXPECT_EQ(update.right, 300);
}

}  // namespace
