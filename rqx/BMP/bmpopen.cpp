// Opening BMP files: the read open (headers, colour table, line index, slots), the write
// open, the slots both fill, the release of what hangs from the record, and the module's
// registration with the library's probe (a core "BM" test) and writer tables.
#include <cstdlib>
#include <cstring>

#include "rqx/BMP/bmp.h"

namespace {

int RQX_BMP_get_num_images(GFILE*) { return 1; }
int RQX_BMP_set_num_images(GFILE*, int) { return 0; }
int RQX_BMP_set_active_image(GFILE*, int) { return 0; }
int RQX_BMP_randomize(GFILE*) { return 0; }

void fill_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_BMP_getline;
  f->putline = RQX_BMP_putline;
  f->gethdr = RQX_BMP_get_hdr_data;
  f->sethdr = RQX_BMP_set_hdr_data;
  f->getstat = RQX_BMP_get_stat;
  f->setstat = RQX_BMP_set_stat;
  f->getvlt = RQX_BMP_getvlt;
  f->getformat = RQX_BMP_get_format;
  f->wrthdr = RQX_BMP_write_header;
  f->seek = RQX_BMP_seek;
  f->rewind = RQX_BMP_rewind;
  f->getnumimages = RQX_BMP_get_num_images;
  f->setnumimages = RQX_BMP_set_num_images;
  f->setactiveimage = RQX_BMP_set_active_image;
  f->randomize = RQX_BMP_randomize;
  f->close = RQX_close_BMP;
  f->freespecs = RQX_BMP_free_specs;
}

BMP_SPECS* new_specs(GFILE* f) {
  BMP_SPECS* s = static_cast<BMP_SPECS*>(std::calloc(1, sizeof(BMP_SPECS)));
  if (!s) {
    RQX_FAIL(f, RQX_NO_MEMORY, "BMP specs");
    return nullptr;
  }
  f->specs = s;
  s->file = f->file;
  return s;
}

// The file's colours as the handle's palette: red, green, blue triplets, the rest 0. A
// 1-bit file read with its bits inverted lists its two colours swapped.
bool take_palette(GFILE* f, BMP_SPECS* s) {
  if (s->colours == 0) return true;
  unsigned char* palette = static_cast<unsigned char*>(std::calloc(BMP_MAX_COLOURS, 3));
  if (!palette) {
    RQX_FAIL(f, RQX_NO_MEMORY, "BMP palette");
    return false;
  }
  for (int i = 0; i < s->colours; ++i) {
    int k = s->invert_bits ? 1 - i : i;
    palette[3 * i] = s->colour_table[k][2];
    palette[3 * i + 1] = s->colour_table[k][1];
    palette[3 * i + 2] = s->colour_table[k][0];
  }
  std::free(f->colour_lookup);
  f->colour_lookup = palette;
  f->vlt_bits = 8;
  return true;
}

}  // namespace

GFILE* RQX_open_BMP_r(GFILE* f, const char*, int, int) {
  BMP_SPECS* s = new_specs(f);
  if (!s) return nullptr;
  f->frewind(f->file);
  if (RQX_bmp_read_header(f) != 0) return nullptr;

  s->line_buffer = s->bit_buffer = nullptr;
  s->line_at_put = 0;
  s->aspect = 0.0;
  f->status = 0;
  f->data_type = RQX_BMP_get_format(f);
  // A compressed 1- or 24-bit file has no line layout the module can deliver.
  if (f->status) return nullptr;

  // The header reader keeps the OS/2 16-bit sizes in the same fields, the height positive.
  f->width = s->info_header.biWidth;
  f->height = s->info_header.biHeight;
  if (!take_palette(f, s)) return nullptr;

  f->standard = RQX_STD_BMP;
  std::free(f->line_offsets);
  f->line_offsets = static_cast<int64_t*>(std::calloc(size_t(f->height), sizeof(int64_t)));
  if (!f->line_offsets) {
    RQX_FAIL(f, RQX_NO_MEMORY, "BMP line index");
    return nullptr;
  }
  f->active_ov = -2;
  fill_slots(f);
  if (f->fseek(f->file, f->image_offset + s->data_offset, 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "BMP data offset");
    return nullptr;
  }
  return f;
}

int RQX_open_BMP_w(GFILE* f) {
  BMP_SPECS* s = new_specs(f);
  if (!s) return 1;
  f->frewind(f->file);
  init_bmp_struct(s);
  s->aspect = 0.0;
  fill_slots(f);
  return 0;
}

void RQX_BMP_free_specs(GFILE* f) {
  BMP_SPECS* s = bmp_specs(f);
  if (s) {
    std::free(s->line_buffer);
    std::free(s->bit_buffer);
    std::free(s->buffer);
    std::free(s->row_starts);
    s->line_buffer = s->bit_buffer = s->buffer = nullptr;
    s->row_starts = nullptr;
  }
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
}

void RQX_register_bmp() {
  RQX_register_reader(RQX_PROBE_BMP, RQX_READER{nullptr, RQX_open_BMP_r});
  RQX_register_writer(RQX_STD_BMP, RQX_open_BMP_w);
}
