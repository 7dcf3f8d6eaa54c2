// The panel widgets' shared settings, their bevelled drawing (boxes, buttons, switches,
// labels, fields), the value field and the slider, drawing a panel's tree, and the event
// dispatcher with its text and number entry. The list and the colour wheel have files of
// their own; this file calls into them for their item types.

#include "scout/panel/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "forms/layer.h"
#include "forms/symbol_font.h"

namespace {

// Draws a caller-owned tree of items and turns button presses and typed keys into changes to it.
// Drawing walks a list through next and, after each item, descends into the chain that its state
// selects; the searches walk the same visible branches, so hidden items cannot be hit. The event
// call waits, finds the item, changes its state or hands it to a tracking loop, and redraws what
// changed before it returns. The routines share one settings record, whose depth count lets nested
// drawing act as one bracket, and one search record, which must be read straight after the search
// that filled it.
constexpr int kMaxBevel = 4;
constexpr int kTallItem = 15;  // items this high or higher get the full bevel
constexpr int kSwitchKnob = 13;       // the label's width loss beside the knob
constexpr int kKnobInset = 4, kKnobFar = 14;
constexpr int kPointerW = 8, kPointerH = 12;
constexpr uint8_t kPointerBits[kPointerH] = {0x10, 0x10, 0x10, 0x38, 0x38, 0x38,
                                             0x7C, 0x7C, 0x7C, 0xFE, 0xFE, 0xFE};
constexpr int kTickHeight = 8;
constexpr int kValueBuffer = 40;  // a value field's entry buffer
constexpr int kEscape = 27, kReturn = 13, kLineFeed = 10, kBackspace = 8, kDelete = 127;
constexpr uint32_t kAllEvents = (1u << kEventKinds) - 1;
constexpr int kReleased = 0, kReleasedAgain = 6;

// One window's refreshes that arrived for other windows while a panel waited.
struct PendingRefresh {
  int win, screen, x0, y0, x1, y1, ax0, ay0, ax1, ay1, flags;
};

// Side results of the last search. The event loop needs the list head to find the other radio
// items of a group, and the count to tell a press on an empty spot of the panel from a press in a
// foreign window.
struct Search {
  panel_item* current_list = nullptr;  // the list the last found item belongs to
  int in_window = 0;                   // items of the searched window
};

Search& search() {
  static Search s;
  return s;
}

void colour(int win, int n) { Set_fg_color(win, 0, uint32_t(panel_settings().colours[n])); }

// Odd transitions mean that a button is down; the two release codes, 0 and 6, are both even.
bool held(int transition) { return (transition & 1) != 0; }

void outline(int win, int x1, int y1, int x2, int y2) {
  panel_line(win, x1, y1, x2, y1);
  panel_line(win, x2, y1, x2, y2);
  panel_line(win, x2, y2, x1, y2);
  panel_line(win, x1, y2, x1, y1);
}

// The step decides the format, so 2.5 shows as "2.50" with a step of 0.5. A step of 0 also gives
// two decimals.
void format_value(const panel_item* item, char* out, size_t size) {
  // Left-aligned, whole numbers for steps of 1 or more, else two decimals.
  std::snprintf(out, size, item->step >= 1.0 ? "%-.0f" : "%-.2f", item->value);
}

// The bitmap spans tip - 4 to tip + 3 and y2 - 10 to y2 + 1, one pixel past the item's corner.
// panel_move_slider erases exactly this rectangle, so the two must change together.
void draw_pointer(panel_item* item, int tip) {
  Set_fg_color(item->win, 0, item->color);
  Draw_bit_block(item->win, 0, tip - 4, item->y2 - 10, tip - 4 + kPointerW - 1,
                 item->y2 - 10 + kPointerH - 1, kPointerBits);
}

// The slider's range, or 0 when it has none (max not above min).
double slider_range(const panel_item* item) {
  return item->max > item->min ? item->max - item->min : 0.0;
}

// Maps the value onto the w pixels inside the border. With x1 = 10, x2 = 112 and a range of 0 to
// 10, w is 100 and a value of 2.5 gives 11 + 25 = 36. The maximum lands on x2 - 1.
int slider_tip(const panel_item* item) {
  const double range = slider_range(item);
  const int w = item->x2 - item->x1 - 2;
  if (range == 0.0) return item->x1 + 1;
  return item->x1 + 1 + int(std::trunc((item->value - item->min) / range * w));
}

void draw_one(panel_item* item);

void draw_chain(panel_item* item) {
  panel_item* chain = item->state ? item->on_items : item->off_items;
  if (chain) panel_draw(chain);
}

void draw_one(panel_item* item) {
  char buffer[kValueBuffer];
  switch (item->type) {
    case PANEL_BOX:
    case PANEL_BUTTON:
    case PANEL_RADIO:
      panel_draw_button(item->win, item->x1, item->y1, item->x2, item->y2, item->state,
                        item->font, item->text_len, item->text, int(item->color));
      break;
    case PANEL_SWITCH:
      if (item->state)
        panel_draw_switch(item->win, item->x1, item->y1, item->x2, item->y2, 1, item->font,
                          item->on_text_len, item->on_text);
      else
        panel_draw_switch(item->win, item->x1, item->y1, item->x2, item->y2, 0, item->font,
                          item->text_len, item->text);
      break;
    case PANEL_LABEL:
      panel_draw_label(item->win, item->x1, item->y1, item->x2, item->y2, item->state,
                       item->font, item->text_len, item->text, int(item->color));
      break;
    case PANEL_FIELD:
      panel_draw_field(item->win, item->x1, item->y1, item->x2, item->y2, item->state,
                       item->font, item->text_len, item->text, int(item->color));
      break;
    // A text item passes len, because its text_len holds the buffer's capacity and not the number
    // of characters to draw.
    case PANEL_TEXT:
      panel_draw_field(item->win, item->x1, item->y1, item->x2, item->y2, item->state,
                       item->font, item->len, item->text, int(item->color));
      break;
    case PANEL_LIST:
      panel_draw_list(item->win, item->x1, item->y1, item->x2, item->y2, item->font,
                      item->entries, item->selected, item->text_len, item->rows, item->top,
                      item->len);
      break;
    case PANEL_SLIDER:
      panel_draw_slider(item);
      break;
    // The text is made afresh from the value at each draw. Colour 0 lets panel_draw_field switch
    // to the pressed text colour when the item is highlighted.
    case PANEL_VALUE:
      format_value(item, buffer, sizeof buffer);
      panel_draw_field(item->win, item->x1, item->y1, item->x2, item->y2, item->state,
                       item->font, int(std::strlen(buffer)), buffer, 0);
      break;
    case PANEL_WHEEL:
      wheel_draw(item);
      break;
    default:
      break;
  }
}

bool hittable(int type) {
  switch (type) {
    case PANEL_BUTTON: case PANEL_RADIO: case PANEL_SWITCH: case PANEL_TEXT:
    case PANEL_LIST: case PANEL_SLIDER: case PANEL_VALUE: case PANEL_WHEEL:
      return true;
    default:
      return false;
  }
}

// Depth-first search: an item is tested before its open chain, and that chain before the next
// sibling. Where items overlap, the first one met in this order wins, not the one drawn last.
panel_item* find_at(panel_item* list, int win, int x, int y) {
  for (panel_item* it = list; it; it = it->next) {
    if (it->win == win) {
      // Counted before the hit test, so boxes, labels and missed items also mark the window as
      // belonging to the panel.
      ++search().in_window;
      if (x >= it->x1 && x <= it->x2 && y >= it->y1 && y <= it->y2 && hittable(it->type)) {
        search().current_list = list;
        return it;
      }
    }
    panel_item* chain = it->state ? it->on_items : it->off_items;
    if (chain)
      if (panel_item* found = find_at(chain, win, x, y)) return found;
  }
  return nullptr;
}

// Counts n down over the buttons and radio items of a list and returns the one that meets zero. An
// open chain is searched before the next sibling, starting from the count left at that point.
panel_item* find_button(panel_item* list, int* n) {
  for (panel_item* it = list; it; it = it->next) {
    if (it->type == PANEL_BUTTON || it->type == PANEL_RADIO) {
      if (*n == 0) {
        search().current_list = list;
        return it;
      }
      --*n;
    }
    panel_item* chain = it->state ? it->on_items : it->off_items;
    if (chain) {
      int inner = *n;  // a count used up inside a chain is not carried back
      if (panel_item* found = find_button(chain, &inner)) return found;
    }
  }
  return nullptr;
}

// Keeps one entry per window. The newest refresh replaces the first rectangle and the flags, while
// the second rectangle grows to cover both: 10 to 50 merged with 30 to 90 becomes 10 to 90.
void remember_refresh(std::vector<PendingRefresh>& pending, const PendingRefresh& r) {
  for (PendingRefresh& p : pending)
    if (p.win == r.win) {
      p.screen = r.screen;
      p.x0 = r.x0, p.y0 = r.y0, p.x1 = r.x1, p.y1 = r.y1, p.flags = r.flags;
      p.ax0 = std::min(p.ax0, r.ax0), p.ay0 = std::min(p.ay0, r.ay0);
      p.ax1 = std::max(p.ax1, r.ax1), p.ay1 = std::max(p.ay1, r.ay1);
      return;
    }
  try {
    pending.push_back(r);
  } catch (const std::bad_alloc&) {
    // No room for the entry: the refresh is dropped.
  }
}

// Text or number entry on a pressed field; false when the press ended otherwise.
bool enter_text(panel_item* item, const char* keys, bool from_mouse, int transition) {
  // Editing starts only after the button is released. Another kind of event arriving first cancels
  // the entry, leaves the item unchanged and is not read here.
  if (from_mouse && held(transition)) {
    while (held(transition)) {
      uint32_t pending = 0;
      Wait_for_events(kAllEvents, &pending);
      if (!(pending & BUTTON_EVENT)) return false;
      int w = 0, x = 0, y = 0, button = 0, time = 0;
      Get_button_data(&w, &x, &y, &button, &transition, &time);
    }
  }
  if (item->type == PANEL_TEXT) {
    int length = item->len;
    panel_edit_text(item->win, item->x1, item->y1, item->x2, item->y2, keys, item->font,
                    item->text_len, item->text, &length);
    item->len = int16_t(length);
    return true;
  }
  char buffer[kValueBuffer];
  format_value(item, buffer, sizeof buffer);
  int length = int(std::strlen(buffer));
  // The capacity is one less than the buffer's size, and the editor keeps its terminating zero
  // within that capacity.
  panel_edit_text(item->win, item->x1, item->y1, item->x2, item->y2, keys, item->font,
                  kValueBuffer - 1, buffer, &length);
  double v = item->value;
  // An empty entry or one that does not start with a number keeps the old value; "12ab" is read as
  // 12. The value is set even when unchanged, because that redraws the field in its normal state
  // after the highlighted editing.
  if (length != 0 && std::sscanf(buffer, " %lf", &v) != 1) v = item->value;
  panel_set_value(item, v);
  // The partner gets item->value rather than v, so it sees the number after limiting and rounding
  // to the step.
  if (item->link) panel_set_value(item->link, item->value);
  return true;
}

}  // namespace

PanelSettings& panel_settings() {
  static PanelSettings s;
  return s;
}

float& panel_scale() {
  static float scale = 1.0f;
  return scale;
}

// A queued button event takes precedence over the pointer's present position. Without one,
// transition is left as it was, so the caller's loop goes on treating the button as held.
bool panel_next_position(int win, int* x, int* y, int* transition) {
  uint32_t mask = 0;
  Inq_events(&mask);
  if (mask & BUTTON_EVENT) {
    int w = 0, button = 0, time = 0;
    Get_button_data(&w, x, y, &button, transition, &time);
    return true;
  }
  int inside = 0;
  Inq_mouse_in_win(win, x, y, &inside);
  return inside != 0;
}

// Calls nest, and each must be matched by panel_end on every path out, or the count never returns
// to 0 and nothing is flushed. The count is shared by all windows: only the outermost call's
// window reaches Begin_draw.
void panel_begin(int win) {
  if (panel_settings().depth++ == 0) Begin_draw(win);
}

void panel_end(int win) {
  if (--panel_settings().depth == 0) {
    End_draw(win);
    Flush_draw(win);
  }
}

// Draw_to is given a point one step beyond the end, in the direction of travel, so that the end
// pixel itself is drawn: a line from 2 to 5 is drawn to 6. A single point has no direction and
// needs Draw_point.
void panel_line(int win, int x1, int y1, int x2, int y2) {
  const int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0;
  const int sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  if (sx == 0 && sy == 0) {
    Draw_point(win, x1, y1);
    return;
  }
  Move_to(win, x1, y1);
  Draw_to(win, x2 + sx, y2 + sy);
}

// Keeps the width in 1 to 4: zero or less becomes 1, and 9 becomes 4.
void panel_set_bevel(int width) {
  panel_settings().bevel = width <= 0 ? 1 : width > kMaxBevel ? kMaxBevel : width;
}

void panel_set_colors(int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7) {
  const int c[kPanelColours] = {c0, c1, c2, c3, c4, c5, c6, c7};
  std::memcpy(panel_settings().colours, c, sizeof c);
}

// The parameters take page down before line down, but the array stores line down first. Keep the
// crossed assignments below when changing either order.
void panel_set_symbols(int font, char page_up, char line_up, char page_down, char line_down) {
  PanelSettings& s = panel_settings();
  s.list_font = font;
  s.arrows[0] = page_up;
  s.arrows[1] = line_up;
  s.arrows[2] = line_down;
  s.arrows[3] = page_down;
  s.list_font_loaded = true;
}

// Centres the visible ink rather than the advance width, so blank space at the sides of the end
// characters does not push the label off centre. Draws nothing for empty text or when the font has
// no data for the first character.
void panel_centred_label(int win, int x1, int y1, int x2, int y2, int font, int length,
                         const char* text, int shift_width, int shift_x) {
  if (length <= 0 || !text) return;
  int adv0, cell, xo0, yo0, bw0, bh0;
  if (Inq_symbol_attr(font, uint8_t(text[0]), &adv0, &cell, &xo0, &yo0, &bw0, &bh0) != 0) return;
  int ink = bw0, ref_y = yo0, ref_h = bh0;
  if (length > 1) {
    int width = 0, advl = 0, xol = 0, yol = 0, bwl = 0, bhl = 0;
    Inq_symbol_string_width(font, text, length, &width);
    Inq_symbol_attr(font, uint8_t(text[length - 1]), &advl, &cell, &xol, &yol, &bwl, &bhl);
    // The total advance less the blank before the first character and after the last. With width
    // 50, a first offset of 1 and a last character of advance 8, offset 1 and box 6, the ink is 50
    // - 1 + 1 + 6 - 8 = 48.
    ink = width - xo0 + xol + bwl - advl;
    int adv, xo;
    ref_y = ref_h = 0;
    // Longer texts take their height from 'A', so labels in items of equal height share a baseline
    // whatever letters they hold. A single character is centred on its own box instead.
    Inq_symbol_attr(font, 'A', &adv, &cell, &xo, &ref_y, &bw0, &ref_h);
  }
  // Between 0 and 99 with no shift, ink of 48 gives (99 - 48 + 1) / 2 = 26 blank pixels on either
  // side. Subtracting xo0 turns the ink's start into the drawing origin.
  const int x = x1 + (x2 - x1 - shift_width - ink + 1) / 2 - xo0 + shift_x;
  const int y = y1 + (y2 - y1 - ref_h + 1) / 2 - ref_y;
  Draw_symbol_string(win, font, x, y, text, length);
}

void panel_draw_bevel(int win, int x1, int y1, int x2, int y2, int pressed) {
  panel_begin(win);
  // The innermost of the d rings is mostly covered by the inner outline, hence the extra 1: a
  // bevel of 3 gives d = 4 and three shaded rings. Low items use d = 2, which leaves one.
  const int d = y2 - y1 >= kTallItem ? panel_settings().bevel + 1 : 2;
  const int a = pressed ? kPanelDark : kPanelLight, b = pressed ? kPanelLight : kPanelDark;
  colour(win, kPanelOutline);
  outline(win, x1, y1, x2, y2);
  panel_line(win, x1, y1, x1 + d + 1, y1 + d + 1);
  panel_line(win, x2, y1, x2 - d - 1, y1 + d + 1);
  panel_line(win, x2, y2, x2 - d - 1, y2 - d - 1);
  panel_line(win, x1, y2, x1 + d + 1, y2 - d - 1);
  // Each ring stops one pixel short of the corner diagonals, so these keep the outline colour.
  // Swapping the light and dark colours is what makes the item look pressed.
  for (int i = 1; i <= d; ++i) {
    colour(win, a);
    panel_line(win, x1 + i + 1, y1 + i, x2 - i - 1, y1 + i);
    panel_line(win, x1 + i, y1 + i + 1, x1 + i, y2 - i - 1);
    colour(win, b);
    panel_line(win, x2 - i - 1, y2 - i, x1 + i + 1, y2 - i);
    panel_line(win, x2 - i, y2 - i - 1, x2 - i, y1 + i + 1);
  }
  colour(win, kPanelOutline);
  panel_line(win, x1 + d + 2, y1 + d, x2 - d - 2, y1 + d);
  panel_line(win, x2 - d, y1 + d + 2, x2 - d, y2 - d - 2);
  panel_line(win, x2 - d - 2, y2 - d, x1 + d + 2, y2 - d);
  panel_line(win, x1 + d, y2 - d - 2, x1 + d, y1 + d + 2);
  panel_end(win);
}

// Two outlines one pixel apart make a border two pixels wide. The second is drawn over the first
// and wins where they cross.
void panel_draw_groove(int win, int x1, int y1, int x2, int y2) {
  panel_begin(win);
  colour(win, kPanelOutline);
  outline(win, x1 + 1, y1 + 1, x2, y2);
  colour(win, kPanelGroove);
  outline(win, x1, y1, x2 - 1, y2 - 1);
  panel_end(win);
}

// The bevel comes last so that it covers the ends of a label too wide for the face. The label's
// own colour applies only while the button is not pressed.
void panel_draw_button(int win, int x1, int y1, int x2, int y2, int pressed, int font,
                       int length, const char* text, int label_colour) {
  panel_begin(win);
  colour(win, pressed ? kPanelFaceOn : kPanelFaceOff);
  Fill_rect(win, x1, y1, x2, y2);
  if (pressed)
    colour(win, kPanelOnText);
  else
    Set_fg_color(win, 0, uint32_t(label_colour));
  panel_centred_label(win, x1, y1, x2, y2, font, length, text, 0, 0);
  panel_draw_bevel(win, x1, y1, x2, y2, pressed);
  panel_end(win);
}

void panel_draw_switch(int win, int x1, int y1, int x2, int y2, int on, int font, int length,
                       const char* text) {
  panel_begin(win);
  PanelSettings& s = panel_settings();
  const int bevel = s.bevel;
  // The bevel width is a shared setting that panel_draw_bevel reads, so it is narrowed for the
  // frame and the knob and must be put back before returning.
  s.bevel = 1;
  colour(win, kPanelFaceOn);
  Fill_rect(win, x1, y1, x2, y2);
  colour(win, kPanelOnText);
  // The label is centred in the width left beside the knob: unshifted when the knob is at the
  // right, moved 13 pixels when it is at the left.
  panel_centred_label(win, x1, y1, x2, y2, font, length, text, kSwitchKnob,
                      on ? 0 : kSwitchKnob);
  panel_draw_bevel(win, x1, y1, x2, y2, 1);
  // The knob is 11 pixels wide in both positions: with x1 = 0 and x2 = 60 it covers 46 to 56 when
  // on and 4 to 14 when off.
  const int kx1 = on ? x2 - kKnobFar : x1 + kKnobInset, kx2 = on ? x2 - kKnobInset : x1 + kKnobFar;
  colour(win, kPanelFaceOff);
  Fill_rect(win, kx1, y1 + kKnobInset, kx2, y2 - kKnobInset);
  panel_draw_bevel(win, kx1, y1 + kKnobInset, kx2, y2 - kKnobInset, 0);
  s.bevel = bevel;
  panel_end(win);
}

void panel_draw_field(int win, int x1, int y1, int x2, int y2, int highlighted, int font,
                      int length, const char* text, int text_colour) {
  panel_begin(win);
  colour(win, highlighted ? kPanelFaceOn : kPanelFaceOff);
  Fill_rect(win, x1 + 2, y1 + 2, x2 - 2, y2 - 2);
  if (highlighted && text_colour == 0)
    colour(win, kPanelOnText);
  else
    Set_fg_color(win, 0, uint32_t(text_colour));
  int adv, cell, xo, yo, bw, bh;
  if (length > 0 && text && Inq_symbol_attr(font, 'A', &adv, &cell, &xo, &yo, &bw, &bh) == 0) {
    const char* start = text;
    int n = length, width = 0;
    // Characters come off the front (while editing, so that the end stays in sight) or
    // the back until the rest fits. A text's width is its characters' widths added, so
    // each one's comes off once: a long name does not cost its length squared a draw.
    Inq_symbol_string_width(font, start, n, &width);
    // The limit x2 - x1 - 3 is the exact width of the area filled above, between the two-pixel
    // borders. Nothing is drawn if not even one character fits.
    while (n > 0 && width > x2 - x1 - 3) {
      int dropped = 0;
      Inq_symbol_string_width(font, highlighted ? start : start + n - 1, 1, &dropped);
      width -= dropped;
      if (highlighted) ++start;
      --n;
    }
    if (n > 0) Draw_symbol_string(win, font, x1 + 2, y1 + (y2 - y1 + 1 - bh) / 2 - yo, start, n);
  }
  // While editing, the field is redrawn for each batch of keys. The fill stays inside the border,
  // so the groove already on screen is left alone.
  if (!panel_settings().editing) panel_draw_groove(win, x1, y1, x2, y2);
  panel_end(win);
}

void panel_draw_label(int win, int x1, int y1, int x2, int y2, int highlighted, int font,
                      int length, const char* text, int text_colour) {
  panel_begin(win);
  colour(win, highlighted ? kPanelFaceOn : kPanelFaceOff);
  Fill_rect(win, x1, y1, x2, y2);
  int adv, cell, xo, yo, bw, bh;
  const int reference = length == 1 && text ? uint8_t(text[0]) : 'A';
  if (length > 0 && text && Inq_symbol_attr(font, reference, &adv, &cell, &xo, &yo, &bw, &bh) == 0) {
    if (highlighted)
      colour(win, kPanelOnText);
    else
      Set_fg_color(win, 0, uint32_t(text_colour));
    const char* start = text;
    int n = length, width = 0;
    // Unlike a field, a label always keeps one character, even if that is too wide, and may use
    // the full width because it has no border.
    while (n > 1 && (Inq_symbol_string_width(font, start, n, &width), width > x2 - x1 + 1)) {
      if (highlighted) ++start;
      --n;
    }
    Draw_symbol_string(win, font, x1, y1 + (y2 - y1 + 1 - bh) / 2 - yo, start, n);
  }
  panel_end(win);
}

// The item comes first, then its callback, then its open chain, so chain items lie on top of their
// owner. All of this runs inside the item's drawing bracket, and the callback runs at every such
// draw.
void panel_draw(panel_item* list) {
  for (panel_item* it = list; it; it = it->next) {
    panel_begin(it->win);
    draw_one(it);
    if (it->callback) it->callback();
    draw_chain(it);
    panel_end(it->win);
  }
}

// Cutting next for the moment makes panel_draw stop after this item and its chain. A callback that
// walks the list during this draw sees it end here.
void panel_draw_item(panel_item* item) {
  if (!item) return;
  panel_item* next = item->next;
  item->next = nullptr;
  panel_draw(item);
  item->next = next;
}

// Puts an item back to its off look. A list loses its whole selection and has only its rows
// redrawn; another item is drawn only if it was on, which also draws its off_items.
void panel_redraw_changed(panel_item* item) {
  if (!item) return;
  if (item->type == PANEL_LIST) {
    item->len = 0;
    panel_redraw_list_rows(item->win, item->x1, item->y1, item->x2, item->y2, item->font,
                           item->entries, item->selected, item->text_len, item->rows,
                           item->top, 0);
  } else if (item->state) {
    item->state = 0;
    panel_draw_item(item);
  }
}

void panel_redraw_on(panel_item* item) {
  if (item && item->state == 0) {
    item->state = 1;
    panel_draw_item(item);
  }
}

void panel_set_value(panel_item* item, double v) {
  if (!item) return;
  if (item->type == PANEL_SLIDER) {
    panel_move_slider(item, v);
  } else if (item->type == PANEL_WHEEL) {
    wheel_set_value(item, v);
  } else if (item->type == PANEL_VALUE) {
    if (v < item->min) {
      v = item->min;
    } else if (v > item->max) {
      v = item->max;
    } else if (item->step != 0.0) {
      // Rounds to the nearest step counted from min, halves going up. With min 1, step 0.5 and v
      // 2.3, (0.25 - 1 + 2.3) / 0.5 = 3.1 is cut to 3, giving 2.5.
      const double s = item->min + item->step * std::trunc((item->step * 0.5 - item->min + v) /
                                                          item->step);
      // The last step may overshoot when the range is not a whole number of steps: from 0 to 10 by
      // 4, a value of 10 rounds to 12 and is brought back to 10.
      v = s > item->max ? item->max : s;
    }
    item->value = v;
    panel_draw_item(item);
  }
}

// Nothing here clears the inside, so a new value goes through panel_move_slider, which erases the
// old pointer first. The drawn position is kept in mark_x for that purpose.
void panel_draw_slider(panel_item* item) {
  const int win = item->win;
  panel_begin(win);
  panel_draw_groove(win, item->x1, item->y1, item->x2, item->y2);
  const double range = slider_range(item);
  const int w = item->x2 - item->x1 - 2;
  if (item->step != 0.0 && range != 0.0) {
    colour(win, kPanelOutline);
    for (int k = 1;; ++k) {
      const double t = item->x1 + 1 + k * item->step / range * w;
      // The ends get no tick: with x1 = 0, x2 = 102 and a step of a quarter of the range, ticks
      // fall at 26, 51 and 76, and 101 ends the loop. The negated test also stops on a value that
      // is not a number.
      if (!(t < item->x2 - 2)) break;
      panel_line(win, int(std::trunc(t)), item->y1 + 1, int(std::trunc(t)), item->y1 + kTickHeight);
    }
  }
  const int tip = slider_tip(item);
  draw_pointer(item, tip);
  item->mark_x = int16_t(tip);
  panel_end(win);
}

void panel_move_slider(panel_item* item, double v) {
  if (slider_range(item) == 0.0) return;  // no range: the pointer stays at the left
  v = v < item->min ? item->min : v > item->max ? item->max : v;
  if (v == item->value) return;
  const int win = item->win;
  panel_begin(win);
  colour(win, kPanelFaceOff);
  // Erases the pointer at its recorded place, not at one worked out from the value. The rectangle
  // crosses the border, so the groove is redrawn next; the ticks are not, and stay whole only if
  // y2 - y1 is above 18.
  Fill_rect(win, item->mark_x - 4, item->y2 - 10, item->mark_x + 3, item->y2 + 1);
  panel_draw_groove(win, item->x1, item->y1, item->x2, item->y2);
  item->value = v;
  const int tip = slider_tip(item);
  draw_pointer(item, tip);
  item->mark_x = int16_t(tip);
  panel_end(win);
}

// Follows the pointer until the button is released or the pointer leaves the window. The position
// is applied before the release is tested, so the point of release still counts. The slider takes
// any value in its range, not just whole steps.
void panel_track_slider(panel_item* item, int transition, int x, int y) {
  const double range = slider_range(item);
  const int w = item->x2 - item->x1 - 2;
  // Starting from the drawn pointer means that a press exactly on it leaves the value alone
  // instead of rounding it to a pixel.
  int last = item->mark_x;
  for (;;) {
    x = x < item->x1 + 1 ? item->x1 + 1 : x > item->x2 - 1 ? item->x2 - 1 : x;
    if (x != last && range != 0.0 && w > 0) {
      const double v = item->min + double(x - item->x1 - 1) / w * range;
      panel_move_slider(item, v);
      // The partner gets the unrounded value and applies its own limits and step.
      if (item->link) panel_set_value(item->link, v);
      last = x;
    }
    if (!held(transition)) return;
    if (!panel_next_position(item->win, &x, &y, &transition)) return;
  }
}

panel_item* panel_find_item_at(panel_item* list, int win, int x, int y) {
  search().in_window = 0;
  return find_at(list, win, x, y);
}

panel_item* panel_find_button(panel_item* list, int n) { return find_button(list, &n); }

// Edits at the end of the text only, with an underscore kept in the buffer itself as the cursor.
// The buffer must hold capacity bytes, of which one is for the final zero, so at most capacity - 1
// characters are kept. keys must point at the characters that the keyboard events deliver; the
// event call itself gives only their count.
void panel_edit_text(int win, int x1, int y1, int x2, int y2, const char* keys, int font,
                     int capacity, char* buffer, int* length) {
  if (capacity < 1 || !buffer || !length) return;  // no room even for the terminating zero
  PanelSettings& s = panel_settings();
  s.editing = true;
  int p = *length < 0 ? 0 : *length;
  if (p < capacity) std::memset(buffer + p, 0, size_t(capacity - p));
  // Keys typed before the entry began are thrown away, so they do not end up in the text.
  Flush_keyboard_events();
  for (bool done = false; !done;) {
    if (p >= capacity) p = capacity - 1;
    buffer[p] = '_';
    panel_draw_field(win, x1, y1, x2, y2, 1, font, p + 1, buffer, 0);
    uint32_t pending = 0;
    Wait_for_events(kAllEvents, &pending);
    // An event without keyboard input ends the entry and keeps the text so far. It is not read, so
    // it is left for the caller.
    if (!(pending & KEYBOARD_EVENT)) break;
    int count = 0;
    Get_keyboard_data(&count);
    for (int i = 0; i < count && !done; ++i) {
      const int c = uint8_t(keys[i]);
      // Clears the cursor and steps back; the next pass writes the cursor over the removed
      // character. "AB_" becomes "A_".
      if (c == kBackspace || c == kDelete) {
        buffer[p] = 0;
        if (p > 0) --p;
      } else if (c == kLineFeed || c == kReturn) {
        // Keys that follow the line end in the same batch are dropped.
        done = true;
      } else if (p < capacity - 1) {
        buffer[p++] = char(c);
      }
    }
  }
  // Replaces the cursor with the terminating zero; without this the underscore would stay in the
  // text.
  buffer[p] = 0;
  *length = p;
  panel_draw_field(win, x1, y1, x2, y2, 1, font, p, buffer, 0);
  s.editing = false;
}

void panel_edit_field(panel_item* item, const char* keys) {
  if (!item || item->type != PANEL_TEXT) return;
  int length = item->len;
  panel_edit_text(item->win, item->x1, item->y1, item->x2, item->y2, keys, item->font,
                  item->text_len, item->text, &length);
  item->len = int16_t(length);
}

// Waits until an item has been worked or an event ends the wait. *hit is null after a refresh, a
// cancelled entry, a press that met no item, or an event that is not the panel's.
void panel_get_event(panel_item* panel, const char* keys, panel_item** hit) {
  static std::vector<PendingRefresh> pending_refresh;
  *hit = nullptr;
  for (;;) {
    uint32_t pending = 0;
    Wait_for_events(kAllEvents, &pending);
    panel_item* item = nullptr;
    bool from_mouse = false;
    int transition = 0, bx = 0, by = 0;
    if (pending & REFRESH_EVENT) {
      PendingRefresh r{};
      Get_refresh_area_data(&r.win, &r.screen, &r.x0, &r.y0, &r.x1, &r.y1, &r.ax0, &r.ay0,
                            &r.ax1, &r.ay1, &r.flags);
      // Only the window of the panel's first item is compared; a match redraws the whole tree.
      if (panel && r.win == panel->win)
        panel_draw(panel);
      else
        remember_refresh(pending_refresh, r);
      break;
    }
    if (pending & KEYBOARD_EVENT) {
      int count = 0;
      Get_keyboard_data(&count);
      for (int i = 0; i < count && keys; ++i)
        if (keys[i] == kEscape || keys[i] == kReturn) {
          // Escape works the first button of the panel and Return the second. Other keys are
          // ignored and the wait goes on.
          item = panel_find_button(panel, keys[i] == kEscape ? 0 : 1);
          break;
        }
      if (!item) continue;
    } else if (pending & BUTTON_EVENT) {
      int win = 0, button = 0, time = 0;
      // The event is only looked at first, because a press in a window without panel items must
      // stay queued for the caller.
      Peek_button_data(&win, &bx, &by, &button, &transition, &time);
      // Releases are read and dropped, such as one left over when a tracking loop ended because
      // the pointer had left the window.
      if (transition == kReleased || transition == kReleasedAgain) {
        Get_button_data(&win, &bx, &by, &button, &transition, &time);
        continue;
      }
      item = panel_find_item_at(panel, win, bx, by);
      if (search().in_window == 0) break;  // not the panel's: the caller's event
      Get_button_data(&win, &bx, &by, &button, &transition, &time);
      if (!item) break;
      from_mouse = true;
    } else {
      break;
    }
    *hit = item;
    bool done = true;
    switch (item->type) {
      case PANEL_BUTTON:
      case PANEL_RADIO:
        if (item->type == PANEL_BUTTON || item->state) {
          item->state = item->state ? 0 : 1;
        } else {
          // The other radio items of the same list go off first, which draws their off_items. The
          // new item's on_items follow, and so end up on top where the two share space.
          for (panel_item* it = search().current_list; it; it = it->next)
            if (it != item && it->type == PANEL_RADIO && it->state) panel_redraw_changed(it);
          item->state = 1;
        }
        // Draws the item directly, so its own callback does not run on a press; callbacks in the
        // chain drawn next do.
        panel_draw_button(item->win, item->x1, item->y1, item->x2, item->y2, item->state,
                          item->font, item->text_len, item->text, int(item->color));
        draw_chain(item);
        break;
      case PANEL_SWITCH:
        item->state = item->state ? 0 : 1;
        draw_one(item);
        draw_chain(item);
        break;
      case PANEL_TEXT:
      case PANEL_VALUE:
        if (!enter_text(item, keys, from_mouse, transition)) *hit = nullptr;
        break;
      case PANEL_LIST: {
        // The tracker works through int pointers, while the item holds 16-bit fields, so both
        // values are copied out and back.
        int top = item->top, len = item->len;
        panel_track_list(item->win, item->x1, item->y1, item->x2, item->y2, item->font,
                         item->entries, item->selected, item->on_text_len, item->text_len,
                         item->rows, &top, &len, transition, bx, by);
        item->top = int16_t(top);
        item->len = int16_t(len);
        break;
      }
      case PANEL_SLIDER:
        panel_track_slider(item, transition, bx, by);
        break;
      case PANEL_WHEEL:
        wheel_track(item, transition, bx, by);
        break;
      default:
        *hit = nullptr;
        done = false;
        break;
    }
    if (done) break;
  }
  // Refreshes for other windows are posted again on the way out, so that their owners can still
  // receive them, and then forgotten so that the next call does not repeat them.
  for (const PendingRefresh& r : pending_refresh)
    Post_refresh_area(r.win, r.screen, r.x0, r.y0, r.x1, r.y1, r.ax0, r.ay0, r.ax1, r.ay1,
                      r.flags);
  pending_refresh.clear();
}
