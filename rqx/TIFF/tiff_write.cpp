// TIFF writing: the strip or tile layout of a new image, rows gathered into strips or rows
// of tiles and coded (none, LZW with horizontal differencing, PackBits, the fax codings of
// tiff_ccitt.cpp), whole tiles, directories with the maker's flag registers and
// application packets, the links of the directory chain, the finishing of an image when
// it is left or the file is closed, rows rewritten in place in a file opened for
// modification, and coded data copied from another TIFF file. Files are little-endian.
// Rows are always converted into the module's own buffers; the caller's rows are never
// changed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/TIFF/gtiff.h"

namespace {

bool is_rgb_type(int t) {
  return t == RQX_DT_RGB_RLE || t == RQX_DT_RGB_BYTERUNS || t == RQX_DT_RGB || t == RQX_DT_RGB_JPEG;
}
bool is_four_band_type(int t) { return t == RQX_DT_CMYK_JPEG || t == RQX_DT_CMYK_BYTERUNS || t == RQX_DT_CMYK; }
bool is_bilevel_type(int t) {
  return t == RQX_DT_BILEVEL || t == RQX_DT_BILEVEL_RLE || t == RQX_DT_CCITT3 || t == RQX_DT_CCITT4;
}

// A colour table holds 8-bit intensities in the high byte of each value (v << 8) unless
// some value has bits in its low byte: then it holds 16-bit intensities, kept as given.
bool eight_bit_table(const GVLT* vlt, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if ((vlt[i].red | vlt[i].green | vlt[i].blue) & 0xFF) return false;
  return true;
}

// A ColorMap value spans 0 to 65535: an 8-bit intensity v is v x 257, so that 255 is
// 65535 (v x 256 left white at 65280, one level below white for other programs). The
// high byte, which readers of the library take, stays v.
uint16_t colour_map_value(uint16_t v, bool eight_bit) {
  return eight_bit ? uint16_t((v >> 8) * 257) : v;
}

uint32_t write_ceil_div(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) + b - 1) / b); }

bool write_is_tiled(const TIFF_SPECS* t) { return (t->flags & GTIFF_TILED) && t->tile_width && t->tile_length; }
int plane_count(const TIFF_SPECS* t) { return t->planar == GTIFF_PLANAR_SEPARATE ? t->samples : 1; }
// Blocks (strips or tiles) of one plane.
uint32_t strips_per_plane(const TIFF_SPECS* t) {
  if (write_is_tiled(t)) return t->tiles_across * t->tiles_down;
  return t->rows_per_strip ? write_ceil_div(t->height, t->rows_per_strip) : 0;
}
// Bytes of one row of one plane, `pixels` wide.
size_t plane_row_bytes_of(const TIFF_SPECS* t, uint32_t pixels) {
  if (t->planar == GTIFF_PLANAR_SEPARATE) return size_t((uint64_t(pixels) * t->bits[0] + 7) / 8);
  return size_t(RQX_tiff_row_bytes(t, pixels));
}
size_t plane_row_bytes(const TIFF_SPECS* t) { return plane_row_bytes_of(t, t->width); }
// Rows gathered for a tiled image span whole tiles, the padding zero.
size_t gather_stride(const TIFF_SPECS* t) {
  return write_is_tiled(t) ? plane_row_bytes_of(t, t->tiles_across * t->tile_width) : plane_row_bytes(t);
}

// A strip, tile or directory that could not be written leaves a hole the image cannot be
// completed without: the file takes no more writes, and its close reports the failure
// (the core then discards a new file instead of putting it in place).
void fail_write(GFILE* f, int32_t code, const char* detail) {
  RQX_FAIL(f, code, detail);
  TIFF_SPECS* first = RQX_tiff_first(f);
  if (first && !first->write_failure) first->write_failure = code;
}

// True, with the status of the first failed write, once a write of the file failed.
bool failed_before(GFILE* f) {
  TIFF_SPECS* first = RQX_tiff_first(f);
  if (!first || !first->write_failure) return false;
  f->status = first->write_failure;
  return true;
}

// Finished blocks of a new file are gathered and go out 256 KB at a time (a strip is
// often a row of a few kilobytes): before the file is positioned anywhere else, when an
// image's rows are complete, and at close. Files opened for reading back and blocks of
// memory are written straight. The buffer stays in the processor's cache between the
// rows put into it and the write that takes them (a megabyte measured slower).
constexpr size_t kGatherBytes = size_t(256) << 10;

// The first record's gathering buffer, made when missing; null when writes go straight
// to the file (or its memory cannot be had, which only costs speed).
TIFF_BUFFERS* gathering(GFILE* f, TIFF_SPECS* first) {
  if (f->open_mode != RQX_MODE_WRITE || (f->flags & RQX_F_INMEM)) return nullptr;
  if (!first->buffers) first->buffers = new (std::nothrow) TIFF_BUFFERS;
  TIFF_BUFFERS* b = first->buffers;
  if (!b || (b->gathered.size < kGatherBytes && !b->gathered.grow(kGatherBytes))) return nullptr;
  return b;
}

// An uncompressed strip of one plane is gathered where it goes out, in the gathering
// buffer after the blocks there, so that it needs no copy when it is finished. Before
// anything else is put there, or the buffer goes out, a strip not yet finished moves to
// its record's strip buffer, where rows are gathered otherwise.
void take_strip_out(TIFF_BUFFERS* b);

// Positions the file after the last byte written, the gathered bytes written out first.
// Blocks follow one another at the end, so the file is mostly there already: asking a
// stream costs no system call, while a seek would empty its buffer for every block.
bool seek_to_end(GFILE* f) {
  if (RQX_tiff_write_gathered(f)) return false;
  TIFF_SPECS* first = RQX_tiff_first(f);
  int64_t end = f->image_offset + first->file_end;
  if (f->ftell(f->file) == end) return true;
  return f->fseek(f->file, end, 0) == 0;
}

bool write_at_end(GFILE* f, const void* data, size_t n, int64_t* position) {
  TIFF_SPECS* first = RQX_tiff_first(f);
  if (first->write_failure) return false;
  int64_t at = first->file_end;
  size_t pad = size_t(at & 1);
  // Every block starts on an even offset, as TIFF asks of values and directories.
  if (TIFF_BUFFERS* b = pad + n <= kGatherBytes ? gathering(f, first) : nullptr) {
    bool in_place = b->in_place_of && data == b->gathered.data() + b->in_place;
    if (in_place) b->in_place_of = nullptr;   // a finished strip, already where it goes
    else take_strip_out(b);
    if (b->gathered_bytes + pad + n > b->gathered.size && RQX_tiff_write_gathered(f)) return false;
    unsigned char* to = b->gathered.data() + b->gathered_bytes;
    if (pad) *to++ = 0;
    if (n && to != data) std::memmove(to, data, n);
    b->gathered_bytes += pad + n;
    *position = at + int64_t(pad);
    first->file_end = *position + int64_t(n);
    return true;
  }
  if (!seek_to_end(f)) return false;
  if (at & 1) {
    if (f->fputc(0, f->file) == EOF) return false;
    ++at;
  }
  *position = at;
  if (n && f->fwrite(data, 1, n, f->file) != n) return false;
  first->file_end = at + int64_t(n);
  return true;
}

// Writes `length` bytes at `position` (from the file's start offset), before the end of
// the data; the gathered bytes go out first.
bool write_at(GFILE* f, int64_t position, const unsigned char* data, size_t length) {
  return RQX_tiff_write_gathered(f) == 0 && f->fseek(f->file, f->image_offset + position, 0) == 0 &&
         f->fwrite(data, 1, length, f->file) == length;
}

bool write_le32_at(GFILE* f, int64_t position, uint32_t v) {
  unsigned char b[4];
  plat_put_le32(b, v);
  return write_at(f, position, b, 4);
}

// ---- Strips ----------------------------------------------------------------------------

void difference_row(unsigned char* row, size_t pixels, int samples, int bits) {
  if (bits == 8) {
    for (size_t i = pixels * samples; i-- > size_t(samples);)
      row[i] = static_cast<unsigned char>(row[i] - row[i - samples]);
  } else if (bits == 16) {
    for (size_t i = pixels * samples; i-- > size_t(samples);)
      plat_put_le16(row + 2 * i, uint16_t(plat_get_le16(row + 2 * i) - plat_get_le16(row + 2 * (i - samples))));
  }
}

// A compression without a coder for the record's samples would store rows under a wrong
// tag: the fax codings code bilevel rows only.
bool has_coder(GFILE* f, const TIFF_SPECS* t) {
  if (t->compression == GTIFF_COMP_NONE || t->compression == GTIFF_COMP_LZW || t->compression == GTIFF_COMP_PACKBITS)
    return true;
  if (RQX_tiff_is_fax(t) && t->samples == 1 && t->bits[0] == 1) return true;
  RQX_FAIL(f, RQX_SINGLE_STRIP, "tiff compression type");
  return false;
}

// Codes `rows` rows of one plane (file order, `pixels` wide, the module's own buffer,
// which differencing changes) and writes them at the end of the file as block `index`.
int write_block(GFILE* f, TIFF_SPECS* t, int64_t index, unsigned char* data, uint32_t rows, uint32_t pixels) {
  if (!has_coder(f, t)) return 0;
  size_t row_bytes = plane_row_bytes_of(t, pixels);
  size_t length = rows * row_bytes;
  GTIFF_BLOCK& coded = t->buffers->coded;
  const unsigned char* out = data;
  size_t out_length = length;
  if (t->compression == GTIFF_COMP_PACKBITS) {
    if (!coded.grow(length + (length / 64 + 2) * rows + 16)) {
      fail_write(f, RQX_NO_MEMORY, "strip coding");
      return 0;
    }
    out_length = 0;
    for (uint32_t r = 0; r < rows; ++r) {
      size_t n = RQX_packBits(data + r * row_bytes, coded.data() + out_length, coded.size - out_length,
                              row_bytes, f);
      if (f->status) {
        fail_write(f, f->status, "strip coding");
        return 0;
      }
      out_length += n;
    }
    out = coded.data();
  } else if (t->compression == GTIFF_COMP_LZW) {
    if (t->predictor == GTIFF_PREDICTOR_HORIZONTAL)
      for (uint32_t r = 0; r < rows; ++r)
        difference_row(data + r * row_bytes, pixels, t->planar == GTIFF_PLANAR_SEPARATE ? 1 : t->samples, t->bits[0]);
    if (!coded.grow(2 * length + 64)) {
      fail_write(f, RQX_NO_MEMORY, "strip coding");
      return 0;
    }
    out_length = RQX_tif_lzw(data, coded.data(), coded.size, length, &t->lzw, f);
    if (f->status) {
      fail_write(f, f->status, "strip coding");
      return 0;
    }
    out = coded.data();
  } else if (RQX_tiff_is_fax(t)) {
    if (!RQX_tiff_fax_code_block(f, t, data, rows, pixels, row_bytes, &out, &out_length)) {
      fail_write(f, f->status ? f->status : RQX_WRITE_FAILED, "strip coding");
      return 0;
    }
  }
  int64_t position = 0;
  if (!write_at_end(f, out, out_length, &position)) {
    fail_write(f, RQX_WRITE_FAILED, "strip data");
    return 0;
  }
  t->strip_offsets[index] = position;
  t->strip_byte_counts[index] = int64_t(out_length);
  t->flags |= GTIFF_STRIPS_WRITTEN;
  return 1;
}

void take_strip_out(TIFF_BUFFERS* b) {
  TIFF_SPECS* t = b->in_place_of;
  if (!t) return;
  b->in_place_of = nullptr;
  size_t bytes = size_t(t->rows_in_strip) * gather_stride(t);
  if (bytes) std::memcpy(t->buffers->gather[0].data(), b->gathered.data() + b->in_place, bytes);
}

// Makes room in the gathering buffer for the strip of `rows` rows that record t starts,
// when the strip can be gathered there. False (with a status) when the gathered blocks
// could not be written out.
bool place_strip(GFILE* f, TIFF_SPECS* t, uint32_t rows) {
  if (t->compression != GTIFF_COMP_NONE || plane_count(t) != 1 || write_is_tiled(t)) return true;
  TIFF_SPECS* first = RQX_tiff_first(f);
  size_t pad = size_t(first->file_end & 1);
  size_t bytes = size_t(rows) * gather_stride(t);
  TIFF_BUFFERS* b = pad + bytes <= kGatherBytes ? gathering(f, first) : nullptr;
  if (!b) return true;
  take_strip_out(b);
  if (b->gathered_bytes + pad + bytes > b->gathered.size && RQX_tiff_write_gathered(f)) return false;
  b->in_place_of = t;
  b->in_place = b->gathered_bytes + pad;
  return true;
}

// Where the rows of plane p of the strip record t is gathering lie.
unsigned char* strip_rows(GFILE* f, TIFF_SPECS* t, int p) {
  TIFF_BUFFERS* b = RQX_tiff_first(f)->buffers;
  if (b && b->in_place_of == t) return b->gathered.data() + b->in_place;
  return t->buffers->gather[p].data();
}

// Codes and writes the gathered rows of strip `strip` (every plane of it).
int flush_strip(GFILE* f, TIFF_SPECS* t, uint32_t strip, uint32_t rows) {
  for (int p = 0; p < plane_count(t); ++p)
    if (!write_block(f, t, int64_t(strip) + int64_t(p) * strips_per_plane(t), strip_rows(f, t, p), rows, t->width))
      return 0;
  t->rows_in_strip = 0;
  return 1;
}

// Samples of 2 to 7 bits: the library holds one a byte, spread to the top of the byte
// (palette indices and raw values as they are); the file packs them, first on top.
void pack_small_samples(GFILE* f, const TIFF_SPECS* t, const unsigned char* src, uint32_t pixels, unsigned char* dst,
                        size_t row_bytes) {
  unsigned bits = t->bits[0];
  bool as_is = (f->flags & RQX_F_RAW_VALUES) || (t->flags & GTIFF_COLOUR_MAP) || t->photometric == GTIFF_PHOTO_PALETTE;
  unsigned shift = as_is ? 0 : 8 - bits;
  unsigned mask = (1u << bits) - 1;
  std::memset(dst, 0, row_bytes);
  for (uint32_t i = 0; i < pixels; ++i) {
    unsigned v = (unsigned(src[i]) >> shift) & mask;
    uint64_t at = uint64_t(i) * bits;
    // A sample may straddle two bytes: place it in a 16-bit window.
    unsigned window = v << (16 - bits - unsigned(at & 7));
    dst[at >> 3] = static_cast<unsigned char>(dst[at >> 3] | (window >> 8));
    if ((at & 7) + bits > 8) dst[(at >> 3) + 1] = static_cast<unsigned char>(dst[(at >> 3) + 1] | (window & 0xFF));
  }
}

// Zero rows and tiles that complete an image are handed to the row path as 16-bit rows
// too (their zero buffers are large enough for either).
class ZeroRows {
 public:
  explicit ZeroRows(GFILE* f) : f_(f), kept_(f->flags & RQX_F_TILE16) { f_->flags |= RQX_F_TILE16; }
  ~ZeroRows() { f_->flags = (f_->flags & ~RQX_F_TILE16) | kept_; }
  ZeroRows(const ZeroRows&) = delete;
  ZeroRows& operator=(const ZeroRows&) = delete;

 private:
  GFILE* f_;
  uint32_t kept_;
};

// Band rows of 16-bit samples (machine order) into the file's little-endian samples,
// chunky or one plane per band; CMYK values inverted as 8-bit ones are.
void put_wide_samples(const TIFF_SPECS* t, const uint16_t* const* src, int bands, uint32_t pixels,
                      unsigned char* const* dst) {
  bool invert = t->photometric == GTIFF_PHOTO_CMYK;
  bool separate = t->planar == GTIFF_PLANAR_SEPARATE;
  for (int b = 0; b < bands; ++b) {
    for (uint32_t i = 0; i < pixels; ++i) {
      uint16_t v = invert ? uint16_t(0xFFFF - src[b][i]) : src[b][i];
      unsigned char* at = separate ? dst[b] + 2 * size_t(i) : dst[0] + 2 * (size_t(i) * bands + b);
      plat_put_le16(at, v);
    }
  }
}

// Converts one row of the caller's (`pixels` wide; band rows, or one pixel-interleaved
// row) into file order at dst, one destination per plane. Three- and four-band images of
// 16-bit samples take band rows of 16-bit elements, which only the 16-bit line call
// (flag RQX_F_TILE16 for the call) hands in.
int convert_row(GFILE* f, TIFF_SPECS* t, int count, void** planes, bool interleaved, uint32_t pixels,
                unsigned char* const* dst) {
  size_t row_bytes = plane_row_bytes_of(t, pixels);
  if (t->samples == 1) {
    const unsigned char* src = static_cast<const unsigned char*>(planes[0]);
    if (!src) {
      RQX_FAIL(f, RQX_NO_BUFFER, "tif_putline");
      return 0;
    }
    if (t->bits[0] == 1) {
      // The library's 16-bit units hold the first pixel in their top bit.
      size_t paired = row_bytes & ~size_t(1);
      rqx_swap_byte_pairs(dst[0], src, paired, false);
      if (row_bytes & 1) dst[0][paired] = src[paired + 1];
    } else if (t->bits[0] < 8) {
      pack_small_samples(f, t, src, pixels, dst[0], row_bytes);
    } else {
      std::memcpy(dst[0], src, row_bytes);
    }
    return 1;
  }
  int bands = t->samples;
  bool invert = t->photometric == GTIFF_PHOTO_CMYK;
  if (!interleaved && count < bands) {
    RQX_FAIL(f, RQX_NO_BUFFER, "tif_putline bands");
    return 0;
  }
  const unsigned char* src[4] = {};
  for (int b = 0; b < bands; ++b) {
    src[b] = static_cast<const unsigned char*>(planes[interleaved ? 0 : b]);
    if (!src[b]) {
      RQX_FAIL(f, RQX_NO_BUFFER, "tif_putline bands");
      return 0;
    }
  }
  if (t->bits[0] == 16) {
    if (interleaved || !(f->flags & RQX_F_TILE16)) {
      RQX_FAIL(f, RQX_FEATURE, "tif_putline: 16-bit samples take rqx_put_line16");
      return 0;
    }
    const uint16_t* wide[4] = {};
    for (int b = 0; b < bands; ++b) wide[b] = reinterpret_cast<const uint16_t*>(src[b]);
    put_wide_samples(t, wide, bands, pixels, dst);
    return 1;
  }
  bool separate = t->planar == GTIFF_PLANAR_SEPARATE;
  if (interleaved && !separate) {
    rqx_copy_samples(dst[0], src[0], size_t(pixels) * bands, invert);
  } else if (interleaved) {
    rqx_split_samples(src[0], size_t(bands), bands, dst, pixels, invert);
  } else if (!separate) {
    rqx_merge_samples(src, bands, dst[0], size_t(bands), pixels, invert);
  } else {
    for (int b = 0; b < bands; ++b) rqx_copy_samples(dst[b], src[b], pixels, invert);
  }
  return 1;
}

// Bytes of each plane's gather buffer.
size_t gather_size(const TIFF_SPECS* t) { return t->buffers ? t->buffers->gather[0].size : 0; }

bool ensure_gather(GFILE* f, TIFF_SPECS* t) {
  size_t need = size_t(t->rows_per_strip) * gather_stride(t);
  TIFF_BUFFERS* b = RQX_tiff_buffers(f, t);
  if (!b) return false;
  if (b->gather[0].size >= need && b->gather[0].data()) return true;
  for (auto& g : b->gather) g = GTIFF_BLOCK();
  for (int p = 0; p < plane_count(t); ++p) {
    // Zeroed: the padding of edge tiles stays zero.
    if (!b->gather[p].zeroed(need)) {
      for (auto& g : b->gather) g = GTIFF_BLOCK();
      RQX_FAIL(f, RQX_NO_MEMORY, "rqx_put_line: Malloc failure\n");
      return false;
    }
  }
  return true;
}

// Cuts one tile of plane p out of rows laid side by side (`stride` bytes apart).
void cut_tile(const TIFF_SPECS* t, const unsigned char* rows, size_t stride, uint32_t column, unsigned char* tile) {
  size_t tile_row = plane_row_bytes_of(t, t->tile_width);
  for (uint32_t r = 0; r < t->tile_length; ++r)
    std::memcpy(tile + r * tile_row, rows + r * stride + column * tile_row, tile_row);
}

// Writes the gathered row of tiles `tile_row` (every tile across, every plane).
int flush_tile_row(GFILE* f, TIFF_SPECS* t, uint32_t tile_row) {
  size_t stride = gather_stride(t);
  std::vector<unsigned char> tile(plane_row_bytes_of(t, t->tile_width) * t->tile_length);
  for (int p = 0; p < plane_count(t); ++p) {
    for (uint32_t c = 0; c < t->tiles_across; ++c) {
      cut_tile(t, t->buffers->gather[p].data(), stride, c, tile.data());
      int64_t index = int64_t(tile_row) * t->tiles_across + c + int64_t(p) * strips_per_plane(t);
      if (!write_block(f, t, index, tile.data(), t->tile_length, t->tile_width)) return 0;
    }
    std::memset(t->buffers->gather[p].data(), 0, t->buffers->gather[p].size);
  }
  t->rows_in_strip = 0;
  return 1;
}

// Takes one row (the record's next; one band, or RGB or CMYK band rows, or with
// `interleaved` one row of pixels in planes[0]) and writes its strip, or its row of tiles,
// when that is complete.
int RQX_tif_put_line(GFILE* f, TIFF_SPECS* t, int count, void** planes, bool interleaved = false) {
  if (failed_before(f) || !has_coder(f, t) || !ensure_gather(f, t)) return 0;
  size_t at = size_t(t->rows_in_strip) * gather_stride(t);
  if (at + gather_stride(t) > gather_size(t)) {
    fail_write(f, RQX_WRITE_FAILED, "tif_putline: strip overrun");
    return 0;
  }
  uint32_t strip = t->rows_written / t->rows_per_strip;
  uint32_t rows_here = std::min(t->rows_per_strip, t->height - strip * t->rows_per_strip);
  // A strip that cannot be placed (the gathered blocks did not go out) still takes the
  // row, in its strip buffer, as a strip that cannot be written does.
  bool placed = t->rows_in_strip != 0 || write_is_tiled(t) || place_strip(f, t, rows_here);
  unsigned char* dst[4] = {};
  for (int p = 0; p < plane_count(t); ++p) dst[p] = strip_rows(f, t, p) + at;
  if (!convert_row(f, t, count, planes, interleaved, t->width, dst)) return 0;
  ++t->rows_in_strip;
  ++t->rows_written;
  if (!placed) return 0;
  if (t->rows_in_strip < rows_here) return 1;
  if (!(write_is_tiled(t) ? flush_tile_row(f, t, strip) : flush_strip(f, t, strip, rows_here))) return 0;
  // The image's rows are complete: they are all on file.
  return t->rows_written < t->height || RQX_tiff_write_gathered(f) == 0;
}

// Bytes of one row of a caller's tile buffer of one band (or, interleaved, of all bands).
size_t caller_tile_row(const TIFF_SPECS* t, bool interleaved) {
  if (t->samples == 1 && t->bits[0] == 1) return (size_t(t->tile_width) + 15) / 16 * 2;
  size_t bytes = (size_t(t->bits[0]) + 7) / 8 * t->tile_width;
  return interleaved && t->samples > 1 ? bytes * t->samples : bytes;
}

// Writes tile `index` (counted in the first plane) from the caller's tile buffers: one per
// band, or one of pixel-interleaved samples, rows one after another.
int RQX_tiff_put_tile_bands(GFILE* f, TIFF_SPECS* t, int64_t index, int count, void* const* bands, bool interleaved) {
  size_t tile_row = plane_row_bytes_of(t, t->tile_width);
  size_t src_row = caller_tile_row(t, interleaved);
  std::vector<std::vector<unsigned char>> tiles(size_t(plane_count(t)),
                                                std::vector<unsigned char>(tile_row * t->tile_length));
  for (uint32_t r = 0; r < t->tile_length; ++r) {
    void* rows[4] = {};
    for (int b = 0; b < count && b < 4; ++b)
      rows[b] = bands[b] ? static_cast<unsigned char*>(bands[b]) + r * src_row : nullptr;
    unsigned char* dst[4] = {};
    for (int p = 0; p < plane_count(t); ++p) dst[p] = tiles[size_t(p)].data() + r * tile_row;
    if (!convert_row(f, t, count, rows, interleaved, t->tile_width, dst)) return 0;
  }
  for (int p = 0; p < plane_count(t); ++p)
    if (!write_block(f, t, index + int64_t(p) * strips_per_plane(t), tiles[size_t(p)].data(), t->tile_length,
                     t->tile_width))
      return 0;
  return 1;
}

// Finishing a tiled image: the row of tiles in progress, then zero tiles wherever no
// tile was written, so every tile of the directory exists.
int write_missing_tiles(GFILE* f, TIFF_SPECS* t) {
  if (t->rows_in_strip > 0 && !flush_tile_row(f, t, (t->rows_written - 1) / t->tile_length)) return 0;
  std::vector<unsigned char> zero(caller_tile_row(t, false) * t->tile_length, 0);
  void* bands[4] = {zero.data(), zero.data(), zero.data(), zero.data()};
  ZeroRows zero_rows(f);
  for (uint32_t i = 0; i < strips_per_plane(t); ++i)
    if (t->strip_offsets[i] == 0 && !RQX_tiff_put_tile_bands(f, t, i, 4, bands, false)) return 0;
  return 1;
}

// ---- Rows of a file opened for modification ---------------------------------------------------

// Row y of an existing image, overwritten where it is stored. Only uncompressed data can
// change in place: a coded strip would change its length.
int rewrite_row(GFILE* f, TIFF_SPECS* t, int count, void** planes) {
  // The maker's line-record flag marks data the writer treats as compressed.
  if (!t || t->compression != GTIFF_COMP_NONE || (f->flags & RQX_F_LINE_RECORDS)) {
    RQX_FAIL(f, RQX_COMP_MODIFIED, "Cannot modify compressed data");
    return 0;
  }
  bool ok_bits = t->bits[0] == 1 || t->bits[0] == 8 || t->bits[0] == 16 || t->bits[0] == 32;
  if (!ok_bits || (t->samples != 1 && !(t->samples == 3 && t->photometric == GTIFF_PHOTO_RGB) &&
                   !(t->samples == 4 && t->photometric == GTIFF_PHOTO_CMYK))) {
    RQX_FAIL(f, RQX_SINGLE_STRIP, "tif_putline: layout cannot be rewritten");
    return 0;
  }
  if (!t->strip_offsets || f->current_line < 0 || uint32_t(f->current_line) >= t->height) {
    RQX_FAIL(f, RQX_PAST_END, "tif_putline");
    return 0;
  }
  uint32_t y = uint32_t(f->current_line);
  size_t row_bytes = plane_row_bytes(t);
  std::vector<std::vector<unsigned char>> rows(size_t(plane_count(t)), std::vector<unsigned char>(row_bytes + 4));
  unsigned char* dst[4] = {};
  for (int p = 0; p < plane_count(t); ++p) dst[p] = rows[size_t(p)].data();
  if (!convert_row(f, t, count, planes, false, t->width, dst)) return 0;
  for (auto& row : rows) {
    // The row as this file stores it: its byte order, and black as 0 in BlackIsZero files
    // (the library's bilevel pixels are 1 for black).
    if (t->bits[0] == 1 && t->photometric == GTIFF_PHOTO_BLACK_IS_ZERO)
      for (size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<unsigned char>(~row[i]);
    if (t->byte_order == GTIFF_BIG_ENDIAN && t->bits[0] > 8)
      for (size_t i = 0; i + t->bits[0] / 8 <= row_bytes; i += t->bits[0] / 8)
        std::reverse(row.begin() + long(i), row.begin() + long(i + t->bits[0] / 8));
  }
  uint32_t rows_per_block = write_is_tiled(t) ? t->tile_length : t->rows_per_strip;
  uint32_t block_row = y / rows_per_block, within = y % rows_per_block;
  uint32_t columns = write_is_tiled(t) ? t->tiles_across : 1;
  size_t piece = write_is_tiled(t) ? plane_row_bytes_of(t, t->tile_width) : row_bytes;
  for (int p = 0; p < plane_count(t); ++p) {
    for (uint32_t c = 0; c < columns; ++c) {
      int64_t index = int64_t(block_row) * columns + c + int64_t(p) * strips_per_plane(t);
      size_t from = size_t(c) * piece;
      size_t length = std::min(piece, row_bytes - from);
      int64_t at = int64_t(within) * int64_t(piece);
      if (index >= t->num_strips || t->strip_offsets[index] == 0 ||
          at + int64_t(length) > t->strip_byte_counts[index]) {
        RQX_FAIL(f, RQX_READ_FAILED, "tif_putline: row not stored");
        return 0;
      }
      if (!write_at(f, t->strip_offsets[index] + at, rows[size_t(p)].data() + from, length)) {
        fail_write(f, RQX_WRITE_FAILED, "tif_putline");
        return 0;
      }
    }
  }
  RQX_tiff_drop_read_cache(t);
  f->flags |= RQX_F_COMP_WRITTEN;
  return 1;
}

// ---- Directories --------------------------------------------------------------------------

struct OutEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  std::vector<unsigned char> data;   // little-endian values
};

void add(std::vector<OutEntry>& es, uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) {
  OutEntry e{tag, type, uint32_t(values.size()), {}};
  for (uint32_t v : values) {
    size_t at = e.data.size();
    if (type == GTIFF_SHORT) {
      e.data.resize(at + 2);
      plat_put_le16(e.data.data() + at, uint16_t(v));
    } else {
      e.data.resize(at + 4);
      plat_put_le32(e.data.data() + at, v);
    }
  }
  if (type == GTIFF_RATIONAL) e.count /= 2;
  es.push_back(std::move(e));
}

// The flag registers of an overview.
void RQX_tiff_setup_calvflags(TIFF_SPECS* t, std::vector<OutEntry>& es) {
  if (t->subfile_type & 1)
    add(es, GTIFF_TAG_FLAG_REGISTERS, GTIFF_LONG, std::vector<uint32_t>(t->flag_registers, t->flag_registers + 16));
}

// The packets (with the matrix) of an image.
void RQX_tiff_setup_app_packet(TIFF_SPECS* t, std::vector<OutEntry>& es) {
  if (t->subfile_type & 1) return;
  if (!(t->flags & GTIFF_MATRIX) && (t->packet_words == 0 || !t->packets)) return;
  std::vector<unsigned char> words;
  if (t->flags & GTIFF_MATRIX) {
    words.resize(8 + 128);
    plat_put_le16(words.data(), GTIFF_PACKET_MATRIX_TYPE);
    plat_put_le16(words.data() + 2, GTIFF_PACKET_MATRIX_CODE);
    plat_put_le16(words.data() + 4, 64);
    plat_put_le16(words.data() + 6, 0);
    for (int i = 0; i < 16; ++i) plat_put_le_double(words.data() + 8 + 8 * i, t->matrix[i]);
  }
  // The kept packets follow, without a matrix packet of their own.
  const unsigned char* kept = reinterpret_cast<const unsigned char*>(t->packets);
  uint32_t at = 0;
  while (kept && t->packet_words >= 4 && at <= t->packet_words - 4) {
    const unsigned char* h = kept + 2 * size_t(at);
    uint32_t length = uint32_t(plat_get_le16(h + 4)) | uint32_t(plat_get_le16(h + 6)) << 16;
    uint64_t step = uint64_t(length) + 4;
    if (uint64_t(at) + step > t->packet_words) break;
    bool matrix = plat_get_le16(h) == GTIFF_PACKET_MATRIX_TYPE && plat_get_le16(h + 2) == GTIFF_PACKET_MATRIX_CODE;
    if (!(matrix && (t->flags & GTIFF_MATRIX))) words.insert(words.end(), h, h + 2 * step);
    at += uint32_t(step);
  }
  if (words.empty()) return;
  OutEntry e{GTIFF_TAG_PACKETS, GTIFF_SHORT, uint32_t(words.size() / 2), words};
  es.push_back(std::move(e));
}

std::vector<OutEntry> RQX_tiff_build_tags(TIFF_SPECS* t, bool first) {
  std::vector<OutEntry> es;
  // The strip tables as they stand: final for a directory written after its strips,
  // patched later for the first directory, which precedes them.
  std::vector<uint32_t> offsets(t->strip_offsets, t->strip_offsets + t->num_strips);
  std::vector<uint32_t> counts(t->strip_byte_counts, t->strip_byte_counts + t->num_strips);
  add(es, GTIFF_TAG_SUBFILE_TYPE, GTIFF_LONG, {first ? 0u : t->subfile_type});
  add(es, GTIFF_TAG_WIDTH, GTIFF_LONG, {t->width});
  add(es, GTIFF_TAG_LENGTH, GTIFF_LONG, {t->height});
  std::vector<uint32_t> bits(t->bits, t->bits + (t->samples > 1 ? t->samples : 1));
  add(es, GTIFF_TAG_BITS_PER_SAMPLE, GTIFF_SHORT, bits);
  add(es, GTIFF_TAG_COMPRESSION, GTIFF_SHORT, {t->compression});
  add(es, GTIFF_TAG_PHOTOMETRIC, GTIFF_SHORT, {t->photometric});
  bool tiled = write_is_tiled(t);
  if (!tiled) add(es, GTIFF_TAG_STRIP_OFFSETS, GTIFF_LONG, offsets);
  if (t->orientation != 1) add(es, GTIFF_TAG_ORIENTATION, GTIFF_SHORT, {t->orientation});
  add(es, GTIFF_TAG_SAMPLES_PER_PIXEL, GTIFF_SHORT, {t->samples});
  if (!tiled) {
    add(es, GTIFF_TAG_ROWS_PER_STRIP, GTIFF_LONG, {t->rows_per_strip});
    add(es, GTIFF_TAG_STRIP_BYTE_COUNTS, GTIFF_LONG, counts);
  }
  add(es, GTIFF_TAG_X_RESOLUTION, GTIFF_RATIONAL, {t->x_resolution[0], t->x_resolution[1]});
  add(es, GTIFF_TAG_Y_RESOLUTION, GTIFF_RATIONAL, {t->y_resolution[0], t->y_resolution[1]});
  if (t->samples == 3 || t->samples == 4) add(es, GTIFF_TAG_PLANAR, GTIFF_SHORT, {t->planar});
  add(es, GTIFF_TAG_RESOLUTION_UNIT, GTIFF_SHORT, {t->resolution_unit});
  // Differencing is applied to 8- and 16-bit samples only; other depths are stored plain.
  if (t->compression == GTIFF_COMP_LZW && t->predictor == GTIFF_PREDICTOR_HORIZONTAL &&
      (t->bits[0] == 8 || t->bits[0] == 16))
    add(es, GTIFF_TAG_PREDICTOR, GTIFF_SHORT, {GTIFF_PREDICTOR_HORIZONTAL});
  if ((t->flags & GTIFF_COLOUR_MAP) && t->bits[0] <= 8) {
    uint32_t n = 1u << t->bits[0];
    std::vector<uint32_t> map;
    for (uint32_t c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i) map.push_back(t->colour_map[256 * c + i]);
    add(es, GTIFF_TAG_COLOUR_MAP, GTIFF_SHORT, map);
  }
  if (tiled) {
    uint16_t type = t->tile_width > 0xFFFF || t->tile_length > 0xFFFF ? GTIFF_LONG : GTIFF_SHORT;
    add(es, GTIFF_TAG_TILE_WIDTH, type, {t->tile_width});
    add(es, GTIFF_TAG_TILE_LENGTH, type, {t->tile_length});
    add(es, GTIFF_TAG_TILE_OFFSETS, GTIFF_LONG, offsets);
    add(es, GTIFF_TAG_TILE_BYTE_COUNTS, GTIFF_LONG, counts);
  }
  RQX_tiff_setup_calvflags(t, es);
  RQX_tiff_setup_app_packet(t, es);
  // A program's tags; one the module writes itself keeps the module's value.
  static const std::vector<GTIFF_GENERIC> kNone;
  for (const GTIFF_GENERIC& gt : t->buffers ? t->buffers->generic : kNone) {
    bool taken = false;
    for (const auto& e : es) taken = taken || e.tag == gt.tag;
    if (taken) continue;
    size_t bytes = size_t(gt.count) * gtiff_value_size(gt.type);
    OutEntry e{gt.tag, gt.type, gt.count, std::vector<unsigned char>(gt.data.begin(), gt.data.begin() + long(bytes))};
    es.push_back(std::move(e));
  }
  std::stable_sort(es.begin(), es.end(), [](const OutEntry& a, const OutEntry& b) { return a.tag < b.tag; });
  return es;
}

// Writes the record's tag values and directory at the end of the file and links it
// into the chain.
int RQX_tiff_write_tags(GFILE* f, TIFF_SPECS* t) {
  bool first = t->prev == nullptr;
  std::vector<OutEntry> es = RQX_tiff_build_tags(t, first);
  std::vector<unsigned char> dir(2 + 12 * es.size() + 4, 0);
  plat_put_le16(dir.data(), uint16_t(es.size()));
  std::vector<int64_t> value_at(es.size(), -1);
  for (size_t i = 0; i < es.size(); ++i) {
    if (es[i].data.size() <= 4) continue;
    if (!write_at_end(f, es[i].data.data(), es[i].data.size(), &value_at[i])) {
      fail_write(f, RQX_WRITE_FAILED, "tag values");
      return 1;
    }
  }
  int64_t dir_at = 0;
  if (!write_at_end(f, nullptr, 0, &dir_at)) {
    fail_write(f, RQX_WRITE_FAILED, "directory");
    return 1;
  }
  for (size_t i = 0; i < es.size(); ++i) {
    unsigned char* p = dir.data() + 2 + 12 * i;
    plat_put_le16(p, es[i].tag);
    plat_put_le16(p + 2, es[i].type);
    plat_put_le32(p + 4, es[i].count);
    if (value_at[i] >= 0) plat_put_le32(p + 8, uint32_t(value_at[i]));
    else std::memcpy(p + 8, es[i].data.data(), es[i].data.size());
    int64_t where = value_at[i] >= 0 ? value_at[i] : dir_at + 2 + 12 * int64_t(i) + 8;
    if (es[i].tag == GTIFF_TAG_STRIP_OFFSETS || es[i].tag == GTIFF_TAG_TILE_OFFSETS) t->offsets_pos = where;
    if (es[i].tag == GTIFF_TAG_STRIP_BYTE_COUNTS || es[i].tag == GTIFF_TAG_TILE_BYTE_COUNTS) t->counts_pos = where;
    if (es[i].tag == GTIFF_TAG_FLAG_REGISTERS) t->flag_registers_pos = where;
  }
  uint32_t next = (t->next && t->next->dir_offset) ? uint32_t(t->next->dir_offset) : 0;
  plat_put_le32(dir.data() + dir.size() - 4, next);
  int64_t check = 0;
  if (!write_at_end(f, dir.data(), dir.size(), &check) || check != dir_at) {
    fail_write(f, RQX_WRITE_FAILED, "directory");
    return 1;
  }
  if (dir_at > 0xFFFFFFFFLL) {
    fail_write(f, RQX_WRITE_FAILED, "file too large for TIFF");
    return 1;
  }
  t->dir_offset = dir_at;
  t->next_pointer_pos = dir_at + 2 + 12 * int64_t(es.size());
  int64_t link = first ? 4 : (t->prev->dir_offset ? t->prev->next_pointer_pos : 0);
  if (link && !write_le32_at(f, link, uint32_t(dir_at))) {
    fail_write(f, RQX_WRITE_FAILED, "directory link");
    return 1;
  }
  t->flags &= ~(GTIFF_DIR_PENDING | GTIFF_REBUILD);
  t->flags |= GTIFF_DIR_ON_FILE;
  if (RQX_tiff_write_gathered(f)) return 1;
  seek_to_end(f);
  return 0;
}

// Rewrites the strip offsets and byte counts of a directory already on file.
int RQX_update_tiff_tags(GFILE* f, TIFF_SPECS* t) {
  std::vector<unsigned char> block(size_t(t->num_strips) * 4);
  for (int which = 0; which < 2; ++which) {
    const int64_t* table = which ? t->strip_byte_counts : t->strip_offsets;
    for (int32_t i = 0; i < t->num_strips; ++i) {
      if (table[i] > 0xFFFFFFFFLL) {
        fail_write(f, RQX_WRITE_FAILED, "file too large for TIFF");
        return 1;
      }
      plat_put_le32(block.data() + 4 * i, uint32_t(table[i]));
    }
    int64_t at = which ? t->counts_pos : t->offsets_pos;
    if (!at || !write_at(f, at, block.data(), block.size())) {
      fail_write(f, RQX_WRITE_FAILED, "strip tables");
      return 1;
    }
  }
  t->flags |= GTIFF_TABLES_CURRENT;
  t->flags &= ~(GTIFF_TABLES_NEW | GTIFF_STRIPS_WRITTEN);
  seek_to_end(f);
  return 0;
}

}  // namespace

// ---- Layout ----------------------------------------------------------------------------------

void RQX_tiff_set_format(GFILE* f, int code) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!t) return;
  if (is_bilevel_type(code)) {
    // The library's bilevel pixels are 1 for black: WhiteIsZero says so to other readers.
    t->samples = 1;
    t->bits[0] = 1;
    t->photometric = GTIFF_PHOTO_WHITE_IS_ZERO;
  } else if (code == RQX_DT_SHORT) {
    t->samples = 1;
    t->bits[0] = 16;
    t->photometric = GTIFF_PHOTO_BLACK_IS_ZERO;
  } else if (code == RQX_DT_INT32 || code == RQX_DT_FLOAT32) {
    t->samples = 1;
    t->bits[0] = 32;
    t->photometric = GTIFF_PHOTO_BLACK_IS_ZERO;
  } else if (is_rgb_type(code)) {
    t->samples = 3;
    t->photometric = GTIFF_PHOTO_RGB;
    for (auto& b : t->bits) b = 8;
  } else if (is_four_band_type(code)) {
    t->samples = 4;
    t->photometric = GTIFF_PHOTO_CMYK;
    for (auto& b : t->bits) b = 8;
  } else {
    t->samples = 1;
    t->bits[0] = 8;
    t->photometric = GTIFF_PHOTO_BLACK_IS_ZERO;
  }
  for (int s = 1; s < 4 && t->samples == 1; ++s) t->bits[s] = t->bits[0];
  if (t->samples == 1 && (f->vlt || (t->flags & GTIFF_COLOUR_MAP))) t->photometric = GTIFF_PHOTO_PALETTE;
  switch (code) {
    case RQX_DT_BILEVEL_RLE: case RQX_DT_GREY_RLE: RQX_tiff_set_compression(f, t, GTIFF_COMP_PACKBITS); break;
    case RQX_DT_RGB_BYTERUNS: case RQX_DT_BYTERUNS: case RQX_DT_CMYK_BYTERUNS:
      RQX_tiff_set_compression(f, t, GTIFF_COMP_LZW);
      break;
    // Fax data: Modified Huffman rows for the Group 3 type, Group 4 for its own.
    case RQX_DT_CCITT3: RQX_tiff_set_compression(f, t, GTIFF_COMP_CCITT_MH); break;
    case RQX_DT_CCITT4: RQX_tiff_set_compression(f, t, GTIFF_COMP_CCITT_G4); break;
    default: RQX_tiff_set_compression(f, t, GTIFF_COMP_NONE); break;
  }
  f->bands = t->samples;
  f->bits = t->bits[0];
  f->data_type = code;
}

static int allocate_tables(GFILE* f, TIFF_SPECS* t, uint32_t old_strips, uint32_t strips);

// Grey and palette images take their depth of 2 to 8 bits from the handle (header id
// 507), which the data type alone does not give; RGB and CMYK images 16 bits.
void RQX_tiff_take_handle_depth(GFILE* f, TIFF_SPECS* t) {
  if (t != f->specs) return;
  if (t->samples == 1 && t->bits[0] >= 2 && t->bits[0] <= 8 && f->bits >= 2 && f->bits <= 8)
    for (auto& b : t->bits) b = uint16_t(f->bits);
  if (t->samples > 1 && t->bits[0] == 8 && f->bits == 16)
    for (auto& b : t->bits) b = 16;
}

int RQX_tiff_compute_strips(GFILE* f, TIFF_SPECS* t) {
  if (t->width == 0 || t->height == 0) {
    RQX_FAIL(f, RQX_BAD_SIZE, "tiff image size");
    return 1;
  }
  for (int s = 0; s < 4; ++s)
    if (t->bits[s] == 0) t->bits[s] = uint16_t(t->samples == 1 && t->bits[0] == 1 ? 1 : 8);
  RQX_tiff_take_handle_depth(f, t);
  uint64_t row = RQX_tiff_row_bytes(t, t->width);
  if (row > 0x7FFFFFFF) {
    RQX_FAIL(f, RQX_BAD_SIZE, "tiff row size");
    return 1;
  }
  uint32_t old_strips = uint32_t(t->num_strips);
  if (write_is_tiled(t)) {
    if (RQX_tiff_row_bytes(t, t->tile_width) * t->tile_length > 0x7FFFFFFF) {
      RQX_FAIL(f, RQX_TILE_SIZE, "Invalid tile size");
      return 1;
    }
    t->tiles_across = write_ceil_div(t->width, t->tile_width);
    t->tiles_down = write_ceil_div(t->height, t->tile_length);
    if (uint64_t(t->tiles_across) * t->tiles_down * plane_count(t) > 0x7FFFFFFF) {
      RQX_FAIL(f, RQX_BAD_SIZE, "tiff tile count");
      return 1;
    }
    t->rows_per_strip = t->tile_length;
    t->rows_in_last_strip = int32_t(t->tile_length);
    t->strip_buffer_size = int64_t(RQX_tiff_row_bytes(t, t->tile_width)) * t->tile_length;
    return allocate_tables(f, t, old_strips, strips_per_plane(t) * uint32_t(plane_count(t)));
  }
  uint32_t rps = t->rows_per_strip;
  if (rps == GTIFF_WHOLE_IMAGE || (rps >= 1 && rps <= t->height)) {
    if (rps == GTIFF_WHOLE_IMAGE) rps = t->height;
  } else {
    // About 8 KB a strip: 8192 pixels of one band, 3072 chunky RGB, 2048 chunky CMYK.
    uint64_t target = t->samples == 3 ? (t->planar == GTIFF_PLANAR_SEPARATE ? 8192 : 3072)
                      : t->samples == 4 ? (t->planar == GTIFF_PLANAR_SEPARATE ? 8192 : 2048)
                                        : 8192;
    uint64_t unit = t->samples == 1 && t->bits[0] == 1 ? (uint64_t(t->width) + 7) / 8 : t->width;
    rps = uint32_t(std::max<uint64_t>(1, target / std::max<uint64_t>(1, unit)));
    if (rps >= t->height) rps = t->height;
  }
  t->rows_per_strip = rps;
  t->rows_in_last_strip = int32_t(t->height - rps * (write_ceil_div(t->height, rps) - 1));
  uint32_t strips = write_ceil_div(t->height, rps) * uint32_t(plane_count(t));
  t->strip_buffer_size = int64_t(row) * rps;
  return allocate_tables(f, t, old_strips, strips);
}

// Strip tables for `strips` blocks, keeping the entries of a layout before; then the
// colour table the program handed in.
static int allocate_tables(GFILE* f, TIFF_SPECS* t, uint32_t old_strips, uint32_t strips) {
  if (!t->strip_offsets || !t->strip_byte_counts || old_strips != strips) {
    int64_t* o = static_cast<int64_t*>(std::calloc(strips, sizeof(int64_t)));
    int64_t* c = static_cast<int64_t*>(std::calloc(strips, sizeof(int64_t)));
    if (!o || !c) {
      std::free(o);
      std::free(c);
      RQX_FAIL(f, RQX_NO_MEMORY, "strip tables");
      return 1;
    }
    uint32_t keep = std::min(old_strips, strips);
    for (uint32_t i = 0; i < keep && t->strip_offsets && t->strip_byte_counts; ++i) {
      o[i] = t->strip_offsets[i];
      c[i] = t->strip_byte_counts[i];
    }
    std::free(t->strip_offsets);
    std::free(t->strip_byte_counts);
    t->strip_offsets = o;
    t->strip_byte_counts = c;
    t->flags |= GTIFF_TABLES_NEW | GTIFF_STRIPS_WRITTEN;
  }
  t->num_strips = int32_t(strips);
  // A colour table the program handed in becomes the ColorMap.
  if (f->vlt && t->samples == 1 && t->bits[0] <= 8) {
    uint32_t n = 1u << t->bits[0];
    bool eight_bit = eight_bit_table(f->vlt, n);
    for (uint32_t i = 0; i < n; ++i) {
      const GVLT& v = f->vlt[i];
      uint32_t at = v.index < n ? v.index : i;
      t->colour_map[at] = colour_map_value(v.red, eight_bit);
      t->colour_map[256 + at] = colour_map_value(v.green, eight_bit);
      t->colour_map[512 + at] = colour_map_value(v.blue, eight_bit);
    }
    t->flags |= GTIFF_COLOUR_MAP;
    t->colour_count = n;
    t->photometric = GTIFF_PHOTO_PALETTE;
  }
  return 0;
}

// ---- Slots -----------------------------------------------------------------------------------

int RQX_tifwritehdr(GFILE* f) {
  TIFF_SPECS* first = RQX_tiff_first(f);
  if (!first) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "tifwrthd");
    return 1;
  }
  if (!(first->flags & GTIFF_DIR_ON_FILE)) {
    TIFF_SPECS* active = static_cast<TIFF_SPECS*>(f->specs);
    if (active != first) {
      RQX_FAIL(f, RQX_WRITE_FAILED, "tifwrthd");
      return 1;
    }
    if (RQX_tiff_compute_strips(f, first) || RQX_tiff_write_tags(f, first)) return 1;
  }
  f->flags |= RQX_F_HEADER_WRITTEN;
  seek_to_end(f);
  return 0;
}

int RQX_update_calvflags(GFILE* f) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!t || !(t->flags & GTIFF_DIR_ON_FILE) || (t->flags & GTIFF_REBUILD)) {
    RQX_FAIL(f, RQX_NO_TAG, "calvflags");
    return 1;
  }
  bool big = t->byte_order == GTIFF_BIG_ENDIAN;
  int64_t at = t->flag_registers_pos;
  // A directory read from the file: the tag's value offset as stored.
  for (size_t i = 0; !at && t->buffers && i + 12 <= t->buffers->entries.size(); i += 12) {
    const unsigned char* e = t->buffers->entries.data() + i;
    if (plat_get_le16(e) == GTIFF_TAG_FLAG_REGISTERS && plat_get_le32(e + 4) == 16)
      at = big ? plat_get_be32(e + 8) : plat_get_le32(e + 8);
  }
  if (!at) return 1;
  // Each register is read back from the first two bytes of its four, in the file's order.
  unsigned char block[64] = {};
  for (int i = 0; i < 16; ++i) {
    if (big) plat_put_be16(block + 4 * i, uint16_t(t->flag_registers[i]));
    else plat_put_le32(block + 4 * i, t->flag_registers[i]);
  }
  int64_t here = f->ftell(f->file);
  bool ok = write_at(f, at, block, sizeof block);
  f->fseek(f->file, here, 0);
  if (!ok) {
    fail_write(f, RQX_WRITE_FAILED, "calvflags");
    return 1;
  }
  return 0;
}

// The checks in front of a new row of a file being written (the header written first
// when it is not yet on file); false with a status.
bool row_may_be_written(GFILE* f, TIFF_SPECS* t) {
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) {
    RQX_FAIL(f, RQX_NEED_WRITE, "tif_putline");
    return false;
  }
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW)) && rqx_write_header(f) != 0) return false;
  if (t->flags & GTIFF_DIR_PENDING) {
    // An image or overview after the first: its directory follows its strips.
    if (t->rows_written == 0 && RQX_tiff_compute_strips(f, t)) return false;
  }
  if (!t->strip_offsets || f->current_line < 0 || uint32_t(f->current_line) >= t->height) {
    RQX_FAIL(f, RQX_PAST_END, "tif_putline");
    return false;
  }
  if (uint32_t(f->current_line) != t->rows_written) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "tif_putline: rows out of order");
    return false;
  }
  f->flags |= RQX_F_COMP_WRITTEN;
  return true;
}

int RQX_tiff_putline(GFILE* f, int count, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (f->open_mode & RQX_MODE_MODIFY) return rewrite_row(f, t, count, planes);
  if (!row_may_be_written(f, t)) return 0;
  return f->put_line(f, count, planes);
}

// The put_interleaved slot: a row of 8-bit RGB or CMYK pixels goes into its strip as it
// is, without being split into band rows and interleaved again. Rows rewritten in place,
// four-byte pixels and other layouts take the core's way through band rows.
int RQX_tiff_put_interleaved(GFILE* f, void* buffer) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!buffer || !t || (f->open_mode & RQX_MODE_MODIFY) || (f->flags & RQX_F_FOUR_BYTE) || f->bits != 8 ||
      f->bands != t->samples || t->bits[0] != 8 || f->put_line != RQX_tiff_put_line)
    return put_interleaved_dummy(f, buffer);
  if (!row_may_be_written(f, t)) return 0;
  void* row[1] = {buffer};
  return RQX_tif_put_line(f, t, 1, row, true);
}

// The put_line slot: one row of one band, RGB or CMYK (band rows) for the active image.
int RQX_tiff_put_line(GFILE* f, int count, void** planes) {
  return RQX_tif_put_line(f, static_cast<TIFF_SPECS*>(f->specs), count, planes);
}

// The 16-bit line slots: one band of 9 to 16 bits as put_line takes it, or RGB or CMYK
// band rows of 16-bit elements for an image of 16-bit samples. Rows of a file opened for
// modification are not rewritten this way.
int RQX_tiff_put_line16(GFILE* f, int count, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (f->open_mode & RQX_MODE_MODIFY) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "tif_putline16: rows rewritten in place");
    return 0;
  }
  if (!row_may_be_written(f, t)) return 0;
  // The core passes its four buffers with a count of 1, as for the 16-bit reads.
  int given = t->samples > 1 ? std::max(count, std::min<int>(t->samples, 4)) : 1;
  void* bands[4] = {};
  for (int i = 0; i < given && i < 4; ++i) bands[i] = planes[i];
  uint32_t kept = f->flags & RQX_F_TILE16;
  f->flags |= RQX_F_TILE16;
  int r = RQX_tif_put_line(f, t, given, bands);
  f->flags = (f->flags & ~RQX_F_TILE16) | kept;
  return r;
}

int RQX_tiff_write_gathered(GFILE* f) {
  TIFF_SPECS* first = RQX_tiff_first(f);
  TIFF_BUFFERS* b = first ? first->buffers : nullptr;
  if (b) take_strip_out(b);
  if (!b || b->gathered_bytes == 0) return 0;
  size_t n = b->gathered_bytes;
  b->gathered_bytes = 0;
  if (failed_before(f)) return 1;
  int64_t at = f->image_offset + first->file_end - int64_t(n);
  if ((f->ftell(f->file) != at && f->fseek(f->file, at, 0) != 0) || f->fwrite(b->gathered.data(), 1, n, f->file) != n) {
    fail_write(f, RQX_WRITE_FAILED, "strip data");
    return 1;
  }
  return 0;
}

int RQX_tiff_finish_image(GFILE* f, TIFF_SPECS* t) {
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) return 0;
  if (failed_before(f)) return 1;
  bool first = t->prev == nullptr;
  bool pre_compressed = t->rows_written == 0 && (t->flags & GTIFF_STRIPS_WRITTEN) && (f->flags & RQX_F_COMP_WRITTEN);
  if (pre_compressed && t->strip_offsets) {
    // The library wrote the whole image as strip 0 where the file ended.
    TIFF_SPECS* head = RQX_tiff_first(f);
    head->file_end = std::max(head->file_end, t->strip_offsets[0] + t->strip_byte_counts[0]);
  }
  if (first && !(t->flags & GTIFF_DIR_ON_FILE)) {
    if (t->width == 0 || t->height == 0) return 0;   // nothing was ever laid out
    TIFF_SPECS* keep = static_cast<TIFF_SPECS*>(f->specs);
    f->specs = t;
    int r = RQX_tifwritehdr(f);
    f->specs = keep;
    if (r) return 1;
  }
  if (!first && (t->flags & GTIFF_DIR_PENDING)) {
    if (t->width == 0 || t->height == 0) return 0;
    if (!t->strip_offsets && RQX_tiff_compute_strips(f, t)) return 1;
  }
  if (write_is_tiled(t)) {
    if (!t->strip_offsets && RQX_tiff_compute_strips(f, t)) return 1;
    if (!write_missing_tiles(f, t)) return 1;
  } else if (!pre_compressed && t->rows_written < t->height) {
    // Rows never written (a render stopped early) are written as zeros, so the image
    // keeps its size and every strip exists.
    size_t bytes = size_t(t->width) * 4 + 16;
    std::vector<unsigned char> zero(bytes, 0);
    void* planes[4] = {zero.data(), zero.data(), zero.data(), zero.data()};
    ZeroRows zero_rows(f);
    while (t->rows_written < t->height)
      if (!RQX_tif_put_line(f, t, 4, planes)) return 1;
  }
  if (t->flags & GTIFF_DIR_PENDING) return RQX_tiff_write_tags(f, t);
  if (t->flags & (GTIFF_STRIPS_WRITTEN | GTIFF_TABLES_NEW)) return RQX_update_tiff_tags(f, t);
  return RQX_tiff_write_gathered(f);
}

namespace {

// A whole tile of band `band` filled from the solid value, read as the maker's format
// reads it so that the same call gives the same pixels in either format. One band: the
// value is the sample (bilevel tiles are all 1 when its low 24 bits are not all 0; 16-
// and 32-bit samples take its low 16 bits or all of it). Three and four bands: their
// bytes of a 24-bit colour (band 0 bits 16-23, band 1 bits 8-15, band 2 bits 0-7, a
// fourth band 0).
std::vector<unsigned char> solid_band(const TIFF_SPECS* t, int band, uint32_t value) {
  size_t bytes = caller_tile_row(t, false) * t->tile_length;
  if (t->samples > 1) {
    unsigned char byte = band < 3 ? static_cast<unsigned char>(value >> (16 - 8 * band)) : 0;
    return std::vector<unsigned char>(bytes, byte);
  }
  if (t->bits[0] == 1) return std::vector<unsigned char>(bytes, (value & 0xFFFFFF) ? 0xFF : 0);
  if (t->bits[0] <= 8) return std::vector<unsigned char>(bytes, static_cast<unsigned char>(value));
  // Wider samples are the library's, in the machine's byte order.
  std::vector<unsigned char> fill(bytes);
  uint16_t narrow = static_cast<uint16_t>(value);
  size_t size = t->bits[0] == 16 ? sizeof narrow : sizeof value;
  const void* sample = size == sizeof narrow ? static_cast<const void*>(&narrow) : static_cast<const void*>(&value);
  for (size_t at = 0; at + size <= bytes; at += size) std::memcpy(fill.data() + at, sample, size);
  return fill;
}

}  // namespace

// A whole tile from band buffers (or one interleaved buffer); the current line is the
// tile's index, across first, and advances. A null band buffer is filled from the solid
// value, which the array passes after the band buffers (planes[count], a pointer to the
// value, or null).
int RQX_tiff_puttile(GFILE* f, int count, void** planes) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) {
    RQX_FAIL(f, (f->open_mode & RQX_MODE_MODIFY) ? RQX_COMP_MODIFIED : RQX_NEED_WRITE, "tifputti");
    return 0;
  }
  if (!t || !write_is_tiled(t) || !(f->flags & RQX_F_TILED)) {
    RQX_FAIL(f, RQX_UNTILED, "tifputti");
    return 0;
  }
  if (!planes || count < 1) {
    RQX_FAIL(f, RQX_NO_BUFFER, "tifputti");
    return 0;
  }
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW)) && rqx_write_header(f) != 0) return 0;
  if ((t->flags & GTIFF_DIR_PENDING) && t->rows_written == 0 && RQX_tiff_compute_strips(f, t)) return 0;
  if (!t->strip_offsets || f->current_line < 0 || uint32_t(f->current_line) >= strips_per_plane(t)) {
    RQX_FAIL(f, RQX_PAST_END, "tifputti");
    return 0;
  }
  if (!has_coder(f, t)) return 0;
  bool interleaved = (f->flags & RQX_F_INTERLEAVED) && t->samples > 1;
  int needed = interleaved || t->samples == 1 ? 1 : t->samples;
  if (count < needed) {
    RQX_FAIL(f, RQX_NO_BUFFER, "tifputti");
    return 0;
  }
  void* bands[4] = {};
  for (int b = 0; b < needed; ++b) bands[b] = planes[b];
  std::vector<std::vector<unsigned char>> fills;
  fills.reserve(4);
  if (interleaved && !bands[0]) {
    interleaved = false;
    needed = t->samples;
  }
  for (int b = 0; b < needed; ++b) {
    if (bands[b]) continue;
    const uint32_t* solid = static_cast<const uint32_t*>(planes[count]);
    if (!solid) {
      RQX_FAIL(f, RQX_NO_BUFFER, "tifputti");
      return 0;
    }
    fills.push_back(solid_band(t, b, *solid));
    bands[b] = fills.back().data();
  }
  f->flags |= RQX_F_COMP_WRITTEN;
  if (!RQX_tiff_put_tile_bands(f, t, f->current_line, needed, bands, interleaved)) return 0;
  ++f->current_line;
  return 1;
}

namespace {

// The coded blocks of `s` can stand in `d` as they are only when both lay out the same.
bool same_block_layout(const TIFF_SPECS* s, const TIFF_SPECS* d) {
  if (s->width != d->width || s->height != d->height || s->samples != d->samples ||
      s->compression != d->compression || s->predictor != d->predictor || s->planar != d->planar ||
      write_is_tiled(s) != write_is_tiled(d))
    return false;
  for (int i = 0; i < s->samples && i < 4; ++i)
    if (s->bits[i] != d->bits[i]) return false;
  return !write_is_tiled(s) || (s->tile_width == d->tile_width && s->tile_length == d->tile_length);
}

// Copies one record's coded strips or tiles to the end of the destination.
int copy_blocks(GFILE* source, TIFF_SPECS* s, GFILE* destination, TIFF_SPECS* d) {
  if (!same_block_layout(s, d) || !s->strip_offsets || s->num_strips <= 0) {
    RQX_FAIL(destination, RQX_BAD_FIELD, "tifinfo: layouts differ");
    return 1;
  }
  // Samples of more than one byte are stored in the file's byte order; the destination
  // is little-endian.
  if (s->byte_order == GTIFF_BIG_ENDIAN && s->bits[0] > 8) {
    RQX_FAIL(destination, RQX_SINGLE_STRIP, "tifinfo: big-endian samples");
    return 1;
  }
  if (!(d->flags & GTIFF_DIR_PENDING) && d->num_strips != s->num_strips) {
    RQX_FAIL(destination, RQX_BAD_FIELD, "tifinfo: layouts differ");
    return 1;
  }
  if (!write_is_tiled(s)) d->rows_per_strip = s->rows_per_strip >= s->height ? GTIFF_WHOLE_IMAGE : s->rows_per_strip;
  if (d->num_strips != s->num_strips || !d->strip_offsets) {
    int64_t* o = static_cast<int64_t*>(std::calloc(size_t(s->num_strips), sizeof(int64_t)));
    int64_t* c = static_cast<int64_t*>(std::calloc(size_t(s->num_strips), sizeof(int64_t)));
    if (!o || !c) {
      std::free(o);
      std::free(c);
      RQX_FAIL(destination, RQX_NO_MEMORY, "Malloc Failed");
      return 1;
    }
    std::free(d->strip_offsets);
    std::free(d->strip_byte_counts);
    d->strip_offsets = o;
    d->strip_byte_counts = c;
    d->num_strips = s->num_strips;
    d->flags |= GTIFF_TABLES_NEW;
  }
  unsigned char piece[1024];
  for (int32_t i = 0; i < s->num_strips; ++i) {
    int64_t left = s->strip_byte_counts[i];
    if (s->strip_offsets[i] == 0 || left <= 0) continue;   // never written
    if (source->fseek(source->file, source->image_offset + s->strip_offsets[i], 0) != 0) {
      RQX_FAIL(destination, RQX_READ_FAILED, "tifinfo: reading strip");
      return 1;
    }
    int64_t start = 0;
    if (!write_at_end(destination, nullptr, 0, &start)) {
      fail_write(destination, RQX_WRITE_FAILED, "strip data");
      return 1;
    }
    d->strip_offsets[i] = start;
    while (left > 0) {
      size_t n = size_t(std::min<int64_t>(left, int64_t(sizeof piece)));
      int64_t at = 0;
      if (source->fread(piece, 1, n, source->file) != n) {
        RQX_FAIL(destination, RQX_READ_FAILED, "tifinfo: reading strip");
        return 1;
      }
      if (!write_at_end(destination, piece, n, &at) || at != start + (s->strip_byte_counts[i] - left)) {
        fail_write(destination, RQX_WRITE_FAILED, "strip data");
        return 1;
      }
      left -= int64_t(n);
    }
    d->strip_byte_counts[i] = s->strip_byte_counts[i];
  }
  // Every row of the destination is on file now: closing adds none.
  d->rows_written = d->height;
  d->rows_in_strip = 0;
  d->flags |= GTIFF_STRIPS_WRITTEN;
  return 0;
}

}  // namespace

// Copies the coded strips or tiles of each record of the source's chain into the record
// of the destination's chain at the same place, which must have the same layout (as
// initstdhdr and initov give it).
int RQX_tiff_copy_data(GFILE* source, GFILE* destination) {
  if (!source->specs || !destination->specs || destination->copydata != RQX_tiff_copy_data) {
    RQX_FAIL(destination, RQX_UNSUPPORTED, "files have different standards");
    return 1;
  }
  if (!(destination->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY))) {
    RQX_FAIL(destination, RQX_NEED_WRITE, "tifinfo");
    return 1;
  }
  int64_t keep = source->ftell(source->file);
  TIFF_SPECS* d = RQX_tiff_first(destination);
  int result = 0;
  for (TIFF_SPECS* s = RQX_tiff_first(source); s && d && result == 0; s = s->next, d = d->next)
    result = copy_blocks(source, s, destination, d);
  source->fseek(source->file, keep, 0);
  destination->flags |= RQX_F_COMP_WRITTEN;
  if (RQX_tiff_write_gathered(destination)) result = 1;
  if (destination->fflush) destination->fflush(destination->file);
  return result;
}

// A seek forward while writing: the rows passed over are written as zero rows, as rows
// never written are at close. A row already taken cannot be reached again.
int RQX_tiff_skip_to_row(GFILE* f, int line) {
  TIFF_SPECS* t = static_cast<TIFF_SPECS*>(f->specs);
  if (!(f->flags & (RQX_F_HEADER_WRITTEN | RQX_F_RAW)) && rqx_write_header(f) != 0) return 1;
  if ((t->flags & GTIFF_DIR_PENDING) && t->rows_written == 0 && RQX_tiff_compute_strips(f, t)) return 1;
  if (line < f->current_line || uint32_t(f->current_line) != t->rows_written || uint32_t(line) > t->height) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "tiff seek while writing: the row was written");
    return 1;
  }
  std::vector<unsigned char> zero(size_t(t->width) * 4 + 16, 0);
  void* planes[4] = {zero.data(), zero.data(), zero.data(), zero.data()};
  ZeroRows zero_rows(f);
  while (t->rows_written < uint32_t(line))
    if (!RQX_tif_put_line(f, t, 4, planes)) return 1;
  f->current_line = line;
  return 0;
}
