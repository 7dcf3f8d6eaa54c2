// The value slider (slider.h): its measures, the panel of a scale with ticks and a knob, a
// value field and two symbol buttons, and the loop that follows clicks, drags and typing.
// Also `linearize`, the display gamma chosen with it.
#include "retoucher/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "forms/layer.h"
#include "forms/symbol_font.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/colourmap.h"
#include "retoucher/formkit.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "scout/panel/panel.h"

namespace {

// Lets the user choose a number on a small modal panel by clicking or dragging along a scale or by
// typing. get_slider_value derives the scale's measures, lays out the items, then loops on events
// until accept or cancel, keeping knob, field and the caller's value in step. The panel's state
// lives on its stack and is reached by the drawing routines through a pointer in the editor
// record, which must be set before the first drawing and cleared before the function returns. A
// positive step gives whole steps with ticks; zero or less gives a continuous scale.
constexpr int kSliderItems = 9;
constexpr int kFieldCapacity = 32;
constexpr int kMinimumPanelUnit = 230, kWidePanelMargin = 10, kWidePanelFrom = 219;
constexpr int kPanelHeight = 125;
constexpr double kTypedLimit = 9999.0, kTypedCeiling = 10000.0;
constexpr int kKnobHalf = 3, kKnobWidth = 8, kKnobRows = 12, kKnobRowsEach = 3;
constexpr int kSliderTickLength = 9;
constexpr int kArrowLength = 32, kArrowHead = 8, kArrowSpread = 4, kArrowDrop = 6;
constexpr int kSliderPollTicks = 1;
constexpr int kSliderTrueColourPlanes = 24;

// Numbered from 1 in the order of the layout table in get_slider_value; the two must be changed
// together, or items get each other's boxes and texts.
enum SliderItem { sGroup = 1, sTitle, sCancel, sAccept, sMinimum, sMaximum, sScale, sField, sLabel };

}  // namespace

// The slider open now: what its scale's refresh draws.
struct SliderPanel {
  // Element 0 is unused because the item numbers start at 1. The items point into the text buffers
  // below, so this record has to outlive the open panel.
  panel_item items[kSliderItems + 1] = {};
  char field[kFieldCapacity + 1] = {};
  char minimum_text[kFieldCapacity] = {}, maximum_text[kFieldCapacity] = {};
  int window = 0, tick = 0, knob = 0, planes = 0;
  bool labelled = false;
};

namespace {

// Returns a reference to the pointer, so the same function serves to read it and to set or clear
// it.
SliderPanel*& open_slider() {
  return rt().slider;
}

// Null and empty texts measure 0 without asking the font, which covers a slider without a label.
int text_width(int font, const char* text) {
  int width = 0;
  if (text && *text) Inq_symbol_string_width(font, text, int(std::strlen(text)), &width);
  return width;
}

void slider_colour(const SliderPanel& s, GraphicsColour c) {
  Set_fg_color(s.window, 0, graphics_colour(c, s.planes));
}

void slider_rect_outline(int window, int x0, int y0, int x1, int y1) {
  Move_to(window, x0, y0);
  Draw_to(window, x1, y0);
  Draw_to(window, x1, y1);
  Draw_to(window, x0, y1);
  Draw_to(window, x0, y0);
}

// The black outline lies one pixel right of and below the light one and is drawn first, so the
// light one stays whole where they cross.
void draw_slider_frame(const SliderPanel& s, const panel_item* scale) {
  slider_colour(s, GC_BLACK);
  slider_rect_outline(s.window, scale->x1 + 1, scale->y1 + 1, scale->x2 + 1, scale->y2 + 1);
  Set_fg_color(s.window, 0, uint32_t(panel_settings().colours[kPanelLight]));
  slider_rect_outline(s.window, scale->x1, scale->y1, scale->x2, scale->y2);
}

// Builds a pointed knob from four blocks of three rows, 1, 3, 5 and 7 pixels wide from top to
// bottom, with its foot on the scale's lower edge.
void draw_knob_at(const SliderPanel& s, const panel_item* scale, int knob, GraphicsColour colour) {
  slider_colour(s, colour);
  for (int band = 0; band < kKnobRows / kKnobRowsEach; ++band) {
    const int y_top = scale->y2 - kKnobRows + 1 + band * kKnobRowsEach;
    Fill_rect(s.window, knob - band, y_top, knob + band, y_top + kKnobRowsEach - 1);
  }
}

// The frame, the label's arrow, the ticks and the knob over the drawn panel.
void draw_slider_marks(const SliderPanel& s) {
  const panel_item* scale = &s.items[sScale];
  draw_slider_frame(s, scale);
  if (s.labelled) {
    const panel_item* label = &s.items[sLabel];
    const int y = label->y2 + kArrowDrop, tip = label->x2;
    slider_colour(s, GC_BLACK);
    Move_to(s.window, tip - kArrowLength, y);
    Draw_to(s.window, tip, y);
    Move_to(s.window, tip - kArrowHead, y - kArrowSpread);
    Draw_to(s.window, tip, y);
    Move_to(s.window, tip - kArrowHead, y + kArrowSpread);
    Draw_to(s.window, tip, y);
  }
  // A continuous scale passes a tick of 0; the test also keeps the loop from running without
  // advancing. Ticks start one interval after the minimum, whose column is x1 + 1.
  if (s.tick > 0) {
    slider_colour(s, GC_BLACK);
    for (int x = scale->x1 + s.tick + 1; x < scale->x2 - 1; x += s.tick) {
      Move_to(s.window, x, scale->y1 + 1);
      Draw_to(s.window, x, scale->y1 + kSliderTickLength);
    }
  }
  // Drawn after the ticks so that they do not cut through it.
  draw_knob_at(s, scale, s.knob, GC_RED);
  Flush_draw(s.window);
}

// The refresh of the panel redraws the marks after the items.
void redraw_open_slider_marks() {
  // The callback gets no arguments, so it finds the slider through the editor record and does
  // nothing when none is open.
  if (SliderPanel* s = open_slider()) draw_slider_marks(*s);
}

void show_slider_value(SliderPanel& s, double value, int step) {
  std::snprintf(s.field, sizeof s.field, step > 0 ? "%-.0f" : "%-.2f", value);
  // The item keeps its own text length, which has to follow the new text before the item is drawn.
  s.items[sField].len = int16_t(std::strlen(s.field));
  panel_draw_item(&s.items[sField]);
}

void move_knob(SliderPanel& s, int knob) {
  if (knob == s.knob) return;
  draw_slider_knob(&s.items[sScale], s.window, s.knob, knob);
}

bool slider_inside(const panel_item* it, int x, int y) { return x >= it->x1 && x <= it->x2 && y >= it->y1 && y <= it->y2; }

}  // namespace

SliderGeometry slider_geometry(double minimum, double maximum, int length, int step, float scale) {
  SliderGeometry g;
  g.length = int(std::trunc(length * scale));
  if (step > 0) {
    // One step more than the range is counted so that the maximum has an interval of its own. For
    // 0 to 100 by 10 and length 256 at scale 1, steps is 110, tick is 23 and the scale is 253
    // pixels long; the maximum then lies 230 pixels from the start.
    g.steps = std::max(1, int(std::trunc(step - minimum + maximum)));
    g.tick = std::max(1, int(std::trunc(double(step) * g.length / g.steps)));
    g.scale_length = int((int64_t(g.tick) * g.steps) / step);
    g.per_pixel = double(step) / g.tick;
  } else {
    // At least 2 pixels, since the next line divides by the length less one. That divisor puts the
    // minimum on the first column and the maximum on the last.
    g.tick = g.scale_length = std::max(2, g.length);
    g.per_pixel = (maximum - minimum) / (g.scale_length - 1);
  }
  // Here the measures go back to unscaled layout units, with 2 added for the frame's two edge
  // columns.
  g.c = int(std::trunc(g.scale_length / scale + 2));
  g.d = g.c > kWidePanelFrom ? g.c + kWidePanelMargin : kMinimumPanelUnit;
  // Centres the scale in the panel. A scale of 102 units uses the minimum unit 230 and starts at
  // 70; one of 258 gives 268 and starts at 11.
  g.u = (g.d - g.c + 12) / 2;
  return g;
}

double snap_slider_value(double value, double minimum, int step) {
  if (step <= 0) return value;
  // Steps are counted from the minimum without its fraction, and the result stays on the near side
  // of the value: from 2.5 by 5, the value 13 becomes 12. Below the start it works in mirror
  // image, so from 0 by 10, -37 becomes -30.
  const double a = std::trunc(minimum), s = double(step);
  // The whole steps from a toward the value that do not pass it, counted at once: a typed
  // value may lie any distance away (and far out, one step more no longer changes a sum).
  // The rounded quotient is put right by one step either way.
  if (value > a) {
    double k = std::floor((value - a) / s);
    if (a + k * s > value) k -= 1;
    else if (a + (k + 1) * s <= value) k += 1;
    return a + k * s;
  }
  if (value < a) {
    double k = std::floor((a - value) / s);
    if (a - k * s < value) k -= 1;
    else if (a - (k + 1) * s >= value) k += 1;
    return a - k * s;
  }
  return a;
}

// Text that is not a finite number gives the snapped minimum, and anything above 9999 gives 10000.
// Other numbers are taken as typed, neither snapped nor held to the scale's range.
double typed_slider_value(const char* text, double minimum, int step) {
  double v = 0.0;
  if (std::sscanf(text, "%lf", &v) != 1 || !std::isfinite(v)) return snap_slider_value(minimum, minimum, step);
  return v > kTypedLimit ? kTypedCeiling : v;
}

int slider_knob_position(double value, double minimum, double per_pixel, int x0, int x1) {
  const double offset = per_pixel > 0 ? (value - minimum) / per_pixel : 0.0;
  // Limited while still a double, because converting a number too large for int is undefined. With
  // minimum 0 and 0.5 per pixel, 50 gives offset 100 and column x0 + 101; values off the scale
  // rest at its ends.
  const double clamped = std::clamp(offset, -1.0, double(x1 - x0));
  return std::clamp(x0 + 1 + int(std::trunc(clamped)), x0 + 1, std::max(x0 + 1, x1 - 1));
}

// The inverse of slider_knob_position: with 0.5 per pixel from 0, column x0 + 101 gives 50.
double slider_column_value(int column, double minimum, double per_pixel, int x0) {
  return minimum + (column - x0 - 1) * per_pixel;
}

void draw_slider_scale(panel_item* panel, panel_item* scale, panel_item* label, int window,
                       int tick, int knob) {
  SliderPanel* s = open_slider();
  if (!s) return;
  s->window = window, s->tick = tick, s->knob = knob;
  s->labelled = label != nullptr;
  // The scale's callback is taken off while the panel is drawn, so the marks are drawn once, after
  // all the items, and not also from inside panel_draw.
  void (*keep)() = scale->callback;
  scale->callback = nullptr;
  panel_draw(panel);
  scale->callback = keep;
  draw_slider_marks(*s);
}

void draw_slider_knob(panel_item* scale, int window, int old_knob, int new_knob) {
  SliderPanel* s = open_slider();
  if (!s) return;
  slider_colour(*s, GC_LIGHT_GRAY);
  // Clears columns from 4 left to 3 right of the old knob over its 12 rows, which covers its
  // widest block of 7.
  Fill_rect(window, old_knob - kKnobHalf - 1, scale->y2 - kKnobRows + 1, old_knob - kKnobHalf - 2 + kKnobWidth, scale->y2);
  // The cleared area reaches the scale's lower edge and, near the ends, its sides, so the frame
  // has to be restored before the new knob is drawn.
  draw_slider_frame(*s, scale);
  s->knob = new_knob;
  draw_knob_at(*s, scale, new_knob, GC_RED);
  Flush_draw(window);
}

// Returns 1 for accept and 0 for cancel. The caller's value is written during the interaction and
// is not put back on cancel, so a caller that needs the old one must pass a copy.
int get_slider_value(int x, int y, double minimum, double maximum, double* value, int length,
                     int step, const char* title, const char* label, const char* command,
                     const char* prompt) {
  Retoucher& r = rt();
  if (command) show_field(MSG_COMMAND, command);
  if (prompt) show_field(MSG_PROMPT, prompt);
  const float sc = r.panel_scale;
  const SliderGeometry g = slider_geometry(minimum, maximum, length, step, sc);
  SliderPanel s;
  if (step > 0) std::snprintf(s.minimum_text, sizeof s.minimum_text, "%d", int(minimum));
  else std::snprintf(s.minimum_text, sizeof s.minimum_text, "%-.2f", minimum);
  if (step > 0) std::snprintf(s.maximum_text, sizeof s.maximum_text, "%d", int(maximum));
  else std::snprintf(s.maximum_text, sizeof s.maximum_text, "%-.2f", maximum);
  const int font = r.fonts.small;
  // Text widths in design units, so that the layout's scaling gives them back in pixels.
  auto units = [&](const char* t) { return int(std::trunc(text_width(font, t) / sc)); };
  const int wmin = units(s.minimum_text), wmax = units(s.maximum_text), wlabel = units(label);
  const int right = g.u + g.c - 1;
  const FormLayout layout[kSliderItems] = {
      {PANEL_BOX, "", nullptr, 0, 0, g.d + 11, 124},
      {PANEL_LABEL, title ? title : "", nullptr, 11, 10, 170, 38},
      {PANEL_BUTTON, "\x08", nullptr, g.d - 57, 10, g.d - 29, 38},
      {PANEL_BUTTON, "\x0b", nullptr, g.d - 28, 10, g.d, 38},
      {PANEL_LABEL, s.minimum_text, nullptr, g.u, 50, g.u + wmin + 1, 66},
      {PANEL_LABEL, s.maximum_text, nullptr, right - wmax - 1, 50, right, 66},
      {PANEL_LABEL, "", nullptr, g.u, 67, right, 88},
      {PANEL_TEXT, nullptr, nullptr, g.u, 93, g.u + 100, 114},
      {PANEL_LABEL, label ? label : "", nullptr, right - wlabel - 1, 89, right, 105},
  };
  lay_out_form_items(s.items, layout, kSliderItems, font);
  s.items[sTitle].font = r.fonts.small_bold;
  s.items[sCancel].font = s.items[sAccept].font = r.symbol_font;
  s.items[sField].text = s.field;
  // The buffer has one byte more than this capacity, leaving room for the terminator.
  s.items[sField].text_len = kFieldCapacity;
  chain_items(s.items, {sGroup, sTitle, sCancel, sAccept, sMinimum, sMaximum, sScale, sField});
  // The label is linked into the chain only when given; otherwise the chain ends at the field.
  if (label) s.items[sField].next = &s.items[sLabel];
  s.labelled = label != nullptr;
  s.items[sScale].callback = redraw_open_slider_marks;
  // The window.
  const int w = int(std::trunc((g.d + 12) * sc)), h = int(std::trunc(kPanelHeight * sc));
  // The panel colours are shared settings, so they are copied here and put back after the window
  // closes.
  int saved_colours[kPanelColours];
  std::memcpy(saved_colours, panel_settings().colours, sizeof saved_colours);
  s.window = open_form_window(x, y, w, h);
  for (int n = 1; n <= kSliderItems; ++n) s.items[n].win = int16_t(s.window);
  int mode = kLayerColourTable;
  if (r.display_mode & DM_TC) Set_win_color_mode(s.window, kLayerTrueColour);
  Inq_win_color_mode(s.window, &mode);
  // The planes follow the mode the window reports, not the one requested, because the drawing
  // colours are worked out from them.
  s.planes = mode == kLayerTrueColour ? kSliderTrueColourPlanes : r.planes;
  set_graphics_colours(s.planes);
  // Clicks and keys from before the panel opened are dropped so that they cannot answer it.
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT);
  End_msg_keyin();
  // Has to come before draw_slider_scale, which returns without drawing when no slider is open.
  open_slider() = &s;
  set_open_panel(s.items, kSliderItems, s.items[sTitle].text);
  panel_item* scale = &s.items[sScale];
  const int x0 = scale->x1, x1 = scale->x2;
  const int start_knob = slider_knob_position(*value, minimum, g.per_pixel, x0, x1);
  draw_slider_scale(&s.items[sGroup], scale, label ? &s.items[sLabel] : nullptr, s.window,
                    step > 0 ? g.tick : 0, start_knob);
  if (step > 0) *value = snap_slider_value(*value, minimum, step);
  show_slider_value(s, *value, step);
  // Follows the pointer on the scale: the knob to its column, the value and field after.
  auto to_column = [&](int column) {
    const int k = std::clamp(column, x0 + 1, std::max(x0 + 1, x1 - 1));
    // Staying on the same column leaves the value alone, so a click on the knob does not replace a
    // finer typed value with the column's own.
    if (k == s.knob) return;
    move_knob(s, k);
    double v = slider_column_value(k, minimum, g.per_pixel, x0);
    *value = step > 0 ? snap_slider_value(v, minimum, step) : v;
    show_slider_value(s, *value, step);
  };
  int result = -1;
  panel_item* last = nullptr;
  while (result < 0) {
    uint32_t pending = 0;
    Wait_for_events(~0u, &pending);
    if (pending & BUTTON_EVENT) {
      int win = 0, bx = 0, by = 0, button = 0, transition = 0, time = 0;
      // Only looked at first: a click outside the scale must stay in the queue for panel_get_event
      // to handle.
      Peek_button_data(&win, &bx, &by, &button, &transition, &time);
      if (win == s.window && slider_inside(scale, bx, by)) {
        Get_button_data(&win, &bx, &by, &button, &transition, &time);
        if (button != kButtonLeft) continue;
        to_column(bx);
        if (transition == 1) {
          // Held: the knob follows until the next button event.
          for (;;) {
            uint32_t now = 0;
            Inq_events(&now);
            if (now & BUTTON_EVENT) {
              Get_button_data(&win, &bx, &by, &button, &transition, &time);
              break;
            }
            int px = 0, py = 0, in = 0;
            // Only the column counts while dragging, so the pointer may leave the scale up or
            // down. Outside the window the knob waits where it is.
            if (Inq_mouse_in_win(s.window, &px, &py, &in) == 0 && in) to_column(px);
            // Pauses between polls so that holding the button does not spin the loop at full
            // speed.
            Wait_ticks(kSliderPollTicks);
          }
        }
        continue;
      }
    }
    panel_item* hit = nullptr;
    panel_get_event(&s.items[sGroup], r.keyboard, &hit);
    if (!hit) {
      // An event that the form code takes as its own closes the slider as a cancel.
      if (form_takes_other_event()) result = 0;
      continue;
    }
    last = hit;
    if (hit == &s.items[sCancel]) result = 0;
    else if (hit == &s.items[sAccept]) result = 1;
    else if (hit == &s.items[sField]) {
      *value = typed_slider_value(s.field, minimum, step);
      double number = 0.0;
      // Text that could not be read is replaced in the field by the value that was used instead.
      if (std::sscanf(s.field, "%lf", &number) != 1 || !std::isfinite(number)) show_slider_value(s, *value, step);
      move_knob(s, slider_knob_position(*value, minimum, g.per_pixel, x0, x1));
    }
  }
  if (last && last->type == PANEL_BUTTON) panel_redraw_changed(last);
  Disable_events(KEYBOARD_EVENT);
  // The record is about to go out of scope, so the shared pointer is cleared before anything can
  // draw through it.
  open_slider() = nullptr;
  clear_open_panel(s.items);
  close_form_window(s.window);
  std::memcpy(panel_settings().colours, saved_colours, sizeof saved_colours);
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  return result;
}

void cmd_linearize() {
  DisplayTables& t = display_tables();
  // The slider works on this copy, so a cancel leaves the gamma in use unchanged.
  double value = t.gamma;
  constexpr int kAt = 10, kLength = 256;
  if (get_slider_value(kAt, kAt, 1.0, t.default_gamma, &value, kLength, 0, "Gamma", "gamma on",
                       "Linearize display", nullptr) == 1 &&
      value != t.gamma) {
    // The new gamma is stored and applied before the colour map is set and the band windows are
    // redrawn, so that they show it. Accepting an unchanged value skips all this.
    t.gamma = value;
    apply_gamma();
    constexpr int kAllBands = -1;
    refresh_band_windows(kAllBands);
    set_display_colour_map();
    redraw_band_windows(kAllBands);
  }
  clear_field(MSG_COMMAND);
}
