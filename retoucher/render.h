// Drawing picture windows: draw_window_area composes the display matrix of the window
// selected for drawing, chooses display values for the screen and display state, runs the
// pixel writer and then the draw hooks; plus image-space lines, band-map tables for
// repainting from memory, and the redraw and refresh of the windows showing some bands.
#pragma once

#include <cstdint>

#include "retoucher/display.h"

using DrawHook = void (*)(int x0, int y0, int x1, int y1);

void draw_window_area(int x0, int y0, int x1, int y1);
int add_draw_hook(DrawHook hook);
void remove_draw_hook(DrawHook hook);
int find_draw_hook(DrawHook hook);
void map_band_tables(const int16_t* red, const int16_t* green, const int16_t* blue,
                     uint16_t* red_out, uint16_t* green_out, uint16_t* blue_out);
void draw_image_line(int window, int colour, int x0, int y0, int x1, int y1, int dots);
void draw_zoomed_dot_line(int window, int colour, int x0, int y0, int x1, int y1, int n);
void draw_wide_line(int window, int colour, int x0, int y0, int x1, int y1, int width);
int tile_draw_callback(int id, DrawRequest* request);
// Whether the oldest queued button event is the reset click (taken when it is): what stops
// a pass over tiles.
int take_reset_click();
// The display matrix of a picture window (its red band's matrix, data offset, zoom, centre).
void window_display_matrix(int window, double out[16]);

// Windows 39 down to 0 that show a band of the mask (-1 all bands).
void redraw_band_windows(int mask);
void redraw_colour_band_windows(int mask);
void refresh_band_windows(int mask);
void refresh_colour_windows(int mask);
void refresh_picture_windows(int mask);
void reload_band_colour_maps(int mask);
// Asks which band of the active window a command works on: 8 red, 9 green, 10 blue, 0 none.
int select_band(const char* command, int* band);
void get_display_limits(int* frame_width, int* caption_height, int* image_width,
                        int* image_height);

// Keyins.
void cmd_draw_vector_c();
void cmd_draw_vector_s();
void cmd_draw_symbol();
void cmd_test_gamma();
