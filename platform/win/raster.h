// Which pixels a drawing primitive covers: lines (thin, dotted and wide), rectangles and
// their frames, ellipses, arcs and polygons, as rows of pixels (spans) in device
// coordinates. Pure geometry: no device context, no colours, no raster operations; the
// drawing calls feed the spans to a surface. The rules are written down in
// docs/rasterisation.md. Every function clips to the rectangle it is given before it
// walks anything, so its work and its output are bounded by that rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/window.h"

namespace platwin {

// Row y, columns x0 <= x < x1.
struct Span {
  int y = 0;
  int x0 = 0;
  int x1 = 0;
};
using Spans = std::vector<Span>;

// Coordinates (after mapping to the device) beyond +-kRasterLimit draw nothing, so that
// every product of the exact arithmetic below fits in 64 (ellipses: 128) bits.
constexpr int kRasterLimit = (1 << 27) - 1;

// The dotted pen: kDotOn pixels drawn, then kDotOff pixels of gap, repeating.
constexpr int kDotOn = 1;
constexpr int kDotOff = 1;

enum class FillRule { kAlternate, kWinding };

// The pixel walk of a one-pixel line from a towards b; the end point b is left out.
// Appends to `out` (nothing for a line of no length or outside the limit).
void raster_line(POINT a, POINT b, const RECT& clip, Spans* out);

// The same walk with the dotted pattern: pixel k of the walk (k = 0 at a) is drawn when
// (*phase + k) mod (kDotOn + kDotOff) < kDotOn and goes to `on`, else to `gaps`. The
// phase then advances by the length of the walk, so the next segment carries on the
// pattern.
void raster_dotted_line(POINT a, POINT b, const RECT& clip, int64_t* phase, Spans* on,
                        Spans* gaps);

// A polyline drawn with a square nib `width` pixels wide (width >= 2): the nib's
// top-left corner lies width / 2 pixels left of and above each pixel of the one-pixel
// walk of every segment. `closed` adds the segment from the last point to the first.
// The result is the union, sorted by row and column, with no pixel twice.
void raster_wide_polyline(const POINT* points, int count, bool closed, int width,
                          const RECT& clip, Spans* out);

// The rectangle [left, right) x [top, bottom); nothing when it is empty.
void raster_rect(const RECT& r, const RECT& clip, Spans* out);
// The band `width` pixels wide along the inner edges of the rectangle.
void raster_rect_frame(const RECT& r, int width, const RECT& clip, Spans* out);
// The pixels of the one-pixel frame of the rectangle whose x + y is even: the dotted
// frame of a focus rectangle.
void raster_focus_frame(const RECT& r, const RECT& clip, Spans* out);

// The ellipse inscribed in the box [left, right) x [top, bottom): the pixels whose centre
// lies inside it or on it.
void raster_ellipse(const RECT& box, const RECT& clip, Spans* out);
// Its outline `width` pixels wide, inside the box: for width 1 the pixels of the ellipse
// with a neighbour (left, right, above or below) outside it; for wider pens the pixels
// of the ellipse that are not in the ellipse of the box inset by `width` on every side.
void raster_ellipse_frame(const RECT& box, int width, const RECT& clip, Spans* out);
// The part of that outline that lies counter-clockwise (as seen on the screen) from the
// ray from the box's centre through `start` to the ray through `end`, both rays
// included; when both rays point the same way, the whole outline.
void raster_arc(const RECT& box, POINT start, POINT end, int width, const RECT& clip,
                Spans* out);
// Splits pixels of the outline of the box's ellipse (or an arc of it) for a dotted pen.
// Where the outline runs more across than down, a pixel is a dot when its column is an
// even number of pixels from the box's left edge; where it runs more down than across,
// when its row is an even number of rows from the top. Neighbours along the outline then
// alternate, except where the two parts meet.
void raster_ellipse_dots(const RECT& box, const Spans& outline, Spans* dots, Spans* gaps);
// What the interior of a framed rectangle or ellipse is: the shape less its outline.
void raster_subtract(const Spans& shape, const Spans& outline, Spans* out);

// The box a pen `width` pixels wide is drawn in when it is centred on the edges of `box`
// (not an inside-frame pen): width / 2 more on the left and top, (width - 1) / 2 more on
// the right and bottom; kept within +-kRasterLimit.
RECT raster_pen_box(const RECT& box, int width);

// The polygon's interior: a pixel belongs when its centre is inside (even-odd crossing
// count for kAlternate, non-zero winding number for kWinding); a centre exactly on an
// edge belongs when the interior lies to its right or below it (left and top edges in,
// right and bottom edges out), so polygons that share an edge tile without a gap or an
// overlap.
void raster_polygon(const POINT* points, int count, FillRule rule, const RECT& clip,
                    Spans* out);

// Sorts spans by row and column and joins those that touch or overlap.
void raster_normalise(Spans* spans);

}  // namespace platwin
