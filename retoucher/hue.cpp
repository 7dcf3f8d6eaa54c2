// The hue tools (hue.h): the hue panel with its swatches, hue strip, tolerance span and
// scales, the hue brush painting with the data button held, and the replacement over the
// whole image with its progress.
#include "retoucher/hue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "forms/layer.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/display.h"
#include "retoucher/edit.h"
#include "retoucher/histogram.h"
#include "retoucher/mixer.h"
#include "retoucher/painting.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapepanel.h"
#include "retoucher/windows.h"

namespace {

// Runs a popup panel that edits an old hue, a new hue, a tolerance and a brush size, and recolours
// matching pixels in a window's three bands. The enum numbers the panel items and indexes the
// layout table, so the two must keep the same order. While the panel is up its item texts hold the
// values and the drawing reads them back; accepting copies them into the shared hue settings. Both
// commands then work from those settings through replace_window_hue, one for brush squares and the
// other row by row over the image.
enum HueItem { kHuBox, kHuTitle, kHuCancel, kHuAccept, kHuOld, kHuOR, kHuOldRed, kHuOG, kHuOldGreen, kHuOB,
               kHuOldBlue, kHuOldSwatch, kHuOldPick, kHuOldMix, kHuTolLabel, kHuTolMin, kHuTolMax, kHuTolScale,
               kHuTolerance, kHuStrip, kHuSpan, kHuNew, kHuNR, kHuNewRed, kHuNG, kHuNewGreen, kHuNB, kHuNewBlue,
               kHuNewSwatch, kHuNewPick, kHuNewMix, kHuBrushLabel, kHuBrushMin, kHuBrushMax, kHuBrushScale,
               kHuBrush, kHuItems };
constexpr FormLayout kHueLayout[kHuItems] = {
    {PANEL_BOX, nullptr, nullptr, 0, 0, 349, 331},
    {PANEL_LABEL, "Modify Pixel Hue", nullptr, 11, 10, 278, 38},
    {PANEL_BUTTON, "\x08", nullptr, 281, 10, 309, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 310, 10, 338, 38},
    {PANEL_LABEL, "OLD HUE", nullptr, 11, 50, 168, 71},
    {PANEL_LABEL, " r", nullptr, 11, 73, 37, 94},
    {PANEL_FIELD, nullptr, nullptr, 38, 73, 77, 94},
    {PANEL_LABEL, " g", nullptr, 11, 95, 37, 116},
    {PANEL_FIELD, nullptr, nullptr, 38, 95, 77, 116},
    {PANEL_LABEL, " b", nullptr, 11, 117, 37, 138},
    {PANEL_FIELD, nullptr, nullptr, 38, 117, 77, 138},
    {PANEL_BOX, nullptr, nullptr, 94, 73, 168, 138},
    {PANEL_BUTTON, "select from image", nullptr, 11, 140, 168, 161},
    {PANEL_BUTTON, "mix hue", nullptr, 11, 162, 168, 183},
    {PANEL_LABEL, "TOLERANCE", nullptr, 176, 50, 338, 69},
    {PANEL_LABEL, "1%", nullptr, 178, 70, 300, 86},
    {PANEL_LABEL, "100%", nullptr, 301, 70, 338, 86},
    {PANEL_BOX, nullptr, nullptr, 178, 87, 338, 108},
    {PANEL_TEXT, nullptr, nullptr, 178, 110, 209, 131},
    {PANEL_BOX, nullptr, nullptr, 178, 139, 338, 160},
    {PANEL_LABEL, "", nullptr, 178, 161, 338, 183},
    {PANEL_LABEL, "NEW HUE", nullptr, 11, 188, 168, 209},
    {PANEL_LABEL, " r", nullptr, 11, 211, 37, 232},
    {PANEL_FIELD, nullptr, nullptr, 38, 211, 77, 232},
    {PANEL_LABEL, " g", nullptr, 11, 233, 37, 254},
    {PANEL_FIELD, nullptr, nullptr, 38, 233, 77, 254},
    {PANEL_LABEL, " b", nullptr, 11, 255, 37, 276},
    {PANEL_FIELD, nullptr, nullptr, 38, 255, 77, 276},
    {PANEL_BOX, nullptr, nullptr, 94, 211, 168, 276},
    {PANEL_BUTTON, "select from image", nullptr, 11, 278, 168, 299},
    {PANEL_BUTTON, "mix hue", nullptr, 11, 300, 168, 321},
    {PANEL_LABEL, "BRUSH SIZE", nullptr, 176, 188, 338, 207},
    {PANEL_LABEL, "1", nullptr, 178, 208, 310, 224},
    {PANEL_LABEL, "16", nullptr, 311, 208, 338, 224},
    {PANEL_BOX, nullptr, nullptr, 178, 225, 338, 246},
    {PANEL_TEXT, nullptr, nullptr, 178, 248, 209, 269},
};
constexpr int kHuePanelW = 350, kHuePanelH = 332;
// The drawn brush scale ends at 16 while a typed size may reach 999, so larger brushes can only be
// entered in the text field.
constexpr int kToleranceMin = 1, kToleranceMax = 100, kBrushMin = 1, kBrushMax = 999, kBrushScaleTop = 16;
constexpr int kSpanWeight = 4, kSpanTick = 4;

// A nonzero capacity goes to the items that take typed text. run_hue_panel passes the whole array
// to shape_panel_build, so a new input item needs a case here too.
int hue_field_capacity(int i) {
  switch (i) {
    case kHuOldRed: case kHuOldGreen: case kHuOldBlue: case kHuNewRed: case kHuNewGreen: case kHuNewBlue:
    case kHuTolerance: case kHuBrush: return 4;
    default: return 0;
  }
}


// One instance is kept in shape_panels() between calls, so its items are built once; run_hue_panel
// sets the mode, titles and texts again each time.
struct HueDialog {
  ShapePanel p;
  int mode = HUE_PANEL_BRUSH;
  int step = 10;  // the brush scale's pixels per size
  uint32_t display = 0;
};

int text_int(HueDialog& d, int i) { return shape_panel_int(d.p, i, 0); }

// Draws the scale's box first and the knob over it, so moving the knob means redrawing the whole
// scale. The knob is three pixels wide, centred on the given column.
void draw_hue_scale(HueDialog& d, int scale, int knob) {
  const panel_item& s = d.p.item(scale);
  panel_draw_item(&d.p.item(scale));
  Set_fg_index(d.p.win, 0);
  Fill_rect(d.p.win, knob - 1, s.y1 + 2, knob + 1, s.y2 - 2);
}

// Maps percent to a column inside the box border. With the layout's own coordinates a is 179 and b
// is 337, so per is about 0.627 percent a pixel and 50 lands on column 258. At 100 the result
// would be 338, on the border, which the clamp brings back to 337.
int tolerance_knob(HueDialog& d, int t) {
  const panel_item& s = d.p.item(kHuTolScale);
  const int a = s.x1 + 1, b = s.x2 - 1;
  const double per = 99.0 / double(b - a);
  return std::clamp(int(std::trunc(t / per + a)), a, b);
}

// Size 1 sits on the first inner column and each further size moves step pixels right. Unscaled,
// 16 gives 179 + 150 = 329, while sizes from 17 up are held at the right edge, 337.
int brush_knob(HueDialog& d, int size) {
  const panel_item& s = d.p.item(kHuBrushScale);
  return std::clamp(s.x1 + 1 + (size - 1) * d.step, s.x1 + 1, s.x2 - 1);
}

// Draws a bar with end ticks, centred under the hue strip, whose length grows with the tolerance.
// Unscaled, e is 159, so 50 percent gives f = 78 and a bar from column 219 to 297; at 1 percent f
// is 0 and both ticks fall on one column.
void draw_tolerance_span(HueDialog& d) {
  panel_item& it = d.p.item(kHuSpan);
  panel_draw_item(&it);
  const int t = text_int(d, kHuTolerance);
  const int e = it.x2 - it.x1 - 1;
  const int f = int(std::trunc((t - 1) * (1.0 / 99) * e));
  const int g = e / 2 + it.x1 - f / 2 + 1;
  const int c = it.y1 + (it.y2 - it.y1) / 2;
  Set_fg_index(d.p.win, 0);
  Fill_rect(d.p.win, g, c - kSpanWeight / 2, g + f, c + kSpanWeight / 2 - 1);
  Fill_rect(d.p.win, g, c - kSpanTick, g, c + kSpanTick);
  Fill_rect(d.p.win, g + f, c - kSpanTick, g + f, c + kSpanTick);
}

void draw_hue_strip(HueDialog& d) {
  const panel_item& box = d.p.item(kHuStrip);
  const int w = box.x2 - box.x1 - 1, h = box.y2 - box.y1 - 1;
  // A strip narrower than three columns would make t zero, and the blends below divide by it.
  if (w < 3 || h < 1) return;
  // The last segment takes the remainder of the division, so the three segments fill the strip
  // exactly at any width.
  const int t = w / 3, u = w - 2 * t;
  double H, S, I;
  mixer_rgb_to_hsi(text_int(d, kHuOldRed) / 255.0, text_int(d, kHuOldGreen) / 255.0, text_int(d, kHuOldBlue) / 255.0, &H,
                   &S, &I);
  // Shifts the strip so that the old hue is in its middle, above the centre of the tolerance span.
  // For w = 159 and H = 0.25, m is 39 - 79 = -40, wrapped to 119; the middle column 79 then gives
  // (79 + 119) % 159 = 39, the position of that hue.
  int m = int(std::trunc((w - 1) * H)) - w / 2;
  if (m < 0) m += w;
  for (int col = 0; col < w; ++col) {
    const int i = (col + m) % w;
    int r = 0, g = 0, b = 0;
    if (i < t) r = 255 - 255 * i / t, g = 255 * i / t;
    else if (i < 2 * t) g = 255 - 255 * (i - t) / t, b = 255 * (i - t) / t;
    else r = 255 * (i - 2 * t) / u, b = 255 - r;
    pure_hue(&r, &g, &b, 255);
    fill_rect_rgb(d.p.win, box.x1 + 1 + col, box.y1 + 1, box.x1 + 1 + col, box.y1 + h, r, g, b, shape_colour_limit());
  }
}

// Redraws everything that depends on the item texts, so it has to follow each change made to them
// while the panel is up. The brush scale is left out in image mode, where its items are not in the
// panel's list.
void draw_hue_panel(HueDialog& d) {
  draw_hue_scale(d, kHuTolScale, tolerance_knob(d, text_int(d, kHuTolerance)));
  if (d.mode == HUE_PANEL_BRUSH) draw_hue_scale(d, kHuBrushScale, brush_knob(d, text_int(d, kHuBrush)));
  shape_panel_swatch(d.p, kHuOldSwatch, text_int(d, kHuOldRed), text_int(d, kHuOldGreen), text_int(d, kHuOldBlue));
  shape_panel_swatch(d.p, kHuNewSwatch, text_int(d, kHuNewRed), text_int(d, kHuNewGreen), text_int(d, kHuNewBlue));
  draw_hue_strip(d);
  draw_tolerance_span(d);
}

// Pairs with close_hue_panel. The display mode is read before the panel opens, so that closing can
// put back the mode the image had.
void build_hue_panel(HueDialog& d) {
  d.display = rt().display_mode;
  shape_panel_open(d.p, kHuePanelW, kHuePanelH);
  draw_hue_panel(d);
}

void close_hue_panel(HueDialog& d) {
  shape_panel_close(d.p);
  restore_display_mode(d.display);
}

// Updates the text and that one item only; the knobs, strip and span follow when the caller runs
// draw_hue_panel.
void set_hue_int(HueDialog& d, int i, int v) {
  shape_panel_set_text(d.p, i, std::to_string(v));
  panel_draw_item(&d.p.item(i));
}

// A press on one of the scales: sets tolerance or brush size from the pointer's column.
bool take_hue_scale_press(HueDialog& d) {
  uint32_t pending = 0;
  Inq_events(&pending);
  if (!(pending & BUTTON_EVENT)) return false;
  int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
  // Peeking leaves the event in the queue, so a press that is not on a scale is still there for
  // shape_panel_event. It is taken out only once the window, button and position have been
  // checked.
  Peek_button_data(&w, &x, &y, &b, &t, &time);
  const panel_item& ts = d.p.item(kHuTolScale);
  const panel_item& bs = d.p.item(kHuBrushScale);
  auto in = [&](const panel_item& s) { return x >= s.x1 && x <= s.x2 && y >= s.y1 && y <= s.y2; };
  const bool tol = in(ts), brush = d.mode == HUE_PANEL_BRUSH && in(bs);
  if (w != d.p.win || b != kButtonLeft || (!tol && !brush)) return false;
  Get_button_data(&w, &x, &y, &b, &t, &time);
  if (tol) {
    const int a = ts.x1 + 1, e = ts.x2 - 1;
    const double per = 99.0 / double(e - a);
    // The reverse of tolerance_knob: unscaled, column 258 gives trunc(79 * 0.627) + 1 = 50.
    // Clamping x first lets the box border count as the nearest end.
    set_hue_int(d, kHuTolerance, int(std::trunc((std::clamp(x, a, e) - a) * per)) + 1);
  } else {
    const int l = bs.x1 + 1;
    // With a step of 10, column 204 is 25 pixels in and gives size 3. The step is raised to at
    // least 1 because a small panel scale can truncate it to zero, and the result is capped since
    // the box is wider than 16 steps.
    set_hue_int(d, kHuBrush, std::min((std::clamp(x, l, bs.x2 - 1) - l) / std::max(d.step, 1) + 1, kBrushScaleTop));
  }
  draw_hue_panel(d);
  return true;
}

// Accepting the panel: its texts into the hue settings.
void accept_hue_panel(HueDialog& d) {
  HueSettings& h = shape_tools().hue;
  h.brush_size = hue_clamp_brush(text_int(d, kHuBrush));
  double t = 0;
  // The tolerance is read as a real number, so a fraction survives; text that is no finite number
  // counts as 1 percent.
  if (std::sscanf(d.p.text(kHuTolerance), "%lf", &t) != 1 || !std::isfinite(t)) t = kToleranceMin;
  h.tolerance = std::clamp(t, double(kToleranceMin), double(kToleranceMax)) * 0.01;
  // The squared form is stored beside the fraction and derived from the same clamped value, so the
  // two must be changed together.
  const int64_t q = int64_t(std::trunc(h.tolerance * PURE_HUE_UNIT));
  h.squared_tolerance = q * q;
  // Packs red into the high byte and blue into the low one, the order run_hue_panel unpacks. The
  // masks keep a value above 255 from spilling into the neighbouring channel.
  auto packed = [&](int r, int g, int b) {
    return uint32_t((text_int(d, r) & 0xFF) << 16 | (text_int(d, g) & 0xFF) << 8 | (text_int(d, b) & 0xFF));
  };
  h.old_hue = packed(kHuOldRed, kHuOldGreen, kHuOldBlue);
  h.new_hue = packed(kHuNewRed, kHuNewGreen, kHuNewBlue);
}

// Created on first use and stored without its type, which is why it is cast back here; the slot
// must hold nothing but a HueDialog.
HueDialog& hue_dialog() {
  ShapePanels& panels = shape_panels();
  if (!panels.hue) panels.hue = std::make_shared<HueDialog>();
  return *static_cast<HueDialog*>(panels.hue.get());
}

}  // namespace

// An even size puts the extra pixel after p: size 4 at 10 starts at 9 and covers 9 to 12, while
// size 3 covers 9 to 11.
int hue_brush_start(int p, int size) { return p - int(std::trunc((size - 1) * 0.5)); }
int hue_clamp_tolerance(int percent) { return std::clamp(percent, kToleranceMin, kToleranceMax); }
int hue_clamp_brush(int size) { return std::clamp(size, kBrushMin, kBrushMax); }

// Returns 1 after accept and 0 otherwise; the hue settings change only on accept.
int run_hue_panel(int mode) {
  Retoucher& r = rt();
  HueDialog& d = hue_dialog();
  d.mode = mode;
  int capacity[kHuItems];
  for (int i = 0; i < kHuItems; ++i) capacity[i] = hue_field_capacity(i);
  if (!d.p.built) {
    shape_panel_build(d.p, kHueLayout, kHuItems, capacity, "Modify Pixel Hue");
    d.step = int(std::trunc(10 * r.panel_scale));
  }
  set_item_text(&d.p.item(kHuTitle), mode == HUE_PANEL_BRUSH ? "Modify Pixel Hue" : "Hue Replacement");
  d.p.title = mode == HUE_PANEL_BRUSH ? "Modify Pixel Hue" : "Hue Replacement";
  // Ends the item chain before the brush section in image mode and joins it again in brush mode.
  // This relies on the brush items being last in HueItem.
  d.p.item(kHuNewMix).next = mode == HUE_PANEL_BRUSH ? &d.p.item(kHuBrushLabel) : nullptr;
  // The texts are reset from the settings at each call.
  const HueSettings& h = shape_tools().hue;
  // Old channels come first and new ones three places later, so an offset of 0 or 3 selects the
  // hue for picking and mixing.
  const int texts[6] = {kHuOldRed, kHuOldGreen, kHuOldBlue, kHuNewRed, kHuNewGreen, kHuNewBlue};
  for (int i = 0; i < 3; ++i) {
    shape_panel_set_text(d.p, texts[i], std::to_string((h.old_hue >> (16 - 8 * i)) & 0xFF));
    shape_panel_set_text(d.p, texts[i + 3], std::to_string((h.new_hue >> (16 - 8 * i)) & 0xFF));
  }
  shape_panel_set_text(d.p, kHuBrush, std::to_string(h.brush_size));
  // The small addition guards the truncation: 0.29 * 100 comes out just below 29 in doubles and
  // would otherwise show as 28.
  shape_panel_set_text(d.p, kHuTolerance, std::to_string(int(std::trunc(h.tolerance * 100 + 1e-9))));
  build_hue_panel(d);
  int result = 0;
  for (bool done = false; !done;) {
    if (take_hue_scale_press(d)) continue;
    panel_item* hit = shape_panel_event(d.p, nullptr);
    const int id = shape_panel_index(d.p, hit);
    if (hit && hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    switch (id) {
      case -1: case kHuCancel: done = true; break;
      case kHuAccept: result = 1, done = true; break;
      // The panel is closed while the user picks from the image and opened again whether or not a
      // colour was chosen; the texts change only on success.
      case kHuOldPick: case kHuNewPick: {
        hit->state = 0;
        close_hue_panel(d);
        std::string v[3];
        if (pick_image_colour("Modify Pixel Hue", v, 1))
          for (int i = 0; i < 3; ++i) shape_panel_set_text(d.p, texts[i + (id == kHuOldPick ? 0 : 3)], v[i]);
        build_hue_panel(d);
        break;
      }
      case kHuOldMix: case kHuNewMix:
        // A hue tool asks the mixer for a pure hue.
        hit->state = 0;
        shape_panel_mix(d.p, texts + (id == kHuOldMix ? 0 : 3), MIX_SELECT_HUE | MIX_OVER_POPUP);
        draw_hue_panel(d);
        break;
      case kHuTolerance:
        set_hue_int(d, kHuTolerance, hue_clamp_tolerance(text_int(d, kHuTolerance)));
        draw_hue_panel(d);
        break;
      case kHuBrush:
        set_hue_int(d, kHuBrush, hue_clamp_brush(text_int(d, kHuBrush)));
        draw_hue_panel(d);
        break;
      default: break;
    }
  }
  if (result) accept_hue_panel(d);
  close_hue_panel(d);
  return result;
}

namespace {

// The hue replacement of image pixels x0..x1, y0..y1 of a window's three bands.
bool replace_window_hue(int window, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Retoucher& r = rt();
  const RtWindow& w = r.windows[size_t(window)];
  uint8_t* planes[3];
  const RtBand& red = r.bands[size_t(w.bands[0])];
  for (int p = 0; p < 3; ++p) {
    RtBand& b = r.bands[size_t(w.bands[p])];
    if (b.size_x != red.size_x || b.size_y != red.size_y || b.pixels.size() < uint64_t(b.size_x) * uint64_t(b.size_y))
      return false;
    planes[p] = b.pixels.data();
  }
  const HueSettings& h = shape_tools().hue;
  HueTarget t = make_hue_target(h.old_hue, h.new_hue, h.tolerance);
  return replace_hue_rows(t, planes, red.size_x, red.size_y, x0, y0, x1, y1);
}

}  // namespace

void cmd_mod_pixel_hue() {
  Retoucher& r = rt();
  if (!tool_picture_window(r.active) || !(r.display_mode & DM_COLOR)) return;
  init_reciprocal_table();
  if (r.undo_enabled) start_undo_step();
  // Each round accepts the panel and then paints until the strokes end, after which the panel
  // returns; cancelling it leaves the loop. The undo step above is opened once for all rounds.
  while (run_hue_panel(HUE_PANEL_BRUSH) && !r.quit) {
    const int size = shape_tools().hue.brush_size;
    brush_strokes("Modify Pixel Hue", "Reset to return to hue menu", "Select pixels to modify (hold down button)",
                  [&](int window, int x, int y) {
                    const int x0 = hue_brush_start(x, size), y0 = hue_brush_start(y, size);
                    if (!replace_window_hue(window, x0, y0, x0 + size - 1, y0 + size - 1)) return;
                    // The calls below take no window argument, so the painted window is selected
                    // first.
                    r.selected = window;
                    int ax, ay, bx, by;
                    image_to_window_pixel(x0, y0, &ax, &ay);
                    // Converts the corner one past the brush square, so that the last pixel is
                    // redrawn in full when the image is magnified.
                    image_to_window_pixel(x0 + size, y0 + size, &bx, &by);
                    draw_window_area(std::max(std::min(ax, bx), 0), std::max(std::min(ay, by), 0),
                                     std::max(ax, bx) + 1, std::max(ay, by) + 1);
                  });
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_PROMPT);
}

void cmd_hue_repl() {
  Retoucher& r = rt();
  if (!tool_picture_window(r.active) || !(r.display_mode & DM_COLOR)) return;
  if (r.undo_enabled) start_undo_step();
  init_reciprocal_table();
  if (run_hue_panel(HUE_PANEL_IMAGE)) {
    const RtWindow& w = r.windows[size_t(r.active)];
    // Must come before the loop, which overwrites the bands in place.
    if (r.undo_enabled) save_undo(w.bands[0], w.bands[1], w.bands[2]);
    const RtBand& red = r.bands[size_t(w.bands[0])];
    char text[64];
    // Works one row per call so that progress can be shown between rows, at rows 1, 11, 21 and so
    // on.
    for (int64_t y = 0; y < red.size_y; ++y) {
      if (y % 10 == 0) {
        std::snprintf(text, sizeof text, "Processing row %lld/%d", static_cast<long long>(y + 1), red.size_y);
        show_field(MSG_STATUS, text);
      }
      replace_window_hue(r.active, 0, y, red.size_x - 1, y);
    }
    show_field(MSG_STATUS, "Collecting histograms...");
    r.selected = r.active;
    collect_window_histograms();
    if (r.histogram_window >= 0) {
      // Selects the histogram window just for its redraw, then returns the selection to the
      // picture.
      r.selected = r.histogram_window;
      draw_histogram(0, 0, -1, -1);
      r.selected = r.active;
    }
    clear_field(MSG_STATUS);
    set_window_modified(r.active, 1);
    redraw_band_windows(band_mask(w.bands[0], w.bands[1], w.bands[2]));
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_PROMPT);
}
