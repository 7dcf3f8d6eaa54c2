// Spot lights from the view file, traced by the program on a square that fills the
// picture, seen from straight above: a cell spot fades over its band between full light
// and none, and a text spot wider than a half space, turned away from the square, leaves
// it dark.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "scanshade/tests/test_raster.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tests/support/kxa_view.h"

#ifdef RAY_BINARY
namespace {

// Traces spot.dgn, a square of 400000 units a side about the origin, under the one light
// given (the lines of its record) with no ambient light and no sun; the green channel of
// the picture's middle row, from the centre to the right edge.
std::vector<int> middle_row(const ScratchDir& dir, const std::string& light) {
  const std::vector<dgnwrite::Pt> square = {
      {-200000, -200000, 0}, {200000, -200000, 0}, {200000, 200000, 0}, {-200000, 200000, 0},
      {-200000, -200000, 0}};
  EXPECT_TRUE(dgnwrite::save_design(dir / "spot.dgn", {dgnwrite::shape(dgnwrite::Symb(), square)},
                                    dgnwrite::Header()));
  write_bytes(dir / "spot.kxa",
              kxa_view_block("$scout", {{"EyePoint", "0 0 100000"}, {"UpVector", "0 1 0"},
                                        {"EPtoScreenDis", "40"}, {"SunVector", "0 0 0"},
                                        {"X_max", "160"}, {"Y_max", "120"}, {"Ambient", "0"}}) +
                  "EndViewData\nDGN = spot.dgn\nLogicalName = spot.dgn\n" + light +
                  "EndDgnData\n");
  const std::string cmd = "cd '" + dir.path() + "' && TEMP='" + dir.path() + "' '" RAY_BINARY
                          "' -B -Z -o tiff,uncompressed spot.dgn ./out.tif > said.txt 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(dir / "said.txt");
  int width = 0, height = 0;
  std::vector<int> middle;
  const bool read = read_rgb_rows(dir / "out.tif", &width, &height,
                                  [&](int y, const auto&, const auto& g, const auto&) {
                                    if (y == 60) middle.assign(g.begin(), g.end());
                                  });
  EXPECT_TRUE(read);
  EXPECT_EQ(width, 161);
  EXPECT_EQ(height, 121);
  if (!read || middle.size() != 161) return {};
  return std::vector<int>(middle.begin() + 80, middle.end());
}

std::string row_text(const std::vector<int>& row) {
  std::string s;
  for (int v : row) s += std::to_string(v) + " ";
  return s;
}

TEST(ViewFileLight, CellSpotFadesOverItsBandFromFullLightToNone) {
  ScratchDir dir;
  // Cone 1 radian across, band 0.25 radians: full light within 0.25 radians of the axis,
  // none past 0.5.
  const std::vector<int> row = middle_row(
      dir, "LightLocation = 0 0 50000\nLightDirection = 0 0 -1\nLightColor = 1 1 1\n"
           "LightRadius = 0\nLightAngle = 1\nLightLevMap = ffffffff ffffffff\nLightExp = 0\n"
           "LightLevel = 1\nLightType = 2049\nLightName = band\nALightDelta = 0.25\n");
  ASSERT_FALSE(row.empty());
  const int full = row.front();
  EXPECT_GT(full, 200) << row_text(row);
  EXPECT_EQ(row.back(), 0) << row_text(row);
  // The light falls off gradually to nothing: no step between neighbouring pixels is a
  // large part of the full light (a hard edge at the cone drops from over half of it).
  int steepest = 0, dim = 0;
  for (size_t i = 1; i < row.size(); ++i) {
    EXPECT_LE(row[i], row[i - 1]) << "pixel " << i << ": " << row_text(row);
    steepest = std::max(steepest, row[i - 1] - row[i]);
    dim += row[i] > 0 && row[i] < full / 4;
  }
  EXPECT_LT(steepest, full / 5) << row_text(row);
  EXPECT_GE(dim, 2) << row_text(row);
}

TEST(ViewFileLight, TextSpotWiderThanAHalfSpaceLightsNothingBehindIt) {
  ScratchDir dir;
  // 4 radians across with exponent 2, low over the square and turned away from it.
  const std::vector<int> row = middle_row(
      dir, "LightLocation = 0 0 5000\nLightDirection = 0 0 1\nLightColor = 1 1 1\n"
           "LightRadius = 0\nLightAngle = 4\nLightLevMap = ffffffff ffffffff\nLightExp = 2\n"
           "LightLevel = 1\nLightType = 17\nLightName = wide\nALightDelta = 0\n");
  ASSERT_FALSE(row.empty());
  for (size_t i = 0; i < row.size(); ++i)
    EXPECT_EQ(row[i], 0) << "pixel " << i << ": " << row_text(row);
}

}  // namespace
#endif
