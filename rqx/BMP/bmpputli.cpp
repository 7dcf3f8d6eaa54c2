// Writing BMP rows: rows are stored in the image buffer that the header writer allocated
// (uncompressed, or coded as RLE8 or RLE4), because the file keeps its bottom row first
// and callers usually give the top row first; the close writes them in file order and
// completes the file header.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/BMP/bmp.h"

namespace {

constexpr int kMaxRun = 255;
constexpr int64_t kMaxWrittenFileSize = 0xFFFFFFFFLL;  // bfSize is 32 bits
// The run-length buffer grows by this many bytes per pixel of width.
constexpr int64_t kGrowthPerPixel = 20;

bool open_for_writing(const GFILE* f) { return (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) != 0; }

// The most one coded row can take: two bytes a pixel and the end-of-line code.
int64_t largest_coded_row(int width) { return 2 * int64_t(width) + 2; }

bool rle(const BMP_SPECS* s) { return s->info_header.biCompression != BMP_RGB; }

// A coded pair: a run (count, value), or with count 0 an escape or absolute run.
unsigned char* put_pair(unsigned char* o, int count, int value) {
  *o++ = uint8_t(count);
  *o++ = uint8_t(value);
  return o;
}

// Makes room for one more coded row; false with a status when it cannot.
bool room_for_row(GFILE* f, BMP_SPECS* s) {
  int64_t largest = largest_coded_row(f->width);
  if (s->buffer_size - s->cursor >= largest) return true;
  int64_t size = s->buffer_size + kGrowthPerPixel * f->width;
  if (size > kMaxWrittenFileSize) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "BMP image larger than the format holds");
    return false;
  }
  unsigned char* bigger = static_cast<unsigned char*>(std::realloc(s->buffer, size_t(size)));
  if (!bigger) {
    RQX_FAIL(f, RQX_NO_MEMORY, "BMP image buffer");
    return false;
  }
  s->buffer = bigger;
  s->buffer_size = size;
  return true;
}

int put_coded_row(GFILE* f, BMP_SPECS* s, const unsigned char* pixels) {
  int32_t line = f->current_line;
  // Coded rows have no fixed place: they are appended in order.
  if (line != s->rows_put) {
    RQX_FAIL(f, RQX_COMP_MODIFIED, "BMP run-length rows out of order");
    return 0;
  }
  if (!room_for_row(f, s)) return 0;
  if (s->row_starts) s->row_starts[line] = s->cursor;
  unsigned char* out = s->buffer + s->cursor;
  if (s->info_header.biBitCount == 8) {
    s->cursor += RQX_bmp_encode_rle8(pixels, f->width, out);
  } else {
    std::vector<unsigned char> nibbles(pixels, pixels + f->width);
    for (unsigned char& v : nibbles) v &= 0x0F;
    s->cursor += RQX_bmp_encode_rle4(nibbles.data(), f->width, out);
  }
  if (s->row_starts) s->row_starts[line + 1] = s->cursor;
  s->rows_put = line + 1;
  return 1;
}

int RQX_bmp_putline_indexed(GFILE* f, BMP_SPECS* s, const unsigned char* in) {
  int bits = s->info_header.biBitCount;
  if (bits == 24) {
    RQX_FAIL(f, BMP_UNSUPPORTED, "BMP indexed line at 24 bits");
    return 0;
  }
  if (rle(s)) return put_coded_row(f, s, in);
  int64_t row = bmp_row_bytes(f->width, bits);
  unsigned char* out = s->buffer + int64_t(f->current_line) * row;
  std::memset(out, 0, size_t(row));
  int width = f->width;
  if (bits == 8) {
    std::memcpy(out, in, size_t(width));
  } else if (bits == 4) {
    for (int i = 0; i < width; ++i) out[i / 2] |= uint8_t((in[i] & 0x0F) << ((i & 1) ? 0 : 4));
  } else {
    for (int w = 0; w < (width + 15) / 16; ++w) {
      uint16_t v;
      std::memcpy(&v, in + 2 * w, 2);
      out[2 * w] = uint8_t(v >> 8);
      out[2 * w + 1] = uint8_t(v);
    }
  }
  if (f->current_line >= s->rows_put) s->rows_put = f->current_line + 1;
  return 1;
}

int RQX_bmp_putline_uncmpr28(GFILE* f, BMP_SPECS* s, const unsigned char* red, const unsigned char* green,
                             const unsigned char* blue) {
  if (s->info_header.biBitCount != 24 || !red) {
    RQX_FAIL(f, BMP_UNSUPPORTED, "BMP RGB line");
    return 0;
  }
  int64_t row = bmp_row_bytes(f->width, 24);
  unsigned char* out = s->buffer + int64_t(f->current_line) * row;
  std::memset(out, 0, size_t(row));
  for (int i = 0; i < f->width; ++i) {
    out[3 * i] = blue[i];
    out[3 * i + 1] = green[i];
    out[3 * i + 2] = red[i];
  }
  if (f->current_line >= s->rows_put) s->rows_put = f->current_line + 1;
  return 1;
}

int RQX_bmpputline(GFILE* f, const unsigned char* first, const unsigned char* green, const unsigned char* blue) {
  BMP_SPECS* s = bmp_specs(f);
  s->line_at_put = f->current_line;
  if (green && blue) return RQX_bmp_putline_uncmpr28(f, s, first, green, blue);
  return RQX_bmp_putline_indexed(f, s, first);
}

// The checks in front of storing a row: the header is written first when it is not yet.
bool row_may_be_stored(GFILE* f, BMP_SPECS* s, const void* first) {
  if (!open_for_writing(f)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "BMP putline");
    return false;
  }
  if (!(f->flags & RQX_F_HEADER_WRITTEN) && rqx_write_header(f) != 0) return false;
  if (!s->buffer) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "BMP putline: no image buffer");
    return false;
  }
  // The image buffer was laid out by the header: a plain write open lets callers change
  // the layout afterwards, and rows of another layout would not fit it.
  const BMP_INFO_HEADER& h = s->info_header;
  const BMP_INFO_HEADER& w = s->written;
  if (f->width != w.biWidth || f->height != w.biHeight || h.biBitCount != w.biBitCount ||
      h.biCompression != w.biCompression) {
    RQX_FAIL(f, RQX_BAD_VALUE, "BMP layout changed after the header");
    return false;
  }
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "BMP putline");
    return false;
  }
  if (!first) {
    RQX_FAIL(f, RQX_NO_BUFFER, "BMP putline");
    return false;
  }
  return true;
}

bool write_bytes(GFILE* f, const unsigned char* data, int64_t n) {
  return n == 0 || f->fwrite(data, 1, size_t(n), f->file) == size_t(n);
}

// Rows never given are written as rows of colour 0, coded when the file is coded.
bool write_missing_rows(GFILE* f, BMP_SPECS* s, int32_t count) {
  if (count <= 0) return true;
  std::vector<unsigned char> zeros(size_t(f->width), 0);
  std::vector<unsigned char> coded(size_t(largest_coded_row(f->width)));
  int64_t n = bmp_row_bytes(f->width, s->info_header.biBitCount);
  const unsigned char* row = zeros.data();
  if (rle(s)) {
    n = s->info_header.biBitCount == 8 ? RQX_bmp_encode_rle8(zeros.data(), f->width, coded.data())
                                       : RQX_bmp_encode_rle4(zeros.data(), f->width, coded.data());
    row = coded.data();
  } else if (n > int64_t(zeros.size())) {
    zeros.resize(size_t(n), 0);
    row = zeros.data();
  }
  for (int32_t i = 0; i < count; ++i)
    if (!write_bytes(f, row, n)) return false;
  return true;
}

bool write_rows(GFILE* f, BMP_SPECS* s) {
  int32_t given = s->rows_put;
  int32_t missing = f->height - given;
  if (rle(s)) {
    if (s->orientation == BMP_BOTTOM_FIRST)
      return write_bytes(f, s->buffer, s->cursor) && write_missing_rows(f, s, missing);
    if (!write_missing_rows(f, s, missing)) return false;
    for (int32_t k = given - 1; k >= 0; --k)
      if (!write_bytes(f, s->buffer + s->row_starts[k], s->row_starts[k + 1] - s->row_starts[k])) return false;
    return true;
  }
  // Uncompressed rows sit at their line's place; rows never given are zero.
  int64_t row = bmp_row_bytes(f->width, s->info_header.biBitCount);
  if (s->orientation == BMP_BOTTOM_FIRST) return write_bytes(f, s->buffer, row * f->height);
  for (int32_t k = f->height - 1; k >= 0; --k)
    if (!write_bytes(f, s->buffer + int64_t(k) * row, row)) return false;
  return true;
}

void finish_file(GFILE* f, BMP_SPECS* s) {
  if (!(f->flags & RQX_F_HEADER_WRITTEN) && RQX_BMP_write_header(f) != 0) return;
  if (!s->buffer) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "BMP close: no image buffer");
    return;
  }
  // The rows are written in the layout the header has on file.
  s->info_header = s->written;
  f->width = s->written.biWidth;
  f->height = s->written.biHeight;
  if (s->orientation != BMP_BOTTOM_FIRST && s->orientation != BMP_TOP_FIRST) {
    RQX_FAIL(f, BMP_UNSUPPORTED, "BMP orientation");
    return;
  }
  if (f->fseek(f->file, s->data_offset, 0) != 0 || !write_rows(f, s)) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "BMP rows");
    return;
  }
  int64_t size = f->ftell(f->file);
  // The last coded row ends with the end-of-bitmap code: readers that look for it after
  // the last row take the file as cut short without it.
  static const unsigned char kEndOfBitmap[2] = {0, BMP_ESC_EOB};
  if (rle(s) && (f->fseek(f->file, size - 2, 0) != 0 || !write_bytes(f, kEndOfBitmap, 2))) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "BMP end of bitmap");
    return;
  }
  if (size < 0 || size > kMaxWrittenFileSize) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "BMP file size");
    return;
  }
  unsigned char field[4];
  s->file_header.bfSize = uint32_t(size);
  s->file_header.bfOffBits = uint32_t(s->data_offset);
  plat_put_le32(field, s->file_header.bfSize);
  bool ok = f->fseek(f->file, 2, 0) == 0 && write_bytes(f, field, 4);
  plat_put_le32(field, s->file_header.bfOffBits);
  ok = ok && f->fseek(f->file, 10, 0) == 0 && write_bytes(f, field, 4) && f->fseek(f->file, size, 0) == 0;
  if (!ok) RQX_FAIL(f, RQX_WRITE_FAILED, "BMP file header");
}

}  // namespace

int64_t RQX_bmp_encode_rle8(const unsigned char* p, int width, unsigned char* out) {
  unsigned char* o = out;
  int i = 0;
  while (i < width) {
    int run = 1;
    while (i + run < width && run < kMaxRun && p[i + run] == p[i]) ++run;
    if (run >= 2) {
      o = put_pair(o, run, p[i]);
      i += run;
      continue;
    }
    // A literal scan; its last pixel is given back, as it may start a run.
    int j = i + 1;
    while (j < width && j - i < kMaxRun && p[j] != p[j - 1]) ++j;
    int n = j - i - 1;
    if (n >= 3) {
      o = put_pair(o, 0, n);
      std::memcpy(o, p + i, size_t(n));
      o += n;
      if (n & 1) *o++ = 0;
      i += n;
    } else {
      int singles = n == 0 ? 1 : n;
      for (int k = 0; k < singles; ++k) {
        o = put_pair(o, 1, p[i + k]);
      }
      i += singles;
    }
  }
  o = put_pair(o, 0, BMP_ESC_EOL);
  return o - out;
}

int64_t RQX_bmp_encode_rle4(const unsigned char* p, int width, unsigned char* out) {
  unsigned char* o = out;
  int i = 0;
  while (i < width) {
    if (i == width - 1) {
      o = put_pair(o, 1, p[i] << 4);
      ++i;
      continue;
    }
    int run = 2;
    while (i + run < width && run < kMaxRun && p[i + run] == p[i + run - 2]) ++run;
    if (run > 2) {
      o = put_pair(o, run, p[i] << 4 | p[i + 1]);
      i += run;
      continue;
    }
    // A literal scan; its last two pixels are given back, as they may start a run.
    int j = i + 2;
    while (j < width && j - i < kMaxRun && p[j] != p[j - 2]) ++j;
    int n = j - i - 2;
    if (n >= 3) {
      o = put_pair(o, 0, n);
      int bytes = (n + 1) / 2;
      for (int b = 0; b < bytes; ++b) {
        int second = 2 * b + 1 < n ? p[i + 2 * b + 1] : 0;
        *o++ = uint8_t(p[i + 2 * b] << 4 | second);
      }
      if (bytes & 1) *o++ = 0;
      i += n;
    } else if (n == 1) {
      o = put_pair(o, 1, p[i] << 4);
      i += 1;
    } else {
      o = put_pair(o, 2, p[i] << 4 | p[i + 1]);
      i += 2;
    }
  }
  o = put_pair(o, 0, BMP_ESC_EOL);
  return o - out;
}

int RQX_BMP_putline(GFILE* f, int mode, void** buffers) {
  BMP_SPECS* s = bmp_specs(f);
  f->status = 0;
  if (mode != 1 && mode != 3) {
    RQX_FAIL(f, RQX_CALV_ONLY, "BMP putline mode");
    return 0;
  }
  const unsigned char* first = static_cast<const unsigned char*>(buffers[0]);
  if (!row_may_be_stored(f, s, first)) return 0;
  const unsigned char* green = mode == 3 ? static_cast<const unsigned char*>(buffers[1]) : nullptr;
  const unsigned char* blue = mode == 3 ? static_cast<const unsigned char*>(buffers[2]) : nullptr;
  return RQX_bmpputline(f, first, green, blue);
}

void RQX_close_BMP(GFILE* f) {
  BMP_SPECS* s = bmp_specs(f);
  if (!s) return;
  if (open_for_writing(f)) finish_file(f, s);
  RQX_BMP_free_specs(f);
}
