// Tint: a working area of the active colour image blended toward a colour, the amount set
// on a slider over a 128 x 128 preview.
#pragma once

// The tint mask of nested polygons over the image of `band`; false (and no mask) when no
// area was entered or it has no width or height.
bool define_tint_area(int band);
void cmd_tint();
