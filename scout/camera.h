// Camera motion of the primary view: the base frame (a pivot point and two axes) and the
// base mode that decides whether it follows the camera, turning the view or the camera by
// a dial's angle, moving it along the base axes, placing eye, target and base point with
// 3D input, and the standard front, top, side and isometric directions.
#pragma once

struct viewer_view;
struct menu_entry;

// Base modes.
constexpr int BASE_LOCKED = 0, BASE_LEVEL = 1, BASE_UNLOCKED = 2;
// Axes of rotate_camera and move_camera.
constexpr int CAMERA_AXIS_X = 1, CAMERA_AXIS_Y = 2, CAMERA_AXIS_Z = 3;
// Directions of standard_camera.
enum standard_direction { CAMERA_FRONT, CAMERA_TOP, CAMERA_SIDE, CAMERA_ISO };

void update_camera_axes(viewer_view* view);
void level_camera(viewer_view* view);
void follow_base_mode(viewer_view* view);
// Whether the design file's sun is tied to a time and place (it then never turns with the
// camera).
bool sun_tied_to_place();
void rotate_camera(viewer_view* view, int axis, float angle);
// 0 when the direction of the axis is zero (nothing moved, no redraw), else 1.
int move_camera(viewer_view* view, int axis, float distance);
void set_target(viewer_view* view, const float point[3]);
void set_eye(viewer_view* view, const float point[3]);
void set_eye_and_base(viewer_view* view, const float point[3]);
void standard_camera(viewer_view* view, standard_direction direction);

void cmd_d_rotview_x(menu_entry* entry);
void cmd_d_rotview_y(menu_entry* entry);
void cmd_d_rotcam_x(menu_entry* entry);
void cmd_d_rotcam_y(menu_entry* entry);
void cmd_d_rotcam_z(menu_entry* entry);
void cmd_s_movcam_x(menu_entry* entry);
void cmd_s_movcam_y(menu_entry* entry);
void cmd_s_movcam_z(menu_entry* entry);
void cmd_pl_target(menu_entry* entry);
void cmd_pl_ftarget(menu_entry* entry);
void cmd_pl_camera(menu_entry* entry);
void cmd_pl_bascam(menu_entry* entry);
void cmd_pl_base(menu_entry* entry);
void cmd_base_locked(menu_entry* entry);
void cmd_base_level(menu_entry* entry);
void cmd_base_unlocked(menu_entry* entry);
void cmd_align_base_cam(menu_entry* entry);
void cmd_align_cam_base(menu_entry* entry);
void cmd_cam_front(menu_entry* entry);
void cmd_cam_top(menu_entry* entry);
void cmd_cam_side(menu_entry* entry);
void cmd_cam_iso(menu_entry* entry);
