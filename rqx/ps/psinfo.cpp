// PostScript output: the layout a caller sets (size and colour count), the grey hex
// table made from the colour table, and the header-data and layout reads, which a
// write-only page answers with nothing.
#include "rqx/ps/ps.h"

void RQX_ps_convert_ctab2hextab(GFILE* f) {
  static const char kDigits[] = "0123456789ABCDEF";
  PS_SPECS* s = ps_specs(f);
  for (int i = 0; i < s->colour_count && i < PS_COLOURS; ++i) {
    int grey = ps_grey(s->colour_table[i][0], s->colour_table[i][1], s->colour_table[i][2]);
    s->hex_table[i][0] = kDigits[grey >> 4];
    s->hex_table[i][1] = kDigits[grey & 0xF];
    s->hex_table[i][2] = '\0';
  }
}

// The colour count indexes 256-entry tables: a table kind 2 count outside 1 to 256 is
// refused and nothing changes. Once the prologue is written its size stays: lines of
// another width would not match the image it announced.
int RQX_ps_set_stat(GFILE* f, GSTAT* stat) {
  PS_SPECS* s = ps_specs(f);
  if (stat->vlt_entries != 0 && stat->vlt_type == PS_VLT_KIND_8BIT &&
      (stat->vlt_entries < 0 || stat->vlt_entries > PS_COLOURS)) {
    RQX_FAIL(f, RQX_BAD_VALUE, "PostScript colour count");
    return 1;
  }
  if (stat->vlt_entries != 0 && stat->vlt_type == PS_VLT_KIND_8BIT) s->colour_count = stat->vlt_entries;
  if (!(f->flags & RQX_F_HEADER_WRITTEN)) {
    f->width = s->width = stat->width;
    f->height = s->height = stat->height;
  }
  return 0;
}

int RQX_ps_get_stat(GFILE*, GSTAT*) { return 0; }
// Every id is accepted and none changes the page, but the data type is noted on the
// handle: the prologue refuses line layouts that are not one byte per pixel.
int RQX_ps_set_hdr_data(GFILE* f, int id, void* value) {
  if (id == RQX_HDR_DATA_TYPE) f->data_type = *static_cast<int32_t*>(value);
  return 0;
}
int RQX_ps_getvlt(GFILE*, GVLT*) { return 0; }
int RQX_ps_get_format(GFILE*) { return 0; }
