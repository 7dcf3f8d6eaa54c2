// The symbol font module's private record and routines. A symbol font holds up to 256
// small bilevel bitmaps; each symbol is one image of a multi-image file whose cell is the
// image. Sources: sym_register.cpp (identification, slots, release, registration),
// sym_open.cpp (opens, the header and directory, close), sym_info.cpp (header data,
// layout, image selection, positioning) and sym_lines.cpp (rows).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rqx/rqx_module.h"

// File layout: "FONT", the size word, the bitmap-area word, the character map, then one
// record per symbol and the bitmap area. Offsets of the bitmap area count from byte 8.
constexpr int SYM_MAGIC_BYTES = 4;
constexpr int64_t SYM_SIZE_OFFSET = 4;       // i32: file length - 8
constexpr int64_t SYM_AREA_OFFSET = 8;       // i32: bitmap-area word
constexpr int64_t SYM_MAP_OFFSET = 12;
constexpr int SYM_MAP_BYTES = 256;
constexpr int64_t SYM_HEADER_BYTES = 268;    // up to the records
constexpr int64_t SYM_AREA_BASE = 8;         // the bitmap-area word counts from here
constexpr int32_t SYM_AREA_FIXED = 260;      // bitmap-area word without records
constexpr int SYM_RECORD_BYTES = 8;
constexpr int SYM_MAX_SYMBOLS = 256;
constexpr int SYM_MAX_SIDE = 255;            // cell and bitmap sizes are bytes
constexpr int32_t SYM_MAX_BITMAP_OFFSET = 0xFFFF;
// The bitmap-area word a new file starts with (one record, before the count is set).
constexpr int32_t SYM_INITIAL_AREA = 276;
// Status of a line call with more than one band buffer ("features unsupported").
constexpr int32_t RQX_FEATURE_SYM = 0x0C2A816E;

// One symbol record, field by field as in the file.
struct SYM_RECORD {
  uint16_t offset;            // of the bitmap, from the start of the bitmap area
  uint8_t bitmap_width;       // pixels per stored row
  uint8_t bitmap_height;      // stored rows
  uint8_t x_offset;           // blank pixels before the bitmap in each row
  uint8_t y_offset;           // blank rows above the bitmap
  uint8_t cell_width;
  uint8_t cell_height;
};

struct SYM_SPECS {
  void* file;                 // copy of the record's file object
  char magic[SYM_MAGIC_BYTES];
  int32_t size;               // file length - 8
  int32_t area;               // bitmap-area word
  uint8_t map[SYM_MAP_BYTES]; // character code to symbol number (from 1), 0 none
  int32_t count;              // symbols
  SYM_RECORD* records;        // count records
  uint8_t* row;               // one bitmap row; allocated on first use
  // Kept beside the fields above. Reading: where the file's data end (size word + 8).
  // Writing: the bytes of the bitmap area given out so far, and the symbol whose bitmap
  // has its place since it became active (-1: none).
  int64_t data_end;
  int32_t area_used;
  int32_t placed;
};

inline SYM_SPECS* sym_specs(GFILE* f) { return static_cast<SYM_SPECS*>(f->specs); }
// Bytes of one stored row of a bitmap `width` pixels wide.
inline size_t sym_row_bytes(int width) { return (size_t(width) + 7) / 8; }
// Where the bitmap area starts in the file.
inline int64_t sym_area_start(const SYM_SPECS* s) { return SYM_AREA_BASE + s->area; }
// The bitmap-area word of a file with `count` records.
inline int32_t sym_area_word(int count) { return SYM_AREA_FIXED + SYM_RECORD_BYTES * count; }

// Identification test: the first bytes of the file begin with "FONT".
int sym_file(const unsigned char* first);
GFILE* RQX_open_SYM_r(GFILE* file, const char* name, int modify, int probe_result);
int RQX_open_SYM_w(GFILE* file);
// Reads the header and the records of an existing file into the record; 1 with a status.
int RQX_sym_read_header(GFILE* file, SYM_SPECS* specs);
// Sets up the header of a new file and writes its first bytes; 1 with a status.
int RQX_sym_init_header(GFILE* file, SYM_SPECS* specs);
// (Re)allocates the record array for `count` records, new ones zero; 1 with RQX_NO_MEMORY.
int RQX_sym_resize_records(GFILE* file, SYM_SPECS* specs, int count);
// True for a file created by a write open (the module writes only new fonts).
bool RQX_sym_creating(const GFILE* file);
// True while the layout setters must leave the file as it is.
bool RQX_sym_frozen(const GFILE* file);
// Installs the operation slots both opens fill.
void RQX_sym_fill_slots(GFILE* file);

// Rows.
int RQX_sym_getline_uncmpr1(GFILE* file, uint16_t* packed);
int RQX_symputline(GFILE* file, const uint16_t* packed);

// Operation slots.
int RQX_SYM_getline(GFILE* file, int count, void** planes);
int RQX_SYM_putline(GFILE* file, int count, void** planes);
int RQX_SYM_seek(GFILE* file, int line);
void RQX_SYM_rewind(GFILE* file);
int RQX_SYM_get_hdr_data(GFILE* file, int id, void* value);
int RQX_SYM_set_hdr_data(GFILE* file, int id, void* value);
int RQX_SYM_get_stat(GFILE* file, GSTAT* stat);
int RQX_SYM_set_stat(GFILE* file, GSTAT* stat);
int RQX_SYM_getvlt(GFILE* file, GVLT* vlt);
int RQX_SYM_get_format(GFILE* file);
int RQX_SYM_write_header(GFILE* file);
int RQX_SYM_get_num_images(GFILE* file);
int RQX_SYM_set_num_images(GFILE* file, int count);
int RQX_SYM_set_active_image(GFILE* file, int index);
int RQX_SYM_randomize(GFILE* file);
void RQX_close_SYM(GFILE* file);
void RQX_SYM_free_specs(GFILE* file);
