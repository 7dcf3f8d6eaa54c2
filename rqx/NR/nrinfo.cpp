// What an NR file tells about itself and what a writer may set: the data type, header data
// ids, the layout record, the one-image slots and the trailer and image block of a new file.
#include <cmath>
#include <cstring>

#include "rqx/NR/nr.h"

namespace {

// Header ids this module answers with constants.
constexpr int kOneIds[] = {RQX_HDR_IMAGES, RQX_HDR_COMPRESSION, RQX_HDR_PLANAR};

size_t orientation_at(int16_t kind) {
  return kind == NR_KIND_GREY ? NR_GREY_ORIENTATION : NR_BILEVEL_ORIENTATION;
}

// The orientation code of the image block as the library reports it.
int32_t reported_orientation(NR_SPECS* s) {
  switch (int16_t(nr_get16(s->block + orientation_at(nr_kind(s))))) {
    case 1: return 1;
    case 2: return 7;
    case 3: return 2;
    default: return 4;
  }
}

// Header id 8: minus the stored dots per inch, truncated. A value from a file that is not a
// number or does not fit the result reports as unknown (0) or is held at the limit.
int32_t reported_resolution(NR_SPECS* s) {
  double dpi = nr_get_double(s->block + NR_PARAM_RESOLUTION);
  if (!std::isfinite(dpi)) return 0;
  dpi = std::trunc(dpi);
  if (dpi >= 2147483647.0) return -2147483647;
  if (dpi <= -2147483647.0) return 2147483647;
  return -int32_t(dpi);
}

// Header id 8 in the library's form: negative dots per inch, positive micrometres per pixel,
// stored as whole dots per inch.
void store_resolution(NR_SPECS* s, int32_t v) {
  double dpi = 0.0;
  if (v < 0) dpi = -double(v);
  else if (v > 0) dpi = std::trunc(25400.0 / v + 0.5);
  nr_put_double(s->block + NR_PARAM_RESOLUTION, dpi);
}

// A side of the image: 0 to 65535 (the file holds it in 16 bits), else "NR numplanes".
bool side_fits(GFILE* f, int32_t v) {
  if (v >= 0 && v <= NR_LARGEST_SIDE) return true;
  RQX_FAIL(f, RQX_FEATURE, "NR numplanes");
  return false;
}

void zero_bytes(void* value, size_t n) { std::memset(value, 0, n); }

}  // namespace

double nr_get_double(const unsigned char* p) {
  uint64_t bits = uint64_t(nr_get32(p)) | uint64_t(nr_get32(p + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void nr_put_double(unsigned char* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  nr_put32(p, uint32_t(bits));
  nr_put32(p + 4, uint32_t(bits >> 32));
}

bool nr_header_fixed(const GFILE* f) {
  const NR_SPECS* s = static_cast<const NR_SPECS*>(f->specs);
  if (f->open_mode == RQX_MODE_WRITE) return false;
  return (f->flags & RQX_F_HEADER_WRITTEN) || !s->writing;
}

void nr_fill_template(NR_SPECS* s, int16_t kind) {
  bool grey = kind == NR_KIND_GREY;
  std::memset(s->trailer, 0, sizeof s->trailer);
  std::memcpy(s->trailer + NR_SIGNATURE_AT, NR_SIGNATURE, sizeof NR_SIGNATURE);
  nr_put16(s->trailer + NR_TRAILER_ORDER, NR_TRAILER_ORDER_MARK);
  nr_put16(s->trailer + NR_TRAILER_MINUS_ONE, 0xFFFF);
  nr_put16(s->trailer + NR_TRAILER_VERSION, uint16_t(NR_VERSION));
  nr_put16(s->trailer + NR_TRAILER_COUNT, grey ? 4 : 2);
  struct Entry {
    int16_t type;
    int16_t kind;
    int16_t block_mark;
    int32_t bytes;
  };
  const Entry entries[4] = {
      {NR_TYPE_IMAGE, kind, 0, 0},
      {grey ? NR_TYPE_GREY_BLOCK : NR_TYPE_BILEVEL_BLOCK, 0, 1, grey ? NR_GREY_BLOCK_BYTES : NR_BILEVEL_BLOCK_BYTES},
      {NR_TYPE_HISTOGRAM, 0, 0, NR_HISTOGRAM_BYTES},
      {NR_TYPE_VALUE_MAP, 0, 0, NR_VALUE_MAP_BYTES},
  };
  int count = grey ? 4 : 2;
  for (int i = 0; i < count; ++i) {
    unsigned char* e = nr_entry(s, i);
    nr_put16(e + NR_ENTRY_TYPE, uint16_t(entries[i].type));
    nr_put16(e + NR_ENTRY_KIND, uint16_t(entries[i].kind));
    nr_put16(e + NR_ENTRY_TWO, 2);
    nr_put16(e + NR_ENTRY_BLOCK_MARK, uint16_t(entries[i].block_mark));
    nr_put32(e + NR_ENTRY_BYTES, uint32_t(entries[i].bytes));
  }
  s->entry_image = 0;
  s->entry_block = 1;
  s->entry_histogram = grey ? 2 : -1;
  s->entry_map = grey ? 3 : -1;

  // The image block: head, then the parameters; size and resolution are kept.
  unsigned char head[NR_BLOCK_HEAD];
  std::memcpy(head, s->block, sizeof head);
  double dpi = nr_get_double(s->block + NR_PARAM_RESOLUTION);
  std::memset(s->block, 0, sizeof s->block);
  std::memcpy(s->block, head, sizeof head);
  nr_put16(s->block + NR_BLOCK_MARK, NR_BIG_ENDIAN_MARK);
  nr_put16(s->block + NR_BLOCK_MARK + 2, 0);
  unsigned char* p = s->block;
  nr_put_double(p + NR_PARAM_SCALE, 1.0);
  nr_put_double(p + NR_PARAM_RESOLUTION, dpi);
  nr_put_double(p + NR_PARAM_ZERO, 0.0);
  if (grey) {
    nr_put_double(p + 48, 1.0);
    nr_put16(p + 58, 1);
    nr_put16(p + 62, 1);
  } else {
    nr_put16(p + 48, 1);
    nr_put16(p + 54, 1);
    nr_put16(p + 56, 1);
    nr_put16(p + 58, 1);
  }
}

int RQX_NR_get_format(GFILE* f) {
  f->bands = 1;
  switch (nr_kind(nr_specs(f))) {
    case NR_KIND_BILEVEL: f->bits = 1; return RQX_DT_BILEVEL_RLE;
    case NR_KIND_GREY: f->bits = 8; return RQX_DT_BYTERUNS;
    default:
      RQX_FAIL(f, RQX_FEATURE, "NR numplanes");
      return RQX_DT_BYTE;
  }
}

int RQX_NR_set_format(GFILE* f, int data_type) {
  NR_SPECS* s = nr_specs(f);
  int16_t kind;
  switch (data_type) {
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE: kind = NR_KIND_BILEVEL; break;
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: kind = NR_KIND_GREY; break;
    default:
      RQX_FAIL(f, RQX_FEATURE, "NR");
      return 1;
  }
  if (kind != nr_kind(s)) nr_fill_template(s, kind);
  f->bands = 1;
  f->bits = kind == NR_KIND_GREY ? 8 : 1;
  f->data_type = kind == NR_KIND_GREY ? RQX_DT_BYTERUNS : RQX_DT_BILEVEL_RLE;
  return 0;
}

int RQX_NR_get_hdr_data(GFILE* f, int id, void* value) {
  NR_SPECS* s = nr_specs(f);
  int32_t* out = static_cast<int32_t*>(value);
  for (int one : kOneIds) {
    if (id == one) {
      *out = 1;
      return 0;
    }
  }
  switch (id) {
    case RQX_HDR_DEVICE_RESOLUTION: *out = reported_resolution(s); return 0;
    case RQX_HDR_ORIENTATION: *out = reported_orientation(s); return 0;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = 1.0; return 0;
    case RQX_HDR_BITS: *out = f->bits; return 0;
    case RQX_HDR_MATRIX: return 0;  // none in the file: the identity the core preset stays
    case RQX_HDR_MIN_SAMPLE8: case RQX_HDR_MAX_SAMPLE8: case RQX_HDR_REAL1: case RQX_HDR_REAL2:
      zero_bytes(value, 8);
      return 0;
    case RQX_HDR_REALS1: case RQX_HDR_REALS2: zero_bytes(value, 24); return 0;
    default: *out = 0; return 0;
  }
}

int RQX_NR_set_hdr_data(GFILE* f, int id, void* value) {
  NR_SPECS* s = nr_specs(f);
  int32_t v = *static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_WIDTH:
    case RQX_HDR_HEIGHT: {
      // The core has taken the value already: a refused or ignored one is put back.
      size_t at = id == RQX_HDR_WIDTH ? NR_BLOCK_WIDTH : NR_BLOCK_HEIGHT;
      int32_t& side = id == RQX_HDR_WIDTH ? f->width : f->height;
      if (nr_header_fixed(f) || !side_fits(f, v)) {
        side = nr_get16(s->block + at);
        // The core drops the line offset table of a file whose height it changes.
        if (!s->writing && !f->line_offsets && !nr_new_line_table(f)) return 1;
        return f->status ? 1 : 0;
      }
      nr_put16(s->block + at, uint32_t(v));
      return 0;
    }
    case RQX_HDR_DATA_TYPE:
      if (nr_header_fixed(f)) return 0;
      return RQX_NR_set_format(f, v);
    case RQX_HDR_DEVICE_RESOLUTION: store_resolution(s, v); return 0;
    default: return 0;
  }
}

int RQX_NR_get_stat(GFILE* f, GSTAT* st) {
  NR_SPECS* s = nr_specs(f);
  st->data_type = RQX_NR_get_format(f);
  st->bands = f->bands;
  st->bits = f->bits;
  st->hdr8 = reported_resolution(s);
  st->hdr9 = reported_orientation(s);
  st->version = int16_t(nr_get16(s->trailer + NR_TRAILER_VERSION));
  st->vlt_type = 0;
  st->vlt_entries = 0;
  st->hdr26 = 1.0;
  return f->status ? 1 : 0;
}

int RQX_NR_set_stat(GFILE* f, GSTAT* st) {
  NR_SPECS* s = nr_specs(f);
  if (!nr_header_fixed(f)) {
    if (!side_fits(f, st->width) || !side_fits(f, st->height)) return 1;
    if (RQX_NR_set_format(f, st->data_type)) return 1;
    f->width = st->width;
    f->height = st->height;
    nr_put16(s->block + NR_BLOCK_WIDTH, uint32_t(st->width));
    nr_put16(s->block + NR_BLOCK_HEIGHT, uint32_t(st->height));
  }
  store_resolution(s, st->hdr8);
  // NR files are not tiled.
  RQX_init_tile_struct(f, 0, 0);
  st->tile_width = st->tiles_across = st->tiles_down = 0;
  return 0;
}

int RQX_NR_get_num_images(GFILE*) { return 1; }

// The file holds one image: selecting it, or counting one, is all there is to do.
int RQX_NR_set_num_images(GFILE* f, int count) {
  if (count == 1) return 0;
  RQX_FAIL(f, RQX_FEATURE, "NR");
  return 1;
}

int RQX_NR_set_active_image(GFILE* f, int index) {
  if (index == 0) return 0;
  RQX_FAIL(f, RQX_FEATURE, "NR");
  return 1;
}

int RQX_NR_randomize(GFILE*) { return 0; }
