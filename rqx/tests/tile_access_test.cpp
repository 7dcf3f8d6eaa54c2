// The library's tile calls on a format with tile slots of its own (TIFF): blocks of tiles
// read and written through the core give the same pixels as the format's own rows, and the
// format keeps serving the lines of its tiled files itself.
#include <cstring>
#include <vector>

#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;

using rqxtest::set_int;

// Types 27 and 28 go through the calls that take one pointer per band. Every other type in these
// tests has a single plane.
bool tile_access_three_bands(int type) { return type == 27 || type == 28; }

// Bilevel rows are rounded up to whole 16-bit words: 48 pixels give 63 / 16 * 2 = 6 bytes, and 37
// pixels would also give 6. Other types take one byte per pixel, counted per band for rgb.
size_t tile_access_row_bytes(int type, int width) { return type == 1 ? size_t((width + 15) / 16 * 2) : size_t(width); }

// Rows of one band: bilevel rows keep the bits past the width 0.
std::vector<unsigned char> row_of(int type, int width, int y, int band) {
  std::vector<unsigned char> row(tile_access_row_bytes(type, width), 0);
  if (type == 1) {
    std::vector<unsigned char> px(static_cast<size_t>(width));
    // The pattern repeats every 5 pixels and shifts with each row. Tile side 16 is not a multiple
    // of 5, so a tile stored one place out shows up as a mismatch.
    for (int x = 0; x < width; ++x) px[size_t(x)] = (x + y) % 5 < 2 ? 1 : 0;
    rqx_pack_binary(reinterpret_cast<uint16_t*>(row.data()), px.data(), width, 1);
  } else {
    // The sum wraps modulo 256: x 36, y 19, band 2 gives 108 + 209 + 140 = 457, stored as 201. The
    // band term keeps the three planes different, so swapped bands are noticed.
    for (int x = 0; x < width; ++x) row[size_t(x)] = uint8_t(x * 3 + y * 11 + band * 70);
  }
  return row;
}

// Returns an open handle that the caller must close. The size and data type are set before the
// tile width, and no pixels are written here.
GFILE* create_tiff(const std::string& name, int type, int width, int height, int tile) {
  GFILE* f = rqx_open_w(name.c_str());
  EXPECT_NE(f, nullptr);
  set_int(f, RQX_HDR_STANDARD, RQX_STD_TIFF);
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  set_int(f, RQX_HDR_DATA_TYPE, type);
  // The stat is read first so that the other fields go back as they were and only the tile width
  // changes.
  GSTAT s{};
  EXPECT_EQ(rqx_get_stat(f, &s), 0);
  s.tile_width = tile;
  EXPECT_EQ(rqx_set_stat(f, &s), 0) << std::hex << last_status();
  return f;
}

// The whole image as band planes of stride-byte rows.
std::vector<std::vector<unsigned char>> planes_of(int type, int width, int height) {
  // Rows are appended without gaps, so row y of a band starts at y * stride. The number of planes
  // also sets how many bands the tests compare.
  std::vector<std::vector<unsigned char>> planes;
  for (int b = 0; b < (tile_access_three_bands(type) ? 3 : 1); ++b) {
    std::vector<unsigned char> plane;
    for (int y = 0; y < height; ++y) {
      auto r = row_of(type, width, y, b);
      plane.insert(plane.end(), r.begin(), r.end());
    }
    planes.push_back(plane);
  }
  return planes;
}

struct TiffTiles {
  const char* name;
  int type, width, height, tile;
};

// Most layouts leave partly filled edge tiles: 37 x 50 in tiles of 16 needs 3 across and 4 down,
// the last column 5 pixels wide and the last row 2 high.
const TiffTiles kCases[] = {
    {"grey, 100 x 100 in 64 x 64 tiles", 2, 100, 100, 64},
    {"grey with edge tiles both ways", 2, 37, 50, 16},
    {"bilevel", 1, 48, 20, 16},
    {"rgb", 28, 37, 20, 16},
    {"rgb packbits", 27, 40, 33, 16},
};

class TiffThroughCoreTiles : public ::testing::TestWithParam<TiffTiles> {};

TEST_P(TiffThroughCoreTiles, BlocksOfAllTilesEqualTheFormatsOwnRows) {
  const TiffTiles& c = GetParam();
  TempDir dir;
  std::string name = dir.path("t.tif");
  GFILE* f = create_tiff(name, c.type, c.width, c.height, c.tile);
  for (int y = 0; y < c.height; ++y) {
    auto r = row_of(c.type, c.width, y, 0), g = row_of(c.type, c.width, y, 1), b = row_of(c.type, c.width, y, 2);
    int result = tile_access_three_bands(c.type) ? rqx_put_rgb_line(f, r.data(), g.data(), b.data()) : rqx_put_line(f, r.data());
    ASSERT_EQ(result, 0) << y << " " << std::hex << last_status();
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  auto want = planes_of(c.type, c.width, c.height);
  size_t stride = tile_access_row_bytes(c.type, c.width);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  // If the core's generic reader were installed here, the line reads below would go through tiles
  // as well and would no longer be an independent check.
  EXPECT_NE(f->getlinefromtile, &RQX_getline_from_tiles);  // the format's own rows
  // Division rounded up, so a partial tile counts as one: (37 + 15) / 16 = 3.
  int across = (c.width + c.tile - 1) / c.tile, down = (c.height + c.tile - 1) / c.tile;
  // The 32 extra bytes of 0xEE after each plane are a guard that shows writes past the image.
  std::vector<std::vector<unsigned char>> got(want.size(), std::vector<unsigned char>(want[0].size() + 32, 0xEE));
  // The one-band call asks for three tiles too many each way and must still succeed, filling just
  // the image. The rgb call asks for the exact count.
  int r = tile_access_three_bands(c.type)
              ? rqx_get_rgb_tile_block(f, got[0].data(), got[1].data(), got[2].data(), int64_t(stride), across, down)
              : rqx_get_tile_block(f, got[0].data(), int64_t(stride), across + 3, down + 3);  // clipped
  ASSERT_EQ(r, 0) << std::hex << last_status();
  // After a block read the position counts tiles, and the clipped request must end at the real
  // total, 12 for the 37 x 50 case.
  EXPECT_EQ(rqx_tell(f), across * down);
  for (size_t b = 0; b < want.size(); ++b) {
    EXPECT_EQ(std::memcmp(got[b].data(), want[b].data(), want[b].size()), 0) << "band " << b;
    for (size_t i = want[b].size(); i < got[b].size(); ++i) ASSERT_EQ(got[b][i], 0xEE) << "past the image " << i;
  }
  // The format's own rows still come as they did.
  ASSERT_EQ(rqx_seek(f, c.height - 1), 0);
  std::vector<unsigned char> line(stride * 3);
  if (tile_access_three_bands(c.type))
    ASSERT_EQ(rqx_get_rgb_line(f, line.data(), line.data() + stride, line.data() + 2 * stride), 0);
  else
    ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(std::memcmp(line.data(), want[0].data() + stride * size_t(c.height - 1), stride), 0);
  rqx_close(f);
}

// The reverse direction: tiles are written in one block and the file is reopened and read by rows,
// so an error shared by both block calls cannot cancel out.
TEST_P(TiffThroughCoreTiles, ABlockWrittenThroughTheCoreReadsBackByRows) {
  const TiffTiles& c = GetParam();
  TempDir dir;
  std::string name = dir.path("w.tif");
  auto want = planes_of(c.type, c.width, c.height);
  size_t stride = tile_access_row_bytes(c.type, c.width);
  int across = (c.width + c.tile - 1) / c.tile, down = (c.height + c.tile - 1) / c.tile;
  GFILE* f = create_tiff(name, c.type, c.width, c.height, c.tile);
  int r = tile_access_three_bands(c.type) ? rqx_put_rgb_tile_block(f, want[0].data(), want[1].data(), want[2].data(),
                                                       int64_t(stride), across, down)
                              : rqx_put_tile_block(f, want[0].data(), int64_t(stride), across, down);
  ASSERT_EQ(r, 0) << std::hex << last_status();
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  // Holds three bands back to back, so band b starts at b * stride. One-band files use just the
  // first stride bytes.
  std::vector<unsigned char> line(stride * 3);
  for (int y = 0; y < c.height; ++y) {
    if (tile_access_three_bands(c.type))
      ASSERT_EQ(rqx_get_rgb_line(f, line.data(), line.data() + stride, line.data() + 2 * stride), 0);
    else
      ASSERT_EQ(rqx_get_line(f, line.data()), 0);
    for (size_t b = 0; b < want.size(); ++b)
      ASSERT_EQ(std::memcmp(line.data() + b * stride, want[b].data() + stride * size_t(y), stride), 0)
          << "row " << y << " band " << b;
  }
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffThroughCoreTiles, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  // GoogleTest rejects names with spaces or punctuation. The names must also stay distinct after
  // the replacement, or registering the suite fails.
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(TileAccess, TheStoredBytesAreForFilesOfTheMakersFormatOnly) {
  TempDir dir;
  std::string name = dir.path("s.tif");
  GFILE* f = create_tiff(name, 2, 16, 16, 16);
  // One 16 x 16 tile at a byte per pixel is 256 bytes, so a single put covers the whole image.
  std::vector<unsigned char> tile(256, 1);
  ASSERT_EQ(rqx_put_tile(f, tile.data()), 0) << std::hex << last_status();
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  int size = 256;
  EXPECT_NE(rqx_get_comp_data(f, tile.data(), nullptr, &size), 0);
  EXPECT_EQ(last_status(), RQX_CALV_ONLY);
  EXPECT_NE(rqx_put_rle_tile(f), 0);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  rqx_close(f);
}


// The 20 lines end 4 lines into the second row of tiles, so a partly filled row must reach the
// file too.
TEST(TileAccess, InterleavedLinesToATiledTiffGoThroughTheTileRowBuffer) {
  TempDir dir;
  std::string name = dir.path("i.tif");
  const int width = 37, height = 20;
  auto want = planes_of(28, width, height);
  GFILE* f = create_tiff(name, 28, width, height, 16);
  std::vector<unsigned char> pixels(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    // Turns planes into pixel order: for x 2, y 1 the bytes 6, 7 and 8 come from offset 39 of the
    // three planes.
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < 3; ++b) pixels[size_t(3 * x + b)] = want[size_t(b)][size_t(y * width + x)];
    ASSERT_EQ(rqx_put_interleaved_line(f, pixels.data()), 0) << y << " " << std::hex << last_status();
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> r(width), g(width), b(width);
  for (int y = 0; y < height; ++y) {
    ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
    ASSERT_EQ(std::memcmp(r.data(), want[0].data() + y * width, size_t(width)), 0) << y;
    ASSERT_EQ(std::memcmp(b.data(), want[2].data() + y * width, size_t(width)), 0) << y;
  }
  rqx_close(f);
}

}  // namespace
