// Rows of symbol fonts. A row of the active symbol's cell is read as the library's packed
// bilevel row (16-bit words, first pixel in the most significant bit): blank outside the
// bitmap, the bitmap's stored row (first pixel in the least significant bit of a byte)
// after the x offset. A written row fills the cell's bitmap, which gets its place in the
// bitmap area when its first row is written.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/SYM/sym.h"

namespace {

// Gives the active symbol's bitmap its place: the first even offset at or after the end of
// the bitmaps given out so far. The bytes up to its end are written blank, so that the
// file always holds every bitmap whole, whatever rows follow.
int place_bitmap(GFILE* f, SYM_SPECS* s, SYM_RECORD* r) {
  int64_t offset = (int64_t(s->area_used) + 1) & ~int64_t(1);
  // Offsets are 16 bits in the record.
  if (offset > SYM_MAX_BITMAP_OFFSET) {
    RQX_FAIL(f, RQX_BAD_SIZE, "symbol bitmap beyond the first 65535 bytes of the bitmap area");
    return 1;
  }
  int64_t end = offset + int64_t(sym_row_bytes(r->cell_width)) * r->cell_height;
  int64_t area = SYM_HEADER_BYTES + int64_t(SYM_RECORD_BYTES) * s->count;
  std::vector<unsigned char> blank(size_t(end - s->area_used), 0);
  if (f->fseek(f->file, area + s->area_used, 0) != 0 ||
      (!blank.empty() && f->fwrite(blank.data(), 1, blank.size(), f->file) != blank.size())) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "symbol bitmap");
    return 1;
  }
  r->offset = uint16_t(offset);
  s->area_used = int32_t(end);
  s->placed = f->active_image;
  return 0;
}

}  // namespace

int RQX_sym_getline_uncmpr1(GFILE* f, uint16_t* packed) {
  SYM_SPECS* s = sym_specs(f);
  if (f->active_image < 0 || f->active_image >= s->count) {
    RQX_FAIL(f, RQX_NO_IMAGE, "symbol number");
    return 0;
  }
  const SYM_RECORD& r = s->records[f->active_image];
  int width = f->width;
  std::memset(packed, 0, size_t((width + 15) / 16) * 2);
  int row = f->current_line - r.y_offset;
  if (row < 0 || row >= r.bitmap_height || r.bitmap_width == 0) return width;

  size_t n = sym_row_bytes(r.bitmap_width);
  // Room for the widest bitmap: a new font's record may change size while it is active.
  if (!s->row) {
    s->row = static_cast<uint8_t*>(std::malloc(sym_row_bytes(SYM_MAX_SIDE)));
    if (!s->row) {
      RQX_FAIL(f, RQX_NO_MEMORY, "symbol row");
      return 0;
    }
  }
  int64_t at = sym_area_start(s) + r.offset + int64_t(row) * int64_t(n);
  if (f->fseek(f->file, at, 0) != 0 || f->fread(s->row, 1, n, f->file) != n) {
    RQX_FAIL(f, RQX_READ_FAILED, "symbol bitmap row");
    return 0;
  }
  for (int x = 0; x < r.bitmap_width && r.x_offset + x < width; ++x) {
    if (!((s->row[x / 8] >> (x % 8)) & 1)) continue;
    int p = r.x_offset + x;
    packed[p / 16] |= uint16_t(0x8000u >> (p % 16));
  }
  return width;
}

int RQX_SYM_getline(GFILE* f, int count, void** planes) {
  if (count != 1) {
    RQX_FAIL(f, RQX_FEATURE_SYM, "symbol rows have one band");
    return 0;
  }
  if (f->data_type != RQX_DT_BILEVEL) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "symbol data type");
    return 0;
  }
  int n = RQX_sym_getline_uncmpr1(f, static_cast<uint16_t*>(planes[0]));
  ++f->current_line;
  if (n != f->width) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "symbol row");
    return 0;
  }
  return n;
}

int RQX_symputline(GFILE* f, const uint16_t* packed) {
  SYM_SPECS* s = sym_specs(f);
  // An existing font's bitmaps lie packed one after another: a rewritten cell has no room.
  if (!RQX_sym_creating(f)) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "symbol rows of an existing font");
    return 0;
  }
  if (f->active_image < 0 || f->active_image >= s->count) {
    RQX_FAIL(f, RQX_NO_IMAGE, "symbol beyond the number of symbols");
    return 0;
  }
  SYM_RECORD* r = &s->records[f->active_image];
  int width = r->cell_width;
  int row = f->current_line;
  // The row must be one of the cell the bitmap is laid out for.
  if (width != f->width || row < 0 || row >= r->cell_height) {
    RQX_FAIL(f, RQX_PAST_END, "symbol row outside its cell");
    return 0;
  }
  if ((row == 0 || s->placed != f->active_image) && place_bitmap(f, s, r)) return 0;

  // The first pixel goes to the least significant bit; bits past the width stay clear.
  unsigned char bytes[(SYM_MAX_SIDE + 7) / 8] = {};
  for (int x = 0; x < width; ++x)
    if (packed[x / 16] & (0x8000u >> (x % 16))) bytes[x / 8] |= uint8_t(1u << (x % 8));
  size_t n = sym_row_bytes(width);
  int64_t at = SYM_HEADER_BYTES + int64_t(SYM_RECORD_BYTES) * s->count + r->offset + int64_t(row) * int64_t(n);
  if (f->fseek(f->file, at, 0) != 0 || (n && f->fwrite(bytes, 1, n, f->file) != n)) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "symbol row");
    return 0;
  }
  return width;
}

int RQX_SYM_putline(GFILE* f, int count, void** planes) {
  if (count != 1) {
    RQX_FAIL(f, RQX_FEATURE_SYM, "symbol rows have one band");
    return 0;
  }
  // Checks the row and makes the active symbol's record when it is not made yet.
  if (putline_error_check(f)) return 0;
  return RQX_symputline(f, static_cast<const uint16_t*>(planes[0]));
}
