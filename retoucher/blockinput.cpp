// Rubber-band blocks (blockinput.h). The outline is drawn in the rubber-band colour over
// strips of the window saved in the edge buffers first, so erasing puts the pixels back.
#include "retoucher/blockinput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "forms/layer.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

namespace {

constexpr int kBlockPollTicks = 1;

RtOutline& block_outline() { return rt().outline; }

// The four strips (top, right, bottom, left): rectangle and offset in the edge buffers.
struct Strip {
  // Both corners are inclusive.
  int x0, y0, x1, y1;
  // Counted in 32-bit pixels; callers multiply by sizeof(uint32_t) to get a byte offset.
  size_t slot;
};

// Lays the strips end to end in the edge buffers, which must hold 2 * (w + h) pixels. For a 1000
// by 800 layout they start at 0, 1000, 1800 and 2800. Returns 0 strips for an empty outline.
int block_strips(const RtOutline& o, Strip out[4]) {
  const Retoucher& r = rt();
  const size_t w = size_t(r.layout.image_w), h = size_t(r.layout.image_h);
  // Limiting the outline to the layout keeps a strip from running into the next one's part of the
  // buffer.
  const int across = std::min(o.x1 - o.x0 + 1, int(w)), down = std::min(o.y1 - o.y0 + 1, int(h));
  if (across < 1 || down < 1) return 0;
  const int xe = o.x0 + across - 1, ye = o.y0 + down - 1;
  out[0] = {o.x0, o.y0, xe, o.y0, 0};
  out[1] = {xe, o.y0, xe, ye, w};
  out[2] = {o.x0, ye, xe, ye, w + h};
  out[3] = {o.x0, o.y0, o.x0, ye, 2 * w + h};
  return 4;
}

// Recomputes the strips from the stored outline, so neither it nor the layout may change while the
// outline is drawn. Clearing `drawn` makes a second call do nothing.
void erase_block_outline() {
  RtOutline& o = block_outline();
  if (!o.drawn) return;
  o.drawn = false;
  Strip s[4];
  const int n = block_strips(o, s);
  auto* base = reinterpret_cast<uint8_t*>(rt().edge_buffers.data());
  for (int i = n - 1; i >= 0; --i)
    Put_pixel_block(o.window, s[i].x0, s[i].y0, s[i].x1, s[i].y1, 0, base + s[i].slot * sizeof(uint32_t));
  Flush_draw(o.window);
}

// Takes corners in any order and clamps them to the window. The previous outline is erased first
// because the edge buffers have room for one.
void draw_block_outline(int window, int x0, int y0, int x1, int y1) {
  erase_block_outline();
  Retoucher& r = rt();
  if (window < 0 || window >= RT_WINDOWS || r.edge_buffers.empty()) return;
  const RtWindow& w = r.windows[size_t(window)];
  RtOutline& o = block_outline();
  o.window = window;
  o.x0 = std::clamp(std::min(x0, x1), 0, std::max(w.size_x - 1, 0));
  o.x1 = std::clamp(std::max(x0, x1), 0, std::max(w.size_x - 1, 0));
  o.y0 = std::clamp(std::min(y0, y1), 0, std::max(w.size_y - 1, 0));
  o.y1 = std::clamp(std::max(y0, y1), 0, std::max(w.size_y - 1, 0));
  Strip s[4];
  const int n = block_strips(o, s);
  if (!n) return;
  auto* base = reinterpret_cast<uint8_t*>(r.edge_buffers.data());
  // All four strips are saved before any is filled. They share corner pixels, so filling in
  // between would save the rubber-band colour as if it were picture.
  for (int i = 0; i < n; ++i)
    Get_pixel_block(window, s[i].x0, s[i].y0, s[i].x1, s[i].y1, 0, base + s[i].slot * sizeof(uint32_t));
  Set_fg_color(window, 0, r.rubber_band_colour);
  Set_line_weight(window, 0);
  for (int i = 0; i < n; ++i) Fill_rect(window, s[i].x0, s[i].y0, s[i].x1, s[i].y1);
  Flush_draw(window);
  o.drawn = true;
}

// Looks for a waiting button event and leaves it to the wait_for_input call that ends the drag.
bool button_queued() {
  uint32_t pending = 0;
  Inq_events(&pending);
  return pending & BUTTON_EVENT;
}

// The drag shared by both blocks: the first corner pressed, then the pointer followed until
// a button event; `shape` turns the pointer into the outline's corners.
template <typename Shape>
int drag_block(const char* command, Shape shape, int* x0, int* y0, int* x1, int* y1) {
  Retoucher& r = rt();
  constexpr const char* kPrompt = "Select window area";
  int kind = 0;
  // Other input, such as a keyin, is passed over until a press, data point, reset or quit arrives.
  do kind = wait_for_input(command, kPrompt, 0);
  while (kind != IN_DATA && kind != IN_PRESS && kind != IN_RESET && kind != IN_QUIT);
  if (kind != IN_DATA && kind != IN_PRESS) return 0;
  if (r.selected < 0 || !is_picture_window(r.windows[size_t(r.selected)])) return 0;
  const int window = r.selected;
  const int fx = r.last_x, fy = r.last_y;
  int px = fx, py = fy;
  int c[4] = {fx, fy, fx, fy};
  bool moved = false;
  do {
    int x = 0, y = 0, inside = 0;
    // A pointer at rest causes no redraw, and one outside the window leaves the last corners in
    // place.
    if (Inq_mouse_in_win(window, &x, &y, &inside) == 0 && inside && (x != px || y != py)) {
      px = x, py = y;
      shape(fx, fy, px, py, c);
      draw_block_outline(window, c[0], c[1], c[2], c[3]);
      moved = true;
    }
    // A quit must end the loop too, since no button event may follow it.
    if (button_queued() || r.quit) break;
    Wait_ticks(kBlockPollTicks);  // the pointer is looked at again on the next tick
  } while (true);
  kind = wait_for_input(command, kPrompt, WAIT_TRACK_POSITION);
  // A click without movement gives no block. On success the outline stays on screen for the
  // caller's accept or reject question.
  if ((kind != IN_DATA && kind != IN_RELEASE) || !moved) {
    erase_block_outline();
    return 0;
  }
  // The block belongs to the window where the drag began, whatever the wait left selected.
  r.selected = window;
  *x0 = std::min(c[0], c[2]), *x1 = std::max(c[0], c[2]);
  *y0 = std::min(c[1], c[3]), *y1 = std::max(c[1], c[3]);
  return 1;
}

// "Accept or reject": 1 a data point, 0 a reset, -1 quit.
int confirm_block(const char* command) {
  for (;;) {
    const int kind = wait_for_input(command, "Accept or reject", 0);
    if (kind == IN_DATA) return 1;
    if (kind == IN_RESET) return 0;
    if (kind == IN_QUIT) return -1;
  }
}

// The image centre in the selected window's coordinates.
bool image_centre_in_window(int* cx, int* cy) {
  const Retoucher& r = rt();
  if (r.selected < 0 || r.selected >= RT_WINDOWS) return false;
  const int red = r.windows[size_t(r.selected)].bands[0];
  if (red < 0 || red >= RT_BANDS) return false;
  const RtBand& b = r.bands[size_t(red)];
  image_to_window_pixel(b.size_x / 2, b.size_y / 2, cx, cy);
  return true;
}

}  // namespace

// Returns 1 with ordered corners and the outline still drawn, or 0 with the arguments untouched.
int drag_window_area(const char* command, int* x0, int* y0, int* x1, int* y1) {
  auto corner_to_pointer = [](int fx, int fy, int px, int py, int c[4]) {
    c[0] = fx, c[1] = fy, c[2] = px, c[3] = py;
  };
  return drag_block(command, corner_to_pointer, x0, y0, x1, y1);
}

// Four non-negative corners are a preset block, shown at once for acceptance; a negative one asks
// for a drag. After a reset a dragged block can be drawn again, while a preset one ends with 0.
// The caller's corners change only on acceptance.
int get_block(const char* command, int* x0, int* y0, int* x1, int* y1) {
  Retoucher& r = rt();
  const bool preset = *x0 >= 0 && *y0 >= 0 && *x1 >= 0 && *y1 >= 0;
  int c[4] = {std::min(*x0, *x1), std::min(*y0, *y1), std::max(*x0, *x1), std::max(*y0, *y1)};
  if (preset) draw_block_outline(r.selected, c[0], c[1], c[2], c[3]);
  for (;;) {
    if (!preset && !drag_window_area(command, &c[0], &c[1], &c[2], &c[3])) return 0;
    const int answer = confirm_block(command);
    erase_block_outline();
    if (answer == 1) {
      *x0 = c[0], *y0 = c[1], *x1 = c[2], *y1 = c[3];
      return 1;
    }
    if (answer < 0 || preset) return 0;
  }
}

// Grows one half-size to give a 4:3 block that still reaches the pointer. Distances 40 and 60
// become 80 and 60; 100 and 30 become 100 and 75.
void centred_block_corners(int cx, int cy, int px, int py, int* x0, int* y0, int* x1, int* y1) {
  int a = std::abs(px - cx), b = std::abs(py - cy);
  if (3 * a < 4 * b) a = 4 * b / 3;
  else b = 3 * a / 4;
  *x0 = cx - a, *y0 = cy - b, *x1 = cx + a, *y1 = cy + b;
}

// The outline is clamped to the window but the returned corners are not, so they can lie outside
// it.
int drag_centred_area(const char* command, int* x0, int* y0, int* x1, int* y1) {
  int cx = 0, cy = 0;
  bool centred = false;
  auto around_centre = [&](int, int, int px, int py, int c[4]) {
    // The centre is looked up at the first movement and then kept for the rest of the drag.
    if (!centred) centred = image_centre_in_window(&cx, &cy);
    centred_block_corners(cx, cy, px, py, &c[0], &c[1], &c[2], &c[3]);
  };
  return drag_block(command, around_centre, x0, y0, x1, y1);
}

// A reset starts another drag; a quit or a drag without a block returns 0 and leaves the arguments
// alone.
int get_centred_block(const char* command, int* x0, int* y0, int* x1, int* y1) {
  for (;;) {
    int c[4] = {0, 0, 0, 0};
    if (!drag_centred_area(command, &c[0], &c[1], &c[2], &c[3])) return 0;
    const int answer = confirm_block(command);
    erase_block_outline();
    if (answer == 1) {
      *x0 = c[0], *y0 = c[1], *x1 = c[2], *y1 = c[3];
      return 1;
    }
    if (answer < 0) return 0;
  }
}

// Stores the offset and moves the pointer to the middle of the window in screen coordinates.
// Nothing is redrawn here.
void set_window_centre(int x, int y) {
  Retoucher& r = rt();
  if (r.selected < 0 || r.selected >= RT_WINDOWS) return;
  RtWindow& w = r.windows[size_t(r.selected)];
  w.offset_x = x, w.offset_y = y;
  Set_mouse_position(w.origin_x + w.size_x / 2, w.origin_y + w.size_y / 2);
}
