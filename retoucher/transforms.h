// Whole-image transforms of the active picture window's bands: the band maps written into
// the pixels (apply), the negative, the row and column flips and the transpose; and the
// pieces the filters, the rotation and the colour conversion share with them (the bands a
// command works on, all-or-nothing buffer allocation, the histogram window's redraw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The distinct bands a whole-image command of the active picture window works on: its first
// band, and its second and third when the display is in colour and no band is shown alone.
// Returns their count (0 without an active picture window).
int command_bands(int out[3]);
// Every distinct band of the active picture window: what a change of the image's size
// works on, since the window draws all its bands at its first band's size.
int window_bands(int out[3]);
// A buffer of `bytes` zero bytes, refused above the editor's band limit or when memory runs
// out; false leaves `buffer` empty.
bool allocate_band_buffer(std::vector<uint8_t>& buffer, uint64_t bytes);
// "Processing row %d/%d" in message field 4.
void show_row_progress(int row, int rows);
// Draws the histogram window whole when it is open.
void histogram_window_redraw();

// 1 when the `count` pixels were mapped through `table` (the low byte of each entry), 0 when
// source and destination are one buffer and the table is the identity (nothing done).
int apply_lut(const uint8_t* source, uint8_t* destination, const int16_t* table, size_t count);
// destination[r][columns - 1 - c] = source[r][c], with "Processing row %d/%d" every 100 rows.
int mirror_rows(const uint8_t* source, uint8_t* destination, int rows, int columns);
// destination[c][r] = source[r][c] (destination: columns rows of rows bytes); images above
// 1 MiB go through 1024 x 1024 tiles. 0, or -1 / -2 when a work buffer cannot be had.
int transpose_band(const uint8_t* source, uint8_t* destination, int rows, int columns);

void cmd_apply();
void cmd_invert();
int flip_image();
int mirror_image();
int transpose_image();
void cmd_flip();
void cmd_mirror();
void cmd_transpose();
