// The fixture of the tests that open a design file with a scout view.
#include "ray/tests/design_view_support.h"

#include <fstream>

#include "qzprintf/qzprintf.h"
#include "ray/grid.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/placement.h"
#include "ray/ray.h"
#include "ray/tests/mos_support.h"
#include "tests/support/kxa_view.h"

// Writes a small design and its view file into a scratch folder, opens them through the ray
// tracer's start-up path, and can load the geometry into a scene and count the objects by class.
// open_design must come before load_design_scene, which reads the file held in ray_design.
// Options, design record, reader state and the printer hook are global, so SetUp and TearDown both
// reset them.
void pwrf_reset();

namespace {

std::string printed;

// Printed text is gathered in the file's own string, which the fixture exposes as heard.
int capture(const char* text) {
  printed += text;
  return 0;
}

void reset_run() {
  pwrf_reset();
  ray_opt = RayOptions();
  ray_design = RayDesign();
}

}  // namespace

std::vector<dgnwrite::Words> revolved_elements(double start_deg, double sweep_deg, double a,
                                               double b, dgnwrite::DPt centre,
                                               const double rule0[2], const double rule1[2]) {
  // Read by rows as axes: local x stays x, local y becomes +z, and the normal is -y, which keeps
  // the frame right-handed.
  const double vertical[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  const double flat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  dgnwrite::Symb head;
  head.level = 2;
  head.color = 3;
  dgnwrite::Symb part = head, rule = head;
  // Only the components carry the complex mark; the header keeps it unset.
  part.complex = rule.complex = true;
  rule.props = 4;  // class: rule line
  std::vector<dgnwrite::Words> comps = {
      dgnwrite::arc(part, start_deg, sweep_deg, a, b, vertical, centre),
      dgnwrite::arc(part, start_deg, sweep_deg, a, b, vertical, centre),
      dgnwrite::arc(rule, 0, 360, rule0[0], rule0[0], flat, {0, 0, rule0[1]}),
      dgnwrite::arc(rule, 0, 360, rule1[0], rule1[0], flat, {0, 0, rule1[1]}),
  };
  // The header is built from the finished components, and they must follow it in the same order:
  // two boundaries, then two rules.
  std::vector<dgnwrite::Words> elements = {dgnwrite::surface_header(head, 18, 8, 1, comps)};
  elements.insert(elements.end(), comps.begin(), comps.end());
  return elements;
}

std::vector<dgnwrite::Words> revolved_surface(double start_deg, double sweep_deg, double r,
                                              double cx, double cz, const double rule0[2],
                                              const double rule1[2]) {
  return revolved_elements(start_deg, sweep_deg, r, r, {cx, 0, cz}, rule0, rule1);
}

// Bound by reference, so a test that clears heard clears the capture itself.
DesignViewTest::DesignViewTest() : heard(printed) {}

void DesignViewTest::SetUp() {
  reset_run();
  register_object_classes();
  printed.clear();
  qz_printf_set_batchprint(capture);
}

void DesignViewTest::TearDown() {
  // Unhooked so that later tests do not print into this file's string.
  qz_printf_set_batchprint(nullptr);
  reset_run();
}

void DesignViewTest::open_design(const std::vector<dgnwrite::Words>& elements,
                                 std::map<std::string, std::string> keys) {
  // Drops an earlier design, so a test may open several in turn. ray_opt is left alone, and
  // options set beforehand stay in force.
  pwrf_reset();
  ray_design = RayDesign();
  // try_emplace adds a key only when it is absent, so the caller's values win.
  keys.try_emplace("EPtoScreenDis", "40");
  keys.try_emplace("X_max", "639");
  keys.try_emplace("Y_max", "479");
  const std::string path = dir_.path() + "/plant.dgn";
  ASSERT_TRUE(dgnwrite::save_design(path, elements));
  // The temporary stream closes at the end of this statement, so the view file is complete before
  // it is looked up.
  std::ofstream(dir_.path() + "/plant.kxa", std::ios::binary)
      << kxa_view_block("$scout", keys) << "EndViewData\n";
  ASSERT_EQ(locate_start_view(path.c_str()), 1);
}

std::map<int, int> DesignViewTest::load_design_scene() {
  std::map<int, int> kinds;
  register_object_classes();
  double low[3], high[3];
  pwrf_get_range(ray_design.file, low, high);
  // Gives a flat design some depth: a range of 0 to 0 becomes -1 to 1.
  for (int i = 0; i < 3; ++i) low[i] -= 1, high[i] += 1;
  EXPECT_EQ(ray_create_scene(low, high), 1);
  // A function returning a value cannot use ASSERT, so a failed scene gives an empty map here.
  if (!scene_root) return kinds;
  keep_grid(scene_root);
  // Must precede the load, which places its elements through these functions.
  ray_register_placement();
  pwrf_load_geometry(ray_design.file);
  // Counts the root's own list only, without descending into nested grids.
  for (const mos_link* n = static_cast<s_grid*>(scene_root)->objects; n; n = n->next)
    ++kinds[n->data->class_id];
  return kinds;
}

void DesignViewTest::open_view(std::map<std::string, std::string> keys) {
  open_design({dgnwrite::line(dgnwrite::Symb(), {0, 0, 0}, {1000, 1000, 0})}, std::move(keys));
}

std::vector<dgnwrite::Words> revolved_profile(double start_deg, double sweep_deg, double a,
                                              double b, dgnwrite::DPt centre, double rule_radius,
                                              double z0, double z1) {
  const double rule0[2] = {rule_radius, z0}, rule1[2] = {rule_radius, z1};
  return revolved_elements(start_deg, sweep_deg, a, b, centre, rule0, rule1);
}
