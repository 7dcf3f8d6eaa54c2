// Stand-in for the revolved-ellipse class until it exists: each piece the revolved-arc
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

void revolved_ellipse_create(const PWRF_CPLXHEAD* header, const double centre[3],
                             const double frame[9], double rev_sweep, double distance,
                             const double q1[3], double a, double b, double prof_start,
                             double prof_sweep, int) {
  pwrf_point axis[5], profile[5];
  revolution_record(centre, frame, 0.0, rev_sweep, std::fabs(distance) + std::fmax(a, b), axis);
  // The profile's second axis lies in the X-Z plane at a right angle to its first, on the
  // side the classification's normal form leaves it.
  const double q2[3] = {-q1[2], 0.0, q1[0]};
  for (int k = 0; k < 3; ++k) {
    profile[0][k] = centre[k] + distance * frame[k];
    profile[1][k] = q1[0] * frame[k] + q1[1] * frame[3 + k] + q1[2] * frame[6 + k];
    profile[2][k] = q2[0] * frame[k] + q2[1] * frame[3 + k] + q2[2] * frame[6 + k];
  }
  vec3::set(profile[3], a, b, 0.0);
  vec3::set(profile[4], prof_start, prof_sweep, 0.0);
  tile_revolved_arc2(header, 0.0, 1.0, 1.0, axis[3][0], axis, profile);
}
