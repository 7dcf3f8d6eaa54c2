// The viewer-wide settings: the suite and project directories, the open design file, the
// view records, the display choices made at start-up (depth, gamma, layout scale, colour
// values, fonts), the change counter of the primary view and the camera base mode.
// Start-up fills it; the view records and the commands read it.
#pragma once

#include <cstdint>
#include <string>

#include "rdpwrf/rdpwrf.h"

struct viewer_view;

constexpr int VIEWER_VIEWS = 3;
constexpr int VIEWER_KEYBOARD_BUFFER = 80;
// The design file's views the three view windows show, in window order.
constexpr const char* VIEWER_VIEW_NAMES[VIEWER_VIEWS] = {"$scout", "$plan", "$elevation"};

struct viewer_state {
  PWRF_FILE* design = nullptr;  // the open design file, or none
  int saved_width = 0;          // pixel size and aspect of the design file's "$scout"
  int saved_height = 0;
  float saved_aspect = 1.0f;
  int views_ready = 0;          // set once the first display is complete
  int view_changes = 0;         // camera changes of the primary view
  int planes = 24;              // bit planes of the display
  int true_color = 0;           // windows are put into the true-colour mode below
  int true_color_mode = 0;
  int overlay_planes = 0;       // the window layer reports none
  int gpipe_mode = 0;           // lines only, through the window layer
  int edge_mode = 0;            // lines, image read back from the window
  int gl_available = 0;         // OpenGL usable (zb_gl_probe)
  const void* primary = nullptr;  // the primary view's record

  // Directories: the suite root and the current project's design, output and image
  // directories (each the root unless the project names one), kept whole.
  std::string root_dir, dgn_dir, out_dir, img_dir;
  std::string design_path;      // the design file as chosen

  viewer_view* views[VIEWER_VIEWS] = {};
  int view_count = VIEWER_VIEWS;
  viewer_view* primary_view = nullptr;
  viewer_view* menu_view = nullptr;

  int base_mode = 0;            // camera base: 0 locked, 1 level, 2 unlocked
  int level_xforms_active = 0;  // the design file moves levels by view commands
  int draft_level = 0;          // 0..3
  float panel_scale = 1.0f;
  int screen_saver_ok = 1;
  double gamma = 2.05;
  float last_point[3] = {0, 0, 0};  // the last 3D point of 3D input

  // Drawing values of the colours the viewer draws in (RGB_nearest of the colour).
  uint32_t col_white = 0, col_yellow = 0, col_red = 0, col_green = 0, col_blue = 0,
           col_light_grey = 0, col_grey = 0, col_dark_grey = 0, col_black = 0;
  // Symbol fonts: large bold, text, small text and the viewer's symbol file.
  int font_big = -1, font_medium = -1, font_small = -1, font_symbols = -1;
  char keyboard_buffer[VIEWER_KEYBOARD_BUFFER] = {};
};

// The viewer's one state record.
viewer_state& viewer();
