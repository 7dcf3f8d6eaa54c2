// The GIF module's own record and the pieces its source files share. Callers outside
// rqx/GIF/ reach the module through its registration and the GFILE's slots; the LZW coder
// is declared here too so that its benchmark can run it on memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rqx/rqx_module.h"

// ---- The file's layout -------------------------------------------------------------------

constexpr int GIF_SCREEN_SIZE = 13;        // signature, logical size, flags, background, aspect
constexpr int GIF_IMAGE_SIZE = 10;         // ',', left, top, width, height, flags
constexpr int GIF_COLOURS = 256;
constexpr int GIF_TABLE_BYTES = 3 * GIF_COLOURS;
constexpr int GIF_SUB_BLOCK = 255;         // most data bytes in one sub-block

constexpr unsigned GIF_TABLE_FLAG = 0x80;  // screen and image flags: a colour table follows
constexpr unsigned GIF_INTERLACED = 0x40;  // image flags
constexpr unsigned GIF_SIZE_BITS = 0x07;

// Extension labels.
constexpr int GIF_EXT_PLAIN_TEXT = 1;
constexpr int GIF_EXT_GRAPHIC_CONTROL = 249;
constexpr int GIF_EXT_COMMENT = 254;
constexpr int GIF_EXT_APPLICATION = 255;

// LZW codes of 8-bit data as the writer codes it.
constexpr int GIF_MIN_CODE_SIZE = 8;
constexpr int GIF_CLEAR = 256;
constexpr int GIF_END = 257;
constexpr int GIF_MAX_BITS = 12;

// A line write with more than one buffer.
constexpr const char* GIF_THREE_BANDS = "Can't write 3-bands to gif file\nGif is 8-bit w/color_table format\n";

// ---- The module's record -------------------------------------------------------------------

struct GIF_SPECS {
  int64_t file_length;         // of the file read
  int32_t height, width;       // of the image
  int32_t colour_count;
  int32_t interlaced;
  int32_t lines_buffered;      // writing
  unsigned char* image;        // the whole image, one byte a pixel
  void* stream;
  int64_t compressed_size;     // file bytes from the minimum code size byte to the end
  int64_t data_position;       // file position of the minimum code size byte
  int16_t bits_per_pixel;      // 1 to 8
  int32_t first_read;          // -1 until the image is decoded; 1 after a failed decode
  unsigned char screen[GIF_SCREEN_SIZE];
  unsigned char descriptor[GIF_IMAGE_SIZE];
  unsigned char colours[GIF_TABLE_BYTES];
  // Kept beside the fields above.
  int32_t invert;              // two-colour image whose index 1 is the lighter: bits flipped
  int32_t body_written;        // writing: the image went out with its last line
};

inline GIF_SPECS* gif_specs(GFILE* f) { return static_cast<GIF_SPECS*>(f->specs); }

// ---- The LZW coder (gifputli.cpp) -----------------------------------------------------------

// Codes `count` (at least one) 8-bit pixels with minimum code size 8 and appends the LZW
// bytes, without sub-block framing, to `out`: a Clear first, codes growing from 9 to 12
// bits, a Clear with 12 bits when the table is full, the End code, then four zero codes
// that flush the last bits. False when memory runs out.
bool gif_lzw_encode(const unsigned char* pixels, size_t count, std::vector<unsigned char>& out);

// ---- Shared routines ---------------------------------------------------------------------------

bool gif_open_for_modify(const GFILE* f);
int RQX_GIF_get_format(GFILE* f);
int RQX_GIF_set_format(GFILE* f, int data_type);

// Reading (gifgetli.cpp).
int RQX_GIF_getline(GFILE* f, int count, void** planes);

// Writing (gifputli.cpp).
int RQX_GIF_putline(GFILE* f, int count, void** planes);
int RQX_GIF_write_header(GFILE* f);
void RQX_close_GIF(GFILE* f);
void RQX_GIF_free_specs(GFILE* f);

// Header data, layout, colour table, positioning (gifinfo.cpp).
int RQX_GIF_get_hdr_data(GFILE* f, int id, void* value);
int RQX_GIF_set_hdr_data(GFILE* f, int id, void* value);
int RQX_GIF_get_stat(GFILE* f, GSTAT* stat);
int RQX_GIF_set_stat(GFILE* f, GSTAT* stat);
int RQX_GIF_getvlt(GFILE* f, GVLT* vlt);
int RQX_GIF_seek(GFILE* f, int line);
void RQX_GIF_rewind(GFILE* f);
int RQX_GIF_randomize(GFILE* f);

// Open routines (gifopen.cpp).
GFILE* RQX_open_GIF_r(GFILE* f);
int RQX_open_GIF_w(GFILE* f);
