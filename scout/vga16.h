// Pictures on 16-colour screens: the 16 display colours (window colour indices 16-31)
// mixed by ordered dithering over 2 x 2 cells, each cell up to four colours of one of 27
// colour sets in proportions that approximate the wanted colour.
#pragma once

#include <cstdint>

constexpr int VGA16_COLOURS = 16;
constexpr int VGA16_FIRST_INDEX = 16;
constexpr int VGA16_SETS = 27;
constexpr int VGA16_PATTERNS = 35;
constexpr int VGA16_MAP_SIZE = 32 * 32 * 32;

// Builds the mixing map (once); 1 when it exists.
int init_vga16_display();
// Pixels x0..x1 of one row, dithered; the planes hold the row from x0 on.
void put_row_vga16(int win, int x0, int x1, int row, const uint8_t* red, const uint8_t* green,
                   const uint8_t* blue);

// What the map holds, for tests: the map entry of a 15-bit colour (set * 1024 + pattern)
// and the window colour index the dither gives a colour at a pixel.
int vga16_map_entry(int red5, int green5, int blue5);
int vga16_index_at(int x, int row, uint8_t red, uint8_t green, uint8_t blue);
// The 8-bit level of a display colour's component for the colour table.
void vga16_colour_levels(int colour, uint8_t* red, uint8_t* green, uint8_t* blue);
