// The panel's colour wheel: a disc of full-brightness colours (hue by angle, saturation by
// radius, white at the centre) built once per size, its marker, the tracking of a press
// that picks a colour into the red, green and blue value items, and the mapping back from
// typed components to a marker position.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "forms/layer.h"
#include "qzprintf/qzprintf.h"
#include "scout/panel/panel.h"

namespace {

// Turns an angle of 0 to 2 pi into 0 to 3, one unit per third of the disc: red at 0, green at 1,
// blue at 2. kThirdTurn is its reciprocal, so the two must change together.
constexpr double kSectorScale = 0.477464829275686;  // 3 / (2 pi)
constexpr double kThirdTurn = 2.0943951023931953;   // 2 pi / 3
constexpr int kFrameGrey = 128;
constexpr int kMarkerW = 8, kMarkerH = 7;
constexpr uint8_t kMarkerBits[kMarkerH] = {0x10, 0x38, 0x44, 0xC6, 0x44, 0x38, 0x10};
constexpr int kMarkerLeft = 4, kMarkerUp = 3;  // the centre within the bitmap

// The record's colour pointers point into planes and are valid just as long as the Image lives.
struct Image {
  wheel_image record{};
  std::unique_ptr<uint8_t[]> planes;
};

// One image serves whichever item is drawn. It is null before the first draw, after
// wheel_free_image and when memory ran out.
std::unique_ptr<Image>& image() {
  static std::unique_ptr<Image> current;
  return current;
}

int component(double t, bool rising) {
  return int(std::trunc(rising ? 255.0 * t / (1.0 - t) : 255.0 * (1.0 - t) / t));
}

// In each half sector one component is 255, one is 0 and the third runs between them. The hue
// formulas in wheel_set_value are the inverse and must follow a change here.
void full_colour(double b, int* r, int* g, int* bl) {
  if (b < 0.5) {
    *r = 255, *g = component(b, true), *bl = 0;
  } else if (b < 1.0) {
    *r = component(b, false), *g = 255, *bl = 0;
  } else if (b < 1.5) {
    *r = 0, *g = 255, *bl = component(b - 1.0, true);
  } else if (b < 2.0) {
    *r = 0, *g = component(b - 1.0, false), *bl = 255;
  } else if (b < 2.5) {
    *r = component(b - 2.0, true), *g = 0, *bl = 255;
  } else {
    *r = 255, *g = 0, *bl = component(b - 2.0, false);
  }
}

void wheel_build_image(int w, int h) {
  if (w <= 0 || h <= 0) return;
  auto img = std::unique_ptr<Image>(new (std::nothrow) Image);
  const size_t plane = size_t(w) * size_t(h);
  if (img) img->planes.reset(new (std::nothrow) uint8_t[3 * plane]);
  if (!img || !img->planes) {
    qz_printf(2, "ColorWheel init_image out of memory\n");
    return;
  }
  wheel_image& r = img->record;
  r.width = int16_t(w);
  r.height = int16_t(h);
  const int big_r = std::min(w / 2, h / 2) - 3;
  // Leaves room for the marker: at 100 x 100 big_r is 47 and radius 46, so markers at the extremes
  // cover columns 50 - 46 - 4 = 0 to 50 + 46 + 3 = 99, still inside the item, where put_image can
  // erase them.
  r.radius = big_r - 1;
  r.red = img->planes.get();
  r.green = r.red + plane;
  r.blue = r.green + plane;
  const int cx = w / 2, cy = h / 2;
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      int cr = 255, cg = 255, cb = 255;
      if (j != cx || i != cy) {
        const int dx = j - cx, dy = i - cy;
        const double d = std::sqrt(double(dx * dx + dy * dy));
        if (d > big_r) {
          cr = cg = cb = 0;
        } else {
          double a = std::atan2(double(dy), double(dx));
          if (a < 0) a += 2 * M_PI;
          full_colour(a * kSectorScale, &cr, &cg, &cb);
          // The weight of the full colour against white, of 256 so that the rim keeps it exactly.
          // Halfway out s is 128, and a component of 0 becomes 128 x 255 >> 8 = 127.
          const int s = int(std::trunc(d / big_r * 256));
          cr = (s * cr + (256 - s) * 255) >> 8;
          cg = (s * cg + (256 - s) * 255) >> 8;
          cb = (s * cb + (256 - s) * 255) >> 8;
        }
      }
      const size_t at = size_t(i) * size_t(w) + size_t(j);
      r.red[at] = uint8_t(cr), r.green[at] = uint8_t(cg), r.blue[at] = uint8_t(cb);
    }
    auto set = [&](int col, int value) {
      if (col < 0 || col >= w) return;
      const size_t at = size_t(i) * size_t(w) + size_t(col);
      r.red[at] = r.green[at] = r.blue[at] = uint8_t(value);
    };
    // The white frame stops one pixel short of the right and bottom edges: at 100 x 100 it spans 0
    // to 98 both ways. The grey pixels sit at the two corners beyond its ends.
    if (i == 0 || i == h - 2) {
      for (int j = 0; j <= w - 2; ++j) set(j, 255);
    } else if (i >= 1 && i <= h - 3) {
      set(0, 255);
      set(w - 2, 255);
    }
    if (i == 0) set(w - 1, kFrameGrey);
    if (i == h - 1) set(0, kFrameGrey);
  }
  image() = std::move(img);
}

// Draws the part of the image inside the window rectangle (bx1, by1)-(bx2, by2), clipped
// to the item.
void put_image(const panel_item* item, int bx1, int by1, int bx2, int by2) {
  const wheel_image& r = image()->record;
  bx1 = std::max(bx1, int(item->x1)), by1 = std::max(by1, int(item->y1));
  bx2 = std::min(bx2, item->x1 + r.width - 1), by2 = std::min(by2, item->y1 + r.height - 1);
  if (bx1 > bx2 || by1 > by2) return;
  const size_t first = size_t(by1 - item->y1) * size_t(r.width) + size_t(bx1 - item->x1);
  Put_rgb_planes(item->win, bx1, bx2, by1, by2, r.red + first, r.green + first, r.blue + first,
                 r.width);
}

// The image is put back under the old marker first, because the old and new boxes may overlap. The
// item's colour is left to the caller.
void wheel_draw_marker(panel_item* item, int x, int y) {
  panel_begin(item->win);
  if (image())
    put_image(item, item->mark_x - kMarkerLeft, item->mark_y - kMarkerUp,
              item->mark_x + kMarkerW - 1 - kMarkerLeft, item->mark_y + kMarkerH - 1 - kMarkerUp);
  Set_fg_color(item->win, 0, uint32_t(panel_settings().colours[kPanelOutline]));
  Draw_bit_block(item->win, 0, x - kMarkerLeft, y - kMarkerUp, x + kMarkerW - 1 - kMarkerLeft,
                 y + kMarkerH - 1 - kMarkerUp, kMarkerBits);
  item->mark_x = int16_t(x);
  item->mark_y = int16_t(y);
  panel_end(item->win);
}

}  // namespace

// The pointer is good until wheel_free_image or a wheel_draw of an item of another size.
const wheel_image* wheel_current_image() { return image() ? &image()->record : nullptr; }

void wheel_free_image() { image().reset(); }

void wheel_draw(panel_item* item) {
  const int w = item->x2 - item->x1 + 1, h = item->y2 - item->y1 + 1;
  panel_begin(item->win);
  if (image() && (image()->record.width != w || image()->record.height != h)) wheel_free_image();
  if (!image()) {
    wheel_build_image(w, h);
    // A new image starts with the marker at the centre and the item white, even if the build
    // failed; the linked items are not told.
    item->mark_x = int16_t(item->x1 + w / 2);
    item->mark_y = int16_t(item->y1 + h / 2);
    item->value = item->green = item->blue = 255;
  }
  if (image()) put_image(item, item->x1, item->y1, item->x2, item->y2);
  wheel_draw_marker(item, item->mark_x, item->mark_y);
  panel_end(item->win);
}

// Nothing called while tracking may free the image, since r refers into it.
void wheel_track(panel_item* item, int transition, int x, int y) {
  if (!image()) return;
  const wheel_image& r = image()->record;
  const int cx = item->x1 + r.width / 2, cy = item->y1 + r.height / 2;
  int last_x = item->mark_x, last_y = item->mark_y;
  for (;;) {
    const int dx = x - cx, dy = y - cy;
    const double d = std::sqrt(double(dx) * dx + double(dy) * dy);
    // Pulls a position outside the disc back along its ray: with radius 46, an offset of (60, 80)
    // is 100 away and becomes (28, 37).
    if ((dx != 0 || dy != 0) && d > r.radius) {
      x = cx + int(std::trunc(r.radius / d * dx + 0.5));
      y = cy + int(std::trunc(r.radius / d * dy + 0.5));
    }
    if (x != last_x || y != last_y) {
      wheel_draw_marker(item, x, y);
      const int col = x - item->x1, row = y - item->y1;
      if (col >= 0 && col < r.width && row >= 0 && row < r.height) {
        const size_t at = size_t(row) * size_t(r.width) + size_t(col);
        item->value = r.red[at], item->green = r.green[at], item->blue = r.blue[at];
      }
      if (item->link) panel_set_value(item->link, item->value);
      if (item->link_green) panel_set_value(item->link_green, item->green);
      if (item->link_blue) panel_set_value(item->link_blue, item->blue);
      last_x = x, last_y = y;
    }
    // Tested after the position is handled, so the one that comes with bit 0 clear still counts.
    if (!(transition & 1)) return;
    if (!panel_next_position(item->win, &x, &y, &transition)) return;
  }
}

// v is the component just typed. The linked items' values take precedence over the item's own.
void wheel_set_value(panel_item* item, double v) {
  const int n = int(std::trunc(v));
  panel_item* links[3] = {item->link, item->link_green, item->link_blue};
  int c[3] = {int(std::trunc(item->value)), int(std::trunc(item->green)),
              int(std::trunc(item->blue))};
  for (int k = 0; k < 3; ++k)
    if (links[k]) c[k] = int(std::trunc(links[k]->value));
  const int largest = std::max({c[0], c[1], c[2]});
  // The wheel holds only full-brightness colours, so the largest component other than the typed
  // one is raised to 255: (100, 50, 20) with 100 typed becomes (100, 255, 20). If all three equal
  // v, all become 255.
  if (largest < 255) {
    bool changed[3] = {false, false, false};
    int m = -1;
    for (int k = 0; k < 3; ++k)
      if (c[k] != n) m = std::max(m, c[k]);
    for (int k = 0; k < 3; ++k)
      if (m < 0 || c[k] == m) {
        changed[k] = c[k] != 255;
        c[k] = 255;
      }
    for (int k = 0; k < 3; ++k)
      if (changed[k] && links[k]) panel_set_value(links[k], c[k]);
  }
  item->value = c[0], item->green = c[1], item->blue = c[2];
  if (!image()) return;
  const wheel_image& r = image()->record;
  const int cx = item->x1 + r.width / 2, cy = item->y1 + r.height / 2;
  const int mn = std::min({c[0], c[1], c[2]});
  int rem[3] = {c[0] - mn, c[1] - mn, c[2] - mn};
  const int big = std::max({rem[0], rem[1], rem[2]});
  // Equal components have no hue and would divide by zero below.
  if (big == 0) {
    wheel_draw_marker(item, cx, cy);
    return;
  }
  // Undoes the mix with white: (255, 50, 20) leaves (235, 30, 0), scaled to (255, 32, 0), so hue
  // is 32 / 287 = 0.11. With radius 46 the distance is about 42 and the marker lands at (41, 10)
  // from the centre.
  for (int& x : rem) x = 255 * x / big;
  double hue;
  if (rem[2] == 0)
    hue = double(rem[1]) / (rem[0] + rem[1]);
  else if (rem[0] == 0)
    hue = double(rem[2]) / (rem[1] + rem[2]) + 1;
  else
    hue = double(rem[0]) / (rem[2] + rem[0]) + 2;
  const double angle = hue * kThirdTurn, distance = (255 - mn) * r.radius / 255;
  wheel_draw_marker(item, cx + int(std::trunc(distance * std::cos(angle) + 0.5)),
                    cy + int(std::trunc(distance * std::sin(angle) + 0.5)));
}
