// Writing the 512 x 512 tiles of a tiled CALS Type 2 page, in row-major order: Group 4
// code in an octet string, or, when the code would be larger than the bitmap (and for
// uncompressed pages), the bitmap itself with the tile's kind in the list changed to 5.
#include <cstring>
#include <vector>

#include "rqx/CALS/cals.h"
#include "rqx/rqx_cit.h"

namespace {

constexpr unsigned char kBitmapHead[] = {BER_OCTETS, 0x82, 0x80, 0x00};  // 32768 bytes

// Codes the tile's rows as a page of its own, left in the GCIT's coded buffer.
bool code_tile(GFILE* f, const unsigned char* rows) {
  GCIT* c = f->cit;
  int32_t width = f->width, height = f->height, line = f->current_line;
  f->width = f->height = CALS_TILE;
  c->hold_page = 1;
  bool ok = true;
  for (int32_t row = 0; ok && row < CALS_TILE; ++row) {
    f->current_line = row;
    ok = RQX_putline_type24(f, reinterpret_cast<const uint16_t*>(rows + size_t(row) * (CALS_TILE / 8))) ==
         CALS_TILE;
  }
  c->hold_page = 0;
  f->width = width;
  f->height = height;
  f->current_line = line;
  return ok && !c->encoder;
}

// Marks tile `tile` as a bitmap tile in the kinds list written with the header.
bool mark_bitmap(GFILE* f, int32_t tile) {
  cals_struct* s = cals_specs(f);
  unsigned char kind = CALS_TILE_BITMAP;
  int64_t here = f->ftell(f->file);
  f->fflush(f->file);
  bool ok = f->fseek(f->file, s->kinds_position + 3 * int64_t(tile), 0) == 0 && f->fwrite(&kind, 1, 1, f->file) == 1;
  f->fflush(f->file);
  return f->fseek(f->file, here, 0) == 0 && ok;
}

}  // namespace

int RQX_cals_put_bitmap_tile(GFILE* f, const unsigned char* rows) {
  std::vector<unsigned char> swapped(CALS_TILE_BYTES);
  rqx_swap_byte_pairs(swapped.data(), rows, CALS_TILE_BYTES, false);
  if (f->fwrite(kBitmapHead, 1, sizeof kBitmapHead, f->file) != sizeof kBitmapHead ||
      f->fwrite(swapped.data(), 1, CALS_TILE_BYTES, f->file) != CALS_TILE_BYTES)
    return 1;
  return 0;
}

int RQX_cals_puttile(GFILE* f, int count, void** planes) {
  cals_struct* s = cals_specs(f);
  if (s->record_type != CALS_RTYPE_2) {
    RQX_FAIL(f, CALS_FEATURE, "CALS tiles of a Type 1 file");
    return 0;
  }
  if (puttile_error_check(f)) return 0;
  if (count != 1 || !planes || !planes[0]) {
    RQX_FAIL(f, CALS_FEATURE, "CALS band count");
    return 0;
  }
  // The tiles follow one another in the file: they are written in order.
  if (f->current_line != s->tiles_written) {
    RQX_FAIL(f, RQX_TILE_ORDER, "CALS tile out of order");
    return 0;
  }
  const auto* rows = static_cast<const unsigned char*>(planes[0]);
  bool bitmap = s->data_type == CALS_DT_BITMAP;
  if (!bitmap) {
    if (!f->cit || !code_tile(f, rows)) {
      if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "CALS Group 4 tile");
      return 0;
    }
    if (f->cit->coded_size > CALS_TILE_BYTES) {
      bitmap = true;
      if (!mark_bitmap(f, f->current_line)) {
        RQX_FAIL(f, RQX_WRITE_FAILED, "CALS tile kind");
        return 0;
      }
    }
  }
  bool written;
  if (bitmap) {
    written = RQX_cals_put_bitmap_tile(f, rows) == 0;
  } else {
    GCIT* c = f->cit;
    written = cals_write_octets_head(f, c->coded_size) &&
              (!c->coded_size || f->fwrite(c->coded, 1, c->coded_size, f->file) == c->coded_size);
  }
  if (!written) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "CALS tile");
    return 0;
  }
  ++s->tiles_written;
  s->next_tile = s->tiles_written + 1;
  return CALS_TILE * CALS_TILE;
}
