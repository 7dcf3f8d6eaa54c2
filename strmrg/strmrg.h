// Stereo merge: combines a left-eye and a right-eye image of the same size into one
// stereo image, as a colour anaglyph or as interlaced rows, written in the current
// output type of the command-line library.
#pragma once

// Mode bits (the renderer passes opt_strmrg_type).
enum : int {
  STRMRG_COLOR = 0x2,  // red from one eye, green and blue from the other; else interlace
  STRMRG_SWAP = 0x4    // exchange the eyes
};

// Merges left and right into output (each completed with the default extension).
// Returns 1 when the merged file was written, 0 when the output type cannot be written
// (gif, pcx), memory ran out, or a file cannot be opened or created ("Error opening file
// %s" at level 1), or the merged file could not be written whole ("Error writing file
// %s", the file then not left in place); nothing here ends the process.
int strmrg(const char* left, const char* right, const char* output, int mode);
