// Colour tables, the design header (level masks, working units, camera and global origin),
// level symbology elements and the unit texts of distances and points.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tests/support/kxa_view.h"

namespace {

// Most tests hand an element built in memory, or a zeroed file record with chosen working units,
// straight to one reading function; the rest write a design, drawing or view file and take it
// through opening and the first pass. The readers leave the origin, the level symbology switch and
// the drawing flags in globals, so the fixture zeroes them around each test. Outputs are usually
// preset to odd values to show whether they were written. element_of() takes all words unless a
// count is given, which cuts the element short to test the length checks.
std::unique_ptr<PWRF_ELEMENT> element_of(const dgnwrite::Words& words, int held = -1) {
  auto el = std::make_unique<PWRF_ELEMENT>();
  std::memset(el.get(), 0, sizeof(PWRF_ELEMENT));
  int n = held >= 0 ? held : (int)words.size();
  for (int i = 0; i < n && i < PWRF_MAX_WORDS; i++) el->w[i] = words[i];
  el->nwords = n;
  el->code = (uint16_t)((words[0] >> 8) & 0x7F);
  return el;
}

// Everything but the two unit counts is zero, so the colours count as not yet loaded. With the
// default counts of 1 a distance is a plain number of positional units.
std::unique_ptr<PWRF_FILE> new_file(int32_t sub_per_master = 1, int32_t uor_per_sub = 1) {
  auto f = std::make_unique<PWRF_FILE>();
  std::memset(f.get(), 0, sizeof(PWRF_FILE));
  f->sub_per_master = sub_per_master;
  f->uor_per_sub = uor_per_sub;
  return f;
}

// The globals are cleared both before and after, because the functions under test read some of
// them and write others.
class ColorUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    rdtest::reset();
    pwrf_converting_dxf = pwrf_converting_dwg = 0;
    pwrf_single = pwrf_nogamma = 0;
    pwrfX0 = pwrfY0 = pwrfZ0 = 0;
  }
  void TearDown() override {
    pwrf_converting_dxf = pwrf_converting_dwg = 0;
    pwrf_single = pwrf_nogamma = 0;
    pwrfX0 = pwrfY0 = pwrfZ0 = 0;
    // Set back only here: the test that depends on the switch gives it a starting value before
    // each read.
    pwrf_lvlsym_active = 0;
  }
};

TEST_F(ColorUnits, DefaultTables) {
  struct Entry {
    int index;
    uint32_t rgb;
  };
  // Colours are written 0xRRGGBB, so entry 1 of a drawing is pure red. The chosen entries include
  // both ends of the table and its closing run of greys.
  const Entry drawing[] = {{0, 0x000000}, {1, 0xFF0000}, {9, 0x808080},  {10, 0xFF0000},
                           {11, 0xFE7F7F}, {18, 0x330000}, {19, 0x321919}, {249, 0x32191F},
                           {250, 0x2A2A2A}, {251, 0x555555}, {252, 0x7F7F7F}, {253, 0xAAAAAA},
                           {254, 0xD4D4D4}, {255, 0xFFFFFF}};
  const Entry design[] = {{0, 0xF8F8F8},   {1, 0x000095},   {15, 0x12D212}, {30, 0xFFFFFF},
                          {31, 0x000000},  {47, 0x00A0A0},  {128, 0x373737}, {246, 0x010600},
                          {254, 0x818181}, {255, 0x000000}};
  // Each round takes a new file record, so the second table cannot be mistaken for one left from
  // the first.
  for (int dxf : {1, 0}) {
    pwrf_converting_dxf = (int16_t)dxf;
    auto f = new_file();
    EXPECT_EQ(colors_init(f.get()), f.get());
    EXPECT_NE(f->colors_loaded, 0);
    // The two lists differ in length and so in type; wrapping both in a span lets the conditional
    // choose between them.
    for (const Entry& e : dxf ? std::span<const Entry>(drawing) : std::span<const Entry>(design))
      EXPECT_EQ(f->colors[e.index], e.rgb) << (dxf ? "drawing " : "design ") << e.index;
  }
  // The DWG flag alone must select the drawing colours too; entry 11 serves as the sample.
  pwrf_converting_dxf = 0;
  pwrf_converting_dwg = 1;
  auto dwg = new_file();
  colors_init(dwg.get());
  EXPECT_EQ(dwg->colors[11], 0xFE7F7Fu);
  EXPECT_EQ(colors_init(nullptr), nullptr);
}

TEST_F(ColorUnits, ColorTableElement) {
  // Slot 0 of the element is the background and goes to entry 255; slot n goes to entry n - 1. It
  // stays black here.
  uint8_t rgb[256][3] = {};
  rgb[1][0] = 255, rgb[1][1] = 128, rgb[1][2] = 0;  // entry 0
  rgb[255][0] = 1, rgb[255][1] = 2, rgb[255][2] = 3; // entry 254
  auto el = element_of(dgnwrite::color_table(rgb));

  struct Case {
    // Either switch alone turns the gamma step off, and the bytes then arrive unchanged: 255, 128,
    // 0 gives 0xFF8000.
    int32_t single, nogamma;
    uint32_t entry0, entry254;
  };
  // With the gamma step 128 becomes 49 and 1, 2, 3 become 0.
  const Case cases[] = {{0, 0, 0xFF3100, 0x000000},
                        {1, 0, 0xFF8000, 0x010203},
                        {0, 1, 0xFF8000, 0x010203}};
  for (const Case& c : cases) {
    pwrf_single = c.single;
    pwrf_nogamma = c.nogamma;
    uint32_t table[256];
    // Fills the table with a pattern, so an entry that was not written reads 0x55555555.
    std::memset(table, 0x55, sizeof table);
    pwrf_colors_load(el.get(), table);
    EXPECT_EQ(table[255], 0x000000u) << "black background";
    EXPECT_EQ(table[0], c.entry0);
    EXPECT_EQ(table[254], c.entry254);
  }

  // A table element cut short changes nothing and says so.
  auto cut = element_of(dgnwrite::color_table(rgb), 19 + 383);
  // The 256 colours of 3 bytes fill 384 words, and the element above keeps 383 of them, one too
  // few.
  uint32_t table[256];
  std::memset(table, 0x55, sizeof table);
  pwrf_colors_load(cut.get(), table);
  // Entry 0 lies within the part that was kept and still must not change: the length is checked
  // before anything is written.
  EXPECT_EQ(table[0], 0x55555555u);
  EXPECT_EQ(table[255], 0x55555555u);
  EXPECT_TRUE(rdtest::said("colour table element too short"));
}

// Two displayed views with different masks, only the second with level symbology on. The low and
// high halves differ, so swapping them would be noticed.
dgnwrite::Header two_views() {
  dgnwrite::Header h;
  h.views[2].displayed = true;
  h.views[2].levels_lo = 0x00000005;
  h.views[2].levels_hi = 0x80000001;
  h.views[5].displayed = true;
  h.views[5].lvlsym = true;
  h.views[5].levels_lo = 0x12345678;
  h.views[5].levels_hi = 0x9ABCDEF0;
  return h;
}

TEST_F(ColorUnits, LevelMaskOfThePreferredOrFirstDisplayedView) {
  auto el = element_of(dgnwrite::design_header(two_views()));
  // preferred goes in and used comes out through the same argument. A view that is not displayed,
  // or a number such as -1 or 8, falls back to the first displayed view, which is 2.
  struct Case {
    int preferred, used;
    uint32_t lo, hi;
    int32_t lvlsym;
  };
  const Case cases[] = {{5, 5, 0x12345678, 0x9ABCDEF0, 0x400},
                        {2, 2, 0x00000005, 0x80000001, 0},
                        {3, 2, 0x00000005, 0x80000001, 0},  // not displayed: from view 0
                        {-1, 2, 0x00000005, 0x80000001, 0},
                        {8, 2, 0x00000005, 0x80000001, 0}};
  for (const Case& c : cases) {
    int v = c.preferred;
    uint32_t lo = 0, hi = 0;
    // Starts from the opposite of the expected value, 0 for 0x400 and 0x400 for 0, so a switch
    // left alone fails in both directions.
    pwrf_lvlsym_active = 0x400 - c.lvlsym;  // the header's switch replaces it
    pwrf_type9_load_levels(el.get(), &v, &lo, &hi);
    EXPECT_EQ(v, c.used) << c.preferred;
    EXPECT_EQ(lo, c.lo) << c.preferred;
    EXPECT_EQ(hi, c.hi) << c.preferred;
    EXPECT_EQ(pwrf_lvlsym_active, c.lvlsym) << c.preferred;
  }

  // No view displayed, or a header too short for its views: nothing changes.
  auto none = element_of(dgnwrite::design_header({}));
  auto cut = element_of(dgnwrite::design_header(two_views()), 200);
  // Both elements must leave the preferred view, both mask halves and the symbology switch as they
  // were.
  for (PWRF_ELEMENT* e : {none.get(), cut.get()}) {
    int v = 6;
    uint32_t lo = 1, hi = 2;
    pwrf_lvlsym_active = 0x400;
    pwrf_type9_load_levels(e, &v, &lo, &hi);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 2u);
    EXPECT_EQ(pwrf_lvlsym_active, 0x400);
  }
  // Comes from the cut header: its 200 words end before the data of the views.
  EXPECT_TRUE(rdtest::said("design header too short"));
}

TEST_F(ColorUnits, WorkingUnits) {
  dgnwrite::Header h;
  h.sub_per_master = 12;
  h.uor_per_sub = 8000;
  h.master_units = "ft";
  h.sub_units = "in";
  auto el = element_of(dgnwrite::design_header(h));
  int32_t spm = 0, ups = 0;
  // Room for two letters and the closing zero, which is all a unit name may take.
  char mu[3] = "xx", su[3] = "yy";
  pwrf_type9_load_units(el.get(), &spm, &ups, mu, su);
  EXPECT_EQ(spm, 12);
  EXPECT_EQ(ups, 8000);
  EXPECT_STREQ(mu, "ft");
  EXPECT_STREQ(su, "in");

  auto cut = element_of(dgnwrite::design_header(h), 560);
  // Preset to 1, and both must still be 1 after the refused header, so a caller keeps usable unit
  // counts.
  spm = ups = 1;
  pwrf_type9_load_units(cut.get(), &spm, &ups, mu, su);
  EXPECT_EQ(spm, 1);
  EXPECT_EQ(ups, 1);
  EXPECT_TRUE(rdtest::said("too short for its working units"));
}

TEST_F(ColorUnits, CameraAndGlobalOriginOfTheFirstDisplayedView) {
  // The origin is the view's corner plus half its extent on each axis, in whole units and without
  // the rotation: 1000 + 200 = 1200.
  struct Case {
    dgnwrite::Pt origin, extent;
    double rotation[9];
    double conversion;
    int32_t x0, y0, z0;
    // These are relative to the new global origin. In the turned view the centre is the corner +
    // 200 r0 + 300 r1 + 400 r2 = (1200, 2400, 2700); less (1200, 2300, 3400) that is (0, 100,
    // -700). The eye lies 2368 / 2 = 1184 further along r2, at y 1284, and up is r1.
    real target[3], eye[3], up[3];
  };
  const Case cases[] = {
      {{1000, 2000, 3000}, {400, 600, 800}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1.0,
       1200, 2300, 3400, {0, 0, 0}, {0, 0, 2368}, {0, 1, 0}},
      // Rows r0, r1, r2 = x, -z, y; conversion 2 halves the eye distance.
      {{1000, 2000, 3000}, {400, 600, 800}, {1, 0, 0, 0, 0, -1, 0, 1, 0}, 2.0,
       1200, 2300, 3400, {0, 100, -700}, {0, 1284, -700}, {0, 0, -1}},
      // Odd and negative extents: the halving truncates toward zero; conversion 0 is 1.
      {{-10, 0, 7}, {-401, 5, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0,
       -210, 2, 7, {-0.5, 0.5, 0}, {-0.5, 0.5, 2368}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    dgnwrite::Header h;
    h.views[3].displayed = true;
    h.views[3].origin = c.origin;
    h.views[3].extent = c.extent;
    std::memcpy(h.views[3].rotation, c.rotation, sizeof c.rotation);
    h.views[3].conversion = c.conversion;
    h.views[6] = h.views[3];
    // View 6 is displayed as well, with another origin, so taking any but the first displayed view
    // changes the result.
    h.views[6].origin = {5, 5, 5};
    auto el = element_of(dgnwrite::design_header(h));
    real eye[3], target[3], up[3], distance = 0;
    int32_t width = 0, height = 0;
    pwrf_selected_view = 0;
    pwrf_type9_loadv(el.get(), eye, target, up, &width, &height, &distance);
    // The chosen view is also reported in a global, which was set to 0 beforehand to make the
    // change visible.
    EXPECT_EQ(pwrf_selected_view, 3);
    EXPECT_EQ(pwrfX0, c.x0);
    EXPECT_EQ(pwrfY0, c.y0);
    EXPECT_EQ(pwrfZ0, c.z0);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(target[i], c.target[i], 1e-3) << i;
      EXPECT_NEAR(eye[i], c.eye[i], 1e-3) << i;
      EXPECT_NEAR(up[i], c.up[i], 1e-6) << i;
    }
    // The picture size does not depend on the view and is the same in all the cases.
    EXPECT_EQ(width, 1184);
    EXPECT_EQ(height, 884);
    // The distance is reported before the conversion factor is applied, so it stays 2368 even
    // where the eye stands at half that.
    EXPECT_EQ(distance, (real)2368);
  }
}

TEST_F(ColorUnits, HeaderWithoutDisplayedViewsKeepsTheOrigin) {
  auto el = element_of(dgnwrite::design_header({}));
  real eye[3] = {9, 9, 9};
  int32_t width = 7, height = 7;
  real distance = 7;
  // One array serves as eye, target and up. With no view displayed none of the three may be
  // written, while width, height and distance are set to 0.
  pwrf_type9_loadv(el.get(), eye, eye, eye, &width, &height, &distance);
  EXPECT_EQ(pwrfX0, 0);
  EXPECT_EQ(pwrfY0, 0);
  EXPECT_EQ(pwrfZ0, 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(distance, 0);
  EXPECT_EQ(eye[0], 9);
}

TEST_F(ColorUnits, LevelSymbologyElements) {
  uint16_t words[63];
  // The high byte counts the levels, so a table shifted by one entry shows: level index 62 holds
  // 0x3E03.
  for (int i = 0; i < 63; i++) words[i] = (uint16_t)(0x100 * i + 3);

  struct Case {
    uint16_t flags, mask;
  };
  // The mask starts as 0x0007. Flag 1 takes those bits out, flag 2 adds 0x00F8 and flag 4 adds
  // 0xFF00, so all three together give 0xFFF8.
  const Case cases[] = {{0, 0x0007}, {1, 0x0000}, {2, 0x00FF}, {4, 0xFF07}, {7, 0xFFF8}};
  for (const Case& c : cases) {
    auto type10 = element_of(dgnwrite::level_symbology(c.flags, words));
    uint16_t mask = 0xEEEE, table[63] = {};
    pwrf_lvlsym_load(type10.get(), &mask, table);
    EXPECT_EQ(mask, c.mask) << c.flags;
    EXPECT_EQ(table[0], 3);
    EXPECT_EQ(table[62], 0x100 * 62 + 3);

    // A reference attachment carries the same flags and table as the level symbology element, and
    // both readers must agree on them.
    dgnwrite::Attachment a;
    a.file_spec = "ref.dgn";
    a.lvlsym_flags = c.flags;
    std::memcpy(a.lvlsym, words, sizeof words);
    auto ref = element_of(dgnwrite::reference(a));
    mask = 0xEEEE;
    // Cleared so that the values of the first reader cannot pass for those of the second.
    std::memset(table, 0, sizeof table);
    pwrf_rfile_lvlsym(ref.get(), &mask, table);
    EXPECT_EQ(mask, c.mask) << c.flags;
    EXPECT_EQ(table[1], 0x103);
    EXPECT_EQ(table[62], 0x100 * 62 + 3);
  }

  // Too short for its 63 words of table, so neither the mask nor any entry may be written.
  auto cut = element_of(dgnwrite::level_symbology(0, words), 76);
  uint16_t mask = 0xEEEE, table[63] = {};
  pwrf_lvlsym_load(cut.get(), &mask, table);
  EXPECT_EQ(mask, 0xEEEE);
  EXPECT_EQ(table[0], 0);
}

TEST_F(ColorUnits, DistanceTexts) {
  struct Case {
    int32_t spm, ups, value;
    const char* text;
  };
  // With 10 sub-units of 100 a master unit has 1000 positional units, so 12345 is 12, then 3, then
  // 45. Trailing zero parts are dropped, and the sign goes in front even when the master part is
  // 0. INT32_MIN has no positive counterpart in 32 bits, so its digits must be formed without
  // negating it as an int32_t.
  const Case cases[] = {
      {10, 100, 12345, "12:3:45"},
      {10, 100, 12300, "12:3"},
      {10, 100, 12000, "12"},
      {10, 100, -12345, "-12:3:45"},
      {10, 100, -12000, "-12"},
      {10, 100, 0, "0"},
      {10, 100, -50, "-0:0:50"},
      {1, 1, INT32_MIN, "-2147483648"},
      {10, 100, INT32_MIN, "-2147483:6:48"},
      {10, 100, INT32_MAX, "2147483:6:47"},
      {0, 0, 12345, "12345"},  // a unit count of 0 counts as 1
      {0, 100, 12345, "123:0:45"},
  };
  for (const Case& c : cases) {
    auto f = new_file(c.spm, c.ups);
    char text[64] = {};
    pwrf_int_to_ascii(f.get(), c.value, text);
    EXPECT_STREQ(text, c.text) << c.value;
    // Preset to a value other than 0, so that reading "0" back has to write its result.
    int32_t back = 1;
    pwrf_ascii_to_int(f.get(), text, &back);
    EXPECT_EQ(back, c.value) << text;
  }
}

TEST_F(ColorUnits, DistanceParses) {
  struct Case {
    int32_t spm, ups;
    const char* text;
    int32_t value;
  };
  // A fraction belongs to its own part: 1.5 masters are 1500. The minus sign covers the whole
  // text, so -0:5 is -500. Empty parts count as 0, a comma ends the distance, and values beyond 32
  // bits stop at the limits: -3000000 masters would be -3,000,000,000.
  const Case cases[] = {
      {10, 100, "1.5", 1500},
      {10, 100, "1:2:3", 1203},
      {10, 100, "-0:5", -500},
      {10, 100, "10:0.00", 10000},  // the positional part never comes after a '.'
      {10, 100, "  -  2 : 3 ", -2300},
      {10, 100, "1.25", 1250},
      {10, 100, "0.001", 1},
      {10, 100, "3::", 3000},
      {10, 100, "", 0},
      {10, 100, ",5", 0},
      {10, 100, "7,8", 7000},
      {10, 100, "99999999999999999999999", INT32_MAX},
      {10, 100, "-3000000:0:0", INT32_MIN},
      {0, 0, "7:8:9", 24},
  };
  for (const Case& c : cases) {
    auto f = new_file(c.spm, c.ups);
    // Even an empty text must write a 0 over this value.
    int32_t v = 12345;
    pwrf_ascii_to_int(f.get(), c.text, &v);
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
}

TEST_F(ColorUnits, PointTexts) {
  auto f = new_file(10, 100);
  // Points are held relative to the global origin and their texts are absolute, so writing adds
  // the origin and reading subtracts it.
  pwrfX0 = 1000;
  pwrfZ0 = -50;
  char text[128];
  // 1234.9 + 1000 loses its fraction and becomes 2234, or 2:2:34. -0.5 becomes a plain 0 without a
  // sign, and z shows the origin itself, -50.
  pwrf_pnt_to_ascii(f.get(), (real)1234.9, (real)-0.5, 0, text);
  EXPECT_STREQ(text, "2:2:34,0,-0:0:50");

  struct Case {
    const char* text;
    real x, y, z;
  };
  // An absent coordinate is 0 in absolute terms, not relative ones: z becomes 0 - (-50) = 50, and
  // the empty text gives x = 0 - 1000. Blanks around the parts do not matter: 3 is 3000 + 50 =
  // 3050.
  const Case cases[] = {{"2:2:34,0,-0:0:50", 1234, 0, 0},
                        {"2:2:34,,", 1234, 0, 50},
                        {"1", 0, 0, 50},
                        {"", -1000, 0, 50},
                        {" -1 , 0:5 , 3", -2000, 500, 3050}};
  for (const Case& c : cases) {
    real p[3] = {9, 9, 9};
    pwrf_ascii_to_pnt(f.get(), c.text, p);
    EXPECT_EQ(p[0], c.x) << c.text;
    EXPECT_EQ(p[1], c.y) << c.text;
    EXPECT_EQ(p[2], c.z) << c.text;
  }
}

// Outlives a single test, so it must be cleared before a file is loaded.
std::vector<std::vector<real>> placed_points;

// The other points of the string are not needed; the first has values that tell the three axes
// apart.
void keep_first_point(int, int, int32_t, int32_t, int count, const pwrf_point* p,
                      const uint16_t*, int, int) {
  if (count > 0) placed_points.push_back({p[0][0], p[0][1], p[0][2]});
}

// The passes take the working units, the colour table and the global origin from the file,
// so that texts of placed points give back the design coordinates.
TEST_F(ColorUnits, FirstPassTakesUnitsColoursAndOrigin) {
  rdtest::ScratchDir dir;
  dgnwrite::Header h;
  h.sub_per_master = 10;
  h.uor_per_sub = 100;
  // The displayed view moves the origin to its centre, (1000 + 200, 2000 + 300, 0 + 400), so the
  // points placed later differ from those in the file.
  h.views[0].displayed = true;
  h.views[0].origin = {1000, 2000, 0};
  h.views[0].extent = {400, 600, 800};
  uint8_t rgb[256][3] = {};
  // Slot 0 is the background, here 255, 128, 0; the first pass returns it in its last argument.
  rgb[0][0] = 255, rgb[0][1] = 128;
  dgnwrite::Symb s;
  std::string path = dir.file("units.dgn");
  ASSERT_TRUE(dgnwrite::save_design(
      path, {dgnwrite::color_table(rgb), dgnwrite::line_string(s, {{12345, -200, 5}, {0, 0, 0}})},
      h));

  placed_points.clear();
  // Must be registered before the geometry is loaded, or the line string is placed without being
  // seen.
  rdpwrf_lstring(keep_first_point);
  PWRF_FILE* master = nullptr;
  ASSERT_NE(pwrf_open(&master, path.c_str()), nullptr);
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
  int32_t width, height, background = 0;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
  EXPECT_EQ(master->sub_per_master, 10);
  EXPECT_EQ(master->uor_per_sub, 100);
  EXPECT_EQ(background, 0xFF3100);  // 128 through the gamma step
  EXPECT_EQ(pwrfX0, 1200);
  EXPECT_EQ(pwrfY0, 2300);
  EXPECT_EQ(pwrfZ0, 400);

  pwrf_load_geometry(master);
  ASSERT_EQ(placed_points.size(), 1u);
  char text[128];
  const std::vector<real>& p = placed_points[0];
  // The points come relative to the origin, and the text adds it again: x returns to 12345, which
  // reads 12:3:45, and y = -200 reads -0:2.
  pwrf_pnt_to_ascii(master, p[0], p[1], p[2], text);
  EXPECT_STREQ(text, "12:3:45,-0:2,0:0:5");
  rdtest::reset();
}


// A drawing of one line from (0,0,0) to (1,0,0) drawing units.
const char* const UNITS_TEST_DXF =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

// Binary mode keeps the line ends exactly as given, so the text read back can be compared byte for
// byte.
void units_test_write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string units_test_slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The master opened and taken through the first pass, as the viewer does before it reads
// or shows a distance.
PWRF_FILE* units_test_open(const std::string& path) {
  PWRF_FILE* master = nullptr;
  // A file that cannot be opened gives null, and callers assert on that before they use the
  // master.
  if (!pwrf_open(&master, path.c_str())) return nullptr;
  // The outputs are thrown away; the pass is run for what it sets in the file record, above all
  // the working units.
  real rotation[9], eye[3], eye_pixels[3], sun[3], ambient, fog;
  int32_t width, height, background = 0;
  pwrf_pass1(master, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
             &background);
  return master;
}

// A master unit of a DXF drawing is one drawing unit (1,000,000 positional units) whatever
// is typed; a design file keeps the working units of its header.
TEST_F(ColorUnits, TypedDistancesCountInDrawingUnitsAndDesignUnits) {
  struct Typed {
    const char* text;
    int32_t drawing;  // positional units in a DXF drawing
    int32_t design;   // in a design file of 10 sub-units of 100 positional units
  };
  // A drawing has 1000 positional units to a sub-unit and 1000 sub-units to a master, so 2:5 is
  // 2,005,000; the design file makes it 2000 + 500 = 2500. A sub-unit count may exceed one master:
  // 2:500 there is 2000 + 50000 = 52000.
  const Typed typed[] = {{"1", 1000000, 1000},       {"2:5", 2005000, 2500},
                         {"2:500", 2500000, 52000},  {"1.5", 1500000, 1500},
                         {"0:0:7", 7, 7},            {"-3:250", -3250000, -28000},
                         {":1", 1000, 100},          {"10:0.00", 10000000, 10000}};
  struct Shown {
    int32_t value;
    const char* drawing;
    const char* design;
  };
  // The same value reads differently by file: -1234567 is -1:234:567 in a drawing, and -1234:5:67
  // where a master has 1000 units.
  const Shown shown[] = {{2500000, "2:500", "2500"},
                         {1000000, "1", "1000"},
                         {7, "0:0:7", "0:0:7"},
                         {-1234567, "-1:234:567", "-1234:5:67"}};

  rdtest::ScratchDir dir;
  for (bool drawing : {true, false}) {
    SCOPED_TRACE(drawing ? "DXF drawing" : "design file");
    // Each kind of file starts from a fresh state, so the design file is not read with what the
    // drawing left behind.
    rdtest::reset();
    std::string path;
    if (drawing) {
      path = dir.file("units.dxf");
      units_test_write(path, UNITS_TEST_DXF);
    } else {
      dgnwrite::Header h;
      h.sub_per_master = 10;
      h.uor_per_sub = 100;
      path = dir.file("units.dgn");
      dgnwrite::Symb s;
      ASSERT_TRUE(dgnwrite::save_design(path, {dgnwrite::line_string(s, {{0, 0, 0}, {1, 0, 0}})}, h));
    }
    PWRF_FILE* master = units_test_open(path);
    ASSERT_NE(master, nullptr);
    // Multiplied in 64 bits so that the check itself cannot overflow.
    EXPECT_EQ((int64_t)master->sub_per_master * master->uor_per_sub, drawing ? 1000000 : 1000);
    for (const Typed& t : typed) {
      int32_t v = 0;
      pwrf_ascii_to_int(master, t.text, &v);
      EXPECT_EQ(v, drawing ? t.drawing : t.design) << t.text;
    }
    for (const Shown& t : shown) {
      char text[64];
      pwrf_int_to_ascii(master, t.value, text);
      EXPECT_STREQ(text, drawing ? t.drawing : t.design) << t.value;
    }
  }
  rdtest::reset();
}

// A DWG drawing counts in drawing units the same way.
TEST_F(ColorUnits, TypedDistancesOfADwgDrawingCountInDrawingUnits) {
  const std::string sample = std::string(ORVANTA_TESTDATA) + "/dwg/libredwg/r11/entities-2d.dwg";
  // The sample lies outside the source, so a tree without it skips the test instead of failing it.
  if (!std::filesystem::is_regular_file(sample)) GTEST_SKIP() << "sample " << sample << " is missing";
  rdtest::ScratchDir dir;
  const std::string path = dir.file("units.dwg");
  // Works on a copy in the scratch directory, so the shared sample stays untouched.
  std::filesystem::copy_file(sample, path);
  PWRF_FILE* master = units_test_open(path);
  ASSERT_NE(master, nullptr);
  int32_t v = 0;
  pwrf_ascii_to_int(master, "2:5", &v);
  // Two masters of 1,000,000 and five sub-units of 1000, the same as for a DXF drawing.
  EXPECT_EQ(v, 2005000);
  char text[64];
  pwrf_int_to_ascii(master, 2500000, text);
  EXPECT_STREQ(text, "2:500");
  rdtest::reset();
}

// The view file holds positional units, so that one written for a drawing reads the same
// and is written back the same, while the drawing keeps its units through the reading.
TEST_F(ColorUnits, ViewFileOfADrawingReadsAndWritesTheSame) {
  rdtest::ScratchDir dir;
  const std::string path = dir.file("plan.dxf");
  units_test_write(path, UNITS_TEST_DXF);
  // The view file has the drawing's base name and lies beside it; nothing else here ties the two
  // together, and opening the drawing is enough to load it.
  units_test_write(dir.file("plan.kxa"),
                   kxa_view_block("front", {{"EyePoint", "1000000.000000 -2000000.000000 0.000000"},
                                            {"Fog", "2500000.000000"}}) +
                       "EndViewData\nDGN = plan.dxf\nLogicalName = plan.dxf\n"
                       "LevelV0 = ffffffff ffffffff\nLevelV1 = ffffffff ffffffff\n"
                       "LevelV2 = ffffffff ffffffff\nEndDgnData\n");
  PWRF_FILE* master = units_test_open(path);
  ASSERT_NE(master, nullptr);
  ASSERT_NE(master->views, nullptr);
  EXPECT_STREQ(master->views->name, "front");
  // Taken over as the plain number in the file. Scaling it by the drawing's units would give a
  // million times as much.
  EXPECT_EQ(master->views->fog, (real)2500000);
  EXPECT_EQ(master->views->eye_point[0], (real)1000000);
  EXPECT_EQ(master->views->eye_point[1], (real)-2000000);
  char text[64];
  // The units still work after the view file was read: 2,500,000 is 2 masters and 500 sub-units.
  pwrf_int_to_ascii(master, (int32_t)master->views->fog, text);
  EXPECT_STREQ(text, "2:500");
  // Writes over the view file it was read from. The text is then searched for whole lines, so the
  // six decimals and the order of the coordinates count too.
  pwrf_afile_write(master);
  const std::string written = units_test_slurp(dir.file("plan.kxa"));
  EXPECT_NE(written.find("EyePoint = 1000000.000000 -2000000.000000 0.000000\n"), std::string::npos)
      << written;
  EXPECT_NE(written.find("Fog = 2500000.000000\n"), std::string::npos) << written;
  rdtest::reset();
}

}  // namespace

// Counts of a damaged header never give a zero, negative or wrapped unit length.
TEST_F(ColorUnits, UnitLengthsStayPositiveOnDamagedCounts) {
  struct Counts {
    int32_t sub_per_master, uor_per_sub, per_sub, per_master;
  };
  // A count of 0 or less is taken as 1: 0 and 100 give 100 to a master, while -5 and -7 give 1.
  // Two counts of 2^20 would multiply to 2^40, so the result stops at INT32_MAX.
  const Counts cases[] = {{10, 100, 100, 1000},
                          {0, 100, 100, 100},
                          {10, 0, 1, 10},
                          {-5, -7, 1, 1},
                          {1 << 20, 1 << 20, 1 << 20, INT32_MAX}};
  for (const Counts& c : cases) {
    auto f = new_file(c.sub_per_master, c.uor_per_sub);
    EXPECT_EQ(pwrf_uors_per_sub(f.get()), c.per_sub) << c.sub_per_master << "," << c.uor_per_sub;
    EXPECT_EQ(pwrf_uors_per_master(f.get()), c.per_master)
        << c.sub_per_master << "," << c.uor_per_sub;
  }
  // Without a file both lengths are 1, so a caller can still divide by them.
  EXPECT_EQ(pwrf_uors_per_master(nullptr), 1);
  EXPECT_EQ(pwrf_uors_per_sub(nullptr), 1);
}
