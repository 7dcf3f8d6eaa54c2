// Light symbols and photo-match control points over wireframe views: not shown yet.

#include "scout/overlays.h"

void draw_light_symbols(viewer_view*, int) {}
void draw_control_points(viewer_view*, int) {}
