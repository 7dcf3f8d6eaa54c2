// Writing CALS lines: uncompressed rows (bytes, first pixel in the top bit) and Group 4
// lines coded into one page, which goes to the file after the last line; in a Type 2
// document each is preceded by the octet-string head of the content.
#include <vector>

#include "rqx/CALS/cals.h"
#include "rqx/rqx_cit.h"

namespace {

bool write_bitmap_row(GFILE* f, const uint16_t* row, bool exchange) {
  size_t bytes = size_t(cals_row_bytes(f->width));
  // The caller's row stays as it was given.
  std::vector<unsigned char> copy(bytes);
  rqx_swap_byte_pairs(copy.data(), reinterpret_cast<const unsigned char*>(row), bytes, false);
  const unsigned char* out = exchange ? copy.data() : reinterpret_cast<const unsigned char*>(row);
  return f->fwrite(out, 1, bytes, f->file) == bytes;
}

}  // namespace

int RQX_cals_putline_type24(GFILE* f, const uint16_t* row) {
  cals_struct* s = cals_specs(f);
  GCIT* c = f->cit;
  if (!c) {
    RQX_FAIL(f, RQX_BAD_VALUE, "CALS CCITT state");
    return 0;
  }
  if (s->record_type != CALS_RTYPE_2) return RQX_putline_type24(f, row);
  c->hold_page = 1;
  int r = RQX_putline_type24(f, row);
  c->hold_page = 0;
  if (!r || c->encoder) return r;
  // The page is complete: the content's octet string, then the code.
  if (!cals_write_octets_head(f, c->coded_size) ||
      (c->coded_size && f->fwrite(c->coded, 1, c->coded_size, f->file) != c->coded_size)) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "CALS Group 4 content");
    return 0;
  }
  return r;
}

// One packed row in the file's data type.
int cals_put_row(GFILE* f, const uint16_t* row) {
  cals_struct* s = cals_specs(f);
  if (s->data_type == CALS_DT_BITMAP) {
    if (f->current_line == 0 && s->record_type == CALS_RTYPE_2 &&
        !cals_write_octets_head(f, uint64_t(cals_row_bytes(f->width)) * uint64_t(f->height))) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "CALS content head");
      return 0;
    }
    if (!write_bitmap_row(f, row, true)) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "CALS row");
      return 0;
    }
    return f->width;
  }
  if (s->data_type == CALS_DT_G4) return RQX_cals_putline_type24(f, row);
  RQX_FAIL(f, RQX_NOT_STANDARD, "CALS data type");
  return 0;
}

int RQX_CALS_putline(GFILE* f, int count, void** planes) {
  // The checks of every line writer; the header goes out in front of the first line.
  if (putline_error_check(f)) return 0;
  if (count != 1 || !planes || !planes[0]) {
    RQX_FAIL(f, CALS_FEATURE, "CALS band count");
    return 0;
  }
  if (f->flags & RQX_F_TILED) return RQX_putline_to_tiles(f, count, planes);
  return cals_put_row(f, static_cast<const uint16_t*>(planes[0]));
}

int RQX_cals2_putline(GFILE* f, int count, void** planes) {
  f->status = 0;
  cals_struct* s = cals_specs(f);
  if (count != 1 || !planes || !planes[0]) {
    RQX_FAIL(f, CALS_FEATURE, "CALS band count");
    return 0;
  }
  if (f->flags & RQX_F_TILED) return RQX_putline_to_tiles(f, count, planes);
  const auto* row = static_cast<const uint16_t*>(planes[0]);
  int r = 0;
  if (s->data_type == CALS_DT_BITMAP) {
    r = write_bitmap_row(f, row, false) ? f->width : 0;
  } else if (s->data_type == CALS_DT_G4) {
    r = RQX_putline_type24(f, row);
  } else {
    RQX_FAIL(f, RQX_NOT_STANDARD, "CALS data type");
    return 0;
  }
  if (!r && !f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "CALS line");
  return r;
}
