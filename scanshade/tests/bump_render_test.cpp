// Bump maps in a render: a grey square seen from above, lit from one side, whose material
// has a bump map of one straight ridge. Where the ridge's flanks lie, and which of them is
// lit and which in shade, follows from the shading rules worked by hand below; a broken
// frame, a swapped axis or a lost sign moves or swaps the bright and dark bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rqx/rqx.h"
#include "scanshade/tests/small_job.h"
#include "scanshade/tests/test_raster.h"
#include "tests/support/scenegen/scenes.h"
#include "tests/support/tiff_fixture.h"

namespace {

// A 64 x 64 grey image: height 255 on the middle line of columns (or rows), falling by 16
// a pixel to 0 at a quarter and three quarters across.
bool write_ridge(const std::string& path, bool along_rows) {
  return tiff_fixture::write(path, RQX_DT_BYTE, 64, 64, [along_rows](int c, int r, int) {
    return std::max(0, 255 - 16 * std::abs((along_rows ? r : c) - 32));
  });
}

// The green level of the rendered square at (u, v) of the square (u along x, v along y),
// found from the square's drawn extent (the background is black).
struct Square {
  std::vector<std::vector<uint8_t>> green;
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
  int at(double u, double v) const {
    const int x = x0 + (int)(u * (x1 - x0)), y = y1 - (int)(v * (y1 - y0));
    return green[(size_t)y][(size_t)x];
  }
};

bool read_square(const std::string& path, Square* sq) {
  int w = 0, h = 0;
  return read_rgb_rows(path, &w, &h, [sq](int y, const auto& r, const auto& g, const auto& b) {
           sq->green.emplace_back(g.begin(), g.end());
           for (int x = 0; x < (int)g.size(); ++x)
             if (r[x] || g[x] || b[x]) {
               sq->x0 = std::min(sq->x0, x), sq->x1 = std::max(sq->x1, x);
               sq->y0 = std::min(sq->y0, y), sq->y1 = std::max(sq->y1, y);
             }
         }) &&
         sq->x1 > sq->x0 + 100 && sq->y1 > sq->y0 + 100;
}

// Worked by hand. The square's outline gives u along x and v along y, with U = (L, 0, 0)
// and V = (0, L, 0) (L its side). A palette material with the default pattern settings
// has the texture matrix s = u, t = 1 - v, so Ts = M4 U - M1 V = (-L, 0, 0) and
// Tt = M0 V - M3 U = (0, L, 0): A = (-1, 0, 0), B = (0, 1, 0), N = A x B = (0, 0, -1).
// The bumped normal N - dt B - ds A is turned to face the eye (above): (-ds, dt, 1).
// Image column c lies at s = c / 64, so at x = L c / 64; image row r at t = r / 64, so
// at y = L (1 - r / 64). On a flank of the ridge the height changes by 16 a pixel, so
// h(left) - h(right) (and h(above) - h(below)) is -32 where the height rises with c (r)
// and +32 where it falls. bump_map_scale 8 gives the amplitude 8 / 255, so |ds| and |dt|
// are about 1: the flanks' normals lean 45 degrees.
// - Ridge along columns: for x < L / 2 the height rises with c, ds = -1, the normal leans
//   to +x; for x > L / 2 it leans to -x. A light low from +x (more than 45 degrees from
//   straight above) meets the left flank more squarely than the flat ground and the right
//   flank beyond 90 degrees: bright left, dark (unlit) right.
// - Inverted (the amplitude negated): bright right, dark left.
// - Ridge along rows: for y > L / 2 (r < 32) the height rises with r, dt = -1, the normal
//   leans to -y; for y < L / 2 it leans to +y. A light low from +y: bright below the middle,
//   dark above.
TEST(BumpRender, ARidgeLightsOneFlankAndShadesTheOther) {
  struct Case {
    const char* label;
    bool along_rows, invert;
    dgnwrite::Pt light;   // the direction the light travels
    double bright[2], dark[2];  // (u, v) in the middle of each flank
  } cases[] = {
      {"ridge along columns", false, false, {-8000, 0, -2000}, {0.375, 0.5}, {0.625, 0.5}},
      {"inverted", false, true, {-8000, 0, -2000}, {0.625, 0.5}, {0.375, 0.5}},
      {"ridge along rows", true, false, {0, -8000, -2000}, {0.5, 0.375}, {0.5, 0.625}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    ASSERT_TRUE(write_ridge(dir / "ridge.tif", c.along_rows));
    ASSERT_TRUE(scenegen::lit_square_scene(c.light).save(dir / "square.dgn"));
    write_bytes(dir / "square.pal",
                std::string("QZ_PL--0\n\nmaterial ridged\n color 0.5 0.5 0.5\n ambient 0.1\n"
                            " diffuse 0.8\n specular 0\n bump_map ridge.tif\n bump_map_scale 8\n") +
                    (c.invert ? " bump_map_invert on\n" : "") + "end\n\n");
    write_bytes(dir / "square.mat",
                "QZ_AS--0\n\npalette square.pal\n\nassign\nridged\n 1 0\nend\n");
    ASSERT_EQ(run_small_job(dir, "", "-B square.dgn out.tif -o tiff,uncompressed"), 0)
        << read_bytes(dir / "said.txt");
    EXPECT_EQ(read_bytes(dir / "said.txt").find("bump map"), std::string::npos)
        << read_bytes(dir / "said.txt");
    Square sq;
    ASSERT_TRUE(read_square(dir / "out.tif", &sq));
    // Flat ground on both sides of the ridge (a tenth from the edges).
    const int flat = sq.at(0.1, 0.1), flat2 = sq.at(0.9, 0.9);
    EXPECT_NEAR(flat, flat2, 2);
    const int bright = sq.at(c.bright[0], c.bright[1]), dark = sq.at(c.dark[0], c.dark[1]);
    EXPECT_GT(bright, flat + 10) << "flat " << flat << ", dark " << dark;
    EXPECT_LT(dark, flat - 10) << "flat " << flat << ", bright " << bright;
  }
}

}  // namespace
