// The drawing primitives: lines and polylines, polygons, rectangles, ellipses and arcs,
// rectangle fills, frames and inversions, and single pixels. Which pixels each one covers
// comes from raster.h (docs/rasterisation.md); this file maps the caller's logical
// coordinates to the device, takes the inks from the device context's pen, brush,
// background and mix mode, and hands the rows of pixels to the surface. Text and bit
// blocks are drawn elsewhere.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/raster.h"

using platwin::Span;
using platwin::Spans;

namespace {

void paint(PlatDc* dc, const Spans& spans, const PlatInk& ink) {
  if (plat_ink_is_null(ink)) return;
  for (const Span& s : spans) plat_dc_span(dc, s.y, s.x0, s.x1, ink);
}

POINT device(PlatDc* dc, int x, int y) { return plat_dc_to_device(dc, x, y); }

// The box of two logical corners on the device, corners in either order.
RECT device_box(PlatDc* dc, int left, int top, int right, int bottom) {
  const POINT a = device(dc, left, top), b = device(dc, right, bottom);
  RECT r;
  r.left = std::min(a.x, b.x);
  r.right = std::max(a.x, b.x);
  r.top = std::min(a.y, b.y);
  r.bottom = std::max(a.y, b.y);
  return r;
}

// A rectangle a caller hands in (FillRect and the like) on the device. The corners keep
// their roles: a rectangle whose right is not right of its left (or bottom not below its
// top) is empty; a mapping that turns an axis round does not empty it.
RECT device_rect(PlatDc* dc, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return RECT{};
  return device_box(dc, r.left, r.top, r.right, r.bottom);
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rectangle moved in by `by` on every side (out for a negative `by`).
RECT inset(const RECT& r, int64_t by) {
  RECT out;
  out.left = saturate(r.left + by);
  out.top = saturate(r.top + by);
  out.right = saturate(r.right - by);
  out.bottom = saturate(r.bottom - by);
  return out;
}

// The selected pen as the rules see it.
struct Pen {
  PlatInk ink;     // null for NULL_PEN and PS_NULL
  PlatInk gap;     // the dotted pen's gaps: the background colour when OPAQUE, else null
  int width = 1;   // in device pixels; 0 counts as 1
  bool dotted = false;
  bool inside_frame = false;
};

Pen selected_pen(PlatDc* dc) {
  Pen pen;
  pen.ink = plat_dc_pen_ink(dc);
  const int style = plat_dc_pen_style(dc) & int(PS_STYLE_MASK);
  pen.width = std::max(1, plat_dc_pen_width(dc));
  pen.inside_frame = style == int(PS_INSIDEFRAME);
  // The styled pens have one pattern, the dots; wider than a pixel they draw solid.
  pen.dotted = pen.width == 1 && (style == int(PS_DOT) || style == int(PS_DASH) ||
                                  style == int(PS_DASHDOT) || style == int(PS_DASHDOTDOT));
  if (pen.dotted && !plat_ink_is_null(pen.ink) && plat_dc_back_mode(dc) == OPAQUE)
    pen.gap = plat_dc_colour_ink(dc, plat_dc_back_colour(dc), pen.ink.rop2);
  return pen;
}

// The pen's path through device points: each segment without its end point, the dotted
// pattern running on from segment to segment, a wide pen's nibs drawn once each.
void stroke(PlatDc* dc, const std::vector<POINT>& points, bool closed, const Pen& pen) {
  if (plat_ink_is_null(pen.ink) || points.size() < 2) return;
  const RECT clip = plat_dc_clip_box(dc);
  if (pen.width > 1) {
    Spans spans;
    platwin::raster_wide_polyline(points.data(), static_cast<int>(points.size()), closed,
                                  pen.width, clip, &spans);
    paint(dc, spans, pen.ink);
    return;
  }
  const size_t segments = closed ? points.size() : points.size() - 1;
  int64_t phase = 0;
  for (size_t i = 0; i < segments; ++i) {
    const POINT a = points[i], b = points[(i + 1) % points.size()];
    Spans on, gaps;
    if (pen.dotted) {
      platwin::raster_dotted_line(a, b, clip, &phase, &on, &gaps);
      paint(dc, gaps, pen.gap);
    } else {
      platwin::raster_line(a, b, clip, &on);
    }
    paint(dc, on, pen.ink);
  }
}

// The outline of the box's ellipse, or an arc of it, with the pen: dots and gaps for a
// dotted pen.
void outline(PlatDc* dc, const RECT& box, const Spans& spans, const Pen& pen) {
  if (!pen.dotted) {
    paint(dc, spans, pen.ink);
    return;
  }
  Spans dots, gaps;
  platwin::raster_ellipse_dots(box, spans, &dots, &gaps);
  paint(dc, gaps, pen.gap);
  paint(dc, dots, pen.ink);
}

// The box a pen draws a closed figure's outline in.
RECT pen_box(const RECT& box, const Pen& pen) {
  return pen.inside_frame ? box : platwin::raster_pen_box(box, pen.width);
}

// With no pen the brush fills the figure of the box less its last column and row.
RECT unframed(const RECT& box) {
  RECT r = box;
  r.right = saturate(int64_t(box.right) - 1);
  r.bottom = saturate(int64_t(box.bottom) - 1);
  return r;
}

platwin::FillRule fill_rule(PlatDc* dc) {
  return dc->state.poly_fill_mode == WINDING ? platwin::FillRule::kWinding
                                             : platwin::FillRule::kAlternate;
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc) return false;
  if (old) *old = plat_dc_position(dc);
  plat_dc_set_position(dc, POINT{x, y});
  return true;
}

BOOL LineTo(HDC hdc, int x, int y) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc) return false;
  const POINT from = plat_dc_position(dc);
  stroke(dc, {device(dc, from.x, from.y), device(dc, x, y)}, false, selected_pen(dc));
  plat_dc_set_position(dc, POINT{x, y});
  return true;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc || !points || count < 2) return false;
  std::vector<POINT> path;
  path.reserve(size_t(count));
  for (int i = 0; i < count; ++i) path.push_back(device(dc, points[i].x, points[i].y));
  stroke(dc, path, false, selected_pen(dc));
  return true;
}

int SetPolyFillMode(HDC hdc, int mode) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  const int old = dc->state.poly_fill_mode;
  dc->state.poly_fill_mode = mode;
  return old;
}

int GetPolyFillMode(HDC hdc) {
  PlatDc* dc = plat_dc(hdc);
  return dc ? dc->state.poly_fill_mode : 0;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc || !points || count < 2) return false;
  std::vector<POINT> shape;
  shape.reserve(size_t(count));
  for (int i = 0; i < count; ++i) shape.push_back(device(dc, points[i].x, points[i].y));
  Spans inside;
  platwin::raster_polygon(shape.data(), count, fill_rule(dc), plat_dc_clip_box(dc), &inside);
  paint(dc, inside, plat_dc_brush_ink(dc));
  stroke(dc, shape, true, selected_pen(dc));
  return true;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc) return false;
  const RECT box = device_box(dc, left, top, right, bottom);
  const RECT clip = plat_dc_clip_box(dc);
  const Pen pen = selected_pen(dc);
  const PlatInk brush = plat_dc_brush_ink(dc);
  Spans inside;
  if (plat_ink_is_null(pen.ink)) {
    platwin::raster_rect(unframed(box), clip, &inside);
    paint(dc, inside, brush);
    return true;
  }
  const RECT outer = pen_box(box, pen);
  platwin::raster_rect(inset(outer, pen.width), clip, &inside);
  paint(dc, inside, brush);
  if (pen.dotted && outer.right - outer.left >= 2 && outer.bottom - outer.top >= 2) {
    // The dots run round the frame from the top-left corner, clockwise.
    const int r = outer.right - 1, b = outer.bottom - 1;
    stroke(dc, {POINT{outer.left, outer.top}, POINT{r, outer.top}, POINT{r, b},
                POINT{outer.left, b}},
           true, pen);
    return true;
  }
  Spans frame;
  platwin::raster_rect_frame(outer, pen.width, clip, &frame);
  paint(dc, frame, pen.ink);
  return true;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc) return false;
  const RECT box = device_box(dc, left, top, right, bottom);
  const RECT clip = plat_dc_clip_box(dc);
  const Pen pen = selected_pen(dc);
  const PlatInk brush = plat_dc_brush_ink(dc);
  if (plat_ink_is_null(pen.ink)) {
    Spans inside;
    platwin::raster_ellipse(unframed(box), clip, &inside);
    paint(dc, inside, brush);
    return true;
  }
  const RECT outer = pen_box(box, pen);
  Spans shape, frame, inside;
  platwin::raster_ellipse(outer, clip, &shape);
  platwin::raster_ellipse_frame(outer, pen.width, clip, &frame);
  platwin::raster_subtract(shape, frame, &inside);
  paint(dc, inside, brush);
  outline(dc, outer, frame, pen);
  return true;
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x_start, int y_start,
         int x_end, int y_end) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc) return false;
  const Pen pen = selected_pen(dc);
  if (plat_ink_is_null(pen.ink)) return true;
  const RECT outer = pen_box(device_box(dc, left, top, right, bottom), pen);
  Spans arc;
  platwin::raster_arc(outer, device(dc, x_start, y_start), device(dc, x_end, y_end),
                      pen.width, plat_dc_clip_box(dc), &arc);
  outline(dc, outer, arc, pen);
  return true;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc || !rect) return 0;
  PlatInk ink = plat_dc_brush_ink(dc, brush);
  if (plat_ink_is_null(ink)) return 0;
  ink.rop2 = R2_COPYPEN;  // a fill copies the brush whatever the mix mode
  plat_dc_fill(dc, device_rect(dc, *rect), ink);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc || !rect) return 0;
  PlatInk ink = plat_dc_brush_ink(dc, brush);
  if (plat_ink_is_null(ink)) return 0;
  ink.rop2 = R2_COPYPEN;
  Spans spans;
  platwin::raster_rect_frame(device_rect(dc, *rect), 1, plat_dc_clip_box(dc), &spans);
  paint(dc, spans, ink);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc || !rect) return false;
  Spans spans;
  platwin::raster_rect(device_rect(dc, *rect), plat_dc_clip_box(dc), &spans);
  paint(dc, spans, plat_dc_colour_ink(dc, RGB(0, 0, 0), R2_NOT));
  return true;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc || !rect) return false;
  Spans spans;
  platwin::raster_focus_frame(device_rect(dc, *rect), plat_dc_clip_box(dc), &spans);
  paint(dc, spans, plat_dc_colour_ink(dc, RGB(0, 0, 0), R2_NOT));
  return true;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc) return CLR_INVALID;
  const POINT p = device(dc, x, y);
  COLORREF set = CLR_INVALID;
  if (!plat_dc_get_pixel(dc, p.x, p.y, &set)) return CLR_INVALID;  // outside the clip
  // A single pixel is copied whatever the mix mode; the answer is the colour it got.
  plat_dc_pixel(dc, p.x, p.y, plat_dc_colour_ink(dc, colour, R2_COPYPEN));
  plat_dc_get_pixel(dc, p.x, p.y, &set);
  return set;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF colour) {
  return SetPixel(hdc, x, y, colour) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  PlatDc* dc = plat_dc(hdc);
  if (!dc) return CLR_INVALID;
  const POINT p = device(dc, x, y);
  COLORREF colour = CLR_INVALID;
  if (!plat_dc_get_pixel(dc, p.x, p.y, &colour)) return CLR_INVALID;
  return colour;
}
