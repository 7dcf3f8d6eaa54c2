// The control-point merge command splice2: an area drawn on the Output image replaced by the
// Input image warped onto it, the two registered by an affine fit of point pairs picked in
// detail windows; the fit report goes to standard output.
#pragma once

// 0 when finished or cancelled, -1 on a failure (its message in field 2).
int splice2();
void cmd_splice2();
// The titles of the merge's Input and Output windows made again from their band names.
void restore_titles();
// The cross and the number of point `index` (points as row, column pairs) in the window and
// in its overview window.
void draw_point_label(int index, const int* numbers, const double* points, int window);
