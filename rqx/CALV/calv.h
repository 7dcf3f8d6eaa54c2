// The maker's own raster format (CALV): the module's private record hung on a GFILE and
// the routines its source files share. Nothing outside rqx/CALV/ includes this header;
// programs reach the format through the library's calls and the standard number 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byteorder.h"
#include "rqx/rqx_module.h"

// Line number of the kept record head once no record follows.
constexpr int32_t CALV_NO_RECORD = 0xFFFF;
constexpr size_t CALV_HEADER_BLOCK = 1024;
constexpr int32_t CALV_HEADER_TYPE_CODE = 0x0908;  // the header type code the library writes
constexpr int32_t CALV_TWO_BLOCK_WORDS = 510;      // words to follow of a 1024-byte header
constexpr uint16_t CALV_RECORD_MARKER = 0x5900;    // word 0 of a line record head
constexpr size_t CALV_ENCODE_BYTES = 65530;   // 32,765 words
constexpr int32_t CALV_BAD_COUNT = 0x0C2A8146;  // band count other than 1, 3 or 4

// The module's record, one per open handle (GFILE::specs).
struct GCALVSPEC {
  int32_t width;                  // full-resolution size
  int32_t height;
  int32_t data_type;              // the true data type (never RQX_DT_TILED)
  int32_t reserve;                // extra header words for packets, a multiple of 256
  unsigned char* app_packets;     // application packets to write with the header
  unsigned char* ov_dir;          // the (1, 10) packet, head included, or null
  unsigned char* jpeg_params;     // the (2, 12) packet, head included, or null
  unsigned char* encode_buffer;   // the writers' record buffer (encode_capacity bytes)
  uint16_t packet_kind;           // head of the packet being scanned
  uint16_t packet_code;
  uint32_t packet_length;
  // Head of the next line record not yet consumed: the marker, data words, line number
  // (counted from 0; CALV_NO_RECORD after the last), first pixel.
  uint16_t rec_marker;
  uint32_t rec_words;
  int32_t rec_line;
  int32_t rec_first;
  unsigned char* header;          // the current image's 1024-byte header block
  // Sizes of the blocks above, kept because the file's own length fields are not trusted.
  size_t ov_dir_bytes;
  size_t jpeg_params_bytes;
  size_t encode_capacity;
  int64_t ov_data_offset;         // data offset of the active overview (0 at full resolution)
  // The full image's tiling while an overview is active on a handle that cannot read its
  // directory back (write only; written to the file when the overview was selected), and
  // whether it had changes, so that it is written again at flush and close.
  GTILE* full_tile;
  bool full_tile_dirty;
  // Sample width of packed value runs (type 26), which the file does not store: the
  // handle's bits while a selection of that type was last active (0: never, that is 8).
  int32_t packed_bits;
};

inline GCALVSPEC* calv_spec(GFILE* f) { return static_cast<GCALVSPEC*>(f->specs); }

// ---- Header block fields ----------------------------------------------------------------

inline int32_t calv_h16(const GCALVSPEC* s, size_t off) { return int16_t(plat_get_le16(s->header + off)); }
inline uint32_t calv_hu16(const GCALVSPEC* s, size_t off) { return plat_get_le16(s->header + off); }
inline int32_t calv_h32(const GCALVSPEC* s, size_t off) { return int32_t(plat_get_le32(s->header + off)); }
inline void calv_put16(GCALVSPEC* s, size_t off, int32_t v) { plat_put_le16(s->header + off, uint16_t(v)); }
inline void calv_put32(GCALVSPEC* s, size_t off, int32_t v) { plat_put_le32(s->header + off, uint32_t(v)); }

// Header offsets; the fields of header ids keep the id's name.
enum : size_t {
  CALV_TYPE = 0, CALV_WORDS_TO_FOLLOW = 2, CALV_DATA_TYPE = 4, CALV_APP_TYPE = 6, CALV_REALS1 = 8,
  CALV_REALS2 = 32, CALV_MATRIX = 56, CALV_WIDTH = 184, CALV_HEIGHT = 188, CALV_RESOLUTION = 192,
  CALV_ORIENTATION = 194, CALV_LINE_RECORDS = 195, CALV_REAL1 = 196, CALV_REAL2 = 204,
  CALV_EXTRA_WORD = 212, CALV_TEXT1 = 214, CALV_TEXT2 = 280, CALV_TEXT3 = 346, CALV_TITLE = 412,
  CALV_MIN_SAMPLE = 492, CALV_MAX_SAMPLE = 500, CALV_VERSION = 511, CALV_PIXEL_ASPECT = 520,
  CALV_NEXT_IMAGE = 528, CALV_VLT_TYPE = 532, CALV_VLT_ENTRIES = 536, CALV_PACKET_OFFSET = 540,
  CALV_PACKET_LENGTH = 544, CALV_APP_VALUES = 768, CALV_APP_TEXT = 780,
};

// Colour table types (header offset CALV_VLT_TYPE).
enum : int32_t {
  CALV_VLT_NONE = 0,
  CALV_VLT_FIXED = 1,    // 256 (red, green, blue) byte triples at image offset + 768
  CALV_VLT_COUNTED = 2,  // 8-byte (slot, red, green, blue) entries after the header block
};

// Application types (header offset CALV_APP_TYPE): 1 and 2 keep their reals in the VAX
// form when the version is 2; 9 has the values and text of RQX_HDR_APP_VALUE1 to 3 and
// RQX_HDR_APP_TEXT.
enum : int32_t { CALV_APP_VAX1 = 1, CALV_APP_VAX2 = 2, CALV_APP_WITH_VALUES = 9 };
inline bool calv_vax_app(int32_t app) { return app == CALV_APP_VAX1 || app == CALV_APP_VAX2; }

// Packet kinds and codes of the library's own packets; every other packet is the
// application's.
enum : uint16_t {
  CALV_PKT_LIBRARY = 1,        // kind of the overview and tile directories
  CALV_PKT_OVERVIEWS = 10,
  CALV_PKT_TILES = 7,          // follows the header of a tiled image
  CALV_PKT_COMPRESSION = 2,    // kind of the JPEG parameters
  CALV_PKT_JPEG = 12,
  CALV_PKT_SKIPPED = 13,       // a reserved kind readers pass over
};
inline bool calv_overview_packet(uint32_t kind, uint32_t code) {
  return kind == CALV_PKT_LIBRARY && code == CALV_PKT_OVERVIEWS;
}
inline bool calv_jpeg_packet(uint32_t kind, uint32_t code) {
  return kind == CALV_PKT_COMPRESSION && code == CALV_PKT_JPEG;
}
// The packets the library keeps for itself and never hands to the application.
inline bool calv_library_packet(uint32_t kind, uint32_t code) {
  return calv_overview_packet(kind, code) || calv_jpeg_packet(kind, code) ||
         (kind == CALV_PKT_COMPRESSION && code == CALV_PKT_SKIPPED);
}

// The overview directory packet: the count, then one 16-byte entry per overview (height,
// width, flags, 0), then one 12-byte size record per overview (data offset from the
// header end, bytes stored, bytes used).
enum : size_t {
  CALV_OVDIR_COUNT = 16,
  CALV_OVDIR_ENTRIES = 20,
  CALV_OVDIR_ENTRY_BYTES = 16,
  CALV_OVDIR_SIZES_BYTES = 12,
};
constexpr uint32_t CALV_OV_TILED = 0x10000;     // entry flags: the overview is tiled
constexpr uint32_t CALV_OV_VALUE_MASK = 0xFFFF;  // entry flags: the RQX_HDR_OVERVIEW_FLAGS value
constexpr size_t CALV_JPEG_QUALITY = 10;         // JPEG parameters packet: the quality (u16)

// Header size in bytes of the current image, (words to follow + 2) x 2.
inline int64_t calv_header_bytes(const GCALVSPEC* s) {
  return (int64_t(calv_h16(s, CALV_WORDS_TO_FOLLOW)) + 2) * 2;
}

// Widths up to this open whatever the data hold (a line of them is at most 1 MiB, and a
// file cut short still gives the lines it has); a wider image must be one its data can
// describe, since every caller sizes its line buffers by the width.
constexpr int64_t CALV_UNCHECKED_WIDTH = 65535;
// The fewest bytes the data of a `width` x `height` image of `type` (untiled) take, or -1
// when no data can describe it; with line records, those of a record per line for the
// pixels past the first 65,535 (a record can begin anywhere before). Saturates instead of
// overflowing.
int64_t calv_least_data_bytes(int type, int64_t width, int64_t height, bool records);
// Refuses (0x0C2A8036) a selection wider than CALV_UNCHECKED_WIDTH whose data, from
// data_start to the end of the file, are fewer than calv_least_data_bytes. 0 when it fits.
int calv_check_size_against_data(GFILE* f, int type, int64_t data_start, const char* what);

// ---- Data types --------------------------------------------------------------------------

bool calv_valid_data_type(int type);
inline bool calv_jpeg_type(int type) { return type >= RQX_DT_GREY_JPEG && type <= RQX_DT_CMYK_JPEG; }
inline bool calv_ccitt_type(int type) { return type == RQX_DT_CCITT3 || type == RQX_DT_CCITT4; }
// Bytes per pixel of the uncompressed types (byte to sixteen-byte, RGB, CMYK); 0 for others.
int calv_pixel_bytes(int type);
// Bands and bits per sample of a data type; false for types that leave them unchanged.
bool calv_bands_bits(int type, int32_t* bands, int32_t* bits);

// ---- Shared by the module's files ----------------------------------------------------------

// Initialises the record and its header block (allocated by the caller) for a new image.
void RQX_init_calv_header(GFILE* f, GCALVSPEC* s);
// Installs the module's slots (get_interleaved only for reading).
void calv_install_slots(GFILE* f, bool reading);
// Selects the full-resolution image of the current image: size, type, bands and bits
// from the header, the odd-line padding test, and rewinds. 0 on success.
int calv_select_full_resolution(GFILE* f);

// Open, header and close (calv_open.cpp).
GFILE* RQX_open_calv_r(GFILE* f, const char* name, int modify, int probe_result);
int RQX_open_calv_w(GFILE* f);
int RQX_calv_write_header(GFILE* f);
void RQX_close_calv(GFILE* f);
void RQX_calv_free_specs(GFILE* f);
void RQX_flush_header_calv(GFILE* f);
// Checks and takes in the current image's header block (colour table, packets, flags) and
// selects its full resolution. 0 on success.
int calv_load_image_header(GFILE* f, const char* name);

// Overviews and images (calv_overview.cpp).
int RQX_set_active_calv_ov(GFILE* f, int index);
int RQX_calv_find_num_images(GFILE* f);
int RQX_calv_set_num_images(GFILE* f, int n);
int RQX_calv_set_active_image(GFILE* f, int index);
// RQX_HDR_OVERVIEWS: the number of overviews. 0 on success.
int RQX_ov_pkt(GFILE* f, int32_t n);
// Slot initov: copies the source's overview directory entries (sizes and data offsets)
// over the destination's, which must have a directory of at least as many entries; the
// source must be readable, the destination open for writing only. 0 on success.
int RQX_calv_init_ovpkt(GFILE* source, GFILE* destination);
// Width, height, tile size and overview flags while an overview is active. 0 on success.
int calv_set_overview_field(GFILE* f, int id, int32_t v);
// Adds the bytes of a written line to the active overview's sizes.
void calv_count_overview_bytes(GFILE* f, int64_t bytes);
// Bits 0-15 of the active overview's flags (RQX_HDR_OVERVIEW_FLAGS).
int calv_overview_value(GFILE* f);

// Header data, status record and packets (calv_hdrdata.cpp).
int RQX_calv_get_hdr(GFILE* f, int id, void* value);
int RQX_calv_set_hdr_data(GFILE* f, int id, void* value);
int RQX_calv_get_stat(GFILE* f, GSTAT* stat);
int RQX_calv_set_stat(GFILE* f, GSTAT* stat);
int RQX_calv_getvlt(GFILE* f, GVLT* vlt);
int RQX_calv_get_format(GFILE* f);
int RQX_calv_get_packet_data(GFILE* f, void* buffer);
// Copies the application packets of the packet area at offset (area_words 16-bit words
// long) into out, leaving out the overview directory and the JPEG parameters; at most
// capacity bytes. 0, or 1 with status 0x0C2A8036 naming what; *copied gets the bytes.
int RQX_calv_read_app_packets(GFILE* f, int64_t offset, int64_t area_words, unsigned char* out, size_t capacity,
                              size_t* copied, const char* what);
// A new, zeroed private record with its header block, hung on the file; null with
// status 0x0C2A80A6 (naming what) when memory is short.
GCALVSPEC* RQX_calv_new_spec(GFILE* f, const char* what);
int RQX_calv_put_packet_data(GFILE* f, void* buffer);
int RQX_copy_calv_data(GFILE* source, GFILE* destination);
int RQX_calv_init_stdhdr(GFILE* source, GFILE* destination);
// The checks in front of setting up one file from another: a readable source, a
// destination open for writing (write_only: and not for reading), neither raw. 0 when
// they pass, else 1 with the status on the file at fault.
int calv_copy_checks(GFILE* source, GFILE* destination, bool write_only, const char* what);
// A CCITT data type marks the handle CCITT-coded (Group 4 for RQX_DT_CCITT4, else
// one-dimensional) and gives it a CCITT state; any other type marks it uncoded and frees
// the state. 0 on success, 1 with RQX_NO_MEMORY.
int calv_ccitt_setup(GFILE* f, int type);
// Applies a data type code (RQX_HDR_DATA_TYPE) to the record and handle. 0 on success.
int calv_set_data_type(GFILE* f, int type);

// Line writing (calv_write.cpp). The put slots check the image and the band count and
// go on to the write_line forms, which make the checks in front of every line, divert
// tiled files and keep the overview sizes; RQX__putline, RQX__putline16 and RQX__putinlv
// are the encoders' dispatch alone. Each returns the width, or 0 with a status.
int RQX_calv_putline(GFILE* f, int count, void** planes);
int RQX_calv_write_line(GFILE* f, int count, void** planes);
int RQX__putline(GFILE* f, int count, void** planes);
int RQX_calv_putline16(GFILE* f, int count, void** planes);
int RQX_calv_write_line16(GFILE* f, int count, void** planes);
int RQX__putline16(GFILE* f, int count, void** planes);
int RQX_calv_putinlv(GFILE* f, void* line);
int RQX__putinlv(GFILE* f, void* line);

// Line reading and positioning (calv_read.cpp).
int RQX_calv_getline(GFILE* f, int count, void** planes);
int RQX_calv_get_line(GFILE* f, int count, void** planes);
int RQX_calv_getline16(GFILE* f, int count, void** planes);
int RQX_calv_get_line16(GFILE* f, int count, void** planes);
// The decoding of one line into the caller's band buffers (16-bit values for types 3 and
// 10), without the checks of the slots; the current line moves on whatever happens.
// Returns the pixels decoded, or 0 with a status.
int RQX__getline(GFILE* f, int count, void** planes);
int RQX__getline16(GFILE* f, int count, void** planes);
int RQX_calv_getinlv(GFILE* f, void* line);
int RQX_calv_seek(GFILE* f, int line);
void RQX_calv_rewind(GFILE* f);
int RQX_calv_randomize(GFILE* f);
int64_t RQX_calv_getimageoffset(GFILE* f);
int64_t RQX_calv_gobblelines(GFILE* f, int target);
// Reads and converts the next line record head into the record; false at the end.
bool calv_read_record_head(GFILE* f, GCALVSPEC* s);

// Run-length lines (calv_rle.cpp). The caller's buffer size in bytes comes in through
// the handle's rle_count and the bytes delivered (or, with RQX_RLE_BUFFER_SMALL, the bytes
// needed) go back through it. Bilevel lines are run lengths of off and on pixels
// beginning and ending with an off run; other single-band lines (value, count) pairs;
// type 25 (band 0, band 1, band 2, count) groups. With line records a line comes after a
// 4-word head (0x5900, words, line, first pixel).
int RQX_calv_getrleline(GFILE* f, int count, void** planes);
int RQX_calv_getrlestrip(GFILE* f, int count, void** planes);
int RQX_calv_getrletile(GFILE* f, int count, void** planes);
// The put slot: the checks in front of a line, then RQX__putrleline. The width (type 29:
// the bytes written), or 0 with a status; runs that do not cover the width exactly
// within the bytes given are refused.
int RQX_calv_putrleline(GFILE* f, int count, void** planes);
int RQX__putrleline(GFILE* f, const uint16_t* runs, int bytes);
// The putrletile slot: planes[0] the run data (the tile's lines one after the other, in
// the form of put-rle-line), planes[1] an int32_t* to its size in bytes. Writes the
// current tile and moves on; the tile's pixels, or 0 with a status.
int RQX_calv_putrletile(GFILE* f, int count, void** planes);
int RQX__putrletile(GFILE* f, const uint16_t* runs, int bytes);
// The checks in front of every written line (write access, appending to compressed data,
// header written, current line below the height); 0 when the line may be written.
int calv_write_checks(GFILE* f, const char* text);

// Tiles (calv_tile.cpp). Tile offsets count from the data start of the selected image.
// Builds the tile directory of a tiled image whose header is written the first time.
int RQX_init_calv_tile_pkt(GFILE* f);
// After the header: writes the directory (first) or moves past it. 0 on success.
int calv_write_tile_directory(GFILE* f, bool first);
// Writes the directory at `at`, the position left after it. 0 on success.
int calv_write_tile_directory_at(GFILE* f, int64_t at);
// Writes a changed directory back to the file (the position kept).
void calv_flush_tile_directory(GFILE* f);
// Frees the full image's tiling held aside while an overview is active.
void calv_free_held_tiling(GFILE* f);
// Reads and checks the directory at `at` and makes the handle tiled; *type gets the true
// data type. 0 on success, 1 with a status.
int calv_read_tile_directory(GFILE* f, int64_t at, int* type);
// Tiles across and down from the handle's width and height.
void calv_tile_geometry(GFILE* f);
// Square tiles of a valid, non-zero size. 0 on success.
int calv_set_tile_size(GFILE* f, int32_t size);
// RQX_HDR_TILE_BYTES: one word per tile. 0 on success.
int calv_tile_bytes(GFILE* f, int32_t* out);
// Raises the next write point past the furthest tile (and the directory).
void RQX_get_next_write_point(GFILE* f);
// One tile into or from the band buffers (16-bit samples with `sixteen`); the pixels, or 0
// with a status. The current tile moves on.
int RQX_gettile(GFILE* f, int count, void** planes, int32_t* solid, bool sixteen);
int RQX_puttile(GFILE* f, int count, void** planes, const int32_t* solid, bool sixteen);
int RQX_calv_gettile(GFILE* f, int count, void** planes);
int RQX_calv_gettile16(GFILE* f, int count, void** planes);
int RQX_calv_puttile(GFILE* f, int count, void** planes);
int RQX_calv_puttile16(GFILE* f, int count, void** planes);

// The writers' buffer of at least bytes bytes (never less than the 65,530 the record
// formats need); null with status RQX_NO_MEMORY.
unsigned char* calv_encode_buffer(GFILE* f, size_t bytes);

// Pixel encodings (calv_encode.cpp).
// Byte runs of count bytes of src (or of every step-th byte) into out, which holds at
// least calv_byte_runs_bound(count) bytes; returns the bytes stored.
size_t RQX_calv_pack_byte_runs(const unsigned char* src, int count, unsigned char* out);
size_t RQX_calv_pack_byte_runs_step(const unsigned char* src, int count, int step, unsigned char* out);
inline size_t calv_byte_runs_bound(int count) { return size_t(count) + size_t(count) / 127 + 2; }
// Byte runs of count zero bytes; returns the bytes stored.
size_t RQX_calv_pack_zero_band(int count, unsigned char* out);
