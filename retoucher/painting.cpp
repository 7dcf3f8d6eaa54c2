// The shape tools' pixel work (painting.h): Bresenham's thick lines, the masked colour
// blend, shapes of the graphics settings and the hue replacement.
#include "retoucher/painting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "retoucher/mixer.h"
#include "retoucher/shapes.h"

namespace {

// Draws into byte planes that the caller owns and changes them in place. Shapes go through
// graphics_draw_shape, which has a bit mask built in the shared graphics_mask, lets tint_area
// blend the colour through it, and then strokes the first polygon with graphics_draw_line. Three
// equal plane pointers mean a one-band picture, which is written once with the red component. Hue
// replacement is separate: make_hue_target prepares fixed-point values once, and replace_hue_rows
// then applies replace_hue_pixel to each pixel of a clipped rectangle.
constexpr double kTransparencyMax = 0.99;
// The intensity and scale shifts add up to the white shift (6 + 8 = 14), so both terms summed in
// replace_hue_pixel carry the same 14 fraction bits. Change them together.
constexpr int kHueShiftWhite = 14, kHueShiftScale = 8, kHueShiftIntensity = 6;

bool one_band(uint8_t* const planes[3]) { return planes[0] == planes[1] && planes[1] == planes[2]; }

// Clips each pixel on its own, so a line may start or end outside the planes.
void put_line_pixel(const LineRecord& l, int64_t x, int64_t y, bool single) {
  if (x < 0 || y < 0 || x >= l.width || y >= l.height) return;
  const size_t at = size_t(y) * size_t(l.width) + size_t(x);
  l.planes[0][at] = uint8_t(l.red);
  if (!single) {
    l.planes[1][at] = uint8_t(l.green);
    l.planes[2][at] = uint8_t(l.blue);
  }
}

}  // namespace

void set_graphics_transparency(double t) {
  // Written as a negated test so that a NaN also becomes 0.
  if (!(t > 0)) t = 0;
  shape_tools().graphics.transparency = std::min(t, kTransparencyMax);
}

void graphics_draw_line(const LineRecord& l, int weight) {
  if ((l.x0 < 0 && l.x1 < 0) || (l.y0 < 0 && l.y1 < 0) || std::min(l.x0, l.x1) >= l.width ||
      std::min(l.y0, l.y1) >= l.height)
    return;
  const bool single = one_band(l.planes);
  // The differences are taken in 64 bits because two int32 ends can lie further apart than an
  // int32 holds.
  const int64_t dx = int64_t(l.x1) - l.x0, dy = int64_t(l.y1) - l.y0;
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  const bool x_major = ax >= ay;
  const int64_t major = x_major ? ax : ay, minor = x_major ? ay : ax;
  // Draws weight + 1 parallel lines, shifted along the minor axis: weight 0 gives one line, weight
  // 3 gives shifts -1, 0, 1 and 2.
  for (int pass = 0; pass <= weight; ++pass) {
    const int64_t shift = -(weight / 2) + pass;
    int64_t x = l.x0 + (x_major ? 0 : shift), y = l.y0 + (x_major ? shift : 0);
    // The sign of e tells when the minor axis must step. For dx = 4, dy = 2 it starts at 0 and the
    // pixels are (0,0), (1,1), (2,1), (3,2), (4,2), ending exactly on the far point.
    int64_t e = 2 * minor - major;
    for (int64_t i = 0; i <= major; ++i) {
      put_line_pixel(l, x, y, single);
      if (e >= 0) {
        if (x_major) y += sy;
        else x += sx;
        e -= 2 * major;
      }
      e += 2 * minor;
      if (x_major) x += sx;
      else y += sy;
    }
  }
}

// Both products are truncated before they are added, so for an amount from 0 to 1 the sum stays
// within 255: amount 0.75, colour 200 and source 100 give 150 + 25 = 175. The caller must keep y0,
// y1 and x1 inside the planes, as just the left end is checked here.
void tint_area(const BlendRecord& b) {
  uint8_t lookup[256];
  for (int v = 0; v < 256; ++v) lookup[v] = b.amount == 0 ? uint8_t(v) : uint8_t(std::trunc(v * (1 - b.amount)));
  const uint8_t add[3] = {uint8_t(std::trunc(((b.colour >> 16) & 0xFF) * b.amount)),
                          uint8_t(std::trunc(((b.colour >> 8) & 0xFF) * b.amount)),
                          uint8_t(std::trunc((b.colour & 0xFF) * b.amount))};
  const int planes = one_band(b.dest) ? 1 : 3;
  const int64_t x0 = b.x0 & ~int64_t(7);
  for (int64_t y = b.y0; y <= b.y1; ++y) {
    const uint8_t* m = b.mask + size_t(y) * b.mask_row;
    for (int64_t x = std::max<int64_t>(x0, 0); x <= b.x1; ++x) {
      if (!mask_bit(m, x)) continue;
      const size_t at = size_t(y) * size_t(b.row_pixels) + size_t(x);
      for (int p = 0; p < planes; ++p) b.dest[p][at] = uint8_t(add[p] + lookup[b.source[p][at]]);
    }
  }
}

bool graphics_draw_shape(int kind, uint8_t* const planes[3], int64_t width, int64_t height, int edges,
                         const int32_t box[4]) {
  ShapeTools& s = shape_tools();
  const GraphicsSettings& g = s.graphics;
  const bool round = kind & (SHAPE_CIRCLE | SHAPE_ELLIPSE);
  bool filled_ok = true;
  if ((g.filled && kind != SHAPE_LINE_STRING) || (round && g.line_weight > 0)) {
    const size_t row = size_t((width + 7) / 8);
    const size_t need = size_t(height) * row;
    try {
      if (s.graphics_mask.size() < need) {
        // The old block is released before the larger one is requested, so the two never take up
        // memory together.
        std::vector<uint8_t>().swap(s.graphics_mask);
        s.graphics_mask.resize(need);
      }
      std::fill(s.graphics_mask.begin(), s.graphics_mask.begin() + std::ptrdiff_t(need), 0);
    } catch (const std::bad_alloc&) {
      std::vector<uint8_t>().swap(s.graphics_mask);
      filled_ok = false;
    }
    if (filled_ok && shape_build_mask(s.graphics_mask.data(), width, height, 0, 0, edges, false) == 0) {
      std::vector<uint8_t>().swap(s.graphics_mask);
      filled_ok = false;
    }
    if (filled_ok) {
      BlendRecord b;
      b.x0 = std::max<int64_t>(box[0], 0) & ~int64_t(7);
      b.y0 = std::max<int64_t>(box[1], 0);
      b.x1 = std::min<int64_t>(box[2], width - 1);
      b.y1 = std::min<int64_t>(box[3], height - 1);
      b.mask = s.graphics_mask.data();
      b.mask_row = row;
      b.row_pixels = width;
      for (int p = 0; p < 3; ++p) b.source[p] = planes[p], b.dest[p] = planes[p];
      // A fill uses the complement of the transparency (0.75 gives amount 0.25), while the ring of
      // an unfilled round shape is opaque.
      b.amount = g.filled ? 1 - g.transparency : 1;
      b.colour = g.colour;
      if (b.x1 >= b.x0 && b.y1 >= b.y0) tint_area(b);
    }
  }
  if (!s.polygons.empty()) {
    const auto& poly = s.polygons.front();
    LineRecord l;
    l.red = int((g.colour >> 16) & 0xFF), l.green = int((g.colour >> 8) & 0xFF), l.blue = int(g.colour & 0xFF);
    l.width = width, l.height = height;
    for (int p = 0; p < 3; ++p) l.planes[p] = planes[p];
    // Joins consecutive points and adds no closing line, so a closed outline needs its first point
    // repeated at the end. It is drawn even when the fill failed.
    for (size_t i = 1; i < poly.size(); ++i) {
      l.x0 = int32_t(std::trunc(poly[i - 1].x)), l.y0 = int32_t(std::trunc(poly[i - 1].y));
      l.x1 = int32_t(std::trunc(poly[i].x)), l.y1 = int32_t(std::trunc(poly[i].y));
      graphics_draw_line(l, g.line_weight);
    }
  }
  return filled_ok;
}

// Matches the spread of graphics_draw_line: for w = 3 the shifts run from -1 to 2, and the box
// grows by 1 up and left and by 3 down and right, one pixel to spare.
void widen_redraw_box(int32_t box[4], int w) {
  box[0] -= w / 2, box[1] -= w / 2;
  box[2] += (w + 1) / 2 + 1, box[3] += (w + 1) / 2 + 1;
}

HueTarget make_hue_target(uint32_t old_hue, uint32_t new_hue, double tolerance) {
  HueTarget t;
  int o[3] = {int((old_hue >> 16) & 0xFF), int((old_hue >> 8) & 0xFF), int(old_hue & 0xFF)};
  int n[3] = {int((new_hue >> 16) & 0xFF), int((new_hue >> 8) & 0xFF), int(new_hue & 0xFF)};
  pure_hue(&o[0], &o[1], &o[2], PURE_HUE_UNIT);
  pure_hue(&n[0], &n[1], &n[2], PURE_HUE_UNIT);
  for (int i = 0; i < 3; ++i) t.old_hue[i] = o[i], t.new_hue[i] = n[i];
  // The tolerance is a fraction of PURE_HUE_UNIT and is kept squared, so the pixel test needs no
  // square root.
  const int64_t q = int64_t(std::trunc(tolerance * PURE_HUE_UNIT));
  t.squared_tolerance = q * q;
  return t;
}

bool replace_hue_pixel(const HueTarget& t, uint8_t* R, uint8_t* G, uint8_t* B) {
  const auto& recip = reciprocal_table();
  const int64_t f = std::max({*R, *G, *B}), n = std::min({*R, *G, *B});
  // wh is the pixel's white share, smallest over largest component, in fixed point. Black gives 0
  // and stays black below, since f is 0 as well.
  const int64_t wh = int64_t(recip[size_t(f)]) * n;
  const int64_t c[3] = {*R - n, *G - n, *B - n};
  // Removing the grey part and scaling the largest remainder to the unit gives the pixel's pure
  // hue. For a grey pixel the remainders are all 0, so its distance is the full length of the old
  // hue.
  const int64_t o = recip[size_t(std::max({c[0], c[1], c[2]}))];
  int64_t dist = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t d = t.old_hue[i] - c[i] * o;
    dist += d * d;
  }
  if (dist > t.squared_tolerance) return false;
  // Brightness f and white share are kept and just the coloured part, f times (unit - wh), takes
  // the new hue.
  const int64_t k = ((PURE_HUE_UNIT - wh) * f) >> kHueShiftIntensity;
  uint8_t* out[3] = {R, G, B};
  for (int i = 0; i < 3; ++i)
    *out[i] = uint8_t((((t.new_hue[i] * k) >> kHueShiftScale) + f * wh) >> kHueShiftWhite);
  return true;
}

bool replace_hue_rows(const HueTarget& t, uint8_t* const planes[3], int64_t width, int64_t height,
                      int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
  x1 = std::min(x1, width - 1), y1 = std::min(y1, height - 1);
  bool changed = false;
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      const size_t at = size_t(y) * size_t(width) + size_t(x);
      // The |= evaluates the call for every pixel; a short-circuiting || would stop replacing
      // after the first change.
      changed |= replace_hue_pixel(t, &planes[0][at], &planes[1][at], &planes[2][at]);
    }
  return changed;
}
