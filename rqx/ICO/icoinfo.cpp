// Header data, layout records, colour tables, positioning and image selection of icon
// files. Everything refers to the active image; writers fill its directory entry and
// info header from the record (the file itself is written at close).
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/ICO/ico.h"

namespace {

ICO_SPECS* specs_of(GFILE* f) { return static_cast<ICO_SPECS*>(f->specs); }
ICO_IMAGE& active(GFILE* f) { return specs_of(f)->images[f->active_image]; }
ICO_ENTRY& active_entry(GFILE* f) { return specs_of(f)->entries[f->active_image]; }

bool icon_side(int32_t v) { return v == 16 || v == 32 || v == 64; }

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// Width or height of the active image, as ids 1 and 2 and the layout setter apply them.
// A refused value leaves the record's size as the image has it.
int set_side(GFILE* f, int32_t v, bool width) {
  int32_t& record = width ? f->width : f->height;
  uint8_t& entry = width ? active_entry(f).width : active_entry(f).height;
  if (!icon_side(v)) {
    record = entry;
    RQX_FAIL(f, RQX_BAD_VALUE, width ? "Xsize must be either 16, 32, or 64" : "Ysize must be either 16, 32, or 64");
    return 1;
  }
  record = v;
  entry = uint8_t(v);
  (width ? active(f).info.biWidth : active(f).info.biHeight) = v;
  return 0;
}

int set_data_type(GFILE* f, int32_t v) {
  if (v != RQX_DT_BILEVEL && v != RQX_DT_BYTE) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "icon data type");
    return 1;
  }
  RQX_ICO_set_format(f, v);
  return 0;
}

// The directory entry of the active image brought up to date from the record.
void record_entry(GFILE* f, int bits) {
  ICO_ENTRY& e = active_entry(f);
  e.width = uint8_t(f->width);
  e.height = uint8_t(f->height);
  e.colour_count = uint8_t(1 << bits);
  e.reserved = 0;
  e.planes = 0;
  e.bit_count = 0;
  e.resource_size = uint32_t(ICO_INFO_BYTES + 4 * (1 << bits) + ico_xor_bytes(f->width, f->height, bits) +
                             ico_and_file_bytes(f->width, f->height));
  e.image_offset = 0;
}

}  // namespace

int RQX_ICO_get_format(GFILE* f) {
  int bits = active(f).info.biBitCount;
  f->bands = 1;
  if (bits == 1) {
    f->bits = 1;
    return RQX_DT_BILEVEL;
  }
  if (bits == 3 || bits == 4) {
    f->bits = bits;
    return RQX_DT_BYTE;
  }
  RQX_FAIL(f, RQX_FEATURE_ICO, "icon bit count");
  return RQX_DT_BYTE;
}

void RQX_ICO_set_format(GFILE* f, int data_type) {
  ICO_INFO& h = active(f).info;
  if (data_type == RQX_DT_BILEVEL) {
    h.biBitCount = 1;
    f->bits = 1;
  } else if (data_type == RQX_DT_BYTE) {
    h.biBitCount = ICO_MAX_BITS;
    f->bits = ICO_MAX_BITS;
  }
  f->bands = 1;
}

int RQX_ICO_get_hdr_data(GFILE* f, int id, void* value) {
  const ICO_IMAGE& image = active(f);
  const ICO_ENTRY& e = active_entry(f);
  switch (id) {
    case RQX_HDR_MATRIX: {
      double* m = static_cast<double*>(value);
      for (int i = 0; i < 16; ++i) m[i] = 0.0;
      return 0;
    }
    case RQX_HDR_VLT_TYPE: *as_int(value) = 2; return 0;
    case RQX_HDR_VLT_ENTRIES: *as_int(value) = 1 << image.info.biBitCount; return 0;
    case RQX_HDR_ORIENTATION: *as_int(value) = 4; return 0;
    case RQX_HDR_IMAGES: *as_int(value) = RQX_ICO_get_num_images(f); return 0;
    case RQX_HDR_BITS: *as_int(value) = image.info.biBitCount; return 0;
    case ICO_HDR_AND_MASK:
      std::memcpy(value, image.and_mask, ico_and_caller_bytes(e.width, e.height));
      return 0;
    default: *as_int(value) = 0; return 0;
  }
}

int RQX_ICO_set_hdr_data(GFILE* f, int id, void* value) {
  f->data_type = RQX_ICO_get_format(f);
  f->status = 0;
  bool frozen = RQX_ico_frozen(f);
  switch (id) {
    case RQX_HDR_WIDTH: return frozen ? 0 : set_side(f, *as_int(value), true);
    case RQX_HDR_HEIGHT: return frozen ? 0 : set_side(f, *as_int(value), false);
    case RQX_HDR_DATA_TYPE: return frozen ? 0 : set_data_type(f, *as_int(value));
    case ICO_HDR_AND_MASK: {
      size_t n = ico_and_caller_bytes(f->width, f->height);
      if (f->width < 0 || f->height < 0 || n > ICO_AND_AREA) {
        RQX_FAIL(f, RQX_BAD_VALUE, "AND mask size");
        return 1;
      }
      std::memcpy(active(f).and_mask, value, n);
      return 0;
    }
    default: return 0;
  }
}

int RQX_ICO_get_stat(GFILE* f, GSTAT* stat) {
  int bits = active(f).info.biBitCount;
  stat->vlt_type = 2;
  stat->vlt_entries = 1 << bits;
  stat->bits = bits;
  stat->hdr9 = 4;
  return 0;
}

int RQX_ICO_set_stat(GFILE* f, GSTAT* stat) {
  if (!RQX_ico_frozen(f)) {
    if (set_side(f, stat->width, true) || set_side(f, stat->height, false) || set_data_type(f, stat->data_type))
      return 1;
  }
  // Icons are never tiled.
  stat->tile_width = 0;
  stat->tiles_across = 0;
  stat->tiles_down = 0;
  RQX_drop_tiles(f);
  return 0;
}

int RQX_ICO_getvlt(GFILE* f, GVLT* vlt) {
  // A file being written has no colour table of its own to give.
  if (!f->colour_lookup) {
    RQX_FAIL(f, RQX_NO_VLT, "icon colour table");
    return 1;
  }
  int colours = 1 << active(f).info.biBitCount;
  for (int c = 0; c < colours; ++c) {
    vlt[c].index = uint16_t(c);
    vlt[c].red = uint16_t(f->colour_lookup[3 * c] << 8);
    vlt[c].green = uint16_t(f->colour_lookup[3 * c + 1] << 8);
    vlt[c].blue = uint16_t(f->colour_lookup[3 * c + 2] << 8);
  }
  return 0;
}

// The depth is the one the data type chose (1 or 4 bits); a bits-per-sample value set
// after it cannot change it, as the image record holds no more than 16 colours.
int RQX_ICO_write_header(GFILE* f) {
  ICO_IMAGE& image = active(f);
  int bits = image.info.biBitCount;
  f->bits = bits;
  record_entry(f, bits);
  ICO_INFO& h = image.info;
  h.biSize = ICO_INFO_BYTES;
  h.biWidth = f->width;
  h.biHeight = 2 * f->height;
  h.biPlanes = 1;
  h.compression = 0;
  h.biSizeImage = uint32_t(ico_xor_bytes(f->width, f->height, bits) + ico_and_file_bytes(f->width, f->height));
  h.biXPelsPerMeter = 0;
  h.biYPelsPerMeter = 0;
  h.biClrUsed = 0;
  h.biClrImportant = 0;
  if (f->vlt) {
    for (int c = 0; c < (1 << bits); ++c) {
      image.colours[c][0] = uint8_t(f->vlt[c].blue >> 8);
      image.colours[c][1] = uint8_t(f->vlt[c].green >> 8);
      image.colours[c][2] = uint8_t(f->vlt[c].red >> 8);
      image.colours[c][3] = 0;
    }
  } else if (bits == 1) {
    // Without a table a bilevel image keeps the library's meaning: 0 white, 1 black.
    std::memset(image.colours[0], 0xFF, 3);
    std::memset(image.colours[1], 0, 3);
  }
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_ICO_seek(GFILE* f, int line) {
  int mapped = RQX_squetch_seek(f, line, "Ico squetch", &f->current_line);
  if (mapped < 0) return 1;
  if (mapped > 0) f->current_line = line;
  return 0;
}

void RQX_ICO_rewind(GFILE* f) {
  f->current_line = 0;
  RQX_squetch_restart(f);
}

int RQX_ICO_get_num_images(GFILE* f) { return (f->flags & RQX_F_MULTI_IMAGE) ? specs_of(f)->count : 1; }

int RQX_ICO_set_num_images(GFILE* f, int count) {
  if (!RQX_ico_writable(f)) return 0;
  if (count < 1 || count > 0xFFFF) {
    RQX_FAIL(f, RQX_BAD_VALUE, "icon image count");
    return 1;
  }
  // The new records are made and the count written before the icon changes, so a call
  // that fails (no memory, or a stream that cannot seek such as standard output) leaves
  // the images as they were and the icon is written with them.
  ICO_SPECS* s = specs_of(f);
  ICO_SPECS fresh = *s;
  fresh.count = uint16_t(count);
  fresh.entries = nullptr;
  fresh.images = nullptr;
  if (init_ico_struct(f, &fresh)) return 1;
  unsigned char b[2];
  plat_put_le16(b, uint16_t(count));
  if (f->fseek(f->file, ICO_COUNT_OFFSET, 0) != 0 || f->fwrite(b, 1, 2, f->file) != 2) {
    std::free(fresh.entries);
    std::free(fresh.images);
    RQX_FAIL(f, RQX_WRITE_FAILED, "ICONDIR");
    return 1;
  }
  std::free(s->entries);
  std::free(s->images);
  *s = fresh;
  f->active_image = 0;
  return 0;
}

int RQX_ICO_set_active_image(GFILE* f, int index) {
  ICO_SPECS* s = specs_of(f);
  if (index < 0 || index >= s->count) {
    RQX_FAIL(f, RQX_NO_IMAGE, "icon image index");
    return 1;
  }
  f->current_line = 0;
  if (RQX_ico_writable(f)) {
    int bits = active(f).info.biBitCount;
    if (bits == 3) {
      RQX_FAIL(f, RQX_FEATURE_ICO, "8 colour icon");
      return 1;
    }
    record_entry(f, bits);
  } else {
    const ICO_ENTRY& e = s->entries[index];
    f->width = e.width;
    f->height = e.height;
    f->bits = e.colour_count == 2 ? 1 : e.colour_count == 8 ? 3 : 4;
    f->active_image = index;
    if (RQX_ico_load_palette(f, index)) return 1;
    f->data_type = s->images[index].info.biBitCount == 1 ? RQX_DT_BILEVEL : RQX_DT_BYTE;
  }
  f->active_image = index;
  f->bands = 1;
  return 0;
}
