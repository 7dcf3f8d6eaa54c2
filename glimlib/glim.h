// The pen-coded image file: beside a rendered raster image it records which pixels were
// painted by which pattern-substitution pen, with each pixel's shaded colour and, for
// pattern pens, its texture coordinates. Three layers: an LZW stream in the Unix compress
// format (both directions), a run-length writer that codes one pen's row into compact
// pen lines, and the file writer that puts pen definitions and pen lines into the stream.
// A decoder of one position of a pen line serves readers. Single-threaded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// ---- File layout ------------------------------------------------------------------------
// Header bytes before the compressed records; multi-byte numbers are little-endian.
enum : uint8_t {
  GLIM_MAGIC = 0xFA,
  GLIM_VERSION = 3,            // readers accept 0 to 3
  GLIM_NAME_RECORD = 0xF3,     // followed by a kind byte
  GLIM_NAME_IMAGE = 1,         // kind: the raster image's name, ended by 0
  GLIM_COMPRESSION = 0xF2      // the LZW stream runs to the end of the file
};
// Record codes inside the stream. A byte 0-239 opens a raw sample (never written).
enum : uint8_t {
  GLIM_PEN_LINE = 0xF1,        // pen, row (2 bytes), length (2 bytes), coded pen line
  GLIM_PEN_DEFINITION = 0xF9,  // pen, flag: 0 samples carry u and v, 1 they do not
  GLIM_NEXT_COLUMN = 0xFB,     // readers only
  GLIM_ADD_COLUMNS = 0xFC,     // readers only: 2-byte count
  GLIM_NEXT_ROW = 0xFD,        // readers only
  GLIM_ADD_ROWS = 0xFE,        // readers only: 2-byte count
  GLIM_END = 0xFF
};
constexpr int GLIM_PENS = 240;        // pens 0-239
constexpr int GLIM_MAX_ROW = 65535;   // rows and columns fit the 2-byte fields
constexpr int GLIM_MAX_COLUMN = 65535;
constexpr size_t GLIM_MAX_LINE = 65535;  // bytes of one pen line record, closing 0 included

// Coded pen line: items up to a closing 0. A byte with bit 7 set skips columns; any other
// byte heads a group of samples (texture mode in bits 0-1, one colour bit 2, grey bit 3,
// count in bits 4-6 or, when 0, in the next byte as count - 1).
enum : uint8_t {
  GLIM_SKIP = 0x80,
  GLIM_TEX_NONE = 1,         // no texture coordinates
  GLIM_TEX_SECOND_DIFF = 2,  // u, v by second differences
  GLIM_TEX_RAW = 3,          // u, v as 16-bit values
  GLIM_TEX_MASK = 0x03,
  GLIM_ONE_COLOUR = 0x04,
  GLIM_GREY = 0x08,
  GLIM_COUNT_SHIFT = 4,
  GLIM_COUNT_MASK = 0x70
};
constexpr int GLIM_MAX_GROUP = 256;

// ---- LZW streams (the compress program's format) -------------------------------------------
struct CSTREAM;

// Starts a stream on an open file: mode "w..." compresses (12-bit codes; the three header
// bytes are written at once), "r..." decompresses (the header and the first code are read).
// Null for any other mode, a null or unusable file, or a stream that cannot be read.
CSTREAM* cattach(FILE* file, const char* mode);
// Ends the stream and leaves the file open; a writing stream writes its last code and
// flushes the file first. 0, or EOF when writing failed. Null is ignored.
int cdetach(CSTREAM* stream);
// Opens name through the file-open library with mode, then cattach; null on failure.
CSTREAM* copen(const char* name, const char* mode);
// cdetach, then closes the file. 0, or EOF when writing or closing failed.
int cclose(CSTREAM* stream);
int cputc(int c, CSTREAM* stream);  // compresses the low 8 bits of c; returns that byte
size_t cwrite(const void* data, size_t size, size_t count, CSTREAM* stream);  // count
int cgetc(CSTREAM* stream);          // next byte 0-255, or -1 at the end of the data
// Reads up to size x count bytes; count, or at the end the number of whole items read.
size_t cread(void* buffer, size_t size, size_t count, CSTREAM* stream);

// Widest codes the reader takes: the longest string of a 13-bit table (8192 codes) fits
// its 8000-byte stack, wider tables could overrun it.
constexpr int CSTREAM_READ_MAX_BITS = 13;

// ---- Run-length writer -------------------------------------------------------------------
// One pen's coded lines of a row, one per layer in the order the layers were opened; a
// layer too long for one record continues in the next line (starting with a skip).
using GLIM_LINES = std::vector<std::vector<uint8_t>>;
// Receives the lines of each pen with samples when a row is flushed; it may take them.
typedef void (*GLIMRLE_OUTPUT)(void* context, int pen, int kind, int row, GLIM_LINES& lines);

struct GLIMRLE_SAMPLE {
  uint8_t r, g, b;
  uint16_t u, v;
};
struct GLIMRLE_RUN {
  int first, last;                      // columns, inclusive
  std::vector<GLIMRLE_SAMPLE> samples;  // in column order
};
// The runs of one layer, in column order; runs never overlap.
using GLIMRLE_LAYER = std::vector<GLIMRLE_RUN>;

constexpr uint8_t GLIMRLE_UNDEFINED = 'x';  // kind of a pen not defined yet

struct GLIMRLE {
  GLIMRLE() { std::fill(std::begin(kinds), std::end(kinds), GLIMRLE_UNDEFINED); }
  // Column of the next samples: the caller advances it; 0 again after each row.
  int column = 0;
  int row = 0;
  uint8_t kinds[GLIM_PENS];                     // 0 no u, v; else u, v
  std::vector<GLIMRLE_LAYER> layers[GLIM_PENS];  // this row's layers, oldest first
  int layer_count[GLIM_PENS] = {};              // layers in use (the rest are kept empty)
  int highest_pen = -1;                         // highest pen with samples in this row
  GLIMRLE_OUTPUT output = nullptr;
  void* context = nullptr;
  bool row_refused = false;                     // told once that rows past 65535 drop
};

// A writer with every pen undefined, column 0, row 0; null on failure.
GLIMRLE* glimrle_open(GLIMRLE_OUTPUT output, void* context);
void glimrle_define_pen(GLIMRLE* writer, int pen, int kind);  // pen < 240
// Adds a sample at the current column and row; ignored for a null writer, a pen that is
// undefined or not below 240, or a column or row outside 0-65535. Returns 1 when kept.
int glimrle_pen_pnt(GLIMRLE* writer, int pen, int r, int g, int b, int u, int v);
void glimrle_yinc(GLIMRLE* writer);         // flushes the row, then the next row
void glimrle_yadd(GLIMRLE* writer, int n);  // flushes the row, then n rows on (n >= 0)
void glimrle_close(GLIMRLE* writer);        // flushes the row and frees the writer

// Codes one layer into pen lines (more than one only when a line would pass 65,535
// bytes); kind 0 codes no texture coordinates.
GLIM_LINES compressed_pen_line0(const GLIMRLE_LAYER& layer, int kind);
// One entry per sample of a run: its sample and how it relates to the samples before.
struct GLIM_ENTRY {
  GLIMRLE_SAMPLE s;
  bool grey;         // r = g = b
  bool same_colour;  // r, g, b as the previous sample's
  bool second_diff;  // from the third sample on: both second differences fit a byte
};
void xlate_run(const GLIMRLE_RUN& run, std::vector<GLIM_ENTRY>& entries);

// ---- File writer -------------------------------------------------------------------------
struct GLIMW : GLIMRLE {
  CSTREAM* stream = nullptr;
};
// Creates path (through the file-open library) with the header naming image_name, and
// the run-length writer whose rows go into the stream. Null after a message on failure.
GLIMW* glimw_open(const char* path, const char* image_name);
// Defines pen (below 240, once): kind 0 a pen without texture coordinates.
void glimw_define_pen(GLIMW* writer, int pen, int kind);
// Writes the last row and the end record and closes the file. 1, or 0 when the file could
// not be written whole (the file is then not left in place). Null gives 1.
int glimw_close(GLIMW* writer);

// ---- Decoder -----------------------------------------------------------------------------
// The sample at column x of a coded pen line of length bytes: 1 when a group covers x,
// else 0 (a skip, past the end, or a line that breaks off). u and v are set to 0 first;
// r, g, b stay as they were when x is not covered.
int cpen_at_x(const uint8_t* line, size_t length, int x, int* r, int* g, int* b, int* u,
              int* v);
