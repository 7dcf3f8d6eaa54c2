// The "listbox" class: its items (texts or data, sorted or in order), single, multiple and
// extended selection, one or several columns, owner-drawn items of fixed or variable
// height, the vertical scroll bar, mouse and keys, and the fixed look docs/platform.md
// describes. The dialog manager's keyboard navigation between controls is not here.

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/controls_internal.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi_text.h"
#include "platform/win/listbox.h"
#include "platform/win/text.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

constexpr int kListStateIndex = 0;  // the list's state record hangs on its first extra long
constexpr int kListExtraBytes = static_cast<int>(sizeof(LONG_PTR));
constexpr int kMaxItemHeight = 255;  // WM_MEASUREITEM and LB_SETITEMHEIGHT are capped here
constexpr int kTextIndent = 2;       // a string item's text starts this far right of its cell
constexpr int kDefaultTabStop = 32;  // dialog units between tab stops when none are set
constexpr int kQuartersPerChar = 4;  // tab stops count quarters of the average width
constexpr int kDefaultColumnChars = 15;  // a column's width in average characters

struct Item {
  std::string text;
  uintptr_t data = 0;
  int height = 0;  // variable-height lists only
  bool selected = false;
};

struct ListState {
  std::vector<Item> items;
  HFONT font = nullptr;
  int top = 0;          // first visible item (multi-column: first of a column)
  int caret = 0;        // the item with the focus rectangle
  int anchor = 0;       // where a Shift selection starts (extended selection)
  int selected = -1;    // single selection: the selected item or -1
  int item_height = 0;  // fixed height (every item unless variable)
  int column_width = 0;
  std::vector<int> tab_stops;  // dialog units; empty: every kDefaultTabStop
  bool focused = false;
  bool tracking = false;
  bool has_vscroll = false, has_hscroll = false;
  bool adjusting_bars = false;
};

ListState* list_state_of(HWND hwnd) {
  return reinterpret_cast<ListState*>(GetWindowLongPtr(hwnd, kListStateIndex));
}
uint32_t list_style_of(HWND hwnd) { return static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

bool owner_drawn(uint32_t style) {
  return style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
}
bool has_strings(uint32_t style) { return !owner_drawn(style) || (style & LBS_HASSTRINGS); }
bool variable(uint32_t style) {
  return (style & LBS_OWNERDRAWVARIABLE) && !(style & LBS_MULTICOLUMN);
}
bool multi_column(uint32_t style) { return style & LBS_MULTICOLUMN; }
bool multiple(uint32_t style) { return style & LBS_MULTIPLESEL; }
bool extended(uint32_t style) { return (style & LBS_EXTENDEDSEL) && !(style & LBS_MULTIPLESEL); }
bool single(uint32_t style) { return !(style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)); }

int count_of(const ListState& s) { return static_cast<int>(s.items.size()); }
bool valid(const ListState& s, WPARAM index) {
  return static_cast<intptr_t>(index) >= 0 && static_cast<intptr_t>(index) < count_of(s);
}

RECT client_of(HWND hwnd) {
  RECT c;
  GetClientRect(hwnd, &c);
  return c;
}

int height_of(const ListState& s, uint32_t style, int index) {
  return variable(style) ? s.items[static_cast<size_t>(index)].height : s.item_height;
}

// Rows per column of a multi-column list.
int rows_of(HWND hwnd, const ListState& s) {
  return std::max(1, static_cast<int>(client_of(hwnd).bottom) / std::max(1, s.item_height));
}

int text_metric(HWND hwnd, HFONT font, bool average) {
  HDC dc = GetDC(hwnd);
  if (!dc) return 0;
  TEXTMETRIC tm;
  {
    FontScope scope(dc, font);
    GetTextMetrics(dc, &tm);
  }
  ReleaseDC(hwnd, dc);
  return average ? tm.tmAveCharWidth : tm.tmHeight;
}

// An item's rectangle in client coordinates, also for items scrolled out of view.
RECT item_rect(HWND hwnd, const ListState& s, int index) {
  const uint32_t style = list_style_of(hwnd);
  const RECT c = client_of(hwnd);
  RECT r{0, 0, c.right, 0};
  if (multi_column(style)) {
    const int rows = rows_of(hwnd, s);
    const int column = index / rows - s.top / rows;
    r.left = column * s.column_width;
    r.right = r.left + s.column_width;
    r.top = (index % rows) * s.item_height;
    r.bottom = r.top + s.item_height;
    return r;
  }
  int y = 0;
  if (index >= s.top) {
    for (int i = s.top; i < index; ++i) y += height_of(s, style, i);
  } else {
    for (int i = index; i < s.top; ++i) y -= height_of(s, style, i);
  }
  r.top = y;
  r.bottom = y + height_of(s, style, index);
  return r;
}

bool shows(HWND hwnd, const RECT& r) {
  const RECT c = client_of(hwnd);
  return r.right > c.left && r.left < c.right && r.bottom > c.top && r.top < c.bottom;
}

// The largest top index that still fills the list (single column: items; multi-column:
// the first item of a column).
int max_top(HWND hwnd, const ListState& s) {
  const uint32_t style = list_style_of(hwnd);
  const int n = count_of(s);
  if (n == 0) return 0;
  if (multi_column(style)) {
    const int rows = rows_of(hwnd, s);
    const int columns = (n + rows - 1) / rows;
    const int visible = std::max(1, static_cast<int>(client_of(hwnd).right) / std::max(1, s.column_width));
    return std::max(0, columns - visible) * rows;
  }
  const int height = client_of(hwnd).bottom;
  int used = 0, t = n;
  while (t > 0 && used + height_of(s, style, t - 1) <= height) used += height_of(s, style, --t);
  return std::min(t, n - 1);
}

// Whole items that fit from the top index down (at least 1).
int page_of(HWND hwnd, const ListState& s) {
  const uint32_t style = list_style_of(hwnd);
  if (multi_column(style)) return rows_of(hwnd, s);
  const int height = client_of(hwnd).bottom;
  int used = 0, fit = 0;
  for (int i = s.top; i < count_of(s) && used + height_of(s, style, i) <= height; ++i, ++fit)
    used += height_of(s, style, i);
  if (fit == 0) fit = std::max(1, height / std::max(1, s.item_height));
  return std::max(1, fit);
}

void update_bars(HWND hwnd) {
  ListState* s = list_state_of(hwnd);
  if (!s || s->adjusting_bars) return;
  const uint32_t style = list_style_of(hwnd);
  s->adjusting_bars = true;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (style & LBS_DISABLENOSCROLL) info.fMask |= SIF_DISABLENOSCROLL;
  if (multi_column(style)) {
    if (s->has_hscroll) {
      const int rows = rows_of(hwnd, *s);
      const int columns = (count_of(*s) + rows - 1) / rows;
      info.nMax = std::max(0, columns - 1);
      info.nPage = static_cast<UINT>(std::max(1, static_cast<int>(client_of(hwnd).right) /
                                                     std::max(1, s->column_width)));
      info.nPos = s->top / rows;
      SetScrollInfo(hwnd, SB_HORZ, &info, 1);
    }
  } else if (s->has_vscroll) {
    info.nMax = std::max(0, count_of(*s) - 1);
    info.nPage = static_cast<UINT>(page_of(hwnd, *s));
    info.nPos = s->top;
    SetScrollInfo(hwnd, SB_VERT, &info, 1);
  }
  if (ListState* again = list_state_of(hwnd)) again->adjusting_bars = false;
}

// Moves the top index (kept within what fills the list) and shows the list again.
void set_top(HWND hwnd, int top) {
  ListState* s = list_state_of(hwnd);
  if (!s) return;
  if (multi_column(list_style_of(hwnd))) {
    const int rows = rows_of(hwnd, *s);
    top -= top % rows;
  }
  top = std::clamp(top, 0, max_top(hwnd, *s));
  if (top == s->top) return;
  s->top = top;
  InvalidateRect(hwnd, nullptr, 1);
  update_bars(hwnd);
}

// Scrolls as little as needed for the item to show whole.
void show_item(HWND hwnd, int index) {
  ListState* s = list_state_of(hwnd);
  if (!s || !valid(*s, static_cast<WPARAM>(index))) return;
  const uint32_t style = list_style_of(hwnd);
  if (multi_column(style)) {
    const int rows = rows_of(hwnd, *s);
    const int visible = std::max(1, static_cast<int>(client_of(hwnd).right) / std::max(1, s->column_width));
    const int column = index / rows, first = s->top / rows;
    if (column < first) set_top(hwnd, column * rows);
    else if (column >= first + visible) set_top(hwnd, (column - visible + 1) * rows);
    return;
  }
  if (index < s->top) {
    set_top(hwnd, index);
    return;
  }
  const int height = client_of(hwnd).bottom;
  int top = s->top;
  auto bottom_of = [&](int t) {
    int y = 0;
    for (int i = t; i <= index; ++i) y += height_of(*s, style, i);
    return y;
  };
  while (top < index && bottom_of(top) > height) ++top;
  set_top(hwnd, top);
}

// ---- Drawing -------------------------------------------------------------------------

bool item_selected(const ListState& s, uint32_t style, int index) {
  if (single(style)) return index == s.selected;
  return s.items[static_cast<size_t>(index)].selected;
}

// Draws a string item's text, with tab stops when the style asks for them.
void list_draw_text(HDC dc, const ListState& s, uint32_t style, const std::string& text, RECT cell) {
  const int left = cell.left + kTextIndent;
  if (!(style & LBS_USETABSTOPS) || text.find('\t') == std::string::npos) {
    RECT r{left, cell.top, cell.right, cell.bottom};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return;
  }
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const int quarter_base = std::max(1, tm.tmAveCharWidth);
  auto stop_px = [&](int units) { return MulDiv(units, quarter_base, kQuartersPerChar); };
  int x = 0;
  size_t at = 0;
  for (;;) {
    const size_t tab = text.find('\t', at);
    const size_t end = tab == std::string::npos ? text.size() : tab;
    RECT r{left + x, cell.top, cell.right, cell.bottom};
    if (end > at)
      DrawText(dc, text.c_str() + at, static_cast<int>(end - at), &r,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (tab == std::string::npos) break;
    SIZE extent{0, 0};
    GetTextExtentPoint32(dc, text.c_str() + at, static_cast<int>(end - at), &extent);
    x += extent.cx;
    // The next stop right of the text; one stop repeats, past the last of several a tab
    // is a blank's width.
    int next = -1;
    if (s.tab_stops.size() <= 1) {
      const int step = std::max(1, stop_px(s.tab_stops.empty() ? kDefaultTabStop : s.tab_stops[0]));
      next = (x / step + 1) * step;
    } else {
      for (int stop : s.tab_stops) {
        if (stop_px(stop) > x) {
          next = stop_px(stop);
          break;
        }
      }
      if (next < 0) {
        SIZE blank{0, 0};
        GetTextExtentPoint32(dc, " ", 1, &blank);
        next = x + blank.cx;
      }
    }
    x = next;
    at = tab + 1;
  }
}

// Draws one item as it is now; owner-drawn lists ask the parent with `action`.
void draw_item(HWND hwnd, HDC dc, const ListState& s, int index, UINT action, HBRUSH brush) {
  const uint32_t style = list_style_of(hwnd);
  const RECT r = item_rect(hwnd, s, index);
  const bool selected = item_selected(s, style, index);
  const bool focus = s.focused && index == s.caret;
  if (owner_drawn(style)) {
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_LISTBOX;
    d.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    d.itemID = static_cast<UINT>(index);
    d.itemAction = action;
    if (selected) d.itemState |= ODS_SELECTED;
    if (focus) d.itemState |= ODS_FOCUS;
    if (!IsWindowEnabled(hwnd)) d.itemState |= ODS_DISABLED;
    d.hwndItem = hwnd;
    d.hDC = dc;
    d.rcItem = r;
    d.itemData = s.items[static_cast<size_t>(index)].data;
    // The owner draws with the list's font in the DC, as the list draws a plain item.
    FontScope font(dc, s.font);
    if (HWND parent = GetParent(hwnd)) SendMessage(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    return;
  }
  const int saved = SaveDC(dc);
  if (selected) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    FillRect(dc, &r, brush);
  }
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  {
    FontScope font(dc, s.font);
    list_draw_text(dc, s, style, s.items[static_cast<size_t>(index)].text, r);
  }
  if (focus) DrawFocusRect(dc, &r);
  RestoreDC(dc, saved);
}

void list_paint(HWND hwnd, HDC dc) {
  const int saved = SaveDC(dc);
  HBRUSH brush = request_colour(hwnd, dc, CTLCOLOR_LISTBOX, WM_CTLCOLORLISTBOX);
  const RECT c = client_of(hwnd);
  FillRect(dc, &c, brush);
  // The items drawn are those in view as the paint starts; a parent that changes the list
  // while drawing an item stops the paint there.
  for (int i = 0;; ++i) {
    ListState* s = list_state_of(hwnd);
    if (!s || s->top + i >= count_of(*s)) break;
    const int index = s->top + i;
    const RECT r = item_rect(hwnd, *s, index);
    if (!shows(hwnd, r)) {
      if (multi_column(list_style_of(hwnd)) ? r.left >= c.right : r.top >= c.bottom) break;
      continue;
    }
    draw_item(hwnd, dc, *s, index, ODA_DRAWENTIRE, brush);
  }
  RestoreDC(dc, saved);
}

// Shows a change of one item at once through the list's DC (WM_SETREDRAW holds it back).
void list_redraw_item(HWND hwnd, int index, UINT action) {
  ListState* s = list_state_of(hwnd);
  if (!s || !valid(*s, static_cast<WPARAM>(index)) || !IsWindowVisible(hwnd)) return;
  if (!shows(hwnd, item_rect(hwnd, *s, index))) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  const int saved = SaveDC(dc);
  HBRUSH brush = request_colour(hwnd, dc, CTLCOLOR_LISTBOX, WM_CTLCOLORLISTBOX);
  if (ListState* now = list_state_of(hwnd); now && valid(*now, static_cast<WPARAM>(index)))
    draw_item(hwnd, dc, *now, index, action, brush);
  RestoreDC(dc, saved);
  ReleaseDC(hwnd, dc);
}

// ---- Selection -------------------------------------------------------------------------

// The selection wanted, item by item; applied by apply_selection, which draws the items
// whose state changed (ODA_SELECT) and says whether anything changed.
std::vector<bool> selection_of(const ListState& s, uint32_t style) {
  std::vector<bool> sel(s.items.size());
  for (size_t i = 0; i < sel.size(); ++i) sel[i] = item_selected(s, style, static_cast<int>(i));
  return sel;
}

bool apply_selection(HWND hwnd, const std::vector<bool>& wanted) {
  ListState* s = list_state_of(hwnd);
  if (!s) return false;
  const uint32_t style = list_style_of(hwnd);
  std::vector<int> changed;
  for (size_t i = 0; i < wanted.size() && i < s->items.size(); ++i) {
    if (item_selected(*s, style, static_cast<int>(i)) == wanted[i]) continue;
    changed.push_back(static_cast<int>(i));
    if (single(style)) {
      if (wanted[i]) s->selected = static_cast<int>(i);
      else if (s->selected == static_cast<int>(i)) s->selected = -1;
    } else {
      s->items[i].selected = wanted[i];
    }
  }
  // Those losing the selection are drawn first.
  for (bool pass : {false, true})
    for (int i : changed)
      if (wanted[static_cast<size_t>(i)] == pass) list_redraw_item(hwnd, i, ODA_SELECT);
  return !changed.empty();
}

void move_caret(HWND hwnd, int index) {
  ListState* s = list_state_of(hwnd);
  if (!s || index == s->caret) return;
  const int old = s->caret;
  const bool focused = s->focused;
  if (focused) {
    // The focus rectangle leaves the old item before the new one gets it.
    s->focused = false;
    list_redraw_item(hwnd, old, ODA_FOCUS);
    if (!(s = list_state_of(hwnd))) return;
    s->focused = true;
  }
  s->caret = index;
}

void list_notify(HWND hwnd, WORD code) {
  if (!(list_style_of(hwnd) & LBS_NOTIFY)) return;
  if (HWND parent = GetParent(hwnd))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                reinterpret_cast<LPARAM>(hwnd));
}

// What the user did to the item `index` (a click, or a key that moves to it), and the
// selection it makes: `shift` extends from the anchor, `control` toggles (extended
// selection); `toggle` flips the item (multiple selection, Space).
void choose(HWND hwnd, int index, bool shift, bool control, bool toggle, bool move_only) {
  ListState* s = list_state_of(hwnd);
  if (!s || !valid(*s, static_cast<WPARAM>(index))) return;
  const uint32_t style = list_style_of(hwnd);
  move_caret(hwnd, index);
  if (!(s = list_state_of(hwnd))) return;
  std::vector<bool> wanted = selection_of(*s, style);
  if (single(style)) {
    std::fill(wanted.begin(), wanted.end(), false);
    wanted[static_cast<size_t>(index)] = true;
  } else if (multiple(style)) {
    if (toggle) wanted[static_cast<size_t>(index)] = !wanted[static_cast<size_t>(index)];
  } else if (!move_only) {
    if (shift) {
      if (!control) std::fill(wanted.begin(), wanted.end(), false);
      const int a = std::min(s->anchor, index), b = std::max(s->anchor, index);
      for (int i = a; i <= b; ++i) wanted[static_cast<size_t>(i)] = true;
    } else if (control) {
      wanted[static_cast<size_t>(index)] = !wanted[static_cast<size_t>(index)];
      s->anchor = index;
    } else {
      std::fill(wanted.begin(), wanted.end(), false);
      wanted[static_cast<size_t>(index)] = true;
      s->anchor = index;
    }
  }
  show_item(hwnd, index);
  const bool changed = apply_selection(hwnd, wanted);
  list_redraw_item(hwnd, index, ODA_FOCUS);
  if (changed) list_notify(hwnd, LBN_SELCHANGE);
}

// ---- Items -------------------------------------------------------------------------------

int compare_text(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// How a new item orders against item i of a sorted list (below 0: it comes first).
int order_against(HWND hwnd, const ListState& s, const Item& item, int i) {
  if (has_strings(list_style_of(hwnd))) return compare_text(item.text, s.items[static_cast<size_t>(i)].text);
  COMPAREITEMSTRUCT c;
  c.CtlType = ODT_LISTBOX;
  c.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  c.hwndItem = hwnd;
  c.itemID1 = static_cast<UINT>(-1);
  c.itemData1 = item.data;
  c.itemID2 = static_cast<UINT>(i);
  c.itemData2 = s.items[static_cast<size_t>(i)].data;
  HWND parent = GetParent(hwnd);
  return parent ? static_cast<int>(SendMessage(parent, WM_COMPAREITEM, c.CtlID, reinterpret_cast<LPARAM>(&c)))
                : 1;
}

// Where a new item goes in a sorted list: after the items that do not come after it,
// found by halving the range; -1 when the list went away meanwhile.
int sorted_place(HWND hwnd, const Item& item) {
  int low = 0;
  ListState* s = list_state_of(hwnd);
  int high = s ? count_of(*s) : 0;
  while (s && low < high) {
    const int mid = low + (high - low) / 2;
    const int order = order_against(hwnd, *s, item, mid);
    if (!(s = list_state_of(hwnd))) return -1;
    high = std::min(high, count_of(*s));  // the parent may have removed items meanwhile
    if (order < 0) high = mid;
    else low = mid + 1;
  }
  return s ? std::min(low, count_of(*s)) : -1;
}

void measure(HWND hwnd, int index, uintptr_t data, int* height) {
  MEASUREITEMSTRUCT m;
  m.CtlType = ODT_LISTBOX;
  m.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  m.itemID = static_cast<UINT>(index);
  m.itemWidth = static_cast<UINT>(client_of(hwnd).right);
  m.itemHeight = static_cast<UINT>(*height);
  m.itemData = data;
  if (HWND parent = GetParent(hwnd)) SendMessage(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  *height = std::clamp(static_cast<int>(m.itemHeight), 1, kMaxItemHeight);
}

// Adds an item at `index` (-1: the end; sorted lists find their place): its index, LB_ERR
// for a place past the end, LB_ERRSPACE when there is no memory (nothing is added then,
// and the parent hears nothing of it).
LRESULT add_item(HWND hwnd, intptr_t index, LPARAM lparam, bool sorted) {
  ListState* s = list_state_of(hwnd);
  if (!s) return LB_ERR;
  const uint32_t style = list_style_of(hwnd);
  Item item;
  try {
    if (has_strings(style)) {
      const char* text = reinterpret_cast<const char*>(lparam);
      item.text = text ? text : "";
    } else {
      item.data = static_cast<uintptr_t>(lparam);
    }
    if (sorted && (style & LBS_SORT)) {
      index = sorted_place(hwnd, item);
      if (!(s = list_state_of(hwnd)) || index < 0) return LB_ERR;
      index = std::min<intptr_t>(index, count_of(*s));  // the parent may have removed items
    } else if (index < 0) {
      index = count_of(*s);
    } else if (index > count_of(*s)) {
      return LB_ERR;
    }
    item.height = s->item_height;
    s->items.insert(s->items.begin() + index, std::move(item));
  } catch (const std::bad_alloc&) {
    return LB_ERRSPACE;
  }
  // Indexes at or after the new item move on by one.
  if (s->selected >= index) ++s->selected;
  if (s->caret >= index && count_of(*s) > 1) ++s->caret;
  if (s->anchor >= index && count_of(*s) > 1) ++s->anchor;
  if (variable(style)) {
    int height = s->item_height;
    measure(hwnd, static_cast<int>(index), s->items[static_cast<size_t>(index)].data, &height);
    if (!(s = list_state_of(hwnd)) || !valid(*s, static_cast<WPARAM>(index))) return index;
    s->items[static_cast<size_t>(index)].height = height;
  }
  InvalidateRect(hwnd, nullptr, 1);
  update_bars(hwnd);
  return index;
}

// Where WM_DELETEITEM goes: taken once before the items are announced, since the parent
// may destroy the list while it hears of one and must still hear of the others.
struct DeleteNotice {
  HWND list = nullptr, parent = nullptr;
  UINT id = 0;
  explicit DeleteNotice(HWND hwnd)
      : list(hwnd), parent(GetParent(hwnd)), id(static_cast<UINT>(GetDlgCtrlID(hwnd))) {}
  void send(int index, uintptr_t data) const {
    if (!parent || !IsWindow(parent)) return;
    DELETEITEMSTRUCT d;
    d.CtlType = ODT_LISTBOX;
    d.CtlID = id;
    d.itemID = static_cast<UINT>(index);
    d.hwndItem = list;
    d.itemData = data;
    SendMessage(parent, WM_DELETEITEM, id, reinterpret_cast<LPARAM>(&d));
  }
};

// Owner-drawn lists hear of every item that goes; other lists of those with data.
bool announces_delete(uint32_t style, uintptr_t data) { return owner_drawn(style) || data != 0; }

LRESULT delete_item(HWND hwnd, WPARAM index) {
  ListState* s = list_state_of(hwnd);
  if (!s || !valid(*s, index)) return LB_ERR;
  const int at = static_cast<int>(index);
  const uintptr_t data = s->items[index].data;
  s->items.erase(s->items.begin() + at);
  const int n = count_of(*s);
  if (s->selected == at) s->selected = -1;
  else if (s->selected > at) --s->selected;
  if (s->caret > at || s->caret >= n) s->caret = std::max(0, s->caret - 1);
  if (s->anchor > at || s->anchor >= n) s->anchor = std::max(0, s->anchor - 1);
  s->top = std::clamp(s->top, 0, max_top(hwnd, *s));
  InvalidateRect(hwnd, nullptr, 1);
  update_bars(hwnd);
  if (announces_delete(list_style_of(hwnd), data)) DeleteNotice(hwnd).send(at, data);
  return n;
}

// Takes every item out at once, then tells the parent of each in order.
void remove_all(HWND hwnd) {
  ListState* s = list_state_of(hwnd);
  if (!s) return;
  std::vector<Item> gone;
  gone.swap(s->items);
  s->selected = -1;
  s->caret = s->anchor = s->top = 0;
  InvalidateRect(hwnd, nullptr, 1);
  update_bars(hwnd);
  const uint32_t style = list_style_of(hwnd);
  const DeleteNotice notice(hwnd);
  for (size_t i = 0; i < gone.size(); ++i)
    if (announces_delete(style, gone[i].data)) notice.send(static_cast<int>(i), gone[i].data);
}

LRESULT find_item(HWND hwnd, WPARAM start, LPARAM lparam, bool exact) {
  ListState* s = list_state_of(hwnd);
  if (!s || s->items.empty()) return LB_ERR;
  const uint32_t style = list_style_of(hwnd);
  const int n = count_of(*s);
  const int first = valid(*s, start) ? static_cast<int>(start) + 1 : 0;
  const char* text = reinterpret_cast<const char*>(lparam);
  const std::string wanted = has_strings(style) && text ? text : "";
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const Item& item = s->items[static_cast<size_t>(i)];
    if (!has_strings(style)) {
      if (item.data == static_cast<uintptr_t>(lparam)) return i;
    } else if (exact ? compare_text(item.text, wanted) == 0
                     : compare_text(item.text.substr(0, wanted.size()), wanted) == 0) {
      return i;
    }
  }
  return LB_ERR;
}

// ---- Input -------------------------------------------------------------------------------

// The item under a client point; points outside the items give the nearest one in view.
int list_item_at(HWND hwnd, const ListState& s, int x, int y) {
  const uint32_t style = list_style_of(hwnd);
  const int n = count_of(s);
  if (n == 0) return -1;
  if (multi_column(style)) {
    const int rows = rows_of(hwnd, s);
    const int column = std::max(0, x) / std::max(1, s.column_width) + s.top / rows;
    const int row = std::clamp(y / std::max(1, s.item_height), 0, rows - 1);
    return std::min(n - 1, column * rows + row);
  }
  if (y < 0) return s.top;
  int top = 0;
  for (int i = s.top; i < n; ++i) {
    const int h = height_of(s, style, i);
    if (y < top + h) return i;
    top += h;
  }
  return n - 1;
}

void list_key_down(HWND hwnd, WPARAM key) {
  ListState* s = list_state_of(hwnd);
  if (!s || s->items.empty()) return;
  const uint32_t style = list_style_of(hwnd);
  const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
  const int n = count_of(*s), page = page_of(hwnd, *s);
  const int rows = multi_column(style) ? rows_of(hwnd, *s) : 1;
  int to = s->caret;
  switch (key) {
    case VK_UP: to -= 1; break;
    case VK_DOWN: to += 1; break;
    case VK_LEFT: to -= rows; break;
    case VK_RIGHT: to += rows; break;
    case VK_PRIOR: to -= std::max(1, page - 1); break;
    case VK_NEXT: to += std::max(1, page - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE:
      if (multiple(style)) choose(hwnd, s->caret, false, false, true, false);
      else if (extended(style)) choose(hwnd, s->caret, shift, control, false, false);
      return;
    default: return;
  }
  to = std::clamp(to, 0, n - 1);
  // Multiple selection and Ctrl in extended selection move the focus rectangle only.
  const bool move_only = multiple(style) || (extended(style) && control && !shift);
  choose(hwnd, to, shift, false, false, move_only);
}

// A typed character moves to the next item whose text begins with it.
void char_typed(HWND hwnd, WPARAM ch) {
  ListState* s = list_state_of(hwnd);
  if (!s || s->items.empty() || !has_strings(list_style_of(hwnd)) || ch < ' ' || ch > 0x7E) return;
  const std::string prefix(1, static_cast<char>(ch));
  const LRESULT at = find_item(hwnd, static_cast<WPARAM>(s->caret), reinterpret_cast<LPARAM>(prefix.c_str()), false);
  if (at >= 0) choose(hwnd, static_cast<int>(at), false, false, false, multiple(list_style_of(hwnd)));
}

void button_down(HWND hwnd, WPARAM keys, LPARAM lparam) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  ListState* s = list_state_of(hwnd);
  if (!s) return;
  const int index = list_item_at(hwnd, *s, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
  if (index < 0) return;
  s->tracking = true;
  SetCapture(hwnd);
  choose(hwnd, index, keys & MK_SHIFT, keys & MK_CONTROL, multiple(list_style_of(hwnd)), false);
}

// Dragging with the button held moves a single selection, and the end of an extended
// range, to the item under the pointer.
void list_drag(HWND hwnd, LPARAM lparam) {
  ListState* s = list_state_of(hwnd);
  if (!s || !s->tracking) return;
  const uint32_t style = list_style_of(hwnd);
  if (multiple(style)) return;
  const int index = list_item_at(hwnd, *s, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
  if (index < 0 || index == s->caret) return;
  choose(hwnd, index, extended(style), false, false, false);
}

void end_tracking(HWND hwnd) {
  ListState* s = list_state_of(hwnd);
  if (!s || !s->tracking) return;
  s->tracking = false;
  if (GetCapture() == hwnd) ReleaseCapture();
}

void scroll(HWND hwnd, WPARAM wparam, bool horizontal) {
  ListState* s = list_state_of(hwnd);
  if (!s) return;
  const uint32_t style = list_style_of(hwnd);
  if (horizontal != multi_column(style)) return;
  // Multi-column lists scroll by columns, others by items.
  const int unit = horizontal ? rows_of(hwnd, *s) : 1;
  const int page = horizontal ? std::max(1, static_cast<int>(client_of(hwnd).right) / std::max(1, s->column_width))
                              : std::max(1, page_of(hwnd, *s) - 1);
  int top = s->top / unit;
  switch (LOWORD(wparam)) {
    case SB_LINEUP: top -= 1; break;
    case SB_LINEDOWN: top += 1; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = HIWORD(wparam); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = count_of(*s); break;
    default: return;
  }
  set_top(hwnd, std::max(0, top) * unit);
}

// ---- Creation and the end ----------------------------------------------------------------

// The state record comes with the window; its sizes when the window is made, since
// an owner-drawn list of one item height asks its parent for that height then.
void create_state(HWND hwnd) {
  auto owned = std::make_unique<ListState>();
  const uint32_t style = list_style_of(hwnd);
  owned->has_vscroll = style & WS_VSCROLL;
  owned->has_hscroll = style & WS_HSCROLL;
  SetWindowLongPtr(hwnd, kListStateIndex, reinterpret_cast<LONG_PTR>(owned.release()));
}

void create(HWND hwnd) {
  // Until the list has a font of its own its items are as high as its parent's font.
  HWND parent = GetParent(hwnd);
  HFONT parent_font = parent ? reinterpret_cast<HFONT>(SendMessage(parent, WM_GETFONT, 0, 0)) : nullptr;
  ListState* s = list_state_of(hwnd);
  if (!s) return;
  s->item_height = std::max(1, text_metric(hwnd, parent_font, false));
  s->column_width = kDefaultColumnChars * std::max(1, text_metric(hwnd, parent_font, true));
  if (list_style_of(hwnd) & LBS_OWNERDRAWFIXED) {
    int height = s->item_height;
    measure(hwnd, 0, 0, &height);
    if ((s = list_state_of(hwnd))) s->item_height = height;
  }
  update_bars(hwnd);
}

void destroy_items(HWND hwnd) { remove_all(hwnd); }

void free_state(HWND hwnd) {
  std::unique_ptr<ListState> owned(list_state_of(hwnd));
  SetWindowLongPtr(hwnd, kListStateIndex, 0);
}

LRESULT get_text(const ListState& s, uint32_t style, WPARAM index, char* buffer) {
  if (!valid(s, index) || !buffer) return LB_ERR;
  const Item& item = s.items[index];
  if (!has_strings(style)) {
    // Lists without strings give the item's data.
    std::copy_n(reinterpret_cast<const char*>(&item.data), sizeof(item.data), buffer);
    return static_cast<LRESULT>(sizeof(item.data));
  }
  std::copy(item.text.begin(), item.text.end(), buffer);
  buffer[item.text.size()] = '\0';
  return static_cast<LRESULT>(item.text.size());
}

}  // namespace

void register_list_box_class() {
  WNDCLASS wc;
  wc.style = CS_PARENTDC | CS_DBLCLKS;
  wc.cbWndExtra = kListExtraBytes;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpfnWndProc = ListBoxWndProc;
  wc.lpszClassName = "ListBox";
  register_class(&wc);
}

}  // namespace platwin

using namespace platwin;

LRESULT ListBoxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    create_state(hwnd);
    return DefWindowProc(hwnd, message, wparam, lparam);
  }
  ListState* s = list_state_of(hwnd);
  if (!s) return DefWindowProc(hwnd, message, wparam, lparam);
  const uint32_t style = list_style_of(hwnd);
  switch (message) {
    case WM_CREATE:
      create(hwnd);
      return 0;
    case WM_NCDESTROY:
      free_state(hwnd);
      return DefWindowProc(hwnd, message, wparam, lparam);
    case WM_DESTROY:
      destroy_items(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) list_paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // painting covers the whole client area
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wparam);
      if (!owner_drawn(style)) s->item_height = std::max(1, text_metric(hwnd, s->font, false));
      s->column_width = kDefaultColumnChars * std::max(1, text_metric(hwnd, s->font, true));
      update_bars(hwnd);
      if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SIZE:
      s->top = std::clamp(s->top, 0, max_top(hwnd, *s));
      update_bars(hwnd);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
      s->focused = true;
      list_redraw_item(hwnd, s->caret, ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      end_tracking(hwnd);
      list_redraw_item(hwnd, s->caret, ODA_FOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      button_down(hwnd, wparam, lparam);
      return 0;
    case WM_LBUTTONDBLCLK:
      button_down(hwnd, wparam, lparam);
      if (ListState* now = list_state_of(hwnd); now && !now->items.empty()) list_notify(hwnd, LBN_DBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      list_drag(hwnd, lparam);
      return 0;
    case WM_LBUTTONUP:
      end_tracking(hwnd);
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) != hwnd) s->tracking = false;
      return 0;
    case WM_KEYDOWN:
      list_key_down(hwnd, wparam);
      return 0;
    case WM_CHAR:
      char_typed(hwnd, wparam);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      scroll(hwnd, wparam, message == WM_HSCROLL);
      return 0;

    case LB_ADDSTRING:
      return add_item(hwnd, -1, lparam, true);
    case LB_INSERTSTRING:
      return add_item(hwnd, static_cast<intptr_t>(wparam), lparam, false);
    case LB_DELETESTRING:
      return delete_item(hwnd, wparam);
    case LB_RESETCONTENT:
      remove_all(hwnd);
      return LB_OKAY;
    case LB_GETCOUNT:
      return count_of(*s);
    case LB_GETTEXT:
      return get_text(*s, style, wparam, reinterpret_cast<char*>(lparam));
    case LB_GETTEXTLEN:
      if (!valid(*s, wparam)) return LB_ERR;
      return has_strings(style) ? static_cast<LRESULT>(s->items[wparam].text.size())
                                : static_cast<LRESULT>(sizeof(uintptr_t));
    case LB_GETITEMDATA:
      return valid(*s, wparam) ? static_cast<LRESULT>(s->items[wparam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(*s, wparam)) return LB_ERR;
      s->items[wparam].data = static_cast<uintptr_t>(lparam);
      return LB_OKAY;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return find_item(hwnd, wparam, lparam, message == LB_FINDSTRINGEXACT);

    case LB_GETCURSEL:
      if (single(style)) return s->selected;
      return s->items.empty() ? LB_ERR : s->caret;
    case LB_SETCURSEL: {
      if (!single(style)) return LB_ERR;
      const intptr_t index = static_cast<intptr_t>(wparam);
      std::vector<bool> wanted(s->items.size(), false);
      const bool chosen = valid(*s, wparam);
      if (chosen) {
        wanted[wparam] = true;
        move_caret(hwnd, static_cast<int>(index));
        show_item(hwnd, static_cast<int>(index));
      }
      apply_selection(hwnd, wanted);
      if (chosen) list_redraw_item(hwnd, static_cast<int>(index), ODA_FOCUS);
      return chosen ? index : LB_ERR;
    }
    case LB_GETSEL:
      return valid(*s, wparam) ? (item_selected(*s, style, static_cast<int>(wparam)) ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
      if (single(style)) return LB_ERR;
      const intptr_t index = static_cast<intptr_t>(lparam);
      if (index != -1 && !valid(*s, static_cast<WPARAM>(index))) return LB_ERR;
      std::vector<bool> wanted = selection_of(*s, style);
      if (index == -1) std::fill(wanted.begin(), wanted.end(), wparam != 0);
      else wanted[static_cast<size_t>(index)] = wparam != 0;
      apply_selection(hwnd, wanted);
      return LB_OKAY;
    }
    case LB_SELITEMRANGE: {
      if (single(style)) return LB_ERR;
      std::vector<bool> wanted = selection_of(*s, style);
      const int first = LOWORD(lparam), last = HIWORD(lparam);
      for (int i = std::min(first, last); i <= std::max(first, last) && i < count_of(*s); ++i)
        wanted[static_cast<size_t>(i)] = wparam != 0;
      apply_selection(hwnd, wanted);
      return LB_OKAY;
    }
    case LB_GETSELCOUNT:
      if (single(style)) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](const Item& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (single(style)) return LB_ERR;
      int* out = reinterpret_cast<int*>(lparam);
      const intptr_t room = static_cast<intptr_t>(wparam);
      intptr_t n = 0;
      for (int i = 0; i < count_of(*s) && out && n < room; ++i)
        if (s->items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_GETCARETINDEX:
      return s->items.empty() ? LB_ERR : s->caret;

    case LB_GETTOPINDEX:
      return s->top;
    case LB_SETTOPINDEX:
      if (!valid(*s, wparam) && !(s->items.empty() && wparam == 0)) return LB_ERR;
      set_top(hwnd, static_cast<int>(wparam));
      return LB_OKAY;
    case LB_GETITEMRECT: {
      RECT* out = reinterpret_cast<RECT*>(lparam);
      if (!out || !valid(*s, wparam)) return LB_ERR;
      *out = item_rect(hwnd, *s, static_cast<int>(wparam));
      return 1;
    }
    case LB_GETITEMHEIGHT:
      if (variable(style)) return valid(*s, wparam) ? s->items[wparam].height : LB_ERR;
      return s->item_height;
    case LB_SETITEMHEIGHT: {
      const int height = LOWORD(lparam);
      if (height < 1 || height > kMaxItemHeight) return LB_ERR;
      if (variable(style)) {
        if (!valid(*s, wparam)) return LB_ERR;
        s->items[wparam].height = height;
      } else {
        s->item_height = height;
      }
      s->top = std::clamp(s->top, 0, max_top(hwnd, *s));
      update_bars(hwnd);
      InvalidateRect(hwnd, nullptr, 1);
      return LB_OKAY;
    }
    case LB_SETCOLUMNWIDTH:
      s->column_width = std::max(1, static_cast<int>(wparam));
      update_bars(hwnd);
      InvalidateRect(hwnd, nullptr, 1);
      return LB_OKAY;
    case LB_SETTABSTOPS: {
      if (!(style & LBS_USETABSTOPS)) return 0;
      const int count = static_cast<int>(wparam);
      const int* stops = reinterpret_cast<const int*>(lparam);
      if (count < 0 || (count > 0 && !stops)) return 0;
      std::vector<int> kept(stops, stops + count);
      // Stops must grow from left to right.
      for (int i = 1; i < count; ++i)
        if (kept[static_cast<size_t>(i)] <= kept[static_cast<size_t>(i - 1)]) return 0;
      s->tab_stops.swap(kept);
      InvalidateRect(hwnd, nullptr, 1);
      return 1;
    }
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}
