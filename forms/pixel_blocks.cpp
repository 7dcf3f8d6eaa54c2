// Rectangles of pixels read from and written to numbered windows: palette slots of one,
// two or four bytes a pixel, and red-green-blue pixels of four bytes, which screens below
// 24 bits get reduced to 5 bits a component by an ordered 4 x 4 dither. Blocks go through
// one device-independent transfer (tiny ones pixel by pixel), in the layer's fixed buffer
// when they fit, a temporary one otherwise, or a row at a time when memory is short.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "forms/layer_internal.h"

namespace layer {

namespace {

constexpr int kSmallBlockPixels = 23;  // blocks of fewer pixels are set pixel by pixel
constexpr int kBlockSideLimit = 32767;
constexpr int kDeviceDepth = 24;  // screens from here take RGB pixels as they are
constexpr uint32_t kHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 100;
constexpr int kCells = 256;
constexpr int kRgbBytes = 4;  // red, green, blue, 0
constexpr int kDibRgbBytes = 3;  // blue, green, red
constexpr int kBitsIndex = 8, kBitsRgb = 24;

// The 4 x 4 dither matrix by (y & 3, x & 3).
constexpr int kDither[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

// One component dithered at matrix entry t: multiples of 8 from 0 to 248 whose mean over
// the matrix is the component.
constexpr uint8_t dither_component(int c, int t) {
  if (c == 0) return 0;
  // Example: c = 100 gives v = 96 with remainder 3, so entries 0 to 3 give 104 and 4 to 7 give 96.
  // The matrix holds each entry twice, so 8 of 16 cells take each value and the mean is 100. From
  // 249 up v is already 248, and another 8 would wrap to 0 in the byte.
  int v = (c - 1) & 0xF8;
  if (c < 249 && ((c - 1) & 7) >= t) v += 8;
  return uint8_t(v);
}

// Built at compile time, so that dithering a component costs two table lookups, the matrix entry
// and then the value.
struct DitherTable {
  uint8_t v[8][256];
  constexpr DitherTable() : v() {
    for (int t = 0; t < 8; ++t)
      for (int c = 0; c < 256; ++c) v[t][c] = dither_component(c, t);
  }
};
constexpr DitherTable kDitherTable;

// The header lives in the layer's state and is shared by all transfers, so each one sets its
// fields just before use. Alloc_block_header must have run, or there are no bytes behind the
// pointer.
BITMAPINFO* header() { return reinterpret_cast<BITMAPINFO*>(state().bitmap_header.data()); }

// Sets just the fields that change between transfers; New_block_header filled the rest. The
// positive height is what makes the image bottom-up.
void set_header(int bits, int w, int h, size_t row_bytes) {
  BITMAPINFOHEADER& b = header()->bmiHeader;
  b.biBitCount = WORD(bits);
  b.biWidth = w;
  b.biHeight = h;
  b.biSizeImage = DWORD(row_bytes * size_t(h));
}

// The cells as 16-bit palette slots 0-255, so that index pixels are the slots they name.
void identity_cells() {
  // With DIB_PAL_COLORS the colour table holds 16-bit palette indexes instead of colours, so the
  // cells take 2 bytes each. An index read has GDI write its own table here, which is why each
  // index write through the transfer sets the cells again.
  uint8_t* cells = state().bitmap_header.data() + kHeaderSize;
  for (int i = 0; i < kCells; ++i) {
    const uint16_t slot = uint16_t(i);
    std::memcpy(cells + 2 * i, &slot, sizeof slot);
  }
}

// Turns a pixel that GetDIBits returned into a palette slot, through the table GetDIBits left
// after the header.
uint16_t cell_slot(int pixel) {
  uint16_t slot;
  std::memcpy(&slot, state().bitmap_header.data() + kHeaderSize + 2 * pixel, sizeof slot);
  return slot;
}

// The rectangle's size, or false for an empty or oversized one.
bool block_size(int x1, int y1, int x2, int y2, int* w, int* h) {
  // Both corners belong to the rectangle, so x1 = 3, x2 = 5 is 3 wide. The sums are 64-bit because
  // extreme corners would overflow an int.
  const int64_t dw = int64_t(x2) - x1 + 1, dh = int64_t(y2) - y1 + 1;
  // Reversed corners are refused, not swapped. The side limit also keeps w * h at 1073676289 or
  // less, so callers can multiply the two as ints.
  if (dw <= 0 || dh <= 0 || dw > kBlockSideLimit || dh > kBlockSideLimit) return false;
  *w = int(dw);
  *h = int(dh);
  return true;
}

// DIB rows start on 4-byte boundaries: 5 pixels of 3 bytes are 15 bytes and take 16.
size_t padded(size_t bytes) { return (bytes + 3) & ~size_t(3); }

// Where a transfer's image is built: the whole image, or (rows) one row at a time.
struct ImageBuffer {
  // Points into the layer's buffer or into temporary below, so it is good only while this object
  // lives, and a copy would still point at the original's bytes.
  uint8_t* data = nullptr;
  bool rows = false;
  std::vector<uint8_t> temporary;
};

// Tries the cheapest place first and gives false only when not even one row can be had. The fixed
// buffer keeps bytes of earlier transfers, so writers must fill or clear the whole of each row,
// padding included.
bool choose_buffer(size_t row_bytes, int h, ImageBuffer* b) {
  Layer& L = state();
  const size_t whole = row_bytes * size_t(h);
  if (whole <= L.block_buffer.size()) {
    b->data = L.block_buffer.data();
    return true;
  }
  try {
    // A refusal is thrown as bad_alloc so that it takes the same way down to row mode as a real
    // shortage.
    if (!allocation_allowed("pixel block")) throw std::bad_alloc();
    b->temporary.resize(whole);
    b->data = b->temporary.data();
    return true;
  } catch (const std::bad_alloc&) {
  }
  b->rows = true;
  // A row may well fit the fixed buffer although the whole image did not.
  if (row_bytes <= L.block_buffer.size()) {
    b->data = L.block_buffer.data();
    return true;
  }
  try {
    if (!allocation_allowed("pixel row")) throw std::bad_alloc();
    b->temporary.resize(row_bytes);
    b->data = b->temporary.data();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Draws image rows (bottom-up DIB rows of the header's width) at window row y.
void draw_rows(Win_record* r, int x, int y, int w, int h, const uint8_t* bits, UINT usage) {
  // The header must already describe exactly these bits: h is passed as the number of scan lines,
  // so row mode needs a header of height 1.
  SetDIBitsToDevice(r->dc, x, y, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits, header(), usage);
}

// A window rectangle copied into a new bitmap, for reading.
struct Snapshot {
  HBITMAP bitmap = nullptr;
  ~Snapshot() {
    if (bitmap) DeleteObject(bitmap);
  }
};

bool snapshot(Win_record* r, int x1, int y1, int w, int h, Snapshot* s) {
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give a
  // one-bit copy.
  s->bitmap = CreateCompatibleBitmap(r->dc, w, h);
  if (!s->bitmap) return false;
  HDC mem = CreateCompatibleDC(r->dc);
  HGDIOBJ old = SelectObject(mem, s->bitmap);
  BitBlt(mem, 0, 0, w, h, r->dc, x1, y1, SRCCOPY);
  // GetDIBits needs a bitmap that is not selected into any DC, so it is taken out before the
  // caller reads it.
  SelectObject(mem, old);
  DeleteDC(mem);
  return true;
}

// A one-byte pixel keeps the low 8 bits of the slot. The wider ones are copied with memcpy, as the
// caller's buffer need not be aligned.
void store_slot(uint8_t* out, int bytes, uint16_t slot) {
  switch (bytes) {
    case 1: out[0] = uint8_t(slot); break;
    case 2: std::memcpy(out, &slot, 2); break;
    default: {
      const uint32_t wide = slot;
      std::memcpy(out, &wide, 4);
    }
  }
}

bool valid_width(int bytes) { return bytes == 1 || bytes == 2 || bytes == 4; }

// Reads the rectangle: slots (`bits` 8, `bytes` a pixel) or RGB pixels (`bits` 24).
int read_block(int window, int x1, int y1, int x2, int y2, uint8_t* out, int bits, int bytes) {
  Win_record* r = record(window);
  int w = 0, h = 0;
  if (!r || !block_size(x1, y1, x2, y2, &w, &h) || !out) return -1;
  // A window that can't be drawn on counts as success, and the caller's buffer is left as it was.
  if (!drawable(r)) return 0;
  const bool rgb = bits == kBitsRgb;
  const size_t row_bytes = padded(size_t(w) * (rgb ? kDibRgbBytes : 1));
  ImageBuffer b;
  if (!choose_buffer(row_bytes, h, &b)) return -1;
  Snapshot s;
  if (!snapshot(r, x1, y1, w, h, &s)) return -1;
  // Unlike the writers, this gives the full height in row mode too, because GetDIBits picks single
  // lines out of the whole image by number.
  set_header(bits, w, h, row_bytes);
  const UINT usage = rgb ? DIB_RGB_COLORS : DIB_PAL_COLORS;
  // The caller's rows are packed without padding, unlike the DIB's.
  const size_t out_row = size_t(w) * size_t(rgb ? kRgbBytes : bytes);
  auto emit = [&](const uint8_t* row, int j) {
    uint8_t* o = out + size_t(j) * out_row;
    if (rgb) {
      for (int i = 0; i < w; ++i, row += kDibRgbBytes, o += kRgbBytes) {
        o[0] = row[2];
        o[1] = row[1];
        o[2] = row[0];
        o[3] = 0;
      }
    } else {
      for (int i = 0; i < w; ++i, o += bytes) store_slot(o, bytes, cell_slot(row[i]));
    }
  };
  if (!b.rows) {
    if (!GetDIBits(r->dc, s.bitmap, 0, UINT(h), b.data, header(), usage)) return -1;
    // Flips the image: with h = 3, output row 0 comes from DIB row 2.
    for (int j = 0; j < h; ++j) emit(b.data + size_t(h - 1 - j) * row_bytes, j);
  } else {
    // Top row first: DIB line h - 1 - j of the bottom-up image.
    for (int j = 0; j < h; ++j) {
      // A failure here leaves the rows above already stored in the caller's buffer.
      if (!GetDIBits(r->dc, s.bitmap, UINT(h - 1 - j), 1, b.data, header(), usage)) return -1;
      emit(b.data, j);
    }
  }
  return 0;
}

// The first byte of pixel k, which is its low byte in little-endian order; the higher bytes of
// wide slots are ignored.
uint8_t low_byte(const uint8_t* data, size_t k, int bytes) { return data[k * size_t(bytes)]; }

}  // namespace

void New_block_header(std::vector<uint8_t>* bytes) {
  // Room for 256 table entries of 4 bytes after the header; the 16-bit cells use the first half.
  bytes->assign(kHeaderSize + kCells * 4, 0);
  BITMAPINFOHEADER& b = reinterpret_cast<BITMAPINFO*>(bytes->data())->bmiHeader;
  b.biSize = kHeaderSize;
  b.biPlanes = 1;
  b.biCompression = BI_RGB;
  b.biXPelsPerMeter = kPixelsPerMetre;
  b.biYPelsPerMeter = kPixelsPerMetre;
  b.biClrUsed = 0;
  b.biClrImportant = 0;
}

void Alloc_block_header() {
  Layer& L = state();
  New_block_header(&L.bitmap_header);
  L.block_buffer.assign(kBlockBufferBytes, 0);
}

// The matrix is fixed to the window's coordinates, not the block's, so neighbouring blocks join
// without a seam; the masks also work for negative ones. Component 100 gives 104 at (0, 0), entry
// 0, and 96 at (1, 0), entry 4.
uint8_t Dither_rgb_component(int component, int x, int y) {
  return kDitherTable.v[kDither[y & 3][x & 3]][component & 0xFF];
}

}  // namespace layer

using namespace layer;

int Put_index_block_n(int window, int x1, int y1, int x2, int y2, const void* data, int bytes) {
  Win_record* r = record(window);
  int w = 0, h = 0;
  if (!r || !block_size(x1, y1, x2, y2, &w, &h) || !data || !valid_width(bytes)) return -1;
  if (!drawable(r)) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  // This path needs neither header nor buffer, so it also works when memory is short.
  if (w * h < kSmallBlockPixels) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        SetPixel(r->dc, x1 + i, y1 + j,
                 slot_colour(low_byte(in, size_t(j) * size_t(w) + size_t(i), bytes)));
    return 0;
  }
  identity_cells();
  const size_t row_bytes = padded(size_t(w));
  ImageBuffer b;
  if (!choose_buffer(row_bytes, h, &b)) return -1;
  if (b.rows) {
    set_header(kBitsIndex, w, 1, row_bytes);
    for (int j = 0; j < h; ++j) {
      const uint8_t* row = in + size_t(j) * size_t(w) * size_t(bytes);
      // One-byte pixels in a width divisible by 4 need no padding, so the row already has the DIB
      // layout and is drawn without a copy.
      if (bytes == 1 && w % 4 == 0) {
        draw_rows(r, x1, y1 + j, w, 1, row, DIB_PAL_COLORS);  // the caller's own row
        continue;
      }
      std::memset(b.data, 0, row_bytes);
      for (int i = 0; i < w; ++i) b.data[i] = row[size_t(i) * size_t(bytes)];
      draw_rows(r, x1, y1 + j, w, 1, b.data, DIB_PAL_COLORS);
    }
    return 0;
  }
  set_header(kBitsIndex, w, h, row_bytes);
  std::memset(b.data, 0, row_bytes * size_t(h));
  for (int j = 0; j < h; ++j) {
    // The first data row is the top image row, the last of the bottom-up DIB.
    uint8_t* out = b.data + size_t(h - 1 - j) * row_bytes;
    const uint8_t* row = in + size_t(j) * size_t(w) * size_t(bytes);
    for (int i = 0; i < w; ++i) out[i] = row[size_t(i) * size_t(bytes)];
  }
  draw_rows(r, x1, y1, w, h, b.data, DIB_PAL_COLORS);
  return 0;
}

int Put_index_block(int window, int, int x1, int y1, int x2, int y2, const uint8_t* data) {
  return Put_index_block_n(window, x1, y1, x2, y2, data, 1);
}

// The width is checked here because read_block does not check it, and store_slot would write 4
// bytes for any other value.
int Get_index_block_n(int window, int x1, int y1, int x2, int y2, void* buffer, int bytes) {
  if (!valid_width(bytes)) return -1;
  return read_block(window, x1, y1, x2, y2, static_cast<uint8_t*>(buffer), kBitsIndex, bytes);
}

int Get_index_block(int window, int, int x1, int y1, int x2, int y2, uint8_t* buffer) {
  return Get_index_block_n(window, x1, y1, x2, y2, buffer, 1);
}

int Get_rgb_block(int window, int x1, int y1, int x2, int y2, uint8_t* buffer) {
  return read_block(window, x1, y1, x2, y2, buffer, kBitsRgb, kRgbBytes);
}

// The edges come as left, right, top, bottom, while the other calls take two corners. The planes
// are interleaved into a packed copy, and Put_rgb_block does the dithering and drawing.
int Put_rgb_planes(int window, int left, int right, int top, int bottom, const uint8_t* red,
                   const uint8_t* green, const uint8_t* blue, int row_length) {
  int w = 0, h = 0;
  if (!record(window) || !block_size(left, top, right, bottom, &w, &h) || !red || !green ||
      !blue || row_length < w)
    return -1;
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(size_t(w) * size_t(h) * kRgbBytes);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // Plane rows are row_length apart, packed rows w apart: with row_length 10 and w 4, column 1
      // of row 2 is read at 21 and stored as pixel 9.
      const size_t from = size_t(j) * size_t(row_length) + size_t(i);
      uint8_t* p = pixels.data() + (size_t(j) * size_t(w) + size_t(i)) * kRgbBytes;
      p[0] = red[from], p[1] = green[from], p[2] = blue[from], p[3] = 0;
    }
  return Put_rgb_block(window, left, top, right, bottom, pixels.data());
}

int Put_rgb_block(int window, int x1, int y1, int x2, int y2, const uint8_t* data) {
  Win_record* r = record(window);
  int w = 0, h = 0;
  if (!r || !block_size(x1, y1, x2, y2, &w, &h) || !data) return -1;
  if (!drawable(r)) return 0;
  const bool dither = state().depth < kDeviceDepth;
  // Takes window coordinates, so the pixel-by-pixel path and the transfer give a pixel the same
  // colour.
  auto component = [&](uint8_t c, int x, int y) {
    return dither ? Dither_rgb_component(c, x, y) : c;
  };
  if (w * h < kSmallBlockPixels) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const uint8_t* p = data + (size_t(j) * size_t(w) + size_t(i)) * kRgbBytes;
        const int x = x1 + i, y = y1 + j;
        SetPixel(r->dc, x, y, RGB(component(p[0], x, y), component(p[1], x, y), component(p[2], x, y)));
      }
    return 0;
  }
  const size_t row_bytes = padded(size_t(w) * kDibRgbBytes);
  ImageBuffer b;
  if (!choose_buffer(row_bytes, h, &b)) return -1;
  auto fill_row = [&](uint8_t* out, int j) {
    const uint8_t* p = data + size_t(j) * size_t(w) * kRgbBytes;
    const int y = y1 + j;
    // Clears just the padding, as the loops below write the rest: for w = 5 that is 1 byte after
    // 15.
    std::memset(out + size_t(w) * kDibRgbBytes, 0, row_bytes - size_t(w) * kDibRgbBytes);
    if (!dither) {
      for (int i = 0; i < w; ++i, p += kRgbBytes, out += kDibRgbBytes) out[0] = p[2], out[1] = p[1], out[2] = p[0];
      return;
    }
    for (int i = 0; i < w; ++i, p += kRgbBytes, out += kDibRgbBytes) {
      const int x = x1 + i;
      out[0] = component(p[2], x, y);
      out[1] = component(p[1], x, y);
      out[2] = component(p[0], x, y);
    }
  };
  if (b.rows) {
    set_header(kBitsRgb, w, 1, row_bytes);
    for (int j = 0; j < h; ++j) {
      fill_row(b.data, j);
      draw_rows(r, x1, y1 + j, w, 1, b.data, DIB_RGB_COLORS);
    }
    return 0;
  }
  set_header(kBitsRgb, w, h, row_bytes);
  for (int j = 0; j < h; ++j) fill_row(b.data + size_t(h - 1 - j) * row_bytes, j);
  draw_rows(r, x1, y1, w, h, b.data, DIB_RGB_COLORS);
  return 0;
}

namespace {

// An unknown window gives false, which sends the block calls down the index path, where it is
// refused with -1.
bool true_colour_window(int window) {
  const Win_record* r = record(window);
  return r && r->attrs.colour_mode == kTrueColour;
}

bool line_shaped(int x1, int y1, int x2, int y2) { return x1 == x2 || y1 == y2; }

}  // namespace

int Inq_pixel_block_size(int window, int x1, int y1, int x2, int y2, int group, int* size) {
  if (size) *size = 0;
  int w = 0, h = 0;
  if (!record(window) || group != 0 || !block_size(x1, y1, x2, y2, &w, &h)) return -1;
  // Matches what Get_pixel_block stores for the same window. It is 64-bit because the largest
  // block at 4 bytes a pixel is 4294705156 bytes.
  const int64_t bytes = int64_t(w) * h * (true_colour_window(window) ? kRgbBytes : 1);
  if (bytes > INT32_MAX) return -1;  // more than the answer holds
  if (size) *size = int(bytes);
  return 0;
}

int Get_pixel_block(int window, int x1, int y1, int x2, int y2, int group, void* buffer) {
  if (group != 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  return true_colour_window(window) ? Get_rgb_block(window, x1, y1, x2, y2, out)
                                    : Get_index_block_n(window, x1, y1, x2, y2, out, 1);
}

// A slanted line returns 0 with the buffer untouched, before window or group is checked. Otherwise
// the line is a block one pixel wide or high.
int Get_pixel_line(int window, int x1, int y1, int x2, int y2, int group, void* buffer) {
  if (!line_shaped(x1, y1, x2, y2)) return 0;
  return Get_pixel_block(window, x1, y1, x2, y2, group, buffer);
}

// The window's colour mode decides how data is read: 4 bytes a pixel for true colour, otherwise
// one-byte slots.
int Put_pixel_block(int window, int x1, int y1, int x2, int y2, int group, const void* data) {
  if (group != 0) return -1;
  const auto* in = static_cast<const uint8_t*>(data);
  return true_colour_window(window) ? Put_rgb_block(window, x1, y1, x2, y2, in)
                                    : Put_index_block_n(window, x1, y1, x2, y2, in, 1);
}

int Put_pixel_line(int window, int x1, int y1, int x2, int y2, int group, const void* data) {
  if (!line_shaped(x1, y1, x2, y2)) return 0;
  return Put_pixel_block(window, x1, y1, x2, y2, group, data);
}
