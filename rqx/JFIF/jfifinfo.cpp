// What a JFIF file tells about itself and what a writer may set: the data type and its
// colour groups, header data ids, the layout record, the (absent) colour table and the
// single image.
#include "rqx/JFIF/jfif.h"

bool jfif_open_for_modify(const GFILE* f) {
  return (f->open_mode & RQX_MODES_READABLE) && (f->flags & RQX_F_HEADER_WRITTEN);
}

int RQX_JFIF_get_format(GFILE* f) {
  switch (jfif_specs(f)->interpretation) {
    case JFIF_OTHER: return 0;
    case JFIF_GREY: return RQX_DT_GREY_JPEG;
    case JFIF_FOUR: return RQX_DT_CMYK_JPEG;
    default: return RQX_DT_RGB_JPEG;
  }
}

// The data type a writer asks for, taken into its colour group. Four-band and bilevel
// data have no place in a JFIF file and are refused (the type stays as it was).
int RQX_JFIF_set_format(GFILE* f, int data_type) {
  JFIF_SPECS* s = jfif_specs(f);
  switch (data_type) {
    case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_BYTERUNS: case RQX_DT_GREY_JPEG:
      s->components = 1;
      s->interpretation = JFIF_GREY;
      f->data_type = RQX_DT_GREY_JPEG;
      break;
    case RQX_DT_RGB_RLE: case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB: case RQX_DT_RGB_JPEG:
      s->components = 3;
      s->interpretation = JFIF_YCBCR;
      f->data_type = RQX_DT_RGB_JPEG;
      break;
    case RQX_DT_CMYK_JPEG: case RQX_DT_CMYK_BYTERUNS: case RQX_DT_CMYK:
      RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF four bands");
      return 1;
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE: case RQX_DT_CCITT3: case RQX_DT_CCITT4:
      RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF bilevel");
      return 1;
    default:
      s->components = 1;
      s->interpretation = JFIF_OTHER;
      f->data_type = RQX_DT_BYTE;
      break;
  }
  f->bands = s->components;
  f->bits = 8;
  return 0;
}

int RQX_JFIF_get_hdr_data(GFILE* f, int id, void* value) {
  JFIF_SPECS* s = jfif_specs(f);
  int32_t* out = static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_VLT_TYPE: *out = s->colour_map ? 2 : 0; break;
    case RQX_HDR_VLT_ENTRIES: *out = s->colour_map_entries; break;
    case RQX_HDR_ORIENTATION: *out = 4; break;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = 1.0; break;
    case RQX_HDR_IMAGES: case RQX_HDR_PLANAR: *out = 1; break;
    case RQX_HDR_BITS: *out = f->bits; break;
    case RQX_HDR_MATRIX: break;  // none in the file: the identity the core preset stays
    default: *out = 0; break;
  }
  return 0;
}

int RQX_JFIF_set_hdr_data(GFILE* f, int id, void* value) {
  JFIF_SPECS* s = jfif_specs(f);
  if (jfif_open_for_modify(f)) return 0;
  int32_t v = *static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_WIDTH: s->width = v; return 0;
    case RQX_HDR_HEIGHT: s->height = v; return 0;
    case RQX_HDR_DATA_TYPE: return RQX_JFIF_set_format(f, v);
    case RQX_HDR_BITS: f->bits = v; return RQX_JFIF_set_format(f, f->data_type);
    default: return 0;
  }
}

int RQX_JFIF_get_stat(GFILE* f, GSTAT* st) {
  JFIF_SPECS* s = jfif_specs(f);
  st->vlt_type = s->colour_map ? 2 : 0;
  st->vlt_entries = s->colour_map ? s->colour_map_entries : 0;
  st->hdr9 = 4;
  st->bits = f->bits;
  return 0;
}

int RQX_JFIF_set_stat(GFILE* f, GSTAT* st) {
  JFIF_SPECS* s = jfif_specs(f);
  int result = 0;
  if (!jfif_open_for_modify(f)) {
    f->width = s->width = st->width;
    f->height = s->height = st->height;
    result = RQX_JFIF_set_format(f, st->data_type);
  }
  f->bits = st->bits;
  st->tile_width = st->tiles_across = st->tiles_down = 0;
  return result;
}

int RQX_JFIF_getvlt(GFILE* f, GVLT*) {
  RQX_FAIL(f, RQX_NO_VLT, "JFIF");
  return 1;
}

int RQX_JFIF_get_num_images(GFILE*) { return 1; }

int RQX_JFIF_set_num_images(GFILE* f, int) {
  RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF");
  return 1;
}

int RQX_JFIF_set_active_image(GFILE* f, int index) {
  if (index < 0) return 0;
  RQX_FAIL(f, JFIF_UNSUPPORTED, "JFIF");
  return 1;
}
