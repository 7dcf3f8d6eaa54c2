// Reading USGS lines: one line of every band from the band streams, run-length lines made
// with the PNM module's coders, and positioning on a line (resampled lines included).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/USGS/usgs.h"

namespace {

// Raises RQX_UNSUPPORTED itself, so the caller only has to skip the read.
bool readable_layout(GFILE* f, USGS_INFO* u) {
  if (u->code_159 == 0 && (u->band_code == USGS_BAND_GREY || u->band_code == USGS_BAND_RGB)) return true;
  RQX_FAIL(f, RQX_UNSUPPORTED, "usgs band layout");
  return false;
}

}  // namespace

// Reads one byte per pixel for each band and returns the byte count of the last band read, or 0
// when nothing was read. A short read stops the loop, so later bands are left untouched.
int RQX_USGS_get_line(GFILE* f, int count, void** planes) {
  USGS_INFO* u = usgs_info(f);
  int result = 0;
  if (f->current_line < 0 || f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "usgs get_line");
  } else if (readable_layout(f, u) && count > 0 && planes[0]) {
    size_t w = size_t(f->width);
    // Band 0 comes through the main file and the other two through streams of their own, each
    // keeping its own position, so no seek is needed between bands.
    void* streams[3] = {f->file, u->band_streams[0], u->band_streams[1]};
    int bands = u->band_code == USGS_BAND_RGB ? 3 : 1;
    for (int b = 0; b < bands && b < count; ++b) {
      if (!planes[b]) continue;
      size_t got = streams[b] ? f->fread(planes[b], 1, w, streams[b]) : 0;
      result = int(got);
      if (got != w) {
        RQX_FAIL(f, RQX_READ_FAILED, "usgs line");
        break;
      }
    }
  }
  ++f->current_line;
  return result;
}

// On entry f->rle_count is the room in planes[0]; on success it becomes the size the coder
// reports, and the return value is the pixels covered.
int RQX_USGS_getrleline(GFILE* f, int, void** planes) {
  USGS_INFO* u = usgs_info(f);
  if (u->band_code != USGS_BAND_GREY && u->band_code != USGS_BAND_RGB) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "usgs run-length line");
    return 0;
  }
  int bands = u->band_code == USGS_BAND_RGB ? 3 : 1;
  void* streams[3] = {f->file, u->band_streams[0], u->band_streams[1]};
  int64_t before[3] = {0, 0, 0};
  // Positions are taken before the read so that a line that does not fit can be undone.
  for (int b = 0; b < bands; ++b) before[b] = streams[b] ? f->ftell(streams[b]) : 0;
  size_t w = size_t(f->width);
  std::vector<unsigned char> lines;
  try {
    lines.resize(w * size_t(bands));
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "usgs run-length line");
    return 0;
  }
  void* band_lines[3] = {lines.data(), bands == 3 ? lines.data() + w : nullptr, bands == 3 ? lines.data() + 2 * w : nullptr};
  int got = RQX_USGS_get_line(f, bands, band_lines);
  if (got != f->width || f->status) return got;
  int32_t size = f->rle_count;
  int covered = bands == 1 ? RQX_PNM_gs_to_rle(&size, f->width, lines.data(), static_cast<uint16_t*>(planes[0]))
                           : RQX_PNM_rgb_to_rle(&size, f->width, lines.data(), lines.data() + w, lines.data() + 2 * w,
                                                static_cast<unsigned char*>(planes[0]));
  if (covered >= f->width) {
    f->rle_count = size;
    return covered;
  }
  // Too small: every stream goes back for a retry of the same line, with an estimate of
  // the room it needs.
  for (int b = 0; b < bands; ++b)
    if (streams[b]) f->fseek(streams[b], before[b], SEEK_SET);
  // Scales the size by the uncovered part: size 100 with 499 of 1000 pixels covered gives 100 *
  // 1000 / 500 = 200. The + 1 avoids dividing by zero, and the 64-bit product avoids overflow.
  f->rle_count = int32_t(int64_t(size) * f->width / (covered + 1));
  // Takes back the step RQX_USGS_get_line made, matching the restored streams.
  --f->current_line;
  RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "usgs run-length line");
  return 0;
}

int RQX_USGS_seek(GFILE* f, int line) {
  USGS_INFO* u = usgs_info(f);
  int source = line;
  if (RQX_squetch_seek(f, line, "usgs seek", &source) < 0) return 1;
  if (source < 0 || source >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "usgs seek");
    return 1;
  }
  int64_t w = f->width, h = f->height;
  bool ok = f->fseek(f->file, (int64_t(source) + 4) * w, SEEK_SET) == 0;
  if (u->band_code == USGS_BAND_RGB) {
    // Bands follow one another, h lines apart: with height 500 that same line is at 514000 and
    // 1014000.
    for (int b = 0; b < 2; ++b)
      if (u->band_streams[b])
        ok = f->fseek(u->band_streams[b], (int64_t(source) + 4 + h * (b + 1)) * w, SEEK_SET) == 0 && ok;
  }
  if (!ok) {
    RQX_FAIL(f, RQX_READ_FAILED, "usgs seek");
    return 1;
  }
  f->current_line = source;
  return 0;
}

void RQX_USGS_rewind(GFILE* f) {
  if (f->flags & RQX_F_RESAMPLING) RQX_squetch_restart(f);
  int32_t resampling = f->flags & RQX_F_RESAMPLING;
  f->flags &= ~RQX_F_RESAMPLING;
  RQX_USGS_seek(f, 0);
  f->flags |= resampling;
}
