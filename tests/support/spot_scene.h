// The spot-light scene both renderers' tests draw: a square of 400000 units a side about
// the origin (spot.dgn) under one light of the view file (spot.kxa), seen from straight
// above at 161 x 121 pixels with no ambient light and no sun; and what the middle row of
// the picture, from the centre to the right edge, must show for the two spots below.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tests/support/kxa_view.h"

namespace spot_scene {

constexpr int kWidth = 161, kHeight = 121, kMiddleRow = 60, kCentreColumn = 80;

// Cone 1 radian across, band 0.25 radians: full light within 0.25 radians of the axis,
// none past 0.5.
inline const char* const kCellSpot =
    "LightLocation = 0 0 50000\nLightDirection = 0 0 -1\nLightColor = 1 1 1\n"
    "LightRadius = 0\nLightAngle = 1\nLightLevMap = ffffffff ffffffff\nLightExp = 0\n"
    "LightLevel = 1\nLightType = 2049\nLightName = band\nALightDelta = 0.25\n";
// 4 radians across with exponent 2, low over the square and turned away from it.
inline const char* const kWideTextSpot =
    "LightLocation = 0 0 5000\nLightDirection = 0 0 1\nLightColor = 1 1 1\n"
    "LightRadius = 0\nLightAngle = 4\nLightLevMap = ffffffff ffffffff\nLightExp = 2\n"
    "LightLevel = 1\nLightType = 17\nLightName = wide\nALightDelta = 0\n";

// Writes spot.dgn and spot.kxa, the light given by the lines of its record.
inline void write_scene(const ScratchDir& dir, const std::string& light) {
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
}

inline std::string row_text(const std::vector<int>& row) {
  std::string s;
  for (int v : row) s += std::to_string(v) + " ";
  return s;
}

// The cell spot falls off gradually to nothing: no step between neighbouring pixels is a
// large part of the full light (a hard edge at the cone drops from over half of it).
inline void expect_fade_over_band(const std::vector<int>& row) {
  ASSERT_FALSE(row.empty());
  const int full = row.front();
  EXPECT_GT(full, 200) << row_text(row);
  EXPECT_EQ(row.back(), 0) << row_text(row);
  int steepest = 0, dim = 0;
  for (size_t i = 1; i < row.size(); ++i) {
    EXPECT_LE(row[i], row[i - 1]) << "pixel " << i << ": " << row_text(row);
    steepest = std::max(steepest, row[i - 1] - row[i]);
    dim += row[i] > 0 && row[i] < full / 4;
  }
  EXPECT_LT(steepest, full / 5) << row_text(row);
  EXPECT_GE(dim, 2) << row_text(row);
}

// The wide spot turned away lights nothing of the square.
inline void expect_dark(const std::vector<int>& row) {
  ASSERT_FALSE(row.empty());
  for (size_t i = 0; i < row.size(); ++i)
    EXPECT_EQ(row[i], 0) << "pixel " << i << ": " << row_text(row);
}

}  // namespace spot_scene
