// A program of its own placement functions: it defines the eleven names that init_geo
// binds besides the tiler's own place_facet, links the tiler library and no renderer,
// registers through tiler_init and reads a design file. The linker must find no second
// definition in the library; every element must reach this program's functions, and the
// facets the tiler's output table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "mater/tests/mater_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tiler/tests/tiler_test_support.h"

namespace {

struct Received {
  std::string kind;
  int level, colour, count;
  std::vector<std::array<real, 3>> points;
};

std::vector<Received> received;

void receive(const char* kind, int level, int colour, int count = 0,
             const pwrf_point* points = nullptr) {
  Received r{kind, level, colour, count, {}};
  for (int i = 0; points && i < count; ++i)
    r.points.push_back({points[i][0], points[i][1], points[i][2]});
  received.push_back(r);
}

}  // namespace

void place_light(PWRF_HEAD, const PWRF_LIGHT*) {
  (void)rgb, (void)rgb2;
  receive("light", level, color);
}
void place_arc(PWRF_HEAD, const real*, const real*, const real*, real, real, real, real,
               PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("arc", level, color);
}
void place_line_string(PWRF_HEAD, int count, const pwrf_point* points, PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("line_string", level, color, count, points);
}
void place_text(PWRF_HEAD, const real*, const real*, const real*, real, real, int,
                const char*, int, PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("text", level, color);
}
void place_shape(PWRF_HEAD, int count, const pwrf_point* points, int, PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("shape", level, color, count, points);
}
void place_complex_shape(PWRF_HEAD, int count, const pwrf_point* points, const char*, int,
                         PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("complex_shape", level, color, count, points);
}
void place_ellipse(PWRF_HEAD, const real*, const real*, const real*, real, real, int,
                   PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("ellipse", level, color);
}
void place_revolved_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("revolved_arc", level, color);
}
void place_revolved_line(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("revolved_line", level, color);
}
void place_projected_arc(PWRF_HEAD, const real*, const real*, int, PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("projected_arc", level, color);
}
void place_bsurf(PWRF_HEAD, int, int, int, int, const pwrf_point*, const real*, const real*,
                 const real*, int, const real*, int, int, int, PWRF_TAIL) {
  (void)rgb, (void)rgb2, (void)link, (void)ref, (void)symb;
  receive("bsurf", level, color);
}

namespace {

// In a terrain file (".dtm") the reader turns triangles into mesh facets; the square
// stays a shape and the line a line string.
TEST(OwnPlacements, ReaderHandsElementsToTheProgramsFunctions) {
  matertest::ScratchDir dir;
  dgnwrite::Symb tri, square, line;
  tri.level = 3, tri.color = 5;
  square.level = 4, square.color = 6;
  line.level = 7, line.color = 8;
  const int32_t s = 1000;
  ASSERT_TRUE(dgnwrite::save_design(
      "ground.dtm",
      {dgnwrite::shape(tri, {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, 0}}),
       dgnwrite::shape(square, {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, 0}}),
       dgnwrite::line(line, {0, 0, 0}, {s, s, 0})}));
  tilertest::CaptureScope scope;
  received.clear();
  ASSERT_TRUE(tilertest::load_design("ground.dtm"));

  // The facet went through the library's own tiling, nothing else did.
  ASSERT_EQ(scope.out().tiles.size(), 1u);
  EXPECT_TRUE(scope.out().polygons.empty());

  std::vector<std::string> kinds;
  for (const Received& r : received) kinds.push_back(r.kind);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"line_string", "shape"}));
  for (const Received& r : received) {
    if (r.kind == "shape") {
      EXPECT_EQ(r.level, 4);
      EXPECT_EQ(r.colour, 6);
      EXPECT_EQ(r.count, 4);
    } else {
      EXPECT_EQ(r.level, 7);
      EXPECT_EQ(r.colour, 8);
    }
  }
}

}  // namespace
