// Reading blocks of blocked NITF images: block k's rows through the row reader, each at
// its place in the block, the block's edge rows and columns cut to the image.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "rqx/NITF/nitf.h"

int64_t nitf_block_start(GFILE* f, const nitf_layout& l, int64_t k, int count) {
  nitf_struct* s = nitf_specs(f);
  int64_t samples = l.block_width * l.block_height;
  int64_t one_band = (int64_t(l.stored_bits) * samples + 7) / 8;
  int64_t size;
  switch (l.mode) {
    case 'S': size = one_band; break;
    case 'B': case 'I': case 'P':
      // With several bands these modes hold band 1 of a block apart from its other bands'
      // samples only as a block of its own ('B', 'I'); one buffer cannot be served.
      if (l.bands > 1 && count == 1) {
        RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF bands share blocks");
        return -1;
      }
      size = l.mode == 'P' ? (int64_t(l.bands) * l.stored_bits * samples + 7) / 8
                           : int64_t(l.bands > 0 ? l.bands : 1) * one_band;
      break;
    default:
      RQX_FAIL(f, NITF_NOT_SUPPORTED, "NITF image mode");
      return -1;
  }
  return s->data_start + k * size;
}

// Rows of a bilevel image in blocks whose width is not a whole number of the library's
// 16-pixel units: each block's part of the row is read at its place and its pixels set at
// their own positions in the row (a row of whole blocks would put them at unit bounds).
namespace {

// The core's row of whole tiles, which hands the call back to this slot unless the slot
// is its own for the call.
int whole_tiles_row(GFILE* f, int count, void** planes) {
  f->getlinefromtile = RQX_getline_from_tiles;
  int r = RQX_getline_from_tiles(f, count, planes);
  f->getlinefromtile = nitf_getline_from_blocks;
  return r;
}

}  // namespace

int nitf_getline_from_blocks(GFILE* f, int count, void** planes) {
  nitf_struct* s = nitf_specs(f);
  nitf_image_struct* im = nitf_active(f);
  if (!im || !(f->flags & RQX_F_TILED) || !f->tile) return whole_tiles_row(f, count, planes);
  nitf_layout l = nitf_layout_of(im);
  if (l.stored_bits != 1 || l.block_width % 16 == 0 || count != 1 || (f->flags & RQX_F_INTERLEAVED))
    return whole_tiles_row(f, count, planes);
  int64_t y = f->current_line;
  if (!planes[0]) return nitf_refused(f, RQX_NO_BUFFER, "NITF row buffer");
  if (y < 0 || y >= f->height) return nitf_refused(f, RQX_PAST_END, "NITF row");
  uint16_t* out = static_cast<uint16_t*>(planes[0]);
  std::memset(out, 0, size_t((f->width + 15) / 16) * 2);
  std::vector<uint16_t> part(size_t((l.block_width + 15) / 16) + 1);
  char saved[sizeof im->NumberOfSignCols];
  std::memcpy(saved, im->NumberOfSignCols, sizeof saved);
  int across = f->tile->tiles_across;
  int got = 1;
  for (int bx = 0; bx < across && got; ++bx) {
    int64_t k = (y / l.block_height) * across + bx;
    int64_t start = nitf_block_start(f, l, k, 1);
    if (start < 0) break;
    int64_t cols = std::min<int64_t>(l.block_width, f->width - bx * l.block_width);
    nitf_set_number(im->NumberOfSignCols, 8, cols);
    s->in_block = 1;
    s->block_start = start;
    s->block_row = y % l.block_height;
    got = RQX_nitf_getline_uc(f, part.data());
    s->in_block = 0;
    for (int64_t i = 0; got && i < cols; ++i)
      if (part[size_t(i / 16)] & (0x8000u >> (i % 16))) {
        int64_t x = bx * l.block_width + i;
        out[x / 16] |= uint16_t(0x8000u >> (x % 16));
      }
  }
  std::memcpy(im->NumberOfSignCols, saved, sizeof saved);
  if (!got || f->status) return 0;
  ++f->current_line;
  return f->width;
}

int RQX_NITF_gettile(GFILE* f, int count, void** planes) {
  return nitf_block_buffers(f, count) ? RQX__NITF_gettile(f, count, planes) : 0;
}

int RQX__NITF_gettile(GFILE* f, int count, void** planes) {
  if (RQX_gettile_error_check(f)) return 0;
  nitf_struct* s = nitf_specs(f);
  nitf_image_struct* im = nitf_active_image(f);
  if (!im) return 0;
  nitf_layout l = nitf_layout_of(im);
  int64_t k = f->current_line;
  int32_t width = 0, height = 0;
  RQX_tile_extent(f, k, &width, &height);
  int64_t start = nitf_block_start(f, l, k, count);
  if (start < 0) return 0;
  size_t row_step = RQX_tile_line_bytes(f);
  char saved[sizeof im->NumberOfSignCols];
  std::memcpy(saved, im->NumberOfSignCols, sizeof saved);
  nitf_set_number(im->NumberOfSignCols, 8, width);
  s->in_block = 1;
  s->block_start = start;
  void* rows[4] = {};
  for (int b = 0; b < count; ++b) rows[b] = planes[b];
  int64_t total = 0;
  for (int32_t r = 0; r < height; ++r) {
    s->block_row = r;
    int got = RQX_NITF_getline(f, count, rows);
    if (got == 0) break;
    total += got;
    for (int b = 0; b < count; ++b)
      if (rows[b]) rows[b] = static_cast<unsigned char*>(rows[b]) + row_step;
  }
  s->in_block = 0;
  std::memcpy(im->NumberOfSignCols, saved, sizeof saved);
  f->current_line = int32_t(k + 1);
  if (total != int64_t(width) * height) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "NITF block");
    return 0;
  }
  return int(total);
}
