// View framing and display settings: zooming about a clicked point, recentring, fitting a
// view to the model or to a box, perspective on and off, the view cone angle, how the
// primary view is drawn (wireframe, shaded, patterned, outlined), levelling its up
// direction, the draft level, and writing the views back to the design and view files.
#pragma once

struct viewer_view;
struct menu_entry;

constexpr int DRAFT_LEVEL_MAX = 3;

// One zoom step at pixel (x, y) of the view: false when the pick ray runs parallel to the
// target plane (nothing changes).
bool zoom_at_pixel(viewer_view* view, int x, int y, float factor);
void zoom_view(float factor);
// Fits the view to the displayed model; false when nothing changed.
bool fit_view(viewer_view* view);
// The perspective angle from a full diagonal angle in radians.
void set_view_cone(viewer_view* view, float value);
// The up vector made vertical; false when it stays (looking straight up or down).
bool level_view(viewer_view* view);

void cmd_zoom_in(menu_entry* entry);
void cmd_zoom_out(menu_entry* entry);
void cmd_view_center(menu_entry* entry);
void cmd_viewfit(menu_entry* entry);
void cmd_viewarea(menu_entry* entry);
void cmd_perspect_on(menu_entry* entry);
void cmd_perspect_off(menu_entry* entry);
void cmd_perspect_toggle(menu_entry* entry);
void cmd_viewcone(menu_entry* entry);
void cmd_set_wire(menu_entry* entry);
void cmd_set_shade(menu_entry* entry);
void cmd_set_pattern(menu_entry* entry);
void cmd_s_set_shade(menu_entry* entry);
void cmd_set_outline(menu_entry* entry);
void cmd_set_shdline(menu_entry* entry);
void cmd_s_set_outline(menu_entry* entry);
void cmd_level(menu_entry* entry);
void cmd_ugly(menu_entry* entry);
void cmd_ugly_off(menu_entry* entry);
void cmd_afile_write(menu_entry* entry);
void cmd_view_file_save(menu_entry* entry);
