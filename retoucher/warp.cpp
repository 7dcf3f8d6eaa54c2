// Image warping (warp.h). The affine path evaluates the transformation only at the output
// corners and steps linearly along and between rows; bilinear sampling uses 1/4096 fixed
// point and cubic convolution 2048-scaled weights from 101-entry tables. A source position
// that is not finite or lies past the source is outside (0); it is tested before it is
// turned into an index.
#include "retoucher/warp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "qzprintf/qzprintf.h"
#include "retoucher/geomfit.h"
#include "retoucher/retoucher.h"
#include "retoucher/transforms.h"  // show_row_progress

namespace {

constexpr int kWarpProgressRows = 10;
constexpr int kWarpStrip = 256;  // output columns made together by the interpolating samplers
constexpr int kAffineModel = 1;
constexpr double kCubicScale = 2048.0;
constexpr double kFractionStep = 0.01;
constexpr int kFractionSteps = 100;
constexpr int64_t kBilinearOne = 4096;
// Each shift takes out one row weight times one column weight: 4096 * 4096 is 2 to the 24th, 2048
// * 2048 is 2 to the 22nd. Changing a weight scale means changing its shift too.
constexpr int kBilinearShift = 24, kCubicShift = 22;
constexpr double kMaxOutputSide = double(1 << 30);

// Whether a position (already reduced by 0.5 for methods 2 and 3) lies on the source.
inline bool inside(double y, double x, int rows, int columns) {
  // A NaN fails every comparison and so counts as outside. Negative positions are refused before
  // int() is applied, because truncation would turn -0.3 into index 0.
  return y >= 0.0 && x >= 0.0 && y < double(rows) && x < double(columns);
}

// The outer cubic weights can be negative, so a sum next to a sharp edge may fall below 0 or rise
// above 255.
inline int clamp_byte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

}  // namespace

// k1 is the kernel for distances 0 to 1 and k2 for distances 1 to 2. A position s past a pixel
// lies 1 + s, s, 1 - s and 2 - s from its four neighbours. With a = -0.5 and s = 0.5 the scaled
// weights come to about -128, 1152, 1152 and -128, which sum to 2048.
void cubic_weights(double a, int* T0, int* T1, int* T2, int* T3) {
  auto k1 = [a](double x) { return (a + 2) * x * x * x - (a + 3) * x * x + 1; };
  auto k2 = [a](double x) { return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a; };
  // A parameter typed far outside the usual range is held to weights an int can carry.
  auto scaled = [](double w) {
    constexpr double kLimit = 1 << 24;
    const double v = w * kCubicScale;
    // The first test is written negated so that a NaN also ends at the lower limit and never
    // reaches the conversion to int.
    return !(v > -kLimit) ? int(-kLimit) : v > kLimit ? int(kLimit) : int(v);
  };
  double s = 0.0;
  for (int i = 0; i < WARP_CUBIC_ENTRIES; ++i, s += kFractionStep) {
    T0[i] = scaled(k2(1 + s));
    T1[i] = scaled(k1(s));
    T2[i] = scaled(k1(1 - s));
    T3[i] = scaled(k2(2 - s));
  }
}

// Whatever the state held before is dropped, and after a failed allocation it is left empty. The
// weight tables are filled only for the cubic method, so T0 to T3 may be read only after testing
// the method.
int init_warp(WarpState* s, int rows, int columns, int output_columns, int method, double a) {
  *s = WarpState();
  s->rows = rows, s->columns = columns, s->method = method;
  if (method == WARP_CUBIC) {
    std::vector<int>* tables[4] = {&s->T0, &s->T1, &s->T2, &s->T3};
    for (int t = 0; t < 4; ++t)
      if (!try_assign(*tables[t], WARP_CUBIC_ENTRIES)) {
        *s = WarpState();
        return -1 - t;
      }
    cubic_weights(a, s->T0.data(), s->T1.data(), s->T2.data(), s->T3.data());
  }
  // The sign is tested first because a negative count cast to size_t would become an enormous
  // request.
  if (rows < 0 || !try_assign(s->row_offsets, size_t(rows))) {
    *s = WarpState();
    return -5;
  }
  // Rows are packed without padding. The product is formed in size_t because row 50000 of a plane
  // 50000 columns wide starts at 2,500,000,000, which an int cannot hold.
  for (int i = 0; i < rows; ++i) s->row_offsets[size_t(i)] = size_t(i) * size_t(columns);
  if (output_columns < 0 || !try_assign(s->y, size_t(output_columns))) {
    *s = WarpState();
    return -6;
  }
  if (!try_assign(s->x, size_t(output_columns))) {
    *s = WarpState();
    return -7;
  }
  return 0;
}


namespace {

// Output pixels first..end - 1 of the coordinate rows into out[first..end - 1].
void warp_span(const WarpState& s, const uint8_t* src, uint8_t* out, int first, int end) {
  const int rows = s.rows, columns = s.columns;
  const size_t* off = s.row_offsets.data();
  // The cubic weights of each fraction side by side.
  int64_t weights[WARP_CUBIC_ENTRIES][4];
  // The tables are empty for the other methods, so this copy has to stay behind the test.
  if (s.method == WARP_CUBIC)
    for (size_t e = 0; e < WARP_CUBIC_ENTRIES; ++e)
      weights[e][0] = s.T0[e], weights[e][1] = s.T1[e], weights[e][2] = s.T2[e], weights[e][3] = s.T3[e];
  for (int k = first; k < end; ++k) {
    double y = s.y[size_t(k)], x = s.x[size_t(k)];
    if (s.method == WARP_NEAREST) {
      out[k] = inside(y, x, rows, columns) ? src[off[int(y)] + size_t(int(x))] : 0;
      continue;
    }
    // Pixel centres lie at half positions. After the shift, the whole part names the upper left
    // neighbour and the fraction is the weight of the next one: 10.75 becomes 10.25, three
    // quarters of pixel 10 and one quarter of pixel 11.
    y -= 0.5, x -= 0.5;
    if (!inside(y, x, rows, columns)) {
      out[k] = 0;
      continue;
    }
    const int r = int(y), c = int(x);
    if (s.method == WARP_BILINEAR) {
      const uint8_t* p0 = src + off[r];
      // On the last row or column the missing neighbour is replaced by the pixel itself, so
      // nothing past the source is read.
      const uint8_t* p1 = r + 1 < rows ? src + off[r + 1] : p0;
      const int c1 = c + 1 < columns ? c + 1 : c;
      const uint32_t p00 = p0[c], p01 = p0[c1], p10 = p1[c], p11 = p1[c1];
      // The fraction in 4096ths: y = 10.25 gives 41984 - 40960 = 1024. The result stays within 0
      // to 4095, so one - fr is never negative.
      const uint32_t fr = uint32_t(int64_t(y * double(kBilinearOne)) - int64_t(r) * kBilinearOne);
      const uint32_t fc = uint32_t(int64_t(x * double(kBilinearOne)) - int64_t(c) * kBilinearOne);
      const uint32_t one = uint32_t(kBilinearOne);
      // The four weights sum to 2 to the 24th, so the largest value is 255 * 16777216 =
      // 4278190080. That fits 32 bits only when unsigned.
      const uint32_t v = (p00 * (one - fc) + p01 * fc) * (one - fr) + (p10 * (one - fc) + p11 * fc) * fr;
      out[k] = uint8_t(v >> kBilinearShift);
      continue;
    }
    // Fractions are cut to whole hundredths, so 0.257 uses entry 25. i belongs to the columns and
    // j to the rows.
    const int i = int((x - c) * kFractionSteps), j = int((y - r) * kFractionSteps);
    if (r >= 1 && c >= 1 && r + 2 < rows && c + 2 < columns) {
      // Away from the borders: the 4 x 4 neighbourhood as it lies.
      const int64_t* wc = weights[i];
      const int64_t* wr = weights[j];
      const uint8_t* p = src + off[r - 1] + size_t(c - 1);
      // With each weight held to 2 to the 24th, sixteen products of two weights and a byte stay
      // below 2 to the 60th, so 64 bits are enough for extreme parameters too.
      int64_t v = 0;
      for (int q = 0; q < 4; ++q, p += columns) v += wr[q] * (wc[0] * p[0] + wc[1] * p[1] + wc[2] * p[2] + wc[3] * p[3]);
      out[k] = uint8_t(clamp_byte(v >> kCubicShift));
      continue;
    }
    // Near a border the missing neighbours repeat the nearest existing row or column. With 100
    // rows and r = 98, the rows used are 97, 98, 99 and 99.
    const int rm = r == 0 ? r : r - 1;
    const int rp = r == rows - 1 ? r : r + 1;
    const int rq = r == rows - 1 ? r : r == rows - 2 ? r + 1 : r + 2;
    const int cm = c == 0 ? c : c - 1;
    const int cp = c == columns - 1 ? c : c + 1;
    const int cq = c == columns - 1 ? c : c == columns - 2 ? c + 1 : c + 2;
    const int64_t w0 = s.T0[size_t(i)], w1 = s.T1[size_t(i)], w2 = s.T2[size_t(i)], w3 = s.T3[size_t(i)];
    auto across = [&](int row) {
      const uint8_t* p = src + off[row];
      return w0 * p[cm] + w1 * p[c] + w2 * p[cp] + w3 * p[cq];
    };
    // This is the same integer sum as in the inner path, only with other indices, so no seam shows
    // where the two paths meet.
    const int64_t v = s.T0[size_t(j)] * across(rm) + s.T1[size_t(j)] * across(r) + s.T2[size_t(j)] * across(rp) +
                      s.T3[size_t(j)] * across(rq);
    out[k] = uint8_t(clamp_byte(v >> kCubicShift));
  }
}

// interp_row's positions for the output columns first..end - 1 only.
void interp_columns(WarpState* s, double start_row, double start_column, double end_row, double end_column, int n,
                    int first, int end) {
  // n is the width of the whole output row, even when only a strip is filled. Each position is
  // computed from its column number and not by adding up steps, so strips join without a
  // difference.
  const double dy = n > 1 ? (end_row - start_row) / (n - 1) : 0.0;
  const double dx = n > 1 ? (end_column - start_column) / (n - 1) : 0.0;
  for (int k = first; k < end; ++k) {
    s->y[size_t(k)] = start_row + k * dy;
    s->x[size_t(k)] = start_column + k * dx;
  }
}

}  // namespace

void warp_row(const WarpState& s, const uint8_t* src, uint8_t* out, int n) { warp_span(s, src, out, 0, n); }

void interp_row(WarpState* s, double start_row, double start_column, double end_row, double end_column, int n) {
  interp_columns(s, start_row, start_column, end_row, end_column, n, 0, n);
}

// Keeps the position in two running sums and leaves s.y and s.x alone. It is not interchangeable
// with interp_row followed by warp_row: a position of -0.3 takes pixel 0 here, while inside()
// makes it background there.
void warp_row_nn(const WarpState& s, const uint8_t* src, uint8_t* out, double start_row, double start_column,
                 double end_row, double end_column, int n) {
  const double dy = n > 1 ? (end_row - start_row) / (n - 1) : 0.0;
  const double dx = n > 1 ? (end_column - start_column) / (n - 1) : 0.0;
  double y = start_row, x = start_column;
  for (int k = 0; k < n; ++k, y += dy, x += dx) {
    // Positions between -1 and 0 truncate to index 0 and are taken.
    const bool in = y > -1.0 && x > -1.0 && y < double(s.rows) && x < double(s.columns);
    out[k] = in ? src[s.row_offsets[size_t(int(y))] + size_t(int(x))] : 0;
  }
}

// Samples a packed bit plane by nearest neighbour, whatever s.method says. Bits run on from row to
// row, lowest bit first: with 10 columns, row 2 column 3 is bit 23, the top bit of byte 2.
void warp_row_mask(const WarpState& s, const uint8_t* src, uint8_t* out, int output_row, int n) {
  for (int k = 0; k < n; ++k) {
    const double y = s.y[size_t(k)], x = s.x[size_t(k)];
    bool set = false;
    if (inside(y, x, s.rows, s.columns)) {
      const size_t bit = s.row_offsets[size_t(int(y))] + size_t(int(x));
      set = (src[bit >> 3] >> (bit & 7)) & 1;
    }
    // n serves as the output's row width, so it must be the full width. Neighbouring rows can
    // share a byte, which is why single bits are set or cleared and whole bytes are never stored.
    const size_t o = size_t(output_row) * size_t(n) + size_t(k);
    if (set) out[o >> 3] = uint8_t(out[o >> 3] | (1u << (o & 7)));
    else out[o >> 3] = uint8_t(out[o >> 3] & ~(1u << (o & 7)));
  }
}

bool warp_output_size(double first_column, double first_row, double last_column, double last_row,
                      double column_step, double row_step, int* rows, int* columns) {
  // Both ends are counted: 0 to 10 in steps of 0.5 gives 21. The signs of the steps do not matter
  // here, and a step of 0 yields infinity or NaN, which the next test refuses.
  const double r = std::fabs(last_row - first_row) / std::fabs(row_step) + 1;
  const double c = std::fabs(last_column - first_column) / std::fabs(column_step) + 1;
  if (!std::isfinite(r) || !std::isfinite(c) || r >= kMaxOutputSide || c >= kMaxOutputSide) return false;
  *rows = int(r), *columns = int(c);
  return true;
}

// The output must have room for the size warp_output_size gives for the same rectangle: a byte per
// pixel for WARP_BYTES, a bit per pixel for the mask kind. Returns 0, or -1 with a message.
int dwarp_it(const uint8_t* source, uint8_t* output, int rows, int columns, double first_column,
             double first_row, double last_column, double last_row, double column_step, double row_step,
             const double* coefficients, int model, int method, double a, int kind) {
  int out_rows = 0, out_columns = 0;
  WarpState s;
  // This code stands when the output size is refused, and so differs from init_warp's -1 to -7 in
  // the message.
  int status = -8;
  if (warp_output_size(first_column, first_row, last_column, last_row, column_step, row_step, &out_rows,
                       &out_columns))
    status = init_warp(&s, rows, columns, out_columns, method, a);
  if (status != 0) {
    qz_printf(2, "dwarp_it(): error %d in init_warp()\n", status);
    return -1;
  }
  const size_t stride = size_t(out_columns);
  auto resample = [&](int i) {
    if (kind == WARP_BYTES) warp_row(s, source, output + size_t(i) * stride, out_columns);
    else warp_row_mask(s, source, output, i, out_columns);
  };
  if (model == kAffineModel) {
    double R[4], C[4];
    eval_corners(first_row, first_column, last_row, last_column, model, coefficients, R, C);
    double lr = R[0], lc = C[0], rr = R[1], rc = C[1];
    // R and C hold the left and right ends of the first row, then those of the last. N rows are N
    // - 1 steps apart, and a single row divides by 1 instead of 0.
    const double steps = out_rows > 1 ? double(out_rows - 1) : 1.0;
    const double dlr = (R[2] - R[0]) / steps, dlc = (C[2] - C[0]) / steps;
    const double drr = (R[3] - R[1]) / steps, drc = (C[3] - C[1]) / steps;
    if (method != WARP_NEAREST && kind == WARP_BYTES) {
      // Interpolating samplers read a 2 x 2 or 4 x 4 neighbourhood that moves across the
      // source's rows as the output row runs: the output is made in strips of columns, so
      // that the source rows a strip reads stay in the cache from one output row to the
      // next. The positions are the same as row by row.
      std::vector<double> ends;
      if (!try_assign(ends, size_t(out_rows) * 4)) {
        qz_printf(2, "dwarp_it(): error %d in init_warp()\n", -8);
        return -1;
      }
      // The row ends are worked out once by repeated addition, so every strip starts from
      // identical values for a given row.
      for (int i = 0; i < out_rows; ++i) {
        double* e = &ends[size_t(i) * 4];
        e[0] = lr, e[1] = lc, e[2] = rr, e[3] = rc;
        lr += dlr, lc += dlc, rr += drr, rc += drc;
      }
      for (int c0 = 0; c0 < out_columns; c0 += kWarpStrip) {
        const int c1 = std::min(out_columns, c0 + kWarpStrip);
        for (int i = 0; i < out_rows; ++i) {
          // Only the first strip reports progress; otherwise the row count would start again with
          // each strip.
          if (c0 == 0 && i % kWarpProgressRows == 0) show_row_progress(i, out_rows);
          const double* e = &ends[size_t(i) * 4];
          interp_columns(&s, e[0], e[1], e[2], e[3], out_columns, c0, c1);
          warp_span(s, source, output + size_t(i) * stride, c0, c1);
        }
      }
    } else {
      for (int i = 0; i < out_rows; ++i) {
        if (i % kWarpProgressRows == 0) show_row_progress(i, out_rows);
        // Interpolated bytes took the branch above, so what reaches the else part is a mask.
        if (method == WARP_NEAREST && kind == WARP_BYTES) {
          warp_row_nn(s, source, output + size_t(i) * stride, lr, lc, rr, rc, out_columns);
        } else {
          interp_row(&s, lr, lc, rr, rc, out_columns);
          resample(i);
        }
        lr += dlr, lc += dlc, rr += drr, rc += drc;
      }
    }
  } else {
    // Other models are evaluated for each output row, as their positions need not lie evenly along
    // a line. row_step keeps its sign here, so rows can run downwards in coordinate.
    double r = first_row;
    for (int i = 0; i < out_rows; ++i, r += row_step) {
      if (i % kWarpProgressRows == 0) show_row_progress(i, out_rows);
      const int n = eval_trans_row(r, first_column, last_column, column_step, model, coefficients, s.y.data(),
                                   s.x.data(), out_columns);
      // Columns the stepping did not reach lie outside.
      for (int k = n; k < out_columns; ++k) s.y[size_t(k)] = s.x[size_t(k)] = -1.0;
      resample(i);
    }
  }
  clear_field(MSG_KEYIN);
  return 0;
}

int splice_it(const uint8_t* source, uint8_t* destination, int rows, int columns, int destination_rows,
              int destination_columns, const int* spans, const double* coefficients, int model, int method,
              double a, int kind) {
  WarpState s;
  if (init_warp(&s, rows, columns, destination_columns, method, a) != 0) return -1;
  // The first row at or beyond destination_rows ends the list just as -1 does, so spans must come
  // in ascending row order. Other negative rows are skipped.
  for (const int* t = spans; t[0] != -1 && t[0] < destination_rows; t += 3) {
    const int row = t[0];
    if (row < 0) continue;
    const int last = destination_columns - 1;
    const int first = t[1] < 0 ? 0 : t[1] > last ? last : t[1];
    const int end = t[2] < 0 ? 0 : t[2] > last ? last : t[2];
    if (row % kWarpProgressRows == 0) {
      char text[64];
      std::snprintf(text, sizeof text, "Processing row %d", row);
      show_field(MSG_KEYIN, text);
    }
    if (end <= first) continue;
    // The control points behind the coefficients are pixel indices: the position of a
    // pixel's index is its centre, half a pixel on from the index itself.
    const int n = eval_trans_span(row, first, end - 1, model, coefficients, s.y.data(), s.x.data());
    for (int k = 0; k < n; ++k) s.y[size_t(k)] += 0.5, s.x[size_t(k)] += 0.5;
    // The span's positions are stored from index 0 of the coordinate rows, so the output pointer
    // is moved to the first column instead.
    uint8_t* out = destination + size_t(row) * size_t(destination_columns) + size_t(first);
    if (kind == WARP_BYTES) warp_row(s, source, out, end - first);
  }
  clear_field(MSG_KEYIN);
  return 0;
}
