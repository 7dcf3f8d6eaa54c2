// The display colour model: the fifteen reserved graphics colours, the display gamma and
// its tables, the 4x4 ordered-dither tables, the colour cube with its inverse map, the
// grey ramps, and the fixed 16-colour palette with its inverse map for colour on 16-colour
// screens. The pixel writers and the drawing read these tables; every change of planes,
// gamma, band maps or colour mode calls set_display_colour_map afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "forms/layer.h"

constexpr int RT_RESERVED_COLOURS = 15;
constexpr int RT_VLT_ENTRIES = 512;
constexpr int RT_DITHER_CELLS = 16;
constexpr int RT_STATIC_SLOTS = 16;
constexpr int RT_STATIC_QUADS = 28;
constexpr int RT_STATIC_PATTERNS = 969;
constexpr int RT_STATIC_MAP_CELLS = 32768;
constexpr double RT_DEFAULT_GAMMA = 2.2;

struct DisplayTables {
  int reserved_count = 0;
  std::array<Vlt_entry, RT_VLT_ENTRIES> vlt{};
  int vlt_count = 0;
  std::array<Vlt_entry, 256> tc_ramp{};
  double gamma = RT_DEFAULT_GAMMA;
  double default_gamma = RT_DEFAULT_GAMMA;
  std::array<uint8_t, 256> gamma_table{};
  std::array<uint8_t, 256> gamma22{};
  std::array<uint8_t, 16> level_values{};
  int levels = 0;
  std::array<std::array<uint8_t, 256>, RT_DITHER_CELLS> dither{};
  std::array<uint16_t, 512> inverse_cube{};
  std::array<uint8_t, 256> grey_index{};
  std::array<uint8_t, 256> four_plane{};
  // Which dithering the writers use.
  bool grey_dither = false;
  bool static_map_on = false;
  // The static 16-colour palette's inverse map (empty until first needed).
  std::vector<int16_t> static_map;
  std::array<uint16_t, RT_STATIC_PATTERNS> pattern_a{}, pattern_b{};
  std::array<std::array<uint8_t, 4>, RT_STATIC_QUADS> quads{};
  // The last build.
  int cached_planes = -1;
  double cached_gamma = 0.0;
};

// The 4x4 threshold matrix, row y mod 4, column x mod 4.
extern const uint8_t kDitherThreshold[RT_DITHER_CELLS];
inline int dither_position(int x, int y) { return (y & 3) * 4 + (x & 3); }

DisplayTables& display_tables();
// The reserved colour index as a packed 0xRRGGBB value (never read past the table).
uint32_t reserved_colour(int index);

int get_reserved_colour(int index, int* red, int* green, int* blue);
void set_vlt_range_colour(int slot, int first, int last);
void clear_reserved_colours();
void restore_reserved_colours();
void init_default_gamma();
int set_display_colour_map();
void apply_gamma();
int dither_pixel(int x, int y, int red, int green, int blue);
int dither_grey_pixel(int x, int y, int value);
int dither_pixel_inverse_map(int x, int y, int red, int green, int blue);
void init_vmap();
int load_static_palette(int screen);
void set_cube_dither_tables();
void set_grey_dither_tables();
void set_static_colour_map(int screen);
// The static palette's slot colours (16-bit components).
const Vlt_entry* static_palette();

// Keyins.
void cmd_linearize();
void cmd_test_gamma();
