// Save and the save question: Save writes the active image back in the kind of file it
// came from (its source kind codes), and the question before a picture window closes or
// the program ends offers to save a modified image first.
#pragma once

// Source kind codes of a picture window's bands.
enum SourceKind {
  SRC_NONE = 0, SRC_TILED_BIN = 1, SRC_TILED_RGB = 2, SRC_TILED_COT = 3, SRC_BIN = 4,
  SRC_OWN_RGB = 5, SRC_TIFF_LZW = 6, SRC_TIFF = 7, SRC_TGA_RLE = 8, SRC_TGA = 9,
  SRC_PCX_RLE = 10, SRC_PCX = 11, SRC_BMP = 12, SRC_GIF = 13, SRC_OWN_T29 = 14,
  SRC_OWN_COT = 15, SRC_OWN_RLE = 16
};

// Writes the active picture window back; 1 when it was written (its modified flag then
// cleared), 0 when a write failed or the window has no file kind to go back to.
int save_active_image();
void cmd_save_image();
// "Point to background": the image pixel of a data point, or -1, -1 after a reset or quit.
void ask_background_point(int* bx, int* by);
