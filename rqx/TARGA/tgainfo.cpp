// Targa header data and layout: the data type an image type stands for (and back), the
// header-data ids and GSTAT fields the module answers and takes, and the colour table of
// a file read. Nothing here touches the file.
#include <cstring>

#include "rqx/TARGA/tga.h"

namespace {

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// A file that is read, or modified once its header exists, keeps its size and data type.
bool layout_fixed(const GFILE* f) {
  // Both conditions must hold. Until the header-written flag is set, size and data type can still
  // be changed, even in a readable mode.
  return (f->open_mode & RQX_MODES_READABLE) && (f->flags & RQX_F_HEADER_WRITTEN);
}

int orientation_code(const TGA_SPECS* s) {
  // The mask drops the attribute bits, so 0x28 gives 0x20 and code 4. Two bits have four values,
  // so the default stands for 0x00 alone.
  switch (s->descriptor & TGA_ORIGIN_BITS) {
    case TGA_ORIGIN_TOP_LEFT: return TGA_ORIENT_TOP_LEFT;
    case TGA_ORIGIN_TOP_RIGHT: return TGA_ORIENT_TOP_RIGHT;
    case TGA_ORIGIN_BOTTOM_RIGHT: return TGA_ORIENT_BOTTOM_RIGHT;
    default: return TGA_ORIENT_BOTTOM_LEFT;
  }
}

// The descriptor's origin bits for an orientation code; false for codes Targa cannot hold.
bool origin_bits(int code, uint8_t* bits) {
  switch (code) {
    case TGA_ORIENT_TOP_LEFT: *bits = TGA_ORIGIN_TOP_LEFT; return true;
    case TGA_ORIENT_TOP_RIGHT: *bits = TGA_ORIGIN_TOP_RIGHT; return true;
    case TGA_ORIENT_BOTTOM_LEFT: *bits = TGA_ORIGIN_BOTTOM_LEFT; return true;
    case TGA_ORIENT_BOTTOM_RIGHT: *bits = TGA_ORIGIN_BOTTOM_RIGHT; return true;
    // Leaves *bits untouched, so a caller either tests the result or presets a value, as
    // RQX_TGA_set_stat does.
    default: return false;
  }
}

// Resets the entry size to 24 bits on every call, so an entry size set through its own id has to
// come after the map is turned on or given its length. cmap_first is kept.
void colour_map_on(TGA_SPECS* s, uint16_t length) {
  s->cmap_type = 1;
  s->cmap_length = length;
  s->cmap_entry_size = 24;
}

}  // namespace

int RQX_TGA_get_format(GFILE* f) {
  TGA_SPECS* s = tga_specs(f);
  switch (s->image_type) {
    case TGA_TYPE_MAPPED: case TGA_TYPE_MAPPED_RLE: case TGA_TYPE_GREY: case TGA_TYPE_GREY_RLE: {
      bool mapped = s->image_type == TGA_TYPE_MAPPED || s->image_type == TGA_TYPE_MAPPED_RLE;
      // A mapped type needs a colour map and a grey type must have none. Type 1 with cmap_type 0
      // leaves the switch here and fails below, with bands and bits unchanged.
      if (mapped != (s->cmap_type != 0)) break;
      f->bands = 1;
      f->bits = 8;
      return tga_rle_type(s->image_type) ? RQX_DT_BYTERUNS : RQX_DT_BYTE;
    }
    case TGA_TYPE_TRUE: case TGA_TYPE_TRUE_RLE:
      // A true-colour image does not use a colour map it may carry.
      s->cmap_type = 0;
      f->bands = 3;
      // Bits are per sample, not per pixel: depths 15 and 16 give 5, while 24 and 32 give 8.
      f->bits = (s->pixel_depth == 15 || s->pixel_depth == 16) ? 5 : 8;
      return s->image_type == TGA_TYPE_TRUE_RLE ? RQX_DT_RGB_BYTERUNS : RQX_DT_RGB;
    default:
      break;
  }
  RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa image type and colour map");
  return 0;
}

// Derives pixel depth and compression from the data type and f->bits, then the image type from
// those and cmap_type. An unknown data type returns before any field is changed.
int RQX_TGA_set_format(GFILE* f, int data_type) {
  TGA_SPECS* s = tga_specs(f);
  switch (data_type) {
    case RQX_DT_BYTE: case RQX_DT_BYTERUNS:
      f->bands = 1;
      if (f->bits == 4 || f->bits == 8) s->pixel_depth = uint8_t(f->bits);
      s->compression = data_type == RQX_DT_BYTERUNS ? 1 : 0;
      break;
    case RQX_DT_RGB: case RQX_DT_RGB_BYTERUNS:
      f->bands = 3;
      if (f->bits == 5) s->pixel_depth = 15;
      if (f->bits == 8) s->pixel_depth = 24;
      s->compression = data_type == RQX_DT_RGB_BYTERUNS ? 1 : 0;
      break;
    default:
      RQX_FAIL(f, RQX_TGA_UNSUPPORTED, "Targa data type");
      return 1;
  }
  // The image type depends on cmap_type, so code that switches the map calls this method again.
  // RQX_DT_BYTE gives type 1 with a map and 3 without; RQX_DT_BYTERUNS gives 9 or 11.
  switch (data_type) {
    case RQX_DT_RGB: case RQX_DT_RGB_BYTERUNS:
      s->image_type = s->compression ? TGA_TYPE_TRUE_RLE : TGA_TYPE_TRUE;
      break;
    case RQX_DT_BYTE: s->image_type = s->cmap_type ? TGA_TYPE_MAPPED : TGA_TYPE_GREY; break;
    default: s->image_type = s->cmap_type ? TGA_TYPE_MAPPED_RLE : TGA_TYPE_GREY_RLE; break;
  }
  f->data_type = data_type;
  return 0;
}

int RQX_TGA_get_hdr_data(GFILE* f, int id, void* value) {
  TGA_SPECS* s = tga_specs(f);
  switch (id) {
    case RQX_HDR_VLT_TYPE: *as_int(value) = s->cmap_type ? 2 : 0; break;
    case RQX_HDR_VLT_ENTRIES: *as_int(value) = s->cmap_type ? s->cmap_length : 0; break;
    case RQX_HDR_ORIENTATION: *as_int(value) = orientation_code(s); break;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = 1.0; break;
    case RQX_HDR_COMPRESSION: *as_int(value) = s->compression; break;
    case RQX_HDR_PLANAR: *as_int(value) = 1; break;
    case RQX_HDR_MATRIX: break;  // the core's identity stays
    // An id not handled above still writes a 32-bit zero, so value needs room for four bytes.
    default: *as_int(value) = 0; break;
  }
  return 0;
}

int RQX_TGA_set_hdr_data(GFILE* f, int id, void* value) {
  TGA_SPECS* s = tga_specs(f);
  int32_t v = *as_int(value);
  switch (id) {
    case RQX_HDR_DATA_TYPE:
      // With a fixed layout the request is ignored and still reported as success.
      return layout_fixed(f) ? 0 : RQX_TGA_set_format(f, v);
    case RQX_HDR_VLT_TYPE: case TGA_HDR_CMAP_ON:
      if (v) colour_map_on(s, TGA_PALETTE_ENTRIES);
      else s->cmap_type = 0;
      return RQX_TGA_set_format(f, f->data_type);
    case RQX_HDR_VLT_ENTRIES: case TGA_HDR_CMAP_LENGTH:
      s->cmap_length = uint16_t(v);
      // A zero length is stored, but the map switch and image type stay as they were.
      if (s->cmap_length == 0) return 0;
      colour_map_on(s, s->cmap_length);
      return RQX_TGA_set_format(f, f->data_type);
    case RQX_HDR_ORIENTATION: {
      uint8_t bits;
      // Only the origin bits are replaced: descriptor 0x08 with code 4 becomes 0x28. A code Targa
      // cannot hold changes nothing.
      if (origin_bits(v, &bits)) s->descriptor = uint8_t((s->descriptor & ~TGA_ORIGIN_BITS) | bits);
      return 0;
    }
    // Held only until the next RQX_TGA_set_format, which sets compression again from the data
    // type.
    case RQX_HDR_COMPRESSION: s->compression = uint8_t(v); return 0;
    case TGA_HDR_CMAP_FIRST: s->cmap_first = uint16_t(v); return 0;
    case TGA_HDR_CMAP_ENTRY_SIZE: s->cmap_entry_size = uint8_t(v); return 0;
    case TGA_HDR_X_ORIGIN: s->x_origin = uint16_t(v); return 0;
    case TGA_HDR_Y_ORIGIN: s->y_origin = uint16_t(v); return 0;
    // Clears the origin bits too, which means bottom left, so an orientation has to be set after
    // the descriptor.
    case TGA_HDR_DESCRIPTOR: s->descriptor = uint8_t(v & TGA_ATTRIBUTE_BITS); return 0;
    case TGA_HDR_ID_LENGTH: s->id_length = (v < 0 || v > 255) ? 0 : uint8_t(v); return 0;
    case TGA_HDR_ID_TEXT:
      // The length must be set first: while it is zero the text is ignored.
      if (s->id_length) {
        std::memset(s->id_text, 0, sizeof s->id_text);
        const char* text = static_cast<const char*>(value);
        // Copies at most 255 bytes into the cleared 256, so the stored text stays zero-terminated.
        std::memcpy(s->id_text, text, strnlen(text, sizeof s->id_text - 1));
      }
      return 0;
    case TGA_HDR_PIXEL_DEPTH:
      s->pixel_depth = uint8_t(v);
      f->bits = (v == 15 || v == 16) ? 5 : 8;
      return 0;
    default:
      return 0;  // width and height live in the handle
  }
}

int RQX_TGA_get_stat(GFILE* f, GSTAT* stat) {
  TGA_SPECS* s = tga_specs(f);
  // Must run before the fields are copied: it sets bands and bits and clears cmap_type for true
  // colour, so no map is reported for such an image.
  int data_type = RQX_TGA_get_format(f);
  stat->bands = f->bands;
  stat->bits = f->bits;
  stat->vlt_type = s->cmap_type ? 2 : 0;
  stat->vlt_entries = s->cmap_type ? s->cmap_length : 0;
  stat->hdr9 = orientation_code(s);
  stat->compression = s->compression;
  stat->data_type = f->data_type = data_type;
  return 0;
}

int RQX_TGA_set_stat(GFILE* f, GSTAT* stat) {
  TGA_SPECS* s = tga_specs(f);
  bool fixed = layout_fixed(f);
  if (!fixed) {
    f->width = stat->width;
    f->height = stat->height;
  }
  if (stat->vlt_type) colour_map_on(s, uint16_t(stat->vlt_entries));
  else s->cmap_type = 0;
  s->compression = uint8_t(stat->compression);
  // The preset zero makes an orientation Targa cannot hold fall back to bottom left.
  uint8_t bits = 0;
  origin_bits(stat->hdr9, &bits);
  s->descriptor = uint8_t((s->descriptor & TGA_ATTRIBUTE_BITS) | bits);
  stat->tile_width = stat->tiles_across = stat->tiles_down = 0;
  // Comes last because the image type depends on the cmap_type set above.
  return fixed ? 0 : RQX_TGA_set_format(f, stat->data_type);
}

int RQX_TGA_getvlt(GFILE* f, GVLT* vlt) {
  TGA_SPECS* s = tga_specs(f);
  if (!s->cmap_type || !f->colour_lookup) {
    RQX_FAIL(f, RQX_NO_VLT, "Targa colour table");
    return 1;
  }
  if (!vlt) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Targa colour table");
    return 1;
  }
  // Moves samples of vlt_bits bits to the top of 16: with 8 bits the shift is 8 and 255 becomes
  // 65280.
  int shift = 16 - f->vlt_bits;
  const unsigned char* table = f->colour_lookup;
  // Entries keep their own index in vlt, and those outside the range are not written. With
  // cmap_first 250 and length 10, only 250 to 255 are filled.
  for (int i = s->cmap_first; i < s->cmap_first + s->cmap_length && i < TGA_PALETTE_ENTRIES; ++i) {
    vlt[i].index = uint16_t(i);
    vlt[i].red = uint16_t(table[3 * i] << shift);
    vlt[i].green = uint16_t(table[3 * i + 1] << shift);
    vlt[i].blue = uint16_t(table[3 * i + 2] << shift);
  }
  return 0;
}
