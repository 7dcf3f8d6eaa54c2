// TIFF files of 16-bit RGB samples, made by ImageMagick (chunky and planar, LZW with
// horizontal differencing and uncompressed, both byte orders) and read against libtiff's
// decoder (tiffcp to uncompressed strips, then tifftopnm -byrow, which keeps all 16 bits):
// the 16-bit line call gives every sample whole, one band per buffer; the 8-bit band rows
// give each sample's top 8 bits. Written files of 16-bit RGB samples (rqx_put_line16, one
// band per buffer) keep every sample, read back by the library and by libtiff; 8-bit band
// rows are refused for them. Skipped when the tools are missing.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::TempDir;

bool tiff16_have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Width and height of a 16-bit PPM and its samples (red, green, blue of each pixel).
struct Ppm16 {
  int width = 0, height = 0;
  std::vector<uint16_t> samples;
};

bool read_ppm16(const std::vector<unsigned char>& bytes, Ppm16* out) {
  size_t at = 0;
  auto number = [&](int* v) {
    while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
      if (bytes[at] == '#')
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      else
        ++at;
    }
    *v = 0;
    size_t start = at;
    while (at < bytes.size() && std::isdigit(bytes[at])) *v = *v * 10 + (bytes[at++] - '0');
    return at > start;
  };
  int maxval = 0;
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return false;
  at = 2;
  if (!number(&out->width) || !number(&out->height) || !number(&maxval) || maxval != 65535) return false;
  ++at;
  size_t n = size_t(out->width) * out->height * 3;
  if (bytes.size() < at + 2 * n) return false;
  out->samples.resize(n);
  for (size_t i = 0; i < n; ++i) out->samples[i] = uint16_t(bytes[at + 2 * i] << 8 | bytes[at + 2 * i + 1]);
  return true;
}

struct Case {
  const char* label;
  const char* options;  // ImageMagick's options for the TIFF written
};

TEST(Tiff16, RgbRowsMatchLibtiff) {
  if (!tiff16_have_tool("/usr/bin/convert") || !tiff16_have_tool("tiffcp") || !tiff16_have_tool("tifftopnm"))
    GTEST_SKIP() << "/usr/bin/convert, tiffcp or tifftopnm missing";
  const Case kCases[] = {
      {"chunky, none", "-compress none"},
      {"chunky, LZW with differencing", "-compress lzw -define tiff:predictor=2"},
      {"planar, none", "-interlace plane -compress none"},
      {"planar, LZW with differencing", "-interlace plane -compress lzw -define tiff:predictor=2"},
      {"big-endian chunky, none", "-define tiff:endian=msb -compress none"},
      {"big-endian chunky, LZW with differencing",
       "-define tiff:endian=msb -compress lzw -define tiff:predictor=2"},
      {"big-endian planar, LZW with differencing",
       "-define tiff:endian=msb -interlace plane -compress lzw -define tiff:predictor=2"},
  };
  TempDir dir;
  const std::string tif = dir.path("rgb16.tif"), plain = dir.path("plain.tif"), ppm = dir.path("rgb16.ppm");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    // An odd width, several strips, and samples whose low bytes differ from their high.
    const std::string make = std::string("/usr/bin/convert -size 67x90 gradient:'#102a30'-'#f0e1d3' -rotate 30 -depth 16 ") +
                             c.options + " -define tiff:rows-per-strip=16 '" + tif + "' && tiffcp -c none '" + tif +
                             "' '" + plain + "' && tifftopnm -byrow '" + plain + "' > '" + ppm + "' 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Ppm16 want;
    ASSERT_TRUE(read_ppm16(rqxtest::read_file(ppm), &want));

    GFILE* f = rqx_open_r(tif.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    int32_t bits = 0, bands = 0;
    ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_BITS, &bits), 0);
    ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_BANDS, &bands), 0);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(bands, 3);
    ASSERT_EQ(f->width, want.width);
    ASSERT_EQ(f->height, want.height);
    const size_t w = size_t(want.width);
    std::array<std::vector<uint16_t>, 3> wide;
    for (auto& b : wide) b.assign(w + 4, 0xEEEE);
    for (int y = 0; y < want.height; ++y) {
      ASSERT_EQ(rqx_get_line16(f, wide[0].data(), wide[1].data(), wide[2].data()), 0)
          << "row " << y << std::hex << " " << last_status();
      for (size_t x = 0; x < w; ++x)
        for (int b = 0; b < 3; ++b)
          ASSERT_EQ(wide[size_t(b)][x], want.samples[(size_t(y) * w + x) * 3 + size_t(b)])
              << "row " << y << " pixel " << x << " band " << b;
    }
    rqx_close(f);

    f = rqx_open_r(tif.c_str());
    ASSERT_NE(f, nullptr);
    std::array<std::vector<unsigned char>, 3> narrow;
    for (auto& b : narrow) b.assign(w + 8, 0xEE);
    for (int y = 0; y < want.height; ++y) {
      ASSERT_EQ(rqx_get_rgb_line(f, narrow[0].data(), narrow[1].data(), narrow[2].data()), 0) << "row " << y;
      for (size_t x = 0; x < w; ++x)
        for (int b = 0; b < 3; ++b)
          ASSERT_EQ(narrow[size_t(b)][x], want.samples[(size_t(y) * w + x) * 3 + size_t(b)] >> 8)
              << "row " << y << " pixel " << x << " band " << b;
      ASSERT_EQ(narrow[0][w], 0xEE) << "an 8-bit row stays within its width";
    }
    rqx_close(f);
  }
}

// A 16-bit RGB image written through the 16-bit line call, strips or tiles, plain or LZW:
// the directory says 16 bits, and the library and libtiff read every sample back.
TEST(Tiff16, RgbRowsWrittenWhole) {
  struct Layout {
    const char* label;
    int tile;          // 0: strips
    int compression;   // header id 501: 1 none, 5 LZW
  };
  const Layout kLayouts[] = {{"strips, none", 0, 1}, {"strips, LZW", 0, 5}, {"tiles, none", 16, 1}};
  const int w = 37, h = 21;
  auto sample = [](int x, int y, int b) { return uint16_t((x * 1741 + y * 577 + b * 20011) & 0xFFFF); };
  TempDir dir;
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.label);
    const std::string tif = dir.path("out16.tif");
    GFILE* f = rqx_open_w(tif.c_str());
    ASSERT_NE(f, nullptr);
    int32_t fields[][2] = {{RQX_HDR_STANDARD, RQX_STD_TIFF}, {RQX_HDR_WIDTH, w}, {RQX_HDR_HEIGHT, h},
                           {RQX_HDR_DATA_TYPE, RQX_DT_RGB}, {RQX_HDR_BITS, 16},
                           {RQX_HDR_COMPRESSION, l.compression}, {RQX_HDR_TILE_SIZE, l.tile}};
    for (auto& field : fields) ASSERT_EQ(rqx_set_hdr_data(f, field[0], &field[1]), 0) << field[0];
    std::array<std::vector<uint16_t>, 3> rows;
    for (auto& r : rows) r.resize(w);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        for (int b = 0; b < 3; ++b) rows[size_t(b)][size_t(x)] = sample(x, y, b);
      ASSERT_EQ(rqx_put_line16(f, rows[0].data(), rows[1].data(), rows[2].data()), 0)
          << "row " << y << std::hex << " " << last_status();
    }
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);

    f = rqx_open_r(tif.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    int32_t bits = 0;
    ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_BITS, &bits), 0);
    EXPECT_EQ(bits, 16);
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(rqx_get_line16(f, rows[0].data(), rows[1].data(), rows[2].data()), 0) << "row " << y;
      for (int x = 0; x < w; ++x)
        for (int b = 0; b < 3; ++b)
          ASSERT_EQ(rows[size_t(b)][size_t(x)], sample(x, y, b)) << "row " << y << " pixel " << x << " band " << b;
    }
    rqx_close(f);

    if (!tiff16_have_tool("tiffcp") || !tiff16_have_tool("tifftopnm")) continue;
    const std::string plain = dir.path("plain16.tif"), ppm = dir.path("out16.ppm");
    const std::string run = "tiffcp -s -c none '" + tif + "' '" + plain + "' && tifftopnm -byrow '" + plain + "' > '" +
                            ppm + "' 2>/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    Ppm16 got;
    ASSERT_TRUE(read_ppm16(rqxtest::read_file(ppm), &got));
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int b = 0; b < 3; ++b)
          ASSERT_EQ(got.samples[(size_t(y) * w + size_t(x)) * 3 + size_t(b)], sample(x, y, b))
              << "libtiff: row " << y << " pixel " << x << " band " << b;
  }
}

// 8-bit band rows cannot fill 16-bit samples: the row is refused, nothing is read past the
// caller's buffers.
TEST(Tiff16, EightBitRowsRefusedForSixteenBitRgb) {
  TempDir dir;
  GFILE* f = rqx_open_w(dir.path("refused.tif").c_str());
  ASSERT_NE(f, nullptr);
  int32_t fields[][2] = {{RQX_HDR_STANDARD, RQX_STD_TIFF}, {RQX_HDR_WIDTH, 8}, {RQX_HDR_HEIGHT, 2},
                         {RQX_HDR_DATA_TYPE, RQX_DT_RGB}, {RQX_HDR_BITS, 16}};
  for (auto& field : fields) ASSERT_EQ(rqx_set_hdr_data(f, field[0], &field[1]), 0);
  std::array<std::vector<unsigned char>, 3> rows;
  for (auto& r : rows) r.assign(8, 0x55);
  EXPECT_EQ(rqx_put_rgb_line(f, rows[0].data(), rows[1].data(), rows[2].data()), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  rqx_close(f);
}

}  // namespace
