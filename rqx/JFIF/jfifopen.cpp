// JFIF files: the read open (the header read by the codec, the whole-image buffer made),
// the write open (the compression object at the module's quality) and the slots both
// install.
#include <cstdlib>
#include <cstring>

#include "rqx/JFIF/jfif.h"

namespace {

void install_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_getline_JFIF;
  f->putline = RQX_putline_JFIF;
  f->gethdr = RQX_JFIF_get_hdr_data;
  f->sethdr = RQX_JFIF_set_hdr_data;
  f->getstat = RQX_JFIF_get_stat;
  f->setstat = RQX_JFIF_set_stat;
  f->getvlt = RQX_JFIF_getvlt;
  f->getformat = RQX_JFIF_get_format;
  f->wrthdr = RQX_JFIF_write_header;
  f->seek = RQX_JFIF_seek;
  f->rewind = RQX_JFIF_rewind;
  f->close = RQX_close_JFIF;
  f->freespecs = RQX_JFIF_free_specs;
  f->getnumimages = RQX_JFIF_get_num_images;
  f->setnumimages = RQX_JFIF_set_num_images;
  f->setactiveimage = RQX_JFIF_set_active_image;
}

void malloc_failure(GFILE* f) {
  if (rqx_debug_level()) std::fputs("rqx_open_jfif: Malloc failure\n", stderr);
  RQX_FAIL(f, RQX_NO_MEMORY, "JFIF");
}

JFIF_SPECS* new_specs(GFILE* f) {
  auto* s = static_cast<JFIF_SPECS*>(std::calloc(1, sizeof(JFIF_SPECS)));
  if (!s) {
    malloc_failure(f);
    return nullptr;
  }
  f->specs = s;
  RQX_init_JFIF_struct(s, f);
  return s;
}

// A failed open leaves the record (and the specs block) to the core.
GFILE* refuse(GFILE* f) {
  RQX_JFIF_free_specs(f);
  return nullptr;
}

// Bytes of the file from the image offset; the stream is left at the image's start.
bool measure(GFILE* f, int64_t* length) {
  if (f->fseek(f->file, 0, SEEK_END) != 0) return false;
  *length = f->ftell(f->file) - f->image_offset;
  return *length >= 0 && f->fseek(f->file, f->image_offset, SEEK_SET) == 0;
}

}  // namespace

void RQX_init_JFIF_struct(JFIF_SPECS* s, GFILE* f) {
  std::memset(s, 0, sizeof *s);
  s->stream = f->file;
}

GFILE* RQX_open_JFIF_r(GFILE* f) {
  f->standard = RQX_STD_JFIF;
  JFIF_SPECS* s = new_specs(f);
  if (!s) return nullptr;
  if (!measure(f, &s->file_length)) {
    RQX_FAIL(f, RQX_READ_FAILED, "JFIF length");
    return refuse(f);
  }
  s->errors = RQX_jselerror(f);
  s->decompress = static_cast<jpeg_decompress_struct*>(std::calloc(1, sizeof(jpeg_decompress_struct)));
  if (!s->errors || !s->decompress || !RQX_jfif_stdio_src(s->decompress, s, f)) {
    malloc_failure(f);
    return refuse(f);
  }
  s->decompress->err = &s->errors->codec;
  if (!RQX_JFIF_get_info(f, s)) return refuse(f);

  RQX_free_tile_struct(f);
  f->active_ov = -2;
  f->bands = s->interpretation == JFIF_GREY ? 1 : s->interpretation == JFIF_FOUR ? 4 : 3;
  f->bits = 8;
  f->data_type = RQX_JFIF_get_format(f);
  f->current_line = 0;
  install_slots(f);
  return f;
}

int RQX_open_JFIF_w(GFILE* f) {
  if (f->open_mode == RQX_MODE_WRITE_MODIFY) {
    RQX_FAIL(f, RQX_OPEN_FAILED, "JFIF does not support modify");
    return 1;
  }
  JFIF_SPECS* s = new_specs(f);
  if (!s) return 1;
  f->frewind(f->file);
  if (!RQX_jfif_new_compressor(f, s)) {
    RQX_JFIF_free_specs(f);
    return 1;
  }
  f->standard = RQX_STD_JFIF;
  install_slots(f);
  return 0;
}
