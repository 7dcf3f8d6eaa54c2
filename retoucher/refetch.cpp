// Re-Read and the detail copies (refetch.h). Re-Read runs the reader of the red band's file
// kind with the bands' own increment and file area while REFETCHING_BAND makes the readers
// reuse the window's bands; a detail copy takes rows from bands at full resolution, or reads
// the area again from the file when the bands are subsampled.
#include "retoucher/refetch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "retoucher/bands.h"
#include "retoucher/blockinput.h"
#include "retoucher/commands.h"
#include "retoucher/readers.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

namespace {

constexpr int kRefetchInfoBeep = 1, kRefetchWarningBeep = 2;

bool refetch_valid_band(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0; }

// The bands of a new detail copy: the area's rows of each source band (x0, y0 become the
// clipped corner).
bool copy_rows(const int source[3], int count, int& x0, int& y0, int x1, int y1, int out[3]) {
  Retoucher& r = rt();
  const RtBand& first = r.bands[size_t(source[0])];
  // The area held to the bands' file area.
  x0 = std::max(x0, first.file_area[0]), y0 = std::max(y0, first.file_area[1]);
  x1 = std::min(x1, first.file_area[2]), y1 = std::min(y1, first.file_area[3]);
  if (x1 < x0 || y1 < y0) return false;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  int increment = 1;
  if (count == 1) {
    if (!allocate_image_band(w, h, &increment, FMT_NONE, " ", &out[0])) return false;
    out[1] = out[2] = out[0];
  } else {
    const std::string names[3] = {" ", " ", " "};
    if (!allocate_image_bands(w, h, &increment, FMT_NONE, names, &out[0], &out[1], &out[2])) return false;
  }
  for (int s = 0; s < count; ++s) {
    const RtBand& from = r.bands[size_t(source[s])];
    RtBand& to = r.bands[size_t(out[s])];
    to.file_area[0] = x0, to.file_area[1] = y0, to.file_area[2] = x1, to.file_area[3] = y1;
    for (int y = 0; y < h; ++y) {
      const size_t at = size_t(y0 - from.file_area[1] + y) * size_t(from.size_x) + size_t(x0 - from.file_area[0]);
      std::memcpy(&to.pixels[size_t(y) * size_t(w)], &from.pixels[at], size_t(w));
    }
  }
  return true;
}

int copy_area(int aw, int ah, int fx, int fy, int source, int count) {
  Retoucher& r = rt();
  if (source < 0 || source >= RT_WINDOWS || r.selected < 0 || r.selected >= RT_WINDOWS) return 0;
  const RtWindow& src = r.windows[size_t(source)];
  int from[3] = {src.bands[0], src.bands[1], src.bands[2]};
  if (count == 1) from[1] = from[2] = from[0];
  for (int b : from)
    if (!refetch_valid_band(b)) return 0;
  int x0 = fx - (aw >> 1), y0 = fy - (ah >> 1);
  int x1 = x0 + aw - 1, y1 = y0 + ah - 1;
  const RtBand& red = r.bands[size_t(from[0])];
  int out[3] = {-1, -1, -1};
  if (red.increment < 2) {
    if (!copy_rows(from, count, x0, y0, x1, y1, out)) return 0;
  } else {
    // Subsampled bands: the area read again from the file at full resolution.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    const uint32_t code = red.format & FMT_CODE_MASK;
    int ok = 0;
    if (count == 1 && code == FMT_COT) {
      ok = read_cot_file(1, red.file_name, 0, x0, y0, x1, y1, 0, &out[0]);
      out[1] = out[2] = out[0];
    } else if (count == 3 && code == FMT_RGB) {
      ok = read_rgb_file(1, red.file_name, x0, y0, x1, y1, 0, &out[0], &out[1], &out[2]);
    } else if (count == 3 && code == FMT_COT) {
      const std::string names[3] = {red.file_name, r.bands[size_t(from[1])].file_name, r.bands[size_t(from[2])].file_name};
      ok = read_cot_files(1, names, x0, y0, x1, y1, 0, &out[0], &out[1], &out[2]);
    } else if (count == 3 && code == FMT_COT_INDEX) {
      ok = read_cot_index_file(1, red.file_name, x0, y0, x1, y1, 0, &out[0], &out[1], &out[2]);
    } else {
      show_field(MSG_STATUS, "failed to read file format");
      beep(kRefetchWarningBeep);
      return 0;
    }
    if (!ok) return 0;
  }
  RtWindow& detail = r.windows[size_t(r.selected)];
  for (int s = 0; s < 3; ++s) {
    detail.bands[s] = int16_t(out[s]);
    r.bands[size_t(out[s])].band_map = r.bands[size_t(from[s])].band_map;
  }
  detail.slice_band = -1;
  set_window_centre(fx - x0, fy - y0);
  return 1;
}

}  // namespace

int copy_band_area(int aw, int ah, int fx, int fy, int source) { return copy_area(aw, ah, fx, fy, source, 1); }

int copy_colour_band_area(int aw, int ah, int fx, int fy, int source) {
  return copy_area(aw, ah, fx, fy, source, 3);
}

void cmd_refetch_file() {
  Retoucher& r = rt();
  if (r.active < 0 || r.active >= RT_WINDOWS) return;
  r.selected = r.active;
  RtWindow& w = r.windows[size_t(r.active)];
  if (!refetch_valid_band(w.bands[0])) return;
  const RtBand red = r.bands[size_t(w.bands[0])];  // the file and area to read again
  const uint32_t code = red.format & FMT_CODE_MASK;
  if (code == FMT_NONE) {
    show_field(MSG_STATUS, "No file(s) available to refetch data");
    beep(kRefetchInfoBeep);
    return;
  }
  r.display_mode |= DM_REFETCHING_BAND;
  const int* a = red.file_area;
  int bands[3] = {-1, -1, -1};
  int ok = 0;
  if (code == FMT_RGB) {
    ok = read_rgb_file(red.increment, red.file_name, a[0], a[1], a[2], a[3], 1, &bands[0], &bands[1], &bands[2]);
  } else if (code == FMT_COT && (r.display_mode & DM_COLOR)) {
    std::string names[3];
    for (int s = 0; s < 3; ++s)
      names[s] = refetch_valid_band(w.bands[s]) ? r.bands[size_t(w.bands[s])].file_name : std::string();
    ok = read_cot_files(red.increment, names, a[0], a[1], a[2], a[3], 1, &bands[0], &bands[1], &bands[2]);
  } else if (code == FMT_COT) {
    ok = read_cot_file(red.increment, red.file_name, 0, a[0], a[1], a[2], a[3], 1, &bands[0]);
  } else if (code == FMT_COT_INDEX) {
    ok = read_cot_index_file(red.increment, red.file_name, a[0], a[1], a[2], a[3], 1, &bands[0], &bands[1], &bands[2]);
  }
  if (ok) {
    // The undo copies held the image before the read.
    for (int s = 0; s < 3; ++s)
      if (refetch_valid_band(w.bands[s])) free_undo_buffer(w.bands[s]);
    w.modified = 1;
  }
  r.display_mode &= ~DM_REFETCHING_BAND;
}
