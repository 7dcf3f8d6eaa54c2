// Illumination: each light type against values worked out by hand for a flat surface
// facing the eye, the highlight exponent, the colour conversion, transmission, fog and
// the flags a sample record gets.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scanshade/frames.h"
#include "scanshade/illum.h"
#include "scanshade/scan.h"
#include "scanshade/zbuffer.h"
#include "util/qzvals.h"

namespace {

// A surface in the plane z = 0 with u along x and v along y; the face normal comes from
// the test so that the back side can be tried.
float face_z = 1.0f;
void flat_surface(void*, float, float, float, float* u, float* v, float U[3], float V[3],
                  float normal[3]) {
  *u = 0.25f;
  *v = 0.75f;
  const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    U[i] = a[i];
    V[i] = b[i];
    normal[i] = 0.0f;
  }
  normal[2] = face_z;
}

void identity(float m[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

struct Material {
  float colour[3] = {1, 1, 1};
  float ambient = 0, diffuse = 1, specular = 0, finish = 0, transmit = 0;
  int pen = -1;
};

PEN_ATOM make_atom(const Material& m, int level = 5) {
  PEN_ATOM atom{};
  atom.id = (7 << 6) | level;
  SYMBOLOGY& s = atom.symbology;
  for (int i = 0; i < 3; ++i) {
    s.color[i] = m.colour[i];
    s.specular_color[i] = 1.0f;
  }
  s.ambient = m.ambient;
  s.diffuse = m.diffuse;
  s.specular = m.specular;
  s.finish = m.finish;
  s.transmit = m.transmit;
  s.bump_id = -1;
  s.pen = m.pen;
  s.tex_matrix[0] = s.tex_matrix[4] = s.tex_matrix[8] = 1.0f;
  return atom;
}

PWRF_LIGHT make_light(uint16_t flags, float x, float y, float z, float intensity = 1.0f) {
  PWRF_LIGHT l{};
  l.type_flags = flags;
  l.location[0] = x;
  l.location[1] = y;
  l.location[2] = z;
  l.red = l.green = l.blue = intensity;
  l.levels_lo = l.levels_hi = 0xFFFFFFFFu;
  return l;
}

class IllumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opt_reset();
    qz_values_reset();
    // Screen and world coincide; the eye looks along +z in parallel projection.
    identity(QZ_p_toworld);
    identity(QZ_p_toscreen);
    std::memset(QZ_view, 0, sizeof QZ_view);
    QZ_view[0][0] = QZ_view[1][1] = QZ_view[2][2] = 1.0f;
    QZ_perspect = 0;
    QZ_brightness = 1.0f;
    QZ_fog = 0.0f;
    QZ_rfl_thrsh = 1.0f;
    face_z = 1.0f;
    place_ambient(0.0);
    image.lights = nullptr;
    image.fog[0] = image.fog[1] = image.fog[2] = 0;
    zbt = ZBT();
    zbt.x = zbt.y = zbt.z = 0.0f;
  }

  // Shades the sample at the origin; returns the colour bytes.
  FRAGMENT shade(const PEN_ATOM& atom, PWRF_LIGHT* lights) {
    image.lights = lights;
    zbt.atom = &atom;
    FRAGMENT f{};
    EXPECT_EQ(illuminate(&image, &f, flat_surface, nullptr), 0);
    return f;
  }

  IMAGE image{};
};

// The normal faces the eye (0, 0, -1); a light "in front" lies at negative z.
struct LightCase {
  const char* name;
  uint16_t flags;
  float location[3];
  float direction[3];
  float radius, outer, inner;
  int dispersion;
  Material material;
  float want;  // each of the three colour bytes, before truncation
};

TEST_F(IllumTest, EachLightTypeGivesTheHandComputedColour) {
  Material diffuse;          // diffuse 1, white
  Material shiny;            // highlight only
  shiny.diffuse = 0;
  shiny.specular = 0.5f;
  Material ambient_only;
  ambient_only.ambient = 0.5f;
  ambient_only.diffuse = 1;
  const LightCase cases[] = {
      // Parallel light at cos 0.8, half intensity: 0.8 x 127.5.
      {"parallel", PWRF_LT_VECTOR, {0, 0, 0}, {0.6f, 0, 0.8f}, 0, 0, 0, 0, diffuse, 102.0f},
      // Point light 10 units in front: distance folded into cos, full 255.
      {"point", PWRF_LT_POINT, {0, 0, -10}, {0, 0, 0}, 0, 0, 0, 0, diffuse, 255.0f},
      {"point r/d", PWRF_LT_POINT | PWRF_LT_R1, {0, 0, -10}, {0, 0, 0}, 5, 0, 0, 0, diffuse,
       127.5f},
      {"point r2/d2", PWRF_LT_POINT | PWRF_LT_R2, {0, 0, -10}, {0, 0, 0}, 5, 0, 0, 0, diffuse,
       63.75f},
      {"point 1/(d/r+1)", PWRF_LT_POINT | PWRF_LT_ATTENUATED, {0, 0, -10}, {0, 0, 0}, 5, 0, 0, 0,
       diffuse, 85.0f},
      // Closer than one unit: counted as one unit away, so cos = 0.5 / 1.
      {"point within a unit", PWRF_LT_POINT, {0, 0, -0.5f}, {0, 0, 0}, 0, 0, 0, 0, diffuse,
       127.5f},
      {"point behind the surface", PWRF_LT_POINT, {0, 0, 10}, {0, 0, 0}, 0, 0, 0, 0, diffuse, 0},
      // Spot on axis, then off axis at a = 0.8 with exponent 2: 0.8 x 0.64 x 255.
      {"spot on axis", PWRF_LT_SPOT, {0, 0, -10}, {0, 0, 1}, 0, 0.5f, 0, 2, diffuse, 255.0f},
      {"spot off axis", PWRF_LT_SPOT, {6, 0, -8}, {0, 0, 1}, 0, 0.5f, 0, 2, diffuse, 130.56f},
      {"spot outside its cone", PWRF_LT_SPOT, {6, 0, -8}, {0, 0, 1}, 0, 0.9f, 0, 2, diffuse, 0},
      // Linear fall-off halfway between outer 0.6 and inner 1.0: 0.8 x 0.5 x 255.
      {"cell spot", PWRF_LT_CELL_SPOT, {6, 0, -8}, {0, 0, 1}, 0, 0.6f, 1.0f, 0, diffuse, 102.0f},
      // An ambient light adds to the ambient sum (material ambient 0.5), not the diffuse.
      {"ambient light", PWRF_LT_AMBIENT | PWRF_LT_POINT, {0, 0, -10}, {0, 0, 0}, 0, 0, 0, 0,
       ambient_only, 127.5f},
      // Light from the eye: highlight cosine 1, specular 0.5.
      {"highlight", PWRF_LT_VECTOR, {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 0, shiny, 127.5f},
  };
  for (const auto& c : cases) {
    PWRF_LIGHT light = make_light(c.flags, c.location[0], c.location[1], c.location[2]);
    if (std::strcmp(c.name, "parallel") == 0) light.red = light.green = light.blue = 0.5f;
    for (int i = 0; i < 3; ++i) light.direction[i] = c.direction[i];
    light.radius = c.radius;
    light.cos_half_cone = c.outer;
    light.cos_inner = c.inner;
    light.dispersion = (int16_t)c.dispersion;
    PEN_ATOM atom = make_atom(c.material);
    FRAGMENT f = shade(atom, &light);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(f.colour[i], std::floor(c.want), 1.0) << c.name;
    EXPECT_EQ(f.colour[0], 0) << c.name;
  }
}

TEST_F(IllumTest, SurfaceSeenFromBehindIsLitAsFromTheFront) {
  PWRF_LIGHT light = make_light(PWRF_LT_VECTOR, 0, 0, 0, 0.5f);
  light.direction[0] = 0.6f;
  light.direction[2] = 0.8f;
  PEN_ATOM atom = make_atom(Material());
  const int front = shade(atom, &light).colour[1];
  face_z = -1.0f;
  EXPECT_EQ(shade(atom, &light).colour[1], front);
}

// A surface whose directions U and V come from the record (six floats).
void framed_surface(void* record, float, float, float, float* u, float* v, float U[3],
                    float V[3], float normal[3]) {
  const float* f = static_cast<const float*>(record);
  *u = *v = 0.5f;
  for (int i = 0; i < 3; ++i) {
    U[i] = f[i];
    V[i] = f[3 + i];
    normal[i] = i == 2 ? 1.0f : 0.0f;
  }
}

TEST_F(IllumTest, EachSurfaceFrameAndViewShadeAsOnAThreadThatShadedNothingBefore) {
  // The shading normal U x V is kept from one sample to the next while the frame stays
  // the same, and so is the unit view vector of a parallel projection while the view
  // direction does. Frames and views that differ only in the sign of a zero, that have
  // no length or hold a NaN must each shade as they do on their own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float frames[][6] = {
      {1, 0, 0, 0, 1, 0},       {0.6f, 0.8f, 0, 0, 0, 1}, {1, 0, 0, 0, 0.6f, 0.8f},
      {1, -0.0f, 0, 0, 1, 0},   {1, 0, 0, -0.0f, 1, 0},   {1, 0, 0, 2, 0, 0},
      {0, 0, 0, 0, 0, 0},       {1, nan, 0, 0, 1, 0},     {0.6f, 0.8f, 0, 0, 0, 1},
  };
  // View directions, the first frame's each, after the frames.
  const float views[][3] = {{0, 0, 1},      {0.6f, 0, 0.8f}, {0, 0, 2},  {-0.0f, 0, 1},
                            {0, 0, 0},      {nan, 0, 1},     {0, 0, 1}};
  PWRF_LIGHT light = make_light(PWRF_LT_VECTOR, 0, 0, 0, 0.8f);
  light.direction[0] = 0.48f;
  light.direction[1] = 0.36f;
  light.direction[2] = 0.8f;
  Material m;
  m.specular = 0.5f;
  m.finish = 0.3f;
  m.ambient = 0.2f;
  place_ambient(0.3);
  const PEN_ATOM atom = make_atom(m);
  image.lights = &light;
  const size_t count = std::size(frames) + std::size(views);
  // Case i: a frame with the first view, or the first frame with a view.
  auto shade_case = [&](size_t i) {
    const bool frame_case = i < std::size(frames);
    const float* view = frame_case ? views[0] : views[i - std::size(frames)];
    for (int k = 0; k < 3; ++k) QZ_view[2][k] = view[k];
    zbt = ZBT();
    zbt.atom = &atom;
    FRAGMENT f{};
    illuminate(&image, &f, framed_surface, const_cast<float*>(frame_case ? frames[i] : frames[0]));
    return f;
  };
  std::vector<FRAGMENT> alone(count);
  for (size_t i = 0; i < count; ++i) std::thread([&, i] { alone[i] = shade_case(i); }).join();
  EXPECT_NE(std::memcmp(&alone[0], &alone[1], sizeof(FRAGMENT)), 0) << "the frame matters";
  const size_t tilted = std::size(frames) + 1;
  EXPECT_NE(std::memcmp(&alone[0], &alone[tilted], sizeof(FRAGMENT)), 0) << "the view matters";
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < count; ++k) {
      const size_t i = pass ? count - 1 - k : k;
      const FRAGMENT f = shade_case(i);
      EXPECT_EQ(std::memcmp(&f, &alone[i], sizeof f), 0) << "case " << i << ", pass " << pass;
    }
}

TEST_F(IllumTest, LevelMapAndSphereLights) {
  PEN_ATOM atom = make_atom(Material(), 5);
  PWRF_LIGHT point = make_light(PWRF_LT_POINT, 0, 0, -10);
  point.levels_lo = ~(1u << 4);  // every level but 5
  EXPECT_EQ(shade(atom, &point).colour[1], 0);
  point.levels_lo = 1u << 4;
  EXPECT_EQ(shade(atom, &point).colour[1], 255);

  // A sphere light containing the point lights it fully, whatever the level map says.
  PWRF_LIGHT sphere = make_light(PWRF_LT_LUMINAIRE, 0, 0, 1);  // behind, yet inside
  sphere.levels_lo = sphere.levels_hi = 0;
  sphere.radius_sq = 4.0f;
  sphere.red = sphere.green = sphere.blue = 0.4f;
  EXPECT_NEAR(shade(atom, &sphere).colour[1], 102, 1);
  sphere.radius_sq = 0.5f;  // outside the sphere: level map and facing count again
  EXPECT_EQ(shade(atom, &sphere).colour[1], 0);

  // Level 0 is the top bit of the second word, level 1 the lowest bit of the first.
  PWRF_LIGHT l = make_light(PWRF_LT_POINT, 0, 0, 0);
  l.levels_lo = 1u;
  l.levels_hi = 0x80000000u;
  EXPECT_TRUE(illum_light_on_level(&l, 0));
  EXPECT_TRUE(illum_light_on_level(&l, 1));
  EXPECT_FALSE(illum_light_on_level(&l, 2));
  EXPECT_FALSE(illum_light_on_level(&l, 63));
}

TEST_F(IllumTest, FinishSetsTheHighlightExponent) {
  // Light at cos 0.8 gives a highlight cosine of 0.8.
  PWRF_LIGHT light = make_light(PWRF_LT_VECTOR, 0, 0, 0);
  light.direction[0] = 0.6f;
  light.direction[2] = 0.8f;
  const struct {
    float finish;
    float want;
  } cases[] = {{0.0f, 0.8f * 255},
               {1.0f, std::pow(0.8f, 15.0f) * 255},
               {0.2f, 0.512f * 255},
               {2.0f, std::pow(0.8f, 30.0f) * 255},
               // Past the range of int: the sharpest highlight, none at this angle (an
               // undefined conversion had made it the broadest, exponent 1).
               {1e30f, 0.0f}};
  for (const auto& c : cases) {
    Material m;
    m.diffuse = 0;
    m.specular = 1;
    m.finish = c.finish;
    PEN_ATOM atom = make_atom(m);
    EXPECT_NEAR(shade(atom, &light).colour[1], std::floor(c.want), 1.0) << c.finish;
  }
  EXPECT_EQ(int_power(0.5f, 0), 1.0f);
  EXPECT_EQ(int_power(0.5f, 3), 0.125f);
  EXPECT_EQ(int_power(2.0f, 10), 1024.0f);
  EXPECT_EQ(int_power(2.0f, -1), 1.0f);
}

TEST_F(IllumTest, AmbientLevelAndBrightness) {
  place_ambient(0.4);
  Material m;
  m.ambient = 1;
  m.colour[1] = 0.5f;
  PEN_ATOM atom = make_atom(m);
  FRAGMENT f = shade(atom, nullptr);
  EXPECT_NEAR(f.colour[1], 102, 1);
  EXPECT_NEAR(f.colour[2], 51, 1);
  QZ_brightness = 2.0f;
  f = shade(atom, nullptr);
  EXPECT_NEAR(f.colour[1], 204, 1);
}

TEST_F(IllumTest, ColourConversionKeepsTheHue) {
  const struct {
    float in[3];
    uint8_t want[3];
  } cases[] = {{{255, 300, 30}, {216, 255, 25}},
               {{10.9f, 254.99f, 0}, {10, 254, 0}},
               {{510, 510, 510}, {255, 255, 255}},
               {{-3, NAN, 20}, {0, 0, 20}}};
  for (const auto& c : cases) {
    uint8_t out[3];
    illum_colour_bytes(c.in, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.want[i]) << c.in[0] << " " << c.in[1];
  }
}

TEST_F(IllumTest, TransmissionBytesAndFlags) {
  const struct {
    float transmit;
    float colour[3];
    uint8_t want[3];
  } cases[] = {{0.002f, {1, 1, 1}, {0, 0, 0}},
               {0.5f, {1, 0.5f, 0}, {127, 63, 0}},
               {1.0f, {1, 1, 1}, {255, 255, 255}}};
  for (const auto& c : cases) {
    Material m;
    m.transmit = c.transmit;
    for (int i = 0; i < 3; ++i) m.colour[i] = c.colour[i];
    PEN_ATOM atom = make_atom(m);
    FRAGMENT f = shade(atom, nullptr);
    const bool any = c.want[0] || c.want[1] || c.want[2];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.transmit[i + 1], c.want[i]) << c.transmit;
    EXPECT_EQ(f.transmit[0], any ? 1 : 0) << c.transmit;
    EXPECT_EQ((f.colour[0] & FRAG_TRANSMITS) != 0, any) << c.transmit;
  }
}

TEST_F(IllumTest, PenCodedSamplesCarryTheirPen) {
  opt_genglimfile = 1;
  Material plain;
  PEN_ATOM atom = make_atom(plain);
  FRAGMENT f = shade(atom, nullptr);
  EXPECT_EQ(f.pen, -1);
  EXPECT_EQ(f.colour[0] & FRAG_PENTONE, 0);
  Material pen;
  pen.pen = 7;
  pen.ambient = 1;
  place_ambient(0.5);
  atom = make_atom(pen);
  f = shade(atom, nullptr);
  EXPECT_EQ(f.pen, 7);
  EXPECT_NE(f.colour[0] & FRAG_PENTONE, 0);
  EXPECT_FLOAT_EQ(f.u, 0.25f);
  EXPECT_FLOAT_EQ(f.v, 0.75f);
  EXPECT_FLOAT_EQ(f.weight[0], 127.5f);  // ambient x lighting multiplier
  opt_genglimfile = 0;
}

TEST_F(IllumTest, FogBlendsTowardsTheFogColour) {
  QZ_fog = 2.0f;
  image.fog[0] = 200;
  image.fog[1] = 100;
  image.fog[2] = 0;
  place_ambient(1.0);
  Material m;
  m.ambient = 1;
  m.colour[0] = 0.5f;
  m.colour[1] = 0.0f;
  m.colour[2] = 0.0f;
  PEN_ATOM atom = make_atom(m);
  FRAGMENT f = shade(atom, nullptr);
  // In parallel projection the fog distance is the length of the view direction, 1.
  const float k = QZ_fog_factor(1.0f);
  EXPECT_LT(k, 1.0f);
  EXPECT_NEAR(f.colour[1], std::floor(127.5f * k + 200 * (1 - k)), 1);
  EXPECT_NEAR(f.colour[2], std::floor(100 * (1 - k)), 1);
  EXPECT_EQ(f.colour[3], 0);
}

TEST_F(IllumTest, ScreenToWorldDividesByTheFourthRow) {
  identity(QZ_p_toworld);
  QZ_p_toworld[0][3] = 2.0f;  // x + 2
  QZ_p_toworld[3][2] = 1.0f;  // w = z + 1
  float p[3] = {4, 6, 1};
  QZ_screen_to_world(p);
  EXPECT_FLOAT_EQ(p[0], 3.0f);
  EXPECT_FLOAT_EQ(p[1], 3.0f);
  EXPECT_FLOAT_EQ(p[2], 0.5f);
}

}  // namespace

namespace {

// A bumpy-looking surface: the surface directions, and so the face normal, turn from
// sample to sample, the attribute normal points away from the eye for x above 1.5, and
// U and V are parallel (no normal) at one point.
void varying_surface(void*, float x, float y, float z, float* u, float* v, float U[3],
                     float V[3], float normal[3]) {
  *u = x * 0.5f;
  *v = y - z;
  const float tilt = x > 2.5f ? 0.0f : 0.3f * x - 0.2f * y;
  const float a[3] = {1, tilt, 0.1f * z}, b[3] = {tilt * 0.5f, 1, -0.2f};
  for (int i = 0; i < 3; ++i) {
    U[i] = a[i];
    V[i] = x == 2.75f ? a[i] : b[i];
    normal[i] = 0.0f;
  }
  normal[2] = x > 1.5f ? 1.0f : -1.0f;
  normal[0] = 0.25f * y;
}

}  // namespace

// Samples shaded several at a time give exactly the colour words of illuminate, sample by
// sample, for every light type, highlight exponent, projection, fog, material whose look
// varies over the surface (shaded one at a time) and number of samples around the group
// size.
TEST_F(IllumTest, SamplesShadedTogetherMatchOneAtATime) {
  PWRF_LIGHT parallel = make_light(PWRF_LT_VECTOR, 0, 0, 0, 0.7f);
  parallel.direction[0] = 0.3f;
  parallel.direction[1] = -0.4f;
  parallel.direction[2] = 0.866f;
  PWRF_LIGHT point = make_light(PWRF_LT_POINT, 1, 2, -3, 0.9f);
  PWRF_LIGHT near = make_light(PWRF_LT_POINT, 1.2f, 0.1f, 0.3f);  // closer than one unit
  PWRF_LIGHT r1 = make_light(PWRF_LT_POINT | PWRF_LT_R1, -2, 1, -4);
  r1.radius = 3;
  PWRF_LIGHT r2 = make_light(PWRF_LT_POINT | PWRF_LT_R2, 3, -1, -2);
  r2.radius = 2;
  PWRF_LIGHT attenuated = make_light(PWRF_LT_POINT | PWRF_LT_ATTENUATED, 0, 0, -6);
  attenuated.radius = 4;
  PWRF_LIGHT spot = make_light(PWRF_LT_SPOT, 1, 1, -5);
  spot.direction[2] = 1;
  spot.cos_half_cone = 0.97f;
  spot.dispersion = 7;
  PWRF_LIGHT cell_spot = make_light(PWRF_LT_CELL_SPOT, 1, 1, -5);
  cell_spot.direction[2] = 1;
  cell_spot.cos_half_cone = 0.96f;
  cell_spot.cos_inner = 0.985f;
  PWRF_LIGHT sphere = make_light(PWRF_LT_LUMINAIRE, 1, 0.5f, 0.2f, 0.4f);
  sphere.radius_sq = 0.5f;
  PWRF_LIGHT ambient_light = make_light(PWRF_LT_AMBIENT | PWRF_LT_POINT, 0, 0, -2, 0.3f);
  PWRF_LIGHT other_level = make_light(PWRF_LT_VECTOR, 0, 0, 0);
  other_level.direction[2] = 1;
  other_level.levels_lo = other_level.levels_hi = 0;
  PWRF_LIGHT* all[] = {&parallel, &point, &near, &r1, &r2, &attenuated,
                       &spot, &cell_spot, &sphere, &ambient_light, &other_level};
  for (size_t i = 0; i + 1 < std::size(all); ++i) all[i]->next = all[i + 1];

  Material plain;
  plain.colour[1] = 0.5f;
  plain.ambient = 0.2f;
  plain.diffuse = 0.7f;
  plain.specular = 0.6f;
  plain.finish = 0.8f;
  Material dull = plain;
  dull.finish = 0.0f;  // exponent 1
  Material glassy = plain;
  glassy.transmit = 0.5f;
  glassy.pen = 3;
  struct Case {
    const char* name;
    Material material;
    int perspective;
    float fog;
    int symbology_flags;
    float reflect_threshold;
  };
  const Case cases[] = {
      {"parallel projection", plain, 0, 0.0f, 0, 1.0f},
      {"perspective", plain, 1, 0.0f, 0, 1.0f},
      {"exponent 1, fog", dull, 1, 3.0f, 0, 1.0f},
      {"transmits, pen, fog", glassy, 0, 2.0f, 0, 1.0f},
      {"Fresnel (one at a time)", plain, 1, 0.0f, SYMB_FRESNEL, 1.0f},
      {"reflection (one at a time)", plain, 1, 0.0f, 0, -1.0f},
  };
  opt_genglimfile = 1;
  image.fog[0] = 30;
  image.fog[1] = 140;
  image.fog[2] = 250;
  QZ_eye[0] = 0.5f;
  QZ_eye[1] = -0.25f;
  QZ_eye[2] = -8.0f;
  QZ_view[2][0] = 0.1f;
  QZ_view[2][1] = -0.2f;
  QZ_view[2][2] = 0.97f;
  QZ_p_toworld[3][2] = 0.05f;  // a fourth row that divides
  // A polygon's plane (its surface directions are the same at every point).
  TILE_VERTEX corner{};
  corner.pos[0] = 0.5f;
  corner.pos[2] = 2.0f;
  corner.udir[0] = 1.0f;
  corner.udir[2] = 0.3f;
  corner.vdir[1] = 1.0f;
  corner.vdir[2] = -0.6f;
  POLYGON_PLANE plane{};
  ASSERT_EQ(polygon_plane_setup(&plane, corner), 1);
  const struct {
    ATTRIBUTE_FN function;
    void* record;
  } surfaces[] = {{varying_surface, nullptr}, {polygon_plane_refer, &plane}};
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (float)((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  for (const Case& c : cases) {
    for (PWRF_LIGHT* lights : {all[0], all[1], all[8], (PWRF_LIGHT*)nullptr}) {
      PEN_ATOM atom = make_atom(c.material);
      atom.symbology.flags = c.symbology_flags;
      QZ_perspect = c.perspective;
      QZ_fog = c.fog;
      QZ_rfl_thrsh = c.reflect_threshold;
      place_ambient(0.3);
      image.lights = lights;
      zbt.atom = &atom;
      for (int count : {1, 3, 4, 5, 8, 9, 13}) {
        for (const auto& surface : surfaces) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " samples" +
                       (surface.record ? ", polygon" : ""));
          float x[13], y[13], z[13];
          for (int j = 0; j < count; ++j) {
            x[j] = j == 2 ? 2.75f : 3.0f * next();
            y[j] = 2.0f * next() - 1.0f;
            z[j] = j == 4 ? 0.0f : 4.0f * next();
          }
          uint32_t word[13];
          bool drawn[13];
          illuminate_samples(&image, count, x, y, z, surface.function, surface.record, word,
                             drawn);
          for (int j = 0; j < count; ++j) {
            zbt.x = x[j];
            zbt.y = y[j];
            zbt.z = z[j];
            FRAGMENT f{};
            const bool alone = illuminate(&image, &f, surface.function, surface.record) == 0;
            EXPECT_EQ(drawn[j], alone) << "sample " << j;
            EXPECT_EQ(word[j], frag_colour_word(f)) << "sample " << j;
          }
        }
      }
    }
  }
}
