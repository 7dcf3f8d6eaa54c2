// The scroll bar control in an effect-options page: a horizontal bar in a dialog whose
// host moves the box itself. Presses on arrows, track and thumb and the keys report
// WM_HSCROLL with the bar's handle, each scroll ending with SB_ENDSCROLL; the position
// moves only when the host sets it; held presses repeat; SB_CTL ranges, pages and track
// positions; subclassing. Also the colour requests of scroll bars and of combo boxes (the
// combo asks for its edit field under its own handle).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

constexpr int kScrollbarScreenW = 1024, kScrollbarScreenH = 768;
constexpr uint16_t kScrollbarBarId = 2031, kValueId = 2028;
constexpr int kArrow = 17, kThumb = 17;  // SM_CXHSCROLL, SM_CXHTHUMB
constexpr int kRangeMax = 255;

struct ScrollbarScroll {
  WPARAM code;
  int pos;
  HWND from;
};

// The dialog procedure is a plain function with no pointer to the fixture, so what it hears goes
// into globals, which SetUp resets for each test.
std::vector<ScrollbarScroll> g_scrollbar_heard;
bool g_host_moves = true;

// The host of an options page: line steps of 1, page steps of a fifth of the range, thumb
// positions as given; SB_THUMBTRACK and the other codes leave the box.
INT_PTR ScrollbarHostProc(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) return 1;
  if (message != WM_HSCROLL) return 0;
  HWND bar = reinterpret_cast<HWND>(lparam);
  const WPARAM code = LOWORD(wparam);
  // The position travels in the upper 16 bits of wparam and is read as signed, so 0xFFFF would
  // come out as -1.
  const int pos = static_cast<int16_t>(HIWORD(wparam));
  g_scrollbar_heard.push_back({code, pos, bar});
  if (!g_host_moves) return 1;
  int min = 0, max = 0;
  GetScrollRange(bar, SB_CTL, &min, &max);
  int at = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINEUP: at -= 1; break;
    case SB_LINEDOWN: at += 1; break;
    // With the range 0 to 255 a page is 255 / 5 = 51, so a page up from 128 gives 77 and a page
    // down gives 179.
    case SB_PAGEUP: at -= (max - min) / 5; break;
    case SB_PAGEDOWN: at += (max - min) / 5; break;
    case SB_THUMBPOSITION: at = pos; break;
    // SB_THUMBTRACK must land here: the drag test expects the position to stay at 128 until the
    // button is released.
    default: return 1;
  }
  SetScrollPos(bar, SB_CTL, std::clamp(at, min, max), 1);
  return 1;
}

class ScrollBarControl : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kScrollbarScreenW, kScrollbarScreenH, 24);
    g_scrollbar_heard.clear();
    g_host_moves = true;
    // The sizes are dialog units, which scale with the font, so the bar's width in pixels is not
    // fixed here and the tests ask width() for it.
    platwin::DialogTemplateWriter w(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 20, 20, 140, 70,
                                    "", 8, "MS Sans Serif");
    w.add_item(WS_VISIBLE | BS_GROUPBOX, 0, 4, 4, 117, 56, 0xFFFF, platwin::kAtomButton,
               "Color Balance");
    w.add_item(WS_VISIBLE, 0, 90, 16, 25, 12, kValueId,
               platwin::kAtomStatic, "128");
    w.add_item(WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 0, 10, 16, 76, 10, kScrollbarBarId,
               platwin::kAtomScrollBar, "");
    const std::vector<uint8_t>& bytes = w.bytes();
    dialog_ = plat_create_dialog_bytes(nullptr, bytes.data(), bytes.size(), nullptr, ScrollbarHostProc, 0);
    ASSERT_TRUE(dialog_);
    windows_.push_back(dialog_);
    bar_ = GetDlgItem(dialog_, kScrollbarBarId);
    ASSERT_TRUE(bar_);
    SetScrollRange(bar_, SB_CTL, 0, kRangeMax, 0);
    SetScrollPos(bar_, SB_CTL, 128, 1);
    pump_dialog();
    // Messages heard while the dialog was being built and shown must not count towards a test's
    // list.
    g_scrollbar_heard.clear();
  }

  // Gives each message to IsDialogMessage first, as a program's dialog loop does. That call is
  // what could turn an arrow key into a move of the focus, so the key test depends on it. The loop
  // ends when the queue is empty and does not wait.
  void pump_dialog() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      if (!IsDialogMessage(dialog_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  void point_at(int x) {
    RECT c;
    GetClientRect(bar_, &c);
    POINT p{x, c.bottom / 2};
    ClientToScreen(bar_, &p);
    plat_inject_mouse_move(p.x, p.y);
    pump_dialog();
  }
  void button(bool down) {
    plat_inject_button(PLAT_BUTTON_LEFT, down);
    pump_dialog();
  }
  void key(WPARAM vk) {
    plat_inject_key(vk, true);
    plat_inject_key(vk, false);
    pump_dialog();
  }
  int width() const {
    RECT c;
    GetClientRect(bar_, &c);
    return c.right;
  }
  // Where the thumb's leading edge lies for a position.
  int thumb_at(int pos) const {
    // The thumb travels over the width less both arrows and its own length, and the range is taken
    // to start at 0. For a width of 200 and position 128 that is 17 + 128 * 149 / 255 = 17 + 74 =
    // 91; dividing first would round 128 / 255 down to 0.
    return kArrow + pos * (width() - 2 * kArrow - kThumb) / kRangeMax;
  }
  std::vector<WPARAM> codes() const {
    std::vector<WPARAM> out;
    for (const ScrollbarScroll& s : g_scrollbar_heard) out.push_back(s.code);
    return out;
  }

  HWND dialog_ = nullptr;
  HWND bar_ = nullptr;
};

TEST_F(ScrollBarControl, MousePressesReportWithTheBarsHandleAndEndTheScroll) {
  struct Case {
    const char* what;
    int x_from_thumb;  // where to press, from the thumb's leading edge; or
    int x;             // an absolute x when x_from_thumb is 0
    std::vector<WPARAM> codes;
    int position_after;
  };
  const Case cases[] = {
      {"left arrow", 0, 3, {SB_LINEUP, SB_ENDSCROLL}, 127},
      {"right arrow", 0, -3, {SB_LINEDOWN, SB_ENDSCROLL}, 129},
      {"track left of the thumb", -4, 0, {SB_PAGEUP, SB_ENDSCROLL}, 128 - kRangeMax / 5},
      {"track right of the thumb", kThumb + 4, 0, {SB_PAGEDOWN, SB_ENDSCROLL}, 128 + kRangeMax / 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The host moved the position in the case before, so each case starts again from 128;
    // otherwise the expected positions and thumb_at(128) would not hold.
    SetScrollPos(bar_, SB_CTL, 128, 1);
    g_scrollbar_heard.clear();
    const int x = c.x_from_thumb ? thumb_at(128) + c.x_from_thumb : (c.x < 0 ? width() + c.x : c.x);
    point_at(x);
    button(true);
    button(false);
    EXPECT_EQ(codes(), c.codes);
    for (const ScrollbarScroll& s : g_scrollbar_heard) EXPECT_EQ(s.from, bar_);
    EXPECT_EQ(GetScrollPos(bar_, SB_CTL), c.position_after);
  }
}

TEST_F(ScrollBarControl, ThumbDragTracksThenGivesThePositionWhereItWasLetGo) {
  const int grab = thumb_at(128) + kThumb / 2;
  point_at(grab);
  button(true);
  point_at(grab + 30);
  SCROLLINFO info;
  info.fMask = SIF_POS | SIF_TRACKPOS;
  ASSERT_TRUE(GetScrollInfo(bar_, SB_CTL, &info));
  EXPECT_EQ(info.nPos, 128);  // dragging moves the thumb, not the position
  EXPECT_GT(info.nTrackPos, 128);
  const int tracked = info.nTrackPos;
  button(false);
  ASSERT_EQ(codes(), (std::vector<WPARAM>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(g_scrollbar_heard[0].pos, tracked);
  EXPECT_EQ(g_scrollbar_heard[1].pos, tracked);
  for (const ScrollbarScroll& s : g_scrollbar_heard) EXPECT_EQ(s.from, bar_);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), tracked);  // the host moved it
}

TEST_F(ScrollBarControl, KeysReportThroughTheDialogAndEachEndsTheScroll) {
  SetFocus(bar_);
  EXPECT_EQ(SendMessage(bar_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  // A horizontal bar answers the up and down arrows too, with the same codes as left and right.
  // The host has no case for SB_TOP and SB_BOTTOM, so Home and End are checked by their codes
  // alone.
  const std::pair<WPARAM, WPARAM> keys[] = {{VK_RIGHT, SB_LINEDOWN}, {VK_LEFT, SB_LINEUP},
                                            {VK_DOWN, SB_LINEDOWN},  {VK_UP, SB_LINEUP},
                                            {VK_NEXT, SB_PAGEDOWN},  {VK_PRIOR, SB_PAGEUP},
                                            {VK_HOME, SB_TOP},       {VK_END, SB_BOTTOM}};
  for (const auto& k : keys) {
    g_scrollbar_heard.clear();
    key(k.first);
    EXPECT_EQ(codes(), (std::vector<WPARAM>{k.second, SB_ENDSCROLL})) << "key " << k.first;
    ASSERT_EQ(GetFocus(), bar_) << "the arrows stayed with the bar";
    for (const ScrollbarScroll& s : g_scrollbar_heard) EXPECT_EQ(s.from, bar_);
  }
}

TEST_F(ScrollBarControl, ThePositionMovesOnlyWhenTheProgramSetsIt) {
  // With the host only recording, one press on the right arrow and one key each report a full
  // scroll, yet the position must stay at 128 because the control does not move itself.
  g_host_moves = false;
  point_at(width() - 3);
  button(true);
  button(false);
  SetFocus(bar_);
  key(VK_RIGHT);
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 128);
}

TEST_F(ScrollBarControl, AHeldArrowRepeatsUntilReleased) {
  point_at(3);
  button(true);
  // The press itself gives the first SB_LINEUP and the two advances of the test clock together
  // give two more, so 128 becomes 125. Each advance needs a pump to deliver the repeat. The 500
  // after the release must add nothing.
  plat_clock_advance(400);
  pump_dialog();
  plat_clock_advance(100);
  pump_dialog();
  button(false);
  plat_clock_advance(500);
  pump_dialog();
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_LINEUP, SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 125);
}

TEST_F(ScrollBarControl, RangesPagesAndPositionsOfTheControl) {
  // A preview bar's range, 0-32767; a page keeps the position below max - page + 1.
  EXPECT_TRUE(SetScrollRange(bar_, SB_CTL, 0, 32767, 1));
  // SetScrollPos returns the position it replaces, here 128, and cuts 40000 down to the maximum.
  EXPECT_EQ(SetScrollPos(bar_, SB_CTL, 40000, 1), 128);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 32767);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 1;
  info.nMax = 5;
  info.nPage = 2;
  info.nPos = 9;
  // With a maximum of 5 and a page of 2 the last position is 5 - 2 + 1 = 4, so the 9 becomes 4,
  // and SetScrollInfo returns the position after that limit.
  EXPECT_EQ(SetScrollInfo(bar_, SB_CTL, &info, 1), 4);
  int min = 0, max = 0;
  ASSERT_TRUE(GetScrollRange(bar_, SB_CTL, &min, &max));
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 5);
  EXPECT_FALSE(SetScrollRange(bar_, SB_CTL, 5, 1, 1)) << "an inverted range is refused";
  EXPECT_TRUE(IsWindowVisible(bar_));
  SetScrollRange(bar_, SB_CTL, 3, 3, 1);
  EXPECT_TRUE(IsWindowVisible(bar_)) << "an empty range does not hide a control";
  // Nothing to scroll: presses say nothing.
  g_scrollbar_heard.clear();
  point_at(3);
  button(true);
  button(false);
  EXPECT_TRUE(g_scrollbar_heard.empty());
}

// What the screen shows at a point of the bar's client area.
uint32_t screen_at(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  std::vector<uint32_t> screen(size_t(kScrollbarScreenW) * kScrollbarScreenH);
  // No messages are pumped here, so a caller sees just what has been painted so far; the tests of
  // immediate drawing depend on that.
  plat_screen_copy_rgb(screen.data(), kScrollbarScreenW);
  return screen[size_t(p.y) * kScrollbarScreenW + size_t(p.x)];
}

TEST_F(ScrollBarControl, APositionSetWithRedrawShowsAtOnceUnlessRedrawingIsOff) {
  RECT c;
  GetClientRect(bar_, &c);
  const int mid = c.bottom / 2;
  const int old_thumb = thumb_at(128), new_thumb = thumb_at(0);  // the thumbs' frames
  // The thumb stands at 128 now, so the place it will take at position 0 still shows the track.
  // These two samples are the reference colours for the checks below.
  const uint32_t track = screen_at(bar_, new_thumb, mid);
  const uint32_t thumb = screen_at(bar_, old_thumb, mid);
  ASSERT_NE(track, thumb) << "the thumb's frame differs from the track";
  SendMessage(bar_, WM_SETREDRAW, 0, 0);
  SetScrollPos(bar_, SB_CTL, 0, 1);
  EXPECT_EQ(screen_at(bar_, new_thumb, mid), track) << "held back";
  SendMessage(bar_, WM_SETREDRAW, 1, 0);
  // The position became 0 while redrawing was off, so it goes to 1 first; setting 0 again is then
  // a real change that has to be drawn.
  SetScrollPos(bar_, SB_CTL, 1, 1);
  SetScrollPos(bar_, SB_CTL, 0, 1);
  EXPECT_EQ(screen_at(bar_, new_thumb, mid), thumb) << "drawn at once";
  EXPECT_EQ(screen_at(bar_, old_thumb, mid), track);
}

TEST_F(ScrollBarControl, TheFocusShowsInsideTheThumb) {
  SetFocus(nullptr);
  pump_dialog();
  const int x = thumb_at(128) + 3, y = 3;  // the focus rectangle's corner
  const uint32_t unfocused = screen_at(bar_, x, y);
  SetFocus(bar_);
  // No pump comes between SetFocus and the sample, so the control has to paint the focus as part
  // of gaining it.
  EXPECT_NE(screen_at(bar_, x, y), unfocused);
  SetFocus(nullptr);
  EXPECT_EQ(screen_at(bar_, x, y), unfocused);
}

WNDPROC g_scrollbar_original = nullptr;
int g_subclass_calls = 0;
LRESULT ScrollbarCountingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // SetScrollPos reaches a control as an SBM_SETPOS message, so counting that message shows
  // whether the call passed through the window procedure that replaced the class's own.
  if (message == SBM_SETPOS) ++g_subclass_calls;
  return CallWindowProc(g_scrollbar_original, hwnd, message, wparam, lparam);
}

TEST_F(ScrollBarControl, ASubclassSeesTheCallsAndChainsToTheClass) {
  g_scrollbar_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(bar_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ScrollbarCountingProc)));
  EXPECT_EQ(g_scrollbar_original, ScrollBarWndProc);
  g_subclass_calls = 0;
  point_at(width() - 3);
  button(true);
  button(false);
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(g_subclass_calls, 1) << "the host's SetScrollPos went through the subclass";
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 129);
}

}  // namespace

namespace {

// A parent that colours one kind of control red through the packed colour request, when
// the request names that control.
class ColourRequests : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kScrollbarScreenW, kScrollbarScreenH, 24);
    red_ = CreateSolidBrush(RGB(255, 0, 0));
    parent_ = make(kPlainClass, WS_POPUP | WS_VISIBLE, 50, 50, 300, 200);
    // type_ and control_ are read when a request arrives, not when the handler is installed, so a
    // test can choose them later. The packed lparam holds the type in its upper half and only the
    // low 16 bits of the control's handle, hence the mask.
    handler() = [this](HWND hwnd, UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
      if (hwnd != parent_ || message != WM_CTLCOLOR) return false;
      // Recorded before the filter, so asked_ also holds requests that name another window or
      // type.
      asked_.push_back({HIWORD(lparam), LOWORD(lparam)});
      if (HIWORD(lparam) != type_ || LOWORD(lparam) != (reinterpret_cast<uintptr_t>(control_) & 0xFFFF))
        return false;
      *result = reinterpret_cast<LRESULT>(red_);
      return true;
    };
  }
  void TearDown() override {
    // The base teardown runs first so that the brush still exists for any window that paints until
    // then.
    WinTest::TearDown();
    DeleteObject(red_);
  }
  uint32_t at(int x, int y) {
    POINT p{x, y};
    ClientToScreen(control_, &p);
    std::vector<uint32_t> screen(size_t(kScrollbarScreenW) * kScrollbarScreenH);
    plat_screen_copy_rgb(screen.data(), kScrollbarScreenW);
    return screen[size_t(p.y) * kScrollbarScreenW + size_t(p.x)] & 0xFFFFFF;
  }
  HBRUSH red_ = nullptr;
  HWND parent_ = nullptr;
  HWND control_ = nullptr;
  WORD type_ = 0;
  std::vector<std::pair<WORD, WORD>> asked_;
};

// Red is the high byte of the three in the screen copy but the low byte in a COLORREF, so this
// constant differs from RGB(255, 0, 0), which is 0x0000FF.
constexpr uint32_t kScrollbarRed = 0xFF0000;  // as the screen copy gives it

TEST_F(ColourRequests, AScrollBarAsksAsType5WithItsHandleAndItsTrackTakesTheBrush) {
  type_ = CTLCOLOR_SCROLLBAR;
  control_ = make("scrollbar", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 10, 200, 17, parent_, 0, 5);
  ASSERT_TRUE(control_);
  SetScrollRange(control_, SB_CTL, 0, 10, 1);
  pump();
  // x is 17 + 17 + 20 = 54: past the left arrow and a thumb at the start of the range, so the
  // sample is bare track.
  EXPECT_EQ(at(kArrow + kThumb + 20, 8), kScrollbarRed);
  EXPECT_NE(at(3, 8), kScrollbarRed) << "the arrows keep their faces";
}

TEST_F(ColourRequests, AComboAsksAsAListBoxWithItsOwnHandle) {
  type_ = CTLCOLOR_LISTBOX;
  control_ = make("combobox", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 120, 100, parent_, 0, 6);
  ASSERT_TRUE(control_);
  pump();
  EXPECT_EQ(at(20, 8), kScrollbarRed);
  control_ = make("combobox", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 50, 120, 100, parent_, 0, 7);
  ASSERT_TRUE(control_);
  pump();
  EXPECT_EQ(at(20, 8), kScrollbarRed) << "the edit field too, under the combo's handle";
  for (const auto& a : asked_)
    EXPECT_NE(a.second, reinterpret_cast<uintptr_t>(GetWindow(control_, GW_CHILD)) & 0xFFFF)
        << "the parent never hears of the edit field";
}

}  // namespace

namespace {

class VerticalBar : public WinTest {};

TEST_F(VerticalBar, ReportsWithWmVscrollFromItsArrowsAndTrack) {
  plat_screen_configure(kScrollbarScreenW, kScrollbarScreenH, 24);
  std::vector<std::pair<UINT, WPARAM>> heard;
  HWND parent = make(kPlainClass, WS_POPUP | WS_VISIBLE, 50, 50, 200, 200);
  HWND bar = make("scrollbar", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 17, 120, parent, 0, 3);
  ASSERT_TRUE(bar);
  handler() = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT*) {
    // Both messages are accepted so that a vertical bar reporting WM_HSCROLL would show up in the
    // list rather than go unseen.
    if (hwnd == parent && (message == WM_VSCROLL || message == WM_HSCROLL) &&
        reinterpret_cast<HWND>(lparam) == bar)
      heard.push_back({message, LOWORD(wparam)});
    return false;
  };
  SetScrollRange(bar, SB_CTL, 0, 10, 1);
  pump();
  // In a bar 120 long the presses fall at 3, 117 and 99. The parent does not set a position, so
  // the thumb stays at the top and 99 is on the track below it for the last press.
  for (int y : {3, 120 - 3, 120 - kArrow - 4}) {  // up arrow, down arrow, track below the thumb
    POINT p{8, y};
    ClientToScreen(bar, &p);
    plat_inject_mouse_move(p.x, p.y);
    plat_inject_button(PLAT_BUTTON_LEFT, true);
    plat_inject_button(PLAT_BUTTON_LEFT, false);
    pump();
  }
  const std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_VSCROLL, SB_LINEUP},   {WM_VSCROLL, SB_ENDSCROLL}, {WM_VSCROLL, SB_LINEDOWN},
      {WM_VSCROLL, SB_ENDSCROLL}, {WM_VSCROLL, SB_PAGEDOWN}, {WM_VSCROLL, SB_ENDSCROLL}};
  EXPECT_EQ(heard, want);
}

}  // namespace
