// Raw (headerless) files: a plain array of lines whose geometry the caller gives, read
// and written through the same line and tile calls as every other format. Nothing in a
// raw file can be probed, so it has open functions of its own and no registration; it
// keeps no private record, and its reads go straight to the file without the read checks.
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "rqx/rqx_module.h"

namespace {

// A line of width x bytes per pixel bytes must fit the record's 32-bit width.
bool geometry_ok(int width, int height, int bytes_per_pixel, int64_t data_offset) {
  return width > 0 && height > 0 && bytes_per_pixel > 0 && data_offset >= 0 &&
         static_cast<int64_t>(width) * bytes_per_pixel <= INT32_MAX;
}

uint64_t tile_bytes(const GFILE* f) {
  return static_cast<uint64_t>(f->tile->tile_width) * f->tile->tile_height;
}

// ---- The raw slots ----------------------------------------------------------------------

void RQX_raw_rewind(GFILE* f) {
  f->fseek(f->file, f->image_offset, 0);
  f->current_line = 0;
}

int RQX_raw_seek(GFILE* f, int line) {
  if (RQX_squetch_seek(f, line, "Raw Squetch", &line) < 0) return 1;
  if (line < 0 || line >= f->height) {
    // A line before the first would position inside whatever precedes the data.
    RQX_FAIL(f, RQX_PAST_END, "Raw Seek");
    return 1;
  }
  if (line == 0) RQX_seek_to_data0(f);
  else if (!(f->flags & RQX_F_TILED)) f->fseek(f->file, f->image_offset + static_cast<int64_t>(line) * f->width, 0);
  f->current_line = line;
  return 0;
}

// The process's standard input stays open for the rest of the program.
void RQX_raw_close(GFILE* f) {
  if (f->file == stdin) f->file = nullptr;
}

int RQX_raw_getline(GFILE* f, int count, void** planes) {
  if (count != 1) return 0;
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Raw getline");
    return 0;
  }
  size_t n = static_cast<size_t>(f->width);
  return f->fread(planes[0], 1, n, f->file) == n ? f->width : 0;
}

int RQX_raw_putline(GFILE* f, int count, void** planes) {
  if (count != 1) return 0;
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Raw putline");
    return 0;
  }
  size_t n = static_cast<size_t>(f->width);
  return f->fwrite(planes[0], 1, n, f->file) == n ? f->width : 0;
}

int RQX_raw_gettile(GFILE* f, int count, void** planes) {
  if (count != 1) return 0;
  if (!(f->flags & RQX_F_TILED) || !f->tile) {
    RQX_FAIL(f, RQX_UNTILED, "Raw gettile");
    return 0;
  }
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Raw gettile");
    return 0;
  }
  uint64_t n = tile_bytes(f);
  if (n == 0 || n > INT32_MAX) return 0;
  return f->fread(planes[0], 1, n, f->file) == n ? static_cast<int>(n) : 0;
}

int RQX_raw_wrthdr(GFILE* f) {
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int RQX_raw_puttile(GFILE* f, int count, void** planes) {
  if (count != 1) return 0;
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "Raw puttile");
    return 0;
  }
  if (!(f->flags & RQX_F_TILED) || !f->tile) {
    RQX_FAIL(f, RQX_UNTILED, "Raw puttile");
    return 0;
  }
  if (!(f->flags & RQX_F_HEADER_WRITTEN)) f->wrthdr(f);
  // The current line counts the tiles written.
  if (f->current_line < 0 ||
      static_cast<int64_t>(f->current_line) >= static_cast<int64_t>(f->tile->tiles_across) * f->tile->tiles_down) {
    RQX_FAIL(f, RQX_PAST_END, "Raw puttile");
    return 0;
  }
  if (!planes || !planes[0]) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Raw puttile");
    return 0;
  }
  uint64_t n = tile_bytes(f);
  if (n == 0 || n > INT32_MAX) return 0;
  return f->fwrite(planes[0], 1, n, f->file) == n ? static_cast<int>(n) : 0;
}

int RQX_raw_gethdr(GFILE*, int id, void* value) {
  *static_cast<int32_t*>(value) = id == RQX_HDR_PIXEL_CLASS ? 1 : 0;
  return 0;
}

int RQX_raw_getstat(GFILE*, GSTAT*) { return 0; }

void RQX_raw_freespecs(GFILE*) {}

void install_raw_slots(GFILE* f) {
  f->seek = RQX_raw_seek;
  f->rewind = RQX_raw_rewind;
  f->close = RQX_raw_close;
  f->getline = RQX_raw_getline;
  f->putline = RQX_raw_putline;
  f->gettile = RQX_raw_gettile;
  f->puttile = RQX_raw_puttile;
  f->gethdr = RQX_raw_gethdr;
  f->getstat = RQX_raw_getstat;
  f->freespecs = RQX_raw_freespecs;
  f->wrthdr = RQX_raw_wrthdr;
}

void set_geometry(GFILE* f, int width, int height, int bytes_per_pixel, int64_t data_offset) {
  f->standard = RQX_STD_RAW;
  f->width = width * bytes_per_pixel;
  f->height = height;
  f->bands = 1;
  f->bits = 8 * bytes_per_pixel;
  f->image_offset = data_offset;
  install_raw_slots(f);
}

// The write open takes a file handle on an existing file, the read and modify opens a stream.
enum class Kind { WRITE, READ, MODIFY };

GFILE* open_raw(Kind kind, const char* name, int width, int height, int bytes_per_pixel, int64_t data_offset) {
  rqx_set_last_status(0);
  RQX_read_debug_env();
  if (!geometry_ok(width, height, bytes_per_pixel, data_offset)) {
    rqx_set_last_status(RQX_BAD_SIZE);
    RQX_DEBUG_MSG(RQX_BAD_SIZE, name);
    return nullptr;
  }
  GFILE* f = RQX_new_record();
  if (!f) {
    rqx_set_last_status(RQX_NO_MEMORY);
    RQX_DEBUG_MSG(RQX_NO_MEMORY, name);
    return nullptr;
  }
  if (kind == Kind::WRITE) {
    RQX_setup_WIN_funcs(f);
    f->file = name ? CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0)
                   : GetStdHandle(STD_OUTPUT_HANDLE);
  } else {
    RQX_setup_stdio_funcs(f);
    f->file = name ? f->fopen(name, kind == Kind::READ ? "rb" : "r+b") : stdin;
  }
  if (!f->file) {
    RQX_free_record(f);
    rqx_set_last_status(RQX_OPEN_FAILED);
    RQX_DEBUG_MSG(RQX_OPEN_FAILED, name);
    return nullptr;
  }
  switch (kind) {
    case Kind::WRITE:
      f->open_mode = RQX_MODE_WRITE;
      f->flags = RQX_F_RAW;  // exactly: a raw file written is never smoothed
      break;
    case Kind::READ:
      f->open_mode = RQX_MODE_READ;
      f->flags |= RQX_F_RAW;
      break;
    case Kind::MODIFY:
      f->open_mode = RQX_MODE_MODIFY;
      f->flags |= RQX_F_HEADER_WRITTEN;
      break;
  }
  set_geometry(f, width, height, bytes_per_pixel, kind == Kind::WRITE ? 0 : data_offset);
  if (kind != Kind::WRITE) f->fseek(f->file, data_offset, 0);
  return f;
}

}  // namespace

GFILE* rqx_open_raw_w(const char* name, int width, int height, int bytes_per_pixel) {
  return open_raw(Kind::WRITE, name, width, height, bytes_per_pixel, 0);
}

GFILE* rqx_open_raw_r(const char* name, int width, int height, int bytes_per_pixel, int64_t data_offset) {
  return open_raw(Kind::READ, name, width, height, bytes_per_pixel, data_offset);
}

GFILE* rqx_open_raw_m(const char* name, int width, int height, int bytes_per_pixel, int64_t data_offset) {
  return open_raw(Kind::MODIFY, name, width, height, bytes_per_pixel, data_offset);
}
