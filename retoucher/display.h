// Display records and pixel writers: a record says which rectangle of a window a source
// block is drawn into, through which display-value maps and which 4x4 transformation;
// display_setup fills one and picks its writer, display_write runs it on a draw request
// (a chain of three for colour). All per-pixel work is integer 16.16 stepping and lookups.
#pragma once

#include <cstdint>

constexpr int RT_DISPLAY_RECORDS = 56;
constexpr int RT_MODE_TRUE_COLOUR = 0xFFFFFF;
constexpr int RT_MODE_INDEX8 = 0xFF;
constexpr int RT_MODE_INDEX16 = 0x1FF;
constexpr uint8_t RT_REQ_RUNS = 0x40, RT_REQ_TAGGED = 0x80;

struct DrawRequest {
  DrawRequest* next = nullptr;
  const uint8_t* data = nullptr;  // null: every pixel is `value`
  int value = 0;
  int x = 0, y = 0;
  int64_t width = 0, height = 0;
  int64_t stride = 0;
  int flags = 0;
  uint8_t options = 0;
  // The bytes `data` holds: run-length data (options RT_REQ_RUNS) is decoded only within
  // them, so a request without a length draws nothing.
  int64_t bytes = 0;
};

// Run-length 1-bit data (16-bit little-endian words) into a bitmap of 16-bit words, first
// pixel in the most significant bit, rows of `stride` pixels (a multiple of 16): plain rows
// of off and on runs, starting off, until they reach the width; tagged lines {0x5900,
// words that follow, line, first pixel, runs...} with row = line - y0. False when the data
// is bad (a run past the row, a record or row past the data); what was decoded stays.
bool unpack_bit_runs(const uint8_t* data, int64_t bytes, int64_t width, int64_t height, int64_t stride,
                     uint16_t* out);
bool unpack_tagged_bit_runs(const uint8_t* data, int64_t bytes, int64_t y0, int64_t width, int64_t height,
                            int64_t stride, uint16_t* out);

// The pixel writers a record can hold.
enum class Writer {
  write_empty, write_bits, write_bits_turned, write_grey_dither, write_grey_dither_turned,
  write_true_colour, write_true_colour_turned, write_index16, write_index16_turned,
  write_index, write_index_turned, write_rgb_pixels, write_rgb_pixels_turned,
  write_index_memory, write_index_memory_turned
};

struct DisplayRecord {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int colour_mode = 0;
  Writer writer = Writer::write_empty;
  double col_step_x = 0, col_step_y = 0, row_step_x = 0, row_step_y = 0;
  int64_t fixed_col_x = 0, fixed_col_y = 0, fixed_row_x = 0, fixed_row_y = 0;
  double matrix[16] = {};
  int top_a = 0, top_b = 0;
  double height_extent = 0, left_extent = 0, right_extent = 0;
  int64_t scale = 0;
  int pixel_bits = 8;
  const uint16_t* maps[3] = {nullptr, nullptr, nullptr};
  uint8_t* memory = nullptr;
};

// The record of an id: below 0x100 a window number, else 40 + (id >> 8) drawing into the
// window of its low byte. Null for an id out of range.
DisplayRecord* display_record(int id);
int display_record_window(int id);
void display_setup(int id, int x0, int y0, int x1, int y1, int colour_mode, int64_t stride,
                   int64_t rows, int pixel_bits, const uint16_t* red, const uint16_t* green,
                   const uint16_t* blue, const double matrix[16]);
void display_set_source(int id, uint8_t* buffer);
// The matrix that draws a band scaled by `scale` after moving it by (tx, ty), through its
// own matrix `band`, and then by `offset` on both axes: a preview's area centred in it.
void scaled_display_matrix(const double band[16], double scale, double tx, double ty,
                           double offset, double out[16]);
void display_write(int id, DrawRequest* request);
void display_flush(int id, DrawRequest* request);
int solve_2x2(double a, double b, double c, double d, double e, double f, double* x, double* y);
int screen_to_source_point(const double matrix[16], double point[3]);
int locate_first_pixel(const DisplayRecord& rec, double x, double y, int64_t width,
                       int64_t height, int* column, int* row, double* u, double* v);
void fill_rect_rgb(int window, int x0, int y0, int x1, int y1, int red, int green, int blue,
                   int colour_mode);
void put_rgb_row_static(int window, int x0, int y, int x1, const uint8_t* rgb);
void put_rgb_block_static(int window, int x0, int y0, int x1, int y1, const uint8_t* rgb);
// Whether drawing stops at a button press (every 32 rows).
void set_draw_interruptible(int flag);
int draw_interruptible();

#include <array>
#include <vector>

// What the writers keep between requests: the records, the row offset table of the last
// setup, the flush work buffer and the interruptible flag.
struct DisplayState {
  std::array<DisplayRecord, RT_DISPLAY_RECORDS> records{};
  std::vector<int64_t> row_offsets;
  std::vector<uint8_t> rgb_block;
  std::vector<uint16_t> unpacked;  // run-length requests as a bitmap  // true-colour rows put as one block between polls
  int64_t row_count = -1, row_stride = -1;
  std::vector<uint8_t> flush_buffer;
  bool interruptible = true;
  std::vector<void (*)(int, int, int, int)> hooks;  // draw hooks, newest first
};
