// The raster file library (RQX): one handle type, GFILE, through which every program of
// the suite opens, probes, reads and writes raster images whatever their file format.
// This header is what programs call. Format modules include rqx_module.h, which also
// defines the GFILE record and its operation slots.
//
// Conventions: functions return 0 for success and 1 for failure (the open functions the
// record or null) and leave a status code on the record and in the calling thread's last
// status (rqx_get_env RQX_ENV_LAST_STATUS). Nothing is printed unless the debug level is
// non-zero (RQX_DEBUG, or rqx_set_env RQX_ENV_DEBUG).
#pragma once

#include <cstddef>
#include <cstdint>

struct GFILE;

// ---- Status codes --------------------------------------------------------------------

constexpr int32_t RQX_OK = 0;
constexpr int32_t RQX_OTHER_APPTYPE = 0x0C2A800E;     // field of another application type
constexpr int32_t RQX_RLE_BUFFER_SMALL = 0x0C2A8016;
constexpr int32_t RQX_COMP_MODIFIED = 0x0C2A801E;
constexpr int32_t RQX_HW_JPEG = 0x0C2A8026;
constexpr int32_t RQX_OPEN_FAILED = 0x0C2A802E;
constexpr int32_t RQX_READ_FAILED = 0x0C2A8036;       // also: no format recognises the file
constexpr int32_t RQX_WRITE_FAILED = 0x0C2A803E;
constexpr int32_t RQX_HEADER_FULL = 0x0C2A8046;
constexpr int32_t RQX_BAD_GFILE = 0x0C2A804E;
constexpr int32_t RQX_TILE_ORDER = 0x0C2A8056;
constexpr int32_t RQX_BAD_SIZE = 0x0C2A805E;
constexpr int32_t RQX_BAD_FIELD = 0x0C2A8066;
constexpr int32_t RQX_BAD_VALUE = 0x0C2A806E;
constexpr int32_t RQX_NOT_STANDARD = 0x0C2A8076;
constexpr int32_t RQX_NOT_STANDARD2 = 0x0C2A807E;
constexpr int32_t RQX_NO_IMAGE = 0x0C2A8086;
constexpr int32_t RQX_NO_OVERVIEW = 0x0C2A808E;
constexpr int32_t RQX_TILE_SIZE = 0x0C2A8096;
constexpr int32_t RQX_HW_JPEG_CLOSE = 0x0C2A809E;
constexpr int32_t RQX_NO_MEMORY = 0x0C2A80A6;
constexpr int32_t RQX_HW_JPEG2 = 0x0C2A80B6;
constexpr int32_t RQX_NO_BUFFER = 0x0C2A80BE;
constexpr int32_t RQX_NO_OVERVIEWS = 0x0C2A80C6;
constexpr int32_t RQX_NO_PACKETS = 0x0C2A80CE;
constexpr int32_t RQX_NEED_READ = 0x0C2A80D6;
constexpr int32_t RQX_NO_TAG = 0x0C2A80DE;
constexpr int32_t RQX_NO_VLT = 0x0C2A80E6;
constexpr int32_t RQX_NEED_WRITE = 0x0C2A80EE;
constexpr int32_t RQX_NO_BUFFER2 = 0x0C2A80F6;
constexpr int32_t RQX_THERE_ARE = 0x0C2A80FE;
constexpr int32_t RQX_PAST_END = 0x0C2A8106;
constexpr int32_t RQX_TILED = 0x0C2A810E;             // untiled-only operation on a tiled file
constexpr int32_t RQX_FEATURE = 0x0C2A811E;           // first of the "unsupported feature" codes
constexpr int32_t RQX_UNSUPPORTED = 0x0C2A8136;       // operation not served by the format
constexpr int32_t RQX_CALV_ONLY = 0x0C2A8146;         // CALV only; also a band count other than 1, 3, 4
constexpr int32_t RQX_SINGLE_STRIP = 0x0C2A817E;
constexpr int32_t RQX_UNTILED = 0x0C2A8186;           // tiled-only operation on an untiled file

// ---- Data type codes -----------------------------------------------------------------

// What a line of the image holds (header id RQX_HDR_DATA_TYPE); the CALV header stores
// the code as it is. Bands x bits per sample in brackets.
enum : int32_t {
  RQX_DT_BILEVEL = 1,      // [1 x 1] packed bits, 16-bit words, pixel i at bit 15 - i % 16
  RQX_DT_BYTE = 2,         // [1 x 8] one byte per pixel (grey or palette index)
  RQX_DT_SHORT = 3,        // [1 x 16]
  RQX_DT_INT32 = 4,        // [1 x 32] the bytes of 4 and 5 are moved unchanged
  RQX_DT_FLOAT32 = 5,      // [1 x 32]
  RQX_DT_INT64 = 6,        // [1 x 64] likewise 6 and 7
  RQX_DT_FLOAT64 = 7,      // [1 x 64]
  RQX_DT_SIXTEEN = 8,      // [1 x 128] sixteen bytes per pixel
  RQX_DT_BILEVEL_RLE = 9,  // [1 x 1] alternating off and on run lengths
  RQX_DT_GREY_RLE = 10,    // [1 x 8 or 16] (value, count) pairs
  RQX_DT_CCITT3 = 23,      // [1 x 1] CCITT Group 3 coded
  RQX_DT_CCITT4 = 24,      // [1 x 1] CCITT Group 4 coded
  RQX_DT_RGB_RLE = 25,     // [3 x 8] (blue, green, red, count) groups
  RQX_DT_PACKED_RLE = 26,  // [1 x n] one word per run: value in the low n bits, count above
  RQX_DT_RGB_BYTERUNS = 27,   // [3 x 8] one byte-run line per band
  RQX_DT_RGB = 28,         // [3 x 8] 3 bytes per pixel, interleaved
  RQX_DT_BYTERUNS = 29,    // [1 x 8] one byte-run line
  RQX_DT_GREY_JPEG = 30,   // [1 x 8]
  RQX_DT_RGB_JPEG = 31,    // [3 x 8]
  RQX_DT_CMYK_JPEG = 32,   // [4 x 8]
  RQX_DT_TILED = 65,       // in a CALV header: tiled; the tile directory holds the true type
  RQX_DT_CMYK_BYTERUNS = 67,  // [4 x 8] one byte-run line per band
  RQX_DT_CMYK = 69,        // [4 x 8] 4 bytes per pixel, interleaved
};

// ---- Header data ids -----------------------------------------------------------------

// The ids of rqx_get_hdr_data and rqx_set_hdr_data. The core answers some itself and
// hands the others to the format, which documents what it does with them. The value is a
// 32-bit integer unless a note says otherwise.
enum : int32_t {
  RQX_HDR_WIDTH = 1,
  RQX_HDR_HEIGHT = 2,
  RQX_HDR_DATA_TYPE = 3,           // an RQX_DT_* code
  RQX_HDR_MATRIX = 4,              // 16 doubles; reads preset the identity
  RQX_HDR_VLT_TYPE = 5,            // colour table: 0 none, 1 fixed 256 entries, 2 counted
  RQX_HDR_VLT_ENTRIES = 6,
  RQX_HDR_PACKET_WORDS = 7,        // words of the application's packets
  RQX_HDR_DEVICE_RESOLUTION = 8,
  RQX_HDR_ORIENTATION = 9,         // orientation code
  RQX_HDR_APP_TYPE = 10,           // application type
  RQX_HDR_APP_VALUE1 = 11,         // 11 to 13: values of application type 9 (setting
  RQX_HDR_APP_VALUE2 = 12,         // one makes the type 9); the renderers keep their
  RQX_HDR_APP_VALUE3 = 13,         // background red, green and blue there
  RQX_HDR_TITLE = 14,              // text of up to 80 characters
  RQX_HDR_APP_TEXT = 15,           // text of up to 200 characters, application type 9
  RQX_HDR_TEXT1 = 16,              // 16 to 18: texts of up to 66 characters
  RQX_HDR_TEXT2 = 17,
  RQX_HDR_TEXT3 = 18,
  RQX_HDR_LINE_RECORDS = 19,       // 1: every line is stored as line records
  RQX_HDR_WORDS_TO_FOLLOW = 20,    // header size in words minus 2 (read only)
  RQX_HDR_VERSION = 21,
  RQX_HDR_MIN_SAMPLE = 22,         // minimum sample value: 4 bytes
  RQX_HDR_MAX_SAMPLE = 23,         // maximum sample value: 4 bytes
  RQX_HDR_MIN_SAMPLE8 = 24,        // the same fields as 22 and 23, all 8 bytes
  RQX_HDR_MAX_SAMPLE8 = 25,
  RQX_HDR_PIXEL_ASPECT = 26,       // a double
  RQX_HDR_REALS1 = 27,             // 27, 28: three doubles each
  RQX_HDR_REALS2 = 28,
  RQX_HDR_REAL1 = 29,              // 29, 30: one double each
  RQX_HDR_REAL2 = 30,
  RQX_HDR_VLT_BITS = 31,           // bits of the colour table
  RQX_HDR_CCITT_STRIP_LINES = 32,  // lines per independently coded CCITT strip
  RQX_HDR_EXTRA_WORD = 33,         // a 16-bit value kept in the header
  RQX_HDR_MMAP = 34,               // set only: map the file (see RQX_mmap_exec)
  RQX_HDR_FOUR_BYTE_PIXELS = 35,   // 1: interleaved pixels padded to 4 bytes
  RQX_HDR_SUPER_TILE = 36,         // 1: the file is a super-tile catalogue (read only)
  RQX_HDR_TILE_SIZE = 100,         // square tiles of that size; 0 untiled
  RQX_HDR_TILES_ACROSS = 101,
  RQX_HDR_TILES_DOWN = 102,
  RQX_HDR_TILE_BYTES = 103,        // one word per tile: its stored bytes, bit 31 solid
  RQX_HDR_TILE_HEIGHT = 104,
  RQX_HDR_OVERVIEWS = 200,         // number of overviews
  RQX_HDR_OVERVIEW_FLAGS = 201,    // the active overview's flags
  RQX_HDR_VLT_ROOM = 400,          // free colour table room in words
  RQX_HDR_PACKET_ROOM = 401,       // free packet room in words; set: the packet reserve
  RQX_HDR_IMAGES = 402,            // number of images; -1 while another than the first is active
  RQX_HDR_PIXEL_CLASS = 403,
  RQX_HDR_SMOOTHING = 404,         // 1: resampling smooths
  RQX_HDR_JPEG_KEEP_OPEN = 405,    // 1: the JPEG board stays open between calls
  RQX_HDR_JPEG_HOLD_TABLES = 406,  // 1: the tables loaded on the board are held
  RQX_HDR_JPEG_BLOCK_CLOSE = 407,  // 0: block calls are not marked for closing
  RQX_HDR_STANDARD = 500,          // an RQX_STD_* number
  RQX_HDR_COMPRESSION = 501,       // the format's compression code
  RQX_HDR_PREDICTOR = 502,
  RQX_HDR_PLANAR = 503,            // planar configuration
  RQX_HDR_PHOTOMETRIC = 504,       // photometric interpretation
  RQX_HDR_ROWS_PER_STRIP = 505,
  RQX_HDR_BANDS = 506,
  RQX_HDR_BITS = 507,              // bits per sample
  RQX_HDR_JPEG_QUALITY = 508,
  RQX_HDR_GENERIC_TAG = 509,       // a tag of the file's directory (the format's record)
  RQX_HDR_RAW_VALUES = 701,        // 1: samples of fewer than 8 bits are not scaled up
  RQX_HDR_STATUS = 702,            // the record's status (read only)
};

// Ids of rqx_get_env and rqx_set_env.
enum : int32_t {
  RQX_ENV_LAST_STATUS = 702,       // the calling thread's last status
  RQX_ENV_DEBUG = 703,             // the debug level
  RQX_ENV_FORMAT_ROWS = 704,       // rows of the format table (read only)
  RQX_ENV_FORMAT_TABLE = 705,      // the format table: const RQX_FORMAT_ROW** (read only)
};

// Standard numbers: the format of a file.
enum : int32_t {
  RQX_STD_CALV = 0, RQX_STD_TIFF = 1, RQX_STD_GIF = 2, RQX_STD_TGA = 3, RQX_STD_BMP = 4,
  RQX_STD_PCX = 5, RQX_STD_JFIF = 6, RQX_STD_RAW = 7, RQX_STD_ADRG = 8, RQX_STD_ICO = 9,
  RQX_STD_SYM = 10, RQX_STD_CALS = 11, RQX_STD_NITF = 12, RQX_STD_XBM = 13, RQX_STD_PNM = 14,
  RQX_STD_SUN = 15, RQX_STD_USGS = 16, RQX_STD_MRG = 17, RQX_STD_ASRP = 18, RQX_STD_HRF = 19,
  RQX_STD_NR = 20, RQX_STD_PS = 21, RQX_STD_USRP = 22,
};

// ---- Shared records ------------------------------------------------------------------

// One colour table entry. An 8-bit intensity v is stored as v << 8.
struct GVLT {
  uint16_t index;
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

// The layout of an image, filled by rqx_get_stat and applied by rqx_set_stat.
struct GSTAT {
  int32_t width;
  int32_t height;
  int32_t data_type;
  int32_t standard;
  int32_t bands;
  int32_t bits;               // per sample
  int32_t hdr8;               // RQX_HDR_DEVICE_RESOLUTION value
  int32_t hdr9;               // RQX_HDR_ORIENTATION value
  int32_t line_records;
  int32_t version;            // kept as the caller passed it unless the format sets it
  int32_t app_type;
  int32_t tile_width;
  int32_t tiles_across;
  int32_t tiles_down;
  int32_t num_images;         // -1 while an image other than the first is active or after a read
  int32_t active_image;
  int32_t num_overviews;
  int32_t active_ov;
  int32_t ov_flags;
  int32_t vlt_type;
  int32_t vlt_entries;
  int32_t vlt_spare;
  int32_t vlt_bits;
  int32_t packet_room;
  int32_t packet_spare;
  int32_t jpeg_quality;
  int32_t planar_config;
  int32_t compression;
  int32_t format_index;       // row of the format table, -1 when none matches
  int32_t pixel_class;
  double matrix[16];
  double hdr26;               // RQX_HDR_PIXEL_ASPECT value
};

// In-memory file descriptor. A program that wants the library to read or write a block
// of memory fills one, registers it with rqx_inmem_register and opens the name
// "/INMEM/<key>". It keeps the descriptor and its data alive until the file is closed.
struct RQX_INMEM {
  unsigned char* data;
  size_t capacity;            // reads and writes never pass it
  uint32_t flags;             // bit 0: belongs to the library (callers set 0)
  size_t position;
  size_t reserved;
  size_t header_end;          // set by rqx_write_header: where the pixel data start
};

// One row of the table of supported combinations (RQX_ENV_FORMAT_ROWS and _TABLE).
struct RQX_FORMAT_ROW {
  int32_t standard;
  const char* name;
  uint8_t bits;
  uint8_t bands;
  int32_t data_type;
  int32_t compression;        // the format's own numbering, -1 where it has none
  const char* compression_name;
  uint32_t caps[7];           // capability words; not read by the library
};

// ---- Opening and closing -------------------------------------------------------------

// A null name means standard input (reading) or standard output (writing).
GFILE* rqx_open_r(const char* name);                   // read; probes the format
GFILE* rqx_open_m(const char* name);                   // modify an existing file
GFILE* rqx_open_rm(const char* name, int modify);
GFILE* rqx_open_w(const char* name);                   // create in the current standard
GFILE* rqx_open_mn(const char* name);                  // create, and allow reading back
GFILE* rqx_open_wm(const char* name, int read_back);
void rqx_close(GFILE* file);                           // finishes and frees the record
// Ends a file the caller gave up writing: a file created by name is dropped, and a file it
// was to replace stays as it was; the record is freed as by rqx_close.
void rqx_discard(GFILE* file);
void rqx_flush(GFILE* file);

// Registers an in-memory descriptor and returns its key (1 or more) for the name
// "/INMEM/<key>"; 0 when the descriptor is null. Keys are never reused in a process.
int rqx_inmem_register(RQX_INMEM* descriptor);
// Forgets a key; later opens of its name fail.
void rqx_inmem_unregister(int key);

// ---- Header data ---------------------------------------------------------------------

// Header fields by id (RQX_HDR_*). The value travels through a pointer to a 32-bit
// integer, except RQX_HDR_MATRIX (16 doubles) and what a format documents for its ids.
int rqx_get_hdr_data(GFILE* file, int id, void* value);
int rqx_set_hdr_data(GFILE* file, int id, void* value);
int rqx_get_stat(GFILE* file, GSTAT* stat);
int rqx_set_stat(GFILE* file, GSTAT* stat);
int rqx_get_vlt(GFILE* file, GVLT* vlt);               // vlt holds the entries the header announces
int rqx_put_vlt(GFILE* file, GVLT* vlt);               // kept (not copied) until the header is written
int rqx_get_packet_data(GFILE* file, void* argument);
int rqx_put_packet_data(GFILE* file, void* argument);
int rqx_write_header(GFILE* file);
int rqx_copy_data(GFILE* source, GFILE* destination);
int rqx_JPEG_check();                                  // 1 when the hardware JPEG board opens

// Library-wide values (RQX_ENV_*). Both return 0 and leave the value untouched for other
// ids.
int rqx_get_env(int id, void* value);
int rqx_set_env(int id, void* value);

// ---- Lines ---------------------------------------------------------------------------

// The RGB data types get three planes of which only the first is given; others one.
int rqx_get_line(GFILE* file, void* buffer);
int rqx_get_rgb_line(GFILE* file, void* red, void* green, void* blue);
int rqx_get_cmyk_line(GFILE* file, void* cyan, void* magenta, void* yellow, void* black);
int rqx_get_multiband_line(GFILE* file, int count, void** planes);
// Pixel-interleaved line (8-bit samples only); further buffers serve one-band files whose
// format delivers several planes.
int rqx_get_interleaved_line(GFILE* file, void* buffer, void* more1 = nullptr,
                             void* more2 = nullptr, void* more3 = nullptr);
int rqx_get_line16(GFILE* file, void* buffer, void* more1 = nullptr, void* more2 = nullptr,
                   void* more3 = nullptr);
// size: the buffer's size in bytes in, the bytes delivered out (or the size needed).
int rqx_get_rle_line(GFILE* file, void* buffer, int* size);
// Pixels x0..x1 (inclusive) of lines y0..y1-1 into packed planes.
int rqx_get_file_area(GFILE* file, int x0, int y0, int x1, int y1, void* plane0, void* plane1,
                      void* plane2);

int rqx_put_line(GFILE* file, void* buffer);
int rqx_put_rgb_line(GFILE* file, void* red, void* green, void* blue);
int rqx_put_cmyk_line(GFILE* file, void* cyan, void* magenta, void* yellow, void* black);
int rqx_put_multiband_line(GFILE* file, int count, void** planes);
int rqx_put_interleaved_line(GFILE* file, void* buffer, void* more1 = nullptr,
                             void* more2 = nullptr, void* more3 = nullptr);
int rqx_put_line16(GFILE* file, void* buffer, void* more1 = nullptr, void* more2 = nullptr,
                   void* more3 = nullptr);
int rqx_put_rle_line(GFILE* file, void* buffer, int size);
int rqx_put_comp_data(GFILE* file, void* data, int64_t length);  // a whole pre-compressed image

// ---- Tiles ---------------------------------------------------------------------------

// Tiled files number their tiles row by row from 0; on them the current line (rqx_seek,
// rqx_tell) is the current tile, and every tile call works on it and moves it on by one.
// A tile buffer holds a whole tile per band (tile width x tile height samples; bilevel
// lines tile width / 8 bytes); edge tiles fill only the part inside the image.
// solid (may be null): set to -1, or to the value of a solid tile, whose buffers are then
// left untouched; without it a solid tile is filled with its value.
int rqx_get_tile(GFILE* file, void* buffer, int32_t* solid);
int rqx_get_interleaved_tile(GFILE* file, void* buffer);
int rqx_get_tile16(GFILE* file, void* buffer, int32_t* solid);
int rqx_get_rgb_tile(GFILE* file, void* red, void* green, void* blue, int32_t* solid);
int rqx_get_cmyk_tile(GFILE* file, void* cyan, void* magenta, void* yellow, void* black, int32_t* solid);
int rqx_get_multiband_tile(GFILE* file, int count, void** buffers, int32_t* solid);
// Blocks of across x down tiles from the current tile (cut at the image's last tile column
// and row) into buffers whose rows are stride bytes apart.
int rqx_get_tile_block(GFILE* file, void* buffer, int64_t stride, int across, int down);
int rqx_get_rgb_tile_block(GFILE* file, void* red, void* green, void* blue, int64_t stride, int across,
                           int down);
int rqx_get_cmyk_tile_block(GFILE* file, void* cyan, void* magenta, void* yellow, void* black,
                            int64_t stride, int across, int down);
int rqx_get_multiband_tile_block(GFILE* file, int count, void** buffers, int64_t stride, int across,
                                 int down);
// size: the buffer's size in bytes in, the bytes delivered out (or the size needed).
int rqx_get_rle_tile(GFILE* file, void* buffer, int* size, int32_t* solid);
int rqx_get_rle_strip(GFILE* file, void* buffer, int* size);
// The stored bytes of the current tile (CALV files), or of the whole untiled image. A
// buffer smaller than *size needs fails with RQX_RLE_BUFFER_SMALL and *size the need.
int rqx_get_comp_data(GFILE* file, void* buffer, int32_t* solid, int* size);

int rqx_put_tile(GFILE* file, void* buffer);
int rqx_put_interleaved_tile(GFILE* file, void* buffer);
int rqx_put_tile16(GFILE* file, void* buffer);
int rqx_put_rgb_tile(GFILE* file, void* red, void* green, void* blue);
int rqx_put_cmyk_tile(GFILE* file, void* cyan, void* magenta, void* yellow, void* black);
int rqx_put_multiband_tile(GFILE* file, int count, void** buffers);
// A tile of one value and no pixel data: one int per band of the file (a three-band CALV
// file takes the first, with bands 0, 1, 2 in its bits 16-23, 8-15 and 0-7).
int rqx_put_solid_tile(GFILE* file, ...);
int rqx_put_tile_block(GFILE* file, void* buffer, int64_t stride, int across, int down);
int rqx_put_rgb_tile_block(GFILE* file, void* red, void* green, void* blue, int64_t stride, int across,
                           int down);
int rqx_put_rle_tile(GFILE* file);   // not available: always fails with RQX_UNSUPPORTED

// ---- Positioning ---------------------------------------------------------------------

int rqx_seek(GFILE* file, int line);
int rqx_skip(GFILE* file, int lines);
int rqx_tell(GFILE* file);                             // the current line
int rqx_set_active_ov(GFILE* file, int index);         // negative: the full-resolution image
int rqx_set_active_image(GFILE* file, int index);

// ---- Resampling while reading ----------------------------------------------------------

// Later reads deliver lines of width pixels and the file reads as height lines; the
// file's own size switches resampling off. planes: how many planes reads will ask for
// (1, or 3 for colours from a palette or grey file).
int rqx_squetchline(GFILE* file, int width, int height, int planes);
int rqx_squetch_line(GFILE* file, int width, int height);
int rqx_squetch_rgb_line(GFILE* file, int width, int height);

// ---- Raw (headerless) files --------------------------------------------------------------

// Width is in pixels of bytes_per_pixel bytes; lines start at data_offset. The write open
// opens an existing file (create it first); a null name means standard input or output.
GFILE* rqx_open_raw_w(const char* name, int width, int height, int bytes_per_pixel);
GFILE* rqx_open_raw_r(const char* name, int width, int height, int bytes_per_pixel, int64_t data_offset);
GFILE* rqx_open_raw_m(const char* name, int width, int height, int bytes_per_pixel, int64_t data_offset);

// ---- Tracked allocation and messages ---------------------------------------------------

void* rqx_ckmalloc(size_t size, const char* source_file, int line);
void* rqx_ckcalloc(size_t count, size_t size, const char* source_file, int line);
void* rqx_ckrealloc(void* block, size_t size, const char* source_file, int line);
void rqx_ckfree(void* block);
// 0 when pointer is not null; else last status RQX_NO_MEMORY, message (with debug bit
// 0x10) and 1.
int rqx_ck_alloc(const void* pointer, const char* message);
// Writes the status's message to standard error; callers check the debug level first.
void RQX_print_debug_error_messages(int32_t status, const char* source_file, int line,
                                    const char* extra);
// The message text of a status (the generic text for codes without their own).
const char* RQX_status_text(int32_t status);
