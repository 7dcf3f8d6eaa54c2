// Positioning and end of a CALS file: rewind, seek, close (the end-of-contents octets of
// a Type 2 document being written) and the release of the module's record.
#include <cstdlib>

#include "rqx/CALS/cals.h"
#include "rqx/rqx_ccitt.h"

void RQX_CALS_rewind(GFILE* f) {
  f->status = 0;
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) RQX_squetch_restart(f);
  f->current_line = 0;
  f->fseek(f->file, cals_specs(f)->data_offset, 0);
}

int RQX_CALS_seek(GFILE* f, int line) {
  cals_struct* s = cals_specs(f);
  int source = line;
  int r = RQX_squetch_seek(f, line, "CALS squetch", &source);
  if (r < 0) return 1;
  f->current_line = source;
  // Uncompressed rows are read in place; coded lines come from the decoded image.
  if (s->data_type == CALS_DT_BITMAP && (f->open_mode & RQX_MODES_READABLE) && source >= 0 && source <= f->height)
    f->fseek(f->file, s->raster_start + int64_t(source) * cals_row_bytes(f->width), 0);
  return 0;
}

void cals_free_pages(cals_struct* s) {
  if (!s || !s->page_records) return;
  for (int32_t i = 0; i < s->page_record_count; ++i) {
    std::free(s->page_records[i].tile_kinds);
    std::free(s->page_records[i].tile_starts);
    std::free(s->page_records[i].tile_lengths);
  }
  std::free(s->page_records);
  s->page_records = nullptr;
  s->page_record_count = 0;
}

namespace {

// True when lines of the image are yet to come (lines of a tiled page go into tiles).
bool lines_missing(const GFILE* f) {
  if ((f->flags & RQX_F_RAW) || f->current_line >= f->height) return false;
  return !(f->flags & RQX_F_TILED) || RQX_tiles_take_lines(f);
}

}  // namespace

void RQX_close_CALS(GFILE* f) {
  f->status = 0;
  cals_struct* s = cals_specs(f);
  if (!s) return;
  // A Group 4 page is coded in memory and written after its last line: a file closed
  // before that line would silently lack its image.
  if ((f->open_mode & RQX_MODES_WRITABLE) && f->cit && f->cit->encoder) {
    RQX_CVT_9_24_exit(f->cit->encoder, f);
    f->cit->encoder = nullptr;
    RQX_FAIL(f, RQX_WRITE_FAILED, "CALS image closed before its last line");
  } else if ((f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) && (f->flags & RQX_F_HEADER_WRITTEN) &&
             lines_missing(f)) {
    // Nor does one closed before its last line (or its first) hold a whole image.
    RQX_FAIL(f, RQX_WRITE_FAILED, "CALS image closed before its last line");
  }
  if ((f->open_mode & RQX_MODES_WRITABLE) && s->content_open) {
    // The tile sequence and the content portion each end with two zero octets.
    static const unsigned char kEndOfContents[4] = {0, 0, 0, 0};
    size_t n = (f->flags & RQX_F_TILED) ? 4 : 2;
    if (f->fwrite(kEndOfContents, 1, n, f->file) != n) RQX_FAIL(f, RQX_WRITE_FAILED, "CALS end of contents");
    s->content_open = false;
  }
  cals_free_pages(s);
}

void RQX_CALS_free_specs(GFILE* f) {
  f->status = 0;
  cals_free_pages(cals_specs(f));
  std::free(f->specs);
  f->specs = nullptr;
}
