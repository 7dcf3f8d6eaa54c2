// Whole-image transforms (transforms.h): apply, invert, flip, mirror and transpose of the
// active picture window's bands. Changes that replace a band's buffers get every new buffer
// first, so that a failure on any band leaves all of them as they were.
#include "retoucher/transforms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "retoucher/bands.h"
#include "retoucher/colourmap.h"
#include "retoucher/commands.h"
#include "retoucher/edit.h"
#include "retoucher/geomfit.h"  // try_assign
#include "retoucher/histogram.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/tools.h"
#include "retoucher/windows.h"

namespace {

// Transforms of the active picture window come in three kinds, by where the result is written.
// Apply and invert rewrite the pixels in place after save_undo; flip and mirror write into the
// undo buffers and exchange these with the pixels; transpose builds fresh buffers, because width
// and height trade places, and frees the undo buffers. The band list from command_bands or
// window_bands drives the work, and mask_of turns it into the mask that the redraw calls take.
// Tables, the window's area and the modified mark are brought into line with the new pixels before
// the windows are redrawn.
constexpr int kXformProgressRows = 100;
constexpr size_t kTransposeTile = 1024;                  // tile side
constexpr size_t kTransposeDirectMax = 1024 * 1024;      // bytes transposed directly
constexpr int kXformAllocFailed = -1;
constexpr int kTransposeWorkFailed = -99;
constexpr const char* kNoSpace = "Error allocating space";

int xform_active_picture() {
  const Retoucher& r = rt();
  if (r.active < 0 || r.active >= RT_WINDOWS) return -1;
  return is_picture_window(r.windows[size_t(r.active)]) ? r.active : -1;
}

// The range test comes first so that an unset slot, below 0, is rejected before it is used as an
// index.
bool xform_band_ok(int b) {
  return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0 && !rt().bands[size_t(b)].pixels.empty();
}

void show_processing(int field, int band) {
  char text[300];
  std::snprintf(text, sizeof text, "Processing %s...", rt().bands[size_t(band)].file_name.c_str());
  show_field(field, text);
}

void start_frame(const char* title) {
  show_field(MSG_COMMAND, title);
  for (int f = MSG_STATUS; f <= MSG_KEYIN; ++f) clear_field(f);
}

// Missing second and third bands are filled with the first, so n = 1 with band 2 asks for
// band_mask(2, 2, 2). Needs n >= 1, since bands[0] is read regardless.
int mask_of(const int* bands, int n) {
  return band_mask(bands[0], n > 1 ? bands[1] : bands[0], n > 2 ? bands[2] : bands[0]);
}

// An area coordinate pair reversed within `size` pixels (an area meaning "all" is kept).
void reverse_range(int32_t* lo, int32_t* hi, int size) {
  // An area that reaches outside the image is left alone as well.
  if (*hi == RT_AREA_ALL || *lo < 0 || *hi >= size) return;
  // With size 100, the range 10..29 gives new_hi 89 and lo 89 - 19 = 70, so 70..89. The width must
  // be taken from the old pair, hence lo is stored before hi.
  const int32_t new_hi = size - 1 - *lo;
  *lo = new_hi - (*hi - *lo);
  *hi = new_hi;
}

bool xform_bands_hold_bytes(const int* bands, int n) {
  for (int i = 0; i < n; ++i)
    if (!band_holds_bytes(bands[i])) return false;
  return true;
}

using RowTransform = int (*)(const uint8_t*, uint8_t*, int, int);

// flip and mirror: each band transformed into its undo buffer, then the buffers exchanged.
int reorder_image(const char* title, RowTransform transform, bool rows) {
  start_frame(title);
  int bands[3];
  const int n = command_bands(bands);
  if (n == 0 || !xform_bands_hold_bytes(bands, n)) return kXformAllocFailed;
  Retoucher& r = rt();
  // All undo buffers are obtained before the first pixel is transformed, so running out on the
  // third band leaves the image of the first two unchanged.
  for (int i = 0; i < n; ++i)
    if (!alloc_undo_buffer(bands[i])) {
      show_field(MSG_STATUS, kNoSpace);
      return kXformAllocFailed;
    }
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(bands[i])];
    show_processing(MSG_STATUS, bands[i]);
    transform(b.pixels.data(), b.undo.data(), b.size_y, b.size_x);
  }
  RtWindow& w = r.windows[size_t(r.active)];
  // A flip reverses the area's y pair within the height, a mirror its x pair within the width, so
  // the area still frames the same picture content.
  const RtBand& first = r.bands[size_t(bands[0])];
  if (rows) reverse_range(&w.area[1], &w.area[3], first.size_y);
  else reverse_range(&w.area[0], &w.area[2], first.size_x);
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(bands[i])];
    // Exchanging the vectors makes the result the image and leaves the previous pixels in the undo
    // buffer, with no copy made.
    b.pixels.swap(b.undo);
    b.format &= ~FMT_UNDO_CURRENT;
  }
  set_window_modified(r.active, 1);
  show_field(MSG_STATUS, "Displaying...");
  redraw_band_windows(mask_of(bands, n));
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_KEYIN);
  return 0;
}

}  // namespace

namespace {

// Slots are taken in order; unusable bands and repeats are skipped. Slots {2, 2, 0} give out = {2,
// 0} and a count of 2.
int distinct_window_bands(int out[3], bool three) {
  const int a = xform_active_picture();
  if (a < 0) return 0;
  const RtWindow& w = rt().windows[size_t(a)];
  int n = 0;
  for (int slot = 0; slot < (three ? 3 : 1); ++slot) {
    const int b = w.bands[slot];
    if (!xform_band_ok(b) || std::find(out, out + n, b) != out + n) continue;
    out[n++] = b;
  }
  return n;
}

}  // namespace

int command_bands(int out[3]) {
  const Retoucher& r = rt();
  return distinct_window_bands(out, (r.display_mode & DM_COLOR) && tool_state().mono_band == 0);
}

int window_bands(int out[3]) { return distinct_window_bands(out, true); }

bool allocate_band_buffer(std::vector<uint8_t>& buffer, uint64_t bytes) {
  buffer.clear();
  // The limit is compared in 64 bits, before the size is narrowed to size_t.
  if (bytes == 0 || bytes > rt().band_limit) return false;
  return try_assign(buffer, size_t(bytes));
}

void show_row_progress(int row, int rows) {
  char text[64];
  std::snprintf(text, sizeof text, "Processing row %d/%d", row, rows);
  show_field(MSG_KEYIN, text);
}

// r.selected is pointed at the histogram window just for the draw and then put back, so the
// selection is the same afterwards.
void histogram_window_redraw() {
  Retoucher& r = rt();
  if (r.histogram_window < 0) return;
  const int keep = r.selected;
  r.selected = r.histogram_window;
  draw_histogram(0, 0, -1, -1);
  r.selected = keep;
}

// Identity is tested on the full entry while the mapping uses its low byte: 256 maps to 0 and -1
// to 255, and either one makes the table count as a change.
int apply_lut(const uint8_t* source, uint8_t* destination, const int16_t* table, size_t count) {
  uint8_t lut[RT_LEVELS];
  bool identity = true;
  for (int i = 0; i < RT_LEVELS; ++i) {
    lut[i] = uint8_t(table[i] & 0xFF);
    identity = identity && table[i] == i;
  }
  // With two separate buffers even an identity table has to run, since the destination still needs
  // the pixels.
  if (source == destination && identity) return 0;
  for (size_t i = 0; i < count; ++i) destination[i] = lut[source[i]];
  return 1;
}

int mirror_rows(const uint8_t* source, uint8_t* destination, int rows, int columns) {
  if (!source || !destination || rows <= 0 || columns <= 0) return 0;
  const size_t w = size_t(columns);
  for (int i = 0; i < rows; ++i) {
    if (i % kXformProgressRows == 0) show_row_progress(i, rows);
    const uint8_t* s = source + size_t(i) * w;
    uint8_t* d = destination + size_t(i) * w;
    // reverse_copy does not allow overlapping ranges, so source and destination must be different
    // buffers.
    std::reverse_copy(s, s + w, d);
  }
  clear_field(MSG_KEYIN);
  return 0;
}

int transpose_band(const uint8_t* source, uint8_t* destination, int rows, int columns) {
  const size_t R = size_t(rows), C = size_t(columns);
  if (R * C <= kTransposeDirectMax) {
    for (size_t r = 0; r < R; ++r)
      for (size_t c = 0; c < C; ++c) destination[c * R + r] = source[r * C + c];
    return 0;
  }
  std::vector<uint8_t> tile, turned;
  if (!try_assign(tile, kTransposeTile * kTransposeTile)) return -1;
  if (!try_assign(turned, kTransposeTile * kTransposeTile)) return -2;
  for (size_t r0 = 0; r0 < R; r0 += kTransposeTile) {
    show_row_progress(int(r0), rows);
    // Tiles at the right and bottom edges are smaller: 1500 rows give tile heights of 1024 and
    // 476. The work buffers are packed to tw and th, not to the full tile side.
    const size_t th = std::min(kTransposeTile, R - r0);
    for (size_t c0 = 0; c0 < C; c0 += kTransposeTile) {
      const size_t tw = std::min(kTransposeTile, C - c0);
      for (size_t y = 0; y < th; ++y) std::memcpy(&tile[y * tw], source + (r0 + y) * C + c0, tw);
      for (size_t y = 0; y < th; ++y)
        for (size_t x = 0; x < tw; ++x) turned[x * th + y] = tile[y * tw + x];
      // Row x of the turned tile is image column c0 + x, so it lands in that destination row,
      // starting at offset r0.
      for (size_t x = 0; x < tw; ++x) std::memcpy(destination + (c0 + x) * R + r0, &turned[x * th], th);
    }
  }
  clear_field(MSG_KEYIN);
  return 0;
}

void cmd_apply() {
  start_frame("Apply LUT");
  int bands[3];
  const int n = command_bands(bands);
  Retoucher& r = rt();
  if (n > 0 && r.undo_enabled) start_undo_step();
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(bands[i])];
    save_undo(bands[i], bands[i], bands[i]);
    show_processing(MSG_STATUS, bands[i]);
    // The |= evaluates apply_lut for each band; a short-circuiting || would skip the bands after
    // the first change.
    changed |= apply_lut(b.pixels.data(), b.pixels.data(), b.band_map.data(), b.pixels.size()) != 0;
  }
  if (changed) {
    set_window_modified(r.active, 1);
    // The maps are now part of the pixels, so they are reset before the histograms are collected
    // and the windows redrawn; otherwise they would be applied a second time.
    reset_band_maps(mask_of(bands, n));
    collect_window_histograms();
    histogram_window_redraw();
    show_field(MSG_STATUS, "Displaying...");
    redraw_band_windows(mask_of(bands, n));
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
}

void cmd_invert() {
  start_frame("Invert Gray Scale");
  int bands[3];
  const int n = command_bands(bands);
  if (n == 0) {
    clear_field(MSG_COMMAND);
    return;
  }
  Retoucher& r = rt();
  if (r.undo_enabled) start_undo_step();
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(bands[i])];
    save_undo(bands[i], bands[i], bands[i]);
    show_processing(MSG_STATUS, bands[i]);
    for (uint8_t& v : b.pixels) v = uint8_t(255 - v);
    // The tables are turned along with the pixels, so the histograms need not be collected again
    // as in cmd_apply.
    invert_histogram_tables(b.mapped_histogram.data(), b.band_map.data(), b.histogram.data());
  }
  set_window_modified(r.active, 1);
  if ((r.display_mode & DM_IFB) && !(r.display_mode & DM_COLOR) && r.picture_count == 1) {
    refresh_picture_windows(-1);
    set_display_colour_map();
  }
  histogram_window_redraw();
  show_field(MSG_STATUS, "Displaying...");
  redraw_band_windows(mask_of(bands, n));
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
}

int flip_image() { return reorder_image("Flip Image", flip_rows, true); }
int mirror_image() { return reorder_image("Mirror Image", mirror_rows, false); }

int transpose_image() {
  start_frame("Transpose Image");
  int bands[3];
  const int n = window_bands(bands);
  if (n == 0 || !xform_bands_hold_bytes(bands, n)) return kXformAllocFailed;
  Retoucher& r = rt();
  // Every band's result first: nothing changes unless all of them could be made.
  std::vector<uint8_t> results[3];
  for (int i = 0; i < n; ++i) {
    const RtBand& b = r.bands[size_t(bands[i])];
    int status = 0;
    // The product is formed in 64 bits: 50000 x 50000 pixels would overflow an int.
    if (!allocate_band_buffer(results[i], uint64_t(b.size_x) * uint64_t(b.size_y))) status = kXformAllocFailed;
    if (status == 0) {
      show_processing(MSG_STATUS, bands[i]);
      if (transpose_band(b.pixels.data(), results[i].data(), b.size_y, b.size_x) < 0) status = kTransposeWorkFailed;
    }
    if (status < 0) {
      show_field(MSG_STATUS, kNoSpace);
      clear_field(MSG_KEYIN);
      return status;
    }
  }
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(bands[i])];
    // The old pixels move into results[i] and are released on return. The undo buffer goes too,
    // since its layout was for the old width.
    b.pixels.swap(results[i]);
    std::swap(b.size_x, b.size_y);
    free_undo_buffer(bands[i]);
  }
  RtWindow& w = r.windows[size_t(r.active)];
  // The corner pairs exchange x and y: 10, 20, 110, 60 becomes 20, 10, 60, 110.
  std::swap(w.area[0], w.area[1]);
  std::swap(w.area[2], w.area[3]);
  set_window_modified(r.active, 1);
  show_field(MSG_STATUS, "Displaying...");
  refresh_band_windows(mask_of(bands, n));
  redraw_band_windows(mask_of(bands, n));
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_KEYIN);
  return 0;
}

void cmd_flip() { flip_image(); }
void cmd_mirror() { mirror_image(); }
void cmd_transpose() { transpose_image(); }
