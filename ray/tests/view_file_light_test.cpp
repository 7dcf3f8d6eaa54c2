// Spot lights from the view file, traced by the program on a square that fills the
// picture, seen from straight above: a cell spot fades over its band between full light
// and none, and a text spot wider than a half space, turned away from the square, leaves
// it dark.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scanshade/tests/test_raster.h"
#include "tests/support/spot_scene.h"

#ifdef RAY_BINARY
namespace {

using namespace spot_scene;

// Traces the spot scene under the light given; the green channel of the picture's middle
// row, from the centre to the right edge.
std::vector<int> middle_row(const ScratchDir& dir, const std::string& light) {
  write_scene(dir, light);
  const std::string cmd = "cd '" + dir.path() + "' && TEMP='" + dir.path() + "' '" RAY_BINARY
                          "' -B -Z -o tiff,uncompressed spot.dgn ./out.tif > said.txt 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(dir / "said.txt");
  int width = 0, height = 0;
  std::vector<int> middle;
  const bool read = read_rgb_rows(dir / "out.tif", &width, &height,
                                  [&](int y, const auto&, const auto& g, const auto&) {
                                    if (y == kMiddleRow) middle.assign(g.begin(), g.end());
                                  });
  EXPECT_TRUE(read);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  if (!read || middle.size() != size_t(kWidth)) return {};
  return std::vector<int>(middle.begin() + kCentreColumn, middle.end());
}

TEST(ViewFileLight, CellSpotFadesOverItsBandFromFullLightToNone) {
  ScratchDir dir;
  expect_fade_over_band(middle_row(dir, kCellSpot));
}

TEST(ViewFileLight, TextSpotWiderThanAHalfSpaceLightsNothingBehindIt) {
  ScratchDir dir;
  expect_dark(middle_row(dir, kWideTextSpot));
}

}  // namespace
#endif
