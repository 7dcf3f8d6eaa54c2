// What a PCX file tells about itself and what a writer may set: the data type, header
// data ids, the layout record, the colour table, positioning and the one-image slots.
#include <cmath>
#include <cstdlib>

#include "rqx/PCX/pcx.h"

namespace {

// Translates between the PCX specs and the library's general view of an image, in both directions.
// Readers' files get their type, bands and bits from the specs through RQX_PCX_get_format; a
// writer's settings arrive through the header-data and layout setters, which share the resolution,
// aspect and palette helpers, and take effect when the header is written. Seeking and rewinding
// keep current_line and next_line in step with the line index that pcx_position uses.
uint16_t clamp16(double v) {
  if (!(v > 0)) return 0;
  return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
}

bool has_palette(const PCX_SPECS* s) { return s->palette_kind != PCX_PALETTE_NONE; }

int colour_count(const PCX_SPECS* s) {
  return s->palette_kind == PCX_PALETTE_TRAILER  ? PCX_TRAILER_COLOURS
         : s->palette_kind == PCX_PALETTE_HEADER ? PCX_HEADER_COLOURS
                                                 : 0;
}

// Resolution in the library's form: negative dots per inch, positive micrometres per pixel.
void set_resolution(PCX_SPECS* s, int32_t value) {
  // -300 gives 300 dpi, and 85 micrometres give 25400 / 85 + 0.5 = 299.3, cut to 299. Negating as
  // a double avoids overflow for the smallest int32.
  if (value < 0) s->hdpi = clamp16(-double(value));
  else if (value > 0) s->hdpi = clamp16(std::trunc(25400.0 / value + 0.5));
  else s->hdpi = 0;
}

// The aspect is horizontal over vertical dpi: 300 dpi with aspect 2 gives a vertical 150. Zero and
// non-finite values change nothing. The aspect is stored even when no resolution is set yet,
// because RQX_PCX_write_header derives the vertical value from it again.
void set_aspect(PCX_SPECS* s, double aspect) {
  if (aspect == 0 || !std::isfinite(aspect)) return;
  s->aspect = aspect;
  s->vdpi = s->hdpi;
  if (s->hdpi) s->vdpi = clamp16(std::trunc(s->hdpi / aspect + 0.5));
}

// A bilevel image keeps at most the two header entries it needs.
int32_t palette_kind_for(int data_type, int32_t kind) {
  return (rqx_bilevel_type(data_type) && kind != PCX_PALETTE_NONE) ? PCX_PALETTE_HEADER : kind;
}

}  // namespace

// True once a readable handle has its header written; the setters then leave the type and size
// alone, since the lines on file depend on them.
bool pcx_open_for_modify(const GFILE* f) {
  return (f->open_mode & RQX_MODES_READABLE) && (f->flags & RQX_F_HEADER_WRITTEN);
}

// Besides returning the type, this refreshes the handle's bands and bits from the specs, so
// calling it has side effects. Four planes count as three bands, the fourth being ignored by the
// readers.
int RQX_PCX_get_format(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  bool coded = s->encoding != 0;
  int type;
  if (s->planes == 1) {
    f->bands = 1;
    if (s->bits_per_pixel == 1) type = coded ? RQX_DT_BILEVEL_RLE : RQX_DT_BILEVEL;
    else if (s->bits_per_pixel == 8) type = coded ? RQX_DT_BYTERUNS : RQX_DT_BYTE;
    else type = RQX_DT_BYTE;
  } else if (s->planes == 3 || s->planes == 4) {
    f->bands = 3;
    type = coded ? RQX_DT_RGB_BYTERUNS : RQX_DT_RGB;
  } else {
    RQX_FAIL(f, PCX_UNSUPPORTED, "PCX numplanes");
    type = RQX_DT_BYTE;
  }
  f->bits = s->bits_per_pixel;
  return type;
}

// Returns the requested type even when it is refused; the failure shows only in the status, and
// the type and specs stay as they were.
int RQX_PCX_set_format(GFILE* f, int data_type) {
  PCX_SPECS* s = pcx_specs(f);
  switch (data_type) {
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE:
      f->bands = 1;
      f->bits = 1;
      s->bits_per_pixel = 1;
      s->planes = 1;
      break;
    case RQX_DT_BYTE: case RQX_DT_BYTERUNS:
      f->bands = 1;
      // Byte data takes its depth from the handle when that is 4 or 8; otherwise the specs keep
      // the depth they had.
      if (f->bits == 4 || f->bits == 8) s->bits_per_pixel = uint8_t(f->bits);
      s->planes = 1;
      break;
    case RQX_DT_RGB_BYTERUNS: case RQX_DT_RGB:
      f->bands = 3;
      f->bits = 8;
      s->bits_per_pixel = 8;
      s->planes = 3;
      break;
    default:
      RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
      return data_type;
  }
  // The writer codes every line as runs, so the uncompressed types get this encoding as well.
  s->encoding = PCX_ENCODING_RLE;
  f->data_type = data_type;
  return data_type;
}

// The id decides the type behind value: a double for the pixel aspect, an int32 for the other ids
// that are written. Unknown ids yield 0 rather than an error.
int RQX_PCX_get_hdr_data(GFILE* f, int id, void* value) {
  PCX_SPECS* s = pcx_specs(f);
  int32_t* out = static_cast<int32_t*>(value);
  // Both values must be nonzero for a resolution to count, which also keeps the aspect's division
  // away from zero.
  bool dpi = s->hdpi && s->vdpi;
  switch (id) {
    case RQX_HDR_MATRIX: break;  // none in the file: the identity the core preset stays
    case RQX_HDR_VLT_TYPE: *out = has_palette(s) ? 2 : 0; break;
    case RQX_HDR_VLT_ENTRIES: *out = colour_count(s); break;
    case RQX_HDR_DEVICE_RESOLUTION: *out = dpi ? -int32_t(s->hdpi) : 0; break;
    case RQX_HDR_ORIENTATION: *out = 4; break;
    case RQX_HDR_PIXEL_ASPECT:
      *static_cast<double*>(value) = dpi ? double(s->hdpi) / s->vdpi : 0.0;
      break;
    case RQX_HDR_IMAGES: case RQX_HDR_PLANAR: *out = 1; break;
    case RQX_HDR_COMPRESSION: *out = s->encoding; break;
    case RQX_HDR_BITS: *out = f->bits; break;
    default: *out = 0; break;
  }
  return 0;
}

// Returns 0 even if the data type is refused, so callers must look at the status.
int RQX_PCX_set_hdr_data(GFILE* f, int id, void* value) {
  PCX_SPECS* s = pcx_specs(f);
  int type = f->data_type;
  f->status = 0;
  int32_t v = *static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_DATA_TYPE:
      if (!pcx_open_for_modify(f)) RQX_PCX_set_format(f, v);
      break;
    case RQX_HDR_VLT_ENTRIES:
      // 16 entries fit the header and 17 need the trailer. A bilevel image asking for 256 still
      // gets the header palette, judged by the data type set at the time of this call.
      s->palette_kind = palette_kind_for(type, v > 16 ? PCX_PALETTE_TRAILER : v > 0 ? PCX_PALETTE_HEADER
                                                                                    : PCX_PALETTE_NONE);
      break;
    case RQX_HDR_DEVICE_RESOLUTION: set_resolution(s, v); break;
    case RQX_HDR_PIXEL_ASPECT: set_aspect(s, *static_cast<double*>(value)); break;
    // The requested value is ignored, because run-length coding is all the writer produces.
    case RQX_HDR_COMPRESSION: s->encoding = PCX_ENCODING_RLE; break;
    default: break;  // width and height are the core's; other ids mean nothing here
  }
  return 0;
}

int RQX_PCX_get_stat(GFILE* f, GSTAT* st) {
  PCX_SPECS* s = pcx_specs(f);
  // A record being written holds the caller's type until its header is out.
  int type = (f->open_mode & RQX_MODES_READABLE) ? RQX_PCX_get_format(f) : f->data_type;
  // The handle's type is updated along with the record, so the two agree afterwards.
  st->data_type = f->data_type = type;
  st->vlt_type = has_palette(s) ? 2 : 0;
  st->vlt_entries = colour_count(s);
  st->hdr9 = 4;
  // Without a full resolution both fields keep what the caller had in them, unlike
  // RQX_PCX_get_hdr_data, which reports 0.
  if (s->hdpi && s->vdpi) {
    st->hdr8 = -int32_t(s->hdpi);
    st->hdr26 = double(s->hdpi) / s->vdpi;
  }
  st->compression = s->encoding;
  st->bits = f->bits;
  return 0;
}

int RQX_PCX_set_stat(GFILE* f, GSTAT* st) {
  PCX_SPECS* s = pcx_specs(f);
  if (!pcx_open_for_modify(f)) {
    f->width = st->width;
    f->height = st->height;
    RQX_PCX_set_format(f, st->data_type);
  }
  if (st->vlt_type) {
    int n = st->vlt_entries;
    // More than 256 entries means no palette here, and a count of 0 with a table type set still
    // selects the header palette.
    int32_t kind = n > 256 ? PCX_PALETTE_NONE : n > 16 ? PCX_PALETTE_TRAILER : PCX_PALETTE_HEADER;
    s->palette_kind = palette_kind_for(f->data_type, kind);
  }
  // The resolution must come first, since set_aspect computes the vertical value from it. A zero
  // hdr8 clears the resolution and the aspect is then skipped.
  set_resolution(s, st->hdr8);
  if (st->hdr26 != 0 && st->hdr8 != 0) set_aspect(s, st->hdr26);
  st->tile_width = st->tiles_across = st->tiles_down = 0;
  return 0;
}

int RQX_PCX_getvlt(GFILE* f, GVLT* vlt) {
  PCX_SPECS* s = pcx_specs(f);
  // A palette kind can be set without palette bytes, as when a file is being written with a header
  // palette, so both are tested.
  if (!has_palette(s) || !s->palette || !vlt) {
    RQX_FAIL(f, RQX_NO_VLT, "pcx getvlt");
    return 1;
  }
  // Moves samples to the top of 16 bits: with 8-bit entries the shift is 8 and 255 becomes 65280.
  // The caller's array must hold 16 or 256 entries, depending on the palette kind.
  int shift = 16 - (f->vlt_bits ? f->vlt_bits : 8);
  for (int i = 0; i < colour_count(s); ++i) {
    vlt[i].index = uint16_t(i);
    vlt[i].red = uint16_t(s->palette[3 * i] << shift);
    vlt[i].green = uint16_t(s->palette[3 * i + 1] << shift);
    vlt[i].blue = uint16_t(s->palette[3 * i + 2] << shift);
  }
  return 0;
}

int RQX_PCX_seek(GFILE* f, int line) {
  PCX_SPECS* s = pcx_specs(f);
  // The squetch step may replace the line with another one, so the range check has to come after
  // it.
  if (RQX_squetch_seek(f, line, "pcx squetch", &line) < 0) return 1;
  // The height itself is accepted, as the position just after the last line.
  if (line < 0 || line > f->height) {
    RQX_FAIL(f, RQX_PAST_END, "pcx seek");
    return 1;
  }
  f->current_line = line;
  // With the start unknown, the file and next_line stay as they are, and pcx_position finds the
  // line when it is read.
  if (f->line_offsets && line < f->height && f->line_offsets[line] != 0) {
    if (f->fseek(f->file, f->line_offsets[line], SEEK_SET) != 0) {
      s->next_line = -1;
      RQX_FAIL(f, RQX_READ_FAILED, "pcx seek");
      return 1;
    }
    s->next_line = line;
  }
  return 0;
}

void RQX_PCX_rewind(GFILE* f) {
  PCX_SPECS* s = pcx_specs(f);
  f->current_line = 0;
  if (f->squetch) f->squetch->out_line = 0;
  if (!f->line_offsets || !s) return;
  // Entry 0 is filled by the read open, so no scan is needed; a failed seek leaves the position
  // marked unknown instead of reporting an error.
  s->next_line = f->fseek(f->file, f->line_offsets[0], SEEK_SET) == 0 ? 0 : -1;
}

int RQX_PCX_get_num_images(GFILE*) { return 1; }

int RQX_PCX_set_num_images(GFILE* f, int) {
  RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
  return 0;
}

int RQX_PCX_set_active_image(GFILE* f, int) {
  RQX_FAIL(f, PCX_UNSUPPORTED, "PCX");
  return 0;
}

int RQX_PCX_randomize(GFILE*) { return 0; }
