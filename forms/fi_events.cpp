// Event processing for forms: which queued event belongs to which form, the handling of
// user (start-input), button, region, collapse, refresh and delete events, the gadget
// under a point, the input step of each gadget type, the program's notification, and the
// keyboard input of the gadgets without an editor of their own.

#include <cstdlib>
#include <cstring>
#include <string>

#include "forms/fi_internal.h"

namespace fi {
namespace {

// Takes window-system events one at a time, finds the form each belongs to and carries it through
// to the gadget and the program's routines. Events are peeked at first and taken from the queue
// once a form is found, so foreign ones stay queued. A button press goes from FIf_process_button
// through FIg_find_at_point and FIg_process_input to the notification. Keyboard input starts with
// a posted user event and moves between gadgets in FIg_begin_input. A program routine may delete
// the gadget or form it is told about, so labels are saved beforehand and checked afterwards with
// FIf_check_gadget or is_form.
constexpr int kRequestBase = 10;      // a start request is -(label) - 10
constexpr uint32_t kEventChangeScreen = 0x40, kEventChangeSized = 0x20, kEventChangeMoved = 0x10;
constexpr uint32_t kInputKinds = KEYBOARD_EVENT | BUTTON_EVENT;
constexpr uint8_t kKeyPrevious = 8, kKeyTab = 9, kKeyReturn = 13, kKeyBlank = 32,
                  kKeyApply = 141, kKeyRubout = 127;
constexpr size_t kTypedMax = 18;      // typed value text beyond this is applied first
constexpr int kCommandString = 2, kCommandKeyin = 1, kCommandKey = 0;
constexpr uint8_t kEventJustifyRight = 1, kEventJustifyCentre = 2;
constexpr int kKeyboardRead = 16;

// Guards the by_window table, which is indexed by window number.
bool in_window_range(int w) { return w >= 0 && w < kFormWindows; }

// While a pop-up is up, popup_takes_all sends it events of any valid window and popup_takes_zero
// just those of window 0. The result is null for a window with no form.
FI_form* form_for(int window, bool popup_takes_all, bool popup_takes_zero) {
  const State& s = S();
  if (!in_window_range(window)) return nullptr;
  if (s.popup_count > 0 && (popup_takes_all || (popup_takes_zero && window == 0)))
    return s.popups[size_t(s.popup_count)];
  return s.by_window[size_t(window)];
}

bool usable(const FI_gadget* g) {
  return !(g->attrs & (FI_NOT_DISPLAYED | FI_DISABLED)) && g->displayed;
}

// The edges count as inside on all four sides.
bool box_hit(const FI_gadget* g, int x, int y) {
  return usable(g) && g->x1 <= x && x <= g->x2 && g->y1 <= y && y <= g->y2;
}

bool text_hit(FI_gadget* g, int x, int y) {
  if (g->text.empty() || !box_hit(g, x, y)) return false;
  // A single line is hit anywhere in its box. Text of several lines is tested line by line, so the
  // space beside a short line does not count.
  if (g->text.find('\n') == std::string::npos) return true;
  int line = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = g->text.find('\n', start);
    const std::string part =
        g->text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty line cannot be hit, but it still advances the line number and so keeps the lines
    // below in place.
    if (!part.empty()) {
      int height = 0, width = 0, line_height = 0;
      routine<FI_text_extent_t>(FI_TEXT_EXTENT)(g->font, part.c_str(), int(part.size()),
                                                &height, &width, &line_height, g->text_mode);
      // With a line height of 12, the third line (line is 2) covers y1 + 24 to y1 + 36.
      const double top = g->y1 + double(line) * line_height;
      const double bottom = g->y1 + double(line + 1) * line_height;
      double left = g->x1;
      if (g->justification == kEventJustifyRight) left = g->x2 - width;
      else if (g->justification == kEventJustifyCentre)
        left = g->x1 + int((g->x2 - g->x1 - width) / 2);
      if (y >= top && y <= bottom && x >= left && x <= left + width) return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
    ++line;
  }
}

// A type without an input routine completes at once with its present value.
int input_step(FI_gadget* g, int window, int x, int y, int transition, int* complete,
               double* value) {
  *complete = 0;
  if (auto step = FI_routines_of(g->type).input)
    return step(g, window, x, y, transition, complete, value);
  *complete = 1;
  *value = g->value;
  return 0;
}

bool single_select_parent(const FI_gadget* g) { return g->parent && g->parent->single_select; }

// The value typed into a slider or dial applied: the notification's status.
int apply_typed(FI_gadget* g, std::string* typed) {
  if (g->attrs & FI_DISABLED) return 0;
  const double v = std::atof(typed->c_str());
  // set_value may limit the number, so the program is told g->value and not v.
  if (auto step = FI_routines_of(g->type).set_value) step(g, v);
  else g->value = v;
  typed->clear();
  FI_form* f = g->form;
  // Saved before the notification, after which g may be gone; a result other than 0 tells the
  // caller so.
  const int label = g->label;
  if ((g->attrs & FI_NO_NOTIFY) || !f->notify) return 0;
  f->notify(f->user_value, label, g->value, f);
  return FIf_check_gadget(f, label);
}

int arrow_step(FI_gadget* g, uint8_t key, std::string* typed) {
  // Two decimals give a fine step of 0.01. With no decimals it stays 0, and the arrows that use it
  // do nothing.
  double fine = 0;
  if (g->decimals > 0) {
    fine = 1;
    for (int i = 0; i < g->decimals; ++i) fine /= 10;
  }
  double step = 0;
  const bool up = key == kKeyUp, down = key == kKeyDown, left = key == kKeyLeft,
             right = key == kKeyRight;
  if (g->type == FI_SLIDER) {
    // In orientation 1 up and down move a slider by the fine step and left and right by 1;
    // otherwise the pairs change places.
    if (g->orientation == 1) step = up ? fine : down ? -fine : left ? -1 : right ? 1 : 0;
    else step = up ? 1 : down ? -1 : left ? -fine : right ? fine : 0;
  } else {
    // For a dial, left adds 1 in orientation 1 and takes 1 away otherwise, with right the
    // opposite.
    const double sign = g->orientation == 1 ? -1 : 1;
    step = up ? fine : down ? -fine : left ? -sign : right ? sign : 0;
  }
  if (step == 0) return 0;
  // The new value goes through text, so an arrow key takes the same path as typing and replaces
  // anything typed but not yet applied. The format keeps six decimals.
  FI_format_value("%lf", g->value + step);
  *typed = FI_value_text;
  return apply_typed(g, typed);
}

// One gadget's keyboard input; where input goes on, `next` and the direction say.
int keyboard_input(FI_gadget* g, int direction, int from, FI_gadget** next, int* next_direction) {
  *next = nullptr;
  FI_form* f = g->form;
  const int label = g->label;
  // Remembered on the way forward alone, so that stepping back does not overwrite the chain of
  // previous gadgets.
  if (direction == 1) g->previous = from;
  std::string typed;
  if (!(g->attrs & FI_DISABLED)) FIg_hilite_record(g);
  const bool valued = g->type == FI_SLIDER || g->type == FI_DIAL;
  for (;;) {
    uint32_t kind = 0;
    if (env<int (*)(uint32_t, uint32_t*)>(kWaitNext)(kInputKinds, &kind) != 0 ||
        !(kind & kInputKinds)) {
      // Neither kind can come (not enabled): input ends here rather than spin.
      if (FIf_check_gadget(f, label) == 0) FIg_unhilite_record(g);
      return 0;
    }
    // The gadget may have been removed during the wait, so it is checked before it is used.
    if (FIf_check_gadget(f, label) != 0) return 0;
    if (kind & BUTTON_EVENT) {
      // The button event is peeked at and left in the queue, where FI_process_event can handle it
      // once keyboard input has ended.
      int v[6];
      env<int (*)(int*, int*, int*, int*, int*, int*)>(kPeekButton)(&v[0], &v[1], &v[2], &v[3],
                                                                     &v[4], &v[5]);
      FIg_unhilite_record(g);
      return 0;
    }
    char bytes[kKeyboardRead] = {};
    int count = 0;
    routine<FI_keyboard_t>(FI_GET_KEYBOARD_DATA)(bytes, &count);
    // An event that brings no characters is not a key; the loop waits for the next one.
    if (count <= 0) continue;
    const uint8_t key = uint8_t(bytes[0]);
    if (key == kKeyPrevious) {
      FIg_unhilite_record(g);
      // A previous label of 0 means there is nowhere to go back to, and keyboard input ends.
      if (g->previous == 0) return 0;
      *next = FIf_find_gadget(f, g->previous);
      *next_direction = 0;
      return 0;
    }
    if (key == kKeyTab || key == kKeyReturn) {
      // A value still being typed is applied before input moves on, since the typed text is lost
      // when this function returns.
      if (valued && !typed.empty()) {
        const int status = apply_typed(g, &typed);
        if (status) return status;
      }
      FIg_unhilite_record(g);
      if (g->next < 1) return 0;
      *next = FIf_find_gadget(f, g->next);
      *next_direction = 1;
      return 0;
    }
    int status = 0;
    if (valued) {
      if (key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight) {
        status = arrow_step(g, key, &typed);
      } else if ((key >= '0' && key <= '9') || key == '.' || key == '-') {
        if (typed.size() > kTypedMax) status = apply_typed(g, &typed);
        else typed.push_back(char(key));
      } else if (key == kKeyApply && !typed.empty()) {
        status = apply_typed(g, &typed);
      } else if (key == kKeyRubout && !typed.empty()) {
        typed.pop_back();
      }
    } else if (key == kKeyBlank && !(g->attrs & FI_DISABLED)) {
      // The blank key flips a gadget that has no number to type: 0 becomes 1 and any other value
      // 0.
      FIg_set_state_record(g, g->value == 0 ? 1 : 0);
      if (!(g->attrs & FI_NO_NOTIFY) && f->notify) f->notify(f->user_value, label, g->value, f);
      status = FIf_check_gadget(f, label);
    }
    if (status) return status;
  }
}

}  // namespace

// The three flags are tested separately, so one gadget can hand on several commands; the two key
// kinds share command2. An empty text is skipped.
void hand_commands(FI_gadget* g) {
  auto hand = [&](int kind, const std::string& text) {
    if (!text.empty()) routine<FI_process_data_t>(FI_PROCESS_DATA)(kind, text.c_str(), g->form);
  };
  if (g->attrs & FI_CMD_STRING) hand(kCommandString, g->command1);
  if (g->attrs & FI_CMD_KEY) hand(kCommandKey, g->command2);
  if (g->attrs & FI_CMD_KEYIN) hand(kCommandKeyin, g->command2);
}

}  // namespace fi

using namespace fi;

// Handles one kind per call, the first in the order tested below, even if the mask names several.
// A 0 means nothing was taken; other results mean the event was consumed.
int FI_process_event(uint32_t mask) {
  if (mask & USER_EVENT) {
    int value = 0;
    if (env<int (*)(int*)>(kPeekUser)(&value) != 0) return 0;
    // The posted number carries the window as an offset from the base; 64 bits keep the
    // subtraction from overflowing on an unrelated number.
    const int64_t window = int64_t(value) - kFiStartInputBase;
    if (window < 0 || window >= kFormWindows) return 0;
    FI_form* f = form_for(int(window), true, false);
    if (!f) return 0;
    env<int (*)(int*)>(kGetUser)(&value);
    if (f->start_gadget < -kRequestBase) {
      // A request for label 25 is stored as -35, and 35 - 10 gives 25 back.
      const int label = int(-f->start_gadget - kRequestBase);
      // Cleared before input begins, so that a second event for the same window does not start the
      // gadget again.
      f->start_gadget = kFiNoLabel;
      FI_gadget* g = FIf_find_gadget(f, label);
      if (!g) return 1;
      if (f->initial_notify && (g->attrs & FI_INITIAL_NOTIFY)) {
        f->initial_notify(f->user_value, label, g->value, f);
        if (const int status = FIf_check_gadget(f, label)) return status;
      }
      FIg_begin_input(g, 1, 0);
    }
    return 1;
  }
  if (mask & BUTTON_EVENT) {
    int w = -1, x = 0, y = 0, button = 0, transition = 0, time = 0;
    using Button = int (*)(int*, int*, int*, int*, int*, int*);
    if (env<Button>(kPeekButton)(&w, &x, &y, &button, &transition, &time) != 0) return 0;
    FI_form* f = form_for(w, true, false);
    if (!f) return 0;
    // An intercept routine receives each button, not just the select button, and the form's
    // gadgets do not see the event.
    if (f->button_intercept) {
      env<Button>(kGetButton)(&w, &x, &y, &button, &transition, &time);
      f->button_intercept(f, x, y, button, transition, time);
      return 1;
    }
    // Returning before the take leaves other buttons in the queue.
    if (button != kFiSelectButton) return 0;
    env<Button>(kGetButton)(&w, &x, &y, &button, &transition, &time);
    FIf_process_button(f, x, y, button, transition, time);
    return 1;
  }
  if (mask & REGION_EVENT) {
    int w = -1, code = 0;
    env<int (*)(int*, int*)>(kPeekRegion)(&w, &code);
    if (!in_window_range(w)) return 0;
    FI_form* f = S().by_window[size_t(w)];
    if (!f) return 0;
    env<int (*)(int*, int*)>(kGetRegion)(&w, &code);
    constexpr int kRestore = 100;
    if (code != kRestore) {
      if (f->region) f->region(f->user_value, code, f);
      return 1;
    }
    // The size is read before the corners change, because x2 and y2 are rebuilt from it after the
    // move.
    const int width = form_width(f), height = form_height(f);
    const bool at_place = f->x1 == f->placed_x && f->y1 == f->placed_y;
    if (width == f->ref_width && height == f->ref_height && at_place) return 1;
    f->x1 = f->placed_x;
    f->y1 = f->placed_y;
    f->x2 = int16_t(f->x1 + width);
    f->y2 = int16_t(f->y1 + height);
    // Gadgets of such a form are not scaled; one gadget with a special label is shifted by the
    // change in width instead.
    if (f->attrs & FI_NOT_SCALABLE) {
      const int dx = f->ref_width - width;
      if (dx != 0)
        if (FI_gadget* g = FIf_find_gadget(f, kFiResizeMovedLabel)) FIg_move_by(g, dx, 0);
    }
    const bool resized = !(width == f->ref_width && height == f->ref_height);
    if (!resized) update_window(f);
    else FIf_set_size(f, f->ref_width, f->ref_height);
    // The form is looked up again before it is used for the notification.
    if (is_form(f)) {
      if (resized) notify_window_event(f, FI_CHANGED_SIZE);
      else if (!at_place) notify_window_event(f, FI_CHANGED_LOCATION);
    }
    return 1;
  }
  if (mask & COLLAPSE_EVENT) {
    int w = -1, collapsed = 0;
    if (env<int (*)(int*, int*)>(kPeekCollapse)(&w, &collapsed) != 0) return 0;
    FI_form* f = form_for(w, false, false);
    if (!f) return 0;
    env<int (*)(int*, int*)>(kGetCollapse)(&w, &collapsed);
    notify_window_event(f, collapsed ? FI_COLLAPSE : FI_UNCOLLAPSE);
    // The program may have deleted the form during the notification, so the flag is not touched
    // until this check has passed.
    if (!is_form(f)) return 1;
    if (collapsed) f->attrs |= FI_COLLAPSED_FORM;
    else f->attrs &= ~FI_COLLAPSED_FORM;
    return 1;
  }
  if (mask & REFRESH_EVENT) {
    int v[11] = {-1};
    using Refresh = int (*)(int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*);
    if (env<Refresh>(kPeekRefresh)(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                   &v[9], &v[10]) != 0)
      return 0;
    // A refresh for window 0 goes to the pop-up while one is up; other windows refresh their own
    // form.
    FI_form* f = form_for(v[0], false, true);
    if (!f) return 0;
    env<Refresh>(kGetRefresh)(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                              &v[10]);
    const uint32_t flags = uint32_t(v[10]);
    if ((flags & kEventChangeScreen) && v[1] >= 0 && v[1] < kScreenCount) {
      f->screen = int8_t(v[1]);
      f->screen_colours = S().screens[v[1]].words[kInfoHighestIndex];
    }
    // The old size has to be read before the corners are overwritten, since the scale factors come
    // from it: 200 to 300 wide gives 1.5.
    const int old_w = form_width(f), old_h = form_height(f);
    if (flags & (kEventChangeSized | kEventChangeMoved)) {
      f->x1 = int16_t(v[2]);
      f->y1 = int16_t(v[3]);
      f->x2 = int16_t(v[4]);
      f->y2 = int16_t(v[5]);
    }
    if (flags & kEventChangeSized) {
      const int new_w = form_width(f), new_h = form_height(f);
      // The clip is widened to the new size first, so that drawing is not cut off at the old edge.
      e_clip(f->window, 0, 0, new_w, new_h);
      if (f->attrs & FI_NOT_SCALABLE) {
        if (new_w != old_w)
          if (FI_gadget* g = FIf_find_gadget(f, kFiResizeMovedLabel))
            FIg_move_by(g, new_w - old_w, 0);
      } else if (old_w > 0 && old_h > 0) {
        // From a size of nothing there is no factor: the gadgets keep theirs.
        scale_gadgets(f, double(new_w) / old_w, double(new_h) / old_h);
      }
      notify_window_event(f, FI_CHANGED_SIZE);
      if (!is_form(f)) return 1;
    }
    if (flags & kEventChangeMoved) {
      notify_window_event(f, FI_CHANGED_LOCATION);
      if (!is_form(f)) return 1;
    }
    // A pure move brings no repainting; another flag beside it, or alone, does.
    if (flags & ~kEventChangeMoved) {
      FIf_refresh_area(f, v[6], v[7], v[8], v[9]);
      if (is_form(f)) notify_window_event(f, FI_REFRESH);
    }
    return 1;
  }
  if (mask & DELETE_EVENT) {
    int w = -1;
    if (env<int (*)(int*)>(kPeekDelete)(&w) != 0) return 0;
    FI_form* f = form_for(w, false, false);
    if (!f) return 0;
    env<int (*)(int*)>(kGetDelete)(&w);
    FIf_delete(f);
    return 1;
  }
  return 0;
}

// Discards one event of the lowest kind set in the mask and returns: mask 0x6 takes a button event
// and leaves the refresh event alone. The values read are thrown away.
int FI_clear_event(uint32_t mask) {
  int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, v[11];
  for (int bit = 0; bit < kEventKinds; ++bit) {
    if (!(mask & (1u << bit))) continue;
    switch (bit) {
      case 0: Get_keyboard_data(&a); break;
      case 1:
        env<int (*)(int*, int*, int*, int*, int*, int*)>(kGetButton)(&a, &b, &c, &d, &e, &f);
        break;
      case 2:
        env<int (*)(int*, int*, int*, int*, int*, int*, int*, int*, int*, int*, int*)>(kGetRefresh)(
            &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]);
        break;
      case 3: env<int (*)(int*)>(kGetDelete)(&a); break;
      case 4: Get_kind4_data(&a); break;
      case 5: Get_keyin_data(&a); break;
      case 6: Get_kind6_data(&a, &b, &c); break;
      case 7: Get_kind7_data(&a, &b, &c); break;
      case 8: Flush_kind8_events(); break;  // data-less: no single take
      case 9: Get_channel_data(&a, &b, &c); break;
      case 10: env<int (*)(int*, int*)>(kGetCollapse)(&a, &b); break;
      case 11: Get_kind11_data(&a); break;
      case 12: Get_timer_data(&a); break;
      case 13: env<int (*)(int*, int*)>(kGetRegion)(&a, &b); break;
      case 14: env<int (*)(int*)>(kGetUser)(&a); break;
      case 15: Get_kind15_data(&a); break;
      case 16: Get_motion_data(&a, &b, &c, &d, &e); break;
      default: break;
    }
    return 0;
  }
  return 0;
}

int FIf_process_button(FI_form* f, int x, int y, int button, int transition, int time) {
  if (button != kFiSelectButton) return FI_VALUE_OUT_OF_RANGE;
  // A release is ignored here; a dial takes its own release inside its input loop.
  if (transition == 0) return 0;
  FI_gadget* g = nullptr;
  if (!f->group || !FIg_find_at_point(f->group.get(), x, y, &g) || !g) {
    // The default action for a press outside the gadgets runs when the program has no routine for
    // it or its routine returns 0, provided the form still exists.
    if (!f->outside_button ||
        f->outside_button(f->user_value, x, y, button, transition, time, f) == 0)
      if (is_form(f)) env<int (*)(int, int, int)>(kOutsidePress)(f->window, x, y);
    return 0;
  }
  const int label = g->label;
  if (f->initial_notify && (g->attrs & FI_INITIAL_NOTIFY) && label > 0) {
    f->initial_notify(f->user_value, label, g->value, f);
    if (FIf_check_gadget(f, label) != 0) return 0;
  }
  int complete = 0;
  double value = 0;
  if (FIg_process_input(g, f->window, x, y, transition, &complete, &value) != 0) return 0;
  if (FIf_check_gadget(f, label) != 0) return 0;
  if (!complete || !f->notify) return 0;
  if ((g->attrs & FI_NO_NOTIFY) || label <= 0) return 0;
  // The value is read afresh for a scroll gadget, in place of the one its input step reported.
  if (g->type == FI_SCROLL) value = g->value;
  f->notify(f->user_value, label, value, f);
  return 0;
}

// The first hit in slot order wins, with groups searched where they stand. For composite gadgets
// the part that was hit is returned, not its owner.
int FIg_find_at_point(FI_group* group, int x, int y, FI_gadget** out) {
  for (auto& slot : group->slots) {
    FI_gadget* g = slot.get();
    if (!g) continue;
    bool hit = false;
    FI_gadget* part = g;
    switch (g->type) {
      case FI_GROUP:
        // A group with pass_on_off set is skipped together with its members.
        if (!g->pass_on_off && FIg_find_at_point(g, x, y, out)) return 1;
        continue;
      case FI_FIELD: case FI_CHECKLIST: case FI_MULTI_COL:
        // A check list's area reaches above its box when its label is the taller; the
        // parts of fields and multi-column fields (lists, bars, buttons) lie outside theirs.
        if (auto test = FI_routines_of(g->type).hit)
          hit = (g->type != FI_CHECKLIST || usable(g)) && test(g, x, y, &part);
        else hit = box_hit(g, x, y);
        break;
      case FI_TEXT: hit = text_hit(g, x, y); break;
      case FI_LINE: case FI_BEZEL: hit = false; break;
      // A rectangle takes presses just in depth style 2; in other styles the search goes on to
      // later gadgets.
      case FI_RECT: hit = g->depth_style == 2 && box_hit(g, x, y); break;
      default: hit = box_hit(g, x, y); break;
    }
    if (hit) {
      *out = part;
      return 1;
    }
  }
  return 0;
}

int FIg_process_input(FI_gadget* g, int window, int x, int y, int transition, int* complete,
                      double* value) {
  *complete = 0;
  *value = g->value;
  FI_form* f = g->form;
  const int label = g->label;
  int status = 0;
  bool commands = true;
  switch (g->type) {
    case FI_SLIDER: case FI_DIAL: case FI_FIELD: case FI_SCROLL: case FI_MULTI_COL:
      status = input_step(g, window, x, y, transition, complete, value);
      if (status) return status;
      break;
    case FI_TOGGLE: case FI_CHECKLIST:
      // In a single-select group the others are released after the step, and only if this gadget
      // still exists.
      if (single_select_parent(g)) {
        if (g->value == 0) {
          status = input_step(g, window, x, y, transition, complete, value);
          if (FIf_check_gadget(f, label) == 0) FIg_release_group_others(g);
        } else {
          // Cleared first, so the input step starts from an off gadget, as it does in the branch
          // above.
          g->value = 0;
          status = input_step(g, window, x, y, transition, complete, value);
        }
      } else {
        status = input_step(g, window, x, y, transition, complete, value);
      }
      if (FIf_check_gadget(f, label) == 0) FIg_notify_linked(g);
      break;
    case FI_BUTTON:
      if (single_select_parent(g)) {
        if (g->value != 0) {
          g->value = 0;
          status = input_step(g, window, x, y, transition, complete, value);
        } else {
          status = input_step(g, window, x, y, transition, complete, value);
          if (status) return status;
          if (FIf_check_gadget(f, label) == 0) FIg_release_group_others(g);
        }
        if (g->auto_pop == 0) *complete = 1;
      } else if (g->named) {
        *complete = 1;
        commands = false;
        break;
      } else {
        status = input_step(g, window, x, y, transition, complete, value);
        if (status) return status;
      }
      if (FIf_check_gadget(f, label) == 0) FIg_notify_linked(g);
      break;
    default:
      *complete = 1;
      *value = g->value;
      break;
  }
  // Commands are handed on before FIf_process_button notifies the program, and only for a finished
  // input on a gadget that still exists.
  if (*complete && commands && FIf_check_gadget(f, label) == 0) hand_commands(g);
  return status;
}

// Returns before input begins: the request waits in start_gadget until FI_process_event takes the
// posted event. A second call before then replaces the first label.
int FIg_start_input(FI_form* f, int label) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  if (!FIf_find_gadget(f, label)) return FI_NO_SUCH_GADGET;
  if (f->window < 0) return FI_FORM_NOT_DISPLAYED;
  f->start_gadget = -int64_t(label) - kRequestBase;
  Post_user_event(kFiStartInputBase + f->window);
  return 0;
}

int FIg_begin_input(FI_gadget* g, int direction, int from) {
  // Input moving from gadget to gadget (Tab, Return, the previous gadget) goes on here in
  // turn rather than nested, however long the user keeps it moving.
  while (g) {
    if (g->attrs & (FI_NOT_DISPLAYED | FI_DISABLED)) return 0;
    switch (g->type) {
      case FI_GROUP: case FI_TEXT: case FI_LINE: case FI_GAUGE: case FI_RECT: case FI_SYM:
      case FI_BEZEL:
        return 0;
      case FI_FIELD: case FI_MULTI_COL: {
        auto begin = FI_routines_of(g->type).begin_input;
        if (!begin) return 0;
        Field_input_state& moved = S().field_input;
        // Cleared before the call, so a label left from an earlier move is not taken for a new
        // one.
        moved.next_label = 0;
        // The form is saved because begin may remove the gadget, and g->form could not be read
        // afterwards.
        FI_form* form = g->form;
        if (const int status = begin(g, direction, from)) return status;
        if (moved.next_label == 0 || !is_form(form)) return 0;
        g = FIf_find_gadget(form, moved.next_label);
        direction = moved.next_direction;
        from = moved.next_from;
        moved.next_label = 0;
        continue;
      }
      default: break;
    }
    FI_gadget* next = nullptr;
    int next_direction = 1;
    // Saved before the keyboard loop; it becomes the next gadget's previous label when input moves
    // forward.
    const int label = g->label;
    const int status = keyboard_input(g, direction, from, &next, &next_direction);
    if (status) return status;
    // A null next, from a missing label or from input that simply ended, stops the loop.
    g = next;
    direction = next_direction;
    from = label;
  }
  return 0;
}
