// Pieces of the control-point merge of one image onto another: the scan conversion of a
// polygon drawn on the Output image into the row spans of its interior (the warp's span
// list), the control-point list's editing, and the typed list of point numbers.
#pragma once

#include <vector>

// The pixel run of the edge (r0, c0)-(r1, c1) on a row between its ends: start column, width.
void edge_run(int r0, int c0, int r1, int c1, int row, int* start, int* width);
// Spans (row, first column, end column) of the pixels strictly inside the closed polygon of
// `count` vertices (row, column pairs, the last equal to the first), ended by a row of -1.
// 0, or -1 when a row needs more than 98 edge runs.
int poly_to_rast(const int* vertices, int count, std::vector<int>* spans);
// Integers of a typed list (blanks, commas, semicolons and tabs between them), at most
// `maximum` of them; their count.
int parse_int_list(const char* text, int* list, int maximum);
// Removes, for each listed number from the last listed to the first, the first point that
// carries it; the observation count drops by 2 per point removed.
void delete_points(double* input_points, double* output_points, double* weights, int* numbers,
                   int* observations, const int* list, int count);
