// Sixteen-colour ordered dithering: the 27 colour sets sorted by brightness, the 35 ways
// of splitting a 2 x 2 cell between four colours, the map from 15-bit colours to a set and
// a split (with the gaps filled from neighbouring entries), and the row drawing.

#include "scout/vga16.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "forms/layer.h"
#include "qzprintf/qzprintf.h"

namespace {

// Replaces the costly search for a mixture by one table lookup per pixel. The table is built on
// the first successful init_vga16_display and kept in a static state; an entry names a colour set
// and a pattern, whose two bit masks give each pixel of the cell an index from 0 to 3 into the
// set. put_row_vga16 looks up each pixel through vga16_index_at and passes the finished row to the
// window layer. Neither of these builds the table, so initialisation must come first: without it
// the row is not drawn and the lookup returns -1.
constexpr int kVgaWarning = 2;
constexpr uint16_t kUndefined = 0xFFFF;
// An entry holds the set above bit 10 and the pattern below. The largest is 26 * 1024 + 34 =
// 26658, so none can be mistaken for kUndefined.
constexpr int kSetShift = 10;
constexpr int kPatternMask = 1023;
constexpr int kVgaIndexPlaneMask = 255;

// The 16 display colours, 16-bit components.
constexpr uint16_t kColours[VGA16_COLOURS][3] = {
    {0, 0, 0},           {32768, 0, 0},       {0, 32768, 0},       {32768, 32768, 0},
    {0, 0, 32768},       {32768, 0, 32768},   {0, 32768, 32768},   {49152, 49152, 49152},
    {32768, 32768, 32768}, {65535, 0, 0},     {0, 65535, 0},       {65535, 65535, 0},
    {0, 0, 65535},       {65535, 0, 65535},   {0, 65535, 65535},   {65535, 65535, 65535}};

// The colour sets as stored, before sorting.
constexpr uint8_t kSets[VGA16_SETS][4] = {
    {1, 0, 2, 6},   {1, 0, 5, 6},   {0, 5, 4, 6},   {1, 3, 2, 6},    {1, 3, 5, 6},   {3, 5, 8, 6},
    {5, 1, 3, 11},  {5, 1, 13, 11}, {1, 13, 9, 11}, {5, 8, 3, 7},    {5, 3, 11, 7},  {5, 13, 11, 7},
    {13, 15, 11, 7}, {5, 4, 6, 14}, {5, 4, 13, 14}, {4, 13, 12, 14}, {5, 8, 6, 7},   {5, 6, 14, 7},
    {5, 13, 14, 7}, {13, 15, 14, 7}, {3, 2, 6, 14}, {3, 2, 11, 14},  {2, 11, 10, 14}, {3, 8, 6, 7},
    {3, 6, 14, 7},  {3, 11, 14, 7}, {11, 15, 14, 7}};

// Cell bits in the order a cell is filled: the diagonal first.
constexpr uint8_t kFillOrder[4] = {1, 8, 2, 4};

struct Vga16 {
  bool built = false;
  uint8_t sets[VGA16_SETS][4];
  uint8_t mask_a[VGA16_PATTERNS], mask_b[VGA16_PATTERNS];
  std::vector<uint16_t> map;
  uint8_t levels[VGA16_COLOURS][3];
  std::vector<uint8_t> row;
};

Vga16& vga_state() {
  static Vga16 v;
  return v;
}

// Weighs red, green and blue 3 : 6 : 1. The largest result, 655350 for white, needs more than 16
// bits.
int32_t brightness(int c) {
  return (int32_t(kColours[c][0]) + 2 * int32_t(kColours[c][1])) * 3 + int32_t(kColours[c][2]);
}

// Contribution to a mixture on a scale of 0 to 10, not in proportion to the component: 32768
// counts as 2, not 5.
int level_of(uint16_t v) {
  switch (v) {
    case 32768: return 2;
    case 49152: return 5;
    case 65535: return 10;
    default: return 0;
  }
}

uint8_t byte_level(uint16_t v) {
  switch (v) {
    case 65535: return 255;
    case 49152: return 128;
    case 32768: return 48;
    default: return 0;
  }
}

// Each component must be within 0 to 31; a larger one would run into its neighbour's bits.
int at(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

// Fills every undefined entry from its neighbours, in passes, until none is left.
void fill_gaps(std::vector<uint16_t>& map) {
  // Each pass first marks the gaps that touch a defined entry and only then fills them. Filling
  // reads the map as it changes, so an entry may copy one filled a moment before, and the scan
  // order affects the result.
  std::vector<uint8_t> marked(map.size());
  for (;;) {
    bool undefined = false, any_marked = false;
    std::fill(marked.begin(), marked.end(), 0);
    for (int r = 31; r >= 0; --r)
      for (int g = 31; g >= 0; --g)
        for (int b = 31; b >= 0; --b) {
          if (map[at(r, g, b)] != kUndefined) continue;
          undefined = true;
          const int idx[3] = {r, g, b};
          for (int axis = 0; axis < 3 && !marked[at(r, g, b)]; ++axis)
            for (int step : {-1, 1}) {
              int n[3] = {idx[0], idx[1], idx[2]};
              n[axis] += step;
              if (n[axis] < 0 || n[axis] > 31) continue;
              if (map[at(n[0], n[1], n[2])] != kUndefined) {
                marked[at(r, g, b)] = 1;
                any_marked = true;
                break;
              }
            }
        }
    // The second test ends the loop for a map with no defined entry at all, which could never be
    // filled.
    if (!undefined || !any_marked) return;
    for (int r = 31; r >= 0; --r)
      for (int g = 31; g >= 0; --g)
        for (int b = 31; b >= 0; --b) {
          if (!marked[at(r, g, b)]) continue;
          const int idx[3] = {r, g, b};
          // The largest component, ties going to red and then green: (10, 20, 5) looks along green
          // first, at 19 and then at 21.
          const int major = (r >= g && r >= b) ? 0 : (g >= r && g >= b) ? 1 : 2;
          auto take = [&](int axis, int step) {
            int n[3] = {idx[0], idx[1], idx[2]};
            n[axis] += step;
            if (n[axis] < 0 || n[axis] > 31) return false;
            const uint16_t v = map[at(n[0], n[1], n[2])];
            if (v == kUndefined) return false;
            map[at(r, g, b)] = v;
            return true;
          };
          if (take(major, -1) || take(major, 1)) continue;
          // After the main axis, darker neighbours on any axis are preferred to lighter ones. A
          // marked entry has at least one defined neighbour, so one of these attempts succeeds.
          if (take(0, -1) || take(1, -1) || take(2, -1)) continue;
          if (!take(0, 1) && !take(1, 1)) take(2, 1);
        }
  }
}

bool build_vga16_map(Vga16& v) {
  for (int s = 0; s < VGA16_SETS; ++s)
    for (int i = 0; i < 4; ++i) v.sets[s][i] = kSets[s][i];
  // Sorts each set from dark to bright by exchanges: the first, 1, 0, 2, 6, becomes 0, 1, 2, 6.
  // The pattern counts refer to these sorted positions.
  for (int s = 0; s < VGA16_SETS; ++s)
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 4; ++b)
        if (brightness(v.sets[s][b]) < brightness(v.sets[s][a])) std::swap(v.sets[s][a], v.sets[s][b]);
  int counts[VGA16_PATTERNS][4];
  int p = 0;
  // Runs through each way of writing 4 as k + l + i + j, 35 in all, which is the size of the
  // pattern arrays.
  for (int k = 0; k <= 4; ++k)
    for (int l = 0; l <= 4 - k; ++l)
      for (int i = 0; i <= 4 - k - l; ++i) {
        const int j = 4 - k - l - i;
        uint8_t a = 0, b = 0;
        // The first k pixels in fill order keep both bits clear and show colour 0; the next l get
        // bit a (1), the next i bit b (2) and the last j both (3). With k = 2, l = 1, i = 0, j = 1
        // the masks are a = 6 and b = 4.
        int pos = k;
        for (int n = 0; n < l; ++n) a |= kFillOrder[pos++];
        for (int n = 0; n < i; ++n) b |= kFillOrder[pos++];
        for (int n = 0; n < j; ++n) {
          a |= kFillOrder[pos];
          b |= kFillOrder[pos++];
        }
        v.mask_a[p] = a;
        v.mask_b[p] = b;
        counts[p][0] = k;
        counts[p][1] = l;
        counts[p][2] = i;
        counts[p][3] = j;
        ++p;
      }
  try {
    v.map.assign(VGA16_MAP_SIZE, kUndefined);
  } catch (const std::bad_alloc&) {
    qz_printf(kVgaWarning, "init_vmap: out of memory\n");
    return false;
  }
  for (int q = 0; q < VGA16_PATTERNS; ++q)
    for (int s = 0; s < VGA16_SETS; ++s) {
      int index[3];
      for (int c = 0; c < 3; ++c) {
        int mix = 0;
        for (int n = 0; n < 4; ++n) mix += counts[q][n] * level_of(kColours[v.sets[s][n]][c]);
        // Scales a mix of 0 to 40 to 0 to 31 with rounding: half black and half white mix to 20,
        // which gives 16.
        index[c] = (31 * mix + 20) / 40;
      }
      // Several mixtures can land on one entry; the last one written stays.
      v.map[at(index[0], index[1], index[2])] = uint16_t((s << kSetShift) + q);
    }
  fill_gaps(v.map);
  for (int c = 0; c < VGA16_COLOURS; ++c)
    for (int k = 0; k < 3; ++k) v.levels[c][k] = byte_level(kColours[c][k]);
  return true;
}

}  // namespace

int init_vga16_display() {
  Vga16& v = vga_state();
  // After a failed build the flag stays false, so the next call tries again.
  if (!v.built) v.built = build_vga16_map(v);
  return v.built ? 1 : 0;
}

int vga16_map_entry(int red5, int green5, int blue5) {
  if (!init_vga16_display()) return -1;
  // Only the low five bits count, so 32 is read as 0.
  return vga_state().map[at(red5 & 31, green5 & 31, blue5 & 31)];
}

int vga16_index_at(int x, int row, uint8_t red, uint8_t green, uint8_t blue) {
  Vga16& v = vga_state();
  if (!v.built) return -1;
  const uint16_t e = v.map[at(red / 8, green / 8, blue / 8)];
  const int p = e & kPatternMask, s = e >> kSetShift;
  // The cell position comes from the window coordinates, not from the start of the row, so pieces
  // drawn separately join without a break in the pattern.
  const uint8_t bit = uint8_t(1u << (2 * (row & 1) + (x & 1)));
  const int index = ((v.mask_a[p] & bit) ? 1 : 0) + ((v.mask_b[p] & bit) ? 2 : 0);
  return v.sets[s][index] + VGA16_FIRST_INDEX;
}

void put_row_vga16(int win, int x0, int x1, int row, const uint8_t* red, const uint8_t* green,
                   const uint8_t* blue) {
  Vga16& v = vga_state();
  if (!v.built || x1 < x0) return;
  const size_t n = size_t(x1 - x0 + 1);
  // The buffer is kept between calls and only grows. If it cannot, the row is left undrawn.
  if (v.row.size() < n + 4) {
    try {
      v.row.resize(n + 4);
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  for (int x = x0; x <= x1; ++x) {
    const size_t i = size_t(x - x0);
    v.row[i] = uint8_t(vga16_index_at(x, row, red[i], green[i], blue[i]));
  }
  Put_index_block(win, kVgaIndexPlaneMask, x0, row, x1, row, v.row.data());
}

void vga16_colour_levels(int colour, uint8_t* red, uint8_t* green, uint8_t* blue) {
  init_vga16_display();
  // Only the low four bits of the colour count. If the map could not be built, the levels are
  // still the zeros of static storage.
  const uint8_t* l = vga_state().levels[colour & 15];
  *red = l[0];
  *green = l[1];
  *blue = l[2];
}
