// The viewer as the panel tests need it: no view is redrawn, a colour-index screen, no
// fonts, the keyboard buffer and every event on, panel scale 1.
#pragma once

#include "forms/layer.h"
#include "scout/panel/panel.h"
#include "scout/viewer_state.h"

inline void set_up_panel_viewer() {
  viewer_state& s = viewer();
  s.view_count = 0;
  s.true_color = 0;
  s.font_big = s.font_medium = s.font_symbols = -1;
  Set_keyboard_buffer(s.keyboard_buffer, VIEWER_KEYBOARD_BUFFER);
  Enable_events(0xFFFFFFFF);
  panel_scale() = 1.0f;
}
