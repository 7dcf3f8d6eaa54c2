// Pieces of the control-point merge of one image onto another: the polygon drawn on the
// Output image and its scan conversion into the row spans of its interior (the warp's span
// list), the marks of control points, the point list's editing and the typed list of
// point numbers.
#pragma once

#include <vector>

// The polygon and the control points a merge holds at most.
constexpr int MERGE_MAX_VERTICES = 512, MERGE_MAX_POINTS = 512;

// A polygon entered by data points on the active window, each joined to the last by a
// line, ended by a reset (or at `maximum` - 1 vertices) and closed, then accepted by a data
// point or rejected by a reset. `vertices` (room for `maximum` pairs row, column) gets the
// vertices with the first repeated at the end, `count` their number. 1 accepted, 0 not
// (fewer than three vertices, rejected, or a maximum below 3); the lines of a polygon not
// accepted are erased.
int input_polygon(const char* title, int* vertices, int* count, int maximum, const char* label);
// The marks of a refined point and of a predicted one, at image pixel (column, row).
void draw_refine_mark(int window, int column, int row);
void draw_cross_mark(int window, int column, int row);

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
