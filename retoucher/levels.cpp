// The level-table operations of the contrast tools (levels.h). Levels and map entries are
// held to 0..255 wherever they index a table, so any argument gives a table of levels.
#include "retoucher/levels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kLevelCount = 256;
constexpr int kLevelTop = 255;
// Weighted counts below this are too small to tell apart.
constexpr double kPercentFloor = 0.001;

using LevelCounts = std::array<int64_t, kLevelCount>;

int level_index(int v) { return std::clamp(v, 0, kLevelTop); }

// A level from a double that may lie far outside 0..255.
int level_from(double v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v > kLevelTop) return kLevelTop;
  return int(v);
}

void store_counts(int32_t* h, const LevelCounts& g) {
  for (int i = 0; i < kLevelCount; ++i)
    h[i] = int32_t(std::min<int64_t>(g[size_t(i)], INT32_MAX));
}

// Moves each pixel value's level to its new one: the count of a level moves once.
void move_levels(int32_t* h, int16_t* m, const int* new_level) {
  LevelCounts copy{}, g{};
  for (int i = 0; i < kLevelCount; ++i) copy[size_t(i)] = h[i];
  for (int v = 0; v < kLevelCount; ++v) {
    const int L = level_index(m[v]);
    const int n = new_level[v];
    m[v] = int16_t(n);
    g[size_t(n)] += copy[size_t(L)];
    copy[size_t(L)] = 0;
  }
  store_counts(h, g);
}

}  // namespace

void stretch_levels(int32_t* h, int16_t* m, int a, int b, int c, int d) {
  c = level_index(c), d = level_index(d);
  std::array<int, kLevelCount> n{};
  LevelCounts g{};
  for (int L = 0; L < std::min(a, kLevelCount); ++L) {
    n[size_t(L)] = c;
    g[size_t(c)] += h[L];
  }
  for (int L = std::max(b + 1, 0); L < kLevelCount; ++L) {
    n[size_t(L)] = d;
    g[size_t(d)] += h[L];
  }
  if (a <= b) {
    const int first = std::max(a, 0), last = std::min(b, kLevelTop);
    // Summed step by step from c; one level (a = b) takes c and needs no step.
    const double step = b > a ? double(d - c) / double(b - a) : 0.0;
    double v = c + (first - a) * step;
    for (int L = first; L <= last; ++L, v += step) {
      const int level = level_from(std::floor(v + 0.5));
      n[size_t(L)] = level;
      g[size_t(level)] += h[L];
    }
  }
  store_counts(h, g);
  for (int v = 0; v < kLevelCount; ++v) m[v] = int16_t(n[size_t(level_index(m[v]))]);
}

void equalize_levels(int32_t* h, int16_t* m, double p, int a, int b, int c, int d) {
  c = level_index(c), d = level_index(d);
  LevelCounts copy{}, g{};
  for (int i = 0; i < kLevelCount; ++i) copy[size_t(i)] = h[i];
  // Levels a map clips to its ends leave the range.
  const int m0 = m[0], m1 = m[1], m254 = m[254], m255 = m[255];
  const bool increasing = m255 > m0;
  if (increasing) {
    if (m1 == m0 && a <= m0) a = m0 + 1;
    if (m254 == m255 && b >= m255) b = m255 - 1;
  } else {
    if (m254 == m255 && a <= m255) a = m255 + 1;
    if (m1 == m0 && b >= m0) b = m0 - 1;
  }
  const int first = std::max(a, 0), last = std::min(b, kLevelTop);
  // The weights of a..b.
  std::array<double, kLevelCount> weight{};
  double largest = 0;
  for (int L = first; L <= last; ++L) largest = std::max(largest, double(h[L]));
  double sum = 0;
  for (int L = first; L <= last; ++L) {
    const double count = h[L];
    double w = count;
    if (p != 1.0 && count != 0) {
      w = p > 0 ? std::ceil(std::pow(count, p) - 0.5) : std::ceil(std::pow(count, p) * largest - 0.5);
    }
    weight[size_t(L)] = w;
    sum += w;
  }
  const double scale = sum / double(d - c);
  double total = 0;
  std::array<int, kLevelCount> n{};
  for (int v = 0; v < kLevelCount; ++v) {
    const int L = level_index(m[v]);
    int level;
    if (L < a) {
      level = c;
    } else if (L > b) {
      level = d;
    } else if (sum <= 0) {
      // A range without counts has nothing to spread: its levels go to the output minimum.
      level = c;
    } else {
      total += weight[size_t(L)];
      weight[size_t(L)] = 0;
      const double spread = increasing ? total : sum - total;
      // d = c makes the scale infinite: every level of the range is c.
      level = std::isfinite(scale) ? level_from(c + std::floor(spread / scale + 0.5)) : c;
    }
    n[size_t(v)] = level;
  }
  for (int v = 0; v < kLevelCount; ++v) {
    const int L = level_index(m[v]);
    m[v] = int16_t(n[size_t(v)]);
    g[size_t(n[size_t(v)])] += copy[size_t(L)];
    copy[size_t(L)] = 0;
  }
  store_counts(h, g);
}

void apply_contrast_curve(int32_t* h, int16_t* m, double k) {
  const bool inverted = k < 0;
  if (inverted) k = -k;
  if (!std::isfinite(k)) k = 0;
  const double e = 1.0 / (k + 1.0);
  std::array<int, kLevelCount> curve{};
  for (int i = 0; i < kLevelCount; ++i)
    curve[size_t(i)] = level_from(std::floor(kLevelTop * std::pow(i * 0.00392156862745098, e) + 0.5));
  if (inverted) {
    std::array<int, kLevelCount> flipped{};
    for (int i = 0; i < kLevelCount; ++i) flipped[size_t(i)] = kLevelTop - curve[size_t(kLevelTop - i)];
    curve = flipped;
  }
  for (int v = 0; v < kLevelCount; ++v) m[v] = int16_t(curve[size_t(level_index(m[v]))]);
  LevelCounts g{};
  for (int L = 0; L < kLevelCount; ++L) g[size_t(curve[size_t(L)])] += h[L];
  store_counts(h, g);
}

void percent_clip_range(const int32_t* h, double q, int* low, int* high) {
  double total = 0;
  for (int i = 0; i < kLevelCount; ++i) total += h[i];
  const double t = q >= kPercentFloor ? q * 0.01 * total : 1.0;
  *low = kLevelCount;
  double run = 0;
  for (int i = 0; i < kLevelCount; ++i) {
    run += h[i];
    if (run >= t) {
      *low = i;
      break;
    }
  }
  *high = -1;
  run = 0;
  for (int j = kLevelTop; j >= 0; --j) {
    run += h[j];
    if (run >= t) {
      *high = j;
      break;
    }
  }
}

void occupied_range(const int32_t* h, int* low, int* high) {
  *low = kLevelCount, *high = -1;
  for (int i = 0; i < kLevelCount; ++i)
    if (h[i]) {
      if (*low == kLevelCount) *low = i;
      *high = i;
    }
}

void scale_levels(int32_t* h, int16_t* m, double f, int a) {
  if (!std::isfinite(f)) f = 0;
  a = level_index(a);
  int n[kLevelCount];
  for (int v = 0; v < kLevelCount; ++v) {
    const int L = level_index(m[v]);
    const double moved = std::ceil((L - a) * f - 0.5) + a;
    n[v] = level_from(moved);
  }
  move_levels(h, m, n);
}

void shift_levels(int32_t* h, int16_t* m, long long s) {
  s = std::clamp<long long>(s, -kLevelCount, kLevelCount);
  int n[kLevelCount];
  for (int v = 0; v < kLevelCount; ++v)
    n[v] = int(std::clamp<long long>(level_index(m[v]) + s, 0, kLevelTop));
  move_levels(h, m, n);
}
