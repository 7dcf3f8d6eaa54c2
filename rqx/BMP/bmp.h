// The BMP module's private record and the routines its source files share: Windows
// bitmaps (40-byte info header) and OS/2 bitmaps (12-byte core header) read at 1, 4, 8
// and 24 bits, Windows bitmaps written. Nothing outside rqx/BMP/ includes this header.
#pragma once

#include <cstdint>

#include "rqx/rqx_module.h"

// Sizes and codes of the file format.
constexpr int BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;   // Windows
constexpr uint32_t BMP_CORE_HEADER_SIZE = 12;   // OS/2
constexpr uint32_t BMP_RGB = 0;                 // compression codes
constexpr uint32_t BMP_RLE8 = 1;
constexpr uint32_t BMP_RLE4 = 2;
constexpr int BMP_MAX_COLOURS = 256;
// Escapes of the run-length codes (a count byte of 0 followed by one of these).
constexpr int BMP_ESC_EOL = 0;
constexpr int BMP_ESC_EOB = 1;
constexpr int BMP_ESC_DELTA = 2;
// "Features unsupported for the current format": a depth, compression or header the
// module cannot read or write.
constexpr int32_t BMP_UNSUPPORTED = 0x0C2A8126;
// Scan-line orientations (header id 9).
constexpr int32_t BMP_TOP_FIRST = 4;
constexpr int32_t BMP_BOTTOM_FIRST = 6;

// The 14-byte file header, field by field.
struct BMP_FILE_HEADER {
  char bfType[2];
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

// The 40-byte info header; an OS/2 file fills biSize, biWidth, biHeight, biPlanes and
// biBitCount from its 16-bit core fields.
struct BMP_INFO_HEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

// Per-file state, hung on the GFILE (allocated with calloc; the core frees the record,
// the close and free-specs slots free what hangs from it).
struct BMP_SPECS {
  int32_t is_os2;
  void* file;
  int64_t data_offset;
  int64_t buffer_size;          // bytes of the image buffer (writing)
  int32_t colours;              // colour-table entries
  int32_t line_at_put;          // row being written; reading run-length data: the row the
                                // file position stands at (-1 unknown)
  int32_t orientation;          // BMP_TOP_FIRST or BMP_BOTTOM_FIRST
  unsigned char* line_buffer;   // one file row of 4-, 8- or 24-bit data (reading)
  unsigned char* bit_buffer;    // one file row of 1-bit data (reading)
  int64_t cursor;               // bytes of encoded data in the image buffer (writing)
  unsigned char* buffer;        // the image buffer (writing)
  BMP_FILE_HEADER file_header;
  BMP_INFO_HEADER info_header;
  unsigned char colour_table[BMP_MAX_COLOURS][4];  // blue, green, red, reserved

  // Kept beside the fields above.
  double aspect;                // horizontal over vertical resolution; 0 until set
  int64_t* row_starts;          // writing top-first: height + 1 offsets into the buffer
  int32_t rows_put;             // rows appended to the image buffer
  int32_t refused_type;         // a data type the writer was asked for and cannot write
  int32_t colours_set;          // 1: a status record set the colour count
  int32_t invert_bits;          // 1-bit file whose colour 0 is the dark one
  int64_t file_size;            // reading: bytes in the file
  BMP_INFO_HEADER written;      // the info header as written: the image buffer's layout
};

inline BMP_SPECS* bmp_specs(GFILE* f) { return static_cast<BMP_SPECS*>(f->specs); }

// Bytes of one stored row of `width` pixels at `bit_count` bits: rounded up to 4.
inline int64_t bmp_row_bytes(int64_t width, int bit_count) {
  return (width * bit_count + 31) / 32 * 4;
}

// bmpinfo.cpp
int RQX_bmp_read_header(GFILE* f);
int RQX_BMP_get_hdr_data(GFILE* f, int id, void* value);
int RQX_BMP_set_hdr_data(GFILE* f, int id, void* value);
int RQX_BMP_get_stat(GFILE* f, GSTAT* stat);
int RQX_BMP_set_stat(GFILE* f, GSTAT* stat);
int RQX_BMP_getvlt(GFILE* f, GVLT* vlt);
int RQX_BMP_get_format(GFILE* f);
int RQX_BMP_set_format(GFILE* f, int data_type);
int RQX_BMP_write_header(GFILE* f);
void init_bmp_struct(BMP_SPECS* s);

// bmpgetli.cpp
int RQX_BMP_getline(GFILE* f, int mode, void** buffers);
int RQX_BMP_seek(GFILE* f, int line);
void RQX_BMP_rewind(GFILE* f);

// bmpputli.cpp
int RQX_BMP_putline(GFILE* f, int mode, void** buffers);
// Encoders of one row into out (room for 2 * width + 2 bytes); the bytes written.
int64_t RQX_bmp_encode_rle8(const unsigned char* pixels, int width, unsigned char* out);
int64_t RQX_bmp_encode_rle4(const unsigned char* pixels, int width, unsigned char* out);
void RQX_close_BMP(GFILE* f);

// bmpopen.cpp
GFILE* RQX_open_BMP_r(GFILE* f, const char* name, int modify, int probe_result);
int RQX_open_BMP_w(GFILE* f);
void RQX_BMP_free_specs(GFILE* f);
