// What a cursor looks like: the system's cursors by their number, a program's own as the
// image of its cursor resource (colour pixels with their mask, and the hot spot), for a
// presenter to show and for tests to read. LoadCursor, SetCursor, ShowCursor and
// ClipCursor are declared with the rest of the input state in window.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/window.h"

struct PLAT_CURSOR_IMAGE {
  int system = 0;  // a system cursor's number (IDC_ARROW, …); 0 for a program's own image
  int width = 0, height = 0;
  POINT hot;                   // the point of the image the pointer's position is
  std::vector<uint32_t> argb;  // width x height pixels 0xAARRGGBB, rows top-down; alpha
                               // 0 where the mask lets the screen show through, else 255
};

// The image of a cursor handle (a system cursor gives only its number); false for a
// handle that names no cursor.
bool plat_cursor_image(HCURSOR cursor, PLAT_CURSOR_IMAGE* image);

// Reads the bytes of a cursor resource: the hot spot (two little-endian words) and an
// icon image (a 40-byte header of twice the height, the colour table, the colour rows and
// the 1-bit mask rows; 1, 4, 8 or 24 bits; sides up to 256). False for a damaged one, or a
// hot spot outside the image.
bool plat_read_cursor(const void* bytes, size_t size, PLAT_CURSOR_IMAGE* image);

// The rectangle ClipCursor keeps the pointer in (within the screen): false while the
// pointer may go anywhere.
bool plat_cursor_clip(RECT* rect);
