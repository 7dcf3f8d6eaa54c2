// Reading CALS lines: uncompressed rows taken from the file in place, and Group 4 lines
// served from the image decoded whole on first use.
#include <vector>

#include "rqx/CALS/cals.h"
#include "rqx/rqx_cit.h"

int cals_decode_image(GFILE* f) {
  GCIT* c = f->cit;
  if (!c) {
    RQX_FAIL(f, RQX_NO_MEMORY, "CALS CCITT state");
    return 1;
  }
  if (!c->undecoded) return 0;
  c->undecoded = 0;
  RQX_init_cit24_decomp(f);
  if (c->lines_decoded <= 0) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "CALS Group 4 data");
    return 1;
  }
  // Code that ends before the height gives the lines it holds.
  f->status = 0;
  if (c->lines_decoded < f->height) {
    f->height = c->lines_decoded;
    cals_specs(f)->height = f->height;
  }
  return 0;
}

int RQX_cals2_getline(GFILE* f, int count, void** planes) {
  cals_struct* s = cals_specs(f);
  if (count != 1 || !planes || !planes[0]) {
    RQX_FAIL(f, CALS_FEATURE, "CALS band count");
    return 0;
  }
  int r = 0;
  if (s->data_type == CALS_DT_BITMAP) {
    size_t bytes = size_t(cals_row_bytes(f->width));
    auto* row = static_cast<unsigned char*>(planes[0]);
    if (f->fread(row, 1, bytes, f->file) == bytes) {
      rqx_swap_byte_pairs(row, row, bytes, false);
      r = f->width;
    }
  } else if (s->data_type == CALS_DT_G4) {
    if (!cals_decode_image(f) && f->current_line < f->height)
      r = RQX_getline_type24_ns(f, static_cast<uint16_t*>(planes[0]));
  } else {
    RQX_FAIL(f, RQX_NOT_STANDARD, "CALS data type");
    return 0;
  }
  ++f->current_line;
  if (r != f->width) {
    RQX_FAIL(f, RQX_READ_FAILED, "CALS line");
    return 0;
  }
  return r;
}

int RQX_CALS_getline(GFILE* f, int count, void** planes) {
  f->status = 0;
  return RQX_cals2_getline(f, count, planes);
}
