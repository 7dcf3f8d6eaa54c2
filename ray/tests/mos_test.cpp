// The object system: class-name lookup, registration by ancestry, and what a call of a
// method a class lacks prints and leaves alone.
#include <gtest/gtest.h>

#include "ray/graphic.h"
#include "ray/grid.h"
#include "ray/mos.h"
#include "ray/tests/mos_support.h"

namespace {

const char UNINITIALIZED[] = "MOS error - Call to uninitialized method\n";

TEST(ObjectSystem, ClassIdsByName) {
  struct {
    const char* name;
    int id;
  } cases[] = {{"sphere_section", 7}, {"univ", 1},     {"complex_shape", 5}, {"ellipse", 14},
               {"s_grid", 2},         {"torus", 9},    {"spheres", 0},       {"Sphere", 0},
               {"", 0},               {"zzz", 0},      {"cone", 11},         {"shape", 13}};
  for (const auto& c : cases) EXPECT_EQ(mos_class_id(c.name), c.id) << c.name;
  EXPECT_EQ(mos_method_lookup("intersect"), 0);
  EXPECT_EQ(mos_method_lookup(""), 0);
}

TEST(ObjectSystem, DrawableClassesInheritTheShadingEntry) {
  register_object_classes();
  for (int id = MOS_CLASS_GRAPHIC; id <= MOS_CLASS_LAST; ++id)
    EXPECT_EQ(mos_method_entry(MOS_ILLUMINATE, id),
              reinterpret_cast<mos_generic_method>(&graphic_illuminate))
        << id;
  // The grid keeps the abstract root's entry, which reports and does nothing.
  mos_object grid{MOS_CLASS_S_GRID, nullptr};
  double colour[3] = {7, 8, 9};
  const double o[3] = {0, 0, 0}, d[3] = {0, 0, 1};
  mos_hit hit{};
  message_capture messages;
  mos_illuminate(&grid, colour, o, d, &hit);
  EXPECT_EQ(messages.text(),
            "univ.illuminate --- class=2\n        univ is an abstract class\n"
            "        this method must be overriden if used.\n");
  EXPECT_EQ(colour[0], 7);
  EXPECT_EQ(colour[2], 9);
}

TEST(ObjectSystem, UnfilledEntriesReportAndLeaveOutputs) {
  register_object_classes();
  mos_object grid{MOS_CLASS_S_GRID, nullptr};
  mos_object drawable{MOS_CLASS_SHAPE, nullptr};
  mos_object last{MOS_CLASS_ELLIPSE, nullptr};
  double n[3] = {1, 2, 3}, n2[3] = {4, 5, 6};
  const double o[3] = {0, 0, 0}, d[3] = {1, 0, 0};
  mos_hit hit{};
  testing::internal::CaptureStdout();
  mos_normal(&grid, n, n2, o, d, &hit);
  mos_no_method(&drawable);
  mos_no_method(&last);
  // A class id outside the classes reaches no table entry.
  mos_object stray{99, nullptr};
  mos_normal(&stray, n, n2, o, d, &hit);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, std::string(UNINITIALIZED) + UNINITIALIZED + UNINITIALIZED + UNINITIALIZED);
  EXPECT_EQ(n[0], 1);
  EXPECT_EQ(n2[2], 6);
}

TEST(ObjectSystem, MissingMethodsOfADrawableClass) {
  register_object_classes();
  // The line class is not built: it has only what the drawable base class gives.
  mos_object line{MOS_CLASS_LINE, nullptr};
  const double o[3] = {0, 0, 0}, d[3] = {1, 0, 0};
  double t_min = 0, t_best = 100;
  mos_object* hit_object = nullptr;
  mos_hit hit{5, {6, 7}};
  double lo[3] = {1e38, 1e38, 1e38}, hi[3] = {-1e38, -1e38, -1e38};
  double u = 3, v = 4, pu[3], pv[3], ng[3];
  mos_object* made = nullptr;
  message_capture messages;
  mos_intersect(&line, &t_min, &t_best, o, d, &hit_object, &hit);
  mos_calc_range(&line, lo, hi);
  mos_texture_map(&line, &hit, o, &u, &v, pu, pv, ng);
  mos_create(MOS_CLASS_LINE, &made, lo, hi, 0);
  EXPECT_EQ(messages.text(),
            "graphic_intersect not supported in class 8\n"
            "graphic_calc_range not supported in class 8\n"
            "graphic_texture_map not supported in class 8\n"
            "univ_create not supported in class 8\n");
  EXPECT_EQ(t_best, 100);
  EXPECT_EQ(hit_object, nullptr);
  EXPECT_EQ(hit.t, 5);
  EXPECT_EQ(lo[0], 1e38);
  EXPECT_EQ(hi[1], -1e38);
  EXPECT_EQ(made, nullptr);
  // Without a range the default cell test binds the object nowhere.
  int overlaps = 7;
  const double cell_lo[3] = {-1e30, -1e30, -1e30}, cell_hi[3] = {1e30, 1e30, 1e30};
  mos_bin(&line, cell_lo, cell_hi, &overlaps);
  EXPECT_EQ(overlaps, 0);
}

TEST(ObjectSystem, AbstractRootMethodsReportTheirClass) {
  register_object_classes();
  mos_object root{MOS_CLASS_UNIV, nullptr};
  const double o[3] = {0, 0, 0}, d[3] = {1, 0, 0};
  double filter[3] = {1, 1, 1};
  double t_min = 0, t_best = 1;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  message_capture messages;
  mos_shadow(&root, 0, 1, o, d, filter);
  mos_intersect(&root, &t_min, &t_best, o, d, &hit_object, &hit);
  mos_link_object(&root, &root);
  mos_preprocess(&root);
  const std::string tail =
      " --- class=1\n        univ is an abstract class\n        this method must be overriden if used.\n";
  EXPECT_EQ(messages.text(), "univ.shadow" + tail + "univ.intersect" + tail + "univ.add_me" + tail +
                                 "univ.add_me" + tail);
  EXPECT_EQ(filter[1], 1);
  EXPECT_EQ(hit_object, nullptr);
}

TEST(ObjectSystem, DefaultCellTestByPaddedBox) {
  register_test_classes();
  // A box from 0 to 1: with the 0.5 padding it reaches cells up to 1.5 away, touching counts.
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  test_box* box = make_test_box(lo, hi);
  // The test box has its own cell test; ask the base class's directly.
  struct {
    double cell_lo, cell_hi;
    int overlaps;
  } cases[] = {{1.5, 3, 1}, {1.5000001, 3, 0}, {-3, -0.5, 1}, {-3, -0.5000001, 0}, {0.2, 0.3, 1}};
  for (const auto& c : cases) {
    const double cl[3] = {c.cell_lo, 0, 0}, ch[3] = {c.cell_hi, 1, 1};
    int overlaps = -1;
    graphic_bin(box, cl, ch, &overlaps);
    EXPECT_EQ(overlaps, c.overlaps) << c.cell_lo << " " << c.cell_hi;
  }
}

}  // namespace
