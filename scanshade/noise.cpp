// Solid noise: the lattice hash into the renderer's random table, the cubic weights and
// Hermite step, and the noise functions built on them. Every value is a pure function of
// its arguments; the table is constant.
#include "scanshade/noise.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "scanshade/scan.h"

namespace {

// Multipliers of the lattice coordinates in the hash, in argument order.
constexpr uint32_t kHashFactor[4] = {(uint32_t)-2101, (uint32_t)-1771, (uint32_t)-533,
                                     (uint32_t)-1249};

// Bits 8 to 12 of the XOR of the coordinates times their factors (32-bit wrap-around).
int hash_index(int count, const int* v) {
  uint32_t h = 0;
  for (int i = 0; i < count; ++i) h ^= (uint32_t)v[i] * kHashFactor[i];
  return (int)((h >> 8) & 31u);
}

template <int N>
float from_table(const float (&table)[random_table_size], const int (&v)[N]) {
  return table[hash_index(N, v)];
}

// The cubic through the middle two of four lattice values, remapped so that the
// overshoot of the spline stays within [0, 1].
float four_point(float a, float b, float c, float d, float t) {
  return (cub_spline(b, (c - a) / 2, c, (d - b) / 2, t) + 0.125f) * 0.8f;
}

// Lattice cell and fraction of a coordinate. The hash sees a cell only modulo 2^32 (its
// products wrap there), so a cell past the range of int is taken modulo 2^32: far from
// the origin the noise still changes from cell to cell, instead of every coordinate
// beyond 2^31 falling into one cell through an undefined conversion. A coordinate that
// is not a number or infinite counts as the lattice point 0.
int cell_of(float x, float* t) {
  if (!std::isfinite(x)) {
    *t = 0.0f;
    return 0;
  }
  const float i = std::floor(x);
  *t = x - i;
  const double wrapped = std::fmod((double)i, 4294967296.0);  // exact, within +-2^32
  return (int)(uint32_t)(int64_t)wrapped;
}

// The cell d cells on from cell i, wrapping as the hash does.
int cell_plus(int i, int d) { return (int)((uint32_t)i + (uint32_t)d); }

// Σ w_j hash2(i - 1 + j, channel).
float weighted_line(int i, const float w[4], int channel) {
  float sum = 0;
  for (int j = 0; j < 4; ++j) sum += w[j] * hash2(cell_plus(i, j - 1), channel);
  return sum;
}

// Σ over the 4 x 4 x 4 lattice points around the cell of wx wy wz hash4(..., channel).
float weighted_space(const int cell[3], const float w[3][4], int channel) {
  float sum = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        sum += w[0][i] * w[1][j] * w[2][k] *
               hash4(cell_plus(cell[0], i - 1), cell_plus(cell[1], j - 1),
                     cell_plus(cell[2], k - 1), channel);
  return sum;
}

void space_weights(float x, float y, float z, int cell[3], float w[3][4]) {
  const float p[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    float t;
    cell[a] = cell_of(p[a], &t);
    cub_spline_weights(t, w[a]);
  }
}

// Marks for a bar of `value` in steps of `step`: every started step counts. Held to a
// screen's width, so that a stray value cannot print without end.
int started_steps(float value, double step) {
  const double n = std::ceil(value / step);
  return n > 1000 ? 1000 : (int)n;
}

}  // namespace

float fhash1(int a) { return from_table(f_random_numbers, {a}); }
float fhash2(int a, int b) { return from_table(f_random_numbers, {a, b}); }
float fhash3(int a, int b, int c) { return from_table(f_random_numbers, {a, b, c}); }
float fhash4(int a, int b, int c, int d) { return from_table(f_random_numbers, {a, b, c, d}); }
float hash2(int a, int b) { return from_table(random_numbers, {a, b}); }
float hash4(int a, int b, int c, int d) { return from_table(random_numbers, {a, b, c, d}); }

void cub_spline_weights(float t, float w[4]) {
  const float t2 = t * t, t3 = t2 * t;
  w[0] = -0.5f * t3 + t2 - 0.5f * t;
  w[1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
  w[2] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
  w[3] = 0.5f * t3 - 0.5f * t2;
}

float cub_spline(float p0, float m0, float p1, float m1, float t) {
  const float h = p1 - m0 - p0;
  const float l = m0 + 3.0f * h - m1;
  return p0 + t * (m0 + t * (l + t * (h - l)));
}

float noiseS(float x, int channel) {
  float t;
  const int i = cell_of(x, &t);
  return four_point(hash2(cell_plus(i, -1), channel), hash2(i, channel),
                    hash2(cell_plus(i, 1), channel), hash2(cell_plus(i, 2), channel), t);
}

float noiseV(float x, float y, float z, int channel) {
  float tx, ty, tz;
  const int ix = cell_of(x, &tx), iy = cell_of(y, &ty), iz = cell_of(z, &tz);
  float along_x[4];
  for (int i = 0; i < 4; ++i) {
    float along_y[4];
    for (int j = 0; j < 4; ++j) {
      const int cx = cell_plus(ix, i - 1), cy = cell_plus(iy, j - 1);
      along_y[j] = four_point(hash4(cx, cy, cell_plus(iz, -1), channel), hash4(cx, cy, iz, channel),
                              hash4(cx, cy, cell_plus(iz, 1), channel),
                              hash4(cx, cy, cell_plus(iz, 2), channel), tz);
    }
    along_x[i] = four_point(along_y[0], along_y[1], along_y[2], along_y[3], ty);
  }
  return four_point(along_x[0], along_x[1], along_x[2], along_x[3], tx);
}

float S_noise_S(float x) {
  float t, w[4];
  const int i = cell_of(x, &t);
  cub_spline_weights(t, w);
  return weighted_line(i, w, 8) * 0.8f + 0.1f;
}

void V_noise_S(float x, float out[3]) {
  float t, w[4];
  const int i = cell_of(x, &t);
  cub_spline_weights(t, w);
  for (int c = 0; c < 3; ++c) out[c] = weighted_line(i, w, 5 + c) * 0.8f + 0.1f;
}

float S_noise_V(float x, float y, float z) {
  int cell[3];
  float w[3][4];
  space_weights(x, y, z, cell, w);
  return weighted_space(cell, w, 4) * 0.512f + 0.244f;
}

void V_noise_V(float x, float y, float z, float out[3]) {
  int cell[3];
  float w[3][4];
  space_weights(x, y, z, cell, w);
  for (int c = 0; c < 3; ++c) out[c] = weighted_space(cell, w, 1 + c) * 0.512f + 0.244f;
}

void S_graphit(float x, float value) {
  std::printf("%5.1f %8.6f |", x, value);
  if (value > 0) {
    const int stars = started_steps(value, 0.02);
    for (int i = 0; i < (stars < 1 ? 1 : stars); ++i) std::putchar('*');
  }
  std::putchar('\n');
}

void V_graphit(float x, float a, float b, float c) {
  std::printf("%5.1f %8.6f %8.6f %8.6f |", x, a, b, c);
  constexpr int kColumns = 25;  // 1.0 in steps of 0.04
  for (float value : {a, b, c}) {
    const int stars = value > 0 ? started_steps(value, 0.04) : 0;
    for (int i = 0; i < stars; ++i) std::putchar('*');
    for (int i = stars; i < kColumns; ++i) std::putchar(' ');
    std::putchar('|');
  }
  std::putchar('\n');
}
