// The rotate command (rotate.h): an affine model from the angle (geomfit.h) and its inverse
// driving a warp (warp.h) of every band into new buffers; all of them are made before any
// band is replaced.
#include "retoucher/rotate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "retoucher/bands.h"
#include "retoucher/geomfit.h"
#include "retoucher/histogram.h"
#include "retoucher/render.h"
#include "retoucher/retoucher.h"
#include "retoucher/transforms.h"
#include "retoucher/warp.h"
#include "retoucher/windows.h"

namespace {

// Asks for an angle, a resampling method and, for cubic convolution, a parameter, then replaces
// the window's bands with turned copies. rotate_CMD gathers the answers from the shared keyin
// buffer, reading each before the next prompt overwrites it. rotate_image first projects the image
// corners to size the result and warps each band into a buffer of its own. Once every warp has
// succeeded it swaps the buffers in, and histograms and windows follow from the new pixels.
constexpr const char* kRotateTitle = "Image Rotation";
constexpr double kRadiansPerDegree = 0.0174532925199433;
constexpr double kFullTurn = 360.0;
// Starting bound beyond the corner coordinates, negated for the maxima, so the first corner
// replaces it.
constexpr double kNoMinimum = 1.7e38;
constexpr int kAffine = 1;
constexpr int kRotateFailed = -1;

void end_fields() {
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  clear_field(MSG_KEYIN);
}

// Any input other than a keyin counts as a cancel; an empty line is still an answer.
bool ask(const char* prompt) { return wait_for_input(kRotateTitle, prompt, WAIT_KEYIN) == IN_KEYIN; }

}  // namespace

// Looks at the first character alone and in lower case: "bicubic" selects bilinear, and "NN" is
// refused.
int resampling_method_of(const char* text) {
  switch (text[0]) {
    case '\0':
    case 'n': return WARP_NEAREST;
    case 'b': return WARP_BILINEAR;
    case 'c': return WARP_CUBIC;
    default: return 0;
  }
}

// Text after the number is ignored, so "30deg" gives 30; "nan", "inf" and an overflowing "1e999"
// give 0.
double typed_angle(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  return end != text && std::isfinite(v) ? v : 0.0;
}

int rotate_image(double degrees, int method, double a) {
  Retoucher& r = rt();
  int bands[3];
  const int n = window_bands(bands);
  if (n == 0) return kRotateFailed;
  for (int i = 0; i < n; ++i)
    if (!band_holds_bytes(bands[i])) return kRotateFailed;
  double forward[6], inverse[6];
  const int status = load_trans(0.0, 0.0, 1.0, 1.0, degrees * kRadiansPerDegree, 0.0, forward, inverse);
  if (status != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "rotate_CMD(): error %d in load_trans()\n", status);
    show_field(MSG_STATUS, text);
    return kRotateFailed;
  }
  const RtBand& first = r.bands[size_t(bands[0])];
  const double X = first.size_x, Y = first.size_y;
  double R[4], C[4];
  // Corners lie half a pixel inside the image, rows before columns: 50 rows by 100 columns span
  // 0.5 to 49.5 and 0.5 to 99.5. The first band's size alone sets the frame for all bands.
  eval_corners(0.5, 0.5, Y - 0.5, X - 0.5, kAffine, forward, R, C);
  double row_min = kNoMinimum, col_min = kNoMinimum, row_max = -kNoMinimum, col_max = -kNoMinimum;
  for (int k = 0; k < 4; ++k) {
    if (R[k] < row_min) row_min = R[k];
    if (R[k] > row_max) row_max = R[k];
    if (C[k] < col_min) col_min = C[k];
    if (C[k] > col_max) col_max = C[k];
  }
  int rows = 0, columns = 0;
  std::vector<uint8_t> results[3];
  // A failed size or allocation stops the chain, so rows and columns are used only once they are
  // set; the product is taken in 64 bits.
  bool ok = warp_output_size(col_min, row_min, col_max, row_max, 1.0, 1.0, &rows, &columns);
  for (int i = 0; ok && i < n; ++i) ok = allocate_band_buffer(results[i], uint64_t(rows) * uint64_t(columns));
  if (!ok) {
    show_field(MSG_STATUS, "Error allocating space");
    return kRotateFailed;
  }
  for (int i = 0; i < n; ++i) {
    const RtBand& b = r.bands[size_t(bands[i])];
    char text[300];
    // A longer path is cut to fit the buffer.
    std::snprintf(text, sizeof text, "Processing %s...", b.file_name.c_str());
    show_field(MSG_PROMPT, text);
    // Bounds and unit steps must stay those given to warp_output_size, which sized the buffers.
    const int w = dwarp_it(b.pixels.data(), results[i].data(), b.size_y, b.size_x, col_min, row_min, col_max,
                           row_max, 1.0, 1.0, inverse, kAffine, method, a, WARP_BYTES);
    if (w != 0) {
      std::snprintf(text, sizeof text, "error %d in dwarp_it()\n", w);
      show_field(MSG_STATUS, text);
      return kRotateFailed;
    }
  }
  for (int i = 0; i < n; ++i) {
    RtBand& b = r.bands[size_t(bands[i])];
    b.pixels.swap(results[i]);
    b.size_y = rows, b.size_x = columns;
    b.bytes = uint64_t(rows) * uint64_t(columns);
    // An undo copy would hold the image at its size before the turn.
    free_undo_buffer(bands[i]);
  }
  RtWindow& w = r.windows[size_t(r.active)];
  // The area's corners are inclusive: 300 columns end at 299.
  w.area[0] = 0, w.area[1] = 0, w.area[2] = columns - 1, w.area[3] = rows - 1;
  set_window_modified(r.active, 1);
  show_field(MSG_STATUS, "Collecting histogram...");
  collect_window_histograms();
  histogram_window_redraw();
  show_field(MSG_STATUS, "Displaying...");
  // Absent second and third bands repeat the first, so the mask always gets three valid bands.
  const int mask = band_mask(bands[0], n > 1 ? bands[1] : bands[0], n > 2 ? bands[2] : bands[0]);
  refresh_band_windows(mask);
  redraw_band_windows(mask);
  for (int f = MSG_COMMAND; f <= MSG_KEYIN; ++f) clear_field(f);
  return 0;
}

int rotate_CMD() {
  show_field(MSG_COMMAND, kRotateTitle);
  for (int f = MSG_STATUS; f <= MSG_KEYIN; ++f) clear_field(f);
  if (!ask("Enter counter-clockwise rotation angle (deg.)")) {
    end_fields();
    return 0;
  }
  const double angle = typed_angle(rt().keyin);
  // Text without a number also arrives here as 0.
  if (angle == 0.0 || angle == kFullTurn) {
    end_fields();
    return kRotateFailed;
  }
  if (!ask("Enter resampling method (nn | bi | cc [nn])")) {
    end_fields();
    return 0;
  }
  const int method = resampling_method_of(rt().keyin);
  if (method == 0) {
    char text[RT_KEYIN_SIZE + 48];
    std::snprintf(text, sizeof text, "unrecognized resampling method <%s>\n", rt().keyin);
    show_field(MSG_STATUS, text);
    return kRotateFailed;
  }
  double a = WARP_DEFAULT_CUBIC;
  if (method == WARP_CUBIC) {
    if (!ask("Enter c.c. parameter (-2.0 -> +1.0 [-0.5])")) {
      end_fields();
      return 0;
    }
    // Only an empty answer keeps the default; text without a number gives 0.
    if (rt().keyin[0] != '\0') a = typed_angle(rt().keyin);
  }
  return rotate_image(angle, method, a);
}

void cmd_rotate() { rotate_CMD(); }
