// Density slicing (slice.h): the reserved colours window and its palette, slices by hand
// and by spectrum or ramp, the mixed colour table slicing runs in, and a sliced band as a
// true-colour image. Slicing needs an 8-bit colour table (IFB).
#include "retoucher/slice.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "forms/layer.h"
#include "retoucher/bands.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/enhance.h"
#include "retoucher/histogram.h"
#include "retoucher/readers.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"

// Gives chosen levels of one band colours of their own by writing colour-table slots into that
// band's slice table, where -1 marks a level without a slice. Commands work on the active picture
// window: a band is selected, its table filled by hand or by dividing a level range, and
// set_slice_band ties the band to the window and enters the mixed colour table. The automatic
// commands fill the table before that call, so its redraw shows the new slices; the manual command
// calls it first and then adds slices singly. The tool state carries the current slice band and
// the palette window between calls.
const int16_t kReservedPalette[SLICE_ROWS][SLICE_COLUMNS] = {
    {12, 0, 27, 0, 13, 0, 25, 0, 14, 0, 26, 0},
    {8, 21, 4, 22, 9, 17, 15, 18, 10, 20, 16, 19},
    {28, 0, 11, 0, 29, 0, 24, 0, 30, 0, 23, 254},
};

namespace {

// With the origin at 10 and cells of 32 pixels, the twelve columns cover x 10 to 393 and the three
// rows y 10 to 105. The shift of 5 must agree with the cell size, because palette_slot_at divides
// by shifting while draw_reserved_colours multiplies.
constexpr int kPaletteOrigin = 10, kPaletteCellShift = 5, kPaletteCell = 32;
constexpr int kReservedHalfWidth = 202, kReservedHeight = 116;
constexpr int kReservedFrameX1 = 401, kReservedFrameY1 = 113, kReservedFrameInset = 2;
// The middle palette row is the one without zero entries; automatic slices take their colours from
// it, left to right.
constexpr int kSpectrumRow = 1;
constexpr int kSliceTop = 255;
constexpr int kSliceMixedPlanes = 8, kSliceNinePlanes = 9;
constexpr int kSliceMarkWeight = 2, kSliceMarkLift = 10, kHistLevelX = 20;
constexpr int kNoSlot = -1;

bool slice_window_ok(int w) { return w >= 0 && w < RT_WINDOWS; }
// A binary band keeps packed bits: the slices and their colour image take a byte a pixel.
bool slice_band_ok(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0 && band_holds_bytes(b); }
bool colour_table_display() { return rt().display_mode & DM_IFB; }

// Returns -1 both when no window is active and when the active one is not a picture window, so
// callers can test one value before they index the windows.
int slice_active() {
  const Retoucher& r = rt();
  return slice_window_ok(r.active) && is_picture_window(r.windows[size_t(r.active)]) ? r.active : -1;
}

// Fewer slices are spread over the whole row instead of using its start: with n = 6 the step is 2
// and slices 0, 1, 2 take columns 0, 2, 4, which hold slots 8, 4 and 9. With n = 12 each column is
// used once.
int spectrum_slot(int j, int n) {
  const int step = SLICE_COLUMNS / n;
  return kReservedPalette[kSpectrumRow][std::clamp(j * step, 0, SLICE_COLUMNS - 1)];
}

// Redraws a picture window whole.
void redraw_whole(int window) {
  Retoucher& r = rt();
  if (!slice_window_ok(window)) return;
  const RtWindow& w = r.windows[size_t(window)];
  // draw_window_area takes no window argument, so the selection is switched for the call and put
  // back, leaving the caller's selected window as it was.
  const int keep = r.selected;
  r.selected = window;
  draw_window_area(0, 0, w.size_x - 1, w.size_y - 1);
  r.selected = keep;
}

void redraw_histogram_if_open() {
  if (rt().histogram_window >= 0) draw_histogram(-1, -1, -1, -1);
}

bool bands_equal(const RtWindow& w) { return w.bands[0] == w.bands[1] && w.bands[1] == w.bands[2]; }

}  // namespace

// Points in the border count as the nearest cell, so a slot always comes back. For example (75,
// 45) gives column 65 >> 5 = 2 and row 35 >> 5 = 1, which is slot 4. Offsets below zero are caught
// before the shift, since they would give a negative index.
int palette_slot_at(int x, int y) {
  const int column = x - kPaletteOrigin < 0 ? 0 : std::min((x - kPaletteOrigin) >> kPaletteCellShift, SLICE_COLUMNS - 1);
  const int row = y - kPaletteOrigin < 0 ? 0 : std::min((y - kPaletteOrigin) >> kPaletteCellShift, SLICE_ROWS - 1);
  return kReservedPalette[row][column];
}

// Replaces the whole table: levels outside a..b lose their slice, and those inside are divided as
// evenly as whole levels allow.
void slice_equal_width(int16_t* table, int a, int b, int n) {
  for (int L = 0; L < RT_LEVELS; ++L)
    if (L < a || L > b) table[L] = kNoSlot;
  const int W = b - a + 1;
  // An inverted range ends here with every level already set to -1, since each level is then below
  // a or above b.
  if (W <= 0) return;
  for (int j = 0; j < n; ++j) {
    // Each slice ends just before the next one's rounded start, so there are no gaps or overlaps.
    // For levels 0 to 255 in 12 slices, slice 0 is 0 to 20, slice 1 is 21 to 42, and the last one
    // ends at (3072 + 6) / 12 - 1 = 255.
    const int first = a + (j * W + n / 2) / n, last = a + ((j + 1) * W + n / 2) / n - 1;
    for (int L = std::max(first, 0); L <= std::min(last, kSliceTop); ++L) table[L] = int16_t(spectrum_slot(j, n));
  }
}

// Walks the levels once, giving each slice levels until the running count reaches that slice's
// share of the total. A level is never split, so slices are only roughly equal.
void slice_equal_count(int16_t* table, const int32_t* histogram, int a, int b, int n) {
  for (int L = 0; L < RT_LEVELS; ++L)
    if (L < a || L > b) table[L] = kNoSlot;
  int64_t sum = 0;
  for (int L = std::max(a, 0); L <= std::min(b, kSliceTop); ++L) sum += histogram[L];
  int level = std::max(a, 0);
  int64_t total = 0;
  for (int j = 0; j < n; ++j) {
    // Targets are cumulative, so rounding does not build up: 100 counts in 6 slices give 17, 33,
    // 50, 67, 83, 100. If the first level alone holds 60, it passes the first three targets, so
    // slices 1 and 2 get no level and the next level starts slice 3.
    const int64_t target = ((j + 1) * sum + n / 2) / n;
    while (total < target && level <= std::min(b, kSliceTop)) {
      table[level] = int16_t(spectrum_slot(j, n));
      total += histogram[level];
      ++level;
    }
  }
}

// Both results are set to 0 when the histogram is empty, so the return value is needed to tell
// that case from counts at level 0 alone.
int histogram_extent(const int32_t* histogram, int* first, int* last) {
  *first = 0, *last = 0;
  int lo = -1, hi = -1;
  for (int L = 0; L < RT_LEVELS; ++L)
    if (histogram[L]) {
      if (lo < 0) lo = L;
      hi = L;
    }
  if (lo < 0) return 0;
  *first = lo, *last = hi;
  return 1;
}

// ---- The reserved colours window --------------------------------------------------------------

int open_reserved_colours_window() {
  Retoucher& r = rt();
  // The palette shows colour-table slots directly, so without a colour-table display there is no
  // window and callers get -1.
  if (!colour_table_display()) return -1;
  ToolState& t = tool_state();
  // An open window is reused, which lets pick_slice_colour call this for each slice.
  if (t.reserved_window >= 0) return t.reserved_window;
  const int strip = Inq_msg_strip_height();
  int window = -1;
  if (Create_win_at_level(r.screen, kTopmostLevel, r.screen_w / 2 - kReservedHalfWidth, strip,
                          r.screen_w / 2 + kReservedHalfWidth, strip + kReservedHeight, &window) != 0 ||
      window < 0)
    return -1;
  Display_win(window);
  t.reserved_window = window;
  Set_fg_index(window, 0);
  Fill_rect(window, 0, 0, 2 * kReservedHalfWidth, kReservedHeight);
  Set_fg_color(window, 0, r.plane_mask);
  Set_line_weight(window, kSliceMarkWeight);
  Move_to(window, kReservedFrameInset, kReservedFrameInset);
  Draw_to(window, kReservedFrameX1, kReservedFrameInset);
  Draw_to(window, kReservedFrameX1, kReservedFrameY1);
  Draw_to(window, kReservedFrameInset, kReservedFrameY1);
  Draw_to(window, kReservedFrameInset, kReservedFrameInset);
  // The line weight goes back to 0 after the frame, as it does after the histogram mark in
  // add_density_slice.
  Set_line_weight(window, 0);
  draw_reserved_colours();
  return window;
}

void draw_reserved_colours() {
  const int window = tool_state().reserved_window;
  if (window < 0) return;
  for (int row = 0; row < SLICE_ROWS; ++row)
    for (int c = 0; c < SLICE_COLUMNS; ++c) {
      Set_fg_index(window, kReservedPalette[row][c]);
      const int x0 = kPaletteOrigin + kPaletteCell * c, y0 = kPaletteOrigin + kPaletteCell * row;
      Fill_rect(window, x0, y0, x0 + kPaletteCell - 1, y0 + kPaletteCell - 1);
    }
}

namespace {

// Resetting the handle to -1 makes a second call harmless and lets the next open create a new
// window.
void close_reserved_colours_window() {
  ToolState& t = tool_state();
  if (t.reserved_window < 0) return;
  Delete_win(t.reserved_window);
  t.reserved_window = -1;
}

}  // namespace

void cmd_show_reserved() {
  if (open_reserved_colours_window() < 0) return;
  int kind = 0;
  do {
    kind = wait_for_input("Show reserved", "Point or reset to exit", 0);
  } while (kind != IN_DATA && kind != IN_RESET && kind != IN_QUIT);
  close_reserved_colours_window();
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}

// Returns a palette slot, or -1 on reset, quit or when the palette cannot be opened. The palette
// stays open on return, so the caller has to close it when picking is over.
int pick_slice_colour() {
  Retoucher& r = rt();
  if (open_reserved_colours_window() < 0) return -1;
  for (;;) {
    const int kind = wait_for_input("Density slice color", "Select density slice color from menu", 0);
    if (kind == IN_RESET || kind == IN_QUIT) return -1;
    if (kind != IN_DATA) continue;
    // Points in other windows are ignored and the prompt is repeated.
    if (r.selected == tool_state().reserved_window) return palette_slot_at(r.last_x, r.last_y);
  }
}

// ---- Slice band and the mixed colour table --------------------------------------------------

void enter_mixed_colour_mode() {
  Retoucher& r = rt();
  const int current = r.active;
  // When the mixed table is already in use, only the map and the active window need renewing; the
  // change of mode and the wider redraw below are for the first entry.
  if (r.display_mode & DM_MIXED_VLT) {
    r.planes = kSliceMixedPlanes;
    set_display_colour_map();
    if (slice_window_ok(current) && r.windows[size_t(current)].slice_band >= 0) redraw_whole(current);
    return;
  }
  refresh_colour_windows(-1);
  r.planes = kSliceMixedPlanes;
  r.display_mode |= DM_MIXED_VLT;
  set_display_colour_map();
  redraw_colour_band_windows(-1);
  // The active window is redrawn separately here only when it is sliced and shows one band in all
  // three places.
  if (slice_window_ok(current)) {
    const RtWindow& w = r.windows[size_t(current)];
    if (w.slice_band >= 0 && bands_equal(w)) redraw_whole(current);
  }
}

// Goes back to nine planes, or to the screen's own number when that is smaller, and drops the
// mixed flag before the map is set, so that the map is built for the new mode.
void leave_mixed_colour_mode() {
  Retoucher& r = rt();
  refresh_colour_windows(-1);
  r.planes = std::min(kSliceNinePlanes, r.screen_planes);
  r.display_mode &= ~DM_MIXED_VLT;
  set_display_colour_map();
  redraw_colour_band_windows(-1);
}

// Returns 1 when the band was accepted, or 0 with nothing changed. The band must hold bytes and be
// one of the three the active window shows.
int set_slice_band(int band) {
  Retoucher& r = rt();
  const int a = slice_active();
  if (a < 0) return 0;
  RtWindow& w = r.windows[size_t(a)];
  if (!slice_band_ok(band) || (band != w.bands[0] && band != w.bands[1] && band != w.bands[2])) return 0;
  // Stored before the mixed mode is entered, because enter_mixed_colour_mode redraws the window
  // only if it finds a slice band there.
  w.slice_band = int16_t(band);
  tool_state().slice_band = band;
  enter_mixed_colour_mode();
  if (r.histogram_window < 0) cmd_display_hist();
  else draw_histogram(-1, -1, -1, -1);
  return 1;
}

bool any_window_sliced() {
  for (const RtWindow& w : rt().windows)
    if (is_picture_window(w) && w.slice_band >= 0) return true;
  return false;
}

void cmd_density_slice_on() {
  if (!colour_table_display() || slice_active() < 0) return;
  int band = -1;
  if (select_band("Density slice on", &band) && band >= 0) set_slice_band(band);
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}

void cmd_density_slice_off() {
  Retoucher& r = rt();
  if (!colour_table_display()) return;
  const int a = slice_active();
  if (a >= 0) {
    RtWindow& w = r.windows[size_t(a)];
    // Cleared first so that any_window_sliced looks at the remaining windows: while another one is
    // sliced the mixed table has to stay, and only this window is redrawn.
    w.slice_band = -1;
    if (any_window_sliced()) {
      redraw_whole(a);
    } else {
      if (bands_equal(w)) redraw_whole(a);
      leave_mixed_colour_mode();
    }
  }
  redraw_histogram_if_open();
  close_reserved_colours_window();
}

// Empties the band's slice table but leaves the window in its sliced state, so new slices can be
// added without choosing the band again. The table belongs to the band, so its slices are gone for
// any window that uses it.
void cmd_reset_density_slice() {
  Retoucher& r = rt();
  const int a = slice_active();
  if (a < 0) return;
  const int band = r.windows[size_t(a)].slice_band;
  tool_state().slice_band = band;
  if (!slice_band_ok(band)) {
    show_field(MSG_STATUS, "No active density slice to reset");
    return;
  }
  show_field(MSG_COMMAND, "Reset density slice");
  r.bands[size_t(band)].slice_table.fill(kNoSlot);
  redraw_whole(a);
  if (r.display_mode & DM_DEFINING_SLICE) set_display_colour_map();
  redraw_histogram_if_open();
  clear_field(MSG_COMMAND);
}

void cmd_density_slice_color_edit() {}

// ---- Slices by hand ------------------------------------------------------------------------

void add_density_slice(int colour, int minimum, int maximum) {
  Retoucher& r = rt();
  // The mixed table must be on and the active window must have a slice band; set_slice_band brings
  // about both.
  if (!(r.display_mode & DM_MIXED_VLT)) return;
  const int a = slice_active();
  if (a < 0) return;
  const RtWindow& w = r.windows[size_t(a)];
  if (w.slice_band < 0) {
    show_field(MSG_STATUS, "Density slice not displayed in active window");
    beep(1);
    return;
  }
  const int band = tool_state().slice_band;
  if (!slice_band_ok(band)) return;
  RtBand& b = r.bands[size_t(band)];
  // The limits are cut to 0..255 because they index the table. A later slice overwrites an earlier
  // one where they overlap.
  for (int L = std::max(minimum, 0); L <= std::min(maximum, kSliceTop); ++L) b.slice_table[size_t(L)] = int16_t(colour);
  if (r.histogram_window >= 0 && maximum >= minimum) {
    int top[3], bottom[3];
    histogram_panel_limits(top, bottom);
    int y = 0;
    // The mark goes in the histogram panel of the first of the window's bands that is the slice
    // band, 10 pixels above that panel's bottom. Levels 40 to 60 are drawn from x 60 to 80.
    for (int s = 0; s < 3; ++s)
      if (w.bands[s] == band) {
        y = bottom[s] - kSliceMarkLift;
        break;
      }
    const int hw = r.histogram_window;
    Set_fg_index(hw, colour);
    Set_line_weight(hw, kSliceMarkWeight);
    Move_to(hw, minimum + kHistLevelX, y);
    Draw_to(hw, maximum + kHistLevelX, y);
    Set_line_weight(hw, 0);
  }
  // Either the window is redrawn with the new slice table, or the colour-table entries of the
  // levels are recoloured without a redraw here: levels 40 to 60 are entries 295 to 315.
  if (!(r.display_mode & DM_COLOR) && r.picture_count > 1) redraw_whole(a);
  else set_vlt_range_colour(colour, minimum + kSliceTop, maximum + kSliceTop);
}

void end_slice_definition() {
  Retoucher& r = rt();
  close_reserved_colours_window();
  r.display_mode &= ~DM_DEFINING_SLICE;
  // Sliced windows are blanked before the map changes and redrawn after it; otherwise their old
  // pixel values would show for a moment in the colours of the new map.
  for (int n = 0; n < RT_WINDOWS; ++n) {
    RtWindow& w = r.windows[size_t(n)];
    if (!is_picture_window(w) || w.slice_band < 0) continue;
    Set_fg_index(n, 0);
    Fill_rect(n, 0, 0, w.size_x - 1, w.size_y - 1);
  }
  set_display_colour_map();
  for (int n = 0; n < RT_WINDOWS; ++n) {
    const RtWindow& w = r.windows[size_t(n)];
    if (is_picture_window(w) && w.slice_band >= 0) redraw_whole(n);
  }
  redraw_histogram_if_open();
}

void cmd_define_density_slice() {
  Retoucher& r = rt();
  if (!colour_table_display() || slice_active() < 0) return;
  // Set before set_slice_band so that the colour map made there is already the one for defining
  // slices; end_slice_definition clears it again.
  r.display_mode |= DM_DEFINING_SLICE;
  int band = -1;
  if (select_band("Density slice on", &band) && band >= 0) set_slice_band(band);
  // Kept outside the loop, so each slice starts from the limits of the one before. A point outside
  // the histogram, or a key-in that is not a number, accepts the current value.
  int minimum = 0, maximum = 0;
  for (;;) {
    const int colour = pick_slice_colour();
    if (colour < 0) break;
    // Returns false on reset or quit, which ends the whole definition and not just this slice;
    // slices added earlier stay.
    auto ask = [&](const char* prompt, int* value, bool is_max) {
      for (;;) {
        const int kind = wait_for_input("Density slice on", prompt, WAIT_KEYIN);
        if (kind == IN_RESET || kind == IN_QUIT) return false;
        if (kind == IN_DATA) {
          if (r.histogram_window >= 0 && r.selected == r.histogram_window) *value = r.last_x - 21;
        } else if (kind == IN_KEYIN) {
          int v = 0;
          if (std::sscanf(r.keyin, "%d", &v) == 1) *value = v;
        } else {
          continue;
        }
        if (*value < 0) *value = 0;
        if (is_max && *value > kSliceTop) *value = kSliceTop;
        return true;
      }
    };
    if (!ask("Select minimum bin (histogram point or keyin)", &minimum, false)) break;
    if (!ask("Select maximum bin (histogram point or keyin)", &maximum, true)) break;
    add_density_slice(colour, minimum, maximum);
  }
  // On quit the closing redraw of the windows is skipped.
  if (!r.quit) end_slice_definition();
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
}

// ---- Automatic slices ----------------------------------------------------------------------

namespace {

// Fills the chosen band's table and then displays it. Without clip the range runs from the first
// to the last level with counts, not from 0 to 255; with clip the user enters it.
void automatic_slices(bool equal_count, int n, bool clip) {
  Retoucher& r = rt();
  if (!colour_table_display() || slice_active() < 0) return;
  const char* command = "Ramp density slice";
  int band = -1;
  if (!select_band(command, &band) || !slice_band_ok(band)) return;
  tool_state().slice_band = band;
  RtBand& b = r.bands[size_t(band)];
  int first = 0, last = 0;
  if (clip) {
    if (!prompt_level_range(command, "Select minimum (0-255)", "Select maximum (0-255)", &first, &last)) return;
  } else if (!histogram_extent(b.histogram.data(), &first, &last)) {
    // A band without counts has nothing to slice.
    return;
  }
  if (equal_count) slice_equal_count(b.slice_table.data(), b.histogram.data(), first, last, n);
  else slice_equal_width(b.slice_table.data(), first, last, n);
  // Comes after the table is filled, because this call redraws the window and the histogram from
  // it.
  set_slice_band(band);
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
}

}  // namespace

// The spectrum commands make slices of equal width and the ramp commands slices of equal count;
// the number is the count of slices.
void cmd_spectrum12_full() { automatic_slices(false, 12, false); }
void cmd_spectrum12_clip() { automatic_slices(false, 12, true); }
void cmd_spectrum6_full() { automatic_slices(false, 6, false); }
void cmd_spectrum6_clip() { automatic_slices(false, 6, true); }
void cmd_ramp12_full() { automatic_slices(true, 12, false); }
void cmd_ramp12_clip() { automatic_slices(true, 12, true); }
void cmd_ramp6_full() { automatic_slices(true, 6, false); }
void cmd_ramp6_clip() { automatic_slices(true, 6, true); }

// ---- A sliced band as a colour image ---------------------------------------------------------

void cmd_density_slice_to_3_bands() {
  Retoucher& r = rt();
  const int a = slice_active();
  if (a < 0) return;
  const int band = r.windows[size_t(a)].slice_band;
  // Also catches a window with no slice band, whose number is -1.
  if (!slice_band_ok(band)) {
    show_field(MSG_STATUS, "No density slice defined for active window");
    beep(1);
    return;
  }
  show_field(MSG_COMMAND, "Density slice to 3 bands");
  const RtBand& source = r.bands[size_t(band)];
  const int64_t w = source.size_x, h = source.size_y;
  const std::string names[3] = {"density slice " + source.band_name, "", ""};
  int increment = 1, red = -1, green = -1, blue = -1;
  if (!allocate_image_bands(w, h, &increment, FMT_NONE, names, &red, &green, &blue)) {
    clear_field(MSG_COMMAND);
    return;
  }
  const RtBand& s = r.bands[size_t(band)];
  // Each pixel's level is looked up in the slice table and the resulting slot becomes a colour,
  // written to three new bands; the source band's pixels are only read.
  colour_index_to_rgb(w * h, s.slice_table.data(), s.pixels.data(), r.bands[size_t(red)].pixels.data(),
                      r.bands[size_t(green)].pixels.data(), r.bands[size_t(blue)].pixels.data());
  // The new bands get their histograms over the full image, corners inclusive, before they are
  // displayed.
  for (int nb : {red, green, blue}) collect_band_histogram(nb, 0, 0, int(w - 1), int(h - 1));
  display_image_bands(red, green, blue);
  clear_field(MSG_COMMAND);
}
