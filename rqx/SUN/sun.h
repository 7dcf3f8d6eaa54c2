// The Sun raster module's own record and the pieces its source files share. Callers
// outside rqx/SUN/ reach the module only through its registration and the GFILE's slots.
#pragma once

#include <cstdint>

#include "rqx/rqx_module.h"

constexpr uint32_t SUN_MAGIC = 0x59A66A95;
constexpr int SUN_HEADER_SIZE = 32;
constexpr int SUN_HEADER_WORDS = 8;
constexpr int64_t SUN_LENGTH_OFFSET = 16;   // the data length word
constexpr unsigned SUN_RLE_FLAG = 0x80;     // 0x80 0: the byte 0x80; 0x80 k v: k + 1 bytes v
constexpr int SUN_MAX_RUN = 256;
constexpr int SUN_MAX_COLOURS = 256;

// Image types and colour map types of the header.
enum : uint32_t { SUN_TYPE_OLD = 0, SUN_TYPE_STANDARD = 1, SUN_TYPE_RLE = 2, SUN_TYPE_RGB = 3 };
enum : uint32_t { SUN_MAP_NONE = 0, SUN_MAP_RGB = 1, SUN_MAP_RAW = 2 };

struct SUN_SPECS {
  uint32_t magic;
  uint32_t width, height;
  uint32_t depth;             // 1, 8, 24 or 32
  uint32_t length;            // bytes of image data (written at close)
  uint32_t type;
  uint32_t map_type;
  uint32_t map_length;        // bytes
  unsigned char* map;         // map_length bytes; RGB maps as three planes
  uint16_t byte_order;        // 0 little-endian header, 0x4D4D big-endian
  int32_t carry_count;        // bytes of a run that go on into the next line read
  uint8_t carry_value;
  // Kept beside the fields above.
  int32_t* line_carry;        // run carried into each recorded line: count << 8 | value
  unsigned char* row;         // one line as file bytes
  int64_t line_bytes;         // bytes of one line in the file (before run-length coding)
  int32_t invert;             // bilevel file whose colour map makes its set bits light
};

inline SUN_SPECS* sun_specs(GFILE* f) { return static_cast<SUN_SPECS*>(f->specs); }

// Bytes of one line: width x depth bits padded to 16 bits.
inline int64_t sun_line_bytes(int64_t width, int64_t depth) { return (width * depth + 15) / 16 * 2; }

// Opens (sunopen.cpp).
GFILE* RQX_open_sunras_r(GFILE* f);
int RQX_open_sunras_w(GFILE* f);
void sun_install_slots(GFILE* f);
// Replaces the line-position and carried-run tables by cleared ones of `height` entries;
// false with status 0x0C2A80A6.
bool sun_new_line_tables(GFILE* f, SUN_SPECS* s, int32_t height);

// Header data, layout, colour table (suninfo.cpp).
int RQX_sunras_getformat(GFILE* f);
int RQX_sunras_gethdr(GFILE* f, int id, void* value);
int RQX_sunras_sethdr(GFILE* f, int id, void* value);
int RQX_sunras_getstat(GFILE* f, GSTAT* stat);
int RQX_sunras_setstat(GFILE* f, GSTAT* stat);
int RQX_sunras_getvlt(GFILE* f, GVLT* vlt);
int RQX_sunras_initstdhdr(GFILE* f, GFILE* other);
int RQX_sunras_copydata(GFILE* f, GFILE* other);
int64_t RQX_getimageoffset(GFILE* f);
int RQX_sunras_randomize(GFILE* f);
void RQX_sunras_freespecs(GFILE* f);

// Positioning (sunseek.cpp).
int RQX_sunras_seek(GFILE* f, int line);
void RQX_sunras_rewind(GFILE* f);
// Records where `line` starts: the current file position and the carried run.
void sun_record_line(GFILE* f, int32_t line);

// Reading (sungetli.cpp).
int RQX_sunras_getline(GFILE* f, int count, void** planes);
int RQX_sunras__getline(GFILE* f, int count, void** planes);
int RQX_sunras_getrleline(GFILE* f, int count, void** planes);
// One line's file bytes into the specs' row; false at the end of the file.
bool sun_read_row(GFILE* f, SUN_SPECS* s);
// Decodes n file bytes of run-length data, runs carried across lines; false at the end.
bool sun_rle_read(GFILE* f, SUN_SPECS* s, unsigned char* out, int64_t n);

// Writing (sunputli.cpp).
int RQX_sunras_putline(GFILE* f, int count, void** planes);
int RQX_sunras__putline(GFILE* f, int count, void** planes);
int RQX_sunras_putrleline(GFILE* f, int count, void** planes);
int RQX_sunras_wrthdr(GFILE* f);
void RQX_sunras_close(GFILE* f);
// Codes n file bytes as runs; the coded length written to `out` (room: 2 n).
size_t sun_rle_encode(const unsigned char* in, size_t n, unsigned char* out);
