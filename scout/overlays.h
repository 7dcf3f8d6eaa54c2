// What is laid over a wireframe view after its update: the light symbols (drawn by the
// light editor's code) and the photo-match control points (not shown yet).
#pragma once

struct viewer_view;

void draw_light_symbols(viewer_view* view, int colour);
void draw_control_points(viewer_view* view, int colour);
