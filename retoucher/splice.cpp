// The control-point merge command splice2 (splice.h): the area drawn on the Output image,
// point pairs picked in detail windows of the two images and fitted by an affine model, the
// fit report and the editing of the point set, then the Input image warped into the area.
// Nothing of a merge outlives the call; the merge writes the Output bands without undo.
#include "retoucher/splice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forms/symbol_font.h"
#include "retoucher/commands.h"
#include "retoucher/geomfit.h"
#include "retoucher/histogram.h"
#include "retoucher/merge.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/rotate.h"
#include "retoucher/transforms.h"
#include "retoucher/view.h"
#include "retoucher/warp.h"
#include "retoucher/windows.h"

namespace {

constexpr const char* kSpliceTitle = "Geometric Transformation";
constexpr int kSpliceModel = 1;        // affine
constexpr int kSpliceCoefficients = 6;
constexpr int kSpliceDetailSize = 256;  // detail windows, pixels square
// At zoom 4 a 256-pixel detail window covers 256 / 4 = 64 file pixels each way, so one file pixel
// shows as a 4 by 4 block and can be picked exactly.
constexpr double kSpliceDetailZoom = 4.0;
// Added after the conversion to window pixels, so a label keeps the same distance from its cross
// at any zoom.
constexpr int kSpliceLabelRight = 5, kSpliceLabelAbove = 15;
constexpr int kSpliceDeleteMax = 16;   // numbers read from one "Which one(s)?" answer
constexpr int kSpliceFailed = -1;

// Where the command goes next.
enum SpliceStep { kSpliceInitial, kSpliceFurther, kSpliceEvaluate, kSpliceMenu, kSpliceMerge, kSpliceDone };

// Everything one merge knows, local to splice2. The point arrays are sized once for
// MERGE_MAX_POINTS pairs, and `observations` says how much of them is in use. Pair i has its row
// at 2 * i and its column at 2 * i + 1 in both point arrays, with its weights at the same places.
struct SpliceState {
  int input = -1, output = -1;
  // -1 while no such window is open; splice_close_details goes by this.
  int input_detail = -1, output_detail = -1;
  std::vector<double> input_points, output_points, weights;
  std::vector<int> numbers;
  // Counts coordinates, not pairs: four pairs make 8 observations. Halve it, as points() does,
  // before using it as an index.
  int observations = 0;
  // `forward` takes an Input row and column to the Output; `inverse` goes the other way and stays
  // zero until splice_merge fills it.
  double forward[kSpliceCoefficients] = {}, inverse[kSpliceCoefficients] = {};
  std::vector<double> residuals;
  double standard_error = 0.0;
  std::vector<int> spans;
  // What splice2 returns; set wherever a step ends the command with kSpliceDone.
  int result = 0;

  int points() const { return observations / 2; }
};

int splice_window_band_mask(int window) {
  const RtWindow& w = rt().windows[size_t(window)];
  return band_mask(w.bands[0], w.bands[1], w.bands[2]);
}

// The window's titles made from its band names with `prefix` ("(Input) %s") put in front;
// the band names stay as they were.
void splice_title_window(int window, const char* prefix) {
  Retoucher& r = rt();
  const RtWindow& w = r.windows[size_t(window)];
  std::string kept[3];
  for (int i = 0; i < 3; ++i) {
    if (w.bands[i] < 0) continue;
    RtBand& b = r.bands[size_t(w.bands[i])];
    kept[i] = b.band_name;
    if (i > 0 && w.bands[i] == w.bands[0]) continue;
    if (i > 1 && w.bands[i] == w.bands[1]) continue;
    char text[RT_BAND_NAME_MAX + 16];
    std::snprintf(text, sizeof text, prefix, kept[i].c_str());
    b.band_name = text;
  }
  update_window_titles(splice_window_band_mask(window));
  for (int i = 0; i < 3; ++i)
    if (w.bands[i] >= 0) r.bands[size_t(w.bands[i])].band_name = kept[i];
}

void splice_show(int field, const char* format, int value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  show_field(field, text);
}

// Works with none, one or both windows open. The numbers go back to -1, so a second call closes
// nothing; splice_cancel and splice_fail can therefore run after a step has already closed its
// windows.
void splice_close_details(SpliceState& s) {
  if (s.input_detail >= 0) close_window(s.input_detail);
  if (s.output_detail >= 0) close_window(s.output_detail);
  s.input_detail = s.output_detail = -1;
}

// The end of a cancelled command: the detail windows closed, the titles restored and the
// fields cleared, 1, 3 and 4 at a point prompt, 2 and 4 at the menus (as "q" does).
SpliceStep splice_cancel(SpliceState& s, bool at_menu = false) {
  splice_close_details(s);
  restore_titles();
  if (at_menu) {
    clear_field(MSG_STATUS);
  } else {
    clear_field(MSG_COMMAND);
    clear_field(MSG_PROMPT);
  }
  clear_field(MSG_KEYIN);
  s.result = 0;
  return kSpliceDone;
}

// Leaves field 2 alone, because each caller has just put its error message there and the message
// must outlast the command.
SpliceStep splice_fail(SpliceState& s) {
  splice_close_details(s);
  clear_field(MSG_KEYIN);
  restore_titles();
  s.result = kSpliceFailed;
  return kSpliceDone;
}

// Detail windows' places: both 256 pixels square, side by side about the screen's middle.
void splice_detail_place(bool input_side, int* x, int* y) {
  // On a 1280 by 1024 screen with frames 4 wide, both windows start at y = 512 - 128 = 384. The
  // Output one starts at x = 640 and the Input one at 640 - 8 - 256 = 376, which leaves 8 pixels
  // between them for the two frames.
  const Retoucher& r = rt();
  *y = r.screen_h / 2 - kSpliceDetailSize / 2;
  *x = input_side ? r.screen_w / 2 - 2 * Inq_frame_width() - kSpliceDetailSize : r.screen_w / 2;
}

int open_splice_detail(bool input_side, int source, int file_x, int file_y) {
  int x = 0, y = 0;
  splice_detail_place(input_side, &x, &y);
  const Retoucher& r = rt();
  // Noted before the open, so that a window left behind by a failed open can be told from those
  // that were there already.
  bool shown[RT_WINDOWS];
  for (int n = 0; n < RT_WINDOWS; ++n) shown[n] = r.windows[size_t(n)].flags & WIN_DISPLAYED;
  const int area = int(kSpliceDetailSize / kSpliceDetailZoom);
  const int window =
      open_detail_window(x, y, kSpliceDetailSize, kSpliceDetailSize, area, area, file_x, file_y, kSpliceDetailZoom, source);
  if (window < 0)  // a window opened without its copy is closed again
    for (int n = 0; n < RT_WINDOWS; ++n)
      if (!shown[n] && (r.windows[size_t(n)].flags & WIN_DISPLAYED)) close_window(n);
  return window;
}

// Waits for a data point in `window` or (when `overview_too`) its overview window; other
// data points beep and the prompt repeats. Returns the input kind (IN_DATA with the file
// pixel and the image pixel of the point).
int splice_wait_point(const char* prompt, int window, bool overview_too, int* fx, int* fy, int* ix, int* iy) {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input(kSpliceTitle, prompt, 0);
    if (kind == IN_RESET || kind == IN_QUIT) return kind;
    // wait_for_input also returns button presses and releases; they are passed over without a
    // beep.
    if (kind != IN_DATA) continue;
    // The click has set r.selected, r.last_x and r.last_y. The two conversions below take no
    // window and go by the selection, so it must not change before they run.
    const int w = r.selected;
    // find_overview_window can give a negative number when there is no overview; w >= 0 keeps a
    // click outside the windows from matching it.
    const bool ok = w == window || (overview_too && w >= 0 && w == find_overview_window(window));
    if (!ok) {
      beep(0);
      continue;
    }
    window_to_file_pixel(r.last_x, r.last_y, fx, fy);
    window_to_image_pixel(r.last_x, r.last_y, ix, iy);
    return IN_DATA;
  }
}

// A picture window chosen by a data point, not one of `refused`: the window, or -1 for any
// other answer.
int select_splice_window(const char* prompt, int refused) {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input(kSpliceTitle, prompt, 0);
    if (kind != IN_DATA) return -1;
    const int w = r.selected;
    // Passing -1 as `refused` rules out nothing, since w is known to be at least 0 by then.
    if (w >= 0 && w < RT_WINDOWS && w != refused && is_picture_window(r.windows[size_t(w)])) return w;
    beep(0);
  }
}

void splice_draw_all_labels(const SpliceState& s) {
  for (int i = 0; i < s.points(); ++i) {
    draw_point_label(i, s.numbers.data(), s.input_points.data(), s.input);
    draw_point_label(i, s.numbers.data(), s.output_points.data(), s.output);
  }
}

// To be asked before a pair is begun: splice_store_point writes at index points() without a test
// of its own, and the arrays do not grow.
bool splice_room_for_point(const SpliceState& s) {
  if (s.points() < MERGE_MAX_POINTS) return true;
  splice_show(MSG_STATUS, "No more points: at most %d\n", MERGE_MAX_POINTS);
  return false;
}

// Appends one pair with weight 1 for its row and its column. With 3 pairs held (observations 6), i
// is 3, elements 6 and 7 of the point and weight arrays are filled, and observations becomes 8.
void splice_store_point(SpliceState& s, double in_row, double in_column, double out_row, double out_column) {
  const int i = s.points();
  s.input_points[size_t(2 * i)] = in_row, s.input_points[size_t(2 * i + 1)] = in_column;
  s.output_points[size_t(2 * i)] = out_row, s.output_points[size_t(2 * i + 1)] = out_column;
  s.weights[size_t(2 * i)] = s.weights[size_t(2 * i + 1)] = 1.0;
  s.numbers[size_t(i)] = i;
  s.observations += 2;
}

// The forward fit; the step after it (kSpliceFurther to go on, kSpliceInitial when points are
// missing, kSpliceDone on a failure).
SpliceStep splice_fit_forward(SpliceState& s) {
  // The answer is read three ways: negative is an error and ends the command, positive is the
  // number of points still missing and leads back to the hand-entered pairs, and 0 means that the
  // coefficients, residuals and standard error can be used.
  const int k = trans_it(s.input_points.data(), s.output_points.data(), s.weights.data(), s.points(), kSpliceModel,
                         s.forward, s.residuals.data(), &s.standard_error);
  if (k < 0) {
    splice_show(MSG_STATUS, "error %d in trans_it()\n", k);
    return splice_fail(s);
  }
  if (k > 0) {
    splice_show(MSG_STATUS, "need at least %d more point(s)\n", k);
    return kSpliceInitial;
  }
  return kSpliceFurther;
}

// One pair entered by hand on both images (steps of the first three points).
SpliceStep splice_initial_point(SpliceState& s) {
  show_field(MSG_STATUS, "Select initial match points");
  // A full list goes on to the fit and from there to the menu, where points can be deleted.
  if (!splice_room_for_point(s)) return kSpliceEvaluate;
  int fx = 0, fy = 0, ix = 0, iy = 0;
  double in_row = 0, in_column = 0;
  for (int side = 0; side < 2; ++side) {
    const bool input_side = side == 0;
    const int window = input_side ? s.input : s.output;
    int kind = splice_wait_point(input_side ? "Enter approximate Input image point" : "Enter approximate Output image point",
                          window, true, &fx, &fy, &ix, &iy);
    if (kind == IN_QUIT) return splice_cancel(s);
    if (kind == IN_RESET) {
      // A reset gives up only the unfinished pair, of which nothing has been stored. The pairs
      // already held go to the fit; if they are too few, splice_fit_forward leads back here.
      splice_close_details(s);
      return kSpliceEvaluate;
    }
    const int detail = open_splice_detail(input_side, window, fx, fy);
    if (detail < 0) {
      show_field(MSG_STATUS, input_side ? "couldn't create src detail window\n" : "couldn't create trgt detail window\n");
      return splice_fail(s);
    }
    (input_side ? s.input_detail : s.output_detail) = detail;
    kind = splice_wait_point(input_side ? "Enter refined Input image point" : "Enter refined Output image point", detail, false,
                      &fx, &fy, &ix, &iy);
    if (kind == IN_QUIT) return splice_cancel(s);
    if (kind == IN_RESET) {
      splice_close_details(s);
      return kSpliceEvaluate;
    }
    draw_refine_mark(detail, ix, iy);
    // fx and fy serve both sides, so the Input point is copied out before the Output side
    // overwrites them. After the loop they still hold the Output point.
    if (input_side) in_row = fy, in_column = fx;
  }
  splice_store_point(s, in_row, in_column, fy, fx);
  clear_field(MSG_PROMPT);
  splice_close_details(s);
  splice_draw_all_labels(s);
  // Each pair gives two equations and an affine model has 6 coefficients, so no fit is tried with
  // fewer than 3 pairs.
  return s.points() < 3 ? kSpliceInitial : splice_fit_forward(s);
}

// A further pair: the Input point by hand, the Output point predicted by the fit and then
// accepted or refined.
SpliceStep splice_further_point(SpliceState& s) {
  const Retoucher& r = rt();
  clear_field(MSG_STATUS);
  // A full point list: the message stays in field 2 over the menu.
  if (!splice_room_for_point(s)) return kSpliceMenu;
  const RtBand& target = r.bands[size_t(r.windows[size_t(s.output)].bands[0])];
  int fx = 0, fy = 0, ix = 0, iy = 0;
  double R = 0, C = 0;
  int column = 0, row = 0;
  // Repeats until an Input point is found whose prediction lies on the Output image. Nothing is
  // stored for a point that is turned down.
  for (;;) {
    int kind = splice_wait_point("Enter approximate Input image point", s.input, true, &fx, &fy, &ix, &iy);
    if (kind == IN_QUIT) return splice_cancel(s);
    if (kind == IN_RESET) return kSpliceEvaluate;
    s.input_detail = open_splice_detail(true, s.input, fx, fy);
    if (s.input_detail < 0) {
      show_field(MSG_STATUS, "couldn't create src detail window\n");
      return splice_fail(s);
    }
    kind = splice_wait_point("Enter refined Input image point", s.input_detail, false, &fx, &fy, &ix, &iy);
    if (kind == IN_QUIT) return splice_cancel(s);
    if (kind == IN_RESET) {
      splice_close_details(s);
      return kSpliceEvaluate;
    }
    draw_refine_mark(s.input_detail, ix, iy);
    clear_field(MSG_PROMPT);
    // Row goes before column, in the order the points are stored; fy is the row.
    eval_trans_int(fy, fx, kSpliceModel, s.forward, &R, &C);
    // Tested as doubles first: a prediction that is not finite or beyond any index is out.
    const double nr = R + 0.5, nc = C + 0.5;
    // The added 0.5 makes int() round to the nearest pixel, and the limits follow from it. On 512
    // rows, R = 99.6 gives row 100, R = -0.4 gives 0.1 and row 0, while R = -0.6 and R = 511.5 are
    // out.
    if (std::isfinite(nr) && std::isfinite(nc) && nr >= 0 && nc >= 0 && nr < target.size_y && nc < target.size_x) {
      row = int(nr), column = int(nc);
      break;
    }
    show_field(MSG_STATUS, "Point out of range on Output image");
    splice_close_details(s);
  }
  s.output_detail = open_splice_detail(false, s.output, column, row);
  if (s.output_detail < 0) {
    show_field(MSG_STATUS, "couldn't create trgt detail window\n");
    return splice_fail(s);
  }
  {
    // The prediction's mark, at its image pixel in the detail window.
    Retoucher& w = rt();
    const int keep = w.selected;
    // The two conversions work on the selected window, so the detail window is selected for them
    // and the former selection is put back afterwards.
    w.selected = s.output_detail;
    int wx = 0, wy = 0, px = 0, py = 0;
    file_to_window_pixel(column, row, &wx, &wy);
    window_to_image_pixel(wx, wy, &px, &py);
    w.selected = keep;
    draw_cross_mark(s.output_detail, px, py);
  }
  // Copied now, because a refined Output point is read into the same fx and fy.
  const int in_row = fy, in_column = fx;
  // An accepted prediction is stored with its fraction, say row 99.6, and not as the whole pixel
  // 100 that the detail window was opened at.
  double out_row = R, out_column = C;
  int kind = 0;
  for (;;) {
    // A click in whatever window accepts the prediction, and a reset rejects it and leads to the
    // refined point.
    kind = wait_for_input(kSpliceTitle, "Accept / Reject", 0);
    if (kind == IN_DATA || kind == IN_RESET || kind == IN_QUIT) break;
  }
  if (kind == IN_QUIT) return splice_cancel(s);
  bool keep = true;
  if (kind == IN_RESET) {
    kind = splice_wait_point("Enter refined Output image point", s.output_detail, false, &fx, &fy, &ix, &iy);
    if (kind == IN_QUIT) return splice_cancel(s);
    // A second reset drops the pair; the command goes on with the points it had.
    if (kind == IN_RESET) keep = false;
    else out_row = fy, out_column = fx;
  }
  splice_close_details(s);
  if (keep) {
    splice_store_point(s, in_row, in_column, out_row, out_column);
    const int last = s.points() - 1;
    draw_point_label(last, s.numbers.data(), s.input_points.data(), s.input);
    draw_point_label(last, s.numbers.data(), s.output_points.data(), s.output);
  }
  // Fitted again here, so that the next prediction rests on the new pair as well.
  return splice_fit_forward(s);
}

SpliceStep splice_evaluate(SpliceState& s) {
  show_field(MSG_STATUS, "Calculating Transformation...");
  const SpliceStep next = splice_fit_forward(s);
  // Only a complete fit is reported. Missing points lead back to the initial prompts, and after an
  // error splice_fail has already closed everything.
  if (next != kSpliceFurther) return next;
  show_field(MSG_STATUS, "Printing Coordinates...");
  trans_report(s.numbers.data(), s.input_points.data(), s.output_points.data(), s.weights.data(), s.residuals.data(),
               s.standard_error, s.observations, kSpliceModel);
  char text[96];
  // The degrees of freedom are the observations beyond the 6 coefficients. Three pairs give 6 - 6
  // = 0, which leaves nothing to judge the fit by; five pairs give 10 - 6 = 4.
  std::snprintf(text, sizeof text, "Std. Error = %0.2lf Degrees of Freedom = %d\n", s.standard_error,
                s.observations - kSpliceCoefficients);
  show_field(MSG_STATUS, text);
  return kSpliceMenu;
}

SpliceStep splice_menu(SpliceState& s) {
  for (;;) {
    const int kind = wait_for_input(kSpliceTitle, "add, delete, redraw, quit, or ok? [o]", WAIT_KEYIN);
    if (kind == IN_QUIT) return splice_cancel(s, true);
    // Clicks and resets do not leave the menu. Of a typed line only the first letter counts, and
    // an empty line is taken as the default, ok.
    if (kind != IN_KEYIN) continue;
    switch (rt().keyin[0]) {
      case 'a': return kSpliceFurther;
      case 'd': {
        const int answer = wait_for_input(kSpliceTitle, "Which one(s)?", WAIT_KEYIN);
        if (answer == IN_QUIT) return splice_cancel(s, true);
        // Goes to the next turn of the menu loop, so a reset at this prompt deletes nothing.
        if (answer != IN_KEYIN) continue;
        int list[kSpliceDeleteMax];
        const int n = parse_int_list(rt().keyin, list, kSpliceDeleteMax);
        // Takes the address of `observations` because the number of points changes. The old
        // coefficients no longer match the points then, hence the return to the fit instead of the
        // menu.
        delete_points(s.input_points.data(), s.output_points.data(), s.weights.data(), s.numbers.data(),
                      &s.observations, list, n);
        return kSpliceEvaluate;
      }
      case 'r': splice_draw_all_labels(s); continue;
      case 'q': return splice_cancel(s, true);
      case 'o':
      case '\0': return kSpliceMerge;
      default: continue;
    }
  }
}

// One band of the Input window into the matching band of the Output window.
bool splice_merge_band(SpliceState& s, int input_band, int output_band, int method, double a) {
  Retoucher& r = rt();
  const RtBand& from = r.bands[size_t(input_band)];
  RtBand& to = r.bands[size_t(output_band)];
  char text[300];
  std::snprintf(text, sizeof text, "Processing %s...", to.band_name.c_str());
  show_field(MSG_PROMPT, text);
  // A band held in tiles has no pixel buffer of its own to warp from or into.
  const auto held = [](const RtBand& b) { return b.pixels.size() >= size_t(b.size_x) * size_t(b.size_y); };
  // With a width of 0 the size asked for is 0 and any buffer would pass `held`, so the widths are
  // tested too.
  if (!held(from) || !held(to) || from.size_x <= 0 || to.size_x <= 0) {
    splice_show(MSG_STATUS, "error %d in splice_it()\n", kSpliceFailed);
    // Sets the result and closes the windows, so the caller has only to stop when it gets false.
    splice_fail(s);
    return false;
  }
  // The spans say which Output pixels are replaced, and the inverse fit tells where on the Input
  // band each one lies. Sizes go in as rows, then columns.
  const int status = splice_it(from.pixels.data(), to.pixels.data(), from.size_y, from.size_x, to.size_y, to.size_x,
                               s.spans.data(), s.inverse, kSpliceModel, method, a, WARP_BYTES);
  if (status != 0) {
    splice_show(MSG_STATUS, "error %d in splice_it()\n", status);
    splice_fail(s);
    return false;
  }
  return true;
}

SpliceStep splice_merge(SpliceState& s) {
  Retoucher& r = rt();
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
  std::vector<double> inverse_residuals(s.residuals.size());
  double inverse_error = 0.0;
  // The same fit with the two point sets exchanged. It is a fit of its own and not the algebraic
  // inverse of `forward`, so its residuals and error are kept apart from those already reported.
  const int k = trans_it(s.output_points.data(), s.input_points.data(), s.weights.data(), s.points(), kSpliceModel,
                         s.inverse, inverse_residuals.data(), &inverse_error);
  if (k < 0) {
    splice_show(MSG_STATUS, "error %d in trans_it()\n", k);
    return splice_fail(s);
  }
  int method = 0;
  double a = WARP_DEFAULT_CUBIC;
  // 0 stands for no method yet, and resampling_method_of gives it for an unknown name, so both
  // cases ask again.
  while (method == 0) {
    int kind = wait_for_input(kSpliceTitle, "Enter resampling method (nn | bi | cc [nn])", WAIT_KEYIN);
    if (kind == IN_QUIT) return splice_cancel(s, true);
    if (kind == IN_RESET) return kSpliceEvaluate;
    if (kind != IN_KEYIN) continue;
    method = resampling_method_of(r.keyin);
    if (method == WARP_CUBIC) {
      kind = wait_for_input(kSpliceTitle, "Enter c.c. parameter (-2.0 -> +1.0 [-0.5])", WAIT_KEYIN);
      if (kind == IN_QUIT) return splice_cancel(s, true);
      if (kind != IN_KEYIN) {
        method = 0;  // the method prompt again
        continue;
      }
      // An empty answer keeps WARP_DEFAULT_CUBIC.
      if (r.keyin[0] != '\0') a = typed_angle(r.keyin);  // the same rule for a typed number
    } else if (method == 0) {
      char text[RT_KEYIN_SIZE + 48];
      std::snprintf(text, sizeof text, "unrecognized resampling method <%s>\n", r.keyin);
      show_field(MSG_STATUS, text);
    }
  }
  clear_field(MSG_PROMPT);
  // Comes before command_bands, which is given no window and has to find the Output bands. Its
  // band i is then paired with band i of the Input window.
  r.selected = s.output;
  make_selected_window_active();
  int outputs[3];
  const int n = command_bands(outputs);
  const RtWindow& in = r.windows[size_t(s.input)];
  for (int i = 0; i < n; ++i)
    if (!splice_merge_band(s, in.bands[i], outputs[i], method, a)) return kSpliceDone;
  set_window_modified(s.output, 1);
  show_field(MSG_STATUS, "Collecting histogram...");
  // Has to follow the last band, since the counts are taken from the pixels just written.
  collect_window_histograms();
  histogram_window_redraw();
  restore_titles();
  const int mask = splice_window_band_mask(s.output);
  refresh_band_windows(mask);
  redraw_band_windows(mask);
  clear_field(MSG_STATUS);
  restore_titles();
  r.selected = s.output;
  end_split_screen(1);
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
  s.result = 0;
  return kSpliceDone;
}

}  // namespace

void restore_titles() {
  const Retoucher& r = rt();
  // Either number may be -1, as the Output's is until that window is chosen; such an entry is
  // skipped.
  for (const int w : {r.merge_input, r.merge_output})
    if (w >= 0 && w < RT_WINDOWS && is_picture_window(r.windows[size_t(w)])) update_window_titles(splice_window_band_mask(w));
}

void draw_point_label(int index, const int* numbers, const double* points, int window) {
  Retoucher& r = rt();
  if (window < 0 || window >= RT_WINDOWS) return;
  const int row = int(points[2 * index]), column = int(points[2 * index + 1]);
  char text[16];
  std::snprintf(text, sizeof text, "%d", numbers[index]);
  // The second entry is negative when the window has no overview; the label is then drawn once.
  const int targets[2] = {window, find_overview_window(window)};
  for (const int w : targets) {
    if (w < 0) continue;
    draw_cross_mark(w, column, row);
    const int keep = r.selected;
    r.selected = w;
    int wx = 0, wy = 0;
    image_to_window_pixel(column, row, &wx, &wy);
    r.selected = keep;
    // Without a symbol font the cross still marks the point and only its number is left out.
    if (r.symbol_font >= 0)
      Draw_symbol_string(w, r.symbol_font, wx + kSpliceLabelRight, wy - kSpliceLabelAbove, text, int(std::strlen(text)));
  }
}

int splice2() {
  Retoucher& r = rt();
  SpliceState s;
  show_field(MSG_COMMAND, kSpliceTitle);
  for (int f = MSG_STATUS; f <= MSG_KEYIN; ++f) clear_field(f);
  if (!(r.display_mode & DM_SPLIT_SCR)) cmd_dual_screen_enable();
  else if (!(r.display_mode & DM_SPLIT_DECOUPLED)) cmd_split_screen_decouple();
  show_field(MSG_COMMAND, kSpliceTitle);
  s.input = select_splice_window("Select Input image window", -1);
  if (s.input < 0) {
    // No title has been changed yet, so there is nothing to restore here.
    r.merge_input = r.merge_output = -1;
    return 0;
  }
  r.merge_input = s.input;
  splice_title_window(s.input, "(Input) %s");
  s.output = select_splice_window("Select Output image window", s.input);
  if (s.output < 0) {
    restore_titles();
    r.merge_input = r.merge_output = -1;
    return 0;
  }
  r.merge_output = s.output;
  splice_title_window(s.output, "(Output) %s");
  clear_field(MSG_PROMPT);
  r.selected = s.output;
  make_selected_window_active();

  std::vector<int> vertices(size_t(2 * MERGE_MAX_VERTICES));
  int count = 0;
  // Any answer but a finished polygon asks for the area again; a quit is the one way out.
  while (input_polygon("Draw area to be spliced on Output image", vertices.data(), &count, MERGE_MAX_VERTICES, " ") != 1) {
    if (r.quit) {
      splice_cancel(s);
      r.merge_input = r.merge_output = -1;
      return 0;
    }
  }
  const int status = poly_to_rast(vertices.data(), count, &s.spans);
  if (status != 0) {
    splice_show(MSG_STATUS, "error %d in poly_to_rast()\n", status);
    restore_titles();
    r.merge_input = r.merge_output = -1;
    return kSpliceFailed;
  }
  // Given their full size here because the fitting and drawing functions get bare pointers and new
  // points are written by index. The residuals, too, take two places for each pair.
  s.input_points.assign(size_t(2 * MERGE_MAX_POINTS), 0.0);
  s.output_points.assign(size_t(2 * MERGE_MAX_POINTS), 0.0);
  s.weights.assign(size_t(2 * MERGE_MAX_POINTS), 0.0);
  s.numbers.assign(size_t(MERGE_MAX_POINTS), 0);
  s.residuals.assign(size_t(2 * MERGE_MAX_POINTS), 0.0);

  SpliceStep step = kSpliceInitial;
  while (step != kSpliceDone && !r.quit) {
    switch (step) {
      case kSpliceInitial: step = splice_initial_point(s); break;
      case kSpliceFurther: step = splice_further_point(s); break;
      case kSpliceEvaluate: step = splice_evaluate(s); break;
      case kSpliceMenu: step = splice_menu(s); break;
      case kSpliceMerge: step = splice_merge(s); break;
      case kSpliceDone: break;
    }
  }
  // A quit during a prompt comes back as IN_QUIT and the step itself cancels. This covers the flag
  // being found set between two steps, when nothing has yet closed the windows.
  if (step != kSpliceDone) splice_cancel(s);
  const int result = s.result;
  r.merge_input = r.merge_output = -1;
  return result;
}

void cmd_splice2() { splice2(); }
