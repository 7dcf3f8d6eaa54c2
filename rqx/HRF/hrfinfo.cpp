// What an HRF file tells about itself and what a writer may set: data types and their
// tiles, header data ids, the layout record, the header of a new file (everything up to
// the raster header), and closing.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/HRF/hrf.h"

namespace {

// Header ids of this module's own (the core does not pass them on).
constexpr int HRF_HDR_ORIGIN_X = 1000;
constexpr int HRF_HDR_ORIGIN_Y = 1001;

struct FormatRow {
  int32_t data_type;
  int16_t compressed;
  int16_t bits_per_pixel;
  int32_t tile_width;
  int32_t tile_height;
};
constexpr FormatRow kFormats[] = {
    {RQX_DT_BILEVEL, 0, 1, 400, 320}, {RQX_DT_BILEVEL_RLE, 1, 1, 400, 320},
    {RQX_DT_BYTE, 0, 8, 120, 128},    {RQX_DT_BYTERUNS, 1, 8, 120, 128},
    {RQX_DT_RGB, 0, 24, 120, 128},    {RQX_DT_RGB_BYTERUNS, 1, 24, 120, 128},
};

int32_t* as_int(void* value) { return static_cast<int32_t*>(value); }

// The layout of a file open for reading or modifying stays as its header says.
bool layout_fixed(const GFILE* f) {
  return (f->open_mode & (RQX_MODE_READ | RQX_MODE_MODIFY)) && (f->flags & RQX_F_HEADER_WRITTEN);
}

int16_t clamp_dpi(int64_t v) { return int16_t(v > 32767 ? 32767 : v); }

// Header id 8: negative dots per inch, positive micrometres per pixel.
void set_resolution(HRF_INFO* h, int32_t v) {
  if (v > 0) {
    h->x_resolution = clamp_dpi(std::llround(25400.0 / v));
  } else if (v < 0) {
    h->x_resolution = h->y_resolution = clamp_dpi(-int64_t(v));
  } else {
    h->x_resolution = h->y_resolution = 0;
  }
  h->units[0] = h->units[1] = HRF_UNIT_DPI;
}

// Header id 26: the vertical resolution follows the horizontal one and the aspect ratio.
void set_aspect(HRF_INFO* h, double a) {
  if (a == 0.0 || !std::isfinite(a)) return;
  h->aspect = a;
  double v = std::round(h->x_resolution / a);
  h->y_resolution = clamp_dpi(v > 0 ? int64_t(std::fmin(v, 32767.0)) : 0);
}

int32_t reported_resolution(const HRF_INFO* h) { return h->units[0] == HRF_UNIT_DPI ? -h->x_resolution : 0; }

double reported_aspect(const HRF_INFO* h) {
  return (h->x_resolution && h->y_resolution) ? double(h->x_resolution) / h->y_resolution : 1.0;
}

int32_t tiles_needed(int64_t extent, int32_t tile) { return int32_t((extent + tile - 1) / tile); }

// A tile record the caller set up takes the format's tile size at once, before any line
// is gathered in it: the tiles follow the data type.
int fit_tiles(GFILE* f) {
  HRF_INFO* h = hrf_info(f);
  if (!(f->flags & RQX_F_TILED) || !f->tile || (f->flags & RQX_F_HEADER_WRITTEN)) return 0;
  return RQX_init_tile_struct(f, uint32_t(h->tile_width), uint32_t(h->tile_height));
}

// The tile record holds the format's tiles over the whole image.
bool tiles_fit(const GFILE* f, const HRF_INFO* h) {
  const GTILE* t = f->tile;
  return (f->flags & RQX_F_TILED) && t && t->tile_width == uint32_t(h->tile_width) &&
         t->tile_height == uint32_t(h->tile_height) && t->tiles_across == h->tiles_across &&
         t->tiles_down == h->tiles_down;
}

// The bytes up to the end of the raster header of a new file.
std::vector<unsigned char> header_bytes(const GFILE* f, const HRF_INFO* h) {
  std::vector<unsigned char> b(size_t(HRF_RASTER_GROUP) + HRF_GROUP_START + HRF_RASTER_HEADER, 0);
  std::memcpy(b.data(), h->file_header, HRF_HEADER_READ);
  for (int i = 0; i < HRF_OFFSET_COUNT; ++i)
    plat_put_le32(b.data() + HRF_OFFSETS_AT + 4 * size_t(i), uint32_t(h->offsets[i]));

  struct Section {
    const char* name;
    int32_t offset;
    int32_t size;
  };
  const Section sections[] = {{"_MANAGE", 2048, 256}, {"_LAYER0", 2304, 64}};
  for (size_t i = 0; i < 2; ++i) {
    unsigned char* e = b.data() + HRF_SECTION_INDEX + i * HRF_SECTION_ENTRY;
    std::memcpy(e, sections[i].name, std::strlen(sections[i].name));
    plat_put_le32(e + HRF_SECTION_NAME + 4, uint32_t(sections[i].offset));
    plat_put_le32(e + HRF_SECTION_NAME + 8, uint32_t(sections[i].size));
  }

  unsigned char* m = b.data() + HRF_MANAGEMENT_BLOCK;
  double across = h->x_resolution ? double(f->width) / h->x_resolution : 0.0;
  int16_t down_resolution = h->y_resolution ? h->y_resolution : h->x_resolution;
  double down = down_resolution ? double(f->height) / down_resolution : 0.0;
  plat_put_le_double(m + 84, across);
  plat_put_le_double(m + 92, down);
  plat_put_le_double(m + 100, across);
  plat_put_le_double(m + 108, down);
  plat_put_le16(m + 116, 32);
  plat_put_le16(m + 118, 32);
  std::memset(m + 240, 0xFF, 64);

  unsigned char* g = b.data() + HRF_RASTER_GROUP;
  plat_put_le16(g, uint16_t(HRF_GROUP_START));
  g[2] = HRF_GROUP_KIND;

  unsigned char* r = g + HRF_GROUP_START;
  plat_put_le16(r, 24);
  r[HRF_RH_KIND] = HRF_RASTER_KIND;
  std::memset(r + 4, ' ', 30);
  plat_put_le16(r + 34, 32);
  plat_put_le_double(r + 36, 1.0);
  plat_put_le16(r + 44, 8);
  plat_put_le16(r + 46, 1);
  plat_put_le16(r + HRF_RH_COMPRESSED, uint16_t(h->compressed));
  plat_put_le32(r + HRF_RH_HEIGHT, uint32_t(f->height));
  plat_put_le32(r + HRF_RH_WIDTH, uint32_t(f->width));
  plat_put_le_double(r + HRF_RH_DOUBLES_V1, h->reals[0]);
  plat_put_le_double(r + HRF_RH_DOUBLES_V1 + 8, h->reals[1]);
  plat_put_le16(r + HRF_RH_RESOLUTION_V1, uint16_t(h->x_resolution));
  plat_put_le16(r + HRF_RH_RESOLUTION_V1 + 2, uint16_t(h->y_resolution));
  plat_put_le16(r + HRF_RH_RESOLUTION_V1 + 4, uint16_t(h->units[0]));
  plat_put_le16(r + HRF_RH_RESOLUTION_V1 + 6, uint16_t(h->units[1]));
  plat_put_le16(r + HRF_RH_TILES_ACROSS, uint16_t(h->tiles_across));
  plat_put_le16(r + HRF_RH_TILES_DOWN, uint16_t(h->tiles_down));
  plat_put_le32(r + HRF_RH_TILE_WIDTH, uint32_t(h->tile_width));
  plat_put_le32(r + HRF_RH_TILE_HEIGHT, uint32_t(h->tile_height));
  plat_put_le16(r + HRF_RH_ORIGIN_X, uint16_t(h->origin_x));
  plat_put_le16(r + HRF_RH_ORIGIN_Y, uint16_t(h->origin_y));
  plat_put_le16(r + HRF_RH_BITS, uint16_t(h->bits_per_pixel));
  plat_put_le32(r + HRF_RH_TRAILER, uint32_t(h->trailer));
  return b;
}

}  // namespace

int RQX_HRF_set_format(GFILE* f, int data_type) {
  HRF_INFO* h = hrf_info(f);
  for (const FormatRow& row : kFormats) {
    if (row.data_type != data_type) continue;
    h->compressed = row.compressed;
    h->bits_per_pixel = row.bits_per_pixel;
    h->tile_width = row.tile_width;
    h->tile_height = row.tile_height;
    f->bands = row.bits_per_pixel == 24 ? 3 : 1;
    f->bits = row.bits_per_pixel == 1 ? 1 : 8;
    f->data_type = data_type;
    return fit_tiles(f);
  }
  RQX_FAIL(f, RQX_FEATURE, "HRF");
  return 1;
}

int RQX_HRF_get_format(GFILE* f) {
  HRF_INFO* h = hrf_info(f);
  int16_t bits = (h->bits_per_pixel == 8 || h->bits_per_pixel == 24) ? h->bits_per_pixel : 1;
  for (const FormatRow& row : kFormats)
    if (row.bits_per_pixel == bits && (row.compressed != 0) == (h->compressed != 0)) return row.data_type;
  return RQX_DT_BILEVEL;
}

int RQX_HRF_set_hdr_data(GFILE* f, int id, void* value) {
  HRF_INFO* h = hrf_info(f);
  f->data_type = RQX_HRF_get_format(f);
  f->status = 0;
  switch (id) {
    case RQX_HDR_WIDTH:
      if (layout_fixed(f)) return 0;
      h->width = *as_int(value);
      return fit_tiles(f);
    case RQX_HDR_HEIGHT:
      if (layout_fixed(f)) return 0;
      h->height = *as_int(value);
      return fit_tiles(f);
    case RQX_HDR_DATA_TYPE:
      if (layout_fixed(f)) return 0;
      return RQX_HRF_set_format(f, *as_int(value));
    case RQX_HDR_DEVICE_RESOLUTION:
      set_resolution(h, *as_int(value));
      return 0;
    case RQX_HDR_PIXEL_ASPECT:
      set_aspect(h, *static_cast<double*>(value));
      return 0;
    case RQX_HDR_TILE_SIZE: case RQX_HDR_TILE_HEIGHT:
      return layout_fixed(f) ? 0 : fit_tiles(f);
    default:
      return 0;
  }
}

int RQX_HRF_get_hdr_data(GFILE* f, int id, void* value) {
  HRF_INFO* h = hrf_info(f);
  int32_t* v = as_int(value);
  switch (id) {
    case RQX_HDR_MATRIX: return 0;  // no georeference: the core's identity stands
    case RQX_HDR_DEVICE_RESOLUTION: *v = reported_resolution(h); return 0;
    case RQX_HDR_ORIENTATION: *v = 4; return 0;
    case RQX_HDR_VERSION: *v = h->file_header[HRF_VERSION_AT + 1] - '0'; return 0;
    case RQX_HDR_PIXEL_ASPECT: *static_cast<double*>(value) = reported_aspect(h); return 0;
    case RQX_HDR_TILE_SIZE: *v = h->tile_width; return 0;
    case RQX_HDR_TILE_HEIGHT: *v = h->tile_height; return 0;
    case RQX_HDR_TILES_ACROSS: *v = f->tile ? f->tile->tiles_across : 0; return 0;
    case RQX_HDR_TILES_DOWN: *v = f->tile ? f->tile->tiles_down : 0; return 0;
    case RQX_HDR_IMAGES: case RQX_HDR_PLANAR: *v = 1; return 0;
    case RQX_HDR_COMPRESSION: *v = -1; return 0;
    case RQX_HDR_BITS: *v = f->bits; return 0;
    case HRF_HDR_ORIGIN_X: *v = h->origin_x; return 0;
    case HRF_HDR_ORIGIN_Y: *v = h->origin_y; return 0;
    default: *v = 0; return 0;
  }
}

int RQX_HRF_get_stat(GFILE* f, GSTAT* s) {
  HRF_INFO* h = hrf_info(f);
  f->data_type = s->data_type = RQX_HRF_get_format(f);
  s->vlt_type = 0;
  s->vlt_entries = 0;
  s->hdr9 = 4;
  s->tile_width = h->tile_width;
  if (h->x_resolution) {
    s->hdr8 = reported_resolution(h);
    s->hdr26 = h->y_resolution ? double(h->x_resolution) / h->y_resolution : 1.0;
  }
  s->num_images = -1;
  s->bits = f->bits;
  return 0;
}

int RQX_HRF_set_stat(GFILE* f, GSTAT* s) {
  HRF_INFO* h = hrf_info(f);
  if (!layout_fixed(f)) {
    f->width = h->width = s->width;
    f->height = h->height = s->height;
    if (RQX_HRF_set_format(f, s->data_type)) return 1;
  }
  set_resolution(h, s->hdr8);
  if (s->hdr26 != 0.0 && s->hdr8 != 0) set_aspect(h, s->hdr26);
  return layout_fixed(f) ? 0 : fit_tiles(f);
}

int RQX_HRF_write_header(GFILE* f) {
  HRF_INFO* h = hrf_info(f);
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) {
    RQX_FAIL(f, RQX_NEED_WRITE, "HRF header");
    return 1;
  }
  // Written once: a second header would drop the tiles already on file.
  if (h->slice_offsets) return 0;
  if (f->width <= 0 || f->height <= 0) {
    RQX_FAIL(f, RQX_BAD_VALUE, "HRF image size");
    return 1;
  }
  h->width = f->width;
  h->height = f->height;
  h->tiles_across = tiles_needed(int64_t(h->origin_x) + f->width, h->tile_width);
  h->tiles_down = tiles_needed(int64_t(h->origin_y) + f->height, h->tile_height);
  if (h->tiles_across > 32767 || h->tiles_down > 32767) {
    RQX_FAIL(f, RQX_BAD_VALUE, "HRF holds at most 32,767 tiles across and down");
    return 1;
  }
  // A tile record that already fits stays: lines may be gathered in it (the header can be
  // written from inside the first tile write).
  if (!tiles_fit(f, h)) {
    RQX_free_tile_struct(f);
    f->flags &= ~RQX_F_TILED;
    if (RQX_init_tile_struct(f, uint32_t(h->tile_width), uint32_t(h->tile_height))) return 1;
  }
  f->flags |= RQX_F_TILED | RQX_F_WHOLE_TILES;

  std::vector<unsigned char> bytes = header_bytes(f, h);
  f->frewind(f->file);
  if (f->fwrite(bytes.data(), 1, bytes.size(), f->file) != bytes.size() || f->fseek(f->file, 0, SEEK_END) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "HRF header");
    return 1;
  }
  h->matrix_field_at = HRF_RASTER_GROUP + int64_t(HRF_GROUP_START + HRF_RH_MATRIX_OFFSET);
  f->flags |= RQX_F_HEADER_WRITTEN;
  f->current_line = 0;
  h->slice_count = int64_t(h->tiles_across) * h->tiles_down;
  h->slice_offsets = static_cast<int64_t*>(std::calloc(size_t(h->slice_count), sizeof(int64_t)));
  if (rqx_ck_alloc(h->slice_offsets, "hrf slice offsets")) {
    f->status = RQX_NO_MEMORY;
    return 1;
  }
  return 0;
}

void RQX_HRF_free_specs(GFILE* f) {
  if (HRF_INFO* h = hrf_info(f)) std::free(h->slice_offsets);
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  std::free(f->specs);
  f->specs = nullptr;
}

void RQX_close_HRF(GFILE* f) {
  HRF_INFO* h = hrf_info(f);
  if (h && (f->open_mode & RQX_MODES_WRITABLE)) {
    // A new file closed before its last line gets blank rows after the lines it got (they
    // go into tiles).
    if (!(f->flags & RQX_F_HEADER_WRITTEN)) RQX_complete_new_file(f);
    else if (h->matrix_field_at && !(f->flags & RQX_F_DISCARDING) && RQX_tiles_take_lines(f)) RQX_put_blank_rows(f);
  }
  // Only a file whose header this module wrote has a slice matrix to finish.
  if (h && h->matrix_field_at && (f->open_mode & RQX_MODES_WRITABLE)) RQX_HRF_write_slice_matrix_and_group_end(f);
  RQX_HRF_free_specs(f);
}

int RQX_HRF_randomize(GFILE*) { return 0; }
