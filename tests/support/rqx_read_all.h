// Reads whatever a raster file holds through the library: the header fields, the lines of
// the full image, of every overview and of every further image (a bounded number of each),
// as pixels, as colours (also resampled) and as run-length lines, its run-length strips,
// and of a tiled image its tiles one by one, in blocks, as run-length tiles and as stored
// bytes. Run-length buffers are exactly as large as the size passed, and a call that asks
// for more room is repeated once with the size it asked for (up to a fixed cap). Used by
// the fuzz target and by the regression tests of the inputs it found, so that both take
// the same paths. Header-only; test support.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rqx/rqx.h"

namespace rqx_read_all {

// The most room a run-length call is given, whatever it asks for.
constexpr int kMaxRunBytes = 64 << 20;

// Each way of reading an image (pixel lines, run-length lines, tiles, run-length tiles)
// stops after about this many pixels, so that a small file declaring a large image is
// read in bounded time; small images are read whole.
constexpr int64_t kPixelsPerPass = int64_t(1) << 20;

// At most `count` items of `pixels` pixels each within the budget, and at least one.
inline int within_budget(int count, int64_t pixels) {
  int64_t fit = std::max<int64_t>(1, kPixelsPerPass / std::max<int64_t>(pixels, 1));
  return static_cast<int>(std::min<int64_t>(count, fit));
}

// A run-length call (`call(buffer, &size)`, 0 on success) into a buffer of `room` bytes;
// when it fails with RQX_RLE_BUFFER_SMALL asking for no more than kMaxRunBytes, once more
// with the size it asked for. Returns the last call's result.
template <typename Call>
int with_room(int room, Call call) {
  // Left unfilled: a damaged header may ask for tens of megabytes that the call never
  // writes, and filling them would cost more than the call.
  std::unique_ptr<uint16_t[]> buffer(new uint16_t[static_cast<size_t>(room + 1) / 2]);
  int size = room;
  int result = call(buffer.get(), &size);
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  if (result == 0 || status != RQX_RLE_BUFFER_SMALL || size <= 0 || size > kMaxRunBytes) return result;
  buffer.reset(new uint16_t[static_cast<size_t>(size + 1) / 2]);
  return call(buffer.get(), &size);
}

// The run-length lines of the image from its first (a bounded number of lines and
// pixels). A line that fails is passed over; a few failures end the reading.
inline void read_rle_lines(GFILE* file, int width, int height) {
  int lines = within_budget(std::min(height, 1024), width);
  int failures = 0;
  rqx_seek(file, 0);
  for (int y = 0; y < lines && failures < 4; ++y) {
    if (with_room(1024, [&](void* b, int* size) { return rqx_get_rle_line(file, b, size); }) == 0) continue;
    ++failures;
    if (rqx_tell(file) == y && y + 1 < lines && rqx_seek(file, y + 1) != 0) break;
  }
}

// The run-length strips from the first, until one fails (a bounded number).
inline void read_rle_strips(GFILE* file) {
  rqx_seek(file, 0);
  for (int strip = 0; strip < 64; ++strip)
    if (with_room(1 << 16, [&](void* b, int* size) { return rqx_get_rle_strip(file, b, size); }) != 0) break;
}

// The first tiles (a bounded number) as run-length tiles.
inline void read_rle_tiles(GFILE* file, int tiles) {
  int32_t solid = 0;
  for (int t = 0; t < std::min(tiles, 16); ++t) {
    if (rqx_seek(file, t) != 0) break;
    with_room(4096, [&](void* b, int* size) { return rqx_get_rle_tile(file, b, size, &solid); });
  }
}

// The tiles of a tiled image (a bounded number): each tile through one of the tile calls
// in turn, a block of 2 x 2 tiles, the stored bytes of the first tiles, and the first
// tiles as run-length tiles.
inline void read_tiles(GFILE* file, int tile_width, int across, int down) {
  int32_t tile_height = tile_width;
  if (rqx_get_hdr_data(file, 104, &tile_height) != 0 || tile_height <= 0) return;
  // Sixteen bytes a sample is the widest a data type has; four samples a pixel the most
  // interleaved ones carry.
  const size_t widest = 16 * 4;
  size_t tile_bytes = static_cast<size_t>(tile_width) * static_cast<size_t>(tile_height) * widest;
  if (tile_width > (1 << 14) || tile_height > (1 << 14) || tile_bytes > (size_t(32) << 20)) return;
  // Left unset: the calls write what they deliver, and setting tens of megabytes for
  // every image would cost more than reading it.
  std::unique_ptr<uint64_t[]> planes(new uint64_t[4 * (tile_bytes / 8 + 1)]);
  unsigned char* p[4];
  for (int b = 0; b < 4; ++b) p[b] = reinterpret_cast<unsigned char*>(planes.get()) + b * (tile_bytes + 8);
  int tiles = within_budget(std::min(across * down, 64), int64_t(tile_width) * tile_height);
  int32_t solid = 0;
  rqx_seek(file, 0);
  for (int t = 0; t < tiles; ++t) {
    switch (t % 5) {
      case 0: rqx_get_tile(file, p[0], &solid); break;
      case 1: rqx_get_rgb_tile(file, p[0], p[1], p[2], nullptr); break;
      case 2: rqx_get_interleaved_tile(file, p[0]); break;
      case 3: rqx_get_tile16(file, p[0], nullptr); break;
      default: rqx_get_cmyk_tile(file, p[0], p[1], p[2], p[3], &solid); break;
    }
    rqx_seek(file, t + 1);
  }
  // A block of up to 2 x 2 tiles into one band buffer, when four rows of tiles fit the
  // budget (a format may read a whole row of tiles to give one of them).
  if (within_budget(4, static_cast<int64_t>(tile_width) * tile_height * across) == 4) {
    int64_t stride = 2 * static_cast<int64_t>(tile_width) * 16;
    std::unique_ptr<uint64_t[]> block(new uint64_t[static_cast<size_t>(stride) * 2 * tile_height / 8 + 8]);
    rqx_seek(file, 0);
    rqx_get_tile_block(file, block.get(), stride, 2, 2);
    rqx_seek(file, 0);
    rqx_get_rgb_tile_block(file, p[0], p[1], p[2], static_cast<int64_t>(tile_width) * 16, 1, 1);
  }
  if (static_cast<int64_t>(across) * down <= 8192) {
    std::vector<int32_t> stored(static_cast<size_t>(across) * down);
    rqx_get_hdr_data(file, 103, stored.data());
  }
  rqx_seek(file, 0);
  for (int t = 0; t < std::min(tiles, 4); ++t) {
    int size = static_cast<int>(tile_bytes);
    if (rqx_get_comp_data(file, planes.get(), &solid, &size) != 0) rqx_seek(file, t + 1);
  }
  read_rle_tiles(file, tiles);
  rqx_seek(file, 0);
}

// The first lines as colours, at the file's size and resampled to half of it, into planes
// of a byte a pixel each (their own allocations, so that a line running past one is seen).
inline void read_colour_lines(GFILE* file, int width, int height) {
  int lines = within_budget(std::min(height, 64), width);
  for (int half : {0, 1}) {
    int w = half ? std::max(1, width / 2) : width, h = half ? std::max(1, height / 2) : height;
    rqx_seek(file, 0);
    if (half && rqx_squetch_rgb_line(file, w, h) != 0) return;
    std::vector<unsigned char> red(static_cast<size_t>(w)), green(red.size()), blue(red.size());
    for (int y = 0; y < std::min(lines, h); ++y)
      if (rqx_get_rgb_line(file, red.data(), green.data(), blue.data()) != 0) break;
  }
  rqx_squetch_rgb_line(file, width, height);  // its own size: resampling off
  rqx_seek(file, 0);
}

inline void read_image(GFILE* file) {
  GSTAT stat{};
  if (rqx_get_stat(file, &stat) != 0) return;
  // Room for the largest header value (a matrix, a text, a packet list, a record pointer).
  static uint64_t value[8192];
  for (int id : {4, 5, 6, 7, 8, 9, 14, 22, 23, 26, 100, 101, 102, 201, 501, 502, 503, 504,
                 505, 507, 700})
    rqx_get_hdr_data(file, id, value);
  if (stat.width <= 0 || stat.height <= 0 || stat.width > (1 << 16)) return;
  // The widest line: eight bytes a sample, up to four bands, plus slack.
  size_t bytes = static_cast<size_t>(stat.width) * 8 * 4 + 256;
  std::vector<uint64_t> line(bytes / 8 + 1);
  int lines = within_budget(std::min(stat.height, 1024), stat.width);
  for (int y = 0; y < lines; ++y)
    if (rqx_get_line(file, line.data()) != 0) break;
  rqx_seek(file, 0);
  rqx_get_interleaved_line(file, line.data());
  read_colour_lines(file, stat.width, stat.height);
  read_rle_lines(file, stat.width, stat.height);
  read_rle_strips(file);
  int size = 0;
  int32_t tile = 0, across = 0, down = 0;
  if (rqx_get_hdr_data(file, 100, &tile) == 0 && rqx_get_hdr_data(file, 101, &across) == 0 &&
      rqx_get_hdr_data(file, 102, &down) == 0 && tile > 0 && across > 0 && down > 0) {
    read_tiles(file, tile, across, down);
  } else {
    // The stored bytes of an untiled image, when they fit a small buffer.
    size = static_cast<int>(bytes);
    rqx_seek(file, 0);
    rqx_get_comp_data(file, line.data(), nullptr, &size);
  }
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
