// Tiles of an ADRG or ADRI image: positioning by tile number, reading one stored tile
// (one plane, or red, green and blue planes of 128 x 128 bytes) through the tile index
// map, and closing the image stream.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/ADRG/adrg.h"

namespace {

ADRE_INFO* info_of(GFILE* f) { return static_cast<ADRE_INFO*>(f->specs); }

int tile_count(const ADRE_INFO* info) { return info->tiles_across * info->tiles_down; }
int planes_of(const ADRE_INFO* info) { return info->data_type == RQX_DT_RGB_BYTERUNS ? 3 : 1; }

// File offset of the tile stored at 1-based position `stored`.
int64_t stored_offset(const ADRE_INFO* info, int32_t stored) {
  int64_t start = info->data_type == RQX_DT_BYTE ? ADRI_DATA_START : ADRG_DATA_START;
  return start + int64_t(planes_of(info)) * (stored - 1) * ADRG_TILE_BYTES;
}

// Reads the current tile into the given planes (null planes are skipped); a blank tile
// is reported through `solid` (0) or delivered as zeros. 0 on success, 1 with a status.
int adre_read_tile(GFILE* f, ADRE_INFO* info, unsigned char* const* planes, int32_t* solid) {
  if (info->current_tile < 0 || info->current_tile >= tile_count(info)) {
    RQX_FAIL(f, RQX_PAST_END, "Adre gettile");
    return 1;
  }
  if (solid) *solid = -1;
  int32_t stored = info->map[info->current_tile];
  int plane_count = planes_of(info);
  if (stored <= 0) {
    if (solid) {
      *solid = 0;
    } else {
      for (int p = 0; p < plane_count; ++p)
        if (planes[p]) std::memset(planes[p], 0, size_t(ADRG_TILE_BYTES));
    }
  } else {
    // Every read goes through the map: the tiles need not be stored in their own order.
    int64_t offset = stored_offset(info, stored);
    if (f->fseek(info->stream, offset, 0) != 0) {
      RQX_FAIL(f, RQX_READ_FAILED, "Adre gettile");
      return 1;
    }
    info->current_offset = offset;
    for (int p = 0; p < plane_count; ++p) {
      bool ok = planes[p] ? f->fread(planes[p], 1, size_t(ADRG_TILE_BYTES), info->stream) == size_t(ADRG_TILE_BYTES)
                          : f->fseek(info->stream, ADRG_TILE_BYTES, 1) == 0;
      if (!ok) {
        RQX_FAIL(f, RQX_READ_FAILED, "Adre gettile");
        return 1;
      }
      info->current_offset += ADRG_TILE_BYTES;
    }
  }
  ++info->current_tile;
  return 0;
}

}  // namespace

int cdras_seek(GFILE* f, int index) {
  ADRE_INFO* info = info_of(f);
  f->status = 0;
  if (index > tile_count(info)) {
    RQX_FAIL(f, RQX_PAST_END, "cdras_seek");
    return 1;
  }
  if (index < 0) index = 0;
  if (index < tile_count(info) && index != info->current_tile) {
    // A blank tile has no place in the file; its read needs none.
    int32_t stored = info->map[index];
    if (stored > 0) {
      int64_t offset = stored_offset(info, stored);
      if (f->fseek(info->stream, offset, 0) != 0) {
        RQX_FAIL(f, RQX_READ_FAILED, "cdras_seek");
        return 1;
      }
      info->current_offset = offset;
    }
  }
  info->current_tile = index;
  f->current_line = index;
  return 0;
}

void cdras_rewind(GFILE* f) {
  f->status = 0;
  cdras_seek(f, 0);
}

int cdras_tell(GFILE* f) { return info_of(f)->current_tile; }

int cdras_eof(GFILE* f) {
  const ADRE_INFO* info = info_of(f);
  return info->current_tile >= tile_count(info) ? 1 : 0;
}

void cdras_close(GFILE* f) {
  ADRE_INFO* info = info_of(f);
  if (!info) return;
  if (info->stream) f->fclose(info->stream);
  std::free(info->map);
  std::free(info);
  f->specs = nullptr;
}

// The tile whose number is the file's current line: one buffer (the grey plane, or the
// red plane only) or three (red, green, blue); planes[count] may point to the solid flag.
int adre_get_tile(GFILE* f, int count, void** planes) {
  if (count != 1 && count != 3) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "Adre gettile");
    return 0;
  }
  ADRE_INFO* info = info_of(f);
  unsigned char* buffers[3] = {};
  for (int p = 0; p < count; ++p) buffers[p] = static_cast<unsigned char*>(planes[p]);
  int32_t* solid = static_cast<int32_t*>(planes[count]);
  // Interleaved lines of a colour image are cut from tiles of interleaved pixels.
  bool interleave = (f->flags & RQX_F_INTERLEAVED) && info->data_type == RQX_DT_RGB_BYTERUNS && buffers[0];
  std::vector<unsigned char> bands;
  if (interleave) {
    bands.assign(3 * size_t(ADRG_TILE_BYTES), 0);
    for (int p = 0; p < 3; ++p) buffers[p] = bands.data() + p * size_t(ADRG_TILE_BYTES);
  }
  info->current_tile = f->current_line;
  int failed = adre_read_tile(f, info, buffers, solid);
  f->current_line = info->current_tile;
  if (failed) return 0;
  if (interleave && !(solid && *solid == 0)) {
    const unsigned char* const from[3] = {buffers[0], buffers[1], buffers[2]};
    size_t stride = (f->flags & RQX_F_FOUR_BYTE) ? 4 : 3;
    rqx_merge_samples(from, 3, static_cast<unsigned char*>(planes[0]), stride, size_t(ADRG_TILE_BYTES), false);
  }
  return int(ADRG_TILE_BYTES);
}
