// What is laid over a wireframe view after its update: the light symbols (drawn by the
// light editor's code) and the photo-match control points.
#pragma once

struct viewer_view;

void draw_light_symbols(viewer_view* view, int colour);
// The control points' blocks in the view (every view when none) while they are shown;
// drawing them again takes them away.
void draw_control_points(viewer_view* view, int colour);
// Whether the views show the control points: the blocks are taken away or drawn when it
// changes.
void set_control_display(int on);
int control_display();
// The control points' blocks in every view in the picking colour while one is being
// picked; drawn again they are gone and the views show what they showed before.
void draw_picking_control_points();
