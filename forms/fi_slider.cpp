// The slider gadget: a puck along a groove between optional labels of the low and high
// values, the value printed in the puck, snapping to an increment, an optional reversed
// scale, and the drag that follows the pointer until the button is released. Also the
// value printing and snapping dials share, and what the four value gadgets have in common.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "forms/fi_values.h"
#include "forms/layer_internal.h"

namespace fi {
namespace {

// The low and high bits name values, not ends of the slider: on a reversed scale the high value's
// label sits at the start, so the two helpers below swap the bits they test.
constexpr uint8_t kShowLow = 0x1, kShowValue = 0x2, kShowHigh = 0x4, kReversed = 0x8;
constexpr uint8_t kHorizontal = 1;
constexpr int kLabelPad = 6;       // a label's space beyond its text
constexpr int kPuckPad = 18, kPuckMin = 20;
constexpr double kGrooveCentre = 0.5;
constexpr int kGrooveHalf = 5, kGrooveWidth = 10;
constexpr int kPuckDepth = 3, kPuckChamfered = 1, kPuckStippleInset = 5;
constexpr double kZoneAlong = 0.25;  // the drag zone beyond the ends: a quarter length
// Leaves room below the largest int for adding ordinary offsets to a clamped coordinate.
// FIslider_draw also passes it, in both signs, to mean a groove without extra bounds.
constexpr int kIntLimit = 1 << 30;

bool horizontal(const FI_gadget* g) { return g->orientation == kHorizontal; }
bool reversed(const FI_gadget* g) { return (g->display_mode & kReversed) != 0; }
bool start_label_shown(const FI_gadget* g) {
  return (g->display_mode & (reversed(g) ? kShowHigh : kShowLow)) != 0;
}
bool far_label_shown(const FI_gadget* g) {
  return (g->display_mode & (reversed(g) ? kShowLow : kShowHigh)) != 0;
}
int x1_of(const FI_gadget* g) { return trunc_int(g->x1); }
int y1_of(const FI_gadget* g) { return trunc_int(g->y1); }
int x2_of(const FI_gadget* g) { return trunc_int(g->x2); }
int y2_of(const FI_gadget* g) { return trunc_int(g->y2); }

// The results are zeroed before the call, so they are defined even if the extent routine writes
// nothing. The height it returns is dropped; the layout works from the line height.
void slider_measure(const FI_gadget* g, const std::string& text, int* width, int* line) {
  int height = 0;
  *width = 0;
  *line = 0;
  routine<FI_text_extent_t>(FI_TEXT_EXTENT)(g->font, text.c_str(), int(text.size()), &height,
                                            width, line, g->text_mode);
}

void draw_text(const FI_gadget* g, int w, const std::string& text, int x, int y) {
  routine<FI_draw_text_t>(FI_DRAW_TEXT)(w, g->font, text.c_str(), int(text.size()), x, y);
}

// The shown value of the stored one: snapped, printed and read back, flipped when reversed.
double shown_value(const FI_gadget* g, double stored) {
  // Going through the printed text makes the result equal to what a reader of the puck sees, so
  // two stored values that print alike also compare equal in the drag loop.
  const double v = std::atof(FIslider_format(g, FIslider_snap(g, stored)).c_str());
  return FIg_flip_slider_value(g, v);
}

// The puck's rectangle at a position (its leading edge).
void puck_rect(const FI_gadget* g, int pos, int* x1, int* y1, int* x2, int* y2) {
  // The leading edge is the left edge of a horizontal puck but the bottom edge of a vertical one,
  // which extends from there towards smaller y.
  if (horizontal(g)) {
    *x1 = pos;
    *y1 = y1_of(g);
    *x2 = pos + g->puck_length;
    *y2 = y2_of(g);
  } else {
    *x1 = x1_of(g);
    *y1 = pos - g->puck_length;
    *x2 = x2_of(g);
    *y2 = pos;
  }
}

// Paints the part of the groove between lo and hi, cut to the track between the two label spaces.
// This lets a moving puck repair just the strip it uncovered. On a vertical slider the far end is
// the top, so far_space bounds the smaller y.
void draw_groove(FI_gadget* g, int w, int lo, int hi) {
  const int slot = FI_contrast_color(g->form ? g->form->screen : 0, slot_of(g, FI_BLACK),
                                     erase_slot_of(g));
  e_fg(w, slot);
  if (horizontal(g)) {
    const int a = std::max(lo, x1_of(g) + g->start_space), b = std::min(hi, x2_of(g) - g->far_space);
    const int y = y1_of(g) + g->groove;
    if (a <= b) e_fill(w, a, y, b, y + kGrooveWidth - 1);
  } else {
    const int a = std::max(lo, y1_of(g) + g->far_space), b = std::min(hi, y2_of(g) - g->start_space);
    const int x = x1_of(g) + g->groove;
    if (a <= b) e_fill(w, x, a, x + kGrooveWidth - 1, b);
  }
}

void slider_redraw(FI_gadget* g) {
  if (g->displayed && g->form && g->form->window >= 0 && !(g->attrs & FI_NOT_DISPLAYED))
    FIg_draw_record(g, g->form->window);
}

// The slider's value text for a linked gadget.
void value_text(FI_gadget* g) {
  const std::string text = FIslider_format(g, FIslider_snap(g, FIg_flip_slider_value(g, g->value)));
  std::snprintf(FI_value_text, sizeof FI_value_text, "%s", text.c_str());
}

}  // namespace

// Converting a double outside int's range is undefined in C++, so large values are clamped first
// and NaN becomes 0.
int trunc_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= kIntLimit) return kIntLimit;
  if (v <= -kIntLimit) return -kIntLimit;
  return int(v);
}

// Returns true while the gadget may still be used. The routine is program code and may delete the
// gadget or its form, so form and label are copied beforehand and g is not read after the call.
bool tell_continuous(FI_gadget* g, double value) {
  if (!g->continuous) return true;
  FI_form* f = g->form;
  const int label = g->label;
  g->continuous(f->user_value, label, value, f);
  // A sub-gadget (negative label) is found through its owner only: its form must remain.
  if (label < 0) return FIf_is_valid(f) == 0;
  return FIf_check_gadget(f, label) == 0;
}

void low_planes_hook(int w) {
  if (!S().low_planes) return;
  env<int (*)(int)>(kLowPlanes)(w);
  env<int (*)(int)>(kLowPlanes)(w);
}

void wait_next_message() {
  layer::wait_for_message(false, 0);
  Pump_messages();
}

bool pointer_in(int w, int* x, int* y) {
  int inside = 0;
  return env<int (*)(int, int*, int*, int*)>(kMouseInWin)(w, x, y, &inside) == 0 && inside;
}

void install_slider(FI_type_routines& r) {
  r.draw = FIslider_draw;
  r.erase = FIslider_erase;
  r.scale = FIslider_scale;
  r.recompute = FIslider_recompute;
  r.input = FIslider_input;
  r.set_value = FIslider_set_value;
  r.value_text = value_text;
}

}  // namespace fi

using namespace fi;

// A null routine is accepted and switches the reports off, since tell_continuous then returns true
// at once.
int FIg_set_continuous_routine(FI_form* form, int label, FI_notify_routine routine) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type != FI_SLIDER && g->type != FI_DIAL && g->type != FI_GAUGE && g->type != FI_SCROLL)
    return FI_INVALID_GADGET_TYPE;
  g->continuous = routine;
  return 0;
}

// Prints twice, first to learn the length and then into a buffer of that size, so long values are
// not cut. The left-justified padding is stripped again: 3.5 with width 6 and 2 decimals prints as
// "3.50" plus two spaces and returns "3.50". A failed print gives an empty string, which atof
// reads as 0.
std::string FIslider_format(const FI_gadget* g, double value) {
  const int width = g->field_width + (value < 0 ? 1 : 0);
  const int precision = g->decimals;
  const int n = std::snprintf(nullptr, 0, "%-*.*f", width, precision, value);
  if (n <= 0) return std::string();
  std::vector<char> text(size_t(n) + 1);
  std::snprintf(text.data(), text.size(), "%-*.*f", width, precision, value);
  std::string s(text.data(), size_t(n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Counts in units of the last decimal and truncates towards zero, so the steps are anchored at 0
// and not at the low value. With 2 decimals and increment 0.25, 0.80 is 80 units, k is 25, and 80
// / 25 truncates to 3, giving 0.75; -0.80 gives -0.75.
double FIslider_snap(const FI_gadget* g, double value) {
  const double s = std::pow(10.0, g->decimals);
  // The increment in units of 1/s, in single precision as the increment is kept.
  double k = std::trunc(double(g->increment * float(s)));
  // An increment of zero, or one smaller than the last decimal, becomes one unit, which also
  // avoids a division by zero below. The negated test catches NaN too.
  if (!(k >= 1.0)) k = 1.0;
  const double units = std::trunc(value * s);
  // Beyond 2^53 units there is nothing finer to snap to.
  if (!std::isfinite(k) || !std::isfinite(units) || std::fabs(units) > 9007199254740992.0)
    return value;
  return std::trunc(units / k) * k / s;
}

// The mirror is its own inverse, so the same call turns a stored value into the program's value
// and back: on a scale of 0 to 10, 3 becomes 7 and 7 becomes 3. Gadgets of other types get the
// value unchanged.
double FIg_flip_slider_value(const FI_gadget* g, double value) {
  return g->type == FI_SLIDER && reversed(g) ? g->low + g->high - value : value;
}

// Must run again after a change of box, font, limits or decimals, as the position code relies on
// these fields. Example: horizontal from x 100 to 300 with labels 8 and 24 wide gives spaces 14
// and 30, a puck of 24 + 18 = 42 and a track of 300 - 42 - 14 - 30 - 100 = 114. The spaces are
// reserved even when a label is hidden.
void FIslider_layout(FI_gadget* g) {
  g->start_label = FIslider_format(g, reversed(g) ? g->high : g->low);
  g->far_label = FIslider_format(g, reversed(g) ? g->low : g->high);
  int sw = 0, fw = 0, line = 0;
  slider_measure(g, g->start_label, &sw, &line);
  slider_measure(g, g->far_label, &fw, &line);
  g->start_width = sw;
  g->far_width = fw;
  g->line_height = int16_t(line);
  if (horizontal(g)) {
    g->start_space = int16_t(sw + kLabelPad);
    g->far_space = int16_t(fw + kLabelPad);
    g->puck_length = int16_t(std::max(std::max(sw, fw) + kPuckPad, kPuckMin));
    g->track_length = float(x2_of(g) - g->puck_length - g->start_space - g->far_space - x1_of(g));
    g->groove = int16_t(trunc_int((y2_of(g) - y1_of(g)) * kGrooveCentre - kGrooveHalf));
  } else {
    g->start_space = g->far_space = int16_t(line + kLabelPad);
    g->puck_length = int16_t(std::max(line + kPuckPad, kPuckMin));
    g->track_length = float(y2_of(g) - g->puck_length - 2 * (line + kLabelPad) - y1_of(g));
    g->groove = int16_t(trunc_int((x2_of(g) - x1_of(g)) * kGrooveCentre - kGrooveHalf));
  }
  // Zero in both means no puck is on record, so the next FIslider_move_puck erases nothing at a
  // position from the old layout.
  g->puck_x = g->puck_y = 0;
}

// Gives the puck's leading edge for a stored value. With the 114-pixel track starting at 114 (box
// at 100, space 14) and a scale of 0 to 10, the value 5 gives 114 + 57 = 171. Vertical sliders
// subtract, since values grow upwards. The value is not clamped here.
int FIslider_value_to_pos(const FI_gadget* g, double value) {
  // A slider of no range or no track keeps its puck at the start.
  double e = 0;
  if (g->high != g->low && g->track_length > 0) e = (value - g->low) / (g->high - g->low) * g->track_length;
  if (horizontal(g)) return x1_of(g) + trunc_int(e) + g->start_space;
  return y2_of(g) - trunc_int(e) - g->start_space;
}

// Centres the puck on the pointer, then holds it on the track: a 42-pixel puck with the pointer at
// 200 starts at 179. If the box is too small for any track, the order of min and max makes the
// start end win in both orientations.
int FIslider_clamp_pos(const FI_gadget* g, int x, int y) {
  if (horizontal(g)) {
    const int lo = x1_of(g) + g->start_space, hi = x2_of(g) - g->puck_length - g->far_space;
    return std::max(lo, std::min(x - g->puck_length / 2, hi));
  }
  const int lo = y1_of(g) + g->puck_length + g->far_space, hi = y2_of(g) - g->start_space;
  return std::min(hi, std::max(y + g->puck_length / 2, lo));
}

// The inverse of FIslider_value_to_pos, up to pixel truncation. Vertical positions shrink as the
// value grows, so the fraction comes out negative there and its absolute value is taken. Without a
// track the result is the low value.
double FIslider_pos_to_value(const FI_gadget* g, int pos) {
  double fraction = 0;
  if (g->track_length > 0) {
    fraction = horizontal(g) ? (pos - g->start_space - x1_of(g)) / double(g->track_length)
                             : (pos - y2_of(g) + g->start_space) / double(g->track_length);
    fraction = std::fabs(fraction);
  }
  const double v = g->low + double(float(fraction * (g->high - g->low)));
  return std::max(g->low, std::min(v, g->high));
}

// Fills in the window's current colour, so the caller sets that first, as FIslider_draw does. The
// space of a hidden label is left untouched.
void FIslider_erase(FI_gadget* g, int w) {
  int x1 = x1_of(g), y1 = y1_of(g), x2 = x2_of(g), y2 = y2_of(g);
  if (horizontal(g)) {
    if (!start_label_shown(g)) x1 += g->start_space;
    if (!far_label_shown(g)) x2 -= g->far_space;
  } else {
    if (!start_label_shown(g)) y2 -= g->start_space;
    if (!far_label_shown(g)) y1 += g->far_space;
  }
  e_fill(w, x1, y1, x2, y2);
}

// Paints from back to front: background, groove, labels, the stipple over them, and the puck last.
// The puck has to follow the stipple because it carries a stipple of its own.
void FIslider_draw(FI_gadget* g, int w, int) {
  if (g->attrs & FI_NOT_DISPLAYED) return;
  e_fg(w, erase_slot_of(g));
  FIslider_erase(g, w);
  draw_groove(g, w, -kIntLimit, kIntLimit);
  e_fg(w, slot_of(g, g->on_colour));
  const int line = g->line_height;
  if (horizontal(g)) {
    const int y = y1_of(g) + (y2_of(g) - y1_of(g)) / 2 - line / 2;
    if (start_label_shown(g)) draw_text(g, w, g->start_label, x1_of(g), y);
    if (far_label_shown(g)) draw_text(g, w, g->far_label, x2_of(g) - g->far_width, y);
  } else {
    const int span = x2_of(g) - x1_of(g);
    if (start_label_shown(g))
      draw_text(g, w, g->start_label, x1_of(g) + (span - g->start_width) / 2, y2_of(g) - line);
    if (far_label_shown(g))
      draw_text(g, w, g->far_label, x1_of(g) + (span - g->far_width) / 2, y1_of(g));
  }
  if (stippled(g))
    FI_draw_stipple(w, FI_sparse_stipple, erase_slot_of(g), x1_of(g), y1_of(g), x2_of(g), y2_of(g));
  FIslider_draw_puck(g, w, FIslider_value_to_pos(g, g->value));
}

// Records where the puck is drawn, which FIslider_move_puck later needs to erase it; for a
// vertical slider puck_y holds the bottom edge. The printed text comes from g->value and not from
// pos, so callers update the value first.
void FIslider_draw_puck(FI_gadget* g, int w, int pos) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  puck_rect(g, pos, &x1, &y1, &x2, &y2);
  if (horizontal(g)) {
    g->puck_x = int16_t(pos);
    g->puck_y = int16_t(y1);
  } else {
    g->puck_x = int16_t(x1);
    g->puck_y = int16_t(pos);
  }
  const bool disabled = g->attrs & FI_DISABLED;
  const int grey = slot_of(g, FI_LT_GREY);
  FI_draw_bevel(w, x1, y1, x2, y2, kPuckDepth, disabled ? grey : slot_of(g, FI_WHITE), grey,
                disabled ? grey : slot_of(g, FI_BLACK),
                slot_of(g, (g->attrs & FI_HILITED) ? FI_WHITE : FI_BLACK), kPuckChamfered);
  if (g->display_mode & kShowValue) {
    const std::string text = FIslider_format(g, shown_value(g, g->value));
    int width = 0, line = 0;
    slider_measure(g, text, &width, &line);
    e_fg(w, slot_of(g, (g->attrs & FI_HILITED) ? FI_WHITE : g->off_colour));
    const int x = horizontal(g) ? x1 + (g->puck_length - width) / 2
                                : x1_of(g) + (x2_of(g) - x1_of(g) - width) / 2;
    draw_text(g, w, text, x, y1 + (y2 - y1 - line) / 2);
  }
  if (stippled(g))
    FI_draw_stipple(w, FI_checker_stipple, grey, x1 + kPuckStippleInset, y1 + kPuckStippleInset,
                    x2 - kPuckStippleInset, y2 - kPuckStippleInset);
}

// Erases just the strip the old puck no longer shares with the new one, instead of redrawing the
// whole slider at each step of a drag.
void FIslider_move_puck(FI_gadget* g, int w, int pos) {
  const int old = horizontal(g) ? g->puck_x : g->puck_y;
  if (g->puck_x != 0 || g->puck_y != 0) {
    int ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0, nx1 = 0, ny1 = 0, nx2 = 0, ny2 = 0;
    puck_rect(g, old, &ox1, &oy1, &ox2, &oy2);
    puck_rect(g, pos, &nx1, &ny1, &nx2, &ny2);
    // The part of the old puck the new one leaves: one strip along the track.
    int a = 0, b = -1;
    // A 42-pixel puck moving from 171 to 179 uncovers 171 to 178. On a longer jump the min and max
    // stop the strip at the old puck's own edge. An unmoved puck leaves the range empty, with a
    // above b.
    if (horizontal(g)) {
      if (nx1 > ox1) a = ox1, b = std::min(ox2, nx1 - 1);
      else if (nx2 < ox2) a = std::max(ox1, nx2 + 1), b = ox2;
      if (a <= b) {
        e_fg(w, erase_slot_of(g));
        e_fill(w, a, oy1, b, oy2);
      }
    } else {
      if (ny1 > oy1) a = oy1, b = std::min(oy2, ny1 - 1);
      else if (ny2 < oy2) a = std::max(oy1, ny2 + 1), b = oy2;
      if (a <= b) {
        e_fg(w, erase_slot_of(g));
        e_fill(w, ox1, a, ox2, b);
      }
    }
    // The erase covered the slider's full thickness, groove included, so that stretch of groove is
    // painted back before the puck is drawn.
    if (a <= b) draw_groove(g, w, a, b);
  }
  FIslider_draw_puck(g, w, pos);
}

// Box and font are scaled first because the layout measures the labels in the new font and derives
// the track from the new box.
void FIslider_scale(FI_gadget* g, double fx, double fy) {
  FIg_scale_extent(g, fx, fy);
  FIg_rescale_font(g, float(fy));
  FIslider_layout(g);
}

void FIslider_recompute(FI_gadget* g) {
  FIg_rescale_font(g, 1.0f);
  FIslider_layout(g);
}

// Takes the value in the program's sense and stores it mirrored on a reversed scale. It is rounded
// to the printed decimals and then clamped, but not snapped to the increment: with 1 decimal on a
// reversed scale of 0 to 10, 2.34 becomes 2.3 and is stored as 7.7.
void FIslider_set_value(FI_gadget* g, double v) {
  // Compared as programs see the value, also on a reversed scale.
  if (v == FIg_flip_slider_value(g, g->value)) return;
  v = std::atof(FIslider_format(g, v).c_str());
  v = std::max(g->low, std::min(v, g->high));
  g->value = FIg_flip_slider_value(g, v);
  slider_redraw(g);
}

// Runs the whole drag in its own message loop and returns when the button is released, after one
// pass if transition is 2, or when a callback removes the gadget. It returns 0 in all these cases;
// *complete set to 1 is what tells the caller that *out holds a value.
int FIslider_input(FI_gadget* g, int w, int x, int y, int transition, int* complete,
                   double* out) {
  *complete = 0;
  FI_form* f = g->form;
  const int label = g->label;
  const double start = g->value;
  const int gx1 = x1_of(g), gy1 = y1_of(g), gx2 = x2_of(g), gy2 = y2_of(g);
  const int length = horizontal(g) ? gx2 - gx1 : gy2 - gy1;
  const int thickness = horizontal(g) ? gy2 - gy1 : gx2 - gx1;
  // For a box of 100 to 300 by 50 to 80, along is 50 and the thickness 30, so the zone spans x 50
  // to 350 and y 20 to 110.
  const int along = trunc_int(length * kZoneAlong);
  const int zx1 = horizontal(g) ? gx1 - along : gx1 - thickness;
  const int zx2 = horizontal(g) ? gx2 + along : gx2 + thickness;
  const int zy1 = horizontal(g) ? gy1 - thickness : gy1 - along;
  const int zy2 = horizontal(g) ? gy2 + thickness : gy2 + along;
  auto in_zone = [&](int px, int py) { return px >= zx1 && px <= zx2 && py >= zy1 && py <= zy2; };
  bool captured = true;
  int last_along = horizontal(g) ? x - 1 : y - 1;  // the first pass moves to the press
  // The last value told to the program. Comparing shown values keeps pointer moves within one
  // increment from causing a report.
  double reported = shown_value(g, g->value);
  // Follows a point inside the zone.
  auto follow = [&](int px, int py) {
    const int a = horizontal(g) ? px : py;
    if (a == last_along) return;
    last_along = a;
    // Beyond the slider's ends but still in the zone, the puck and value stay where they are.
    if (horizontal(g) ? !(px > gx1 && px < gx2) : !(py > gy1 && py < gy2)) return;
    const int pos = FIslider_clamp_pos(g, px, py);
    // During the drag the unsnapped value is kept, so the puck glides with the pointer while its
    // text and the reports move in increments.
    g->value = FIslider_pos_to_value(g, pos);
    e_begin(w);
    FIslider_move_puck(g, w, FIslider_value_to_pos(g, g->value));
    e_end(w);
    e_flush(w);
    low_planes_hook(w);
  };
  for (;;) {
    uint32_t pending = 0;
    env<int (*)(uint32_t*)>(kInqEvents)(&pending);
    bool released = false;
    if (pending & BUTTON_EVENT) {
      int bw = 0, bx = 0, by = 0, button = 0, bt = 0, time = 0;
      env<int (*)(int*, int*, int*, int*, int*, int*)>(kPeekButton)(&bw, &bx, &by, &button, &bt,
                                                                   &time);
      env<int (*)(int*, int*, int*, int*, int*, int*)>(kGetButton)(&bw, &bx, &by, &button, &bt,
                                                                  &time);
      if (bt == 0) {
        // The release is taken at the event's own position, as the pointer may have moved on
        // since. A release outside the zone moves nothing.
        if (in_zone(bx, by)) follow(bx, by);
        released = true;
      }
    }
    if (!released) {
      int px = x, py = y;
      // px and py start as the press position, which also serves as the point for other
      // transitions.
      if (transition == 1) pointer_in(w, &px, &py);
      if (in_zone(px, py)) {
        captured = true;
        follow(px, py);
      } else if (captured) {
        // Leaving the zone puts the starting value back. Clearing the flag makes this happen once
        // per exit; following resumes when the pointer returns.
        captured = false;
        g->value = start;
        last_along = horizontal(g) ? px : py;
        slider_redraw(g);
      }
    }
    const double shown = shown_value(g, g->value);
    if (shown != reported) {
      reported = shown;
      // The order matters: each call may run program code that deletes the gadget, so it is
      // checked again before g is next used. The later check uses the form and label saved on
      // entry.
      if (!tell_continuous(g, shown)) return 0;
      FIg_notify_linked(g);
      if (FIf_check_gadget(f, label) != 0) return 0;
    }
    if (released || transition == 2) break;
    // Blocks until a message arrives, so the loop does not spin while the pointer rests.
    wait_next_message();
  }
  // The slider keeps the value it reports, so that it reads back as the program was told.
  *out = shown_value(g, g->value);
  // Storing the snapped value may move the puck back a little: with no decimals and increment 5, a
  // drag ending at 7.6 reports 5, and the puck is drawn again at the position of 5.
  g->value = FIg_flip_slider_value(g, *out);
  e_begin(w);
  FIslider_move_puck(g, w, FIslider_value_to_pos(g, g->value));
  e_end(w);
  e_flush(w);
  FIg_notify_linked(g);
  *complete = 1;
  return 0;
}
