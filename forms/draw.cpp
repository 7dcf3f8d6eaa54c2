// Drawing in numbered windows: each window's attributes (clip rectangle, position, line
// weight and style, background mode, colours, fill pattern) with their stack of saved
// copies, and the primitives that use them: lines of a weight, points, solid and
// patterned rectangles and trapezoids, polylines, bit patterns, block copies and areas.

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "forms/layer_internal.h"

namespace layer {

namespace {

// The ternary raster operations of the patterned fill and the two-pass bit painting:
// source where the pattern is set, else destination; destination and not source.
constexpr DWORD kRopPatternSource = 0x00CA0749;
constexpr DWORD kRopClearSource = 0x00220326;
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
constexpr int kPackSlack = 100;  // the packing buffer grows by this much beyond the need
constexpr int kSideLimit = 32767;
constexpr int16_t kNoStyle = -1;

// Binary raster operations of Draw_polyline_rop, by the layer's number.
constexpr int kMixModes[] = {R2_MASKPEN, R2_MASKPENNOT, R2_XORPEN, R2_MERGEPEN,
                             R2_NOT,     R2_MERGEPENNOT, R2_COPYPEN};

// One buffer serves all calls of Draw_bit_block; it grows there when a block needs more and is
// kept between calls.
std::vector<uint8_t>& pack_buffer() {
  static std::vector<uint8_t> buffer;
  return buffer;
}

// A negative slot becomes 0 and one past the end becomes `highest`, so the setters accept any
// number.
uint32_t clamp_slot(int slot, int highest) { return uint32_t(std::clamp(slot, 0, highest)); }

// FillRect leaves out the right and bottom edges, so callers with inclusive corners pass one more
// on both.
void fill_solid(Win_record* r, const RECT& rect) {
  HBRUSH brush = CreateSolidBrush(fg_colour(r));
  FillRect(r->dc, &rect, brush);
  DeleteObject(brush);
}

// Saved attributes copy the pattern's handle, not its bitmap, so several copies can share one
// bitmap. It may be deleted only when this finds no holder left on the stack.
bool held_by_stack(const Win_record* r, HBITMAP pattern) {
  for (const Draw_attrs& a : r->stack)
    if (a.pattern == pattern) return true;
  return false;
}

// The caller owns the bitmap. It is made compatible with the window's dc, because a new memory dc
// holds a monochrome bitmap and would yield a monochrome one.
HBITMAP make_pattern(HDC dc, const int32_t rows[kPatternRows]) {
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kPatternRows, kPatternRows);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  // Row 0 is the top row; bit 0 of a row is its leftmost pixel, set bits white.
  for (int y = 0; y < kPatternRows; ++y)
    for (int x = 0; x < kPatternRows; ++x)
      SetPixel(mem, x, y, ((rows[y] >> x) & 1) ? kWhite : kBlack);
  // The bitmap must leave the memory dc before it can be used for a brush.
  SelectObject(mem, old);
  DeleteDC(mem);
  return bitmap;
}

// Paints the pixels whose bit is 0 in a monochrome bitmap in the foreground colour and
// leaves the others: first those pixels are cleared, then the colour is merged in.
void paint_clear_bits(Win_record* r, int x, int y, int w, int h, HBITMAP mono) {
  HDC mem = CreateCompatibleDC(r->dc);
  HGDIOBJ old = SelectObject(mem, mono);
  // In a blit from monochrome, 0 bits take the text colour and 1 bits the background colour. With
  // white text on black, the first pass turns the 0-bit pixels black and keeps the rest. The
  // second ORs the foreground into those black pixels and black, which changes nothing, into the
  // others.
  SetBkColor(r->dc, kBlack);
  SetTextColor(r->dc, kWhite);
  BitBlt(r->dc, x, y, w, h, mem, 0, 0, kRopClearSource);
  SetTextColor(r->dc, fg_colour(r));
  BitBlt(r->dc, x, y, w, h, mem, 0, 0, SRCPAINT);
  // The text colour is already back at the foreground from the second pass; only the background
  // colour has to be put back to match the attributes.
  SetBkColor(r->dc, slot_colour(r->attrs.bg));
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Casting a double outside int's range is undefined, hence the clamps. NaN is tested first because
// it fails both comparisons and would reach the cast. 2.9 gives 2 and -2.9 gives -2.
int to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);  // toward zero
}

// Points are stored as x, y pairs, so point i starts at element 2 * i. An unknown type returns
// false and leaves x and y alone.
bool point_at(const void* points, int type, int i, int* x, int* y) {
  switch (type) {
    case kPointsDouble: {
      const double* p = static_cast<const double*>(points) + 2 * i;
      *x = to_int(p[0]);
      *y = to_int(p[1]);
      return true;
    }
    case kPointsFloat: {
      const float* p = static_cast<const float*>(points) + 2 * i;
      *x = to_int(p[0]);
      *y = to_int(p[1]);
      return true;
    }
    case kPointsInt32: {
      const int32_t* p = static_cast<const int32_t*>(points) + 2 * i;
      *x = p[0];
      *y = p[1];
      return true;
    }
    case kPointsInt16: {
      const int16_t* p = static_cast<const int16_t*>(points) + 2 * i;
      *x = p[0];
      *y = p[1];
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// PALETTEINDEX makes a colour that names an entry of the dc's logical palette instead of a red,
// green and blue value.
COLORREF slot_colour(uint32_t slot) { return PALETTEINDEX(WORD(slot)); }

// The same `fg` number is a colour value or a palette slot depending on the colour mode. The mask
// clears the top byte, which in a COLORREF would otherwise select a palette form.
COLORREF fg_colour(const Win_record* r) {
  if (r->attrs.colour_mode == kTrueColour) return r->attrs.fg & 0xFFFFFF;
  return slot_colour(r->attrs.fg);
}

void make_pen(Win_record* r) {
  if (!r->dc) return;
  // The pen is one pixel wide whatever the line weight: Draw_to builds heavier lines from several
  // thin ones, and PS_DOT gives dots only at width 1.
  HPEN pen = CreatePen(r->attrs.pen_style == kPenDotted ? PS_DOT : PS_SOLID, 1, fg_colour(r));
  // The new pen is selected before the old one is deleted, since a pen still selected into a dc
  // must not be deleted. The record owns the pen it keeps.
  SelectObject(r->dc, pen);
  if (r->pen) DeleteObject(r->pen);
  r->pen = pen;
}

}  // namespace layer

using namespace layer;

int Set_fg_index(int window, int slot) {
  Win_record* r = record(window);
  if (!r) return -1;
  const uint32_t s = clamp_slot(slot, state().highest_index);
  if (s != r->attrs.fg) {
    r->attrs.fg = s;
    // Text colour and pen change together: lines use the pen, while the patterned Fill_rect takes
    // the foreground from the dc's text colour.
    SetTextColor(r->dc, fg_colour(r));
    make_pen(r);
  }
  return 0;
}

int Set_fg_color(int window, int group, uint32_t colour) {
  Win_record* r = record(window);
  if (!r || group != 0) return -1;
  uint32_t value;
  if (r->attrs.colour_mode == kTrueColour) {
    value = colour & 0xFFFFFF;
  } else {
    const Layer& L = state();
    // Screens of 16 colours or fewer have the 16 device colours in slots 16-31 too.
    const int highest = L.highest_index < 16 ? 31 : L.highest_index;
    // The comparison is unsigned, so large values end at the highest slot: with a highest index of
    // 255, 300 becomes 255; with 15, 40 becomes 31.
    value = colour > uint32_t(highest) ? uint32_t(highest) : colour;
  }
  if (value != r->attrs.fg) {
    r->attrs.fg = value;
    SetTextColor(r->dc, fg_colour(r));
    make_pen(r);
  }
  return 0;
}

// The background is a palette slot in both colour modes; only the foreground changes its meaning.
int Set_bg_color(int window, int slot) {
  Win_record* r = record(window);
  if (!r) return -1;
  const uint32_t s = clamp_slot(slot, state().highest_index);
  if (s != r->attrs.bg) {
    r->attrs.bg = s;
    SetBkColor(r->dc, slot_colour(s));
  }
  return 0;
}

int Set_clip_rect(int window, int x1, int y1, int x2, int y2) {
  Win_record* r = record(window);
  if (!r) return -1;
  RECT c;
  GetClientRect(r->hwnd, &c);
  // The corners are inclusive and are cut to the client area. In a client area of 640 by 480, a
  // request of 0, 0, 1000, 1000 is stored as 0, 0, 639, 479.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, int(c.right) - 1);
  y2 = std::min(y2, int(c.bottom) - 1);
  r->attrs.clip_x1 = int16_t(x1);
  r->attrs.clip_y1 = int16_t(y1);
  r->attrs.clip_x2 = int16_t(x2);
  r->attrs.clip_y2 = int16_t(y2);
  // A region leaves out its right and bottom edges, hence the + 1. SelectClipRgn works on a copy,
  // so the region can be deleted straight after.
  HRGN region = CreateRectRgn(x1, y1, x2 + 1, y2 + 1);
  SelectClipRgn(r->dc, region);
  DeleteObject(region);
  return 0;
}

// Weight 0 draws one thin line and w above 0 draws w + 1 of them; with a negative weight Draw_to
// and Draw_point paint nothing but still move the position.
int Set_line_weight(int window, int weight) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->attrs.weight = int16_t(weight);
  return 0;
}

int Set_line_style(int window, int style) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->attrs.style = int16_t(style);
  // Style -1 is solid and any other value dotted, so going from style 1 to 2 keeps the pen.
  const uint16_t pen = r->attrs.style == kNoStyle ? kPenSolid : kPenDotted;
  if (pen != r->attrs.pen_style) {
    r->attrs.pen_style = pen;
    make_pen(r);
  }
  return 0;
}

int Set_bg_mode(int window, int mode) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->attrs.bg_mode = int16_t(mode);
  // The mode governs the gaps of dotted lines and the ground behind text: opaque fills them with
  // the background colour, transparent leaves the window showing.
  SetBkMode(r->dc, r->attrs.bg_mode == kTransparentMode ? TRANSPARENT : OPAQUE);
  return 0;
}

int Set_fill_pattern(int window, const int32_t rows[kPatternRows]) {
  Win_record* r = record(window);
  if (!r || !rows) return -1;
  // A pattern a saved copy still names stays for that copy's pop.
  if (r->attrs.pattern && !held_by_stack(r, r->attrs.pattern)) DeleteObject(r->attrs.pattern);
  r->attrs.pattern = nullptr;
  // Rows that are all -1 have every bit set and mean a solid fill. That is kept as a null pattern,
  // on which Fill_rect and Fill_quad use the plain foreground.
  bool solid = true;
  for (int i = 0; i < kPatternRows; ++i) solid = solid && rows[i] == -1;
  if (!solid) r->attrs.pattern = make_pattern(r->dc, rows);
  return 0;
}

// Saves the whole attribute set, position and clip rectangle included. If memory runs out the
// stack is unchanged.
int Push_draw_attrs(int window) {
  Win_record* r = record(window);
  if (!r) return -1;
  try {
    r->stack.push_back(r->attrs);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

int Pop_draw_attrs(int window) {
  Win_record* r = record(window);
  if (!r || r->stack.empty()) return -1;
  // The copy is taken off the stack before anything is restored, so that held_by_stack below looks
  // only at the copies that remain.
  const Draw_attrs saved = r->stack.back();
  r->stack.pop_back();
  Draw_attrs& a = r->attrs;
  // Set_clip_rect cuts the saved rectangle to the client area as it is now, so in a window that
  // has shrunk since the push the restored one can be smaller.
  if (saved.clip_x1 != a.clip_x1 || saved.clip_y1 != a.clip_y1 || saved.clip_x2 != a.clip_x2 ||
      saved.clip_y2 != a.clip_y2)
    Set_clip_rect(window, saved.clip_x1, saved.clip_y1, saved.clip_x2, saved.clip_y2);
  if (saved.x != a.x || saved.y != a.y) Move_to(window, saved.x, saved.y);
  a.weight = saved.weight;
  // The colour mode first: the foreground's meaning depends on it.
  const bool mode_changed = saved.colour_mode != a.colour_mode;
  a.colour_mode = saved.colour_mode;
  // A changed mode needs a new pen even when `fg` is equal: 5 is palette slot 5 in one mode and
  // the colour value 0x000005 in the other.
  if (saved.style != a.style || saved.fg != a.fg || mode_changed) {
    a.style = saved.style;
    a.pen_style = saved.pen_style;
    a.fg = saved.fg;
    SetTextColor(r->dc, fg_colour(r));
    make_pen(r);
  }
  if (saved.bg_mode != a.bg_mode) Set_bg_mode(window, saved.bg_mode);
  if (saved.pattern != a.pattern) {
    // After a push, a Set_fill_pattern and this pop, the newer bitmap is deleted here and the
    // saved handle returns. With equal handles nothing is deleted.
    if (a.pattern && !held_by_stack(r, a.pattern)) DeleteObject(a.pattern);
    a.pattern = saved.pattern;
  }
  if (saved.bg != a.bg) {
    a.bg = saved.bg;
    SetBkColor(r->dc, slot_colour(a.bg));
  }
  return 0;
}

// The position in the attributes is the one that counts: Draw_to starts from it, not from the dc's
// own. It can therefore be set while there is no dc.
int Move_to(int window, int x, int y) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->attrs.x = int16_t(x);
  r->attrs.y = int16_t(y);
  if (r->dc) MoveToEx(r->dc, x, y, nullptr);
  return 0;
}

int Draw_to(int window, int x, int y) {
  Win_record* r = record(window);
  if (!r) return -1;
  // Without a drawable window the call succeeds but leaves the position where it was.
  if (!drawable(r)) return 0;
  const int x0 = r->attrs.x, y0 = r->attrs.y;
  const int w = r->attrs.weight;
  if (w == 0) {
    MoveToEx(r->dc, x0, y0, nullptr);
    LineTo(r->dc, x, y);
  } else if (w > 0) {
    // w + 1 one-pixel lines side by side, across the line's shorter extent.
    const bool wide = std::abs(x - x0) >= std::abs(y - y0);
    // With weight 3, a line from (10, 20) to (50, 20) has offsets -1, 0, 1 and 2, so it is drawn
    // at y 19 to 22. A mostly vertical line is shifted in x instead.
    for (int k = 0; k <= w; ++k) {
      const int off = k - w / 2;
      const int dx = wide ? 0 : off, dy = wide ? off : 0;
      MoveToEx(r->dc, x0 + dx, y0 + dy, nullptr);
      LineTo(r->dc, x + dx, y + dy);
    }
  }
  // The shifted lines leave the dc's position beside the end point, so it is set again to agree
  // with the attributes.
  MoveToEx(r->dc, x, y, nullptr);
  r->attrs.x = int16_t(x);
  r->attrs.y = int16_t(y);
  return 0;
}

int Draw_point(int window, int x, int y) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (!drawable(r)) return 0;
  const int w = r->attrs.weight;
  if (w == 0) {
    SetPixel(r->dc, x, y, fg_colour(r));
  } else if (w > 0) {
    // The square is w + 1 pixels on a side and lies as Draw_to's lines do: weight 3 at x 10 covers
    // 9 to 12, the right edge 13 being left out.
    const RECT square{x - w / 2, y - w / 2, x - w / 2 + w + 1, y - w / 2 + w + 1};
    fill_solid(r, square);
  }
  r->attrs.x = int16_t(x);
  r->attrs.y = int16_t(y);
  MoveToEx(r->dc, x, y, nullptr);
  return 0;
}

int Fill_rect(int window, int x1, int y1, int x2, int y2) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (!drawable(r)) return 0;
  if (!r->attrs.pattern) {
    fill_solid(r, RECT{x1, y1, x2 + 1, y2 + 1});
    return 0;
  }
  // Only the patterned fill needs a bitmap as large as the rectangle, so an empty or oversized one
  // is turned down here.
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w <= 0 || h <= 0 || w > kSideLimit || h > kSideLimit) return -1;
  // An all-zero monochrome source stands for the text colour, the foreground: the
  // operation takes it where the pattern is white and keeps the window elsewhere.
  const size_t row_bytes = size_t((w + 15) / 16 * 2);
  // CreateBitmap expects monochrome rows padded to 16 bits: 17 pixels take (17 + 15) / 16 * 2 = 4
  // bytes.
  std::vector<uint8_t> zeros;
  try {
    zeros.assign(row_bytes * size_t(h), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  HBITMAP source = CreateBitmap(w, h, 1, 1, zeros.data());
  if (!source) return -1;
  HDC mem = CreateCompatibleDC(r->dc);
  HGDIOBJ old_source = SelectObject(mem, source);
  // The brush tiles from the dc's brush origin, not from x1, y1, so the patterns of neighbouring
  // fills join up.
  HBRUSH brush = CreatePatternBrush(r->attrs.pattern);
  HGDIOBJ old_brush = SelectObject(r->dc, brush);
  BitBlt(r->dc, x1, y1, w, h, mem, 0, 0, kRopPatternSource);
  // Brush and bitmap are deselected before they are deleted; GDI does not free a bitmap that is
  // still selected.
  SelectObject(r->dc, old_brush);
  DeleteObject(brush);
  SelectObject(mem, old_source);
  DeleteDC(mem);
  DeleteObject(source);
  return 0;
}

int Fill_quad(int window, int top_y, int bottom_y, int top_left_x, int bottom_left_x,
              int top_right_x, int bottom_right_x) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (!drawable(r)) return 0;
  // The corners run round the shape, down the left side and up the right, so that the outline does
  // not cross itself.
  const POINT corners[4] = {{top_left_x, top_y},
                            {bottom_left_x, bottom_y},
                            {bottom_right_x, bottom_y},
                            {top_right_x, top_y}};
  HBRUSH brush = r->attrs.pattern ? CreatePatternBrush(r->attrs.pattern)
                                  : CreateSolidBrush(fg_colour(r));
  HGDIOBJ old_brush = SelectObject(r->dc, brush);
  // The null pen stops Polygon from tracing the edges with the window's pen. It is a stock object
  // and is not deleted.
  HGDIOBJ old_pen = SelectObject(r->dc, GetStockObject(NULL_PEN));
  Polygon(r->dc, corners, 4);
  SelectObject(r->dc, old_pen);
  SelectObject(r->dc, old_brush);
  DeleteObject(brush);
  return 0;
}

int Draw_polyline(int window, const void* points, int count, int type) {
  Win_record* r = record(window);
  if (!r || count <= 0 || !points) return -1;
  // An unknown type counts as success and draws nothing; it is caught here, so point_at's result
  // needs no test below.
  if (type != kPointsDouble && type != kPointsFloat && type != kPointsInt32 &&
      type != kPointsInt16)
    return 0;
  int x = 0, y = 0;
  // The first point only moves the position, so a single point draws nothing. Each later line
  // starts where the one before it ended.
  point_at(points, type, 0, &x, &y);
  Move_to(window, x, y);
  for (int i = 1; i < count; ++i) {
    point_at(points, type, i, &x, &y);
    Draw_to(window, x, y);
  }
  return 0;
}

int Draw_polyline_rop(int window, int operation, const void* points, int count, int type) {
  Win_record* r = record(window);
  if (!r || operation < 0 || operation >= int(std::size(kMixModes))) return -1;
  // Operation 2 is XOR, with which drawing the same polyline twice brings the old pixels back. The
  // mode is set back to R2_COPYPEN, the GDI default, even when Draw_polyline fails, so that later
  // lines draw normally.
  SetROP2(r->dc, kMixModes[operation]);
  const int result = Draw_polyline(window, points, count, type);
  SetROP2(r->dc, R2_COPYPEN);
  return result;
}

// The corners are inclusive and the second argument is ignored. Unlike Fill_rect, this turns down
// reversed corners before it looks at whether the window can be drawn in.
int Draw_bit_block(int window, int, int x1, int y1, int x2, int y2, const uint8_t* bits) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (x2 < x1 || y2 < y1) return -1;
  if (!drawable(r)) return 0;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w > kSideLimit || h > kSideLimit || !bits) return -1;
  // The two row lengths differ: 17 pixels take 3 bytes in the caller's rows and 4 in the bitmap's,
  // so each row's start is worked out separately.
  const size_t in_row = size_t((w + 7) / 8);
  const size_t out_row = size_t((w + 15) / 16 * 2);
  const size_t need = out_row * size_t(h);
  std::vector<uint8_t>& pack = pack_buffer();
  // A buffer that is already large enough may hold older bytes beyond `need`; CreateBitmap reads
  // only the first `need` bytes.
  if (pack.size() < need) {
    try {
      pack.resize(need + kPackSlack);
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  // The caller's rows: whole bytes, leftmost pixel in bit 0. The bitmap's: leftmost in
  // the top bit, and a painted pixel is a 0 bit.
  std::fill(pack.begin(), pack.begin() + std::ptrdiff_t(need), uint8_t(0xFF));
  // Pixel 3 of a row is bit 0x08 of the caller's byte and clears 0x80 >> 3 = 0x10 in the bitmap's.
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = bits + size_t(y) * in_row;
    uint8_t* out = pack.data() + size_t(y) * out_row;
    for (int x = 0; x < w; ++x)
      if ((in[x / 8] >> (x % 8)) & 1) out[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
  }
  HBITMAP mono = CreateBitmap(w, h, 1, 1, pack.data());
  if (!mono) return -1;
  paint_clear_bits(r, x1, y1, w, h, mono);
  DeleteObject(mono);
  return 0;
}

// Takes a size, not a second corner, and ignores the last argument. The bitmap's 0 bits are
// painted in the foreground; the bitmap remains the caller's.
int Draw_bitmap(int window, int x, int y, int width, int height, HBITMAP bitmap, int) {
  Win_record* r = record(window);
  if (!r || !bitmap) return -1;
  if (!drawable(r)) return 0;
  paint_clear_bits(r, x, y, width, height, bitmap);
  return 0;
}

int Block_move(int window, int x1, int y1, int x2, int y2, int x, int y) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (!drawable(r)) return 0;
  // x1 to y2 are inclusive and x, y is the new top left corner: 0, 10, 99, 99 to 0, 0 moves 100 by
  // 90 pixels up by 10.
  BitBlt(r->dc, x, y, x2 - x1 + 1, y2 - y1 + 1, r->dc, x1, y1, SRCCOPY);
  return 0;
}

int Save_win_area(int window, int x1, int y1, int x2, int y2, HBITMAP* bitmap) {
  Win_record* r = record(window);
  if (!r || !bitmap) return -1;
  *bitmap = nullptr;
  // Success can come with a null bitmap, when the window is not drawable, so callers must look at
  // the bitmap as well as the result.
  if (!drawable(r)) return 0;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w <= 0 || h <= 0) return -1;
  HBITMAP saved = CreateCompatibleBitmap(r->dc, w, h);
  if (!saved) return -1;
  HDC mem = CreateCompatibleDC(r->dc);
  HGDIOBJ old = SelectObject(mem, saved);
  BitBlt(mem, 0, 0, w, h, r->dc, x1, y1, SRCCOPY);
  // A bitmap can be selected into only one dc at a time, so it is released here before the caller
  // gets it. The caller owns it and gives it back through Free_win_area.
  SelectObject(mem, old);
  DeleteDC(mem);
  *bitmap = saved;
  return 0;
}

int Restore_win_area(int window, int x, int y, HBITMAP bitmap) {
  Win_record* r = record(window);
  if (!r || !bitmap) return -1;
  if (!drawable(r)) return 0;
  BITMAP b;
  // The size comes from the bitmap itself, so the caller gives only the corner. The bitmap is not
  // freed and can be restored again.
  if (!GetObject(bitmap, sizeof b, &b)) return -1;
  HDC mem = CreateCompatibleDC(r->dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(r->dc, x, y, b.bmWidth, b.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  return 0;
}

int Free_win_area(HBITMAP bitmap) {
  if (!bitmap) return -1;
  DeleteObject(bitmap);
  return 0;
}

int Set_win_button_mode(int window, int button, int mode) {
  Win_record* r = record(window);
  if (!r || button < 0 || button > 2) return -1;
  // Only the two low bits of the mode are kept, so 5 is stored as 1. The buttons are numbered 0 to
  // 2.
  r->click_modes[button] = uint8_t(mode & 3);
  return 0;
}

int Set_win_button_modes(int window, int mode) {
  Win_record* r = record(window);
  if (!r) return -1;
  for (uint8_t& m : r->click_modes) m = uint8_t(mode & 3);
  return 0;
}

int Set_win_motion_mask(int window, int mask) {
  Win_record* r = record(window);
  if (!r) return -1;
  r->motion_mask = uint16_t(mask);
  return 0;
}

// The mask itself is ignored; the call only checks that the window exists and the group is 0.
int Set_win_plane_mask(int window, int group, uint32_t) {
  if (!record(window)) return -1;
  return group == 0 ? 0 : -1;
}

int Enable_true_color(int mode, int* out_mode) {
  Layer& L = state();
  // This succeeds once: a second call returns -1 because the mode is already on, as does a screen
  // of fewer than 15 bits. `out_mode` is written only on success.
  if (mode != kTrueColour || L.true_colour_enabled || L.depth < 15) return -1;
  L.true_colour_enabled = true;
  if (out_mode) *out_mode = kTrueColour;
  return 0;
}

int Set_win_color_mode(int window, int mode) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (mode != kColourTable && !(mode == kTrueColour && state().depth >= 15)) return -1;
  // The `fg` number is kept and read in the new way, so a caller normally sets a new foreground
  // after the switch. Text colour and pen are redone for that reason.
  if (r->attrs.colour_mode != mode) {
    r->attrs.colour_mode = uint16_t(mode);
    SetTextColor(r->dc, fg_colour(r));
    make_pen(r);
  }
  return 0;
}

int Inq_win_color_mode(int window, int* mode) {
  Win_record* r = record(window);
  if (!r) return -1;
  if (mode) *mode = r->attrs.colour_mode == kTrueColour ? kTrueColour : kColourTable;
  return 0;
}

// These three do nothing and return 0 for any window number, even one without a record.
int Flush_draw(int) { return 0; }
int Begin_draw(int) { return 0; }
int End_draw(int) { return 0; }
