// The icon menu's entry file as entries (scaling, renamed keyins, files that are not entry
// files), its number parsing, cache names and bevel widths; level display; the readout's
// texts and angles; pick rays and typed 3D points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "scout/commands.h"
#include "scout/icon_menu.h"
#include "scout/levels.h"
#include "scout/pick_ray.h"
#include "scout/readout.h"
#include "scout/tests/design_fixture.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

struct Record {
  uint32_t more;
  int32_t x1, y1, x2, y2;
  float centre[3];
  const char* keyin;
};

std::vector<unsigned char> entry_file(int32_t w, int32_t h, const std::vector<Record>& records) {
  std::vector<unsigned char> out(size_t(MENU_HEADER_BYTES) + records.size() * MENU_RECORD_BYTES);
  plat_put_le32(out.data(), uint32_t(w));
  plat_put_le32(out.data() + 4, uint32_t(h));
  for (size_t i = 0; i < records.size(); ++i) {
    unsigned char* r = out.data() + MENU_HEADER_BYTES + i * MENU_RECORD_BYTES;
    const Record& c = records[i];
    plat_put_le32(r, c.more);
    plat_put_le32(r + 4, uint32_t(c.x1));
    plat_put_le32(r + 8, uint32_t(c.y1));
    plat_put_le32(r + 12, uint32_t(c.x2));
    plat_put_le32(r + 16, uint32_t(c.y2));
    for (int k = 0; k < 3; ++k) plat_put_le_float(r + 20 + 4 * k, c.centre[k]);
    std::memcpy(r + 56, c.keyin, std::min<size_t>(std::strlen(c.keyin), MENU_KEYIN_BYTES));
  }
  return out;
}

TEST(IconMenu, EntriesScaledToTheWindow) {
  // Made for 800 x 160, shown in 600 x 120: every coordinate times 0.75, rounded.
  const auto bytes = entry_file(800, 160, {
      {1, 101, 2, 177, 37, {139, 19, 0}, "set levels"},
      {1, 162, 42, 237, 77, {0, 0, 0}, "pl light"},
      {1, 242, 42, 317, 77, {0, 0, 0}, "background"},
      {1, 2, 82, 77, 117, {0, 0, 0}, "set outline"},
      {1, 82, 82, 157, 117, {0, 0, 0}, "set shdline"},
      {0, 2, 122, 77, 157, {0, 0, 0}, "a keyin of twenty-four!!"},
      {0, 0, 0, 0, 0, {0, 0, 0}, "after the last"},
  });
  std::vector<menu_entry> e;
  // One record after the last: the file's length is still whole records.
  ASSERT_TRUE(decode_menu_entries(bytes.data(), bytes.size(), 600, 120, &e));
  ASSERT_EQ(e.size(), 6u);
  struct Want {
    int x1, y1, x2, y2;
    float cx;
    const char* keyin;
  } want[] = {
      {76, 2, 133, 28, 104.25f, "set levels"},       // 101 x 0.75 + 0.5 = 76.25
      {122, 32, 178, 58, 124.5f, "S pl light"},      // centre x1 + 4 before scaling
      {182, 32, 238, 58, 0.0f, "Photo Match"},
      {2, 62, 58, 88, 6.0f, "S set outline"},        // centre scaled x1 + 4
      {62, 62, 118, 88, 66.0f, "S rrb"},
      {2, 92, 58, 118, 0.0f, "a keyin of twenty-four!"},  // 23 characters kept
  };
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].x1, want[i].x1) << i;
    EXPECT_EQ(e[i].y1, want[i].y1) << i;
    EXPECT_EQ(e[i].x2, want[i].x2) << i;
    EXPECT_EQ(e[i].y2, want[i].y2) << i;
    EXPECT_FLOAT_EQ(e[i].centre[0], want[i].cx) << i;
    EXPECT_STREQ(e[i].keyin, want[i].keyin) << i;
  }
}

TEST(IconMenu, FilesThatAreNoEntryFilesAreRefused) {
  const Record one{0, 1, 1, 10, 10, {0, 0, 0}, "exit"};
  auto whole = entry_file(100, 100, {one});
  auto bad_float = whole;
  plat_put_le32(bad_float.data() + 8 + 20, 0x7FC00000u);  // NaN centre
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<unsigned char>(whole.begin(), whole.begin() + 8)},
      {"a record cut short", std::vector<unsigned char>(whole.begin(), whole.end() - 1)},
      {"no last record", entry_file(100, 100, {{1, 1, 1, 10, 10, {0, 0, 0}, "a"}})},
      {"negative design width", entry_file(-5, 100, {one})},
      {"a coordinate beyond the window layer", entry_file(1, 100, {{0, 1, 1, 40000, 10, {0, 0, 0}, "a"}})},
      {"a centre that is not a number", bad_float},
  };
  for (const Case& c : cases) {
    std::vector<menu_entry> e(1);
    EXPECT_FALSE(decode_menu_entries(c.bytes.data(), c.bytes.size(), 100, 100, &e)) << c.name;
    EXPECT_TRUE(e.empty()) << c.name;
  }
  std::vector<menu_entry> e;
  EXPECT_TRUE(decode_menu_entries(whole.data(), whole.size(), 100, 100, &e));
  // A design size of 0 keeps the coordinates.
  auto zero = entry_file(0, 0, {one});
  ASSERT_TRUE(decode_menu_entries(zero.data(), zero.size(), 600, 120, &e));
  EXPECT_EQ(e[0].x2, 10);
}

TEST(IconMenu, NumbersCacheNamesAndBevels) {
  struct Case {
    const char* text;
    float current, want;
  } cases[] = {
      {"1x2.5", 0, 12.5f}, {"-12.5", 3, -12.5f}, {"35m", 0, 35.0f},
      {"abc", 7, 7.0f},    {"-", 7, -7.0f},      {"0.05", 1, 0.05f},
      // More digits than a float holds: as no number, the current value stays.
      {"1000000000000000000000000000000000000000", 7, 7.0f},
      {"-1000000000000000000000000000000000000000.5", 7, 7.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(parse_menu_number(c.text, c.current), c.want) << c.text;
  EXPECT_EQ(menu_bevel_width(1000), 3);
  EXPECT_EQ(menu_bevel_width(850), 3);
  EXPECT_EQ(menu_bevel_width(849), 2);
  viewer() = viewer_state{};
  viewer_view menu{};
  menu.width = 600;
  menu.height = 160;
  viewer().planes = 8;
  EXPECT_EQ(menu_cache_name(&menu), "M8258a0.kxm");
  viewer().true_color = 1;
  EXPECT_EQ(menu_cache_name(&menu), "Mt258a0.kxm");
  viewer() = viewer_state{};
}

TEST(IconMenu, DialsAndSlidersWithoutAWindow) {
  TestDesign design(0, 0, 0, 1000000, 1000000, 1000000);
  viewer_view primary{};
  primary.target[1] = 1000000;  // a tenth of the distance: 100000, so a step of 10000
  viewer().primary_view = &primary;
  // Horizontal sliders whose origins are their left and right edges.
  menu_entry right{};
  right.x1 = 0, right.y1 = 0, right.x2 = 100, right.y2 = 20;
  right.axis_u[0] = 1;
  std::snprintf(right.keyin, sizeof right.keyin, "S movcam x*");
  menu_entry left = right;
  left.centre[0] = 100;
  slider_follow(&right, 100, 10);
  EXPECT_FLOAT_EQ(right.value, 30 * 10000.0f);
  slider_follow(&left, 0, 10);
  EXPECT_FLOAT_EQ(left.value, -30 * 10000.0f);
  // A typed magnitude keeps the pointer's sign.
  left.value = 500, left.value_given = 1;
  slider_follow(&left, 20, 10);
  EXPECT_FLOAT_EQ(left.value, -500.0f);
  // A dial: angles snapped to 5 degrees with their sign.
  menu_entry dial{};
  dial.x1 = 0, dial.y1 = 0, dial.x2 = 100, dial.y2 = 100;
  dial.centre[0] = dial.centre[1] = 50;
  dial.axis_u[0] = 1, dial.axis_v[1] = -1;
  std::snprintf(dial.keyin, sizeof dial.keyin, "D rotcam x");
  dial_follow(&dial, 50, 0);  // straight up: 90 degrees
  EXPECT_NEAR(dial.value, 90 * 0.017453292f, 1e-5);
  dial_follow(&dial, 100, 52);  // just below the right: -2.3 degrees, snapped to 0
  EXPECT_NEAR(dial.value, 0.0f, 1e-5);
  viewer().primary_view = nullptr;
  hide_value_box();
}

TEST(Levels, Displayed) {
  free_level_masks();
  EXPECT_EQ(level_displayed(5, 0, 0), 1);  // no masks yet: everything
  const uint32_t low[3] = {0x1u, 0x2u, 0x0u}, high[3] = {0x0u, 0x40000000u, 0x0u};
  add_level_record(nullptr, "c:\\models/house.dgn", 0, low, high);
  levels().masks_built = 1;
  levels().files_at_build = 1;
  EXPECT_STREQ(levels().records[0].name, "house.dgn");
  struct Case {
    int level, file, view, want;
  } cases[] = {
      {0, 0, 0, 1}, {0, 0, 2, 1},     // level 0 in every view
      {1, 0, 0, 1}, {2, 0, 0, 0}, {2, 0, 1, 1},
      {63, 0, 1, 1}, {63, 0, 0, 0},
      {1, 0, 7, 1}, {2, 0, 7, 0},     // view 7 answers for view 0
      {2, 1, 0, 1},                   // a file beyond those built
  };
  for (const Case& c : cases)
    EXPECT_EQ(level_displayed(c.level, c.file, c.view), c.want)
        << c.level << " " << c.file << " " << c.view;
  int rect[4];
  level_button_rect(1, rect);
  EXPECT_EQ(rect[0], 11);
  EXPECT_EQ(rect[1], 256);
  level_button_rect(63, rect);
  EXPECT_EQ(rect[0], 11 + 26 * 12);
  EXPECT_EQ(rect[3], 235 + 21 * 3 + 20);
  free_level_masks();
}

TEST(Readout, PathsUnitsAndAngles) {
  struct Case {
    const char* path;
    int size;
    const char* want;
  } paths[] = {
      {"c:/models/buildings/house.dgn", 20, "c:/mode...house.dgn"},
      {"c:/models/buildings/house.dgn", 8, "use.dgn"},
      {"c:/models/buildings/house.dgn", 30, "c:/models/buildings/house.dgn"},
      {"abcdefghij/klmnopqrs", 20, "abcdefg...klmnopqrs"},  // 20 characters: shortened
      {"a\\b\\c\\longname.dgn", 14, ".longname.dgn"},
      {"dir/name.dgn", 10, ".name.dgn"},  // room for one "." only
  };
  for (const Case& c : paths) {
    char out[64] = "x";
    abbreviate_path(out, c.size, c.path);
    EXPECT_STREQ(out, c.size > 1 ? c.want : "x") << c.path << " " << c.size;
  }
  struct Units {
    const char* text;
    const char* want;
  } units[] = {
      {"123:456:789", "123:456"}, {"12:345:678", "12:345:678"}, {"12345678901", "12345678901"},
      {"1:2:33333333333", "1:2"},
  };
  for (const Units& u : units) {
    char t[64];
    std::snprintf(t, sizeof t, "%s", u.text);
    shorten_units_text(t);
    EXPECT_STREQ(t, u.want) << u.text;
  }
  struct Angles {
    const char* name;
    float eye[3], target[3], up[3];
    double heading, pitch, roll;
  } angles[] = {
      {"straight down", {5, 5, 100}, {5, 5, 0}, {0, 1, 0}, 0, -90, 0},
      {"level along +y", {0, 0, 0}, {0, 10, 0}, {0, 0, 1}, 90, 0, 0},
      {"level along +x, tilted right", {0, 0, 0}, {10, 0, 0}, {0, -1, 1}, 0, 0, -45},
  };
  for (const Angles& a : angles) {
    double h = 1, p = 1, r = 1;
    camera_angles(a.eye, a.target, a.up, &h, &p, &r);
    EXPECT_NEAR(h, a.heading, 1e-4) << a.name;
    EXPECT_NEAR(p, a.pitch, 1e-4) << a.name;
    EXPECT_NEAR(r, a.roll, 1e-4) << a.name;
  }
}

TEST(PickRay, TypedPointsRaysAndGuides) {
  TestDesign design(0, 0, 0, 100, 100, 100);
  const float last[3] = {5, 6, 7};
  struct Case {
    const char* text;
    float want[3];
  } cases[] = {
      {"+", {5, 6, 7}},
      {"", {5, 6, 7}},
      {"   + ", {5, 6, 7}},
      {"+1,0,0", {5 + 10000, 6, 7}},  // one master unit: 10 sub units of 1000
      {"1,2,0", {10000, 20000, 0}},
  };
  for (const Case& c : cases) {
    float p[3] = {-1, -1, -1};
    typed_3d_point(c.text, last, p);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], c.want[k]) << c.text << " " << k;
  }
  // A parallel view whose eye is its target looks along -z.
  viewer_view v{};
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(v.rot, rot, sizeof rot);
  v.scale = 1;
  float O[3], D[3];
  screen_to_world_ray(&v, 3, 4, O, D);
  EXPECT_FLOAT_EQ(D[0], 0);
  EXPECT_FLOAT_EQ(D[1], 0);
  EXPECT_FLOAT_EQ(D[2], -1);
  // Side planes x >= 0, x <= 10, y >= 0, y <= 10: a ray along +x at y 0 lies in the plane
  // y >= 0 and is not cut by it; one at y -1 is wholly outside.
  const float planes[4][2][3] = {{{0, 0, 0}, {1, 0, 0}}, {{10, 0, 0}, {-1, 0, 0}},
                                 {{0, 0, 0}, {0, 1, 0}}, {{0, 10, 0}, {0, -1, 0}}};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(v.clip_point[i], planes[i][0], sizeof planes[i][0]);
    std::memcpy(v.clip_normal[i], planes[i][1], sizeof planes[i][1]);
  }
  v.clip_count = 4;
  const float origin[3] = {-5, 0, 0}, along[3] = {1, 0, 0}, outside[3] = {-5, -1, 0};
  float a[3], b[3];
  ASSERT_TRUE(pick_ray_segment(&v, origin, along, a, b));
  EXPECT_FLOAT_EQ(a[0], 0);
  EXPECT_FLOAT_EQ(b[0], 10);
  EXPECT_FALSE(pick_ray_segment(&v, outside, along, a, b));
  v.clip_count = 3;
  EXPECT_FALSE(pick_ray_segment(&v, origin, along, a, b));
}

}  // namespace
