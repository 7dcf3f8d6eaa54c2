// Conversion of a colour picture's three bands in place between red, green, blue and
// intensity, hue, saturation (a hexcone of six 42-step hue segments, hue 0 to 251), through
// lookup tables made at the first conversion and kept for the run.
#pragma once

#include <cstdint>
#include <vector>

struct IhsTables {
  std::vector<uint8_t> ratio;       // 256 x 256: [a][d]
  std::vector<uint8_t> saturation;  // 256 x 256: [maximum][minimum]
  std::vector<float> max_even, max_odd, mid_even, mid_odd;  // 42 x 256: [step][saturation]
  std::vector<int> limit_even, limit_odd;                   // 42 x 256
  int triple[256] = {};
};

IhsTables make_ihs_tables();

// Convert rows x columns pixels in place, each band read through its lookup table (the low
// byte of each entry); band 1 gets I (or red), band 2 H (green), band 3 S (blue). 0.
int rgb_to_ihs(uint8_t* band1, uint8_t* band2, uint8_t* band3, const int16_t* table1,
               const int16_t* table2, const int16_t* table3, int rows, int columns);
int ihs_to_rgb(uint8_t* band1, uint8_t* band2, uint8_t* band3, const int16_t* table1,
               const int16_t* table2, const int16_t* table3, int rows, int columns);

void cmd_rgbihs();
void cmd_ihsrgb();
