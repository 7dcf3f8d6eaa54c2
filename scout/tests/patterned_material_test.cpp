// Patterned materials on the surfaces of complex shapes, projected arcs and B-spline
// surfaces: an element names its material, whose pattern is placed either across the
// element (scale relative to its extent) or in design units; the shaded plan view shows
// the pattern's columns where the pattern coordinates put them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mater/mater.h"
#include "platform/tests/scratch.h"
#include "scout/arc_surfaces.h"
#include "scout/classes.h"
#include "scout/material.h"
#include "scout/tests/scout_fixture.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"

namespace {

constexpr double kPatternedMaterialPi = 3.14159265358979323846;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The pattern: two texels side by side, red then blue. "in_units" places it every 4 sub
// units (4000 positional units of the test design); "relative" once across the element.
const char* const kTiles =
    "QZ_PL--0\n\n"
    "material in_units\n color 0.5 0.5 0.5\n diffuse 1\n specular 0\n ambient 1\n"
    " pattern stripes.ppm\n pattern_scale 4 4\n pattern_scalemode sub\nend\n\n"
    "material relative\n color 0.5 0.5 0.5\n diffuse 1\n specular 0\n ambient 1\n"
    " pattern stripes.ppm\n pattern_scale 1 1\nend\n\n";
// Colour 3 of level 1 takes "in_units", colour 4 "relative".
const char* const kTilesSet =
    "QZ_AS--0\n\npalette tiles.pal\n\nassign\nin_units\n 1 3\nend\n\n"
    "assign\nrelative\n 1 4\nend\n";

constexpr int kSide = 64;
// The plan view looks down on (4000, 2000, 0) at 0.006 pixels a unit (focal 60 from
// 10000 units away): x = 4000 is pixel column 32, and y = 2000 row 32.
constexpr float kCentreX = 4000, kCentreY = 2000, kEyeHeight = 10000, kFocal = 60;

class PatternedMaterial : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    set_path_search_batch(1);
    write_file(dir_ / "plan.dxf", "");
    write_file(dir_ / "tiles.pal", kTiles);
    write_file(dir_ / "plan.mat", kTilesSet);
    write_file(dir_ / "stripes.ppm", std::string("P6\n2 1\n255\n") + '\xff' + '\0' + '\0' +
                                         '\0' + '\0' + '\xff');
    std::strncpy(design_.f->file_name, (dir_ / "plan.dxf").c_str(), PWRF_FILE_NAME_LEN - 1);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    reset_material_lookup();
    cmd_pattern_on(nullptr);
  }
  void TearDown() override {
    cmd_pattern_off(nullptr);
    reset_material_lookup();
    mater_cleanup();
    forget_view_material();
    set_path_search_batch(0);
    std::filesystem::current_path(old_cwd_);
  }

  // The shaded plan view of what the tree holds under full ambient light: the 0xRRGGBB
  // pixels row by row.
  std::vector<uint32_t> render() {
    viewer_view v{};
    v.win = -1;
    v.eye[0] = v.target[0] = kCentreX;
    v.eye[1] = v.target[1] = kCentreY;
    v.eye[2] = kEyeHeight;
    v.up[1] = 1;
    v.base_x[0] = 1;
    v.base_y[1] = 1;
    v.width = v.win_width = kSide;
    v.height = v.win_height = kSide;
    v.focal = kFocal;
    v.flags = VIEW_SHADED;
    ZBcreate(-1, ZB_SOFTWARE, 24, &v.zb);
    setup_view_projection(&v);
    ZBoffscreen(v.zb, 1);
    ZBenable(v.zb);
    ZBgrab(v.zb, nullptr, 0);
    ZBlighting(v.zb, 1.0f, 1.0f, nullptr);
    ZBbegin(v.zb);
    forget_view_material();
    rtree_draw_shaded(display_tree().display_root, &v);
    ZBflush(v.zb);
    int w = 0, h = 0;
    uint8_t *r = nullptr, *g = nullptr, *b = nullptr, *block = nullptr;
    ZBgetimage(v.zb, &w, &h, &r, &g, &b, &block);
    std::vector<uint32_t> out;
    if (w == kSide && h == kSide)
      for (int i = 0; i < w * h; ++i)
        out.push_back((uint32_t(r[i]) << 16) | (uint32_t(g[i]) << 8) | b[i]);
    std::free(block);
    forget_view_material();
    ZBdelete(v.zb);
    return out;
  }

  ScratchDir dir_;
  TestDesign design_{-10000, -10000, -10000, 10000, 10000, 10000};
  std::filesystem::path old_cwd_;
};

// An element of level 1 and the colour index, with the material name (or none) the
// reader found on it.
PWRF_CPLXHEAD element(int colour, const char* material) {
  PWRF_CPLXHEAD h{};
  h.level = 1;
  h.color = colour;
  h.rgb = 0x808080;
  std::strncpy(h.material, material, sizeof h.material - 1);
  return h;
}

// Which texel a pixel shows: 'R' (the first), 'B' (the second) or '?' (neither clearly).
char texel_at(const std::vector<uint32_t>& image, int column, int row) {
  const uint32_t c = image[size_t(row) * kSide + size_t(column)];
  const int red = int(c >> 16), blue = int(c & 0xFF);
  if (red > blue + 64) return 'R';
  if (blue > red + 64) return 'B';
  return '?';
}

// The texels of row 32 at the given columns.
std::string texels(const std::vector<uint32_t>& image, const int* columns) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += texel_at(image, columns[i], kSide / 2);
  return s;
}

void place_square(const PWRF_CPLXHEAD& h) {
  // The rectangle 0..8000 by 0..4000, counter-clockwise from the origin: its pattern's
  // u runs along x from 0.
  pwrf_point corners[5] = {{0, 0, 0}, {8000, 0, 0}, {8000, 4000, 0}, {0, 4000, 0}, {0, 0, 0}};
  char codes[] = "ppppp";
  PWRF_GEOMBUF b{};
  b.count = b.capacity = 5;
  b.points = corners;
  b.codes = codes;
  cshape_build(&h, &b);
}

void place_bilinear(const PWRF_CPLXHEAD& h) {
  // The same rectangle as a surface of order 2 in both directions (u along x).
  const pwrf_point poles[4] = {{0, 0, 0}, {8000, 0, 0}, {0, 4000, 0}, {8000, 4000, 0}};
  place_bsurf(h.level, h.color, h.rgb, h.rgb2, 2, 2, 2, 2, poles, nullptr, nullptr, nullptr, 0,
              nullptr, 0, 0, 0, nullptr, h.ref, 0);
}

// Half a cylinder of radius 4000 about the line x = 4000, z = 0 from y = 0 to y = 4000:
// the arc runs from +x over the top to -x, the pattern's u along it from 0 to its length
// 4000 pi (the running boundary lengths a cut complex surface gives its pieces).
void place_half_cylinder(const PWRF_CPLXHEAD& h) {
  arc_record a{};
  a.centre[0] = 4000;
  a.u[0] = 1;
  a.v[2] = 1;
  a.radius_u = a.radius_v = 4000;
  a.start = 0;
  a.sweep = float(kPatternedMaterialPi);
  arc_record b = a;
  b.centre[1] = 4000;
  const float length = float(4000 * kPatternedMaterialPi);
  add_projected_surface(&h, 0, length, length, a, b);
}

}  // namespace

// Column c of the view lies at x = 4000 + (c - 32) / 0.006. On the flat rectangle the
// pattern coordinate u is x itself in design units, so texels change every 2000 units:
// columns 14, 26, 38 and 50 (x = 1000, 3000, 5000, 7000) show R B R B; placed relative to
// the element u is x / 8000, one repeat across: R R B B. On the half cylinder a column
// sees the arc at the angle t = acos((x - 4000) / 4000) from its start and u = 4000 t:
// columns 17, 28, 40 and 50 (t = 2.246, 1.738, 1.231, 0.723) lie in the 2000-unit bands
// 4, 3, 2 and 1 (R B R B); relative to the arc's length u / (4000 pi) is below one half
// only right of x = 4000: B B R R. The material comes from the element's colour (3 in
// units, 4 relative), or from the name the element carries: "in_units" on colour 4 is
// drawn in units (the reader names materials only on elements it hands with their header
// record, not on B-spline surfaces).
TEST_F(PatternedMaterial, PatternCoordinatesInDesignUnitsOrAcrossTheElement) {
  struct Case {
    const char* what;
    void (*place)(const PWRF_CPLXHEAD&);
    bool takes_names;
    int columns[4];
    const char* in_units;
    const char* relative;
  };
  const Case cases[] = {
      {"complex shape", place_square, true, {14, 26, 38, 50}, "RBRB", "RRBB"},
      {"projected arc", place_half_cylinder, true, {17, 28, 40, 50}, "RBRB", "BBRR"},
      {"B-spline surface", place_bilinear, false, {14, 26, 38, 50}, "RBRB", "RRBB"},
  };
  struct Choice {
    int colour;
    const char* name;
    bool in_units;
  };
  const Choice choices[] = {{3, "", true}, {4, "", false}, {4, "in_units", true}};
  for (const Case& c : cases) {
    for (const Choice& m : choices) {
      if (*m.name && !c.takes_names) continue;
      TestTree tree(-20000, 20000);
      c.place(element(m.colour, m.name));
      const std::vector<uint32_t> image = render();
      ASSERT_EQ(image.size(), size_t(kSide * kSide)) << c.what;
      EXPECT_EQ(texels(image, c.columns), m.in_units ? c.in_units : c.relative)
          << c.what << ", colour " << m.colour << " named \"" << m.name << "\"";
    }
  }
}
