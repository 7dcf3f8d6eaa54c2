// Place Graphics: the panel of colour, outline or fill, line weight, transparency and the
// shape to place, and the placing of one shape into the active window's bands with the
// redraw of every window that shows them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "forms/layer.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/edit.h"
#include "retoucher/graphics.h"
#include "retoucher/histogram.h"
#include "retoucher/mixer.h"
#include "retoucher/painting.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapepanel.h"
#include "retoucher/shapes.h"
#include "retoucher/windows.h"

namespace {

// Runs the dialogue that sets up shapes and places them in the active picture window. cmd_graphics
// loops: it opens the panel, handles its events until a shape, a colour pick, Accept or Cancel
// ends the pass, copies the panel into the shared settings and hands a shape kind to
// place_graphics_shape. That routine gathers the points, asks for confirmation, writes into the
// pixels of the window's three bands and redraws. Panel items keep their texts and states between
// passes and reach the settings through apply. The enum indexes both tables below, so their rows
// must follow its order.
enum GraphicsItem { kGrBox, kGrTitle, kGrCancel, kGrAccept, kGrColour, kGrR, kGrRed, kGrG, kGrGreen, kGrB, kGrBlue,
                    kGrSwatch, kGrSelect, kGrMix, kGrFilled, kGrOutlineFrame, kGrWeightLabel, kGrWeight,
                    kGrTransparency, kGrZero, kGrMax, kGrSlider, kGrValue, kGrLines, kGrBlock, kGrPolygon,
                    kGrCircle, kGrCircleFrame, kGrCircleRadius, kGrCircleDiameter, kGrEllipse, kGrEllipseFrame,
                    kGrEllipseRadius, kGrEllipseDiameter, kGrItems };
// Some rectangles coincide: the line weight and transparency rows both start at 11, 213, and the
// empty labels at 184, 147 and 184, 216 lie under the by-radius and by-diameter buttons. The on
// and off chains made in show_graphics_panel choose between them, so an item added in those areas
// has to join a chain.
constexpr FormLayout kGraphicsLayout[kGrItems] = {
    {PANEL_BOX, nullptr, nullptr, 0, 0, 319, 306},
    {PANEL_LABEL, "Place Graphics", nullptr, 11, 10, 248, 38},
    {PANEL_BUTTON, "\x08", nullptr, 251, 10, 279, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 280, 10, 308, 38},
    {PANEL_LABEL, "COLOR", nullptr, 11, 50, 168, 71},
    {PANEL_LABEL, " r", nullptr, 11, 73, 37, 94},
    {PANEL_TEXT, nullptr, nullptr, 38, 73, 77, 94},
    {PANEL_LABEL, " g", nullptr, 11, 95, 37, 116},
    {PANEL_TEXT, nullptr, nullptr, 38, 95, 77, 116},
    {PANEL_LABEL, " b", nullptr, 11, 117, 37, 138},
    {PANEL_TEXT, nullptr, nullptr, 38, 117, 77, 138},
    {PANEL_BOX, nullptr, nullptr, 94, 73, 168, 138},
    {PANEL_BUTTON, "select from image", nullptr, 11, 140, 168, 161},
    {PANEL_BUTTON, "mix color", nullptr, 11, 162, 168, 183},
    {PANEL_SWITCH, "outline", "filled", 11, 188, 168, 209},
    {PANEL_LABEL, "", nullptr, 11, 213, 168, 296},
    {PANEL_LABEL, "       line weight", nullptr, 11, 213, 143, 234},
    {PANEL_TEXT, nullptr, nullptr, 144, 213, 168, 234},
    {PANEL_LABEL, "TRANSPARENCY", nullptr, 11, 213, 168, 232},
    {PANEL_LABEL, "0%", nullptr, 13, 233, 40, 249},
    {PANEL_LABEL, "99%", nullptr, 130, 233, 168, 249},
    {PANEL_SLIDER, nullptr, nullptr, 13, 250, 168, 271},
    {PANEL_VALUE, nullptr, nullptr, 13, 273, 44, 294},
    {PANEL_RADIO, "place lines", nullptr, 184, 50, 308, 71},
    {PANEL_RADIO, "place block", nullptr, 184, 75, 308, 96},
    {PANEL_RADIO, "place polygon", nullptr, 184, 100, 308, 121},
    {PANEL_RADIO, "place circle", nullptr, 184, 125, 308, 146},
    {PANEL_LABEL, "", nullptr, 184, 147, 308, 193},
    {PANEL_BUTTON, "by radius", nullptr, 200, 147, 308, 168},
    {PANEL_BUTTON, "by diameter", nullptr, 200, 169, 308, 190},
    {PANEL_RADIO, "place ellipse", nullptr, 184, 194, 308, 215},
    {PANEL_LABEL, "", nullptr, 184, 216, 308, 259},
    {PANEL_BUTTON, "by radius", nullptr, 200, 216, 308, 237},
    {PANEL_BUTTON, "by diameter", nullptr, 200, 238, 308, 259},
};
// The nonzero entries fall on indexes 6, 8 and 10 (the colour fields), 17 (line weight) and 22
// (transparency value). Later items get 0 from the initialisation, and an enum member inserted
// before kGrValue needs an entry here too.
constexpr int kGraphicsFields[kGrItems] = {0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4};
constexpr int kGraphicsPanelW = 320, kGraphicsPanelH = 307;
// The line weight handler in cmd_graphics writes this limit as the literal text "64", so the two
// must change together.
constexpr int kLineWeightMax = 64;



// Blocks until a data point, a reset or a quit arrives; other input is dropped and the prompt is
// issued again. The caller accepts on IN_DATA alone, so a quit counts as a rejection.
int accept_or_reject(const char* title) {
  for (;;) {
    const int kind = wait_for_input(title, "Accept or reject", 0);
    if (kind == IN_DATA || kind == IN_RESET || kind == IN_QUIT) return kind;
  }
}

// Takes the box in image coordinates and widens it in place by the line weight, so the caller's
// array is changed on return.
void redraw_shape_windows(int32_t box[4]) {
  Retoucher& r = rt();
  const RtWindow& a = r.windows[size_t(r.active)];
  const int mask = band_mask(a.bands[0], a.bands[1], a.bands[2]);
  widen_redraw_box(box, shape_tools().graphics.line_weight);
  for (int i = RT_WINDOWS - 1; i >= 0; --i) {
    const RtWindow& w = r.windows[size_t(i)];
    // One shared band is enough: with bands 1, 2 and 3 in the active window, a grey window of band
    // 2 is redrawn as well.
    if (!tool_picture_window(i) || !(band_mask(w.bands[0], w.bands[1], w.bands[2]) & mask)) continue;
    // The conversion and drawing calls below take no window argument, so the window is selected
    // first; the selection goes back to the active window after the loop.
    r.selected = i;
    int x0, y0, x1, y1;
    image_to_window_pixel(box[0], box[1], &x0, &y0);
    image_to_window_pixel(box[2], box[3], &x1, &y1);
    draw_window_area(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  }
  r.selected = r.active;
  // Counting comes before drawing because draw_histogram reads the stored counts, which the new
  // pixels have made stale.
  collect_window_histograms();
  if (r.histogram_window >= 0) {
    r.selected = r.histogram_window;
    draw_histogram(0, 0, -1, -1);
    r.selected = r.active;
  }
}

}  // namespace

void place_graphics_shape(int kind) {
  Retoucher& r = rt();
  // Circles are recognised by a bit test because cmd_graphics combines SHAPE_CIRCLE with a
  // by-radius or by-diameter flag; the other named kinds arrive as plain values.
  const char* title = kind == SHAPE_LINE_STRING ? "Place line string"
                      : kind == SHAPE_BLOCK     ? "Place block"
                      : kind == SHAPE_POLYGON   ? "Place polygon"
                      : (kind & SHAPE_CIRCLE)   ? "Place circle"
                                                : "Place ellipse";
  int32_t fx = 0, fy = 0;
  int edges = 0;
  if (kind == SHAPE_BLOCK) edges = shape_input_block(title, &fx, &fy);
  else if (kind == SHAPE_LINE_STRING || kind == SHAPE_POLYGON)
    edges = shape_input_polygons(title, &fx, &fy, kind == SHAPE_POLYGON ? SHAPE_MODE_POLYGON : SHAPE_MODE_LINE_STRING);
  else edges = shape_input_ellipse(title, &fx, &fy, kind);
  if (edges > 0 && tool_picture_window(r.active)) {
    clear_field(MSG_STATUS);
    clear_field(MSG_PROMPT);
    // The box starts as the single point fx, fy, and shape_bounding_box updates it in place.
    int32_t box[4] = {fx, fy, fx, fy};
    shape_bounding_box(&box[0], &box[1], &box[2], &box[3]);
    // Only a box without extent in both directions is dropped; a horizontal or vertical line still
    // has one and goes on.
    if (!(box[0] == box[2] && box[1] == box[3])) {
      if (accept_or_reject(title) == IN_DATA) {
        tool_busy_cursors(true);
        r.selected = r.active;
        const RtWindow& w = r.windows[size_t(r.active)];
        // Saving has to come before graphics_draw_shape, which is given pointers into these same
        // buffers.
        if (r.undo_enabled) save_undo(w.bands[0], w.bands[1], w.bands[2]);
        RtBand& red = r.bands[size_t(w.bands[0])];
        uint8_t* planes[3];
        bool ok = true;
        // The shape is drawn with one size for three planes, so each band must match the first
        // band's size and hold at least size_x * size_y bytes. The product is taken in 64 bits,
        // and one failing band stops the drawing for all three.
        for (int p = 0; p < 3; ++p) {
          RtBand& b = r.bands[size_t(w.bands[p])];
          ok &= b.size_x == red.size_x && b.size_y == red.size_y &&
                b.pixels.size() >= uint64_t(b.size_x) * uint64_t(b.size_y) && !b.pixels.empty();
          planes[p] = b.pixels.data();
        }
        if (ok) {
          show_field(MSG_STATUS, "Building bitmap...");
          graphics_draw_shape(kind, planes, red.size_x, red.size_y, edges, box);
          clear_field(MSG_STATUS);
        }
        tool_busy_cursors(false);
        set_window_modified(r.active, 1);
      }
      clear_field(MSG_STATUS);
      clear_field(MSG_PROMPT);
      tool_busy_cursors(true);
      // Reached after a rejection as well as after a placement.
      redraw_shape_windows(box);
      tool_busy_cursors(false);
    }
  }
  shape_free();
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_PROMPT);
}

// Reads the text fields, not the settings, so the swatch follows edits that have not been applied
// yet.
void show_graphics_colour() {
  ShapePanel& p = shape_panels().graphics;
  shape_panel_swatch(p, kGrSwatch, shape_panel_int(p, kGrRed, 0), shape_panel_int(p, kGrGreen, 0),
                     shape_panel_int(p, kGrBlue, 0));
}

// The items are built on the first call and reused. Initialising reloads the three colour fields
// and the line weight; the filled switch and the transparency keep what the panel holds.
void show_graphics_panel(bool initialise) {
  ShapePanel& p = shape_panels().graphics;
  if (!p.built) {
    shape_panel_build(p, kGraphicsLayout, kGrItems, kGraphicsFields, "Place Graphics");
    shape_panel_percent_slider(p, kGrSlider, kGrValue);
    shape_panel_chain(p, {kGrBox, kGrTitle, kGrCancel, kGrAccept, kGrColour, kGrR, kGrRed, kGrG, kGrGreen, kGrB,
                          kGrBlue, kGrSwatch, kGrSelect, kGrMix, kGrFilled, kGrLines, kGrBlock, kGrPolygon,
                          kGrCircle, kGrEllipse});
    // Off means outline and shows the line weight; on means filled and shows the transparency.
    // apply reads the same state into the filled setting.
    p.item(kGrFilled).off_items = shape_panel_chain(p, {kGrOutlineFrame, kGrWeightLabel, kGrWeight});
    p.item(kGrFilled).on_items = shape_panel_chain(p, {kGrTransparency, kGrZero, kGrMax, kGrSlider, kGrValue});
    p.item(kGrCircle).off_items = shape_panel_chain(p, {kGrCircleFrame});
    p.item(kGrCircle).on_items = shape_panel_chain(p, {kGrCircleRadius, kGrCircleDiameter});
    p.item(kGrEllipse).off_items = shape_panel_chain(p, {kGrEllipseFrame});
    p.item(kGrEllipse).on_items = shape_panel_chain(p, {kGrEllipseRadius, kGrEllipseDiameter});
  }
  if (initialise) {
    const GraphicsSettings& g = shape_tools().graphics;
    // The colour is packed as red, green, blue from the high byte down: 0xFF8000 loads 255, 128
    // and 0.
    shape_panel_set_text(p, kGrRed, std::to_string((g.colour >> 16) & 0xFF));
    shape_panel_set_text(p, kGrGreen, std::to_string((g.colour >> 8) & 0xFF));
    shape_panel_set_text(p, kGrBlue, std::to_string(g.colour & 0xFF));
    shape_panel_set_text(p, kGrWeight, std::to_string(g.line_weight));
  }
  shape_panel_open(p, kGraphicsPanelW, kGraphicsPanelH);
  show_graphics_colour();
}

void cmd_graphics() {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  if (r.undo_enabled) start_undo_step();
  ShapePanel& p = shape_panels().graphics;
  uint32_t mode = r.display_mode;
  // mode is captured by reference, so closing restores the display mode noted just before the
  // latest opening.
  auto close = [&] {
    shape_panel_close(p);
    restore_display_mode(mode);
  };
  // Limits what was typed: a transparency of 45 is stored as 0.45, the weight is clamped to 0..64,
  // and a colour part keeps its low 8 bits, so 300 becomes 44. Cancel leaves without calling this.
  auto apply = [&] {
    set_graphics_transparency(p.item(kGrValue).value * 0.01);
    s.graphics.line_weight = std::clamp(shape_panel_int(p, kGrWeight, 0), 0, kLineWeightMax);
    s.graphics.colour = uint32_t((shape_panel_int(p, kGrRed, 0) & 0xFF) << 16 |
                                 (shape_panel_int(p, kGrGreen, 0) & 0xFF) << 8 | (shape_panel_int(p, kGrBlue, 0) & 0xFF));
    s.graphics.filled = p.item(kGrFilled).state != 0;
  };
  bool initialise = true;
  for (;;) {
    mode = r.display_mode;
    show_graphics_panel(initialise);
    initialise = true;
    int chosen = 0;
    bool end = false, picked = false;
    panel_item* editing = nullptr;
    while (!chosen && !end && !picked) {
      panel_item* hit = shape_panel_event(p, editing);
      // Field focus lasts for one event; the colour cases below set it again for the next.
      editing = nullptr;
      const int id = shape_panel_index(p, hit);
      switch (id) {
        case -1:
        case kGrCancel:
          if (hit) panel_redraw_changed(hit);
          end = true;
          close();
          break;
        case kGrAccept:
          panel_redraw_changed(hit);
          end = true;
          close();
          apply();
          break;
        case kGrSelect: {
          // The panel is closed for the pick and reopened by the next pass. That pass must not
          // initialise, or the stored settings would overwrite the picked values and other
          // unapplied edits.
          close();
          std::string v[3];
          if (pick_image_colour("Graphics Setup - graphics color from image", v, 0)) {
            shape_panel_set_text(p, kGrRed, v[0]);
            shape_panel_set_text(p, kGrGreen, v[1]);
            shape_panel_set_text(p, kGrBlue, v[2]);
          }
          p.item(kGrSelect).state = 0;
          picked = true;
          initialise = false;
          break;
        }
        case kGrMix: {
          static constexpr int kGrColourFields[3] = {kGrRed, kGrGreen, kGrBlue};
          p.item(kGrMix).state = 0;
          shape_panel_mix(p, kGrColourFields, MIX_OVER_POPUP);
          show_graphics_colour();
          break;
        }
        case kGrRed:
        case kGrGreen:
        case kGrBlue:
          if (!p.text(id)[0]) shape_panel_set_text(p, id, "0");
          panel_draw_item(hit);
          show_graphics_colour();
          // Labels sit between the fields in the enum, so the next field is two on: red 6, green
          // 8, blue 10. Blue has no successor.
          if (id != kGrBlue) editing = &p.item(id + 2);
          break;
        case kGrWeight: {
          const int v = shape_panel_int(p, kGrWeight, -1);
          if (v < 0) shape_panel_set_text(p, kGrWeight, "0");
          else if (v > kLineWeightMax) shape_panel_set_text(p, kGrWeight, "64");
          panel_draw_item(hit);
          break;
        }
        // Circle and ellipse themselves are absent here: they fall to the default and keep the
        // panel open until a radius or diameter button is hit.
        case kGrLines: case kGrBlock: case kGrPolygon: case kGrCircleRadius: case kGrCircleDiameter:
        case kGrEllipseRadius: case kGrEllipseDiameter:
          chosen = id;
          break;
        default:
          break;
      }
    }
    if (picked) continue;
    if (end) break;
    close();
    apply();
    // The first shape whose state is set is cleared and placed; none ends the command.
    struct Choice {
      int item, kind;
    } const choices[] = {{kGrLines, SHAPE_LINE_STRING}, {kGrBlock, SHAPE_BLOCK}, {kGrPolygon, SHAPE_POLYGON}};
    // Zero stands for no shape yet, and both searches below stop choosing once it is set.
    int kind = 0;
    for (const Choice& c : choices)
      if (!kind && p.item(c.item).state) p.item(c.item).state = 0, kind = c.kind;
    const struct {
      int parent, radius, diameter, shape;
    } rounds[] = {{kGrCircle, kGrCircleRadius, kGrCircleDiameter, SHAPE_CIRCLE},
                  {kGrEllipse, kGrEllipseRadius, kGrEllipseDiameter, SHAPE_ELLIPSE}};
    // Only the radius or diameter button is cleared. The parent stays on, so its buttons are still
    // unfolded when the panel opens again.
    for (const auto& c : rounds) {
      if (kind || !p.item(c.parent).state) continue;
      if (p.item(c.radius).state) p.item(c.radius).state = 0, kind = c.shape | SHAPE_BY_RADIUS;
      else if (p.item(c.diameter).state) p.item(c.diameter).state = 0, kind = c.shape | SHAPE_BY_DIAMETER;
      break;
    }
    if (!kind) break;
    // Without a picture window in colour mode nothing is placed, and the loop simply shows the
    // panel again.
    if (tool_picture_window(r.active) && (r.display_mode & DM_COLOR)) place_graphics_shape(kind);
  }
  clear_field(MSG_COMMAND);
}
