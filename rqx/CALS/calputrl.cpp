// Writing CALS run-length lines: the runs become a packed row, written as a line is.
#include <vector>

#include "rqx/CALS/cals.h"
#include "rqx/rqx_ccitt.h"

// Expands a line of runs into a packed row and passes it to cals_put_row, so it is stored in the
// file's own data type. RQX_cals_putrleline is the checked entry, which gets the header written
// before the first line and converts runs only after its checks pass. The runs must add up to
// exactly the width.
int RQX_CALS_putrleline_type24(GFILE* f, const uint16_t* runs, int32_t run_count) {
  std::vector<uint16_t> row(size_t(cals_row_bytes(f->width) / 2) + 1, 0);
  if (run_count < 0 || rqx_rle_to_packed(f->width, runs, row.data(), size_t(run_count)) != f->width) {
    RQX_FAIL(f, RQX_BAD_VALUE, "CALS runs do not fill the line");
    return 0;
  }
  return cals_put_row(f, row.data());
}

int RQX_cals_putrleline(GFILE* f, int count, void** planes) {
  f->status = 0;
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "CALS run-length line");
    return 0;
  }
  if (f->open_mode & (RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY)) {
    int64_t here = f->ftell(f->file);
    // In the modify modes lines can only be appended; the probing read moves the position, so it
    // is restored afterwards.
    bool at_end = f->fgetc(f->file) == EOF;
    f->fseek(f->file, here, 0);
    if (!at_end) {
      RQX_FAIL(f, RQX_COMP_MODIFIED, "CALS run-length line");
      return 0;
    }
  }
  if (!(f->flags & RQX_F_HEADER_WRITTEN) && (f->wrthdr(f) || f->status)) return 0;
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "CALS run-length line");
    return 0;
  }
  if (f->flags & RQX_F_TILED) {
    RQX_FAIL(f, CALS_FEATURE, "CALS run-length lines of tiles");
    return 0;
  }
  if (!f->cit) {
    RQX_FAIL(f, RQX_BAD_VALUE, "CALS CCITT state");
    return 0;
  }
  if (count != 1 || !planes || !planes[0]) {
    RQX_FAIL(f, CALS_FEATURE, "CALS band count");
    return 0;
  }
  // rle_count is in bytes, two to a run: 12 means 6 runs.
  int r = RQX_CALS_putrleline_type24(f, static_cast<const uint16_t*>(planes[0]), f->rle_count / 2);
  if (!r && !f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "CALS run-length line");
  return r;
}
