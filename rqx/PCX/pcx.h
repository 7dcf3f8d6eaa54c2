// The PCX module's own record and the pieces its source files share: the header layout,
// the run-length code, the slots the open routines install. Callers outside rqx/PCX/ reach
// the module only through its registration and the GFILE's slots.
#pragma once

#include <cstdint>

#include "rqx/rqx_module.h"

// ---- The file's layout -------------------------------------------------------------------

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_MANUFACTURER = 10;       // header byte 0 of every PCX file
constexpr int PCX_WRITE_VERSION = 5;       // the version written; also the first with a trailer
constexpr int PCX_ENCODING_RLE = 1;
constexpr int PCX_DEFAULT_DPI = 300;

// Byte offsets in the header (little-endian 16-bit fields).
constexpr int PCX_OFF_VERSION = 1;
constexpr int PCX_OFF_ENCODING = 2;
constexpr int PCX_OFF_BITS = 3;
constexpr int PCX_OFF_WINDOW = 4;          // xmin, ymin, xmax, ymax
constexpr int PCX_OFF_DPI = 12;            // hdpi, vdpi
constexpr int PCX_OFF_PALETTE = 16;        // 16 entries of red, green, blue
constexpr int PCX_OFF_RESERVED = 64;
constexpr int PCX_OFF_PLANES = 65;
constexpr int PCX_OFF_BYTES_PER_LINE = 66;
constexpr int PCX_OFF_PALETTE_INFO = 68;
constexpr int PCX_OFF_SCREEN = 70;         // horizontal, vertical screen size

constexpr int PCX_HEADER_COLOURS = 16;
constexpr int PCX_TRAILER_COLOURS = 256;
constexpr int PCX_TRAILER_MARKER = 12;     // the byte before the 768 trailer palette bytes
constexpr int PCX_TRAILER_SIZE = 1 + 3 * PCX_TRAILER_COLOURS;

// Run-length code: a byte with both top bits set repeats the next byte (low six bits) times.
constexpr unsigned PCX_RUN_FLAG = 0xC0;
constexpr unsigned PCX_RUN_MASK = 0x3F;
constexpr int PCX_MAX_RUN = 63;

// The module's status for a depth, plane count or line mode it does not serve.
constexpr int32_t PCX_UNSUPPORTED = 0x0C2A815E;

// Palette kinds.
enum : int32_t { PCX_PALETTE_NONE = 0, PCX_PALETTE_HEADER = 1, PCX_PALETTE_TRAILER = 2 };

// Bilevel run-length lines: a run that reaches this length is cut there and followed by an
// empty run of the other colour.
constexpr int PCX_RLE_CUT = 32768;

// ---- The module's record -------------------------------------------------------------------

struct PCX_SPECS {
  int32_t next_line;          // line at whose start the file stands (run-length reading); -1 unknown
  void* file;
  unsigned char* line_buffer; // reading: one plane of one line; writing: the coding buffer
  uint8_t manufacturer;
  uint8_t version;
  uint8_t encoding;
  uint8_t bits_per_pixel;
  uint16_t xmin, ymin, xmax, ymax;
  uint16_t hdpi, vdpi;
  int32_t palette_kind;
  unsigned char* palette;     // 48 or 768 bytes of red, green, blue
  uint8_t planes;
  uint16_t bytes_per_line;
  uint16_t palette_info;
  uint16_t hscreen, vscreen;
  // Kept beside the fields above.
  unsigned char* row;         // writing: one bilevel line as file bytes (bytes per line)
  int32_t invert;             // 1-bit files whose set bits are the light colour: flipped on reading
  int32_t had_trailer;        // the file read had a trailer palette (rewritten in place on modify)
  int64_t file_length;        // of the file read
  double aspect;              // hdpi / vdpi; 0 unknown (the handle has no field for it)
};

inline PCX_SPECS* pcx_specs(GFILE* f) { return static_cast<PCX_SPECS*>(f->specs); }

// ---- Shared routines ---------------------------------------------------------------------------

// The data type the header describes; also sets the handle's bands and bits per sample.
int RQX_PCX_get_format(GFILE* f);
int RQX_PCX_set_format(GFILE* f, int data_type);
bool pcx_open_for_modify(const GFILE* f);

// Reading (pcxgetli.cpp).
int RQX_PCX_getline(GFILE* f, int count, void** planes);
// Moves the file to the start of `line` of run-length data; false with a status.
bool pcx_position(GFILE* f, int line);
// Decodes one plane of `end` bytes, keeping the first `count` in out; null out: skipped.
// Returns count (or end when skipping), 0 at the end of the file.
int pcx_decode_plane(GFILE* f, unsigned char* out, int count, int end);
// The packed bilevel line of the library from a row of file bytes.
void pcx_bits_to_words(const PCX_SPECS* s, const unsigned char* row, uint16_t* words, int width);

// Run-length lines (pcxrle.cpp).
int RQX_PCX_getrleline(GFILE* f, int count, void** planes);
int RQX_PCX_putrleline(GFILE* f, int count, void** planes);

// Writing (pcxputli.cpp).
int RQX_PCX_putline(GFILE* f, int count, void** planes);
int RQX_PCX_write_header(GFILE* f);
// Codes n bytes followed by zero bytes up to bytes per line and writes them; the coded
// length, or 0 with status 0x0C2A803E.
int pcx_encode_line(GFILE* f, const unsigned char* bytes, int n);
void RQX_close_PCX(GFILE* f);
void RQX_PCX_free_specs(GFILE* f);

// Header data, layout, colour table, positioning (pcxinfo.cpp).
int RQX_PCX_get_hdr_data(GFILE* f, int id, void* value);
int RQX_PCX_set_hdr_data(GFILE* f, int id, void* value);
int RQX_PCX_get_stat(GFILE* f, GSTAT* stat);
int RQX_PCX_set_stat(GFILE* f, GSTAT* stat);
int RQX_PCX_getvlt(GFILE* f, GVLT* vlt);
int RQX_PCX_seek(GFILE* f, int line);
void RQX_PCX_rewind(GFILE* f);
int RQX_PCX_get_num_images(GFILE* f);
int RQX_PCX_set_num_images(GFILE* f, int count);
int RQX_PCX_set_active_image(GFILE* f, int index);
int RQX_PCX_randomize(GFILE* f);

// Open routines (pcxopen.cpp).
int pcx_file(const unsigned char* first512);
GFILE* RQX_open_PCX_r(GFILE* f);
int RQX_open_PCX_w(GFILE* f);
