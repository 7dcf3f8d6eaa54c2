// Default painting of a window's frame, for WM_NCPAINT, WM_NCACTIVATE and WM_SETTEXT
// when the program leaves them to DefWindowProc. The look is plain and fixed: a line in
// COLOR_WINDOWFRAME round the window, the sizing or dialog band in the border colour, the
// caption in the caption colour with a line below it, the system, minimise and maximise
// boxes as boxes in COLOR_BTNFACE, the title centred between them in the caption text
// colour, the menu row with its items (menu_paint.cpp) and scroll bars drawn as the scroll
// bar control draws itself (arrows, track and thumb). Widths and the bars' parts are the
// metrics table's and the hit test's, so what is painted is exactly where a press finds it.

#include <string>

#include "platform/win/controls_internal.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/menu_layout.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// What the frame is made of, read under the window system's lock; painting happens
// without it (the drawing code takes it to find where the window shows).
struct FrameLayout {
  int width = 0, height = 0;
  Insets in;
  uint32_t style = 0;
  bool menu_bar = false;
  MenuView menu;  // the bar's items, when it has one
  RECT client;  // window coordinates
  std::string title;
  struct Bar {
    ScrollLayout layout;
    bool live = false;  // thumb and black arrows
  } bars[2];          // SB_HORZ, SB_VERT
};

FrameLayout frame_layout(const Window* w) {
  FrameLayout layout;
  layout.width = w->rect->right - w->rect->left;
  layout.height = w->rect->bottom - w->rect->top;
  layout.in = frame_insets(w->style, w->ex_style);
  layout.style = w->style;
  layout.menu_bar = has_menu_bar(w);
  layout.menu = bar_view(w);
  layout.client = w->client;
  layout.title = w->text;
  for (int bar : {SB_HORZ, SB_VERT}) {
    layout.bars[bar].layout = window_bar_layout(w, bar);
    layout.bars[bar].live = window_bar_live(w, bar);
  }
  return layout;
}

class FramePainter {
 public:
  FramePainter(HWND hwnd, const FrameLayout& layout, bool active)
      : hwnd_(hwnd), dc_(GetWindowDC(hwnd)), f_(layout), active_(active) {}
  ~FramePainter() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  FramePainter(const FramePainter&) = delete;
  FramePainter& operator=(const FramePainter&) = delete;

  void paint() {
    if (!dc_) return;
    if (f_.style & WS_MINIMIZE) {
      outline(RECT{0, 0, f_.width, f_.height});
      fill(RECT{1, 1, f_.width - 1, f_.height - 1}, caption_colour());
      return;
    }
    if (f_.in.x > 0 || f_.in.y > 0) {
      outline(RECT{0, 0, f_.width, f_.height});
      const int border = active_ ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER;
      // The band inside the line, as wide as the frame's metrics.
      fill(RECT{1, 1, f_.width - 1, f_.in.y}, border);
      fill(RECT{1, f_.height - f_.in.y, f_.width - 1, f_.height - 1}, border);
      fill(RECT{1, f_.in.y, f_.in.x, f_.height - f_.in.y}, border);
      fill(RECT{f_.width - f_.in.x, f_.in.y, f_.width - 1, f_.height - f_.in.y}, border);
    }
    const int left = f_.in.x, right = f_.width - f_.in.x;
    int top = f_.in.y;
    if (f_.in.caption > 0) {
      caption(left, top, right);
      top += f_.in.caption;
    }
    if (f_.menu_bar) {
      const int rows = menu_bar_height();
      draw_bar(dc_, f_.menu, RECT{left, top, right, top + rows - 1});
      fill(RECT{left, top + rows - 1, right, top + rows}, COLOR_WINDOWFRAME);
    }
    scroll_bars();
  }

  // The scroll bars and their corner alone.
  void scroll_bars() {
    if (!dc_) return;
    const RECT& c = f_.client;
    const bool vertical = f_.style & WS_VSCROLL, horizontal = f_.style & WS_HSCROLL;
    const int cx = metric(SM_CXVSCROLL), cy = metric(SM_CYHSCROLL);
    if (vertical) bar(RECT{c.right, c.top, c.right + cx, c.bottom}, SB_VERT);
    if (horizontal) bar(RECT{c.left, c.bottom, c.right, c.bottom + cy}, SB_HORZ);
    if (vertical && horizontal) fill(RECT{c.right, c.bottom, c.right + cx, c.bottom + cy}, COLOR_BTNFACE);
  }

 private:
  int caption_colour() const { return active_ ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION; }

  void fill(const RECT& r, int colour) { FillRect(dc_, &r, GetSysColorBrush(colour)); }
  void outline(const RECT& r) {
    fill(RECT{r.left, r.top, r.right, r.top + 1}, COLOR_WINDOWFRAME);
    fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_WINDOWFRAME);
    fill(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, COLOR_WINDOWFRAME);
    fill(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, COLOR_WINDOWFRAME);
  }
  // A caption box: face colour, with a line on the side that faces the caption.
  void box(int left, int top, int bottom, int line_x) {
    const int box = metric(SM_CXSIZE);
    fill(RECT{left, top, left + box, bottom}, COLOR_BTNFACE);
    fill(RECT{line_x, top, line_x + 1, bottom}, COLOR_WINDOWFRAME);
  }
  // The caption's rows end with a line: the client area's top border.
  void caption(int left, int top, int right) {
    const int bottom = top + f_.in.caption - 1;
    fill(RECT{left, top, right, bottom}, caption_colour());
    fill(RECT{left, bottom, right, bottom + 1}, COLOR_WINDOWFRAME);
    const int box_width = metric(SM_CXSIZE);
    if (f_.style & WS_SYSMENU) box(left, top, bottom, left + box_width - 1);
    int boxes_left = right;
    if (f_.style & WS_MAXIMIZEBOX) {
      boxes_left -= box_width;
      box(boxes_left, top, bottom, boxes_left);
    }
    if (f_.style & WS_MINIMIZEBOX) {
      boxes_left -= box_width;
      box(boxes_left, top, bottom, boxes_left);
    }
    if (f_.title.empty()) return;
    RECT text = RECT{(f_.style & WS_SYSMENU) ? left + box_width : left, top, boxes_left, bottom};
    const int old_mode = SetBkMode(dc_, TRANSPARENT);
    const COLORREF old_colour =
        SetTextColor(dc_, GetSysColor(active_ ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawText(dc_, f_.title.c_str(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(dc_, old_colour);
    SetBkMode(dc_, old_mode);
  }
  // One bar in `r`: the track in COLOR_SCROLLBAR framed in COLOR_WINDOWFRAME, a raised
  // arrow box at each end and, while it scrolls, the thumb. A press never holds a window's
  // bar (it sends its codes at once), so nothing is drawn pressed.
  void bar(const RECT& r, int which) {
    const FrameLayout::Bar& b = f_.bars[which];
    const ScrollLayout& l = b.layout;
    const bool v = which == SB_VERT;
    const auto along = [&](int from, int to) {
      return v ? RECT{r.left, r.top + from, r.right, r.top + to}
               : RECT{r.left + from, r.top, r.left + to, r.bottom};
    };
    fill(r, COLOR_SCROLLBAR);
    FrameRect(dc_, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    const int ink = b.live ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    if (l.arrow > 0) {
      const RECT start = along(0, l.arrow), end = along(l.length - l.arrow, l.length);
      paint_raised_box(dc_, start, false);
      paint_raised_box(dc_, end, false);
      paint_arrow_mark(dc_, start, v, true, false, ink);
      paint_arrow_mark(dc_, end, v, false, false, ink);
    }
    if (b.live && l.thumb > 0) paint_raised_box(dc_, along(l.thumb_at, l.thumb_at + l.thumb), false);
  }

  HWND hwnd_;
  HDC dc_;
  FrameLayout f_;
  bool active_;
};

}  // namespace

void paint_frame(Lock& lock, uint32_t handle, bool active) {
  Window* w = find(handle);
  if (!w || !visible_on_screen(w)) return;
  const FrameLayout layout = frame_layout(w);
  lock.unlock();
  FramePainter(hwnd_of(handle), layout, active).paint();
  lock.lock();
}

void paint_scroll_bars(Lock& lock, uint32_t handle) {
  Window* w = find(handle);
  if (!w || !visible_on_screen(w) || (w->style & WS_MINIMIZE)) return;
  if (!(w->style & (WS_HSCROLL | WS_VSCROLL))) return;
  const FrameLayout layout = frame_layout(w);
  lock.unlock();
  FramePainter(hwnd_of(handle), layout, false).scroll_bars();
  lock.lock();
}

}  // namespace platwin
