// Raster files read back by the renderer's tests, row by row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rqx/rqx.h"

// Opens path and hands every row to row(y, red, green, blue), each of width values; the
// size comes back in width and height. False when the file cannot be opened or a row
// cannot be read.
template <class Row>
bool read_rgb_rows(const std::string& path, int* width, int* height, Row row) {
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) return false;
  int32_t w = 0, h = 0;
  rqx_get_hdr_data(f, 1, &w);
  rqx_get_hdr_data(f, 2, &h);
  *width = w;
  *height = h;
  std::vector<unsigned char> r(w > 0 ? w : 0), g(r.size()), b(r.size());
  bool whole = true;
  for (int y = 0; y < h && whole; ++y) {
    whole = rqx_get_rgb_line(f, r.data(), g.data(), b.data()) == 0;
    if (whole) row(y, r, g, b);
  }
  rqx_close(f);
  return whole;
}
