// Header data, layout records, image selection and positioning of symbol fonts. The
// active image is a symbol: reading shows its cell; writing makes its record a bitmap
// that fills the whole cell. The map and records reach the file at close.
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/SYM/sym.h"

namespace {

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// The active symbol's record, or null when the active image is beyond the symbols.
SYM_RECORD* active_record(GFILE* f) {
  SYM_SPECS* s = sym_specs(f);
  if (f->active_image < 0 || f->active_image >= s->count) return nullptr;
  return &s->records[f->active_image];
}

// A written symbol's bitmap is its whole cell.
void set_record_width(SYM_RECORD* r, int32_t width) {
  r->bitmap_width = r->cell_width = uint8_t(width);
  r->x_offset = 0;
}

void set_record_height(SYM_RECORD* r, int32_t height) {
  r->bitmap_height = r->cell_height = uint8_t(height);
  r->y_offset = 0;
}

bool valid_side(int32_t v) { return v >= 0 && v <= SYM_MAX_SIDE; }

// Width or height of the active symbol, as ids 1 and 2 and the layout setter apply them.
// The core has stored the value in the record already: an ignored or refused one leaves
// the image as its symbol has it.
int set_side(GFILE* f, int32_t v, bool width) {
  SYM_SPECS* s = sym_specs(f);
  SYM_RECORD* r = active_record(f);
  int32_t& side = width ? f->width : f->height;
  bool frozen = RQX_sym_frozen(f);
  if (frozen || !valid_side(v)) {
    if (r) side = width ? r->cell_width : r->cell_height;
    if (frozen) return 0;
    RQX_FAIL(f, RQX_BAD_SIZE, width ? "symbol width above 255" : "symbol height above 255");
    return 1;
  }
  side = v;
  if (r) (width ? set_record_width : set_record_height)(r, v);
  // Rows already placed were laid out for the old size: the next row takes a new place.
  if (s->placed == f->active_image) s->placed = -1;
  return 0;
}

int set_data_type(GFILE* f, int32_t v) {
  if (v != RQX_DT_BILEVEL) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "symbol data type");
    return 1;
  }
  f->bits = 1;
  f->bands = 1;
  return 0;
}

}  // namespace

int RQX_SYM_get_format(GFILE*) { return RQX_DT_BILEVEL; }

int RQX_SYM_get_hdr_data(GFILE* f, int id, void* value) {
  switch (id) {
    case RQX_HDR_MATRIX: {
      double* m = static_cast<double*>(value);
      for (int i = 0; i < 16; ++i) m[i] = 0.0;
      return 0;
    }
    case RQX_HDR_VLT_TYPE: case RQX_HDR_VLT_ENTRIES: case RQX_HDR_PACKET_WORDS:
    case RQX_HDR_DEVICE_RESOLUTION: case RQX_HDR_LINE_RECORDS: case RQX_HDR_TILE_SIZE:
    case RQX_HDR_TILES_ACROSS: case RQX_HDR_TILES_DOWN: case RQX_HDR_OVERVIEWS:
    case RQX_HDR_OVERVIEW_FLAGS: case RQX_HDR_VLT_ROOM: case RQX_HDR_PACKET_ROOM:
    case RQX_HDR_COMPRESSION:
      *as_int(value) = 0;
      return 0;
    case RQX_HDR_ORIENTATION: *as_int(value) = 4; return 0;
    case RQX_HDR_IMAGES: *as_int(value) = RQX_SYM_get_num_images(f); return 0;
    case RQX_HDR_BITS: *as_int(value) = 1; return 0;
    default: *as_int(value) = 0; return 1;
  }
}

int RQX_SYM_set_hdr_data(GFILE* f, int id, void* value) {
  switch (id) {
    case RQX_HDR_WIDTH: return set_side(f, *as_int(value), true);
    case RQX_HDR_HEIGHT: return set_side(f, *as_int(value), false);
    case RQX_HDR_DATA_TYPE: return RQX_sym_frozen(f) ? 0 : set_data_type(f, *as_int(value));
    default:
      // A symbol font has no other field to set.
      RQX_FAIL(f, RQX_BAD_FIELD, "symbol header field");
      return 1;
  }
}

int RQX_SYM_get_stat(GFILE*, GSTAT* stat) {
  stat->bits = 1;
  stat->hdr9 = 4;
  stat->vlt_type = 0;
  stat->vlt_entries = 0;
  return 0;
}

int RQX_SYM_set_stat(GFILE* f, GSTAT* stat) {
  if (!RQX_sym_frozen(f)) {
    if (set_side(f, stat->width, true) || set_side(f, stat->height, false) || set_data_type(f, stat->data_type))
      return 1;
  }
  // Symbols are never tiled.
  stat->tile_width = 0;
  stat->tiles_across = 0;
  stat->tiles_down = 0;
  RQX_drop_tiles(f);
  return 0;
}

int RQX_SYM_getvlt(GFILE*, GVLT*) { return 0; }

int RQX_SYM_randomize(GFILE*) { return 0; }

// The records of a font being read are the file's: only a new font's are made here.
int RQX_SYM_write_header(GFILE* f) {
  if (!RQX_sym_creating(f)) return 0;
  SYM_SPECS* s = sym_specs(f);
  SYM_RECORD* r = active_record(f);
  if (!r) {
    RQX_FAIL(f, RQX_NO_IMAGE, "symbol beyond the number of symbols");
    return 1;
  }
  if (!valid_side(f->width) || !valid_side(f->height)) {
    RQX_FAIL(f, RQX_BAD_SIZE, "symbol size");
    return 1;
  }
  s->area = sym_area_word(s->count);
  s->map[f->active_image] = uint8_t(f->active_image + 1);
  set_record_width(r, f->width);
  set_record_height(r, f->height);
  f->bits = 1;
  f->bands = 1;
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_SYM_seek(GFILE* f, int line) {
  // Rows are positioned when read: only the line (or the resampler's source line) moves.
  if (RQX_squetch_seek(f, line, "Sym squetch", &line) < 0) return 1;
  f->current_line = line;
  return 0;
}

void RQX_SYM_rewind(GFILE* f) {
  f->current_line = 0;
  RQX_squetch_restart(f);
}

int RQX_SYM_get_num_images(GFILE* f) { return (f->flags & RQX_F_MULTI_IMAGE) ? sym_specs(f)->count : 1; }

int RQX_SYM_set_num_images(GFILE* f, int count) {
  if (!RQX_sym_creating(f)) return 0;
  SYM_SPECS* s = sym_specs(f);
  if (count < 1 || count > SYM_MAX_SYMBOLS) {
    RQX_FAIL(f, RQX_BAD_VALUE, "symbol count (1 to 256)");
    return 1;
  }
  // Bitmaps follow the records: once some are written the record area cannot change.
  if (count != s->count && s->area_used > 0) {
    RQX_FAIL(f, RQX_BAD_VALUE, "symbol count after bitmaps were written");
    return 1;
  }
  if (count > 1) f->flags |= RQX_F_MULTI_IMAGE;
  if (RQX_sym_resize_records(f, s, count)) return 1;
  s->area = sym_area_word(count);
  unsigned char b[4];
  plat_put_le32(b, uint32_t(s->area));
  if (f->fseek(f->file, SYM_AREA_OFFSET, 0) != 0 || f->fwrite(b, 1, 4, f->file) != 4) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "symbol bitmap-area word");
    return 1;
  }
  return 0;
}

int RQX_SYM_set_active_image(GFILE* f, int index) {
  SYM_SPECS* s = sym_specs(f);
  if (index < 0 || index >= s->count) {
    RQX_FAIL(f, RQX_NO_IMAGE, "symbol number");
    return 1;
  }
  f->current_line = 0;
  f->active_image = index;
  if (RQX_sym_creating(f)) {
    if (index > 0 && valid_side(f->width) && valid_side(f->height)) {
      set_record_width(&s->records[index], f->width);
      set_record_height(&s->records[index], f->height);
      s->map[index] = uint8_t(index + 1);
    }
    // The newly active symbol's record is yet to be made: its size may be set again and
    // its first row makes it.
    f->flags &= ~RQX_F_HEADER_WRITTEN;
    s->placed = -1;
  } else {
    f->width = s->records[index].cell_width;
    f->height = s->records[index].cell_height;
  }
  f->bits = 1;
  f->bands = 1;
  std::free(s->row);
  s->row = nullptr;
  return 0;
}
