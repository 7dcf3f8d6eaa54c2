// The contrast commands of the Histogram menu and their keyins (enhance.h): the band and
// level-range questions, the saved tables of a non-recursive enhancement, the stretch
// passes, piecewise segments on a source histogram, scale and shift.
#include "retoucher/enhance.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/commands.h"
#include "retoucher/histogram.h"
#include "retoucher/levels.h"
#include "retoucher/retoucher.h"
#include "retoucher/slider.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"
#include "scout/panel/panel.h"

namespace {

// Contrast commands change a band's level map and its mapped histogram, leaving the raw histogram
// alone. A command asks for a band and, where needed, level ranges, runs the level functions on
// the bands meant, and redraws the histogram. Stretch, equalisation and piecewise commands must
// lie between begin_enhancement and end_enhancement, which save and reset the tables when
// recursion is off and finally apply or restore them. Scale and shift work directly on the present
// maps. After each wait_for_input the answer is read from shared state: r.selected, r.last_x,
// r.last_y and r.keyin.
constexpr int kLevelOffset = 21;       // a histogram point names level x - 21
constexpr int kHistPanelX0 = 20, kHistPanelX1 = 283;
constexpr int kButtonEraseX1 = 300;
constexpr int kSmallButtonTop = 30;    // tops up to this use the small symbol font
constexpr int kSourceX = 299, kHistWidthSpan = 284;
constexpr int kSourceBarColour = 5, kSourceBaselineLift = 10;
constexpr int kEnhTop = 255;

// Decides where the input range comes from (the occupied levels, the user or a percentage) and
// whether an output range is asked for.
enum StretchKind { SK_FULL, SK_CLIP_IN, SK_CLIP_IN_OUT, SK_PERCENT, SK_PERCENT_CLIP_OUT };
enum EqualiseKind { EK_FULL, EK_CLIP_IN, EK_CLIP_IN_OUT };

// The slider of the equalisation's contrast and of the asked percentage.
constexpr int kEnhSliderX = 5, kEnhSliderY = 50;
constexpr int kContrastLength = 256, kPercentLength = 200;
constexpr double kPercentMin = 1.0, kPercentMax = 10.0, kPercentStart = 2.0, kContrastStart = 0.5;
// Passed unchanged from the command to run_stretch, so the exact comparison there is sound; no
// real percentage is negative.
constexpr double kAskPercentage = -1.0;  // the percentage is asked on the slider

bool enh_window_ok(int w) { return w >= 0 && w < RT_WINDOWS; }
// A band counts only when its number is in range and it has data.
bool enh_band_ok(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0; }
bool colour_display() { return rt().display_mode & DM_COLOR; }

// Works from r.active, not r.selected, because clicks in the histogram window move the selection
// during a command. Gives -1 when there is no picture.
int active_picture() {
  const Retoucher& r = rt();
  return enh_window_ok(r.active) && is_picture_window(r.windows[size_t(r.active)]) ? r.active : -1;
}

// The band of a code's colour slot (the single band is the red slot).
int band_of_code(int code) {
  const int a = active_picture();
  if (a < 0) return -1;
  // HB_RED, HB_SINGLE and HB_ALL end up in slot 0; callers with HB_ALL go through codes_of first.
  const int slot = code == HB_GREEN ? 1 : code == HB_BLUE ? 2 : 0;
  return rt().windows[size_t(a)].bands[slot];
}

// A decimal integer keyin; false when it is no number.
bool keyin_int(long* value) {
  const char* s = rt().keyin;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would make a good number
  // fail.
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  // "12abc" passes as 12; "abc" and numbers too large for a long fail and leave *value alone,
  // which segment_value relies on.
  if (end == s || errno == ERANGE) return false;
  *value = v;
  return true;
}

// A floating-point keyin; one that is no finite number gives 0.
double keyin_double() {
  const char* s = rt().keyin;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  // Text such as "inf" is parsed but rejected as not finite.
  return end != s && std::isfinite(v) ? v : 0.0;
}

// True when the last input came from the histogram window, so that r.last_x and r.last_y are
// positions in it.
bool in_histogram_window() {
  const Retoucher& r = rt();
  return r.histogram_window >= 0 && r.selected == r.histogram_window;
}

// Counts through the field numbers, so the message fields from MSG_COMMAND to MSG_KEYIN must stay
// consecutive.
void clear_message_fields() {
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
}

// Redraws the histogram window whole, or one band's panel.
void redraw_histogram_panel(int code) {
  Retoucher& r = rt();
  if (r.histogram_window < 0) return;
  if (code == HB_ALL) {
    // Four times -1 asks for the whole window.
    draw_histogram(-1, -1, -1, -1);
    return;
  }
  int top[3], bottom[3];
  histogram_panel_limits(top, bottom);
  const int slot = code == HB_GREEN ? 1 : code == HB_BLUE ? 2 : 0;
  draw_histogram(kHistPanelX0, top[slot], kHistPanelX1, bottom[slot]);
}

// HB_SINGLE falls to the default, so messages for a grey picture name no band.
const char* band_prefix(int code) {
  switch (code) {
    case HB_RED: return "red: ";
    case HB_GREEN: return "green: ";
    case HB_BLUE: return "blue: ";
    case HB_ALL: return "all: ";
    default: return "";
  }
}

// The codes a pass over `code` works on.
int codes_of(int code, int out[3]) {
  // HB_ALL becomes the three colour bands, any other code stands for itself. Entries of out past
  // the returned count are not set.
  if (code == HB_ALL) {
    out[0] = HB_RED, out[1] = HB_GREEN, out[2] = HB_BLUE;
    return 3;
  }
  out[0] = code;
  return 1;
}

// The sliders' x: beside the histogram window, which a split screen moves to the middle.
int enh_slider_x() {
  const Retoucher& r = rt();
  return (r.display_mode & DM_SPLIT_SCR) ? kEnhSliderX + r.layout.split_hist_x : kEnhSliderX;
}

// The start of a stretch, equalisation or piecewise command: without recursion the maps
// start from the unmapped data; the histogram window opens. False without an image.
bool begin_enhancement() {
  if (active_picture() < 0) return false;
  // Saving also resets the maps to identity, so it comes before the window opens, which then shows
  // unmapped data. With recursion on, the passes build on the present maps instead.
  if (tool_state().recursion == 0) save_histogram_state(1);
  if (rt().histogram_window < 0) cmd_display_hist();
  return true;
}

// Its end: the new maps shown, or, when nothing was applied, the saved ones put back.
void end_enhancement(bool any) {
  // With recursion on and nothing applied there is nothing to put back, because no reset took
  // place.
  if (any) apply_histogram_maps();
  else if (tool_state().recursion == 0) save_histogram_state(0);
  clear_message_fields();
}

}  // namespace

// ---- Questions ---------------------------------------------------------------------------------

void draw_select_all_button() {
  // The button fills the strip above the first panel. It is only drawn, not run as a form item:
  // select_histogram_band recognises a click on it by position.
  Retoucher& r = rt();
  if (r.histogram_window < 0) return;
  int top[3], bottom[3];
  histogram_panel_limits(top, bottom);
  panel_item button{};
  button.type = PANEL_BUTTON;
  button.win = int16_t(r.histogram_window);
  button.x1 = kHistPanelX0, button.y1 = 0, button.x2 = kHistPanelX1, button.y2 = int16_t(top[0] - 1);
  // Static and not const because the item takes a writable pointer; the length leaves out the
  // terminator.
  static char text[] = "Select all bands";
  button.text = text;
  button.text_len = int16_t(sizeof text - 1);
  button.font = top[0] <= kSmallButtonTop ? r.fonts.small : r.fonts.small_bold;
  panel_draw(&button);
}

// Clears the same strip in colour index 0, a little wider than the button so that its edge goes
// too.
void erase_select_all_button() {
  Retoucher& r = rt();
  if (r.histogram_window < 0) return;
  int top[3], bottom[3];
  histogram_panel_limits(top, bottom);
  Set_fg_index(r.histogram_window, 0);
  Fill_rect(r.histogram_window, 0, 0, kButtonEraseX1, top[0] - 1);
}

// Returns a band code, or HB_CANCEL after a reset, a point outside the histogram window or an
// unknown letter. A grey display has just one band, so HB_SINGLE comes back without a question.
int select_histogram_band(const char* command) {
  Retoucher& r = rt();
  if (!colour_display()) return HB_SINGLE;
  draw_select_all_button();
  int code = HB_CANCEL;
  for (bool asked = false; !asked;) {
    const int kind = wait_for_input(command, "Select histogram (point or keyin)", WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    if (kind == IN_DATA) {
      clear_field(MSG_KEYIN);
      asked = true;
      if (!in_histogram_window()) break;
      int top[3], bottom[3];
      histogram_panel_limits(top, bottom);
      // A point in the window but in none of the three panels means all bands, and this is how the
      // button takes effect. A point in a panel overrides it, with red, green and blue codes
      // following one another.
      code = HB_ALL;
      for (int s = 0; s < 3; ++s)
        if (r.last_y >= top[s] && r.last_y <= bottom[s]) code = HB_RED + s;
    } else if (kind == IN_KEYIN) {
      asked = true;
      // Only the first letter counts, in either case, so "Red" and "r" are the same.
      switch (std::tolower(static_cast<unsigned char>(r.keyin[0]))) {
        case 'a': code = HB_ALL; break;
        case 'r': code = HB_RED; break;
        case 'g': code = HB_GREEN; break;
        case 'b': code = HB_BLUE; break;
        default: break;
      }
    }
  }
  erase_select_all_button();
  static const char* const kSelected[] = {"All bands selected", "Red band selected",
                                          "Green band selected", "Blue band selected"};
  // The code is the table index, so HB_ALL, HB_RED, HB_GREEN and HB_BLUE must remain 0 to 3.
  if (code >= HB_ALL && code <= HB_BLUE) show_field(MSG_STATUS, kSelected[code]);
  return code;
}

// Asks for the minimum, then the maximum, each as a point in the histogram or a typed number.
// Returns 0 on a reset at either question, leaving both outputs as they were.
int prompt_level_range(const char* command, const char* min_prompt, const char* max_prompt,
                       int* minimum, int* maximum) {
  Retoucher& r = rt();
  const char* prompts[2] = {min_prompt, max_prompt};
  int values[2] = {0, kEnhTop};
  for (int i = 0; i < 2; ++i) {
    int kind = 0;
    // Other kinds of input neither answer nor cancel, so the question is put again.
    do {
      kind = wait_for_input(command, prompts[i], WAIT_KEYIN);
    } while (kind != IN_RESET && kind != IN_QUIT && kind != IN_DATA && kind != IN_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) return 0;
    long v = i == 0 ? 0 : values[0];
    // Column 121 of the histogram gives level 100. A point in any other window stands for the end
    // of the range, 0 or 255.
    if (kind == IN_DATA) v = in_histogram_window() ? r.last_x - kLevelOffset : (i == 0 ? 0 : kEnhTop);
    else if (!keyin_int(&v)) v = i == 0 ? 0 : values[0];  // no number: 0, then the minimum again
    // An impossible level is replaced by the end of the range, not moved to the nearest level: a
    // minimum of 300 becomes 0.
    if (v < 0 || v > kEnhTop) v = i == 0 ? 0 : kEnhTop;
    values[i] = int(v);
  }
  *minimum = values[0], *maximum = values[1];
  return 1;
}

int prompt_level_range(const char* command, bool output, int* minimum, int* maximum) {
  return output ? prompt_level_range(command, "Select output minimum (0-255)", "Select output maximum (0-255)",
                                     minimum, maximum)
                : prompt_level_range(command, "Select input minimum (0-255)", "Select input maximum (0-255)",
                                     minimum, maximum);
}

// A nonzero flag saves the tables of the active picture and resets them; 0 puts the saved ones
// back. They are stored by colour slot, not by band number, so a restore has to find the same
// picture active.
void save_histogram_state(int flag) {
  Retoucher& r = rt();
  ToolState& t = tool_state();
  const int a = active_picture();
  if (a < 0) return;
  const RtWindow& w = r.windows[size_t(a)];
  const int count = colour_display() ? 3 : 1;
  for (int s = 0; s < count; ++s) {
    if (!enh_band_ok(w.bands[s])) continue;
    RtBand& b = r.bands[size_t(w.bands[s])];
    if (flag) {
      t.saved_histograms[size_t(s)] = b.mapped_histogram;
      t.saved_maps[size_t(s)] = b.band_map;
      // An identity map leaves each count at its own level, so the mapped histogram must start as
      // a copy of the raw one.
      b.mapped_histogram = b.histogram;
      for (int v = 0; v < RT_LEVELS; ++v) b.band_map[size_t(v)] = int16_t(v);
    } else if (t.saved_valid) {
      b.mapped_histogram = t.saved_histograms[size_t(s)];
      b.band_map = t.saved_maps[size_t(s)];
    }
  }
  // A restore uses the saved tables up, so a second one changes nothing.
  t.saved_valid = flag != 0;
  redraw_histogram_panel(HB_ALL);
}

// ---- Stretch ------------------------------------------------------------------------------

namespace {

// A pass's band, then its input and output ranges where asked: the band code, or HB_CANCEL.
int pass_band_and_ranges(const char* command, bool ask_input, bool ask_output, int* in_min, int* in_max,
                         int* out_min, int* out_max) {
  // All questions come before any change, so cancelling one of them leaves the bands as they were.
  const int code = select_histogram_band(command);
  if (code == HB_CANCEL) return HB_CANCEL;
  if (ask_input && !prompt_level_range(command, false, in_min, in_max)) return HB_CANCEL;
  if (ask_output && !prompt_level_range(command, true, out_min, out_max)) return HB_CANCEL;
  return code;
}

// One stretch pass: the band code it applied to, or HB_CANCEL.
int stretch_pass(StretchKind kind, double percentage) {
  Retoucher& r = rt();
  int in_min = 0, in_max = kEnhTop, out_min = 0, out_max = kEnhTop;
  const int code = pass_band_and_ranges("Linear stretch histogram", kind == SK_CLIP_IN || kind == SK_CLIP_IN_OUT,
                                        kind == SK_CLIP_IN_OUT || kind == SK_PERCENT_CLIP_OUT, &in_min, &in_max,
                                        &out_min, &out_max);
  if (code == HB_CANCEL) return HB_CANCEL;
  const bool by_percent = kind == SK_PERCENT || kind == SK_PERCENT_CLIP_OUT;
  int codes[3];
  const int n = codes_of(code, codes);
  // For all bands the message keeps this common range, because each band may get a different one;
  // for one band it is replaced by the range really used.
  int shown_min = in_min, shown_max = in_max;
  for (int i = 0; i < n; ++i) {
    const int band = band_of_code(codes[i]);
    if (!enh_band_ok(band)) continue;
    RtBand& b = r.bands[size_t(band)];
    // Starts again from the asked range for each band, so that one band's computed range does not
    // leak into the next.
    int a = in_min, z = in_max;
    // Measured on the mapped histogram, so with recursion on the clipping applies to the result of
    // earlier enhancements.
    if (by_percent) percent_clip_range(b.mapped_histogram.data(), percentage, &a, &z);
    else if (kind == SK_FULL) occupied_range(b.mapped_histogram.data(), &a, &z);
    // A histogram without counts has no range: its map stays as it was.
    if (a > kEnhTop || z < 0) continue;
    if (code != HB_ALL) shown_min = a, shown_max = z;
    stretch_levels(b.mapped_histogram.data(), b.band_map.data(), a, z, out_min, out_max);
  }
  char text[96];
  if (by_percent) {
    if (code == HB_SINGLE)
      std::snprintf(text, sizeof text, "%.0f%% stretch, output range %d-%d", percentage, out_min, out_max);
    else
      std::snprintf(text, sizeof text, "%s%.0f%%, output range %d-%d", band_prefix(code), percentage, out_min,
                    out_max);
  } else {
    std::snprintf(text, sizeof text, "%sinput range %d-%d, output range %d-%d", band_prefix(code), shown_min,
                  shown_max, out_min, out_max);
  }
  show_field(MSG_STATUS, text);
  redraw_histogram_panel(code);
  set_window_modified(r.active, 1);
  return code;
}

// The frame of the stretch commands: saved tables, the histogram window, up to three passes.
void run_stretch(StretchKind kind, double percentage) {
  if (!begin_enhancement()) return;
  bool any = false;
  if (percentage == kAskPercentage) {
    // The marker is replaced before the slider opens, since it lies outside the slider's 1 to 10.
    percentage = kPercentStart;
    if (!get_slider_value(enh_slider_x(), kEnhSliderY, kPercentMin, kPercentMax, &percentage, kPercentLength, 0,
                          "Percent Clip", nullptr, "Linear stretch histogram", "Enter percentage")) {
      // Even without a pass the end has to run: begin_enhancement may have reset the maps.
      end_enhancement(false);
      return;
    }
  }
  // Three passes allow red, green and blue to be treated one after another with different ranges.
  // All bands or a single one finish the work at once. Cancelling a later pass keeps the earlier
  // ones, as any is already true.
  for (int pass = 0; pass < 3; ++pass) {
    const int code = stretch_pass(kind, percentage);
    if (code == HB_CANCEL) break;
    any = true;
    if (code == HB_ALL || code == HB_SINGLE) break;
  }
  end_enhancement(any);
}

}  // namespace

// The percentage matters only to the two percent kinds; the others pass 0.
void cmd_stretch_full_hist() { run_stretch(SK_FULL, 0); }
void cmd_stretch_clip_in_hist() { run_stretch(SK_CLIP_IN, 0); }
void cmd_stretch_clip_in_out_hist() { run_stretch(SK_CLIP_IN_OUT, 0); }
void cmd_stretch_hist_1percent() { run_stretch(SK_PERCENT, 1.0); }
void cmd_stretch_hist_2percent() { run_stretch(SK_PERCENT, 2.0); }
void cmd_stretch_hist_1percent_clip_out() { run_stretch(SK_PERCENT_CLIP_OUT, 1.0); }
void cmd_stretch_hist_2percent_clip_out() { run_stretch(SK_PERCENT_CLIP_OUT, 2.0); }
// Asks for the percentage once, then uses it for each band treated.
void cmd_stretch_hist_other() { run_stretch(SK_PERCENT, kAskPercentage); }
void cmd_stretch_hist_other_clip_out() { run_stretch(SK_PERCENT_CLIP_OUT, kAskPercentage); }

// ---- Equalisation --------------------------------------------------------------------------

namespace {

// One equalisation pass at the contrast: the band code it applied to, or HB_CANCEL.
int equalise_pass(EqualiseKind kind, double contrast) {
  Retoucher& r = rt();
  int in_min = 0, in_max = kEnhTop, out_min = 0, out_max = kEnhTop;
  const int code = pass_band_and_ranges("Equalize histogram", kind != EK_FULL, kind == EK_CLIP_IN_OUT, &in_min,
                                        &in_max, &out_min, &out_max);
  if (code == HB_CANCEL) return HB_CANCEL;
  char text[96];
  // The ranges are the same for every band here, so the message can be shown before the work; a
  // stretch has to compute them first.
  std::snprintf(text, sizeof text, "%sinput range %d-%d, output range %d-%d", band_prefix(code), in_min, in_max,
                out_min, out_max);
  show_field(MSG_STATUS, text);
  int codes[3];
  const int n = codes_of(code, codes);
  for (int i = 0; i < n; ++i) {
    const int band = band_of_code(codes[i]);
    if (!enh_band_ok(band)) continue;
    RtBand& b = r.bands[size_t(band)];
    // Each band is equalised on its own counts, even when all are chosen.
    equalize_levels(b.mapped_histogram.data(), b.band_map.data(), contrast, in_min, in_max, out_min, out_max);
  }
  redraw_histogram_panel(code);
  set_window_modified(r.active, 1);
  return code;
}

// The frame of the equalisation commands: the contrast on a slider, then up to three passes.
void run_equalise(EqualiseKind kind) {
  Retoucher& r = rt();
  if (!begin_enhancement()) return;
  ToolState& t = tool_state();
  bool any = false;
  // Every run starts from the middle of the slider, not from the contrast used last.
  t.contrast = kContrastStart;
  // The slider writes straight into the tool state. If it is cancelled no pass runs, and
  // end_enhancement puts the saved maps back.
  if (get_slider_value(enh_slider_x(), kEnhSliderY, 0.0, 1.0, &t.contrast, kContrastLength, 0, "Contrast",
                       "incr contrast", "Equalize histogram", "Enter contrast value")) {
    for (int pass = 0; pass < 3; ++pass) {
      const int code = equalise_pass(kind, t.contrast);
      if (code == HB_CANCEL) break;
      any = true;
      if (code == HB_ALL || code == HB_SINGLE || r.quit) break;
    }
  }
  end_enhancement(any);
}

}  // namespace

void cmd_equalize_full_hist() { run_equalise(EK_FULL); }
void cmd_equalize_clip_in_hist() { run_equalise(EK_CLIP_IN); }
void cmd_equalize_clip_in_out_hist() { run_equalise(EK_CLIP_IN_OUT); }

// ---- Piecewise ----------------------------------------------------------------------------

int open_source_histogram_window(int row) {
  Retoucher& r = rt();
  const RtLayout& l = r.layout;
  const int x = (r.display_mode & DM_SPLIT_SCR) ? l.split_hist_x + kSourceX : kSourceX;
  // Row 0, 1 or 2 moves the window down by one step each, which keeps it level with the panel of
  // its band.
  const int step = row * l.source_hist_step;
  int window = -1;
  if (Create_titled_win(r.screen, "source histogram", x, l.hist_top + step, x + kHistWidthSpan,
                        l.hist_mono_bottom + step, &window) != 0 ||
      !enh_window_ok(window))
    return -1;
  Display_win(window);
  // The old window goes only after the new one exists, so a failed creation leaves it in place.
  if (r.source_histogram_window >= 0) close_window(r.source_histogram_window);
  r.source_histogram_window = window;
  RtWindow& w = r.windows[size_t(window)];
  // Window numbers index a fixed table, so whatever an earlier window left in this entry is
  // cleared.
  w = RtWindow();
  w.flags = WIN_HISTOGRAM_FLAGS;
  w.name = "source histogram";
  const int keep = r.selected;
  // update_window_geometry works on the selected window; the user's selection is put back right
  // after.
  r.selected = window;
  update_window_geometry();
  r.selected = keep;
  return window;
}

// Computes the segment on a scratch copy of source_map and carries over only input levels a to b.
// With 50 to 100, an earlier segment on 0 to 49 survives in band_map. source_map must have
// RT_LEVELS entries.
void piecewise_segment_levels(int band, const int16_t* source_map, int a, int b, int c, int d,
                              bool equalise, double power) {
  if (!enh_band_ok(band)) return;
  RtBand& bd = rt().bands[size_t(band)];
  int16_t w[RT_LEVELS];
  std::copy(source_map, source_map + RT_LEVELS, w);
  if (equalise) equalize_levels(bd.mapped_histogram.data(), w, power, a, b, c, d);
  else stretch_levels(bd.mapped_histogram.data(), w, a, b, c, d);
  // The bounds keep the index within the map, and a greater than b copies nothing.
  for (int v = std::max(a, 0); v <= std::min(b, kEnhTop); ++v) bd.band_map[size_t(v)] = w[v];
  // Rebuilt from the raw counts, because the step above worked on the whole scratch map while only
  // part of it was kept.
  map_histogram(bd.mapped_histogram.data(), bd.band_map.data(), bd.histogram.data());
}

namespace {

void draw_source_histogram() {
  Retoucher& r = rt();
  const int sw = r.source_histogram_window;
  if (sw < 0 || (r.windows[size_t(sw)].flags & WIN_COLLAPSED)) return;
  const RtWindow& w = r.windows[size_t(sw)];
  Set_fg_index(sw, 0);
  Fill_rect(sw, 0, 0, w.size_x, w.size_y);
  int top[3], bottom[3];
  histogram_panel_limits(top, bottom);
  const auto& counts = tool_state().source_histogram;
  // Measured from the first panel for every row, since the window itself has already been moved
  // down.
  const int baseline = bottom[0] - kSourceBaselineLift, H = r.layout.hist_plot;
  int32_t peak = 0;
  for (int32_t c : counts) peak = std::max(peak, c);
  // Once all levels have been used up, the window stays blank; this also keeps the division below
  // from a zero peak.
  if (peak == 0) return;
  Set_fg_index(sw, kSourceBarColour);
  for (int L = 0; L < RT_LEVELS; ++L) {
    if (!counts[size_t(L)]) continue;
    // Rounds to the nearest pixel, with halves going down: a count of 25 at a peak of 1000 and a
    // plot height of 100 is 2.5 and draws 2.
    const int h = int(std::ceil(double(counts[size_t(L)]) * H / peak - 0.5));
    if (h <= 0) continue;
    Move_to(sw, kHistPanelX0 + L, baseline);
    Draw_to(sw, kHistPanelX0 + L, baseline - h);
  }
}

// One prompt of a segment: 1 a value, 0 restart, -1 cancel the segment.
int segment_value(const char* prompt, bool source, bool is_max, int* value, bool cancel_on_reset) {
  Retoucher& r = rt();
  int kind = 0;
  do {
    kind = wait_for_input("Piecewise histogram", prompt, WAIT_KEYIN);
  } while (kind != IN_RESET && kind != IN_QUIT && kind != IN_DATA && kind != IN_KEYIN);
  // A reset at the first question gives up the segment; at a later one it starts the segment over.
  // Quitting gives -1 in either case.
  if (kind == IN_RESET || kind == IN_QUIT) return cancel_on_reset || kind == IN_QUIT ? -1 : 0;
  long v = *value;
  if (kind == IN_DATA) {
    // Input levels are pointed at in the source histogram, output levels in the band's own one. A
    // point elsewhere brings a message and a beep, and the segment starts again.
    const int want = source ? r.source_histogram_window : r.histogram_window;
    if (want < 0 || r.selected != want) {
      show_field(MSG_STATUS, source ? "Select input range from source histogram"
                                    : "Select output range from original histogram");
      beep(0);
      return 0;
    }
    v = r.last_x - kLevelOffset;
  } else {
    keyin_int(&v);  // no number: the value the prompt held
  }
  // Out of range means the end of the range, as in prompt_level_range.
  if (v < 0 || v > kEnhTop) v = is_max ? kEnhTop : 0;
  *value = int(v);
  // Removes a message about the wrong window once a valid segment has begun.
  if (source && !is_max) clear_field(MSG_STATUS);
  return 1;
}

// One segment on the band of `code`: true when it changed the band.
bool piecewise_segment(int code, bool equalise, double power) {
  ToolState& t = tool_state();
  for (;;) {
    // Set again on each turn, so a restarted segment keeps nothing from the abandoned one.
    int a = 0, b = kEnhTop, c = 0, d = kEnhTop;
    const int first = segment_value("Select input minimum (0-255)", true, false, &a, true);
    if (first < 0) return false;
    if (first == 0) continue;
    if (segment_value("Select input maximum (0-255)", true, true, &b, false) <= 0) continue;
    if (segment_value("Select output minimum (0-255)", false, false, &c, false) <= 0) continue;
    if (segment_value("Select output maximum (0-255)", false, true, &d, false) <= 0) continue;
    // Takes the used input levels out of the copied counts, so the next drawing shows which levels
    // are left. The band's own histogram is not touched here.
    for (int L = std::max(a, 0); L <= std::min(b, kEnhTop); ++L) t.source_histogram[size_t(L)] = 0;
    char text[96];
    std::snprintf(text, sizeof text, "%sinput range %d-%d, output range %d-%d",
                  code == HB_SINGLE ? "" : band_prefix(code), a, b, c, d);
    show_field(MSG_STATUS, text);
    // Each segment starts from the map saved when the band was chosen, so segments do not build on
    // one another.
    piecewise_segment_levels(band_of_code(code), t.source_map.data(), a, b, c, d, equalise, power);
    redraw_histogram_panel(code);
    set_window_modified(rt().active, 1);
    return true;
  }
}

// The piecewise variant of the band question: red, green or blue only.
int piecewise_band() {
  Retoucher& r = rt();
  if (!colour_display()) return HB_SINGLE;
  draw_select_all_button();
  int code = HB_CANCEL;
  // Unlike select_histogram_band, a point outside the panels or an unknown letter asks again; only
  // a reset or quit cancels. All bands at once is not possible, as each needs its own source
  // histogram.
  for (;;) {
    const int kind = wait_for_input("Piecewise histogram", "Select histogram (point or keyin)", WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    if (kind == IN_DATA && in_histogram_window()) {
      int top[3], bottom[3];
      histogram_panel_limits(top, bottom);
      for (int s = 0; s < 3; ++s)
        if (r.last_y >= top[s] && r.last_y <= bottom[s]) code = HB_RED + s;
    } else if (kind == IN_KEYIN) {
      const int c = std::tolower(static_cast<unsigned char>(r.keyin[0]));
      code = c == 'r' ? HB_RED : c == 'g' ? HB_GREEN : c == 'b' ? HB_BLUE : HB_CANCEL;
    }
    if (code != HB_CANCEL) break;
  }
  erase_select_all_button();
  static const char* const kSelected[] = {"Red band selected", "Green band selected", "Blue band selected"};
  if (code >= HB_RED && code <= HB_BLUE) show_field(MSG_STATUS, kSelected[code - HB_RED]);
  return code;
}

// Up to three bands in turn, each with as many segments as the user gives. A reset at a segment's
// first question ends the band, and one at the band question ends the command.
void run_piecewise(bool equalise) {
  Retoucher& r = rt();
  if (!begin_enhancement()) return;
  ToolState& t = tool_state();
  // Used only for equalisation, where the typed contrast replaces it.
  double power = 1.0;
  bool any = false;
  bool ended = false;
  if (equalise) {
    int kind = 0;
    do {
      kind = wait_for_input("Piecewise histogram", "Enter contrast value (0-1)", WAIT_KEYIN);
    } while (kind != IN_RESET && kind != IN_QUIT && kind != IN_KEYIN);
    if (kind == IN_KEYIN) power = keyin_double();
    else ended = true;
  }
  for (int pass = 0; pass < 3 && !ended; ++pass) {
    const int code = piecewise_band();
    if (code == HB_CANCEL) break;
    const int band = band_of_code(code);
    if (!enh_band_ok(band)) break;
    open_source_histogram_window(code == HB_SINGLE ? 0 : code - HB_RED);
    // Copies, because the band's own tables change with every segment while the source must stay
    // as it was.
    t.source_map = r.bands[size_t(band)].band_map;
    t.source_histogram = r.bands[size_t(band)].mapped_histogram;
    for (;;) {
      draw_source_histogram();
      if (!piecewise_segment(code, equalise, power)) break;
      any = true;
    }
    if (r.source_histogram_window >= 0) close_window(r.source_histogram_window);
    if (code == HB_SINGLE || r.quit) break;
  }
  end_enhancement(any);
}

}  // namespace

void cmd_piecewise_stretch_hist() { run_piecewise(false); }
void cmd_piecewise_equalize_hist() { run_piecewise(true); }

// ---- Scale and shift ------------------------------------------------------------------------

namespace {

// Has no frame of saved tables: the recursion setting plays no part, and the change is applied as
// soon as the questions are answered.
void scale_or_shift(bool scale) {
  Retoucher& r = rt();
  if (active_picture() < 0) return;
  const char* command = scale ? "Scale histogram" : "Shift histogram";
  const int code = select_histogram_band(command);
  if (code == HB_CANCEL) {
    clear_message_fields();
    return;
  }
  // Repeats the question until it gets a reset, a quit, a keyin or, where points is set, a data
  // point, and returns which one it was.
  auto ask = [&](const char* prompt, bool points) {
    for (;;) {
      const int kind = wait_for_input(command, prompt, WAIT_KEYIN);
      if (kind == IN_RESET || kind == IN_QUIT || kind == IN_KEYIN) return kind;
      if (points && kind == IN_DATA) return kind;
    }
  };
  double factor = 0;
  long pivot = 0, shift = 0;
  if (scale) {
    if (ask("Enter scale factor", false) != IN_KEYIN) return clear_message_fields();
    factor = keyin_double();
    const int kind = ask("Select intensity to scale about (0-255)", true);
    if (kind == IN_RESET || kind == IN_QUIT) return;
    // A point outside the histogram window, like text that is no number, gives 0.
    if (kind == IN_DATA) pivot = in_histogram_window() ? r.last_x - kLevelOffset : 0;
    else if (!keyin_int(&pivot)) pivot = 0;
    // Here the nearest level is taken, so 300 becomes 255, unlike the range questions, which would
    // fall back to an end.
    pivot = std::clamp<long>(pivot, 0, kEnhTop);
  } else {
    if (ask("Enter value between -128 and 128", false) != IN_KEYIN) return clear_message_fields();
    if (!keyin_int(&shift)) shift = 0;
  }
  int codes[3];
  const int n = codes_of(code, codes);
  for (int i = 0; i < n; ++i) {
    const int band = band_of_code(codes[i]);
    if (!enh_band_ok(band)) continue;
    RtBand& b = r.bands[size_t(band)];
    if (scale) scale_levels(b.mapped_histogram.data(), b.band_map.data(), factor, int(pivot));
    else shift_levels(b.mapped_histogram.data(), b.band_map.data(), shift);
  }
  // Indexed by the band code; the first entry is not used, as all bands have their own wording,
  // and the last one serves the grey picture.
  static const char* const kNames[] = {"", "red ", "green ", "blue ", ""};
  char text[96];
  if (scale && code == HB_ALL)
    std::snprintf(text, sizeof text, "Scaling all histograms by %f about %ld", factor, pivot);
  else if (scale)
    std::snprintf(text, sizeof text, "Scaling %shistogram by %f about %ld", kNames[code], factor, pivot);
  else if (code == HB_ALL)
    std::snprintf(text, sizeof text, "Shifting all histograms by %ld", shift);
  else
    std::snprintf(text, sizeof text, "Shifting %shistogram by %ld", kNames[code], shift);
  show_field(MSG_STATUS, text);
  redraw_histogram_panel(code);
  set_window_modified(r.active, 1);
  apply_histogram_maps();
  clear_message_fields();
}

}  // namespace

void cmd_scale_hist() { scale_or_shift(true); }
void cmd_shift_hist() { scale_or_shift(false); }
// Read by begin_enhancement and end_enhancement: from the next command on, each enhancement
// continues from the present maps instead of starting from unmapped data.
void cmd_enable_recursion() { tool_state().recursion = 1; }
void cmd_disable_recursion() { tool_state().recursion = 0; }
