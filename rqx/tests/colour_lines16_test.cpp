// One-band 16-bit images read as colour lines: each plane holds a byte a pixel, the top
// eight bits of each sample (grey in all three), at the file's own size, resampled, and in
// a rectangle. The planes are exactly width bytes, so a reader writing whole samples into
// them runs past their end (caught by the address sanitizer).
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::TempDir;
using Bytes = std::vector<unsigned char>;

constexpr int kGreyWidth = 40, kGreyHeight = 3;  // wider than one tile

// Sample x of line y; pairs of equal samples, so that halving the width averages alike.
uint16_t grey_sample(int x, int y) {
  static const uint16_t row[3] = {0x12FF, 0xFF01, 0x8000};
  return row[(x / 2 + y) % 3];
}

std::string write_grey16(TempDir& dir, int standard, int tile, int compression, const char* name) {
  std::string path = dir.path(name);
  GFILE* f = rqx_open_w(path.c_str());
  EXPECT_NE(f, nullptr);
  if (!f) return path;
  int32_t fields[][2] = {{RQX_HDR_STANDARD, standard}, {RQX_HDR_WIDTH, kGreyWidth},   {RQX_HDR_HEIGHT, kGreyHeight},
                         {RQX_HDR_DATA_TYPE, RQX_DT_SHORT}, {RQX_HDR_BITS, 16},
                         {RQX_HDR_TILE_SIZE, tile}};
  for (auto& field : fields) EXPECT_EQ(rqx_set_hdr_data(f, field[0], &field[1]), 0) << field[0];
  if (compression) EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_COMPRESSION, &compression), 0);
  for (int y = 0; y < kGreyHeight; ++y) {
    std::vector<uint16_t> line(kGreyWidth);
    for (int x = 0; x < kGreyWidth; ++x) line[size_t(x)] = grey_sample(x, y);
    EXPECT_EQ(rqx_put_line(f, line.data()), 0) << "status " << std::hex << last_status();
  }
  rqx_close(f);
  return path;
}

struct Grey16Format {
  const char* name;
  int standard, tile, compression;  // compression 0: the format's default
  const char* file;
};
const Grey16Format kGrey16Formats[] = {
    {"TIFF strips", RQX_STD_TIFF, 0, 0, "grey16.tif"},
    {"TIFF LZW strips", RQX_STD_TIFF, 0, 5, "grey16lzw.tif"},
    {"TIFF tiles", RQX_STD_TIFF, 32, 0, "grey16t.tif"},
    {"TIFF LZW tiles", RQX_STD_TIFF, 32, 5, "grey16lzwt.tif"},
    {"CALV", RQX_STD_CALV, 0, 0, "grey16.cal"},
    {"CALV tiles", RQX_STD_CALV, 32, 0, "grey16t.cal"},
};

TEST(ColourLines16, OneBandSamplesGiveTheirTopByteInEachPlane) {
  TempDir dir;
  for (const Grey16Format& format : kGrey16Formats) {
    SCOPED_TRACE(format.name);
    std::string path = write_grey16(dir, format.standard, format.tile, format.compression, format.file);
    for (int out_width : {kGreyWidth, kGreyWidth / 2}) {
      SCOPED_TRACE(out_width == kGreyWidth ? "own size" : "half width");
      GFILE* f = rqx_open_r(path.c_str());
      ASSERT_NE(f, nullptr);
      if (out_width != kGreyWidth) ASSERT_EQ(rqx_squetch_rgb_line(f, out_width, kGreyHeight), 0);
      for (int y = 0; y < kGreyHeight; ++y) {
        std::vector<Bytes> planes(3, Bytes(size_t(out_width)));
        ASSERT_EQ(rqx_get_rgb_line(f, planes[0].data(), planes[1].data(), planes[2].data()), 0)
            << "status " << std::hex << last_status();
        Bytes want(static_cast<size_t>(out_width));
        for (int x = 0; x < out_width; ++x) want[size_t(x)] = grey_sample(x * kGreyWidth / out_width, y) >> 8;
        for (const Bytes& plane : planes) EXPECT_EQ(plane, want) << "line " << y;
      }
      // The one-plane line call still gives the samples whole.
      if (out_width == kGreyWidth) {
        ASSERT_EQ(rqx_seek(f, 1), 0);
        std::vector<uint16_t> line(kGreyWidth);
        ASSERT_EQ(rqx_get_line(f, line.data()), 0);
        for (int x = 0; x < kGreyWidth; ++x) EXPECT_EQ(line[size_t(x)], grey_sample(x, 1));
      }
      rqx_close(f);
    }
  }
}

// Resampled as one plane, the samples stay whole in every layout, the compressed TIFF
// ones (whose data type tells nothing of the sample size) included.
TEST(ColourLines16, OnePlaneResamplingKeepsTheSamplesWhole) {
  TempDir dir;
  for (const Grey16Format& format : kGrey16Formats) {
    SCOPED_TRACE(format.name);
    std::string path = write_grey16(dir, format.standard, format.tile, format.compression, format.file);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    constexpr int kHalf = kGreyWidth / 2;
    ASSERT_EQ(rqx_squetch_line(f, kHalf, kGreyHeight), 0);
    for (int y = 0; y < kGreyHeight; ++y) {
      std::vector<uint16_t> line(kHalf);
      ASSERT_EQ(rqx_get_line(f, line.data()), 0) << "status " << std::hex << last_status();
      std::vector<uint16_t> want(kHalf);
      for (int x = 0; x < kHalf; ++x) want[size_t(x)] = grey_sample(2 * x, y);
      EXPECT_EQ(line, want) << "line " << y;
    }
    rqx_close(f);
  }
}

// Pixels 1..4 of lines 0 and 1: bytes in colour planes, whole samples in one plane.
TEST(ColourLines16, Rectangles) {
  TempDir dir;
  for (int compression : {0, 5}) {
    SCOPED_TRACE(compression ? "LZW" : "uncompressed");
    std::string path = write_grey16(dir, RQX_STD_TIFF, 0, compression, compression ? "area16lzw.tif" : "area16.tif");
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    constexpr int kArea = 4 * 2;
    Bytes want;
    std::vector<uint16_t> whole;
    for (int y = 0; y < 2; ++y)
      for (int x = 1; x <= 4; ++x) {
        whole.push_back(grey_sample(x, y));
        want.push_back(static_cast<unsigned char>(grey_sample(x, y) >> 8));
      }
    std::vector<Bytes> planes(3, Bytes(kArea));
    ASSERT_EQ(rqx_get_file_area(f, 1, 0, 4, 2, planes[0].data(), planes[1].data(), planes[2].data()), 0)
        << "status " << std::hex << last_status();
    for (const Bytes& plane : planes) EXPECT_EQ(plane, want);
    std::vector<uint16_t> samples(kArea);
    ASSERT_EQ(rqx_get_file_area(f, 1, 0, 4, 2, samples.data(), nullptr, nullptr), 0);
    EXPECT_EQ(samples, whole);
    rqx_close(f);
  }
}

// Samples of 32 bits and more have no byte to give: colour lines of them are refused,
// the planes left as they were, and the one-plane line still gives them whole.
TEST(ColourLines16, WiderSamplesAreRefusedAsColours) {
  TempDir dir;
  for (int standard : {RQX_STD_TIFF, RQX_STD_CALV}) {
    SCOPED_TRACE(standard == RQX_STD_TIFF ? "TIFF" : "CALV");
    std::string path = dir.path(standard == RQX_STD_TIFF ? "grey32.tif" : "grey32.cal");
    GFILE* f = rqx_open_w(path.c_str());
    ASSERT_NE(f, nullptr);
    int32_t fields[][2] = {{RQX_HDR_STANDARD, standard}, {RQX_HDR_WIDTH, 4}, {RQX_HDR_HEIGHT, 1},
                           {RQX_HDR_DATA_TYPE, RQX_DT_INT32}, {RQX_HDR_BITS, 32}};
    for (auto& field : fields) ASSERT_EQ(rqx_set_hdr_data(f, field[0], &field[1]), 0) << field[0];
    std::vector<uint32_t> line = {1, 0x10000, 0xFFFFFFFF, 7};
    ASSERT_EQ(rqx_put_line(f, line.data()), 0);
    rqx_close(f);

    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    std::vector<Bytes> planes(3, Bytes(4, 0xEE));
    EXPECT_NE(rqx_get_rgb_line(f, planes[0].data(), planes[1].data(), planes[2].data()), 0);
    EXPECT_EQ(last_status(), RQX_FEATURE);
    for (const Bytes& plane : planes) EXPECT_EQ(plane, Bytes(4, 0xEE));
    ASSERT_EQ(rqx_seek(f, 0), 0);
    std::vector<uint32_t> got(4);
    ASSERT_EQ(rqx_get_line(f, got.data()), 0);
    EXPECT_EQ(got, line);
    rqx_close(f);
  }
}

}  // namespace
