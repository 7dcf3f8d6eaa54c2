// Writing images through the raster file library: the output tables that take band values
// (through the band maps and, for 24-bit files, the display gamma) to file values, 24-bit
// files in the current standard or a named one, and 8-bit or raw files of one band. Every
// file is written under a temporary name and takes its own name only when it is whole, so
// a failed write leaves the old file as it was.
#pragma once

#include <cstdint>
#include <string>

struct GFILE;

// Format flag word: the standard's bit, the compressed bit, the data type in the low 16.
constexpr uint32_t RT_OUT_TIFF = 1u << 16, RT_OUT_GIF = 1u << 17, RT_OUT_BMP = 1u << 18,
                   RT_OUT_TARGA = 1u << 19, RT_OUT_PCX = 1u << 20, RT_OUT_COMPRESSED = 1u << 31;

void build_output_tables(int gamma, const int16_t* red, const int16_t* green,
                         const int16_t* blue, const uint16_t* out[3]);
int set_output_header(GFILE* file, uint32_t type_word, int columns, int rows, int orientation,
                      const double* matrix);
int write_rgb_header(GFILE* file, int width, int height, int orientation, int red, int green,
                     int blue, const std::string& window_name);
int write_rgb_rows(GFILE* file, int band_width, int x0, int y0, int x1, int y1,
                   const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                   const uint16_t* const tables[3]);
int write_rgb_file(int red, int green, int blue, const std::string& name, int x0, int y0,
                   int x1, int y1, int bx, int by);
int write_rgb_file_as(int red, int green, int blue, const std::string& name, uint32_t format,
                      int x0, int y0, int x1, int y1);
// Hands three tiled bands to the tile store's export (which this system's store lacks).
int write_tiled_rgb_file(int red, int green, int blue, const std::string& name, int x0, int y0,
                         int x1, int y1);
int write_cot_rows(GFILE* file, int band_width, int x0, int y0, int x1, int y1,
                   const uint8_t* pixels, const uint16_t* table);
// Data type 0 writes a headerless raw file; `format` adds a standard's bits.
int write_cot_file(int band, const std::string& name, uint32_t format, int x0, int y0, int x1,
                   int y1);

int write_bin_rows(GFILE* file, int width, int y0, int y1, const uint8_t* pixels);
int write_bin_file(int band, const std::string& name, int data_type, int x0, int y0, int x1,
                   int y1);

void cmd_write_rgb();
void cmd_write_cot();
void cmd_write_cot_rect();
void cmd_write_rle();
void cmd_write_rle_rect();
void cmd_write_t29();
void cmd_write_t29_rect();
void cmd_write_raw();
void cmd_write_raw_rect();
