// What the screen shows around and between windows: the default frame (line, band,
// caption, caption boxes, title) in the system colours of an active or inactive window, the
// desktop uncovered by a window, and the pixels a moved window takes along; at 8 and 24
// bits.
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/win/gdi_internal.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

constexpr int kNonclientPaintScreenW = 1024, kNonclientPaintScreenH = 768;

class ScreenPixels : public WinTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kNonclientPaintScreenW, kNonclientPaintScreenH, GetParam());
    screen_.assign(size_t(kNonclientPaintScreenW) * kNonclientPaintScreenH, 0);
  }
  void TearDown() override {
    handler() = nullptr;
    WinTest::TearDown();
  }
  // The screen as 0xRRGGBB words (copied again only when it changed).
  uint32_t at(int x, int y) {
    if (copied_ != plat_screen_generation()) {
      copied_ = plat_screen_generation();
      plat_screen_copy_rgb(screen_.data(), kNonclientPaintScreenW);
    }
    return screen_[size_t(y) * kNonclientPaintScreenW + size_t(x)];
  }
  // What a system colour looks like on this screen (the nearest slot at 8 bits).
  static uint32_t shown_as(int colour_index) {
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetNearestColor(dc, GetSysColor(colour_index));
    ReleaseDC(nullptr, dc);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  }
  HWND popup(int x, int y, int w, int h) {
    return make(kPlainClass, WS_POPUP | WS_VISIBLE, x, y, w, h);
  }
  std::vector<uint32_t> screen_;
  uint64_t copied_ = 0;
};

TEST_P(ScreenPixels, TheDefaultFrameShowsItsPartsInTheirColours) {
  // A sizing frame of 4, a caption of 18 rows (the last a line), boxes 18 wide.
  constexpr int kX = 100, kY = 80, kW = 300, kH = 200;
  HWND w = make(kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, kX, kY, kW, kH);
  pump();
  struct Part {
    const char* name;
    int x, y;  // in the window
    int active, inactive;
  };
  const Part parts[] = {
      {"outer line", 0, 50, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME},
      {"outer line, top", 150, 0, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME},
      {"sizing band", 2, 50, COLOR_ACTIVEBORDER, COLOR_INACTIVEBORDER},
      {"sizing band, bottom", 150, kH - 2, COLOR_ACTIVEBORDER, COLOR_INACTIVEBORDER},
      {"caption", 150, 4 + 8, COLOR_ACTIVECAPTION, COLOR_INACTIVECAPTION},
      {"line below the caption", 150, 4 + 17, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME},
      {"system box", 4 + 8, 4 + 8, COLOR_BTNFACE, COLOR_BTNFACE},
      {"system box's edge", 4 + 17, 4 + 8, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME},
      {"maximise box", kW - 4 - 8, 4 + 8, COLOR_BTNFACE, COLOR_BTNFACE},
      {"maximise box's edge", kW - 4 - 18, 4 + 8, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME},
      {"minimise box", kW - 4 - 18 - 8, 4 + 8, COLOR_BTNFACE, COLOR_BTNFACE},
      {"caption left of the boxes", kW - 4 - 36 - 2, 4 + 8, COLOR_ACTIVECAPTION,
       COLOR_INACTIVECAPTION},
  };
  for (bool active : {true, false}) {
    if (!active) {
      popup(700, 500, 50, 50);  // takes the activation; far from the window
      pump();
      ASSERT_NE(GetActiveWindow(), w);
    }
    for (const Part& p : parts) {
      SCOPED_TRACE(p.name);
      EXPECT_EQ(at(kX + p.x, kY + p.y), shown_as(active ? p.active : p.inactive))
          << (active ? "active" : "inactive");
    }
  }
}

TEST_P(ScreenPixels, TheTitleIsCentredInTheCaptionAndFollowsSetWindowText) {
  constexpr int kX = 100, kY = 80, kW = 300;
  HWND w = make(kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, kX, kY, kW, 200);
  pump();
  // The caption's rows between the system box and the minimise box.
  const int left = kX + 4 + 18, right = kX + kW - 4 - 36;
  struct Span {
    int first = -1, last = -1;
  };
  auto text_span = [&] {
    Span s;
    const uint32_t text = shown_as(COLOR_CAPTIONTEXT);
    for (int y = kY + 4; y < kY + 4 + 17; ++y)
      for (int x = kX; x < kX + kW; ++x)
        if (at(x, y) == text) {
          if (s.first < 0 || x < s.first) s.first = x;
          s.last = std::max(s.last, x);
        }
    return s;
  };
  EXPECT_EQ(text_span().first, -1) << "no title, no text";

  SetWindowText(w, "Lines and fills");
  const Span wide = text_span();
  ASSERT_GE(wide.first, left);
  EXPECT_LT(wide.last, right);
  EXPECT_NEAR((wide.first + wide.last + 1) / 2.0, (left + right) / 2.0, 3.0) << "centred";

  SetWindowText(w, "Ramp");
  const Span narrow = text_span();
  EXPECT_GT(narrow.first, wide.first) << "the caption was painted again";
  EXPECT_LT(narrow.last, wide.last);
}

TEST_P(ScreenPixels, OnlyTheBoxesAWindowHasAreDrawn) {
  make(kPlainClass, WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 80, 300, 200);
  pump();
  // A one-pixel border, then the caption.
  EXPECT_EQ(at(100 + 1 + 8, 80 + 1 + 8), shown_as(COLOR_BTNFACE)) << "system box";
  EXPECT_EQ(at(100 + 300 - 1 - 8, 80 + 1 + 8), shown_as(COLOR_ACTIVECAPTION))
      << "no maximise box";
}

TEST_P(ScreenPixels, AProgramThatPaintsItsOwnFrameGetsNoDefaultFrame) {
  handler() = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    *result = message == WM_NCACTIVATE;  // TRUE: the change of state is taken
    return message == WM_NCPAINT || message == WM_NCACTIVATE;
  };
  make(kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 300, 200);
  pump();
  EXPECT_EQ(at(100 + 150, 80 + 4 + 8), 0u) << "the caption was left alone";
}

TEST_P(ScreenPixels, UncoveredDesktopTakesTheBackgroundColour) {
  HWND w = popup(50, 60, 100, 80);
  pump();
  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(at(50, 60), shown_as(COLOR_BACKGROUND));
  EXPECT_EQ(at(149, 139), shown_as(COLOR_BACKGROUND));
  EXPECT_EQ(at(150, 139), 0u) << "never covered: left as it was";
  EXPECT_EQ(at(49, 60), 0u);
}

TEST_P(ScreenPixels, AMovedWindowTakesItsPixelsAlong) {
  // Each pixel of the window's client area gets one of four colours by its place.
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};
  int paints = 0;
  handler() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message != WM_PAINT) return false;
    ++paints;
    PAINTSTRUCT ps;
    PlatDc* d = plat_dc(BeginPaint(hwnd, &ps));
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        plat_dc_pixel(d, x, y, plat_dc_colour_ink(d, colours[(x / 3 + y / 2) % 4]));
    EndPaint(hwnd, &ps);
    return true;
  };
  HWND w = popup(200, 100, 40, 30);
  pump();
  ASSERT_EQ(paints, 1);
  std::vector<uint32_t> before;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) before.push_back(at(200 + x, 100 + y));
  // Moved by less than its size, so its old and new places overlap.
  SetWindowPos(w, nullptr, 207, 104, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  pump();
  EXPECT_EQ(paints, 1) << "nothing to paint again: it was all shown";
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(at(207 + x, 104 + y), before[size_t(y) * 40 + x]) << x << "," << y;
  EXPECT_EQ(at(200, 100), shown_as(COLOR_BACKGROUND)) << "the corner it left";
}

TEST_P(ScreenPixels, WhatIsUncoveredBetweenManyWindowsIsPaintedExactly) {
  // A parent with 400 small children in front of a large one: hiding the large one has
  // the parent paint between the small ones (more pieces than a region keeps apart).
  HWND parent = make(kPlainClass, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 800, 600);
  for (int i = 0; i < 400; ++i) child(parent, 300 + (i % 20) * 10, 300 + (i / 20) * 10, 2, 2);
  HWND large = child(parent, 250, 250, 300, 300);  // new children go behind the others
  pump();
  handler() = [parent](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message != WM_PAINT || hwnd != parent) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT all;
    GetClientRect(hwnd, &all);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);  // lands only where the parent was invalid
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return true;
  };
  ShowWindow(large, SW_HIDE);
  pump();
  EXPECT_EQ(at(305, 305), 0xFF0000u) << "between the small windows";
  EXPECT_EQ(at(260, 260), 0xFF0000u) << "round them";
  EXPECT_NE(at(300, 300), 0xFF0000u) << "a small window";
  EXPECT_NE(at(100, 100), 0xFF0000u) << "never covered";
}

TEST_P(ScreenPixels, UncoveredDesktopBetweenManyWindowsLeavesThemAlone) {
  HWND large = popup(250, 250, 300, 300);
  for (int i = 0; i < 400; ++i) popup(300 + (i % 20) * 10, 300 + (i / 20) * 10, 2, 2);
  pump();
  const uint32_t small = at(300, 300);
  ASSERT_NE(small, shown_as(COLOR_BACKGROUND));
  ShowWindow(large, SW_HIDE);
  EXPECT_EQ(at(305, 305), shown_as(COLOR_BACKGROUND)) << "between the small windows";
  EXPECT_EQ(at(300, 300), small) << "a small window keeps its pixels";
  EXPECT_EQ(at(491, 491), small) << "the last small window too";
}

// A window's own vertical bar 150 long: arrow boxes and thumb of 17, so the thumb's
// leading edge runs from 17 to 17 + (150 - 3 * 17) = 116 as the position goes from the
// minimum to the highest one (the maximum less the page).
class WindowBar : public ScreenPixels {
 protected:
  static constexpr int kX = 100, kY = 80, kW = 200, kH = 150, kFirst = 17, kLast = 116;
  void SetUp() override {
    ScreenPixels::SetUp();
    w_ = popup(kX, kY, kW, kH);
    SetScrollRange(w_, SB_VERT, 0, 100, 1);
    pump();
    const int across = GetSystemMetrics(SM_CXVSCROLL);
    mid_ = kX + kW - across + across / 2;  // the column of the arrows' tips
  }
  // Where the thumb's frame begins along the bar, -1 when there is none.
  int thumb_at() {
    for (int a = kFirst; a <= kLast; ++a)
      if (at(mid_, kY + a) == shown_as(COLOR_WINDOWFRAME) &&
          at(mid_, kY + a + 1) == shown_as(COLOR_BTNHIGHLIGHT))
        return a;
    return -1;
  }
  // The tip of the arrow at the top: line 0 of 17 / 4 lines, (17 - 4) / 2 down.
  uint32_t arrow_tip() { return at(mid_, kY + 6); }
  void set_page(UINT page, UINT extra_mask = 0) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_PAGE | extra_mask;
    info.nPage = page;
    SetScrollInfo(w_, SB_VERT, &info, 1);
  }
  HWND w_ = nullptr;
  int mid_ = 0;
};

TEST_P(WindowBar, ShowsArrowsAndAThumbRedrawnAtOnce) {
  EXPECT_EQ(at(mid_, kY + kH / 2), shown_as(COLOR_SCROLLBAR)) << "the track";
  EXPECT_EQ(at(kX + kW - 1, kY + kH / 2), shown_as(COLOR_WINDOWFRAME)) << "the bar's frame";
  EXPECT_EQ(arrow_tip(), shown_as(COLOR_BTNTEXT));
  // The end arrow's tip: its last line, 133 + 6 + 3.
  EXPECT_EQ(at(mid_, kY + kH - 8), shown_as(COLOR_BTNTEXT)) << "the arrow at the end";
  EXPECT_EQ(thumb_at(), kFirst);
  struct Step {
    const char* name;
    std::function<void()> change;
    int thumb;      // -1: none
    int arrow_ink;  // system colour
  };
  const Step steps[] = {
      {"position at the maximum", [&] { SetScrollPos(w_, SB_VERT, 100, 1); }, kLast,
       COLOR_BTNTEXT},
      {"a page: the highest position is 51", [&] { set_page(50); }, kLast, COLOR_BTNTEXT},
      {"position 25 of 0-51", [&] { SetScrollPos(w_, SB_VERT, 25, 1); }, kFirst + 25 * 99 / 51,
       COLOR_BTNTEXT},
      {"window disabled", [&] { EnableWindow(w_, 0); }, -1, COLOR_GRAYTEXT},
      {"enabled again", [&] { EnableWindow(w_, 1); }, kFirst + 25 * 99 / 51, COLOR_BTNTEXT},
      {"the page covers the range, the bar kept",
       [&] { set_page(101, SIF_DISABLENOSCROLL); }, -1, COLOR_GRAYTEXT},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();  // no pump: the bar shows the change at once
    EXPECT_EQ(thumb_at(), step.thumb);
    EXPECT_EQ(arrow_tip(), shown_as(step.arrow_ink));
  }
}

TEST_P(WindowBar, APressFindsThePartsWhereTheyAreDrawn) {
  set_page(50);
  SetScrollPos(w_, SB_VERT, 25, 1);
  const int thumb = thumb_at();
  ASSERT_EQ(thumb, kFirst + 25 * 99 / 51);
  std::vector<WPARAM> codes;
  handler() = [&codes](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_VSCROLL && LOWORD(wp) != SB_ENDSCROLL) codes.push_back(LOWORD(wp));
    return false;
  };
  for (int along : {thumb - 1, thumb, thumb + 16, thumb + 17}) {
    plat_inject_mouse_move(mid_, kY + along);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    Sleep(1000);  // no double clicks
  }
  pump();
  EXPECT_EQ(codes, (std::vector<WPARAM>{SB_PAGEUP, SB_THUMBPOSITION, SB_THUMBPOSITION, SB_PAGEDOWN}));
}

INSTANTIATE_TEST_SUITE_P(Depths, WindowBar, ::testing::Values(8, 24));

INSTANTIATE_TEST_SUITE_P(Depths, ScreenPixels, ::testing::Values(8, 24));

}  // namespace
