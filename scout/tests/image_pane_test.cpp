// Image panes: zoom steps, fitting and the alignment of reduced origins; images read cut
// to a width (a bottom-up file wider than the limit against ImageMagick's crop of its
// left part) and found in the suite's images directory; the primary view's background.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scout/image_pane.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

image_pane pane_of(int size) {
  image_pane p;
  p.x1 = p.y1 = 0;
  p.x2 = p.y2 = size - 1;
  return p;
}

TEST(ImagePane, ZoomSteps) {
  const struct {
    int from, direction, to;
  } cases[] = {{0, 1, 2}, {2, -1, 0}, {0, -1, -2}, {2, 1, 4}, {-2, 1, 0}, {-4, 1, -2},
               {-2, -1, -4}, {4096, 1, 4096}, {-4096, -1, -4096}};
  for (const auto& c : cases) {
    image_pane p = pane_of(64);
    p.zoom = c.from;
    image_view_zoom(&p, 10, 10, c.direction);
    EXPECT_EQ(p.zoom, c.to) << c.from << " " << c.direction;
  }
}

TEST(ImagePane, FitAndReductionAlignment) {
  const struct {
    int image, pane, zoom;
  } cases[] = {{100, 320, 4}, {100, 312, 2}, {2000, 300, -8}, {100, 100, 0}, {100, 200, 2}};
  for (const auto& c : cases) {
    rgb_image img;
    img.width = img.height = c.image;
    image_pane p = pane_of(c.pane);
    image_view_fit(&img, &p);
    EXPECT_EQ(p.zoom, c.zoom) << c.image << " in " << c.pane;
  }
  // A 100 x 100 image fitted at 4 into 320 pixels is centred: the pane starts at pixel 10.
  rgb_image img;
  img.width = img.height = 100;
  image_pane p = pane_of(320);
  image_view_fit(&img, &p);
  EXPECT_EQ(p.origin_x, int((-319 / 4.0 + 100) / 2));
  // At -4 origins are lowered toward zero to multiples of 4: 7 becomes 4 and -7 becomes -4.
  for (const auto& c : {std::pair{3, 4}, std::pair{-11, -4}}) {
    image_pane q = pane_of(1);
    q.zoom = -4;
    q.origin_x = q.origin_y = c.first;
    image_view_center(&q, 1, 1);  // the pixel at window 1 is origin + 4
    EXPECT_EQ(q.origin_x, c.second);
    EXPECT_EQ(q.origin_y, c.second);
  }
}

TEST(ImagePane, WindowToImage) {
  image_pane p = pane_of(100);
  p.x1 = 10;
  p.y1 = 20;
  p.origin_x = 5;
  p.origin_y = 7;
  const struct {
    int zoom, x, y, ix, iy;
  } cases[] = {{0, 10, 20, 5, 7}, {2, 13, 25, 6, 9}, {-4, 12, 21, 13, 11}};
  for (const auto& c : cases) {
    p.zoom = c.zoom;
    int ix = 0, iy = 0;
    window_to_image(&p, c.x, c.y, &ix, &iy);
    EXPECT_EQ(ix, c.ix);
    EXPECT_EQ(iy, c.iy);
  }
}

bool have_convert() { return std::system("/usr/bin/convert -version >/dev/null 2>&1") == 0; }

std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

TEST(ImagePane, WideBottomUpFileCutToItsLeftPart) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = testing::TempDir();
  const std::string bmp = dir + "wide_bottom_up.bmp", raw = dir + "wide_left.rgb";
  // BMP3 keeps its lines bottom to top; a plasma-free gradient pattern differs on every
  // line and column.
  const std::string make = "/usr/bin/convert -size 57x23 -define gradient:angle=30 "
                           "gradient:'#ff2000'-'#00a0ff' -fx 'u*0.5+0.5*(i%7)/7' -type TrueColor BMP3:" + bmp;
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_EQ(std::system(("/usr/bin/convert " + bmp + " -crop 40x23+0+0 -depth 8 rgb:" + raw).c_str()), 0);
  const std::vector<uint8_t> want = read_all(raw);
  ASSERT_EQ(want.size(), size_t(40 * 23 * 3));
  rgb_image* img = load_image(bmp.c_str(), 40, 0);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 40);
  EXPECT_EQ(img->height, 23);
  for (int i = 0; i < 40 * 23; ++i) {
    ASSERT_EQ(img->red[i], want[3 * i]) << i;
    ASSERT_EQ(img->green[i], want[3 * i + 1]) << i;
    ASSERT_EQ(img->blue[i], want[3 * i + 2]) << i;
  }
  free_rgb_image(img);
}

TEST(ImagePane, NameFoundInTheImagesDirectory) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string root = testing::TempDir() + "pane_root";
  ASSERT_EQ(std::system(("mkdir -p " + root + "/images").c_str()), 0);
  ASSERT_EQ(std::system(("/usr/bin/convert -size 3x2 xc:'#102030' BMP3:" + root +
                         "/images/only_here.bmp").c_str()),
            0);
  const char* old = std::getenv("ORVANTA");
  const std::string saved = old ? old : "";
  setenv("ORVANTA", root.c_str(), 1);
  std::string path = "c:\\photos\\only_here.bmp";
  find_image_file(&path);
  EXPECT_EQ(path, root + "/images/only_here.bmp");
  rgb_image* img = load_image("somewhere/only_here.bmp", 0, 0);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->red[0], 0x10);
  EXPECT_EQ(img->blue[5], 0x30);
  free_rgb_image(img);
  std::string missing = "no/such/picture.bmp";
  find_image_file(&missing);
  EXPECT_EQ(missing, "no/such/picture.bmp");
  EXPECT_EQ(load_image("no/such/picture.bmp", 0, 0), nullptr);
  if (old)
    setenv("ORVANTA", saved.c_str(), 1);
  else
    unsetenv("ORVANTA");
}

}  // namespace

namespace {

// The primary view's background: read at the view's size (a bottom-up file of that size
// equals ImageMagick's pixels), not read again for the same name and size, read again
// for another size, and dropped with an empty name.
TEST(ImagePane, BackgroundLoadsOncePerNameAndSize) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string dir = testing::TempDir();
  const std::string bmp = dir + "background.bmp", raw = dir + "background.rgb";
  ASSERT_EQ(std::system(("/usr/bin/convert -size 8x6 gradient:'#ff0000'-'#0000ff' -type TrueColor BMP3:" +
                         bmp).c_str()),
            0);
  ASSERT_EQ(std::system(("/usr/bin/convert " + bmp + " -depth 8 rgb:" + raw).c_str()), 0);
  const std::vector<uint8_t> want = read_all(raw);
  ASSERT_EQ(want.size(), size_t(8 * 6 * 3));
  viewer_view view{};
  view.win = -1;
  view.width = 8;
  view.height = 6;
  viewer_state& s = viewer();
  viewer_view* const kept = s.primary_view;
  s.primary_view = &view;
  background_picture& bg = view_update().background_image;
  bg = background_picture{};
  bg.on = 1;
  load_background_image(bmp.c_str());
  ASSERT_EQ(bg.planes.size(), size_t(8 * 6 * 3));
  for (int i = 0; i < 8 * 6; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(bg.planes[c * 48 + i], want[3 * i + c]) << i << " " << c;
  bg.planes[0] ^= 0xFF;  // a mark that a second read would undo
  load_background_image(bmp.c_str());
  EXPECT_EQ(bg.planes[0], uint8_t(want[0] ^ 0xFF));
  view.width = 4;
  view.height = 3;
  load_background_image(bmp.c_str());
  EXPECT_EQ(bg.planes.size(), size_t(4 * 3 * 3));
  EXPECT_EQ(bg.width, 4);
  load_background_image("");
  EXPECT_TRUE(bg.planes.empty());
  bg = background_picture{};
  s.primary_view = kept;
}

}  // namespace
