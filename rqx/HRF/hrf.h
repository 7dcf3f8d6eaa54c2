// The HRF module's own record, the layout of the file and the pieces its source files
// share. Callers outside rqx/HRF/ reach the module through its registration and the
// GFILE's slots.
//
// An HRF file holds a fixed file header, a section index, a management block and one
// raster group: the raster header, the tiles as slice records and the slice matrix that
// points at them. Integers are little-endian unless byte 33 of the file header says the
// file was written with them reversed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rqx/rqx_module.h"

// ---- File header --------------------------------------------------------------------------

constexpr char HRF_MAGIC[] = "CADC/KR RST";
constexpr size_t HRF_MAGIC_LENGTH = 11;
constexpr size_t HRF_MAGIC_FIELD = 16;
constexpr size_t HRF_HEADER_READ = 296;        // bytes of the file header the reader takes
constexpr size_t HRF_HEADER_WRITTEN = 511;
constexpr size_t HRF_VERSION_AT = 16;          // the digit 0, then 1, 2 or 3
constexpr size_t HRF_RESERVED_DIGITS_AT = 18;  // the digits 0, 0
constexpr size_t HRF_DATE_AT = 20;             // 8 characters
constexpr size_t HRF_DATE_LENGTH = 8;
constexpr size_t HRF_BYTE_ORDER_AT = 33;       // 0 little-endian, else reversed
constexpr size_t HRF_VARIANT_AT = 35;          // raster header variant, 0 or 1
constexpr size_t HRF_OFFSETS_AT = 256;         // ten 32-bit header offsets
constexpr int HRF_OFFSET_COUNT = 10;
constexpr size_t HRF_GROUP_OFFSET_INDEX = 6;   // the raster group's offset among them
// Which of the ten offsets are stored reversed on a reversed file (the others are raw).
constexpr bool HRF_OFFSET_SWAPPED[HRF_OFFSET_COUNT] = {true, true, false, true, true,
                                                       false, true, true, false, true};
// What a writer puts there: section index, its end, 0, management block, raster group
// (twice), 0, 0, 1.
constexpr int32_t HRF_DEFAULT_OFFSETS[HRF_OFFSET_COUNT] = {1024, 1152, 0, 2048, 2368, 0, 2368, 0, 0, 1};

// ---- Section index and management block (written, never read) ----------------------------

constexpr int64_t HRF_SECTION_INDEX = 1024;
constexpr size_t HRF_SECTION_ENTRY = 64;
constexpr size_t HRF_SECTION_NAME = 32;
constexpr int64_t HRF_MANAGEMENT_BLOCK = 2048;
constexpr size_t HRF_MANAGEMENT_BYTES = 304;
constexpr int64_t HRF_RASTER_GROUP = 2368;

// ---- Raster group --------------------------------------------------------------------------

constexpr size_t HRF_GROUP_START = 24;
constexpr unsigned char HRF_GROUP_KIND = 1;
constexpr size_t HRF_RASTER_HEADER = 114;
constexpr unsigned char HRF_RASTER_KIND = 3;
constexpr unsigned char HRF_SLICE_KIND = 5;
constexpr unsigned char HRF_MATRIX_KIND = 4;
constexpr unsigned char HRF_GROUP_END_KIND = 2;
constexpr size_t HRF_SLICE_HEAD = 4;           // int16 length (data + 4), kind, 0
// A slice record's length is an unsigned 16-bit count that includes its head.
constexpr size_t HRF_MAX_SLICE_DATA = 65535 - HRF_SLICE_HEAD;

// Offsets in the raster header.
constexpr size_t HRF_RH_KIND = 2;
constexpr size_t HRF_RH_COMPRESSED = 50;
constexpr size_t HRF_RH_HEIGHT = 52;
constexpr size_t HRF_RH_WIDTH = 56;
constexpr size_t HRF_RH_DOUBLES_V1 = 60;       // variant 1: the two doubles (variant 0: the resolution block)
constexpr size_t HRF_RH_RESOLUTION_V1 = 76;    // variant 1: the resolution block (variant 0: doubles at 68)
constexpr size_t HRF_RH_TILES_ACROSS = 84;
constexpr size_t HRF_RH_TILES_DOWN = 86;
constexpr size_t HRF_RH_TILE_WIDTH = 88;
constexpr size_t HRF_RH_TILE_HEIGHT = 92;
constexpr size_t HRF_RH_MATRIX_OFFSET = 96;
constexpr size_t HRF_RH_ORIGIN_X = 100;
constexpr size_t HRF_RH_ORIGIN_Y = 102;
constexpr size_t HRF_RH_BITS = 108;
constexpr size_t HRF_RH_TRAILER = 110;

constexpr int16_t HRF_UNIT_DPI = 32;           // resolution unit code: dots per inch

// Tile sizes this reader accepts: a tile of more samples than this, or a row of tiles of
// more bytes, is taken as a damaged header rather than allocated.
constexpr int64_t HRF_MAX_TILE_BYTES = int64_t(64) << 20;
constexpr int64_t HRF_MAX_ROW_BYTES = int64_t(256) << 20;

// ---- The module's record ---------------------------------------------------------------------

struct HRF_INFO {
  unsigned char file_header[HRF_HEADER_READ];  // as read, or as it will be written
  int32_t offsets[HRF_OFFSET_COUNT];
  bool reversed;                 // integers stored with their bytes reversed
  int32_t variant;               // raster header variant
  // Raster header.
  int16_t compressed;
  int32_t height;
  int32_t width;
  double reals[2];
  int16_t x_resolution;          // dots per inch, 0 unknown
  int16_t y_resolution;
  int16_t units[2];
  int32_t tiles_across;
  int32_t tiles_down;
  int32_t tile_width;
  int32_t tile_height;
  int32_t matrix_offset;
  int16_t origin_x;
  int16_t origin_y;
  int16_t bits_per_pixel;        // 1, 8 or 24
  int32_t trailer;
  // One slice offset per tile, row by row (0: never written).
  int64_t* slice_offsets;
  int64_t slice_count;
  int64_t matrix_field_at;       // where the writer left the slice-matrix-offset field
  double aspect;                 // the aspect ratio a writer was given, 0 when none
};

inline HRF_INFO* hrf_info(GFILE* f) { return static_cast<HRF_INFO*>(f->specs); }

// ---- Shared pieces -----------------------------------------------------------------------

// Probe of the first bytes of a file: 1 for an HRF file.
int hrf_file(const unsigned char* header);
GFILE* RQX_open_HRF_r(GFILE* file);
int RQX_open_HRF_w(GFILE* file);
// The record's defaults (both directions).
void hrf_set_defaults(HRF_INFO* info);

// Slots.
int RQX_HRF_gettile(GFILE* file, int count, void** planes);
int RQX_HRF_getrletile(GFILE* file, int count, void** planes);
int RQX_HRF_getrleline(GFILE* file, int count, void** planes);
int RQX_HRF_getline_special(GFILE* file, int count, void** planes);
int RQX_HRF_putline(GFILE* file, int count, void** planes);
int RQX_HRF_put_interleaved(GFILE* file, void* buffer);
int RQX_HRF_puttile(GFILE* file, int count, void** planes);
int RQX_HRF_seek(GFILE* file, int index);
void RQX_HRF_rewind(GFILE* file);
int RQX_HRF_get_hdr_data(GFILE* file, int id, void* value);
int RQX_HRF_set_hdr_data(GFILE* file, int id, void* value);
int RQX_HRF_get_stat(GFILE* file, GSTAT* stat);
int RQX_HRF_set_stat(GFILE* file, GSTAT* stat);
int RQX_HRF_get_format(GFILE* file);
int RQX_HRF_write_header(GFILE* file);
void RQX_close_HRF(GFILE* file);
void RQX_HRF_free_specs(GFILE* file);
int RQX_HRF_randomize(GFILE* file);

// Data type in, bands, bits, compression and default tile out; 1 with 0x0C2A811E for a
// data type the format does not hold.
int RQX_HRF_set_format(GFILE* file, int data_type);

// The slice matrix and the group end, written at close.
int RQX_HRF_write_slice_matrix_and_group_end(GFILE* file);

// The 1-bit line code. compress: `pixels` pixels of `source` (8 a byte) coded into
// `coded`, which holds at least hrf_1bit_line_room(pixels) bytes; the source bytes
// consumed and the coded bytes produced come out. decompress: runs decoded until `pixels`
// pixels are produced, none written past line_room bytes; coded_length bounds the input.
// 0 for an invalid or truncated line (nothing consumed).
int RQX_hrf_compress_1bit_line(int pixels, const unsigned char* source, size_t* consumed,
                               unsigned char* coded, size_t* produced);
int RQX_hrf_decompress_1bit_line(int pixels, const unsigned char* coded, size_t coded_length,
                                 size_t* consumed, unsigned char* line, size_t line_room,
                                 size_t* produced);
// Whole tiles of the library's bilevel layout (lines of (tile width + 15) / 16 16-bit
// words); the caller's tile is not changed. compress returns the coded bytes; decompress
// 1 on success, 0 for a line that does not decode.
size_t RQX_hrf_compress_1bit_tile(const HRF_INFO* info, const unsigned char* tile, unsigned char* coded);
int RQX_hrf_decompress_1bit_tile(const HRF_INFO* info, const unsigned char* coded, size_t coded_length,
                                 unsigned char* tile);
// Room the 1-bit coder needs for a line and for a tile: a literal byte between two runs
// costs three bytes for two.
inline size_t hrf_1bit_line_room(int pixels) { return (size_t(pixels) + 7) / 8 * 3 / 2 + 4; }
size_t hrf_1bit_coded_room(const HRF_INFO* info);
// Bytes of one line of a bilevel tile in the library's layout.
inline size_t hrf_bilevel_line_bytes(int32_t width) { return size_t((width + 15) / 16) * 2; }
// Bytes of a stored 1-bit tile of n pixels.
inline size_t hrf_stored_bilevel_bytes(int64_t n) { return size_t(n / 8) + (n % 4 ? 1 : 0); }
// A stored 1-bit tile is one bit string of all its lines, first pixel in the high bit of
// the first byte; the library's tile has lines of whole 16-bit words. `bytes` of the
// string are read or written; bits past them read as 0.
void hrf_bits_to_tile(const HRF_INFO* info, const unsigned char* bits, size_t bytes, unsigned char* tile);
void hrf_tile_to_bits(const HRF_INFO* info, const unsigned char* tile, unsigned char* bits, size_t bytes);

// Reads a raster header's 16- and 32-bit fields in the file's byte order.
int16_t hrf_get16(const HRF_INFO* info, const unsigned char* p);
int32_t hrf_get32(const HRF_INFO* info, const unsigned char* p);
double hrf_get_double(const HRF_INFO* info, const unsigned char* p);
