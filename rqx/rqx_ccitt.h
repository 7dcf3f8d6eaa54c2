// The fax codec of the raster file library: ITU-T T.4 (Group 3, one- and two-dimensional)
// and T.6 (Group 4) between run-length lines, packed bit rows and coded streams. It knows
// nothing of files; the file bindings (the CALV fax data types, the TIFF strip writers and
// readers) call it with the interfaces below.
//
// Line forms:
// - Run-length line: unsigned 16-bit runs alternating white (pixel value 0) and black (1),
//   white first; the first run may be 0 (the line begins black); the runs of a complete
//   line add up to the width.
// - Stored run-length line (what RQX_nine2buf keeps): the runs less a final run of 0 and,
//   when the count left is even (the line ends black), followed by one run of 0. Every
//   stored line has an odd number of entries and ends with a white run.
// - Packed bit row: 16-bit words; pixel i is bit 15 - (i % 16) of word i / 16; 1 is black.
// - Coded stream: least significant bit first (the first code bit is bit 0 of byte 0),
//   read and written as whole 16-bit little-endian words. Streams that carry the first bit
//   in the most significant position go through a bit-reversal table in the callers.
//
// Widths are 1 to RQX_FAX_MAX_WIDTH pixels (a run must fit 16 bits). Every line buffer the
// codec is given holds at least RQX_FAX_LINE_ENTRIES(width) entries.
//
// Codec status values (odd is success): RQX_FAX_OK, RQX_FAX_NO_MEMORY, RQX_FAX_NO_ROOM,
// RQX_FAX_BAD_DATA, RQX_FAX_PENDING. A line callback's even status is returned unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

struct GFILE;

constexpr int32_t RQX_FAX_OK = 1;
constexpr int32_t RQX_FAX_NO_MEMORY = 0x02660104;   // encoder state, or a full run store that may not grow
constexpr int32_t RQX_FAX_NO_ROOM = 0x02660464;     // output room exhausted, or growing the run store failed
constexpr int32_t RQX_FAX_BAD_DATA = 0x02660514;    // bad or truncated code data, runs that miss the width
constexpr int32_t RQX_FAX_PENDING = 0x0266002C;     // end of page in accumulate mode with output pending

constexpr int32_t RQX_FAX_MAX_WIDTH = 65535;
// Entries of a run-length line buffer of a line `width` pixels wide: every run, the two
// zero entries the decoders write after a line, and the closing run of a stored line.
constexpr size_t RQX_FAX_LINE_ENTRIES(int32_t width) { return size_t(width) + 4; }

// Decoder flags (GFAXDEC::flags).
constexpr uint32_t RQX_FAX_INVERT = 0x10;           // delivered lines begin with black

// Store filled by the line callback RQX_nine2buf. The caller owns both arrays; the store
// grows `runs` by reallocation (malloc family) and hands the moved array back here.
struct GRUNBUF {
  uint16_t* runs;
  int32_t* line_table;        // per line: index of its first entry in runs
  int32_t growth_step;        // the image width
  int32_t expected_lines;     // the image height (entries of line_table)
  int32_t used;               // entries used
  int32_t capacity;           // entries of runs
  int32_t may_grow;
};

// Decoder parameters. Callers zero the block and set width, lines, data, length and, for
// Group 3, k.
struct GFAXDEC {
  uint32_t flags;
  int32_t k;                  // Group 3: >= 0 two-dimensional coding with tag bits, < 0 1-D only
  int32_t width;
  int32_t lines;              // in: lines expected; out: lines decoded
  const unsigned char* data;
  size_t length;              // bytes at data; the decoders never read past them
  size_t bytes_used;          // out: bytes consumed, in whole 16-bit words
  int32_t first_run_offset;   // in: added to the first run of every delivered line
};

// Called once per decoded line with the store, the line's runs, their number and the line
// number counted from 1. A status with bit 0 clear stops decoding and is returned.
using RQX_FAX_LINE_FN = int32_t (*)(GRUNBUF* store, const uint16_t* runs, int32_t count,
                                    int32_t line);

// Whole-stream decoders. After the expected lines only the end code, zero fill or the end
// of the data may follow (TIFF strips carry no end code); data that ends before the last
// expected line, or any bad code, gives RQX_FAX_BAD_DATA with the lines before it kept.
int32_t RQX_CVT_24_9f(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn);  // T.6
int32_t RQX_CVT_23_9f(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn);  // T.4 by k
int32_t RQX_CVT_t2_i9(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn);  // Modified Huffman, byte-aligned lines

// Decodes exactly one T.6 line, resuming at *position (inside dec->data .. + length) with
// the saved bit buffer and bit count (a count of 0 loads the buffer from the position),
// against `reference` (a run-length line of dec->width). The runs go to `line` (room for
// RQX_FAX_LINE_ENTRIES(width)); the callback gets line_number - window_first. Position,
// bit buffer and bit count are saved back. RQX_FAX_OK after a line, RQX_FAX_OK without a
// line (the callback not called) at the end-of-facsimile-block, RQX_FAX_BAD_DATA.
int32_t RQX_CVT_24_9f_pl(GFAXDEC* dec, GRUNBUF* store, RQX_FAX_LINE_FN line_fn, uint16_t* line,
                         const uint16_t* reference, int32_t line_number,
                         const unsigned char** position, uint32_t* bit_buffer, int32_t* bit_count,
                         int32_t window_first);

// The line callback of every caller: appends the line in stored form.
int32_t RQX_nine2buf(GRUNBUF* store, const uint16_t* runs, int32_t count, int32_t line);

// Encoder state, shared by the Group 4 and Group 3 coders. A caller that moves the output
// buffer between lines sets start, position (at the same offset) and room.
struct GFAXENC {
  uint16_t flags;             // 1 two-dimensional Group 3, 2 Group 3 without end-of-line codes
  int32_t lines;
  int32_t width;
  uint32_t accumulator;
  int32_t bit_count;
  int64_t room;               // 16-bit words left
  unsigned char* position;
  const uint16_t* reference;  // the run-length line last coded, or initial_reference
  unsigned char* start;
  int64_t room_at_start;
  int32_t accumulate;
  int64_t total;              // words
  int32_t k;
  int32_t k_counter;
  int32_t min_words;
  uint16_t initial_reference[4];
};

// Group 4 coder. A run-length line given to a coder stays unchanged until the next line has
// been coded (it is the next line's reference): callers alternate two line buffers. The line
// coders read at most `count` runs; runs that do not add up to the width within them give
// RQX_FAX_BAD_DATA and code nothing.
int32_t RQX_CVT_9_24_enter(GFAXENC** state, GFILE* file);
int32_t RQX_CVT_9_24_init(GFAXENC* state, int32_t width, int32_t lines, unsigned char* output,
                          int64_t room_words, int32_t accumulate);
int32_t RQX_CVT_9_24_line(GFAXENC* state, const uint16_t* runs, int32_t count);
int32_t RQX_CVT_9_24_eop(GFAXENC* state, int64_t* words);
void RQX_CVT_9_24_exit(GFAXENC* state, GFILE* file);

// Group 3 coder on the same state. k >= 0 two-dimensional coding with tag bits, the first
// line of a page and then every k-th line one-dimensional (k of 0: only the first; 1: all);
// -1 one-dimensional lines each after an end-of-line code;
// -2 one-dimensional lines without end-of-line codes (TIFF compression 2, with min_words 1:
// byte-aligned rows).
int32_t RQX_CVT_9_23_init(GFAXENC* state, int32_t width, int32_t lines, unsigned char* output,
                          int64_t room_words, int32_t accumulate, int32_t k, int32_t min_words);
int32_t RQX_CVT_9_23_line(GFAXENC* state, const uint16_t* runs, int32_t count);
int32_t RQX_CVT_9_1D_line(GFAXENC* state, const uint16_t* runs, int32_t count);
int32_t RQX_CVT_9_23_eop(GFAXENC* state, int64_t* words);

// Conversions between packed rows and run-length lines. rqx_packed_to_rle writes at most
// RQX_FAX_LINE_ENTRIES(width) entries and returns their number. rqx_rle_to_packed reads at
// most `count` runs, stops where they reach the width (cutting a last run that passes it),
// leaves the bits after the last pixel of the last word as they were, and returns the
// pixels written (the width for a complete line).
int32_t rqx_packed_to_rle(int32_t width, const uint16_t* packed, uint16_t* runs);
int32_t rqx_rle_to_packed(int32_t width, const uint16_t* runs, uint16_t* packed, size_t count);
