// The scroll bar control in an effect-options page: a horizontal bar in a dialog whose
// host moves the box itself. Presses on arrows, track and thumb and the keys report
// WM_HSCROLL with the bar's handle, each scroll ending with SB_ENDSCROLL; the position
// moves only when the host sets it; held presses repeat; SB_CTL ranges, pages and track
// positions; subclassing.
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

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr uint16_t kBarId = 2031, kValueId = 2028;
constexpr int kArrow = 17, kThumb = 17;  // SM_CXHSCROLL, SM_CXHTHUMB
constexpr int kRangeMax = 255;

struct Scroll {
  WPARAM code;
  int pos;
  HWND from;
};

std::vector<Scroll> g_heard;
bool g_host_moves = true;

// The host of an options page: line steps of 1, page steps of a fifth of the range, thumb
// positions as given; SB_THUMBTRACK and the other codes leave the box.
INT_PTR HostProc(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) return 1;
  if (message != WM_HSCROLL) return 0;
  HWND bar = reinterpret_cast<HWND>(lparam);
  const WPARAM code = LOWORD(wparam);
  const int pos = static_cast<int16_t>(HIWORD(wparam));
  g_heard.push_back({code, pos, bar});
  if (!g_host_moves) return 1;
  int min = 0, max = 0;
  GetScrollRange(bar, SB_CTL, &min, &max);
  int at = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINEUP: at -= 1; break;
    case SB_LINEDOWN: at += 1; break;
    case SB_PAGEUP: at -= (max - min) / 5; break;
    case SB_PAGEDOWN: at += (max - min) / 5; break;
    case SB_THUMBPOSITION: at = pos; break;
    default: return 1;
  }
  SetScrollPos(bar, SB_CTL, std::clamp(at, min, max), 1);
  return 1;
}

class ScrollBarControl : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kScreenW, kScreenH, 24);
    g_heard.clear();
    g_host_moves = true;
    platwin::DialogTemplateWriter w(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 20, 20, 140, 70,
                                    "", 8, "MS Sans Serif");
    w.add_item(WS_VISIBLE | BS_GROUPBOX, 0, 4, 4, 117, 56, 0xFFFF, platwin::kAtomButton,
               "Color Balance");
    w.add_item(WS_VISIBLE, 0, 90, 16, 25, 12, kValueId,
               platwin::kAtomStatic, "128");
    w.add_item(WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 0, 10, 16, 76, 10, kBarId,
               platwin::kAtomScrollBar, "");
    const std::vector<uint8_t>& bytes = w.bytes();
    dialog_ = plat_create_dialog_bytes(nullptr, bytes.data(), bytes.size(), nullptr, HostProc, 0);
    ASSERT_TRUE(dialog_);
    windows_.push_back(dialog_);
    bar_ = GetDlgItem(dialog_, kBarId);
    ASSERT_TRUE(bar_);
    SetScrollRange(bar_, SB_CTL, 0, kRangeMax, 0);
    SetScrollPos(bar_, SB_CTL, 128, 1);
    pump_dialog();
    g_heard.clear();
  }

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
    return kArrow + pos * (width() - 2 * kArrow - kThumb) / kRangeMax;
  }
  std::vector<WPARAM> codes() const {
    std::vector<WPARAM> out;
    for (const Scroll& s : g_heard) out.push_back(s.code);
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
    SetScrollPos(bar_, SB_CTL, 128, 1);
    g_heard.clear();
    const int x = c.x_from_thumb ? thumb_at(128) + c.x_from_thumb : (c.x < 0 ? width() + c.x : c.x);
    point_at(x);
    button(true);
    button(false);
    EXPECT_EQ(codes(), c.codes);
    for (const Scroll& s : g_heard) EXPECT_EQ(s.from, bar_);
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
  EXPECT_EQ(g_heard[0].pos, tracked);
  EXPECT_EQ(g_heard[1].pos, tracked);
  for (const Scroll& s : g_heard) EXPECT_EQ(s.from, bar_);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), tracked);  // the host moved it
}

TEST_F(ScrollBarControl, KeysReportThroughTheDialogAndEachEndsTheScroll) {
  SetFocus(bar_);
  EXPECT_EQ(SendMessage(bar_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  const std::pair<WPARAM, WPARAM> keys[] = {{VK_RIGHT, SB_LINEDOWN}, {VK_LEFT, SB_LINEUP},
                                            {VK_DOWN, SB_LINEDOWN},  {VK_UP, SB_LINEUP},
                                            {VK_NEXT, SB_PAGEDOWN},  {VK_PRIOR, SB_PAGEUP},
                                            {VK_HOME, SB_TOP},       {VK_END, SB_BOTTOM}};
  for (const auto& k : keys) {
    g_heard.clear();
    key(k.first);
    EXPECT_EQ(codes(), (std::vector<WPARAM>{k.second, SB_ENDSCROLL})) << "key " << k.first;
    ASSERT_EQ(GetFocus(), bar_) << "the arrows stayed with the bar";
    for (const Scroll& s : g_heard) EXPECT_EQ(s.from, bar_);
  }
}

TEST_F(ScrollBarControl, ThePositionMovesOnlyWhenTheProgramSetsIt) {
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
  // 19.101's preview bar: 0-32767; a page keeps the position below max - page + 1.
  EXPECT_TRUE(SetScrollRange(bar_, SB_CTL, 0, 32767, 1));
  EXPECT_EQ(SetScrollPos(bar_, SB_CTL, 40000, 1), 128);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 32767);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 1;
  info.nMax = 5;
  info.nPage = 2;
  info.nPos = 9;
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
  g_heard.clear();
  point_at(3);
  button(true);
  button(false);
  EXPECT_TRUE(g_heard.empty());
}

WNDPROC g_original = nullptr;
int g_subclass_calls = 0;
LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == SBM_SETPOS) ++g_subclass_calls;
  return CallWindowProc(g_original, hwnd, message, wparam, lparam);
}

TEST_F(ScrollBarControl, ASubclassSeesTheCallsAndChainsToTheClass) {
  g_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(bar_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
  EXPECT_EQ(g_original, ScrollBarWndProc);
  g_subclass_calls = 0;
  point_at(width() - 3);
  button(true);
  button(false);
  EXPECT_EQ(codes(), (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(g_subclass_calls, 1) << "the host's SetScrollPos went through the subclass";
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 129);
}

}  // namespace
