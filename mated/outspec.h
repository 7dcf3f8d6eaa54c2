// The raster output specification: the process-wide output settings (file type,
// compression, depth, grey or colour, dither or closest fit, colours, gamma, a frame
// sequence), the modal form in which the user names the files to write and chooses those
// settings, and the writer that applies them to an image's three planes.
#pragma once

#include <cstdint>

// ---- Settings (kept for the process; the next opening shows the last choices) --------

// Flag bits of outspec_flags.
enum : int {
  OUTSPEC_GREY = 1,          // grey scale (clear: colour)
  OUTSPEC_CLOSEST = 2,       // closest fit (clear: dither)
  OUTSPEC_CORRECT_EXT = 4,   // keep extensions equal to the output type's
  OUTSPEC_24BIT = 8,         // 24 bits per pixel (clear: 8)
  OUTSPEC_COMPRESSED = 16,
  OUTSPEC_ACTIVE = 32,       // the form is open
};

constexpr int OUTSPEC_MIN_COLOURS = 2, OUTSPEC_MAX_COLOURS = 256;
constexpr double OUTSPEC_DEFAULT_GAMMA = 2.2, OUTSPEC_MIN_GAMMA = 0.1, OUTSPEC_MAX_GAMMA = 3.0;
constexpr int OUTSPEC_MIN_FRAME = 1, OUTSPEC_MAX_FRAME = 99999;

extern int outspec_standard;       // raster standard 0..5 (rgb, tif, gif, tga, bmp, pcx)
extern int outspec_data_type;      // 2, 27, 28 or 29, from the flags
extern int outspec_flags;
extern int outspec_colours;        // colours or grey levels of 8-bit output
extern double outspec_gamma;
extern const char* outspec_extension;  // the current standard's extension
extern int outspec_seq_start, outspec_seq_end;
extern int outspec_sequence_on;

// The extension of a standard 0..5 ("rgb" for any other).
const char* outspec_extension_of(int standard);
// Sets the standard and its extension (any value outside 0..5 becomes 0).
void outspec_set_standard(int standard);
// Forces the flags the standard asks for (GIF: 8 bits, compressed; BMP: no compression at
// 24 bits) and returns the data type of the flags, which becomes outspec_data_type.
int outspec_recompute_data_type();

// The background values written into the files (the host's current background colour).
void outspec_set_background(uint32_t red, uint32_t green, uint32_t blue);

// Writes one image with the current settings; the image pack's result code (2 out of
// memory). The planes are copied, never changed.
int write_rgb_planes(const char* file_name, int width, int height, const uint8_t* red,
                     const uint8_t* green, const uint8_t* blue);
