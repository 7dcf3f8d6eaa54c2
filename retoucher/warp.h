// Resampling an 8-bit image plane through a transformation (geomfit.h) that maps output
// positions to source positions: nearest neighbour, bilinear or cubic convolution, 0 outside
// the source. dwarp_it fills a whole new plane over a rectangle of output coordinates;
// splice_it only the pixels inside a list of row spans of an existing plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int WARP_NEAREST = 1, WARP_BILINEAR = 2, WARP_CUBIC = 3;
constexpr int WARP_BITS = 1, WARP_BYTES = 2;
constexpr int WARP_CUBIC_ENTRIES = 101;
constexpr double WARP_DEFAULT_CUBIC = -0.5;

// The working state of one warp.
struct WarpState {
  int rows = 0, columns = 0, method = 0;
  std::vector<size_t> row_offsets;
  std::vector<double> y, x;  // source row and column of each output pixel of a row
  std::vector<int> T0, T1, T2, T3;
};

// 0, or -1..-4 (a weight table), -5 (the row offsets), -6 / -7 (the coordinate rows).
int init_warp(WarpState* state, int rows, int columns, int output_columns, int method, double a);
// The cubic convolution weights of parameter a, times 2048, for 101 fractions 0, 0.01, ...
void cubic_weights(double a, int* T0, int* T1, int* T2, int* T3);
// Output rows and columns of a warp rectangle; false when they are not finite or too large.
bool warp_output_size(double first_column, double first_row, double last_column, double last_row,
                      double column_step, double row_step, int* rows, int* columns);

int dwarp_it(const uint8_t* source, uint8_t* output, int rows, int columns, double first_column,
             double first_row, double last_column, double last_row, double column_step, double row_step,
             const double* coefficients, int model, int method, double a, int kind);
// Spans are triples (row, first column, end column) ended by a row of -1.
int splice_it(const uint8_t* source, uint8_t* destination, int rows, int columns, int destination_rows,
              int destination_columns, const int* spans, const double* coefficients, int model, int method,
              double a, int kind);

void warp_row(const WarpState& s, const uint8_t* source, uint8_t* out, int n);
void warp_row_nn(const WarpState& s, const uint8_t* source, uint8_t* out, double start_row, double start_column,
                 double end_row, double end_column, int n);
void warp_row_mask(const WarpState& s, const uint8_t* source, uint8_t* out, int output_row, int n);
void interp_row(WarpState* s, double start_row, double start_column, double end_row, double end_column, int n);
