// The view history of the primary view (a ring of its last ten states that "undo" and
// "redo" move through) and camera navigation by dragging with button 1 in a view: the
// camera turns about its eye in the primary view, and its eye, its middle or its target is
// dragged in the other views, which show the primary view's cone meanwhile.
#pragma once

#include "scout/view_record.h"

struct display_object;
struct menu_entry;

constexpr int VIEW_HISTORY_SIZE = 10;

struct view_history_state {
  viewer_view ring[VIEW_HISTORY_SIZE] = {};
  int current = -1;
  int count = 0;
};
view_history_state& view_history();

void push_view_history();
void restore_view_history(int index);
void cmd_undo(menu_entry* entry);
void cmd_redo(menu_entry* entry);

// Which part of the primary view's camera line a drag in another view holds.
enum navigation_grip { GRIP_EYE, GRIP_MIDDLE, GRIP_TARGET };
// The grip of the pick ray (origin o, unit direction q) against the line from eye to target.
navigation_grip camera_grip(const viewer_view* primary, const float o[3], const float q[3]);
// Moves the primary view's camera so that the grip is at p (the eye and target grips keep
// the other end; the middle moves both), sets the base frame as the base mode says and
// the projection.
void move_camera_grip(viewer_view* primary, navigation_grip grip, const float p[3]);

void navigate_view(viewer_view* view, int x, int y);
void draw_crosshair(int x, int y, int on);
void draw_frame_corners(int on);
