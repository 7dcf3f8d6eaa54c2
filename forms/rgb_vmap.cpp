// The 4-bit mode's tables: the tetrahedra of device colours sorted by brightness, the
// position masks of the weight combinations, and the inverse colour map from a colour of
// 5 bits a component to the tetrahedron and weights that mix it over a 4 x 4 cell.

#include <algorithm>
#include <new>

#include "forms/rgb_internal.h"
#include "qzprintf/qzprintf.h"

namespace rgb {

namespace {

constexpr int kVmapLevel = 2;
constexpr int kSide = 32;  // 5 bits a component
constexpr int16_t kEmpty = -1;

int brightness(int colour) {
  const uint8_t* l = kColourLevels[colour];
  // Over 16-bit components.
  return 3 * kLevelDevice[l[0]] * 257 + 6 * kLevelDevice[l[1]] * 257 + kLevelDevice[l[2]] * 257;
}

void build_masks() {
  State& S = state();
  int n = 0;
  for (int k = 0; k <= kWeights; ++k)
    for (int i = 0; i <= kWeights - k; ++i)
      for (int j = 0; j <= kWeights - k - i; ++j, ++n) {
        uint16_t first = 0, second = 0;
        for (int p = 0; p < 16; ++p) {
          const int rank = kBayer[p / 4][p % 4];
          const uint16_t bit = uint16_t(1u << p);
          if (rank >= k && rank < k + i) first |= bit;
          if (rank >= k + i && rank < k + i + j) second |= bit;
          if (rank >= k + i + j) {
            first |= bit;
            second |= bit;
          }
        }
        S.masks[n][0] = first;
        S.masks[n][1] = second;
      }
}

inline int index_of(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

}  // namespace

void sort_tetrahedra() {
  State& S = state();
  for (int t = 0; t < kTetrahedra; ++t) {
    std::copy(std::begin(kTetraSets[t]), std::end(kTetraSets[t]), S.tetra[t]);
    std::stable_sort(S.tetra[t], S.tetra[t] + 4,
                     [](uint8_t a, uint8_t b) { return brightness(a) < brightness(b); });
  }
}

void init_vmap() {
  State& S = state();
  build_masks();
  if (S.vmap.empty()) {
    try {
      S.vmap.resize(kMapEntries);
    } catch (const std::bad_alloc&) {
      qz_printf(kVmapLevel, "init_vmap: out of memory\n");
      return;
    }
  }
  std::vector<int16_t>& map = S.vmap;
  std::fill(map.begin(), map.end(), kEmpty);
  int n = 0;
  for (int k = 0; k <= kWeights; ++k)
    for (int i = 0; i <= kWeights - k; ++i)
      for (int j = 0; j <= kWeights - k - i; ++j, ++n) {
        const int l = kWeights - k - i - j;
        const int w[4] = {k, i, j, l};
        for (int t = 0; t < kTetrahedra; ++t) {
          int c[3] = {0, 0, 0};
          for (int v = 0; v < 4; ++v)
            for (int a = 0; a < 3; ++a) c[a] += w[v] * kLevelTenths[kColourLevels[S.tetra[t][v]][a]];
          const int total = kWeights * kLevelTenths[3];
          const int r = (c[0] * (kSide - 1) + total / 2) / total;
          const int g = (c[1] * (kSide - 1) + total / 2) / total;
          const int b = (c[2] * (kSide - 1) + total / 2) / total;
          map[size_t(index_of(r, g, b))] = int16_t(t * 1024 + n);
        }
      }
  // Holes take a neighbour one step down, in passes from the top until none is left.
  for (int holes = 1; holes > 0;) {
    holes = 0;
    for (int r = kSide - 1; r >= 0; --r)
      for (int g = kSide - 1; g >= 0; --g)
        for (int b = kSide - 1; b >= 0; --b) {
          int16_t& e = map[size_t(index_of(r, g, b))];
          if (e >= 0) continue;
          if (r >= g && r >= b && r > 0)
            e = map[size_t(index_of(r - 1, g, b))];
          else if (g >= b && g > 0)
            e = map[size_t(index_of(r, g - 1, b))];
          else if (b > 0)
            e = map[size_t(index_of(r, g, b - 1))];
          if (r > 0 && e <= 0) e = map[size_t(index_of(r - 1, g, b))];
          if (g > 0 && e <= 0) e = map[size_t(index_of(r, g - 1, b))];
          if (b > 0 && e <= 0) e = map[size_t(index_of(r, g, b - 1))];
          if (e < 0) ++holes;
        }
  }
}

}  // namespace rgb
