// Named views: the list operations, views from a design header, the camera of a view,
// the getters and setters, photo-match copies and the per-view parameter lists.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/tests/core_fixture.h"
#include "tests/support/kxa_view.h"

using namespace coretest;

namespace {

// Float builds keep about seven digits.
constexpr double kViewTol = sizeof(real) == sizeof(double) ? 1e-9 : 1e-4;

// Builds a zeroed element and copies the words up to the array's limit, while `nwords` keeps the
// full count. The type is the low seven bits of the first word's high byte, so 0x09C8 gives 9.
// `words` must not be empty, since its first word is read without a check.
std::unique_ptr<PWRF_ELEMENT> view_element_of(const dgnwrite::Words& words) {
  auto el = std::make_unique<PWRF_ELEMENT>();
  std::memset(el.get(), 0, sizeof(PWRF_ELEMENT));
  for (size_t i = 0; i < words.size() && i < (size_t)PWRF_MAX_WORDS; i++) el->w[i] = words[i];
  el->nwords = (int)words.size();
  el->code = (uint16_t)((words[0] >> 8) & 0x7F);
  return el;
}

int list_length(PWRF_VIEW* list) {
  int n = 0;
  for (; list; list = list->next) n++;
  return n;
}

void expect3(const real* got, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(got[0], x, kViewTol) << what;
  EXPECT_NEAR(got[1], y, kViewTol) << what;
  EXPECT_NEAR(got[2], z, kViewTol) << what;
}

// `list` holds views that a test makes on its own; views made or read through a file hang on that
// file instead. Each delete in the teardown moves `list` on through its address until it is null.
class ViewTest : public CoreTest {
 protected:
  void TearDown() override {
    while (list) pwrf_view_delete(&list, list);
    CoreTest::TearDown();
  }
  // A master with no elements but its header, so that view commands have a file.
  PWRF_FILE* open_master() {
    std::string path = dir.file("master.dgn");
    EXPECT_TRUE(dgnwrite::save_design(path, {}));
    PWRF_FILE* f = nullptr;
    pwrf_open(&f, path.c_str());
    return f;
  }
  // The level is passed twice, as a number and as a one-bit mask: level 10 gives 1 << 10 = 1024.
  void add_command(PWRF_FILE* f, int level, const char* name, double value) {
    const real o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    pwrf_qzxcmd_place(f, level, o, x, y, "$qzxrotate", name, value, -1000, 1000, 1u << level,
                      0, 0);
  }
  // Reads the current value from the file's command list. A missing name is recorded as a failure
  // and gives NAN, which equals nothing, so the caller's comparison fails too.
  double command_value(PWRF_FILE* f, const char* name) {
    for (PWRF_QZXCMD* c = f->qzxcmds; c; c = c->next)
      if (std::strcmp(c->name, name) == 0) return c->value;
    ADD_FAILURE() << "no command " << name;
    return NAN;
  }
  PWRF_VIEW* list = nullptr;
};

TEST_F(ViewTest, ListOperationsKeepOneViewPerName) {
  PWRF_VIEW *a = nullptr, *b = nullptr, *again = nullptr, *found = nullptr;
  // Longer than the 31 characters a name can hold, so storing and searching have to cut it the
  // same way.
  std::string long_name(40, 'n');
  pwrf_view_create(&list, long_name.c_str(), &a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::strlen(a->name), 31u);
  EXPECT_EQ(a->ambient, 1);
  EXPECT_EQ(a->brightness, 1);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(a->plist, nullptr);
  pwrf_view_search(list, long_name.c_str(), &found);
  EXPECT_EQ(found, a);  // 40 characters find the 31 stored

  pwrf_view_create(&list, "second", &b);
  pwrf_view_create(&list, "second", &again);
  EXPECT_EQ(again, b);
  EXPECT_EQ(list_length(list), 2);
  EXPECT_EQ(list->next, b);  // a new view is appended

  // Starts non-null, so the test sees that asking past the last view writes null.
  PWRF_VIEW* next = a;
  pwrf_view_get_next(b, &next);
  EXPECT_EQ(next, nullptr);
  pwrf_view_get_next(nullptr, &next);
  EXPECT_EQ(next, nullptr);
  char* name = nullptr;
  pwrf_view_get_name(b, &name);
  // The getter hands out the view's own buffer, not a copy, so the pointer is good only as long as
  // the view is.
  EXPECT_EQ(name, b->name);

  pwrf_view_rename(b, "a-name-that-runs-well-past-thirty-one");
  EXPECT_STREQ(b->name, "a-name-that-runs-well-past-thir");

  PWRF_VIEW stranger{};
  pwrf_view_delete(&list, &stranger);  // not on the list: nothing happens
  EXPECT_EQ(list_length(list), 2);
  pwrf_view_delete(&list, a);
  EXPECT_EQ(list, b);
  pwrf_view_search(list, long_name.c_str(), &found);
  EXPECT_EQ(found, nullptr);
}

TEST_F(ViewTest, DesignHeaderViewDerivesSunAndBaseFrame) {
  // The third row of the matrix sets the direction from target to eye: (0, 0, 1) puts the eye at z
  // 10, and a row of zeros leaves it on the target. Base x and base y come out as the first two
  // rows.
  struct Case {
    const char* what;
    double rotation[9];
    double eye[3], up[3], base_x[3], base_y[3];
  } cases[] = {
      // conversion 236.8 puts the eye 10 units above the target
      {"looking down", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 10}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      // no third row: the eye sits on the target and n falls back to (0, 0, 1)
      {"eye on target", {1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dgnwrite::Header h;
    h.views[0].displayed = true;
    std::memcpy(h.views[0].rotation, c.rotation, sizeof c.rotation);
    h.views[0].conversion = 236.8;
    auto el = view_element_of(dgnwrite::design_header(h));
    PWRF_FILE f{};
    PWRF_VIEW* other = nullptr;
    // A view already on the list shows where the loaded one goes: in front, while pwrf_view_create
    // appends.
    pwrf_view_create(&list, "other", &other);
    pwrf_view_type9_load(el.get(), &f, &list, "$scout");
    ASSERT_NE(list, nullptr);
    PWRF_VIEW* v = list;  // a loaded view heads the list
    EXPECT_STREQ(v->name, "$scout");
    EXPECT_EQ(v->next, other);
    expect3(v->eye_point, c.eye[0], c.eye[1], c.eye[2], "eye");
    expect3(v->target_point, 0, 0, 0, "target");
    expect3(v->sun_vector, c.eye[0], c.eye[1], c.eye[2], "sun");
    expect3(v->base_point, c.eye[0], c.eye[1], c.eye[2], "base point");
    expect3(v->base_x_vector, c.base_x[0], c.base_x[1], c.base_x[2], "base x");
    expect3(v->base_y_vector, c.base_y[0], c.base_y[1], c.base_y[2], "base y");
    EXPECT_EQ(v->flags, 1);  // perspective
    EXPECT_EQ(v->x_pixels, 1184);
    EXPECT_EQ(v->ambient, 1);
    EXPECT_EQ(v->fog, 0);
    // Loading again keeps the view in its place.
    pwrf_view_pref = 0;
    // With the preference at 0 the reload clears the perspective flag, so the old view was
    // rewritten and not just found.
    pwrf_view_type9_load(el.get(), &f, &list, "$scout");
    EXPECT_EQ(list, v);
    EXPECT_EQ(list_length(list), 2);
    EXPECT_EQ(v->flags, 0);
    // The preference is a global that outlives the case, and the next case again expects a
    // perspective view.
    pwrf_view_pref = -1;
    while (list) pwrf_view_delete(&list, list);
  }
}

// A header view whose eye overflows the real type is not loaded; in the double build the
// same header gives a view of finite (if distant) values.
TEST_F(ViewTest, DesignHeaderViewBeyondTheRealRangeIsNotLoaded) {
  // The eye these headers give is too large for a float, whose range ends near 3.4e38, but not for
  // a double, which reaches about 1.8e308.
  struct Case {
    const char* what;
    double rotation_scale, conversion;
  } cases[] = {
      {"tiny conversion", 1, 1e-38},
      {"huge matrix", 1e37, 236.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dgnwrite::Header h;
    h.views[0].displayed = true;
    h.views[0].extent = {2000000000, 2000000000, 2000000000};
    const double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, c.rotation_scale};
    std::memcpy(h.views[0].rotation, rotation, sizeof rotation);
    h.views[0].conversion = c.conversion;
    auto el = view_element_of(dgnwrite::design_header(h));
    PWRF_FILE f{};
    pwrf_view_type9_load(el.get(), &f, &list, "$scout");
    PWRF_VIEW* v = nullptr;
    pwrf_view_search(list, "$scout", &v);
    if (sizeof(real) == sizeof(float)) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(v->eye_point[k])) << k;
    }
    while (list) pwrf_view_delete(&list, list);
  }
}

TEST_F(ViewTest, ExtractGivesTheCameraOfTheView) {
  const double s = std::sin(0.1), c = std::cos(0.1);
  // The eye is at the origin looking along +y with z up, so the level rows are right (1, 0, 0),
  // down (0, 0, -1) and sight (0, 1, 0), and the eye pixels are the image centre and -500. A tilt
  // of 0.1 radians turns down and sight about the right axis: y becomes 240 - 500 * 0.0998 = 190.1
  // and z -500 * 0.9950 = -497.5. The third tilt value, 7, leaves no trace in the rows. Width 641
  // is halved as a whole number, to 320.
  struct Case {
    const char* what;
    double tilt[3];
    int width;
    double rows[9], eye_pixels[3];
  } cases[] = {
      {"level", {0, 0, 0}, 640, {1, 0, 0, 0, 0, -1, 0, 1, 0}, {320, 240, -500}},
      {"tilted", {0.1, 0, 7}, 640, {1, 0, 0, 0, s, -c, 0, c, s}, {320, 240 - 500 * s, -500 * c}},
      {"odd width", {0, 0, 0}, 641, {1, 0, 0, 0, 0, -1, 0, 1, 0}, {320, 240, -500}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PWRF_VIEW v{};
    v.target_point[1] = 10;
    v.up_vector[2] = 1;
    v.x_pixels = (int16_t)k.width;
    v.y_pixels = 480;
    v.ep_to_screen_dis = 500;
    for (int i = 0; i < 3; i++) v.tilt_vector[i] = (real)k.tilt[i];
    v.sun_vector[0] = 3;
    v.ambient = (real)0.25;
    v.fog = 7;
    real rot[9], eye[3] = {9, 9, 9}, px[3], sun[3], ambient = 0, fog = 0;
    int32_t w = 0, h = 0;
    ASSERT_EQ(pwrf_view_extract(&v, rot, eye, px, &w, &h, sun, &ambient, &fog), 1);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(rot[i], k.rows[i], kViewTol) << i;
    expect3(px, k.eye_pixels[0], k.eye_pixels[1], k.eye_pixels[2], "eye pixels");
    expect3(eye, 0, 0, 0, "eye");
    expect3(sun, 3, 0, 0, "sun");
    EXPECT_EQ(w, k.width);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(ambient, (real)0.25);
    EXPECT_EQ(fog, 7);
  }
}

TEST_F(ViewTest, ExtractLeavesTheCameraAloneWithoutALineOfSight) {
  // Either way no sideways direction can be found: the sight has no length, or the cross product
  // of (0, 10, 0) and (0, 3, 0) is zero.
  struct Case {
    const char* what;
    double target[3], up[3];
  } cases[] = {
      {"eye on target", {0, 0, 0}, {0, 0, 1}},
      {"up along the sight", {0, 10, 0}, {0, 3, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PWRF_VIEW v{};
    for (int i = 0; i < 3; i++) {
      v.target_point[i] = (real)k.target[i];
      v.up_vector[i] = (real)k.up[i];
    }
    v.x_pixels = 100;
    real rot[9], px[3];
    // The marker -7 makes a write to the arrays show. Matrix and eye pixels must stay as they
    // were, yet the width is still filled in, and null outputs are passed over.
    for (auto& r : rot) r = -7;
    for (auto& p : px) p = -7;
    int32_t w = 0;
    EXPECT_EQ(pwrf_view_extract(&v, rot, nullptr, px, &w, nullptr, nullptr, nullptr, nullptr), 0);
    for (real r : rot) EXPECT_EQ(r, -7);
    for (real p : px) EXPECT_EQ(p, -7);
    EXPECT_EQ(w, 100);
  }
  EXPECT_EQ(pwrf_view_extract(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
            0);
}

TEST_F(ViewTest, DescriptionRoundTripsThroughSetAndGet) {
  PWRF_VIEW* v = nullptr;
  pwrf_view_create(&list, "cam", &v);
  // All bits are set, so the check below shows that old flags are dropped and not merged.
  v->flags = 0xFFFF;
  const real eye[3] = {1, 2, 3}, target[3] = {4, 5, 6}, up[3] = {0, 0, 1}, tilt[3] = {0.5, 0, 0},
             base[3] = {7, 8, 9}, bx[3] = {1, 0, 0}, by[3] = {0, 1, 0}, sun[3] = {-1, -2, -3};
  // Perspective 0 and fixed target 1 make flags 2, as perspective is bit 0 and fixed target bit 1.
  // The width 70000 does not fit 16 bits and is kept as 70000 - 65536 = 4464, which the getter
  // must return too.
  pwrf_view_set_descr(v, eye, target, up, tilt, 70000, 480, (real)1.5, 900, 0, 1, base, bx, by,
                      sun, 42, (real)0.5, 2, 300);
  EXPECT_EQ(v->flags, 2);  // fixed target only; every other bit cleared
  EXPECT_EQ(v->x_pixels, (int16_t)70000);  // stored as 16 bits
  real g[8][3];
  int width, height, persp, fixed, frame;
  real aspect, dist, ambient, bright, fog;
  pwrf_view_get_descr(v, g[0], g[1], g[2], g[3], &width, &height, &aspect, &dist, &persp, &fixed,
                      g[4], g[5], g[6], g[7], &frame, &ambient, &bright, &fog);
  const real* want[8] = {eye, target, up, tilt, base, bx, by, sun};
  for (int i = 0; i < 8; i++) expect3(g[i], want[i][0], want[i][1], want[i][2], std::to_string(i));
  EXPECT_EQ(width, (int16_t)70000);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(aspect, (real)1.5);
  EXPECT_EQ(dist, 900);
  EXPECT_EQ(persp, 0);
  EXPECT_EQ(fixed, 1);
  EXPECT_EQ(frame, 42);
  EXPECT_EQ(ambient, (real)0.5);
  EXPECT_EQ(bright, 2);
  EXPECT_EQ(fog, 300);

  pwrf_view_set_sun(v, 1, 1, 1);
  expect3(v->sun_vector, 1, 1, 1, "sun");
  pwrf_view_set_frame(v, 9);
  int f = 0;
  pwrf_view_get_frame(v, &f);
  EXPECT_EQ(f, 9);
  // A missing view changes nothing and writes nothing.
  f = -1;
  pwrf_view_get_frame(nullptr, &f);
  EXPECT_EQ(f, -1);
  pwrf_view_set_descr(nullptr, eye, target, up, tilt, 1, 1, 0, 0, 0, 0, base, bx, by, sun, 0, 0,
                      0, 0);
}

TEST_F(ViewTest, PhotoMatchDataIsCopiedNotShared) {
  PWRF_VIEW* v = nullptr;
  pwrf_view_create(&list, "photo", &v);
  PWRF_CONTROL control{};
  std::strcpy(control.name, "tower");
  control.location[0] = 5;
  PWRF_MONUMENT monument{};
  std::strcpy(monument.name, "tower");
  monument.pixel[0] = 12;
  PHOTO_MATCH given{};
  given.image_file = strdup("site.jpg");
  add_control_point(&given, &control);
  add_monument_point(&given, &monument);

  pwrf_view_set_vazerivudu(v, &given);
  ASSERT_NE(v->photo_match.image_file, nullptr);
  EXPECT_NE(v->photo_match.image_file, given.image_file);
  EXPECT_STREQ(v->photo_match.image_file, "site.jpg");
  ASSERT_NE(v->photo_match.monuments, nullptr);
  EXPECT_NE(v->photo_match.monuments, given.monuments);
  // The monument was given a pixel but no location; the 5 is that of the control point, which has
  // the same name.
  EXPECT_EQ(v->photo_match.monuments->location[0], 5);
  PHOTO_MATCH* g = &given;
  // The source goes now, so the checks after this can rest only on the view's copy.
  delete_photo_match(&g);

  // Source and target are the same here: dropping the old data before copying it would leave
  // nothing to copy.
  pwrf_view_set_vazerivudu(v, &v->photo_match);  // its own data: still whole
  PHOTO_MATCH out{};
  pwrf_view_get_vazerivudu(v, &out);
  ASSERT_NE(out.image_file, nullptr);
  EXPECT_STREQ(out.image_file, "site.jpg");
  ASSERT_NE(out.controls, nullptr);
  EXPECT_NE(out.controls, v->photo_match.controls);
  EXPECT_STREQ(out.controls->name, "tower");
  PHOTO_MATCH* o = &out;
  delete_photo_match(&o);
  pwrf_view_get_vazerivudu(nullptr, &out);  // nothing
  EXPECT_EQ(out.image_file, nullptr);
}

TEST_F(ViewTest, ParameterListsFollowTheViewCommands) {
  PWRF_FILE* f = open_master();
  ASSERT_NE(f, nullptr);
  // Level 20 is placed before level 10, so the expected order a, b is the order of placing, not of
  // level.
  add_command(f, 20, "a", 1);
  add_command(f, 10, "b", 2);
  PWRF_VIEW* v = nullptr;
  pwrf_view_create(&list, "keys", &v);
  pwrf_view_load_plist(v);
  ASSERT_NE(v->plist, nullptr);
  ASSERT_EQ(v->plist->count, 2);
  EXPECT_STREQ(v->plist->names[0], "a");
  EXPECT_STREQ(v->plist->names[1], "b");
  EXPECT_EQ(v->plist->values[0], 1);
  EXPECT_EQ(v->plist->values[1], 2);

  // Getting the view makes its values current.
  v->plist->values[0] = 30;
  v->plist->values[1] = 40;
  // Every output is null, so the call is made only for its side effect: getting the description
  // also puts the view's parameter values into the commands.
  pwrf_view_get_descr(v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
  EXPECT_EQ(command_value(f, "a"), 30);
  EXPECT_EQ(command_value(f, "b"), 40);

  // Push saves, pop restores; a pop with nothing pushed does nothing.
  pwrf_view_push_plist();
  // Saved as 30, changed to 5, popped back to 30. The later pop finds nothing saved, so the 6 set
  // in between stays.
  pwrf_set_parameter(f, "a", 5);
  pwrf_view_pop_plist();
  EXPECT_EQ(command_value(f, "a"), 30);
  pwrf_set_parameter(f, "a", 6);
  pwrf_view_pop_plist();
  EXPECT_EQ(command_value(f, "a"), 6);

  // Setting a view's description stores the values current then.
  PWRF_VIEW* w = nullptr;
  pwrf_view_create(&list, "set", &w);
  const real p[3] = {0, 0, 0};
  // The current values at this point are a = 6 and b = 40, left by the steps above, while `v`
  // still holds 30 and 40.
  pwrf_view_set_descr(w, p, p, p, p, 1, 1, 0, 0, 0, 0, p, p, p, p, 0, 1, 1, 0);
  ASSERT_NE(w->plist, nullptr);
  EXPECT_EQ(w->plist->values[0], 6);
  EXPECT_EQ(w->plist->values[1], 40);
  // The lists share one names array, so no single list may be treated as its owner.
  EXPECT_EQ(w->plist->names, v->plist->names);
}

TEST_F(ViewTest, FixPlistMapsFileListsOntoTheCommandOrder) {
  PWRF_FILE* f = open_master();
  ASSERT_NE(f, nullptr);
  add_command(f, 20, "a", 1);
  add_command(f, 10, "b", 2);
  // Two views as the view file gives them: names b, a, one shared names array.
  auto* names = (char(*)[18])std::calloc(2, 18);
  std::strcpy(names[0], "b");
  std::strcpy(names[1], "a");
  // In the file's order, b then a: the first view has b = 20 and a = 10. After the fix the order
  // is a, b, so its values must read 10, 20.
  const real values[2][2] = {{20, 10}, {200, 100}};
  for (int i = 0; i < 2; i++) {
    PWRF_VIEW* v = nullptr;
    pwrf_view_create(&list, i ? "second" : "first", &v);
    // One block holds the list head and its two values, with `values` pointing just past the head,
    // so the values have no allocation of their own to free.
    v->plist = (PWRF_PLIST*)std::malloc(sizeof(PWRF_PLIST) + 2 * sizeof(real));
    v->plist->values = (real*)(v->plist + 1);
    v->plist->count = 2;
    v->plist->names = names;
    v->plist->values[0] = values[i][0];
    v->plist->values[1] = values[i][1];
  }
  pwrf_view_fix_plist(list);  // the lists no longer point at the file's names array
  for (int i = 0; i < 2; i++) {
    PWRF_VIEW* v = i ? list->next : list;
    SCOPED_TRACE(v->name);
    ASSERT_NE(v->plist, nullptr);
    ASSERT_EQ(v->plist->count, 2);
    ASSERT_NE(v->plist->names, nullptr);
    EXPECT_STREQ(v->plist->names[0], "a");
    EXPECT_STREQ(v->plist->names[1], "b");
    EXPECT_EQ(v->plist->values[0], values[i][1]);
    EXPECT_EQ(v->plist->values[1], values[i][0]);
  }
  EXPECT_EQ(list->plist->names, list->next->plist->names);  // one shared array
  EXPECT_NE(list->plist->names, names);
  // The test made this array and still owns it; by now no list points at it.
  std::free(names);
  // The values current before are current again.
  EXPECT_EQ(command_value(f, "a"), 1);
  EXPECT_EQ(command_value(f, "b"), 2);
}

// The lists the master's view file gave its views move onto the command order; the names
// table they shared stays the file's and goes once with its views (at the reset).
TEST_F(ViewTest, FixPlistOnTheListsOfTheViewFile) {
  // The view file has to be on disk before the master is opened, since the open fills f->views
  // from it. Both views list b before a.
  std::ofstream(dir.file("master.kxa"))
      << kxa_view_block("first", {{"extra", "QZ = 20 b\nQZ = 10 a\n"}}) +
             kxa_view_block("second", {{"extra", "QZ = 200 b\nQZ = 100 a\n"}}) +
             "EndViewData\nEndDgnData\n";
  PWRF_FILE* f = open_master();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->views, nullptr);
  ASSERT_NE(f->views->next, nullptr);
  // The commands come only after the views were read, and in the order a, b, so the file's lists
  // have to be turned round: 20, 10 becomes 10, 20.
  add_command(f, 20, "a", 1);
  add_command(f, 10, "b", 2);
  pwrf_view_fix_plist(f->views);
  const double want[2][2] = {{10, 20}, {100, 200}};
  int i = 0;
  for (PWRF_VIEW* v = f->views; v; v = v->next, i++) {
    SCOPED_TRACE(v->name);
    ASSERT_NE(v->plist, nullptr);
    ASSERT_NE(v->plist->names, nullptr);
    EXPECT_STREQ(v->plist->names[0], "a");
    EXPECT_STREQ(v->plist->names[1], "b");
    EXPECT_EQ(v->plist->values[0], want[i][0]);
    EXPECT_EQ(v->plist->values[1], want[i][1]);
  }
  EXPECT_EQ(i, 2);
}

TEST_F(ViewTest, FixPlistWithoutCommandsKeepsTheFileLists) {
  PWRF_FILE* f = open_master();
  ASSERT_NE(f, nullptr);
  pwrf_have_qzxcmds = 1;  // the view file brought lists; the drawing has no commands
  PWRF_VIEW* v = nullptr;
  pwrf_view_create(&list, "only", &v);
  v->plist = (PWRF_PLIST*)std::malloc(sizeof(PWRF_PLIST) + sizeof(real));
  v->plist->values = (real*)(v->plist + 1);
  v->plist->count = 1;
  auto* names = (char(*)[18])std::calloc(1, 18);
  std::strcpy(names[0], "door");
  v->plist->names = names;
  v->plist->values[0] = 45;
  // With no commands there is no order to move to, so this call and the load after it must leave
  // the list, its names array and the value 45 as they are.
  pwrf_view_fix_plist(list);
  pwrf_view_load_plist(v);
  ASSERT_NE(v->plist, nullptr);
  EXPECT_EQ(v->plist->count, 1);
  EXPECT_EQ(v->plist->names, names);
  EXPECT_EQ(v->plist->values[0], 45);
  // The link is cut before the array is freed, so the view deleted in the teardown holds no
  // dangling pointer.
  v->plist->names = nullptr;
  std::free(names);
}

}  // namespace

TEST_F(ViewTest, CopyWritesEveryFieldIntoTheNamedView) {
  PWRF_FILE* f = open_master();
  ASSERT_NE(f, nullptr);
  add_command(f, 20, "a", 1);
  add_command(f, 10, "b", 2);
  PWRF_VIEW* v = nullptr;
  // This view goes on the file's own list, as the copies do, so the fixture's `list` stays empty
  // in this test.
  pwrf_loc_create_view(f, "key", &v);
  ASSERT_NE(v, nullptr);
  const real eye[3] = {1, 2, 3}, target[3] = {4, 5, 6}, up[3] = {0, 0, 1}, tilt[3] = {0.5, 0, 0},
             base[3] = {7, 8, 9}, bx[3] = {1, 0, 0}, by[3] = {0, 1, 0}, sun[3] = {-1, -2, -3};
  pwrf_view_set_descr(v, eye, target, up, tilt, 640, 480, (real)1.5, 900, 1, 1, base, bx, by, sun,
                      42, (real)0.5, 2, 300);
  // Set after the description, because storing that fills the list with the current values, 1 and
  // 2.
  v->plist->values[0] = 30;
  v->plist->values[1] = 40;
  PHOTO_MATCH given{};
  given.image_file = strdup("site.jpg");
  pwrf_view_set_vazerivudu(v, &given);
  std::free(given.image_file);
  // The current value is now 6 while the view holds 30, so the checks can tell which of the two a
  // copy took.
  pwrf_set_parameter(f, "a", 6);

  // Into a new name, and over a view that exists (its old values all replaced).
  PWRF_VIEW* old = nullptr;
  pwrf_loc_create_view(f, "old", &old);
  // Differs from the key view's 42, so a copy that left old fields in place would show.
  old->frame = 7;
  for (const char* name : {"$$DuPlIcAtE1", "old"}) {
    PWRF_VIEW* c = pwrf_view_copy(f, v, name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_NE(c, v) << name;
    EXPECT_STREQ(c->name, name);
    real g[8][3];
    int width, height, persp, fixed, frame;
    real aspect, dist, ambient, bright, fog;
    // Getting the description makes the copy's values current, which would turn a from 6 to 30;
    // push and pop around it keep the 6 that is checked below.
    pwrf_view_push_plist();
    pwrf_view_get_descr(c, g[0], g[1], g[2], g[3], &width, &height, &aspect, &dist, &persp,
                        &fixed, g[4], g[5], g[6], g[7], &frame, &ambient, &bright, &fog);
    pwrf_view_pop_plist();
    const real* want[8] = {eye, target, up, tilt, base, bx, by, sun};
    for (int i = 0; i < 8; i++) expect3(g[i], want[i][0], want[i][1], want[i][2], name);
    EXPECT_EQ(width, 640) << name;
    EXPECT_EQ(height, 480) << name;
    EXPECT_EQ(aspect, (real)1.5) << name;
    EXPECT_EQ(dist, 900) << name;
    EXPECT_EQ(persp, 1) << name;
    EXPECT_EQ(fixed, 1) << name;
    EXPECT_EQ(frame, 42) << name;
    EXPECT_EQ(ambient, (real)0.5) << name;
    EXPECT_EQ(bright, 2) << name;
    EXPECT_EQ(fog, 300) << name;
    // The key view's parameter values, not the current ones; those stay.
    ASSERT_NE(c->plist, nullptr) << name;
    EXPECT_EQ(c->plist->values[0], 30) << name;
    EXPECT_EQ(c->plist->values[1], 40) << name;
    EXPECT_EQ(command_value(f, "a"), 6) << name;
    // Its own photo-match data.
    ASSERT_NE(c->photo_match.image_file, nullptr) << name;
    EXPECT_NE(c->photo_match.image_file, v->photo_match.image_file) << name;
    EXPECT_STREQ(c->photo_match.image_file, "site.jpg") << name;
  }
  // Without a source nothing may be made: the lookup shows that no empty view was left behind
  // under the name.
  EXPECT_EQ(pwrf_view_copy(f, nullptr, "none"), nullptr);
  PWRF_VIEW* none = nullptr;
  pwrf_locate_view(f, "none", &none);
  EXPECT_EQ(none, nullptr);
  // Onto itself: unchanged and whole.
  EXPECT_EQ(pwrf_view_copy(f, v, "key"), v);
  EXPECT_STREQ(v->photo_match.image_file, "site.jpg");
  EXPECT_EQ(v->frame, 42);
}
