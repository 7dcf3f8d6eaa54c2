// Test-only object classes for the object system and grid tests: an axis-aligned box and
// a triangle with their own intersect, shadow, normal, calc_range and bin methods (the
// shadow halves the filter's first channel at every surface crossed), registered in
// the slots of two drawable classes after the real registration; and a capture of the
// messages the printer sends.
#pragma once

#include <string>

#include "ray/mos.h"

struct test_box : mos_object {
  double lo[3];
  double hi[3];
};

struct test_triangle : mos_object {
  double p[3][3];
};

// The class ids the test classes take over (their real classes are not built here).
constexpr int TEST_BOX_CLASS = MOS_CLASS_SPHERE;
constexpr int TEST_TRIANGLE_CLASS = MOS_CLASS_TILE;

// register_object_classes, then the test classes' methods in their slots.
void register_test_classes();

test_box* make_test_box(const double lo[3], const double hi[3]);
test_triangle* make_test_triangle(const double a[3], const double b[3], const double c[3]);

// Keeps a grid (never freed, like the renderer's) reachable to the end; returns it.
mos_object* keep_grid(mos_object* grid);

// Collects what qz_printf prints while it lives.
class message_capture {
 public:
  message_capture();
  ~message_capture();
  std::string text() const;
};
