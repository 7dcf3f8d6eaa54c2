// Band allocation for new images and their first showing in a fitted picture window.
#include "retoucher/bands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/commands.h"
#include "retoucher/histogram.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/tilestore.h"
#include "retoucher/tools.h"
#include "retoucher/view.h"
#include "retoucher/windows.h"
#include "rqx/rqx.h"

namespace {

// Format code, once masked with FMT_CODE_MASK, whose rows band_bytes sizes as packed bits instead
// of a byte a pixel.
constexpr int kBilevelFormat = 5;
constexpr size_t kFileNameMax = 80;

bool bands_valid(int b) { return b >= 0 && b < RT_BANDS; }

// Works out the buffer size from the band's format and sizes, so both must be set first. A tiled
// band gets the token size 1, which passes the non-zero checks without a pixel buffer. Negative
// sizes count as 0, and the resulting 0 makes alloc_band_pixels refuse the band. The 64-bit
// product keeps two large 32-bit sizes from overflowing.
uint64_t band_bytes(const RtBand& b) {
  const uint32_t code = b.format & FMT_CODE_MASK;
  if (b.format & FMT_TILED) return 1;
  const uint64_t w = uint64_t(std::max(b.size_x, 0)), h = uint64_t(std::max(b.size_y, 0));
  // Packed rows are padded to an even number of bytes: 16 pixels take 2 bytes, 17 take 4.
  if (code == kBilevelFormat) return (((w + 15) >> 3) & ~uint64_t(1)) * h;
  return w * h;
}

// Also reports a missing band slot or an image size out of range, not just a lack of memory.
void fail_allocation() {
  show_field(MSG_STATUS, "failed to allocate memory for image");
  beep(2);
}

void name_band(RtBand& b, const std::string& file_name) {
  (void)kFileNameMax;  // the whole name is kept: a cut name would save elsewhere
  b.file_name = file_name;
  b.band_name = short_file_name(file_name);
}

}  // namespace

// Picks the smallest overview that is an exact whole-number reduction of the image, then a further
// sampling step to fit the limits. On success the chosen overview stays active in the file, so the
// caller's next reads come from it. On -1 neither increment is written.
int select_overview_level(GFILE* file, int width_limit, int height_limit, int* total_increment,
                          int* level_increment) {
  int32_t count = 0, W = 0, H = 0, orientation = 0;
  if (!file || rqx_get_hdr_data(file, RQX_HDR_OVERVIEWS, &count) != 0 || count <= 0) return -1;
  // The full size must be read before the loop below, because setting an overview changes what the
  // header reports for width and height.
  rqx_get_hdr_data(file, RQX_HDR_WIDTH, &W);
  rqx_get_hdr_data(file, RQX_HDR_HEIGHT, &H);
  rqx_get_hdr_data(file, RQX_HDR_ORIENTATION, &orientation);
  if (W <= 0 || H <= 0) return -1;
  const bool row_major = orientation & ORIENT_ROW_MAJOR;
  const int first = row_major ? width_limit : height_limit, other = row_major ? height_limit : width_limit;
  // L is the widest the result may be. A wide image takes the limit directly; otherwise the other
  // limit is scaled by the aspect ratio. In row-major order with limits 1000 by 800, a 2000 by
  // 4000 image gives 800 * 0.5 = 400.
  const int L = double(W) / H > 1.0 ? first : int(other * (double(W) / H));
  int best = -1, best_w = W, best_h = H;
  for (int i = 0; i < count; ++i) {
    if (rqx_set_active_ov(file, i) != 0) continue;
    int32_t g = 0, h = 0;
    rqx_get_hdr_data(file, RQX_HDR_WIDTH, &g);
    rqx_get_hdr_data(file, RQX_HDR_HEIGHT, &h);
    if (g <= 0 || h <= 0) continue;
    const int k = W / g;
    // Multiplying back rejects reductions that are not exact: 1000 against 300 gives k = 3, but
    // 900 is not 1000. The height must shrink by the same k. The strict comparison keeps the first
    // of two equal levels and passes over one as large as the image.
    if (int64_t(g) * k == W && H / h == k && int64_t(h) * k == H && g < best_w && h < best_h)
      best = i, best_w = g, best_h = h;
  }
  // The loop has left some overview active, so the selection is put back to -1 before giving up.
  // An L of 0 must stop here because it is a divisor below.
  if (best < 0 || L <= 0) {
    rqx_set_active_ov(file, -1);
    return -1;
  }
  rqx_set_active_ov(file, best);
  // With W 8000, an overview 2000 wide and L 600, level is 2000 / 600 = 3 and the total increment
  // is 4 * 3 = 12.
  const int level = best_w <= L ? 1 : best_w / L;
  if (level_increment) *level_increment = level;
  if (total_increment) *total_increment = (W / best_w) * level;
  return best;
}

// Takes the larger of the two steps needed to fit the layout, rounded up. For 5000 by 3000 in a
// 1000 by 800 layout the steps are 5 and 4, so the result is 5. A dimension that already fits
// counts as 2, so the result is at least 2; the cap keeps it within an int.
int auto_subsampling_increment(int64_t width, int64_t height) {
  const RtLayout& l = rt().layout;
  auto one = [](int64_t size, int64_t limit) -> int64_t {
    if (limit > 0 && size > limit) return (size + limit - 1) / limit;
    return 2;
  };
  return int(std::min<int64_t>(std::max(one(width, l.image_w), one(height, l.image_h)), 1 << 30));
}

// Gives the band an identity level map, an empty histogram and a slice table of -1 entries. The
// allocators call it after the pixels are obtained, so a failed allocation leaves the tables as
// they were.
void init_band_tables(int band) {
  if (!bands_valid(band)) return;
  RtBand& b = rt().bands[size_t(band)];
  b.mapped_histogram.fill(0);
  for (int v = 0; v < RT_LEVELS; ++v) b.band_map[size_t(v)] = int16_t(v);
  b.slice_table.fill(-1);
  b.orientation = ORIENT_NEW_BAND;
  reset_band_matrix(band);
}

// Returns 1 with b.bytes set, or 0 after a message with b.bytes at 0. Other code, such as the
// block file writer, takes bytes above 0 as the sign that a band holds an image. The pixels are
// not cleared when a buffer is reused.
int alloc_band_pixels(int band) {
  if (!bands_valid(band)) return 0;
  RtBand& b = rt().bands[size_t(band)];
  const uint64_t need = band_bytes(b);
  if (need == 0 || need > rt().band_limit) {
    b.bytes = 0;
    fail_allocation();
    return 0;
  }
  if (!(b.format & FMT_TILED)) {
    try {
      // A large enough buffer is kept, so pixels.size() can exceed the image and b.bytes gives the
      // real extent. A small one is released before the resize, so old and new need not fit in
      // memory together and no old pixels are copied.
      if (b.pixels.size() < need) {
        std::vector<uint8_t>().swap(b.pixels);
        b.pixels.resize(size_t(need));
      }
    } catch (const std::bad_alloc&) {
      std::vector<uint8_t>().swap(b.pixels);
      b.bytes = 0;
      fail_allocation();
      return 0;
    }
  }
  b.bytes = need;
  return 1;
}

// Stops at the first band that fails, so one failure gives one message.
int alloc_three_band_pixels(int red, int green, int blue) {
  return alloc_band_pixels(red) && alloc_band_pixels(green) && alloc_band_pixels(blue) ? 1 : 0;
}

// Prepares one band for a width by height image. An increment below 1 asks for an automatic one,
// which is written back for the reader to use. The band number is stored even when the call fails
// and returns 0, and may then be -1.
int allocate_image_band(int64_t width, int64_t height, int* increment, uint32_t format,
                        const std::string& file_name, int* band) {
  Retoucher& r = rt();
  int b = -1;
  // A refetch reads into the band the selected window already shows instead of taking a new slot.
  if ((r.display_mode & DM_REFETCHING_BAND) && r.selected >= 0 && r.selected < RT_WINDOWS)
    b = r.windows[size_t(r.selected)].bands[0];
  else
    b = find_free_band(0);
  if (band) *band = b;
  // Sizes and the file area are kept in 32 bits, so larger images are refused before anything is
  // narrowed.
  if (!bands_valid(b) || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
    fail_allocation();
    return 0;
  }
  RtBand& rb = r.bands[size_t(b)];
  rb.file_area[0] = 0, rb.file_area[1] = 0;
  rb.file_area[2] = int32_t(width - 1), rb.file_area[3] = int32_t(height - 1);
  if (*increment < 1) *increment = auto_subsampling_increment(width, height);
  const int n = *increment;
  // Rounds up so the last partial step keeps its sample: 1001 columns at step 4 give 251, from
  // columns 0, 4 and so on to 1000.
  rb.size_x = int32_t((width + n - 1) / n), rb.size_y = int32_t((height + n - 1) / n);
  // The stored increment is held to 16 bits, while the sizes above use the full step.
  rb.increment = int16_t(std::min(n, 32767));
  rb.incomplete = false;
  if (!(r.display_mode & DM_REFETCHING_BAND)) rb.format = format;
  rb.image_id = 0;
  // The size and format above must be in place by now, since the byte count is derived from them.
  if (!alloc_band_pixels(b)) return 0;
  name_band(rb, file_name);
  init_band_tables(b);
  return 1;
}

// Does for three bands what allocate_image_band does for one, with a shared increment and size.
// The band numbers are stored before the checks, so they are set on failure too.
int allocate_image_bands(int64_t width, int64_t height, int* increment, uint32_t format,
                         const std::string names[3], int* red, int* green, int* blue) {
  Retoucher& r = rt();
  int b[3] = {-1, -1, -1};
  const bool refetch = r.display_mode & DM_REFETCHING_BAND;
  if (refetch && r.selected >= 0 && r.selected < RT_WINDOWS) {
    for (int s = 0; s < 3; ++s) b[s] = r.windows[size_t(r.selected)].bands[s];
  } else {
    b[0] = find_free_band(0);
    // Nothing marks a found slot as taken yet, so this search starts past the last one; otherwise
    // the same slot could be returned again. A failed search is caught by the check of all three
    // below.
    b[1] = find_free_band(b[0] + 1);
    b[2] = find_free_band(b[1] + 1);
  }
  *red = b[0], *green = b[1], *blue = b[2];
  if (!bands_valid(b[0]) || !bands_valid(b[1]) || !bands_valid(b[2]) || width <= 0 || height <= 0 ||
      width > INT32_MAX || height > INT32_MAX) {
    fail_allocation();
    return 0;
  }
  if (*increment < 1) *increment = auto_subsampling_increment(width, height);
  const int n = *increment;
  for (int s = 0; s < 3; ++s) {
    RtBand& rb = r.bands[size_t(b[s])];
    rb.file_area[0] = 0, rb.file_area[1] = 0;
    rb.file_area[2] = int32_t(width - 1), rb.file_area[3] = int32_t(height - 1);
    rb.size_x = int32_t((width + n - 1) / n), rb.size_y = int32_t((height + n - 1) / n);
    rb.increment = int16_t(std::min(n, 32767));
    rb.incomplete = false;
    if (!refetch) rb.format = format;
    rb.image_id = 0;
  }
  if (!alloc_three_band_pixels(b[0], b[1], b[2])) return 0;
  // Set once all three buffers exist, and read by display_image_bands when it chooses the gamma
  // for a new session.
  if (r.display_mode & DM_NEW_SESSION) r.display_mode |= DM_COLOR;
  for (int s = 0; s < 3; ++s) {
    name_band(r.bands[size_t(b[s])], names[s]);
    init_band_tables(b[s]);
  }
  return 1;
}

// Shows bands that are already allocated and filled. A refetch redraws the windows that hold them;
// otherwise a new window is opened, fitted, named and drawn. A grey image may pass the same band
// three times. The first image of a session also resets the display modes and opens the optional
// overview and histogram.
void display_image_bands(int red, int green, int blue) {
  Retoucher& r = rt();
  DisplayTables& t = display_tables();
  const bool tc = r.display_mode & DM_TC;
  int noted_mode = -1;
  if (r.display_mode & DM_NEW_SESSION) {
    r.picture_count = 0;
    r.planes = r.screen_planes;
    r.display_mode |= DM_RED_BAND_ON | DM_GRN_BAND_ON | DM_BLU_BAND_ON;
    r.display_mode &= ~(DM_MIXED_VLT | DM_SPLIT_SCR | DM_DEFINING_SLICE);
    tool_state().mono_band = 0;
    const uint32_t colour = r.display_mode & DM_COLOR;
    const bool grey = red == green && green == blue;
    // The colour bit is held back while the gamma or colour map is set, and restored from `colour`
    // afterwards.
    if (tc) r.display_mode &= ~DM_COLOR;
    if (r.display_mode & DM_GAMMA_DEF) {
      set_display_colour_map();
    } else {
      // A grey image outside colour mode gets half the correction: a default of 2.2 becomes 1.6.
      t.gamma = grey && !colour ? (t.default_gamma - 1.0) * 0.5 + 1.0 : t.default_gamma;
      apply_gamma();
    }
    r.display_mode |= colour;
  } else if (tc && (r.display_mode & DM_STATIC_VLT) && r.active >= 0) {
    // Read before the new window is opened, so that the new one can take over the mode of the
    // window active until now.
    Inq_win_color_mode(r.active, &noted_mode);
  }
  const bool refetch = r.display_mode & DM_REFETCHING_BAND;
  int window = r.active;
  if (!refetch) {
    const RtBand& rb = r.bands[size_t(red)];
    const bool row_major = rb.orientation & ORIENT_ROW_MAJOR;
    // For a band that is not row major the sizes change places, giving the extents as they appear
    // across and down the window.
    const int ex = row_major ? rb.size_x : rb.size_y, ey = row_major ? rb.size_y : rb.size_x;
    const RtLayout& l = r.layout;
    // Kept before opening the new window, so it still names the old one when the two are paired.
    const int partner = r.active;
    const bool split = (r.display_mode & DM_SPLIT_SCR) && partner >= 0 && partner < RT_WINDOWS;
    const bool coupled = split && !(r.display_mode & DM_SPLIT_DECOUPLED);
    if (coupled) {
      const RtWindow& p = r.windows[size_t(partner)];
      window = open_picture_window(p.size_x, p.size_y, l.right_half_x, p.origin_y);
    } else if (split) {
      window = open_picture_window(l.half_w, l.image_h, l.right_half_x, Inq_caption_height());
    } else {
      window = open_picture_window(l.image_w, l.image_h, Inq_frame_width(), Inq_caption_height());
    }
    if (window < 0) return;
    RtWindow& w = r.windows[size_t(window)];
    if (coupled) {
      // A coupled half copies its partner's zoom and offset so that both show the same part of
      // their images. It is therefore not centred further down.
      const RtWindow& p = r.windows[size_t(partner)];
      w.zoom = p.zoom;
      w.offset_x = p.offset_x, w.offset_y = p.offset_y;
    } else {
      // The smaller ratio lets the whole image fit: 2000 by 1000 in a 1000 by 800 window gives
      // min(0.5, 0.8) = 0.5. The floor of 1 prevents a division by zero.
      w.zoom = std::min(double(w.size_x) / std::max(ex, 1), double(w.size_y) / std::max(ey, 1));
    }
    if (split) {
      w.partner = int16_t(partner);
      r.windows[size_t(partner)].partner = int16_t(window);
    }
    w.area[0] = 0, w.area[1] = 0, w.area[2] = rb.size_x - 1, w.area[3] = rb.size_y - 1;
    w.bands[0] = int16_t(red), w.bands[1] = int16_t(green), w.bands[2] = int16_t(blue);
    w.slice_band = -1;
    w.modified = 0;
    w.source_kind[0] = w.source_kind[1] = w.source_kind[2] = 0;
    if (tc) {
      const int mode = noted_mode >= 0 ? noted_mode
                       : (r.display_mode & (DM_COLOR | DM_STATIC_VLT)) ? kLayerTrueColour
                                                                        : kLayerColourTable;
      w.colour_mode = mode;
      Set_win_color_mode(window, mode);
      set_display_colour_map();
    }
  } else if (window >= 0) {
    // The bands were just read again, so the window has no changes left to ask about on closing.
    r.windows[size_t(window)].modified = 0;
  }
  if (window < 0) return;
  // A mono band shows in the red slot.
  const int mono = tool_state().mono_band;
  // A mono band of 2 or 3 changes places with slot 0, so no band is lost from the window. Values 0
  // and 1 need no swap, and a new session has reset it to 0.
  if (!refetch && (mono == 2 || mono == 3)) std::swap(r.windows[size_t(window)].bands[0], r.windows[size_t(window)].bands[mono - 1]);
  make_window_name(window);
  r.selected = window;
  activate_selected_window();
  const bool coupled_split = (r.display_mode & DM_SPLIT_SCR) && !(r.display_mode & DM_SPLIT_DECOUPLED);
  if (!refetch && !coupled_split) center_window_data();
  RtWindow& w = r.windows[size_t(window)];
  if (refetch) {
    // Goes by band, not by window, because other windows can show the same bands.
    refresh_band_windows(band_mask(red, green, blue));
    redraw_band_windows(band_mask(red, green, blue));
  } else {
    r.selected = window;
    draw_window_area(0, 0, w.size_x - 1, w.size_y - 1);
  }
  if (r.display_mode & DM_NEW_SESSION) {
    // The defaults file's window options open these with the first image.
    if (r.window_options & WINOPT_OVERVIEW) {
      r.selected = window;
      open_overview();
    }
    const bool bilevel = (r.bands[size_t(red)].format & FMT_CODE_MASK) == FMT_BIN;
    // A bilevel band has packed bits, not byte levels to count, so it opens no histogram.
    if ((r.window_options & WINOPT_HISTOGRAM) && !bilevel && r.histogram_window < 0) {
      open_histogram_window();
      check_menu_command("toggle_hist", 1);
    }
    // Puts the selection back on the picture after the overview and histogram windows have been
    // opened.
    r.selected = window;
  }
  if (r.histogram_window >= 0) {
    r.windows[size_t(r.histogram_window)].partner = int16_t(r.active);
    draw_histogram(-1, -1, -1, -1);
  }
}

// Puts new_band into one colour slot of a window and its overview; colours 8, 9 and 10 mean slots
// 0, 1 and 2. When the sizes differ the new band is freed and the window keeps its old one.
void replace_window_band(int window, int colour, int old_band, int new_band) {
  Retoucher& r = rt();
  if (window < 0 || window >= RT_WINDOWS || !bands_valid(old_band) || !bands_valid(new_band)) return;
  show_field(MSG_STATUS, "Replacing band");
  const RtBand& o = r.bands[size_t(old_band)];
  const RtBand& n = r.bands[size_t(new_band)];
  if (o.size_x != n.size_x || o.size_y != n.size_y) {
    show_field(MSG_STATUS, "Inconsistent file sizes");
    beep(2);
    free_band(new_band);
    return;
  }
  const int slot = colour - 8;
  if (slot < 0 || slot > 2) return;
  for (int win : {window, find_overview_window(window)}) {
    if (win < 0) continue;
    RtWindow& w = r.windows[size_t(win)];
    // Must be tested before the slot is overwritten, so that a slice on the replaced band moves to
    // the new one.
    if (w.slice_band == w.bands[slot]) w.slice_band = int16_t(new_band);
    w.bands[slot] = int16_t(new_band);
  }
  bool shown = false;
  // The old band may still be in another slot or window, so it is freed only if no window in use
  // refers to it.
  for (const RtWindow& w : r.windows)
    if (w.flags && (w.bands[0] == old_band || w.bands[1] == old_band || w.bands[2] == old_band)) shown = true;
  if (!shown) free_band(old_band);
  draw_histogram(-1, -1, -1, -1);
  update_window_titles(band_mask(new_band, -1, -1));
  redraw_band_windows(band_mask(new_band, -1, -1));
  clear_field(MSG_STATUS);
}

// An index out of range also gives false, so an empty slot's -1 can be passed.
bool band_holds_bytes(int band) {
  if (band < 0 || band >= RT_BANDS) return false;
  const uint32_t code = rt().bands[size_t(band)].format & FMT_CODE_MASK;
  return code != FMT_BIN && code != FMT_TILED_BIN;
}

// Null or empty input copies nothing and returns 0 as well, so the result does not tell whether
// rows were copied.
int flip_rows(const uint8_t* source, uint8_t* destination, int rows, int columns) {
  constexpr int kFlipProgressRows = 100;
  if (!source || !destination || rows <= 0 || columns <= 0) return 0;
  const size_t row_bytes = size_t(columns);
  for (int i = 0; i < rows; ++i) {
    if (i % kFlipProgressRows == 0) {
      char text[64];
      std::snprintf(text, sizeof text, "Processing row %d/%d", i, rows);
      show_field(MSG_KEYIN, text);
    }
    // Widening to size_t before multiplying keeps the offsets of large images from overflowing an
    // int.
    std::memcpy(destination + size_t(rows - 1 - i) * row_bytes, source + size_t(i) * row_bytes, row_bytes);
  }
  clear_field(MSG_KEYIN);
  return 0;
}

// Does nothing harmful when there is no undo copy: an empty vector swaps freely and a tile handle
// of 0 means none. The swap gives the memory back, which clear() would not, and the flag goes
// because no copy is left for it to describe.
void free_undo_buffer(int band) {
  if (band < 0 || band >= RT_BANDS) return;
  RtBand& b = rt().bands[size_t(band)];
  std::vector<uint8_t>().swap(b.undo);
  if (b.undo_tile) stile_release(b.undo_tile);
  b.undo_tile = 0;
  b.format &= ~FMT_UNDO_CURRENT;
}
