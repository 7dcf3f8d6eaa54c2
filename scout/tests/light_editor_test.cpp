// The light editor's working parts: spot spread and exponent at their ends and caps, the
// beam diagrams against goldens written from the documented rules, an "MS Spot"'s edge
// held to half its cone, a black light's panel colour, the stored name's length, and the
// diagram's extent checks.

#include "scout/light_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scout/tests/test_messages.h"

namespace {

TEST(LightEditor, SpreadAndExponent) {
  struct Case {
    double spread;
    int exponent;
  } from_spread[] = {{180, 1}, {1, 511}, {20, 256}};
  for (const Case& c : from_spread)
    EXPECT_EQ(exponent_from_spread(c.spread, LIGHT_VISIBLE_SHARE), c.exponent) << c.spread;
  EXPECT_EQ(exponent_from_spread(30, 1.0), 0);
  // Exponents of 256 and more all give 20 degrees: the search starts at 10.
  struct Back {
    int exponent;
    double spread;
  } to_spread[] = {{256, 20}, {511, 20}, {1000, 20}, {1, 178}};  // cos 89 degrees is the first below 0.02
  for (const Back& c : to_spread)
    EXPECT_NEAR(spread_from_exponent(c.exponent, LIGHT_VISIBLE_SHARE), c.spread, 1e-9) << c.exponent;
  EXPECT_GT(spread_from_exponent(255, LIGHT_VISIBLE_SHARE), 20.5);
}

std::vector<uint8_t> read_ppm(const std::string& path, int* w, int* h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> *w >> *h >> max;
  in.get();
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(LightEditor, DiagramsMatchTheirGoldens) {
  struct Case {
    const char* golden;
    uint16_t flags;
    float cone, delta, red, green, blue;
  } cases[] = {
      {"light_diagram_spot.ppm", 0x0050, 2.0943952f, 0.5235988f, 0.5f, 0.5f, 0.5f},
      {"light_diagram_ms.ppm", 0x0C00, 1.5707964f, 0.34906584f, 1.5f, 0.75f, 0.0f},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    const std::vector<uint8_t> golden =
        read_ppm(std::string(SCOUT_GOLDEN_DIR) + "/" + c.golden, &w, &h);
    ASSERT_EQ(golden.size(), size_t(3 * w * h)) << c.golden;
    light_diagram* d = OpenLightDiagram(0, 282, 212, 282 + w - 1, 212 + h - 1);
    ASSERT_NE(d, nullptr);
    PWRF_LIGHT l;
    new_light(&l);
    l.type_flags = c.flags;
    l.cone_angle = c.cone, l.delta_angle = c.delta;
    l.red = c.red, l.green = c.green, l.blue = c.blue;
    compute_light_diagram(d, &l);
    int differ = 0;
    for (int i = 0; i < w * h; ++i)
      differ += d->red[i] != golden[3 * i] || d->green[i] != golden[3 * i + 1] ||
                d->blue[i] != golden[3 * i + 2];
    EXPECT_EQ(differ, 0) << c.golden;
    close_light_diagram(&d);
    EXPECT_EQ(d, nullptr);
  }
}

TEST(LightEditor, DiagramExtent) {
  struct Case {
    int left, top, right, bottom;
    bool made;
  } cases[] = {
      {0, 0, 10, 10, true}, {-1, 0, 10, 10, false}, {0, -1, 10, 10, false},
      {10, 0, 10, 10, false}, {0, 10, 10, 5, false}, {0, 0, 40000, 10, false},
  };
  for (const Case& c : cases) {
    test_messages().clear();
    light_diagram* d = OpenLightDiagram(0, c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(d != nullptr, c.made) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(test_messages(), c.made ? "" : "OpenLightDiagram invalid extent\n\n");
    close_light_diagram(&d);
  }
}

TEST(LightEditor, LightValues) {
  PWRF_LIGHT l;
  new_light(&l);
  EXPECT_EQ(l.type_flags, 0x0050);
  EXPECT_FLOAT_EQ(l.cone_angle, 2.0943952f);
  // An "MS Spot" cone below twice its edge: the edge shrinks to half the cone.
  l.type_flags = LIGHT_MS_SPOT;
  l.cone_angle = 0.8f;
  limit_ms_spot_delta(&l);
  EXPECT_FLOAT_EQ(l.delta_angle, 0.4f);
  l.cone_angle = 2.0f;
  limit_ms_spot_delta(&l);
  EXPECT_FLOAT_EQ(l.delta_angle, 0.4f);
  // A black light shows 0, 0, 0 (no division by its zero intensity).
  l.red = l.green = l.blue = 0;
  double intensity = -1, rgb[3] = {-1, -1, -1};
  light_panel_colour(&l, &intensity, rgb);
  EXPECT_EQ(intensity, 0.0);
  for (double c : rgb) EXPECT_EQ(c, 0.0);
  l.red = 2, l.green = 1, l.blue = 0;
  light_panel_colour(&l, &intensity, rgb);
  EXPECT_EQ(intensity, 2.0);
  EXPECT_DOUBLE_EQ(rgb[1], 127.5);
  // A name of 32 characters keeps 31 and its terminating zero.
  const std::string name(32, 'n');
  set_light_name(&l, name.c_str());
  EXPECT_EQ(std::strlen(l.name), size_t(LIGHT_NAME_KEPT));
}

}  // namespace
