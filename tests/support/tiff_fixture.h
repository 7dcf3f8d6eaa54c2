// Small TIFF fixtures written through the raster file library: one-byte-a-pixel images
// (grey, or indices into a colour table) and RGB images, from a function of the pixel.
// Header-only; test support.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rqx/rqx.h"

namespace tiff_fixture {

// Value of band 0, 1 or 2 of pixel (column, row).
using Pixel = std::function<int(int column, int row, int band)>;

// Writes path as a TIFF of the data type (RQX_DT_BYTE or RQX_DT_RGB); a byte image gets
// the colour table vlt (256 entries) when it is not empty. False when a step fails.
inline bool write(const std::string& path, int type, int width, int height, const Pixel& pixel,
                  const std::vector<GVLT>& vlt = {}) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return false;
  const int32_t fields[][2] = {{RQX_HDR_STANDARD, RQX_STD_TIFF},
                               {RQX_HDR_WIDTH, width},
                               {RQX_HDR_HEIGHT, height},
                               {RQX_HDR_DATA_TYPE, type}};
  bool ok = true;
  for (const auto& field : fields) {
    int32_t v = field[1];
    ok = ok && rqx_set_hdr_data(f, field[0], &v) == 0;
  }
  std::vector<GVLT> table = vlt;
  if (ok && !table.empty()) {
    int32_t kind = 2, entries = (int32_t)table.size();
    ok = rqx_set_hdr_data(f, RQX_HDR_VLT_TYPE, &kind) == 0 &&
         rqx_set_hdr_data(f, RQX_HDR_VLT_ENTRIES, &entries) == 0 &&
         rqx_put_vlt(f, table.data()) == 0;
  }
  for (int r = 0; r < height && ok; ++r) {
    std::vector<uint8_t> planes[3];
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < width; ++c) planes[b].push_back((uint8_t)pixel(c, r, b));
    ok = type == RQX_DT_RGB
             ? rqx_put_rgb_line(f, planes[0].data(), planes[1].data(), planes[2].data()) == 0
             : rqx_put_line(f, planes[0].data()) == 0;
  }
  rqx_close(f);
  return ok;
}

}  // namespace tiff_fixture
