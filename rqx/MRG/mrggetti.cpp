// Reading MRG tiles: each of the B bit planes of a tile read from its column and its bits
// spread over the tile's pixel bytes; positioning on a tile.
#include <cstring>

#include "rqx/MRG/mrg.h"

namespace {

int64_t tile_count(const GFILE* f) { return int64_t(f->tile->tiles_across) * f->tile->tiles_down; }

// Bytes of one plane of tile t: a full tile row has 256 lines, the last may have fewer.
size_t plane_bytes(const GFILE* f, int64_t t) {
  int64_t row = t / f->tile->tiles_across;
  int64_t lines = f->height - row * MRG_TILE;
  return size_t(lines >= MRG_TILE ? MRG_TILE : lines) * MRG_ROW_BYTES;
}

}  // namespace

int RQX_MRG_seek(GFILE* f, int tile) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  MRG_INFO* m = mrg_info(f);
  if (tile < 0 || tile >= tile_count(f)) {
    RQX_FAIL(f, RQX_PAST_END, "MRG seek");
    return 1;
  }
  int64_t across = f->tile->tiles_across;
  int64_t r = tile / across, c = tile % across;
  int64_t at = int64_t(MRG_ROW_BYTES) * (c * f->height * m->planes + r * MRG_TILE);
  if (f->fseek(f->file, at, SEEK_SET) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "MRG seek");
    return 1;
  }
  f->current_line = tile;
  return 0;
}

void RQX_MRG_rewind(GFILE* f) {
  if (RQX_MRG_seek(f, 0) == 0) f->current_line = 0;
}

int MRG_get_tile(GFILE* f, unsigned char* tile) {
  MRG_INFO* m = mrg_info(f);
  int64_t t = f->current_line;
  std::memset(tile, 0, size_t(MRG_TILE) * MRG_TILE);
  // A tile past the last has no place in the data file.
  if (t < 0 || t >= tile_count(f)) {
    RQX_FAIL(f, RQX_PAST_END, "MRG tile");
    return 0;
  }
  if (RQX_MRG_seek(f, int(t))) return 0;
  size_t p = plane_bytes(f, t);
  int64_t skip = int64_t(f->height) * int64_t(MRG_ROW_BYTES) - int64_t(p);
  for (int plane = 0; plane < m->planes; ++plane) {
    unsigned char d = static_cast<unsigned char>(1u << plane);
    if (f->fread(m->plane, 1, p, f->file) != p) {
      RQX_FAIL(f, RQX_READ_FAILED, "MRG plane");
      return 0;
    }
    for (size_t j = 0; j < p; ++j) {
      unsigned char bits = m->plane[j];
      if (!bits) continue;
      unsigned char* px = tile + 8 * j;
      for (int k = 0; k < 8; ++k)
        if (bits & (0x80 >> k)) px[k] |= d;
    }
    if (plane + 1 < m->planes && f->fseek(f->file, skip, SEEK_CUR) != 0) {
      RQX_FAIL(f, RQX_READ_FAILED, "MRG plane");
      return 0;
    }
  }
  f->current_line = int32_t(t + 1);
  return int(p);
}

int RQX_MRG_gettile(GFILE* f, int count, void** planes) {
  f->status = 0;
  unsigned char* first = count > 0 ? static_cast<unsigned char*>(planes[0]) : nullptr;
  if (!first) {
    RQX_FAIL(f, RQX_NO_BUFFER, "MRG tile");
    return 0;
  }
  int r = MRG_get_tile(f, first);
  if (r && count == 3 && planes[1] && planes[2])
    convert_8_to_24(f, first, static_cast<unsigned char*>(planes[1]), static_cast<unsigned char*>(planes[2]),
                    MRG_TILE * MRG_TILE);
  return r;
}
