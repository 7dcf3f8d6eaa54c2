// Material symbology: materials from the design file's assignment file by level and
// colour or by the element's material name, the material made from an element's colour,
// the assignment file's name and first word, lookups cached and files read once, the
// hand-over of patterns to a drawing context, the rendering parameters' background and
// environment slots, and the editor's hooks that find design files and reassign materials.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mated/host_hooks.h"
#include "mater/mater.h"
#include "platform/tests/scratch.h"
#include "scout/display_tree.h"
#include "scout/material.h"
#include "scout/tests/design_fixture.h"
#include "scout/tests/test_messages.h"
#include "scout/tests/view_fixture.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/zb/zb.h"

namespace {

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// greens.pal: "leaf" pure green, "stone" half grey with a pattern in sub units, "glass"
// transparent; plan.mat gives level 5 colour 3 "leaf" and level 6 colour 1 "glass", and
// overrides the background with an environment above and in front.
const char* const kGreens =
    "QZ_PL--0\n\nmaterial leaf\n color 0 1 0\n specular_color 0 0 0\n diffuse 1\n"
    " specular 0\n ambient 0.5\nend\n\n"
    "material stone\n color 0.5 0.5 0.5\n pattern tile.ppm\n pattern_scale 2 3\n"
    " pattern_scalemode sub\nend\n\n"
    "material glass\n color 1 1 1\n transmit 0.5\nend\n\n";
const char* const kPlanSet =
    "QZ_AS--0\n\nrendering_parameters\n environment on\n override_background on\n"
    " background 0 0.5 1\n top sky.ppm\n front hills.ppm\n right east.ppm\nend\n\n"
    "palette greens.pal\n\nassign\nleaf\n 5 3\nend\n\nassign\nglass\n 6 1\nend\n";

// The design file plan.dxf (empty) with plan.mat beside it in a scratch directory; the
// reader's table has it as the master.
class Symbology : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    set_path_search_batch(1);
    write_text(dir_ / "plan.dxf", "");
    write_text(dir_ / "greens.pal", kGreens);
    write_text(dir_ / "plan.mat", kPlanSet);
    std::strncpy(design_.f->file_name, (dir_ / "plan.dxf").c_str(), PWRF_FILE_NAME_LEN - 1);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    reset_material_lookup();
  }
  void TearDown() override {
    reset_material_lookup();
    mater_cleanup();
    set_path_search_batch(0);
    cmd_pattern_off(nullptr);
    std::filesystem::current_path(old_cwd_);
  }
  ScratchDir dir_;
  TestDesign design_{0, 0, 0, 100, 100, 100};
  std::filesystem::path old_cwd_;
};

PWRF_CPLXHEAD material_header(int level, int colour, uint32_t rgb, const char* material) {
  PWRF_CPLXHEAD h{};
  h.level = level;
  h.color = colour;
  h.rgb = int32_t(rgb);
  h.rgb2 = 0;
  h.ref = 0;
  std::strncpy(h.material, material, sizeof h.material);
  return h;
}

std::string name_of(const display_material* m) {
  return std::string(m->name, strnlen(m->name, DISPLAY_MATERIAL_NAME));
}

TEST_F(Symbology, MaterialByLevelColourOrName) {
  struct Case {
    int level, colour;
    uint32_t rgb, trs;
    const char* material;  // named on the element
    const char* name;
    int red, green, blue, diffuse, specular, spec_red, transmit, ambient;
  };
  const Case cases[] = {
      // Assigned pair: the palette's values.
      {5, 3, 0xFF0000, 0, "", "leaf", 0, 255, 0, 255, 0, 0, 0, 127},
      // No assignment: made from the element's colour (16, 32, 48), t r s all 0.
      {5, 4, 0x102030, 0, "", "pwrf~r016g032b048t000r000s000", 16, 32, 48, 255, 0, 255, 0, 25},
      // Surface bytes t 255, r 255, s 0: transparent, all specular, no diffuse.
      {9, 9, 0x000000, 0xFFFF00, "", "pwrf~r000g000b000t255r255s000", 0, 0, 0, 0, 255, 255,
       255, 25},
      // A material named on the element wins over the pair's assignment.
      {5, 3, 0xFF0000, 0, "stone", "stone", 127, 127, 127, 153, 102, 255, 0, 25},
      // A name no palette holds: the element's own colour under that name.
      {5, 3, 0x102030, 0, "nowhere", "nowhere", 16, 32, 48, 255, 0, 255, 0, 25},
      {6, 1, 0x00FF00, 0, "", "glass", 255, 255, 255, 153, 102, 255, 127, 25},
  };
  for (const Case& c : cases) {
    const PWRF_CPLXHEAD h = material_header(c.level, c.colour, c.rgb, c.material);
    display_material* m = lookup_material(c.level, c.colour, 0, c.rgb, c.trs, &h);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(name_of(m), c.name);
    EXPECT_EQ(m->red, c.red) << c.name;
    EXPECT_EQ(m->green, c.green) << c.name;
    EXPECT_EQ(m->blue, c.blue) << c.name;
    EXPECT_EQ(m->diffuse, c.diffuse) << c.name;
    EXPECT_EQ(m->specular, c.specular) << c.name;
    EXPECT_EQ(m->spec_red, c.spec_red) << c.name;
    EXPECT_EQ(m->transmit, c.transmit) << c.name;
    EXPECT_EQ(m->ambient, c.ambient) << c.name;
    EXPECT_EQ(material_is_transparent(m), c.transmit != 0) << c.name;
  }
}

TEST_F(Symbology, PatternPlacementInDesignUnits) {
  const PWRF_CPLXHEAD h = material_header(5, 3, 0, "stone");
  display_material* stone = element_material(&h);
  ASSERT_NE(stone, nullptr);
  ASSERT_NE(stone->pattern, nullptr);
  // Scale mode 1: the scale times the design file's 1000 positional units a sub unit.
  EXPECT_FLOAT_EQ(stone->pattern->unit_factor, 1000.0f);
  EXPECT_FLOAT_EQ(stone->pattern->u_scale, 2000.0f);
  EXPECT_FLOAT_EQ(stone->pattern->v_scale, 3000.0f);
  EXPECT_EQ(std::filesystem::path(stone->pattern->name).filename(), "tile.ppm");
  EXPECT_EQ(material_pattern_in_units(stone), 1);
  display_material* leaf = lookup_material(5, 3, 0, 0, 0, nullptr);
  EXPECT_EQ(material_pattern_in_units(leaf), 0);
  EXPECT_EQ(material_pattern_in_units(nullptr), 0);
}

TEST_F(Symbology, AssignmentFileName) {
  const std::string long_dir(300, 'd');
  struct Case {
    std::string design, mat;
  } const cases[] = {
      {"plan.dxf", "plan.mat"},
      {"/work/plan.dgn", "/work/plan.mat"},
      {"/work/v1.2/plan", "/work/v1.2/plan.mat"},          // a dotted directory
      {"C:\\jobs.old\\house", "C:\\jobs.old\\house.mat"},  // either separator
      {"a/b.c/d.e.dgn", "a/b.c/d.e.mat"},                  // the last dot of the name
      {"/" + long_dir + "/plan.dxf", "/" + long_dir + "/plan.mat"},  // the path whole
  };
  for (const Case& c : cases) EXPECT_EQ(assignment_file_name(c.design), c.mat) << c.design;
}

TEST_F(Symbology, FirstWordMakesAnAssignmentFile) {
  struct Case {
    const char* text;
    bool is;
  } const cases[] = {
      {"QZ_AS--0\n", true},
      {"  \r\n\tQZ_AS--0 palette x\n", true},
      {"QZ_AS--0", true},
      {"QZ_AS--1\n", false},
      {"qz_as--0\n", false},
      {"QZ_AS--\n", false},
      {"QZ_AS--00\n", false},
      {"QZ_AS--0x\n", false},
      {"QZ_PL--0\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    write_text(dir_ / "word.mat", c.text);
    EXPECT_EQ(is_assignment_file((dir_ / "word.mat").c_str()), c.is) << c.text;
  }
  EXPECT_FALSE(is_assignment_file((dir_ / "none.mat").c_str()));
  // A set whose first word differs in one character is not read: the colour's own material.
  std::string set = kPlanSet;
  set[7] = '1';
  write_text(dir_ / "plan.mat", set);
  reset_material_lookup();
  mater_cleanup();
  EXPECT_EQ(name_of(lookup_material(5, 3, 0, 0x102030, 0, nullptr)),
            "pwrf~r016g032b048t000r000s000");
}

TEST_F(Symbology, LookupsCachedAndFilesReadOnce) {
  display_material* first = lookup_material(5, 3, 0, 0, 0, nullptr);
  ASSERT_NE(first, nullptr);
  std::filesystem::remove(dir_ / "plan.mat");
  std::filesystem::remove(dir_ / "greens.pal");
  EXPECT_EQ(lookup_material(5, 3, 0, 0, 0, nullptr), first);
  // Another pair of the same file comes from the set already loaded.
  EXPECT_EQ(name_of(lookup_material(6, 1, 0, 0, 0, nullptr)), "glass");
  EXPECT_GT(mater_assignments.count, 0);
  // A lookup for no file releases the loaded data.
  reset_material_lookup();
  EXPECT_EQ(mater_assignments.count, 0);
  EXPECT_EQ(mater_palettes.count, 0);
  EXPECT_EQ(lookup_material(5, 3, -1, 0, 0, nullptr), nullptr);
}

TEST_F(Symbology, FirstDefinitionOfANameStaysUntilRedefined) {
  const PWRF_CPLXHEAD h = material_header(1, 1, 0x102030, "nowhere");
  display_material* m = element_material(&h);
  const PWRF_CPLXHEAD other = material_header(1, 2, 0xFFFFFF, "nowhere");
  EXPECT_EQ(element_material(&other), m);
  EXPECT_EQ(m->red, 16);
  MATERIAL_PROPERTIES block = default_material;
  block.color[0] = 1.0f;
  block.transmit = 0.25f;
  redefine_material(&block, "nowhere", 0);
  EXPECT_EQ(element_material(&h), m);
  EXPECT_EQ(m->red, 255);
  EXPECT_EQ(m->transmit, 63);
}

TEST_F(Symbology, RenderParametersFromTheMastersAssignmentFile) {
  load_render_params(0x112233);
  EXPECT_EQ(background_colour(), 0x007FFFu);
  EXPECT_EQ(viewer_background(), 0x007FFFu);
  struct Slot {
    int slot;
    const char* image;
  } const slots[] = {
      {ENVIRONMENT_TOP, "sky.ppm"},    {ENVIRONMENT_BOTTOM, ""}, {ENVIRONMENT_LEFT, ""},
      {ENVIRONMENT_RIGHT, "east.ppm"}, {ENVIRONMENT_FRONT, "hills.ppm"},
      {ENVIRONMENT_BACK, ""},
  };
  for (const Slot& s : slots) EXPECT_EQ(environment_image(s.slot), s.image) << s.slot;

  // Without the override or the environment flag: the viewer's background, no images.
  RENDER_PARAMS p = default_runtime;
  p.background[0] = 1.0f;
  p.top = const_cast<char*>("sky.ppm");
  p.flags = 0;
  apply_render_params(&p);
  EXPECT_EQ(background_colour(), 0x007FFFu);
  EXPECT_EQ(environment_image(ENVIRONMENT_TOP), "");
  // Components beyond 0..1 are held to a byte.
  p.background[0] = 2.0f;
  p.background[1] = -1.0f;
  p.background[2] = 0.5f;
  p.flags = RENDER_OVERRIDE_BACKGROUND;
  apply_render_params(&p);
  EXPECT_EQ(background_colour(), 0xFF007Fu);

  // A file whose first word is not the assignment files' own is passed over silently.
  std::string foreign = kPlanSet;
  foreign[7] = '1';
  write_text(dir_ / "plan.mat", foreign);
  mater_cleanup();
  test_messages().clear();
  load_render_params(0x445566);
  EXPECT_EQ(background_colour(), 0x445566u);
  EXPECT_EQ(environment_image(ENVIRONMENT_TOP), "");
  EXPECT_EQ(test_messages(), "");

  // A design file without an assignment file: the default background.
  std::filesystem::remove(dir_ / "plan.mat");
  reset_material_lookup();
  mater_cleanup();
  load_render_params(0x112233);
  EXPECT_EQ(background_colour(), 0x112233u);
  EXPECT_EQ(environment_image(ENVIRONMENT_TOP), "");
}

TEST_F(Symbology, PatternsHandedOverUnlessADynamicKeyinRepeats) {
  // A 2 x 2 image the drawing layer reads.
  write_text(dir_ / "tile.ppm", std::string("P6\n2 2\n255\n") + std::string(12, '\x80'));
  TestViews views;
  viewer_view& v = views.primary();
  ZBcreate(-1, ZB_SOFTWARE, 24, &v.zb);
  ASSERT_NE(v.zb, nullptr);
  const PWRF_CPLXHEAD h = material_header(5, 3, 0, "stone");
  display_material* stone = element_material(&h);
  display_material* leaf = lookup_material(5, 3, 0, 0, 0, nullptr);
  struct Case {
    int patterns, repeat;
    display_material* material;
    bool pattern;
  } const cases[] = {
      {0, 0, stone, false},  // patterns off
      {1, 0, stone, true},
      {1, 1, stone, false},  // a repeating keyin on a software view
      {1, 0, leaf, false},   // no pattern
  };
  for (const Case& c : cases) {
    if (c.patterns)
      cmd_pattern_on(nullptr);
    else
      cmd_pattern_off(nullptr);
    v.repeat = c.repeat;
    forget_view_material();
    set_view_material(&v, c.material, 5);
    EXPECT_EQ(v.zb->pattern != nullptr, c.pattern) << c.patterns << c.repeat;
    EXPECT_EQ(v.zb->colour_red, c.material->red);
  }
  // The same material again changes nothing in the context.
  cmd_pattern_on(nullptr);
  v.repeat = 0;
  set_view_material(&v, stone, 5);
  v.zb->colour_red = 1;
  set_view_material(&v, stone, 5);
  EXPECT_EQ(v.zb->colour_red, 1);
  ZBdelete(v.zb);
  v.zb = nullptr;
}

TEST_F(Symbology, FindDesignFileByName) {
  int index = 7;
  EXPECT_EQ(find_design_file("plan.dxf", &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(find_design_file("Plan.dxf", &index), -1);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(find_design_file("other.dgn", nullptr), -1);
  EXPECT_EQ(find_design_file(nullptr, &index), -1);
}

TEST_F(Symbology, ReassignedElementsOfTheSelection) {
  display_object* root = nullptr;
  rtree_new_node(&root, -10, -10, -10, 110, 110, 110);
  ASSERT_NE(root, nullptr);
  display_tree().display_root = root;
  struct Element {
    int level, colour;
    uint32_t rgb;
  } const elements[] = {{5, 3, 0x102030}, {5, 4, 0x405060}, {6, 3, 0x708090}};
  display_object* objects[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto* o = static_cast<display_object*>(std::calloc(1, sizeof(display_object)));
    o->class_id = FACET;
    o->color = elements[i].rgb;
    set_object_symbology(o, elements[i].level, elements[i].colour, 0);
    o->material = lookup_material(elements[i].level, elements[i].colour, 0, o->color, 0, nullptr);
    objects[i] = o;
    rtree_insert(root, o, 1, 1, 1, 2, 2, 2);
  }
  uint8_t mask[HOST_MASK_BYTES] = {};
  mask[0] |= HOST_MASK_FILE;
  mask[5] |= HOST_MASK_LEVEL;
  mask[3] |= HOST_MASK_COLOUR;
  MATERIAL_PROPERTIES glass = default_material;
  glass.transmit = 0.5f;
  reassign_material(mask, &glass, nullptr, "window");
  EXPECT_EQ(name_of(objects[0]->material), "window");
  EXPECT_TRUE(objects[0]->symbology & SYMB_TRANSPARENT);
  EXPECT_NE(name_of(objects[1]->material), "window");  // colour 4 not selected
  EXPECT_NE(name_of(objects[2]->material), "window");  // level 6 not selected
  // Without a material: the element's own colour with the editor's default values; the
  // transparent mark stays as it was.
  reassign_material(mask, nullptr, nullptr, nullptr);
  const display_material* d = objects[0]->material;
  EXPECT_EQ(name_of(d), "pwrf~r016g032b048t000r000s230");
  EXPECT_EQ(d->red, 16);
  EXPECT_EQ(d->diffuse, 255);
  EXPECT_EQ(d->specular, 102);
  EXPECT_EQ(d->refract, 229);
  EXPECT_EQ(d->transmit, 0);
  EXPECT_TRUE(objects[0]->symbology & SYMB_TRANSPARENT);
  rtree_free(root);
  display_tree().display_root = nullptr;
}

// The primary view (perspective, from (0, -100, 0) along +y) drawn shaded off-screen at
// 64 x 48 with an empty display tree: the pixel at its centre, 0xRRGGBB.
uint32_t environment_centre(viewer_view& v) {
  display_object* root = nullptr;
  rtree_new_node(&root, -10, -10, -10, 110, 110, 110);
  display_tree().display_root = root;
  v.width = v.win_width = 64;
  v.height = v.win_height = 48;
  v.focal = 64;
  v.flags = VIEW_PERSPECTIVE | VIEW_SHADED;
  ZBcreate(-1, ZB_SOFTWARE, 24, &v.zb);
  setup_view_projection(&v);
  ZBoffscreen(v.zb, 1);
  view_update().offscreen_render = 1;
  update_view(&v);
  view_update().offscreen_render = 0;
  int w = 0, h = 0;
  uint8_t *r = nullptr, *g = nullptr, *b = nullptr, *block = nullptr;
  ZBgetimage(v.zb, &w, &h, &r, &g, &b, &block);
  uint32_t centre = 0xFFFFFFFF;
  if (w == 64 && h == 48) {
    const size_t at = size_t(h / 2) * size_t(w) + size_t(w / 2);
    centre = (uint32_t(r[at]) << 16) | (uint32_t(g[at]) << 8) | b[at];
  }
  std::free(block);
  ZBdelete(v.zb);
  v.zb = nullptr;
  rtree_free(root);
  display_tree().display_root = nullptr;
  return centre;
}

TEST_F(Symbology, EnvironmentFaceAheadOfTheEye) {
  // A 2 x 2 image of pure red for the face ahead (+y, "front") and blue for the one above.
  std::string red = "P6\n2 2\n255\n", blue = red;
  for (int i = 0; i < 4; ++i) {
    red += std::string("\xff\x00\x00", 3);
    blue += std::string("\x00\x00\xff", 3);
  }
  write_text(dir_ / "front.ppm", red);
  write_text(dir_ / "top.ppm", blue);
  TestViews views;
  viewer_view& v = views.primary();
  RENDER_PARAMS p = default_runtime;
  p.flags = RENDER_ENVIRONMENT;
  struct Case {
    const char* front;  // the record's front image, or none
    const char* top;
    bool patterns;
    int repeat;
    bool red;  // the centre shows the front image (else the background)
  } const cases[] = {
      {"front.ppm", nullptr, true, 0, true},
      {"front.ppm", nullptr, false, 0, false},  // patterns off: no environment
      {"front.ppm", nullptr, true, 1, false},   // a repeating keyin: none
      {nullptr, "top.ppm", true, 0, false},     // the face above is not ahead
      {"front.ppm", "top.ppm", true, 0, true},
  };
  for (const Case& c : cases) {
    p.front = const_cast<char*>(c.front);
    p.top = const_cast<char*>(c.top);
    apply_render_params(&p);
    if (c.patterns)
      cmd_pattern_on(nullptr);
    else
      cmd_pattern_off(nullptr);
    v.repeat = c.repeat;
    const uint32_t centre = environment_centre(v);
    v.repeat = 0;
    const int R = int(centre >> 16) & 0xFF, G = int(centre >> 8) & 0xFF, B = int(centre) & 0xFF;
    if (c.red) {
      EXPECT_GT(R, 200) << c.front << " " << c.patterns << c.repeat;
      EXPECT_LT(G + B, 40) << c.front;
    } else {
      EXPECT_EQ(centre, background_colour())
          << (c.front ? c.front : "-") << " " << c.patterns << c.repeat;
    }
  }
}

}  // namespace
