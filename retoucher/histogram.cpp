// Band histograms and the histogram window: counting with a sampling step, the mapped
// histogram, the panels of bars with their axes, band-map resets and the histogram keyins.
#include "retoucher/histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "forms/symbol_font.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/bands.h"
#include "retoucher/commands.h"
#include "retoucher/render.h"
#include "retoucher/tilestore.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

namespace {

// Counts the grey levels of bands, passes the counts through each band's level map and draws the
// result as bars in the histogram window. Collecting fills a band's raw histogram, from memory or
// tile by tile, and then derives the mapped one with map_histogram; drawing reads only these
// stored tables, so counts must be collected before they are drawn. hist_step and hist_area in the
// shared state carry the sampling grid to the tile callback. The commands at the end chain these
// steps for the active picture window.
constexpr int kSamplesPerStep = 40000;
constexpr int kPanelX = 20;
constexpr int kHistWidth = 284;
constexpr int kLastPanelX = 283;
constexpr int kAxisEnd = 275;
constexpr int kPanelGap = 10;
constexpr int kPanelExtra = 11;
constexpr int kHistLeft = 5;
constexpr int kColourRed = 8, kColourGreen = 9, kColourBlue = 10, kColourGrey = 5;
constexpr int kTickLength = 2;

// The range tests come first so that an index such as -1 never reaches the bands array.
bool hist_valid_band(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0 && band_holds_bytes(b); }

// Gives -1 when the active window is not a picture, so callers that test for a negative result do
// nothing then.
int hist_active() {
  const Retoucher& r = rt();
  return r.active >= 0 && r.active < RT_WINDOWS && is_picture_window(r.windows[size_t(r.active)])
             ? r.active
             : -1;
}

int foreground_slot() { return Inq_highest_index(); }

// Panel tops: red (or single) T1, green T2, blue T3.
void panel_limits(int top[3], int bottom[3]) {
  const RtLayout& l = rt().layout;
  const int H = l.hist_plot;
  top[0] = l.hist_first_zone;
  for (int i = 0; i < 3; ++i) {
    // Panels are stacked from the bottom of the one above. draw_histogram puts the baseline
    // kPanelGap above bottom, which is top + H + 1, so the tallest bar ends at top + 1.
    if (i > 0) top[i] = bottom[i - 1] + kPanelGap;
    bottom[i] = top[i] + H + kPanelExtra;
  }
}

}  // namespace

void histogram_panel_limits(int top[3], int bottom[3]) { panel_limits(top, bottom); }

// A nonzero increment set by the user wins. Otherwise step n is taken once the area holds n * n
// times 40000 pixels: 1000 x 1000 gives k = 25 and step 5, which samples 200 x 200 points. The
// step stops at 5, so larger areas take more samples.
int histogram_sampling_step(int64_t width, int64_t height) {
  const int set = rt().hist_increment;
  if (set != 0) return set;
  const int64_t k = width * height / kSamplesPerStep;
  return k >= 25 ? 5 : k >= 16 ? 4 : k >= 9 ? 3 : k >= 4 ? 2 : 1;
}

// Adds each level's count to the level it maps to: if 10 and 11 both map to 20 with counts 3 and
// 5, mapped[20] is 8. Clamping keeps the index in the table and the total unchanged. The output is
// cleared first, so it must not be the input array.
void map_histogram(int32_t* mapped, const int16_t* map, const int32_t* histogram) {
  std::fill(mapped, mapped + RT_LEVELS, 0);
  for (int v = 0; v < RT_LEVELS; ++v) mapped[std::clamp<int>(map[v], 0, 255)] += histogram[v];
}

// Gives the tables that fit pixels changed from v to 255 - v, with the mapped histogram mirrored.
// If level 0 had count 7 and mapped to 30, level 255 now has count 7 and maps to 225.
void invert_histogram_tables(int32_t* mapped, int16_t* map, int32_t* histogram) {
  int16_t m[RT_LEVELS];
  int32_t h[RT_LEVELS];
  // Each entry is read from the opposite end of its table, so without copies the second half would
  // read values already overwritten.
  std::copy(map, map + RT_LEVELS, m);
  std::copy(histogram, histogram + RT_LEVELS, h);
  for (int k = 0; k < RT_LEVELS; ++k) {
    map[k] = int16_t(255 - m[255 - k]);
    histogram[k] = h[255 - k];
  }
  map_histogram(mapped, map, histogram);
}

// Counts the area, both corners included, on a grid that starts at its upper left corner. An area
// that lies wholly outside the image leaves both histograms at zero.
void collect_band_histogram(int band, int x0, int y0, int x1, int y1) {
  Retoucher& r = rt();
  if (!hist_valid_band(band)) return;
  RtBand& b = r.bands[size_t(band)];
  x1 = std::min(x1, b.size_x - 1);
  y1 = std::min(y1, b.size_y - 1);
  // An area starting left of or above the image counts from its edge.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  const int s = histogram_sampling_step(int64_t(x1) - x0 + 1, int64_t(y1) - y0 + 1);
  // Step and area must be stored before the tiles are read, because count_tile_histogram receives
  // only the band and the tile.
  r.hist_step = s;
  b.histogram.fill(0);
  r.hist_area[0] = x0, r.hist_area[1] = y0, r.hist_area[2] = x1, r.hist_area[3] = y1;
  if ((b.format & FMT_TILED) && x0 <= x1 && y0 <= y1) {
    stile_pass(1);
    stile_read_area(b.image_id, x0, y0, x1, y1, count_tile_histogram, band);
    stile_pass(0);
  } else if (!b.pixels.empty() && x0 <= x1 && y0 <= y1) {
    // A 64-bit width keeps y * w from overflowing on large images.
    const int64_t w = b.size_x;
    for (int64_t y = y0; y <= y1; y += s) {
      const uint8_t* row = b.pixels.data() + y * w;
      for (int64_t x = x0; x <= x1; x += s) ++b.histogram[row[x]];
    }
  }
  map_histogram(b.mapped_histogram.data(), b.band_map.data(), b.histogram.data());
}

// Adds one tile to the counts begun by collect_band_histogram, which has already cleared them. The
// result is that of take_reset_click, even for a tile that was skipped.
int count_tile_histogram(int band, DrawRequest* tile) {
  Retoucher& r = rt();
  if (hist_valid_band(band) && tile && tile->data) {
    RtBand& b = r.bands[size_t(band)];
    // A step of at least 1 keeps the remainder below from dividing by zero and the loops moving.
    const int s = std::max(r.hist_step, 1);
    // Rows in the tile data lie a power of two apart, whatever tile->width says, so the width
    // limits the columns but not the row offset.
    const int64_t stride = int64_t(1) << r.tile_code;
    const int* a = r.hist_area;
    // The first row and column of the area's sampling grid that lie in the tile.
    auto first = [s](int64_t from, int64_t start) {
      return start <= from ? from + (s - (from - start) % s) % s : start;
    };
    const int64_t y_end = std::min<int64_t>(a[3], tile->y + tile->height - 1);
    const int64_t x_end = std::min<int64_t>(a[2], tile->x + tile->width - 1);
    for (int64_t y = first(tile->y, a[1]); y <= y_end; y += s)
      for (int64_t x = first(tile->x, a[0]); x <= x_end; x += s)
        ++b.histogram[tile->data[(y - tile->y) * stride + (x - tile->x)]];
  }
  return take_reset_click();
}

void collect_window_histograms() {
  Retoucher& r = rt();
  const int a = hist_active();
  if (a < 0) return;
  RtWindow& w = r.windows[size_t(a)];
  if (!hist_valid_band(w.bands[0])) return;
  const RtBand& red = r.bands[size_t(w.bands[0])];
  // The trimmed area is written back to the window and bounded by the first band;
  // collect_band_histogram trims again for each band's own size.
  w.area[2] = std::min(w.area[2], red.size_x - 1);
  w.area[3] = std::min(w.area[3], red.size_y - 1);
  collect_band_histogram(w.bands[0], w.area[0], w.area[1], w.area[2], w.area[3]);
  // A grey window repeats its first band, and these tests keep it from being counted again.
  if (w.bands[1] != w.bands[0]) collect_band_histogram(w.bands[1], w.area[0], w.area[1], w.area[2], w.area[3]);
  if (w.bands[2] != w.bands[0]) collect_band_histogram(w.bands[2], w.area[0], w.area[1], w.area[2], w.area[3]);
}

// Restores the identity map for the bands in the mask. Mapped histograms are left alone, so a
// caller that shows them has to bring them up to date, as cmd_reset_hist does. The bit number is b
// & 15, so bands 16 apart answer to the same bit.
void reset_band_maps(int mask) {
  Retoucher& r = rt();
  for (int b = 0; b < RT_BANDS; ++b) {
    if (!(mask & (1 << (b & 15)))) continue;
    RtBand& band = r.bands[size_t(b)];
    for (int v = 0; v < RT_LEVELS; ++v) band.band_map[size_t(v)] = int16_t(v);
  }
  reload_band_colour_maps(mask);
}

void apply_histogram_maps() {
  Retoucher& r = rt();
  const int a = hist_active();
  if (a < 0) return;
  const RtWindow& w = r.windows[size_t(a)];
  auto show = [&](const RtWindow& win) {
    const int mask = band_mask(win.bands[0], win.bands[1], win.bands[2]);
    const uint32_t m = r.display_mode;
    // When the display mode lets the colour tables carry the maps, reloading them is enough;
    // otherwise the windows of these bands are redrawn.
    if (!(m & DM_STATIC_VLT) && ((m & DM_TC) || ((m & DM_IFB) && !(m & DM_COLOR) && r.picture_count == 1)))
      reload_band_colour_maps(mask);
    else
      redraw_band_windows(mask);
  };
  show(w);
  const int o = find_overview_window(a);
  if (o >= 0) {
    RtWindow& ov = r.windows[size_t(o)];
    // An overview with the same first band shares its map with the picture. With a different one
    // it gets copies of the picture's maps, and its mapped histograms are rebuilt from its own
    // counts.
    if (ov.bands[0] != w.bands[0]) {
      for (int s = 0; s < 3; ++s) {
        // A grey overview has one band in three places; without this test the green and blue maps
        // would overwrite the first one copied.
        if (s > 0 && ov.bands[s] == ov.bands[0]) continue;
        if (!hist_valid_band(ov.bands[s]) || !hist_valid_band(w.bands[s])) continue;
        RtBand& ob = r.bands[size_t(ov.bands[s])];
        ob.band_map = r.bands[size_t(w.bands[s])].band_map;
        map_histogram(ob.mapped_histogram.data(), ob.band_map.data(), ob.histogram.data());
      }
      show(ov);
    }
  }
}

void draw_histogram_axis(int x, int baseline, const char* name) {
  Retoucher& r = rt();
  const int win = r.histogram_window;
  Set_fg_index(win, foreground_slot());
  Move_to(win, x, baseline);
  Draw_to(win, kAxisEnd, baseline);
  static const char* const labels[] = {"0", "50", "100", "150", "200", "250"};
  // One pixel stands for one level, so ticks lie 50 pixels apart, and the axis from kPanelX = 20
  // ends at 20 + 255 = 275.
  for (int i = 0; i < 6; ++i) {
    const int tx = x + 50 * i;
    Move_to(win, tx, baseline);
    Draw_to(win, tx, baseline + kTickLength);
    int width = 0;
    const int font = r.fonts.small;
    if (font >= 0) {
      Inq_symbol_string_width(font, labels[i], int(std::strlen(labels[i])), &width);
      Draw_symbol_string(win, font, tx - (width >> 1), baseline + kTickLength, labels[i],
                         int(std::strlen(labels[i])));
    }
  }
  if (name && *name && r.fonts.small_bold >= 0) {
    const int H = r.layout.hist_plot;
    const int bw = H + 8, bh = 18;
    // The name is drawn level at the top of the window, read back, erased and written again turned
    // beside the axis. Whatever stood in the top 18 rows from kPanelX rightwards is erased with
    // it.
    Draw_symbol_string(win, r.fonts.small_bold, kPanelX, 0, name, int(std::strlen(name)));
    std::vector<uint8_t> block(size_t(bw) * bh), turned(size_t(bw) * bh);
    Get_index_block_n(win, kPanelX, 0, kPanelX + bw - 1, bh - 1, block.data(), 1);
    Set_fg_index(win, 0);
    Fill_rect(win, kPanelX, 0, 320, bh - 1);
    // A quarter turn counter-clockwise: row n, column v takes row v, column H + 7 - n.
    for (int n = 0; n < bw; ++n)
      for (int v = 0; v < bh; ++v) turned[size_t(n) * bh + size_t(v)] = block[size_t(v) * bw + size_t(bw - 1 - n)];
    // The turned block is 18 columns wide and H + 8 rows high: columns 2 to 19 end just left of
    // the panel, and the last row lies on the baseline.
    Put_index_block(win, RT_MODE_INDEX8, 2, baseline - H - 7, 19, baseline, turned.data());
  }
}

// Scales the bars to the highest count strictly between the first and last occupied levels, so
// spikes at the two ends do not flatten the rest. With H = 100 and such a peak of 200, a count of
// 50 is 25 pixels high, while an end level of 1000 is cut at 100 and drawn in the foreground
// colour.
void draw_histogram_bars(const int32_t* counts, int x, int baseline, int colour, const char* name) {
  Retoucher& r = rt();
  const int win = r.histogram_window;
  const int H = r.layout.hist_plot;
  int first = -1, last = -1;
  for (int i = 0; i < RT_LEVELS; ++i)
    if (counts[i]) {
      if (first < 0) first = i;
      last = i;
    }
  if (first >= 0) {
    int32_t peak = 0;
    for (int i = first + 1; i < last; ++i) peak = std::max(peak, counts[i]);
    // With nothing between the end levels the peak is 0, and a scale of 1 avoids the division by
    // zero.
    const double scale = peak ? double(peak) / H : 1.0;
    Set_fg_index(win, colour);
    for (int L = 0; L < RT_LEVELS; ++L) {
      if (!counts[L]) continue;
      // Rounds to the nearest pixel with halves going down, so at scale 2 a count of 1 gives 0 and
      // no bar.
      const double rr = std::ceil(counts[L] / scale - 0.5);
      if (rr > H) {
        Set_fg_index(win, foreground_slot());
        Move_to(win, x + L, baseline);
        Draw_to(win, x + L, baseline - H);
        Set_fg_index(win, colour);
      } else if (rr > 0) {
        Move_to(win, x + L, baseline);
        Draw_to(win, x + L, baseline - int(rr));
      }
    }
  }
  draw_histogram_axis(x, baseline, name);
}

// Paints runs of equal slice colour as strips three pixels high around the baseline; negative
// entries stay unpainted. With a map only the ends of a run are converted: levels 10 to 19 under a
// map that doubles them cover x + 20 to x + 38.
void draw_slice_bar(const int16_t* slice, const int16_t* map, int x, int baseline) {
  const int win = rt().histogram_window;
  auto m = [&](int v) { return map ? std::clamp<int>(map[v], 0, 255) : v; };
  for (int i = 0; i < RT_LEVELS;) {
    const int c = slice[i];
    int j = i;
    while (j + 1 < RT_LEVELS && slice[j + 1] == c) ++j;
    if (c >= 0) {
      Set_fg_index(win, c);
      Fill_rect(win, x + m(i), baseline - 1, x + m(j), baseline + 1);
    }
    i = j + 1;
  }
}

void draw_histogram(int x0, int y0, int x1, int y1) {
  Retoucher& r = rt();
  const int hw = r.histogram_window;
  if (hw < 0 || (r.windows[size_t(hw)].flags & WIN_COLLAPSED)) return;
  const RtWindow& h = r.windows[size_t(hw)];
  // One negative corner is enough to ask for the whole window, which is how the commands here call
  // it.
  if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0) x0 = 0, y0 = 0, x1 = h.size_x, y1 = h.size_y;
  Set_fg_index(hw, 0);
  // The area is cleared before the test for an active picture, so without one the window goes
  // blank.
  Fill_rect(hw, x0, y0, x1, y1);
  const int a = hist_active();
  if (a < 0 || x0 > kLastPanelX || x1 < kPanelX) return;
  const RtWindow& w = r.windows[size_t(a)];
  int top[3], bottom[3];
  panel_limits(top, bottom);
  const bool colour = r.display_mode & DM_COLOR;
  const int colours[3] = {colour ? kColourRed : kColourGrey, kColourGreen, kColourBlue};
  for (int s = 0; s < (colour ? 3 : 1); ++s) {
    if (y1 < top[s] || bottom[s] < y0 || !hist_valid_band(w.bands[s])) continue;
    const RtBand& b = r.bands[size_t(w.bands[s])];
    // The name lies left of the panel, so it is redrawn only if the area reaches into that margin.
    const char* name = x0 <= kPanelX - 1 ? b.band_name.c_str() : nullptr;
    const int baseline = bottom[s] - kPanelGap;
    if (w.bands[s] == w.slice_band) {
      // While a slice is being defined, both bars and strip use unmapped levels; otherwise both
      // use mapped ones. The two have to switch together to stay aligned.
      const bool defining = r.display_mode & DM_DEFINING_SLICE;
      draw_histogram_bars(defining ? b.histogram.data() : b.mapped_histogram.data(), kPanelX, baseline,
                          kColourGrey, name);
      draw_slice_bar(b.slice_table.data(), defining ? nullptr : b.band_map.data(), kPanelX, baseline);
    } else {
      draw_histogram_bars(b.mapped_histogram.data(), kPanelX, baseline, colours[s], name);
    }
  }
}

int open_histogram_window() {
  Retoucher& r = rt();
  const RtLayout& l = r.layout;
  const int x = (r.display_mode & DM_SPLIT_SCR) ? l.split_hist_x + kHistLeft : kHistLeft;
  const int bottom = (r.display_mode & DM_COLOR) ? l.hist_colour_bottom : l.hist_mono_bottom;
  int window = -1;
  // The new window is created before the old one is closed, so a failure returns -1 and leaves the
  // old one in place. The upper bound matters because the number indexes the windows array.
  if (Create_titled_win(r.screen, "histogram", x, l.hist_top, x + kHistWidth, bottom, &window) != 0 ||
      window < 0 || window >= RT_WINDOWS)
    return -1;
  Set_win_collapse_pos(window, 0, 33);
  Display_win(window);
  if (r.histogram_window >= 0) close_window(r.histogram_window);
  r.histogram_window = window;
  RtWindow& w = r.windows[size_t(window)];
  w = RtWindow();
  w.flags = WIN_HISTOGRAM_FLAGS;
  w.name = "histogram";
  w.partner = int16_t(r.active);
  const int keep = r.selected;
  // The geometry update takes no window argument, so the new window is selected for the call and
  // the earlier selection is put back.
  r.selected = window;
  update_window_geometry();
  r.selected = keep;
  return window;
}

void cmd_collect_hist_full() {
  Retoucher& r = rt();
  const int a = hist_active();
  if (a < 0) return;
  show_field(MSG_COMMAND, "Collect histogram");
  show_field(MSG_STATUS, "Collecting histogram on full data set...");
  RtWindow& w = r.windows[size_t(a)];
  if (hist_valid_band(w.bands[0])) {
    const RtBand& red = r.bands[size_t(w.bands[0])];
    // The full area stays in the window record, so later collections also cover the whole image
    // until something sets another area.
    w.area[0] = 0, w.area[1] = 0, w.area[2] = red.size_x - 1, w.area[3] = red.size_y - 1;
  }
  collect_window_histograms();
  clear_field(MSG_STATUS);
  if (r.histogram_window >= 0) draw_histogram(-1, -1, -1, -1);
  else cmd_display_hist();
  clear_field(MSG_COMMAND);
}

void cmd_set_sampling_incr() {
  Retoucher& r = rt();
  char text[64];
  std::snprintf(text, sizeof text, "Histogram sampling increment = %d", r.hist_increment);
  show_field(MSG_STATUS, text);
  for (;;) {
    const int kind = wait_for_input("Select histogram sampling increment", "Enter increment", WAIT_KEYIN);
    if (kind == IN_RESET || kind == IN_QUIT) break;
    if (kind != IN_KEYIN) continue;
    char* end = nullptr;
    const long v = std::strtol(r.keyin, &end, 10);
    // The value is clamped while still a long, so it fits an int. Input without digits leaves the
    // increment as it was, and anything not positive then becomes 1: both 0 and -7 give 1, so this
    // command cannot turn the automatic step on.
    if (end != r.keyin) r.hist_increment = int(std::clamp<long>(v, -1, 1 << 20));
    if (r.hist_increment <= 0) r.hist_increment = 1;
    std::snprintf(text, sizeof text, "Histogram sampling increment = %d", r.hist_increment);
    show_field(MSG_STATUS, text);
    break;
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}

// Zero hands the choice back to histogram_sampling_step from the next collection on; existing
// counts are not redone.
void cmd_reset_sampling_incr() { rt().hist_increment = 0; }

// With identity maps the mapped counts equal the raw ones, so they are copied directly. The copy
// comes before the drawing, which reads the mapped histogram.
void cmd_reset_hist() {
  Retoucher& r = rt();
  const int a = hist_active();
  if (a < 0) return;
  const RtWindow& w = r.windows[size_t(a)];
  for (int s = 0; s < 3; ++s)
    if (hist_valid_band(w.bands[s])) r.bands[size_t(w.bands[s])].mapped_histogram = r.bands[size_t(w.bands[s])].histogram;
  draw_histogram(-1, -1, -1, -1);
  reset_band_maps(band_mask(w.bands[0], w.bands[1], w.bands[2]));
  apply_histogram_maps();
}

void cmd_display_hist() {
  Retoucher& r = rt();
  show_field(MSG_COMMAND, "Display histogram");
  const int a = hist_active();
  if (a >= 0) {
    if (r.histogram_window < 0) {
      open_histogram_window();
    } else {
      Raise_win(r.histogram_window);
      Uncollapse_win(r.histogram_window);
      // The flag must be cleared before the drawing below, since draw_histogram returns at once
      // for a collapsed window.
      r.windows[size_t(r.histogram_window)].flags &= uint16_t(~WIN_COLLAPSED);
    }
    if (r.histogram_window >= 0) r.windows[size_t(r.histogram_window)].partner = int16_t(a);
    draw_histogram(-1, -1, -1, -1);
    check_menu_command("toggle_hist", 1);
  }
  clear_field(MSG_COMMAND);
}

// A collapsed window counts as not shown, so the toggle brings it back instead of closing it.
void cmd_toggle_hist() {
  Retoucher& r = rt();
  if (r.histogram_window >= 0 && !(r.windows[size_t(r.histogram_window)].flags & WIN_COLLAPSED)) {
    close_window(r.histogram_window);
    return;
  }
  cmd_display_hist();
}

// Prints two independent lists side by side: occupied raw levels on the left, the next occupied
// mapped level on the right. Entries on one row do not belong together. Several raw levels can
// merge into one mapped level, so the right list may run out first and leave the rest of its
// column empty.
void cmd_debug_hist() {
  Retoucher& r = rt();
  int band = -1;
  if (select_band("Print histogram", &band) == 0 || !hist_valid_band(band)) return;
  const RtBand& b = r.bands[size_t(band)];
  std::printf("  UNMAPPED IMAGE                            MAPPED IMAGE\n");
  int i = 0;
  for (int j = 0; j < RT_LEVELS; ++j) {
    if (!b.histogram[size_t(j)]) continue;
    std::printf(b.histogram[size_t(j)] == 1 ? "  intensity %3d %8d occurrence       "
                                            : "  intensity %3d %8d occurrences      ",
                j, b.histogram[size_t(j)]);
    while (i < RT_LEVELS && !b.mapped_histogram[size_t(i)]) ++i;
    if (i < RT_LEVELS) {
      std::printf(b.mapped_histogram[size_t(i)] == 1 ? "  intensity %3d %8d occurrence"
                                                     : "  intensity %3d %8d occurrences",
                  i, b.mapped_histogram[size_t(i)]);
      ++i;
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}
