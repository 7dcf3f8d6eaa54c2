// The viewer-wide settings that the view windows read: the saved size of the primary
// view, the display choices made at start-up and the change counter of the primary view.
// Start-up fills it; the view records only read it (and count view changes).
#pragma once

#include <cstdint>

#include "rdpwrf/rdpwrf.h"

struct viewer_state {
  PWRF_FILE* design = nullptr;  // the open design file, or none
  int saved_width = 0;          // pixel size and aspect of the design file's "$scout"
  int saved_height = 0;
  float saved_aspect = 1.0f;
  int views_ready = 0;          // set once the three views exist
  int view_changes = 0;         // camera changes of the primary view
  int planes = 24;              // bit planes of the display
  int true_color = 0;           // windows are put into the true-colour mode below
  int true_color_mode = 0;
  int gpipe_mode = 0;           // lines only, through the window layer
  int edge_mode = 0;            // lines, image read back from the window
  int gl_available = 0;         // OpenGL usable (zb_gl_probe)
  const void* primary = nullptr;  // the primary view's record
};

// The viewer's one state record.
viewer_state& viewer();
