// Positioning on an XBM file: every line read records where its first byte's text begins,
// so that a seek to it goes straight there; lines never read are skipped forward to.
#include "rqx/XBM/xbm.h"

void xbm_resume_at(GFILE* f, int line) {
  XBM_SPECS* s = xbm_specs(f);
  xbm_text_start(&s->text, f->text_line, f->line_offsets[line]);
  s->text_line = line;
}

int RQX_xbm_seek(GFILE* f, int line) {
  if (RQX_squetch_seek(f, line, "xbm squetch", &line) < 0) return 1;
  if (line < 0 || line > f->height) {
    RQX_FAIL(f, RQX_PAST_END, "xbm seek");
    return 1;
  }
  XBM_SPECS* s = xbm_specs(f);
  if (!f->line_offsets || !s || !xbm_text_buffer(f)) {
    if (f->status) return 1;
    RQX_FAIL(f, RQX_UNSUPPORTED, "xbm seek");
    return 1;
  }
  if (line < f->height && f->line_offsets[line]) {
    xbm_resume_at(f, line);
    f->current_line = line;
    return 0;
  }
  // Forward from the last recorded line before it (line 0 always is).
  int from = line < f->height ? line : f->height - 1;
  while (from > 0 && !f->line_offsets[from]) --from;
  if (f->current_line < from || f->current_line > line || s->text_line != f->current_line) {
    xbm_resume_at(f, from);
    f->current_line = from;
  }
  while (f->current_line < line) {
    if (!RQX_xbm_gobbleline(f)) return 1;
  }
  return 0;
}

void RQX_xbm_rewind(GFILE* f) {
  XBM_SPECS* s = xbm_specs(f);
  if (f->line_offsets && s && f->text_line && f->line_offsets[0]) xbm_resume_at(f, 0);
  RQX_squetch_restart(f);
  f->current_line = 0;
}
