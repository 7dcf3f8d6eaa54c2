// The shading of hits: each light kind's share at a point, shadow rays filtered by the
// objects in the way (opaque, transparent, materials that cast no shadow), the shading
// model's terms, reflection and transmission with their thresholds and bounce limits,
// the environment on a miss, fog, refraction, and the base class's texture helpers.
// Expected values are worked out by hand from the lighting formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pen/pen.h"
#include "ray/camera.h"
#include "ray/graphic.h"
#include "ray/image.h"
#include "ray/lights.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/shading.h"
#include "ray/tests/mos_support.h"
#include "ray/tile.h"
#include "util/qzvals.h"
#include "util/vec3.h"

namespace {

constexpr int kLevel = 1;  // the level of every test element (atom id = level)

// A material: the default material's coefficients in another colour.
SYMBOLOGY material(double r, double g, double b) {
  SYMBOLOGY s = graphic_default_material()->symbology;
  vec3::set(s.color, r, g, b);
  return s;
}

// A material lit only by the ambient level: its colour times the ambient sum.
SYMBOLOGY glowing(double r, double g, double b) {
  SYMBOLOGY s = material(r, g, b);
  s.ambient = 1.0;
  s.diffuse = s.specular = 0.0;
  return s;
}

// A material with no light of its own.
SYMBOLOGY dark() {
  SYMBOLOGY s = material(1, 1, 1);
  s.ambient = s.diffuse = s.specular = 0.0;
  return s;
}

PWRF_LIGHT* new_light(uint16_t kind, double r, double g, double b) {
  auto* l = static_cast<PWRF_LIGHT*>(std::calloc(1, sizeof(PWRF_LIGHT)));
  l->type_flags = kind;
  l->red = r;
  l->green = g;
  l->blue = b;
  l->levels_lo = l->levels_hi = 0xFFFFFFFFu;
  return l;
}

struct Rgb {
  double c[3];
};

void expect_rgb(const double got[3], const Rgb& want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want.c[k], 1e-6) << what << " channel " << k;
}

class ShadingTest : public testing::Test {
 protected:
  void SetUp() override {
    register_object_classes();
    ray_opt = RayOptions();
    qz_values_reset();
    set_rendering_parameter_defaults();
    ray_camera = RayCamera();
    enviro_reset();
    tiler_set_dispatch(&ray_tiler_dispatch, nullptr);
    const double lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
    ASSERT_EQ(ray_create_scene(lo, hi), 1);
    keep_grid(scene_root);
    ray_set_light_list(nullptr);
    set_ambient_light(0.0);
    set_exposure_scale();
    set_inside_flag(0);
  }
  void TearDown() override {
    ray_set_light_list(nullptr);
    set_ambient_light(0.0);
  }

  PEN_ATOM* atom(const SYMBOLOGY& s) {
    atoms.push_back(std::make_unique<PEN_ATOM>());
    PEN_ATOM* a = atoms.back().get();
    a->id = kLevel;
    a->symbology = s;
    a->next = nullptr;
    return a;
  }

  // The square centre +- e1 +- e2 as two tiles of the material.
  void square(const double centre[3], const double e1[3], const double e2[3], PEN_ATOM* a) {
    TILE_VERTEX v[4]{};
    const int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) {
        v[i].pos[k] = centre[k] + signs[i][0] * e1[k] + signs[i][1] * e2[k];
        v[i].udir[k] = e2[k];
        v[i].vdir[k] = e1[k];
      }
    }
    TILE_VERTEX t0[3] = {v[0], v[1], v[2]}, t1[3] = {v[0], v[2], v[3]};
    make_tile(nullptr, a, &t0[0], &t0[1], &t0[2]);
    make_tile(nullptr, a, &t1[0], &t1[1], &t1[2]);
  }
  // A horizontal square of side 100 at height z.
  void floor_at(double z, PEN_ATOM* a) {
    // Off centre, so that no test ray meets the diagonal the two tiles share.
    const double c[3] = {0.3, 0.2, z}, e1[3] = {50, 0, 0}, e2[3] = {0, 50, 0};
    square(c, e1, e2, a);
  }

  void lights(std::initializer_list<PWRF_LIGHT*> list) {
    PWRF_LIGHT* head = nullptr;
    for (auto it = std::rbegin(list); it != std::rend(list); ++it) {
      (*it)->next = head;
      head = *it;
    }
    ray_set_light_list(head);
  }

  // The light sums at the origin, normal +z, seen from above.
  light_sums sums_at_origin() {
    light_sums s{};
    s.exponent = 1;
    vec3::set(s.normal, 0.0, 0.0, 1.0);
    vec3::set(s.direction, 0.0, 0.0, -1.0);
    s.eps = 0.0005;
    s.atom_id = kLevel;
    illuminate_lights(&s);
    return s;
  }

  // The shaded colour of the first hit of a ray; false on a miss.
  bool shade(const double origin[3], const double direction[3], double colour[3]) {
    double t_min = 1e-6, t_best = 1e38;
    mos_object* hit_object = nullptr;
    mos_hit hit{};
    mos_intersect(scene_root, &t_min, &t_best, origin, direction, &hit_object, &hit);
    if (!hit_object) return false;
    vec3::set(colour, 0.0, 0.0, 0.0);
    mos_illuminate(hit_object, colour, origin, direction, &hit);
    return true;
  }

  // The colour of the floor's point at the origin, seen from (-10, 0, 10).
  bool shade_floor_at_45_degrees(double colour[3]) {
    const double origin[3] = {-10, 0, 10};
    double d[3] = {1, 0, -1};
    vec3::normalize(d);
    return shade(origin, d, colour);
  }

  std::vector<std::unique_ptr<PEN_ATOM>> atoms;
};

// Each light kind's share at the origin (normal +z, viewed straight down, exponent 1).
TEST_F(ShadingTest, EachLightKindAddsItsShare) {
  ray_preprocess_scene();
  const double r125 = std::sqrt(125.0), r200 = std::sqrt(200.0);
  struct Case {
    const char* what;
    uint16_t kind;
    double location[3], direction[3], radius, cos_cone, cos_inner;
    int dispersion;
    Rgb diffuse, specular;
  };
  const double spot_s = 10 / r125;  // cosine of the hit off a spot's axis
  const Case cases[] = {
      {"point overhead", PWRF_LT_POINT, {0, 0, 10}, {}, 0, 0, 0, 0, {255, 255, 255}, {255, 255, 255}},
      // L = (0, 10, 10) / 14.14: c = 0.7071; the mirrored light makes h = 0.7071.
      {"point at 45 degrees", PWRF_LT_POINT, {0, 10, 10}, {}, 0, 0, 0, 0,
       {255 * 10 / r200, 255 * 10 / r200, 255 * 10 / r200},
       {255 * 10 / r200, 255 * 10 / r200, 255 * 10 / r200}},
      {"directional", PWRF_LT_VECTOR, {}, {0, 0, -1}, 0, 0, 0, 0, {255, 255, 255}, {255, 255, 255}},
      {"directional from behind", PWRF_LT_VECTOR, {}, {0, 0, 1}, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
      {"spot on its axis", PWRF_LT_POINT | PWRF_LT_SPOT, {0, 0, 10}, {0, 0, -1}, 0, std::cos(0.2),
       0, 5, {255, 255, 255}, {255, 255, 255}},
      // Off the axis by s = 0.8944: outside a cone of cosine 0.9 ...
      {"spot outside its cone", PWRF_LT_POINT | PWRF_LT_SPOT, {5, 0, 10}, {0, 0, -1}, 0, 0.9, 0, 0,
       {0, 0, 0}, {0, 0, 0}},
      // ... inside one of 0.8, with falloff s^2 and incidence c = s.
      {"spot inside its cone", PWRF_LT_POINT | PWRF_LT_SPOT, {5, 0, 10}, {0, 0, -1}, 0, 0.8, 0, 2,
       {255 * spot_s * spot_s * spot_s, 255 * spot_s * spot_s * spot_s, 255 * spot_s * spot_s * spot_s},
       {}},
      {"spot of dispersion 0 lights its cone evenly", PWRF_LT_POINT | PWRF_LT_SPOT, {5, 0, 10},
       {0, 0, -1}, 0, 0.8, 0, 0, {255 * spot_s, 255 * spot_s, 255 * spot_s}, {}},
      // The ring spot ramps from 0 at 0.8 to 1 at 0.95.
      {"ring spot in its ramp", PWRF_LT_POINT | PWRF_LT_CELL_SPOT, {5, 0, 10}, {0, 0, -1}, 0, 0.8,
       0.95, 0,
       {255 * (spot_s - 0.8) / 0.15 * spot_s, 255 * (spot_s - 0.8) / 0.15 * spot_s,
        255 * (spot_s - 0.8) / 0.15 * spot_s},
       {}},
      {"ring spot inside its full cone", PWRF_LT_POINT | PWRF_LT_CELL_SPOT, {5, 0, 10}, {0, 0, -1},
       0, 0.8, 0.85, 0, {255 * spot_s, 255 * spot_s, 255 * spot_s}, {}},
      {"falloff radius / distance", PWRF_LT_POINT | PWRF_LT_R1, {0, 0, 10}, {}, 2, 0, 0, 0,
       {51, 51, 51}, {51, 51, 51}},
      {"falloff squared", PWRF_LT_POINT | PWRF_LT_R2, {0, 0, 10}, {}, 2, 0, 0, 0,
       {10.2, 10.2, 10.2}, {10.2, 10.2, 10.2}},
      {"falloff 1 / (distance / radius + 1)", PWRF_LT_POINT | PWRF_LT_ATTENUATED, {0, 0, 10}, {},
       2, 0, 0, 0, {42.5, 42.5, 42.5}, {42.5, 42.5, 42.5}},
      // A light on the surface counts as one unit away.
      // L = (0, 0, 0.5) keeps its length: c = h = 0.5, and f = 2^2 / 1.
      {"light nearer than one unit", PWRF_LT_POINT | PWRF_LT_R2, {0, 0, 0.5}, {}, 2, 0, 0, 0,
       {510, 510, 510}, {510, 510, 510}},
      // Inside a ball light's radius: full light from any side, no cosine.
      {"inside a ball light", PWRF_LT_POINT | PWRF_LT_LUMINAIRE, {0, 0, -1}, {}, 2, 0, 0, 0,
       {255, 255, 255}, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PWRF_LIGHT* l = new_light(c.kind, 1, 1, 1);
    vec3::copy(l->location, c.location);
    vec3::copy(l->direction, c.direction);
    l->radius = c.radius;
    l->radius_sq = c.radius * c.radius;
    l->cos_half_cone = c.cos_cone;
    l->cos_inner = c.cos_inner;
    l->dispersion = int16_t(c.dispersion);
    lights({l});
    const light_sums s = sums_at_origin();
    expect_rgb(s.diffuse, c.diffuse, "diffuse");
    if (c.specular.c[0] != 0 || c.diffuse.c[0] == 0) expect_rgb(s.specular, c.specular, "specular");
    expect_rgb(s.ambient, {{0, 0, 0}}, "ambient");
  }
}

// The level masks, ambient lights, the sun under -n and the flashlight.
TEST_F(ShadingTest, LevelsAmbientSunAndFlashlight) {
  ray_preprocess_scene();
  // Level 1 is bit 0 of the first mask word; a light off that level adds nothing, not
  // even to the ambient sum.
  PWRF_LIGHT* off_level = new_light(PWRF_LT_AMBIENT | PWRF_LT_POINT, 1, 1, 1);
  vec3::set(off_level->location, 0.0, 0.0, 10.0);
  off_level->levels_lo = ~1u;
  lights({off_level});
  set_ambient_light(0.2);
  light_sums s = sums_at_origin();
  expect_rgb(s.ambient, {{51, 51, 51}}, "ambient level only");
  expect_rgb(s.diffuse, {{0, 0, 0}}, "no diffuse");

  // An ambient light adds I x c to the ambient sum, not to the diffuse one.
  PWRF_LIGHT* ambient = new_light(PWRF_LT_AMBIENT | PWRF_LT_POINT, 0.5, 0.5, 0.5);
  vec3::set(ambient->location, 0.0, 10.0, 10.0);
  lights({ambient});
  s = sums_at_origin();
  const double c = 10 / std::sqrt(200.0);
  expect_rgb(s.ambient, {{51 + 127.5 * c, 51 + 127.5 * c, 51 + 127.5 * c}}, "ambient light");
  expect_rgb(s.diffuse, {{0, 0, 0}}, "ambient light is not diffuse");
  expect_rgb(s.specular, {{0, 0, 0}}, "ambient light has no highlight");
  set_ambient_light(0.0);

  // The view's sun: gone under -n, other lights unaffected.
  PWRF_LIGHT* sun = new_light(PWRF_LT_SUN | PWRF_LT_VECTOR, 1, 1, 1);
  vec3::set(sun->direction, 0.0, 0.0, -1.0);
  PWRF_LIGHT* lamp = new_light(PWRF_LT_POINT | PWRF_LT_R1, 1, 1, 1);
  vec3::set(lamp->location, 0.0, 0.0, 10.0);
  lamp->radius = 1.0;
  lights({sun, lamp});
  expect_rgb(sums_at_origin().diffuse, {{280.5, 280.5, 280.5}}, "sun and lamp");
  ray_opt.opt_flags |= RAY_NO_SUN;
  expect_rgb(sums_at_origin().diffuse, {{25.5, 25.5, 25.5}}, "lamp alone under -n");
  ray_opt.opt_flags &= ~RAY_NO_SUN;

  // -f 255 without other lights: a white light at the eye, 10 units above.
  ray_set_light_list(nullptr);
  vec3::set(ray_camera.eye, 0.0, 0.0, 10.0);
  set_flashlight(255.0);
  expect_rgb(sums_at_origin().diffuse, {{255, 255, 255}}, "flashlight");
  EXPECT_EQ(ray_light_list()->type_flags, 0x085);
}

// Shadow rays: an opaque square between the light and the hit darkens it when its
// material's `shadows` setting is on; a transparent pane filters the light by its
// transmission and colour; faint lights and lights that cast no shadow trace none.
TEST_F(ShadingTest, ShadowsFollowTheMaterialsShadowsSetting) {
  struct Case {
    const char* what;
    int shadows;         // the material's `shadows` setting (SYMB_SHADOWS)
    double transmit;     // of the square in the way
    double colour[3];    // of the square in the way
    uint16_t light_kind;
    double light;        // the light's colour, all channels
    Rgb diffuse;
  };
  const Case cases[] = {
      {"opaque, shadows on", 1, 0.0, {1, 1, 1}, PWRF_LT_POINT, 1, {0, 0, 0}},
      {"opaque, shadows off", 0, 0.0, {1, 1, 1}, PWRF_LT_POINT, 1, {255, 255, 255}},
      {"transparent pane filters by its colour", 1, 0.5, {1, 0.5, 0.2}, PWRF_LT_POINT, 1,
       {127.5, 63.75, 25.5}},
      {"light that casts no shadow", 1, 0.0, {1, 1, 1}, PWRF_LT_POINT | PWRF_LT_NO_SHADOW, 1,
       {255, 255, 255}},
      // 255 x 0.003 = 0.765: at most one level, so no shadow ray is traced.
      {"faint light traces no shadow ray", 1, 0.0, {1, 1, 1}, PWRF_LT_POINT, 0.003,
       {0.765, 0.765, 0.765}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SYMBOLOGY blocker = material(c.colour[0], c.colour[1], c.colour[2]);
    blocker.transmit = c.transmit;
    if (c.shadows) blocker.flags |= SYMB_SHADOWS;
    const double centre[3] = {1.1, 0.7, 5}, e1[3] = {3, 0, 0}, e2[3] = {0, 3, 0};
    square(centre, e1, e2, atom(blocker));
    ray_preprocess_scene();
    PWRF_LIGHT* l = new_light(c.light_kind, c.light, c.light, c.light);
    vec3::set(l->location, 0.0, 0.0, 10.0);
    lights({l});
    expect_rgb(sums_at_origin().diffuse, c.diffuse, "diffuse");
  }
}

// Two panes in the way multiply the filter twice; a ball light's shadow ray ends at its
// surface, so a pane inside the ball casts no shadow.
TEST_F(ShadingTest, ShadowFilterMultipliesAndBallLightsEndAtTheirSurface) {
  SYMBOLOGY pane = material(1, 0.5, 1);
  pane.transmit = 0.5;
  pane.flags |= SYMB_SHADOWS;
  PEN_ATOM* a = atom(pane);
  const double e1[3] = {3, 0, 0}, e2[3] = {0, 3, 0};
  const double c1[3] = {1.1, 0.7, 3}, c2[3] = {1.1, 0.7, 6}, c3[3] = {1.1, 0.7, 9.5};
  square(c1, e1, e2, a);
  square(c2, e1, e2, a);
  square(c3, e1, e2, a);
  ray_preprocess_scene();
  PWRF_LIGHT* l = new_light(PWRF_LT_POINT | PWRF_LT_LUMINAIRE, 1, 1, 1);
  vec3::set(l->location, 0.0, 0.0, 10.0);
  l->radius = 1.0;
  l->radius_sq = 1.0;
  lights({l});
  // The panes at 3 and 6 filter (0.5, 0.25, 0.5) each; the one at 9.5 lies in the ball.
  expect_rgb(sums_at_origin().diffuse, {{63.75, 15.9375, 63.75}}, "two panes");
}

// The shading model's sum: specular colour x specular x Ss + colour x (ambient Sa +
// diffuse Sd), with the specular exponent from the finish.
TEST_F(ShadingTest, ShadingModelAddsItsTerms) {
  struct Case {
    const char* what;
    double finish;
    double light_direction[3];
    Rgb colour;
  };
  // Light from (0, 1, 1) / sqrt 2: c = 0.7071, and the mirrored light makes h = c.
  const double c = std::sqrt(0.5), h = c;
  const Case cases[] = {
      {"light straight down", 0.0, {0, 0, -1}, {{255, 102, 102}}},
      {"finish 0 gives exponent 1", 0.0, {0, -c, -c}, {{102 * h + 153 * c, 102 * h, 102 * h}}},
      {"finish 1 gives exponent 15", 1.0, {0, -c, -c},
       {{102 * std::pow(h, 15) + 153 * c, 102 * std::pow(h, 15), 102 * std::pow(h, 15)}}},
      {"a finish past any exponent gives the sharpest highlight", 1e30, {0, -c, -c}, {{153 * c, 0, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    SYMBOLOGY red = material(1, 0, 0);
    red.finish = k.finish;
    floor_at(0, atom(red));
    ray_preprocess_scene();
    PWRF_LIGHT* l = new_light(PWRF_LT_VECTOR, 1, 1, 1);
    vec3::copy(l->direction, k.light_direction);
    lights({l});
    set_ambient_light(0.0);
    const double origin[3] = {0, 0, 90}, down[3] = {0, 0, -1};
    double colour[3];
    ASSERT_TRUE(shade(origin, down, colour));
    expect_rgb(colour, k.colour, "colour");
    // Seen from below with the light mirrored below, the back face is shaded the same:
    // its normals are turned to the eye's side.
    l->direction[2] = -l->direction[2];
    const double below[3] = {0, 0, -90}, up[3] = {0, 0, 1};
    ASSERT_TRUE(shade(below, up, colour));
    expect_rgb(colour, k.colour, "back face");
  }
}

// Fog keeps (3.3 / (2 t / fog + 3.3))^4 of the colour; none without a fog distance.
TEST_F(ShadingTest, FogScalesTheColourByDistance) {
  EXPECT_EQ(ray_fog_factor(1234.0, 0.0), 1.0);
  EXPECT_NEAR(ray_fog_factor(45.0, 90.0), std::pow(3.3 / 4.3, 4), 1e-12);
  floor_at(0, atom(glowing(1, 0.5, 0)));
  ray_preprocess_scene();
  set_ambient_light(1.0);
  const double origin[3] = {0, 0, 90}, down[3] = {0, 0, -1};
  double colour[3];
  ray_camera.fog = 90.0;  // the hit at t = 90 keeps (3.3 / 5.3)^4
  ASSERT_TRUE(shade(origin, down, colour));
  const double f = std::pow(3.3 / 5.3, 4);
  double bg[3];
  ray_background(bg);
  expect_rgb(colour, {{255 * f + bg[0] * (1 - f), 127.5 * f + bg[1] * (1 - f), bg[2] * (1 - f)}},
             "fogged");
  ray_camera.fog = 0.0;
  ASSERT_TRUE(shade(origin, down, colour));
  expect_rgb(colour, {{255, 127.5, 0}}, "clear");
}

// A mirror on the floor seen at 45 degrees shows a coloured square; with two mirrors the
// bounce limit decides whether the second one's reflection is traced.
TEST_F(ShadingTest, ReflectionsStopAtTheBounceLimit) {
  SYMBOLOGY mirror = dark();
  mirror.reflect = 1.0;
  struct Case {
    const char* what;
    bool second_mirror;
    int bounces;
    Rgb colour;
  };
  const Case cases[] = {
      {"mirror shows the red wall", false, 1, {{255, 0, 0}}},
      {"mirror in a mirror: one reflection only", true, 1, {{0, 0, 0}}},
      {"two bounces reach the green ceiling", true, 2, {{0, 255, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    QZ_rfl_bnc = k.bounces;
    floor_at(0, atom(mirror));
    // The wall at x = 20 faces the floor's reflection; the ceiling at z = 60 faces the wall's.
    const double wall[3] = {20, 0, 30}, wall_e1[3] = {0, 0, 25}, wall_e2[3] = {0, 40, 0};
    square(wall, wall_e1, wall_e2, atom(k.second_mirror ? mirror : glowing(1, 0, 0)));
    const double ceiling[3] = {-20, 0, 60}, ceiling_e1[3] = {15, 0, 0}, ceiling_e2[3] = {0, 15, 0};
    square(ceiling, ceiling_e1, ceiling_e2, atom(glowing(0, 1, 0)));
    ray_preprocess_scene();
    set_ambient_light(1.0);
    double colour[3];
    ASSERT_TRUE(shade_floor_at_45_degrees(colour));
    expect_rgb(colour, k.colour, "colour");
    EXPECT_EQ(get_trace_depth(), 0);
  }
}

// A reflected ray that misses shows the environment undivided by the exposure scale, a
// transmitted ray that misses shows it divided.
TEST_F(ShadingTest, MissesTakeTheEnvironment) {
  QZ_bg = 0x406080;
  ray_camera.brightness = 2.0;
  set_exposure_scale();
  ASSERT_EQ(ray_exposure_scale(), 2.0);
  struct Case {
    const char* what;
    double reflect, transmit;
    Rgb colour;
  };
  const Case cases[] = {
      {"reflected miss, undivided", 1.0, 0.0, {{64, 96, 128}}},
      {"transmitted miss, divided by the exposure", 0.0, 1.0, {{32, 48, 64}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    QZ_bg = 0x406080;
    ray_camera.brightness = 2.0;
    set_exposure_scale();
    SYMBOLOGY s = dark();
    s.reflect = k.reflect;
    s.transmit = k.transmit;
    floor_at(0, atom(s));
    ray_preprocess_scene();
    double colour[3];
    ASSERT_TRUE(shade_floor_at_45_degrees(colour));
    expect_rgb(colour, k.colour, "colour");
  }
}

// Transmission: a pane of transmit 0.1 (the threshold) traces no ray, 0.11 does; the
// transmitted colour is the pane's colour times what lies behind; refracting panes
// toggle the inside flag at every hit.
TEST_F(ShadingTest, TransmissionThresholdAndInsideFlag) {
  struct Case {
    const char* what;
    double transmit, refract;
    int panes;
    Rgb colour;
    int inside_after;
  };
  const Case cases[] = {
      {"at the threshold", 0.1, 1.0, 1, {{0, 0, 0}}, 0},
      {"above the threshold", 0.11, 1.0, 1, {{0.11 * 255, 0, 0}}, 0},
      {"one refracting pane enters", 1.0, 1.5, 1, {{255, 0, 0}}, 1},
      {"two refracting panes enter and leave", 1.0, 1.5, 2, {{255, 0, 0}}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    SYMBOLOGY pane = dark();
    pane.transmit = k.transmit;
    pane.refract = k.refract;
    PEN_ATOM* a = atom(pane);
    floor_at(20, a);
    if (k.panes == 2) floor_at(10, a);
    floor_at(0, atom(glowing(1, 0, 0)));
    ray_preprocess_scene();
    set_ambient_light(1.0);
    const double origin[3] = {0, 0, 90}, down[3] = {0, 0, -1};
    double colour[3];
    ASSERT_TRUE(shade(origin, down, colour));
    expect_rgb(colour, k.colour, "colour");
    EXPECT_EQ(get_inside_flag(), k.inside_after);
    EXPECT_EQ(get_trace_depth(), 0);
  }
}

// refract_ray: the mirror direction, Snell's law on the tangential part, the weight
// 0.7 |d . N| + 0.3, and total internal reflection.
TEST_F(ShadingTest, RefractRay) {
  struct Case {
    const char* what;
    double d[3], n_from, n_to;
    int result;
    double r[3], t[3], kt;
  };
  const double s30 = 0.5, c30 = std::sqrt(0.75);
  const Case cases[] = {
      {"normal incidence", {0, 0, -1}, 1.0, 1.5, 1, {0, 0, 1}, {0, 0, -1}, 1.0},
      {"30 degrees into glass", {s30, 0, -c30}, 1.0, 1.5, 1, {s30, 0, c30},
       {s30 / 1.5, 0, -std::sqrt(1 - s30 * s30 / 2.25)}, 0.7 * c30 + 0.3},
      {"grazing exit: total internal reflection", {0.8, 0, -0.6}, 1.5, 1.0, 0, {0.8, 0, 0.6},
       {0.8, 0, -0.6}, 0.0},
  };
  const double n[3] = {0, 0, 1};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    double r[3], t[3], kt = -1;
    EXPECT_EQ(refract_ray(k.d, n, k.n_from, k.n_to, r, t, &kt), k.result);
    expect_rgb(r, {{k.r[0], k.r[1], k.r[2]}}, "mirror");
    expect_rgb(t, {{k.t[0], k.t[1], k.t[2]}}, "transmitted");
    EXPECT_NEAR(kt, k.kt, 1e-12);
  }
}

// Without -d a the transmitted weight is 1 whatever the angle; with it, the ray entering
// a refracting pane at 60 degrees from its normal weighs 0.7 x 0.5 + 0.3.
TEST_F(ShadingTest, AngleTransmissionWeightOnlyWithDebugLetterA) {
  for (bool angle : {false, true}) {
    SCOPED_TRACE(angle ? "-d a" : "plain");
    SetUp();
    if (angle) ray_opt.opt_flags |= RAY_ANGLE_TRANSMIT;
    SYMBOLOGY pane = dark();
    pane.transmit = 1.0;
    pane.refract = 1.5;
    floor_at(10, atom(pane));
    floor_at(0, atom(glowing(1, 1, 1)));
    ray_preprocess_scene();
    set_ambient_light(1.0);
    const double origin[3] = {0, 0, 20};
    const double d[3] = {std::sqrt(0.75), 0, -0.5};
    double colour[3];
    ASSERT_TRUE(shade(origin, d, colour));
    const double w = angle ? 0.7 * 0.5 + 0.3 : 1.0;
    expect_rgb(colour, {{255 * w, 255 * w, 255 * w}}, "colour");
  }
}

// texture_transform and the packed surface colour.
TEST_F(ShadingTest, TextureTransformAndTextureColour) {
  const double pu[3] = {1, 0, 0}, pv[3] = {0, 1, 0};
  const double m[6] = {2, 0, 1, 0, 3, 0};
  double s, t, ps[3], pt[3];
  texture_transform(pu, pv, m, 0.5, 0.25, &s, &t, ps, pt);
  EXPECT_EQ(s, 2.0);
  EXPECT_EQ(t, 0.75);
  expect_rgb(ps, {{3, 0, 0}}, "Ps");
  expect_rgb(pt, {{0, 2, 0}}, "Pt");
  // An infinite tangent times a zero coefficient is left out, not a NaN.
  const double inf = HUGE_VAL;
  const double pv_inf[3] = {0, inf, 0};
  texture_transform(pu, pv_inf, m, 0.5, 0.25, &s, &t, ps, pt);
  expect_rgb(ps, {{3, 0, 0}}, "Ps with an infinite Pv");

  floor_at(0, atom(material(1, 0.5, 0.25)));
  ray_preprocess_scene();
  const double origin[3] = {0, 0, 90}, down[3] = {0, 0, -1};
  double t_min = 1e-6, t_best = 1e38;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  mos_intersect(scene_root, &t_min, &t_best, origin, down, &hit_object, &hit);
  ASSERT_NE(hit_object, nullptr);
  uint32_t packed = 0;
  mos_texture_color(hit_object, &packed, origin, down, &hit);
  EXPECT_EQ(packed, 0xFF7F3Fu);
}

}  // namespace
