// Raster images in renders, run as a program: a pattern image on a square facing the
// camera of a top view, and the environment cube seen in a mirror and behind the scene.
// Expectations come from the texture mapping of a plain shape (u and v run over the
// square's extent along x and y), a palette material's pattern matrix (s = u, t = 1 - v)
// and the nearest texel, and from the view's camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pen/tests/raster_image.h"
#include "scanshade/tests/render_support.h"
#include "scanshade/tests/small_job.h"
#include "tests/support/kxa_view.h"

using namespace render_support;

namespace {

constexpr int kSide = 1000;  // the square's side in design units

// The ambient coefficient that makes the view's ambient light and brightness give a colour
// its own value: a hair above the exact one, so that truncation to bytes keeps it.
std::string unit_ambient(const ViewFacts& view) {
  char text[64];
  std::snprintf(text, sizeof text, " ambient %.9g\n",
                1.0001 / ((double)view.ambient * view.brightness));
  return text;
}

// A square of kSide units from the origin, on level 5, colour 3, in the middle of a top
// view.
std::string write_square_scene(const ScratchDir& dir) {
  dgnwrite::Symb s;
  s.level = 5;
  s.color = 3;
  const std::vector<dgnwrite::Pt> square = {
      {0, 0, 0}, {kSide, 0, 0}, {kSide, kSide, 0}, {0, kSide, 0}, {0, 0, 0}};
  dgnwrite::Header h;
  h.views[0].displayed = true;
  h.views[0].origin = {-kSide / 2, -kSide / 2, -kSide};
  h.views[0].extent = {2 * kSide, 2 * kSide, 2 * kSide};
  const std::string path = dir / "square.dgn";
  EXPECT_TRUE(dgnwrite::save_design(path, {dgnwrite::shape(s, square)}, h));
  return path;
}

// The square's material: the named palette file holds it; the assignment set puts it on
// the square, after the given rendering parameters.
void assign_material(const ScratchDir& dir, const std::string& material_block,
                     const std::string& parameters = "") {
  write_bytes(dir / "square.pal", "QZ_PL--0\n\nmaterial skin\n" + material_block + "end\n\n");
  write_bytes(dir / "square.mat", "QZ_AS--0\n\n" + parameters +
                                      "palette square.pal\n\nassign\nskin\n 5 3\nend\n");
}

// A 4 x 4 checkerboard whose checks also carry their column (red) and row (green).
constexpr int kChecks = 4;
uint32_t check_colour(int x, int y) {
  const uint32_t base = ((x + y) & 1) ? 0xC0 : 0x30;
  return (base + 16 * x) << 16 | (base + 16 * y) << 8 | base;
}

// Each check's centre shows that check: image column i and row j (rows from the top) lie
// at u = (i + 1/2) / 4 and v = 1 - (j + 1/2) / 4 of the square. The material has only
// ambient light, weighted so that the view's ambient light and brightness give the
// texel's own colour. With -A each output pixel is the mean of 3 x 3 samples, all in the
// same check at its centre. The image is drawn at a quarter of the view's size (-S), where
// a check is still tens of pixels across.
TEST(RasterTextureRender, CheckCentresShowTheirTexels) {
  ScratchDir dir;
  std::vector<dgnwrite::Pt> centres;
  for (int j = 0; j < kChecks; ++j)
    for (int i = 0; i < kChecks; ++i)
      centres.push_back({(int)(kSide * (i + 0.5) / kChecks), (int)(kSide * (1 - (j + 0.5) / kChecks)), 0});
  constexpr float kScale = 0.25f;
  const ViewFacts view = view_facts(write_square_scene(dir), centres, "", kScale);
  ASSERT_GT(view.width, 0);
  ASSERT_GT(view.ambient * view.brightness, 0.0f);
  ASSERT_TRUE(write_rgb_image(dir / "checks.tif", kChecks, kChecks, check_colour));
  assign_material(dir, " color 0 0 0\n diffuse 0\n specular 0\n" + unit_ambient(view) +
                           " pattern checks.tif\n");
  for (const char* antialias : {"", "-A "}) {
    SCOPED_TRACE(antialias);
    ASSERT_EQ(run_small_job(dir, "", "-B -S " + std::to_string(kScale) + " " + antialias +
                                         "square.dgn out.tif -o tiff,uncompressed"),
              0)
        << read_bytes(dir / "said.txt");
    const Image im = read_image(dir / "out.tif");
    ASSERT_EQ(im.width, view.width);
    ASSERT_EQ(im.height, view.height);
    for (int j = 0; j < kChecks; ++j)
      for (int i = 0; i < kChecks; ++i) {
        const auto [x, y] = view.pixels[j * kChecks + i];
        ASSERT_TRUE(x >= 0 && x < im.width && y >= 0 && y < im.height);
        EXPECT_LE(channel_gap(im.at(x, y), check_colour(i, j)), 1)
            << "check " << i << "," << j << " at " << x << "," << y << " of " << im.width << "x"
            << im.height << " is " << std::hex
            << im.at(x, y);
      }
  }
}

// A pattern image that cannot be read: the message, and the square in its own colour.
TEST(RasterTextureRender, MissingPatternLeavesThePlainColour) {
  ScratchDir dir;
  const ViewFacts view = view_facts(write_square_scene(dir), {{kSide / 2, kSide / 2, 0}});
  ASSERT_GT(view.ambient * view.brightness, 0.0f);
  assign_material(dir, " color 0.5 0.25 1\n diffuse 0\n specular 0\n" + unit_ambient(view) +
                           " pattern nothere.tif\n");
  ASSERT_EQ(run_small_job(dir, "", "-B square.dgn out.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");
  EXPECT_NE(read_bytes(dir / "said.txt").find("Error opening Raster file nothere.tif\n- continuing\n"),
            std::string::npos)
      << read_bytes(dir / "said.txt");
  const Image im = read_image(dir / "out.tif");
  ASSERT_EQ(im.width, view.width);
  const auto [x, y] = view.pixels[0];
  EXPECT_LE(channel_gap(im.at(x, y), 0x7F3FFF), 1) << std::hex << im.at(x, y);
}

// The faces of the cube in colours of their own.
struct Face {
  const char* name;
  uint32_t colour;
};
const Face kFaces[] = {{"top", 0x20C040},   {"bottom", 0x402080}, {"left", 0x806010},
                       {"right", 0x10A0A0}, {"front", 0xC01020},  {"back", 0x3050F0}};

// A perfect mirror (no colour, light or highlight of its own) shows the face its reflected
// ray points at: the eye looks down -z, so the mirror sends the rays straight up to the
// top face. Beside the square the eye rays go on down: the bottom face fills the view.
TEST(EnvironmentRender, MirrorShowsTheFaceTheReflectedRayPointsAt) {
  ScratchDir dir;
  const ViewFacts view = view_facts(
      write_square_scene(dir), {{kSide / 2, kSide / 2, 0}, {kSide / 10, kSide * 9 / 10, 0},
                                {-kSide / 20, kSide / 2, 0}, {kSide * 21 / 20, kSide / 10, 0}});
  ASSERT_GT(view.width, 0);
  std::string parameters = "rendering_parameters\n environment on\n";
  for (const Face& f : kFaces) {
    const std::string file = std::string(f.name) + ".tif";
    ASSERT_TRUE(write_solid_image(dir / file, f.colour));
    parameters += std::string(" ") + f.name + " " + file + "\n";
  }
  assign_material(dir,
                  " color 0 0 0\n ambient 0\n diffuse 0\n specular 0\n reflect 1\n"
                  " specular_color 1 1 1\n",
                  parameters + "end\n\n");
  ASSERT_EQ(run_small_job(dir, "", "-B square.dgn out.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");
  const Image im = read_image(dir / "out.tif");
  ASSERT_EQ(im.width, view.width);
  const uint32_t want[] = {0x20C040, 0x20C040, 0x402080, 0x402080};  // top, top, bottom ...
  for (size_t k = 0; k < view.pixels.size(); ++k) {
    const auto [x, y] = view.pixels[k];
    ASSERT_TRUE(x >= 0 && x < im.width && y >= 0 && y < im.height) << k;
    EXPECT_LE(channel_gap(im.at(x, y), want[k]), 1)
        << x << "," << y << " is " << std::hex << im.at(x, y);
  }
}

// The view background (the view's photo-match image) fills the view where nothing is
// drawn. The eye ray through sample (c, r) of an image a x b samples meets it at
// (c / a, r / b): the camera puts the screen centre at (a/2, b/2) and the screen at the view
// distance d, so D.X / a over D.Z / 2d is (2c - a) / a. The view looks down on the square
// from high above, so it covers a small middle part of the image.
TEST(ViewBackgroundRender, PhotoFillsTheViewWhereNothingIsDrawn) {
  ScratchDir dir;
  const std::string design = write_square_scene(dir);
  // The reader wants a "$scout" view; the view rendered is "photo", the same camera with
  // the image.
  const std::map<std::string, std::string> camera = {
      {"EyePoint", "500 500 40000"}, {"TargetPoint", "500 500 0"}, {"UpVector", "0 1 0"},
      {"EPtoScreenDis", "100"},      {"X_max", "159"},             {"Y_max", "119"}};
  auto with_photo = camera;
  with_photo["extra"] = "VazerIvuduFile = photo.tif\n";
  write_bytes(dir / "square.kxa", kxa_view_block("$scout", camera) +
                                      kxa_view_block("photo", with_photo) + "EndViewData\n");
  constexpr int kBlocks = 4;
  ASSERT_TRUE(write_rgb_image(dir / "photo.tif", kBlocks, kBlocks, check_colour));
  const ViewFacts view =
      view_facts(design, {{0, 0, 0}, {kSide, kSide, 0}, {kSide / 2, kSide / 2, 0}}, "photo");
  ASSERT_GT(view.width, 0);
  assign_material(dir, " color 1 1 1\n diffuse 0\n specular 0\n" + unit_ambient(view));
  ASSERT_EQ(run_small_job(dir, "", "-B -V photo square.dgn out.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");
  const Image im = read_image(dir / "out.tif");
  ASSERT_EQ(im.width, view.width);
  ASSERT_EQ(im.height, view.height);
  // The square, white, covers the pixels between its corners' (with a pixel of margin).
  const auto [ax, ay] = view.pixels[0];
  const auto [bx, by] = view.pixels[1];
  const auto [mx, my] = view.pixels[2];
  EXPECT_LE(channel_gap(im.at(mx, my), 0xFFFFFF), 1) << std::hex << im.at(mx, my);
  auto on_square = [&](int x, int y) {
    return x >= std::min(ax, bx) - 1 && x <= std::max(ax, bx) + 1 && y >= std::min(ay, by) - 1 &&
           y <= std::max(ay, by) + 1;
  };
  // Every other pixel shows its block; a pixel on a border between blocks may show either.
  size_t wrong = 0, checked = 0;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      if (on_square(x, y)) continue;
      ++checked;
      const int i = kBlocks * x / im.width, j = kBlocks * y / im.height;
      const bool x_border = x > 0 && kBlocks * x % im.width == 0;
      const bool y_border = y > 0 && kBlocks * y % im.height == 0;
      bool fits = false;
      for (int di = x_border ? -1 : 0; di <= 0; ++di)
        for (int dj = y_border ? -1 : 0; dj <= 0; ++dj)
          fits = fits || channel_gap(im.at(x, y), check_colour(i + di, j + dj)) <= 1;
      if (!fits && wrong++ < 5)
        ADD_FAILURE() << x << "," << y << " is " << std::hex << im.at(x, y);
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(checked, (size_t)im.width * im.height / 2);
}

}  // namespace
