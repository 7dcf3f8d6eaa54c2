// Reading an image's files again: Re-Read of the active image into its own bands, and the
// bands of a detail window copied (or read again at full resolution) from an area around a
// file point of a source window.
#pragma once

void cmd_refetch_file();
// Fill the selected window (the detail window being opened) with the area aw x ah around
// file pixel (fx, fy) of the source window's bands: one band (grey) or three; 1 or 0.
int copy_band_area(int aw, int ah, int fx, int fy, int source);
int copy_colour_band_area(int aw, int ah, int fx, int fy, int source);
