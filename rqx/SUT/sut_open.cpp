// Opening a super-tile catalogue for reading and for writing, creating its sub-files, and
// the bounded cache of open sub-files through which tiles reach them. Sub-files are opened
// through the library by the names the catalogue gives, as any caller's names are.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/env.h"
#include "rqx/SUT/sut.h"

namespace {

int64_t open_ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Sub-files being opened by this thread's catalogue opens and tile calls. A sub-file is an
// ordinary raster file: one that is a catalogue again (the catalogue itself, or one that
// names this one) is refused, or the opens would never end.
thread_local int subfile_opens = 0;

struct SubfileOpen {
  SubfileOpen() { ++subfile_opens; }
  ~SubfileOpen() { --subfile_opens; }
};

bool refuse_nested(GFILE* f) {
  if (subfile_opens == 0) return false;
  RQX_FAIL(f, RQX_NOT_STANDARD, "super-tile catalogue: a sub-file is a catalogue");
  return true;
}

bool write_mode(const GFILE* f) { return (f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) != 0; }

// The private record and the line buffer; false with the status set.
bool make_state(GFILE* f) {
  auto* specs = static_cast<SUT_SPECS*>(std::calloc(1, sizeof(SUT_SPECS)));
  if (specs) specs->state = new (std::nothrow) SUT_STATE;
  if (!f->text_line) f->text_line = static_cast<char*>(std::calloc(SUT_LINE_BUFFER, 1));
  if (!specs || !specs->state || !f->text_line) {
    if (specs) delete specs->state;
    std::free(specs);
    RQX_FAIL(f, RQX_NO_MEMORY, "super-tile catalogue");
    return false;
  }
  std::free(f->specs);
  f->specs = specs;
  return true;
}

void set_tiles(GFILE* f, const SUT_LEVEL& level) {
  f->width = level.imagex;
  f->height = level.imagey;
  f->tile->tile_width = f->tile->tile_height = uint32_t(level.tilesize);
  f->tile->tiles_across = level.tiles_across;
  f->tile->tiles_down = level.tiles_down;
}

// Width, height and tiling of the catalogue from level 0; false with the status set.
bool take_level0(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  const SUT_LEVEL& l0 = *s->levels.front();
  f->width = l0.imagex;
  f->height = l0.imagey;
  if (RQX_init_tile_struct(f, uint32_t(l0.tilesize), uint32_t(l0.tilesize))) return false;
  set_tiles(f, l0);
  f->flags |= RQX_F_TILED | RQX_F_SUT;
  f->active_ov = -1;
  f->current_line = 0;
  for (auto& l : s->levels) {
    try {
      l->open.assign(size_t(l->subfiles), nullptr);
    } catch (const std::bad_alloc&) {
      RQX_FAIL(f, RQX_NO_MEMORY, "super-tile catalogue");
      return false;
    }
    l->current = -1;
    l->open_count = 0;
    l->open_limit = SUT_OPEN_LIMIT;
  }
  return true;
}

void close_subfile(GFILE* f, SUT_LEVEL* level, int32_t k) {
  GFILE*& sub = level->open[size_t(k)];
  if (!sub) return;
  rqx_close(sub);
  // What a sub-file could not finish is the catalogue's failure too.
  if (rqx_last_status() && !f->status) RQX_FAIL(f, rqx_last_status(), level->names[size_t(k)].c_str());
  sub = nullptr;
  --level->open_count;
  if (level->current == k) level->current = -1;
}

void close_all(GFILE* f, SUT_LEVEL* level) {
  for (int32_t k = 0; k < int32_t(level->open.size()); ++k) close_subfile(f, level, k);
}

// A sub-file must have the size and tiling the catalogue gives it and the catalogue's kind
// of pixels: the catalogue's tile buffers are handed to its tile slots as they are.
bool subfile_fits(GFILE* f, const SUT_LEVEL& level, int32_t k, GFILE* sub, bool pixels_known) {
  int32_t width = 0, height = 0, type = 0;
  RQX_sut_subfile_size(level, k, &width, &height);
  bool ok = sub->width == width && sub->height == height && (sub->flags & RQX_F_TILED) && sub->tile &&
            sub->tile->tile_width == uint32_t(level.tilesize) && sub->tile->tile_height == uint32_t(level.tilesize);
  if (ok && pixels_known) {
    ok = rqx_get_hdr_data(sub, RQX_HDR_DATA_TYPE, &type) == 0 && type == f->data_type && sub->bands == f->bands &&
         sub->bits == f->bits;
  }
  if (!ok) RQX_FAIL(f, RQX_NOT_STANDARD, level.names[size_t(k)].c_str());
  return ok;
}

GFILE* open_by_mode(GFILE* f, const std::string& name) {
  SubfileOpen nested;
  if (!write_mode(f)) return (f->open_mode == RQX_MODE_MODIFY) ? rqx_open_m(name.c_str()) : rqx_open_r(name.c_str());
  GFILE* sub = rqx_open_m(name.c_str());
  if (sub) rqx_flush(sub);
  return sub;
}

// Opens sub-file k of a level into the cache; false with the status set.
bool open_subfile(GFILE* f, SUT_LEVEL* level, int32_t k) {
  if (level->open_count >= level->open_limit && level->open_limit / 2 >= 1) {
    int32_t to_close = level->open_limit / 2;
    for (int32_t i = 0; i < int32_t(level->open.size()) && to_close > 0; ++i) {
      if (!level->open[size_t(i)]) continue;
      close_subfile(f, level, i);
      --to_close;
    }
    if (f->status) return false;
  }
  const std::string& name = level->names[size_t(k)];
  GFILE* sub = open_by_mode(f, name);
  if (!sub && rqx_last_status() == RQX_OPEN_FAILED && level->open_count > 0) {
    // Out of file handles: keep fewer sub-files open from now on, and try once more.
    if (level->open_count < level->open_limit) level->open_limit = std::max(1, int(level->open_count * 0.8));
    close_all(f, level);
    if (f->status) return false;
    sub = open_by_mode(f, name);
  }
  if (!sub) {
    int32_t status = rqx_last_status() ? rqx_last_status() : RQX_OPEN_FAILED;
    RQX_FAIL(f, status, name.c_str());
    return false;
  }
  if (!subfile_fits(f, *level, k, sub, true)) {
    rqx_close(sub);
    return false;
  }
  level->open[size_t(k)] = sub;
  ++level->open_count;
  return true;
}

// Level 0's first sub-file gives the catalogue its pixels: bands, bits, line records,
// standard, data type and colour table.
bool probe_first_subfile(GFILE* f) {
  SUT_LEVEL* l0 = sut_state(f)->levels.front().get();
  SubfileOpen nested;
  GFILE* sub = (f->open_mode == RQX_MODE_MODIFY) ? rqx_open_m(l0->names[0].c_str()) : rqx_open_r(l0->names[0].c_str());
  if (!sub) {
    RQX_FAIL(f, rqx_last_status() ? rqx_last_status() : RQX_OPEN_FAILED, l0->names[0].c_str());
    return false;
  }
  bool ok = subfile_fits(f, *l0, 0, sub, false);
  if (ok) {
    f->bands = sub->bands;
    f->bits = sub->bits;
    f->flags = (f->flags & ~RQX_F_LINE_RECORDS) | (sub->flags & RQX_F_LINE_RECORDS);
    f->standard = sub->standard;
    int32_t type = 0;
    rqx_get_hdr_data(sub, RQX_HDR_DATA_TYPE, &type);
    f->data_type = type;
    if (sub->colour_lookup) {
      f->colour_lookup = static_cast<unsigned char*>(std::malloc(256 * 3));
      if (!f->colour_lookup) {
        RQX_FAIL(f, RQX_NO_MEMORY, "super-tile catalogue");
        ok = false;
      } else {
        std::memcpy(f->colour_lookup, sub->colour_lookup, 256 * 3);
      }
    }
  }
  rqx_close(sub);
  return ok;
}

// Releases the module's record after an open that failed (the core frees the rest).
void drop_state(GFILE* f) {
  if (!f->specs) return;
  if (SUT_STATE* s = sut_state(f))
    for (auto& l : s->levels) close_all(f, l.get());
  freespecs_sut(f);
}

}  // namespace

SUT_STATE* sut_state(const GFILE* f) {
  return f->specs ? static_cast<SUT_SPECS*>(f->specs)->state : nullptr;
}

bool RQX_sut_locate(const SUT_LEVEL& l, int64_t tile, int32_t* subfile, int32_t* within) {
  if (l.tiles_across <= 0 || tile < 0 || tile >= int64_t(l.tiles_across) * l.tiles_down) return false;
  int64_t c = tile % l.tiles_across, r = tile / l.tiles_across;
  int64_t k = c / l.tilesx + (r / l.tilesy) * l.subfiles_across;
  int32_t width = 0, height = 0;
  RQX_sut_subfile_size(l, int32_t(k), &width, &height);
  int64_t sub_across = open_ceil_div(width, l.tilesize);
  *subfile = int32_t(k);
  *within = int32_t((r % l.tilesy) * sub_across + c % l.tilesx);
  return true;
}

void RQX_sut_subfile_size(const SUT_LEVEL& l, int32_t k, int32_t* width, int32_t* height) {
  int32_t column = k % l.subfiles_across, row = k / l.subfiles_across;
  *width = column == l.subfiles_across - 1 ? int32_t(l.imagex - int64_t(l.subfiles_across - 1) * l.subfile_width)
                                           : l.subfile_width;
  *height = row == l.subfiles_down - 1 ? int32_t(l.imagey - int64_t(l.subfiles_down - 1) * l.subfile_height)
                                       : l.subfile_height;
}

GFILE* RQX_open_su_tile_r(GFILE* f, const char*, int, int) {
  if (refuse_nested(f) || !make_state(f)) return nullptr;
  if (RQX_sut_parse(f) || !take_level0(f) || !probe_first_subfile(f)) {
    drop_state(f);
    return nullptr;
  }
  RQX_sut_set_slots(f);
  return f;
}

int RQX_open_su_tile_w(GFILE* f) {
  if (refuse_nested(f) || !make_state(f)) return 0;
  SUT_STATE* s = sut_state(f);
  int32_t standard = int32_t(plat_getenv_int("RQX_STANDARD", 0));
  if (RQX_sut_parse(f) || !take_level0(f)) {
    drop_state(f);
    return 0;
  }
  for (auto& l : s->levels) {
    l->standard = standard;
    if (!l->format_given) l->data_type = RQX_DT_BYTE;
  }
  f->standard = standard;
  f->data_type = s->levels.front()->data_type;
  f->flags |= RQX_F_HEADER_WRITTEN;
  for (auto& l : s->levels) {
    if (RQX_sutile_create_subfiles(f, l.get())) {
      drop_state(f);
      return 0;
    }
  }
  RQX_sut_set_slots(f);
  return 1;
}

int RQX_sutile_create_subfiles(GFILE* f, SUT_LEVEL* l) {
  bool level0 = l == sut_state(f)->levels.front().get();
  for (int32_t k = 0; k < l->subfiles; ++k) {
    const char* name = l->names[size_t(k)].c_str();
    GFILE* sub = nullptr;
    {
      SubfileOpen nested;
      sub = f->open_mode == RQX_MODE_WRITE_MODIFY ? rqx_open_mn(name) : rqx_open_w(name);
    }
    if (!sub) {
      RQX_FAIL(f, rqx_last_status() ? rqx_last_status() : RQX_OPEN_FAILED, name);
      return 1;
    }
    int32_t width = 0, height = 0;
    RQX_sut_subfile_size(*l, k, &width, &height);
    bool ok = rqx_set_hdr_data(sub, RQX_HDR_STANDARD, &l->standard) == 0 &&
              rqx_set_hdr_data(sub, RQX_HDR_DATA_TYPE, &l->data_type) == 0 &&
              rqx_set_hdr_data(sub, RQX_HDR_WIDTH, &width) == 0 && rqx_set_hdr_data(sub, RQX_HDR_HEIGHT, &height) == 0 &&
              rqx_set_hdr_data(sub, RQX_HDR_TILE_SIZE, &l->tilesize) == 0;
    if (ok && level0 && k == 0) {
      // The first sub-file stays open for the first tiles and gives the catalogue its
      // bands and bits; its header is written with its first tile.
      f->bands = sub->bands;
      f->bits = sub->bits;
      l->open[0] = sub;
      l->open_count = 1;
      continue;
    }
    // Every other sub-file gets its header now, so that it can be opened again later.
    if (ok) ok = rqx_write_header(sub) == 0;
    int32_t status = ok ? 0 : (rqx_last_status() ? rqx_last_status() : RQX_WRITE_FAILED);
    rqx_close(sub);
    if (!status && rqx_last_status()) status = rqx_last_status();
    if (status) {
      RQX_FAIL(f, status, name);
      return 1;
    }
  }
  return 0;
}

GFILE* RQX_get_subfile(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  SUT_LEVEL* l = s->active;
  int32_t k = 0, within = 0;
  // A tile past the end is no tile of any sub-file.
  if (!RQX_sut_locate(*l, f->current_line, &k, &within)) {
    RQX_FAIL(f, RQX_PAST_END, "super-tile catalogue: tile");
    return nullptr;
  }
  if (!l->open[size_t(k)] && !open_subfile(f, l, k)) return nullptr;
  GFILE* sub = l->open[size_t(k)];
  l->current = k;
  if (rqx_seek(sub, within)) {
    RQX_FAIL(f, rqx_last_status() ? rqx_last_status() : RQX_PAST_END, l->names[size_t(k)].c_str());
    return nullptr;
  }
  return sub;
}

GFILE* RQX_sut_first_subfile(GFILE* f) {
  int32_t tile = f->current_line;
  f->current_line = 0;
  GFILE* sub = RQX_get_subfile(f);
  f->current_line = tile;
  return sub;
}

void RQX_sut_get_major_subfile(GFILE** file) {
  SUT_STATE* s = file && *file ? sut_state(*file) : nullptr;
  if (!s || s->levels.empty() || s->levels.front()->open.empty()) {
    if (file) *file = nullptr;
    return;
  }
  *file = s->levels.front()->open[0];
}

void close_sut(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  if (!s) return;
  for (auto& l : s->levels) {
    close_all(f, l.get());
    l->open.clear();
  }
  freespecs_sut(f);
}

void freespecs_sut(GFILE* f) {
  if (!f->specs) return;
  delete sut_state(f);
  std::free(f->specs);
  f->specs = nullptr;
}
