// HRF files: the probe, the read open (file header, raster header and slice matrix, each
// checked against the file before it is used), the write open, the record's defaults and
// the module's registration. Tiles, lines and header data live in the other files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/sync.h"
#include "rqx/HRF/hrf.h"

namespace {

constexpr int32_t HRF_COMP_RUN_LENGTH = 1;  // the 1-bit line code, as the library names it

// Header readers print their failures whatever the debug level: a damaged HRF header is
// reported to the user, not only to a debugging developer.
GFILE* refuse(GFILE* f, int32_t status, int line, const char* detail) {
  f->status = status;
  RQX_print_debug_error_messages(status, RQX_SOURCE, line, detail);
  if (HRF_INFO* h = hrf_info(f)) {
    std::free(h->slice_offsets);
    h->slice_offsets = nullptr;
  }
  return nullptr;
}

bool read_at(GFILE* f, int64_t length, int64_t offset, void* buffer, size_t n) {
  if (offset < 0 || offset > length || int64_t(n) > length - offset) return false;
  return f->fseek(f->file, offset, SEEK_SET) == 0 && f->fread(buffer, 1, n, f->file) == n;
}

// Today's date as month + 1, day and the year modulo 100, "%2d/%2d/%02d" cut to the field.
void date_field(unsigned char* field) {
  int64_t days = plat_time_seconds() / 86400;
  // Civil date of a day count from 1970-01-01 (proleptic Gregorian calendar).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = int(doy - (153 * mp + 2) / 5 + 1);
  int month = int(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%2d/%2d/%02d", month, day, int(year % 100));
  std::memcpy(field, text, HRF_DATE_LENGTH);
}

void install_slots(GFILE* f, bool reading) {
  f->getline = RQX_all_getline;
  if (reading) {
    f->gettile = RQX_HRF_gettile;
    f->getrletile = RQX_HRF_getrletile;
    f->getrleline = RQX_HRF_getrleline;
  } else {
    f->putline = RQX_HRF_putline;
    f->put_interleaved = RQX_HRF_put_interleaved;
  }
  f->puttile = RQX_HRF_puttile;
  f->seek = RQX_HRF_seek;
  f->rewind = RQX_HRF_rewind;
  f->gethdr = RQX_HRF_get_hdr_data;
  f->sethdr = RQX_HRF_set_hdr_data;
  f->getstat = RQX_HRF_get_stat;
  f->setstat = RQX_HRF_set_stat;
  f->getformat = RQX_HRF_get_format;
  f->wrthdr = RQX_HRF_write_header;
  f->close = RQX_close_HRF;
  f->freespecs = RQX_HRF_free_specs;
  f->randomize = RQX_HRF_randomize;
}

// The file header: version, byte order, raster header variant and the header offsets.
bool hrf_get_stat(GFILE* f, HRF_INFO* h) {
  f->frewind(f->file);
  if (f->fread(h->file_header, 1, HRF_HEADER_READ, f->file) != HRF_HEADER_READ) {
    refuse(f, RQX_READ_FAILED, __LINE__, "HRF file header");
    return false;
  }
  const unsigned char* b = h->file_header;
  if (b[HRF_VERSION_AT] != '0' || b[HRF_VERSION_AT + 1] < '1' || b[HRF_VERSION_AT + 1] > '3') {
    refuse(f, RQX_NOT_STANDARD, __LINE__, "HRF version");
    return false;
  }
  h->reversed = b[HRF_BYTE_ORDER_AT] != 0;
  h->variant = b[HRF_VARIANT_AT] == 0 ? 0 : 1;
  for (int i = 0; i < HRF_OFFSET_COUNT; ++i) {
    const unsigned char* p = b + HRF_OFFSETS_AT + 4 * size_t(i);
    h->offsets[i] = HRF_OFFSET_SWAPPED[i] ? hrf_get32(h, p) : int32_t(plat_get_le32(p));
  }
  return true;
}

// The raster group's start: its kind byte must be 1.
bool RQX_HRF_read_group_start(GFILE* f, HRF_INFO* h, int64_t length) {
  unsigned char start[HRF_GROUP_START];
  if (!read_at(f, length, h->offsets[HRF_GROUP_OFFSET_INDEX], start, sizeof start) || start[2] != HRF_GROUP_KIND) {
    refuse(f, RQX_READ_FAILED, __LINE__, "HRF raster group");
    return false;
  }
  return true;
}

// The raster group's start and the raster header, in the field order of the variant.
bool RQX_HRF_read_raster_header(GFILE* f, HRF_INFO* h, int64_t length) {
  unsigned char r[HRF_RASTER_HEADER];
  if (!RQX_HRF_read_group_start(f, h, length)) return false;
  if (f->fread(r, 1, sizeof r, f->file) != sizeof r || r[HRF_RH_KIND] != HRF_RASTER_KIND) {
    refuse(f, RQX_READ_FAILED, __LINE__, "HRF raster header");
    return false;
  }
  h->compressed = hrf_get16(h, r + HRF_RH_COMPRESSED);
  h->height = hrf_get32(h, r + HRF_RH_HEIGHT);
  h->width = hrf_get32(h, r + HRF_RH_WIDTH);
  // Variant 0 holds the resolution block first and the two doubles after it.
  size_t reals_at = h->variant ? HRF_RH_DOUBLES_V1 : HRF_RH_DOUBLES_V1 + 8;
  size_t resolution_at = h->variant ? HRF_RH_RESOLUTION_V1 : HRF_RH_DOUBLES_V1;
  h->reals[0] = hrf_get_double(h, r + reals_at);
  h->reals[1] = hrf_get_double(h, r + reals_at + 8);
  h->x_resolution = hrf_get16(h, r + resolution_at);
  h->y_resolution = hrf_get16(h, r + resolution_at + 2);
  h->units[0] = hrf_get16(h, r + resolution_at + 4);
  h->units[1] = hrf_get16(h, r + resolution_at + 6);
  h->tiles_across = hrf_get16(h, r + HRF_RH_TILES_ACROSS);
  h->tiles_down = hrf_get16(h, r + HRF_RH_TILES_DOWN);
  h->tile_width = hrf_get32(h, r + HRF_RH_TILE_WIDTH);
  h->tile_height = hrf_get32(h, r + HRF_RH_TILE_HEIGHT);
  h->matrix_offset = hrf_get32(h, r + HRF_RH_MATRIX_OFFSET);
  h->origin_x = hrf_get16(h, r + HRF_RH_ORIGIN_X);
  h->origin_y = hrf_get16(h, r + HRF_RH_ORIGIN_Y);
  int16_t bits = h->variant ? hrf_get16(h, r + HRF_RH_BITS) : 1;
  h->bits_per_pixel = (bits == 8 || bits == 24) ? bits : 1;
  h->trailer = hrf_get32(h, r + HRF_RH_TRAILER);
  return true;
}

// The geometry must describe a tile grid that covers the image, with tiles the library
// can hold; counts that disagree with the grid would index past the slice matrix.
bool geometry_fits(const HRF_INFO* h) {
  if (h->width <= 0 || h->height <= 0 || h->tile_width <= 0 || h->tile_height <= 0) return false;
  if (h->origin_x < 0 || h->origin_y < 0) return false;
  int64_t grid_w = int64_t(h->width) + h->origin_x, grid_h = int64_t(h->height) + h->origin_y;
  if (grid_w > INT32_MAX || grid_h > INT32_MAX) return false;
  if (h->tiles_across != (grid_w + h->tile_width - 1) / h->tile_width) return false;
  if (h->tiles_down != (grid_h + h->tile_height - 1) / h->tile_height) return false;
  int64_t sample_bytes = h->bits_per_pixel == 24 ? 3 : 1;
  int64_t tile_bytes = int64_t(h->tile_width) * h->tile_height * sample_bytes;
  return tile_bytes <= HRF_MAX_TILE_BYTES && tile_bytes * h->tiles_across <= HRF_MAX_ROW_BYTES;
}

// The slice matrix: one offset per tile, row by row.
bool RQX_HRF_get_matrix_pointers(GFILE* f, HRF_INFO* h, int64_t length) {
  int64_t tiles = int64_t(h->tiles_across) * h->tiles_down;
  size_t entry = h->variant ? 8 : 6;
  unsigned char head[4];
  if (!read_at(f, length, h->matrix_offset, head, sizeof head)) {
    refuse(f, RQX_READ_FAILED, __LINE__, "HRF slice matrix");
    return false;
  }
  if (head[2] != HRF_MATRIX_KIND) {
    refuse(f, RQX_NOT_STANDARD2, __LINE__, "HRF slice matrix kind");
    return false;
  }
  // The entries must be in the file before anything is allocated for them.
  if (tiles > (length - h->matrix_offset - 4) / int64_t(entry)) {
    refuse(f, RQX_READ_FAILED, __LINE__, "HRF slice matrix");
    return false;
  }
  RQX_block<unsigned char> raw(static_cast<unsigned char*>(std::malloc(size_t(tiles) * entry)));
  h->slice_offsets = static_cast<int64_t*>(std::calloc(size_t(tiles), sizeof(int64_t)));
  if (!raw || !h->slice_offsets) {
    refuse(f, RQX_NO_MEMORY, __LINE__, "HRF slice matrix");
    return false;
  }
  if (f->fread(raw.get(), entry, size_t(tiles), f->file) != size_t(tiles)) {
    refuse(f, RQX_READ_FAILED, __LINE__, "HRF slice matrix");
    return false;
  }
  for (int64_t t = 0; t < tiles; ++t) h->slice_offsets[t] = hrf_get32(h, raw.get() + size_t(t) * entry);
  h->slice_count = tiles;
  return true;
}

int probe_hrf_row(GFILE*, const char*, const unsigned char* first512) { return hrf_file(first512); }
GFILE* open_hrf_row(GFILE* f, const char*, int, int) { return RQX_open_HRF_r(f); }

}  // namespace

int16_t hrf_get16(const HRF_INFO* h, const unsigned char* p) {
  return int16_t(h->reversed ? plat_get_be16(p) : plat_get_le16(p));
}

int32_t hrf_get32(const HRF_INFO* h, const unsigned char* p) {
  return int32_t(h->reversed ? plat_get_be32(p) : plat_get_le32(p));
}

double hrf_get_double(const HRF_INFO* h, const unsigned char* p) {
  return h->reversed ? plat_get_be_double(p) : plat_get_le_double(p);
}

int hrf_file(const unsigned char* header) {
  return std::memcmp(header, HRF_MAGIC, HRF_MAGIC_LENGTH) == 0 ? 1 : 0;
}

void hrf_set_defaults(HRF_INFO* h) {
  std::memset(h->file_header, 0, sizeof h->file_header);
  std::memcpy(h->file_header, HRF_MAGIC, HRF_MAGIC_LENGTH);
  std::memcpy(h->file_header + HRF_VERSION_AT, "03", 2);
  std::memcpy(h->file_header + HRF_RESERVED_DIGITS_AT, "00", 2);
  date_field(h->file_header + HRF_DATE_AT);
  h->file_header[HRF_VARIANT_AT] = 1;
  std::memcpy(h->offsets, HRF_DEFAULT_OFFSETS, sizeof h->offsets);
  h->reversed = false;
  h->variant = 1;
  h->compressed = 1;
  h->height = h->width = 0;
  h->reals[0] = h->reals[1] = 0.0;
  h->x_resolution = h->y_resolution = 0;
  h->units[0] = h->units[1] = HRF_UNIT_DPI;
  h->tiles_across = h->tiles_down = 0;
  h->tile_width = 400;
  h->tile_height = 320;
  h->matrix_offset = 0;
  h->origin_x = h->origin_y = 0;
  h->bits_per_pixel = 1;
  h->trailer = 0;
}

GFILE* RQX_open_HRF_r(GFILE* f) {
  HRF_INFO* h = static_cast<HRF_INFO*>(std::calloc(1, sizeof(HRF_INFO)));
  if (rqx_ck_alloc(h, "hrf specs")) return refuse(f, RQX_NO_MEMORY, __LINE__, "HRF");
  std::free(f->specs);
  f->specs = h;
  f->frewind(f->file);
  hrf_set_defaults(h);

  if (!hrf_get_stat(f, h)) return nullptr;
  int64_t length = rqx_file_length(f);
  if (!RQX_HRF_read_raster_header(f, h, length)) return nullptr;
  if (!geometry_fits(h)) return refuse(f, RQX_READ_FAILED, __LINE__, "HRF raster header");
  // The library joins bilevel tiles into lines in whole 16-bit units.
  if (h->bits_per_pixel == 1 && h->tile_width % 16 && h->tiles_across > 1)
    return refuse(f, RQX_TILE_SIZE, __LINE__, "HRF 1-bit tiles side by side need widths of whole 16 pixels");

  // The tile grid covers the origins as well as the image.
  f->width = h->width + h->origin_x;
  f->height = h->height + h->origin_y;
  f->bands = h->bits_per_pixel == 24 ? 3 : 1;
  f->standard = RQX_STD_HRF;
  f->bits = h->bits_per_pixel == 1 ? 1 : 8;
  f->comp_kind = !h->compressed ? RQX_COMP_NONE : h->bits_per_pixel == 1 ? HRF_COMP_RUN_LENGTH : RQX_COMP_LZW;
  f->data_type = RQX_HRF_get_format(f);
  f->active_ov = -2;
  f->current_line = 0;
  f->flags |= RQX_F_TILED | RQX_F_WHOLE_TILES;
  if (RQX_init_tile_struct(f, uint32_t(h->tile_width), uint32_t(h->tile_height)))
    return refuse(f, RQX_NO_MEMORY, __LINE__, "HRF tiles");
  install_slots(f, true);
  if (h->origin_x || h->origin_y) {
    // Lines are cut out of the tile grid by the module, which moves them by the origins.
    f->get_line = RQX_HRF_getline_special;
    f->flags &= ~RQX_F_TILED;
  }
  if (!RQX_HRF_get_matrix_pointers(f, h, length)) return nullptr;
  f->width = h->width;
  f->height = h->height;
  return f;
}

int RQX_open_HRF_w(GFILE* f) {
  HRF_INFO* h = static_cast<HRF_INFO*>(std::calloc(1, sizeof(HRF_INFO)));
  if (rqx_ck_alloc(h, "hrf specs")) {
    RQX_FAIL(f, RQX_NO_MEMORY, "HRF");
    return 1;
  }
  std::free(f->specs);
  f->specs = h;
  f->frewind(f->file);
  hrf_set_defaults(h);
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  h->aspect = 0.0;
  f->standard = RQX_STD_HRF;
  install_slots(f, false);
  return 0;
}

void RQX_register_hrf() {
  RQX_register_reader(RQX_PROBE_HRF, RQX_READER{probe_hrf_row, open_hrf_row});
  RQX_register_writer(RQX_STD_HRF, RQX_open_HRF_w);
}
