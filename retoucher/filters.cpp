// The neighbourhood filters (filters.h). The 3 x 3 kernels and Roberts map each source row
// once through the band map into a small ring of rows and compute whole output rows from it;
// the smoothing keeps running column sums, so its cost per pixel does not grow with the
// kernel size. Borders are replicated from the nearest computed row or column.
#include "retoucher/filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "forms/layer.h"
#include "retoucher/bands.h"
#include "retoucher/colourmap.h"
#include "retoucher/edit.h"
#include "retoucher/geomfit.h"  // try_assign
#include "retoucher/histogram.h"
#include "retoucher/retoucher.h"
#include "retoucher/slider.h"
#include "retoucher/tools.h"
#include "retoucher/transforms.h"  // show_row_progress
#include "retoucher/windows.h"

// Row loops may take the processor's wider vector units where it has them; the arithmetic
// and so the results are the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define FILTER_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FILTER_ROW_CLONES
#endif

// Row-major weights that add up to zero, so a flat area gives 0. The upper row counts positive and
// the lower row negative: 100 above and 20 below gives 300 - 60 = 240, while the reverse is
// negative and is clamped to 0.
const int32_t kDirectionalBase[9] = {1, 1, 1, 0, 0, 0, -1, -1, -1};

namespace {

constexpr int kFilterProgressRows = 10;
constexpr int kOrientations = 8;
constexpr double kPerOctant = 0.022222222222222223;  // 1/45
// The outer ring of a 3 x 3 kernel clockwise from the top-left.
constexpr int kRing[kOrientations] = {0, 1, 2, 5, 8, 7, 6, 3};
constexpr int kMaxLevel = 255;

// Hands the caller's code straight back, so an allocation failure can be reported and returned in
// one statement.
int no_memory(int code) {
  std::fputs("Insufficient memory\n", stderr);
  return code;
}

inline int clamp_level(int v) { return v < 0 ? 0 : v > kMaxLevel ? kMaxLevel : v; }

// Checked once per run so that map_row can skip the table lookup for every row when the map
// changes nothing.
bool is_identity(const int16_t* map) {
  for (int i = 0; i < RT_LEVELS; ++i)
    if (map[i] != i) return false;
  return true;
}

// Widening to signed 16 bits lets the row kernels subtract neighbours without wrapping at byte
// size.
FILTER_ROW_CLONES void widen_row(const uint8_t* s, int16_t* d, int n) {
  for (int x = 0; x < n; ++x) d[x] = s[x];
}

// A source row through the band map (the low byte of each entry).
void map_row(const uint8_t* s, int16_t* d, int n, const int16_t* map, bool identity) {
  if (identity) {
    widen_row(s, d, n);
    return;
  }
  // The mask keeps every value within 0..255, which the Sobel scaling and the weight limit in
  // run_filter count on. An entry of 256 becomes 0, not 255.
  for (int x = 0; x < n; ++x) d[x] = int16_t(map[s[x]] & 0xFF);
}

// Writes columns 1..w-2 only, since each output needs a neighbour on both sides; run_3x3 fills the
// two end columns. The sum is clamped but not divided.
FILTER_ROW_CLONES void directional_row(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* out,
                                       int w, const int32_t* k) {
  for (int x = 1; x < w - 1; ++x) {
    const int s = k[0] * a[x - 1] + k[1] * a[x] + k[2] * a[x + 1] + k[3] * b[x - 1] + k[4] * b[x] +
                  k[5] * b[x + 1] + k[6] * c[x - 1] + k[7] * c[x] + k[8] * c[x + 1];
    out[x] = uint8_t(clamp_level(s));
  }
}

// The division truncates before the clamp. With weight 8 and divisor 4, a centre of 100 among four
// neighbours of 50 gives (800 - 200) / 4 = 150.
void enhance_row(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* out, int w, int weight,
                 int divisor) {
  for (int x = 1; x < w - 1; ++x)
    out[x] = uint8_t(clamp_level((weight * b[x] - a[x] - c[x] - b[x - 1] - b[x + 1]) / divisor));
}

// Takes the larger of the two gradients, not their sum, and divides it by 4 with rounding. A left
// column of 10 beside a right column of 50 gives gx = 160 and gy = 0, so 162 >> 2 = 40. The
// largest gradient, 1020, gives exactly 255.
FILTER_ROW_CLONES void sobel_row(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* out, int w) {
  for (int x = 1; x < w - 1; ++x) {
    const int gx = 2 * (b[x + 1] - b[x - 1]) + c[x + 1] + a[x + 1] - c[x - 1] - a[x - 1];
    const int gy = 2 * (a[x] - c[x]) + a[x - 1] + a[x + 1] - c[x + 1] - c[x - 1];
    const int m = std::max(std::abs(gx), std::abs(gy));
    out[x] = uint8_t(std::min((m + 2) >> 2, kMaxLevel));
  }
}

// Compares the two diagonals of a 2 x 2 square and stores the larger difference at its lower right
// pixel. That is why column 0 has no result here and roberts_l fills it.
FILTER_ROW_CLONES void roberts_row(const int16_t* a, const int16_t* b, uint8_t* out, int w) {
  for (int x = 1; x < w; ++x) {
    const int m = std::max(std::abs(a[x - 1] - b[x]), std::abs(a[x] - b[x - 1]));
    out[x] = uint8_t(std::min(m, kMaxLevel));
  }
}

// The frame of the 3 x 3 kernels: rows 1..H-2 computed by `row`, the last column 0, the
// first column and the first and last rows replicated.
template <class Row>
int run_3x3(const uint8_t* source, uint8_t* destination, int rows, int columns, const int16_t* map, Row row) {
  // Below three rows or columns there is no interior pixel, and the border copies further down
  // would have nothing computed to copy.
  if (rows < 3 || columns < 3) return FILTER_TOO_SMALL;
  const size_t W = size_t(columns);
  std::vector<size_t> offsets;
  if (!try_assign(offsets, 3)) return no_memory(FILTER_NO_OFFSETS);
  offsets = {0, W, 2 * W};
  std::vector<int16_t> ring;
  if (!try_assign(ring, 3 * W)) return no_memory(FILTER_NO_BUFFER);
  const bool identity = is_identity(map);
  int16_t* lines[3] = {ring.data(), ring.data() + W, ring.data() + 2 * W};
  // Rows 0 and 1 are loaded ahead, so each pass of the loop maps just one new row, y + 1.
  map_row(source, lines[0], columns, map, identity);
  map_row(source + offsets[1], lines[1], columns, map, identity);
  for (int y = 1; y < rows - 1; ++y) {
    if (y % kFilterProgressRows == 0) show_row_progress(y, rows);
    // The offset of two rows from row y - 1 lands on row y + 1; the last pass, y = rows - 2,
    // therefore reads the final source row.
    map_row(source + size_t(y - 1) * W + offsets[2], lines[2], columns, map, identity);
    uint8_t* out = destination + size_t(y) * W;
    row(lines[0], lines[1], lines[2], out, columns);
    out[W - 1] = 0;
    out[0] = out[1];
    // Rotates the pointers instead of copying rows. The oldest buffer becomes lines[2] and is
    // overwritten by the next map_row.
    int16_t* t = lines[0];
    lines[0] = lines[1], lines[1] = lines[2], lines[2] = t;
  }
  // The border rows are copied after the loop because rows 1 and rows - 2 must be complete first.
  // With three rows both copies come from row 1.
  std::copy(destination + W, destination + 2 * W, destination);
  std::copy(destination + size_t(rows - 2) * W, destination + size_t(rows - 1) * W,
            destination + size_t(rows - 1) * W);
  clear_field(MSG_KEYIN);
  return FILTER_DONE;
}

// Division of a window sum by the window's pixel count, rounded: a table for the slider's
// sizes, plain 64-bit division for larger typed sizes.
class WindowMean {
 public:
  // Adding half the count rounds to nearest: for 4 pixels a sum of 10 gives 12 / 4 = 3. The table
  // has one entry for each possible sum, 0 to count * 255, so a 9 x 9 window takes 20656 entries.
  // Counts up to 4112 are tabled. The count must not be 0; smoothing_l rejects such kernels
  // beforehand.
  explicit WindowMean(uint64_t count) : count_(count), half_(count / 2) {
    constexpr uint64_t kTableMax = uint64_t(1) << 20;
    if (count <= kTableMax / kMaxLevel) {
      table_.resize(size_t(count * kMaxLevel + 1));
      for (size_t s = 0; s < table_.size(); ++s) table_[s] = uint8_t((s + half_) / count_);
    }
  }
  // When this is false the table is empty, and callers must use divide instead.
  bool tabled() const { return !table_.empty(); }
  const uint8_t* table() const { return table_.data(); }
  uint8_t divide(uint64_t sum) const { return uint8_t((sum + half_) / count_); }

 private:
  uint64_t count_, half_;
  std::vector<uint8_t> table_;
};

FILTER_ROW_CLONES void add_row_to_sums(uint32_t* sums, const uint8_t* row, int n) {
  for (int x = 0; x < n; ++x) sums[x] += row[x];
}

// Unsigned wraparound is harmless here. Entering 10 and leaving 20 adds 2^32 - 10, which comes out
// as minus 10 because the sum already contains the leaving value.
FILTER_ROW_CLONES void slide_row_sums(uint32_t* sums, const uint8_t* leaving, const uint8_t* entering, int n) {
  for (int x = 0; x < n; ++x) sums[x] += uint32_t(entering[x]) - uint32_t(leaving[x]);
}

// Turns column sums into window means along one row. The first k columns are summed once, then
// each step adds the column entering on the right and drops the one leaving on the left: with k =
// 3, output 1 adds sums[3] and drops sums[0]. The sums must hold outputs + k - 1 entries, and
// outputs must be at least 1.
void mean_row(const uint32_t* sums, uint8_t* out, int outputs, int k, const WindowMean& mean) {
  uint64_t s = 0;
  for (int x = 0; x < k; ++x) s += sums[x];
  if (mean.tabled()) {
    const uint8_t* t = mean.table();
    out[0] = t[s];
    for (int x = 1; x < outputs; ++x) {
      s += uint64_t(sums[x + k - 1]) - uint64_t(sums[x - 1]);
      out[x] = t[s];
    }
    return;
  }
  out[0] = mean.divide(s);
  for (int x = 1; x < outputs; ++x) {
    s += uint64_t(sums[x + k - 1]) - uint64_t(sums[x - 1]);
    out[x] = mean.divide(s);
  }
}

}  // namespace

// Rotates the outer ring of the base kernel by the nearest multiple of 45 degrees. The arrays must
// not overlap, because base is still read while out is being written.
int directional_kernel(double degrees, const int32_t base[9], int32_t out[9]) {
  constexpr double kWidestAngle = 360.0 * 8;
  // Written as a negated comparison so that NaN is refused too, and done before the cast because
  // converting an out-of-range double to int is undefined.
  if (!(std::fabs(degrees) <= kWidestAngle)) return FILTER_BAD_ORIENTATION;
  const int a = int(degrees);
  // Rounds to the nearest eighth of a turn: 22 degrees gives 0, 23 gives 1, and 359 gives 8, which
  // the modulo below treats as no rotation. An angle of -22 still rounds to 0, but -23 gives -1
  // and is refused, as is 383, which gives 9.
  const int n = int(std::floor(a * kPerOctant + 0.5));
  if (n > kOrientations || n < 0) return FILTER_BAD_ORIENTATION;
  // The full copy supplies the centre weight, which the ring does not include.
  std::copy(base, base + 9, out);
  // At 45 degrees n is 1 and each weight moves one place clockwise, turning the default base into
  // rows 0 1 1, -1 0 1 and -1 -1 0.
  for (int i = 0; i < kOrientations; ++i) out[kRing[(i + n) % kOrientations]] = base[kRing[i]];
  return FILTER_DONE;
}

int edge_det_l(const uint8_t* source, uint8_t* destination, int rows, int columns, const int16_t* map,
               double degrees, const int32_t base[9]) {
  int32_t k[9];
  const int status = directional_kernel(degrees, base, k);
  if (status < 0) return status;
  return run_3x3(source, destination, rows, columns, map,
                 [&](const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* out, int w) {
                   directional_row(a, b, c, out, w, k);
                 });
}

int edge_enh_l(const uint8_t* source, uint8_t* destination, int rows, int columns, const int16_t* map,
               int weight) {
  constexpr int kNeighbours = 4;
  // Dividing by weight - 4 leaves flat areas at their own level. Weight 4 would divide by zero, so
  // it uses 1, and flat areas then become 0.
  const int divisor = weight == kNeighbours ? 1 : weight - kNeighbours;
  return run_3x3(source, destination, rows, columns, map,
                 [&](const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* out, int w) {
                   enhance_row(a, b, c, out, w, weight, divisor);
                 });
}

int sobel_l(const uint8_t* source, uint8_t* destination, int rows, int columns, const int16_t* map) {
  return run_3x3(source, destination, rows, columns, map,
                 [](const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* out, int w) {
                   sobel_row(a, b, c, out, w);
                 });
}

int roberts_l(const uint8_t* source, uint8_t* destination, int rows, int columns, const int16_t* map) {
  // A 2 x 2 square is enough here, so the limit is one less than for the 3 x 3 kernels.
  if (rows < 2 || columns < 2) return FILTER_TOO_SMALL;
  const size_t W = size_t(columns);
  std::vector<int16_t> ring;
  if (!try_assign(ring, 2 * W)) return no_memory(FILTER_NO_BUFFER);
  const bool identity = is_identity(map);
  int16_t* lines[2] = {ring.data(), ring.data() + W};
  map_row(source, lines[0], columns, map, identity);
  for (int y = 1; y < rows; ++y) {
    if (y % kFilterProgressRows == 0) show_row_progress(y, rows);
    map_row(source + size_t(y) * W, lines[1], columns, map, identity);
    uint8_t* out = destination + size_t(y) * W;
    roberts_row(lines[0], lines[1], out, columns);
    out[0] = out[1];
    // The current row becomes the upper row of the next pass, and the other buffer is reused.
    std::swap(lines[0], lines[1]);
  }
  std::copy(destination + W, destination + 2 * W, destination);
  clear_field(MSG_KEYIN);
  return FILTER_DONE;
}

// Takes no band map: it averages the stored pixels, so the map stays valid for the result. Source
// and destination must be separate buffers, because rows leaving the window are read again after
// output rows near them have been written.
int smoothing_l(const uint8_t* source, uint8_t* destination, int rows, int columns, int kernel_rows,
                int kernel_columns) {
  if (kernel_rows <= 0 || kernel_columns <= 0) return FILTER_ZERO_KERNEL;
  if (rows < kernel_rows || columns < kernel_columns) return FILTER_TOO_SMALL;
  const size_t W = size_t(columns);
  const int kr = kernel_rows, kc = kernel_columns;
  // Position of the result within the window. An even size has one more row above than below: with
  // 4 rows, the window starting at row t writes row t + 2.
  const int top = kr / 2, left = kc / 2;
  // Number of full windows that fit. A 3-row kernel on 100 rows gives 98 outputs, in rows 1 to 98.
  const int out_rows = rows - kr + 1, out_columns = columns - kc + 1;
  std::vector<uint32_t> sums;
  if (!try_assign(sums, W)) return no_memory(FILTER_NO_BUFFER);
  const WindowMean mean(uint64_t(kr) * uint64_t(kc));
  // Fills the column sums for the first window; later windows only exchange one row, which is why
  // the slide below is skipped at t = 0.
  for (int y = 0; y < kr; ++y) add_row_to_sums(sums.data(), source + size_t(y) * W, columns);
  for (int t = 0; t < out_rows; ++t) {
    if (t % kFilterProgressRows == 0) show_row_progress(t, rows);
    if (t > 0) slide_row_sums(sums.data(), source + size_t(t - 1) * W, source + size_t(t + kr - 1) * W, columns);
    uint8_t* out = destination + size_t(t + top) * W;
    mean_row(sums.data(), out + left, out_columns, kc, mean);
    // Columns to the right of the last full window are set to 0, while those on the left repeat
    // the first computed value. A kernel 9 wide has 4 on each side; one 2 wide has none on the
    // right.
    std::fill(out + left + out_columns, out + W, uint8_t(0));
    std::fill(out, out + left, out[left]);
  }
  const uint8_t* first = destination + size_t(top) * W;
  // Runs after the main loop, since both the first and the last computed rows must exist before
  // they are spread over the borders.
  for (int y = 0; y < top; ++y) std::copy(first, first + W, destination + size_t(y) * W);
  const uint8_t* last = destination + size_t(top + out_rows - 1) * W;
  for (int y = top + out_rows; y < rows; ++y) std::copy(last, last + W, destination + size_t(y) * W);
  clear_field(MSG_KEYIN);
  return FILTER_DONE;
}

// ---- Commands ------------------------------------------------------------------------------

namespace {

// The values index kFilterAsks, so the order here and the order of that table must stay the same.
enum FilterKind { FK_DIRECTIONAL, FK_ENHANCE, FK_SMOOTHING };

struct SliderAsk {
  double minimum, maximum;
  int length, step;
  const char *label, *increment, *command, *prompt;
};

constexpr SliderAsk kFilterAsks[] = {
    {0, 315, 160, 45, "Angle", "", "Edge detection - directional filter", "Select angle of emphasis (0=vertical)"},
    {4, 12, 180, 1, "Edge Enhance", "softer", "Edge enhancement - Laplacian filter", "Select weight"},
    {2, 9, 160, 1, "Smoothing", "smoother", "Smoothing - low pass filter", "Select kernel size"},
};
constexpr double kEnhanceStart = 8.0;
// Results of edge_command. The first also covers having no active picture or an unusable band.
constexpr int kFilterAllocFailed = -1, kFilterKernelFailed = -2;

int filter_active_picture() {
  const Retoucher& r = rt();
  if (r.active < 0 || r.active >= RT_WINDOWS) return -1;
  return is_picture_window(r.windows[size_t(r.active)]) ? r.active : -1;
}

// The range test must come first, as it guards the indexing after it. The kernels read one byte
// per pixel, hence the last condition.
bool filter_band_ok(int b) {
  return b >= 0 && b < RT_BANDS && !rt().bands[size_t(b)].pixels.empty() && band_holds_bytes(b);
}

// Reads the band's pixels and writes into its undo buffer, which must already be allocated. The
// pixels stay untouched, so a failed filter leaves the picture as it was.
int run_filter(FilterKind kind, int band, double value) {
  RtBand& b = rt().bands[size_t(band)];
  switch (kind) {
    case FK_DIRECTIONAL:
      return edge_det_l(b.pixels.data(), b.undo.data(), b.size_y, b.size_x, b.band_map.data(), value,
                        kDirectionalBase);
    case FK_ENHANCE: {
      // The slider's field takes any number; weights far past its range are held to what
      // the sums can carry.
      constexpr double kWeightLimit = 1 << 20;
      // Clamping comes before the cast to keep it in range. At the limit, 2^20 * 255 is about 267
      // million, which fits an int. Fractions are dropped, so 8.7 acts as 8.
      const int weight = int(std::clamp(value, -kWeightLimit, kWeightLimit));
      return edge_enh_l(b.pixels.data(), b.undo.data(), b.size_y, b.size_x, b.band_map.data(), weight);
    }
    case FK_SMOOTHING:
      return smoothing_l(b.pixels.data(), b.undo.data(), b.size_y, b.size_x, int(value), int(value));
  }
  return FILTER_DONE;
}

// Asks for a value, filters each distinct band into its undo buffer, and swaps the buffers in only
// once all of them have succeeded.
void slider_filter(FilterKind kind) {
  const int a = filter_active_picture();
  if (a < 0) return;
  Retoucher& r = rt();
  ToolState& tools = tool_state();
  const SliderAsk& ask = kFilterAsks[kind];
  double value = kind == FK_DIRECTIONAL ? 0.0 : kind == FK_ENHANCE ? kEnhanceStart : tools.smoothing_size;
  // Repeats the question for a value the filter cannot accept. Angles are held to both ends of the
  // range, smoothing only to the lower one, so larger typed sizes pass; edge enhancement accepts
  // what was entered.
  for (;;) {
    const RtWindow& w = r.windows[size_t(a)];
    if (!get_slider_value(w.origin_x, w.origin_y, ask.minimum, ask.maximum, &value, ask.length, ask.step,
                          ask.label, ask.increment, ask.command, ask.prompt))
      return;
    if (kind == FK_DIRECTIONAL && (value < ask.minimum || value > ask.maximum)) continue;
    if (kind == FK_SMOOTHING && value < ask.minimum) continue;
    break;
  }
  // Kept as the starting value for the next call, even if the filter fails afterwards.
  if (kind == FK_SMOOTHING) tools.smoothing_size = value;
  clear_field(MSG_PROMPT);
  const RtWindow& w = r.windows[size_t(a)];
  const int red = w.bands[0], green = w.bands[1], blue = w.bands[2];
  // All bands are checked and given undo buffers before any filtering, so a missing one stops the
  // command before work begins.
  for (int band : {red, green, blue})
    if (!filter_band_ok(band) || !alloc_undo_buffer(band)) return;
  if (kind == FK_SMOOTHING) Set_busy_cursor_all();
  bool ok = run_filter(kind, red, value) >= 0;
  // Bands can share an index, and each is filtered once: 5, 5, 5 runs a single time. The first
  // failure skips the rest.
  if (ok && green != red) ok = run_filter(kind, green, value) >= 0;
  if (ok && blue != red && blue != green) ok = run_filter(kind, blue, value) >= 0;
  // Restored before the failure return below, so the busy cursor does not outlast a failed run.
  if (kind == FK_SMOOTHING) Set_normal_cursor_all();
  if (!ok) return;
  // The edge kernels read pixels through the band map, so their output already includes it;
  // keeping the map would apply it twice. Smoothing works on stored pixels and keeps its maps.
  if (kind != FK_SMOOTHING) {
    reset_band_maps(band_mask(red, green, blue));
    if ((r.display_mode & DM_IFB) && !(r.display_mode & (DM_COLOR | DM_STATIC_VLT)) && r.picture_count == 1)
      set_display_colour_map();
  }
  undo_swap(red, green, blue);
  set_window_modified(a, 1);
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
}

using EdgeKernel = int (*)(const uint8_t*, uint8_t*, int, int, const int16_t*);

// Shared course of the Roberts and Sobel commands. Returns 0 or a negative code. On a kernel error
// it returns before the maps are reset or the buffers swapped, leaving the error text on display.
int edge_command(const char* title, const char* kernel_name, EdgeKernel kernel) {
  show_field(MSG_COMMAND, title);
  // Relies on the field codes from MSG_STATUS to MSG_KEYIN being consecutive.
  for (int f = MSG_STATUS; f <= MSG_KEYIN; ++f) clear_field(f);
  const int a = filter_active_picture();
  if (a < 0) return kFilterAllocFailed;
  Retoucher& r = rt();
  const RtWindow& w = r.windows[size_t(a)];
  int red = w.bands[0], green = w.bands[1], blue = w.bands[2];
  // Three bands are processed only in colour mode with no single band chosen; otherwise the first
  // band stands in for all three.
  const bool three = (r.display_mode & DM_COLOR) && tool_state().mono_band == 0;
  if (!three) green = blue = red;
  for (int band : {red, green, blue})
    if (!filter_band_ok(band) || !alloc_undo_buffer(band)) {
      show_field(MSG_STATUS, "Error allocating space");
      return kFilterAllocFailed;
    }
  const int list[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    // Skips a band already handled: the search covers only earlier entries, so in 2, 2, 5 the
    // second 2 is found and passed over.
    if (std::find(list, list + i, list[i]) != list + i) continue;
    RtBand& b = r.bands[size_t(list[i])];
    char text[300];
    std::snprintf(text, sizeof text, "Processing %s...", b.band_name.c_str());
    show_field(MSG_STATUS, text);
    const int status = kernel(b.pixels.data(), b.undo.data(), b.size_y, b.size_x, b.band_map.data());
    if (status < 0) {
      std::snprintf(text, sizeof text, "Error <%d> in %s", status, kernel_name);
      show_field(MSG_STATUS, text);
      return kFilterKernelFailed;
    }
  }
  // The kernels have applied the maps to the new pixels, so the maps go back to their reset state
  // along with the swap.
  reset_band_maps(band_mask(red, green, blue));
  undo_swap(red, green, blue);
  set_window_modified(a, 1);
  clear_field(MSG_COMMAND);
  clear_field(MSG_STATUS);
  clear_field(MSG_KEYIN);
  return 0;
}

}  // namespace

void cmd_edge_det() { slider_filter(FK_DIRECTIONAL); }
void cmd_edge_enh() { slider_filter(FK_ENHANCE); }
void cmd_smoothing() { slider_filter(FK_SMOOTHING); }
int roberts_command() { return edge_command("Robert's Cross Edge Detector", "roberts_l", roberts_l); }
int sobel_command() { return edge_command("Sobel Edge Detector", "sobel_l", sobel_l); }
// The menu forms drop the status, which edge_command has already turned into messages for band and
// kernel errors.
void cmd_roberts() { roberts_command(); }
void cmd_sobel() { sobel_command(); }
