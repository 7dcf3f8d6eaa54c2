// The view history of the primary view and camera navigation by dragging in a view. The
// history keeps nothing yet (recording only clears the change count); navigation and the
// adjustment of view-command parameters by pointing do nothing.
#pragma once

struct viewer_view;
struct display_object;

void push_view_history();
void navigate_view(viewer_view* view, int x, int y);
void adjust_view_command(display_object* object, viewer_view* view, int x, int y,
                         const float point[3]);
