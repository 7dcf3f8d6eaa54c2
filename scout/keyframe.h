// Key views of the animation: the primary view saved under a name in the design file with
// a frame number, loaded back, and the frames between key views (interpolated by the
// design-file reader) shown one by one, played forwards or backwards, or drawn as the
// camera's path in the plan and elevation views.
#pragma once

#include "rdpwrf/rdpwrf.h"

struct menu_entry;

constexpr int TWEEN_FIRST_FRAME = 1;
constexpr int TWEEN_LAST_FRAME = 10000;

struct keyframe_state {
  int frame_step = 1;   // frames advanced by one "frame show next"; negative goes back
  int tween_ready = 0;  // the reader's interpolation is prepared
};
keyframe_state& keyframes();

// Whether the design file's views keep the whole name: a longer one would be cut, and
// would then stand for (and overwrite) any other view sharing its first characters.
bool keyframe_name_fits(const char* name);
// Saves the primary view as the design file's view `name` (made when absent); the view,
// or null when it cannot be made or the name does not fit.
PWRF_VIEW* save_keyframe(const char* name);
void apply_key_view(PWRF_VIEW* view);
// Redraws the primary view after its camera changed, and the other views too when the
// design file's level transforms follow the frame (and `others` allows).
void redraw_after_view_change(bool others);
// Shows the frame `frame_step` after the primary view's; false when there is no frame.
bool show_next_frame();
void goto_frame(int frame);
void set_frame_step(int step);
void get_keyframe_range(int* first, int* last);
void rescale_key_views();
// The frame number of a typed reply: its first run of decimal digits (whatever comes
// before it, a sign too, is passed over); false when it has none.
bool read_frame_number(const char* reply, int* number);

void cmd_frame_save(menu_entry* entry);
void cmd_frame_load(menu_entry* entry);
void cmd_frame_number(menu_entry* entry);
void cmd_frame_tween(menu_entry* entry);
void cmd_frame_show_next(menu_entry* entry);
void cmd_frame_show_path(menu_entry* entry);
void cmd_s_frame_show_next(menu_entry* entry);
void cmd_play_f(menu_entry* entry);
void cmd_play_r(menu_entry* entry);
void cmd_frame_goto(menu_entry* entry);
