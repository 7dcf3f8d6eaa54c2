// The View and Window commands (view.h) and the routines other commands share: redrawing
// a window with its split-screen partner, overview windows, the split screen, band swaps,
// mono bands, plane counts and the display rotation.
#include "retoucher/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "forms/layer.h"
#include "retoucher/blockinput.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/histogram.h"
#include "retoucher/readform.h"
#include "retoucher/render.h"
#include "retoucher/slider.h"
#include "retoucher/retoucher.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"

namespace {

constexpr int kBottomUpRowMajor = ORIENT_BOTTOM | ORIENT_ROW_MAJOR;  // 6: LL row major
// kHistogramWidth is an inclusive span: the calls pass it plus one, so the histogram window comes
// out 285 pixels wide.
constexpr int kSplitHistogramLeft = 5, kHistogramWidth = 284;
constexpr int kOverviewIconWidth = 204, kOverviewIconLift = 33;
constexpr int kFewestPlanes = 3, kNinePlanes = 9, kEightPlanes = 8;
// The answers of select_band that name a band. The band commands take any answer outside 8..10 as
// the end of the command.
constexpr int kViewAnswerRed = 8, kViewAnswerGreen = 9, kViewAnswerBlue = 10;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

bool view_window_ok(int w) { return w >= 0 && w < RT_WINDOWS; }
// A slot may hold no band at all, so the range tests must stand before the lookup. A band without
// bytes counts as absent too, and callers then skip whatever needs its size or matrix.
bool view_band_ok(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0; }

// Commands that work on the active image start here and give up on -1, which covers both an active
// index out of range and an active window that is no picture window.
int view_active() {
  const Retoucher& r = rt();
  return view_window_ok(r.active) && is_picture_window(r.windows[size_t(r.active)]) ? r.active : -1;
}

// Clears a window to black and draws a picture window whole from its bands.
void redraw_picture(int window) {
  Retoucher& r = rt();
  if (!view_window_ok(window)) return;
  const RtWindow& w = r.windows[size_t(window)];
  // draw_window_area takes no window and works on r.selected, so the selection is switched for the
  // draw and put back. That lets callers redraw a window without losing the one the user picked.
  const int keep = r.selected;
  r.selected = window;
  Set_fg_index(window, 0);
  // Fill_rect takes inclusive corners, hence the size minus one.
  Fill_rect(window, 0, 0, w.size_x - 1, w.size_y - 1);
  if (w.flags & WIN_PICTURE) draw_window_area(0, 0, w.size_x - 1, w.size_y - 1);
  r.selected = keep;
}

// Waits for a data point on a window ("select"): the window, or -1 after a reset or quit.
int select_window(const char* command, const char* prompt) {
  for (;;) {
    // Input other than a data point, reset or quit is dropped and the prompt comes up again. On a
    // data point r.selected is the window pointed at, so commands may go on to routines that work
    // on the selection.
    const int kind = wait_for_input(command, prompt, 0);
    if (kind == IN_RESET || kind == IN_QUIT) return -1;
    if (kind == IN_DATA) return rt().selected;
  }
}

void end_command() {
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}

void redraw_histogram_window() {
  if (rt().histogram_window >= 0) draw_histogram(-1, -1, -1, -1);
}

// Exchanges two band slots of a window (and of its overview).
void exchange_slots(int window, int a, int b) {
  Retoucher& r = rt();
  // An overview holds its own copy of the band slots, so it has to be swapped along with its
  // picture. Without an overview the lookup gives an index that the range test skips.
  for (int n : {window, find_overview_window(window)}) {
    if (!view_window_ok(n)) continue;
    RtWindow& w = r.windows[size_t(n)];
    std::swap(w.bands[a], w.bands[b]);
  }
}

// The mono band's swap (2: red and green, 3: red and blue) in every window with PICTURE.
void mono_swap_all(int mono) {
  // Band 1 already sits in the red slot and 0 means no mono band, so neither needs a swap. The
  // swap is its own inverse: with mono 3 the bands (4, 5, 6) become (6, 5, 4), and a second call
  // with 3 restores them.
  if (mono != 2 && mono != 3) return;
  Retoucher& r = rt();
  for (int n = 0; n < RT_WINDOWS; ++n) {
    RtWindow& w = r.windows[size_t(n)];
    if (w.flags & WIN_PICTURE) std::swap(w.bands[0], w.bands[mono - 1]);
  }
}

void move_window(int window, int x, int y, int width, int height) {
  Retoucher& r = rt();
  if (!view_window_ok(window)) return;
  // Width and height turn into inclusive corners: x 100 with width 50 ends at 149.
  Modify_win_region(window, x, y, x + width - 1, y + height - 1);
  const int keep = r.selected;
  // update_window_geometry works on the selection, so the moved window is selected while its
  // stored size and origin are refreshed. Code after a move can then rely on size_x, size_y and
  // the origin.
  r.selected = window;
  update_window_geometry();
  r.selected = keep;
}

// The image point at the middle of the selected window.
void centre_image_point(double* x, double* y) {
  // The result depends on the window's present size, zoom and offsets, so a caller that wants to
  // keep the centre must ask before it resizes the window.
  const RtWindow& w = rt().windows[size_t(rt().selected)];
  window_to_image_xy(w.size_x / 2, w.size_y / 2, x, y);
}

void plane_message(int planes) {
  // For example 8 planes give 6 shades and 216 colors, and 9 planes give 8 shades and 512 colors.
  const int shades = shades_of_planes(planes);
  char text[80];
  std::snprintf(text, sizeof text, "%d planes -- %d shades -- %d colors", planes, shades, shades * shades * shades);
  show_field(MSG_STATUS, text);
}

// Clears every picture window, rebuilds the colour map and redraws them.
void rebuild_and_redraw_all() {
  Retoucher& r = rt();
  // The windows are blanked before the map changes, so pixels drawn for the old map do not stay on
  // show under the new one. The pictures are drawn only after the map is in place.
  for (int n = 0; n < RT_WINDOWS; ++n)
    if (is_picture_window(r.windows[size_t(n)])) {
      Set_fg_index(n, 0);
      Fill_rect(n, 0, 0, r.windows[size_t(n)].size_x - 1, r.windows[size_t(n)].size_y - 1);
    }
  set_display_colour_map();
  for (int n = 0; n < RT_WINDOWS; ++n)
    if (r.windows[size_t(n)].flags & WIN_PICTURE) redraw_picture(n);
}

void set_plane_count(const char* command, int planes, bool mixed) {
  Retoucher& r = rt();
  show_field(MSG_COMMAND, command);
  show_field(MSG_STATUS, "Patience...");
  // The count and the mixed flag are stored before the rebuild, since set_display_colour_map takes
  // no arguments and has to find them in the shared state.
  r.planes = planes;
  if (mixed) r.display_mode |= DM_MIXED_VLT;
  else r.display_mode &= ~DM_MIXED_VLT;
  rebuild_and_redraw_all();
  plane_message(planes);
  clear_field(MSG_COMMAND);
}

}  // namespace

int shades_of_planes(int planes) {
  // Nine and three planes are special cases; any other count gives two less than itself, so 8
  // gives 6 and 4 gives 2. cmd_num_planes keeps the count at 3 or more, which keeps the result at
  // 2 or more.
  if (planes == kNinePlanes) return 8;
  if (planes == kFewestPlanes) return 2;
  return planes - 2;
}

int coupled_offset_y(int window, int partner) {
  const Retoucher& r = rt();
  const RtWindow& w = r.windows[size_t(window)];
  const RtWindow& p = r.windows[size_t(partner)];
  // Both window indices must be valid, as they are used unchecked above. If either red slot has no
  // band there is no orientation to compare, and the offset passes through unchanged.
  if (!view_band_ok(w.bands[0]) || !view_band_ok(p.bands[0])) return w.offset_y;
  const RtBand& a = r.bands[size_t(w.bands[0])];
  const RtBand& b = r.bands[size_t(p.bands[0])];
  // Only a difference between the two bands matters. When just one runs bottom-up, the same row
  // counts from the other edge: offset 300 in a partner band 1000 rows high becomes 700. Two bands
  // of the same kind share the offset as it is.
  const bool mirrored = (a.orientation == kBottomUpRowMajor) != (b.orientation == kBottomUpRowMajor);
  return mirrored ? b.size_y - w.offset_y : w.offset_y;
}

void clear_selected_window() {
  Retoucher& r = rt();
  // Only blanks the window. Its bands, zoom and offsets stay, so a later redraw brings the picture
  // back.
  if (!view_window_ok(r.selected)) return;
  const RtWindow& w = r.windows[size_t(r.selected)];
  Set_fg_index(r.selected, 0);
  Fill_rect(r.selected, 0, 0, w.size_x - 1, w.size_y - 1);
}

void redraw_window_and_partner() {
  Retoucher& r = rt();
  // Entry point after a change of zoom, centre or matrix: the caller selects the changed window,
  // and its coupled partner follows. The selection is the same on return.
  const int window = r.selected;
  if (!view_window_ok(window)) return;
  Set_busy_cursor_all();
  redraw_picture(window);
  RtWindow& w = r.windows[size_t(window)];
  // The partner follows only while the screens are coupled and both are picture windows. Zoom and
  // offsets are copied before its redraw, so it is drawn at the new place at once; its own former
  // view is overwritten.
  if (!(r.display_mode & DM_SPLIT_DECOUPLED) && view_window_ok(w.partner) &&
      is_picture_window(r.windows[size_t(w.partner)]) && is_picture_window(w)) {
    RtWindow& p = r.windows[size_t(w.partner)];
    p.zoom = w.zoom;
    p.offset_x = w.offset_x;
    p.offset_y = coupled_offset_y(window, w.partner);
    redraw_picture(w.partner);
  }
  r.selected = window;
  Set_normal_cursor_all();
}

// ---- Overview windows -----------------------------------------------------------------------

namespace {

// Where the overview of a picture window goes and its scale: the red band's size (exchanged
// for a column-major band, which is shown turned) fitted to the overview size, at the
// bottom left corner beside the left window of a split screen, else at the bottom right.
double overview_frame(int picture, int* x, int* y, int* width, int* height) {
  // The picture's red slot must hold a usable band, because it is read here without a check; both
  // callers test that first.
  const Retoucher& r = rt();
  const RtWindow& p = r.windows[size_t(picture)];
  const RtBand& b = r.bands[size_t(p.bands[0])];
  const bool row_major = b.orientation & ORIENT_ROW_MAJOR;
  *width = row_major ? b.size_x : b.size_y;
  *height = row_major ? b.size_y : b.size_x;
  // The width and height go in as the band's size and come back fitted, and the corner below is
  // worked out from the fitted values. The call must therefore stay ahead of the placing.
  const double scale = fit_image_to_screen(width, height);
  const int fx = Inq_frame_width(), fy = Inq_frame_height();
  const bool left_of_split = view_window_ok(p.partner) && p.origin_x < r.layout.right_half_x;
  *x = left_of_split ? fx : r.screen_w - fx - *width;
  *y = r.screen_h - fy - *height - Inq_msg_strip_height();
  return scale;
}

}  // namespace

void place_overview_window(int picture) {
  Retoucher& r = rt();
  if (!view_window_ok(picture)) return;
  // Refits an existing overview, for instance after its picture got a band of another size. It
  // sets only zoom, place and size and draws nothing itself, so the caller has to redraw.
  const int o = find_overview_window(picture);
  if (o < 0 || !view_band_ok(r.windows[size_t(picture)].bands[0])) return;
  int x = 0, y = 0, width = 0, height = 0;
  r.windows[size_t(o)].zoom = overview_frame(picture, &x, &y, &width, &height);
  move_window(o, x, y, width, height);
}

int open_overview_window(int width, int height, int x, int y) {
  Retoucher& r = rt();
  // The new window takes its partner, cut buffer flag and colour mode from r.active, not from an
  // argument, so the caller must have the right picture active. Bands and offsets are left for the
  // caller to fill in. Returns -1 if the window can't be created.
  int window = -1;
  if (Create_win_ex(kWinCaption, 0, "overview", x, y, x + width - 1, y + height - 1, &window) != 0 ||
      !view_window_ok(window))
    return -1;
  Set_win_collapse_pos(window, r.screen_w - kOverviewIconWidth,
                       r.screen_h - Inq_msg_strip_height() - kOverviewIconLift);
  Display_win(window);
  RtWindow& w = r.windows[size_t(window)];
  // Wipes whatever an earlier window with this index left behind. It has to come before
  // update_window_geometry, or the fresh size and origin would be lost.
  w = RtWindow();
  const bool cut = view_window_ok(r.active) && (r.windows[size_t(r.active)].flags & WIN_CUT_BUFFER);
  w.flags = cut ? WIN_OVERVIEW_FLAGS | WIN_CUT_BUFFER : WIN_OVERVIEW_FLAGS;
  w.zoom = 1.0;
  w.partner = int16_t(r.active);
  const int keep = r.selected;
  r.selected = window;
  update_window_geometry();
  r.selected = keep;
  if ((r.display_mode & DM_TC) && view_window_ok(r.active)) {
    int mode = 0;
    Inq_win_color_mode(r.active, &mode);
    Set_win_color_mode(window, mode);
    w.colour_mode = mode;
  }
  Set_fg_index(window, 0);
  Fill_rect(window, 0, 0, w.size_x - 1, w.size_y - 1);
  return window;
}

void open_overview() {
  Retoucher& r = rt();
  const int picture = r.selected;
  if (!view_window_ok(picture) || !is_picture_window(r.windows[size_t(picture)])) return;
  // A picture has at most one overview made this way: if there is one already, it is raised and
  // selected instead.
  const int existing = find_overview_window(picture);
  if (existing >= 0) {
    Raise_win(existing);
    r.selected = existing;
    return;
  }
  const RtWindow& p = r.windows[size_t(picture)];
  if (!view_band_ok(p.bands[0])) return;
  const RtBand& b = r.bands[size_t(p.bands[0])];
  int x = 0, y = 0, width = 0, height = 0;
  const double scale = overview_frame(picture, &x, &y, &width, &height);
  // open_overview_window reads the picture from r.active, so the picture is made active for the
  // call. The old value is restored before the failure test, so a failed creation does not change
  // the active window.
  const int keep_active = r.active;
  r.active = picture;
  const int window = open_overview_window(width, height, x, y);
  r.active = keep_active;
  if (window < 0) return;
  RtWindow& o = r.windows[size_t(window)];
  o.zoom = scale;
  // Centres the overview on the middle of the band; an odd size rounds down, so 1001 gives 500.
  o.offset_x = b.size_x >> 1;
  o.offset_y = b.size_y >> 1;
  // A copy, not a link: later swaps in the picture must be repeated here, as exchange_slots does.
  for (int s = 0; s < 3; ++s) o.bands[s] = p.bands[s];
  o.slice_band = -1;
  o.partner = int16_t(picture);
  redraw_picture(window);
  r.selected = window;
}

void cmd_display_overview() {
  show_field(MSG_COMMAND, "Display overview");
  const int window = select_window("Display overview", "Select window");
  if (window >= 0 && is_picture_window(rt().windows[size_t(window)])) open_overview();
  end_command();
}

// ---- Window commands ---------------------------------------------------------------------

void cmd_set_active_window() {
  Retoucher& r = rt();
  for (;;) {
    const int window = select_window("Set active window", "Select window");
    if (window < 0) break;
    // A data point in any other kind of window is ignored and the prompt repeated, until a picture
    // window is picked or the user resets.
    if (is_picture_window(r.windows[size_t(window)])) {
      make_selected_window_active();
      break;
    }
  }
  end_command();
}

void cmd_zoom_out_full() {
  Retoucher& r = rt();
  const int a = view_active();
  if (a < 0) return;
  // The active window is selected first because the centring and the redraw both take their window
  // from the selection. The zoom is set before center_window_data, so the data is centred at the
  // scale it will be drawn at.
  r.selected = a;
  r.windows[size_t(a)].zoom = 1.0;
  center_window_data();
  redraw_window_and_partner();
}

namespace {

void redraw_any(int window) {
  Retoucher& r = rt();
  // The index is used unchecked, so callers pass one from select_window or from a loop over the
  // window table. A window that is neither a picture nor the histogram is left as it is.
  const RtWindow& w = r.windows[size_t(window)];
  if (w.flags & WIN_PICTURE) {
    redraw_picture(window);
  } else if (window == r.histogram_window) {
    draw_histogram(-1, -1, -1, -1);
  }
}

}  // namespace

void cmd_redraw_win() {
  const int window = select_window("Redraw", "Select window");
  if (window >= 0) redraw_any(window);
  end_command();
}

void cmd_redraw_all() {
  Retoucher& r = rt();
  show_field(MSG_COMMAND, "Refresh all windows");
  const int keep = r.selected;
  for (int n = 0; n < RT_WINDOWS; ++n)
    if (r.windows[size_t(n)].flags & (WIN_PICTURE | WIN_HISTOGRAM | WIN_SPLOTS)) redraw_any(n);
  r.selected = keep;
  clear_field(MSG_COMMAND);
}

void cmd_erase_win() {
  const int window = select_window("Erase", "Select window");
  if (window >= 0) clear_selected_window();
  end_command();
}

void cmd_push_win() {
  const int window = select_window("Push to bottom", "Select window");
  // Window 0 is left in its place: the test is > 0 here and in cmd_pop_win, while erase and redraw
  // accept 0 as well.
  if (window > 0) Lower_win(window);
  end_command();
}

void cmd_pop_win() {
  const int window = select_window("Pop to top", "Select window");
  if (window > 0) Raise_win(window);
  end_command();
}

void cmd_restore_windows() {
  Retoucher& r = rt();
  show_field(MSG_COMMAND, "Restore all windows");
  for (int n = 0; n < RT_WINDOWS; ++n) {
    RtWindow& w = r.windows[size_t(n)];
    // Windows not displayed and backdrop windows are passed over. The rest are raised in index
    // order, so the highest index ends up on top.
    if (!(w.flags & WIN_DISPLAYED) || (w.flags & WIN_BACKDROP)) continue;
    Raise_win(n);
    Uncollapse_win(n);
    w.flags &= uint16_t(~WIN_COLLAPSED);
  }
  clear_field(MSG_COMMAND);
}

void cmd_reset_vlt() {
  show_field(MSG_COMMAND, "Reset VLT");
  set_display_colour_map();
  clear_field(MSG_COMMAND);
}

// ---- Split screen ---------------------------------------------------------------------------

void start_split_screen() {
  Retoucher& r = rt();
  const int a = view_active();
  if (a < 0) return;
  Set_busy_cursor_all();
  if (r.display_mode & DM_IFB) set_display_colour_map();
  Raise_win(a);
  r.selected = a;
  double cx = 0, cy = 0;
  // The image point in the middle is taken before the window is resized, because the mapping
  // depends on the window's size. It goes back in as the offset below, so the halved window still
  // shows the same spot in its centre.
  centre_image_point(&cx, &cy);
  RtWindow& w = r.windows[size_t(a)];
  const int fx = Inq_frame_width();
  const RtLayout& l = r.layout;
  // Both cases put the right edge at the split. With half_w 640 and a frame of 4, a wide window
  // runs from 4 to 644, while one 300 wide keeps its width and starts at 344.
  if (w.size_x >= l.half_w) move_window(a, fx, w.origin_y, l.half_w, w.size_y);
  else move_window(a, l.half_w + fx - w.size_x, w.origin_y, w.size_x, w.size_y);
  w.offset_x = int(cx), w.offset_y = int(cy);
  r.selected = a;
  redraw_picture(a);
  const int o = find_overview_window(a);
  if (o >= 0) {
    const RtWindow& ov = r.windows[size_t(o)];
    // The overview goes to the left edge to stay beside its picture in the left half; its row and
    // size are kept.
    move_window(o, fx, ov.origin_y, ov.size_x, ov.size_y);
    redraw_picture(o);
  }
  repaint_backdrop_windows();
  Set_normal_cursor_all();
}

void place_split_histogram() {
  Retoucher& r = rt();
  // Without a histogram window there is nothing to place. Otherwise only its column and width
  // change, and it is drawn again at the new place.
  if (r.histogram_window < 0) return;
  const RtWindow& h = r.windows[size_t(r.histogram_window)];
  move_window(r.histogram_window, r.layout.split_hist_x + kSplitHistogramLeft, h.origin_y, kHistogramWidth + 1,
              h.size_y);
  draw_histogram(-1, -1, -1, -1);
}

void end_split_screen(int move) {
  Retoucher& r = rt();
  // r.selected names the window to keep, so the caller must select it first; its partner is
  // closed. A nonzero `move` also enlarges the kept window to the full image area.
  int window = r.selected;
  if (!view_window_ok(window)) return;
  if (view_window_ok(r.active) && r.windows[size_t(window)].partner == r.active) {
    // The active window is the one closed below: the kept one becomes active.
    make_selected_window_active();
  }
  r.display_mode &= ~DM_SPLIT_SCR;
  RtWindow& w = r.windows[size_t(window)];
  // Taken as a copy, because the link in the window is cleared before the partner is closed.
  const int partner = w.partner;
  if (view_window_ok(partner) && partner != window) {
    // Both links are cut first, so close_window finds no split pair to follow.
    r.windows[size_t(partner)].partner = -1;
    w.partner = -1;
    // picture_count reads one too high while close_window runs. The two steps cancel out, so
    // afterwards the count differs only by what close_window itself did to it.
    ++r.picture_count;
    close_window(partner);
    --r.picture_count;
  }
  w.partner = -1;
  // Selected again after the close, since make_selected_window_active below takes its window from
  // the selection.
  r.selected = window;
  if (r.active != window && is_picture_window(w)) make_selected_window_active();
  if (r.display_mode & DM_IFB) set_display_colour_map();
  if (move) {
    const bool cut = view_window_ok(r.active) && (r.windows[size_t(r.active)].flags & WIN_CUT_BUFFER);
    // In cut buffer mode the window is uncollapsed and enlarged but keeps its place in the
    // stacking order.
    if (!cut) Raise_win(window);
    Uncollapse_win(window);
    w.flags &= uint16_t(~WIN_COLLAPSED);
    r.selected = window;
    double cx = 0, cy = 0;
    // As in start_split_screen, the centre is read before the move and stored as the offset after
    // it, so the enlarged window keeps its spot.
    centre_image_point(&cx, &cy);
    move_window(window, Inq_frame_width(), Inq_caption_height(), r.layout.image_w, r.layout.image_h);
    w.offset_x = int(cx), w.offset_y = int(cy);
    redraw_picture(window);
    const int o = find_overview_window(window);
    if (o >= 0) {
      const RtWindow& ov = r.windows[size_t(o)];
      move_window(o, r.screen_w - 2 * Inq_frame_width() - ov.size_x, ov.origin_y, ov.size_x, ov.size_y);
    }
    if (r.histogram_window >= 0) {
      const RtWindow& h = r.windows[size_t(r.histogram_window)];
      move_window(r.histogram_window, kSplitHistogramLeft, h.origin_y, kHistogramWidth + 1, h.size_y);
    }
  }
  redraw_histogram_window();
  repaint_backdrop_windows();
  r.selected = window;
}

void cmd_split_screen_enable() {
  Retoucher& r = rt();
  const int a = view_active();
  // Does nothing if the screen is already split, so a second call can't halve the window again.
  if (a < 0 || (r.display_mode & DM_SPLIT_SCR)) return;
  RtWindow& w = r.windows[size_t(a)];
  if (w.flags & WIN_COLLAPSED) {
    Uncollapse_win(a);
    w.flags &= uint16_t(~WIN_COLLAPSED);
  }
  r.display_mode |= DM_SPLIT_SCR;
  r.selected = a;
  start_split_screen();
  for (;;) {
    // Counted afresh on each pass, because a result of 1 alone doesn't prove that a second picture
    // was opened; only a higher count does.
    const int before = r.picture_count;
    // The coupling mode is read on each pass too: decoupled screens use the plain read form,
    // coupled ones the partner form.
    const int flags = (r.display_mode & DM_SPLIT_DECOUPLED) ? READ_FORM_READ : READ_FORM_PARTNER;
    const int result = replace_band_form(flags);
    if (r.quit) break;
    if (result == 1 && r.picture_count > before) {
      place_split_histogram();
      break;
    }
    if (result == 1 || result < 0) continue;  // read nothing new: the form again
    // The form was left without a read, so the split is undone. The original window is selected
    // again because end_split_screen keeps the selected one.
    r.selected = a;
    end_split_screen(1);
    break;
  }
  repaint_backdrop_windows();
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
  // Splitting is offered only while there is exactly one picture: off after a successful split, on
  // again after a cancelled one.
  enable_menu_command("split_screen_enable", r.picture_count == 1);
}

void cmd_dual_screen_enable() {
  // The flag must be set before the call, because cmd_split_screen_enable reads it to choose the
  // form.
  rt().display_mode |= DM_SPLIT_DECOUPLED;
  cmd_split_screen_enable();
}

void cmd_split_screen_disable() {
  Retoucher& r = rt();
  for (;;) {
    const int window = select_window("Disable split screen", "Select screen to keep");
    if (window < 0) break;
    if (is_picture_window(r.windows[size_t(window)])) {
      // The window just pointed at is still the selection, and that is the one end_split_screen
      // keeps.
      end_split_screen(1);
      break;
    }
  }
  end_command();
}

void cmd_split_screen_couple() {
  // Only the flag and the menu tick change here. The partner takes over zoom and offsets at the
  // next redraw_window_and_partner.
  rt().display_mode &= ~DM_SPLIT_DECOUPLED;
  check_menu_command("toggle_couple", 1);
}

void cmd_split_screen_decouple() {
  rt().display_mode |= DM_SPLIT_DECOUPLED;
  check_menu_command("toggle_couple", 0);
}

void cmd_toggle_couple() {
  if (rt().display_mode & DM_SPLIT_DECOUPLED) cmd_split_screen_couple();
  else cmd_split_screen_decouple();
}

// ---- Colour bands ---------------------------------------------------------------------------

namespace {

uint32_t band_on_flag(int answer) {
  // Any answer but red or green gives the blue flag, so callers check the range 8..10 first.
  return answer == kViewAnswerRed ? DM_RED_BAND_ON : answer == kViewAnswerGreen ? DM_GRN_BAND_ON : DM_BLU_BAND_ON;
}

int bands_on() {
  const uint32_t m = rt().display_mode;
  return bool(m & DM_RED_BAND_ON) + bool(m & DM_GRN_BAND_ON) + bool(m & DM_BLU_BAND_ON);
}

}  // namespace

void cmd_band_on() {
  Retoucher& r = rt();
  if (!(r.display_mode & DM_COLOR)) return;
  // Asks again until all three bands are on or the user leaves. Choosing a band that is already on
  // changes nothing and brings the prompt back.
  while (bands_on() < 3) {
    const int answer = select_band("Color band on", nullptr);
    if (answer < kViewAnswerRed || answer > kViewAnswerBlue) break;
    r.display_mode |= band_on_flag(answer);
    set_display_colour_map();
  }
  end_command();
}

void cmd_band_off() {
  Retoucher& r = rt();
  if (!(r.display_mode & DM_COLOR)) return;
  // Runs only while two or more bands are on, so the last one can't be switched off here.
  while (bands_on() >= 2) {
    const int answer = select_band("Color band off", nullptr);
    if (answer < kViewAnswerRed || answer > kViewAnswerBlue) break;
    r.display_mode &= ~band_on_flag(answer);
    set_display_colour_map();
  }
  end_command();
}

// ---- Swaps and mono ---------------------------------------------------------------------------

namespace {

// Moves the file name to the red band after a swap that left it none.
void move_file_name(int window, int other_slot) {
  // Runs after the exchange. If band 4 had the name and sat in the red slot, and unnamed band 5
  // comes in from slot `other_slot`, the name and band name move from 4 to 5. The names belong to
  // the bands, so other windows showing them see the change as well.
  Retoucher& r = rt();
  const RtWindow& w = r.windows[size_t(window)];
  // One band in both slots must stop here: there is no second band to move a name to.
  if (!view_band_ok(w.bands[0]) || !view_band_ok(w.bands[other_slot]) || w.bands[0] == w.bands[other_slot]) return;
  RtBand& red = r.bands[size_t(w.bands[0])];
  RtBand& other = r.bands[size_t(w.bands[other_slot])];
  if (!red.file_name.empty() || other.file_name.empty()) return;
  red.file_name = other.file_name;
  red.band_name = other.band_name;
  other.file_name.clear();
  other.band_name.clear();
}

void swap_selected(int a, int b, bool move_name) {
  Retoucher& r = rt();
  const int window = r.selected;
  if (!view_window_ok(window) || !is_picture_window(r.windows[size_t(window)])) return;
  // With `move_name` set, `a` must be the red slot 0, because move_file_name compares slot 0 with
  // slot `b`. The exchange has to come first, as the name is judged by the new order.
  exchange_slots(window, a, b);
  if (move_name) move_file_name(window, b);
  set_window_modified(window, 1);
}

void swap_command(const char* text, int a, int b, bool move_name) {
  Retoucher& r = rt();
  const int active = view_active();
  if (active < 0) return;
  Set_busy_cursor_all();
  show_field(MSG_COMMAND, text);
  // The command works on the active window wherever the last point was, so it is selected before
  // swap_selected reads the selection. Histogram, colour map, titles and pictures follow the swap
  // because they depend on the new order.
  r.selected = active;
  swap_selected(a, b, move_name);
  redraw_histogram_window();
  if (tool_state().mono_band || (r.display_mode & DM_TC)) set_display_colour_map();
  const RtWindow& w = r.windows[size_t(active)];
  update_window_titles(band_mask(w.bands[0], w.bands[0], w.bands[0]));
  redraw_picture(active);
  const int o = find_overview_window(active);
  if (o >= 0) redraw_picture(o);
  clear_field(MSG_COMMAND);
  Set_normal_cursor_all();
}

}  // namespace

void swap_window_red_green() { swap_selected(0, 1, true); }
void swap_window_red_blue() { swap_selected(0, 2, true); }
void swap_window_green_blue() { swap_selected(1, 2, false); }

void cmd_swap_red_green() { swap_command("Swap red and green bands", 0, 1, true); }
void cmd_swap_red_blue() { swap_command("Swap red and blue bands", 0, 2, true); }
void cmd_swap_green_blue() { swap_command("Swap green and blue bands", 1, 2, false); }

void redisplay_all_windows() {
  Retoucher& r = rt();
  const int keep_active = r.active;
  if (r.histogram_window >= 0) {
    const int hw = r.histogram_window;
    RtWindow& h = r.windows[size_t(hw)];
    Set_fg_index(hw, 0);
    Fill_rect(hw, 0, 0, h.size_x, h.size_y);
    const RtLayout& l = r.layout;
    // The histogram's height depends on the colour flag, so callers set DM_COLOR before calling.
    // Both rows are inclusive: top 10 and bottom 209 give a height of 200.
    const int bottom = (r.display_mode & DM_COLOR) ? l.hist_colour_bottom : l.hist_mono_bottom;
    move_window(hw, h.origin_x, h.origin_y, h.size_x, bottom - l.hist_top + 1);
  }
  for (int n = 0; n < RT_WINDOWS; ++n)
    if (r.windows[size_t(n)].flags & WIN_PICTURE) {
      Set_fg_index(n, 0);
      Fill_rect(n, 0, 0, r.windows[size_t(n)].size_x - 1, r.windows[size_t(n)].size_y - 1);
    }
  // The pictures are blank at this point and are drawn again only after the map, titles and
  // histogram are up to date.
  if (!(r.display_mode & DM_TC)) set_display_colour_map();
  redraw_histogram_window();
  update_window_titles(-1);
  for (int n = 0; n < RT_WINDOWS; ++n)
    if (r.windows[size_t(n)].flags & WIN_PICTURE) redraw_picture(n);
  repaint_backdrop_windows();
  r.active = keep_active;
}

int window_band_slot(int window, int slot) {
  const int mono = tool_state().mono_band;
  // Translates between the slot a band has in colour and the slot it has while a mono band is
  // swapped in. With mono 3, slot 0 gives 2, 2 gives 0 and 1 stays 1. The mapping works in both
  // directions, and windows that mono_swap_all leaves alone map to themselves.
  if (!(rt().windows[size_t(window)].flags & WIN_PICTURE) || (mono != 2 && mono != 3)) return slot;
  return slot == 0 ? mono - 1 : slot == mono - 1 ? 0 : slot;
}

void stored_band_order(int window, int out[3]) {
  // The window's bands in colour order, without touching the window: with mono 2 and slots (5, 4,
  // 6) the result is (4, 5, 6).
  const RtWindow& w = rt().windows[size_t(window)];
  for (int s = 0; s < 3; ++s) out[s] = w.bands[window_band_slot(window, s)];
}

void set_mono_band(int band) {
  Retoucher& r = rt();
  ToolState& t = tool_state();
  // The old swap is undone before the new one is made. Going from mono 2 to 3, (5, 4, 6) first
  // returns to (4, 5, 6) and then becomes (6, 5, 4); without the first step it would end as (6, 4,
  // 5) and the colour order would be lost.
  mono_swap_all(t.mono_band);
  mono_swap_all(band);
  t.mono_band = band;
  r.display_mode &= ~DM_COLOR;
  redisplay_all_windows();
}

namespace {

void to_mono(const char* text, int band) {
  Retoucher& r = rt();
  // A display that is not in colour and has no mono band chosen has nothing to switch. An earlier
  // mono choice may be replaced directly by another.
  if (!(r.display_mode & DM_COLOR) && tool_state().mono_band == 0) return;
  show_field(MSG_COMMAND, text);
  set_mono_band(band);
  clear_field(MSG_COMMAND);
}

}  // namespace

void cmd_red_to_mono() { to_mono("Red to mono", 1); }
void cmd_green_to_mono() { to_mono("Green to mono", 2); }
void cmd_blue_to_mono() { to_mono("Blue to mono", 3); }

void cmd_mono_to_color() {
  Retoucher& r = rt();
  ToolState& t = tool_state();
  if (t.mono_band == 0) return;
  show_field(MSG_COMMAND, "Mono to color");
  r.display_mode |= DM_COLOR;
  // The swap needs the old mono band, so it has to be undone before the field is cleared.
  mono_swap_all(t.mono_band);
  t.mono_band = 0;
  redisplay_all_windows();
  clear_field(MSG_COMMAND);
}

// ---- Planes -------------------------------------------------------------------------------------

void cmd_eight_planes() {
  if (!(rt().display_mode & DM_IFB)) return;
  set_plane_count("Eight plane display", kEightPlanes, true);
}

void cmd_nine_planes() {
  Retoucher& r = rt();
  // Nine planes also need a screen with that many; the eight plane command asks only for DM_IFB.
  if (!(r.display_mode & DM_IFB) || r.screen_planes < kNinePlanes) return;
  set_plane_count("Nine plane display", kNinePlanes, false);
}

// ---- Transformation matrices ------------------------------------------------------------------

void set_band_rotation(double degrees) {
  Retoucher& r = rt();
  const int a = view_active();
  if (a < 0) return;
  const RtWindow& w = r.windows[size_t(a)];
  if (!view_band_ok(w.bands[0])) return;
  RtBand& red = r.bands[size_t(w.bands[0])];
  const double rad = degrees * kDegreesToRadians;
  // The angle replaces the rotation entries and is not added to them: 30 given twice is still 30.
  // For 90 degrees entries 0, 1, 4 and 5 come to about 0, 1, -1 and 0.
  red.matrix[0] = std::cos(rad), red.matrix[1] = std::sin(rad);
  red.matrix[4] = -std::sin(rad), red.matrix[5] = std::cos(rad);
  apply_orientation(w.bands[0]);
  // The other bands copy the red band's entries after apply_orientation has run on it, so all
  // three turn alike. A slot that shares the red band is skipped, as it is already done.
  for (int s = 1; s < 3; ++s) {
    if (!view_band_ok(w.bands[s]) || w.bands[s] == w.bands[0]) continue;
    RtBand& b = r.bands[size_t(w.bands[s])];
    for (int i : {0, 1, 4, 5}) b.matrix[i] = red.matrix[i];
  }
}

namespace {

void reset_matrices(bool orientation) {
  Retoucher& r = rt();
  const int a = view_active();
  if (a < 0) return;
  const RtWindow& w = r.windows[size_t(a)];
  for (int s = 0; s < 3; ++s) {
    if (!view_band_ok(w.bands[s])) continue;
    // Stored before the matrix is reset, so that reset_band_matrix works with the new orientation.
    if (orientation) r.bands[size_t(w.bands[s])].orientation = ORIENT_NEW_BAND;
    reset_band_matrix(w.bands[s]);
  }
  r.selected = a;
  redraw_window_and_partner();
}

}  // namespace

void cmd_clear_xform_mtx() { reset_matrices(false); }
void cmd_clear_orientation() { reset_matrices(true); }

void cmd_set_xform_mtx() {
  Retoucher& r = rt();
  const int a = view_active();
  if (a < 0) {
    show_field(MSG_STATUS, "No image present");
    beep(2);
    return;
  }
  int kind = 0;
  // Data points are ignored here; only a typed line or leaving ends the wait.
  do {
    kind = wait_for_input("Rotate on display", "Enter counter-clockwise rotation angle (deg.)", WAIT_KEYIN);
  } while (kind != IN_KEYIN && kind != IN_RESET && kind != IN_QUIT);
  if (kind == IN_KEYIN) {
    // atof gives 0 for text that is no number, while "inf" and "nan" parse as such and would
    // spread through the matrix if the test below did not catch them.
    const double angle = std::atof(r.keyin);
    // A typed value that is no finite number turns nothing.
    set_band_rotation(std::isfinite(angle) ? angle : 0.0);
    // The wait may have changed the selection, so the window chosen at the start is selected again
    // for the redraw.
    r.selected = a;
    redraw_window_and_partner();
  }
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
}

// ---- Centre, area, fit and zoom ---------------------------------------------------------------

namespace {

constexpr int kDetailSize = 256, kDetailX = 900, kDetailY = 100;
constexpr double kDetailMinZoom = 3.0;
constexpr int kPlanesLength = 140;

// The picture window a point in the selected window works on: the window itself, or the
// picture window of an overview; -1 for any other window.
int picture_of_selected() {
  const Retoucher& r = rt();
  if (!view_window_ok(r.selected)) return -1;
  const RtWindow& w = r.windows[size_t(r.selected)];
  if (is_picture_window(w)) return r.selected;
  if ((w.flags & WIN_OVERVIEW) && view_window_ok(w.partner) && is_picture_window(r.windows[size_t(w.partner)]))
    return w.partner;
  return -1;
}

// Centres picture window `window` on an image pixel and redraws it with its partner.
void centre_on(int window, int x, int y) {
  Retoucher& r = rt();
  // Selects the picture for good, not just for the call: when the point came from an overview, the
  // selection moves from the overview to its picture.
  r.selected = window;
  set_window_centre(x, y);
  redraw_window_and_partner();
}

// The image pixel under the pointer and the picture window it lies in; false elsewhere.
bool pointer_image_pixel(int* window, int* x, int* y) {
  Retoucher& r = rt();
  int w = -1, px = 0, py = 0, inside = 0;
  // The first query finds the window, the second gives the position inside it.
  if (Inq_mouse_on_screen(&w, &px, &py, &inside) != 0 || !inside || !view_window_ok(w)) return false;
  if (Inq_mouse_in_win(w, &px, &py, &inside) != 0 || !inside) return false;
  const int keep = r.selected;
  r.selected = w;
  const int picture = picture_of_selected();
  // Converted while the pointed window is still selected, because an overview has its own zoom and
  // offsets. Only then does the selection pass to the picture; on failure the old one returns and
  // x and y are not set.
  if (picture >= 0) window_to_image_pixel(px, py, x, y);
  r.selected = picture >= 0 ? picture : keep;
  *window = picture;
  return picture >= 0;
}

// Zoom in or out about clicked points until a reset or quit.
void zoom_about_points(const char* command, double factor) {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input(command, "Select zoom center point", 0);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    if (kind != IN_DATA) continue;
    int x = 0, y = 0;
    // The point is converted before the zoom changes and while the clicked window is selected;
    // afterwards the same click would give a different image pixel.
    window_to_image_pixel(r.last_x, r.last_y, &x, &y);
    const int picture = picture_of_selected();
    if (picture < 0) continue;
    // The factor is applied at each click, so three clicks of zoom in magnify eight times.
    r.windows[size_t(picture)].zoom *= factor;
    centre_on(picture, x, y);
  }
  end_command();
}

}  // namespace

void zoom_to_area(int x0, int y0, int x1, int y1) {
  Retoucher& r = rt();
  if (!view_window_ok(r.selected) || !(r.windows[size_t(r.selected)].flags & WIN_PICTURE)) return;
  double ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
  // Three corners of the area are taken into the image to measure its two sides. Working with side
  // lengths instead of x and y differences keeps the size right when the image is shown rotated.
  window_to_image_xy(x0, y0, &ax, &ay);
  window_to_image_xy(x1, y0, &bx, &by);
  window_to_image_xy(x0, y1, &cx, &cy);
  double w = std::hypot(bx - ax, by - ay), h = std::hypot(cx - ax, cy - ay);
  // An area without width or height counts as one pixel, which avoids a division by zero below.
  if (w == 0.0) w = 1.0;
  if (h == 0.0) h = 1.0;
  int mx = 0, my = 0;
  // The midpoint comes out the same whichever corner was given first: 10 and 13 give 13 + (-3 >>
  // 1) = 11.
  window_to_image_pixel(std::max(x0, x1) + ((std::min(x0, x1) - std::max(x0, x1)) >> 1),
                        std::max(y0, y1) + ((std::min(y0, y1) - std::max(y0, y1)) >> 1), &mx, &my);
  const int picture = picture_of_selected();
  if (picture < 0) return;
  RtWindow& p = r.windows[size_t(picture)];
  // The smaller ratio makes the whole area fit. A window of 800 x 600 and an area of 100 x 50
  // image pixels give min(8, 12) = 8. The sides and the middle were measured with the old zoom, so
  // this line must come after them.
  p.zoom = std::min(p.size_x / w, p.size_y / h);
  centre_on(picture, mx, my);
}

void cmd_center() {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input("Center", "Select center point", WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    int window = -1, x = 0, y = 0;
    if (kind == IN_KEYIN) {
      int a = 0, b = 0;
      // Two typed numbers centre the active window on that pixel. An empty line takes the pixel
      // under the pointer instead, and other text is ignored. The command goes on until a reset or
      // quit.
      if (std::sscanf(r.keyin, "%d %d", &a, &b) == 2) {
        if (view_active() >= 0) centre_on(view_active(), a, b);
      } else if (r.keyin[0] == '\0' && pointer_image_pixel(&window, &x, &y)) {
        centre_on(window, x, y);
      }
    } else if (kind == IN_DATA) {
      // As in zoom_about_points, the click is converted in its own window first, so a point in an
      // overview centres the picture it belongs to.
      window_to_image_pixel(r.last_x, r.last_y, &x, &y);
      window = picture_of_selected();
      if (window >= 0) centre_on(window, x, y);
    }
  }
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
}

void cmd_area() {
  Retoucher& r = rt();
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  if (get_block("Area", &x0, &y0, &x1, &y1) && view_window_ok(r.selected) &&
      (r.windows[size_t(r.selected)].flags & WIN_PICTURE))
    zoom_to_area(x0, y0, x1, y1);
  end_command();
}

void cmd_fit() {
  Retoucher& r = rt();
  const int a = view_active();
  if (a < 0 || !view_band_ok(r.windows[size_t(a)].bands[0])) return;
  const RtBand& b = r.bands[size_t(r.windows[size_t(a)].bands[0])];
  r.selected = a;
  // Starts as an empty box that the first corner replaces. All four corners are needed, since with
  // a rotated image any of them may be the outermost.
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const auto& [ix, iy] : {std::pair{0, 0}, {0, b.size_y}, {b.size_x, 0}, {b.size_x, b.size_y}}) {
    int wx = 0, wy = 0;
    image_to_window_xy(ix, iy, &wx, &wy);
    x0 = std::min(x0, wx), y0 = std::min(y0, wy), x1 = std::max(x1, wx), y1 = std::max(y1, wy);
  }
  // The box is in window coordinates and may reach beyond the window. An upright 1000 x 500 image
  // in an 800 x 600 window gives a zoom of min(0.8, 1.2) = 0.8.
  zoom_to_area(x0, y0, x1, y1);
}

void cmd_zoom_in() { zoom_about_points("Zoom in", 2.0); }
void cmd_zoom_out() { zoom_about_points("Zoom out", 0.5); }

// ---- Plane count ------------------------------------------------------------------------------

void cmd_num_planes() {
  Retoucher& r = rt();
  const int a = view_active();
  if (!(r.display_mode & DM_IFB) || a < 0) return;
  const RtWindow& w = r.windows[size_t(a)];
  double value = r.planes;
  if (get_slider_value(w.origin_x, w.origin_y, kFewestPlanes, r.screen_planes, &value, kPlanesLength, 1,
                       "# Planes", nullptr, "N plane display", "Select number of planes")) {
    // The slider's value is cut to a whole number. The inner max keeps the upper limit from
    // falling below the lower one, which std::clamp requires.
    const int planes = std::clamp(int(value), kFewestPlanes, std::max(kFewestPlanes, r.screen_planes));
    show_field(MSG_STATUS, "Patience...");
    r.planes = planes;
    // Only nine planes clear the mixed flag; with other counts it stays as it was.
    if (planes == kNinePlanes) r.display_mode &= ~DM_MIXED_VLT;
    rebuild_and_redraw_all();
    plane_message(planes);
  }
  end_command();
}

// ---- Detail window ----------------------------------------------------------------------------

void cmd_detail_win() {
  Retoucher& r = rt();
  for (;;) {
    const int kind = wait_for_input("Detail window", "Select center point", 0);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    // Only a point in a picture window opens the detail window; anything else brings the prompt
    // back.
    if (kind != IN_DATA || !view_window_ok(r.selected) || !is_picture_window(r.windows[size_t(r.selected)]))
      continue;
    const int source = r.selected;
    int fx = 0, fy = 0;
    window_to_file_pixel(r.last_x, r.last_y, &fx, &fy);
    const double zoom = std::max(2.0 * r.windows[size_t(source)].zoom, kDetailMinZoom);
    // The number of image pixels that fill the 256 pixel window, rounded up. A source zoom of 2
    // gives 4 and so 64 pixels; a source zoom of 1 is raised to the minimum of 3 and gives 86.
    const int area = int(std::ceil(kDetailSize / zoom));
    // The window's place held on the screen, whatever its size.
    const int x = std::clamp(kDetailX, 0, std::max(0, r.screen_w - kDetailSize));
    const int y = std::clamp(kDetailY, 0, std::max(0, r.screen_h - Inq_msg_strip_height() - kDetailSize));
    open_detail_window(x, y, kDetailSize, kDetailSize, area, area, fx, fy, kDetailMinZoom, source);
    break;
  }
  end_command();
}
