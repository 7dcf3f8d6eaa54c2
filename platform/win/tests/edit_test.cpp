// The "edit" control: keys, selection and the caret; the EM_* messages; notifications
// (EN_CHANGE before SetWindowText returns); limits, line breaks, wrapping and scrolling;
// mouse selection; the colour request; subclassing; drawing round it on its own DC; a
// print options dialog driven by keys; and the window core's WM_GETTEXT guarantees.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/gdi_text.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

constexpr int kEditScreenW = 1024, kEditScreenH = 768;
constexpr int kEditEditId = 30;

struct Note {
  WORD code;
  int id;
  std::string text;  // the sender's text when it was heard
};

class Edits : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kEditScreenW, kEditScreenH, 24);
    parent_ = make(kPlainClass, WS_POPUP | WS_VISIBLE, 50, 50, 400, 300);
    handler() = [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
      if (hwnd != parent_) return false;
      if (message == WM_COMMAND && lparam) {
        notes_.push_back({HIWORD(wparam), LOWORD(wparam), text(reinterpret_cast<HWND>(lparam))});
        return false;
      }
      if (message == WM_CTLCOLOR) colour_types_.push_back(HIWORD(static_cast<uintptr_t>(lparam)));
      if (message == WM_CTLCOLOR && brush_) {
        *result = reinterpret_cast<LRESULT>(brush_);
        return true;
      }
      return false;
    };
    pump();
  }
  void TearDown() override {
    WinTest::TearDown();
    if (brush_) DeleteObject(brush_);
  }
  HWND edit(uint32_t style, const char* initial = "", int w = 200, int h = 24) {
    HWND e = CreateWindowEx(0, "edit", initial, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h,
                            parent_,
                            reinterpret_cast<HMENU>(uintptr_t(kEditEditId)), nullptr, nullptr);
    if (e) windows_.push_back(e);
    return e;
  }
  static std::string text(HWND hwnd) {
    char buffer[256] = {};
    GetWindowText(hwnd, buffer, sizeof buffer);
    return buffer;
  }
  static std::pair<DWORD, DWORD> selection(HWND e) {
    DWORD s = 0, t = 0;
    SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
    return {s, t};
  }
  void press(WPARAM vk, bool shift = false, bool control = false) {
    if (shift) plat_inject_key(VK_SHIFT, true);
    if (control) plat_inject_key(VK_CONTROL, true);
    plat_inject_key(vk, true);
    plat_inject_key(vk, false);
    if (control) plat_inject_key(VK_CONTROL, false);
    if (shift) plat_inject_key(VK_SHIFT, false);
    pump();
  }
  // Letters and digits by their keys (a lower-case letter is its key without Shift).
  void type(const std::string& keys) {
    for (char c : keys) press(static_cast<WPARAM>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  int count(WORD code) const {
    int n = 0;
    for (const Note& note : notes_) n += note.code == code;
    return n;
  }
  // What the screen shows at a point of a window's client area.
  static uint32_t pixel(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    std::vector<uint32_t> screen(size_t(kEditScreenW) * kEditScreenH);
    plat_screen_copy_rgb(screen.data(), kEditScreenW);
    return screen[size_t(p.y) * kEditScreenW + size_t(p.x)];
  }
  // The leftmost column of a window's client area with a pixel of `rgb`, -1 for none.
  static int first_column_of(HWND hwnd, uint32_t rgb) {
    RECT c;
    GetClientRect(hwnd, &c);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    std::vector<uint32_t> screen(size_t(kEditScreenW) * kEditScreenH);
    plat_screen_copy_rgb(screen.data(), kEditScreenW);
    for (int x = 0; x < c.right; ++x)
      for (int y = 0; y < c.bottom; ++y)
        if (screen[size_t(o.y + y) * kEditScreenW + size_t(o.x + x)] == rgb) return x;
    return -1;
  }

  HWND parent_ = nullptr;
  std::vector<Note> notes_;
  std::vector<WORD> colour_types_;
  HBRUSH brush_ = nullptr;
};

// A table of key strokes on "hello world" with the caret at its end: the selection and
// text afterwards.
TEST_F(Edits, KeysMoveSelectAndDelete) {
  struct Key {
    WPARAM vk;
    bool shift;
  };
  struct Case {
    const char* name;
    std::vector<Key> keys;
    DWORD start, end;
    const char* text;
  };
  const Case cases[] = {
      {"Home", {{VK_HOME, false}}, 0, 0, "hello world"},
      {"Home then Shift+End", {{VK_HOME, false}, {VK_END, true}}, 0, 11, "hello world"},
      {"Shift+Left twice", {{VK_LEFT, true}, {VK_LEFT, true}}, 9, 11, "hello world"},
      {"Left on a selection goes to its start",
       {{VK_LEFT, true}, {VK_LEFT, true}, {VK_LEFT, false}}, 9, 9, "hello world"},
      {"Backspace", {{VK_BACK, false}}, 10, 10, "hello worl"},
      {"Delete after Home", {{VK_HOME, false}, {VK_DELETE, false}}, 0, 0, "ello world"},
      {"Delete at the end does nothing", {{VK_DELETE, false}}, 11, 11, "hello world"},
      {"Shift+Home then Delete", {{VK_HOME, true}, {VK_DELETE, false}}, 0, 0, ""},
      {"Right past the end stays", {{VK_RIGHT, false}}, 11, 11, "hello world"},
      {"Up is Left on one line", {{VK_UP, false}}, 10, 10, "hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND e = edit(ES_AUTOHSCROLL, "hello world");
    SetFocus(e);
    SendMessage(e, EM_SETSEL, 11, 11);
    for (const Key& k : c.keys) press(k.vk, k.shift);
    EXPECT_EQ(selection(e), std::make_pair(c.start, c.end));
    EXPECT_EQ(text(e), c.text);
    DestroyWindow(e);
  }
}

TEST_F(Edits, TypingReplacesTheSelectionAndNotifies) {
  HWND e = edit(ES_AUTOHSCROLL, "abc");
  SetFocus(e);
  EXPECT_EQ(count(EN_SETFOCUS), 1);
  SendMessage(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(selection(e), std::make_pair(DWORD(0), DWORD(3)));
  EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELPARAM(0, 3));
  type("12");
  EXPECT_EQ(text(e), "12");
  EXPECT_EQ(count(EN_CHANGE), 2);
  EXPECT_EQ(notes_.back().text, "12");
  // The caret follows the text; the thread's caret belongs to the field while it has the
  // focus.
  PLAT_CARET caret;
  ASSERT_TRUE(plat_caret_state(&caret));
  EXPECT_EQ(caret.hwnd, e);
  EXPECT_EQ(caret.hide_count, 0);
  const int after_two = caret.pos.x;
  type("3");
  ASSERT_TRUE(plat_caret_state(&caret));
  EXPECT_GT(caret.pos.x, after_two);
  SetFocus(parent_);
  EXPECT_EQ(count(EN_KILLFOCUS), 1);
  EXPECT_FALSE(plat_caret_state(&caret));
  // EM_SETSEL -1 leaves only the caret; EM_REPLACESEL inserts there.
  SendMessage(e, EM_SETSEL, 1, 2);
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("xy"));
  EXPECT_EQ(text(e), "1xy3");
  EXPECT_EQ(selection(e), std::make_pair(DWORD(3), DWORD(3)));
  EXPECT_EQ(count(EN_CHANGE), 4);
  SendMessage(e, EM_SETSEL, 0, 2);
  SendMessage(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(selection(e), std::make_pair(DWORD(2), DWORD(2)));
}

// SetWindowText: EN_CHANGE comes from inside the call, with the new text in place, and a
// handler may set another field's text meanwhile (which notifies in turn).
TEST_F(Edits, SetWindowTextNotifiesBeforeItReturns) {
  HWND a = edit(ES_AUTOHSCROLL);
  HWND b = CreateWindowEx(0, "edit", "", WS_CHILD | ES_AUTOHSCROLL, 10, 40, 100, 20, parent_,
                          reinterpret_cast<HMENU>(uintptr_t(kEditEditId + 1)), nullptr, nullptr);
  windows_.push_back(b);
  std::vector<std::string> order;
  handler() = [&](HWND hwnd, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (hwnd == parent_ && m == WM_COMMAND && HIWORD(w) == EN_CHANGE) {
      order.push_back(std::to_string(LOWORD(w)) + ":" + text(GetDlgItem(parent_, LOWORD(w))));
      if (LOWORD(w) == kEditEditId) SetWindowText(b, "refilled");
      order.push_back("after " + std::to_string(LOWORD(w)));
    }
    return false;
  };
  SetWindowText(a, "new");
  order.push_back("returned");
  EXPECT_EQ(order, (std::vector<std::string>{"30:new", "31:refilled", "after 31", "after 30",
                                             "returned"}));
  EXPECT_EQ(selection(a), std::make_pair(DWORD(0), DWORD(0)));
}

// The text is UTF-8: the caret, Backspace and the limit take characters whole, and a typed
// character code above 127 goes in as its UTF-8 bytes.
TEST_F(Edits, CharactersOfSeveralBytes) {
  HWND e = edit(ES_AUTOHSCROLL, "n\xC3\xA9\xE2\x82\xAC");  // "né€"
  SetFocus(e);
  SendMessage(e, EM_SETSEL, 6, 6);
  press(VK_LEFT);
  EXPECT_EQ(selection(e).first, 3u);
  press(VK_LEFT);
  EXPECT_EQ(selection(e).first, 1u);
  press(VK_RIGHT, true);
  EXPECT_EQ(selection(e), std::make_pair(DWORD(1), DWORD(3)));
  press(VK_DELETE);
  EXPECT_EQ(text(e), "n\xE2\x82\xAC");
  press(VK_END);
  press(VK_BACK);
  EXPECT_EQ(text(e), "n");
  SendMessage(e, WM_CHAR, 0xE9, 0);
  EXPECT_EQ(text(e), "n\xC3\xA9");
  SendMessage(e, EM_LIMITTEXT, 4, 0);
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("a\xE2\x82\xAC"));
  EXPECT_EQ(text(e), "n\xC3\xA9" "a");
}

// Positions a program gives inside a character or between the CR and LF of a line break
// move back to its start, so that what follows never splits one; nor does the limit.
TEST_F(Edits, ProgramPositionsNeverSplitACharacterOrALineBreak) {
  struct Case {
    const char* name;
    uint32_t style;
    const char* initial;
    int start, end;
    std::pair<DWORD, DWORD> selected;
    WPARAM key;  // VK_DELETE, or a character typed
    const char* after;
  };
  const Case cases[] = {
      {"inside a character", ES_AUTOHSCROLL, "n\xC3\xA9x", 2, 2, {1, 1}, VK_DELETE, "nx"},
      {"between CR and LF", ES_MULTILINE, "a\r\nb", 2, 2, {1, 1}, VK_DELETE, "ab"},
      {"a selection from inside a break", ES_MULTILINE, "a\r\nb", 2, -1, {1, 4}, 'x', "ax"},
      {"a selection ending inside a character", ES_AUTOHSCROLL, "\xE2\x82\xACz", 0, 2,
       {0, 0}, 'y', "y\xE2\x82\xACz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND e = edit(c.style, c.initial, 200, 60);
    SetFocus(e);
    SendMessage(e, EM_SETSEL, WPARAM(c.start), LPARAM(c.end));
    EXPECT_EQ(selection(e), c.selected);
    if (c.key == VK_DELETE) press(VK_DELETE);
    else SendMessage(e, WM_CHAR, c.key, 0);
    EXPECT_EQ(text(e), c.after);
    DestroyWindow(e);
  }
  HWND e = edit(ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL, "", 200, 60);
  SendMessage(e, EM_LIMITTEXT, 3, 0);
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("ab\r\n"));
  EXPECT_EQ(text(e), "ab");
  // Scroll counts of any size stop at the text's ends.
  SetWindowText(e, "1\r\n2\r\n3");
  SendMessage(e, EM_LINESCROLL, 0, 1);
  SendMessage(e, EM_LINESCROLL, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(GetScrollPos(e, SB_VERT), 2);
  SendMessage(e, EM_LINESCROLL, WPARAM(-0x7FFFFFFF - 1), LPARAM(-0x7FFFFFFF - 1));
  EXPECT_EQ(GetScrollPos(e, SB_VERT), 0);
}

// The user's text stops at the limit (at least 32,000 characters until set); a program's
// SetWindowText does not.
TEST_F(Edits, LimitsOfTheText) {
  HWND e = edit(ES_AUTOHSCROLL);
  const std::string big(40000, 'x');
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(big.c_str()));
  EXPECT_EQ(GetWindowTextLength(e), kEditDefaultLimit);
  EXPECT_GE(kEditDefaultLimit, 32000);
  SetWindowText(e, big.c_str());
  EXPECT_EQ(GetWindowTextLength(e), 40000);
  SetWindowText(e, "");
  SendMessage(e, EM_LIMITTEXT, 5, 0);
  SetFocus(e);
  type("1234567");
  EXPECT_EQ(text(e), "12345");
  // A field that does not scroll sideways takes only what fits its width.
  HWND narrow = edit(0, "", 30, 20);
  SetFocus(narrow);
  type("wwwwwwwwwwwwwwwwwwww");
  const int kept = GetWindowTextLength(narrow);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 20);
}

// Several lines: CR LF breaks them, Enter types one, the arrows cross them, long lines
// wrap unless the field scrolls sideways, and EM_LINESCROLL moves the top line, which
// the vertical scroll bar's position follows.
TEST_F(Edits, LinesWrappingAndScrolling) {
  HWND e = edit(ES_MULTILINE | WS_VSCROLL | ES_AUTOHSCROLL, "one\r\ntwo\r\nthree", 200, 60);
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 3);
  SetFocus(e);
  SendMessage(e, EM_SETSEL, 0, 0);
  press(VK_DOWN);
  EXPECT_EQ(selection(e).first, 5u);
  press(VK_END);
  EXPECT_EQ(selection(e).first, 8u);
  press(VK_RIGHT);  // over the line break at once
  EXPECT_EQ(selection(e).first, 10u);
  press(VK_BACK);  // the break goes whole
  EXPECT_EQ(text(e), "one\r\ntwothree");
  press(VK_RETURN);
  EXPECT_EQ(text(e), "one\r\ntwo\r\nthree");
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 3);

  std::string many;
  for (int i = 1; i <= 9; ++i) many += "line " + std::to_string(i) + "\r\n";
  SetWindowText(e, many.c_str());
  const LRESULT lines = SendMessage(e, EM_GETLINECOUNT, 0, 0);
  EXPECT_EQ(lines, 10);  // the empty line after the last break counts
  EXPECT_EQ(SendMessage(e, EM_LINESCROLL, 0, lines - 7), 1);
  EXPECT_EQ(GetScrollPos(e, SB_VERT), 3);
  SendMessage(e, EM_LINESCROLL, 0, -100);
  EXPECT_EQ(GetScrollPos(e, SB_VERT), 0);
  SendMessage(e, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(GetScrollPos(e, SB_VERT), 1);
  HWND single = edit(ES_AUTOHSCROLL, "x");
  EXPECT_EQ(SendMessage(single, EM_LINESCROLL, 0, 1), 0);
  EXPECT_EQ(SendMessage(single, EM_GETLINECOUNT, 0, 0), 1);

  // Sideways: the caret moves left with the text by that many average widths.
  HWND wide = edit(ES_MULTILINE | ES_AUTOHSCROLL, "a long line that does not fit", 60, 40);
  SetFocus(wide);
  SendMessage(wide, EM_SETSEL, 0, 0);
  PLAT_CARET caret;
  ASSERT_TRUE(plat_caret_state(&caret));
  const int x0 = caret.pos.x;
  EXPECT_EQ(SendMessage(wide, EM_LINESCROLL, 3, 0), 1);
  ASSERT_TRUE(plat_caret_state(&caret));
  HDC dc = GetDC(wide);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  ReleaseDC(wide, dc);
  EXPECT_EQ(caret.pos.x, x0 - 3 * tm.tmAveCharWidth);

  HWND wrapped = edit(ES_MULTILINE, "", 80, 60);
  SetWindowText(wrapped, "alpha beta gamma delta epsilon");
  EXPECT_GT(SendMessage(wrapped, EM_GETLINECOUNT, 0, 0), 2);
  SetWindowLongPtr(wrapped, GWL_STYLE, GetWindowLongPtr(wrapped, GWL_STYLE) | ES_AUTOHSCROLL);
  EXPECT_EQ(SendMessage(wrapped, EM_GETLINECOUNT, 0, 0), 1);
}

// A field that scrolls sideways keeps the caret inside it while typing past its edge, and
// shows the text from its start again once it fits.
TEST_F(Edits, SidewaysScrollFollowsTheCaret) {
  HWND e = edit(ES_AUTOHSCROLL, "", 60, 20);
  SetFocus(e);
  type("wwwwwwwwwwww");
  EXPECT_EQ(GetWindowTextLength(e), 12);
  PLAT_CARET caret;
  ASSERT_TRUE(plat_caret_state(&caret));
  EXPECT_GT(caret.pos.x, 30);
  EXPECT_LT(caret.pos.x, 60);
  for (int i = 0; i < 9; ++i) press(VK_BACK);
  HDC dc = GetDC(e);
  SIZE three{0, 0};
  GetTextExtentPoint32(dc, "www", 3, &three);
  ReleaseDC(e, dc);
  ASSERT_TRUE(plat_caret_state(&caret));
  EXPECT_EQ(caret.pos.x, 2 + three.cx);  // after the text area's left margin
}

// A press places the caret at the nearest character boundary, a drag selects, a
// Shift-press extends; the press takes the focus.
TEST_F(Edits, MouseSelects) {
  HWND e = edit(ES_AUTOHSCROLL, "abcdefgh");
  HDC dc = GetDC(e);
  SIZE three{0, 0}, six{0, 0};
  GetTextExtentPoint32(dc, "abc", 3, &three);
  GetTextExtentPoint32(dc, "abcdef", 6, &six);
  ReleaseDC(e, dc);
  POINT at{2 + three.cx, 12};  // the text starts 2 pixels in
  ClientToScreen(e, &at);
  plat_inject_mouse_move(at.x, at.y);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  pump();
  EXPECT_EQ(GetFocus(), e);
  EXPECT_EQ(selection(e), std::make_pair(DWORD(3), DWORD(3)));
  plat_inject_mouse_move(at.x + (six.cx - three.cx), at.y);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  pump();
  EXPECT_EQ(selection(e), std::make_pair(DWORD(3), DWORD(6)));
  EXPECT_NE(GetCapture(), e);
  plat_inject_key(VK_SHIFT, true);
  plat_inject_mouse_move(at.x + 150, at.y);  // past the text, inside the field
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  plat_inject_key(VK_SHIFT, false);
  pump();
  EXPECT_EQ(selection(e), std::make_pair(DWORD(3), DWORD(8)));
}

// A parent may destroy the field when it hears EN_SETFOCUS from a click.
TEST_F(Edits, DestroyedFromItsFocusNotification) {
  HWND e = edit(ES_AUTOHSCROLL, "abc");
  handler() = [&](HWND hwnd, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (hwnd == parent_ && m == WM_COMMAND && HIWORD(w) == EN_SETFOCUS) DestroyWindow(e);
    return false;
  };
  POINT at{5, 5};
  ClientToScreen(e, &at);
  plat_inject_mouse_move(at.x, at.y);
  plat_inject_button(PLAT_BUTTON_LEFT, true);
  plat_inject_button(PLAT_BUTTON_LEFT, false);
  pump();
  EXPECT_FALSE(IsWindow(e));
}

// Read-only fields take no typing but move and select; they ask for a static's colour,
// other fields for an edit's (packed type 1); the brush answered fills the field.
TEST_F(Edits, ReadOnlyAndColours) {
  brush_ = CreateSolidBrush(RGB(0, 0, 255));
  HWND e = edit(ES_READONLY | ES_AUTOHSCROLL, "fixed");
  SetFocus(e);
  type("x");
  press(VK_BACK);
  EXPECT_EQ(text(e), "fixed");
  press(VK_END);
  press(VK_HOME, true);
  EXPECT_EQ(selection(e), std::make_pair(DWORD(0), DWORD(5)));
  UpdateWindow(e);
  ASSERT_FALSE(colour_types_.empty());
  EXPECT_EQ(colour_types_.back(), CTLCOLOR_STATIC);
  EXPECT_EQ(pixel(e, 190, 1), 0x0000FFu);
  colour_types_.clear();
  HWND f = edit(ES_AUTOHSCROLL, "", 100, 20);
  UpdateWindow(f);
  ASSERT_FALSE(colour_types_.empty());
  EXPECT_EQ(colour_types_.back(), CTLCOLOR_EDIT);
  EXPECT_EQ(SendMessage(f, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  EXPECT_EQ(SendMessage(f, WM_GETDLGCODE, 0, 0) & 0x80, 0x80);
}

// The alignment may change at run time (SetWindowLong(GWL_STYLE)): right-aligned text
// moves to the right edge.
TEST_F(Edits, AlignmentChangesAtRunTime) {
  HWND e = edit(ES_LEFT, "ab", 200, 24);
  UpdateWindow(e);
  const uint32_t ink = 0x000000;
  const int left = first_column_of(e, ink);
  ASSERT_GE(left, 0);
  EXPECT_LT(left, 10);
  const LONG_PTR unaligned = GetWindowLongPtr(e, GWL_STYLE) & ~LONG_PTR(ES_ALIGNMASK);
  SetWindowLongPtr(e, GWL_STYLE, unaligned | ES_RIGHT);
  UpdateWindow(e);
  EXPECT_GT(first_column_of(e, ink), 170);
  SetWindowLongPtr(e, GWL_STYLE, unaligned | ES_CENTER);
  UpdateWindow(e);
  const int centre = first_column_of(e, ink);
  EXPECT_GT(centre, 80);
  EXPECT_LT(centre, 110);
}

// WM_SETREDRAW(FALSE) holds the field's drawing back until it is allowed again and the
// field invalidated.
TEST_F(Edits, SetRedrawHoldsDrawingBack) {
  HWND e = edit(ES_AUTOHSCROLL, "", 200, 24);
  UpdateWindow(e);
  const uint32_t ink = 0x000000;
  EXPECT_EQ(first_column_of(e, ink), -1);
  SendMessage(e, WM_SETREDRAW, 0, 0);
  SetWindowText(e, "WWW");
  pump();
  UpdateWindow(e);
  EXPECT_EQ(first_column_of(e, ink), -1);
  SendMessage(e, WM_SETREDRAW, 1, 0);
  InvalidateRect(e, nullptr, 1);
  UpdateWindow(e);
  EXPECT_GE(first_column_of(e, ink), 0);
}

// A subclass in the manner of a keyin line: Ctrl+A and Ctrl+E go to the field as Home
// and End, everything else through CallWindowProc as before.
WNDPROC g_edit_original = nullptr;
LRESULT KeyinProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  constexpr WPARAM kCtrlA = 1, kCtrlE = 5;
  if (m == WM_CHAR && (w == kCtrlA || w == kCtrlE))
    return CallWindowProc(g_edit_original, hwnd, WM_KEYDOWN, w == kCtrlA ? VK_HOME : VK_END, 0);
  return CallWindowProc(g_edit_original, hwnd, m, w, l);
}

TEST_F(Edits, SubclassedFieldBehavesAsBefore) {
  HWND e = edit(ES_AUTOHSCROLL);
  g_edit_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(e, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(KeyinProc)));
  EXPECT_EQ(g_edit_original, EditWndProc);
  SetFocus(e);
  type("abc");
  SendMessage(e, WM_CHAR, 1, 0);
  EXPECT_EQ(selection(e), std::make_pair(DWORD(0), DWORD(0)));
  SendMessage(e, WM_CHAR, 5, 0);
  EXPECT_EQ(selection(e), std::make_pair(DWORD(3), DWORD(3)));
  press(VK_BACK);
  EXPECT_EQ(text(e), "ab");
  EXPECT_EQ(count(EN_CHANGE), 4);
  EXPECT_EQ(SendMessage(e, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

// An outline drawn on the field's own DC one pixel round it shows on the parent: the
// class draws on its parent's DC (CS_PARENTDC), clipped to the parent.
TEST_F(Edits, OutlineOnItsOwnDcShowsOnTheParent) {
  HWND e = edit(ES_AUTOHSCROLL, "x", 100, 20);
  UpdateWindow(parent_);
  UpdateWindow(e);
  HDC dc = GetDC(e);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT outline{-1, -1, 101, 21};
  FrameRect(dc, &outline, red);
  ReleaseDC(e, dc);
  DeleteObject(red);
  EXPECT_EQ(pixel(parent_, 9, 9), 0xFF0000u);
  EXPECT_EQ(pixel(parent_, 110, 30), 0xFF0000u);
  EXPECT_EQ(pixel(parent_, 60, 9), 0xFF0000u);
}

// WM_GETTEXT cuts the text to the buffer and always ends it, for the field and for any
// window, also when a procedure answers more than the buffer holds.
LRESULT BoastingProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETTEXT) {
    char* buffer = reinterpret_cast<char*>(l);
    std::memset(buffer, 'z', w);  // no terminator, and an answer past the buffer
    return static_cast<LRESULT>(w) + 10;
  }
  return DefWindowProc(hwnd, m, w, l);
}

TEST_F(Edits, GetTextIsCutAndTerminated) {
  HWND e = edit(ES_AUTOHSCROLL, "hello");
  char small[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(GetWindowText(e, small, sizeof small), 3);
  EXPECT_STREQ(small, "hel");
  EXPECT_EQ(SendMessage(e, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 3);
  EXPECT_EQ(GetWindowText(e, small, 1), 0);
  EXPECT_EQ(small[0], '\0');
  HWND plain = child(parent_, 0, 0, 10, 10, 2);
  SetWindowText(plain, "window");
  char four[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(GetWindowText(plain, four, sizeof four), 3);
  EXPECT_STREQ(four, "win");
  SetWindowLongPtr(plain, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(BoastingProc));
  char eight[8];
  EXPECT_EQ(GetWindowText(plain, eight, sizeof eight), 7);
  EXPECT_EQ(eight[7], '\0');
}

// ---- A print options dialog -------------------------------------------------------------
// Two number fields (origin 807, width 808) and Print (1, default) / Cancel (2). A change
// of a field takes its value and refills the other; leaving a field takes its value and
// refills both; while refilling only leaving counts. Print ends with 1, Cancel with 0.
constexpr int kOrigin = 807, kWidth = 808;
struct PrintOptions {
  long origin = 0, width = 300;
  bool refilling = false;
  std::vector<std::string> heard;
};
PrintOptions* g_print = nullptr;

void refill(HWND d, int except) {
  g_print->refilling = true;
  if (except != kOrigin) SetDlgItemInt(d, kOrigin, static_cast<UINT>(g_print->origin), 1);
  if (except != kWidth) SetDlgItemInt(d, kWidth, static_cast<UINT>(g_print->width), 1);
  g_print->refilling = false;
}
void take(HWND d, int id) {
  BOOL ok = 0;
  const long v = static_cast<long>(static_cast<int>(GetDlgItemInt(d, id, &ok, 1)));
  (id == kOrigin ? g_print->origin : g_print->width) = ok ? v : 0;
}

INT_PTR PrintOptionsProc(HWND d, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) {
    refill(d, 0);
    return 1;
  }
  if (m != WM_COMMAND) return 0;
  const int id = LOWORD(w);
  const WORD code = HIWORD(w);
  if (id == kOrigin || id == kWidth) {
    if (code == EN_CHANGE) {
      const char* during = g_print->refilling ? " refill" : "";
      g_print->heard.push_back("change " + std::to_string(id) + during);
      if (!g_print->refilling) {
        take(d, id);
        refill(d, id);
        g_print->heard.push_back("refilled");
      }
    } else if (code == EN_KILLFOCUS) {
      g_print->heard.push_back("leave " + std::to_string(id));
      take(d, id);
      refill(d, 0);
    }
    return 1;
  }
  if (id == IDOK || id == IDCANCEL) {
    g_print->heard.push_back(id == IDOK ? "print" : "cancel");
    EndDialog(d, id == IDOK ? 1 : 0);
    return 1;
  }
  return 0;
}

std::vector<uint8_t> print_options_template() {
  using platwin::kAtomButton;
  using platwin::kAtomEdit;
  platwin::DialogTemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME,
                                  0, 20, 20, 180, 80, "Print Options", 8, "MS Sans Serif");
  w.add_item(WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 60, 10, 50, 12, kOrigin,
             kAtomEdit, "");
  w.add_item(WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 60, 28, 50, 12, kWidth,
             kAtomEdit, "");
  w.add_item(WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 120, 10, 50, 14, IDOK, kAtomButton,
             "&Print");
  w.add_item(WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 120, 28, 50, 14, IDCANCEL, kAtomButton,
             "&Cancel");
  return w.bytes();
}

class PrintOptionsDialog : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_screen_configure(kEditScreenW, kEditScreenH, 24);
    g_print = &print_;
  }
  void TearDown() override {
    g_print = nullptr;
    WinTest::TearDown();
  }
  // Keys typed by the script, one every 10 ms from the start.
  void script(const std::vector<std::pair<WPARAM, bool>>& keys) {
    DWORD at = kStart + 10;
    for (const auto& [vk, shift] : keys) {
      if (shift) plat_schedule_key(at++, VK_SHIFT, true);
      plat_schedule_key(at++, vk, true);
      plat_schedule_key(at++, vk, false);
      if (shift) plat_schedule_key(at++, VK_SHIFT, false);
      at += 10;
    }
  }
  INT_PTR run() {
    const std::vector<uint8_t> bytes = print_options_template();
    return plat_dialog_box_bytes(nullptr, bytes.data(), bytes.size(), nullptr, PrintOptionsProc, 0);
  }
  PrintOptions print_;
};

// The focus starts in the origin field; Shift+Tab and Tab come back into it, which selects
// its whole text, so typing "12" replaces it: two changes, each refilling the width
// field (whose change is heard inside); Tab leaves; Enter prints with origin 12.
TEST_F(PrintOptionsDialog, TypingTabAndEnter) {
  script({{VK_TAB, true}, {VK_TAB, false}, {'1', false}, {'2', false}, {VK_TAB, false},
          {VK_RETURN, false}});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(print_.origin, 12);
  const std::vector<std::string> want = {
      "change 807 refill", "change 808 refill",  // WM_INITDIALOG's fill
      "leave 807", "change 807 refill", "change 808 refill",  // Shift+Tab leaves 807
      "change 807", "change 808 refill", "refilled",
      "change 807", "change 808 refill", "refilled",
      "leave 807", "change 807 refill", "change 808 refill",
      "print"};
  // The field with the focus is left as the dialog goes; the procedure hears that after.
  ASSERT_GE(print_.heard.size(), want.size());
  const std::vector<std::string> before_end(print_.heard.begin(),
                                            print_.heard.begin() + long(want.size()));
  EXPECT_EQ(before_end, want);
  EXPECT_EQ(print_.heard[want.size()], "leave 808");
}

TEST_F(PrintOptionsDialog, EscapeCancels) {
  script({{'7', false}, {VK_ESCAPE, false}});
  EXPECT_EQ(run(), 0);
  EXPECT_NE(std::find(print_.heard.begin(), print_.heard.end(), "cancel"), print_.heard.end());
  EXPECT_EQ(print_.origin, 7);
}

}  // namespace
