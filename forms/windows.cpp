// Numbered windows: the window table and its records, creating, showing, moving,
// collapsing and deleting windows by number, their regions in the layer's screen
// coordinates, and pop-up windows that take window 0's place over saved screen bits.

#include <algorithm>
#include <cstring>
#include <new>

#include "forms/layer_internal.h"

namespace layer {

namespace {

constexpr int kSmallCaptionRows = 11;  // the small caption above the drawing area
constexpr int kSmallCaptionSetting = 12;
constexpr uint32_t kSmallCaptionStyle = 0x4000;

// Keeps the low bits only, which needs kWindowSlots to be a power of two. Numbers that differ only
// in higher bits name the same window, so callers test the slot, not the number, for window 0.
int slot_of(int window) { return window & (kWindowSlots - 1); }

// The platform style of a window's creation flags.
uint32_t window_style_of(int flags, int level) {
  // The topmost level overrides the flags: such a window has no frame or caption, whatever was
  // asked for.
  if (level == kTopmostLevel) return WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (flags & kWinScreenRegion) return WS_POPUP;
  uint32_t style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (flags & kWinCaption) style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  else if (flags & kWinSmallCaption)
    style |= WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | kSmallCaptionStyle;
  // The sizing frame wins when both border flags are given; the thin border also takes away the
  // maximise box set above.
  if (flags & kWinSizingFrame) style |= WS_THICKFRAME | WS_BORDER;
  else if (flags & kWinThinBorder) style = (style | WS_BORDER) & ~WS_MAXIMIZEBOX;
  return style;
}

uint32_t ex_style_of(int flags, int level) {
  if (level == kTopmostLevel) return WS_EX_TOPMOST;
  return (flags & kWinTransparent) ? WS_EX_TRANSPARENT : 0;
}

bool top_level(int flags, int level) {
  return level == kTopmostLevel || (flags & kWinScreenRegion);
}

// The window rectangle whose client area is the drawing area x0..x1, y0..y1 (layer
// coordinates, inclusive): in the parent's client coordinates for children, on the
// desktop for top-level windows. The frame comes from the platform's own arithmetic,
// so the client area is exactly the region.
RECT outer_rect(int flags, int level, int x0, int y0, int x1, int y1) {
  Layer& L = state();
  // RECT's right and bottom edges are exclusive, so a region 0..99 becomes 0..100, 100 pixels
  // wide.
  RECT r{x0, y0, x1 + 1, y1 + 1};
  // Layer coordinates become client coordinates of the screen window by taking off the scroll
  // offset; a screen region is on the desktop already. With x0 = 50 and an offset of 20, left is
  // 30.
  if (!(flags & kWinScreenRegion)) {
    r.left -= L.scroll.x_offset;
    r.right -= L.scroll.x_offset;
    r.top -= L.scroll.y_offset;
    r.bottom -= L.scroll.y_offset;
    // A topmost window is placed on the desktop, so the origin of the screen window's client area
    // is added: 30 becomes 130 when that origin is at 100.
    if (level == kTopmostLevel && L.screen) {
      POINT o{0, 0};
      ClientToScreen(L.screen, &o);
      r.left += o.x;
      r.right += o.x;
      r.top += o.y;
      r.bottom += o.y;
    }
  }
  const uint32_t style = window_style_of(flags, level);
  AdjustWindowRectEx(&r, style, 0, ex_style_of(flags, level));
  // The platform's arithmetic leaves no room for the small caption, so its rows are added above
  // the frame. Inq_win_region must take off the same amount.
  if (style & kSmallCaptionStyle) r.top -= kSmallCaptionRows;
  return r;
}

// A null name becomes an empty one, and a longer name than kWinNameMax is cut.
void set_name(Win_record* r, const char* name) {
  r->name = name ? name : "";
  if (r->name.size() > size_t(kWinNameMax)) r->name.resize(kWinNameMax);
}

// Everything of a record but window 0's chain of saved records.
std::unique_ptr<Win_record> take_record(Win_record& r) {
  auto copy = std::make_unique<Win_record>();
  // The chain is lifted out before the move and put back after it; otherwise it would travel into
  // the saved copy, and the record in the table would lose the windows saved earlier.
  std::vector<std::unique_ptr<Win_record>> chain = std::move(r.saved);
  *copy = std::move(r);
  r.saved = std::move(chain);
  copy->saved.clear();
  return copy;
}

// The reverse of take_record: everything but the chain is overwritten. The caller passes the
// chain's last entry, which is then empty and has to be popped.
void put_record(Win_record& r, std::unique_ptr<Win_record> from) {
  std::vector<std::unique_ptr<Win_record>> chain = std::move(r.saved);
  r = std::move(*from);
  r.saved = std::move(chain);
}

// A copy of an 8 x 8 pattern bitmap, so that a pop-up owns the pattern it starts with.
HBITMAP copy_pattern(HDC dc, HBITMAP pattern) {
  if (!pattern) return nullptr;
  HDC from = CreateCompatibleDC(dc), to = CreateCompatibleDC(dc);
  HBITMAP copy = CreateCompatibleBitmap(dc, kPatternRows, kPatternRows);
  HGDIOBJ old_from = SelectObject(from, pattern);
  HGDIOBJ old_to = SelectObject(to, copy);
  BitBlt(to, 0, 0, kPatternRows, kPatternRows, from, 0, 0, SRCCOPY);
  // Both bitmaps are taken out before their contexts are deleted, since a bitmap can be selected
  // into only one context at a time and the copy is needed elsewhere.
  SelectObject(from, old_from);
  SelectObject(to, old_to);
  DeleteDC(from);
  DeleteDC(to);
  return copy;
}

// While a pop-up is being taken away: no refresh events, no erasing of the screen window.
struct SuppressRefresh {
  // A plain flag, not a count: the end of the scope clears it however the scope is left, so two of
  // these must not overlap.
  SuppressRefresh() { state().suppress_refresh = true; }
  ~SuppressRefresh() { state().suppress_refresh = false; }
};

}  // namespace

// Null for a number beyond the records or a slot not in use. While a pop-up is open, slot 0 gives
// the pop-up's record, because it is overwritten in place.
Win_record* record(int window) {
  const int slot = slot_of(window);
  if (slot >= kWindowRecords) return nullptr;
  return state().table[size_t(slot)];
}

bool drawable(const Win_record* r) { return r && r->displayed && !r->collapsed && r->dc; }

// The clip is in window coordinates, starting at the window's own corner: a region 10..109 gives a
// clip_x2 of 99.
void init_attrs(Win_record* r, int x0, int y0, int x1, int y1) {
  Draw_attrs a;
  a.clip_x2 = int16_t(x1 - x0);
  a.clip_y2 = int16_t(y1 - y0);
  a.fg = uint32_t(state().highest_index);
  a.bg = 0;
  r->attrs = a;
}

// Needs the attributes filled in and the context stored. The palette goes in first, so that the
// colours and the pen are set in a context that already has it.
void prepare_dc(Win_record* r) {
  Layer& L = state();
  if (!r->dc) return;
  if (L.palette) {
    SelectPalette(r->dc, L.palette, 0);
    RealizePalette(r->dc);
  }
  SetTextColor(r->dc, fg_colour(r));
  make_pen(r);
  SetBkColor(r->dc, slot_colour(r->attrs.bg));
  SetBkMode(r->dc, TRANSPARENT);
}

// Has to run while the context is still valid, which is why both window procedures call it on
// WM_DESTROY.
void release_gdi(Win_record* r) {
  if (r->dc) {
    // A pen cannot be deleted while selected, so a stock pen takes its place; what comes out is
    // deleted only if it is the pen the record owns.
    HGDIOBJ replaced = SelectObject(r->dc, GetStockObject(BLACK_PEN));
    if (replaced && replaced == r->pen) DeleteObject(replaced);
    // The shared palette is taken out of the dying context, not deleted, as other windows use it.
    SelectPalette(r->dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
  }
  r->pen = nullptr;
  // The patterns the window and its saved attributes hold, each once.
  std::vector<HBITMAP> patterns;
  // Saved attributes may hold the same handle as the current ones: with A current and A and B on
  // the stack, A and B are each deleted once.
  if (r->attrs.pattern) patterns.push_back(r->attrs.pattern);
  for (const Draw_attrs& a : r->stack)
    if (a.pattern && std::find(patterns.begin(), patterns.end(), a.pattern) == patterns.end())
      patterns.push_back(a.pattern);
  for (HBITMAP p : patterns) DeleteObject(p);
  // Cleared so that a second call finds nothing left to delete.
  r->attrs.pattern = nullptr;
  r->stack.clear();
}

// Runs from WM_DESTROY. Window 0, and with it a closing pop-up, keeps its table entry. The delete
// event is for windows that go by other means than Delete_win, which marks its own slot in
// L.deleting.
void Release_win_slot(HWND hwnd) {
  Layer& L = state();
  const int slot = Find_win_slot(hwnd);
  if (slot <= 0) return;
  if (slot != L.deleting) Post_delete_event(slot);
  L.table[size_t(slot)] = nullptr;
}

}  // namespace layer

using namespace layer;

// Takes the lowest free slot. The first window made becomes window 0 and gets a record only: no
// platform window is created for it here. Returns -1 when the records are used up or the platform
// refuses the window.
int Create_win_ex(int flags, int level, const char* name, int x0, int y0, int x1, int y1,
                  int* window) {
  Layer& L = state();
  int slot = 0;
  while (slot < kWindowRecords && L.table[size_t(slot)]) ++slot;
  if (slot >= kWindowRecords) return -1;
  // The table points into the fixed records, and a null entry means a free slot; resetting the
  // record clears what an earlier window left in it.
  Win_record* r = &L.records[size_t(slot)];
  *r = Win_record();
  L.table[size_t(slot)] = r;
  init_attrs(r, x0, y0, x1, y1);
  r->level = int16_t(level);
  r->flags = uint8_t(flags);
  r->changes = kChangeAlways;
  set_name(r, name);
  if (slot == 0) {
    if (window) *window = 0;
    return 0;
  }
  const uint32_t style = window_style_of(flags, level);
  const uint32_t ex_style = ex_style_of(flags, level);
  const RECT outer = outer_rect(flags, level, x0, y0, x1, y1);
  const bool child = !top_level(flags, level);
  // For a child window the platform reads the menu argument as an identifier, so the slot number
  // can be passed there.
  const uintptr_t id = (child || (flags & kWinTransparent)) ? uintptr_t(slot) : 0;
  HWND hwnd = CreateWindowEx(ex_style, L.window_class.c_str(), r->name.c_str(), style,
                             outer.left, outer.top, outer.right - outer.left,
                             outer.bottom - outer.top, L.screen, reinterpret_cast<HMENU>(id),
                             L.instance, nullptr);
  if (!hwnd) {
    // A window the platform refused takes no number.
    L.table[size_t(slot)] = nullptr;
    return -1;
  }
  // Until the handle is stored, Find_win_slot cannot match it, so messages sent during
  // CreateWindowEx leave the record alone.
  r->hwnd = hwnd;
  // Create_popup_win looks at this handle to decide whether a pop-up must be topmost too.
  if (level == kTopmostLevel) L.topmost = hwnd;
  if (style & kSmallCaptionStyle) Set_small_caption(hwnd, kSmallCaptionSetting);
  r->dc = GetDC(hwnd);
  prepare_dc(r);
  if (window) *window = slot;
  return 0;
}

// The first argument is ignored here and in the two variants below; all three create the window
// with an empty name.
int Create_win(int, int x0, int y0, int x1, int y1, int* window) {
  return Create_win_ex(0, 0, nullptr, x0, y0, x1, y1, window);
}

int Create_framed_win(int, int x0, int y0, int x1, int y1, int* window) {
  return Create_win_ex(kWinSizingFrame, 0, nullptr, x0, y0, x1, y1, window);
}

int Create_win_at_level(int, int level, int x0, int y0, int x1, int y1, int* window) {
  return Create_win_ex(0, level, nullptr, x0, y0, x1, y1, window);
}

// Windows are created hidden and appear only here; a second call for a displayed window returns
// -1.
int Display_win(int window) {
  Win_record* r = record(window);
  if (!r || r->displayed) return -1;
  SetWindowPos(r->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // A window collapsed while hidden had only its flag set, so it is shown minimised now.
  ShowWindow(r->hwnd, r->collapsed ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
  // Showing raises no refresh event: the program draws a window it has just shown.
  ValidateRect(r->hwnd, nullptr);
  // Set after showing, so that WM_WINDOWPOSCHANGING, which looks only at displayed windows, posts
  // no collapse event for the call above.
  r->displayed = 1;
  return 0;
}

// Takes a region in the same coordinates as creation. Window 0 is left as it is, with success. The
// clip in the attributes does not change here; the move and size flags are set as WM_MOVE and
// WM_SIZE arrive.
int Modify_win_region(int window, int x0, int y0, int x1, int y1) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (slot_of(window) == 0) return 0;
  const RECT outer = outer_rect(r->flags, r->level, x0, y0, x1, y1);
  MoveWindow(r->hwnd, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
             1);
  return 0;
}

namespace {

// The collapsed flag first, so that the window procedure sees no change of the user's.
int set_collapsed(int window, bool collapsed) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->collapsed = collapsed;
  // For a hidden window the flag alone is kept, and Display_win acts on it later; window 0 is not
  // minimised from here either.
  if (r->displayed && slot_of(window) != 0) {
    ShowWindow(r->hwnd, collapsed ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
    UpdateWindow(r->hwnd);
  }
  return 0;
}

}  // namespace

int Collapse_win(int window) { return set_collapsed(window, true); }
int Uncollapse_win(int window) { return set_collapsed(window, false); }

int Inq_win_collapse(int window, int* flag) {
  Win_record* r = record(window);
  if (flag) *flag = r ? r->collapsed : 0;
  return r ? 0 : -1;
}

int Set_win_collapse_pos(int window, int x, int y) {
  Layer& L = state();
  Win_record* r = record(window);
  if (!r) return -1;
  WINDOWPLACEMENT p;
  if (!GetWindowPlacement(r->hwnd, &p)) return -1;
  // The platform ignores ptMinPosition without this flag.
  p.flags = WPF_SETMINPOSITION;
  // Clamped to -1..max_x: with max_x at 639, 700 becomes 639 and -5 becomes -1. The inner max
  // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
  p.ptMinPosition.x = std::clamp(x, -1, std::max(L.max_x, -1));
  p.ptMinPosition.y = std::clamp(y, -1, std::max(L.max_y, -1));
  // Setting a placement also applies its show command, which would bring up a window not yet
  // displayed.
  if (!r->displayed) p.showCmd = SW_HIDE;
  return SetWindowPlacement(r->hwnd, &p) ? 0 : -1;
}

// Both pointers must be valid, unlike in most of the inquiries here; they receive 0 even when the
// call fails.
int Inq_win_collapse_pos(int window, int* x, int* y) {
  *x = 0;
  *y = 0;
  Win_record* r = record(window);
  if (!r || !r->hwnd) return -1;
  WINDOWPLACEMENT p;
  if (!GetWindowPlacement(r->hwnd, &p)) return -1;
  *x = p.ptMinPosition.x;
  *y = p.ptMinPosition.y;
  return 0;
}

LRESULT Default_win_proc(int window, UINT message, WPARAM wparam, LPARAM lparam) {
  Win_record* r = record(window);
  return DefWindowProc(r ? r->hwnd : nullptr, message, wparam, lparam);
}

// Refuses window 0, also when a larger number masks down to slot 0. Pens and patterns are released
// by the WM_DESTROY that DestroyWindow sends before it returns.
int Delete_win(int window) {
  Layer& L = state();
  if (window <= 0) return -1;
  Win_record* r = record(window);
  if (!r || slot_of(window) == 0) return -1;
  if (r->level == kTopmostLevel) L.topmost = nullptr;
  // Tells Release_win_slot that the program asked for this, so no delete event is posted; it must
  // be set before the window is destroyed.
  L.deleting = slot_of(window);
  DestroyWindow(r->hwnd);
  L.deleting = -1;
  L.table[size_t(slot_of(window))] = nullptr;
  return 0;
}

int Clear_win(int window) {
  Win_record* r = record(window);
  if (!r) return -1;
  // A hidden or collapsed window has nothing to clear, and that counts as success.
  if (!drawable(r)) return 0;
  RECT c;
  GetClientRect(r->hwnd, &c);
  FillRect(r->dc, &c, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  return 0;
}

// Works back from the platform window to the region given at creation, undoing outer_rect. Each
// output pointer may be null.
int Inq_win_region(int window, int* x0, int* y0, int* x1, int* y1) {
  Layer& L = state();
  Win_record* r = record(window);
  if (!r) return -1;
  RECT region;
  RECT client;
  GetClientRect(r->hwnd, &client);
  // A minimised window has no useful client area, so it takes the other branch; window 0 always
  // comes this way.
  if (slot_of(window) == 0 || IsZoomed(r->hwnd) || !IsIconic(r->hwnd)) {
    POINT o{0, 0};
    if (r->hwnd != L.screen) {
      ClientToScreen(r->hwnd, &o);
      // The corner goes from the desktop into the screen window's client area, except for a screen
      // region, which is kept in desktop coordinates.
      if (!(r->flags & kWinScreenRegion)) ScreenToClient(L.screen, &o);
    }
    // Back to inclusive edges: a client area 100 wide at 30 gives 30..129.
    region = {o.x, o.y, o.x + client.right - 1, o.y + client.bottom - 1};
    if (r->flags & kWinScreenRegion) {
      if (x0) *x0 = region.left;
      if (y0) *y0 = region.top;
      if (x1) *x1 = region.right;
      if (y1) *y1 = region.bottom;
      return 0;
    }
  } else {
    // A collapsed window: the drawing area of its restored place.
    WINDOWPLACEMENT p;
    GetWindowPlacement(r->hwnd, &p);
    // Adjusting an empty rectangle yields the frame's widths, negative at left and top. With a
    // frame of 4, left is -4 and right is 4, so a restored window at 26..134 gives a drawing area
    // of 30..129.
    RECT frame{0, 0, 0, 0};
    // The minimised bit is dropped, as the frame wanted is the restored window's.
    const uint32_t style = uint32_t(GetWindowLong(r->hwnd, GWL_STYLE)) & ~WS_MINIMIZE;
    AdjustWindowRectEx(&frame, style, 0, uint32_t(GetWindowLong(r->hwnd, GWL_EXSTYLE)));
    if (style & kSmallCaptionStyle) frame.top -= kSmallCaptionRows;
    region = {p.rcNormalPosition.left - frame.left, p.rcNormalPosition.top - frame.top,
              p.rcNormalPosition.right - frame.right - 1,
              p.rcNormalPosition.bottom - frame.bottom - 1};
    if (r->level == kTopmostLevel) {
      POINT o{0, 0};
      ClientToScreen(L.screen, &o);
      region = {region.left - o.x, region.top - o.y, region.right - o.x, region.bottom - o.y};
    }
    if (r->flags & kWinScreenRegion) {
      if (x0) *x0 = region.left;
      if (y0) *y0 = region.top;
      if (x1) *x1 = region.right;
      if (y1) *y1 = region.bottom;
      return 0;
    }
  }
  // Adds the scroll offset that outer_rect took off, giving layer coordinates again.
  if (x0) *x0 = region.left + L.scroll.x_offset;
  if (y0) *y0 = region.top + L.scroll.y_offset;
  if (x1) *x1 = region.right + L.scroll.x_offset;
  if (y1) *y1 = region.bottom + L.scroll.y_offset;
  return 0;
}

int Inq_win_screen(int window, int* screen) {
  if (!record(window)) return -1;
  if (screen) *screen = 0;
  return 0;
}

int Inq_win_obscured(int, int* flag) {
  if (flag) *flag = 0;
  return 0;
}

int Set_win_min_max_size(int window, int min_w, int min_h, int max_w, int max_h) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->min_w = int16_t(min_w);
  r->min_h = int16_t(min_h);
  r->max_w = int16_t(max_w);
  r->max_h = int16_t(max_h);
  return 0;
}

int Set_win_resize_hint(int window, int a, int b) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->hint_a = int16_t(a);
  r->hint_b = int16_t(b);
  return 0;
}

int Set_win_name(int window, const char* name) {
  Win_record* r = record(window);
  if (!r) return -1;
  // Stored first, so that the title shows the name as cut by set_name.
  set_name(r, name);
  SetWindowText(r->hwnd, r->name.c_str());
  return 0;
}

int Set_screen_name(const char* name) { return Set_win_name(0, name); }

// An unknown number is ignored and still returns 0; the same holds for Lower_win.
int Raise_win(int window) {
  if (Win_record* r = record(window))
    SetWindowPos(r->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return 0;
}

int Lower_win(int window) {
  if (Win_record* r = record(window))
    SetWindowPos(r->hwnd, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE);
  return 0;
}

HDC Inq_win_dc(int window) {
  Win_record* r = record(window);
  return r ? r->dc : nullptr;
}

HWND Inq_win_hwnd(int window) {
  Win_record* r = record(window);
  return r ? r->hwnd : nullptr;
}

int Inq_frame_width() { return GetSystemMetrics(SM_CXFRAME); }
int Inq_frame_height() { return GetSystemMetrics(SM_CYFRAME); }
int Inq_caption_height() { return GetSystemMetrics(SM_CYCAPTION); }

// Null is refused first, since a record without a platform window holds a null handle and would
// match. With a pop-up open, slot 0 matches the pop-up, and the screen window's own handle is not
// found.
int Find_win_slot(HWND hwnd) {
  if (!hwnd) return -1;
  const Layer& L = state();
  for (int i = 0; i < kWindowRecords; ++i)
    if (L.table[size_t(i)] && L.table[size_t(i)]->hwnd == hwnd) return i;
  return -1;
}

HDC Find_win_dc(HWND hwnd) {
  const int slot = Find_win_slot(hwnd);
  return slot < 0 ? nullptr : state().table[size_t(slot)]->dc;
}

// ---- Pop-up windows --------------------------------------------------------------------

int Begin_popup(int, int, int* window) {
  Layer& L = state();
  if (window) *window = 0;
  // A repeated call changes nothing and succeeds; the first one handles the waiting messages
  // before the mode begins.
  if (L.popup_mode) return 0;
  Pump_messages();
  L.popup_mode = true;
  return 0;
}

// Refused while a pop-up is open, so the order is Begin_popup, then each Create_popup_win with its
// Delete_popup_win, then this.
int End_popup(int window) {
  Layer& L = state();
  Win_record* r0 = L.table[0];
  if (window != 0 || !L.popup_mode || !r0 || !r0->saved.empty()) return -1;
  L.popup_mode = false;
  return 0;
}

// Saves window 0's record on the chain and turns the record in the table into the pop-up's, so
// drawing to window 0 reaches the pop-up. Calls may nest, each adding one saved record.
int Create_popup_win(int window, int x0, int y0, int x1, int y1) {
  Layer& L = state();
  Win_record* r0 = L.table[0];
  if (window != 0 || !L.popup_mode || !r0) return -1;
  const int width = x1 - x0 + 1, height = y1 - y0 + 1;
  if (width <= 0 || height <= 0) return -1;
  try {
    r0->saved.push_back(take_record(*r0));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  Win_record& under = *r0->saved.back();
  // The pop-up starts with window 0's attributes and a pattern of its own.
  r0->attrs = under.attrs;
  // release_gdi deletes the pattern of a window being destroyed; with a shared handle, closing the
  // pop-up would take the pattern of the window beneath.
  r0->attrs.pattern = copy_pattern(under.dc, under.attrs.pattern);
  r0->stack.clear();
  r0->attrs.clip_x1 = r0->attrs.clip_y1 = 0;
  r0->attrs.clip_x2 = int16_t(x1 - x0);
  r0->attrs.clip_y2 = int16_t(y1 - y0);
  // The old pen handle still belongs to the window beneath.
  r0->pen = nullptr;
  r0->saved_bits = nullptr;
  r0->displayed = 1;
  r0->collapsed = 0;
  // Placed where the region lies on the screen window's drawing area, kept on the screen.
  POINT at{x0 - L.scroll.x_offset, y0 - L.scroll.y_offset};
  ClientToScreen(L.screen, &at);
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  // On a screen 800 wide, a pop-up of width 100 that would start at 750 is moved to 700.
  if (at.x + width > screen_w) at.x = screen_w - width;
  if (at.y + height > screen_h) at.y = screen_h - height;
  // An ordinary pop-up would open behind a topmost window, so it becomes topmost whenever one
  // exists.
  const bool topmost = L.topmost != nullptr;
  r0->level = int16_t(topmost ? kTopmostLevel : 0);
  HWND hwnd = CreateWindowEx(topmost ? WS_EX_TOPMOST : 0, L.window_class.c_str(),
                             r0->name.c_str(), WS_POPUP, at.x, at.y, width, height, under.hwnd,
                             nullptr, L.instance, nullptr);
  if (!hwnd) {
    // Undoes the steps above: the pattern copy is deleted, the saved record moves back and its
    // empty entry leaves the chain.
    if (r0->attrs.pattern) DeleteObject(r0->attrs.pattern);
    put_record(*r0, std::move(r0->saved.back()));
    r0->saved.pop_back();
    return -1;
  }
  r0->hwnd = hwnd;
  r0->dc = GetDC(hwnd);
  prepare_dc(r0);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ShowWindow(hwnd, SW_SHOW);
  // Without this a WM_PAINT would follow, and Layer_paint would post a refresh event for window 0.
  ValidateRect(hwnd, nullptr);
  SetActiveWindow(hwnd);
  // Mouse messages now go to the pop-up even when the pointer is outside it.
  SetCapture(hwnd);
  // What the screen shows under the pop-up, to be given back when it closes.
  HDC mem = CreateCompatibleDC(r0->dc);
  // Made from the window's context, because a new memory context holds a monochrome bitmap and
  // would give another one.
  r0->saved_bits = CreateCompatibleBitmap(r0->dc, width, height);
  HGDIOBJ old = SelectObject(mem, r0->saved_bits);
  BitBlt(mem, 0, 0, width, height, r0->dc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  return 0;
}

int Open_popup_win(int window, int x0, int y0, int x1, int y1) {
  return Create_popup_win(window, x0, y0, x1, y1);
}

// Closes the innermost pop-up: the saved picture is drawn back, the window destroyed, and the
// record beneath returned to the table. Fails when no pop-up is open.
int Delete_popup_win(int window) {
  Layer& L = state();
  Win_record* r0 = L.table[0];
  if (window != 0 || !L.popup_mode || !r0 || r0->saved.empty()) return -1;
  HWND popup = r0->hwnd;
  if (r0->saved_bits) {
    BITMAP b;
    // The size comes from the bitmap itself, as the record keeps no region.
    GetObject(r0->saved_bits, sizeof b, &b);
    HDC mem = CreateCompatibleDC(r0->dc);
    HGDIOBJ old = SelectObject(mem, r0->saved_bits);
    BitBlt(r0->dc, 0, 0, b.bmWidth, b.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(r0->saved_bits);
    r0->saved_bits = nullptr;
  }
  Win_record& restored = *r0->saved.back();
  if (L.topmost) {
    // With one saved record the last pop-up is closing and the topmost window comes to the front;
    // with more, it is the pop-up just beneath.
    HWND again = r0->saved.size() == 1 ? L.topmost : restored.hwnd;
    SetWindowPos(again, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  {
    // The paint and erase messages caused by the closing are pumped while the flag is on, so they
    // neither post refresh events nor wipe the screen window.
    SuppressRefresh quiet;
    DestroyWindow(popup);
    Pump_messages();
  }
  // Only after the destruction: WM_DESTROY still has to find the pop-up's record in slot 0 to
  // release its pen and pattern.
  put_record(*r0, std::move(r0->saved.back()));
  r0->saved.pop_back();
  // An outer pop-up gets the mouse capture back; after the last one it is released.
  if (!r0->saved.empty()) SetCapture(r0->hwnd);
  else ReleaseCapture();
  if (r0->hwnd) SetActiveWindow(r0->hwnd);
  return 0;
}
