// The JFIF module's own record and the pieces its source files share. JFIF files are
// coded by libjpeg: a file read is decoded whole into memory at the first line asked for,
// a file written collects its lines in memory and is compressed when it is closed.
// Callers outside rqx/JFIF/ reach the module through its registration and the slots.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "platform/memory.h"
#include "rqx/rqx_module.h"

// ---- Numbers the module gives a meaning -----------------------------------------------------

// An operation or data the format does not serve.
constexpr int32_t JFIF_UNSUPPORTED = 0x0C2A814E;

// The image's colour as the module reports it (the record's interpretation).
enum : int32_t {
  JFIF_OTHER = 0,
  JFIF_GREY = 1,
  JFIF_RGB = 2,           // colour: 2 to 4
  JFIF_YCBCR = 3,
  JFIF_FOUR = 5,          // four components (CMYK, YCCK)
};

// The quality every file is written with.
constexpr int JFIF_QUALITY = 75;

// Bounds on what a file read may make us allocate.
// - Every 8 x 8 block of the most finely sampled component costs at least one bit of
//   Huffman-coded data (its DC difference; a sequential file also spends an end-of-block
//   code), so a file of n bytes holds at most 512 n pixels. A header that announces more
//   is damaged or the data are missing; it is refused before anything is allocated.
//   (Arithmetic-coded images could pack flat areas tighter; those beyond the bound are
//   refused as well.)
// - The decoded image and the codec's own working memory (the coefficients of a
//   progressive image) are each held below 1 GiB.
// - A progressive file may repeat scans without end, each a pass over the whole image:
//   more scans than any encoder writes are refused.
constexpr int64_t JFIF_PIXELS_PER_BYTE = 512;
constexpr int64_t JFIF_MAX_IMAGE_BYTES = int64_t(1) << 30;
constexpr long JFIF_MAX_CODEC_MEMORY = 1L << 30;
constexpr int JFIF_MAX_SCANS = 500;

// Bytes moved per call of the handle's fread and fwrite slots.
constexpr size_t JFIF_IO_BYTES = 65536;
// Rows handed to the codec per call.
constexpr int JFIF_ROWS_PER_CALL = 16;

// ---- The codec's hooks ----------------------------------------------------------------------

// The module's own codec messages (libjpeg's add-on message table).
enum : int {
  JFIF_MSG_NOT_IMPLEMENTED = 1000,   // "Not implemented yet": the codec's colour quantisation
  JFIF_MSG_TOO_MANY_SCANS = 1001,
};

// Error and message hooks of one codec object (RQX_jselerror). A fatal error never
// returns into the codec: it jumps back to the module function that set `escape`, which
// then reports `status`.
struct JFIF_ERRORS {
  jpeg_error_mgr codec;
  jmp_buf escape;
  GFILE* file;
  int32_t status;             // the module's status for a fatal error in the current step
};

// The file read and written through the handle's own I/O slots.
struct JFIF_SOURCE {
  jpeg_source_mgr codec;
  GFILE* file;
  JOCTET buffer[JFIF_IO_BYTES];
};
struct JFIF_DESTINATION {
  jpeg_destination_mgr codec;
  GFILE* file;
  JOCTET buffer[JFIF_IO_BYTES];
};

// A whole image: one block of rows and the row-pointer array into it (RQX_jselvirtmem).
struct JFIF_IMAGE {
  PlatLargeBlock* block;      // owns the samples: a block of its own mapping, zero-filled
  unsigned char* samples;
  JSAMPROW* rows;
  size_t row_bytes;
  int32_t row_count;
};

// ---- The module's record --------------------------------------------------------------------

struct JFIF_SPECS {
  void* stream;               // the handle's file stream
  int32_t width, height;
  int32_t interpretation;     // JFIF_*
  int32_t colour_map_entries; // a colour map only comes with the codec's quantisation,
  uint16_t* colour_map;       // which the module never asks for: both stay empty
  JFIF_ERRORS* errors;
  int64_t file_length;        // reading: bytes of the file from the image offset

  // Compression: the codec object, the whole image as lines arrive (the codec's rows:
  // grey, or pixel-interleaved red, green, blue), the fill position and the room left.
  jpeg_compress_struct* compress;
  JFIF_DESTINATION* destination;
  PlatLargeBlock* in_block;   // owns in_image
  unsigned char* in_image;
  size_t in_fill;
  size_t in_room;
  int32_t components;         // 1 grey, 3 colour
  int32_t in_width, in_height;  // the layout the buffer was made for

  // Decompression: the codec object, the decoded image and the read position.
  jpeg_decompress_struct* decompress;
  JFIF_SOURCE* source;
  jpeg_progress_mgr progress; // counts the scans taken in
  JFIF_IMAGE out_image;
  size_t out_read;
  int32_t out_components;     // 1 grey, 3 RGB
  int32_t decoded;            // 0 not yet, 1 done, -1 failed
};

inline JFIF_SPECS* jfif_specs(GFILE* f) { return static_cast<JFIF_SPECS*>(f->specs); }

// ---- The codec's side (jfifcodec.cpp) ----------------------------------------------------------

// Makes the error hooks of a codec object for this handle (null when memory runs out).
JFIF_ERRORS* RQX_jselerror(GFILE* f);
// Points a decompression object at the handle's stream read through its fread slot, and a
// compression object at the stream written through its fwrite slot. False when memory
// runs out.
bool RQX_jfif_stdio_src(jpeg_decompress_struct* d, JFIF_SPECS* s, GFILE* f);
bool RQX_jfif_stdio_dest(jpeg_compress_struct* c, JFIF_SPECS* s, GFILE* f);
// A zero-filled image of row_count rows of row_bytes each, with its row pointers.
bool RQX_jselvirtmem(JFIF_IMAGE* image, int32_t row_count, size_t row_bytes);
void RQX_jfif_free_image(JFIF_IMAGE* image);

// ---- Shared routines ---------------------------------------------------------------------------

bool jfif_open_for_modify(const GFILE* f);
void RQX_init_JFIF_struct(JFIF_SPECS* s, GFILE* f);
int RQX_JFIF_set_format(GFILE* f, int data_type);

// Reading (jfifgetli.cpp).
bool RQX_JFIF_get_info(GFILE* f, JFIF_SPECS* s);
int RQX_getline_JFIF(GFILE* f, int count, void** planes);
int RQX_JFIF_seek(GFILE* f, int line);
void RQX_JFIF_rewind(GFILE* f);

// Writing (jfifputli.cpp).
bool RQX_jfif_new_compressor(GFILE* f, JFIF_SPECS* s);
int RQX_JFIF_write_header(GFILE* f);
int RQX_putline_JFIF(GFILE* f, int count, void** planes);
void RQX_close_JFIF(GFILE* f);
void RQX_JFIF_free_specs(GFILE* f);

// Header data, layout, colour table, images (jfifinfo.cpp).
int RQX_JFIF_get_format(GFILE* f);
int RQX_JFIF_get_hdr_data(GFILE* f, int id, void* value);
int RQX_JFIF_set_hdr_data(GFILE* f, int id, void* value);
int RQX_JFIF_get_stat(GFILE* f, GSTAT* stat);
int RQX_JFIF_set_stat(GFILE* f, GSTAT* stat);
int RQX_JFIF_getvlt(GFILE* f, GVLT* vlt);
int RQX_JFIF_get_num_images(GFILE* f);
int RQX_JFIF_set_num_images(GFILE* f, int count);
int RQX_JFIF_set_active_image(GFILE* f, int index);

// Open routines (jfifopen.cpp).
GFILE* RQX_open_JFIF_r(GFILE* f);
int RQX_open_JFIF_w(GFILE* f);
