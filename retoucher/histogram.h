// Band histograms: counting a band over an area with a sampling step, the mapped histogram
// through the band map, the histogram window (one panel of bars and an axis per shown
// band), resetting band maps, and the histogram keyins.
#pragma once

#include <cstdint>

struct DrawRequest;

// The tops and bottoms of the histogram window's red (or single), green and blue panels.
void histogram_panel_limits(int top[3], int bottom[3]);
int histogram_sampling_step(int64_t width, int64_t height);
void collect_band_histogram(int band, int x0, int y0, int x1, int y1);
void collect_window_histograms();
// The tile store's callback of a tiled band's count: the tile's pixels on the sampling grid
// of the area being counted; 1 (stop) after a reset click.
int count_tile_histogram(int band, DrawRequest* tile);
void map_histogram(int32_t* mapped, const int16_t* map, const int32_t* histogram);
void invert_histogram_tables(int32_t* mapped, int16_t* map, int32_t* histogram);
void reset_band_maps(int mask);
void apply_histogram_maps();
void draw_histogram(int x0, int y0, int x1, int y1);
void draw_histogram_bars(const int32_t* counts, int x, int baseline, int colour, const char* name);
void draw_histogram_axis(int x, int baseline, const char* name);
void draw_slice_bar(const int16_t* slice, const int16_t* map, int x, int baseline);
int open_histogram_window();

void cmd_collect_hist_area();
void cmd_collect_hist_full();
void cmd_set_sampling_incr();
void cmd_reset_sampling_incr();
void cmd_reset_hist();
void cmd_toggle_hist();
void cmd_display_hist();
void cmd_debug_hist();
