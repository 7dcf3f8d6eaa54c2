// retoucher's window and band records at work: freeing and finding bands, the coordinate
// conversions of a picture window, opening, naming, activating and closing windows, and
// the debug dumps of the records. Also the entry points the later parts of the editor fill
// (drawing, reading a start image, the defaults file, the save question).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "retoucher/retoucher.h"

void clear_band(int band);
void free_band(int band);
void free_window_bands(int window);
int find_free_band(int start);
int band_mask(int red, int green, int blue);
void set_window_modified(int window, int value);
void reset_band_matrix(int band);
void apply_orientation(int band);

// Conversions on the selected window and its red band's matrix.
void window_to_image_xy(int wx, int wy, double* x, double* y);
void window_to_image_pixel(int wx, int wy, int* x, int* y);
void window_to_file_pixel(int wx, int wy, int* x, int* y);
void image_to_window_xy(double x, double y, int* wx, int* wy);
void image_to_window_pixel(int x, int y, int* wx, int* wy);
void file_to_window_pixel(int fx, int fy, int* wx, int* wy);
// A world point as an image pixel, each coordinate cut toward zero; false (and 0, 0) when
// either is no number an int holds.
bool world_to_image_pixel(double size, double origin_x, double origin_y, double x, double y,
                          int* px, int* py);
// v cut toward zero into *out; false when v is not finite or lies beyond the int range.
bool truncated_coordinate(double v, int* out);
void center_window_data();
double fit_image_to_screen(int* width, int* height);

int open_picture_window(int width, int height, int x, int y);
// A detail window at (x, y) showing an area around a file point of the source window's
// bands at a zoom of at least the minimum: the new window, or -1 when the copy failed (the
// window then stays open, empty).
int open_detail_window(int x, int y, int width, int height, int area_width, int area_height, int file_x,
                       int file_y, double minimum_zoom, int source);
void close_window(int window);
// Forwarders of close_window, named for what their callers close.
void close_overview_window(int window);
void close_image_window(int window);
void close_image_windows();
void clear_backdrop_window();
void repaint_backdrop_windows();
void update_window_geometry();
void activate_selected_window();
void deactivate_active_window();
void make_selected_window_active();
void activate_next_picture_window();
int find_overview_window(int window);
// Hands the scatter-plot window (when there is one) an area of itself and the active
// window's bands to show.
void update_splot_window(int x0, int y0, int x1, int y1);
// Draws a scatter plot of the three planes: the plot is not drawn in this editor.
void splot_update(int window, int x0, int y0, int x1, int y1, const uint8_t* red, const uint8_t* green,
                  const uint8_t* blue, const char* const names[3], const int32_t area[4]);
void make_window_name(int window);
void update_window_titles(int mask);

// How the command line's last image is read.
enum StartRead { START_READ_RGB, START_READ_GREY, START_READ_BILEVEL };
void show_image_file(const std::string& path, StartRead how);
// The defaults file, opened by the start-up.
void read_defaults_file(FILE* file);
// The save question for one window: 1 saved, -1 not saved ("No", or nothing to save),
// 0 cancel (the caller stops what it was doing).
int confirm_save_changes(int window);
// The save question for every modified picture window, before quitting: 1 go on.
int confirm_all_save_changes();
