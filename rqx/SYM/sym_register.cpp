// The symbol font module's identification test, the release of its record, the operation
// slots both opens install, and the module's registration with the raster library.
#include <cstdlib>
#include <cstring>

#include "rqx/SYM/sym.h"

int sym_file(const unsigned char* first) { return std::memcmp(first, "FONT", SYM_MAGIC_BYTES) == 0; }

bool RQX_sym_creating(const GFILE* f) {
  return f->open_mode == RQX_MODE_WRITE || f->open_mode == RQX_MODE_WRITE_MODIFY;
}

bool RQX_sym_frozen(const GFILE* f) {
  return (f->open_mode & RQX_MODES_READABLE) && (f->flags & RQX_F_HEADER_WRITTEN);
}

int RQX_sym_resize_records(GFILE* f, SYM_SPECS* s, int count) {
  void* grown = std::realloc(s->records, size_t(count) * sizeof(SYM_RECORD));
  if (!grown) {
    RQX_FAIL(f, RQX_NO_MEMORY, "symbol records");
    return 1;
  }
  s->records = static_cast<SYM_RECORD*>(grown);
  if (count > s->count) std::memset(s->records + s->count, 0, size_t(count - s->count) * sizeof(SYM_RECORD));
  s->count = count;
  return 0;
}

void RQX_SYM_free_specs(GFILE* f) {
  SYM_SPECS* s = sym_specs(f);
  if (!s) return;
  std::free(s->records);
  std::free(s->row);
  s->records = nullptr;
  s->row = nullptr;
  s->count = 0;
}

// The slots both opens fill; every other slot keeps the library's stub.
void RQX_sym_fill_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_SYM_getline;
  f->putline = RQX_SYM_putline;
  f->seek = RQX_SYM_seek;
  f->rewind = RQX_SYM_rewind;
  f->gethdr = RQX_SYM_get_hdr_data;
  f->sethdr = RQX_SYM_set_hdr_data;
  f->getstat = RQX_SYM_get_stat;
  f->setstat = RQX_SYM_set_stat;
  f->getvlt = RQX_SYM_getvlt;
  f->getformat = RQX_SYM_get_format;
  f->wrthdr = RQX_SYM_write_header;
  f->getnumimages = RQX_SYM_get_num_images;
  f->setnumimages = RQX_SYM_set_num_images;
  f->setactiveimage = RQX_SYM_set_active_image;
  f->randomize = RQX_SYM_randomize;
  f->close = RQX_close_SYM;
  f->freespecs = RQX_SYM_free_specs;
}

// The probe row's test ("FONT") is the core's own.
void RQX_register_sym() {
  RQX_register_reader(RQX_PROBE_SYM, RQX_READER{nullptr, RQX_open_SYM_r});
  RQX_register_writer(RQX_STD_SYM, RQX_open_SYM_w);
}
