// The material preview's shading without a window: the refraction offsets of refract 1.0,
// the specular exponent of a low finish, a background that shows only through a
// transmitting sphere, a pattern of weight 1 that gives the base colour alone, and the
// bump-mapped lighting of a flat map against the default lighting; images of samples
// wider than a byte read within their rows; material values far out of range; a folder
// or a pipe named as an image.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "mated/preview.h"
#include "platform/tests/scratch.h"

int qz_printf_ui(int, const char*) { return 0; }
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace {

// A binary PPM of w x h whose pixel (x, y) is colour(x, y).
template <typename F>
std::string write_ppm(const std::filesystem::path& path, int w, int h, F colour) {
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_TRUE(f);
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 3> c = colour(x, y);
      std::fwrite(c.data(), 1, 3, f);
    }
  std::fclose(f);
  return path.string();
}

// A grey TIFF of w x h with 16-bit samples, uncompressed in one strip, whose pixel (x, y)
// is value(x, y).
template <typename F>
std::string write_tiff16(const std::filesystem::path& path, int w, int h, F value) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t entries = 9, data_at = 8 + 2 + entries * 12 + 4;
  const uint32_t tags[][3] = {{256, 4, uint32_t(w)}, {257, 4, uint32_t(h)}, {258, 3, 16},
                              {259, 3, 1},           {262, 3, 1},           {273, 4, data_at},
                              {277, 3, 1},           {278, 4, uint32_t(h)}, {279, 4, uint32_t(w * h * 2)}};
  u16(entries);
  for (const auto& t : tags) {
    u16(t[0]), u16(t[1]), u32(1);
    if (t[1] == 3) u16(t[2]), u16(0);
    else u32(t[2]);
  }
  u32(0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) u16(value(x, y));
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_TRUE(f);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path.string();
}

struct Context {
  preview_context* c;
  explicit Context(preview_context* p) : c(p) {}
  ~Context() { preview_free(c); }
  preview_context* operator->() const { return c; }
};

bool in_sphere(const preview_context* c, int i, int j) {
  const int dx = i - c->r, dy = j - c->r;
  return dx * dx + dy * dy <= c->r * c->r;
}

TEST(Preview, RefractOneLeavesTheBackgroundInPlaceAtEveryDistance) {
  for (int radius : {1, 2, 3, 17, 64, 100, 127}) {
    Context c(preview_create(radius, nullptr, nullptr));
    ASSERT_TRUE(c.c);
    MATERIAL_PROPERTIES m = editor_default_material();
    for (float refract : {1.0f, 0.0f}) {  // 0 is taken as 1.0
      m.refract = refract;
      preview_render(c.c, &m);
      EXPECT_EQ(c->offset[0], 0) << radius;
      for (int i = 1; i <= radius; ++i) EXPECT_EQ(c->offset[size_t(i)], 256) << radius << " " << i;
    }
  }
  // Radii outside 1..127 are clamped.
  Context big(preview_create(500, nullptr, nullptr));
  EXPECT_EQ(big->r, 127);
  Context small(preview_create(0, nullptr, nullptr));
  EXPECT_EQ(small->n, 3);
}

TEST(Preview, SpecularExponentOfALowFinishIsOne) {
  Context c(preview_create(8, nullptr, nullptr));
  MATERIAL_PROPERTIES m = editor_default_material();
  struct Case {
    float finish;
    int exponent;
  } cases[] = {{0.0f, 1}, {0.06f, 1}, {0.9f, 13}, {1.0f, 15}};
  for (const Case& k : cases) {
    m.finish = k.finish;
    preview_render(c.c, &m);
    for (int i : {0, 100, 200, 255})
      EXPECT_EQ(c->S[size_t(i)], int(std::floor(std::pow(i / 255.0, k.exponent) * m.specular * 255)))
          << k.finish << " " << i;
  }
}

TEST(Preview, BackgroundShowsOnlyThroughATransmittingSphere) {
  ScratchDir dir;
  const std::string bg = write_ppm(dir / "backgrnd", 64, 64, [](int x, int y) {
    return std::array<uint8_t, 3>{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) & 8 ? 200 : 30)};
  });
  Context plain(preview_create(40, nullptr, nullptr));
  Context with(preview_create(40, nullptr, bg.c_str()));
  ASSERT_TRUE(preview_tile_plane(with.c, 0));
  MATERIAL_PROPERTIES m = editor_default_material();
  m.refract = 1.5f;
  m.transmit = 0.0f;
  preview_render(plain.c, &m);
  preview_render(with.c, &m);
  int outside_differs = 0;
  for (int j = 0; j < plain->n; ++j)
    for (int i = 0; i < plain->n; ++i)
      for (int k = 0; k < 3; ++k) {
        const size_t at = size_t(j * plain->n + i);
        if (in_sphere(plain.c, i, j))
          EXPECT_EQ(plain->out[k][at], with->out[k][at]) << i << " " << j;
        else
          outside_differs += plain->out[k][at] != with->out[k][at];
      }
  EXPECT_GT(outside_differs, 0);
  // Around the sphere lies the tile from its row and column 127 - r.
  EXPECT_EQ(with->out[1][0], preview_tile_plane(with.c, 1)[(127 - 40) * 256 + 127 - 40]);
  m.transmit = 0.5f;
  preview_render(with.c, &m);
  preview_render(plain.c, &m);
  const size_t centre = size_t(40 * plain->n + 40);
  EXPECT_NE(with->out[2][centre], plain->out[2][centre]);
}

TEST(Preview, PatternOfWeightOneGivesTheBaseColourAlone) {
  ScratchDir dir;
  const std::string pattern = write_ppm(dir / "flat.ppm", 16, 16, [](int, int) {
    return std::array<uint8_t, 3>{200, 100, 50};
  });
  Context c(preview_create(30, nullptr, nullptr));
  MATERIAL_PROPERTIES m = editor_default_material();
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back(0);
  m.pattern = path.data();
  m.pattern_weight = 1.0f;
  auto shaded = [&](float r, float g, float b) {
    m.color[0] = r, m.color[1] = g, m.color[2] = b;
    preview_render(c.c, &m);
    return std::vector<std::vector<uint8_t>>{c->out[0], c->out[1], c->out[2]};
  };
  const auto a = shaded(0.9f, 0.1f, 0.1f), b = shaded(0.1f, 0.9f, 0.3f);
  EXPECT_EQ(a, b);
  // The centre pixel: base = texel + 1, lit by D, plus the specular part.
  const uint8_t* p = nullptr;
  for (const preview_row& row : c->rows)
    if (&row == &c->rows[size_t(c->r)]) p = &c->pixels[(row.at + size_t(c->r - row.first)) * PREVIEW_RECORD];
  ASSERT_TRUE(p);
  EXPECT_EQ(p[PREVIEW_PATTERN], 200);
  const int expect = ((200 + 1) * c->D[p[PREVIEW_DIFFUSE]] >> 8) +
                     (int(std::floor(m.specular_color[0] * 256)) * c->S[p[PREVIEW_SPECULAR]] >> 8);
  EXPECT_EQ(int(a[0][size_t(c->r * c->n + c->r)]), std::min(expect, 255));
  m.pattern_weight = 0.5f;
  EXPECT_NE(shaded(0.9f, 0.1f, 0.1f), shaded(0.1f, 0.9f, 0.3f));
  m.pattern = nullptr;
}

TEST(Preview, FlatBumpMapLightsLikeTheSphereAndRemovingItRestoresTheDefault) {
  ScratchDir dir;
  const std::string flat = write_ppm(dir / "flat.bum", 32, 32, [](int, int) {
    return std::array<uint8_t, 3>{90, 90, 90};
  });
  Context c(preview_create(64, nullptr, nullptr));
  MATERIAL_PROPERTIES m = editor_default_material();
  preview_render(c.c, &m);
  std::vector<uint8_t> lit_default;
  for (size_t i = 0; i < c->pixels.size(); i += PREVIEW_RECORD) lit_default.push_back(c->pixels[i + PREVIEW_DIFFUSE]);
  std::vector<char> path(flat.begin(), flat.end());
  path.push_back(0);
  m.bump_map = path.data();
  preview_render(c.c, &m);
  int largest = 0;
  for (size_t i = 0, k = 0; i < c->pixels.size(); i += PREVIEW_RECORD, ++k)
    largest = std::max(largest, std::abs(int(c->pixels[i + PREVIEW_DIFFUSE]) - int(lit_default[k])));
  EXPECT_LE(largest, 8);
  m.bump_map = nullptr;
  preview_render(c.c, &m);
  for (size_t i = 0, k = 0; i < c->pixels.size(); i += PREVIEW_RECORD, ++k)
    ASSERT_EQ(c->pixels[i + PREVIEW_DIFFUSE], lit_default[k]);
}

// Images of samples wider than a byte (a 16-bit grey TIFF) as reflection, background,
// pattern and bump map: each row is read into room of its own width, never past it.
TEST(Preview, ImagesOfWideSamplesAreReadWithinTheirRows) {
  const ScratchDir d;
  const std::string image =
      write_tiff16(d / "grey16.tif", 40, 6, [](int x, int y) { return uint32_t(x * 1500 + y * 100); });
  Context c(preview_create(8, image.c_str(), image.c_str()));
  ASSERT_TRUE(c.c);
  EXPECT_TRUE(preview_tile_plane(c.c, 0));
  MATERIAL_PROPERTIES m = editor_default_material();
  std::string pattern = image, bump = image;
  m.pattern = pattern.data();
  m.bump_map = bump.data();
  m.pattern_weight = 1;
  m.bump_map_scale = 1;
  preview_render(c.c, &m);
  EXPECT_EQ(c->out[0].size(), size_t(c->n) * size_t(c->n));
}

// Values a palette file may hold far out of range, or not numbers at all, as every value
// of a material with a pattern and a bump map: the sphere is shaded (within the shading's
// integer range) all the same, and a huge colour saturates.
TEST(Preview, MaterialValuesFarOutOfRangeAreShaded) {
  const ScratchDir d;
  const std::string image =
      write_ppm(d / "img.ppm", 16, 16, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x * 16), uint8_t(y * 16), 9};
      });
  const char* keys[] = {"ambient", "diffuse", "reflect", "transmit", "refract", "specular",
                        "finish",  "bump_map_scale", "pattern_weight"};
  for (const char* v : {"1e30", "-1e30", "3e38", "inf", "-inf", "nan"}) {
    std::string text = "QZ_PL--0\nmaterial m\n color " + std::string(v) + " " + v + " " + v +
                       "\n specular_color " + v + " " + v + " " + v + "\n";
    for (const char* key : keys) text += std::string(" ") + key + " " + v + "\n";
    text += "end\nmaterial bright\n color " + std::string(v) + " " + v + " " + v + "\nend\n";
    FILE* f = std::fopen((d / "p.pal").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    PALETTE* p = read_palette((d / "p.pal").c_str());
    ASSERT_TRUE(p) << v;
    Context c(preview_create(16, image.c_str(), image.c_str()));
    ASSERT_TRUE(c.c);
    for (const char* name : {"m", "bright"}) {
      MATERIAL* m = palette_search(p, name);
      ASSERT_TRUE(m) << v << " " << name;
      MATERIAL_PROPERTIES props = m->properties;
      std::string pattern = image, bump = image;
      props.pattern = pattern.data();
      props.bump_map = bump.data();
      preview_render(c.c, &props);
    }
    if (std::string(v) == "1e30") {
      const size_t centre = size_t(c->r) * size_t(c->n) + size_t(c->r);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(c->out[k][centre], 255) << k;
    }
    palette_remove(p);
  }
}

// A folder or a pipe named as an image is no image (and the pipe is not waited on): the
// preview goes without it.
TEST(Preview, AFolderOrAPipeIsNoImage) {
  const ScratchDir d;
  const std::string folder = d / "folder.ppm", pipe = d / "pipe.ppm";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& image : {folder, pipe}) {
    Context c(preview_create(8, image.c_str(), image.c_str()));
    ASSERT_TRUE(c.c);
    EXPECT_FALSE(preview_tile_plane(c.c, 0)) << image;
    MATERIAL_PROPERTIES m = editor_default_material();
    std::string pattern = image, bump = image;
    m.pattern = pattern.data();
    m.bump_map = bump.data();
    preview_render(c.c, &m);
  }
}

}  // namespace
