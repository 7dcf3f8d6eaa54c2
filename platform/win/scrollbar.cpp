// The scroll bar control: its range, page and position (kept in the window's extra bytes),
// its look, and the presses and keys it reports to its parent as WM_HSCROLL / WM_VSCROLL.
// The control never moves its own position: the parent answers each report by setting
// it. The geometry of arrows, track and thumb is the one the window scroll bars use.

#include <algorithm>

#include "platform/win/controls.h"
#include "platform/win/controls_internal.h"
#include "platform/win/dialog.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// The extra bytes: one LONG_PTR slot per value.
enum Slot : int { kMin, kMax, kPos, kPage, kHeld, kTrack, kGrab, kBarFocused, kSlots };
constexpr int slot(Slot s) { return static_cast<int>(s) * static_cast<int>(sizeof(LONG_PTR)); }

// kHeld: the part the left button went down on (an SB_* code + 1, 0 for none), and
// whether it shows pressed (the pointer is over it).
constexpr LONG_PTR kPartMask = 0xFF, kShownPressed = 0x100;
// A held arrow or page repeats: first after a pause, then at a steady rate.
constexpr uintptr_t kRepeatTimer = 1;
constexpr UINT kRepeatDelay = 400, kRepeatRate = 100;
constexpr int kBarFocusInset = 3;  // the focus rectangle inside a focused bar's thumb

LONG_PTR bar_get(HWND hwnd, Slot s) { return GetWindowLongPtr(hwnd, slot(s)); }
void bar_put(HWND hwnd, Slot s, LONG_PTR v) { SetWindowLongPtr(hwnd, slot(s), v); }

bool vertical(HWND hwnd) { return GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT; }

// The highest position: with a page, the page ends at the maximum.
int bar_last_position(HWND hwnd) {
  const int min = int(bar_get(hwnd, kMin)), max = int(bar_get(hwnd, kMax));
  const int64_t page = bar_get(hwnd, kPage);
  return page > 0 ? int(std::max<int64_t>(min, int64_t(max) - page + 1)) : max;
}

int held_part(HWND hwnd) { return int(bar_get(hwnd, kHeld) & kPartMask) - 1; }
bool dragging(HWND hwnd) { return held_part(hwnd) == int(SB_THUMBPOSITION); }

struct Geometry {
  ScrollLayout layout;
  int across = 0;  // the bar's thickness
};

// The layout with the thumb where it is drawn: at the dragged position while dragging.
Geometry geometry(HWND hwnd) {
  RECT c;
  GetClientRect(hwnd, &c);
  const bool v = vertical(hwnd);
  Geometry g;
  g.across = v ? c.right : c.bottom;
  const int min = int(bar_get(hwnd, kMin));
  const int shown = dragging(hwnd) ? int(bar_get(hwnd, kTrack)) : int(bar_get(hwnd, kPos));
  g.layout = scroll_layout(v ? c.bottom : c.right, metric(v ? SM_CYVSCROLL : SM_CXHSCROLL),
                           metric(v ? SM_CYVTHUMB : SM_CXHTHUMB), min, bar_last_position(hwnd), shown);
  return g;
}

// A rectangle `from`..`to` along the bar, across all of it.
RECT along_rect(HWND hwnd, const Geometry& g, int from, int to) {
  return vertical(hwnd) ? RECT{0, from, g.across, to} : RECT{from, 0, to, g.across};
}

bool scrolls(HWND hwnd) { return bar_get(hwnd, kMax) > bar_get(hwnd, kMin) && IsWindowEnabled(hwnd); }

}  // namespace

// ---- Painting ---------------------------------------------------------------------------

// A raised box (arrow or thumb): frame, face, highlight and shadow; pressed: flat with a
// shadow along the top and left.
void paint_raised_box(HDC dc, const RECT& r, bool pressed) {
  FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  const RECT f{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (f.right <= f.left || f.bottom <= f.top) return;
  fill(dc, f.left, f.top, f.right, f.bottom, COLOR_BTNFACE);
  if (pressed) {
    fill(dc, f.left, f.top, f.right, f.top + 1, COLOR_BTNSHADOW);
    fill(dc, f.left, f.top, f.left + 1, f.bottom, COLOR_BTNSHADOW);
    return;
  }
  fill(dc, f.left, f.top, f.right - 1, f.top + 1, COLOR_BTNHIGHLIGHT);
  fill(dc, f.left, f.top, f.left + 1, f.bottom - 1, COLOR_BTNHIGHLIGHT);
  fill(dc, f.right - 1, f.top, f.right, f.bottom, COLOR_BTNSHADOW);
  fill(dc, f.left, f.bottom - 1, f.right, f.bottom, COLOR_BTNSHADOW);
}

// The arrow's triangle: s rows (or columns) of 1, 3, 5 ... pixels from its tip, centred
// in the box; a pressed box shows it one pixel down and right.
void paint_arrow_mark(HDC dc, const RECT& r, bool v, bool towards_start, bool pressed, int colour) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int s = std::max(1, std::min(w, h) / 4);
  const int shift = pressed ? 1 : 0;
  if (v) {
    const int cx = r.left + w / 2 + shift, top = r.top + (h - s) / 2 + shift;
    for (int i = 0; i < s; ++i) {
      const int half = towards_start ? i : s - 1 - i;
      fill(dc, cx - half, top + i, cx + half + 1, top + i + 1, colour);
    }
  } else {
    const int cy = r.top + h / 2 + shift, left = r.left + (w - s) / 2 + shift;
    for (int i = 0; i < s; ++i) {
      const int half = towards_start ? i : s - 1 - i;
      fill(dc, left + i, cy - half, left + i + 1, cy + half + 1, colour);
    }
  }
}

namespace {

void paint_bar(HWND hwnd, HDC dc) {
  RECT c;
  GetClientRect(hwnd, &c);
  const int saved = SaveDC(dc);
  HBRUSH brush = request_colour(hwnd, dc, CTLCOLOR_SCROLLBAR, WM_CTLCOLORSCROLLBAR);
  FillRect(dc, &c, brush);
  FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME));
  const Geometry g = geometry(hwnd);
  const ScrollLayout& l = g.layout;
  const bool v = vertical(hwnd);
  const bool live = scrolls(hwnd);
  const int ink = live ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  const LONG_PTR held = bar_get(hwnd, kHeld);
  const bool pressed = held & kShownPressed;
  if (l.arrow > 0) {
    const RECT start = along_rect(hwnd, g, 0, l.arrow);
    const RECT end = along_rect(hwnd, g, l.length - l.arrow, l.length);
    const bool start_down = pressed && held_part(hwnd) == int(SB_LINEUP);
    const bool end_down = pressed && held_part(hwnd) == int(SB_LINEDOWN);
    paint_raised_box(dc, start, start_down);
    paint_raised_box(dc, end, end_down);
    paint_arrow_mark(dc, start, v, true, start_down, ink);
    paint_arrow_mark(dc, end, v, false, end_down, ink);
  }
  if (live && l.thumb > 0) {
    const RECT thumb = along_rect(hwnd, g, l.thumb_at, l.thumb_at + l.thumb);
    paint_raised_box(dc, thumb, false);
    if (bar_get(hwnd, kBarFocused)) {
      const RECT focus{thumb.left + kBarFocusInset, thumb.top + kBarFocusInset,
                       thumb.right - kBarFocusInset, thumb.bottom - kBarFocusInset};
      if (focus.right > focus.left && focus.bottom > focus.top) DrawFocusRect(dc, &focus);
    }
  }
  RestoreDC(dc, saved);
}

// A change shows at once, as far as the window may draw (WM_SETREDRAW).
void bar_repaint_now(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  paint_bar(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

// ---- State ------------------------------------------------------------------------------

int set_position(HWND hwnd, int pos, bool redraw) {
  const int old = int(bar_get(hwnd, kPos));
  const int now = std::clamp(pos, int(bar_get(hwnd, kMin)), bar_last_position(hwnd));
  bar_put(hwnd, kPos, now);
  if (redraw && now != old) bar_repaint_now(hwnd);
  return old;
}

int set_range(HWND hwnd, int min, int max, bool redraw) {
  const int old = int(bar_get(hwnd, kPos));
  if (min > max) return old;
  bar_put(hwnd, kMin, min);
  bar_put(hwnd, kMax, max);
  bar_put(hwnd, kPage, std::min<int64_t>(bar_get(hwnd, kPage), int64_t(max) - min + 1));
  bar_put(hwnd, kPos, std::clamp(old, min, bar_last_position(hwnd)));
  if (redraw) bar_repaint_now(hwnd);
  return old;
}

LRESULT set_info(HWND hwnd, const SCROLLINFO* info, bool redraw) {
  if (!info || info->cbSize != sizeof(SCROLLINFO)) return bar_get(hwnd, kPos);
  if ((info->fMask & SIF_RANGE) && info->nMin > info->nMax) return bar_get(hwnd, kPos);
  if (info->fMask & SIF_RANGE) {
    bar_put(hwnd, kMin, info->nMin);
    bar_put(hwnd, kMax, info->nMax);
  }
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    const int64_t length = bar_get(hwnd, kMax) - bar_get(hwnd, kMin) + 1;
    const int64_t page = (info->fMask & SIF_PAGE) ? int64_t(info->nPage) : bar_get(hwnd, kPage);
    bar_put(hwnd, kPage, std::min(page, length));
  }
  int pos = int(bar_get(hwnd, kPos));
  if (info->fMask & SIF_POS) pos = info->nPos;
  bar_put(hwnd, kPos, std::clamp(pos, int(bar_get(hwnd, kMin)), bar_last_position(hwnd)));
  if (redraw) bar_repaint_now(hwnd);
  return bar_get(hwnd, kPos);
}

BOOL get_info(HWND hwnd, SCROLLINFO* info) {
  if (!info || info->cbSize != sizeof(SCROLLINFO)) return 0;
  if (info->fMask & SIF_RANGE) {
    info->nMin = int(bar_get(hwnd, kMin));
    info->nMax = int(bar_get(hwnd, kMax));
  }
  if (info->fMask & SIF_PAGE) info->nPage = UINT(bar_get(hwnd, kPage));
  if (info->fMask & SIF_POS) info->nPos = int(bar_get(hwnd, kPos));
  if (info->fMask & SIF_TRACKPOS)
    info->nTrackPos = int(dragging(hwnd) ? bar_get(hwnd, kTrack) : bar_get(hwnd, kPos));
  return (info->fMask & SIF_ALL) != 0;
}

// ---- Input ------------------------------------------------------------------------------

// Tells the parent: WM_HSCROLL or WM_VSCROLL(MAKEWPARAM(code, pos), bar).
void bar_report(HWND hwnd, WPARAM code, int pos = 0) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  const UINT message = vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(parent, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
              reinterpret_cast<LPARAM>(hwnd));
}

int along_of(HWND hwnd, LPARAM lparam) {
  return vertical(hwnd) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
}

bool bar_inside(HWND hwnd, LPARAM lparam) {
  RECT c;
  GetClientRect(hwnd, &c);
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  return x >= 0 && y >= 0 && x < c.right && y < c.bottom;
}

// The part under the pointer (client coordinates), -1 outside the bar.
int part_at(HWND hwnd, LPARAM lparam) {
  if (!bar_inside(hwnd, lparam)) return -1;
  return int(scroll_part_at(geometry(hwnd).layout, along_of(hwnd, lparam)));
}

void set_held(HWND hwnd, int part, bool shown_pressed) {
  const LONG_PTR before = bar_get(hwnd, kHeld);
  const LONG_PTR now = part < 0 ? 0 : LONG_PTR(part + 1) | (shown_pressed ? kShownPressed : 0);
  bar_put(hwnd, kHeld, now);
  if (now != before) bar_repaint_now(hwnd);
}

void press(HWND hwnd, LPARAM lparam) {
  if (!scrolls(hwnd)) return;
  if ((GetWindowLongPtr(hwnd, GWL_STYLE) & WS_TABSTOP) && GetFocus() != hwnd) SetFocus(hwnd);
  const int part = part_at(hwnd, lparam);
  if (part < 0) return;
  SetCapture(hwnd);
  if (part == int(SB_THUMBPOSITION)) {
    const Geometry g = geometry(hwnd);
    bar_put(hwnd, kGrab, along_of(hwnd, lparam) - g.layout.thumb_at);
    bar_put(hwnd, kTrack, bar_get(hwnd, kPos));
    set_held(hwnd, part, false);
    return;
  }
  set_held(hwnd, part, true);
  bar_report(hwnd, WPARAM(part));
  if (held_part(hwnd) == part) SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
}

void drag(HWND hwnd, LPARAM lparam) {
  const Geometry g = geometry(hwnd);
  const int at = along_of(hwnd, lparam) - int(bar_get(hwnd, kGrab));
  const int track = scroll_position_at(g.layout, at, int(bar_get(hwnd, kMin)), bar_last_position(hwnd));
  if (track == bar_get(hwnd, kTrack)) return;
  bar_put(hwnd, kTrack, track);
  bar_repaint_now(hwnd);
  bar_report(hwnd, SB_THUMBTRACK, track);
}

// Ends a press: a dragged thumb reports where it was let go; every press ends with
// SB_ENDSCROLL.
void release(HWND hwnd) {
  const int part = held_part(hwnd);
  if (part < 0) return;
  const int track = int(bar_get(hwnd, kTrack));
  bar_put(hwnd, kHeld, 0);
  KillTimer(hwnd, kRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  bar_repaint_now(hwnd);
  if (part == int(SB_THUMBPOSITION)) bar_report(hwnd, SB_THUMBPOSITION, track);
  bar_report(hwnd, SB_ENDSCROLL);
}

// A held arrow or page repeats while the pointer stays over the part pressed.
void repeat(HWND hwnd) {
  const int part = held_part(hwnd);
  if (part < 0 || part == int(SB_THUMBPOSITION)) {
    KillTimer(hwnd, kRepeatTimer);
    return;
  }
  SetTimer(hwnd, kRepeatTimer, kRepeatRate, nullptr);
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  if (part_at(hwnd, MAKELPARAM(p.x, p.y)) == part) bar_report(hwnd, WPARAM(part));
}

// The keys a bar answers: arrows step a line, Page Up/Down a page, Home/End to the ends.
bool key_code(WPARAM key, WPARAM* code) {
  switch (key) {
    case VK_LEFT: case VK_UP: *code = SB_LINEUP; return true;
    case VK_RIGHT: case VK_DOWN: *code = SB_LINEDOWN; return true;
    case VK_PRIOR: *code = SB_PAGEUP; return true;
    case VK_NEXT: *code = SB_PAGEDOWN; return true;
    case VK_HOME: *code = SB_TOP; return true;
    case VK_END: *code = SB_BOTTOM; return true;
    default: return false;
  }
}

}  // namespace

void register_scroll_bar_class() {
  WNDCLASS wc;
  wc.style = CS_PARENTDC;
  wc.cbWndExtra = kSlots * static_cast<int>(sizeof(LONG_PTR));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpfnWndProc = ScrollBarWndProc;
  wc.lpszClassName = "ScrollBar";
  register_class(&wc);
}

}  // namespace platwin

using namespace platwin;

LRESULT ScrollBarWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paint_bar(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // painting covers the whole bar
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      bar_put(hwnd, kBarFocused, message == WM_SETFOCUS);
      bar_repaint_now(hwnd);
      return 0;
    case SBM_SETPOS:
      return set_position(hwnd, int(wparam), lparam != 0);
    case SBM_GETPOS:
      return bar_get(hwnd, kPos);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
      return set_range(hwnd, int(wparam), int(lparam), message == SBM_SETRANGEREDRAW);
    case SBM_GETRANGE:
      if (int* min = reinterpret_cast<int*>(wparam)) *min = int(bar_get(hwnd, kMin));
      if (int* max = reinterpret_cast<int*>(lparam)) *max = int(bar_get(hwnd, kMax));
      return 0;
    case SBM_SETSCROLLINFO:
      return set_info(hwnd, reinterpret_cast<const SCROLLINFO*>(lparam), wparam != 0);
    case SBM_GETSCROLLINFO:
      return get_info(hwnd, reinterpret_cast<SCROLLINFO*>(lparam));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      press(hwnd, lparam);
      return 0;
    case WM_MOUSEMOVE: {
      const int part = held_part(hwnd);
      if (part == int(SB_THUMBPOSITION))
        drag(hwnd, lparam);
      else if (part >= 0)
        set_held(hwnd, part, part_at(hwnd, lparam) == part);
      return 0;
    }
    case WM_LBUTTONUP:
      release(hwnd);
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) != hwnd) release(hwnd);
      return 0;
    case WM_TIMER:
      if (wparam == kRepeatTimer) {
        repeat(hwnd);
        return 0;
      }
      return DefWindowProc(hwnd, message, wparam, lparam);
    case WM_KEYDOWN: {
      WPARAM code;
      if (!key_code(wparam, &code)) return DefWindowProc(hwnd, message, wparam, lparam);
      if (scrolls(hwnd)) bar_report(hwnd, code);
      return 0;
    }
    case WM_KEYUP: {
      WPARAM code;
      if (!key_code(wparam, &code)) return DefWindowProc(hwnd, message, wparam, lparam);
      if (scrolls(hwnd)) bar_report(hwnd, SB_ENDSCROLL);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}
