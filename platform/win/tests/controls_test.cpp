// The "button" and "static" controls: clicks by mouse and Space, auto check boxes and
// radio groups, owner drawing, subclassing, the colour requests, what they answer the
// dialog manager, static alignment and prefixes; the classes of all the standard
// controls; and the window core under them:
// CS_PARENTDC clipping, WM_SETREDRAW, system colour and win.ini announcements.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/win/controls.h"
#include "platform/win/gdi_text.h"
#include "platform/win/resource.h"
#include "platform/win/surface.h"
#include "platform/win/text.h"
#include "platform/win/tests/harness.h"
#include "platform/win/trace.h"

namespace {

using namespace wintest;

constexpr int kControlsScreenW = 1024, kControlsScreenH = 768;
// With the parent away from 0, 0, client and screen coordinates differ, so a mix-up of the two
// shows. The popup has no border, so a control placed at 10, 10 lies at 110, 110 on the screen.
constexpr int kParentX = 100, kParentY = 100, kParentW = 300, kParentH = 200;
constexpr int kButtonId = 7;

// What the parent heard.
struct ControlsHeard {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// Fixture with one visible parent window whose messages are logged. Tests create controls in it,
// drive them with injected input or direct messages, then check the log and the screen's pixels.
// The input helpers pump after each event, so its effects are in place when they return.
class Controls : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kControlsScreenW, kControlsScreenH, 24);
    parent_ = make(kPlainClass, WS_POPUP | WS_VISIBLE, kParentX, kParentY, kParentW, kParentH);
    // The hook records and returns false, save for a WM_CTLCOLOR while packed_answer_ is set: then
    // it stores the brush as the result and returns true, which ends the request there.
    handler() = [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
      if (hwnd != parent_) return false;
      if (message == WM_COMMAND || message == WM_DRAWITEM || message == WM_CTLCOLOR ||
          (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
          message == WM_SYSCOLORCHANGE || message == WM_WININICHANGE) {
        heard_.push_back({message, wparam, lparam});
        // The struct is copied because lparam points to the sender's data, good only while the
        // message is handled. The copy's DC is fit for comparing handles, not for drawing later.
        if (message == WM_DRAWITEM) drawn_.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
        // The section name may be null in this message, so it is checked before the string is
        // built; the text is copied for the same reason as the draw struct.
        if (message == WM_WININICHANGE && lparam)
          section_ = reinterpret_cast<const char*>(lparam);
        if (message == WM_CTLCOLOR && packed_answer_) {
          *result = reinterpret_cast<LRESULT>(packed_answer_);
          return true;
        }
      }
      return false;
    };
    pump();
  }

  HWND control(const char* cls, uint32_t style, const char* text, int x, int y, int w, int h,
               int id = kButtonId) {
    // For a child window the menu argument carries the control id, which later comes back in the
    // low word of WM_COMMAND's wparam.
    HWND hwnd = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                               reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    if (hwnd) windows_.push_back(hwnd);
    return hwnd;
  }
  HWND button(uint32_t style, int x = 10, int y = 10, int w = 80, int h = 24, int id = kButtonId) {
    return control("button", style, "", x, y, w, h, id);
  }
  // Returns copies in the order of arrival, so the result stays valid when more messages are
  // logged or heard_ is cleared.
  std::vector<ControlsHeard> heard(UINT message) const {
    std::vector<ControlsHeard> out;
    for (const ControlsHeard& h : heard_)
      if (h.message == message) out.push_back(h);
    return out;
  }
  // Counts since heard_ was last cleared. The notification code is in the high word of wparam and
  // the sender in lparam, so clicks of other controls and other notifications are left out.
  int clicks(HWND from) const {
    int n = 0;
    for (const ControlsHeard& h : heard(WM_COMMAND))
      if (HIWORD(h.wparam) == BN_CLICKED && reinterpret_cast<HWND>(h.lparam) == from) ++n;
    return n;
  }
  // Moves the pointer to a point of the control (its client coordinates).
  static void point_at(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    plat_inject_mouse_move(p.x, p.y);
    pump();
  }
  static void press(bool down) {
    plat_inject_button(PLAT_BUTTON_LEFT, down);
    pump();
  }
  static void key(WPARAM vk, bool down) {
    plat_inject_key(vk, down);
    pump();
  }
  // What the screen shows at a point of the window's client area (0x00BBGGRR).
  static COLORREF pixel(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    std::vector<uint32_t> screen(size_t(kControlsScreenW) * kControlsScreenH);
    plat_screen_copy_rgb(screen.data(), kControlsScreenW);
    const uint32_t rgb = screen[size_t(p.y) * kControlsScreenW + size_t(p.x)];
    // The screen copy is 0x00RRGGBB while a COLORREF has red in the low byte, so the channels are
    // swapped: 0x00FF0000 on the screen comes back as RGB(255, 0, 0), which is 0x000000FF.
    return RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
  }
  // The window's client pixels as the screen shows them.
  static std::vector<uint32_t> pixels(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    std::vector<uint32_t> screen(size_t(kControlsScreenW) * kControlsScreenH);
    plat_screen_copy_rgb(screen.data(), kControlsScreenW);
    std::vector<uint32_t> out;
    // Pixels go out row by row, so x, y is at index y * width + x. They keep the screen's
    // 0x00RRGGBB order, unlike pixel(). The client area must lie wholly on the screen, as nothing
    // is clipped here.
    for (int y = 0; y < c.bottom; ++y)
      for (int x = 0; x < c.right; ++x) out.push_back(screen[size_t(o.y + y) * kControlsScreenW + size_t(o.x + x)]);
    return out;
  }

  HWND parent_ = nullptr;
  // Messages in the order the parent got them. Tests clear it just before the step they measure,
  // so that creation and earlier paints do not count.
  std::vector<ControlsHeard> heard_;
  std::vector<DRAWITEMSTRUCT> drawn_;
  std::string section_;
  // Null leaves the packed request unanswered; the brush belongs to the test that sets it.
  HBRUSH packed_answer_ = nullptr;
};

// Every standard control: a class of the system's under its name in any case, drawing on
// its parent's DC, with a public procedure a subclass can chain to; a program cannot take
// the name.
TEST_F(Controls, ClassesAreRegisteredWithPublicProceduresAndParentDc) {
  struct Case {
    const char* name;  // as a program might spell it
    const char* registered;
    WNDPROC proc;
  };
  const Case cases[] = {{"button", "Button", &ButtonWndProc},
                        {"STATIC", "Static", &StaticWndProc},
                        {"edit", "Edit", &EditWndProc},
                        {"LISTBOX", "ListBox", &ListBoxWndProc},
                        {"combobox", "ComboBox", &ComboBoxWndProc},
                        {"ScrollBar", "ScrollBar", &ScrollBarWndProc}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = control(c.name, 0, "", 10, 10, 60, 20);
    ASSERT_TRUE(hwnd);
    // Comparing the window's procedure with the public function shows that a subclass saving the
    // old value gets something it can call directly.
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(c.proc));
    EXPECT_TRUE(GetClassLong(hwnd, GCL_STYLE) & CS_PARENTDC);
    char name[32];
    GetClassName(hwnd, name, sizeof name);
    // The class is created from one spelling and may report another, "button" against "Button", so
    // the comparison ignores case.
    EXPECT_EQ(lstrcmpi(name, c.name), 0);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = c.registered;
    // RegisterClass returns 0 on failure: the name is already taken by the system's class.
    EXPECT_EQ(RegisterClass(&wc), 0);
    DestroyWindow(hwnd);
  }
}

TEST_F(Controls, MouseClicksCountOnlyWhenReleasedInside) {
  struct Case {
    const char* name;
    std::vector<POINT> path;  // pointer moves while held, in the button's coordinates
    int clicks;
  };
  // The button is 80 by 24, so 79, 23 is the last pixel inside and 120, 12 lies to its right. In
  // the third case the pointer leaves and comes back while held, which must still count as one
  // click.
  const Case cases[] = {
      {"press and release in place", {}, 1},
      {"drag out and release", {{120, 12}}, 0},
      {"drag out and back in", {{120, 12}, {40, 12}}, 1},
      {"release on the last pixel", {{79, 23}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = button(BS_PUSHBUTTON);
    // Each case makes a new button with the same id, so the log must start empty for the
    // single-command check below to hold.
    heard_.clear();
    point_at(b, 40, 12);
    press(true);
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    // The capture is what brings the moves outside the button to it while the mouse is held;
    // without it the pushed state could not follow the pointer out and back.
    EXPECT_EQ(GetCapture(), b);
    EXPECT_EQ(GetFocus(), b);
    for (POINT p : c.path) {
      point_at(b, p.x, p.y);
      // Testing the upper bounds is enough because no path has negative coordinates. For 120, 12
      // the result is false, so the button must look released although the mouse is still down.
      const bool inside = p.x < 80 && p.y < 24;
      EXPECT_EQ((SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0, inside);
    }
    press(false);
    EXPECT_EQ(clicks(b), c.clicks);
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
    // The capture must be let go even when the release falls outside and no click is sent, or the
    // button would go on taking the mouse input.
    EXPECT_EQ(GetCapture(), nullptr);
    const auto commands = heard(WM_COMMAND);
    if (c.clicks) {
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(LOWORD(commands[0].wparam), kButtonId);
    }
    DestroyWindow(b);
  }
}

TEST_F(Controls, AReleaseOverTheButtonSendsTheClickLast) {
  HWND b = button(BS_AUTOCHECKBOX, 10, 10, 80, 16);
  // The pointer is placed before the trace starts, so the move and its side effects stay out of
  // the recorded lines.
  point_at(b, 5, 8);
  PlatWinTrace trace;
  trace.name(b, "box");
  trace.name(parent_, "parent");
  // Hit tests, cursor, colour and text queries say nothing about the order of the click, so they
  // are left out of the trace.
  for (UINT m : {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_CTLCOLOR, WM_CTLCOLORBTN,
                 WM_GETTEXT, WM_GETTEXTLENGTH})
    trace.ignore(m);
  press(true);
  press(false);
  // The press takes the focus; the release lets the capture go, then checks the box, and
  // only then does the parent hear of the click.
  const std::vector<std::string> expected = {
      "parent WM_PARENTNOTIFY WM_LBUTTONDOWN",
      "box WM_LBUTTONDOWN 5,8",
      "  parent WM_KILLFOCUS box",
      "  box WM_SETFOCUS parent",
      "box WM_LBUTTONUP 5,8",
      "  box WM_CAPTURECHANGED",
      "  box " + plat_message_name(BM_SETCHECK),
      "  parent WM_COMMAND 7 0",
  };
  // Deeper indentation marks a message sent while the one above it is being handled. The check and
  // the click both sit inside WM_LBUTTONUP, and the 7 and 0 are the button's id and BN_CLICKED.
  EXPECT_EQ(trace.lines(), expected);
}

TEST_F(Controls, SpaceClicksTheFocusedButton) {
  HWND b = button(BS_PUSHBUTTON);
  SetFocus(b);
  key(VK_SPACE, true);
  // Space gives the pushed state at key down, but the click waits for key up, as the count of 0 on
  // the next line shows.
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), LRESULT(BST_PUSHED | BST_FOCUS));
  EXPECT_EQ(clicks(b), 0);
  key(VK_SPACE, false);
  EXPECT_EQ(clicks(b), 1);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), LRESULT(BST_FOCUS));
  // Losing the focus while Space is held lets the button go without a click.
  key(VK_SPACE, true);
  // The key goes up after the focus has moved, so the button does not see it as its own. It has to
  // drop the pushed state when the focus leaves, and the click count stays at 1.
  SetFocus(parent_);
  key(VK_SPACE, false);
  EXPECT_EQ(clicks(b), 1);
  EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), 0);
}

TEST_F(Controls, AutoCheckBoxesToggleAndAutoRadioButtonsKeepOneCheckedPerGroup) {
  // WS_GROUP on r1 starts a group that runs over r2 and r3 in creation order until the next
  // WS_GROUP, on other. Changing the order of creation would change which buttons exclude each
  // other.
  HWND box = button(BS_AUTOCHECKBOX, 10, 10, 80, 16, 1);
  HWND r1 = button(BS_AUTORADIOBUTTON | WS_GROUP, 10, 30, 80, 16, 2);
  HWND r2 = button(BS_AUTORADIOBUTTON, 10, 50, 80, 16, 3);
  HWND r3 = button(BS_AUTORADIOBUTTON, 10, 70, 80, 16, 4);
  HWND other = button(BS_AUTORADIOBUTTON | WS_GROUP, 10, 90, 80, 16, 5);
  auto click_on = [&](HWND b) {
    point_at(b, 5, 8);
    press(true);
    press(false);
  };
  click_on(box);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
  click_on(box);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
  EXPECT_EQ(clicks(box), 2);

  // The separate group is checked first, so a later click that wrongly cleared buttons beyond its
  // own group would show. Clicking r1 and then r3 makes r3 clear a check that was really set.
  click_on(other);
  click_on(r1);
  click_on(r3);
  EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(r3, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), 1) << "another group is left alone";
  // Tab enters a radio group at its checked button.
  EXPECT_TRUE(GetWindowLongPtr(r3, GWL_STYLE) & WS_TABSTOP);
  // None of the buttons was created with WS_TABSTOP, so the bit on r3 comes from the checking
  // itself, and r1 must lose the bit it got from its own click.
  EXPECT_FALSE(GetWindowLongPtr(r1, GWL_STYLE) & WS_TABSTOP);
  // BM_CLICK clicks as the mouse does.
  SendMessage(box, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
  EXPECT_EQ(clicks(box), 3);
  // Space on a focused radio button checks it as a click does.
  SetFocus(r2);
  // Space goes to the focused window, so r2 is checked wherever the pointer is, and r3, in the
  // same group, is cleared in turn.
  key(VK_SPACE, true);
  key(VK_SPACE, false);
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(r3, BM_GETCHECK, 0, 0), 0);
}

TEST_F(Controls, CheckMessagesOfEachKind) {
  struct Case {
    uint32_t style;
    WPARAM set;
    LRESULT got;
  };
  // Two-state kinds reduce a nonzero value to checked: a check box set to 2 reads back 1, and a
  // radio button set to 5 also reads 1. The three-state box keeps 2. Push buttons and group boxes
  // have no check and stay at 0.
  const Case cases[] = {
      {BS_CHECKBOX, BST_CHECKED, BST_CHECKED},
      {BS_CHECKBOX, BST_INDETERMINATE, BST_CHECKED},
      {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
      {BS_RADIOBUTTON, 5, BST_CHECKED},
      {BS_PUSHBUTTON, BST_CHECKED, 0},
      {BS_GROUPBOX, BST_CHECKED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND b = button(c.style);
    SendMessage(b, BM_SETCHECK, c.set, 0);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.got);
    // The state holds the check in its low bits beside the pushed and focus bits. The button is
    // neither pushed nor focused here, so the whole value equals the check.
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), c.got);
    DestroyWindow(b);
  }
}

TEST_F(Controls, OwnerDrawnButtonsAskTheirParentToDraw) {
  HWND b = button(BS_OWNERDRAW, 20, 30, 60, 22);
  heard_.clear();
  // The paint is forced here, so the colour request and the draw request are logged before the
  // checks read them.
  UpdateWindow(b);
  ASSERT_FALSE(drawn_.empty());
  // A copy, since later draws append to the vector and could move its elements.
  const DRAWITEMSTRUCT first = drawn_.back();
  EXPECT_EQ(first.CtlType, ODT_BUTTON);
  EXPECT_EQ(first.CtlID, UINT(kButtonId));
  EXPECT_EQ(first.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(first.itemState, 0u);
  EXPECT_EQ(first.hwndItem, b);
  EXPECT_NE(first.hDC, nullptr);
  EXPECT_EQ(first.rcItem.right, 60);
  EXPECT_EQ(first.rcItem.bottom, 22);
  EXPECT_EQ(heard(WM_DRAWITEM).back().wparam, WPARAM(kButtonId));
  // The colour request comes first, then the parent draws on the DC as it left it.
  ASSERT_FALSE(heard_.empty());
  EXPECT_EQ(heard_.front().message, UINT(WM_CTLCOLOR));
  EXPECT_EQ(heard_.back().message, UINT(WM_DRAWITEM));
  // The packed request carries the DC in wparam. It must be the one the parent then draws on, or
  // colours set while answering would be lost.
  EXPECT_EQ(heard_.front().wparam, reinterpret_cast<WPARAM>(first.hDC));

  // No UpdateWindow follows: the state change must send its draw request at once, with the action
  // saying what changed and the state saying how the button now stands.
  SendMessage(b, BM_SETSTATE, 1, 0);
  EXPECT_EQ(drawn_.back().itemAction, ODA_SELECT);
  EXPECT_EQ(drawn_.back().itemState, ODS_SELECTED);
  // The pushed state is cleared first so that the focus draw reports ODS_FOCUS alone.
  SendMessage(b, BM_SETSTATE, 0, 0);
  SetFocus(b);
  EXPECT_EQ(drawn_.back().itemAction, ODA_FOCUS);
  EXPECT_EQ(drawn_.back().itemState, ODS_FOCUS);
  EnableWindow(b, 0);
  UpdateWindow(b);
  // The mask checks the disabled bit alone, leaving open whether others, such as the focus bit,
  // are set with it.
  EXPECT_EQ(drawn_.back().itemState & ODS_DISABLED, ODS_DISABLED);
  // A click reaches the parent as for any button.
  EnableWindow(b, 1);
  point_at(b, 3, 3);
  press(true);
  press(false);
  EXPECT_EQ(clicks(b), 1);
}

WNDPROC g_controls_original = nullptr;
int g_checks_seen = 0;
// Counts the check messages and passes every message on through CallWindowProc, so the button
// still behaves as before. g_controls_original must be set before the first message arrives.
LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == BM_SETCHECK) ++g_checks_seen;
  return CallWindowProc(g_controls_original, hwnd, message, wparam, lparam);
}

TEST_F(Controls, ASubclassChainsToTheOriginalProcedure) {
  HWND b = button(BS_AUTOCHECKBOX, 10, 10, 80, 16);
  g_checks_seen = 0;
  // SetWindowLongPtr returns the procedure it replaces. It is stored before any further message is
  // sent to the button, as CountingProc needs it at once.
  g_controls_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(b, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
  EXPECT_EQ(g_controls_original, &ButtonWndProc);
  // The parent hears of the click after the check changed.
  int checks_at_click = -1;
  // The fixture's hook is kept and called from the new one, so heard_ still fills and clicks()
  // still works. The count is read as WM_COMMAND arrives: 1 shows the check came first, 0 would
  // mean the click overtook it.
  Handler recorder = handler();
  handler() = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (hwnd == parent_ && message == WM_COMMAND) checks_at_click = g_checks_seen;
    return recorder(hwnd, message, wparam, lparam, result);
  };
  point_at(b, 5, 8);
  press(true);
  press(false);
  // The button must send itself BM_SETCHECK rather than change its state directly, or a subclass
  // would miss the change. One click gives exactly one such message.
  EXPECT_EQ(g_checks_seen, 1) << "the auto check goes through the window's procedure";
  EXPECT_EQ(checks_at_click, 1);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(clicks(b), 1);
}

TEST_F(Controls, APackedColourAnswerPaintsTheStaticAndEndsTheRequest) {
  const COLORREF red = RGB(255, 0, 0);
  HBRUSH red_brush = CreateSolidBrush(red);
  struct Case {
    const char* name;
    HBRUSH packed;
    bool static_message;
    COLORREF shown;
  };
  // An answered packed request must stop there, so no typed message is expected. With a null
  // answer the static asks again with WM_CTLCOLORSTATIC, and the default gives the button face
  // colour.
  const Case cases[] = {
      {"a brush for the packed request", red_brush, false, red},
      {"no brush: the typed request follows", nullptr, true, GetSysColor(COLOR_BTNFACE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    packed_answer_ = c.packed;
    HWND s = control("static", SS_LEFT, "", 10, 10, 40, 16, 9);
    heard_.clear();
    UpdateWindow(s);
    const auto packed = heard(WM_CTLCOLOR);
    ASSERT_EQ(packed.size(), 1u);
    // The high word is the control type and the low word the handle cut to 16 bits. The typed
    // message below needs no such packing: its lparam is the whole handle.
    EXPECT_EQ(packed[0].lparam, LPARAM((LPARAM(CTLCOLOR_STATIC) << 16) |
                                       (reinterpret_cast<uintptr_t>(s) & 0xFFFF)));
    const auto typed = heard(WM_CTLCOLORSTATIC);
    EXPECT_EQ(typed.size(), c.static_message ? 1u : 0u);
    if (!typed.empty()) {
      EXPECT_EQ(typed[0].wparam, packed[0].wparam) << "the same DC";
      EXPECT_EQ(reinterpret_cast<HWND>(typed[0].lparam), s);
    }
    // The static has no text, so a pixel in its middle shows the brush alone.
    EXPECT_EQ(pixel(s, 20, 8), c.shown);
    DestroyWindow(s);
  }
  DeleteObject(red_brush);
  // Buttons ask with their own type.
  packed_answer_ = nullptr;
  HWND b = button(BS_PUSHBUTTON);
  heard_.clear();
  UpdateWindow(b);
  ASSERT_EQ(heard(WM_CTLCOLOR).size(), 1u);
  EXPECT_EQ(HIWORD(heard(WM_CTLCOLOR)[0].lparam), CTLCOLOR_BTN);
  EXPECT_EQ(heard(WM_CTLCOLORBTN).size(), 1u);
}

TEST_F(Controls, DialogCodesTellTheDialogManagerWhatEachControlIs) {
  constexpr UINT kGetDlgCode = 0x0087;
  // The answers are bit sets: a radio button gives 0x2000 | 0x40 = 0x2040. Check boxes give the
  // button bit alone, and a group box answers as a static although its class is "button".
  constexpr LRESULT kButton = 0x2000, kDefPush = 0x10, kUndefPush = 0x20, kRadio = 0x40,
                    kStatic = 0x100;
  struct Case {
    const char* cls;
    uint32_t style;
    LRESULT code;
  };
  const Case cases[] = {
      {"button", BS_PUSHBUTTON, kButton | kUndefPush},
      {"button", BS_DEFPUSHBUTTON, kButton | kDefPush},
      {"button", BS_OWNERDRAW, kButton | kUndefPush},
      {"button", BS_CHECKBOX, kButton},
      {"button", BS_AUTOCHECKBOX, kButton},
      {"button", BS_RADIOBUTTON, kButton | kRadio},
      {"button", BS_AUTORADIOBUTTON, kButton | kRadio},
      {"button", BS_GROUPBOX, kStatic},
      {"static", SS_LEFT, kStatic},
      {"static", SS_BLACKFRAME, kStatic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.style));
    HWND h = control(c.cls, c.style, "", 10, 10, 40, 16);
    EXPECT_EQ(SendMessage(h, kGetDlgCode, 0, 0), c.code);
    DestroyWindow(h);
  }
  // BM_SETSTYLE moves the default look: the code follows the style.
  HWND b = button(BS_PUSHBUTTON);
  SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  // The type sits in the low bits of the style beside the window bits, so the mask is needed
  // before comparing.
  EXPECT_EQ(GetWindowLongPtr(b, GWL_STYLE) & BS_TYPEMASK, LONG_PTR(BS_DEFPUSHBUTTON));
  EXPECT_EQ(SendMessage(b, kGetDlgCode, 0, 0), kButton | kDefPush);
}

TEST_F(Controls, StaticTextFollowsItsAlignmentAndPrefixStyle) {
  // Each static's pixels equal DrawText's of the same text and format on a plain window.
  struct Case {
    uint32_t style;
    UINT format;
  };
  // The ampersand in the text underlines the next letter, except with SS_NOPREFIX, where it is
  // shown as it stands; the last case pairs that style with DT_NOPREFIX.
  const Case cases[] = {
      {SS_LEFT, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS},
      {SS_CENTER, DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS},
      {SS_RIGHT, DT_RIGHT | DT_WORDBREAK | DT_EXPANDTABS},
      {SS_RIGHT | SS_NOPREFIX, DT_RIGHT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX},
  };
  constexpr const char* kText = "Stage &one";
  constexpr int kW = 120, kH = 20;
  HWND reference = child(parent_, 10, 150, kW, kH, 99);
  HWND s = control("static", SS_LEFT, kText, 10, 10, kW, kH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Alignment changed at run time shows at the next paint.
    SetWindowLongPtr(s, GWL_STYLE, LONG_PTR(WS_CHILD | WS_VISIBLE | c.style));
    RECT update;
    // The style change alone must mark the static for repainting, since nothing here calls
    // InvalidateRect. The window is reused, so after the first case it has no pending paint of its
    // own.
    EXPECT_TRUE(GetUpdateRect(s, &update, 0));
    UpdateWindow(s);
    HDC dc = GetDC(reference);
    RECT r{0, 0, kW, kH};
    // The reference is set up with the colours the static gets by default: button face behind,
    // window text in front, and a transparent background so the text leaves the fill alone.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, kText, -1, &r, c.format);
    ReleaseDC(reference, dc);
    EXPECT_EQ(pixels(s), pixels(reference));
  }
  // Disabled text is grey.
  EnableWindow(s, 0);
  UpdateWindow(s);
  bool grey = false;
  // One pixel of exactly 0x808080 is enough. The three channels are equal, so the byte order does
  // not matter.
  for (uint32_t p : pixels(s)) grey |= p == 0x808080u;
  EXPECT_TRUE(grey);
}

TEST_F(Controls, ButtonTextLiesWhereTheLookPutsIt) {
  // The pixels a text adds to a button are DrawText's of that text in the place the look
  // gives it (docs/platform.md, "Controls"), in the control's font.
  constexpr int kW = 90, kH = 24;
  constexpr const char* kText = "K&ill";
  LOGFONT lf;
  // A negative height asks for a character height of 11 pixels, without the internal leading that
  // a positive one would include.
  lf.lfHeight = -11;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
  HFONT font = CreateFontIndirect(&lf);
  struct Case {
    const char* name;
    uint32_t style;
    bool pressed;
    RECT place;
    UINT format;
  };
  // A plain push button insets its text by 1, giving 1, 1 to 89, 23. Pressing moves that rectangle
  // by 1 right and down, to 2, 2 to 90, 24. The default button has a wider border and insets by 2;
  // the check box and radio button leave room for their mark on the left.
  const Case cases[] = {
      {"push", BS_PUSHBUTTON, false, {1, 1, kW - 1, kH - 1}, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {"push pressed", BS_PUSHBUTTON, true, {2, 2, kW, kH}, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {"default push", BS_DEFPUSHBUTTON, false, {2, 2, kW - 2, kH - 2},
       DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {"check box", BS_CHECKBOX, false, {17, 0, kW, kH}, DT_LEFT | DT_VCENTER | DT_SINGLELINE},
      {"radio button", BS_RADIOBUTTON, false, {16, 0, kW, kH}, DT_LEFT | DT_VCENTER | DT_SINGLELINE},
  };
  HWND reference = child(parent_, 10, 150, kW, kH, 99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = button(c.style, 10, 10, kW, kH);
    SendMessage(b, 0x0030, reinterpret_cast<WPARAM>(font), 0);  // WM_SETFONT
    if (c.pressed) SendMessage(b, BM_SETSTATE, 1, 0);
    UpdateWindow(b);
    // The button is painted once without text and once with it, both times in the same state, so
    // the pixels that differ are the text's own.
    const std::vector<uint32_t> bare = pixels(b);
    SetWindowText(b, kText);
    UpdateWindow(b);
    const std::vector<uint32_t> with_text = pixels(b);
    HDC dc = GetDC(reference);
    RECT all{0, 0, kW, kH};
    // On white, with the DC's default black text, a pixel of value 0 is text and the rest is
    // background.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT place = c.place;
    DrawText(dc, kText, -1, &place, c.format);
    // The font must leave the DC before it is deleted at the end, as a selected object must not be
    // deleted.
    SelectObject(dc, old);
    ReleaseDC(reference, dc);
    const std::vector<uint32_t> drawn = pixels(reference);
    int inked = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const bool text_pixel = drawn[i] == 0;
      inked += text_pixel;
      // The test goes both ways: a text pixel must change the button and no other pixel may. It
      // relies on text without intermediate shades, which would change the button but not be 0 in
      // the reference.
      EXPECT_EQ(bare[i] != with_text[i], text_pixel) << "at " << i % kW << "," << i / kW;
    }
    // Guards against a pass with nothing drawn, when both sides would agree on no text at all.
    EXPECT_GT(inked, 10);
    DestroyWindow(b);
  }
  DeleteObject(font);
}

TEST_F(Controls, AGroupBoxCaptionInterruptsItsFrame) {
  // The frame runs at half the font's line height; the caption, on the brush from x 6 to
  // 2 past its end, is drawn at x 8.
  HWND g = control("button", BS_GROUPBOX, "Stage", 10, 10, 120, 60);
  UpdateWindow(g);
  HDC dc = GetDC(g);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  RECT extent{0, 0, 0, 0};
  // DT_CALCRECT draws nothing and widens the rectangle to the text, so extent.right is the
  // caption's width in the DC's font.
  DrawText(dc, "Stage", -1, &extent, DT_CALCRECT | DT_SINGLELINE);
  ReleaseDC(g, dc);
  // With a font 16 high and a caption 30 wide, the frame runs at y 8 and caption_end is 40: pixels
  // 6 to 39 show the brush, and the frame goes on at 40.
  const int line = tm.tmHeight / 2, caption_end = 8 + extent.right + 2;
  EXPECT_EQ(pixel(g, 2, line), RGB(0, 0, 0));
  EXPECT_EQ(pixel(g, 6, line), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(pixel(g, caption_end - 1, line), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(pixel(g, caption_end, line), RGB(0, 0, 0));
  // The box is 120 by 60, so these three points lie on its left edge, its right edge and its
  // bottom edge.
  EXPECT_EQ(pixel(g, 0, 40), RGB(0, 0, 0));
  EXPECT_EQ(pixel(g, 119, 40), RGB(0, 0, 0));
  EXPECT_EQ(pixel(g, 60, 59), RGB(0, 0, 0));
  const std::vector<uint32_t> shown = pixels(g);
  int inked = 0;
  // Stops where the caption's text ends, leaving out the 2 pixels of brush, so no frame pixel is
  // counted as text.
  for (int x = 8; x < caption_end - 2; ++x)
    for (int y = 0; y < tm.tmHeight; ++y) inked += shown[size_t(y) * 120 + size_t(x)] == 0;
  EXPECT_GT(inked, 10) << "the caption's text";
  // Clicks go through a group box to what lies under it.
  EXPECT_EQ(SendMessage(g, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

TEST_F(Controls, IconStaticsShowTheIconTheirTextNames) {
  // A "#" with a decimal number names a resource by its id. The 5 by 5 size is given up for the
  // icon's own, as the client size below shows.
  HWND s = control("static", SS_ICON, "#32514", 20, 20, 5, 5);  // the stock question icon
  HICON question = LoadIcon(nullptr, IDI_QUESTION);
  ASSERT_TRUE(question);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(s, STM_GETICON, 0, 0)), question);
  RECT r;
  GetClientRect(s, &r);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYICON));
  // It shows the icon drawn at 0, 0 on its brush.
  auto expect_shows = [&](HICON icon) {
    UpdateWindow(s);
    HWND reference = child(parent_, 100, 100, r.right, r.bottom, 97);
    HDC dc = GetDC(reference);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawIcon(dc, 0, 0, icon);
    ReleaseDC(reference, dc);
    EXPECT_EQ(pixels(s), pixels(reference));
    DestroyWindow(reference);
  };
  expect_shows(question);
  HICON hand = LoadIcon(nullptr, IDI_HAND);
  // STM_SETICON returns the icon it replaces, so this also shows that the question icon was still
  // in place.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(s, STM_SETICON, reinterpret_cast<WPARAM>(hand), 0)),
            question);
  expect_shows(hand);
  // A name that gives no icon leaves the static without one, at its own size.
  HWND none = control("static", SS_ICON, "#7", 20, 80, 5, 5);
  EXPECT_EQ(SendMessage(none, STM_GETICON, 0, 0), 0);
  GetClientRect(none, &r);
  // With no icon to size itself by, the static keeps the width it was created with.
  EXPECT_EQ(r.right, 5);
}

TEST_F(Controls, ParentDcControlsDrawOnTheirParent) {
  // A control's DC reaches past its own area into its parent's client area, not past it;
  // a plain child's stays inside, and so does a control whose parent clips its children.
  HWND b = button(BS_PUSHBUTTON, 50, 50, 40, 20);
  HWND plain = child(parent_, 150, 50, 40, 20, 98);
  // The class style does it, whatever the class (a media window's, say).
  WNDCLASS wc;
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "ParentDcTest";
  RegisterClass(&wc);
  HWND media = child(parent_, 150, 120, 40, 20, 96, "ParentDcTest");
  // Pending paints are done first; otherwise a later one could cover the marks set below.
  UpdateWindow(parent_);
  const COLORREF mark = RGB(0, 0, 255);
  struct Case {
    HWND hwnd;
    int x, y;  // in the window's client coordinates
    bool drawn;
  };
  // The button is at 50, 50, so -3, -3 is the parent's 47, 47 and 45, 25 is 95, 75, both in the
  // parent. -51, 5 is -1, 55, just outside it.
  const Case cases[] = {
      {b, -3, -3, true},
      {b, 45, 25, true},
      {b, -51, 5, false},  // left of the parent's client area
      {plain, -3, -3, false},
      {media, -2, 25, true},
  };
  for (const Case& c : cases) {
    HDC dc = GetDC(c.hwnd);
    SetPixel(dc, c.x, c.y, mark);
    ReleaseDC(c.hwnd, dc);
    POINT p{c.x, c.y};
    MapWindowPoints(c.hwnd, parent_, &p, 1);
    EXPECT_EQ(pixel(parent_, p.x, p.y) == mark, c.drawn) << c.x << "," << c.y;
  }
  // The style changes while the button exists, so the DC must be fetched anew to get the narrower
  // clipping. The mark goes to the parent's 46, 46, a point no earlier case has painted.
  SetWindowLongPtr(parent_, GWL_STYLE, GetWindowLongPtr(parent_, GWL_STYLE) | WS_CLIPCHILDREN);
  HDC dc = GetDC(b);
  SetPixel(dc, -4, -4, mark);
  ReleaseDC(b, dc);
  EXPECT_NE(pixel(parent_, 46, 46), mark);
}

TEST_F(Controls, RedrawOffStopsPaintingAndInvalidationUntilTurnedOn) {
  HWND b = button(BS_CHECKBOX, 10, 10, 80, 16);
  UpdateWindow(b);
  const std::vector<uint32_t> unchecked = pixels(b);
  SendMessage(b, WM_SETREDRAW, 0, 0);
  // Redraw off does not hide the window: the visible state must still read true although painting
  // stops.
  EXPECT_TRUE(IsWindowVisible(b));
  SendMessage(b, BM_SETCHECK, BST_CHECKED, 0);
  InvalidateRect(b, nullptr, 1);
  RECT update;
  // The invalidation made while redraw is off must be dropped, not saved up, so there is no update
  // area.
  EXPECT_FALSE(GetUpdateRect(b, &update, 0));
  pump();
  SendMessage(b, WM_SETREDRAW, 1, 0);
  EXPECT_EQ(pixels(b), unchecked) << "nothing was drawn while redraw was off";
  // Turning redraw on repaints nothing by itself, so the caller invalidates. The new pixels then
  // show that the check set meanwhile was stored, though not drawn.
  InvalidateRect(b, nullptr, 1);
  UpdateWindow(b);
  EXPECT_NE(pixels(b), unchecked);
  // Turning a parent's redraw off holds its children too.
  SendMessage(parent_, WM_SETREDRAW, 0, 0);
  const std::vector<uint32_t> checked = pixels(b);
  // The button's own redraw is on here, so the unchanged pixels come from the parent's setting.
  SendMessage(b, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(pixels(b), checked);
  SendMessage(parent_, WM_SETREDRAW, 1, 0);
}

TEST_F(Controls, ColourAndSettingChangesReachTopLevelWindows) {
  HWND s = control("static", SS_LEFT, "", 10, 10, 40, 16);
  UpdateWindow(s);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const int index = COLOR_BTNFACE;
  const COLORREF green = RGB(0, 255, 0);
  heard_.clear();
  ASSERT_TRUE(SetSysColors(1, &index, &green));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), green);
  LOGBRUSH lb;
  // The brush is asked for again after the change, as the system brush must follow the new colour.
  GetObject(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, green);
  EXPECT_EQ(heard(WM_SYSCOLORCHANGE).size(), 1u);
  // A control told of the change repaints in the new colours.
  SendMessage(s, WM_SYSCOLORCHANGE, 0, 0);
  // The change is announced to top-level windows, so the test passes the message on to the child
  // itself before expecting the new colour.
  UpdateWindow(s);
  EXPECT_EQ(pixel(s, 5, 5), green);
  // System colours are not tied to a window, so the old face colour is put back for what runs
  // next.
  ASSERT_TRUE(SetSysColors(1, &index, &face));
  // Indexes start at 0, so the count itself is one past the last valid index and the call must
  // refuse it.
  const int bad = kSysColorCount;
  EXPECT_FALSE(SetSysColors(1, &bad, &green));

  // win.ini written through the profile calls.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvanta-controls-" + std::to_string(getpid()));
  // The process id in the name keeps runs at the same time apart. The directory must exist before
  // the write, and the variable is unset before the directory goes, so that no later call looks
  // there.
  std::filesystem::create_directories(dir);
  setenv("ORVANTA_WINDIR", dir.c_str(), 1);
  heard_.clear();
  ASSERT_TRUE(WriteProfileString("intl", "iMeasure", "0"));
  unsetenv("ORVANTA_WINDIR");
  std::filesystem::remove_all(dir);
  // One write gives one announcement. The log was cleared after the colours were restored, so the
  // count covers this write alone.
  ASSERT_EQ(heard(WM_WININICHANGE).size(), 1u);
  EXPECT_EQ(section_, "intl");
}

}  // namespace
