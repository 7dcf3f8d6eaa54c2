// Spot lights from the view file, rendered by the program on a square that fills the
// picture, seen from straight above: a cell spot fades over its band between full light
// and none, and a text spot wider than a half space, turned away from the square, leaves
// it dark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanshade/tests/render_support.h"
#include "scanshade/tests/small_job.h"
#include "tests/support/spot_scene.h"

namespace {

using namespace spot_scene;

// Renders the spot scene under the light given; the green channel of the picture's middle
// row, from the centre to the right edge.
std::vector<int> middle_row(const ScratchDir& dir, const std::string& light) {
  write_scene(dir, light);
  std::vector<int> row;
  EXPECT_EQ(run_small_job(dir, "", "-B spot.dgn out.tif"), 0) << read_bytes(dir / "said.txt");
  const render_support::Image im = render_support::read_image(dir / "out.tif");
  EXPECT_EQ(im.width, kWidth);
  EXPECT_EQ(im.height, kHeight);
  if (im.width != kWidth || im.height != kHeight) return row;
  for (int x = kCentreColumn; x < im.width; ++x) row.push_back((int)(im.at(x, kMiddleRow) >> 8 & 0xFF));
  return row;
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
