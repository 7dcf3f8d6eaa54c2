// Stereo merge: colour and interlace modes with and without swapped eyes on tiny images
// written by the test, a short right image, a wider right image, the refused output types
// and files that cannot be opened.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commline/commline.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "strmrg/strmrg.h"
#include "tests/support/said.h"

// Runs strmrg on tiny images and checks its return value, its messages and the file it leaves.
// Most tests follow one path: write_image makes the eyes in a scratch folder through the rqx
// calls, strmrg merges them, and read_image or a direct header read looks at the result. The
// default output type and the captured messages are process-wide state, so the fixture resets both
// before each test.
int qz_printf_ui(int, const char*) { return 0; }

namespace {

struct Rgb {
  unsigned char r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// GoogleTest finds this by argument-dependent lookup when a comparison of images fails. The casts
// to int make the channels print as numbers rather than as raw characters.
void PrintTo(const Rgb& c, std::ostream* os) { *os << int(c.r) << "," << int(c.g) << "," << int(c.b); }

using Image = std::vector<std::vector<Rgb>>;  // rows of pixels

Image filled(int width, int height, Rgb c) { return Image(height, std::vector<Rgb>(width, c)); }

int set(GFILE* f, int id, int32_t v) { return rqx_set_hdr_data(f, id, &v); }

// The image needs at least one row, because row 0 gives the width, and every row must be that
// wide: rqx_put_rgb_line is passed no length. A failed ASSERT leaves only this helper, so the
// calling test carries on.
void write_image(const std::string& path, const Image& image, const int* bg = nullptr) {
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr) << path;
  set(f, RQX_HDR_STANDARD, RQX_STD_CALV);
  set(f, RQX_HDR_DATA_TYPE, RQX_DT_RGB);
  set(f, RQX_HDR_WIDTH, (int)image[0].size());
  set(f, RQX_HDR_HEIGHT, (int)image.size());
  if (bg)
    for (int i = 0; i < 3; ++i) set(f, RQX_HDR_APP_VALUE1 + i, bg[i]);
  ASSERT_EQ(rqx_write_header(f), 0);
  for (const auto& row : image) {
    std::vector<unsigned char> r, g, b;
    for (const Rgb& p : row) {
      r.push_back(p.r);
      g.push_back(p.g);
      b.push_back(p.b);
    }
    ASSERT_EQ(rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 0);
  }
  rqx_close(f);
}

// Gives an empty image when the file cannot be opened and stops at the first unreadable line. A
// missing or cut-off file therefore shows up as too few rows in the caller's comparison.
Image read_image(const std::string& path) {
  Image image;
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) return image;
  int32_t width = 0, height = 0;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &width);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &height);
  std::vector<unsigned char> r(width), g(width), b(width);
  for (int y = 0; y < height; ++y) {
    if (rqx_get_rgb_line(f, r.data(), g.data(), b.data()) != 0) break;
    std::vector<Rgb> row;
    for (int x = 0; x < width; ++x) row.push_back({r[x], g[x], b[x]});
    image.push_back(row);
  }
  rqx_close(f);
  return image;
}

class StrmrgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable string.
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/strmrg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    // No setup file: the default output type is rgb.
    setenv("ORVANTA", dir.c_str(), 1);
    reset_default_file_specs();
    // Messages heard in an earlier test would otherwise satisfy this test's checks.
    said().clear();
    qz_printf_set_batchprint(said_capture);
  }
  void TearDown() override {
    qz_printf_set_batchprint(nullptr);
    reset_default_file_specs();
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

constexpr Rgb kRed{255, 0, 0}, kCyan{0, 255, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Red and cyan share no channel, so the result shows which eye gave what. Unswapped, red 255 comes
// from the left and green and blue 255 from the right, giving white; swapped, all three channels
// are 0, giving black.
TEST_F(StrmrgTest, ColourModeTakesRedFromOneEyeAndGreenBlueFromTheOther) {
  struct Case {
    int mode;
    Rgb want;
  } cases[] = {{STRMRG_COLOR, kWhite}, {STRMRG_COLOR | STRMRG_SWAP, kBlack}};
  write_image(file("left.rgb"), filled(4, 2, kRed));
  write_image(file("right.rgb"), filled(4, 2, kCyan));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(strmrg(file("left.rgb").c_str(), file("right.rgb").c_str(),
                     file("out.rgb").c_str(), c.mode),
              1);
    EXPECT_EQ(read_image(file("out.rgb")), filled(4, 2, c.want));
  }
}

TEST_F(StrmrgTest, InterlaceModeAlternatesRows) {
  Image left = filled(2, 3, kBlack), right = filled(2, 3, kBlack);
  // The red value encodes eye and row: 10 to 12 on the left, 20 to 22 on the right. Mode 0 must
  // give rows 10, 21, 12 and the swapped mode 20, 11, 22.
  for (int y = 0; y < 3; ++y) {
    left[y] = std::vector<Rgb>(2, Rgb{(unsigned char)(10 + y), 0, 0});
    right[y] = std::vector<Rgb>(2, Rgb{(unsigned char)(20 + y), 0, 0});
  }
  write_image(file("left.rgb"), left);
  write_image(file("right.rgb"), right);
  struct Case {
    int mode;
    Image want;
  } cases[] = {{0, {left[0], right[1], left[2]}}, {STRMRG_SWAP, {right[0], left[1], right[2]}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(strmrg(file("left.rgb").c_str(), file("right.rgb").c_str(),
                     file("out.rgb").c_str(), c.mode),
              1);
    EXPECT_EQ(read_image(file("out.rgb")), c.want);
  }
}

TEST_F(StrmrgTest, NamesAreCompletedAndTheHeaderComesFromTheLeftImage) {
  const int bg[3] = {1, 2, 3};
  write_image(file("left.rgb"), filled(3, 2, kRed), bg);
  write_image(file("right.rgb"), filled(3, 2, kCyan));
  // The names are passed without an extension, and mode 2 is STRMRG_COLOR.
  ASSERT_EQ(strmrg(file("left").c_str(), file("right").c_str(), file("pair").c_str(), 2), 1);
  EXPECT_TRUE(heard("Stereo merging " + file("left.rgb") + " and " + file("right.rgb") +
                    " to produce " + file("pair.rgb") + ".\n"));
  // The row loop reports only every tenth row, here just row 0, so this count comes from the line
  // printed after the output was closed without error.
  EXPECT_TRUE(heard("    2/    2\r"));
  GFILE* f = rqx_open_r(file("pair.rgb").c_str());
  ASSERT_NE(f, nullptr);
  int32_t v = 0;
  const int want[][2] = {{RQX_HDR_WIDTH, 3},      {RQX_HDR_HEIGHT, 2},     {RQX_HDR_APP_VALUE1, 1},
                         {RQX_HDR_APP_VALUE2, 2}, {RQX_HDR_APP_VALUE3, 3}};
  for (const auto& w : want) {
    EXPECT_EQ(rqx_get_hdr_data(f, w[0], &v), 0);
    EXPECT_EQ(v, w[1]) << "field " << w[0];
  }
  char text[256] = {};
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TITLE, text), 0);
  EXPECT_STREQ(text, "strmrg");
  rqx_close(f);
}

TEST_F(StrmrgTest, AShortRightImageIsReportedAndTheMergeGoesOn) {
  write_image(file("left.rgb"), filled(2, 3, kRed));
  write_image(file("right.rgb"), filled(2, 1, kCyan));
  ASSERT_EQ(strmrg(file("left.rgb").c_str(), file("right.rgb").c_str(),
                   file("out.rgb").c_str(), STRMRG_COLOR),
            1);
  // The right image has only row 0, so its reads fail for rows 1 and 2, yet the merge still
  // returns 1.
  EXPECT_TRUE(heard("\n Error on line 1\n"));
  EXPECT_TRUE(heard("\n Error on line 2\n"));
  EXPECT_FALSE(heard("\n Error on line 0\n"));
  EXPECT_EQ(read_image(file("out.rgb")).size(), 3u);
}

TEST_F(StrmrgTest, AWiderRightImageIsReadWithoutOverrun) {
  write_image(file("left.rgb"), filled(2, 2, kRed));
  write_image(file("right.rgb"), filled(64, 2, kCyan));
  ASSERT_EQ(strmrg(file("left.rgb").c_str(), file("right.rgb").c_str(),
                   file("out.rgb").c_str(), STRMRG_COLOR),
            1);
  // The line buffers take the wider width, 64, while the output keeps the left image's 2 pixels a
  // row.
  EXPECT_EQ(read_image(file("out.rgb")), filled(2, 2, kWhite));
}

TEST_F(StrmrgTest, GifAndPcxOutputAreRefused) {
  write_image(file("left.rgb"), filled(2, 2, kRed));
  write_image(file("right.rgb"), filled(2, 2, kCyan));
  for (const char* key : {"gif,compressed", "pcx,uncompressed"}) {
    set_default_file_specs(key);
    // The extension must be read after the type is set, since the refusal message names it.
    const std::string ext = output_spec().default_ext;
    EXPECT_EQ(strmrg(file("left.rgb").c_str(), file("right.rgb").c_str(),
                     file("out").c_str(), STRMRG_COLOR),
              0);
    EXPECT_TRUE(heard("Unable to write to " + ext + " files \n")) << key;
    EXPECT_FALSE(std::filesystem::exists(file("out." + ext)));
  }
}

TEST_F(StrmrgTest, FilesThatCannotBeOpenedFailTheMerge) {
  write_image(file("left.rgb"), filled(2, 2, kRed));
  // A header claiming a width far beyond any image is refused before buffers are sized.
  GFILE* f = rqx_open_w(file("wide.rgb").c_str());
  ASSERT_NE(f, nullptr);
  set(f, RQX_HDR_STANDARD, RQX_STD_CALV);
  set(f, RQX_HDR_DATA_TYPE, RQX_DT_RGB);
  set(f, RQX_HDR_WIDTH, 1 << 24);
  set(f, RQX_HDR_HEIGHT, 0);
  // A height of 0 makes the header alone a complete file. Its width, 16777216, is above strmrg's
  // limit of 1048576.
  ASSERT_EQ(rqx_write_header(f), 0);
  rqx_close(f);
  const struct {
    const char *left, *right, *output, *named;
  } cases[] = {
      {"left.rgb", "none.rgb", "o.rgb", "none.rgb"},
      {"none.rgb", "left.rgb", "o.rgb", "none.rgb"},
      {"left.rgb", "left.rgb", "no/dir/o.rgb", "no/dir/o.rgb"},
      {"wide.rgb", "left.rgb", "o.rgb", "wide.rgb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_EQ(strmrg(file(c.left).c_str(), file(c.right).c_str(), file(c.output).c_str(), 2), 0);
    EXPECT_TRUE(heard("Error opening file " + file(c.named) + "\n"));
    // Both inputs are opened and their widths checked before the output is created, so a bad input
    // leaves no output file.
    EXPECT_FALSE(std::filesystem::exists(file("o.rgb")));
  }
}

// A merge whose output cannot be written whole (the disk full) is a failed merge.
TEST_F(StrmrgTest, AFailedWriteFailsTheMerge) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  write_image(file("left.rgb"), filled(300, 200, kRed));
  write_image(file("right.rgb"), filled(300, 200, kCyan));
  // Writes to /dev/full fail for want of space. The link gives it a name that already ends in .rgb
  // inside the scratch folder. strmrg may learn of the failure from a header or line write, or
  // from the last status after closing; either way it prints the same message and returns 0.
  std::filesystem::create_symlink("/dev/full", file("full.rgb"));
  EXPECT_EQ(strmrg(file("left.rgb").c_str(), file("right.rgb").c_str(), file("full.rgb").c_str(),
                   STRMRG_COLOR),
            0);
  EXPECT_TRUE(heard("\nError writing file " + file("full.rgb") + "\n"));
}

}  // namespace
