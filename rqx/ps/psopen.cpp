// PostScript output: the write open, the slots that do nothing for a write-only page
// (positioning, rewinding, freeing) and the module's registration. There is no read
// open: the probe never claims a PostScript file.
#include <cstdlib>

#include "rqx/ps/ps.h"

namespace {

// Lines go top to bottom with nothing to position: seeking changes nothing.
int RQX_ps_seek(GFILE*, int) { return 0; }
void RQX_ps_rewind(GFILE*) {}
// Nothing hangs from the record; the core frees the record itself.
void RQX_ps_free_specs(GFILE*) {}

void install_slots(GFILE* f) {
  f->putline = RQX_ps_putline;
  f->wrthdr = RQX_ps_write_header;
  f->setstat = RQX_ps_set_stat;
  f->sethdr = RQX_ps_set_hdr_data;
  f->getstat = RQX_ps_get_stat;
  f->getvlt = RQX_ps_getvlt;
  f->getformat = RQX_ps_get_format;
  f->seek = RQX_ps_seek;
  f->rewind = RQX_ps_rewind;
  f->close = RQX_close_ps;
  f->freespecs = RQX_ps_free_specs;
}

}  // namespace

void init_ps_struct(PS_SPECS* s) {
  s->colour_count = PS_COLOURS;
  for (int i = 0; i < PS_COLOURS; ++i) s->colour_table[i][0] = s->colour_table[i][1] = s->colour_table[i][2] = uint8_t(i);
  s->width = 0;
  s->height = 0;
}

int RQX_ps_open_w(GFILE* f) {
  PS_SPECS* s = static_cast<PS_SPECS*>(std::calloc(1, sizeof(PS_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "PostScript specs");
    return 1;
  }
  f->specs = s;
  f->frewind(f->file);
  init_ps_struct(s);
  RQX_ps_convert_ctab2hextab(f);
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  f->rle_count = 0;
  install_slots(f);
  return 0;
}

void RQX_register_ps() { RQX_register_writer(RQX_STD_PS, RQX_ps_open_w); }
