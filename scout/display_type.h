// Display types of the primary view (the drawing context kind: gpipe, edge, software
// z-buffer, OpenGL), the window size presets that keep the horizontal field of view, the
// off-screen render of the primary view and the end of a dynamic keyin in true colour.
#pragma once

struct menu_entry;

// Preset window sizes.
constexpr int PAL_WIDTH = 1024, PAL_HEIGHT = 768;
constexpr int NTSC_WIDTH = 1024, NTSC_HEIGHT = 723;
constexpr int SQUARE_SIDE = 768;
constexpr int FREE_WIDTH_MIN = 64, FREE_WIDTH_MAX = 2048;

struct display_type_state {
  int video_frame = 0;  // 1 after "pal" or "ntsc"
};
display_type_state& display_type();

// Replaces the primary view's drawing context by one of type `zbtype` and redraws it.
void switch_display_type(int zbtype);
// The primary window at W x H pixels, its focal distance scaled with the width.
void set_window_preset(int width, int height);
void render_offscreen();
void end_dynamic_display();

void cmd_gpipe(menu_entry* entry);
void cmd_edge(menu_entry* entry);
void cmd_gl_on(menu_entry* entry);
void cmd_gl_off(menu_entry* entry);
void cmd_pal(menu_entry* entry);
void cmd_ntsc(menu_entry* entry);
void cmd_square(menu_entry* entry);
void cmd_normal(menu_entry* entry);
void cmd_s_view(menu_entry* entry);
