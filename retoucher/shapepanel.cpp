// The shape tools' panels (shapepanel.h) and the colour pick from an image point.
#include "retoucher/shapepanel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "forms/layer.h"
#include "retoucher/colourmap.h"
#include "retoucher/display.h"
#include "retoucher/mixer.h"
#include "retoucher/retoucher.h"
#include "retoucher/shapetools.h"
#include "retoucher/windows.h"

namespace {

// Takes a tool panel through one life cycle: building fills and links its items once, opening
// saves the panel colours and registers the panel, the event call hands back hit items, and
// closing undoes what opening did. Building has to come first, because items point into the
// panel's own vectors. Colour values stay in the fields as text and are parsed when the mixer
// starts. The colour pick works apart from the panels and reads band pixels under a point of the
// selected picture window.
constexpr int kShapePanelX = 10, kShapePanelY = 10;
constexpr int kShapeTitleItem = 1, kShapeCancelItem = 2, kShapeAcceptItem = 3;

}  // namespace

bool tool_picture_window(int w) { return w >= 0 && w < RT_WINDOWS && is_picture_window(rt().windows[size_t(w)]); }

void tool_busy_cursors(bool busy) {
  const Retoucher& r = rt();
  for (int i = 0; i < RT_WINDOWS; ++i)
    if (r.windows[size_t(i)].flags & WIN_DISPLAYED) {
      if (busy) Set_busy_cursor(i);
      else Set_normal_cursor(i);
    }
}

void restore_display_mode(uint32_t mode) {
  Retoucher& r = rt();
  if (r.display_mode == mode) return;
  r.display_mode &= ~DM_COLOR;
  // The map is made while DM_COLOR is off; storing `mode` earlier could switch the flag back on
  // too soon.
  set_display_colour_map();
  r.display_mode = mode;
}

// Made on the first call and kept by the shape tools, so a panel keeps its layout and field text
// between openings.
ShapePanels& shape_panels() {
  ShapeTools& s = shape_tools();
  if (!s.panels) s.panels = std::make_shared<ShapePanels>();
  return *s.panels;
}

void shape_panel_build(ShapePanel& p, const FormLayout* table, int count, const int* capacity,
                       const char* title) {
  // Building again would reassign the vectors and leave `text`, `next` and `link` pointing at
  // freed storage.
  if (p.built) return;
  Retoucher& r = rt();
  p.count = count;
  // Slot 0 is spare: layout item i sits at i + 1, so 12 items take 13 slots.
  p.items.assign(size_t(count) + 1, panel_item{});
  p.fields.assign(size_t(count) + 1, {});
  p.title = title;
  lay_out_form_items(p.items.data(), table, count, r.fonts.small);
  for (int i = 0; i < count; ++i) {
    panel_item& it = p.item(i);
    if (capacity && capacity[i] > 0) {
      it.text = p.fields[size_t(i) + 1].data();
      // The cap of 24 leaves one byte of the 25-byte buffer for the closing zero: a capacity of 40
      // becomes 24, 6 stays 6.
      it.text_len = int16_t(std::min(capacity[i], SHAPE_FIELD_CHARS));
      it.len = 0;
    }
  }
  p.item(kShapeTitleItem).font = r.fonts.small_bold;
  p.item(kShapeTitleItem).color = graphics_colour(GC_BLUE, r.planes);
  p.item(kShapeCancelItem).font = p.item(kShapeAcceptItem).font = r.symbol_font;
  p.item(kShapeCancelItem).color = graphics_colour(GC_RED, r.planes);
  p.item(kShapeAcceptItem).color = graphics_colour(GC_GREEN, r.planes);
  for (int i = 0; i + 1 < count; ++i) p.item(i).next = &p.item(i + 1);
  p.built = true;
}

// Overwrites the links made by shape_panel_build for the listed items: {0, 4, 7} gives 0 to 4 to 7
// and then null. An empty list returns null.
panel_item* shape_panel_chain(ShapePanel& p, std::initializer_list<int> ids) {
  panel_item* first = nullptr;
  panel_item* last = nullptr;
  for (int id : ids) {
    panel_item* it = &p.item(id);
    it->next = nullptr;
    if (last) last->next = it;
    else first = it;
    last = it;
  }
  return first;
}

void shape_panel_percent_slider(ShapePanel& p, int slider, int value) {
  constexpr double kPercentMax = 99;
  panel_item& s = p.item(slider);
  panel_item& v = p.item(value);
  for (panel_item* it : {&s, &v}) it->min = 0, it->max = kPercentMax, it->step = 1, it->value = 0;
  s.color = graphics_colour(GC_RED, rt().planes);
  s.link = &v;
  v.link = &s;
}

void shape_panel_open(ShapePanel& p, int w_units, int h_units) {
  Retoucher& r = rt();
  const float s = r.panel_scale;
  const int w = int(std::trunc(w_units * s)), h = int(std::trunc(h_units * s));
  p.win = open_form_window(kShapePanelX, kShapePanelY, w, h);
  // The layout outlives the window, so the items take the new window number at each opening.
  for (panel_item& it : p.items) it.win = int16_t(p.win);
  // Copied before the graphics colours are set, so shape_panel_close can put back what was there
  // on opening.
  std::memcpy(p.saved, panel_settings().colours, sizeof p.saved);
  set_graphics_colours(r.planes);
  // Clicks and keys queued before the panel appeared are dropped, so they cannot act on it.
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT | BUTTON_EVENT);
  set_open_panel(p.items.data(), p.count, p.title.c_str());
  panel_draw(&p.item(0));
}

bool shape_panel_mix(ShapePanel& p, const int fields[3], int mode) {
  constexpr int kByte = 0xFF, kByteBits = 8, kRedShift = 16;
  int32_t colour = 0;
  // Red ends up in the high byte: 255, 128, 0 packs to 0xFF8000. An unreadable field counts as 0,
  // and the mask wraps others into a byte, so 256 becomes 0.
  for (int i = 0; i < 3; ++i) colour = colour << kByteBits | (shape_panel_int(p, fields[i], 0) & kByte);
  const bool mixed = mix_colour(&colour, mode, p.win) == 1 && colour >= 0;
  if (mixed)
    for (int i = 0; i < 3; ++i)
      shape_panel_set_text(p, fields[i], std::to_string(colour >> (kRedShift - kByteBits * i) & kByte));
  // A mixer of its own window leaves the keyboard off: the panel takes it again.
  Enable_events(KEYBOARD_EVENT);
  set_open_panel(p.items.data(), p.count, p.title.c_str());
  panel_draw(&p.item(0));
  return mixed;
}

void shape_panel_close(ShapePanel& p) {
  Disable_events(KEYBOARD_EVENT);
  std::memcpy(panel_settings().colours, p.saved, sizeof p.saved);
  clear_open_panel(p.items.data());
  close_form_window(p.win);
  p.win = -1;
}

// Longer text is cut to the field's capacity, and `len` is kept in step with the buffer. The item
// must have been given a field in shape_panel_build.
void shape_panel_set_text(ShapePanel& p, int i, const std::string& text) {
  panel_item& it = p.item(i);
  char* buf = p.fields[size_t(i) + 1].data();
  const size_t n = std::min(text.size(), size_t(it.text_len));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  it.len = int16_t(n);
}

panel_item* shape_panel_event(ShapePanel& p, panel_item* editing) {
  Retoucher& r = rt();
  for (;;) {
    panel_item* hit = nullptr;
    // An entry left open is continued first and returned as the hit, without waiting for a new
    // click.
    if (editing) {
      panel_edit_field(editing, r.keyboard);
      hit = editing;
      editing = nullptr;
    } else {
      panel_get_event(&p.item(0), r.keyboard, &hit);
    }
    if (hit) return hit;
    if (form_takes_other_event()) return nullptr;
  }
}

// Undoes the + 1 of ShapePanel::item by pointer distance, so `hit` must point into this panel's
// items or be null; null gives -1.
int shape_panel_index(const ShapePanel& p, const panel_item* hit) {
  if (!hit || p.items.empty()) return -1;
  return int(hit - p.items.data()) - 1;
}

// Leading digits are enough: "12x" reads as 12, while empty text takes the fallback.
int shape_panel_int(ShapePanel& p, int i, int fallback) {
  int v = 0;
  return std::sscanf(p.text(i), "%d", &v) == 1 ? v : fallback;
}

int shape_colour_limit() {
  const Retoucher& r = rt();
  if ((r.display_mode & DM_TC) && (r.display_mode & DM_STATIC_VLT)) return RT_MODE_TRUE_COLOUR;
  return r.planes == 9 ? RT_MODE_INDEX16 : r.planes == 8 ? RT_MODE_INDEX8 : 31;
}

void shape_panel_swatch(ShapePanel& p, int swatch, int red, int green, int blue) {
  const panel_item& sw = p.item(swatch);
  const Retoucher& r = rt();
  int c[3] = {red & 0xFF, green & 0xFF, blue & 0xFF};
  if ((r.display_mode & DM_TC) && (r.display_mode & DM_STATIC_VLT)) {
    const DisplayTables& t = display_tables();
    // The masks above keep the index within 0..255.
    for (int& v : c) v = t.gamma_table[size_t(v)] & 0xFF;
  }
  // Inset by one pixel on each side, which leaves the swatch's outline standing.
  fill_rect_rgb(p.win, sw.x1 + 1, sw.y1 + 1, sw.x2 - 1, sw.y2 - 1, c[0], c[1], c[2], shape_colour_limit());
}

void image_pixel_colour(int window, int x, int y, int out[3]) {
  const Retoucher& r = rt();
  out[0] = out[1] = out[2] = 0;
  if (window < 0 || window >= RT_WINDOWS) return;
  const RtWindow& w = r.windows[size_t(window)];
  if (w.bands[0] < 0 || w.bands[0] >= RT_BANDS) return;
  const RtBand& red = r.bands[size_t(w.bands[0])];
  if (x < 0 || y < 0 || x >= red.size_x || y >= red.size_y) return;
  for (int c = 0; c < 3; ++c) {
    const int b = w.bands[c];
    if (b < 0 || b >= RT_BANDS) continue;
    const RtBand& band = r.bands[size_t(b)];
    // Bands may differ in size, so the offset uses this band's own width: x 5, y 2 in a band 100
    // wide is 205. A band too small for the point leaves its 0.
    const size_t at = size_t(y) * size_t(band.size_x) + size_t(x);
    if (x < band.size_x && y < band.size_y && at < band.pixels.size()) out[c] = band.pixels[at];
  }
}

// Other input kinds keep the wait going. A point outside a picture window still succeeds and gives
// "0" three times, and bit 0 of `flags` passes the colour through pure_hue before it is written as
// text.
bool pick_image_colour(const char* title, std::string out[3], int flags) {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input(title, "Select point", 0);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    if (kind != IN_DATA) continue;
    int v[3] = {0, 0, 0};
    if (r.selected >= 0 && r.selected < RT_WINDOWS && is_picture_window(r.windows[size_t(r.selected)])) {
      int x = 0, y = 0;
      window_to_image_pixel(r.last_x, r.last_y, &x, &y);
      image_pixel_colour(r.selected, x, y, v);
    }
    if (flags & 1) pure_hue(&v[0], &v[1], &v[2], 255);
    for (int c = 0; c < 3; ++c) out[c] = std::to_string(v[c]);
    clear_field(MSG_COMMAND);
    clear_field(MSG_PROMPT);
    return true;
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  return false;
}
