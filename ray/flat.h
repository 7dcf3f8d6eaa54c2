// What the flat object classes (shapes, complex shapes, ellipses) share: the ray's meeting
// with their plane, the hit record they leave, the normal turned toward the ray, the
// material's symbology flags and the widening of a box.
#pragma once

#include "ray/mos.h"

// The ray meets the plane through org with normal az at t in [t_min, t_best]; h is the
// point. No meeting when the ray runs along the plane, nor, with starts_in_plane_misses,
// when it starts in it.
bool flat_plane_hit(const double org[3], const double az[3], bool starts_in_plane_misses,
                    double t_min, double t_best, const double origin[3],
                    const double direction[3], double* t, double h[3]);
// Records a hit at t: the object becomes the hit object and t the new t_best; the hit
// record is (t, 0, 0).
void flat_record_hit(mos_object* self, double t, double* t_best, mos_object** hit_object,
                     mos_hit* hit);
// az, or -az when it faces along the ray (az . dir > 0, or >= 0 with turn_when_grazing),
// in both outputs.
void flat_facing_normal(const double az[3], const double direction[3], bool turn_when_grazing,
                        double normal[3], double normal2[3]);
// The symbology flags of the object's material; 0 without one.
int flat_symbology_flags(const mos_object* object);
// The first half of the flat classes' cell test: the cell-edge probe with edges extended
// by `extension`. True when it decides, with *overlaps set; false when the class must
// test its own boundary.
bool flat_probe_decides(mos_object* object, const double lo[3], const double hi[3],
                        double extension, int* overlaps);
// The diag lines of a planar frame: "<name> %d\n" (the object's address as a decimal
// integer), then org, ax, ay and az, on standard output.
void flat_print_frame(const char* name, const mos_object* object, const double org[3],
                      const double ax[3], const double ay[3], const double az[3]);
// Widens [lo, hi] by [a_lo, a_hi] on the first `axes` axes.
void flat_widen(double lo[3], double hi[3], const double a_lo[3], const double a_hi[3],
                int axes = 3);
