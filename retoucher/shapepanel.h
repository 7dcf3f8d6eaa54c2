// The small panels of the shape tools (Cut, Cut Mask, Paste, Place Graphics): laid out
// once from a table of panel units, opened at (10, 10) of the screen as a popup or a plain
// window, their text fields with buffers of their own, and the colour swatch and colour
// fields they share.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "retoucher/formkit.h"

constexpr int SHAPE_FIELD_CHARS = 24;

struct ShapePanel {
  std::vector<panel_item> items;  // 1..count, item n the layout's item n - 1
  std::vector<std::array<char, SHAPE_FIELD_CHARS + 1>> fields;
  int count = 0;
  int win = -1;
  int saved[kPanelColours] = {};
  std::string title;
  bool built = false;
  panel_item& item(int layout_index) { return items[size_t(layout_index) + 1]; }
  const char* text(int layout_index) { return fields[size_t(layout_index) + 1].data(); }
};

// Lays the panel out (once): the layout's item 1 is the title (blue), items 2 and 3 the
// Cancel and Accept symbols (red, green); field capacities in `capacity` (per layout item,
// 0 for no field). Top-level items are chained in order except the children listed.
void shape_panel_build(ShapePanel& p, const FormLayout* table, int count, const int* capacity,
                       const char* title);
// Opens the window over (10, 10) to (trunc(w x scale) + 9, trunc(h x scale) + 9), sets the
// graphics colours and draws.
// Links items (layout indices) in order through `next`; the first.
panel_item* shape_panel_chain(ShapePanel& p, std::initializer_list<int> ids);
// A slider of 0..99 linked with its value display.
void shape_panel_percent_slider(ShapePanel& p, int slider, int value);
void shape_panel_open(ShapePanel& p, int w_units, int h_units);
void shape_panel_close(ShapePanel& p);
void shape_panel_set_text(ShapePanel& p, int layout_index, const std::string& text);
// The next item hit (nullptr when the form was closed from outside); `editing` continues
// a field entry left open.
panel_item* shape_panel_event(ShapePanel& p, panel_item* editing);
int shape_panel_index(const ShapePanel& p, const panel_item* hit);
// A picture window (valid number, picture and not overview).
bool tool_picture_window(int window);
// The busy or the normal cursor in every displayed window.
void tool_busy_cursors(bool busy);
// Puts the display mode word back to `mode` when a panel changed it, rebuilding the colour
// map with its COLOR flag cleared first.
void restore_display_mode(uint32_t mode);

// The panels of the run.
struct ShapePanels {
  ShapePanel cut, cut_mask, paste, graphics;
  std::shared_ptr<void> hue;  // the hue dialog (hue.cpp)
};
ShapePanels& shape_panels();
// A field read as "%d" (`fallback` when it does not read).
int shape_panel_int(ShapePanel& p, int layout_index, int fallback);
// The colour limit of the swatches for this screen.
int shape_colour_limit();
// Fills a swatch rectangle's inside with the three fields' colour.
void shape_panel_swatch(ShapePanel& p, int swatch, int red, int green, int blue);
// "select from image": the r, g, b pixel values at a point as decimal text (0, 0, 0
// outside the red band); false on a reset or quit.
bool pick_image_colour(const char* title, std::string out[3], int flags);
// "mix color": the colour mixer in `mode` over the panel, started from the three fields
// (layout indices, red first) read as "%d"; an accepted colour goes back into them as
// "%d", a cancel leaves them. The panel is drawn again and registered as the open one;
// true when the fields took a colour.
bool shape_panel_mix(ShapePanel& p, const int fields[3], int mode);
// The values at image pixel (x, y) of a window's bands, 0 outside its red band.
void image_pixel_colour(int window, int x, int y, int out[3]);
