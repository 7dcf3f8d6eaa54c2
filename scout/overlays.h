// What later commands lay over a wireframe view after its update: the light symbols and
// the photo-match control points. Neither is shown yet, so both draw nothing.
#pragma once

struct viewer_view;

void draw_light_symbols(viewer_view* view, int colour);
void draw_control_points(viewer_view* view, int colour);
