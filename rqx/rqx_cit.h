// Fax coding on raster files: the packed-row line access of the fax data types 23
// (one-dimensional Group 3 lines with end-of-line codes) and 24 (Group 4) of a file,
// served from the file's GCIT. Reading decodes the whole coded image (or tile, or the
// restart strip that holds the line) once into a run store; writing codes every row into
// an in-memory page that goes to the file in one write after the last line.
// The format modules call these from their line slots; they hold the file's lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct GFILE;

// Decode the file's Group 4 (RQX_init_cit24_decomp) or Group 3 one-dimensional
// (RQX_init_cit23_decomp) data into the run store. 0 on success, 1 on failure (status set
// for memory, a run store that is full, and coded data that the file does not hold).
int RQX_init_cit24_decomp(GFILE* file);
int RQX_init_cit23_decomp(GFILE* file);

// The file's current line as a packed row; the width, or 0 with a status when the line
// cannot be decoded. The caller advances the current line.
int RQX_getline_type24_ns(GFILE* file, uint16_t* row);
int RQX_getline_type23_ns(GFILE* file, uint16_t* row);

// Codes a packed row as the file's current line; after the last line the page is written
// at the file's current position (or, with the GCIT's hold_page set, left in its coded
// buffer for the caller). The width, or 0 with a status.
int RQX_putline_type24(GFILE* file, const uint16_t* row);
int RQX_putline_type23(GFILE* file, const uint16_t* row);

// Lines per restart strip of a file being read (0 or less: none): allocates the per-strip
// saved states. 0, or 1 with status 0x0C2A80A6.
int RQX_cit_set_strip_height(GFILE* file, int32_t lines);

// Drops what was decoded (run store, coded data, restart states) so that the next read
// decodes again: the file's image or resolution changed.
void RQX_cit_drop_decoded(GFILE* file);

// First size in bytes of the page buffer of a width x height page: one byte per pixel,
// one per 115 pixels for untiled pages of 8,000 pixels or more.
size_t RQX_cit_page_estimate(int32_t width, int32_t height, bool tiled);
