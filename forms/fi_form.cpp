// Form operations: display in an ordinary window or as a save-under popup, erase, delete,
// move and resize (gadgets scaled with the form), attributes and routines, the form's
// painting (frame, bevel, gadgets) and the repaint of part of it.

#include <algorithm>

#include "forms/fi_internal.h"

namespace fi {
namespace {

constexpr int kFrameColour = FI_WHITE;
constexpr int kFrameWeight = 2;
constexpr int kFormBevel = 4;
constexpr int kBevelDark = FI_BLACK;
constexpr int kSelectorActive = 1, kSelectorMarked = 0, kSelectorUnmarked = 2,
              kSelectorSecond = 3;
constexpr int32_t kScreenMarked = 0x20, kScreenOwnTables = 0x10;
constexpr int kSecondScreen = 2;
constexpr int kStdTableEntries = 14;
constexpr char kFormSymbolFile[] = "FIsym";
constexpr int kSymbolSetupA = 26, kSymbolSetupB = 1, kSymbolSetupC = 100;

// The no-ops bound to the drawing brackets while part of a form is repainted.
int quiet_bracket(int) { return 1; }

int choose_screen(FI_form* f) {
  State& s = S();
  if (f->screen_selector == kSelectorActive) {
    int active = 0;
    env<int (*)(int*)>(kActiveScreen)(&active);
    f->screen = int8_t(active);
    return 0;
  }
  if (f->screen != -1) return 0;
  auto colour_table = [&](int i) {
    return s.screens[i].words[kInfoScreen] != -1 &&
           (s.screens[i].words[kInfoFlags] & kScreenHasTable);
  };
  if (f->screen_selector == kSelectorSecond) {
    if (!colour_table(kSecondScreen)) return FI_NO_SUCH_SCREEN;
    f->screen = kSecondScreen;
    return 0;
  }
  for (int i = 0; i < kScreenCount; ++i) {
    if (!colour_table(i)) continue;
    const bool marked = s.screens[i].words[kInfoFlags] & kScreenMarked;
    if ((f->screen_selector == kSelectorMarked && marked) ||
        (f->screen_selector == kSelectorUnmarked && !marked)) {
      f->screen = int8_t(i);
      return 0;
    }
  }
  return FI_NO_SUCH_SCREEN;
}

void screen_size(const FI_form* f, int* width, int* height) {
  const State& s = S();
  const int screen = f->screen >= 0 && f->screen < kScreenCount ? f->screen : 0;
  *width = s.screens[screen].words[kInfoWidth];
  *height = s.screens[screen].words[kInfoHeight];
  if (*width <= 0) *width = s.screen_width;
  if (*height <= 0) *height = s.screen_height;
}

void clamp(FI_form* f) {
  int sw = 0, sh = 0;
  screen_size(f, &sw, &sh);
  const int w = form_width(f), h = form_height(f);
  int x = f->x1, y = f->y1;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x + w > sw) x = std::max(sw - w - 1, 0);
  if (y + h > sh) y = std::max(sh - h - 1, 0);
  f->x1 = int16_t(x);
  f->y1 = int16_t(y);
  f->x2 = int16_t(x + w);
  f->y2 = int16_t(y + h);
}

void set_gadget5(FI_form* f, bool enabled) {
  if (FI_gadget* g = FIf_find_gadget(f, kFiConvertButton))
    enabled ? FIg_enable_record(g) : FIg_disable_record(g);
}

// The save-under form's colour set-up on a screen of per-window colour tables.
void popup_colours(FI_form* f) {
  State& s = S();
  const int32_t* w = s.screens[f->screen].words;
  using Load = int (*)(int, const Vlt_slot*, int);
  if (w[kInfoFlags] & kScreenOwnTables) {
    s.shared_map_on = true;
    if (!f->own_colours.empty()) {
      env<Load>(kLoadWinVlt)(s.popup_base, f->own_colours.data(), int(f->own_colours.size()));
      FI_map_std_colors(f->screen, f->own_colours.data(), int(f->own_colours.size()));
    } else if (w[kInfoHighestIndex] + 1 < kStdTableEntries) {
      std::vector<Vlt_slot> standard(s.std_colours, s.std_colours + s.std_count);
      env<Load>(kLoadWinVlt)(s.popup_base, standard.data(), int(standard.size()));
      FI_map_std_colors(f->screen, standard.data(), int(standard.size()));
    } else {
      s.shared_map_on = false;
    }
  }
}

void erase_one(FI_form* f) {
  State& s = S();
  if (s.popup_count > 0 && s.popups[size_t(s.popup_count)] == f) {
    env<int (*)(int)>(kDeletePopupWin)(s.popup_base);
    s.popups[size_t(s.popup_count)] = nullptr;
    --s.popup_count;
    if (s.popup_count == 0) {
      env<int (*)(int)>(kEndPopup)(s.popup_base);
      s.popup_mode = false;
      s.popup_base = -1;
      s.shared_map_on = false;
    }
  } else {
    if (f->window >= 0 && f->window < kFormWindows && s.by_window[size_t(f->window)] == f)
      s.by_window[size_t(f->window)] = nullptr;
    env<int (*)(int)>(kDeleteWin)(f->window);
  }
  --s.displayed;
  f->window = -1;
  f->collapse_pending = 1;
}

}  // namespace

void notify_window_event(FI_form* f, int code) {
  if (f && f->window_event) f->window_event(f->user_value, code, f);
}

void scale_gadgets(FI_form* f, double fx, double fy) {
  if (fx == 0) fx = 1;
  if (fy == 0) fy = 1;
  if (f->group) FIg_scale(f->group.get(), fx, fy);
}

void update_window(FI_form* f) {
  if (f->window < 0) return;
  env<int (*)(int, int, int, int, int)>(kModifyRegion)(f->window, f->x1, f->y1, f->x2, f->y2);
  e_clip(f->window, 0, 0, form_width(f), form_height(f));
  FIf_paint(f, 0, 0, 0, 0, 0);
}

}  // namespace fi

using namespace fi;

int FIf_display(FI_form* f) {
  State& s = S();
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  if (!s.display_available) return FI_NO_SCREEN;
  if (f->window < 0) {
    if (const int status = choose_screen(f)) return status;
    clamp(f);
    f->screen_colours = s.screens[f->screen].words[kInfoHighestIndex];
    int window = -1;
    if (f->attrs & FI_SAVE_RESTORE) {
      if (!s.popup_mode) {
        int base = -1;
        const int planes = s.screens[f->screen].words[kInfoPlanes];
        if (env<int (*)(int, int, int*)>(kBeginPopup)(f->screen, planes, &base) != 0)
          return FI_NO_WINDOW;
        s.popup_mode = true;
        s.popup_base = base;
      }
      popup_colours(f);
      if (s.popup_count + 1 >= kFormWindows) return FI_NO_WINDOW;
      ++s.popup_count;
      if (env<int (*)(int, int, int, int, int)>(kCreatePopupWin)(s.popup_base, f->x1, f->y1,
                                                                f->x2, f->y2) != 0) {
        --s.popup_count;
        if (s.popup_count == 0) {
          env<int (*)(int)>(kEndPopup)(s.popup_base);
          s.popup_mode = false;
          s.popup_base = -1;
          s.shared_map_on = false;
        }
        return FI_NO_WINDOW;
      }
      s.popups[size_t(s.popup_count)] = f;
      window = s.popup_base;
      f->window = int8_t(window);
      set_gadget5(f, true);
    } else {
      using Create = int (*)(int, int, int, int, int, int, int*);
      if (env<Create>(kCreateWinAtLevel)(f->screen, f->level, f->x1, f->y1, f->x2, f->y2,
                                         &window) != 0 ||
          window < 0 || window >= kFormWindows) {
        if (window >= 0) env<int (*)(int)>(kDeleteWin)(window);
        return FI_NO_WINDOW;
      }
      f->window = int8_t(window);
      s.by_window[size_t(window)] = f;
    }
    if (!f->collapse_file.empty()) {
      std::string path;
      int number = 0;
      routine<FI_find_symbol_t>(FI_FIND_SYMBOL_PATH_AND_ID)(&path, f->collapse_file.c_str(),
                                                            &number);
      env<int (*)(int, const char*, int)>(kCollapseSymbol)(window, path.c_str(), f->collapse_index);
    }
    if (f->collapse_pending) {
      env<int (*)(int, int, int)>(kCollapsePos)(window, f->collapse_x, f->collapse_y);
      f->collapse_pending = 0;
    } else {
      f->collapse_x = f->x1;
      f->collapse_y = f->y1;
    }
    if (f->attrs & FI_COLLAPSED_FORM)
      env<int (*)(int, int, int)>(kCollapseWin)(window, f->collapse_x, f->collapse_y);
    if (f->attrs & FI_NOT_RESIZABLE) env<int (*)(int, int, int)>(kResizeHint)(window, 0, 0);
    env<int (*)(int, int)>(kSetup47)(window, 1);
    env<int (*)(int, int)>(kButtonModes)(window, 0);
    env<int (*)(int, const void*, int, int)>(kCursors)(window, nullptr, 2, 2);
    env<int (*)(int, int)>(kSetup39)(window, 1);
    std::string symbols;
    int number = 0;
    routine<FI_find_symbol_t>(FI_FIND_SYMBOL_PATH_AND_ID)(&symbols, kFormSymbolFile, &number);
    env<int (*)(int, const char*, int, int, int)>(kSetSymbolFile)(
        window, symbols.c_str(), kSymbolSetupA, kSymbolSetupB, kSymbolSetupC);
    env<int (*)(int, int, int)>(kSetup45)(window, 1, 0);
    env<int (*)(int)>(kSetup51)(window);
    routine<FI_window_setup_t>(FI_WINDOW_SETUP)(window);
    env<int (*)(int)>(kDisplayWin)(window);
    ++s.displayed;
    f->shown_order = ++s.display_counter;
    env<int (*)(int, int, int, int, int)>(kMinMax)(window, f->min_width, f->min_height,
                                                   f->max_width, f->max_height);
  }
  FIf_paint(f, 0, 0, 0, 0, 0);
  if (is_form(f) && f->start_gadget > 0 && f->window >= 0)
    FIg_start_input(f, int(f->start_gadget));
  return 0;
}

int FIf_erase(FI_form* f) {
  State& s = S();
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  if (f->window < 0) return 0;
  // A form on the popup stack is a popup whatever its attributes say now. Popups close
  // newest first: the ones shown after this form go before it.
  bool popup = false;
  for (int i = 1; i <= s.popup_count; ++i) popup = popup || s.popups[size_t(i)] == f;
  while (popup && s.popups[size_t(s.popup_count)] != f) erase_one(s.popups[size_t(s.popup_count)]);
  erase_one(f);
  return 0;
}

int FIf_delete(FI_form* f) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  if (f->window >= 0) FIf_erase(f);
  notify_window_event(f, FI_DELETE);
  if (!is_form(f)) return 0;  // the routine deleted it
  unlist_form(f);
  delete f;
  return 0;
}

int FIf_set_location(FI_form* f, int x, int y) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  if (x == f->x1 && y == f->y1) return 0;
  const int w = form_width(f), h = form_height(f);
  f->x1 = int16_t(x);
  f->y1 = int16_t(y);
  f->x2 = int16_t(x + w);
  f->y2 = int16_t(y + h);
  clamp(f);
  f->placed_x = int16_t(x);
  f->placed_y = int16_t(y);
  update_window(f);
  return 0;
}

int FIf_get_location(FI_form* f, int* x, int* y) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  *x = f->x1;
  *y = f->y1;
  return 0;
}

int FIf_set_size(FI_form* f, int width, int height) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  const int old_w = form_width(f), old_h = form_height(f);
  if (width == old_w && height == old_h) return 0;
  f->x2 = int16_t(f->x1 + width);
  f->y2 = int16_t(f->y1 + height);
  if (!(f->attrs & FI_NOT_SCALABLE) && old_w > 0 && old_h > 0)
    scale_gadgets(f, double(width) / old_w, double(height) / old_h);
  clamp(f);
  update_window(f);
  return 0;
}

int FIf_get_size(FI_form* f, int* width, int* height) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  *width = form_width(f);
  *height = form_height(f);
  return 0;
}

int FIf_set_orig_size(FI_form* f, int width, int height) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  f->ref_width = int16_t(width);
  f->ref_height = int16_t(height);
  return 0;
}

int FIf_set_attr(FI_form* f, uint32_t attrs) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  f->attrs = attrs;
  return 0;
}

int FIf_get_attr(FI_form* f, uint32_t* attrs) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  *attrs = f->attrs;
  return 0;
}

int FIf_set_screen(FI_form* f, int selector) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  if (f->window >= 0) return FI_FORM_DISPLAYED;
  f->screen = -1;
  f->screen_selector = uint8_t(selector);
  return 0;
}

int FIf_set_color(FI_form* f, int colour) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  f->colour = uint8_t(colour);
  return 0;
}

int FIf_set_start_gadget(FI_form* f, int label) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  f->start_gadget = label;
  if (f->window >= 0) Post_user_event(kFiStartInputBase + f->window);
  return 0;
}

int FIf_set_collapse_symbol(FI_form* f, const char* file, int index) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  f->collapse_file = file ? file : "";
  f->collapse_index = uint8_t(index);
  if (f->window >= 0) {
    std::string path;
    int number = 0;
    if (routine<FI_find_symbol_t>(FI_FIND_SYMBOL_PATH_AND_ID)(&path, f->collapse_file.c_str(),
                                                              &number) != 0)
      return FI_NO_SUCH_FONT;
    env<int (*)(int, const char*, int)>(kCollapseSymbol)(f->window, path.c_str(), index);
  }
  return 0;
}

int FIf_is_displayed(FI_form* f, int* flag) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  *flag = f->window >= 0;
  return 0;
}

int FIf_get_window(FI_form* f, int* window) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  *window = f->window;
  return f->window < 0 ? int(FI_FORM_NOT_DISPLAYED) : 0;
}

int FIf_is_collapsed(FI_form* f, int* flag) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  *flag = 0;
  if (f->window >= 0) env<int (*)(int, int*)>(kInqCollapse)(f->window, flag);
  return 0;
}

int FIf_set_window_event_routine(FI_form* f, FI_window_event_routine routine) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  f->window_event = routine;
  return 0;
}

int FIf_set_button_intercept_routine(FI_form* f, FI_button_intercept_routine routine) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  f->button_intercept = routine;
  return 0;
}

int FIf_is_valid(FI_form* f) { return is_form(f) ? 0 : int(FI_NO_SUCH_FORM); }

int FIf_check_gadget(FI_form* f, int label) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  return FIf_find_gadget(f, label) ? 0 : int(FI_NO_SUCH_GADGET);
}

int FIf_next_free_negative_label(FI_form* f, int* label) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  auto used = [&](int l) {
    if (FIf_find_gadget(f, l)) return true;
    for (const auto& g : f->loose)
      if (g && g->label == l) return true;
    return false;
  };
  int l = f->next_negative;
  while (used(l) && l > INT32_MIN) --l;
  f->next_negative = l;
  *label = l;
  return 0;
}

int FIf_paint(FI_form* f, int area, int ax1, int ay1, int ax2, int ay2) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  const int w = f->window;
  if (w < 0) return FI_FORM_NOT_DISPLAYED;
  const int width = form_width(f), height = form_height(f);
  e_begin(w);
  const int ground = FI_translate_color(f, f->colour);
  if (f->attrs & (FI_PLAIN_BG | FI_LINE_BORDER)) {
    e_fg(w, ground);
    e_fill(w, 0, 0, width, height);
  }
  if ((f->attrs & FI_LINE_BORDER) || !(f->attrs & FI_PLAIN_BG)) {
    e_fg(w, FI_translate_color(f, kFrameColour));
    e_weight(w, kFrameWeight);
    const int16_t frame[] = {0, 0, int16_t(width), 0, int16_t(width), int16_t(height),
                             0, int16_t(height), 0, 0};
    e_polyline(w, frame, 5);
  }
  if (!(f->attrs & (FI_PLAIN_BG | FI_LINE_BORDER))) {
    const int dark = FI_translate_color(f, kBevelDark);
    FI_draw_bevel(w, 1, 1, width - 1, height - 1, kFormBevel, FI_translate_color(f, FI_WHITE),
                  ground, dark, dark, 0);
  }
  if (f->group) {
    if (!area) {
      FIg_draw_record(f->group.get(), w);
    } else {
      std::vector<FI_gadget*> members;
      for (auto& slot : f->group->slots)
        if (slot) members.push_back(slot.get());
      for (FI_gadget* g : members) {
        const bool meets = g->x1 <= ax2 && g->x2 >= ax1 && g->y1 <= ay2 && g->y2 >= ay1;
        if (g->type == FI_GROUP || meets) FIg_draw_record(g, w);
      }
    }
  }
  e_end(w);
  e_flush(w);
  notify_window_event(f, FI_DISPLAY);
  return 0;
}

int FIf_refresh_area(FI_form* f, int x1, int y1, int x2, int y2) {
  if (!is_form(f)) return FI_NO_SUCH_FORM;
  if (f->window < 0) return FI_FORM_NOT_DISPLAYED;
  State& s = S();
  const int w = f->window;
  s.refresh_area = true;
  s.area_x1 = x1;
  s.area_y1 = y1;
  s.area_x2 = x2;
  s.area_y2 = y2;
  e_clip(w, x1, y1, x2, y2);
  e_begin(w);
  const FI_routine saved[3] = {s.env[kEndDraw], s.env[kBeginDraw], s.env[kFlushDraw]};
  const FI_routine quiet = reinterpret_cast<FI_routine>(&quiet_bracket);
  s.env[kEndDraw] = s.env[kBeginDraw] = s.env[kFlushDraw] = quiet;
  FIf_paint(f, 1, x1, y1, x2, y2);
  s.env[kEndDraw] = saved[0];
  s.env[kBeginDraw] = saved[1];
  s.env[kFlushDraw] = saved[2];
  if (is_form(f) && f->window >= 0) {
    e_clip(w, 0, 0, form_width(f), form_height(f));
    e_end(w);
    e_flush(w);
  }
  s.refresh_area = false;
  return 0;
}

FI_form* FI_newest_displayed_form() {
  FI_form* newest = nullptr;
  for (FI_form* f : S().forms)
    if (f && f->window >= 0 && (!newest || f->shown_order > newest->shown_order)) newest = f;
  return newest;
}
