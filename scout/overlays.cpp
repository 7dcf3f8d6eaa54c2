// Photo-match control points laid over a wireframe view: not shown yet. (The light
// symbols are the light editor's.)

#include "scout/overlays.h"

void draw_control_points(viewer_view*, int) {}
