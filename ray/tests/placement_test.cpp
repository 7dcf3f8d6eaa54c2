// Scene building: the tessellation context aimed at the camera of perspective and
// parallel views, design files whose facets become tiles, B-spline surfaces tessellated
// into tiles, and the kinds that make nothing.
#include "ray/placement.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ray/camera.h"
#include "ray/grid.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "ray/tests/design_view_support.h"
#include "ray/tests/mos_support.h"
#include "ray/tile.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "util/vec3.h"
#include "view/view.h"

namespace {

class PlacementTest : public DesignViewTest {
 protected:
  // The scene root over the box, kept reachable (the renderer never frees it), and the
  // placement functions with the tiler's output table.
  void create_root(const double lo[3], const double hi[3]) {
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
    ray_register_placement();
  }
  void create_root() {
    const double lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
    create_root(lo, hi);
  }

  // The scene root over the design's range, the placement functions, then the geometry.
  s_grid* load_scene() {
    double low[3], high[3];
    pwrf_get_range(ray_design.file, low, high);
    for (int k = 0; k < 3; ++k) {
      low[k] -= 1;
      high[k] += 1;
    }
    create_root(low, high);
    pwrf_load_geometry(ray_design.file);
    return static_cast<s_grid*>(scene_root);
  }
};

std::vector<const tile*> tiles_of(const s_grid* root) {
  std::vector<const tile*> out;
  for (const mos_link* node = root->objects; node; node = node->next)
    if (node->data->class_id == MOS_CLASS_TILE) out.push_back(static_cast<const tile*>(node->data));
  return out;
}

// Where the aimed context puts a world point, in pixels: its eye matrix, projection and
// the picture's halves, as the tessellation library draws.
void context_pixel(const double p[3], double out[2]) {
  double eye_matrix[16], projection[16];
  ViewGetGLMatrices(ray_tessellation_context(), eye_matrix, projection);
  double e[4], clip[4];
  for (int r = 0; r < 4; ++r)
    e[r] = eye_matrix[r] * p[0] + eye_matrix[4 + r] * p[1] + eye_matrix[8 + r] * p[2] +
           eye_matrix[12 + r];
  for (int r = 0; r < 4; ++r)
    clip[r] = projection[r] * e[0] + projection[4 + r] * e[1] + projection[8 + r] * e[2] +
              projection[12 + r] * e[3];
  const int half_width = ray_image.width / 2, half_height = ray_image.height / 2;
  out[0] = half_width + clip[0] / clip[3] * ray_image.width / 2;
  out[1] = half_height - clip[1] / clip[3] * ray_image.height / 2;
}

// The context works in the camera's image geometry: world points along the camera's ray
// through a pixel land on that pixel, for perspective and parallel views, after -w.
TEST_F(PlacementTest, TessellationContextFollowsTheCamera) {
  struct Case {
    const char* perspective;
    int width;  // -w
  };
  for (const Case& c : {Case{"1", 0}, Case{"0", 0}, Case{"1", 320}, Case{"0", 200}}) {
    SCOPED_TRACE(testing::Message() << "perspective " << c.perspective << " -w " << c.width);
    ray_opt = RayOptions();
    ray_opt.opt_width = c.width;
    open_view({{"PerspFlag", c.perspective}, {"EyePoint", "30 -10 20"}});
    ASSERT_NE(ray_tessellation_context(), nullptr);
    ASSERT_EQ(camera_select_function(), 1);
    const double pixels[][2] = {{ray_image.width / 2.0, ray_image.height / 2.0},
                                {0, 0},
                                {ray_image.width - 1.0, 17.5},
                                {3.25, ray_image.height - 1.0}};
    for (const auto& px : pixels) {
      double origin[3], direction[3];
      ray_camera.function(px[0], px[1], origin, direction);
      for (double t : {2000.0, 5000.0}) {
        const double p[3] = {origin[0] + t * direction[0], origin[1] + t * direction[1],
                             origin[2] + t * direction[2]};
        double seen[2];
        context_pixel(p, seen);
        EXPECT_NEAR(seen[0], px[0], 1e-6) << t;
        EXPECT_NEAR(seen[1], px[1], 1e-6) << t;
      }
    }
  }
  EXPECT_EQ(heard, "");
}

// A view that defines no image geometry leaves the context unaimed, without messages of
// the tessellation library; B-spline surfaces then make nothing.
TEST_F(PlacementTest, AViewWithoutImageGeometryLeavesTheContextUnaimed) {
  open_view({{"PerspFlag", "0"}, {"EyePoint", "0 0 0"}});
  EXPECT_EQ(ray_tessellation_context(), nullptr);
  EXPECT_EQ(heard, "");
  open_view({});
  EXPECT_NE(ray_tessellation_context(), nullptr);
}

// A design file that holds only arcs, texts, line strings and (until their classes
// exist) shapes and ellipses makes no object.
TEST_F(PlacementTest, KindsWithoutObjectsMakeNothing) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  dgnwrite::Symb s;
  open_design({dgnwrite::arc(s, 0, 90, 500, 300, identity, {100, 200, 0}),
               dgnwrite::text(s, 1, 1000, 1000, identity, {50, 50, 0}, "ABC"),
               dgnwrite::line_string(s, {{0, 0, 0}, {100, 0, 0}, {100, 100, 50}})});
  const s_grid* root = load_scene();
  EXPECT_EQ(root->object_count, 0);
}

// Shapes and ellipses of a design file become one flat object each.
TEST_F(PlacementTest, ShapesAndEllipsesBecomeFlatObjects) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  dgnwrite::Symb s;
  open_design({dgnwrite::shape(s, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 0, 0}}),
               dgnwrite::ellipse(s, 300, 200, identity, {0, 0, 0})});
  const s_grid* root = load_scene();
  std::vector<int> classes;
  for (const mos_link* node = root->objects; node; node = node->next)
    classes.push_back(node->data->class_id);
  std::sort(classes.begin(), classes.end());
  EXPECT_EQ(classes, (std::vector<int>{MOS_CLASS_SHAPE, MOS_CLASS_ELLIPSE}));
}

// A surface of poles in the plane y = 50, facing the eye: its tiles lie in that plane,
// inside the square, and cover it exactly once. Without an aimed context it makes nothing.
TEST_F(PlacementTest, BsplineSurfacesBecomeTiles) {
  open_design({dgnwrite::line(dgnwrite::Symb(), {-20, 50, -20}, {20, 50, 20})});
  create_root();
  const pwrf_point poles[4] = {{-20, 50, -20}, {20, 50, -20}, {-20, 50, 20}, {20, 50, 20}};
  const auto place = [&]() {
    place_bsurf(1, 0, 0, 0, 2, 2, 2, 2, poles, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0,
                nullptr, 0, 0);
  };
  place();
  const std::vector<const tile*> tiles = tiles_of(static_cast<s_grid*>(scene_root));
  ASSERT_GE(tiles.size(), 2u);
  double area = 0;
  for (const tile* t : tiles) {
    for (const tile_vertex* v : {t->corner0, t->corner1, t->corner2}) {
      EXPECT_EQ(v->y, 50.0f);
      EXPECT_TRUE(std::fabs(v->x) <= 20 && std::fabs(v->z) <= 20) << v->x << " " << v->z;
    }
    const double e1[2] = {t->corner1->x - t->corner0->x, t->corner1->z - t->corner0->z};
    const double e2[2] = {t->corner2->x - t->corner0->x, t->corner2->z - t->corner0->z};
    area += std::fabs(e1[0] * e2[1] - e1[1] * e2[0]) / 2;
    EXPECT_EQ(std::fabs(t->normal[1]), 1.0);
  }
  EXPECT_NEAR(area, 40.0 * 40.0, 1e-6);
  EXPECT_EQ(heard, "");

  // The same surface under a view that cannot aim the context.
  open_design({dgnwrite::line(dgnwrite::Symb(), {-20, 50, -20}, {20, 50, 20})},
              {{"PerspFlag", "0"}, {"EyePoint", "0 0 0"}});
  const int64_t before = static_cast<s_grid*>(scene_root)->object_count;
  place();
  EXPECT_EQ(static_cast<s_grid*>(scene_root)->object_count, before);
}

// Revolved complex shapes become tiles only when their profile holds B-spline pieces and
// the context is aimed; otherwise they are split into pieces (a line piece becomes a cone).
TEST_F(PlacementTest, RevolvedComplexShapesBecomeTilesOnlyWithBsplinePieces) {
  // A full turn about z through the origin: centre, x axis, y axis, radii, angles.
  const pwrf_point axis[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 6.283185307179586, 0}};
  // A straight profile at radius 10 from z = 0 to 30, once as a line and once as a
  // B-spline of order 2 (header: order, poles, knots; the knots packed three an entry).
  pwrf_point line_points[2] = {{10, 0, 0}, {10, 0, 30}};
  char line_codes[] = "pp";
  pwrf_point spline_points[5] = {{2, 2, 4}, {10, 0, 0}, {10, 0, 30}, {0, 0, 1}, {1, 0, 0}};
  char spline_codes[] = "bppkk";
  PWRF_GEOMBUF line{2, 2, line_points, line_codes};
  PWRF_GEOMBUF spline{5, 5, spline_points, spline_codes};
  PWRF_CPLXHEAD head{};
  head.level = 1;
  struct Case {
    const char* what;
    const char* eye;  // of the view: "0 0 0" cannot aim the context
    PWRF_GEOMBUF* profile;
    bool tiles;
    int cones;
  };
  const Case cases[] = {{"line, aimed", "0 -200 15", &line, false, 1},
                        {"B-spline, aimed", "0 -200 15", &spline, true, 0},
                        {"B-spline, not aimed", "0 0 0", &spline, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_view({{"PerspFlag", "0"}, {"EyePoint", c.eye}});
    create_root();
    tile_place_rev_cplx(&head, 18, 0, c.profile, nullptr, axis);
    const std::vector<const tile*> tiles = tiles_of(static_cast<s_grid*>(scene_root));
    EXPECT_EQ(static_cast<s_grid*>(scene_root)->object_count, int64_t(tiles.size()) + c.cones);
    if (!c.tiles) {
      EXPECT_TRUE(tiles.empty());
      continue;
    }
    ASSERT_GE(tiles.size(), 8u);
    for (const tile* t : tiles)
      for (const tile_vertex* v : {t->corner0, t->corner1, t->corner2}) {
        EXPECT_NEAR(std::hypot(v->x, v->y), 10.0, 1e-4);
        EXPECT_TRUE(v->z >= 0 && v->z <= 30) << v->z;
      }
  }
  EXPECT_EQ(heard, "");
}

// Runs a Python script with ezdxf in dir; false (with the reason) when that cannot be done.
bool make_with_ezdxf(const std::string& dir, const std::string& script, std::string* why) {
  if (access("/usr/bin/python3", X_OK) != 0) return *why = "/usr/bin/python3 is missing", false;
  std::ofstream(dir + "/make.py") << "import sys\ntry:\n    import ezdxf\nexcept ImportError:\n"
                                     "    sys.exit(77)\n"
                                  << script;
  const int status = std::system(("cd '" + dir + "' && /usr/bin/python3 make.py").c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return *why = "python3-ezdxf is missing", false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return *why = "the script failed", false;
  return true;
}

// A polyface mesh of triangles: each face reaches place_facet and becomes one tile at the
// face's corners (drawing units times 10^6) with unit tangents whose B x A is the corner's
// normal, also for a face whose normal lies along x; a degenerate face makes none.
TEST_F(PlacementTest, PolyfaceFacetsBecomeTiles) {
  using Face = std::array<std::array<double, 3>, 3>;
  const std::vector<Face> faces = {{{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}},
                                   {{{2, 0, 0}, {2, 3, 1}, {0, 3, 0}}},
                                   {{{0, 0, 0}, {0, 3, 0}, {0.5, 1, 4}}},
                                   {{{5, 0, 0}, {5, 1, 0}, {5, 0, 1}}},   // normal along x
                                   {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};  // no area
  constexpr size_t kFaces = 4;
  std::string script = "doc = ezdxf.new('R12')\nmesh = doc.modelspace().add_polyface()\n";
  for (const Face& f : faces) {
    script += "mesh.append_face([";
    for (const auto& p : f)
      script += "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                std::to_string(p[2]) + "),";
    script += "])\n";
  }
  script += "mesh.optimize()\ndoc.saveas('facets.dxf')\n";
  std::string why;
  if (!make_with_ezdxf(dir_.path(), script, &why)) GTEST_SKIP() << why;
  const std::string path = dir_.path() + "/facets.dxf";
  ASSERT_TRUE(pwrf_open(&ray_design.file, path.c_str()));
  real rotation[9], eye[3], pixels[3], sun[3], ambient, fog;
  int32_t width, height, background;
  ASSERT_NE(pwrf_pass1(ray_design.file, rotation, eye, pixels, &width, &height, sun, &ambient,
                       &fog, &background),
            0);
  const s_grid* root = load_scene();
  const std::vector<const tile*> tiles = tiles_of(root);
  ASSERT_EQ(tiles.size(), kFaces);
  EXPECT_EQ(root->object_count, int64_t(kFaces));
  // Each face is one tile, its corners in the face's order (any rotation of it).
  std::vector<bool> found(kFaces, false);
  for (const tile* t : tiles) {
    const tile_vertex* c[3] = {t->corner0, t->corner1, t->corner2};
    for (const tile_vertex* v : c) {
      EXPECT_NEAR(vec3::length(v->A), 1.0f, 1e-6f);
      EXPECT_NEAR(vec3::length(v->B), 1.0f, 1e-6f);
      EXPECT_NEAR(vec3::dot(v->A, v->B), 0.0f, 1e-6f);
    }
    if (c[0]->x == 5e6f) {  // the face of its own, flat: B x A is its normal, along x
      for (const tile_vertex* v : c) {
        float n[3];
        vec3::cross(v->B, v->A, n);
        EXPECT_NEAR(std::fabs(n[0]), 1.0f, 1e-6f);
      }
    }
    for (size_t f = 0; f < kFaces; ++f)
      for (int r = 0; r < 3; ++r) {
        bool same = true;
        for (int i = 0; i < 3; ++i) {
          const auto& p = faces[f][(i + r) % 3];
          same = same && c[i]->x == float(p[0] * 1e6) && c[i]->y == float(p[1] * 1e6) &&
                 c[i]->z == float(p[2] * 1e6);
        }
        if (same) found[f] = true;
      }
  }
  for (size_t f = 0; f < kFaces; ++f) EXPECT_TRUE(found[f]) << "face " << f;
}

}  // namespace
