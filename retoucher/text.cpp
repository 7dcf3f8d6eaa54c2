// Text placement and Text Setup (text.h).
#include "retoucher/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "qzprintf/qzprintf.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/edit.h"
#include "retoucher/mixer.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapepanel.h"
#include "retoucher/shapes.h"
#include "retoucher/strokefont.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"

namespace {

// Puts stroke-font text into the bands and runs the form that sets it up. Settings, loaded font,
// transform and rasterized bitmap live in shape_tools(), so the steps pass their results on
// through that shared state: the font is loaded, the transform derived from the settings and the
// font's design size, the typed string rasterized, then previewed under the pointer and stamped at
// the chosen pixel. The setup form edits its own fields and, apart from a default font name,
// writes the settings after it was accepted or told to place; it then refreshes the transform and
// may go straight on to placing.
constexpr char kDefaultFontFile[] = "swiss742.sf";



TextTransform& text_transform_state() { return shape_tools().text_transform; }

}  // namespace

bool load_stroke_font() {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  show_field(MSG_STATUS, "Loading font...");
  // The old font is dropped before the new file is read, so a failed load does not leave the
  // previous font in use under the new name.
  s.font = StrokeFont{};
  // No separator is added between the two parts, so font_dir has to bring its own.
  const std::string path = r.font_dir + shorten_font_file_name(s.text.font_file);
  const FontParse result = read_stroke_font_file(path, &s.font);
  if (result == FontParse::cannot_open) qz_printf(2, "unable to load font %s\n", path.c_str());
  else if (result == FontParse::not_font) qz_printf(2, "%s is not a valid font file\n", s.text.font_file.c_str());
  // After a failure the loading text is not cleared here.
  if (result == FontParse::ok) clear_field(MSG_STATUS);
  return result == FontParse::ok;
}

// The transform depends on the font's design size as well as on the three settings, so it is stale
// after a change to either. cmd_place_text calls this before rasterizing, cmd_text_setup after
// storing the form.
void update_text_transform() {
  ShapeTools& s = shape_tools();
  text_transform_state() = make_text_transform(s.text.height, s.text.rotation, s.text.slant, s.font.design_size);
}

void place_text_at(int window, int ix, int iy) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  const RtWindow& w = r.windows[size_t(window)];
  // The copy for undo has to come before stamp_text, which writes straight into the band pixels.
  if (r.undo_enabled) save_undo(w.bands[0], w.bands[1], w.bands[2]);
  const RtBand& red = r.bands[size_t(w.bands[0])];
  StampTarget t;
  for (int p = 0; p < 3; ++p) {
    RtBand& b = r.bands[size_t(w.bands[p])];
    // The stamp uses one width and height for all three planes, so each band must match the first
    // and hold at least size_x * size_y bytes. The product is taken in 64 bits: 50000 by 50000 is
    // 2500000000, too much for a signed 32-bit int.
    if (b.size_x != red.size_x || b.size_y != red.size_y || b.pixels.size() < uint64_t(b.size_x) * uint64_t(b.size_y))
      return;
    t.planes[p] = b.pixels.data();
  }
  t.width = red.size_x, t.height = red.size_y;
  t.bottom_up = band_rows_up(red);
  const TextBitmap& bm = s.text_bitmap;
  // When the rows run upwards the bitmap's vertical extent is mirrored, so its far edge becomes
  // the start: y0 = -40 and y1 = 10 give -10 instead of -40.
  const int64_t y0 = t.bottom_up ? -int64_t(bm.y1) : bm.y0;
  // The bitmap has two pixels to one image pixel, so its offsets are halved. The division
  // truncates towards zero: a y0 of -5 moves the stamp by -2.
  const StampBox box = stamp_text(t, bm.x0 / 2 + int64_t(ix), y0 / 2 + int64_t(iy), bm, s.text.style);
  // A box that ends before it starts is empty: nothing is redrawn and the window is not marked as
  // modified.
  if (box.x0 > box.x1) return;
  const int mask = band_mask(w.bands[0], w.bands[1], w.bands[2]);
  const int keep = r.selected;
  // The conversion and drawing calls below take no window argument and work on r.selected, so the
  // selection moves to each window that shares at least one band with this one and is put back
  // after the loop.
  for (int i = RT_WINDOWS - 1; i >= 0; --i) {
    const RtWindow& o = r.windows[size_t(i)];
    if (!tool_picture_window(i) || !(band_mask(o.bands[0], o.bands[1], o.bands[2]) & mask)) continue;
    r.selected = i;
    int x0, yy0, x1, yy1;
    image_to_window_pixel(int(box.x0), int(box.y0), &x0, &yy0);
    // The far corner is taken one pixel further so that the last image pixel is redrawn whole: a
    // box from 10 to 12 is converted as 10 and 13. The min and max below allow for a mapping that
    // swaps the corners.
    image_to_window_pixel(int(box.x1) + 1, int(box.y1) + 1, &x1, &yy1);
    draw_window_area(std::min(x0, x1), std::min(yy0, yy1), std::max(x0, x1), std::max(yy0, yy1));
  }
  r.selected = keep;
  set_window_modified(window, 1);
}

namespace {

// The text preview under the pointer: the bitmap at the window's zoom over a saved block.
struct TextPreview {
  // -1 until the pointer has first been over a picture window; a different window makes
  // follow_text_pointer scale the bitmap anew.
  int window = -1;
  TextBitmap bits;
  // The window's own pixels from under the preview, current while shown is true.
  std::vector<uint8_t> saved;
  bool shown = false;
  // Top left corner of the last drawn preview in window pixels, which is also where the saved
  // block goes back.
  int sx = 0, sy = 0;
};

// Puts back the saved pixels using the window, position and bitmap size of the last draw, so it
// has to run before any of these change. Without a preview on screen it does nothing, so it can be
// called at any point.
void hide_text_preview(TextPreview& pv) {
  if (!pv.shown) return;
  Put_device_block(pv.window, rt().screen, pv.sx, pv.sy, pv.sx + pv.bits.width + 1, pv.sy + pv.bits.height + 1,
                   pv.saved.data());
  Flush_draw(pv.window);
  pv.shown = false;
}

// Follows the pointer with the preview until an event; false when the save buffer could
// not be made.
bool follow_text_pointer(TextPreview& pv) {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  for (;;) {
    uint32_t pending = 0;
    Inq_events(&pending);
    // Inq_events asks what is waiting and the event stays queued, so the wait_for_input in
    // cmd_place_text can take it. The preview is removed first, so later drawing does not meet it.
    if (pending || r.quit) {
      hide_text_preview(pv);
      return true;
    }
    int window = -1, x = 0, y = 0, inside = 0;
    if (Inq_mouse_on_screen(&window, &x, &y, &inside) != 0 || !inside || !tool_picture_window(window)) {
      // The tick keeps the polling loop from running flat out while the pointer is elsewhere; a
      // preview already shown stays where it was.
      Wait_ticks(1);
      continue;
    }
    if (window != pv.window) {
      hide_text_preview(pv);
      pv.window = window;
      tool_busy_cursors(true);
      // The scaling depends on the window's zoom, so it is done on entering a window and not on
      // each move.
      const bool made = scale_text_preview(s.text_bitmap, r.windows[size_t(window)].zoom / 2, &pv.bits);
      tool_busy_cursors(false);
      int64_t bytes = 0;
      // The corners are inclusive, so the block is two columns and two rows larger than the
      // bitmap: one 100 pixels wide saves 102 columns.
      if (!made || Inq_device_block_size(r.screen, 0, 0, pv.bits.width + 1, pv.bits.height + 1, &bytes) != 0)
        bytes = -1;
      try {
        // A failed scaling or size query is turned into the same exception as a real shortage of
        // memory, so both end in one message and one return.
        if (bytes < 0) throw std::bad_alloc();
        // Four spare bytes for each of the height + 2 rows are added to the size the query
        // reported.
        pv.saved.assign(size_t(bytes) + 4 * size_t(pv.bits.height + 2), 0);
      } catch (const std::bad_alloc&) {
        qz_printf(2, "unable to allocate memory for internal buffer\n");
        return false;
      }
      // A negative highlight colour stands for none, and the rubber band colour is used instead.
      const int32_t h = tool_state().highlight_colour;
      Set_fg_color(window, 0, h >= 0 ? uint32_t(h) : r.rubber_band_colour);
    }
    // Half the zoom, because the bitmap has twice the image's resolution: at zoom 4 the factor is
    // 2, and an x0 of -30 puts the preview 60 window pixels left of the pointer.
    const double z = r.windows[size_t(window)].zoom / 2;
    const int sx = x + int(std::trunc(s.text_bitmap.x0 * z)), sy = y + int(std::trunc(s.text_bitmap.y0 * z));
    // A pointer at rest leaves the preview alone; restoring and redrawing it each time would
    // flicker.
    if (pv.shown && sx == pv.sx && sy == pv.sy) {
      Wait_ticks(1);
      continue;
    }
    // The order matters: the old preview goes first, then the block at the new place is saved,
    // then the bitmap is drawn. Saving earlier would keep preview pixels as if they belonged to
    // the window.
    hide_text_preview(pv);
    pv.sx = sx, pv.sy = sy;
    Get_device_block(window, r.screen, sx, sy, sx + pv.bits.width + 1, sy + pv.bits.height + 1, pv.saved.data());
    Draw_bit_block(window, 0, sx, sy, sx + pv.bits.width - 1, sy + pv.bits.height - 1, pv.bits.bits.data());
    Flush_draw(window);
    // The preview itself changes no image.
    pv.shown = true;
  }
}

}  // namespace

// Each pass of the outer loop takes one string and places it at most once before asking for the
// next. A reset at the string prompt ends the command, while a reset at the location prompt drops
// just that string.
void cmd_place_text() {
  Retoucher& r = rt();
  ShapeTools& s = shape_tools();
  if (!tool_picture_window(r.active)) return;
  // Without a loaded font the default one replaces the name in the settings, and the command ends
  // if it cannot be read.
  if (!s.font.loaded) {
    s.text.font_file = kDefaultFontFile;
    if (!load_stroke_font()) return;
  }
  update_text_transform();
  // The undo step is opened once for the whole command; place_text_at then calls save_undo for
  // each string it stamps.
  if (r.undo_enabled) start_undo_step();
  for (;;) {
    int kind = 0;
    // Data points and other input are passed over until a string, a reset or a quit arrives.
    do kind = wait_for_input("Place Text", "Keyin text string", WAIT_KEYIN);
    while (kind != IN_KEYIN && kind != IN_RESET && kind != IN_QUIT);
    if (kind != IN_KEYIN) break;
    const std::string text = r.keyin;
    // A string that gives no bitmap is skipped and the user is asked for another.
    if (!rasterize_text(s.font, text_transform_state(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                        &s.text_bitmap))
      continue;
    show_field(MSG_COMMAND, "Place Text");
    show_field(MSG_PROMPT, "Enter text location");
    TextPreview pv;
    bool placed_or_reset = false;
    while (!placed_or_reset) {
      // No save buffer means no preview, and the whole command ends here, so the message fields
      // are cleared on this path too.
      if (!follow_text_pointer(pv)) {
        clear_field(MSG_COMMAND);
        clear_field(MSG_PROMPT);
        clear_field(MSG_KEYIN);
        return;
      }
      // After a quit there may be no event to take, so the wait is skipped. Input that is neither
      // a reset, a quit nor a data point in a picture window leaves the flag false, and the
      // preview is followed again.
      const int k = r.quit ? IN_QUIT : wait_for_input("Place Text", "Enter text location", WAIT_ONE_PASS);
      if (k == IN_RESET || k == IN_QUIT) placed_or_reset = true;
      if (k == IN_DATA && tool_picture_window(r.selected)) {
        tool_busy_cursors(true);
        double ix = 0, iy = 0;
        window_to_image_xy(r.last_x, r.last_y, &ix, &iy);
        // Rounding down keeps points just outside the image outside: -0.4 becomes -1, where
        // truncation would give pixel 0.
        place_text_at(r.selected, int(std::floor(ix)), int(std::floor(iy)));
        tool_busy_cursors(false);
        placed_or_reset = true;
      }
    }
    if (r.quit) break;
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}

namespace {

// The values index kTextLayout, so both must keep the same order. Each colour field also has to
// stand two after the previous one, with a label between, because cmd_text_setup reaches the next
// field by adding 2.
enum TextItem {
  kTxBox, kTxTitle, kTxCancel, kTxAccept, kTxFont, kTxName, kTxBold, kTxItalic, kTxList,
  kTxHeightLabel, kTxHeight, kTxHeightUnits, kTxHeightPick,
  kTxRotationLabel, kTxRotation, kTxRotationUnits, kTxRotationPick,
  kTxSlantLabel, kTxSlant, kTxSlantUnits, kTxSlantPick,
  kTxColour, kTxR, kTxRed, kTxG, kTxGreen, kTxB, kTxBlue, kTxSwatch, kTxColourPick, kTxColourMix,
  kTxShadow, kTxOffset, kTxXLabel, kTxX, kTxYLabel, kTxY, kTxOffsetPick,
  kTxShadowColour, kTxSR, kTxShadowRed, kTxSG, kTxShadowGreen, kTxSB, kTxShadowBlue, kTxShadowSwatch,
  kTxShadowPick, kTxShadowMix, kTxPlace, kTxAlias, kTxItems};
// The numbers are inclusive corners in panel pixels: the outer box from 0, 0 to 399, 449 is the
// 400 by 450 of kTextPanelW and kTextPanelH.
constexpr FormLayout kTextLayout[kTxItems] = {
    {PANEL_BOX, nullptr, nullptr, 0, 0, 399, 449},
    {PANEL_LABEL, "Text Setup", nullptr, 11, 10, 330, 38},
    {PANEL_BUTTON, "\x08", nullptr, 331, 10, 359, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 360, 10, 388, 38},
    {PANEL_LABEL, "FONT", nullptr, 11, 50, 190, 71},
    {PANEL_TEXT, nullptr, nullptr, 11, 72, 190, 93},
    {PANEL_BUTTON, "bold", nullptr, 11, 95, 98, 116},
    {PANEL_BUTTON, "italic", nullptr, 103, 95, 190, 116},
    {PANEL_LIST, nullptr, nullptr, 11, 118, 190, 190},
    {PANEL_LABEL, "TEXT HEIGHT", nullptr, 11, 200, 190, 218},
    {PANEL_TEXT, nullptr, nullptr, 11, 220, 80, 241},
    {PANEL_LABEL, "image coords", nullptr, 82, 220, 190, 241},
    {PANEL_BUTTON, "select from image", nullptr, 11, 243, 190, 264},
    {PANEL_LABEL, "ROTATION ANGLE", nullptr, 11, 274, 190, 292},
    {PANEL_TEXT, nullptr, nullptr, 11, 294, 80, 315},
    {PANEL_LABEL, "degrees ccw", nullptr, 82, 294, 190, 315},
    {PANEL_BUTTON, "select from image", nullptr, 11, 317, 190, 338},
    {PANEL_LABEL, "SLANT ANGLE", nullptr, 11, 348, 190, 366},
    {PANEL_TEXT, nullptr, nullptr, 11, 368, 80, 389},
    {PANEL_LABEL, "degrees ccw", nullptr, 82, 368, 190, 389},
    {PANEL_BUTTON, "select from image", nullptr, 11, 391, 190, 412},
    {PANEL_LABEL, "TEXT COLOR", nullptr, 205, 50, 388, 71},
    {PANEL_LABEL, " r", nullptr, 205, 73, 231, 94},
    {PANEL_TEXT, nullptr, nullptr, 232, 73, 271, 94},
    {PANEL_LABEL, " g", nullptr, 205, 95, 231, 116},
    {PANEL_TEXT, nullptr, nullptr, 232, 95, 271, 116},
    {PANEL_LABEL, " b", nullptr, 205, 117, 231, 138},
    {PANEL_TEXT, nullptr, nullptr, 232, 117, 271, 138},
    {PANEL_BOX, nullptr, nullptr, 288, 73, 388, 138},
    {PANEL_BUTTON, "select from image", nullptr, 205, 140, 388, 161},
    {PANEL_BUTTON, "mix color", nullptr, 205, 162, 388, 183},
    {PANEL_SWITCH, "shadowing disabled", "shadowing enabled", 205, 190, 388, 211},
    {PANEL_LABEL, "SHADOW OFFSET", nullptr, 205, 215, 388, 233},
    {PANEL_LABEL, " x", nullptr, 205, 235, 231, 256},
    {PANEL_TEXT, nullptr, nullptr, 232, 235, 271, 256},
    {PANEL_LABEL, " y", nullptr, 275, 235, 301, 256},
    {PANEL_TEXT, nullptr, nullptr, 302, 235, 341, 256},
    {PANEL_BUTTON, "select from image", nullptr, 205, 258, 388, 279},
    {PANEL_LABEL, "SHADOW COLOR", nullptr, 205, 285, 388, 303},
    {PANEL_LABEL, " r", nullptr, 205, 305, 231, 326},
    {PANEL_TEXT, nullptr, nullptr, 232, 305, 271, 326},
    {PANEL_LABEL, " g", nullptr, 205, 327, 231, 348},
    {PANEL_TEXT, nullptr, nullptr, 232, 327, 271, 348},
    {PANEL_LABEL, " b", nullptr, 205, 349, 231, 370},
    {PANEL_TEXT, nullptr, nullptr, 232, 349, 271, 370},
    {PANEL_BOX, nullptr, nullptr, 288, 305, 388, 370},
    {PANEL_BUTTON, "select from image", nullptr, 205, 372, 388, 393},
    {PANEL_BUTTON, "mix color", nullptr, 205, 395, 388, 416},
    {PANEL_BUTTON, "PLACE TEXT", nullptr, 11, 420, 190, 441},
    {PANEL_SWITCH, "anti-alias", "alias", 205, 420, 388, 441},
};
constexpr int kTextPanelW = 400, kTextPanelH = 450;
constexpr int kFontListRows = 3;
// The count of 3 is repeated in TextForm::entries and in show_text_setup_form, so a further name
// needs changes there as well.
constexpr const char* kFontNames[] = {"dutch801", "mono821", "swiss742"};
// 180 times 1 / pi, about 57.3 degrees to the radian.
constexpr double kTextRadToDeg = 180 * 0.3183098861837907;

// The items with a case here are the PANEL_TEXT rows of kTextLayout, and the rest get 0. A new
// text row needs its own case.
int text_field_capacity(int i) {
  switch (i) {
    case kTxName: return 24;
    case kTxHeight: case kTxRotation: case kTxSlant: return 8;
    case kTxX: case kTxY: return 6;
    case kTxRed: case kTxGreen: case kTxBlue: case kTxShadowRed: case kTxShadowGreen: case kTxShadowBlue: return 4;
    default: return 0;
  }
}

std::string text_number(double v) {
  char buf[64];
  // Pads to five characters, so 3.5 becomes a blank and 3.50; the sscanf in text_double skips the
  // blank when the field is read back.
  std::snprintf(buf, sizeof buf, "%5.2f", v);
  return buf;
}

// A typed number; not finite or unreadable keeps the old value.
double text_double(const char* text, double old) {
  double v = 0;
  // Text after the number is ignored, so 12.5x gives 12.5. The finite test is needed because %lf
  // also accepts inf and nan.
  return std::sscanf(text, "%lf", &v) == 1 && std::isfinite(v) ? v : old;
}

// Two data points of the user: window and image coordinates of each; false on a reset or
// quit.
bool two_points(const char* title, int wx[2], int wy[2], double ix[2], double iy[2]) {
  Retoucher& r = rt();
  const char* prompts[2] = {"Enter first point", "Enter second point"};
  for (int i = 0; i < 2; ++i) {
    int kind = 0;
    do kind = wait_for_input(title, prompts[i], 0);
    while (kind != IN_DATA && kind != IN_RESET && kind != IN_QUIT);
    // The arrays may be partly filled at this point, so callers must not use them after false.
    if (kind != IN_DATA) return false;
    wx[i] = r.last_x, wy[i] = r.last_y;
    // Converted at once, since the wait for the second point overwrites last_x and last_y.
    window_to_image_xy(r.last_x, r.last_y, &ix[i], &iy[i]);
  }
  return true;
}

// The list item keeps pointers to entries and picked, so a form must stay where it is once it has
// been built.
struct TextForm {
  ShapePanel p;
  std::array<const char*, 3> entries{};
  const char* picked[1] = {nullptr};
  // The display mode found when the form was opened, to be restored when it closes.
  uint32_t display = 0;
};

// The two-point inputs of the form: a distance of image points, an angle of window points
// (counter-clockwise positive, y growing downwards), the offset of image points.
bool height_by_two_points(std::string* out) {
  int wx[2], wy[2];
  double ix[2], iy[2];
  // Image points 3 apart in x and 4 in y give a height of 5.00, whatever the zoom of the window.
  if (!two_points("Text Setup - height by two points", wx, wy, ix, iy)) return false;
  *out = text_number(std::hypot(ix[1] - ix[0], iy[1] - iy[0]));
  return true;
}

// The y difference is taken first minus second, which makes upwards positive: from (100, 100) to
// (150, 50) gives atan2(50, 50), or 45 degrees. The result lies between -180 and 180, and out is
// left alone on a reset.
bool angle_by_two_points(const char* title, std::string* out) {
  int wx[2], wy[2];
  double ix[2], iy[2];
  if (!two_points(title, wx, wy, ix, iy)) return false;
  *out = text_number(std::atan2(double(wy[0] - wy[1]), double(wx[1] - wx[0])) * kTextRadToDeg);
  return true;
}

bool offset_by_two_points(std::string out[2]) {
  int wx[2], wy[2];
  double ix[2], iy[2];
  if (!two_points("Text Setup - shadow offset by two points", wx, wy, ix, iy)) return false;
  // Adding a half before truncating rounds a positive distance to the nearest pixel: 2.6 gives 3
  // and 2.4 gives 2.
  out[0] = std::to_string(int(std::trunc(ix[1] - ix[0] + 0.5)));
  out[1] = std::to_string(int(std::trunc(iy[1] - iy[0] + 0.5)));
  return true;
}

void draw_text_colour_swatch(ShapePanel& p) {
  shape_panel_swatch(p, kTxSwatch, shape_panel_int(p, kTxRed, 0), shape_panel_int(p, kTxGreen, 0),
                     shape_panel_int(p, kTxBlue, 0));
}

void draw_shadow_colour_swatch(ShapePanel& p) {
  if (p.item(kTxShadow).state)
    shape_panel_swatch(p, kTxShadowSwatch, shape_panel_int(p, kTxShadowRed, 0), shape_panel_int(p, kTxShadowGreen, 0),
                       shape_panel_int(p, kTxShadowBlue, 0));
}

// Builds the form's items on first use, fills them from the settings when asked, and shows
// the form.
void show_text_setup_form(TextForm& form, bool fill) {
  ShapeTools& s = shape_tools();
  ShapePanel& p = form.p;
  // The items outlive a closing of the panel, so reopening it after a pick from the image finds
  // the typed values still there.
  if (!p.built) {
    int capacity[kTxItems];
    for (int i = 0; i < kTxItems; ++i) capacity[i] = text_field_capacity(i);
    shape_panel_build(p, kTextLayout, kTxItems, capacity, "Text Setup");
    panel_item& list = p.item(kTxList);
    for (int i = 0; i < 3; ++i) form.entries[size_t(i)] = kFontNames[i];
    list.entries = form.entries.data();
    list.text_len = 3;
    list.rows = kFontListRows;
    // picked has a single slot, hence one selectable entry; a len of 0 means that none is chosen.
    list.on_text_len = 1;
    list.selected = form.picked;
    list.len = 0;
  }
  // True for the first showing. After a pick it is false, as filling again would overwrite edits
  // not yet accepted with the stored settings.
  if (fill) {
    std::string name;
    bool bold = false, italic = false;
    // The file name holds family, bold and italic together; build_font_file_name joins them again
    // when the form is accepted.
    split_font_name(s.text.font_file, &name, &bold, &italic);
    shape_panel_set_text(p, kTxName, name);
    p.item(kTxBold).state = bold, p.item(kTxItalic).state = italic;
    shape_panel_set_text(p, kTxHeight, text_number(s.text.height));
    shape_panel_set_text(p, kTxRotation, text_number(s.text.rotation));
    shape_panel_set_text(p, kTxSlant, text_number(s.text.slant));
    const StampStyle& st = s.text.style;
    const int fields[6] = {kTxRed, kTxGreen, kTxBlue, kTxShadowRed, kTxShadowGreen, kTxShadowBlue};
    // The shifts are 16, 8 and 0, so a colour of 0xFF8000 fills red, green and blue with 255, 128
    // and 0.
    for (int i = 0; i < 3; ++i) {
      shape_panel_set_text(p, fields[i], std::to_string((st.colour >> (16 - 8 * i)) & 0xFF));
      shape_panel_set_text(p, fields[i + 3], std::to_string((st.shadow_colour >> (16 - 8 * i)) & 0xFF));
    }
    shape_panel_set_text(p, kTxX, std::to_string(st.shadow_dx));
    shape_panel_set_text(p, kTxY, std::to_string(st.shadow_dy));
    p.item(kTxShadow).state = st.shadow;
    p.item(kTxAlias).state = st.solid;
  }
  // Noted at each opening because each closing restores it, and a pick closes and reopens the
  // form.
  form.display = rt().display_mode;
  shape_panel_open(p, kTextPanelW, kTextPanelH);
  draw_text_colour_swatch(p);
  draw_shadow_colour_swatch(p);
}

}  // namespace

void cmd_text_setup() {
  ShapeTools& s = shape_tools();
  // Gives the form a name to start from without reading the file. If the font is left untouched,
  // cmd_place_text loads it later.
  if (!s.font.loaded) s.text.font_file = kDefaultFontFile;
  TextForm form;
  ShapePanel& p = form.p;
  // Text colour first, shadow colour second, so an offset of 0 or 3 picks the group for the mixer
  // and the image pick.
  const int colour_fields[6] = {kTxRed, kTxGreen, kTxBlue, kTxShadowRed, kTxShadowGreen, kTxShadowBlue};
  bool font_changed = false;
  auto swatches = [&] {
    draw_text_colour_swatch(p);
    draw_shadow_colour_swatch(p);
  };
  auto close = [&] {
    shape_panel_close(p);
    restore_display_mode(form.display);
  };
  show_text_setup_form(form, true);
  int outcome = 0;  // 0 cancel, 1 accept, 2 place text
  panel_item* editing = nullptr;
  for (bool done = false; !done;) {
    panel_item* hit = shape_panel_event(p, editing);
    // Holds for one event only, so typing moves on by itself just where a case below sets it
    // again.
    editing = nullptr;
    const int id = shape_panel_index(p, hit);
    if (hit && hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    switch (id) {
      // An index of -1, meaning no item of the panel, ends the form just as Cancel does.
      case -1: case kTxCancel: done = true; break;
      case kTxAccept: outcome = 1, done = true; break;
      case kTxPlace: outcome = 2, done = true; break;
      case kTxList:
        // The name field is what gets read at the end, so a choice in the list has to be copied
        // into it.
        if (form.picked[0] && p.item(kTxList).len > 0) {
          shape_panel_set_text(p, kTxName, form.picked[0]);
          panel_draw_item(&p.item(kTxName));
        }
        font_changed = true;
        break;
      case kTxName:
        // A typed name clears the list's choice, so the list does not go on marking a different
        // font.
        p.item(kTxList).len = 0, form.picked[0] = nullptr;
        panel_draw_item(&p.item(kTxList));
        font_changed = true;
        break;
      case kTxBold: case kTxItalic: font_changed = true; break;
      case kTxHeight: case kTxRotation: case kTxSlant:
        // An emptied field gets a default, 32.00 for the height and 0.00 for the angles, so it
        // does not stay blank.
        if (!p.text(id)[0]) shape_panel_set_text(p, id, id == kTxHeight ? "32.00" : "0.00");
        panel_draw_item(hit);
        break;
      case kTxX: case kTxY:
        if (!p.text(id)[0]) shape_panel_set_text(p, id, "3");
        panel_draw_item(hit);
        break;
      case kTxRed: case kTxGreen: case kTxBlue: case kTxShadowRed: case kTxShadowGreen: case kTxShadowBlue:
        if (!p.text(id)[0]) shape_panel_set_text(p, id, "0");
        panel_draw_item(hit);
        swatches();
        // Two further on is the next colour field, past its label: red leads to green and green to
        // blue, where the chain ends.
        if (id != kTxBlue && id != kTxShadowBlue) editing = &p.item(id + 2);
        break;
      case kTxShadow: swatches(); break;
      case kTxColourMix: case kTxShadowMix:
        hit->state = 0;
        shape_panel_mix(p, colour_fields + (id == kTxColourMix ? 0 : 3), MIX_OVER_POPUP);
        swatches();
        break;
      case kTxHeightPick: case kTxRotationPick: case kTxSlantPick: case kTxOffsetPick: case kTxColourPick:
      case kTxShadowPick: {
        hit->state = 0;
        // The points are taken in the picture windows, so the form is closed and the display mode
        // restored first; the form comes back below without refilling.
        close();
        if (id == kTxColourPick || id == kTxShadowPick) {
          std::string v[3];
          const bool text_colour = id == kTxColourPick;
          if (pick_image_colour(text_colour ? "Text Setup - text color from image" : "Text Setup - shadow color from image",
                                v, 0))
            for (int i = 0; i < 3; ++i) shape_panel_set_text(p, colour_fields[i + (text_colour ? 0 : 3)], v[i]);
        } else {
          std::string v[2];
          // Fields are set only after a completed input, so a reset leaves the old value standing.
          if (id == kTxHeightPick && height_by_two_points(&v[0])) shape_panel_set_text(p, kTxHeight, v[0]);
          if (id == kTxRotationPick && angle_by_two_points("Text Setup - rotation angle by two points", &v[0]))
            shape_panel_set_text(p, kTxRotation, v[0]);
          if (id == kTxSlantPick && angle_by_two_points("Text Setup - slant angle by two points", &v[0]))
            shape_panel_set_text(p, kTxSlant, v[0]);
          if (id == kTxOffsetPick && offset_by_two_points(v)) {
            shape_panel_set_text(p, kTxX, v[0]);
            shape_panel_set_text(p, kTxY, v[1]);
          }
          clear_field(MSG_COMMAND);
          clear_field(MSG_PROMPT);
        }
        show_text_setup_form(form, false);
        break;
      }
      default: break;
    }
  }
  // Closing removes the panel but keeps its items, which is why the fields can still be read
  // below.
  close();
  if (outcome == 0) return;
  // The file is read again only if the name or a style button was touched, since loading discards
  // the current font.
  if (font_changed) {
    s.text.font_file = build_font_file_name(p.text(kTxName), p.item(kTxBold).state, p.item(kTxItalic).state);
    load_stroke_font();
  }
  s.text.height = text_double(p.text(kTxHeight), s.text.height);
  s.text.rotation = text_double(p.text(kTxRotation), s.text.rotation);
  s.text.slant = text_double(p.text(kTxSlant), s.text.slant);
  StampStyle& out = s.text.style;
  // Each part is cut to its low eight bits before packing: 255, 128 and 0 become 0xFF8000, and a
  // value of 300 would be stored as 44.
  out.colour = uint32_t((shape_panel_int(p, kTxRed, 0) & 0xFF) << 16 | (shape_panel_int(p, kTxGreen, 0) & 0xFF) << 8 |
                        (shape_panel_int(p, kTxBlue, 0) & 0xFF));
  out.shadow_colour = uint32_t((shape_panel_int(p, kTxShadowRed, 0) & 0xFF) << 16 |
                               (shape_panel_int(p, kTxShadowGreen, 0) & 0xFF) << 8 |
                               (shape_panel_int(p, kTxShadowBlue, 0) & 0xFF));
  out.shadow = p.item(kTxShadow).state != 0;
  out.solid = p.item(kTxAlias).state != 0;
  out.shadow_dx = shape_panel_int(p, kTxX, out.shadow_dx);
  out.shadow_dy = shape_panel_int(p, kTxY, out.shadow_dy);
  // Has to follow both the font load and the new settings, as it reads them all.
  update_text_transform();
  if (outcome == 2) cmd_place_text();
}
