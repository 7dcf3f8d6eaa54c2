// Run-length lines of tiled images, for every format with tile slots: byte tiles are read
// as pixel lines and converted to (value, count) pairs; the other types are read a row of
// tiles at a time as run lists (the format's getrletile slot) and the runs of one line are
// joined across the tile columns. The row is kept in the tile record's three run-length
// pointers until the record is freed:
//   rle[0]  one block holding each column's tile as run words, `stride` words apart;
//   rle[1]  a RowState (the first line of the row held, the stride, and per column the
//           words its tile delivered);
//   rle[2]  per column the word offsets of its tile lines (a tile row's lines + 1), -1
//           until found.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rqx/rqx_module.h"

namespace {

constexpr uint32_t kMaxPair = 32767;
constexpr uint32_t kMaxRun = 0xFFFF;
constexpr uint16_t kRecordMarker = 0x5900;
// The run words of a row of tiles are held at most this large: a small file whose tiles all
// point at one dense tile must not make a line read take gigabytes. Reading such an image
// as pixels still works.
constexpr size_t kMaxRowBytes = size_t(256) << 20;

struct RowState {
  int64_t first_line;  // first image line of the row held; -1 when none
  size_t stride;       // words of room per column
  size_t columns;
  size_t lines;        // offsets per column: the lines of a tile row, + 1
  size_t used[1];    // words delivered per column (columns entries)
};

uint16_t* row_runs(GTILE* t) { return static_cast<uint16_t*>(t->rle[0]); }
RowState* row_state(GTILE* t) { return static_cast<RowState*>(t->rle[1]); }
int64_t* row_offsets(GTILE* t) { return static_cast<int64_t*>(t->rle[2]); }

// Pixels of tile column c (the last column is cut to the image).
int64_t column_width(GFILE* f, const GTILE* t, int c) {
  int64_t w = t->tile_width;
  if (c == t->tiles_across - 1) w = int64_t(f->width) - int64_t(t->tiles_across - 1) * t->tile_width;
  return w;
}

void free_row(GTILE* t) {
  for (void*& p : t->rle) {
    std::free(p);
    p = nullptr;
  }
}

// Allocates the row's blocks for the tile record's geometry. False with RQX_NO_MEMORY.
bool allocate_row(GFILE* f, GTILE* t) {
  size_t columns = size_t(t->tiles_across);
  // A tile row never holds more lines than the image.
  size_t lines = std::min<size_t>(t->tile_height, size_t(std::max(f->height, 1))) + 1;
  // A first guess; a tile that needs more room gets it when it is read.
  size_t stride = std::clamp<size_t>(size_t(t->tile_width) * t->tile_height / 16, 64, 65536);
  stride = std::max<size_t>(1, std::min(stride, kMaxRowBytes / 2 / std::max<size_t>(columns, 1)));
  t->rle[0] = std::malloc(columns * stride * 2);
  t->rle[1] = std::calloc(1, sizeof(RowState) + columns * sizeof(size_t));
  t->rle[2] = std::malloc(columns * lines * sizeof(int64_t));
  if (!t->rle[0] || !t->rle[1] || !t->rle[2]) {
    free_row(t);
    RQX_FAIL(f, RQX_NO_MEMORY, "run-length tile row");
    return false;
  }
  row_state(t)->first_line = -1;
  row_state(t)->stride = stride;
  row_state(t)->columns = columns;
  row_state(t)->lines = lines;
  return true;
}

// Gives every column at least words of room, moving the columns already held.
bool grow_row(GFILE* f, GTILE* t, size_t words) {
  RowState* st = row_state(t);
  if (words <= st->stride) return true;
  if (words > kMaxRowBytes / 2 / st->columns) {
    RQX_FAIL(f, RQX_NO_MEMORY, "run-length tile row too large");
    return false;
  }
  void* grown = std::realloc(t->rle[0], st->columns * words * 2);
  if (!grown) {
    RQX_FAIL(f, RQX_NO_MEMORY, "run-length tile row");
    return false;
  }
  uint16_t* runs = static_cast<uint16_t*>(grown);
  for (size_t c = st->columns; c-- > 1;) std::memmove(runs + c * words, runs + c * st->stride, st->stride * 2);
  t->rle[0] = grown;
  st->stride = words;
  return true;
}

// Reads the tile row that holds the current line into the row's blocks.
bool load_tile_row(GFILE* f, GTILE* t) {
  RowState* st = row_state(t);
  int32_t line = f->current_line;
  int32_t room = f->rle_count;
  st->first_line = line / int32_t(t->tile_height) * int32_t(t->tile_height);
  std::fill(row_offsets(t), row_offsets(t) + st->columns * st->lines, int64_t(-1));
  bool ok = f->seek(f, int32_t(st->first_line / t->tile_height) * t->tiles_across) == 0 && !f->status;
  for (size_t c = 0; ok && c < st->columns; ++c) {
    st->used[c] = 0;
    for (;;) {
      f->status = 0;
      f->rle_count = int32_t(std::min<size_t>(st->stride * 2, 0x7FFFFFFE));
      void* planes[2] = {row_runs(t) + c * st->stride, nullptr};
      int32_t tile = f->current_line;
      if (f->getrletile(f, 1, planes) && !f->status) break;
      if (f->status != RQX_RLE_BUFFER_SMALL || size_t(f->rle_count) / 2 + 1 <= st->stride) {
        ok = false;
        break;
      }
      // Too small: every column gets the room the tile asked for, and it is read again.
      f->current_line = tile;
      if (!grow_row(f, t, size_t(f->rle_count) / 2 + 1)) {
        ok = false;
        break;
      }
    }
    if (ok) {
      st->used[c] = size_t(f->rle_count) / 2;
      row_offsets(t)[c * st->lines] = 0;
    }
  }
  f->current_line = line;
  f->rle_count = room;
  if (!ok) {
    // The row is not held: the next line loads it again.
    st->first_line = -1;
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "run-length tile row");
  }
  return ok;
}

// The words after line d's runs in a column, walking from the nearest known line; -1
// when the column's data end first. bilevel: runs (odd count, after a 4-word head with
// line records); otherwise (value, count) pairs.
int64_t line_start(GFILE* f, GTILE* t, size_t c, int d, bool bilevel, bool records) {
  int64_t* off = row_offsets(t) + c * row_state(t)->lines;
  const uint16_t* runs = row_runs(t) + c * row_state(t)->stride;
  int64_t used = int64_t(row_state(t)->used[c]);
  int64_t width = column_width(f, t, int(c));
  int k = d;
  while (k > 0 && off[k] < 0) --k;
  for (; k < d; ++k) {
    int64_t p = off[k];
    if (p < 0) return -1;
    if (bilevel && records) p += 4;
    int64_t x = 0, n = 0;
    while (x < width && p + (bilevel ? 1 : 2) <= used) {
      x += bilevel ? runs[p] : runs[p + 1];
      p += bilevel ? 1 : 2;
      ++n;
    }
    if (x != width) return -1;
    if (bilevel && n % 2 == 0) ++p;  // the closing off run
    if (p > used) return -1;
    off[k + 1] = p;
  }
  return off[d];
}

// Appends a pair, merged into the previous one when it holds the same value and the sum
// stays below 0x8000.
void add_pair(std::vector<uint16_t>& out, uint16_t value, uint32_t count) {
  if (out.size() >= 2 && out[out.size() - 2] == value && out.back() + count <= kMaxPair) {
    out.back() = uint16_t(out.back() + count);
    return;
  }
  out.push_back(value);
  out.push_back(uint16_t(count));
}

std::vector<uint16_t>& line_words() {
  thread_local std::vector<uint16_t> words;
  words.clear();
  return words;
}

// Copies a line out, or reports the bytes it needs.
int rle_deliver(GFILE* f, const std::vector<uint16_t>& words, void* buffer) {
  int64_t need = int64_t(words.size()) * 2;
  if (need > f->rle_count) {
    f->rle_count = int32_t(std::min<int64_t>(need, 0x7FFFFFFF));
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "getrleline from tiled");
    return 0;
  }
  std::memcpy(buffer, words.data(), size_t(need));
  f->rle_count = int32_t(need);
  ++f->current_line;
  return 1;
}

// Joins line d of every column of the held row.
int join_columns(GFILE* f, void* buffer, bool bilevel) {
  GTILE* t = f->tile;
  bool records = bilevel && (f->flags & RQX_F_LINE_RECORDS);
  int d = int(f->current_line - row_state(t)->first_line);
  std::vector<uint16_t>& out = line_words();
  if (records) out.assign({kRecordMarker, 0, uint16_t(f->current_line + 1), 0});
  size_t base = out.size();
  for (size_t c = 0; c < size_t(t->tiles_across); ++c) {
    int64_t p = line_start(f, t, c, d, bilevel, records);
    if (p < 0) {
      RQX_FAIL(f, RQX_READ_FAILED, "getrleline from tiled");
      return 0;
    }
    const uint16_t* col = row_runs(t) + c * row_state(t)->stride;
    int64_t used = int64_t(row_state(t)->used[c]);
    int64_t width = column_width(f, t, int(c));
    if (records) p += 4;
    int64_t x = 0;
    for (int k = 0; x < width && p + (bilevel ? 1 : 2) <= used; ++k) {
      if (bilevel) {
        // Each column's line begins with an off run, so colours follow the run's index;
        // empty runs vanish and neighbours of one colour merge.
        rqx_add_run(out, base, k & 1, col[p]);
        x += col[p++];
      } else {
        add_pair(out, col[p], col[p + 1]);
        x += col[p + 1];
        p += 2;
      }
    }
    if (x != width) {
      RQX_FAIL(f, RQX_READ_FAILED, "getrleline from tiled");
      return 0;
    }
  }
  if (bilevel && (out.size() - base) % 2 == 0) out.push_back(0);
  if (records) out[1] = uint16_t(std::min<size_t>(out.size() - base + 2, kMaxRun));
  return rle_deliver(f, out, buffer);
}

}  // namespace

void rqx_add_run(std::vector<uint16_t>& out, size_t base, int colour, int64_t n) {
  if (n <= 0) return;
  size_t k = out.size() - base;
  if (k == 0 && colour == 1) out.push_back(0), k = 1;
  while (n > 0) {
    bool same = k > 0 && int((k - 1) & 1) == colour;
    if (same && out.back() < kMaxRun) {
      int64_t take = std::min<int64_t>(n, kMaxRun - out.back());
      out.back() = uint16_t(out.back() + take);
      n -= take;
      continue;
    }
    if (same) out.push_back(0), ++k;
    int64_t take = std::min<int64_t>(n, kMaxRun);
    out.push_back(uint16_t(take));
    ++k;
    n -= take;
  }
}

void RQX_forget_tile_rle_row(GTILE* t) {
  if (t && t->rle[1]) row_state(t)->first_line = -1;
}

int RQX_getrleline_from_tiles(GFILE* f, void* buffer) {
  if (!f->tile || !f->tile->tile_width || !f->tile->tile_height || f->tile->tiles_across < 1) {
    RQX_FAIL(f, RQX_UNTILED, "getrleline from tiled");
    return 0;
  }
  if (!buffer) {
    RQX_FAIL(f, RQX_NO_BUFFER, "getrleline from tiled");
    return 0;
  }
  int type = f->getformat(f);
  if (type == RQX_DT_BYTE) return RQX_get_rleline_from_tiles(f, buffer);
  if (rqx_three_band_type(type) || rqx_four_band_type(type)) {
    // Colour tiles have no (value, count) form to join.
    RQX_FAIL(f, RQX_CALV_ONLY, "no run-length lines of tiled colour images");
    return 0;
  }
  return RQX_get_rleline_from_rle_tiles(f, buffer);
}

int RQX_get_rleline_from_tiles(GFILE* f, void* buffer) {
  thread_local std::vector<unsigned char> line;
  line.assign(size_t(std::max(f->width, 0)), 0);
  void* planes[1] = {line.data()};
  if (!RQX_getline_from_tiles(f, 1, planes) || f->status) return 0;
  // The line was read: it goes back when the caller's room is too small.
  std::vector<uint16_t>& pairs = line_words();
  pairs.resize(line.size() * 2);
  int room = int(std::min<size_t>(pairs.size() * 2, 0x7FFFFFFF));
  RQX_cvt_t2_t10(line.data(), pairs.data(), int(line.size()), &room);
  pairs.resize(size_t(room) / 2);
  --f->current_line;
  return rle_deliver(f, pairs, buffer);
}

int RQX_get_rleline_from_rle_tiles(GFILE* f, void* buffer) {
  GTILE* t = f->tile;
  if (!t->rle[0] && !allocate_row(f, t)) return 0;
  size_t lines = std::min<size_t>(t->tile_height, size_t(std::max(f->height, 1))) + 1;
  if (row_state(t)->columns != size_t(t->tiles_across) || row_state(t)->lines != lines) {
    // The tile geometry changed since the row was made.
    free_row(t);
    if (!allocate_row(f, t)) return 0;
  }
  int64_t first = row_state(t)->first_line;
  if (first < 0 || f->current_line < first || f->current_line >= first + int64_t(t->tile_height)) {
    if (!load_tile_row(f, t)) return 0;
  }
  return f->bits == 1 ? RQX_get_binary_rle_line_from_tilerow(f, buffer)
                      : RQX_get_type10_rle_line_from_tilerow(f, buffer);
}

int RQX_get_binary_rle_line_from_tilerow(GFILE* f, void* buffer) { return join_columns(f, buffer, true); }

int RQX_get_type10_rle_line_from_tilerow(GFILE* f, void* buffer) { return join_columns(f, buffer, false); }
