// Positioning in a Sun raster file: every line read records where the next one starts
// (with the run that carries into it), so lines already passed are one file seek away.
#include "rqx/SUN/sun.h"

void sun_record_line(GFILE* f, int32_t line) {
  SUN_SPECS* s = sun_specs(f);
  if (!f->line_offsets || line < 0 || line >= f->height) return;
  f->line_offsets[line] = f->ftell(f->file);
  if (s->line_carry) s->line_carry[line] = s->carry_count << 8 | s->carry_value;
}

// Moves the file to the recorded start of `line`, restoring the run carried into it.
static bool go_to_recorded(GFILE* f, SUN_SPECS* s, int32_t line) {
  if (f->fseek(f->file, f->line_offsets[line], SEEK_SET) != 0) return false;
  s->carry_count = s->line_carry ? s->line_carry[line] >> 8 : 0;
  s->carry_value = s->line_carry ? uint8_t(s->line_carry[line] & 0xFF) : 0;
  f->current_line = line;
  return true;
}

int RQX_sunras_seek(GFILE* f, int line) {
  SUN_SPECS* s = sun_specs(f);
  if (RQX_squetch_seek(f, line, "Sun Squetch", &line) < 0) return 1;
  if (!s || !f->line_offsets || line < 0 || line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "sun seek");
    return 1;
  }
  if (f->line_offsets[line] != 0) {
    if (!go_to_recorded(f, s, line)) {
      RQX_FAIL(f, RQX_READ_FAILED, "sun seek");
      return 1;
    }
    return 0;
  }
  // Read forward from the last recorded line before the wanted one.
  int32_t known = line;
  while (known > 0 && f->line_offsets[known] == 0) --known;
  if (f->line_offsets[known] == 0) {
    f->line_offsets[0] = RQX_getimageoffset(f);
    if (s->line_carry) s->line_carry[0] = 0;
  }
  if (!go_to_recorded(f, s, known)) {
    RQX_FAIL(f, RQX_READ_FAILED, "sun seek");
    return 1;
  }
  while (f->current_line < line) {
    if (!s->row) {
      RQX_FAIL(f, RQX_NEED_READ, "sun seek");
      return 1;
    }
    if (!sun_read_row(f, s)) {
      RQX_FAIL(f, RQX_READ_FAILED, "sun seek");
      return 1;
    }
    ++f->current_line;
    sun_record_line(f, f->current_line);
  }
  return 0;
}

void RQX_sunras_rewind(GFILE* f) {
  SUN_SPECS* s = sun_specs(f);
  if (f->squetch) {
    f->squetch->out_line = 0;
    f->squetch->state |= 2;
  }
  if (!s) return;
  f->fseek(f->file, RQX_getimageoffset(f), SEEK_SET);
  f->current_line = 0;
  s->carry_count = 0;
}
