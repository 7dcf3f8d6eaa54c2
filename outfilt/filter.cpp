// Antialiasing kernels of the output filter: compiling a weight table into per-phase
// lists of (weight, targets) grouped by equal weight, converting target offsets to
// accumulator offsets, the kernel's reach, the box filter and the standard kernels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "outfilt/outfilt.h"
#include "outfilt/outfilt_int.h"

namespace {

// Largest factor and kernel side accepted: far beyond any antialiasing the renderer
// asks for, small enough that no offset or index computed here overflows.
constexpr int kMaxKernelFactor = 256;
constexpr int kMaxSide = 1024;
// An accumulator adds value x weight for every target of a pixel; sums of absolute
// weights above this could overflow its 32 bits with values of 255.
constexpr int64_t kMaxAbsWeights = INT32_MAX / 255;

struct Target {
  int row_phase, col_phase;
  int32_t weight;
  int32_t col, row;
};

// Floor division and the matching non-negative remainder.
int floor_div(int a, int n) { return a >= 0 ? a / n : -((-a + n - 1) / n); }

// Weights rounded one by one may sum below one (nine of 1820 for the 3 x 3 box): every
// flat colour would then come out a level darker, white as 254. A kernel without negative
// weights then has its weights rounded up, when that keeps the sum within what leaves
// every level of a flat colour as it is (below one plus 1/256): the 3 x 3 box then gives
// the truncated mean of its samples exactly, as the 2 x 2 box does.
void keep_flat_levels(std::vector<Target>& targets, const std::vector<double>& unrounded) {
  constexpr int64_t kMostAbove = FILTER_ONE / 256;
  int64_t rounded = 0, raised = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].weight < 0) return;
    rounded += targets[i].weight;
    raised += (int64_t)std::ceil(unrounded[i]);
  }
  if (rounded >= FILTER_ONE || raised - FILTER_ONE >= kMostAbove) return;
  for (size_t i = 0; i < targets.size(); ++i) targets[i].weight = (int32_t)std::ceil(unrounded[i]);
}

}  // namespace

int32_t* filter_compile(int factor, int width, int height, const int32_t* kernel) {
  outfilt_clear_error();
  const int n = factor;
  if (!kernel || n < 1 || n > kMaxKernelFactor || width < 1 || width > kMaxSide || height < 1 ||
      height > kMaxSide) {
    outfilt_set_error(OUTFILT_ERR_ARGUMENT, "filter");
    return nullptr;
  }
  int64_t sum = 0;
  for (int i = 0; i < width * height; ++i) sum += kernel[i];
  if (sum <= 0 || sum > INT32_MAX) {
    outfilt_set_error(OUTFILT_ERR_ARGUMENT, "filter weights");
    return nullptr;
  }
  const int h = (width - n) / 2, g = (height - n) / 2;
  std::vector<Target> targets;
  std::vector<double> unrounded;  // each target's weight before rounding
  int64_t abs_sum = 0;
  for (int j = 0; j < height; ++j)
    for (int k = 0; k < width; ++k) {
      const int32_t w = kernel[j * width + k];
      if (w == 0) continue;
      const int dk = k - h, dj = j - g;
      const int col = floor_div(dk, n), row = floor_div(dj, n);
      // Negative weights let one weight be many times the sum: such a weight alone is past
      // what the sums can hold, and is refused before it is narrowed to 32 bits.
      const double exact = (double)w * FILTER_ONE / (double)sum + 0.5;
      if (std::fabs(exact) > (double)kMaxAbsWeights) {
        outfilt_set_error(OUTFILT_ERR_ARGUMENT, "filter weights");
        return nullptr;
      }
      const int32_t scaled = (int32_t)exact;
      abs_sum += scaled < 0 ? -(int64_t)scaled : scaled;
      targets.push_back({dj - row * n, dk - col * n, scaled, col, row});
      unrounded.push_back(exact - 0.5);
    }
  keep_flat_levels(targets, unrounded);
  if (abs_sum > kMaxAbsWeights) {
    outfilt_set_error(OUTFILT_ERR_ARGUMENT, "filter weights");
    return nullptr;
  }
  std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
    if (a.row_phase != b.row_phase) return a.row_phase < b.row_phase;
    if (a.col_phase != b.col_phase) return a.col_phase < b.col_phase;
    return a.weight < b.weight;
  });

  // Index, then per phase: group count, per group weight, count and the offset pairs.
  std::vector<int32_t> words((size_t)n * n, 0);
  for (size_t i = 0; i < targets.size();) {
    const int phase = targets[i].row_phase * n + targets[i].col_phase;
    size_t end = i;
    while (end < targets.size() && targets[end].row_phase * n + targets[end].col_phase == phase)
      ++end;
    words[(size_t)phase] = (int32_t)words.size();
    const size_t count_at = words.size();
    words.push_back(0);
    for (size_t s = i; s < end;) {
      size_t e = s;
      while (e < end && targets[e].weight == targets[s].weight) ++e;
      ++words[count_at];
      words.push_back(targets[s].weight);
      words.push_back((int32_t)(e - s));
      for (size_t t = s; t < e; ++t) {
        words.push_back(targets[t].col);
        words.push_back(targets[t].row);
      }
      s = e;
    }
    i = end;
  }
  auto* compiled = static_cast<int32_t*>(std::malloc(words.size() * sizeof(int32_t)));
  if (!compiled) {
    outfilt_set_error(OUTFILT_ERR_MEMORY, "");
    return nullptr;
  }
  std::memcpy(compiled, words.data(), words.size() * sizeof(int32_t));
  return compiled;
}

int filter_convert(int32_t* kernel, int entries, int column_step, int row_step) {
  outfilt_clear_error();
  if (!kernel) return 1;
  for (int p = 0; p < entries; ++p) {
    if (!kernel[p]) continue;
    int32_t* w = kernel + kernel[p];
    const int groups = *w++;
    for (int gi = 0; gi < groups; ++gi) {
      ++w;  // weight
      const int count = *w++;
      for (int t = 0; t < count; ++t, w += 2) {
        w[0] = w[0] * column_step + w[1] * row_step;
        w[1] = 0;
      }
    }
  }
  return 0;
}

void filter_analyse(const int32_t* kernel, int entries, int* left, int* right, int* up,
                    int* down) {
  int min_col = 0, max_col = 0, min_row = 0, max_row = 0;
  for (int p = 0; kernel && p < entries; ++p) {
    if (!kernel[p]) continue;
    const int32_t* w = kernel + kernel[p];
    const int groups = *w++;
    for (int gi = 0; gi < groups; ++gi) {
      ++w;
      const int count = *w++;
      for (int t = 0; t < count; ++t, w += 2) {
        min_col = std::min(min_col, w[0]);
        max_col = std::max(max_col, w[0]);
        min_row = std::min(min_row, w[1]);
        max_row = std::max(max_row, w[1]);
      }
    }
  }
  *left = -min_col;
  *right = max_col;
  *up = -min_row;
  *down = max_row;
}

int32_t* init_box_filter(int factor, int width, int height) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    outfilt_clear_error();
    outfilt_set_error(OUTFILT_ERR_ARGUMENT, "filter");
    return nullptr;
  }
  std::vector<int32_t> ones((size_t)width * height, 1);
  return filter_compile(factor, width, height, ones.data());
}

namespace {

// Upper-left quarters of the standard kernels (the centre row and column included for
// odd sides); the kernels are symmetric in both axes.
const int32_t kG3[3][3] = {{4832, 7086, 4832}, {7086, 17857, 7086}, {4832, 7086, 4832}};
const int32_t kG6[3][3] = {{943, 1256, 1487}, {1256, 1813, 2327}, {1487, 2327, 3485}};
const int32_t kG9[5][5] = {{375, 459, 540, 602, 625},
                           {459, 580, 706, 809, 851},
                           {540, 706, 897, 1077, 1158},
                           {602, 809, 1077, 1387, 1576},
                           {625, 851, 1158, 1576, 2145}};
const int32_t kG12[6][6] = {{200, 234, 268, 299, 324, 338}, {234, 278, 324, 368, 404, 425},
                            {268, 324, 386, 448, 502, 535}, {299, 368, 448, 535, 617, 672},
                            {324, 404, 502, 617, 742, 840}, {338, 425, 535, 672, 840, 1028}};

template <int Q>
void mirror(const int32_t (&quarter)[Q][Q], int side, int32_t* out) {
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      out[i * side + j] = quarter[std::min(i, side - 1 - i)][std::min(j, side - 1 - j)];
}

// The standard kernels of factors 1 to 4, whole: 3 x 3, 6 x 6, 9 x 9 and 12 x 12.
struct StandardKernels {
  int32_t _g3[9], _g6[36], _g9[81], _g12[144];
  StandardKernels() {
    mirror(kG3, 3, _g3);
    mirror(kG6, 6, _g6);
    mirror(kG9, 9, _g9);
    mirror(kG12, 12, _g12);
  }
};

}  // namespace

const int32_t* filter_standard_kernel(int factor) {
  static const StandardKernels kernels;
  switch (factor) {
    case 1: return kernels._g3;
    case 2: return kernels._g6;
    case 3: return kernels._g9;
    case 4: return kernels._g12;
    default: return nullptr;
  }
}
