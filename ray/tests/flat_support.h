// Test support for the flat object classes: a fresh scene root to link objects to, a
// material carrying symbology flags, and one intersect call as a yes or no.
#pragma once

#include <gtest/gtest.h>

#include "pen/pen.h"
#include "ray/grid.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "ray/tests/mos_support.h"

// Registers the real classes and makes a scene root over [-100, 100] on every axis.
inline void fresh_flat_scene() {
  register_object_classes();
  ray_opt = RayOptions();
  scene_root = nullptr;
  const double lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
  ASSERT_EQ(ray_create_scene(lo, hi), 1);
  keep_grid(scene_root);
}

// Objects linked to the scene root so far.
inline int linked_objects() {
  int n = 0;
  for (const mos_link* node = static_cast<const s_grid*>(scene_root)->objects; node;
       node = node->next)
    ++n;
  return n;
}

// A material whose symbology holds only the given flags.
inline PEN_ATOM* flag_material(int flags) {
  static PEN_ATOM atoms[4];
  static int next = 0;
  PEN_ATOM* atom = &atoms[next++ % 4];
  *atom = PEN_ATOM{};
  atom->symbology.flags = flags;
  return atom;
}

// The object's intersect for the ray over [t_min, t_best]; true on a hit, with its t.
inline bool hits(mos_object* object, const double origin[3], const double direction[3],
                 double t_min = 0.5, double t_best = 1e37, double* t_hit = nullptr) {
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  mos_intersect(object, &t_min, &t_best, origin, direction, &hit_object, &hit);
  if (t_hit) *t_hit = hit.t;
  return hit_object == object;
}
