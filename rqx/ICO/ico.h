// The icon module's private record and routines: a Windows icon file (directory type 1)
// held wholly in memory, one fixed-size image record per directory entry. The read open
// loads every image; the write path fills the records and writes the file at close.
// Sources: ico.cpp (identification, record, slots, registration), icoopen.cpp (opens,
// loading, writing at close), icoinfo.cpp (header data, layout, colours, image selection,
// positioning), icogetli.cpp and icoputli.cpp (lines).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rqx/rqx_module.h"

// Sizes of the file layout and of the fixed image record.
constexpr int ICO_DIR_BYTES = 6;          // reserved, type, count
constexpr int ICO_ENTRY_BYTES = 16;
constexpr int ICO_INFO_BYTES = 40;        // the bitmap info header (biSize)
constexpr int ICO_TYPE_ICON = 1;
constexpr int ICO_MAX_COLOURS = 16;
constexpr int ICO_MAX_BITS = 4;
constexpr size_t ICO_XOR_AREA = 4096;
constexpr size_t ICO_AND_AREA = 512;
// Status of a depth or line call the module does not serve ("features unsupported").
constexpr int32_t RQX_FEATURE_ICO = 0x0C2A813E;
// Header-data id of the active image's AND mask.
constexpr int ICO_HDR_AND_MASK = 630;
// Where the image count lies in the file.
constexpr int64_t ICO_COUNT_OFFSET = 4;

// One directory entry, field by field as in the file (little-endian there).
struct ICO_ENTRY {
  uint8_t width;
  uint8_t height;
  uint8_t colour_count;
  uint8_t reserved;
  uint16_t planes;
  uint16_t bit_count;
  uint32_t resource_size;   // info header, colour table, XOR bitmap and AND mask
  uint32_t image_offset;    // of the info header
};

// The 40-byte bitmap info header of an image.
struct ICO_INFO {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;         // twice the image height: the XOR bitmap and the AND mask
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t compression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

// One image: its header, colour table (blue, green, red, reserved), its XOR bitmap as in
// the file (rows bottom-up, each padded to 32 bits) and its AND mask as callers see it
// through header id 630: ceil(width x height / 8) bytes, rows bottom-up and unpadded.
struct ICO_IMAGE {
  ICO_INFO info;
  uint8_t colours[ICO_MAX_COLOURS][4];
  uint8_t xor_map[ICO_XOR_AREA];
  uint8_t and_mask[ICO_AND_AREA];
};

struct ICO_SPECS {
  void* file;               // copy of the record's file object
  int16_t reserved;
  int16_t type;
  uint16_t count;
  ICO_ENTRY* entries;       // count entries
  ICO_IMAGE* images;        // count images
};

// Bytes of one bitmap row of `width` pixels at `bits` per pixel in the file (32-bit units).
inline size_t ico_row_bytes(int width, int bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }
// Bytes of an image's XOR bitmap and AND mask in the file.
inline size_t ico_xor_bytes(int width, int height, int bits) { return ico_row_bytes(width, bits) * size_t(height); }
inline size_t ico_and_file_bytes(int width, int height) { return ico_row_bytes(width, 1) * size_t(height); }
// Bytes of the AND mask as callers exchange it (header id 630).
inline size_t ico_and_caller_bytes(int width, int height) { return (size_t(width) * size_t(height) + 7) / 8; }

// Identification test of the probe row (first 512 bytes of the file).
int ico_file(GFILE* file, const char* name, const unsigned char* first512);
GFILE* RQX_open_ICO_r(GFILE* file, const char* name, int modify, int probe_result);
int RQX_open_ICO_w(GFILE* file);
// (Re)allocates count entries and images and sets them to an empty 16-colour image;
// 1 with RQX_NO_MEMORY.
int init_ico_struct(GFILE* file, ICO_SPECS* specs);
// Loads the whole file into the record; 1 with a status.
int RQX_ico_read_header(GFILE* file, ICO_SPECS* specs);
// Loads the colour table of image `index` into the record's palette; 1 with RQX_NO_MEMORY.
int RQX_ico_load_palette(GFILE* file, int index);
// True while the layout setters must leave the file as it is (a file read or modified).
bool RQX_ico_frozen(const GFILE* file);
bool RQX_ico_writable(const GFILE* file);
// Installs the operation slots both opens fill.
void RQX_ico_fill_slots(GFILE* file);

// The XOR bitmap row of the current line of the active image (1 or 4 bits a pixel), or
// null with a status: RQX_FEATURE_ICO for other depths, `outside` when the record's width
// or current line does not fit the image.
uint8_t* RQX_ico_current_row(GFILE* file, int32_t outside);

// Operation slots.
int RQX_ICO_getline(GFILE* file, int count, void** planes);
int RQX_ico_getline_uncmpr2(GFILE* file, unsigned char* buffer);
int RQX_ICO_putline(GFILE* file, int count, void** planes);
int RQX_icoputline(GFILE* file, const unsigned char* line);
int RQX_ICO_get_hdr_data(GFILE* file, int id, void* value);
int RQX_ICO_set_hdr_data(GFILE* file, int id, void* value);
int RQX_ICO_get_stat(GFILE* file, GSTAT* stat);
int RQX_ICO_set_stat(GFILE* file, GSTAT* stat);
int RQX_ICO_getvlt(GFILE* file, GVLT* vlt);
int RQX_ICO_get_format(GFILE* file);
void RQX_ICO_set_format(GFILE* file, int data_type);
int RQX_ICO_write_header(GFILE* file);
int RQX_ICO_seek(GFILE* file, int line);
void RQX_ICO_rewind(GFILE* file);
int RQX_ICO_get_num_images(GFILE* file);
int RQX_ICO_set_num_images(GFILE* file, int count);
int RQX_ICO_set_active_image(GFILE* file, int index);
void RQX_close_ICO(GFILE* file);
void RQX_ICO_free_specs(GFILE* file);
