// The popup window the viewer's panels open over the views: placed at (10, 10) of the
// screen, sized by the panel layout times the panel scale, with the panel colours of the
// screen's kind (true colour or colour index); closing it gives the old colours back. The
// events a panel leaves while it waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scout/panel/panel.h"

struct viewer_popup {
  int saved_colours[kPanelColours] = {};
  bool open = false;
};

// One item of a panel's layout: where it goes in its panel's item array, its kind, its
// rectangle before scaling and its texts (a switch's off and on labels).
struct popup_item_layout {
  int id;
  PanelItemType type;
  int x1, y1, x2, y2;
  const char* text;
  const char* on_text;
};
// Sets up the layout's items afresh: kind, rectangle times `scale` (truncated), texts and
// font; the rest of each item is cleared.
void lay_out_popup_items(panel_item* items, const popup_item_layout* layout, size_t count,
                         float scale, int32_t font);

// The layout's width and height (before scaling); window 0 is then the popup.
void open_viewer_popup(viewer_popup* popup, int width, int height);
void close_viewer_popup(viewer_popup* popup);
// An event panel_get_event left to its caller while a panel's popup is open: a button
// elsewhere is used up, a refresh of the popup redraws the panel and one of another
// window goes to the viewer's refresh, other kinds are dropped; true when a window was
// deleted (the panel then ends and the event stays for the command loop).
bool popup_leftover_event(panel_item* panel);
