// The readout panel: the primary view's camera as numbers (frame and its key view, eye,
// target, heading, pitch, roll, lens, background image) and, with view commands, their
// parameters; "readout" shows and hides it. Also the path shortening the title bar, the
// panel and the image loaders use.
#pragma once

#include <string>

struct viewer_view;
struct menu_entry;

constexpr int READOUT_PARAM_BYTES = 36;

void cmd_readout(menu_entry* entry);
void readout_open();
void readout_close();
void layout_readout_panel(int width, int height);
void update_readout(viewer_view* view);
void poll_readout_panel();
void build_param_list();
void free_param_list();
void refresh_param_values();
// Whether the panel is shown, and its window.
int readout_shown();
int readout_window();
// The text of field item n (2, 3, 5, 7, 12-16) as last filled.
std::string readout_field(int item);
// Heading, pitch and roll in degrees of a camera looking from eye to target with up.
void camera_angles(const float eye[3], const float target[3], const float up[3],
                   double* heading, double* pitch, double* roll);
void short_units_text(int value, char* text);
// The units text shortened: while longer than 10 characters, cut at its last ":".
void shorten_units_text(char* text);
void abbreviate_path(char* dst, int size, const char* path);
