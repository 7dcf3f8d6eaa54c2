// Temporary drawing over a finished view (highlights, rubber bands, crosses, view cones)
// that the next update removes; segment clipping and projection to pixels, the chord
// count of arcs, a picture shown in a view, and the keyin that tilts the projection plane.
#pragma once

struct viewer_view;

constexpr int CROSS_HALF_PIXELS = 15;
constexpr int ARC_MAX_CHORDS = 100;

void begin_temp_drawing(viewer_view* view);
void end_temp_drawing(viewer_view* view);
// 1 with the pixel end points of the visible part of AB; 0 (all four 0) when none is.
int clip_project_segment(viewer_view* view, float ax, float ay, float az, float bx, float by,
                         float bz, int* x0, int* y0, int* x1, int* y1);
void draw_cross(viewer_view* view, float px, float py, float pz, int colour);
// The viewing pyramid of camera view `camera` drawn into `view`; 0 when nothing is.
int draw_viewcone(viewer_view* view, const viewer_view* camera, int colour);
int arc_segment_count(viewer_view* view, float cx, float cy, float cz, float radius1,
                      float radius2, float sweep);
int show_image_in_view(viewer_view* view, const char* file_name);
void tilt_projection_plane(viewer_view* view);
struct menu_entry;
void cmd_bellows(menu_entry* entry);
