// Reading images into bands through the raster file library: the header check every
// reader starts with, 24-bit and palette images as three bands, 8-bit images as one band,
// bilevel images as a binary band, and the keyins that read them.
#pragma once

#include <cstdint>
#include <string>

#include "retoucher/display.h"

struct GFILE;

constexpr int RT_VLT_MODE_NONE = 0, RT_VLT_MODE_FILE = 2;

int read_raster_header(GFILE* file, int* data_type, int* width, int* height, int* vlt_mode,
                       double* matrix);
int read_rgb_rows(GFILE* file, int file_width, int file_height, int band_width, int increment,
                  int x0, int y0, int x1, int y1, unsigned char* red, unsigned char* green,
                  unsigned char* blue);
int read_rgb_file(int increment, const std::string& name, int x0, int y0, int x1, int y1,
                  int show, int* red, int* green, int* blue);
int read_cot_rows(GFILE* file, int file_width, int band_width, int increment, int x0, int y0,
                  int y1, int x1, unsigned char* pixels, int data_type);
int read_cot_file(int increment, const std::string& name, int vlt_mode, int x0, int y0, int x1,
                  int y1, int show, int* band);
int read_bin_rows(GFILE* file, int width, int rows, unsigned char* pixels);
int read_bin_file(const std::string& name, int show, int* band);
// Turns count pixel levels into true colour through a level-to-slot table (a negative slot
// keeps the level as grey) and the colours of the slots, less the display gamma.
void colour_index_to_rgb(int64_t count, const int16_t* table, const uint8_t* source,
                         uint8_t* red, uint8_t* green, uint8_t* blue);
// An 8-bit file with a colour table as three bands of its colours.
int read_cot_index_file(int increment, const std::string& name, int x0, int y0, int x1, int y1,
                        int show, int* red, int* green, int* blue);
int read_cot_files(int increment, const std::string names[3], int x0, int y0, int x1, int y1,
                   int show, int* red, int* green, int* blue);
int read_raw_file(int increment, const std::string& name, long word_offset, int columns,
                  int rows, int x0, int y0, int x1, int y1, int show, int* band);
int read_raw_files(int increment, const std::string names[3], const long word_offsets[3],
                   int columns, int rows, int show, int* red, int* green, int* blue);
// Tiled reads through the tile store; this system's store gives no handles, so they end
// before a band is taken.
int read_tiled_band(const std::string& name, int* increment, int show);
int read_tiled_rgb_bands(const std::string names[3], int* increment, int show);
int mark_tile_converted(int context, DrawRequest* request);
// Whether a data type is one of the bilevel ones.
bool bilevel_data_type(int data_type);
// Says in field 2, with the warning beep, that a file holds an image of a data type that
// none of the readers takes (four bands, grey samples of more than 8 bits, ...).
void report_unreadable_image(const std::string& name);

void cmd_read_rgb();
void cmd_read_rgb_big();
void cmd_read_rgb_rect();
void cmd_read_cot_gray();
void cmd_read_cot_gray_big();
void cmd_read_cot_gray_rect();
void cmd_read_bin();
void cmd_read_cot_color();
void cmd_read_cot_color_big();
void cmd_read_cot_color_rect();
void cmd_read_raw_gray();
void cmd_read_raw_gray_big();
void cmd_read_raw_color();
void cmd_read_raw_color_big();
void cmd_read_cot_color_index();
void cmd_read_cot_color_index_big();
void cmd_read_cot_color_index_rect();
