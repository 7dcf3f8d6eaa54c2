// Exposure: hiding, destroying, moving, sizing or raising a window has the windows it
// uncovered paint what they newly show, erased first, with their frames where uncovered.

#include <map>

#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

struct Painted {
  bool paint = false, erase = false, frame = false;
  RECT area;  // rcPaint of the WM_PAINT
};

class Expose : public WinTest {
 protected:
  // Paints everything waiting, then records what each window is asked to paint from now on.
  void record() {
    pump();
    painted_.clear();
    handler() = [this](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
      Painted& p = painted_[hwnd];
      if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        p.paint = true;
        p.area = ps.rcPaint;
        EndPaint(hwnd, &ps);
        return true;
      }
      if (message == WM_ERASEBKGND) p.erase = true;
      if (message == WM_NCPAINT) p.frame = true;
      return false;
    };
  }
  Painted painted(HWND hwnd) {
    pump();
    return painted_[hwnd];
  }
  HWND popup(int x, int y, int w, int h) {
    return make(kPlainClass, WS_POPUP | WS_VISIBLE, x, y, w, h);
  }

  std::map<HWND, Painted> painted_;
};

void expect_area(const Painted& p, const RECT& r) {
  EXPECT_TRUE(p.paint);
  EXPECT_TRUE(p.erase);
  EXPECT_EQ(p.area.left, r.left);
  EXPECT_EQ(p.area.top, r.top);
  EXPECT_EQ(p.area.right, r.right);
  EXPECT_EQ(p.area.bottom, r.bottom);
}

TEST_F(Expose, TheWindowBeneathPaintsWhatTheFrontWindowUncovers) {
  // The back window at 0,0 200 x 150; the front one at 50,40 100 x 80. Popups have no
  // frame, so client and screen coordinates agree.
  struct Case {
    const char* what;
    void (*act)(HWND front);
    RECT back;  // what the back window paints (empty: nothing)
    bool front_paints;
  };
  const Case cases[] = {
      {"hidden", [](HWND f) { ShowWindow(f, SW_HIDE); }, RECT{50, 40, 150, 120}, false},
      {"destroyed", [](HWND f) { DestroyWindow(f); }, RECT{50, 40, 150, 120}, false},
      {"moved right", [](HWND f) { SetWindowPos(f, nullptr, 80, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
       RECT{50, 40, 80, 120}, false},
      {"moved off the back window",
       [](HWND f) { MoveWindow(f, 300, 40, 100, 80, 1); }, RECT{50, 40, 150, 120}, false},
      {"made smaller", [](HWND f) { MoveWindow(f, 50, 40, 60, 50, 1); },
       RECT{50, 40, 150, 120}, true},  // its frame, as for any new size
      {"moved without redrawing",
       [](HWND f) { SetWindowPos(f, nullptr, 80, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW); },
       RECT(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND back = popup(0, 0, 200, 150);
    HWND front = popup(50, 40, 100, 80);
    record();
    c.act(front);
    const Painted b = painted(back);
    if (c.back.right == 0) {
      EXPECT_FALSE(b.paint);
    } else {
      expect_area(b, c.back);
    }
    EXPECT_FALSE(b.frame);
    if (IsWindow(front)) {
      EXPECT_EQ(painted(front).paint, c.front_paints);
    }
    handler() = nullptr;
    DestroyWindow(front);
    DestroyWindow(back);
  }
}

TEST_F(Expose, AWindowMovedFromUnderAnotherPaintsOnlyWhatWasCovered) {
  HWND mover = popup(0, 0, 100, 100);
  HWND cover = popup(60, 0, 100, 100);  // covers the mover's right 40 columns
  record();
  SetWindowPos(mover, nullptr, 0, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  expect_area(painted(mover), RECT{60, 0, 100, 100});
  EXPECT_FALSE(painted(cover).paint);
}

TEST_F(Expose, RaisingAWindowPaintsWhatWasCovered) {
  for (bool by_activation : {false, true}) {
    SCOPED_TRACE(by_activation ? "activated" : "SetWindowPos");
    HWND back = popup(0, 0, 200, 150);
    HWND front = popup(50, 40, 100, 80);
    record();
    if (by_activation)
      SetActiveWindow(back);
    else
      SetWindowPos(back, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    expect_area(painted(back), RECT{50, 40, 150, 120});
    EXPECT_FALSE(painted(front).paint);
    handler() = nullptr;
    DestroyWindow(front);
    DestroyWindow(back);
  }
}

TEST_F(Expose, AChildMovedInsideItsParentUncoversTheParent) {
  HWND parent = popup(0, 0, 200, 150);
  HWND c = child(parent, 10, 10, 50, 50);
  record();
  MoveWindow(c, 100, 10, 50, 50, 1);
  expect_area(painted(parent), RECT{10, 10, 60, 60});
  EXPECT_FALSE(painted(c).paint);
}

TEST_F(Expose, AnUncoveredFrameIsPaintedAgain) {
  HWND back = make(kPlainClass, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND front = popup(20, 0, 80, 30);  // over the caption and the client area's top rows
  record();
  ShowWindow(front, SW_HIDE);
  const Painted b = painted(back);
  EXPECT_TRUE(b.frame);
  POINT origin;
  ClientToScreen(back, &origin);
  expect_area(b, RECT{20 - origin.x, 0, 100 - origin.x, 30 - origin.y});
}

TEST_F(Expose, WindowsAwayFromTheChangeAreLeftAlone) {
  HWND far = popup(400, 400, 50, 50);
  HWND back = popup(0, 0, 200, 150);
  HWND front = popup(50, 40, 100, 80);
  record();
  ShowWindow(front, SW_HIDE);
  EXPECT_TRUE(painted(back).paint);
  EXPECT_FALSE(painted(far).paint);
}

}  // namespace
