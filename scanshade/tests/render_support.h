// What the renderer's tests that run it as a program read back: the image it wrote, and
// what the renderer's own view set-up makes of a design file (image size, background,
// lighting values and the pixel at which design points are seen).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "rdpwrf/rdpwrf.h"
#include "scanshade/frames.h"
#include "scanshade/tests/test_raster.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "util/qzvals.h"

void pwrf_reset();

namespace render_support {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
  uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

inline Image read_image(const std::string& path) {
  Image im;
  int w = 0, h = 0;
  const bool whole =
      read_rgb_rows(path, &w, &h, [&](int, const auto& r, const auto& g, const auto& b) {
        for (size_t x = 0; x < r.size(); ++x)
          im.pixels.push_back((uint32_t)r[x] << 16 | (uint32_t)g[x] << 8 | b[x]);
      });
  if (whole) {
    im.width = w;
    im.height = h;
  }
  return im;
}

struct ViewFacts {
  int width = 0, height = 0;
  uint32_t background = 0;
  float ambient = 0, brightness = 0;  // the view's ambient light and brightness
  std::vector<std::pair<int, int>> pixels;
};

// Screen positions are those of the image without antialiasing; view_name picks a view of
// the view file as -V does (the default view when empty), and scale is the image scale
// of -S.
inline ViewFacts view_facts(const std::string& design,
                            const std::vector<dgnwrite::Pt>& points = {},
                            std::string view_name = "", float scale = 1.0f) {
  opt_reset();
  qz_values_reset();
  pwrf_reset();
  if (!view_name.empty()) opt_view_name = view_name.data();
  opt_pscale = scale;
  ViewFacts v;
  if (QZ_view_init(design.c_str())) {
    v.width = QZ_xsize;
    v.height = QZ_ysize;
    v.background = (uint32_t)QZ_bg & 0xFFFFFFu;
    v.ambient = QZ_ambient;
    v.brightness = QZ_brightness;
    for (const dgnwrite::Pt& p : points) {
      float s[3] = {(float)(p.x - pwrfX0), (float)(p.y - pwrfY0), (float)(p.z - pwrfZ0)};
      QZ_world_to_screen(s);
      v.pixels.emplace_back((int)s[0], (int)s[1]);  // screen rows count from the top
    }
  }
  pwrf_reset();
  qz_values_reset();
  opt_reset();
  return v;
}

// The largest difference of one channel between two colours.
inline int channel_gap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift : {16, 8, 0})
    gap = std::max(gap, std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)));
  return gap;
}

}  // namespace render_support
