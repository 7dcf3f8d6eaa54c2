// Neighbourhood filters of the active picture window's bands: the directional edge detector
// at eight orientations, the Laplacian edge enhancement, the box smoothing of 2 to 9 pixels,
// and the Roberts and Sobel edge detectors. Each kernel reads a band's pixels and writes the
// result into another buffer (the band's undo buffer), whole rows at a time.
#pragma once

#include <cstdint>

// Kernel status codes.
constexpr int FILTER_DONE = 0, FILTER_BAD_ORIENTATION = -2, FILTER_ZERO_KERNEL = -101,
              FILTER_TOO_SMALL = -102, FILTER_NO_OFFSETS = -103, FILTER_NO_BUFFER = -104;

// The 3 x 3 kernel (rows top to bottom) of the directional detector for an angle in
// degrees: the base kernel's outer ring turned clockwise by round(angle / 45) places.
// FILTER_BAD_ORIENTATION when that index is outside 0..8.
int directional_kernel(double degrees, const int32_t base[9], int32_t out[9]);
// The base form: 1 1 1 / 0 0 0 / -1 -1 -1.
extern const int32_t kDirectionalBase[9];

int edge_det_l(const uint8_t* source, uint8_t* destination, int rows, int columns,
               const int16_t* map, double degrees, const int32_t base[9]);
int edge_enh_l(const uint8_t* source, uint8_t* destination, int rows, int columns,
               const int16_t* map, int weight);
int smoothing_l(const uint8_t* source, uint8_t* destination, int rows, int columns,
                int kernel_rows, int kernel_columns);
int roberts_l(const uint8_t* source, uint8_t* destination, int rows, int columns,
              const int16_t* map);
int sobel_l(const uint8_t* source, uint8_t* destination, int rows, int columns,
            const int16_t* map);

void cmd_edge_det();
void cmd_edge_enh();
void cmd_smoothing();
int roberts_command();
int sobel_command();
void cmd_roberts();
void cmd_sobel();
