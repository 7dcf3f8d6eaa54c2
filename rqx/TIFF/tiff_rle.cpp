// Bilevel TIFF rows as the library's run-length lines: unsigned 16-bit runs alternating
// 0-pixels and 1-pixels, beginning and ending with a 0-run (either may be empty), at most
// 32767 a run. Read from uncompressed, PackBits, Modified Huffman and Group 4 strips (the
// fax codings straight from their decoded runs) and whole tiles, written through the row
// writer of those codings. The buffer size in bytes travels in the handle's rle_count.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/TIFF/gtiff.h"

namespace {

constexpr uint32_t kMaxRun = 32767;

// Appends a run of `length` pixels of `value`; false when the buffer is full.
struct RunWriter {
  uint16_t* out;
  size_t room;        // runs the buffer holds
  size_t used = 0;
  int value = 0;      // value of the run being counted
  uint32_t length = 0;

  bool emit(uint32_t n) {
    if (used == room) return false;
    out[used++] = uint16_t(n);
    return true;
  }
  // Ends the current run and starts one of the other value.
  bool flip() {
    if (!emit(length)) return false;
    value ^= 1;
    length = 0;
    return true;
  }
  bool pixel(int v) {
    if (v != value && !flip()) return false;
    if (length == kMaxRun) {
      // A longer stretch goes on after an empty run of the other value.
      if (!flip() || !flip()) return false;
    }
    ++length;
    return true;
  }
  // Appends n pixels of value v.
  bool run(int v, uint32_t n) {
    if (n == 0) return true;
    if (v != value && !flip()) return false;
    while (n > 0) {
      if (length == kMaxRun && (!flip() || !flip())) return false;
      uint32_t take = std::min(n, kMaxRun - length);
      length += take;
      n -= take;
    }
    return true;
  }
  bool finish() {
    bool ends_white = value == 0;
    if (!emit(length)) return false;
    // The line ends with a 0-run.
    return ends_white || emit(0);
  }
};

// Codings with a run-length line path: none, PackBits, and the fax codings but Group 3,
// whose rows are read and written as rows only.
bool has_rle_path(const TIFF_SPECS* t) {
  return t->compression == GTIFF_COMP_NONE || t->compression == GTIFF_COMP_PACKBITS ||
         t->compression == GTIFF_COMP_CCITT_MH || t->compression == GTIFF_COMP_CCITT_G4;
}

bool rle_allowed(GFILE* f, const TIFF_SPECS* t, const char* what) {
  if (f->flags & RQX_F_RESAMPLING) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "No squetch for RLE lines");
    return false;
  }
  if (f->flags & RQX_F_TILED) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "No RLE line for Tiled files");
    return false;
  }
  if (t->samples != 1 || t->bits[0] != 1) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "tiff rle is for binary only");
    return false;
  }
  if (!has_rle_path(t)) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, what);
    return false;
  }
  return true;
}

// Too small a buffer: an estimate of what the whole line needs from the pixels that fitted.
int buffer_too_small(GFILE* f, int32_t size, uint64_t done, uint32_t width) {
  f->rle_count = done == 0 ? size + 128 : int32_t(int64_t(size) * width / int64_t(done) + 128);
  RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "rle buffer");
  return 0;
}

// The current row of a fax-coded strip, copied from its decoded runs. The codec's first
// run is of 0 bits in the file, which BlackIsZero files take for black (the library's 1).
int fax_rle_line(GFILE* f, uint16_t* runs, int32_t* size) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  size_t count = 0;
  const uint16_t* in = RQX_tiff_fax_row_runs(f, t, uint32_t(f->current_line), &count);
  if (!in) return 0;
  RunWriter w{runs, size_t(*size) / 2};
  int v = t->photometric == GTIFF_PHOTO_BLACK_IS_ZERO ? 1 : 0;
  uint64_t x = 0;
  for (size_t i = 0; i < count && x < t->width; ++i, v ^= 1) {
    uint32_t n = uint32_t(std::min<uint64_t>(in[i], t->width - x));
    if (!w.run(v, n)) return buffer_too_small(f, *size, x, t->width);
    x += n;
  }
  if (!w.finish()) return buffer_too_small(f, *size, x, t->width);
  *size = int32_t(w.used * 2);
  return 1;
}

}  // namespace

// Run-length lines of fax-coded strips: compression 4 and compression 2.
int RQX_gtifrle_G4(GFILE* f, uint16_t* runs, int32_t* size) { return fax_rle_line(f, runs, size); }
int RQX_gtifrle_G3b(GFILE* f, uint16_t* runs, int32_t* size) { return fax_rle_line(f, runs, size); }

int RQX_tiff_getrleline(GFILE* f, int, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  getline_error_check(f);
  if (f->status || !rle_allowed(f, t, "No RLE line this file")) return 0;
  int32_t size = f->rle_count;
  uint16_t* runs = static_cast<uint16_t*>(planes[0]);
  if (size < 4 || !runs) {
    f->rle_count = size + 128;
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "rle buffer");
    return 0;
  }
  if (RQX_tiff_is_fax(t)) {
    int32_t used = size;
    int ok = t->compression == GTIFF_COMP_CCITT_G4 ? RQX_gtifrle_G4(f, runs, &used) : RQX_gtifrle_G3b(f, runs, &used);
    if (!ok) return 0;
    f->rle_count = used;
    ++f->current_line;
    return 1;
  }
  const unsigned char* row = RQX_tiff_stored_row(f, t, 0, uint32_t(f->current_line));
  if (!row) return 0;
  RunWriter w{runs, size_t(size) / 2};
  // Runs count black (1) pixels; BlackIsZero files store black as 0.
  int black_bit = t->photometric == GTIFF_PHOTO_BLACK_IS_ZERO ? 0 : 1;
  uint32_t x = 0;
  for (; x < t->width; ++x)
    if (!w.pixel(((row[x >> 3] >> (7 - (x & 7))) & 1) == black_bit)) break;
  if (x < t->width || !w.finish()) return buffer_too_small(f, size, x, t->width);
  f->rle_count = int32_t(w.used * 2);
  ++f->current_line;
  return 1;
}

int RQX_tiff_putrleline(GFILE* f, int, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!rle_allowed(f, t, "RLE line not implemented")) return 0;
  const uint16_t* runs = static_cast<const uint16_t*>(planes[0]);
  size_t count = f->rle_count > 0 ? size_t(f->rle_count) / 2 : 0;
  if (!runs) {
    RQX_FAIL(f, RQX_NO_BUFFER, "rle line");
    return 0;
  }
  // The row in the library's bilevel layout: 16-bit units, the first pixel on top.
  size_t words = (size_t(t->width) + 15) / 16;
  std::vector<uint16_t> row(words, 0);
  uint64_t x = 0;
  for (size_t i = 0; i < count && x < t->width; ++i) {
    uint64_t end = x + runs[i];
    if (end > t->width) end = t->width;
    if (i & 1)
      for (uint64_t p = x; p < end; ++p) row[p / 16] = uint16_t(row[p / 16] | (0x8000u >> (p % 16)));
    x = end;
  }
  if (x < t->width) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "run-length line shorter than the width");
    return 0;
  }
  void* rows[1] = {row.data()};
  if (!RQX_tiff_putline(f, 1, rows)) return 0;
  return int(words * 2);
}

// The rows of a whole tile (the current line is its index, across first) as run-length
// lines one after another; rows of edge tiles are as wide, and edge tiles as tall, as
// the image is there. The current line advances only when the whole tile was delivered.
int RQX_tiff_getrletile(GFILE* f, int, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!t || !(t->flags & GTIFF_TILED) || !t->tile_width || !t->tile_length) {
    RQX_FAIL(f, RQX_UNTILED, "tifrle");
    return 0;
  }
  if (f->flags & RQX_F_RESAMPLING) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "No squetch for RLE lines");
    return 0;
  }
  if (t->samples != 1 || t->bits[0] != 1) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "tiff rle is for binary only");
    return 0;
  }
  if (!has_rle_path(t)) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "No RLE line this file");
    return 0;
  }
  int32_t index = f->current_line;
  if (index < 0 || uint64_t(index) >= uint64_t(t->tiles_across) * t->tiles_down) {
    RQX_FAIL(f, RQX_PAST_END, "tifrle");
    return 0;
  }
  int32_t size = f->rle_count;
  uint16_t* runs = planes ? static_cast<uint16_t*>(planes[0]) : nullptr;
  if (size < 4 || !runs) {
    f->rle_count = size + 128;
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "rle buffer");
    return 0;
  }
  uint32_t x0 = uint32_t(index % int32_t(t->tiles_across)) * t->tile_width;
  uint32_t y0 = uint32_t(index / int32_t(t->tiles_across)) * t->tile_length;
  uint32_t across = std::min(t->tile_width, t->width - x0);
  uint32_t down = std::min(t->tile_length, t->height - y0);
  int black_bit = t->photometric == GTIFF_PHOTO_BLACK_IS_ZERO ? 0 : 1;
  size_t room = size_t(size) / 2, used = 0;
  for (uint32_t r = 0; r < down; ++r) {
    const unsigned char* row = RQX_tiff_stored_row(f, t, 0, y0 + r);
    if (!row) return 0;
    RunWriter w{runs + used, room - used};
    uint32_t x = 0;
    for (; x < across; ++x) {
      uint32_t p = x0 + x;
      if (!w.pixel(((row[p >> 3] >> (7 - (p & 7))) & 1) == black_bit)) break;
    }
    if (x < across || !w.finish()) {
      // Too small: an estimate from the rows that fitted.
      f->rle_count = r == 0 ? size + 128 : int32_t(int64_t(size) * t->tile_length / r + 128);
      RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "rle buffer");
      return 0;
    }
    used += w.used;
  }
  f->rle_count = int32_t(used * 2);
  ++f->current_line;
  return 1;
}
