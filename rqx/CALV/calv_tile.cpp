// Tiles of the maker's format: the tile directory (built when the header is first written,
// read when a tiled image is selected, written back when it changed), the gettile,
// gettile16, puttile and puttile16 slots, where new and rewritten tiles are placed, solid
// tiles and the narrower and shorter tiles of the last column and row. Blocks of tiles
// and line access through a row of tiles are the library core's.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/CALV/calv.h"

namespace {

int64_t tile_bytes_start(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  return f->image_offset + calv_header_bytes(s) + s->ov_data_offset;
}

int32_t tiles_needed(int64_t extent, uint32_t tile) {
  return extent > 0 ? int32_t((extent + tile - 1) / tile) : 0;
}

// Bytes of a directory of n tiles: the head, 12 bytes a tile, and 4 more when both tile
// counts are odd, so that the packet is a whole number of 8-byte units.
int64_t directory_bytes(int32_t across, int32_t down) {
  int64_t n = int64_t(across) * down;
  return int64_t(RQX_TILEDIR_HEAD) + int64_t(RQX_TILEDIR_ENTRY) * n + ((across & 1) && (down & 1) ? 4 : 0);
}

int64_t held_directory_bytes(const GTILE* t) {
  return t->directory ? (int64_t(plat_get_le32(static_cast<const unsigned char*>(t->directory) + 4)) + 4) * 2 : 0;
}

bool uncompressed_type(int type) {
  return (type >= RQX_DT_BILEVEL && type <= RQX_DT_SIXTEEN) || type == RQX_DT_RGB;
}

// A solid tile's value as one band's sample: bands 0, 1, 2 of the three-band types are
// bits 16-23, 8-15 and 0-7; four bands take the bytes from the top down.
uint8_t band_byte(int bands, int band, int32_t value) {
  int shift = bands == 4 ? 24 - 8 * band : 16 - 8 * band;
  return uint8_t(uint32_t(value) >> shift);
}

// Fills the caller's buffers of a whole tile with a solid tile's value.
void fill_solid(GFILE* f, int count, void** planes, int32_t value, bool sixteen) {
  const GTILE* t = f->tile;
  size_t pixels = size_t(t->tile_width) * t->tile_height;
  int type = calv_spec(f)->data_type;
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) && f->bands > 1;
  auto words = [&](unsigned char* out, size_t size) {
    for (size_t i = 0; i < pixels; ++i) {
      if (size == 2) {
        uint16_t v = uint16_t(value);
        std::memcpy(out + 2 * i, &v, 2);
      } else {
        std::memcpy(out + 4 * i, &value, 4);
      }
    }
  };
  if (interleaved) {
    auto* out = static_cast<unsigned char*>(planes[0]);
    if (!out) return;
    if ((f->flags & RQX_F_FOUR_BYTE) || f->bands == 4) {
      words(out, 4);
    } else {
      for (size_t i = 0; i < pixels; ++i)
        for (int b = 0; b < 3; ++b) out[3 * i + size_t(b)] = band_byte(3, b, value);
    }
    return;
  }
  int bands = rqx_three_band_type(type) ? 3 : rqx_four_band_type(type) ? 4 : 1;
  if (bands > 1) {
    for (int b = 0; b < bands && b < count; ++b)
      if (planes[b]) std::memset(planes[b], band_byte(bands, b, value), pixels);
    return;
  }
  auto* out = static_cast<unsigned char*>(planes[0]);
  if (!out) return;
  if (sixteen || type == RQX_DT_SHORT) words(out, type == RQX_DT_INT32 ? 4 : 2);
  else if (type == RQX_DT_INT32) words(out, 4);
  else if (rqx_bilevel_type(type)) std::memset(out, (value & 0xFFFFFF) ? 0xFF : 0, RQX_tile_line_bytes(f) * t->tile_height);
  else std::memset(out, uint8_t(value), RQX_tile_line_bytes(f) * t->tile_height);
}

// The value a solid pointer receives: the whole value when every band (or the interleaved
// layout) is asked for, else the first asked band's byte.
int32_t solid_value_for(GFILE* f, int count, void** planes, int32_t value) {
  int type = calv_spec(f)->data_type;
  if (!rqx_three_band_type(type) || (f->flags & RQX_F_INTERLEAVED)) return value;
  if (count >= 3 && planes[0] && planes[1] && planes[2]) return value;
  for (int b = 0; b < 3 && b < count; ++b)
    if (planes[b]) return band_byte(3, b, value);
  return value;
}

struct SavedGeometry {
  int32_t width, height, line;
};

SavedGeometry enter_tile(GFILE* f, int64_t tile) {
  SavedGeometry g{f->width, f->height, f->current_line};
  int32_t w = 0, h = 0;
  RQX_tile_extent(f, tile, &w, &h);
  f->width = w;
  f->height = h;
  f->current_line = 0;
  return g;
}

void leave_tile(GFILE* f, const SavedGeometry& g, int64_t tile) {
  f->width = g.width;
  f->height = g.height;
  f->current_line = int32_t(tile + 1);
}

bool any_buffer(int count, void** planes) {
  for (int i = 0; i < count; ++i)
    if (planes[i]) return true;
  return false;
}

}  // namespace

// ---- The tile directory --------------------------------------------------------------------

int RQX_init_calv_tile_pkt(GFILE* f) {
  GTILE* t = f->tile;
  if (!t) {
    rqx_ck_alloc(nullptr, "Init_tile_pkt: Tile struct Not Malloced");
    RQX_FAIL(f, RQX_NO_MEMORY, "Init_tile_pkt: Tile struct Not Malloced");
    return 1;
  }
  if (t->directory || !t->tile_width || !t->tile_height) return 0;
  GCALVSPEC* s = calv_spec(f);
  t->tiles_across = tiles_needed(f->width, t->tile_width);
  t->tiles_down = tiles_needed(f->height, t->tile_height);
  int64_t bytes = directory_bytes(t->tiles_across, t->tiles_down);
  // The packet's length is a 32-bit count of words.
  if (bytes > 0x7FFFFFF0) {
    RQX_FAIL(f, RQX_TILE_SIZE, "Init_tile_pkt: too many tiles");
    return 1;
  }
  auto* p = static_cast<unsigned char*>(std::calloc(size_t(bytes), 1));
  if (!p) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Init_tile_pkt");
    return 1;
  }
  plat_put_le16(p, CALV_PKT_LIBRARY);
  plat_put_le16(p + 2, CALV_PKT_TILES);
  plat_put_le32(p + 4, uint32_t(bytes / 2 - 4));
  plat_put_le16(p + 8, 1);
  plat_put_le16(p + 10, 1);
  bool overviews = s->ov_dir && plat_get_le32(s->ov_dir + CALV_OVDIR_COUNT) > 0;
  plat_put_le16(p + 16, overviews ? 3 : 1);
  plat_put_le16(p + RQX_TILEDIR_TYPE, uint16_t(s->data_type));
  plat_put_le32(p + RQX_TILEDIR_SIZE, t->tile_width);
  t->directory = p;
  t->directory_tiles = int64_t(t->tiles_across) * t->tiles_down;
  t->next_write = 0;
  return 0;
}

int calv_write_tile_directory(GFILE* f, bool first) {
  GTILE* t = f->tile;
  int64_t bytes = t ? held_directory_bytes(t) : 0;
  if (!bytes) return 0;
  if (first) return f->fwrite(t->directory, 1, size_t(bytes), f->file) == size_t(bytes) ? 0 : 1;
  return f->fseek(f->file, bytes, 1) == 0 ? 0 : 1;
}

int calv_write_tile_directory_at(GFILE* f, int64_t at) {
  GTILE* t = f->tile;
  size_t bytes = size_t(held_directory_bytes(t));
  if (f->fseek(f->file, at, 0) != 0 || f->fwrite(t->directory, 1, bytes, f->file) != bytes) return 1;
  return 0;
}

void calv_flush_tile_directory(GFILE* f) {
  GTILE* t = f->tile;
  if (!(f->flags & RQX_F_TILED) || !t || !t->directory || !(f->flags & RQX_F_TILEDIR_DIRTY) ||
      !(f->flags & RQX_F_HEADER_WRITTEN) || !(f->open_mode & RQX_MODES_WRITABLE))
    return;
  int64_t here = f->ftell(f->file);
  size_t bytes = size_t(held_directory_bytes(t));
  if (f->fseek(f->file, tile_bytes_start(f), 0) != 0 || f->fwrite(t->directory, 1, bytes, f->file) != bytes)
    RQX_FAIL(f, RQX_WRITE_FAILED, "Calv tile directory");
  f->fseek(f->file, here, 0);
}

void calv_free_held_tiling(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!s->full_tile) return;
  GTILE* active = f->tile;
  f->tile = s->full_tile;
  RQX_free_tile_struct(f);
  f->tile = active;
  s->full_tile = nullptr;
  s->full_tile_dirty = false;
}

// Every count and offset comes from the file: the directory must hold an entry for every
// tile of the image, and every tile's data must lie in the file, before anything is kept.
int calv_read_tile_directory(GFILE* f, int64_t at, int* type) {
  unsigned char head[RQX_TILEDIR_HEAD];
  int64_t length = rqx_file_length(f);
  if (f->fseek(f->file, at, 0) != 0 || f->fread(head, 1, 8, f->file) != 8) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv tile directory");
    return 1;
  }
  if (plat_get_le16(head) != CALV_PKT_LIBRARY || plat_get_le16(head + 2) != CALV_PKT_TILES) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "Calv tile directory");
    return 1;
  }
  int64_t bytes = (int64_t(plat_get_le32(head + 4)) + 4) * 2;
  if (bytes < int64_t(RQX_TILEDIR_HEAD) || at + bytes > length ||
      f->fread(head + 8, 1, RQX_TILEDIR_HEAD - 8, f->file) != RQX_TILEDIR_HEAD - 8) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv tile directory");
    return 1;
  }
  uint32_t size = plat_get_le32(head + RQX_TILEDIR_SIZE);
  int true_type = plat_get_le16(head + RQX_TILEDIR_TYPE);
  // A tile is at most 64 MiB whatever its data type, so a tile size from the file never
  // sizes a huge buffer.
  uint64_t pixel = std::max(calv_pixel_bytes(true_type), 2);
  if (size == 0 || size > 8192 || uint64_t(size) * size * pixel > (uint64_t(64) << 20) ||
      !calv_valid_data_type(true_type) || true_type == RQX_DT_TILED) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv tile size");
    return 1;
  }
  int64_t across = tiles_needed(f->width, size), down = tiles_needed(f->height, size);
  // Compared by division: the product of two counts from the file could overflow.
  int64_t room = (bytes - int64_t(RQX_TILEDIR_HEAD)) / int64_t(RQX_TILEDIR_ENTRY);
  if (across > 0 && down > room / across) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv tile count");
    return 1;
  }
  auto* p = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
  if (!p) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Calv tile directory");
    return 1;
  }
  RQX_block<unsigned char> directory(p);
  std::memcpy(p, head, RQX_TILEDIR_HEAD);
  size_t rest = size_t(bytes) - RQX_TILEDIR_HEAD;
  if (f->fread(p + RQX_TILEDIR_HEAD, 1, rest, f->file) != rest) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv tile directory");
    return 1;
  }
  // Data offsets count from the data start, where the directory is.
  int64_t room_after = length - at;
  for (int64_t i = 0; i < across * down; ++i) {
    const unsigned char* e = p + RQX_TILEDIR_HEAD + RQX_TILEDIR_ENTRY * i;
    int64_t offset = int32_t(plat_get_le32(e)), stored = int32_t(plat_get_le32(e + 4));
    if (offset > 0 && (stored < 0 || offset > room_after || stored > room_after - offset)) {
      RQX_FAIL(f, RQX_READ_FAILED, "Calv tile offsets");
      return 1;
    }
  }
  if (RQX_init_tile_struct(f, size, size)) return 1;
  GTILE* t = f->tile;
  t->tiles_across = int32_t(across);
  t->tiles_down = int32_t(down);
  std::free(t->directory);
  t->directory = directory.release();
  t->directory_tiles = across * down;
  t->next_write = 0;
  if (f->open_mode & RQX_MODES_WRITABLE) {
    RQX_get_next_write_point(f);
    f->fflush(f->file);
  }
  *type = true_type;
  return 0;
}

void calv_tile_geometry(GFILE* f) {
  GTILE* t = f->tile;
  if (!t || !t->tile_width || !t->tile_height) return;
  t->tiles_across = tiles_needed(f->width, t->tile_width);
  t->tiles_down = tiles_needed(f->height, t->tile_height);
}

int calv_set_tile_size(GFILE* f, int32_t size) {
  if (RQX_init_tile_struct(f, uint32_t(size), uint32_t(size))) return 1;
  // A directory made for another size no longer fits.
  std::free(f->tile->directory);
  f->tile->directory = nullptr;
  f->tile->directory_tiles = 0;
  calv_tile_geometry(f);
  return 0;
}

int calv_tile_bytes(GFILE* f, int32_t* out) {
  GTILE* t = f->tile;
  if (!t || !t->directory) {
    *out = 0;
    f->status = RQX_TILE_SIZE;
    return 1;
  }
  for (int64_t i = 0; i < t->directory_tiles; ++i) {
    RQX_TILE_ENTRY e{};
    RQX_tile_entry(t, i, &e);
    out[i] = e.offset <= 0 ? int32_t(uint32_t(e.stored) | 0x80000000u) : int32_t(uint32_t(e.stored) & 0x7FFFFFFFu);
  }
  return 0;
}

// ---- Placement -----------------------------------------------------------------------------

void RQX_get_next_write_point(GFILE* f) {
  GTILE* t = f->tile;
  if (!t || !t->directory) return;
  // Never inside the directory itself, which sits at the data start.
  int64_t next = std::max(t->next_write, held_directory_bytes(t));
  for (int64_t i = 0; i < t->directory_tiles; ++i) {
    RQX_TILE_ENTRY e{};
    RQX_tile_entry(t, i, &e);
    if (e.offset > 0) next = std::max(next, int64_t(e.offset) + std::max(e.stored, 0));
  }
  t->next_write = next;
}

int64_t RQX_calv_place_tile(GFILE* f, int64_t tile, bool in_place_allowed) {
  GTILE* t = f->tile;
  int64_t start = tile_bytes_start(f);
  RQX_TILE_ENTRY e{};
  RQX_tile_entry(t, tile, &e);
  bool modify = (f->open_mode & (RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY)) != 0;
  int64_t at;
  if (in_place_allowed && modify && e.offset > 0 && uncompressed_type(calv_spec(f)->data_type)) {
    // A tile of a fixed size keeps its place.
    at = start + e.offset;
  } else {
    RQX_get_next_write_point(f);
    at = std::max(f->ftell(f->file), start + t->next_write);
    // The data of the full image and of its overviews follow each other in the order they
    // were written, so past one selection's tiles may lie another's: only the end of the
    // file is known to be free.
    GCALVSPEC* s = calv_spec(f);
    if (s->ov_dir && plat_get_le32(s->ov_dir + CALV_OVDIR_COUNT) > 0) at = std::max(at, rqx_file_length(f));
  }
  if (f->fseek(f->file, at, 0) != 0) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "Calv place tile");
    return -1;
  }
  return at;
}

int RQX_calv_tile_written(GFILE* f, int64_t tile, int64_t start, int64_t end) {
  GTILE* t = f->tile;
  int64_t base = tile_bytes_start(f);
  int64_t bytes = end - start;
  if (start - base > 0x7FFFFFFF || bytes > 0x7FFFFFFF || bytes < 0 ||
      !RQX_set_tile_entry(t, tile, RQX_TILE_ENTRY{int32_t(start - base), int32_t(bytes), int32_t(bytes)})) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "Calv tile directory entry");
    return 1;
  }
  // A tile rewritten in place must not pull the next write point back over later tiles.
  t->next_write = std::max(t->next_write, end - base);
  if (f->active_ov >= 0) calv_count_overview_bytes(f, bytes);
  f->flags |= RQX_F_TILEDIR_DIRTY;
  return 0;
}

// ---- One tile ------------------------------------------------------------------------------

int RQX_gettile(GFILE* f, int count, void** planes, int32_t* solid, bool sixteen) {
  if (RQX_gettile_error_check(f)) return 0;
  if (solid) *solid = -1;
  GTILE* t = f->tile;
  GCALVSPEC* s = calv_spec(f);
  int64_t tile = f->current_line;
  int32_t pixels = int32_t(t->tile_width * t->tile_height);
  if (!any_buffer(count, planes)) {
    ++f->current_line;
    return pixels;
  }
  RQX_TILE_ENTRY e{};
  if (!RQX_tile_entry(t, tile, &e)) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv gettile");
    return 0;
  }
  if (e.offset <= 0) {
    if (solid) *solid = solid_value_for(f, count, planes, e.used);
    else fill_solid(f, count, planes, e.used, sixteen);
    ++f->current_line;
    return pixels;
  }
  if (calv_jpeg_type(s->data_type)) {
    // A JPEG tile is one image on the board, decoded whole.
    RQX_calv_ck_JPEG_flags(f, RQX_JPEG_DECOMPRESSING);
    int r = f->status ? 0 : RQX_gettile_jpeg(f, count, planes);
    ++f->current_line;
    return r;
  }
  if (f->fseek(f->file, tile_bytes_start(f) + e.offset, 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv gettile");
    return 0;
  }
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) && f->bands > 1;
  size_t tile_line = sixteen ? 2 * size_t(t->tile_width) : RQX_tile_line_bytes(f);
  int type = s->data_type;
  int bands = rqx_three_band_type(type) ? 3 : rqx_four_band_type(type) ? 4 : count;
  if (interleaved || sixteen) bands = 1;
  // Missing bands of a multi-band tile are decoded into lines that are thrown away.
  std::vector<std::vector<unsigned char>> spare(static_cast<size_t>(bands));
  std::vector<unsigned char*> at(size_t(bands), nullptr);
  std::vector<size_t> step(size_t(bands), tile_line);
  for (int b = 0; b < bands; ++b) {
    at[size_t(b)] = b < count ? static_cast<unsigned char*>(planes[b]) : nullptr;
    if (!at[size_t(b)] && bands > 1 && (rqx_three_band_type(type) || rqx_four_band_type(type))) {
      spare[size_t(b)].assign(tile_line, 0);
      at[size_t(b)] = spare[size_t(b)].data();
      step[size_t(b)] = 0;
    }
  }
  SavedGeometry saved = enter_tile(f, tile);
  // A fax-coded tile is a page of its own: its coded bytes are the tile's, decoded afresh.
  if (calv_ccitt_type(type) && f->cit) {
    t->current_tile_size = e.stored;
    f->cit->undecoded = 1;
  }
  // The parts of an edge tile outside the image read as zeros.
  if (f->width < int32_t(t->tile_width) || f->height < int32_t(t->tile_height))
    for (int b = 0; b < bands; ++b)
      if (step[size_t(b)] && at[size_t(b)]) std::memset(at[size_t(b)], 0, tile_line * t->tile_height);
  if ((f->flags & RQX_F_LINE_RECORDS) && !calv_read_record_head(f, s)) s->rec_line = CALV_NO_RECORD;
  int64_t got = 0;
  std::vector<void*> line(size_t(bands) + 1, nullptr);
  for (int32_t y = 0; y < f->height; ++y) {
    for (int b = 0; b < bands; ++b) line[size_t(b)] = at[size_t(b)] ? at[size_t(b)] + step[size_t(b)] * size_t(y) : nullptr;
    int r;
    if (sixteen) r = RQX__getline16(f, 1, line.data());
    else if (interleaved) r = RQX_calv_getinlv(f, line[0]);
    else r = RQX__getline(f, bands, line.data());
    // The readers move the line on themselves.
    f->current_line = y + 1;
    if (r <= 0 || f->status) break;
    got += r;
  }
  int64_t expected = int64_t(f->width) * f->height;
  leave_tile(f, saved, tile);
  if (got != expected) {
    if (f->status != RQX_HW_JPEG) RQX_FAIL(f, RQX_READ_FAILED, "Calv gettile");
    return 0;
  }
  return int(got);
}

int RQX_puttile(GFILE* f, int count, void** planes, const int32_t* solid, bool sixteen) {
  if (puttile_error_check(f)) return 0;
  GTILE* t = f->tile;
  int64_t tile = f->current_line;
  int32_t pixels = int32_t(t->tile_width * t->tile_height);
  if (solid) {
    // A solid tile has no data, only its value.
    if (!RQX_set_tile_entry(t, tile, RQX_TILE_ENTRY{0, 0, *solid})) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "Calv puttile");
      return 0;
    }
    f->flags |= RQX_F_TILEDIR_DIRTY;
    ++f->current_line;
    return pixels;
  }
  if (!any_buffer(count, planes)) {
    RQX_FAIL(f, RQX_NO_MEMORY, "Calv puttile: no buffer");
    return 0;
  }
  int64_t start = RQX_calv_place_tile(f, tile, true);
  if (start < 0) return 0;
  if (calv_jpeg_type(calv_spec(f)->data_type)) {
    RQX_calv_ck_JPEG_flags(f, RQX_JPEG_COMPRESSING);
    int r = f->status ? 0 : RQX_puttile_jpeg(f, count, planes);
    if (r <= 0) return 0;
    if (RQX_calv_tile_written(f, tile, start, f->ftell(f->file))) return 0;
    f->current_line = int32_t(tile + 1);
    return r;
  }
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) && f->bands > 1;
  size_t tile_line = sixteen ? 2 * size_t(t->tile_width) : RQX_tile_line_bytes(f);
  SavedGeometry saved = enter_tile(f, tile);
  int64_t written = 0;
  std::vector<void*> line(size_t(count) + 1, nullptr);
  for (int32_t y = 0; y < f->height; ++y) {
    for (int b = 0; b < count; ++b)
      line[size_t(b)] = planes[b] ? static_cast<unsigned char*>(planes[b]) + tile_line * size_t(y) : nullptr;
    int r;
    if (sixteen) r = RQX__putline16(f, 1, line.data());
    else if (interleaved) r = RQX__putinlv(f, line[0]);
    else r = RQX__putline(f, count, line.data());
    if (r <= 0 || f->status) break;
    written += r;
    ++f->current_line;
  }
  int64_t expected = int64_t(f->width) * f->height;
  int64_t end = f->ftell(f->file);
  leave_tile(f, saved, tile);
  if (written != expected) {
    if (f->status != RQX_HW_JPEG) RQX_FAIL(f, RQX_WRITE_FAILED, "Calv puttile");
    return 0;
  }
  if (RQX_calv_tile_written(f, tile, start, end)) return 0;
  return int(written);
}

// ---- Slots ---------------------------------------------------------------------------------

int RQX_calv_gettile(GFILE* f, int count, void** planes) {
  if (count != 1 && count != 3 && count != 4) {
    RQX_FAIL(f, CALV_BAD_COUNT, "Calv gettile");
    return 0;
  }
  return RQX_gettile(f, count, planes, static_cast<int32_t*>(planes[count]), false);
}

int RQX_calv_gettile16(GFILE* f, int, void** planes) {
  void* buffer[1] = {planes[0]};
  return RQX_gettile(f, 1, buffer, static_cast<int32_t*>(planes[1]), true);
}

int RQX_calv_puttile(GFILE* f, int count, void** planes) {
  if (calv_h32(calv_spec(f), CALV_NEXT_IMAGE) != 0) {
    RQX_FAIL(f, RQX_NO_IMAGE, "Calv puttile: not the last image");
    return 0;
  }
  if (count != 1 && count != 3 && count != 4) {
    RQX_FAIL(f, CALV_BAD_COUNT, "Calv puttile");
    return 0;
  }
  return RQX_puttile(f, count, planes, static_cast<const int32_t*>(planes[count]), false);
}

int RQX_calv_puttile16(GFILE* f, int, void** planes) {
  if (calv_h32(calv_spec(f), CALV_NEXT_IMAGE) != 0) {
    RQX_FAIL(f, RQX_NO_IMAGE, "Calv puttile: not the last image");
    return 0;
  }
  void* buffer[1] = {planes[0]};
  return RQX_puttile(f, 1, buffer, static_cast<const int32_t*>(planes[1]), true);
}
