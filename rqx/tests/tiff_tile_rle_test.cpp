// Run-length lines and run-length tiles of tiled bilevel TIFFs: files written by the
// library (uncompressed, PackBits, Modified Huffman, Group 4) and by libtiff's tiffcp
// (none, PackBits, Group 4) read as the runs of their pixel rows, joined across tile
// borders, with edge tiles cut to the image, lines that begin black at a tile border, a
// tile denser than the first guess of the tile-row buffer, buffers too small answered
// with the size needed, and images wider in tiles than they are tall; grey tiles as
// (value, count) pairs; another image of the same tiling read afresh. libtiff's files are
// skipped when its tools are not on PATH.
#include <cstdlib>
#include <string>
#include <vector>

#include "rqx/TIFF/gtiff.h"
#include "rqx/rqx_ccitt.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::have_tool;
using rqxtest::last_status;
using rqxtest::TempDir;

// Pixel (x, y), 1 black: rows that are black across every tile border, a black stretch
// beginning at a tile border and one crossing it, a white row, a row black only in the
// right edge tile, verticals on the tile borders (rows beginning black in every tile
// column) and at the right edge, a diagonal, and one tile of 2-pixel stripes, far more
// runs than its size suggests.
bool ink(int x, int y, int tile) {
  if (y == 0) return true;
  if (y == 1) return x >= tile && x < 2 * tile + 13;
  if (y == 3) return x >= tile - 4 && x < tile + 7;
  if (y == 4) return false;
  if (y == 5) return x >= 3 * tile;
  if (y >= tile && y < 2 * tile && x >= tile && x < 2 * tile) return x / 2 % 2 == 0;
  if (x % tile == 0) return true;
  return std::abs(x - y) < 2 || (x + 2 * y) % 23 == 0;
}

bool ink_at_edge(int x, int y, int w, int tile) { return x == w - 1 || ink(x, y, tile); }

// Runs of pixels x0 to x1 - 1 of row y: 0-runs and 1-runs alternating, from a 0-run, an
// odd count (the image rows here are all shorter than the longest run).
std::vector<uint16_t> runs_of(int y, int x0, int x1, int w, int tile) {
  std::vector<uint16_t> runs;
  int value = 0, length = 0;
  for (int x = x0; x < x1; ++x) {
    int v = ink_at_edge(x, y, w, tile) ? 1 : 0;
    if (v != value) {
      runs.push_back(uint16_t(length));
      value = v;
      length = 0;
    }
    ++length;
  }
  runs.push_back(uint16_t(length));
  if (value == 1) runs.push_back(0);
  return runs;
}

// Gives the active image of a TIFF being written its size, data type, tiles and, when not
// 0, compression (header id 501).
void set_tiled_layout(GFILE* f, int type, int w, int h, int tile, int32_t compression = 0) {
  int32_t values[][2] = {{RQX_HDR_STANDARD, RQX_STD_TIFF}, {RQX_HDR_WIDTH, w},        {RQX_HDR_HEIGHT, h},
                         {RQX_HDR_DATA_TYPE, type},       {RQX_HDR_TILE_SIZE, tile}, {RQX_HDR_COMPRESSION, compression}};
  for (auto& v : values)
    if (v[0] != RQX_HDR_COMPRESSION || compression) EXPECT_EQ(rqx_set_hdr_data(f, v[0], &v[1]), 0) << v[0];
}

void write_library_file(const std::string& name, int type, int w, int h, int tile) {
  GFILE* f = rqx_open_w(name.c_str());
  ASSERT_NE(f, nullptr);
  set_tiled_layout(f, type, w, h, tile);
  for (int y = 0; y < h; ++y) {
    std::vector<uint16_t> row(size_t(w + 15) / 16, 0);
    for (int x = 0; x < w; ++x)
      if (ink_at_edge(x, y, w, tile)) row[size_t(x) / 16] = uint16_t(row[size_t(x) / 16] | (0x8000u >> (x % 16)));
    ASSERT_EQ(rqx_put_line(f, row.data()), 0) << "row " << y;
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0) << std::hex << last_status();
}

// A PBM of the image, tiled by tiffcp with the options given.
bool write_libtiff_file(const TempDir& dir, const std::string& name, const std::string& options, int w, int h,
                        int tile) {
  std::string pbm = dir.path("src.pbm"), plain = dir.path("plain.tif");
  std::vector<unsigned char> bytes;
  std::string head = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  bytes.assign(head.begin(), head.end());
  size_t stride = size_t(w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    std::vector<unsigned char> row(stride, 0);
    for (int x = 0; x < w; ++x)
      if (ink_at_edge(x, y, w, tile)) row[size_t(x) / 8] = static_cast<unsigned char>(row[size_t(x) / 8] | (0x80 >> (x % 8)));
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  rqxtest::write_file(pbm, bytes);
  std::string t = std::to_string(tile);
  std::string command = "pnmtotiff -none '" + pbm + "' >'" + plain + "' 2>/dev/null && tiffcp -t -w " + t + " -l " +
                        t + " " + options + " '" + plain + "' '" + name + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

struct TiffTileRleSource {
  const char* label;
  int type;             // data type written by the library; 0: made by tiffcp
  const char* options;  // tiffcp's compression
  int width, height, tile;
};

const TiffTileRleSource kTiffTileRleSources[] = {
    {"library, uncompressed", RQX_DT_BILEVEL, nullptr, 200, 150, 64},
    {"library, PackBits", RQX_DT_BILEVEL_RLE, nullptr, 200, 150, 64},
    {"library, Modified Huffman", RQX_DT_CCITT3, nullptr, 200, 150, 64},
    {"library, Group 4", RQX_DT_CCITT4, nullptr, 200, 150, 64},
    // 63 tiles across and 3 down: tile numbers far above the image's 40 lines.
    {"library, uncompressed, wide", RQX_DT_BILEVEL, nullptr, 1000, 40, 16},
    {"library, Group 4, wide", RQX_DT_CCITT4, nullptr, 1000, 40, 16},
    {"tiffcp, none", 0, "-c none", 200, 150, 64},
    {"tiffcp, PackBits", 0, "-c packbits", 200, 150, 64},
    {"tiffcp, Group 4", 0, "-c g4", 200, 150, 64},
    {"tiffcp, Group 4, wide", 0, "-c g4", 1000, 40, 16},
};

class TiffTileRle : public ::testing::Test {
 protected:
  // Makes the source's file and opens it; null when it could not be made (a failure) or
  // its tool is missing (a message).
  GFILE* open_source(const TiffTileRleSource& s) {
    std::string name = dir_.path("tiled.tif");
    if (s.type) {
      write_library_file(name, s.type, s.width, s.height, s.tile);
    } else if (!have_tool("tiffcp") || !have_tool("pnmtotiff")) {
      std::printf("tiffcp or pnmtotiff is missing: %s skipped\n", s.label);
      return nullptr;
    } else {
      EXPECT_TRUE(write_libtiff_file(dir_, name, s.options, s.width, s.height, s.tile)) << "tiffcp failed";
    }
    if (HasFailure()) return nullptr;
    GFILE* f = rqx_open_r(name.c_str());
    EXPECT_NE(f, nullptr) << std::hex << last_status();
    return f;
  }
  TempDir dir_;
};

TEST_F(TiffTileRle, LinesAreTheRunsOfThePixelRowsJoinedAcrossTiles) {
  for (const TiffTileRleSource& s : kTiffTileRleSources) {
    SCOPED_TRACE(s.label);
    GFILE* f = open_source(s);
    if (!f) continue;
    ASSERT_EQ(f->tile != nullptr && (f->flags & RQX_F_TILED), true);
    std::vector<uint16_t> got(4096);
    for (int y = 0; y < s.height; ++y) {
      int size = int(got.size() * 2);
      ASSERT_EQ(rqx_get_rle_line(f, got.data(), &size), 0) << "row " << y << " status " << std::hex << last_status();
      std::vector<uint16_t> want = runs_of(y, 0, s.width, s.width, s.tile);
      ASSERT_EQ(std::vector<uint16_t>(got.begin(), got.begin() + size / 2), want) << "row " << y;
    }
    // Out of order, across rows of tiles, and into a buffer too small: the size needed
    // comes back, the line stays unread, and the retry delivers it.
    for (int y : {s.tile + 5, 2, s.height - 1, s.tile + 1}) {
      ASSERT_EQ(rqx_seek(f, y), 0) << y;
      std::vector<uint16_t> want = runs_of(y, 0, s.width, s.width, s.tile);
      int size = 4;
      EXPECT_EQ(rqx_get_rle_line(f, got.data(), &size), 1) << y;
      EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
      EXPECT_EQ(size, int(want.size() * 2)) << y;
      EXPECT_EQ(rqx_tell(f), y);
      std::vector<uint16_t> exact(size_t(size) / 2);
      ASSERT_EQ(rqx_get_rle_line(f, exact.data(), &size), 0) << y;
      EXPECT_EQ(exact, want) << "row " << y;
      EXPECT_EQ(rqx_tell(f), y + 1);
    }
    rqx_close(f);
  }
}

TEST_F(TiffTileRle, TilesAreRunLinesOfTheirRowsCutToTheImage) {
  for (const TiffTileRleSource& s : kTiffTileRleSources) {
    SCOPED_TRACE(s.label);
    GFILE* f = open_source(s);
    if (!f) continue;
    int across = (s.width + s.tile - 1) / s.tile, down = (s.height + s.tile - 1) / s.tile;
    for (int tile = 0; tile < across * down; ++tile) {
      SCOPED_TRACE("tile " + std::to_string(tile));
      int x0 = tile % across * s.tile, y0 = tile / across * s.tile;
      std::vector<uint16_t> want;
      for (int y = y0; y < std::min(y0 + s.tile, s.height); ++y) {
        std::vector<uint16_t> row = runs_of(y, x0, std::min(x0 + s.tile, s.width), s.width, s.tile);
        want.insert(want.end(), row.begin(), row.end());
      }
      // First without room: the exact size comes back and the tile is not passed.
      ASSERT_EQ(rqx_seek(f, tile), 0);
      uint16_t none[1];
      int size = 0;
      int32_t solid = 0;
      EXPECT_EQ(rqx_get_rle_tile(f, none, &size, &solid), 1);
      EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
      EXPECT_EQ(solid, -1);
      ASSERT_EQ(size, int(want.size() * 2));
      EXPECT_EQ(rqx_tell(f), tile);
      std::vector<uint16_t> got(want.size());
      ASSERT_EQ(rqx_get_rle_tile(f, got.data(), &size, &solid), 0) << std::hex << last_status();
      EXPECT_EQ(size, int(want.size() * 2));
      EXPECT_EQ(got, want);
      EXPECT_EQ(rqx_tell(f), tile + 1);
    }
    rqx_close(f);
  }
}

TEST_F(TiffTileRle, TiledCodingsWithoutRunLinesAreRefused) {
  // LZW and Group 3 tiles are read as pixels only.
  for (int32_t compression : {GTIFF_COMP_LZW, GTIFF_COMP_CCITT_G3}) {
    SCOPED_TRACE(compression);
    std::string name = dir_.path("refused.tif");
    GFILE* f = rqx_open_w(name.c_str());
    ASSERT_NE(f, nullptr);
    set_tiled_layout(f, RQX_DT_BILEVEL, 40, 20, 16, compression);
    std::vector<uint16_t> row(3, 0x1234);
    for (int y = 0; y < 20; ++y) ASSERT_EQ(rqx_put_line(f, row.data()), 0);
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    uint16_t got[64];
    int size = int(sizeof got);
    EXPECT_EQ(rqx_get_rle_line(f, got, &size), 1);
    EXPECT_EQ(last_status(), RQX_SINGLE_STRIP);
    rqx_close(f);
  }
}

TEST_F(TiffTileRle, GreyTilesGiveValuePairsJoinedAcrossTiles) {
  std::string name = dir_.path("grey.tif");
  GFILE* f = rqx_open_w(name.c_str());
  ASSERT_NE(f, nullptr);
  set_tiled_layout(f, RQX_DT_BYTE, 40, 20, 16);
  // Value 7 up to pixel 20, across the first tile border, then the line number.
  for (int y = 0; y < 20; ++y) {
    std::vector<unsigned char> row(40, 7);
    for (int x = 20; x < 40; ++x) row[size_t(x)] = static_cast<unsigned char>(y);
    ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0) << std::hex << last_status();
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 20; ++y) {
    std::vector<uint16_t> got(32);
    int size = int(got.size() * 2);
    ASSERT_EQ(rqx_get_rle_line(f, got.data(), &size), 0) << std::hex << last_status();
    got.resize(size_t(size) / 2);
    EXPECT_EQ(got, (y == 7 ? std::vector<uint16_t>{7, 40} : std::vector<uint16_t>{7, 20, uint16_t(y), 20})) << y;
  }
  rqx_close(f);
}

TEST_F(TiffTileRle, AnotherImageOfTheSameTilingIsReadAfresh) {
  // Two images of one size and tiling but different pixels: the row of tiles held for
  // the first must not serve the second.
  std::string name = dir_.path("two.tif");
  GFILE* f = rqx_open_w(name.c_str());
  ASSERT_NE(f, nullptr);
  for (int image = 0; image < 2; ++image) {
    if (image) ASSERT_EQ(rqx_set_active_image(f, 1), 0) << std::hex << last_status();
    set_tiled_layout(f, RQX_DT_BILEVEL, 40, 20, 16);
    std::vector<uint16_t> row(3, image ? 0xFFFF : 0);
    for (int y = 0; y < 20; ++y) ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0) << std::hex << last_status();
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  const std::vector<uint16_t> white = {40}, black = {0, 40, 0};
  for (int image : {0, 1, 0}) {
    SCOPED_TRACE(image);
    ASSERT_EQ(rqx_set_active_image(f, image), 0);
    ASSERT_EQ(rqx_seek(f, 3), 0);
    std::vector<uint16_t> got(16);
    int size = int(got.size() * 2);
    ASSERT_EQ(rqx_get_rle_line(f, got.data(), &size), 0) << std::hex << last_status();
    got.resize(size_t(size) / 2);
    EXPECT_EQ(got, image ? black : white);
  }
  rqx_close(f);
}

}  // namespace

// A small file whose row of 512 tiles all point at one dense Group 4 tile: the runs of that
// row would take about a gigabyte. The line read is refused for memory; nothing near that
// size is allocated (the sanitizer builds limit allocations).
TEST(TiffTileRleLimits, ARowOfDenseTilesBeyondTheLimitIsRefused) {
  constexpr int kTile = 1024, kAcross = 512;
  // The tile: pixels alternate black and white, every line.
  GFAXENC* enc = nullptr;
  ASSERT_EQ(RQX_CVT_9_24_enter(&enc, nullptr), RQX_FAX_OK);
  std::vector<unsigned char> coded(size_t(kTile) * kTile / 4);
  ASSERT_EQ(RQX_CVT_9_24_init(enc, kTile, kTile, coded.data(), int64_t(coded.size() / 2), 0), RQX_FAX_OK);
  std::vector<uint16_t> runs(size_t(kTile) + 1, 1);
  runs[0] = 0;  // begins black; alternating single pixels to the width
  for (int y = 0; y < kTile; ++y) ASSERT_EQ(RQX_CVT_9_24_line(enc, runs.data(), int32_t(runs.size())), RQX_FAX_OK);
  int64_t words = 0;
  ASSERT_EQ(RQX_CVT_9_24_eop(enc, &words), RQX_FAX_OK);
  RQX_CVT_9_24_exit(enc, nullptr);
  coded.resize(size_t(words) * 2);

  // Little-endian TIFF, FillOrder 2 (the codec's bit order), tiles 1024 x 1024.
  std::vector<unsigned char> file;
  auto u16 = [&](uint32_t v) { file.push_back(uint8_t(v)); file.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  const uint32_t kEntries = 11, ifd = 8, tables = ifd + 2 + kEntries * 12 + 4;
  const uint32_t data = tables + 2 * 4 * kAcross;
  u16(0x4949); u16(42); u32(ifd);
  u16(kEntries);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { u16(tag); u16(type); u32(count); u32(value); };
  entry(256, 4, 1, uint32_t(kTile) * kAcross);  // ImageWidth
  entry(257, 4, 1, kTile);                      // ImageLength
  entry(258, 3, 1, 1);                          // BitsPerSample
  entry(259, 3, 1, 4);                          // Compression: Group 4
  entry(262, 3, 1, 0);                          // WhiteIsZero
  entry(266, 3, 1, 2);                          // FillOrder
  entry(277, 3, 1, 1);                          // SamplesPerPixel
  entry(322, 4, 1, kTile);                      // TileWidth
  entry(323, 4, 1, kTile);                      // TileLength
  entry(324, 4, kAcross, tables);               // TileOffsets
  entry(325, 4, kAcross, tables + 4 * kAcross); // TileByteCounts
  u32(0);
  for (int i = 0; i < kAcross; ++i) u32(data);
  for (int i = 0; i < kAcross; ++i) u32(uint32_t(coded.size()));
  file.insert(file.end(), coded.begin(), coded.end());

  TempDir dir;
  std::string name = dir.path("dense.tif");
  FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  std::fclose(out);

  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  std::vector<uint16_t> line(size_t(kTile) * kAcross + 8);
  int size = int(line.size() * 2);
  EXPECT_NE(rqx_get_rle_line(f, line.data(), &size), 0);
  EXPECT_EQ(last_status(), RQX_NO_MEMORY);
  rqx_close(f);
}
