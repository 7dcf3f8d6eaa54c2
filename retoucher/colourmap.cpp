// The display colour model: gamma, ordered dither, the colour cube and its inverse map,
// grey ramps, the reserved graphics colours and the static 16-colour palette, loaded into
// the window layer's colour table by set_display_colour_map.
#include "retoucher/colourmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imgcommon/layer_extra.h"
#include "qzprintf/qzprintf.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

// Each value from 0 to 15 stands here exactly once; init_vmap inverts the table and would leave
// holes in its order array if one were repeated or left out.
const uint8_t kDitherThreshold[RT_DITHER_CELLS] = {0, 8, 2, 10, 12, 4, 14, 6,
                                                   3, 11, 1, 9, 15, 7, 13, 5};

namespace {

// The index is the drawing colour number. build_cube and build_grey_ramp both put colour j at
// entry j of the table, so reordering these changes what drawing code gets for a given number.
constexpr uint32_t kReservedColours[RT_RESERVED_COLOURS] = {
    0x000000, 0xEEEEEE, 0x888888, 0x000000, 0xFFFF00, 0xAAAAAA, 0x555555, 0xFFFFFF,
    0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFBB, 0xDD0000, 0x00BB00, 0x0000CC};
// The order in which reserved colours are added when the cube leaves too little room: with three
// free entries only colours 3, 7 and 1 go in. It must stay a permutation of 0 to 14.
constexpr int kReservedInsertion[RT_RESERVED_COLOURS] = {3, 7, 1, 2, 6, 5, 11, 12,
                                                         13, 14, 0, 4, 8, 9, 10};
// Levels per colour component for plane counts 3 to 12.
constexpr int kFirstLevelPlanes = 3, kLastLevelPlanes = 12;
// Three planes give 2 levels and so 8 colours; eight planes give 6 levels, 216 colours, which
// leaves 40 of 256 slots; nine give 8 levels, 512 colours.
constexpr int kLevelsByPlanes[] = {2, 2, 3, 4, 5, 6, 8, 10, 12, 16};
constexpr int kGreyFirstSlot = 31, kGreyLastSlot = 254, kGreySlots = 224, kWhiteSlot = 255;
constexpr int kWideGreyBase = 255;  // grey slots of a 512-slot screen
// The last entry holds the final cube colour while build_cube works, and set_vlt_range_colour
// falls back on it when a slot isn't found.
constexpr int kScratchEntry = RT_VLT_ENTRIES - 1;
// Indexed by a grey dither level of 0 to 3. With the reserved colours loaded these slots hold
// 000000, 888888, AAAAAA and FFFFFF, so the greys rise with the level.
constexpr uint8_t kGreyDitherSlots[4] = {0, 2, 5, 7};
constexpr uint16_t kHalf = 0x8000, kMid = 0xB000, kFull = 0xFFFF;
constexpr Vlt_entry kStaticPalette[RT_STATIC_SLOTS] = {
    {0, 0, 0, 0},           {1, kMid, kFull, kMid},  {2, kHalf, kHalf, kHalf},
    {3, kMid, 0, kMid},     {4, kFull, kFull, 0},    {5, kMid, kMid, kMid},
    {6, 0, kMid, kMid},     {7, kMid, kMid, kFull},  {8, kFull, 0, 0},
    {9, 0, kFull, 0},       {10, 0, 0, kFull},       {11, kFull, kMid, kMid},
    {12, kFull, 0, kFull},  {13, kMid, kMid, 0},     {14, 0, kFull, kFull},
    {15, kFull, kFull, kFull}};
// Each row names the four palette slots that one dither mixture may draw on. load_static_palette
// copies the rows and sorts each by kStaticRank before use.
constexpr uint8_t kStaticQuads[RT_STATIC_QUADS][4] = {
    {0, 3, 13, 6},  {10, 3, 7, 6},  {14, 1, 7, 6},  {9, 13, 1, 6},  {8, 3, 13, 11},
    {12, 3, 7, 11}, {15, 1, 7, 11}, {4, 13, 1, 11}, {5, 3, 13, 6},  {5, 3, 7, 6},
    {5, 1, 7, 6},   {5, 13, 1, 6},  {5, 3, 13, 11}, {5, 3, 7, 11},  {5, 1, 7, 11},
    {5, 13, 1, 11}, {0, 3, 10, 6},  {10, 7, 14, 6}, {14, 1, 9, 6},  {9, 13, 0, 6},
    {8, 3, 12, 11}, {12, 7, 15, 11}, {15, 1, 4, 11}, {4, 13, 8, 11}, {0, 8, 13, 3},
    {10, 12, 3, 7}, {14, 15, 7, 1}, {9, 4, 1, 13}};
// Sort key per slot, running broadly from dark to light, with slot 2, which no quad uses, placed
// last.
constexpr uint8_t kStaticRank[RT_STATIC_SLOTS] = {0, 12, 15, 2, 13, 7, 4, 8,
                                                  3, 9, 1, 10, 5, 6, 11, 14};
constexpr int kStaticCells = 32;
constexpr int kStaticCellMask = kStaticCells - 1;

uint8_t gamma_value(double t) { return uint8_t(int(255.0 * t + 0.5)); }

bool is_nine_plane_screen() { return rt().screen_planes >= 9 && !(rt().display_mode & DM_TC); }

int current_picture_window() {
  const Retoucher& r = rt();
  for (int w : {r.selected, r.active})
    if (w >= 0 && w < RT_WINDOWS && is_picture_window(r.windows[size_t(w)])) return w;
  return -1;
}

// Puts each 8-bit component in the high byte of a 16-bit one, so 0xEE becomes 0xEE00;
// colour_distance shifts it back the same way.
Vlt_entry entry_of(int slot, uint32_t rgb) {
  return Vlt_entry{uint16_t(slot), uint16_t(((rgb >> 16) & 0xFF) << 8),
                   uint16_t(((rgb >> 8) & 0xFF) << 8), uint16_t((rgb & 0xFF) << 8)};
}

long colour_distance(const Vlt_entry& e, uint32_t rgb) {
  const long dr = long(e.red >> 8) - long((rgb >> 16) & 0xFF);
  const long dg = long(e.green >> 8) - long((rgb >> 8) & 0xFF);
  const long db = long(e.blue >> 8) - long(rgb & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// Recomputes everything that depends on the gamma or the level count. A negative gamma takes the
// cube's level values from the previous gamma table and then makes the tables linear, with
// exponent 1.
void rebuild_levels(DisplayTables& t, int screen_planes, bool four_in_use) {
  const int L = t.levels;
  const bool negative = t.gamma < 0;
  const std::array<uint8_t, 256> old = t.gamma_table;
  for (int i = 0; i < L; ++i) {
    // L is at least 2 from kLevelsByPlanes, so the division holds. Six levels give 0, 51, 102,
    // 153, 204 and 255.
    const int v = 255 * i / (L - 1);
    t.level_values[size_t(i)] = negative ? old[size_t(v)] : uint8_t(v);
  }
  const double exponent = negative ? 1.0 : 1.0 / t.gamma;
  for (int v = 0; v < 256; ++v) {
    const double tv = std::pow(v / 255.0, exponent);
    t.gamma_table[size_t(v)] = gamma_value(tv);
    // g counts sixteenths of a level. With 6 levels, gamma 1 and v = 128, g is 40 and g - 1 is 2 *
    // 16 + 7, so the eight cells with thresholds 0 to 7 take level 3 and the rest level 2,
    // averaging 2.5. Zero is handled apart because g - 1 would be negative.
    const int g = int((L - 1) * 16 * tv + 0.5);
    for (int p = 0; p < RT_DITHER_CELLS; ++p) {
      int level = 0;
      if (g != 0) level = ((g - 1) & 15) >= kDitherThreshold[p] ? ((g - 1) >> 4) + 1 : (g - 1) >> 4;
      t.dither[size_t(p)][size_t(v)] = uint8_t(std::min(level, L - 1));
    }
  }
  if (screen_planes == 4 && four_in_use) {
    // 255 marks an index that no value reached. The loop below runs downwards, so a gap takes the
    // value of its nearest filled neighbour above.
    t.four_plane.fill(255);
    for (int v = 0; v < 256; ++v) {
      const int at = v + t.gamma22[size_t(v)] - t.gamma_table[size_t(v)];
      if (at >= 0 && at < 256) t.four_plane[size_t(at)] = uint8_t(v);
    }
    t.four_plane[0] = 0;
    for (int n = 254; n >= 1; --n)
      if (t.four_plane[size_t(n)] == 255) t.four_plane[size_t(n)] = t.four_plane[size_t(n) + 1];
  }
}

// Fills the colour cube and places the reserved colours in it; the entry count.
int build_cube(DisplayTables& t, int blue_step) {
  const Retoucher& r = rt();
  const int L = t.levels;
  int d = 0;
  // Until the inverse map is built, slot holds the level code, three bits each for red, green and
  // blue. Red runs fastest, so entry 0 is black and the last entry has the highest levels used.
  for (int b = 0; b < L; b += blue_step)
    for (int g = 0; g < L; ++g)
      for (int rl = 0; rl < L; ++rl)
        t.vlt[size_t(d++)] = Vlt_entry{uint16_t(rl << 6 | g << 3 | b),
                                       uint16_t(t.level_values[size_t(rl)] << 8),
                                       uint16_t(t.level_values[size_t(g)] << 8),
                                       uint16_t(t.level_values[size_t(b)] << 8)};
  int n = 0;
  if ((r.display_mode & DM_IFB) && r.planes < 8) {
    n = t.reserved_count;
  } else {
    // Seven planes have 128 slots and 125 cube colours, so three reserved colours fit; six planes
    // have 64 and 64, so none do.
    const long room = (1L << std::min(r.planes, 16)) - long(L) * L * L;
    n = int(std::min<long>(t.reserved_count, room));
    if (r.display_mode & DM_MIXED_VLT) --n;
  }
  // Keeps the added colours clear of the scratch entry and lifts a negative count to zero: a full
  // 512-colour cube gives 511 - 512 = -1, hence none.
  n = std::max(0, std::min(n, kScratchEntry - d));
  // The reserved colours are written from the last cube entry onwards, so that entry is saved
  // first and put back at the end. With d = 216 and n = 15 they fill 215 to 229 and the saved
  // colour returns at 230.
  t.vlt[kScratchEntry] = t.vlt[size_t(d - 1)];
  for (int i = 0; i < n; ++i)
    t.vlt[size_t(d - 1 + i)] = entry_of(0, kReservedColours[kReservedInsertion[i]]);
  const int m = d - 1 + n;
  const int end = m + 1 <= t.reserved_count ? m : t.reserved_count;
  // Moves the closest match for reserved colour j to entry j, so drawing finds it there even when
  // only a cube colour comes near it. The search starts at j to leave earlier placements alone,
  // and on a tie the later entry wins, which prefers an added colour to an equal cube colour.
  for (int j = 1; j < end; ++j) {
    int best = j;
    long best_d = -1;
    for (int k = j; k < m; ++k) {
      const long dist = colour_distance(t.vlt[size_t(k)], kReservedColours[j]);
      if (best_d < 0 || dist <= best_d) best = k, best_d = dist;
    }
    std::swap(t.vlt[size_t(j)], t.vlt[size_t(best)]);
  }
  t.vlt[size_t(m)] = t.vlt[kScratchEntry];
  t.inverse_cube.fill(0);
  // The level code is read from slot before the entry's position replaces it. Black and the added
  // colours carry code 0 and are skipped; code 0 then maps to entry 0, which is black because the
  // swaps start at 1.
  for (int j = 0; j <= m; ++j) {
    Vlt_entry& e = t.vlt[size_t(j)];
    if (e.slot != 0) t.inverse_cube[e.slot & 511] = uint16_t(j);
    e.slot = uint16_t(j);
  }
  t.vlt[kScratchEntry].slot = uint16_t(kScratchEntry);
  // Switched-off bands are blanked last, so they affect neither the nearest-colour search nor the
  // inverse map.
  for (int j = 0; j <= m; ++j) {
    Vlt_entry& e = t.vlt[size_t(j)];
    if (!(r.display_mode & DM_RED_BAND_ON)) e.red = 0;
    if (!(r.display_mode & DM_GRN_BAND_ON)) e.green = 0;
    if (!(r.display_mode & DM_BLU_BAND_ON)) e.blue = 0;
  }
  return m + 1;
}

void build_grey_ramp(DisplayTables& t, int* count) {
  Retoucher& r = rt();
  const bool colour = r.display_mode & DM_COLOR;
  if (is_nine_plane_screen()) {
    const int w = current_picture_window();
    // The band's map goes into the ramp only when a single picture is open, its first band is set
    // and no slice is being defined; otherwise the ramp shows plain gamma.
    const bool mapped = w >= 0 && r.picture_count == 1 && !(r.display_mode & DM_DEFINING_SLICE) &&
                        r.windows[size_t(w)].bands[0] >= 0;
    for (int i = 0; i < 256; ++i) {
      int v = i;
      if (mapped) v = std::clamp<int>(r.bands[size_t(r.windows[size_t(w)].bands[0])].band_map[size_t(i)], 0, 255);
      const uint16_t g = uint16_t(t.gamma_table[size_t(v)] << 8);
      t.vlt[size_t(kWideGreyBase + i)] = Vlt_entry{uint16_t(kWideGreyBase + i), g, g, g};
    }
    *count = RT_VLT_ENTRIES;
  } else if (r.screen_planes >= 8) {
    if (!colour) {
      int k = 0;
      // 256 greys share 224 slots, and each slot shows the lowest grey that grey_index sends to
      // it: greys 0 and 1 both go to slot 31, which shows 0, and slot 32 shows 2. The position in
      // vlt differs from the slot number, as the reserved entries come first.
      for (int s = kGreyFirstSlot; s <= kGreyLastSlot; ++s) {
        while (k < 255 && t.grey_index[size_t(k)] < s) ++k;
        const uint16_t g = uint16_t(t.gamma_table[size_t(k)] << 8);
        t.vlt[size_t(t.reserved_count + s - kGreyFirstSlot)] = Vlt_entry{uint16_t(s), g, g, g};
        if (k < 255) ++k;
      }
      t.vlt[size_t(t.reserved_count + kGreySlots)] = Vlt_entry{kWhiteSlot, 0xFF00, 0xFF00, 0xFF00};
      *count = t.reserved_count + kGreySlots + 1;
    }
  } else {
    *count = RT_STATIC_SLOTS;
    t.vlt[RT_STATIC_SLOTS - 1] = Vlt_entry{RT_STATIC_SLOTS - 1, kFull, kFull, kFull};
  }
  if (!colour)
    for (int j = 0; j < t.reserved_count; ++j) t.vlt[size_t(j)] = entry_of(j, kReservedColours[j]);
}

// Codes the palette's components in eighths. kHalf would come out as 8, but only slot 2 has it and
// no quad uses that slot.
int static_code(uint16_t component) { return component == 0 ? 0 : component == kMid ? 4 : 8; }

}  // namespace

DisplayTables& display_tables() { return rt().tables; }

uint32_t reserved_colour(int index) {
  return index >= 0 && index < RT_RESERVED_COLOURS ? kReservedColours[index] : 0;
}

const Vlt_entry* static_palette() { return kStaticPalette; }

// Answers 0 and writes nothing while the reserved colours are cleared, unlike reserved_colour.
// With only red given, it receives the packed 0xRRGGBB value.
int get_reserved_colour(int index, int* red, int* green, int* blue) {
  const DisplayTables& t = display_tables();
  if (index < 0 || index >= t.reserved_count) return 0;
  const uint32_t c = kReservedColours[index];
  if (red && green && blue) {
    *red = int(c >> 16 & 0xFF), *green = int(c >> 8 & 0xFF), *blue = int(c & 0xFF);
  } else if (red) {
    *red = int(c);
  }
  return 1;
}

void set_vlt_range_colour(int slot, int first, int last) {
  const DisplayTables& t = display_tables();
  int at = kScratchEntry;
  for (int i = 0; i < kScratchEntry; ++i)
    if (t.vlt[size_t(i)].slot == slot) {
      at = i;
      break;
    }
  if (first < 0 || last < first) return;
  last = std::min(last, first + 255);
  std::vector<Vlt_entry> entries;
  for (int s = first; s <= last; ++s) {
    Vlt_entry e = t.vlt[size_t(at)];
    e.slot = uint16_t(s);
    entries.push_back(e);
  }
  Load_vlt(0, entries.data(), int(entries.size()));
}

// With the count at zero, set_display_colour_map on an 8-plane palette screen builds a 256-colour
// cube, and at its normal end it sets the count back to 15.
void clear_reserved_colours() { display_tables().reserved_count = 0; }

void restore_reserved_colours() {
  DisplayTables& t = display_tables();
  if (t.reserved_count == 0) t.reserved_count = RT_RESERVED_COLOURS;
}

// Fills gamma22 and grey_index, which rebuild_levels and build_grey_ramp read, so it has to run
// before the first set_display_colour_map.
void init_default_gamma() {
  DisplayTables& t = display_tables();
  t.default_gamma = RT_DEFAULT_GAMMA;
  for (int v = 0; v < 256; ++v)
    t.gamma22[size_t(v)] = gamma_value(std::pow(v / 255.0, 1.0 / RT_DEFAULT_GAMMA));
  // Grey 0 goes to slot 31, 128 to 143 and 255 to 254.
  for (int k = 0; k < 256; ++k) t.grey_index[size_t(k)] = uint8_t(kGreySlots * k / 256 + kGreyFirstSlot);
}

int set_display_colour_map() {
  Retoucher& r = rt();
  DisplayTables& t = display_tables();
  const bool colour = r.display_mode & DM_COLOR;
  const bool four_screen = r.screen_planes == 4 && !(r.display_mode & DM_TC);
  int level_planes = r.planes, blue_step = 1;
  if (four_screen && !colour) {
    // Six planes give four levels, matching the four entries of kGreyDitherSlots.
    level_planes = 6;
  } else if (t.reserved_count == 0 && r.screen_planes == 8 && !(r.display_mode & DM_TC)) {
    // Eight levels of red and green with every second blue level make 8 * 8 * 4 = 256 entries,
    // filling the whole table.
    level_planes = 9;
    blue_step = 2;
  }
  level_planes = std::clamp(level_planes, kFirstLevelPlanes, kLastLevelPlanes);
  t.levels = kLevelsByPlanes[level_planes - kFirstLevelPlanes];
  if (level_planes != t.cached_planes || t.gamma != t.cached_gamma) {
    rebuild_levels(t, r.screen_planes, r.planes == 4);
    if (four_screen && !colour) set_grey_dither_tables();
    else set_cube_dither_tables();
    t.cached_planes = level_planes;
    t.cached_gamma = t.gamma;
  }
  // A negative gamma serves for one build. The cache keeps the negative value, so the next call
  // sees a difference and rebuilds with the positive one.
  t.gamma = std::fabs(t.gamma);
  if (r.display_mode & DM_TC) {
    t.static_map_on = false;
    const int w = current_picture_window();
    if (w < 0) return 0;
    for (int i = 0; i < 256; ++i)
      t.tc_ramp[size_t(i)] = Vlt_entry{uint16_t(i), uint16_t(i << 8), uint16_t(i << 8), uint16_t(i << 8)};
    int mode = 0;
    Inq_win_color_mode(w, &mode);
    return Load_vlt_checked(w, mode, t.tc_ramp.data(), 256);
  }
  if (colour && r.planes == 4) {
    set_static_colour_map(0);
    return 0;
  }
  t.static_map_on = false;
  int count = 0;
  // The cube comes first because the grey ramp writes over parts of the same table and may replace
  // the count.
  if (colour || (r.display_mode & DM_MIXED_VLT)) count = build_cube(t, blue_step);
  if (!colour || (r.display_mode & DM_MIXED_VLT)) build_grey_ramp(t, &count);
  const int result = Load_vlt(0, t.vlt.data(), count);
  t.vlt_count = count;
  if (t.reserved_count == 0) t.reserved_count = RT_RESERVED_COLOURS;
  return result;
}

// Limits gamma to between 1.0 and the default. A negative value would end up as 1.0, so a caller
// wanting the linear build calls set_display_colour_map directly.
void apply_gamma() {
  DisplayTables& t = display_tables();
  if (t.gamma < 1.0) t.gamma = 1.0;
  if (t.gamma > t.default_gamma) t.gamma = t.default_gamma;
  set_display_colour_map();
}

void set_cube_dither_tables() { display_tables().grey_dither = false; }
void set_grey_dither_tables() { display_tables().grey_dither = true; }

// The levels form the same 9-bit code that build_cube stored, and inverse_cube turns it into the
// entry's position after the reordering.
int dither_pixel(int x, int y, int red, int green, int blue) {
  const DisplayTables& t = display_tables();
  const auto& d = t.dither[size_t(dither_position(x, y))];
  const int code = d[size_t(red & 0xFF)] << 6 | d[size_t(green & 0xFF)] << 3 | d[size_t(blue & 0xFF)];
  return t.inverse_cube[size_t(code & 511)];
}

int dither_grey_pixel(int x, int y, int value) {
  const DisplayTables& t = display_tables();
  const int level = t.dither[size_t(dither_position(x, y))][size_t(value & 0xFF)];
  return kGreyDitherSlots[level & 3];
}

// Builds the map from a 15-bit colour to a quad and a mixing pattern. It reads t.quads, so
// load_static_palette fills and sorts them first. If memory runs out the map stays empty, which
// the callers test.
void init_vmap() {
  DisplayTables& t = display_tables();
  if (t.static_map.empty()) {
    try {
      t.static_map.assign(RT_STATIC_MAP_CELLS, -1);
    } catch (const std::bad_alloc&) {
      qz_printf(2, "init_vmap: out of memory\n");
      return;
    }
  }
  std::fill(t.static_map.begin(), t.static_map.end(), int16_t(-1));
  int order[RT_DITHER_CELLS];
  for (int p = 0; p < RT_DITHER_CELLS; ++p) order[kDitherThreshold[p]] = p;
  int number = 0;
  // Walks through every way to share 16 cells among four slots, with counts k, i, j and the
  // remainder. That gives 969 patterns, the size of pattern_a and pattern_b.
  for (int k = 0; k <= 16; ++k)
    for (int i = 0; i <= 16 - k; ++i)
      for (int j = 0; j <= 16 - k - i; ++j, ++number) {
        uint16_t a = 0, b = 0;
        for (int n = 0; n < RT_DITHER_CELLS; ++n) {
          const uint16_t bit = uint16_t(1u << order[n]);
          // The two bits of a cell form its selector: the first k cells in threshold order get 0,
          // the next i get 1, the next j get 2 and the rest 3.
          if (n >= k + i + j) a |= bit, b |= bit;
          else if (n >= k + i) b |= bit;
          else if (n >= k) a |= bit;
        }
        t.pattern_a[size_t(number)] = a, t.pattern_b[size_t(number)] = b;
      }
  number = 0;
  // The loops must run in the same order as those above, since number links a map cell to its
  // pattern.
  for (int k = 0; k <= 16; ++k)
    for (int i = 0; i <= 16 - k; ++i)
      for (int j = 0; j <= 16 - k - i; ++j, ++number) {
        const int b = 16 - k - i - j;
        for (int q = 0; q < RT_STATIC_QUADS; ++q) {
          const auto& quad = t.quads[size_t(q)];
          int cell = 0;
          for (int c = 0; c < 3; ++c) {
            auto comp = [&](int slot) {
              const Vlt_entry& e = kStaticPalette[slot];
              return static_code(c == 0 ? e.red : c == 1 ? e.green : e.blue);
            };
            const int s = k * comp(quad[0]) + i * comp(quad[1]) + j * comp(quad[2]) + b * comp(quad[3]);
            // Sixteen cells of at most 8 sum to 128, which scales to 31; all cells at kMid sum to
            // 64 and give 16.
            cell = cell << 5 | ((31 * s + 64) / 128 & kStaticCellMask);
          }
          // The pattern number stays below 1024 and takes the low ten bits. The largest value, 27
          // << 10 | 968 = 28616, fits int16_t, so no real entry equals the -1 of an empty cell.
          t.static_map[size_t(cell)] = int16_t(q << 10 | number);
        }
      }
  // Empty cells copy their neighbour towards the cube's centre, until none is left.
  for (int pass = 0; pass < 4 * kStaticCells; ++pass) {
    bool empty = false;
    for (int rc = 0; rc < kStaticCells; ++rc)
      for (int gc = 0; gc < kStaticCells; ++gc)
        for (int bc = 0; bc < kStaticCells; ++bc) {
          int16_t& e = t.static_map[size_t(rc << 10 | gc << 5 | bc)];
          if (e != -1) continue;
          const int c[3] = {rc, gc, bc};
          int axis = 0;
          for (int a = 1; a < 3; ++a)
            if (std::abs(2 * c[a] - 31) > std::abs(2 * c[axis] - 31)) axis = a;
          int n[3] = {rc, gc, bc};
          n[axis] += c[axis] <= 15 ? 1 : -1;
          e = t.static_map[size_t(n[0] << 10 | n[1] << 5 | n[2])];
          if (e == -1) empty = true;
        }
    if (!empty) break;
  }
  for (int16_t& e : t.static_map)
    if (e == -1) e = 0;
}

int dither_pixel_inverse_map(int x, int y, int red, int green, int blue) {
  const DisplayTables& t = display_tables();
  if (t.static_map.empty()) return 0;
  // Keeps the top five bits of each component, so 200 becomes 25, matching the 32 cells per axis
  // of the map.
  const int e = t.static_map[size_t((red & 0xFF) >> 3 << 10 | (green & 0xFF) >> 3 << 5 | (blue & 0xFF) >> 3)];
  const int pattern = std::min(e & 0x3FF, RT_STATIC_PATTERNS - 1);
  const int quad = std::min(e >> 10 & 0x1F, RT_STATIC_QUADS - 1);
  const uint16_t bit = uint16_t(1u << dither_position(x, y));
  const int selector = ((t.pattern_a[size_t(pattern)] & bit) ? 1 : 0) + ((t.pattern_b[size_t(pattern)] & bit) ? 2 : 0);
  return t.quads[size_t(quad)][size_t(selector)];
}

int load_static_palette(int) {
  DisplayTables& t = display_tables();
  for (int q = 0; q < RT_STATIC_QUADS; ++q) {
    auto& quad = t.quads[size_t(q)];
    for (int i = 0; i < 4; ++i) quad[size_t(i)] = kStaticQuads[q][i];
    // Selectors 0 to 3 then follow the rank: {0, 3, 13, 6} becomes {0, 3, 6, 13}. The sort must
    // come before init_vmap, which computes each mixture from the sorted order.
    std::stable_sort(quad.begin(), quad.end(),
                     [](uint8_t a, uint8_t b) { return kStaticRank[a] < kStaticRank[b]; });
  }
  init_vmap();
  // Without a map the palette isn't loaded, and set_static_colour_map leaves static_map_on false.
  if (t.static_map.empty()) return 0;
  Load_vlt(0, kStaticPalette, RT_STATIC_SLOTS);
  return 1;
}

void set_static_colour_map(int screen) {
  load_static_palette(screen);
  display_tables().static_map_on = !display_tables().static_map.empty();
}
