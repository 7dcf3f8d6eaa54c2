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
// With `counting` set, runs past the room are counted instead of failing, so that `used`
// ends as the runs the whole text needs.
struct RunWriter {
  uint16_t* out;
  size_t room;        // runs the buffer holds
  size_t used = 0;
  int value = 0;      // value of the run being counted
  uint32_t length = 0;
  bool counting = false;

  bool emit(uint32_t n) {
    if (used < room) out[used] = uint16_t(n);
    else if (!counting) return false;
    ++used;
    return true;
  }
  // Starts the next line: its first run is of 0-pixels.
  void next_line() {
    value = 0;
    length = 0;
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

// `whole_tiles`: the call reads a whole tile, which tiled files are made of.
bool rle_allowed(GFILE* f, const TIFF_SPECS* t, const char* what, bool whole_tiles = false) {
  if (f->flags & RQX_F_RESAMPLING) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "No squetch for RLE lines");
    return false;
  }
  if ((f->flags & RQX_F_TILED) && !whole_tiles) {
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

// Appends `width` pixels of a row from the codec's runs (the first of 0 bits in the file,
// which BlackIsZero files take for black, the library's 1), cut at the width; a row whose
// runs end early goes on in 0 bits, as its packed form does. *done: the pixels appended.
// False when the buffer is full.
bool put_fax_runs(RunWriter& w, const TIFF_SPECS* t, const uint16_t* in, size_t count, uint32_t width, uint64_t* done) {
  const int zero_bit = t->photometric == GTIFF_PHOTO_BLACK_IS_ZERO ? 1 : 0;
  int v = zero_bit;
  uint64_t& x = *done;
  for (size_t i = 0; i < count && x < width; ++i, v ^= 1) {
    uint32_t n = uint32_t(std::min<uint64_t>(in[i], width - x));
    if (!w.run(v, n)) return false;
    x += n;
  }
  if (x < width) {
    if (!w.run(zero_bit, uint32_t(width - x))) return false;
    x = width;
  }
  return true;
}

// Appends pixels x0 to x0 + width - 1 of a stored row (first pixel in the top bit); *done:
// the pixels appended. False when the buffer is full.
bool put_stored_pixels(RunWriter& w, const TIFF_SPECS* t, const unsigned char* row, uint32_t x0, uint32_t width,
                       uint64_t* done) {
  // Runs count black (1) pixels; BlackIsZero files store black as 0.
  int black_bit = t->photometric == GTIFF_PHOTO_BLACK_IS_ZERO ? 0 : 1;
  uint64_t& x = *done;
  for (; x < width; ++x) {
    uint32_t p = x0 + uint32_t(x);
    if (!w.pixel(((row[p >> 3] >> (7 - (p & 7))) & 1) == black_bit)) return false;
  }
  return true;
}

// Too small a buffer: an estimate of what the whole line needs from the pixels that fitted.
int buffer_too_small(GFILE* f, int32_t size, uint64_t done, uint32_t width) {
  f->rle_count = done == 0 ? size + 128 : int32_t(int64_t(size) * width / int64_t(done) + 128);
  RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "rle buffer");
  return 0;
}

// The current row of a fax-coded strip, copied from its decoded runs.
int fax_rle_line(GFILE* f, uint16_t* runs, int32_t* size) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  size_t count = 0;
  const uint16_t* in = RQX_tiff_fax_row_runs(f, t, uint32_t(f->current_line), &count);
  if (!in) return 0;
  RunWriter w{runs, size_t(*size) / 2};
  uint64_t x = 0;
  if (!put_fax_runs(w, t, in, count, t->width, &x) || !w.finish()) return buffer_too_small(f, *size, x, t->width);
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
  if (f->status) return 0;
  // Lines of a tiled image are joined from the run-length tiles of their row of tiles.
  if ((f->flags & RQX_F_TILED) && !(f->flags & RQX_F_RESAMPLING))
    return RQX_getrleline_from_tiles(f, planes ? planes[0] : nullptr);
  if (!rle_allowed(f, t, "No RLE line this file")) return 0;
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
  uint64_t x = 0;
  if (!put_stored_pixels(w, t, row, 0, t->width, &x) || !w.finish()) return buffer_too_small(f, size, x, t->width);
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
// lines one after another, each beginning with a 0-run and of an odd count; rows of edge
// tiles are as wide, and edge tiles as tall, as the image is there. Fax-coded tiles give
// their rows straight from the decoded runs. A buffer too small (or none) is answered
// with the exact size the tile needs. The current line advances only when the whole tile
// was delivered.
int RQX_tiff_getrletile(GFILE* f, int, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (RQX_gettile_error_check(f)) return 0;
  if (!t || !(t->flags & GTIFF_TILED) || !t->tile_width || !t->tile_length) {
    RQX_FAIL(f, RQX_UNTILED, "tifrle");
    return 0;
  }
  if (!rle_allowed(f, t, "No RLE line this file", true)) return 0;
  int32_t index = f->current_line;
  if (uint64_t(index) >= uint64_t(t->tiles_across) * t->tiles_down) {
    RQX_FAIL(f, RQX_PAST_END, "tifrle");
    return 0;
  }
  uint16_t* runs = planes ? static_cast<uint16_t*>(planes[0]) : nullptr;
  int32_t size = runs ? std::max(f->rle_count, 0) : 0;
  uint32_t x0 = uint32_t(index % int32_t(t->tiles_across)) * t->tile_width;
  uint32_t y0 = uint32_t(index / int32_t(t->tiles_across)) * t->tile_length;
  uint32_t across = std::min(t->tile_width, t->width - x0);
  uint32_t down = std::min(t->tile_length, t->height - y0);
  RunWriter w{runs, size_t(size) / 2};
  w.counting = true;
  for (uint32_t r = 0; r < down; ++r) {
    uint64_t x = 0;
    w.next_line();
    if (RQX_tiff_is_fax(t)) {
      size_t count = 0;
      const uint16_t* in = RQX_tiff_fax_block_row_runs(f, t, index, t->tile_width, down, r, &count);
      if (!in) return 0;
      put_fax_runs(w, t, in, count, across, &x);
    } else {
      const unsigned char* row = RQX_tiff_stored_row(f, t, 0, y0 + r);
      if (!row) return 0;
      put_stored_pixels(w, t, row, x0, across, &x);
    }
    w.finish();
  }
  if (w.used > w.room) {
    f->rle_count = int32_t(std::min<uint64_t>(uint64_t(w.used) * 2, 0x7FFFFFFF));
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "rle buffer");
    return 0;
  }
  f->rle_count = int32_t(w.used * 2);
  ++f->current_line;
  return 1;
}
