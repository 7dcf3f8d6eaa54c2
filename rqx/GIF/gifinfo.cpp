// What a GIF file tells about itself and what a writer may set: the data type, header
// data ids, the layout record, the colour table and positioning.
#include <algorithm>

#include "rqx/GIF/gif.h"

namespace {

// A table also counts as present when there are 256 colours, even with both flags clear: screen
// flags 0x07 give 256 entries of grey ramp, while 0x01 gives four colours and no table.
bool has_table(const GIF_SPECS* s) {
  return (s->screen[10] & GIF_TABLE_FLAG) || (s->descriptor[9] & GIF_TABLE_FLAG) || s->colour_count == GIF_COLOURS;
}

int table_length(const GIF_SPECS* s) { return has_table(s) ? s->colour_count : 0; }

}  // namespace

bool gif_open_for_modify(const GFILE* f) {
  return (f->open_mode & RQX_MODES_READABLE) && (f->flags & RQX_F_HEADER_WRITTEN);
}

int RQX_GIF_get_format(GFILE* f) {
  GIF_SPECS* s = gif_specs(f);
  return s->bits_per_pixel == 1 ? RQX_DT_BILEVEL_RLE : RQX_DT_BYTERUNS;
}

// An unsupported type still sets one band and 8 bits but leaves f->data_type alone. The return
// value is the requested type either way, so only the reported failure tells the two apart.
int RQX_GIF_set_format(GFILE* f, int data_type) {
  f->bands = 1;
  switch (data_type) {
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE: f->bits = 1; break;
    case RQX_DT_BYTE: case RQX_DT_BYTERUNS: f->bits = 8; break;
    default:
      f->bits = 8;
      RQX_FAIL(f, RQX_NOT_STANDARD, "GIF");
      return data_type;
  }
  f->data_type = data_type;
  return data_type;
}

int RQX_GIF_get_hdr_data(GFILE* f, int id, void* value) {
  GIF_SPECS* s = gif_specs(f);
  int32_t* out = static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_MATRIX: break;  // none in the file: the identity the core preset stays
    case RQX_HDR_VLT_TYPE: *out = 2; break;
    case RQX_HDR_VLT_ENTRIES: *out = table_length(s); break;
    case RQX_HDR_ORIENTATION: *out = 4; break;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = 1.0; break;
    case RQX_HDR_COMPRESSION: case RQX_HDR_PLANAR: *out = 1; break;
    default: *out = 0; break;
  }
  return 0;
}

// The value is read as an int32_t before the id is looked at, so it must point to one for every
// id.
int RQX_GIF_set_hdr_data(GFILE* f, int id, void* value) {
  if (gif_open_for_modify(f)) return 0;
  int32_t v = *static_cast<int32_t*>(value);
  if (id == RQX_HDR_DATA_TYPE) RQX_GIF_set_format(f, v);
  return 0;  // width and height are the core's; other ids mean nothing here
}

int RQX_GIF_get_stat(GFILE* f, GSTAT* st) {
  GIF_SPECS* s = gif_specs(f);
  st->vlt_type = 2;
  st->vlt_entries = table_length(s);
  st->hdr9 = 4;
  st->compression = 1;
  // The depth is 0 in a new file until the header step, and the caller's bits then stay as they
  // were.
  if (s->bits_per_pixel) st->bits = s->bits_per_pixel;
  return 0;
}

int RQX_GIF_set_stat(GFILE* f, GSTAT* st) {
  if (!gif_open_for_modify(f)) {
    f->width = st->width;
    f->height = st->height;
    RQX_GIF_set_format(f, st->data_type);
  }
  st->tile_width = st->tiles_across = st->tiles_down = 0;
  return 0;
}

int RQX_GIF_getvlt(GFILE* f, GVLT* vlt) {
  GIF_SPECS* s = gif_specs(f);
  if (!vlt) return 0;
  // For a two-colour image with inverted bits the read open swaps the first two entries in
  // colour_lookup only, so that copy matches the pixels getline returns and s->colours does not.
  const unsigned char* table = f->colour_lookup ? f->colour_lookup : s->colours;
  // The caller's table holds the entries the header announces, no more.
  const int entries = std::min(table_length(s), GIF_COLOURS);
  for (int i = 0; i < entries; ++i) {
    vlt[i].index = uint16_t(i);
    // Eight bits become the high byte of sixteen, 0xFF giving 0xFF00; the writer's table step
    // shifts them back down.
    vlt[i].red = uint16_t(table[3 * i] << 8);
    vlt[i].green = uint16_t(table[3 * i + 1] << 8);
    vlt[i].blue = uint16_t(table[3 * i + 2] << 8);
  }
  return 0;
}

int RQX_GIF_seek(GFILE* f, int line) {
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) {
    if (line < 0 || line >= f->squetch->out_height) {
      RQX_FAIL(f, RQX_PAST_END, "GIF Squetch");
      return 1;
    }
    f->squetch->out_line = line;
    f->squetch->state |= 2;
    line = static_cast<int>(static_cast<int64_t>(line) * f->height / f->squetch->out_height);
  }
  // Without resampling the line is stored unchecked, and a bad one is refused at the next getline.
  f->current_line = line;
  return 0;
}

void RQX_GIF_rewind(GFILE* f) {
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) {
    f->squetch->out_line = 0;
    f->squetch->state |= 2;
  }
  f->current_line = 0;
}

int RQX_GIF_randomize(GFILE*) { return 0; }
