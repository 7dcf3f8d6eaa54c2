// Pattern images for the tests of raster textures and the environment: written through the
// raster file library as 8-bit RGB images, each texel 0xRRGGBB from a function of its
// column and row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rqx/rqx.h"

// standard: an RQX_STD_* number (TIFF or the maker's own format, whose application values
// may carry a transparent colour: key >= 0).
template <class Texel>
bool write_rgb_image(const std::string& path, int width, int height, Texel texel,
                     int32_t standard = RQX_STD_TIFF, int32_t key = -1) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return false;
  int32_t items[][2] = {{RQX_HDR_STANDARD, standard}, {RQX_HDR_WIDTH, width},
                        {RQX_HDR_HEIGHT, height}, {RQX_HDR_DATA_TYPE, RQX_DT_RGB}};
  bool ok = true;
  for (auto& item : items) ok = ok && rqx_set_hdr_data(f, item[0], &item[1]) == 0;
  if (key >= 0) {
    int32_t values[][2] = {{RQX_HDR_APP_VALUE1, (key >> 16) & 0xFF},
                           {RQX_HDR_APP_VALUE2, (key >> 8) & 0xFF},
                           {RQX_HDR_APP_VALUE3, key & 0xFF}};
    for (auto& item : values) ok = ok && rqx_set_hdr_data(f, item[0], &item[1]) == 0;
  }
  std::vector<uint8_t> r(width), g(width), b(width);
  for (int y = 0; ok && y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = texel(x, y);
      r[x] = uint8_t(c >> 16);
      g[x] = uint8_t(c >> 8);
      b[x] = uint8_t(c);
    }
    ok = rqx_put_rgb_line(f, r.data(), g.data(), b.data()) == 0;
  }
  rqx_close(f);
  return ok;
}

// One colour all over.
inline bool write_solid_image(const std::string& path, uint32_t colour, int size = 2) {
  return write_rgb_image(path, size, size, [&](int, int) { return colour; });
}

// An image of one band of the data type (RQX_DT_BYTE, RQX_DT_SHORT, RQX_DT_INT32, ...):
// every line holds the same width samples, laid out as the type's samples in memory.
inline bool write_one_band_image(const std::string& path, int32_t standard, int32_t type,
                                 int width, int height, const void* line) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return false;
  int32_t items[][2] = {{RQX_HDR_STANDARD, standard}, {RQX_HDR_WIDTH, width},
                        {RQX_HDR_HEIGHT, height}, {RQX_HDR_DATA_TYPE, type}};
  bool ok = true;
  for (auto& item : items) ok = ok && rqx_set_hdr_data(f, item[0], &item[1]) == 0;
  for (int y = 0; ok && y < height; ++y) ok = rqx_put_line(f, const_cast<void*>(line)) == 0;
  rqx_close(f);
  return ok;
}
