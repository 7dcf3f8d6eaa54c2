// RGB and IHS conversion (ihs.h): the tables, the per-pixel conversions and the two
// commands on the active colour picture window.
#include "retoucher/ihs.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "retoucher/edit.h"
#include "retoucher/histogram.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/tools.h"
#include "retoucher/transforms.h"
#include "retoucher/windows.h"

namespace {

// Converts three bands in place between RGB and intensity, hue and saturation, using lookup tables
// built on first use and kept in the tool state. Hue runs from 0 to 251 in six segments of 42
// steps, starting at blue and passing green at 84 and red at 168. Both commands go through
// convert_command, which checks the window and bands, saves undo, runs the conversion through the
// band maps, then resets the maps and refreshes histograms, names and display.
constexpr int kSteps = 42;         // hue steps per segment
constexpr int kLastStep = 41;
constexpr int kTopHue = 251;
constexpr int kIhsLevels = 256;
constexpr int kIhsProgressRows = 10;

// Index into a flattened table with rows of 256. The second index must stay below 256 or it runs
// into the next row.
inline size_t at(int i, int s) { return size_t(i) * kIhsLevels + size_t(s); }

const IhsTables& ihs_tables() {
  ToolState& t = tool_state();
  if (!t.ihs_tables) t.ihs_tables = std::make_shared<const IhsTables>(make_ihs_tables());
  return *t.ihs_tables;
}

// Keeps the low eight bits of each map entry, so the pixel loops can index their tables without
// range checks.
void lut_of(const int16_t* table, uint8_t out[kIhsLevels]) {
  for (int v = 0; v < kIhsLevels; ++v) out[v] = uint8_t(table[v] & 0xFF);
}

}  // namespace

IhsTables make_ihs_tables() {
  IhsTables t;
  t.ratio.assign(kIhsLevels * kIhsLevels, 0);
  t.saturation.assign(kIhsLevels * kIhsLevels, 0);
  // Position within a hue segment, 42 * a / d: 50 over 100 gives 21. Where a reaches d the value
  // is held at 41, since 42 would belong to the next segment. Column 0 stays 0, which avoids a
  // division by zero.
  for (int a = 0; a < kIhsLevels; ++a)
    for (int d = 1; d < kIhsLevels; ++d)
      t.ratio[at(a, d)] = uint8_t(d <= a ? kLastStep : (kSteps * a) / d);
  // Indexed by largest, then smallest channel: 200 and 50 give 255 * 0.75, truncated to 191. Row 0
  // stays zero, so black has no saturation.
  for (int m = 1; m < kIhsLevels; ++m)
    for (int k = 0; k <= m; ++k) t.saturation[at(m, k)] = uint8_t(int(255.0 * (1.0 - double(k) / double(m))));
  const size_t n = size_t(kSteps) * kIhsLevels;
  t.max_even.resize(n), t.max_odd.resize(n), t.mid_even.resize(n), t.mid_odd.resize(n);
  t.limit_even.resize(n), t.limit_odd.resize(n);
  for (int i = 0; i < kSteps; ++i) {
    const float x = float(i) * (1.0f / 41.0f);
    const double h_even = 85.0 + i * 85.0 / 41.0, h_odd = 170.0 - i * 85.0 / 41.0;
    for (int s = 0; s < kIhsLevels; ++s) {
      const float sg = float(s) * (1.0f / 255.0f);
      // With saturation s and position x, the smallest channel is L(1 - s) and the middle one L(1
      // - s + xs), L being the largest. Their sum is L(3 + s(x - 2)), so this reciprocal turns a
      // channel sum into L. Odd segments use 1 - x because there the middle channel falls as hue
      // rises.
      t.max_even[at(i, s)] = 1.0f / (sg * (x - 2.0f) + 3.0f);
      t.max_odd[at(i, s)] = 1.0f / (sg * ((1.0f - x) - 2.0f) + 3.0f);
      t.mid_even[at(i, s)] = x * sg - sg + 1.0f;
      t.mid_odd[at(i, s)] = (1.0f - x) * sg - sg + 1.0f;
      // Highest intensity at which the largest channel still fits in 255. At full saturation and
      // step 0 of an even segment it is 85, a single channel of 255 divided by three; at zero
      // saturation it is 255.
      auto limit = [s](double h) { return std::min(255, int(h + (255 - s) * (255.0 - h) / 255.0 + 0.5)); };
      t.limit_even[at(i, s)] = limit(h_even);
      t.limit_odd[at(i, s)] = limit(h_odd);
    }
  }
  for (int v = 0; v < kIhsLevels; ++v) t.triple[v] = 3 * v;
  return t;
}

// Each pixel is read through its band map and overwritten with intensity, hue and saturation. For
// 200, 100, 50 the intensity is 116 and the saturation 191; blue is smallest and red largest, so
// the hue is 167 - 42 * 50 / 150 = 153.
int rgb_to_ihs(uint8_t* band1, uint8_t* band2, uint8_t* band3, const int16_t* table1, const int16_t* table2,
               const int16_t* table3, int rows, int columns) {
  const IhsTables& t = ihs_tables();
  uint8_t l1[kIhsLevels], l2[kIhsLevels], l3[kIhsLevels];
  lut_of(table1, l1), lut_of(table2, l2), lut_of(table3, l3);
  const uint8_t* A = t.ratio.data();
  const uint8_t* B = t.saturation.data();
  auto ratio = [A](int a, int d) { return int(A[at(a, d)]); };
  for (int y = 0; y < rows; ++y) {
    if (y % kIhsProgressRows == 0) show_row_progress(y, rows);
    const size_t row = size_t(y) * size_t(columns);
    for (int x = 0; x < columns; ++x) {
      const size_t p = row + size_t(x);
      const int r = l1[band1[p]], g = l2[band2[p]], b = l3[band3[p]];
      int M = r;
      if (r <= g) M = g;
      if (M <= b) M = b;
      int m = r;
      if (g <= r) m = g;
      if (b <= m) m = b;
      const int S = B[at(M, m)];
      int H = 0;
      // Nonzero saturation means the largest channel exceeds the smallest, so the ratio's divisor
      // is not zero. Greys keep hue 0.
      if (S != 0) {
        if (m == r) H = M == b ? ratio(g - m, b - m) : 83 - ratio(b - m, g - m);
        else if (m == b) H = M == g ? 84 + ratio(r - m, g - m) : 167 - ratio(g - m, r - m);
        else H = M == r ? 168 + ratio(b - m, r - m) : 251 - ratio(r - m, b - m);
      }
      band1[p] = uint8_t((r + g + b) / 3);
      band2[p] = uint8_t(H);
      band3[p] = uint8_t(S);
    }
  }
  clear_field(MSG_KEYIN);
  return 0;
}

int ihs_to_rgb(uint8_t* band1, uint8_t* band2, uint8_t* band3, const int16_t* table1, const int16_t* table2,
               const int16_t* table3, int rows, int columns) {
  const IhsTables& t = ihs_tables();
  uint8_t l1[kIhsLevels], l2[kIhsLevels], l3[kIhsLevels];
  lut_of(table1, l1), lut_of(table2, l2), lut_of(table3, l3);
  for (int y = 0; y < rows; ++y) {
    if (y % kIhsProgressRows == 0) show_row_progress(y, rows);
    const size_t row = size_t(y) * size_t(columns);
    for (int x = 0; x < columns; ++x) {
      const size_t p = row + size_t(x);
      const int I = l1[band1[p]], S = l3[band3[p]];
      int H = l2[band2[p]];
      int r, g, b;
      if (S == 0) {
        r = g = b = I;
      } else {
        // Values above 251 would give a seventh segment, so they are held at the last hue.
        H = std::min(H, kTopHue);
        const int k = H / kSteps, i = H - kSteps * k;
        const bool even = k % 2 == 0;
        const size_t e = at(i, S);
        const int limit = even ? t.limit_even[e] : t.limit_odd[e];
        // Too bright an intensity is lowered to the limit, which keeps hue and saturation at the
        // cost of brightness. Intensity 200 with hue 168 and saturation 255 drops to 85, giving T
        // = 255 and pure red.
        const int T = t.triple[std::min(I, limit)];
        const double big = double(even ? t.max_even[e] : t.max_odd[e]) * T + 0.5;
        const int largest = big > 255.0 ? 255 : int(big);
        const double mid = double(even ? t.mid_even[e] : t.mid_odd[e]) * largest + 0.5;
        const int middle = mid > 255.0 ? 255 : int(mid);
        // Taking the remainder keeps the channel sum at T despite rounding. The values 116, 153,
        // 191 give T = 348, then 198, 100 and 50, close to the 200, 100, 50 they came from.
        const int smallest = std::clamp(T - largest - middle, 0, 255);
        switch (k) {
          case 0: b = largest, g = middle, r = smallest; break;
          case 1: g = largest, b = middle, r = smallest; break;
          case 2: g = largest, r = middle, b = smallest; break;
          case 3: r = largest, g = middle, b = smallest; break;
          case 4: r = largest, b = middle, g = smallest; break;
          default: b = largest, r = middle, g = smallest; break;
        }
      }
      band1[p] = uint8_t(r);
      band2[p] = uint8_t(g);
      band3[p] = uint8_t(b);
    }
  }
  clear_field(MSG_KEYIN);
  return 0;
}

namespace {

using Conversion = int (*)(uint8_t*, uint8_t*, uint8_t*, const int16_t*, const int16_t*, const int16_t*, int,
                           int);

// The names are given to the bands in order, so they must match what the conversion writes to each
// one. All checks come before the first change to pixels or undo.
void convert_command(const char* title, const char* phase, Conversion convert, const char* const names[3]) {
  show_field(MSG_COMMAND, title);
  for (int f = MSG_STATUS; f <= MSG_KEYIN; ++f) clear_field(f);
  Retoucher& r = rt();
  if (!(r.display_mode & DM_COLOR)) {
    show_field(MSG_STATUS, "Must have color image displayed...");
    return;
  }
  if (r.active < 0 || r.active >= RT_WINDOWS || !is_picture_window(r.windows[size_t(r.active)])) return;
  const RtWindow& w = r.windows[size_t(r.active)];
  const int b1 = w.bands[0], b2 = w.bands[1], b3 = w.bands[2];
  for (int b : {b1, b2, b3})
    if (b < 0 || b >= RT_BANDS || r.bands[size_t(b)].pixels.empty()) return;
  // The three must be distinct bands of one size: each pixel is read from all three and
  // written to all three.
  RtBand &x = r.bands[size_t(b1)], &y = r.bands[size_t(b2)], &z = r.bands[size_t(b3)];
  if (b1 == b2 || b1 == b3 || b2 == b3 || x.pixels.size() != y.pixels.size() || x.pixels.size() != z.pixels.size()) {
    show_field(MSG_STATUS, "Must have color image displayed...");
    return;
  }
  // Tested here only so that the message appears before the tables are built; the conversion would
  // build them itself.
  if (!tool_state().ihs_tables) {
    show_field(MSG_STATUS, "Initializing...");
    ihs_tables();
  }
  if (r.undo_enabled) {
    start_undo_step();
    save_undo(b1, b2, b3);
  }
  show_field(MSG_STATUS, phase);
  convert(x.pixels.data(), y.pixels.data(), z.pixels.data(), x.band_map.data(), y.band_map.data(),
          z.band_map.data(), x.size_y, x.size_x);
  set_window_modified(r.active, 1);
  show_field(MSG_STATUS, "Collecting histogram...");
  const int mask = band_mask(b1, b2, b3);
  // The conversion has already worked the maps into the pixels, so leaving them in place would
  // apply them a second time. The reset comes before the histograms are collected and the windows
  // redrawn.
  reset_band_maps(mask);
  collect_window_histograms();
  x.band_name = names[0], y.band_name = names[1], z.band_name = names[2];
  update_window_titles(mask);
  histogram_window_redraw();
  show_field(MSG_STATUS, "Displaying...");
  redraw_band_windows(mask);
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_KEYIN);
}

}  // namespace

void cmd_rgbihs() {
  static constexpr const char* kNames[3] = {"intensity", "hue", "saturation"};
  convert_command("RGB to IHS Transformation", "Processing - RGB -> IHS...", rgb_to_ihs, kNames);
}

void cmd_ihsrgb() {
  static constexpr const char* kNames[3] = {"RED", "GRN", "BLU"};
  convert_command("IHS to RGB Transformation", "Processing - IHS -> RGB...", ihs_to_rgb, kNames);
}
