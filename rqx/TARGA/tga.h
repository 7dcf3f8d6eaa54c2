// The Targa module's private record and the routines its source files share: the probe
// (targa.cpp), the open routines and small slots (tgaopen.cpp), header data and layout
// (tgainfo.cpp), line reading (tgagetli.cpp) and header and line writing (tgaputli.cpp).
// Only the module and its tests include this header; the core reaches the module through
// its registration.
#pragma once

#include <cstdint>
#include <vector>

#include "rqx/rqx_module.h"

// Targa image types.
enum : uint8_t {
  TGA_TYPE_MAPPED = 1,        // colour-mapped indices
  TGA_TYPE_TRUE = 2,          // true colour
  TGA_TYPE_GREY = 3,
  TGA_TYPE_MAPPED_RLE = 9,
  TGA_TYPE_TRUE_RLE = 10,
  TGA_TYPE_GREY_RLE = 11,
};

constexpr int TGA_HEADER_BYTES = 18;
constexpr int TGA_FOOTER_BYTES = 26;
constexpr int TGA_MAX_SIZE = 10000;          // width and height
constexpr int TGA_MAX_CMAP_LENGTH = 4096;
constexpr int TGA_PALETTE_ENTRIES = 256;     // what 8-bit indices can reach
constexpr int TGA_RLE_MAX_PIXELS = 128;      // pixels of one packet
constexpr uint8_t TGA_RLE_RUN = 0x80;        // packet header bit of a run packet

// Descriptor bits.
constexpr uint8_t TGA_ATTRIBUTE_BITS = 0x0F;
constexpr uint8_t TGA_ORIGIN_BITS = 0x30;
constexpr uint8_t TGA_ORIGIN_TOP_LEFT = 0x20;
constexpr uint8_t TGA_ORIGIN_TOP_RIGHT = 0x30;
constexpr uint8_t TGA_ORIGIN_BOTTOM_LEFT = 0x00;
constexpr uint8_t TGA_ORIGIN_BOTTOM_RIGHT = 0x10;
constexpr uint8_t TGA_DESCRIPTOR_LIMIT = 64;  // the two top bits must be clear

// Compression setting (header id 501) before a caller or the data type chose one.
constexpr uint8_t TGA_COMPRESSION_UNSET = 255;

// Status of image types, pixel layouts, data types or buffer counts the module cannot
// serve.
constexpr int32_t RQX_TGA_UNSUPPORTED = 0x0C2A8176;

// Header-data ids of the Targa header fields.
enum : int32_t {
  TGA_HDR_CMAP_ON = 600,       // like id 5
  TGA_HDR_CMAP_FIRST = 601,
  TGA_HDR_CMAP_LENGTH = 602,   // like id 6
  TGA_HDR_CMAP_ENTRY_SIZE = 603,
  TGA_HDR_X_ORIGIN = 604,
  TGA_HDR_Y_ORIGIN = 605,
  TGA_HDR_DESCRIPTOR = 606,
  TGA_HDR_ID_LENGTH = 607,
  TGA_HDR_ID_TEXT = 608,       // the value is the text (char*)
  TGA_HDR_PIXEL_DEPTH = 609,
};

// Orientation codes of the raster library that Targa files can hold.
enum : int32_t {
  TGA_ORIENT_TOP_LEFT = 4, TGA_ORIENT_TOP_RIGHT = 5, TGA_ORIENT_BOTTOM_LEFT = 6, TGA_ORIENT_BOTTOM_RIGHT = 7,
};

// One per open file, hung on the GFILE as its specs (calloc'd; the core frees it).
struct TGA_SPECS {
  void* stream;                 // the handle's file
  uint8_t id_length;
  uint8_t cmap_type;            // 0 none, 1 present
  uint8_t image_type;           // TGA_TYPE_*
  uint8_t compression;          // TGA_COMPRESSION_UNSET, 0 none, 1 run-length
  uint16_t cmap_first;
  uint16_t cmap_length;
  uint8_t cmap_entry_size;      // bits: 16, 24 or 32 (15 is kept as 16)
  uint16_t x_origin;
  uint16_t y_origin;
  uint16_t width;
  uint16_t height;
  uint8_t pixel_depth;          // bits per pixel
  uint8_t descriptor;
  int64_t cmap_offset;
  int64_t data_offset;
  char id_text[256];
  unsigned char footer[TGA_FOOTER_BYTES];  // zero when the file has no room for one
  unsigned char* line_scratch;  // one line of file bytes (uncompressed reading)
  unsigned char* image;         // the decoded image (run-length reading)
  unsigned char* cursor;        // read position in the decoded image
  // Kept beside the fields above.
  int64_t file_length;          // of a file open for reading
  int64_t decoded;              // pixels the decoded image holds; -1 before decoding
  int32_t write_status;         // the first write failure; the file takes nothing more
};

inline TGA_SPECS* tga_specs(GFILE* f) { return static_cast<TGA_SPECS*>(f->specs); }

// Bits of a pixel that carry colour: pixel depth less the attribute bits.
inline int tga_colour_bits(const TGA_SPECS* s) { return s->pixel_depth - (s->descriptor & TGA_ATTRIBUTE_BITS); }
inline bool tga_rle_type(uint8_t type) { return type >= TGA_TYPE_MAPPED_RLE && type <= TGA_TYPE_GREY_RLE; }
inline bool tga_known_type(uint8_t type) { return (type >= TGA_TYPE_MAPPED && type <= TGA_TYPE_GREY) || tga_rle_type(type); }

// A little-endian 5-5-5 word as 5-bit red, green and blue.
inline void tga_split_555(uint16_t w, unsigned char rgb[3]) {
  rgb[0] = uint8_t((w >> 10) & 0x1F);
  rgb[1] = uint8_t((w >> 5) & 0x1F);
  rgb[2] = uint8_t(w & 0x1F);
}

// targa.cpp: the probe (the record and name are not used).
int targa_file(GFILE* file, const char* name, const unsigned char* first512);

// tgaopen.cpp
GFILE* RQX_open_TGA_r(GFILE* file, const char* name, int modify, int probe_result);
int RQX_open_TGA_w(GFILE* file);

// tgainfo.cpp
int RQX_TGA_get_format(GFILE* file);
int RQX_TGA_set_format(GFILE* file, int data_type);   // 0, or 1 with a status
int RQX_TGA_get_hdr_data(GFILE* file, int id, void* value);
int RQX_TGA_set_hdr_data(GFILE* file, int id, void* value);
int RQX_TGA_get_stat(GFILE* file, GSTAT* stat);
int RQX_TGA_set_stat(GFILE* file, GSTAT* stat);
int RQX_TGA_getvlt(GFILE* file, GVLT* vlt);

// tgagetli.cpp
int RQX_TGA_getline(GFILE* file, int count, void** planes);

// tgaputli.cpp
int RQX_TGA_write_header(GFILE* file);
int RQX_TGA_putline(GFILE* file, int count, void** planes);
// Run-length packets of a line of `count` pixels of `size` bytes each (1 grey or index, 3
// blue-green-red) appended to `out`.
void RQX_tga_pack_line(const unsigned char* pixels, int count, int size, std::vector<unsigned char>* out);
