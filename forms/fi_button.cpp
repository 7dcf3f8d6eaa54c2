// The push button: a bevelled face that is pressed while its value is 1, showing its text
// or symbol; the buttons of the reserved labels (reset the form, make a save-under form an
// ordinary window, help), buttons that pop back up after notifying the form themselves,
// and named buttons.

#include "forms/fi_look.h"

namespace fi {
namespace {

constexpr int kResetLabel = 3, kHelpLabel = 6;
constexpr int kScrollLeftLabel = -1, kScrollRightLabel = -2;
constexpr int kPopTicks = 8;                 // how long a press shows
constexpr int kFirstOwnLabel = 9;            // labels from here get the deeper bevel
constexpr int kOwnDepth = 3, kStandardDepth = 2;
constexpr int kSmallest = 10;                // smaller buttons have no bevel
constexpr int kStippleInset = 3;
constexpr int kChamfered = 1;

int depth_of(const FI_gadget* g, int w, int h) {
  if (w < kSmallest || h < kSmallest) return 0;
  return g->label >= kFirstOwnLabel ? kOwnDepth : kStandardDepth;
}

void FIbutton_draw(FI_gadget* g, int win, int) {
  const int x1 = int(g->x1), y1 = int(g->y1), x2 = int(g->x2), y2 = int(g->y2);
  const int w = x2 - x1, h = y2 - y1;
  const bool pressed = g->value != 0, disabled = g->attrs & FI_DISABLED,
             lit = g->attrs & FI_HILITED;
  int top_left = pressed ? FI_BLACK : FI_WHITE, bottom_right = pressed ? FI_WHITE : FI_BLACK;
  const int face = pressed ? FI_MED_GREY : FI_LT_GREY;
  int content = pressed ? g->on_colour : g->off_colour;
  if (disabled) top_left = bottom_right = FI_LT_GREY;
  if (lit) content = FI_WHITE;
  const int d = depth_of(g, w, h);
  FI_draw_bevel(win, x1, y1, x2, y2, d, slot_of(g, top_left), slot_of(g, face),
                slot_of(g, bottom_right), slot_of(g, lit ? FI_WHITE : FI_BLACK), kChamfered);
  e_clip(win, x1 + d, y1 + d, x2 - d, y2 - d);
  e_fg(win, slot_of(g, content));
  if (g->attrs & FI_TEXT_GADGET) {
    int lines = 0;
    FItext_measure(g->text, &lines, nullptr, g->font, g->text_mode);
    FItext_draw_lines(g, win, x1, y1, x2, y2, g->text, lines, line_height_of(g->font, g->text_mode),
                      true, false);
  } else if (!g->symbols[0].picture.bitmap.empty()) {
    FI_draw_symbol(win, x1 + w / 2 - g->text_width / 2, y1 + h / 2 - g->text_height / 2, g->font,
                   g->symbols[0].picture, g->sym_x_scale, g->sym_y_scale);
  }
  if (wears_stipple(g)) {
    const int in = d + kStippleInset;
    fill_stipple(win, slot_of(g, pressed ? FI_MED_GREY : FI_LT_GREY), kCheckerStipple, x1 + in,
                 y1 + in, x2 - in, y2 - in);
  }
  FI_reset_clip(g);
}

// The save-under form of the button becomes an ordinary window, while it is the only one.
void convert_to_window(FI_form* f) {
  const State& s = S();
  if (s.popup_count != 1 || !(f->attrs & FI_SAVE_RESTORE)) return;
  f->attrs &= ~FI_SAVE_RESTORE;
  FIf_erase(f);
  FIf_display(f);
  routine<FI_window_setup_t>(FI_WINDOW_SETUP)(f->window);
  if (FI_gadget* g = FIf_find_gadget(f, kFiConvertButton)) FIg_disable_record(g);
}

int FIbutton_input(FI_gadget* g, int win, int, int, int transition, int* complete,
                   double* value) {
  FI_form* f = g->form;
  const int label = g->label;
  *complete = 1;
  g->value = g->value == 0 ? 1 : 0;
  draw_now(g, win, 1);
  *value = g->value;
  if (label == kResetLabel) {
    Wait_ticks(kPopTicks);
    FIg_reset_record(f->group.get());
    *value = g->value;
  } else if (label == kFiConvertButton) {
    convert_to_window(f);
    win = f->window;
  } else if (label == kScrollLeftLabel || label == kScrollRightLabel) {
    *complete = 0;
    // A field's scroll button scrolls its field while held and shows released after.
    if (auto part = g->owned_by ? FI_routines_of(g->owned_by->type).button_part : nullptr) {
      const int status = part(g->owned_by, g, transition == 1);
      *value = g->value;
      return status;
    }
  }
  if (g->auto_pop) {
    *complete = 0;
    if (f->notify) {
      f->notify(f->user_value, label, *value, f);
      if (const int status = FIf_check_gadget(f, label)) return status;
    }
    Wait_ticks(kPopTicks);
    if (FIf_check_gadget(f, label) != 0) return FIf_check_gadget(f, label);
    if (label != kResetLabel) g->value = *value = 0;
    if (f->window >= 0) draw_now(g, f->window, 1);
  }
  if (label == kHelpLabel) {
    routine<FI_help_t>(FI_ACTIVATE_HELP)(f);
    if (const int status = FIf_check_gadget(f, label)) return status;
  }
  if (!*complete) hand_commands(g);
  return 0;
}

void FIbutton_scale(FI_gadget* g, double sx, double sy) { scale_text_or_symbol(g, sx, sy); }
void FIbutton_recompute(FI_gadget* g) { recompute_text_or_symbol(g); }

}  // namespace

void install_button(FI_type_routines* r) {
  r->draw = FIbutton_draw;
  r->scale = FIbutton_scale;
  r->recompute = FIbutton_recompute;
  r->input = FIbutton_input;
}

}  // namespace fi
