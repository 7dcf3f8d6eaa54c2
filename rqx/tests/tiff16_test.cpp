// TIFF files of 16-bit RGB samples, made by ImageMagick (chunky and planar, LZW with
// horizontal differencing and uncompressed, both byte orders) and read against libtiff's
// decoder (tiffcp to uncompressed strips, then tifftopnm -byrow, which keeps all 16 bits):
// the 16-bit line call gives every sample whole, one band per buffer; the 8-bit band rows
// give each sample's top 8 bits. Skipped when the tools are missing.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::TempDir;

bool have_tool(const char* name) {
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
  if (!have_tool("/usr/bin/convert") || !have_tool("tiffcp") || !have_tool("tifftopnm"))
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

}  // namespace
