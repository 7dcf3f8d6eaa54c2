// TIFF line reading: rows of strips or tiles, uncompressed, LZW (with horizontal
// differencing), PackBits or fax-coded (tiff_ccitt.cpp), one band or three and four
// bands, chunky or planar, turned into the library's in-memory row layouts, and whole
// tiles. Each strip, or each row of tiles, is decoded once per plane and kept while its
// rows are asked for.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/TIFF/gtiff.h"

// LZW codes have at least nine bits, the k-th code of a table gives at most k + 1 bytes
// and none more than 4096; a PackBits pair gives at most 128.
uint64_t RQX_tiff_decoded_bound(const TIFF_SPECS* t, int64_t count) {
  if (t->compression == GTIFF_COMP_LZW) {
    uint64_t codes = uint64_t(count) * 8 / 9 + 1;
    return std::min(codes * 4096, codes * (codes + 3) / 2);
  }
  if (t->compression == GTIFF_COMP_PACKBITS) return uint64_t(count) * 64 + 128;
  if (RQX_tiff_is_fax(t)) {
    // Every fax-coded row takes at least one bit.
    uint64_t width = (t->flags & GTIFF_TILED) ? t->tile_width : t->width;
    return (uint64_t(count) * 8 + 1) * ((width + 7) / 8);
  }
  return uint64_t(count);
}

namespace {

// Bytes of the file from the image's start.
int64_t file_size(GFILE* f) {
  int64_t length = rqx_file_length(f);
  return length < 0 ? -1 : length - f->image_offset;
}

// Capacity a block needs: what its rows take, cut to what its bytes can give.
size_t block_capacity(GFILE* f, const TIFF_SPECS* t, int64_t index, size_t expected) {
  int64_t offset = t->strip_offsets[index], count = t->strip_byte_counts[index];
  if (offset == 0) return 0;   // a strip never written has no rows
  if (t->compression == GTIFF_COMP_NONE && count == 0) {
    int64_t size = file_size(f);
    count = size > offset ? size - offset : 0;
  }
  uint64_t bound = RQX_tiff_decoded_bound(t, count);
  return bound < expected ? size_t(bound) : expected;
}

// The block decoders, one per coding; every plane of every layout (one band, chunky or
// planar RGB and CMYK, strips or tiles) is decoded by these. Each takes the file
// positioned at the block, its byte count, and dest of `capacity` bytes; row_length is
// the bytes of one stored row. They return the bytes decoded, or -1 with a status.

int64_t RQX_do_uncmp_data(GFILE* f, int64_t count, unsigned char* dest, size_t capacity) {
  size_t n = count > 0 && size_t(count) < capacity ? size_t(count) : capacity;
  return int64_t(f->fread(dest, 1, n, f->file));
}

// The coded bytes of a block: in place in a mapped file, otherwise read into the
// record's raw buffer. Null with a status on failure.
const unsigned char* read_coded(GFILE* f, TIFF_SPECS* t, int64_t count) {
  if (count <= 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "empty strip");
    return nullptr;
  }
  if (const unsigned char* mapped = RQX_mapped_read(f, size_t(count))) return mapped;
  TIFF_BUFFERS* b = RQX_tiff_buffers(f, t);
  if (!b) return nullptr;
  if (!b->raw.grow(size_t(count))) {
    RQX_FAIL(f, RQX_NO_MEMORY, "strip buffer");
    return nullptr;
  }
  if (f->fread(b->raw.data(), 1, size_t(count), f->file) != size_t(count)) {
    RQX_FAIL(f, RQX_READ_FAILED, "strip data");
    return nullptr;
  }
  return b->raw.data();
}

// A coded stream that ends early leaves the rest of the block zero; only the bytes the
// decoder did not decode are cleared (`zeroed`: dest held zeros before decoding, so only
// the few the decoder may have written past its end need clearing).
int64_t RQX_do_lzw_data(GFILE* f, TIFF_SPECS* t, int64_t count, unsigned char* dest, size_t capacity, bool zeroed) {
  const unsigned char* raw = read_coded(f, t, count);
  if (!raw) return -1;
  size_t written = 0;
  if (!RQX_un_lzw(raw, size_t(count), dest, 8, capacity, f, &written)) return -1;
  const size_t rest = capacity - written;
  std::memset(dest + written, 0, zeroed ? std::min(rest, RQX_LZW_SPILL) : rest);
  return int64_t(capacity);
}

// PackBits rows are coded one by one; a block may end after the rows it holds. Decodes
// rows of the block's `count` coded bytes from *used on, into dest from *done on, until
// `until` bytes are decoded or the coded bytes run out. False, with the status set, when
// a row fails.
bool unpack_rows(GFILE* f, const unsigned char* raw, size_t count, unsigned char* dest, size_t until,
                 size_t row_length, size_t* used, size_t* done) {
  while (*done + row_length <= until && *used < count) {
    size_t n = RQX_unpackBits(raw + *used, count - *used, dest + *done, row_length, f);
    if (f->status) return false;
    *used += n;
    *done += row_length;
  }
  return true;
}

// Only whole rows decoded count: the block's bytes past them are never delivered, so
// they are left as they are.
int64_t RQX_do_macbits_data(GFILE* f, TIFF_SPECS* t, int64_t count, unsigned char* dest, size_t capacity,
                            size_t row_length) {
  const unsigned char* raw = read_coded(f, t, count);
  if (!raw) return -1;
  size_t used = 0, done = 0;
  if (!unpack_rows(f, raw, size_t(count), dest, capacity, row_length, &used, &done)) {
    if (done == 0) return -1;
    f->status = 0;
  }
  return int64_t(done);
}

// Decodes block `index` (a strip or a tile) into dest, which holds `capacity` bytes.
// row_length: bytes of one stored row. Returns the bytes decoded, or -1 with a status.
// `zeroed`: dest holds zeros already.
int64_t decode_block(GFILE* f, TIFF_SPECS* t, int64_t index, unsigned char* dest, size_t capacity, size_t row_length,
                     bool zeroed = false) {
  int64_t offset = t->strip_offsets[index], count = t->strip_byte_counts[index];
  if (t->compression != GTIFF_COMP_NONE && t->compression != GTIFF_COMP_LZW && t->compression != GTIFF_COMP_PACKBITS &&
      !RQX_tiff_is_fax(t)) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "tiff compression type");
    return -1;
  }
  if (offset == 0) return 0;
  if (RQX_tiff_is_fax(t))
    return RQX_tiff_fax_decode_rows(f, t, index, (t->flags & GTIFF_TILED) ? t->tile_width : t->width, dest, capacity,
                                    row_length);
  if (f->fseek(f->file, f->image_offset + offset, 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "strip offset");
    return -1;
  }
  if (t->compression == GTIFF_COMP_NONE) return RQX_do_uncmp_data(f, count, dest, capacity);
  if (t->compression == GTIFF_COMP_LZW) return RQX_do_lzw_data(f, t, count, dest, capacity, zeroed);
  return RQX_do_macbits_data(f, t, count, dest, capacity, row_length);
}

uint32_t plane_bits(const TIFF_SPECS* t, int plane) {
  return t->planar == GTIFF_PLANAR_SEPARATE ? t->bits[plane] : t->bits[0];
}

// Bytes of one row of `width` pixels of a plane as stored.
size_t stored_row_bytes(const TIFF_SPECS* t, int plane, uint32_t width) {
  if (t->planar == GTIFF_PLANAR_SEPARATE) return size_t((uint64_t(width) * t->bits[plane] + 7) / 8);
  return size_t(RQX_tiff_row_bytes(t, width));
}

// Undoes horizontal differencing on one stored row of `pixels` pixels.
void undo_predictor(const TIFF_SPECS* t, unsigned char* row, uint32_t pixels, int samples, uint32_t bits) {
  if (bits == 8) {
    size_t n = size_t(pixels) * samples;
    for (size_t i = size_t(samples); i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - samples]);
  } else if (bits == 16) {
    bool big = t->byte_order == GTIFF_BIG_ENDIAN;
    size_t n = size_t(pixels) * samples;
    for (size_t i = size_t(samples); i < n; ++i) {
      unsigned char* p = row + 2 * i;
      const unsigned char* q = row + 2 * (i - samples);
      uint16_t v = big ? uint16_t(plat_get_be16(p) + plat_get_be16(q)) : uint16_t(plat_get_le16(p) + plat_get_le16(q));
      if (big) plat_put_be16(p, v); else plat_put_le16(p, v);
    }
  }
}

bool uses_predictor(const TIFF_SPECS* t) {
  return t->compression == GTIFF_COMP_LZW && t->predictor == GTIFF_PREDICTOR_HORIZONTAL;
}
int row_samples(const TIFF_SPECS* t) { return t->planar == GTIFF_PLANAR_SEPARATE ? 1 : t->samples; }

// The block index of a plane's strip, or -1 past the strips.
int64_t strip_index(const TIFF_SPECS* t, int plane, uint32_t strip) {
  uint32_t per_plane = uint32_t(t->num_strips / (t->planar == GTIFF_PLANAR_SEPARATE ? t->samples : 1));
  int64_t index = int64_t(strip) + (t->planar == GTIFF_PLANAR_SEPARATE ? int64_t(plane) * per_plane : 0);
  return strip >= per_plane || index >= t->num_strips ? -1 : index;
}

// Decodes rows of a partly decoded PackBits strip until `until` bytes of it are there, or
// all it holds. Decoding gives the rows the whole-strip decoder gives: a row that fails
// after the first ends the strip's rows, with the status cleared. The coded bytes are
// found again each time (the file may have been unmapped in between). False with a
// status when the strip's first row fails or its bytes cannot be read.
bool more_packbits_rows(GFILE* f, TIFF_SPECS* t, int plane, size_t until) {
  GTIFF_ROWS& c = t->planes[plane];
  int64_t index = strip_index(t, plane, uint32_t(c.key));
  int64_t count = t->strip_byte_counts[index];
  if (f->fseek(f->file, f->image_offset + t->strip_offsets[index], 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "strip offset");
    return false;
  }
  const unsigned char* raw = read_coded(f, t, count);
  if (!raw) return false;
  bool ok = unpack_rows(f, raw, size_t(count), t->buffers->planes[plane].data(), std::min(until, c.capacity), c.stride,
                        &c.coded_used, &c.valid);
  if (!ok) {
    if (c.valid == 0) return false;
    f->status = 0;
  }
  if (!ok || c.valid + c.stride > c.capacity || c.coded_used >= size_t(count)) c.partial = false;
  return true;
}

// Decodes the next row of a PackBits strip decoded row by row into dest. False when it
// fails: the first row with a status; a later one ends the strip's rows, status cleared.
bool next_packbits_row(GFILE* f, TIFF_SPECS* t, int plane, unsigned char* dest) {
  GTIFF_ROWS& c = t->planes[plane];
  int64_t index = strip_index(t, plane, uint32_t(c.key));
  size_t count = size_t(t->strip_byte_counts[index]);
  if (f->fseek(f->file, f->image_offset + t->strip_offsets[index], 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "strip offset");
    return false;
  }
  const unsigned char* raw = read_coded(f, t, int64_t(count));
  if (!raw) return false;
  size_t used = RQX_unpackBits(raw + c.coded_used, count - c.coded_used, dest, c.stride, f);
  if (f->status) {
    if (c.valid != 0) f->status = 0;
    c.partial = false;
    return false;
  }
  c.coded_used += used;
  c.valid += c.stride;
  c.held_from = c.valid;
  if (c.valid + c.stride > c.capacity || c.coded_used >= count) c.partial = false;
  return true;
}

// Decodes a plane's strip, or with a mapped PackBits strip, readies it for decoding row by
// row and decodes its first row: into the strip, or into `first_row` when given (returning
// 2 then). 0 with a status on failure.
int load_strip(GFILE* f, TIFF_SPECS* t, int plane, uint32_t strip, unsigned char* first_row = nullptr) {
  GTIFF_ROWS& c = t->planes[plane];
  int64_t index = strip_index(t, plane, strip);
  if (index < 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "strip");
    return 0;
  }
  uint32_t first = strip * t->rows_per_strip;
  uint32_t rows = t->height - first < t->rows_per_strip ? t->height - first : t->rows_per_strip;
  size_t stride = stored_row_bytes(t, plane, t->width);
  // A last strip may be coded whole: decoding it to its full size keeps every row of it.
  size_t capacity =
      block_capacity(f, t, index, size_t(t->compression == GTIFF_COMP_NONE ? rows : t->rows_per_strip) * stride);
  c.key = -1;
  TIFF_BUFFERS* buffers = RQX_tiff_buffers(f, t);
  if (!buffers) return 0;
  GTIFF_BLOCK& block = buffers->planes[plane];
  // A larger buffer comes zeroed from the allocator: a strip that decodes to much less
  // than its rows take (a short stream, a huge declared size) never touches the rest.
  bool zeroed = false;
  if (block.size < capacity || !block.data()) {
    if (!block.zeroed(capacity)) {
      RQX_FAIL(f, RQX_NO_MEMORY, "strip buffer");
      return 0;
    }
    zeroed = true;
  }
  unsigned char* data = block.data();
  c.partial = false;
  c.held_from = 0;
  // Rows of a mapped PackBits strip are decoded as they are asked for, so that each is
  // taken while it is still in the cache (debugging output keeps the whole-strip order of
  // its messages).
  if (t->compression == GTIFF_COMP_PACKBITS && t->strip_offsets[index] != 0 && t->strip_byte_counts[index] > 0 &&
      f->fread == RQX_mmap_fread && !rqx_debug_level()) {
    c.valid = 0;
    c.coded_used = 0;
    c.capacity = capacity;
    c.first_row = first;
    c.stride = stride;
    c.key = strip;
    c.partial = true;
    if (first_row) {
      if (capacity < stride) {
        c.partial = false;
        return 1;
      }
      if (next_packbits_row(f, t, plane, first_row)) return 2;
    } else if (more_packbits_rows(f, t, plane, stride)) {
      return 1;
    }
    c.key = -1;
    c.partial = false;
    return 0;
  }
  int64_t got = decode_block(f, t, index, data, capacity, stride, zeroed);
  if (got < 0) return 0;
  c.valid = size_t(got);
  c.first_row = first;
  c.stride = stride;
  c.key = strip;
  if (uses_predictor(t)) {
    // Rows past the decoded data are zero and stay zero: a stream that gives far fewer
    // bytes than the strip's rows take is not walked to the strip's end.
    size_t end = c.valid;
    for (uint64_t word = 0; end >= 8; end -= 8) {
      std::memcpy(&word, data + end - 8, 8);
      if (word) break;
    }
    for (uint32_t r = 0; r < rows && (r + 1) * stride <= c.valid && r * stride < end; ++r)
      undo_predictor(t, data + r * stride, t->width, row_samples(t), plane_bits(t, plane));
  }
  return 1;
}

// One row of tiles of a plane, laid side by side as full-width rows.
int load_tile_row(GFILE* f, TIFF_SPECS* t, int plane, uint32_t tile_row) {
  GTIFF_ROWS& c = t->planes[plane];
  uint64_t per_plane = uint64_t(t->tiles_across) * t->tiles_down;
  uint32_t first = tile_row * t->tile_length;
  uint32_t rows = t->height - first < t->tile_length ? t->height - first : t->tile_length;
  size_t tile_stride = stored_row_bytes(t, plane, t->tile_width);
  size_t need = size_t(rows) * tile_stride;
  c.key = -1;
  for (uint32_t x = 0; x < t->tiles_across; ++x) {
    int64_t index = int64_t(uint64_t(tile_row) * t->tiles_across + x +
                            (t->planar == GTIFF_PLANAR_SEPARATE ? plane * per_plane : 0));
    if (index >= t->num_strips || block_capacity(f, t, index, need) < need) {
      RQX_FAIL(f, RQX_READ_FAILED, "tile data too short");
      return 0;
    }
  }
  size_t stride = tile_stride * t->tiles_across;
  // Only the tile's rows inside the image are decoded (LZW with room for the longest
  // string that can start among them, so that none of theirs is cut off).
  size_t whole = size_t(t->tile_length) * tile_stride;
  size_t decoded = std::min(whole, need + (t->compression == GTIFF_COMP_LZW ? 4096 : 0));
  TIFF_BUFFERS* buffers = RQX_tiff_buffers(f, t);
  if (!buffers) return 0;
  if (!buffers->planes[plane].grow(size_t(rows) * stride) || !buffers->tile_scratch.grow(decoded)) {
    RQX_FAIL(f, RQX_NO_MEMORY, "tile buffer");
    return 0;
  }
  unsigned char* data = buffers->planes[plane].data();
  unsigned char* scratch = buffers->tile_scratch.data();
  c.partial = false;
  c.held_from = 0;
  for (uint32_t x = 0; x < t->tiles_across; ++x) {
    int64_t index = int64_t(uint64_t(tile_row) * t->tiles_across + x +
                            (t->planar == GTIFF_PLANAR_SEPARATE ? plane * per_plane : 0));
    int64_t got = decode_block(f, t, index, scratch, block_capacity(f, t, index, decoded), tile_stride);
    if (got < int64_t(need)) {
      if (got >= 0) RQX_FAIL(f, RQX_READ_FAILED, "tile data");
      return 0;
    }
    for (uint32_t r = 0; r < rows; ++r) {
      unsigned char* src = scratch + r * tile_stride;
      if (uses_predictor(t)) undo_predictor(t, src, t->tile_width, row_samples(t), plane_bits(t, plane));
      std::memcpy(data + r * stride + x * tile_stride, src, tile_stride);
    }
  }
  c.valid = size_t(rows) * stride;
  c.first_row = first;
  c.stride = stride;
  c.key = tile_row;
  return 1;
}

// Row y of a chunky image straight into dest when it is the next row of a PackBits strip
// decoded row by row (the strip's first row when the strip is not loaded): decoded there
// instead of into the strip, which would only be copied out again. The strip then holds
// none of its rows before the next (a row before it decodes the strip again). 1 when
// delivered; 0 when the strip cannot be loaded (with a status, as the plain path gives
// it); -1 when the plain path is to deliver the row (not the next one, or it fails: the
// strip then ends before it as in the plain path, which reports it; dest may hold part
// of the failed row, as a failed read of planar rows holds the planes read before the
// failing one).
int packbits_row_to(GFILE* f, TIFF_SPECS* t, uint32_t y, unsigned char* dest) {
  if (t->compression != GTIFF_COMP_PACKBITS || (t->flags & GTIFF_TILED) || y >= t->height) return -1;
  GTIFF_ROWS& c = t->planes[0];
  uint32_t strip = y / t->rows_per_strip;
  if (c.key != int64_t(strip)) {
    if (y % t->rows_per_strip != 0) return -1;
    int loaded = load_strip(f, t, 0, strip, dest);
    return loaded == 2 ? 1 : loaded == 0 ? 0 : -1;
  }
  size_t at = size_t(y - c.first_row) * c.stride;
  if (!c.partial || at != c.valid || at + c.stride > c.capacity) return -1;
  return next_packbits_row(f, t, 0, dest) ? 1 : -1;
}

// The stored bytes of row y of a plane, or null with a status.
const unsigned char* plane_row(GFILE* f, TIFF_SPECS* t, int plane, uint32_t y) {
  if (y >= t->height) {
    RQX_FAIL(f, RQX_PAST_END, "tifgetli");
    return nullptr;
  }
  GTIFF_ROWS& c = t->planes[plane];
  bool tiled = (t->flags & GTIFF_TILED) != 0;
  // Fax-coded strips keep their rows as runs, far smaller than the rows they make.
  if (!tiled && RQX_tiff_is_fax(t)) return RQX_do_CCITT_data(f, t, y);
  uint32_t key = tiled ? y / t->tile_length : y / t->rows_per_strip;
  // Rows before held_from of a PackBits strip went straight to the caller.
  bool gone = c.key == int64_t(key) && size_t(y - c.first_row) * c.stride < c.held_from;
  if ((c.key != int64_t(key) || gone) &&
      !(tiled ? load_tile_row(f, t, plane, key) : load_strip(f, t, plane, key)))
    return nullptr;
  size_t at = size_t(y - c.first_row) * c.stride;
  if (c.partial && at + c.stride > c.valid && !more_packbits_rows(f, t, plane, at + c.stride)) return nullptr;
  if (at + stored_row_bytes(t, plane, t->width) > c.valid) {
    RQX_FAIL(f, RQX_READ_FAILED, "strip shorter than its rows");
    return nullptr;
  }
  return t->buffers->planes[plane].data() + at;
}

// Samples of 2 to 31 bits, packed most significant bit first.
uint32_t take_bits(const unsigned char* src, uint64_t bit, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i, ++bit) v = (v << 1) | ((src[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

// Unpacking of `count` samples of 9 to 15 bits into 16-bit elements, and of 17 to 31
// bits into 32-bit elements.
void RQX_do_da_16bit_shift(const unsigned char* src, unsigned char* dest, uint32_t count, uint32_t bits) {
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t v = uint16_t(take_bits(src, uint64_t(i) * bits, bits));
    std::memcpy(dest + 2 * size_t(i), &v, 2);
  }
}

void RQX_do_da_32bit_shift(const unsigned char* src, unsigned char* dest, uint32_t count, uint32_t bits) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = take_bits(src, uint64_t(i) * bits, bits);
    std::memcpy(dest + 4 * size_t(i), &v, 4);
  }
}

// A sample of 1 to 7 bits on the byte's scale: its largest value is 255, as every other
// program shows it (a shift alone left 2-bit white at 192 and 4-bit white at 240).
unsigned char spread_sample(uint32_t v, uint32_t bits) {
  uint32_t top = (1u << bits) - 1;
  return static_cast<unsigned char>((v * 255 + top / 2) / top);
}

// Unpacks `count` packed samples of 1 to 7 bits into bytes (spread over the byte's range
// when `spread`), of 9 to 15 and 17 to 31 bits into 16- and 32-bit elements.
void RQX_do_da_shift(const unsigned char* src, unsigned char* dest, uint32_t count, uint32_t bits, bool spread) {
  if (bits > 16) {
    RQX_do_da_32bit_shift(src, dest, count, bits);
  } else if (bits > 8) {
    RQX_do_da_16bit_shift(src, dest, count, bits);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t v = take_bits(src, uint64_t(i) * bits, bits);
      dest[i] = spread ? spread_sample(v, bits) : static_cast<unsigned char>(v);
    }
  }
}

// One stored one-band row into the library's layout for its depth.
void deliver_one_band(GFILE* f, const TIFF_SPECS* t, const unsigned char* src, unsigned char* dest) {
  uint32_t width = t->width, bits = t->bits[0];
  bool big = t->byte_order == GTIFF_BIG_ENDIAN;
  if (bits == 1) {
    size_t n = (size_t(width) + 7) / 8;
    // Library bilevel pixels are 1 for black; BlackIsZero files store the opposite. The
    // library keeps bilevel rows as 16-bit units with the first pixel in the top bit; a
    // row of an odd byte count ends in a unit whose second pixel byte is 0.
    bool invert = t->photometric == GTIFF_PHOTO_BLACK_IS_ZERO;
    size_t paired = n & ~size_t(1);
    rqx_swap_byte_pairs(dest, src, paired, invert);
    if (n & 1) {
      dest[paired] = 0;
      dest[paired + 1] = static_cast<unsigned char>(invert ? ~src[paired] : src[paired]);
    }
  } else if (bits == 8) {
    std::memcpy(dest, src, width);
  } else if (bits == 16) {
    for (uint32_t i = 0; i < width; ++i) {
      uint16_t v = big ? plat_get_be16(src + 2 * i) : plat_get_le16(src + 2 * i);
      std::memcpy(dest + 2 * size_t(i), &v, 2);
    }
  } else if (bits == 32) {
    for (uint32_t i = 0; i < width; ++i) {
      uint32_t v = big ? plat_get_be32(src + 4 * i) : plat_get_le32(src + 4 * i);
      std::memcpy(dest + 4 * size_t(i), &v, 4);
    }
  } else {
    // Palette indices and raw values stay as stored; other samples span the byte's range.
    RQX_do_da_shift(src, dest, width, bits, !(f->flags & RQX_F_RAW_VALUES) && !f->colour_lookup);
  }
}

// Sample i of a stored row of 8- or 16-bit samples (16-bit ones in the file's byte order).
unsigned sample_at(const TIFF_SPECS* t, const unsigned char* row, size_t i, uint32_t bits) {
  if (bits == 8) return row[i];
  return t->byte_order == GTIFF_BIG_ENDIAN ? plat_get_be16(row + 2 * i) : plat_get_le16(row + 2 * i);
}

// Puts sample v of `bits` bits as element i of a delivered row: 16-bit elements for the
// 16-bit line calls (`wide`), otherwise bytes, a 16-bit sample giving its top 8 bits.
// Four-band samples are delivered inverted.
void put_sample(unsigned char* out, size_t i, unsigned v, uint32_t bits, bool wide, bool invert) {
  unsigned top = bits == 8 ? 255 : 65535;
  if (invert) v = top - v;
  if (wide) {
    uint16_t w = uint16_t(v);
    std::memcpy(out + 2 * i, &w, 2);
  } else {
    out[i] = static_cast<unsigned char>(bits == 8 ? v : v >> 8);
  }
}

// Three- or four-band rows of 8- or 16-bit samples into band rows or one interleaved row.
int multiband_rows(GFILE* f, TIFF_SPECS* t, int bands, void** planes, bool interleaved, bool wide) {
  uint32_t bits = t->bits[0];
  for (int s = 0; s < t->samples; ++s)
    if (t->bits[s] != bits || (bits != 8 && bits != 16) || (wide && bits != 16)) {
      RQX_FAIL(f, RQX_SINGLE_STRIP, "Tiff RGB/CMYK depth");
      return 0;
    }
  bool invert = bands == 4;
  uint32_t width = t->width, y = uint32_t(f->current_line);
  unsigned char* out[4] = {};
  for (int b = 0; b < bands; ++b) out[b] = static_cast<unsigned char*>(planes[b]);
  if (t->planar == GTIFF_PLANAR_CHUNKY) {
    if (interleaved && bits == 8 && !wide && !invert) {
      int direct = packbits_row_to(f, t, y, out[0]);
      if (direct >= 0) return direct;
    }
    const unsigned char* row = plane_row(f, t, 0, y);
    if (!row) return 0;
    int spp = t->samples;
    if (interleaved) {
      size_t n = size_t(width) * spp;
      if (bits == 8 && !wide) {
        rqx_copy_samples(out[0], row, n, invert);
        return 1;
      }
      for (size_t i = 0; i < n; ++i) put_sample(out[0], i, sample_at(t, row, i, bits), bits, wide, invert);
      return 1;
    }
    // Extra samples (alpha) after the colour samples are skipped.
    int stride = spp;
    if (spp < bands) {
      RQX_FAIL(f, RQX_SINGLE_STRIP, "Tiff RGB/CMYK");
      return 0;
    }
    if (bits == 8 && !wide) {
      rqx_split_samples(row, size_t(stride), bands, out, width, invert);
      return 1;
    }
    for (int b = 0; b < bands; ++b) {
      if (!out[b]) continue;
      for (uint32_t i = 0; i < width; ++i)
        put_sample(out[b], i, sample_at(t, row, size_t(i) * stride + b, bits), bits, wide, invert);
    }
    return 1;
  }
  if (t->planar != GTIFF_PLANAR_SEPARATE) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "Tiff planar");
    return 0;
  }
  for (int b = 0; b < bands; ++b) {
    if (!interleaved && !out[b]) continue;
    const unsigned char* row = plane_row(f, t, b, y);
    if (!row) return 0;
    for (uint32_t i = 0; i < width; ++i) {
      unsigned v = sample_at(t, row, i, bits);
      if (interleaved) put_sample(out[0], size_t(i) * bands + b, v, bits, wide, invert);
      else put_sample(out[b], i, v, bits, wide, invert);
    }
  }
  return 1;
}

// The current line of a one-band image into buffer in the library's layout for its depth.
int RQX_tiff__OneBand_type(GFILE* f, void* buffer) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  const unsigned char* row = plane_row(f, t, 0, uint32_t(f->current_line));
  if (!row) return 0;
  deliver_one_band(f, t, row, static_cast<unsigned char*>(buffer));
  return 1;
}

// The current line of an RGB or CMYK image: into band rows (null ones skipped), or, when
// interleaved, one row of pixels in the first buffer; 16-bit elements when `wide`.
int RQX_tiff__RGB_type(GFILE* f, void* red, void* green, void* blue, bool interleaved = false, bool wide = false) {
  void* planes[4] = {red, green, blue, nullptr};
  return multiband_rows(f, static_cast<TIFF_SPECS*>(f->specs), 3, planes, interleaved, wide);
}

int RQX_tiff__CMYK_type(GFILE* f, void* cyan, void* magenta, void* yellow, void* black, bool interleaved = false,
                        bool wide = false) {
  void* planes[4] = {cyan, magenta, yellow, black};
  return multiband_rows(f, static_cast<TIFF_SPECS*>(f->specs), 4, planes, interleaved, wide);
}

int read_row(GFILE* f, int count, void** planes, bool interleaved, bool wide = false) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!t) {
    RQX_FAIL(f, RQX_READ_FAILED, "tifgetli");
    return 0;
  }
  if (f->current_line < 0) {
    RQX_FAIL(f, RQX_PAST_END, "tifgetli");
    return 0;
  }
  if (t->samples == 1) {
    if (wide && t->bits[0] <= 8) {
      RQX_FAIL(f, RQX_SINGLE_STRIP, "16-bit rows of samples of 8 bits or less");
      return 0;
    }
    // Three buffers take the row as colours: through the palette, or the grey value
    // (spread over the byte's range as for one buffer) in all three.
    bool colours = !interleaved && count >= 3 && planes[1] && planes[2] && t->bits[0] >= 2 && t->bits[0] <= 8;
    if (!RQX_tiff__OneBand_type(f, planes[0])) return 0;
    if (colours && f->colour_lookup) {
      convert_8_to_24(f, static_cast<unsigned char*>(planes[0]), static_cast<unsigned char*>(planes[1]),
                      static_cast<unsigned char*>(planes[2]), int(t->width));
    } else if (colours) {
      std::memcpy(planes[1], planes[0], t->width);
      std::memcpy(planes[2], planes[0], t->width);
    }
    return 1;
  }
  if (t->samples == 3 || t->samples == 4) {
    if (t->photometric == GTIFF_PHOTO_RGB)
      return RQX_tiff__RGB_type(f, planes[0], planes[1], planes[2], interleaved, wide);
    if (t->photometric == GTIFF_PHOTO_CMYK)
      return RQX_tiff__CMYK_type(f, planes[0], planes[1], planes[2], planes[3], interleaved, wide);
    RQX_FAIL(f, RQX_SINGLE_STRIP, "Tiff RGB/CMYK");
    return 0;
  }
  RQX_FAIL(f, RQX_SINGLE_STRIP, "Tiff samp/pix");
  return 0;
}

}  // namespace

const unsigned char* RQX_tiff_stored_row(GFILE* f, TIFF_SPECS* t, int plane, uint32_t y) {
  return plane_row(f, t, plane, y);
}

int RQX__tifgetline(GFILE* f, int count, void** planes) {
  void* first = nullptr;
  for (int i = 0; i < count && !first; ++i) first = planes[i];
  if (!first) return 0;
  void* shifted[4] = {first, count > 1 ? planes[1] : nullptr, count > 2 ? planes[2] : nullptr,
                      count > 3 ? planes[3] : nullptr};
  // A one-band row goes to the first buffer given; band rows keep their positions, and the
  // bands the caller passed no buffer for (a CMYK row asked with three) are null.
  void* bands[4] = {planes[0], count > 1 ? planes[1] : nullptr, count > 2 ? planes[2] : nullptr,
                    count > 3 ? planes[3] : nullptr};
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  void** use = (t && t->samples == 1) ? shifted : bands;
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) != 0;
  int ok = read_row(f, count, use, interleaved);
  ++f->current_line;
  if (ok && !f->status) return f->width;
  if (f->status != RQX_HW_JPEG) f->status = RQX_READ_FAILED;
  return 0;
}

// The 16-bit line slots: one-band rows of 9 to 16 bits as for get_line; three- and
// four-band rows of 16-bit samples, each band into its buffer as 16-bit elements (the
// caller's buffers in order, null ones skipped). Resampling works on 8-bit samples only.
int RQX_tiff_get_line16(GFILE* f, int count, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "16-bit rows while resampling");
    return 0;
  }
  void* use[4] = {};
  int given = t && t->samples > 1 ? std::max(count, std::min<int>(t->samples, 4)) : 1;
  for (int i = 0; i < given && i < 4; ++i) use[i] = planes[i];
  if (!use[0] && !use[1] && !use[2] && !use[3]) return 0;
  int ok = read_row(f, given, use, false, true);
  ++f->current_line;
  if (ok && !f->status) return f->width;
  if (f->status != RQX_HW_JPEG) f->status = RQX_READ_FAILED;
  return 0;
}

int RQX_tiff_interleaved_wrapper(GFILE* f, void* buffer) {
  f->status = 0;
  if (f->bands != 1 && f->bands != 3 && f->bands != 4) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "Tiff samp/pix");
    return 0;
  }
  void* planes[4] = {buffer, nullptr, nullptr, nullptr};
  int ok = read_row(f, 1, planes, true);
  if (!ok || f->status) return 0;
  ++f->current_line;
  return 1;
}

namespace {

bool library_bit(const unsigned char* row, uint32_t i) {
  uint16_t unit;
  std::memcpy(&unit, row + 2 * size_t(i / 16), 2);
  return (unit >> (15 - i % 16)) & 1;
}

void set_library_bit(unsigned char* row, uint32_t i) {
  uint16_t unit;
  std::memcpy(&unit, row + 2 * size_t(i / 16), 2);
  unit = static_cast<uint16_t>(unit | (1u << (15 - i % 16)));
  std::memcpy(row + 2 * size_t(i / 16), &unit, 2);
}

// Bytes of one sample in the library's rows: one per byte up to 8 bits, then 16- and
// 32-bit elements.
size_t library_sample_bytes(const TIFF_SPECS* t) {
  if (t->samples > 1) return 1;   // band rows of 8 bits
  return t->bits[0] <= 8 ? 1 : t->bits[0] <= 16 ? 2 : 4;
}

}  // namespace

// A whole tile into band buffers (tile width x tile length samples each, rows one after
// another) or, with the interleaved flag, one buffer of interleaved samples. The current
// line is the tile's index, across first; it advances. Parts of edge tiles outside the
// image are delivered as zeros.
int RQX_tiff_gettile(GFILE* f, int count, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!(f->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(f, RQX_NEED_READ, "tifgetti");
    return 0;
  }
  if (!t || !(t->flags & GTIFF_TILED) || !t->tile_width || !t->tile_length) {
    RQX_FAIL(f, RQX_UNTILED, "tifgetti");
    return 0;
  }
  uint64_t tiles = uint64_t(t->tiles_across) * t->tiles_down;
  if (f->current_line < 0 || uint64_t(f->current_line) >= tiles) {
    RQX_FAIL(f, RQX_PAST_END, "tifgetti");
    return 0;
  }
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) != 0;
  int bands = t->samples == 1 ? 1 : t->photometric == GTIFF_PHOTO_CMYK ? 4 : 3;
  int buffers = interleaved ? 1 : bands;
  if (!planes || count < buffers) {
    RQX_FAIL(f, RQX_NO_BUFFER, "tifgetti");
    return 0;
  }
  bool bilevel = t->samples == 1 && t->bits[0] == 1;
  size_t pixel = interleaved && t->samples > 1 ? size_t(t->planar == GTIFF_PLANAR_CHUNKY ? t->samples : bands)
                                               : library_sample_bytes(t);
  size_t out_row = bilevel ? (size_t(t->tile_width) + 15) / 16 * 2 : pixel * t->tile_width;
  size_t full_row = bilevel ? (size_t(t->width) + 15) / 16 * 2 + 2 : pixel * t->width + 4;
  std::vector<std::vector<unsigned char>> rows(size_t(buffers), std::vector<unsigned char>(full_row, 0));
  for (int b = 0; b < buffers; ++b)
    if (planes[b]) std::memset(planes[b], 0, out_row * t->tile_length);

  int32_t index = f->current_line;
  uint32_t x0 = uint32_t(index % int32_t(t->tiles_across)) * t->tile_width;
  uint32_t y0 = uint32_t(index / int32_t(t->tiles_across)) * t->tile_length;
  uint32_t across = std::min(t->tile_width, t->width - x0);
  uint32_t down = std::min(t->tile_length, t->height - y0);
  int result = 1;
  for (uint32_t r = 0; r < down && result; ++r) {
    void* row_planes[4] = {};
    for (int b = 0; b < buffers; ++b) row_planes[b] = planes[b] ? rows[size_t(b)].data() : nullptr;
    f->current_line = int32_t(y0 + r);
    f->status = 0;
    if (!read_row(f, buffers, row_planes, interleaved) || f->status) {
      if (!f->status) f->status = RQX_READ_FAILED;
      result = 0;
      break;
    }
    for (int b = 0; b < buffers; ++b) {
      if (!planes[b]) continue;
      unsigned char* out = static_cast<unsigned char*>(planes[b]) + r * out_row;
      const unsigned char* in = rows[size_t(b)].data();
      if (bilevel) {
        for (uint32_t i = 0; i < across; ++i)
          if (library_bit(in, x0 + i)) set_library_bit(out, i);
      } else {
        std::memcpy(out, in + pixel * x0, pixel * across);
      }
    }
  }
  f->current_line = result ? index + 1 : index;
  return result;
}
