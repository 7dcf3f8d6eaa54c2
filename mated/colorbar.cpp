// The colour chooser: its layout, the colour conversions, the fixed-point ramps of its
// bars, the markers with the pixels they cover, and the press and drag of a bar. Drawing
// goes through the window layer and the colour-table library's current RGB mode.

#include "mated/colorbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "forms/symbol_font.h"
#include "qzprintf/qzprintf.h"

namespace {

// A component counts as changed when it moves by more than one step of 8 bits.
constexpr double kColorbarStep = 1.0 / 255.0;
// Ramps work in 32-bit fixed point with 23 fraction bits, over at most 1024 pixels.
constexpr int kColorbarFraction = 23;
// This is also the size of the stack arrays in Colorbar_ramp, so every width handed to
// colorbar_ramp_component must first pass through colorbar_ramp_width. A wider bar is painted over
// its first 1024 columns only.
constexpr int kColorbarRampMax = 1024;
// Ramp rows are drawn this many at a time and copied down the rest of the bar.
constexpr int kColorbarRowsAtOnce = 4;
constexpr int kColorbarMarkerWidth = 5;
// The light pen's colour; the dark pen is black.
constexpr int kColorbarLight[3] = {221, 238, 238};
// The swatch's text: its font and its baseline above the swatch's bottom.
constexpr const char* kColorbarFont = "/usr/wkst/resrc/rfont/triana.8";
constexpr int kColorbarTextRise = 22;

// Rounds down, so 0.5 gives 127. The limits are applied while the value is still a double, because
// converting a far too large double to int is undefined.
int colorbar_byte(double c) {
  const double v = std::floor(c * 255.0);
  return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

uint32_t colorbar_pixel(const double c[3]) {
  return RGB_to_pixel(colorbar_byte(c[0]), colorbar_byte(c[1]), colorbar_byte(c[2]));
}

// Fills rows y1..y2 with one row of samples: a few rows drawn, the rest copied down.
void colorbar_put_rows(int window, int x1, int x2, int y1, int y2, const uint8_t* r,
                       const uint8_t* g, const uint8_t* b) {
  if (x2 < x1 || y2 < y1) return;
  const int first = std::min(y2, y1 + kColorbarRowsAtOnce - 1);
  RGB_put_rows(window, x1, x2, y1, first, r, g, b);
  // With y1 = 10 and y2 = 20, rows 10..13 are drawn, then copied to 14..17, and the last pass
  // copies only 10..12 to 18..20. The min keeps that last copy inside y2.
  for (int y = first + 1; y <= y2; y += kColorbarRowsAtOnce)
    Block_move(window, x1, y1, x2, y1 + std::min(kColorbarRowsAtOnce - 1, y2 - y), x1, y);
}

// The ramp of one component over n pixels into out[0..n-1].
void colorbar_ramp_component(double a, double b, int n, uint8_t* out) {
  const double one = double(int64_t(1) << kColorbarFraction);
  // The value b itself is not reached, since the ramp stops one step short of it. From 0 to 1 over
  // 4 pixels the step is 63.75, and the samples are 0, 63, 127 and 191. n must be positive because
  // it divides.
  const int64_t start = int64_t(std::floor(a * 255.0 * one));
  // Integer division truncates toward zero, as the ramp's step is defined.
  const int64_t step = int64_t(std::floor((b - a) * 255.0 * one)) / n;
  for (int i = 0; i < n; ++i) {
    const int64_t v = (start + i * step) >> kColorbarFraction;
    out[i] = uint8_t(std::clamp<int64_t>(v, 0, 255));
  }
}

struct Colorbar_ramp {
  uint8_t r[kColorbarRampMax], g[kColorbarRampMax], b[kColorbarRampMax];
};

// Width of a ramp drawn between x1 and x2; 0 when there is nothing to draw.
int colorbar_ramp_width(int x1, int x2) {
  const int n = x2 - x1 + 1;
  return n <= 0 ? 0 : std::min(n, kColorbarRampMax);
}

void colorbar_fill(int window, uint32_t pen, int x1, int y1, int x2, int y2) {
  if (x2 < x1 || y2 < y1) return;
  Set_fg_color(window, 0, pen);
  Fill_rect(window, x1, y1, x2, y2);
}

void colorbar_outline(int window, uint32_t pen, int x1, int y1, int x2, int y2) {
  Set_fg_color(window, 0, pen);
  const int32_t points[] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
  Draw_polyline(window, points, 5, kPointsInt32);
}

// The dark outline sits one pixel right and down of the light one and is drawn first, so the light
// pen wins where they cross. Together they take two pixels on each side, which is why interiors
// run from x + 2 to x + w - 3.
void colorbar_etched_frame(const colorbar* c, int x, int y, int w, int h) {
  colorbar_outline(c->window, c->dark_pen, x + 1, y + 1, x + w - 1, y + h - 1);
  colorbar_outline(c->window, c->light_pen, x, y, x + w - 2, y + h - 2);
}

// Bars 0..2 (red, green, blue) stack in the left column and 3..5 (hue, whiteness, value) in the
// right. Both functions, and the row arithmetic in colorbar_press, depend on that numbering.
int bar_x(const colorbar* c, int bar) { return bar < COLORBAR_HUE ? c->xl : c->xr; }
int bar_y(const colorbar* c, int bar) { return c->y0 + (bar % 3) * c->bh; }

// The five columns of a marker at left edge mx over a bar at bx, by.
void colorbar_marker_lines(const colorbar* c, int bx, int by, int mx, int offset) {
  const int w = c->window, bh = c->bh;
  colorbar_fill(w, c->light_pen, mx, by, mx, by + bh - 2);
  colorbar_fill(w, c->dark_pen, mx + 1, by + 1, mx + 1, by + bh - 1);
  colorbar_fill(w, c->dark_pen, mx + 3, by + 1, mx + 3, by + bh - 1);
  // The fifth column is dropped near the right end so that it never covers the two frame columns.
  // With cw = 50 the offset runs to 43, and the column is drawn up to offset 41.
  if (c->cw - offset - kColorbarMarkerWidth > 3 && mx + 4 <= bx + c->cw - 3)
    colorbar_fill(w, c->dark_pen, mx + 4, by + 2, mx + 4, by + bh - 2);
  colorbar_fill(w, c->light_pen, mx + 2, by, mx + 2, by + bh - 2);
}

// The marker's offset from the ramp's start: values outside 0..1 are drawn at the ends.
int colorbar_marker_offset(const colorbar* c, double v) {
  // NaN has to be caught here, because std::clamp would pass it through to the int conversion
  // below.
  const double clamped = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
  return int(std::floor((c->cw - 7) * clamped));
}

// Puts back the pixels kept by colorbar_move_marker. It must run before the bar beneath is
// repainted, or the old ramp would be pasted over the new one. Clearing the pointer makes a second
// call do nothing.
void colorbar_erase_marker(colorbar* c, int bar) {
  if (!c->saved[bar]) return;
  Restore_win_area(c->window, c->saved_x[bar], bar_y(c, bar), c->saved[bar]);
  Free_win_area(c->saved[bar]);
  c->saved[bar] = nullptr;
}

void colorbar_move_marker(colorbar* c, int bar, double v) {
  colorbar_erase_marker(c, bar);
  if (c->cw - 7 < 0 || c->bh < 2) return;
  const int bx = bar_x(c, bar), by = bar_y(c, bar);
  const int offset = colorbar_marker_offset(c, v);
  const int mx = bx + 2 + offset;
  HBITMAP saved = nullptr;
  // The pixels are saved after the old marker is gone and before the new one is drawn, so they
  // hold the bare bar. The area is the marker's five columns over the full bar height, frame rows
  // included.
  if (Save_win_area(c->window, mx, by, mx + kColorbarMarkerWidth - 1, by + c->bh - 1, &saved) == 0)
    c->saved[bar] = saved;
  c->saved_x[bar] = mx;
  colorbar_marker_lines(c, bx, by, mx, offset);
}

// A bar's interior as a ramp from a to b.
void colorbar_draw_bar(const colorbar* c, int bar, const double a[3], const double b[3]) {
  const int bx = bar_x(c, bar), by = bar_y(c, bar);
  draw_colour_ramp(c->window, bx + 2, by + 2, a, bx + c->cw - 3, by + c->bh - 3, b, -1);
}

// The hue bar: red to green, green to blue, blue to red, each pixel scaled to full value.
void colorbar_draw_hue(const colorbar* c) {
  const int by = c->y0, y1 = by + 2, y2 = by + c->bh - 3;
  if (y2 < y1) return;
  // The three segments share their bounds without overlap. With xr = 100 and cw = 60 the bounds
  // are 102, 120, 140 and 158, so the segments are 102..119, 120..139 and 140..157.
  const int bounds[4] = {c->xr + 2, c->xr + c->cw / 3, c->xr + 2 * c->cw / 3, c->xe - 2};
  const double corners[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  Colorbar_ramp ramp;
  for (int s = 0; s < 3; ++s) {
    const int x1 = bounds[s], x2 = bounds[s + 1] - 1;
    const int n = colorbar_ramp_width(x1, x2);
    if (n == 0) continue;
    colorbar_ramp_component(corners[s][0], corners[s + 1][0], n, ramp.r);
    colorbar_ramp_component(corners[s][1], corners[s + 1][1], n, ramp.g);
    colorbar_ramp_component(corners[s][2], corners[s + 1][2], n, ramp.b);
    for (int i = 0; i < n; ++i) {
      uint8_t* p[3] = {&ramp.r[i], &ramp.g[i], &ramp.b[i]};
      // The largest is taken before any of the three is overwritten. A red to green sample of 191,
      // 63, 0 becomes 255, 84, 0, and the midpoint 127, 127, 0 becomes full yellow instead of a
      // dark one.
      const int larger = std::max({*p[0], *p[1], *p[2]});
      if (larger == 0) continue;
      for (uint8_t* q : p) *q = uint8_t(*q * 255 / larger);
    }
    colorbar_put_rows(c->window, x1, x1 + n - 1, y1, y2, ramp.r, ramp.g, ramp.b);
  }
}

// The ramp runs from the pure hue to white and depends on the stored hue alone, so colorbar_set
// must store a new hue before calling this.
void colorbar_draw_whiteness(const colorbar* c) {
  double pure[3];
  hsv_to_rgb(c->value[COLORBAR_HUE], 0, 1, &pure[0], &pure[1], &pure[2]);
  const double white[3] = {1, 1, 1};
  colorbar_draw_bar(c, COLORBAR_WHITENESS, pure, white);
}

// The ramp depends on the stored hue and whiteness, so both must be up to date in c->value before
// the call.
void colorbar_draw_value(const colorbar* c) {
  double full[3];
  hsv_to_rgb(c->value[COLORBAR_HUE], c->value[COLORBAR_WHITENESS], 1, &full[0], &full[1], &full[2]);
  const double black[3] = {0, 0, 0};
  colorbar_draw_bar(c, COLORBAR_VALUE, black, full);
}

int colorbar_font() {
  // Loaded once for the program; a font that does not load leaves the numbers out.
  static const int font = [] {
    int f = -1;
    if (Read_symbol_file(kColorbarFont, &f) != 0) f = -1;
    return f;
  }();
  return font;
}

void colorbar_draw_swatch(const colorbar* c) {
  const double colour[3] = {c->value[COLORBAR_RED], c->value[COLORBAR_GREEN],
                            c->value[COLORBAR_BLUE]};
  colorbar_fill(c->window, colorbar_pixel(colour), c->xs + 2, c->y0 + 2, c->xs + c->sw - 3,
                c->y0 + c->sh - 3);
  if (!(c->flags & COLORBAR_SHOW_NUMBERS)) return;
  const int font = colorbar_font();
  if (font < 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "%3.2f %4.2f %4.2f", colour[0], colour[1], colour[2]);
  const int length = int(std::strlen(text));
  int width = 0, height = 0, cell_width = 0, baseline = 0;
  Inq_symbol_string_width(font, text, length, &width);
  Inq_symbol_font_size(font, &height, &cell_width, &baseline);
  // Each ink component is the opposite extreme of the swatch's own, which keeps the text readable:
  // a colour of 0.2, 0.7, 0.5 gets ink 1, 0, 0.
  const double ink[3] = {colour[0] < 0.5 ? 1.0 : 0.0, colour[1] < 0.5 ? 1.0 : 0.0,
                         colour[2] < 0.5 ? 1.0 : 0.0};
  Set_fg_color(c->window, 0, colorbar_pixel(ink));
  // Centres the text on the swatch: its middle lies at x + cw + sw / 2, and half the text width is
  // taken off.
  const int tx = c->x + (2 * c->cw + c->sw - width) / 2 + 1;
  const int ty = c->y0 + c->sh - kColorbarTextRise - std::max(baseline, 0);
  Draw_symbol_string(c->window, font, tx, ty, text, length);
}

void colorbar_draw_all(colorbar* c, double red, double green, double blue) {
  for (int bar = 0; bar < COLORBAR_BARS; ++bar)
    colorbar_etched_frame(c, bar_x(c, bar), bar_y(c, bar), c->cw, c->bh);
  colorbar_etched_frame(c, c->xs, c->y0, c->sw, c->sh);
  const double black[3] = {0, 0, 0};
  const double primaries[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int bar = COLORBAR_RED; bar <= COLORBAR_BLUE; ++bar)
    colorbar_draw_bar(c, bar, black, primaries[bar]);
  colorbar_draw_hue(c);
  double h, w, v;
  rgb_to_hsv(red, green, blue, &h, &w, &v);
  // The saved pixels are freed, not restored, because they belong to the previous painting.
  // COLORBAR_UNDRAWN has to differ from any real value by more than one step, so that colorbar_set
  // then draws each marker, the two dependent bars and the swatch.
  for (int bar = 0; bar < COLORBAR_BARS; ++bar) {
    if (c->saved[bar]) Free_win_area(c->saved[bar]);
    c->saved[bar] = nullptr;
    c->value[bar] = COLORBAR_UNDRAWN;
  }
  colorbar_set(c, red, green, blue, h, w, v);
}

// Callers store the new value only when this is true, so a run of tiny moves adds up against the
// last drawn value and is not lost.
bool colorbar_changed(double now, double before) {
  return std::fabs(now - before) > kColorbarStep;
}

// One pointer position of a press or drag on a bar.
struct Colorbar_press {
  colorbar* c;
  int bar;
  int start, end;  // the window columns of values 0 and 1
  int y;           // the press's row
  int single;
  double values[COLORBAR_BARS];
};

// Turns a pointer column into a value for the pressed bar, recomputes the other colour triple and
// redraws through colorbar_set. It returns 0 in every case, so only an event ends the drag.
int colorbar_step(void* context, int x, int) {
  Colorbar_press& p = *static_cast<Colorbar_press*>(context);
  const int range = p.end - p.start;
  if (x < p.start || x > p.end) {
    if (p.bar == COLORBAR_HUE) {
      // Hue is circular, so leaving one end enters at the other, and the mouse is moved there to
      // match. With start 102 and end 157, column 160 becomes 105. Only one range is added or
      // taken off; the clamp catches anything further out.
      x += x < p.start ? range : -range;
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      if (Inq_win_region(p.c->window, &x0, &y0, &x1, &y1) == 0) Set_mouse_position(x0 + x, y0 + p.y);
    }
    x = std::clamp(x, p.start, p.end);
  }
  const double v = double(x - p.start) / double(range);
  if (v == p.values[p.bar]) return 0;
  p.values[p.bar] = v;
  double* s = p.values;
  if (p.bar <= COLORBAR_BLUE)
    rgb_to_hsv(s[0], s[1], s[2], &s[3], &s[4], &s[5]);
  else
    hsv_to_rgb(s[3], s[4], s[5], &s[0], &s[1], &s[2]);
  // During a drag this is 0, so colorbar_set only marks the whiteness and value bars as pending
  // instead of repainting them at each position. It goes back to 1 at once, so that later calls
  // repaint.
  p.c->redraw_enabled = p.single;
  colorbar_set(p.c, s[0], s[1], s[2], s[3], s[4], s[5]);
  p.c->redraw_enabled = 1;
  return 0;
}

}  // namespace

// Whiteness is the smallest component over the largest, and value is the largest. Hue runs over
// 0..1 with red at 0, green at 1/3 and blue at 2/3. Greys get hue 0, and black returns zeros
// before the division by mx.
void rgb_to_hsv(double red, double green, double blue, double* hue, double* whiteness,
                double* value) {
  const double mx = std::max({red, green, blue}), mn = std::min({red, green, blue});
  double r = red - mn, g = green - mn, b = blue - mn;
  const double s = r + g + b;
  if (s != 0) r /= s, g /= s, b /= s;
  // Subtracting the minimum leaves at least one component zero, and which one it is picks the
  // third of the circle. Equal red and blue give r = 0.5, so raw is 2.5 and the hue 5/6.
  const double raw = b == 0 ? g : r == 0 ? 1 + b : 2 + r;
  if (mx == 0) {
    *hue = *whiteness = *value = 0;
    return;
  }
  *hue = raw / 3;
  *whiteness = mn / mx;
  *value = mx;
}

// Inverse of rgb_to_hsv. Hue 5/6, whiteness 0.25 and value 0.8 give weights 0.5, 0, 0.5, a base of
// 0.2 and a scale of 1.2, hence the colour 0.8, 0.2, 0.8.
void hsv_to_rgb(double hue, double whiteness, double value, double* red, double* green,
                double* blue) {
  const double e = 3 * hue;
  double wr, wg, wb;
  if (e > 2) {
    wr = e - 2, wg = 0, wb = 1 - (e - 2);
  } else if (e <= 1) {
    wr = 1 - e, wg = e, wb = 0;
  } else {
    wr = 0, wg = 2 - e, wb = e - 1;
  }
  // Dividing by the largest weight makes the strongest component come out equal to value, whatever
  // the hue.
  const double m = std::max({wr, wg, wb});
  if (m == 0) {
    *red = *green = *blue = 0;
    return;
  }
  const double base = whiteness * value, scale = value * (1 - whiteness) / m;
  *red = base + wr * scale;
  *green = base + wg * scale;
  *blue = base + wb * scale;
}

void draw_colour_ramp(int window, int x1, int y1, const double a[3], int x2, int y2,
                      const double b[3], int marker) {
  const int n = colorbar_ramp_width(x1, x2);
  if (n == 0 || y2 < y1) return;
  Colorbar_ramp ramp;
  colorbar_ramp_component(a[0], b[0], n, ramp.r);
  colorbar_ramp_component(a[1], b[1], n, ramp.g);
  colorbar_ramp_component(a[2], b[2], n, ramp.b);
  colorbar_put_rows(window, x1, x1 + n - 1, y1, y2, ramp.r, ramp.g, ramp.b);
  if (marker < 0 || marker >= n) return;
  // The marker in the chooser's pens over a bar whose frame lies 2 pixels outside.
  colorbar pens{};
  // Only the fields read by colorbar_marker_lines are filled. For columns 10..59, n is 50 and cw
  // 54, so a bar starting at 8 has its interior end at 8 + 54 - 3 = 59. Nothing is saved beneath
  // this marker.
  pens.window = window;
  pens.bh = y2 - y1 + 5;
  pens.cw = n + 4;
  pens.light_pen = RGB_to_pixel(kColorbarLight[0], kColorbarLight[1], kColorbarLight[2]);
  pens.dark_pen = RGB_to_pixel_at(0, 0, 0, 0, 0);
  colorbar_marker_lines(&pens, x1 - 2, y1 - 2, x1 + marker, marker);
}

colorbar* colorbar_create(int window, int x, int y, int width, int height, double red,
                          double green, double blue, int flags) {
  colorbar* c = new (std::nothrow) colorbar{};
  if (!c) {
    qz_printf(2, "Failed to allocate memory for color bar menu.\n");
    return nullptr;
  }
  c->window = window;
  c->x = x, c->y = y, c->width = width, c->height = height;
  // A width of 260 and height of 62 give bars 20 high and 99 wide around a swatch 62 wide and 60
  // high. Of the two rows left over, y0 puts one above.
  c->bh = height / 3;
  c->sw = height;
  c->sh = 3 * c->bh;
  c->cw = (width - height) / 2;
  c->xl = x;
  c->xs = x + c->cw;
  c->xr = x + c->cw + height;
  c->xe = c->xr + c->cw;
  c->y0 = y + (height % 3 == 2 ? 1 : 0);
  c->flags = flags;
  // Must be set before the first painting, or colorbar_set would leave the whiteness and value
  // bars pending.
  c->redraw_enabled = 1;
  c->light_pen = RGB_to_pixel(kColorbarLight[0], kColorbarLight[1], kColorbarLight[2]);
  c->dark_pen = RGB_to_pixel_at(0, 0, 0, 0, 0);
  colorbar_draw_all(c, red, green, blue);
  return c;
}

void colorbar_reset(colorbar* bar, double red, double green, double blue) {
  if (bar) colorbar_draw_all(bar, red, green, blue);
}

// Takes the same colour in both forms and does not check that they agree. The order matters: hue
// decides the whiteness bar, and hue and whiteness decide the value bar, so each is stored before
// the next bar is drawn.
void colorbar_set(colorbar* c, double red, double green, double blue, double hue,
                  double whiteness, double value) {
  if (!c) return;
  double* cur = c->value;
  const double given[COLORBAR_BARS] = {red, green, blue, hue, whiteness, value};
  bool rgb_changed = false;
  for (int bar = COLORBAR_RED; bar <= COLORBAR_BLUE; ++bar)
    if (colorbar_changed(given[bar], cur[bar])) {
      colorbar_move_marker(c, bar, given[bar]);
      cur[bar] = given[bar];
      rgb_changed = true;
    }
  const bool hue_changed = colorbar_changed(hue, cur[COLORBAR_HUE]);
  bool white_changed = colorbar_changed(whiteness, cur[COLORBAR_WHITENESS]);
  if (hue_changed || c->pending_whiteness) {
    if (hue_changed) {
      cur[COLORBAR_HUE] = hue;
      colorbar_move_marker(c, COLORBAR_HUE, hue);
    }
    if (c->redraw_enabled) {
      // The marker goes first, while its saved pixels still match the bar. Repainting then leaves
      // the bar bare, so the change flag is forced to draw the marker again even if whiteness
      // stayed the same.
      colorbar_erase_marker(c, COLORBAR_WHITENESS);
      colorbar_draw_whiteness(c);
      white_changed = true;
      c->pending_whiteness = 0;
    } else {
      c->pending_whiteness = 1;
    }
  }
  if (white_changed) {
    colorbar_move_marker(c, COLORBAR_WHITENESS, whiteness);
    cur[COLORBAR_WHITENESS] = whiteness;
  }
  bool value_changed = colorbar_changed(value, cur[COLORBAR_VALUE]);
  // A pending flag lets a later call repaint the bar even when no value has changed since, which
  // is how the end of a drag catches up.
  if (hue_changed || white_changed || c->pending_value) {
    if (c->redraw_enabled) {
      colorbar_erase_marker(c, COLORBAR_VALUE);
      colorbar_draw_value(c);
      value_changed = true;
      c->pending_value = 0;
    } else {
      c->pending_value = 1;
    }
  }
  if (value_changed) {
    colorbar_move_marker(c, COLORBAR_VALUE, value);
    cur[COLORBAR_VALUE] = value;
  }
  if (rgb_changed) colorbar_draw_swatch(c);
}

// Returns 1 only for a press on the swatch, and 0 otherwise. Unless c is null, the three outputs
// are always written, with the current colour when no bar takes the press.
int colorbar_press(colorbar* c, int x, int y, double* red, double* green, double* blue,
                   int single) {
  if (!c) return 0;
  *red = c->value[COLORBAR_RED];
  *green = c->value[COLORBAR_GREEN];
  *blue = c->value[COLORBAR_BLUE];
  if (y < c->y0 || y > c->y0 + 3 * c->bh) return 0;
  if (x > c->xs && x < c->xr) return 1;
  const bool left = x < c->xs;
  Colorbar_press p{};
  p.c = c;
  // These are the first and last columns of the bar's interior, so the value under the pointer
  // matches the ramp drawn there.
  p.start = (left ? c->xl : c->xr) + 2;
  p.end = (left ? c->xs : c->xe) - 3;
  p.y = y;
  p.single = single;
  // A chooser too narrow for a value range takes no press.
  if (p.end <= p.start) return 0;
  const int row = y < c->y0 + c->bh ? 0 : y < c->y0 + 2 * c->bh ? 1 : 2;
  p.bar = (left ? COLORBAR_RED : COLORBAR_HUE) + row;
  std::memcpy(p.values, c->value, sizeof p.values);
  if (single) {
    colorbar_step(&p, x, y);
  } else {
    track_drag(colorbar_step, &p, c->window, x, y);
    const double* s = p.values;
    // The values are already set by the last step; this call, with redrawing enabled, paints the
    // bars left pending.
    colorbar_set(c, s[0], s[1], s[2], s[3], s[4], s[5]);
  }
  *red = p.values[COLORBAR_RED];
  *green = p.values[COLORBAR_GREEN];
  *blue = p.values[COLORBAR_BLUE];
  return 0;
}

void colorbar_free(colorbar* c) {
  if (!c) return;
  for (HBITMAP& saved : c->saved)
    if (saved) Free_win_area(saved);
  delete c;
}

// Calls step with the starting position and again after each move, until step returns nonzero or
// an event other than motion arrives. Motion events are enabled only around the wait, and stay
// enabled only if they were before.
void track_drag(track_step step, void* context, int window, int x, int y) {
  uint32_t enabled = 0;
  Inq_enabled_events(&enabled);
  for (;;) {
    if (step(context, x, y)) break;
    int px = x, py = y, inside = 0;
    Inq_mouse_in_win(window, &px, &py, &inside);
    uint32_t pending = 0;
    Inq_events(&pending);
    // A move is handled before any pending event, so the last position reaches step before a
    // release ends the drag.
    if (px != x || py != y) {
      x = px, y = py;
      continue;
    }
    if (pending == 0) {
      Enable_events(MOTION_EVENT);
      Set_win_motion_mask(window, kMotionMove);
      uint32_t bit = 0;
      Wait_for_next_event(enabled | MOTION_EVENT, &bit);
      Set_win_motion_mask(window, 0);
      if (bit & MOTION_EVENT) {
        // Queued moves are dropped and the pointer is read afresh, so a slow step skips to the
        // latest position instead of lagging behind.
        Flush_motion_events();
        if (!(enabled & MOTION_EVENT)) Disable_events(MOTION_EVENT);
        Inq_mouse_in_win(window, &x, &y, &inside);
        continue;
      }
      if (!(enabled & MOTION_EVENT)) Disable_events(MOTION_EVENT);
      Inq_events(&pending);
    }
    if (pending & MOTION_EVENT) {
      Flush_motion_events();
      if (!(pending & ~MOTION_EVENT)) continue;
    }
    // Another event ends the drag; the button's release belongs to it.
    if (pending & BUTTON_EVENT) {
      int w = 0, bx = 0, by = 0, button = 0, transition = 0, time = 0;
      // Peeking first means only a release is taken from the queue; a press stays there for the
      // caller.
      if (Peek_button_data(&w, &bx, &by, &button, &transition, &time) == 0 && transition == 0)
        Get_button_data(&w, &bx, &by, &button, &transition, &time);
    }
    break;
  }
}
