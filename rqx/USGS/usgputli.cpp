// Writing USGS lines: grey lines one after another behind the header, or the three bands
// of a colour line each at its place in its band.
#include <cstdlib>

#include "rqx/USGS/usgs.h"

int RQX_USGS_put_line(GFILE* f, int count, void** planes) {
  USGS_INFO* u = usgs_info(f);
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "usgs put_line");
    return 0;
  }
  if (u->code_159 != 0 || (u->band_code != USGS_BAND_GREY && u->band_code != USGS_BAND_RGB)) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "usgs band layout");
    return 0;
  }
  size_t w = size_t(f->width);
  if (u->band_code == USGS_BAND_GREY) {
    size_t put = count > 0 && planes[0] ? f->fwrite(planes[0], 1, w, f->file) : 0;
    if (put != w) RQX_FAIL(f, RQX_WRITE_FAILED, "usgs line");
    return int(put);
  }
  if (count < 3 || !planes[0] || !planes[1] || !planes[2]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "usgs colour line");
    return 0;
  }
  int64_t h = f->height;
  for (int b = 0; b < 3; ++b) {
    int64_t at = (int64_t(f->current_line) + 4 + h * b) * int64_t(w);
    if (f->fseek(f->file, at, SEEK_SET) != 0 || f->fwrite(planes[b], 1, w, f->file) != w) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "usgs line");
      return 0;
    }
  }
  return int(w);
}

// Lines through the library's line calls; the header goes first when nobody wrote it.
int RQX_USGS_putline(GFILE* f, int count, void** planes) {
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "usgs putline");
    return 0;
  }
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW)) && RQX_USGS_wrthdr(f) != 0) return 0;
  return RQX_USGS_put_line(f, count, planes);
}

int RQX_USGS_putrleline(GFILE*, int, void**) { return 0; }
