// Level and colour lookups through assignment files and palettes: assigned pairs and pairs
// without a material, definitions by name with the palette added last winning, rendering
// parameters, a missing assignment file, and files read once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mated/lookups.h"
#include "mater/tests/mater_test_support.h"

using namespace matertest;

int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace {

const char* const kStones =
    "QZ_PL--0\n\nmaterial granite\n color 0.1 0.1 0.1\nend\n\n"
    "material slate\n color 0.25 0.5 0.75\n diffuse 0.6\nend\n\n";
const char* const kMetals =
    "QZ_PL--0\n\nmaterial granite\n color 1 0 0\nend\n\n"
    "material steel\n color 0.5 0.5 0.5\nend\n\n";
// Level 5 colour 3 and level 10 colour 0 are slate, level 6 colour 1 granite (both
// palettes hold it: the one added last gives it), level 7 colour 2 a material that neither
// palette holds; the background is overridden and two environment images named.
const char* const kSet =
    "QZ_AS--0\n\nrendering_parameters\n environment on\n override_background on\n"
    " background 0.5 0.25 1\n top sky.rgb\n back hills.rgb\nend\n\n"
    "palette stones.pal\npalette metals.pal\n\n"
    "assign\nslate\n 5 3\n10 0\nend\n\nassign\ngranite\n 6 1\nend\n\n"
    "assign\nmissing\n 7 2\nend\n";

class Lookups : public ::testing::Test {
 protected:
  void SetUp() override {
    set_path_search_batch(1);
    write_file("stones.pal", kStones);
    write_file("metals.pal", kMetals);
    write_file("plan.mat", kSet);
  }
  void TearDown() override {
    mater_cleanup();
    set_path_search_batch(0);
  }
  ScratchDir dir_;
};

TEST_F(Lookups, PairsOfTheAssignmentFile) {
  struct Case {
    int level, colour;
    int found;
    const char* palette;  // base name of the palette path
    const char* material;
  };
  const Case cases[] = {
      {5, 3, 1, "stones.pal", "slate"},
      {10, 0, 1, "stones.pal", "slate"},
      {6, 1, 1, "metals.pal", "granite"},
      {5, 4, 0, "", ""},    // no assignment: not the answer before it
      {7, 2, 0, "", ""},    // named in the set, held by no palette
      {0, 3, 0, "", ""},    // levels run from 1
      {64, 3, 0, "", ""},
      {5, 256, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string palette = "stale", material = "stale";
    EXPECT_EQ(find_assigned_material("plan.mat", c.level, c.colour, &palette, &material),
              c.found)
        << c.level << " " << c.colour;
    EXPECT_EQ(std::filesystem::path(palette).filename().string(), c.palette);
    EXPECT_EQ(material, c.material);
  }
}

TEST_F(Lookups, AssignedMaterialReadFromItsPalette) {
  std::string palette, material;
  ASSERT_EQ(find_assigned_material("plan.mat", 5, 3, &palette, &material), 1);
  MATERIAL_PROPERTIES block{};
  ASSERT_EQ(read_palette_material(palette.c_str(), material.c_str(), &block), 1);
  EXPECT_FLOAT_EQ(block.color[0], 0.25f);
  EXPECT_FLOAT_EQ(block.color[1], 0.5f);
  EXPECT_FLOAT_EQ(block.color[2], 0.75f);
  EXPECT_FLOAT_EQ(block.diffuse, 0.6f);
  material_free_properties(&block);
  MATERIAL_PROPERTIES untouched{};
  untouched.diffuse = 7.0f;
  EXPECT_EQ(read_palette_material(palette.c_str(), "steel", &untouched), 0);
  EXPECT_EQ(untouched.diffuse, 7.0f);
}

TEST_F(Lookups, DefinitionByNameFromThePaletteAddedLast) {
  struct Case {
    const char* name;
    int found;
    float red;
  };
  const Case cases[] = {
      {"granite", 1, 1.0f},  // both palettes hold it: metals.pal was added last
      {"slate", 1, 0.25f},
      {"steel", 1, 0.5f},
      {"missing", 0, 0.0f},
      {"Granite", 0, 0.0f},
  };
  for (const Case& c : cases) {
    MATERIAL_PROPERTIES block{};
    EXPECT_EQ(read_assigned_definition("plan.mat", c.name, &block), c.found) << c.name;
    if (c.found) {
      EXPECT_FLOAT_EQ(block.color[0], c.red) << c.name;
    }
    material_free_properties(&block);
  }
}

TEST_F(Lookups, RenderingParametersAreACopy) {
  RENDER_PARAMS* p = read_assignment_params("plan.mat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->flags, RENDER_ENVIRONMENT | RENDER_OVERRIDE_BACKGROUND);
  EXPECT_FLOAT_EQ(p->background[1], 0.25f);
  ASSERT_NE(p->top, nullptr);
  EXPECT_STREQ(p->top, "sky.rgb");
  ASSERT_NE(p->back, nullptr);
  EXPECT_STREQ(p->back, "hills.rgb");
  EXPECT_EQ(p->bottom, nullptr);
  render_params_free(p);
  // The set's own record is untouched by freeing the copy.
  RENDER_PARAMS* again = read_assignment_params("plan.mat");
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->top, nullptr);
  EXPECT_STREQ(again->top, "sky.rgb");
  render_params_free(again);
  EXPECT_EQ(read_assignment_params(nullptr), nullptr);
}

TEST_F(Lookups, MissingAssignmentFileIsAnEmptySet) {
  std::string palette = "stale", material = "stale";
  EXPECT_EQ(find_assigned_material("none.mat", 5, 3, &palette, &material), 0);
  EXPECT_EQ(palette, "");
  EXPECT_EQ(material, "");
  MATERIAL_PROPERTIES block{};
  EXPECT_EQ(read_assigned_definition("none.mat", "granite", &block), 0);
  RENDER_PARAMS* p = read_assignment_params("none.mat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->flags, default_runtime.flags);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(p->background[k], default_runtime.background[k]);
  EXPECT_EQ(p->reflect_bounce, default_runtime.reflect_bounce);
  EXPECT_EQ(p->top, nullptr);
  render_params_free(p);
  EXPECT_FALSE(std::filesystem::exists("none.mat"));
}

TEST_F(Lookups, FilesAreReadOnce) {
  std::string palette, material;
  ASSERT_EQ(find_assigned_material("plan.mat", 5, 3, &palette, &material), 1);
  std::filesystem::remove("plan.mat");
  std::filesystem::remove("stones.pal");
  std::filesystem::remove("metals.pal");
  EXPECT_EQ(find_assigned_material("plan.mat", 10, 0, &palette, &material), 1);
  MATERIAL_PROPERTIES block{};
  ASSERT_EQ(read_palette_material(palette.c_str(), material.c_str(), &block), 1);
  EXPECT_FLOAT_EQ(block.color[0], 0.25f);
  material_free_properties(&block);
}

}  // namespace
