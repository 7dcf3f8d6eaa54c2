// Lights: the light-command grammar, light and luminaire cells read from a drawing, the
// copy handed to renderers, and the merge that keeps a user's edits across re-reads.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/tests/core_fixture.h"

using namespace coretest;
using dgnwrite::Pt;
using dgnwrite::Words;

namespace {

const double kLightIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kLightPi = 3.14159265358979323846;
// real may be a 4-byte float, which holds about seven significant digits, so comparing it with
// double constants needs the looser bound.
const double kTol = sizeof(real) == 4 ? 1e-4 : 1e-9;

int count(const PWRF_LIGHT* l) {
  int n = 0;
  for (; l; l = l->next) n++;
  return n;
}

// Builds a text meant to sit inside a cell: complex marks it as a component. A test passes the
// same words twice, once to the cell header call and once in the element list right after the
// header.
Words cell_text(int level, const std::string& text) {
  dgnwrite::Symb s = on(level);
  s.complex = true;
  return dgnwrite::text(s, 0, 1000, 1000, kLightIdentity, {}, text);
}

Words cell_line(int level, Pt a, Pt b) {
  dgnwrite::Symb s = on(level);
  s.complex = true;
  return dgnwrite::line(s, a, b);
}

// Gives the tests two contexts. file is zeroed and never opened, so the grammar, copy and merge
// functions can be called on it directly; master is opened by read() from a drawing saved in the
// scratch directory.
class LightTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    std::memset(&file, 0, sizeof file);
    file.ref_number = 0;
  }
  void TearDown() override {
    // Some tests leave lights on new_lights and others move them to lights, so both lists are
    // freed. A test that moves the chain must null the old head, or it would be freed twice here.
    pwrf_free_lights(&file.lights);
    pwrf_free_lights(&file.new_lights);
    CoreTest::TearDown();
  }

  // Saves the elements to one fixed path and loads them. With open_again the library is reset and
  // the file goes through open, pass 1 and load. Without it master keeps its lights and just the
  // geometry is loaded again, which is how a re-read is simulated; that form needs an earlier
  // read() that opened master.
  PWRF_FILE* read(const std::vector<Words>& elements, bool open_again = true) {
    std::string path = dir.file("lights.dgn");
    EXPECT_TRUE(dgnwrite::save_design(path, elements));
    if (open_again) {
      rdtest::reset();
      // Cleared so that the check after pwrf_open tests this open and not a pointer left by an
      // earlier read().
      master = nullptr;
      pwrf_open(&master, path.c_str());
      EXPECT_NE(master, nullptr);
      if (!master) return nullptr;
      pwrf_pass1(master, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
    }
    if (!open_again && master->file) {
      // the drawing changed on disk: read it afresh, not from the stream's old buffer
      std::fclose(master->file);
      master->file = std::fopen(path.c_str(), "rb");
    }
    pwrf_load_geometry(master);
    return master;
  }

  PWRF_FILE file;  // a context for the command grammar, read from no file
  PWRF_FILE* master = nullptr;
};

TEST_F(LightTest, CommandGrammar) {
  const double deg = kLightPi / 180;
  // Expected state of the light after parsing. Angles are in radians. lo and hi are the level
  // masks: level 1 is bit 0 of lo, level 33 is bit 0 of hi and level 64 is bit 31 of hi.
  struct Case {
    std::string text;
    uint16_t flags;
    double cone;
    int dispersion;
    double red, green, blue;
    uint32_t lo, hi;
    std::string name;
  };
  const uint32_t all = 0xFFFFFFFFu;
  // The first word after the command is the name, even if it is "spot", and is cut at 30
  // characters. Colours are limited to 0..1 before intensity scales them: 2, 0.5, -1 at intensity
  // 2 give 2, 1, 0. Cone angles stop at 0 and 170 degrees, dispersion at 0 and 511. Level 70 sets
  // no bit, a missing closing bracket is accepted, and unknown words such as "bogus(1 2)" and
  // "vectors" are skipped without stopping the parse.
  const std::vector<Case> cases = {
      {"$qzxlight lamp spot(200 600) color(2 0.5 -1) intensity(2)", 0x0010, 170 * deg, 511,
       2, 1, 0, all, all, "lamp"},
      {"$qzxlight spot spot(45)", 0x0010, 45 * deg, 0, 1, 1, 1, all, all, "spot"},
      {"$qzxlight neg spot(-5 -3)", 0x0010, 0, 0, 1, 1, 1, all, all, "neg"},
      {"$qzxlight wide spot(10 99999)", 0x0010, 10 * deg, 511, 1, 1, 1, all, all, "wide"},
      {"$qzxlight amb ambient", 0x0003, 0, 0, 1, 1, 1, all, all, "amb"},
      {"$qzxlight v vector noshadow r1 r2", 0x0069, 0, 0, 1, 1, 1, all, all, "v"},
      {"$qzxlight lv levels(1 70 64)", 0x0004, 0, 0, 1, 1, 1, 1, 0x80000000u, "lv"},
      {"$qzxlight lv2 levels(3) vector", 0x0008, 0, 0, 1, 1, 1, 4, 0, "lv2"},
      {"$qzxlight lv3 levels(33 2", 0x0004, 0, 0, 1, 1, 1, 2, 1, "lv3"},
      {"$qzxlight odd bogus(1 2) vectors color(0 1 0)", 0x0004, 0, 0, 0, 1, 0, all, all,
       "odd"},
      {"$qzxlight", 0x0004, 0, 0, 1, 1, 1, all, all, ""},
      {"$qzxlight abcdefghijklmnopqrstuvwxyz0123456789 intensity(0.5)", 0x0004, 0, 0, 0.5,
       0.5, 0.5, all, all, "abcdefghijklmnopqrstuvwxyz0123"},
  };
  const real at[3] = {1, 2, 3}, dir3[3] = {0, 0, -1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PWRF_LIGHT* l = add_new_light(&file, 7, at, dir3, 50, c.text.c_str(), nullptr);
    ASSERT_NE(l, nullptr);
    // New lights are pushed at the head. The loop never empties the list, so this holds for each
    // case in turn.
    EXPECT_EQ(file.new_lights, l);
    EXPECT_EQ(l->type_flags, c.flags);
    EXPECT_NEAR(l->cone_angle, c.cone, kTol);
    EXPECT_EQ(l->dispersion, c.dispersion);
    EXPECT_NEAR(l->red, c.red, kTol);
    EXPECT_NEAR(l->green, c.green, kTol);
    EXPECT_NEAR(l->blue, c.blue, kTol);
    EXPECT_EQ(l->levels_lo, c.lo);
    EXPECT_EQ(l->levels_hi, c.hi);
    EXPECT_EQ(std::string(l->name), c.name);
    EXPECT_EQ(l->level, 7);
    EXPECT_EQ(l->radius, 50);
    EXPECT_EQ(l->location[2], 3);
    EXPECT_EQ(l->direction[2], -1);
  }
  // A level map passed by the caller wins over levels() in the text: the masks come out as 0x10
  // and 0x20, not the 7 and 0 that levels 1, 2 and 3 would give.
  const uint32_t map[2] = {0x10, 0x20};
  PWRF_LIGHT* l = add_new_light(&file, 1, at, dir3, 1, "$qzxlight m levels(1 2 3) r1", map);
  EXPECT_EQ(l->levels_lo, 0x10u);
  EXPECT_EQ(l->levels_hi, 0x20u);
  EXPECT_EQ(l->type_flags, 0x0024);
}

TEST_F(LightTest, LightCommandTextInADrawing) {
  PWRF_FILE* m = read({dgnwrite::text(on(5), 0, 2000, 1000, kLightIdentity, {10, 20, 30},
                                      "$qzxlight,desk,color(1,0,0)")});
  ASSERT_EQ(count(m->lights), 1);
  const PWRF_LIGHT* l = m->lights;
  EXPECT_EQ(std::string(l->name), "desk");
  EXPECT_EQ(l->level, 5);
  EXPECT_NEAR(l->location[0], 10, kTol);
  // The identity rotation leaves the text running along x, and that is the light's direction.
  EXPECT_NEAR(l->direction[0], 1, 1e-6);
  // The radius follows the length of the text: 27 characters in the command, each 2000 * 0.006 =
  // 12 wide, give 324. Editing the command string changes the expected value.
  EXPECT_NEAR(l->radius, 27 * 2000 * 0.006, 1e-3);
  EXPECT_EQ(l->red, 1);
  EXPECT_EQ(l->green, 0);
}

TEST_F(LightTest, LightCells) {
  struct Case {
    std::string what, cell;
    std::vector<std::string> texts;
    bool made;
    uint16_t flags;
    double cone, delta;
  };
  const double deg = kLightPi / 180;
  // Without their texts the cone is 60 degrees and the delta 5. A zero cone is raised to 2 degrees
  // (0.0349 radians), and the delta is held to half the cone: 5 becomes 1 under the 2-degree cone,
  // and 40 becomes 30 under the 60-degree one.
  const std::vector<Case> cases = {
      {"lower-case y", "PNTLT", {"On: y", "Red: 0.5", "Green: 1", "Intensity: 2"}, true,
       0x0005, 60 * deg, 5 * deg},
      {"N", "PNTLT", {"On: N"}, false, 0, 0, 0},
      {"no On text", "PNTLT", {"Red: 1"}, false, 0, 0, 0},
      {"zero cone", "SPOTLT", {"On: Y", "Cone Angle: 0", "Shadow: Y", "Attenuate: Y"}, true,
       0x0C00, 0.034906585, 1 * deg},
      {"wide delta", "SPOTLT", {"On: Y", "Delta Angle: 40", "Distance: 4"}, true, 0x0801,
       60 * deg, 30 * deg},
      // a distance longer than its field is cut, not overflowed
      {"distant", "DISTLT", {"On: Y", "Distance: " + std::string(80, '0') + "5"}, true, 0x0009,
       60 * deg, 5 * deg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Words> comps;
    for (const std::string& t : c.texts) comps.push_back(cell_text(4, t));
    // The line supplies the aim: from the origin to z = -10 gives the direction (0, 0, -1) checked
    // below.
    comps.push_back(cell_line(4, {0, 0, 0}, {0, 0, -10}));
    Words cell = dgnwrite::cell_header_at(on(4), c.cell, {100, 200, 300}, comps);
    std::vector<Words> elements = {cell};
    elements.insert(elements.end(), comps.begin(), comps.end());
    // A plain line after the cell shows that the reader resumes at the right element once the
    // components are consumed.
    elements.push_back(line(6, {0, 0, 0}, {1, 1, 1}));
    PWRF_FILE* m = read(elements);
    // The recorder goes in after read(), so it sees just the second load. That load meets the same
    // cell again, so the count of one below also shows that re-reading does not duplicate a light.
    pwrf_graphic_convert[3] = record;
    seen().clear();
    pwrf_load_geometry(m);
    ASSERT_EQ(seen().size(), 1u);  // the cell's line is not placed; the one after it is
    EXPECT_EQ(seen()[0].level, 6);
    ASSERT_EQ(count(m->lights), c.made ? 1 : 0);
    if (!c.made) continue;
    const PWRF_LIGHT* l = m->lights;
    EXPECT_EQ(l->type_flags, c.flags);
    EXPECT_NEAR(l->cone_angle, c.cone, 1e-6);
    EXPECT_NEAR(l->delta_angle, c.delta, 1e-6);
    EXPECT_NEAR(l->cos_half_cone, std::cos(c.cone / 2), 1e-6);
    // The inner angle is half the cone less the delta: 30 - 5 = 25 degrees by default. With the
    // delta held to half the cone it reaches 0 at the lowest and never turns negative.
    EXPECT_NEAR(l->cos_inner, std::cos(c.cone / 2 - c.delta), 1e-6);
    EXPECT_EQ(l->level, 4);
    EXPECT_EQ(std::string(l->name), "ms light");
    EXPECT_NEAR(l->location[0], 100, kTol);
    EXPECT_NEAR(l->location[2], 300, kTol);
    EXPECT_NEAR(l->direction[2], -1, 1e-6);
    EXPECT_EQ(l->radius_sq, l->radius * l->radius);
  }
}

TEST_F(LightTest, CellIntensityScalesColourAndDistanceSetsRadius) {
  std::vector<Words> comps = {cell_text(4, "On: Y"), cell_text(4, "Red: 0.5"),
                              cell_text(4, "Blue: 0.25"), cell_text(4, "Intensity: 2"),
                              cell_text(4, "Distance: 3:0")};
  std::vector<Words> elements = {dgnwrite::cell_header(on(4), "PNTLT", comps)};
  elements.insert(elements.end(), comps.begin(), comps.end());
  PWRF_FILE* m = read(elements);
  ASSERT_EQ(count(m->lights), 1);
  int32_t uors = 0;
  // The expected radius comes from the library's own converter, because the value of "3:0" depends
  // on the units of the open file.
  pwrf_ascii_to_int(m, "3:0", &uors);
  EXPECT_GT(uors, 0);
  EXPECT_NEAR(m->lights->radius, uors, 1e-3);
  EXPECT_NEAR(m->lights->red, 1, kTol);
  // A cell that gives red and blue but no green text gets green 0, unlike the command grammar,
  // where colour starts at white.
  EXPECT_NEAR(m->lights->green, 0, kTol);
  EXPECT_NEAR(m->lights->blue, 0.5, kTol);
  EXPECT_EQ(m->lights->direction[0], 0);  // no line or cone component
}

TEST_F(LightTest, NegativeDistanceMakesNoLight) {
  std::vector<Words> comps = {cell_text(4, "On: Y"), cell_text(4, "Distance: -2")};
  std::vector<Words> elements = {dgnwrite::cell_header(on(4), "PNTLT", comps)};
  elements.insert(elements.end(), comps.begin(), comps.end());
  PWRF_FILE* m = read(elements);
  EXPECT_EQ(m->lights, nullptr);
  EXPECT_TRUE(rdtest::said("ms light neg radius -"));
}

TEST_F(LightTest, LuminaireColourComesFromItsName) {
  Words part = cell_line(9, {0, 0, 0}, {30, 40, 0});
  PWRF_FILE* m = read({dgnwrite::cell_header_at(on(9), "LUMF80", {5, 5, 5}, {part}), part});
  ASSERT_EQ(count(m->lights), 1);
  const PWRF_LIGHT* l = m->lights;
  // Each of the last three characters of the name is a hex digit, and its square is the colour: F
  // is 15 and gives 225, 8 gives 64, 0 gives 0.
  EXPECT_EQ(l->red, 225);
  EXPECT_EQ(l->green, 64);
  EXPECT_EQ(l->blue, 0);
  EXPECT_EQ(l->type_flags, 0x00C4);
  EXPECT_EQ(std::string(l->name), "oldlight");
  EXPECT_EQ(l->level, 9);
  // Half the length of the component line: (30, 40) is 50 long.
  EXPECT_NEAR(l->radius, 25, 1e-3);
  EXPECT_NEAR(l->location[1], 5, kTol);
}

TEST_F(LightTest, CopyFiltersByLevelAndSwitchAndAddsTheSun) {
  const real at[3] = {0, 0, 0}, none[3] = {0, 0, 0};
  add_new_light(&file, 2, at, none, 1, "$qzxlight two", nullptr);
  add_new_light(&file, 3, at, none, 1, "$qzxlight three", nullptr);
  // This light's level is enabled below, so the off flag alone must keep it out of the first copy.
  add_new_light(&file, 0, at, none, 1, "$qzxlight zero", nullptr)->type_flags |= PWRF_LT_OFF;
  // copy_light_list walks lights, not new_lights, so the chain is moved by hand in place of a
  // merge.
  file.lights = file.new_lights;
  file.new_lights = nullptr;
  file.aux_levels_lo[0] = 1u << 1;       // level 2 only
  file.aux_levels_hi[0] = 0x80000000u;  // and level 0
  PWRF_VIEW view{};
  // The sun shines against its vector and is normalised: (0, 0, 2) becomes the direction (0, 0,
  // -1). It heads the copied list.
  view.sun_vector[2] = 2;

  PWRF_LIGHT* copies = copy_light_list(&file, &view);
  ASSERT_EQ(count(copies), 2);
  EXPECT_EQ(std::string(copies->name), "sun");
  EXPECT_EQ(copies->type_flags, 0x0108);
  EXPECT_EQ(copies->direction[2], -1);
  EXPECT_EQ(std::string(copies->next->name), "two");
  // source links a copy to its original, which is what later lets an edit be written back.
  EXPECT_NE(copies->next->source, nullptr);
  EXPECT_EQ(std::string(copies->next->source->name), "two");
  pwrf_free_lights(&copies);

  // With the switch disabled the off light is copied too, while "three" is still held back by its
  // level. A null view adds no sun. The switch is global state, hence the enable at the end.
  light_switch_disable();
  copies = copy_light_list(&file, nullptr);
  ASSERT_EQ(count(copies), 2);
  EXPECT_EQ(std::string(copies->name), "two");  // the copy runs in reverse order
  EXPECT_EQ(std::string(copies->next->name), "zero");
  pwrf_free_lights(&copies);
  light_switch_enable();
}

TEST_F(LightTest, CopyFollowsTheLevelTransform) {
  PWRF_FILE* m = read({dgnwrite::text(on(1), 0, 1000, 1000, kLightIdentity, {},
                                      "$qzxtranslate t 0 0 100 (3)"),
                       dgnwrite::text(on(3), 0, 1000, 1000, kLightIdentity, {10, 0, 0},
                                      "$qzxlight l")});
  // The parameter must be set before the level transforms are built from it. Level 3 then moves 7
  // along x, taking the copy from 10 to 17 while the stored light stays at 10.
  pwrf_set_parameter(m, "t", 7);
  pwrf_build_lvlxforms(m);
  PWRF_LIGHT* copies = copy_light_list(m, nullptr);
  ASSERT_EQ(count(copies), 1);
  EXPECT_NEAR(copies->location[0], 17, kTol);
  EXPECT_NEAR(m->lights->location[0], 10, kTol);
  pwrf_free_lights(&copies);
}

TEST_F(LightTest, ReReadsKeepEditsAndDropLightsGoneFromTheDrawing) {
  Words a = dgnwrite::text(on(2), 0, 1000, 1000, kLightIdentity, {1, 0, 0}, "$qzxlight a");
  Words b = dgnwrite::text(on(2), 0, 1000, 1000, kLightIdentity, {2, 0, 0}, "$qzxlight b");
  PWRF_FILE* m = read({a, b});
  ASSERT_EQ(count(m->lights), 2);
  m = read({a, b}, false);
  EXPECT_EQ(count(m->lights), 2);

  // edit a's colour through a copy, add a light of the program's own
  PWRF_LIGHT* copies = copy_light_list(m, nullptr);
  // Copies come out in reverse order, so the light is picked by name and not by position.
  PWRF_LIGHT* ca = std::string(copies->name) == "a" ? copies : copies->next;
  ca->green = 0.25;
  modify_original_light(ca);
  PWRF_LIGHT mine{};
  std::strcpy(mine.name, "mine");
  // The zeroed ref selects the master file. On success source points at the stored light, which
  // has no counterpart in the drawing.
  insert_original_light(&mine);
  ASSERT_NE(mine.source, nullptr);
  pwrf_free_lights(&copies);

  m = read({a, b}, false);
  ASSERT_EQ(count(m->lights), 3);
  int edited = 0;
  for (const PWRF_LIGHT* l = m->lights; l; l = l->next)
    if (std::string(l->name) == "a") edited += l->green == (real)0.25;
  // Together with the count of three, this shows that "a" matched its edited light instead of
  // being added afresh or overwritten.
  EXPECT_EQ(edited, 1);

  m = read({a}, false);  // b is gone from the drawing
  std::string names;
  for (const PWRF_LIGHT* l = m->lights; l; l = l->next) names += l->name + std::string(" ");
  // "b" goes because its text is gone, but "mine" stays because it never came from the drawing.
  EXPECT_EQ(names, "mine a ");

  PWRF_LIGHT gone{};
  gone.ref = 0;
  // The head of the list is "mine", so deleting it leaves "a". The call returns the caller's light
  // and clears its source.
  gone.source = m->lights;
  EXPECT_EQ(delete_original_light(&gone), &gone);
  EXPECT_EQ(gone.source, nullptr);
  EXPECT_EQ(count(m->lights), 1);
  PWRF_LIGHT stray{};
  // No file is open under this reference number, so the insert is refused with a message.
  stray.ref = 200;
  insert_original_light(&stray);
  EXPECT_TRUE(rdtest::said("insert light invalid ref index"));
}

TEST_F(LightTest, MergeMatchesTheSnapshotNotTheEditedLight) {
  const real at[3] = {0, 0, 0}, none[3] = {0, 0, 0};
  add_new_light(&file, 1, at, none, 1, "$qzxlight k", nullptr);
  MergeLightLists(&file.lights, &file.new_lights);
  ASSERT_NE(file.lights->snapshot, nullptr);
  EXPECT_EQ(file.new_lights, nullptr);
  file.lights->radius = 99;  // an edit
  // Zero means a match. Changing the radius from 1 to 99 does not break it, so the next read still
  // recognises the light.
  EXPECT_EQ(CompareLights(file.lights, file.lights->snapshot), 0);

  add_new_light(&file, 1, at, none, 1, "$qzxlight k", nullptr);
  MergeLightLists(&file.lights, &file.new_lights);
  // The identical incoming light is absorbed by the existing one, and the edited radius survives.
  ASSERT_EQ(count(file.lights), 1);
  EXPECT_EQ(file.lights->radius, 99);
}

// Damaged texts and cells: nothing is made, nothing is read past the element or the file.
TEST_F(LightTest, DamagedTextsAndCellsReadSafely) {
  PWRF_FILE* m = read({});
  ASSERT_NE(m, nullptr);
  Words text = dgnwrite::text(on(3), 0, 1000, 1000, kLightIdentity, {}, "$qzxlight x");
  for (uint16_t code : {PWRF_VIEW_CMD, PWRF_LIGHT_CMD, PWRF_CONTROL_CMD}) {
    // 20 words end before the character count in word 37, 38 words end just after it with no
    // characters, and the full size holds fewer characters than the count claims.
    for (int words : {20, 38, (int)text.size()}) {
      SCOPED_TRACE(std::to_string(code) + " " + std::to_string(words));
      PWRF_ELEMENT el{};
      // The whole text is copied even when nwords is smaller, so a handler that ignored nwords
      // would find a valid command and make something.
      std::memcpy(el.w, text.data(), text.size() * 2);
      el.w[37] = 255;  // more characters than the element holds
      el.nwords = words;
      el.code = code;
      pwrf_graphic_convert[code](&el, m);
      EXPECT_EQ(m->new_lights, nullptr);
      EXPECT_EQ(m->qzxcmds, nullptr);
      EXPECT_EQ(m->photo_match.controls, nullptr);
    }
  }
  // a cell whose description claims far more words than the file holds
  Words on_text = cell_text(4, "On: Y");
  Words cell = dgnwrite::cell_header(on(4), "PNTLT", {on_text});
  cell[18] = 0xFFFF;
  m = read({cell, on_text});
  EXPECT_EQ(count(m->lights), 1);
  Words stub = dgnwrite::cell_header(on(4), "SPOTLT", {on_text});
  stub.resize(30);
  // Word 1 counts the words that follow the first two. It is kept in step with the shortened
  // header so that the reader still finds the next element, and the cell itself is what gets
  // rejected.
  stub[1] = (uint16_t)(stub.size() - 2);
  m = read({stub, on_text, line(6, {0, 0, 0}, {1, 1, 1})});
  EXPECT_EQ(m->lights, nullptr);
  EXPECT_TRUE(rdtest::said("light cell too short"));
}

}  // namespace
