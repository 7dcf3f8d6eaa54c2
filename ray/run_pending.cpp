// Stand-ins for the steps of the run that are not built yet; each says what it does
// instead. They go when the scene, camera and image loop arrive.
//   trace_image: picks the camera function (a parallel view without a viewing direction
//   makes no image), then writes background rows through the output filter over the
//   window; no ray is traced.
//   trace_image_abort: nothing: the image being written is discarded by the kill (the
//   raster library writes it under a temporary name), as scanshade's is; the image loop
//   keeps the rows finished so far once it can stop its workers first.
#include <cstdint>
#include <vector>

#include "outfilt/outfilt.h"
#include "qzprintf/qzprintf.h"
#include "ray/camera.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "rqx/rqx.h"

int trace_image(const char* name, int first_column, int first_row, int last_column, int last_row) {
  if (!camera_select_function()) return 0;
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
