// The older "Raster!" RGB files: the text header becomes the image's layout and header
// fields, and the lines read as byte-run band lines.
#include <cstring>
#include <string>

#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;

// Builds old-style files in memory, a text header filled up to 1024 bytes and then three byte-run
// groups per line, and opens them through the library. The good header must yield size, type,
// title and pixels; each bad one must make the open return null with a given status.
std::vector<unsigned char> raster_file(const std::string& text, int width, int height) {
  std::string head = "Raster!\n" + text;
  std::vector<unsigned char> f(head.begin(), head.end());
  f.resize(1024, 0);
  for (int y = 0; y < height; ++y)
    for (int band = 0; band < 3; ++band) {
      // One repeat group per band: band value 10 x band + line.
      f.push_back(uint8_t(256 - width));
      f.push_back(uint8_t(10 * band + y));
    }
  return f;
}

// Width and height shape only the pixel data; the text states its own size, so the two can be made
// to disagree.
GFILE* open_text(TempDir& dir, const std::string& text, int width, int height) {
  std::string path = dir.path("old.ras");
  rqxtest::write_file(path, raster_file(text, width, height));
  return rqx_open_r(path.c_str());
}

TEST(OldRgb, TextHeaderGivesLayoutAndFields) {
  TempDir dir;
  GFILE* f = open_text(dir, "1\nrgb\n6\n4\n7\n8\n9\n0\ntitle of it\r\ncomment\n", 6, 4);
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  int32_t v = 0;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &v);
  EXPECT_EQ(v, 6);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &v);
  EXPECT_EQ(v, 4);
  rqx_get_hdr_data(f, RQX_HDR_DATA_TYPE, &v);
  EXPECT_EQ(v, 27);
  rqx_get_hdr_data(f, RQX_HDR_BANDS, &v);
  EXPECT_EQ(v, 3);
  char text[200] = {};
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_TITLE, text), 0);
  // The carriage return before the line end must not become part of the title.
  EXPECT_STREQ(text, "title of it");
  EXPECT_NE(rqx_get_hdr_data(f, RQX_HDR_APP_VALUE1, &v), 0);
  EXPECT_EQ(last_status(), RQX_OTHER_APPTYPE);
  ASSERT_EQ(rqx_seek(f, 2), 0);
  std::vector<unsigned char> r(6), g(6), b(6);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(r, std::vector<unsigned char>(6, 2));
  EXPECT_EQ(b, std::vector<unsigned char>(6, 22));
  rqx_close(f);
}

TEST(OldRgb, BadLeadingNumbers) {
  TempDir dir;
  struct Case {
    const char* text;
    int32_t status;
  } cases[] = {{"2\nrgb\n6\n4\n0\n0\n0\n0\nt\nc\n", RQX_NOT_STANDARD2},
               {"rgb\n6\n4\n", RQX_READ_FAILED},
               {"1\nrgb\n-6\n4\n0\n0\n0\n0\nt\nc\n", RQX_READ_FAILED},
               // Widths the few bytes of the file cannot describe, and one past 32 bits.
               {"1\nrgb\n2000000000\n4\n0\n0\n0\n0\nt\nc\n", RQX_READ_FAILED},
               {"1\nrgb\n6000000\n1\n0\n0\n0\n0\nt\nc\n", RQX_READ_FAILED},
               {"1\nrgb\n4294967302\n1\n0\n0\n0\n0\nt\nc\n", RQX_READ_FAILED}};
  // The data always describes one line of 6 pixels. The width 4294967302 is 2^32 + 6, so cutting
  // it to 32 bits would give a fitting 6 and wrongly open the file.
  for (const Case& c : cases) {
    EXPECT_EQ(open_text(dir, c.text, 6, 1), nullptr) << c.text;
    EXPECT_EQ(last_status(), c.status) << c.text;
  }
}

}  // namespace
