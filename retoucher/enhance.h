// The Histogram menu's contrast commands: linear stretches (full, clipped, by percentage),
// equalisation with its contrast, piecewise segments on a source histogram, scale about a
// level and shift. They rewrite the active image's band maps from its mapped histograms;
// no pixel changes. The recursion flag says whether they start from the maps in force.
#pragma once

#include <cstdint>

// Band codes of select_histogram_band.
constexpr int HB_CANCEL = -1, HB_ALL = 0, HB_RED = 1, HB_GREEN = 2, HB_BLUE = 3, HB_SINGLE = 4;

int select_histogram_band(const char* command);
void draw_select_all_button();
void erase_select_all_button();
// Asks a minimum and a maximum level (input or output prompts): 1 given, 0 cancelled.
int prompt_level_range(const char* command, bool output, int* minimum, int* maximum);
int prompt_level_range(const char* command, const char* min_prompt, const char* max_prompt,
                       int* minimum, int* maximum);
// 1: the active image's mapped histograms and maps saved and reset to the unmapped data;
// 0: the saved tables put back.
void save_histogram_state(int flag);
int open_source_histogram_window(int row);
// One piecewise segment's tables on a band: input a..b of the map the pass began with,
// through a stretch (power below 0) or an equalisation, into the band's map.
void piecewise_segment_levels(int band, const int16_t* source_map, int a, int b, int c, int d,
                              bool equalise, double power);

void cmd_stretch_full_hist();
void cmd_stretch_clip_in_hist();
void cmd_stretch_clip_in_out_hist();
void cmd_stretch_hist_1percent();
void cmd_stretch_hist_2percent();
void cmd_stretch_hist_1percent_clip_out();
void cmd_stretch_hist_2percent_clip_out();
void cmd_stretch_hist_other();
void cmd_stretch_hist_other_clip_out();
void cmd_equalize_full_hist();
void cmd_equalize_clip_in_hist();
void cmd_equalize_clip_in_out_hist();
void cmd_piecewise_stretch_hist();
void cmd_piecewise_equalize_hist();
void cmd_scale_hist();
void cmd_shift_hist();
void cmd_enable_recursion();
void cmd_disable_recursion();
