// Raster textures and the environment: texel look-up with wrap-around, the transparent
// colour, sharing by path, the search along the raster path, images that cannot be used,
// the face of the cube a direction picks and the view background's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mater/tests/mater_test_support.h"
#include "pen/pen.h"
#include "pen/tests/raster_image.h"
#include "util/qzvals.h"

using namespace matertest;

namespace {

// A texel that names its own column and row.
uint32_t numbered(int x, int y) { return 0x100000u * (x + 1) + 0x10u * (y + 1); }

class RasterTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    pen_reset();
    qz_values_reset();
  }
  void TearDown() override {
    pen_reset();
    qz_values_reset();
  }
  ScratchDir dir_;
};

TEST_F(RasterTextures, LookupWrapsAroundFromTheIntegerPart) {
  ASSERT_TRUE(write_rgb_image("tex.tif", 4, 2, numbered));
  RASTER_TEXTURE* r = get_raster_file("tex.tif", 0, 0);
  ASSERT_NE(r, nullptr);
  const real nan = std::numeric_limits<real>::quiet_NaN();
  struct {
    real s, t;
    int x, y;
  } cases[] = {
      {0, 0, 0, 0},          {1, 0, 0, 0},        {real(-0.25), 0, 3, 0},
      {real(-0.1), 0, 0, 0}, {real(0.3), 0, 1, 0}, {real(2.6), 0, 2, 0},
      {real(0.99), real(0.5), 3, 1},  {0, real(-0.5), 0, 1}, {0, real(-0.4), 0, 0},
      {real(1e20), 0, 0, 0}, {nan, nan, 0, 0},
  };
  for (auto& c : cases) {
    int32_t texel = -1;
    raster_lookup2(r, c.s, c.t, &texel);
    EXPECT_EQ(uint32_t(texel), numbered(c.x, c.y)) << "s " << c.s << " t " << c.t;
  }
}

// The maker's own format names its transparent colour; any other image takes its first
// texel's.
TEST_F(RasterTextures, KeyColourFromTheHeaderOrTheFirstTexel) {
  ASSERT_TRUE(write_rgb_image("tex.tif", 4, 2, numbered));
  ASSERT_TRUE(write_rgb_image("tex.rgb", 4, 2, numbered, RQX_STD_CALV, int32_t(numbered(2, 1))));
  struct {
    const char* path;
    int x, y;
  } cases[] = {{"tex.tif", 0, 0}, {"tex.rgb", 2, 1}};
  for (auto& c : cases) {
    RASTER_TEXTURE* r = get_raster_file(c.path, 0, 0);
    ASSERT_NE(r, nullptr) << c.path;
    EXPECT_EQ(uint32_t(r->key), numbered(c.x, c.y)) << c.path;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        int32_t texel = 0;
        const int is_key = raster_lookup2(r, (x + real(0.5)) / 4, (y + real(0.5)) / 2, &texel);
        EXPECT_EQ(is_key, x == c.x && y == c.y) << c.path << " " << x << " " << y;
      }
  }
}

// One read per path while it has users; the last raster_close forgets it, and the next
// request reads the file again.
TEST_F(RasterTextures, SharedByPathUntilTheLastUserCloses) {
  ASSERT_TRUE(write_solid_image("tex.tif", 0x111111));
  RASTER_TEXTURE* a = get_raster_file("tex.tif", 0, 0);
  RASTER_TEXTURE* b = get_raster_file("tex.tif", 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->uses, 2);
  ASSERT_TRUE(write_solid_image("tex.tif", 0x222222));
  raster_close(a);
  RASTER_TEXTURE* c = get_raster_file("tex.tif", 0, 0);  // still loaded
  ASSERT_EQ(c, a);
  EXPECT_EQ(c->key, 0x111111);
  raster_close(c);
  raster_close(a);
  c = get_raster_file("tex.tif", 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->key, 0x222222);
  EXPECT_EQ(c->uses, 1);
}

// Both sizes > 0 scale the image; textures are told apart by the path as given, so each
// spelling of the same file is read with its own request.
TEST_F(RasterTextures, RequestedSizeScalesTheImage) {
  ASSERT_TRUE(write_rgb_image("tex.tif", 4, 2, numbered));
  struct {
    const char* path;
    int want_width, want_height, width, height;
  } cases[] = {{"tex.tif", 8, 4, 8, 4}, {"./tex.tif", 8, 0, 4, 2}, {".//tex.tif", 0, 0, 4, 2}};
  for (auto& c : cases) {
    RASTER_TEXTURE* r = get_raster_file(c.path, c.want_width, c.want_height);
    ASSERT_NE(r, nullptr) << c.path;
    EXPECT_EQ(r->width, c.width) << c.path;
    EXPECT_EQ(r->height, c.height) << c.path;
    int32_t texel = 0;
    raster_lookup2(r, real(0.99), real(0.99), &texel);
    EXPECT_EQ(uint32_t(texel), numbered(3, 1)) << c.path;
  }
}

// One-band images whose lines the library hands out as that band (16-bit grey, a grey
// JPEG) give grey texels, scaled as samples when another size is asked for (a 16-bit
// image doubled across takes the mean of neighbouring samples between them). 32-bit
// samples have no colour.
TEST_F(RasterTextures, GreyImagesGiveGreyTexels) {
  const std::vector<uint16_t> words = {0x00FF, 0x40FF, 0x80FF, 0xC0FF};
  ASSERT_TRUE(write_one_band_image("wide.tif", RQX_STD_TIFF, RQX_DT_SHORT, 4, 2, words.data()));
  const std::vector<uint8_t> level(4, 120);  // flat: coded without loss
  ASSERT_TRUE(write_one_band_image("grey.jpg", RQX_STD_JFIF, RQX_DT_BYTE, 4, 2, level.data()));
  struct {
    const char* path;
    int want_width, want_height, width;
    std::vector<uint32_t> texels;  // of row 0 at s = (x + 0.5) / 4
  } cases[] = {{"wide.tif", 0, 0, 4, {0x000000, 0x404040, 0x808080, 0xC0C0C0}},
               {"./wide.tif", 8, 4, 8, {0x202020, 0x606060, 0xA0A0A0, 0xC0C0C0}},
               {"grey.jpg", 0, 0, 4, {0x787878, 0x787878, 0x787878, 0x787878}},
               {"./grey.jpg", 8, 4, 8, {0x787878, 0x787878, 0x787878, 0x787878}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    RASTER_TEXTURE* r = get_raster_file(c.path, c.want_width, c.want_height);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, c.width);
    std::vector<uint32_t> texels;
    for (int x = 0; x < 4; ++x) {
      int32_t texel = 0;
      raster_lookup2(r, real((x + 0.5) / 4), real(0.1), &texel);
      texels.push_back(uint32_t(texel));
    }
    EXPECT_EQ(texels, c.texels);
  }
  const std::vector<uint32_t> deep = {0x1000FF, 0x4000FF, 0x8000FF, 0xC000FF};
  ASSERT_TRUE(write_one_band_image("deep.tif", RQX_STD_TIFF, RQX_DT_INT32, 4, 1, deep.data()));
  messages().clear();
  EXPECT_EQ(get_raster_file("deep.tif", 0, 0), nullptr);
  EXPECT_TRUE(said("2:Error opening Raster file deep.tif\n- continuing\n"));
}

// The path, then its base name, then the base name in each directory of the raster path.
TEST_F(RasterTextures, FoundByBaseNameAndAlongTheRasterPath) {
  std::filesystem::create_directory("sub");
  ASSERT_TRUE(write_solid_image("sub/far.tif", 0x123456));
  ASSERT_TRUE(write_solid_image("near.tif", 0x654321));
  std::string search = "nowhere;" + (dir_.path() / "sub").string();
  opt_ras_search_path = search.data();
  struct {
    const char* path;
    uint32_t colour;
  } cases[] = {{"elsewhere/near.tif", 0x654321}, {"elsewhere/far.tif", 0x123456},
               {"far.tif", 0x123456}};
  for (auto& c : cases) {
    RASTER_TEXTURE* r = get_raster_file(c.path, 0, 0);
    ASSERT_NE(r, nullptr) << c.path;
    EXPECT_STREQ(r->name, c.path);
    int32_t texel = 0;
    raster_lookup2(r, 0, 0, &texel);
    EXPECT_EQ(uint32_t(texel), c.colour) << c.path;
  }
  opt_ras_search_path = nullptr;
}

// Images that cannot be used give the message and no texture; nothing huge is allocated
// for a header's claims.
TEST_F(RasterTextures, UnusableImagesGiveTheMessageAndNoTexture) {
  write_file("garbage.tif", "this is not an image at all, just words\n");
  write_file("huge.ppm", "P6\n60000 60000\n255\n" + std::string(300, 'x'));
  write_file("short.ppm", "P6\n40 40\n255\n" + std::string(300, 'x'));
  write_file("zero.ppm", "P6\n0 4\n255\n");
  ASSERT_TRUE(write_rgb_image("fine.tif", 4, 2, numbered));
  struct {
    const char* path;
    int width, height;
  } cases[] = {{"missing.tif", 0, 0}, {"garbage.tif", 0, 0}, {"huge.ppm", 0, 0},
               {"short.ppm", 0, 0},   {"zero.ppm", 0, 0},    {"fine.tif", 70000, 2},
               {"fine.tif", 40000, 40000}};
  for (auto& c : cases) {
    messages().clear();
    EXPECT_EQ(get_raster_file(c.path, c.width, c.height), nullptr) << c.path;
    EXPECT_TRUE(said(std::string("2:Error opening Raster file ") + c.path + "\n- continuing\n"))
        << c.path;
  }
}

class Environment : public RasterTextures {
 protected:
  void SetUp() override {
    RasterTextures::SetUp();
    QZ_bg = 0x0A0B0C;
  }
  // The colour seen along (x, y, z) as 0xRRGGBB.
  static uint32_t seen(float x, float y, float z) {
    const float d[3] = {x, y, z};
    float rgb[3] = {-1, -1, -1};
    enviro_illum(d, rgb);
    return (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | uint32_t(rgb[2]);
  }
};

// Each face in a colour of its own: the largest component picks the face, ties going to y
// over x and to z over both.
TEST_F(Environment, TheLargestComponentPicksTheFace) {
  struct {
    void (*set)(const char*);
    const char* file;
    uint32_t colour;
  } faces[] = {{enviro_top, "top.tif", 0x100000},     {enviro_bottom, "bottom.tif", 0x200000},
               {enviro_left, "left.tif", 0x300000},   {enviro_right, "right.tif", 0x400000},
               {enviro_front, "front.tif", 0x500000}, {enviro_back, "back.tif", 0x600000}};
  for (auto& f : faces) {
    ASSERT_TRUE(write_solid_image(f.file, f.colour));
    f.set(f.file);
  }
  QZ_envir_on = 1;
  struct {
    float x, y, z;
    uint32_t colour;
  } cases[] = {{0, 0, 1, 0x100000},    {0.1f, 0.2f, -3, 0x200000}, {-2, 1, 1, 0x300000},
               {2, -1, 1, 0x400000},   {0, 1, 0, 0x500000},        {0, -1, 0.5f, 0x600000},
               {1, 1, 0, 0x500000},    {1, 0, 1, 0x100000},        {0, 1, 1, 0x100000},
               {-1, -1, 0, 0x600000},  {1, 1, 1, 0x100000}};
  for (auto& c : cases)
    EXPECT_EQ(seen(c.x, c.y, c.z), c.colour) << c.x << " " << c.y << " " << c.z;
  // The environment switched off, or a face without an image: the background colour.
  QZ_envir_on = 0;
  EXPECT_EQ(seen(0, 0, 1), 0x0A0B0Cu);
}

// Where on a face a direction lands: u and v over the largest component, s = (u/m + 1)/2
// across and t = (1 - v/m)/2 down the face's image.
TEST_F(Environment, PositionOnTheFace) {
  ASSERT_TRUE(write_rgb_image("quads.tif", 2, 2, numbered));
  enviro_top("quads.tif");
  enviro_right("quads.tif");
  enviro_back("quads.tif");
  QZ_envir_on = 1;
  struct {
    float x, y, z;
    int col, row;
  } cases[] = {
      {0.5f, 0.5f, 1, 1, 1},     // top: u = x, v = -y
      {-0.5f, -0.5f, 1, 0, 0},
      {1, 0.5f, 0.5f, 0, 0},     // right: u = -y, v = z
      {1, -0.5f, -0.5f, 1, 1},
      {0.5f, -1, 0.5f, 0, 0},    // back: u = -x, v = z
  };
  for (auto& c : cases)
    EXPECT_EQ(seen(c.x, c.y, c.z), numbered(c.col, c.row)) << c.x << " " << c.y << " " << c.z;
  EXPECT_EQ(seen(0, 1, 0), 0x0A0B0Cu);  // the front has no image
}

TEST_F(Environment, TheFirstImageOfAFaceStays) {
  ASSERT_TRUE(write_solid_image("one.tif", 0x010203));
  ASSERT_TRUE(write_solid_image("two.tif", 0x040506));
  enviro_top("one.tif");
  enviro_top("two.tif");
  QZ_envir_on = 1;
  EXPECT_EQ(seen(0, 0, 1), 0x010203u);
}

// The background spans the view: with a view a = 100 samples wide, b = 50 high and a
// distance d = 100, the direction (x, y, 2d) meets it at ((x/a + 1)/2, (y/b + 1)/2).
TEST_F(Environment, ViewBackgroundFillsTheViewsFrame) {
  ASSERT_TRUE(write_rgb_image("photo.tif", 4, 2, numbered));
  ASSERT_TRUE(write_solid_image("top.tif", 0x777777));
  enviro_top("top.tif");
  QZ_envir_on = 1;
  const float eye[3] = {5, 6, 7};
  // A view turned about z, so that the rows, not the world axes, decide.
  const float view[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  enviro_view_back("photo.tif", eye, view, 1, 100, 50, 100.0f);
  struct {
    float x, y, z;  // in the view's frame
    uint32_t colour;
  } cases[] = {
      {-99, -49, 200, numbered(0, 0)}, {99, 49, 200, numbered(3, 1)},
      {30, -10, 200, numbered(2, 0)},  {-10, 10, 100, numbered(1, 1)},
      {150, 0, 200, 0x777777},         {0, 0, -1, 0x0A0B0C},  // outside: the cube
  };
  for (auto& c : cases) {
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = c.x * view[0][k] + c.y * view[1][k] + c.z * view[2][k];
    EXPECT_EQ(seen(d[0], d[1], d[2]), c.colour) << c.x << " " << c.y << " " << c.z;
  }
  // The next frame without an image has no background; the texture is released.
  enviro_view_back("", eye, view, 1, 100, 50, 100.0f);
  EXPECT_EQ(seen(0, 0, 1), 0x777777u);
}

}  // namespace
