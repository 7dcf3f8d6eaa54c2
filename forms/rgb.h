// The colour-table library beside the window layer: red-green-blue images (three planes
// of 8-bit samples) shown in a layer window on 4-, 8-, 15- and 24-bit screens. RGB_init
// chooses a display mode for the window's depth and builds its tables (an inverse colour
// map over the 16 device colours, a 6 x 6 x 6 colour cube, or gamma tables dithered to 5
// bits per component); the lookups and the display routines then work in the mode of the
// latest RGB_init. Library forms_rgb.
#pragma once

#include <cstdint>

// Display modes.
constexpr int kRgbModeNone = 0, kRgbMode4 = 4, kRgbMode8 = 8, kRgbMode15 = 15, kRgbMode24 = 24;

// The gamma the tables are built for: 2.05 until the program sets it (before RGB_init).
// Choosing the 4-bit mode sets it to 2.37.
extern double RGB_gamma_value;

// Chooses the mode for min(planes, screen depth) and builds its tables: 4 for 4-7
// planes, 8 for 8-14, 24 for 15 and more (mode 15 below 24 planes, 24 from 24). 0 with
// too few planes (a warning) or when the tables cannot be made; the mode is then none.
int RGB_init(int window, int planes);
// Puts the window into true-colour mode when the mode is 15 or 24; 0, or -1 for no window.
int RGB_win_init(int window);
// The current display mode (kRgbMode...).
int RGB_mode();

// truncate(pow(v / 255, 1 / gamma) x 255 + 0.5).
int RGB_gamma(int value);

// Colour values: palette slots in modes 4 and 8, 0x00BBGGRR in modes 15 and 24. Before
// RGB_init they are 0.
uint32_t RGB_nearest(int red, int green, int blue);                 // without dither
uint32_t RGB_dither(int x, int y, int red, int green, int blue);    // at window pixel x, y
// The same under the names the material editor's chooser uses: the pixel value of a
// colour, and of a colour at window pixel x, y.
uint32_t RGB_to_pixel(int red, int green, int blue);
uint32_t RGB_to_pixel_at(int x, int y, int red, int green, int blue);
// The colour a value stands for (8-bit components); zeros before RGB_init.
void RGB_components(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue);

// Display routines: 0, or -1 when nothing is drawn before RGB_init, for a window that does
// not exist, an empty rectangle or a buffer that cannot be had; a hidden or collapsed
// window gives 0 and nothing is drawn. The planes point at the samples of pixel (x1, y1).
// The image rectangle x1-x2, y1-y2; a row further down is `stride` bytes on.
int RGB_put_block(int window, int x1, int x2, int y1, int y2, const uint8_t* red,
                  const uint8_t* green, const uint8_t* blue, int stride);
// Rows y1-y2 all from the same one row of samples.
int RGB_put_band(int window, int x1, int x2, int y1, int y2, const uint8_t* red,
                 const uint8_t* green, const uint8_t* blue);
// The same as RGB_put_band: the one row of samples drawn into every row y1-y2.
int RGB_put_rows(int window, int x1, int x2, int y1, int y2, const uint8_t* red,
                 const uint8_t* green, const uint8_t* blue);
// One row.
int RGB_put_row(int window, int x1, int x2, int y, const uint8_t* red, const uint8_t* green,
                const uint8_t* blue);
// The colour values of pixels x1-x2 of row y into `buffer`: one byte each in modes 4 and
// 8, four (red, green, blue, 0) in modes 15 and 24.
int RGB_convert_row(uint8_t* buffer, int x1, int x2, int y, const uint8_t* red,
                    const uint8_t* green, const uint8_t* blue);
