// Rubber-band rectangles in a picture window: a block dragged from a pressed corner, or a
// 4:3 block centred on the image, each confirmed with a data point; and the re-centring of
// a window on an image point with the pointer moved to its middle.
#pragma once

// A block in the selected window's coordinates, corners ordered; 1 accepted, 0 cancelled.
// A block preset by the caller (all four 0 or more) is shown first.
int get_block(const char* command, int* x0, int* y0, int* x1, int* y1);
// The drag part of get_block: its outline stays drawn when it answers 1.
int drag_window_area(const char* command, int* x0, int* y0, int* x1, int* y1);
// A 4:3 block centred on the image centre, confirmed like get_block (a reset drags again).
int get_centred_block(const char* command, int* x0, int* y0, int* x1, int* y1);
int drag_centred_area(const char* command, int* x0, int* y0, int* x1, int* y1);
// The centred 4:3 rectangle through a pointer position (window coordinates).
void centred_block_corners(int cx, int cy, int px, int py, int* x0, int* y0, int* x1, int* y1);
// The selected window's data offset becomes (x, y); the pointer moves to its middle.
void set_window_centre(int x, int y);
