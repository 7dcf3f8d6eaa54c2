// Pen tables: buckets, atoms from the assignment set or the element's colour, the stack of
// current tables, loading, the conversion of materials and the scene parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mater/tests/mater_test_support.h"
#include "pen/pen.h"
#include "rdpwrf/rdpwrf.h"
#include "util/qzvals.h"

using namespace matertest;

namespace {

// These tests turn a small assignment file and palette into pen atoms and check what comes out.
// Opening a table by design file name reads the .mat file of that base name and pushes the table
// on a stack, and lookups then go to the table on top, making an atom the first time a key is met.
// Tables, scene parameters and messages are global, so the fixture clears them before each test
// and resets them afterwards. Every fixture test starts from the same scene.mat and stones.pal,
// and some rewrite or delete them midway.
class PenTables : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    pen_reset();
    qz_values_reset();
    set_path_search_batch(1);
    write_file("stones.pal",
               "QZ_PL--0\n\nmaterial granite\n color 0.25 0.5 0.75\n reflect 0.3\n shadows off\n"
               " fresnel on\nend\n\nmaterial toned\n pentone_color on\n color 1 0 0\nend\n\n"
               "material bumpy\n bump_map rough.rgb\n bump_map_scale 510\nend\n\n");
    // Each assigned name is followed by its level and colour, so granite goes to level 5, colour
    // 3. The name "missing" is in no palette on purpose, and the background's third component is
    // beyond 1 to exercise clamping.
    write_file("scene.mat",
               "QZ_AS--0\n\nrendering_parameters\n override_background on\n"
               " background 1 0.5 2\n reflect_thresh 0.25\n transmit_bounce 7\nend\n\n"
               "palette stones.pal\n\nassign\ngranite\n 5 3\ntoned\n 6 1\nbumpy\n 7 1\n"
               "missing\n 8 1\nend\n");
  }
  void TearDown() override {
    pen_reset();
    mater_cleanup();
    set_path_search_batch(0);
    qz_values_reset();
  }
  ScratchDir dir_;
};

// The key is level + 64 * colour, so (5, 3) gives 5 + 192 = 197. The bucket values agree with key
// * 19 mod 97: 197 * 19 = 3743, which leaves 57.
TEST(PenBuckets, KeysAndBuckets) {
  struct {
    int level, colour, key, bucket;
  } cases[] = {{5, 3, 197, 57}, {1, 0, 1, 19}, {63, 255, 16383, 4}, {0, 0, 0, 0}};
  for (auto& c : cases) {
    EXPECT_EQ(pen_key(c.level, c.colour), c.key) << c.level << " " << c.colour;
    EXPECT_EQ(pen_bucket(c.key), c.bucket) << c.key;
  }
}

// Only a dot after the last slash or backslash starts an extension, so "a.b/c" gains one while
// "c.dgn" has its own replaced. The name is edited in place and may grow, hence the roomy buffer.
TEST(PenNames, ExtensionReplacedOrAdded) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"a.b/c", "a.b/c.mat"}, {"c.dgn", "c.mat"}, {"dir/", "dir/.mat"},
               {"x\\y.z\\w", "x\\y.z\\w.mat"}, {"plain", "plain.mat"}, {"e.", "e.mat"}};
  for (auto& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.in);
    sup_filename(buffer, "mat");
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST_F(PenTables, AtomsFromTheAssignmentsOrTheElementColour) {
  PEN_TABLE* t = pen_table_open("scene.dgn");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "scene.mat");
  EXPECT_EQ(pen_table_stack, t);

  PEN_ATOM* out = nullptr;
  // pen_table_get_atom takes colour before level, the reverse of pen_table_lookup. It only finds
  // atoms and never makes one here, so the pair is unknown until the lookup below.
  EXPECT_EQ(pen_table_get_atom(3, 5, &out), nullptr);
  PEN_ATOM* a = pen_table_lookup(5, 3, 0x102030, 0, &out);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(out, a);
  EXPECT_EQ(a->id, 197);
  EXPECT_EQ(t->buckets[57], a);
  const SYMBOLOGY& s = a->symbology;
  EXPECT_EQ(s.color[0], real(0.25));
  EXPECT_EQ(s.reflect, real(0.3f));
  // Granite's "shadows off" removes the shadow flag that the orphan further down still has by
  // default.
  EXPECT_EQ(s.flags, SYMB_FRESNEL | SYMB_FILE_FORM);
  EXPECT_EQ(pen_table_lookup(5, 3, 0, 0, nullptr), a);
  EXPECT_EQ(pen_table_get_atom(3, 5, nullptr), a);

  // Level 0 is never assigned; an unassigned pair takes the element's colour.
  for (int level : {0, 9}) {
    // The element colour is 0xRRGGBB scaled by 255: 0xFF8000 gives 1, 128/255 and 0. Both bump_id
    // and pen use -1 for none, since 0 is a valid pen number.
    PEN_ATOM* d = pen_table_lookup(level, 3, 0xFF8000, 0, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->symbology.color[0], real(1));
    EXPECT_EQ(d->symbology.color[1], real(128) / real(255));
    EXPECT_EQ(d->symbology.color[2], real(0));
    EXPECT_EQ(d->symbology.bump_id, -1);
    EXPECT_EQ(d->symbology.pen, -1);
    EXPECT_EQ(d->symbology.flags, 0);
    EXPECT_EQ(d->symbology.tex_matrix[4], real(1));
    EXPECT_EQ(d->symbology.finish, real(0.9));
    EXPECT_FALSE(pen_texture_needed(d));
  }

  // A material named by no palette is an orphan with default properties.
  PEN_ATOM* orphan = pen_table_lookup(8, 1, 0xFF0000, 0, nullptr);
  // The assignment wins even though its material is unknown: the colour is the default grey 0.5,
  // not the red element colour passed in.
  EXPECT_EQ(orphan->symbology.color[0], real(0.5));
  EXPECT_EQ(orphan->symbology.flags, SYMB_SHADOWS);
}

// A level or colour beyond its range names the pair of its key (level mod 64, colour mod
// 256): whichever of the two is looked up first, both get the assigned material.
TEST_F(PenTables, PairsBeyondTheRangesShareTheirKeysMaterial) {
  // All three pairs reduce to key 197: 69 mod 64 = 5, 2565 mod 64 = 5 and 1795 mod 256 = 3. The
  // negative colour -253 also wraps to 3, so a plain C++ remainder would not do.
  struct {
    int level, colour;
  } firsts[] = {{5 + 64, 3}, {5 + 64 * 40, 3 + 256 * 7}, {5, 3 - 256}};
  for (auto& f : firsts) {
    // The reset drops the atom of the previous round, so that the out-of-range pair is the one
    // that creates it.
    pen_reset();
    pen_table_open("scene.dgn");
    PEN_ATOM* wide = pen_table_lookup(f.level, f.colour, 0xFF0000, 0, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(pen_table_lookup(5, 3, 0xFF0000, 0, nullptr), wide) << f.level << " " << f.colour;
    EXPECT_EQ(wide->symbology.color[2], real(0.75)) << f.level << " " << f.colour;
  }
  // Thousands of pairs looked up in any order leave the assigned pair its material.
  pen_reset();
  pen_table_open("scene.dgn");
  // The sweep itself meets the assigned key: level 581 = 5 + 64 * 9 and colour 1027 = 3 + 256 * 4
  // are both visited. Had the green element colour been taken there, red would be 0 below instead
  // of 0.25.
  for (int level = 0; level < 4096; level += 7)
    for (int colour = 0; colour < 2048; colour += 13)
      pen_table_lookup(level, colour, 0x00FF00, 0, nullptr);
  EXPECT_EQ(pen_table_lookup(5 + 64 * 9, 3, 0, 0, nullptr)->symbology.color[0], real(0.25));
}

TEST_F(PenTables, PenCodedAndBumpMappedMaterials) {
  pen_table_open("scene.dgn");
  const SYMBOLOGY& toned = pen_table_lookup(6, 1, 0, 0, nullptr)->symbology;
  // With pentone_color on, the material's own red (1, 0, 0) is replaced by mid grey in all three
  // components.
  for (int i = 0; i < 3; i++) EXPECT_EQ(toned.color[i], real(0.5));
  EXPECT_EQ(toned.flags & 3, 3);
  EXPECT_EQ(toned.raster, nullptr);

  PEN_ATOM* bumpy = pen_table_lookup(7, 1, 0, 0, nullptr);
  // The file's scale of 510 becomes 510 / 255 = 2. The amplitude is kept even when the bump image
  // fails to load.
  EXPECT_EQ(bumpy->symbology.bump_amplitude, real(2));
  EXPECT_EQ(bumpy->symbology.bump_id, -1);  // rough.rgb does not exist
  EXPECT_TRUE(said("2:Error using bump map rough.rgb.\n"));
}

TEST_F(PenTables, TheSameFileTwiceIsPushedTwice) {
  write_file("ref.mat", "QZ_AS--0\n");
  PEN_TABLE* master = pen_table_open("scene.dgn");
  PEN_TABLE* ref = pen_table_open("ref.dgn");
  // Reopening returns the same table but adds a stack entry, so opens and pops must balance: the
  // stack is now master, ref, ref.
  EXPECT_EQ(pen_table_open("ref.dgn"), ref);
  pen_table_pop();
  EXPECT_EQ(pen_table_stack, ref);
  pen_table_pop();
  EXPECT_EQ(pen_table_stack, master);
  pen_table_pop();
  EXPECT_EQ(pen_table_stack, nullptr);
  // Popping an empty stack is harmless, and a lookup without a current table returns null rather
  // than making an atom.
  pen_table_pop();
  EXPECT_EQ(pen_table_lookup(1, 1, 0, 0, nullptr), nullptr);
}

TEST_F(PenTables, MissingAndBadAssignmentFiles) {
  write_file("bad.mat", "QZ_PL--0\n");
  pen_table_open("scene.dgn");
  pen_table_open("none.dgn");
  EXPECT_TRUE(said("2:Could not find none.mat\n"));
  // A table whose file is missing is still pushed and hides the one below: (5, 3) takes the blue
  // element colour, not granite.
  EXPECT_EQ(pen_table_lookup(5, 3, 0x0000FF, 0, nullptr)->symbology.color[2], real(1));
  pen_table_pop();
  pen_table_open("bad.dgn");
  EXPECT_TRUE(said("2:bad assign magic\n"));

  EXPECT_EQ(mtrnd_is_assign("scene.mat"), 1);
  // The directory does not exist here, so the file is found by its base name in the current
  // directory.
  EXPECT_EQ(mtrnd_is_assign("/other/dir/scene.mat"), 1);
  EXPECT_EQ(mtrnd_is_assign("bad.mat"), 0);
  EXPECT_EQ(mtrnd_is_assign("none.mat"), 0);

  messages().clear();
  pen_table_load();
  // none.mat was popped earlier yet is still reported, so loading covers tables that are no longer
  // on the stack. Afterwards the good table is on top, although bad.mat was there before.
  EXPECT_TRUE(said("2:Error using none.mat\n"));
  EXPECT_TRUE(said("2:Error using bad.mat\n"));
  EXPECT_EQ(pen_table_valid, 1);
  ASSERT_NE(pen_table_stack, nullptr);
  EXPECT_STREQ(pen_table_stack->name, "scene.mat");
}

// After loading, the loaded palettes are released; a pair first met later still finds its
// material because the table's set keeps its palettes.
TEST_F(PenTables, MaterialsOutliveTheLoadingPass) {
  pen_table_open("scene.dgn");
  pen_table_lookup(1, 1, 0, 0, nullptr);
  pen_table_load();
  EXPECT_EQ(mater_palettes.count, 0);
  PEN_ATOM* late = pen_table_lookup(5, 3, 0, 0, nullptr);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->symbology.color[2], real(0.75));
}

TEST_F(PenTables, SceneParametersApplyOnce) {
  pen_table_open("scene.dgn");
  EXPECT_FLOAT_EQ(QZ_rfl_thrsh, 0.25f);
  EXPECT_FLOAT_EQ(QZ_trn_thrsh, 0.1f);
  EXPECT_EQ(QZ_trn_bnc, 7);
  EXPECT_EQ(QZ_rfl_bnc, 1);
  // Components are clamped to 0..1 and truncated to bytes: 1 gives FF, 0.5 * 255 = 127.5 gives 7F,
  // and 2 gives FF.
  EXPECT_EQ(QZ_bg, 0xFF7FFF);
  EXPECT_EQ(QZ_bg_lock, 1);
  EXPECT_EQ(QZ_envir_on, 0);

  write_file("other.mat", "QZ_AS--0\nrendering_parameters\n reflect_thresh 0.75\n"
                          " environment on\nend\n");
  // The first file's parameters hold: neither the new threshold nor the environment switch of a
  // second file gets through.
  pen_table_open("other.dgn");
  EXPECT_FLOAT_EQ(QZ_rfl_thrsh, 0.25f);
  EXPECT_EQ(QZ_envir_on, 0);
}

TEST_F(PenTables, ExecRemakesTheAtomsTheFileAssigns) {
  PEN_TABLE* t = pen_table_open("scene.dgn");
  PEN_ATOM* a = pen_table_lookup(5, 3, 0, 0, nullptr);
  PEN_ATOM* d = pen_table_lookup(9, 9, 0xFFFFFF, 0, nullptr);
  write_file("stones2.pal", "QZ_PL--0\nmaterial granite\n color 1 1 0\nend\n");
  write_file("scene.mat", "QZ_AS--0\npalette stones2.pal\nassign\ngranite\n5 3\n9 9\nend\n");
  // Atoms are refilled in place, so pointers held by callers stay valid. Blue falls from 0.75 to 0
  // for the first atom, and from the element's white to 0 for (9, 9), which had no assignment
  // until now.
  mtrnd_exec(t);
  EXPECT_EQ(a->symbology.color[2], real(0));
  EXPECT_EQ(d->symbology.color[2], real(0));
  EXPECT_EQ(pen_table_get_atom(3, 5, nullptr), a);

  std::remove("scene.mat");
  mtrnd_exec(t);
  EXPECT_TRUE(said("2:Could not find scene.mat\n"));
}

// Texture coordinates of (u, v) through the matrix a material's pattern settings make.
TEST_F(PenTables, TextureMatrices) {
  // File form turns t upside down, t = 1 - v, and flip undoes that; without file form, flip
  // mirrors s instead, s = 1 - u. In the last row the rotation takes (1, 0) to (0, -1), and t = 1
  // - (-1) = 2.
  struct {
    bool file_form;
    float angle;
    bool flip;
    float u, v, s, t;
  } cases[] = {
      {true, 0, false, 0.25f, 0.75f, 0.25f, 0.25f},
      {true, 0, true, 0.25f, 0.75f, 0.25f, 0.75f},
      {false, 0, false, 0.25f, 0.75f, 0.25f, 0.75f},
      {false, 0, true, 0.25f, 0.75f, 0.75f, 0.75f},
      {true, 90, false, 1, 0, 0, 2},
  };
  for (auto& c : cases) {
    MATERIAL_PROPERTIES p = default_material;
    if (c.file_form) p.flags |= MAT_FILE_FORM;
    if (c.flip) p.flags |= MAT_PATTERN_FLIP;
    p.pattern_angle = c.angle;
    real m[9];
    mtrnd_texture_matrix(&p, m);
    EXPECT_NEAR(m[0] * c.u + m[1] * c.v + m[2], c.s, 1e-6) << c.file_form << c.angle << c.flip;
    EXPECT_NEAR(m[3] * c.u + m[4] * c.v + m[5], c.t, 1e-6) << c.file_form << c.angle << c.flip;
    EXPECT_EQ(m[8], real(1));
  }

  // Sub-unit scale: the scale counts in the design file's sub units.
  PWRF_FILE design{};
  design.uor_per_sub = 10;
  design.sub_per_master = 100;
  QZ_pwrffile = &design;
  EXPECT_EQ(QZ_uor_per_su(), 10);
  EXPECT_EQ(QZ_uor_per_mu(), 1000);
  MATERIAL_PROPERTIES p = default_material;
  p.flags |= MAT_FILE_FORM;
  p.pattern_scalemode = MAT_SCALE_SUB;
  real m[9];
  mtrnd_texture_matrix(&p, m);
  // One sub unit is 10 units of resolution, so the coordinate is divided by 10.
  EXPECT_NEAR(m[0], 0.1, 1e-7);
  // The global points at a local variable and must be cleared before the test returns. Without a
  // design file the units fall back to 1.
  QZ_pwrffile = nullptr;
  EXPECT_EQ(QZ_uor_per_mu(), 1);
}

TEST_F(PenTables, EffectiveSymbologyWithFresnel) {
  pen_table_open("scene.dgn");
  PEN_ATOM* a = pen_table_lookup(5, 3, 0, 0, nullptr);
  SYMBOLOGY s;
  // The cosine's sign is ignored: -0.5 counts as 0.5, and reflect becomes 0.3 * (1 - 0.5) = 0.15.
  EXPECT_EQ(pen_atom_refer_2(a, 0, 0, 0, 0.5, 0.25, 0.1, 0.2, -0.5, &s), 0);
  EXPECT_NEAR(s.reflect, 0.15, 1e-6);
  EXPECT_NEAR(s.specular, 0.2, 1e-6);
  EXPECT_EQ(s.tex_pos[0], real(0.5));
  EXPECT_EQ(s.tex_pos2[1], real(0.2));
  // A cosine of 1, looking straight on, leaves no reflection at all.
  EXPECT_EQ(pen_atom_refer_1(a, 0, 0, 0, 0.5, 0.25, 1, &s), 0);
  EXPECT_EQ(s.reflect, real(0));
  EXPECT_EQ(s.color[0], real(0.25));
}

// Illumination's variant: the fresnel terms of the cosine it is given, the atom's colour
// and pen, and the texture positions left as the atom holds them.
TEST_F(PenTables, IlluminationSymbologyTakesFresnelAndKeepsTexturePositions) {
  pen_table_open("scene.dgn");
  PEN_ATOM* a = pen_table_lookup(5, 3, 0x336699, 0, nullptr);
  a->symbology.flags |= SYMB_FRESNEL;
  a->symbology.transmit = real(0.5);
  a->symbology.reflect = real(0.4);
  a->symbology.tex_pos[0] = real(7);
  a->symbology.pen = 12;
  // Transmit is multiplied by the cosine, reflect and specular by one minus it: at 0.25, 0.5 *
  // 0.25 = 0.125 and 0.4 * 0.75 = 0.3. Specular is not set above; the atom's own value gives the
  // 0.4.
  const struct {
    real cos, transmit, reflect, specular;
  } cases[] = {
      {1, real(0.5), 0, 0},
      {0, 0, real(0.4), real(0.4)},
      {real(0.25), real(0.125), real(0.3), real(0.3)},
  };
  for (const auto& c : cases) {
    SYMBOLOGY s;
    // The 0.1 and 0.2 passed here must not reach tex_pos, which keeps the 7 stored in the atom.
    EXPECT_EQ(pen_atom_refer_2a(a, real(0.1), real(0.2), c.cos, &s), 0) << c.cos;
    EXPECT_EQ(s.transmit, c.transmit) << c.cos;
    EXPECT_NEAR(s.reflect, c.reflect, 1e-6) << c.cos;
    EXPECT_NEAR(s.specular, c.specular, 1e-6) << c.cos;
    EXPECT_EQ(s.color[0], a->symbology.color[0]) << c.cos;
    EXPECT_EQ(s.pen, 12);
    EXPECT_EQ(s.tex_pos[0], real(7)) << "texture positions stay the atom's";
  }
}

}  // namespace
