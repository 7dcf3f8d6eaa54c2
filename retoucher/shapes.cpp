// Shape input, bounding box and mask (shapes.h). Rubber bands are drawn with XOR in the
// rubber-band colour, so drawing a figure again erases it.
#include "retoucher/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "forms/layer.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/scanfill.h"
#include "retoucher/windows.h"

namespace {

// Turns pointer input into closed outlines or line strings in image coordinates, kept in the
// shared ShapeTools list that the bounding box and the mask read. An input function empties that
// list, waits for a first point, then lets follow_pointer draw a temporary figure in window
// coordinates until the next data point, reset or quit. Conversions between the two systems go
// through the selected window, so `selected` has to be switched before converting for another
// window. Ellipses are approximated by chords, both on screen and in the stored list.
constexpr int kShapeRopXor = 2;
constexpr double kShapeTwoPi = 6.283185307179586;
constexpr double kClampInside = 0.01;  // points on the far edge stay inside the last pixel
constexpr size_t kFigureSlack = 1024;  // bytes added when the figure buffer grows
constexpr int kShapeInputs = IN_DATA | IN_RESET | IN_QUIT;

// The figure following the pointer: its window, its points, whether it is drawn.
struct RubberBand {
  int window = -1;
  bool drawn = false;
  // -1 means no position yet. Pointer positions are clamped to 0 or more, so the first one always
  // differs and gets drawn.
  int px = -1, py = -1;
};

bool shape_picture_window(int w) {
  return w >= 0 && w < RT_WINDOWS && is_picture_window(rt().windows[size_t(w)]) &&
         (rt().windows[size_t(w)].flags & WIN_DISPLAYED);
}

// Image size of the current window's red band (1 x 1 when it has none).
void current_image_size(double* w, double* h) {
  const Retoucher& r = rt();
  *w = *h = 1;
  if (r.selected < 0 || r.selected >= RT_WINDOWS) return;
  const int red = r.windows[size_t(r.selected)].bands[0];
  if (red < 0 || red >= RT_BANDS) return;
  *w = r.bands[size_t(red)].size_x;
  *h = r.bands[size_t(red)].size_y;
}

// In an image 512 wide, x = 600 becomes 511.99, which truncates to pixel 511, the last one; -3
// becomes 0.
ShapePoint clamp_image_point(double x, double y) {
  double w, h;
  current_image_size(&w, &h);
  x = x >= w ? w - kClampInside : std::max(x, 0.0);
  y = y >= h ? h - kClampInside : std::max(y, 0.0);
  return {float(x), float(y)};
}

// The committed point of the data point that ended the last wait, in image coordinates.
ShapePoint data_point() {
  double x = 0, y = 0;
  window_to_image_xy(rt().last_x, rt().last_y, &x, &y);
  return clamp_image_point(x, y);
}

// Converting NaN or an out-of-range double to an integer is undefined in C++, so NaN gives 0 and
// large values stop at the limits: 1e12 gives 2147483647, while -2.7 gives -2.
int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::trunc(v), double(std::numeric_limits<int32_t>::min()),
                            double(std::numeric_limits<int32_t>::max())));
}

// The window layer draws no overlay planes of its own: figures are XOR-drawn in the
// rubber-band colour on every screen.
void begin_figure(int window) {
  Set_fg_color(window, 0, rt().rubber_band_colour);
  Set_line_weight(window, 0);
}

void xor_polyline(int window, const int32_t* points, int count) {
  if (count >= 2) Draw_polyline_rop(window, kShapeRopXor, points, count, kPointsInt32);
  if (rt().planes < 8) Flush_draw(window);
}

// Follows the pointer with a figure until a data point, a reset or quit; `draw` draws the
// figure for a pointer position in the band's window (XOR: twice erases), `enter` sets up
// a window the pointer enters.
template <typename Draw, typename Enter>
int follow_pointer(const char* command, const char* prompt, RubberBand& band, Draw draw, Enter enter) {
  // Polls rather than blocks, so the figure can move between events. On return the figure has been
  // erased and `selected` is the window of the accepted input; the caller draws the final shape
  // itself.
  Retoucher& r = rt();
  auto erase = [&] {
    if (!band.drawn) return;
    draw(band.px, band.py);
    band.drawn = false;
  };
  for (;;) {
    uint32_t pending = 0;
    Inq_events(&pending);
    if (pending || r.quit) {
      // Erased before input is handled: XOR removes the figure only while the pixels under it are
      // unchanged, and a redraw during the wait would leave traces.
      erase();
      const int keep = r.selected;
      const int kind = r.quit ? IN_QUIT : wait_for_input(command, prompt, WAIT_ONE_PASS);
      if ((kind & kShapeInputs) && (kind != IN_DATA || shape_picture_window(r.selected)))
        return kind;
      // Input that is not accepted, such as a point outside the picture windows, must not move the
      // selection, because the figure is still converted through it.
      r.selected = keep;
      continue;
    }
    int window = -1, x = 0, y = 0, inside = 0;
    if (Inq_mouse_on_screen(&window, &x, &y, &inside) != 0 || !inside || !shape_picture_window(window)) {
      Wait_ticks(1);
      continue;
    }
    if (window != band.window) {
      // The old figure goes while band.window still names the old window; `enter` runs after the
      // switch, so its conversions already use the new one.
      erase();
      band.window = window;
      r.selected = window;
      begin_figure(window);
      enter(window);
      band.px = band.py = -1;
    }
    x = std::max(x, 0), y = std::max(y, 0);
    if (x == band.px && y == band.py) {
      Wait_ticks(1);
      continue;
    }
    erase();
    // The position is stored before drawing because `erase` repeats the figure from it; a
    // different position would draw a second figure instead of removing the first.
    band.px = x, band.py = y;
    draw(x, y);
    band.drawn = true;
  }
}

// A data point outside the picture windows names no image point: the wait goes on.
int wait_shape_input(const char* command, const char* prompt) {
  int kind = 0;
  do kind = wait_for_input(command, prompt, 0);
  while (!(kind & kShapeInputs) || (kind == IN_DATA && !shape_picture_window(rt().selected)));
  return kind;
}

// Plain drawing, not XOR, so repeating it does not erase. `window` must be the selected window,
// since the conversion takes no window of its own.
void draw_polygon_solid(int window, const std::vector<ShapePoint>& pts) {
  for (size_t i = 0; i < pts.size(); ++i) {
    int wx, wy;
    image_to_window_xy(pts[i].x, pts[i].y, &wx, &wy);
    if (i == 0) Move_to(window, wx, wy);
    else Draw_to(window, wx, wy);
  }
}

}  // namespace

ShapeTools& shape_tools() {
  Retoucher& r = rt();
  if (!r.shape_tools) r.shape_tools = std::make_shared<ShapeTools>();
  return *r.shape_tools;
}

// Clearing alone would keep the capacity, so shrink_to_fit asks for the memory back. The screen
// figure's buffer is left alone.
void shape_free() {
  ShapeTools& s = shape_tools();
  s.polygons.clear();
  s.polygons.shrink_to_fit();
  s.open.clear();
  s.open.shrink_to_fit();
}

// Stores a copy at the front, so the newest polygon comes first. An outline must repeat its first
// point at the end, as the mask makes edges from neighbouring points only.
void shape_add_polygon(const std::vector<ShapePoint>& points) {
  shape_tools().polygons.insert(shape_tools().polygons.begin(), points);
}

// Widens the box passed in, so the caller has to seed it with a real point, such as the one the
// input functions return. Because of the `else`, a point that lowers the minimum is not tried as a
// maximum. Seeded with x 5 for both, the points 9.7 and 2.3 give 2 to 9.
void shape_bounding_box(int32_t* min_x, int32_t* min_y, int32_t* max_x, int32_t* max_y) {
  for (const auto& poly : shape_tools().polygons)
    for (const ShapePoint& p : poly) {
      if (p.x < *min_x) *min_x = trunc32(p.x);
      else if (p.x > *max_x) *max_x = trunc32(p.x);
      if (p.y < *min_y) *min_y = trunc32(p.y);
      else if (p.y > *max_y) *max_y = trunc32(p.y);
    }
}

// Collects the edges of all polygons in one table and fills the mask a row at a time. Returns the
// number of edges kept, or 0 for an empty size, no edges or no memory while collecting, in which
// case the mask is untouched. `edges` serves just as a test that there is a shape.
int shape_build_mask(uint8_t* mask, int64_t width, int64_t height, int64_t x_offset,
                     int64_t y_offset, int edges, bool bottom_up) {
  if (edges <= 0 || width <= 0 || height <= 0) return 0;
  std::vector<ScanEdge> table;
  try {
    for (const auto& poly : shape_tools().polygons)
      for (size_t i = 1; i < poly.size(); ++i) {
        ScanEdge e;
        // The offset is taken off before truncating, so the edges are in mask coordinates, with
        // (x_offset, y_offset) as the mask's corner.
        if (make_scan_edge(trunc32(double(poly[i - 1].x) - double(x_offset)),
                           trunc32(double(poly[i - 1].y) - double(y_offset)),
                           trunc32(double(poly[i].x) - double(x_offset)),
                           trunc32(double(poly[i].y) - double(y_offset)), &e))
          table.push_back(e);
      }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (table.empty()) return 0;
  // One bit per pixel, rounded up to whole bytes: a width of 10 takes 2. The caller's buffer needs
  // this many bytes times `height`.
  const size_t row_bytes = size_t((width + 7) / 8);
  std::vector<int64_t> scratch;
  for (int64_t i = 0; i < height; ++i) {
    const int64_t row = bottom_up ? height - 1 - i : i;
    fill_scan_row(table, i, width, mask + size_t(row) * row_bytes, scratch);
  }
  return int(table.size());
}

// Picks the chord angle at which a circle of radius g strays half a unit from its chords, then
// rounds the count up to a multiple of 4, at least 4. For g = 50 the formula gives 22.2, so 23,
// then 24. The negated tests also catch NaN, and a g so large that the angle becomes 0 ends in the
// 2^24 limit; both return 0.
int ellipse_segments(double g) {
  if (!(g >= 0.5) || !std::isfinite(g)) return 0;
  const double n = std::ceil(kShapeTwoPi / (2 * std::acos(1 - 0.5 / g)));
  if (!(n < double(1 << 24))) return 0;
  const int k = int(n);
  return k < 4 ? 4 : (k + 3) / 4 * 4;
}

namespace {

// The n + 1 points of an ellipse of n segments, by the recurrence of the chord steps.
template <typename Put>
void ellipse_points(int n, double cx, double cy, double a, double b, double angle, Put put) {
  // Each point follows from the two before it, x2 = 2 cos(phi) x1 - x0, so sines and cosines are
  // needed for the first two only. This holds for offsets from the centre, which is why cx and cy
  // are added in `put`. Point n falls back on point 0, up to rounding, and closes the outline.
  const double phi = kShapeTwoPi / n, c2 = 2 * std::cos(phi);
  const double ct = std::cos(angle), st = std::sin(angle);
  auto offset = [&](double k, double* ox, double* oy) {
    *ox = a * std::cos(k * phi) * ct - b * std::sin(k * phi) * st;
    *oy = a * std::cos(k * phi) * st + b * std::sin(k * phi) * ct;
  };
  double x0, y0, x1, y1;
  offset(0, &x0, &y0);
  offset(1, &x1, &y1);
  put(0, cx + x0, cy + y0);
  if (n >= 1) put(1, cx + x1, cy + y1);
  for (int k = 2; k <= n; ++k) {
    const double x2 = c2 * x1 - x0, y2 = c2 * y1 - y0;
    put(k, cx + x2, cy + y2);
    x0 = x1, y0 = y1, x1 = x2, y1 = y2;
  }
}

}  // namespace

int shape_add_ellipse(double cx, double cy, double a, double b, double angle) {
  // The longer half-axis decides the count, so the flatter direction is never coarser than needed.
  // Below 0.5 nothing is stored and 0 is returned.
  const int n = ellipse_segments(std::max(a, b));
  if (n == 0) return 0;
  std::vector<ShapePoint> pts;
  try {
    pts.resize(size_t(n) + 1);
  } catch (const std::bad_alloc&) {
    show_field(MSG_STATUS, "error allocating memory");
    return 0;
  }
  ellipse_points(n, cx, cy, a, b, angle, [&](int k, double x, double y) { pts[size_t(k)] = {float(x), float(y)}; });
  shape_add_polygon(pts);
  return n;
}

// With FIGURE_COMPUTE the points are worked out afresh into the shared buffer; without it the last
// figure is drawn again. An ellipse too small, or one that finds no memory, leaves the buffer
// empty and draws nothing.
void draw_ellipse_figure(int window, int mode, double cx, double cy, double a, double b, double angle) {
  ShapeTools& s = shape_tools();
  if (mode & FIGURE_COMPUTE) {
    s.figure.clear();
    const double g = std::max(a, b);
    if (g >= 0.5 && std::isfinite(g)) {
      const double n = std::ceil(kShapeTwoPi / (2 * std::acos(1 - 0.5 / g)));
      const int k = n < 4 ? 4 : int(std::min(n, double(1 << 20)));
      // Bytes for two 32-bit values per point: 32 segments have 33 points and need 264.
      const size_t need = (size_t(k) + 1) * 8;
      try {
        if (need > s.figure.capacity() * sizeof(int32_t)) {
          // The old block is released before the larger one is reserved, so the two are never held
          // together.
          std::vector<int32_t>().swap(s.figure);
          s.figure.reserve((need + kFigureSlack) / sizeof(int32_t));
        }
        s.figure.resize(2 * (size_t(k) + 1));
        ellipse_points(k, cx, cy, a, b, angle, [&](int i, double x, double y) {
          s.figure[2 * size_t(i)] = trunc32(x);
          s.figure[2 * size_t(i) + 1] = trunc32(y);
        });
      } catch (const std::bad_alloc&) {
        s.figure.clear();
      }
    }
  }
  const int count = int(s.figure.size() / 2);
  if (count < 2) return;
  if (mode & FIGURE_XOR) {
    xor_polyline(window, s.figure.data(), count);
  } else {
    Move_to(window, s.figure[0], s.figure[1]);
    for (int i = 1; i < count; ++i) Draw_to(window, s.figure[2 * size_t(i)], s.figure[2 * size_t(i) + 1]);
    Flush_draw(window);
  }
}

// Draws the open polygon as well as the finished ones, so a redraw in the middle of input keeps
// the points already entered. The four arguments are ignored and the selected window is drawn.
void shape_redraw_hook(int, int, int, int) {
  const Retoucher& r = rt();
  const int window = r.selected;
  if (!shape_picture_window(window)) return;
  begin_figure(window);
  const ShapeTools& s = shape_tools();
  std::vector<ShapePoint> open(s.open.rbegin(), s.open.rend());
  draw_polygon_solid(window, open);
  for (const auto& poly : s.polygons) draw_polygon_solid(window, poly);
  Flush_draw(window);
}

int shape_set_ellipse(double cx, double cy, double a, double b, double angle) {
  const GraphicsSettings& g = shape_tools().graphics;
  if (g.filled || g.line_weight <= 0) return shape_add_ellipse(cx, cy, a, b, angle);
  // An outline becomes two ellipses whose half-axes differ by the line weight: weight 5 on a
  // half-axis of 50 gives 48 and 53. When the inner one is too small it adds 0 and the outer one
  // stands alone.
  const int half = g.line_weight / 2;
  const int inner = shape_add_ellipse(cx, cy, a - half, b - half, angle);
  const int outer = shape_add_ellipse(cx, cy, a - half + g.line_weight, b - half + g.line_weight, angle);
  return inner + outer;
}

int shape_input_block(const char* name, int32_t* out_x, int32_t* out_y) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  s.polygons.clear();
  s.open.clear();
  show_field(MSG_STATUS, "Reset to cancel");
  if (wait_shape_input(name, "Enter corner point of block") != IN_DATA) return 0;
  // Kept in image coordinates so that `enter` can place the corner again in whichever window the
  // pointer enters. The output point is set here, so it is filled even if the second corner is
  // cancelled.
  const ShapePoint p0 = data_point();
  *out_x = trunc32(p0.x), *out_y = trunc32(p0.y);
  show_field(MSG_STATUS, "Reset to cancel");
  show_field(MSG_PROMPT, "Enter opposite corner point");
  // The band starts without a window, so `enter` sets fx and fy before the first drawing.
  RubberBand band;
  int fx = 0, fy = 0;
  auto draw = [&](int px, int py) {
    const int32_t pts[10] = {fx, fy, fx, py, px, py, px, fy, fx, fy};
    xor_polyline(band.window, pts, 5);
  };
  auto enter = [&](int) { image_to_window_xy(p0.x, p0.y, &fx, &fy); };
  const int kind = follow_pointer(name, "Enter opposite corner point", band, draw, enter);
  if (kind != IN_DATA) return 0;
  const ShapePoint p1 = data_point();
  // Five points for four edges, the first corner repeated to close the outline.
  const std::vector<ShapePoint> poly = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}, p0};
  shape_add_polygon(poly);
  begin_figure(r.selected);
  draw_polygon_solid(r.selected, poly);
  Flush_draw(r.selected);
  return 4;
}

int shape_input_polygons(const char* name, int32_t* out_x, int32_t* out_y, int mode) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  s.polygons.clear();
  s.open.clear();
  // Registered for the whole input; the loop is left by `break` alone, so the removal after it is
  // always reached.
  add_draw_hook(shape_redraw_hook);
  int counted = 0;
  const bool closed = mode != SHAPE_MODE_LINE_STRING;
  for (;;) {
    show_field(MSG_STATUS, "Reset to complete");
    if (wait_shape_input(name, closed ? "Enter first point of new polygon" : "Enter first point") != IN_DATA)
      break;
    show_field(MSG_STATUS, closed ? "Reset to close polygon" : "Reset to complete");
    show_field(MSG_PROMPT, "Enter next point");
    s.open.clear();
    RubberBand band;
    int ax = 0, ay = 0;
    auto draw = [&](int px, int py) {
      const int32_t pts[4] = {ax, ay, px, py};
      xor_polyline(band.window, pts, 2);
    };
    auto enter = [&](int) {
      // At least one point is in `open` whenever this runs, because follow_pointer is called after
      // the push. The new window then gets the lines entered so far.
      image_to_window_xy(s.open.back().x, s.open.back().y, &ax, &ay);
      shape_redraw_hook(0, 0, 0, 0);
    };
    int kind = IN_DATA;
    while (kind == IN_DATA) {
      const ShapePoint p = data_point();
      // Taken once, from the first point of the first polygon, even when more polygons follow.
      if (counted == 0) *out_x = trunc32(p.x), *out_y = trunc32(p.y);
      s.open.push_back(p);
      ++counted;
      // Naming the window here keeps follow_pointer from calling `enter` for it, so the anchor ax,
      // ay is set by hand below.
      band.window = r.selected;
      begin_figure(r.selected);
      if (s.open.size() >= 2) draw_polygon_solid(r.selected, {s.open[s.open.size() - 2], p});
      image_to_window_xy(p.x, p.y, &ax, &ay);
      band.px = band.py = -1;
      kind = follow_pointer(name, "Enter next point", band, draw, enter);
    }
    if (closed && !s.open.empty()) {
      // Repeating the first point makes the closing edge real for the mask; a line string is left
      // open.
      s.open.push_back(s.open.front());
      if (shape_picture_window(r.selected)) {
        begin_figure(r.selected);
        draw_polygon_solid(r.selected, {s.open[s.open.size() - 2], s.open.back()});
      }
    }
    if (!s.open.empty()) shape_add_polygon(s.open);
    s.open.clear();
    shape_redraw_hook(0, 0, 0, 0);
    if (mode != SHAPE_MODE_NESTED) break;
  }
  remove_draw_hook(shape_redraw_hook);
  // A closed polygon has as many edges as points, while a line string has one fewer: 5 points give
  // 4 segments.
  return mode == SHAPE_MODE_LINE_STRING && counted > 0 ? counted - 1 : counted;
}

int shape_input_ellipse(const char* name, int32_t* out_x, int32_t* out_y, int kind) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  s.polygons.clear();
  s.open.clear();
  const bool by_radius = kind & SHAPE_BY_RADIUS, by_diameter = kind & SHAPE_BY_DIAMETER;
  const char* first = by_radius ? "Enter point at center" : by_diameter ? "Enter first point on edge" : "Enter first point";
  if (wait_shape_input(name, first) != IN_DATA) return 0;
  // Window coordinates of the window that holds the figure.
  double p0x = r.last_x, p0y = r.last_y, cx = p0x, cy = p0y, a = 0, b = 0, theta = 0;
  int home = r.selected;
  // A circle needs one more point; an ellipse takes one for the first half-axis and its direction,
  // then another for the second half-axis.
  const int phases = (kind & SHAPE_ELLIPSE) ? 2 : 1;
  RubberBand band;
  band.window = home;
  begin_figure(home);
  for (int phase = 0; phase < phases; ++phase) {
    const bool second = phase == 1;
    const char* prompt = (phases == 1 || second) ? "Enter last point" : "Enter second point on edge";
    show_field(MSG_PROMPT, prompt);
    auto figure = [&](int px, int py, int mode) {
      // By diameter the centre is halfway between the first point and the pointer: 100 and 140
      // give 120. It stays fixed in the second phase.
      if (by_diameter && !second) cx = p0x + (px - p0x) * 0.5, cy = p0y + (py - p0y) * 0.5;
      const double rr = std::hypot(cx - px, cy - py);
      if (!second) a = b = rr;
      else b = rr;
      draw_ellipse_figure(band.window, mode, cx, cy, a, b, theta);
    };
    auto draw = [&](int px, int py) { figure(px, py, FIGURE_COMPUTE | FIGURE_XOR); };
    auto enter = [&](int window) {
      // Fixed points move into the new window's coordinates.
      double ix, iy;
      // Going back to image coordinates has to use the window the points came from, so `selected`
      // returns to the old window briefly before the new one converts them.
      r.selected = home;
      window_to_image_xy(int(p0x), int(p0y), &ix, &iy);
      double icx, icy;
      window_to_image_xy(int(cx), int(cy), &icx, &icy);
      r.selected = window;
      int wx, wy;
      image_to_window_xy(ix, iy, &wx, &wy);
      p0x = wx, p0y = wy;
      image_to_window_xy(icx, icy, &wx, &wy);
      cx = wx, cy = wy;
      home = window;
    };
    const int k = follow_pointer(name, prompt, band, draw, enter);
    if (k != IN_DATA) return 0;
    if (!second && phases == 2) {
      // Fixes the first half-axis and its angle from the accepted point, not from the last polled
      // position. From centre (100, 100), the point (130, 140) gives a = 50.
      const double px = r.last_x, py = r.last_y;
      if (by_diameter) cx = (p0x + px) * 0.5, cy = (p0y + py) * 0.5;
      a = std::hypot(cx - px, cy - py);
      theta = std::atan2(cy - py, cx - px);
    } else {
      // Works the figure out again for the accepted point, which may differ from the last position
      // followed.
      figure(r.last_x, r.last_y, FIGURE_COMPUTE);
    }
  }
  draw_ellipse_figure(r.selected, 0, cx, cy, a, b, theta);
  double icx, icy;
  window_to_image_xy(int(std::trunc(cx)), int(std::trunc(cy)), &icx, &icy);
  const RtWindow& w = r.windows[size_t(r.selected)];
  const double zoom = w.zoom > 0 ? w.zoom : 1;
  // Half-axes go from window to image pixels: 100 at zoom 2 is 50. A zoom of 0 or less counts as
  // 1.
  a /= zoom, b /= zoom;
  const int red = w.bands[0];
  // Where the band's rows run upwards the y direction is reversed, so the angle is mirrored: 30
  // degrees becomes 330.
  if (red >= 0 && red < RT_BANDS && band_rows_up(r.bands[size_t(red)]))
    theta = kShapeTwoPi - theta;
  // May store two ellipses for a wide outline, so the count returned can cover both.
  const int segments = shape_set_ellipse(icx, icy, a, b, theta);
  *out_x = trunc32(icx), *out_y = trunc32(icy);
  return segments;
}
