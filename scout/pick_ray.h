// Pick rays: a pixel of a view as a ray in the model, origin and unit direction.
#pragma once

struct viewer_view;

void screen_to_world_ray(const viewer_view* view, int x, int y, float origin[3],
                         float direction[3]);

// 3D input: a point typed as coordinates (a leading '+' relative to the last 3D point) or
// clicked on the plane through a view's target facing its eye. reset is set on a reset,
// abort on a deleted window; the point is valid only when both are 0.
void get_3d_point(float point[3], int* reset, int* abort);
