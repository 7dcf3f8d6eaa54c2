// The NR module's own record, the layout of the file and the pieces its source files share.
// Callers outside rqx/NR/ reach the module through its registration and the GFILE's slots.
//
// An NR file holds run-length bilevel or 8-bit grey lines, then the image block (and, for
// grey files, a histogram and a value map), then a 344-byte trailer whose directory says
// where each part is. Trailer and blocks are little-endian; the image data use the byte
// order the image block's byte-order mark gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rqx/rqx_module.h"

// ---- Trailer ------------------------------------------------------------------------------

constexpr size_t NR_TRAILER_SIZE = 344;
constexpr size_t NR_SIGNATURE_AT = 8;          // 8 zero bytes, then the signature
constexpr unsigned char NR_SIGNATURE[8] = {0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A};
constexpr size_t NR_TRAILER_ORDER = 16;        // u16 0x4949
constexpr uint16_t NR_TRAILER_ORDER_MARK = 0x4949;
constexpr size_t NR_TRAILER_MINUS_ONE = 18;    // i16 -1
constexpr size_t NR_TRAILER_VERSION = 20;      // i16, reported as the format version
constexpr int16_t NR_VERSION = 2;
constexpr size_t NR_TRAILER_COUNT = 22;        // i16 number of directory entries
constexpr size_t NR_DIRECTORY = 24;
constexpr size_t NR_ENTRY_SIZE = 16;
constexpr int NR_MAX_ENTRIES = 20;

// Directory entry: i16 type, i16 kind, i16 2, i16 (1 in the image block's entry), i32
// offset from the start of the file, i32 size in bytes.
constexpr size_t NR_ENTRY_TYPE = 0;
constexpr size_t NR_ENTRY_KIND = 2;
constexpr size_t NR_ENTRY_TWO = 4;
constexpr size_t NR_ENTRY_BLOCK_MARK = 6;
constexpr size_t NR_ENTRY_OFFSET = 8;
constexpr size_t NR_ENTRY_BYTES = 12;

// Entry types.
constexpr int16_t NR_TYPE_IMAGE = 1;
constexpr int16_t NR_TYPE_BILEVEL_BLOCK = 2;
constexpr int16_t NR_TYPE_GREY_BLOCK = 14;
constexpr int16_t NR_TYPE_HISTOGRAM = 13;
constexpr int16_t NR_TYPE_VALUE_MAP = 12;

// Kinds of image data (the image entry's kind).
constexpr int16_t NR_KIND_BILEVEL = 2;
constexpr int16_t NR_KIND_GREY = 262;

// ---- Blocks -------------------------------------------------------------------------------

// Image block: 8-byte head (i16 byte-order mark, i16 0, u16 height, u16 width), then the
// parameters. The block is written padded with zeros to the size its entry gives.
constexpr size_t NR_BLOCK_HEAD = 8;
constexpr size_t NR_BLOCK_MARK = 0;
constexpr size_t NR_BLOCK_HEIGHT = 4;
constexpr size_t NR_BLOCK_WIDTH = 6;
constexpr uint16_t NR_BIG_ENDIAN_MARK = 0x4D4D;
constexpr size_t NR_BILEVEL_PARAMETERS = 200;
constexpr size_t NR_GREY_PARAMETERS = 256;
constexpr int32_t NR_BILEVEL_BLOCK_BYTES = 544;   // the entry's size
constexpr int32_t NR_GREY_BLOCK_BYTES = 600;
constexpr size_t NR_PARAM_SCALE = 24;             // double 1.0
constexpr size_t NR_PARAM_RESOLUTION = 32;        // double, dots per inch
constexpr size_t NR_PARAM_ZERO = 40;              // double 0
constexpr size_t NR_BILEVEL_ORIENTATION = 52;     // i16
constexpr size_t NR_GREY_ORIENTATION = 60;        // i16

constexpr int32_t NR_HISTOGRAM_BYTES = 1028;      // u16 256, u16 0, 256 u32 counts
constexpr int32_t NR_VALUE_MAP_BYTES = 258;       // u16 256, 256 bytes
constexpr uint16_t NR_MAP_ENTRIES = 256;

// ---- Lines --------------------------------------------------------------------------------

constexpr size_t NR_DATA_HEAD = 4;               // u16 height, u16 width in line byte order
// Runs of a grey line's run sections are written 8 to 255 bytes long.
constexpr int NR_SHORTEST_RUN = 8;
constexpr int NR_LONGEST_RUN = 255;
constexpr int32_t NR_ENCODE_START = 1000;        // u16 entries of the first encode buffer
constexpr int32_t NR_LARGEST_SIDE = 65535;

// The module's record (the GFILE's specs): plain memory, freed by the core; the encode
// buffer is freed by RQX_NR_free_specs.
struct NR_SPECS {
  unsigned char trailer[NR_TRAILER_SIZE];
  unsigned char block[NR_BLOCK_HEAD + NR_GREY_PARAMETERS];
  uint32_t histogram[256];
  unsigned char value_map[256];
  // Entry numbers (0 to 19) in the trailer's directory; -1 when the file has none.
  int32_t entry_image;
  int32_t entry_block;
  int32_t entry_map;
  int32_t entry_histogram;
  int32_t next_line;          // the line the file position is at the start of
  int32_t big_endian;         // line byte order
  int32_t writing;            // opened by the write open: close writes blocks and trailer
  uint16_t* encode;
  int32_t encode_capacity;    // u16 entries
};

inline NR_SPECS* nr_specs(GFILE* f) { return static_cast<NR_SPECS*>(f->specs); }

// Little-endian fields of the trailer and blocks.
inline uint16_t nr_get16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t nr_get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void nr_put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void nr_put32(unsigned char* p, uint32_t v) {
  nr_put16(p, v);
  nr_put16(p + 2, v >> 16);
}
double nr_get_double(const unsigned char* p);
void nr_put_double(unsigned char* p, double v);
inline unsigned char* nr_entry(NR_SPECS* s, int index) {
  return s->trailer + NR_DIRECTORY + size_t(index) * NR_ENTRY_SIZE;
}
inline int16_t nr_kind(NR_SPECS* s) {
  return s->entry_image < 0 ? 0 : int16_t(nr_get16(nr_entry(s, s->entry_image) + NR_ENTRY_KIND));
}
// True when the file's size and type can no longer change: its header exists and it was
// not opened for plain writing.
bool nr_header_fixed(const GFILE* f);

// Probe and opens (nropen.cpp).
int nr_file(GFILE* f);
GFILE* RQX_open_NR_r(GFILE* f);
int RQX_open_NR_w(GFILE* f);
void nr_install_slots(GFILE* f, bool reading);
// A cleared line offset table for the height of a file being read, line 0's start known;
// the position is taken as unknown. False with status RQX_NO_MEMORY.
bool nr_new_line_table(GFILE* f);

// Reading and positioning (nrgetli.cpp).
// Line calls take one band buffer: another count gives 0x0C2A811E, no buffer 0x0C2A80BE.
bool nr_one_band(GFILE* f, int count, void** planes);
int RQX_NR_getline(GFILE* f, int count, void** planes);
int RQX_NR_getrleline(GFILE* f, int count, void** planes);
int RQX_NR_seek(GFILE* f, int line);
void RQX_NR_rewind(GFILE* f);

// Writing (nrputli.cpp).
int RQX_NR_write_header(GFILE* f);
int RQX_NR_putline(GFILE* f, int count, void** planes);
// Pairs (end of a white run, end of the following black run) of a packed bilevel row
// into out (room for 2 x (width / 2 + 1) entries); returns the number of pairs.
int RQX_NR_encode_1bit(int width, const uint16_t* row, uint16_t* out);
int RQX_NR_write_header_info(GFILE* f);
void RQX_close_NR(GFILE* f);
void RQX_NR_free_specs(GFILE* f);

// Header data and layout (nrinfo.cpp).
int RQX_NR_get_hdr_data(GFILE* f, int id, void* value);
int RQX_NR_set_hdr_data(GFILE* f, int id, void* value);
int RQX_NR_get_stat(GFILE* f, GSTAT* stat);
int RQX_NR_set_stat(GFILE* f, GSTAT* stat);
int RQX_NR_get_format(GFILE* f);
int RQX_NR_set_format(GFILE* f, int data_type);
int RQX_NR_get_num_images(GFILE* f);
int RQX_NR_set_num_images(GFILE* f, int count);
int RQX_NR_set_active_image(GFILE* f, int index);
int RQX_NR_randomize(GFILE* f);
// The trailer and image block of a new file of the given kind.
void nr_fill_template(NR_SPECS* s, int16_t kind);
