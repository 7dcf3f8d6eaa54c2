// The viewer's panel widgets: boxes, buttons, radio items, switches, labels, fields, text
// and value entry, sliders, the scrolling list and the colour wheel, drawn straight onto
// window-layer windows and driven by panel_get_event. A panel is a tree of panel_item
// records that its builder owns; the module keeps only its shared settings. Library
// scout_panel, linked by the viewer and the image editor alike.
#pragma once

#include <cstdint>

enum PanelItemType : int16_t {
  PANEL_BOX = 0,
  PANEL_BUTTON = 1,
  PANEL_RADIO = 2,
  PANEL_SWITCH = 3,
  PANEL_LABEL = 4,
  PANEL_FIELD = 5,  // read-only text
  PANEL_TEXT = 6,
  PANEL_LIST = 7,
  PANEL_SLIDER = 8,
  PANEL_VALUE = 9,
  PANEL_WHEEL = 10,
};

struct panel_item {
  int16_t type;
  int16_t win;
  int16_t x1, y1, x2, y2;  // both corners inside the item
  panel_item* next;
  panel_item* off_items;  // drawn after the item while state is 0
  panel_item* on_items;   // drawn after the item while state is not 0
  int32_t font;
  uint32_t color;
  char* text;  // label; a text field's buffer; a switch's label while off
  char* on_text;
  int16_t text_len;     // characters drawn; a text field's capacity; a list's entry count
  int16_t on_text_len;  // on_text's length; a list's most selected entries
  int16_t len;          // a text field's length; a list's selected count
  int16_t state;
  const char** entries;
  const char** selected;
  int16_t rows, top;
  panel_item* link;  // partner value item; a wheel's red item
  double min, max, step, value;
  panel_item* link_green;
  panel_item* link_blue;
  double green, blue;
  int16_t mark_x, mark_y;
  void (*callback)();
};

// Panel colour numbers (indices into panel_set_colors' arguments).
enum PanelColour {
  kPanelOutline = 0,
  kPanelGroove = 1,
  kPanelFaceOff = 2,
  kPanelFaceOn = 3,
  kPanelListText = 4,
  kPanelOnText = 5,
  kPanelLight = 6,
  kPanelDark = 7,
  kPanelColours = 8,
};

// The factor the panel builders multiply their layout by (initially 1; the widgets never
// read it).
float& panel_scale();

void panel_set_bevel(int width);
void panel_set_colors(int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7);
void panel_set_symbols(int font, char page_up, char line_up, char page_down, char line_down);
void panel_draw(panel_item* list);
void panel_draw_item(panel_item* item);
void panel_redraw_changed(panel_item* item);
void panel_redraw_on(panel_item* item);
void panel_set_value(panel_item* item, double v);
void panel_get_event(panel_item* panel, const char* keys, panel_item** hit);
void panel_edit_field(panel_item* item, const char* keys);

// The drawing routines the widgets share (window, rectangle and attributes as integers).
void panel_draw_bevel(int win, int x1, int y1, int x2, int y2, int pressed);
void panel_draw_groove(int win, int x1, int y1, int x2, int y2);
void panel_draw_button(int win, int x1, int y1, int x2, int y2, int pressed, int font,
                       int length, const char* text, int colour);
void panel_draw_switch(int win, int x1, int y1, int x2, int y2, int on, int font, int length,
                       const char* text);
void panel_draw_label(int win, int x1, int y1, int x2, int y2, int highlighted, int font,
                      int length, const char* text, int colour);
void panel_draw_field(int win, int x1, int y1, int x2, int y2, int highlighted, int font,
                      int length, const char* text, int colour);
void panel_edit_text(int win, int x1, int y1, int x2, int y2, const char* keys, int font,
                     int capacity, char* buffer, int* length);
void panel_draw_slider(panel_item* item);
void panel_move_slider(panel_item* item, double v);
void panel_track_slider(panel_item* item, int transition, int x, int y);
panel_item* panel_find_item_at(panel_item* list, int win, int x, int y);
panel_item* panel_find_button(panel_item* list, int n);

// The list (panel_list.cpp).
void panel_draw_list(int win, int x1, int y1, int x2, int y2, int font, const char** entries,
                     const char** selected, int count, int rows, int top, int selected_count);
void panel_redraw_list_rows(int win, int x1, int y1, int x2, int y2, int font,
                            const char** entries, const char** selected, int count, int rows,
                            int top, int selected_count);
void panel_track_list(int win, int x1, int y1, int x2, int y2, int font, const char** entries,
                      const char** selected, int most_selected, int count, int rows, int* top,
                      int* selected_count, int transition, int x, int y);

// The colour wheel (colour_wheel.cpp).
void wheel_draw(panel_item* item);
void wheel_track(panel_item* item, int transition, int x, int y);
void wheel_set_value(panel_item* item, double v);
void wheel_free_image();
// The wheel's image as last built (null when none): size and the three planes.
struct wheel_image {
  int16_t width, height;
  double radius;
  uint8_t* red;
  uint8_t* green;
  uint8_t* blue;
};
const wheel_image* wheel_current_image();

// What the module shares between the widgets (panel.cpp): the eight colours, the bevel
// width, the list's arrow font and characters, the drawing depth and the editing flag.
struct PanelSettings {
  int colours[kPanelColours] = {0, 7, 5, 2, 0, 4, 7, 6};
  int bevel = 3;
  int list_font = -1;
  bool list_font_loaded = false;
  char arrows[4] = {4, 5, 6, 7};  // page up, line up, line down, page down
  int depth = 0;
  bool editing = false;
};
PanelSettings& panel_settings();
// Drawing brackets: the window layer's Begin_draw when the depth rises from 0, End_draw
// and Flush_draw when it falls back.
void panel_begin(int win);
void panel_end(int win);
// The tracking loops' next position: the next queued button event (its window is not
// examined), else the pointer in `win`; false when the pointer has left the window.
bool panel_next_position(int win, int* x, int* y, int* transition);
// A line in panel colour `colour` running through both end points.
void panel_line(int win, int x1, int y1, int x2, int y2);
// The centred label of boxes, buttons, switches and arrow buttons; `shift` narrows the
// width by that many pixels (negative: the label moves right by -shift).
void panel_centred_label(int win, int x1, int y1, int x2, int y2, int font, int length,
                         const char* text, int shift_width, int shift_x);
