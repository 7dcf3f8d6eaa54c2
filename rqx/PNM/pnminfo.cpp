// What a PNM file tells about itself and what a writer may set: the data type, header
// data ids, the layout record, the line-position table and the one-image slots.
#include <cstdlib>
#include <cstring>

#include "rqx/PNM/pnm.h"

void pnm_layout_from_kind(GFILE* f, int kind) {
  f->bands = pnm_colour(kind) ? 3 : 1;
  f->bits = pnm_bitmap(kind) ? 1 : 8;
}

bool pnm_new_line_table(GFILE* f, int64_t lines) {
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  if (lines <= 0) return true;
  f->line_offsets = static_cast<int64_t*>(std::calloc(size_t(lines), sizeof(int64_t)));
  if (rqx_ck_alloc(f->line_offsets, "pnm line table")) {
    f->status = RQX_NO_MEMORY;
    return false;
  }
  return true;
}

int RQX_PNM_get_format(GFILE* f) {
  switch (pnm_specs(f)->kind) {
    case 2: case 5: return RQX_DT_BYTE;
    case 3: case 6: return RQX_DT_RGB_BYTERUNS;
    default: return RQX_DT_BILEVEL;
  }
}

int RQX_PNM_get_header(GFILE* f, int id, void* value) {
  PNM_SPECS* s = pnm_specs(f);
  int32_t* out = static_cast<int32_t*>(value);
  switch (id) {
    case 5: case 6: case 7: case 8: case 10: case 19: case 21: case 200: case 201: case 400: case 401:
    case 508:
      *out = 0;
      return 0;
    case RQX_HDR_ORIENTATION: *out = 4; return 0;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = 1.0; return 0;
    case RQX_HDR_COMPRESSION: *out = pnm_plain(s->kind) ? PNM_PLAIN_COMPRESSION : 0; return 0;
    case RQX_HDR_PLANAR: *out = 1; return 0;
    case 660: *out = pnm_plain(s->kind) ? 1 : 0; return 0;
    case RQX_HDR_MATRIX: return 0;  // none in the file: the identity the core preset stays
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "PNM get header");
      return 1;
  }
}

// The kind for a data type, in the encoding (plain or raw) the specs hold now.
static int set_kind_for_type(GFILE* f, int data_type) {
  PNM_SPECS* s = pnm_specs(f);
  int kind;
  switch (data_type) {
    case RQX_DT_RGB_RLE: case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB: case RQX_DT_RGB_JPEG: kind = 6; break;
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG: kind = 5; break;
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE: case RQX_DT_CCITT3: case RQX_DT_CCITT4: kind = 4; break;
    default:
      RQX_FAIL(f, RQX_BAD_FIELD, "PNM data type");
      return 1;
  }
  if (pnm_plain(s->kind)) kind -= PNM_PLAIN_TO_RAW;
  s->kind = int16_t(kind);
  pnm_layout_from_kind(f, kind);
  f->data_type = data_type;
  return 0;
}

static void set_plain(PNM_SPECS* s, bool plain) {
  if (plain && s->kind > 3) s->kind = int16_t(s->kind - PNM_PLAIN_TO_RAW);
  if (!plain && s->kind >= 1 && s->kind <= 3) s->kind = int16_t(s->kind + PNM_PLAIN_TO_RAW);
}

int RQX_PNM_set_header(GFILE* f, int id, void* value) {
  PNM_SPECS* s = pnm_specs(f);
  int32_t v = *static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_WIDTH: s->width = v; return 0;
    case RQX_HDR_HEIGHT:
      s->height = v;
      return pnm_new_line_table(f, v) ? 0 : 1;
    case RQX_HDR_DATA_TYPE: return set_kind_for_type(f, v);
    case RQX_HDR_MAX_SAMPLE:
      // Samples are written as one byte each: a larger maxval would make readers take
      // two bytes a sample.
      if (v < 1 || v > 255) {
        RQX_FAIL(f, RQX_BAD_VALUE, "PNM maxval");
        return 1;
      }
      s->maxval = v;
      return 0;
    case RQX_HDR_COMPRESSION: set_plain(s, v == PNM_PLAIN_COMPRESSION); return 0;
    case 660: set_plain(s, v != 0); return 0;
    default: return 0;
  }
}

int RQX_PNM_get_stat(GFILE*, GSTAT*) { return 0; }

int RQX_PNM_set_stat(GFILE* f, GSTAT* st) {
  PNM_SPECS* s = pnm_specs(f);
  s->width = f->width = st->width;
  s->height = f->height = st->height;
  if (st->width != 0 && !pnm_new_line_table(f, st->height)) return 1;
  return set_kind_for_type(f, st->data_type);
}

int RQX_PNM_copydata(GFILE* f, GFILE* d) {
  PNM_SPECS* s = pnm_specs(f);
  PNM_SPECS* t = pnm_specs(d);
  if (!t || d->getformat != RQX_PNM_get_format) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "PNM copydata");
    return 1;
  }
  d->width = f->width;
  d->height = f->height;
  d->bands = f->bands;
  d->bits = f->bits;
  // The destination's own header state stays: a header it has not written is still due.
  d->flags = (f->flags & ~RQX_F_HEADER_WRITTEN) | (d->flags & RQX_F_HEADER_WRITTEN);
  *t = *s;
  if (!pnm_new_line_table(d, f->height)) return 1;
  if (d->line_offsets && f->line_offsets)
    std::memcpy(d->line_offsets, f->line_offsets, size_t(f->height) * sizeof(int64_t));
  return 0;
}

int RQX_PNM_get_num_images(GFILE*) { return 1; }

int RQX_PNM_randomize(GFILE*) { return 0; }
