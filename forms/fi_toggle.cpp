// The toggle: a sunken frame with a sliding switch, at the right while the toggle is on
// and at the left while it is off, beside the on-text or the off-text (the gadget's text)
// or its symbol.

#include "forms/fi_look.h"

namespace fi {
namespace {

// Draws the toggle from its value and flips that value on input. The value decides the side of the
// switch, and the text or symbol gets the space left over, under a clip that is lifted at the end
// of the drawing. Input changes the value first and then redraws, since the drawing takes its
// state from the gadget.
constexpr int kWide = 75;            // from this width the switch is wider and deeper
constexpr int kWideSwitch = 12, kNarrowSwitch = 10;
constexpr int kWideDepth = 3, kNarrowDepth = 2, kLowDepth = 1;
constexpr int kLow = 20;             // toggles lower than this get the shallowest switch
constexpr int kFrameDepth = 2, kSwitchInset = 4;
constexpr int kToggleMitred = 0, kToggleChamfered = 1;

struct Switch {
  int width, depth;
};

// The height test comes last and overrides the depth but not the width: 80 by 19 gives width 12
// and depth 1, 74 by 20 gives 10 and 2.
Switch switch_of(int w, int h) {
  Switch s{w >= kWide ? kWideSwitch : kNarrowSwitch, w >= kWide ? kWideDepth : kNarrowDepth};
  if (h < kLow) s.depth = kLowDepth;
  return s;
}

void FItoggle_draw(FI_gadget* g, int win, int) {
  const int x1 = int(g->x1), y1 = int(g->y1), x2 = int(g->x2), y2 = int(g->y2);
  const int w = x2 - x1, h = y2 - y1;
  const bool on = g->value != 0, disabled = g->attrs & FI_DISABLED, lit = g->attrs & FI_HILITED;
  const Switch sw = switch_of(w, h);
  const int s = sw.width;
  const int outline = slot_of(g, lit ? FI_WHITE : FI_BLACK);
  // A disabled toggle gets one grey for all three shades, which flattens the relief; the outline
  // keeps its own colour.
  FI_draw_bevel(win, x1, y1, x2, y2, kFrameDepth, slot_of(g, disabled ? FI_LT_GREY : FI_BLACK),
                slot_of(g, disabled ? FI_LT_GREY : FI_MED_GREY),
                slot_of(g, disabled ? FI_LT_GREY : FI_WHITE), outline, kToggleMitred);
  // With x1 = 0, x2 = 80 and a switch width of 12, the switch spans 64 to 76 when on and 4 to 16
  // when off.
  const int sx = on ? x2 - s - kSwitchInset : x1 + kSwitchInset;
  FI_draw_bevel(win, sx, y1 + kSwitchInset, sx + s, y2 - kSwitchInset, sw.depth,
                slot_of(g, disabled ? FI_LT_GREY : FI_WHITE), slot_of(g, FI_LT_GREY),
                slot_of(g, disabled ? FI_LT_GREY : FI_BLACK), outline, kToggleChamfered);
  e_fg(win, slot_of(g, lit ? FI_WHITE : on ? g->on_colour : g->off_colour));
  const int cx1 = on ? x1 + 2 : x1 + s + 4, cx2 = on ? x2 - s - 5 : x2 - 3;
  // Set after the frame and switch, which lie partly outside this area and would be cut.
  e_clip(win, cx1, y1 + 3, cx2, y2 - 1);
  if (g->attrs & FI_TEXT_GADGET) {
    const std::string& text = on ? g->on_text : g->text;
    int lines = 0;
    FItext_measure(text, &lines, nullptr, g->font, g->text_mode);
    FItext_draw_lines(g, win, cx1, y1 + 3, cx2, y2 - 1, text, lines,
                      line_height_of(g->font, g->text_mode), true, false);
  } else if (!on && !g->symbols[0].picture.bitmap.empty()) {
    // Drawn in the off state only, so the offset of half the switch width plus 3 moves the symbol
    // right, away from the switch.
    FI_draw_symbol(win, x1 + w / 2 + s / 2 - g->text_width / 2 + 3, y1 + h / 2 - g->text_height / 2,
                   g->font, g->symbols[0].picture, g->sym_x_scale, g->sym_y_scale);
  }
  if (wears_stipple(g)) {
    const int px1 = on ? x1 + 6 : x1 + s + 8, px2 = on ? x2 - s - 8 : x2 - 6;
    fill_stipple(win, slot_of(g, FI_MED_GREY), kCheckerStipple, px1, y1 + 6, px2, y2 - 4);
  }
  // Without this the clip set above would go on cutting later drawing in the window.
  FI_reset_clip(g);
}

// Any call flips the value, whatever the position or transition, and completes the input at once;
// there is no drag to follow.
int FItoggle_input(FI_gadget* g, int win, int, int, int, int* complete, double* value) {
  g->value = g->value == 0 ? 1 : 0;
  draw_now(g, win, 1);
  *value = g->value;
  *complete = 1;
  return 0;
}

void FItoggle_scale(FI_gadget* g, double sx, double sy) { scale_text_or_symbol(g, sx, sy); }
void FItoggle_recompute(FI_gadget* g) { recompute_text_or_symbol(g); }

}  // namespace

void install_toggle(FI_type_routines* r) {
  r->draw = FItoggle_draw;
  r->scale = FItoggle_scale;
  r->recompute = FItoggle_recompute;
  r->input = FItoggle_input;
}

}  // namespace fi
