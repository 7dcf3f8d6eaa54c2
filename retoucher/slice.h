// Density slicing: levels of one band of a picture window shown in colour-table colours
// through the band's slice table, defined by hand from the reserved colours window or by
// dividing a level range into spectrum colours of equal width or equal count, and a
// sliced band turned into a true-colour image.
#pragma once

#include <cstdint>

constexpr int SLICE_ROWS = 3, SLICE_COLUMNS = 12;
extern const int16_t kReservedPalette[SLICE_ROWS][SLICE_COLUMNS];

// The palette slot a point (x, y) of the reserved colours window names.
int palette_slot_at(int x, int y);
// Levels a..b of a slice table in n spectrum slices (n 12 or 6); the others -1.
void slice_equal_width(int16_t* table, int a, int b, int n);
void slice_equal_count(int16_t* table, const int32_t* histogram, int a, int b, int n);
// The first and last levels with counts: 0 when there is none.
int histogram_extent(const int32_t* histogram, int* first, int* last);

int open_reserved_colours_window();
void draw_reserved_colours();
int pick_slice_colour();
int set_slice_band(int band);
void enter_mixed_colour_mode();
void leave_mixed_colour_mode();
bool any_window_sliced();
void add_density_slice(int colour, int minimum, int maximum);
void end_slice_definition();

void cmd_show_reserved();
void cmd_define_density_slice();
void cmd_density_slice_on();
void cmd_density_slice_off();
void cmd_reset_density_slice();
void cmd_density_slice_color_edit();
void cmd_density_slice_to_3_bands();
void cmd_spectrum12_full();
void cmd_spectrum12_clip();
void cmd_spectrum6_full();
void cmd_spectrum6_clip();
void cmd_ramp12_full();
void cmd_ramp12_clip();
void cmd_ramp6_full();
void cmd_ramp6_clip();
