// Tiled images of the maker's format and the library's tile calls: tiles written one by one,
// in blocks and through the line calls read back the same way and the other ways; solid
// tiles, edge tiles, tiles rewritten in place, the stored bytes of a tile, the tile
// directory of a second image, and directories whose counts or offsets do not fit the file.
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;
using rqxtest::read_file;
using rqxtest::write_file;

using rqxtest::get_int;
using rqxtest::set_int;

// The size and data type go in before the tile size, and the result of setting the tile size is
// the one checked here. With read_back the handle comes from rqx_open_mn instead of rqx_open_w, so
// the test can read through the handle it writes with. The caller owns the handle and has to close
// it.
GFILE* calv_tiles_new_tiled(const std::string& path, int type, int width, int height, int tile, bool records = false,
                 bool read_back = false) {
  GFILE* f = read_back ? rqx_open_mn(path.c_str()) : rqx_open_w(path.c_str());
  EXPECT_NE(f, nullptr);
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  set_int(f, RQX_HDR_DATA_TYPE, type);
  if (records) set_int(f, RQX_HDR_LINE_RECORDS, 1);
  EXPECT_EQ(set_int(f, RQX_HDR_TILE_SIZE, tile), 0);
  return f;
}

// Types 27 and 28 hold three bands. For the rest one plane is built, written and compared.
int bands_of(int type) { return type == 27 || type == 28 ? 3 : 1; }

// Bytes of a line of w pixels of one band.
size_t line_bytes(int type, int w) {
  // Bilevel lines are rounded up to whole 16-bit words: 300 pixels give (300 + 15) / 16 = 19
  // words, or 38 bytes. The run-length types count here as unpacked pixels, since these sizes are
  // for buffers handed to the library, not for what it stores.
  switch (type) {
    case 1: case 9: case 23: case 24: return size_t((w + 15) / 16 * 2);
    case 3: return size_t(2 * w);
    default: return size_t(w);
  }
}

// An image as band planes of whole lines, with content that differs per pixel and band and
// runs for the run-length types. Bilevel bits past the width stay 0.
struct CalvTilesImage {
  int type, width, height;
  // One buffer per band, with the lines packed end to end and no gap, so row() finds a line by
  // multiplying. Tests also pass planes[0] straight to block calls with the image width as stride.
  std::vector<std::vector<unsigned char>> planes;
  size_t line() const { return line_bytes(type, width); }
  unsigned char* row(int band, int y) { return planes[size_t(band)].data() + line() * size_t(y); }
};

// The content depends on nothing but type, size, pixel position and band, so two calls with the
// same arguments give equal images. The rewrite test relies on this when it builds a second copy
// and inverts it.
CalvTilesImage make_image(int type, int width, int height) {
  CalvTilesImage im{type, width, height, {}};
  for (int b = 0; b < bands_of(type); ++b) {
    im.planes.emplace_back(im.line() * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
      unsigned char* r = im.row(b, y);
      if (type == 1 || type == 9 || type == 23 || type == 24) {
        std::vector<unsigned char> px(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) px[size_t(x)] = ((x / 7 + y / 5 + b) % 3 == 0) ? 1 : 0;
        rqx_pack_binary(reinterpret_cast<uint16_t*>(r), px.data(), width, 1);
      } else if (type == 3) {
        for (int x = 0; x < width; ++x) {
          // Values use both bytes of a pixel and may wrap. At x 149, y 69 the sum is 5513 + 69069
          // = 74582, which is kept as 9046.
          uint16_t v = uint16_t(x * 37 + y * 1001);
          std::memcpy(r + 2 * x, &v, 2);
        }
      } else {
        // Groups of three equal pixels give the byte run types something to pack, while the y and
        // b terms keep lines and bands apart. For example x 4, y 1, band 2 gives 7 + 13 + 100 =
        // 120. Larger sums wrap at 256.
        for (int x = 0; x < width; ++x) r[x] = uint8_t((x / 3) * 7 + y * 13 + b * 50);
      }
    }
  }
  return im;
}

// Tile t of the image as whole-tile band buffers (zeros outside the image).
std::vector<std::vector<unsigned char>> cut_tile(const CalvTilesImage& im, int tile, int t) {
  // Tiles are numbered from left to right, then down, with a partial last column counted as a
  // tile. A width of 100 with tile 64 gives 2 across, so tile 3 starts at x 64, y 64.
  int across = (im.width + tile - 1) / tile;
  int x0 = (t % across) * tile, y0 = (t / across) * tile;
  // Using line_bytes for the start offset works because x0 is a multiple of the tile size. For
  // bilevel images that size has to be a multiple of 16, or the rounding up to words would point
  // past the real start. Pixel 64 of a bilevel line is at byte 8.
  size_t tl = line_bytes(im.type, tile), from = line_bytes(im.type, x0);
  std::vector<std::vector<unsigned char>> out;
  for (const auto& p : im.planes) {
    std::vector<unsigned char> buf(tl * size_t(tile), 0);
    for (int y = 0; y < tile && y0 + y < im.height; ++y) {
      // The copy stops at the end of the image line, and the rest of the tile line keeps its
      // zeros. For a byte image 100 wide with tile 64, tile 1 copies min(64, 100 - 64) = 36 bytes
      // and leaves 28 zero.
      size_t n = std::min(tl, im.line() - from);
      std::memcpy(buf.data() + tl * size_t(y), p.data() + im.line() * size_t(y0 + y) + from, n);
    }
    out.push_back(std::move(buf));
  }
  return out;
}

// Picks the library call from the type and the number of bands, and returns its status unchanged,
// so the caller decides whether a failure ends the test.
int put_one_tile(GFILE* f, int type, std::vector<std::vector<unsigned char>>& bands) {
  if (type == 3) return rqx_put_tile16(f, bands[0].data());
  if (bands.size() == 3) return rqx_put_rgb_tile(f, bands[0].data(), bands[1].data(), bands[2].data());
  return rqx_put_tile(f, bands[0].data());
}

// There is no seek here: the tiles go out in order from the handle's current position, and each
// successful put is expected to move on by one tile. An ASSERT in a helper leaves just the helper,
// which is why many callers wrap it in ASSERT_NO_FATAL_FAILURE.
void write_by_tiles(GFILE* f, const CalvTilesImage& im, int tile) {
  int tiles = ((im.width + tile - 1) / tile) * ((im.height + tile - 1) / tile);
  for (int t = 0; t < tiles; ++t) {
    auto bands = cut_tile(im, tile, t);
    ASSERT_EQ(put_one_tile(f, im.type, bands), 0) << "tile " << t << " status " << std::hex << last_status();
  }
}

// Like write_by_tiles, this starts wherever the handle stands and relies on each put moving on by
// one line. It serves tiled and untiled files alike.
void write_by_lines(GFILE* f, CalvTilesImage& im) {
  for (int y = 0; y < im.height; ++y) {
    int r;
    if (im.type == 3) r = rqx_put_line16(f, im.row(0, y));
    else if (bands_of(im.type) == 3) r = rqx_put_rgb_line(f, im.row(0, y), im.row(1, y), im.row(2, y));
    else r = rqx_put_line(f, im.row(0, y));
    ASSERT_EQ(r, 0) << "line " << y << " status " << std::hex << last_status();
  }
}

void expect_lines(GFILE* f, CalvTilesImage& im) {
  // Rewinding first lets a test call this after other reads on the same handle, whatever position
  // they left.
  ASSERT_EQ(rqx_seek(f, 0), 0);
  // The 0xEE fill shows up in the comparison if a call reports success without writing the whole
  // line. Three buffers are made even for one-band types, which use just the first.
  std::vector<std::vector<unsigned char>> got(3, std::vector<unsigned char>(im.line() + 8, 0xEE));
  for (int y = 0; y < im.height; ++y) {
    int r;
    if (im.type == 3) r = rqx_get_line16(f, got[0].data());
    else if (bands_of(im.type) == 3) r = rqx_get_rgb_line(f, got[0].data(), got[1].data(), got[2].data());
    else r = rqx_get_line(f, got[0].data());
    ASSERT_EQ(r, 0) << "line " << y << " status " << std::hex << last_status();
    // The comparison covers the full stored line, so for bilevel types the padding bits past the
    // width must come back as 0 too.
    for (int b = 0; b < bands_of(im.type); ++b)
      ASSERT_EQ(std::memcmp(got[size_t(b)].data(), im.row(b, y), im.line()), 0) << "line " << y << " band " << b;
  }
}

void expect_tiles(GFILE* f, const CalvTilesImage& im, int tile) {
  // The position is a plain number that the next call takes as a line or as a tile, so 0 suits
  // both this helper and expect_lines.
  ASSERT_EQ(rqx_seek(f, 0), 0);
  int tiles = ((im.width + tile - 1) / tile) * ((im.height + tile - 1) / tile);
  for (int t = 0; t < tiles; ++t) {
    auto want = cut_tile(im, tile, t);
    // Whole tiles are compared, including the part of an edge tile outside the image. The library
    // therefore has to replace the 0xEE there with zeros, matching what cut_tile leaves.
    std::vector<std::vector<unsigned char>> got(want.size(), std::vector<unsigned char>(want[0].size(), 0xEE));
    // The start value 7 is neither -1 nor a value the call should leave, so a call that never sets
    // solid is caught. A tile with real pixels must report -1.
    int32_t solid = 7;
    int r;
    if (im.type == 3) r = rqx_get_tile16(f, got[0].data(), &solid);
    else if (got.size() == 3) r = rqx_get_rgb_tile(f, got[0].data(), got[1].data(), got[2].data(), &solid);
    else r = rqx_get_tile(f, got[0].data(), &solid);
    ASSERT_EQ(r, 0) << "tile " << t << " status " << std::hex << last_status();
    EXPECT_EQ(solid, -1);
    for (size_t b = 0; b < want.size(); ++b) ASSERT_EQ(got[b], want[b]) << "tile " << t << " band " << b;
  }
}

// ---- Round trips ------------------------------------------------------------------------------

struct CalvTilesRoundTrip {
  const char* name;
  int type, width, height, tile;
  bool records;
};

// Widths and heights leave partial tiles at the right and bottom edges, except in the row named
// for an exact multiple. For example 130 x 70 with tile 64 makes 3 x 2 tiles whose last column is
// 2 pixels wide and whose last row is 6 lines high.
const CalvTilesRoundTrip kRoundTrips[] = {
    {"byte 1000x600 in 128 tiles", 2, 1000, 600, 128, false},
    {"bilevel", 1, 300, 100, 64, false},
    {"bilevel runs", 9, 300, 100, 64, false},
    {"16-bit", 3, 150, 70, 64, false},
    {"RGB interleaved type", 28, 130, 70, 64, false},
    {"RGB byte runs", 27, 130, 70, 64, false},
    {"byte runs", 29, 130, 70, 64, false},
    {"byte with line records", 2, 130, 70, 64, true},
    {"bilevel with line records", 1, 130, 70, 32, true},
    {"exact multiple of the tile", 2, 128, 64, 64, false},
    {"Group 3", 23, 700, 530, 512, false},
    {"Group 4", 24, 700, 530, 512, false},
};

// The fixture holds no state. It exists to carry the row of kRoundTrips that each run works on.
class CalvTileRoundTrip : public ::testing::TestWithParam<CalvTilesRoundTrip> {};

TEST_P(CalvTileRoundTrip, TilesWrittenOneByOneReadBackByLinesAndByTiles) {
  const CalvTilesRoundTrip& c = GetParam();
  TempDir dir;
  std::string path = dir.path("t.calv");
  CalvTilesImage im = make_image(c.type, c.width, c.height);
  GFILE* f = calv_tiles_new_tiled(path, c.type, c.width, c.height, c.tile, c.records);
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, im, c.tile));
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.type);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), c.tile);
  // The count rounds up, so 1000 pixels in tiles of 128 must give 8, not 7.
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), (c.width + c.tile - 1) / c.tile);
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, im));
  ASSERT_NO_FATAL_FAILURE(expect_tiles(f, im, c.tile));
  rqx_close(f);
}

// Reads tiles first and lines second, the reverse of the test above, so that both ways of reading
// get a turn on a freshly opened handle.
TEST_P(CalvTileRoundTrip, LinesWrittenToATiledFileReadBackByTilesAndByLines) {
  const CalvTilesRoundTrip& c = GetParam();
  TempDir dir;
  std::string path = dir.path("l.calv");
  CalvTilesImage im = make_image(c.type, c.width, c.height);
  GFILE* f = calv_tiles_new_tiled(path, c.type, c.width, c.height, c.tile, c.records);
  ASSERT_NO_FATAL_FAILURE(write_by_lines(f, im));
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  ASSERT_NO_FATAL_FAILURE(expect_tiles(f, im, c.tile));
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, im));
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(Types, CalvTileRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them to be unique. "RGB byte runs" becomes
                           // "RGB_byte_runs". A new row must still differ from the others after
                           // this replacement.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });


// ---- Solid tiles ------------------------------------------------------------------------------

struct SolidCase {
  const char* name;
  int type;
  // For RGB the value packs the three bands with the first in the high byte: 0x102030 stands for
  // 0x10, 0x20 and 0x30.
  int32_t value;
  // An empty entry means the band does not exist for this type and is skipped. Two bytes are
  // enough to see the byte order of a 16-bit pixel: 0x1234 is expected as 0x34, then 0x12.
  std::vector<uint8_t> first_bytes[3];  // the start of each band's buffer when filled
};

TEST(CalvTiles, SolidTilesFillEachBandWithTheirValueOrHandItBack) {
  const SolidCase cases[] = {
      {"rgb", 28, 0x102030, {{0x10, 0x10}, {0x20, 0x20}, {0x30, 0x30}}},
      {"bilevel value 1", 1, 1, {{0xFF, 0xFF}, {}, {}}},
      {"bilevel value 0", 1, 0, {{0, 0}, {}, {}}},
      {"byte", 2, 0x7F, {{0x7F, 0x7F}, {}, {}}},
      {"16-bit", 3, 0x1234, {{0x34, 0x12}, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path("s.calv");
    // An image of 64 x 32 with tile 32 has exactly two tiles. Both are written solid, so the first
    // can be read with a solid pointer and the second without, with no seek between.
    GFILE* f = calv_tiles_new_tiled(path, c.type, 64, 32, 32);
    ASSERT_EQ(rqx_put_solid_tile(f, c.value, 0, 0), 0);
    ASSERT_EQ(rqx_put_solid_tile(f, c.value, 0, 0), 0);
    rqx_close(f);
    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    // This is the size of an unpacked tile. A bilevel line of 32 pixels takes 4 bytes, so such a
    // tile takes 128, while the 16-bit one takes 64 * 32 = 2048.
    size_t tile_bytes = line_bytes(c.type, 32) * 32;
    std::vector<std::vector<unsigned char>> got(3, std::vector<unsigned char>(tile_bytes, 0xEE));
    // With a solid pointer the buffers stay as they were.
    int32_t solid = 0;
    // Since a solid tile asks for no pixels here, the 16-bit case also goes through rqx_get_tile.
    // The filling branch further down needs rqx_get_tile16 for it.
    if (c.type == 28) ASSERT_EQ(rqx_get_rgb_tile(f, got[0].data(), got[1].data(), got[2].data(), &solid), 0);
    else ASSERT_EQ(rqx_get_tile(f, got[0].data(), &solid), 0);
    EXPECT_EQ(solid, c.value);
    EXPECT_EQ(got[0][0], 0xEE);
    // Without one they are filled.
    if (c.type == 28) ASSERT_EQ(rqx_get_rgb_tile(f, got[0].data(), got[1].data(), got[2].data(), nullptr), 0);
    else if (c.type == 3) ASSERT_EQ(rqx_get_tile16(f, got[0].data(), nullptr), 0);
    else ASSERT_EQ(rqx_get_tile(f, got[0].data(), nullptr), 0);
    // The last byte of the tile is compared with the second expected byte to show that the fill
    // reaches the end. This holds for 16-bit tiles too, because their size is even and the last
    // byte is the high half of a pixel.
    for (int b = 0; b < 3; ++b) {
      if (c.first_bytes[b].empty()) continue;
      EXPECT_EQ(got[size_t(b)][0], c.first_bytes[b][0]) << "band " << b;
      EXPECT_EQ(got[size_t(b)][1], c.first_bytes[b][1]) << "band " << b;
      EXPECT_EQ(got[size_t(b)][tile_bytes - 1], c.first_bytes[b][1]) << "band " << b;
    }
    rqx_close(f);
  }
}

TEST(CalvTiles, ASolidTileOfAnRgbFileGivesTheAskedBandsByte) {
  TempDir dir;
  std::string path = dir.path("s.calv");
  GFILE* f = calv_tiles_new_tiled(path, 28, 32, 32, 32);
  ASSERT_EQ(rqx_put_solid_tile(f, 0x102030, 0, 0), 0);
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  std::vector<unsigned char> green(32 * 32);
  int32_t solid = 0;
  // With a single band buffer given, solid holds that band's byte. The test above passes all three
  // buffers and gets the packed value 0x102030 instead.
  ASSERT_EQ(rqx_get_rgb_tile(f, nullptr, green.data(), nullptr, &solid), 0);
  EXPECT_EQ(solid, 0x20);
  rqx_close(f);
}

TEST(CalvTiles, SolidTilesCostNoPixelData) {
  TempDir dir;
  std::string path = dir.path("s.calv");
  GFILE* f = calv_tiles_new_tiled(path, 2, 1000, 600, 128);
  CalvTilesImage im = make_image(2, 1000, 600);
  // 1000 / 128 rounds up to 8 and 600 / 128 to 5, hence 40 tiles. Tile 3 gets pixels, and each of
  // the others is solid with its own number as value, so a mixed-up directory entry would show in
  // the lines read later.
  for (int t = 0; t < 40; ++t) {
    if (t == 3) {
      auto bands = cut_tile(im, 128, t);
      ASSERT_EQ(rqx_put_tile(f, bands[0].data()), 0);
    } else {
      ASSERT_EQ(rqx_put_solid_tile(f, t), 0);
    }
  }
  rqx_close(f);
  // Header, a directory of 8 x 5 tiles, and one tile of 128 x 128 bytes.
  EXPECT_EQ(read_file(path).size(), size_t(1024 + 128 + 12 * 40 + 128 * 128));
  f = rqx_open_r(path.c_str());
  std::vector<int32_t> stored(40);
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILE_BYTES, stored.data()), 0);
  EXPECT_EQ(stored[3], 128 * 128);
  // Tile 0 is solid with value 0, and its stored byte count must be the high bit alone. The cast
  // avoids comparing a negative int32_t with the unsigned constant.
  EXPECT_EQ(uint32_t(stored[0]), 0x80000000u);
  std::vector<unsigned char> line(1000);
  ASSERT_EQ(rqx_seek(f, 130), 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 8);     // tile 8, the first of the second row, holds 8
  EXPECT_EQ(line[999], 15);  // tile 15 ends the row
  rqx_close(f);
}

// ---- Edge tiles, blocks, placement ------------------------------------------------------------

// The tile directory entry t of the first image as stored (offset, bytes stored, used).
RQX_TILE_ENTRY entry_on_file(const std::vector<unsigned char>& file, size_t data_start, int t) {
  // A directory has 128 fixed bytes followed by 12 bytes per tile. For tile 5 of a first image
  // with data_start 1024, the entry begins at 1024 + 128 + 60 = 1212.
  const unsigned char* e = file.data() + data_start + 128 + 12 * size_t(t);
  return RQX_TILE_ENTRY{int32_t(plat_get_le32(e)), int32_t(plat_get_le32(e + 4)), int32_t(plat_get_le32(e + 8))};
}

TEST(CalvTiles, TheLastColumnOfA100PixelImageIs36PixelsWide) {
  TempDir dir;
  std::string path = dir.path("e.calv");
  CalvTilesImage im = make_image(2, 100, 100);
  GFILE* f = calv_tiles_new_tiled(path, 2, 100, 100, 64);
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, im, 64));
  rqx_close(f);
  auto file = read_file(path);
  // Edge tiles are stored cut to the image, not padded: tile 1 keeps 36 columns by 64 lines, and
  // corner tile 3 keeps 36 by 36. The padding appears when a tile is read back, as the check of
  // tile[36] shows.
  EXPECT_EQ(entry_on_file(file, 1024, 1).stored, 36 * 64);
  EXPECT_EQ(entry_on_file(file, 1024, 3).stored, 36 * 36);
  f = rqx_open_r(path.c_str());
  ASSERT_EQ(rqx_seek(f, 1), 0);
  std::vector<unsigned char> tile(64 * 64, 0xEE);
  ASSERT_EQ(rqx_get_tile(f, tile.data(), nullptr), 0);
  EXPECT_EQ(std::memcmp(tile.data(), im.row(0, 0) + 64, 36), 0);
  EXPECT_EQ(tile[36], 0);  // outside the image
  rqx_close(f);
}

TEST(CalvTiles, ABlockOfAllFourTilesFillsA100ByteStrideBuffer) {
  TempDir dir;
  std::string path = dir.path("b.calv");
  CalvTilesImage im = make_image(2, 100, 100);
  GFILE* f = calv_tiles_new_tiled(path, 2, 100, 100, 64);
  ASSERT_NO_FATAL_FAILURE(write_by_lines(f, im));
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  // The 64 bytes after the image are a guard. Two tiles side by side are 128 pixels wide, so a
  // copy that did not stop at the image's 100 columns and 100 lines would overwrite them.
  std::vector<unsigned char> block(100 * 100 + 64, 0xEE);
  ASSERT_EQ(rqx_get_tile_block(f, block.data(), 100, 2, 2), 0);
  EXPECT_EQ(std::memcmp(block.data(), im.planes[0].data(), 100 * 100), 0);
  for (size_t i = 100 * 100; i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE) << i;
  // Reading the 2 x 2 block moves the position past all four tiles.
  EXPECT_EQ(rqx_tell(f), 4);
  rqx_close(f);
}

TEST(CalvTiles, ATileBlockWrittenReadsBackByLines) {
  TempDir dir;
  std::string path = dir.path("w.calv");
  CalvTilesImage im = make_image(2, 100, 100);
  GFILE* f = calv_tiles_new_tiled(path, 2, 100, 100, 64);
  // The image plane is itself the block here. Its stride of 100 is smaller than two whole tiles,
  // so the call has to stop at the image edge while reading from the buffer, which has nothing
  // after it.
  ASSERT_EQ(rqx_put_tile_block(f, im.planes[0].data(), 100, 2, 2), 0) << std::hex << last_status();
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, im));
  rqx_close(f);
}

struct Rewrite {
  int type;
  bool in_place;
};

// Tiles of type 2 always take the same number of bytes, so new content fits the old slot. Those of
// type 9 are run-length coded and may change size, so a rewritten tile is expected at the end of
// the file.
TEST(CalvTiles, RewritingATileInModifyModeKeepsItsPlaceOnlyForFixedSizeTypes) {
  for (Rewrite c : {Rewrite{2, true}, Rewrite{9, false}}) {
    SCOPED_TRACE(c.type);
    TempDir dir;
    std::string path = dir.path("m.calv");
    // 256 x 128 is a whole number of 64-pixel tiles, four across. No tile has zero padding, and
    // therefore inverting whole bytes below yields a tile that is still a valid expected result.
    // Tile 5 is the second one in the second row.
    CalvTilesImage im = make_image(c.type, 256, 128);
    GFILE* f = calv_tiles_new_tiled(path, c.type, 256, 128, 64);
    ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, im, 64));
    rqx_close(f);
    auto before = read_file(path);
    RQX_TILE_ENTRY old = entry_on_file(before, 1024, 5);
    CalvTilesImage other = make_image(c.type, 256, 128);
    for (auto& p : other.planes)
      for (auto& v : p) v = uint8_t(~v);
    f = rqx_open_m(path.c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rqx_seek(f, 5), 0);
    auto bands = cut_tile(other, 64, 5);
    ASSERT_EQ(rqx_put_tile(f, bands[0].data()), 0) << std::hex << last_status();
    rqx_close(f);
    auto after = read_file(path);
    RQX_TILE_ENTRY now = entry_on_file(after, 1024, 5);
    if (c.in_place) {
      EXPECT_EQ(now.offset, old.offset);
      EXPECT_EQ(after.size(), before.size());
    } else {
      // Offsets count from the start of the image data at 1024. A tile added at the old end of the
      // file therefore has the old file size minus 1024 as its offset.
      EXPECT_EQ(now.offset, int32_t(before.size() - 1024));
    }
    f = rqx_open_r(path.c_str());
    ASSERT_EQ(rqx_seek(f, 5), 0);
    std::vector<unsigned char> got(bands[0].size(), 0xEE);
    ASSERT_EQ(rqx_get_tile(f, got.data(), nullptr), 0);
    EXPECT_EQ(got, bands[0]);
    // The next tile must still hold the original pixels, which shows that the rewrite did not run
    // over its neighbour.
    ASSERT_EQ(rqx_seek(f, 6), 0);
    ASSERT_EQ(rqx_get_tile(f, got.data(), nullptr), 0);
    EXPECT_EQ(got, cut_tile(im, 64, 6)[0]);
    rqx_close(f);
  }
}

TEST(CalvTiles, ASecondImageRecordsItsTileOffsetsFromItsOwnDataStart) {
  TempDir dir;
  std::string path = dir.path("two.calv");
  CalvTilesImage first = make_image(2, 64, 64), second = make_image(2, 96, 64);
  GFILE* f = calv_tiles_new_tiled(path, 2, 64, 64, 32);
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, first, 32));
  // Switching to image 1 starts a new header, so the size and tile size are set again for it. The
  // different width, 96 against 64, makes the two directories differ in their number of tiles.
  ASSERT_EQ(rqx_set_active_image(f, 1), 0) << std::hex << last_status();
  set_int(f, RQX_HDR_WIDTH, 96);
  set_int(f, RQX_HDR_HEIGHT, 64);
  ASSERT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 32), 0);
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, second, 32));
  rqx_close(f);
  auto file = read_file(path);
  // The first image's header holds the file position of the second at byte 528. The second image
  // has its own 1024-byte header there, and its directory follows, which is why 1024 is added
  // below.
  size_t image1 = plat_get_le32(file.data() + 528);
  ASSERT_GT(image1, 0u);
  // 3 x 2 tiles: a 200-byte directory, the first tile right after it.
  EXPECT_EQ(entry_on_file(file, image1 + 1024, 0).offset, 200);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, first));
  ASSERT_EQ(rqx_set_active_image(f, 1), 0) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), 3);
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, second));
  rqx_close(f);
}

TEST(CalvTiles, InterleavedTilesOfAnRgbFileMatchItsBands) {
  TempDir dir;
  std::string path = dir.path("i.calv");
  CalvTilesImage im = make_image(28, 64, 32);
  GFILE* f = calv_tiles_new_tiled(path, 28, 64, 32, 32);
  for (int t = 0; t < 2; ++t) {
    auto bands = cut_tile(im, 32, t);
    std::vector<unsigned char> pixels(32 * 32 * 3);
    // Pixel i takes its three bytes at 3 * i in band order, so pixel 40 of a tile fills bytes 120
    // to 122.
    for (size_t i = 0; i < 32 * 32; ++i)
      for (int b = 0; b < 3; ++b) pixels[3 * i + size_t(b)] = bands[size_t(b)][i];
    ASSERT_EQ(rqx_put_interleaved_tile(f, pixels.data()), 0) << std::hex << last_status();
  }
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NO_FATAL_FAILURE(expect_tiles(f, im, 32));
  ASSERT_EQ(rqx_seek(f, 1), 0);
  std::vector<unsigned char> pixels(32 * 32 * 3);
  ASSERT_EQ(rqx_get_interleaved_tile(f, pixels.data()), 0);
  auto bands = cut_tile(im, 32, 1);
  EXPECT_EQ(pixels[3 * 40 + 2], bands[2][40]);
  std::vector<unsigned char> line(64 * 3);
  ASSERT_EQ(rqx_seek(f, 5), 0);
  ASSERT_EQ(rqx_get_interleaved_line(f, line.data()), 0);
  EXPECT_EQ(line[3 * 63 + 1], im.row(1, 5)[63]);
  rqx_close(f);
}

// ---- Failures ---------------------------------------------------------------------------------

TEST(CalvTiles, ALineWrittenAgainAfterItsRowOfTilesFailsAsOutOfOrder) {
  TempDir dir;
  GFILE* f = calv_tiles_new_tiled(dir.path("o.calv"), 2, 64, 128, 64);
  std::vector<unsigned char> line(64, 9);
  // Tiles are 64 lines high, so these 64 lines complete the first of the two rows of tiles.
  for (int y = 0; y < 64; ++y) ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  ASSERT_EQ(rqx_seek(f, 10), 0);
  EXPECT_NE(rqx_put_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_TILE_ORDER);
  rqx_close(f);
}

TEST(CalvTiles, TheStoredBytesOfATileComeWhole) {
  TempDir dir;
  std::string path = dir.path("c.calv");
  CalvTilesImage im = make_image(2, 64, 32);
  GFILE* f = calv_tiles_new_tiled(path, 2, 64, 32, 32);
  auto bands = cut_tile(im, 32, 0);
  ASSERT_EQ(rqx_put_tile(f, bands[0].data()), 0);
  ASSERT_EQ(rqx_put_solid_tile(f, 77), 0);
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  std::vector<unsigned char> data(32 * 32);
  // size goes in as the room in the buffer and comes back as the bytes of the tile. With 100 the
  // call fails but sets 1024 and leaves the position at tile 0, so the same call can be repeated
  // at once with the size it returned.
  int size = 100;
  int32_t solid = 0;
  EXPECT_NE(rqx_get_comp_data(f, data.data(), &solid, &size), 0);
  EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
  EXPECT_EQ(size, 32 * 32);
  EXPECT_EQ(rqx_tell(f), 0);
  ASSERT_EQ(rqx_get_comp_data(f, data.data(), &solid, &size), 0);
  EXPECT_EQ(data, bands[0]);
  EXPECT_EQ(solid, -1);
  // The next tile is solid: its value comes back in solid and size becomes 0, as there are no
  // stored bytes. A caller looping over tiles has to set size back to the buffer's room after such
  // a tile.
  ASSERT_EQ(rqx_get_comp_data(f, data.data(), &solid, &size), 0);
  EXPECT_EQ(solid, 77);
  EXPECT_EQ(size, 0);
  rqx_close(f);
}

TEST(CalvTiles, TheStoredBytesOfAnUntiledImageAreItsLines) {
  TempDir dir;
  std::string path = dir.path("u.calv");
  CalvTilesImage im = make_image(2, 40, 10);
  GFILE* f = rqx_open_w(path.c_str());
  set_int(f, RQX_HDR_WIDTH, 40);
  set_int(f, RQX_HDR_HEIGHT, 10);
  ASSERT_NO_FATAL_FAILURE(write_by_lines(f, im));
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  std::vector<unsigned char> data(1000);
  int size = int(data.size());
  // Without tiles a single call returns the whole image, 10 lines of 40 bytes. The buffer is
  // larger than needed, and size tells how much of it counts.
  ASSERT_EQ(rqx_get_comp_data(f, data.data(), nullptr, &size), 0);
  ASSERT_EQ(size, 400);
  data.resize(400);
  EXPECT_EQ(data, im.planes[0]);
  rqx_close(f);
}

TEST(CalvTiles, TileCallsThatCannotWorkGiveTheirStatus) {
  TempDir dir;
  std::string tiled = dir.path("t.calv"), plain = dir.path("p.calv");
  GFILE* f = calv_tiles_new_tiled(tiled, 28, 64, 32, 32);
  // Two bytes per pixel, enough room for a 16-bit tile, although rqx_get_tile16 is expected to
  // refuse this RGB file.
  std::vector<unsigned char> tile(32 * 32 * 2);
  EXPECT_NE(rqx_put_rle_tile(f), 0);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  EXPECT_NE(rqx_get_tile16(f, tile.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  // The image has two tiles. Both puts must still fit, so the refused calls above must not have
  // moved the position; the third put then runs past the end.
  ASSERT_EQ(rqx_put_solid_tile(f, 1, 2, 3), 0);
  ASSERT_EQ(rqx_put_solid_tile(f, 1, 2, 3), 0);
  EXPECT_NE(rqx_put_solid_tile(f, 1, 2, 3), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
  f = rqx_open_r(tiled.c_str());
  EXPECT_NE(rqx_put_tile(f, tile.data()), 0);
  EXPECT_EQ(last_status(), RQX_NEED_WRITE);
  // Seeking to 2, one past the last tile, succeeds. The error comes from the read that follows.
  ASSERT_EQ(rqx_seek(f, 2), 0);
  EXPECT_NE(rqx_get_rgb_tile(f, tile.data(), tile.data(), tile.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
  f = rqx_open_w(plain.c_str());
  set_int(f, RQX_HDR_WIDTH, 8);
  set_int(f, RQX_HDR_HEIGHT, 8);
  EXPECT_NE(rqx_put_tile(f, tile.data()), 0);
  EXPECT_EQ(last_status(), RQX_UNTILED);
  // On an untiled file this call still gives RQX_UNSUPPORTED, unlike rqx_put_tile just above,
  // which gives RQX_UNTILED.
  EXPECT_NE(rqx_put_rle_tile(f), 0);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  rqx_close(f);
  // With no handle to carry an error, the status must still be available through last_status.
  EXPECT_NE(rqx_get_tile(nullptr, tile.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
  EXPECT_NE(rqx_put_rle_tile(nullptr), 0);
}

// A valid tiled file of 2 x 2 tiles of 32 x 32 bytes, then one change to its directory.
struct Corruption {
  const char* name;
  size_t at;          // from the directory's start
  uint32_t value;
  int32_t status;
};

TEST(CalvTiles, DirectoriesThatDoNotFitTheFileAreRefused) {
  // The base file has 4 tiles, so its directory is 128 + 48 = 176 bytes. Offset 128 + 4 is the
  // byte count of tile 0 and 128 + 12 the offset of tile 1. A tile size of 1 would call for 64 *
  // 64 = 4096 entries where 4 exist, and 0xFFFFFFF0 reads as -16 in a signed field.
  const Corruption cases[] = {
      {"another packet", 2, 10, RQX_NOT_STANDARD},
      {"body shorter than the tiles", 4, 60, RQX_READ_FAILED},
      {"body past the end of the file", 4, 0x7FFFFFF0, RQX_READ_FAILED},
      {"tile size 0", 120, 0, RQX_READ_FAILED},
      {"tile size 1: more tiles than entries", 120, 1, RQX_READ_FAILED},
      {"tile larger than any buffer should be", 120, 1u << 20, RQX_READ_FAILED},
      {"offset past the end", 128 + 12, 0x10000, RQX_READ_FAILED},
      {"byte count past the end", 128 + 4, 0x7FFFFFFF, RQX_READ_FAILED},
      {"negative byte count", 128 + 4, 0xFFFFFFF0, RQX_READ_FAILED},
      {"unknown true data type", 18, 11, RQX_READ_FAILED},
  };
  TempDir dir;
  std::string path = dir.path("d.calv");
  CalvTilesImage im = make_image(2, 64, 64);
  GFILE* f = calv_tiles_new_tiled(path, 2, 64, 64, 32);
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, im, 32));
  rqx_close(f);
  const auto good = read_file(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy of the good bytes, so one change alone is responsible for
    // the refusal.
    auto bad = good;
    // The fields at 2 and 18 are 16 bits wide. A 32-bit write would also change the field after
    // them and blur what the case tests.
    if (c.at == 2 || c.at == 18) plat_put_le16(bad.data() + 1024 + c.at, uint16_t(c.value));
    else plat_put_le32(bad.data() + 1024 + c.at, c.value);
    std::string name = dir.path("bad.calv");
    write_file(name, bad);
    GFILE* r = rqx_open_r(name.c_str());
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(last_status(), c.status);
    // If the file is opened after all, the handle is closed, because the next case writes to the
    // same name.
    if (r) rqx_close(r);
  }
}


// ---- The same image tiled and untiled ---------------------------------------------------------

// Lines of a file as a reader asks for them in one of several ways.
enum class Way { Resampled, Area, Interleaved, ReadBackBeforeClose };

// Returns the bytes read so that the test can compare two files. For ReadBackBeforeClose it
// creates the file at path itself from im; the other ways expect the file to exist already. A
// failed open returns an empty vector.
std::vector<unsigned char> read_some_way(const std::string& path, Way way, CalvTilesImage& im) {
  std::vector<unsigned char> out;
  GFILE* f = way == Way::ReadBackBeforeClose ? nullptr : rqx_open_r(path.c_str());
  if (way == Way::ReadBackBeforeClose) {
    // Written and read back through one handle.
    f = rqx_open_mn(path.c_str());
    set_int(f, RQX_HDR_WIDTH, im.width);
    set_int(f, RQX_HDR_HEIGHT, im.height);
    set_int(f, RQX_HDR_DATA_TYPE, im.type);
    // The test passes tiled.calv and plain.calv, and the name decides whether the new file gets
    // tiles.
    if (path.find("tiled") != std::string::npos) set_int(f, RQX_HDR_TILE_SIZE, 32);
    write_by_lines(f, im);
    // Writing leaves the position after the last line, so the handle is rewound before the reading
    // below.
    rqx_seek(f, 0);
  }
  EXPECT_NE(f, nullptr);
  if (!f) return out;
  // Three bytes per pixel, as the interleaved ways need. The resampled way uses just the first
  // im.width / 2 bytes.
  std::vector<unsigned char> line(size_t(im.width) * 3, 0);
  switch (way) {
    case Way::Resampled:
      // Asks for lines of 35 pixels, 20 in all, from the 70 x 60 image. The rqx_get_line calls
      // after it then count in resampled lines.
      EXPECT_EQ(rqx_squetch_line(f, im.width / 2, im.height / 3), 0);
      for (int y = 0; y < im.height / 3; ++y) {
        EXPECT_EQ(rqx_get_line(f, line.data()), 0) << y;
        out.insert(out.end(), line.begin(), line.begin() + im.width / 2);
      }
      break;
    case Way::Area: {
      std::vector<unsigned char> area(size_t(30) * 40 * 3, 0);
      EXPECT_EQ(rqx_get_file_area(f, 20, 10, 49, 50, area.data(), area.data() + 1200, area.data() + 2400), 0);
      out = area;
      break;
    }
    case Way::Interleaved:
    case Way::ReadBackBeforeClose:
      for (int y = 0; y < im.height; ++y) {
        EXPECT_EQ(rqx_get_interleaved_line(f, line.data()), 0) << y;
        out.insert(out.end(), line.begin(), line.end());
      }
      break;
  }
  rqx_close(f);
  return out;
}

TEST(CalvTiles, TiledAndUntiledFilesReadAlikeEveryWay) {
  for (Way way : {Way::Resampled, Way::Area, Way::Interleaved, Way::ReadBackBeforeClose}) {
    SCOPED_TRACE(int(way));
    TempDir dir;
    CalvTilesImage im = make_image(28, 70, 60);
    std::string tiled = dir.path("tiled.calv"), plain = dir.path("plain.calv");
    // ReadBackBeforeClose writes its own two files inside read_some_way, so nothing is prepared
    // for it here.
    if (way != Way::ReadBackBeforeClose) {
      GFILE* f = calv_tiles_new_tiled(tiled, 28, 70, 60, 32);
      write_by_lines(f, im);
      rqx_close(f);
      f = rqx_open_w(plain.c_str());
      set_int(f, RQX_HDR_WIDTH, 70);
      set_int(f, RQX_HDR_HEIGHT, 60);
      set_int(f, RQX_HDR_DATA_TYPE, 28);
      write_by_lines(f, im);
      rqx_close(f);
    }
    auto a = read_some_way(tiled, way, im), b = read_some_way(plain, way, im);
    // Two failed opens would both return an empty vector and compare equal, so an empty result has
    // to fail first.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }
}


TEST(CalvTiles, AHeaderSetUpFromATiledFileTakesItsTileSize) {
  TempDir dir;
  std::string source = dir.path("s.calv"), copy = dir.path("c.calv");
  CalvTilesImage im = make_image(2, 100, 70);
  GFILE* f = calv_tiles_new_tiled(source, 2, 100, 70, 64);
  write_by_lines(f, im);
  rqx_close(f);
  GFILE* s = rqx_open_r(source.c_str());
  GFILE* d = rqx_open_w(copy.c_str());
  // The destination's own function pointer sets up its header from the source. The test sets no
  // size, type or tile size on d, so the values checked next, and the width and height needed for
  // writing, must come from s.
  ASSERT_EQ(d->initstdhdr(s, d), 0);
  EXPECT_EQ(get_int(d, RQX_HDR_DATA_TYPE), 2);
  EXPECT_EQ(get_int(d, RQX_HDR_TILE_SIZE), 64);
  EXPECT_EQ(get_int(d, RQX_HDR_TILES_ACROSS), 2);
  write_by_lines(d, im);
  rqx_close(d);
  rqx_close(s);
  f = rqx_open_r(copy.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 64);
  expect_lines(f, im);
  rqx_close(f);
}


// ---- Tiled overviews --------------------------------------------------------------------------

TEST(CalvTiles, TiledOverviewsOfATiledImageReadBackByLinesAndTiles) {
  TempDir dir;
  std::string path = dir.path("ov.calv");
  // The overviews are drawn by make_image at their own sizes, not reduced from the full image. If
  // the library resampled the full image instead of reading the stored overview, the comparison
  // would fail.
  CalvTilesImage full = make_image(2, 100, 80), small = make_image(2, 50, 40), smaller = make_image(2, 25, 20);
  GFILE* f = calv_tiles_new_tiled(path, 2, 100, 80, 64);
  ASSERT_EQ(set_int(f, RQX_HDR_OVERVIEWS, 2), 0);
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, full, 64));
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  // Tile size first, size after, and the other way round.
  ASSERT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 32), 0) << std::hex << last_status();
  set_int(f, RQX_HDR_WIDTH, 50);
  set_int(f, RQX_HDR_HEIGHT, 40);
  ASSERT_NO_FATAL_FAILURE(write_by_lines(f, small));
  ASSERT_EQ(rqx_set_active_ov(f, 1), 0);
  set_int(f, RQX_HDR_WIDTH, 25);
  set_int(f, RQX_HDR_HEIGHT, 20);
  ASSERT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 32), 0);
  // At 25 x 20 this overview is smaller than one tile of 32, so a single tile padded with zeros is
  // written.
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, smaller, 32));
  EXPECT_NE(set_int(f, RQX_HDR_TILE_SIZE, 48), 0);
  EXPECT_EQ(last_status(), RQX_TILE_SIZE);
  rqx_close(f);
  // The refused tile size just above left RQX_TILE_SIZE as the status. A 0 here means that closing
  // set the status anew and reported no error.
  ASSERT_EQ(last_status(), 0);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 32);
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), 2);
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, small));
  ASSERT_NO_FATAL_FAILURE(expect_tiles(f, small, 32));
  ASSERT_EQ(rqx_seek(f, 0), 0);
  // The first tile of the 50 x 40 overview lies wholly inside it, so 32 * 32 bytes are exactly
  // enough and equal the tile as cut from the image.
  std::vector<unsigned char> data(32 * 32);
  int size = int(data.size());
  ASSERT_EQ(rqx_get_comp_data(f, data.data(), nullptr, &size), 0);
  EXPECT_EQ(data, cut_tile(small, 32, 0)[0]);
  ASSERT_EQ(rqx_set_active_ov(f, 1), 0);
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, smaller));
  // Overviews are numbered from 0, and -1 goes back to the full image, whose own tile size of 64
  // must be in force again.
  ASSERT_EQ(rqx_set_active_ov(f, -1), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 64);
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, full));
  rqx_close(f);
}


// Full-image tiles written before and after a tiled overview all land, beside the
// overview's: a write-only handle cannot read the full image's tile directory back, so
// going back from the overview must give it the directory it left; a handle that reads it
// back must still place new tiles after the overview's data.
TEST(CalvTiles, FullImageTilesWrittenAroundATiledOverviewAllLand) {
  for (bool read_back : {false, true}) {
  SCOPED_TRACE(read_back ? "write with read back" : "write only");
  TempDir dir;
  std::string path = dir.path("around.calv");
  CalvTilesImage full = make_image(2, 100, 80), small = make_image(2, 50, 40);
  GFILE* f = calv_tiles_new_tiled(path, 2, 100, 80, 32, false, read_back);
  ASSERT_EQ(set_int(f, RQX_HDR_OVERVIEWS, 1), 0);
  // 100 / 32 rounds up to 4 and 80 / 32 to 3. Half of the 12 tiles is 6, so the switch to the
  // overview falls in the middle of the second row of tiles.
  const int tiles = 4 * 3;
  for (int t = 0; t < tiles / 2; ++t) {
    auto bands = cut_tile(full, 32, t);
    ASSERT_EQ(put_one_tile(f, 2, bands), 0) << "tile " << t << " status " << std::hex << last_status();
  }
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0) << std::hex << last_status();
  ASSERT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 32), 0);
  set_int(f, RQX_HDR_WIDTH, 50);
  set_int(f, RQX_HDR_HEIGHT, 40);
  ASSERT_NO_FATAL_FAILURE(write_by_tiles(f, small, 32));
  ASSERT_EQ(rqx_set_active_ov(f, -1), 0) << std::hex << last_status();
  // The handle must describe the full image again, both through the header calls and in its own
  // width and height fields, before more tiles are placed.
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 32);
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), 4);
  EXPECT_EQ(f->width, 100);
  EXPECT_EQ(f->height, 80);
  // The overview was written through the same handle, so the position is set explicitly to tile 6,
  // the first one still to be written.
  ASSERT_EQ(rqx_seek(f, tiles / 2), 0) << std::hex << last_status();
  for (int t = tiles / 2; t < tiles; ++t) {
    auto bands = cut_tile(full, 32, t);
    ASSERT_EQ(put_one_tile(f, 2, bands), 0) << "tile " << t << " status " << std::hex << last_status();
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  // Reading all 12 tiles checks those written before the overview together with those written
  // after it, so a lost directory or overlapping data would show up here.
  ASSERT_NO_FATAL_FAILURE(expect_tiles(f, full, 32));
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, full));
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0) << std::hex << last_status();
  ASSERT_NO_FATAL_FAILURE(expect_tiles(f, small, 32));
  ASSERT_NO_FATAL_FAILURE(expect_lines(f, small));
  rqx_close(f);
  }
}

}  // namespace
