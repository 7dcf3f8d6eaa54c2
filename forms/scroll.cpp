// Scrolling the screen window over a screen larger than it: the scroll offsets are the
// screen origin of every region; while a scroll runs, repaints of the numbered windows
// are collected (or drawn by the program's app_paint_window) and asked for at its end.

#include <algorithm>
#include <new>

#include "forms/layer_internal.h"

namespace layer {

namespace {

// Line, page and thumb commands move one scroll offset within its range, and the screen's contents
// are shifted by the opposite amount. While a scroll runs, Scroll_paint merges what the program
// did not draw into one rectangle per window number, and flush_pending turns these into
// invalidations when the scroll ends. Update_screen_scroll refits ranges and offsets to a new
// size, and Reset_screen_scroll takes the screen back to its origin.
constexpr int kLineStep = 16;
// An inside-out rectangle, so the first merge yields the painted rectangle itself: merging 10, 20,
// 50, 60 gives left 10, top 20, right 50, bottom 60.
constexpr RECT kEmptyEntry{0x7fff, 0x7fff, -0x8000, -0x8000};

// Keeps the rectangles already collected when a scroll is under way. On failure pending stays
// null, and painting and flushing then both pass it over.
bool make_pending() {
  Scrolling& s = state().scroll;
  if (s.pending) return true;
  try {
    s.pending = std::make_unique<std::array<RECT, kWindowRecords>>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.pending->fill(kEmptyEntry);
  return true;
}

void flush_pending() {
  Layer& L = state();
  if (!L.scroll.pending) return;
  for (int n = 0; n < kWindowRecords; ++n) {
    const RECT& e = (*L.scroll.pending)[size_t(n)];
    Win_record* r = L.table[size_t(n)];
    if ((e.left < e.right || e.top < e.bottom) && r && r->hwnd) InvalidateRect(r->hwnd, &e, 0);
  }
  L.scroll.pending.reset();
}

void scroll_screen(HWND screen, int code, int position, bool vertical) {
  Layer& L = state();
  Scrolling& s = L.scroll;
  make_pending();
  s.scrolling = true;
  int& offset = vertical ? s.y_offset : s.x_offset;
  const int highest = vertical ? s.max_y : s.max_x;
  const int page = vertical ? s.page_h : s.page_w;
  int next = offset;
  switch (code) {
    case SB_LINEUP: next -= kLineStep; break;
    case SB_LINEDOWN: next += kLineStep; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_THUMBPOSITION: next = position; break;
    case SB_ENDSCROLL:
      flush_pending();
      Layout_msg_strip();
      s.scrolling = false;
      break;
    default: break;
  }
  next = std::clamp(next, 0, std::max(highest, 0));
  if (next != offset) {
    Hide_msg_strip();
    // Going from 0 to 16 gives -16: the contents move up or left as the origin moves down or
    // right.
    const int change = offset - next;
    offset = next;
    ScrollWindow(screen, vertical ? 0 : change, vertical ? change : 0, nullptr, nullptr);
    SetScrollPos(screen, vertical ? SB_VERT : SB_HORZ, next, 1);
  }
}

}  // namespace

void Scroll_paint(HWND hwnd, int window) {
  Layer& L = state();
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  const RECT p = ps.rcPaint;
  // BeginPaint and EndPaint validate the area, so a rectangle the program left undrawn would be
  // lost if it were not merged here.
  if (!app_paint_window(window, p.left, p.top, p.right, p.bottom) && L.scroll.pending) {
    RECT& e = (*L.scroll.pending)[size_t(window)];
    e.left = std::min(e.left, p.left);
    e.top = std::min(e.top, p.top);
    e.right = std::max(e.right, p.right);
    e.bottom = std::max(e.bottom, p.bottom);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace layer

using namespace layer;

void Inq_screen_origin(int* x, int* y) {
  if (x) *x = state().scroll.x_offset;
  if (y) *y = state().scroll.y_offset;
}

void Vscroll_screen(HWND screen, int code, int position) {
  scroll_screen(screen, code, position, true);
}

void Hscroll_screen(HWND screen, int code, int position) {
  scroll_screen(screen, code, position, false);
}

void Update_screen_scroll(HWND screen, int size_type, int width, int height) {
  Layer& L = state();
  Scrolling& s = L.scroll;
  // Hiding the bars can change the client size; a size reported during the reset must not set new
  // ranges.
  if (s.resetting) return;
  s.page_w = int16_t(width);
  s.page_h = int16_t(height);
  if (size_type != int(SIZE_MAXIMIZED)) {
    s.max_y = int16_t(std::max(0, L.max_y - height));
    s.max_x = int16_t(std::max(0, L.max_x - width));
    // With max_y 167 and an offset of 200, dy is 33: the offset drops to 167 and the contents move
    // down by 33.
    const int dy = s.y_offset > s.max_y ? s.y_offset - s.max_y : 0;
    const int dx = s.x_offset > s.max_x ? s.x_offset - s.max_x : 0;
    if (dx || dy) {
      make_pending();
      s.scrolling = true;
      Hide_msg_strip();
      s.y_offset -= dy;
      s.x_offset -= dx;
      ScrollWindow(screen, dx, dy, nullptr, nullptr);
      flush_pending();
      s.scrolling = false;
    }
  }
  SetScrollRange(screen, SB_VERT, 0, s.max_y, 0);
  SetScrollPos(screen, SB_VERT, s.y_offset, 1);
  SetScrollRange(screen, SB_HORZ, 0, s.max_x, 0);
  SetScrollPos(screen, SB_HORZ, s.x_offset, 1);
}

void Reset_screen_scroll(HWND screen) {
  Scrolling& s = state().scroll;
  Hide_msg_strip();
  s.resetting = true;
  ShowScrollBar(screen, SB_BOTH, 0);
  if (s.x_offset || s.y_offset) ScrollWindow(screen, s.x_offset, s.y_offset, nullptr, nullptr);
  s.x_offset = s.y_offset = 0;
  s.max_x = s.max_y = 0;
  s.resetting = false;
}
