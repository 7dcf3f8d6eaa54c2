// Photo-match data: control points named once, monument points only for known control
// points, deep copies, emptying, and gathering the control points of a reference chain.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"

namespace {

// snprintf cuts a long name to the field and ends it with a zero, so tests may pass names of any
// length. Level 3 is just a filler value that no test here checks.
PWRF_CONTROL control(const char* name, double x) {
  PWRF_CONTROL c{};
  std::snprintf(c.name, sizeof c.name, "%s", name);
  c.location[0] = (real)x;
  c.level = 3;
  return c;
}

// The location is left at zero, which lets a test see whether add_monument_point filled it in.
PWRF_MONUMENT monument(const char* name, double px) {
  PWRF_MONUMENT m{};
  std::snprintf(m.name, sizeof m.name, "%s", name);
  m.pixel[0] = (real)px;
  return m;
}

std::vector<std::string> control_names(const PHOTO_MATCH& pm) {
  std::vector<std::string> out;
  for (const PWRF_CONTROL* c = pm.controls; c; c = c->next) out.push_back(c->name);
  return out;
}

std::vector<std::string> monument_names(const PHOTO_MATCH& pm) {
  std::vector<std::string> out;
  for (const PWRF_MONUMENT* m = pm.monuments; m; m = m->next) out.push_back(m->name);
  return out;
}

// Releases what the record holds, not the record itself, which is a local or an array element in
// these tests. The call clears the pointer it is given, so it gets the local p.
void empty(PHOTO_MATCH& pm) {
  PHOTO_MATCH* p = &pm;
  delete_photo_match(&p);
}

// New points go to the head, so "gate" ends up before "tower-north". "tower-north-2" shares the
// ten characters "tower-nort" with the first entry and is dropped, as is the second "gate"; the
// earlier record keeps its location, x = 1.
TEST(PhotoMatch, ControlPointsGoToTheHeadOnceByTheirFirstTenCharacters) {
  PHOTO_MATCH pm{};
  for (const auto& c : {control("tower-north", 1), control("gate", 2),
                        control("tower-north-2", 3), control("gate", 4)}) {
    // The copy ends with each round while the names are read after the loop, so the list has to
    // hold records of its own.
    PWRF_CONTROL copy = c;
    add_control_point(&pm, &copy);
  }
  EXPECT_EQ(control_names(pm), (std::vector<std::string>{"gate", "tower-north"}));
  EXPECT_EQ(pm.controls->next->location[0], 1);
  empty(pm);
}

// Unlike control points, monument points may repeat a name: both "mast" records are kept.
// "chimney" has no control point, so it is left out and its location stays 0.
TEST(PhotoMatch, MonumentPointsNeedAControlPointAndTakeItsLocation) {
  PHOTO_MATCH pm{};
  PWRF_CONTROL c = control("mast", 42);
  add_control_point(&pm, &c);
  PWRF_MONUMENT unknown = monument("chimney", 1), first = monument("mast", 10),
                second = monument("mast", 20);
  add_monument_point(&pm, &unknown);
  add_monument_point(&pm, &first);
  add_monument_point(&pm, &second);
  EXPECT_EQ(monument_names(pm), (std::vector<std::string>{"mast", "mast"}));
  EXPECT_EQ(first.location[0], 42);       // the caller's record gets the location too
  EXPECT_EQ(unknown.location[0], 0);
  EXPECT_EQ(pm.monuments->pixel[0], 10);  // appended in call order
  EXPECT_EQ(pm.monuments->next->pixel[0], 20);
  EXPECT_EQ(pm.monuments->next->location[0], 42);
  empty(pm);
}

TEST(PhotoMatch, CopiesAreDeepAndKeepTheOrder) {
  PHOTO_MATCH src{};
  src.image_file = strdup("site.jpg");
  // Adding c, b, a at the head gives the list a, b, c. A copy made by adding the points one by one
  // in list order would come out reversed.
  for (const char* n : {"c", "b", "a"}) {
    PWRF_CONTROL c = control(n, 1);
    add_control_point(&src, &c);
  }
  // The control points must be in place first, because a monument point without one is dropped.
  for (const char* n : {"b", "a", "c"}) {
    PWRF_MONUMENT m = monument(n, 1);
    add_monument_point(&src, &m);
  }
  PHOTO_MATCH dst{};
  copy_photo_match(&dst, &src);
  EXPECT_EQ(control_names(dst), control_names(src));
  EXPECT_EQ(monument_names(dst), (std::vector<std::string>{"b", "a", "c"}));
  ASSERT_NE(dst.image_file, nullptr);
  EXPECT_NE(dst.image_file, src.image_file);
  EXPECT_STREQ(dst.image_file, "site.jpg");
  EXPECT_NE(dst.controls, src.controls);
  // The source is emptied before dst is read again, so a pointer shared between the two would show
  // up here.
  empty(src);
  EXPECT_EQ(src.image_file, nullptr);
  EXPECT_EQ(src.controls, nullptr);
  EXPECT_EQ(src.monuments, nullptr);
  EXPECT_EQ(control_names(dst).size(), 3u);  // still whole after the source went

  // no source: the destination is emptied (what it held belongs to someone else)
  PHOTO_MATCH alias = dst;
  copy_photo_match(&dst, nullptr);
  EXPECT_EQ(dst.image_file, nullptr);
  EXPECT_EQ(dst.controls, nullptr);
  // alias still holds the pointers dst had before it was emptied, so the copied lists are released
  // through it.
  empty(alias);
}

TEST(PhotoMatch, DeletingClearsThePointerAndAcceptsNone) {
  delete_photo_match(nullptr);
  PHOTO_MATCH* none = nullptr;
  delete_photo_match(&none);
  PHOTO_MATCH pm{};
  pm.image_file = strdup("x.jpg");
  PHOTO_MATCH* p = &pm;
  delete_photo_match(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(pm.image_file, nullptr);
  add_control_point(nullptr, nullptr);
  add_monument_point(nullptr, nullptr);
}

// The nearest file in the chain wins, not the largest value or the last added: "bridge" is 2 from
// file 1 rather than 3 from file 2, and "own" stays 1 although file 1 has it with 5. "pier" comes
// from file 2, two links away.
TEST(PhotoMatch, AccumulatingKeepsEachNameOnceFromTheEarliestFile) {
  PWRF_FILE files[3]{};
  files[0].next = &files[1];
  files[1].next = &files[2];
  struct Case {
    int file;
    const char* name;
    double x;
  } cases[] = {{0, "own", 1}, {1, "bridge", 2}, {2, "bridge", 3}, {2, "pier", 4}, {1, "own", 5}};
  for (const auto& c : cases) {
    PWRF_CONTROL p = control(c.name, c.x);
    add_control_point(&files[c.file].photo_match, &p);
  }
  AccumulateControlPoints(&files[0]);
  std::vector<std::string> names = control_names(files[0].photo_match);
  // The size check stops the test before the loop if a name is doubled or lacking; want.at would
  // throw on a name it does not know.
  ASSERT_EQ(names.size(), 3u);
  const std::map<std::string, double> want = {{"own", 1}, {"bridge", 2}, {"pier", 4}};
  for (const PWRF_CONTROL* c = files[0].photo_match.controls; c; c = c->next)
    EXPECT_EQ(c->location[0], want.at(c->name)) << c->name;
  // Each file is emptied separately, so the points gathered into the first file must be its own
  // copies.
  for (auto& f : files) empty(f.photo_match);
}

}  // namespace
