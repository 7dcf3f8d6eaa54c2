// The popup window the viewer's panels open over the views: placed at (10, 10) of the
// screen, sized by the panel layout times the panel scale, with the panel colours of the
// screen's kind (true colour or colour index); closing it gives the old colours back. The
// events a panel leaves while it waits.
#pragma once

#include "scout/panel/panel.h"

struct viewer_popup {
  int saved_colours[kPanelColours] = {};
  bool open = false;
};

// The layout's width and height (before scaling); window 0 is then the popup.
void open_viewer_popup(viewer_popup* popup, int width, int height);
void close_viewer_popup(viewer_popup* popup);
// An event panel_get_event left to its caller while a panel's popup is open: a button
// elsewhere is used up, a refresh of the popup redraws the panel and one of another
// window goes to the viewer's refresh, other kinds are dropped; true when a window was
// deleted (the panel then ends and the event stays for the command loop).
bool popup_leftover_event(panel_item* panel);
