// Bilevel TIFF rows as run-length lines: written and read back through uncompressed and
// PackBits strips, long stretches split at 32767, a first black pixel giving an empty
// first run, a buffer too small answered with the size needed, codings without run-length
// lines refused, and whole tiles as run-length lines.
#include <string>
#include <vector>

#include "rqx/TIFF/gtiff.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::TempDir;

GFILE* create_bilevel(const std::string& name, int type, int width, int height, int32_t compression = 0) {
  GFILE* f = rqx_open_w(name.c_str());
  if (!f) return nullptr;
  int32_t values[][2] = {{500, 1}, {1, width}, {2, height}, {3, type}};
  for (auto& v : values) EXPECT_EQ(rqx_set_hdr_data(f, v[0], &v[1]), 0);
  if (compression) {
    EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_COMPRESSION, &compression), 0);
  }
  return f;
}

std::vector<uint16_t> read_runs(GFILE* f, int size = 4096) {
  std::vector<uint16_t> runs(size_t(size) / 2 + 1);
  int n = size;
  if (rqx_get_rle_line(f, runs.data(), &n) != 0) return {};
  runs.resize(size_t(n) / 2);
  return runs;
}

class TiffRle : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TiffRle, RunLinesComeBackAsWritten) {
  const std::vector<std::vector<uint16_t>> lines = {
      {100}, {0, 3, 97}, {10, 20, 30, 40, 0}, {1, 1, 1, 1, 1, 1, 94}, {0, 100, 0},
  };
  for (int type : {1, 9}) {
    SCOPED_TRACE(type);
    std::string name = dir_.path("r.tif");
    GFILE* f = create_bilevel(name, type, 100, int(lines.size()));
    ASSERT_NE(f, nullptr);
    for (const auto& runs : lines)
      ASSERT_EQ(rqx_put_rle_line(f, const_cast<uint16_t*>(runs.data()), int(runs.size() * 2)), 0);
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    for (const auto& runs : lines) EXPECT_EQ(read_runs(f), runs);
    // The same pixels as packed rows.
    ASSERT_EQ(rqx_seek(f, 1), 0);
    uint16_t row[7] = {};
    ASSERT_EQ(rqx_get_line(f, row), 0);
    EXPECT_EQ(row[0], 0xE000);
    rqx_close(f);
  }
}

TEST_F(TiffRle, LongStretchesAndAFirstBlackPixel) {
  std::string name = dir_.path("long.tif");
  GFILE* f = create_bilevel(name, 1, 40000, 2);
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> white = {32767, 0, 7233};
  std::vector<uint16_t> black_first = {0, 1, 39999};
  ASSERT_EQ(rqx_put_rle_line(f, white.data(), 6), 0);
  ASSERT_EQ(rqx_put_rle_line(f, black_first.data(), 6), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_runs(f), white);
  std::vector<uint16_t> got = read_runs(f);
  EXPECT_EQ(got, (std::vector<uint16_t>{0, 1, 32767, 0, 7232}));
  rqx_close(f);
}

TEST_F(TiffRle, ASmallBufferIsAnsweredWithTheSizeNeeded) {
  std::string name = dir_.path("s.tif");
  GFILE* f = create_bilevel(name, 1, 64, 1);
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> stripes;
  for (int i = 0; i < 64; ++i) stripes.push_back(1);
  stripes.push_back(0);
  ASSERT_EQ(rqx_put_rle_line(f, stripes.data(), int(stripes.size() * 2)), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  uint16_t runs[70];
  int size = 2;
  EXPECT_EQ(rqx_get_rle_line(f, runs, &size), 1);
  EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
  EXPECT_EQ(size, 130);
  size = 20;
  EXPECT_EQ(rqx_get_rle_line(f, runs, &size), 1);
  EXPECT_GT(size, 130);
  size = 140;
  ASSERT_EQ(rqx_get_rle_line(f, runs, &size), 0);
  EXPECT_EQ(size, 130);
  rqx_close(f);
}

TEST_F(TiffRle, CodingsWithoutRunLinesAreRefused) {
  std::string name = dir_.path("lzw.tif");
  GFILE* f = create_bilevel(name, 1, 16, 1, 5);
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> runs = {16};
  EXPECT_EQ(rqx_put_rle_line(f, runs.data(), 2), 1);
  EXPECT_EQ(last_status(), RQX_SINGLE_STRIP);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_runs(f), std::vector<uint16_t>{});
  EXPECT_EQ(last_status(), RQX_SINGLE_STRIP);
  rqx_close(f);

  name = dir_.path("grey.tif");
  f = create_bilevel(name, 2, 16, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_put_rle_line(f, runs.data(), 2), 1);
  EXPECT_EQ(last_status(), RQX_SINGLE_STRIP);
  rqx_close(f);
}


// Pixel (x, y) of the tiled test image: black on a diagonal pattern and in a band at the right.
bool black_at(uint32_t x, uint32_t y) { return (x + y) % 5 == 0 || x >= 36; }

TEST_F(TiffRle, TilesComeAsRunLinesAsWideAsTheImageThere) {
  for (int type : {1, 9}) {
    SCOPED_TRACE(type);
    // 40 x 20 in tiles of 16: the right column of tiles is 8 wide, the bottom row 4 tall.
    std::string name = dir_.path("tiles.tif");
    GFILE* f = create_bilevel(name, type, 40, 20);
    ASSERT_NE(f, nullptr);
    GSTAT stat{};
    ASSERT_EQ(rqx_get_stat(f, &stat), 0);
    stat.tile_width = 16;
    ASSERT_EQ(rqx_set_stat(f, &stat), 0);
    for (uint32_t y = 0; y < 20; ++y) {
      uint16_t row[3] = {};
      for (uint32_t x = 0; x < 40; ++x)
        if (black_at(x, y)) row[x / 16] = uint16_t(row[x / 16] | (0x8000u >> (x % 16)));
      ASSERT_EQ(rqx_put_line(f, row), 0);
    }
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);

    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    for (int tile = 0; tile < 6; ++tile) {
      SCOPED_TRACE(tile);
      std::vector<uint16_t> runs(2048);
      void* planes[1] = {runs.data()};
      f->current_line = tile;
      f->rle_count = int32_t(runs.size() * 2);
      ASSERT_EQ(f->getrletile(f, 1, planes), 1) << std::hex << f->status;
      EXPECT_EQ(f->current_line, tile + 1);
      uint32_t x0 = uint32_t(tile % 3) * 16, y0 = uint32_t(tile / 3) * 16;
      uint32_t across = tile % 3 == 2 ? 8 : 16, down = tile / 3 == 1 ? 4 : 16;
      size_t at = 0, used = size_t(f->rle_count) / 2;
      for (uint32_t r = 0; r < down; ++r) {
        // Runs alternate from a 0-run and end with one: an odd count covering the row.
        uint32_t x = 0;
        bool ink = false;
        size_t first = at;
        do {
          ASSERT_LT(at, used) << "row " << r;
          for (uint16_t i = 0; i < runs[at]; ++i, ++x) ASSERT_EQ(black_at(x0 + x, y0 + r), ink) << x << "," << r;
          ++at;
          ink = !ink;
        } while (x < across || (at - first) % 2 == 0);
        EXPECT_EQ(x, across) << "row " << r;
      }
      EXPECT_EQ(at, used);
    }
    // Too small for the tile: the size needed is estimated, and the tile is not passed.
    std::vector<uint16_t> small(8);
    void* planes[1] = {small.data()};
    f->current_line = 0;
    f->rle_count = 16;
    EXPECT_EQ(f->getrletile(f, 1, planes), 0);
    EXPECT_EQ(f->status, RQX_RLE_BUFFER_SMALL);
    EXPECT_GT(f->rle_count, 16);
    EXPECT_EQ(f->current_line, 0);
    rqx_close(f);
  }
}

}  // namespace
