// The colour brush: its panel (colour fields, swatch, pick from the image, brush size on a
// scale and in a field) and the painting that follows, one undo copy a stroke, the
// squares shown at once and the other windows of the bands redrawn when painting ends.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "forms/layer.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/display.h"
#include "retoucher/edit.h"
#include "retoucher/formkit.h"
#include "retoucher/mixer.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/slider.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"
#include "scout/panel/panel.h"

namespace {

// The colour brush command shows a panel for colour and size, then paints with them until a reset
// brings the panel back. tool_state() keeps both values between runs; the panel's text fields hold
// them while it is open, and take_brush_fields copies them over as it closes. Painting runs
// through brush_strokes, which turns pointer events into image pixels and hands each to a callback
// that changes the bands and redraws the square. The blur command uses the same stroke loop with a
// size from a slider. When undo is on, both commands call start_undo_step before any stroke saves
// its copy.
constexpr int kBrushPanelX = 10, kBrushPanelY = 10, kBrushPanelW = 350, kBrushPanelH = 194;
// The scale gives sizes 1 to 16; larger ones, up to 999, have to be typed in the size field.
constexpr int kBrushSizeMin = 1, kBrushSizeMax = 999, kBrushScaleUnits = 16;
constexpr int kBrushFieldChars = 4;

// The values index both kBrushLayout and BrushPanel::items, so the order here must match the
// layout rows. A label stands between two neighbouring colour fields, and colour_brush_panel
// relies on that when it steps from one field to the next with id + 2.
enum BrushItem {
  kBrFrame, kBrTitle, kBrExit, kBrPaint, kBrHeading, kBrRedLabel, kBrRed, kBrGreenLabel, kBrGreen,
  kBrBlueLabel, kBrBlue, kBrSwatch, kBrSelect, kBrMix, kBrSizeHeading, kBrSizeLow, kBrSizeHigh,
  kBrScale, kBrSize, kBrItems
};

// Corners are in design units, before the panel scale. A null text marks an editable field, which
// build_brush_panel points at its own buffer.
struct BrushLayout {
  int16_t type;
  const char* text;
  int x1, y1, x2, y2;
};

// One row for each BrushItem, in the same order. A forgotten row would still compile and leave
// zeroed items at the end.
constexpr BrushLayout kBrushLayout[kBrItems] = {
    {PANEL_BOX, "", 0, 0, 349, 193},
    {PANEL_LABEL, "Modify Pixel Color", 11, 10, 278, 38},
    {PANEL_BUTTON, "\x08", 281, 10, 309, 38},
    {PANEL_BUTTON, "\x0b", 310, 10, 338, 38},
    {PANEL_LABEL, "COLOR", 11, 50, 168, 71},
    {PANEL_LABEL, " r", 11, 73, 37, 94},
    {PANEL_TEXT, nullptr, 38, 73, 77, 94},
    {PANEL_LABEL, " g", 11, 95, 37, 116},
    {PANEL_TEXT, nullptr, 38, 95, 77, 116},
    {PANEL_LABEL, " b", 11, 117, 37, 138},
    {PANEL_TEXT, nullptr, 38, 117, 77, 138},
    {PANEL_BOX, "", 94, 73, 168, 138},
    {PANEL_BUTTON, "select from image", 11, 140, 168, 161},
    {PANEL_BUTTON, "mix color", 11, 162, 168, 183},
    {PANEL_LABEL, "BRUSH SIZE", 176, 50, 338, 69},
    {PANEL_LABEL, "1", 178, 70, 200, 86},
    {PANEL_LABEL, "16", 316, 70, 338, 86},
    {PANEL_BOX, "", 178, 87, 338, 108},
    {PANEL_TEXT, nullptr, 178, 110, 209, 131},
};

// Guards each use of r.selected or r.active as an index, since either may name no window.
bool brush_window_ok(int w) { return w >= 0 && w < RT_WINDOWS; }

// The items point at one another and into fields and labels of the same object, so a panel must
// not be copied or moved once build_brush_panel has run.
struct BrushPanel {
  panel_item items[kBrItems] = {};
  char fields[4][kBrushFieldChars + 1] = {};  // red, green, blue, size
  std::string labels[kBrItems];
  // -1 while no window is open; a new window is made each time the panel comes up.
  int win = -1;
  // The panel colours found at opening, put back at closing.
  int saved[kPanelColours] = {};
};

// Cuts towards zero: 349 units at a scale of 1.5 give 523, not 524.
int16_t brush_scaled(int v, float s) { return int16_t(std::trunc(v * s)); }

// The buffer must hold kBrushFieldChars + 1 bytes; a longer number is cut to four characters. len
// is the number of characters now in the field, while text_len, set once in build_brush_panel, is
// its capacity: 255 gives a len of 3.
void set_field(panel_item& it, char* buffer, int value) {
  std::snprintf(buffer, kBrushFieldChars + 1, "%d", value);
  it.len = int16_t(std::strlen(buffer));
}

// Empty text or text without a leading number gives 0, and anything after the digits is ignored.
int field_number(const char* text) { return int(std::strtol(text, nullptr, 10)); }

// Runs once per command; the same items serve each reopening. The window number is still missing
// here and is filled in by open_brush_panel.
void build_brush_panel(BrushPanel& p) {
  Retoucher& r = rt();
  const float s = r.panel_scale;
  for (int i = 0; i < kBrItems; ++i) {
    const BrushLayout& l = kBrushLayout[i];
    panel_item& it = p.items[i];
    it.type = l.type;
    it.x1 = brush_scaled(l.x1, s), it.y1 = brush_scaled(l.y1, s);
    it.x2 = brush_scaled(l.x2, s), it.y2 = brush_scaled(l.y2, s);
    it.font = (i == kBrExit || i == kBrPaint) ? r.symbol_font : i == kBrTitle ? r.fonts.small_bold : r.fonts.small;
    if (l.text) {
      // The item needs a writable pointer, so the layout's literal is copied into a string that
      // lives as long as the panel.
      p.labels[i] = l.text;
      it.text = p.labels[i].data();
      it.text_len = int16_t(p.labels[i].size());
    }
    // The last item keeps its null next, which ends the list.
    if (i + 1 < kBrItems) it.next = &p.items[i + 1];
  }
  // Same order as BrushPanel::fields: red, green, blue, size.
  const int fields[4] = {kBrRed, kBrGreen, kBrBlue, kBrSize};
  for (int f = 0; f < 4; ++f) {
    panel_item& it = p.items[fields[f]];
    it.text = p.fields[f];
    it.text_len = kBrushFieldChars;
  }
}

// Splits the packed colour into the fields, red in the high byte: 0xFF8000 becomes 255, 128 and 0.
// It changes only the text, so the caller has to draw the panel afterwards.
void show_brush_values(BrushPanel& p) {
  const ToolState& t = tool_state();
  set_field(p.items[kBrRed], p.fields[0], t.brush_colour >> 16 & 0xFF);
  set_field(p.items[kBrGreen], p.fields[1], t.brush_colour >> 8 & 0xFF);
  set_field(p.items[kBrBlue], p.fields[2], t.brush_colour & 0xFF);
  set_field(p.items[kBrSize], p.fields[3], t.brush_size);
}

// The swatch is painted from the field text rather than from brush_colour, so a typed value shows
// before it is taken over. The knob, in contrast, follows the stored brush_size.
void draw_swatch_and_knob(BrushPanel& p) {
  const Retoucher& r = rt();
  const ToolState& t = tool_state();
  const panel_item& sw = p.items[kBrSwatch];
  const int mode = (r.display_mode & DM_TC) ? RT_MODE_TRUE_COLOUR : RT_MODE_INDEX8;
  // Stays one pixel inside the item's corners, so the frame of the box survives. Values are taken
  // modulo 256, as in take_brush_fields.
  fill_rect_rgb(p.win, sw.x1 + 1, sw.y1 + 1, sw.x2 - 1, sw.y2 - 1, field_number(p.fields[0]) & 0xFF,
                field_number(p.fields[1]) & 0xFF, field_number(p.fields[2]) & 0xFF, mode);
  const panel_item& sc = p.items[kBrScale];
  panel_draw_item(&p.items[kBrScale]);
  // Size 1 sits just inside the left edge and each further unit adds brush_spacing pixels. With x1
  // at 178 and a spacing of 10, size 5 lands on column 219. Typed sizes beyond the scale stop at
  // the right edge.
  const int knob = std::clamp(sc.x1 + 1 + (t.brush_size - 1) * t.brush_spacing, sc.x1 + 1, sc.x2 - 1);
  Set_fg_index(p.win, 0);
  Fill_rect(p.win, knob - 1, sc.y1 + 2, knob + 1, sc.y2 - 2);
}

// Called for every showing of the panel, because closing gives the window up. All items must get
// the new window number before anything is drawn.
void open_brush_panel(BrushPanel& p) {
  Retoucher& r = rt();
  const float s = r.panel_scale;
  const int w = brush_scaled(kBrushPanelW, s), h = brush_scaled(kBrushPanelH, s);
  p.win = open_form_window(kBrushPanelX, kBrushPanelY, w, h);
  for (panel_item& it : p.items) it.win = int16_t(p.win);
  std::memcpy(p.saved, panel_settings().colours, sizeof p.saved);
  // Clicks and keys queued before the panel appeared must not act on it.
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT);
  panel_draw(&p.items[kBrFrame]);
  draw_swatch_and_knob(p);
  set_open_panel(p.items, kBrItems - 1, "Modify Pixel Color");
}

// Undoes open_brush_panel: the registration, the keyboard events, the saved panel colours and the
// window. The field texts stay in p, so the next opening shows them again.
void close_brush_panel(BrushPanel& p) {
  clear_open_panel(p.items);
  Disable_events(KEYBOARD_EVENT);
  std::memcpy(panel_settings().colours, p.saved, sizeof p.saved);
  if (rt().popup_panels || p.win >= 0) close_form_window(p.win);
  p.win = -1;
}

// The fields' colour and size into the brush settings (colour values modulo 256).
void take_brush_fields(BrushPanel& p) {
  ToolState& t = tool_state();
  const int red = field_number(p.fields[0]) & 0xFF, green = field_number(p.fields[1]) & 0xFF,
            blue = field_number(p.fields[2]) & 0xFF;
  // Packed as 0xRRGGBB; an empty field counts as 0.
  t.brush_colour = red << 16 | green << 8 | blue;
  // An empty or zero size becomes 1, and 1200 becomes 999.
  t.brush_size = std::clamp(field_number(p.fields[3]), kBrushSizeMin, kBrushSizeMax);
}

// A press or click on the size scale sets the size from the pointer's column.
bool take_scale_press(BrushPanel& p) {
  uint32_t pending = 0;
  Inq_events(&pending);
  if (!(pending & BUTTON_EVENT)) return false;
  int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
  // Only looks at the event. A press outside the scale stays in the queue for panel_get_event.
  Peek_button_data(&w, &x, &y, &b, &t, &time);
  const panel_item& sc = p.items[kBrScale];
  if (w != p.win || b != kButtonLeft || x < sc.x1 || x > sc.x2 || y < sc.y1 || y > sc.y2) return false;
  // Now that the press is known to be on the scale, it is removed from the queue.
  Get_button_data(&w, &x, &y, &b, &t, &time);
  ToolState& ts = tool_state();
  // The reverse of the knob position: column 219 with x1 at 178 and a spacing of 10 gives 40 / 10
  // + 1 = 5. The max keeps a spacing of 0 from dividing by zero.
  const int units = (x - sc.x1 - 1) / std::max(ts.brush_spacing, 1) + 1;
  ts.brush_size = std::clamp(units, kBrushSizeMin, kBrushScaleUnits);
  set_field(p.items[kBrSize], p.fields[3], ts.brush_size);
  panel_draw_item(&p.items[kBrSize]);
  draw_swatch_and_knob(p);
  return true;
}


// How the panel ended; cmd_mod_pixel_color decides from it whether to stop, paint or pick a
// colour.
enum BrushChoice { BRUSH_EXIT, BRUSH_PAINT, BRUSH_SELECT };

// The panel until exit, paint or "select from image".
BrushChoice colour_brush_panel(BrushPanel& p) {
  Retoucher& r = rt();
  open_brush_panel(p);
  BrushChoice choice = BRUSH_EXIT;
  for (bool done = false; !done;) {
    // Must come before panel_get_event, which would otherwise take the press from the queue.
    if (take_scale_press(p)) continue;
    panel_item* hit = nullptr;
    panel_get_event(&p.items[kBrFrame], r.keyboard, &hit);
    // Input that hit no item may still end the panel; choice is then BRUSH_EXIT, as set at the
    // start.
    if (!hit) {
      done = form_takes_other_event();
      continue;
    }
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    // Works because every item in the list is an element of p.items.
    const int id = int(hit - p.items);
    switch (id) {
      case kBrExit: done = true; break;
      case kBrPaint: choice = BRUSH_PAINT, done = true; break;
      case kBrSelect: choice = BRUSH_SELECT, done = true; break;
      case kBrMix: {
        // The mixer opens over the panel; an accepted colour fills the fields and swatch.
        take_brush_fields(p);
        int32_t colour = tool_state().brush_colour;
        // A cancelled mixer or a negative colour leaves the brush colour as the fields gave it.
        if (mix_colour(&colour, r.popup_panels ? MIX_OVER_POPUP : 0, p.win) == 1 && colour >= 0) {
          tool_state().brush_colour = colour;
          show_brush_values(p);
        }
        // A mixer of its own window leaves the keyboard off: the panel takes it again.
        Enable_events(KEYBOARD_EVENT);
        panel_draw(&p.items[kBrFrame]);
        draw_swatch_and_knob(p);
        set_open_panel(p.items, kBrItems - 1, "Modify Pixel Color");
        break;
      }
      case kBrRed:
      case kBrGreen:
      case kBrBlue: {
        char* text = p.fields[id == kBrRed ? 0 : id == kBrGreen ? 1 : 2];
        // A colour field left empty is shown as 0, the value it would be read as.
        if (!text[0]) set_field(*hit, text, 0);
        panel_draw_item(hit);
        draw_swatch_and_knob(p);
        // Entry moves on from red to green and from green to blue, skipping the label between
        // them; after blue it stops.
        if (id != kBrBlue) panel_edit_field(&p.items[id + 2], r.keyboard);
        break;
      }
      case kBrSize: {
        // The corrected size is written back to the field, so typing 0 shows 1.
        const int size = std::clamp(field_number(p.fields[3]), kBrushSizeMin, kBrushSizeMax);
        tool_state().brush_size = size;
        set_field(*hit, p.fields[3], size);
        panel_draw_item(hit);
        draw_swatch_and_knob(p);
        break;
      }
      default: break;
    }
  }
  // Done for every way out, exit included, so typed values are there at the next start of the
  // command.
  take_brush_fields(p);
  close_brush_panel(p);
  return choice;
}

// "select from image": a point in a picture window gives the fields its pixel's values.
void pick_brush_colour(BrushPanel& p) {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input("Modify Pixel Color", "Select point", 0);
    if (kind == IN_RESET || kind == IN_QUIT) return;
    // Anything but a point in a picture window asks again. A reset returns with colour and fields
    // unchanged.
    if (kind != IN_DATA || !brush_window_ok(r.selected) || !is_picture_window(r.windows[size_t(r.selected)])) continue;
    const RtWindow& w = r.windows[size_t(r.selected)];
    int x = 0, y = 0;
    window_to_image_pixel(r.last_x, r.last_y, &x, &y);
    int rgb[3] = {0, 0, 0};
    for (int s = 0; s < 3; ++s) {
      // A picture with a single band lends it to the missing slots, so a grey value of 90 is
      // picked as 90, 90, 90.
      const int band = w.bands[s] >= 0 ? w.bands[s] : w.bands[0];
      if (band < 0 || band >= RT_BANDS) continue;
      const RtBand& b = r.bands[size_t(band)];
      // Outside the band, or without pixels, the channel stays 0. Pixels lie row by row: (5, 2) in
      // a band 100 wide is element 205.
      if (x >= 0 && y >= 0 && x < b.size_x && y < b.size_y && !b.pixels.empty())
        rgb[s] = b.pixels[size_t(y) * size_t(b.size_x) + size_t(x)];
    }
    tool_state().brush_colour = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    show_brush_values(p);
    return;
  }
}

}  // namespace

// Painting while the data button is held, until a reset: `paint` for each new image pixel
// of the pressed window. True when anything was painted; the other windows of the bands
// are then redrawn.
bool brush_strokes(const char* command, const char* status, const char* prompt,
                   const std::function<void(int window, int x, int y)>& paint) {
  Retoucher& r = rt();
  // Both ways out of the loop below lead to the call that turns this on again.
  set_draw_interruptible(0);
  bool painted = false;
  int painted_window = -1;
  for (;;) {
    show_field(MSG_STATUS, status);
    const int kind = wait_for_input(command, prompt, 0);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    // A press starts a drag, a data point is a finished click; either must lie in a picture
    // window. The stroke belongs to the window pressed, which need not be the active one.
    if ((kind != IN_PRESS && kind != IN_DATA) || !brush_window_ok(r.selected) ||
        !is_picture_window(r.windows[size_t(r.selected)]))
      continue;
    const int window = r.selected;
    const RtWindow& w = r.windows[size_t(window)];
    // Taken before the first paint call, so the copy holds the pixels as they were before the
    // stroke.
    save_undo(w.bands[0], w.bands[1], w.bands[2]);
    const RtBand& band = r.bands[size_t(w.bands[0])];
    // No accepted pixel is negative, so the first one of a stroke never counts as a repeat.
    int last_x = -1, last_y = -1;
    // Converts a window point to an image pixel and paints it unless it lies outside the window or
    // the band, or repeats the last pixel. In a picture magnified 8 times, several moves fall on
    // one pixel; without the check a blur would be applied to it again with each move.
    auto at = [&](int wx, int wy) {
      // The conversion takes no window argument and works on the selected one.
      r.selected = window;
      int x = 0, y = 0;
      window_to_image_pixel(wx, wy, &x, &y);
      if (wx < 0 || wy < 0 || wx >= w.size_x || wy >= w.size_y) return;
      if (x < 0 || y < 0 || x >= band.size_x || y >= band.size_y || (x == last_x && y == last_y)) return;
      last_x = x, last_y = y;
      paint(window, x, y);
      set_window_modified(window, 1);
      painted = true;
      painted_window = window;
    };
    at(r.last_x, r.last_y);
    // The click is already complete. Waiting for a release here would swallow the user's next
    // button event.
    if (kind == IN_DATA) continue;
    // Until the button comes up: each move of the pointer over the window.
    Enable_events(MOTION_EVENT);
    Set_win_motion_mask(window, kMotionMove);
    for (;;) {
      uint32_t pending = 0;
      Wait_for_events(BUTTON_EVENT | MOTION_EVENT, &pending);
      // Motion goes first, so moves already queued are painted before the release ends the stroke.
      if (pending & MOTION_EVENT) {
        int mw = 0, mx = 0, my = 0, flag = 0, mkind = 0;
        if (Get_motion_data(&mw, &mx, &my, &flag, &mkind) == 0 && mw == window && mkind != kMotionLeave) at(mx, my);
        continue;
      }
      if (pending & BUTTON_EVENT) {
        int bw = 0, bx = 0, by = 0, b = 0, t = 0, time = 0;
        // The release is taken from the queue, so wait_for_input does not see it as new input.
        Get_button_data(&bw, &bx, &by, &b, &t, &time);
        break;
      }
    }
    Set_win_motion_mask(window, 0);
    // Motion events stay on if the editor's own mask asks for them.
    if (!(r.event_mask & MOTION_EVENT)) Disable_events(MOTION_EVENT);
    Flush_motion_events();
  }
  set_draw_interruptible(1);
  clear_field(MSG_STATUS);
  if (painted && brush_window_ok(painted_window)) {
    const RtWindow& w = r.windows[size_t(painted_window)];
    // Windows showing at least one of the painted bands need a redraw. The painted window is
    // skipped, as the callbacks drew its squares during the stroke.
    const int mask = band_mask(w.bands[0], w.bands[1], w.bands[2]);
    const int keep = r.selected;
    for (int n = RT_WINDOWS - 1; n >= 0; --n) {
      const RtWindow& o = r.windows[size_t(n)];
      if (n == painted_window || !(o.flags & WIN_PICTURE)) continue;
      if (!(band_mask(o.bands[0], o.bands[1], o.bands[2]) & mask)) continue;
      // draw_window_area draws in the selected window, so the selection is moved for each one and
      // put back after the loop.
      r.selected = n;
      draw_window_area(0, 0, o.size_x - 1, o.size_y - 1);
    }
    r.selected = keep;
  }
  return painted;
}

namespace {

// The window area of image pixels x0..x1, y0..y1 of the selected window, drawn again.
void redraw_image_square(int x0, int y0, int x1, int y1) {
  int ax = 0, ay = 0, bx = 0, by = 0;
  image_to_window_pixel(x0, y0, &ax, &ay);
  // Uses the pixel after the last one, because a magnified pixel covers several window pixels and
  // its far edge must be included.
  image_to_window_pixel(x1 + 1, y1 + 1, &bx, &by);
  // The min and max keep the area valid whichever way the axes run in the window, and one pixel of
  // margin covers rounding.
  draw_window_area(std::min(ax, bx) - 1, std::min(ay, by) - 1, std::max(ax, bx) + 1, std::max(ay, by) + 1);
}

}  // namespace

// Needs an active picture window on a colour display. One panel object serves the whole loop, so
// picking from the image or painting returns to the values last shown.
void cmd_mod_pixel_color() {
  Retoucher& r = rt();
  if (!brush_window_ok(r.active) || !is_picture_window(r.windows[size_t(r.active)]) || !(r.display_mode & DM_COLOR))
    return;
  // Compared at the end, so that a mode changed in between is put back together with its colour
  // map.
  const uint32_t mode = r.display_mode;
  if (r.undo_enabled) start_undo_step();
  BrushPanel panel;
  build_brush_panel(panel);
  show_brush_values(panel);
  for (;;) {
    const BrushChoice choice = colour_brush_panel(panel);
    if (choice == BRUSH_EXIT || r.quit) break;
    if (choice == BRUSH_SELECT) {
      show_field(MSG_COMMAND, "Modify Pixel Color");
      pick_brush_colour(panel);
      continue;
    }
    const ToolState& t = tool_state();
    // Must match the placing in paint_brush_square: size 4 gives half 1, so the square runs from x
    // - 1 to x + 2, and the redraw below covers the same pixels.
    const int size = t.brush_size, half = (size - 1) / 2;
    const int red = t.brush_colour >> 16 & 0xFF, green = t.brush_colour >> 8 & 0xFF, blue = t.brush_colour & 0xFF;
    brush_strokes("Modify Pixel Color", "Reset to return to color menu", "Select pixels to modify (hold down button)",
                  [&](int window, int x, int y) {
                    const RtWindow& w = r.windows[size_t(window)];
                    paint_brush_square(w.bands[0], w.bands[1], w.bands[2], x, y, size, red, green, blue);
                    r.selected = window;
                    redraw_image_square(x - half, y - half, x + size - half - 1, y + size - half - 1);
                  });
    if (r.quit) break;
  }
  if (r.display_mode != mode) {
    r.display_mode = mode;
    set_display_colour_map();
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}

// ---- Blur brush -------------------------------------------------------------------------------

namespace {

constexpr int kBlurSizeMin = 1, kBlurSizeMax = 20, kBlurSliderLength = 200;

}  // namespace

// Alternates between the slider and painting: a reset while painting brings the slider back with
// the last size, and cancelling the slider ends the command. Unlike the colour brush, it also
// works on a grey display.
void cmd_blurr() {
  Retoucher& r = rt();
  if (!brush_window_ok(r.active) || !is_picture_window(r.windows[size_t(r.active)])) return;
  if (r.undo_enabled) start_undo_step();
  ToolState& t = tool_state();
  while (!r.quit) {
    // The slider opens at the window used last, or at the active one when nothing is selected.
    const int at = brush_window_ok(r.selected) ? r.selected : r.active;
    const RtWindow& w = r.windows[size_t(at)];
    double value = t.blur_size;
    if (!get_slider_value(w.origin_x, w.origin_y, kBlurSizeMin, kBlurSizeMax, &value, kBlurSliderLength, 1, "Blur",
                          "brush size", "Blur", "Select brush size"))
      break;
    if (value < kBlurSizeMin) continue;
    t.blur_size = int(value);
    // An even size reaches further to the left and up: 4 redraws x - 2 to x + 1, while 5 redraws x
    // - 2 to x + 2.
    const int size = t.blur_size, half = size / 2;
    brush_strokes("Blur", "Reset to exit", "Select pixels to blur (hold down button)", [&](int window, int x, int y) {
      const RtWindow& pw = r.windows[size_t(window)];
      blur_brush_square(pw.bands[0], pw.bands[1], pw.bands[2], x, y, size);
      r.selected = window;
      redraw_image_square(x - half, y - half, x - half + size - 1, y - half + size - 1);
    });
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}
