// Tile access: the public tile calls, blocks of tiles, the stored bytes of a tile, and the
// tile-row buffer through which the line calls read and write tiled files. The per-tile
// work is the format's (its gettile, gettile16, puttile and puttile16 slots). A format that
// assembles the lines of its tiles itself installs its own getlinefromtile slot and the
// line reads are left to it. Every public function takes the record's lock for its call.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/rqx_module.h"

namespace {

// Moves pixels between callers' buffers and the tiles of an image, in layers. Single-tile calls go
// straight to the format's slots, block calls loop over a rectangle of tiles and copy between the
// tile's stride and the caller's, and line calls use the block calls to fill or empty a buffer
// holding one row of tiles. The row_state, row_layout and row_first_line fields of GTILE say what
// that buffer holds. The record's current_line is shared by all of this and counts tiles in tile
// calls but lines in line calls, so the functions that cross over save and restore it. Errors
// collect in f->status.
int64_t tile_count(const GTILE* t) { return int64_t(t->tiles_across) * t->tiles_down; }

// The nonzero tile size and column count matter beyond this test: later code divides line numbers
// by tile_height and tile numbers by tiles_across.
bool has_tiles(const GFILE* f) {
  const GTILE* t = f->tile;
  return t && (f->flags & RQX_F_TILED) && t->tile_width && t->tile_height && t->tiles_across > 0;
}

// Bytes of one interleaved pixel.
size_t pixel_size(const GFILE* f) {
  if (f->flags & RQX_F_FOUR_BYTE) return 4;
  return size_t(f->bands > 0 ? f->bands : 1);
}

// Line bytes by data type, without the interleaved factor.
size_t plain_line_bytes(const GFILE* f, int64_t width) {
  size_t w = width > 0 ? size_t(width) : 0;
  switch (f->data_type) {
    // One bit per pixel, padded to whole 16-bit words: 16 pixels take 2 bytes and 17 take (32 >>
    // 4) * 2 = 4.
    case RQX_DT_BILEVEL: case RQX_DT_BILEVEL_RLE: case RQX_DT_CCITT3: case RQX_DT_CCITT4: return ((w + 15) >> 4) * 2;
    case RQX_DT_SHORT: return 2 * w;
    case RQX_DT_INT32: case RQX_DT_FLOAT32: return 4 * w;
    case RQX_DT_INT64: case RQX_DT_FLOAT64: return 8 * w;
    case RQX_DT_SIXTEEN: return 16 * w;
    case RQX_DT_GREY_RLE: return (f->flags & RQX_F_TILE16) ? 2 * w : w;
    // Formats whose run-coded rows carry samples of more than 8 bits deliver them whole.
    case RQX_DT_BYTERUNS: return w * (f->bits > 16 ? 4 : f->bits > 8 ? 2 : 1);
    default: return w;
  }
}

// Buffers into which the format's tile slots write: a whole tile of the caller's layout;
// interleaved with room for four samples a pixel, which a format may deliver for three
// bands (RGB with a fourth sample), so that no slot can write past them.
size_t slot_buffer_bytes(const GFILE* f) {
  const GTILE* t = f->tile;
  size_t line = plain_line_bytes(f, t->tile_width);
  // A 256 x 256 tile of three 8-bit bands gets 256 * 4 * 256 = 262144 bytes although its pixels
  // need three quarters of that; with five bands the factor is 5.
  if (f->flags & RQX_F_INTERLEAVED) line *= std::max<size_t>(pixel_size(f), 4);
  return line * t->tile_height;
}

// Lines of the tile-row buffer: a row of tiles, cut to the image's height.
size_t row_lines(const GFILE* f) { return std::min<size_t>(f->tile->tile_height, size_t(std::max(f->height, 1))); }

// Planes of the tile-row buffer: the band groups, one plane per band from five bands on,
// one plane for everything else and for interleaved lines.
int row_planes(const GFILE* f, bool writing) {
  // The interleaved test has to come first: an interleaved line of a three-band type is still one
  // buffer.
  if (f->flags & RQX_F_INTERLEAVED) return 1;
  if (rqx_three_band_type(f->data_type)) return 3;
  if (rqx_four_band_type(f->data_type)) return 4;
  if (!writing && f->bands >= 5) return f->bands;
  return 1;
}

// Formats whose tiles are written whole through their puttile slot; the others (the
// maker's format) take a tile's lines through their line writer.
bool whole_tiles(const GFILE* f) {
  // The range test relies on the JPEG data types being numbered consecutively from
  // RQX_DT_GREY_JPEG to RQX_DT_CMYK_JPEG.
  return (f->data_type >= RQX_DT_GREY_JPEG && f->data_type <= RQX_DT_CMYK_JPEG) || f->standard == RQX_STD_NITF ||
         (f->flags & (RQX_F_SUT | RQX_F_WHOLE_TILES));
}

// Gathers the flags that change how bytes lie in the row buffer. A row buffered under one set
// cannot serve another, so the line calls compare this value with the stored row_layout before
// using the buffer.
uint32_t row_layout(const GFILE* f) {
  return f->flags & (RQX_F_INTERLEAVED | RQX_F_FOUR_BYTE | RQX_F_TILE16 | RQX_F_WHOLE_TILES);
}

// A buffer that is large enough keeps its contents and state. Otherwise it is replaced by a zeroed
// one without copying, and row_state drops to RQX_ROW_NONE so that nobody takes the new bytes for
// a row that was read.
bool grow_row_buffer(GFILE* f, size_t need) {
  GTILE* t = f->tile;
  if (t->row_buffer && t->row_capacity >= need) return true;
  std::free(t->row_buffer);
  t->row_buffer = static_cast<unsigned char*>(std::calloc(need ? need : 1, 1));
  t->row_capacity = t->row_buffer ? need : 0;
  t->row_state = RQX_ROW_NONE;
  if (t->row_buffer) return true;
  RQX_FAIL(f, RQX_NO_MEMORY, "tile row buffer");
  return false;
}

// A slot's result: pixels (or 1) with no status.
bool slot_ok(GFILE* f, int result) {
  // A nonzero result does not count while a status is set, and a status already there is kept;
  // RQX_READ_FAILED is filled in when the slot gave no reason.
  if (result != 0 && f->status == 0) return true;
  if (f->status == 0) f->status = RQX_READ_FAILED;
  return false;
}

int32_t gettile_check(GFILE* f, bool quiet) {
  int32_t code = 0;
  // The untiled test comes first because the range test reads f->tile. The quiet form skips the
  // debug message for rqx_get_comp_data, to which an untiled file is acceptable.
  if (!has_tiles(f)) code = RQX_UNTILED;
  else if (!(f->open_mode & RQX_MODES_READABLE)) code = RQX_NEED_READ;
  else if (f->current_line < 0 || f->current_line >= tile_count(f->tile)) code = RQX_PAST_END;
  if (code) {
    f->status = code;
    if (!quiet) RQX_DEBUG_MSG(code, "get tiles");
  }
  return code;
}

// The band buffers of a call and one more entry for the solid value; false with
// RQX_NO_MEMORY when the array cannot be had.
bool slot_planes(GFILE* f, int count, void* const* buffers, void* solid, std::vector<void*>* p) {
  try {
    // For three bands the array has four entries: 0 to 2 are the planes and 3 is the solid
    // pointer. The slots get the band count as an argument and find the solid entry right behind
    // the planes.
    p->assign(size_t(count) + 1, nullptr);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "tile call");
    return false;
  }
  for (int i = 0; i < count; ++i) (*p)[size_t(i)] = buffers ? buffers[i] : nullptr;
  (*p)[size_t(count)] = solid;
  return true;
}

int get_tile(GFILE* f, int count, void** buffers, int32_t* solid, bool interleaved = false) {
  return RQX_locked_call(f, [&] {
    // The solid value is preset to -1, so a caller can tell when the slot stored nothing there.
    if (solid) *solid = -1;
    std::vector<void*> p;
    if (!slot_planes(f, count, buffers, solid, &p)) return 1;
    // The slot learns of the interleaved layout through the record's flag, which is raised just
    // for this call. Nothing may return between here and the clearing below, or later calls would
    // take the interleaved path.
    if (interleaved) f->flags |= RQX_F_INTERLEAVED;
    int r = f->gettile(f, count, p.data());
    if (interleaved) f->flags &= ~RQX_F_INTERLEAVED;
    return (r == 0 || f->status) ? 1 : 0;
  });
}

int put_tile(GFILE* f, int count, void** buffers, int32_t* solid, bool interleaved = false, bool sixteen = false) {
  return RQX_locked_call(f, [&] {
    std::vector<void*> p;
    if (!slot_planes(f, count, buffers, solid, &p)) return 1;
    if (interleaved) f->flags |= RQX_F_INTERLEAVED;
    int r = sixteen ? f->puttile16(f, count, p.data()) : f->puttile(f, count, p.data());
    if (interleaved) f->flags &= ~RQX_F_INTERLEAVED;
    // A slot that writes nothing and gives no reason still has to leave a status, because the
    // return value here is taken from the status alone.
    if (r == 0 && f->status == 0) f->status = RQX_WRITE_FAILED;
    return f->status ? 1 : 0;
  });
}

int get_block(GFILE* f, int count, void** buffers, int64_t stride, int across, int down) {
  return RQX_locked_call(f, [&] {
    bool any = false;
    for (int i = 0; i < count; ++i) any = any || buffers[i];
    // With no buffer at all the call succeeds without reading a tile, and the current tile does
    // not move.
    if (!any) return 0;
    return RQX_gettileblock(f, count, buffers, stride, across, down);
  });
}

// A run-length read through a slot: the buffer's size goes in through the record's
// run-length count and the bytes delivered (or needed) come back from it.
int run_length_call(GFILE* f, RQX_LINE_FN GFILE::*slot, void* buffer, int* size, int32_t* solid, const char* what) {
  return RQX_locked_call(f, [&] {
    if (solid) *solid = -1;
    if (!size) {
      RQX_FAIL(f, RQX_NO_BUFFER, what);
      return 1;
    }
    // The count is copied back whether or not the slot succeeded, so a caller whose buffer was too
    // small can learn the size needed. The slot comes in as a member pointer, which lets the tile
    // and strip calls share this code.
    f->rle_count = *size;
    void* p[2] = {buffer, solid};
    int r = (f->*slot)(f, 1, p);
    *size = f->rle_count;
    return (r == 0 || f->status) ? 1 : 0;
  });
}

// Copies `rows` lines of `bytes` from rows `from_stride` apart to rows `to_stride` apart.
void copy_rows(unsigned char* to, int64_t to_stride, const unsigned char* from, int64_t from_stride, int32_t rows,
               size_t bytes) {
  if (!bytes) return;
  for (int32_t y = 0; y < rows; ++y) std::memcpy(to + y * to_stride, from + y * from_stride, bytes);
}

// Clips a block starting at the current tile to the image; false when nothing is left.
bool clip_block(const GFILE* f, int* across, int* down, int32_t* column, int32_t* row) {
  // With 5 tiles across, current tile 7 is column 2 of row 1, so a request for 10 tiles across is
  // cut to 3. The callers have already checked that the current tile lies in the grid, so false
  // results from a requested size of zero or less.
  const GTILE* t = f->tile;
  *column = int32_t(f->current_line % t->tiles_across);
  *row = int32_t(f->current_line / t->tiles_across);
  *across = std::min(*across, t->tiles_across - *column);
  *down = std::min(*down, t->tiles_down - *row);
  return *across > 0 && *down > 0;
}

// Bytes copied per line for the block's last column: the rest of the image's width, but
// never past the caller's stride.
size_t last_column_bytes(const GFILE* f, int32_t column, int across, int64_t stride, size_t tile_line) {
  const GTILE* t = f->tile;
  // A block that ends before the image's last column copies whole tile lines there too.
  if (column + across != t->tiles_across) return tile_line;
  int32_t width = 0, height = 0;
  RQX_tile_extent(f, t->tiles_across - 1, &width, &height);
  size_t bytes = RQX_line_bytes(f, width);
  // For 8-bit data 600 pixels wide in tiles of 256, the third column has 600 - 512 = 88 bytes.
  // With a caller's stride of 580 the room is 580 - 512 = 68, and 68 bytes are copied.
  int64_t room = stride - int64_t(tile_line) * (across - 1);
  if (room < 0) room = 0;
  return std::min(bytes, size_t(room));
}

}  // namespace

// ---- Geometry ------------------------------------------------------------------------------

size_t RQX_line_bytes(const GFILE* f, int64_t width) {
  // The interleaved factor is applied here and not in plain_line_bytes, which RQX_put_tilerow
  // needs without it: 100 pixels of three 8-bit bands give 300 here and 100 there.
  size_t n = plain_line_bytes(f, width);
  return (f->flags & RQX_F_INTERLEAVED) ? n * pixel_size(f) : n;
}

size_t RQX_tile_line_bytes(const GFILE* f) { return f->tile ? RQX_line_bytes(f, f->tile->tile_width) : 0; }

void RQX_tile_extent(const GFILE* f, int64_t index, int32_t* width, int32_t* height) {
  const GTILE* t = f->tile;
  int64_t column = index % t->tiles_across, row = index / t->tiles_across;
  *width = int32_t(t->tile_width);
  *height = int32_t(t->tile_height);
  // The last column and row hold what the image has left, never more than a tile: a
  // damaged file may give an image larger than its tiles cover, and callers size their
  // buffers by the tile.
  if (column == t->tiles_across - 1)
    *width = int32_t(std::clamp<int64_t>(f->width - int64_t(t->tiles_across - 1) * t->tile_width, 0, t->tile_width));
  // An image 300 lines high in two rows of 256-line tiles leaves 300 - 256 = 44 lines for the
  // second row. The products are formed in 64 bits so that large grids do not overflow.
  if (row == t->tiles_down - 1)
    *height = int32_t(std::clamp<int64_t>(f->height - int64_t(t->tiles_down - 1) * t->tile_height, 0, t->tile_height));
}

// An entry is three little-endian 32-bit values behind the directory's head. The index is checked
// against directory_tiles, the directory's own count, and not against the tile grid; on false the
// entry is left untouched.
bool RQX_tile_entry(const GTILE* t, int64_t index, RQX_TILE_ENTRY* e) {
  if (!t || !t->directory || index < 0 || index >= t->directory_tiles) return false;
  const unsigned char* p = static_cast<const unsigned char*>(t->directory) + RQX_TILEDIR_HEAD + RQX_TILEDIR_ENTRY * index;
  e->offset = int32_t(plat_get_le32(p));
  e->stored = int32_t(plat_get_le32(p + 4));
  e->used = int32_t(plat_get_le32(p + 8));
  return true;
}

// Changes the directory in memory; nothing is written to the file here.
bool RQX_set_tile_entry(GTILE* t, int64_t index, const RQX_TILE_ENTRY& e) {
  if (!t || !t->directory || index < 0 || index >= t->directory_tiles) return false;
  unsigned char* p = static_cast<unsigned char*>(t->directory) + RQX_TILEDIR_HEAD + RQX_TILEDIR_ENTRY * index;
  plat_put_le32(p, uint32_t(e.offset));
  plat_put_le32(p + 4, uint32_t(e.stored));
  plat_put_le32(p + 8, uint32_t(e.used));
  return true;
}

// ---- Checks --------------------------------------------------------------------------------

int32_t RQX_gettile_error_check(GFILE* f) { return gettile_check(f, false); }

int32_t puttile_error_check(GFILE* f) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    RQX_DEBUG_MSG(RQX_BAD_GFILE, "puttile_error_check");
    return RQX_BAD_GFILE;
  }
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "puttile_error_check");
  } else if (!(f->flags & RQX_F_TILED) || !f->tile || !f->tile->tile_width || !f->tile->tile_height) {
    RQX_FAIL(f, RQX_UNTILED, "put tiles");
  } else if (f->flags & RQX_F_RAW) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "raw file cannot be tiled");
  } else {
    // The header has to be on file before the first tile, so it is written here if that has not
    // happened yet. The position is checked only while there is no error, which keeps the first
    // status.
    if (!(f->flags & RQX_F_HEADER_WRITTEN) && f->wrthdr(f) != 0 && !f->status) f->status = RQX_WRITE_FAILED;
    if (!f->status && (f->current_line < 0 || f->current_line >= tile_count(f->tile)))
      RQX_FAIL(f, RQX_PAST_END, "puttile_error_check");
  }
  // Returns the record's status as a whole, so an error left from earlier also stops the write.
  // The read check differs: it returns just what it found itself.
  return f->status;
}

// ---- Blocks of tiles -----------------------------------------------------------------------

int RQX_gettileblock(GFILE* f, int count, void** planes, int64_t stride, int across, int down) {
  // Each wanted plane gets a tile buffer of its own, which the slot fills in full; only the part
  // inside the image then goes to the caller. Here stride is in bytes and includes the interleaved
  // factor, unlike in RQX_puttileblock.
  if (RQX_gettile_error_check(f)) return 1;
  if (count < 1) {
    RQX_FAIL(f, RQX_NO_BUFFER, "get tile block");
    return 1;
  }
  GTILE* t = f->tile;
  int32_t column = 0, row = 0;
  // An empty request is a success, not an error, and leaves the current tile where it was.
  if (!clip_block(f, &across, &down, &column, &row)) return 0;
  bool sixteen = (f->flags & RQX_F_TILE16) != 0;
  // gettile16 takes one buffer.
  if (sixteen) count = 1;
  size_t tile_line = RQX_tile_line_bytes(f);
  std::vector<std::vector<unsigned char>> tiles(static_cast<size_t>(count));
  try {
    for (int b = 0; b < count; ++b)
      if (planes[b]) tiles[size_t(b)].assign(slot_buffer_bytes(f), 0);
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "get tile block");
    return 1;
  }
  size_t last = last_column_bytes(f, column, across, stride, tile_line);
  std::vector<void*> call(size_t(count) + 1, nullptr);
  for (int r = 0; r < down; ++r) {
    int64_t first = int64_t(row + r) * t->tiles_across + column;
    for (int c = 0; c < across; ++c) {
      int32_t width = 0, height = 0;
      RQX_tile_extent(f, first + c, &width, &height);
      // The array is set up again for each tile, so a slot that changes its entries cannot affect
      // the next one. The last entry stays null, which means the slot is given no place for a
      // solid value.
      for (int b = 0; b < count; ++b) call[size_t(b)] = planes[b] ? tiles[size_t(b)].data() : nullptr;
      // The slots take the tile to read from current_line, so it is set before each call whatever
      // the previous slot did to it.
      f->current_line = int32_t(first + c);
      int got = sixteen ? f->gettile16(f, 1, call.data()) : f->gettile(f, count, call.data());
      if (!slot_ok(f, got)) return 1;
      size_t bytes = c == across - 1 ? last : tile_line;
      for (int b = 0; b < count; ++b) {
        if (!planes[b]) continue;
        // Tiles lie side by side at their full line size, and rows of tiles are tile_height
        // strides apart. With stride 600 and 256 x 256 byte tiles, row 1, column 2 starts at 600 *
        // 256 + 2 * 256 = 154112.
        unsigned char* to = static_cast<unsigned char*>(planes[b]) + int64_t(r) * stride * t->tile_height +
                            int64_t(c) * int64_t(tile_line);
        copy_rows(to, stride, tiles[size_t(b)].data(), int64_t(tile_line), height, bytes);
      }
    }
  }
  // Moves on to the tile after the block's last one. With 5 tiles across, a block of 2 x 2 tiles
  // starting at column 2 of row 1 ends with tile 13, and this gives 2 * 5 + 2 + 2 = 14.
  f->current_line = int32_t(int64_t(row + down - 1) * t->tiles_across + column + across);
  return 0;
}

int RQX_puttileblock(GFILE* f, int count, void** planes, int64_t stride, int across, int down) {
  if (puttile_error_check(f)) return 1;
  GTILE* t = f->tile;
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) != 0;
  bool sixteen = (f->flags & RQX_F_TILE16) != 0;
  // Here the caller's stride counts a line without the interleaved factor: 100 for 100 pixels of
  // three 8-bit bands becomes 300. A caller that passes the full byte count would have it
  // multiplied twice.
  if (interleaved) stride *= int64_t(pixel_size(f));
  int32_t column = 0, row = 0;
  if (!clip_block(f, &across, &down, &column, &row)) return 0;
  // Tiles of the maker's format go after every tile already in the file; other formats
  // place what their puttile slot writes themselves.
  // A catalogue reports its sub-files' standard but keeps no directory of its own.
  bool directory = f->standard == RQX_STD_CALV && !(f->flags & RQX_F_SUT);
  if (directory && RQX_calv_place_tile(f, f->current_line, false) < 0) return 1;
  bool whole = whole_tiles(f);
  size_t tile_line = RQX_tile_line_bytes(f);
  std::vector<std::vector<unsigned char>> tiles(static_cast<size_t>(count));
  // Only whole tiles need a padded copy; the line writer below reads directly from the caller's
  // buffers.
  if (whole) {
    try {
      for (int b = 0; b < count; ++b)
        if (planes[b]) tiles[size_t(b)].assign(tile_line * t->tile_height, 0);
    } catch (const std::bad_alloc&) {
      RQX_FAIL(f, RQX_NO_MEMORY, "put tile block");
      return 1;
    }
  }
  size_t last = last_column_bytes(f, column, across, stride, tile_line);
  // Kept because the line-writer branch puts the tile's size into the record for a while.
  int32_t width = f->width, height = f->height;
  std::vector<void*> call(size_t(count) + 1, nullptr);
  int64_t tile = 0;
  for (int r = 0; r < down && !f->status; ++r) {
    for (int c = 0; c < across && !f->status; ++c) {
      tile = int64_t(row + r) * t->tiles_across + column + c;
      int32_t tile_width = 0, tile_height = 0;
      RQX_tile_extent(f, tile, &tile_width, &tile_height);
      size_t bytes = c == across - 1 ? last : tile_line;
      // The file position before and after a tile gives the extent that RQX_calv_tile_written
      // records, so nothing else may move the position between the two ftell calls.
      int64_t start = f->ftell(f->file);
      for (int b = 0; b < count; ++b)
        call[size_t(b)] = planes[b] ? static_cast<unsigned char*>(planes[b]) +
                                          int64_t(r) * stride * t->tile_height + int64_t(c) * int64_t(tile_line)
                                    : nullptr;
      if (whole) {
        // Whole tiles: edge tiles keep zeros outside the image.
        for (int b = 0; b < count; ++b) {
          if (!planes[b]) continue;
          std::fill(tiles[size_t(b)].begin(), tiles[size_t(b)].end(), 0);
          copy_rows(tiles[size_t(b)].data(), int64_t(tile_line), static_cast<unsigned char*>(call[size_t(b)]), stride,
                    tile_height, bytes);
          call[size_t(b)] = tiles[size_t(b)].data();
        }
        call[size_t(count)] = nullptr;
        f->current_line = int32_t(tile);
        int got = sixteen ? f->puttile16(f, count, call.data()) : f->puttile(f, count, call.data());
        if (got == 0 && !f->status) f->status = RQX_WRITE_FAILED;
      } else {
        // The tile's lines through the line writer, as an image of the tile's size.
        f->width = tile_width;
        f->height = tile_height;
        f->current_line = 0;
        for (int32_t y = 0; y < tile_height && !f->status; ++y) {
          int got;
          if (interleaved) got = f->put_interleaved(f, call[0]);
          else if (sixteen) got = f->put_line16(f, count, call.data());
          else got = f->put_line(f, count, call.data());
          if (got == 0 && !f->status) f->status = RQX_WRITE_FAILED;
          // Steps each plane to its next line by the caller's stride; planes that were null stay
          // null.
          for (int b = 0; b < count; ++b)
            if (call[size_t(b)]) call[size_t(b)] = static_cast<unsigned char*>(call[size_t(b)]) + stride;
          ++f->current_line;
        }
        f->width = width;
        f->height = height;
      }
      int64_t end = f->ftell(f->file);
      if (!f->status && directory && t->directory) RQX_calv_tile_written(f, tile, start, end);
      f->fflush(f->file);
    }
  }
  f->width = width;
  f->height = height;
  // Points past the last tile handled; after an error this is the tile behind the one where the
  // loop stopped.
  f->current_line = int32_t(tile + 1);
  return f->status ? 1 : 0;
}

// ---- Line access through the tile-row buffer -----------------------------------------------

int RQX_get_tilerow(GFILE* f, size_t plane_bytes) {
  GTILE* t = f->tile;
  int32_t line = f->current_line;
  int32_t first = line / int32_t(t->tile_height) * int32_t(t->tile_height);
  uint32_t resampling = f->flags & RQX_F_RESAMPLING;
  int planes = row_planes(f, false);
  std::vector<void*> p(static_cast<size_t>(planes));
  for (int k = 0; k < planes; ++k) p[size_t(k)] = t->row_buffer + plane_bytes * size_t(k);
  f->flags &= ~RQX_F_RESAMPLING;
  f->current_line = first / int32_t(t->tile_height) * t->tiles_across;
  // The buffer counts as empty until the read has succeeded; otherwise a failed read could leave a
  // half-filled row that later lines are served from.
  t->row_state = RQX_ROW_NONE;
  // The plane size was made as line bytes times row_lines, so this division gives back the line's
  // byte count as the stride.
  int r = RQX_gettileblock(f, planes, p.data(), int64_t(plane_bytes / row_lines(f)), t->tiles_across, 1);
  // The line number and the resampling flag are restored before the result is looked at, so they
  // are right after a failure as well.
  f->current_line = line;
  f->flags |= resampling;
  if (r) return 1;
  t->row_first_line = first;
  t->row_layout = row_layout(f);
  t->row_state = RQX_ROW_READ;
  return 0;
}

int RQX_getline_from_tiles(GFILE* f, int count, void** planes) {
  // Both helpers are handed this function as their line reader. A call coming back from them must
  // fail the test that led there, or it would recurse without end.
  if (RQX_wide_colour_line(f, count, planes)) return RQX_get_wide_colour_line(f, planes, RQX_getline_from_tiles);
  if (RQX_bilevel_colour_line(f, count, planes)) return RQX_get_bilevel_colour_line(f, planes, RQX_getline_from_tiles);
  // A format that serves the lines of its tiles itself keeps doing so.
  if (f->getlinefromtile && f->getlinefromtile != RQX_getline_from_tiles &&
      f->getlinefromtile != getlinefromtile_dummy)
    return f->getlinefromtile(f, count, planes);
  if (!has_tiles(f)) {
    RQX_FAIL(f, RQX_UNTILED, "getline_from_tiles");
    return 0;
  }
  GTILE* t = f->tile;
  int32_t line = f->current_line;
  if (line < 0 || line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "getline_from_tiles");
    return 0;
  }
  // Buffered lines are as long as the image is wide, not as the tiles are, so the padding of the
  // last column never enters the buffer.
  size_t line_bytes = RQX_line_bytes(f, f->width);
  size_t plane = line_bytes * row_lines(f);
  int n = row_planes(f, false);
  bool held = t->row_state == RQX_ROW_READ && t->row_layout == row_layout(f) && line >= t->row_first_line &&
              line - t->row_first_line < int32_t(t->tile_height);
  if (!held) {
    // The buffer has to be sized first, since RQX_get_tilerow writes into it without checking its
    // capacity.
    if (!grow_row_buffer(f, plane * size_t(n)) || RQX_get_tilerow(f, plane)) return 0;
  }
  size_t at = size_t(line - t->row_first_line) * line_bytes;
  if (n == 1) {
    void* first = count > 0 ? planes[0] : nullptr;
    if (first) {
      std::memcpy(first, t->row_buffer + at, line_bytes);
      // A caller asking for three colours of a single-band file gets the samples in its first
      // buffer, and convert_8_to_24 then works on all three. Bilevel and interleaved lines are
      // left as they are.
      if (!(f->flags & RQX_F_INTERLEAVED) && count == 3 && !rqx_bilevel_type(f->data_type) && (planes[1] || planes[2]))
        convert_8_to_24(f, static_cast<unsigned char*>(first), static_cast<unsigned char*>(planes[1]),
                        static_cast<unsigned char*>(planes[2]), int(line_bytes));
    }
  } else {
    for (int k = 0; k < n && k < count; ++k)
      if (planes[k]) std::memcpy(planes[k], t->row_buffer + plane * size_t(k) + at, line_bytes);
  }
  // The line number advances only after a successful read, so a failed line can be asked for
  // again.
  ++f->current_line;
  return f->width;
}

int RQX_put_tilerow(GFILE* f, size_t plane_bytes) {
  GTILE* t = f->tile;
  int32_t line = f->current_line;
  // Rows of whole tiles are buffered to the full tile width: 3 tiles of 256 make 768 pixels for an
  // image of 600. This must match the width used in RQX_putline_to_tiles, or the lines would be
  // taken from the wrong places.
  int64_t row_width = (f->flags & RQX_F_WHOLE_TILES) ? int64_t(t->tiles_across) * t->tile_width : f->width;
  int planes = row_planes(f, true);
  std::vector<void*> p(static_cast<size_t>(planes));
  for (int k = 0; k < planes; ++k) p[size_t(k)] = t->row_buffer + plane_bytes * size_t(k);
  f->current_line = t->row_first_line / int32_t(t->tile_height) * t->tiles_across;
  // The stride is passed without the interleaved factor because RQX_puttileblock multiplies it in.
  int r = RQX_puttileblock(f, planes, p.data(), int64_t(plain_line_bytes(f, row_width)), t->tiles_across, 1);
  f->current_line = line;
  t->row_first_line = line + 1;
  return r;
}

// True while the buffer is collecting lines for writing, or when it is unused and the file stands
// at its first line, from where collecting can begin.
bool RQX_tiles_take_lines(const GFILE* f) {
  return f->tile && (f->tile->row_state == RQX_ROW_WRITE || (f->tile->row_state == RQX_ROW_NONE && f->current_line == 0));
}

int RQX_putline_to_tiles(GFILE* f, int count, void** planes) {
  if (!(f->flags & RQX_F_TILED) || !f->tile || !f->tile->tile_width || !f->tile->tile_height) {
    RQX_FAIL(f, RQX_UNTILED, "putline_to_tiles");
    return 0;
  }
  GTILE* t = f->tile;
  int64_t row_width = (f->flags & RQX_F_WHOLE_TILES) ? int64_t(t->tiles_across) * t->tile_width : f->width;
  size_t line_bytes = RQX_line_bytes(f, row_width);
  size_t plane = line_bytes * row_lines(f);
  int n = row_planes(f, true);
  if (t->row_state != RQX_ROW_WRITE || t->row_layout != row_layout(f)) {
    // Taken before grow_row_buffer, which resets row_state when it replaces the buffer. A change
    // of layout during writing must not send row_first_line back to 0.
    bool first_use = t->row_state != RQX_ROW_WRITE;
    if (!grow_row_buffer(f, plane * size_t(n))) return 0;
    if (first_use) t->row_first_line = 0;
    t->row_state = RQX_ROW_WRITE;
    t->row_layout = row_layout(f);
  }
  int32_t line = f->current_line;
  // Lines of a tiled file are written strictly in order: the rows before are on file.
  if (line < t->row_first_line || line - t->row_first_line >= int32_t(t->tile_height)) {
    RQX_FAIL(f, RQX_TILE_ORDER, "putline_to_tiles");
    return 0;
  }
  size_t at = size_t(line - t->row_first_line) * line_bytes;
  // The caller's line holds the image's width; rows of whole tiles keep zeros past it.
  size_t given = RQX_line_bytes(f, f->width);
  for (int k = 0; k < n && k < count; ++k)
    if (planes[k]) std::memcpy(t->row_buffer + plane * size_t(k) + at, planes[k], given);
  if (line - t->row_first_line == int32_t(t->tile_height) - 1 || line == f->height - 1) RQX_put_tilerow(f, plane);
  return f->width;
}

int RQX_all_putline(GFILE* f, int count, void** planes) {
  if (putline_error_check(f)) return 0;
  if ((f->open_mode & (RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY)) &&
      (f->comp_kind != RQX_COMP_NONE || (f->flags & RQX_F_LINE_RECORDS))) {
    // Coded lines have no fixed place: they can only be added at the end.
    int64_t here = f->ftell(f->file);
    bool at_end = f->fgetc(f->file) == EOF;
    // The end-of-file test consumes a byte when there is one, so the position is set back before
    // anything is written.
    f->fseek(f->file, here, 0);
    if (!at_end) {
      RQX_FAIL(f, RQX_COMP_MODIFIED, "Cannot modify compressed or scan format data");
      return 0;
    }
  }
  if (f->current_line >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "rqx_putline");
    return 0;
  }
  return (f->flags & RQX_F_TILED) ? RQX_putline_to_tiles(f, count, planes) : f->put_line(f, count, planes);
}

// ---- Public calls --------------------------------------------------------------------------

int rqx_get_tile(GFILE* f, void* buffer, int32_t* solid) {
  void* b[3] = {buffer, nullptr, nullptr};
  // The record is checked before data_type is read, since this happens ahead of the locked call.
  // For three-band types the slot is told of three bands, but only the first has a buffer.
  return get_tile(f, rqx_valid(f) && rqx_three_band_type(f->data_type) ? 3 : 1, b, solid);
}

int rqx_get_interleaved_tile(GFILE* f, void* buffer) {
  void* b[1] = {buffer};
  return get_tile(f, 1, b, nullptr, true);
}

int rqx_get_tile16(GFILE* f, void* buffer, int32_t* solid) {
  return RQX_locked_call(f, [&] {
    if (solid) *solid = -1;
    if (rqx_three_band_type(f->data_type) || rqx_four_band_type(f->data_type)) {
      RQX_FAIL(f, RQX_UNSUPPORTED, "16 bit get_tile not for multiband data");
      return 1;
    }
    // Has the same shape as the array slot_planes builds for one band: the buffer, then the solid
    // pointer.
    void* p[2] = {buffer, solid};
    int r = f->gettile16(f, 1, p);
    return (r == 0 || f->status) ? 1 : 0;
  });
}

int rqx_get_rgb_tile(GFILE* f, void* red, void* green, void* blue, int32_t* solid) {
  void* b[3] = {red, green, blue};
  return get_tile(f, 3, b, solid);
}

int rqx_get_cmyk_tile(GFILE* f, void* cyan, void* magenta, void* yellow, void* black, int32_t* solid) {
  void* b[4] = {cyan, magenta, yellow, black};
  return get_tile(f, 4, b, solid);
}

int rqx_get_multiband_tile(GFILE* f, int count, void** buffers, int32_t* solid) {
  if (count < 1 || !buffers) {
    // This runs before the locked call, so the record is tested by hand; the last status then
    // tells a bad record from missing buffers.
    if (rqx_valid(f)) f->status = RQX_NO_BUFFER;
    rqx_set_last_status(rqx_valid(f) ? RQX_NO_BUFFER : RQX_BAD_GFILE);
    return 1;
  }
  return get_tile(f, count, buffers, solid);
}

int rqx_get_tile_block(GFILE* f, void* buffer, int64_t stride, int across, int down) {
  void* b[1] = {buffer};
  return get_block(f, 1, b, stride, across, down);
}

int rqx_get_rgb_tile_block(GFILE* f, void* red, void* green, void* blue, int64_t stride, int across, int down) {
  void* b[3] = {red, green, blue};
  return get_block(f, 3, b, stride, across, down);
}

int rqx_get_cmyk_tile_block(GFILE* f, void* cyan, void* magenta, void* yellow, void* black, int64_t stride,
                            int across, int down) {
  void* b[4] = {cyan, magenta, yellow, black};
  return get_block(f, 4, b, stride, across, down);
}

int rqx_get_multiband_tile_block(GFILE* f, int count, void** buffers, int64_t stride, int across, int down) {
  // Missing buffers become a block of zero planes, which get_block accepts as nothing to do; the
  // single-tile call reports the same arguments as an error.
  if (count < 1 || !buffers) return get_block(f, 0, nullptr, stride, across, down);
  return get_block(f, count, buffers, stride, across, down);
}

int rqx_get_rle_tile(GFILE* f, void* buffer, int* size, int32_t* solid) {
  return run_length_call(f, &GFILE::getrletile, buffer, size, solid, "rqx_get_rle_tile");
}

int rqx_get_rle_strip(GFILE* f, void* buffer, int* size) {
  return run_length_call(f, &GFILE::getrlestrip, buffer, size, nullptr, "rqx_get_rle_strip");
}

// Delivers the stored bytes of the current tile without decoding them, or those of the whole image
// when the file is untiled.
int rqx_get_comp_data(GFILE* f, void* buffer, int32_t* solid, int* size) {
  return RQX_locked_call(f, [&] {
    if (solid) *solid = -1;
    if (!size) {
      RQX_FAIL(f, RQX_NO_BUFFER, "rqx_get_comp_data");
      return 1;
    }
    if (f->standard != RQX_STD_CALV || (f->flags & RQX_F_SUT)) {
      RQX_FAIL(f, RQX_CALV_ONLY, "Not supported for non-Calv files");
      return 1;
    }
    bool tiled = gettile_check(f, true) == 0;
    if (!tiled) {
      if (f->status != RQX_UNTILED) {
        RQX_DEBUG_MSG(f->status, "rqx_get_comp_data");
        return 1;
      }
      // An untiled file is allowed here, so the status left by the check is cleared; other
      // failures of the check have already returned.
      f->status = 0;
    }
    // A null buffer skips the current tile: the position moves on and a size of 0 is reported.
    if (!buffer) {
      if (tiled) ++f->current_line;
      *size = 0;
      return 0;
    }
    int64_t start = 0, length = 0;
    if (tiled) {
      RQX_TILE_ENTRY e{};
      if (!RQX_tile_entry(f->tile, f->current_line, &e)) {
        RQX_FAIL(f, RQX_READ_FAILED, "rqx_get_comp_data");
        return 1;
      }
      // An offset of zero or less marks a tile without stored bytes, whose value is in the entry's
      // used field. It can be handed back only through solid, so a null pointer there is an error.
      if (e.offset <= 0) {
        if (!solid) {
          RQX_FAIL(f, RQX_READ_FAILED, "rqx_get_comp_data: solid tile");
          return 1;
        }
        *solid = e.used;
        *size = 0;
        ++f->current_line;
        return 0;
      }
    }
    if (RQX_calv_comp_extent(f, &start, &length)) return 1;
    // The length is returned through an int, so anything above its largest value is refused before
    // the conversion.
    if (length > 0x7FFFFFFF) {
      RQX_FAIL(f, RQX_BAD_SIZE, "rqx_get_comp_data");
      return 1;
    }
    // The needed length is reported and the current tile stays put, so the caller can repeat the
    // call with a larger buffer.
    if (*size < length) {
      *size = int(length);
      RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "rqx_get_comp_data");
      return 1;
    }
    if (f->fseek(f->file, start, 0) != 0 ||
        f->fread(buffer, 1, size_t(length), f->file) != size_t(length)) {
      *size = 0;
      RQX_FAIL(f, RQX_READ_FAILED, "rqx_get_comp_data");
      return 1;
    }
    *size = int(length);
    // The position moves only after the bytes have been read in full. For an untiled file
    // everything was delivered at once, so it goes to the end of the image.
    if (tiled) ++f->current_line;
    else f->current_line = f->height;
    return 0;
  });
}

int rqx_put_tile(GFILE* f, void* buffer) {
  void* b[1] = {buffer};
  return put_tile(f, 1, b, nullptr);
}

int rqx_put_interleaved_tile(GFILE* f, void* buffer) {
  void* b[1] = {buffer};
  return put_tile(f, 1, b, nullptr, true);
}

// The last argument makes put_tile use the puttile16 slot in place of puttile.
int rqx_put_tile16(GFILE* f, void* buffer) {
  void* b[1] = {buffer};
  return put_tile(f, 1, b, nullptr, false, true);
}

int rqx_put_rgb_tile(GFILE* f, void* red, void* green, void* blue) {
  void* b[3] = {red, green, blue};
  return put_tile(f, 3, b, nullptr);
}

int rqx_put_cmyk_tile(GFILE* f, void* cyan, void* magenta, void* yellow, void* black) {
  void* b[4] = {cyan, magenta, yellow, black};
  return put_tile(f, 4, b, nullptr);
}

int rqx_put_multiband_tile(GFILE* f, int count, void** buffers) {
  if (count < 1 || !buffers) {
    if (rqx_valid(f)) f->status = RQX_NO_BUFFER;
    rqx_set_last_status(rqx_valid(f) ? RQX_NO_BUFFER : RQX_BAD_GFILE);
    return 1;
  }
  return put_tile(f, count, buffers, nullptr);
}

int rqx_put_solid_tile(GFILE* f, ...) {
  // Checked here and not left to the locked call, because the band count is needed first to know
  // how many arguments to take.
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  // One value per band of the file, as the caller passes them.
  int bands = f->bands < 1 ? 1 : f->bands > 64 ? 64 : f->bands;
  std::vector<int32_t> values(size_t(bands), 0);
  va_list ap;
  va_start(ap, f);
  // The number of arguments read comes from the file, held between 1 and 64, and not from the
  // call. The caller must pass at least that many ints, since too few is undefined behaviour.
  for (int i = 0; i < bands; ++i) values[size_t(i)] = va_arg(ap, int);
  va_end(ap);
  // Null buffers together with a solid pointer are how the slot is told to write a tile without
  // pixels; values holds one entry per band and outlives the call.
  std::vector<void*> none(size_t(bands), nullptr);
  return put_tile(f, bands, none.data(), values.data());
}

// The block starts at the current tile, across and down count tiles, and stride leaves out the
// interleaved factor, as RQX_puttileblock expects.
int rqx_put_tile_block(GFILE* f, void* buffer, int64_t stride, int across, int down) {
  return RQX_locked_call(f, [&] {
    if (f->flags & RQX_F_SUT) {
      // Blocks are spread over a catalogue's sub-files by its module, which is not built.
      RQX_FAIL(f, RQX_UNSUPPORTED, "super-tile catalogue");
      return 1;
    }
    void* b[1] = {buffer};
    return RQX_puttileblock(f, 1, b, stride, across, down);
  });
}

int rqx_put_rgb_tile_block(GFILE* f, void* red, void* green, void* blue, int64_t stride, int across, int down) {
  return RQX_locked_call(f, [&] {
    void* b[3] = {red, green, blue};
    return RQX_puttileblock(f, 3, b, stride, across, down);
  });
}

// Writing run-length tiles is refused for each file with RQX_UNSUPPORTED; no slot is called.
int rqx_put_rle_tile(GFILE* f) {
  return RQX_locked_call(f, [&] {
    RQX_FAIL(f, RQX_UNSUPPORTED, "rqx_put_rle_tile");
    return 1;
  });
}
