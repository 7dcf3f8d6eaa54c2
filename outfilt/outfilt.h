// Output filter: owns a rendered image's output raster file and reduces the renderer's
// oversampled lines (n x n samples a pixel, n the antialiasing factor) to output pixels,
// with a box filter or a weighted kernel that reaches into neighbouring blocks. Rows and
// columns outside the rendered window are written in the background colour.
#pragma once

#include <cstdint>

struct GFILE;

// ---- Error report ---------------------------------------------------------------------

// Set by a failing call (cleared at the start of outfilt_open, filter_compile and
// filter_convert): a text of outfilt_error_tab and an extra text ("" when none).
extern const char* outfilt_err_msg;
extern const char* outfilt_err_msg_ext;
enum {
  OUTFILT_ERR_MEMORY = 0,   // "Ran out of memory."
  OUTFILT_ERR_TYPE = 1,     // "Dont know how to write : " (extra: the extension)
  OUTFILT_ERR_ARGUMENT = 2  // "Bad image size, factor or filter." (extra: what)
};
extern const char* const outfilt_error_tab[];

// ---- Compiled kernels -----------------------------------------------------------------

// A compiled kernel is an array of 32-bit words: n x n index entries (row phase x n +
// column phase), each 0 or the position of that phase's list; a list is its group
// count, then per group a weight, a target count and per target a column offset and a
// row offset. filter_convert turns each offset pair into one combined offset (the pair's
// first word; the second becomes 0). Weights sum to 16384. Words are 32-bit so that a
// combined offset of a wide image cannot overflow. Free with free().
constexpr int FILTER_ONE = 16384;

// Compiles a kernel of width x height weights (rows of 32-bit values, 0 meaning no
// contribution) for factor n. Null when memory runs out or the arguments are unusable
// (factor or size below 1 or above 256, weights summing to 0 or less, or to more than
// 2^31).
int32_t* filter_compile(int factor, int width, int height, const int32_t* kernel);
// Replaces every target's offset pair by col * column_step + row * row_step. entries is
// the index length (n x n). Returns 0, or 1 for a null kernel.
int filter_convert(int32_t* kernel, int entries, int column_step, int row_step);
// How far a compiled (not converted) kernel reaches, in output pixels; each at least 0.
void filter_analyse(const int32_t* kernel, int entries, int* left, int* right, int* up,
                    int* down);
// A width x height kernel of ones, compiled.
int32_t* init_box_filter(int factor, int width, int height);
// The standard kernel of factor 1..4 (3n x 3n weights, row-major); null otherwise.
const int32_t* filter_standard_kernel(int factor);

// ---- Output filter record -------------------------------------------------------------

struct OUTFILT;

// Completes name with the default extension and creates the raster file in the current
// output type. Null with the error report set when the type cannot be written (gif,
// pcx), the arguments are unusable (width or height outside 1..65535, factor outside
// 1..16) or memory runs out; null without one when the file cannot be created.
OUTFILT* outfilt_open(const char* name, int width, int height, int factor);
// The rendered window in output pixels; outside it everything is background. 0, or 1
// (nothing changed) for a window not inside the image or a record already initialised.
int outfilt_set_win(OUTFILT* of, int x0, int y0, int x1, int y1);
// Background colour, also written to header fields 11-13.
void outfilt_set_bg(OUTFILT* of, int red, int green, int blue);
// Compiles a caller's kernel (rows of 32-bit weights). 0, or 1 with the error report.
int outfilt_filter(OUTFILT* of, int width, int height, const int32_t* kernel);
// Compiles the standard kernel of the record's factor. 0, or 1 when there is none.
int outfilt_standard_filter(OUTFILT* of);
// Computes the reach and input window, allocates and writes the raster header. Runs
// once (also on the first line). 0, or 1 when the record is unusable.
int outfilt_initialize(OUTFILT* of);
// The input window in input samples: the lines outfilt_put_line expects.
void outfilt_inq_in_win(OUTFILT* of, int* x0, int* y0, int* x1, int* y1);
// One input line, as wide as the input window in samples; alpha may be null. Lines past
// the input window's last are ignored. 0, or 1 when the record is unusable.
int outfilt_put_line(OUTFILT* of, const uint8_t* alpha, const uint8_t* red,
                     const uint8_t* green, const uint8_t* blue);
// Writes the remaining rows as background, closes the file and frees the record. 1 when
// the file was written whole; 0 when a write failed (the raster library then discards a
// new file and keeps a file it was to replace as it was).
int outfilt_close(OUTFILT* of);
GFILE* outfilt_return_gfile(OUTFILT* of);
const char* outfilt_name(OUTFILT* of);
// Debug dump: as many 32-bit words of data as rows were written, little-endian, into
// "<name>.<number>".
void of_dump(OUTFILT* of, const char* name, int number, const int32_t* data);
