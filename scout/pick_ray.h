// Pick rays and 3D input: a pixel of a view as a ray in the model (origin and unit
// direction), the part of a ray inside a view's side planes drawn as a guide, and the
// interactive 3D point that prompting commands ask for.
#pragma once

struct viewer_view;

void screen_to_world_ray(const viewer_view* view, int x, int y, float origin[3],
                         float direction[3]);
// Colour 1 draws the ray's part inside the view's four side planes, 0 erases it.
void draw_pick_ray(viewer_view* view, int colour, float ox, float oy, float oz, float dx,
                   float dy, float dz);
// The segment draw_pick_ray draws: false when none.
bool pick_ray_segment(const viewer_view* view, const float O[3], const float D[3],
                      float from[3], float to[3]);
// A 3D point clicked on the target plane, located, fixed in depth in a second view or
// typed; the point is valid only when reset and abort are both 0.
void get_3d_point(float point[3], int* reset, int* abort);
// A typed location: blanks skipped, "+" relative to the last point, empty the last point.
void typed_3d_point(const char* text, const float last[3], float point[3]);
