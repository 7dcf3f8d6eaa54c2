// Helpers shared by the flat object classes.
#include "ray/flat.h"

#include <cstdint>
#include <cstdio>

#include "pen/pen.h"
#include "ray/overlap.h"
#include "util/vec3.h"

// Carries out the steps that flat classes have in common, from meeting the plane to recording the
// hit, turning the normal and testing cells. A class first gets t and the point from
// flat_plane_hit, applies its own outline test, and only then calls flat_record_hit, which narrows
// t_best for later objects. The helpers keep no state of their own.
bool flat_plane_hit(const double org[3], const double az[3], bool starts_in_plane_misses,
                    double t_min, double t_best, const double origin[3],
                    const double direction[3], double* t, double h[3]) {
  double to_plane[3];
  vec3::sub(to_plane, org, origin);
  const double d = vec3::dot(az, to_plane);
  if (d == 0 && starts_in_plane_misses) return false;
  const double e = vec3::dot(az, direction);
  if (e == 0) return false;
  *t = d / e;
  // Both ends count, so a hit exactly at t_best is accepted; written as a negated test, it also
  // rejects a NaN t.
  if (!(*t >= t_min && *t <= t_best)) return false;
  for (int k = 0; k < 3; ++k) h[k] = origin[k] + *t * direction[k];
  return true;
}

void flat_record_hit(mos_object* self, double t, double* t_best, mos_object** hit_object,
                     mos_hit* hit) {
  *t_best = t;
  *hit_object = self;
  hit->t = t;
  hit->extra[0] = 0;
  hit->extra[1] = 0;
}

void flat_facing_normal(const double az[3], const double direction[3], bool turn_when_grazing,
                        double normal[3], double normal2[3]) {
  const double facing = vec3::dot(az, direction);
  vec3::copy(normal, az);
  // An az along the ray, such as a dot product of 0.5, is reversed so that the normal opposes the
  // direction.
  if (facing > 0 || (turn_when_grazing && facing == 0)) vec3::scale(normal, normal, -1.0);
  vec3::copy(normal2, normal);
}

int flat_symbology_flags(const mos_object* object) {
  return object->material ? object->material->symbology.flags : 0;
}

void flat_widen(double lo[3], double hi[3], const double a_lo[3], const double a_hi[3],
                int axes) {
  // The box only grows, so the caller must start it from valid or inverted bounds, as graphic_bin
  // does with 1e38 and -1e38.
  for (int k = 0; k < axes; ++k) {
    if (a_lo[k] < lo[k]) lo[k] = a_lo[k];
    if (a_hi[k] > hi[k]) hi[k] = a_hi[k];
  }
}

bool flat_probe_decides(mos_object* object, const double lo[3], const double hi[3],
                        double extension, int* overlaps) {
  // Undecided also leaves *overlaps at 0, so callers need only set it on success.
  const cell_probe_result probe = cell_edge_probe(object, lo, hi, extension);
  *overlaps = probe == CELL_PROBE_OVERLAP;
  return probe != CELL_PROBE_UNDECIDED;
}

void flat_print_frame(const char* name, const mos_object* object, const double org[3],
                      const double ax[3], const double ay[3], const double az[3]) {
  std::printf("%s %d\n", name, (int)(intptr_t)object);
  std::printf(" org : %e %e %e\n", org[0], org[1], org[2]);
  std::printf(" ax : %e %e %e\n", ax[0], ax[1], ax[2]);
  std::printf(" ay : %e %e %e\n", ay[0], ay[1], ay[2]);
  std::printf(" az : %e %e %e\n", az[0], az[1], az[2]);
}
