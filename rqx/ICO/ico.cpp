// The icon module's identification test, its record's set-up and release, the operation
// slots both opens install, and the module's registration with the raster library.
#include <cstdlib>
#include <cstring>

#include "rqx/ICO/ico.h"

int ico_file(GFILE*, const char*, const unsigned char* b) {
  auto side_ok = [](unsigned char v) { return v == 16 || v == 32 || v == 64; };
  if (b[0] != 0 || b[1] != 0 || b[2] != ICO_TYPE_ICON || b[3] != 0) return 0;
  if (!side_ok(b[6]) || !side_ok(b[7])) return 0;
  if (b[8] != 2 && b[8] != 8 && b[8] != 16) return 0;
  for (int i = 9; i <= 13; ++i)
    if (b[i] != 0) return 0;
  return 1;
}

bool RQX_ico_writable(const GFILE* f) { return (f->open_mode & RQX_MODES_WRITABLE) != 0; }

bool RQX_ico_frozen(const GFILE* f) {
  return (f->open_mode & RQX_MODES_READABLE) && (f->flags & RQX_F_HEADER_WRITTEN);
}

int init_ico_struct(GFILE* f, ICO_SPECS* s) {
  s->reserved = 0;
  s->type = ICO_TYPE_ICON;
  std::free(s->entries);
  std::free(s->images);
  s->entries = static_cast<ICO_ENTRY*>(std::calloc(s->count, sizeof(ICO_ENTRY)));
  s->images = static_cast<ICO_IMAGE*>(std::calloc(s->count, sizeof(ICO_IMAGE)));
  if ((!s->entries || !s->images) && s->count) {
    std::free(s->entries);
    std::free(s->images);
    s->entries = nullptr;
    s->images = nullptr;
    s->count = 0;
    RQX_FAIL(f, RQX_NO_MEMORY, "icon images");
    return 1;
  }
  // calloc leaves every other field, the colours (black) and both bitmaps zero.
  for (int i = 0; i < s->count; ++i) {
    ICO_INFO& h = s->images[i].info;
    h.biSize = ICO_INFO_BYTES;
    h.biPlanes = 1;
    h.biBitCount = ICO_MAX_BITS;
  }
  return 0;
}

void RQX_ICO_free_specs(GFILE* f) {
  ICO_SPECS* s = static_cast<ICO_SPECS*>(f->specs);
  if (!s) return;
  std::free(s->entries);
  std::free(s->images);
  s->entries = nullptr;
  s->images = nullptr;
  s->count = 0;
}

uint8_t* RQX_ico_current_row(GFILE* f, int32_t outside) {
  ICO_SPECS* s = static_cast<ICO_SPECS*>(f->specs);
  ICO_IMAGE& image = s->images[f->active_image];
  const ICO_ENTRY& e = s->entries[f->active_image];
  int bits = image.info.biBitCount;
  if (bits != ICO_MAX_BITS && bits != 1) {
    RQX_FAIL(f, RQX_FEATURE_ICO, "icon lines of other than 1 or 4 bits");
    return nullptr;
  }
  // The caller's line holds the record's width; the image must have that width.
  if (f->width != e.width || f->current_line < 0 || f->current_line >= e.height) {
    RQX_FAIL(f, outside, "icon line outside the image");
    return nullptr;
  }
  // Rows are stored bottom-up.
  return image.xor_map + ico_row_bytes(e.width, bits) * size_t(e.height - 1 - f->current_line);
}

// The slots both opens fill; every other slot keeps the library's stub.
void RQX_ico_fill_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_ICO_getline;
  f->putline = RQX_ICO_putline;
  f->gethdr = RQX_ICO_get_hdr_data;
  f->sethdr = RQX_ICO_set_hdr_data;
  f->getstat = RQX_ICO_get_stat;
  f->setstat = RQX_ICO_set_stat;
  f->getvlt = RQX_ICO_getvlt;
  f->getformat = RQX_ICO_get_format;
  f->wrthdr = RQX_ICO_write_header;
  f->seek = RQX_ICO_seek;
  f->rewind = RQX_ICO_rewind;
  f->getnumimages = RQX_ICO_get_num_images;
  f->setnumimages = RQX_ICO_set_num_images;
  f->setactiveimage = RQX_ICO_set_active_image;
  f->close = RQX_close_ICO;
  f->freespecs = RQX_ICO_free_specs;
}

void RQX_register_ico() {
  RQX_register_reader(RQX_PROBE_ICO, RQX_READER{ico_file, RQX_open_ICO_r});
  RQX_register_writer(RQX_STD_ICO, RQX_open_ICO_w);
}
