// retoucher's window and band records at work: band bookkeeping, the picture window's
// coordinate conversions through zoom, data offset and its red band's matrix, the
// routines that open, name, activate and close windows, and the records' debug dumps.
#include "retoucher/windows.h"
#include "retoucher/cutpaste.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "forms/layer.h"
#include "retoucher/bands.h"
#include "retoucher/commands.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/colourmap.h"
#include "retoucher/histogram.h"
#include "retoucher/refetch.h"
#include "retoucher/render.h"

namespace {

constexpr int kMatrixSize = 4;
constexpr char kActivePrefix[] = "ACTIVE ";

bool valid_window(int w) { return w >= 0 && w < RT_WINDOWS; }
bool valid_band(int b) { return b >= 0 && b < RT_BANDS; }

// The selected window is the one the conversions and geometry routines work on; the active window
// is the one titled ACTIVE. The two can differ for a while, so code that needs a certain window
// sets r.selected first.
RtWindow* selected_window() {
  Retoucher& r = rt();
  return valid_window(r.selected) ? &r.windows[size_t(r.selected)] : nullptr;
}

// Slot 0 decides the geometry of the whole window. The pointer leads into the band record itself,
// and a window without a red band gets the identity.
const double* red_matrix(const RtWindow& w) {
  static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return valid_band(w.bands[0]) ? rt().bands[size_t(w.bands[0])].matrix : identity;
}

void set_identity(double* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % (kMatrixSize + 1)) == 0 ? 1.0 : 0.0;
}

// The prefix goes only into the title shown, never into w.name, so deactivating a window can
// restore the plain name.
void set_title(int window, bool active) {
  RtWindow& w = rt().windows[size_t(window)];
  const std::string title = active ? kActivePrefix + w.name : w.name;
  Set_win_name(window, title.c_str());
}

}  // namespace

// Replaces the record by a default one but carries the orientation over. The matrix becomes the
// plain identity, without the orientation worked in; reset_band_matrix does that.
void clear_band(int band) {
  if (!valid_band(band)) return;
  RtBand& b = rt().bands[size_t(band)];
  const uint8_t orientation = b.orientation;
  b = RtBand();
  b.orientation = orientation;
  set_identity(b.matrix);
}

// A byte count of 0 marks a free record, which is left untouched.
void free_band(int band) {
  if (!valid_band(band)) return;
  if (rt().bands[size_t(band)].bytes > 0) clear_band(band);
}

// Frees the bands that no other picture window shows in the same slot. The window's own band
// numbers are left standing, so the caller must clear them or reset the record afterwards.
void free_window_bands(int window) {
  Retoucher& r = rt();
  if (!valid_window(window) || !is_picture_window(r.windows[size_t(window)])) return;
  const RtWindow& w = r.windows[size_t(window)];
  for (int slot = 0; slot < 3; ++slot) {
    const int band = w.bands[slot];
    if (!valid_band(band)) continue;
    // A grey window shows its band in every slot: freed once.
    bool shown_before = false;
    for (int s = 0; s < slot; ++s) shown_before |= w.bands[s] == band;
    if (shown_before) continue;
    bool shared = false;
    // If windows 2 and 5 both have band 4 in the red slot, closing 2 keeps the band. Closing 5
    // later frees it, because by then window 2 no longer lists it.
    for (int o = 0; o < RT_WINDOWS; ++o)
      if (o != window && is_picture_window(r.windows[size_t(o)]) &&
          r.windows[size_t(o)].bands[slot] == band)
        shared = true;
    if (!shared) free_band(band);
  }
}

// Returns RT_BANDS or more when nothing is free, so the result must be tested before use as an
// index. Nothing is reserved: a second search from the same start finds the same band until its
// byte count is set.
int find_free_band(int start) {
  if (start >= RT_BANDS) return start;
  for (int b = std::max(start, 0); b < RT_BANDS; ++b)
    if (rt().bands[size_t(b)].bytes == 0) return b;
  return RT_BANDS;
}

int band_mask(int red, int green, int blue) {
  // Bands 3, 4 and -1 give 8 | 16 | 1 = 25. A missing band shares bit 0 with band 0, and numbers
  // from 16 up wrap round, so a match means a window may show the band, not that it does.
  auto bit = [](int b) { return b < 0 ? 1 : 1 << (b & 15); };
  return (bit(red) | bit(green) | bit(blue)) & 0xFFFF;
}

// An overview has no modified state of its own here: the mark goes to the picture window it
// belongs to, or nowhere if that number is not valid.
void set_window_modified(int window, int value) {
  Retoucher& r = rt();
  if (!valid_window(window)) return;
  RtWindow& w = r.windows[size_t(window)];
  if (w.flags & WIN_OVERVIEW) {
    if (valid_window(w.partner)) r.windows[size_t(w.partner)].modified = uint16_t(value);
    return;
  }
  w.modified = uint16_t(value);
}

// The identity has to come first, because apply_orientation changes the matrix in place and a
// second application would add to the first.
void reset_band_matrix(int band) {
  if (!valid_band(band)) return;
  set_identity(rt().bands[size_t(band)].matrix);
  apply_orientation(band);
}

// Mirrors and transposes the first two matrix columns. From the identity, a bottom-up row-major
// band gets m[5] = -1. A column-major band with no mirroring gets m[1] = m[4] = 1 and zeros on the
// diagonal. The sign changes precede the swap because they refer to the columns as they stood
// before it.
void apply_orientation(int band) {
  if (!valid_band(band)) return;
  RtBand& b = rt().bands[size_t(band)];
  double* m = b.matrix;
  for (int row = 0; row < 3; ++row) {
    if (b.orientation & ORIENT_RIGHT) m[row * 4 + 0] = -m[row * 4 + 0];
    if (b.orientation & ORIENT_BOTTOM) m[row * 4 + 1] = -m[row * 4 + 1];
    if (!(b.orientation & ORIENT_ROW_MAJOR)) std::swap(m[row * 4 + 0], m[row * 4 + 1]);
  }
}

// Undoes image_to_window_xy by using the transposed 2 x 2 part of the matrix, which is its inverse
// only for rotations and mirrorings. Scale must therefore stay in zoom, which may not be 0. With
// the identity, a width of 400, zoom 2 and offset 100, window x 260 gives 60 / 2 + 100 = 130.
void window_to_image_xy(int wx, int wy, double* x, double* y) {
  const RtWindow* w = selected_window();
  if (!w || !(w->flags & WIN_PICTURE)) {
    *x = 0, *y = 0;
    return;
  }
  const double* m = red_matrix(*w);
  const double dx = wx - (w->size_x >> 1), dy = wy - (w->size_y >> 1);
  *x = (m[0] * dx + m[4] * dy) / w->zoom + w->offset_x;
  *y = (m[1] * dx + m[5] * dy) / w->zoom + w->offset_y;
}

// Truncation is towards zero, so positions between -1 and 0 also give pixel 0. Callers that care
// about the border need window_to_image_xy.
void window_to_image_pixel(int wx, int wy, int* x, int* y) {
  double fx = 0, fy = 0;
  window_to_image_xy(wx, wy, &fx, &fy);
  *x = int(std::trunc(fx)), *y = int(std::trunc(fy));
}

// Adds the band's place in its file: with an increment of 4 and a file area starting at 100, image
// column 25 is file column 200. Without a red band the image pixel is returned as it is.
void window_to_file_pixel(int wx, int wy, int* x, int* y) {
  window_to_image_pixel(wx, wy, x, y);
  const RtWindow* w = selected_window();
  if (!w || !valid_band(w->bands[0])) return;
  const RtBand& b = rt().bands[size_t(w->bands[0])];
  if (b.increment > 1) *x *= b.increment, *y *= b.increment;
  *x += b.file_area[0], *y += b.file_area[1];
}

// The data offset is the image point shown at the window's middle. With the identity, a width of
// 400, zoom 2 and offset 100, image x 130 lands at 2 * 30 + 200 = 260.
void image_to_window_xy(double x, double y, int* wx, int* wy) {
  const RtWindow* w = selected_window();
  if (!w || !(w->flags & WIN_PICTURE)) {
    *wx = 0, *wy = 0;
    return;
  }
  const double* m = red_matrix(*w);
  const double dx = x - w->offset_x, dy = y - w->offset_y;
  *wx = int(std::trunc(w->zoom * (m[0] * dx + m[1] * dy) + (w->size_x >> 1)));
  *wy = int(std::trunc(w->zoom * (m[4] * dx + m[5] * dy) + (w->size_y >> 1)));
}

void image_to_window_pixel(int x, int y, int* wx, int* wy) { image_to_window_xy(x, y, wx, wy); }

void file_to_window_pixel(int fx, int fy, int* wx, int* wy) {
  const RtWindow* w = selected_window();
  int x = fx, y = fy;
  if (w && valid_band(w->bands[0])) {
    const RtBand& b = rt().bands[size_t(w->bands[0])];
    // An increment below 1 counts as 1, which also avoids a division by zero. Integer division
    // gathers the skipped file pixels: with increment 4 and start 100, file columns 200 to 203 all
    // map to image column 25.
    const int n = b.increment > 1 ? b.increment : 1;
    x = (fx - b.file_area[0]) / n;
    y = (fy - b.file_area[1]) / n;
  }
  image_to_window_pixel(x, y, wx, wy);
}

// World y grows upwards and rows grow downwards, hence the reversed difference. With a pixel size
// of 30 and origin_y 3000, y = 2910 is row 3. The size must not be 0.
void world_to_image_pixel(double size, double origin_x, double origin_y, double x, double y,
                          int* px, int* py) {
  *px = int(std::trunc((x - origin_x) / size));
  *py = int(std::trunc((origin_y - y) / size));
}

void center_window_data() {
  RtWindow* w = selected_window();
  if (!w || !valid_band(w->bands[0])) return;
  const RtBand& b = rt().bands[size_t(w->bands[0])];
  // The offsets are in image pixels and name the point at the window's middle, so half the band's
  // size centres it at every zoom.
  w->offset_x = b.size_x >> 1;
  w->offset_y = b.size_y >> 1;
}

// Only shrinks, and returns the scale used. The smaller ratio wins so that both sides fit: 1000 x
// 500 in a 400 x 400 space has ratios 0.4 and 0.8, and becomes 400 x 200 with scale 0.4.
double fit_image_to_screen(int* width, int* height) {
  const RtLayout& l = rt().layout;
  if (*width <= l.overview_w && *height <= l.overview_h) return 1.0;
  const double a = double(l.overview_w) / *width, b = double(l.overview_h) / *height;
  if (b > a) {
    *width = l.overview_w;
    *height = int(*height * a);
    return a;
  }
  *width = int(*width * b);
  *height = l.overview_h;
  return b;
}

void update_window_geometry() {
  RtWindow* w = selected_window();
  if (!w) return;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // If the region cannot be read, the record keeps its former geometry. The corners are inclusive,
  // hence the + 1 in the sizes below.
  if (Inq_win_region(rt().selected, &x0, &y0, &x1, &y1) != 0) return;
  w->origin_x = x0, w->origin_y = y0;
  w->size_x = x1 - x0 + 1, w->size_y = y1 - y0 + 1;
}

// Returns the new window, selected and active, or -1. The window number also serves as the index
// of its record, which is why a number outside the table counts as failure.
int open_picture_window(int width, int height, int x, int y) {
  Retoucher& r = rt();
  ++r.picture_count;
  deactivate_active_window();
  int window = -1;
  if (Create_win_ex(kWinSizingFrame | kWinCaption, 0, "ACTIVE", x, y, x + width - 1, y + height - 1,
                    &window) != 0 ||
      !valid_window(window)) {
    --r.picture_count;
    return -1;
  }
  r.selected = window;
  Set_win_button_modes(window, 1);
  Display_win(window);
  Set_busy_cursor(window);
  r.active = window;
  RtWindow& w = r.windows[size_t(window)];
  // The slot may still hold values of an earlier window, so it is reset before anything is filled
  // in. update_window_geometry then works on r.selected, which must already be this window.
  w = RtWindow();
  w.flags = WIN_PICTURE_FLAGS;
  update_window_geometry();
  w.area[0] = 0, w.area[1] = 0, w.area[2] = RT_AREA_ALL, w.area[3] = RT_AREA_ALL;
  Set_fg_index(window, 0);
  Fill_rect(window, 0, 0, w.size_x - 1, w.size_y - 1);
  // The split screen can be started only while exactly one picture window is open, so opening and
  // closing both bring the menu entry up to date.
  enable_menu_command("split_screen_enable", r.picture_count == 1);
  return window;
}

void close_window(int window) {
  Retoucher& r = rt();
  if (!valid_window(window)) return;
  RtWindow& w = r.windows[size_t(window)];
  // The cut-buffer window's pixels go back into the cut buffer; its band records are freed.
  if (w.flags & WIN_CUT_BUFFER) close_cut_window(window);
  else free_window_bands(window);
  // r.closing suppresses one Delete_win call and is cleared at once, so an overview closed further
  // down is deleted normally.
  if (r.closing) r.closing = false;
  else Delete_win(window);
  // Flags and partner are saved because the record is emptied before the follow-up work. The
  // searches below must no longer find this window as an open picture.
  const uint16_t flags = w.flags;
  const int partner = w.partner;
  w.flags = 0;
  w.bands[0] = w.bands[1] = w.bands[2] = -1;
  if ((flags & (WIN_PICTURE | WIN_OVERVIEW)) == WIN_PICTURE) {
    --r.picture_count;
    // The overview goes with its picture. Its own flags keep it out of this block, so the
    // recursion ends after one level.
    const int overview = find_overview_window(window);
    if (overview >= 0) close_window(overview);
    // In a split screen the selection passes to the other half. Otherwise a closed active window
    // hands over to another picture window.
    if (valid_window(partner) && !(flags & WIN_CUT_BUFFER)) {
      r.selected = partner;
    } else if (window == r.active) {
      activate_next_picture_window();
    }
    enable_menu_command("split_screen_enable", r.picture_count == 1);
  }
  // Forgetting the number here keeps later updates from reaching a closed window, or a new one
  // that is given the same number.
  if (window == r.histogram_window) {
    r.histogram_window = -1;
    check_menu_command("toggle_hist", 0);
  }
  if (window == r.source_histogram_window) r.source_histogram_window = -1;
  if (window == r.splot_window) r.splot_window = -1;
}

void close_overview_window(int window) { close_window(window); }

void close_image_window(int window) { close_window(window); }

void close_image_windows() {
  Retoucher& r = rt();
  int backdrop = 0;
  for (int n = 1; n < RT_WINDOWS; ++n) {
    RtWindow& w = r.windows[size_t(n)];
    if (w.flags == 0) continue;
    if (w.flags & WIN_BACKDROP) {
      backdrop = n;
      continue;
    }
    w.partner = -1;
    // Each record is reset as soon as its window is gone, so a band shared by several windows in
    // one slot is freed with the last of them.
    if (!(w.flags & WIN_CUT_BUFFER)) free_window_bands(n);
    Delete_win(n);
    w = RtWindow();
  }
  r.active = -1;
  r.histogram_window = r.source_histogram_window = r.splot_window = -1;
  // The backdrop has to be selected before clear_backdrop_window, which paints whichever window is
  // selected.
  r.selected = backdrop;
  r.picture_count = 0;
  clear_backdrop_window();
  Flush_refresh_events();
}

void clear_backdrop_window() {
  Retoucher& r = rt();
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!valid_window(r.selected) || Inq_win_region(r.selected, &x0, &y0, &x1, &y1) != 0) return;
  Set_fg_index(r.selected, 0);
  Fill_rect(r.selected, 0, 0, x1 - x0, y1 - y0);
}

void repaint_backdrop_windows() {
  Retoucher& r = rt();
  // Clearing works through the selection, so the caller's selection is kept and put back.
  const int keep = r.selected;
  for (int n = 0; n < RT_WINDOWS; ++n)
    if (r.windows[size_t(n)].flags & WIN_BACKDROP) {
      r.selected = n;
      clear_backdrop_window();
    }
  r.selected = keep;
  Flush_refresh_events();
}

// Leaves the title of the previously active window alone, so deactivate_active_window must run
// first. An open histogram window is tied to the new active window through its partner.
void activate_selected_window() {
  Retoucher& r = rt();
  RtWindow* w = selected_window();
  if (!w || !is_picture_window(*w)) return;
  r.active = r.selected;
  if (valid_window(r.histogram_window)) r.windows[size_t(r.histogram_window)].partner = int16_t(r.active);
  if (!(w->flags & WIN_BACKDROP)) set_title(r.active, true);
}

// Changes only the title; r.active stays as it is. The flags test skips a window whose record was
// already closed.
void deactivate_active_window() {
  Retoucher& r = rt();
  if (!valid_window(r.active) || r.windows[size_t(r.active)].flags == 0) return;
  set_title(r.active, false);
}

// Does nothing when the window is already active, which saves redrawing. The old title must be
// reset first, because activation overwrites r.active. The histogram and the splot window are then
// brought up to date.
void make_selected_window_active() {
  Retoucher& r = rt();
  RtWindow* w = selected_window();
  if (!w || !is_picture_window(*w) || r.selected == r.active) return;
  deactivate_active_window();
  activate_selected_window();
  draw_histogram(-1, -1, -1, -1);
  if (valid_window(r.splot_window)) {
    const RtWindow& s = r.windows[size_t(r.splot_window)];
    update_splot_window(0, 0, s.size_x - 1, s.size_y - 1);
  }
}

void activate_next_picture_window() {
  Retoucher& r = rt();
  // With no active window, make_selected_window_active neither returns early nor retitles the
  // window that was just closed.
  r.active = -1;
  for (int n = RT_WINDOWS - 1; n >= 0; --n)
    if (is_picture_window(r.windows[size_t(n)])) {
      r.selected = n;
      make_selected_window_active();
      return;
    }
  // The numbers are copied first because close_window sets these fields to -1. This point is
  // reached only when no picture window is left.
  const int windows[3] = {r.histogram_window, r.source_histogram_window, r.splot_window};
  for (int n : windows)
    if (valid_window(n)) {
      r.selected = n;
      close_window(n);
    }
  enable_menu_command("split_screen_enable", 0);
}

// A missing or empty band is passed on as a null plane with an empty name. The pointers lead into
// the band records and hold only as long as those are not changed.
void update_splot_window(int x0, int y0, int x1, int y1) {
  Retoucher& r = rt();
  if (!valid_window(r.splot_window) || r.windows[size_t(r.splot_window)].flags == 0) return;
  if (!valid_window(r.active) || !is_picture_window(r.windows[size_t(r.active)])) return;
  const RtWindow& a = r.windows[size_t(r.active)];
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  const char* names[3] = {"", "", ""};
  for (size_t c = 0; c < 3; ++c) {
    const int b = a.bands[c];
    if (b < 0 || b >= RT_BANDS || r.bands[size_t(b)].bytes == 0) continue;
    const RtBand& band = r.bands[size_t(b)];
    if (!band.pixels.empty()) planes[c] = band.pixels.data();
    names[c] = band.band_name.c_str();
  }
  splot_update(r.splot_window, x0, y0, x1, y1, planes[0], planes[1], planes[2], names, a.area);
}

void splot_update(int, int, int, int, int, const uint8_t*, const uint8_t*, const uint8_t*, const char* const[3],
                  const int32_t[4]) {}

// The flag has to be tested along with the partner, since an ordinary picture window uses partner
// for the other half of a split screen. Returns -1 when there is none.
int find_overview_window(int window) {
  const Retoucher& r = rt();
  for (int n = 0; n < RT_WINDOWS; ++n) {
    const RtWindow& w = r.windows[size_t(n)];
    if ((w.flags & WIN_OVERVIEW) && w.partner == window && n != window) return n;
  }
  return -1;
}

// In colour mode, bands named b4, b3 and b2 give "b4-b3-b2". The blue name is added only after a
// green one, and outside colour mode the red name stands alone. The title on screen changes only
// with set_title.
void make_window_name(int window) {
  Retoucher& r = rt();
  if (!valid_window(window)) return;
  RtWindow& w = r.windows[size_t(window)];
  auto name_of = [&](int slot) {
    const int b = w.bands[slot];
    return valid_band(b) ? r.bands[size_t(b)].band_name : std::string();
  };
  w.name = name_of(0);
  if (r.display_mode & DM_COLOR) {
    const std::string green = name_of(1);
    if (!green.empty()) {
      w.name += "-" + green;
      const std::string blue = name_of(2);
      if (!blue.empty()) w.name += "-" + blue;
    }
  }
}

void update_window_titles(int mask) {
  Retoucher& r = rt();
  for (int n = RT_WINDOWS - 1; n >= 0; --n) {
    const RtWindow& w = r.windows[size_t(n)];
    if (!is_picture_window(w) || !(band_mask(w.bands[0], w.bands[1], w.bands[2]) & mask)) continue;
    make_window_name(n);
    set_title(n, n == r.active);
  }
}

// ---- debug dumps ------------------------------------------------------------------------

void cmd_debug_display_mode() {
  // A label's place in the table is its bit number, so the order must not change; bits with a null
  // label are skipped.
  static const char* const labels[16] = {
      "IFB",       "COLOR",       "MIXED_VLT",   "SPLIT_SCR", "SPLIT_DECOUPLED", "DEFINING_SLICE",
      "TC",        "STATIC_VLT",  "RED_BAND_ON", "GRN_BAND_ON", "BLU_BAND_ON",   "GAMMA_DEF",
      nullptr,     "REFETCHING_BAND", nullptr,   "NEW_SESSION"};
  const uint32_t mode = rt().display_mode;
  std::printf("\ndisplay_mode: %x\n", mode);
  for (int bit = 0; bit < 16; ++bit)
    if ((mode & (1u << bit)) && labels[bit]) std::printf("    %s\n", labels[bit]);
  std::fflush(stdout);
}

void cmd_debug_window() {
  static const char* const labels[6] = {"DISPLAYED", "COLLAPSED", "PICTURE",
                                        "HISTOGRAM", "SPLOTS",    "OVERVIEW"};
  const Retoucher& r = rt();
  for (int n = 0; n < RT_WINDOWS; ++n) {
    const RtWindow& w = r.windows[size_t(n)];
    if (w.flags == 0 || (w.flags & WIN_BACKDROP)) continue;
    std::printf("\nwindow structure[%d]:\n    flags=%d\n", n, w.flags);
    for (int bit = 0; bit < 6; ++bit)
      if (w.flags & (1 << bit)) std::printf("        %s\n", labels[bit]);
    std::printf("    window name=%s\n", w.name.c_str());
    std::printf("    dit origin(x,y)=%d,%d\n", w.origin_x, w.origin_y);
    std::printf("    window size(x,y)=%d,%d\n", w.size_x, w.size_y);
    if (w.flags & WIN_PICTURE) {
      std::printf("    data offset(x,y)=%d,%d\n", w.offset_x, w.offset_y);
      std::printf("    zoom=%f\n", w.zoom);
      std::printf("    rgb band numbers %d %d %d\n", w.bands[0], w.bands[1], w.bands[2]);
      if (w.slice_band >= 0) std::printf("    density slice band %d\n", w.slice_band);
      // partner means a different thing for each kind of window, so the overview flag is tested
      // before it is reported as a split screen.
      if (w.flags & WIN_OVERVIEW) std::printf("    overview of image in window %d\n", w.partner);
      else if (w.partner >= 0) std::printf("    split screen with window %d\n", w.partner);
      std::printf("    active image area(x,y x,y)=%d,%d %d,%d\n", w.area[0], w.area[1], w.area[2],
                  w.area[3]);
    }
    if (w.flags & WIN_HISTOGRAM) std::printf("    histogram of image in window %d\n", w.partner);
  }
  std::fflush(stdout);
}

void cmd_debug_band() {
  // Codes 3 and 7 start their lines at the lower right.
  static const char* const orientations[8] = {
      "UL column major", "UR column major", "LL column major", "LR column major",
      "UL row major",    "UR row major",    "LL row major",    "LR row major"};
  static const char* const formats[6] = {nullptr, "rgb", "raw", "cot", "cot index", "bin"};
  const Retoucher& r = rt();
  for (int n = 0; n < RT_BANDS; ++n) {
    const RtBand& b = r.bands[size_t(n)];
    if (b.bytes == 0) continue;
    std::printf("\nband structure[%d]:\n", n);
    std::printf("    # bytes allocated for image=%llu\n", static_cast<unsigned long long>(b.bytes));
    std::printf("    image size(x,y)=%d,%d\n", b.size_x, b.size_y);
    // Masking to three bits keeps the index within the eight names, whatever else the orientation
    // holds.
    std::printf("    orientation: %s\n", orientations[b.orientation & 7]);
    const uint32_t code = b.format & FMT_CODE_MASK;
    if (code >= FMT_RGB && code <= FMT_BIN) std::printf("    file format: %s\n", formats[code]);
    else if (code == FMT_TILED_BIN) std::printf("    file format: %s\n", formats[FMT_BIN]);
    std::printf("    file subsampling increment=%d\n", b.increment);
    std::printf("    file area(x0,y0 x1,y1)=%d,%d %d,%d\n", b.file_area[0], b.file_area[1],
                b.file_area[2], b.file_area[3]);
    for (int row = 0; row < 4; ++row)
      std::printf("    transformation matrix:% 12.2f % 12.2f % 12.2f % 12.2f\n", b.matrix[row * 4],
                  b.matrix[row * 4 + 1], b.matrix[row * 4 + 2], b.matrix[row * 4 + 3]);
    std::printf("    file name=%s\n", b.file_name.c_str());
    std::printf("    image_id=%d\n", b.image_id);
  }
  std::fflush(stdout);
}

int open_detail_window(int x, int y, int width, int height, int area_width, int area_height, int file_x,
                       int file_y, double minimum_zoom, int source) {
  Retoucher& r = rt();
  if (!valid_window(source) || !is_picture_window(r.windows[size_t(source)])) return -1;
  // The source's red band must hold its bytes; this is tested before a window is opened or a
  // cursor changed, so these early returns leave nothing to undo.
  if (!band_holds_bytes(r.windows[size_t(source)].bands[0])) return -1;
  Set_busy_cursor_all();
  const int window = open_picture_window(width, height, x, y);
  int result = -1;
  if (window >= 0) {
    RtWindow& w = r.windows[size_t(window)];
    const RtWindow& s = r.windows[size_t(source)];
    // At least twice the source's zoom: a source at 1.5 with a minimum of 2 opens at 3, with a
    // minimum of 4 at 4.
    w.zoom = std::max(2.0 * s.zoom, minimum_zoom);
    w.name.assign(1, ' ');  // a single space
    r.selected = window;
    // The same band in the red and green slots marks a grey window, for which one band is copied
    // instead of a colour set.
    const bool grey = s.bands[0] == s.bands[1];
    const int copied = grey ? copy_band_area(area_width, area_height, file_x, file_y, source)
                            : copy_colour_band_area(area_width, area_height, file_x, file_y, source);
    if (copied) {
      // The area's corners are inclusive, so a width of 200 ends at column 199.
      w.area[0] = 0, w.area[1] = 0, w.area[2] = area_width - 1, w.area[3] = area_height - 1;
      if (r.display_mode & DM_TC) {
        int mode = (r.display_mode & DM_COLOR) ? kLayerTrueColour : kLayerColourTable;
        if (r.display_mode & DM_STATIC_VLT) Inq_win_color_mode(source, &mode);
        w.colour_mode = mode;
        Set_win_color_mode(window, mode);
        set_display_colour_map();
      }
      r.active = window;
      collect_window_histograms();
      r.selected = window;
      draw_window_area(0, 0, w.size_x - 1, w.size_y - 1);
      result = window;
    }
    // Whether or not the copy worked, the selection returns to the source. The new window was made
    // active on opening, so the call below really switches back and redraws the histogram for the
    // source.
    r.selected = source;
    make_selected_window_active();
  }
  Set_normal_cursor_all();
  return result;
}
