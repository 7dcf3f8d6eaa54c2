// Band allocation and the showing of new images: the overview level and subsampling
// increment of a new image, the pixel buffers and tables of one or three bands, the new
// picture window fitted to the image, the replacement of one band of a window, and the
// copy of a band's rows in reverse order.
#pragma once

#include <cstdint>
#include <string>

struct GFILE;


int select_overview_level(GFILE* file, int width_limit, int height_limit, int* total_increment,
                          int* level_increment);
int auto_subsampling_increment(int64_t width, int64_t height);
int alloc_band_pixels(int band);
int alloc_three_band_pixels(int red, int green, int blue);
void init_band_tables(int band);
int allocate_image_band(int64_t width, int64_t height, int* increment, uint32_t format,
                        const std::string& file_name, int* band);
int allocate_image_bands(int64_t width, int64_t height, int* increment, uint32_t format,
                         const std::string names[3], int* red, int* green, int* blue);
void display_image_bands(int red, int green, int blue);
void replace_window_band(int window, int colour, int old_band, int new_band);
// Frees a band's undo copy and releases its undo tile handle.
void free_undo_buffer(int band);
// True for a band that keeps a byte a pixel: every band but a binary one, whose rows are
// packed bits that the 8-bit tools (transforms, filters, histograms, Tune, detail copies)
// must not read as bytes; they leave such a band as it is.
bool band_holds_bytes(int band);
// Copies row i of `source` to row rows - 1 - i of `destination` (rows of `columns` bytes;
// the two must not overlap), with "Processing row %d/%d" in field 4 every 100 rows; 0.
int flip_rows(const uint8_t* source, uint8_t* destination, int rows, int columns);
