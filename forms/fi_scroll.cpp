// The scroll bar gadget: a sunken trough with a puck whose scroll_place shows the value and whose
// length the visible fraction, and four step buttons at the far end (page and step toward
// low, step and page toward high) that repeat while held. Values below -999 are step codes.

#include <algorithm>
#include <cmath>

#include "forms/fi_values.h"

namespace fi {
namespace {

enum Part : int { kPuck = 0, kPageLow = 1, kStepLow = 2, kStepHigh = 3, kPageHigh = 4 };
constexpr int kVerticalSymbols = 4, kHorizontalSymbols = 19;  // FIsym, page toward low first

// Step codes: vertical bars' first, scroll_horizontal bars' 6 further; either works on any bar.
constexpr int kCodeLow = -1000, kCodePageLow = -1001, kCodeStepLow = -1002,
              kCodeStepHigh = -1003, kCodePageHigh = -1004, kCodeHigh = -1005;
constexpr int kHorizontalCodes = -6, kLastCode = -1011;
constexpr double kFirstCode = -999;  // from here up a value is a value

constexpr int kTrackInset = 3, kPartInset = 4;
constexpr int kPuckBar = 100;        // shorter bars have no puck
constexpr int kScrollButtonArea = 50;
constexpr int kButtonMin = 12;
constexpr int kPageBar = 61;         // longer bars show their page buttons
constexpr int kButtonGap = 2, kTrackGap = 2;
constexpr int kStubby = 34, kStubbyWidth = 48, kStubbyButton = 20;
constexpr int kStubbyHighRight = 4, kStubbyLowRight = 25;
constexpr int kScrollPuckMin = 11;
constexpr int kTroughDepth = 2;
constexpr int kFirstRepeatTicks = 30, kRepeatTicks = 1;
constexpr uint8_t kVertical = 0;

bool scroll_horizontal(const FI_gadget* g) { return g->orientation != kVertical; }
int axis(const FI_gadget* g) { return scroll_horizontal(g) ? 0 : 1; }

void hide(FI_gadget* p) {
  p->attrs |= FI_NOT_DISPLAYED;
  p->default_attrs |= FI_NOT_DISPLAYED;
}
void show(FI_gadget* p) {
  p->attrs &= ~FI_NOT_DISPLAYED;
  p->default_attrs &= ~FI_NOT_DISPLAYED;
}
// The parts are disabled while the bar is, also when the bar came disabled from its form
// file or a reset gave the parts their own attributes back.
void follow_disabled(const FI_gadget* g, FI_gadget* p) {
  if (g->attrs & FI_DISABLED) {
    p->attrs |= FI_DISABLED;
    p->default_attrs |= FI_DISABLED;
  } else {
    p->attrs &= ~FI_DISABLED;
    p->default_attrs &= ~FI_DISABLED;
  }
}

// A part along the bar from a to b (inclusive), across from c to d.
void scroll_place(FI_gadget* g, FI_gadget* p, int a, int b, int c, int d) {
  if (scroll_horizontal(g)) {
    p->x1 = float(a), p->x2 = float(b), p->y1 = float(c), p->y2 = float(d);
  } else {
    p->x1 = float(c), p->x2 = float(d), p->y1 = float(a), p->y2 = float(b);
  }
}

int puck_length(const FI_gadget* g) {
  const int a = axis(g);
  const double f = std::isfinite(g->view) ? g->view : 0;
  const int p = trunc_int(f * (g->track_end[a] - g->track_start[a]) + 0.5);
  return std::max(p, kScrollPuckMin);
}

// A part holds the point when it is drawn, shown and enabled.
bool holds(const FI_gadget* p, int x, int y) {
  return p && p->displayed && !(p->attrs & (FI_NOT_DISPLAYED | FI_DISABLED)) && p->x1 <= x &&
         x <= p->x2 && p->y1 <= y && y <= p->y2;
}

int code(const FI_gadget* g, int vertical_code) {
  return scroll_horizontal(g) ? vertical_code + kHorizontalCodes : vertical_code;
}

void set_state(FI_gadget* p, int state) {
  p->value = state;
  if (p->form && p->form->window >= 0 && p->displayed) FIg_draw_record(p, p->form->window);
}

}  // namespace

void install_scroll(FI_type_routines& r) {
  r.draw = FIscroll_draw;
  r.erase = FIscroll_erase;
  r.scale = FIscroll_scale;
  r.recompute = FIscroll_recompute;
  r.input = FIscroll_input;
  r.set_value = FIscroll_set_value;
}

}  // namespace fi

using namespace fi;

void FIscroll_layout(FI_gadget* g) {
  FI_gadget* puck = g->parts[kPuck].get();
  if (!puck) return;
  const bool h = scroll_horizontal(g);
  const int a = axis(g);
  const double lo = h ? g->x1 : g->y1, hi = h ? g->x2 : g->y2;
  const double across1 = h ? g->y1 : g->x1, across2 = h ? g->y2 : g->x2;
  g->track_start[a] = uint16_t(trunc_int(lo + kTrackInset));
  g->track_end[a] = uint16_t(trunc_int(hi - kTrackInset));
  for (auto& p : g->parts)
    if (p) follow_disabled(g, p.get());
  for (int i = kPageLow; i <= kPageHigh; ++i) show(g->parts[i].get());
  const int length = trunc_int(hi - lo);
  const int c = trunc_int(across1 + kPartInset), d = trunc_int(across2 - kPartInset);

  if (!h && length < kStubby && trunc_int(g->x2 - g->x1) >= g->ref_height) {
    // A stubby vertical bar: two step buttons side by side, no page buttons, no puck.
    g->x2 = g->x1 + kStubbyWidth;
    const int x2 = trunc_int(g->x2);
    const int top = trunc_int(g->y1 + kPartInset), bottom = trunc_int(g->y2 - kPartInset);
    hide(g->parts[kPageLow].get());
    hide(g->parts[kPageHigh].get());
    FI_gadget* high = g->parts[kStepHigh].get();
    FI_gadget* low = g->parts[kStepLow].get();
    high->x1 = float(x2 - kStubbyHighRight - kStubbyButton + 1), high->x2 = float(x2 - kStubbyHighRight);
    low->x1 = float(x2 - kStubbyLowRight - kStubbyButton + 1), low->x2 = float(x2 - kStubbyLowRight);
    high->y1 = low->y1 = float(top);
    high->y2 = low->y2 = float(bottom);
    g->buttons_start[a] = uint16_t(top);
    g->bar_end[a] = uint16_t(bottom);
    hide(puck);
    return;
  }

  const int end = trunc_int(hi - kPartInset);
  const int start = length < kPuckBar ? trunc_int(lo + kPartInset) : end - kScrollButtonArea;
  g->bar_end[a] = uint16_t(end);
  g->buttons_start[a] = uint16_t(start);
  if (!g->displayed || (g->attrs & FI_NOT_DISPLAYED) || length < kPuckBar) {
    if (puck->displayed) FIg_erase_record(puck);
    hide(puck);
  } else {
    show(puck);
  }
  const int o = (end - start) / 2;
  int t = o / 2;
  const bool pages = t >= kButtonMin && length > kPageBar;
  if (t < kButtonMin) t = o;
  scroll_place(g, g->parts[kStepLow].get(), start + o - t, start + o - 1, c, d);
  scroll_place(g, g->parts[kStepHigh].get(), start + o + 1, start + o + t, c, d);
  if (pages) {
    const int low_end = start + o - t - kButtonGap;
    scroll_place(g, g->parts[kPageLow].get(), low_end - t + 1, low_end, c, d);
    const int high_start = start + o + t + kButtonGap;
    scroll_place(g, g->parts[kPageHigh].get(), high_start, high_start + t - 1, c, d);
  } else {
    hide(g->parts[kPageLow].get());
    hide(g->parts[kPageHigh].get());
  }
  if (length >= kPuckBar) {
    g->track_start[a] = uint16_t(trunc_int(lo + kPartInset));
    g->track_end[a] = uint16_t(start - kTrackGap);
    FIscroll_place_puck(g);
  }
}

void FIscroll_place_puck(FI_gadget* g) {
  FI_gadget* puck = g->parts[kPuck].get();
  if (!puck) return;
  const int a = axis(g);
  const int ts = g->track_start[a], te = g->track_end[a];
  const int p = puck_length(g);
  // A bar of no range keeps its puck at the track start.
  g->track_length = g->high > g->low ? float((te - ts - p) / std::fabs(g->high - g->low)) : 0.0f;
  int s = std::max(trunc_int((g->value - g->low) * g->track_length + ts), ts);
  int e = s + p;
  if (e > te) {
    e = te;
    s = e - p;
  }
  const bool h = scroll_horizontal(g);
  scroll_place(g, puck, s, e, trunc_int((h ? g->y1 : g->x1) + kPartInset),
        trunc_int((h ? g->y2 : g->x2) - kPartInset));
}

void FIscroll_draw(FI_gadget* g, int w, int) {
  if (g->attrs & FI_NOT_DISPLAYED) return;
  const bool disabled = g->attrs & FI_DISABLED;
  const int grey = slot_of(g, FI_LT_GREY);
  FI_draw_bevel(w, trunc_int(g->x1), trunc_int(g->y1), trunc_int(g->x2), trunc_int(g->y2),
                kTroughDepth, disabled ? grey : slot_of(g, FI_BLACK), grey,
                disabled ? grey : slot_of(g, FI_WHITE),
                slot_of(g, (g->attrs & FI_HILITED) ? FI_WHITE : FI_BLACK), 0);
  FIscroll_layout(g);
  for (auto& p : g->parts)
    if (p) FIg_draw_record(p.get(), w);
}

void FIscroll_erase(FI_gadget* g, int w) {
  e_fill(w, trunc_int(g->x1), trunc_int(g->y1), trunc_int(g->x2), trunc_int(g->y2));
  for (auto& p : g->parts) {
    if (!p) continue;
    p->erase_colour = g->erase_colour;
    FIg_erase_record(p.get());
  }
}

void FIscroll_set_erase_color(FI_gadget* g, int colour) {
  g->erase_colour = colour;
  for (auto& p : g->parts)
    if (p) p->erase_colour = colour;
}

void FIscroll_scale(FI_gadget* g, double fx, double fy) {
  FIg_scale_extent(g, fx, fy);
  FIscroll_layout(g);
}

void FIscroll_recompute(FI_gadget* g) {
  const int first = scroll_horizontal(g) ? kHorizontalSymbols : kVerticalSymbols;
  for (int i = kPageLow; i <= kPageHigh; ++i)
    if (g->parts[i]) g->parts[i]->symbols[0].index = first + i - kPageLow;
  for (auto& p : g->parts)
    if (p) FIg_recompute_record(p.get());
  g->value = g->low;
  FIscroll_layout(g);
}

void FIscroll_set_value(FI_gadget* g, double v) {
  const double old = g->value;
  double value = old;
  if (v >= kFirstCode) {
    value = v;
  } else if (std::trunc(v) >= kLastCode && std::trunc(v) <= kCodeLow) {
    int c = int(std::trunc(v));
    if (c < kCodeHigh) c -= kHorizontalCodes;  // a scroll_horizontal bar's code
    const double f = std::isfinite(g->view) ? g->view : 0;
    const double page = f > 0 && f < 0.5 ? (g->high - g->low) * f / (1 - f) : 0;
    switch (c) {
      case kCodeLow: value = g->low; break;
      case kCodePageLow: value = f >= 0.5 ? g->low : old - page; break;
      case kCodeStepLow: value = old - 1; break;
      case kCodeStepHigh: value = old + 1; break;
      case kCodePageHigh: value = f >= 0.5 ? g->high : old + page; break;
      case kCodeHigh: value = g->high; break;
      default: break;
    }
  }
  if (!(value >= g->low)) value = g->low;
  if (value > g->high) value = std::max(g->high, g->low);
  g->value = value;
  FI_gadget* puck = g->parts[kPuck].get();
  FI_form* f = g->form;
  if (value == old || !puck || !g->displayed || (g->attrs & FI_NOT_DISPLAYED)) return;
  const bool window = f && f->window >= 0;
  if (window) {
    e_begin(f->window);
    if (puck->displayed && !(puck->attrs & FI_NOT_DISPLAYED)) {
      e_fg(f->window, slot_of(g, FI_LT_GREY));
      e_fill(f->window, trunc_int(puck->x1), trunc_int(puck->y1), trunc_int(puck->x2),
             trunc_int(puck->y2));
    }
  }
  FIscroll_place_puck(g);
  if (!(puck->default_attrs & FI_NOT_DISPLAYED)) puck->attrs &= ~FI_NOT_DISPLAYED;
  if (window) {
    FIg_draw_record(puck, f->window);
    e_end(f->window);
    e_flush(f->window);
  }
}

namespace {

// Applies a value or step code and reports it: linked gadget, continuous routine, or for a
// part of a field or multi-column field the owner, which gets the value as given (its
// status in `status`). False when the routine took the bar or its form away.
bool apply(FI_gadget* g, int w, double v, int* status) {
  FIscroll_set_value(g, v);
  FIg_notify_linked(g);
  auto part = g->owned_by ? FI_routines_of(g->owned_by->type).scroll_part : nullptr;
  if (!g->continuous && g->label < 0 && part) {
    *status = part(g->owned_by, g, v);
    if (*status) return false;
  } else if (!tell_continuous(g, g->value)) {
    return false;
  }
  low_planes_hook(w);
  e_flush(w);
  return true;
}

// The value of a puck start along the track.
double track_value(const FI_gadget* g, double offset_from_start, int p) {
  const int a = axis(g);
  const int room = g->track_end[a] - g->track_start[a] - p;
  if (room <= 0) return g->low;
  return g->low + offset_from_start / room * (g->high - g->low);
}

}  // namespace

int FIscroll_input(FI_gadget* g, int w, int x, int y, int transition, int* complete,
                   double* out) {
  *complete = 0;
  uint32_t enabled = 0;
  Inq_enabled_events(&enabled);
  Enable_events(enabled | TIMER_EVENT);
  // Timer events go back to how the program had them, and none of ours stays queued.
  auto restore = [&] {
    if (!(enabled & TIMER_EVENT)) Disable_events(TIMER_EVENT);
  };
  const int a = axis(g);
  const int pos = scroll_horizontal(g) ? x : y;
  bool alive = true;
  int status = 0;
  if (pos >= g->buttons_start[a]) {
    static constexpr int kOrder[] = {kStepLow, kStepHigh, kPageLow, kPageHigh};
    static constexpr int kCodes[] = {kCodeStepLow, kCodeStepHigh, kCodePageLow, kCodePageHigh};
    FI_gadget* button = nullptr;
    int step = 0;
    for (size_t i = 0; i < std::size(kOrder) && !button; ++i) {
      if (holds(g->parts[kOrder[i]].get(), x, y)) {
        button = g->parts[kOrder[i]].get();
        step = code(g, kCodes[i]);
      }
    }
    if (button) {
      set_state(button, 1);
      alive = apply(g, w, step, &status);
      if (alive && transition == 1) {
        // One step at once, the next at the first expiry of a half-second timer, then one
        // per expiry of a one-tick timer, until a button event comes.
        int timer = -1;
        env<int (*)(int, int, int*)>(kAddTimer)(kFirstRepeatTicks, 1, &timer);
        bool first = true;
        while (alive) {
          uint32_t kind = 0;
          env<int (*)(uint32_t, uint32_t*)>(kWaitNext)(BUTTON_EVENT | TIMER_EVENT, &kind);
          if (kind & BUTTON_EVENT) break;
          if (!(kind & TIMER_EVENT)) break;  // neither kind can come
          int which = -1;
          Get_timer_data(&which);
          if (which != timer) continue;
          if (first) {
            first = false;
            env<int (*)(int)>(kDeleteTimer)(timer);
            timer = -1;
            env<int (*)(int, int, int*)>(kAddTimer)(kRepeatTicks, 1, &timer);
          }
          alive = apply(g, w, step, &status);
        }
        if (timer >= 0) env<int (*)(int)>(kDeleteTimer)(timer);
      }
      if (!alive) {
        restore();
        return status;
      }
      set_state(button, 0);
    }
  } else if (FI_gadget* puck = g->parts[kPuck].get(); holds(puck, x, y)) {
    if (transition == 1) {
      const int p = puck_length(g);
      const int offset = pos - trunc_int(scroll_horizontal(g) ? puck->x1 : puck->y1);
      const int ts = g->track_start[a], te = g->track_end[a];
      int last = pos;
      for (;;) {
        uint32_t pending = 0;
        env<int (*)(uint32_t*)>(kInqEvents)(&pending);
        if (pending & BUTTON_EVENT) break;
        int px = 0, py = 0;
        if (pointer_in(w, &px, &py) && (scroll_horizontal(g) ? px : py) != last) {
          last = scroll_horizontal(g) ? px : py;
          const int s = last - offset;
          double v = 0;
          if (ts < s && p + s < te) v = track_value(g, s - ts, p);
          else v = p + s >= te ? code(g, kCodeHigh) : code(g, kCodeLow);
          if (!apply(g, w, v, &status)) {
            restore();
            return status;
          }
        }
        wait_next_message();
      }
    }
  } else {
    const int p = puck_length(g);
    const int ts = g->track_start[a], te = g->track_end[a];
    double v = 0;
    if (pos < ts + p / 2 + 1) v = code(g, kCodeLow);
    else if (pos > te - p / 2 - 1) v = code(g, kCodeHigh);
    else v = track_value(g, pos - (ts + p / 2), p);
    alive = apply(g, w, v, &status);
    if (!alive) {
      restore();
      return status;
    }
  }
  *complete = g->label >= 0 ? 1 : 0;
  *out = g->value;
  restore();
  return 0;
}
