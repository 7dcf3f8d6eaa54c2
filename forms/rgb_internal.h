// The colour-table library's own state and tables, shared by its source units: the
// display mode, the display header, the 4-bit mode's tetrahedra, weight masks and inverse
// colour map, the 8-bit mode's cube and threshold rows, and the gamma tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forms/rgb.h"

namespace rgb {

constexpr double kDefaultGamma = 2.05, kMode4Gamma = 2.37;

// 4-bit mode: the 16 device colours in palette slots 16-31.
constexpr int kVgaFirstSlot = 16, kVgaColours = 16;
constexpr int kTetrahedra = 27, kCombinations = 969, kWeights = 16;
constexpr int kMapEntries = 32768;
// The device colours' components as levels 0-3 (0, 128, 192, 255).
constexpr uint8_t kColourLevels[kVgaColours][3] = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {2, 2, 2},
    {1, 1, 1}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}, {0, 0, 3}, {3, 0, 3}, {0, 3, 3}, {3, 3, 3}};
constexpr int kLevelTenths[4] = {0, 2, 5, 10};      // linear intensity, for mixing
constexpr int kLevelSearch[4] = {0, 51, 128, 255};  // for the nearest-colour search
constexpr int kLevelDevice[4] = {0, 128, 192, 255};
struct SearchLevels {
  int v[kVgaColours][3];
  constexpr SearchLevels() : v() {
    for (int i = 0; i < kVgaColours; ++i)
      for (int c = 0; c < 3; ++c) v[i][c] = kLevelSearch[kColourLevels[i][c]];
  }
  constexpr const int* operator[](int i) const { return v[i]; }
};
constexpr SearchLevels kSearchLevels;
// The sets of four colours that divide the colour cube, before sorting.
constexpr uint8_t kTetraSets[kTetrahedra][4] = {
    {0, 1, 2, 6},   {0, 1, 5, 6},   {0, 4, 5, 6},   {1, 2, 6, 3},   {1, 5, 6, 3},
    {5, 6, 3, 8},   {1, 5, 3, 11},  {1, 5, 13, 11}, {1, 9, 13, 11}, {5, 3, 8, 7},
    {5, 3, 7, 11},  {5, 13, 7, 11}, {13, 7, 11, 15}, {4, 5, 6, 14}, {4, 5, 13, 14},
    {4, 12, 13, 14}, {5, 6, 8, 7},  {5, 6, 14, 7},  {5, 13, 14, 7}, {13, 14, 7, 15},
    {2, 6, 3, 14},  {2, 3, 14, 11}, {2, 10, 14, 11}, {6, 3, 8, 7},  {6, 3, 14, 7},
    {3, 14, 7, 11}, {14, 7, 11, 15}};

// 8-bit mode: the 6 x 6 x 6 cube in slots 20-235.
constexpr int kCubeLevels = 6, kCubeEntries = 216, kCubeFirstSlot = 20;
constexpr int kCubeStep16 = 0x3333, kCubeStep8 = 51;
constexpr int kGamma8Top = 80;
constexpr int kBayerRows = 16;
constexpr int kNearestRow8 = 7;
// The rank of each position of the 4 x 4 ordered dither, by (y & 3, x & 3).
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// 15-bit mode: 8 threshold rows by the 8-level matrix.
constexpr int kMatrixLevels = 8;
constexpr int kNearestRow15 = 3;
constexpr uint8_t kMatrix8[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

constexpr size_t kBandBufferBytes = 65536;

struct State {
  int mode = kRgbModeNone;
  bool true_colour_on = false;
  std::vector<uint8_t> dib_header;
  // 4-bit mode.
  uint8_t tetra[kTetrahedra][4] = {};    // colour numbers, darkest first
  uint16_t masks[kCombinations][2] = {};  // position masks of each weight combination
  std::vector<int16_t> vmap;              // tetrahedron x 1024 + combination, built once
  uint8_t device[kVgaColours][3] = {};    // the device colours of slots 16-31
  // 8-bit mode.
  uint8_t gamma8[256] = {};
  uint8_t thresh8[kBayerRows][256] = {};
  uint8_t cube[512] = {};
  uint16_t red8[kBayerRows][256] = {}, green8[kBayerRows][256] = {};
  // 15- and 24-bit modes.
  uint8_t gamma[256] = {};
  uint8_t thresh15[kMatrixLevels][256] = {};
  std::vector<uint8_t> row_buffer;
  std::vector<uint8_t> band_buffer;
};
State& state();

// truncate(pow(v / 255, 1 / gamma) x top + 0.5), kept within 0-top.
int gamma_of(int v, double gamma, int top);
// 4-bit mode tables (rgb_vmap.cpp).
void sort_tetrahedra();
void init_vmap();
// The growable buffer of the row and band routines; null when it cannot be had.
uint8_t* Get_row_buffer(size_t bytes);

}  // namespace rgb
