// The combo box: its strings and selection, the field (drawn by the combo for a drop-down
// list, an edit child for a drop-down combo), the button, and the pop-up "listbox" that
// drops below it while the user chooses. The combo keeps the strings itself; the pop-up
// is made from them each time it drops and destroyed when it closes.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/controls_internal.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi_text.h"
#include "platform/win/edit.h"
#include "platform/win/listbox.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// The extra bytes: the record, then the font where every control keeps it.
constexpr int kComboStateIndex = 0;
constexpr int kComboExtraBytes = kControlFontIndex + static_cast<int>(sizeof(LONG_PTR));
constexpr int kFieldPad = 3;  // frame and margin above and below the text of the field
constexpr int kTextLeft = 3;  // where a drop-down list's text starts in its field

struct ComboItem {
  std::string text;
  uintptr_t data = 0;
};

struct ComboState {
  std::vector<ComboItem> items;
  int selection = -1;
  int total_height = 0;  // the window's height with the list dropped, as the program gave it
  HWND edit = nullptr;
  WNDPROC edit_proc = nullptr;  // the edit's own procedure, under the combo's key filter
  HWND list = nullptr;          // the pop-up while dropped
  WNDPROC list_proc = nullptr;
  bool extended_ui = false;
  bool focused = false;
  bool setting_text = false;  // the combo itself is setting the edit's text
};

ComboState* combo_state_of(HWND hwnd) {
  return reinterpret_cast<ComboState*>(GetWindowLongPtr(hwnd, kComboStateIndex));
}

HFONT combo_font_of(HWND hwnd) {
  return reinterpret_cast<HFONT>(GetWindowLongPtr(hwnd, kControlFontIndex));
}

uint32_t kind_of(HWND hwnd) {
  const uint32_t kind = static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)) & CBS_KINDMASK;
  return kind == CBS_DROPDOWNLIST ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
}

// ---- Sizes -----------------------------------------------------------------------------

int text_height(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  if (!dc) return 0;
  TEXTMETRIC m;
  {
    FontScope font(hwnd, dc);
    GetTextMetrics(dc, &m);
  }
  ReleaseDC(hwnd, dc);
  return m.tmHeight;
}

// The closed combo's height: one line of text in its frame.
int field_height(HWND hwnd) { return text_height(hwnd) + 2 * kFieldPad; }

int button_width() { return metric(SM_CXVSCROLL); }

// The edit field of a drop-down combo: inside the frame, left of the button.
RECT edit_rect(HWND hwnd) {
  RECT c;
  GetClientRect(hwnd, &c);
  return RECT{1, 1, std::max(1, c.right - button_width()), std::max(1, c.bottom - 1)};
}

// Keeps the window at the closed height (the height given is the dropped one).
void fit_height(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, field_height(hwnd),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Notifications and text ---------------------------------------------------------------

void combo_notify(HWND hwnd, WORD code) {
  if (HWND parent = GetParent(hwnd))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                reinterpret_cast<LPARAM>(hwnd));
}

void combo_repaint_now(HWND hwnd);

// Shows the selection in the field: the edit's text (all of it selected) or the drawn
// field.
void show_selection(HWND hwnd, ComboState& s) {
  if (s.edit) {
    const std::string text = s.selection >= 0 ? s.items[size_t(s.selection)].text : std::string();
    s.setting_text = true;
    SetWindowText(s.edit, text.c_str());
    s.setting_text = false;
    SendMessage(s.edit, EM_SETSEL, 0, -1);
  } else {
    combo_repaint_now(hwnd);
  }
}

void select(HWND hwnd, ComboState& s, int index, bool by_user) {
  if (index < -1 || index >= int(s.items.size())) index = -1;
  const bool changed = index != s.selection;
  s.selection = index;
  if (s.list) SendMessage(s.list, LB_SETCURSEL, WPARAM(index), 0);  // -1: none
  show_selection(hwnd, s);
  if (by_user && changed) combo_notify(hwnd, CBN_SELCHANGE);
}

bool starts_with(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= text.size() || std::tolower((unsigned char)text[i]) != std::tolower((unsigned char)prefix[i]))
      return false;
  return true;
}

bool combo_same_text(const std::string& text, const char* other) {
  return std::strlen(other) == text.size() && starts_with(text, other);
}

// The first item after `start` (from the first for -1), going round once, that `match`
// accepts; CB_ERR when none does.
template <typename Match>
LRESULT find_from(const ComboState& s, WPARAM start, Match match) {
  const int n = int(s.items.size());
  if (n == 0) return CB_ERR;
  const int first = (int(start) < 0 || int(start) >= n) ? 0 : int(start) + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    if (match(s.items[size_t(i)].text)) return i;
  }
  return CB_ERR;
}

int combo_compare_text(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower((unsigned char)a[i]), y = std::tolower((unsigned char)b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

LRESULT insert(HWND hwnd, ComboState& s, int index, const char* text) {
  ComboItem item;
  item.text = text ? text : "";
  if (index < 0) {
    index = int(s.items.size());
    if (GetWindowLongPtr(hwnd, GWL_STYLE) & CBS_SORT) {
      index = 0;
      while (index < int(s.items.size()) && combo_compare_text(s.items[size_t(index)].text, item.text) <= 0)
        ++index;
    }
  }
  if (index > int(s.items.size())) return CB_ERR;
  if (s.list)
    SendMessage(s.list, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(item.text.c_str()));
  s.items.insert(s.items.begin() + index, std::move(item));
  if (s.selection >= index) ++s.selection;
  return index;
}

LRESULT remove(HWND hwnd, ComboState& s, int index) {
  if (index < 0 || index >= int(s.items.size())) return CB_ERR;
  s.items.erase(s.items.begin() + index);
  if (s.list) SendMessage(s.list, LB_DELETESTRING, WPARAM(index), 0);
  if (s.selection == index) {
    s.selection = -1;
    if (!s.edit) combo_repaint_now(hwnd);
  } else if (s.selection > index) {
    --s.selection;
  }
  return LRESULT(s.items.size());
}

// WM_GETTEXT of a drop-down list: the selected string, cut to the buffer and terminated.
LRESULT copy_text(const std::string& text, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  const size_t n = std::min(size_t(size) - 1, text.size());
  std::copy_n(text.data(), n, out);
  out[n] = '\0';
  return LRESULT(n);
}

// ---- Painting ----------------------------------------------------------------------------

void paint_combo(HWND hwnd, HDC dc) {
  ComboState* s = combo_state_of(hwnd);
  if (!s) return;
  RECT c;
  GetClientRect(hwnd, &c);
  const int saved = SaveDC(dc);
  // A combo asks as a list box, with its own handle, for its edit field as well.
  HBRUSH brush = request_colour(hwnd, dc, CTLCOLOR_LISTBOX, WM_CTLCOLORLISTBOX);
  const int b = std::min(button_width(), int(c.right));
  const RECT field{0, 0, c.right - b + 1, c.bottom};
  FillRect(dc, &field, brush);
  FrameRect(dc, &field, GetSysColorBrush(COLOR_WINDOWFRAME));
  const RECT button{c.right - b, 0, c.right, c.bottom};
  const bool dropped = s->list != nullptr;
  paint_raised_box(dc, button, dropped);
  paint_arrow_mark(dc, button, true, false, dropped, IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  if (!s->edit) {
    RECT inside{2, 2, field.right - 2, c.bottom - 2};
    const bool highlight = s->focused && !dropped;
    if (highlight) FillRect(dc, &inside, GetSysColorBrush(COLOR_HIGHLIGHT));
    if (s->selection >= 0) {
      FontScope font(hwnd, dc);
      SetBkMode(dc, TRANSPARENT);
      if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      else if (highlight) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      RECT text{kTextLeft, 0, field.right - kTextLeft, c.bottom};
      DrawText(dc, s->items[size_t(s->selection)].text.c_str(), -1, &text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (highlight) DrawFocusRect(dc, &inside);
  }
  RestoreDC(dc, saved);
}

void combo_repaint_now(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  paint_combo(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

// ---- The drop-down list -------------------------------------------------------------------

void close_up(HWND hwnd, bool tell = true);

HWND combo_of_list(HWND list) { return reinterpret_cast<HWND>(GetWindowLongPtr(list, GWL_USERDATA)); }

bool combo_inside_client(HWND hwnd, LPARAM lparam) {
  RECT c;
  GetClientRect(hwnd, &c);
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  return x >= 0 && y >= 0 && x < c.right && y < c.bottom;
}

// The string of the pop-up list under a point of its client area, -1 for none.
int combo_item_at(HWND list, LPARAM lparam) {
  const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = std::max(0, int(SendMessage(list, LB_GETTOPINDEX, 0, 0))); i < count; ++i) {
    RECT r;
    if (SendMessage(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR) break;
    if (r.top > p.y) break;
    if (p.y < r.bottom) return i;
  }
  return -1;
}

// The pop-up's procedure over the list's own: it never takes the activation, holds the
// mouse while dropped, takes a release over an item as the choice and a press outside as
// the end of the choosing; its colours are asked for as the combo's.
LRESULT ComboListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND combo = combo_of_list(list);
  ComboState* s = combo ? combo_state_of(combo) : nullptr;
  if (!s || !s->list_proc) return DefWindowProc(list, message, wparam, lparam);
  const WNDPROC own = s->list_proc;
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_CTLCOLOR:
      return reinterpret_cast<LRESULT>(
          request_colour(combo, reinterpret_cast<HDC>(wparam), CTLCOLOR_LISTBOX, WM_CTLCOLORLISTBOX));
    case WM_CTLCOLORLISTBOX:
      return reinterpret_cast<LRESULT>(
          request_colour(combo, reinterpret_cast<HDC>(wparam), CTLCOLOR_LISTBOX, WM_CTLCOLORLISTBOX));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The list never takes the focus: the combo keeps it while the user chooses.
      if (!combo_inside_client(list, lparam)) {
        // Its scroll bar scrolls it; a press anywhere else closes it.
        POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ClientToScreen(list, &p);
        const LPARAM screen = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
        const LRESULT hit = SendMessage(list, WM_NCHITTEST, 0, screen);
        if (hit == HTVSCROLL) return SendMessage(list, WM_NCLBUTTONDOWN, WPARAM(hit), screen);
        close_up(combo);
        return 0;
      }
      if (const int at = combo_item_at(list, lparam); at >= 0) SendMessage(list, LB_SETCURSEL, WPARAM(at), 0);
      return 0;
    case WM_MOUSEMOVE:
      if ((wparam & MK_LBUTTON) && combo_inside_client(list, lparam))
        if (const int at = combo_item_at(list, lparam); at >= 0) SendMessage(list, LB_SETCURSEL, WPARAM(at), 0);
      return 0;
    case WM_LBUTTONUP: {
      if (!combo_inside_client(list, lparam)) {
        // The release of the press that dropped the list: it stays down.
        if (GetCapture() != list) SetCapture(list);
        return 0;
      }
      const int at = combo_item_at(list, lparam);
      if (at >= 0) select(combo, *s, at, true);
      close_up(combo);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) != list && s->list == list) close_up(combo);
      return CallWindowProc(own, list, message, wparam, lparam);
    case WM_NCDESTROY: {
      // Destroyed from outside (with the window that owns it): the combo is no longer
      // dropped.
      const LRESULT result = CallWindowProc(own, list, message, wparam, lparam);
      if (s->list == list) s->list = nullptr;
      if (!s->list) s->list_proc = nullptr;
      return result;
    }
    default:
      return CallWindowProc(own, list, message, wparam, lparam);
  }
}

void drop_down(HWND hwnd) {
  ComboState* s = combo_state_of(hwnd);
  if (!s || s->list || !IsWindowEnabled(hwnd)) return;
  combo_notify(hwnd, CBN_DROPDOWN);
  s = combo_state_of(hwnd);
  if (!s || s->list) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  const int field = r.bottom - r.top;
  HWND top = hwnd;
  while (HWND up = GetParent(top)) {
    if (!(GetWindowLongPtr(top, GWL_STYLE) & WS_CHILD)) break;
    top = up;
  }
  HWND list = CreateWindowEx(WS_EX_TOPMOST, "ListBox", "", WS_POPUP | WS_BORDER | WS_VSCROLL,
                             r.left, r.bottom, r.right - r.left, field, top, nullptr,
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWL_HINSTANCE)),
                             nullptr);
  if (!list) return;
  SetWindowLongPtr(list, GWL_USERDATA, reinterpret_cast<LONG_PTR>(hwnd));
  if (HFONT font = combo_font_of(hwnd)) SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  for (const ComboItem& item : s->items)
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
  if (s->selection >= 0) SendMessage(list, LB_SETCURSEL, WPARAM(s->selection), 0);
  // As many rows as there are strings (one at least), within the height given to the
  // combo below its field.
  const int row = std::max<int>(1, int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0)));
  const int rows = std::max<int>(1, int(s->items.size()));
  const int room = std::max(row, s->total_height - field);
  const int height = std::min(rows * row, room - room % row) + 2;
  s->list_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ComboListProc)));
  s->list = list;
  SetWindowPos(list, HWND_TOPMOST, r.left, r.bottom, r.right - r.left, height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetCapture(list);
  combo_repaint_now(hwnd);
}

// Destroys the pop-up; `tell`: the parent hears CBN_CLOSEUP (not while the combo itself
// is being destroyed).
void close_up(HWND hwnd, bool tell) {
  ComboState* s = combo_state_of(hwnd);
  if (!s || !s->list) return;
  HWND list = s->list;
  s->list = nullptr;
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  s->list_proc = nullptr;
  if (!tell) return;
  combo_repaint_now(hwnd);
  combo_notify(hwnd, CBN_CLOSEUP);
}

// ---- Keys ---------------------------------------------------------------------------------

// The keys the combo answers, from itself or its edit field; false for others.
bool combo_key(HWND hwnd, WPARAM key) {
  ComboState* s = combo_state_of(hwnd);
  if (!s) return false;
  const bool dropped = s->list != nullptr;
  const bool alt = GetKeyState(VK_MENU) < 0;
  const int n = int(s->items.size());
  switch (key) {
    case VK_F4:
      dropped ? close_up(hwnd) : drop_down(hwnd);
      return true;
    case VK_UP:
    case VK_DOWN:
      if (alt || (key == VK_DOWN && s->extended_ui && !dropped)) {
        dropped ? close_up(hwnd) : drop_down(hwnd);
        return true;
      }
      if (n == 0) return true;
      if (s->selection < 0) select(hwnd, *s, 0, true);
      else select(hwnd, *s, std::clamp(s->selection + (key == VK_UP ? -1 : 1), 0, n - 1), true);
      return true;
    case VK_HOME:
    case VK_END:
      if (s->edit || n == 0) return false;  // the edit field's own keys
      select(hwnd, *s, key == VK_HOME ? 0 : n - 1, true);
      return true;
    case VK_RETURN:
    case VK_ESCAPE:
      if (!dropped) return false;
      close_up(hwnd);
      return true;
    default:
      return false;
  }
}

// A drop-down list selects, on a typed character, the next string that starts with it.
void type_char(HWND hwnd, char c) {
  ComboState* s = combo_state_of(hwnd);
  if (!s || s->edit) return;
  const char prefix[2] = {c, '\0'};
  const LRESULT at = find_from(*s, WPARAM(s->selection), [&](const std::string& t) {
    return starts_with(t, prefix);
  });
  if (at != CB_ERR) select(hwnd, *s, int(at), true);
}

// What the combo asks of the dialog manager: the arrows, and while the list is down also
// Enter and Escape, which close it (Tab still moves on, and the list closes with the
// focus going).
LRESULT combo_dialog_code(const ComboState& s, LPARAM lparam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lparam);
  const bool closing_key = msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
                           (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
  return DLGC_WANTARROWS | (s.list && closing_key ? DLGC_WANTMESSAGE : 0);
}

// The edit field's procedure under the combo's: the combo takes its list keys.
LRESULT ComboEditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND combo = GetParent(edit);
  ComboState* s = combo ? combo_state_of(combo) : nullptr;
  if (!s || !s->edit_proc) return DefWindowProc(edit, message, wparam, lparam);
  const WNDPROC own = s->edit_proc;
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && combo_key(combo, wparam)) return 0;
  if (message == WM_GETDLGCODE)
    return CallWindowProc(own, edit, message, wparam, lparam) | combo_dialog_code(*s, lparam);
  return CallWindowProc(own, edit, message, wparam, lparam);
}

void make_edit(HWND hwnd, ComboState& s, const CREATESTRUCT* cs) {
  const RECT r = edit_rect(hwnd);
  uint32_t style = WS_CHILD | WS_VISIBLE;
  if (cs->style & CBS_AUTOHSCROLL) style |= ES_AUTOHSCROLL;
  s.edit = CreateWindowEx(0, "Edit", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          hwnd, reinterpret_cast<HMENU>(uintptr_t(kComboEditId)), cs->hInstance,
                          nullptr);
  if (!s.edit) return;
  s.edit_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(s.edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
}

// What the edit field tells its parent, the combo, becomes the combo's news.
void edit_notice(HWND hwnd, ComboState& s, WORD code) {
  switch (code) {
    case EN_CHANGE:
      if (!s.setting_text) combo_notify(hwnd, CBN_EDITCHANGE);
      break;
    case EN_SETFOCUS:
      combo_notify(hwnd, CBN_SETFOCUS);
      break;
    case EN_KILLFOCUS:
      close_up(hwnd);
      combo_notify(hwnd, CBN_KILLFOCUS);
      break;
    default:
      break;
  }
}

}  // namespace

void register_combo_box_class() {
  WNDCLASS wc;
  wc.style = CS_PARENTDC;
  wc.cbWndExtra = kComboExtraBytes;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpfnWndProc = ComboBoxWndProc;
  wc.lpszClassName = "ComboBox";
  register_class(&wc);
}

}  // namespace platwin

using namespace platwin;

LRESULT ComboBoxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtr(hwnd, kComboStateIndex, reinterpret_cast<LONG_PTR>(new ComboState));
    // Scroll bar styles are the list's (which always has its vertical bar), not the
    // field's.
    const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
    if (style & (WS_VSCROLL | WS_HSCROLL))
      SetWindowLongPtr(hwnd, GWL_STYLE, style & ~LONG_PTR(WS_VSCROLL | WS_HSCROLL));
    return DefWindowProc(hwnd, message, wparam, lparam);
  }
  ComboState* s = combo_state_of(hwnd);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtr(hwnd, kComboStateIndex, 0);
    delete s;
    return DefWindowProc(hwnd, message, wparam, lparam);
  }
  if (!s) return DefWindowProc(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lparam);
      s->total_height = cs->cy;
      fit_height(hwnd);
      if (kind_of(hwnd) == CBS_DROPDOWN) make_edit(hwnd, *s, cs);
      return 0;
    }
    case WM_DESTROY:
      close_up(hwnd, false);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // A height given to the combo is its dropped height; the window keeps the field's.
      WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      if (pos && !(pos->flags & SWP_NOSIZE)) {
        const int field = field_height(hwnd);
        if (pos->cy != field) s->total_height = pos->cy;
        pos->cy = field;
      }
      return 0;
    }
    case WM_SIZE:
      if (s->edit) {
        const RECT r = edit_rect(hwnd);
        MoveWindow(s->edit, r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paint_combo(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      SetWindowLongPtr(hwnd, kControlFontIndex, static_cast<LONG_PTR>(wparam));
      if (s->edit) SendMessage(s->edit, WM_SETFONT, wparam, lparam);
      fit_height(hwnd);
      if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtr(hwnd, kControlFontIndex);
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
      if (!wparam && message == WM_ENABLE) close_up(hwnd);
      if (s->edit && message == WM_ENABLE) EnableWindow(s->edit, BOOL(wparam));
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETDLGCODE:
      return combo_dialog_code(*s, lparam);
    case WM_SETFOCUS:
      if (s->edit) {
        SetFocus(s->edit);
        return 0;
      }
      s->focused = true;
      combo_repaint_now(hwnd);
      combo_notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (s->edit) return 0;
      s->focused = false;
      close_up(hwnd);
      combo_repaint_now(hwnd);
      combo_notify(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A drop-down list drops from anywhere in it; a drop-down combo from its button.
      const int x = GET_X_LPARAM(lparam);
      RECT c;
      GetClientRect(hwnd, &c);
      if (s->edit && x < c.right - button_width()) return 0;
      if (GetFocus() != hwnd && !(s->edit && GetFocus() == s->edit)) SetFocus(hwnd);
      s->list ? close_up(hwnd) : drop_down(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (combo_key(hwnd, wparam)) return 0;
      return DefWindowProc(hwnd, message, wparam, lparam);
    case WM_CHAR:
      type_char(hwnd, static_cast<char>(wparam));
      return 0;
    case WM_COMMAND:
      if (s->edit && reinterpret_cast<HWND>(lparam) == s->edit) edit_notice(hwnd, *s, HIWORD(wparam));
      return 0;
    case WM_CTLCOLOR:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      // The edit field is coloured as the combo: a list box request with the combo's handle.
      return reinterpret_cast<LRESULT>(
          request_colour(hwnd, reinterpret_cast<HDC>(wparam), CTLCOLOR_LISTBOX, WM_CTLCOLORLISTBOX));
    case WM_SETTEXT:
      if (s->edit) return SendMessage(s->edit, WM_SETTEXT, wparam, lparam);
      {
        const char* text = reinterpret_cast<const char*>(lparam);
        const LRESULT at = find_from(*s, WPARAM(-1), [&](const std::string& t) {
          return combo_same_text(t, text ? text : "");
        });
        if (at == CB_ERR) return CB_ERR;
        select(hwnd, *s, int(at), false);
        return 1;
      }
    case WM_GETTEXT:
      if (s->edit) return SendMessage(s->edit, WM_GETTEXT, wparam, lparam);
      return copy_text(s->selection >= 0 ? s->items[size_t(s->selection)].text : std::string(),
                       wparam, lparam);
    case WM_GETTEXTLENGTH:
      if (s->edit) return SendMessage(s->edit, WM_GETTEXTLENGTH, 0, 0);
      return s->selection >= 0 ? LRESULT(s->items[size_t(s->selection)].text.size()) : 0;
    case CB_ADDSTRING:
      return insert(hwnd, *s, -1, reinterpret_cast<const char*>(lparam));
    case CB_INSERTSTRING:
      return insert(hwnd, *s, int(wparam) < 0 ? int(s->items.size()) : int(wparam),
                    reinterpret_cast<const char*>(lparam));
    case CB_DELETESTRING:
      return remove(hwnd, *s, int(wparam));
    case CB_RESETCONTENT:
      s->items.clear();
      s->selection = -1;
      if (s->list) SendMessage(s->list, LB_RESETCONTENT, 0, 0);
      show_selection(hwnd, *s);
      return CB_OKAY;
    case CB_GETCOUNT:
      return LRESULT(s->items.size());
    case CB_GETCURSEL:
      return s->selection;
    case CB_SETCURSEL:
      select(hwnd, *s, int(wparam), false);
      return s->selection >= 0 ? s->selection : CB_ERR;
    case CB_GETLBTEXT: {
      if (int(wparam) < 0 || int(wparam) >= int(s->items.size())) return CB_ERR;
      const std::string& text = s->items[size_t(wparam)].text;
      if (char* out = reinterpret_cast<char*>(lparam)) {
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = '\0';
      }
      return LRESULT(text.size());
    }
    case CB_GETLBTEXTLEN:
      if (int(wparam) < 0 || int(wparam) >= int(s->items.size())) return CB_ERR;
      return LRESULT(s->items[size_t(wparam)].text.size());
    case CB_GETITEMDATA:
      if (int(wparam) < 0 || int(wparam) >= int(s->items.size())) return CB_ERR;
      return LRESULT(s->items[size_t(wparam)].data);
    case CB_SETITEMDATA:
      if (int(wparam) < 0 || int(wparam) >= int(s->items.size())) return CB_ERR;
      s->items[size_t(wparam)].data = uintptr_t(lparam);
      return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      const char* text = reinterpret_cast<const char*>(lparam);
      if (!text) return CB_ERR;
      const bool exact = message == CB_FINDSTRINGEXACT;
      const LRESULT at = find_from(*s, wparam, [&](const std::string& t) {
        return exact ? combo_same_text(t, text) : starts_with(t, text);
      });
      if (message == CB_SELECTSTRING && at != CB_ERR) select(hwnd, *s, int(at), false);
      return at;
    }
    case CB_SHOWDROPDOWN:
      wparam ? drop_down(hwnd) : close_up(hwnd);
      return 1;
    case CB_GETDROPPEDSTATE:
      return s->list != nullptr;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT* out = reinterpret_cast<RECT*>(lparam);
      if (!out) return CB_ERR;
      GetWindowRect(hwnd, out);
      out->bottom = out->top + std::max(s->total_height, int(out->bottom - out->top));
      return 1;
    }
    case CB_GETITEMHEIGHT:
      return int(wparam) == -1 ? field_height(hwnd) : text_height(hwnd);
    case CB_SETEXTENDEDUI:
      s->extended_ui = wparam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s->extended_ui;
    case CB_LIMITTEXT:
      if (!s->edit) return CB_ERR;
      SendMessage(s->edit, EM_LIMITTEXT, wparam, 0);
      return 1;
    case CB_GETEDITSEL:
      if (!s->edit) return CB_ERR;
      return SendMessage(s->edit, EM_GETSEL, wparam, lparam);
    case CB_SETEDITSEL:
      if (!s->edit) return CB_ERR;
      SendMessage(s->edit, EM_SETSEL, WPARAM(int16_t(LOWORD(lparam))), LPARAM(int16_t(HIWORD(lparam))));
      return 1;
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}
