// The standard scroll bars of WS_HSCROLL and WS_VSCROLL windows (range, position,
// showing, presses on them) and ScrollWindow. The SB_CTL form of the calls is sent to the
// scroll bar control as its SBM_* message (scrollbar.cpp keeps the control's state).

#include <algorithm>

#include "platform/win/gdi_internal.h"
#include "platform/win/scrollbar.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// The setters store range, page and position in the window's bars entry under the clock's lock,
// keeping the page no longer than the range and the position between the minimum and
// last_position. scroll_layout turns those numbers into pixels, and scroll_part_at and
// scroll_position_at turn pixels back into a part or a position; they take plain numbers, so the
// control in scrollbar.cpp uses them too. A press only sends messages: the position stays put
// until the program answers with a setter. ScrollWindow is separate from this state and moves the
// window's picture and children.
constexpr uint32_t kBarStyle[] = {WS_HSCROLL, WS_VSCROLL};

// Guards the indexing of bars: SB_CTL and SB_BOTH name no single entry there.
bool standard(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// Shows or hides bars by style, and lets the frame be computed again.
void show_bars(Lock& lock, uint32_t handle, int bar, bool show) {
  Window* w = find(handle);
  if (!w) return;
  const uint32_t before = w->style;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != b && bar != SB_BOTH) continue;
    w->bars[b].shown = show;
    if (show) w->style |= kBarStyle[b];
    else w->style &= ~kBarStyle[b];
  }
  // The frame is computed again only when a style bit really changed, so repeated calls with the
  // same answer cost nothing.
  if (w->style != before)
    set_pos_locked(lock, handle, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The highest position: the thumb's page ends at the maximum.
int last_position(const ScrollBar& b) {
  // Range 0 to 99 with a page of 10 ends at 99 - 10 + 1 = 90. A page as long as the range leaves
  // only the minimum, and a page of 0 means no page, so the maximum itself can be reached.
  return b.page > 0 ? std::max(b.min, b.max - static_cast<int>(b.page) + 1) : b.max;
}

}  // namespace

// Places the thumb in proportion to the position. With length 100, arrows and thumb of 16, range 0
// to 100 and position 50, the track is 52, the offset 50 * 52 / 100 = 26 and thumb_at 42. Callers
// pass the last position as max, so the thumb touches the far arrow there.
ScrollLayout scroll_layout(int length, int arrow, int thumb, int min, int max, int pos) {
  ScrollLayout l;
  l.length = std::max(0, length);
  // Too short for both arrows and a thumb: the arrows share the length and no thumb is placed.
  if (l.length < 2 * arrow + thumb) {
    l.arrow = l.length / 2;
    return l;
  }
  l.arrow = arrow;
  l.thumb = thumb;
  const int track = l.length - 2 * arrow - thumb;
  // 64 bits, because the distance between two ints may not fit an int.
  const int64_t span = int64_t(max) - min;
  const int64_t at = span > 0 ? (int64_t(std::clamp(pos, min, max)) - min) * track / span : 0;
  l.thumb_at = arrow + static_cast<int>(at);
  return l;
}

WPARAM scroll_part_at(const ScrollLayout& l, int along) {
  if (along < l.arrow) return SB_LINEUP;
  if (along >= l.length - l.arrow) return SB_LINEDOWN;
  // Without a thumb, what lies between the arrows is split at half the length. With length 41 and
  // arrows of 20, the one pixel left is 20, which is not below 20 and so pages down.
  if (l.thumb == 0) return along < l.length / 2 ? SB_PAGEUP : SB_PAGEDOWN;
  if (along < l.thumb_at) return SB_PAGEUP;
  if (along >= l.thumb_at + l.thumb) return SB_PAGEDOWN;
  return SB_THUMBPOSITION;
}

// The inverse of scroll_layout, for a dragged thumb. A thumb pulled past either arrow is clamped
// to the track and gives exactly min or max; with no room to move the answer is min.
int scroll_position_at(const ScrollLayout& l, int thumb_at, int min, int max) {
  const int track = l.length - 2 * l.arrow - l.thumb;
  if (track <= 0 || l.thumb == 0 || max <= min) return min;
  const int64_t offset = std::clamp(thumb_at - l.arrow, 0, track);
  // Rounded to the nearest position, so that the thumb stays where it was let go.
  const int64_t span = int64_t(max) - min;
  // With a track of 52 and range 0 to 100, position 33 is drawn at offset 17. Back again, (1700 +
  // 26) / 52 gives 33, where plain division would give 32.
  return static_cast<int>(min + (offset * span + track / 2) / track);
}

ScrollLayout window_bar_layout(const Window* w, int bar) {
  const ScrollBar& b = w->bars[bar];
  const bool v = bar == SB_VERT;
  const int length = v ? w->client->bottom - w->client->top : w->client->right - w->client->left;
  return scroll_layout(length, metric(v ? SM_CYVSCROLL : SM_CXHSCROLL),
                       metric(v ? SM_CYVTHUMB : SM_CXHTHUMB), b.min, last_position(b), b.pos);
}

// False also when the page covers the whole range, since the last position is then the minimum.
bool window_bar_live(const Window* w, int bar) {
  const ScrollBar& b = w->bars[bar];
  return !(w->style & WS_DISABLED) && last_position(b) > b.min;
}

// A press on a bar: the scroll code its part asks for, then the end of the scroll.
// Presses are not repeated while held, and the thumb is not dragged.
void press_scroll_bar(Lock& lock, uint32_t handle, int bar, POINT screen) {
  Window* w = find(handle);
  if (!w) return;
  const ScrollBar& b = w->bars[bar];
  const POINT o = client_origin(w);
  const int along = bar == SB_VERT ? screen.y - o.y : screen.x - o.x;
  const WPARAM code = scroll_part_at(window_bar_layout(w, bar), along);
  const UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  // Only a press on the thumb carries a position, and the message holds just its low 16 bits:
  // 70000 arrives as 4464.
  const WORD pos = static_cast<WORD>(code == SB_THUMBPOSITION ? b.pos : 0);
  // An lParam of 0 marks a bar of the window itself; a scroll bar control passes its own handle
  // there. Neither w nor b is read after this send, as the program's handler may change or destroy
  // the window.
  send_locked(lock, handle, message, MAKEWPARAM(static_cast<WORD>(code), pos), 0);
  send_locked(lock, handle, message, SB_ENDSCROLL, 0);
}

}  // namespace platwin

using namespace platwin;

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  if (bar == SB_CTL) {
    // A bad range is refused here because the control answers it with its old position, which the
    // caller could not tell from success.
    if (!IsWindow(hwnd) || min > max) return 0;
    SendMessage(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, WPARAM(min), LPARAM(max));
    return 1;
  }
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !standard(bar) || min > max) return 0;
  ScrollBar& b = w->bars[bar];
  b.min = min;
  b.max = max;
  // The page is cut before the position is clamped, since last_position depends on it. Going from
  // 0 to 99 with page 20 and position 80 to a range of 0 to 9 gives page 10, last position 0 and
  // position 0.
  b.page = std::min<int64_t>(b.page, int64_t(max) - min + 1);
  b.pos = std::clamp(b.pos, min, last_position(b));
  const uint32_t handle = handle_of(hwnd);
  show_bars(lock, handle, bar, min != max);
  if (redraw) paint_scroll_bars(lock, handle);
  return 1;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  if (bar == SB_CTL) {
    if (!IsWindow(hwnd) || !min || !max) return 0;
    SendMessage(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
    return 1;
  }
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !standard(bar) || !min || !max) return 0;
  *min = w->bars[bar].min;
  *max = w->bars[bar].max;
  return 1;
}

// Gives the former position, and also 0 for a bad window or bar. It repaints only if the clamped
// position differs from the old one.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (bar == SB_CTL) return int(SendMessage(hwnd, SBM_SETPOS, WPARAM(pos), redraw));
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !standard(bar)) return 0;
  ScrollBar& b = w->bars[bar];
  const int old = b.pos;
  b.pos = std::clamp(pos, b.min, last_position(b));
  if (redraw && b.pos != old) paint_scroll_bars(lock, handle_of(hwnd));
  return old;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (bar == SB_CTL)
    return int(SendMessage(hwnd, SBM_SETSCROLLINFO, WPARAM(redraw), reinterpret_cast<LPARAM>(info)));
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !standard(bar) || !info || info->cbSize != sizeof(SCROLLINFO)) return 0;
  // Checked before anything is stored, so a refused call leaves the bar unchanged.
  if ((info->fMask & SIF_RANGE) && info->nMin > info->nMax) return 0;
  ScrollBar& b = w->bars[bar];
  if (info->fMask & SIF_RANGE) {
    b.min = info->nMin;
    b.max = info->nMax;
  }
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    const int64_t length = int64_t(b.max) - b.min + 1;
    const int64_t page = (info->fMask & SIF_PAGE) ? int64_t(info->nPage) : int64_t(b.page);
    // Runs for a new range alone too, as the old page may be longer than it.
    b.page = static_cast<UINT>(std::min(page, length));
  }
  if (info->fMask & SIF_POS) b.pos = info->nPos;
  // Clamped even without SIF_POS, because a new range or page can leave the old position outside.
  b.pos = std::clamp(b.pos, b.min, last_position(b));
  const int pos = b.pos;
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    // There must be at least one position to move to: for range 0 to 9, a page of 9 scrolls and a
    // page of 10 does not.
    const bool scrolls = b.max > b.min && int64_t(b.page) <= int64_t(b.max) - b.min;
    // With SIF_DISABLENOSCROLL a bar that has nothing to scroll keeps its present showing instead
    // of being hidden.
    if (scrolls || !(info->fMask & SIF_DISABLENOSCROLL))
      show_bars(lock, handle_of(hwnd), bar, scrolls);
  }
  if (redraw) paint_scroll_bars(lock, handle_of(hwnd));
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (bar == SB_CTL)
    return BOOL(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w || !standard(bar) || !info || info->cbSize != sizeof(SCROLLINFO)) return 0;
  const ScrollBar& b = w->bars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = b.min;
    info->nMax = b.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b.page;
  if (info->fMask & SIF_POS) info->nPos = b.pos;
  // Thumbs of window bars are not dragged, so the track position is the position.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.pos;
  return (info->fMask & SIF_ALL) != 0;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (bar == SB_CTL) return int(SendMessage(hwnd, SBM_GETPOS, 0, 0));
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  return w && standard(bar) ? w->bars[bar].pos : 0;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar == SB_CTL) {
    if (!IsWindow(hwnd)) return 0;
    // The control is a window of its own, so it is shown or hidden whole.
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return 1;
  }
  Lock lock(plat_clock_lock());
  if (!find(hwnd) || !(standard(bar) || bar == SB_BOTH)) return 0;
  show_bars(lock, handle_of(hwnd), bar, show != 0);
  return 1;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT) {
  Lock lock(plat_clock_lock());
  return find(hwnd) && bar <= static_cast<UINT>(SB_BOTH) && bar != static_cast<UINT>(SB_CTL);
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip) {
  std::vector<RECT> hidden = scroll_window_bits(hwnd, dx, dy, rect, clip);
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return 0;
  const int width = w->client->right - w->client->left;
  const int height = w->client->bottom - w->client->top;
  RECT client;
  client.right = width;
  client.bottom = height;
  // Shifted before the strips below are added, because those are already in the coordinates after
  // the scroll.
  w->update.offset_clip(dx, dy, client);
  RECT uncovered;
  if (dx) {
    // The strip lies on the side the picture moved away from: in a width of 200, dx 10 uncovers 0
    // to 10 and dx -10 uncovers 190 to 200.
    uncovered.left = dx > 0 ? 0 : width + dx;
    uncovered.right = dx > 0 ? dx : width;
    uncovered.top = 0;
    uncovered.bottom = height;
    invalidate_locked(w, &uncovered, true);
    // Children that moved along into the strip show parts they did not show before.
    if (!rect) hidden.push_back(uncovered);
  }
  if (dy) {
    uncovered.left = 0;
    uncovered.right = width;
    uncovered.top = dy > 0 ? 0 : height + dy;
    uncovered.bottom = dy > 0 ? dy : height;
    invalidate_locked(w, &uncovered, true);
    if (!rect) hidden.push_back(uncovered);
  }
  if (!rect) {
    // A copy, with each child looked up again, so that the loop does not depend on the list
    // staying the same while children are moved.
    std::vector<uint32_t> children = w->children;
    for (uint32_t c : children) {
      Window* child = find(c);
      if (!child) continue;
      set_pos_locked(lock, c, HWND_TOP, child->rect->left + dx, child->rect->top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  lock.unlock();
  // What could not be moved, its source hidden, is painted afresh, by the children now
  // there too when they moved along.
  for (const RECT& r : hidden)
    RedrawWindow(hwnd, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | (rect ? 0 : RDW_ALLCHILDREN));
  return 1;
}
