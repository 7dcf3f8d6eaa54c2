// The dial gadget: a round face with tick marks and a needle whose angle shows the value,
// one full turn being the dial's high value; the user turns the needle with the pointer.
// Values are printed and snapped as sliders print and snap theirs.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "forms/fi_values.h"

namespace fi {
namespace {

// Turns a dial's value into a needle angle and back, and paints the face, ticks, needle and
// printed text around one centre point. FIdial_layout derives the centre and lengths from the
// extent, so it has to run after the extent changes and before drawing or pointer input. A needle
// moves by being painted over at its old value in the face colour and drawn again at the new one,
// so callers keep the old value and set the inner clip first. FIdial_input repeats that while the
// pointer is followed and snaps the value when it ends.
constexpr double kTwoPi = 2 * std::numbers::pi;
// With 125 ticks the last sits at about 6.2329 and is drawn; with 126 it would sit at about
// 6.2333, too close to the first tick, and is left out.
constexpr double kTickEnd = 6.233185307179586;  // 2 pi - 0.05: the last tick's limit
constexpr uint8_t kDialShowValue = 0x2, kDialShowRange = 0x4;
constexpr int kInset = 12;          // the needle's area inside the face
constexpr int kNeedleShort = 12;
constexpr int kFaceDepth = 2, kInnerInset = 6;
constexpr int kTickGap = 2, kRangeGap = 2;
constexpr int kCentreWeight = 3;
constexpr int kMaxTicks = 3600;     // more would draw one solid ring anyway

int dial_x1_of(const FI_gadget* g) { return trunc_int(g->x1); }
int dial_y1_of(const FI_gadget* g) { return trunc_int(g->y1); }
int dial_x2_of(const FI_gadget* g) { return trunc_int(g->x2); }
int dial_y2_of(const FI_gadget* g) { return trunc_int(g->y2); }
// The orientation is read as a signed byte, so a stored 255 counts as -1. With 1 the value grows
// counter-clockwise on the screen, with -1 clockwise.
int direction(const FI_gadget* g) { return int8_t(g->orientation) < 0 ? -1 : 1; }

// One full turn in units; 0 for a dial of 0 units per radian.
double full_turn(const FI_gadget* g) { return double(g->units_per_radian) * kTwoPi; }

// The inverse of FIdial_point_to_value. With 10 units per radian, value 5, direction -1 and zero
// angle 1.57, the result is 1.57 - 0.5 = 1.07. The negated test also turns away a NaN.
double angle_of(const FI_gadget* g, double value) {
  // Without units per radian the needle stays at the zero angle.
  if (!(std::fabs(g->units_per_radian) > 0) || !std::isfinite(value)) return g->zero_angle;
  return value / g->units_per_radian * direction(g) + g->zero_angle;
}

// A point at radius q; a coordinate within a pixel of the centre's is the centre's.
void dial_point_at(const FI_gadget* g, double angle, double q, int* x, int* y) {
  // The sine is subtracted because window y grows downward while angles grow counter-clockwise.
  double px = g->centre_x + q * std::cos(angle), py = g->centre_y - q * std::sin(angle);
  // Without this, a rounding error such as 99.9999 against a centre of 100 would truncate to 99
  // and bend an upright needle by a pixel.
  if (std::fabs(px - g->centre_x) < 1) px = g->centre_x;
  if (std::fabs(py - g->centre_y) < 1) py = g->centre_y;
  *x = trunc_int(px);
  *y = trunc_int(py);
}

void dial_line(int w, int x1, int y1, int x2, int y2) {
  const int16_t pts[4] = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  e_polyline(w, pts, 2);
}

// Painting over the old needle needs the very colour FIdial_draw_face filled with, and that is the
// erase colour when there is no border.
int face_slot(const FI_gadget* g) { return g->no_border ? erase_slot_of(g) : slot_of(g, FI_LT_GREY); }

void text_size(const FI_gadget* g, const std::string& t, int* width, int* line_height) {
  int height = 0;
  *width = *line_height = 0;
  routine<FI_text_extent_t>(FI_TEXT_EXTENT)(g->font, t.c_str(), int(t.size()), &height, width,
                                            line_height, g->text_mode);
}

void centred_text(const FI_gadget* g, int w, const std::string& t, int cx, int top) {
  int width = 0, lh = 0;
  text_size(g, t, &width, &lh);
  routine<FI_draw_text_t>(FI_DRAW_TEXT)(w, g->font, t.c_str(), int(t.size()), cx - width / 2, top);
}

// The ticks are redrawn between the two needles because painting over the old printed text can
// wipe out ticks it reached. The old value is passed in, since g->value already holds the new one.
void move_needle(FI_gadget* g, int w, double from, double to) {
  const int face = face_slot(g);
  FIdial_draw_needle(g, w, from, face, face, true);
  FIdial_draw_ticks(g, w);
  FIdial_draw_needle(g, w, to, slot_of(g, FI_BLACK), slot_of(g, g->off_colour), false);
}

// The inner bevel ends 8 pixels inside the box, so a clip at 12 keeps a long text or needle off
// both bevels.
void clip_inner(const FI_gadget* g, int w) {
  e_clip(w, dial_x1_of(g) + kInset, dial_y1_of(g) + kInset, dial_x2_of(g) - kInset, dial_y2_of(g) - kInset);
}

// Leaves the snapped text in the shared buffer for FIg_notify_linked; g->value itself is not
// snapped here.
void dial_value_text(FI_gadget* g) {
  const std::string t = FIslider_format(g, FIslider_snap(g, g->value));
  std::snprintf(FI_value_text, sizeof FI_value_text, "%s", t.c_str());
}

}  // namespace

// No erase routine is set here, so FIg_erase_record falls back to filling the dial's extent.
void install_dial(FI_type_routines& r) {
  r.draw = FIdial_draw;
  r.scale = FIdial_scale;
  r.recompute = FIdial_recompute;
  r.input = FIdial_input;
  r.set_value = FIdial_set_value;
  r.value_text = dial_value_text;
}

}  // namespace fi

using namespace fi;

double FI_normalize_angle(double a) {
  if (!std::isfinite(a)) return 0;
  // fmod keeps the sign of its argument, so -1 stays -1 and becomes about 5.283 on the next line.
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  // A tiny negative angle plus a full turn can round to exactly a full turn; returning 0 keeps the
  // result below 2 pi.
  return a >= kTwoPi ? 0 : a;
}

// For a 100 by 100 box r is 50, the ticks are 6 long and the needle 50 - 6 - 12 = 32.
void FIdial_layout(FI_gadget* g) {
  const int r = std::min(dial_x2_of(g) - dial_x1_of(g), dial_y2_of(g) - dial_y1_of(g)) / 2;
  g->tick_length = int16_t(r / 8);
  g->needle_length = int16_t(r - r / 8 - kNeedleShort);
  g->centre_x = int16_t(trunc_int(g->x1 + (g->x2 - g->x1) / 2));
  g->centre_y = int16_t(trunc_int(g->y1 + (g->y2 - g->y1) / 2));
}

void FIdial_draw_face(FI_gadget* g, int w) {
  const int x1 = dial_x1_of(g), y1 = dial_y1_of(g), x2 = dial_x2_of(g), y2 = dial_y2_of(g);
  if (g->no_border) {
    e_fg(w, erase_slot_of(g));
    e_fill(w, x1, y1, x2, y2);
    return;
  }
  // A disabled dial has grey on both bevel edges, which flattens it; highlighting changes just the
  // outline.
  const bool disabled = g->attrs & FI_DISABLED;
  const int grey = slot_of(g, FI_LT_GREY), white = slot_of(g, FI_WHITE), black = slot_of(g, FI_BLACK);
  const int outline = (g->attrs & FI_HILITED) ? white : black;
  FI_draw_bevel(w, x1, y1, x2, y2, kFaceDepth, disabled ? grey : white, grey,
                disabled ? grey : black, outline, 0);
  // The light and dark edges are swapped against the outer bevel, so the inner area looks sunken.
  FI_draw_bevel(w, x1 + kInnerInset, y1 + kInnerInset, x2 - kInnerInset, y2 - kInnerInset,
                kFaceDepth, disabled ? grey : black, grey, disabled ? grey : white, outline, 1);
}

void FIdial_draw_ticks(FI_gadget* g, int w) {
  const int n = std::min<int>(g->ticks, kMaxTicks);
  if (n < 1) return;
  const int screen = g->form ? g->form->screen : 0;
  const int background = erase_slot_of(g);
  e_weight(w, 1);
  const double inner = g->needle_length + kTickGap, outer = inner + g->tick_length;
  for (int i = 0; i < n; ++i) {
    const double b = kTwoPi / n * i;
    if (!(b < kTickEnd)) break;
    const double a = direction(g) * b + g->zero_angle;
    // The tick at the zero angle is red. The contrast call replaces a colour that equals the
    // background on screens with few colours.
    e_fg(w, FI_contrast_color(screen, slot_of(g, i == 0 ? FI_RED : FI_BLACK), background));
    int ax = 0, ay = 0, bx = 0, by = 0;
    dial_point_at(g, a, inner, &ax, &ay);
    dial_point_at(g, a, outer, &bx, &by);
    dial_line(w, ax, ay, bx, by);
  }
}

// Serves for drawing and for painting over. Painting over works because the same value gives the
// same line and text, so the font, centre and lengths must not change between the two calls.
void FIdial_draw_needle(FI_gadget* g, int w, double value, int centre_colour, int needle_colour,
                        bool erase) {
  const double a = angle_of(g, value);
  e_weight(w, kCentreWeight);
  e_fg(w, centre_colour);
  env<int (*)(int, int, int)>(kPoint)(w, g->centre_x, g->centre_y);
  e_weight(w, 1);
  // The highlight must not apply while erasing, or the old needle would be left behind in white.
  e_fg(w, !erase && (g->attrs & FI_HILITED) ? slot_of(g, FI_WHITE) : needle_colour);
  int tx = 0, ty = 0;
  dial_point_at(g, a, g->needle_length, &tx, &ty);
  dial_line(w, g->centre_x, g->centre_y, tx, ty);
  // The text is centred half a needle length from the centre on the side away from the needle: for
  // a needle pointing straight up it lies below the centre.
  const int px = trunc_int(g->centre_x - 0.5 * g->needle_length * std::cos(a));
  const int py = trunc_int(g->centre_y + 0.5 * g->needle_length * std::sin(a));
  int width = 0, lh = 0;
  const std::string shown = FIslider_format(g, FIslider_snap(g, value));
  text_size(g, shown, &width, &lh);
  e_fg(w, erase ? needle_colour : slot_of(g, g->off_colour));
  if (g->display_mode & kDialShowValue) centred_text(g, w, shown, px, py - lh / 2);
  if (g->display_mode & kDialShowRange)
    centred_text(g, w, "(" + FIslider_format(g, full_turn(g)) + ")", px, py - lh / 2 + lh + kRangeGap);
}

void FIdial_draw(FI_gadget* g, int w, int) {
  if (g->attrs & FI_NOT_DISPLAYED) return;
  FIdial_draw_face(g, w);
  // Set after the face, whose bevels lie outside this clip, and undone at the end for whatever is
  // drawn next.
  clip_inner(g, w);
  FIdial_draw_ticks(g, w);
  FIdial_draw_needle(g, w, g->value, slot_of(g, FI_BLACK), slot_of(g, g->off_colour), false);
  if (stippled(g))
    FI_draw_stipple(w, FI_checker_stipple, face_slot(g), dial_x1_of(g) + kInset, dial_y1_of(g) + kInset,
                    dial_x2_of(g) - kInset, dial_y2_of(g) - kInset);
  FI_reset_clip(g);
}

bool FIdial_point_to_value(const FI_gadget* g, int x, int y, double* value) {
  // The centre has no direction, so the caller's value is left untouched.
  if (x == g->centre_x && y == g->centre_y) return false;
  const double a = std::atan2(double(g->centre_y - y), double(x - g->centre_x));
  *value = FI_normalize_angle((a - g->zero_angle) * direction(g)) * g->units_per_radian;
  return true;
}

// The layout comes last because it reads the extent scaled in the first step.
void FIdial_scale(FI_gadget* g, double fx, double fy) {
  FIg_scale_extent(g, fx, fy);
  FIg_rescale_font(g, float(fy));
  FIdial_layout(g);
}

void FIdial_recompute(FI_gadget* g) {
  FIg_rescale_font(g, 1.0f);
  FIdial_layout(g);
}

void FIdial_set_value(FI_gadget* g, double v) {
  if (v == g->value) return;
  const double turn = full_turn(g);
  // Written as a negated test so that NaN becomes 0 along with the negatives.
  if (!(v > 0)) v = 0;
  if (v > turn) v = std::max(turn, 0.0);
  const double old = g->value;
  g->value = v;
  FI_form* f = g->form;
  // The value is already stored by now; a dial that is not on the screen just skips the painting.
  if (!g->displayed || (g->attrs & FI_NOT_DISPLAYED) || !f || f->window < 0) return;
  const int w = f->window;
  e_begin(w);
  clip_inner(g, w);
  move_needle(g, w, old, v);
  FI_reset_clip(g);
  e_end(w);
  e_flush(w);
}

int FIdial_input(FI_gadget* g, int w, int x, int y, int transition, int* complete,
                 double* out) {
  *complete = 0;
  FI_form* f = g->form;
  const int label = g->label;
  const double start = g->value;
  const int t = std::min(dial_x2_of(g) - dial_x1_of(g), dial_y2_of(g) - dial_y1_of(g));
  e_begin(w);
  e_fg(w, face_slot(g));
  e_fill(w, dial_x1_of(g) + kInset, dial_y1_of(g) + kInset, dial_x2_of(g) - kInset, dial_y2_of(g) - kInset);
  clip_inner(g, w);
  FIdial_draw_ticks(g, w);
  FIdial_draw_needle(g, w, g->value, slot_of(g, FI_BLACK), slot_of(g, g->off_colour), false);
  e_end(w);
  e_flush(w);
  // After a false result g may no longer exist, so the callers return without touching it.
  auto set_to = [&](double v) -> bool {  // false when the routine took the gadget away
    if (v == g->value) return true;
    const double old = g->value;
    g->value = v;
    e_begin(w);
    clip_inner(g, w);
    move_needle(g, w, old, v);
    e_end(w);
    e_flush(w);
    if (!tell_continuous(g, v)) return false;
    // The linked gadget hears the whole units; the dial keeps its value.
    const double kept = g->value;
    g->value = std::trunc(kept);
    FIg_notify_linked(g);
    // Checked before the value is put back, because the linked walk may have removed the dial.
    if (FIf_check_gadget(f, label) != 0) return false;
    g->value = kept;
    return true;
  };
  // A pointer more than the box's shorter side away restores the starting value. For a box from 50
  // to 150 that means x below -50 or above 250.
  auto follow = [&](int px, int py) -> bool {
    if (px < dial_x1_of(g) - t || px > dial_x2_of(g) + t || py < dial_y1_of(g) - t || py > dial_y2_of(g) + t)
      return set_to(start);
    double v = 0;
    return FIdial_point_to_value(g, px, py, &v) ? set_to(v) : true;
  };
  for (;;) {
    uint32_t pending = 0;
    env<int (*)(uint32_t*)>(kInqEvents)(&pending);
    if (pending & BUTTON_EVENT) {
      int bw = 0, bx = 0, by = 0, button = 0, bt = 0, time = 0;
      env<int (*)(int*, int*, int*, int*, int*, int*)>(kGetButton)(&bw, &bx, &by, &button, &bt,
                                                                  &time);
      // The release is followed to its own position before the loop ends, so the last stretch of
      // movement counts.
      if (bt == 0) {
        if (!follow(bx, by)) return 0;
        break;
      }
    }
    int px = x, py = y;
    // Transition 1 reads the pointer afresh on each pass; transition 2 takes the given point once
    // and ends.
    if (transition == 1) pointer_in(w, &px, &py);
    if (!follow(px, py)) return 0;
    if (transition == 2) break;
    wait_next_message();
  }
  const double old = g->value;
  // Snapping waits until the end, so the needle moves smoothly while it is followed; the linked
  // gadget then hears the snapped value.
  g->value = FIslider_snap(g, g->value);
  e_begin(w);
  clip_inner(g, w);
  move_needle(g, w, old, g->value);
  FI_reset_clip(g);
  e_end(w);
  e_flush(w);
  FIg_notify_linked(g);
  *out = g->value;
  *complete = 1;
  return 0;
}
