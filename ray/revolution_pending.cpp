// Stand-in for the torus class until it exists: each piece the revolved-arc
// classification hands it is tessellated into tiles instead (the same
// revolved-arc tessellation the classification falls back on), rebuilt from the piece's
// values as a revolution arc about the frame's Z axis and a profile arc in the plane of
// the frame's X and Z axes.
#include <cmath>

#include "ray/revolution.h"
#include "tiler/tiler.h"
#include "util/vec3.h"

namespace {

// Revolution arc about Z through centre, starting at the frame's X turned by rev_start.
void revolution_record(const double centre[3], const double frame[9], double rev_start,
                       double rev_sweep, double radius, pwrf_point out[5]) {
  const double c = std::cos(rev_start), s = std::sin(rev_start);
  for (int k = 0; k < 3; ++k) {
    out[0][k] = centre[k];
    out[1][k] = frame[k] * c + frame[3 + k] * s;
    out[2][k] = frame[3 + k] * c - frame[k] * s;
  }
  vec3::set(out[3], radius, radius, 0.0);
  vec3::set(out[4], 0.0, rev_sweep, 0.0);
}

}  // namespace

void torus_create(const PWRF_CPLXHEAD* header, int, double u0, double u1, double total,
                  double rmax, const double centre[3], const double frame[9], double major,
                  double rev_start, double rev_sweep, double minor, double prof_start,
                  double prof_sweep) {
  pwrf_point axis[5], profile[5];
  revolution_record(centre, frame, rev_start, rev_sweep, std::fabs(major) + minor, axis);
  // The profile circle: centre at major along the turned X, axes turned X and Z.
  for (int k = 0; k < 3; ++k) {
    profile[0][k] = centre[k] + major * axis[1][k];
    profile[1][k] = axis[1][k];
    profile[2][k] = frame[6 + k];
  }
  vec3::set(profile[3], minor, minor, 0.0);
  vec3::set(profile[4], prof_start, prof_sweep, 0.0);
  tile_revolved_arc2(header, u0, u1, total, rmax, axis, profile);
}
