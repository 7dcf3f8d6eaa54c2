// The popup window the viewer's panels open over the views: placed at (10, 10) of the
// screen, sized by the panel layout times the panel scale, with the panel colours of the
// screen's kind (true colour or colour index); closing it gives the old colours back.
#pragma once

#include "scout/panel/panel.h"

struct viewer_popup {
  int saved_colours[kPanelColours] = {};
  bool open = false;
};

// The layout's width and height (before scaling); window 0 is then the popup.
void open_viewer_popup(viewer_popup* popup, int width, int height);
void close_viewer_popup(viewer_popup* popup);
