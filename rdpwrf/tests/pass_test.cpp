// The passes: level and clip tests, the geometry pass's dispatch and counters, halting,
// light cells read past, the placement registry and the first pass's view checks.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/tests/core_fixture.h"

using namespace coretest;
using dgnwrite::Pt;
using dgnwrite::Words;

namespace {

// Builds an element by hand so that the level and clip checks can run without a file. Words are 16
// bits wide, hence the size times 2 in the copy. The caller's words must fit in el.w; whatever is
// not set here stays zero.
PWRF_ELEMENT pass_element_of(const Words& w, uint16_t code) {
  PWRF_ELEMENT el{};
  std::memcpy(el.w, w.data(), w.size() * 2);
  el.nwords = (int)w.size();
  el.code = code;
  return el;
}

TEST(CorePass, LevelTest) {
  uint16_t table[63] = {};
  // The table is indexed by level - 1 with the colour in the high byte, so entry 4 serves level 5.
  // Entry 0 holds colour 7, which a level 0 element must not pick up: the last case stays at 9.
  table[4] = 0x0500;  // level 5: colour 5
  table[0] = 0x0700;
  // lo holds levels 1 to 32 from bit 0 up, and hi goes on from level 33. Level 2 is bit 1 of lo,
  // so lo = 1 hides it; level 63 is bit 30 of hi, which is 0x40000000.
  struct Case {
    int level, type;
    uint16_t code;
    uint32_t lo, hi;
    int lvlsym;
    int visible;
    int color;
  } cases[] = {
      {0, 3, 3, 0, 0, 0, 1, 9},           // level 0 is always on
      {1, 3, 3, 1, 0, 0, 1, 9},
      {2, 3, 3, 1, 0, 0, 0, 9},
      {33, 3, 3, 0, 1, 0, 1, 9},
      {63, 3, 3, 0, 0x40000000, 0, 1, 9},
      {5, 17, PWRF_VIEW_CMD, 0, 0, 0, 1, 9},  // view commands whatever the level
      {5, 40, 40, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 9},
      {5, 3, 3, 0xFFFFFFFF, 0, 1, 1, 5},  // symbology replaced
      {5, 3, 3, 0xFFFFFFFF, 0, 0, 1, 9},
      {0, 3, 3, 0, 0, 1, 1, 9},            // no entry for level 0
  };
  for (const auto& c : cases) {
    dgnwrite::Symb s = on(c.level, 9);
    Words w = dgnwrite::line(s, {0, 0, 0}, {1, 1, 1});
    // Replaces the first word that line() wrote, with the type in the high byte and the level in
    // the low one: type 17 on level 5 gives 0x1105. One line record can thus stand for types 17
    // and 40 as well.
    w[0] = (uint16_t)((c.type << 8) | c.level);
    PWRF_ELEMENT el = pass_element_of(w, c.code);
    pwrf_lvlsym_active = c.lvlsym;
    // -1 is neither answer, so a call that leaves visible unset fails the check.
    int visible = -1;
    pwrf_graphic_check_level(&el, c.lo, c.hi, &visible, 0xFF00, table);
    EXPECT_EQ(visible, c.visible) << c.level << " " << c.type;
    EXPECT_EQ(el.w[17] >> 8, c.color) << c.level;
  }
  // The flag is global and the last case leaves it at 1; without this line later tests in the same
  // process would start with level symbology switched on.
  pwrf_lvlsym_active = 0;
}

// A box is rejected when even its corner farthest along a normal lies behind that plane, and one
// such plane in the list is enough. For y from 50 to 200 against y <= 100 that corner is y = 50,
// and (50 - 100) * -1 = 50 keeps the box. With y from 101 the result is -1 and the box goes. A
// view command gets 1 even for a box behind the plane.
TEST(CorePass, ClipTestUsesTheFarthestCorner) {
  PWRF_CLIP plane{};
  plane.normal[0] = 1;  // keeps x >= 0
  PWRF_CLIP second{};
  second.normal[1] = -1;  // keeps y <= 100
  second.point[1] = 100;
  plane.next = &second;
  struct Case {
    Pt lo, hi;
    uint16_t code;
    int inside;
  } cases[] = {
      {{-10, 0, 0}, {-1, 5, 5}, 3, 0},
      {{-10, 0, 0}, {0, 5, 5}, 3, 1},     // touching counts as inside
      {{-10, 0, 0}, {10, 5, 5}, 3, 1},
      {{1, 101, 0}, {5, 200, 0}, 3, 0},
      {{1, 50, 0}, {5, 200, 0}, 3, 1},
      {{-10, 0, 0}, {-1, 5, 5}, PWRF_VIEW_CMD, 1},
  };
  for (const auto& c : cases) {
    PWRF_ELEMENT el = pass_element_of(dgnwrite::line(on(1), c.lo, c.hi), c.code);
    int inside = -1;
    pwrf_graphic_check_clip(&el, &plane, &inside);
    EXPECT_EQ(inside, c.inside) << c.lo.x << "," << c.lo.y;
  }
}

// The planes a pass works out as doubles give the answers of the list of planes, box for
// box: boxes touching a plane, normals with zero, negative zero and NaN components, and
// one to eight planes of which any may reject.
TEST(CorePass, ClipSetAnswersAsThePlaneList) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -3.25f, 1e-30f, -1e30f, 7.0f, nan};
  // The seed is fixed, so the planes, round and box named in a failure message come up again on
  // the next run.
  std::mt19937 random(12345);
  const auto pick = [&] { return values[random() % (sizeof values / sizeof values[0])]; };
  // Multiples of 1/8 from -125 to 125, which are exact in binary floating point: a draw of 1004
  // gives 4 / 8 = 0.5.
  const auto any = [&] { return (float)((int)(random() % 2001) - 1000) / 8.0f; };
  for (int planes = 1; planes <= PWRF_CLIP_SET_MAX; ++planes) {
    std::vector<PWRF_CLIP> list((size_t)planes);
    for (int round = 0; round < 200; ++round) {
      for (int i = 0; i < planes; ++i) {
        list[(size_t)i] = PWRF_CLIP{};
        for (int k = 0; k < 3; ++k) {
          // Two in three normal components come from the special values, but one in three point
          // components, so zero, huge and NaN parts turn up often beside ordinary ones.
          list[(size_t)i].normal[k] = random() % 3 ? pick() : any();
          list[(size_t)i].point[k] = random() % 3 ? any() : pick();
        }
        // The links point into the vector, so it must have its full size before this loop; growing
        // it here would leave them dangling.
        list[(size_t)i].next = i + 1 < planes ? &list[(size_t)i + 1] : nullptr;
      }
      PWRF_CLIP_SET set;
      pwrf_clip_set_make(list.data(), &set);
      ASSERT_EQ(set.count, planes);
      PWRF_CLIP_SET plain = set;
      plain.count = -1;  // walks the list
      for (int box = 0; box < 50; ++box) {
        real lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
          // A corner on a plane's point now and then: d is then exactly 0 (inside).
          const PWRF_CLIP& on = list[random() % (size_t)planes];
          lo[k] = random() % 4 ? any() : on.point[k];
          // hi can fall below lo when it is taken from a plane's point. The two ways of testing
          // must agree on such a box too.
          hi[k] = random() % 4 ? lo[k] + std::fabs(any()) : on.point[k];
        }
        EXPECT_EQ(pwrf_clip_set_inside(&set, list.data(), lo, hi),
                  pwrf_clip_set_inside(&plain, list.data(), lo, hi))
            << planes << " planes, round " << round << ", box " << box;
      }
    }
  }
  // More planes than the set holds: the list is walked.
  std::vector<PWRF_CLIP> many((size_t)PWRF_CLIP_SET_MAX + 1);
  // Plane i keeps x >= i, so the last plane is the strictest. A box ending at x =
  // PWRF_CLIP_SET_MAX just touches it, and a box ending 1 lower fails that plane alone, which
  // shows that the walk reaches the end of the list.
  for (size_t i = 0; i < many.size(); ++i) {
    many[i] = PWRF_CLIP{};
    many[i].normal[0] = 1;
    many[i].point[0] = (float)i;
    many[i].next = i + 1 < many.size() ? &many[i + 1] : nullptr;
  }
  PWRF_CLIP_SET set;
  pwrf_clip_set_make(many.data(), &set);
  EXPECT_EQ(set.count, -1);
  const real lo[3] = {0, 0, 0}, hi[3] = {(real)PWRF_CLIP_SET_MAX, 1, 1},
             short_hi[3] = {(real)PWRF_CLIP_SET_MAX - 1, 1, 1};
  EXPECT_TRUE(pwrf_clip_set_inside(&set, many.data(), lo, hi));
  EXPECT_FALSE(pwrf_clip_set_inside(&set, many.data(), lo, short_hi));
}

TEST_F(CoreTest, GeometryPassTestsLevelsAndClipPlanes) {
  ASSERT_TRUE(dgnwrite::save_design(
      dir.file("g.dgn"),
      {line(0, {0, 0, 0}, {1, 1, 1}), line(1, {0, 0, 0}, {1, 1, 1}),
       dgnwrite::line_string(on(2), {{-9, 0, 0}, {-5, 1, 1}}, 11),
       dgnwrite::line_string(on(2), {{5, 0, 0}, {9, 1, 1}}, 4)}));
  PWRF_FILE* m = open_recording(dir.file("g.dgn"));
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // With both masks 0 the level 0 line is the one element placed. The level 1 line and the two
  // level 2 line strings make up the three level rejects.
  pwrf_set_levels(m, 0, 0);
  pwrf_load_geometry(m);
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].level, 0);
  EXPECT_EQ(pwrf_level_rejects, 3);
  EXPECT_EQ(pwrf_current_type, 0);

  seen().clear();
  pwrf_set_levels(m, 0xFFFFFFFF, 0xFFFFFFFF);
  const pwrf_point point[1] = {{0, 0, 0}}, normal[1] = {{1, 0, 0}};
  // This plane keeps x >= 0. Both lines start on it and stay, while the line string from x = -9 to
  // -5 is the one clip reject; it still counts in pwrf_element_count. The level rejects are back
  // at 0 because the counters start again with the new pass.
  pwrf_set_clip(m, 1, point, normal);
  pwrf_load_geometry(m);
  ASSERT_EQ(seen().size(), 3u);
  EXPECT_EQ(pwrf_clip_rejects, 1);
  EXPECT_EQ(pwrf_level_rejects, 0);
  EXPECT_EQ(seen()[2].code, 4);
  // The recorded calls hold the type of the element being placed, whereas the global itself was
  // back at 0 once the first pass had ended.
  EXPECT_EQ(seen()[2].current_type, 4);
  EXPECT_EQ(seen()[0].current_type, 3);
  EXPECT_EQ(pwrf_element_count, 5);  // the header and four elements
}

TEST_F(CoreTest, HaltStopsThePassAndKeepsTheColours) {
  ASSERT_TRUE(dgnwrite::save_design(dir.file("h.dgn"), {line(1, {0, 0, 0}, {1, 1, 1}),
                                                        line(2, {0, 0, 0}, {1, 1, 1}),
                                                        line(3, {0, 0, 0}, {1, 1, 1})}));
  PWRF_FILE* m = open_recording(dir.file("h.dgn"));
  // Cleared by hand so that the checks below can tell a finished pass, which sets it to 1, from a
  // halted one, which leaves it at 0.
  m->colors_loaded = 0;
  halt_after() = 1;
  pwrf_load_geometry(m);
  EXPECT_EQ(seen().size(), 1u);
  EXPECT_EQ(m->colors_loaded, 0);
  // The setting outlives the pass, so it has to be put back to 0, or the next pass would be halted
  // as well.
  halt_after() = 0;
  seen().clear();
  pwrf_load_geometry(m);  // a new pass starts afresh
  EXPECT_EQ(seen().size(), 3u);
  EXPECT_EQ(m->colors_loaded, 1);
}

TEST_F(CoreTest, LightCellComponentsAreNotPlaced) {
  dgnwrite::Symb comp = on(4);
  comp.complex = true;
  Words part = dgnwrite::line(comp, {0, 0, 0}, {1, 1, 1});
  Words light = dgnwrite::cell_header(on(4), "PNTLT", {part, part});
  // This header is built for three components, but one follows it in the file. The level 6 line
  // lacks the complex flag, so it ends the cell and has to be placed instead of being read past as
  // a component.
  Words short_light = dgnwrite::cell_header(on(4), "SPOTLT", {part, part, part});
  ASSERT_TRUE(dgnwrite::save_design(
      dir.file("l.dgn"), {light, part, part, line(5, {0, 0, 0}, {1, 1, 1}), short_light, part,
                          line(6, {0, 0, 0}, {1, 1, 1})}));
  PWRF_FILE* m = open_recording(dir.file("l.dgn"));
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  pwrf_load_geometry(m);
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].level, 5);
  EXPECT_EQ(seen()[1].level, 6);  // handed back when the cell ended early
}

// An empty receiver with the signature rdpwrf_lstring expects; the test just compares its address
// with rd_place_lstring.
void capture_lstring(int, int, int32_t, int32_t, int, const pwrf_point*, const uint16_t*, int,
                     int) {}

// The report is kept per kind: the second line string call adds nothing, while the shape call
// brings a message of its own, which makes two after three calls.
TEST_F(CoreTest, UnregisteredKindIsReportedOnce) {
  const std::string text =
      "2:rdpwrf line string placement not enabled.\nPrior to load geometry need to call:\n"
      "   rdpwrf_lstring(place_function_name);\n";
  rd_place_lstring(1, 2, 3, 4, 0, nullptr, nullptr, 0, 0);
  rd_place_lstring(1, 2, 3, 4, 0, nullptr, nullptr, 0, 0);
  rd_place_shape(1, 2, 3, 4, 0, nullptr, 15, nullptr, 0, 0);
  ASSERT_EQ(rdtest::messages().size(), 2u);
  EXPECT_EQ(rdtest::messages()[0], text);
  EXPECT_NE(rdtest::messages()[1].find("rdpwrf shape placement not enabled."), std::string::npos);
  rdpwrf_lstring(capture_lstring);
  EXPECT_EQ(rd_place_lstring, &capture_lstring);
  rdtest::reset();  // a new start: the default again, and its message once more
  rd_place_lstring(1, 2, 3, 4, 0, nullptr, nullptr, 0, 0);
  EXPECT_EQ(rdtest::messages(), std::vector<std::string>{text});
  // Null point lists and zero counts bring a message from place_csurf that has nothing to do with
  // registration.
  place_csurf(1, 2, 3, 4, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0);
  EXPECT_TRUE(rdtest::said("unmatched boundaries in projection\n"));
}

TEST_F(CoreTest, FirstPassGivesTheHeaderView) {
  dgnwrite::Header h;
  h.views[0].displayed = true;
  h.views[0].origin = {0, 0, 0};
  h.views[0].extent = {1000, 800, 100};
  ASSERT_TRUE(dgnwrite::save_design(dir.file("p.dgn"), {line(1, {0, 0, 0}, {1, 1, 1})}, h));
  PWRF_FILE* m = nullptr;
  ASSERT_NE(pwrf_open(&m, dir.file("p.dgn").c_str()), nullptr);
  real rotation[9] = {}, eye[3] = {}, eye_pixels[3] = {}, sun[3] = {}, ambient = 0, fog = 0;
  int32_t width = -1, height = -1, background = -1;
  pwrf_pass1(m, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog, &background);
  // The width handed out is compared with the view named "$scout", found by name, so the test does
  // not depend on how the pixel size is worked out.
  PWRF_VIEW* scout = nullptr;
  pwrf_locate_view(m, "$scout", &scout);
  ASSERT_NE(scout, nullptr);
  EXPECT_EQ(width, scout->x_pixels);
  EXPECT_EQ(ambient, 1);
  EXPECT_EQ(rotation[8], -1);  // looking down the z axis
  EXPECT_EQ(m->sub_per_master, h.sub_per_master);
  EXPECT_EQ(m->uor_per_sub, h.uor_per_sub);
}

TEST_F(CoreTest, FirstPassWithoutScoutViewFails) {
  ASSERT_TRUE(dgnwrite::save_design(dir.file("n.dgn"), {}));
  PWRF_FILE* m = nullptr;
  pwrf_open(&m, dir.file("n.dgn").c_str());
  ASSERT_NE(m, nullptr);
  // A view exists under another name, yet the pass returns 0: the lack of "$scout" is enough to
  // make it fail.
  PWRF_VIEW* other = nullptr;
  pwrf_loc_create_view(m, "other", &other);
  // The sevens are a marker: a failing pass must leave the caller's array as it was.
  real rotation[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(pwrf_pass1(m, rotation, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr),
            0);
  EXPECT_EQ(rotation[0], 7);  // nothing is handed out
}

}  // namespace
