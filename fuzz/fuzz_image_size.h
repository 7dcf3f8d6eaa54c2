// The size an image file's header gives, for the fuzz targets that pass over images too big
// to be read within the fuzzer's time limit.
#pragma once

#include <cstdint>

#include "rqx/rqx.h"

// The width and height of the image at `path`; both 0 when it does not open, each 0 when
// the header gives none.
inline void fuzz_image_size(const char* path, int32_t* width, int32_t* height) {
  *width = *height = 0;
  GFILE* f = rqx_open_r(path);
  if (!f) return;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, width);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, height);
  rqx_close(f);
}
