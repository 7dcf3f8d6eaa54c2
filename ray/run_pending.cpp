// Stand-ins for the steps of the run that are not built yet; each says what it does
// instead. They go when the scene, camera and image loop arrive.
//   ray_register_placement, ray_create_scene, ray_load_scene, ray_preprocess_scene:
//   nothing (no scene: every image is background). The object classes are registered
//   (mos.cpp), but no object is made yet.
//   setup_camera: only the image size (the view's, or -w/-h, times -S); no eye, no rays.
//   trace_image: writes background rows through the output filter over the window.
//   trace_image_abort: nothing: the image being written is discarded by the kill (the
//   raster library writes it under a temporary name), as scanshade's is; the image loop
//   keeps the rows finished so far once it can stop its workers first.
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "outfilt/outfilt.h"
#include "qzprintf/qzprintf.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "rqx/rqx.h"

namespace {

int scaled(int size) {
  const double v = double(size) * ray_opt.opt_pscale;
  if (!(v >= 0.0)) return 0;
  return v >= double(INT_MAX / 16) ? INT_MAX / 16 : int(v);
}

}  // namespace

void ray_register_placement() {}

int ray_create_scene(const double* /*low*/, const double* /*high*/) { return 1; }

void ray_load_scene(PWRF_FILE* /*file*/) {}

void ray_preprocess_scene() {}

void setup_camera(int /*eye*/, double /*half_angle*/) {
  real rotation[9] = {}, eye[3] = {}, eye_pixels[3] = {}, sun[3] = {}, ambient = 0, fog = 0;
  int32_t width = 0, height = 0;
  pwrf_view_extract(ray_design.view, rotation, eye, eye_pixels, &width, &height, sun, &ambient,
                    &fog);
  if (ray_opt.opt_width != 0) width = ray_opt.opt_width;
  if (ray_opt.opt_height != 0) height = ray_opt.opt_height;
  ray_image.width = scaled(width);
  ray_image.height = scaled(height);
}

int trace_image(const char* name, int first_column, int first_row, int last_column, int last_row) {
  OUTFILT* of = outfilt_open(name, ray_image.width, ray_image.height, 1);
  if (!of) {
    qz_printf(1, "Failed to open %s for write.\n", name);
    return 0;
  }
  if (ray_opt.opt_flags & RAY_FILTER) outfilt_standard_filter(of);
  outfilt_set_win(of, first_column, first_row, last_column, last_row);
  const int32_t bg = ray_design.background;
  outfilt_set_bg(of, (bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
  if (GFILE* file = outfilt_return_gfile(of)) {
    // Whole words are read from the value: the buffers are padded beyond their texts.
    char program[32] = "Lumenfold 3.4.0";
    char blank[16] = "";
    rqx_set_hdr_data(file, RQX_HDR_TITLE, program);
    rqx_set_hdr_data(file, RQX_HDR_APP_TEXT, blank);
  }
  if (outfilt_initialize(of) != 0) {
    outfilt_close(of);
    qz_printf(1, "Failed to open %s for write.\n", name);
    return 0;
  }
  int x0, y0, x1, y1;
  outfilt_inq_in_win(of, &x0, &y0, &x1, &y1);
  const size_t width = x1 >= x0 ? size_t(x1 - x0 + 1) : 0;
  std::vector<uint8_t> red(width, uint8_t((bg >> 16) & 0xFF));
  std::vector<uint8_t> green(width, uint8_t((bg >> 8) & 0xFF));
  std::vector<uint8_t> blue(width, uint8_t(bg & 0xFF));
  for (int y = y0; y <= y1; ++y)
    outfilt_put_line(of, nullptr, red.data(), green.data(), blue.data());
  if (!outfilt_close(of)) {
    qz_printf(1, "Failed to write %s.\n", name);
    return 0;
  }
  return 1;
}

void trace_image_abort() {}
