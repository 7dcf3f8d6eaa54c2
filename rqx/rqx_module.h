// What a format module of the raster file library sees: the GFILE record with its
// operation and I/O slots, the sub-records hung on it, the core's internal services
// (checks, conversions, byte order, status messages) and the registration table through
// which the probe and the write-format binding reach the modules.
//
// Ownership: every block hung on a GFILE (specs, auxiliary blocks, colour lookup, name
// copy, line offsets, sub-records) is allocated with malloc/calloc and released with free.
// A format's read open that fails leaves the record to the core, which frees it once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/drivers.h"
#include "platform/msvideo_jpeg.h"
#include "platform/sync.h"
#include "rqx/rqx.h"

// ---- The record ----------------------------------------------------------------------

constexpr uint32_t RQX_TAG = 0xABCD;

// Open modes (exactly one is set after an open).
constexpr uint32_t RQX_MODE_READ = 1;
constexpr uint32_t RQX_MODE_MODIFY = 2;
constexpr uint32_t RQX_MODE_WRITE = 4;
constexpr uint32_t RQX_MODE_WRITE_MODIFY = 8;
constexpr uint32_t RQX_MODES_READABLE = RQX_MODE_READ | RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY;
constexpr uint32_t RQX_MODES_WRITABLE = RQX_MODE_MODIFY | RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY;

// Flag bits. Owners other than the core are named; no bit has two users.
constexpr uint32_t RQX_F_TILED = 0x1;
constexpr uint32_t RQX_F_SUT = 0x4;                // super-tile catalogue
constexpr uint32_t RQX_F_SUBFILE = 0x8;            // sub-file of a catalogue
constexpr uint32_t RQX_F_MULTI_IMAGE = 0x10;
constexpr uint32_t RQX_F_JPEG_READY = 0x20;        // CALV
constexpr uint32_t RQX_F_LINE_RECORDS = 0x40;      // CALV
constexpr uint32_t RQX_F_HEADER_WRITTEN = 0x80;
constexpr uint32_t RQX_F_RAW = 0x100;
constexpr uint32_t RQX_F_TILEDIR_DIRTY = 0x200;    // CALV
constexpr uint32_t RQX_F_PACKETS_DIRTY = 0x400;    // CALV
constexpr uint32_t RQX_F_OWNED_PACKETS = 0x800;    // CALV
constexpr uint32_t RQX_F_RESAMPLING = 0x1000;
constexpr uint32_t RQX_F_ZERO_BASED = 0x2000;      // CALV
constexpr uint32_t RQX_F_ODD_PAD = 0x4000;         // CALV
constexpr uint32_t RQX_F_RAW_VALUES = 0x8000;
constexpr uint32_t RQX_F_NO_BITREV = 0x10000;      // CALV, CALS
constexpr uint32_t RQX_F_INMEM = 0x20000;
constexpr uint32_t RQX_F_SMOOTHING = 0x40000;
constexpr uint32_t RQX_F_COMP_WRITTEN = 0x80000;
constexpr uint32_t RQX_F_WHOLE_TILES = 0x100000;   // TIFF, HRF, CALS
constexpr uint32_t RQX_F_FOUR_BYTE = 0x400000;
constexpr uint32_t RQX_F_INTERLEAVED = 0x800000;
constexpr uint32_t RQX_F_TILE16 = 0x1000000;
constexpr uint32_t RQX_F_DISCARDING = 0x2000000;   // closed by rqx_discard: nothing more is written

// Bits of the JPEG flag word (format scratch word 7).
constexpr int RQX_JPEG_WORD = 7;
constexpr uint32_t RQX_JP_OPEN = 0x1;
constexpr uint32_t RQX_JP_TABLES = 0x2;
constexpr uint32_t RQX_JP_BLOCK_OPENED = 0x4;
constexpr uint32_t RQX_JP_KEEP_OPEN = 0x8;
constexpr uint32_t RQX_JP_HOLD_TABLES = 0x10;
constexpr uint32_t RQX_JP_NO_BLOCK_CLOSE = 0x20;

struct GTILE;
struct GCIT;
struct GJPEG;
struct GSQUETCH;
struct RQX_MMAP;

// Operation slots. Line slots return non-zero (the pixels delivered) on success and 0 on
// failure; the others 0 on success and 1 on failure, unless a slot says otherwise.
typedef int (*RQX_LINE_FN)(GFILE* file, int count, void** planes);
typedef int (*RQX_BUF_FN)(GFILE* file, void* buffer);
typedef int (*RQX_HDR_FN)(GFILE* file, int id, void* value);
typedef int (*RQX_STAT_FN)(GFILE* file, GSTAT* stat);
typedef int (*RQX_VLT_FN)(GFILE* file, GVLT* vlt);
typedef int (*RQX_FILE_FN)(GFILE* file);
typedef int (*RQX_PAIR_FN)(GFILE* file, GFILE* other);
typedef int (*RQX_INDEX_FN)(GFILE* file, int index);
typedef int (*RQX_PACKET_FN)(GFILE* file, void* argument);
typedef void (*RQX_VOID_FN)(GFILE* file);
typedef int64_t (*RQX_OFFSET_FN)(GFILE* file);

// I/O slots, with the contract of the C library's stream functions of the same names.
typedef void* (*RQX_FOPEN_FN)(const char* name, const char* mode);
typedef int (*RQX_FCLOSE_FN)(void* fp);
typedef size_t (*RQX_FREAD_FN)(void* buffer, size_t size, size_t count, void* fp);
typedef size_t (*RQX_FWRITE_FN)(const void* buffer, size_t size, size_t count, void* fp);
typedef int (*RQX_FGETC_FN)(void* fp);
typedef int (*RQX_FPUTC_FN)(int byte, void* fp);
typedef int (*RQX_FSEEK_FN)(void* fp, int64_t offset, int origin);  // 0 on success
typedef void (*RQX_FREWIND_FN)(void* fp);
typedef int64_t (*RQX_FTELL_FN)(void* fp);
typedef int (*RQX_FFLUSH_FN)(void* fp);

// A block from malloc or calloc held by its maker until it is hung on a record
// (release()), which frees it with the record; on every other path it is freed here.
struct RQX_free_deleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using RQX_block = std::unique_ptr<T, RQX_free_deleter>;

// Compression kinds (GFILE::comp_kind) and the CCITT variants (GFILE::comp_option).
enum : int32_t {
  RQX_COMP_NONE = 0, RQX_COMP_PACKBITS = 2, RQX_COMP_LZW = 3, RQX_COMP_CCITT = 5,
};
enum : int32_t {
  RQX_CCITT_1D = 1,           // one-dimensional Modified Huffman
  RQX_CCITT_G3 = 2,
  RQX_CCITT_G4 = 4,
};

struct GFILE {
  uint32_t tag;               // RQX_TAG while the record is live
  void* file;                 // the I/O back end's file object
  char* name_copy;            // for formats that reopen companion files by name
  int32_t width;              // pixels per line (raw files: bytes per line)
  int32_t height;
  int32_t bands;
  int32_t bits;               // per sample
  int32_t current_line;       // next line to read or write; on tiled files the current tile
  int32_t status;
  int32_t data_type;
  uint32_t open_mode;
  int32_t standard;           // -1 until a format is bound
  uint32_t flags;
  int32_t comp_kind;          // RQX_COMP_*; others the modules'
  int32_t comp_option;        // RQX_CCITT_* for CCITT, 1 for PackBits, 2 for LZW
  int64_t image_offset;       // byte offset of the current image; formats add it to seeks
  int32_t active_image;
  int32_t active_ov;          // negative: the full-resolution image
  void* aux1;                 // freed with the record
  void* aux2;                 // freed at close when aux2_owned is set
  int32_t aux2_owned;
  void* aux3;
  int32_t aux3_owned;
  void* aux4;                 // freed at close
  CRITICAL_SECTION* lock;
  int32_t rle_count;          // in/out byte count of the run-length line calls
  uint32_t scratch[15];       // format words; scratch[7] is the JPEG flag word
  void* specs;                // the format module's private record
  GJPEG* jpeg;                // JPEG state of files with JPEG data
  unsigned char* colour_lookup;  // 3 bytes per palette index, for convert_8_to_24
  GVLT* vlt;                  // the caller's colour table for the next header write
  GSQUETCH* squetch;          // resampling state
  GTILE* tile;
  GCIT* cit;
  char* text_line;            // 516-byte header line buffer of text formats
  int32_t vlt_bits;           // significant bits of the colour table entries
  int64_t* line_offsets;      // optional, one file position per line
  RQX_MMAP* mmap;             // the mapped-view descriptor while mapping is on

  // Operation slots, in the order format modules know them.
  RQX_LINE_FN getline;          // full line read: checks, resampling, tiles, the format
  RQX_LINE_FN get_line;         // the format's own reader
  RQX_LINE_FN getline16;
  RQX_LINE_FN get_line16;
  RQX_LINE_FN getlinefromtile;
  RQX_LINE_FN getrleline;       // rle_count: buffer size in, bytes delivered out
  RQX_LINE_FN getrlestrip;
  RQX_BUF_FN get_interleaved;
  RQX_LINE_FN putline;
  RQX_LINE_FN put_line;
  RQX_LINE_FN putline16;
  RQX_LINE_FN put_line16;
  RQX_LINE_FN putrleline;
  RQX_BUF_FN put_interleaved;
  RQX_LINE_FN putlinetotile;
  RQX_LINE_FN gettile;
  RQX_LINE_FN puttile;
  RQX_LINE_FN gettile16;
  RQX_LINE_FN puttile16;
  RQX_LINE_FN getrletile;
  RQX_LINE_FN putrletile;       // no default; no core function calls it
  RQX_HDR_FN gethdr;
  RQX_HDR_FN sethdr;
  RQX_STAT_FN getstat;
  RQX_STAT_FN setstat;
  RQX_VLT_FN getvlt;
  RQX_FILE_FN getformat;        // returns the data type code
  RQX_PACKET_FN getpacket;
  RQX_PACKET_FN putpacket;
  RQX_PAIR_FN copydata;
  RQX_PAIR_FN initstdhdr;
  RQX_PAIR_FN initov;
  RQX_INDEX_FN setactiveov;
  RQX_FILE_FN wrthdr;           // sets RQX_F_HEADER_WRITTEN
  RQX_INDEX_FN seek;
  RQX_FILE_FN getnumimages;
  RQX_INDEX_FN setnumimages;
  RQX_INDEX_FN setactiveimage;
  RQX_FILE_FN randomize;
  RQX_VOID_FN rewind;
  RQX_VOID_FN ckJPEG;
  RQX_VOID_FN close;            // finishes the file: pending header, data, trailer
  RQX_VOID_FN freespecs;
  RQX_OFFSET_FN getimageoff;

  // I/O slots, filled by the back end.
  RQX_FOPEN_FN fopen;
  RQX_FCLOSE_FN fclose;
  RQX_FREAD_FN fread;
  RQX_FWRITE_FN fwrite;
  RQX_FGETC_FN fgetc;
  RQX_FPUTC_FN fputc;
  RQX_FSEEK_FN fseek;
  RQX_FREWIND_FN frewind;
  RQX_FTELL_FN ftell;
  RQX_FFLUSH_FN fflush;
};

// ---- Sub-records -----------------------------------------------------------------------

// Tile geometry and buffers of a tiled file.
struct GTILE {
  uint32_t tile_width;
  uint32_t tile_height;
  int32_t tiles_across;
  int32_t tiles_down;
  int32_t reserved1;
  int64_t next_write;         // bytes from the image data start for the next new tile
  int32_t reserved2;
  int64_t current_tile_size;
  int32_t row_first_line;     // first image line held in the tile-row buffer
  unsigned char* row_buffer;  // one row of tiles as image lines; released on a size change
  void* rle[3];
  void* directory;            // the tile directory packet in memory
  // Kept beside the fields above: the tiles the directory has entries for (entries past
  // them are never touched), and what the tile-row buffer holds.
  int64_t directory_tiles;
  size_t row_capacity;        // bytes of row_buffer
  uint32_t row_layout;        // the line flags the held row was made with
  int32_t row_state;          // RQX_ROW_*
};

// What the tile-row buffer holds.
enum : int32_t { RQX_ROW_NONE = 0, RQX_ROW_READ = 1, RQX_ROW_WRITE = 2 };

// The tile directory packet (kind 1, code 7) of the maker's format: a 128-byte head, then
// per tile three little-endian 32-bit values: data offset from the image's data start (0
// or less: a solid tile), bytes stored, bytes used (a solid tile's value).
constexpr size_t RQX_TILEDIR_TYPE = 18;        // the image's true data type (u16)
constexpr size_t RQX_TILEDIR_SIZE = 120;       // tile size in pixels (u32)
constexpr size_t RQX_TILEDIR_HEAD = 128;
constexpr size_t RQX_TILEDIR_ENTRY = 12;
struct RQX_TILE_ENTRY {
  int32_t offset;
  int32_t stored;
  int32_t used;
};
// The entry of tile t; false when the record has no directory or no entry for t.
bool RQX_tile_entry(const GTILE* tile, int64_t t, RQX_TILE_ENTRY* entry);
bool RQX_set_tile_entry(GTILE* tile, int64_t t, const RQX_TILE_ENTRY& entry);

struct GFAXENC;

// State of the TIFF LZW coder, kept by its caller: zero before first use, released with
// RQX_tif_lzw_release.
struct GLZWENC {
  uint32_t* strings;          // string finder (prefix code and byte to code), allocated on first use
};

// Per-file state of the fax coding.
struct GCIT {
  uint16_t* runs;
  int32_t* line_table;
  size_t runs_capacity;       // bytes
  int32_t undecoded;          // 1 until the first decode
  unsigned char* coded;
  size_t coded_size;
  size_t coded_capacity;
  size_t line_buffer_size;
  GFAXENC* encoder;
  unsigned char bitrev[256];
  uint16_t* line_buffers[2];
  int32_t window_start;
  int32_t strip_height;       // -1 or 0: no restart strips
  int32_t runs_may_grow;
  uint32_t* saved_bit_buffers;
  uint16_t* ref_buffers[2];
  uint16_t** saved_ref_lines;
  unsigned char** saved_positions;
  int16_t* saved_bit_counts;
  int32_t saved_count;        // entries of the per-strip arrays
  int64_t image_end;          // file offset where the active image's data end; 0 unknown
  int32_t lines_decoded;      // lines of the window the run store holds
  int32_t missing_status;     // status of a line read beyond them
  // 1: the last line of a page leaves the coded page (bits reversed when asked) in
  // `coded`, `coded_size` bytes, for the caller to write with what goes in front of it.
  int32_t hold_page;
};

// A connection to the JPEG board's driver (rqx_tarvik.cpp).
struct TARVIK_BOARD {
  HDRVR driver;
  TARVIK_OPEN_PARAMS params;
};

// JPEG state of a file with JPEG data (rqx_jpeg.cpp).
struct GJPEG {
  uint32_t direction;         // RQX_JPEG_COMPRESSING or _DECOMPRESSING; RQX_JPEG_CUSTOM_* table bits
  int32_t capacity;           // room of the compressed-data buffer
  int32_t used;
  int32_t image_buffer_size;  // bytes of the strip image buffer
  int32_t compressed_size;    // bytes of compressed data in the buffer
  TARVIK_BOARD** board_handle_ptr;  // &board_handle
  TARVIK_BOARD* board_handle;
  int32_t quality;
  int32_t reserved;
  unsigned char* compressed;
  unsigned char* strip_image;
  uint32_t base_tables[128];  // luminance then chrominance base steps, row by row
  int16_t board_tables[4][64];  // the board's table block, filled by RQX_MakeTheQ
  // Parameters of the last board call.
  int32_t format;
  int32_t plane_layout;
  int32_t width;
  int32_t height;
  unsigned char* pixels[3];
  int32_t result[2];          // result[1]: the bytes the board produced
  int32_t compressed_room;    // bytes allocated for the compressed-data buffer
};

// Resampling state. Every buffer is malloc'd and sized when resampling is set up.
struct GSQUETCH {
  int32_t out_width;
  int32_t out_height;
  int32_t acc_width;
  int32_t out_line;
  int32_t carry;              // in units of 1/2048 of a line
  int32_t band_count;         // bands resampled: max(file bands, planes asked)
  unsigned char** lines;      // line_count buffers: band_count source lines of line_size
                              // bytes, then band_count scaled rows and band_count output
                              // rows of row_size bytes
  int64_t** accs;             // acc_count rows of acc_width entries (two per band with
                              // smoothing); 64-bit so that no ratio can overflow them
  int32_t line_count;
  int32_t acc_count;
  int32_t line_size;          // bytes of one source line as the format delivers it
  int32_t row_size;           // bytes of one resampled line
  int32_t sample_size;        // bytes of one resampled sample: 2 for 16-bit samples, else 1
  int32_t held;               // the rows hold a line read since the last restart
  uint32_t state;             // 1 smoothing, 2 restart, 4 more than one plane asked
};

// Mapped-view descriptor of the memory-mapped back end: one view of the whole file.
struct RQX_MMAP {
  unsigned char* view;
  int64_t size;               // file size when mapped; the view covers exactly this
  int64_t position;
  int32_t writable;
  void* handle;               // the file handle (HANDLE)
  void* mapping;              // the mapping object (HMAPPING)
};

// ---- Status messages -------------------------------------------------------------------

// Debug level (RQX_DEBUG): any non-zero value prints one message per failure; bit 0x10
// traces tracked allocations; bit 4 traces the USGS probe.
int rqx_debug_level();
void rqx_set_debug_level(int level);
// Sets the debug level from RQX_DEBUG when it is set (opens call it).
void RQX_read_debug_env();
int32_t rqx_last_status();                 // of the calling thread
void rqx_set_last_status(int32_t status);

#ifdef __FILE_NAME__
#define RQX_SOURCE __FILE_NAME__
#else
#define RQX_SOURCE __FILE__
#endif

// Prints the status's message with this source file and line when debugging is on.
#define RQX_DEBUG_MSG(status, extra)                                          \
  do {                                                                        \
    if (rqx_debug_level()) RQX_print_debug_error_messages((status), RQX_SOURCE, __LINE__, (extra)); \
  } while (0)

// Sets the record's status and prints its message when debugging is on.
#define RQX_FAIL(file, code, extra)   \
  do {                                \
    (file)->status = (code);          \
    RQX_DEBUG_MSG((code), (extra));   \
  } while (0)

// Sets the record's and the last status (for failures outside a public call's epilogue).
#define RQX_FAIL_BOTH(file, code, extra) \
  do {                                   \
    (file)->status = (code);             \
    rqx_set_last_status(code);           \
    RQX_DEBUG_MSG((code), (extra));      \
  } while (0)

#define RQX_CKMALLOC(size) rqx_ckmalloc((size), RQX_SOURCE, __LINE__)

void print_tarvik_error(int code);

// ---- Record construction and defaults ---------------------------------------------------

// Fills every field with its default, allocates the lock and stores the default slots.
// 1 when the lock cannot be allocated (status RQX_NO_MEMORY).
int RQX_init_rqx_struct(GFILE* file);
// Stores the default of every operation slot (putrletile is left as it is).
void RQX_setup_dummy_funcs(GFILE* file);
// Allocates and initialises a record; null (last status RQX_NO_MEMORY) on failure.
GFILE* RQX_new_record();
// Releases everything a record holds that the core knows of, then the record: specs,
// name copy, line offsets, auxiliary blocks, colour lookup, resampling state, tile record,
// GCIT, JPEG state, text line buffer and lock. The file object is not touched.
void RQX_free_record(GFILE* file);
// 1 for a live record.
inline bool rqx_valid(const GFILE* file) { return file && file->tag == RQX_TAG; }

int RQX_init_tile_struct(GFILE* file, uint32_t tile_width, uint32_t tile_height);
void RQX_free_tile_struct(GFILE* file);
// The file becomes untiled: its tile record freed and the tiled flag cleared.
void RQX_drop_tiles(GFILE* file);
int RQX_init_cit_struct(GFILE* file);
void RQX_free_cit_struct(GFILE* file);
void RQX_free_squetch(GFILE* file);
void RQX_free_jpeg(GFILE* file);

// The default slots (they report the operation as unsupported).
int getline_dummy(GFILE*, int, void**);
int get_line_dummy(GFILE*, int, void**);
int getline16_dummy(GFILE*, int, void**);
int get_line16_dummy(GFILE*, int, void**);
int getlinefromtile_dummy(GFILE*, int, void**);
int getrleline_dummy(GFILE*, int, void**);
int getrlestrip_dummy(GFILE*, int, void**);
int get_interleaved_dummy(GFILE*, void*);
int putline_dummy(GFILE*, int, void**);
int put_line_dummy(GFILE*, int, void**);
int putline16_dummy(GFILE*, int, void**);
int put_line16_dummy(GFILE*, int, void**);
int putrleline_dummy(GFILE*, int, void**);
int put_interleaved_dummy(GFILE*, void*);
int putlinetotile_dummy(GFILE*, int, void**);
int gettile_dummy(GFILE*, int, void**);
int puttile_dummy(GFILE*, int, void**);
int gettile16_dummy(GFILE*, int, void**);
int puttile16_dummy(GFILE*, int, void**);
int getrletile_dummy(GFILE*, int, void**);
int gethdr_dummy(GFILE*, int, void*);
int sethdr_dummy(GFILE*, int, void*);
int getstat_dummy(GFILE*, GSTAT*);
int setstat_dummy(GFILE*, GSTAT*);
int getvlt_dummy(GFILE*, GVLT*);
int getformat_dummy(GFILE*);
int getpacket_dummy(GFILE*, void*);
int putpacket_dummy(GFILE*, void*);
int copydata_dummy(GFILE*, GFILE*);
int initstdhdr_dummy(GFILE*, GFILE*);
int initov_dummy(GFILE*, GFILE*);
int setactiveov_dummy(GFILE*, int);
int wrthdr_dummy(GFILE*);
int seek_dummy(GFILE*, int);
int getnumimages_dummy(GFILE*);
int setnumimages_dummy(GFILE*, int);
int setactiveimage_dummy(GFILE*, int);
int randomize_dummy(GFILE*);
void rewind_dummy(GFILE*);
void ckJPEG_dummy(GFILE*);
void close_dummy(GFILE*);
void freespecs_dummy(GFILE*);
int64_t getimageoff_dummy(GFILE*);

// ---- I/O back ends ---------------------------------------------------------------------

void RQX_setup_stdio_funcs(GFILE* file);
void RQX_setup_WIN_funcs(GFILE* file);
void RQX_setup_inmem_funcs(GFILE* file);
void RQX_setup_mmap_funcs(GFILE* file);
int RQX_mmap_exec(GFILE* file, int on);
void RQX_mmap_cleanup(GFILE* file);

// The function through which the stdio back end opens named files. The renderers put
// the file-open library's fopen here; every other program keeps plat_fopen.
typedef FILE* (*RQX_STDIO_OPENER)(const char* name, const char* mode);
void RQX_set_stdio_fopen(RQX_STDIO_OPENER opener);   // null restores plat_fopen
// The function through which a write open looks at the file it is about to replace (is it
// a catalogue to add to?): it opens an existing regular file for reading, as the opener
// would find it, without counting it among the files read, and gives null for anything
// else (a pipe or device would block or be used up by the look). The renderers put the
// file-open library's probe here; null restores the plain one.
void RQX_set_stdio_probe(RQX_STDIO_OPENER probe);
void* RQX_stdio_probe(const char* name);

// The back ends' functions.
void* RQX_stdio_fopen(const char* name, const char* mode);
void* RQX_fopen(const char* name, const char* mode);       // in-memory
int RQX_fclose(void* fp);
size_t RQX_fread(void* buffer, size_t size, size_t count, void* fp);
size_t RQX_fwrite(const void* buffer, size_t size, size_t count, void* fp);
int RQX_fgetc(void* fp);
int RQX_fputc(int byte, void* fp);
int RQX_fseek(void* fp, int64_t offset, int origin);
void RQX_frewind(void* fp);
int64_t RQX_ftell(void* fp);
int RQX_fflush(void* fp);
void* RQX_WIN_fopen(const char* name, const char* mode);
int RQX_WIN_fclose(void* fp);
size_t RQX_WIN_fread(void* buffer, size_t size, size_t count, void* fp);
size_t RQX_WIN_fwrite(const void* buffer, size_t size, size_t count, void* fp);
int RQX_WIN_fgetc(void* fp);
int RQX_WIN_fputc(int byte, void* fp);
int RQX_WIN_fseek(void* fp, int64_t offset, int origin);
void RQX_WIN_frewind(void* fp);
int64_t RQX_WIN_ftell(void* fp);
int RQX_WIN_fflush(void* fp);
void* RQX_mmap_fopen(const char* name, const char* mode);
int RQX_mmap_fclose(void* fp);
size_t RQX_mmap_fread(void* buffer, size_t size, size_t count, void* fp);
// The next n bytes of a file read through a mapped view, in place, the position moved
// past them as a read would; null (the position kept) when the file is not read through
// a view or fewer than n bytes are left. The bytes stay valid while the file is open.
const unsigned char* RQX_mapped_read(GFILE* file, size_t n);
size_t RQX_mmap_fwrite(const void* buffer, size_t size, size_t count, void* fp);
int RQX_mmap_fgetc(void* fp);
int RQX_mmap_fputc(int byte, void* fp);
int RQX_mmap_fseek(void* fp, int64_t offset, int origin);
void RQX_mmap_frewind(void* fp);
int64_t RQX_mmap_ftell(void* fp);
int RQX_mmap_fflush(void* fp);

// Closes a stream that the stdio back end created for writing without letting it
// replace the file it was meant for (an open that failed after creating it).
void RQX_discard_stream(void* fp);
// The in-memory descriptor registered under a key, or null.
RQX_INMEM* RQX_inmem_lookup(int key);

// ---- Format registration ---------------------------------------------------------------

// Rows of the probe, in the order they are tried.
enum RQX_PROBE_ROW {
  RQX_PROBE_CALV = 1,      // core byte test
  RQX_PROBE_TIFF,          // core byte test ("II*", "MM"); also the DOS EPS preview
  RQX_PROBE_GIF,           // core byte test
  RQX_PROBE_BMP,           // core byte test
  RQX_PROBE_OLDRGB,        // core byte test ("Raster!")
  RQX_PROBE_JFIF,          // core byte test
  RQX_PROBE_DOS_EPS,       // core: RQX_open_DOS_EPS_r
  RQX_PROBE_SUT,           // core byte test ("SUPERT!")
  RQX_PROBE_MRG_REFUSED,   // core name test; refused
  RQX_PROBE_MRG,           // core name test
  RQX_PROBE_PNM,           // core byte test
  RQX_PROBE_SUN,           // core byte test
  RQX_PROBE_CD,            // module test (ISO 8211 prefix): 1, 2 ADRG; 3 ASRP
  RQX_PROBE_HRF,
  RQX_PROBE_PCX,
  RQX_PROBE_SYM,           // core byte test ("FONT")
  RQX_PROBE_ICO,
  RQX_PROBE_CALS,
  RQX_PROBE_NITF,
  RQX_PROBE_XBM,
  RQX_PROBE_USGS,          // the core copies the name before the open
  RQX_PROBE_NR,
  RQX_PROBE_TARGA,         // a failed open is taken as "not recognised"
  RQX_PROBE_ROWS = RQX_PROBE_TARGA
};

// A module's test for its probe row: the record (file object bound, position after the
// probe read), the name (may be null) and the first 512 bytes. Non-zero when the file is
// the module's; the value is handed to the open (row RQX_PROBE_CD uses 1, 2 and 3).
typedef int (*RQX_PROBE_FN)(GFILE* file, const char* name, const unsigned char* first512);
// A module's read open: returns the record with its slots, geometry and standard set, or
// null with the record's status set. It never frees the record.
typedef GFILE* (*RQX_OPEN_R_FN)(GFILE* file, const char* name, int modify, int probe_result);
// A module's write open: sets its private record and write slots; 0 on success.
typedef int (*RQX_OPEN_W_FN)(GFILE* file);

struct RQX_READER {
  RQX_PROBE_FN probe;      // null for rows the core tests itself
  RQX_OPEN_R_FN open;
};

// Installs the reader of a probe row and returns the previous one. Modules call it from
// their registration function; tests use it to stand in for a module.
RQX_READER RQX_register_reader(int row, RQX_READER reader);
// Installs the write open of a standard number and returns the previous one.
RQX_OPEN_W_FN RQX_register_writer(int standard, RQX_OPEN_W_FN open);
// The reader of a probe row and the write open of a standard (empty when none).
RQX_READER RQX_reader_of(int row);
RQX_OPEN_W_FN RQX_writer_of(int standard);
// Registers every format module built into the library (once per process); the open
// functions call it.
void RQX_all_register();

// The opener of an existing super-tile catalogue for adding tiles (set by its module;
// non-zero on success).
extern RQX_OPEN_W_FN RQX_open_su_tile_w_hook;

// Hook of the module the core calls into: the super-tile copy.
typedef int (*RQX_COPY_FN)(GFILE* source, GFILE* destination);
extern RQX_COPY_FN RQX_sut_copy_data_hook;

// ---- Read and write opens by standard ----------------------------------------------------

GFILE* RQX_open_DOS_EPS_r(GFILE* file);
int RQX_set_standard(GFILE* file, int standard);

// ---- Common pieces for format modules (the caller holds the lock) -------------------------

// Band groups of the data types.
inline bool rqx_three_band_type(int t) {
  return t == RQX_DT_RGB_RLE || t == RQX_DT_RGB_BYTERUNS || t == RQX_DT_RGB || t == RQX_DT_RGB_JPEG;
}
inline bool rqx_four_band_type(int t) {
  return t == RQX_DT_CMYK_JPEG || t == RQX_DT_CMYK_BYTERUNS || t == RQX_DT_CMYK;
}
inline bool rqx_bilevel_type(int t) {
  return t == RQX_DT_BILEVEL || t == RQX_DT_BILEVEL_RLE || t == RQX_DT_CCITT3 || t == RQX_DT_CCITT4;
}

// Runs a public call's work under the record's lock: a record that is not live gives
// RQX_BAD_GFILE and 1 without the lock; the status is cleared before the work and becomes
// the last status after it.
template <typename Work>
int RQX_locked_call(GFILE* f, Work work) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  CriticalSectionGuard hold(f->lock);
  f->status = 0;
  int result = work();
  rqx_set_last_status(f->status);
  return result;
}

void getline_error_check(GFILE* file);
int RQX_all_getline(GFILE* file, int count, void** planes);
// The format's own line call, except that a bilevel line asked for as red, green and blue
// (three buffers, any of them null) is read as its packed words and handed out as the
// colours of its pixels in the buffers given: through the colour table, else black for a
// set bit and white for a clear one. Formats deliver bilevel lines as packed words
// whatever the buffers.
int RQX_format_get_line(GFILE* file, int count, void** planes);
// Bytes of a sample in the one-band lines the format gives: by the data type, and for
// TIFF by the bits, as its type when compressed says nothing of the sample size; 1 for
// the rest.
int RQX_one_band_sample_bytes(const GFILE* file);
// A colour line (three planes of a byte a pixel) asked of one-band samples wider than a
// byte: 16-bit samples are read whole and each plane given gets their top eight bits;
// wider ones are refused (RQX_FEATURE).
bool RQX_wide_colour_line(const GFILE* file, int count, void* const* planes);
int RQX_get_wide_colour_line(GFILE* file, void** planes, RQX_LINE_FN read);
// A colour line asked of a bilevel image (three planes, any of them null): `read` gives
// the line as packed words, and the planes given get the colours of its pixels as
// RQX_format_get_line hands them out.
bool RQX_bilevel_colour_line(const GFILE* file, int count, void* const* planes);
int RQX_get_bilevel_colour_line(GFILE* file, void** planes, RQX_LINE_FN read);
int putline_error_check(GFILE* file);
// The close step of a format whose lines go straight to the file: a new file closed before
// its last line gets its header (when it was never written) and rows of zero samples from
// the current line on, through the format's own line slot, so that it is whole. 0 when the
// file is whole (or is being discarded); 1, with the failure's status on the record, when it
// cannot be completed.
int RQX_complete_new_file(GFILE* file);
// Writes blank rows from the current line to the last; 1 (and a status) when one fails.
int RQX_put_blank_rows(GFILE* file);
void RQX_seek_to_data0(GFILE* file);
// Bytes in the handle's file through its own I/O back end, the position left where it
// was; -1 when a seek fails.
int64_t rqx_file_length(GFILE* file);
void convert_8_to_24(GFILE* file, unsigned char* line, unsigned char* green, unsigned char* blue,
                     int length);
void convert_to_8(GFILE* file, unsigned char* buffer, int length);
// Pixel class of a data type and bits per sample (header id 403).
int RQX_pixel_class(int data_type, int bits);

// Resampling and tiles, reached by the common line paths.
int RQX_squetch(GFILE* file, int count, void** planes);
// A format's seek while the library resamples: output line `line` must lie below the
// resampled height (else 0x0C2A8106 with `detail`, result -1); it becomes the resampler's
// next output line with its restart flag, and *source the source line it starts from,
// trunc(line x height / resampled height) (result 0). Result 1, nothing done, when the
// library is not resampling: the format positions itself on `line`.
int RQX_squetch_seek(GFILE* file, int line, const char* detail, int* source);
// A format's rewind while the library resamples: output line 0 again, restart flag set.
void RQX_squetch_restart(GFILE* file);

// Tiles. The tile slots take the band buffers in planes[0 .. count-1] and, in planes[count],
// the solid value: for gettile and gettile16 an int32_t* that receives the value of a solid
// tile instead of filling the buffers (set to -1 first; null: solid tiles are filled); for
// puttile and puttile16 an int32_t* to the value that makes the tile solid (null: the
// buffers are written). getrletile likewise with one buffer. Tile slots return the pixels
// (or 1) on success and 0 with a status.
//
// Bytes of a line of `width` pixels in the record's data type, as the line and tile calls
// pass it: the interleaved flag multiplies by the pixel size (4 with the four-byte layout).
size_t RQX_line_bytes(const GFILE* file, int64_t width);
// Bytes of one line of a whole tile in the caller's tile buffers (bilevel: tile width / 8).
size_t RQX_tile_line_bytes(const GFILE* file);
// Width and height of tile `index` (edge tiles are cut to the image).
void RQX_tile_extent(const GFILE* file, int64_t index, int32_t* width, int32_t* height);
// The checks in front of reading or writing the current tile; the status (0: go on).
int32_t RQX_gettile_error_check(GFILE* file);
int32_t puttile_error_check(GFILE* file);
// Line access of tiled files through a buffer holding one row of tiles.
int RQX_getline_from_tiles(GFILE* file, int count, void** planes);
int RQX_putline_to_tiles(GFILE* file, int count, void** planes);
// True when a tiled file being written takes its image as lines (or has taken nothing
// yet), so that its current line counts lines; one written tile by tile counts tiles.
bool RQX_tiles_take_lines(const GFILE* file);
int RQX_get_tilerow(GFILE* file, size_t plane_bytes);
int RQX_put_tilerow(GFILE* file, size_t plane_bytes);
// Blocks of tiles from the current tile into band buffers whose rows are `stride` bytes
// apart; 0 on success, 1 with a status. The current tile ends after the last tile done.
int RQX_gettileblock(GFILE* file, int count, void** planes, int64_t stride, int across, int down);
int RQX_puttileblock(GFILE* file, int count, void** planes, int64_t stride, int across, int down);
// A line write with the common checks: tiled files go to the tile-row buffer.
int RQX_all_putline(GFILE* file, int count, void** planes);

// Run-length lines of a tiled image (rqx_tile_rle.cpp), for any format with tile slots:
// the buffer's room in bytes comes in through rle_count and the bytes delivered (or
// needed, with RQX_RLE_BUFFER_SMALL) go back through it. Bilevel images give run lengths
// of off and on pixels (beginning and ending with an off run), others (value, count)
// pairs; the runs of neighbouring tiles are joined. 1 on success, 0 with a status.
int RQX_getrleline_from_tiles(GFILE* file, void* buffer);
int RQX_get_rleline_from_tiles(GFILE* file, void* buffer);      // byte tiles read as pixels
int RQX_get_rleline_from_rle_tiles(GFILE* file, void* buffer);  // tiles read as run lists
// Forgets the row of run-length tiles held (its buffers stay): the image they came from is
// no longer the one read.
void RQX_forget_tile_rle_row(GTILE* tile);
// A line of the tile row held in the tile record's run buffers (loaded by the caller,
// e.g. a format that reads its tile rows itself).
int RQX_get_binary_rle_line_from_tilerow(GFILE* file, void* buffer);
int RQX_get_type10_rle_line_from_tilerow(GFILE* file, void* buffer);
// Pairs (value, count) of the maximal runs of equal bytes of a line of count bytes, each
// at most 32,767 long, while they fit in *room bytes; *room gets the bytes used. Returns
// the bytes converted (count when everything fitted).
int RQX_cvt_t2_t10(const unsigned char* bytes, uint16_t* pairs, int count, int* room);
// Appends n pixels of colour (0 off, 1 on) to the bilevel run list that begins at out[base]
// with an off run: a run of the same colour grows, empty runs are never added, and a run
// reaching 65,535 goes on after an empty run of the other colour.
void rqx_add_run(std::vector<uint16_t>& out, size_t base, int colour, int64_t n);

// The format table.
extern const RQX_FORMAT_ROW RQX_format_table[];
extern const int RQX_format_table_rows;

// ---- Conversions for format modules -------------------------------------------------------

void rqx_pack_binary(uint16_t* words, const unsigned char* bytes, int count, int threshold);
const uint16_t* rqx_unpack_binary(const uint16_t* words, unsigned char* bytes, int count,
                                  int off_value, int on_value);
int rqx_unpack_rle(const uint16_t* runs, unsigned char* bytes, int width, int height,
                   int first_value, int second_value);
void rqx_vax_ieee_dbl(const uint16_t* words, double* out);
void rqx_flt32_to_fltvax(int count, const double* in, uint16_t* out);
uint16_t rqx_swapshort(uint16_t value);
uint32_t rqx_swaplong(uint32_t value);
double rqx_swapdouble(double value);
// 8-bit samples between pixel-interleaved rows (`stride` bytes from one pixel to the next)
// and band rows, `pixels` long; each sample becomes 255 - v when `invert` (CMYK in files).
// Splitting skips null band rows.
void rqx_split_samples(const unsigned char* in, size_t stride, int bands, unsigned char* const* planes,
                       size_t pixels, bool invert);
void rqx_merge_samples(const unsigned char* const* planes, int bands, unsigned char* out, size_t stride,
                       size_t pixels, bool invert);
// n samples copied, each 255 - v when `invert`.
void rqx_copy_samples(unsigned char* out, const unsigned char* in, size_t n, bool invert);
// Bilevel rows between the library's 16-bit units (first pixel in the top bit of each
// unit, in memory order) and file bytes (first pixel in the top bit of the first byte):
// the bytes of each pair [2k, 2k + 1] change places, each complemented when `invert`. n is
// even; out may be in.
void rqx_swap_byte_pairs(unsigned char* out, const unsigned char* in, size_t n, bool invert);

int rqx_comp_only_tile(uint32_t control, int data_type, int quality, unsigned char* plane0,
                       unsigned char* plane1, unsigned char* plane2, uint32_t* output,
                       int tile_width, int tile_height, double* ratio, GJPEG** state);
int rqx_decomp_only_tile(uint32_t control, int data_type, int quality, unsigned char* plane0,
                         unsigned char* plane1, unsigned char* plane2, const uint32_t* input,
                         int tile_width, int tile_height, GJPEG** state);
int rqx_compress_tile(int data_type, int quality, unsigned char* src0, unsigned char* src1,
                      unsigned char* src2, unsigned char* dst0, unsigned char* dst1,
                      unsigned char* dst2, int tile_width, int tile_height, double* ratio);

// ---- Tracked-allocation list ---------------------------------------------------------------

void RQX_add_to_list(void* block, size_t size, const char* source_file, int line);
size_t RQX_del_from_list(void* block);

// ---- The maker's format ---------------------------------------------------------------------

// Registers the CALV reader and the writer of standard 0 (rqx/CALV/).
void RQX_register_calv();
// Placement of a tile on a CALV file: RQX_calv_place_tile positions the file where tile
// `tile` is to be written (in place for a tile of a fixed-size type that has data, in
// modify mode and when allowed; else after every tile) and gives the position, or -1 with
// a status; after the tile's bytes RQX_calv_tile_written (start and end positions) records
// its directory entry, the next write point, the overview sizes and the dirty flags (0 on
// success).
int64_t RQX_calv_place_tile(GFILE* file, int64_t tile, bool in_place_allowed);
int RQX_calv_tile_written(GFILE* file, int64_t tile, int64_t start, int64_t end);
// Where the stored bytes of the current tile of a tiled CALV image, or of the whole untiled
// image (or active overview), begin, and how many there are. 0 on success, 1 with a status.
int RQX_calv_comp_extent(GFILE* file, int64_t* start, int64_t* length);
// Registers the reader of the older "Raster!" RGB files (rqx/OLDRGB/).
void RQX_register_oldrgb();

// ---- PC formats ------------------------------------------------------------------------------

// Each registers its probe row and its write open: Windows and OS/2 bitmaps (rqx/BMP/),
// icons (rqx/ICO/), PCX (rqx/PCX/) and Targa (rqx/TARGA/).
void RQX_register_bmp();
void RQX_register_ico();
void RQX_register_pcx();
void RQX_register_tga();

// ---- Workstation formats and PostScript output --------------------------------------------

// Each registers its probe row (PostScript: its write open only): GIF (rqx/GIF/), PNM
// (rqx/PNM/), Sun raster (rqx/SUN/), XBM (rqx/XBM/) and PostScript (rqx/ps/).
void RQX_register_gif();
void RQX_register_pnm();
void RQX_register_sun();
void RQX_register_xbm();
void RQX_register_ps();

// ---- JFIF, NR, symbol fonts and super-tile catalogues -------------------------------------

// Each registers its probe row and its write open: JFIF through libjpeg (rqx/JFIF/), NR
// (rqx/NR/), symbol fonts (rqx/SYM/) and super-tile catalogues (rqx/SUT/; it also sets
// RQX_open_su_tile_w_hook and RQX_sut_copy_data_hook).
void RQX_register_jfif();
void RQX_register_nr();
void RQX_register_sym();
void RQX_register_sut();
// Registers the CALS Type 1 and Type 2 module (rqx/CALS/): its probe row and standard 11.
void RQX_register_cals();

// ---- ISO 8211 map products ------------------------------------------------------------------

// Registers the ISO 8211 probe row: ADRG and ADRI images (rqx/ADRG/), ASRP images (rqx/ASRP/).
void RQX_register_cd();
// Registers the NITF 2.0 probe row and write open (rqx/NITF/).
void RQX_register_nitf();

// ---- Document and map formats ----------------------------------------------------------------

// HRF (rqx/HRF/) and USGS (rqx/USGS/): their probe rows and write opens; MRG (rqx/MRG/):
// the open of its probe row (the core tests the names).
void RQX_register_hrf();
void RQX_register_usgs();
void RQX_register_mrg();

// Run-length converters of one line (rqx/PNM/), also called by the Sun raster module:
// `size` holds the output buffer's room in bytes on entry and the bytes stored (or, when
// the line did not fit, an estimate of the room needed) on return; the result is the
// number of pixels covered, the width when the whole line fit. The packed line is the
// library's bilevel form (16-bit units, first pixel in the most significant bit).
int RQX_PNM_packed_to_rle(int32_t* size, int width, const uint16_t* line, uint16_t* runs);
int RQX_PNM_gs_to_rle(int32_t* size, int width, const unsigned char* line, uint16_t* runs);
int RQX_PNM_rgb_to_rle(int32_t* size, int width, const unsigned char* red, const unsigned char* green,
                       const unsigned char* blue, unsigned char* records);

// ---- LZW and PackBits codecs ----------------------------------------------------------------
//
// Byte-stream codecs on caller buffers; they touch no file. None reads past the source
// length or writes past the destination size it is given. A failure leaves a status on
// the record (which must be live) and gives a result of 0: RQX_WRITE_FAILED when coded
// output does not fit, RQX_READ_FAILED for corrupt or truncated input, RQX_NO_MEMORY.

// TIFF LZW coder (codes most significant bit first), one strip or tile per call; the code
// table starts empty every call. capacity: bytes the destination holds (LZW output can be
// about 1.5 times its input). Returns the bytes written. The state is zero before first
// use; the coder allocates its table on first use and RQX_tif_lzw_release frees it.
size_t RQX_tif_lzw(const unsigned char* source, unsigned char* destination, size_t capacity,
                   size_t source_length, GLZWENC* state, GFILE* file);
// Frees what the coder allocated in the state and leaves it zero, ready for reuse.
void RQX_tif_lzw_release(GLZWENC* state);
// Copies n bytes (at least one) in 16-byte steps for the byte-stream decoders' quick
// loops: up to 15 bytes past n are read from `from` and written at `to`. The first n
// source bytes must not be among those written, though the source may run on into them
// (an LZW string copied out of the output just before it).
inline void RQX_copy_in_steps(unsigned char* to, const unsigned char* from, size_t n) {
  size_t i = 0;
  do {
    unsigned char step[16];
    std::memcpy(step, from + i, 16);
    std::memcpy(to + i, step, 16);
    i += 16;
  } while (i < n);
}
// TIFF LZW decoder with root code size root_bits (2 to 8; TIFF uses 8). source_length: bytes
// of coded data. Decodes until End, or until the next string would not fit in capacity
// bytes (that string is not written); 1 on success. A stream that ends before either, or
// that does not start with Clear or uses a code the table does not hold, fails. `written`,
// when given, receives the end of the last string decoded; of the bytes past it, up to
// RQX_LZW_SPILL (still within capacity) may have been written over, none beyond them.
constexpr size_t RQX_LZW_SPILL = 15;
int RQX_un_lzw(const unsigned char* source, size_t source_length, unsigned char* destination,
               int root_bits, size_t capacity, GFILE* file, size_t* written = nullptr);
// GIF LZW decoder (codes least significant bit first), minimum code size 2 to 8. wanted is
// the number of bytes to decode and the destination's size: the string that reaches it is
// cut there. 1 on success (also when End comes first); a stream that ends before either
// fails, as do a first code other than Clear and codes the table does not hold.
int un_lzw_gif(const unsigned char* source, size_t source_length, unsigned char* destination,
               int min_code_size, size_t wanted, GFILE* file);
// PackBits coder of one row of length bytes; capacity: bytes the destination holds (a row
// can grow by one byte in 64, plus one). Returns the bytes written.
size_t RQX_packBits(const unsigned char* row, unsigned char* destination, size_t capacity,
                    size_t length, GFILE* file);
// PackBits decoder: decodes whole packets until wanted bytes (the destination's size) are
// written, never writing past them. Returns the source bytes consumed (whole packets).
size_t RQX_unpackBits(const unsigned char* source, size_t source_length, unsigned char* destination,
                      size_t wanted, GFILE* file);
// Writes a run-length line (run_count runs, white first) of width pixels as bilevel bits,
// pixel 0 in bit 0 of the first byte, 1 for black; bits past the width keep their values.
// Needs (width + 7) / 8 bytes of capacity and returns that; runs that stop short of the
// width are corrupt input.
size_t RQX_rle_to_tifpack(int width, const uint16_t* runs, size_t run_count, unsigned char* destination,
                          size_t capacity, GFILE* file);
// Codes a run-length line of width pixels as PackBits bytes of bilevel bits (pixel 0 in
// bit 7, 1 for black; the last byte padded with 0 bits). Returns the bytes written.
size_t RQX_rle_to_packBits(const uint16_t* runs, size_t run_count, unsigned char* destination,
                           size_t capacity, int width, GFILE* file);

// ---- The JPEG board and the JPEG data types of the maker's format ---------------------------
//
// The board interface (rqx_tarvik.cpp): result codes 0 or one of these.
enum : int {
  TARVIK_INVALID = 216,       // the driver did not open, or no connection was given
  TARVIK_REFUSED = 217,       // the driver refused a message or to close
  TARVIK_MODE_FAILED = 223,   // switching to the other mode failed
  TARVIK_UNSUPPORTED = 227,   // format and plane layout not supported
  TARVIK_NO_MEMORY = 231,
};
// Formats and plane layouts of compress and decompress.
enum : int {
  TARVIK_FORMAT_GREY = 0, TARVIK_FORMAT_FOUR = 1, TARVIK_FORMAT_RGB = 2,
  TARVIK_ONE_BUFFER = 1, TARVIK_THREE_PLANES = 2,
};
int tarvik_open(TARVIK_BOARD** board);
int tarvik_close(TARVIK_BOARD** board);
int tarvik_set_mode(TARVIK_BOARD* board, int mode);   // non-zero when the switch failed
int tarvik_load_def_ct_table(TARVIK_BOARD* board, int mode);
int tarvik_load_def_h_table(TARVIK_BOARD* board, int mode);
int tarvik_load_def_q_table(TARVIK_BOARD* board, int mode);
int tarvik_load_def_dct_table(TARVIK_BOARD* board);
int tarvik_load_dct_table(TARVIK_BOARD* board, const void* table);
int tarvik_load_q_table(TARVIK_BOARD* board, const int16_t* block);
int tarvik_load_ct_table(TARVIK_BOARD* board, const void* table);
int tarvik_load_h_table(TARVIK_BOARD* board, const void* table);
int tarvik_read_q_table(TARVIK_BOARD* board, void* buffer);
int tarvik_read_h_table(TARVIK_BOARD* board, void* buffer);
// One image; result[1] receives the bytes produced. The time limit is not passed on.
int tarvik_compress(TARVIK_BOARD* board, int format, int layout, int width, int height, unsigned char* p1,
                    unsigned char* p2, unsigned char* p3, unsigned char* out, int32_t capacity, int time_limit,
                    int32_t* result);
int tarvik_decompress(TARVIK_BOARD* board, int format, int layout, int width, int height, unsigned char* p1,
                      unsigned char* p2, unsigned char* p3, unsigned char* data, int32_t length, int time_limit,
                      int32_t* result);
int tarvik_compress_nw(TARVIK_BOARD* board, int format, int layout, int width, int height, unsigned char* p1,
                       unsigned char* p2, unsigned char* p3, unsigned char* out, int32_t capacity, int time_limit);
int tarvik_decompress_nw(TARVIK_BOARD* board, int format, int layout, int width, int height, unsigned char* p1,
                         unsigned char* p2, unsigned char* p3, unsigned char* data, int32_t length, int time_limit);

// JPEG state and paths (rqx_jpeg.cpp).
constexpr uint32_t RQX_JPEG_COMPRESSING = 0x80000000u;
constexpr uint32_t RQX_JPEG_DECOMPRESSING = 0x40000000u;
constexpr uint32_t RQX_JPEG_CUSTOM_LUMINANCE = 0x1;
constexpr uint32_t RQX_JPEG_CUSTOM_CHROMINANCE = 0x2;
constexpr int RQX_JPEG_DEFAULT_QUALITY = 15;
enum : int { RQX_JPEG_TO_BOARD = 1, RQX_JPEG_FROM_BOARD = 2 };  // directions

// Room of a compressed-data buffer for `samples` pixel bytes: the board's stream carries
// its tables and can outgrow the pixels of a noisy image coded with fine steps.
inline int64_t rqx_jpeg_room(int64_t samples) { return 2 * samples + 4096; }

int RQX_count_bits(int value);
void RQX_MakeTheQ(int quality, const uint32_t* luminance, const uint32_t* chrominance, int16_t* a1, int16_t* a2,
                  int16_t* b1, int16_t* b2);
int RQX_init_jpeg_packets(GJPEG* state, GFILE* file);
int RQX_update_q_factor(GJPEG* state, int quality, GFILE* file);
int RQX_test_JPboard_and_setup(GFILE* file, int quality);
int RQX_JPEG_check(GFILE* file);
int RQX_JP_open_and_init(GFILE* file, GJPEG* state, int direction);
int RQX_setup_tarvik(int direction, GJPEG* state);
int RQX_init_jpeg_comp(GFILE* file);
int RQX_init_jpeg_decomp(GFILE* file);
int RQX_do_da_comp(GFILE* file, int count, unsigned char** planes);
int RQX_do_da_decomp(GFILE* file, int count, unsigned char** planes);
int RQX_puttile_jpeg(GFILE* file, int count, void** planes);
int RQX_gettile_jpeg(GFILE* file, int count, void** planes);
int RQX_putline_jpeg(GFILE* file, int count, void** planes);
int RQX_getline_jpeg(GFILE* file, int count, void** planes);
// Closes the board of a file when it is open (0x0C2A809E when the driver refuses).
int RQX_jpeg_close_board(GFILE* file);
// Switches the JPEG state of a data type 30 to 32 file to decoding (RQX_JPEG_DECOMPRESSING)
// or encoding (RQX_JPEG_COMPRESSING); see rqx_jpeg.cpp for the result.
uint32_t RQX_calv_ck_JPEG_flags(GFILE* file, uint32_t mode);
// The JPEG parameters packet of a CALV file (head included) and its bytes, or null; and
// its creation with the given quality (the header's packet length grows by its words).
unsigned char* RQX_calv_jpeg_packet(GFILE* file, size_t* bytes);
int RQX_calv_make_jpeg_packet(GFILE* file, int quality);
