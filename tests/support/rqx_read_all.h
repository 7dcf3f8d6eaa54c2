// Reads whatever a raster file holds through the library: the header fields, the lines of
// the full image, of every overview and of every further image (a bounded number of each).
// Used by the fuzz target and by the regression tests of the inputs it found, so that both
// take the same paths. Header-only; test support.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "rqx/rqx.h"

namespace rqx_read_all {

inline void read_image(GFILE* file) {
  GSTAT stat{};
  if (rqx_get_stat(file, &stat) != 0) return;
  // Room for the largest header value (a matrix, a text, a packet list).
  static uint64_t value[8192];
  for (int id : {4, 5, 6, 7, 8, 9, 14, 22, 23, 26, 100, 101, 102, 201, 501, 502, 503, 504,
                 505, 507})
    rqx_get_hdr_data(file, id, value);
  if (stat.width <= 0 || stat.height <= 0 || stat.width > (1 << 16)) return;
  // The widest line: eight bytes a sample, up to four bands, plus slack.
  size_t bytes = static_cast<size_t>(stat.width) * 8 * 4 + 256;
  std::vector<uint64_t> line(bytes / 8 + 1);
  int lines = std::min(stat.height, 1024);
  for (int y = 0; y < lines; ++y)
    if (rqx_get_line(file, line.data()) != 0) break;
  rqx_seek(file, 0);
  rqx_get_interleaved_line(file, line.data());
  int size = static_cast<int>(bytes);
  rqx_seek(file, 0);
  rqx_get_rle_line(file, line.data(), &size);
}

// Opens `name` (any name the library takes) and reads all of it. Returns the status of
// the open: 0 when the file opened.
inline int32_t read_file(const char* name) {
  GFILE* file = rqx_open_r(name);
  if (!file) {
    int32_t status = 0;
    rqx_get_env(702, &status);
    return status ? status : -1;
  }
  read_image(file);
  int32_t overviews = 0, images = 1;
  if (rqx_get_hdr_data(file, 200, &overviews) != 0) overviews = 0;
  if (rqx_get_hdr_data(file, 402, &images) != 0) images = 1;
  for (int i = 0; i < std::min(overviews, 8); ++i)
    if (rqx_set_active_ov(file, i) == 0) read_image(file);
  rqx_set_active_ov(file, -1);
  for (int i = 1; i < std::min(images, 8); ++i)
    if (rqx_set_active_image(file, i) == 0) read_image(file);
  rqx_close(file);
  return 0;
}

// The same for bytes held in memory.
inline int32_t read_bytes(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  RQX_INMEM mem{};
  mem.data = copy.data();
  mem.capacity = copy.size();
  int key = rqx_inmem_register(&mem);
  std::string name = "/INMEM/" + std::to_string(key);
  int32_t status = read_file(name.c_str());
  rqx_inmem_unregister(key);
  return status;
}

}  // namespace rqx_read_all
