// Positioning in a PNM file: seeks through the line-position table, reading forward from
// the last known line start where a line's position is not yet known.
#include <new>
#include <vector>

#include "rqx/PNM/pnm.h"

int RQX_PNM_seek(GFILE* f, int line) {
  if (RQX_squetch_seek(f, line, "PNM squetch", &line) < 0) return 1;
  if (line < 0 || line >= f->height || !f->line_offsets) {
    RQX_FAIL(f, RQX_PAST_END, "PNM seek");
    return 1;
  }
  // The nearest line at or before the wanted one whose start is known (line 0's always is).
  int from = line;
  while (from > 0 && f->line_offsets[from] == 0) --from;
  if (f->fseek(f->file, f->line_offsets[from], SEEK_SET) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "PNM seek");
    return 1;
  }
  f->current_line = from;
  if (from == line) return 0;

  std::vector<unsigned char> scratch;
  size_t plane = pnm_bitmap(pnm_specs(f)->kind) ? pnm_packed_bytes(f->width) : size_t(f->width);
  try {
    scratch.assign(plane * 3, 0);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "PNM seek");
    return 1;
  }
  void* planes[3] = {scratch.data(), scratch.data() + plane, scratch.data() + 2 * plane};
  while (f->current_line < line) {
    if (RQX_PNM__getline(f, f->bands, planes) == 0 || f->status) return 1;
  }
  return 0;
}

void RQX_PNM_rewind(GFILE* f) {
  f->current_line = 0;
  if (f->squetch) f->squetch->out_line = 0;
  if (f->line_offsets && f->fseek(f->file, f->line_offsets[0], SEEK_SET) != 0)
    RQX_FAIL(f, RQX_READ_FAILED, "PNM rewind");
}
