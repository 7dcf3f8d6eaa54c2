// Bit-block transfers and device-independent bitmaps: BitBlt, StretchBlt and PatBlt with
// the ternary raster operations, monochrome and colour conversions between surfaces,
// bitmap bits, and DIBs read and written (1, 4, 8 and 24 bits, RGB or palette-index
// colour tables, bottom-up or top-down, in bands of scan lines).
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/win/gdi_internal.h"
#include "platform/win/print_internal.h"

using namespace platwin;

namespace {

using Hold = std::lock_guard<std::mutex>;

constexpr DWORD kBitmapHeaderSize = 40;
// The longest header a DIB may carry (the later, longer layouts begin as the 40-byte
// one); the colour table follows it.
constexpr DWORD kMostHeaderSize = 124;
constexpr int kMostDibSide = 32768;
// A source position this far outside an image is as far off it as any other: positions
// are clamped to it so that sums of positions and sizes stay in range.
constexpr int kFarthestDibPosition = 4 * kMostDibSide;
// Colours a 24-bit DIB may list ahead of its pixels (a table no pixel refers to).
constexpr DWORD kMostListedColours = 256;
constexpr uint32_t kRopSrcCopy = 0xCC, kRopPatCopy = 0xF0;

uint32_t rop_code(DWORD rop) { return (rop >> 16) & 0xFF; }
bool uses_source(uint32_t code) { return ((code >> 2) ^ code) & 0x33; }
bool uses_pattern(uint32_t code) { return ((code >> 4) ^ code) & 0x0F; }

// The ternary operation: bit (4 P + 2 S + D) of the code gives the result bit.
uint32_t rop3(uint32_t code, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
  switch (code) {
    case kRopSrcCopy: return s;
    case kRopPatCopy: return p;
    case 0xCA: return ((p & s) | (~p & d)) & mask;
    case 0x22: return d & ~s & mask;
    case 0xEE: return (s | d) & mask;
    case 0x88: return s & d;
    case 0x66: return (s ^ d) & mask;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & mask;
}

// The source of a transfer, already in the destination's pixels: the part of the source
// rectangle that has pixels, from x0, y0 of the rectangle on, width x height values, rows
// top-down; `present` false where the source had no pixel.
struct Source {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> present;

  void allocate(int x, int y, int w, int h) {
    x0 = x;
    y0 = y;
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(size_t(width) * size_t(height), 0);
    present.assign(size_t(width) * size_t(height), 0);
  }
  void set(int x, int y, uint32_t value) {  // rectangle coordinates
    const size_t k = size_t(y - y0) * size_t(width) + size_t(x - x0);
    pixels[k] = value;
    present[k] = 1;
  }
};

// The most pixels one transfer holds in its buffer (a 8,192-pixel square).
constexpr int64_t kMostTransferPixels = int64_t(1) << 26;

// One row of a transfer: where its source row lies and how columns map onto it.
struct SpanJob {
  uint32_t code = 0, mask = 0;
  const PlatInk* brush = nullptr;
  int pattern_row = 0;
  int left = 0;  // surface column of the rectangle's first column
  int sx = 0, sw = 0, w = 0;
  bool flip_x = false, one_to_one = true;
  const uint32_t* src = nullptr;  // null: no source
  const uint8_t* present = nullptr;
  int src_x0 = 0, src_width = 0;
};

template <typename T>
bool blend_span(T* line, int a, int b, const SpanJob& job) {
  bool drew = false;
  if (job.code == kRopSrcCopy && job.src && job.one_to_one) {
    // A plain copy: the source pixel wherever the source has one.
    const int offset = job.sx - job.left - job.src_x0;
    for (int tx = a; tx < b; ++tx) {
      const int c = tx + offset;
      if (c < 0 || c >= job.src_width || !job.present[c]) continue;
      line[tx] = static_cast<T>(job.src[c]);
      drew = true;
    }
    return drew;
  }
  const PlatInk& brush = *job.brush;
  const uint32_t* cells = brush.pattern + job.pattern_row * kPatternSide;
  for (int tx = a; tx < b; ++tx) {
    const int i = tx - job.left;
    uint32_t s = 0;
    if (job.src) {
      const int c = (job.one_to_one ? job.sx + i
                                    : job.sx + int(int64_t(job.flip_x ? job.w - 1 - i : i) *
                                                   job.sw / job.w)) -
                    job.src_x0;
      if (c < 0 || c >= job.src_width || !job.present[c]) continue;
      s = job.src[c];
    }
    uint32_t p = 0;
    if (brush.kind == PlatInk::kSolid) {
      p = brush.pixel;
    } else if (brush.kind == PlatInk::kPattern) {
      p = cells[(tx - brush.origin_x) & (kPatternSide - 1)];
    }
    line[tx] = static_cast<T>(rop3(job.code, p, s, line[tx], job.mask));
    drew = true;
  }
  return drew;
}

// Draws the destination rectangle (device coordinates; a negative width or height
// mirrors) from the source rectangle, each destination pixel taking the nearest source
// pixel, through the ternary operation with the DC's brush. Clipped.
void transfer(PlatDc* dc, int x, int y, int w, int h, const Source* src, int sx, int sy,
              int sw, int sh, DWORD rop) {
  const uint32_t code = rop_code(rop);
  if (w == 0 || h == 0) return;
  const bool flip_x = (w < 0) != (sw < 0), flip_y = (h < 0) != (sh < 0);
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  if (sw < 0) {
    sx += sw;
    sw = -sw;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
  }
  PlatInk brush;
  if (uses_pattern(code)) {
    brush = plat_dc_brush_ink(dc);
    if (brush.kind == PlatInk::kNull) return;  // a null brush draws nothing where it counts
  }
  Surface& surface = *dc->surface;
  SpanJob job;
  job.code = code;
  job.mask = surface.pixel_mask();
  job.brush = &brush;
  job.left = x + dc->origin.x;
  job.sx = sx;
  job.sw = sw;
  job.w = w;
  job.flip_x = flip_x;
  job.one_to_one = sw == w && !flip_x;
  bool drew = false;
  // Only the rows inside the DC's clip bounds.
  const int top = y + dc->origin.y;
  const int j0 = std::max(0, int(dc->bounds.top) - top);
  const int j1 = int(std::min<int64_t>(h, int64_t(dc->bounds.bottom) - top));
  for (int j = j0; j < j1; ++j) {
    const int ty = top + j;
    if (src) {
      const int k = flip_y ? h - 1 - j : j;
      const int r = sy + int(int64_t(k) * sh / h) - src->y0;
      if (r < 0 || r >= src->height) continue;
      job.src = src->pixels.data() + size_t(r) * size_t(src->width);
      job.present = src->present.data() + size_t(r) * size_t(src->width);
      job.src_x0 = src->x0;
      job.src_width = src->width;
    }
    job.pattern_row = (ty - brush.origin_y) & (kPatternSide - 1);
    for (const RECT& part : dc->parts) {
      if (ty < part.top || ty >= part.bottom) continue;
      const int a = std::max(job.left, int(part.left));
      const int b = std::min(job.left + w, int(part.right));
      if (a >= b) continue;
      switch (surface.bytes_per_pixel()) {
        case 1: drew |= blend_span(reinterpret_cast<uint8_t*>(surface.row(ty)), a, b, job); break;
        case 2: drew |= blend_span(reinterpret_cast<uint16_t*>(surface.row(ty)), a, b, job); break;
        default: drew |= blend_span(reinterpret_cast<uint32_t*>(surface.row(ty)), a, b, job); break;
      }
    }
  }
  if (drew && dc->on_screen) screen_changed();
}

// Reads a rectangle of the source DC (device coordinates) in the destination's pixels.
// A monochrome source takes the destination's text colour for 0 and background colour
// for 1; a colour source becomes monochrome as 1 where it has the source DC's background
// colour and 0 elsewhere. Call with gdi_lock held.
Source read_source(PlatDc* dst, PlatDc* src, int x, int y, int w, int h) {
  Source out;
  const Surface& from = *src->surface;
  // Only the part on the source surface has pixels.
  const int fx0 = x + src->origin.x, fy0 = y + src->origin.y;
  const int i0 = std::max(0, -fx0), i1 = std::min(w, from.width() - fx0);
  const int j0 = std::max(0, -fy0), j1 = std::min(h, from.height() - fy0);
  if (i0 >= i1 || j0 >= j1) return out;
  out.allocate(i0, j0, i1 - i0, j1 - j0);
  const Surface& to = *dst->surface;
  const uint32_t text = dc_pixel(dst, dst->state.text), back = dc_pixel(dst, dst->state.back);
  const uint32_t src_back = dc_pixel(src, src->state.back);
  std::unordered_map<uint32_t, uint32_t> converted;
  for (int j = j0; j < j1; ++j) {
    const int fy = fy0 + j;
    for (int i = i0; i < i1; ++i) {
      const uint32_t v = from.get(fx0 + i, fy);
      uint32_t p;
      if (from.depth() == to.depth()) {
        p = v;
      } else if (from.mono()) {
        p = v ? back : text;
      } else if (to.mono()) {
        p = v == src_back ? 1 : 0;
      } else {
        auto at = converted.find(v);
        if (at == converted.end()) at = converted.emplace(v, convert_pixel(from, v, to)).first;
        p = at->second;
      }
      out.set(i, j, p);
    }
  }
  return out;
}

struct DeviceRect {
  int x, y, w, h;
};

int clamp_int(int64_t v) {
  return int(std::clamp<int64_t>(v, -std::numeric_limits<int>::max(),
                                 std::numeric_limits<int>::max()));
}

// The rectangle in device coordinates. The far corner is summed in 64 bits; device
// coordinates lie within +-2^30, so a width between them is clamped to the int range
// only at the very ends, where neither corner is on any surface.
DeviceRect to_device(const PlatDc* dc, int x, int y, int w, int h) {
  const POINT a = plat_dc_to_device(dc, x, y);
  const POINT b = plat_dc_to_device(dc, clamp_int(int64_t(x) + w), clamp_int(int64_t(y) + h));
  return DeviceRect{a.x, a.y, clamp_int(int64_t(b.x) - a.x), clamp_int(int64_t(b.y) - a.y)};
}

// Where a transfer at one size lands: the rectangle's first column and row on the
// destination surface and on the source surface, and the columns [i0, i1) and rows
// [j0, j1) of the rectangle that can land (inside the DC's clip bounds) and have a source
// pixel (on the source surface).
struct Landing {
  int left = 0, top = 0, fx = 0, fy = 0;
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  bool empty() const { return i0 >= i1 || j0 >= j1; }
};

Landing landing(const PlatDc* dst, const DeviceRect& d, const PlatDc* src, const DeviceRect& s) {
  const Surface& from = *src->surface;
  Landing l;
  l.left = d.x + dst->origin.x, l.top = d.y + dst->origin.y;
  l.fx = s.x + src->origin.x, l.fy = s.y + src->origin.y;
  l.i0 = std::max({0, int(dst->bounds.left) - l.left, -l.fx});
  l.i1 = std::min({d.w, int(dst->bounds.right) - l.left, from.width() - l.fx});
  l.j0 = std::max({0, int(dst->bounds.top) - l.top, -l.fy});
  l.j1 = std::min({d.h, int(dst->bounds.bottom) - l.top, from.height() - l.fy});
  return l;
}

// SRCCOPY between surfaces of one depth at one size: rows copied as bytes. Within one
// surface the rows go in the order that reads each source row before it is written over,
// each through a row buffer (the row may overlap itself); between surfaces straight.
void copy_same_depth(PlatDc* dst, const DeviceRect& d, PlatDc* src, const DeviceRect& s) {
  const Surface& from = *src->surface;
  Surface& to = *dst->surface;
  const size_t bytes = size_t(from.bytes_per_pixel());
  const Landing l = landing(dst, d, src, s);
  if (l.empty()) return;
  const size_t row_bytes = size_t(l.i1 - l.i0) * bytes;
  const bool same = &from == &to;
  std::vector<uint8_t> row_buffer(same ? row_bytes : 0);
  // Down the rows, unless the source lies above the destination on the same surface.
  const bool upwards = same && l.fy < l.top;
  bool drew = false;
  for (int k = l.j0; k < l.j1; ++k) {
    const int j = upwards ? l.j1 - 1 - (k - l.j0) : k;
    const int ty = l.top + j;
    const uint8_t* source = from.row(l.fy + j) + size_t(l.fx + l.i0) * bytes;
    bool row_read = false;
    for (const RECT& part : dst->parts) {
      if (ty < part.top || ty >= part.bottom) continue;
      const int a = std::max(l.left + l.i0, int(part.left));
      const int b = std::min(l.left + l.i1, int(part.right));
      if (a >= b) continue;
      if (same && !row_read) {
        std::memcpy(row_buffer.data(), source, row_bytes);
        source = row_buffer.data();
        row_read = true;
      }
      std::memcpy(to.row(ty) + size_t(a) * bytes, source + size_t(a - l.left - l.i0) * bytes,
                  size_t(b - a) * bytes);
      drew = true;
    }
  }
  if (drew && dst->on_screen) screen_changed();
}

// What an operation without a pattern does to the destination for one source value: in
// each bit it gives 0, 1, the destination bit or its inverse, so that the result is
// (D AND keep) XOR flip.
struct MonoOp {
  uint32_t keep = 0, flip = 0;
};

MonoOp mono_op(uint32_t code, uint32_t pattern, uint32_t source, uint32_t mask) {
  const uint32_t over_zero = rop3(code, pattern, source, 0, mask);
  const uint32_t over_ones = rop3(code, pattern, source, mask, mask);
  return MonoOp{over_zero ^ over_ones, over_zero};
}

// One row of a monochrome source (a byte a pixel, 0 or 1) onto the destination.
// One row of a monochrome source (a byte a pixel, 0 or 1) onto the destination, several
// pixels at a time in a 64-bit word: a 1 pixel's lanes of the word become all ones.
template <typename T>
void mono_span(T* line, const uint8_t* source, int a, int b, const MonoOp* op) {
  constexpr int kLanes = int(sizeof(uint64_t) / sizeof(T));
  constexpr uint64_t kLaneOnes = kLanes == 8 ? 0x0101010101010101ull
                                 : kLanes == 4 ? 0x0001000100010001ull
                                               : 0x0000000100000001ull;
  constexpr uint64_t kLaneMask = sizeof(T) == 4 ? 0xFFFFFFFFull : (uint64_t(1) << (8 * sizeof(T))) - 1;
  const uint64_t keep0 = op[0].keep * kLaneOnes, flip0 = op[0].flip * kLaneOnes;
  const uint64_t keep_diff = (op[0].keep ^ op[1].keep) * kLaneOnes;
  const uint64_t flip_diff = (op[0].flip ^ op[1].flip) * kLaneOnes;
  int tx = a;
  for (; tx + kLanes <= b; tx += kLanes) {
    uint64_t ones = 0;
    for (int k = 0; k < kLanes; ++k) ones |= uint64_t(source[tx + k] & 1) << (k * 8 * sizeof(T));
    ones *= kLaneMask;
    uint64_t pixels;
    std::memcpy(&pixels, line + tx, sizeof pixels);
    pixels = (pixels & (keep0 ^ (keep_diff & ones))) ^ (flip0 ^ (flip_diff & ones));
    std::memcpy(line + tx, &pixels, sizeof pixels);
  }
  for (; tx < b; ++tx) {
    const int v = source[tx] & 1;
    line[tx] = static_cast<T>((uint32_t(line[tx]) & op[v].keep) ^ op[v].flip);
  }
}

// A monochrome source at one size through an operation without a pattern or with a solid
// brush: the pixels the general path gives, without converting the source first. A source
// pixel is the text colour for 0 and the background colour for 1 (0 and 1 on a
// monochrome destination). Text and bit patterns are painted this way, a transfer or two
// a string.
void blit_monochrome(PlatDc* dst, const DeviceRect& d, PlatDc* src, const DeviceRect& s,
                     uint32_t code, uint32_t pattern) {
  const Surface& from = *src->surface;
  Surface& to = *dst->surface;
  uint32_t value[2] = {0, 1};
  if (!to.mono()) {
    Hold hold(gdi_lock());
    value[0] = dc_pixel(dst, dst->state.text);
    value[1] = dc_pixel(dst, dst->state.back);
  }
  const uint32_t mask = to.pixel_mask();
  const MonoOp op[2] = {mono_op(code, pattern, value[0], mask), mono_op(code, pattern, value[1], mask)};
  const Landing l = landing(dst, d, src, s);
  if (l.empty()) return;
  bool drew = false;
  for (int j = l.j0; j < l.j1; ++j) {
    const int ty = l.top + j;
    // Indexed by destination column.
    const uint8_t* source = from.row(l.fy + j) + l.fx - l.left;
    for (const RECT& part : dst->parts) {
      if (ty < part.top || ty >= part.bottom) continue;
      const int a = std::max(l.left + l.i0, int(part.left));
      const int b = std::min(l.left + l.i1, int(part.right));
      if (a >= b) continue;
      switch (to.bytes_per_pixel()) {
        case 1: mono_span(reinterpret_cast<uint8_t*>(to.row(ty)), source, a, b, op); break;
        case 2: mono_span(reinterpret_cast<uint16_t*>(to.row(ty)), source, a, b, op); break;
        default: mono_span(reinterpret_cast<uint32_t*>(to.row(ty)), source, a, b, op); break;
      }
      drew = true;
    }
  }
  if (drew && dst->on_screen) screen_changed();
}

BOOL stretch(HDC dst_dc, int x, int y, int w, int h, HDC src_dc, int sx, int sy, int sw,
             int sh, DWORD rop) {
  PlatDc* dst = plat_dc(dst_dc);
  if (!dst) return 0;
  const uint32_t code = rop_code(rop);
  const DeviceRect d = to_device(dst, x, y, w, h);
  if (!uses_source(code)) {
    // Without a source the operation is a binary one over pattern and destination: the
    // DC's brush drawn in spans with that mode.
    const int rop2 = 1 + int(((code >> 5) & 1) << 3 | ((code >> 4) & 1) << 2 |
                             ((code >> 1) & 1) << 1 | (code & 1));
    PlatInk ink = plat_dc_brush_ink(dst);
    if (ink.kind == PlatInk::kNull) {
      if (uses_pattern(code)) return 1;
      ink = plat_dc_colour_ink(dst, 0);
    }
    ink.rop2 = rop2;
    // Only the rows and columns inside the DC's clip bounds.
    const RECT box = plat_dc_clip_box(dst);
    const int64_t x0 = std::min<int64_t>(d.x, int64_t(d.x) + d.w);
    const int64_t y0 = std::min<int64_t>(d.y, int64_t(d.y) + d.h);
    const int left = int(std::max<int64_t>(x0, box.left));
    const int right = int(std::min<int64_t>(x0 + std::abs(int64_t(d.w)), box.right));
    const int bottom = int(std::min<int64_t>(y0 + std::abs(int64_t(d.h)), box.bottom));
    for (int row = int(std::max<int64_t>(y0, box.top)); row < bottom; ++row)
      plat_dc_span(dst, row, left, right, ink);
    return 1;
  }
  PlatDc* src = plat_dc(src_dc);
  if (!src) return 0;
  const DeviceRect s = to_device(src, sx, sy, sw, sh);
  if (code == kRopSrcCopy && d.w == s.w && d.h == s.h && d.w > 0 && d.h > 0 &&
      src->surface->depth() == dst->surface->depth()) {
    copy_same_depth(dst, d, src, s);
    return 1;
  }
  if (src->surface->mono() && src->surface != dst->surface && d.w == s.w && d.h == s.h && d.w > 0 &&
      d.h > 0) {
    PlatInk brush;
    if (uses_pattern(code)) brush = plat_dc_brush_ink(dst);
    if (!uses_pattern(code) || brush.kind == PlatInk::kSolid) {
      blit_monochrome(dst, d, src, s, code, uses_pattern(code) ? brush.pixel : 0);
      return 1;
    }
  }
  const int left = std::min(s.x, s.x + s.w), top = std::min(s.y, s.y + s.h);
  const int width = std::abs(s.w), height = std::abs(s.h);
  Source source;
  {
    Hold hold(gdi_lock());
    source = read_source(dst, src, left, top, width, height);
  }
  // The source is read as it lies; a negative source size still mirrors.
  transfer(dst, d.x, d.y, d.w, d.h, &source, s.w < 0 ? width : 0, s.h < 0 ? height : 0,
           s.w < 0 ? -width : width, s.h < 0 ? -height : height, rop);
  return 1;
}

// ---- DIBs ------------------------------------------------------------------------------

struct DibFormat {
  int width = 0, height = 0;  // height > 0 for bottom-up rows
  int bits = 0;
  size_t stride = 0;
  int colours = 0;  // entries of the colour table the pixels index
  int listed = 0;   // entries that precede the pixels in a packed DIB
};

// Checks a DIB header; false for anything this system does not read.
bool dib_format(const BITMAPINFO* info, DibFormat* f) {
  if (!info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < kBitmapHeaderSize || h.biSize > kMostHeaderSize || h.biPlanes != 1 ||
      h.biCompression != BI_RGB)
    return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    return false;
  if (h.biWidth <= 0 || h.biWidth > kMostDibSide || h.biHeight == 0 ||
      h.biHeight < -kMostDibSide || h.biHeight > kMostDibSide)
    return false;
  f->width = h.biWidth;
  f->height = h.biHeight;
  f->bits = h.biBitCount;
  f->stride = ((size_t(h.biWidth) * size_t(h.biBitCount) + 31) / 32) * 4;
  if (f->bits <= 8) {
    const DWORD most = DWORD(1) << f->bits;
    if (h.biClrUsed > most) return false;
    f->colours = h.biClrUsed ? int(h.biClrUsed) : int(most);
    f->listed = f->colours;
  } else {
    if (h.biClrUsed > kMostListedColours) return false;
    f->listed = int(h.biClrUsed);
  }
  return true;
}

const uint8_t* colour_table(const BITMAPINFO* info) {
  return reinterpret_cast<const uint8_t*>(info) + info->bmiHeader.biSize;
}

uint32_t dib_value(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    default:
      return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
}

// The colours of a DIB's table as pixels of `target` (through the DC's palette for
// DIB_PAL_COLORS). Call with gdi_lock held.
std::vector<uint32_t> table_pixels(PlatDc* dc, const Surface& target, const BITMAPINFO* info,
                                   const DibFormat& f, UINT usage) {
  std::vector<uint32_t> out(size_t(f.colours), 0);
  const uint8_t* table = colour_table(info);
  for (int i = 0; i < f.colours; ++i) {
    COLORREF c;
    if (usage == DIB_PAL_COLORS) {
      uint16_t index;
      std::memcpy(&index, table + 2 * i, sizeof index);
      c = PALETTEINDEX(index);
    } else {
      const uint8_t* q = table + 4 * i;
      c = RGB(q[2], q[1], q[0]);
    }
    out[size_t(i)] = surface_pixel(dc, target, c);
  }
  return out;
}

// Decodes rows [first, first + count) of the DIB image (numbered from the top of the
// image) from the scan lines the caller holds: `start` and `lines` count scan lines from
// the bottom of a bottom-up image, from the top of a top-down one. Columns [x, x + w).
// Call with gdi_lock held.
bool decode(PlatDc* dc, const Surface& target, const BITMAPINFO* info, const DibFormat& f,
            UINT usage, const uint8_t* bits, int start, int lines, int x, int first, int w,
            int count, Source* out) {
  const int height = std::abs(f.height);
  // The image rows the given scan lines hold, and the columns the image has.
  const int lo = f.height > 0 ? height - start - lines : start;
  const int hi = lo + lines;
  const int j0 = std::max({0, lo - first, -first}), j1 = std::min({count, hi - first, height - first});
  const int i0 = std::max(0, -x), i1 = std::min(w, f.width - x);
  if (i0 >= i1 || j0 >= j1) return true;
  if (int64_t(i1 - i0) * (j1 - j0) > kMostTransferPixels) return false;
  out->allocate(i0, j0, i1 - i0, j1 - j0);
  std::vector<uint32_t> table;
  if (f.bits <= 8) table = table_pixels(dc, target, info, f, usage);
  std::unordered_map<uint32_t, uint32_t> converted;
  // Red-green-blue pixels on a surface without a palette are converted directly.
  const bool direct = !target.indexed();
  if (f.bits == 8 && !table.empty()) {
    // Whole rows of indices into the table.
    const size_t colours = table.size();
    for (int j = j0; j < j1; ++j) {
      const int image_row = first + j;
      const int scan = f.height > 0 ? height - 1 - image_row : image_row;
      const uint8_t* q = bits + size_t(scan - start) * f.stride + size_t(x + i0);
      uint32_t* p = out->pixels.data() + size_t(j - j0) * size_t(out->width);
      for (int i = i0; i < i1; ++i, ++q) *p++ = *q < colours ? table[*q] : table[0];
    }
    std::fill(out->present.begin(), out->present.end(), uint8_t(1));
    return true;
  }
  if (f.bits == 24 && direct) {
    // Whole rows of red-green-blue pixels, converted as they come.
    const int depth = target.depth();
    for (int j = j0; j < j1; ++j) {
      const int image_row = first + j;
      const int scan = f.height > 0 ? height - 1 - image_row : image_row;
      const uint8_t* q = bits + size_t(scan - start) * f.stride + 3 * size_t(x + i0);
      uint32_t* p = out->pixels.data() + size_t(j - j0) * size_t(out->width);
      for (int i = i0; i < i1; ++i, q += 3) *p++ = direct_pixel(depth, RGB(q[2], q[1], q[0]));
    }
    std::fill(out->present.begin(), out->present.end(), uint8_t(1));
    return true;
  }
  for (int j = j0; j < j1; ++j) {
    const int image_row = first + j;  // from the top
    const int scan = f.height > 0 ? height - 1 - image_row : image_row;
    const uint8_t* row = bits + size_t(scan - start) * f.stride;
    for (int i = i0; i < i1; ++i) {
      const uint32_t v = dib_value(row, x + i, f.bits);
      uint32_t p;
      if (f.bits <= 8) {
        p = v < table.size() ? table[v] : (table.empty() ? 0 : table[0]);
      } else if (direct) {
        p = direct_pixel(target.depth(), v);
      } else {
        auto at = converted.find(v);
        if (at == converted.end()) at = converted.emplace(v, surface_pixel(dc, target, v)).first;
        p = at->second;
      }
      out->set(i, j, p);
    }
  }
  return true;
}

// A printer DC's page keeps the image instead: the pixels of the source rectangle
// (`aw` x `ah` from column `left`, row `first` from the top) that the image has, as red,
// green and blue bytes, and the matrix that maps the destination rectangle (device
// coordinates; a negative side mirrors, as a negative source side does) onto them. Only
// SRCCOPY is printed.
bool place_on_page(PlatDc* d, const BITMAPINFO* info, const DibFormat& f, UINT usage,
                   const uint8_t* bits, int left, int first, int aw, int ah, const DeviceRect& r,
                   bool mirror_x, bool mirror_y, DWORD rop) {
  constexpr int kChannels = 3;
  if (rop != SRCCOPY) return false;
  if (r.w == 0 || r.h == 0 || aw == 0 || ah == 0) return true;
  if (!printer_page_room(d, size_t(aw) * size_t(ah) * kChannels)) return false;
  Source source;
  {
    Hold hold(gdi_lock());
    if (!decode(d, *d->surface, info, f, usage, bits, 0, std::abs(f.height), left, first, aw,
                ah, &source))
      return false;
  }
  if (source.width == 0 || source.height == 0) return true;  // the rectangle is off the image
  PageImage image;
  image.width = source.width;
  image.height = source.height;
  image.rgb.resize(source.pixels.size() * kChannels);
  uint8_t* out = image.rgb.data();
  // The printer DC's surface is true colour: pixels are 0x00RRGGBB.
  for (uint32_t p : source.pixels) {
    *out++ = uint8_t(p >> 16);
    *out++ = uint8_t(p >> 8);
    *out++ = uint8_t(p);
  }
  const bool flip_x = (r.w < 0) != mirror_x, flip_y = (r.h < 0) != mirror_y;
  const double x0 = std::min<double>(r.x, double(r.x) + r.w);
  const double y0 = std::min<double>(r.y, double(r.y) + r.h);
  const double sx = double(aw) / std::abs(double(r.w)), sy = double(ah) / std::abs(double(r.h));
  // Device x maps to source column (x - x0) * sx (or aw less that, mirrored), less the
  // first column the image holds; rows likewise.
  image.matrix[0] = flip_x ? -sx : sx;
  image.matrix[3] = flip_y ? -sy : sy;
  image.matrix[4] = flip_x ? aw - source.x0 + x0 * sx : -x0 * sx - source.x0;
  image.matrix[5] = flip_y ? ah - source.y0 + y0 * sy : -y0 * sy - source.y0;
  printer_page_add(d, std::move(image));
  return true;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return stretch(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  return stretch(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
}

BOOL PatBlt(HDC dst, int x, int y, int w, int h, DWORD rop) {
  if (uses_source(rop_code(rop))) return 0;
  return stretch(dst, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
}

namespace {

// Rows of a 24-bit image put one to one on a surface without a palette: each pixel inside
// the clip takes the image pixel that decode and a plain copy would give it, with no
// buffer between. Columns x.., image rows first.. (from the top) of the scan lines held
// from `start`; the destination's top left at device point `at`. True when it drew.
template <typename T>
bool put_rgb_rows(PlatDc* d, const DibFormat& f, const uint8_t* bits, int start, int lines, int x, int first,
                  int w, int h, POINT at) {
  Surface& surface = *d->surface;
  const int depth = surface.depth();
  const int height = std::abs(f.height);
  const int lo = f.height > 0 ? height - start - lines : start;
  const int hi = lo + lines;
  const int j0 = std::max({0, lo - first, -first}), j1 = std::min({h, hi - first, height - first});
  const int i0 = std::max(0, -x), i1 = std::min(w, f.width - x);
  if (i0 >= i1 || j0 >= j1) return false;
  const int left = at.x + d->origin.x, top = at.y + d->origin.y;
  const int r0 = std::max(j0, int(d->bounds.top) - top);
  const int r1 = int(std::min<int64_t>(j1, int64_t(d->bounds.bottom) - top));
  bool drew = false;
  for (int j = r0; j < r1; ++j) {
    const int ty = top + j;
    const int image_row = first + j;
    const int scan = f.height > 0 ? height - 1 - image_row : image_row;
    const uint8_t* row = bits + size_t(scan - start) * f.stride;
    T* line = reinterpret_cast<T*>(surface.row(ty));
    for (const RECT& part : d->parts) {
      if (ty < part.top || ty >= part.bottom) continue;
      const int a = std::max(left + i0, int(part.left)), b = std::min(left + i1, int(part.right));
      if (a >= b) continue;
      const uint8_t* q = row + 3 * size_t(x + a - left);
      if constexpr (sizeof(T) == 4) {
        // Four-byte pixels are red, green and blue as they stand.
        for (int tx = a; tx < b; ++tx, q += 3) line[tx] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      } else {
        for (int tx = a; tx < b; ++tx, q += 3) line[tx] = static_cast<T>(direct_pixel(depth, RGB(q[2], q[1], q[0])));
      }
      drew = true;
    }
  }
  return drew;
}

}  // namespace

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  PlatDc* d = plat_dc(dc);
  DibFormat f;
  if (!d || !bits || !dib_format(info, &f) || w > DWORD(kMostDibSide) || h > DWORD(kMostDibSide))
    return 0;
  sx = std::clamp(sx, -kFarthestDibPosition, kFarthestDibPosition);
  sy = std::clamp(sy, -kFarthestDibPosition, kFarthestDibPosition);
  const int height = std::abs(f.height);
  lines = std::min<UINT>(lines, UINT(height));
  if (start >= UINT(height)) return 0;
  lines = std::min<UINT>(lines, UINT(height) - start);
  // The source rectangle's origin is the image's bottom-left corner when rows are
  // bottom-up, its top-left corner when they are top-down.
  const int first = f.height > 0 ? height - sy - int(h) : sy;
  if (f.bits == 24 && !d->surface->indexed() && int64_t(w) * int64_t(h) <= kMostTransferPixels) {
    // The common true-colour case straight onto the surface.
    const POINT at = plat_dc_to_device(d, x, y);
    bool drew = false;
    {
      Hold hold(gdi_lock());
      const uint8_t* b = static_cast<const uint8_t*>(bits);
      switch (d->surface->bytes_per_pixel()) {
        case 1: drew = put_rgb_rows<uint8_t>(d, f, b, int(start), int(lines), sx, first, int(w), int(h), at); break;
        case 2: drew = put_rgb_rows<uint16_t>(d, f, b, int(start), int(lines), sx, first, int(w), int(h), at); break;
        default: drew = put_rgb_rows<uint32_t>(d, f, b, int(start), int(lines), sx, first, int(w), int(h), at); break;
      }
    }
    if (drew && d->on_screen) screen_changed();
    return int(lines);
  }
  Source source;
  {
    Hold hold(gdi_lock());
    if (!decode(d, *d->surface, info, f, usage, static_cast<const uint8_t*>(bits), int(start),
                int(lines), sx, first, int(w), int(h), &source))
      return 0;
  }
  const POINT at = plat_dc_to_device(d, x, y);
  transfer(d, at.x, at.y, int(w), int(h), &source, 0, 0, int(w), int(h), SRCCOPY);
  return int(lines);
}

int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  PlatDc* d = plat_dc(dc);
  DibFormat f;
  if (!d || !bits || !dib_format(info, &f)) return 0;
  const int height = std::abs(f.height);
  if (std::abs(int64_t(sw)) > kMostDibSide || std::abs(int64_t(sh)) > kMostDibSide) return 0;
  const int aw = std::abs(sw), ah = std::abs(sh);
  sx = std::clamp(sx, -kFarthestDibPosition, kFarthestDibPosition);
  sy = std::clamp(sy, -kFarthestDibPosition, kFarthestDibPosition);
  const int left = sw < 0 ? sx + sw : sx;
  const int bottom_based = sh < 0 ? sy + sh : sy;
  const int first = f.height > 0 ? height - bottom_based - ah : bottom_based;
  const DeviceRect r = to_device(d, x, y, w, h);
  if (d->kind == PlatDc::kPrinter)
    return place_on_page(d, info, f, usage, static_cast<const uint8_t*>(bits), left, first, aw,
                         ah, r, sw < 0, sh < 0, rop)
               ? height
               : 0;
  Source source;
  {
    Hold hold(gdi_lock());
    if (!decode(d, *d->surface, info, f, usage, static_cast<const uint8_t*>(bits), 0, height,
                left, first, aw, ah, &source))
      return 0;
  }
  transfer(d, r.x, r.y, r.w, r.h, &source, sw < 0 ? aw : 0, sh < 0 ? ah : 0,
           sw < 0 ? -aw : aw, sh < 0 ? -ah : ah, rop);
  return height;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  PlatDc* d = plat_dc(dc);
  DibFormat f;
  if (!d || !bits || !dib_format(info, &f)) return 0;
  Hold hold(gdi_lock());
  ObjectRef o = find_object(bitmap, int(GdiKind::kBitmap));
  if (!o) return 0;
  Surface& target = *o->bitmap;
  const int height = std::abs(f.height);
  if (start >= UINT(height)) return 0;
  lines = std::min<UINT>(lines, UINT(height) - start);
  const int rows = std::min(height, target.height()), cols = std::min(f.width, target.width());
  // DIB image row r (from the top) lands on bitmap row r counted the same way from the
  // bottom-left: bottom-up DIBs fill the bitmap from its bottom row.
  Source source;
  if (!decode(d, target, info, f, usage, static_cast<const uint8_t*>(bits), int(start),
              int(lines), 0, height - rows, cols, rows, &source))
    return 0;
  for (int j = 0; j < source.height; ++j)
    for (int i = 0; i < source.width; ++i) {
      const size_t k = size_t(j) * size_t(source.width) + size_t(i);
      if (source.present[k])
        target.put(source.x0 + i, target.height() - rows + source.y0 + j, source.pixels[k]);
    }
  if (o->selected_in) screen_changed();
  return int(lines);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  PlatDc* d = plat_dc(dc);
  if (!d || !info) return 0;
  Hold hold(gdi_lock());
  ObjectRef o = find_object(bitmap, int(GdiKind::kBitmap));
  if (!o) return 0;
  const Surface& s = *o->bitmap;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < kBitmapHeaderSize) return 0;
  if (!bits) {
    // Only the description: size and the bitmap's own depth.
    h.biWidth = s.width();
    h.biHeight = s.height();
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = WORD(s.depth() == kDepth15 ? 16 : s.depth());
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(((size_t(s.width()) * h.biBitCount + 31) / 32) * 4 * size_t(s.height()));
    return s.height();
  }
  DibFormat f;
  h.biClrUsed = 0;  // an answer here, not a question: the whole table is written
  if (!dib_format(info, &f)) return 0;
  const int height = std::abs(f.height);
  if (start >= UINT(height)) return 0;
  lines = std::min<UINT>(lines, UINT(height) - start);
  // The colour table: the system palette (or black and white for 1 bit); with
  // DIB_PAL_COLORS each cell holds the DC palette's entry for that slot, so pixel values
  // looked up in the cells read back as the program's palette indices.
  std::vector<COLORREF> cells;
  if (f.bits <= 8) {
    const int count = 1 << f.bits;
    f.colours = count;
    h.biClrUsed = 0;
    uint8_t* table = reinterpret_cast<uint8_t*>(info) + h.biSize;
    GdiPalette& pal = d->state.palette ? d->state.palette->palette : default_palette()->palette;
    for (int i = 0; i < count; ++i) {
      COLORREF c;
      if (f.bits == 1) {
        c = i ? RGB(255, 255, 255) : RGB(0, 0, 0);
      } else if (s.depth() == kDepth4 && f.bits == 4) {
        c = slot_rgb(uint32_t(i));
      } else {
        c = i < system_palette_size() ? slot_rgb(uint32_t(i)) : RGB(0, 0, 0);
      }
      cells.push_back(c);
      if (usage == DIB_PAL_COLORS) {
        uint16_t index = 0;
        bool found = false;
        for (size_t k = 0; k < pal.entries.size() && !found; ++k)
          if (palette_slot(pal, int(k)) == uint32_t(i)) {
            index = uint16_t(k);
            found = true;
          }
        if (!found) {
          int best = -1;
          for (size_t k = 0; k < pal.entries.size(); ++k) {
            const PALETTEENTRY& e = pal.entries[k];
            const int dr = int(e.peRed) - GetRValue(c), dg = int(e.peGreen) - GetGValue(c),
                      db = int(e.peBlue) - GetBValue(c);
            const int dist = dr * dr + dg * dg + db * db;
            if (best < 0 || dist < best) {
              best = dist;
              index = uint16_t(k);
            }
          }
        }
        std::memcpy(table + 2 * i, &index, sizeof index);
      } else {
        RGBQUAD q;
        q.rgbRed = GetRValue(c);
        q.rgbGreen = GetGValue(c);
        q.rgbBlue = GetBValue(c);
        std::memcpy(table + 4 * i, &q, sizeof q);
      }
    }
  }
  uint8_t* out = static_cast<uint8_t*>(bits);
  for (UINT line = 0; line < lines; ++line) {
    const int scan = int(start + line);
    const int image_row = f.height > 0 ? height - 1 - scan : scan;
    // The bitmap's rows line up with the image from the bottom for bottom-up images.
    const int src_row = f.height > 0 ? s.height() - 1 - scan : scan;
    uint8_t* row = out + size_t(line) * f.stride;
    std::memset(row, 0, f.stride);
    if (src_row < 0 || src_row >= s.height() || image_row < 0) continue;
    for (int x = 0; x < f.width && x < s.width(); ++x) {
      const uint32_t v = s.get(x, src_row);
      const COLORREF c = pixel_rgb(s, v);
      uint32_t index = 0;
      switch (f.bits) {
        case 24:
          row[3 * x] = GetBValue(c);
          row[3 * x + 1] = GetGValue(c);
          row[3 * x + 2] = GetRValue(c);
          continue;
        case 1:
          index = s.mono() ? v : direct_pixel(kDepthMono, c);
          row[x >> 3] |= uint8_t(index << (7 - (x & 7)));
          continue;
        default:
          if (s.indexed() && v < cells.size()) {
            index = v;
          } else {
            int best = -1;
            for (size_t k = 0; k < cells.size(); ++k) {
              const int dr = int(GetRValue(cells[k])) - GetRValue(c),
                        dg = int(GetGValue(cells[k])) - GetGValue(c),
                        db = int(GetBValue(cells[k])) - GetBValue(c);
              const int dist = dr * dr + dg * dg + db * db;
              if (best < 0 || dist < best) {
                best = dist;
                index = uint32_t(k);
              }
            }
          }
          if (f.bits == 8) {
            row[x] = uint8_t(index);
          } else {
            row[x >> 1] |= uint8_t((index & 0xF) << ((x & 1) ? 0 : 4));
          }
          continue;
      }
    }
  }
  return int(lines);
}

HBRUSH CreateDIBPatternBrushPt(const void* packed, UINT usage) {
  const auto* info = static_cast<const BITMAPINFO*>(packed);
  DibFormat f;
  if (!info || !dib_format(info, &f) || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
    return nullptr;
  const uint8_t* table = colour_table(info);
  const size_t cell_bytes = usage == DIB_PAL_COLORS ? 2 : 4;
  const uint8_t* bits = table + size_t(f.listed) * cell_bytes;
  const int height = std::abs(f.height);
  auto o = std::make_shared<GdiObject>();
  o->kind = GdiKind::kBrush;
  o->brush.style = BS_DIBPATTERN;
  // The top-left 8 x 8 pixels of the image; a smaller image repeats.
  for (int y = 0; y < kPatternSide; ++y) {
    const int image_row = y % height;
    const int scan = f.height > 0 ? height - 1 - image_row : image_row;
    const uint8_t* row = bits + size_t(scan) * f.stride;
    for (int x = 0; x < kPatternSide; ++x) {
      const uint32_t v = dib_value(row, x % f.width, f.bits);
      COLORREF c = v;
      if (f.bits <= 8) {
        const uint32_t index = v < uint32_t(f.colours) ? v : 0;
        if (usage == DIB_PAL_COLORS) {
          uint16_t entry;
          std::memcpy(&entry, table + 2 * index, sizeof entry);
          c = PALETTEINDEX(entry);
        } else {
          const uint8_t* q = table + 4 * index;
          c = RGB(q[2], q[1], q[0]);
        }
      }
      o->brush.colours.push_back(c);
    }
  }
  Hold hold(gdi_lock());
  return static_cast<HBRUSH>(add_object(o));
}

LONG_PTR GetBitmapBits(HBITMAP bitmap, LONG_PTR size, void* bits) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(bitmap, int(GdiKind::kBitmap));
  if (!o || size < 0) return 0;
  const Surface& s = *o->bitmap;
  const size_t whole = size_t(bitmap_row_bytes(s.width(), s.depth())) * size_t(s.height());
  if (!bits) return LONG_PTR(whole);
  const size_t n = std::min(whole, size_t(size));
  get_bitmap_rows(s, static_cast<uint8_t*>(bits), n);
  return LONG_PTR(n - n % size_t(bitmap_row_bytes(s.width(), s.depth())));
}

LONG_PTR SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  Hold hold(gdi_lock());
  ObjectRef o = find_object(bitmap, int(GdiKind::kBitmap));
  if (!o || !bits) return 0;
  Surface& s = *o->bitmap;
  const size_t whole = size_t(bitmap_row_bytes(s.width(), s.depth())) * size_t(s.height());
  const size_t n = std::min(whole, size_t(size));
  set_bitmap_rows(s, static_cast<const uint8_t*>(bits), n);
  return LONG_PTR(n - n % size_t(bitmap_row_bytes(s.width(), s.depth())));
}
