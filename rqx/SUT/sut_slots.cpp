// The operation slots of a super-tile catalogue: tile calls go to the sub-file that holds
// the tile, line calls through the core's tile-row buffer, header data and colour tables
// to the sub-file of tile 0 of the active level; and the copy through a catalogue.
#include <algorithm>
#include <new>
#include <vector>

#include "rqx/SUT/sut.h"

namespace {

// Layout flags of the caller's buffers that a tile call passes on to the sub-file.
constexpr uint32_t SUT_CALL_FLAGS = RQX_F_INTERLEAVED | RQX_F_FOUR_BYTE | RQX_F_TILE16;

// Runs a tile slot of the sub-file of the current tile under its lock, with the caller's
// buffer layout; the catalogue takes the sub-file's failure and moves to the next tile.
int forward_tile(GFILE* f, int count, void** planes, RQX_LINE_FN GFILE::*slot) {
  GFILE* sub = RQX_get_subfile(f);
  if (!sub) return 0;
  int r;
  {
    CriticalSectionGuard hold(sub->lock);
    sub->status = 0;
    uint32_t kept = sub->flags & SUT_CALL_FLAGS;
    sub->flags = (sub->flags & ~SUT_CALL_FLAGS) | (f->flags & SUT_CALL_FLAGS);
    r = (sub->*slot)(sub, count, planes);
    sub->flags = (sub->flags & ~SUT_CALL_FLAGS) | kept;
    if (sub->status) RQX_FAIL(f, sub->status, "super-tile catalogue: sub-file");
  }
  ++f->current_line;
  return f->status ? 0 : r;
}

int gettile_sut(GFILE* f, int count, void** planes) {
  if (RQX_gettile_error_check(f)) return 0;
  return forward_tile(f, count, planes, &GFILE::gettile);
}

int gettile16_sut(GFILE* f, int count, void** planes) {
  if (RQX_gettile_error_check(f)) return 0;
  return forward_tile(f, count, planes, &GFILE::gettile16);
}

int puttile_sut(GFILE* f, int count, void** planes) {
  if (puttile_error_check(f)) return 0;
  return forward_tile(f, count, planes, &GFILE::puttile);
}

int puttile16_sut(GFILE* f, int count, void** planes) {
  if (puttile_error_check(f)) return 0;
  return forward_tile(f, count, planes, &GFILE::puttile16);
}

// A catalogue is always tiled: lines come from and go to the tile-row buffer, or the
// resampler, behind the core's common checks.
int getline_sut(GFILE* f, int count, void** planes) { return RQX_all_getline(f, count, planes); }
int putline_sut(GFILE* f, int count, void** planes) { return RQX_all_putline(f, count, planes); }

int getrleline_sut(GFILE* f, int, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  if (f->flags & RQX_F_RESAMPLING) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "run-length lines while resampling");
    return 0;
  }
  return RQX_getrleline_from_tiles(f, planes ? planes[0] : nullptr);
}

int seek_sut(GFILE* f, int line) {
  if (line < 0) {
    RQX_FAIL(f, RQX_PAST_END, "super-tile catalogue: seek");
    return 1;
  }
  f->current_line = line;
  return 0;
}

void rewind_sut(GFILE* f) { f->current_line = 0; }

int64_t getimageoff_sut(GFILE* f) {
  GFILE* sub = RQX_get_subfile(f);
  return sub ? sub->getimageoff(sub) : 0;
}

// Work on the sub-file of tile 0 of the active level; the catalogue takes its status.
template <typename Work>
int on_first_subfile(GFILE* f, Work work) {
  GFILE* sub = RQX_sut_first_subfile(f);
  if (!sub) return 1;
  int r = work(sub);
  if (r && rqx_last_status()) RQX_FAIL(f, rqx_last_status(), "super-tile catalogue: sub-file");
  return r;
}

int gethdr_sut(GFILE* f, int id, void* value) {
  SUT_STATE* s = sut_state(f);
  int32_t* v = static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_MATRIX: return 0;
    case RQX_HDR_TILE_SIZE: *v = int32_t(f->tile->tile_width); return 0;
    case RQX_HDR_TILES_ACROSS: *v = s->active->tiles_across; return 0;
    case RQX_HDR_TILES_DOWN: *v = s->active->tiles_down; return 0;
    case RQX_HDR_OVERVIEWS: *v = s->overviews(); return 0;
    default: return on_first_subfile(f, [&](GFILE* sub) { return rqx_get_hdr_data(sub, id, value); });
  }
}

int sethdr_sut(GFILE* f, int id, void* value) {
  SUT_STATE* s = sut_state(f);
  int32_t v = *static_cast<int32_t*>(value);
  switch (id) {
    case RQX_HDR_WIDTH: case RQX_HDR_HEIGHT: case RQX_HDR_DATA_TYPE: {
      // The catalogue's text sets its size and kind: the core's copy is put back, and a
      // caller that means another one is told so (its lines would not fit the image's).
      int32_t own = id == RQX_HDR_WIDTH ? s->active->imagex
                    : id == RQX_HDR_HEIGHT ? s->active->imagey
                                           : s->levels.front()->data_type;
      f->width = s->active->imagex;
      f->height = s->active->imagey;
      f->data_type = s->levels.front()->data_type;
      if (v == own) return 0;
      RQX_FAIL(f, RQX_BAD_VALUE, "super-tile catalogue: size and data type are the catalogue's");
      return 1;
    }
    case RQX_HDR_MATRIX: case RQX_HDR_TILES_ACROSS: case RQX_HDR_TILES_DOWN: case RQX_HDR_STANDARD:
    case RQX_HDR_BANDS: case RQX_HDR_BITS:
      return 0;
    case RQX_HDR_TILE_SIZE: {
      // The core has already taken the value into the tile record (0 drops it): the
      // level's comes back.
      if ((!f->tile || !(f->flags & RQX_F_TILED)) &&
          RQX_init_tile_struct(f, uint32_t(s->active->tilesize), uint32_t(s->active->tilesize)))
        return 1;
      f->flags |= RQX_F_TILED;
      GTILE* t = f->tile;
      t->tile_width = t->tile_height = uint32_t(s->active->tilesize);
      t->tiles_across = s->active->tiles_across;
      t->tiles_down = s->active->tiles_down;
      return v == s->active->tilesize ? 0 : 1;
    }
    default: return on_first_subfile(f, [&](GFILE* sub) { return rqx_set_hdr_data(sub, id, value); });
  }
}

int getstat_sut(GFILE* f, GSTAT* stat) {
  GSTAT own = *stat;
  int r = on_first_subfile(f, [&](GFILE* sub) { return rqx_get_stat(sub, stat); });
  // The catalogue's geometry, not the sub-file's.
  stat->width = own.width;
  stat->height = own.height;
  stat->tile_width = own.tile_width;
  stat->tiles_across = own.tiles_across;
  stat->tiles_down = own.tiles_down;
  stat->active_ov = own.active_ov;
  stat->num_images = own.num_images;
  stat->active_image = own.active_image;
  stat->num_overviews = sut_state(f)->overviews();
  return r;
}

int setstat_sut(GFILE* f, GSTAT*) {
  // The layout of a catalogue is its text: the core's changes to the tiling are undone.
  RQX_sut_select_level(f, sut_state(f)->active);
  RQX_FAIL(f, RQX_UNSUPPORTED, "super-tile catalogue: set layout");
  return 1;
}

int getvlt_sut(GFILE* f, GVLT* vlt) {
  return on_first_subfile(f, [&](GFILE* sub) { return rqx_get_vlt(sub, vlt); });
}

int getformat_sut(GFILE* f) { return sut_state(f)->levels.front()->data_type; }

int getpacket_sut(GFILE* f, void* argument) {
  return on_first_subfile(f, [&](GFILE* sub) { return rqx_get_packet_data(sub, argument); });
}

int putpacket_sut(GFILE* f, void* argument) {
  return on_first_subfile(f, [&](GFILE* sub) { return rqx_put_packet_data(sub, argument); });
}

int wrthdr_sut(GFILE* f) {
  int r = on_first_subfile(f, [&](GFILE* sub) { return rqx_write_header(sub); });
  if (!r) f->flags |= RQX_F_HEADER_WRITTEN;
  return r;
}

int setactiveov_sut(GFILE* f, int index) {
  SUT_STATE* s = sut_state(f);
  SUT_LEVEL* level = nullptr;
  if (index < 0) {
    level = s->levels.front().get();
    index = -1;
  } else if (index < s->overviews()) {
    level = s->levels[size_t(index) + 1].get();
  } else {
    return 1;
  }
  RQX_sut_select_level(f, level);
  f->active_ov = index;
  return 0;
}

int getnumimages_sut(GFILE*) { return 0; }

int setactiveimage_sut(GFILE* f, int index) {
  if (index == 0) return 0;
  if (index == -1) return 1;
  RQX_FAIL(f, RQX_UNSUPPORTED, "super-tile catalogue: images");
  return 1;
}

// Planes of a whole line of a file's data type.
int line_planes(const GFILE* f) {
  if (rqx_three_band_type(f->data_type)) return 3;
  if (rqx_four_band_type(f->data_type)) return 4;
  return f->bands >= 5 ? f->bands : 1;
}

// One level of a copy: every line of the source's active level to the destination's.
int copy_level(GFILE* source, GFILE* destination) {
  int planes = std::max(line_planes(source), line_planes(destination));
  size_t bytes = std::max(RQX_line_bytes(source, source->width), RQX_line_bytes(destination, destination->width));
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<void*> p;
  try {
    buffers.assign(size_t(planes), std::vector<unsigned char>(bytes, 0));
    for (auto& b : buffers) p.push_back(b.data());
  } catch (const std::bad_alloc&) {
    RQX_FAIL(destination, RQX_NO_MEMORY, "rqx_copy_data");
    return 1;
  }
  if (rqx_tell(source) != 0 && rqx_seek(source, 0)) return 1;
  if (rqx_tell(destination) != 0 && rqx_seek(destination, 0)) return 1;
  for (int32_t y = 0; y < source->height; ++y) {
    if (rqx_get_multiband_line(source, planes, p.data())) return 1;
    if (rqx_put_multiband_line(destination, planes, p.data())) return 1;
  }
  return 0;
}

}  // namespace

void RQX_sut_select_level(GFILE* f, SUT_LEVEL* level) {
  SUT_STATE* s = sut_state(f);
  s->active = level;
  f->width = level->imagex;
  f->height = level->imagey;
  GTILE* t = f->tile;
  t->tile_width = t->tile_height = uint32_t(level->tilesize);
  t->tiles_across = level->tiles_across;
  t->tiles_down = level->tiles_down;
  std::free(t->row_buffer);
  t->row_buffer = nullptr;
  t->row_capacity = 0;
  t->row_state = RQX_ROW_NONE;
  t->row_first_line = 0;
  RQX_forget_tile_rle_row(t);
  f->current_line = 0;
}

int RQX_sut_copy_data(GFILE* source, GFILE* destination) {
  int32_t overviews = 0;
  if (rqx_get_hdr_data(source, RQX_HDR_OVERVIEWS, &overviews) || overviews < 0) overviews = 0;
  for (int level = -1; level < overviews; ++level) {
    if (rqx_set_active_ov(source, level) || rqx_set_active_ov(destination, level)) {
      // A side without this overview says none of its own.
      if (!source->status && !destination->status) RQX_FAIL(destination, RQX_NO_OVERVIEW, "rqx_copy_data");
      return 1;
    }
    if (copy_level(source, destination)) return 1;
  }
  if (overviews > 0) {
    rqx_set_active_ov(source, -1);
    rqx_set_active_ov(destination, -1);
  }
  return 0;
}

void RQX_sut_set_slots(GFILE* f) {
  f->getline = getline_sut;
  f->getlinefromtile = RQX_getline_from_tiles;
  f->getrleline = getrleline_sut;
  f->gettile = gettile_sut;
  f->gettile16 = gettile16_sut;
  f->putline = putline_sut;
  f->puttile = puttile_sut;
  f->puttile16 = puttile16_sut;
  f->seek = seek_sut;
  f->rewind = rewind_sut;
  f->getimageoff = getimageoff_sut;
  f->gethdr = gethdr_sut;
  f->sethdr = sethdr_sut;
  f->getstat = getstat_sut;
  f->setstat = setstat_sut;
  f->getvlt = getvlt_sut;
  f->getformat = getformat_sut;
  f->getpacket = getpacket_sut;
  f->putpacket = putpacket_sut;
  f->wrthdr = wrthdr_sut;
  f->setactiveov = setactiveov_sut;
  f->getnumimages = getnumimages_sut;
  f->setactiveimage = setactiveimage_sut;
  f->close = close_sut;
  f->freespecs = freespecs_sut;
}
