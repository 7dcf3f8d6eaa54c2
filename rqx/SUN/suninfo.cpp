// Sun raster header data, layout, colour table, copies between files and the release of
// the module's record.
#include <cstdlib>
#include <cstring>

#include "rqx/SUN/sun.h"

// Answers questions about an open Sun raster's layout and colour map, and changes the header
// record of one being written. The setters keep the module's record and the handle's own width,
// height, bands and bits in step, and a new height also replaces the per-line tables. Data types
// are mapped to an image type and depth on the way in and back to a library type here. The map
// type has to be set before the entry count, because the byte length is worked out from both.
int RQX_sunras_getformat(GFILE* f) {
  SUN_SPECS* s = sun_specs(f);
  if (!s || s->type > SUN_TYPE_RGB) return 0;
  if (s->depth == 1) return RQX_DT_BILEVEL_RLE;
  if (s->depth == 8) return RQX_DT_BYTE;
  return RQX_DT_RGB_BYTERUNS;
}

// A map type with a length of zero counts as no map.
static bool has_map(const SUN_SPECS* s) { return s->map_type != SUN_MAP_NONE && s->map_length != 0; }

// An RGB map of 768 bytes has 256 entries; a raw map has one entry a byte.
static int32_t map_entries(const SUN_SPECS* s) {
  if (!has_map(s)) return 0;
  return int32_t(s->map_type == SUN_MAP_RGB ? s->map_length / 3 : s->map_length);
}

// Id 26 is stored as a double and the other accepted ids as a 32-bit integer, so the caller's
// variable must match. An unknown id leaves the value untouched and returns 1.
int RQX_sunras_gethdr(GFILE* f, int id, void* value) {
  SUN_SPECS* s = sun_specs(f);
  auto* word = static_cast<int32_t*>(value);
  switch (id) {
    case 5: *word = has_map(s) && (s->map || f->vlt) ? 2 : 0; return 0;
    case 6: *word = map_entries(s); return 0;
    case 9: *word = 4; return 0;
    case 26: *static_cast<double*>(value) = 1.0; return 0;
    case 503: *word = 1; return 0;
    case 7: case 8: case 10: case 19: case 21: case 200: case 201: case 400: case 401: case 501: case 508:
      *word = 0;
      return 0;
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "sun header data");
      return 1;
  }
}

// Image type and depth written for a data type; false for one the module cannot write.
static bool layout_of(int data_type, uint32_t* type, uint32_t* depth) {
  switch (data_type) {
    case RQX_DT_BILEVEL_RLE: case RQX_DT_CCITT3: case RQX_DT_CCITT4:
      *type = SUN_TYPE_RLE, *depth = 1;
      return true;
    case RQX_DT_BILEVEL:
      *type = SUN_TYPE_STANDARD, *depth = 1;
      return true;
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG:
      *type = SUN_TYPE_STANDARD, *depth = 8;
      return true;
    case RQX_DT_RGB_RLE: case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB: case RQX_DT_RGB_JPEG:
      *type = SUN_TYPE_STANDARD, *depth = 24;
      return true;
    default:
      return false;
  }
}

// An unsupported type returns before the handle's bands and bits are changed.
static int set_data_type(GFILE* f, SUN_SPECS* s, int data_type) {
  if (!layout_of(data_type, &s->type, &s->depth)) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "sun data type");
    return 1;
  }
  f->bands = s->depth == 24 ? 3 : 1;
  f->bits = s->depth == 1 ? 1 : 8;
  return 0;
}

// The colour map written comes from the caller's table of at most 256 entries.
static int set_map_entries(GFILE* f, SUN_SPECS* s, int32_t entries) {
  if (entries < 0 || entries > SUN_MAX_COLOURS) {
    RQX_FAIL(f, RQX_BAD_VALUE, "sun colour map");
    return 1;
  }
  // With 256 entries this is 768 bytes for an RGB map but 256 for other map types, so map_type
  // must already be final.
  s->map_length = uint32_t(s->map_type == SUN_MAP_RGB ? entries * 3 : entries);
  return 0;
}

// A null value is read as 0. Sizes below zero are stored as 0 in the unsigned header fields, while
// the handle takes the number as given.
int RQX_sunras_sethdr(GFILE* f, int id, void* value) {
  SUN_SPECS* s = sun_specs(f);
  int32_t v = value ? *static_cast<int32_t*>(value) : 0;
  switch (id) {
    case 1:
      s->width = uint32_t(v > 0 ? v : 0);
      f->width = v;
      return 0;
    case 2:
      s->height = uint32_t(v > 0 ? v : 0);
      f->height = v;
      // The old line positions and carried runs are dropped here, as the tables must have an entry
      // for each line of the new height.
      return sun_new_line_tables(f, s, v) ? 0 : 1;
    case 3: return set_data_type(f, s, v);
    case 5: s->map_type = SUN_MAP_RGB; return 0;
    case 6: return set_map_entries(f, s, v);
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "sun header data");
      return 1;
  }
}

int RQX_sunras_getstat(GFILE* f, GSTAT* stat) {
  SUN_SPECS* s = sun_specs(f);
  bool map = s && has_map(s);
  stat->vlt_type = map ? 2 : 0;
  stat->vlt_entries = map ? map_entries(s) : 0;
  return 0;
}

int RQX_sunras_setstat(GFILE* f, GSTAT* stat) {
  SUN_SPECS* s = sun_specs(f);
  s->width = uint32_t(stat->width > 0 ? stat->width : 0);
  s->height = uint32_t(stat->height > 0 ? stat->height : 0);
  f->width = stat->width;
  f->height = stat->height;
  if (!sun_new_line_tables(f, s, stat->height)) return 1;
  // Set ahead of the entry count, which is turned into bytes according to this type.
  s->map_type = stat->vlt_type ? SUN_MAP_RGB : SUN_MAP_NONE;
  if (set_map_entries(f, s, stat->vlt_type ? stat->vlt_entries : 0) != 0) return 1;
  return set_data_type(f, s, stat->data_type);
}

// Fills up to 256 entries of the caller's table, which must have room for them; 8-bit samples go
// into the high byte, so 0xFF becomes 0xFF00.
int RQX_sunras_getvlt(GFILE* f, GVLT* vlt) {
  SUN_SPECS* s = sun_specs(f);
  if (!s || !s->map || !has_map(s)) {
    RQX_FAIL(f, RQX_NO_VLT, "sun colour table");
    return 1;
  }
  int32_t entries = map_entries(s);
  if (entries > SUN_MAX_COLOURS) entries = SUN_MAX_COLOURS;
  // RGB maps are stored as three planes: with 768 bytes, green starts at 256 and blue at 512.
  uint32_t third = s->map_length / 3;
  for (int32_t j = 0; j < entries; ++j) {
    vlt[j].index = uint16_t(j);
    if (s->map_type == SUN_MAP_RGB) {
      vlt[j].red = uint16_t(s->map[j] << 8);
      vlt[j].green = uint16_t(s->map[third + j] << 8);
      vlt[j].blue = uint16_t(s->map[2 * third + j] << 8);
    } else {
      vlt[j].red = vlt[j].green = vlt[j].blue = uint16_t(s->map[j] << 8);
    }
  }
  return 0;
}

// Copies from f to other, which must both have a Sun record. The colour map is duplicated, so each
// record frees its own.
int RQX_sunras_initstdhdr(GFILE* f, GFILE* other) {
  SUN_SPECS* s = sun_specs(f);
  SUN_SPECS* d = sun_specs(other);
  if (!s || !d) {
    RQX_FAIL(other, RQX_UNSUPPORTED, "sun header copy");
    return 1;
  }
  d->magic = s->magic, d->width = s->width, d->height = s->height, d->depth = s->depth;
  d->length = s->length, d->type = s->type, d->map_type = s->map_type, d->map_length = s->map_length;
  other->width = f->width;
  other->height = f->height;
  other->bits = int32_t(s->depth == 1 ? 1 : 8);
  other->bands = s->depth >= 24 ? 3 : 1;
  if (!sun_new_line_tables(other, d, other->height)) return 1;
  // The earlier map is released and its pointer cleared first, so a source without a map or a
  // failed allocation leaves no stale pointer behind.
  std::free(d->map);
  d->map = nullptr;
  if (s->map && has_map(s)) {
    d->map = static_cast<unsigned char*>(std::malloc(s->map_length));
    if (rqx_ck_alloc(d->map, "sun colour map")) {
      other->status = RQX_NO_MEMORY;
      return 1;
    }
    std::memcpy(d->map, s->map, s->map_length);
  }
  return 0;
}

// Copies raw bytes from the current position of f to the current position of other, so both must
// be positioned beforehand.
int RQX_sunras_copydata(GFILE* f, GFILE* other) {
  if (!(other->open_mode & (RQX_MODE_WRITE | RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY))) {
    RQX_FAIL(other, RQX_NEED_WRITE, "sun copy");
    return 0;
  }
  if (!(f->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(f, RQX_NEED_READ, "sun copy");
    return 0;
  }
  unsigned char block[4096];
  for (;;) {
    size_t n = f->fread(block, 1, sizeof block, f->file);
    if (n == 0) return 0;
    if (other->fwrite(block, 1, n, other->file) != n) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "sun copy");
      other->status = RQX_WRITE_FAILED;
      return 1;
    }
  }
}

// The image follows the header and the map: 32 + 768 = 800 for a full RGB map.
int64_t RQX_getimageoffset(GFILE* f) {
  SUN_SPECS* s = sun_specs(f);
  return SUN_HEADER_SIZE + int64_t(s ? s->map_length : 0);
}

int RQX_sunras_randomize(GFILE*) { return 0; }

// Frees what the record owns but not the record itself, which the caller releases. Cleared
// pointers make a second call harmless.
void RQX_sunras_freespecs(GFILE* f) {
  SUN_SPECS* s = sun_specs(f);
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  if (!s) return;
  std::free(s->line_carry);
  std::free(s->map);
  std::free(s->row);
  s->line_carry = nullptr;
  s->map = nullptr;
  s->row = nullptr;
}
