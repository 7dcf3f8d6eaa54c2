// Writing blocks of blocked NITF images: block k at its place by the image mode, always at
// full size from the caller's block buffers, row by row through the row writer.
#include <cstdio>
#include <cstring>

#include "rqx/NITF/nitf.h"

// Checks the caller's buffers, then writes the block numbered by current_line: seeks to its start,
// sets the shared block state and feeds the row writer one row at a time.
int RQX_nitf_puttile(GFILE* f, int count, void** planes) {
  return nitf_block_buffers(f, count) ? RQX__NITF_puttile(f, count, planes) : 0;
}

int RQX__NITF_puttile(GFILE* f, int count, void** planes) {
  if (puttile_error_check(f)) return 0;
  nitf_struct* s = nitf_specs(f);
  nitf_image_struct* im = nitf_active_image(f);
  if (!im) return 0;
  nitf_layout l = nitf_layout_of(im);
  int64_t k = f->current_line;
  int64_t start = nitf_block_start(f, l, k, count);
  if (start < 0) return 0;
  if (f->fseek(f->file, start, SEEK_SET) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "NITF block");
    return 0;
  }
  void* rows[4] = {};
  for (int b = 0; b < count; ++b) rows[b] = planes[b];
  size_t row_step = RQX_tile_line_bytes(f);
  char saved[sizeof im->NumberOfSignCols];
  std::memcpy(saved, im->NumberOfSignCols, sizeof saved);
  // Holds the block's width only while rows are written; the saved bytes go back on success and
  // failure alike.
  nitf_set_number(im->NumberOfSignCols, 8, l.block_width);
  s->in_block = 1;
  // Leftover bits would otherwise lead the block's first byte.
  s->pending = 0;
  s->pending_bits = 0;
  int64_t total = 0;
  for (int64_t r = 0; r < l.block_height; ++r) {
    s->block_row = r;
    int got = RQX_NITF_putline(f, count, rows);
    if (got == 0) break;
    total += got;
    for (int b = 0; b < count; ++b)
      if (rows[b]) rows[b] = static_cast<unsigned char*>(rows[b]) + row_step;
  }
  // Inside a block the row writer leaves the last partial byte pending. A 12 x 3 block of 1-bit
  // samples has 36 bits: four bytes go out with the rows, the fifth here, zero-padded.
  bool flushed = nitf_flush_pending(f);
  s->in_block = 0;
  std::memcpy(im->NumberOfSignCols, saved, sizeof saved);
  f->current_line = int32_t(k + 1);
  if (!flushed || total != l.block_width * l.block_height) {
    // A status already set by a row is kept.
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "NITF block");
    return 0;
  }
  return int(total);
}
